/*
 * Stores settings as registry values under a root that SetRoot checks and builds. Each read, write
 * or delete opens the section's key anew through OpenSection, so no key is held between calls. An
 * empty key is the one sign of failure, whether the root, the section name or the registry was the
 * cause, and each method turns it into its own answer. The recent-file methods are built on the
 * string ones.
 */
#include "framework/profile.h"

#include <cstdio>
#include <cstring>

#include "base/text.h"
#include "base/unique_handle.h"
#include "framework/recent_files.h"

namespace sv {

namespace {

bool ValidName(const char* s) {
    // A backslash would split the name into further key levels, so it is refused.
    return s != nullptr && s[0] != '\0' && std::strchr(s, '\\') == nullptr;
}

enum class Access { kRead, kWrite, kCreate };

// Opens (or creates) the section's key under the root.
UniqueKey OpenSection(const char* root, const char* section, Access access) {
    UniqueKey key;
    if (root[0] == '\0' || !ValidName(section)) return key;
    char path[512];
    if (std::snprintf(path, sizeof(path), "%s\\%s", root, section) >=
        static_cast<int>(sizeof(path)))
        return key;
    // Writing is what makes a missing section; reads and deletes just open, so they leave no empty
    // keys behind.
    if (access == Access::kCreate) {
        ::RegCreateKeyExA(HKEY_CURRENT_USER, path, 0, nullptr, 0, KEY_READ | KEY_WRITE, nullptr,
                          key.Put(), nullptr);
    } else {
        ::RegOpenKeyExA(HKEY_CURRENT_USER, path, 0,
                        access == Access::kWrite ? KEY_READ | KEY_WRITE : KEY_READ, key.Put());
    }
    return key;
}

}  // namespace

int Profile::SetRoot(const char* maker, const char* title) {
    // Cleared first, so a refused call also drops a root set earlier.
    root_[0] = '\0';
    if (!ValidName(maker) || !ValidName(title)) return 0;
    char root[kRootSize];
    const int n = std::snprintf(root, sizeof(root), "Software\\%s\\%s", maker, title);
    // n leaves out the terminator: a root of 259 characters fits, one of 260 is refused rather
    // than cut.
    if (n < 0 || n >= kRootSize) return 0;
    CopyText(root_, root);
    return 1;
}

int Profile::GetInt(const char* section, const char* key, int def) const {
    UniqueKey k = OpenSection(root_, section, Access::kRead);
    if (!k) return def;
    DWORD type = 0;
    DWORD value = 0;
    DWORD size = sizeof(value);
    if (::RegQueryValueExA(k.Get(), key, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size) !=
            ERROR_SUCCESS ||
        type != REG_DWORD || size != sizeof(value))
        return def;
    // WriteInt stores the same 32 bits, so -1 goes out as 0xFFFFFFFF and comes back as -1.
    return static_cast<int>(value);
}

int Profile::GetString(const char* section, const char* key, const char* def, char* out,
                       int size) const {
    if (out == nullptr || size <= 0) return 0;
    // The default goes in first, so that each failure below can leave out as it is.
    CopyText(out, static_cast<std::size_t>(size), def);
    UniqueKey k = OpenSection(root_, section, Access::kRead);
    if (!k) return static_cast<int>(std::strlen(out));
    char buffer[2048];
    DWORD type = 0;
    // One byte stays free for the terminator: 2047 stored bytes are accepted, while a longer value
    // fails the query and leaves the default.
    DWORD bytes = sizeof(buffer) - 1;
    if (::RegQueryValueExA(k.Get(), key, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &bytes) ==
            ERROR_SUCCESS &&
        (type == REG_SZ || type == REG_EXPAND_SZ) && bytes < sizeof(buffer)) {
        buffer[bytes] = '\0';  // a stored value need not end in a terminator
        CopyText(out, static_cast<std::size_t>(size), buffer);
    }
    return static_cast<int>(std::strlen(out));
}

int Profile::WriteInt(const char* section, const char* key, int value) const {
    UniqueKey k = OpenSection(root_, section, Access::kCreate);
    if (!k) return 0;
    const DWORD v = static_cast<DWORD>(value);
    return ::RegSetValueExA(k.Get(), key, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v),
                            sizeof(v)) == ERROR_SUCCESS
               ? 1
               : 0;
}

int Profile::WriteString(const char* section, const char* key, const char* value) const {
    UniqueKey k = OpenSection(root_, section, Access::kCreate);
    if (!k) return 0;
    if (value == nullptr) value = "";
    return ::RegSetValueExA(k.Get(), key, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                            static_cast<DWORD>(std::strlen(value) + 1)) == ERROR_SUCCESS
               ? 1
               : 0;
}

int Profile::DeleteValue(const char* section, const char* key) const {
    UniqueKey k = OpenSection(root_, section, Access::kWrite);
    if (!k) return 1;
    const LONG r = ::RegDeleteValueA(k.Get(), key);
    return r == ERROR_SUCCESS || r == ERROR_FILE_NOT_FOUND ? 1 : 0;
}

void Profile::LoadRecent(const char* section, RecentFileList& list) const {
    list.Clear();
    // Read from the last entry up, so that adding each one in turn leaves File1 first.
    for (int i = list.Capacity(); i >= 1; --i) {
        char key[16];
        std::snprintf(key, sizeof(key), "File%d", i);
        char path[MAX_PATH];
        // A missing entry reads as length 0 and is skipped, so gaps close: File1 and File3 alone
        // give a list of two.
        if (GetString(section, key, "", path, sizeof(path)) > 0) list.Add(path);
    }
}

void Profile::SaveRecent(const char* section, const RecentFileList& list) const {
    // Entries beyond the list go, also those a run with a longer list left.
    for (int i = 1; i <= RecentFileList::kMaxCapacity; ++i) {
        char key[16];
        std::snprintf(key, sizeof(key), "File%d", i);
        // With three paths, File1 to File3 are written from indexes 0 to 2, and File4 to File16
        // are deleted.
        if (i <= list.Count()) {
            WriteString(section, key, list.Get(i - 1));
        } else {
            DeleteValue(section, key);
        }
    }
}

}  // namespace sv
