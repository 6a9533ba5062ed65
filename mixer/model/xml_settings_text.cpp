// The text form of a settings document, and its files.
//
// The text looks like XML but is not parsed as XML: the writer emits fixed line patterns and the
// reader recognises lines by what they contain, one line at a time. Each line ends in one LF
// (the writer never writes CR; the reader tolerates it). Bytes are carried as they are; nothing
// is escaped.
//
//   <root>                                 only in a root document; a file may hold several
//   \t<section>
//   \t\t<group>
//   \t\t\t<val e="key" v="value"/>         one line per item, in insertion order
//   \t\t</group>
//   \t</section>
//   </root>
//
// Sections are written in the order their names entered the document, groups likewise within
// each section; groups without items in a section are left out.
//
// Reading, per line (indentation is not looked at):
// - a line without both '<' and '>' is ignored; a line that has its first '>' before its first
//   '<' is rejected;
// - an item line contains "<val ", the key marker e=" and the value marker v="; its key is the
//   text after the first key marker up to two characters before the first value marker after it,
//   its value the text after that value marker up to one character before the first "/>" of the
//   line. Markers in the wrong order reject the line; a key longer than 49 characters rejects it;
//   a value longer than 149 is stored cut. Items outside a group are ignored;
// - a close line contains "</": it closes the open root, section or group whose name is exactly
//   the text from "</" to the next '>';
// - any other line opens the next level; its name is the text from the first '<' to the first
//   '>'. Below a group nothing nests.
// Lines longer than 250 characters are skipped whole; a last piece without LF is ignored; a line
// is taken up to a NUL byte in it. A text that ends inside a group (a file cut short) leaves the
// document empty: a half-read state is worse than the caller's defaults.

#include <algorithm>
#include <bit>
#include <cstring>
#include <memory>
#include <vector>

#include "base/text.h"
#include "model/settings_file.h"
#include "model/xml_settings_doc.h"

namespace {

constexpr char kItemOpen[] = "\t\t\t<val e=\"";
constexpr char kItemMiddle[] = "\" v=\"";
constexpr char kItemClose[] = "\"/>\n";
constexpr std::size_t kItemLineSize = 256;  // holds the longest item line, 217 characters
constexpr int kTextChunk = 64 * 1024;

// Suffixes of a second connection of one device: its name carries " FW", " USB" or " TB", which
// the root name keeps without the blank.
constexpr const char* kConnectionSuffixes[] = {"FW", "USB", "TB"};

#ifdef _WIN32
constexpr char kPathSeparator = '\\';
#else
constexpr char kPathSeparator = '/';
#endif

// Length of text up to its first LF: a name, key or value never carries a line break into the
// file, where it would split its line and could forge the lines after it.
std::size_t LineSafeLength(const char* text) {
    std::size_t n = 0;
    while (text[n] != '\0' && text[n] != '\n')
        ++n;
    return n;
}

char* Put(char* out, const char* text, std::size_t size) {
    std::memcpy(out, text, size);
    return out + size;
}

// Formats the item's line into line, which has room for kItemLineSize bytes.
std::size_t FormatItemLine(const SettingsItem& item, char* line) {
    char* out = line;
    out = Put(out, kItemOpen, sizeof(kItemOpen) - 1);
    out = Put(out, item.key, LineSafeLength(item.key));
    out = Put(out, kItemMiddle, sizeof(kItemMiddle) - 1);
    out = Put(out, item.value, LineSafeLength(item.value));
    out = Put(out, kItemClose, sizeof(kItemClose) - 1);
    return static_cast<std::size_t>(out - line);
}

// Buffered output into the writer's sink; the first failed chunk stops the rest.
class LineWriter {
public:
    explicit LineWriter(sv::FunctionRef<int(const char*, int)> sink) : sink_(sink) {}

    // Room for size more bytes at the end of the buffer; flushes first when needed.
    char* Reserve(std::size_t size) {
        if (used_ + size > sizeof(buffer_)) Flush();
        return buffer_ + used_;
    }
    void Commit(std::size_t size) { used_ += size; }

