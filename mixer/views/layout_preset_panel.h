#pragma once
// CLayoutPresetPanel: the collapsible side panel of the mixer view that recalls and stores the
// model's six channel layouts (which channels are shown and remote-controlled). Six numbered
// buttons recall; "Store" turns the next press into a store; the name fields rename; two
// switches make the mixer view show every channel, or only the channels routed to the selected
// submix. Store and the two switches exclude one another. Placed, painted and fed messages by
// the mixer view. GUI thread only.

#include <cstdint>

#include "model/param_tables.h"
#include "ui/control_list.h"
#include "views/live_objects.h"

class CDevSettings;

class CLayoutPresetPanel {
public:
    static constexpr int kBackground = 0;
    static constexpr int kExpand = 1;
    static constexpr int kFirstButton = 2;  // layout k at kFirstButton + k
    static constexpr int kFirstName = 10;   // its name at kFirstName + k
    static constexpr int kStore = 18;
    static constexpr int kShowAll = 19;
    static constexpr int kRoutedOnly = 20;
    static constexpr int kLayouts = 6;
    static constexpr int kNameSize = 30;
    // GetState: what the mixer view shows.
    static constexpr int kStateNormal = 0;
    static constexpr int kStateShowAll = 1;
    static constexpr int kStateRoutedOnly = 2;
    // The device type that has no channel layouts to choose.
    static constexpr int kTypeWithoutLayouts = 5;

    CLayoutPresetPanel();

    void Bind(ClientId clientId, CDevSettings* device);
    void SetZoom(int zoom);
    int Zoom() const { return zoom_; }
    int GetWidth() const;
    // The expanded or collapsed height; 0 where the panel is not shown.
    int GetHeight() const;
    int IsExpanded() const;
    void SetExpanded(int on);
    int GetState() const;
    // As CSnapshotPanel::Layout.
    int Layout(int x, int y, int right, int bottom, int clipLeft);

    // Names from the model; the buttons off.
    void Refresh();
    // The owner's mouse and key messages. Returns the id of the last control this message
    // changed, or 0.
    int OnMouse(sv::ListPlatform& platform, unsigned msg, std::uintptr_t wParam,
                std::intptr_t lParam);
    int PaintTo(sv::ListCanvas& canvas, int all, int keepDirty) {
        return controls_.PaintTo(canvas, all, keepDirty);
    }
#ifdef _WIN32
    int OnMouse(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    int Paint(std::intptr_t surface, int all, int keepDirty) {
        return controls_.Paint(surface, all, keepDirty);
    }
#endif

    const char* Name(int k) const {
        return k >= 0 && k < kLayouts ? names_[k] : "";
    }
    CControlList& Controls() {
        return controls_;
    }
    const CControlList& Controls() const {
        return controls_;
    }
    // Stays valid while the panel lives and stays bound to the same device.
    sv::LiveToken Token() const {
        return bound_.Token();
    }

private:
    void OnButton(int id);
    int ApplyChanges(int listResult, const sv::LiveToken& alive, const sv::LiveToken& bound);
    void DropChanges();

    ClientId clientId_ = CLIENT_ID_NONE;
    CDevSettings* device_ = nullptr;  // not owned
    int zoom_ = 0;
    int x_ = -10000;
    int y_ = -10000;
    int clipLeft_ = -10000;
    CControlList controls_;
    // Eight like the snapshot names; six are used.
    char names_[8][kNameSize] = {};
    sv::LiveObject alive_;  // while the panel lives
    sv::LiveObject bound_;  // renewed with every Bind
};
