#pragma once
// The fixture of the host effects tests on a USB device: a model on a simulated device with the
// stand-in registered as an ASIO driver, and the check that the reverb switched on in the model
// reaches the engine through the device object and ends with it.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "asio_test_util.h"
#include "base/clock.h"
#include "device/asio/asio_host.h"
#include "model/groups/qrpk_dev_settings.h"
#include "model_fixture.h"
#include "simdev/sim_transport.h"

namespace model_test {

inline constexpr int kReverbEnable = 44;

class ManualQrpk : public CQRPKDevSettings {
public:
    ManualQrpk() { DisablePeriodicTick(); }
    void EndUserActivity() { SetUserActivityCountdown(0); }
};

// The device the model runs on and the ASIO driver the host finds for it.
struct HostFxDevice {
    const char* driverKey;          // the driver list's subkey the host looks for
    const char* driverDescription;  // its description
    int channels;                   // the stand-in's inputs and outputs; 0 keeps its own
    int type;                       // the simulated device
    const char* name;               // the model's device name
};

class HostFxTest : public ::testing::Test {
protected:
    // Call from SetUp.
    void Start(const HostFxDevice& device) {
        ASSERT_EQ(standin_.Load(), 1);
        registry_.AddDriver(device.driverKey, sv::kStandinClsid, device.driverDescription);
        sv::StandinSettings s;
        s.impulsePeriod = 24000;
        if (device.channels > 0) s.inputs = s.outputs = device.channels;
        standin_.configure(&s);
        StartAsioHost(registry_.Root());
        sv::SetDeviceTransport(&transport_);
        ASSERT_NE(transport_.AddDevice(device.type, 0), nullptr);
        model_ = std::make_unique<ManualQrpk>();
        ASSERT_EQ(1, model_->Init(device.name, device.type, 0, 0));
        LoadDefaults(*model_);
        Tick(*model_, 120);
        model_->EndUserActivity();
    }
    void TearDown() override {
        model_.reset();  // the device object releases its host FX and its engine
        sv::SetDeviceTransport(nullptr);
        StopAsioHost();
    }
    void Set(ParamAddress a, float v) {
        {
            std::lock_guard<std::recursive_mutex> lock(model_->ModelMutex());
            model_->SetParamByAddress(&a, v, CLIENT_ID_NONE, 0);
        }
        Tick(*model_, 2);
    }
    bool WaitForSwitches(int count) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (standin_.Status().switches < count) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    // The reverb switched on runs the driver on the device's FX send and return channels at
    // 48 kHz and leaves a tail after each impulse; switched off, it releases the driver.
    void CheckReverbOnFxChannels(int fxSend, int fxReturn) {
        EXPECT_EQ(standin_.Status().started, 0);  // nothing to run while the effects are off
        Set(Chan(SECTION_INPUT, 0, CP_REV_SEND), 0.0f);
        Set(Global(GP_PRE_DELAY_TIME), 20.0f);
        Set(Global(kReverbEnable), 1.0f);
        ASSERT_NE(g_pAsioHost, nullptr);
        const sv::StandinStatus st = standin_.Status();
        ASSERT_EQ(st.started, 1);
        EXPECT_EQ(st.inputChannels[0], fxSend);
        EXPECT_EQ(st.outputChannels[0], fxReturn);

        // Impulses every half second: past the room's fade-in each leaves a tail.
        ASSERT_TRUE(WaitForSwitches(48000 * 2 / 256));
        std::vector<float> left(48000 * 2), right(left.size());
        const int n = standin_.recorded(left.data(), right.data(), static_cast<int>(left.size()));
        ASSERT_GE(n, 48000 + 24000);
        auto energy = [&](int from, int to) {
            double e = 0.0;
            for (int i = from; i < to && i < n; ++i)
                e += static_cast<double>(left[static_cast<std::size_t>(i)]) *
                         left[static_cast<std::size_t>(i)] +
                     static_cast<double>(right[static_cast<std::size_t>(i)]) *
                         right[static_cast<std::size_t>(i)];
            return e;
        };
        const int impulse = 48000;  // the third impulse, well after the fade-in
        EXPECT_GT(energy(impulse, impulse + 4800), 1e-3);
        EXPECT_GT(energy(impulse + 4800, impulse + 12000), 1e-5);  // the tail goes on

        Set(Global(kReverbEnable), 0.0f);
        EXPECT_EQ(standin_.Status().started, 0);
        EXPECT_EQ(standin_.Status().objects, 0);
    }

    sv::ScopedTickCount clock_{500000};
    sv::Standin standin_;
    sv::TestDriverRegistry registry_;
    sv::sim::CSimTransport transport_;
    std::unique_ptr<ManualQrpk> model_;
};

}  // namespace model_test
