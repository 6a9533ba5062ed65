#include "payload_archive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "installer_test_util.h"

namespace sv {
namespace {

using test::ArchiveBytes;
using test::ReadWholeFile;
using test::ScratchFolder;

ArchiveStream StreamOver(const ArchiveBytes& a) {
    ArchiveStream s;
    s.data = a.bytes().data();
    s.size = a.bytes().size();
    return s;
}

std::string Pattern(std::size_t n) {
    std::string data(n, '\0');
    for (std::size_t i = 0; i < n; ++i)
        data[i] = static_cast<char>(i * 7 + i / 251);
    return data;
}

struct Recorder {
    std::vector<std::string> files;
    std::vector<std::uint32_t> progress;
};

ArchiveCallbacks RecordingCallbacks(Recorder& r) {
    ArchiveCallbacks c;
    c.context = &r;
    c.onFile = [](const char* name, std::uint32_t size, void* context) {
        static_cast<Recorder*>(context)->files.push_back(std::string(name) + ":" +
                                                         std::to_string(size));
    };
    c.onProgress = [](std::uint32_t written, void* context) {
        static_cast<Recorder*>(context)->progress.push_back(written);
    };
    return c;
}

// Files of every length class are written byte for byte: an empty one takes no archive bytes, a
// 4097-byte one goes as a full chunk and one byte and moves the read position by 4100.
TEST(PayloadArchive, ExtractsEveryFileByteForByteInChunks) {
    const std::string big = Pattern(4097);
    const ArchiveBytes a =
        ArchiveBytes::Of({{"empty.txt", ""}, {"big.bin", big}, {"five.dat", "12345"}});
    ArchiveStream s = StreamOver(a);
    ScratchFolder dir("archive");
    Recorder r;
    const ArchiveCallbacks callbacks = RecordingCallbacks(r);

    ASSERT_EQ(ExtractArchive(dir.WithSeparator().c_str(), &callbacks, s), kArchiveDone);

    EXPECT_EQ(dir.List(), (std::vector<std::string>{"big.bin", "empty.txt", "five.dat"}));
    EXPECT_EQ(ReadWholeFile(dir.path() / "empty.txt"), "");
    EXPECT_EQ(ReadWholeFile(dir.path() / "big.bin"), big);
    EXPECT_EQ(ReadWholeFile(dir.path() / "five.dat"), "12345");
    EXPECT_EQ(r.files, (std::vector<std::string>{"empty.txt:0", "big.bin:4097", "five.dat:5"}));
    EXPECT_EQ(r.progress, (std::vector<std::uint32_t>{4096, 4097, 5}));
    EXPECT_EQ(s.position, 8u + 3 * 264 + 4100 + 8);
    EXPECT_EQ(s.position, s.size);
}

TEST(PayloadArchive, ReadsWholeWordsAndStopsAtTheEnd) {
    ArchiveBytes a;
    a.Word(0x04030201).Word(0x08070605).Word(0x0C0B0A09);
    ArchiveStream s = StreamOver(a);
    std::uint32_t word = 0;
    ASSERT_EQ(ReadArchiveWord(&word, s), 1);
    EXPECT_EQ(word, 0x04030201u);
    // Five bytes take two whole words: three bytes past n land in the buffer.
    std::uint8_t out[8] = {};
    ASSERT_EQ(ReadArchiveBytes(out, 5, s), 1);
    EXPECT_EQ(out[4], 9);
    EXPECT_EQ(out[7], 12);
    EXPECT_EQ(s.position, 12u);
    EXPECT_EQ(ReadArchiveWord(&word, s), 0);
    EXPECT_EQ(ReadArchiveBytes(out, 1, s), 0);
    EXPECT_EQ(s.position, 12u);
}

// The last file may end without its filler bytes; its data is still all there.
TEST(PayloadArchive, TakesALastFileWithoutFiller) {
    ArchiveBytes a;
    a.Word(kArchiveMagic).Word(1).Entry("odd.txt", 6).Data("abcdef", false);
    ArchiveStream s = StreamOver(a);
    ScratchFolder dir("archive");
    ASSERT_EQ(ExtractArchive(dir.WithSeparator().c_str(), nullptr, s), kArchiveDone);
    EXPECT_EQ(ReadWholeFile(dir.path() / "odd.txt"), "abcdef");
}

struct BadArchive {
    const char* what;
    ArchiveBytes archive;
    int result;
};

// Damaged archives are refused with their own codes, before any file is written.
TEST(PayloadArchive, RefusesDamagedArchivesAndWritesNothing) {
    const std::string four = "abcd";
    const BadArchive cases[] = {
        {"no bytes", ArchiveBytes(), kArchiveTruncated},
        {"magic only", ArchiveBytes().Word(kArchiveMagic), kArchiveTruncated},
        {"wrong magic", ArchiveBytes().Word(0x504E564C).Word(1).Entry("a", 0), kArchiveWrongMagic},
        {"no files", ArchiveBytes().Word(kArchiveMagic).Word(0), kArchiveEmpty},
        {"count above the cap", ArchiveBytes().Word(kArchiveMagic).Word(kArchiveMaxFiles + 1),
         kArchiveTruncated},
        {"count past the end", ArchiveBytes().Word(kArchiveMagic).Word(2).Entry("a", 0),
         kArchiveTruncated},
        {"huge count", ArchiveBytes().Word(kArchiveMagic).Word(0xFFFFFFFF), kArchiveTruncated},
        {"entry cut short", ArchiveBytes().Word(kArchiveMagic).Word(1).Word(0x41),
         kArchiveTruncated},
        {"size past the end",
         ArchiveBytes().Word(kArchiveMagic).Word(1).Entry("a", 5).Data(four, false),
         kArchiveTruncated},
        {"huge size", ArchiveBytes().Word(kArchiveMagic).Word(1).Entry("a", 0xFFFFFFFF).Data(four),
         kArchiveTruncated},
        // The first file's data fits, but its filler and the second file's data do not.
        {"sizes add up past the end",
         ArchiveBytes().Word(kArchiveMagic).Word(2).Entry("a", 3).Entry("b", 1).Data("abc", false),
         kArchiveTruncated},
    };
    for (const BadArchive& c : cases) {
        ArchiveStream s = StreamOver(c.archive);
        ScratchFolder dir("archive");
        EXPECT_EQ(ExtractArchive(dir.WithSeparator().c_str(), nullptr, s), c.result) << c.what;
        EXPECT_TRUE(dir.List().empty()) << c.what;
    }
}

// A name that is not a plain name inside the extraction folder stops the extraction before any
// file is written, also when the bad entry comes after good ones.
TEST(PayloadArchive, RefusesNamesThatLeaveTheFolder) {
    const std::string unterminated(260, 'n');
    const std::string tooLong(250, 'x');
    const char* const names[] = {
        "",
        "\\abs.txt",
        "/abs.txt",
        "C:evil.txt",
        "c:\\evil.txt",
        "a.txt:stream",
        "..",
        ".",
        "..\\up.txt",
        "../up.txt",
        "sub\\..\\..\\up.txt",
        "x/../../y",
        "... ",
        "sub\\\\a.txt",
        "sub\\",
    };
    ScratchFolder outer("archive");
    const std::filesystem::path inner = outer.path() / "inner";
    std::filesystem::create_directories(inner / "sub");
    std::string folder = inner.string();
    folder += static_cast<char>(std::filesystem::path::preferred_separator);

    std::vector<std::string> bad(std::begin(names), std::end(names));
    bad.push_back(unterminated);
    bad.push_back(tooLong);
    for (const std::string& name : bad) {
        ArchiveBytes a = ArchiveBytes::Of({{"good.txt", "fine"}, {name, "escaped"}});
        ArchiveStream s = StreamOver(a);
        EXPECT_EQ(ExtractArchive(folder.c_str(), nullptr, s), kArchiveCannotCreate) << name;
        EXPECT_FALSE(std::filesystem::exists(inner / "good.txt")) << name;
    }
    std::vector<std::string> outerNames;
    for (const auto& e : std::filesystem::recursive_directory_iterator(outer.path())) {
        outerNames.push_back(e.path().lexically_relative(outer.path()).generic_string());
    }
    EXPECT_EQ(outerNames, (std::vector<std::string>{"inner", "inner/sub"}));
}

// Names with dots inside them, or a separator into an existing subfolder, are plain names.
TEST(PayloadArchive, AcceptsDottedNamesAndExistingSubfolders) {
    ScratchFolder dir("archive");
    std::filesystem::create_directories(dir.path() / "sub");
    ArchiveBytes a = ArchiveBytes::Of({{"a..b.txt", "1"}, {".hidden", "2"}, {"sub/c.txt", "3"}});
    ArchiveStream s = StreamOver(a);
    ASSERT_EQ(ExtractArchive(dir.WithSeparator().c_str(), nullptr, s), kArchiveDone);
    EXPECT_EQ(ReadWholeFile(dir.path() / "a..b.txt"), "1");
    EXPECT_EQ(ReadWholeFile(dir.path() / ".hidden"), "2");
    EXPECT_EQ(ReadWholeFile(dir.path() / "sub" / "c.txt"), "3");
}

// A file the system will not create stops the run; the files before it stay.
TEST(PayloadArchive, StopsAtAFileThatCannotBeCreatedAndKeepsTheOnesBefore) {
    ScratchFolder dir("archive");
    ArchiveBytes a =
        ArchiveBytes::Of({{"first.txt", "one"}, {"missing/second.txt", "two"}, {"third", "3"}});
    ArchiveStream s = StreamOver(a);
    EXPECT_EQ(ExtractArchive(dir.WithSeparator().c_str(), nullptr, s), kArchiveCannotCreate);
    EXPECT_EQ(dir.List(), std::vector<std::string>{"first.txt"});
    EXPECT_EQ(ReadWholeFile(dir.path() / "first.txt"), "one");
}

#ifndef _WIN32
// A file the disk cannot take whole is a failure, not a cut file reported as written.
TEST(PayloadArchive, ReportsAFileTheDiskCannotTake) {
    if (!std::filesystem::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ArchiveBytes a = ArchiveBytes::Of({{"full", Pattern(10000)}});
    ArchiveStream s = StreamOver(a);
    EXPECT_EQ(ExtractArchive("/dev/", nullptr, s), kArchiveCannotCreate);
}
#endif

}  // namespace
}  // namespace sv
