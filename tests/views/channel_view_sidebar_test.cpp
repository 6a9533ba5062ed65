// The mixer view's sidebar: the control strip and the snapshot, groups and layout preset panels
// placed in the view and acting on it: undo and redo, snapshots with the strips' snapshot-bound
// states, the free fader group, the group being edited, the device menu and the modal loops of
// the menu and the name dialog,
// the view options in the saved view state, the layout panel's filter of the visible set, the
// sliding sidebar, and a picture of the view at 100 % and 200 %.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "base/clock.h"
#include "base/preference_globals.h"
#include "base/text.h"
#include "model/xml_settings_doc.h"
#include "picture.h"
#include "strip_fixture.h"
#include "ui/gfx.h"
#include "view_fixture.h"
#include "views/channel_handler.h"

namespace {

using view_test::g_LookupAnswer;
using view_test::Lookup;

using strip_test::MakeModel;
using strip_test::StripModel;
using sv::test::FakePlatform;
using sv::test::Point;
using C = CControlStrip;

// The name goes to AttachDevice and is also entry 0 of DeviceHost::devices, so the device under
// test is one the window lists; the two must stay equal.
constexpr const char* kDeviceName = "Strip Test Device (1)";

// The window side: the devices the window can show, and the one it was switched to.
class DeviceHost : public sv::FunctionHost {
public:
    // Order matters: the fake menu's answer is an index into this list, so 0 is the attached
    // device and 1 is "Other Device (1)".
    std::vector<std::string> devices{kDeviceName, "Other Device (1)"};
    // Stays empty until ShowDevice is called, so the device menu test reads an empty string as "no
    // switch was asked for" and clears it before each new attempt.
    std::string shown;
    int FitFrameToContent(int, int, int) override { return 1; }
    void OpenChannelLayout(int, int) override {}
    // Returns 0 past either end of the list, which lets a caller count up from 0 until it stops.
    // The buffer behind out must hold kDeviceNameMax characters.
    int GetListedDevice(int n, char* out) override {
        if (n < 0 || n >= static_cast<int>(devices.size())) return 0;
        sv::CopyText(out, kDeviceNameMax, devices[static_cast<std::size_t>(n)].c_str());
        return 1;
    }
    int ShowDevice(const char* name) override {
        shown = name;
        return 1;
    }
};

// The address is taken by value because GetParam wants a pointer to one. If GetParam leaves v
// untouched the result is 0.0f, so a read of 0 alone does not prove that the parameter exists.
float Get(StripModel& m, ParamAddress a) {
    float v = 0.0f;
    m.GetParam(&a, &v, CLIENT_ID_NONE);
    return v;
}

// By default the write belongs to no client. The undo test passes the view's own client id
// instead, and then expects the undo button to become available.
void Set(StripModel& m, ParamAddress a, float v, ClientId client = CLIENT_ID_NONE) {
    m.SetParamByAddress(&a, v, client, 0);
}

class SidebarTest : public ::testing::Test {
protected:
    // The drag state is shared by everything in the process, so it is put back to its initial
    // value here; otherwise a drag begun in one test could be seen by the next.
    void SetUp() override {
        g_UseD2D = 0;
        sv::SharedDragState() = sv::DragState{};
    }
    // The view goes first, while the model and the lookup answer are still valid. The global
    // lookup pointer is cleared last because the model it points to is destroyed with the fixture.
    void TearDown() override {
        view_.reset();
        sv::GfxFreeBitmapCaches();
        g_LookupAnswer = nullptr;
    }
    // The lookup answer is set before the view is made and attached, so a lookup made during
    // either step already finds this model.
    void Start(int type) {
        model_ = MakeModel(type);
        ASSERT_NE(nullptr, model_);
        g_LookupAnswer = model_.get();
        view_ = std::make_unique<CChannelHandler>(Lookup);
        view_->AttachDevice(0, &host_, model_.get(), kDeviceName);
    }
    // Opens a paint and must be paired with GfxEndPaint. It uses zoom_, so PaintOn stores the new
    // zoom before calling it, and later passes go on at that zoom.
    sv::GfxSurface Begin() {
        sv::GfxRegisterDC(surface_.Dc(), zoom_);
        return sv::GfxSurfaceOf(surface_.Dc());
    }
    void PaintOn(int width, int height, int zoom) {
        zoom_ = zoom;
        const sv::GfxSurface s = Begin();
        view_->Paint(s, width, height, 0, TRUE, zoom);
        sv::GfxEndPaint(s);
    }
    // One timer pass: Poll, then a draw in mode 1, inside a single paint. Tests call it once to
    // let the view notice a model write, and repeatedly to let slides finish, since each pass
    // moves a sliding part by one step.
    void Pass() {
        const sv::GfxSurface s = Begin();
        view_->Poll(s, 0, TRUE);
        view_->Draw(s, 1, 0);
        sv::GfxEndPaint(s);
    }
    // Shown and settled: every sliding section at its place.
    void Show(int zoom = 0) {
        PaintOn(2400, 1000, zoom);
        for (int i = 0; i < 12; ++i)
            Pass();
    }
    // Gives the packed centre of a control as it was last laid out. Look it up again after
    // anything slides, because the record's position moves. An unknown id yields (-1, -1), a point
    // outside the surface.
    template <class Panel>
    static std::intptr_t CentreOf(Panel& panel, int id) {
        const ControlRecord* r = panel.Controls().Find(id);
        if (r == nullptr) return Point(-1, -1);
        return Point(r->x + r->w / 2, r->y + r->h / 2);
    }
    // Returns the result of the button-down alone. That message may open a menu whose modal loop
    // deletes the view, so view_ is tested again before the button-up is sent. Ctrl travels both
    // as a key flag and as the separate argument.
    int Press(std::intptr_t p, int ctrl = 0) {
        const std::uintptr_t keys = sv::kMkLButton | (ctrl ? strip_test::kCtrl : 0);
        const int result = view_->OnSidebarMessage(platform_, sv::kMsgLButtonDown, keys, p, ctrl);
        if (view_) view_->OnSidebarMessage(platform_, sv::kMsgLButtonUp, 0, p, ctrl);
        return result;
    }
    int ClickStrip(int id, int ctrl = 0) {
        return Press(CentreOf(view_->ControlStrip(), id), ctrl);
    }
    int ClickSnapshot(int id) { return Press(CentreOf(view_->SnapshotPanel(), id)); }
    int ClickLayout(int id) { return Press(CentreOf(view_->LayoutPresetPanel(), id)); }
    int ClickGroups(int id) { return Press(CentreOf(view_->GroupsPanel(), id)); }
    // Every section's height, from the top.
    std::vector<int> SectionHeights() {
        return {view_->ControlStrip().GetHeight(), view_->SnapshotPanel().GetHeight(),
                view_->GroupsPanel().GetHeight(), view_->LayoutPresetPanel().GetHeight()};
    }
    // Each section must start where the heights before it end: heights of 100 and 50 give tops 0,
    // 100 and 150. This holds only after the slides have settled. SectionHeights must have one
    // entry for each section before kSectionFiller, in the same order, because k indexes it.
    void ExpectStacked() {
        const std::vector<int> heights = SectionHeights();
        int top = 0;
        for (int k = 0; k < CChannelHandler::kSectionFiller; ++k) {
            EXPECT_EQ(top, view_->SidebarSectionTop(k)) << k;
            top += heights[static_cast<std::size_t>(k)];
        }
        EXPECT_EQ(top, view_->SidebarSectionTop(CChannelHandler::kSectionFiller));
    }
    // A point near the top left corner of the device control, not its centre, so that the press
    // lands on the name line. It reads the view's records, so the view must still exist.
    std::intptr_t DeviceNameLine() const {
        const ControlRecord* r = view_->ControlStrip().Controls().Find(C::kDevice);
        return Point(r->x + 20, r->y + 4);
    }
    // Takes the strip in the lowest occupied slot, hidden or not. An empty row is recorded as a
    // failure, and a strip of row 0 is returned only because a reference has to be.
    CChannelStrip& FirstStrip(int row) {
        for (int slot = 0; slot < kStripSlots; ++slot)
            if (CChannelStrip* s = view_->StripAt(row, slot)) return *s;
        ADD_FAILURE() << "no strip in row " << row;
        return *view_->StripAt(0, 0);
    }

