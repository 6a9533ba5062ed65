// The control strip of the channel view on a device model: the global buttons and undo and redo
// act on the model, the free fader group is only cleared, the device menu reports the chosen
// device (and nothing when the strip went away during the menu), the view options report what
// the view must do, and the strip's sizes at each zoom.

#include <gtest/gtest.h>

#include <memory>

#include "list_fakes.h"
#include "strip_fixture.h"
#include "views/control_strip.h"

namespace {

using strip_test::MakeModel;
using strip_test::StripModel;
using sv::test::FakePlatform;
using sv::test::Point;
using C = CControlStrip;

constexpr ClientId kClient = 0x5400;

// The address comes by value so that a caller can pass a temporary such as Send(0, 0), although
// GetParam wants a pointer.
float Get(StripModel& m, ParamAddress a) {
    float v = 0.0f;
    m.GetParam(&a, &v, CLIENT_ID_NONE);
    return v;
}

class ControlStripTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The drag state is shared beyond one strip, so a drag left by an earlier test would
        // otherwise reach this one.
        sv::SharedDragState() = sv::DragState{};
        model = MakeModel(3);
        ASSERT_NE(nullptr, model);
        model->RegisterClient(kClient, 1);
        strip = std::make_unique<C>();
        Place(0);
    }
    // SetZoom must come before Layout, because the bottom edge is taken from GetHeight, which
    // depends on the zoom: open at zoom 0 the strip is 258 high and spans y 20 to 278. Tests call
    // this again to change the zoom or to set up a new strip.
    void Place(int zoom) {
        strip->Bind(kClient, model.get());
        strip->SetZoom(zoom);
        strip->Layout(10, 20, 3000, 20 + strip->GetHeight(), 0);
        strip->Refresh();
    }
    // Presses and releases at the middle of the control and returns what the press reported; the
    // release's result is dropped. The id must exist, as the record is used unchecked. The point
    // is computed once, so the release lands on the same spot even if the press moved the
    // controls.
    int Click(int id, int ctrl = 0) {
        const ControlRecord* r = strip->Controls().Find(id);
        const std::intptr_t p = Point(r->x + r->w / 2, r->y + r->h / 2);
        const int result = strip->OnMouse(platform, sv::kMsgLButtonDown, sv::kMkLButton, p, ctrl);
        strip->OnMouse(platform, sv::kMsgLButtonUp, 0, p, ctrl);
        return result;
    }
    // Rows count from 0 here but are shifted by 2 in the address, so Send(3, 0) is input column 3
    // at row index 2.
    static ParamAddress Send(int column, int row) {
        // The free-fader-group bit of a send.
        return MakeParamAddress(KIND_CROSSPOINT, SECTION_INPUT, column, XP_GROUP_FLAGS, row + 2,
                                GB_FREE_FADER_GROUP);
    }

    // Declared before the strip, so it is destroyed after it; the strip is bound to a plain
    // pointer to this model.
    std::unique_ptr<StripModel> model;
    std::unique_ptr<C> strip;
    FakePlatform platform;
};

TEST_F(ControlStripTest, GlobalMuteAndSoloFollowAndSetTheModel) {
    // The buttons show the model's switches and flip them.
    ParamAddress mute = MakeParamAddress(KIND_GLOBAL, 0, 0, GP_MUTE_GLOBAL);
    ParamAddress solo = MakeParamAddress(KIND_GLOBAL, 0, 0, GP_SOLO_GLOBAL);
    // Reading the starting values first keeps the test independent of the model's defaults; a
    // click must then give 1 minus the old value, 0 to 1 or 1 to 0.
    const float muteBefore = Get(*model, mute), soloBefore = Get(*model, solo);
    EXPECT_EQ(muteBefore > 0.5f, strip->IsOn(C::kMute));
    EXPECT_EQ(C::kModelChanged, Click(C::kMute));
    EXPECT_EQ(1.0f - muteBefore, Get(*model, mute));
    EXPECT_EQ(C::kModelChanged, Click(C::kSolo));
    EXPECT_EQ(1.0f - soloBefore, Get(*model, solo));
    // This write bypasses the strip, which has to pick it up at the next Refresh. Solo keeps its
    // clicked state, hence the reversed comparison for it below.
    model->SetParamByAddress(&mute, muteBefore, CLIENT_ID_NONE, 0);
    strip->Refresh();
    EXPECT_EQ(muteBefore > 0.5f, strip->IsOn(C::kMute));
    EXPECT_EQ(soloBefore < 0.5f, strip->IsOn(C::kSolo));
}

