// Matrix operations: derived source faders, FX sends, fader and mirror groups, copies.

#include <gtest/gtest.h>

#include "model_fixture.h"

namespace model_test {
namespace {

// Main output 0 is assigned, and inputs 0 and 1 are split into mono channels so that each can have
// sends of its own.
class MatrixTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        SetRaw(Global(GP_MAIN_CHANNEL), 0.0f, kNoSlot, -1, 1);
        SetRaw(Chan(0, 0, CP_STEREO), 0.0f, kNoSlot, -1, 1);
        SetRaw(Chan(0, 1, CP_STEREO), 0.0f, kNoSlot, -1, 1);
    }
};

// The loudest send, 0 dB into output 6, does not count because that output has CP_NO_TRIM set, so
// the fader takes -10 from the remaining -10 and -20. UpdateSourceFader takes the channel before
// the section, the reverse of SourceFader.
TEST_F(MatrixTest, SourceFaderIsTheHighestCountedSend) {
    SetRaw(Send(0, 0, 2), -10.0f);
    SetRaw(Send(0, 0, 4), -20.0f);
    SetRaw(Send(0, 0, 6), 0.0f);
    SetRaw(Chan(SECTION_OUTPUT, 6, CP_NO_TRIM), 1.0f);
    EXPECT_EQ(1, model_.UpdateSourceFader(0, 0, kNoSlot, 1));
    EXPECT_FLOAT_EQ(-10.0f, Get(SourceFader(0, 0)));
    EXPECT_EQ(0, model_.UpdateSourceFader(1, 0, kNoSlot, 1));
    // With no send up the fader rests at -65, not at the -300 of a send that is off.
    EXPECT_FLOAT_EQ(-65.0f, Get(SourceFader(0, 1)));
    EXPECT_EQ(0, model_.UpdateSourceFader(0, SECTION_OUTPUT, kNoSlot, 1));
}

TEST_F(MatrixTest, FxSendFollowsOnlyRealChanges) {
    SetRaw(Chan(0, 0, CP_REV_SEND), -20.0f);
    // A change as small as 0.05 dB is ignored, so the FX send does not creep.
    model_.OffsetFxSend(0, 0, 0.05f);
    EXPECT_FLOAT_EQ(-20.0f, Get(Chan(0, 0, CP_REV_SEND)));
    model_.OffsetFxSend(0, 0, -3.0f);
    EXPECT_FLOAT_EQ(-23.0f, Get(Chan(0, 0, CP_REV_SEND)));
    SetRaw(Chan(0, 0, CP_REV_SEND), -300.0f);
    model_.OffsetFxSend(0, 0, 5.0f);
    EXPECT_FLOAT_EQ(-300.0f, Get(Chan(0, 0, CP_REV_SEND))) << "an FX send that is off stays off";
    // Playbacks addressed as inputs, and the stereo partner.
    SetRaw(Chan(SECTION_PLAYBACK, 2, CP_REV_SEND), -10.0f);
    // The old level of -300 counts as -65, so the change is 65 dB and -10 becomes 55. The result
    // is not capped here.
    model_.OffsetFxSendByChange(model_.InputCount() + 2, 0, -300.0f, 0.0f);
    EXPECT_FLOAT_EQ(55.0f, Get(Chan(SECTION_PLAYBACK, 2, CP_REV_SEND)));
    EXPECT_FLOAT_EQ(55.0f, Get(Chan(SECTION_PLAYBACK, 3, CP_REV_SEND)));
}

TEST_F(MatrixTest, LinkRevLetsTheFxSendFollowTheSourceFader) {
    g_LinkRev = 1;
    // This first move lifts the source fader from its floor, so the FX send gets its value only
    // afterwards. The second move, from -10 to -14, then shifts it by just -4.
    ASSERT_EQ(1, Set(Send(0, 0, 2), -10.0f));
    SetRaw(Chan(0, 0, CP_REV_SEND), -20.0f);
    ASSERT_EQ(1, Set(Send(0, 0, 2), -14.0f));
    EXPECT_FLOAT_EQ(-24.0f, Get(Chan(0, 0, CP_REV_SEND)));
}

