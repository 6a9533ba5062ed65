/*
 * Runs the tray icon and the application-wide chores that hang on its window: a timer, power
 * changes, device arrivals and removals, and the tray menu. The timer carries out requests left in
 * global flags, shows queued user messages and keeps the icon alive. Restarts, rendering resets
 * and message boxes wait for a tick from the main loop, while the icon is refreshed on other ticks
 * as well. Handlers that open a menu or close windows run code that can destroy frames, so frames
 * are looked up again afterwards.
 */
#include "app/tray_window.h"

#include <dbt.h>
#include <shellapi.h>

#include <cstddef>
#include <cstring>

#include "app/app_globals.h"
#include "app/main_frame.h"
#include "app/win_handler.h"
#include "base/text.h"
#include "device/callback_window.h"
#include "model/user_messages.h"
#include "res/resource.h"

bool IsOwnDeviceInterface(const DEV_BROADCAST_HDR* header) {
    if (header == nullptr || header->dbch_devicetype != DBT_DEVTYP_DEVICEINTERFACE) return false;
    constexpr std::size_t kNameOffset = offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name);
    // Guarantees at least one byte of name, and keeps the subtraction below from wrapping round.
    if (header->dbch_size <= kNameOffset) return false;
    const auto* iface = reinterpret_cast<const DEV_BROADCAST_DEVICEINTERFACE_A*>(header);
    const std::size_t room = header->dbch_size - kNameOffset;
    // The name must end inside the broadcast.
    const std::size_t length = strnlen(iface->dbcc_name, room);
    // No terminator was found within the broadcast, so the strstr calls below would read past its
    // end.
    if (length == room) return false;
    static constexpr const char* kNames[] = {"bsusbmidi1",
                                             "lumbxmidi1",
                                             "bsmidi1",
                                             "zntxmidi1",
                                             "zmvxmidi1",
                                             "bsqxmidi1",
                                             "\\USB#VID_7D61&PID_0C01"};
    // A match anywhere in the interface name is enough, but upper and lower case must agree.
    for (const char* n : kNames)
        if (std::strstr(iface->dbcc_name, n) != nullptr) return true;
    return false;
}

const sv::MessageMap* CTrayWnd::GetMessageMap() const {
    static constexpr sv::MessageMapEntry kEntries[] = {
        sv::OnMessage<WM_CREATE, &CTrayWnd::OnCreateMsg>(),
        sv::OnMessage<WM_DESTROY, &CTrayWnd::OnDestroyMsg>(),
        sv::OnMessage<WM_TIMER, &CTrayWnd::OnTimer>(),
        sv::OnMessage<WM_POWERBROADCAST, &CTrayWnd::OnPowerBroadcast>(),
        sv::OnMessage<WM_DEVICECHANGE, &CTrayWnd::OnDeviceChange>(),
        sv::OnMessage<WM_TRAYNOTIFY, &CTrayWnd::OnTrayNotify>(),
    };
    static const sv::MessageMap kMap{Window::GetMessageMap(), kEntries};
    return &kMap;
}

// Op 0 adds the icon, 1 renews its tip and any other value deletes it. The window handle and
// TRAY_ICON_ID together identify the icon, so they must be the same in all three calls.
int CTrayWnd::UpdateTrayIcon(int op) {
    NOTIFYICONDATAA data = {};
    data.cbSize = sizeof(data);
    data.hWnd = Handle();
    data.uID = TRAY_ICON_ID;
    if (op == 0) {
        data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
        data.uCallbackMessage = WM_TRAYNOTIFY;
        data.hIcon = ::LoadIconA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDI_TRAYICON));
    } else {
        data.uFlags = NIF_TIP;
    }
    sv::CopyText(data.szTip, kTrayTip);
    const DWORD message = op == 0 ? NIM_ADD : op == 1 ? NIM_MODIFY : NIM_DELETE;
    return ::Shell_NotifyIconA(message, &data) ? 1 : 0;
}

LRESULT CTrayWnd::OnCreateMsg(WPARAM, LPARAM) {
    ::SetTimer(Handle(), TRAY_TIMER_ID, kTrayTimerPeriodMs, nullptr);
    // May fail, for instance while the taskbar is not ready; the flag then stays 0 and the timer
    // tries again.
    g_TrayIconAdded = UpdateTrayIcon(0);
    // The timer shows the devices' questions from now on (ShowQueuedUserMessages).
    SetUserQuestionsTaken(true);
    return 0;
}

LRESULT CTrayWnd::OnDestroyMsg(WPARAM, LPARAM) {
    ::KillTimer(Handle(), TRAY_TIMER_ID);
    // With the timer stopped no one would show a question any more, so this is withdrawn together
    // with it. The icon is deleted while the window handle that identifies it is still valid.
    SetUserQuestionsTaken(false);
    UpdateTrayIcon(2);
    return 0;
}

LRESULT CTrayWnd::OnTimer(WPARAM, LPARAM) {
    CWinHandler* app = TheApp();
    // Requests wait while a save runs or a modal loop dispatched this tick: they are carried out
    // once, from the main loop, afterwards.
    const bool mainLoop = app != nullptr && app->TakeMainLoopTick() && !app->Saving();
    if (mainLoop && sv::g_RestartRequested != 0) {
        // Cleared before the call, so a restart that is refused is not tried again on every tick.
        sv::g_RestartRequested = 0;
        Restart();
        // Leaves at once, because Restart may have closed the application's windows.
        return 0;
    }
    if (mainLoop && g_RedrawRequested != 0) {
        g_RedrawRequested = 0;
        app->ResetRendering();
    }
    if (mainLoop) ShowQueuedUserMessages();
    // Renewing the tip doubles as a test that the icon still exists. When the taskbar has been
    // restarted the renewal fails and sets the flag to 0, and the next tick deletes any remnant
    // and adds the icon afresh.
    if (g_TrayIconAdded == 0) {
        UpdateTrayIcon(2);
        g_TrayIconAdded = UpdateTrayIcon(0);
    } else {
        g_TrayIconAdded = UpdateTrayIcon(1);
    }
    return 0;
}

