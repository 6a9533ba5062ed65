// The GDI back end on memory DIB sections: what each call leaves in the pixels.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "text_record.h"
#include "ui/gdi_owners.h"
#include "ui/gfx.h"
#include "ui/gfx_bitmap.h"
#include "ui/skin_table.h"

namespace sv {
namespace {

// The top byte is zero because At() masks it off before comparing; any other value there would
// make every pixel count as changed.
constexpr std::uint32_t kBackground = 0x00203040u;  // DIB pixel: R 0x20, G 0x30, B 0x40

// A memory context over a 32-bit top-down DIB, registered with the drawing layer.
class GdiSurfaceTest : public testing::Test {
protected:
    static constexpr int kW = 320;
    static constexpr int kH = 240;

    // Global switches and caches are reset first because they outlive a test. A failed assertion
    // here skips the test body, but TearDown() still runs, so it must cope with a half-built
    // fixture.
    void SetUp() override {
        g_UseD2D = 0;
        g_BrightnessCorrection = 0;
        GfxFreeBitmapCaches();
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = kW;
        // A negative height puts row 0 at the top of memory, so pixel (x, y) sits at y * kW + x.
        // At 32 bits per pixel the rows need no padding, which keeps the stride equal to kW.
        info.bmiHeader.biHeight = -kH;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        dib_.Reset(::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
        dc_.Reset(::CreateCompatibleDC(nullptr));
        ASSERT_TRUE(dib_ && dc_ && bits != nullptr);
        pixels_ = static_cast<std::uint32_t*>(bits);
        old_ = ::SelectObject(dc_.Get(), dib_.Get());
        Clear();
    }
    void TearDown() override {
        // Gives back the context's slot in the drawing layer. A slot left behind would break the
        // test that fills all kGfxSlots of them.
        GfxEndPaint(Surface());
        // A bitmap cannot be deleted while it is selected into a context, and dib_, declared after
        // dc_, is destroyed before it. The original bitmap must therefore go back in here.
        if (old_ != nullptr) ::SelectObject(dc_.Get(), old_);
        GfxFreeBitmapCaches();
        g_BrightnessCorrection = 0;
    }
    // GDI may batch its calls, so pending drawing is flushed before the pixels are written
    // directly; otherwise it could land on top of the fresh background.
    void Clear() {
        ::GdiFlush();
        for (int i = 0; i < kW * kH; ++i)
            pixels_[i] = kBackground;
    }
    GfxSurface Surface() const { return GfxSurfaceOf(dc_.Get()); }
    // Flushes so that batched drawing has reached the memory, then drops the top byte, which
    // carries no colour in a BI_RGB bitmap and may hold anything after a GDI call.
    std::uint32_t At(int x, int y) {
        ::GdiFlush();
        return pixels_[y * kW + x] & 0x00FFFFFFu;
    }
    // x1 and y1 are exclusive here, while GfxClipRect() takes inclusive edges. A pixel painted in
    // exactly the background colour is not counted.
    int CountChanged(int x0, int y0, int x1, int y1) {
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x)
                n += At(x, y) != kBackground;
        return n;
    }
    int CountChanged() { return CountChanged(0, 0, kW, kH); }

