// The channel view's layout and drawing: the rows under their title bars, the strips placed left
// to right with their sliding animation, the sidebar, and the height the view asks the window
// for.

#include <algorithm>

#include "base/preference_globals.h"
#include "ui/gfx.h"
#include "ui/skin_table.h"
#include "views/channel_handler.h"

namespace sv {

ControlRecord CaptionRecord(int zoom, int x, int y, int w, int h, int fontRow, int centred) {
    zoom = zoom < 0 || zoom > 2 ? 0 : zoom;
    ControlRecord r;
    r.id = 0;
    r.type = CTL_TYPE_LABEL;
    r.bitmap = BMP_FONTS_ALPHA;
    r.srcY = fontRow * kAlphaFontPitch[zoom];
    r.flags = CTL_FLAG_PROPORTIONAL | CTL_FLAG_TEXT_TRANSPARENT |
              (centred ? CTL_FLAG_CENTRED : CTL_FLAG_LEFT);
    r.x = x;
    r.y = y + (h - kFontHeights[zoom]) / 2;
    r.w = w;
    r.h = kFontHeights[zoom];
    return r;
}

void DrawCaption(GfxSurface surface, int zoom, int x, int y, int w, int h, int fontRow, int centred,
                 const char* text) {
    GfxDrawText(surface, CaptionRecord(zoom, x, y, w, h, fontRow, centred), text);
}

}  // namespace sv

namespace {

constexpr COLORREF kSidebarColour = RGB(26, 28, 33);
constexpr COLORREF kSidebarLine = RGB(10, 11, 14);

int LineHeight(int zoom, int row) {
    const sv::ViewZoomGeometry& g = sv::ViewGeometry(zoom);
    return row == SECTION_OUTPUT ? g.outputLineHeight : g.sourceLineHeight;
}

}  // namespace

void CChannelHandler::Fill(sv::GfxSurface surface, int l, int t, int r, int b, COLORREF c) {
    if (r <= l || b <= t) return;
    ++DrawnItems_;
    if (surface != 0) sv::GfxFillRect(surface, l, t, r, b, c);
}

int CChannelHandler::Paint(sv::GfxSurface surface, int width, int height, int, BOOL full,
                           int zoom) {
    SidebarTarget_ = HideControlStrip_ ? 0 : sv::ViewGeometry(zoom).sidebarWidth;
    if (zoom != Zoom_) {
        Zoom_ = std::clamp(zoom, 0, 2);
        // Every width changes: the strips take their new places at once.
        for (auto& row : Slots_)
            for (StripSlot& s : row) {
                s.X = kUnsetX;
                if (s.Strip) s.Strip->SetZoom(Zoom_);
            }
    }
    ApplyRowBarZoom();
    // A width-only resize draws at once and once more, completely, on the next timer pass
    // (instead of holding the message loop until the resize settles).
    const int widthOnly = height == LastPaintHeight_ && width != ClientWidth_;
    ClientWidth_ = width;
    ClientHeight_ = height;
    LastPaintHeight_ = height;
    if (widthOnly) DeferredFull_ = 1;
    const int mode = widthOnly && !full && g_UseD2D.load() == 0 ? 2 : 3;
    return Draw(surface, mode, 0);
}

int CChannelHandler::Draw(sv::GfxSurface surface, int mode, int) {
    DrawnItems_ = 0;
    if (ClientWidth_ <= 0) return 0;
    if (mode == 1 && DeferredFull_ != 0) {
        DeferredFull_ = 0;
        mode = 3;
    }
    const int zoom = Zoom_ < 0 ? 0 : Zoom_;
    SidebarWidth_ =
        sv::AnimateToward(SidebarWidth_, SidebarTarget_, sv::ViewGeometry(zoom).minAnimationStep);
    if (device_ == nullptr) {
        PaintNoDevice(surface, mode);
        return 0;
    }
    if (ShownNoDevice_ != 0) {
        ShownNoDevice_ = 0;
        mode = 3;
    }
    if (mode >= 1) {
        RebuildStrips();
        StoreRecallStripStates(0, 1);
    }
    ApplyRowBarZoom();
    LineWidth_ = std::max(0, ClientWidth_ - SidebarWidth_);
    RowBars_.SetSize(ClientWidth_, ClientHeight_);
    const int content = LayoutRows(surface, mode);
    DrawnItems_ += RowBars_.Paint(surface, mode >= 2 ? 1 : 0, 0);
    PaintSidebar(surface, mode);
    if (mode <= 0) return 0;
    // The width a switch of the two-row mode asks for goes out once.
    const int requested = RequestedWidth_;
    RequestedWidth_ = 0;
    // Otherwise only a change of the content's height asks the window to fit its frame again.
    if (requested == 0 && content == LastContentHeight_ && mode < 3) return 0;
    LastContentHeight_ = content;
    return requested << 16 | content;
}

