// Whole runs of the installer's test image under Wine, met as a user meets it: the folders and
// files it leaves, the exit code, and what the DPInst stand-in it starts records. The stand-in
// is told through the environment where to write its record (outside the extraction folder),
// how long to run and which code to end with.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "base/unique_handle.h"
#include "installer_test_util.h"

namespace sv {
namespace {

namespace fs = std::filesystem;
using test::ReadWholeFile;
using test::ScratchFolder;
using test::WriteWholeFile;

const char* const kPayloadNames[] = {
    "lumbrixusb.exe",
    "lumbrix_usb.cat",
    "lumbrix_usb.inf",
    "lumbrix_usb.sys",
    "lumbrix_usb_64.sys",
    "lumbrix_usb_asio.dll",
    "lumbrix_usb_asio_64.dll",
    "SonvistaFX.chm",
    "SonvistaFX.exe",
    "dpinst.exe",
    "dpinst64.exe",
    "eula_de.txt",
    "eula_en.txt",
    "korvan.bmp",
};

// Where the test image's copy of each payload file comes from.
fs::path PayloadSource(const std::string& name) {
    if (name == "dpinst64.exe") return SV_DPINST_STANDIN;
    if (name == "SonvistaFX.exe") return SV_PAYLOAD_MIXER;
    return fs::path(SV_PAYLOAD_DIR) / name;
}

std::string Expected(const char* name) {
    return ReadWholeFile(fs::path(SV_INSTALLER_TEST_DATA) / name);
}

struct RunResult {
    DWORD exitCode = 0xFFFFFFFF;
    ULONGLONG milliseconds = 0;
};

// The stand-in's record, split into its parts.
struct StandinRecord {
    bool present = false;
    std::string commandLine;
    std::map<std::string, std::string> files;  // name -> size
    std::string xml;
};

StandinRecord ReadRecord(const fs::path& log) {
    StandinRecord record;
    if (!fs::exists(log)) return record;
    record.present = true;
    const std::string text = ReadWholeFile(log);
    const std::string marker = "dpinst.xml:\r\n";
    const std::size_t xmlAt = text.find(marker);
    if (xmlAt != std::string::npos) record.xml = text.substr(xmlAt + marker.size());
    std::size_t at = 0;
    while (at < text.size() && at < xmlAt) {
        const std::size_t end = text.find("\r\n", at);
        const std::string line = text.substr(at, end - at);
        at = end == std::string::npos ? text.size() : end + 2;
        if (line.rfind("command line: ", 0) == 0) record.commandLine = line.substr(14);
        if (line.rfind("file: ", 0) == 0) {
            const std::size_t blank = line.rfind(' ');
            record.files[line.substr(6, blank - 6)] = line.substr(blank + 1);
        }
    }
    return record;
}

class InstallerRun : public ::testing::Test {
protected:
    InstallerRun() : root_("run"), temp_(root_.path() / "temp"), log_(root_.path() / "dpinst.log") {
        fs::create_directories(temp_);
        WriteWholeFile(temp_ / "keep.txt", "not the installer's");
    }

    // Runs the test image with the given arguments. The environment is this program's, with
    // TEMP, TMP and the stand-in's settings replaced by env (an empty value leaves it out).
    RunResult Run(const std::string& arguments, std::map<std::string, std::string> env) {
        env.emplace("TEMP", temp_.string());
        env.emplace("SONVISTA_DPINST_LOG", log_.string());
        std::string block = InheritedEnvironment();
        for (const auto& [name, value] : env) {
            if (!value.empty()) block += name + "=" + value + '\0';
        }
        block += '\0';
        std::string commandLine = "\"" SV_INSTALLER_IMAGE "\" " + arguments;
        STARTUPINFOA startup{};
        startup.cb = sizeof(startup);
        PROCESS_INFORMATION process{};
        RunResult result;
        const ULONGLONG start = GetTickCount64();
        if (!CreateProcessA(SV_INSTALLER_IMAGE, commandLine.data(), nullptr, nullptr, FALSE, 0,
                            block.data(), nullptr, &startup, &process)) {
            ADD_FAILURE() << "cannot start " << SV_INSTALLER_IMAGE << ": " << GetLastError();
            return result;
        }
        const UniqueFile processHandle(process.hProcess);
        const UniqueFile threadHandle(process.hThread);
        EXPECT_EQ(WaitForSingleObject(processHandle.Get(), 60000), WAIT_OBJECT_0);
        result.milliseconds = GetTickCount64() - start;
        GetExitCodeProcess(processHandle.Get(), &result.exitCode);
        return result;
    }

    // Expects every payload file in folder, byte for byte.
    static void ExpectPayloadIn(const fs::path& folder) {
        for (const char* name : kPayloadNames) {
            const std::string expected = ReadWholeFile(PayloadSource(name));
            ASSERT_FALSE(expected.empty()) << name;
            EXPECT_TRUE(ReadWholeFile(folder / name) == expected) << name;
        }
    }

    static void ExpectListsPayload(const StandinRecord& record) {
        for (const char* name : kPayloadNames) {
            EXPECT_EQ(record.files.count(name), 1u) << name;
        }
        EXPECT_EQ(record.files.count("dpinst.xml"), 1u);
    }

