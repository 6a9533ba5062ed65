// The snapshot and layout preset panels on a device model: storing and recalling from the
// buttons, renaming, folding at each zoom, the view switches, and the modal name dialog
// returning to a panel that was destroyed or bound to another device meanwhile.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "list_fakes.h"
#include "strip_fixture.h"
#include "ui/gfx_math.h"
#include "ui/skin_table.h"
#include "views/layout_preset_panel.h"
#include "views/snapshot_panel.h"

namespace {

using strip_test::MakeModel;
using strip_test::StripModel;
using sv::test::FakePlatform;
using sv::test::Point;

constexpr ClientId kClient = 0x5300;

// Gives the centre in the coordinates the panel was laid out in. An unknown id gives (-1, -1),
// which lies outside a panel put at (200, 40) by Place, so the click hits no control.
template <class Panel>
std::intptr_t CentreOf(const Panel& panel, int id) {
    const ControlRecord* r = panel.Controls().Find(id);
    if (r == nullptr) return Point(-1, -1);
    return Point(r->x + r->w / 2, r->y + r->h / 2);
}

// The point is taken once, before the press, because the press itself may fold the panel and move
// its controls. The result is that of the press; what the release returns is dropped.
template <class Panel>
int Click(Panel& panel, FakePlatform& platform, int id) {
    const std::intptr_t p = CentreOf(panel, id);
    const int result = panel.OnMouse(platform, sv::kMsgLButtonDown, sv::kMkLButton, p);
    panel.OnMouse(platform, sv::kMsgLButtonUp, 0, p);
    return result;
}

// Sends the double-click message alone, without the press and release that come before it in a
// real window, so a test sees the effect of this one message.
template <class Panel>
int DoubleClick(Panel& panel, FakePlatform& platform, int id) {
    return panel.OnMouse(platform, sv::kMsgLButtonDblClk, sv::kMkLButton, CentreOf(panel, id));
}

// The name dialog types `text`.
void Types(FakePlatform& platform, std::string text) {
    // The text is captured by copy because the lambda runs later, when Types has returned. The
    // field's own buffer is written in place through the cast.
    platform.dialog = [text](int, ControlRecord& r) {
        char* target = const_cast<char*>(static_cast<const char*>(r.textList));
        // The size passed to snprintf counts the terminator, so max + 1 lets through at most max
        // characters and cuts the rest.
        std::snprintf(target, static_cast<std::size_t>(r.max) + 1, "%s", text.c_str());
        r.flags |= CTL_FLAG_CHANGED | CTL_FLAG_DIRTY;
    };
}

// Works on a copy of the address since GetParam takes a pointer it could write through. The value
// starts at 0, which is also what comes back if the call writes nothing.
float Get(StripModel& m, const ParamAddress& a) {
    float v = 0.0f;
    ParamAddress copy = a;
    m.GetParam(&copy, &v, CLIENT_ID_NONE);
    return v;
}

void Set(StripModel& m, const ParamAddress& a, float v) {
    ParamAddress copy = a;
    m.SetParamByAddress(&copy, v, CLIENT_ID_NONE, 0);
}

// Holds the snapshot's number counted from 1, with the sign telling whether the mix still matches.
// Storing at index 2 gives 3, and a later change of the mix gives -3.
const ParamAddress kPreset = MakeParamAddress(KIND_GLOBAL, 0, 0, GP_CURRENT_PRESET);
const ParamAddress kInputMute = MakeParamAddress(KIND_CHANNEL, SECTION_INPUT, 0, CP_CHAN_MUTE);

// The order matters: the height depends on the bound device and on the zoom, so both are set
// before GetHeight is read. It neither registers the client nor updates the panel; tests that need
// this do it themselves. ExpectControlsFit relies on the origin (200, 40).
template <class Panel>
void Place(Panel& panel, StripModel& model, int zoom) {
    panel.Bind(kClient, &model);
    panel.SetZoom(zoom);
    panel.Layout(200, 40, 2000, 40 + panel.GetHeight(), 0);
}

class SnapshotPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The drag state is shared beyond a single panel, so a drag left over from an earlier test
        // is cleared first.
        sv::SharedDragState() = sv::DragState{};
        model = MakeModel(3);
        // A fatal failure in SetUp makes the test framework skip the test body, so the tests can
        // use the model without checking it.
        ASSERT_NE(nullptr, model);
        model->RegisterClient(kClient, 1);
        panel = std::make_unique<CSnapshotPanel>();
        Place(*panel, *model, 0);
        panel->Update();
    }
    int Lit(int k) const { return panel->Controls().IsOn(CSnapshotPanel::kFirstButton + k); }
    int Blinks(int k) const {
        return panel->Controls().TestFlags(CSnapshotPanel::kFirstButton + k, CTL_FLAG_BLINK);
    }

    // The panel is bound to the model by plain pointer. Members are destroyed in reverse order, so
    // the panel goes before the model it points to. The panel is held by pointer so that a test
    // can destroy it inside the dialog.
    std::unique_ptr<StripModel> model;
    std::unique_ptr<CSnapshotPanel> panel;
    FakePlatform platform;
};

