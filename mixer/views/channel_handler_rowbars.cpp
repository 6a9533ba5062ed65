// The row title bars of the channel view: each row's scroll bar, title, and the buttons that
// scroll it to its start, to one of its two locators or to its end; the control-room title
// switch; the split bar of the two-row mode; and the question that sets a locator.
//
// The bars are one control list over the whole client area. The skin has no images for the
// titles and the small buttons, so their records carry only the geometry and the bar painter
// draws them (fill and caption); the scroll bars are drawn by the list from the skin.

#include <algorithm>
#include <array>
#include <cstdio>

#include "model/xml_settings_doc.h"
#include "ui/gfx.h"
#include "ui/skin_table.h"
#include "views/channel_handler.h"

namespace {

constexpr int kScrollFirst = 62;  // 62..65: rows 0..3
constexpr int kTitleFirst = 66;   // 66..68: rows 0..2
constexpr int kControlRoomTitle = 69;
constexpr int kSeparatorFirst = 70;  // 70..73
constexpr int kButtonFirst = 83;     // 83 + 4 x row + (start, locator 1, locator 2, end)
constexpr int kSeparatorWidth = 3;
constexpr int kRowBarControls = 24;

constexpr ControlRecord Scroll(int id) {
    ControlRecord r;
    r.id = id;
    r.type = CTL_TYPE_SCROLL_H;
    r.bitmap = sv::BMP_SCROLLBAR_HOR;
    r.step = 1;
    return r;
}
constexpr ControlRecord Plain(int id, int type) {
    ControlRecord r;
    r.id = id;
    r.type = type;
    // No skin image: drawn by the bar painter at the record's place.
    if (type == CTL_TYPE_IMAGE) r.flags = CTL_FLAG_HIDDEN;
    return r;
}
constexpr std::array<ControlRecord, kRowBarControls> MakeTemplate() {
    std::array<ControlRecord, kRowBarControls> t{};
    int n = 0;
    for (int i = 0; i < 4; ++i)
        t[n++] = Scroll(kScrollFirst + i);
    for (int i = 0; i < 3; ++i)
        t[n++] = Plain(kTitleFirst + i, CTL_TYPE_IMAGE);
    t[n++] = Plain(kControlRoomTitle, CTL_TYPE_BUTTON);
    for (int i = 0; i < 4; ++i)
        t[n++] = Plain(kSeparatorFirst + i, CTL_TYPE_IMAGE);
    for (int i = 0; i < 12; ++i) {
        t[n] = Plain(kButtonFirst + i, CTL_TYPE_BUTTON);
        t[n].max = 1;
        ++n;
    }
    t[7].max = 1;
    return t;
}
constexpr std::array<ControlRecord, kRowBarControls> kRowBarTemplate = MakeTemplate();

// Sizes of the bar's parts per zoom set; the places follow each row's band.
struct RowBarSizes {
    int titleWidth;
    int buttonWidth;
    int buttonHeight;
    int gap;
};
constexpr RowBarSizes kRowBarSizes[3] = {{118, 18, 12, 2}, {160, 24, 15, 3}, {236, 36, 24, 4}};

constexpr std::array<ControlLayout, kRowBarControls> MakeLayout(int zoom) {
    const sv::ViewZoomGeometry& g = sv::kViewGeometry[zoom];
    const RowBarSizes& z = kRowBarSizes[zoom];
    std::array<ControlLayout, kRowBarControls> rows{};
    for (int i = 0; i < kRowBarControls; ++i) {
        const ControlRecord& r = kRowBarTemplate[i];
        ControlLayout& l = rows[i];
        l.id = r.id;
        l.bitmap = r.bitmap;
        l.h = g.titleBarHeight;
        l.visible = 0;
        if (r.id >= kButtonFirst) {
            l.w = z.buttonWidth;
            l.h = z.buttonHeight;
        } else if (r.id == kControlRoomTitle) {
            l.w = g.controlRoomPanelWidth;
            l.h = z.buttonHeight;
        } else if (r.id >= kSeparatorFirst) {
            l.w = kSeparatorWidth;
        } else if (r.id >= kTitleFirst) {
            l.w = z.titleWidth;
        }
    }
    return rows;
}
constexpr std::array<ControlLayout, kRowBarControls> kRowBarLayouts[3] = {
    MakeLayout(0), MakeLayout(1), MakeLayout(2)};

constexpr COLORREF kBarColour = RGB(44, 48, 56);
constexpr COLORREF kBarHighlight = RGB(78, 86, 100);
constexpr COLORREF kBarShadow = RGB(16, 17, 21);
constexpr COLORREF kButtonFace = RGB(30, 33, 39);
constexpr COLORREF kButtonLit = RGB(150, 112, 40);
constexpr COLORREF kSeparatorColour = RGB(12, 13, 16);
constexpr const char* kRowTitles[3] = {"HARDWARE INPUTS", "SOFTWARE PLAYBACK", "HARDWARE OUTPUTS"};
constexpr const char* kButtonCaptions[4] = {"|<", "1", "2", ">|"};

int ButtonRow(int id) {
    return (id - kButtonFirst) / 4;
}

}  // namespace

