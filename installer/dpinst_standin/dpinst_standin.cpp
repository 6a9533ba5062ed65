// A stand-in for the driver package installer (DPInst) in the installer's test payload. It does
// what the installer relies on DPInst for only as far as a test can see it: it is started from
// the extraction folder, finds its files and dpinst.xml there, and ends with a chosen code.
//
// Environment, all optional:
//   SONVISTA_DPINST_LOG       file to write the record to; it lies outside the extraction folder,
//                             which the installer deletes. Without it nothing is written.
//   SONVISTA_DPINST_SLEEP_MS  milliseconds to wait before ending
//   SONVISTA_DPINST_EXIT      exit code
//
// The record (CR LF lines): "command line: " and the command line as received; "folder: " and
// the stand-in's own folder; one "file: NAME SIZE" per file in that folder; then the line
// "dpinst.xml:" followed by the configuration file's bytes as they are, or "dpinst.xml: missing".

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr DWORD kPathSize = MAX_PATH;

int EnvironmentNumber(const char* name, int fallback) {
    char text[32];
    const DWORD n = GetEnvironmentVariableA(name, text, sizeof(text));
    if (n == 0 || n >= sizeof(text)) return fallback;
    return std::atoi(text);
}

// This program's folder with a trailing separator; 0 when it cannot be read.
int OwnFolder(char (&folder)[kPathSize]) {
    const DWORD n = GetModuleFileNameA(nullptr, folder, kPathSize);
    if (n == 0 || n >= kPathSize) return 0;
    char* slash = std::strrchr(folder, '\\');
    if (slash == nullptr) return 0;
    slash[1] = '\0';
    return 1;
}

void ListFolder(std::FILE* log, const char* folder) {
    char pattern[kPathSize];
    if (std::snprintf(pattern, sizeof(pattern), "%s*", folder) >= static_cast<int>(kPathSize)) {
        return;
    }
    WIN32_FIND_DATAA found{};
    HANDLE find = FindFirstFileA(pattern, &found);
    if (find == INVALID_HANDLE_VALUE) return;
    do {
        if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        const unsigned long long size =
            (static_cast<unsigned long long>(found.nFileSizeHigh) << 32) | found.nFileSizeLow;
        std::fprintf(log, "file: %s %llu\r\n", found.cFileName, size);
    } while (FindNextFileA(find, &found));
    FindClose(find);
}

void CopyConfiguration(std::FILE* log, const char* folder) {
    char path[kPathSize];
    if (std::snprintf(path, sizeof(path), "%sdpinst.xml", folder) >= static_cast<int>(kPathSize)) {
        return;
    }
    std::FILE* xml = std::fopen(path, "rb");
    if (xml == nullptr) {
        std::fputs("dpinst.xml: missing\r\n", log);
        return;
    }
    std::fputs("dpinst.xml:\r\n", log);
    char buffer[4096];
    std::size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof(buffer), xml)) > 0)
        std::fwrite(buffer, 1, n, log);
    std::fclose(xml);
}

void WriteRecord(const char* logPath) {
    std::FILE* log = std::fopen(logPath, "wb");
    if (log == nullptr) return;
    std::fprintf(log, "command line: %s\r\n", GetCommandLineA());
    char folder[kPathSize];
    if (OwnFolder(folder)) {
        std::fprintf(log, "folder: %s\r\n", folder);
        ListFolder(log, folder);
        CopyConfiguration(log, folder);
    }
    std::fclose(log);
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char logPath[kPathSize];
    const DWORD n = GetEnvironmentVariableA("SONVISTA_DPINST_LOG", logPath, sizeof(logPath));
    if (n > 0 && n < sizeof(logPath)) WriteRecord(logPath);
    const int sleepMs = EnvironmentNumber("SONVISTA_DPINST_SLEEP_MS", 0);
    if (sleepMs > 0) Sleep(static_cast<DWORD>(sleepMs));
    return EnvironmentNumber("SONVISTA_DPINST_EXIT", 0);
}
