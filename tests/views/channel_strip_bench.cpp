// One channel strip's update and paint, as the view's 30 ms timer runs it: with nothing changed,
// with a meter change, and with a fader change made elsewhere. Each also counts what it drew: an
// idle pass that draws anything is a fault.

#include <benchmark/benchmark.h>

#include <vector>

#include "base/clock.h"
#include "strip_fixture.h"

namespace {

using namespace strip_test;

constexpr ClientId kClient = 0x5200;
constexpr ClientId kOther = 0x5300;

// Counts the drawing calls and draws nothing.
class CountingCanvas : public sv::ListCanvas {
public:
    long calls = 0;
    void Clip(int, int, int, int) override {}
    void ResetClip() override {}
    void Bitmap(int, int, int, int, int, int, int, sv::BlitOp) override { ++calls; }
    void Text(const ControlRecord&, const char*) override { ++calls; }
    void Line(int, int, int, int, std::uint32_t) override { ++calls; }
    void PolygonMask(const sv::CanvasPoint*, int, int, int, int, int, int) override { ++calls; }
};

struct Bench {
    sv::ScopedTickCount clock{100000};
    std::unique_ptr<StripModel> model = MakeModel(5);
    CChannelStrip strip;
    CountingCanvas canvas;
    std::vector<float> quiet = std::vector<float>(kMeterExportFloats, -150.0f);
    std::vector<float> loud = std::vector<float>(kMeterExportFloats, -6.0f);

    Bench() {
        model->RegisterClient(kClient, 1);
        model->RegisterClient(kOther, 1);
        strip.Bind(model.get(), kClient);
        strip.Init(2, SECTION_INPUT, 0, nullptr);
        strip.SetPosition(0, 0, 10000, strip.GetHeight(), 0);
        strip.UpdateMeters(quiet.data(), 1, 0);
        strip.Paint(&canvas, 1, 0);
        canvas.calls = 0;
    }
    // The timer's pass over one strip.
    void Pass(const std::vector<float>& meters) {
        strip.RefreshAll(0);
        strip.UpdateMeters(meters.data(), 1, 0);
        strip.Paint(&canvas, 0, 0);
    }
};

void BM_StripIdle(benchmark::State& state) {
    Bench b;
    for (auto _ : state)
        b.Pass(b.quiet);
    state.counters["draws/pass"] =
        benchmark::Counter(static_cast<double>(b.canvas.calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StripIdle);

void BM_StripMeterChange(benchmark::State& state) {
    Bench b;
    int i = 0;
    for (auto _ : state)
        b.Pass(++i % 2 ? b.loud : b.quiet);
    state.counters["draws/pass"] =
        benchmark::Counter(static_cast<double>(b.canvas.calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StripMeterChange);

void BM_StripFaderChange(benchmark::State& state) {
    Bench b;
    ParamAddress a =
        MakeParamAddress(KIND_CROSSPOINT, SECTION_INPUT, 2, XP_SLIDER, b.strip.Destination());
    int i = 0;
    for (auto _ : state) {
        b.model->SetParamByAddress(&a, ++i % 2 ? -10.0f : -20.0f, kOther, 1);
        b.Pass(b.quiet);
    }
    state.counters["draws/pass"] =
        benchmark::Counter(static_cast<double>(b.canvas.calls), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_StripFaderChange);

}  // namespace
