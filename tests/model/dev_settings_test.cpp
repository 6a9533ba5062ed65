// The device model's core: construction, records and addresses, clients and dirty words,
// accessors.

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "model_fixture.h"

namespace model_test {
namespace {

// The last argument picks which set of names is copied: 0 gives "Mix n", 1 gives "Layout n", with
// n one above the index. The return value reports a change of the buffer, not success: a second
// copy of "Mix 1" over "Mix 1" returns 0, and switching to "Layout 1" returns 1 again.
TEST(DevSettingsConstructionTest, SnapshotAndLayoutNamesAreNumbered) {
    TestModel m;
    for (int i = 0; i < kSnapshotCount; ++i) {
        char name[kSnapshotNameMax] = {};
        EXPECT_EQ(1, m.CopySnapshotName(i, name, sizeof(name), 0));
        EXPECT_EQ("Mix " + std::to_string(i + 1), name);
        EXPECT_EQ(0, m.CopySnapshotName(i, name, sizeof(name), 0)) << "unchanged";
        EXPECT_EQ(1, m.CopySnapshotName(i, name, sizeof(name), 1));
        EXPECT_EQ("Layout " + std::to_string(i + 1), name);
    }
    // The buffer starts empty here, so a 0 can't mean "same text already there"; it means the
    // index was refused.
    char name[kSnapshotNameMax] = {};
    EXPECT_EQ(0, m.CopySnapshotName(8, name, sizeof(name), 0));
    EXPECT_EQ(0, m.CopySnapshotName(-1, name, sizeof(name), 0));
}

// For type 8 the columns add up as 196 inputs + 198 playbacks + 1 column for the outputs' own
// levels = 395, which makes 394 the last column index.
TEST(DevSettingsConstructionTest, InitSizesTheRecordsByDeviceType) {
    TestModel m;
    ASSERT_EQ(1, m.Init("Lumbrix KT (1)", 8, 0, 0));
    // A model takes its device type once; a second call is turned down with 0.
    EXPECT_EQ(0, m.Init("again", 8, 0, 0));
    EXPECT_EQ(196, m.InputCount());
    EXPECT_EQ(198, m.PlaybackCount());
    EXPECT_EQ(198, m.OutputCount());
    EXPECT_EQ(200, m.StripCount());
    EXPECT_EQ(200, m.MatrixRows());
    EXPECT_EQ(395, m.MatrixColumns());
    // Every record is linked to its descriptor, the outputs' own column included.
    for (int row = 0; row < m.MatrixRows(); ++row) {
        for (int p = 0; p < 3; ++p) {
            EXPECT_EQ(&CROSSPOINT_PARAM_TABLE[p], m.CellRecord(394, row, p)->Descriptor);
        }
    }
    // Outputs run from 0 to 197, so index 198 is one block past the last usable one, and it must
    // still carry a descriptor.
    EXPECT_NE(nullptr, m.ChannelRecord(SECTION_OUTPUT, 198, 0)->Descriptor) << "spare block";
    EXPECT_EQ(2, m.GetViewHint());
    EXPECT_EQ(1, m.PeekDirtyWord(DW_UNDO_ON));
    // No device answers (no transport is chosen): the model works on without hardware.
    EXPECT_EQ(0, m.IsPresent());
    EXPECT_EQ(1, m.IsLost());
    // The buffer is prefilled so that a failing call that writes to it anyway would be noticed.
    char path[260] = "untouched";
    EXPECT_EQ(0, m.GetDevicePath(path));
    EXPECT_STREQ("untouched", path);
}

class AddressTest : public ModelTest {};

TEST_F(AddressTest, ResolvesEveryKindWithinTheDevice) {
    const int nIn = model_.InputCount();
    const int nOut = model_.OutputCount();
    struct Case {
        ParamAddress a;
        bool resolves;
    };
    // The out-of-range parameters are patched in after the address is built from valid values, so
    // Param is the sole reason for refusal.
    ParamAddress negativeParam = Chan(0, 0, 0);
    negativeParam.Param = -1;
    ParamAddress bigParam = Global(0);
    bigParam.Param = 65;
    ParamAddress rowBeyond = Send(0, 0, nOut);
    ParamAddress rowBelow = Send(0, 0, -3);
    ParamAddress xpParam = Send(0, 0, 0, 3);
    ParamAddress badSection = Chan(3, 0, 0);
    // Most limits are tested as a pair, the last valid value and the first invalid one, such as
    // global parameter 64 and 65. A send with section 0 counts on from the inputs into the
    // playbacks, so its first refused source is inputs + playbacks; with section 1 the count
    // starts at the first playback.
    const Case cases[] = {
        {Global(64), true},
        {bigParam, false},
        {Chan(0, nIn - 1, 49), true},
        {Chan(0, nIn, 0), false},
        {Chan(0, -1, 0), false},
        {negativeParam, false},
        {badSection, false},
        {Send(0, 0, nOut - 1), true},
        {rowBeyond, false},
        {rowBelow, false},
        {xpParam, false},
        {Send(1, model_.PlaybackCount(), 0), false},
        {Send(0, nIn + model_.PlaybackCount(), 0), false},
        {OutputLevel(nOut - 1), true},
        {OutputLevel(nOut), false},
        {OutputLevel(-1), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.resolves, model_.ResolveAddress(&c.a) != nullptr)
            << int(c.a.Kind) << "/" << int(c.a.Section) << "/" << c.a.Channel << "/"
            << int(c.a.Param) << "/" << c.a.Row;
    }
}

// Playback 3 and input nIn + 3 must name the same cell, otherwise one send would have two separate
// values depending on how a caller addresses it.
TEST_F(AddressTest, PlaybacksAreAlsoAddressedAsInputs) {
    const int nIn = model_.InputCount();
    ParamAddress asInput = Send(0, nIn + 3, 5);
    ParamAddress asPlayback = Send(1, 3, 5);
    EXPECT_EQ(model_.ResolveAddress(&asPlayback), model_.ResolveAddress(&asInput));
    EXPECT_EQ(model_.GetCellIndex(3, 1, 7), model_.GetCellIndex(nIn + 3, 0, 7));
    // Record rows run two ahead of output numbers: the level of output 4 is found in row 6 of the
    // last column.
    ParamAddress own = OutputLevel(4);
    EXPECT_EQ(model_.CellRecord(model_.MatrixColumns() - 1, 6, 0), model_.ResolveAddress(&own));
}

TEST_F(AddressTest, AnUnassignedOutputCountsAsStereo) {
    // Output 2 is set to mono first, which shows that the flag is read for a real output and that
    // the stereo answer is kept for indexes outside the range, on both sides.
    SetRaw(Chan(SECTION_OUTPUT, 2, CP_STEREO), 0.0f);
    EXPECT_FALSE(model_.IsStereo(2, SECTION_OUTPUT));
    EXPECT_TRUE(model_.IsStereo(-1, SECTION_OUTPUT));
    EXPECT_TRUE(model_.IsStereo(model_.OutputCount(), SECTION_OUTPUT));
}

// Ids 1 to 10 have fixed slots at id + 19, so 1 gives 20 and 10 gives 29. They lie behind slots 0
// to 19, which go to registered clients; other ids have no slot until they register.
TEST_F(AddressTest, ClientSlots) {
    struct Case {
        ClientId id;
        int slot;
    };
    const Case cases[] = {{0, -1}, {1, 20}, {2, 21}, {3, 22}, {10, 29}, {11, -1}, {12345, -1}};
    for (const Case& c : cases)
        EXPECT_EQ(c.slot, model_.GetClientSlot(c.id)) << c.id;
}

TEST_F(AddressTest, RegisteredClientsArePointerSized) {
    // Views register with their own address; on 64-bit builds two of them may share the low
    // 32 bits.
    int views[2] = {};
    const auto first = reinterpret_cast<ClientId>(&views[0]);
    // Adds a high bit, bit 62 for an 8-byte id, so both ids have equal low 32 bits. A table that
    // kept or compared just those bits would take the second client for the first.
    const ClientId second = first + (static_cast<ClientId>(1) << (sizeof(ClientId) * 8 - 2));
    ASSERT_EQ(1, model_.RegisterClient(first, 0));
    ASSERT_EQ(1, model_.RegisterClient(second, 0));
    EXPECT_EQ(0, model_.GetClientSlot(first));
    EXPECT_EQ(1, model_.GetClientSlot(second));
}

TEST_F(AddressTest, RegistrationTableHoldsTwentyViews) {
    // Kinds alternate between 0 and 1, giving ten clients of each. A new client starts dirty, so
    // its first take returns 1 without any change having been made.
    for (int i = 0; i < kRegisteredClientMax; ++i) {
        EXPECT_EQ(1, model_.RegisterClient(1000 + i, i % 2));
        EXPECT_EQ(1, model_.TakeClientDirty(1000 + i, 1, 0)) << "reads everything once";
    }
    EXPECT_EQ(0, model_.RegisterClient(2000, 0));
    EXPECT_EQ(20, model_.CountClients(-1));
    EXPECT_EQ(10, model_.CountClients(1));
    // Slots were filled in order, so client 1005 held slot 5. Removing it frees that slot, and the
    // next registration reuses it instead of being refused or moving the other clients.
    EXPECT_EQ(1, model_.UnregisterClient(1005));
    EXPECT_EQ(0, model_.UnregisterClient(1005));
    EXPECT_EQ(1, model_.RegisterClient(2000, 0));
    EXPECT_EQ(5, model_.GetClientSlot(2000));
    EXPECT_EQ(1, model_.TakeClientDirty(999999, 0, 0)) << "an unknown client reads";
}

TEST_F(AddressTest, DirtyWordsAndModifiedFlag) {
    // Clears what the setup left behind. The takes below do the same for both dirty words of
    // client 5000 and the first word of client 3, so later results come from the calls under test.
    model_.TakeModifiedFlag(1);
    ASSERT_EQ(1, model_.RegisterClient(5000, 0));
    model_.TakeClientDirty(5000, 0, 0);
    model_.TakeClientDirty(5000, 0, 1);
    EXPECT_EQ(0, model_.TakeClientDirty(5000, 0, 0));
    model_.TakeClientDirty(3, 0, 0);
    // Client 3 is the source of this change. Client 5000 sees it exactly once, because taking a
    // dirty word also clears it.
    EXPECT_EQ(1, Set(Send(0, 0, 0), -10.0f, 3));
    EXPECT_EQ(1, model_.TakeClientDirty(5000, 0, 0));
    EXPECT_EQ(0, model_.TakeClientDirty(5000, 0, 0));
    EXPECT_EQ(0, model_.TakeClientDirty(3, 0, 0)) << "the source itself is not told";
    EXPECT_EQ(1, model_.TakeModifiedFlag(1));
    EXPECT_EQ(0, model_.TakeModifiedFlag(0));
    // The second word of client 5000 is still clear after both the send change and this call; it
    // takes the call with argument 0 to set it.
    model_.MarkViewsDirty(1);
    EXPECT_EQ(0, model_.TakeClientDirty(5000, 0, 1));
    EXPECT_EQ(1, model_.TakeClientDirty(10, 0, 1));
    model_.MarkViewsDirty(0);
    EXPECT_EQ(1, model_.TakeClientDirty(5000, 0, 1));
    EXPECT_EQ(-1, model_.TakePendingKeyCode(1));
}

TEST_F(AddressTest, MonitorOutputs) {
    SetRaw(Global(GP_MAIN_CHANNEL), 0.0f);
    SetRaw(Global(GP_MAIN_B_CHANNEL), 3.0f);
    // This switch decides which of the two stored channels counts as the main output: 0 picks
    // channel 0 from the first, 1 picks channel 3 from the second.
    SetRaw(Global(GP_SPEAKER_B_SELECT), 0.0f);
    EXPECT_EQ(0, model_.GetActiveMainOutput());
    SetRaw(Global(GP_SPEAKER_B_SELECT), 1.0f);
    EXPECT_EQ(3, model_.GetActiveMainOutput());
    // The cue target counts from 1, so 2 reads the channel stored at GP_PHONES_1_CHAN + 1. Until
    // that holds an output the result is -1, which callers must not use as an index.
    SetRaw(Global(GP_CUE_TO_CHANNEL), 2.0f);
    EXPECT_EQ(-1, model_.GetMonitorOutput()) << "Phones 2 unassigned";
    SetRaw(Global(GP_PHONES_1_CHAN + 1), 6.0f);
    EXPECT_EQ(6, model_.GetMonitorOutput());
}

TEST_F(AddressTest, SmallAccessors) {
    EXPECT_EQ(0, model_.DispatchProgramKey(114));
    EXPECT_EQ(0, model_.DispatchProgramKey(120));
    // Without the feature the call returns the fixed value 127 rather than an error code.
    EXPECT_EQ(127, model_.GetDeviceInputByte(0, 0, 0)) << "feature 8 not set";
    EXPECT_FALSE(model_.HasCurrentFirmware()) << "type 4 needs firmware 160";
    EXPECT_EQ(0, model_.OpenDevice(0, 1)) << "still no device object";
    EXPECT_EQ(1, model_.GetConnectionVariant());
    // Starts at 0 so that the -300 checked below must have been written through the pointer.
    float def = 0;
    ParamAddress rev = Chan(0, 0, CP_REV_SEND);
    EXPECT_EQ(1, model_.GetDefaultValue(&rev, &def));
    EXPECT_EQ(-300.0f, def);
}

}  // namespace
}  // namespace model_test
