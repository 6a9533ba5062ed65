// The hardware-mix engine: when passes are full, and the gains it hands to the device for
// balance, pan, Speaker B, mute groups, solo, hardware volumes and loopback.

#include <cmath>

#include "engine_fixture.h"
#include "model/level_math.h"

namespace model_test {
namespace {

class MixEngineTest : public EngineTest {
protected:
    // A send of an input at level dB (both halves of a stereo pair share it).
    void SendAt(int input, int output, float dB) {
        SetRaw(Send(SECTION_INPUT, input, output), dB);
        if (model_.IsStereo(input, SECTION_INPUT))
            SetRaw(Send(SECTION_INPUT, input ^ 1, output), dB);
    }
    void OwnLevel(int output, float dB, float pan = 0.0f) {
        SetRaw(OutputLevel(output), dB);
        SetRaw(OutputLevel(output, XP_PAN), pan);
    }
    void MakeMono(int section, int pairStart) {
        SetRaw(Chan(section, pairStart, CP_STEREO), 0.0f);
        SetRaw(Chan(section, pairStart + 1, CP_STEREO), 0.0f);
    }
};

TEST_F(MixEngineTest, AChangeBringsFiveFullPassesThenOneEveryEleventh) {
    Begin(4);
    // After the open: a hundred full passes.
    int full = 0;
    while (model_.RunMixEngine(0) == 1 && full < 200)
        ++full;
    EXPECT_EQ(100, full);

    Set(Send(SECTION_INPUT, 0, 4), -10.0f);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(1, model_.RunMixEngine(0)) << i;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(0, model_.RunMixEngine(0)) << i;
    EXPECT_EQ(1, model_.RunMixEngine(0));

    // A change during the hundred passes after an open does not cut them short.
    model_.InstallDevice(std::make_unique<FakeCardIO>());
    model_.RunMixEngine(0);
    Set(Send(SECTION_INPUT, 0, 4), -12.0f);
    model_.RunMixEngine(0);
    EXPECT_LT(model_.EnginePassCounter(), -90);
}

TEST_F(MixEngineTest, DeviceWritesBringMoreFullPasses) {
    Begin(4);
    Settle();
    while (model_.EnginePassCounter() != 10)
        model_.RunMixEngine(0);
    // A write during the periodic full pass asks for three more.
    fake_->MarkWritten();
    EXPECT_EQ(1, model_.RunMixEngine(0));
    EXPECT_EQ(-2, model_.EnginePassCounter());
    // A write during the passes after a change does not shorten them.
    Set(Send(SECTION_INPUT, 0, 4), -10.0f);
    fake_->MarkWritten();
    model_.RunMixEngine(0);
    EXPECT_EQ(-4, model_.EnginePassCounter());
}

TEST_F(MixEngineTest, StereoOutputBalanceGivesSideFactors) {
    Begin(4);
    OwnLevel(0, 0.0f, 0.5f);
    OwnLevel(2, 0.0f, -0.25f);
    model_.RunMixEngine(0);
    EXPECT_FLOAT_EQ(0.5f, model_.GetOutputGainFactor(0));
    EXPECT_FLOAT_EQ(1.0f, model_.GetOutputGainFactor(1));
    EXPECT_FLOAT_EQ(1.0f, model_.GetOutputGainFactor(2));
    EXPECT_FLOAT_EQ(0.75f, model_.GetOutputGainFactor(3));
    // The base model hands the own gains to the device object.
    EXPECT_NEAR(0.5, fake_->Gain(2, 0, 0), 1e-4);
    EXPECT_NEAR(1.0, fake_->Gain(2, 0, 1), 1e-4);
}

TEST_F(MixEngineTest, MonoSourcePansWithConstantPowerIntoStereoOutput) {
    Begin(4);
    MakeMono(SECTION_INPUT, 0);
    SendAt(0, 4, 0.0f);
    SetRaw(Send(SECTION_INPUT, 1, 4, XP_PAN), -1.0f);
    SendAt(1, 4, -6.0f);
    model_.RunMixEngine(0);
    EXPECT_NEAR(0.7071, fake_->Gain(0, 0, 4), 1e-3);
    EXPECT_NEAR(0.7071, fake_->Gain(0, 0, 5), 1e-3);
    EXPECT_NEAR(DbToGain(-6.0f), fake_->Gain(0, 1, 4), 1e-3);
    EXPECT_NEAR(0.0, fake_->Gain(0, 1, 5), 1e-4);

    // Into a mono output a mono source plays at its send level.
    MakeMono(SECTION_OUTPUT, 6);
    SendAt(0, 7, -6.0f);
    Set(Send(SECTION_INPUT, 2, 4), -20.0f);
    model_.RunMixEngine(0);
    EXPECT_NEAR(DbToGain(-6.0f), fake_->Gain(0, 0, 7), 1e-3);
}

TEST_F(MixEngineTest, StereoSourceWidthAndPhase) {
    Begin(4);
    SendAt(2, 4, 0.0f);
    SetRaw(Chan(SECTION_INPUT, 2, CP_WIDTH), 0.0f);
    SetRaw(Chan(SECTION_INPUT, 3, CP_PHASE_INVERT), 1.0f);
    model_.RunMixEngine(0);
    // Width 0: both channels half on both sides; the inverted channel carries its sign.
    EXPECT_NEAR(0.5, fake_->Gain(0, 2, 4), 1e-4);
    EXPECT_NEAR(0.5, fake_->Gain(0, 2, 5), 1e-4);
    EXPECT_NEAR(-0.5, fake_->Gain(0, 3, 4), 1e-4);
    EXPECT_NEAR(-0.5, fake_->Gain(0, 3, 5), 1e-4);
}

TEST_F(MixEngineTest, MonoMainOutAndPflFoldTheMainMix) {
    Begin(4);
    SendAt(0, 0, 0.0f);
    SendAt(2, 0, 0.0f);
    Set(Global(GP_MONO_MAIN_OUT), 1.0f);
    model_.RunMixEngine(0);
    // Each channel of a stereo source is heard at half on both sides.
    EXPECT_NEAR(0.5, fake_->Gain(0, 0, 0), 1e-4);
    EXPECT_NEAR(0.5, fake_->Gain(0, 0, 1), 1e-4);
    EXPECT_NEAR(0.5, fake_->Gain(0, 1, 0), 1e-4);
    // PFL on the monitor (main) output: only the listened source, at unity.
    Set(Global(GP_MONO_MAIN_OUT), 0.0f);
    SetRaw(Global(GP_PFL_MODE), 1.0f);
    SetRaw(Chan(SECTION_INPUT, 2, CP_PF_LISTEN), 1.0f);
    model_.RunMixEngine(0);
    EXPECT_NEAR(0.0, fake_->Gain(0, 0, 0), 1e-4);
    EXPECT_NEAR(1.0, fake_->Gain(0, 2, 0), 1e-4);
    EXPECT_EQ(1, model_.IsMonitorOverride(0));
}

TEST_F(MixEngineTest, SpeakerBSwitchesBetweenMainAndMainB) {
    Begin(4);
    SetRaw(Global(GP_MAIN_B_CHANNEL), 2.0f);
    OwnLevel(0, 0.0f);
    OwnLevel(2, 0.0f);
    struct Case {
        float speakerB;
        double main;
        double mainB;
    };
    for (const Case& c : {Case{1.0f, 0.0, 1.0}, Case{0.0f, 1.0, 0.0}}) {
        Set(Global(GP_SPEAKER_B_SELECT), c.speakerB);
        SetRaw(Global(GP_MAIN_B_CHANNEL), 2.0f);
        model_.RunMixEngine(0);
        EXPECT_NEAR(c.main, fake_->Gain(2, 0, 0), 1e-4) << c.speakerB;
        EXPECT_NEAR(c.main, fake_->Gain(2, 0, 1), 1e-4) << c.speakerB;
        EXPECT_NEAR(c.mainB, fake_->Gain(2, 0, 2), 1e-4) << c.speakerB;
        EXPECT_NEAR(c.mainB, model_.GetOutputGainFactor(3), 1e-4) << c.speakerB;
    }
}

TEST_F(MixEngineTest, MuteGroupAndSoloSilenceSends) {
    Begin(4);
    SendAt(0, 4, 0.0f);
    SendAt(2, 4, 0.0f);
    SetRaw(Send(SECTION_INPUT, 0, 4, XP_GROUP_FLAGS), 0x2);
    SetRaw(Send(SECTION_INPUT, 1, 4, XP_GROUP_FLAGS), 0x2);
    struct Case {
        float muteGroup1;
        std::uint32_t flags2;  // group flags of input pair 2/3
        double gain0;
        double gain2;
    };
    const Case cases[] = {
        {1.0f, 0x0, 0.0, 1.0},   // mute group 1 on: its member is silent
        {0.0f, 0x0, 1.0, 1.0},   // off: both play
        {0.0f, 0x40, 0.0, 1.0},  // "Solo Global" with one soloed send: the others are silent
    };
    for (const Case& c : cases) {
        SetRaw(Global(GP_MUTE_GROUP_1), c.muteGroup1);
        SetRaw(Send(SECTION_INPUT, 2, 4, XP_GROUP_FLAGS), static_cast<float>(c.flags2));
        SetRaw(Send(SECTION_INPUT, 3, 4, XP_GROUP_FLAGS), static_cast<float>(c.flags2));
        model_.RunMixEngine(0);
        EXPECT_NEAR(c.gain0, fake_->Gain(0, 0, 4), 1e-4) << c.muteGroup1 << " " << c.flags2;
        EXPECT_NEAR(c.gain2, fake_->Gain(0, 2, 4), 1e-4) << c.muteGroup1 << " " << c.flags2;
    }
    EXPECT_EQ(0x42u, model_.GroupBitsInUseCache() & 0x42u);
}

TEST_F(MixEngineTest, CueReplacesTheMonitorMixAndTalkbackDimsTheOthers) {
    Begin(4);
    SendAt(0, 4, 0.0f);   // heard in output 4's mix
    SendAt(2, 0, -6.0f);  // main mix
    // Cue output 4 on the main output (no phones cue).
    SetRaw(Global(GP_CUE_CHANNEL), 4.0f);
    model_.RunMixEngine(0);
    EXPECT_NEAR(1.0, fake_->Gain(0, 0, 0), 1e-4);
    EXPECT_NEAR(0.0, fake_->Gain(0, 2, 0), 1e-4);
    EXPECT_EQ(0, model_.IsMonitorOverride(0));

    // Talkback into output 4: the talk input is heard at 0.7, every other source dimmed.
    SetRaw(Global(GP_CUE_CHANNEL), -1.0f);
    MakeMono(SECTION_INPUT, 6);
    SetRaw(Global(GP_TALK_CHANNEL), 6.0f);
    SendAt(6, 4, 0.0f);
    SetRaw(Chan(SECTION_OUTPUT, 4, CP_TALKBACK_SEL), 1.0f);
    SetRaw(Global(GP_TALK_DIM), -20.0f);
    SetRaw(Global(GP_TALKBACK), 1.0f);
    model_.RunMixEngine(0);
    EXPECT_NEAR(0.7, fake_->Gain(0, 6, 4), 1e-4);
    EXPECT_NEAR(0.1, fake_->Gain(0, 0, 4), 1e-4);
    EXPECT_EQ(1, model_.IsMonitorOverride(4));
    // Without talkback the talk input stays out of every mix.
    SetRaw(Global(GP_TALKBACK), 0.0f);
    model_.RunMixEngine(0);
    EXPECT_NEAR(0.0, fake_->Gain(0, 6, 4), 1e-4);
    EXPECT_NEAR(1.0, fake_->Gain(0, 0, 4), 1e-4);
}

TEST_F(MixEngineTest, HardwareVolumeMovesOnlyBeyondATenthOfADecibel) {
    Begin(5, 0x20000);
    Settle();
    struct Step {
        float dB;
        bool sent;
    };
    const Step steps[] = {{-10.0f, true}, {-10.05f, false}, {-10.5f, true}, {-300.0f, true}};
    for (const Step& s : steps) {
        const int before = fake_->volumeWrites;
        Set(OutputLevel(0), s.dB);
        model_.RunMixEngine(0);
        EXPECT_EQ(s.sent, fake_->volumeWrites > before) << s.dB;
    }
    EXPECT_FLOAT_EQ(-300.0f, fake_->Volume(0));
    // A muted side goes to -91 dB.
    MakeMono(SECTION_OUTPUT, 2);
    Set(OutputLevel(2), -3.0f);
    model_.RunMixEngine(0);
    EXPECT_FLOAT_EQ(-3.0f, fake_->Volume(2));
    SetRaw(Global(GP_MUTE_GLOBAL), 1.0f);
    Set(Chan(SECTION_OUTPUT, 2, CP_CHAN_MUTE), 1.0f);
    model_.RunMixEngine(0);
    EXPECT_FLOAT_EQ(-91.0f, fake_->Volume(2));
}

TEST_F(MixEngineTest, LoopbackMaskSkipsThePocketrasSecondPair) {
    Begin(5, 0x20000);
    Settle();
    Set(Chan(SECTION_OUTPUT, 4, CP_LOOPBACK), 1.0f);
    Set(Chan(SECTION_OUTPUT, 0, CP_LOOPBACK), 1.0f);
    model_.RunMixEngine(0);
    // Outputs 0/1 and 4/5 (stereo pairs) are bits 0, 1, 2, 3: outputs 2 and 3 have none.
    EXPECT_EQ(1, fake_->loopbackWrites);
    EXPECT_EQ(0xF, fake_->loopbackMask);
    // Nothing changed: nothing is sent again.
    Set(Send(SECTION_INPUT, 0, 0), -3.0f);
    model_.RunMixEngine(0);
    EXPECT_EQ(1, fake_->loopbackWrites);
}

TEST_F(MixEngineTest, WithoutDeviceObjectOnlyTheCounterMoves) {
    Begin(4);
    model_.InstallDevice(nullptr);
    const int before = model_.EnginePassCounter();
    EXPECT_EQ(0, model_.RunMixEngine(0));
    EXPECT_EQ(before + 1, model_.EnginePassCounter());
}

}  // namespace
}  // namespace model_test
