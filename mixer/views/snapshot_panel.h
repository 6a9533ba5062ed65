#pragma once
// CSnapshotPanel: the collapsible side panel that recalls and stores the model's eight
// snapshots ("mixes"). Eight numbered buttons recall; "Store" turns the next button press into
// a store; the name fields rename. The mixer view and the routing matrix own one each: they
// place it (Layout), paint it (Paint / PaintTo) and feed it mouse messages (OnMouse), and call
// Update on their timer pass. GUI thread only.

#include <cstdint>

#include "model/param_tables.h"
#include "ui/control_list.h"
#include "views/live_objects.h"

class CDevSettings;

class CSnapshotPanel {
public:
    static constexpr int kBackground = 0;
    static constexpr int kExpand = 1;
    static constexpr int kFirstButton = 2;  // snapshot k at kFirstButton + k
    static constexpr int kFirstName = 10;   // its name at kFirstName + k
    static constexpr int kStore = 18;
    static constexpr int kSnapshots = 8;
    static constexpr int kNameSize = 30;
    // OnMouse: the snapshot index, with this bit when it was recalled rather than stored.
    static constexpr int kRecalled = 0x100;

    CSnapshotPanel();

    void Bind(ClientId clientId, CDevSettings* device);
    void SetZoom(int zoom);
    int Zoom() const { return zoom_; }
    int GetWidth() const;
    int GetHeight() const;
    int IsExpanded() const;
    // Places the panel at (x, y) with its bottom at `bottom`, drawn no further right than
    // `right` nor left of `clipLeft`. Nonzero when anything changed.
    int Layout(int x, int y, int right, int bottom, int clipLeft);

    // Follows the model: lit and blinking buttons, names.
    void Update();
    // The owner's mouse and key messages. Returns the snapshot stored (k) or recalled
    // (k | kRecalled) by this message, or -1 when none was.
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
        return k >= 0 && k < kSnapshots ? names_[k] : "";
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
    int OnButton(int id);
    // Applies the controls the list changed; the last OnButton result or -1.
    int ApplyChanges(int listResult, const sv::LiveToken& alive, const sv::LiveToken& bound);
    // Drops what the list changed for a device the panel no longer shows.
    void DropChanges();

    ClientId clientId_ = CLIENT_ID_NONE;
    CDevSettings* device_ = nullptr;  // not owned
    int zoom_ = 0;
    int x_ = -10000;
    int y_ = -10000;
    int clipLeft_ = -10000;
    CControlList controls_;
    char names_[kSnapshots][kNameSize] = {};
    sv::LiveObject alive_;  // while the panel lives
    sv::LiveObject bound_;  // renewed with every Bind
};
