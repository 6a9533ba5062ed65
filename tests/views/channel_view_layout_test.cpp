// The mixer view's rows: their geometry in one-row and two-row mode at every zoom set on device
// types of several sizes, the row title bars (scroll bars, start, locator and end buttons), the
// locator question, the split bar of the two-row mode, the widths the view asks for when the
// mode switches, and the saved layout keys. Drawn on a memory surface; pictures of the whole
// view are saved next to the test results.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>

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

constexpr int kMadiType = 19;
constexpr int kScrollBar = 62;  // + row
constexpr int kControlRoomTitle = 69;
constexpr int kStart = 83, kLocator1 = 84, kLocator2 = 85, kEnd = 86;  // + 4 x row
// The view's background 0x28231e as the surface holds it (0x00RRGGBB).
constexpr std::uint32_t kBackgroundPixel = 0x1e2328;

LPARAM At(int x, int y) {
    return MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y));
}

class LayoutTest : public ::testing::Test {
protected:
    void SetUp() override { g_UseD2D = 0; }
    void TearDown() override {
        view_.reset();
        sv::GfxFreeBitmapCaches();
        g_LookupAnswer = nullptr;
    }
    void Start(int type) {
        view_.reset();
        model_ = MakeModel(type);
        ASSERT_NE(nullptr, model_);
        g_LookupAnswer = model_.get();
        view_ = std::make_unique<CChannelHandler>(Lookup);
        view_->AttachDevice(0, &host_, model_.get(), "Strip Test Device (1)");
    }
    sv::GfxSurface Begin() {
        sv::GfxRegisterDC(surface_.Dc(), zoom_);
        return sv::GfxSurfaceOf(surface_.Dc());
    }
    // A full paint, then complete draws until the sidebar and the strips have slid into place.
    int Layout(int width, int height, int zoom) {
        zoom_ = zoom;
        sv::GfxSurface s = Begin();
        int wanted = view_->Paint(s, width, height, 0, TRUE, zoom);
        sv::GfxEndPaint(s);
        for (int i = 0; i < 12; ++i)
            wanted = Draw(3);
        return wanted;
    }
    int Draw(int mode) {
        sv::GfxSurface s = Begin();
        const int wanted = view_->Draw(s, mode, 0);
        sv::GfxEndPaint(s);
        return wanted;
    }
    void Settle() {
        for (int i = 0; i < 30; ++i)
            Draw(1);
    }
    int Send(UINT msg, WPARAM wp, int x, int y) {
        return view_->OnMessage(nullptr, msg, wp, At(x, y));
    }
    void Click(int id) {
        const ControlRecord* r = view_->RowBars().Find(id);
        ASSERT_NE(nullptr, r);
        ASSERT_EQ(0u, r->flags & CTL_FLAG_HIDDEN) << "control " << id;
        Send(WM_LBUTTONDOWN, MK_LBUTTON, r->x + r->w / 2, r->y + r->h / 2);
        Send(WM_LBUTTONUP, 0, r->x + r->w / 2, r->y + r->h / 2);
        Settle();
    }
    void RightClick(int id) {
        const ControlRecord* r = view_->RowBars().Find(id);
        ASSERT_NE(nullptr, r);
        if (view_) Send(WM_RBUTTONDOWN, MK_RBUTTON, r->x + r->w / 2, r->y + r->h / 2);
    }
    // The shown strips of a row, in slot order.
    std::vector<int> Shown(int row) const {
        std::vector<int> slots;
        for (int i = 0; i < kStripSlots; ++i) {
            const CChannelStrip* s = view_->StripAt(row, i);
            if (s != nullptr && !s->IsHidden() && !view_->Slot(row, i).InControlRoom)
                slots.push_back(i);
        }
        return slots;
    }
    int RowTotal(int row) const {
        int total = 0;
        for (int i : Shown(row))
            total += view_->StripAt(row, i)->GetWidth(0);
        return total;
    }
    static std::uint32_t Pixel(const sv::Picture& p, int x, int y) {
        return p.pixels[static_cast<size_t>(y) * p.width + x];
    }
    // The scroll that brings the strip in `slot` to the row's left edge.
    int ScrollFor(int row, int slot) const {
        int before = 0;
        for (int i : Shown(row))
            if (i < slot) before += view_->StripAt(row, i)->GetWidth(0);
        return before / sv::ViewGeometry(zoom_).scrollUnit;
    }
    // The slot of the leftmost strip that reaches into the row.
    int Leftmost(int row) const {
        for (int i : Shown(row)) {
            const StripSlot& s = view_->Slot(row, i);
            if (s.OnScreen && s.X + s.Extent > view_->RowLeft(row)) return i;
        }
        return -1;
    }
    // The placement rules of one row: strips left to right from the row's left edge less its
    // scroll, without gaps or overlaps; on screen exactly when they reach into the row; the
    // space right of the last strip filled with the background.
    void CheckRow(int row, int offset) {
        SCOPED_TRACE(testing::Message() << "row " << row);
        const sv::Picture picture = surface_.Read();
        const int left = view_->RowLeft(row), right = view_->RowRight(row);
        int x = left - offset;
        int rightmost = left;
        for (int slot : Shown(row)) {
            const CChannelStrip* s = view_->StripAt(row, slot);
            const StripSlot& placed = view_->Slot(row, slot);
            const int w = s->GetWidth(0);
            EXPECT_EQ(x, placed.X) << "slot " << slot;
            const int onScreen = x + w > left && x <= right;
            EXPECT_EQ(onScreen, placed.OnScreen) << "slot " << slot;
            if (onScreen) {
                EXPECT_EQ(x, s->OriginX()) << "slot " << slot;
                EXPECT_EQ(view_->RowTop(row), s->OriginY());
                EXPECT_EQ(s->Channel() | row << 16,
                          view_->HitTest(std::max(x, left) + 1, view_->RowTop(row) + 5));
                rightmost = x + w;
            }
            x += w;
        }
        if (rightmost < right) {
            EXPECT_EQ(kBackgroundPixel, Pixel(picture, rightmost + 1, view_->RowTop(row) + 3));
            EXPECT_EQ(kBackgroundPixel, Pixel(picture, right, view_->RowBottom(row) - 2));
            EXPECT_EQ(-1, view_->HitTest(right, view_->RowTop(row) + 5));
        }
    }