void CChannelHandler::EnsureRowBars() {
    if (RowBars_.GetCount() > 0) return;
    RowBars_.Init(kRowBarTemplate.data(), kRowBarControls, kRowBarControls, 0, 0);
    RowBars_.SetOn(kControlRoomTitle, CrCollapsed_, 0);
}

void CChannelHandler::ShowControlRoomCollapsed() {
    EnsureRowBars();
    RowBars_.SetOn(kControlRoomTitle, CrCollapsed_, 0);
    RowBarDirty_[SECTION_OUTPUT] = 1;
}

void CChannelHandler::ApplyRowBarZoom() {
    EnsureRowBars();
    const int zoom = Zoom_ < 0 ? 0 : Zoom_;
    if (RowBarsZoom_ == zoom) return;
    RowBarsZoom_ = zoom;
    RowBars_.ApplyLayout(kRowBarLayouts[zoom].data(), kRowBarControls);
    for (int& d : RowBarDirty_)
        d = 1;
}

// Title at the left, the four buttons after it, the scroll bar over the rest; parts that do not
// fit the row are hidden. The outputs bar ends with the control-room title.
void CChannelHandler::PlaceRowBar(int row) {
    EnsureRowBars();
    const int zoom = Zoom_ < 0 ? 0 : Zoom_;
    const sv::ViewZoomGeometry& g = sv::ViewGeometry(zoom);
    const RowBarSizes& z = kRowBarSizes[zoom];
    const int top = RowTop_[row] - g.titleBarHeight;
    const int left = RowLeft_[row];
    int right = RowRight_[row];  // inclusive
    const int shown = right - left >= 0 && RowBottom_[row] > RowTop_[row];
    int changed = RowBarTop_[row] != top;
    RowBarTop_[row] = top;
    auto place = [&](int id, int x, int y, int w, int h, int visible) {
        changed |= RowBars_.SetPos(id, x, y);
        changed |= RowBars_.SetExtent(id, std::max(w, 0), h);
        changed |= RowBars_.SetFlags(CTL_FLAG_HIDDEN, visible ? 0 : 1, id);
    };
    const int buttonY = top + (g.titleBarHeight - z.buttonHeight) / 2;
    if (row == SECTION_OUTPUT) {
        const int w = g.controlRoomPanelWidth;
        // The outputs' bar spans the control room; its title switch stands above it.
        const int lineRight = LineWidth_ - 1;
        const int fits = shown && lineRight - left + 1 >= w + z.titleWidth;
        place(kControlRoomTitle, lineRight + 1 - w, buttonY, w, z.buttonHeight, fits);
        if (fits) right = std::min(right, lineRight - w - z.gap);
    }
    if (row < 3) {
        place(kTitleFirst + row, left + 4, top, std::min(z.titleWidth, right - left - 4),
              g.titleBarHeight, 0);
    }
    const int buttonsLeft = left + 4 + z.titleWidth + z.gap;
    const int buttonsRight = buttonsLeft + 4 * (z.buttonWidth + z.gap);
    const int withButtons = shown && row < 3 && buttonsRight <= right;
    for (int i = 0; i < 4 && row < 3; ++i)
        place(kButtonFirst + 4 * row + i, buttonsLeft + i * (z.buttonWidth + z.gap), buttonY,
              z.buttonWidth, z.buttonHeight, withButtons);
    const int scrollLeft = withButtons ? buttonsRight + z.gap : left + 4;
    const int scrollWidth = right - 1 - scrollLeft;
    place(kScrollFirst + row, scrollLeft, top, scrollWidth, g.titleBarHeight,
          shown && scrollWidth >= 3 * g.titleBarHeight);
    // The split bar of the two-row mode is the inputs row's separator.
    if (row == SECTION_INPUT)
        place(kSeparatorFirst, SplitPosition_, 0, kSeparatorWidth, RowBottom_[row],
              TwoRowMode_ && shown);
    if (changed) RowBarDirty_[row] = 1;
}

