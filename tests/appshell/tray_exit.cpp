// Ends the running mixer application as a user or Windows would, from outside:
//   tray_exit               chooses "Exit Sonvista FX" of its tray menu (posts the menu's command
//                           to its tray window);
//   tray_exit session-end   sends every top-level window of its process WM_QUERYENDSESSION and
//                           then WM_ENDSESSION (the session ends), as a log-off does.
// Waits up to 60 s for the tray window to appear (the program may still be starting). Exit code 0
// when the request was delivered.

#include <windows.h>

#include <cstring>
#include <vector>

#include "app/tray_window.h"
#include "res/resource.h"

namespace {

struct Search {
    DWORD pid = 0;
    std::vector<HWND> windows;
};

BOOL CALLBACK Collect(HWND hwnd, LPARAM lp) {
    auto* s = reinterpret_cast<Search*>(lp);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    if (pid == s->pid) s->windows.push_back(hwnd);
    return TRUE;
}

int EndSession(HWND tray) {
    Search s;
    ::GetWindowThreadProcessId(tray, &s.pid);
    ::EnumWindows(Collect, reinterpret_cast<LPARAM>(&s));
    DWORD_PTR answer = 0;
    for (HWND w : s.windows) {
        if (!::IsWindow(w)) continue;
        if (::SendMessageTimeoutA(w, WM_QUERYENDSESSION, 0, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000,
                                  &answer) != 0 &&
            answer == 0)
            return 2;  // a window refused: the session would not end
    }
    for (HWND w : s.windows) {
        if (::IsWindow(w))
            ::SendMessageTimeoutA(w, WM_ENDSESSION, TRUE, ENDSESSION_LOGOFF, SMTO_NORMAL, 10000,
                                  &answer);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    HWND tray = nullptr;
    for (int i = 0; i < 600 && tray == nullptr; ++i) {
        tray = ::FindWindowA(kTrayWindowClass, nullptr);
        if (tray == nullptr) ::Sleep(100);
    }
    if (tray == nullptr) return 1;
    if (argc > 1 && std::strcmp(argv[1], "session-end") == 0) return EndSession(tray);
    return ::PostMessageA(tray, WM_COMMAND, ID_APP_EXIT, 0) ? 0 : 1;
}
