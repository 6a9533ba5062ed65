/*
 * Runs the group buttons as a small state machine on top of a control list. Messages go to the
 * list first; HandleChanges then passes changed controls to OnButton, OnClear or OnAssign, which
 * write to the device and move editState_ between normal, clearing, choosing and chosen. Refresh
 * goes the other way and turns device values and editState_ into the look of the buttons. The
 * geometry comes from one layout table per zoom, applied by SetZoom, while Layout places the panel
 * in its window.
 */
#include "ui/groups_panel.h"

#include <algorithm>
#include <cmath>

#include "model/dev_settings.h"
#include "ui/skin_table.h"

using namespace sv;

namespace {

constexpr int kControls = 16;
constexpr int kPanelWidth[kZoomSets] = {92, 124, 182};
constexpr int kExpandedHeight[kZoomSets] = {137, 183, 237};
constexpr int kCollapsedHeight[kZoomSets] = {20, 26, 29};

// Geometry is left out here and comes from GroupsLayout, whose rows keep this same order, with
// Assign (15) before Clear (14). The group ids must stay consecutive from 2 to 13, since the loops
// and the id arithmetic below count through them.
constexpr ControlRecord kTemplate[kControls] = {
    {.id = 0, .name = "Groups Background", .type = CTL_TYPE_BACKGROUND, .bitmap = 7120},
    {.id = 1,
     .name = "Expand",
     .type = CTL_TYPE_BUTTON_TOGGLE,
     .bitmap = 7110,
     .value = 1,
     .max = 1,
     .flags = CTL_FLAG_ALWAYS_ENABLED},
    {.id = 2, .name = "Mute Group 1", .type = CTL_TYPE_BUTTON_TOGGLE, .bitmap = 7110, .max = 1},
    {.id = 3, .name = "Mute Group 2", .type = CTL_TYPE_BUTTON_TOGGLE, .bitmap = 7110, .max = 1},
    {.id = 4, .name = "Mute Group 3", .type = CTL_TYPE_BUTTON_TOGGLE, .bitmap = 7110, .max = 1},
    {.id = 5, .name = "Mute Group 4", .type = CTL_TYPE_BUTTON_TOGGLE, .bitmap = 7110, .max = 1},
    {.id = 6, .name = "Solo Group 1", .type = CTL_TYPE_BUTTON_TOGGLE, .bitmap = 7110, .max = 1},
    {.id = 7, .name = "Solo Group 2", .type = CTL_TYPE_BUTTON_TOGGLE, .bitmap = 7110, .max = 1},
    {.id = 8, .name = "Solo Group 3", .type = CTL_TYPE_BUTTON_TOGGLE, .bitmap = 7110, .max = 1},
    {.id = 9, .name = "Solo Group 4", .type = CTL_TYPE_BUTTON_TOGGLE, .bitmap = 7110, .max = 1},
    {.id = 10, .name = "Fader Group 1", .type = CTL_TYPE_BUTTON_TOGGLE, .bitmap = 7110, .max = 1},
    {.id = 11, .name = "Fader Group 2", .type = CTL_TYPE_BUTTON_TOGGLE, .bitmap = 7110, .max = 1},
    {.id = 12, .name = "Fader Group 3", .type = CTL_TYPE_BUTTON_TOGGLE, .bitmap = 7110, .max = 1},
    {.id = 13, .name = "Fader Group 4", .type = CTL_TYPE_BUTTON_TOGGLE, .bitmap = 7110, .max = 1},
    {.id = 15, .name = "Assign", .type = CTL_TYPE_BUTTON_TOGGLE, .bitmap = 7110, .max = 1},
    {.id = 14, .name = "Clear", .type = CTL_TYPE_BUTTON, .bitmap = 7110, .max = 1},
};

// The layout of a zoom level, from the 100 % design scaled to the zoom and the button cells of
// the control-strip buttons (34 x 20 cells at 100 %, lit above unlit, one colour per column).
// Heights scale with the panel's own height, so the bottom buttons stay inside it.
struct GroupsLayout {
    ControlLayout rows[kControls];
};

GroupsLayout MakeLayout(int zoom) {
    const double s = zoom == 0 ? 1.0 : zoom == 1 ? 1.35 : 2.0;
    auto S = [s](double v) { return static_cast<int>(std::lround(v * s)); };
    // The height grows less than the width: at the largest zoom 237 / 137 is about 1.73, not 2.
    // The bottom buttons at 104 land at 180; doubled they would start at 208, and a 40-pixel cell
    // would run past 237.
    const double sy = double(kExpandedHeight[zoom]) / kExpandedHeight[0];
    auto Sy = [sy](double v) { return static_cast<int>(std::lround(v * sy)); };
    const SkinSize strip = SkinBitmapSize(BMP_BUTTONS_CONTROL_STRIP, zoom);
    // Rounding finds the number of columns even when the scaled bitmap is a few pixels off, and
    // the minimum of 1 keeps the divisions below from dividing by zero.
    const int cols = std::max(1, static_cast<int>(std::lround(strip.width / (34 * s))));
    const int rowsN = std::max(1, static_cast<int>(std::lround(strip.height / (20 * s))));
    // Kept fractional so that rounding errors do not add up from column to column.
    const double cw = double(strip.width) / cols, ch = double(strip.height) / rowsN;
    auto cell = [&](int id, int column, double x, double y, double w) {
        ControlLayout r;
        r.id = id;
        r.bitmap = BMP_BUTTONS_CONTROL_STRIP;
        r.srcX = static_cast<int>(std::lround(column * cw));
        r.srcY = 0;
        r.x = S(x);
        r.y = Sy(y);
        // Capped at one cell, so that the copy does not reach into the next colour's column.
        r.w = std::min(S(w), static_cast<int>(cw));
        r.h = static_cast<int>(std::lround(ch)) - 1;
        return r;
    };
    GroupsLayout l;
    l.rows[0] = {0, BMP_BACK_PANELS, 0, 0, 0, 0, kPanelWidth[zoom], kExpandedHeight[zoom], 1};
    l.rows[1] = cell(1, 4, 4, 1, 84);
    for (int b = 2; b <= 13; ++b) {
        // Kind is the row and i the place in it: button 7 gives kind 1 and i 1, so it sits at x
        // 25.5 and y 50 before scaling.
        const int kind = (b - 2) / 4, i = (b - 2) % 4;
        l.rows[b] = cell(b, kind, 4 + 21.5 * i, 26 + 24 * kind, 20);
    }
    l.rows[14] = cell(15, 3, 4, 104, 41);
    l.rows[15] = cell(14, 5, 47, 104, 41);
    return l;
}

const GroupsLayout& LayoutOf(int zoom) {
    // Built once, for the three zoom levels together, on the first call, so the skin sizes must be
    // available by then. The constructor already makes such a call.
    static const GroupsLayout layouts[kZoomSets] = {MakeLayout(0), MakeLayout(1), MakeLayout(2)};
    return layouts[std::clamp(zoom, 0, kZoomSets - 1)];
}

ParamAddress GlobalAddress(int param) {
    return MakeParamAddress(KIND_GLOBAL, 0, 0, param);
}

// The query of a group over the whole matrix.
ParamAddress GroupQuery(int groupBit) {
    return MakeParamAddress(KIND_GLOBAL, 0, 0, 0, 0, groupBit);
}

}  // namespace

