// The pop-out panel base on a strip: placing and clipping, the preset button, Ctrl-click resets
// through the panel's double-click rule written at once through the strip, and a panel dialog
// whose modal loop outlives the strip.

#include <gtest/gtest.h>

#include "base/clock.h"
#include "strip_fixture.h"

namespace strip_test {
namespace {

using sv::test::Point;
using sv::test::RecordingCanvas;

// Drives a strip's pop-out panel from the outside. The fixture binds a strip to a type 5 model,
// places it and opens its panel through an owner that hands out a one-knob panel. Mouse messages
// enter at the strip, reach the panel, and come back through the panel's Owner_ as parameter
// writes. The expectations read the model directly, so they still work once the strip is gone. The
// owner has to be given at Init, because opening the panel depends on its CreatePanel.
constexpr ClientId kClient = 0x5400;
constexpr int kPanelWidth = 90;
constexpr int kPresetId = 7;

// A panel with one knob for the channel's "Rev Send" and a preset button in its top corner.
class KnobPanel : public CCFunction {
public:
    // The knob starts at -20 while its reset value is -10, so a reset can be told from a knob
    // nobody touched. It covers x 20 to 40 from y 40 down, clear of the preset button at x 70 to
    // 89, y 0 to 12.
    static constexpr ControlRecord kTemplate[] = {
        {.id = 0, .name = "Back", .type = CTL_TYPE_BACKGROUND, .bitmap = 7120, .w = 90, .h = 200},
        {.id = 1,
         .name = "Send",
         .type = CTL_TYPE_KNOB,
         .value = -20,
         .min = -65,
         .max = 0,
         .def = -10,
         .step = 0.5,
         .x = 20,
         .y = 40,
         .w = 20,
         .h = 20},
    };
    KnobPanel() {
        Controls_.Init(kTemplate, kPanelWidth, 0);
        SetPresetButton(kPresetId, 70, 0, 89, 12);
    }
    int GetWidth() override { return kPanelWidth; }
    // A failed read or a missing owner leaves the knob at its last value; the result is 1 either
    // way.
    int UpdateFromModel(int) override {
        ParamAddress a = MakeParamAddress(KIND_CHANNEL, 0, 0, CP_REV_SEND);
        float v = 0;
        if (Owner_ != nullptr && Owner_->GetPanelParam(&a, &v, 0)) Controls_.SetValue(v, 1, 0, 0);
        return 1;
    }
    int ApplyChangedControls() override {
        if (!Controls_.TakeChanged(1, 1)) return 0;
        return Write(Controls_.GetValue(1));
    }
    // A hit on anything but knob 1 returns 0 without a write. The value is written here directly,
    // so the reset does not wait for ApplyChangedControls.
    int OnDoubleClick(unsigned msg, std::uintptr_t, std::intptr_t point) override {
        if (Controls_.HitTest(msg, point) != 1) return 0;
        Controls_.SetValue(-10, 1, 0, 0);
        return Write(-10);
    }
    int Write(double v) {
        ParamAddress a = MakeParamAddress(KIND_CHANNEL, 0, 0, CP_REV_SEND);
        return Owner_ != nullptr && Owner_->SetPanelParam(&a, static_cast<float>(v), 0);
    }
};

class PanelOwner : public sv::StripOwner {
public:
    int presetMenus = 0;
    int lastPresetId = -1;
    std::unique_ptr<CCFunction> CreatePanel(int) override { return std::make_unique<KnobPanel>(); }
    void ShowPresetMenu(CChannelStrip&, sv::ListPlatform&, int, int, int id) override {
        ++presetMenus;
        lastPresetId = id;
    }
};

class PanelTest : public ::testing::Test {
protected:
    void SetUp() override {
        model_ = MakeModel(5);
        ASSERT_NE(nullptr, model_);
        model_->RegisterClient(kClient, 1);
        strip_ = std::make_unique<CChannelStrip>();
        strip_->Bind(model_.get(), kClient);
        strip_->Init(0, SECTION_INPUT, 1, &owner_);
        strip_->SetPosition(100, 10, 10000, 10 + strip_->GetHeight(), 0);
        strip_->OpenFunctionPanel(CChannelStrip::kSettingsButton, 1);
        ASSERT_NE(nullptr, strip_->Panel());
    }
    float RevSend() {
        ParamAddress a = MakeParamAddress(KIND_CHANNEL, SECTION_INPUT, 0, CP_REV_SEND);
        float v = -999;
        model_->GetParam(&a, &v, CLIENT_ID_NONE);
        return v;
    }
    const ControlRecord& Knob() { return *strip_->Panel()->Controls().Find(1); }

