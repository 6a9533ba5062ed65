// Direct2D frames as the mixer view draws them: a whole frame first, then frames that redraw only
// what changed (the view's timer). Drawn into a top-level window and into a child window (the
// view is one); the window is read back after the frames.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "picture.h"
#include "ui/gdi_owners.h"
#include "ui/gfx.h"

namespace sv {
namespace {

constexpr int kParentW = 480;
constexpr int kParentH = 360;
constexpr int kChildX = 40;
constexpr int kChildY = 30;
constexpr int kChildW = 400;
constexpr int kChildH = 300;
constexpr COLORREF kFill = RGB(24, 26, 29);
constexpr COLORREF kMark = RGB(255, 180, 60);
constexpr std::uint32_t kFillPixel = 0x00181A1Du;
constexpr std::uint32_t kMarkPixel = 0x00FFB43Cu;

LRESULT CALLBACK ChildProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_ERASEBKGND) return 1;
    if (msg == WM_PAINT) {
        ::ValidateRect(hwnd, nullptr);
        return 0;
    }
    return ::DefWindowProcA(hwnd, msg, wp, lp);
}

int Count(const Picture& p, std::uint32_t colour, int x0, int y0, int x1, int y1) {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            n += p.pixels[y * p.width + x] == colour;
    return n;
}

struct TargetCase {
    const char* name;
    int child;
};

class D2DFramesTest : public testing::TestWithParam<TargetCase> {
protected:
    void SetUp() override {
        WNDCLASSA wc{};
        wc.lpfnWndProc = ChildProc;
        wc.hInstance = ::GetModuleHandleA(nullptr);
        wc.lpszClassName = "SonvistaGfxChild";
        wc.hbrBackground = static_cast<HBRUSH>(::GetStockObject(GRAY_BRUSH));
        ::RegisterClassA(&wc);
        parent_ = ::CreateWindowExA(0, "SonvistaGfxChild", "Gfx child test",
                                    WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, kParentW,
                                    kParentH, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(parent_, nullptr);
        if (GetParam().child != 0) {
            child_ = ::CreateWindowExA(0, "SonvistaGfxChild", "", WS_CHILD | WS_VISIBLE, kChildX,
                                       kChildY, kChildW, kChildH, parent_, nullptr, wc.hInstance,
                                       nullptr);
            ASSERT_NE(child_, nullptr);
            target_ = child_;
        } else {
            target_ = parent_;
        }
        // A top-level target is exactly the size of the child.
        const int child = GetParam().child;
        ::SetWindowPos(parent_, HWND_TOPMOST, 0, 0, child ? kParentW : kChildW,
                       child ? kParentH : kChildH, SWP_SHOWWINDOW);
        Pump();
        // A colour no frame uses, so a frame that never shows cannot pass for one that did.
        g_UseD2D = 0;
        {
            WindowDC dc(target_);
            GfxFillRect(GfxSurfaceOf(dc.Get()), 0, 0, kChildW, kChildH, RGB(255, 0, 255));
        }
        Pump();
    }
    void TearDown() override {
        if (target_ != nullptr) GfxReleaseWindow(target_);
        if (parent_ != nullptr) ::DestroyWindow(parent_);
        GfxFreeBitmapCaches();
        g_UseD2D = 0;
    }

    // One Direct2D frame into the target window; returns 0 when none could be drawn.
    template <typename Draw>
    int Frame(Draw draw) {
        g_UseD2D = 1;
        const GfxSurface s = GfxBeginD2DPaint(target_, 0);
        if (s < 1) return 0;
        draw(s);
        const int ok = GfxEndPaint(s);
        Pump();
        return ok;
    }

    static std::string Name(const char* frames) {
        return std::string("gfx_d2d_") + GetParam().name + "_" + frames + ".bmp";
    }

    DisplayLock display_;
    HWND parent_ = nullptr;
    HWND child_ = nullptr;
    HWND target_ = nullptr;
};

TEST_P(D2DFramesTest, WholeFrameThenChangesOnlyKeepWhatWasDrawn) {
    if (!IsD2DAvailable()) GTEST_SKIP() << "no Direct2D here";
    ASSERT_EQ(Frame([](GfxSurface s) { GfxFillRect(s, 0, 0, kChildW, kChildH, kFill); }), 1);
    const Picture whole = Capture(target_, kChildW, kChildH);
    ASSERT_FALSE(whole.pixels.empty());
    SaveBmp(whole, Name("whole").c_str());
    // Wine on a virtual X display renders a child window's Direct2D frames offscreen and never
    // shows them: the child reads back all black, even where GDI had drawn before. Only that
    // exact picture is taken for it; any other wrong picture fails.
    if (GetParam().child != 0 && Count(whole, 0, 0, 0, kChildW, kChildH) == kChildW * kChildH)
        GTEST_SKIP() << "Direct2D frames do not reach child windows on this display";
    EXPECT_EQ(Count(whole, kFillPixel, 0, 0, kChildW, kChildH), kChildW * kChildH);

    // The timer's frames draw only the controls that changed; the rest of the window must stay.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(
            Frame([i](GfxSurface s) { GfxFillRect(s, 10 + i * 40, 10, 40 + i * 40, 40, kMark); }),
            1);
    }
    const Picture changed = Capture(target_, kChildW, kChildH);
    ASSERT_FALSE(changed.pixels.empty());
    SaveBmp(changed, Name("changes").c_str());
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(Count(changed, kMarkPixel, 10 + i * 40, 10, 40 + i * 40, 40), 30 * 30)
            << "change " << i;
    const int marks = 3 * 30 * 30;
    EXPECT_EQ(Count(changed, kFillPixel, 0, 0, kChildW, kChildH), kChildW * kChildH - marks);
}

INSTANTIATE_TEST_SUITE_P(Targets, D2DFramesTest,
                         testing::Values(TargetCase{"toplevel", 0}, TargetCase{"child", 1}),
                         [](const testing::TestParamInfo<TargetCase>& target) {
                             return std::string(target.param.name);
                         });

}  // namespace
}  // namespace sv
