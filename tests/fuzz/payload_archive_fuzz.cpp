// libFuzzer target of the payload archive reader: any bytes as an archive, extracted into one
// scratch folder.

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "payload_archive.h"

namespace {

// Runs ExtractArchive on the raw input as an in-memory archive, checks the read position and then
// empties the scratch folder, so that one input's files do not affect the next. The folder is
// created once, on the first call.
const std::string& Folder() {
    static const std::string folder = [] {
        const std::filesystem::path path =
            std::filesystem::temp_directory_path() / "sv-archive-fuzz";
        std::filesystem::create_directories(path);
        return path.string() + "/";
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    sv::ArchiveStream archive;
    archive.data = data;
    archive.size = size;
    sv::ExtractArchive(Folder().c_str(), nullptr, archive);
    // A rejected archive is a normal outcome, so the result is ignored; reading past the end is
    // not.
    if (archive.position > archive.size) std::abort();
    std::error_code ignored;
    for (const auto& entry : std::filesystem::directory_iterator(Folder(), ignored)) {
        std::filesystem::remove_all(entry.path(), ignored);
    }
    return 0;
}