void CChannelHandler::SetRowBarScroll(int row, int total, int visible) {
    const int unit = sv::ViewGeometry(Zoom_ < 0 ? 0 : Zoom_).scrollUnit;
    const int id = kScrollFirst + row;
    const int maximum = std::max(0, (total - visible + unit - 1) / unit);
    RowBars_.SetMax(id, maximum);
    // The thumb is the track less one pixel per page step: the step that makes the thumb's
    // share of the track the visible share of the row, never below one scroll unit.
    const ControlRecord* r = RowBars_.Find(id);
    double step = 1.0;
    if (r != nullptr && total > 0 && maximum > 0) {
        const int track = r->w - r->h;
        const int thumb = track * std::min(visible, total) / total;
        if (track - thumb > 0) step = std::max(1.0, static_cast<double>(maximum) / (track - thumb));
    }
    RowBars_.SetStep(id, step);
    RowBars_.SetValue(ScrollPos_[row], id, 0, 0);
}

void CChannelHandler::PaintTitleBar(sv::GfxSurface surface, int row, int top) {
    RowBarDirty_[row] = 0;
    const int zoom = Zoom_ < 0 ? 0 : Zoom_;
    const sv::ViewZoomGeometry& g = sv::ViewGeometry(zoom);
    const int bottom = top + g.titleBarHeight;
    const int left = RowLeft_[row];
    const int right = (row == SECTION_OUTPUT ? LineWidth_ - 1 : RowRight_[row]) + 1;
    Fill(surface, left, top, right, bottom, kBarColour);
    if (row == SECTION_INPUT && TwoRowMode_)
        Fill(surface, SplitPosition_, 0, SplitPosition_ + kSeparatorWidth, RowBottom_[row],
             kSeparatorColour);
    RowBars_.ForceRedraw(kScrollFirst + row);
    if (surface == 0 || right <= left) return;
    sv::GfxClipRect(surface, left, top, right, bottom);
    sv::GfxLine(surface, left, top, right - 1, top, kBarHighlight);
    sv::GfxLine(surface, left, bottom - 1, right - 1, bottom - 1, kBarShadow);
    if (row < 3) {
        const ControlRecord* title = RowBars_.Find(kTitleFirst + row);
        if (title != nullptr && title->w > 0)
            sv::DrawCaption(surface, zoom, title->x, title->y, title->w, title->h,
                            sv::FONT_ALPHA_GREY, 0, kRowTitles[row]);
    }
    auto button = [&](int id, const char* text) {
        const ControlRecord* b = RowBars_.Find(id);
        if (b == nullptr || (b->flags & CTL_FLAG_HIDDEN) != 0) return;
        const int lit = b->value > 0.5;
        sv::GfxFillRect(surface, b->x, b->y, b->x + b->w, b->y + b->h,
                        lit ? kButtonLit : kButtonFace);
        sv::GfxLine(surface, b->x, b->y + b->h - 1, b->x + b->w - 1, b->y + b->h - 1, kBarShadow);
        sv::DrawCaption(surface, zoom, b->x, b->y, b->w, b->h,
                        lit ? sv::FONT_ALPHA_WHITE : sv::FONT_ALPHA_GREY, 1, text);
    };
    for (int i = 0; i < 4 && row < 3; ++i)
        button(kButtonFirst + 4 * row + i, kButtonCaptions[i]);
    if (row == SECTION_OUTPUT) button(kControlRoomTitle, "C.ROOM");
    sv::GfxResetClip(surface);
}

