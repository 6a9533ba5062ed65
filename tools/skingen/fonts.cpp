/*
 * Rasterises two font files with FreeType into glyph strips: a proportional one that keeps
 * coverage as alpha, and a fixed-pitch one drawn over solid backgrounds. BuildFonts opens both
 * faces and clears the alpha canvas before the two builders run. Each builder calls FitHeight
 * before Render, because the face keeps the pixel size chosen there. The proportional builder
 * first lays out all cells in the glyph table and then draws them once per colour row, so the rows
 * share the same columns.
 */
#include "fonts.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <vector>

#include "palette.h"

namespace skingen {
namespace {

// One rasterised glyph: coverage 0..255, its offset from the pen position and the baseline.
struct Glyph {
    int width = 0;
    int rows = 0;
    int left = 0;
    // Counts upwards from the baseline to the bitmap's first row, so drawing subtracts it from the
    // baseline row.
    int top = 0;
    // Tells a character the font lacks from one that exists but has no ink, such as the blank; the
    // layout treats the two differently.
    bool present = false;
    std::vector<unsigned char> coverage;
};

// Owns both FreeType handles and frees them when destroyed, so it is passed by reference; a copy
// would free them twice.
class Face {
public:
    ~Face() {
        // The face must go first: closing the library also destroys the faces opened from it.
        if (face_ != nullptr) FT_Done_Face(face_);
        if (library_ != nullptr) FT_Done_FreeType(library_);
    }
    bool Open(const std::string& path) {
        return FT_Init_FreeType(&library_) == 0 &&
               FT_New_Face(library_, path.c_str(), 0, &face_) == 0;
    }
    // The largest pixel size whose ascent and descent fit `height` rows (and whose advance fits
    // `cellWidth` when one is given); returns the baseline row.
    int FitHeight(int height, int cellWidth) {
        // Tries sizes downwards, so the first that fits is the largest. FreeType's metrics are in
        // 64ths of a pixel with a negative descender. Ascent and descent round up so no row is
        // lost: 780 becomes 13 and -200 becomes 4, which needs a height of 17. The advance rounds
        // to the nearest pixel.
        for (int px = height; px > 4; --px) {
            FT_Set_Pixel_Sizes(face_, 0, static_cast<FT_UInt>(px));
            const FT_Size_Metrics& m = face_->size->metrics;
            const int asc = static_cast<int>((m.ascender + 63) >> 6);
            const int desc = static_cast<int>((-m.descender + 63) >> 6);
            const int adv = static_cast<int>((m.max_advance + 32) >> 6);
            if (asc + desc <= height && (cellWidth == 0 || adv <= cellWidth)) return asc;
        }
        // Nothing fitted, so the face stays at the last size tried and the baseline is placed two
        // rows above the bottom.
        return height - 2;
    }
    Glyph Render(unsigned code) {
        Glyph g;
        // Index 0 means the font has no such character; returning early keeps its replacement box
        // out of the strip.
        if (FT_Get_Char_Index(face_, code) == 0) return g;
        if (FT_Load_Char(face_, code, FT_LOAD_RENDER | FT_LOAD_TARGET_LIGHT) != 0) return g;
        const FT_GlyphSlot slot = face_->glyph;
        const FT_Bitmap& bm = slot->bitmap;
        g.present = true;
        g.width = static_cast<int>(bm.width);
        g.rows = static_cast<int>(bm.rows);
        g.left = slot->bitmap_left;
        g.top = slot->bitmap_top;
        g.coverage.resize(static_cast<size_t>(g.width) * g.rows);
        // Copies the coverage out because the next load reuses the slot. Rows in FreeType's bitmap
        // may be longer than the glyph is wide, so they are packed to the width here.
        for (int y = 0; y < g.rows; ++y)
            for (int x = 0; x < g.width; ++x)
                g.coverage[static_cast<size_t>(y) * g.width + x] = bm.buffer[y * bm.pitch + x];
        return g;
    }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

unsigned CharacterOfEntry(int entry) {
    // Entries 0 to 95 are characters 32 to 127, and entry 96 jumps to 160, leaving out the control
    // codes 128 to 159.
    return entry < 96 ? 32u + static_cast<unsigned>(entry) : 64u + static_cast<unsigned>(entry);
}

// Draws a glyph's coverage with its top-left at (x, y), clipped to columns [clipX0, clipX1).
void PutGlyph(Canvas& c, const Glyph& g, int x, int y, int clipX0, int clipX1, int clipY1,
              Rgb colour, bool replace) {
    for (int gy = 0; gy < g.rows; ++gy) {
        for (int gx = 0; gx < g.width; ++gx) {
            const int px = x + gx, py = y + gy;
            if (px < clipX0 || px >= clipX1 || py >= clipY1) continue;
            const double a = g.coverage[static_cast<size_t>(gy) * g.width + gx] / 255.0;
            if (a <= 0.0) continue;
            // Replacing stores the pure colour with coverage as its alpha, for blending when the
            // strip is used; otherwise the glyph is mixed into the background already there.
            if (replace) {
                c.Set(px, py, colour, a);
            } else {
                c.Blend(px, py, colour, a);
            }
        }
    }
}

// The blank and the first glyphs have fixed advances: callers pad text with blanks of this
// width, and the first table entries are part of the font's definition.
struct FixedStart {
    int firstX;
    int advances[5];  // characters 32 to 36
};
constexpr FixedStart kFixedStart[sv::kZoomSets] = {
    {0, {5, 2, 4, 5, 6}},
    {0, {5, 2, 4, 8, 6}},
    {3, {7, 4, 7, 13, 11}},
};

bool BuildProportional(Face& face, int zoomSet, Canvas& alpha, GlyphTable& table,
                       std::string& error) {
    const int height = sv::kFontHeights[zoomSet];
    const int pitch = sv::kAlphaFontPitch[zoomSet];
    const int gap = height >= 20 ? 2 : 1;
    const int baseline = face.FitHeight(height, 0);
    const FixedStart& fixed = kFixedStart[zoomSet];

    std::vector<Glyph> glyphs(sv::kGlyphEntries - 1);
    int x = fixed.firstX;
    for (int e = 0; e < sv::kGlyphEntries - 1; ++e) {
        const unsigned ch = CharacterOfEntry(e);
        // The no-break space is rendered as a plain blank, so it does not depend on the font
        // having that character.
        glyphs[e] = face.Render(ch == 160 ? 32u : ch);
        int advance = 0;
        if (e < 5) {
            advance = fixed.advances[e];
        } else if (ch == 160) {
            advance = fixed.advances[0];  // the no-break space is as wide as the blank
        } else if (glyphs[e].present && glyphs[e].width > 0) {
            // Wide glyphs end in a soft anti-aliased column that already separates them.
            const int wide = glyphs[e].width >= 3 * height / 4 ? 1 : 0;
            // Room for the ink plus a gap, at least 2. At height 20 the gap is 2 and glyphs from
            // 15 pixels wide give one back, so a width of 15 advances 16.
            advance = std::max(glyphs[e].width + gap - wide, 2);
        } else if (glyphs[e].present) {
            advance = fixed.advances[0];
        }
        // A missing character beyond the first five keeps advance 0: its start equals the next
        // one's, and the drawing loop skips it.
        table[e] = static_cast<std::int16_t>(x);
        x += advance;
    }
    // The extra last entry is the end of the strip, so the width of any cell is the next start
    // minus its own.
    table[sv::kGlyphEntries - 1] = static_cast<std::int16_t>(x);
    if (x > alpha.Width()) {
        error = "proportional glyphs need " + std::to_string(x) + " pixels";
        return false;
    }
    for (int row = 0; row < sv::kAlphaFontRows; ++row) {
        const Rgb colour = kAlphaFontColours[row];
        const int top = row * pitch;
        for (int e = 0; e < sv::kGlyphEntries - 1; ++e) {
            const Glyph& g = glyphs[e];
            const int cellX = table[e], cellW = table[e + 1] - table[e];
            if (!g.present || g.width == 0 || cellW == 0) continue;
            // Centres the ink in what the gap leaves of the cell: a cell of 11 with gap 2 and ink
            // 7 starts one pixel in. Cells sized from their glyph start at the left edge, and the
            // maximum keeps wide ink from starting before the cell.
            const int inkX = cellX + std::max(0, (cellW - gap - g.width + 1) / 2);
            PutGlyph(alpha, g, inkX, top + baseline - g.top, cellX, cellX + cellW, top + height,
                     colour, true);
        }
    }
    return true;
}

void BuildFixed(Face& face, int zoomSet, Canvas& opaque) {
    const int height = sv::kFontHeights[zoomSet];
    const int pitch = sv::kOpaqueFontPitch[zoomSet];
    // The division comes first and drops the remainder, so heights 10 and 14 both give an advance
    // of 6.
    const int advance = (height / 5) * 3;
    const int baseline = face.FitHeight(height, advance);
    const int cells = opaque.Width() / advance;
    for (int row = 0; row < sv::kOpaqueFontRows; ++row) {
        const int top = row * pitch;
        // Paints the full pitch, so the rows between one strip and the next get the background
        // too.
        opaque.Fill(0, top, opaque.Width(), top + pitch, kOpaqueFontColours[row].back);
        // Stops at character 126 or when the canvas has no room for another whole cell.
        for (int cell = 0; cell < cells && 32 + cell < 127; ++cell) {
            const Glyph g = face.Render(static_cast<unsigned>(32 + cell));
            if (!g.present || g.width == 0) continue;
            const int cellX = cell * advance;
            // Ink wider than the cell gets a start left of it, and PutGlyph cuts off both sides.
            const int inkX = cellX + (advance - g.width) / 2;
            PutGlyph(opaque, g, inkX, top + baseline - g.top, cellX, cellX + advance, top + height,
                     kOpaqueFontColours[row].fore, false);
        }
    }
}

}  // namespace

// Both fonts are opened before either canvas is touched. The zoom set indexes the size tables
// unchecked, so it must be from 0 to below kZoomSets. If the proportional glyphs are too wide, the
// alpha canvas is already cleared and the table filled, but the opaque canvas is unchanged.
bool BuildFonts(const std::string& proportionalFont, const std::string& fixedFont, int zoomSet,
                Canvas& alpha, Canvas& opaque, GlyphTable& table, std::string& error) {
    Face proportional;
    Face fixed;
    if (!proportional.Open(proportionalFont)) {
        error = "cannot read " + proportionalFont;
        return false;
    }
    if (!fixed.Open(fixedFont)) {
        error = "cannot read " + fixedFont;
        return false;
    }
    // The alpha font is see-through wherever there is no glyph.
    for (int y = 0; y < alpha.Height(); ++y)
        for (int x = 0; x < alpha.Width(); ++x)
            alpha.Set(x, y, {0, 0, 0}, 0.0);
    if (!BuildProportional(proportional, zoomSet, alpha, table, error)) return false;
    BuildFixed(fixed, zoomSet, opaque);
    return true;
}

}  // namespace skingen
