// The host-side reverb and echo on the audio thread: time per buffer, with reverb and echo on, as
// a share of the buffer's real time ("rt_percent": 1 means 1 % of one core).

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

#include "device/asio/host_fx_engine.h"

namespace {

std::uint32_t Word(int block, int parameter, int value) {
    return 0x3C000000u | (static_cast<std::uint32_t>(block) << 21) |
           (static_cast<std::uint32_t>(parameter) << 16) |
           (static_cast<std::uint32_t>(value) & 0xFFFF);
}

// args: frames per buffer, rate, reverb type
void BM_HostFxBuffer(benchmark::State& state) {
    const auto frames = static_cast<int>(state.range(0));
    const auto rate = static_cast<float>(state.range(1));
    auto engine = std::make_unique<CHostFxEngine>();
    engine->SetSampleRate(rate, 2.0f * static_cast<float>(frames) / rate);
    for (const std::uint32_t w :
         {Word(0, 0, 1), Word(0, 1, static_cast<int>(state.range(2))), Word(0, 4, 200),
          Word(0, 11, 60), Word(1, 0, 1), Word(1, 1, 1), Word(1, 3, 40), Word(1, 4, 2)}) {
        engine->ApplyRegisterWord(w, 1);
    }
    // A second of music-like input, played round and round.
    const auto length = static_cast<std::size_t>(rate) / static_cast<std::size_t>(frames) *
                        static_cast<std::size_t>(frames);
    std::vector<float> inL(length), inR(length);
    for (std::size_t t = 0; t < length; ++t) {
        inL[t] = 0.25f * static_cast<float>(std::sin(static_cast<double>(t) * 0.031));
        inR[t] = 0.25f * static_cast<float>(std::sin(static_cast<double>(t) * 0.017));
    }
    std::vector<float> outL(static_cast<std::size_t>(frames)), outR(outL.size());
    std::size_t at = 0;
    for (auto _ : state) {
        engine->Process(inL.data() + at, inR.data() + at, outL.data(), outR.data(), frames);
        benchmark::DoNotOptimize(outL.data());
        at += static_cast<std::size_t>(frames);
        if (at >= length) at = 0;
    }
    const double audioSeconds =
        static_cast<double>(state.iterations()) * frames / static_cast<double>(rate);
    state.counters["rt_percent"] = benchmark::Counter(
        audioSeconds / 100.0, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void Cases(benchmark::internal::Benchmark* b) {
    for (const int type : {5, 14})
        for (const int rate : {48000, 192000})
            for (const int frames : {64, 256, 1024})
                b->Args({frames, rate, type});
}

BENCHMARK(BM_HostFxBuffer)->Apply(Cases)->ArgNames({"frames", "rate", "type"})->UseRealTime();

}  // namespace
