/*
 * Reads one preference at a time from the current user's registry and reports the Windows version,
 * for the loading of preferences.
 */
#include <windows.h>

#include <cstdint>

#include "app/preference_profile.h"
#include "app/windows_version.h"
#include "base/unique_handle.h"

namespace sv {

namespace {

// The framework's profile: the maker's key and the application title under Software.
constexpr char kPreferencesKey[] = "Software\\Korvan\\Sonvista FX\\Preferences";

}  // namespace

int ReadPreferenceProfileInt(const char* key, int def) {
    if (key == nullptr) return def;
    // Owns the opened key, so each return below closes it.
    UniqueKey section;
    if (::RegOpenKeyExA(HKEY_CURRENT_USER, kPreferencesKey, 0, KEY_READ, section.Put()) !=
        ERROR_SUCCESS)
        return def;
    DWORD type = 0;
    std::uint32_t value = 0;
    DWORD size = sizeof(value);
    // Success alone is not enough: a two-character string also fits into the 4 bytes, so the type
    // is checked too.
    if (::RegQueryValueExA(section.Get(), key, nullptr, &type, reinterpret_cast<BYTE*>(&value),
                           &size) != ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value))
        return def;
    return static_cast<int>(value);
}

int SystemIsWindows61OrLater() {
    return IsWindowsVersionAtLeast(1);
}

}  // namespace sv