    UniqueMemDC dc_;
    UniqueBitmap dib_;
    HGDIOBJ old_ = nullptr;
    std::uint32_t* pixels_ = nullptr;
};

TEST_F(GdiSurfaceTest, ClipWithLeftBeyondRightDrawsNothing) {
    GfxRegisterDC(dc_.Get(), 0);
    // Left 50 lies beyond right 40. The fill covers the whole surface, so one changed pixel would
    // show that the edges had been swapped or the clip ignored.
    GfxClipRect(Surface(), 50, 10, 40, 100);
    GfxFillRect(Surface(), 0, 0, kW, kH, RGB(255, 0, 0));
    EXPECT_EQ(CountChanged(), 0);

    // Edges are inclusive: 10..19 is ten pixels each way.
    GfxClipRect(Surface(), 10, 10, 19, 19);
    // The 100 pixels also show that a new clip replaces the previous one: intersected with the
    // empty clip above, it would still let nothing through.
    GfxFillRect(Surface(), 0, 0, kW, kH, RGB(255, 0, 0));
    EXPECT_EQ(CountChanged(), 100);
    EXPECT_EQ(At(10, 10), 0x00FF0000u);
    EXPECT_EQ(At(19, 19), 0x00FF0000u);

    GfxResetClip(Surface());
    GfxFillRect(Surface(), 0, 0, kW, kH, RGB(0, 255, 0));
    EXPECT_EQ(CountChanged(), kW * kH);
}

TEST_F(GdiSurfaceTest, LineIsTwoPixelsWideOnlyAtTwoHundredPercent) {
    for (int zoomSet : {0, 1, 2}) {
        Clear();
        // Registering the same context again changes its zoom set, so the loop needs no
        // GfxEndPaint() between rounds. Clear() removes the line of the round before.
        GfxRegisterDC(dc_.Get(), zoomSet);
        GfxLine(Surface(), 20, 100, 200, 100, RGB(255, 255, 255));
        int rows = 0;
        // One column through the middle of the line is enough to measure its thickness: the rows
        // that are white at x = 100 are counted.
        for (int y = 90; y < 110; ++y)
            rows += At(100, y) == 0x00FFFFFFu;
        EXPECT_EQ(rows, zoomSet == 2 ? 2 : 1) << "zoom set " << zoomSet;
    }
}

// SetUp() leaves dc_ unregistered, so the other contexts can take every slot, in order from 0.
// Zoom set 2 is then asked for dc_ because its 2-pixel line would reveal an entry made by mistake.
TEST_F(GdiSurfaceTest, RegisteredContextsAreLimitedToTwenty) {
    UniqueMemDC others[kGfxSlots];
    for (UniqueMemDC& dc : others) {
        dc.Reset(::CreateCompatibleDC(nullptr));
        GfxRegisterDC(dc.Get(), 1);
    }
    for (int i = 0; i < kGfxSlots; ++i)
        EXPECT_EQ(GfxFindDC(others[i].Get()), i);
    // A 21st context is not entered and draws as zoom set 0: a 1-pixel line.
    GfxRegisterDC(dc_.Get(), 2);
    EXPECT_EQ(GfxFindDC(dc_.Get()), -1);
    GfxLine(Surface(), 20, 100, 200, 100, RGB(255, 255, 255));
    EXPECT_EQ(CountChanged(100, 90, 101, 110), 1);
    // GfxEndPaint() returns 1 for a registered context and frees its slot; the lookup that follows
    // no longer finds the first one.
    for (UniqueMemDC& dc : others)
        EXPECT_EQ(GfxEndPaint(GfxSurfaceOf(dc.Get())), 1);
    EXPECT_EQ(GfxFindDC(others[0].Get()), -1);
}

TEST_F(GdiSurfaceTest, TextOfMoreThanHundredCharactersDrawsNothing) {
    GfxRegisterDC(dc_.Get(), 0);
    const ControlRecord r = TextRecord(0, 20, kW, 10, CTL_FLAG_LEFT, BMP_FONTS_OPAQUE);
    GfxDrawText(Surface(), r, std::string(101, '8').c_str());
    EXPECT_EQ(CountChanged(), 0);
    GfxDrawText(Surface(), r, std::string(100, '8').c_str());
    EXPECT_GT(CountChanged(), 0);
}

// Opaque text has to cover its whole box so that a shorter value erases a longer one. The box
// spans x 37 to 119 and y 50 to 62, which is 83 * 13 = 1079 pixels; the second count proves that
// nothing spills outside.
TEST_F(GdiSurfaceTest, RightAlignedOpaqueTextPaintsItsWholeBox) {
    GfxRegisterDC(dc_.Get(), 1);
    for (std::uint32_t flags : {0u, CTL_FLAG_CENTRED, CTL_FLAG_PROPORTIONAL}) {
        Clear();
        const int font = (flags & CTL_FLAG_PROPORTIONAL) ? BMP_FONTS_ALPHA : BMP_FONTS_OPAQUE;
        const ControlRecord r = TextRecord(37, 50, 83, 13, flags, font);
        GfxDrawText(Surface(), r, "-6.5");
        EXPECT_EQ(CountChanged(37, 50, 120, 63), 83 * 13) << std::hex << flags;
        EXPECT_EQ(CountChanged(), 83 * 13) << "outside the box, flags " << std::hex << flags;
    }
    // Transparent text only touches the glyphs' pixels.
    Clear();
    GfxDrawText(Surface(),
                TextRecord(37, 50, 83, 13, CTL_FLAG_TEXT_TRANSPARENT | CTL_FLAG_PROPORTIONAL,
                           BMP_FONTS_ALPHA),
                "-6.5");
    EXPECT_GT(CountChanged(), 10);
    // Half the box is 539 pixels. A filled background would give 1079 and fail.
    EXPECT_LT(CountChanged(), 83 * 13 / 2);
}

// The box is 10 wide and 120 high, from y 40 to 159. Four letters fill only part of that length,
// so the lowest 30 rows must hold glyph pixels and the top 60 none.
TEST_F(GdiSurfaceTest, RotatedTextStaysInItsBoxAndReadsUpwards) {
    GfxRegisterDC(dc_.Get(), 0);
    const ControlRecord r = TextRecord(
        100, 40, 10, 120,
        CTL_FLAG_VERTICAL_TEXT | CTL_FLAG_TEXT_TRANSPARENT | CTL_FLAG_PROPORTIONAL | CTL_FLAG_LEFT,
        BMP_FONTS_ALPHA);
    GfxDrawText(Surface(), r, "LLLL");
    const int inside = CountChanged(100, 40, 110, 160);
    EXPECT_GT(inside, 0);
    EXPECT_EQ(CountChanged(), inside);
    // Left-aligned along the text: it starts at the bottom of the box.
    EXPECT_GT(CountChanged(100, 130, 110, 160), 0);
    EXPECT_EQ(CountChanged(100, 40, 110, 100), 0);
}

int Channel(std::uint32_t p, int shift) {
    return static_cast<int>((p >> shift) & 0xFF);
}

// Compares each drawn pixel with a blend worked out from the skin file. SetUp() has switched
// brightness correction off, so both sides start from the same colours.
TEST_F(GdiSurfaceTest, AlphaBitmapBlendsOverWhatIsThere) {
    GfxRegisterDC(dc_.Get(), 2);
    ASSERT_EQ(GfxHasAlpha(dc_.Get(), BMP_FADER_WHITE), 1);
    SkinPixels skin;
    ASSERT_EQ(LoadSkinPixels("FaderWhite2n.bmp", 1, 0, skin), 1);
    GfxDrawBitmap(Surface(), 0, 0, 52, 200, BMP_FADER_WHITE, 0, 0, SRCCOPY);
    int seeThrough = 0, solid = 0, partial = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 52; ++x) {
            const std::uint32_t src = skin.pixels[y * skin.width + x];
            const int a = static_cast<int>(src >> 24);
            const std::uint32_t out = At(x, y);
            for (int shift : {0, 8, 16}) {
                // The source colour is already multiplied by its alpha, so only the background is
                // scaled. With alpha 128 the background's green 48 adds 48 * 127 / 255 = 23. The
                // tolerance of 2 absorbs differences in rounding.
                const int expected =
                    Channel(src, shift) + Channel(kBackground, shift) * (255 - a) / 255;
                ASSERT_NEAR(Channel(out, shift), expected, 2) << x << "," << y;
            }
            // These counts make sure the bitmap really has clear, solid and half-transparent
            // pixels; without them the comparison could pass on a plain opaque picture.
            seeThrough += a == 0;
            solid += a == 255;
            partial += a > 0 && a < 255;
        }
    }
    EXPECT_GT(seeThrough, 0);
    EXPECT_GT(solid, 0);
    EXPECT_GT(partial, 0);
    // The same id at 100 % has no alpha channel.
    GfxRegisterDC(dc_.Get(), 0);
    EXPECT_EQ(GfxHasAlpha(dc_.Get(), BMP_FADER_WHITE), 0);
}

