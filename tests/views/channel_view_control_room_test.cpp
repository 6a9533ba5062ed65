// The control room of the mixer view: the outputs with the roles Main Out, Main Out B and
// Phones 1-4 shown at the end of the outputs line with the button panel, the assign menu and
// its one-role-per-output rules, the buttons driving the model's globals, roles changed by
// another client, the hit test and the collapse; pictures of the outputs line at 100 % and 200 %.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "base/clock.h"
#include "base/preference_globals.h"
#include "device/device_type_info.h"
#include "model/xml_settings_doc.h"
#include "picture.h"
#include "strip_fixture.h"
#include "ui/gfx.h"
#include "view_fixture.h"
#include "views/channel_handler.h"

namespace {

using view_test::FakeHost;
using view_test::g_LookupAnswer;
using view_test::Lookup;

using strip_test::MakeModel;
using strip_test::StripModel;
using H = CChannelHandler;

constexpr int kPhones1 = 0;
constexpr int kMainB = 4;
constexpr int kMain = 5;
constexpr ClientId kOther = 0x5252;

// The window side of the control-room list: the assign menu answers `nested`.
class MenuPlatform : public strip_test::FakeStripPlatform {
public:
    int nested = -1;
    int PopupNestedValueMenu(const ControlRecord&) override {
        if (duringModal) duringModal();
        return nested;
    }
};

// The view with what its context menu was last opened on.
class ProbeView : public CChannelHandler {
public:
    using CChannelHandler::CChannelHandler;
    int ClickedRow() const { return clickedRow_; }
    int ClickedChannel() const { return clickedChannel_; }
};

class ControlRoomTest : public ::testing::Test {
protected:
    void Start(int type, int zoom = 0) {
        model_ = MakeModel(type);
        ASSERT_NE(nullptr, model_);
        ASSERT_EQ(1, model_->RegisterClient(kOther, 0));
        g_LookupAnswer = model_.get();
        view_ = std::make_unique<ProbeView>(Lookup);
        view_->AttachDevice(0, &host_, model_.get(), "Strip Test Device (1)");
        Show(zoom);
    }
    void SetUp() override { g_UseD2D = 0; }
    void TearDown() override {
        view_.reset();
        sv::GfxFreeBitmapCaches();
        g_LookupAnswer = nullptr;
    }
    // A full paint, then passes until every slide has settled.
    void Show(int zoom) {
        zoom_ = zoom;
        const sv::GfxSurface s = Begin();
        view_->Paint(s, kWidth, kHeight, 0, TRUE, zoom);
        sv::GfxEndPaint(s);
        for (int i = 0; i < 12; ++i)
            Pass();
    }
    void Pass() {
        const sv::GfxSurface s = Begin();
        view_->Poll(s, 0, TRUE);
        view_->Draw(s, 1, 0);
        sv::GfxEndPaint(s);
    }
    sv::GfxSurface Begin() {
        sv::GfxRegisterDC(surface_.Dc(), zoom_);
        return sv::GfxSurfaceOf(surface_.Dc());
    }

    float Global(int param) const { return model_->GetGlobal(param); }
    // Another client (a second window, a remote) writes a global.
    void WriteElsewhere(int param, float value) {
        const ParamAddress a = MakeParamAddress(KIND_GLOBAL, 0, 0, param);
        ASSERT_EQ(1, model_->SetParamByAddress(&a, value, kOther, 0));
    }
    float OwnLevel(int output) {
        const ParamAddress a = MakeParamAddress(KIND_CROSSPOINT, SECTION_OUTPUT, output, XP_SLIDER);
        float v = 0.0f;
        model_->GetParam(&a, &v, kOther);
        return v;
    }

