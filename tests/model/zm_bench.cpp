// Speed of the Lumbrix KT's model group on the simulated USB 3 driver: one device tick body with
// a full engine pass (every send routed, so the node pool is full and most sends wait for a
// node, or every send off), and an idle tick; the memory of a type 8 model with its group is
// reported as counters. A fader move changes one row of the mix, so a full pass works out that
// row alone; a channel switch that every row hears (an input's phase) makes it work out them
// all.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "base/clock.h"
#include "model/groups/zm_dev_settings.h"
#include "model_fixture.h"
#include "simdev/sim_transport.h"

namespace model_test {
namespace {

class BenchKT : public CZMDevSettings {
public:
    BenchKT() { DisablePeriodicTick(); }
};

// A KT on the stand-in driver, past its connection and the resend of its whole state.
std::unique_ptr<BenchKT> MakeConnectedKT(bool routed) {
    auto m = std::make_unique<BenchKT>();
    m->Init("Lumbrix KT (1)", 8, 0, 1);
    LoadDefaults(*m);
    m->SetParam(m->GlobalRecord(GP_MAIN_CHANNEL), 0.0f, kNoSlot, -1, 1);
    for (int row = 2; routed && row < m->MatrixRows(); ++row) {
        for (int col = 0; col < m->InputCount() + m->PlaybackCount(); ++col)
            m->SetParam(m->CellRecord(col, row, XP_SLIDER), -20.0f, kNoSlot, -1, 1);
    }
    for (int t = 0; t < 600; ++t)
        Tick(*m);
    return m;
}

void ReportMemory(benchmark::State& state, const CDevSettings& m) {
    const double records = static_cast<double>(m.MatrixRows()) * m.MatrixColumns() * 3 +
                           (m.InputCount() + m.PlaybackCount() + m.OutputCount() + 1) * 50.0;
    const double group = sizeof(CZMDevSettings) - sizeof(CDevSettings) + sizeof(CNodePool) +
                         sizeof(CZMDevSettings::RingEntry) * CZMDevSettings::kRingSize +
                         2.0 * CZMDevSettings::kGainRows * CZMDevSettings::kGainChannels;
    // The engine's arrays beside the records: the packed cells (five floats and the group bits
    // each) with a stamp per row, what was handed for each send (gain, level, pan) and the
    // gains sent per cell and output.
    const double cells = static_cast<double>(m.MatrixRows()) * m.MatrixColumns();
    const double sends = static_cast<double>(m.InputCount() + m.PlaybackCount()) * m.OutputCount();
    const double engine =
        cells * (5 * sizeof(float) + sizeof(std::uint32_t)) +
        m.MatrixRows() * sizeof(std::uint64_t) + sends * 3 * sizeof(std::uint32_t) +
        static_cast<double>(m.MatrixColumns()) * m.OutputCount() * sizeof(std::int32_t);
    state.counters["model_MB"] =
        (records * sizeof(SettingRecord) + static_cast<double>(sizeof(CZMDevSettings))) / 1e6;
    state.counters["engine_MB"] = engine / 1e6;
    state.counters["group_MB"] = group / 1e6;
}

// Every tick a full pass: a fader move keeps the passes full.
void BM_ZmTickBodyFullPass(benchmark::State& state) {
    const bool routed = state.range(0) != 0;
    sv::ScopedTickCount clock(100000);
    sv::sim::CSimTransport transport;
    sv::SetDeviceTransport(&transport);
    transport.AddDevice(8, 1);
    {
        auto m = MakeConnectedKT(routed);
        ParamAddress send = Send(SECTION_INPUT, 0, 0);
        float v = -20.0f;
        int full = 0;
        for (auto _ : state) {
            v = v > -10.0f ? -20.0f : v + 0.5f;
            m->SetParamByAddress(&send, v, CLIENT_ID_NONE, 0);
            m->GetLevelDb(0, 0, 0);
            Tick(*m);
            full += m->EnginePassCounter() <= 0 ? 1 : 0;
        }
        state.counters["full_passes"] = full;
        state.counters["used_nodes"] = m->UsedNodes();
        ReportMemory(state, *m);
    }
    sv::SetDeviceTransport(nullptr);
}
BENCHMARK(BM_ZmTickBodyFullPass)->ArgName("routed")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Every tick a full pass in which every row is worked out again: input 1's phase flips.
void BM_ZmTickBodyEveryRow(benchmark::State& state) {
    const bool routed = state.range(0) != 0;
    sv::ScopedTickCount clock(100000);
    sv::sim::CSimTransport transport;
    sv::SetDeviceTransport(&transport);
    transport.AddDevice(8, 1);
    {
        auto m = MakeConnectedKT(routed);
        ParamAddress phase = Chan(SECTION_INPUT, 0, CP_PHASE_INVERT);
        float v = 0.0f;
        int full = 0;
        for (auto _ : state) {
            v = 1.0f - v;
            m->SetParamByAddress(&phase, v, CLIENT_ID_NONE, 0);
            m->GetLevelDb(0, 0, 0);
            Tick(*m);
            full += m->EnginePassCounter() <= 0 ? 1 : 0;
        }
        state.counters["full_passes"] = full;
    }
    sv::SetDeviceTransport(nullptr);
}
BENCHMARK(BM_ZmTickBodyEveryRow)->ArgName("routed")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

// Ticks of a KT that nobody touches: ten of every eleven passes are not full.
void BM_ZmTickBodyIdle(benchmark::State& state) {
    sv::ScopedTickCount clock(100000);
    sv::sim::CSimTransport transport;
    sv::SetDeviceTransport(&transport);
    transport.AddDevice(8, 1);
    {
        auto m = MakeConnectedKT(true);
        int full = 0;
        for (auto _ : state) {
            m->GetLevelDb(0, 0, 0);
            Tick(*m);
            full += m->EnginePassCounter() <= 0 ? 1 : 0;
        }
        state.counters["full_passes"] = full;
    }
    sv::SetDeviceTransport(nullptr);
}
BENCHMARK(BM_ZmTickBodyIdle)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace model_test
