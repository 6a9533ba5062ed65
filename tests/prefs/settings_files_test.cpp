#include <gtest/gtest.h>

#include <string>

#include "base/text.h"
#include "prefs_fixture.h"

namespace prefs_test {
namespace {

using SettingsFolderTest = AppDataFolders;

TEST_F(SettingsFolderTest, LiesInTheLocalOrTheCommonFolderAndIsCreated) {
    char folder[kSettingsFolderSize];
    ASSERT_EQ(1, ComputeSettingsFolder(0, folder));
    EXPECT_EQ(LocalSettings().string(), folder);
    EXPECT_TRUE(fs::is_directory(LocalSettings()));
    ASSERT_EQ(1, ComputeSettingsFolder(1, folder));
    EXPECT_EQ(CommonSettings().string(), folder);
    EXPECT_TRUE(fs::is_directory(CommonSettings()));
}

// A folder whose path does not fit is refused whole: a cut path would be another folder, and
// the files would go there.
TEST_F(SettingsFolderTest, APathThatDoesNotFitKeepsTheOldFolder) {
    const std::string deep = (Local() / std::string(kSettingsFolderSize - 8, 'd')).string();
    sv::SetAppDataFoldersForTest(deep.c_str(), Common().string().c_str());
    char folder[kSettingsFolderSize] = "unchanged";
    EXPECT_EQ(0, ComputeSettingsFolder(0, folder));
    EXPECT_STREQ("", folder);
    sv::CopyText(g_SettingsFolder, "previous");
    EXPECT_EQ(0, UpdateSettingsFolder());
    EXPECT_STREQ("previous", g_SettingsFolder);
}

TEST_F(SettingsFolderTest, TheMainFileHoldsTheTwoSwitchesAndAMissingOneClearsThem) {
    g_AllUsersPath = 1;
    g_DisableInputViews = 1;
    EXPECT_EQ(0, ReadMainSettings());
    EXPECT_EQ(0, g_AllUsersPath.load());
    EXPECT_EQ(0, g_DisableInputViews.load());
    EXPECT_FALSE(fs::exists(CommonSettings()));  // reading creates nothing

    struct Case {
        int allUsers, locked;
    };
    for (const Case& c : {Case{1, 0}, Case{0, 1}, Case{1, 1}, Case{0, 0}}) {
        ASSERT_EQ(1, WriteMainSettings(c.allUsers, c.locked));
        g_AllUsersPath = 7;
        g_DisableInputViews = 7;
        ASSERT_EQ(1, ReadMainSettings());
        EXPECT_EQ(c.allUsers, g_AllUsersPath.load());
        EXPECT_EQ(c.locked, g_DisableInputViews.load());
    }
    const std::string text = Read(CommonSettings() / kMainSettingsFileName);
    EXPECT_EQ(0u, text.rfind("<Preferences>\n", 0)) << text;
    // Only the common folder holds the main file, whatever the settings folder is.
    EXPECT_FALSE(fs::exists(LocalSettings() / kMainSettingsFileName));
}

// "AllUsersPath" moves every settings file: the main file (always in the common folder) says
// where the settings folder is at start, and the folder is found again before saving, so a
// switch made during the run sends the preferences to the new folder at exit.
TEST_F(SettingsFolderTest, SwitchingAllUsersPathMovesThePreferencesAtExit) {
    struct Case {
        int before, after;
    };
    for (const Case& c : {Case{1, 0}, Case{0, 1}}) {
        SCOPED_TRACE(c.before);
        std::error_code ec;
        fs::remove_all(LocalSettings(), ec);
        fs::remove_all(CommonSettings(), ec);
        Restore();
        const fs::path from = c.before != 0 ? CommonSettings() : LocalSettings();
        const fs::path to = c.after != 0 ? CommonSettings() : LocalSettings();
        Write(from / kPreferencesFileName, PreferencesText({{"Plus3db", "1"}, {"HoldTime", "55"}}));
        Write(to / kPreferencesFileName, PreferencesText({{"Plus3db", "1"}, {"HoldTime", "11"}}));
        ASSERT_EQ(1, WriteMainSettings(c.before, 0));

        // Start-up.
        ASSERT_EQ(1, ReadMainSettings());
        ASSERT_EQ(1, UpdateSettingsFolder());
        EXPECT_EQ(from.string(), g_SettingsFolder);
        ASSERT_EQ(kPreferencesFromFile, LoadPreferences());
        EXPECT_EQ(55, g_HoldTime.load());

        // The preferences dialog switches, then the program exits.
        ASSERT_EQ(1, WriteMainSettings(c.after, 0));
        g_AllUsersPath = c.after;
        g_HoldTime = 66;
        char previous[kSettingsFolderSize] = "";
        EXPECT_EQ(1, UpdateSettingsFolder(&previous));  // changed
        EXPECT_EQ(from.string(), previous);
        EXPECT_EQ(to.string(), g_SettingsFolder);
        ASSERT_EQ(1, SavePreferences());

        CXmlSettingsDoc saved;
        ASSERT_EQ(1, saved.LoadFile(kPreferencesFileName, 1));
        EXPECT_EQ(66, saved.GetInt("Preferences", "Preferences", "HoldTime", 0));
        const std::string old = Read(from / kPreferencesFileName);
        EXPECT_NE(std::string::npos, old.find("v=\"55\"")) << old;

        // The next start reads the switch and the preferences from the new folder.
        ResetPreferenceGlobals(0);
        g_PrefsDoc.Clear();
        g_SettingsFolder[0] = '\0';
        ASSERT_EQ(1, ReadMainSettings());
        EXPECT_EQ(c.after, g_AllUsersPath.load());
        EXPECT_EQ(1, UpdateSettingsFolder());
        EXPECT_EQ(to.string(), g_SettingsFolder);
        ASSERT_EQ(kPreferencesFromFile, LoadPreferences());
        EXPECT_EQ(66, g_HoldTime.load());
    }
}

}  // namespace
}  // namespace prefs_test