    std::intptr_t Centre(int id) const {
        const ControlRecord* r = view_->ControlRoomList().Find(id);
        if (r == nullptr) return sv::test::Point(-1, -1);
        return sv::test::Point(r->x + r->w / 2, r->y + r->h / 2);
    }
    void Press(int id) {
        view_->OnControlRoomList(platform_, sv::kMsgLButtonDown, strip_test::kLButton, Centre(id));
        view_->OnControlRoomList(platform_, sv::kMsgLButtonUp, 0, Centre(id));
    }
    // Chooses a sub-item of the assign menu, as the user does.
    void Assign(int row, int item) {
        platform_.nested = row << 16 | item;
        Press(H::kCrAssign);
        platform_.nested = -1;
    }
    // The item of a role row that names `output`, -1 when the row has none.
    int ItemOf(int row, int output) const {
        char label[40] = "";
        const int rate = model_->GetSampleRateIndex(0);
        if (!g_DeviceTypeInfo.GetPairLabel(model_->GetDeviceType(), SECTION_OUTPUT, rate, output,
                                           label, 0))
            return -1;
        const NestedMenuRow& r = view_->AssignRow(row);
        for (int i = 0; i < r.subCount; ++i)
            if (std::strncmp(r.subRows + i * kTextRowChars, label, kTextRowChars - 1) == 0)
                return i;
        return -1;
    }
    std::string SubItem(int row, int item) const {
        const NestedMenuRow& r = view_->AssignRow(row);
        return std::string(r.subRows + item * kTextRowChars);
    }
    CChannelStrip* OutputStrip(int output) const { return view_->StripAt(SECTION_OUTPUT, output); }
    // Outputs with a strip that holds no role, from the right end of the first pairs.
    int FreeOutput(int nth) const {
        for (int out = 2; out < 40; out += 2) {
            if (OutputStrip(out) == nullptr || OutputStrip(out)->IsHidden()) continue;
            if (view_->Slot(SECTION_OUTPUT, out).InControlRoom) continue;
            if (nth-- == 0) return out;
        }
        return -1;
    }

