/*
 * Ties the outer frame of a mixer window to the content size its view asks for. FitToContent and
 * SetMaxContentSize turn client sizes into frame sizes and keep them in rules_, which the sizing
 * and min/max handlers apply while the user drags. The two user options are read from g_PrefsDoc
 * before the window is created and put back there on each toggle. Activation, focus, close and
 * destruction are reported to the application object, which may be null and is looked up anew each
 * time.
 */
#include "app/main_frame.h"

#include "app/app_globals.h"
#include "app/mfc_view.h"
#include "app/preferences.h"
#include "app/single_instance.h"
#include "app/win_handler.h"
#include "res/resource.h"

namespace {

// Caption, system menu, sizing border, minimise box and the add-to-title flag; no maximise box.
constexpr DWORD kFrameStyle =
    WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | sv::kFrameAddToTitle;
constexpr char kSettingsGroup[] = "Settings";

sv::WinRect ToWinRect(const RECT& r) {
    return {r.left, r.top, r.right, r.bottom};
}

}  // namespace

BOOL CMainFrame::PreCreateWindow(CREATESTRUCTA& cs) {
    if (!FrameWindow::PreCreateWindow(cs)) return FALSE;
    // Read before WM_CREATE arrives, because OnCreateMsg already applies alwaysOnTop_ to the new
    // window.
    alwaysOnTop_ = g_PrefsDoc.GetInt(kPreferencesName, kSettingsGroup, "AllwaysOnTop", 0);
    deactivateScreenSaver_ =
        g_PrefsDoc.GetInt(kPreferencesName, kSettingsGroup, "DeactivateScreenSaver", 0);
    // Set after the base call, so it replaces whatever style the base put there.
    cs.style = kFrameStyle;
    return TRUE;
}

BOOL CMainFrame::LoadFrame(UINT resourceId, DWORD style, HWND parent, sv::CreateContext* context) {
    // The add-to-title flag is taken out of the caller's style before the base class sees it.
    if (!FrameWindow::LoadFrame(resourceId, style & ~sv::kFrameAddToTitle, parent, context))
        return FALSE;
    sv::Application* app = sv::GetApplication();
    // Only the first frame becomes the main window; later frames leave that choice alone.
    if (app != nullptr && app->GetMainWindow() == nullptr) app->SetMainWindow(this);
    ::SetWindowLongPtrA(Handle(), GWLP_USERDATA, MAINFRAME_USERDATA_TAG);
    return TRUE;
}

BOOL CMainFrame::DestroyWindow() {
    // The application must forget the frame before the base call destroys its window.
    if (CWinHandler* app = TheApp()) app->RemoveFrame(this);
    return FrameWindow::DestroyWindow();
}

void CMainFrame::ActivateFrame(int showCmd) {
    if (CWinHandler* app = TheApp()) app->NoteActiveFrame(this);
    FrameWindow::ActivateFrame(showCmd);
}

void CMainFrame::OnUpdateFrameTitle(BOOL) {
    // The bare application title; the view sets the real one.
    FrameWindow::OnUpdateFrameTitle(titleFlag_);
}

const sv::MessageMap* CMainFrame::GetMessageMap() const {
    static constexpr sv::MessageMapEntry kEntries[] = {
        sv::OnMessage<WM_CREATE, &CMainFrame::OnCreateMsg>(),
        sv::OnMessage<WM_SETFOCUS, &CMainFrame::OnSetFocusMsg>(),
        sv::OnMessage<WM_CLOSE, &CMainFrame::OnCloseMsg>(),
        sv::OnMessage<WM_SIZING, &CMainFrame::OnSizingMsg>(),
        sv::OnMessage<WM_GETMINMAXINFO, &CMainFrame::OnGetMinMaxInfo>(),
        sv::OnCommand<ID_CLOSE_WINDOW, &CMainFrame::OnCloseWindow>(),
        sv::OnCommand<ID_ALWAYS_ON_TOP, &CMainFrame::OnAlwaysOnTop>(),
        sv::OnCommand<ID_DEACTIVATE_SCREENSAVER, &CMainFrame::OnDeactivateScreensaver>(),
        sv::OnUpdate<ID_ALWAYS_ON_TOP, &CMainFrame::OnUpdateAlwaysOnTop>(),
        sv::OnUpdate<ID_DEACTIVATE_SCREENSAVER, &CMainFrame::OnUpdateDeactivateScreensaver>(),
    };
    // Built once, on the first call, and linked to the base class's map.
    static const sv::MessageMap kMap{FrameWindow::GetMessageMap(), kEntries};
    return &kMap;
}

