#pragma once
// CControlStrip: the top of the channel view's sidebar. The device's name (a press on it opens
// the menu of devices), the effects load ring, undo and redo, the global mute, solo and
// free-fader-group buttons, and the view options (routing mode, level meters, what is shown).
// The channel view owns it: places it (Layout), paints it, feeds it messages (OnMouse) and
// follows the model with Refresh on every poll. What the strip does to the model it does
// itself; what concerns the view (another device, relayout, names, routing mode) it reports in
// OnMouse's result for the owner to act on. GUI thread only.

#include <cstdint>

#include "model/param_tables.h"
#include "ui/control_list.h"
#include "views/live_objects.h"

class CDevSettings;

class CControlStrip {
public:
    static constexpr int kBackTop = 1;
    static constexpr int kBackOptions = 2;
    static constexpr int kDevice = 3;
    static constexpr int kDspLoad = 5;
    static constexpr int kMeterPre = 6;
    static constexpr int kMeterPost = 7;
    static constexpr int kMeterGroup = 8;
    static constexpr int kRms = 9;
    static constexpr int kNames = 10;
    static constexpr int kTwoRow = 11;
    static constexpr int kShowFx = 12;
    static constexpr int kSubmix = 13;
    static constexpr int kFree = 14;
    static constexpr int kTrim = 15;
    static constexpr int kRoutingGroup = 16;
    static constexpr int kMute = 49;
    static constexpr int kSolo = 50;
    static constexpr int kFreeFader = 51;
    static constexpr int kUndo = 52;
    static constexpr int kRedo = 53;
    static constexpr int kOptionsOpen = 61;
    static constexpr int kMaxDevices = 15;
    static constexpr int kNameSize = 30;

    // OnMouse result bits: what the owner does after the message.
    static constexpr int kModelChanged = 0x1;
    static constexpr int kDeviceChosen = 0x2;  // ChosenDevice() names the row
    static constexpr int kFxToggled = 0x4;     // the ring was clicked on a device with effects
    static constexpr int kNamesChanged = 0x8;  // every strip re-reads its name
    static constexpr int kTwoRowChanged = 0x10;
    static constexpr int kTrimChanged = 0x20;
    static constexpr int kRoutingChanged = 0x40;
    static constexpr int kResetFreeDestinations = 0x80;  // Ctrl held while choosing FREE
    static constexpr int kRelayout = 0x100;              // the view options opened or closed
    static constexpr int kOptionChanged = 0x200;         // RMS, POST FX or FX switched

    // The model feature bit of devices whose meters switch between pre and post effects.
    static constexpr std::uint32_t kFeatureHwPrePost = 0x40;

    CControlStrip();

    void Bind(ClientId clientId, CDevSettings* device);
    void SetZoom(int zoom);
    int Zoom() const { return zoom_; }
    int GetWidth() const;
    // The open or closed height by the view options button.
    int GetHeight() const;
    int Layout(int x, int y, int right, int bottom, int clipLeft);

    // The device's display name, and the names the device menu offers (at most 15) with the
    // current one.
    void SetDisplayName(const char* name);
    void SetDeviceNames(const char* const* names, int count, int current);
    int ChosenDevice() const { return chosenDevice_; }

    // Follows the model: M, S, F, undo and redo, POST FX, the effects load.
    void Refresh();
    // The owner's messages; ctrl: whether Ctrl is held. Returns the k* bits above.
    int OnMouse(sv::ListPlatform& platform, unsigned msg, std::uintptr_t wParam,
                std::intptr_t lParam, int ctrl);
    int PaintTo(sv::ListCanvas& canvas, int all, int keepDirty) {
        return controls_.PaintTo(canvas, all, keepDirty);
    }
#ifdef _WIN32
    // Through the list's own Win32 menus; Ctrl from the message's key state.
    int OnMouse(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    int Paint(std::intptr_t surface, int all, int keepDirty) {
        return controls_.Paint(surface, all, keepDirty);
    }
#endif

    // The options, as the view saves them.
    int RoutingMode() const;  // 0 submix, 1 free
    int PostFx() const;
    int IsOn(int id) const {
        return controls_.IsOn(id);
    }
    void SetOption(int id, int on);
    // Devices without effects have no FX option: it is switched off and hidden.
    void SetHasEffects(int has);

    CControlList& Controls() {
        return controls_;
    }
    const CControlList& Controls() const {
        return controls_;
    }
    sv::LiveToken Token() const {
        return bound_.Token();
    }

private:
    int ApplyChanges(int ctrl);
    // The list takes the message through `handle` (list result); the rest is the strip's.
    template <class Handle>
    int Dispatch(Handle&& handle, unsigned msg, std::intptr_t lParam, int ctrl);
    int OnDevicePress(unsigned msg, std::intptr_t lParam);
    int InUse(int groupBit) const;
    void SetGlobal(int param, float value);

    ClientId clientId_ = CLIENT_ID_NONE;
    CDevSettings* device_ = nullptr;  // not owned
    int zoom_ = 0;
    int x_ = -10000;
    int y_ = -10000;
    CControlList controls_;
    char displayName_[kNameSize] = {};
    char deviceRows_[kMaxDevices * kTextRowChars] = {};
    int deviceCount_ = 0;
    int currentDevice_ = 0;
    int chosenDevice_ = -1;
    int hasEffects_ = 1;
    sv::LiveObject alive_;  // while the strip lives
    sv::LiveObject bound_;  // renewed with every Bind
};
