/*
 * Unpacks an archive held in memory in two passes: the directory is read and checked whole, then
 * the files are written in the same order. Every read goes through one ArchiveStream, whose
 * position is the only link between the steps, so the order of reads must match the layout
 * exactly. The read helpers test the bytes left before they copy. CheckDirectory relies on the
 * count limit and on the position that ExtractArchive has set up before calling it.
 */
#include "payload_archive.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "base/text.h"

namespace sv {
namespace {

// Rounds up to a multiple of 4: 5 gives 8, and 8 stays 8. The 64-bit arithmetic matters near the
// top, where 0xFFFFFFFF gives 0x100000000 instead of wrapping to 0.
constexpr std::uint64_t PaddedSize(std::uint32_t n) {
    return (static_cast<std::uint64_t>(n) + 3) & ~static_cast<std::uint64_t>(3);
}

std::size_t Remaining(const ArchiveStream& archive) {
    // A position past the end yields 0 rather than a huge unsigned difference.
    return archive.position <= archive.size ? archive.size - archive.position : 0;
}

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// A component Windows would read as "." or ".." (it strips trailing dots and blanks), or empty.
bool IsDotComponent(const char* begin, const char* end) {
    if (begin == end) return true;
    for (const char* p = begin; p != end; ++p) {
        if (*p != '.' && *p != ' ') return false;
    }
    return true;
}

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using UniqueStdFile = std::unique_ptr<std::FILE, FileCloser>;

// Every entry's name must be safe and fit a path after the folder, and every file's data must
// lie inside the archive, whose read position stands at the first file's data.
int CheckDirectory(const char* folder, const ArchiveEntry* entries, std::uint32_t count,
                   const ArchiveStream& archive) {
    const std::size_t folderLength = std::strlen(folder);
    // Sizes of 5 and 6 need 8 + 6 = 14 bytes. With at most 4096 files of under 4 GiB each, the
    // 64-bit sum cannot overflow.
    std::uint64_t data = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        // Must come before the strlen below, because it proves that the name is terminated.
        if (!IsSafeArchiveName(entries[i].name)) return kArchiveCannotCreate;
        // Equality is refused too, as the terminator needs a place: folder and name may have 259
        // characters together.
        if (folderLength + std::strlen(entries[i].name) >= kArchivePathSize) {
            return kArchiveCannotCreate;
        }
        // The last file's filler may be missing; the others' must be there.
        data += i + 1 < count ? PaddedSize(entries[i].size) : entries[i].size;
    }
    return data <= Remaining(archive) ? kArchiveDone : kArchiveTruncated;
}

int WriteEntry(const char* folder, const ArchiveEntry& entry, const ArchiveCallbacks* callbacks,
               ArchiveStream& archive) {
    char path[kArchivePathSize];
    if (!CopyText(path, folder)) return kArchiveCannotCreate;
    const std::size_t used = std::strlen(path);
    if (!CopyText(path + used, sizeof(path) - used, entry.name)) return kArchiveCannotCreate;

    // An existing file of that name is overwritten, so of two equal entries the later one stays.
    // No folder is created here; a subfolder in the name must already exist.
    UniqueStdFile file(std::fopen(path, "wb"));
    if (!file) return kArchiveCannotCreate;
    std::uint8_t chunk[kArchiveChunkSize];
    std::uint32_t remaining = entry.size;
    std::uint32_t written = 0;
    // An entry of size 0 leaves an empty file and makes no progress call.
    while (remaining > 0) {
        // The chunk size is a multiple of 4, so filler occurs only in a file's last chunk and
        // always fits the buffer. A file of 5001 bytes is read as 4096 and then 905, which moves
        // the position by 908; the 3 filler bytes are not written.
        const std::uint32_t n = remaining < kArchiveChunkSize ? remaining : kArchiveChunkSize;
        // Checked whole by CheckDirectory; a failure here would mean the stream moved.
        if (!ReadArchiveBytes(chunk, n, archive)) return kArchiveTruncated;
        // A full disk must not leave a cut driver file that the run then installs.
        if (std::fwrite(chunk, 1, n, file.get()) != n) return kArchiveCannotCreate;
        written += n;
        remaining -= n;
        if (callbacks != nullptr && callbacks->onProgress != nullptr) {
            callbacks->onProgress(written, callbacks->context);
        }
    }
    // The last buffered bytes reach the disk on closing.
    return std::fclose(file.release()) == 0 ? kArchiveDone : kArchiveCannotCreate;
}

}  // namespace

