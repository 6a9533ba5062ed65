/*
 * Turns the command line into settings and decides which folder a run may use and delete.
 * BuildTargetFolder puts the path together in a local buffer and passes it on only if
 * IsDeletableFolder accepts it, the same test that DeleteFolder applies before it removes
 * anything. A change to that test therefore affects both creation and deletion. The functions work
 * on text alone and never look at the disk.
 */
#include "run_settings.h"

#include <cstring>

#include "base/text.h"

namespace sv {
namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

bool IsLetter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// Windows strips trailing dots and blanks, so "..." and ". " read as dot components too.
bool IsDotOrEmpty(const char* begin, const char* end) {
    for (const char* p = begin; p != end; ++p) {
        if (*p != '.' && *p != ' ') return false;
    }
    return true;
}

// Length of the root: "X:\" or "\\server\share\"; 0 when path has neither.
std::size_t RootLength(const char* path) {
    // The tests run left to right and stop at the first mismatch, so a path shorter than three
    // characters is not read past its terminator.
    if (IsLetter(path[0]) && path[1] == ':' && IsSeparator(path[2])) return 3;
    if (!IsSeparator(path[0]) || !IsSeparator(path[1])) return 0;
    std::size_t i = 2;
    // Takes the server, then the share, each of which must be followed by a separator.
    // "\\srv\share\x" gives 12, the index of "x"; "\\srv\share" gives 0.
    for (int part = 0; part < 2; ++part) {
        const std::size_t start = i;
        while (path[i] != '\0' && !IsSeparator(path[i]))
            ++i;
        // "\\.\" and "\\?\" name devices and raw paths, not a server.
        if (path[i] == '\0' || IsDotOrEmpty(path + start, path + i)) return 0;
        ++i;
    }
    return i;
}

}  // namespace

RunSettings ParseRunSettings(const char* commandLine) {
    RunSettings settings;
    if (commandLine == nullptr) return settings;
    // Both words match anywhere in the line, in lower case only and even inside a longer word.
    // They are independent, so both settings can be 1.
    settings.quiet = std::strstr(commandLine, "silent") != nullptr ? 1 : 0;
    settings.manual = std::strstr(commandLine, "manual") != nullptr ? 1 : 0;
    return settings;
}

int IsDeletableFolder(const char* path) {
    if (path == nullptr) return 0;
    const std::size_t length = std::strlen(path);
    // The extraction folder adds a separator to it.
    if (length + 2 > static_cast<std::size_t>(kInstallerPathSize)) return 0;
    // The fixed folder is accepted by comparison alone, before the checks on root and last
    // component.
    if (EqualsNoCase(path, kManualFolder)) return 1;
    if (std::strpbrk(path, "*?\"<>|") != nullptr) return 0;
    const std::size_t root = RootLength(path);
    if (root == 0) return 0;
    const char* component = path + root;
    // A colon past the drive names a stream or another drive.
    if (std::strchr(path + 2, ':') != nullptr) return 0;
    const char* last = component;
    // The loop also handles the terminator, so last ends up at the final component: "b" for
    // "C:\a\b". A bare root or a trailing separator leaves an empty component and is refused.
    for (const char* p = component;; ++p) {
        if (*p == '\0' || IsSeparator(*p)) {
            if (IsDotOrEmpty(component, p)) return 0;
            last = component;
            if (*p == '\0') break;
            component = p + 1;
        }
    }
    return EqualsNoCase(last, kTempFolderName) ? 1 : 0;
}

// Adds no separator of its own, so a must bring one where it is needed. On failure out is empty
// rather than a shortened path, which could name something else.
int JoinPath(char* out, std::size_t size, const char* a, const char* b) {
    if (out == nullptr || size == 0) return 0;
    if (CopyText(out, size, a)) {
        const std::size_t n = std::strlen(out);
        if (CopyText(out + n, size - n, b)) return 1;
    }
    out[0] = '\0';
    return 0;
}

int BuildTargetFolder(char* folder, std::size_t size, int manual, const char* tempBase) {
    if (folder == nullptr || size == 0) return 0;
    folder[0] = '\0';
    char built[kInstallerPathSize];
    if (manual) {
        CopyText(built, kManualFolder);
    } else {
        if (tempBase == nullptr || tempBase[0] == '\0') return 0;
        if (!CopyText(built, tempBase)) return 0;
        std::size_t n = std::strlen(built);
        // Leaves exactly one separator before the folder name: "C:\Temp\\" is cut to "C:\Temp",
        // and even "C:\" becomes "C:" before the backslash is put back.
        while (n > 0 && IsSeparator(built[n - 1]))
            built[--n] = '\0';
        if (n + 1 + sizeof(kTempFolderName) > sizeof(built)) return 0;
        built[n] = '\\';
        CopyText(built + n + 1, sizeof(built) - n - 1, kTempFolderName);
    }
    // The base comes from the environment, so a relative one or one with a ".." component is
    // refused here and folder stays empty.
    if (!IsDeletableFolder(built)) return 0;
    if (CopyText(folder, size, built)) return 1;
    folder[0] = '\0';
    return 0;
}

}  // namespace sv
