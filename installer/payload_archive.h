#pragma once
// The payload archives the installer carries in its image, and their reader.
//
// Archive layout (every integer unsigned 32-bit little-endian; no compression, no checksum):
//
//   offset            size         field
//   0                 4            magic "KVNP" (the integer 0x504E564B)
//   4                 4            count: number of files, at most kArchiveMaxFiles
//   8                 264 x count  directory: one ArchiveEntry per file, in extraction order
//   8 + 264 x count   ...          the files' data in directory order; each file is followed
//                                  by 0 to 3 filler bytes so the next one starts on a 4-byte
//                                  boundary counted from the first file's start
//
// ArchiveEntry (264 bytes): char name[260], zero-terminated and zero-filled, a plain file name
// inside the extraction folder; uint32 size, the file's length in bytes.
//
// The reader works on one bounded memory range. Before it writes anything it checks the whole
// directory against that range: every entry's name and every file's data must lie inside it.
// An archive whose words run past its end is refused instead of read beyond.

#include <cstddef>
#include <cstdint>

namespace sv {

constexpr std::uint32_t kArchiveMagic = 0x504E564B;  // "KVNP" read little-endian
constexpr int kArchiveNameSize = 260;
constexpr std::uint32_t kArchiveEntrySize = 264;
constexpr std::uint32_t kArchiveHeaderSize = 8;
// More files than any driver package holds; a count above it is a damaged archive.
constexpr std::uint32_t kArchiveMaxFiles = 4096;
// Files are copied through one buffer of this size.
constexpr std::uint32_t kArchiveChunkSize = 4096;
// Longest path of an extracted file, terminator included.
constexpr int kArchivePathSize = 260;

struct ArchiveEntry {
    char name[kArchiveNameSize] = {};
    std::uint32_t size = 0;
};
static_assert(sizeof(ArchiveEntry) == kArchiveEntrySize);

// ExtractArchive's results.
enum ArchiveResult : int {
    kArchiveDone = 0,
    kArchiveEmpty = 1,
    kArchiveWrongMagic = 4,
    // A file could not be created or written whole: the file system refused it, its name is not
    // a plain name inside the extraction folder, or the folder and name do not fit a path.
    kArchiveCannotCreate = 5,
    // The directory or a file's data runs past the archive's end, or the count is above
    // kArchiveMaxFiles.
    kArchiveTruncated = 6,
};

// One archive and its read position: a byte offset that starts at 0 and only moves forward, in
// steps of 4 bytes.
struct ArchiveStream {
    const std::uint8_t* data = nullptr;
    std::size_t size = 0;
    std::size_t position = 0;
};

struct ArchiveCallbacks {
    // Called with an entry's name and size before its file is written; may be null.
    void (*onFile)(const char* name, std::uint32_t size, void* context) = nullptr;
    // Called with the bytes of the current file written so far; may be null.
    void (*onProgress)(std::uint32_t written, void* context) = nullptr;
    void* context = nullptr;
};

// Reads the 4 bytes at the read position into *out and advances it by 4. Returns 1, or 0 when
// fewer than 4 bytes are left (out and the position stay).
int ReadArchiveWord(std::uint32_t* out, ArchiveStream& archive);

// Copies ceil(n / 4) whole words from the read position into out, which must have room for
// them, and advances the position by 4 x ceil(n / 4). The last file of an archive may end
// without its filler: then only the bytes that exist are copied and the position stops at the
// end. Returns 1, or 0 when fewer than n bytes are left (nothing is copied).
int ReadArchiveBytes(std::uint8_t* out, std::uint32_t n, ArchiveStream& archive);

// Reads count directory entries (66 words each) into out. Returns 1, or 0 when they run past
// the archive's end.
int ReadArchiveDirectory(ArchiveEntry* out, std::uint32_t count, ArchiveStream& archive);

// 1 when name is a plain name inside the extraction folder: terminated within the entry, not
// empty, not absolute, no drive or stream colon, no "." or ".." component (Windows also strips
// trailing dots and blanks, so any all-dots-and-blanks component counts), no empty component.
// A name with a folder separator stays allowed: it writes into an existing subfolder.
int IsSafeArchiveName(const char (&name)[kArchiveNameSize]);

// Writes every file of the archive into folder, which ends with a separator. Results: see
// ArchiveResult. The directory is checked whole before the first file is written, so a refused
// archive writes nothing; a file the system will not create stops the run with the files
// written so far left in place.
int ExtractArchive(const char* folder, const ArchiveCallbacks* callbacks, ArchiveStream& archive);

}  // namespace sv