TEST_F(SnapshotPanelTest, StoreAndRecallFromTheButtons) {
    Set(*model, kInputMute, 1.0f);
    // Arming Store is no action on a snapshot, hence -1. A press on a snapshot button then returns
    // its index when it stores, and the index combined with kRecalled when it recalls.
    EXPECT_EQ(-1, Click(*panel, platform, CSnapshotPanel::kStore));
    for (int k = 0; k < CSnapshotPanel::kSnapshots; ++k)
        EXPECT_TRUE(Blinks(k)) << k;
    // Storing into snapshot 3 turns Store off and lights its button.
    EXPECT_EQ(2, Click(*panel, platform, CSnapshotPanel::kFirstButton + 2));
    EXPECT_FALSE(panel->Controls().IsOn(CSnapshotPanel::kStore));
    EXPECT_EQ(3.0f, Get(*model, kPreset));
    for (int k = 0; k < CSnapshotPanel::kSnapshots; ++k) {
        EXPECT_EQ(k == 2, Lit(k)) << k;
        EXPECT_FALSE(Blinks(k)) << k;
    }

    // The mix changes: the button blinks until the snapshot is recalled.
    Set(*model, kInputMute, 0.0f);
    // The model turns the preset number negative by itself; the panel's lights follow only with an
    // update. After a click no such call is needed, as the checks further down show.
    panel->Update();
    EXPECT_EQ(-3.0f, Get(*model, kPreset));
    EXPECT_TRUE(Lit(2));
    EXPECT_TRUE(Blinks(2));
    EXPECT_FALSE(Blinks(1));

    EXPECT_EQ(2 | CSnapshotPanel::kRecalled,
              Click(*panel, platform, CSnapshotPanel::kFirstButton + 2));
    // The mute was on when snapshot 3 was stored and was switched off since, so reading 1 again
    // proves that the values came back and not just the light.
    EXPECT_EQ(1.0f, Get(*model, kInputMute));
    EXPECT_EQ(3.0f, Get(*model, kPreset));
    EXPECT_TRUE(Lit(2));
    EXPECT_FALSE(Blinks(2));

    // Recalling another snapshot moves the light; a second press of a lit button recalls again
    // instead of switching it off.
    Click(*panel, platform, CSnapshotPanel::kFirstButton + 5);
    // Nothing was stored into snapshot 6 in this test; recalling it gives an unmuted input, which
    // differs from what snapshot 3 holds.
    EXPECT_EQ(0.0f, Get(*model, kInputMute));
    EXPECT_TRUE(Lit(5));
    EXPECT_FALSE(Lit(2));
    EXPECT_EQ(5 | CSnapshotPanel::kRecalled,
              Click(*panel, platform, CSnapshotPanel::kFirstButton + 5));
    EXPECT_TRUE(Lit(5));
}

TEST_F(SnapshotPanelTest, NamesAreEditedAndFollowTheModel) {
    EXPECT_STREQ("Mix 1", panel->Name(0));
    Types(platform, "Drums");
    EXPECT_EQ(-1, DoubleClick(*panel, platform, CSnapshotPanel::kFirstName + 4));
    char name[CSnapshotPanel::kNameSize] = {};
    model->CopySnapshotName(4, name, sizeof name, 0);
    EXPECT_STREQ("Drums", name);

    // Another panel of the same device sees the name on its next update.
    CSnapshotPanel other;
    Place(other, *model, 1);
    other.Update();
    EXPECT_STREQ("Drums", other.Name(4));

    // A name longer than the model keeps is cut to what it keeps, so panel and model agree.
    Types(platform, std::string(60, 'x'));
    DoubleClick(*panel, platform, CSnapshotPanel::kFirstName + 1);
    model->CopySnapshotName(1, name, sizeof name, 0);
    // Of the 60 characters typed, 28 remain. The panel must show the cut name and not the typed
    // one, or it would disagree with the model until its next update.
    EXPECT_EQ(std::string(28, 'x'), name);
    EXPECT_STREQ(name, panel->Name(1));
}

