#pragma once
// The window base of the framework: one object per window, messages delivered through the
// object's message map, and the object's end tied to the window's end.
//
// Use:
//   class CTrayWnd : public sv::Window {
//       const sv::MessageMap* GetMessageMap() const override;   // WM_TIMER, WM_CREATE, ...
//   };
//   sv::RegisterWindowClass("SonvistaTray", 0, nullptr, nullptr, nullptr);
//   tray->Create(WS_EX_CLIENTEDGE, "SonvistaTray", "", 0, 0, 0, 0, 0, nullptr, nullptr);
//
// Delivery order for a message: PreviewMessage (views use it to hand every message to their view
// function first), then WM_COMMAND / WM_NOTIFY / WM_INITMENUPOPUP routing, then the message map,
// then the default handling of the window's class (CallDefault). WindowProc is virtual for the
// rare class that must see messages around all of that.
//
// Lifetime: a window object created with new and marked SetAutoDelete(true) deletes itself after
// its window's last message (WM_NCDESTROY); it is never deleted while one of its handlers still
// runs (a handler that destroys its own window returns safely). Objects without auto delete are
// owned by their creator, which must keep them until the window is gone.

#include <windows.h>

#include "framework/command_target.h"

namespace sv {

// Registers a window class whose windows the framework's objects run. Registering a name twice
// is harmless. Returns the class atom, 0 on failure.
ATOM RegisterWindowClass(const char* name, UINT style, HICON icon, HCURSOR cursor, HBRUSH brush);

// The class the framework uses when Create is given no class name (double clicks, arrow cursor,
// no background brush).
const char* DefaultWindowClass();

class Window : public CommandTarget {
public:
    Window() = default;
    ~Window() override;

    HWND Handle() const { return hwnd_; }
    // The framework object of a window, or null for windows the framework does not run.
    static Window* FromHandle(HWND hwnd);

    // Creates the window. A class registered through RegisterWindowClass (or none: the default
    // class) is run from its first message; any other class (system controls) is taken over
    // right after creation. Returns false when the window could not be created.
    bool Create(DWORD exStyle, const char* className, const char* title, DWORD style, int x, int y,
                int width, int height, HWND parent, HMENU menuOrId);
    // Takes over an existing window (a dialog's control); the object does not own it.
    bool Attach(HWND hwnd);
    // Gives the window back to its own procedure; the window lives on.
    void Detach();

    virtual BOOL DestroyWindow();

    void SetAutoDelete(bool on) { autoDelete_ = on; }

    // Messages the application's loop is about to dispatch to this window or its children;
    // true when the message was used (for example as an accelerator) and must not be dispatched.
    virtual BOOL PreTranslateMessage(MSG* msg);

    // The default handling of the message being handled (the class's procedure).
    LRESULT CallDefault(UINT msg, WPARAM wp, LPARAM lp);
    LRESULT Send(UINT msg, WPARAM wp = 0, LPARAM lp = 0) {
        return ::SendMessageA(hwnd_, msg, wp, lp);
    }

    // Commands without a handler here go on to the application.
    bool RouteCommand(UINT id) override;
    bool RouteUpdate(CommandUI& ui) override;

    // Entry of the framework's window procedures.
    static LRESULT Deliver(Window* w, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

    // What PreviewMessage decided (see there).
    enum class Preview { kPass, kDefault, kHandled };

protected:
    // Sees every message first. kPass: normal delivery; kDefault: skip the map, default handling;
    // kHandled: the message is done with *result.
    virtual Preview PreviewMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);
    virtual LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp);
    // Map lookup and command routing without the preview; false when nothing took the message.
    bool RouteMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result);
    // After WM_NCDESTROY, when the window is gone: the object no longer has a handle.
    virtual void PostNcDestroy();
    // A dialog's procedure tells "not handled" apart from a result; windows call the class.
    virtual LRESULT DefaultResult(UINT msg, WPARAM wp, LPARAM lp) {
        return CallDefault(msg, wp, lp);
    }

    // A command or a menu update that reached this window: by default RouteCommand/RouteUpdate.
    virtual bool HandleCommand(UINT id) { return RouteCommand(id); }
    virtual bool HandleUpdate(CommandUI& ui) { return RouteUpdate(ui); }
    // Runs the update handlers of a pop-up menu's items through HandleUpdate.
    void UpdateMenuItems(HMENU menu);

    // Binds the object to a window that already runs the framework's procedure (a dialog).
    bool Bind(HWND hwnd);

private:
    friend struct WindowAccess;
    void Forget();

    HWND hwnd_ = nullptr;
    WNDPROC previousProc_ = nullptr;  // for windows taken over from another procedure
    bool autoDelete_ = false;
    bool created_ = false;  // made by Create: destroyed with the object when still there
};

namespace detail {
// The object whose window is being created on this thread; its window's first message binds it.
Window*& WindowBeingCreated();
}  // namespace detail

}  // namespace sv
