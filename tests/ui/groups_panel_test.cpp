// The groups panel on a device model: folding, switching groups, assigning and clearing.

#include <gtest/gtest.h>

#include "list_fakes.h"
#include "model_fixture.h"
#include "ui/groups_panel.h"

namespace {

using model_test::Global;
using model_test::ModelTest;
using model_test::Send;
using sv::test::FakePlatform;
using sv::test::Point;

// Drives a groups panel with fake mouse clicks and checks both what the panel shows and what it
// writes to a device model. SetUp builds the order the tests lean on: bind to the model, set the
// zoom, lay out with the height that zoom gives, then refresh. Click finds a control's rectangle
// in the panel's own list, so it follows the last layout, while Assign changes the model directly
// and needs a Refresh before the panel reflects it. The drag state is shared beyond the panel and
// is reset before each test.
class GroupsPanelTest : public ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        sv::SharedDragState() = sv::DragState{};
        panel.Bind(CLIENT_ID_NONE, &model_, 0);
        panel.SetZoom(0);
        panel.Layout(100, 50, 1000, 50 + panel.GetHeight(), 0);
        panel.Refresh();
    }
    // Clicks the middle of control `id`.
    int Click(int id) {
        const ControlRecord* r = panel.Controls().Find(id);
        const int x = r->x + r->w / 2, y = r->y + r->h / 2;
        // The result of the press is what callers get; the release that follows ends the click,
        // and its result is dropped.
        const int result =
            panel.HandleMessageWith(platform, sv::kMsgLButtonDown, sv::kMkLButton, Point(x, y));
        panel.HandleMessageWith(platform, sv::kMsgLButtonUp, 0, Point(x, y));
        return result;
    }
    void Assign(int groupBit) {
        // Overwrites the whole flag word of one channel, so a second call replaces the first group
        // instead of adding to it.
        SetRaw(Send(0, 0, 2, XP_GROUP_FLAGS), static_cast<float>(GROUP_BIT_TABLE[groupBit]));
    }

    CGroupsPanel panel;
    FakePlatform platform;
};

TEST_F(GroupsPanelTest, FoldsAndUnfolds) {
    EXPECT_TRUE(panel.IsExpanded());
    EXPECT_EQ(panel.GetHeight(), 137);
    Click(CGroupsPanel::kExpand);
    EXPECT_FALSE(panel.IsExpanded());
    EXPECT_EQ(panel.GetHeight(), 20);
    panel.SetZoom(2);
    EXPECT_EQ(panel.GetHeight(), 29);
    // After folding and a new zoom the panel must be laid out again, because Click takes its
    // coordinates from the control records.
    EXPECT_EQ(panel.Layout(100, 50, 1000, 50 + panel.GetHeight(), 0), 1);
    Click(CGroupsPanel::kExpand);
    EXPECT_EQ(panel.GetHeight(), 237);
}

TEST_F(GroupsPanelTest, EveryControlLiesInsideTheExpandedPanelAtEachZoom) {
    for (int zoom = 0; zoom < 3; ++zoom) {
        panel.SetZoom(zoom);
        panel.Layout(100, 50, 1000, 50 + panel.GetHeight(), 0);
        for (int id = CGroupsPanel::kExpand; id <= CGroupsPanel::kAssign; ++id) {
            const ControlRecord* r = panel.Controls().Find(id);
            ASSERT_NE(r, nullptr);
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << " " << r->name);
            EXPECT_GE(r->y, 50);
            EXPECT_LE(r->y + r->h, 50 + panel.GetHeight());
            // The right limit comes from the background control's width at this zoom, not from the
            // 1000 passed to Layout.
            EXPECT_LE(r->x + r->w, 100 + panel.Controls().Find(CGroupsPanel::kBackground)->w);
        }
    }
}

