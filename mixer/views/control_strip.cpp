/*
 * Keeps the sidebar's top strip as one control list, built from a fixed table and placed by one
 * layout per zoom. Messages pass through Dispatch: it may turn the name into a menu, lets the list
 * handle the message, then ApplyChanges turns the changed controls into model edits and result
 * bits. Refresh works the other way and copies the device's state into the controls. Bind must
 * supply a device before edits or polls have an effect. Since the owner can destroy or rebind the
 * strip while a menu is open, Dispatch checks two life tokens before it touches members again.
 */
#include "views/control_strip.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "model/dev_settings.h"
#include "ui/skin_table.h"
#include "views/snapshot_panel_layout.h"

using namespace sv;

namespace {

constexpr int kControls = 21;
// Indexed by zoom, like the two height tables below. At zoom 0 the options part is 258 - 123 = 135
// pixels high.
constexpr int kWidth[kZoomSets] = {92, 124, 182};
constexpr int kOpenHeight[kZoomSets] = {258, 346, 486};
constexpr int kClosedHeight[kZoomSets] = {123, 166, 205};
// The device-name line, from the strip's top.
constexpr int kNameLineY[kZoomSets] = {11, 13, 17};

// The order gives the group's value: index 0 is submix and 1 is free, which is what RoutingMode
// returns. The meter members follow the same rule with pre at 0 and post at 1.
constexpr signed char kRoutingMembers[] = {CControlStrip::kSubmix, CControlStrip::kFree};
constexpr signed char kMeterMembers[] = {CControlStrip::kMeterPre, CControlStrip::kMeterPost};
constexpr std::uint32_t kLocked = CTL_FLAG_ALWAYS_ENABLED;

// The ids must equal the constants in CControlStrip, because layouts, state calls and ApplyChanges
// all address controls by id. The starting values have to agree too: SUBMIX and Pre FX are on
// while both groups stand at 0.
constexpr ControlRecord kTemplate[kControls] = {
    {.id = 1, .name = "Control Strip Background", .type = CTL_TYPE_BACKGROUND, .bitmap = 7000},
    {.id = 2, .name = "View Options Background", .type = CTL_TYPE_BACKGROUND, .bitmap = 7000},
    {.id = 3,
     .name = "Device Select",
     .type = CTL_TYPE_LABEL,
     .flags = CTL_FLAG_PROPORTIONAL | CTL_FLAG_TEXT_TRANSPARENT | CTL_FLAG_LEFT | kLocked},
    {.id = 5, .name = "DSP Load", .type = CTL_TYPE_RING, .max = 105},
    {.id = 52, .name = "Undo", .type = CTL_TYPE_BUTTON_TOGGLE, .max = 1},
    {.id = 53, .name = "Redo", .type = CTL_TYPE_BUTTON_TOGGLE, .max = 1},
    {.id = 49, .name = "Mute Global", .type = CTL_TYPE_BUTTON_PAIR, .max = 1},
    {.id = 50, .name = "Solo Global", .type = CTL_TYPE_BUTTON_PAIR, .max = 1},
    {.id = 51, .name = "Free Fader Group", .type = CTL_TYPE_BUTTON_PAIR, .max = 1},
    {.id = 61, .name = "View Options", .type = CTL_TYPE_BUTTON_TOGGLE, .value = 1, .max = 1},
    {.id = 13, .name = "SUBMIX", .type = CTL_TYPE_BUTTON, .value = 1, .max = 1, .flags = kLocked},
    {.id = 14, .name = "FREE", .type = CTL_TYPE_BUTTON, .max = 1, .flags = kLocked},
    {.id = 16,
     .name = "Routing Mode",
     .type = CTL_TYPE_RADIO_GROUP_VALUE,
     .max = 1,
     .flags = kLocked,
     .textList = kRoutingMembers},
    {.id = 6, .name = "Pre FX", .type = CTL_TYPE_BUTTON, .value = 1, .max = 1, .flags = kLocked},
    {.id = 7, .name = "POST FX", .type = CTL_TYPE_BUTTON, .max = 1, .flags = kLocked},
    {.id = 8,
     .name = "Level Meters",
     .type = CTL_TYPE_RADIO_GROUP_VALUE,
     .max = 1,
     .flags = kLocked,
     .textList = kMeterMembers},
    {.id = 9, .name = "RMS", .type = CTL_TYPE_BUTTON, .max = 1, .flags = kLocked},
    {.id = 12, .name = "FX", .type = CTL_TYPE_BUTTON, .max = 1, .flags = kLocked},
    {.id = 15, .name = "TRIM", .type = CTL_TYPE_BUTTON, .max = 1, .flags = kLocked},
    {.id = 11, .name = "2ROW", .type = CTL_TYPE_BUTTON, .max = 1, .flags = kLocked},
    {.id = 10, .name = "NAMES", .type = CTL_TYPE_BUTTON, .max = 1, .flags = kLocked},
};

// MakeLayout must fill exactly this many rows: a further row would write past the array, and a
// missing one would leave an empty row for ApplyLayout.
constexpr int kRows = 19;  // every control but the two radio groups, which have no area
struct StripLayout {
    ControlLayout rows[kRows];
};

// At 100 %: the top section (name, ring, undo and redo, M S F, the options button) above
// 123 pixels, the view options below. Each part scales to its own height at the other zooms,
// so the options button stays inside the closed strip.
StripLayout MakeLayout(int zoom) {
    // Two scales are needed because the parts grow differently: at zoom 2 the top goes from 123 to
    // 205 pixels (about 1.67 times), the options from 135 to 281 (about 2.08 times).
    const preset_panel::Cells top(zoom, kClosedHeight[0], kClosedHeight[zoom]);
    const int options = kOpenHeight[0] - kClosedHeight[0];
    const preset_panel::Cells low(zoom, options, kOpenHeight[zoom] - kClosedHeight[zoom]);
    const int base = kClosedHeight[zoom];
    // Takes y from the strip's top at 100 %, like the calls for the top section. A y of 128
    // becomes 5 within the options part, is scaled there, and then moves down by the closed height
    // of the real zoom, 166 at zoom 1.
    auto below = [&](int id, int column, double x, double y, double w) {
        ControlLayout r = low.Button(id, column, x, y - kClosedHeight[0], w);
        r.y += base;
        return r;
    };
    StripLayout l;
    int n = 0;
    l.rows[n++] = {
        CControlStrip::kBackTop, BMP_BACK_CONTROL_STRIP, 0, 0, 0, 0, kWidth[zoom], base, 1};
    l.rows[n++] = {CControlStrip::kBackOptions,
                   BMP_BACK_CONTROL_STRIP,
                   0,
                   base,
                   0,
                   base,
                   kWidth[zoom],
                   kOpenHeight[zoom] - base,
                   1};
    // The y from the cell grid is replaced by the table value because OnDevicePress tests presses
    // against the same table; changing one alone would separate the text from its press area.
    ControlLayout name = top.Text(CControlStrip::kDevice, 3, 0, 86);
    name.y = kNameLineY[zoom];
    l.rows[n++] = name;
    ControlLayout ring = top.Button(CControlStrip::kDspLoad, 0, 4, 26, 30);
    // Limits the height to the width, so the ring's area is not taller than it is wide.
    ring.h = std::min(ring.h, ring.w);
    l.rows[n++] = ring;
    l.rows[n++] = top.Button(CControlStrip::kUndo, 4, 38, 26, 25);
    l.rows[n++] = top.Button(CControlStrip::kRedo, 4, 64, 26, 25);
    l.rows[n++] = top.Button(CControlStrip::kMute, 1, 4, 60, 26);
    l.rows[n++] = top.Button(CControlStrip::kSolo, 2, 33, 60, 26);
    l.rows[n++] = top.Button(CControlStrip::kFreeFader, 3, 62, 60, 26);
    l.rows[n++] = top.Button(CControlStrip::kOptionsOpen, 4, 4, 96, 84);
    l.rows[n++] = below(CControlStrip::kSubmix, 0, 4, 128, 41);
    l.rows[n++] = below(CControlStrip::kFree, 0, 47, 128, 41);
    // It still gets a row, at the same place as POST FX, because it is a member of the meter group
    // and SetOption switches it.
    ControlLayout pre = below(CControlStrip::kMeterPre, 1, 4, 150, 41);
    pre.visible = 0;  // pre effects is the state without POST FX; it has no button
    l.rows[n++] = pre;
    l.rows[n++] = below(CControlStrip::kMeterPost, 1, 4, 150, 41);
    l.rows[n++] = below(CControlStrip::kRms, 1, 47, 150, 41);
    l.rows[n++] = below(CControlStrip::kShowFx, 2, 4, 172, 41);
    l.rows[n++] = below(CControlStrip::kTrim, 2, 47, 172, 41);
    l.rows[n++] = below(CControlStrip::kTwoRow, 5, 4, 194, 41);
    l.rows[n++] = below(CControlStrip::kNames, 5, 47, 194, 41);
    return l;
}

// The three layouts are built once, on the first call, and the returned reference stays valid
// until the program ends. An outside zoom gets the nearest layout.
const StripLayout& LayoutOf(int zoom) {
    static const StripLayout layouts[kZoomSets] = {MakeLayout(0), MakeLayout(1), MakeLayout(2)};
    return layouts[std::clamp(zoom, 0, kZoomSets - 1)];
}

ParamAddress GlobalAddress(int param) {
    return MakeParamAddress(KIND_GLOBAL, 0, 0, param);
}

}  // namespace