int ReadArchiveWord(std::uint32_t* out, ArchiveStream& archive) {
    if (out == nullptr || Remaining(archive) < 4) return 0;
    // Joining single bytes works at any alignment and on any byte order: 4B 56 4E 50 gives
    // 0x504E564B.
    const std::uint8_t* p = archive.data + archive.position;
    *out = static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
    archive.position += 4;
    return 1;
}

int ReadArchiveBytes(std::uint8_t* out, std::uint32_t n, ArchiveStream& archive) {
    const std::size_t remaining = Remaining(archive);
    // Tests n itself, not the padded length, so missing filler is no error. For n = 5, 4 bytes
    // left fail, 6 left copy 6, and 8 or more copy 8.
    if (n > remaining) return 0;
    const std::uint64_t padded = PaddedSize(n);
    const std::size_t copy = padded < remaining ? static_cast<std::size_t>(padded) : remaining;
    if (copy > 0) std::memcpy(out, archive.data + archive.position, copy);
    archive.position += copy;
    return 1;
}

int ReadArchiveDirectory(ArchiveEntry* out, std::uint32_t count, ArchiveStream& archive) {
    // Multiplied in 64 bits so that a large count cannot wrap and pass. This one test covers every
    // read in the loop, so the word's result needs no check.
    if (static_cast<std::uint64_t>(count) * kArchiveEntrySize > Remaining(archive)) return 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::memcpy(out[i].name, archive.data + archive.position, kArchiveNameSize);
        archive.position += kArchiveNameSize;
        ReadArchiveWord(&out[i].size, archive);
    }
    return 1;
}

int IsSafeArchiveName(const char (&name)[kArchiveNameSize]) {
    const void* end = std::memchr(name, '\0', kArchiveNameSize);
    if (end == nullptr) return 0;
    const char* const stop = static_cast<const char*>(end);
    if (stop == name || IsSeparator(name[0])) return 0;
    const char* component = name;
    // The terminator ends a component just as a separator does, so the last one is checked too.
    // "a\b" passes, while "a\..\b" fails at its second component and "a\" at the empty one after
    // the separator.
    for (const char* p = name;; ++p) {
        if (p != stop && *p == ':') return 0;
        if (p == stop || IsSeparator(*p)) {
            if (IsDotComponent(component, p)) return 0;
            if (p == stop) return 1;
            component = p + 1;
        }
    }
}

int ExtractArchive(const char* folder, const ArchiveCallbacks* callbacks, ArchiveStream& archive) {
    if (folder == nullptr) return kArchiveCannotCreate;
    std::uint32_t magic = 0;
    if (!ReadArchiveWord(&magic, archive)) return kArchiveTruncated;
    if (magic != kArchiveMagic) return kArchiveWrongMagic;
    std::uint32_t count = 0;
    if (!ReadArchiveWord(&count, archive)) return kArchiveTruncated;
    if (count == 0) return kArchiveEmpty;
    // Refused before the allocation, which therefore stays at about 1 MB at most (4096 x 264
    // bytes).
    if (count > kArchiveMaxFiles) return kArchiveTruncated;

    std::unique_ptr<ArchiveEntry[]> entries(new ArchiveEntry[count]);
    if (!ReadArchiveDirectory(entries.get(), count, archive)) return kArchiveTruncated;
    // The position is now 8 + 264 x count, 536 for two files, which is where the first file's data
    // begins.
    const int checked = CheckDirectory(folder, entries.get(), count, archive);
    if (checked != kArchiveDone) return checked;

    for (std::uint32_t i = 0; i < count; ++i) {
        if (callbacks != nullptr && callbacks->onFile != nullptr) {
            callbacks->onFile(entries[i].name, entries[i].size, callbacks->context);
        }
        const int result = WriteEntry(folder, entries[i], callbacks, archive);
        if (result != kArchiveDone) return result;
    }
    return kArchiveDone;
}

}  // namespace sv
