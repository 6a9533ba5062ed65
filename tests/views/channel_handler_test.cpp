// The mixer view on device models of several types: its rows laid out at every zoom set, the
// model's changes from another client, idle passes, resizes, a device that goes away and comes
// back, and its saved view state. Drawn without a surface: the layout runs, nothing is painted.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>

#include "base/clock.h"
#include "base/preference_globals.h"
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

constexpr ClientId kOther = 0x5151;

class HandlerTest : public ::testing::Test {
protected:
    void Start(int type) {
        model_ = MakeModel(type);
        ASSERT_NE(nullptr, model_);
        g_LookupAnswer = model_.get();
        view_ = std::make_unique<CChannelHandler>(Lookup);
        view_->AttachDevice(0, &host_, model_.get(), "Strip Test Device (1)");
    }
    void SetUp() override { g_UseD2D = 0; }
    void TearDown() override {
        view_.reset();
        sv::GfxFreeBitmapCaches();
        g_LookupAnswer = nullptr;
    }
    // A full paint and timer passes (poll, then draw what changed) on a memory surface.
    int PaintOn(int width, int height, BOOL full, int zoom) {
        zoom_ = zoom;
        const sv::GfxSurface s = Begin();
        const int wanted = view_->Paint(s, width, height, 0, full, zoom);
        sv::GfxEndPaint(s);
        return wanted;
    }
    int Pass() {
        const sv::GfxSurface s = Begin();
        view_->Poll(s, 0, TRUE);
        const int wanted = view_->Draw(s, 1, 0);
        sv::GfxEndPaint(s);
        return wanted;
    }
    sv::GfxSurface Begin() {
        sv::GfxRegisterDC(surface_.Dc(), zoom_);
        return sv::GfxSurfaceOf(surface_.Dc());
    }

    sv::ScopedTickCount clock_{100000};
    sv::MemorySurface surface_{3000, 1000};
    int zoom_ = 0;
    FakeHost host_;
    std::unique_ptr<StripModel> model_;
    std::unique_ptr<CChannelHandler> view_;
};

// Every row lies under its title bar, below the row before; its strips are placed left to right
// without gaps from the line's left edge at the row's top; the view asks for the height of the
// three lines with their title bars.
TEST_F(HandlerTest, RowsFollowTheLayoutRulesAtEveryZoom) {
    for (int type : {3, 5, 8}) {
        Start(type);
        for (int zoom = 0; zoom < 3; ++zoom) {
            SCOPED_TRACE(testing::Message() << "type " << type << " zoom " << zoom);
            const sv::ViewZoomGeometry& g = sv::ViewGeometry(zoom);
            const int width = 60000;
            int wanted = view_->Paint(0, width, 900, 0, TRUE, zoom);
            // The sidebar slides to its new width within a handful of passes.
            for (int i = 0; i < 6; ++i)
                wanted = view_->Draw(0, 3, 0);
            const int lines[3] = {g.sourceLineHeight, g.sourceLineHeight, g.outputLineHeight};
            EXPECT_EQ(3 * g.titleBarHeight + lines[0] + lines[1] + lines[2], wanted & 0xffff);
            EXPECT_EQ(0, wanted >> 16);
            EXPECT_EQ(g.sidebarWidth, view_->SidebarWidth());
            EXPECT_EQ(width - g.sidebarWidth, view_->LineWidth());
            int top = 0;
            for (int row = 0; row < 3; ++row) {
                EXPECT_EQ(top + g.titleBarHeight, view_->RowTop(row));
                EXPECT_EQ(view_->RowTop(row) + lines[row], view_->RowBottom(row));
                top = view_->RowBottom(row);
                int x = 0, strips = 0;
                for (int slot = 0; slot < kStripSlots; ++slot) {
                    CChannelStrip* s = view_->StripAt(row, slot);
                    if (s == nullptr || s->IsHidden()) continue;
                    if (view_->Slot(row, slot).InControlRoom) continue;
                    ++strips;
                    EXPECT_EQ(x, s->OriginX()) << "row " << row << " slot " << slot;
                    EXPECT_EQ(view_->RowTop(row), s->OriginY());
                    EXPECT_EQ(zoom, s->Zoom());
                    EXPECT_LE(s->GetHeight(), lines[row]);
                    // The hit test finds the strip's channel in its row.
                    EXPECT_EQ(s->Channel() | row << 16,
                              view_->HitTest(x + 1, view_->RowTop(row) + 5));
                    x += s->GetWidth(0);
                }
                EXPECT_GT(strips, 0) << "row " << row;
                // Right of the last strip there is no strip.
                EXPECT_EQ(-1, view_->HitTest(x + 1, view_->RowTop(row) + 5));
            }
            // Title bars are not strips.
            EXPECT_EQ(-1, view_->HitTest(5, 2));
        }
    }
}