    // One tag line: indentation, '<', '/' for a close line, the name, '>', LF.
    void TagLine(int tabs, bool close, const char* name) {
        const std::size_t nameLength = LineSafeLength(name);
        char* out = Reserve(static_cast<std::size_t>(tabs) + nameLength + 4);
        char* p = out;
        for (int t = 0; t < tabs; ++t)
            *p++ = '\t';
        *p++ = '<';
        if (close) *p++ = '/';
        p = Put(p, name, nameLength);
        *p++ = '>';
        *p++ = '\n';
        Commit(static_cast<std::size_t>(p - out));
    }
    int Flush() {
        if (used_ > 0 && ok_) ok_ = sink_(buffer_, static_cast<int>(used_)) != 0;
        used_ = 0;
        return ok_ ? 1 : 0;
    }

private:
    sv::FunctionRef<int(const char*, int)> sink_;
    char buffer_[kTextChunk];
    std::size_t used_ = 0;
    bool ok_ = true;
};

// First occurrence of needle in [text, text + size), or null.
// First occurrence of needle in [text, text + size), or null. Lines are short and the needles are
// a few characters, so a plain loop beats the library's search.
template <std::size_t N>
const char* Find(const char* text, std::size_t size, const char (&needle)[N]) {
    constexpr std::size_t n = N - 1;
    if (size < n) return nullptr;
    const char* last = text + (size - n);
    for (const char* p = text; p <= last; ++p) {
        if (*p != needle[0]) continue;
        std::size_t k = 1;
        while (k < n && p[k] == needle[k])
            ++k;
        if (k == n) return p;
    }
    return nullptr;
}

bool SameName(const char* a, std::size_t aLength, const char* b, std::size_t bLength) {
    return aLength == bLength && std::memcmp(a, b, aLength) == 0;
}

// <settings folder><separator><fileName>; 0 when it does not fit (never a cut path).
int SettingsPath(const char* fileName, char (&path)[kSettingsPathSize]) {
    if (fileName == nullptr || fileName[0] == '\0') return 0;
    const std::size_t folderLength = std::strlen(g_SettingsFolder);
    if (folderLength == 0) return sv::CopyText(path, fileName);
    const bool hasSeparator =
        g_SettingsFolder[folderLength - 1] == '\\' || g_SettingsFolder[folderLength - 1] == '/';
    const std::size_t nameLength = std::strlen(fileName);
    if (folderLength + 1 + nameLength + 1 > sizeof(path)) return 0;
    char* out = Put(path, g_SettingsFolder, folderLength);
    if (!hasSeparator) *out++ = kPathSeparator;
    out = Put(out, fileName, nameLength);
    *out = '\0';
    return 1;
}

}  // namespace

// --- Reader ---

// The line state machine of one read.
class CSettingsTextReader {
public:
    CSettingsTextReader(CXmlSettingsDoc& doc, const char* wantedRoot)
        : doc_(doc), wanted_(wantedRoot) {
        // A plain document has no root lines: its root is open from the start and never closes.
        rootOpen_ = rootAccepted_ = wanted_ == nullptr;
    }

    void Line(const char* line, std::size_t length);
    int Finish();

private:
    struct Name {
        char text[CXmlSettingsDoc::kMaxLineLength + 1] = {};
        std::size_t length = 0;
        void Set(const char* from, std::size_t size) {
            std::memcpy(text, from, size);
            text[size] = '\0';
            length = size;
        }
    };

    void OpenLevel(const char* lt, const char* gt);
    void CloseLevel(const char* line, std::size_t length);
    void Item(const char* line, std::size_t length, std::size_t keyAt, const char* marker,
              std::size_t closeFrom);
    bool AcceptRoot(const Name& root) const;

    CXmlSettingsDoc& doc_;
    const char* wanted_;
    SettingsReadReport& report_ = doc_.report_;
    bool rootOpen_ = false;
    bool rootAccepted_ = false;
    bool sectionOpen_ = false;
    bool groupOpen_ = false;
    bool itemsStored_ = false;
    Name root_, section_, group_;
    // The document's id of the open section and group, looked up at the group's first item so
    // that names enter the document only with an item.
    bool groupIdKnown_ = false;
    std::int16_t groupId_ = -1;
};

