/*
 * Moves the preferences between the settings documents and the global atomics that the program
 * reads. LoadPreferences fills g_PrefsDoc and hands it to ReadPreferences, which chooses between
 * file and registry profile; SavePreferences goes the opposite way through the same kPreferences
 * table. The main settings are separate: two values in a file of their own, read and written with
 * a temporary document.
 */
#include "app/preferences.h"

#include "app/preference_profile.h"
#include "app/settings_files.h"
#include "base/preference_globals.h"
#include "model/settings_file.h"
#include "model/user_messages.h"
#include "model/xml_settings_doc.h"

CXmlSettingsDoc g_PrefsDoc;

namespace {

// "Plus3db" is in every preferences file this version writes; its absence (or this value) marks
// a file of an older version, whose preferences are still in the registry profile.
constexpr char kPresenceKey[] = "Plus3db";
constexpr int kAbsent = -10;

constexpr char kAllUsersPathKey[] = "AllUsersPath";
constexpr char kDisableInputViewsKey[] = "DisableInputViews";

// A preference that needs Windows 6.1 defaults to 0 on older systems; a value that was stored is
// not affected.
int DefaultOf(const PreferenceDef& p, int def, int windows61) {
    return p.defaultNeedsWindows61 && windows61 == 0 ? 0 : def;
}

void Set(const PreferenceDef& p, int value) {
    p.global->store(value, std::memory_order_relaxed);
}

}  // namespace

int ReadPreferences(const CXmlSettingsDoc& doc, ProfileIntReader profile, int windows61) {
    // Decided once for the whole file: a single key missing from a current file gets its file
    // default and is not looked up in the profile.
    const bool inFile =
        doc.GetInt(kPreferencesName, kPreferencesName, kPresenceKey, kAbsent) != kAbsent;
    for (const PreferenceDef& p : kPreferences) {
        if (inFile) {
            Set(p, doc.GetInt(kPreferencesName, kPreferencesName, p.key,
                              DefaultOf(p, p.fileDefault, windows61)));
        } else {
            // A preference that the profile never held becomes 0 here, not its file default.
            Set(p, p.inProfile ? profile(p.key, DefaultOf(p, p.profileDefault, windows61)) : 0);
        }
    }
    // A copy taken at reading time, so a later change of g_UseD2DPref alone does not alter
    // g_UseD2D.
    g_UseD2D.store(g_UseD2DPref.load(std::memory_order_relaxed), std::memory_order_relaxed);
    // Must follow the loop, because the stored values may have both links switched on.
    MakeFxSendLinksExclusive();
    return inFile ? kPreferencesFromFile : kPreferencesFromProfile;
}

void MakeFxSendLinksExclusive() {
    // g_LinkRev wins: when both are 1, the result is 1 and 0.
    if (g_LinkRev.load(std::memory_order_relaxed) != 0) {
        g_LinkRevMain.store(0, std::memory_order_relaxed);
    } else if (g_LinkRevMain.load(std::memory_order_relaxed) != 0) {
        g_LinkRev.store(0, std::memory_order_relaxed);
    }
}

int StorePreferences(CXmlSettingsDoc& doc) {
    int ok = 1;
    for (const PreferenceDef& p : kPreferences) {
        // Combined with &= and not &&, so the remaining items are still stored after one has
        // failed.
        ok &= doc.SetInt(kPreferencesName, kPreferencesName, p.key,
                         p.global->load(std::memory_order_relaxed));
    }
    return ok;
}

int LoadPreferences() {
    // The result is not tested; if the presence key can't be found afterwards, the values come
    // from the profile.
    g_PrefsDoc.LoadFile(kPreferencesFileName);
    return ReadPreferences(
        g_PrefsDoc, [](const char* key, int def) { return sv::ReadPreferenceProfileInt(key, def); },
        sv::SystemIsWindows61OrLater());
}

int SavePreferences() {
    // A document too full to take the 16 items is still saved with what it holds.
    const int stored = StorePreferences(g_PrefsDoc);
    // Saving stands first in the condition, so a failed store can't skip it.
    return SaveSettingsDocument(g_PrefsDoc) != 0 && stored != 0 ? 1 : 0;
}

int ReadMainSettings() {
    // Both are reset first, so each early return leaves them at 0 and not at older values.
    g_AllUsersPath.store(0, std::memory_order_relaxed);
    g_DisableInputViews.store(0, std::memory_order_relaxed);
    char path[kSettingsPathSize];
    if (GetMainSettingsPath(0, path, sizeof(path)) == 0) return 0;
    CSettingsFile file;
    if (file.OpenRead(path) == 0) return 0;
    CXmlSettingsDoc doc;
    doc.ReadRootDocument(file, kPreferencesName);
    g_AllUsersPath.store(doc.GetInt(kPreferencesName, kPreferencesName, kAllUsersPathKey, 0),
                         std::memory_order_relaxed);
    g_DisableInputViews.store(
        doc.GetInt(kPreferencesName, kPreferencesName, kDisableInputViewsKey, 0),
        std::memory_order_relaxed);
    return 1;
}

int WriteMainSettings(int allUsersPath, int disableInputViews) {
    char path[kSettingsPathSize];
    if (GetMainSettingsPath(1, path, sizeof(path)) == 0) {
        PostSaveFailedMessage("", kMainSettingsFileName);
        return 0;
    }
    CXmlSettingsDoc doc;
    CSettingsFile file;
    // The chain stops at the first failure, so Commit is reached only after the whole document has
    // been written.
    const bool written =
        doc.SetInt(kPreferencesName, kPreferencesName, kAllUsersPathKey, allUsersPath) != 0 &&
        doc.SetInt(kPreferencesName, kPreferencesName, kDisableInputViewsKey, disableInputViews) !=
            0 &&
        file.CreateReplacing(path) != 0 && doc.WriteRootDocument(file, kPreferencesName) != 0 &&
        file.Commit() != 0;
    if (!written) {
        char folder[kSettingsPathSize];
        GetMainSettingsFolder(0, folder, sizeof(folder));
        PostSaveFailedMessage(folder, kMainSettingsFileName);
        return 0;
    }
    return 1;
}
