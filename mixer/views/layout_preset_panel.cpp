/*
 * Builds the panel's geometry for each zoom and turns the changes its control list reports into
 * store, recall and rename calls on the bound device. A message goes from OnMouse to controls_,
 * then to ApplyChanges, which walks the changed slots and calls OnButton or the device. Refresh
 * brings the names back from the device and releases the buttons. Bind can happen while the list
 * handles a message, so tokens taken beforehand decide whether the outcome still counts. Layout
 * takes the width from zoom_, so it has to run again after SetZoom.
 */
#include "views/layout_preset_panel.h"

#include <algorithm>
#include <cstdio>

#include "model/dev_settings.h"
#include "views/snapshot_panel_layout.h"

using namespace sv;
using sv::preset_panel::kCollapsedHeight;
using sv::preset_panel::kPanelWidth;

namespace {

constexpr int kControls = 17;
constexpr int kExpandedHeight[kZoomSets] = {149, 199, 278};
// The model takes names of up to 28 characters.
constexpr int kNameChars = 28;
// Leaves room for the terminating zero after the longest name.
static_assert(kNameChars < CLayoutPresetPanel::kNameSize);

constexpr std::uint32_t kNameFlags =
    CTL_FLAG_PROPORTIONAL | CTL_FLAG_TEXT_TRANSPARENT | CTL_FLAG_LEFT;

#define SV_LAYOUT_BUTTON(n) \
    { .id = n + 1, .name = "Layout Button " #n, .type = CTL_TYPE_BUTTON_TOGGLE, .max = 1 }
#define SV_LAYOUT_NAME(n)                                                                   \
    {                                                                                       \
        .id = n + 9, .name = "Layout Preset " #n, .type = CTL_TYPE_NAME, .max = kNameChars, \
        .flags = kNameFlags                                                                 \
    }

// With six buttons and six names, ids 8, 9, 16 and 17 do not occur, so a position in this table is
// not an id: position 8 holds id 10 and Store, id 18, is at position 14. MakeLayout fills its rows
// in the same order.
constexpr ControlRecord kTemplate[kControls] = {
    {.id = 0, .name = "Layouts Background", .type = CTL_TYPE_BACKGROUND, .bitmap = 7120},
    {.id = 1,
     .name = "Expand",
     .type = CTL_TYPE_BUTTON_TOGGLE,
     .bitmap = 7110,
     .value = 1,
     .max = 1,
     .flags = CTL_FLAG_ALWAYS_ENABLED},
    SV_LAYOUT_BUTTON(1),
    SV_LAYOUT_BUTTON(2),
    SV_LAYOUT_BUTTON(3),
    SV_LAYOUT_BUTTON(4),
    SV_LAYOUT_BUTTON(5),
    SV_LAYOUT_BUTTON(6),
    SV_LAYOUT_NAME(1),
    SV_LAYOUT_NAME(2),
    SV_LAYOUT_NAME(3),
    SV_LAYOUT_NAME(4),
    SV_LAYOUT_NAME(5),
    SV_LAYOUT_NAME(6),
    {.id = 18, .name = "Store", .type = CTL_TYPE_BUTTON_TOGGLE, .bitmap = 7110, .max = 1},
    {.id = 19, .name = "Show All", .type = CTL_TYPE_BUTTON_TOGGLE, .bitmap = 7110, .max = 1},
    {.id = 20, .name = "Routed Only", .type = CTL_TYPE_BUTTON_TOGGLE, .bitmap = 7110, .max = 1},
};

#undef SV_LAYOUT_BUTTON
#undef SV_LAYOUT_NAME

struct PresetLayout {
    ControlLayout rows[kControls];
};

// The header, then the two view switches; under them the six buttons, four in a line and two
// with Store in the next; then the six names one under the other across the whole width (a name
// beside another ran into it). A text field is as high as its font, so the lines are stacked in
// the pixels of the zoom with what room the names leave shared out between them.
PresetLayout MakeLayout(int zoom) {
    const preset_panel::Cells c(zoom, kExpandedHeight[0], kExpandedHeight[zoom]);
    PresetLayout l;
    l.rows[0] = {0, BMP_BACK_PANELS, 0, 0, 0, 0, kPanelWidth[zoom], kExpandedHeight[zoom], 1};
    l.rows[1] = c.Button(1, 4, 4, 1, 84);
    const int fontHeight = kFontHeights[zoom];
    const int buttonHeight = l.rows[1].h;
    const int names = CLayoutPresetPanel::kLayouts * fontHeight;
    int headerBottom = l.rows[1].y + buttonHeight;
    // What is left of the height once the header, three lines of buttons and the names have their
    // place; negative when they do not fit.
    int spare = kExpandedHeight[zoom] - headerBottom - 3 * buttonHeight - names;
    if (spare < 0) {
        // Tight (the largest zoom): the header moves to the top edge and, if still needed, the
        // lines of buttons lose a row of their bottom edge each.
        spare += l.rows[1].y;
        // The header gives up its top margin, so its bottom has to rise by the same amount before
        // y is cleared.
        headerBottom -= l.rows[1].y;
        l.rows[1].y = 0;
    }
    // Shares the shortfall among three lines, rounded up: with spare at -4 each line loses (2 + 4)
    // / 3 = 2 pixels, and the next statement brings spare to -4 + 6 = 2.
    const int lineHeight = spare < 0 ? buttonHeight - (2 - spare) / 3 : buttonHeight;
    spare += 3 * (buttonHeight - lineHeight);
    // Four gaps share the rest: above the switches, above both lines of buttons and above the
    // names. A spare of 10 gives 2 pixels each, a spare of 20 is held to 3.
    const int gap = std::clamp(spare / 4, 0, 3);
    const int switches = headerBottom + gap;
    const int line1 = switches + lineHeight + gap;
    const int line2 = line1 + lineHeight + gap;
    // The y of 0 passed to Button is a filler for the switches, the numbered buttons and Store;
    // the stacked pixel position replaces it.
    l.rows[15] = c.Button(CLayoutPresetPanel::kShowAll, 2, 6, 0, 40);
    l.rows[16] = c.Button(CLayoutPresetPanel::kRoutedOnly, 5, 46, 0, 40);
    l.rows[15].y = l.rows[16].y = switches;
    for (int k = 0; k < CLayoutPresetPanel::kLayouts; ++k) {
        ControlLayout& button = l.rows[2 + k];
        // For k = 5 the column is 5 % 4 = 1, so x is 25.5 before scaling, on the second line. Only
        // k = 4 and 5 use that line, which leaves the third column's place at 47 for Store.
        button = c.Button(CLayoutPresetPanel::kFirstButton + k, 0, 4 + 21.5 * (k % 4), 0, 20);
        button.y = k < 4 ? line1 : line2;
    }
    l.rows[14] = c.Button(CLayoutPresetPanel::kStore, 3, 47, 0, 41);
    l.rows[14].y = line2;
    // Button took the height from the bitmap; these rows need the height they were stacked with,
    // or they would overlap when it was reduced.
    for (int row : {2, 3, 4, 5, 6, 7, 14, 15, 16})
        l.rows[row].h = lineHeight;
    const int namesTop = line2 + lineHeight + gap;
    // Names never come closer than the font height, so they cannot overlap, and get at most 2
    // pixels more. With 60 pixels left and a font 9 high, 60 / 6 = 10 is used.
    const int pitch = std::clamp((kExpandedHeight[zoom] - namesTop) / CLayoutPresetPanel::kLayouts,
                                 fontHeight, fontHeight + 2);
    for (int k = 0; k < CLayoutPresetPanel::kLayouts; ++k) {
        ControlLayout& name = l.rows[8 + k];
        name = c.Text(CLayoutPresetPanel::kFirstName + k, 4, 0, 84);
        name.y = namesTop + pitch * k;
    }
    return l;
}

const PresetLayout& LayoutOf(int zoom) {
    // Built once on the first call and kept, so the returned reference stays valid.
    static const PresetLayout layouts[kZoomSets] = {MakeLayout(0), MakeLayout(1), MakeLayout(2)};
    return layouts[std::clamp(zoom, 0, kZoomSets - 1)];
}

}  // namespace

CLayoutPresetPanel::CLayoutPresetPanel() {
    controls_.Init(kTemplate, kControls, kControls, kPanelWidth[0], 0);
    controls_.ApplyLayout(LayoutOf(0).rows, kControls);
    for (int k = 0; k < kLayouts; ++k) {
        std::snprintf(names_[k], sizeof names_[k], "Layout %i", k + 1);
        // The list edits the name in this buffer: ApplyChanges reads the typed text straight from
        // names_.
        controls_.SetTextList(kFirstName + k, names_[k]);
    }
    controls_.SetOrigin(x_, y_);
}

// The device may be null; each use of it is guarded. The names shown stay as they are until
// Refresh runs.
void CLayoutPresetPanel::Bind(ClientId clientId, CDevSettings* device) {
    clientId_ = clientId;
    device_ = device;
    // A dialog still open for the former device must not act on this one.
    bound_.Renew();
}

void CLayoutPresetPanel::SetZoom(int zoom) {
    zoom_ = std::clamp(zoom, 0, kZoomSets - 1);
    controls_.ApplyLayout(LayoutOf(zoom_).rows, kControls);
}

int CLayoutPresetPanel::GetWidth() const {
    return kPanelWidth[zoom_];
}

int CLayoutPresetPanel::GetHeight() const {
    // Tested before the expanded state, so such a device gives the panel no height even when
    // expanded. Without a device the normal height applies.
    if (device_ != nullptr && device_->GetDeviceType() == kTypeWithoutLayouts) return 0;
    return IsExpanded() ? kExpandedHeight[zoom_] : kCollapsedHeight[zoom_];
}

int CLayoutPresetPanel::IsExpanded() const {
    return controls_.IsOn(kExpand);
}

void CLayoutPresetPanel::SetExpanded(int on) {
    controls_.SetOn(kExpand, on ? 1 : 0, 0);
}

int CLayoutPresetPanel::GetState() const {
    if (controls_.IsOn(kShowAll)) return kStateShowAll;
    if (controls_.IsOn(kRoutedOnly)) return kStateRoutedOnly;
    return kStateNormal;
}

int CLayoutPresetPanel::Layout(int x, int y, int right, int bottom, int clipLeft) {
    x_ = x;
    y_ = y;
    clipLeft_ = clipLeft;
    const int width = kPanelWidth[zoom_];
    int changed = controls_.SetSize(width, bottom - y);
    // The clip ends at the panel's own edge or the owner's, whichever comes first: at x = 900 with
    // width 92 and right = 950 it ends at 950, not 992.
    changed |= controls_.SetClipRect(clipLeft, y, std::min(right, x + width), bottom);
    changed |= controls_.SetOrigin(x, y);
    return changed;
}

void CLayoutPresetPanel::Refresh() {
    bool renamed = false;
    for (int k = 0; k < kLayouts; ++k) {
        // The last argument, 1, picks the layout names; the snapshot panel passes 0 here. Nonzero
        // is taken as a changed name.
        if (device_ != nullptr && device_->CopySnapshotName(k, names_[k], kNameSize, 1) != 0)
            renamed = true;
        // A numbered button is a toggle used as a push button, so it is released here and does not
        // show which layout is in use.
        controls_.SetOn(kFirstButton + k, 0, 0);
    }
    if (renamed) controls_.InvalidateAll();
}

void CLayoutPresetPanel::OnButton(int id) {
    const int k = id - kFirstButton;
    if (controls_.IsOn(kStore)) {
        if (device_ != nullptr) device_->StoreLayout(k);
        // Store serves one press only: it is switched off even without a device, and the next
        // press recalls.
        controls_.SetOn(kStore, 0, 0);
    } else if (device_ != nullptr) {
        device_->RecallLayout(k);
    }
    Refresh();
}

void CLayoutPresetPanel::DropChanges() {
    for (int slot = 0; slot < controls_.GetCount(); ++slot) {
        // Takes the pending changes without acting on them, so that the next message does not
        // apply them to the new device.
        if (controls_.IsChangedAt(slot)) controls_.TakeChanged(controls_.GetIdAt(slot), 1);
    }
    // A name typed for the former device goes back to the bound device's name.
    for (int k = 0; k < kLayouts; ++k)
        std::snprintf(names_[k], sizeof names_[k], "Layout %i", k + 1);
    Refresh();
    controls_.InvalidateAll();
}

int CLayoutPresetPanel::ApplyChanges(int listResult, const LiveToken& alive,
                                     const LiveToken& bound) {
    // The name dialog runs a modal loop: this panel may be gone, or stand for another device,
    // when the list returns.
    if (!alive.Alive()) return 0;
    // A destroyed panel fails this test too, so alive has to be asked first; otherwise DropChanges
    // would write to members that are gone.
    if (!bound.Alive()) {
        DropChanges();
        return 0;
    }
    if ((listResult & CTL_RESULT_CHANGED) == 0) return 0;
    int last = 0;
    for (int slot = 0; slot < controls_.GetCount(); ++slot) {
        if (!controls_.IsChangedAt(slot)) continue;
        const int id = controls_.GetIdAt(slot);
        const int on = controls_.IsOn(id);
        if (id >= kFirstButton && id < kFirstButton + kLayouts) {
            OnButton(id);
            // A store or recall ends Show All, while Routed Only stays as it was.
            controls_.SetOn(kShowAll, 0, 0);
        } else if (id >= kFirstName && id < kFirstName + kLayouts) {
            if (device_ != nullptr)
                device_->SetSnapshotName(id - kFirstName, names_[id - kFirstName], clientId_, 1);
            controls_.InvalidateAll();
        } else if (id == kStore) {
            Refresh();
            // Done whether Store was switched on or off, unlike the two switches, which clear the
            // others only when they go on.
            controls_.SetOn(kShowAll, 0, 0);
            controls_.SetOn(kRoutedOnly, 0, 0);
        } else if (id == kShowAll && on) {
            controls_.SetOn(kStore, 0, 0);
            controls_.SetOn(kRoutedOnly, 0, 0);
        } else if (id == kRoutedOnly && on) {
            controls_.SetOn(kStore, 0, 0);
            controls_.SetOn(kShowAll, 0, 0);
        }
        controls_.TakeChanged(id, 1);
        // Expand, or a switch going off, matches no branch above but is still reported here, so
        // the owner can react to it. With several changes the last slot wins.
        last = id;
    }
    return last;
}

int CLayoutPresetPanel::OnMouse(ListPlatform& platform, unsigned msg, std::uintptr_t wParam,
                                std::intptr_t lParam) {
    // Taken before the list runs, because its modal loop may destroy or rebind the panel; as local
    // copies they outlast it.
    const LiveToken alive = alive_.Token(), bound = bound_.Token();
    const int listResult = controls_.HandleMessageWith(platform, msg, wParam, lParam);
    return ApplyChanges(listResult, alive, bound);
}

#ifdef _WIN32
int CLayoutPresetPanel::OnMouse(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    const LiveToken alive = alive_.Token(), bound = bound_.Token();
    const int listResult = controls_.HandleMessage(hwnd, msg, wParam, lParam);
    return ApplyChanges(listResult, alive, bound);
}
#endif