// Empties the queue one box at a time, so messages queued while a box is open follow in the same
// call. A question is answered with its own number, 1 for Yes and 0 for No; plain messages need no
// answer.
void CTrayWnd::ShowQueuedUserMessages() {
    // Only from the main loop: a box runs a modal loop in which this timer keeps ticking, and
    // a box opened from there would stack on the one still open.
    UserMessage message;
    while (TakeUserMessage(&message) != 0) {
        if (message.question != 0) {
            const int answer = ::MessageBoxA(nullptr, message.text, message.caption,
                                             MB_YESNO | MB_ICONQUESTION | MB_SETFOREGROUND);
            AnswerUserQuestion(message.question, answer == IDYES ? 1 : 0);
        } else {
            ::MessageBoxA(nullptr, message.text, message.caption,
                          MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
        }
    }
}

void CTrayWnd::Restart() {
    CWinHandler* app = TheApp();
    if (app == nullptr) return;
    char path[1012];
    const DWORD n = ::GetModuleFileNameA(nullptr, path, sizeof(path));
    // Every file is saved and every window gone before the new process starts; the new process
    // waits for this one to end (single_instance.h). A cut path would start something else.
    if (app->SaveAllAndClose(0) == 0 || n == 0 || n >= sizeof(path)) return;
    ::ShellExecuteA(nullptr, nullptr, path, nullptr, nullptr, SW_SHOWNORMAL);
}

// The flag changes after the device manager returns, so during either call it still shows the
// previous state. Other power events change nothing.
LRESULT CTrayWnd::OnPowerBroadcast(WPARAM wp, LPARAM) {
    if (wp == PBT_APMRESUMESUSPEND) {
        g_DeviceManager.ResumeDevices();
        g_Suspended = 0;
    } else if (wp == PBT_APMSUSPEND) {
        g_DeviceManager.SuspendDevices();
        g_Suspended = 1;
    }
    return 1;
}

LRESULT CTrayWnd::OnDeviceChange(WPARAM wp, LPARAM lp) {
    // The event is tested first because lp is a broadcast header just for certain events; for
    // others it must not be read as one.
    if ((wp == DBT_DEVICEARRIVAL || wp == DBT_DEVICEREMOVECOMPLETE) &&
        IsOwnDeviceInterface(reinterpret_cast<const DEV_BROADCAST_HDR*>(lp))) {
        // The scan comes first so that the device list is current when the stored windows are
        // opened.
        g_DeviceManager.ScanDevices();
        if (CWinHandler* app = TheApp()) app->OpenStoredDeviceWindows(0);
    }
    return 1;
}

LRESULT CTrayWnd::OnTrayNotify(WPARAM, LPARAM lp) {
    CWinHandler* app = TheApp();
    if (app == nullptr) return 1;
    switch (LOWORD(lp)) {
        case WM_LBUTTONDBLCLK: app->ShowAllWindows(1); break;
        // Clicking the tray takes the focus away from a mixer window, so the test is for recent
        // activity, not present focus: windows just in use are hidden, others shown. A double
        // click arrives as a first press and then the double-click message, so windows hidden by
        // the press come back.
        case WM_LBUTTONDOWN: app->ShowAllWindows(app->AnyViewRecentlyActive() ? 0 : 1); break;
        case WM_RBUTTONDOWN: ShowTrayMenu(); break;
        default: break;
    }
    return 1;
}

void CTrayWnd::ShowTrayMenu() {
    CWinHandler* app = TheApp();
    if (app == nullptr) return;
    // The last active frame owns the menu; before any frame was active, this window does.
    CMainFrame* frame = app->LastActiveFrame();
    const sv::Watch<CMainFrame> owner(frame);
    HWND ownerWindow = frame != nullptr && frame->Handle() != nullptr ? frame->Handle() : Handle();
    HMENU menu = ::LoadMenuA(::GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_TRAYMENU));
    if (menu == nullptr) return;
    // Index 1 is the second popup of the menu resource; when it is missing, id becomes 0 and
    // nothing is run.
    HMENU popup = ::GetSubMenu(menu, 1);
    ::SetForegroundWindow(ownerWindow);
    POINT pt;
    ::GetCursorPos(&pt);
    // The chosen command comes back as the return value and no command message is sent; 0 means
    // the menu was dismissed. The foreground call before it and the empty message after it make
    // the menu close properly when the user clicks elsewhere.
    const UINT id = popup != nullptr ? static_cast<UINT>(::TrackPopupMenu(
                                           popup, TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY,
                                           pt.x, pt.y, 0, ownerWindow, nullptr))
                                     : 0;
    ::DestroyMenu(menu);
    ::PostMessageA(ownerWindow, WM_NULL, 0, 0);
    if (id == 0) return;
    // The menu's loop may have closed the frame: look it up again.
    if (CMainFrame* f = owner.Get())
        f->RouteCommand(id);
    else if (CWinHandler* a = TheApp())
        a->DispatchCommand(id);
}