    static constexpr int kWidth = 1400;
    static constexpr int kHeight = 1700;
    sv::ScopedTickCount clock_{100000};
    sv::MemorySurface surface_{2400, kHeight};
    int zoom_ = 0;
    FakeHost host_;
    MenuPlatform platform_;
    std::unique_ptr<StripModel> model_;
    std::unique_ptr<ProbeView> view_;
};

// The Main Out strip stands at the end of the outputs line, left of the button panel; the
// outputs row ends before it; the hit test reports it as its output; its fader sets the Main Out
// level in the model; a press on a control-room strip selects that output's submix.
TEST_F(ControlRoomTest, MainOutStripAtTheEndOfTheOutputsLineSetsTheMainVolume) {
    for (int type : {5, 8}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        Start(type);
        const int main = view_->ControlRoomOutput(kMain);
        ASSERT_GE(main, 0);
        EXPECT_EQ(main, static_cast<int>(Global(GP_MAIN_CHANNEL)));
        EXPECT_EQ(1, view_->Slot(SECTION_OUTPUT, main).InControlRoom);
        CChannelStrip* strip = OutputStrip(main);
        ASSERT_NE(nullptr, strip);
        const sv::ViewZoomGeometry& g = sv::ViewGeometry(0);
        EXPECT_EQ(strip->GetWidth(0) + g.controlRoomPanelWidth, view_->ControlRoomWidth());
        EXPECT_EQ(view_->LineWidth() - view_->ControlRoomWidth(), view_->ControlRoomLeft());
        EXPECT_EQ(view_->ControlRoomLeft(), strip->OriginX());
        EXPECT_EQ(view_->RowTop(SECTION_OUTPUT), strip->OriginY());
        // The button panel follows the strip.
        EXPECT_EQ(strip->OriginX() + strip->GetWidth(0),
                  view_->ControlRoomList().Find(H::kCrBackground)->x);
        // The outputs row is drawn left of the control room only: a strip it cuts is clipped.
        for (int slot = 0; slot < kStripSlots; ++slot) {
            const StripSlot& s = view_->Slot(SECTION_OUTPUT, slot);
            if (!s.Strip || !s.OnScreen || s.InControlRoom) continue;
            EXPECT_LT(s.X, view_->ControlRoomLeft()) << "slot " << slot;
        }
        const int y = view_->RowTop(SECTION_OUTPUT) + 5;
        EXPECT_EQ(main | SECTION_OUTPUT << 16, view_->HitTest(strip->OriginX() + 2, y));
        EXPECT_EQ(-1, view_->HitTest(view_->LineWidth() - 5, y));  // the button panel

        // Drag the Main Out fader up through the view's messages.
        const float before = OwnLevel(main);
        const ControlRecord* f = strip->Controls().Find(CChannelStrip::kFader);
        ASSERT_NE(nullptr, f);
        const int fx = f->x + f->w / 2, fy = f->y + f->h / 2;
        view_->OnMessage(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(fx, fy));
        view_->OnMessage(nullptr, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(fx, fy - 40));
        view_->OnMessage(nullptr, WM_LBUTTONUP, 0, MAKELPARAM(fx, fy - 40));
        EXPECT_NE(before, OwnLevel(main));

        // A press on a phones strip in the control room selects its submix.
        const int phones = FreeOutput(1);
        ASSERT_GE(phones, 0);
        WriteElsewhere(GP_PHONES_1_CHAN, static_cast<float>(phones));
        for (int i = 0; i < 12; ++i)
            Pass();
        CChannelStrip* ph = OutputStrip(phones);
        ASSERT_NE(nullptr, ph);
        ASSERT_NE(phones + 2, view_->CurrentSubmix());
        const int px = ph->OriginX() + 3, py = view_->RowBottom(SECTION_OUTPUT) - 3;
        EXPECT_EQ(phones | SECTION_OUTPUT << 16, view_->HitTest(px, py));
        view_->OnMessage(nullptr, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(px, py));
        view_->OnMessage(nullptr, WM_LBUTTONUP, 0, MAKELPARAM(px, py));
        EXPECT_EQ(phones + 2, view_->CurrentSubmix());
        // A right press opens the output's context menu (dismissed here: no window).
        view_->OnMessage(nullptr, WM_RBUTTONDOWN, 0, MAKELPARAM(px, py));
        EXPECT_EQ(SECTION_OUTPUT, view_->ClickedRow());
        EXPECT_EQ(phones, view_->ClickedChannel());
        view_.reset();
    }
}

// Main Out B from the assign menu: the strip moves in with its Link button, Speaker B comes
// alive and switches the model.
TEST_F(ControlRoomTest, AssigningMainOutBEnablesSpeakerBAndGivesTheStripItsLinkButton) {
    for (int type : {5, 8}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        Start(type);
        EXPECT_NE(0, view_->ControlRoomList().TestFlags(H::kCrSpeakerB, CTL_FLAG_DIMMED));
        Press(H::kCrSpeakerB);  // dimmed: no effect
        EXPECT_EQ(0.0f, Global(GP_SPEAKER_B_SELECT));

        const int out = FreeOutput(0);
        ASSERT_GE(out, 0);
        const int item = ItemOf(1, out);
        ASSERT_GT(item, 0);
        Assign(1, item);
        EXPECT_EQ(static_cast<float>(out), Global(GP_MAIN_B_CHANNEL));
        EXPECT_EQ(-1, view_->ControlRoomList().GetIntValue(H::kCrAssign));
        EXPECT_EQ(out, view_->ControlRoomOutput(kMainB));
        EXPECT_EQ(item, view_->AssignRow(1).current);
        Pass();
        EXPECT_EQ(0, view_->ControlRoomList().TestFlags(H::kCrSpeakerB, CTL_FLAG_DIMMED));
        // The Main Out B strip's Cue button is the Link button: it shows "LinkMainAB".
        WriteElsewhere(GP_LINK_MAIN_AB, 1.0f);
        Pass();
        EXPECT_EQ(1, OutputStrip(out)->Controls().IsOn(CChannelStrip::kCue));
        WriteElsewhere(GP_LINK_MAIN_AB, 0.0f);
        Pass();
        EXPECT_EQ(0, OutputStrip(out)->Controls().IsOn(CChannelStrip::kCue));
        Press(H::kCrSpeakerB);
        EXPECT_EQ(1.0f, Global(GP_SPEAKER_B_SELECT));
        // Main Out B stands left of Main Out.
        for (int i = 0; i < 12; ++i)
            Pass();
        EXPECT_LT(OutputStrip(out)->OriginX(),
                  OutputStrip(view_->ControlRoomOutput(kMain))->OriginX());
        view_.reset();
    }
}

// One output, one role: the assign menu's clearing rules.
TEST_F(ControlRoomTest, AnOutputHoldsOneRole) {
    for (int type : {5, 8}) {
        SCOPED_TRACE(testing::Message() << "type " << type);
        Start(type);
        const int a = FreeOutput(0);
        ASSERT_GE(a, 0);
        // Phones 1 onto the output of Phones 2: Phones 2 loses it.
        Assign(3, ItemOf(3, a));
        EXPECT_EQ(static_cast<float>(a), Global(GP_PHONES_1_CHAN + 1));
        Assign(2, ItemOf(2, a));
        EXPECT_EQ(static_cast<float>(a), Global(GP_PHONES_1_CHAN));
        EXPECT_EQ(-1.0f, Global(GP_PHONES_1_CHAN + 1));
        EXPECT_EQ(a, view_->ControlRoomOutput(kPhones1));
        EXPECT_EQ(-1, view_->ControlRoomOutput(kPhones1 + 1));
        // Phones 1 onto the Main Out's output: Phones 1 stays unassigned.
        const int main = static_cast<int>(Global(GP_MAIN_CHANNEL));
        Assign(2, ItemOf(2, main));
        EXPECT_EQ(-1.0f, Global(GP_PHONES_1_CHAN));
        EXPECT_EQ(0, view_->Slot(SECTION_OUTPUT, a).InControlRoom);
        EXPECT_EQ(main, view_->ControlRoomOutput(kMain));
        EXPECT_EQ(0, view_->AssignRow(2).current);  // "None"
        // Main Out onto the output of Main Out B: Main Out B loses it; Dim and Mute FX go off.
        Assign(1, ItemOf(1, a));
        ASSERT_EQ(static_cast<float>(a), Global(GP_MAIN_B_CHANNEL));
        Press(H::kCrDim);
        ASSERT_EQ(1.0f, Global(GP_DIM_ENABLE));
        Assign(0, ItemOf(0, a));
        EXPECT_EQ(0.0f, Global(GP_DIM_ENABLE));
        EXPECT_EQ(0, view_->ControlRoomList().IsOn(H::kCrDim));
        EXPECT_EQ(static_cast<float>(a), Global(GP_MAIN_CHANNEL));
        EXPECT_EQ(-1.0f, Global(GP_MAIN_B_CHANNEL));
        EXPECT_EQ(a, view_->ControlRoomOutput(kMain));
        EXPECT_EQ(0, view_->Slot(SECTION_OUTPUT, main).InControlRoom);
        // Cue/PFL to Phones 1.
        Assign(view_->AssignRowCount() - 1, 1);
        EXPECT_EQ(1.0f, Global(GP_CUE_TO_CHANNEL));
        view_.reset();
    }
}

// The rows of the assign menu by device type: "None" in Main Out except on the types whose
// Main Out is always assigned; five rows on the types with two phones.
TEST_F(ControlRoomTest, AssignMenuRowsFollowTheDeviceType) {
    struct Case {
        int type;
        int rows;
        int mainNone;
    };
    for (const Case c : {Case{5, 5, 1}, Case{8, 7, 0}, Case{4, 7, 0}, Case{3, 7, 1}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        Start(c.type);
        EXPECT_EQ(c.rows, view_->AssignRowCount());
        EXPECT_EQ(c.rows - 1, static_cast<int>(view_->ControlRoomList().Find(H::kCrAssign)->max));
        EXPECT_STREQ("Main Out", view_->AssignRow(0).name);
        EXPECT_EQ(c.mainNone, SubItem(0, 0) == "None");
        EXPECT_EQ("None", SubItem(1, 0));
        EXPECT_EQ(view_->AssignRow(1).subCount, view_->AssignRow(0).subCount + 1 - c.mainNone);
        EXPECT_STREQ("Cue/PFL to", view_->AssignRow(c.rows - 1).name);
        EXPECT_EQ(c.rows == 5 ? 3 : 5, view_->AssignRow(c.rows - 1).subCount);
        // Without "None" the first item is the first output pair.
        if (!c.mainNone) {
            Assign(0, ItemOf(0, FreeOutput(0)));
            ASSERT_NE(0.0f, Global(GP_MAIN_CHANNEL));
            Assign(0, 0);
            EXPECT_EQ(0.0f, Global(GP_MAIN_CHANNEL));
        }
        view_.reset();
    }
}

// Main Out "None" leaves no Main Out B behind.
TEST_F(ControlRoomTest, MainOutNoneClearsMainOutB) {
    Start(5);
    const int b = FreeOutput(0);
    Assign(1, ItemOf(1, b));
    ASSERT_EQ(static_cast<float>(b), Global(GP_MAIN_B_CHANNEL));
    Assign(0, 0);
    EXPECT_EQ(-1.0f, Global(GP_MAIN_B_CHANNEL));
    EXPECT_EQ(-1, view_->ControlRoomOutput(kMainB));
    EXPECT_EQ(0, view_->Slot(SECTION_OUTPUT, b).InControlRoom);
}

// The assign menu runs a modal loop: a device that went away or a view that was closed
// meanwhile is not written to.
TEST_F(ControlRoomTest, AnAssignMenuOutlivedByItsDeviceOrViewChangesNothing) {
    Start(8);
    const int out = FreeOutput(0);
    const int item = ItemOf(2, out);
    ASSERT_GT(item, 0);
    platform_.duringModal = [] { g_LookupAnswer = nullptr; };
    Assign(2, item);
    EXPECT_EQ(-1.0f, Global(GP_PHONES_1_CHAN));
    EXPECT_EQ(0, view_->HasDevice());

    g_LookupAnswer = model_.get();
    Pass();
    ASSERT_EQ(1, view_->HasDevice());
    Show(0);
    const std::intptr_t at = Centre(H::kCrAssign);
    platform_.duringModal = [this] { view_.reset(); };
    platform_.nested = 2 << 16 | item;
    H* const closed = view_.get();
    EXPECT_EQ(1, closed->OnControlRoomList(platform_, sv::kMsgLButtonDown, 0, at));
    EXPECT_EQ(nullptr, view_);
    EXPECT_EQ(-1.0f, Global(GP_PHONES_1_CHAN));
}

// The buttons drive the model's globals; Talkback needs a talk or listen channel; Recall takes
// the Main Out to its recall level and goes off again.
TEST_F(ControlRoomTest, ButtonsDriveTheGlobals) {
    Start(8);
    Press(H::kCrTalkback);
    EXPECT_EQ(0.0f, Global(GP_TALKBACK));
    EXPECT_EQ(0, view_->ControlRoomList().IsOn(H::kCrTalkback));
    WriteElsewhere(GP_TALK_CHANNEL, 0.0f);
    Pass();
    Press(H::kCrTalkback);
    EXPECT_EQ(1.0f, Global(GP_TALKBACK));

    Press(H::kCrDim);
    EXPECT_EQ(1.0f, Global(GP_DIM_ENABLE));
    Press(H::kCrMono);
    EXPECT_EQ(1.0f, Global(GP_MONO_MAIN_OUT));
    Press(H::kCrMuteFx);
    EXPECT_EQ(1.0f, Global(GP_MUTE_FX));

    EXPECT_NE(0, view_->ControlRoomList().TestFlags(H::kCrExtInput, CTL_FLAG_DIMMED));
    WriteElsewhere(GP_EXTERNAL_IN_CHAN, 2.0f);
    Pass();
    EXPECT_EQ(0, view_->ControlRoomList().TestFlags(H::kCrExtInput, CTL_FLAG_DIMMED));
    Press(H::kCrExtInput);
    EXPECT_EQ(1.0f, Global(GP_EXTERNAL_IN));

    const int main = view_->ControlRoomOutput(kMain);
    Press(H::kCrRecall);
    EXPECT_EQ(0.0f, Global(GP_DIM_ENABLE));
    EXPECT_NEAR(Global(GP_RECALL_LEVEL), OwnLevel(main), 0.01);
    EXPECT_EQ(0, view_->ControlRoomList().IsOn(H::kCrRecall));

    // Another client switches Dim: the button follows on the next poll.
    WriteElsewhere(GP_DIM_ENABLE, 1.0f);
    Pass();
    EXPECT_EQ(1, view_->ControlRoomList().IsOn(H::kCrDim));
}

// A role given or taken by another client moves the strip on the next poll.
TEST_F(ControlRoomTest, ARoleChangedElsewhereMovesTheStripOnTheNextPoll) {
    Start(5);
    const int out = FreeOutput(0);
    ASSERT_GE(out, 0);
    CChannelStrip* strip = OutputStrip(out);
    ASSERT_NE(nullptr, strip);
    ASSERT_LT(strip->OriginX(), view_->ControlRoomLeft());
    Pass();
    EXPECT_EQ(0, view_->LastDrawnItems());  // settled: an idle pass draws nothing
    const int before = view_->ControlRoomWidth();
    WriteElsewhere(GP_PHONES_1_CHAN + 1, static_cast<float>(out));
    Pass();
    // The control room widens in steps of a quarter of the way, at least 12 pixels at 100 %.
    const int target = before + strip->GetWidth(0);
    EXPECT_EQ(before + std::max((target - before) / 4, 12), view_->ControlRoomWidth());
    EXPECT_GT(view_->LastDrawnItems(), 0);
    EXPECT_EQ(out, view_->ControlRoomOutput(kPhones1 + 1));
    EXPECT_EQ(1, view_->Slot(SECTION_OUTPUT, out).InControlRoom);
    EXPECT_EQ(ItemOf(3, out), view_->AssignRow(3).current);
    for (int i = 0; i < 12; ++i)
        Pass();
    EXPECT_EQ(view_->ControlRoomLeft(), strip->OriginX());  // Phones 2 comes first
    EXPECT_EQ(out | SECTION_OUTPUT << 16,
              view_->HitTest(strip->OriginX() + 1, view_->RowTop(SECTION_OUTPUT) + 5));

    WriteElsewhere(GP_PHONES_1_CHAN + 1, -1.0f);
    Pass();
    EXPECT_EQ(-1, view_->ControlRoomOutput(kPhones1 + 1));
    EXPECT_EQ(0, view_->Slot(SECTION_OUTPUT, out).InControlRoom);
    for (int i = 0; i < 12; ++i)
        Pass();
    EXPECT_LT(strip->OriginX(), view_->ControlRoomLeft());
}

// The control-room title switch narrows the control-room strips and hides the panel; its state
// travels with the view state.
TEST_F(ControlRoomTest, CollapsingNarrowsTheStripsAndIsSaved) {
    Start(5);
    const int main = view_->ControlRoomOutput(kMain);
    CChannelStrip* strip = OutputStrip(main);
    const int full = strip->GetWidth(0);
    view_->SetControlRoomCollapsed(1);
    for (int i = 0; i < 12; ++i)
        Pass();
    EXPECT_LT(strip->GetWidth(0), full);
    EXPECT_EQ(0, strip->GetStateWord() & 0x80);
    EXPECT_EQ(strip->GetWidth(0), view_->ControlRoomWidth());
    // No button panel to press.
    Press(H::kCrDim);
    EXPECT_EQ(0.0f, Global(GP_DIM_ENABLE));

    CXmlSettingsDoc doc;
    view_->SaveState(&doc, "Sect", "Grp");
    auto other = std::make_unique<H>(Lookup);
    other->AttachDevice(0, &host_, model_.get(), "Strip Test Device (1)");
    other->LoadState(&doc, "Sect", "Grp");
    EXPECT_EQ(1, other->ControlRoomCollapsed());
    other.reset();

    view_->SetControlRoomCollapsed(0);
    for (int i = 0; i < 12; ++i)
        Pass();
    EXPECT_EQ(full, strip->GetWidth(0));
    EXPECT_EQ(full + sv::ViewGeometry(0).controlRoomPanelWidth, view_->ControlRoomWidth());
}

// Pictures of the outputs line with the control room (Phones 1, Main Out B, Main Out and the
// panel) at 100 % and 200 %. The panel shows the skin and its captions.
TEST_F(ControlRoomTest, PicturesOfTheOutputsLine) {
    for (int zoom : {0, 2}) {
        Start(5, zoom);
        const int p1 = FreeOutput(0);
        const int b = FreeOutput(1);
        WriteElsewhere(GP_PHONES_1_CHAN, static_cast<float>(p1));
        WriteElsewhere(GP_MAIN_B_CHANNEL, static_cast<float>(b));
        WriteElsewhere(GP_DIM_ENABLE, 1.0f);
        Show(zoom);
        const sv::Picture all = surface_.Read();
        const int top = view_->RowTop(SECTION_OUTPUT) - sv::ViewGeometry(zoom).titleBarHeight;
        const int bottom = view_->RowBottom(SECTION_OUTPUT);
        const int left = std::max(0, view_->ControlRoomLeft() - 3 * 80 * (zoom + 1));
        sv::Picture crop;
        crop.width = kWidth - left;
        crop.height = bottom - top;
        for (int y = top; y < bottom; ++y)
            for (int x = left; x < kWidth; ++x)
                crop.pixels.push_back(all.pixels[static_cast<size_t>(y) * all.width + x]);
        sv::SaveBmp(crop, zoom == 0 ? "control_room_100.bmp" : "control_room_200.bmp");
        int strips = 0;
        for (int role : {kPhones1, kMainB, kMain})
            strips += OutputStrip(view_->ControlRoomOutput(role))->GetWidth(0);
        EXPECT_EQ(strips + sv::ViewGeometry(zoom).controlRoomPanelWidth, view_->ControlRoomWidth());
        EXPECT_EQ(sv::ViewGeometry(zoom).outputLineHeight,
                  view_->ControlRoomList().Find(H::kCrBackground)->h);
        // The panel is drawn: its area is not the plain background.
        const ControlRecord* panel = view_->ControlRoomList().Find(H::kCrBackground);
        ASSERT_NE(nullptr, panel);
        int skin = 0;
        for (int y = panel->y; y < panel->y + panel->h; y += 3)
            for (int x = panel->x;
                 x < std::min(kWidth - sv::ViewGeometry(zoom).sidebarWidth, panel->x + panel->w);
                 x += 3)
                if (all.pixels[static_cast<size_t>(y) * all.width + x] != 0x1e2328) ++skin;
        EXPECT_GT(skin, 100);
        view_.reset();
    }
}

}  // namespace
