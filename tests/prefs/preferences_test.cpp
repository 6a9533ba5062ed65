#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "prefs_fixture.h"

namespace prefs_test {
namespace {

using Items = std::vector<std::pair<std::string, std::string>>;
using Values = std::map<std::string, int>;

std::atomic<int>* GlobalOf(const std::string& key) {
    for (const PreferenceDef& p : kPreferences)
        if (key == p.key) return p.global;
    return nullptr;
}

// The defaults of a preferences file that holds only the presence key.
const Values kFileDefaults = {
    {"UseD2D", 1},
    {"FSCntOVR", 3},
    {"HoldTime", 20},
    {"LinkRev", 1},
    {"LinkRevMain", 0},
    {"ResetBalPan", 0},
    {"DisableDbClickFader", 0},
    {"IgnoreMainVol", 1},
    {"DynMeterCompExp", 1},
    {"DynMeterGain", 1},
    {"DynMeterAlev", 1},
    {"AlwaysUseSonvistaSettings", 0},
    {"SeparateMadiPorts", 0},
    {"DisableADM", 0},
    {"BrightnessCorrection", 0},
};

// The registry profile of an older version: what it holds, and which keys were asked.
struct FakeProfile {
    Values values;
    std::vector<std::string> asked;
    int Read(const char* key, int def) {
        asked.emplace_back(key);
        const auto it = values.find(key);
        return it != values.end() ? it->second : def;
    }
};

struct LoadCase {
    const char* name;
    bool fileExists;
    Items file;
    Values profile;
    int windows61;
    int source;
    Values expected;  // the rest is not checked
};

const LoadCase kLoadCases[] = {
    {"FileValuesWin",
     true,
     {{"Plus3db", "0"},
      {"HoldTime", "55"},
      {"BrightnessCorrection", "3"},
      {"LinkRev", "0"},
      {"LinkRevMain", "1"},
      {"UseD2D", "0"}},
     {{"Plus3db", 1}, {"HoldTime", 7}},
     1,
     kPreferencesFromFile,
     {{"Plus3db", 0},
      {"HoldTime", 55},
      {"BrightnessCorrection", 3},
      {"LinkRev", 0},
      {"LinkRevMain", 1},
      {"UseD2D", 0}}},
    {"MissingKeysOfAFileTakeTheFileDefaults",
     true,
     {{"Plus3db", "1"}},
     {},
     1,
     kPreferencesFromFile,
     kFileDefaults},
    {"ANonNumericValueReadsZeroNotTheDefault",
     true,
     {{"Plus3db", "1"}, {"HoldTime", "long"}, {"IgnoreMainVol", ""}},
     {},
     1,
     kPreferencesFromFile,
     {{"HoldTime", 0}, {"IgnoreMainVol", 0}}},
    {"BothFxSendLinksOnLoadAsHighestSubmix",
     true,
     {{"Plus3db", "1"}, {"LinkRev", "1"}, {"LinkRevMain", "1"}},
     {},
     1,
     kPreferencesFromFile,
     {{"LinkRev", 1}, {"LinkRevMain", 0}}},
    // An older version's file without the presence key: its values are older than the profile's.
    {"AFileWithoutPlus3dbTakesTheProfile",
     true,
     {{"HoldTime", "55"}, {"FSCntOVR", "9"}, {"LinkRevMain", "1"}},
     {{"HoldTime", 42}, {"Plus3db", 0}},
     1,
     kPreferencesFromProfile,
     {{"HoldTime", 42}, {"Plus3db", 0}, {"FSCntOVR", 3}, {"LinkRevMain", 0}}},
    {"APlus3dbOfMinusTenMarksAFileWithoutPreferences",
     true,
     {{"Plus3db", "-10"}, {"HoldTime", "55"}},
     {{"HoldTime", 42}},
     1,
     kPreferencesFromProfile,
     {{"HoldTime", 42}, {"Plus3db", 1}}},
    {"NoFileAndAnEmptyProfileGiveTheProfileDefaults",
     false,
     {},
     {},
     1,
     kPreferencesFromProfile,
     {{"UseD2D", 1},
      {"FSCntOVR", 3},
      {"HoldTime", 20},
      {"Plus3db", 1},
      {"LinkRev", 1},
      {"IgnoreMainVol", 1},
      {"DynMeterCompExp", 1},
      {"DynMeterGain", 1},
      {"DynMeterAlev", 1},
      {"LinkRevMain", 0},
      {"BrightnessCorrection", 0},
      {"DisableADM", 0}}},
    // The profile of an older version never held these two: whatever it has now is not taken.
    {"TheProfileIsNotAskedForLinkRevMainOrBrightness",
     false,
     {},
     {{"LinkRev", 0}, {"LinkRevMain", 1}, {"BrightnessCorrection", 2}, {"SeparateMadiPorts", 1}},
     1,
     kPreferencesFromProfile,
     {{"LinkRev", 0}, {"LinkRevMain", 0}, {"BrightnessCorrection", 0}, {"SeparateMadiPorts", 1}}},
    {"BeforeWindows61Direct2DIsOffByDefaultInTheFile",
     true,
     {{"Plus3db", "1"}},
     {},
     0,
     kPreferencesFromFile,
     {{"UseD2D", 0}}},
    {"BeforeWindows61Direct2DIsOffByDefaultInTheProfile",
     false,
     {},
     {},
     0,
     kPreferencesFromProfile,
     {{"UseD2D", 0}}},
    {"AStoredDirect2DChoiceHoldsOnAnyWindows",
     false,
     {},
     {{"UseD2D", 1}},
     0,
     kPreferencesFromProfile,
     {{"UseD2D", 1}}},
};

void PrintTo(const LoadCase& c, std::ostream* os) {
    *os << c.name;
}

class LoadPreferencesTest : public AppDataFolders,
                            public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadPreferencesTest, TakesEachPreferenceFromTheRightPlace) {
    const LoadCase& c = GetParam();
    ResetPreferenceGlobals(77);  // every preference must be set by the load
    CXmlSettingsDoc doc;
    if (c.fileExists) {
        const std::string text = PreferencesText(c.file);
        doc.ParseText(text.data(), text.size(), nullptr);
    }
    FakeProfile profile{c.profile, {}};
    EXPECT_EQ(c.source, ReadPreferences(
                            doc, [&](const char* key, int def) { return profile.Read(key, def); },
                            c.windows61));
    for (const auto& [key, value] : c.expected) {
        ASSERT_NE(nullptr, GlobalOf(key)) << key;
        EXPECT_EQ(value, GlobalOf(key)->load()) << key;
    }
    // The back end in use starts as the stored choice.
    EXPECT_EQ(g_UseD2DPref.load(), g_UseD2D.load());
    for (const PreferenceDef& p : kPreferences)
        EXPECT_NE(77, p.global->load()) << p.key;
    if (c.source == kPreferencesFromFile) {
        EXPECT_TRUE(profile.asked.empty());
    }
    for (const std::string& key : profile.asked)
        EXPECT_TRUE(key != "LinkRevMain" && key != "BrightnessCorrection") << key;
}

INSTANTIATE_TEST_SUITE_P(Cases, LoadPreferencesTest, ::testing::ValuesIn(kLoadCases),
                         [](const auto& test) { return std::string(test.param.name); });

TEST(FxSendLinks, AtMostOneIsOnAndTheHighestSubmixWins) {
    struct Case {
        int linkRev, linkRevMain, wantRev, wantMain;
    };
    for (const Case& c : {Case{1, 1, 1, 0}, Case{0, 1, 0, 1}, Case{1, 0, 1, 0}, Case{0, 0, 0, 0}}) {
        g_LinkRev = c.linkRev;
        g_LinkRevMain = c.linkRevMain;
        MakeFxSendLinksExclusive();
        EXPECT_EQ(c.wantRev, g_LinkRev.load()) << c.linkRev << c.linkRevMain;
        EXPECT_EQ(c.wantMain, g_LinkRevMain.load()) << c.linkRev << c.linkRevMain;
    }
    g_LinkRev = 0;
    g_LinkRevMain = 0;
}

using PreferencesFileTest = AppDataFolders;

// What one run leaves for the next: every preference, the stored Direct2D choice rather than
// the back end that was in use, and the rest of the document (the frames' settings, the
// quick-workspace names) untouched.
TEST_F(PreferencesFileTest, SavedPreferencesComeBackAtTheNextStart) {
    ASSERT_EQ(1, UpdateSettingsFolder());
    EXPECT_EQ(kPreferencesFromProfile, LoadPreferences());  // no file yet
    g_PrefsDoc.SetInt("Preferences", "Settings", "AllwaysOnTop", 1);
    g_PrefsDoc.SetString("QuickWorkspace", "Presets", "Preset1", "Studio A");
    int n = 0;
    for (const PreferenceDef& p : kPreferences)
        p.global->store(100 + n++);
    g_UseD2D = 0;  // Direct2D failed this run; the stored choice stays
    g_UseD2DPref = 1;
    ASSERT_EQ(1, SavePreferences());
    EXPECT_TRUE(TakeMessages().empty());

    ResetPreferenceGlobals(0);
    g_PrefsDoc.Clear();
    EXPECT_EQ(kPreferencesFromFile, LoadPreferences());
    n = 0;
    for (const PreferenceDef& p : kPreferences) {
        const int want = p.global == &g_UseD2DPref ? 1 : 100 + n;
        ++n;
        // The two FX-send links are made exclusive on load.
        if (p.global == &g_LinkRevMain) continue;
        EXPECT_EQ(want, p.global->load()) << p.key;
    }
    EXPECT_EQ(0, g_LinkRevMain.load());
    EXPECT_EQ(1, g_UseD2D.load());
    EXPECT_EQ(1, g_PrefsDoc.GetInt("Preferences", "Settings", "AllwaysOnTop", 0));
    char name[32] = "";
    ASSERT_EQ(1, g_PrefsDoc.GetString("QuickWorkspace", "Presets", "Preset1", name));
    EXPECT_STREQ("Studio A", name);
    // The file is a plain document: no root element around the sections.
    const std::string text = Read(LocalSettings() / kPreferencesFileName);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ('\t', text[0]) << text;
}

// The settings files of the application are each written whole beside the old one and moved
// over it: a save that fails (here: a full disk) leaves the previous file as it was, and the
// user hears of it with the file's name.
TEST_F(PreferencesFileTest, AFailedSaveKeepsThePreviousFileAndTellsTheUser) {
    struct Case {
        const char* what;
        fs::path file;
        int (*save)();
    };
    ASSERT_EQ(1, UpdateSettingsFolder());
    const Case cases[] = {
        {"preferences", LocalSettings() / kPreferencesFileName, [] { return SavePreferences(); }},
        {"main settings", CommonSettings() / kMainSettingsFileName,
         [] { return WriteMainSettings(1, 1); }},
        {"window defaults", LocalSettings() / "korvan.sonvista.default.xml",
         [] {
             static CXmlSettingsDoc defaults;
             defaults.LoadFile("korvan.sonvista.default.xml");
             defaults.SetInt("Function0", "Window", "Width", 1200);
             return SaveSettingsDocument(defaults);
         }},
    };
    g_PrefsDoc.LoadFile(kPreferencesFileName);
    g_HoldTime = 33;
    for (const Case& c : cases) {
        const std::string previous =
            "\t<Old>\n\t\t<Old>\n\t\t\t<val e=\"k\" v=\"1\"/>\n"
            "\t\t</Old>\n\t</Old>\n";
        Write(c.file, previous);
        CSettingsFile::SimulateFullDiskAfter(20);
        EXPECT_EQ(0, c.save()) << c.what;
        CSettingsFile::SimulateFullDiskAfter(-1);
        EXPECT_EQ(previous, Read(c.file)) << c.what;
        EXPECT_FALSE(fs::exists(c.file.string() + ".tmp")) << c.what;
        const std::vector<UserMessage> messages = TakeMessages();
        ASSERT_EQ(1u, messages.size()) << c.what;
        EXPECT_NE(nullptr, std::strstr(messages[0].text, c.file.filename().string().c_str()))
            << messages[0].text;
        EXPECT_NE(nullptr, std::strstr(messages[0].text, c.file.parent_path().string().c_str()))
            << messages[0].text;
        // With room on the disk the same save goes through, silently.
        EXPECT_EQ(1, c.save()) << c.what;
        EXPECT_NE(previous, Read(c.file)) << c.what;
        EXPECT_TRUE(TakeMessages().empty()) << c.what;
    }
}

}  // namespace
}  // namespace prefs_test
