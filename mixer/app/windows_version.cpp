/*
 * Tells whether the running Windows has reached one of two levels by describing the wanted version
 * and letting the system compare.
 */
#include "app/windows_version.h"

#include <windows.h>

int IsWindowsVersionAtLeast(int which) {
    // Asked through VerifyVersionInfo: GetVersionEx answers what the program's manifest claims,
    // not what runs.
    OSVERSIONINFOEXA info{};
    info.dwOSVersionInfoSize = sizeof(info);
    info.dwMajorVersion = 6;
    info.dwMinorVersion = which == 0 ? 0 : 1;
    info.wServicePackMajor = which == 0 ? 2 : 0;
    info.wServicePackMinor = 0;
    DWORDLONG mask = 0;
    // Each call returns the mask with one more comparison added, so the result is passed on to the
    // next.
    mask = ::VerSetConditionMask(mask, VER_MAJORVERSION, VER_GREATER_EQUAL);
    mask = ::VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
    mask = ::VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
    mask = ::VerSetConditionMask(mask, VER_SERVICEPACKMINOR, VER_GREATER_EQUAL);
    const DWORD fields =
        VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR | VER_SERVICEPACKMINOR;
    // A failed call also ends as 0, like an older system.
    return ::VerifyVersionInfoA(&info, fields, mask) ? 1 : 0;
}
