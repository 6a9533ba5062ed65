#pragma once
// The arithmetic of the drawing layer that needs no drawing surface: brightness correction,
// glyph advances, the layout of bitmap-font text, the clip and line rules and the segments of
// the triangle marker. Both back ends draw from these results; standard C++ only.

#include <cstdint>

#include "ui/control_record.h"

namespace sv {

inline constexpr int kMaxTextChars = 100;       // longer texts are not drawn
inline constexpr int kMaxPadBlanks = 100;       // blanks in front of right-aligned text
inline constexpr int kMaxCentrePadBlanks = 50;  // blanks on each side of centred text
inline constexpr int kMaxLaidOutChars = kMaxTextChars + 2 * kMaxPadBlanks;

// One 32-bit pixel as it lies in a DIB: blue in the low byte, then green, red, alpha.
// Returns the pixel corrected for brightness `level` (0 none, 1 and 2 lighter, 3 darker); the
// alpha byte is kept.
std::uint32_t BrightnessCorrectPixel(std::uint32_t pixel, int level);

// The same for a pixel of a premultiplied alpha bitmap: the colour is then held to the alpha, so
// a lifted see-through edge cannot turn into a glow.
std::uint32_t BrightnessCorrectPremultiplied(std::uint32_t pixel, int level);

// Advance in pixels of `character` (0..255) in the font of `record`.
int GfxGlyphAdvance(const ControlRecord& record, int character);

// Left edge of `character`'s glyph in the record's font bitmap; 0 when the font has no glyph.
int GlyphSourceX(const ControlRecord& record, int character, int& sourceX);

// Where and what a text of a control record draws. Positions run along the text: for plain text
// they are window x, for rotated text the distance from the bottom of the box upwards.
struct TextLayout {
    int draw = 0;         // 0: nothing is drawn
    int rotated = 0;      // text reads bottom to top
    int transparent = 0;  // alpha-blended, no blanks added
    int fontHeight = 0;
    // Box in window pixels, right and bottom exclusive; only the part inside it is drawn.
    int boxLeft = 0;
    int boxTop = 0;
    int boxRight = 0;
    int boxBottom = 0;
    int glyphTop = 0;  // window y of the glyph rows' top (plain text)
    int start = 0;     // start of the first glyph along the text (window x for plain text)
    int width = 0;     // text width, blanks included
    int length = 0;
    char text[kMaxLaidOutChars + 1] = {};
};

// Lays out `text` in the box of `record`; returns layout.draw.
int LayoutText(const ControlRecord& record, const char* text, TextLayout& layout);

// One glyph copy of a laid-out text: `length` pixels along the text from `dst` (window x, or the
// distance from the box's bottom for rotated text), taken from column `srcX` of the font bitmap,
// already cut to the box and to the bitmap's width.
struct GlyphBlit {
    int dst = 0;
    int srcX = 0;
    int length = 0;
};

// The glyph copies of `layout` for a font bitmap `bitmapWidth` pixels wide; at most `max` are
// written to `out`. A fixed-width cell past the bitmap's end draws the blank cell in its place,
// so the box is painted all the same. Returns the number written.
int GlyphBlits(const ControlRecord& record, const TextLayout& layout, int bitmapWidth,
               GlyphBlit* out, int max);

struct PixelRect {
    int left = 0;
    int top = 0;
    int right = 0;  // exclusive
    int bottom = 0;
};

// The GDI clip of GfxClipRect: right and bottom inclusive; an empty or inverted range becomes a
// one-pixel rectangle outside every window, so nothing is drawn.
PixelRect GdiClipBox(int left, int top, int right, int bottom);

// Pen width of GfxLine on a GDI context of `zoomSet`, and the Direct2D drawing scale.
int GdiLineWidth(int zoomSet);
float D2DScale(int zoomSet);

// Segments of the triangle marker at (x, y); end points are not drawn. `scale` is 1 for GDI and
// for Direct2D at 100 % and 135 %, 2 for Direct2D at 200 %.
struct MarkerSegment {
    int x0 = 0;
    int y0 = 0;
    int x1 = 0;
    int y1 = 0;
    int black = 0;  // 1: drawn in black, else in the marker's colour
};
inline constexpr int kMarkerSegments = 6;
void TriangleMarkerSegments(int x, int y, int scale, MarkerSegment (&out)[kMarkerSegments]);

}  // namespace sv
