/*
 * Performs the steps of a run that need Windows: finding the embedded archives, reading the INF
 * file, writing dpinst.xml, running the driver installer and deleting the folder. The functions
 * share no state and hand results on through buffers and return values. The archives must be
 * extracted before ReadInfVersion, because the INF file comes out of them, and its two strings
 * then feed WriteDpinstXml. RunAndWait must return before the folder is deleted, since Windows
 * does not delete the file of a running program.
 */
#include "installer_steps.h"

#include <windows.h>
// after windows.h, which it needs
#include <shellapi.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "base/text.h"
#include "base/unique_handle.h"
#include "dpinst_xml.h"
#include "run_settings.h"

namespace sv {
namespace {

// Search handles are released with FindClose; CloseHandle does not fit them.
struct FindCloser {
    void operator()(HANDLE h) const { ::FindClose(h); }
};

// The first "*.inf" entry of folder that is a file; 0 when there is none.
int FindFirstInf(const char* folder, char (&path)[kInstallerPathSize]) {
    char pattern[kInstallerPathSize];
    if (!JoinPath(pattern, sizeof(pattern), folder, "*.inf")) return 0;
    WIN32_FIND_DATAA found{};
    HANDLE raw = ::FindFirstFileA(pattern, &found);
    // Tested before ownership is taken, because unique_ptr regards only null as empty and would
    // pass this value to FindClose.
    if (raw == INVALID_HANDLE_VALUE) return 0;
    std::unique_ptr<void, FindCloser> find(raw);
    do {
        // A directory can also be named like "x.inf", so it is skipped. Which file comes first
        // depends on the file system's order.
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
            return JoinPath(path, sizeof(path), folder, found.cFileName);
        }
    } while (::FindNextFileA(raw, &found));
    return 0;
}

}  // namespace

int LoadPayloadArchive(int resourceId, ArchiveStream& archive) {
    // Resetting first puts the read position at 0 and makes every failure below leave an empty
    // stream, which ExtractArchive then reports as truncated.
    archive = ArchiveStream{};
    HRSRC info = ::FindResourceA(nullptr, MAKEINTRESOURCEA(resourceId), MAKEINTRESOURCEA(10));
    if (info == nullptr) return 0;
    HGLOBAL loaded = ::LoadResource(nullptr, info);
    const DWORD size = ::SizeofResource(nullptr, info);
    const void* data = loaded != nullptr ? ::LockResource(loaded) : nullptr;
    if (data == nullptr) return 0;
    // The stream points straight into the loaded image. Nothing is copied, and nothing has to be
    // freed.
    archive.data = static_cast<const std::uint8_t*>(data);
    archive.size = size;
    return 1;
}

int IsVistaOrLater() {
    OSVERSIONINFOA version{};
    // The call fails unless the structure's size is set first. A failure counts as an older
    // Windows, which makes WriteDpinstXml turn legacy mode on.
    version.dwOSVersionInfoSize = sizeof(version);
    if (!::GetVersionExA(&version)) return 0;
    return version.dwMajorVersion > 5 ? 1 : 0;
}

int Is64BitWindows() {
    using GetWow64DirFn = UINT(WINAPI*)(LPWSTR, UINT);
    HMODULE kernel = ::GetModuleHandleA("kernel32.dll");
    if (kernel == nullptr) return 0;
    // Looked up at run time, so the program still starts on a system whose kernel32.dll lacks the
    // function.
    const auto fn = reinterpret_cast<GetWow64DirFn>(
        reinterpret_cast<void (*)()>(::GetProcAddress(kernel, "GetSystemWow64DirectoryW")));
    if (fn == nullptr) return 0;
    wchar_t folder[MAX_PATH];
    // A nonzero result is the folder's length. On zero, only the "not implemented" error means
    // 32-bit; any other failure still counts as 64-bit.
    if (fn(folder, MAX_PATH) != 0) return 1;
    return ::GetLastError() == ERROR_CALL_NOT_IMPLEMENTED ? 0 : 1;
}

int DeleteFolder(const char* path) {
    if (!IsDeletableFolder(path)) return 0;
    // The shell takes a list of paths, each terminated, the list ended by an empty one.
    char from[kInstallerPathSize + 1] = {};
    // The array is zero-filled and one longer than the copy may use, so a second terminator always
    // follows the path and ends the list.
    CopyText(from, kInstallerPathSize, path);
    SHFILEOPSTRUCTA operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from;
    operation.fFlags = FOF_NOCONFIRMATION | FOF_NOERRORUI | FOF_SILENT;
    const int result = ::SHFileOperationA(&operation);
    // The shell can return 0 although part of the work was aborted, so both are checked.
    return result == 0 && !operation.fAnyOperationsAborted ? 1 : 0;
}

int ReadInfVersion(const char* folder, char* driverVer, char* displayName) {
    driverVer[0] = '\0';
    displayName[0] = '\0';
    char inf[kInstallerPathSize];
    if (!FindFirstInf(folder, inf)) return 0;
    // Only this length is returned; a missing display name leaves that string empty and does not
    // change the result.
    const DWORD length =
        ::GetPrivateProfileStringA("Version", "DriverVer", "", driverVer, kInstallerPathSize, inf);
    ::GetPrivateProfileStringA("Version", "DriverPackageDisplayName", "", displayName,
                               kInstallerPathSize, inf);
    return static_cast<int>(length);
}

int WriteDpinstXml(const char* folder, const char* driverVer, const char* displayName, int quiet) {
    char path[kInstallerPathSize];
    if (!JoinPath(path, sizeof(path), folder, "dpinst.xml")) return 0;
    DpinstXmlInput input;
    input.driverVer = driverVer;
    input.displayName = displayName;
    input.quiet = quiet;
    input.legacy = IsVistaOrLater() ? 0 : 1;
    const std::string text = BuildDpinstXml(input);
    // Binary mode keeps the CR LF pairs as built; text mode would add another CR to each.
    std::FILE* file = std::fopen(path, "wb");
    if (file == nullptr) return 0;
    const std::size_t written = std::fwrite(text.data(), 1, text.size(), file);
    const int closed = std::fclose(file);
    // Buffered bytes may fail only on closing, so both results count.
    return written == text.size() && closed == 0 ? 1 : 0;
}

int RunAndWait(const char* program) {
    // The full path goes both as the program to run and, quoted, as the command line, so a
    // blank in the path never splits it.
    char commandLine[kInstallerPathSize + 2];
    std::snprintf(commandLine, sizeof(commandLine), "\"%s\"", program);
    STARTUPINFOA startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!::CreateProcessA(program, commandLine, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                          &startup, &process)) {
        ReportLastError();
        return 0;
    }
    const UniqueFile processHandle(process.hProcess);
    const UniqueFile threadHandle(process.hThread);
    // Waits for this process only, not for others it may start. A failed wait or exit code query
    // does not change the result, which tells only that the program was started.
    if (::WaitForSingleObject(processHandle.Get(), INFINITE) == WAIT_FAILED) ReportLastError();
    DWORD exitCode = 0;
    if (!::GetExitCodeProcess(processHandle.Get(), &exitCode)) ReportLastError();
    return 1;
}

void ReportLastError() {
    // Read before anything else, since a later call could overwrite it.
    const DWORD error = ::GetLastError();
    char text[512];
    ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error, 0,
                     text, sizeof(text), nullptr);
}

}  // namespace sv