    sv::ScopedTickCount clock_{100000};
    sv::MemorySurface surface_{2400, 1700};
    int zoom_ = 0;
    FakeHost host_;
    std::unique_ptr<StripModel> model_;
    std::unique_ptr<CChannelHandler> view_;
};

TEST_F(LayoutTest, RowsFollowTheLayoutRulesInBothModesAtEveryZoom) {
    const int width = 2400, height = 1700;
    for (int type : {3, 5, 8, kMadiType}) {
        Start(type);
        for (int twoRow = 0; twoRow < 2; ++twoRow) {
            view_->SetTwoRowMode(twoRow);
            for (int zoom = 0; zoom < 3; ++zoom) {
                SCOPED_TRACE(testing::Message()
                             << "type " << type << " zoom " << zoom << " two-row " << twoRow);
                const sv::ViewZoomGeometry& g = sv::ViewGeometry(zoom);
                const int wanted = Layout(width, height, zoom) & 0xffff;
                const int src = g.sourceLineHeight, out = g.outputLineHeight;
                const int t = g.titleBarHeight;
                EXPECT_EQ(twoRow ? 2 * t + src + out : 3 * t + 2 * src + out, wanted);
                const int line = width - g.sidebarWidth;
                ASSERT_EQ(line, view_->LineWidth());
                const int split = view_->SplitPosition();
                if (twoRow) {
                    EXPECT_GE(split, 30);
                    EXPECT_LE(split, line - 30);
                    EXPECT_EQ(t, view_->RowTop(0));
                    EXPECT_EQ(t, view_->RowTop(1));
                    EXPECT_EQ(view_->RowBottom(1) + t, view_->RowTop(2));
                    EXPECT_EQ(split - 1, view_->RowRight(0));
                    EXPECT_EQ(split + 3, view_->RowLeft(1));
                    // The split bar is no strip.
                    EXPECT_EQ(-1, view_->HitTest(split + 1, t + 5));
                } else {
                    EXPECT_EQ(t, view_->RowTop(0));
                    EXPECT_EQ(view_->RowBottom(0) + t, view_->RowTop(1));
                    EXPECT_EQ(view_->RowBottom(1) + t, view_->RowTop(2));
                    EXPECT_EQ(line - 1, view_->RowRight(0));
                    EXPECT_EQ(0, view_->RowLeft(1));
                }
                EXPECT_EQ(wanted, view_->RowBottom(2));
                for (int row = 0; row < 3; ++row) {
                    EXPECT_EQ(row == 2 ? out : src, view_->RowBottom(row) - view_->RowTop(row));
                    // The title bar's scroll bar lies in the bar above the row, inside it.
                    const ControlRecord* bar = view_->RowBars().Find(kScrollBar + row);
                    ASSERT_NE(nullptr, bar);
                    EXPECT_EQ(view_->RowTop(row) - t, bar->y);
                    EXPECT_EQ(t, bar->h);
                    EXPECT_GE(bar->x, view_->RowLeft(row));
                    EXPECT_LE(bar->x + bar->w, view_->RowRight(row) + 1);
                    const int visible = view_->RowRight(row) - view_->RowLeft(row) + 1;
                    const int total = RowTotal(row);
                    EXPECT_EQ(std::max(0, (total - visible + g.scrollUnit - 1) / g.scrollUnit),
                              static_cast<int>(bar->max));
                    CheckRow(row, 0);
                }
                // Title bars hold no strips.
                EXPECT_EQ(-1, view_->HitTest(5, 2));
            }
        }
    }
}

