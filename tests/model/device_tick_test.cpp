// The device tick: its spacing rule, lost devices and reconnection, direct monitoring, the status
// check and no-control mode, "Recall" and the volume knob. The clock is pinned; the tests call
// the tick callback themselves.

#include <cmath>

#include "device/device_type_info.h"
#include "engine_fixture.h"

namespace model_test {
namespace {

class DeviceTickTest : public EngineTest {
protected:
    // Word 1 of a direct-monitoring request: source and output as the driver numbers them.
    std::uint32_t Route(int section, int channel, int output, int rawPan = 0x3FFF) {
        const int rate = model_.GetSampleRateIndex(0);
        int hw =
            g_DeviceTypeInfo.GetHardwareChannel(model_.GetDeviceType(), channel, section, rate);
        if (section == SECTION_PLAYBACK) hw += model_.InputCount();
        const int hwOut = g_DeviceTypeInfo.GetHardwareChannel(model_.GetDeviceType(), output,
                                                              SECTION_OUTPUT, rate);
        return static_cast<std::uint32_t>(hw) | (static_cast<std::uint32_t>(hwOut) << 8) |
               (static_cast<std::uint32_t>(rawPan) << 16);
    }
    void Queue(std::uint32_t gain, std::uint32_t route) {
        fake_->monitorWords.push_back(static_cast<int>(gain));
        fake_->monitorWords.push_back(static_cast<int>(route));
    }
};

TEST_F(DeviceTickTest, ATickWithin10msOfTheLastBodyDoesNothing) {
    Begin(4);
    Tick();
    EXPECT_EQ(1, fake_->polls);
    sv::AdvanceTickCount(5);
    CDevSettings::TimerCallback(&model_);
    sv::AdvanceTickCount(5);
    CDevSettings::TimerCallback(&model_);
    EXPECT_EQ(1, fake_->polls);
    sv::AdvanceTickCount(1);
    CDevSettings::TimerCallback(&model_);
    EXPECT_EQ(2, fake_->polls);
}

TEST_F(DeviceTickTest, ALostDeviceReconnectsAfterFiftyAnsweringTicks) {
    Begin(4);
    Tick();
    EXPECT_EQ(0, model_.IsLost());
    fake_->answers = false;
    Tick();
    Tick();
    EXPECT_EQ(1, model_.IsLost());
    EXPECT_EQ(0, model_.IsPresent());
    fake_->answers = true;
    const int inits = model_.deviceInits;
    for (int i = 1; i < 50; ++i) {
        Tick();
        ASSERT_EQ(1, model_.IsLost()) << i;
    }
    Tick();
    EXPECT_EQ(0, model_.IsLost());
    EXPECT_EQ(inits + 1, model_.deviceInits);
    EXPECT_LE(model_.EnginePassCounter(), -98);  // everything is sent again
}

TEST_F(DeviceTickTest, DirectMonitoringGainsBecomeSendLevels) {
    Begin(4);
    SetRaw(Chan(SECTION_INPUT, 0, CP_STEREO), 0.0f);
    SetRaw(Chan(SECTION_INPUT, 1, CP_STEREO), 0.0f);
    Tick();
    struct Case {
        std::uint32_t gain;
        int rawPan;
        float level;
        float pan;  // expected "Pan" afterwards
    };
    const Case cases[] = {
        {0x20000000u, 0x7FFF, 0.0f, 1.0f},           // unity, hard right
        {0x10000000u, 0x3FFF, -6.0206f, -0.00003f},  // half, centre
        {0u, 0x7FFF, -300.0f, -0.00003f},            // off: no "Pan" write
        {0x20000000u, 0x8000, 0.0f, 1.0f},           // a negative pan counts as hard right
    };
    for (const Case& c : cases) {
        Queue(c.gain, Route(SECTION_INPUT, 0, 2, c.rawPan));
        Tick();
        EXPECT_NEAR(c.level, Get(Send(SECTION_INPUT, 0, 2)), 1e-3) << c.gain;
        EXPECT_NEAR(c.pan, Get(Send(SECTION_INPUT, 0, 2, XP_PAN)), 1e-3) << c.gain;
    }
    // With "Disable ASIO Direct Monitoring" requests are dropped.
    g_DisableADM = 1;
    Queue(0x08000000u, Route(SECTION_INPUT, 0, 2));
    Tick();
    EXPECT_NEAR(0.0f, Get(Send(SECTION_INPUT, 0, 2)), 1e-3);
}

TEST_F(DeviceTickTest, AStereoHalfAloneAtTheEndWaitsForItsPartner) {
    Begin(4);
    Tick();
    Queue(0x10000000u, Route(SECTION_INPUT, 0, 2));
    Tick();
    EXPECT_FLOAT_EQ(-300.0f, Get(Send(SECTION_INPUT, 0, 2)));
    Queue(0x20000000u, Route(SECTION_INPUT, 1, 2));
    Tick();
    // Left at half, right at unity: 0 dB with balance to the right.
    EXPECT_NEAR(0.0f, Get(Send(SECTION_INPUT, 0, 2)), 1e-3);
    EXPECT_NEAR(0.5f, Get(Send(SECTION_INPUT, 0, 2, XP_PAN)), 1e-3);

    // A half whose partner never comes is applied alone on the next tick.
    Queue(0x20000000u, Route(SECTION_PLAYBACK, 2, 2));
    Tick();
    EXPECT_FLOAT_EQ(-300.0f, Get(Send(SECTION_PLAYBACK, 2, 2)));
    Tick();
    EXPECT_NEAR(0.0f, Get(Send(SECTION_PLAYBACK, 2, 2)), 1e-3);
}

TEST_F(DeviceTickTest, ASampleRateChangeResendsAndRebuildsTheRemotes) {
    Begin(4);
    for (int i = 0; i < 120; ++i)
        Tick();
    ASSERT_GT(model_.EnginePassCounter(), 0);
    model_.TakeClientDirty(kFirstRemoteClientId, 0, 1);
    fake_->rateIndex = 5;
    Tick();
    EXPECT_EQ(5, model_.GetSampleRateIndex(0));
    EXPECT_EQ(-4, model_.EnginePassCounter());
    EXPECT_FALSE(model_.IsRateChanged());  // set for one tick only
    EXPECT_EQ(1, model_.TakeClientDirty(kFirstRemoteClientId, 0, 1));
}

TEST_F(DeviceTickTest, NoControlModeClearsTheMonitorAssignmentsAndFreezes) {
    Begin(4);
    SetRaw(Global(GP_MAIN_B_CHANNEL), 2.0f);
    SetRaw(Global(GP_PHONES_1_CHAN), 4.0f);
    fake_->changeFlag = 1;
    fake_->modeFlag = 1;
    Tick();  // the first tick checks the status
    EXPECT_TRUE(model_.IsFrozen());
    EXPECT_FLOAT_EQ(-1.0f, Get(Global(GP_MAIN_B_CHANNEL)));
    EXPECT_FLOAT_EQ(-1.0f, Get(Global(GP_PHONES_1_CHAN)));
    EXPECT_EQ(0, Set(Send(SECTION_INPUT, 0, 2), -3.0f));
    // The next check comes 26 ticks later; leaving the mode sends everything again.
    fake_->changeFlag = 1;
    fake_->modeFlag = 0;
    const int inits = model_.deviceInits;
    for (int i = 0; i < 25; ++i)
        Tick();
    EXPECT_TRUE(model_.IsFrozen());
    Tick();
    EXPECT_FALSE(model_.IsFrozen());
    EXPECT_EQ(inits + 1, model_.deviceInits);
}

TEST_F(DeviceTickTest, StatusCheckRaisesThePreDelay) {
    Begin(4);
    SetRaw(Global(GP_PRE_DELAY_TIME), 5.0f);
    fake_->fxMinPreDelay = 40.0;
    Tick();
    EXPECT_FLOAT_EQ(40.0f, Get(Global(GP_PRE_DELAY_TIME)));
}

TEST_F(DeviceTickTest, RecallSetsTheMainLevelAndEndsDim) {
    Begin(4);
    SetRaw(Global(GP_RECALL_LEVEL), -12.0f);
    Set(OutputLevel(0), -3.0f);
    Set(Global(GP_DIM_ENABLE), 1.0f);
    EXPECT_EQ(1, model_.Recall(3));
    EXPECT_FLOAT_EQ(0.0f, Get(Global(GP_DIM_ENABLE)));
    EXPECT_FLOAT_EQ(-12.0f, Get(OutputLevel(0)));
}

TEST_F(DeviceTickTest, VolumeKnob) {
    Begin(4);
    SetRaw(Chan(SECTION_OUTPUT, 6, CP_STEREO), 0.0f);
    SetRaw(Chan(SECTION_OUTPUT, 7, CP_STEREO), 0.0f);
    SetRaw(Global(GP_MUTE_GLOBAL), 1.0f);
    // Mono output: the knob sets its level, unless the move is within 0.1 dB.
    model_.ApplyVolumeKnob(6, -20.0f);
    EXPECT_FLOAT_EQ(-20.0f, Get(OutputLevel(6)));
    model_.ApplyVolumeKnob(6, -20.05f);
    EXPECT_FLOAT_EQ(-20.0f, Get(OutputLevel(6)));
    // A muted output keeps its level.
    SetRaw(Chan(SECTION_OUTPUT, 6, CP_CHAN_MUTE), 1.0f);
    model_.ApplyVolumeKnob(6, -30.0f);
    EXPECT_FLOAT_EQ(-20.0f, Get(OutputLevel(6)));
    // Stereo pair at -10 dB, centred: the right side's knob moves the balance.
    SetRaw(OutputLevel(0), -10.0f);
    model_.ApplyVolumeKnob(1, -16.0206f);
    EXPECT_NEAR(-10.0f, Get(OutputLevel(0)), 1e-3);
    EXPECT_NEAR(-0.5f, Get(OutputLevel(0, XP_PAN)), 1e-3);
    // While the user works the mixer (here a remote), the knob is not followed.
    Set(OutputLevel(2), -5.0f, kFirstRemoteClientId);
    model_.ApplyVolumeKnob(2, -30.0f);
    EXPECT_FLOAT_EQ(-5.0f, Get(OutputLevel(2)));
}

}  // namespace
}  // namespace model_test