CControlStrip::CControlStrip() {
    // Init comes first, since the later calls address controls that it creates. The device label
    // is given the displayName_ array itself; SetDisplayName later rewrites that array and only
    // asks for a redraw.
    controls_.Init(kTemplate, kControls, kControls, kWidth[0], kOpenHeight[0]);
    controls_.ApplyLayout(LayoutOf(0).rows, kRows);
    controls_.SetTextList(kDevice, displayName_);
    controls_.SetOrigin(x_, y_);
}

void CControlStrip::Bind(ClientId clientId, CDevSettings* device) {
    clientId_ = clientId;
    device_ = device;
    // Ends the tokens handed out for the previous binding, so a Dispatch still waiting in a menu
    // drops its changes. The controls keep their old state until the next Refresh.
    bound_.Renew();
}

void CControlStrip::SetZoom(int zoom) {
    zoom_ = std::clamp(zoom, 0, kZoomSets - 1);
    controls_.ApplyLayout(LayoutOf(zoom_).rows, kRows);
    // Layout rows carry their own visibility, so the hidden state of FX is set again after a
    // layout is applied.
    if (!hasEffects_) controls_.SetFlags(CTL_FLAG_HIDDEN, 1, kShowFx);
}

int CControlStrip::GetWidth() const {
    return kWidth[zoom_];
}