TEST_F(HandlerTest, ARowWiderThanTheLineScrollsOnlyWithinItsStrips) {
    Start(8);
    view_->Paint(0, 700, 900, 0, TRUE, 0);
    CChannelStrip* first = view_->StripAt(SECTION_INPUT, 0);
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(0, first->OriginX());
    // Strips beyond the line are not on screen.
    int offScreen = 0;
    for (int slot = 0; slot < kStripSlots; ++slot)
        if (view_->StripAt(SECTION_INPUT, slot) != nullptr &&
            !view_->StripAt(SECTION_INPUT, slot)->IsHidden() &&
            view_->Slot(SECTION_INPUT, slot).OnScreen == 0)
            ++offScreen;
    EXPECT_GT(offScreen, 0);
}

TEST_F(HandlerTest, ModelChangeFromAnotherClientShowsAfterOnePass) {
    Start(5);
    ASSERT_EQ(1, model_->RegisterClient(kOther, 0));
    PaintOn(3000, 900, TRUE, 0);
    Pass();
    Pass();
    CChannelStrip* strip = view_->StripAt(SECTION_INPUT, 0);
    ASSERT_NE(nullptr, strip);
    ParamAddress a =
        MakeParamAddress(KIND_CROSSPOINT, SECTION_INPUT, 0, XP_SLIDER, strip->Destination());
    ASSERT_EQ(1, model_->SetParamByAddress(&a, -6.0f, kOther, 0));
    Pass();
    EXPECT_NEAR(-6.0, strip->Controls().GetValue(CChannelStrip::kFaderValue), 0.01);
    EXPECT_GT(view_->LastDrawnItems(), 0);
}

TEST_F(HandlerTest, AnIdlePassDrawsNothing) {
    Start(3);
    PaintOn(3000, 900, TRUE, 1);
    EXPECT_GT(view_->LastDrawnItems(), 0);
    for (int i = 0; i < 3; ++i)
        Pass();
    EXPECT_EQ(0, Pass());
    EXPECT_EQ(0, view_->LastDrawnItems());
}

TEST_F(HandlerTest, AWidthOnlyResizeDoesNotBlockAndDrawsFullyOnTheNextPass) {
    Start(3);
    PaintOn(3000, 900, TRUE, 0);
    for (int i = 0; i < 3; ++i)
        Pass();
    const auto before = std::chrono::steady_clock::now();
    PaintOn(2000, 900, FALSE, 0);
    const auto took = std::chrono::steady_clock::now() - before;
    EXPECT_LT(took, std::chrono::milliseconds(30));
    EXPECT_EQ(2000 - sv::ViewGeometry(0).sidebarWidth, view_->LineWidth());
    Pass();
    EXPECT_GT(view_->LastDrawnItems(), 0);
    Pass();
    EXPECT_EQ(0, view_->LastDrawnItems());
}

TEST_F(HandlerTest, HidingTheControlStripSlidesTheSidebarInQuarterSteps) {
    Start(3);
    PaintOn(3000, 900, TRUE, 0);
    EXPECT_EQ(1, view_->ToggleControlStrip(TRUE));
    PaintOn(3000, 900, TRUE, 0);
    // A quarter of the distance, at least 12 pixels at zoom 0.
    int expected = 92 - 23;
    EXPECT_EQ(expected, view_->SidebarWidth());
    while (expected > 0) {
        expected -= std::min(expected, std::max(expected / 4, 12));
        Pass();
        EXPECT_EQ(expected, view_->SidebarWidth());
    }
}

