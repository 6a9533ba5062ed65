// The mixer view's 30 ms timer pass on the largest mixer (type 8), every strip of every row on
// screen, painted through the drawing layer into a memory surface (so the real cost of painting
// counts):
//   idle        Poll and Draw with nothing changed: nothing may be drawn;
//   fader       one input fader changed by another client of the model;
//   meters      every level meter moving (the device's levels change before each pass);
//   full paint  the window's WM_PAINT: everything drawn.
// The device tick's work (mix engine, meter pass) runs before each pass, outside the measured
// time. Each case prints the median and 95th percentile of its passes in microseconds and the
// items the view drew per pass. An idle pass that draws anything is reported as a fault (exit
// code 1).
// A Windows program (the view and the drawing layer are Win32): run it under Wine, from the
// repository, with PASSES per case (default 300) at the zoom set ZOOM (0, 1 or 2; default 0):
//   cmake/with-wine.sh $PWD/build/win64/wineprefix cmake/wine-run.sh
//       $PWD/build/win64/wineprefix build/win64/tests/views/channel_view_bench.exe PASSES ZOOM

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

#include "base/clock.h"
#include "base/preference_globals.h"
#include "fake_card_io.h"
#include "picture.h"
#include "strip_fixture.h"
#include "ui/gfx.h"
#include "views/channel_handler.h"

namespace {

constexpr int kType = 8;
constexpr int kTimerMs = 30;
constexpr ClientId kOther = 0x5300;

// The type's model with a stand-in device whose levels the benchmark sets; no periodic tick.
class MeterModel : public strip_test::StripModel {
public:
    model_test::FakeCardIO* Install() {
        auto device = std::make_unique<model_test::FakeCardIO>();
        model_test::FakeCardIO* raw = device.get();
        ReplaceDeviceObject(std::move(device), 1);
        return raw;
    }
};

class NoHost : public sv::FunctionHost {
public:
    int FitFrameToContent(int, int, int) override { return 1; }
    void OpenChannelLayout(int, int) override {}
};

struct Figures {
    double median = 0.0;
    double p95 = 0.0;
    double items = 0.0;
};

Figures Measure(int passes, const std::function<void()>& before, const std::function<int()>& pass) {
    std::vector<double> us;
    us.reserve(static_cast<std::size_t>(passes));
    long items = 0;
    for (int i = 0; i < passes; ++i) {
        sv::AdvanceTickCount(kTimerMs);
        if (before) before();
        const auto t0 = std::chrono::steady_clock::now();
        items += pass();
        const auto t1 = std::chrono::steady_clock::now();
        us.push_back(std::chrono::duration<double, std::micro>(t1 - t0).count());
    }
    std::sort(us.begin(), us.end());
    Figures f;
    f.median = us[us.size() / 2];
    f.p95 = us[std::min(us.size() - 1, us.size() * 95 / 100)];
    f.items = static_cast<double>(items) / passes;
    return f;
}

void Print(const char* name, const Figures& f) {
    std::printf("%-12s median %9.1f us   p95 %9.1f us   items drawn/pass %8.1f\n", name, f.median,
                f.p95, f.items);
}

}  // namespace

