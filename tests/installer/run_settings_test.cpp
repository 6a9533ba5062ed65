#include "run_settings.h"

#include <gtest/gtest.h>

#include <string>

namespace sv {
namespace {

// The words are found anywhere in the command line, in lower case only.
TEST(RunSettings, FindsTheWordsAsCaseSensitiveSubstrings) {
    struct Case {
        const char* commandLine;
        int quiet;
        int manual;
    };
    const Case cases[] = {
        {"", 0, 0},
        {"manual", 0, 1},
        {"-manual", 0, 1},
        {"/manually", 0, 1},
        {"MANUAL", 0, 0},
        {"Manual", 0, 0},
        {"silent", 1, 0},
        {"/S -SILENT", 0, 0},
        {"silent manual", 1, 1},
        {"silentmanual", 1, 1},
        {"\"c:\\some folder\\x.txt\" unsilently", 1, 0},
    };
    for (const Case& c : cases) {
        const RunSettings s = ParseRunSettings(c.commandLine);
        EXPECT_EQ(s.quiet, c.quiet) << c.commandLine;
        EXPECT_EQ(s.manual, c.manual) << c.commandLine;
    }
    EXPECT_EQ(ParseRunSettings(nullptr).manual, 0);
}

// The folder is deleted with its contents, so only a base that says plainly where it lies is
// taken: absolute, no wildcard, no dot or empty component, room for the extraction folder's
// separator (a cut path could name another folder).
TEST(RunSettings, BuildsTheFolderFromTempOrTakesTheFixedOne) {
    struct Case {
        int manual;
        std::string temp;
        std::string folder;  // empty: refused
    };
    const std::string fits = "C:\\" + std::string(248, 't');     // + "\korvan": 258 characters
    const std::string tooLong = "C:\\" + std::string(249, 't');  // 259: no room for the "\"
    const Case cases[] = {
        {1, "", "c:\\Korvandriver"},
        {1, "C:\\*", "c:\\Korvandriver"},
        {0, "C:\\Temp", "C:\\Temp\\korvan"},
        {0, "C:\\Temp\\", "C:\\Temp\\korvan"},
        {0, "C:/Temp//", "C:/Temp\\korvan"},
        {0, "C:\\", "C:\\korvan"},
        {0, "\\\\server\\share\\tmp", "\\\\server\\share\\tmp\\korvan"},
        {0, "\\\\server\\share", "\\\\server\\share\\korvan"},
        {0, fits, fits + "\\korvan"},
        {0, tooLong, ""},
        {0, std::string(300, 'x'), ""},
        {0, "", ""},
        {0, "Temp", ""},
        {0, "\\Temp", ""},
        {0, "C:Temp", ""},
        {0, "\\\\server", ""},
        {0, "C:\\Temp\\*", ""},
        {0, "C:\\Te?p", ""},
        {0, "C:\\Temp\\..", ""},
        {0, "C:\\Temp\\..\\Windows", ""},
        {0, "C:\\.\\Temp", ""},
        {0, "C:\\Temp\\... ", ""},
        {0, "C:\\\\Temp", ""},
        {0, "C:\\Temp:stream", ""},
        {0, "\\\\?\\C:\\Temp", ""},
        {0, "\\\\.\\C:\\Temp", ""},
    };
    for (const Case& c : cases) {
        char folder[kInstallerPathSize] = "stale";
        EXPECT_EQ(BuildTargetFolder(folder, sizeof(folder), c.manual, c.temp.c_str()),
                  c.folder.empty() ? 0 : 1)
            << c.temp;
        EXPECT_EQ(folder, c.folder) << c.temp;
    }
    char folder[kInstallerPathSize] = "stale";
    EXPECT_EQ(BuildTargetFolder(folder, sizeof(folder), 0, nullptr), 0);
    EXPECT_STREQ(folder, "");
}

// Only the installer's own folders may be deleted: the fixed one, or one named "korvan".
TEST(RunSettings, DeletesOnlyItsOwnFolders) {
    struct Case {
        const char* path;
        int deletable;
    };
    const Case cases[] = {
        {"c:\\Korvandriver", 1},
        {"C:\\KORVANDRIVER", 1},
        {"C:\\Temp\\korvan", 1},
        {"C:\\Temp\\Korvan", 1},
        {"C:\\Korvandriver2", 0},
        {"C:\\Temp", 0},
        {"C:\\", 0},
        {"C:\\Temp\\korvanX", 0},
        {"C:\\Temp\\korvan\\", 0},
        {"korvan", 0},
        {"C:\\Temp\\korvan\\..", 0},
        {"C:\\*\\korvan", 0},
        {"", 0},
        {"C:\\a\\..\\b\\korvan", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsDeletableFolder(c.path), c.deletable) << c.path;
    EXPECT_EQ(IsDeletableFolder(nullptr), 0);
}

TEST(RunSettings, JoinsPathsOnlyWhenTheyFit) {
    char out[8] = "stale";
    EXPECT_EQ(JoinPath(out, sizeof(out), "abc", "defg"), 1);
    EXPECT_STREQ(out, "abcdefg");
    EXPECT_EQ(JoinPath(out, sizeof(out), "abc", "defgh"), 0);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(JoinPath(out, sizeof(out), "abcdefgh", ""), 0);
    EXPECT_STREQ(out, "");
}

}  // namespace
}  // namespace sv
