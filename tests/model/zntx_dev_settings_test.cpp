// The model group of the ZNTX cards with the simulated PCI driver: feature bits, changed
// crosspoints and their shadow, output gains kept off the card, the resend after a rate change,
// writes a busy or pausing card refused staying pending, and the loopback switches. Last, a
// card model on the real periodic tick: a fader change reaches the card within two ticks.

#include "model/groups/zntx_dev_settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "base/clock.h"
#include "device/families/pci/card_io_zntx.h"
#include "model/device_manager.h"
#include "model/level_math.h"
#include "model_fixture.h"
#include "simdev/pci_driver.h"
#include "simdev/sim_transport.h"

namespace model_test {
namespace {

using Card = sv::CCardIOZNTX;

class ManualZNTX : public CZNTXDevSettings {
public:
    ManualZNTX() { DisablePeriodicTick(); }
};

std::uint32_t RequestWord(const sv::sim::SimRequest& r, int index) {
    std::uint32_t v = 0;
    std::memcpy(&v, r.request.data() + 4 * index, sizeof(v));
    return v;
}

TEST(ZNTXFactoryTest, TheCardTypesGetTheGroupWithTheirFeatureBits) {
    for (int type = 1; type <= sv::kHighestManagedType; ++type) {
        const std::unique_ptr<CDevSettings> model = sv::CreateDeviceModel(type);
        ASSERT_NE(model, nullptr) << type;
        EXPECT_EQ(dynamic_cast<CZNTXDevSettings*>(model.get()) != nullptr, type >= 11 && type <= 26)
            << type;
    }
    struct Case {
        int type;
        std::uint32_t bits;
    };
    const Case cases[] = {{11, 0x300}, {13, 0x300}, {14, 0x700}, {15, 0x300},
                          {18, 0x300}, {19, 0x500}, {20, 0x700}, {21, 0x500},
                          {22, 0x500}, {23, 0x100}, {26, 0x100}};
    for (const Case& c : cases)
        EXPECT_EQ(CZNTXDevSettings::FeatureBitsOf(c.type), c.bits) << c.type;
}

class ZNTXTest : public ::testing::Test {
protected:
    void SetUp() override { sv::SetDeviceTransport(&transport_); }
    void TearDown() override {
        model_.reset();
        sv::SetDeviceTransport(nullptr);
    }

    // One card in the machine, its model running past the card's start-up pause.
    void Begin(int type, const char* name) {
        device_ = transport_.AddDevice(type, 0);
        ASSERT_NE(device_, nullptr);
        driver_ = static_cast<sv::sim::CSimPciDriver*>(device_->Driver());
        model_ = std::make_unique<ManualZNTX>();
        ASSERT_EQ(1, model_->Init(name, type, 0, 0));
        ASSERT_EQ(1, model_->IsPresent());
        {
            std::lock_guard<std::recursive_mutex> lock(model_->ModelMutex());
            LoadDefaults(*model_);
        }
        // The outputs' own levels travel inside the sends: output 0 at 0 dB.
        Set(OutputLevel(0), 0.0f);
        Tick(*model_, Card::kSuspendPolls + 20);
        device_->ClearLog();
    }
    void Set(ParamAddress a, float v) {
        std::lock_guard<std::recursive_mutex> lock(model_->ModelMutex());
        model_->SetParamByAddress(&a, v, CLIENT_ID_NONE, 0);
    }
    int Gain(int channel, int kind, int output, float gain) {
        std::lock_guard<std::recursive_mutex> lock(model_->ModelMutex());
        return model_->SetMatrixGain(channel, kind, output, gain, 0.0f, 0.0f);
    }
    int Requests(std::uint32_t code) const {
        int n = 0;
        for (std::size_t i = 0; i < device_->LoggedCount(); ++i)
            n += device_->LoggedRequest(i).code == code ? 1 : 0;
        return n;
    }

