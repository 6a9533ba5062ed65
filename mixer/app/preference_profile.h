#pragma once
// What the preferences need from the system: the older copy of the preferences in the registry
// profile, and the Windows version that decides the default of "UseD2D". The host tree has no
// registry and counts as a current system.

namespace sv {

// The profile value key of HKEY_CURRENT_USER\Software\Korvan\Sonvista FX\Preferences: the
// stored 4-byte value, or def when the key or the value is missing or the value is not a 4-byte
// number (reading another type as one would take arbitrary bytes).
int ReadPreferenceProfileInt(const char* key, int def);

// 1 on Windows 6.1 or later.
int SystemIsWindows61OrLater();

}  // namespace sv