TEST_F(ControlStripTest, UndoAndRedoFromTheStrip) {
    EXPECT_TRUE(strip->Controls().TestFlags(C::kUndo, CTL_FLAG_DIMMED));
    EXPECT_EQ(0, Click(C::kUndo));  // nothing to undo: nothing happens
    ParamAddress mute = MakeParamAddress(KIND_CHANNEL, SECTION_INPUT, 2, CP_CHAN_MUTE);
    // Written under the strip's own client id, so that the strip has a step to undo.
    model->SetParamByAddress(&mute, 1.0f, kClient, 0);
    strip->Refresh();
    EXPECT_FALSE(strip->Controls().TestFlags(C::kUndo, CTL_FLAG_DIMMED));
    EXPECT_TRUE(strip->Controls().TestFlags(C::kRedo, CTL_FLAG_DIMMED));
    EXPECT_EQ(C::kModelChanged, Click(C::kUndo));
    EXPECT_EQ(0.0f, Get(*model, mute));
    // Undo and redo act once per click and must not stay lit like a switch.
    EXPECT_FALSE(strip->IsOn(C::kUndo));
    strip->Refresh();
    EXPECT_FALSE(strip->Controls().TestFlags(C::kRedo, CTL_FLAG_DIMMED));
    EXPECT_EQ(C::kModelChanged, Click(C::kRedo));
    EXPECT_EQ(1.0f, Get(*model, mute));
    EXPECT_FALSE(strip->IsOn(C::kRedo));
}

TEST_F(ControlStripTest, FreeFaderGroupIsOnlyCleared) {
    EXPECT_EQ(0, Click(C::kFreeFader));  // cannot be switched on
    EXPECT_FALSE(strip->IsOn(C::kFreeFader));
    // Two separate columns are set, so one click has to clear the group across columns and not
    // just in the first.
    for (int column : {0, 3}) {
        ParamAddress a = Send(column, 0);
        model->SetParamByAddress(&a, 1.0f, CLIENT_ID_NONE, 0);
        EXPECT_EQ(1.0f, Get(*model, a));
    }
    strip->Refresh();
    EXPECT_TRUE(strip->IsOn(C::kFreeFader));
    EXPECT_EQ(C::kModelChanged, Click(C::kFreeFader));
    EXPECT_EQ(0.0f, Get(*model, Send(0, 0)));
    EXPECT_EQ(0.0f, Get(*model, Send(3, 0)));
    // No Refresh comes between the click and this check: the click itself must update the button.
    EXPECT_FALSE(strip->IsOn(C::kFreeFader));
}

TEST_F(ControlStripTest, DeviceMenuReportsTheChosenDevice) {
    const char* names[] = {"Alpha (1)", "Beta (1)", "Gamma (1)"};
    strip->SetDisplayName("Alpha (1)");
    strip->SetDeviceNames(names, 3, 0);
    platform.menuAnswer = 2;
    // The point is 20 pixels in from the strip's left edge and 15 below its top, on the name line.
    const std::intptr_t onName = Point(30, 20 + 11 + 4);
    EXPECT_EQ(C::kDeviceChosen,
              strip->OnMouse(platform, sv::kMsgLButtonDown, sv::kMkLButton, onName, 0));
    EXPECT_EQ(1, platform.menusShown);
    EXPECT_EQ(2, strip->ChosenDevice());
    EXPECT_EQ(CTL_TYPE_LABEL, strip->Controls().Find(C::kDevice)->type);
    // Outside the name line (or at the sidebar's very edge) no menu opens.
    strip->OnMouse(platform, sv::kMsgLButtonDown, sv::kMkLButton, Point(11, 35), 0);
    strip->OnMouse(platform, sv::kMsgLButtonDown, sv::kMkLButton, Point(30, 20 + 25), 0);
    EXPECT_EQ(1, platform.menusShown);
    // Without devices the menu has no rows to choose.
    strip->SetDeviceNames(nullptr, 0, 0);
    // The fake would still answer 2, but with an empty list that answer must not count as a
    // choice.
    EXPECT_EQ(0, strip->OnMouse(platform, sv::kMsgLButtonDown, sv::kMkLButton, onName, 0));
}

TEST_F(ControlStripTest, TheDeviceMenuReturnsToAStripThatWentAway) {
    const char* names[] = {"Alpha (1)", "Beta (1)"};
    strip->SetDeviceNames(names, 2, 0);
    platform.menuAnswer = 1;
    // Destroys the strip while its own OnMouse is still running, so after the menu OnMouse must
    // notice this before it touches a member.
    platform.duringModal = [&] { strip.reset(); };
    C* raw = strip.get();
    EXPECT_EQ(0, raw->OnMouse(platform, sv::kMsgLButtonDown, sv::kMkLButton, Point(30, 35), 0));
    // And one bound to another device during the menu reports nothing for it.
    strip = std::make_unique<C>();
    Place(0);
    strip->SetDeviceNames(names, 2, 0);
    auto other = MakeModel(3);
    // The strip survives here but its model changes, so the row picked belongs to the old binding
    // and must be dropped.
    platform.duringModal = [&] { strip->Bind(kClient, other.get()); };
    EXPECT_EQ(0, strip->OnMouse(platform, sv::kMsgLButtonDown, sv::kMkLButton, Point(30, 35), 0));
    EXPECT_EQ(CTL_TYPE_LABEL, strip->Controls().Find(C::kDevice)->type);
}