// End of a row that fits: nothing moves. End of a long row: its last strip ends at the right
// edge. Start brings the first strip back.
TEST_F(LayoutTest, ScrollButtonsMoveTheRowWithinItsStrips) {
    struct Case {
        int type;
        int width;
        int twoRow;
        int row;
    };
    for (const Case& c : {Case{3, 2400, 0, 0}, Case{8, 900, 0, 0}, Case{8, 1200, 1, 1},
                          Case{kMadiType, 900, 0, 2}}) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " row " << c.row);
        Start(c.type);
        view_->SetTwoRowMode(c.twoRow);
        Layout(c.width, 1000, 0);
        const int visible = view_->RowRight(c.row) - view_->RowLeft(c.row) + 1;
        const int total = RowTotal(c.row);
        Click(kEnd + 4 * c.row);
        if (total <= visible) {
            EXPECT_EQ(0, view_->ScrollPos(c.row));
            CheckRow(c.row, 0);
            continue;
        }
        EXPECT_GT(view_->ScrollPos(c.row), 0);
        const int last = Shown(c.row).back();
        const CChannelStrip* s = view_->StripAt(c.row, last);
        EXPECT_EQ(view_->RowRight(c.row) + 1, s->OriginX() + s->GetWidth(0));
        CheckRow(c.row, total - visible);
        EXPECT_EQ(0, view_->RowBars().Find(kEnd + 4 * c.row)->value);  // back off
        Click(kStart + 4 * c.row);
        EXPECT_EQ(0, view_->ScrollPos(c.row));
        CheckRow(c.row, 0);
    }
}

TEST_F(LayoutTest, LocatorButtonsScrollToTheirStripsAndARightPressSetsThem) {
    Start(8);
    Layout(900, 1000, 0);
    const int row = SECTION_INPUT;
    // Locator 1 starts at a third of the columns: the first shown strip from there comes to
    // the row's left edge.
    const int slot1 = view_->Locator(row, 0);
    EXPECT_EQ(view_->Columns() / 3, slot1);
    Click(kLocator1);
    const std::vector<int> shown = Shown(row);
    const int first = *std::lower_bound(shown.begin(), shown.end(), slot1);
    const int unit = sv::ViewGeometry(0).scrollUnit;
    int before = 0;
    for (int i : shown)
        if (i < first) before += view_->StripAt(row, i)->GetWidth(0);
    EXPECT_EQ(before / unit, view_->ScrollPos(row));
    EXPECT_EQ(view_->RowLeft(row) + before % unit, view_->StripAt(row, first)->OriginX());

    // A right press on locator 2 asks whether to set it to the leftmost strip shown.
    std::string text, caption;
    int answer = 0;
    view_->AskYesNo = [&](HWND, const char* t, const char* c) {
        text = t;
        caption = c;
        return answer;
    };
    const int old2 = view_->Locator(row, 1);
    RightClick(kLocator2);
    EXPECT_EQ("Locater Set", caption);
    EXPECT_EQ(0u, text.find("Do you want to set Locator 2 to "));
    EXPECT_EQ(old2, view_->Locator(row, 1));  // No
    answer = 1;
    const int leftmost = Leftmost(row);
    ASSERT_GE(leftmost, 0);
    RightClick(kLocator2);
    EXPECT_EQ(leftmost, view_->Locator(row, 1));
    // The right press on a locator button is not a left press: nothing scrolled.
    EXPECT_EQ(before / unit, view_->ScrollPos(row));
    Click(kStart);
    Click(kLocator2);
    EXPECT_EQ(ScrollFor(row, leftmost), view_->ScrollPos(row));

    // The question's modal loop may close the window: nothing of the view is used after it.
    view_->AskYesNo = [&](HWND, const char*, const char*) {
        view_.reset();
        return 1;
    };
    RightClick(kLocator1);
    EXPECT_EQ(nullptr, view_);
}