void CSettingsTextReader::Line(const char* line, std::size_t length) {
    // The writer's own item lines take a short road: blanks, then <val e=". Nothing before the key
    // can hold a marker or "/>", so the general rules below give the same result.
    std::size_t lead = 0;
    while (lead < length && (line[lead] == '\t' || line[lead] == ' '))
        ++lead;
    constexpr char kItemStart[] = "<val e=\"";
    constexpr std::size_t kItemStartLength = sizeof(kItemStart) - 1;
    if (length - lead > kItemStartLength &&
        std::memcmp(line + lead, kItemStart, kItemStartLength) == 0) {
        const std::size_t keyAt = lead + kItemStartLength;
        const char* marker = Find(line + keyAt, length - keyAt, "v=\"");
        if (marker != nullptr) {
            if (groupOpen_ && rootAccepted_) Item(line, length, keyAt, marker, keyAt);
            return;
        }
    }

    const char* lt = static_cast<const char*>(std::memchr(line, '<', length));
    const char* gt =
        lt == nullptr ? nullptr : static_cast<const char*>(std::memchr(line, '>', length));
    if (gt == nullptr) return;
    const char* keyMarker = Find(line, length, "e=\"");
    if (keyMarker != nullptr && Find(line, length, "<val ") != nullptr &&
        Find(line, length, "v=\"") != nullptr) {
        // Items belong to groups; anywhere else, or in a root that is not read, they are passed.
        if (groupOpen_ && rootAccepted_) {
            const std::size_t keyAt = static_cast<std::size_t>(keyMarker - line) + 3;
            Item(line, length, keyAt, Find(line + keyAt, length - keyAt, "v=\""), 0);
        }
        return;
    }
    if (Find(line, length, "</") != nullptr) {
        CloseLevel(line, length);
        return;
    }
    if (!groupOpen_) OpenLevel(lt, gt);
}

void CSettingsTextReader::OpenLevel(const char* lt, const char* gt) {
    if (gt < lt) {
        ++report_.rejectedLines;
        return;
    }
    const std::size_t nameLength = static_cast<std::size_t>(gt - lt - 1);
    if (!rootOpen_) {
        root_.Set(lt + 1, nameLength);
        rootOpen_ = true;
        rootAccepted_ = AcceptRoot(root_);
    } else if (!sectionOpen_) {
        section_.Set(lt + 1, nameLength);
        sectionOpen_ = true;
    } else {
        group_.Set(lt + 1, nameLength);
        groupOpen_ = true;
        groupIdKnown_ = false;
    }
}

void CSettingsTextReader::CloseLevel(const char* line, std::size_t length) {
    const char* from = Find(line, length, "</") + 2;
    const char* to = static_cast<const char*>(
        std::memchr(from, '>', static_cast<std::size_t>(line + length - from)));
    if (to == nullptr) return;
    const std::size_t nameLength = static_cast<std::size_t>(to - from);
    if (groupOpen_) {
        if (SameName(from, nameLength, group_.text, group_.length)) groupOpen_ = false;
    } else if (sectionOpen_) {
        if (SameName(from, nameLength, section_.text, section_.length)) sectionOpen_ = false;
    } else if (rootOpen_ && wanted_ != nullptr) {
        if (SameName(from, nameLength, root_.text, root_.length)) rootOpen_ = rootAccepted_ = false;
    }
}

bool CSettingsTextReader::AcceptRoot(const Name& root) const {
    const std::size_t wantedLength = std::strlen(wanted_);
    if (root.length < wantedLength || std::memcmp(root.text, wanted_, wantedLength) != 0)
        return false;
    if (root.length == wantedLength) return true;
    for (const char* suffix : kConnectionSuffixes)
        if (std::strcmp(root.text + wantedLength, suffix) == 0) return true;
    return false;
}

// An item line: the key starts at keyAt, marker is the first value marker after it (or null),
// and the line holds no "/>" before closeFrom.
void CSettingsTextReader::Item(const char* line, std::size_t length, std::size_t keyAt,
                               const char* marker, std::size_t closeFrom) {
    const char* close = Find(line + closeFrom, length - closeFrom, "/>");
    if (close == nullptr) return;  // not a complete item: passed like any other line
    // Positions within the line. Every length is checked before use: a line may put its markers
    // in any order, and a key or value that would end before it starts rejects the line.
    const std::size_t closeAt = static_cast<std::size_t>(close - line);
    if (marker == nullptr || static_cast<std::size_t>(marker - line) < keyAt + 2) {
        ++report_.rejectedLines;
        return;
    }
    const std::size_t markerAt = static_cast<std::size_t>(marker - line);
    const std::size_t valueAt = markerAt + 3;
    if (closeAt < valueAt + 1) {
        ++report_.rejectedLines;
        return;
    }
    const char* key = line + keyAt;
    const char* value = line + valueAt;
    const std::size_t keyLength = markerAt - 2 - keyAt;
    std::size_t valueLength = closeAt - 1 - valueAt;
    if (keyLength >= static_cast<std::size_t>(CXmlSettingsDoc::kKeySize)) {
        ++report_.rejectedLines;
        return;
    }
    if (valueLength >= static_cast<std::size_t>(CXmlSettingsDoc::kValueSize)) {
        ++report_.cutValues;
        valueLength = CXmlSettingsDoc::kValueSize - 1;
    }
    if (!groupIdKnown_) {
        groupId_ = doc_.LookupGroup(section_.text, group_.text, 1);
        groupIdKnown_ = true;
    }
    if (groupId_ < 0 || doc_.StoreItem(groupId_, key, keyLength, value, valueLength, 1) == 0) {
        ++report_.droppedItems;
        return;
    }
    itemsStored_ = true;
}

