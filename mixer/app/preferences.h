#pragma once
// Loading and saving the preferences: the 16 preferences of the preferences file (the globals
// and their table are base/preference_globals.h), with an older copy in the registry profile as
// the fallback, and the two values of the main settings file.
//
// Preferences file "korvan.sonvista.preferences.xml" in the settings folder, plain document:
// section "Preferences", group "Preferences", one integer item per preference. The same document
// also carries the frames' "Settings" group and the quick-workspace names; it is held by
// g_PrefsDoc for the whole run and saved whole, so those travel with it.
//
// Main settings file "korvan.sonvista.main.xml" (settings_files.h): root "Preferences", section
// "Preferences", group "Preferences", the integers "AllUsersPath" and "DisableInputViews".

#include "base/function_ref.h"

class CXmlSettingsDoc;

inline constexpr char kPreferencesFileName[] = "korvan.sonvista.preferences.xml";
// Section and group of the preferences in both files, the main file's root, and the registry
// profile's section.
inline constexpr char kPreferencesName[] = "Preferences";

// The preferences file, held for the whole run; its name is remembered from the load, so it is
// saved into whatever settings folder is current at exit.
extern CXmlSettingsDoc g_PrefsDoc;

// One integer of the registry profile's section "Preferences": the stored value, or def when
// there is none.
using ProfileIntReader = sv::FunctionRef<int(const char* key, int def)>;

// Where the preferences came from; the quick-workspace names are read from the same place.
enum PreferenceSource { kPreferencesFromProfile = 0, kPreferencesFromFile = 1 };

// Sets the 16 preferences from doc or, when doc holds none, from the profile; then makes the two
// FX-send links exclusive. A document without "Plus3db" (or with the value -10) holds none: it
// was written by an older version, and the profile has the newer values. windows61: the system
// is Windows 6.1 or later (the default of "UseD2D"). "UseD2D" sets both g_UseD2DPref and the
// in-use g_UseD2D. Returns the source.
int ReadPreferences(const CXmlSettingsDoc& doc, ProfileIntReader profile, int windows61);

// At most one FX-send link is on: "LinkRev" wins over "LinkRevMain".
void MakeFxSendLinksExclusive();

// Writes the 16 preferences into doc, replacing their items ("UseD2D" from the stored choice,
// not from the back end in use). 1 done, 0 when doc could not take them.
int StorePreferences(CXmlSettingsDoc& doc);

// Start-up: g_PrefsDoc loads the preferences file from the settings folder (remembering the name
// even when the file is missing), then ReadPreferences with the registry profile. Returns the
// source.
int LoadPreferences();

// Before exit: the preferences into g_PrefsDoc, which is saved whole under its remembered name.
// A failed save keeps the previous file and tells the user. 1 done, 0 failed.
int SavePreferences();

// Start-up: g_AllUsersPath and g_DisableInputViews from the main settings file; both 0 when it
// is missing. Its folder is not created. 1 when the file was read, 0 when missing.
int ReadMainSettings();

// The preferences dialog, when either value changed: writes a fresh main settings file with the
// two values (creating its folder), replacing the old one whole. A failed write keeps the old
// file and tells the user. 1 done, 0 failed.
int WriteMainSettings(int allUsersPath, int disableInputViews);