TEST_F(MatrixTest, FaderGroupMovesItsMembers) {
    // The group's switch and its bit use the same offset, here 1. A send follows when its flags
    // hold the bit and the group is switched on.
    const float bit = static_cast<float>(GROUP_BIT_TABLE[GB_FADER_GROUP_1 + 1]);
    SetRaw(Global(GP_FADER_GROUP_1 + 1), 1.0f);
    SetRaw(Send(0, 0, 2), -10.0f);
    SetRaw(Send(0, 0, 2, XP_GROUP_FLAGS), bit);
    SetRaw(Send(0, 1, 4), -20.0f);
    SetRaw(Send(0, 1, 4, XP_GROUP_FLAGS), bit);
    SetRaw(Send(0, 0, 6), -12.0f);
    SetRaw(Send(0, 0, 6, XP_GROUP_FLAGS), bit);
    SetRaw(Send(0, 1, 8), -9.0f);
    // The members move by the same difference, -3 dB, and keep their distances; they do not take
    // over the level of the send that was set.
    ASSERT_EQ(1, Set(Send(0, 0, 2), -13.0f));
    EXPECT_FLOAT_EQ(-23.0f, Get(Send(0, 1, 4)));
    EXPECT_FLOAT_EQ(-15.0f, Get(Send(0, 0, 6)));
    EXPECT_FLOAT_EQ(-9.0f, Get(Send(0, 1, 8))) << "not in the group";

    // From the source fader, the group does not move the source's own other sends twice.
    model_.UpdateSourceFader(0, 0, kNoSlot, 1);
    ASSERT_FLOAT_EQ(-13.0f, Get(SourceFader(0, 0)));
    // Both sends of input 0 are in the group and move by -3. If each of them also drove the group,
    // the send of input 1 would end at -29 instead of -26.
    ASSERT_EQ(1, Set(SourceFader(0, 0), -16.0f));
    EXPECT_FLOAT_EQ(-16.0f, Get(Send(0, 0, 2)));
    EXPECT_FLOAT_EQ(-18.0f, Get(Send(0, 0, 6)));
    EXPECT_FLOAT_EQ(-26.0f, Get(Send(0, 1, 4))) << "the other source follows once";
}

// CP_MIRROR_TO and the group lists hold the output number plus 2: 6 means output 4 and 4 means
// output 2. Output 0 is therefore stored as 2, which leaves 0 free to end a list.
TEST_F(MatrixTest, MirrorGroups) {
    // Outputs 2 and 4 point at each other's rows: one group of two rows.
    SetRaw(Chan(SECTION_OUTPUT, 2, CP_MIRROR_TO), 6.0f);
    SetRaw(Chan(SECTION_OUTPUT, 4, CP_MIRROR_TO), 4.0f);
    model_.RebuildMirrorGroups();
    const std::uint8_t* group = model_.GetMirrorGroup(2);
    ASSERT_NE(nullptr, group);
    // Members share one list, so the pointers themselves are equal.
    EXPECT_EQ(group, model_.GetMirrorGroup(4));
    EXPECT_EQ(4, group[0]);
    EXPECT_EQ(6, group[1]);
    EXPECT_EQ(0, group[2]);
    // An output without a group and an index out of range both give null, so callers must check
    // before reading the list.
    EXPECT_EQ(nullptr, model_.GetMirrorGroup(8));
    EXPECT_EQ(nullptr, model_.GetMirrorGroup(-1));
    EXPECT_EQ(nullptr, model_.GetMirrorGroup(500));
    // A send into one member follows into the others.
    ASSERT_EQ(1, Set(Send(0, 0, 2), -7.0f));
    EXPECT_FLOAT_EQ(-7.0f, Get(Send(0, 0, 4)));
}

TEST_F(MatrixTest, MirrorGroupListsKeepTheirTerminator) {
    // The largest device: every left output mirrors output 0, so one group collects them all.
    TestModel m;
    ASSERT_EQ(1, m.Init("Lumbrix KT (1)", 8, 0, 0));
    LoadDefaults(m);
    for (int o = 0; o < m.OutputCount(); ++o) {
        m.SetParam(m.ChannelRecord(SECTION_OUTPUT, o, CP_STEREO), 0.0f, kNoSlot, -1, 1);
        // The value 2 stands for output 0, which thus points at itself and is counted as a member
        // too.
        m.SetParam(m.ChannelRecord(SECTION_OUTPUT, o, CP_MIRROR_TO), 2.0f, kNoSlot, -1, 1);
    }
    m.RebuildMirrorGroups();
    const std::uint8_t* group = m.GetMirrorGroup(0);
    ASSERT_NE(nullptr, group);
    int n = 0;
    // The bound keeps the loop inside the list if the terminator is missing; n then reaches
    // kMaxChannels and the last check fails.
    while (n < kMaxChannels && group[n] != 0)
        ++n;
    EXPECT_EQ(m.OutputCount(), n);
    EXPECT_LT(n, kMaxChannels);
}