LRESULT CMainFrame::WindowProc(UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
        case WM_SYSCOMMAND:
            // Windows uses the low four bits of the command itself, so they are masked off before
            // comparing: 0xF142 & 0xFFF0 gives 0xF140, SC_SCREENSAVE. Returning without the base
            // call keeps the default handling from starting the screen saver or switching the
            // monitor off.
            if (deactivateScreenSaver_ != 0 &&
                ((wp & 0xFFF0) == SC_SCREENSAVE || (wp & 0xFFF0) == SC_MONITORPOWER))
                return 1;
            break;
        case sv::WM_APP_OPENFILE:
            if (CWinHandler* app = TheApp()) return app->ReceiveHandOver(this);
            return 1;
        case WM_ENDSESSION:
            // Only a session that really ends: a cancelled log-off keeps the program as it is.
            if (wp != 0) {
                if (CWinHandler* app = TheApp()) app->SaveAllAndClose(0);
            }
            return 0;
        default: break;
    }
    return FrameWindow::WindowProc(msg, wp, lp);
}

LRESULT CMainFrame::OnCreateMsg(WPARAM wp, LPARAM lp) {
    // A result of -1 from WM_CREATE makes Windows give up creating the window, so it is passed on
    // unchanged.
    if (FrameWindow::OnCreate(wp, lp) == -1) return -1;
    ApplyTopMost();
    return 0;
}

LRESULT CMainFrame::OnSetFocusMsg(WPARAM wp, LPARAM lp) {
    FrameWindow::OnSetFocus(wp, lp);
    if (CWinHandler* app = TheApp()) app->NoteActiveFrame(this);
    return 0;
}

LRESULT CMainFrame::OnCloseMsg(WPARAM wp, LPARAM lp) {
    CWinHandler* app = TheApp();
    if (app != nullptr) app->NoteActiveFrame(this);
    // Without an application object nobody can count the windows, so the frame is hidden in that
    // case too.
    if (app == nullptr || app->HasSingleWindow()) {
        // The last window is only hidden: the program lives on in the notification area.
        ::ShowWindow(Handle(), SW_HIDE);
        return 0;
    }
    return FrameWindow::OnClose(wp, lp);
}

void CMainFrame::OnCloseWindow() {
    // The menu command takes the same path as WM_CLOSE, so it too hides the last window instead of
    // closing it.
    OnCloseMsg(0, 0);
}

LRESULT CMainFrame::OnSizingMsg(WPARAM wp, LPARAM lp) {
    // For WM_SIZING, lp points to the proposed window rectangle in screen coordinates and wp names
    // the dragged edge. Changes written back through the pointer decide the size the window really
    // gets.
    auto* rect = reinterpret_cast<RECT*>(lp);
    if (rect != nullptr) {
        sv::WinRect r = ToWinRect(*rect);
        sv::ApplySizingRules(static_cast<int>(wp), rules_, &r);
        *rect = RECT{r.left, r.top, r.right, r.bottom};
    }
    // The view pauses its own fitting while the user drags.
    if (sv::View* view = GetActiveView()) {
        // Reaches CMFCView::OnSizingMsg, which starts the hold that FitFrameToContent respects. It
        // is sent after the rectangle has been corrected, so the view receives the final one.
        if (view->Handle() != nullptr) ::SendMessageA(view->Handle(), WM_SIZING, wp, lp);
    }
    CallDefault(WM_SIZING, wp, lp);
    return TRUE;
}

LRESULT CMainFrame::OnGetMinMaxInfo(WPARAM wp, LPARAM lp) {
    // The default handling runs first, so that the limits below are worked out from its values and
    // not overwritten by it.
    CallDefault(WM_GETMINMAXINFO, wp, lp);
    auto* info = reinterpret_cast<MINMAXINFO*>(lp);
    if (info == nullptr) return 0;
    // A fixed width or height of 0 means that FitToContent left that dimension free.
    info->ptMaxSize.x = sv::MaxTrackWidth(info->ptMaxSize.x, rules_.fixedWidth);
    info->ptMaxTrackSize.x = sv::MaxTrackWidth(info->ptMaxTrackSize.x, rules_.fixedWidth);
    info->ptMaxSize.y = sv::MaxTrackHeight(info->ptMaxSize.y, rules_.fixedHeight);
    info->ptMaxTrackSize.y = sv::MaxTrackHeight(info->ptMaxTrackSize.y, rules_.fixedHeight);
    return 0;
}

