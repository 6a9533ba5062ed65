// Device ticks of a Brisanta QX+ (type 28 over USB 3, a mix of 188 sources into 94 outputs)
// after its connection, with a send moving before every tick so that every pass is a full one;
// beside it the same for a Brisanta QX (type 4 over USB 2). The simulated drivers answer at
// once, so the figure is what the model and the device object cost per tick (the period is
// 20 ms).

#include <benchmark/benchmark.h>

#include <memory>

#include "base/clock.h"
#include "model/groups/qrxqx_dev_settings.h"
#include "model/groups/qxp_dev_settings.h"
#include "model_fixture.h"
#include "simdev/sim_transport.h"

namespace model_test {
namespace {

template <typename Group>
class BenchGroup : public Group {
public:
    BenchGroup() { this->DisablePeriodicTick(); }
};

template <typename Group>
void RunTicks(benchmark::State& state, int type, int variant) {
    sv::ScopedTickCount clock(100000);
    sv::sim::CSimTransport transport;
    sv::SetDeviceTransport(&transport);
    transport.AddDevice(type, variant);
    auto model = std::make_unique<BenchGroup<Group>>();
    if (model->Init("Bench Unit (1)", type, 0, variant) != 1 || model->IsPresent() == 0) {
        state.SkipWithError("the simulated unit did not open");
        sv::SetDeviceTransport(nullptr);
        return;
    }
    // The connection and the whole state sent.
    for (int i = 0; i < 2000; ++i) {
        sv::AdvanceTickCount(20);
        CDevSettings::TimerCallback(model.get());
    }
    ParamAddress send = Send(SECTION_INPUT, 3, 4);
    int n = 0;
    for (auto _ : state) {
        {
            std::lock_guard<std::recursive_mutex> lock(model->ModelMutex());
            model->SetParamByAddress(&send, (n++ & 1) != 0 ? -10.0f : -20.0f, CLIENT_ID_NONE, 0);
        }
        sv::AdvanceTickCount(20);
        CDevSettings::TimerCallback(model.get());
    }
    model.reset();
    sv::SetDeviceTransport(nullptr);
}

void BM_TickQXPlusUsb3(benchmark::State& state) {
    RunTicks<CQXPDevSettings>(state, 28, 1);
}
void BM_TickQXUsb2(benchmark::State& state) {
    RunTicks<CQRXQXDevSettings>(state, 4, 0);
}

BENCHMARK(BM_TickQXPlusUsb3)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TickQXUsb2)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace model_test
