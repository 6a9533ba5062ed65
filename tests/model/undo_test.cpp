// Undo and redo: steps, merging, the ring's depth, names.

#include <gtest/gtest.h>

#include "model_fixture.h"

namespace model_test {
namespace {

// Drives the model's undo ring through parameter changes and reads the values back after Undo and
// Redo. The pinned clock decides what belongs together: changes made close in time form one step,
// and AdvanceTickCount or NextStep separates them. A step is undone as a whole, including changes
// the model made to other records as a consequence. Setup that must not be undoable goes through
// SetRaw or SetParam with a last argument of 1, so the first Undo meets only what the test itself
// did.
class UndoTest : public ModelTest {};

TEST_F(UndoTest, ChangesWithinAStepMergeIntoOneEntry) {
    NextStep();
    const int before = model_.UndoBuffer().Count();
    ASSERT_EQ(1, Set(Send(0, 0, 2), -10.0f));
    const int afterFirst = model_.UndoBuffer().Count();
    // 100 ms is still inside the step, so the second write updates the existing entry: its old
    // value stays -300, its new value goes from -10 to -12. That is why the count stays put and
    // Undo skips -10.
    sv::AdvanceTickCount(100);
    ASSERT_EQ(1, Set(Send(0, 0, 2), -12.0f));
    EXPECT_EQ(afterFirst, model_.UndoBuffer().Count()) << "merged";
    EXPECT_GT(afterFirst, before);
    EXPECT_EQ(1, model_.Undo(0));
    EXPECT_FLOAT_EQ(-300.0f, Get(Send(0, 0, 2)));
    EXPECT_EQ(1, model_.Redo(0));
    EXPECT_FLOAT_EQ(-12.0f, Get(Send(0, 0, 2))) << "the merged entry holds the second value";
}

TEST_F(UndoTest, AChangeAfterTheWindowStartsANewStep) {
    NextStep();
    ASSERT_EQ(1, Set(Send(0, 0, 2), -10.0f));
    // After 500 ms the step is over, so -12 gets an entry of its own whose old value is -10. Two
    // undos are then needed to walk -12, -10, -300.
    sv::AdvanceTickCount(500);
    ASSERT_EQ(1, Set(Send(0, 0, 2), -12.0f));
    EXPECT_EQ(1, model_.Undo(0));
    EXPECT_FLOAT_EQ(-10.0f, Get(Send(0, 0, 2)));
    EXPECT_EQ(1, model_.Undo(0));
    EXPECT_FLOAT_EQ(-300.0f, Get(Send(0, 0, 2)));
}

TEST_F(UndoTest, ABusyDeviceLengthensTheStep) {
    model_.SetBusy(5);
    NextStep();
    ASSERT_EQ(1, Set(Send(0, 0, 2), -10.0f));
    // 1200 ms is well beyond the 500 ms that ends a step in the test above, yet with the busy
    // state set the two changes still merge and one Undo goes straight back to -300.
    sv::AdvanceTickCount(1200);
    ASSERT_EQ(1, Set(Send(0, 0, 2), -12.0f));
    EXPECT_EQ(1, model_.Undo(0));
    EXPECT_FLOAT_EQ(-300.0f, Get(Send(0, 0, 2)));
}

TEST_F(UndoTest, OneUndoTakesBackTheWholeCascade) {
    const float bit = static_cast<float>(GROUP_BIT_TABLE[GB_FADER_GROUP_1]);
    SetRaw(Global(GP_FADER_GROUP_1), 1.0f, kNoSlot, -1, 1);
    SetRaw(Send(0, 2, 2), -10.0f, kNoSlot, -1, 1);
    SetRaw(Send(0, 3, 2), -10.0f, kNoSlot, -1, 1);
    SetRaw(Send(0, 2, 2, XP_GROUP_FLAGS), bit, kNoSlot, -1, 1);
    SetRaw(Send(0, 3, 2, XP_GROUP_FLAGS), bit, kNoSlot, -1, 1);
    SetRaw(Send(0, 8, 4), -20.0f, kNoSlot, -1, 1);
    SetRaw(Send(0, 8, 4, XP_GROUP_FLAGS), bit, kNoSlot, -1, 1);
    SetRaw(Global(GP_CURRENT_PRESET), 2.0f, kNoSlot, -1, 1);
    NextStep();
    // Raising one group member from -10 to -4 is a change of +6, which the others follow: -10
    // becomes -4 and -20 becomes -14. The current preset also flips from 2 to -2, so one call
    // touches four records.
    ASSERT_EQ(1, Set(Send(0, 2, 2), -4.0f));
    ASSERT_FLOAT_EQ(-4.0f, Get(Send(0, 3, 2)));
    ASSERT_FLOAT_EQ(-14.0f, Get(Send(0, 8, 4)));
    ASSERT_EQ(-2.0f, Get(Global(GP_CURRENT_PRESET)));
    EXPECT_TRUE(model_.CanUndoRedo(1));
    EXPECT_EQ(1, model_.Undo(0));
    EXPECT_FLOAT_EQ(-10.0f, Get(Send(0, 2, 2)));
    EXPECT_FLOAT_EQ(-10.0f, Get(Send(0, 3, 2)));
    EXPECT_FLOAT_EQ(-20.0f, Get(Send(0, 8, 4)));
    EXPECT_EQ(2.0f, Get(Global(GP_CURRENT_PRESET)));
    // The argument 1 asks about undo and 0 about redo. Nothing is left to undo here because the
    // setup writes left no entries; otherwise this check would find them.
    EXPECT_FALSE(model_.CanUndoRedo(1));
    EXPECT_TRUE(model_.CanUndoRedo(0));
    EXPECT_EQ(1, model_.Redo(0));
    EXPECT_FLOAT_EQ(-14.0f, Get(Send(0, 8, 4)));
}

TEST_F(UndoTest, ANewChangeClearsRedo) {
    NextStep();
    ASSERT_EQ(1, Set(Send(0, 0, 2), -10.0f));
    NextStep();
    ASSERT_EQ(1, Set(Send(0, 0, 4), -11.0f));
    ASSERT_EQ(1, model_.Undo(0));
    EXPECT_TRUE(model_.CanUndoRedo(0));
    // This write drops the undone -11 entry, so the cell at channel 4 can no longer be redone to
    // it and keeps -300.
    ASSERT_EQ(1, Set(Send(0, 0, 6), -12.0f));
    EXPECT_FALSE(model_.CanUndoRedo(0));
    EXPECT_FLOAT_EQ(-300.0f, Get(Send(0, 0, 4)));
    // The same step goes on; it merges into nothing left over from the undone step.
    ASSERT_EQ(1, Set(Send(0, 0, 4), -13.0f));
    // One Undo takes back both -12 and -13. Had -13 merged into the dropped -11 entry, channel 4
    // would not return to -300 together with channel 6.
    EXPECT_EQ(1, model_.Undo(0));
    EXPECT_FLOAT_EQ(-300.0f, Get(Send(0, 0, 4)));
    EXPECT_FLOAT_EQ(-300.0f, Get(Send(0, 0, 6)));
    EXPECT_EQ(1, model_.Undo(0));
    EXPECT_FLOAT_EQ(-300.0f, Get(Send(0, 0, 2)));
    EXPECT_EQ(0, model_.Undo(0));
    EXPECT_EQ(1, model_.Redo(0));
    EXPECT_FLOAT_EQ(-10.0f, Get(Send(0, 0, 2)));
    ASSERT_EQ(1, Set(Send(0, 0, 8), -1.0f));
    EXPECT_EQ(0, model_.Redo(0)) << "a new change clears redo";
}

TEST_F(UndoTest, SnapshotSlotsAndCurrentValuesOfOneRecordInOneStep) {
    NextStep();
    SettingRecord* r = model_.CellRecord(0, 2, XP_SLIDER);
    // Slot 3 and the current value (-1) of one record alternate within a step. Merging has to tell
    // them apart by slot as well as by record: each keeps its own oldest value for Undo and its
    // own newest for Redo, -8 for the slot and -7 for the current value.
    ASSERT_EQ(1, model_.SetParam(r, -10.0f, kNoSlot, 3, 0));
    ASSERT_EQ(1, model_.SetParam(r, -9.0f, kNoSlot, -1, 0));
    ASSERT_EQ(1, model_.SetParam(r, -8.0f, kNoSlot, 3, 0));
    ASSERT_EQ(1, model_.SetParam(r, -7.0f, kNoSlot, -1, 0));
    EXPECT_EQ(1, model_.Undo(0));
    EXPECT_FLOAT_EQ(-300.0f, r->Snapshot[3]) << "the slot as the total reset left it";
    EXPECT_FLOAT_EQ(-300.0f, r->Get());
    EXPECT_EQ(1, model_.Redo(0));
    EXPECT_FLOAT_EQ(-8.0f, r->Snapshot[3]);
    EXPECT_FLOAT_EQ(-7.0f, r->Get());
}

TEST_F(UndoTest, RenamingTwiceInOneStepRestoresTheFirstName) {
    ParamAddress name = Chan(0, 2, CP_NAME);
    ASSERT_EQ(1, model_.SetChannelName(&name, "Kick", 0));
    NextStep();
    ASSERT_EQ(1, model_.SetChannelName(&name, "Snare", 0));
    sv::AdvanceTickCount(100);
    // "Tom" merges with "Snare", but the old name kept is the one from before the step, so Undo
    // yields "Kick" and not "Snare".
    ASSERT_EQ(1, model_.SetChannelName(&name, "Tom", 0));
    EXPECT_EQ(1, model_.Undo(0));
    char out[16] = {};
    model_.GetChannelDisplayName(&name, out, sizeof(out), 0);
    EXPECT_STREQ("Kick", out);
    // Snapshot names survive undo whole.
    NextStep();
    ASSERT_EQ(1, model_.SetSnapshotName(1, "A rather long snapshot name", 0, 0));
    NextStep();
    ASSERT_EQ(1, model_.SetSnapshotName(1, "Short", 0, 0));
    EXPECT_EQ(1, model_.Undo(0));
    char snap[kSnapshotNameMax] = {};
    model_.CopySnapshotName(1, snap, sizeof(snap), 0);
    EXPECT_STREQ("A rather long snapshot name", snap);
}

TEST_F(UndoTest, TheRingHoldsTheDepthOfTheDeviceType) {
    TestModel m;
    ASSERT_EQ(1, m.Init("Pocketra (1)", 5, 0, 0));
    EXPECT_EQ(4096, m.UndoBuffer().CapacityEntries());
    // Mono channels: one entry per step, without stereo partners.
    for (int c = 0; c < 12; ++c) {
        m.SetParam(m.ChannelRecord(SECTION_INPUT, c, CP_STEREO), 0.0f, kNoSlot, -1, 1);
        m.SetParam(m.ChannelRecord(SECTION_OUTPUT, c, CP_STEREO), 0.0f, kNoSlot, -1, 1);
    }
    // More steps than the ring holds: the oldest are overwritten, the newest stay undoable.
    for (int i = 0; i < 5000; ++i) {
        // 500 ms per pass gives each write its own step. The 5000 steps exceed the ring by 904,
        // which are overwritten.
        sv::AdvanceTickCount(500);
        ParamAddress a = Send(0, i % 10, (i / 10) % 12);
        m.SetParamByAddress(&a, -20.0f - static_cast<float>(i), 0, 0);
    }
    EXPECT_EQ(4096, m.UndoBuffer().Count());
    // The cell pattern repeats every 10 * 12 = 120 passes, so the last cell (pass 4999) was
    // written before in pass 4879. Undo must bring back -20 - 4879 = -4899.
    ParamAddress last = Send(0, 4999 % 10, (4999 / 10) % 12);
    EXPECT_EQ(1, m.Undo(0));
    float v = 0;
    m.GetParam(&last, &v, 0);
    EXPECT_FLOAT_EQ(-20.0f - 4999 + 120, v) << "the same cell's previous value";
    int undone = 1;
    // Counting starts at 1 for the Undo above. The loop relies on Undo returning 0 once the
    // surviving entries are used up, and the total cannot exceed the ring's 4096.
    while (m.Undo(0) == 1)
        ++undone;
    EXPECT_LE(undone, 4096);
    EXPECT_GT(undone, 4000);
    EXPECT_EQ(1, m.Redo(0));

    TestModel big;
    ASSERT_EQ(1, big.Init("Lumbrix KT (1)", 8, 0, 0));
    EXPECT_EQ(256 * 1024, big.UndoBuffer().CapacityEntries());
}

TEST_F(UndoTest, NothingWhileFrozen) {
    NextStep();
    ASSERT_EQ(1, Set(Send(0, 0, 2), -10.0f));
    model_.SetFrozen(true);
    // A refused Undo must leave the entry in place, since the same step is undone successfully
    // after the model is unfrozen.
    EXPECT_EQ(0, model_.Undo(0));
    model_.SetFrozen(false);
    EXPECT_EQ(1, model_.Undo(0));
}

}  // namespace
}  // namespace model_test
