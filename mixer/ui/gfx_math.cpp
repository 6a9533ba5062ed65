/*
 * Does the pixel and text arithmetic from which glyph copies and lines are drawn. Text goes
 * through two steps: LayoutText settles the box, the padding and the start position in a
 * TextLayout, then GlyphBlits walks that layout and yields copies cut to the box and the bitmap.
 * Both steps take their widths from GfxGlyphAdvance, so they must be given the same record, or the
 * glyphs would drift from the computed start. Nothing is kept between calls.
 */
#include "ui/gfx_math.h"

#include <algorithm>
#include <cmath>

#include "ui/skin_table.h"

namespace sv {
namespace {

struct BrightnessCurve {
    int threshold;
    double factor;
};

// Up to the threshold the brightest channel is multiplied by the factor; above it the lift (or
// cut) falls linearly to nothing at 255, so white stays white.
constexpr BrightnessCurve kCurves[4] = {{0, 1.0}, {10, 3.0}, {100, 1.4}, {150, 0.85}};

int ChannelOf(std::uint32_t pixel, int shift) {
    return static_cast<int>((pixel >> shift) & 0xFFu);
}

// Heights other than 10, 13 and 20 yield null, which the callers turn into an advance of 0 or a
// missing glyph.
const std::int16_t* GlyphTableOf(int height) {
    switch (height) {
        case 10: return g_GlyphTable10;
        case 13: return g_GlyphTable13;
        case 20: return g_GlyphTable20;
        default: return nullptr;
    }
}

// Rotated text runs up the box, so its font height is the width of the box.
int FontHeightOf(const ControlRecord& r) {
    return (r.flags & CTL_FLAG_VERTICAL_TEXT) != 0 ? r.w : r.h;
}

int IsTransparent(const ControlRecord& r) {
    return (r.flags & (CTL_FLAG_TEXT_TRANSPARENT | CTL_FLAG_TEXT_TRANSPARENT_ALT)) != 0 ? 1 : 0;
}

void AppendBlanks(TextLayout& l, int count) {
    for (int i = 0; i < count && l.length < kMaxLaidOutChars; ++i)
        l.text[l.length++] = ' ';
    l.text[l.length] = '\0';
}

}  // namespace

std::uint32_t BrightnessCorrectPixel(std::uint32_t pixel, int level) {
    if (level < 1 || level > 3) return pixel;
    // Level 0 has already returned, so the first curve merely lets the level index the table
    // directly.
    const BrightnessCurve& c = kCurves[level];
    const int b = ChannelOf(pixel, 0), g = ChannelOf(pixel, 8), r = ChannelOf(pixel, 16);
    const int m = std::max({b, g, r});
    if (m == 255) return pixel;
    // One offset, taken from the brightest channel, is added to the three colours, so their
    // differences survive unless clamping cuts them. At level 2 a maximum of 50 gives 0.4 * 50 =
    // 20, and a maximum of 200 gives 0.4 * 100 * 55 / 155, about 14.2.
    const double d = m <= c.threshold
                         ? (c.factor - 1.0) * m
                         : (c.factor - 1.0) * c.threshold * (255 - m) / (255 - c.threshold);
    auto lift = [d](int ch) {
        const long v = std::lround(ch + d);  // lround rounds halves away from zero
        return static_cast<std::uint32_t>(std::clamp(v, 0L, 255L));
    };
    return (pixel & 0xFF000000u) | (lift(r) << 16) | (lift(g) << 8) | lift(b);
}

std::uint32_t BrightnessCorrectPremultiplied(std::uint32_t pixel, int level) {
    const std::uint32_t out = BrightnessCorrectPixel(pixel, level);
    const std::uint32_t a = pixel >> 24;
    std::uint32_t result = out & 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        // A premultiplied colour may not exceed its alpha: a channel lifted to 120 under alpha 100
        // is stored as 100.
        result |= std::min((out >> shift) & 0xFFu, a) << shift;
    }
    return result;
}