TEST_F(LayoutTest, DraggingTheScrollBarMovesTheRow) {
    Start(8);
    Layout(900, 1000, 0);
    const ControlRecord* bar = view_->RowBars().Find(kScrollBar + SECTION_OUTPUT);
    ASSERT_NE(nullptr, bar);
    ASSERT_GT(bar->max, 0);
    const int y = bar->y + bar->h / 2;
    const int x = bar->x + bar->h / 2 + 3;  // on the thumb at its start
    Send(WM_LBUTTONDOWN, MK_LBUTTON, x, y);
    Send(WM_MOUSEMOVE, MK_LBUTTON, x + 80, y);
    Send(WM_LBUTTONUP, 0, x + 80, y);
    Settle();
    const int pos = view_->ScrollPos(SECTION_OUTPUT);
    EXPECT_GT(pos, 0);
    EXPECT_LE(pos, static_cast<int>(bar->max));
    CheckRow(SECTION_OUTPUT, pos * sv::ViewGeometry(0).scrollUnit);
    // The other rows stay where they were.
    EXPECT_EQ(0, view_->ScrollPos(SECTION_INPUT));
    // Once the row has slid into place, a timer pass draws nothing, bars included.
    Draw(1);
    EXPECT_EQ(0, view_->LastDrawnItems());
}

TEST_F(LayoutTest, TheSplitBarDragsWithinThirtyPixelsOfTheLineEnds) {
    Start(5);
    view_->SetTwoRowMode(1);
    Layout(1200, 1000, 0);
    const int line = view_->LineWidth();
    EXPECT_EQ(line / 2, view_->SplitPosition());
    const int split = view_->SplitPosition();
    // A press just right of the split (within its grip) with the button held, then moves.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, split + 2, 30);
    Send(WM_MOUSEMOVE, MK_LBUTTON, split + 102, 30);
    EXPECT_EQ(split + 100, view_->SplitPosition());
    Send(WM_MOUSEMOVE, MK_LBUTTON, line + 200, 30);
    EXPECT_EQ(line - 30, view_->SplitPosition());
    Send(WM_MOUSEMOVE, MK_LBUTTON, -300, 30);
    EXPECT_EQ(30, view_->SplitPosition());
    Send(WM_LBUTTONUP, 0, -300, 30);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 400, 30);
    EXPECT_EQ(30, view_->SplitPosition());  // released: no drag any more
    Settle();
    EXPECT_EQ(29, view_->RowRight(SECTION_INPUT));
    EXPECT_EQ(33, view_->RowLeft(SECTION_PLAYBACK));
    CheckRow(SECTION_PLAYBACK, 0);

    // A press elsewhere in the first line is no drag; moving without the button ends one.
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 300, 30);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 500, 30);
    EXPECT_EQ(30, view_->SplitPosition());
    Send(WM_LBUTTONUP, 0, 500, 30);
    Send(WM_LBUTTONDOWN, MK_LBUTTON, 30, 30);
    Send(WM_MOUSEMOVE, 0, 200, 30);
    Send(WM_MOUSEMOVE, MK_LBUTTON, 300, 30);
    EXPECT_EQ(30, view_->SplitPosition());

    // A window narrower than 60 pixels of line puts the split at 30.
    Layout(92 + 50, 1000, 0);
    EXPECT_EQ(30, view_->SplitPosition());
}

// Switching the mode asks, once, for the window width last used in the mode entered.
TEST_F(LayoutTest, SwitchingTheTwoRowModeAsksForTheWidthOfThatMode) {
    Start(3);
    Layout(1500, 1000, 0);
    EXPECT_EQ(0, Draw(1) >> 16);
    view_->SetTwoRowMode(1);
    int wanted = Draw(1);
    EXPECT_EQ(0, wanted >> 16);  // never shown in two rows: no width to ask for
    const sv::ViewZoomGeometry& g = sv::ViewGeometry(0);
    EXPECT_EQ(2 * g.titleBarHeight + g.sourceLineHeight + g.outputLineHeight, wanted & 0xffff);
    Layout(1100, 1000, 0);  // the window took its new size
    view_->SetTwoRowMode(0);
    wanted = Draw(1);
    EXPECT_EQ(1500, wanted >> 16);
    EXPECT_EQ(3 * g.titleBarHeight + 2 * g.sourceLineHeight + g.outputLineHeight, wanted & 0xffff);
    EXPECT_EQ(0, Draw(1) >> 16);  // asked once
    Layout(1500, 1000, 0);
    view_->SetTwoRowMode(1);
    EXPECT_EQ(1100, Draw(1) >> 16);
    view_->SetTwoRowMode(1);  // no switch: nothing asked
    EXPECT_EQ(0, Draw(1) >> 16);
}

