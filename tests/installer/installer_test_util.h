#pragma once
// Archives built in memory, scratch folders the tests remove, whole files. For the installer's
// tests.

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace sv::test {

// Appends the parts of an archive byte by byte, so a test can also write damaged ones.
class ArchiveBytes {
public:
    ArchiveBytes& Word(std::uint32_t value) {
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
        return *this;
    }
    ArchiveBytes& Entry(const std::string& name, std::uint32_t size) {
        std::vector<std::uint8_t> field(260, 0);
        for (std::size_t i = 0; i < name.size() && i < field.size(); ++i) {
            field[i] = static_cast<std::uint8_t>(name[i]);
        }
        bytes_.insert(bytes_.end(), field.begin(), field.end());
        return Word(size);
    }
    ArchiveBytes& Data(const std::string& data, bool filler = true) {
        bytes_.insert(bytes_.end(), data.begin(), data.end());
        while (filler && bytes_.size() % 4 != 0)
            bytes_.push_back(0xEE);
        return *this;
    }
    // A whole archive of the given files.
    static ArchiveBytes Of(const std::vector<std::pair<std::string, std::string>>& files) {
        ArchiveBytes a;
        a.Word(0x504E564B).Word(static_cast<std::uint32_t>(files.size()));
        for (const auto& [name, data] : files)
            a.Entry(name, static_cast<std::uint32_t>(data.size()));
        for (const auto& f : files)
            a.Data(f.second);
        return a;
    }
    const std::vector<std::uint8_t>& bytes() const { return bytes_; }
    std::vector<std::uint8_t>& bytes() { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
};

// A fresh, empty folder under the system's temporary folder, removed with everything in it.
class ScratchFolder {
public:
    explicit ScratchFolder(const std::string& tag);
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    // The folder as the reader takes it: with a trailing separator.
    std::string WithSeparator() const;
    // The names of the files and folders in it, sorted.
    std::vector<std::string> List() const;

private:
    std::filesystem::path path_;
};

std::string ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, const std::string& data);

}  // namespace sv::test
