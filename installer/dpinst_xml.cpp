/*
 * Builds the configuration in one string that grows from top to bottom, with bare line feeds that
 * become CR LF in a single last pass. A quiet run gets only the settings at the top, while a
 * wizard run adds one language block per code, each with the device list chosen from the display
 * name. The display name and driver version are escaped as they are appended. The constant texts
 * and device lists go in as they stand, so they must already be valid XML.
 */
#include "dpinst_xml.h"

#include <cstdio>
#include <cstring>
#include <iterator>

namespace sv {
namespace {

// One device list: the family word the display name is tested for, and the list's text with
// its items joined by ", ". The ZNTX list has two lines and says "Serie" in German.
struct DeviceList {
    const char* word;
    const char* english;
    // Null when the English text serves German as well.
    const char* german;
};

// Order matters, because the first word found in the name wins. "ZNTXe VX" must stand before
// "ZNTX", which it contains, or its list could never be chosen. A name such as "ZNTX MADI" gets
// the MADI list at index 1, not the ZNTX one.
constexpr DeviceList kDeviceLists[] = {
    {"LumbrixNET", "Lumbrix Network", nullptr},
    {"MADI", "Lumbrix KT, Lumbrix USB, Varilex KTC (Flash Enabler)", nullptr},
    {"USB", "Brisanta QR, Brisanta QX, Pocketra, Brisanta QRX, Brisanta 612", nullptr},
    {"Brisanta", "Brisanta 610, Brisanta 310, Brisanta QX, Brisanta QRX, Brisanta 612", nullptr},
    {"ZNTXe VX", "ZNTXe MADI VX, Lumbrix KT", nullptr},
    {"PCIe", "Brisanta QX+", nullptr},
    {"ZNTX",
     "ZNTX Series (AES-K8, MADI, 4452, 4432, Quorvel, Kestrane, Kelto)\n"
     "ZNTXe Series (PCI, MADI, Lumbrix, Expresscard, Tessol, AES, Trivo)",
     "ZNTX Serie (AES-K8, MADI, 4452, 4432, Quorvel, Kestrane, Kelto)\n"
     "ZNTXe Serie (PCI, MADI, Lumbrix, Expresscard, Tessol, AES, Trivo)"},
};

// Each input character is handled once, so the ampersand of an entity just written is not escaped
// again. Other bytes pass through without any change of encoding. The text must not be null.
void AppendEscaped(std::string& out, const char* text) {
    for (const char* p = text; *p != '\0'; ++p) {
        switch (*p) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&apos;"; break;
            default: out += *p; break;
        }
    }
}

void AppendLanguage(std::string& out, int code, const char* driverVer, const char* displayName) {
    const bool german = code == kGermanLanguage;
    char line[64];
    // The literal 0 before %x gives four digits, since every code in kDpinstLanguages has three in
    // hexadecimal: 1031 becomes 0x0407 and 3082 becomes 0x0c0a.
    std::snprintf(line, sizeof(line), "  <language code=\"0x0%x\">\n", code);
    out += "\n";
    out += line;
    out += "    <dpinstTitle>Korvan Driver Installer </dpinstTitle>\n";
    if (german) {
        out += "    <welcomeTitle>Willkommen beim Korvan ";
        AppendEscaped(out, displayName);
        out += " Driver Installer Wizard </welcomeTitle>\n";
        // The two escapes are the UTF-8 bytes of "ä". The second ends at the "t"; a hexadecimal
        // digit right after it would be taken into the escape.
        out +=
            "    <welcomeIntro>Dieser Driver Installer Wizard installiert und aktualisiert die "
            "Treiber der folgenden Korvan Ger\xC3\xA4te: \n";
    } else {
        out += "    <welcomeTitle>Welcome to the Korvan ";
        AppendEscaped(out, displayName);
        out += " Driver Installer Wizard </welcomeTitle>\n";
        out +=
            "    <welcomeIntro>This Driver Installer Wizard will install and update drivers "
            "for these Korvan devices: \n";
    }
    WriteDeviceList(out, displayName, driverVer, german ? 1 : 0);
    out += "    </welcomeIntro>\n";
    if (german) {
        out +=
            "    <eulaHeaderTitle>Endbenutzer-Lizenzabkommen (EULA) </eulaHeaderTitle>\n"
            "    <eulaYesButton>Ich &amp;akzeptiere diese EULA </eulaYesButton>\n"
            "    <eulaNoButton>Ich akzeptiere diese EULA &amp;nicht </eulaNoButton>\n"
            "    <eula type=\"txt\" path=\"eula_de.txt\" />\n";
    } else {
        out +=
            "    <eulaHeaderTitle>End User License Agreement (EULA) </eulaHeaderTitle>\n"
            "    <eulaYesButton>I accept this EULA </eulaYesButton>\n"
            "    <eulaNoButton>I do not accept this EULA </eulaNoButton>\n"
            "    <eula type=\"txt\" path=\"eula_en.txt\" />\n";
    }
    out += "  </language>\n";
}

// The file is written as a text-mode file would be: every line feed becomes CR LF.
std::string WithCrLf(const std::string& text) {
    std::string out;
    out.reserve(text.size() + text.size() / 16);
    for (char c : text) {
        // The input must hold bare line feeds, as an existing CR LF would come out as CR CR LF.
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

}  // namespace

int SelectDeviceList(const char* displayName) {
    if (displayName == nullptr) return -1;
    for (int i = 0; i < static_cast<int>(std::size(kDeviceLists)); ++i) {
        if (std::strstr(displayName, kDeviceLists[i].word) != nullptr) return i;
    }
    return -1;
}

void WriteDeviceList(std::string& out, const char* displayName, const char* driverVer, int german) {
    const int list = SelectDeviceList(displayName);
    // Without a match only the list is left out; the blank line and the version still follow.
    if (list >= 0) {
        const DeviceList& d = kDeviceLists[list];
        out += german && d.german != nullptr ? d.german : d.english;
    }
    out += "\n\n";
    AppendEscaped(out, driverVer != nullptr ? driverVer : "");
    out += "\n";
}

std::string BuildDpinstXml(const DpinstXmlInput& input) {
    // Null becomes empty here because AppendEscaped reads its text without a check.
    const char* driverVer = input.driverVer != nullptr ? input.driverVer : "";
    const char* displayName = input.displayName != nullptr ? input.displayName : "";
    std::string text =
        "<?xml version=\"1.0\"?>\n"
        "<dpInst>\n"
        "  <enableNotListedLanguages/>\n"
        "  <deleteBinaries/>\n"
        "  <forceIfDriverIsNotBetter/>\n";
    if (input.quiet) text += "  <quietInstall/>\n  <suppressEulaPage/>\n";
    if (input.legacy) text += "  <legacyMode/>\n";
    // The language blocks and the picture serve only the wizard's pages, so a quiet file goes
    // straight to the closing tag.
    if (!input.quiet) {
        for (int code : kDpinstLanguages)
            AppendLanguage(text, code, driverVer, displayName);
        text += "  <watermarkPath>korvan.bmp</watermarkPath>\n";
    }
    text += "</dpInst>\n";
    return WithCrLf(text);
}

}  // namespace sv