CGroupsPanel::CGroupsPanel() {
    controls_.Init(kTemplate, kControls, kControls, kPanelWidth[0], 0);
    controls_.ApplyLayout(LayoutOf(0).rows, kControls);
    // Parks the panel far outside the window until Layout gives it a place.
    controls_.SetOrigin(-10000, -10000);
}

// Maps buttons 2 to 5 to bits 1 to 4, 6 to 9 to bits 8 to 11, and 10 to 13 to bits 14 to 17. The
// ranges are not contiguous, so one offset would not do; 0 means the id is no group button.
int CGroupsPanel::GroupBitOf(int button) {
    if (button >= 2 && button <= 5) return button - 1;
    if (button >= 6 && button <= 9) return button + 2;
    if (button >= 10 && button <= 13) return button + 4;
    return 0;
}

// The device is borrowed and must outlive its use here; null is allowed and makes the groups read
// as unused and writes do nothing. The buttons show the new device only after a Refresh.
void CGroupsPanel::Bind(ClientId clientId, CDevSettings* device, int hideAssign) {
    clientId_ = clientId;
    device_ = device;
    controls_.SetFlags(CTL_FLAG_HIDDEN, hideAssign ? 1 : 0, kAssign);
}

void CGroupsPanel::SetZoom(int level) {
    zoom_ = std::clamp(level, 0, kZoomSets - 1);
    controls_.ApplyLayout(LayoutOf(zoom_).rows, kControls);
    // A layout row shows the assign button again; a bound panel that hides it keeps it hidden.
}

