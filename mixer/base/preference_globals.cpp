/*
 * Defines the storage of the preference globals and the settings folder, and builds the table that
 * ties each stored key to its global and its defaults. The initial values are only what readers
 * see before loading: g_HoldTime starts at 0 although its row gives 20. The helpers are constexpr
 * and take only literals and addresses, so the table is filled before dynamic initializers in
 * other files can run.
 */
#include "base/preference_globals.h"

std::atomic<int> g_UseD2DPref{1};
std::atomic<int> g_FSCntOVR{0};
std::atomic<int> g_HoldTime{0};
std::atomic<int> g_Plus3db{0};
std::atomic<int> g_LinkRev{0};
std::atomic<int> g_LinkRevMain{0};
std::atomic<int> g_ResetBalPan{0};
std::atomic<int> g_DisableDbClickFader{0};
std::atomic<int> g_IgnoreMainVol{0};
std::atomic<int> g_DynMeterCompExp{0};
std::atomic<int> g_DynMeterGain{0};
std::atomic<int> g_DynMeterAlev{0};
std::atomic<int> g_AlwaysUseAppSettings{0};
std::atomic<int> g_SeparateMadiPorts{0};
std::atomic<int> g_DisableADM{0};
std::atomic<int> g_BrightnessCorrection{0};

std::atomic<int> g_UseD2D{1};

std::atomic<int> g_AllUsersPath{0};
std::atomic<int> g_DisableInputViews{0};

char g_SettingsFolder[kSettingsFolderSize] = {};

namespace {

constexpr PreferenceDef Pref(const char* key, std::atomic<int>* global, int fileDefault,
                             int profileDefault) {
    PreferenceDef d;
    d.key = key;
    d.global = global;
    d.fileDefault = fileDefault;
    d.profileDefault = profileDefault;
    return d;
}

// Written by this version only; older versions kept them nowhere.
constexpr PreferenceDef FileOnly(const char* key, std::atomic<int>* global, int fileDefault) {
    PreferenceDef d = Pref(key, global, fileDefault, 0);
    d.inProfile = false;
    return d;
}

// Both defaults are entered as 1; the flag makes them conditional, so whoever applies the row must
// test it before using the numbers.
constexpr PreferenceDef ByWindowsVersion(const char* key, std::atomic<int>* global) {
    PreferenceDef d = Pref(key, global, 1, 1);
    d.defaultNeedsWindows61 = true;
    return d;
}

}  // namespace

// Surplus rows fail to compile, but a missing one leaves an entry with an empty key and a null
// global, so change kPreferenceCount together with the rows.
const PreferenceDef kPreferences[kPreferenceCount] = {
    ByWindowsVersion("UseD2D", &g_UseD2DPref),
    Pref("FSCntOVR", &g_FSCntOVR, 3, 3),
    Pref("HoldTime", &g_HoldTime, 20, 20),
    Pref("Plus3db", &g_Plus3db, 1, 1),
    Pref("LinkRev", &g_LinkRev, 1, 1),
    FileOnly("LinkRevMain", &g_LinkRevMain, 0),
    Pref("ResetBalPan", &g_ResetBalPan, 0, 0),
    Pref("DisableDbClickFader", &g_DisableDbClickFader, 0, 0),
    Pref("IgnoreMainVol", &g_IgnoreMainVol, 1, 1),
    Pref("DynMeterCompExp", &g_DynMeterCompExp, 1, 1),
    Pref("DynMeterGain", &g_DynMeterGain, 1, 1),
    Pref("DynMeterAlev", &g_DynMeterAlev, 1, 1),
    Pref("AlwaysUseSonvistaSettings", &g_AlwaysUseAppSettings, 0, 0),
    Pref("SeparateMadiPorts", &g_SeparateMadiPorts, 0, 0),
    Pref("DisableADM", &g_DisableADM, 0, 0),
    FileOnly("BrightnessCorrection", &g_BrightnessCorrection, 0),
};
