/*
 * Decides whether this process becomes the running instance or passes its file to one that already
 * runs. ClaimSingleInstance tries the named mutex first and, while another process holds it,
 * searches the top-level windows for that process's frame. The file name travels through the
 * profile and a posted message tells the frame to read it.
 */
#include "app/single_instance.h"

#include <cstring>

#include "app/app_globals.h"
#include "framework/window.h"

namespace sv {

namespace {

// The mutex stays owned until the process ends: the handle is never closed, and the system
// gives the mutex up (abandoned) when this process is gone.
HANDLE g_instanceMutex = nullptr;

struct Search {
    DWORD excludeProcess;
    HWND found;
};

BOOL CALLBACK FindRunningInstanceProc(HWND hwnd, LPARAM lp) {
    auto* search = reinterpret_cast<Search*>(lp);
    if (!IsRunningInstanceFrame(hwnd, search->excludeProcess)) return TRUE;
    search->found = hwnd;
    // Stops the enumeration at the first match; without a match found stays null.
    return FALSE;
}

// An abandoned mutex counts as taken: its owner ended without releasing it, and the wait has
// passed ownership to this thread.
bool TakeMutex(HANDLE mutex, DWORD waitMs) {
    const DWORD r = ::WaitForSingleObject(mutex, waitMs);
    return r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
}

}  // namespace

bool IsRunningInstanceFrame(HWND hwnd, DWORD excludeProcess) {
    char title[200] = "";
    ::GetWindowTextA(hwnd, title, static_cast<int>(sizeof(title)));
    if (std::strstr(title, kAppTitle) == nullptr) return false;
    if (::GetWindowLongPtrA(hwnd, GWLP_USERDATA) != MAINFRAME_USERDATA_TAG) return false;
    char className[128] = "";
    ::GetClassNameA(hwnd, className, static_cast<int>(sizeof(className)));
    if (std::strcmp(className, DefaultWindowClass()) != 0) return false;
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    return pid != excludeProcess;
}

HWND FindRunningInstance(DWORD excludeProcess) {
    Search search{excludeProcess, nullptr};
    ::EnumWindows(FindRunningInstanceProc, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

InstanceClaim ClaimSingleInstance(const Application& app, const char* file, DWORD waitMs) {
    // Created without initial ownership, so owning it is decided solely by the waits below,
    // whether the mutex is new or already existed.
    if (g_instanceMutex == nullptr)
        g_instanceMutex = ::CreateMutexA(nullptr, FALSE, kInstanceMutexName);
    // Without the mutex (no rights) only the window search tells.
    if (g_instanceMutex == nullptr) {
        HWND other = FindRunningInstance(::GetCurrentProcessId());
        if (other == nullptr) return InstanceClaim::kFirst;
        app.StoreProfileText(kOpenFileSection, kOpenFileKey, file != nullptr ? file : "");
        ::PostMessageA(other, WM_APP_OPENFILE, 0, 0);
        return InstanceClaim::kHandedOver;
    }
    constexpr DWORD kStep = 100;
    const DWORD start = ::GetTickCount();
    for (;;) {
        if (TakeMutex(g_instanceMutex, 0)) return InstanceClaim::kFirst;
        if (HWND other = FindRunningInstance(::GetCurrentProcessId())) {
            // Stored before the message is posted, so the text is there when the other process
            // reads it. An empty text replaces any older name.
            app.StoreProfileText(kOpenFileSection, kOpenFileKey, file != nullptr ? file : "");
            ::PostMessageA(other, WM_APP_OPENFILE, 0, 0);
            return InstanceClaim::kHandedOver;
        }
        // Unsigned subtraction stays right when the tick count wraps. With waitMs 250 the checks
        // come at about 0, 100, 200 and 300 ms, and the last gives kBusy; with 0 there is one try
        // and one search.
        if (::GetTickCount() - start >= waitMs) return InstanceClaim::kBusy;
        if (TakeMutex(g_instanceMutex, kStep)) return InstanceClaim::kFirst;
    }
}

}  // namespace sv