int CGroupsPanel::GetHeight() const {
    return IsExpanded() ? kExpandedHeight[zoom_] : kCollapsedHeight[zoom_];
}

int CGroupsPanel::IsExpanded() const {
    return controls_.IsOn(kExpand);
}

int CGroupsPanel::Layout(int x, int y, int right, int bottom, int clipLeft) {
    x_ = x;
    y_ = y;
    right_ = right;
    const int width = kPanelWidth[zoom_];
    // The height comes from the caller's bottom edge, not from GetHeight, so the caller decides
    // how much of the panel is laid out.
    int changed = controls_.SetSize(width, bottom - y);
    // Combined with |= rather than ||, so that later setters still run after an earlier one has
    // reported a change.
    changed |= controls_.SetClipRect(clipLeft, y, std::min(right, x + width), bottom);
    changed |= controls_.SetOrigin(x, y);
    return changed;
}

bool CGroupsPanel::InUse(int groupBit) const {
    if (device_ == nullptr) return false;
    const ParamAddress query = GroupQuery(groupBit);
    return device_->IsGroupInUse(&query);
}

void CGroupsPanel::SetGlobal(int param, float value) {
    if (device_ == nullptr) return;
    const ParamAddress a = GlobalAddress(param);
    device_->SetParamByAddress(&a, value, clientId_, 0);
}

// Brings the buttons in line with the device and editState_. Normal mode shows the on/off values
// and dims unused groups; choosing makes the whole set blink; clearing makes the groups in use
// blink. With a group chosen (1 to 12) neither branch applies, so the marks set by OnButton
// survive.
void CGroupsPanel::Refresh() {
    bool anyInUse = false;
    for (int b = kFirstGroup; b <= kLastGroup; ++b) {
        const bool inUse = InUse(GroupBitOf(b));
        anyInUse = anyInUse || inUse;
        // Without a device the value stays 0, so the button shows as off.
        float on = 0.0f;
        if (device_ != nullptr) {
            const ParamAddress a = GlobalAddress(GlobalParamOf(b));
            device_->GetParam(&a, &on, clientId_);
        }
        if (editState_ == kEditNormal) {
            controls_.SetFlags(CTL_FLAG_BLINK, 0, b);
            controls_.SetFlags(CTL_FLAG_DIMMED, inUse ? 0 : 1, b);
            controls_.SetType(b, CTL_TYPE_BUTTON_TOGGLE);
            controls_.SetOn(b, on > 0.5f, 0);
        } else if (editState_ == kEditChoosing || (editState_ == kEditClearing && inUse)) {
            controls_.SetOn(b, 1, 0);
            controls_.SetFlags(CTL_FLAG_BLINK, 1, b);
            controls_.SetFlags(CTL_FLAG_DIMMED, 0, b);
            controls_.SetType(b, inUse ? CTL_TYPE_BUTTON_PAIR : CTL_TYPE_BUTTON_TOGGLE);
        }
    }
    // With no group in use there is nothing to clear, so the mode ends by itself instead of
    // waiting for a click that could do nothing.
    if (editState_ == kEditClearing && !anyInUse) {
        controls_.SetOn(kClear, 0, 0);
        editState_ = kEditNormal;
    }
}

int CGroupsPanel::RefreshAll() {
    Refresh();
    return 0;
}

