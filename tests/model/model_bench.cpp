// Speed of the model's one entry on the largest device (type 8: 198 outputs, 394 sources, about
// 200 x 395 matrix cells): a plain fader, a stereo fader in a fader group, a mono/stereo pair
// conversion; the cost of building a type 8 model; and one device tick with a full engine pass. The
// memory a model holds is reported as counters.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "doc_text.h"
#include "fake_card_io.h"
#include "model/xml_settings_doc.h"
#include "model_fixture.h"
#include "simdev/sim_transport.h"

namespace model_test {
namespace {

std::unique_ptr<TestModel> MakeType8() {
    auto m = std::make_unique<TestModel>();
    m->Init("Lumbrix KT (1)", 8, 0, 0);
    LoadDefaults(*m);
    ParamAddress main = Global(GP_MAIN_CHANNEL);
    m->SetParam(m->ResolveAddress(&main), 0.0f, kNoSlot, -1, 1);
    return m;
}

void ReportMemory(benchmark::State& state, const CDevSettings& m) {
    const double records = static_cast<double>(m.MatrixRows()) * m.MatrixColumns() * 3 +
                           (m.InputCount() + m.PlaybackCount() + m.OutputCount() + 1) * 50.0;
    state.counters["model_MB"] =
        (records * sizeof(SettingRecord) + static_cast<double>(sizeof(CDevSettings))) / 1e6;
}

void BM_PlainFader(benchmark::State& state) {
    auto m = MakeType8();
    m->SetParam(m->ChannelRecord(SECTION_INPUT, 10, CP_STEREO), 0.0f, kNoSlot, -1, 1);
    m->SetParam(m->ChannelRecord(SECTION_OUTPUT, 20, CP_STEREO), 0.0f, kNoSlot, -1, 1);
    ParamAddress send = Send(SECTION_INPUT, 10, 20);
    float v = -20.0f;
    for (auto _ : state) {
        v = v > -10.0f ? -20.0f : v + 0.5f;
        benchmark::DoNotOptimize(m->SetParamByAddress(&send, v, 3, 0));
    }
    ReportMemory(state, *m);
}
BENCHMARK(BM_PlainFader);

void BM_StereoFaderInFaderGroup(benchmark::State& state) {
    auto m = MakeType8();
    const float bit = static_cast<float>(GROUP_BIT_TABLE[GB_FADER_GROUP_1]);
    m->SetParam(m->GlobalRecord(GP_FADER_GROUP_1), 1.0f, kNoSlot, -1, 1);
    // The stereo pair 10/11 and eight other sends in fader group 1.
    for (int k = 0; k < 10; ++k) {
        ParamAddress s = Send(SECTION_INPUT, 10 + k, 20);
        m->SetParam(m->ResolveAddress(&s), -20.0f, kNoSlot, -1, 1);
        s.Param = XP_GROUP_FLAGS;
        m->SetParam(m->ResolveAddress(&s), bit, kNoSlot, -1, 1);
    }
    ParamAddress send = Send(SECTION_INPUT, 10, 20);
    float v = -20.0f;
    for (auto _ : state) {
        v = v > -15.0f ? -20.0f : v + 0.5f;
        benchmark::DoNotOptimize(m->SetParamByAddress(&send, v, 3, 0));
    }
}
BENCHMARK(BM_StereoFaderInFaderGroup);

void BM_PairConversion(benchmark::State& state) {
    auto m = MakeType8();
    const int section = static_cast<int>(state.range(0));
    // Every source sends to the pair, so every cell of it converts.
    for (int col = 0; col < m->InputCount() + m->PlaybackCount(); ++col) {
        for (int row = 2; row < 6; ++row)
            m->SetParam(m->CellRecord(col, row + 20, XP_SLIDER), -12.0f, kNoSlot, -1, 1);
    }
    ParamAddress stereo = Chan(section, 20, CP_STEREO);
    float v = 0.0f;
    for (auto _ : state) {
        v = v > 0.5f ? 0.0f : 1.0f;
        benchmark::DoNotOptimize(m->SetParamByAddress(&stereo, v, 3, 0));
    }
}
BENCHMARK(BM_PairConversion)->Arg(SECTION_INPUT)->Arg(SECTION_OUTPUT);

// Allocating and linking every record of a type 8 model and its forced total reset.
void BM_InitType8(benchmark::State& state) {
    for (auto _ : state) {
        TestModel m;
        benchmark::DoNotOptimize(m.Init("Lumbrix KT (1)", 8, 0, 0));
    }
}
BENCHMARK(BM_InitType8)->Unit(benchmark::kMillisecond);

// Every record of a type 8 model written once, as a total reset writes them.
void BM_WriteEveryRecordType8(benchmark::State& state) {
    auto m = MakeType8();
    for (auto _ : state)
        LoadDefaults(*m);
    ReportMemory(state, *m);
}
BENCHMARK(BM_WriteEveryRecordType8)->Unit(benchmark::kMillisecond);

// One device tick body with a full engine pass: meters, sample rate, every gain of the matrix
// recomputed and handed on, the device poll. A stand-in device object answers at once, so the
// figure is the model's own work; the base model hands on only gains that changed, as the model
// groups do.
void BM_TickBodyFullPass(benchmark::State& state) {
    const int type = static_cast<int>(state.range(0));
    const bool routed = state.range(1) != 0;
    sv::ScopedTickCount clock(100000);
    TestModel m;
    m.Init("Bench (1)", type, 0, 0);
    LoadDefaults(m);
    m.SetParam(m.GlobalRecord(GP_MAIN_CHANNEL), 0.0f, kNoSlot, -1, 1);
    // Routed: every source sends to every output, so no gain is trivially zero (the worst case);
    // otherwise the sends are off, as after a reset.
    for (int row = 2; routed && row < m.MatrixRows(); ++row) {
        for (int col = 0; col < m.InputCount() + m.PlaybackCount(); ++col)
            m.SetParam(m.CellRecord(col, row, XP_SLIDER), -20.0f, kNoSlot, -1, 1);
    }
    auto device = std::make_unique<FakeCardIO>();
    FakeCardIO* fake = device.get();
    m.InstallDevice(std::move(device));
    int full = 0;
    for (auto _ : state) {
        fake->MarkWritten();    // keeps every pass full
        m.GetLevelDb(0, 0, 0);  // a view reads the meters
        sv::AdvanceTickCount(20);
        CDevSettings::TimerCallback(&m);
        full += m.EnginePassCounter() <= 0 ? 1 : 0;
    }
    state.counters["full_passes"] = full;
    state.counters["cells"] = static_cast<double>(m.MatrixRows()) * m.MatrixColumns();
}
BENCHMARK(BM_TickBodyFullPass)
    ->ArgNames({"type", "routed"})
    ->Args({8, 1})
    ->Args({8, 0})
    ->Args({5, 1})
    ->Args({5, 0})
    ->Unit(benchmark::kMicrosecond);

// Device ticks of a type 8 model that nobody touches: ten of every eleven passes are not full,
// the eleventh is. The figure is the mean tick; most of the time a device sits like this.
void BM_TickBodyIdle(benchmark::State& state) {
    sv::ScopedTickCount clock(100000);
    TestModel m;
    m.Init("Bench (1)", 8, 0, 0);
    LoadDefaults(m);
    m.SetParam(m.GlobalRecord(GP_MAIN_CHANNEL), 0.0f, kNoSlot, -1, 1);
    for (int row = 2; row < m.MatrixRows(); ++row) {
        for (int col = 0; col < m.InputCount() + m.PlaybackCount(); ++col)
            m.SetParam(m.CellRecord(col, row, XP_SLIDER), -20.0f, kNoSlot, -1, 1);
    }
    m.InstallDevice(std::make_unique<FakeCardIO>());
    // Past the hundred full passes after the open and the five after the last change.
    for (int t = 0; t < 120; ++t) {
        sv::AdvanceTickCount(20);
        CDevSettings::TimerCallback(&m);
    }
    int full = 0;
    for (auto _ : state) {
        m.GetLevelDb(0, 0, 0);
        sv::AdvanceTickCount(20);
        CDevSettings::TimerCallback(&m);
        full += m.EnginePassCounter() <= 0 ? 1 : 0;
    }
    state.counters["full_passes"] = full;
}
BENCHMARK(BM_TickBodyIdle)->Unit(benchmark::kMicrosecond);

// The same on a Pocketra whose driver is the simulated one: the figure adds the driver requests
// of the meter read and the device poll.
void BM_TickBodyFullPassSimulatedPocketra(benchmark::State& state) {
    sv::ScopedTickCount clock(100000);
    sv::sim::CSimTransport transport;
    sv::SetDeviceTransport(&transport);
    transport.AddDevice(5, 0);
    {
        TestModel m;
        m.Init("Pocketra (1)", 5, 0, 0);
        LoadDefaults(m);
        m.SetParam(m.GlobalRecord(GP_MAIN_CHANNEL), 0.0f, kNoSlot, -1, 1);
        ParamAddress send = Send(SECTION_INPUT, 0, 0);
        float v = -20.0f;
        for (auto _ : state) {
            // A fader move before every tick keeps the passes full.
            v = v > -10.0f ? -20.0f : v + 0.5f;
            m.SetParamByAddress(&send, v, CLIENT_ID_NONE, 0);
            m.GetLevelDb(0, 0, 0);
            sv::AdvanceTickCount(20);
            CDevSettings::TimerCallback(&m);
        }
    }
    sv::SetDeviceTransport(nullptr);
}
BENCHMARK(BM_TickBodyFullPassSimulatedPocketra)->Unit(benchmark::kMicrosecond);

// A type 8 mix worth saving: straight playback, some sends and levels, and all 8 snapshots
// stored from slightly different mixes.
void MakeSavedMix(CDevSettings& m) {
    for (int n = 0; n < kSnapshotCount; ++n) {
        for (int col = 0; col < 64; ++col) {
            ParamAddress s = Send(SECTION_INPUT, col, (col + n) % 32);
            m.SetParamByAddress(&s, -20.0f + static_cast<float>(n), CLIENT_ID_NONE, 0);
        }
        m.StoreSnapshot(n);
    }
}

// The whole state with snapshots into a document, and the document written as text.
void BM_SaveStateType8(benchmark::State& state) {
    TestModel m;
    m.Init("Lumbrix KT (1)", 8, 0, 0);
    MakeSavedMix(m);
    CXmlSettingsDoc doc;
    std::size_t bytes = 0;
    for (auto _ : state) {
        m.SaveXml(&doc, 1, 0);
        bytes = 0;
        doc.WriteText(
            [&](const char*, int size) {
                bytes += static_cast<std::size_t>(size);
                return 1;
            },
            nullptr);
    }
    state.counters["items"] = doc.ItemCount();
    state.counters["file_MB"] = static_cast<double>(bytes) / 1e6;
}
BENCHMARK(BM_SaveStateType8)->Unit(benchmark::kMillisecond);

// The text read into a document and loaded into the model, as Init does with the last state.
void BM_LoadStateType8(benchmark::State& state) {
    TestModel m;
    m.Init("Lumbrix KT (1)", 8, 0, 0);
    MakeSavedMix(m);
    CXmlSettingsDoc doc;
    m.SaveXml(&doc, 1, 0);
    const std::string text = DocumentText(doc);
    CXmlSettingsDoc read;
    for (auto _ : state) {
        read.ParseText(text.data(), text.size(), nullptr);
        benchmark::DoNotOptimize(m.LoadState(&read, 1, 1, nullptr));
    }
}
BENCHMARK(BM_LoadStateType8)->Unit(benchmark::kMillisecond);

// The forced total reset that every new model starts from.
void BM_ResetMixForcedType8(benchmark::State& state) {
    auto m = MakeType8();
    for (auto _ : state)
        benchmark::DoNotOptimize(m->ResetMix(5, 2, 1));
}
BENCHMARK(BM_ResetMixForcedType8)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace model_test
