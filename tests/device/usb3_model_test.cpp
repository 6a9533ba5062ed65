// The Lumbrix Pro's model group on the simulated USB 3 driver: its node pool, output gains,
// settings words and front panel reach the device and come back from it.

#include <gtest/gtest.h>

#include <memory>
#include <mutex>

#include "../model/model_fixture.h"
#include "base/clock.h"
#include "device/families/usb3/card_io_usb3.h"
#include "model/groups/qrpk_dev_settings.h"
#include "model/level_math.h"
#include "simdev/sim_transport.h"
#include "simdev/usb3_driver.h"

namespace model_test {
namespace {

class ManualPro : public CQRPKDevSettings {
public:
    ManualPro() { DisablePeriodicTick(); }
    void EndUserActivity() { SetUserActivityCountdown(0); }
    sv::CCardIO* Device() { return DeviceObject(); }
};

class Usb3ModelTest : public ::testing::Test {
protected:
    void SetUp() override {
        sv::SetDeviceTransport(&transport_);
        sv::sim::CSimDevice* device = transport_.AddDevice(29, 0);
        ASSERT_NE(device, nullptr);
        driver_ = static_cast<sv::sim::CSimUsb3Driver*>(device->Driver());
        model_ = std::make_unique<ManualPro>();
        ASSERT_EQ(1, model_->Init("Lumbrix Pro (1)", 29, 0, 0));
        ASSERT_EQ(1, model_->IsPresent());
        LoadDefaults(*model_);
        Tick(*model_, 120);
        model_->EndUserActivity();
    }
    void TearDown() override {
        model_.reset();
        sv::SetDeviceTransport(nullptr);
    }
    void Set(ParamAddress a, float v) {
        std::lock_guard<std::recursive_mutex> lock(model_->ModelMutex());
        model_->SetParamByAddress(&a, v, CLIENT_ID_NONE, 0);
    }
    float Get(ParamAddress a) {
        float v = 0.0f;
        model_->GetParam(&a, &v, CLIENT_ID_NONE);
        return v;
    }

    sv::ScopedTickCount clock_{500000};
    sv::sim::CSimTransport transport_;
    sv::sim::CSimUsb3Driver* driver_ = nullptr;
    std::unique_ptr<ManualPro> model_;
};

TEST_F(Usb3ModelTest, ASendTakesANodeOfTheDevicesPool) {
    auto* device = dynamic_cast<sv::CCardIOLmktUsb3*>(model_->Device());
    ASSERT_NE(device, nullptr);
    // The pool was cleared when the model connected, a few requests a tick.
    EXPECT_EQ(device->PendingClears(), 0);
    const int before = driver_->AssignedNodes();
    // Inputs 2 and 3 are a stereo pair: each side takes a node into its side of outputs 4/5.
    Set(Send(SECTION_INPUT, 2, 4), -6.0f);
    Tick(*model_, 2);
    for (const std::uint32_t route : {sv::Usb3Route(2, 0, 4), sv::Usb3Route(3, 0, 5)}) {
        int gain = 0;
        ASSERT_TRUE(driver_->RouteGain(route, &gain)) << route;
        EXPECT_NEAR(gain, DbToGain(-6.0f) * 32768.0, 8.0);
    }
    EXPECT_EQ(driver_->AssignedNodes(), before + 2);
    // Pulled down, the nodes go after their grace.
    Set(Send(SECTION_INPUT, 2, 4), -150.0f);
    Tick(*model_, 40);
    EXPECT_FALSE(driver_->RouteGain(sv::Usb3Route(2, 0, 4), nullptr));
    EXPECT_EQ(driver_->AssignedNodes(), before);
}

TEST_F(Usb3ModelTest, TheThirdPanelKeyTogglesDim) {
    ASSERT_EQ(0.0f, Get(Global(GP_DIM_ENABLE)));
    constexpr std::int32_t kIdle = 0x80;
    constexpr std::int32_t kKey3 = 0x20000000;
    driver_->PressKey(kIdle);
    Tick(*model_, 5);
    driver_->PressKey(kIdle | kKey3);
    Tick(*model_, 5);
    driver_->PressKey(kIdle);
    Tick(*model_, 5);
    EXPECT_EQ(1.0f, Get(Global(GP_DIM_ENABLE)));
}

}  // namespace
}  // namespace model_test
