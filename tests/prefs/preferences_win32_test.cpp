// The system side of the preferences under Windows: the registry profile of an older version,
// the known folders and the version test.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/preference_profile.h"
#include "app/windows_version.h"
#include "prefs_fixture.h"

namespace prefs_test {
namespace {

constexpr char kProfileKey[] = "Software\\Korvan\\Sonvista FX\\Preferences";

// Writes the older version's profile values and removes the key afterwards.
class ProfileTest : public AppDataFolders {
protected:
    void SetUp() override {
        AppDataFolders::SetUp();
        ::RegDeleteTreeA(HKEY_CURRENT_USER, kProfileKey);
        ASSERT_EQ(ERROR_SUCCESS, ::RegCreateKeyExA(HKEY_CURRENT_USER, kProfileKey, 0, nullptr, 0,
                                                   KEY_ALL_ACCESS, nullptr, key_.Put(), nullptr));
    }
    void TearDown() override {
        key_.Reset();
        ::RegDeleteTreeA(HKEY_CURRENT_USER, kProfileKey);
        AppDataFolders::TearDown();
    }
    void SetDword(const char* name, DWORD value) {
        ASSERT_EQ(ERROR_SUCCESS,
                  ::RegSetValueExA(key_.Get(), name, 0, REG_DWORD,
                                   reinterpret_cast<const BYTE*>(&value), sizeof(value)));
    }
    void SetText(const char* name, const char* text) {
        ASSERT_EQ(ERROR_SUCCESS,
                  ::RegSetValueExA(key_.Get(), name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                                   static_cast<DWORD>(std::strlen(text) + 1)));
    }

    sv::UniqueKey key_;
};

TEST_F(ProfileTest, WithoutPreferencesInTheFileTheRegistryProfileIsRead) {
    SetDword("HoldTime", 42);
    SetDword("Plus3db", 0);
    SetDword("LinkRev", 0);
    SetDword("LinkRevMain", 1);           // never read from the profile
    SetDword("BrightnessCorrection", 2);  // never read from the profile
    SetText("FSCntOVR", "7");             // not a 4-byte number: the default
    SetDword("SeparateMadiPorts", 1);

    ASSERT_EQ(1, UpdateSettingsFolder());
    const std::string olderFile = PreferencesText({{"HoldTime", "55"}, {"SeparateMadiPorts", "0"}});
    struct Case {
        const char* what;
        bool writeFile;
    };
    for (const Case& c : {Case{"no file", false}, Case{"file without Plus3db", true}}) {
        ResetPreferenceGlobals(77);
        g_PrefsDoc.Clear();
        if (c.writeFile) Write(LocalSettings() / kPreferencesFileName, olderFile);
        EXPECT_EQ(kPreferencesFromProfile, LoadPreferences()) << c.what;
        EXPECT_EQ(42, g_HoldTime.load()) << c.what;
        EXPECT_EQ(0, g_Plus3db.load()) << c.what;
        EXPECT_EQ(0, g_LinkRev.load()) << c.what;
        EXPECT_EQ(0, g_LinkRevMain.load()) << c.what;
        EXPECT_EQ(0, g_BrightnessCorrection.load()) << c.what;
        EXPECT_EQ(3, g_FSCntOVR.load()) << c.what;
        EXPECT_EQ(1, g_SeparateMadiPorts.load()) << c.what;
        EXPECT_EQ(1, g_IgnoreMainVol.load()) << c.what;  // missing: the profile default
        // The name is remembered even for a missing file, so the file is written at exit.
        EXPECT_STREQ(kPreferencesFileName, g_PrefsDoc.RememberedFileName()) << c.what;
    }

    // Once this version has saved its file, the profile is no longer asked.
    g_HoldTime = 61;
    ASSERT_EQ(1, SavePreferences());
    ResetPreferenceGlobals(0);
    EXPECT_EQ(kPreferencesFromFile, LoadPreferences());
    EXPECT_EQ(61, g_HoldTime.load());
}

TEST_F(ProfileTest, AMissingProfileKeyGivesTheDefaults) {
    key_.Reset();
    ASSERT_EQ(ERROR_SUCCESS, ::RegDeleteTreeA(HKEY_CURRENT_USER, kProfileKey));
    EXPECT_EQ(20, sv::ReadPreferenceProfileInt("HoldTime", 20));
    EXPECT_EQ(-5, sv::ReadPreferenceProfileInt("Anything", -5));
}

TEST(SystemFolders, TheSettingsFolderLiesInTheSystemsApplicationDataFolders) {
    sv::SetAppDataFoldersForTest(nullptr, nullptr);
    char local[MAX_PATH];
    char common[MAX_PATH];
    ASSERT_EQ(1, GetAppDataFolder(0, 1, local, sizeof(local)));
    ASSERT_EQ(1, GetAppDataFolder(1, 1, common, sizeof(common)));
    EXPECT_STRNE(local, common);

    char folder[kSettingsFolderSize];
    ASSERT_EQ(1, ComputeSettingsFolder(0, folder));
    EXPECT_EQ(std::string(local) + "\\SonvistaFX", folder);
    const DWORD attributes = ::GetFileAttributesA(folder);
    ASSERT_NE(INVALID_FILE_ATTRIBUTES, attributes);
    EXPECT_NE(0u, attributes & FILE_ATTRIBUTE_DIRECTORY);
    ASSERT_EQ(1, ComputeSettingsFolder(1, folder));
    EXPECT_EQ(std::string(common) + "\\SonvistaFX", folder);

    char main[MAX_PATH];
    ASSERT_EQ(1, GetMainSettingsPath(0, main, sizeof(main)));
    EXPECT_EQ(std::string(common) + "\\SonvistaFX\\korvan.sonvista.main.xml", main);
}

// The version parts compare in order: a system of a later minor version with a lower service
// pack (6.1 SP1) is still at least 6.0 SP2.
TEST(WindowsVersion, ThisSystemIsAtLeastWindows61) {
    EXPECT_EQ(1, IsWindowsVersionAtLeast(0));
    EXPECT_EQ(1, IsWindowsVersionAtLeast(1));
    EXPECT_EQ(1, sv::SystemIsWindows61OrLater());
}

}  // namespace
}  // namespace prefs_test