int GfxGlyphAdvance(const ControlRecord& record, int character) {
    const int height = FontHeightOf(record);
    // The integer division comes first: height 13 gives 2 * 3 = 6, height 20 gives 12.
    if ((record.flags & CTL_FLAG_PROPORTIONAL) == 0) return (height / 5) * 3;
    if (character < 32 || character > 255 || (character >= 128 && character < 160)) return 0;
    const std::int16_t* table = GlyphTableOf(height);
    if (table == nullptr) return 0;
    // The table has no entries for 128 to 159, so 127 maps to 95 and 160 to 96. The advance is the
    // distance to the next entry, so 255, at index 191, also needs entry 192.
    const int entry = character < 128 ? character - 32 : character - 64;
    return table[entry + 1] - table[entry];
}

int GlyphSourceX(const ControlRecord& record, int character, int& sourceX) {
    if (character < 32 || character > 255) return 0;
    // This test precedes the one for 128 to 159 because fixed-width cells are counted straight
    // from 32, that range included.
    if ((record.flags & CTL_FLAG_PROPORTIONAL) == 0) {
        sourceX = record.srcX + (character - 32) * GfxGlyphAdvance(record, character);
        return 1;
    }
    if (character >= 128 && character < 160) return 0;
    const std::int16_t* table = GlyphTableOf(FontHeightOf(record));
    if (table == nullptr) return 0;
    sourceX = record.srcX + table[character < 128 ? character - 32 : character - 64];
    return 1;
}

int LayoutText(const ControlRecord& record, const char* text, TextLayout& l) {
    l = TextLayout{};
    if (text == nullptr) return 0;
    int n = 0;
    // Reads at most up to text[100]; a longer text leaves n at 101 and is refused with draw still
    // 0.
    while (n <= kMaxTextChars && text[n] != '\0')
        ++n;
    if (n > kMaxTextChars) return 0;
    l.rotated = (record.flags & CTL_FLAG_VERTICAL_TEXT) != 0 ? 1 : 0;
    l.transparent = IsTransparent(record);
    l.fontHeight = FontHeightOf(record);

    // The box, with the small vertical nudges some labels need to sit on their artwork.
    l.boxLeft = record.x;
    l.boxTop = record.y;
    l.boxRight = record.x + record.w;
    l.boxBottom = record.y + record.h;
    if (!l.rotated && (record.flags & CTL_FLAG_TEXT_UP) != 0) {
        l.boxTop -= record.h > 15 ? 2 : 1;
    } else if (!l.rotated && (record.flags & CTL_FLAG_TEXT_DOWN) != 0 && record.h == 13) {
        l.boxTop += 4;
    }
    l.glyphTop = l.boxTop;

    int width = 0;
    for (int i = 0; i < n; ++i) {
        // The cast keeps characters above 127 from turning negative and failing the range test.
        width += GfxGlyphAdvance(record, static_cast<unsigned char>(text[i]));
    }
    const int along = l.rotated ? record.h : record.w;
    const int centred = (record.flags & CTL_FLAG_CENTRED) != 0;
    const int left = !centred && (record.flags & CTL_FLAG_LEFT) != 0;
    const int pad = (!l.transparent || l.rotated) && width < along;
    const int blank = GfxGlyphAdvance(record, ' ');
    int before = 0, after = 0;
    if (pad && blank > 0) {
        // Rounds up past the box so that the blanks cover its whole length. With 60 pixels, a
        // 36-pixel text and 6-pixel blanks this gives 5; centred text gets 5 / 2 + 1 = 3 on each
        // side, is 72 wide and starts 6 pixels before the box. GlyphBlits cuts the overhang.
        const int blanks = (along - width) / blank + 1;
        if (centred) {
            before = after = std::min(blanks / 2 + 1, kMaxCentrePadBlanks);
        } else if (left) {
            after = std::min(blanks, kMaxPadBlanks);  // left-aligned text pads its right side
        } else {
            // Right-aligned text is the fallback when neither alignment flag applies.
            before = std::min(blanks, kMaxPadBlanks);
        }
    }
    AppendBlanks(l, before);
    for (int i = 0; i < n; ++i)
        l.text[l.length++] = text[i];
    l.text[l.length] = '\0';
    AppendBlanks(l, after);
    l.width = width + (before + after) * blank;

    const int origin = l.rotated ? 0 : record.x;
    if (centred) {
        l.start = origin + along / 2 - l.width / 2;
    } else if (left) {
        l.start = origin;
    } else {
        l.start = origin + along - l.width;
    }
    l.draw = l.boxRight > l.boxLeft && l.boxBottom > l.boxTop ? 1 : 0;
    return l.draw;
}

