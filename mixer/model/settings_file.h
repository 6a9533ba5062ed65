#pragma once
// The files settings documents are read from and written to. A file is opened either for
// reading (an existing file, not shared) or for replacing: then every write goes to a temporary
// file beside the target, and only Commit moves it over the target. Until then the old file stays
// whole, so a crash, a full disk or a failed write never leaves half a settings file behind and
// never destroys the one that was there.

#include <cstddef>

#ifdef _WIN32
#include "base/unique_handle.h"
#endif

// Longest path a settings file may have, terminator included. A longer path is refused, never cut:
// a cut path would name another file.
inline constexpr int kSettingsPathSize = 1300;

class CSettingsFile {
public:
    CSettingsFile() = default;
    // An uncommitted replacement is discarded: the temporary file goes, the target stays.
    ~CSettingsFile();
    CSettingsFile(const CSettingsFile&) = delete;
    CSettingsFile& operator=(const CSettingsFile&) = delete;

    // Opens an existing file for reading, without sharing. 1 done, 0 failed.
    int OpenRead(const char* path);
    // Starts replacing path: creates or truncates the temporary file beside it. 1 done, 0 failed.
    int CreateReplacing(const char* path);

    bool IsOpen() const;
    bool IsReplacing() const { return replacing_; }

    // Reads up to size bytes at the current position. Returns the count, 0 at the end or on error.
    int Read(char* buffer, int size);
    // Appends all of data. 1 done, 0 failed; a failure sticks until Commit reports it.
    int Write(const char* data, int size);
    // Moves to an absolute position from the start. 1 done, 0 failed.
    int Seek(long long position);

    // Replacing: writes the data through to the disk and moves the temporary file over the
    // target. 1 when the target now holds exactly what was written; 0 when anything failed, and
    // then the temporary file is removed and the target is as it was. Reading: closes; 1.
    int Commit();
    // Closes; an uncommitted replacement is discarded.
    void Close();

    // Test hook: every write fails once this many more bytes have been written, as on a full
    // disk. A negative count switches it off.
    static void SimulateFullDiskAfter(long long bytes);

private:
    void Discard();

#ifdef _WIN32
    sv::UniqueFile file_;
#else
    int fd_ = -1;
#endif
    bool replacing_ = false;
    bool failed_ = false;
    char target_[kSettingsPathSize] = {};
    char temp_[kSettingsPathSize] = {};
};
