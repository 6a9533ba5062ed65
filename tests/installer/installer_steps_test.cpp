#include "installer_steps.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "dpinst_xml.h"
#include "installer_test_util.h"
#include "run_settings.h"

namespace sv {
namespace {

using test::ReadWholeFile;
using test::ScratchFolder;
using test::WriteWholeFile;

// The first INF file of the folder gives both values; profile strings lose their quotes. A
// folder that happens to match the pattern is no INF file.
TEST(InstallerSteps, ReadsTheVersionAndNameOfTheFirstInf) {
    ScratchFolder dir("inf");
    std::filesystem::create_directories(dir.path() / "a_folder.inf");
    WriteWholeFile(dir.path() / "pkg.inf",
                   "; package\r\n[Version]\r\nSignature=\"$WINDOWS NT$\"\r\n"
                   "DriverVer=02/04/2016,0.9.510.0\r\n"
                   "DriverPackageDisplayName=\"Lumbrix MADI\"\r\n[Other]\r\nDriverVer=9\r\n");
    char driverVer[kInstallerPathSize] = "stale";
    char displayName[kInstallerPathSize] = "stale";
    EXPECT_EQ(ReadInfVersion(dir.WithSeparator().c_str(), driverVer, displayName), 20);
    EXPECT_STREQ(driverVer, "02/04/2016,0.9.510.0");
    EXPECT_STREQ(displayName, "Lumbrix MADI");

    ScratchFolder empty("inf");
    WriteWholeFile(empty.path() / "readme.txt", "[Version]\r\nDriverVer=1\r\n");
    EXPECT_EQ(ReadInfVersion(empty.WithSeparator().c_str(), driverVer, displayName), 0);
    EXPECT_STREQ(driverVer, "");
    EXPECT_STREQ(displayName, "");
}

// The shell deletes a "korvan" folder whole; any other folder is left alone.
TEST(InstallerSteps, DeletesOnlyAKorvanFolder) {
    ScratchFolder dir("delete");
    const std::filesystem::path korvan = dir.path() / "korvan";
    std::filesystem::create_directories(korvan / "sub");
    WriteWholeFile(korvan / "sub" / "f.txt", "x");
    WriteWholeFile(dir.path() / "keep.txt", "keep");

    EXPECT_EQ(DeleteFolder(dir.path().string().c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(korvan / "sub" / "f.txt"));
    EXPECT_EQ(DeleteFolder((dir.path().string() + "\\*\\korvan").c_str()), 0);
    EXPECT_TRUE(std::filesystem::exists(korvan));

    EXPECT_EQ(DeleteFolder(korvan.string().c_str()), 1);
    EXPECT_FALSE(std::filesystem::exists(korvan));
    EXPECT_EQ(ReadWholeFile(dir.path() / "keep.txt"), "keep");
}

// This test program is a 64-bit one on a current Windows.
TEST(InstallerSteps, SeesA64BitVistaOrLaterSystem) {
    EXPECT_EQ(Is64BitWindows(), 1);
    EXPECT_EQ(IsVistaOrLater(), 1);
}

TEST(InstallerSteps, WritesTheConfigurationIntoTheFolder) {
    ScratchFolder dir("xml");
    ASSERT_EQ(WriteDpinstXml(dir.WithSeparator().c_str(), "1.0", "ZNTX", 1), 1);
    DpinstXmlInput input;
    input.driverVer = "1.0";
    input.displayName = "ZNTX";
    input.quiet = 1;
    EXPECT_EQ(ReadWholeFile(dir.path() / "dpinst.xml"), BuildDpinstXml(input));
    EXPECT_EQ(WriteDpinstXml((dir.WithSeparator() + "missing\\").c_str(), "1.0", "ZNTX", 1), 0);
}

}  // namespace
}  // namespace sv
