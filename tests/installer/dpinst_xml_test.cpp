#include "dpinst_xml.h"

#include <gtest/gtest.h>

#include <string>

#include "installer_test_util.h"

namespace sv {
namespace {

std::string Expected(const char* name) {
    return test::ReadWholeFile(std::string(SV_INSTALLER_TEST_DATA) + "/" + name);
}

DpinstXmlInput PackageInput(int quiet, int legacy) {
    DpinstXmlInput input;
    input.driverVer = "02/04/2016,0.9.510.0";
    input.displayName = "Lumbrix MADI USB";
    input.quiet = quiet;
    input.legacy = legacy;
    return input;
}

// The whole file, byte for byte: every language block, the German one in UTF-8, CR LF line
// ends; with "silent" the quiet lines and no language blocks; before Vista the legacy line.
TEST(DpinstXml, WritesTheFileByteForByte) {
    struct Case {
        int quiet;
        int legacy;
        const char* file;
    };
    const Case cases[] = {
        {0, 0, "dpinst_normal.xml"},
        {1, 0, "dpinst_silent.xml"},
        {0, 1, "dpinst_legacy.xml"},
    };
    for (const Case& c : cases) {
        const std::string expected = Expected(c.file);
        ASSERT_FALSE(expected.empty()) << c.file;
        EXPECT_EQ(BuildDpinstXml(PackageInput(c.quiet, c.legacy)), expected) << c.file;
    }
    const std::string both = BuildDpinstXml(PackageInput(1, 1));
    EXPECT_NE(both.find("  <suppressEulaPage/>\r\n  <legacyMode/>\r\n</dpInst>\r\n"),
              std::string::npos);
}

// The first family word the display name contains picks the list; the tests are case-sensitive
// and "MADI" comes before "USB", "PCIe" before "ZNTX".
TEST(DpinstXml, ChoosesTheDeviceListByTheFirstMatchingWord) {
    struct Case {
        const char* displayName;
        const char* english;
        const char* german;
    };
    const char* zntxEn =
        "ZNTX Series (AES-K8, MADI, 4452, 4432, Quorvel, Kestrane, Kelto)\n"
        "ZNTXe Series (PCI, MADI, Lumbrix, Expresscard, Tessol, AES, Trivo)";
    const char* zntxDe =
        "ZNTX Serie (AES-K8, MADI, 4452, 4432, Quorvel, Kestrane, Kelto)\n"
        "ZNTXe Serie (PCI, MADI, Lumbrix, Expresscard, Tessol, AES, Trivo)";
    const char* madi = "Lumbrix KT, Lumbrix USB, Varilex KTC (Flash Enabler)";
    const Case cases[] = {
        {"LumbrixNET MADI", "Lumbrix Network", nullptr},
        {"Lumbrix MADI USB", madi, nullptr},
        {"USB MADI", madi, nullptr},
        {"Brisanta USB", "Brisanta QR, Brisanta QX, Pocketra, Brisanta QRX, Brisanta 612", nullptr},
        {"Brisanta", "Brisanta 610, Brisanta 310, Brisanta QX, Brisanta QRX, Brisanta 612",
         nullptr},
        {"ZNTXe VX", "ZNTXe MADI VX, Lumbrix KT", nullptr},
        {"ZNTXe PCIe", "Brisanta QX+", nullptr},
        {"ZNTX", zntxEn, zntxDe},
        {"Lumbrix", "", nullptr},
        {"usb madi", "", nullptr},
        {"", "", nullptr},
    };
    for (const Case& c : cases) {
        for (int german = 0; german <= 1; ++german) {
            std::string out;
            WriteDeviceList(out, c.displayName, "1.0", german);
            const char* list = german && c.german != nullptr ? c.german : c.english;
            EXPECT_EQ(out, std::string(list) + "\n\n1.0\n") << c.displayName << " " << german;
        }
    }
}

// The display name and version come from the INF file: markup in them stays text.
TEST(DpinstXml, EscapesTheNameAndVersion) {
    DpinstXmlInput input;
    input.displayName = "A&B <MADI> \"q\" 'a'";
    input.driverVer = "1<2>&3";
    const std::string xml = BuildDpinstXml(input);
    EXPECT_NE(xml.find("<welcomeTitle>Welcome to the Korvan A&amp;B &lt;MADI&gt; &quot;q&quot; "
                       "&apos;a&apos; Driver Installer Wizard </welcomeTitle>\r\n"),
              std::string::npos);
    EXPECT_NE(
        xml.find("Varilex KTC (Flash Enabler)\r\n\r\n1&lt;2&gt;&amp;3\r\n    </welcomeIntro>"),
        std::string::npos);
    EXPECT_EQ(xml.find("<MADI>"), std::string::npos);
    EXPECT_EQ(xml.find("1<2"), std::string::npos);
}

// Without an INF file both values are empty: the titles show an empty name and no list.
TEST(DpinstXml, WritesEmptyValuesWhenThereIsNoInf) {
    const std::string xml = BuildDpinstXml(DpinstXmlInput{});
    EXPECT_NE(xml.find("<welcomeTitle>Welcome to the Korvan  Driver Installer Wizard "),
              std::string::npos);
    EXPECT_NE(xml.find("devices: \r\n\r\n\r\n\r\n    </welcomeIntro>"), std::string::npos);
}

}  // namespace
}  // namespace sv
