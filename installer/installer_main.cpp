// The self-extracting driver-package installer: unpacks its two payload archives into a folder,
// writes DPInst's configuration beside them, starts the 32-bit or 64-bit DPInst, waits for it
// and deletes the folder again. It has no windows of its own and shows nothing; it always ends
// with exit code 0.

#include <windows.h>

#include <initializer_list>

#include "installer_steps.h"
#include "run_settings.h"

namespace {

// The folder of this run; 0 when none can be built safely (then nothing is touched).
int ChooseFolder(int manual, char (&folder)[sv::kInstallerPathSize]) {
    char temp[sv::kInstallerPathSize] = {};
    if (!manual) {
        const DWORD n = ::GetEnvironmentVariableA("TEMP", temp, sizeof(temp));
        if (n >= sizeof(temp)) return 0;
        if (n == 0) {
            // Without TEMP the system's temporary folder serves.
            const DWORD m = ::GetTempPathA(sizeof(temp), temp);
            if (m == 0 || m >= sizeof(temp)) return 0;
        }
    }
    return sv::BuildTargetFolder(folder, sizeof(folder), manual, temp);
}

int Extract(const char* extractionFolder) {
    const sv::ArchiveCallbacks callbacks;
    for (int id : {sv::kPayloadResource0, sv::kPayloadResource1}) {
        sv::ArchiveStream archive;
        sv::LoadPayloadArchive(id, archive);
        if (sv::ExtractArchive(extractionFolder, &callbacks, archive) != sv::kArchiveDone) return 0;
    }
    return 1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR commandLine, int) {
    const sv::RunSettings settings = sv::ParseRunSettings(commandLine);
    char folder[sv::kInstallerPathSize];
    if (!ChooseFolder(settings.manual, folder)) return 0;
    // A previous run's folder, left by a failed extraction, goes first.
    sv::DeleteFolder(folder);
    ::CreateDirectoryA(folder, nullptr);
    char extractionFolder[sv::kInstallerPathSize];
    if (!sv::JoinPath(extractionFolder, sizeof(extractionFolder), folder, "\\")) return 0;

    if (!Extract(extractionFolder)) return 0;
    char driverVer[sv::kInstallerPathSize];
    char displayName[sv::kInstallerPathSize];
    sv::ReadInfVersion(extractionFolder, driverVer, displayName);
    if (!sv::WriteDpinstXml(extractionFolder, driverVer, displayName, settings.quiet)) return 0;
    if (settings.manual) return 0;

    char program[sv::kInstallerPathSize];
    if (sv::JoinPath(program, sizeof(program), extractionFolder,
                     sv::Is64BitWindows() ? "dpinst64.exe" : "dpinst.exe")) {
        sv::RunAndWait(program);
    }
    sv::DeleteFolder(folder);
    return 0;
}