TEST_F(MatrixTest, CopySubmixIntoMainAlsoFillsMainB) {
    SetRaw(Global(GP_MAIN_B_CHANNEL), 2.0f, kNoSlot, -1, 1);
    SetRaw(Send(0, 0, 8), -4.0f);
    SetRaw(Send(0, 0, 8, XP_PAN), 0.25f);
    // Output 0 is the main output, so the copy also goes to output 2, assigned as main B. The
    // source faders are worked out again from the new sends, which is why input 0 reads -4.
    model_.CopySubmix(8, 0);
    EXPECT_FLOAT_EQ(-4.0f, Get(Send(0, 0, 0)));
    EXPECT_FLOAT_EQ(0.25f, Get(Send(0, 0, 0, XP_PAN)));
    EXPECT_FLOAT_EQ(-4.0f, Get(Send(0, 0, 2)));
    EXPECT_FLOAT_EQ(-4.0f, Get(SourceFader(0, 0)));
}

TEST_F(MatrixTest, ClearingASubmixSparesTalkbackAndListen) {
    SetRaw(Global(GP_TALK_CHANNEL), 4.0f, kNoSlot, -1, 1);
    SetRaw(Global(GP_LISTEN_CHANNEL), 6.0f, kNoSlot, -1, 1);
    SetRaw(Send(0, 0, 8), -4.0f);
    SetRaw(Send(0, 4, 8), -5.0f);
    SetRaw(Send(0, 6, 8), -6.0f);
    // A source of -1 clears the destination submix instead of copying into it. Inputs 4 and 6 keep
    // their sends because the talkback and listen records name them.
    model_.CopySubmix(-1, 8);
    EXPECT_EQ(-300.0f, Get(Send(0, 0, 8)));
    EXPECT_EQ(-5.0f, Get(Send(0, 4, 8)));
    EXPECT_EQ(-6.0f, Get(Send(0, 6, 8)));
}

TEST_F(MatrixTest, CopySendsAndChannelFx) {
    SetRaw(Send(0, 0, 2), -3.0f);
    SetRaw(Send(0, 0, 4, XP_PAN), 0.5f);
    // Playback 3 is the right half of a stereo pair, so the copy lands on channel 2, and reading
    // either half gives the same values.
    model_.CopySends(0, 0, 3, SECTION_PLAYBACK);
    EXPECT_FLOAT_EQ(-3.0f, Get(Send(1, 2, 2))) << "a stereo destination at its even channel";
    EXPECT_FLOAT_EQ(-3.0f, Get(Send(1, 3, 2)));
    EXPECT_FLOAT_EQ(0.5f, Get(Send(1, 3, 4, XP_PAN)));
    // As with CopySubmix, a source of -1 switches the destination's sends off.
    model_.CopySends(-1, 0, 2, SECTION_PLAYBACK);
    EXPECT_EQ(-300.0f, Get(Send(1, 3, 2)));

    SetRaw(Chan(0, 0, CP_EQ_FIRST + 4), 250.0f);
    SetRaw(Chan(0, 0, CP_REV_SEND), -12.0f);
    model_.CopyChannelFx(0, 0, 4, SECTION_PLAYBACK);
    EXPECT_FLOAT_EQ(250.0f, Get(Chan(SECTION_PLAYBACK, 4, CP_EQ_FIRST + 4)));
    EXPECT_FLOAT_EQ(-12.0f, Get(Chan(SECTION_PLAYBACK, 4, CP_REV_SEND)));
    // The -12 dB FX send of the input must not turn up as the output's FX return, which still
    // reads -65.
    model_.CopyChannelFx(0, 0, 6, SECTION_OUTPUT);
    EXPECT_FLOAT_EQ(-65.0f, Get(Chan(SECTION_OUTPUT, 6, CP_REV_RETURN))) << "no FX send";
}

TEST_F(MatrixTest, RemoveGroupBitClearsCellsAndSwitch) {
    const int q = GB_MUTE_GROUP_1 + 2;
    SetRaw(Global(GP_MUTE_GROUP_1 + 2), 1.0f);
    // The extra 1 is a second flag in the same cell; it must survive when the group's bit is taken
    // out.
    SetRaw(Send(0, 0, 2, XP_GROUP_FLAGS), static_cast<float>(GROUP_BIT_TABLE[q] | 1));
    SetRaw(OutputLevel(6, XP_GROUP_FLAGS), static_cast<float>(GROUP_BIT_TABLE[q]));
    // The query names one cell, but its Query value picks the group, and the bit is removed from
    // the output's cell as well. The group's switch goes off with it.
    ParamAddress query = Send(0, 0, 2, XP_GROUP_FLAGS, q);
    EXPECT_EQ(1, model_.RemoveGroupBit(&query, 0));
    EXPECT_EQ(1.0f, Get(Send(0, 0, 2, XP_GROUP_FLAGS, 30)));
    EXPECT_EQ(0.0f, Get(OutputLevel(6, XP_GROUP_FLAGS, 30)));
    EXPECT_EQ(0.0f, Get(Global(GP_MUTE_GROUP_1 + 2)));
    query.Query = 21;
    EXPECT_EQ(0, model_.RemoveGroupBit(&query, 0));
}

}  // namespace
}  // namespace model_test