TEST_F(SnapshotPanelTest, TheNameDialogReturnsToAPanelThatWentAway) {
    Types(platform, "Late");
    // The panel is destroyed while its own OnMouse is still waiting for the dialog. OnMouse must
    // notice this and return -1 without touching its members; the typed name is dropped, so the
    // model keeps "Mix 1". The raw pointer dangles after the call and is not used again.
    platform.duringModal = [&] { panel.reset(); };
    CSnapshotPanel* raw = panel.get();
    EXPECT_EQ(-1, DoubleClick(*raw, platform, CSnapshotPanel::kFirstName));
    char name[CSnapshotPanel::kNameSize] = {};
    model->CopySnapshotName(0, name, sizeof name, 0);
    EXPECT_STREQ("Mix 1", name);
}

TEST_F(SnapshotPanelTest, TheNameDialogReturnsToAPanelBoundToAnotherDevice) {
    auto second = MakeModel(3);
    ASSERT_NE(nullptr, second);
    // Both devices know the same client id, so the id cannot tell the panel that it was bound anew
    // during the dialog. The edit must reach neither model.
    second->RegisterClient(kClient, 1);
    Types(platform, "Stale");
    platform.duringModal = [&] { panel->Bind(kClient, second.get()); };
    EXPECT_EQ(-1, DoubleClick(*panel, platform, CSnapshotPanel::kFirstName + 2));
    char name[CSnapshotPanel::kNameSize] = {};
    for (StripModel* m : {model.get(), second.get()}) {
        m->CopySnapshotName(2, name, sizeof name, 0);
        EXPECT_STREQ("Mix 3", name);
    }
    EXPECT_STREQ("Mix 3", panel->Name(2));
    // Nothing of the stale edit is left to apply on the next message.
    platform.duringModal = nullptr;
    EXPECT_EQ(-1, Click(*panel, platform, CSnapshotPanel::kBackground));
    second->CopySnapshotName(2, name, sizeof name, 0);
    EXPECT_STREQ("Mix 3", name);
}

TEST(PresetPanelSizes, FoldAndUnfoldAtEachZoom) {
    struct Case {
        // The two panels share their width and their folded height at each zoom; only the open
        // heights differ, as with 148 and 149 at zoom 0.
        int zoom, width, snapshotOpen, layoutOpen, closed;
    };
    const Case cases[] = {{0, 92, 148, 149, 20}, {1, 124, 199, 199, 26}, {2, 182, 287, 278, 29}};
    auto model = MakeModel(3);
    ASSERT_NE(nullptr, model);
    FakePlatform platform;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.zoom);
        CSnapshotPanel snapshots;
        CLayoutPresetPanel layouts;
        Place(snapshots, *model, c.zoom);
        Place(layouts, *model, c.zoom);
        EXPECT_EQ(c.width, snapshots.GetWidth());
        EXPECT_EQ(c.width, layouts.GetWidth());
        EXPECT_EQ(c.snapshotOpen, snapshots.GetHeight());
        EXPECT_EQ(c.layoutOpen, layouts.GetHeight());
        Click(snapshots, platform, CSnapshotPanel::kExpand);
        Click(layouts, platform, CLayoutPresetPanel::kExpand);
        EXPECT_EQ(c.closed, snapshots.GetHeight());
        EXPECT_EQ(c.closed, layouts.GetHeight());
        layouts.SetExpanded(1);
        EXPECT_EQ(c.layoutOpen, layouts.GetHeight());
        // Placing it again with the new height is a change; placing it the same way is not.
        EXPECT_NE(0, snapshots.Layout(200, 40, 2000, 40 + snapshots.GetHeight(), 0));
        // At zoom 0 folding moved the bottom edge from 188 to 60, so the first call reports a
        // change. This one passes the same 60 again and must report none.
        EXPECT_EQ(0, snapshots.Layout(200, 40, 2000, 40 + snapshots.GetHeight(), 0));
    }
}