TEST_F(HandlerTest, ADeviceThatGoesAwayShowsNoDeviceAndComesBackOnItsNewModel) {
    Start(5);
    PaintOn(3000, 900, TRUE, 0);
    // The model is replaced while the window is open: the view lets go of the old one.
    g_LookupAnswer = nullptr;
    model_.reset();
    Pass();
    EXPECT_EQ(0, view_->HasDevice());
    EXPECT_EQ(nullptr, view_->StripAt(SECTION_INPUT, 0));
    PaintOn(3000, 900, TRUE, 0);
    EXPECT_EQ(-1, view_->HitTest(5, 40));
    char title[kWindowTitleSize];
    view_->GetWindowTitle(title);
    EXPECT_NE(nullptr, std::strstr(title, "disconnected"));

    model_ = MakeModel(5);
    ASSERT_NE(nullptr, model_);
    g_LookupAnswer = model_.get();
    Pass();
    ASSERT_EQ(1, view_->HasDevice());
    CChannelStrip* strip = view_->StripAt(SECTION_INPUT, 0);
    ASSERT_NE(nullptr, strip);
    EXPECT_EQ(model_.get(), strip->Device());
    Pass();
    EXPECT_GT(view_->RowBottom(2), 0);
}

TEST_F(HandlerTest, ViewStateIsSavedAndLoaded) {
    Start(5);
    CChannelStrip* strip = view_->StripAt(SECTION_INPUT, 0);
    ASSERT_NE(nullptr, strip);
    strip->ApplyStateWord(0x200, 0);  // narrow
    const int word = strip->GetStateWord();
    view_->SelectSubmix(4, 0);
    view_->ToggleSubmixLink(2, TRUE);
    view_->StoreRecallStripStates(3, 0);
    CXmlSettingsDoc doc;
    view_->SaveState(&doc, "Sect", "Grp");

    auto other = std::make_unique<CChannelHandler>(Lookup);
    other->AttachDevice(0, &host_, model_.get(), "Strip Test Device (1)");
    other->LoadState(&doc, "Sect", "Grp");
    EXPECT_EQ(word, other->StripAt(SECTION_INPUT, 0)->GetStateWord());
    EXPECT_EQ(word, other->Slot(SECTION_INPUT, 0).SnapshotStates[3]);
    EXPECT_EQ(4, other->CurrentSubmix());
    EXPECT_EQ(1, other->ToggleSubmixLink(2, FALSE));
    other.reset();

    // Without the follow keys MIDI 1 and OSC 1 stay linked.
    CXmlSettingsDoc empty;
    view_->ToggleSubmixLink(0, TRUE);
    view_->LoadState(&empty, "Sect", "Grp");
    EXPECT_EQ(1, view_->ToggleSubmixLink(0, FALSE));
    EXPECT_EQ(1, view_->ToggleSubmixLink(1, FALSE));
    EXPECT_EQ(0, view_->ToggleSubmixLink(2, FALSE));
}

TEST_F(HandlerTest, RecallingASnapshotRestoresStripStatesOnTheNextDraw) {
    Start(5);
    PaintOn(3000, 900, TRUE, 0);
    CChannelStrip* strip = view_->StripAt(SECTION_INPUT, 0);
    ASSERT_NE(nullptr, strip);
    strip->ApplyStateWord(0x200, 0);
    const int narrow = strip->GetStateWord();
    view_->StoreRecallStripStates(3, 0);
    strip->ApplyStateWord(0x280, 0);
    ASSERT_NE(narrow, strip->GetStateWord());
    view_->StoreRecallStripStates(0x103, 0);
    view_->StoreRecallStripStates(9, 0);  // out of range: nothing
    Pass();
    EXPECT_EQ(narrow, strip->GetStateWord());
}

}  // namespace
