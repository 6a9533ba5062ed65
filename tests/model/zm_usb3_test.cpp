// The Lumbrix KT's model group on the simulated USB 3 driver: a send reaches the device's node
// pool and its own picture of the mix; at the next connection the device's settings and its mix
// come back into a model whose user chose the device's side.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "base/clock.h"
#include "device/families/usb3/usb3_words.h"
#include "model/groups/zm_dev_settings.h"
#include "model/level_math.h"
#include "model/user_messages.h"
#include "model_fixture.h"
#include "simdev/madivx_driver.h"
#include "simdev/sim_transport.h"
#include "simdev/usb3_driver.h"

namespace model_test {
namespace {

class ManualKT : public CZMDevSettings {
public:
    ManualKT() { DisablePeriodicTick(); }
    void EndUserActivity() { SetUserActivityCountdown(0); }
};

class ZmUsb3Test : public ::testing::Test {
protected:
    void SetUp() override {
        SetUserQuestionsTaken(false);
        sv::SetDeviceTransport(&transport_);
        device_ = transport_.AddDevice(8, 1);
        ASSERT_NE(device_, nullptr);
        driver_ = static_cast<sv::sim::CSimUsb3Driver*>(device_->Driver());
    }
    void TearDown() override {
        model_.reset();
        SetUserQuestionsTaken(false);
        sv::SetDeviceTransport(nullptr);
    }
    // A new model connects to the device (a new connection of the same device).
    void Connect() {
        model_.reset();
        driver_->ClearReceivedWords();
        model_ = std::make_unique<ManualKT>();
        ASSERT_EQ(1, model_->Init("Lumbrix KT (1)", 8, 0, 1));
        ASSERT_EQ(1, model_->IsPresent());
        LoadDefaults(*model_);
        for (int c : {4, 5})
            SetRaw(Chan(SECTION_INPUT, c, CP_STEREO), 0.0f);
        for (int o : {2, 3})
            SetRaw(Chan(SECTION_OUTPUT, o, CP_STEREO), 0.0f);
        SetRaw(OutputLevel(2), 0.0f);
        model_->EndUserActivity();
    }
    void SetRaw(ParamAddress a, float v) {
        model_->SetParam(model_->ResolveAddress(&a), v, kNoSlot, -1, 1);
    }
    float Get(ParamAddress a) {
        float v = -999.0f;
        model_->GetParam(&a, &v, CLIENT_ID_NONE);
        return v;
    }
    bool Received(std::uint32_t word) const {
        for (std::uint32_t w : driver_->ReceivedWords()) {
            if ((w & 0x7FFFFFFFu) == word) return true;
        }
        return false;
    }
    // Ticks until the device question comes; false when it never does.
    bool TickUntilAsked(UserMessage* q) {
        for (int i = 0; i < 100; ++i) {
            Tick(*model_);
            if (TakeUserMessage(q) == 1) return true;
        }
        return false;
    }
    void TickUntilDeviceMix(int channel, int output) {
        int level = 0;
        for (int i = 0; i < 1000 && !driver_->DeviceMix(channel, output, 0, &level); ++i)
            Tick(*model_);
    }
    int HoldOff() {
        std::lock_guard<std::recursive_mutex> lock(model_->ModelMutex());
        return model_->WriteHoldOff();
    }