int main(int argc, char** argv) {
    const int passes = argc > 1 ? std::max(20, std::atoi(argv[1])) : 300;
    const int zoom = argc > 2 ? std::clamp(std::atoi(argv[2]), 0, 2) : 0;
    g_UseD2D = 0;
    sv::ScopedTickCount clock(100000);
    MeterModel model;
    if (model.Init("Bench View (1)", kType, 0, 0) != 1) return 2;
    model.LoadDefaults();
    model_test::FakeCardIO* device = model.Install();
    model.RegisterClient(kOther, 1);

    NoHost host;
    CChannelHandler view;
    view.AttachDevice(0, &host, &model, "Bench View (1)");

    // Wide enough for the widest row (and the control room's panel beside the outputs), as tall
    // as the view asks its window to be.
    const int wanted = view.Paint(0, 100000, 2000, 0, TRUE, zoom);
    int widest = 0;
    for (int row = 0; row < 3; ++row) {
        int w = 0;
        for (int slot = 0; slot < kStripSlots; ++slot)
            if (const CChannelStrip* s = view.StripAt(row, slot); s != nullptr && !s->IsHidden())
                w += s->GetWidth(0);
        widest = std::max(widest, w);
    }
    const sv::ViewZoomGeometry& g = sv::ViewGeometry(zoom);
    const int width = widest + g.controlRoomPanelWidth + g.sidebarWidth;
    const int height = (wanted & 0xffff) > 0
                           ? wanted & 0xffff
                           : 3 * g.titleBarHeight + 2 * g.sourceLineHeight + g.outputLineHeight;
    sv::MemorySurface surface(width, height);
    if (!surface.Ok()) return 2;

    auto paint = [&]() {
        sv::GfxRegisterDC(surface.Dc(), zoom);
        const sv::GfxSurface s = sv::GfxSurfaceOf(surface.Dc());
        view.Paint(s, width, height, 0, TRUE, zoom);
        sv::GfxEndPaint(s);
        return view.LastDrawnItems();
    };
    // One timer pass, as the window's DrawChanges runs it.
    auto timerPass = [&]() {
        sv::GfxRegisterDC(surface.Dc(), zoom);
        const sv::GfxSurface s = sv::GfxSurfaceOf(surface.Dc());
        view.Poll(s, 0, TRUE);
        view.Draw(s, 1, 0);
        sv::GfxEndPaint(s);
        return view.LastDrawnItems();
    };

    // Settle: every strip placed, the sidebar slid in, the meters at rest.
    paint();
    // The device tick's work (the mix engine, which also keeps the model's caches, and the meter
    // pass) runs between the timer passes and outside the measured time, as on its own thread.
    auto tick = [&] {
        model.RunMixEngine(0);
        model.ProcessMeters();
    };
    for (int i = 0; i < 60; ++i) {
        tick();
        timerPass();
    }
    int onScreen = 0, shown = 0;
    for (int row = 0; row < kViewRows; ++row)
        for (int slot = 0; slot < kStripSlots; ++slot) {
            const CChannelStrip* s = view.StripAt(row, slot);
            if (s == nullptr || s->IsHidden()) continue;
            ++shown;
            // A strip the control room shows is on screen there.
            if (view.Slot(row, slot).OnScreen || view.Slot(row, slot).InControlRoom) ++onScreen;
        }
    std::printf(
        "channel_view_bench: type %d, zoom %d, %d x %d surface, %d of %d strips on "
        "screen, %d passes per case\n",
        kType, zoom, width, height, onScreen, shown, passes);

    const Figures idle = Measure(passes, nullptr, timerPass);
    Print("idle", idle);

    const CChannelStrip* first = view.StripAt(SECTION_INPUT, 0);
    if (first == nullptr) return 2;
    ParamAddress fader =
        MakeParamAddress(KIND_CROSSPOINT, SECTION_INPUT, 0, XP_SLIDER, first->Destination());
    int flip = 0;
    Print("fader", Measure(
                       passes,
                       [&] {
                           model.SetParamByAddress(&fader, ++flip % 2 ? -10.0f : -20.0f, kOther, 1);
                           tick();
                       },
                       timerPass));

    // Every input, playback and output level of the device changes before each pass.
    int step = 0;
    Print("meters", Measure(
                        passes,
                        [&] {
                            ++step;
                            for (int row = 0; row < 3; ++row)
                                for (int c = 0; c < kMaxChannels; ++c)
                                    device->SetLevel(row, c,
                                                     0.05 + 0.9 * ((c + row + step) % 8) / 8.0);
                            tick();
                        },
                        timerPass));

    Print("full paint", Measure(std::max(20, passes / 10), nullptr, paint));

    if (idle.items != 0.0) {
        std::printf("channel_view_bench: FAULT: the idle pass drew %.1f items\n", idle.items);
        return 1;
    }
    return 0;
}
