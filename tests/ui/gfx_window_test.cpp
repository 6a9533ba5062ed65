// A real window on the (virtual) display, drawn with a test page through each back end: skins at
// the three zoom sets, text in every font height, lines and markers. The pictures are read back
// from the screen, saved next to the test results (gfx_page_gdi.bmp, gfx_page_d2d.bmp) and the
// two back ends are compared where they draw the same.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "picture.h"
#include "text_record.h"
#include "ui/gdi_owners.h"
#include "ui/gfx.h"
#include "ui/skin_table.h"

namespace sv {
namespace {

constexpr int kPageW = 1760;
constexpr int kPageH = 1000;
constexpr int kRegionX[kZoomSets] = {10, 420, 980};
constexpr int kRegionRight[kZoomSets] = {410, 970, kPageW};
constexpr COLORREF kPageColour = RGB(24, 26, 29);

LRESULT CALLBACK PageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_ERASEBKGND) return 1;  // the page paints every pixel itself
    return ::DefWindowProcA(hwnd, msg, wp, lp);
}

int Scaled(int v, int zoomSet) {
    return zoomSet == 0 ? v : zoomSet == 1 ? v * 135 / 100 : v * 2;
}

void DrawBitmapWhole(GfxSurface s, int x, int y, int id, int zoomSet) {
    const SkinSize size = SkinBitmapSize(id, zoomSet);
    GfxDrawBitmap(s, x, y, size.width, size.height, id, 0, 0, SRCCOPY);
}

// One zoom set's part of the page, drawn in its own region.
void DrawRegion(GfxSurface s, int z) {
    const int x0 = kRegionX[z];
    const int fontH = kFontHeights[z];
    GfxClipRect(s, x0, 0, kRegionRight[z] - 1, kPageH - 1);
    int x = x0;
    DrawBitmapWhole(s, x, 10, BMP_BACK_CHAN_IN_PB, z);
    x += SkinBitmapSize(BMP_BACK_CHAN_IN_PB, z).width + 6;
    DrawBitmapWhole(s, x, 10, BMP_LEVEL_METER, z);
    x += SkinBitmapSize(BMP_LEVEL_METER, z).width + 6;
    // The fader drawn over the channel background shows the alpha of its 200 % caps.
    DrawBitmapWhole(s, x0 + Scaled(4, z), 10 + Scaled(60, z), BMP_FADER_WHITE, z);
    DrawBitmapWhole(s, x, 10, BMP_FADER_WHITE_OUT_UNSEL, z);
    x += SkinBitmapSize(BMP_FADER_WHITE, z).width + 6;
    DrawBitmapWhole(s, x, 10, BMP_BUTTONS_MUTE_SOLO, z);
    const int textLeft = x;
    const int textW = kRegionRight[z] - textLeft - 8;
    int y = 10 + SkinBitmapSize(BMP_BUTTONS_MUTE_SOLO, z).height + 8;

    // Channel name on the strip's header: centred, opaque, proportional.
    GfxDrawText(s,
                TextRecord(x0 + Scaled(4, z), 10 + Scaled(5, z), Scaled(76, z), fontH,
                           CTL_FLAG_PROPORTIONAL | CTL_FLAG_CENTRED, BMP_FONTS_ALPHA, 0),
                "Analog 1");
    for (int row = 0; row < kAlphaFontRows; ++row) {
        GfxDrawText(s,
                    TextRecord(textLeft, y, textW, fontH,
                               CTL_FLAG_PROPORTIONAL | CTL_FLAG_TEXT_TRANSPARENT | CTL_FLAG_LEFT,
                               BMP_FONTS_ALPHA, row * kAlphaFontPitch[z]),
                    "Main Out  -12.5 dB  Phones 1/2  Gr\xfc\xdf"
                    "e \xc4\xd6\xdc");
        y += fontH + 3;
    }
    for (int row = 0; row < kOpaqueFontRows; ++row) {
        GfxDrawText(s,
                    TextRecord(textLeft, y, textW * 2 / 3, fontH, 0, BMP_FONTS_OPAQUE,
                               row * kOpaqueFontPitch[z]),
                    "GAIN -12.5 DB  48.0 KHZ");
        y += fontH + 2;
    }
    // Rotated label reading upwards beside the meter.
    GfxDrawText(s,
                TextRecord(x0 + SkinBitmapSize(BMP_BACK_CHAN_IN_PB, z).width - fontH - Scaled(2, z),
                           10 + Scaled(150, z), fontH, Scaled(120, z),
                           CTL_FLAG_VERTICAL_TEXT | CTL_FLAG_PROPORTIONAL |
                               CTL_FLAG_TEXT_TRANSPARENT | CTL_FLAG_LEFT,
                           BMP_FONTS_ALPHA, FONT_ALPHA_AMBER * kAlphaFontPitch[z]),
                "Input 12");
    y += 8;
    GfxFillRect(s, textLeft, y, textLeft + textW, y + Scaled(8, z), RGB(255, 180, 60));
    y += Scaled(8, z) + 6;
    GfxLine(s, textLeft, y, textLeft + textW, y, RGB(95, 220, 120));
    GfxTriangleMarker(s, textLeft + 4, y + 12, RGB(255, 180, 60));
    GfxResetClip(s);
}