    sv::ScopedTickCount clock_{700000};
    sv::sim::CSimTransport transport_;
    sv::sim::CSimDevice* device_ = nullptr;
    sv::sim::CSimPciDriver* driver_ = nullptr;
    std::unique_ptr<ManualZNTX> model_;
};

TEST_F(ZNTXTest, AChangedCrosspointIsOneWriteAndARateChangeResendsEveryOne) {
    Begin(21, "ZNTXe MADI (1)");
    EXPECT_EQ(model_->GetFeatureFlags() & 0x700u, 0x500u);
    Set(Send(SECTION_INPUT, 0, 0), -6.0f);
    Tick(*model_, 2);
    const std::int32_t expected = RoundAwayFromZero(DbToGain(-6.0f) * 32768.0);
    EXPECT_EQ(driver_->MixerCell(0).gain, expected);
    EXPECT_EQ(model_->CrosspointShadow(SECTION_INPUT, 0, 0), expected);
    const int writes = driver_->MixerWrites();
    Tick(*model_, 30);
    EXPECT_EQ(driver_->MixerWrites(), writes);  // unchanged gains are not sent again

    // After a rate change every crosspoint goes out again.
    driver_->SetMeasuredRate(44100);
    Tick(*model_, 3);
    EXPECT_GE(driver_->MixerWrites() - writes, model_->InputCount() * model_->OutputCount());
    EXPECT_EQ(driver_->MixerCell(0).gain, expected);
}

TEST_F(ZNTXTest, OutputGainsNeverReachTheCardAndTheShadowKeepsRepeatsOff) {
    Begin(22, "ZNTX Tessol (1)");
    EXPECT_EQ(Gain(0, SECTION_OUTPUT, 0, 0.5f), 1);
    EXPECT_EQ(Requests(Card::kIoctlWriteMixer), 0);
    EXPECT_EQ(Gain(1, SECTION_PLAYBACK, 0, 1.0f), 1);
    // Playback 1 is driver channel 5, output 0 driver channel 4.
    EXPECT_EQ(driver_->MixerCell((1 + 2 * 4) * 64 + 5).gain, 32768);
    EXPECT_EQ(Gain(1, SECTION_PLAYBACK, 0, 1.0f), 0);
    EXPECT_EQ(Requests(Card::kIoctlWriteMixer), 1);
    // Channels outside the shadow are refused, not written elsewhere.
    EXPECT_EQ(Gain(64, SECTION_INPUT, 0, 1.0f), 0);
    EXPECT_EQ(Gain(0, SECTION_INPUT, -1, 1.0f), 0);
}

TEST_F(ZNTXTest, ARefusedWriteStaysPendingAndATickWaitsOnlyItsBudget) {
    Begin(11, "ZNTX Kestrane (1)");
    driver_->SetBusyWrites(-1);
    Set(Send(SECTION_INPUT, 0, 0), -6.0f);
    Set(Send(SECTION_INPUT, 2, 0), -12.0f);  // the left channel of the next input pair
    const std::uint32_t slept = transport_.TotalSleepMs();
    for (int tick = 1; tick <= 20; ++tick) {
        Tick(*model_);
        ASSERT_LE(transport_.TotalSleepMs() - slept,
                  static_cast<std::uint32_t>(tick * Card::kBusyWaitBudgetMs));
    }
    EXPECT_EQ(driver_->MixerCell(0).gain, 0);
    EXPECT_EQ(model_->CrosspointShadow(SECTION_INPUT, 0, 0), 0);  // the total reset's silence
    // The card takes writes again: both changes arrive on the next passes.
    driver_->SetBusyWrites(0);
    Tick(*model_, 12);
    EXPECT_EQ(driver_->MixerCell(0).gain, RoundAwayFromZero(DbToGain(-6.0f) * 32768.0));
    EXPECT_EQ(driver_->MixerCell(2).gain, RoundAwayFromZero(DbToGain(-12.0f) * 32768.0));
}

TEST_F(ZNTXTest, WritesRefusedDuringTheBreakoutPauseArriveAfterIt) {
    Begin(13, "ZNTX Kelto (1)");
    driver_->SetStatusWord(0x00200000);
    Tick(*model_);
    driver_->SetStatusWord(0);
    // The failed poll lost the device: the model reconnects after its wait, the card pauses.
    Tick(*model_, 60);
    Set(Send(SECTION_INPUT, 0, 0), -6.0f);
    Set(Chan(SECTION_OUTPUT, 1, CP_LOOPBACK), 1.0f);
    Tick(*model_, 20);
    EXPECT_FALSE(driver_->MixerCell(0).set && driver_->MixerCell(0).gain != 0);
    EXPECT_EQ(driver_->Loopback(1), 0);
    Tick(*model_, Card::kSuspendPolls);
    EXPECT_EQ(driver_->MixerCell(0).gain, RoundAwayFromZero(DbToGain(-6.0f) * 32768.0));
    EXPECT_EQ(driver_->Loopback(1), 1);
}

TEST_F(ZNTXTest, LoopbackSwitchesGoOutOnFullPassesAndAfterEveryOpen) {
    Begin(21, "ZNTXe MADI (1)");
    // The first passes after the open sent every output's switch.
    for (int o = 0; o < model_->OutputCount(); ++o)
        ASSERT_EQ(driver_->Loopback(o), 0) << o;
    Set(Chan(SECTION_OUTPUT, 2, CP_LOOPBACK), 1.0f);
    Tick(*model_, 12);
    EXPECT_EQ(driver_->Loopback(2), 1);
    // Only the changed switches (the output and its stereo partner), not every output's.
    EXPECT_GE(Requests(Card::kIoctlSetLoopback), 1);
    EXPECT_LE(Requests(Card::kIoctlSetLoopback), 2);
    // A switch the card did not take is sent again on a later pass.
    device_->SetPresent(false);
    Set(Chan(SECTION_OUTPUT, 2, CP_LOOPBACK), 0.0f);
    {
        std::lock_guard<std::recursive_mutex> lock(model_->ModelMutex());
        model_->FlushToDevice(1, 0);
    }
    device_->SetPresent(true);
    EXPECT_EQ(driver_->Loopback(2), 1);
    {
        std::lock_guard<std::recursive_mutex> lock(model_->ModelMutex());
        model_->FlushToDevice(0, 0);  // not on a partial pass
        EXPECT_EQ(driver_->Loopback(2), 1);
        model_->FlushToDevice(1, 0);
    }
    EXPECT_EQ(driver_->Loopback(2), 0);
}

TEST_F(ZNTXTest, CardsWithoutLoopbackSendNoneAndKeepNothingPending) {
    for (const int type : {14, 20}) {
        model_.reset();
        for (int i = 0; i < transport_.DeviceCount(); ++i)
            transport_.Device(i)->SetPresent(false);
        Begin(type, type == 14 ? "ZNTX 4452 (1)" : "ZNTX MADI (1)");
        Set(Chan(SECTION_OUTPUT, 0, CP_LOOPBACK), 1.0f);
        Tick(*model_, 12);
        EXPECT_EQ(Requests(Card::kIoctlSetLoopback), 0) << type;
        EXPECT_EQ(driver_->Loopback(0), -1) << type;
        SettingRecord* r = model_->ChannelRecord(SECTION_OUTPUT, 0, CP_LOOPBACK);
        ASSERT_NE(r, nullptr);
        EXPECT_FALSE(r->IsChangedFor(kDeviceSlot)) << type;
    }
}

// ---- On the real periodic tick -------------------------------------------------------------

using SteadyClock = std::chrono::steady_clock;

template <typename Condition>
bool WaitFor(Condition condition) {
    const auto deadline = SteadyClock::now() + std::chrono::seconds(10);
    while (!condition()) {
        if (SteadyClock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

TEST(ZNTXTickTest, AFaderChangeReachesTheCardWithinTwoTicks) {
    sv::sim::CSimTransport transport;
    sv::SetDeviceTransport(&transport);
    sv::sim::CSimDevice* device = transport.AddDevice(21, 0);
    ASSERT_NE(device, nullptr);
    auto* driver = static_cast<sv::sim::CSimPciDriver*>(device->Driver());
    {
        auto model = std::make_unique<CZNTXDevSettings>();
        ASSERT_EQ(1, model->Init("ZNTXe MADI (1)", 21, 0, 0));
        const auto infoReads = [&] {
            std::size_t n = 0;
            for (std::size_t i = 0; i < device->LoggedCount(); ++i)
                n += device->LoggedRequest(i).code == Card::kIoctlGetInfo ? 1 : 0;
            return n;
        };
        {
            std::lock_guard<std::recursive_mutex> lock(model->ModelMutex());
            LoadDefaults(*model);
            ParamAddress own = OutputLevel(0);
            model->SetParamByAddress(&own, 0.0f, CLIENT_ID_NONE, 0);
            device->ClearLog();
        }
        ASSERT_TRUE(WaitFor([&] { return infoReads() >= 30; }));

        const std::int32_t expected = RoundAwayFromZero(DbToGain(-6.0f) * 32768.0);
        {
            std::lock_guard<std::recursive_mutex> lock(model->ModelMutex());
            device->ClearLog();
            ParamAddress send = Send(SECTION_INPUT, 0, 0);
            ASSERT_EQ(1, model->SetParamByAddress(&send, -6.0f, CLIENT_ID_NONE, 0));
        }
        ASSERT_TRUE(WaitFor([&] { return driver->MixerCell(0).gain == expected; }));
        // The tick bodies (one card information read each) from the change to the write.
        int ticks = 0;
        for (std::size_t i = 0; i < device->LoggedCount(); ++i) {
            const sv::sim::SimRequest r = device->LoggedRequest(i);
            if (r.code == Card::kIoctlGetInfo) ++ticks;
            if (r.code == Card::kIoctlWriteMixer && RequestWord(r, 1) == 0 &&
                static_cast<std::int32_t>(RequestWord(r, 0)) == expected)
                break;
        }
        EXPECT_GE(ticks, 1);
        EXPECT_LE(ticks, 2);
        model->StopDeviceTick();
    }
    sv::SetDeviceTransport(nullptr);
}

}  // namespace
}  // namespace model_test
