/*
 * Works out where settings files lie and reports saves that fail. Paths start with
 * GetAppDataFolder, which asks the system or the test overrides, and JoinPath appends the
 * application's folder or a file name. UpdateSettingsFolder turns g_AllUsersPath into
 * g_SettingsFolder, the folder named when a save fails; the main settings path depends on neither
 * global. A joined path that does not fit is refused with 0, never cut.
 */
#include "app/settings_files.h"

#include <cstring>

#include "base/text.h"
#include "model/settings_file.h"
#include "model/user_messages.h"
#include "model/xml_settings_doc.h"

#ifdef _WIN32
#include <windows.h>
// after windows.h, which it needs
#include <shlobj.h>
#else
#include <sys/stat.h>
#include <cerrno>
#endif

namespace {

#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// The flag is kept apart from the names so that setting only one folder leaves the other unknown
// instead of asking the system for it.
struct TestFolders {
    bool active = false;
    char local[kSettingsPathSize] = {};
    char common[kSettingsPathSize] = {};
};

TestFolders& Overrides() {
    static TestFolders folders;
    return folders;
}

// Outside Windows this answers 0, so there every path needs the test overrides.
int QuerySystemFolder(int common, int create, char* out, std::size_t size) {
#ifdef _WIN32
    char folder[MAX_PATH] = {};
    const int which = (common != 0 ? CSIDL_COMMON_APPDATA : CSIDL_LOCAL_APPDATA) |
                      (create != 0 ? CSIDL_FLAG_CREATE : 0);
    if (FAILED(::SHGetFolderPathA(nullptr, which, nullptr, SHGFP_TYPE_CURRENT, folder))) return 0;
    if (folder[0] == '\0') return 0;
    return sv::CopyText(out, size, folder);
#else
    (void)common;
    (void)create;
    (void)out;
    (void)size;
    return 0;
#endif
}

}  // namespace

namespace sv {

void SetAppDataFoldersForTest(const char* local, const char* common) {
    TestFolders& f = Overrides();
    f.active = local != nullptr || common != nullptr;
    CopyText(f.local, local);
    CopyText(f.common, common);
}

}  // namespace sv

int GetAppDataFolder(int common, int create, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return 0;
    // Emptied first, so a caller that ignores a 0 result holds an empty string and not leftover
    // bytes.
    out[0] = '\0';
    const TestFolders& f = Overrides();
    if (!f.active) {
        if (QuerySystemFolder(common, create, out, size) != 0) return 1;
        out[0] = '\0';
        return 0;
    }
    const char* folder = common != 0 ? f.common : f.local;
    if (folder[0] == '\0' || sv::CopyText(out, size, folder) == 0) {
        out[0] = '\0';
        return 0;
    }
    // The system query creates its folder through a flag; an override folder has to be created
    // here.
    if (create != 0) CreateFolderIfMissing(out);
    return 1;
}

// Either slash at the end of folder counts as a separator, and an empty folder gets none, leaving
// the bare name. For "C:\Data" and "a.xml" the check needs 7 + 1 + 5 + 1 = 14 bytes, so a size of
// 13 gives 0 and an empty out. Null arguments return 0 with out untouched.
int JoinPath(const char* folder, const char* name, char* out, std::size_t size) {
    if (folder == nullptr || name == nullptr || out == nullptr || size == 0) return 0;
    const std::size_t folderLength = std::strlen(folder);
    const std::size_t nameLength = std::strlen(name);
    const bool hasSeparator =
        folderLength > 0 && (folder[folderLength - 1] == '\\' || folder[folderLength - 1] == '/');
    const std::size_t separator = folderLength > 0 && !hasSeparator ? 1 : 0;
    if (folderLength + separator + nameLength + 1 > size) {
        out[0] = '\0';
        return 0;
    }
    std::memcpy(out, folder, folderLength);
    if (separator != 0) out[folderLength] = kPathSeparator;
    // The extra byte copies the name's terminator, which ends the joined path.
    std::memcpy(out + folderLength + separator, name, nameLength + 1);
    return 1;
}

int CreateFolderIfMissing(const char* path) {
    if (path == nullptr || path[0] == '\0') return 0;
#ifdef _WIN32
    if (::CreateDirectoryA(path, nullptr)) return 1;
    // Read before the attribute query, which could overwrite the error. An existing plain file of
    // the same name also reports "already exists", so the directory bit decides.
    const DWORD error = ::GetLastError();
    const DWORD attributes = ::GetFileAttributesA(path);
    return error == ERROR_ALREADY_EXISTS && attributes != INVALID_FILE_ATTRIBUTES &&
                   (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0
               ? 1
               : 0;
#else
    if (::mkdir(path, 0777) == 0) return 1;
    struct stat st {};
    // errno is tested before stat runs, since stat may change it.
    return errno == EEXIST && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode) ? 1 : 0;
#endif
}

int ComputeSettingsFolder(int allUsers, char (&out)[kSettingsFolderSize]) {
    out[0] = '\0';
    char base[kSettingsPathSize];
    // The base folder is created before the application's folder, because creating a folder makes
    // just the last level.
    if (GetAppDataFolder(allUsers != 0 ? 1 : 0, 1, base, sizeof(base)) == 0) return 0;
    if (JoinPath(base, kAppFolderName, out, sizeof(out)) == 0) return 0;
    // A folder that cannot be created is not reported here: its files then fail to load, which
    // gives the defaults, and fail to save, which is reported file by file.
    CreateFolderIfMissing(out);
    return 1;
}

// previous is filled before anything can fail, so it is valid for both results. The new path is
// built in a local buffer, and g_SettingsFolder is overwritten only once that path is complete and
// differs.
int UpdateSettingsFolder(char (*previous)[kSettingsFolderSize]) {
    if (previous != nullptr) sv::CopyText(*previous, g_SettingsFolder);
    char folder[kSettingsFolderSize];
    if (ComputeSettingsFolder(g_AllUsersPath.load(std::memory_order_relaxed), folder) == 0)
        return 0;
    if (std::strcmp(folder, g_SettingsFolder) == 0) return 0;
    sv::CopyText(g_SettingsFolder, folder);
    return 1;
}

// Always uses the common folder, whatever g_AllUsersPath says: that value is itself stored in the
// main file, so it cannot decide where the file is found.
int GetMainSettingsFolder(int createFolder, char* out, std::size_t size) {
    char base[kSettingsPathSize];
    if (GetAppDataFolder(1, createFolder, base, sizeof(base)) == 0 ||
        JoinPath(base, kAppFolderName, out, size) == 0) {
        if (out != nullptr && size > 0) out[0] = '\0';
        return 0;
    }
    if (createFolder != 0) CreateFolderIfMissing(out);
    return 1;
}

int GetMainSettingsPath(int createFolder, char* out, std::size_t size) {
    char folder[kSettingsPathSize];
    if (GetMainSettingsFolder(createFolder, folder, sizeof(folder)) == 0) {
        if (out != nullptr && size > 0) out[0] = '\0';
        return 0;
    }
    return JoinPath(folder, kMainSettingsFileName, out, size);
}

// The message is posted to a queue and not shown here, so saving several documents in a row is not
// held up by a box.
int SaveSettingsDocument(CXmlSettingsDoc& doc) {
    if (doc.SaveRemembered() != 0) return 1;
    PostSaveFailedMessage(g_SettingsFolder, doc.RememberedFileName());
    return 0;
}