int CSettingsTextReader::Finish() {
    if (groupOpen_ && itemsStored_) {
        doc_.Clear();
        return 0;
    }
    return itemsStored_ ? 1 : 0;
}

int CXmlSettingsDoc::ParseStream(sv::FunctionRef<int(char* buffer, int size)> read,
                                 const char* rootName) {
    Clear();
    report_ = SettingsReadReport{};
    CSettingsTextReader reader(*this, rootName);
    char buffer[kTextChunk];
    int held = 0;           // bytes in buffer, the start of a line first
    bool skipping = false;  // inside a line that was too long, until its LF
    for (;;) {
        const int got = read(buffer + held, kTextChunk - held);
        if (got <= 0 || got > kTextChunk - held) break;
        held += got;
        int pos = 0;
        for (;;) {
            const char* start = buffer + pos;
            const char* lf = static_cast<const char*>(std::memchr(start, '\n', held - pos));
            if (lf == nullptr) break;
            std::size_t length = static_cast<std::size_t>(lf - start);
            pos += static_cast<int>(length) + 1;
            if (skipping) {
                skipping = false;
            } else if (length > static_cast<std::size_t>(kMaxLineLength)) {
                ++report_.longLines;
            } else {
                const void* nul = std::memchr(start, '\0', length);
                if (nul != nullptr)
                    length = static_cast<std::size_t>(static_cast<const char*>(nul) - start);
                reader.Line(start, length);
            }
        }
        // Keep the start of an unfinished line; one that is already too long is dropped.
        const int rest = held - pos;
        if (rest > kMaxLineLength) {
            if (!skipping) ++report_.longLines;
            skipping = true;
            held = 0;
        } else {
            std::memmove(buffer, buffer + pos, static_cast<std::size_t>(rest));
            held = rest;
        }
    }
    return reader.Finish();
}

int CXmlSettingsDoc::ParseText(const char* text, std::size_t size, const char* rootName) {
    std::size_t offset = 0;
    return ParseStream(
        [&](char* buffer, int room) {
            const std::size_t n =
                std::min(static_cast<std::size_t>(room), text == nullptr ? 0 : size - offset);
            if (n > 0) std::memcpy(buffer, text + offset, n);
            offset += n;
            return static_cast<int>(n);
        },
        rootName);
}

// --- Writer ---

// The items of a document grouped for writing: for each groupId in use, in rising order (section
// slot, then group slot), its items in insertion order. A stable counting sort over the groupIds
// in use only, so a small document costs little.
struct SettingsWriteOrder {
    std::vector<std::int16_t> ids;  // groupIds in use, rising
    std::vector<int> start;         // items of ids[d] are order[start[d]] .. order[start[d + 1]]
    std::vector<int> order;
};

void CXmlSettingsDoc::SortForWriting(SettingsWriteOrder& w) const {
    constexpr int kGroupIds = kMaxNames * 256;
    std::uint64_t used[kGroupIds / 64] = {};
    for (int i = 0; i < itemCount_; ++i) {
        const int id = ItemAt(i)->groupId;
        used[id / 64] |= std::uint64_t{1} << (id % 64);
    }
    for (int word = 0; word < kGroupIds / 64; ++word) {
        for (std::uint64_t bits = used[word]; bits != 0; bits &= bits - 1)
            w.ids.push_back(static_cast<std::int16_t>(word * 64 + std::countr_zero(bits)));
    }
    auto dense = [&](std::int16_t id) {
        return static_cast<std::size_t>(std::lower_bound(w.ids.begin(), w.ids.end(), id) -
                                        w.ids.begin());
    };
    w.start.assign(w.ids.size() + 1, 0);
    for (int i = 0; i < itemCount_; ++i)
        ++w.start[dense(ItemAt(i)->groupId) + 1];
    for (std::size_t d = 0; d < w.ids.size(); ++d)
        w.start[d + 1] += w.start[d];
    w.order.resize(static_cast<std::size_t>(itemCount_));
    std::vector<int> next(w.start.begin(), w.start.end() - 1);
    for (int i = 0; i < itemCount_; ++i)
        w.order[next[dense(ItemAt(i)->groupId)]++] = i;
}