int GlyphBlits(const ControlRecord& record, const TextLayout& layout, int bitmapWidth,
               GlyphBlit* out, int max) {
    if (layout.draw == 0 || out == nullptr) return 0;
    const int lo = layout.rotated ? 0 : layout.boxLeft;
    const int hi = layout.rotated ? record.h : layout.boxRight;
    const int fixed = (record.flags & CTL_FLAG_PROPORTIONAL) == 0;
    int count = 0;
    int pos = layout.start;
    for (int i = 0; i < layout.length && count < max; ++i) {
        const int ch = static_cast<unsigned char>(layout.text[i]);
        const int advance = GfxGlyphAdvance(record, ch);
        int srcX = 0;
        GlyphBlit b{pos, 0, advance};
        // The position moves on before a glyph can be skipped, so a missing one leaves its gap and
        // the rest stay in place.
        pos += advance;
        if (advance <= 0 || GlyphSourceX(record, ch, srcX) == 0) continue;
        if (fixed && srcX + advance > bitmapWidth) srcX = record.srcX;
        b.srcX = srcX;
        // What sticks out before the box is cut from both source and target: a 6-pixel glyph at 6
        // with the box from 10 skips 4 source columns and keeps 2.
        if (b.dst < lo) {
            b.srcX += lo - b.dst;
            b.length -= lo - b.dst;
            b.dst = lo;
        }
        if (b.dst + b.length > hi) b.length = hi - b.dst;
        if (b.srcX < 0 || b.srcX + b.length > bitmapWidth) b.length = bitmapWidth - b.srcX;
        if (b.length <= 0 || b.srcX < 0) continue;
        out[count++] = b;
    }
    return count;
}

PixelRect GdiClipBox(int left, int top, int right, int bottom) {
    // With inclusive edges, left equal to right still covers one column; 10 to 19 becomes 10 to 20
    // exclusive.
    if (left >= right + 1) return {3200, 3200, 3201, 3201};
    return {left, top, right + 1, bottom + 1};
}

int GdiLineWidth(int zoomSet) {
    return zoomSet > 1 ? 2 : 1;
}

float D2DScale(int zoomSet) {
    return zoomSet == 2 ? 2.0f : 1.0f;
}

void TriangleMarkerSegments(int x, int y, int s, MarkerSegment (&out)[kMarkerSegments]) {
    // The coloured outline of a right-pointing triangle, then a black shadow edge and a black
    // centre tick that keep it readable on light artwork.
    out[0] = {x, y - 3 * s, x + 3 * s, y, 0};
    // Starts where the previous segment ended, because end points are not drawn; the three outline
    // segments thus close each other's corners.
    out[1] = {x + 3 * s, y, x, y + 3 * s, 0};
    out[2] = {x, y + 3 * s, x, y - 3 * s, 0};
    out[3] = {x, y + 4 * s, x + 4 * s, y, 1};
    out[4] = {x + s, y, x + 3 * s, y, 1};
    out[5] = {x + s, y + s, x + s, y - 2 * s, 1};
}

}  // namespace sv
