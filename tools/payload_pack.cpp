// payload_pack OUTPUT NAME=FILE...
// Writes one payload archive of the installer: the files in the order given, each stored under
// NAME (a plain file name inside the extraction folder). The format is described in
// installer/payload_archive.h. The archive is written beside OUTPUT and moved over it when
// whole, so a failed run never leaves an archive the build would take as current.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "payload_archive.h"

namespace {

// ParseInput fills in both halves: the entry goes into the archive's table as it stands, while the
// path stays behind for CopyData to read from later.
struct Input {
    sv::ArchiveEntry entry;
    std::string path;
};

// Shifting the value out byte by byte makes the word little-endian on any host: 0x01020304 is
// written as 04 03 02 01.
void PutWord(std::ofstream& out, std::uint32_t value) {
    const char bytes[4] = {static_cast<char>(value & 0xFF), static_cast<char>(value >> 8 & 0xFF),
                           static_cast<char>(value >> 16 & 0xFF),
                           static_cast<char>(value >> 24 & 0xFF)};
    out.write(bytes, 4);
}

bool ParseInput(const char* arg, Input& input) {
    const char* eq = std::strchr(arg, '=');
    if (eq == nullptr) {
        std::fprintf(stderr, "payload_pack: expected NAME=FILE, got %s\n", arg);
        return false;
    }
    // The name ends at the first equals sign, so the path may hold more of them: a=b=c gives the
    // name a and the path b=c.
    const std::string name(arg, eq);
    // The comparison keeps one byte free for the terminator. The copy below brings none along; it
    // relies on main's vector having value-initialised the entry, which leaves zeros after the
    // name.
    if (name.size() >= sizeof(input.entry.name)) {
        std::fprintf(stderr, "payload_pack: name too long: %s\n", name.c_str());
        return false;
    }
    std::memcpy(input.entry.name, name.data(), name.size());
    if (!sv::IsSafeArchiveName(input.entry.name)) {
        std::fprintf(stderr, "payload_pack: not a plain file name: %s\n", name.c_str());
        return false;
    }
    input.path = eq + 1;
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(input.path, error);
    // The archive stores sizes in 32 bits, so a larger file is refused here rather than cut short
    // by the cast.
    if (error || size > 0xFFFFFFFFu) {
        std::fprintf(stderr, "payload_pack: cannot take %s\n", input.path.c_str());
        return false;
    }
    input.entry.size = static_cast<std::uint32_t>(size);
    return true;
}

bool CopyData(std::ofstream& out, const Input& input) {
    std::ifstream in(input.path, std::ios::binary);
    std::vector<char> buffer(1 << 16);
    std::uint64_t copied = 0;
    // The last read usually comes up short and ends the loop, but its bytes still count, which is
    // why gcount and not the buffer size is written.
    while (in) {
        in.read(buffer.data(), static_cast<std::streamsize>(buffer.size()));
        out.write(buffer.data(), in.gcount());
        copied += static_cast<std::uint64_t>(in.gcount());
    }
    // The table with the sizes is already written by now, so a file that grew or shrank since
    // ParseInput would shift all data after it.
    if (copied != input.entry.size) {
        std::fprintf(stderr, "payload_pack: %s changed while packing\n", input.path.c_str());
        return false;
    }
    const char filler[3] = {};
    // Pads the data to a multiple of four: a size of 5 gets 3 filler bytes, and a size of 8 gets
    // none because of the outer remainder.
    out.write(filler, (4 - input.entry.size % 4) % 4);
    return true;
}

// The table holds names and sizes but no offsets, so the data must follow in the same order as the
// entries.
bool WriteArchive(const std::string& path, const std::vector<Input>& inputs) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    PutWord(out, sv::kArchiveMagic);
    PutWord(out, static_cast<std::uint32_t>(inputs.size()));
    for (const Input& input : inputs) {
        out.write(input.entry.name, sizeof(input.entry.name));
        PutWord(out, input.entry.size);
    }
    for (const Input& input : inputs) {
        if (!CopyData(out, input)) return false;
    }
    // Closing flushes what is still buffered. Stream errors stick, so the one test below also
    // covers a failed open and the earlier writes.
    out.close();
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: payload_pack OUTPUT NAME=FILE...\n");
        return 2;
    }
    std::vector<Input> inputs(static_cast<std::size_t>(argc - 2));
    if (inputs.size() > sv::kArchiveMaxFiles) {
        std::fprintf(stderr, "payload_pack: too many files\n");
        return 1;
    }
    for (int i = 2; i < argc; ++i) {
        if (!ParseInput(argv[i], inputs[static_cast<std::size_t>(i - 2)])) return 1;
    }
    const std::string output = argv[1];
    const std::string partial = output + ".partial";
    if (!WriteArchive(partial, inputs)) {
        std::fprintf(stderr, "payload_pack: cannot write %s\n", partial.c_str());
        // WriteArchive's stream is closed by now, even on its early return, which Windows needs
        // before the file can be removed.
        std::filesystem::remove(partial);
        return 1;
    }
    std::error_code error;
    std::filesystem::rename(partial, output, error);
    if (error) {
        std::fprintf(stderr, "payload_pack: cannot move %s to %s\n", partial.c_str(),
                     output.c_str());
        return 1;
    }
    return 0;
}
