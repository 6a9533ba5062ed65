/*
 * Saves and loads settings documents through real files, checking that a save either replaces its
 * target whole or leaves the old text as it was. The fixture points the global g_SettingsFolder at
 * a folder of its own, so documents saved under a bare file name land there, while tests that
 * drive CSettingsFile directly hand it a full path. Saves are stopped by a simulated disk limit,
 * by dropping the writer before Commit, by ending a child process during a write and by occupying
 * the temporary name. The target is then read back byte for byte, and several tests count the
 * folder's entries to see whether a temporary file remains.
 */
#include "model/settings_file.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/text.h"
#include "model/xml_settings_doc.h"

namespace {

namespace fs = std::filesystem;

// A fresh settings folder per test, removed afterwards. Its name depends only on the test, so a
// death test's child process (which runs the test again on Windows) works in the same folder.
class SettingsFolder : public ::testing::Test {
protected:
    void SetUp() override {
        std::error_code ec;
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        folder_ = fs::temp_directory_path(ec) / (std::string("sv-settings-") + info->name());
        // A run that ended early can leave the folder behind. create_directories returns false for
        // a folder that already exists, so without this removal the assertion below would fail.
        fs::remove_all(folder_, ec);
        ASSERT_TRUE(fs::create_directories(folder_, ec)) << ec.message();
        ASSERT_EQ(sv::CopyText(g_SettingsFolder, folder_.string().c_str()), 1);
    }
    void TearDown() override {
        // The limit is static and outlives the test, so it is lifted here too; -1 means no limit.
        CSettingsFile::SimulateFullDiskAfter(-1);
        g_SettingsFolder[0] = '\0';
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    std::string PathOf(const char* name) const { return (folder_ / name).string(); }
    std::string Read(const char* name) const {
        // Binary mode keeps the line ends as they are on disk, so the comparisons are exact on
        // Windows too. A missing file reads as an empty string.
        std::ifstream in(PathOf(name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    void Write(const char* name, const std::string& text) const {
        // The unnamed stream closes at the end of the statement, so the text is in the file before
        // the caller goes on.
        std::ofstream(PathOf(name), std::ios::binary) << text;
    }
    // Counts every entry directly in the folder, subfolders included, so 1 after a save means the
    // target stands alone.
    int FileCount() const {
        int n = 0;
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder_))
            ++n;
        return n;
    }

    fs::path folder_;
};

const char kOldText[] = "\t<S>\n\t\t<G>\n\t\t\t<val e=\"k\" v=\"old\"/>\n\t\t</G>\n\t</S>\n";

TEST_F(SettingsFolder, SavesAndLoadsUnderTheSettingsFolder) {
    CXmlSettingsDoc doc;
    doc.SetString("S", "G", "k", "new");
    // 1.5 is exact in binary and survives the two written decimals, so the value read back can be
    // compared for equality.
    doc.SetFloat("S", "G", "f", 1.5f);
    ASSERT_EQ(doc.SaveFile("prefs.xml"), 1);
    EXPECT_EQ(Read("prefs.xml"),
              "\t<S>\n\t\t<G>\n\t\t\t<val e=\"k\" v=\"new\"/>\n"
              "\t\t\t<val e=\"f\" v=\"1.50\"/>\n\t\t</G>\n\t</S>\n");
    EXPECT_EQ(FileCount(), 1);  // no temporary file left behind

    CXmlSettingsDoc back;
    EXPECT_EQ(back.LoadFile("prefs.xml"), 1);
    EXPECT_EQ(back.GetFloat("S", "G", "f", 0.0), 1.5f);
    EXPECT_STREQ(back.RememberedFileName(), "prefs.xml");
    back.SetString("S", "G", "k", "changed");
    EXPECT_EQ(back.SaveRemembered(), 1);
    CXmlSettingsDoc again;
    // The second argument loads the file without remembering its name, which leaves SaveRemembered
    // nothing to write to, so it returns 0.
    EXPECT_EQ(again.LoadFile("prefs.xml", 1), 1);
    EXPECT_STREQ(again.RememberedFileName(), "");
    EXPECT_EQ(again.SaveRemembered(), 0);
    char value[150];
    EXPECT_EQ(again.GetString("S", "G", "k", value), 1);
    EXPECT_STREQ(value, "changed");
}

TEST_F(SettingsFolder, AMissingFileLeavesTheDocumentAndIsStillRemembered) {
    CXmlSettingsDoc doc;
    // Set before the load that finds no file: reading 1 afterwards, not the fallback -10, shows
    // that the failed load did not clear the document.
    doc.SetInt("Preferences", "Preferences", "Plus3db", 1);
    EXPECT_EQ(doc.LoadFile("korvan.sonvista.preferences.xml"), 0);
    EXPECT_EQ(doc.GetInt("Preferences", "Preferences", "Plus3db", -10), 1);
    EXPECT_STREQ(doc.RememberedFileName(), "korvan.sonvista.preferences.xml");
    // Saving at exit then creates it.
    EXPECT_EQ(doc.SaveRemembered(), 1);
    EXPECT_NE(Read("korvan.sonvista.preferences.xml").find("Plus3db"), std::string::npos);
}

TEST_F(SettingsFolder, RefusesToRememberANameThatMayHaveBeenCut) {
    CXmlSettingsDoc doc;
    doc.SetInt("S", "G", "k", 1);
    const std::string longName(1200, 'n');
    // Unlike a merely missing file, this name is not kept. Otherwise SaveRemembered could create a
    // file under a shortened name, which the count of 0 rules out.
    EXPECT_EQ(doc.LoadFile(longName.c_str()), 0);
    EXPECT_EQ(doc.SaveRemembered(), 0);
    EXPECT_EQ(FileCount(), 0);
}

TEST_F(SettingsFolder, AFullDiskKeepsTheOldFile) {
    Write("last.QuorvelUX.xml", kOldText);
    CXmlSettingsDoc doc;
    char key[32];
    for (int i = 0; i < 5000; ++i) {
        // Splitting i into two fields gives 5000 different keys, from "Slider 00 00" to "Slider 49
        // 99", so no item overwrites another and the count at the end must be 5000.
        std::snprintf(key, sizeof(key), "Slider %02i %02i", i / 100, i % 100);
        doc.SetString("QuorvelUX", "Mixer", key, "-300.00,-300.00,-300.00,", 1);
    }
    // The disk fills up part way through the new file.
    CSettingsFile::SimulateFullDiskAfter(70000);
    EXPECT_EQ(doc.SaveFile("last.QuorvelUX.xml"), 0);
    CSettingsFile::SimulateFullDiskAfter(-1);
    EXPECT_EQ(Read("last.QuorvelUX.xml"), kOldText);
    EXPECT_EQ(FileCount(), 1);

    // The same document saves completely once there is room, so the failed attempt cost it no
    // items.
    EXPECT_EQ(doc.SaveFile("last.QuorvelUX.xml"), 1);
    CXmlSettingsDoc back;
    EXPECT_EQ(back.LoadFile("last.QuorvelUX.xml"), 1);
    EXPECT_EQ(back.ItemCount(), 5000);
}

TEST_F(SettingsFolder, AnUnfinishedReplacementNeverTouchesTheTarget) {
    Write("ws.svws", kOldText);
    const std::string target = PathOf("ws.svws");
    {
        CSettingsFile file;
        ASSERT_EQ(file.CreateReplacing(target.c_str()), 1);
        CXmlSettingsDoc doc;
        doc.SetString("S", "G", "k", "half");
        EXPECT_EQ(doc.WriteRootDocument(file, "Windows"), 1);
        // Mid-write, the target still holds the old text.
        EXPECT_EQ(Read("ws.svws"), kOldText);
        // The second entry is the temporary file, which lies in the same folder as its target.
        EXPECT_EQ(FileCount(), 2);
    }  // dropped without Commit, as on an error path
    EXPECT_EQ(Read("ws.svws"), kOldText);
    EXPECT_EQ(FileCount(), 1);
}

// The process dies in the middle of a save: the old file is whole and loads.
TEST_F(SettingsFolder, ACrashDuringASaveKeepsTheOldFile) {
    Write("last.QuorvelUX.xml", kOldText);
    const std::string target = PathOf("last.QuorvelUX.xml");
    // The block runs in a child process. std::_Exit skips destructors, so the writer gets no
    // chance to tidy up, as in a real crash. Exit code 3 proves that the write was reached, while
    // 1 would mean the file could not be created.
    EXPECT_EXIT(
        {
            CSettingsFile file;
            if (file.CreateReplacing(target.c_str()) == 0) std::_Exit(1);
            file.Write("\t<S>\n\t\t<G>\n\t\t\t<val e=\"k\" v=\"n", 28);
            std::_Exit(3);
        },
        ::testing::ExitedWithCode(3), "");
    EXPECT_EQ(Read("last.QuorvelUX.xml"), kOldText);
    CXmlSettingsDoc doc;
    EXPECT_EQ(doc.LoadFile("last.QuorvelUX.xml"), 1);
    char value[150];
    EXPECT_EQ(doc.GetString("S", "G", "k", value), 1);
    EXPECT_STREQ(value, "old");
    // The next save replaces the stale temporary file as well as the target.
    doc.SetString("S", "G", "k", "new");
    EXPECT_EQ(doc.SaveFile("last.QuorvelUX.xml"), 1);
    EXPECT_EQ(FileCount(), 1);
}

TEST_F(SettingsFolder, CannotReplaceAFileWhoseTemporaryNameIsTaken) {
    Write("prefs.xml", kOldText);
    std::error_code ec;
    // A folder under the temporary name cannot be opened as a file, so the save has to give up
    // before it reaches the target.
    fs::create_directory(folder_ / "prefs.xml.tmp", ec);
    CXmlSettingsDoc doc;
    doc.SetString("S", "G", "k", "new");
    EXPECT_EQ(doc.SaveFile("prefs.xml"), 0);
    EXPECT_EQ(Read("prefs.xml"), kOldText);
}

TEST_F(SettingsFolder, AWorkspaceFileHoldsSeveralRoots) {
    const std::string path = PathOf("preset1.svws");
    {
        CSettingsFile file;
        ASSERT_EQ(file.CreateReplacing(path.c_str()), 1);
        CXmlSettingsDoc windows, device;
        windows.SetInt("Workspace", "Windows", "NumOfWins", 3);
        device.SetString("QuorvelUX", "General", "Version", "1200");
        EXPECT_EQ(windows.WriteRootDocument(file, "Windows"), 1);
        EXPECT_EQ(device.WriteRootDocument(file, "QuorvelUX"), 1);
        // Both roots go into one temporary file, and this single Commit puts them in place
        // together. Without it the end of the scope would drop them.
        ASSERT_EQ(file.Commit(), 1);
    }
    CSettingsFile file;
    ASSERT_EQ(file.OpenRead(path.c_str()), 1);
    CXmlSettingsDoc windows, device, absent;
    EXPECT_EQ(windows.ReadRootDocument(file, "Windows"), 1);
    EXPECT_EQ(device.ReadRootDocument(file, "QuorvelUX"), 1);
    // A root that is not in the file still reads as success and leaves the document empty, so only
    // the item count tells the two cases apart.
    EXPECT_EQ(absent.ReadRootDocument(file, "Kestrane802"), 1);
    EXPECT_EQ(windows.GetInt("Workspace", "Windows", "NumOfWins", 1), 3);
    EXPECT_EQ(windows.ItemCount(), 1);
    EXPECT_EQ(device.GetInt("QuorvelUX", "General", "Version", 0), 1200);
    EXPECT_EQ(device.ItemCount(), 1);
    EXPECT_EQ(absent.ItemCount(), 0);
    // A file open for reading takes no root document.
    EXPECT_EQ(windows.WriteRootDocument(file, "Windows"), 0);
}

}  // namespace