TEST_F(GdiSurfaceTest, BitmapsAreBrightnessCorrectedWhenLoaded) {
    GfxRegisterDC(dc_.Get(), 0);
    g_BrightnessCorrection = 2;
    // Correction is applied at load time, so a cached copy would keep its old colours. The caches
    // are emptied after the level is set.
    GfxFreeBitmapCaches();
    SkinPixels plain;
    ASSERT_EQ(LoadSkinPixels("BackChanInPb.bmp", 0, 0, plain), 1);
    GfxDrawBitmap(Surface(), 0, 0, 84, 200, BMP_BACK_CHAN_IN_PB, 0, 0, SRCCOPY);
    int lifted = 0;
    for (int y = 0; y < 200; ++y) {
        for (int x = 0; x < 84; ++x) {
            const std::uint32_t before = plain.pixels[y * plain.width + x] & 0xFFFFFFu;
            EXPECT_GE(Channel(At(x, y), 8), Channel(before, 8));
            lifted += At(x, y) != before;
        }
    }
    EXPECT_GT(lifted, 84 * 200 / 2);  // the dark panel is lifted almost everywhere
}

TEST_F(GdiSurfaceTest, UnknownBitmapsAndSourcesOutsideTheBitmapDrawNothing) {
    GfxRegisterDC(dc_.Get(), 0);
    GfxDrawBitmap(Surface(), 0, 0, 50, 50, 4242, 0, 0, SRCCOPY);
    GfxDrawBitmap(Surface(), 0, 0, 50, 50, -1, 0, 0, SRCCOPY);
    // The bitmap is 12 pixels wide, so a source x of 12 is the first column past its edge. From x
    // = 2 below, 12 - 2 = 10 columns remain and 10 * 50 pixels change.
    GfxDrawBitmap(Surface(), 0, 0, 50, 50, BMP_BUS_STRIPES, 12, 0, SRCCOPY);
    EXPECT_EQ(CountChanged(), 0);
    // A copy running past the bitmap's edge stops at the edge.
    GfxDrawBitmap(Surface(), 0, 0, 50, 50, BMP_BUS_STRIPES, 2, 0, SRCCOPY);
    EXPECT_EQ(CountChanged(), 10 * 50);
}

