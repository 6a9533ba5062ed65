#pragma once
// CGroupsPanel: the collapsible panel of twelve mute, solo and fader group buttons that the
// channel view and the routing matrix show. A group button switches its group; "assign" lets
// the user choose a group to assign channels to, "clear" removes a group's assignments.
// GUI thread only.

#include <cstdint>

#include "model/param_tables.h"
#include "ui/control_list.h"

class CDevSettings;

class CGroupsPanel {
public:
    // Control ids of the panel's template.
    static constexpr int kBackground = 0;
    static constexpr int kExpand = 1;
    static constexpr int kFirstGroup = 2;
    static constexpr int kLastGroup = 13;
    static constexpr int kClear = 14;
    static constexpr int kAssign = 15;
    // editState: 0 normal, -1 clearing, 16 choosing a group to assign, 1..12 a group chosen.
    static constexpr int kEditNormal = 0;
    static constexpr int kEditClearing = -1;
    static constexpr int kEditChoosing = 16;

    CGroupsPanel();

    void Bind(ClientId clientId, CDevSettings* device, int hideAssign);
    void SetZoom(int level);
    int GetHeight() const;
    int IsExpanded() const;
    int Layout(int x, int y, int right, int bottom, int clipLeft);
    void Refresh();
    int RefreshAll();
    int HandleMessageWith(sv::ListPlatform& platform, unsigned msg, std::uintptr_t wParam,
                          std::intptr_t lParam);
#ifdef _WIN32
    int HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
#endif
    // Painting is the list's: Controls().Paint(surface, all, keepDirty).
    CControlList& Controls() {
        return controls_;
    }
    int EditState() const {
        return editState_;
    }
    int SelectedGroup() const {
        return selectedGroup_;
    }

    // The crosspoint group bit and the global on/off parameter of group button b (2..13).
    static int GroupBitOf(int button);
    static int GlobalParamOf(int button) {
        return button + 1;
    }

private:
    void OnButton(int button);
    void OnClear();
    void OnAssign();
    int HandleChanges(int result);
    bool InUse(int groupBit) const;
    void SetGlobal(int param, float value);

    ClientId clientId_ = CLIENT_ID_NONE;
    CDevSettings* device_ = nullptr;  // not owned
    int zoom_ = 0;
    int x_ = -10000;
    int y_ = -10000;
    int right_ = -10000;
    CControlList controls_;
    int selectedGroup_ = 0;
    int editState_ = kEditNormal;
};