int CControlStrip::GetHeight() const {
    return controls_.IsOn(kOptionsOpen) ? kOpenHeight[zoom_] : kClosedHeight[zoom_];
}

int CControlStrip::Layout(int x, int y, int right, int bottom, int clipLeft) {
    // The origin is kept here as well as in the list because OnDevicePress does its own hit test.
    x_ = x;
    y_ = y;
    int changed = controls_.SetSize(kWidth[zoom_], bottom - y);
    // Clips at the strip's own right edge if the owner's area is wider: with x = 10 at zoom 0 the
    // clip ends at 102 or earlier.
    changed |= controls_.SetClipRect(clipLeft, y, std::min(right, x + kWidth[zoom_]), bottom);
    changed |= controls_.SetOrigin(x, y);
    return changed;
}

void CControlStrip::SetDisplayName(const char* name) {
    CopyText(displayName_, name);
    controls_.ForceRedraw(kDevice);
}

void CControlStrip::SetDeviceNames(const char* const* names, int count, int current) {
    // Null names count as no devices, and 20 names are cut to 15. The loop below also empties the
    // unused rows, so names from a longer earlier list do not remain.
    deviceCount_ = names == nullptr ? 0 : std::clamp(count, 0, kMaxDevices);
    for (int i = 0; i < kMaxDevices; ++i)
        CopyText(deviceRows_ + i * kTextRowChars, kTextRowChars, i < deviceCount_ ? names[i] : "");
    currentDevice_ = current;
}

