// SetParamByAddress: admission rules and the linked effects of a counted change.

#include <gtest/gtest.h>

#include "model/level_math.h"
#include "model_fixture.h"

namespace model_test {
namespace {

// Exercises changes that arrive by address and checks what else in the model moves with them:
// partner channels, linked faders, saved levels and roles that shift from one channel to another.
// A test brings the model to a known state with SetRaw, makes the change under test with Set, and
// reads the results back with Get. A return of 1 means that the request was accepted, which is not
// the same as stored unchanged, since some accepted values are replaced or have no effect. The
// tests share the Main assignment made in SetUp and otherwise rely on the fixture's default state,
// where channel pairs start out stereo.
class SetByAddressTest : public ModelTest {
protected:
    // The base SetUp has to run first, because the store below it goes into the model that the
    // base prepares.
    void SetUp() override {
        ModelTest::SetUp();
        // Main on outputs 0/1, no Main B, outputs as the tests set them up.
        SetRaw(Global(GP_MAIN_CHANNEL), 0.0f, kNoSlot, -1, 1);
    }
    // The range includes both ends, and callers name both halves of a pair, so that neither half
    // is left stereo before the test begins.
    void MakeMono(int section, int first, int last) {
        for (int c = first; c <= last; ++c)
            SetRaw(Chan(section, c, CP_STEREO), 0.0f, kNoSlot, -1, 1);
    }
};

TEST_F(SetByAddressTest, ChoosingAPhonesOutputMakesItAStereoTalkbackPair) {
    // Outputs 2 to 5 start mono, so the stereo flags expected below can only come from the Phones
    // assignment.
    MakeMono(SECTION_OUTPUT, 2, 5);
    ASSERT_EQ(1, Set(Global(GP_PHONES_1_CHAN + 1), 2.0f));
    // The second assignment moves Phones 2 from output 2 to output 4, which lets the test see both
    // the gain of talkback on the new pair and its loss on the old one.
    ASSERT_EQ(1, Set(Global(GP_PHONES_1_CHAN + 1), 4.0f));
    EXPECT_TRUE(model_.IsStereo(4, SECTION_OUTPUT));
    EXPECT_TRUE(model_.IsStereo(5, SECTION_OUTPUT));
    EXPECT_EQ(1.0f, Get(Chan(SECTION_OUTPUT, 4, CP_TALKBACK_SEL)));
    EXPECT_EQ(1.0f, Get(Chan(SECTION_OUTPUT, 5, CP_TALKBACK_SEL)));
    EXPECT_EQ(0.0f, Get(Chan(SECTION_OUTPUT, 2, CP_TALKBACK_SEL))) << "the previous Phones 2";
}

TEST_F(SetByAddressTest, CueOnTheMonitorOutputTurnsCueOff) {
    ASSERT_EQ(1, Set(Global(GP_CUE_CHANNEL), 6.0f));
    EXPECT_EQ(6.0f, Get(Global(GP_CUE_CHANNEL)));
    // Output 0 is Main here. The request is accepted, but -1, the value for no cue output, is
    // stored in place of 0.
    ASSERT_EQ(1, Set(Global(GP_CUE_CHANNEL), 0.0f));
    EXPECT_EQ(-1.0f, Get(Global(GP_CUE_CHANNEL)));
}

TEST_F(SetByAddressTest, MonitorOutputsStayStereo) {
    // A refused request returns 0 and leaves the flag as it was. Output 0 is protected by its role
    // as Main; output 8 has no such role in this test and can be split.
    EXPECT_EQ(0, Set(Chan(SECTION_OUTPUT, 0, CP_STEREO), 0.0f));
    EXPECT_TRUE(model_.IsStereo(0, SECTION_OUTPUT));
    EXPECT_EQ(1, Set(Chan(SECTION_OUTPUT, 8, CP_STEREO), 0.0f));
    EXPECT_FALSE(model_.IsStereo(8, SECTION_OUTPUT));
    EXPECT_FALSE(model_.IsStereo(9, SECTION_OUTPUT)) << "the partner follows";
}

TEST_F(SetByAddressTest, MainBFollowsMainWhileLinked) {
    SetRaw(Global(GP_MAIN_B_CHANNEL), 2.0f, kNoSlot, -1, 1);
    SetRaw(OutputLevel(0), -10.0f, kNoSlot, -1, 1);
    SetRaw(OutputLevel(2), -20.0f, kNoSlot, -1, 1);
    ASSERT_EQ(1, Set(OutputLevel(0), -6.0f));
    // The step is carried over, not the level: Main goes from -10 to -6, which is +4 dB, so Main B
    // goes from -20 to -16.
    EXPECT_FLOAT_EQ(-16.0f, Get(OutputLevel(2)));
    EXPECT_FLOAT_EQ(-16.0f, Get(OutputLevel(3))) << "Main B's right channel";
    EXPECT_FLOAT_EQ(-6.0f, Get(OutputLevel(1))) << "main's own partner";

    // The raw store drops Main without moving Main B, which stays at -16. The next Set is a rise
    // of 280 dB on paper, yet Main B may only climb by 2, to -14.
    SetRaw(OutputLevel(0), -300.0f, kNoSlot, -1, 1);
    ASSERT_EQ(1, Set(OutputLevel(0), -20.0f));
    EXPECT_FLOAT_EQ(-14.0f, Get(OutputLevel(2))) << "up from far below: 2 dB only";

    SetRaw(Global(GP_LINK_MAIN_AB), 0.0f);
    ASSERT_EQ(1, Set(OutputLevel(0), -30.0f));
    EXPECT_FLOAT_EQ(-14.0f, Get(OutputLevel(2))) << "unlinked";
}

TEST_F(SetByAddressTest, SwitchingOnAFaderGroupLimitsItsMembers) {
    // Membership is a bit in the send's group flags. Two sends get the bit and a third does not,
    // so the limits can be told apart from a change to all sends.
    const float bit = static_cast<float>(GROUP_BIT_TABLE[GB_FADER_GROUP_1]);
    SetRaw(Send(0, 2, 4, XP_GROUP_FLAGS), bit);
    SetRaw(Send(0, 2, 4), 6.5f);
    SetRaw(Send(0, 6, 8, XP_GROUP_FLAGS), bit);
    SetRaw(Send(0, 6, 8), -250.0f);
    SetRaw(Send(0, 8, 8), 9.0f);
    ASSERT_EQ(1, Set(Global(GP_FADER_GROUP_1), 1.0f));
    // Above the top, 6.5 comes down to 6; far down, -250 goes to the floor of -300. The third send
    // keeps 9, a level that the limit would have cut had it been applied there.
    EXPECT_FLOAT_EQ(6.0f, Get(Send(0, 2, 4)));
    EXPECT_FLOAT_EQ(-300.0f, Get(Send(0, 6, 8)));
    EXPECT_FLOAT_EQ(9.0f, Get(Send(0, 8, 8))) << "not a member";
}

TEST_F(SetByAddressTest, DimLowersMainAndRestoresIt) {
    SetRaw(OutputLevel(0), -10.0f, kNoSlot, -1, 1);
    // Switching dim on stores the present level, -10, in GP_DIM_PREV_LEVEL before Main reads -30.
    // Switching it off brings that -10 back.
    ASSERT_EQ(1, Set(Global(GP_DIM_ENABLE), 1.0f));
    EXPECT_FLOAT_EQ(-30.0f, Get(OutputLevel(0)));
    EXPECT_FLOAT_EQ(-10.0f, Get(Global(GP_DIM_PREV_LEVEL)));
    ASSERT_EQ(1, Set(Global(GP_DIM_ENABLE), 0.0f));
    EXPECT_FLOAT_EQ(-10.0f, Get(OutputLevel(0)));
}

TEST_F(SetByAddressTest, DspResources) {
    MakeMono(SECTION_INPUT, 0, 1);
    // The mask becomes 0xFFFE: only bit 0 is taken away. Channels 0 and 1 were made mono first so
    // that the answer for channel 0 depends on that bit.
    model_.NarrowDspResources(0xFFFF & ~0x1u);
    EXPECT_EQ(0, Set(Chan(0, 0, CP_LC_ENABLE), 1.0f));
    EXPECT_EQ(1, Set(Chan(0, 0, CP_LC_ENABLE), 0.0f)) << "switching off needs nothing";
    EXPECT_EQ(1, Set(Chan(0, 0, CP_EQU_ENABLE), 1.0f));
    EXPECT_EQ(0, Set(Chan(0, 0, CP_LC_ENABLE), 1.0f)) << "no sharing on this model";
    EXPECT_EQ(1, Set(Chan(0, 2, CP_LC_ENABLE), 1.0f)) << "a stereo channel needs bit 2";

    TestModel shared;
    // The flags are set before Init, so that they are in place when the model is set up.
    shared.featureFlags = 0x20000;  // type 5's model bit: low cut and equaliser share
    ASSERT_EQ(1, shared.Init("Pocketra (1)", 5, 0, 0));
    LoadDefaults(shared);
    shared.SetParam(shared.ChannelRecord(0, 0, CP_STEREO), 0.0f, kNoSlot, -1, 1);
    shared.NarrowDspResources(0xFFFF & ~0x1u);
    ParamAddress lc = Chan(0, 0, CP_LC_ENABLE);
    // The order matters here. Low cut is refused while the equaliser is off and accepted once it
    // is on, because the two then share one resource. The model above refuses low cut in both
    // cases.
    EXPECT_EQ(0, shared.SetParamByAddress(&lc, 1.0f, 0, 0));
    ParamAddress eq = Chan(0, 0, CP_EQU_ENABLE);
    EXPECT_EQ(1, shared.SetParamByAddress(&eq, 1.0f, 0, 0));
    EXPECT_EQ(1, shared.SetParamByAddress(&lc, 1.0f, 0, 0));

    model_.recordEnableAllowed = 0;
    EXPECT_EQ(0, Set(Chan(0, 4, CP_RECORD_ENABLE), 1.0f));
}

TEST_F(SetByAddressTest, GroupFlagRequests) {
    // For a group flag request, Query names the flag to switch. Neither 21 nor -1 names one, so
    // both are refused.
    ParamAddress flags = Send(0, 2, 4, XP_GROUP_FLAGS, 21);
    EXPECT_EQ(0, Set(flags, 1.0f));
    flags.Query = -1;
    EXPECT_EQ(0, Set(flags, 1.0f));
    flags.Query = GB_FADER_GROUP_1;
    EXPECT_EQ(1, Set(flags, 1.0f));
    // The second numbered group returns 1 but adds nothing: the send keeps only the bit of the
    // first. Query 30, used next, reads the whole flag word instead of one flag.
    flags.Query = GB_FADER_GROUP_1 + 1;
    EXPECT_EQ(1, Set(flags, 1.0f));
    flags.Query = 30;
    EXPECT_EQ(static_cast<float>(GROUP_BIT_TABLE[GB_FADER_GROUP_1]), Get(flags))
        << "one numbered fader group per send";
    flags.Query = GB_MUTE;
    EXPECT_EQ(1, Set(flags, 1.0f));
    // With the group bit removed, only the mute bit is left, and the whole word reads 1.
    flags.Query = GB_FADER_GROUP_1;
    EXPECT_EQ(1, Set(flags, 0.0f));
    flags.Query = 30;
    EXPECT_EQ(1.0f, Get(flags));
    ParamAddress solo = OutputLevel(4, XP_GROUP_FLAGS, GB_SOLO);
    EXPECT_EQ(1, Set(solo, 1.0f));
    solo.Query = 30;
    EXPECT_EQ(0.0f, Get(solo)) << "outputs take no solo";
}

TEST_F(SetByAddressTest, StereoSendsFollowTheirPartnerAndSourceFader) {
    ASSERT_EQ(1, Set(Send(0, 4, 6), -10.0f));
    EXPECT_FLOAT_EQ(-10.0f, Get(Send(0, 5, 6)));
    // The source fader is derived from the sends. After the first change it shows -10; the second
    // send at -20 leaves it there, at the higher of the two.
    EXPECT_FLOAT_EQ(-10.0f, Get(SourceFader(0, 4)));
    ASSERT_EQ(1, Set(Send(0, 4, 8), -20.0f));
    EXPECT_FLOAT_EQ(-10.0f, Get(SourceFader(0, 4)));
    // Moving the source fader moves every send.
    ASSERT_EQ(1, Set(SourceFader(0, 4), -13.0f));
    // The fader went from -10 to -13, so each send moves by -3 dB and the balance between them is
    // kept: -10 to -13 and -20 to -23.
    EXPECT_FLOAT_EQ(-13.0f, Get(Send(0, 4, 6)));
    EXPECT_FLOAT_EQ(-23.0f, Get(Send(0, 4, 8)));
    EXPECT_FLOAT_EQ(-23.0f, Get(Send(0, 5, 8)));
}

TEST_F(SetByAddressTest, TheFxSendFollowsTheSourceFadersLevelNotItsPan) {
    ASSERT_EQ(1, Set(Send(0, 4, 6), -10.0f));
    SetRaw(Chan(0, 4, CP_REV_SEND), -20.0f);
    ASSERT_EQ(1, Set(SourceFader(0, 4), -13.0f));
    // The FX send takes the same -3 dB step as the fader, -20 to -23. Only channel 4 was prepared,
    // so channel 5 must receive the resulting value rather than a step of its own.
    EXPECT_FLOAT_EQ(-23.0f, Get(Chan(0, 4, CP_REV_SEND)));
    EXPECT_FLOAT_EQ(-23.0f, Get(Chan(0, 5, CP_REV_SEND))) << "the stereo partner";
    ASSERT_EQ(1, Set(SourceFader(0, 4, XP_PAN), 0.8f));
    EXPECT_FLOAT_EQ(0.8f, Get(Send(0, 4, 6, XP_PAN)));
    // A pan change reaches the sends' pan but must not be read as a step in dB, so the FX send
    // stays at -23.
    EXPECT_FLOAT_EQ(-23.0f, Get(Chan(0, 4, CP_REV_SEND)));
}

TEST_F(SetByAddressTest, MuteFxSavesAndRestoresTheReturn) {
    SetRaw(Chan(SECTION_OUTPUT, 0, CP_REV_RETURN), -8.0f, kNoSlot, -1, 1);
    ASSERT_EQ(1, Set(Global(GP_MUTE_FX), 1.0f));
    // Muting parks the return at -65 and keeps the earlier -8 in GP_LAST_FX_LEVEL.
    EXPECT_FLOAT_EQ(-65.0f, Get(Chan(SECTION_OUTPUT, 0, CP_REV_RETURN)));
    EXPECT_FLOAT_EQ(-8.0f, Get(Global(GP_LAST_FX_LEVEL)));
    ASSERT_EQ(1, Set(Chan(SECTION_OUTPUT, 0, CP_REV_RETURN), -20.0f));
    EXPECT_EQ(0.0f, Get(Global(GP_MUTE_FX))) << "raising the return unmutes";
}

TEST_F(SetByAddressTest, TalkAndListenChannels) {
    SetRaw(Send(0, 2, 4), -12.0f);
    ASSERT_EQ(1, Set(Global(GP_TALK_CHANNEL), 2.0f));
    // Becoming the talk channel sets the input's sends to 0 dB, over the -12 prepared above. When
    // the role moves to input 6, input 2 falls to -300; the old -12 does not come back.
    EXPECT_EQ(0.0f, Get(Send(0, 2, 4)));
    EXPECT_EQ(0.0f, Get(Send(0, 2, 9)));
    ASSERT_EQ(1, Set(Global(GP_TALK_CHANNEL), 6.0f));
    EXPECT_EQ(-300.0f, Get(Send(0, 2, 4)));
    ASSERT_EQ(1, Set(Global(GP_LISTEN_CHANNEL), 8.0f));
    EXPECT_EQ(0.0f, Get(SourceFader(0, 8)));
}

TEST_F(SetByAddressTest, RoomTablesFollowTheAlgorithm) {
    ASSERT_EQ(1, Set(Global(GP_ALGORITHM), 2.0f));
    ASSERT_EQ(1, Set(Global(GP_ROOM_SCALE), 1.7f));
    ASSERT_EQ(1, Set(Global(GP_ALGORITHM), 7.0f));
    ASSERT_EQ(1, Set(Global(GP_ROOM_SCALE), 2.4f));
    ASSERT_EQ(1, Set(Global(GP_ALGORITHM), 2.0f));
    // The room scale is kept per algorithm. Algorithm 7 stored 2.4 in its own entry, so returning
    // to 2 finds 1.7 again.
    EXPECT_FLOAT_EQ(1.7f, Get(Global(GP_ROOM_SCALE)));
    ASSERT_EQ(1, Set(Global(GP_ALGORITHM), 20.0f));
    ASSERT_EQ(1, Set(Global(GP_ROOM_SCALE), 2.9f));
    EXPECT_FLOAT_EQ(2.9f, model_.GetRoomTable(0, 14)) << "an algorithm beyond the table uses 14";
}

// ---------------------------------------------------------------------------------------------
// Pair conversion

TEST_F(SetByAddressTest, OutputPairToStereoMergesAStereoSourcesSends) {
    struct Case {
        float msCoding;
        float expected;
    };
    // The mean of -10 and -20 dB is -15. With MS coding that mean is the result; without it
    // another 6.02 dB is taken off, giving -21.02. The tolerance is tight enough to tell 6.02 from
    // the exact 6.0206.
    const Case cases[] = {{0.0f, -21.02f}, {1.0f, -15.0f}};
    for (const Case& c : cases) {
        // Each pass has to split the pair again, because the pass before left it stereo.
        MakeMono(SECTION_OUTPUT, 6, 7);
        SetRaw(Chan(0, 4, CP_MS_CODING), c.msCoding, kNoSlot, -1, 1);
        SetRaw(Send(0, 4, 6), -10.0f, kNoSlot, -1, 1);
        SetRaw(Send(0, 4, 7), -20.0f, kNoSlot, -1, 1);
        ASSERT_EQ(1, Set(Chan(SECTION_OUTPUT, 6, CP_STEREO), 1.0f));
        EXPECT_NEAR(c.expected, Get(Send(0, 4, 6)), 1e-4) << c.msCoding;
        EXPECT_NEAR(c.expected, Get(Send(0, 5, 6)), 1e-4) << "partner source synced";
        EXPECT_TRUE(model_.IsStereo(7, SECTION_OUTPUT));
    }
    EXPECT_GT(model_.pairInvalidations, 0);
}

TEST_F(SetByAddressTest, OutputPairToMonoSplitsAMonoSourceByItsPan) {
    MakeMono(SECTION_INPUT, 0, 1);
    SetRaw(Send(0, 0, 6), 0.0f, kNoSlot, -1, 1);
    SetRaw(Send(0, 0, 6, XP_PAN), -1.0f, kNoSlot, -1, 1);
    ASSERT_EQ(1, Set(Chan(SECTION_OUTPUT, 6, CP_STEREO), 0.0f));
    // Pan -1 puts the full level on output 6, so the split neither raises nor lowers what is heard
    // on the left.
    EXPECT_NEAR(0.0f, Get(Send(0, 0, 6)), 1e-4);
    EXPECT_LT(Get(Send(0, 0, 7)), -200.0f) << "hard left leaves the right output silent";
    // And back: the two sends merge into level and pan again.
    ASSERT_EQ(1, Set(Chan(SECTION_OUTPUT, 6, CP_STEREO), 1.0f));
    EXPECT_NEAR(0.0f, Get(Send(0, 0, 6)), 1e-3);
    EXPECT_NEAR(-1.0f, Get(Send(0, 0, 6, XP_PAN)), 1e-3);
}

TEST_F(SetByAddressTest, SourcePairConversionKeepsTheHeardLevel) {
    MakeMono(SECTION_INPUT, 2, 3);
    MakeMono(SECTION_OUTPUT, 10, 11);
    // Into a stereo output pair: two mono sends at 0 and -6 dB.
    SetRaw(Send(0, 2, 4), 0.0f, kNoSlot, -1, 1);
    // The dB value is computed rather than written as -6, so that the amplitude ratio is exactly
    // one half and the pan expected below comes out even.
    SetRaw(Send(0, 3, 4), static_cast<float>(LinearToDb(0.5)), kNoSlot, -1, 1);
    SetRaw(Send(0, 2, 10), -10.0f, kNoSlot, -1, 1);
    SetRaw(Send(0, 3, 10), -10.0f, kNoSlot, -1, 1);
    ASSERT_EQ(1, Set(Chan(0, 2, CP_STEREO), 1.0f));
    // The louder send gives the level, and the pan follows from the ratio: amplitudes 1.0 and 0.5
    // give 0.5 - 1.0 = -0.5, towards the louder left side. Into a mono output two equal sends at
    // -10 add up, hence +6.02.
    EXPECT_NEAR(0.0f, Get(Send(0, 2, 4)), 1e-4);
    EXPECT_NEAR(-0.5f, Get(Send(0, 2, 4, XP_PAN)), 1e-4);
    EXPECT_NEAR(-10.0f + 6.02f, Get(Send(0, 2, 10)), 1e-4) << "into a mono output";
    EXPECT_EQ(1.0f, Get(Chan(0, 3, CP_STEREO)));
    EXPECT_EQ(1.0f, Get(Chan(0, 2, CP_WIDTH)));

    ASSERT_EQ(1, Set(Chan(0, 2, CP_STEREO), 0.0f));
    // Splitting reverses the merge: level 0 with pan -0.5 gives amplitudes 1.0 and 0.5 again, and
    // the mono output's -3.98 drops by 6.02 to -10.
    EXPECT_NEAR(0.0f, Get(Send(0, 2, 4)), 1e-4);
    EXPECT_NEAR(LinearToDb(0.5), Get(Send(0, 3, 4)), 1e-4);
    EXPECT_NEAR(-10.0f, Get(Send(0, 2, 10)), 1e-3);
}

TEST_F(SetByAddressTest, PlaybackPairBeyondTheInputsConvertsSafely) {
    // Type 13 has 10 inputs and 20 playbacks: playback 15 has no input record.
    TestModel m;
    ASSERT_EQ(1, m.Init("ZNTX Kelto (1)", 13, 0, 0));
    LoadDefaults(m);
    ParamAddress stereo = Chan(SECTION_PLAYBACK, 15, CP_STEREO);
    m.SetParam(m.ResolveAddress(&stereo), 0.0f, kNoSlot, -1, 1);
    // The request names the odd half of the pair, and the flag is then read on playback 14, its
    // even half.
    EXPECT_EQ(1, m.SetParamByAddress(&stereo, 1.0f, 0, 0));
    EXPECT_TRUE(m.IsStereo(14, SECTION_PLAYBACK));
}

}  // namespace
}  // namespace model_test