class PageWindowTest : public testing::Test {
protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = PageProc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = "SonvistaGfxPage";
        wc.hCursor = ::LoadCursor(nullptr, IDC_ARROW);
        ::RegisterClassA(&wc);
        hwnd_ = ::CreateWindowExA(0, "SonvistaGfxPage", "Gfx test page", WS_POPUP | WS_VISIBLE, 0,
                                  0, kPageW, kPageH, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(hwnd_, nullptr);
        ::SetWindowPos(hwnd_, HWND_TOPMOST, 0, 0, kPageW, kPageH, SWP_SHOWWINDOW);
        Pump();
    }
    void TearDown() override {
        if (hwnd_ != nullptr) {
            GfxReleaseWindow(hwnd_);
            ::DestroyWindow(hwnd_);
        }
        GfxFreeBitmapCaches();
        g_UseD2D = 0;
    }

    Picture DrawWithGdi() {
        g_UseD2D = 0;
        GfxFreeBitmapCaches();
        {
            WindowDC dc(hwnd_);
            const GfxSurface s = GfxSurfaceOf(dc.Get());
            for (int z = 0; z < kZoomSets; ++z) {
                GfxRegisterDC(dc.Get(), z);
                if (z == 0) GfxFillRect(s, 0, 0, kPageW, kPageH, kPageColour);
                DrawRegion(s, z);
                GfxEndPaint(s);
            }
        }
        Pump();
        return Capture(hwnd_, kPageW, kPageH);
    }

    // Direct2D presents a whole frame at a time, so each zoom set gets its own frame and its
    // region is read back before the next. Returns an empty picture when no frame could begin.
    Picture DrawWithD2D() {
        // Paint the window a colour the page never uses first, so a frame that is never
        // presented cannot pass for one that was.
        g_UseD2D = 0;
        {
            WindowDC dc(hwnd_);
            GfxFillRect(GfxSurfaceOf(dc.Get()), 0, 0, kPageW, kPageH, RGB(255, 0, 255));
        }
        Pump();
        g_UseD2D = 1;
        Picture page;
        for (int z = 0; z < kZoomSets; ++z) {
            const GfxSurface s = GfxBeginD2DPaint(hwnd_, z);
            if (s < 1) return Picture{};
            GfxFillRect(s, 0, 0, kPageW, kPageH, kPageColour);
            DrawRegion(s, z);
            if (GfxEndPaint(s) == 0) return Picture{};
            ::ValidateRect(hwnd_, nullptr);
            Pump();
            const Picture shot = Capture(hwnd_, kPageW, kPageH);
            if (shot.pixels.empty()) return Picture{};
            if (page.pixels.empty()) page = shot;
            for (int y = 0; y < kPageH; ++y) {
                for (int x = kRegionX[z]; x < kRegionRight[z]; ++x) {
                    page.pixels[y * kPageW + x] = shot.pixels[y * kPageW + x];
                }
            }
        }
        return page;
    }

    DisplayLock display_;
    HWND hwnd_ = nullptr;
};

int CountNot(const Picture& p, std::uint32_t colour, int x0, int x1) {
    int n = 0;
    for (int y = 0; y < p.height; ++y)
        for (int x = x0; x < x1; ++x)
            n += p.pixels[y * p.width + x] != colour;
    return n;
}

TEST_F(PageWindowTest, GdiPageShowsEveryZoomSet) {
    const Picture page = DrawWithGdi();
    ASSERT_FALSE(page.pixels.empty());
    SaveBmp(page, "gfx_page_gdi.bmp");
    const std::uint32_t background = 0x00181A1Du;
    for (int z = 0; z < kZoomSets; ++z) {
        // Skins fill a good part of each region; text and lines the rest.
        EXPECT_GT(CountNot(page, background, kRegionX[z], kRegionRight[z]),
                  (kRegionRight[z] - kRegionX[z]) * kPageH / 5)
            << "zoom set " << z;
    }
    // The fill bar of each region is exactly its colour.
    for (int z = 0; z < kZoomSets; ++z) {
        int amber = 0;
        for (int y = 0; y < kPageH; ++y)
            for (int x = kRegionX[z]; x < kRegionRight[z]; ++x)
                amber += page.pixels[y * kPageW + x] == 0x00FFB43Cu;
        EXPECT_GT(amber, 200 * Scaled(8, z)) << "zoom set " << z;
    }
}

TEST_F(PageWindowTest, Direct2DPageAgreesWithGdi) {
    if (!IsD2DAvailable()) GTEST_SKIP() << "no Direct2D here";
    const Picture gdi = DrawWithGdi();
    const Picture d2d = DrawWithD2D();
    if (d2d.pixels.empty()) GTEST_SKIP() << "Direct2D could not draw into a window here";
    SaveBmp(d2d, "gfx_page_d2d.bmp");
    ASSERT_EQ(gdi.pixels.size(), d2d.pixels.size());
    size_t close = 0;
    for (size_t i = 0; i < gdi.pixels.size(); ++i) {
        int worst = 0;
        for (int shift : {0, 8, 16}) {
            const int a = static_cast<int>((gdi.pixels[i] >> shift) & 0xFF);
            const int b = static_cast<int>((d2d.pixels[i] >> shift) & 0xFF);
            worst = std::max(worst, std::abs(a - b));
        }
        close += worst <= 8;
    }
    const double agree = double(close) / double(gdi.pixels.size());
    std::printf("Direct2D and GDI agree on %.2f %% of the page\n", agree * 100.0);
    // Lines are anti-aliased in Direct2D and the marker is drawn a little differently; the
    // skins, fills and text are the same picture.
    EXPECT_GT(agree, 0.98);
}

}  // namespace
}  // namespace sv