void CMainFrame::ApplyTopMost() {
    // Nothing is lost by returning early: the option stays in alwaysOnTop_ and OnCreateMsg applies
    // it once the window exists.
    if (Handle() == nullptr) return;
    ::SetWindowPos(Handle(), alwaysOnTop_ != 0 ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                   SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void CMainFrame::OnAlwaysOnTop() {
    alwaysOnTop_ = alwaysOnTop_ != 0 ? 0 : 1;
    ApplyTopMost();
    // Changes the document in memory only; SavePreferences writes it to disk. The key must be
    // spelled exactly as in PreCreateWindow, or the option would not be found again.
    g_PrefsDoc.SetInt(kPreferencesName, kSettingsGroup, "AllwaysOnTop", alwaysOnTop_);
}

void CMainFrame::OnDeactivateScreensaver() {
    deactivateScreenSaver_ = deactivateScreenSaver_ != 0 ? 0 : 1;
    g_PrefsDoc.SetInt(kPreferencesName, kSettingsGroup, "DeactivateScreenSaver",
                      deactivateScreenSaver_);
}

void CMainFrame::OnUpdateAlwaysOnTop(sv::CommandUI& ui) {
    ui.SetCheck(alwaysOnTop_ != 0 ? 1 : 0);
}

void CMainFrame::OnUpdateDeactivateScreensaver(sv::CommandUI& ui) {
    ui.SetCheck(deactivateScreenSaver_ != 0 ? 1 : 0);
}

// Needs an existing window, since both ways of working out the size ask Windows about Handle().
SIZE CMainFrame::FrameSizeFor(int w, int h) const {
    RECT outer;
    ::GetWindowRect(Handle(), &outer);
    sv::View* view = GetActiveView();
    if (view != nullptr && view->Handle() != nullptr) {
        RECT client;
        ::GetClientRect(view->Handle(), &client);
        // Whatever the frame has beyond the view's client area is kept and the wanted size added.
        // With a frame of 820 x 640 around a client area of 800 x 600, a wish for 400 x 300 gives
        // 420 x 340. A client rectangle starts at 0,0, so right and bottom are its size.
        return SIZE{outer.right - outer.left - client.right + w,
                    outer.bottom - outer.top - client.bottom + h};
    }
    // Without a view window the border is computed from the styles and the menu, for a client area
    // of at least 10 x 10. AdjustWindowRectEx moves left and top below zero, hence the
    // subtractions at the end.
    RECT r{0, 0, w < 10 ? 10 : w, h < 10 ? 10 : h};
    ::AdjustWindowRectEx(&r, static_cast<DWORD>(::GetWindowLongPtrA(Handle(), GWL_STYLE)),
                         ::GetMenu(Handle()) != nullptr,
                         static_cast<DWORD>(::GetWindowLongPtrA(Handle(), GWL_EXSTYLE)));
    return SIZE{r.right - r.left, r.bottom - r.top};
}

void CMainFrame::SetMaxContentSize(int w, int h) {
    const SIZE size = FrameSizeFor(w, h);
    // For a dimension of 0 the limit is stored as 0, not as the size of the bare borders that
    // FrameSizeFor would give.
    rules_.maxWidth = w != 0 ? size.cx : 0;
    rules_.maxHeight = h != 0 ? size.cy : 0;
}

int CMainFrame::FitToContent(int w, int h, int keepPosition) {
    if (Handle() == nullptr) return 0;
    RECT outer;
    ::GetWindowRect(Handle(), &outer);
    const SIZE needed = FrameSizeFor(w, h);
    int x = outer.left;
    int y = outer.top;
    int cx = outer.right - outer.left;
    int cy = outer.bottom - outer.top;
    int changed = 0;
    // The fixed sizes are recorded even when the frame already fits, because the sizing and
    // min/max handlers depend on them. A later call with 0 releases the dimension again.
    rules_.fixedWidth = w != 0 ? needed.cx : 0;
    // FitDimension may alter both the position and the extent; either axis reporting a change is
    // enough to move the window.
    if (w != 0) changed |= sv::FitDimension(needed.cx, keepPosition, &x, &cx);
    rules_.fixedHeight = h != 0 ? needed.cy : 0;
    if (h != 0) changed |= sv::FitDimension(needed.cy, keepPosition, &y, &cy);
    // The view calls this after paints and timer ticks. Stopping here when the size is right keeps
    // the invalidation below from causing one repaint after another.
    if (changed == 0) return 0;
    ::SetWindowPos(Handle(), nullptr, x, y, cx, cy, SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(Handle(), nullptr, TRUE);
    return 1;
}

void CMainFrame::KeepOnVirtualScreen() {
    if (Handle() == nullptr) return;
    RECT outer;
    ::GetWindowRect(Handle(), &outer);
    // The origin can be negative, for example -1920 with a monitor to the left of the primary one,
    // so it is passed along with the size.
    const sv::VirtualScreen screen{
        ::GetSystemMetrics(SM_XVIRTUALSCREEN), ::GetSystemMetrics(SM_YVIRTUALSCREEN),
        ::GetSystemMetrics(SM_CXVIRTUALSCREEN), ::GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    const sv::WinRect placed = sv::KeepOnVirtualScreen(ToWinRect(outer), screen);
    // Comparing the top left corner is enough, since the size is never changed here.
    if (placed.left == outer.left && placed.top == outer.top) return;
    ::SetWindowPos(Handle(), nullptr, placed.left, placed.top, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::InvalidateRect(Handle(), nullptr, TRUE);
}
