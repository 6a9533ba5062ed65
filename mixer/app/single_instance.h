#pragma once
// One mixer application per user session. The first instance owns a named mutex for its whole
// life (it is given up only when the process ends, after every file was saved and every device
// closed). A later start finds the running instance's frame (title with the product name, the
// mixer frame's user-data tag, the mixer frame's window class, another process) and hands its
// command-line file over through the profile; a window of some other program never counts, and
// a restart waits for the ending instance instead of handing over to it.

#include <windows.h>

#include "framework/application.h"

namespace sv {

inline constexpr char kInstanceMutexName[] = "Local\\Korvan.SonvistaFX.Instance";
inline constexpr char kOpenFileSection[] = "Temp";
inline constexpr char kOpenFileKey[] = "OpenFile";
// WM_USER+1: the running instance's frame is to read "Temp"/"OpenFile".
inline constexpr UINT WM_APP_OPENFILE = WM_USER + 1;

// The running instance's mixer frame, or null; windows of excludeProcess (this process, unless a
// test asks otherwise) do not count.
HWND FindRunningInstance(DWORD excludeProcess);
// Whether hwnd is such a frame.
bool IsRunningInstanceFrame(HWND hwnd, DWORD excludeProcess);

enum class InstanceClaim {
    kFirst,       // this process owns the mutex: it is the instance
    kHandedOver,  // the running instance was found and told; this process ends
    kBusy,        // an instance runs but shows no frame within the wait; this process ends
};

// Claims the instance mutex, waiting up to waitMs for an instance that is ending (a restart) to
// give it up. While another instance holds it, its frame is looked for and, once found, the file
// is handed over: written to "Temp"/"OpenFile" of the profile, then WM_APP_OPENFILE is posted.
InstanceClaim ClaimSingleInstance(const Application& app, const char* file, DWORD waitMs);

}  // namespace sv
