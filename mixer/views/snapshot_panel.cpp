/*
 * Shows the device's snapshots and turns clicks and edited names into calls on it. OnMouse lets
 * controls_ handle the message, and ApplyChanges then walks the changed slots and passes a
 * numbered button to OnButton. Update runs in the other direction: it reads the current preset and
 * the names from the device and sets the lit and blinking states, so a button shows the model's
 * state and not the click. Tokens taken before the list runs guard against the panel being
 * destroyed or rebound meanwhile.
 */
#include "views/snapshot_panel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/text.h"
#include "model/dev_settings.h"
#include "views/snapshot_panel_layout.h"

using namespace sv;
using sv::preset_panel::kCollapsedHeight;
using sv::preset_panel::kPanelWidth;

namespace {

constexpr int kControls = 19;
constexpr int kExpandedHeight[kZoomSets] = {148, 199, 287};
// The model takes names of up to 28 characters; a longer one typed in the field would be shown
// but never stored.
constexpr int kNameChars = 28;
static_assert(kNameChars < CSnapshotPanel::kNameSize);

constexpr std::uint32_t kNameFlags =
    CTL_FLAG_PROPORTIONAL | CTL_FLAG_TEXT_TRANSPARENT | CTL_FLAG_LEFT;

#define SV_SNAPSHOT_BUTTON(n) \
    { .id = n + 1, .name = "Snapshot Button " #n, .type = CTL_TYPE_BUTTON_TOGGLE, .max = 1 }
#define SV_SNAPSHOT_NAME(n)                                                            \
    {                                                                                  \
        .id = n + 9, .name = "Snapshot " #n, .type = CTL_TYPE_NAME, .max = kNameChars, \
        .flags = kNameFlags                                                            \
    }

// The ids run from 0 to 18 without a gap, so here a control's position, its row in SnapshotLayout
// and its id are the same number.
constexpr ControlRecord kTemplate[kControls] = {
    {.id = 0, .name = "Snapshots Background", .type = CTL_TYPE_BACKGROUND, .bitmap = 7120},
    {.id = 1,
     .name = "Expand",
     .type = CTL_TYPE_BUTTON_TOGGLE,
     .bitmap = 7110,
     .value = 1,
     .max = 1,
     .flags = CTL_FLAG_ALWAYS_ENABLED},
    SV_SNAPSHOT_BUTTON(1),
    SV_SNAPSHOT_BUTTON(2),
    SV_SNAPSHOT_BUTTON(3),
    SV_SNAPSHOT_BUTTON(4),
    SV_SNAPSHOT_BUTTON(5),
    SV_SNAPSHOT_BUTTON(6),
    SV_SNAPSHOT_BUTTON(7),
    SV_SNAPSHOT_BUTTON(8),
    SV_SNAPSHOT_NAME(1),
    SV_SNAPSHOT_NAME(2),
    SV_SNAPSHOT_NAME(3),
    SV_SNAPSHOT_NAME(4),
    SV_SNAPSHOT_NAME(5),
    SV_SNAPSHOT_NAME(6),
    SV_SNAPSHOT_NAME(7),
    SV_SNAPSHOT_NAME(8),
    {.id = 18, .name = "Store", .type = CTL_TYPE_BUTTON_TOGGLE, .bitmap = 7110, .max = 1},
};

#undef SV_SNAPSHOT_BUTTON
#undef SV_SNAPSHOT_NAME

struct SnapshotLayout {
    ControlLayout rows[kControls];
};

// At 100 %: the header, the eight buttons in two rows of four, Store, and the eight names in
// two columns below.
SnapshotLayout MakeLayout(int zoom) {
    const preset_panel::Cells c(zoom, kExpandedHeight[0], kExpandedHeight[zoom]);
    SnapshotLayout l;
    l.rows[0] = {0, BMP_BACK_PANELS, 0, 0, 0, 0, kPanelWidth[zoom], kExpandedHeight[zoom], 1};
    l.rows[1] = c.Button(1, 4, 4, 1, 84);
    for (int k = 0; k < CSnapshotPanel::kSnapshots; ++k) {
        // Buttons fill across, names fill downwards. For k = 5 the button is at x = 4 + 21.5 =
        // 25.5, y = 24 + 21 = 45, and its name at x = 3 + 44 = 47, y = 89 + 14 = 103. At the
        // largest zoom y = 45 becomes 45 * 287 / 148, rounded to 87.
        l.rows[2 + k] = c.Button(CSnapshotPanel::kFirstButton + k, 1, 4 + 21.5 * (k % 4),
                                 24 + 21 * (k / 4), 20);
        l.rows[10 + k] =
            c.Text(CSnapshotPanel::kFirstName + k, 3 + 44 * (k / 4), 89 + 14 * (k % 4), 42);
    }
    l.rows[18] = c.Button(CSnapshotPanel::kStore, 3, 4, 66, 84);
    return l;
}

const SnapshotLayout& LayoutOf(int zoom) {
    static const SnapshotLayout layouts[kZoomSets] = {MakeLayout(0), MakeLayout(1), MakeLayout(2)};
    return layouts[std::clamp(zoom, 0, kZoomSets - 1)];
}

}  // namespace

CSnapshotPanel::CSnapshotPanel() {
    controls_.Init(kTemplate, kControls, kControls, kPanelWidth[0], 0);
    controls_.ApplyLayout(LayoutOf(0).rows, kControls);
    for (int k = 0; k < kSnapshots; ++k) {
        std::snprintf(names_[k], sizeof names_[k], "Mix %i", k + 1);
        // The list edits the name in this buffer, so ApplyChanges finds the typed text in names_.
        controls_.SetTextList(kFirstName + k, names_[k]);
    }
    controls_.SetOrigin(x_, y_);
}

// Only the target changes here; the buttons and names follow at the next Update. A null device is
// allowed.
void CSnapshotPanel::Bind(ClientId clientId, CDevSettings* device) {
    clientId_ = clientId;
    device_ = device;
    // A dialog still open for the former device must not act on this one.
    bound_.Renew();
}

void CSnapshotPanel::SetZoom(int zoom) {
    zoom_ = std::clamp(zoom, 0, kZoomSets - 1);
    controls_.ApplyLayout(LayoutOf(zoom_).rows, kControls);
}

int CSnapshotPanel::GetWidth() const {
    return kPanelWidth[zoom_];
}

int CSnapshotPanel::GetHeight() const {
    return IsExpanded() ? kExpandedHeight[zoom_] : kCollapsedHeight[zoom_];
}

int CSnapshotPanel::IsExpanded() const {
    return controls_.IsOn(kExpand);
}

int CSnapshotPanel::Layout(int x, int y, int right, int bottom, int clipLeft) {
    x_ = x;
    y_ = y;
    clipLeft_ = clipLeft;
    const int width = kPanelWidth[zoom_];
    // All three setters have to run, so their results are collected with |= and do not end the
    // method early.
    int changed = controls_.SetSize(width, bottom - y);
    changed |= controls_.SetClipRect(clipLeft, y, std::min(right, x + width), bottom);
    changed |= controls_.SetOrigin(x, y);
    return changed;
}

void CSnapshotPanel::Update() {
    // Stays 0 without a device, which lights no button.
    float preset = 0.0f;
    if (device_ != nullptr) {
        const ParamAddress a = MakeParamAddress(KIND_GLOBAL, 0, 0, GP_CURRENT_PRESET);
        device_->GetParam(&a, &preset, clientId_);
    }
    // "Current Preset" is n + 1 after snapshot n was stored or recalled, negative once the mix
    // has changed since.
    const int current = static_cast<int>(std::trunc(std::fabs(preset))) - 1;
    const int storing = controls_.IsOn(kStore);
    bool renamed = false;
    for (int k = 0; k < kSnapshots; ++k) {
        if (device_ != nullptr && device_->CopySnapshotName(k, names_[k], kNameSize, 0) != 0)
            renamed = true;
        const int id = kFirstButton + k;
        controls_.SetOn(id, k == current, 0);
        // While Store is on, all eight buttons blink to ask for a target; otherwise only the
        // current one can.
        controls_.SetFlags(CTL_FLAG_BLINK, storing || (k == current && preset < 0.0f), id);
    }
    if (renamed) controls_.InvalidateAll();
}

int CSnapshotPanel::OnButton(int id) {
    const int k = id - kFirstButton;
    if (controls_.IsOn(kStore)) {
        if (device_ != nullptr) device_->StoreSnapshot(k);
        // Has to come before Update, which reads Store to choose what blinks; the other way round
        // all the buttons would go on blinking until the next Update.
        controls_.SetOn(kStore, 0, 0);
        Update();
        return k;
    }
    if (device_ != nullptr) device_->RecallSnapshot(k);
    Update();
    // Recalling index 2 returns 0x102, while storing it returns plain 2.
    return k | kRecalled;
}

void CSnapshotPanel::DropChanges() {
    for (int slot = 0; slot < controls_.GetCount(); ++slot) {
        // Takes the pending changes without acting on them; left in place, they would reach the
        // new device with the next message.
        if (controls_.IsChangedAt(slot)) controls_.TakeChanged(controls_.GetIdAt(slot), 1);
    }
    // A name typed for the former device goes back to the bound device's name.
    for (int k = 0; k < kSnapshots; ++k)
        std::snprintf(names_[k], sizeof names_[k], "Mix %i", k + 1);
    // Runs after the default names are written, so they remain only where the device supplies no
    // name.
    Update();
    controls_.InvalidateAll();
}

int CSnapshotPanel::ApplyChanges(int listResult, const LiveToken& alive, const LiveToken& bound) {
    // The name dialog runs a modal loop: this panel may be gone, or stand for another device,
    // when the list returns.
    if (!alive.Alive()) return -1;
    // Asked after alive, since a destroyed panel fails this test as well and DropChanges needs a
    // living one. It also comes before the changed test, so a rebound panel is reset even when the
    // list reports nothing.
    if (!bound.Alive()) {
        DropChanges();
        return -1;
    }
    if ((listResult & CTL_RESULT_CHANGED) == 0) return -1;
    int result = -1;
    for (int slot = 0; slot < controls_.GetCount(); ++slot) {
        if (!controls_.IsChangedAt(slot)) continue;
        const int id = controls_.GetIdAt(slot);
        if (id >= kFirstButton && id < kFirstButton + kSnapshots) {
            result = OnButton(id);
        } else if (id >= kFirstName && id < kFirstName + kSnapshots) {
            if (device_ != nullptr)
                device_->SetSnapshotName(id - kFirstName, names_[id - kFirstName], clientId_, 0);
            controls_.InvalidateAll();
        } else if (id == kStore) {
            // Starts or stops the blinking at once instead of at the owner's next timer pass.
            Update();
        }
        // Cleared after the handler has run, so each change is applied once.
        controls_.TakeChanged(id, 1);
    }
    return result;
}

int CSnapshotPanel::OnMouse(ListPlatform& platform, unsigned msg, std::uintptr_t wParam,
                            std::intptr_t lParam) {
    // These copies live on the stack and can still be asked when the modal loop has destroyed the
    // panel.
    const LiveToken alive = alive_.Token(), bound = bound_.Token();
    const int listResult = controls_.HandleMessageWith(platform, msg, wParam, lParam);
    return ApplyChanges(listResult, alive, bound);
}

#ifdef _WIN32
int CSnapshotPanel::OnMouse(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const LiveToken alive = alive_.Token(), bound = bound_.Token();
    const int listResult = controls_.HandleMessage(hwnd, msg, wParam, lParam);
    return ApplyChanges(listResult, alive, bound);
}
#endif
