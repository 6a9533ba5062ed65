/*
 * Ties a C++ object to a window and carries the window's messages to it. Create leaves the object
 * in a per-thread slot, the first message picks it up there and Attach records it as a window
 * property; later messages find it through FromHandle. Deliver then runs WindowProc, which asks
 * PreviewMessage, next RouteMessage and last the default handling. Windows of other classes have
 * their procedure replaced, and the old one, kept in previousProc_, serves as their default.
 * WM_NCDESTROY ends the binding, and after it the object may be deleted.
 */
#include "framework/window.h"

#include "framework/application.h"

namespace sv {

namespace {

// The object of a window is kept in a window property, so the window's own user data stays free
// for the application (the mixer frames keep a tag there that other instances look for).
constexpr char kObjectProp[] = "sv.Window";

LRESULT CALLBACK FrameworkWndProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Window* w = Window::FromHandle(hwnd);
    if (w == nullptr) {
        Window*& creating = detail::WindowBeingCreated();
        // No object and none being created: the window was detached or made outside Create, so it
        // gets plain default handling.
        if (creating == nullptr) return ::DefWindowProcA(hwnd, msg, wp, lp);
        w = creating;
        // Emptied before the message is delivered, because its handler may create further windows,
        // and those must not bind to this object.
        creating = nullptr;
        if (!w->Attach(hwnd)) return ::DefWindowProcA(hwnd, msg, wp, lp);
    }
    return Window::Deliver(w, hwnd, msg, wp, lp);
}

}  // namespace

namespace detail {
// Returned by reference so that Create and the window procedure share one slot; being per thread,
// creations on different threads do not mix.
Window*& WindowBeingCreated() {
    static thread_local Window* creating = nullptr;
    return creating;
}
}  // namespace detail

ATOM RegisterWindowClass(const char* name, UINT style, HICON icon, HCURSOR cursor, HBRUSH brush) {
    WNDCLASSA wc = {};
    wc.style = style;
    wc.lpfnWndProc = FrameworkWndProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.hIcon = icon;
    wc.hCursor = cursor;
    wc.hbrBackground = brush;
    wc.lpszClassName = name;
    ATOM atom = ::RegisterClassA(&wc);
    if (atom != 0) return atom;
    WNDCLASSA existing = {};
    // Registration fails for a name already taken; the lookup is then nonzero, so a repeated call
    // still counts as success. It gives 0 when the class does not exist.
    return static_cast<ATOM>(::GetClassInfoA(wc.hInstance, name, &existing));
}

const char* DefaultWindowClass() {
    // A static local, so the class is registered on the first call and the result is kept for
    // later ones.
    static const ATOM atom = RegisterWindowClass("SvWindow", CS_DBLCLKS, nullptr,
                                                 ::LoadCursorA(nullptr, IDC_ARROW), nullptr);
    return atom != 0 ? "SvWindow" : nullptr;
}

Window::~Window() {
    if (hwnd_ == nullptr) return;
    // Detach clears both members, so they are copied first. Detaching before the window is
    // destroyed keeps its last messages away from an object whose derived parts are already gone.
    // Windows that were merely attached live on.
    HWND hwnd = hwnd_;
    const bool created = created_;
    Detach();
    if (created) ::DestroyWindow(hwnd);
}

Window* Window::FromHandle(HWND hwnd) {
    if (hwnd == nullptr) return nullptr;
    return static_cast<Window*>(::GetPropA(hwnd, kObjectProp));
}

bool Window::Create(DWORD exStyle, const char* className, const char* title, DWORD style, int x,
                    int y, int width, int height, HWND parent, HMENU menuOrId) {
    if (hwnd_ != nullptr) return false;
    if (className == nullptr) className = DefaultWindowClass();
    if (className == nullptr) return false;
    Window*& creating = detail::WindowBeingCreated();
    // Creations can nest when a handler creates another window, so the earlier occupant is put
    // back afterwards. This also empties the slot when the class never ran the framework's
    // procedure.
    Window* const outer = creating;
    creating = this;
    HWND hwnd = ::CreateWindowExA(exStyle, className, title, style, x, y, width, height, parent,
                                  menuOrId, ::GetModuleHandleA(nullptr), nullptr);
    creating = outer;
    if (hwnd == nullptr) return false;
    // System classes (controls) are taken over once they exist.
    if (hwnd_ == nullptr && !Attach(hwnd)) {
        ::DestroyWindow(hwnd);
        return false;
    }
    created_ = true;
    return true;
}

bool Window::Bind(HWND hwnd) {
    // Keeps the pairing one to one: an object runs one window at a time, and a window has one
    // object.
    if (hwnd == nullptr || hwnd_ != nullptr || FromHandle(hwnd) != nullptr) return false;
    if (!::SetPropA(hwnd, kObjectProp, this)) return false;
    hwnd_ = hwnd;
    return true;
}

bool Window::Attach(HWND hwnd) {
    if (!Bind(hwnd)) return false;
    const auto proc = reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hwnd, GWLP_WNDPROC));
    // A window already on the framework's procedure keeps previousProc_ null. CallDefault reads
    // that as DefWindowProc; storing the framework's own procedure here would make default
    // handling call itself.
    if (proc != FrameworkWndProc) {
        previousProc_ = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrA(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(FrameworkWndProc)));
    }
    return true;
}

