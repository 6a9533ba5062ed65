// The control list drawn through the drawing layer: a panel of every control type on memory
// surfaces (an incremental paint after changes gives the same pixels as a paint from scratch)
// and in a real window at the three zoom sets, photographed as control_page.bmp.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "control_page.h"
#include "picture.h"
#include "ui/control_list.h"
#include "ui/gfx.h"

namespace sv {
namespace {

// The window test looks for this colour as 0x00181A1D, with red in the high byte as in Picture's
// pixels; change both together.
constexpr COLORREF kPageColour = RGB(24, 26, 29);

// Types whose drawing covers what they drew before; the others (transparent text, bare knob
// pointers, OR-combined scales, the ring, a knob without its track) rely on the owner to redraw
// what lies below them when they change.
bool RedrawsItself(const ControlRecord& r) {
    switch (r.type) {
        case 6:
        case 7:
        case 21:
        case 22:
        case 23:
        case 31:
        case 35:
        case 40:
        case 41:
        case 46:
        case 48:
        case 50:
        case 55: return false;
        // A type not listed above takes part in the incremental comparison, so a new type that
        // needs its owner's redraw has to be added to the list.
        default: return true;
    }
}

// A new in-range value for every record that redraws itself.
void ChangeValues(CControlList& list, const std::vector<ControlRecord>& t) {
    for (const ControlRecord& r : t) {
        // Backgrounds and plain images are left out as well: their picture does not depend on a
        // value.
        if (!RedrawsItself(r) || r.type == 100 || r.type == 36) continue;
        const double range = r.max - r.min;
        double v = r.value == r.max ? r.min : r.max;
        // Jumps to the other half of the range so that a large band changes. A fader at 80 of
        // 0..115 goes to 23; a meter at 60 of 0..127 goes to 114.3. Ranges up to 3 flip between
        // their ends instead.
        if (range > 3) v = r.min + (r.value - r.min > range / 2 ? range * 0.2 : range * 0.9);
        if (r.type == 4 || r.type == 5 || r.type == 45 || r.type == 38 || r.type == 39 ||
            r.type == 53) {
            // These types pick a row, so they get a whole number, and rows 0 and 1 exist in each
            // such record of the page.
            v = r.value >= 1 ? 0 : 1;
        }
        list.SetValue(v, r.id, 0, 0);
    }
}

// The DC is registered with its zoom before painting, and the paint is ended before the pixels are
// read. The surface keeps its pixels between calls, which a pass with all = 0 builds on.
Picture PaintOnMemory(CControlList& list, MemorySurface& surface, int zoom, int all) {
    GfxRegisterDC(surface.Dc(), zoom);
    list.Paint(GfxSurfaceOf(surface.Dc()), all, 0);
    GfxEndPaint(GfxSurfaceOf(surface.Dc()));
    return surface.Read();
}

class ControlPageTest : public testing::Test {
protected:
    void SetUp() override {
        g_UseD2D = 0;
        // Emptied before and after each test, so that no test draws from bitmaps cached by
        // another.
        GfxFreeBitmapCaches();
    }
    void TearDown() override { GfxFreeBitmapCaches(); }
};

TEST_F(ControlPageTest, IncrementalPaintMatchesAPaintFromScratch) {
    for (int zoom = 0; zoom < kZoomSets; ++zoom) {
        const test::PageBuilder page(zoom);
        const std::vector<ControlRecord> t = page.Build();
        const int n = static_cast<int>(t.size());
        CControlList list;
        ASSERT_EQ(list.Init(t.data(), n, n, page.Width(), page.Height()), 1);
        MemorySurface incremental(page.Width(), page.Height());
        ASSERT_TRUE(incremental.Ok());
        // A full paint first: the pass after the changes redraws only what changed and needs the
        // rest to be there already.
        PaintOnMemory(list, incremental, zoom, 1);
        ChangeValues(list, t);
        const Picture after = PaintOnMemory(list, incremental, zoom, 0);

        CControlList fresh;
        std::vector<ControlRecord> changed(t.size());
        for (int i = 0; i < n; ++i) {
            // Takes the record as the list now holds it, with the new value. The paint state in
            // lastDrawn and flags is then put back to that of the built page, so the second list
            // starts as if it had never been painted.
            changed[i] = *list.Find(t[i].id);
            changed[i].lastDrawn = t[i].lastDrawn;
            changed[i].flags = t[i].flags;
        }
        ASSERT_EQ(fresh.Init(changed.data(), n, n, page.Width(), page.Height()), 1);
        MemorySurface scratch(page.Width(), page.Height());
        const Picture expected = PaintOnMemory(fresh, scratch, zoom, 1);

        int differ = 0, firstX = -1, firstY = -1;
        for (size_t i = 0; i < after.pixels.size(); ++i) {
            if (after.pixels[i] == expected.pixels[i]) continue;
            if (differ++ == 0) {
                firstX = static_cast<int>(i % after.width);
                firstY = static_cast<int>(i / after.width);
            }
        }
        // Start values outside any picture, so the first differing pixel sets all four edges. The
        // box serves only the failure message.
        int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
        for (size_t i = 0; i < after.pixels.size(); ++i) {
            if (after.pixels[i] == expected.pixels[i]) continue;
            const int x = static_cast<int>(i % after.width), y = static_cast<int>(i / after.width);
            x0 = std::min(x0, x);
            y0 = std::min(y0, y);
            x1 = std::max(x1, x);
            y1 = std::max(y1, y);
        }
        EXPECT_EQ(differ, 0) << "zoom " << zoom << ", first at " << firstX << "," << firstY
                             << " box " << x0 << "," << y0 << "-" << x1 << "," << y1;
        // An idle pass changes nothing.
        EXPECT_EQ(list.Paint(GfxSurfaceOf(incremental.Dc()), 0, 0), 0);
    }
}

TEST_F(ControlPageTest, ButtonsShowTheirSkinCells) {
    // A lit and an unlit button side by side: each shows exactly its cell of the strip.
    const SkinSize size = SkinBitmapSize(BMP_BUTTONS_MUTE_SOLO, 0);
    // The whole strip is drawn once on a surface of its own, as the reference for the two buttons.
    MemorySurface skin(size.width, size.height);
    GfxRegisterDC(skin.Dc(), 0);
    GfxDrawBitmap(GfxSurfaceOf(skin.Dc()), 0, 0, size.width, size.height, BMP_BUTTONS_MUTE_SOLO, 0,
                  0, SRCCOPY);
    GfxEndPaint(GfxSurfaceOf(skin.Dc()));
    const Picture strip = skin.Read();

    constexpr ControlRecord t[] = {
        {.id = 1, .type = 3, .bitmap = BMP_BUTTONS_MUTE_SOLO, .value = 1, .x = 0, .w = 26, .h = 17},
        {.id = 2, .type = 3, .bitmap = BMP_BUTTONS_MUTE_SOLO, .x = 30, .w = 26, .h = 17},
    };
    CControlList list;
    list.Init(t, 60, 20);
    MemorySurface out(60, 20);
    const Picture p = PaintOnMemory(list, out, 0, 1);
    for (int y = 0; y < 17; ++y) {
        for (int x = 0; x < 26; ++x) {
            ASSERT_EQ(p.pixels[y * 60 + x], strip.pixels[y * size.width + x]) << x << "," << y;
            // The unlit image lies one button height, 17 rows, below the lit one; the second
            // button starts at x = 30 of a surface 60 pixels wide.
            ASSERT_EQ(p.pixels[y * 60 + 30 + x], strip.pixels[(y + 17) * size.width + x])
                << x << "," << y;
        }
    }
}

LRESULT CALLBACK PageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Reports the background as erased, so that Windows does not paint over the page.
    if (msg == WM_ERASEBKGND) return 1;
    return ::DefWindowProcA(hwnd, msg, wp, lp);
}

TEST_F(ControlPageTest, WindowShowsEveryControlTypeAtEachZoom) {
    constexpr int kW = 1400, kH = 1050;
    DisplayLock display;
    WNDCLASSA wc{};
    wc.lpfnWndProc = PageProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "SonvistaControlPage";
    ::RegisterClassA(&wc);
    HWND hwnd =
        ::CreateWindowExA(0, "SonvistaControlPage", "Control list test page", WS_POPUP | WS_VISIBLE,
                          0, 0, kW, kH, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(hwnd, nullptr);
    ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, kW, kH, SWP_SHOWWINDOW);
    Pump();
    const int originX[kZoomSets] = {10, 10 + test::PageBuilder(0).Width() + 10, 10};
    // The 200 % page goes below the 135 % page, 6 pixels under its lower edge, at the left margin.
    const int originY[kZoomSets] = {10, 10, 10 + test::PageBuilder(1).Height() + 6};
    int drawn[kZoomSets] = {};
    {
        // The inner block ends the life of this DC before the window is captured.
        WindowDC dc(hwnd);
        const GfxSurface s = GfxSurfaceOf(dc.Get());
        GfxFillRect(s, 0, 0, kW, kH, kPageColour);
        for (int zoom = 0; zoom < kZoomSets; ++zoom) {
            const test::PageBuilder page(zoom);
            const std::vector<ControlRecord> t = page.Build();
            const int n = static_cast<int>(t.size());
            CControlList list;
            list.Init(t.data(), n, n, page.Width(), page.Height());
            list.SetOrigin(originX[zoom], originY[zoom]);
            // All three pages share one DC, so its zoom is set again before each list paints.
            GfxRegisterDC(dc.Get(), zoom);
            drawn[zoom] = list.Paint(s, 1, 0);
            GfxEndPaint(s);
        }
    }
    Pump();
    const Picture shot = Capture(hwnd, kW, kH);
    SaveBmp(shot, "control_page.bmp");
    ::DestroyWindow(hwnd);
    for (int zoom = 0; zoom < kZoomSets; ++zoom) {
        // A page has 58 records; at 200 % three of them are hidden, which leaves 55.
        EXPECT_GT(drawn[zoom], 50) << zoom;
        // The panel covers its area with skin: few pixels of the page colour remain inside it.
        const test::PageBuilder page(zoom);
        // Both limits are asserted first, since the loops below index the shot by page position
        // and would otherwise run past its edges.
        ASSERT_LE(originY[zoom] + page.Height(), kH);
        ASSERT_LE(originX[zoom] + page.Width(), kW);
        // Counts exact matches with the page colour. Skin pixels that happen to have that colour
        // count too, hence the allowance of a tenth of the area.
        int bare = 0;
        for (int y = originY[zoom]; y < originY[zoom] + page.Height(); ++y)
            for (int x = originX[zoom]; x < originX[zoom] + page.Width(); ++x)
                bare += shot.pixels[y * kW + x] == 0x00181A1Du;
        EXPECT_LT(bare, page.Width() * page.Height() / 10) << zoom;
    }
}

}  // namespace
}  // namespace sv
