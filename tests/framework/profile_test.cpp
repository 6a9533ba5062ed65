// The registry profile under HKEY_CURRENT_USER\Software\<maker>\<title>, and the recent-file
// list kept there between runs.

#include "framework/profile.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "framework/application.h"
#include "test_classes.h"

namespace sv {
namespace {

// CTest runs the cases in parallel processes on one registry: each case has a maker of its own.
class ProfileTest : public ::testing::Test {
protected:
    // The name is built first because Clean works on it. Cleaning before the test removes what an
    // interrupted earlier run may have left.
    void SetUp() override {
        maker_ =
            std::string("SvTest") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
        Clean();
    }
    void TearDown() override { Clean(); }
    // maker_ must not be empty here: the path would then be the Software key itself, and the whole
    // tree below it would be deleted. The result is ignored, as the key often does not exist.
    void Clean() { ::RegDeleteTreeA(HKEY_CURRENT_USER, ("Software\\" + maker_).c_str()); }
    // rest brings its own leading backslash.
    std::string Key(const char* rest) const { return "Software\\" + maker_ + rest; }

    std::string maker_;
};

TEST_F(ProfileTest, ValuesRoundTripUnderTheMakerAndTitle) {
    Profile p;
    ASSERT_EQ(p.SetRoot(maker_.c_str(), "Sonvista FX"), 1);
    EXPECT_EQ(std::string(p.Root()), Key("\\Sonvista FX"));
    EXPECT_EQ(p.GetInt("Preferences", "HoldTime", 15), 15);
    // A negative number has to survive being stored as an unsigned DWORD.
    EXPECT_EQ(p.WriteInt("Preferences", "HoldTime", -3), 1);
    EXPECT_EQ(p.GetInt("Preferences", "HoldTime", 15), -3);
    EXPECT_EQ(p.WriteString("Temp", "OpenFile", "C:\\w.svws"), 1);
    char text[64];
    // The result is the text's length without its terminator, 9 for this path.
    EXPECT_EQ(p.GetString("Temp", "OpenFile", "x", text, sizeof(text)), 9);
    EXPECT_STREQ(text, "C:\\w.svws");
    // Each value lives in the section's own key.
    DWORD v = 0;
    DWORD size = sizeof(v);
    // Read through the system call, not through Profile, so a wrong key layout cannot hide behind
    // matching reads and writes. The flag also demands the DWORD type.
    EXPECT_EQ(::RegGetValueA(HKEY_CURRENT_USER, Key("\\Sonvista FX\\Preferences").c_str(),
                             "HoldTime", RRF_RT_REG_DWORD, nullptr, &v, &size),
              ERROR_SUCCESS);
}

TEST_F(ProfileTest, WrongTypesMissingValuesAndShortBuffersGiveDefaultsOrCutText) {
    Profile p;
    ASSERT_EQ(p.SetRoot(maker_.c_str(), "T"), 1);
    // The names are crossed on purpose: "Number" holds a string and "Text" an integer, so each
    // read below meets the wrong type and gives its default.
    p.WriteString("S", "Number", "12");
    p.WriteInt("S", "Text", 5);
    EXPECT_EQ(p.GetInt("S", "Number", -1), -1);  // a string is not an integer value
    char text[4];
    EXPECT_EQ(p.GetString("S", "Text", "def", text, sizeof(text)), 3);
    EXPECT_STREQ(text, "def");
    p.WriteString("S", "Long", "abcdefgh");
    // Four bytes take three characters and the terminator, and the count is that of the cut text.
    EXPECT_EQ(p.GetString("S", "Long", "", text, sizeof(text)), 3);
    EXPECT_STREQ(text, "abc");
    // A string stored without its terminator still reads as text.
    HKEY key = nullptr;
    ASSERT_EQ(::RegOpenKeyExA(HKEY_CURRENT_USER, Key("\\T\\S").c_str(), 0, KEY_WRITE, &key),
              ERROR_SUCCESS);
    ::RegSetValueExA(key, "Raw", 0, REG_SZ, reinterpret_cast<const BYTE*>("xy"), 2);
    ::RegCloseKey(key);
    char raw[8];
    EXPECT_EQ(p.GetString("S", "Raw", "", raw, sizeof(raw)), 2);
    EXPECT_STREQ(raw, "xy");
}

TEST_F(ProfileTest, WithoutRootReadsDefaultAndWritesFail) {
    Profile p;
    EXPECT_EQ(p.SetRoot("", "T"), 0);
    EXPECT_EQ(p.SetRoot("a\\b", "T"), 0);
    EXPECT_FALSE(p.HasRoot());
    EXPECT_EQ(p.WriteInt("S", "K", 1), 0);
    EXPECT_EQ(p.GetInt("S", "K", 9), 9);
    ASSERT_EQ(p.SetRoot(maker_.c_str(), "T"), 1);
    // The root is valid by now, so the refusal is due to the section name alone.
    EXPECT_EQ(p.WriteInt("..\\x", "K", 1), 0);  // a section cannot leave the root
}

TEST_F(ProfileTest, RecentFileListIsReadAtStartAndWrittenAtExit) {
    {
        test::TestApp app;
        // The key comes first, because loading the settings reads from it.
        app.SetRegistryKey(maker_.c_str());
        app.LoadStdProfileSettings(8);
        EXPECT_EQ(app.RecentFiles().Count(), 0);
        // Ten files go into a list of eight: f0 and f1 drop out, leaving f9 down to f2.
        for (int i = 0; i < 10; ++i)
            app.AddToRecentFileList(("C:\\f" + std::to_string(i)).c_str());
        // Writes the list to the registry, where the next application object finds it.
        app.ExitInstance();
    }
    test::TestApp app;
    app.SetRegistryKey(maker_.c_str());
    app.LoadStdProfileSettings(8);
    ASSERT_EQ(app.RecentFiles().Count(), 8);
    EXPECT_STREQ(app.RecentFiles().Get(0), "C:\\f9");
    EXPECT_STREQ(app.RecentFiles().Get(7), "C:\\f2");
    char text[32];
    // Value names count from 1, so File1 is entry 0.
    app.ProfileText(kRecentFileSection, "File1", "", text, sizeof(text));
    EXPECT_STREQ(text, "C:\\f9");
    // A shorter list leaves no stale entries behind.
    test::TestApp shorter;
    shorter.SetRegistryKey(maker_.c_str());
    shorter.LoadStdProfileSettings(2);
    shorter.ExitInstance();
    // app still holds eight entries in memory, but ProfileText reads the registry, where the exit
    // of the two-entry list has removed File3.
    EXPECT_EQ(app.ProfileText(kRecentFileSection, "File3", "", text, sizeof(text)), 0);
}

}  // namespace
}  // namespace sv