// The row's scroll that brings the strip in `slot` (or the first shown one after it) to the
// row's left edge; the row's current scroll when none follows.
int CChannelHandler::ScrollToSlot(int row, int slot) {
    const int unit = sv::ViewGeometry(Zoom_ < 0 ? 0 : Zoom_).scrollUnit;
    int x = 0;
    for (int i = 0; i < kStripSlots; ++i) {
        const StripSlot& s = Slots_[row][i];
        if (!s.Strip || s.Strip->IsHidden() || s.InControlRoom) continue;
        if (i >= slot) return x / unit;
        x += s.Strip->GetWidth(0);
    }
    return ScrollPos_[row];
}

void CChannelHandler::OnRowBarEvent() {
    for (int slot = 0; slot < RowBars_.GetCount(); ++slot) {
        if (!RowBars_.IsChangedAt(slot)) continue;
        const int id = RowBars_.GetIdAt(slot);
        RowBars_.TakeChanged(id, 1);
        const ControlRecord* r = RowBars_.Find(id);
        if (r == nullptr) continue;
        if (id >= kScrollFirst && id < kScrollFirst + kViewRows) {
            ScrollPos_[id - kScrollFirst] = std::max(0, RoundToInt(r->value));
        } else if (id == kControlRoomTitle) {
            SetControlRoomCollapsed(r->value > 0.5 ? 1 : 0);
            RelayoutRequested_ = 1;
        } else if (id >= kButtonFirst && id < kButtonFirst + 12) {
            const int row = ButtonRow(id), which = (id - kButtonFirst) % 4;
            const int maximum = std::max(0, RoundToInt(RowBars_.Find(kScrollFirst + row)->max));
            int target = 0;
            if (which == 3) target = 90000;
            if (which == 1 || which == 2) target = ScrollToSlot(row, Locators_[row][which - 1]);
            ScrollPos_[row] = std::clamp(target, 0, maximum);
            RowBars_.SetOn(id, 0, 0);
            RowBarDirty_[row] = 1;
        }
    }
}

int CChannelHandler::AskSetLocator(HWND hwnd, int id) {
    const int row = ButtonRow(id), n = (id - kButtonFirst) % 4;
    // The leftmost strip of the row that is on screen.
    int slot = -1;
    for (int i = 0; i < kStripSlots && slot < 0; ++i) {
        const StripSlot& s = Slots_[row][i];
        if (s.Strip && s.OnScreen && !s.Strip->IsHidden() && !s.InControlRoom &&
            s.X + s.Extent > RowLeft_[row])
            slot = i;
    }
    if (slot < 0) return 0;
    char name[kTextRowChars] = "";
    const ParamAddress a =
        MakeParamAddress(KIND_CHANNEL, row, Slots_[row][slot].Strip->Channel(), CP_NAME);
    if (device_ == nullptr || device_->GetChannelDisplayName(&a, name, sizeof(name), 0) == 0)
        name[0] = '\0';
    char text[160];
    std::snprintf(text, sizeof(text), "Do you want to set Locator %d to %s?", n, name);
    const std::shared_ptr<bool> alive = viewAlive_;
    // A copy: the question may delete this view, and the function with it.
    const std::function<int(HWND, const char*, const char*)> ask = AskYesNo;
    const int yes = ask ? ask(hwnd, text, "Locater Set")
                        : sv::ShowMessageHwnd(hwnd, text, "Locater Set", MB_YESNO);
    // The question ran a modal loop: the view, or its device, may be gone.
    if (!*alive) return -1;
    Revalidate();
    if (device_ == nullptr) return -1;
    if (yes == 1) Locators_[row][n - 1] = slot;
    return 1;
}