    sv::ScopedTickCount clock_{500000};
    sv::sim::CSimTransport transport_;
    sv::sim::CSimDevice* device_ = nullptr;
    sv::sim::CSimUsb3Driver* driver_ = nullptr;
    std::unique_ptr<ManualKT> model_;
};

TEST_F(ZmUsb3Test, ASendReachesTheNodePoolAndTheDevicesOwnMix) {
    Connect();
    SetRaw(Send(SECTION_INPUT, 4, 2), -12.0f);
    Tick(*model_, 40);
    EXPECT_EQ(0, HoldOff());
    EXPECT_TRUE(Received(sv::kUsb3ConnectionCounterBase | 1));
    EXPECT_TRUE(Received(sv::kUsb3KeepModelWord));
    // The node records carry the gain...
    int gain = 0;
    ASSERT_TRUE(driver_->RouteGain(sv::Usb3Route(4, 0, 2), &gain));
    EXPECT_NEAR(DbToGain(-12.0f) * 32768.0, gain, 8.0);
    // ...and the node words and display words give the device its own picture of the mix.
    const int node = model_->NodeOfCell(4, 0, 2);
    ASSERT_LT(node, CNodePool::kNodeCount);
    EXPECT_EQ(sv::Usb3Route(4, 0, 2), driver_->NodeAt(node).route);
    // The node and display words follow the model's whole DSP state, which the queue takes a
    // few dozen words a tick.
    int level = 0;
    TickUntilDeviceMix(4, 2);
    ASSERT_TRUE(driver_->DeviceMix(4, 2, 0, &level));
    EXPECT_EQ(-120, level);
    // The DSP got the model's settings, output 2's own level among them (channel 196 + 2).
    std::int16_t own = 0;
    ASSERT_TRUE(driver_->Register((196 + 2) * 38, &own));
    EXPECT_EQ(0, own);
}

TEST_F(ZmUsb3Test, TheDevicesSettingsAndMixComeBackAtTheNextConnection) {
    // First connection: the device learns a mix and a setting from the model.
    Connect();
    SetRaw(Send(SECTION_INPUT, 4, 2), -12.0f);
    SetRaw(Chan(SECTION_INPUT, 4, 45), 4.0f);  // "Comp Ratio"
    Tick(*model_, 40);
    TickUntilDeviceMix(4, 2);
    int level = 0;
    ASSERT_TRUE(driver_->DeviceMix(4, 2, 0, &level));
    ASSERT_EQ(-120, level);

    // Second connection: the device says it holds a state of its own; the user takes the
    // device's side, settings and mix.
    driver_->SetReportedState(3);
    SetUserQuestionsTaken(true);
    Connect();
    ASSERT_FLOAT_EQ(1.0f, Get(Chan(SECTION_INPUT, 4, 45)));
    UserMessage q;
    ASSERT_TRUE(TickUntilAsked(&q));
    EXPECT_STREQ("Connect to Brisanta", q.caption);
    AnswerUserQuestion(q.question, 0);
    for (int i = 0; i < 400 && HoldOff() > 0; ++i)
        Tick(*model_);
    EXPECT_EQ(0, HoldOff());
    EXPECT_TRUE(Received(sv::kUsb3SettingsReportWord));
    EXPECT_TRUE(Received(sv::kUsb3MixReportWord));
    EXPECT_FLOAT_EQ(4.0f, Get(Chan(SECTION_INPUT, 4, 45)));
    EXPECT_FLOAT_EQ(-12.0f, Get(Send(SECTION_INPUT, 4, 2)));
    // Then the model's state, now the device's, is sent back.
    Tick(*model_, 40);
    int gain = 0;
    ASSERT_TRUE(driver_->RouteGain(sv::Usb3Route(4, 0, 2), &gain));
    EXPECT_NEAR(DbToGain(-12.0f) * 32768.0, gain, 8.0);
}

// Every node-mixer type on the simulated driver of its connection: the MADI VX card (type 7),
// the KT over PCIe and over USB 3, the Lumbrix USB.
TEST(ZmSimTest, EveryNodeMixerTypeMixesOnItsSimulatedDriver) {
    struct Case {
        int type;
        int variant;
        const char* name;
    };
    const Case cases[] = {
        {7, 0, "ZNTXe MADI VX (1)"},
        {8, 0, "Lumbrix KT (1)"},
        {8, 1, "Lumbrix KT (1)"},
        {9, 1, "Lumbrix USB (1)"},
    };
    for (const Case& c : cases) {
        sv::ScopedTickCount clock(500000);
        sv::sim::CSimTransport transport;
        sv::SetDeviceTransport(&transport);
        sv::sim::CSimDevice* device = transport.AddDevice(c.type, c.variant);
        ASSERT_NE(device, nullptr) << c.type;
        {
            ManualKT model;
            ASSERT_EQ(1, model.Init(c.name, c.type, 0, c.variant)) << c.type;
            ASSERT_EQ(1, model.IsPresent()) << c.type << "/" << c.variant;
            LoadDefaults(model);
            for (int ch : {4, 5})
                model.SetParam(model.ChannelRecord(SECTION_INPUT, ch, CP_STEREO), 0.0f, kNoSlot, -1,
                               1);
            for (int o : {2, 3})
                model.SetParam(model.ChannelRecord(SECTION_OUTPUT, o, CP_STEREO), 0.0f, kNoSlot, -1,
                               1);
            ParamAddress own = OutputLevel(2);
            model.SetParam(model.ResolveAddress(&own), 0.0f, kNoSlot, -1, 1);
            ParamAddress send = Send(SECTION_INPUT, 4, 2);
            model.SetParam(model.ResolveAddress(&send), -12.0f, kNoSlot, -1, 1);
            model.EndUserActivity();
            Tick(model, 60);
            const int node = model.NodeOfCell(4, 0, 2);
            ASSERT_LT(node, CNodePool::kNodeCount) << c.type << "/" << c.variant;
            const double expected = DbToGain(-12.0f) * 32768.0;
            if (c.variant == 0) {
                const auto* driver = static_cast<sv::sim::CSimMadiVxDriver*>(device->Driver());
                const sv::sim::CSimMadiVxDriver::Node n = driver->NodeState(node);
                EXPECT_EQ(sv::Usb3Route(4, 0, 2), n.route) << c.type;
                EXPECT_NEAR(expected, n.gain, 8.0) << c.type;
            } else {
                const auto* driver = static_cast<sv::sim::CSimUsb3Driver*>(device->Driver());
                int gain = 0;
                ASSERT_TRUE(driver->RouteGain(sv::Usb3Route(4, 0, 2), &gain)) << c.type;
                EXPECT_NEAR(expected, gain, 8.0) << c.type;
            }
        }
        sv::SetDeviceTransport(nullptr);
    }
}

// The KT on its own periodic tick (a thread, as in the program): it connects, takes the
// model's state and fills its node pool while the GUI thread reads the model under its lock.
TEST(ZmSimTest, TheKTConnectsAndMixesOnItsPeriodicTick) {
    sv::sim::CSimTransport transport;
    sv::SetDeviceTransport(&transport);
    sv::sim::CSimDevice* device = transport.AddDevice(8, 1);
    ASSERT_NE(device, nullptr);
    const auto* driver = static_cast<sv::sim::CSimUsb3Driver*>(device->Driver());
    {
        CZMDevSettings model;
        ASSERT_EQ(1, model.Init("Lumbrix KT (1)", 8, 0, 1));
        int used = 0;
        for (int i = 0; i < 100 && used == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            std::lock_guard<std::recursive_mutex> lock(model.ModelMutex());
            used = model.WriteHoldOff() == 0 ? model.UsedNodes() : 0;
        }
        EXPECT_GT(used, 0);
        model.StopDeviceTick();
        EXPECT_EQ(used, driver->AssignedNodes());
    }
    sv::SetDeviceTransport(nullptr);
}

}  // namespace
}  // namespace model_test
