/*
 * Reads settings files and replaces them through a temporary file, with one implementation for
 * Windows and one for POSIX hosts. CreateReplacing opens the temporary file, Write fills it, and
 * Commit flushes, closes and renames it in that order. The replacing_ flag marks an unfinished
 * replacement and decides whether Close merely closes or also deletes the temporary file. The
 * first failed write sets failed_, which blocks later writes and makes Commit discard the result.
 */
#include "model/settings_file.h"

#include <atomic>
#include <cstring>

#include "base/text.h"

#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#endif

namespace {

// The temporary file of a replacement: the target's name with this ending, in the target's
// folder, so the final move never crosses a volume.
constexpr char kTempSuffix[] = ".tmp";

// Bytes the simulated disk still has, or -1 when the simulation is off. The count is shared by all
// files of the process.
std::atomic<long long> g_FullDiskAfter{-1};

// Takes size bytes from the simulated disk space; false when they do not fit.
bool TakeSimulatedSpace(int size) {
    long long left = g_FullDiskAfter.load();
    // A failed exchange reloads left, so the size is checked again against the current count.
    while (left >= 0) {
        if (left < size) {
            // A write that does not fit also uses up the rest: with 10 bytes left, 8 succeed and
            // leave 2, then 5 fail and leave 0, so a later write of 1 fails too.
            g_FullDiskAfter.store(0);
            return false;
        }
        if (g_FullDiskAfter.compare_exchange_weak(left, left - size)) return true;
    }
    return true;
}

// Builds the temporary name; 0 when target or its temporary name does not fit.
int MakeTempName(const char* target, char (&temp)[kSettingsPathSize]) {
    if (target == nullptr || target[0] == '\0') return 0;
    const std::size_t length = std::strlen(target);
    // The suffix size of 5 includes its terminator, so a target may have at most 1295 characters,
    // fewer than kSettingsPathSize alone would allow.
    if (length + sizeof(kTempSuffix) > sizeof(temp)) return 0;
    std::memcpy(temp, target, length);
    std::memcpy(temp + length, kTempSuffix, sizeof(kTempSuffix));
    return 1;
}

}  // namespace

void CSettingsFile::SimulateFullDiskAfter(long long bytes) {
    g_FullDiskAfter.store(bytes < 0 ? -1 : bytes);
}

CSettingsFile::~CSettingsFile() {
    Close();
}

void CSettingsFile::Close() {
    // Discard closes the file itself, so nothing is left to do after it.
    if (replacing_) {
        Discard();
        return;
    }
#ifdef _WIN32
    file_.Reset();
#else
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
#endif
}

#ifdef _WIN32

bool CSettingsFile::IsOpen() const {
    return file_.Valid();
}

int CSettingsFile::OpenRead(const char* path) {
    Close();
    if (path == nullptr || path[0] == '\0') return 0;
    HANDLE h = ::CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    file_.Reset(h);
    return 1;
}

int CSettingsFile::CreateReplacing(const char* path) {
    // Reusing an object drops its uncommitted replacement, and this must happen before temp_ is
    // overwritten or the old temporary file could no longer be found.
    Close();
    if (sv::CopyText(target_, path) == 0 || MakeTempName(target_, temp_) == 0) return 0;
    // CREATE_ALWAYS empties a temporary file left over from an interrupted run.
    HANDLE h = ::CreateFileA(temp_, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                             nullptr);
    if (h == INVALID_HANDLE_VALUE) return 0;
    file_.Reset(h);
    // Set only once the file is open, so a failed start leaves nothing for Close to delete.
    replacing_ = true;
    failed_ = false;
    return 1;
}

int CSettingsFile::Read(char* buffer, int size) {
    if (!file_ || replacing_ || buffer == nullptr || size <= 0) return 0;
    DWORD got = 0;
    if (!::ReadFile(file_.Get(), buffer, static_cast<DWORD>(size), &got, nullptr)) return 0;
    return static_cast<int>(got);
}

int CSettingsFile::Write(const char* data, int size) {
    if (!file_ || !replacing_ || failed_) return 0;
    if (size <= 0) return 1;
    // The whole block is charged before any of it is written, so a simulated failure leaves none
    // of this block in the file.
    if (!TakeSimulatedSpace(size)) {
        failed_ = true;
        return 0;
    }
    while (size > 0) {
        DWORD put = 0;
        // A successful call that wrote nothing counts as a failure; otherwise this loop might
        // never end.
        if (!::WriteFile(file_.Get(), data, static_cast<DWORD>(size), &put, nullptr) || put == 0) {
            failed_ = true;
            return 0;
        }
        data += put;
        size -= static_cast<int>(put);
    }
    return 1;
}

