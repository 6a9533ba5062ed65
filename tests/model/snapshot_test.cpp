// Snapshots, layouts, mix resets, the reverb room tables and the channel layout list.

#include <gtest/gtest.h>

#include <cstring>

#include "model_fixture.h"

namespace model_test {
namespace {

class SnapshotTest : public ModelTest {
protected:
    void TearDown() override {
        // The switch is a global that outlives the model, so it must go back to 0 or later recalls
        // would skip the main output.
        g_IgnoreMainVol = 0;
        ModelTest::TearDown();
    }
    // The preset number is the slot plus one, and its sign tells whether the mix has changed
    // since: storing slot 2 gives 3, the next change gives -3, and recalling slot 2 gives 3 again.
    float Preset() { return model_.GetGlobal(GP_CURRENT_PRESET); }
};

TEST_F(SnapshotTest, StoreMarksThePresetAndAnyChangeMakesItModifiedUntilRecalled) {
    ASSERT_EQ(1, Set(Send(0, 4, 6), -12.0f));
    // A successful store returns the number of global parameters, not 1. Slots outside 0 to 7
    // return 0, as the last two checks show.
    EXPECT_EQ(kGlobalParamCount, model_.StoreSnapshot(2));
    EXPECT_FLOAT_EQ(3.0f, Preset());
    NextStep();
    ASSERT_EQ(1, Set(Send(0, 4, 6), -3.0f));
    EXPECT_FLOAT_EQ(-3.0f, Preset());
    EXPECT_EQ(1, model_.RecallSnapshot(2));
    EXPECT_FLOAT_EQ(3.0f, Preset());
    EXPECT_FLOAT_EQ(-12.0f, Get(Send(0, 4, 6)));
    EXPECT_EQ(0, model_.RecallSnapshot(8));
    EXPECT_EQ(0, model_.StoreSnapshot(-1));
}

TEST_F(SnapshotTest, RecallLeavesRecordingMonitoringAndTalkbackAlone) {
    // Left channels of stereo pairs: a partner follows its left channel after a recall.
    model_.StoreSnapshot(0);
    // Everything from here to the recall is changed after the store. A value that keeps its new
    // setting was therefore passed over by the recall, while PFL mode and the input gain return to
    // the stored 0.
    SetRaw(Chan(SECTION_INPUT, 2, CP_RECORD_ENABLE), 1.0f);
    SetRaw(Chan(SECTION_OUTPUT, 2, CP_PLAY_CHANNEL), 1.0f);
    SetRaw(Global(GP_DIM_LEVEL), -30.0f);
    SetRaw(Global(42), -40.0f);  // "Talk Dim"
    SetRaw(Global(GP_PFL_MODE), 1.0f);
    SetRaw(Chan(SECTION_INPUT, 2, CP_CHAN_GAIN), 20.0f);
    model_.RecallSnapshot(0);
    EXPECT_FLOAT_EQ(1.0f, Get(Chan(SECTION_INPUT, 2, CP_RECORD_ENABLE)));
    EXPECT_FLOAT_EQ(1.0f, Get(Chan(SECTION_OUTPUT, 2, CP_PLAY_CHANNEL)));
    EXPECT_FLOAT_EQ(-30.0f, model_.GetGlobal(GP_DIM_LEVEL));
    EXPECT_FLOAT_EQ(-40.0f, model_.GetGlobal(42));
    EXPECT_FLOAT_EQ(0.0f, model_.GetGlobal(GP_PFL_MODE)) << "\"PFL Mode\" is part of the mix";
    EXPECT_FLOAT_EQ(0.0f, Get(Chan(SECTION_INPUT, 2, CP_CHAN_GAIN)));
}

TEST_F(SnapshotTest, RecallKeepsTheUsersGroupBitsAndTakesOnlySolo) {
    SettingRecord* flags = model_.CellRecord(4, 8, XP_GROUP_FLAGS);
    model_.SetParam(flags, static_cast<float>(0x40 | 0x1), kNoSlot, -1, 0);
    model_.StoreSnapshot(1);
    // Slot 1 holds 0x41 and the live value becomes 0x1002. The recall takes only the solo bit 0x40
    // from the slot, giving 0x1042: the stored group bit 0x1 does not come back, and the live bits
    // 0x2 and 0x1000 stay.
    model_.SetParam(flags, static_cast<float>(0x2 | 0x1000), kNoSlot, -1, 0);
    model_.RecallSnapshot(1);
    EXPECT_FLOAT_EQ(static_cast<float>(0x2 | 0x1000 | 0x40), flags->Get());
}

TEST_F(SnapshotTest, IgnoringMainVolumeKeepsMainLevelAndBalance) {
    SetRaw(Global(GP_MAIN_CHANNEL), 0.0f);
    SetRaw(OutputLevel(0), -10.0f);
    SetRaw(OutputLevel(0, XP_PAN), 0.5f);
    SetRaw(OutputLevel(4), -10.0f);
    model_.StoreSnapshot(0);
    SetRaw(OutputLevel(0), -25.0f);
    SetRaw(OutputLevel(0, XP_PAN), -0.5f);
    SetRaw(OutputLevel(4), -25.0f);
    // Set only after the store, so the snapshot does hold -10 for the main output and it is the
    // recall that skips it. Output 4 had the same levels and serves as the comparison.
    g_IgnoreMainVol = 1;
    model_.RecallSnapshot(0);
    EXPECT_FLOAT_EQ(-25.0f, Get(OutputLevel(0)));
    EXPECT_FLOAT_EQ(-0.5f, Get(OutputLevel(0, XP_PAN)));
    EXPECT_FLOAT_EQ(-10.0f, Get(OutputLevel(4))) << "other outputs are recalled";
}

TEST_F(SnapshotTest, LayoutsHoldHiddenAndRemoteStateOnly) {
    SetRaw(Chan(SECTION_PLAYBACK, 6, CP_HIDE_STATE), 1.0f);
    EXPECT_EQ(1, model_.StoreLayout(4));
    SetRaw(Chan(SECTION_PLAYBACK, 6, CP_HIDE_STATE), 0.0f);
    SetRaw(Chan(SECTION_PLAYBACK, 6, CP_REMOTE_CONTROLS), 3.0f);
    // Takes any mark that is already pending for this client, so the 1 read after the recall can
    // only come from the recall itself.
    model_.TakeClientDirty(3, 0, 1);
    EXPECT_EQ(1, model_.RecallLayout(4));
    EXPECT_FLOAT_EQ(1.0f, Get(Chan(SECTION_PLAYBACK, 6, CP_HIDE_STATE)));
    EXPECT_FLOAT_EQ(1023.0f, Get(Chan(SECTION_PLAYBACK, 6, CP_REMOTE_CONTROLS)));
    EXPECT_EQ(1, model_.TakeClientDirty(3, 0, 1)) << "every client rebuilds its layout";
    EXPECT_EQ(0, model_.RecallLayout(8));
}

// ---------------------------------------------------------------------------------------------
// Mix resets

TEST_F(SnapshotTest, AForcedTotalResetOfTheLargestDeviceGivesStraightPlaybackAndMainLevels) {
    // Without the 0x400 bit every playback also feeds the main output at 0 dB; with it only the
    // straight routes are open.
    for (std::uint32_t flags : {0u, 0x400u}) {
        SCOPED_TRACE(flags);
        TestModel m;
        m.featureFlags = flags;
        ASSERT_EQ(1, m.Init("Lumbrix KT (1)", 8, 0, 0));  // Init runs ResetMix(5, 2, force)
        const int main = m.GetGlobalInt(GP_MAIN_CHANNEL);
        EXPECT_EQ(0, main);
        EXPECT_EQ(4, m.GetGlobalInt(GP_PHONES_1_CHAN));
        EXPECT_EQ(-1, m.GetGlobalInt(GP_MAIN_B_CHANNEL));
        const int nIn = m.InputCount();
        int unexpected = 0;
        // Matrix rows 0 and 1 belong to no output, so output o sits in row o + 2. Columns run
        // through the inputs, then the playbacks, then one column with the outputs' own levels,
        // which is checked separately below.
        for (int row = 2; row < m.MatrixRows(); ++row) {
            const int o = row - 2;
            for (int col = 0; col < nIn + m.PlaybackCount(); ++col) {
                // Negative for input columns, which makes both conditions below false: after the
                // reset every input send must be off, at -300.
                const int pb = col - nIn;
                // A stereo output pair takes its left playback (and the partner) in its left row.
                const bool rightRow = (o & 1) != 0 && m.IsStereo(o - 1, 2);
                // For a stereo output pair 2 and 3 fed by a stereo playback pair, row 4 expects
                // playbacks 2 and 3 at 0 dB and row 5 expects nothing.
                const bool pairedPlayback =
                    pb == o + 1 && (o & 1) == 0 && m.IsStereo(o, 2) && m.IsStereo(o, 1);
                const bool straight = pb >= 0 && !rightRow && (pb == o || pairedPlayback);
                const bool toMain = pb >= 0 && flags == 0 && o == main;
                const float want = straight || toMain ? 0.0f : -300.0f;
                if (m.CellRecord(col, row, XP_SLIDER)->Get() != want) ++unexpected;
            }
        }
        EXPECT_EQ(0, unexpected);
        const int own = nIn + m.PlaybackCount();
        EXPECT_FLOAT_EQ(-10.0f, m.CellRecord(own, main + 2, XP_SLIDER)->Get());
        EXPECT_FLOAT_EQ(-10.0f, m.CellRecord(own, main + 3, XP_SLIDER)->Get());
        EXPECT_FLOAT_EQ(-20.0f, m.CellRecord(own, 4 + 2, XP_SLIDER)->Get());
        EXPECT_FLOAT_EQ(0.0f, m.CellRecord(own, 8 + 2, XP_SLIDER)->Get());
        int slotsOff = 0;
        for (int row = 0; row < m.MatrixRows(); ++row) {
            for (int col = 0; col < m.MatrixColumns(); ++col) {
                const SettingRecord* r = m.CellRecord(col, row, XP_SLIDER);
                // Compares every slot of every cell with the live value, so recalling any snapshot
                // straight after the reset would leave the faders where they are.
                for (float s : r->Snapshot)
                    slotsOff += s != r->Get() ? 1 : 0;
            }
        }
        EXPECT_EQ(0, slotsOff) << "every snapshot holds the reset state";
        EXPECT_EQ(SR_FLAG_GUARDED, m.ChannelRecord(0, 3, CP_RECORD_ENABLE)->Flags.load());
        EXPECT_FLOAT_EQ(0.0f, m.ChannelRecord(0, 1, CP_STEREO)->Get()) << "mono inputs 0..1";
        EXPECT_FLOAT_EQ(1.0f, m.ChannelRecord(0, 2, CP_STEREO)->Get());
        EXPECT_EQ(0, m.UndoBuffer().Count()) << "a forced reset records no undo";
    }
}

TEST_F(SnapshotTest, TheUserInterfaceLockRefusesAnUnforcedReset) {
    SetRaw(Send(0, 2, 3), -6.0f);
    // The checks up to the line that clears this global are EXPECTs, which do not leave the test,
    // so the lock cannot stay set for later tests.
    g_DisableInputViews = 1;
    EXPECT_EQ(0, model_.ResetMix(1, 0, 0));
    EXPECT_FLOAT_EQ(-6.0f, Get(Send(0, 2, 3)));
    g_DisableInputViews = 0;
    EXPECT_EQ(1, model_.ResetMix(1, 0, 0));
    EXPECT_FLOAT_EQ(-300.0f, Get(Send(0, 2, 3)));
    EXPECT_TRUE(model_.CanUndoRedo(1)) << "an unforced reset is undoable";
}

TEST_F(SnapshotTest, ChannelResetsTouchTheirParametersOnly) {
    struct Case {
        int mode;
        float eqGain, gain, loopback;
    };
    // Mode 1 clears the equaliser and keeps gain and loopback, mode 3 clears loopback as well, and
    // mode 2 clears all three. The values are set again for each case, so the order of the rows
    // does not matter.
    const Case cases[] = {{1, 0.0f, 30.0f, 1.0f}, {3, 0.0f, 30.0f, 0.0f}, {2, 0.0f, 0.0f, 0.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        SetRaw(Chan(SECTION_OUTPUT, 4, 27), 6.0f);  // "Band1 Gain"
        SetRaw(Chan(SECTION_INPUT, 4, CP_CHAN_GAIN), 30.0f);
        SetRaw(Chan(SECTION_OUTPUT, 4, CP_LOOPBACK), 1.0f);
        ASSERT_EQ(1, model_.ResetMix(0, c.mode, 0));
        EXPECT_FLOAT_EQ(c.eqGain, Get(Chan(SECTION_OUTPUT, 4, 27)));
        EXPECT_FLOAT_EQ(c.gain, Get(Chan(SECTION_INPUT, 4, CP_CHAN_GAIN)));
        EXPECT_FLOAT_EQ(c.loopback, Get(Chan(SECTION_OUTPUT, 4, CP_LOOPBACK)));
    }
}

TEST_F(SnapshotTest, MakingEverythingMonoSparesTheMonitorOutputs) {
    SetRaw(Global(GP_MAIN_CHANNEL), 0.0f);
    SetRaw(Global(GP_PHONES_1_CHAN), 8.0f);
    ASSERT_EQ(1, model_.ResetMix(0, 4, 0));
    EXPECT_TRUE(model_.IsStereo(0, SECTION_OUTPUT));
    EXPECT_TRUE(model_.IsStereo(8, SECTION_OUTPUT));
    EXPECT_FALSE(model_.IsStereo(2, SECTION_OUTPUT));
    EXPECT_FALSE(model_.IsStereo(0, SECTION_INPUT));
    // Mode 6 turns outputs and playbacks back to stereo but leaves the inputs mono, so it does not
    // simply reverse mode 4.
    ASSERT_EQ(1, model_.ResetMix(0, 6, 0));
    EXPECT_FALSE(model_.IsStereo(0, SECTION_INPUT));
    EXPECT_TRUE(model_.IsStereo(2, SECTION_OUTPUT));
    EXPECT_TRUE(model_.IsStereo(2, SECTION_PLAYBACK));
}

// ---------------------------------------------------------------------------------------------
// Room tables and the channel layout list

TEST_F(SnapshotTest, EachReverbAlgorithmKeepsItsRoom) {
    ASSERT_EQ(1, Set(Global(GP_ALGORITHM), 2.0f));
    // The scale is filed under the algorithm in use. Going to 7 brings up that algorithm's own
    // 3.0, and coming back to 2 finds the 2.7 again, until LoadReverbRoomDefaults replaces it.
    ASSERT_EQ(1, Set(Global(GP_ROOM_SCALE), 2.7f));
    ASSERT_EQ(1, Set(Global(GP_ALGORITHM), 7.0f));
    EXPECT_FLOAT_EQ(3.0f, model_.GetGlobal(GP_ROOM_SCALE)) << "type 4 before firmware 160";
    ASSERT_EQ(1, Set(Global(GP_ALGORITHM), 2.0f));
    EXPECT_FLOAT_EQ(2.7f, model_.GetGlobal(GP_ROOM_SCALE));
    EXPECT_FLOAT_EQ(6000.0f, model_.GetGlobal(GP_HIGH_CUT_FREQ));
    EXPECT_FLOAT_EQ(12000.0f, model_.GetRoomTable(1, 20)) << "algorithm 20 uses entry 14";
    model_.LoadReverbRoomDefaults(1);
    EXPECT_FLOAT_EQ(3.0f, model_.GetGlobal(GP_ROOM_SCALE));
    EXPECT_FLOAT_EQ(2.5f, model_.GetRoomTable(0, 1));

    TestModel current;  // a type without older firmware
    ASSERT_EQ(1, current.Init("Pocketra (1)", 5, 0, 0));
    EXPECT_FLOAT_EQ(2.0f, current.GetRoomTable(0, 1));
}

TEST_F(SnapshotTest, TheLayoutListShowsAPairOnceAndTakesEditsBack) {
    // One entry longer than the longest list, because the list is closed by an entry whose channel
    // is -1.
    ChannelLayoutEntry list[kChannelLayoutListMax + 1];
    SetRaw(Send(0, 0, 4), -6.0f);
    // Both halves of the pair are made mono so that each gets an entry. Inputs 0 and 1 are still a
    // pair and share one, hence entries 0, 1 and 2 stand for channels 0, 2 and 3.
    SetRaw(Chan(SECTION_INPUT, 2, CP_STEREO), 0.0f);
    SetRaw(Chan(SECTION_INPUT, 3, CP_STEREO), 0.0f);
    const int n = model_.BuildChannelLayoutList(SECTION_INPUT, list, kChannelLayoutListMax + 1);
    ASSERT_GT(n, 3);
    EXPECT_EQ(-1, list[n].channel);
    EXPECT_EQ(0, list[0].channel);
    EXPECT_EQ(1, list[0].stereo);
    EXPECT_EQ(1, list[0].routed);
    EXPECT_EQ(2, list[1].channel);
    EXPECT_EQ(3, list[2].channel);
    EXPECT_EQ(0, list[1].routed);
    EXPECT_EQ(255, list[1].remoteControls);

    // An entry shows only the low eight bits of the remote controls, so 1023 appears as 255.
    // Applying an unedited list must not write that shorter value back, which the next check
    // confirms.
    EXPECT_EQ(0, model_.ApplyChannelLayoutList(SECTION_INPUT, list)) << "nothing changed";
    EXPECT_FLOAT_EQ(1023.0f, Get(Chan(SECTION_INPUT, 2, CP_REMOTE_CONTROLS)));
    list[0].hidden = 1;
    // Only the low eight bits are replaced: 1023 has 0x300 above them, so the parameter becomes
    // 0x305.
    list[1].remoteControls = 5;
    list[2].nameChanged = 1;
    // Fills the whole field and leaves no terminator, so the reader has to stop by length; the
    // name comes out as eleven characters.
    std::memset(list[2].name, 'x', sizeof(list[2].name));  // not terminated
    EXPECT_EQ(1, model_.ApplyChannelLayoutList(SECTION_INPUT, list));
    EXPECT_FLOAT_EQ(1.0f, Get(Chan(SECTION_INPUT, 1, CP_HIDE_STATE))) << "the partner too";
    EXPECT_FLOAT_EQ(static_cast<float>(0x300 | 5), Get(Chan(SECTION_INPUT, 2, CP_REMOTE_CONTROLS)));
    char name[20] = {};
    ParamAddress a = Chan(SECTION_INPUT, 3, CP_NAME);
    model_.GetChannelDisplayName(&a, name, sizeof(name), 0);
    EXPECT_STREQ("xxxxxxxxxxx", name);
}

}  // namespace
}  // namespace model_test
