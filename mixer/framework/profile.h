#pragma once
// The application's registry profile: HKEY_CURRENT_USER\Software\<maker>\<application title>,
// one key per section, integers as DWORD values and texts as string values. Until a root is
// set every read answers its default and every write fails.

#include <windows.h>

namespace sv {

class RecentFileList;

class Profile {
public:
    // Root "Software\<maker>\<title>"; a missing or empty maker or title leaves no root.
    // Returns 1 set, 0 refused (empty names, backslashes in a name, too long).
    int SetRoot(const char* maker, const char* title);
    bool HasRoot() const { return root_[0] != '\0'; }
    const char* Root() const { return root_; }

    // A DWORD value, or def when the value is missing or of another type.
    int GetInt(const char* section, const char* key, int def) const;
    // A string value into out (cut to size, always terminated), or def when missing or of
    // another type. Returns the length written.
    int GetString(const char* section, const char* key, const char* def, char* out, int size) const;
    // 1 written, 0 failed.
    int WriteInt(const char* section, const char* key, int value) const;
    int WriteString(const char* section, const char* key, const char* value) const;
    // Removes one value; 1 removed or not there, 0 failed.
    int DeleteValue(const char* section, const char* key) const;

    // The recent-file list under section ("File1", "File2", ...).
    void LoadRecent(const char* section, RecentFileList& list) const;
    void SaveRecent(const char* section, const RecentFileList& list) const;

private:
    static constexpr int kRootSize = 260;
    char root_[kRootSize] = "";
};

}  // namespace sv