TEST_F(ControlStripTest, ViewOptionsReportWhatTheViewDoes) {
    EXPECT_EQ(0, strip->RoutingMode());
    // Results are bit flags that can be combined. Only Free with Ctrl adds the reset; Submix with
    // Ctrl and Free without it report the routing change alone.
    EXPECT_EQ(C::kRoutingChanged | C::kResetFreeDestinations, Click(C::kFree, 1));
    EXPECT_EQ(1, strip->RoutingMode());
    EXPECT_EQ(C::kRoutingChanged, Click(C::kSubmix, 1));
    EXPECT_EQ(0, strip->RoutingMode());
    EXPECT_EQ(C::kRoutingChanged, Click(C::kFree, 0));
    EXPECT_EQ(C::kNamesChanged, Click(C::kNames));
    EXPECT_EQ(C::kTwoRowChanged | C::kRelayout, Click(C::kTwoRow));
    EXPECT_EQ(C::kTrimChanged, Click(C::kTrim));
    EXPECT_EQ(C::kOptionChanged, Click(C::kMeterPost));
    EXPECT_EQ(1, strip->PostFx());
    // The ring toggles the FX option, unless the device has no effects.
    EXPECT_EQ(C::kFxToggled | C::kOptionChanged, Click(C::kDspLoad));
    EXPECT_TRUE(strip->IsOn(C::kShowFx));
    // Taking the effects away switches the option off without a click and leaves the ring dead.
    strip->SetHasEffects(0);
    EXPECT_FALSE(strip->IsOn(C::kShowFx));
    EXPECT_EQ(0, Click(C::kDspLoad));
}

// A model whose feature flags a test sets.
class FeatureModel : public StripModel {
public:
    using CDevSettings::SetFeatureFlags;
};

TEST_F(ControlStripTest, PostFxIsTheModelsOnDevicesThatSwitchMeters) {
    auto switching = std::make_unique<FeatureModel>();
    ASSERT_EQ(1, switching->Init("Strip Test Device (1)", 3, 0, 0));
    switching->LoadDefaults();
    // The new bit is added to the existing flags so that the device's other features stay as they
    // were.
    switching->SetFeatureFlags(switching->GetFeatureFlags() | C::kFeatureHwPrePost);
    switching->RegisterClient(kClient, 1);
    // The strip is bound to the new model first, since the next line destroys the old one. Moving
    // the owner leaves the bound pointer valid.
    strip->Bind(kClient, switching.get());
    model = std::move(switching);
    Click(C::kMeterPost);
    EXPECT_EQ(1.0f, Get(*model, MakeParamAddress(KIND_GLOBAL, 0, 0, GP_HW_PRE_POST)));
    ParamAddress a = MakeParamAddress(KIND_GLOBAL, 0, 0, GP_HW_PRE_POST);
    model->SetParamByAddress(&a, 0.0f, CLIENT_ID_NONE, 0);
    strip->Refresh();
    // The click had set this to 1; reading 0 shows that the value comes from the model and not
    // from a copy in the strip.
    EXPECT_EQ(0, strip->PostFx());
}

TEST_F(ControlStripTest, SizesAtEachZoomAndAnIdlePaint) {
    const int open[3] = {258, 346, 486}, closed[3] = {123, 166, 205};
    for (int zoom = 0; zoom < 3; ++zoom) {
        SCOPED_TRACE(zoom);
        Place(zoom);
        EXPECT_EQ(open[zoom], strip->GetHeight());
        // Every control inside the open strip; the top section's inside the closed one.
        for (int slot = 0; slot < strip->Controls().GetCount(); ++slot) {
            const ControlRecord* r = strip->Controls().Find(strip->Controls().GetIdAt(slot));
            // Controls that are hidden or have no width take no room, so their positions are not
            // checked.
            if (r->w == 0 || (r->flags & CTL_FLAG_HIDDEN) != 0) continue;
            EXPECT_LE(r->y + r->h, 20 + open[zoom]) << r->name;
            EXPECT_LE(r->x + r->w, 10 + strip->GetWidth()) << r->name;
        }
        const ControlRecord* options = strip->Controls().Find(C::kOptionsOpen);
        // The button that opens the options must lie within the closed height, at zoom 0 above y
        // 143, or a closed strip could not be opened again.
        EXPECT_LE(options->y + options->h, 20 + closed[zoom]);
        EXPECT_EQ(C::kRelayout, Click(C::kOptionsOpen));
        EXPECT_EQ(closed[zoom], strip->GetHeight());
        // Opens the strip again, as the paint below and the next zoom's height check expect it
        // open.
        Click(C::kOptionsOpen);
        sv::test::RecordingCanvas canvas;
        EXPECT_GT(strip->PaintTo(canvas, 1, 0), 0);
        strip->Refresh();
        // A Refresh that finds nothing changed must leave nothing to paint, unlike the first call,
        // which passes 1 and has to draw.
        EXPECT_EQ(0, strip->PaintTo(canvas, 0, 0));
    }
}

}  // namespace
