// Chooses "Exit Sonvista FX" of the running mixer application's tray menu, as a user would:
// posts the menu's command to its tray window. Exit code 0 when a tray window was found.

#include <windows.h>

#include "app/tray_window.h"
#include "res/resource.h"

int main() {
    HWND tray = ::FindWindowA(kTrayWindowClass, nullptr);
    if (tray == nullptr) return 1;
    return ::PostMessageA(tray, WM_COMMAND, ID_APP_EXIT, 0) ? 0 : 1;
}
