// A Pocketra's model on the real periodic tick (a timer queue on Windows), talking to the
// simulated USB 2 driver: a fader change on the test's thread reaches the driver as its mix-gain
// request within two ticks, and the driver's test signal shows up in the exported meters. The
// tick and the test's thread share the model as the GUI thread and the tick do.

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

#include "device/families/usb2/card_io_usb2.h"
#include "model/level_math.h"
#include "model_fixture.h"
#include "simdev/sim_transport.h"
#include "simdev/usb2_driver.h"

namespace model_test {
namespace {

using Clock = std::chrono::steady_clock;

// Waits (boundedly) for what must happen; a loaded machine only delays the ticks.
template <typename Condition>
bool WaitFor(Condition condition) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

std::uint32_t Word(const sv::sim::SimRequest& r, int offset) {
    std::uint32_t v = 0;
    std::memcpy(&v, r.request.data() + offset, sizeof(v));
    return v;
}

class SimTickTest : public ::testing::Test {
protected:
    void SetUp() override {
        sv::SetDeviceTransport(&transport_);
        device_ = transport_.AddDevice(5, 0);
        ASSERT_NE(nullptr, device_);
        driver_ = static_cast<sv::sim::CSimUsb2Driver*>(device_->Driver());
    }
    void TearDown() override {
        model_.reset();  // stops the tick before the transport goes
        sv::SetDeviceTransport(nullptr);
    }

    // Status reads so far: one per tick body.
    std::size_t StatusReads() const {
        std::size_t n = 0;
        for (std::size_t i = 0; i < device_->LoggedCount(); ++i)
            n += device_->LoggedRequest(i).code == sv::IOCTL_USBDEV_GET_STATUS ? 1 : 0;
        return n;
    }

    sv::sim::CSimTransport transport_;
    sv::sim::CSimDevice* device_ = nullptr;
    sv::sim::CSimUsb2Driver* driver_ = nullptr;
    std::unique_ptr<TestModel> model_;
};

TEST_F(SimTickTest, AFaderChangeReachesTheDriverWithinTwoTicksAndMetersFlow) {
    model_ = std::make_unique<TestModel>(true);
    ASSERT_EQ(1, model_->Init("Pocketra (1)", 5, 0, 0));
    ASSERT_EQ(1, model_->IsPresent());
    {
        std::lock_guard<std::recursive_mutex> lock(model_->ModelMutex());
        LoadDefaults(*model_);
        device_->ClearLog();
    }
    // The model runs: wait for a second of ticks (50).
    ASSERT_TRUE(WaitFor([&] { return StatusReads() >= 50; }));

    // Input 0 (a stereo pair) to output 0 (a stereo pair) at -6 dB: the driver's crosspoint 0.
    const std::int32_t expected = RoundAwayFromZero(DbToGain(-6.0f) * 32768.0);
    std::size_t before = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(model_->ModelMutex());
        device_->ClearLog();
        ParamAddress send = Send(SECTION_INPUT, 0, 0);
        ASSERT_EQ(1, model_->SetParamByAddress(&send, -6.0f, CLIENT_ID_NONE, 0));
        before = device_->RequestCount();
    }
    ASSERT_TRUE(WaitFor([&] { return driver_->CrosspointGain(0).gain == expected; }));
    // Count the tick bodies (status reads) from the change to the gain request.
    int ticks = 0;
    for (std::size_t i = before; i < device_->LoggedCount(); ++i) {
        const sv::sim::SimRequest r = device_->LoggedRequest(i);
        if (r.code == sv::IOCTL_USBDEV_GET_STATUS) ++ticks;
        if (r.code == sv::IOCTL_USBDEV_SET_MIX_GAIN && Word(r, 4) == 0 &&
            static_cast<std::int32_t>(Word(r, 0)) == expected)
            break;
    }
    EXPECT_GE(ticks, 1);
    EXPECT_LE(ticks, 2);

    // The driver's test tone (peak 0.5 on every channel) in the exported meters.
    std::vector<float> meters(kMeterExportFloats);
    ASSERT_TRUE(WaitFor([&] {
        model_->ExportMeters(meters.data(), 0, 0);
        return std::abs(meters[0] + 6.0206f) < 0.01f &&
               std::abs(meters[2 * kMeterExportRowFloats + 5] + 6.0206f) < 0.01f;
    }));
    model_->StopDeviceTick();
}

}  // namespace
}  // namespace model_test
