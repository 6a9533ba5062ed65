/*
 * Holds the static parameter tables to what code indexing them by constant relies on. The first
 * test walks the channel, global and crosspoint tables row by row, the second pins chosen names to
 * their positions along with a few defaults, flags and scales, and the third compares combined
 * group masks with the masks they are built from. The tests only read constant tables, so they
 * need no model and no order.
 */
#include "model/param_tables.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(ParamTablesTest, RowsKnowTheirIndexAndNamesAreUnique) {
    struct Table {
        const ParamDescriptor* rows;
        int count;
    };
    const Table tables[] = {{CHANNEL_PARAM_TABLE, kChannelParamCount},
                            {GLOBAL_PARAM_TABLE, kGlobalParamCount},
                            {CROSSPOINT_PARAM_TABLE, kCrosspointParamCount}};
    for (const Table& t : tables) {
        for (int i = 0; i < t.count; ++i) {
            EXPECT_EQ(i, t.rows[i].Index);
            EXPECT_EQ(-1, t.rows[i].RegisterCode);
            // Looking up a row's own name must lead back to that row. If two rows shared a name,
            // the lookup could return only one index, so the other row would fail here.
            EXPECT_EQ(i, FindParamByName(t.rows, t.count, t.rows[i].Name)) << t.rows[i].Name;
        }
    }
}

TEST(ParamTablesTest, NamedRowsSitWhereTheModelLooksForThem) {
    struct Case {
        const ParamDescriptor* table;
        int count;
        const char* name;
        int index;
    };
    // Inserting or moving a row shifts those after it, so a constant would then address another
    // parameter; these pairs catch that.
    const Case cases[] = {
        {CHANNEL_PARAM_TABLE, kChannelParamCount, "Stereo", CP_STEREO},
        {CHANNEL_PARAM_TABLE, kChannelParamCount, "Rev Send", CP_REV_SEND},
        {CHANNEL_PARAM_TABLE, kChannelParamCount, "Mirror To", CP_MIRROR_TO},
        {CHANNEL_PARAM_TABLE, kChannelParamCount, "Remote Controls", CP_REMOTE_CONTROLS},
        {GLOBAL_PARAM_TABLE, kGlobalParamCount, "Current Preset", GP_CURRENT_PRESET},
        {GLOBAL_PARAM_TABLE, kGlobalParamCount, "Phones4Chan", GP_PHONES_4_CHAN},
        {GLOBAL_PARAM_TABLE, kGlobalParamCount, "Listen Channel", GP_LISTEN_CHANNEL},
        {GLOBAL_PARAM_TABLE, kGlobalParamCount, "Echo Delay Time", GP_ECHO_DELAY_TIME},
        {GLOBAL_PARAM_TABLE, kGlobalParamCount, "Echo Stereo Width", 64},
        {CROSSPOINT_PARAM_TABLE, kCrosspointParamCount, "Group Flags", XP_GROUP_FLAGS},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.index, FindParamByName(c.table, c.count, c.name));
    EXPECT_EQ(-300.0f, CHANNEL_PARAM_TABLE[CP_REV_SEND].Default);
    EXPECT_EQ(PD_FLAG_NO_UNDO, CHANNEL_PARAM_TABLE[CP_HIDE_STATE].Flags);
    EXPECT_EQ(10.0f, CROSSPOINT_PARAM_TABLE[XP_SLIDER].DisplayScale);
    EXPECT_EQ(0.0f, CROSSPOINT_PARAM_TABLE[XP_GROUP_FLAGS].DisplayScale);
}

TEST(ParamTablesTest, GroupBitUnionsCoverTheirMembers) {
    // Entries 1 to 4 together fill bits 1 to 4: 0x02 + 0x04 + 0x08 + 0x10 = 0x1E.
    EXPECT_EQ(0x1Eu,
              GROUP_BIT_TABLE[1] | GROUP_BIT_TABLE[2] | GROUP_BIT_TABLE[3] | GROUP_BIT_TABLE[4]);
    // Equality fails on a missing bit and on a surplus one, so a state mask holds exactly its
    // group bits plus the single flag.
    EXPECT_EQ(GROUP_BIT_TABLE[GB_ANY_MUTE_GROUP] | GROUP_BIT_TABLE[GB_MUTE],
              GROUP_BIT_TABLE[GB_MUTE_STATE]);
    EXPECT_EQ(GROUP_BIT_TABLE[GB_ANY_SOLO_GROUP] | GROUP_BIT_TABLE[GB_SOLO],
              GROUP_BIT_TABLE[GB_SOLO_STATE]);
    EXPECT_EQ(GROUP_BIT_TABLE[GB_ANY_NUMBERED_FADER_GROUP] | GROUP_BIT_TABLE[GB_FREE_FADER_GROUP],
              GROUP_BIT_TABLE[GB_FADER_GROUP_STATE]);
}

}  // namespace