void CControlStrip::SetHasEffects(int has) {
    hasEffects_ = has ? 1 : 0;
    // Switched off before hiding, so an owner that reads IsOn(kShowFx) does not see an option the
    // user can no longer reach.
    if (!hasEffects_) controls_.SetOn(kShowFx, 0, 0);
    controls_.SetFlags(CTL_FLAG_HIDDEN, hasEffects_ ? 0 : 1, kShowFx);
}

int CControlStrip::RoutingMode() const {
    return controls_.GetIntValue(kRoutingGroup);
}

int CControlStrip::PostFx() const {
    return controls_.GetIntValue(kMeterGroup);
}

void CControlStrip::SetOption(int id, int on) {
    // A group's value and its two buttons are separate states, so all three are set together. For
    // the meter group with on = 1, the group becomes 1, Pre FX 0 and POST FX 1.
    if (id == kRoutingGroup || id == kMeterGroup) {
        const int members[2] = {id == kRoutingGroup ? kSubmix : kMeterPre,
                                id == kRoutingGroup ? kFree : kMeterPost};
        controls_.SetValue(on ? 1.0 : 0.0, id, 0, 0);
        controls_.SetOn(members[0], on ? 0 : 1, 0);
        controls_.SetOn(members[1], on ? 1 : 0, 0);
        return;
    }
    controls_.SetOn(id, on ? 1 : 0, 0);
}

int CControlStrip::InUse(int groupBit) const {
    if (device_ == nullptr) return 0;
    // The address only carries the group bit to ask about; the other parts stay zero.
    const ParamAddress query = MakeParamAddress(KIND_GLOBAL, 0, 0, 0, 0, groupBit);
    return device_->IsGroupInUse(&query) ? 1 : 0;
}

void CControlStrip::SetGlobal(int param, float value) {
    if (device_ == nullptr) return;
    const ParamAddress a = GlobalAddress(param);
    device_->SetParamByAddress(&a, value, clientId_, 0);
}

// Reads only from the device and reports nothing to the owner. The values start at 0, so a read
// that delivers nothing shows the button as off.
void CControlStrip::Refresh() {
    if (device_ == nullptr) return;
    float mute = 0.0f, solo = 0.0f;
    ParamAddress a = GlobalAddress(GP_MUTE_GLOBAL);
    device_->GetParam(&a, &mute, clientId_);
    a = GlobalAddress(GP_SOLO_GLOBAL);
    device_->GetParam(&a, &solo, clientId_);
    controls_.SetOn(kMute, mute > 0.5f, 0);
    controls_.SetFlags(CTL_FLAG_ALT_IMAGES, InUse(GB_MUTE), kMute);
    controls_.SetOn(kSolo, solo > 0.5f, 0);
    controls_.SetFlags(CTL_FLAG_ALT_IMAGES, InUse(GB_SOLO), kSolo);
    // Lit by group membership, not by a parameter, which is why a press on it can only clear.
    controls_.SetOn(kFreeFader, InUse(GB_FREE_FADER_GROUP), 0);
    controls_.SetFlags(CTL_FLAG_DIMMED, device_->CanUndoRedo(1) ? 0 : 1, kUndo);
    controls_.SetFlags(CTL_FLAG_DIMMED, device_->CanUndoRedo(0) ? 0 : 1, kRedo);
    // On these devices the setting lives in the device, which overrides the strip's choice at each
    // poll. Other devices leave POST FX to the strip, and SetOption runs only on a real
    // difference.
    if ((device_->GetFeatureFlags() & kFeatureHwPrePost) != 0) {
        float post = 0.0f;
        a = GlobalAddress(GP_HW_PRE_POST);
        device_->GetParam(&a, &post, clientId_);
        if ((post > 0.5f) != (PostFx() != 0)) SetOption(kMeterGroup, post > 0.5f);
    }
    controls_.SetValue(device_->GetDspLoad(), kDspLoad, 0, 0);
}