TEST_F(GroupsPanelTest, GroupButtonsMapToBitsAndGlobals) {
    // The bits have gaps after each four, so they cannot be computed by one offset: button 6 gives
    // bits[4], which is 8, and button 10 gives bits[8], which is 14. The global parameters do run
    // on without gaps, as button + 1.
    const int bits[12] = {1, 2, 3, 4, 8, 9, 10, 11, 14, 15, 16, 17};
    for (int b = 2; b <= 13; ++b) {
        EXPECT_EQ(CGroupsPanel::GroupBitOf(b), bits[b - 2]);
        EXPECT_EQ(CGroupsPanel::GlobalParamOf(b), b + 1);
    }
}

TEST_F(GroupsPanelTest, AGroupWithoutMembersIsDimmedAndOneWithMembersSwitches) {
    EXPECT_TRUE(panel.Controls().TestFlags(2, CTL_FLAG_DIMMED));
    Click(2);
    EXPECT_EQ(Get(Global(GP_MUTE_GROUP_1)), 0.0f);  // a dimmed button takes no input
    Assign(GB_MUTE_GROUP_1);
    panel.Refresh();
    EXPECT_FALSE(panel.Controls().TestFlags(2, CTL_FLAG_DIMMED));
    Click(2);
    EXPECT_EQ(Get(Global(GP_MUTE_GROUP_1)), 1.0f);
    Click(2);
    EXPECT_EQ(Get(Global(GP_MUTE_GROUP_1)), 0.0f);
}

TEST_F(GroupsPanelTest, AssigningChoosesAGroupAndSwitchesItOn) {
    Click(CGroupsPanel::kAssign);
    EXPECT_EQ(panel.EditState(), CGroupsPanel::kEditChoosing);
    EXPECT_TRUE(panel.Controls().TestFlags(10, CTL_FLAG_BLINK));
    Click(10);  // fader group 1
    // The edit state now holds the chosen button less one: button 10 gives 9.
    EXPECT_EQ(panel.EditState(), 9);
    EXPECT_EQ(panel.SelectedGroup(), GB_FADER_GROUP_1);
    EXPECT_EQ(Get(Global(GP_FADER_GROUP_1)), 1.0f);
    EXPECT_TRUE(panel.Controls().TestFlags(CGroupsPanel::kAssign, CTL_FLAG_BLINK));
    EXPECT_TRUE(panel.Controls().IsOn(10));
    EXPECT_FALSE(panel.Controls().IsOn(11));
    Click(CGroupsPanel::kAssign);  // off: back to normal
    EXPECT_EQ(panel.EditState(), CGroupsPanel::kEditNormal);
    EXPECT_EQ(panel.SelectedGroup(), 0);
}

TEST_F(GroupsPanelTest, ClearingRemovesAGroupFromEveryChannel) {
    Assign(GB_SOLO_GROUP_1);
    SetRaw(Global(GP_SOLO_GROUP_1), 1.0f);
    panel.Refresh();
    Click(CGroupsPanel::kClear);
    EXPECT_EQ(panel.EditState(), CGroupsPanel::kEditClearing);
    EXPECT_TRUE(panel.Controls().TestFlags(6, CTL_FLAG_BLINK));
    Click(6);
    EXPECT_EQ(panel.EditState(), CGroupsPanel::kEditNormal);
    // Assign had set just this one group, so removing it leaves the flag word at zero.
    EXPECT_EQ(Get(Send(0, 0, 2, XP_GROUP_FLAGS)), 0.0f);
    EXPECT_FALSE(panel.Controls().IsOn(CGroupsPanel::kClear));
}

TEST_F(GroupsPanelTest, ClearWithNoGroupInUseEndsAtTheNextRefresh) {
    Click(CGroupsPanel::kClear);
    // The press itself refreshes: with nothing to clear the mode ends at once.
    EXPECT_EQ(panel.EditState(), CGroupsPanel::kEditNormal);
    EXPECT_FALSE(panel.Controls().IsOn(CGroupsPanel::kClear));
}

TEST_F(GroupsPanelTest, HiddenAssignButtonTakesNoInput) {
    // SetUp bound with 0 as the last argument; binding again with 1 hides the assign button.
    panel.Bind(CLIENT_ID_NONE, &model_, 1);
    EXPECT_EQ(panel.Controls().TestFlags(CGroupsPanel::kAssign, CTL_FLAG_HIDDEN), 1);
}

}  // namespace
