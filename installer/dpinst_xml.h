#pragma once
// The configuration file dpinst.xml that the installer writes beside DPInst: it localises
// DPInst's wizard (title, welcome text with the package's name, version and supported devices,
// licence page) or, with the quiet lines, turns the wizard off.
//
// The file is UTF-8 without a byte-order mark, every line ending in CR LF. The display name and
// the driver version come from the package's INF file and are escaped for XML.

#include <string>

namespace sv {

// The language codes of the wizard texts, in file order. 1031 gets the German texts.
constexpr int kDpinstLanguages[] = {1025, 2052, 1028, 1029, 1030, 1031, 1032, 1033, 3082,
                                    1035, 1036, 1037, 1038, 1040, 1041, 1042, 1044, 1043,
                                    1045, 1046, 2070, 1049, 1053, 1055, 2057};
constexpr int kGermanLanguage = 1031;

struct DpinstXmlInput {
    const char* driverVer = "";
    const char* displayName = "";
    int quiet = 0;
    // Windows before Vista: DPInst runs in its legacy mode.
    int legacy = 0;
};

// Which device list the welcome text shows for a display name: the first of the family words
// (case-sensitive substring) the name contains; -1 when none.
int SelectDeviceList(const char* displayName);

// Appends the welcome text's device list (in German when german is 1), two line feeds, the
// driver version and a line feed.
void WriteDeviceList(std::string& out, const char* displayName, const char* driverVer, int german);

// The whole file's bytes.
std::string BuildDpinstXml(const DpinstXmlInput& input);

}  // namespace sv