    ScratchFolder root_;
    fs::path temp_;
    fs::path log_;

private:
    static std::string InheritedEnvironment() {
        std::string block;
        char* strings = GetEnvironmentStringsA();
        for (const char* p = strings; *p != '\0'; p += std::strlen(p) + 1) {
            const std::string entry = p;
            const std::string name = entry.substr(0, entry.find('=', 1));
            if (_stricmp(name.c_str(), "TEMP") == 0 || _stricmp(name.c_str(), "TMP") == 0 ||
                name.rfind("SONVISTA_DPINST_", 0) == 0) {
                continue;
            }
            block += entry + '\0';
        }
        FreeEnvironmentStringsA(strings);
        return block;
    }
};

// "manual" unpacks into the fixed folder, writes the configuration and starts nothing; with
// "silent" too the configuration is the quiet one. A folder left from before goes first.
TEST_F(InstallerRun, ManualUnpacksIntoTheFixedFolderAndStartsNothing) {
    const fs::path fixed = "C:\\Korvandriver";
    struct Case {
        const char* arguments;
        const char* xml;
    };
    const Case cases[] = {{"manual", "dpinst_normal.xml"}, {"-manual silent", "dpinst_silent.xml"}};
    for (const Case& c : cases) {
        fs::create_directories(fixed);
        WriteWholeFile(fixed / "stale.txt", "from before");
        const RunResult r = Run(c.arguments, {});
        EXPECT_EQ(r.exitCode, 0u) << c.arguments;
        ExpectPayloadIn(fixed);
        EXPECT_TRUE(ReadWholeFile(fixed / "dpinst.xml") == Expected(c.xml)) << c.arguments;
        EXPECT_FALSE(fs::exists(fixed / "stale.txt")) << c.arguments;
        EXPECT_FALSE(fs::exists(log_)) << c.arguments;
        EXPECT_FALSE(fs::exists(temp_ / "korvan")) << c.arguments;
        std::error_code ignored;
        fs::remove_all(fixed, ignored);
    }
}

// A normal run starts the 64-bit DPInst by its quoted path from the folder under TEMP, waits
// for it to end, deletes the folder and nothing else, and ends with 0 whatever DPInst said.
TEST_F(InstallerRun, StartsDpinstWaitsForItAndRemovesOnlyItsFolder) {
    const RunResult r =
        Run("", {{"SONVISTA_DPINST_SLEEP_MS", "2000"}, {"SONVISTA_DPINST_EXIT", "7"}});
    EXPECT_EQ(r.exitCode, 0u);
    EXPECT_GE(r.milliseconds, 2000u);
    const StandinRecord record = ReadRecord(log_);
    ASSERT_TRUE(record.present);
    EXPECT_EQ(record.commandLine, "\"" + (temp_ / "korvan" / "dpinst64.exe").string() + "\"");
    ExpectListsPayload(record);
    EXPECT_TRUE(record.xml == Expected("dpinst_normal.xml"));
    EXPECT_FALSE(fs::exists(temp_ / "korvan"));
    EXPECT_EQ(ReadWholeFile(temp_ / "keep.txt"), "not the installer's");
}

// "silent" writes the quiet configuration; the previous run's folder is emptied first.
TEST_F(InstallerRun, SilentRunGivesDpinstTheQuietConfiguration) {
    fs::create_directories(temp_ / "korvan");
    WriteWholeFile(temp_ / "korvan" / "stale.txt", "from a failed run");
    const RunResult r = Run("/silent", {});
    EXPECT_EQ(r.exitCode, 0u);
    const StandinRecord record = ReadRecord(log_);
    ASSERT_TRUE(record.present);
    EXPECT_TRUE(record.xml == Expected("dpinst_silent.xml"));
    EXPECT_EQ(record.files.count("stale.txt"), 0u);
    EXPECT_FALSE(fs::exists(temp_ / "korvan"));
}

// Without TEMP the system's temporary folder serves (TMP comes first there).
TEST_F(InstallerRun, WithoutTempUsesTheSystemTemporaryFolder) {
    const fs::path tmp = root_.path() / "tmp";
    fs::create_directories(tmp);
    const RunResult r = Run("", {{"TEMP", ""}, {"TMP", tmp.string()}});
    EXPECT_EQ(r.exitCode, 0u);
    const StandinRecord record = ReadRecord(log_);
    ASSERT_TRUE(record.present);
    EXPECT_EQ(record.commandLine, "\"" + (tmp / "korvan" / "dpinst64.exe").string() + "\"");
    EXPECT_FALSE(fs::exists(tmp / "korvan"));
}

// A TEMP that would let the folder's deletion reach other folders ends the run before it
// deletes, unpacks or starts anything.
TEST_F(InstallerRun, RefusesATempThatCouldReachOtherFolders) {
    const fs::path other = temp_ / "a" / "korvan";
    fs::create_directories(other);
    WriteWholeFile(other / "keep.txt", "someone else's");
    const std::string longTemp = temp_.string() + "\\" + std::string(240, 'L');
    const std::string values[] = {temp_.string() + "\\*", "temp", temp_.string() + "\\a\\..\\a",
                                  longTemp};
    for (const std::string& value : values) {
        const RunResult r = Run("", {{"TEMP", value}});
        EXPECT_EQ(r.exitCode, 0u) << value;
        EXPECT_FALSE(fs::exists(log_)) << value;
        EXPECT_EQ(ReadWholeFile(other / "keep.txt"), "someone else's") << value;
    }
}

}  // namespace
}  // namespace sv