int CSettingsFile::Seek(long long position) {
    if (!file_ || position < 0) return 0;
    LARGE_INTEGER to;
    to.QuadPart = position;
    return ::SetFilePointerEx(file_.Get(), to, nullptr, FILE_BEGIN) ? 1 : 0;
}

int CSettingsFile::Commit() {
    if (!replacing_) {
        Close();
        return 1;
    }
    // The data must be on the disk before the new name is, or a power cut could leave the
    // target's name on an empty file.
    const bool flushed = !failed_ && ::FlushFileBuffers(file_.Get());
    // The handle was opened without sharing, so it must be closed before the file can be moved.
    // The result is kept because a failed close also rejects the replacement.
    const bool closed = ::CloseHandle(file_.Release()) != 0;
    if (!flushed || !closed ||
        !::MoveFileExA(temp_, target_, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
        Discard();
        return 0;
    }
    // Cleared only after the move, so a later Close does not treat the finished file as a
    // replacement to discard.
    replacing_ = false;
    return 1;
}

void CSettingsFile::Discard() {
    // Closing comes first, since Windows refuses to delete a file held open without sharing.
    file_.Reset();
    ::DeleteFileA(temp_);
    replacing_ = false;
    failed_ = false;
}

#else  // host

namespace {

// Makes the rename itself durable: the folder's entry is written through too.
void SyncFolderOf(const char* path) {
    // Cuts the path at its last slash: "/a/b" gives "/a", "b" gives "." and "/b" gives "/".
    char folder[kSettingsPathSize];
    sv::CopyText(folder, path);
    char* slash = std::strrchr(folder, '/');
    if (slash == nullptr) {
        sv::CopyText(folder, ".");
    } else if (slash == folder) {
        // Keeps the slash, because cutting it would leave an empty path instead of the root.
        folder[1] = '\0';
    } else {
        *slash = '\0';
    }
    const int fd = ::open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The rename has already happened, so a failure here is ignored and Commit still reports
    // success.
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

bool CSettingsFile::IsOpen() const {
    return fd_ >= 0;
}

int CSettingsFile::OpenRead(const char* path) {
    Close();
    if (path == nullptr || path[0] == '\0') return 0;
    fd_ = ::open(path, O_RDONLY | O_CLOEXEC);
    return fd_ >= 0 ? 1 : 0;
}

int CSettingsFile::CreateReplacing(const char* path) {
    Close();
    if (sv::CopyText(target_, path) == 0 || MakeTempName(target_, temp_) == 0) return 0;
    fd_ = ::open(temp_, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0) return 0;
    replacing_ = true;
    failed_ = false;
    return 1;
}

int CSettingsFile::Read(char* buffer, int size) {
    if (fd_ < 0 || replacing_ || buffer == nullptr || size <= 0) return 0;
    for (;;) {
        const ssize_t got = ::read(fd_, buffer, static_cast<std::size_t>(size));
        if (got >= 0) return static_cast<int>(got);
        // A read interrupted by a signal is repeated; other errors return 0, just like the end of
        // the file.
        if (errno != EINTR) return 0;
    }
}

int CSettingsFile::Write(const char* data, int size) {
    if (fd_ < 0 || !replacing_ || failed_) return 0;
    if (size <= 0) return 1;
    if (!TakeSimulatedSpace(size)) {
        failed_ = true;
        return 0;
    }
    while (size > 0) {
        const ssize_t put = ::write(fd_, data, static_cast<std::size_t>(size));
        // Nothing was written by the interrupted call, so the same bytes are tried again.
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) {
            failed_ = true;
            return 0;
        }
        data += put;
        size -= static_cast<int>(put);
    }
    return 1;
}

int CSettingsFile::Seek(long long position) {
    if (fd_ < 0 || position < 0) return 0;
    return ::lseek(fd_, static_cast<off_t>(position), SEEK_SET) == position ? 1 : 0;
}

int CSettingsFile::Commit() {
    if (!replacing_) {
        Close();
        return 1;
    }
    // The data must be on the disk before the new name is, or a power cut could leave the
    // target's name on an empty file.
    const bool flushed = !failed_ && ::fsync(fd_) == 0;
    const bool closed = ::close(fd_) == 0;
    // Cleared even when close failed, so that Discard cannot close a descriptor number that may
    // already belong to another file.
    fd_ = -1;
    if (!flushed || !closed || ::rename(temp_, target_) != 0) {
        Discard();
        return 0;
    }
    replacing_ = false;
    SyncFolderOf(target_);
    return 1;
}

void CSettingsFile::Discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    ::unlink(temp_);
    replacing_ = false;
    failed_ = false;
}

#endif
