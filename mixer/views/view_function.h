#pragma once
// CSonvistaFunction: the base of the view functions that fill a mixer window (the channel view,
// function type 0, and the routing matrix, type 1). The window's function cache creates a
// function, attaches it to a device and loads its view state; the window then hands it every
// window message first, asks it to paint and to draw its changes on the view's 30 ms timer, and
// takes its title. The base keeps no mixer data: every value lives in the device model and is
// read and written through parameter addresses, under the client id of the hosting view.
//
// A subclass overrides what it supports; the base bodies do nothing or return a neutral value.
// The base also holds the right-mouse channel menu both views share:
//
//   LRESULT OnMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override {
//       if (msg == WM_RBUTTONDOWN && HitsStrip(lp, &channel, &row)) {
//           ShowContextMenu(hwnd, x, y, channel, row);   // modal: may delete this
//           return 1;
//       }
//       ...
//   }
//
// Registration with the model: AttachDevice registers the client id (with clientValue_, 1 for
// the matrix) and the base destructor unregisters it once; subclasses do neither themselves.

#include <windows.h>

#include <memory>

#include "model/dev_settings.h"
#include "ui/control_record.h"
#include "ui/gfx.h"

class CXmlSettingsDoc;

namespace sv {

// What a view function asks of the window view that hosts it. The host's identity is the
// function's client id, so every window has its own change flags in the model.
class FunctionHost {
public:
    // limitOnly: the frame's content size limit becomes w x h; otherwise the frame is fitted to
    // a client area of w x h. Returns 1.
    virtual int FitFrameToContent(int w, int h, int limitOnly) = 0;
    // The window's "Channel Layout" sheet on a section (0 inputs, 1 playbacks, 2 outputs) and
    // channel.
    virtual void OpenChannelLayout(int section, int channel) = 0;
    // The channel view's device menu: the name of the n-th device the window can show (out:
    // room for kDeviceNameMax characters; 1 when there is one), a device's display name (0 when
    // unknown), and switching the window to a device's mixer view (1 when it did). Switching may
    // delete or replace the calling function.
    virtual int GetListedDevice(int, char*) { return 0; }
    virtual int GetDeviceDisplayName(const char*, char*) { return 0; }
    virtual int ShowDevice(const char*) { return 0; }

protected:
    ~FunctionHost() = default;
};

inline ClientId ClientIdOf(const FunctionHost* host) {
    return reinterpret_cast<ClientId>(host);
}

}  // namespace sv

// Room GetWindowTitle may fill, terminator included.
inline constexpr int kWindowTitleSize = 200;
// The channel menu's rows; row 0 is always "Change Channel Layout".
inline constexpr int kContextMenuRows = 6;

class CSonvistaFunction {
public:
    CSonvistaFunction();
    virtual ~CSonvistaFunction();
    CSonvistaFunction(const CSonvistaFunction&) = delete;
    CSonvistaFunction& operator=(const CSonvistaFunction&) = delete;

    // ---- The thirteen operations, in slot order (destructor first) ----
    // The next draw repaints everything.
    virtual void InvalidateAll() {}
    // out holds kWindowTitleSize bytes.
    virtual void GetWindowTitle(char*) {}
    // link 0..7; toggle 0 only asks. Returns the current state.
    virtual int ToggleSubmixLink(int, BOOL) { return 0; }
    // toggle 0 only asks. Returns whether the control strip is hidden.
    virtual int ToggleControlStrip(BOOL) { return 0; }
    virtual void SaveState(CXmlSettingsDoc*, const char*, const char*) {}
    virtual void LoadState(const CXmlSettingsDoc*, const char*, const char*) {}
    // Stores the host (the client id) and the device, copies the name and registers the client
    // with the model. The first argument is not used.
    virtual void AttachDevice(int, sv::FunctionHost* host, CDevSettings* device,
                              const char* deviceName);
    // A full paint; returns the wanted client size (width << 16 | height), 0 for no wish.
    virtual int Paint(sv::GfxSurface, int, int, int, BOOL, int) { return 0; }
    // mode 1: what changed since the last draw. Returns the wanted client size or 0.
    virtual int Draw(sv::GfxSurface, int, int) { return 0; }
    // Every window message before the window's own handling; nonzero when handled.
    virtual int OnMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }
    // foreground: the window's frame is the foreground window.
    virtual void Poll(sv::GfxSurface, int, BOOL) {}
    // outputRow: an output's crosspoint row (output + 2), negative for the current one.
    virtual int SelectSubmix(int, BOOL) { return 0; }

    // ---- The channel menu ----
    // Builds and shows the menu for one channel (row: 0 input, 1 playback, 2 output) at x, y of
    // hwnd's client area and carries out the chosen item. The menu runs a modal loop: the
    // function may have been deleted when this returns, and nothing of it is used then.
    void ShowContextMenu(HWND hwnd, int x, int y, int channel, int row);
    // Fills the menu's rows for one channel; returns the highest item offered.
    int BuildContextMenu(int x, int y, int channel, int row);
    // Carries out one item for the channel of the last BuildContextMenu; -1 and items beyond
    // those offered do nothing.
    void ExecuteContextCommand(int item);

    const ControlRecord& MenuRecord() const { return menuRecord_; }
    const char* MenuRow(int row) const;
    sv::FunctionHost* Host() const { return host_; }
    ClientId GetClientId() const { return clientId_; }
    CDevSettings* Device() const { return device_; }
    const char* DeviceName() const { return deviceName_; }

protected:
    // "Korvan Sonvista FX: <device> - <rate>k" or "... - disconnected", and the model's warning.
    void FormatWindowTitle(char* out) const;

    int redrawAll_ = 0;
    ClientId clientId_ = CLIENT_ID_NONE;
    sv::FunctionHost* host_ = nullptr;
    CDevSettings* device_ = nullptr;  // not owned
    char deviceName_[kDeviceNameMax] = {};
    // The value the client is registered with (the matrix registers with 1).
    int clientValue_ = 0;
    int copySourceChannel_ = -1;
    int copySourceSection_ = 0;
    int copyOutput_ = -1;
    int clickedRow_ = -1;
    int clickedChannel_ = 0;
    int clickedIsMirror_ = 0;
    ControlRecord menuRecord_{};
    char menuRows_[kContextMenuRows][kTextRowChars] = {};
    int noFx_ = 0;

private:
    int BuildSourceMenu(int channel, int row);
    int BuildOutputMenu(int output);
    void ExecuteSourceCommand(int item);
    void ExecuteOutputCommand(int item);
    void ChannelName(int section, int channel, char (&out)[kTextRowChars]);
    void SetMirrorTo(int output, float value);
    bool IsTalkOrListen(int channel) const;

    int registered_ = 0;
    // Cleared by the destructor: the channel menu asks it after its modal loop.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

// The function a window shows for a device until a function type has its own view: the device's
// title and an empty area.
class CEmptyFunction : public CSonvistaFunction {
public:
    void GetWindowTitle(char* out) override { FormatWindowTitle(out); }
    int Paint(sv::GfxSurface surface, int width, int height, int partial, BOOL moved,
              int zoom) override;
};