    sv::ScopedTickCount clock_{100000};
    sv::MemorySurface surface_{2400, 1800};
    int zoom_ = 0;
    DeviceHost host_;
    FakePlatform platform_;
    std::unique_ptr<StripModel> model_;
    // Declared last so that it is destroyed first: the view holds pointers to the host and the
    // model, and both must outlive it.
    std::unique_ptr<CChannelHandler> view_;
};

TEST_F(SidebarTest, SectionsAreStackedFromTheTopAtEveryZoom) {
    Start(3);
    for (int zoom = 0; zoom < 3; ++zoom) {
        SCOPED_TRACE(zoom);
        Show(zoom);
        // The sidebar is flush with the right edge of the 2400 pixel view; at zoom 0 it is 92
        // wide, so its left edge is at 2308.
        const int left = 2400 - sv::ViewGeometry(zoom).sidebarWidth;
        // Control strip, snapshots, groups, layouts.
        ExpectStacked();
        EXPECT_GT(view_->GroupsPanel().GetHeight(), 0);
        // Each list stands at its section's top at the sidebar's left edge.
        EXPECT_EQ(left, view_->ControlStrip().Controls().Find(C::kBackTop)->x);
        EXPECT_EQ(view_->SidebarSectionTop(1),
                  view_->SnapshotPanel().Controls().Find(CSnapshotPanel::kBackground)->y);
        const ControlRecord* groups =
            view_->GroupsPanel().Controls().Find(CGroupsPanel::kBackground);
        EXPECT_EQ(left, groups->x);
        EXPECT_EQ(view_->SidebarSectionTop(CChannelHandler::kSectionGroups), groups->y);
        EXPECT_EQ(left,
                  view_->LayoutPresetPanel().Controls().Find(CLayoutPresetPanel::kBackground)->x);
        EXPECT_EQ(view_->SidebarSectionTop(CChannelHandler::kSectionLayouts),
                  view_->LayoutPresetPanel().Controls().Find(CLayoutPresetPanel::kBackground)->y);
        // Collapsing the groups panel slides the layouts up under it, and back.
        const int expanded = view_->GroupsPanel().GetHeight();
        ClickGroups(CGroupsPanel::kExpand);
        // The panel's height changes within the click itself; only the sections below it need
        // passes to reach their new tops.
        EXPECT_LT(view_->GroupsPanel().GetHeight(), expanded);
        for (int i = 0; i < 12; ++i)
            Pass();
        ExpectStacked();
        ClickGroups(CGroupsPanel::kExpand);
        for (int i = 0; i < 12; ++i)
            Pass();
        EXPECT_EQ(expanded, view_->GroupsPanel().GetHeight());
        ExpectStacked();
    }
    // Closing the view options slides the panels up toward their new tops.
    const int before = view_->SidebarSectionTop(1);
    // Still at the last zoom of the loop. The strip shrinks at once, while the snapshot panel
    // starts from its old top. After one pass it must lie strictly between the old and the new
    // top, which shows that it slides and does not jump.
    ClickStrip(C::kOptionsOpen);
    EXPECT_LT(view_->ControlStrip().GetHeight(), before);
    Pass();
    EXPECT_LT(view_->SidebarSectionTop(1), before);
    EXPECT_GT(view_->SidebarSectionTop(1), view_->ControlStrip().GetHeight());
    for (int i = 0; i < 12; ++i)
        Pass();
    EXPECT_EQ(view_->ControlStrip().GetHeight(), view_->SidebarSectionTop(1));
    // A settled sidebar draws nothing on an idle pass.
    Pass();
    EXPECT_EQ(0, view_->LastDrawnItems());
}

TEST_F(SidebarTest, UndoAndRedoFromTheControlStripChangeTheModelBackAndForth) {
    Start(3);
    Show();
    const ParamAddress mute = MakeParamAddress(KIND_CHANNEL, SECTION_INPUT, 2, CP_CHAN_MUTE);
    // Written under the view's client id, as if the view had made the change itself, so that its
    // undo button has something to take back.
    Set(*model_, mute, 1.0f, view_->GetClientId());
    Pass();
    // The dimmed flag is checked only after a pass, since the model was changed behind the control
    // strip's back.
    EXPECT_FALSE(view_->ControlStrip().Controls().TestFlags(C::kUndo, CTL_FLAG_DIMMED));
    EXPECT_NE(0, ClickStrip(C::kUndo));
    EXPECT_EQ(0.0f, Get(*model_, mute));
    Pass();
    EXPECT_FALSE(view_->ControlStrip().Controls().TestFlags(C::kRedo, CTL_FLAG_DIMMED));
    EXPECT_NE(0, ClickStrip(C::kRedo));
    EXPECT_EQ(1.0f, Get(*model_, mute));
    EXPECT_NE(0, ClickStrip(C::kUndo));
    EXPECT_EQ(0.0f, Get(*model_, mute));
    // Undo is a push button: after the click it must not stay lit.
    EXPECT_FALSE(view_->ControlStrip().IsOn(C::kUndo));
}

TEST_F(SidebarTest, GlobalMuteAndFreeFaderGroupFromTheControlStrip) {
    Start(3);
    Show();
    const ParamAddress global = MakeParamAddress(KIND_GLOBAL, 0, 0, GP_MUTE_GLOBAL);
    // The tests on switches compare with 1 - before, so they do not depend on the state the model
    // starts in.
    const float before = Get(*model_, global);
    ClickStrip(C::kMute);
    EXPECT_EQ(1.0f - before, Get(*model_, global));
    ClickStrip(C::kMute);
    EXPECT_EQ(before, Get(*model_, global));

    // Two sends in the free fader group light F; one press clears both and F goes off.
    auto send = [](int column) {
        // The column is the input channel and 2 is the destination, so the two sends set below
        // belong to different inputs on the same output.
        return MakeParamAddress(KIND_CROSSPOINT, SECTION_INPUT, column, XP_GROUP_FLAGS, 2,
                                GB_FREE_FADER_GROUP);
    };
    Set(*model_, send(0), 1.0f);
    Set(*model_, send(2), 1.0f);
    Pass();
    EXPECT_TRUE(view_->ControlStrip().IsOn(C::kFreeFader));
    ClickStrip(C::kFreeFader);
    // The click clears the flags in the model directly; the lamp follows only on the next pass.
    EXPECT_EQ(0.0f, Get(*model_, send(0)));
    EXPECT_EQ(0.0f, Get(*model_, send(2)));
    Pass();
    EXPECT_FALSE(view_->ControlStrip().IsOn(C::kFreeFader));
}

TEST_F(SidebarTest, SnapshotStoreAndRecallFromThePanelRestoreModelAndStripStates) {
    Start(5);
    Show();
    const ParamAddress mute = MakeParamAddress(KIND_CHANNEL, SECTION_INPUT, 0, CP_CHAN_MUTE);
    CChannelStrip& strip = FirstStrip(SECTION_INPUT);
    Set(*model_, mute, 1.0f);
    strip.ApplyStateWord(0x200, 0);  // narrow
    // Read back from the strip and not taken as 0x200, so later comparisons use the word in the
    // form the strip itself reports.
    const int narrow = strip.GetStateWord();
    // Store, then snapshot 4 (index 3).
    ClickSnapshot(CSnapshotPanel::kStore);
    ClickSnapshot(CSnapshotPanel::kFirstButton + 3);
    // The global parameter counts snapshots from 1, while the buttons and SnapshotStates count
    // from 0: index 3 reads as 4.0.
    EXPECT_EQ(4.0f, Get(*model_, MakeParamAddress(KIND_GLOBAL, 0, 0, 0)));
    EXPECT_EQ(narrow, view_->Slot(SECTION_INPUT, strip.Channel()).SnapshotStates[3]);

    Set(*model_, mute, 0.0f);
    strip.ApplyStateWord(0x280, 0);  // full width
    // Without this guard the last check could pass with no recall at all, because the strip would
    // never have left the narrow state.
    ASSERT_NE(narrow, strip.GetStateWord());
    Pass();
    ClickSnapshot(CSnapshotPanel::kFirstButton + 3);
    EXPECT_EQ(1.0f, Get(*model_, mute));
    // The strip takes its stored state on the next draw.
    Pass();
    EXPECT_EQ(narrow, strip.GetStateWord());
}

// Assign, then a group button: the view edits that group; another button edits another group;
// assign off ends the editing.
TEST_F(SidebarTest, TheGroupsPanelChoosesTheGroupTheViewEdits) {
    Start(3);
    Show();
    struct Step {
        int button;
        int kind;    // 0 mute, 1 solo, 2 fader; -1 nothing edited
        int number;  // the group of that kind
    };
    // Buttons run in fours: mute, solo, fader. Button 5 gives kind 5 / 4 = 1 and number 5 % 4 + 1
    // = 2; button 11 gives kind 2 and number 4. The steps build on each other: the first turns
    // assign on, the last turns it off.
    const Step steps[] = {
        {CGroupsPanel::kAssign, -1, 0},        {CGroupsPanel::kFirstGroup + 5, 1, 2},
        {CGroupsPanel::kFirstGroup + 0, 0, 1}, {CGroupsPanel::kFirstGroup + 11, 2, 4},
        {CGroupsPanel::kAssign, -1, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.button);
        EXPECT_NE(0, ClickGroups(step.button));
        // Kinds other than the chosen one must read 0, so picking a new group has to end the
        // editing of the previous one.
        for (int kind = 0; kind < 3; ++kind)
            EXPECT_EQ(kind == step.kind ? step.number : 0, view_->GetGroupEditKind(kind)) << kind;
        // Index 3 is no fourth kind: it reads 1 while any group is being edited, else 0.
        EXPECT_EQ(step.kind >= 0 ? 1 : 0, view_->GetGroupEditKind(3));
    }
    // Outside the assign mode the button of a group with members switches the group.
    Set(*model_,
        MakeParamAddress(KIND_CROSSPOINT, SECTION_INPUT, 0, XP_GROUP_FLAGS, 2, GB_SOLO_GROUP_1),
        1.0f);
    // The panel has to see that solo group 1 now has a member before its button is pressed.
    Pass();
    const ParamAddress soloGroup1 = MakeParamAddress(
        KIND_GLOBAL, 0, 0, CGroupsPanel::GlobalParamOf(CGroupsPanel::kFirstGroup + 4));
    const float before = Get(*model_, soloGroup1);
    ClickGroups(CGroupsPanel::kFirstGroup + 4);
    EXPECT_EQ(1.0f - before, Get(*model_, soloGroup1));
    EXPECT_EQ(0, view_->GetGroupEditKind(3));
}

TEST_F(SidebarTest, NamesOptionShowsHardwareNames) {
    Start(3);
    Show();
    const ParamAddress name = MakeParamAddress(KIND_CHANNEL, SECTION_INPUT, 0, CP_NAME);
    ASSERT_EQ(1, model_->SetChannelName(&name, "Kick", CLIENT_ID_NONE));
    Pass();
    CChannelStrip& strip = FirstStrip(SECTION_INPUT);
    EXPECT_STREQ("Kick", strip.NameText());
    EXPECT_EQ(0, view_->ShowsHardwareNames());
    ClickStrip(C::kNames);
    // No pass is made between the click and the name checks: the strips must take the new names
    // within the click.
    EXPECT_EQ(1, view_->ShowsHardwareNames());
    EXPECT_STRNE("Kick", strip.NameText());
    ClickStrip(C::kNames);
    EXPECT_STREQ("Kick", strip.NameText());
}

TEST_F(SidebarTest, TrimAndRoutingModeFromTheControlStrip) {
    Start(3);
    Show();
    CChannelStrip& in = FirstStrip(SECTION_INPUT);
    // The expected destinations below hold for channel 0 only: its own cell is 0 and its natural
    // output is 2.
    ASSERT_EQ(0, in.Channel());
    // TRIM: every input works on its own cell.
    ClickStrip(C::kTrim);
    EXPECT_EQ(0, in.Destination());
    ClickStrip(C::kTrim);
    EXPECT_EQ(view_->CurrentSubmix(), in.Destination());

    // FREE takes each input's own destination; Ctrl+FREE first puts it back on its natural
    // output.
    in.ApplyStateWord(0x180 | (4 << 12), 0);
    ClickStrip(C::kFree);
    EXPECT_EQ(1, view_->ControlStrip().RoutingMode());
    EXPECT_EQ(4, in.Destination());
    ClickStrip(C::kSubmix);
    EXPECT_EQ(0, view_->ControlStrip().RoutingMode());
    EXPECT_EQ(view_->CurrentSubmix(), in.Destination());
    // The stored destination 4 would come back with a plain press; with Ctrl the strip goes to 2
    // instead.
    ClickStrip(C::kFree, 1);
    EXPECT_EQ(2, in.Destination());
}

TEST_F(SidebarTest, TheDeviceMenuSwitchesTheWindowAfterLookingEverythingUpAgain) {
    Start(3);
    Show();
    platform_.menuAnswer = 1;
    Press(DeviceNameLine());
    EXPECT_EQ(1, platform_.menusShown);
    EXPECT_EQ("Other Device (1)", host_.shown);

    // The device goes away during the menu: nothing is switched for it.
    host_.shown.clear();
    // The hook runs while the menu is open. The menu still answers 1, so the empty name below
    // shows that the view looked its device up again after the menu and gave up when the lookup
    // failed.
    platform_.duringModal = [&] { g_LookupAnswer = nullptr; };
    Press(DeviceNameLine());
    EXPECT_EQ("", host_.shown);
    EXPECT_EQ(0, view_->HasDevice());

    // The window deletes the view during the menu.
    g_LookupAnswer = model_.get();
    // This pass lets the view find its device again before the next menu is opened.
    Pass();
    Show();
    ASSERT_EQ(1, view_->HasDevice());
    platform_.duringModal = [&] { view_.reset(); };
    const std::intptr_t line = DeviceNameLine();
    // The raw pointer only starts the call. The view is destroyed during it, so neither the test
    // nor the handler may touch the view afterwards; the nonzero result still reports the press as
    // handled.
    CChannelHandler* raw = view_.get();
    EXPECT_NE(0, raw->OnSidebarMessage(platform_, sv::kMsgLButtonDown, sv::kMkLButton, line, 0));
    EXPECT_EQ("", host_.shown);
}

TEST_F(SidebarTest, TheSnapshotNameDialogMayOutliveTheView) {
    Start(3);
    Show();
    // Plays a user who accepts the dialog: it overwrites the record's text and sets the flags of a
    // changed entry. The limit in max leaves out the terminator, hence the + 1.
    platform_.dialog = [](int, ControlRecord& r) {
        char* target = const_cast<char*>(static_cast<const char*>(r.textList));
        std::snprintf(target, static_cast<std::size_t>(r.max) + 1, "%s", "Late");
        r.flags |= CTL_FLAG_CHANGED | CTL_FLAG_DIRTY;
    };
    platform_.duringModal = [&] { view_.reset(); };
    CChannelHandler* raw = view_.get();
    const std::intptr_t p = CentreOf(raw->SnapshotPanel(), CSnapshotPanel::kFirstName);
    EXPECT_NE(0, raw->OnSidebarMessage(platform_, sv::kMsgLButtonDblClk, sv::kMkLButton, p, 0));
    char name[CSnapshotPanel::kNameSize] = {};
    model_->CopySnapshotName(0, name, sizeof name, 0);
    // The typed "Late" is dropped, because the view that would have stored it is gone. The model
    // outlives the view and keeps its old name.
    EXPECT_STREQ("Mix 1", name);
}

TEST_F(SidebarTest, ViewOptionsRoundTripThroughTheViewState) {
    Start(4);  // a device with effects
    C& strip = view_->ControlStrip();
    strip.SetOption(C::kMeterGroup, 1);
    strip.SetOption(C::kRms, 1);
    strip.SetOption(C::kNames, 1);
    strip.SetOption(C::kShowFx, 1);
    strip.SetOption(C::kOptionsOpen, 0);
    // No click is made here, so the event a click would raise is sent by hand. Two-row and trim
    // have event codes of their own and are reported separately.
    view_->OnViewOptionEvent(0);
    strip.SetOption(C::kTwoRow, 1);
    view_->OnViewOptionEvent(C::kTwoRowChanged);
    strip.SetOption(C::kTrim, 1);
    view_->OnViewOptionEvent(C::kTrimChanged);
    view_->SnapshotPanel().Controls().SetOn(CSnapshotPanel::kExpand, 0, 0);
    view_->LayoutPresetPanel().SetExpanded(0);
    view_->GroupsPanel().Controls().SetOn(CGroupsPanel::kExpand, 0, 0);
    CXmlSettingsDoc doc;
    view_->SaveState(&doc, "Sect", "Grp");

    auto other = std::make_unique<CChannelHandler>(Lookup);
    other->AttachDevice(0, &host_, model_.get(), kDeviceName);
    // Loading comes after attaching because the device type decides which saved options are
    // accepted, as the loop at the end checks.
    other->LoadState(&doc, "Sect", "Grp");
    C& loaded = other->ControlStrip();
    EXPECT_EQ(1, loaded.PostFx());
    EXPECT_EQ(1, loaded.IsOn(C::kRms));
    EXPECT_EQ(1, loaded.IsOn(C::kNames));
    EXPECT_EQ(1, other->ShowsHardwareNames());
    EXPECT_EQ(1, loaded.IsOn(C::kShowFx));
    EXPECT_EQ(0, loaded.IsOn(C::kOptionsOpen));
    EXPECT_EQ(1, loaded.IsOn(C::kTwoRow));
    EXPECT_EQ(1, other->TwoRowMode());
    EXPECT_EQ(1, loaded.IsOn(C::kTrim));
    EXPECT_EQ(0, other->SnapshotPanel().IsExpanded());
    EXPECT_EQ(0, other->LayoutPresetPanel().IsExpanded());
    EXPECT_EQ(0, other->GroupsPanel().IsExpanded());
    other.reset();

    // Missing keys: the panels open, the options off.
    CXmlSettingsDoc empty;
    // Loaded into the view whose panels were just collapsed and whose options were switched on, so
    // the defaults must really be written and not merely left standing.
    view_->LoadState(&empty, "Sect", "Grp");
    EXPECT_EQ(1, view_->SnapshotPanel().IsExpanded());
    EXPECT_EQ(1, view_->LayoutPresetPanel().IsExpanded());
    EXPECT_EQ(1, view_->GroupsPanel().IsExpanded());
    EXPECT_EQ(0, view_->ControlStrip().PostFx());
    EXPECT_EQ(0, view_->ControlStrip().IsOn(C::kTrim));

    // Types 5 and 27 never take POST FX from a saved view; a device without effects never
    // shows them.
    for (int type : {5, 27, 3}) {
        // The handler is declared after its model and so is destroyed before it. The lookup answer
        // goes back to the fixture's model at the end of each round, since this model dies there.
        auto model = MakeModel(type);
        ASSERT_NE(nullptr, model);
        CChannelHandler typed(Lookup);
        g_LookupAnswer = model.get();
        typed.AttachDevice(0, &host_, model.get(), kDeviceName);
        typed.LoadState(&doc, "Sect", "Grp");
        EXPECT_EQ(type == 3, typed.ControlStrip().PostFx()) << type;
        EXPECT_EQ(type != 3, typed.ControlStrip().IsOn(C::kShowFx)) << type;
        // RMS is accepted on all three types, which shows that the document was read and that only
        // the effect options were held back.
        EXPECT_EQ(1, typed.ControlStrip().IsOn(C::kRms)) << type;
        g_LookupAnswer = model_.get();
    }
}

TEST_F(SidebarTest, LayoutPanelFiltersInputsByRoutingToTheSelectedSubmix) {
    Start(3);
    Show();
    const int submix = view_->CurrentSubmix();
    // Only input 0 is routed to the selected submix; input 2 to the next output pair.
    for (int row = 0; row < 2; ++row)
        for (int slot = 0; slot < kStripSlots; ++slot)
            if (CChannelStrip* s = view_->StripAt(row, slot)) {
                const int ch = s->Channel();
                for (int dest : {submix, submix + 2}) {
                    // Playback channels are routed to neither output. On the input row channels 0
                    // and 1 feed the selected submix and channel 2 the next pair; 0.0 opens a send
                    // and -300.0 closes it.
                    const bool on = row == SECTION_INPUT && ((dest == submix && ch <= 1) ||
                                                             (dest == submix + 2 && ch == 2));
                    Set(*model_, MakeParamAddress(KIND_CROSSPOINT, row, ch, XP_SLIDER, dest),
                        on ? 0.0f : -300.0f);
                }
            }
    // The row is folded into the id as row * 1000 + channel. Playback strips start at 1000, so the
    // later check for ids up to 1 rules out the whole playback row as well.
    auto shownInputs = [&] {
        std::vector<int> shown;
        for (int row = 0; row < 2; ++row)
            for (int slot = 0; slot < kStripSlots; ++slot)
                if (CChannelStrip* s = view_->StripAt(row, slot); s && !s->IsHidden())
                    shown.push_back(row * 1000 + s->Channel());
        return shown;
    };
    const std::vector<int> all = shownInputs();
    ClickLayout(CLayoutPresetPanel::kRoutedOnly);
    EXPECT_EQ(2, view_->LayoutPresetState());
    Pass();
    std::vector<int> shown = shownInputs();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(0, shown.front());
    for (int id : shown)
        EXPECT_LE(id, 1);
    // Another submix shows its own inputs.
    view_->SelectSubmix(submix + 2, 0);
    Pass();
    shown = shownInputs();
    EXPECT_EQ(std::vector<int>{2}, std::vector<int>(shown.begin(), shown.begin() + 1));
    // Off again: every input as before.
    ClickLayout(CLayoutPresetPanel::kRoutedOnly);
    EXPECT_EQ(0, view_->LayoutPresetState());
    Pass();
    EXPECT_EQ(all, shownInputs());
}

TEST_F(SidebarTest, LayoutPanelShowsEveryChannelWhileItsSwitchIsOn) {
    Start(3);
    Show();
    CChannelStrip* strip = nullptr;
    // The search starts at slot 2, leaving the first two input slots alone.
    for (int slot = 2; slot < kStripSlots && strip == nullptr; ++slot)
        strip = view_->StripAt(SECTION_INPUT, slot);
    ASSERT_NE(nullptr, strip);
    Set(*model_, MakeParamAddress(KIND_CHANNEL, SECTION_INPUT, strip->Channel(), CP_HIDE_STATE),
        1.0f);
    EXPECT_EQ(1.0f, Get(*model_, MakeParamAddress(KIND_CHANNEL, SECTION_INPUT, strip->Channel(),
                                                  CP_HIDE_STATE)));
    // Written straight to the record (a layout recall would also say the channel set changed).
    view_->InvalidateAll();
    Pass();
    EXPECT_TRUE(strip->IsHidden());
    ClickLayout(CLayoutPresetPanel::kShowAll);
    EXPECT_EQ(1, view_->LayoutPresetState());
    Pass();
    EXPECT_FALSE(strip->IsHidden());
    // The other switch excludes it.
    ClickLayout(CLayoutPresetPanel::kRoutedOnly);
    // The value is 2 and not 3: switching one option on has cleared the other.
    EXPECT_EQ(2, view_->LayoutPresetState());
    Pass();
    EXPECT_TRUE(strip->IsHidden());
}

TEST_F(SidebarTest, HidingTheControlStripSlidesTheSidebarOnTheTimerPasses) {
    Start(3);
    Show();
    const ControlRecord* undo = view_->ControlStrip().Controls().Find(C::kUndo);
    // The button's distance from the sidebar's left edge. It stays the same while the sidebar
    // slides, so the button's expected x follows from the width alone.
    const int undoOffset = undo->x - (2400 - 92);
    EXPECT_EQ(1, view_->ToggleControlStrip(TRUE));
    int expected = 92;
    while (expected > 0) {
        // Each pass takes a quarter of the remaining width, but at least 12 pixels and never more
        // than is left: 92, 69, 52, 39, 27, 15, 3, 0, which is seven passes.
        expected -= std::min(expected, std::max(expected / 4, 12));
        Pass();
        ASSERT_EQ(expected, view_->SidebarWidth());
        // The sections slide with it.
        if (expected > 0) {
            EXPECT_EQ(2400 - expected + undoOffset, undo->x);
        }
    }
    // A hidden sidebar takes no clicks.
    const ParamAddress global = MakeParamAddress(KIND_GLOBAL, 0, 0, GP_MUTE_GLOBAL);
    const float before = Get(*model_, global);
    // The control's record still has a position after hiding, so the click is aimed at a real
    // point and has to be refused because the sidebar is hidden.
    EXPECT_EQ(0, ClickStrip(C::kMute));
    EXPECT_EQ(before, Get(*model_, global));
    EXPECT_EQ(0, view_->ToggleControlStrip(TRUE));
    for (int i = 0; i < 8; ++i)
        Pass();
    EXPECT_EQ(92, view_->SidebarWidth());
}

// The whole view with its sidebar, at 100 % and 200 %, saved next to the test results.
TEST_F(SidebarTest, PictureOfTheViewWithItsSidebar) {
    Start(3);
    for (int zoom : {0, 2}) {
        const int width = zoom == 0 ? 1200 : 2400;
        const int height = zoom == 0 ? 820 : 1800;
        Show(zoom);
        // Show settles the view at 2400 pixels wide; this paint gives it the size of the picture,
        // and the passes after it let everything slide to its place again.
        PaintOn(width, height, zoom);
        for (int i = 0; i < 12; ++i)
            Pass();
        const sv::Picture page = surface_.Read();
        char file[64];
        std::snprintf(file, sizeof file, "channel_view_sidebar_zoom%d.bmp", zoom);
        sv::SaveBmp(page, file);
        const int sidebar = sv::ViewGeometry(zoom).sidebarWidth;
        // Below the last section the sidebar's own colour.
        const int below = view_->SidebarSectionTop(CChannelHandler::kSectionFiller) + 4;
        ASSERT_LT(below, height);
        // Rows are page.width apart, the width of the whole surface and not of the view. The
        // column is the middle of the sidebar: 1200 - 46 = 1154 at 100 %.
        const std::uint32_t fill =
            page.pixels[static_cast<std::size_t>(below * page.width + width - sidebar / 2)];
        EXPECT_EQ(0x1a1c21u, fill & 0xffffff);
        // The control strip is drawn: its area is not one flat colour.
        int differing = 0;
        // The sidebar's top left pixel serves as the reference colour. Every third pixel is
        // compared with it, 31 samples a line at 100 %, so more than 100 differences need over
        // three full lines' worth.
        const std::uint32_t first = page.pixels[static_cast<std::size_t>(width - sidebar)];
        for (int y = 0; y < view_->ControlStrip().GetHeight(); y += 3)
            for (int x = width - sidebar; x < width; x += 3)
                differing += page.pixels[static_cast<std::size_t>(y * page.width + x)] != first;
        EXPECT_GT(differing, 100);
    }
}

}  // namespace