// What a click means depends on editState_: in normal mode it switches the group, while clearing
// it removes the group's assignments and ends the mode, and otherwise it makes this the chosen
// group.
void CGroupsPanel::OnButton(int button) {
    const int bit = GroupBitOf(button);
    if (editState_ == kEditNormal) {
        // The list has already handled the click, so the value it holds now is the one to send.
        SetGlobal(GlobalParamOf(button), static_cast<float>(controls_.GetValue(button)));
        return;
    }
    if (editState_ < 0) {
        if (device_ != nullptr) {
            const ParamAddress query = GroupQuery(bit);
            device_->RemoveGroupBit(&query, clientId_);
        }
        editState_ = kEditNormal;
        controls_.SetOn(kClear, 0, 0);
        Refresh();
        return;
    }
    for (int b = kFirstGroup; b <= kLastGroup; ++b) {
        controls_.SetOn(b, b == button, 0);
        controls_.SetFlags(CTL_FLAG_BLINK, 0, b);
    }
    // Buttons 2 to 13 become states 1 to 12, which cannot collide with 0, -1 or 16. Button 7 gives
    // state 6 and, through GroupBitOf, group bit 9.
    editState_ = button - 1;
    selectedGroup_ = bit;
    controls_.SetFlags(CTL_FLAG_BLINK, 1, kAssign);
    // A mute or solo group already in use keeps its current on/off value when chosen; an unused
    // group and any fader group are switched on.
    if (!InUse(bit) || (bit >= GB_FADER_GROUP_1 && bit <= GB_FADER_GROUP_4))
        SetGlobal(GlobalParamOf(button), 1.0f);
}

void CGroupsPanel::OnClear() {
    if (!controls_.IsOn(kClear)) {
        editState_ = kEditNormal;
    } else if (editState_ == kEditNormal) {
        editState_ = kEditClearing;  // the groups in use blink; clicking one clears it
    } else {
        // Reached while choosing or with a group chosen: the chosen group loses its assignments,
        // and the assign mode goes on with the same choice. A selectedGroup_ of 0 means there is
        // nothing to remove.
        if (selectedGroup_ != 0 && device_ != nullptr) {
            const ParamAddress query = GroupQuery(selectedGroup_);
            device_->RemoveGroupBit(&query, clientId_);
        }
        controls_.SetOn(kClear, 0, 0);
    }
    Refresh();
}

void CGroupsPanel::OnAssign() {
    if (!controls_.IsOn(kAssign)) {
        editState_ = kEditNormal;
        selectedGroup_ = 0;
        controls_.SetFlags(CTL_FLAG_BLINK, 0, kAssign);
    } else if (editState_ == kEditNormal) {
        editState_ = kEditChoosing;  // every group button blinks to be chosen
    } else {
        // Another mode is already running, such as clearing, so the button is released again and
        // editState_ stays as it is.
        controls_.SetOn(kAssign, 0, 0);
    }
    Refresh();
}

int CGroupsPanel::HandleChanges(int result) {
    if (result == 0) return 0;
    for (int slot = 0; slot < controls_.GetCount(); ++slot) {
        if (!controls_.IsChangedAt(slot)) continue;
        // Slots and ids differ at the end of the template: slot 14 holds id 15, so the handlers
        // must be chosen by id.
        const int id = controls_.GetIdAt(slot);
        if (id >= kFirstGroup && id <= kLastGroup) {
            OnButton(id);
        } else if (id == kClear) {
            OnClear();
        } else if (id == kAssign) {
            OnAssign();
        }
        // The change is taken after the handler has run and also for Expand, which needs no
        // handler because IsExpanded asks the list directly.
        controls_.TakeChanged(id, 1);
    }
    return result;
}

int CGroupsPanel::HandleMessageWith(ListPlatform& platform, unsigned msg, std::uintptr_t wParam,
                                    std::intptr_t lParam) {
    return HandleChanges(controls_.HandleMessageWith(platform, msg, wParam, lParam));
}

#ifdef _WIN32
int CGroupsPanel::HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    return HandleChanges(controls_.HandleMessage(hwnd, msg, wParam, lParam));
}
#endif