int CChannelHandler::OnSplitMessage(UINT msg, WPARAM wp, int x, int y) {
    if (!TwoRowMode_) {
        SplitDrag_ = -1000;
        return 0;
    }
    const int inFirstLine = y >= 0 && y < RowBottom_[SECTION_INPUT];
    const int overSplit = inFirstLine && x >= SplitPosition_ - 1 && x <= SplitPosition_ + 5;
    auto cursor = [] { ::SetCursor(::LoadCursorA(nullptr, IDC_SIZEWE)); };
    if (msg == WM_LBUTTONDOWN && overSplit) {
        SplitDrag_ = SplitPosition_ - x;
        cursor();
        return 1;
    }
    if (msg == WM_LBUTTONUP && SplitDrag_ != -1000) {
        SplitDrag_ = -1000;
        return 1;
    }
    if (msg != WM_MOUSEMOVE) return 0;
    if (SplitDrag_ != -1000 && (wp & MK_LBUTTON) == 0) SplitDrag_ = -1000;
    if (SplitDrag_ == -1000) {
        if (overSplit) cursor();
        return 0;
    }
    cursor();
    const int lowest = 30, highest = std::max(30, LineWidth_ - 30);
    const int split = std::clamp(x + SplitDrag_, lowest, highest);
    if (split == SplitPosition_) return 1;
    SplitPosition_ = split;
    return 1 | CTL_RESULT_REDRAW;
}

int CChannelHandler::OnRowBarMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (RowBars_.GetCount() == 0) return 0;
    const int x = static_cast<short>(LOWORD(lp));
    const int y = static_cast<short>(HIWORD(lp));
    // The split bar comes first: a press on it must not reach the scroll bar beneath.
    const int split = OnSplitMessage(msg, wp, x, y);
    if (split != 0) return split;
    if (msg == WM_RBUTTONDOWN) {
        const int id = RowBars_.HitTest(WM_LBUTTONDOWN, lp);
        const int which = (id - kButtonFirst) % 4;
        if (id >= kButtonFirst && id < kButtonFirst + 12 && (which == 1 || which == 2)) {
            return AskSetLocator(hwnd, id);
        }
        return 0;
    }
    const int bits = RowBars_.HandleMessage(hwnd, msg, wp, lp);
    if ((bits & CTL_RESULT_CHANGED) == 0) return 0;
    // The moved strips and the changed bar are drawn by the next timer pass.
    OnRowBarEvent();
    return 1;
}

void CChannelHandler::SetTwoRowMode(int on) {
    on = on ? 1 : 0;
    if (on == TwoRowMode_) return;
    RememberedWidth_[TwoRowMode_] = ClientWidth_;
    TwoRowMode_ = on;
    RequestedWidth_ = RememberedWidth_[on];
    SplitDrag_ = -1000;
    RelayoutRequested_ = 1;
    DeferredFull_ = 1;
}

void CChannelHandler::LoadRowBarState() {
    EnsureRowBars();
    for (int row = 0; row < kViewRows; ++row) {
        RowBars_.SetValue(ScrollPos_[row], kScrollFirst + row, 0, 0);
        RowBarDirty_[row] = 1;
    }
}