int CControlStrip::OnDevicePress(unsigned msg, std::intptr_t lParam) {
    // A press on the name line opens the menu of devices: for this message the name is a menu.
    if (msg != kMsgLButtonDown) return 0;
    // Coordinates are signed 16-bit halves: without the cast, an x of -5 would arrive as 65531.
    const int x = static_cast<std::int16_t>(lParam & 0xFFFF);
    const int y = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
    const int top = y_ + kNameLineY[zoom_];
    // Top is inside and bottom outside; at zoom 0 the accepted x runs from 3 to 91 pixels right of
    // the origin.
    if (y < top || y >= top + kFontHeights[zoom_] || x <= x_ + 2 || x >= x_ + kWidth[zoom_])
        return 0;
    // Must happen before the list handles this message, so that it finds a menu with its rows and
    // range. With 4 devices the range is 0 to 3, and a current index of 9 starts at 3; with none
    // it is 0 to 0. The returned 1 tells Dispatch to restore the label.
    controls_.SetType(kDevice, CTL_TYPE_MENU);
    controls_.SetTextList(kDevice, deviceRows_);
    controls_.SetMin(kDevice, 0);
    controls_.SetMax(kDevice, std::max(0, deviceCount_ - 1));
    controls_.SetValue(std::clamp(currentDevice_, 0, std::max(0, deviceCount_ - 1)), kDevice, 0, 0);
    return 1;
}