TEST_F(LayoutTest, TheControlRoomTitleIsASwitch) {
    Start(8);
    Layout(1500, 1000, 0);
    EXPECT_EQ(0, view_->ControlRoomCollapsed());
    Click(kControlRoomTitle);
    EXPECT_EQ(1, view_->ControlRoomCollapsed());
    Click(kControlRoomTitle);
    EXPECT_EQ(0, view_->ControlRoomCollapsed());
}

TEST_F(LayoutTest, LayoutKeysAreSavedAndLoaded) {
    Start(8);
    view_->SetTwoRowMode(1);
    Layout(1400, 1000, 0);
    view_->AskYesNo = [](HWND, const char*, const char*) { return 1; };
    Click(kEnd + 4 * SECTION_OUTPUT);
    Click(kLocator1 + 4 * SECTION_PLAYBACK);
    const int split = view_->SplitPosition();
    Send(WM_LBUTTONDOWN, MK_LBUTTON, split, 30);
    Send(WM_MOUSEMOVE, MK_LBUTTON, split - 100, 30);
    Send(WM_LBUTTONUP, 0, split - 100, 30);
    Settle();
    RightClick(kLocator2 + 4 * SECTION_PLAYBACK);
    Click(kControlRoomTitle);
    const int scrollOut = view_->ScrollPos(SECTION_OUTPUT);
    const int scrollPb = view_->ScrollPos(SECTION_PLAYBACK);
    const int locator = view_->Locator(SECTION_PLAYBACK, 1);
    ASSERT_GT(scrollOut, 0);
    ASSERT_GT(scrollPb, 0);
    CXmlSettingsDoc doc;
    view_->SaveState(&doc, "Sect", "Grp");
    EXPECT_EQ(split - 100, doc.GetInt("Sect", "Grp", "SplitPosition", -5));
    EXPECT_EQ(1, doc.GetInt("Sect", "Grp", "CloseControlRoom", -5));

    auto other = std::make_unique<CChannelHandler>(Lookup);
    other->AttachDevice(0, &host_, model_.get(), "Strip Test Device (1)");
    other->LoadState(&doc, "Sect", "Grp");
    other->SetTwoRowMode(1);
    view_ = std::move(other);
    Layout(1400, 1000, 0);
    EXPECT_EQ(split - 100, view_->SplitPosition());
    EXPECT_EQ(scrollOut, view_->ScrollPos(SECTION_OUTPUT));
    EXPECT_EQ(scrollPb, view_->ScrollPos(SECTION_PLAYBACK));
    EXPECT_EQ(locator, view_->Locator(SECTION_PLAYBACK, 1));
    EXPECT_EQ(1, view_->ControlRoomCollapsed());
    EXPECT_EQ(1, view_->RowBars().Find(kControlRoomTitle)->value);
    EXPECT_EQ(scrollOut, view_->RowBars().Find(kScrollBar + SECTION_OUTPUT)->value);

    // Without the keys: no split yet, no scroll, the control room as it is.
    CXmlSettingsDoc empty;
    view_->LoadState(&empty, "Sect", "Grp");
    EXPECT_EQ(-1, view_->SplitPosition());
    EXPECT_EQ(0, view_->ScrollPos(SECTION_OUTPUT));
    EXPECT_EQ(1, view_->ControlRoomCollapsed());
}

// Pictures of the whole view in both modes at 100 % and 200 %, for a person to look at.
TEST_F(LayoutTest, PicturesOfTheView) {
    for (int twoRow = 0; twoRow < 2; ++twoRow)
        for (int zoom : {0, 2}) {
            Start(8);
            view_->SetTwoRowMode(twoRow);
            const int width = zoom == 0 ? 1400 : 2400;
            const int height = Layout(width, 1700, zoom) & 0xffff;
            ASSERT_GT(height, 0);
            Click(kEnd + 4 * SECTION_PLAYBACK);
            sv::Picture p = surface_.Read();
            p.height = std::min(p.height, height + 20);
            p.width = width;
            std::vector<std::uint32_t> cropped;
            for (int y = 0; y < p.height; ++y)
                cropped.insert(cropped.end(), p.pixels.begin() + static_cast<size_t>(y) * 2400,
                               p.pixels.begin() + static_cast<size_t>(y) * 2400 + width);
            p.pixels = std::move(cropped);
            char name[64];
            std::snprintf(name, sizeof(name), "view_layout_%s_zoom%d.bmp",
                          twoRow ? "two_row" : "one_row", zoom);
            sv::SaveBmp(p, name);
        }
}

}  // namespace
