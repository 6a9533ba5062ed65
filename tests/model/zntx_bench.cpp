// Device ticks of a ZNTX Kestrane model whose card refuses every mixer write ("busy") while a
// fader moves before every tick and keeps the passes full: the tick body waits on the card at
// most its budget, however many cells are pending. The simulated card answers at once; the
// transport here really sleeps when the device object waits, so the figure is what a tick
// costs. Beside it the same ticks on a card that takes every write.

#include <benchmark/benchmark.h>

#include <chrono>
#include <thread>

#include "base/clock.h"
#include "device/families/pci/card_io_zntx.h"
#include "model/groups/zntx_dev_settings.h"
#include "model_fixture.h"
#include "simdev/pci_driver.h"
#include "simdev/sim_transport.h"

namespace model_test {
namespace {

// The simulated machine, with waits that take their time.
class SleepingTransport final : public sv::CDeviceTransport {
public:
    explicit SleepingTransport(sv::sim::CSimTransport& inner) : inner_(inner) {}
    int EnumerateAudioInterfaces(sv::FunctionRef<bool(const char* path)> visit) override {
        return inner_.EnumerateAudioInterfaces(visit);
    }
    sv::TransportHandle Open(const char* path) override { return inner_.Open(path); }
    int IoControl(sv::TransportHandle device, std::uint32_t code, const void* request,
                  std::uint32_t requestSize, void* reply, std::uint32_t replySize,
                  std::uint32_t* bytesReturned) override {
        return inner_.IoControl(device, code, request, requestSize, reply, replySize,
                                bytesReturned);
    }
    void Close(sv::TransportHandle device) override { inner_.Close(device); }
    int ReadUserDword(const char* subKey, const char* valueName, std::uint32_t* value) override {
        return inner_.ReadUserDword(subKey, valueName, value);
    }
    void Sleep(std::uint32_t ms) override {
        sleptMs_ += ms;
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
    }
    std::uint32_t SleptMs() const { return sleptMs_; }

private:
    sv::sim::CSimTransport& inner_;
    std::uint32_t sleptMs_ = 0;
};

class BenchZNTX : public CZNTXDevSettings {
public:
    BenchZNTX() { DisablePeriodicTick(); }
};

void BM_TickBodyBusyCard(benchmark::State& state) {
    const bool busy = state.range(0) != 0;
    sv::ScopedTickCount clock(100000);
    sv::sim::CSimTransport sim;
    SleepingTransport transport(sim);
    sv::SetDeviceTransport(&transport);
    sv::sim::CSimDevice* device = sim.AddDevice(11, 0);
    auto* card = static_cast<sv::sim::CSimPciDriver*>(device->Driver());
    {
        BenchZNTX m;
        m.Init("ZNTX Kestrane (1)", 11, 0, 0);
        LoadDefaults(m);
        // Every input sends to every output: a full pass has every cell to write.
        for (int row = 2; row < m.MatrixRows(); ++row) {
            for (int col = 0; col < m.InputCount() + m.PlaybackCount(); ++col)
                m.SetParam(m.CellRecord(col, row, XP_SLIDER), -20.0f, kNoSlot, -1, 1);
        }
        for (int o = 0; o < m.OutputCount(); ++o) {
            ParamAddress own = OutputLevel(o);
            m.SetParamByAddress(&own, 0.0f, CLIENT_ID_NONE, 0);
        }
        // Past the card's start-up pause, with every cell pending when the card is busy.
        card->SetBusyWrites(busy ? -1 : 0);
        for (int t = 0; t < sv::CCardIOZNTX::kSuspendPolls + 10; ++t) {
            sv::AdvanceTickCount(20);
            CDevSettings::TimerCallback(&m);
        }
        ParamAddress send = Send(SECTION_INPUT, 0, 0);
        float v = -20.0f;
        const std::uint32_t slept = transport.SleptMs();
        const std::size_t requests = device->RequestCount();
        int ticks = 0;
        for (auto _ : state) {
            v = v > -10.0f ? -20.0f : v + 0.5f;
            m.SetParamByAddress(&send, v, CLIENT_ID_NONE, 0);
            sv::AdvanceTickCount(20);
            CDevSettings::TimerCallback(&m);
            ++ticks;
        }
        state.counters["wait_ms_per_tick"] =
            static_cast<double>(transport.SleptMs() - slept) / (ticks > 0 ? ticks : 1);
        state.counters["requests_per_tick"] =
            static_cast<double>(device->RequestCount() - requests) / (ticks > 0 ? ticks : 1);
        state.counters["busy_answers"] = card->BusyAnswers();
    }
    sv::SetDeviceTransport(nullptr);
}
BENCHMARK(BM_TickBodyBusyCard)->ArgName("busy")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace model_test