// Walks all slots, as one message can change several controls, and joins their result bits. Each
// change is taken after its case has run, so it is not handled again with the next message.
int CControlStrip::ApplyChanges(int ctrl) {
    int result = 0;
    for (int slot = 0; slot < controls_.GetCount(); ++slot) {
        if (!controls_.IsChangedAt(slot)) continue;
        const int id = controls_.GetIdAt(slot);
        const int on = controls_.IsOn(id);
        switch (id) {
            case kDevice:
                // Without devices the menu's 0 is no real row, so chosenDevice_ keeps its value.
                if (deviceCount_ > 0) {
                    chosenDevice_ = controls_.GetIntValue(kDevice);
                    result |= kDeviceChosen;
                }
                break;
            case kDspLoad:
                // The ring acts as a second FX button, so it flips that option itself and reports
                // both bits.
                if (hasEffects_) {
                    controls_.SetOn(kShowFx, controls_.IsOn(kShowFx) ? 0 : 1, 0);
                    result |= kFxToggled | kOptionChanged;
                }
                break;
            case kMeterGroup:
                if (device_ != nullptr && (device_->GetFeatureFlags() & kFeatureHwPrePost) != 0) {
                    SetGlobal(GP_HW_PRE_POST, static_cast<float>(PostFx()));
                    result |= kModelChanged;
                }
                result |= kOptionChanged;
                break;
            case kRms:
            case kShowFx: result |= kOptionChanged; break;
            case kNames: result |= kNamesChanged; break;
            case kTwoRow: result |= kTwoRowChanged | kRelayout; break;
            case kTrim: result |= kTrimChanged; break;
            case kRoutingGroup:
                result |= kRoutingChanged;
                // Ctrl counts only when the group now stands at free; choosing submix with Ctrl
                // held resets nothing.
                if (ctrl && RoutingMode() == 1) result |= kResetFreeDestinations;
                break;
            case kMute:
                SetGlobal(GP_MUTE_GLOBAL, static_cast<float>(on));
                result |= kModelChanged;
                break;
            case kSolo:
                SetGlobal(GP_SOLO_GLOBAL, static_cast<float>(on));
                result |= kModelChanged;
                break;
            case kFreeFader:
                // Only clears: a press while lit removes every send from the free fader group.
                if (!on && device_ != nullptr && InUse(GB_FREE_FADER_GROUP)) {
                    const ParamAddress query =
                        MakeParamAddress(KIND_GLOBAL, 0, 0, 0, 0, GB_FREE_FADER_GROUP);
                    device_->RemoveGroupBit(&query, clientId_);
                    result |= kModelChanged;
                }
                // The press has already flipped the button, so its light is read back from the
                // device: pressing it while dark leaves it dark if no send is in the group.
                controls_.SetOn(kFreeFader, InUse(GB_FREE_FADER_GROUP), 0);
                break;
            case kUndo:
            case kRedo:
                if (device_ != nullptr &&
                    (id == kUndo ? device_->Undo(clientId_) : device_->Redo(clientId_)) > 0)
                    result |= kModelChanged;
                // Undo and redo are toggle buttons in the table but act as push buttons, so they
                // are released even when there was nothing to undo.
                controls_.SetOn(id, 0, 0);
                break;
            case kOptionsOpen: result |= kRelayout; break;
            default: break;
        }
        controls_.TakeChanged(id, 1);
    }
    return result;
}

template <class Handle>
int CControlStrip::Dispatch(Handle&& handle, unsigned msg, std::intptr_t lParam, int ctrl) {
    // Both tokens are local and taken before the handler runs, so they can still be asked after
    // the strip itself is gone. The alive check must come before the first use of a member.
    const LiveToken alive = alive_.Token(), bound = bound_.Token();
    const int menu = OnDevicePress(msg, lParam);
    const int listResult = handle();
    // The device menu runs a modal loop: the strip may be gone, or stand for another device.
    if (!alive.Alive()) return 0;
    // Done before the binding check, so the name returns to a label even if the strip was rebound
    // while the menu was open.
    if (menu) {
        controls_.SetType(kDevice, CTL_TYPE_LABEL);
        controls_.SetTextList(kDevice, displayName_);
        controls_.ForceRedraw(kDevice);
    }
    if (!bound.Alive()) {
        // These changes were meant for the former device. They are taken without being acted on;
        // otherwise a later message would apply them to the new one.
        for (int slot = 0; slot < controls_.GetCount(); ++slot)
            if (controls_.IsChangedAt(slot)) controls_.TakeChanged(controls_.GetIdAt(slot), 1);
        return 0;
    }
    if ((listResult & CTL_RESULT_CHANGED) == 0) return 0;
    return ApplyChanges(ctrl);
}

int CControlStrip::OnMouse(ListPlatform& platform, unsigned msg, std::uintptr_t wParam,
                           std::intptr_t lParam, int ctrl) {
    return Dispatch([&] { return controls_.HandleMessageWith(platform, msg, wParam, lParam); }, msg,
                    lParam, ctrl);
}

#ifdef _WIN32
int CControlStrip::OnMouse(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    // Mouse messages carry the key state in wParam. In other messages wParam means something else,
    // so the keyboard is asked; GetKeyState is negative while the key is down.
    const int ctrl = (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ? (wParam & MK_CONTROL) != 0
                                                                   : ::GetKeyState(VK_CONTROL) < 0;
    return Dispatch([&] { return controls_.HandleMessage(hwnd, msg, wParam, lParam); }, msg, lParam,
                    ctrl ? 1 : 0);
}
#endif