int CXmlSettingsDoc::WriteText(sv::FunctionRef<int(const char* data, int size)> sink,
                               const char* rootName) const {
    // A root line the reader would skip is not written at all.
    if (rootName != nullptr && std::strlen(rootName) > kMaxLineLength - 2) return 0;
    SettingsWriteOrder w;
    SortForWriting(w);
    auto out = std::make_unique<LineWriter>(sink);
    if (rootName != nullptr) out->TagLine(0, false, rootName);
    std::size_t d = 0;
    for (int s = 0; s < kMaxNames; ++s) {
        if (sections_[s].used == 0) continue;
        out->TagLine(1, false, sections_[s].name);
        for (; d < w.ids.size() && w.ids[d] / 256 == s; ++d) {
            const char* group = groups_[w.ids[d] % 256].name;
            out->TagLine(2, false, group);
            for (int k = w.start[d]; k < w.start[d + 1]; ++k) {
                char* line = out->Reserve(kItemLineSize);
                out->Commit(FormatItemLine(*ItemAt(w.order[static_cast<std::size_t>(k)]), line));
            }
            out->TagLine(2, true, group);
        }
        out->TagLine(1, true, sections_[s].name);
    }
    if (rootName != nullptr) out->TagLine(0, true, rootName);
    return out->Flush();
}

// --- Checksum ---

namespace {

// CRC of one item line under its section and group; 0 for names or lines out of bounds.
std::uint32_t LineCrc(const char* section, const char* group, const char* line,
                      std::size_t lineLength) {
    const std::size_t sectionLength = std::strlen(section);
    const std::size_t groupLength = std::strlen(group);
    if (sectionLength == 0 || sectionLength > 30 || groupLength == 0 || groupLength > 30 ||
        lineLength == 0 || lineLength > 250)
        return 0;
    std::uint32_t crc = CXmlSettingsDoc::Crc(0, section, sectionLength);
    crc = CXmlSettingsDoc::Crc(crc, group, groupLength);
    return CXmlSettingsDoc::Crc(crc, line, lineLength);
}

}  // namespace

std::uint32_t CXmlSettingsDoc::ChangeChecksum() const {
    std::uint32_t sum = 0;
    char line[kItemLineSize];
    for (int i = 0; i < itemCount_; ++i) {
        const SettingsItem* item = ItemAt(i);
        const std::size_t length = FormatItemLine(*item, line);
        sum += LineCrc(sections_[item->groupId / 256].name, groups_[item->groupId % 256].name, line,
                       length);
    }
    return sum;
}

// --- Files ---

int CXmlSettingsDoc::WriteBody(CSettingsFile& file, const char* rootName) const {
    return WriteText([&](const char* data, int size) { return file.Write(data, size); }, rootName);
}

int CXmlSettingsDoc::ParseBody(CSettingsFile& file, const char* rootName) {
    return ParseStream([&](char* buffer, int room) { return file.Read(buffer, room); }, rootName);
}

int CXmlSettingsDoc::SaveFile(const char* fileName) {
    char path[kSettingsPathSize];
    if (SettingsPath(fileName, path) == 0) return 0;
    CSettingsFile file;
    if (file.CreateReplacing(path) == 0) return 0;
    if (WriteBody(file, nullptr) == 0)
        return 0;  // the file's destructor discards the unfinished replacement
    return file.Commit();
}

int CXmlSettingsDoc::LoadFile(const char* fileName, int dontRemember) {
    if (fileName == nullptr) return 0;
    if (dontRemember == 0) sv::CopyText(remembered_, fileName);
    char path[kSettingsPathSize];
    if (SettingsPath(fileName, path) == 0) return 0;
    CSettingsFile file;
    if (file.OpenRead(path) == 0) return 0;
    return ParseBody(file, nullptr);
}

int CXmlSettingsDoc::SaveRemembered() {
    const std::size_t length = std::strlen(remembered_);
    // A name of kRememberedSize - 1 characters may have been cut when it was remembered.
    if (length == 0 || length >= static_cast<std::size_t>(kRememberedSize - 1)) return 0;
    char name[kRememberedSize];
    sv::CopyText(name, remembered_);
    return SaveFile(name);
}

int CXmlSettingsDoc::WriteRootDocument(CSettingsFile& file, const char* rootName) {
    if (rootName == nullptr || !file.IsReplacing()) return 0;
    return WriteBody(file, rootName);
}

int CXmlSettingsDoc::ReadRootDocument(CSettingsFile& file, const char* rootName) {
    if (file.Seek(0) == 0) {
        Clear();
        return 1;
    }
    ParseBody(file, rootName != nullptr ? rootName : "");
    return 1;
}
