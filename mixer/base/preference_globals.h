#pragma once
// The application's preferences, in one place: every preference global, the settings folder,
// and the table of the 16 stored preferences with their keys and defaults. The device layer, the
// model and the drawing layer read them; the application shell loads them at start, the
// preferences dialog changes them, and the shell saves them (app/preferences.h).
//
// The preferences dialog writes them on the GUI thread while device ticks read them, so each is
// an atomic int. Before anything is loaded they hold 0, except the Direct2D pair, which holds 1.

#include <atomic>

// --- The 16 stored preferences (section "Preferences", group "Preferences") ---

// "UseD2D": the stored choice of the Direct2D back end; saved as it is
extern std::atomic<int> g_UseD2DPref;
// "FSCntOVR": consecutive full-scale samples that light a meter's over indicator (1 to 10)
extern std::atomic<int> g_FSCntOVR;
// "HoldTime": peak hold time of the meters in tenths of a second
extern std::atomic<int> g_HoldTime;
// "Plus3db": RMS levels shown 3 dB higher
extern std::atomic<int> g_Plus3db;
// "LinkRev": the FX send follows the highest submix
extern std::atomic<int> g_LinkRev;
// "LinkRevMain": the FX send follows the main-out mix
extern std::atomic<int> g_LinkRevMain;
// "ResetBalPan": centre balance and pan when a channel changes between mono and stereo
extern std::atomic<int> g_ResetBalPan;
// "DisableDbClickFader": double clicks on faders do nothing
extern std::atomic<int> g_DisableDbClickFader;
// "IgnoreMainVol": loading a state or snapshot keeps the main level and balance
extern std::atomic<int> g_IgnoreMainVol;
// "DynMeterCompExp": the channel level meter includes the compressor and expander
extern std::atomic<int> g_DynMeterCompExp;
// "DynMeterGain": the channel level meter includes the gain setting
extern std::atomic<int> g_DynMeterGain;
// "DynMeterAlev": the channel level meter includes the auto level
extern std::atomic<int> g_DynMeterAlev;
// "AlwaysUseSonvistaSettings": DSP devices always start from the program's settings, unasked
extern std::atomic<int> g_AlwaysUseAppSettings;
// "SeparateMadiPorts": MADI channels are counted per port in channel labels
extern std::atomic<int> g_SeparateMadiPorts;
// "DisableADM": requests of ASIO direct monitoring are ignored
extern std::atomic<int> g_DisableADM;
// "BrightnessCorrection": skin bitmaps 0 normal, 1 light 1, 2 light 2, 3 dark
extern std::atomic<int> g_BrightnessCorrection;

// The drawing back end in use for this run: starts as a copy of "UseD2D" and drops to 0 when
// Direct2D is not available. Only the stored choice is saved, so the next start tries again.
extern std::atomic<int> g_UseD2D;

// --- The main settings file ---

// "AllUsersPath": the settings folder lies in the common application-data folder
extern std::atomic<int> g_AllUsersPath;
// "DisableInputViews": "Lock User Interface"
extern std::atomic<int> g_DisableInputViews;

// --- The settings folder ---

// The folder every settings-document file name is relative to; set at start and again before
// everything is saved (app/settings_folder.h). GUI thread only.
inline constexpr int kSettingsFolderSize = 260;
extern char g_SettingsFolder[kSettingsFolderSize];

// --- The table of the stored preferences ---

struct PreferenceDef {
    const char* key = "";
    std::atomic<int>* global = nullptr;
    int fileDefault = 0;
    // Read from the older copy in the registry profile, with this default; a preference that is
    // not read there keeps 0.
    bool inProfile = true;
    int profileDefault = 0;
    // The default (file and profile) is 1 only on Windows 6.1 and later, else 0.
    bool defaultNeedsWindows61 = false;
};

inline constexpr int kPreferenceCount = 16;
// In the order they are saved.
extern const PreferenceDef kPreferences[kPreferenceCount];
