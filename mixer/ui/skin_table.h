#pragma once
// The skin: the logical bitmap ids the panels draw from, the resource name of each id at each
// zoom set, whether it carries an alpha channel, and its pixel size. The drawing layer loads by
// this table; the skin generator in tools/ writes the bitmaps from it, so the two cannot drift.
// Standard C++ only: it builds in every tree and in the host tools.

#include <cstdint>

namespace sv {

inline constexpr int kZoomSets = 3;      // 0 = 100 %, 1 = 135 %, 2 = 200 %
inline constexpr int kSkinBitmaps = 30;  // ids per zoom set

enum SkinBitmapId : int {
    BMP_FONTS_ALPHA = 5015,
    BMP_FONTS_OPAQUE = 5014,
    BMP_BACK_CHAN_IN_PB = 5130,
    BMP_BACK_CHAN_OUT = 5135,
    BMP_BACK_CHAN_TOP = 5150,
    BMP_BUTTONS_MUTE_SOLO = 5340,
    BMP_BUTTONS_MUTE_SOLO_OUT_UNSEL = 5390,
    BMP_BUTTONS_SIDEBAR = 5350,
    BMP_BUTTONS_SIDEBAR_OUT_UNSEL = 5380,
    BMP_LEVEL_METER = 5560,
    BMP_LEVEL_METER_OUT_UNSEL = 5570,
    BMP_FADER_WHITE = 5451,
    BMP_FADER_WHITE_OUT_UNSEL = 5453,
    BMP_SLIDER_REVERB = 5460,
    BMP_BUTTONS_FUNCT_SETTINGS = 6100,
    BMP_BACK_FUNCT_SET = 6000,
    BMP_BACK_FUNCT_EQU = 6200,
    BMP_BACK_FUNCT_DYN = 6800,
    BMP_BACK_REVERB = 6900,
    BMP_BACK_ECHO = 6950,
    BMP_BACK_CONTROL_STRIP = 7000,
    BMP_BUTTONS_CONTROL_STRIP_MAIN = 7100,
    BMP_BUTTONS_CONTROL_STRIP = 7110,
    BMP_BACK_PANELS = 7120,
    BMP_SCROLLBAR_HOR = 7300,
    BMP_BUS_NAMES = 7400,
    BMP_BUS_STRIPES = 7500,
    BMP_BACK_CONTROL_ROOM = 7600,
    BMP_BUTTONS_CONTROL_ROOM = 7610,
    BMP_MATRIX_FIELDS = 8100,
};

// One row of a zoom set's name table: the id, the resource name (names are not case-sensitive;
// the resource script enters them in capitals) and whether the bitmap is drawn with its alpha.
struct BitmapNameRow {
    int id = -1;
    const char* name = "";
    int hasAlpha = 0;
};

// The size of a skin bitmap at a zoom set.
struct SkinSize {
    int width = 0;
    int height = 0;
};

// The size at 100 % of each id, in the order of the name tables. The larger sets are the 100 %
// size scaled by 1.35 (rounded down) and by 2; kSizeOverrides holds the few that differ.
struct SkinBaseSize {
    int id;
    int width;
    int height;
};

inline constexpr SkinBaseSize kSkinBaseSizes[kSkinBitmaps] = {
    {5015, 1100, 55}, {5014, 480, 100}, {5130, 84, 294},  {5135, 168, 284}, {5150, 205, 90},
    {5340, 212, 157}, {5390, 185, 160}, {5350, 82, 174},  {5380, 64, 174},  {5560, 42, 269},
    {5570, 42, 269},  {5451, 26, 138},  {5453, 26, 138},  {5460, 162, 53},  {6100, 382, 72},
    {6000, 180, 261}, {6200, 134, 261}, {6800, 143, 261}, {6900, 500, 275}, {6950, 250, 275},
    {7000, 92, 390},  {7100, 210, 164}, {7110, 309, 142}, {7120, 92, 621},  {7300, 70, 112},
    {7400, 204, 87},  {7500, 12, 275},  {7600, 60, 251},  {7610, 357, 54},  {8100, 233, 65},
};

// Bitmap name tables, one per zoom set, rows in the order of kSkinBaseSizes.
extern const BitmapNameRow g_BitmapNames[kZoomSets][kSkinBitmaps];

// Size of bitmap `id` at `zoomSet`; {0, 0} for an unknown id or zoom set.
SkinSize SkinBitmapSize(int id, int zoomSet);

// Row index of `id` in the name tables, -1 when unknown.
int SkinRowOf(int id);

// Font layout shared by the generator and the text painter. The font height follows the zoom
// set (10, 13, 20 pixels). FontsAlpha holds proportional glyphs in kAlphaFontRows colour rows;
// FontsOpaque holds fixed-width glyph cells (character 32 first) in kOpaqueFontRows rows, each a
// colour on its own background. A record selects a row with srcY = row * pitch.
inline constexpr int kFontHeights[kZoomSets] = {10, 13, 20};
inline constexpr int kAlphaFontRows = 5;
inline constexpr int kAlphaFontPitch[kZoomSets] = {11, 14, 22};
inline constexpr int kOpaqueFontRows = 10;
inline constexpr int kOpaqueFontPitch[kZoomSets] = {10, 13, 20};

enum AlphaFontRow : int {
    FONT_ALPHA_WHITE = 0,
    FONT_ALPHA_GREY = 1,
    FONT_ALPHA_AMBER = 2,
    FONT_ALPHA_GREEN = 3,
    FONT_ALPHA_RED = 4,
};

enum OpaqueFontRow : int {
    FONT_OPAQUE_DISPLAY_WHITE = 0,  // rows 0-4: on the dark value display
    FONT_OPAQUE_DISPLAY_GREY = 1,
    FONT_OPAQUE_DISPLAY_AMBER = 2,
    FONT_OPAQUE_DISPLAY_GREEN = 3,
    FONT_OPAQUE_DISPLAY_RED = 4,
    FONT_OPAQUE_PANEL_WHITE = 5,  // rows 5-9: on the panel grey
    FONT_OPAQUE_PANEL_GREY = 6,
    FONT_OPAQUE_PANEL_AMBER = 7,
    FONT_OPAQUE_PANEL_GREEN = 8,
    FONT_OPAQUE_PANEL_BLACK = 9,
};

// Proportional glyph tables: per font height 193 left edges in the FontsAlpha bitmap of the
// zoom set with that height; entries 0-95 for characters 32-127, 96-191 for 160-255, and a
// closing entry. Written by the skin generator with the bitmaps.
inline constexpr int kGlyphEntries = 193;
extern const std::int16_t g_GlyphTable10[kGlyphEntries];
extern const std::int16_t g_GlyphTable13[kGlyphEntries];
extern const std::int16_t g_GlyphTable20[kGlyphEntries];

}  // namespace sv