// A name field shows its whole text with a blank to spare: a name that filled its field ran
// into the one beside it.
void ExpectNameFits(const ControlRecord& r, int zoom) {
    if (r.type != CTL_TYPE_NAME || r.textList == nullptr) return;
    const char* text = static_cast<const char*>(r.textList);
    // The sum begins with the advance of one blank, which is the spare room asked for. The
    // characters are then added as unsigned bytes, so that codes above 127 do not turn negative.
    int width = sv::GfxGlyphAdvance(r, ' ');
    for (const char* p = text; *p != '\0'; ++p)
        width += sv::GfxGlyphAdvance(r, static_cast<unsigned char>(*p));
    EXPECT_LE(width, r.w) << text;
    // The field's height picks the glyphs: only the zoom's font height draws them.
    EXPECT_EQ(sv::kFontHeights[zoom], r.h);
}

// Every control lies inside the expanded panel, no two controls that take input overlap, and
// every name is shown whole.
template <class Panel>
void ExpectControlsFit(Panel& panel, int zoom) {
    const CControlList& list = panel.Controls();
    // Each control is compared with those collected before it, so a pair is tested once and no
    // control is tested against itself.
    std::vector<const ControlRecord*> inputs;
    for (int slot = 0; slot < list.GetCount(); ++slot) {
        const ControlRecord* r = list.Find(list.GetIdAt(slot));
        ASSERT_NE(nullptr, r);
        SCOPED_TRACE(testing::Message() << "zoom " << zoom << " " << r->name);
        EXPECT_GE(r->x, 200);
        EXPECT_GE(r->y, 40);
        EXPECT_LE(r->x + r->w, 200 + panel.GetWidth());
        EXPECT_LE(r->y + r->h, 40 + panel.GetHeight());
        // The control with id 0 is held to the panel's bounds but is left out of the name and
        // overlap checks, so others may lie on top of it.
        if (r->id == 0) continue;
        ExpectNameFits(*r, zoom);
        for (const ControlRecord* o : inputs) {
            // Edges that touch count as apart: a control at x 10 with width 40 ends where one at x
            // 50 begins, and the two do not overlap.
            const bool apart = r->x + r->w <= o->x || o->x + o->w <= r->x || r->y + r->h <= o->y ||
                               o->y + o->h <= r->y;
            EXPECT_TRUE(apart) << "overlaps " << o->name;
        }
        inputs.push_back(r);
    }
}

TEST(PresetPanelSizes, ControlsFitThePanelAtEachZoom) {
    auto model = MakeModel(3);
    ASSERT_NE(nullptr, model);
    for (int zoom = 0; zoom < 3; ++zoom) {
        CSnapshotPanel snapshots;
        CLayoutPresetPanel layouts;
        Place(snapshots, *model, zoom);
        Place(layouts, *model, zoom);
        ExpectControlsFit(snapshots, zoom);
        ExpectControlsFit(layouts, zoom);
    }
}

TEST(PresetPanelPaint, AnIdlePaintDrawsNothing) {
    auto model = MakeModel(3);
    ASSERT_NE(nullptr, model);
    model->RegisterClient(kClient, 1);
    CSnapshotPanel snapshots;
    CLayoutPresetPanel layouts;
    Place(snapshots, *model, 1);
    Place(layouts, *model, 1);
    snapshots.Update();
    layouts.Refresh();
    sv::test::RecordingCanvas canvas;
    EXPECT_GT(snapshots.PaintTo(canvas, 1, 0), 0);
    EXPECT_GT(layouts.PaintTo(canvas, 1, 0), 0);
    // Reading the model again without a change must not mark anything, otherwise the paints that
    // follow would draw.
    snapshots.Update();
    layouts.Refresh();
    EXPECT_EQ(0, snapshots.PaintTo(canvas, 0, 0));
    EXPECT_EQ(0, layouts.PaintTo(canvas, 0, 0));
    // A name changed elsewhere redraws the panel.
    model->SetSnapshotName(0, "Verse", CLIENT_ID_NONE, 0);
    // The panel learns of the new name in this update; the paint after it is still an incremental
    // one and must draw more than one item.
    snapshots.Update();
    EXPECT_GT(snapshots.PaintTo(canvas, 0, 0), 1);
}

class LayoutPresetPanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        sv::SharedDragState() = sv::DragState{};
        model = MakeModel(3);
        ASSERT_NE(nullptr, model);
        model->RegisterClient(kClient, 1);
        Place(panel, *model, 0);
        panel.Refresh();
    }
    int On(int id) const { return panel.Controls().IsOn(id); }

    std::unique_ptr<StripModel> model;
    CLayoutPresetPanel panel;
    FakePlatform platform;
};

TEST_F(LayoutPresetPanelTest, StoreAndRecallALayout) {
    const ParamAddress hide = MakeParamAddress(KIND_CHANNEL, SECTION_INPUT, 3, CP_HIDE_STATE);
    Set(*model, hide, 1.0f);
    // This panel returns the id of the pressed control, for Store as well as for a layout button,
    // where the snapshot panel returns -1 or an index.
    EXPECT_EQ(CLayoutPresetPanel::kStore, Click(panel, platform, CLayoutPresetPanel::kStore));
    EXPECT_EQ(CLayoutPresetPanel::kFirstButton + 4,
              Click(panel, platform, CLayoutPresetPanel::kFirstButton + 4));
    EXPECT_FALSE(On(CLayoutPresetPanel::kStore));
    // A layout button does not stay lit after storing or recalling, unlike a snapshot button,
    // which shows the current snapshot.
    EXPECT_FALSE(On(CLayoutPresetPanel::kFirstButton + 4));
    Set(*model, hide, 0.0f);
    Click(panel, platform, CLayoutPresetPanel::kFirstButton + 4);
    EXPECT_EQ(1.0f, Get(*model, hide));
    EXPECT_FALSE(On(CLayoutPresetPanel::kFirstButton + 4));
    // A recall does not store: the layout keeps what was stored.
    Set(*model, hide, 0.0f);
    Click(panel, platform, CLayoutPresetPanel::kFirstButton + 4);
    EXPECT_EQ(1.0f, Get(*model, hide));
}

TEST_F(LayoutPresetPanelTest, StoreAndTheViewSwitchesExcludeOneAnother) {
    using P = CLayoutPresetPanel;
    EXPECT_EQ(P::kStateNormal, panel.GetState());
    Click(panel, platform, P::kShowAll);
    EXPECT_EQ(P::kStateShowAll, panel.GetState());
    Click(panel, platform, P::kRoutedOnly);
    EXPECT_EQ(P::kStateRoutedOnly, panel.GetState());
    EXPECT_FALSE(On(P::kShowAll));
    Click(panel, platform, P::kStore);
    // GetState tells the view alone: with Store on it still reads normal, so Store is checked
    // through its own control.
    EXPECT_EQ(P::kStateNormal, panel.GetState());
    EXPECT_TRUE(On(P::kStore));
    Click(panel, platform, P::kShowAll);
    EXPECT_FALSE(On(P::kStore));
    // A layout recalled while all channels are shown ends showing all.
    Click(panel, platform, P::kFirstButton);
    // The expected state is kStateNormal, so pressing a layout button has also ended the show-all
    // view chosen just before.
    EXPECT_EQ(P::kStateNormal, panel.GetState());
    // Switching one off leaves the others off.
    Click(panel, platform, P::kRoutedOnly);
    Click(panel, platform, P::kRoutedOnly);
    EXPECT_EQ(P::kStateNormal, panel.GetState());
    EXPECT_FALSE(On(P::kStore));
}

TEST_F(LayoutPresetPanelTest, NamesAreEdited) {
    EXPECT_STREQ("Layout 1", panel.Name(0));
    Types(platform, "Tracking");
    DoubleClick(panel, platform, CLayoutPresetPanel::kFirstName + 5);
    char name[CLayoutPresetPanel::kNameSize] = {};
    model->CopySnapshotName(5, name, sizeof name, 1);
    EXPECT_STREQ("Tracking", name);
    model->CopySnapshotName(5, name, sizeof name, 0);
    EXPECT_STREQ("Mix 6", name);  // the snapshot names are apart
}

TEST(LayoutPresetPanelType5, IsNotShown) {
    auto model = MakeModel(5);
    ASSERT_NE(nullptr, model);
    CLayoutPresetPanel panel;
    Place(panel, *model, 0);
    EXPECT_EQ(0, panel.GetHeight());
    // Type 5 gives the panel no height at all. Without a device the height is again that of an
    // open panel at zoom 0, so it is the type that hides it.
    panel.Bind(kClient, nullptr);
    EXPECT_EQ(149, panel.GetHeight());
}

}  // namespace
