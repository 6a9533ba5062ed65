// Painting speed of a list of 1,000 controls (strips of buttons, meters, faders and value
// texts): from scratch, a pass where one control changed, and a pass where nothing changed.
// The canvas only counts what it is asked to draw, so the figures are the list's own cost; the
// counters report the drawing calls of each pass (an idle pass must make none).

#include <benchmark/benchmark.h>

#include <vector>

#include "ui/control_list.h"

namespace {

// Every call adds one, clipping included, and nothing is drawn. The total thus counts calls to the
// canvas, not painted pixels.
class CountingCanvas : public sv::ListCanvas {
public:
    long long calls = 0;
    void Clip(int, int, int, int) override { ++calls; }
    void ResetClip() override { ++calls; }
    void Bitmap(int, int, int, int, int, int, int, sv::BlitOp) override { ++calls; }
    void Text(const ControlRecord&, const char*) override { ++calls; }
    void Line(int, int, int, int, std::uint32_t) override { ++calls; }
    void PolygonMask(const sv::CanvasPoint*, int, int, int, int, int, int) override { ++calls; }
};

// Kept a multiple of ten, since the list's width is worked out from whole strips.
constexpr int kControls = 1000;

// Strips of ten controls, 60 pixels apart.
std::vector<ControlRecord> Template() {
    std::vector<ControlRecord> t;
    for (int i = 0; i < kControls; ++i) {
        // For i = 503 this gives strip 50, place 3 and x 3000, which is a meter.
        const int strip = i / 10, k = i % 10, x = strip * 60;
        // Places 1, 2, 8 and 9 keep this button and only get a y. The other cases replace the
        // whole record.
        ControlRecord r{.type = CTL_TYPE_BUTTON, .bitmap = 5340, .max = 1, .w = 26, .h = 17};
        switch (k) {
            case 0: r = {.type = CTL_TYPE_BACKGROUND, .bitmap = 5130, .w = 60, .h = 294}; break;
            case 1:
            case 2: r.y = 20 + k * 18; break;
            case 3:
            case 4:
                r = {.type = CTL_TYPE_METER,
                     .bitmap = 5560,
                     .value = 60,
                     .max = 127,
                     .step = 3,
                     .w = 6,
                     .h = 138,
                     .lastDrawn = -1};
                r.x = 30 + (k - 3) * 8;
                r.y = 60;
                break;
            case 5:
                r = {.type = CTL_TYPE_FADER,
                     .bitmap = 5451,
                     .value = 80,
                     .max = 115,
                     .w = 13,
                     .h = 138,
                     .aux = 23};
                r.y = 60;
                break;
            case 6:
                r = {.type = CTL_TYPE_GAIN_TEXT,
                     .bitmap = 5014,
                     .value = -12.5,
                     .min = -65,
                     .max = 6,
                     .step = 0.1,
                     .decimals = 1,
                     .w = 40,
                     .h = 10};
                r.y = 205;
                break;
            case 7:
                r = {.type = CTL_TYPE_KNOB,
                     .value = 0.3,
                     .min = -1,
                     .max = 1,
                     .step = 0.01,
                     .w = 20,
                     .h = 20};
                r.y = 220;
                break;
            default: r.y = 250 + (k - 8) * 18; break;
        }
        // Id and strip offset are set after the switch, because a case that assigns a new record
        // would wipe them out. x is added, not set, to keep an offset within the strip: the meter
        // of i = 503 ends at 30 + 3000 = 3030.
        r.id = i;
        r.x += x;
        t.push_back(r);
    }
    return t;
}

struct Fixture {
    CControlList list;
    CountingCanvas canvas;
    // Paints everything once, so that the marks of a new list are used up before the timing
    // starts. The count is then reset, and this first pass does not show in the figures.
    Fixture() {
        const auto t = Template();
        list.Init(t.data(), kControls, kControls, kControls / 10 * 60, 300);
        list.PaintTo(canvas, 1, 0);
        canvas.calls = 0;
    }
};

// Call this after the timing loop, when the number of iterations is final. The inverted rate is
// time divided by controls painted: a pass of 1 ms over 1,000 controls gives 1 microsecond each.
void Report(benchmark::State& state, const Fixture& f) {
    state.counters["draw_calls_per_pass"] =
        static_cast<double>(f.canvas.calls) / static_cast<double>(state.iterations());
    state.counters["ns_per_control"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kControls,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The 1 asks for a full paint, so each pass draws all controls again although none has changed.
void BM_PaintFromScratch(benchmark::State& state) {
    Fixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.list.PaintTo(f.canvas, 1, 0));
    Report(state, f);
}
BENCHMARK(BM_PaintFromScratch);

void BM_PaintOneChanged(benchmark::State& state) {
    Fixture f;
    double v = 0;
    for (auto _ : state) {
        // Runs from 0 to 101 and starts again, within the meter's maximum of 127. Two passes in a
        // row never get the same value, as SetValue would ignore an equal one and the pass would
        // be idle.
        v = v > 100 ? 0 : v + 1;
        f.list.SetValue(v, 503, 0, 0);  // one meter of strip 50
        benchmark::DoNotOptimize(f.list.PaintTo(f.canvas, 0, 0));
    }
    Report(state, f);
}
BENCHMARK(BM_PaintOneChanged);

// No setter runs between the passes, so any call counted here is one that the list makes without
// need.
void BM_PaintNothingChanged(benchmark::State& state) {
    Fixture f;
    for (auto _ : state)
        benchmark::DoNotOptimize(f.list.PaintTo(f.canvas, 0, 0));
    Report(state, f);
}
BENCHMARK(BM_PaintNothingChanged);

}  // namespace