// One-row mode: inputs, playbacks and outputs below each other. Two-row mode: inputs and
// playbacks share the first line, split at SplitPosition, the outputs form the second.
int CChannelHandler::LayoutRows(sv::GfxSurface surface, int mode) {
    const int right = LineWidth_ - 1;
    // The outputs line ends with the control room.
    AnimateControlRoomWidth();
    const int outputsRight = right - std::min(LineWidth_, ControlRoomWidth());
    int top = 0;
    if (TwoRowMode_) {
        if (SplitPosition_ < 0) SplitPosition_ = LineWidth_ / 2;
        SplitPosition_ = LineWidth_ < 60 ? 30 : std::clamp(SplitPosition_, 30, LineWidth_ - 30);
        PlaceRow(surface, SECTION_INPUT, 0, 0, SplitPosition_ - 1, mode);
        top = PlaceRow(surface, SECTION_PLAYBACK, 0, SplitPosition_ + 3, right, mode);
        top = PlaceRow(surface, SECTION_OUTPUT, top, 0, outputsRight, mode);
    } else {
        for (int row = 0; row < 3; ++row)
            top =
                PlaceRow(surface, row, top, 0, row == SECTION_OUTPUT ? outputsRight : right, mode);
    }
    // Below the rows, down to the window's bottom.
    if (mode >= 2) Fill(surface, 0, top, LineWidth_, ClientHeight_, sv::kViewBackground);
    PlaceControlRoom(surface, mode);
    return top;
}

int CChannelHandler::PlaceRow(sv::GfxSurface surface, int row, int top, int left, int right,
                              int mode) {
    const int zoom = Zoom_ < 0 ? 0 : Zoom_;
    const sv::ViewZoomGeometry& g = sv::ViewGeometry(zoom);
    const int bandTop = top + g.titleBarHeight;
    const int bottom = bandTop + LineHeight(zoom, row);
    const int moved = RowTop_[row] != bandTop || RowLeft_[row] != left || RowRight_[row] != right;
    RowTop_[row] = bandTop;
    RowBottom_[row] = bottom;
    RowLeft_[row] = left;
    RowRight_[row] = right;
    PlaceRowBar(row);

    const int visible = std::max(0, right - left + 1);
    int total = 0;
    for (const StripSlot& s : Slots_[row])
        if (s.Strip && !s.Strip->IsHidden() && !s.InControlRoom) total += s.Strip->GetWidth(0);
    // A row whose strips all fit shows no offset; a scrolled row never leaves a gap at its end.
    const int maxScroll = std::max(0, (total - visible + g.scrollUnit - 1) / g.scrollUnit);
    ScrollPos_[row] = std::clamp(ScrollPos_[row], 0, maxScroll);
    RowOffset_[row] =
        total <= visible ? 0 : std::min(ScrollPos_[row] * g.scrollUnit, total - visible);
    SetRowBarScroll(row, total, visible);
    if (mode >= 2 || moved || RowBarDirty_[row]) PaintTitleBar(surface, row, top);

    int x = left - RowOffset_[row];
    int rightmost = left;
    int anyMoved = 0;
    for (StripSlot& s : Slots_[row]) {
        CChannelStrip* strip = s.Strip.get();
        if (strip == nullptr) continue;
        if (strip->IsHidden() || s.InControlRoom) {
            s.OnScreen = 0;
            continue;
        }
        const int w = strip->GetWidth(0);
        const int placed = sv::AnimateToward(s.X, x, g.minAnimationStep);
        s.Moved = placed != s.X || moved;
        anyMoved |= s.Moved;
        s.X = placed;
        s.Extent = w;
        x += w;
        const int shown = placed + w > left && placed <= right;
        if (!shown) {
            s.OnScreen = 0;
            continue;
        }
        strip->SetPosition(placed, bandTop, right, bottom - 1, left);
        const int all = s.Moved || !s.OnScreen || mode >= 2;
        if (strip->Paint(surface, all, 0) != 0 || all) ++DrawnItems_;
        s.OnScreen = 1;
        rightmost = std::max(rightmost, placed + w);
    }
    // The space right of the row's last strip.
    if (mode != 1 || moved || anyMoved)
        Fill(surface, rightmost, bandTop, right + 1, bottom, sv::kViewBackground);
    return bottom;
}

void CChannelHandler::PaintNoDevice(sv::GfxSurface surface, int mode) {
    if (ShownNoDevice_ != 0 && mode < 2) return;
    ShownNoDevice_ = 1;
    Fill(surface, 0, 0, ClientWidth_, ClientHeight_, sv::kViewBackground);
    if (surface != 0)
        sv::DrawCaption(surface, 0, 12, 12, std::max(0, ClientWidth_ - 24), sv::kFontHeights[0],
                        sv::FONT_ALPHA_GREY, 0, "No device connected");
}
