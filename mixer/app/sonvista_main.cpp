// The mixer application's entry. Its global objects are made before the entry runs (the
// settings documents, the device-type tables and the device manager in their own units) and the
// application object last, so that it goes first.
#include <windows.h>

#include "app/win_handler.h"

CWinHandler g_App;

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return sv::RunApplication(g_App);
}
