/*
 * Supplies the shared half of a pop-out panel: virtual operations that do nothing until a panel
 * overrides them, and the fixed steps for attaching, placing, painting and mouse input. Attach
 * comes first because the preset button needs the owner, and SetPosition stores the origin that
 * turns view points into panel points. A press is tried on the preset button, then on the
 * double-click hook if Ctrl is held, and otherwise goes to the control list, whose changes end in
 * ApplyChangedControls.
 */
#include "views/channel_panel.h"

#include <algorithm>

#include "views/channel_strip.h"

using namespace sv;

namespace {

constexpr std::uintptr_t kMkControl = 0x0008;

// The 16-bit cast keeps the sign, so a low word of 0xFFF6 gives -10 for a captured mouse left of
// the window.
int PointX(std::intptr_t lParam) {
    return static_cast<std::int16_t>(lParam & 0xFFFF);
}
int PointY(std::intptr_t lParam) {
    return static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
}

}  // namespace

CCFunction::CCFunction() = default;
CCFunction::~CCFunction() = default;

void CCFunction::SetZoom(int) {}
void CCFunction::PaintGraph(ListCanvas*, int) {}
int CCFunction::UpdateFromModel(int) {
    return 0;
}
int CCFunction::ApplyChangedControls() {
    return 0;
}
int CCFunction::Reserved() {
    return 0;
}
int CCFunction::OnDoubleClick(unsigned, std::uintptr_t, std::intptr_t) {
    return 0;
}
int CCFunction::GetWidth() {
    return 0;
}
void CCFunction::UpdateLive(ListCanvas*, int) {}

void CCFunction::SetPresetButton(int id, int left, int top, int right, int bottom) {
    PresetButtonId_ = id;
    PresetLeft_ = left;
    PresetTop_ = top;
    PresetRight_ = right;
    PresetBottom_ = bottom;
}

int CCFunction::Attach(CChannelStrip* owner, int zoom) {
    Owner_ = owner;
    Zoom_ = zoom;
    UpdateFromModel(1);
    SetZoom(zoom);
    return 1;
}

int CCFunction::SetPosition(int x, int y, int rightLimit, int bottom, int clipLeft) {
    ClipLeft_ = clipLeft;
    RightLimit_ = rightLimit;
    OriginX_ = x;
    OriginY_ = y;
    const int width = GetWidth();
    int changed = Controls_.SetSize(width, bottom - y);
    // With |= each call runs whatever the earlier ones returned; || would leave the clip or origin
    // stale.
    changed |= Controls_.SetClipRect(clipLeft, y, std::min(rightLimit, x + width), bottom);
    changed |= Controls_.SetOrigin(x, y);
    if (changed) NeedsFullPaint_ = 1;
    return changed;
}

int CCFunction::Paint(ListCanvas* canvas, int all, int keepDirty) {
    if (canvas == nullptr) return 1;
    Controls_.PaintTo(*canvas, all, keepDirty);
    PaintGraph(canvas, all);
    return 1;
}

int CCFunction::OnMouse(ListPlatform& platform, unsigned msg, std::uintptr_t keys,
                        std::intptr_t point) {
    if (msg == kMsgLButtonDown && PointX(point) < RightLimit_) {
        const int x = PointX(point) - OriginX_, y = PointY(point) - OriginY_;
        const int onPreset =
            x >= PresetLeft_ && x <= PresetRight_ && y >= PresetTop_ && y <= PresetBottom_;
        if (onPreset && Owner_ != nullptr) {
            // The preset menu runs a modal loop that may close this panel: nothing of it is
            // touched afterwards.
            Owner_->OnPresetButton(platform, PointX(point), PointY(point), PresetButtonId_);
            return 0;
        }
        // A Ctrl click counts as a double click here; 8 reports a written parameter.
        if ((keys & kMkControl) != 0 && OnDoubleClick(msg, keys, point)) return 8;
        if (onPreset) return 0;
    }
    // The list may run a menu or dialog whose modal loop closes this panel.
    const LiveToken token = live_.Token();
    int result = Controls_.HandleMessageWith(platform, msg, keys, point);
    // If the panel is gone, only locals may be used.
    if (!token.Alive()) return result;
    if ((result & CTL_RESULT_CHANGED) != 0 && ApplyChangedControls()) result |= 8;
    return result;
}
