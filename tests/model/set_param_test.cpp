// SetParam and GetParam: thresholds, change flags, snapshot slots, the modified mark of the
// current snapshot, group queries, names.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "model_fixture.h"

namespace model_test {
namespace {

// Checks a store into a single record, one layer below the linked effects of SetParamByAddress.
// SetRaw passes on the value, the slot of the client it came from, the snapshot slot or -1 for the
// current value, and a mark for internal changes. The result says whether the change counted, not
// whether it was stored, and a counted change is what the notification tests build on. Later tests
// cover refusals, limits on values that serve as indices, and reads that combine a record with
// other state.
class SetParamTest : public ModelTest {};

TEST_F(SetParamTest, ChangeThresholds) {
    struct Case {
        const char* what;
        ParamAddress a;
        float from;
        float to;
        int slot;
        int counted;
    };
    // Each limit is bracketed by a step just under it and one just over it. Changes from the
    // device need a larger step than others: a slider step of 0.01 counts from elsewhere, while
    // 0.05 from the device does not. The echo delay counts at 0.005, a step too small for a
    // slider.
    const Case cases[] = {
        {"slider below 0.006", Send(0, 0, 0), -10.0f, -10.005f, kNoSlot, 0},
        {"slider above 0.006", Send(0, 0, 0), -10.0f, -10.01f, kNoSlot, 1},
        {"device slider 0.05", Send(0, 0, 0), -10.0f, -10.05f, kDeviceSlot, 0},
        {"device slider 0.07", Send(0, 0, 0), -10.0f, -10.07f, kDeviceSlot, 1},
        {"device channel 0.5", Chan(0, 0, CP_REV_SEND), -10.0f, -10.5f, kDeviceSlot, 0},
        {"device channel 0.7", Chan(0, 0, CP_REV_SEND), -10.0f, -10.7f, kDeviceSlot, 1},
        {"device pan", Send(0, 0, 0, XP_PAN), 0.0f, 0.005f, kDeviceSlot, 0},
        {"echo delay 0.005", Global(GP_ECHO_DELAY_TIME), 0.6f, 0.605f, kNoSlot, 1},
    };
    for (const Case& c : cases) {
        // The start value is stored afresh as an internal change, so the step measured next does
        // not depend on the case before.
        SetRaw(c.a, c.from, kNoSlot, -1, 1);
        EXPECT_EQ(c.counted, SetRaw(c.a, c.to, c.slot)) << c.what;
        // A change below the threshold is still stored, without flags.
        EXPECT_FLOAT_EQ(c.to, Get(c.a)) << c.what;
    }
}

TEST_F(SetParamTest, PanFromTheDeviceAlwaysCountsOnRegisterModels) {
    TestModel m;
    m.featureFlags = 0x8000000;  // type 29's model bit
    ASSERT_EQ(1, m.Init("Lumbrix Pro (1)", 29, 0, 0));
    ParamAddress pan = Send(0, 0, 0, XP_PAN);
    // A pan step of 0.001 counts here, though the ordinary model above ignores 0.005 from the same
    // source.
    EXPECT_EQ(1, m.SetParam(m.ResolveAddress(&pan), 0.001f, kDeviceSlot, -1, 0));
}

TEST_F(SetParamTest, ChangeFlagsGoToEveryOtherClient) {
    ASSERT_EQ(1, model_.RegisterClient(7000, 0));
    ParamAddress a = Send(0, 1, 2);
    // The change is attributed to client 3, which therefore gets no flag for it, while clients
    // 7000 and 1 do.
    SetRaw(a, -20.0f, model_.GetClientSlot(3));
    EXPECT_EQ(1, model_.IsChangedFor(&a, 7000));
    EXPECT_EQ(1, model_.IsChangedFor(&a, 1));
    EXPECT_EQ(0, model_.IsChangedFor(&a, 3)) << "the source";
    float v = 0;
    // Reading with a client number clears that client's flag only; client 1 still has the change
    // to fetch.
    EXPECT_EQ(1, model_.GetParam(&a, &v, 7000));
    EXPECT_EQ(0, model_.IsChangedFor(&a, 7000)) << "read";
    EXPECT_EQ(1, model_.IsChangedFor(&a, 1));
    // The device's own change reaches every dirty word, its own included.
    model_.TakeClientDirty(1, 0, 0);
    SetRaw(a, -30.0f, kDeviceSlot);
    EXPECT_EQ(1, model_.TakeClientDirty(1, 0, 0));
    // The dirty word and the flag of the single parameter are separate answers: the first has just
    // been 1, the second is 0.
    EXPECT_EQ(0, model_.IsChangedFor(&a, 1));
}

TEST_F(SetParamTest, SnapshotSlots) {
    ParamAddress a = Send(0, 0, 0);
    SetRaw(a, -10.0f, kNoSlot, 2);
    // A step of 0.004 is under the limit. The current value would still take it, but a snapshot
    // slot keeps its old value.
    EXPECT_EQ(0, SetRaw(a, -10.004f, kNoSlot, 2));
    EXPECT_EQ(-10.0f, model_.ResolveAddress(&a)->Snapshot[2]) << "not stored";
    // Snapshot slots run from 0 to 7. Since -1 stands for the current value, -2 is the first
    // negative number that has to be refused.
    EXPECT_EQ(0, SetRaw(a, 1.0f, kNoSlot, 8));
    EXPECT_EQ(0, SetRaw(a, 1.0f, kNoSlot, -2)) << "negative slot refused";
    EXPECT_EQ(1, SetRaw(a, 1.0f, kNoSlot, 7));
    EXPECT_EQ(-300.0f, Get(a)) << "a slot write leaves the current value";
}

TEST_F(SetParamTest, AnUndoableChangeMarksTheCurrentSnapshotModified) {
    SetRaw(Global(GP_CURRENT_PRESET), 3.0f, kNoSlot, -1, 1);
    SetRaw(Chan(0, 0, CP_HIDE_STATE), 1.0f);
    EXPECT_EQ(3.0f, Get(Global(GP_CURRENT_PRESET))) << "layout values are not mix changes";
    SetRaw(Send(0, 0, 0), -10.0f, kNoSlot, -1, 1);
    EXPECT_EQ(3.0f, Get(Global(GP_CURRENT_PRESET))) << "internal changes neither";
    EXPECT_EQ(0, model_.MixModifiedCount());
    SetRaw(Send(0, 0, 0), -12.0f);
    // The modified mark is the sign: preset 3 becomes -3, so the number of the snapshot is still
    // known. The two stores before this one, a layout value and an internal change, left it
    // positive.
    EXPECT_EQ(-3.0f, Get(Global(GP_CURRENT_PRESET)));
    EXPECT_EQ(1, model_.MixModifiedCount());
}

TEST_F(SetParamTest, RefusedStores) {
    model_.SetFrozen(true);
    // The dirty word is emptied first, so the 1 expected below must come from the refused stores.
    model_.TakeClientDirty(5, 0, 0);
    EXPECT_EQ(0, SetRaw(Send(0, 0, 0), -10.0f));
    EXPECT_EQ(0, Set(Send(0, 0, 0), -10.0f));
    EXPECT_EQ(1, model_.TakeClientDirty(5, 0, 0)) << "clients re-read and snap back";
    model_.SetFrozen(false);
    EXPECT_EQ(-300.0f, Get(Send(0, 0, 0)));
    // NaN makes ordered comparisons false, so range and threshold tests alone may not stop it. It
    // needs a refusal of its own, as does infinity.
    EXPECT_EQ(0, SetRaw(Send(0, 0, 0), std::numeric_limits<float>::quiet_NaN()));
    EXPECT_EQ(0, SetRaw(Send(0, 0, 0), std::numeric_limits<float>::infinity()));
    EXPECT_EQ(0, model_.SetParam(nullptr, 1.0f, kNoSlot, -1, 0));

    SettingRecord* rec = model_.ChannelRecord(0, 0, CP_RECORD_ENABLE);
    // A guarded record refuses clients while recordEnableAllowed is 0 but takes the device's
    // value. A locked record refuses the device too; the attempt with 0 differs from the stored 1,
    // so it is not turned down merely for being no change.
    rec->Flags = SR_FLAG_GUARDED;
    model_.recordEnableAllowed = 0;
    EXPECT_EQ(0, model_.SetParam(rec, 1.0f, kNoSlot, -1, 0));
    EXPECT_EQ(1, model_.SetParam(rec, 1.0f, kDeviceSlot, -1, 0)) << "the device may";
    rec->Flags = SR_FLAG_LOCKED;
    EXPECT_EQ(0, model_.SetParam(rec, 0.0f, kDeviceSlot, -1, 0));
}

TEST_F(SetParamTest, ValuesUsedAsIndicesStayInsideTheDevice) {
    const int nOut = model_.OutputCount();
    const int nIn = model_.InputCount();
    struct Case {
        ParamAddress a;
        float value;
        float stored;
    };
    // The limits follow the model. With 20 outputs, for example, 250 would be stored as 19 for
    // Main and as 21 for the mirror target. Main cannot go below 0, whereas a Phones output may be
    // -1, for none.
    const Case cases[] = {
        {Global(GP_MAIN_CHANNEL), 250.0f, static_cast<float>(std::min(30, nOut - 1))},
        {Global(GP_MAIN_CHANNEL), -5.0f, 0.0f},
        {Global(GP_PHONES_4_CHAN), -7.0f, -1.0f},
        {Global(GP_CUE_TO_CHANNEL), 9.0f, 4.0f},
        {Global(GP_LISTEN_CHANNEL), 1e9f, static_cast<float>(std::min(30, nIn - 1))},
        {Chan(SECTION_OUTPUT, 0, CP_MIRROR_TO), 250.0f, static_cast<float>(nOut + 1)},
    };
    for (const Case& c : cases) {
        SetRaw(c.a, c.value);
        EXPECT_EQ(c.stored, Get(c.a)) << int(c.a.Param);
        // The same limit has to hold for a snapshot slot, which is written by a path that leaves
        // the current value alone.
        SetRaw(c.a, c.value, kNoSlot, 4);
        EXPECT_EQ(c.stored, model_.ResolveAddress(&c.a)->Snapshot[4]);
    }
}

TEST_F(SetParamTest, GroupQueries) {
    ParamAddress flags = Send(0, 2, 3, XP_GROUP_FLAGS);
    // 0x44 is 64 + 4, two flags in one word; query 30 returns the whole word, hence the 68 in the
    // table below.
    SetRaw(flags, static_cast<float>(0x44));  // solo and mute group 2
    SetRaw(Global(GP_SOLO_GLOBAL), 0.0f);
    SetRaw(Global(GP_MUTE_GROUP_1 + 1), 0.0f);
    struct Case {
        int query;
        float solo, muteGroup2, expected;
    };
    // A plain flag query answers from the send's own bits, so it gives 1 with both global switches
    // off. A state query also needs the matching switch: the solo bit counts only while global
    // solo is on, the mute group bit only while its group is on.
    const Case cases[] = {
        {GB_SOLO_STATE, 0, 0, 0}, {GB_SOLO_STATE, 1, 0, 1}, {GB_MUTE_STATE, 0, 0, 0},
        {GB_MUTE_STATE, 0, 1, 1}, {GB_SOLO, 0, 0, 1},       {GB_MUTE_GROUP_1 + 1, 0, 0, 1},
        {GB_MUTE, 0, 0, 0},       {30, 0, 0, 68},
    };
    for (const Case& c : cases) {
        SetRaw(Global(GP_SOLO_GLOBAL), c.solo);
        SetRaw(Global(GP_MUTE_GROUP_1 + 1), c.muteGroup2);
        flags.Query = static_cast<std::int8_t>(c.query);
        EXPECT_EQ(c.expected, Get(flags)) << c.query;
    }
    // The derived source fader answers no group query.
    ParamAddress row0 = SourceFader(0, 2, XP_GROUP_FLAGS);
    // The flags are stored in the fader's record all the same, so the 0 below shows that the query
    // is refused, not that the record is empty.
    SetRaw(row0, static_cast<float>(0x44));
    row0.Query = GB_SOLO;
    EXPECT_EQ(0.0f, Get(row0));
}

TEST_F(SetParamTest, FaderGroupStateNeedsTheSwitchExceptTheFreeGroup) {
    ParamAddress flags = Send(0, 2, 3, XP_GROUP_FLAGS, GB_FADER_GROUP_STATE);
    SetRaw(flags, static_cast<float>(GROUP_BIT_TABLE[GB_FADER_GROUP_1 + 1]));
    EXPECT_EQ(0.0f, Get(flags));
    SetRaw(Global(GP_FADER_GROUP_1 + 1), 1.0f);
    EXPECT_EQ(1.0f, Get(flags));
    // The store replaces the whole word, so the send leaves the numbered group and belongs to the
    // free group only. Its state is then 1 even with the global switch at 0.
    SetRaw(flags, static_cast<float>(GROUP_BIT_TABLE[GB_FREE_FADER_GROUP]));
    SetRaw(Global(GP_FREE_FADER_GROUP), 0.0f);
    EXPECT_EQ(1.0f, Get(flags));
}

TEST_F(SetParamTest, DeviceStatusRaisesSwitches) {
    SetRaw(Chan(0, 3, CP_EQU_ENABLE), 1.0f);
    // The status word changes what is read for a switch that is on, from 1 to 3. A switch at 0 is
    // not raised by it.
    model_.SetDeviceStatusWord(0, 3, 0x4);
    EXPECT_EQ(3.0f, Get(Chan(0, 3, CP_EQU_ENABLE)));
    EXPECT_EQ(0.0f, Get(Chan(0, 3, CP_LC_ENABLE))) << "off stays off";
}

TEST_F(SetParamTest, IsGroupInUse) {
    // The address only carries the query; the search covers the whole model, not the parameter
    // named here.
    ParamAddress q = Global(0);
    q.Query = GB_FADER_GROUP_1 + 2;
    EXPECT_FALSE(model_.IsGroupInUse(&q));
    // If the first query left a cached answer, this store has to make it void, or the next query
    // would still say false.
    SetRaw(Send(0, 4, 6, XP_GROUP_FLAGS), static_cast<float>(GROUP_BIT_TABLE[q.Query]));
    EXPECT_TRUE(model_.IsGroupInUse(&q));
    // The cache is set to no groups at all while the send still has its bit, so the false below
    // can only come from the cache.
    model_.SetGroupBitsInUseCache(0);
    EXPECT_FALSE(model_.IsGroupInUse(&q)) << "a valid cache answers";
    q.Query = 21;
    EXPECT_FALSE(model_.IsGroupInUse(&q));
    q.Query = -3;
    EXPECT_FALSE(model_.IsGroupInUse(&q));
    q.Query = kQueryAnyChannelMute;
    EXPECT_FALSE(model_.IsGroupInUse(&q));
    // This query looks at channel mutes instead of group bits, and one muted playback is enough to
    // make it true.
    SetRaw(Chan(SECTION_PLAYBACK, 5, CP_CHAN_MUTE), 1.0f);
    EXPECT_TRUE(model_.IsGroupInUse(&q));
}

TEST_F(SetParamTest, ChannelNames) {
    ParamAddress name = Chan(SECTION_INPUT, 4, CP_NAME);
    char out[32] = {};
    // The first two names contain the sequences </ and \>, and the third is 101 characters long.
    // Refused names leave the result at 0, as does an address that is not a name.
    EXPECT_EQ(0, model_.SetChannelName(&name, "a</b", 0));
    EXPECT_EQ(0, model_.SetChannelName(&name, "a\\>b", 0));
    EXPECT_EQ(0, model_.SetChannelName(&name, std::string(101, 'x').c_str(), 0));
    ParamAddress notName = Chan(SECTION_INPUT, 4, CP_STEREO);
    EXPECT_EQ(0, model_.SetChannelName(&notName, "Vox", 0));
    EXPECT_EQ(1, model_.SetChannelName(&name, "Fourteen chars", 0));
    EXPECT_EQ(1, model_.GetChannelDisplayName(&name, out, sizeof(out), 0));
    // The stored name has 14 characters and the display name 11. The buffer holds 32, so the cut
    // is a limit of the display name, not of the buffer.
    EXPECT_STREQ("Fourteen ch", out);
    SetRaw(Global(GP_TALK_CHANNEL), 4.0f);
    model_.GetChannelDisplayName(&name, out, sizeof(out), 0);
    EXPECT_STREQ("Talk", out) << "talkback replaces the user name";

    ParamAddress output = Chan(SECTION_OUTPUT, 6, CP_NAME);
    // The role gives the displayed name: the third Phones entry points at output 6, so that output
    // reads Phones 3.
    SetRaw(Global(GP_PHONES_1_CHAN + 2), 6.0f);
    model_.GetChannelDisplayName(&output, out, sizeof(out), 0);
    EXPECT_STREQ("Phones 3", out);
    SetRaw(Global(GP_MAIN_CHANNEL), 0.0f);
    output.Channel = 0;
    model_.GetChannelDisplayName(&output, out, sizeof(out), 0);
    EXPECT_STREQ("Main", out);
    // Output 9 was given no role in this test, and the call reports 0 for it.
    output.Channel = 9;
    EXPECT_EQ(0, model_.GetChannelDisplayName(&output, out, sizeof(out), 0));

    // Names follow the slot range of 0 to 7, and a name of 29 characters is too long.
    EXPECT_EQ(0, model_.SetSnapshotName(8, "x", 0, 0));
    EXPECT_EQ(0, model_.SetSnapshotName(-1, "x", 0, 0));
    EXPECT_EQ(0, model_.SetSnapshotName(0, std::string(29, 'x').c_str(), 0, 0));
    EXPECT_EQ(1, model_.SetSnapshotName(0, "Verse", 0, 0));
    EXPECT_EQ(1, model_.CopySnapshotName(0, out, sizeof(out), 0));
    EXPECT_STREQ("Verse", out);
}

}  // namespace
}  // namespace model_test