    sv::ScopedTickCount clock_{100000};
    // Declared before strip_, so the strip is destroyed first, while its model still exists.
    std::unique_ptr<StripModel> model_;
    std::unique_ptr<CChannelStrip> strip_;
    PanelOwner owner_;
    FakeStripPlatform platform_;
};

TEST_F(PanelTest, ThePanelSitsAtTheStripsRightEdgeAndClipsWithTheRow) {
    CCFunction* panel = strip_->Panel();
    EXPECT_EQ(100 + strip_->GetWidth(1), panel->OriginX());
    EXPECT_EQ(10, panel->OriginY());
    // The row scrolls: the panel's drawing is clipped at the row's left edge.
    strip_->SetPosition(-100, 10, 10000, 10 + strip_->GetHeight(), 0);
    // Moving the strip from x 100 to -100 moves the panel with it, so a full repaint is due; the
    // Paint below settles it.
    EXPECT_EQ(1, panel->TakeNeedsFullPaint());
    RecordingCanvas canvas;
    panel->Paint(&canvas, 1, 0);
    ASSERT_FALSE(canvas.calls.empty());
    EXPECT_EQ('C', canvas.calls.front().kind);
    EXPECT_EQ(0, canvas.calls.front().x);
    EXPECT_EQ(0, panel->TakeNeedsFullPaint());
}

TEST_F(PanelTest, ThePresetButtonOpensThePresetMenuAndChangesNoControl) {
    const double before = Knob().value;
    // Lands at 80, 5 inside the panel, within the preset button. Bit 8 of the result, expected
    // when the Ctrl-click writes a value, must stay clear here.
    const int x = strip_->Panel()->OriginX() + 80, y = strip_->Panel()->OriginY() + 5;
    EXPECT_EQ(0, strip_->OnMouse(platform_, sv::kMsgLButtonDown, 0, Point(x, y)) & 8);
    EXPECT_EQ(1, owner_.presetMenus);
    EXPECT_EQ(kPresetId, owner_.lastPresetId);
    EXPECT_EQ(before, Knob().value);
}

TEST_F(PanelTest, CtrlClickOnAKnobResetsItAndWritesAtOnce) {
    const ControlRecord& k = Knob();
    const int r =
        strip_->OnMouse(platform_, sv::kMsgLButtonDown, kCtrl, Point(k.x + k.w / 2, k.y + k.h / 2));
    EXPECT_EQ(8, r & 8);
    EXPECT_FLOAT_EQ(-10.0f, RevSend());
    // The strip's reverb fader follows the send written through it.
    EXPECT_NEAR(strip_->DbToSend(-10.0), strip_->Controls().GetValue(CChannelStrip::kReverb), 1e-6);
}

TEST_F(PanelTest, APanelDialogThatOutlivesItsStripWritesNothing) {
    // Refers into the panel that the modal callback destroys, so k must not be read after OnMouse.
    // The click point is worked out before the call.
    const ControlRecord& k = Knob();
    platform_.dialogValue = -3.0;
    platform_.duringModal = [&] { strip_.reset(); };
    // strip_ is emptied while OnMouse is still running, so the call goes through a raw pointer.
    CChannelStrip* raw = strip_.get();
    const float before = RevSend();
    raw->OnMouse(platform_, sv::kMsgLButtonDblClk, 0, Point(k.x + k.w / 2, k.y + k.h / 2));
    EXPECT_EQ(nullptr, strip_);
    EXPECT_FLOAT_EQ(before, RevSend());
}

TEST_F(PanelTest, APanelDialogWritesThroughTheStrip) {
    const ControlRecord& k = Knob();
    platform_.dialogValue = -3.0;
    strip_->OnMouse(platform_, sv::kMsgLButtonDblClk, 0, Point(k.x + k.w / 2, k.y + k.h / 2));
    EXPECT_FLOAT_EQ(-3.0f, RevSend());
}

}  // namespace
}  // namespace strip_test