// The slanted edge runs along x + y = 60. The area starting at (30, 35) has sums of 65 and more,
// so it lies outside the triangle, while the clip alone keeps x = 40 and beyond untouched.
TEST_F(GdiSurfaceTest, PolygonClipCopiesOnlyInsideThePolygonAndTheClip) {
    GfxRegisterDC(dc_.Get(), 0);
    const POINT triangle[] = {{0, 0}, {60, 0}, {0, 60}};
    GfxClipRect(Surface(), 0, 0, 39, 239);
    GfxPolygonClip(Surface(), triangle, 3, 0, 0, BMP_BACK_PANELS, 0, 0, 1.0f);
    GfxResetClip(Surface());
    // Slightly fewer than 100 is accepted because a bitmap pixel may match the background colour
    // and go uncounted.
    EXPECT_GT(CountChanged(0, 0, 10, 10), 90);
    EXPECT_EQ(CountChanged(40, 0, kW, kH), 0);   // right of the list's clip
    EXPECT_EQ(CountChanged(30, 35, 40, 60), 0);  // below the diagonal
}

TEST_F(GdiSurfaceTest, TriangleMarkerPointsRight) {
    GfxRegisterDC(dc_.Get(), 0);
    GfxTriangleMarker(Surface(), 100, 100, RGB(255, 200, 0));
    EXPECT_EQ(At(100, 97), 0x00FFC800u);  // outline start
    EXPECT_EQ(At(102, 99), 0x00FFC800u);  // on the upper edge towards the tip
    EXPECT_EQ(At(102, 100), 0u);          // the black centre tick
    // The two counts agree only if the whole marker lies within 10 pixels of its anchor.
    EXPECT_EQ(CountChanged(90, 90, 110, 110), CountChanged());
}

TEST(GfxHelpers, LocalTimeBytesAndScreen) {
    unsigned char bytes[6] = {};
    GetLocalTimeBytes(bytes);
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    // The year does not fit in one byte, so only its low eight bits are stored: 2000 becomes 208.
    EXPECT_EQ(bytes[0], now.wYear & 0xFF);
    EXPECT_GE(bytes[1], 1);
    EXPECT_LE(bytes[1], 12);
    EXPECT_GT(GetVirtualScreenHeight(), 0);
    // Holds only while nobody presses Ctrl during the run.
    EXPECT_EQ(IsCtrlDown(), 0);
}

}  // namespace
}  // namespace sv