void Window::Detach() {
    if (hwnd_ == nullptr) return;
    if (previousProc_ != nullptr) {
        ::SetWindowLongPtrA(hwnd_, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previousProc_));
        previousProc_ = nullptr;
    }
    // Comes last because restoring the procedure still needs hwnd_.
    Forget();
}

void Window::Forget() {
    if (hwnd_ != nullptr) ::RemovePropA(hwnd_, kObjectProp);
    hwnd_ = nullptr;
    // With the flag cleared, a later Attach to some other window does not make the destructor
    // destroy that one.
    created_ = false;
}

BOOL Window::DestroyWindow() {
    if (hwnd_ == nullptr) return FALSE;
    return ::DestroyWindow(hwnd_);
}

BOOL Window::PreTranslateMessage(MSG*) {
    return FALSE;
}

LRESULT Window::CallDefault(UINT msg, WPARAM wp, LPARAM lp) {
    // A handler may have destroyed or detached its window before asking for the default handling.
    if (hwnd_ == nullptr) return 0;
    if (previousProc_ != nullptr) return ::CallWindowProcA(previousProc_, hwnd_, msg, wp, lp);
    return ::DefWindowProcA(hwnd_, msg, wp, lp);
}

bool Window::RouteCommand(UINT id) {
    // The object's own map comes first; the application is asked just when that finds no handler.
    if (DispatchCommand(id)) return true;
    Application* app = GetApplication();
    return app != nullptr && app->DispatchCommand(id);
}

bool Window::RouteUpdate(CommandUI& ui) {
    if (DispatchUpdate(ui)) return true;
    Application* app = GetApplication();
    return app != nullptr && app->DispatchUpdate(ui);
}

LRESULT Window::Deliver(Window* w, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Spans the whole method, since w is used again after WindowProc returns, even when a handler
    // has destroyed the window.
    BusyScope busy(w);
    const LRESULT result = w->WindowProc(msg, wp, lp);
    // The handle is compared because a handler may have detached the object, which then no longer
    // belongs to this window.
    if (msg == WM_NCDESTROY && w->hwnd_ == hwnd) {
        // A taken-over window's own procedure has already run; nothing else will reach us.
        w->previousProc_ = nullptr;
        w->Forget();
        if (Application* app = GetApplication()) app->NoteWindowGone(w);
        // Last, since with auto delete it asks for the object's deletion. By now Handle() is null
        // and the application has been told.
        w->PostNcDestroy();
    }
    return result;
}

Window::Preview Window::PreviewMessage(UINT, WPARAM, LPARAM, LRESULT*) {
    return Preview::kPass;
}

LRESULT Window::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    LRESULT result = 0;
    switch (PreviewMessage(msg, wp, lp, &result)) {
        case Preview::kHandled: return result;
        case Preview::kDefault: return DefaultResult(msg, wp, lp);
        case Preview::kPass: break;
    }
    if (RouteMessage(msg, wp, lp, &result)) return result;
    return DefaultResult(msg, wp, lp);
}

bool Window::RouteMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    *result = 0;
    if (msg == WM_COMMAND) {
        const UINT id = LOWORD(wp);
        const UINT code = HIWORD(wp);
        // lp is the control's window, or 0 for menus and accelerators. A command that nobody takes
        // falls through to the lookup at the end, where a plain WM_COMMAND entry can still catch
        // it.
        if (lp != 0) {
            if (const MessageMapEntry* e = FindEntry(EntryKind::kControl, id, code)) {
                e->thunk(this, id, wp, lp, nullptr);
                return true;
            }
            // A button click is also a command.
            if (code == BN_CLICKED && HandleCommand(id)) return true;
        } else if (HandleCommand(id)) {  // menu (code 0) or accelerator (code 1)
            return true;
        }
    } else if (msg == WM_NOTIFY && lp != 0) {
        const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
        const auto code = static_cast<UINT>(hdr->code);
        if (const MessageMapEntry* e = FindEntry(EntryKind::kNotify, hdr->idFrom, code)) {
            *result = e->thunk(this, 0, wp, lp, nullptr);
            return true;
        }
    } else if (msg == WM_INITMENUPOPUP && HIWORD(lp) == 0) {
        UpdateMenuItems(reinterpret_cast<HMENU>(wp));
    }
    if (const MessageMapEntry* e = FindEntry(EntryKind::kMessage, msg, 0)) {
        *result = e->thunk(this, msg, wp, lp, nullptr);
        return true;
    }
    return false;
}

void Window::UpdateMenuItems(HMENU menu) {
    // An update handler may destroy this object, so the loop asks the watch before it touches a
    // member again.
    const Watch<Window> self(this);
    int count = ::GetMenuItemCount(menu);
    for (int i = 0; i < count && self;) {
        const UINT id = ::GetMenuItemID(menu, i);
        if (id == 0 || id == static_cast<UINT>(-1)) {  // separator or pop-up
            ++i;
            continue;
        }
        CommandUI ui(menu, static_cast<UINT>(i), id);
        HandleUpdate(ui);
        // Handlers may delete or append items: take the count anew.
        count = ::GetMenuItemCount(menu);
        // After a deletion the next item has moved into this position: with item 1 gone, the
        // former item 2 is now at 1, and advancing would skip it.
        if (!ui.Deleted()) ++i;
    }
}

void Window::PostNcDestroy() {
    // Without auto delete the object stays with its creator and can be used for another Create.
    if (autoDelete_) DeleteWhenIdle();
}

}  // namespace sv
