/*
 * Checks the arithmetic behind the drawing code without a window or a device context, mostly
 * through tables of inputs and expected results. Colour tests feed packed pixels to the brightness
 * functions. Text tests follow the path of a string: a ControlRecord gives box and flags,
 * LayoutText() turns it into a padded, positioned TextLayout, and GlyphBlits() cuts that into
 * copies from the font bitmap. The last test covers clip boxes, line widths and scale.
 */
#include "ui/gfx_math.h"
#include "text_record.h"

#include <gtest/gtest.h>

#include <string>

namespace sv {
namespace {

// Packs the channels as 0xAARRGGBB, so Bgr(8, 8, 8, 12) is 0x0C080808. Nothing is masked: a value
// outside 0 to 255 would spill into its neighbours.
std::uint32_t Bgr(int r, int g, int b, int a = 0xFF) {
    return (static_cast<std::uint32_t>(a) << 24) | (static_cast<std::uint32_t>(r) << 16) |
           (static_cast<std::uint32_t>(g) << 8) | static_cast<std::uint32_t>(b);
}

struct BrightnessCase {
    int level;
    std::uint32_t in;
    std::uint32_t out;
};

// The brightest channel decides the change and the three channels share it: at level 2, (200, 100,
// 0) gains 14 in each, even in the zero. Level 3 darkens and stops at 0. Levels 0, 4 and -1 leave
// the pixel alone.
TEST(BrightnessCorrection, LiftsAndDarkensBelowWhite) {
    const BrightnessCase cases[] = {
        {2, Bgr(50, 50, 50), Bgr(70, 70, 70)},
        {2, Bgr(200, 100, 0), Bgr(214, 114, 14)},
        {2, Bgr(255, 255, 255), Bgr(255, 255, 255)},
        {2, Bgr(255, 0, 0), Bgr(255, 0, 0)},  // brightest channel at 255: unchanged
        {3, Bgr(100, 100, 100), Bgr(85, 85, 85)},
        {3, Bgr(0, 0, 0), Bgr(0, 0, 0)},
        {1, Bgr(5, 5, 5), Bgr(15, 15, 15)},
        {1, Bgr(0, 0, 200), Bgr(4, 4, 204)},  // above the threshold the lift fades: 20 * 55 / 245
        {0, Bgr(50, 50, 50), Bgr(50, 50, 50)},
        {4, Bgr(50, 50, 50), Bgr(50, 50, 50)},
        {-1, Bgr(50, 50, 50), Bgr(50, 50, 50)},
        {2, Bgr(50, 50, 50, 0x12), Bgr(70, 70, 70, 0x12)},  // alpha byte untouched
    };
    for (const BrightnessCase& c : cases) {
        EXPECT_EQ(BrightnessCorrectPixel(c.in, c.level), c.out)
            << "level " << c.level << " pixel " << std::hex << c.in;
    }
}

TEST(BrightnessCorrection, PremultipliedColourNeverExceedsAlpha) {
    // A faint anti-aliased edge lifted by level 1 would otherwise add light around glyphs.
    const std::uint32_t edge = Bgr(8, 8, 8, 12);
    // Premultiplied blending adds the colour to what remains of the background, so a channel above
    // its alpha is more light than the pixel may carry. The lifted 8 is therefore cut to 12, the
    // alpha.
    const std::uint32_t out = BrightnessCorrectPremultiplied(edge, 1);
    EXPECT_EQ(out, Bgr(12, 12, 12, 12));
    // With alpha 0 the limit is 0 too, so clear pixels stay clear at a lifting level.
    EXPECT_EQ(BrightnessCorrectPremultiplied(Bgr(0, 0, 0, 0), 2), Bgr(0, 0, 0, 0));
}

// Fixed fonts advance 6 pixels at heights 10 and 13 and 12 at height 20, whatever the character.
// Proportional fonts use a table per height; codes below 32, codes 128 to 159 and heights without
// a table give 0.
TEST(GlyphAdvance, FixedAndProportionalFonts) {
    struct Case {
        int w, h;
        std::uint32_t flags;
        int character;
        int advance;
    } const cases[] = {
        {50, 10, 0, 'A', 6},
        {50, 13, 0, 'A', 6},
        {50, 20, 0, 'A', 12},
        {50, 10, 0, 200, 6},
        {50, 10, CTL_FLAG_PROPORTIONAL, ' ', 5},
        {50, 10, CTL_FLAG_PROPORTIONAL, '!', 2},
        {50, 10, CTL_FLAG_PROPORTIONAL, '"', 4},
        {50, 10, CTL_FLAG_PROPORTIONAL, '#', 5},
        {50, 10, CTL_FLAG_PROPORTIONAL, '$', 6},
        {50, 13, CTL_FLAG_PROPORTIONAL, ' ', 5},
        {50, 13, CTL_FLAG_PROPORTIONAL, '#', 8},
        {50, 20, CTL_FLAG_PROPORTIONAL, ' ', 7},
        {50, 20, CTL_FLAG_PROPORTIONAL, '#', 13},
        {50, 10, CTL_FLAG_PROPORTIONAL, 31, 0},
        {50, 10, CTL_FLAG_PROPORTIONAL, 128, 0},
        {50, 10, CTL_FLAG_PROPORTIONAL, 159, 0},
        {50, 11, CTL_FLAG_PROPORTIONAL, 'A', 0},  // no table for this height
        // Rotated text takes its font height from the width.
        {20, 10, CTL_FLAG_VERTICAL_TEXT, 'A', 12},
        {20, 10, CTL_FLAG_VERTICAL_TEXT | CTL_FLAG_PROPORTIONAL, ' ', 7},
    };
    for (const Case& c : cases) {
        const ControlRecord r = TextRecord(0, 0, c.w, c.h, c.flags);
        EXPECT_EQ(GfxGlyphAdvance(r, c.character), c.advance)
            << "h " << c.h << " flags " << std::hex << c.flags << " char " << std::dec
            << c.character;
    }
    const ControlRecord r = TextRecord(0, 0, 50, 10, CTL_FLAG_PROPORTIONAL);
    EXPECT_GT(GfxGlyphAdvance(r, 'W'), GfxGlyphAdvance(r, 'i'));
    EXPECT_GT(GfxGlyphAdvance(r, 0xE9), 0);  // Latin-1 letters have glyphs
}

TEST(TextLayout, TooLongTextDrawsNothing) {
    const ControlRecord r = TextRecord(0, 0, 600, 10, 0);
    TextLayout l;
    // 100 characters is the last accepted length. A result of 0 means nothing is to be drawn, and
    // null text gives the same.
    EXPECT_EQ(LayoutText(r, std::string(101, 'A').c_str(), l), 0);
    EXPECT_EQ(LayoutText(r, std::string(100, 'A').c_str(), l), 1);
    EXPECT_EQ(LayoutText(r, nullptr, l), 0);
}

// Opaque text is padded with blanks to hide what was in the box. One blank more than fits is
// added, so a remainder in the division leaves no gap. Right-aligned, 11 characters take 66 pixels
// and start at 94, six left of the box. Transparent text has nothing to cover and gets no blanks.
TEST(TextLayout, PaddingAndAlignment) {
    struct Case {
        std::uint32_t flags;
        int before, after;  // blanks added
        int start;          // first glyph, window x (box from 100 to 160)
    } const cases[] = {
        // "AB" is 12 wide in a 60-wide box; blank 6: (60 - 12) / 6 + 1 = 9 blanks.
        {0, 9, 0, 100 + 60 - 66},
        {CTL_FLAG_CENTRED, 5, 5, 100 + 30 - 36},
        {CTL_FLAG_LEFT, 0, 9, 100},
        {CTL_FLAG_TEXT_TRANSPARENT, 0, 0, 100 + 60 - 12},
        {CTL_FLAG_TEXT_TRANSPARENT_ALT, 0, 0, 100 + 60 - 12},
        {CTL_FLAG_TEXT_TRANSPARENT | CTL_FLAG_CENTRED, 0, 0, 100 + 30 - 6},
    };
    for (const Case& c : cases) {
        const ControlRecord r = TextRecord(100, 5, 60, 10, c.flags);
        TextLayout l;
        ASSERT_EQ(LayoutText(r, "AB", l), 1);
        const std::string expected = std::string(c.before, ' ') + "AB" + std::string(c.after, ' ');
        EXPECT_EQ(std::string(l.text), expected) << std::hex << c.flags;
        EXPECT_EQ(l.width, 12 + 6 * (c.before + c.after));
        EXPECT_EQ(l.start, c.start) << std::hex << c.flags;
    }
}

TEST(TextLayout, OpaqueRightAlignedTextCoversItsBox) {
    const ControlRecord r = TextRecord(40, 0, 57, 13, CTL_FLAG_PROPORTIONAL);
    TextLayout l;
    ASSERT_EQ(LayoutText(r, "-12.5 dB", l), 1);
    GlyphBlit blits[kMaxLaidOutChars];
    const int n = GlyphBlits(r, l, 1485, blits, kMaxLaidOutChars);
    ASSERT_GT(n, 0);
    // The blits are cut to the box and leave no gap in it.
    int x = r.x;
    for (int i = 0; i < n; ++i) {
        // A blit cut away completely has length 0 and may have any position, so it is left out of
        // the gap check.
        if (blits[i].length == 0) continue;
        // Each piece must start where the last one ended, from 40 up to 97, the right edge of the
        // box.
        EXPECT_EQ(blits[i].dst, x) << "blit " << i;
        x += blits[i].length;
    }
    EXPECT_EQ(x, r.x + r.w);
}

// Uncapped, the 5000-pixel box would ask for (5000 - 6) / 6 + 1 = 833 blanks. Centred text has its
// own cap, applied to each side.
TEST(TextLayout, PaddingIsCappedForHugeBoxes) {
    TextLayout l;
    ASSERT_EQ(LayoutText(TextRecord(0, 0, 5000, 10, 0), "A", l), 1);
    EXPECT_EQ(l.length, 1 + kMaxPadBlanks);
    ASSERT_EQ(LayoutText(TextRecord(0, 0, 5000, 10, CTL_FLAG_CENTRED), "A", l), 1);
    EXPECT_EQ(l.length, 1 + 2 * kMaxCentrePadBlanks);
}

TEST(TextLayout, VerticalNudges) {
    struct Case {
        int h;
        std::uint32_t flags;
        int boxTop;
    } const cases[] = {
        {13, CTL_FLAG_TEXT_UP, 49},
        {20, CTL_FLAG_TEXT_UP, 48},
        {13, CTL_FLAG_TEXT_DOWN, 54},
        {10, CTL_FLAG_TEXT_DOWN, 50},
        {13, 0, 50},
    };
    for (const Case& c : cases) {
        TextLayout l;
        ASSERT_EQ(LayoutText(TextRecord(0, 50, 40, c.h, c.flags), "x", l), 1);
        EXPECT_EQ(l.boxTop, c.boxTop) << c.h << " " << std::hex << c.flags;
        EXPECT_EQ(l.glyphTop, c.boxTop);
        // Only the top moves with the nudge. Height 13 nudged down runs from 54 to 63, so the box
        // shrinks instead of shifting.
        EXPECT_EQ(l.boxBottom, 50 + c.h);
    }
}

TEST(TextLayout, RotatedTextAlwaysPadsAlongItsHeight) {
    const ControlRecord r =
        TextRecord(0, 0, 10, 80, CTL_FLAG_VERTICAL_TEXT | CTL_FLAG_TEXT_TRANSPARENT);
    TextLayout l;
    ASSERT_EQ(LayoutText(r, "AB", l), 1);
    EXPECT_EQ(l.rotated, 1);
    EXPECT_EQ(l.fontHeight, 10);
    // The transparent flag does not stop the padding here: (80 - 12) / 6 + 1 = 12 blanks make the
    // text 84 long, and it starts at -4.
    EXPECT_EQ(l.width, 12 + 6 * ((80 - 12) / 6 + 1));
    EXPECT_EQ(l.start, 80 - l.width);
}

TEST(TextLayout, FixedCellPastTheBitmapDrawsTheBlankCell) {
    ControlRecord r = TextRecord(0, 0, 12, 10, CTL_FLAG_LEFT | CTL_FLAG_TEXT_TRANSPARENT);
    r.srcX = 0;
    TextLayout l;
    ASSERT_EQ(LayoutText(r, "zA", l), 1);
    GlyphBlit blits[4];
    ASSERT_EQ(GlyphBlits(r, l, 480, blits, 4), 2);
    // Cells are 6 wide and begin at code 32, so 'z' would be at (122 - 32) * 6 = 540, beyond the
    // bitmap. Cell 0 is the space.
    EXPECT_EQ(blits[0].srcX, 0);               // 'z' lies past 480 pixels: blank
    EXPECT_EQ(blits[1].srcX, ('A' - 32) * 6);  // 'A' from its cell
}

TEST(GdiRules, ClipAndLineWidth) {
    // An inverted clip becomes a one-pixel box far to the right, at 3200, instead of an empty one.
    // Valid edges are inclusive, so the box's right and bottom are one higher than the arguments.
    const PixelRect inverted = GdiClipBox(20, 0, 10, 10);
    EXPECT_EQ(inverted.left, 3200);
    EXPECT_EQ(inverted.right, 3201);
    const PixelRect empty = GdiClipBox(11, 0, 10, 10);  // left = right + 1: nothing either
    EXPECT_EQ(empty.left, 3200);
    const PixelRect one = GdiClipBox(10, 5, 10, 5);  // edges inclusive: one pixel
    EXPECT_EQ(one.right - one.left, 1);
    EXPECT_EQ(one.bottom - one.top, 1);
    EXPECT_EQ(GdiLineWidth(0), 1);
    EXPECT_EQ(GdiLineWidth(1), 1);
    EXPECT_EQ(GdiLineWidth(2), 2);
    EXPECT_EQ(D2DScale(1), 1.0f);
    EXPECT_EQ(D2DScale(2), 2.0f);
}

}  // namespace
}  // namespace sv
