#pragma once
// CXmlSettingsDoc: the in-memory settings store. Every settings, preset, workspace and
// device-state file is read into one and written from one. A document is a flat list of text
// items, each filed under a section and a group: section > group > key = value, values as text
// (integers "%i", floats "%.2f", strings as given).
//
// Limits, all fixed: at most 100 distinct section names and 100 distinct group names per document
// (the group names are shared by all sections), at most 512 blocks of 1024 items, section and
// group names of at most 29 characters, keys of at most 49, values of at most 149 (longer values
// are stored cut). A longer name or key is refused, never cut: two long keys cut to the same text
// would silently overwrite each other.
//
// Names and keys are compared exactly (case-sensitive). Items keep their insertion order; lookups
// find the first item of a key in a group, so duplicates stored with append stay behind it.
//
// Results: 1 done, 0 failed or absent. No locking: one thread uses a document at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <type_traits>

#include "base/function_ref.h"
// g_SettingsFolder: the folder every settings-document file name is relative to.
#include "base/preference_globals.h"

class CSettingsFile;
struct SettingsWriteOrder;

// One key/value pair. Deliberately without member defaults: item blocks of 1024 are allocated
// without a pass over their 212 KB, and NewItem writes every field of a slot it hands out. A
// device state of a quarter of a million items would otherwise write 50 MB twice on every load.
struct SettingsItem {
    std::int16_t groupId;       // section slot * 256 + group slot
    char key[50];               // NUL-terminated
    char value[150];            // NUL-terminated
    std::uint32_t keyHash;      // KeyHash of key
    std::int32_t nextInBucket;  // lookup index chain, falling item indexes
};
static_assert(std::is_trivially_default_constructible_v<SettingsItem>);

// One slot of a name table.
struct SettingsName {
    char name[32] = {};
    int used = 0;
};

// What the last read of a text left out. Reading skips what it cannot take and goes on; these
// counts tell the kinds apart.
struct SettingsReadReport {
    int longLines = 0;      // lines longer than kMaxLineLength, skipped whole
    int rejectedLines = 0;  // markers out of order, '>' before '<', keys longer than 49
    int droppedItems = 0;   // well-formed items the document could not hold (names, limits)
    int cutValues = 0;      // values longer than 149 characters, stored cut
};

class CXmlSettingsDoc {
public:
    static constexpr int kMaxBlocks = 512;
    static constexpr int kBlockItems = 1024;
    static constexpr int kMaxItems = kMaxBlocks * kBlockItems;
    static constexpr int kMaxNames = 100;
    static constexpr int kMaxNameLength = 29;
    static constexpr int kKeySize = 50;
    static constexpr int kValueSize = 150;
    static constexpr int kRememberedSize = 1001;
    // The longest line the reader takes: the longest item line the writer produces (217
    // characters: 19 around a 49-character key and a 149-character value) with room for CR LF
    // line ends and indentation added by hand.
    static constexpr int kMaxLineLength = 250;

    CXmlSettingsDoc();
    ~CXmlSettingsDoc();
    CXmlSettingsDoc(const CXmlSettingsDoc&) = delete;
    CXmlSettingsDoc& operator=(const CXmlSettingsDoc&) = delete;

    // Forgets every item and name; the remembered file name stays. The item blocks are kept for
    // the next fill and freed by the destructor.
    void Clear();

    // Stores value under section > group > key: replaces the first item of the key, or with
    // append adds a new item without looking (the caller knows the key is new there). 0 when a
    // name or the key is too long, a name table is full for a new name, or the store is full;
    // names entered before the failure stay.
    int SetString(const char* section, const char* group, const char* key, const char* value,
                  int append = 0);
    int SetInt(const char* section, const char* group, const char* key, int value, int append = 0);
    int SetFloat(const char* section, const char* group, const char* key, float value,
                 int append = 0);

    // 1 and the value copied into out (cut to outSize - 1 characters) when the item exists.
    int GetString(const char* section, const char* group, const char* key, char* out,
                  std::size_t outSize) const;
    template <std::size_t N>
    int GetString(const char* section, const char* group, const char* key, char (&out)[N]) const {
        return GetString(section, group, key, out, N);
    }
    // The value read like atoi (an empty or non-numeric value gives 0, "1.5" gives 1, out of range
    // values are clamped), or def when the item does not exist.
    int GetInt(const char* section, const char* group, const char* key, int def) const;
    // The value read like atof, or def when the item does not exist.
    float GetFloat(const char* section, const char* group, const char* key, double def) const;

    // Iteration over the items of one section and group in insertion order.
    int SelectGroup(const char* section, const char* group);
    int NextItem(char* keyOut, std::size_t keySize, char* valueOut, std::size_t valueSize);
    template <std::size_t K, std::size_t V>
    int NextItem(char (&keyOut)[K], char (&valueOut)[V]) {
        return NextItem(keyOut, K, valueOut, V);
    }

    // Name of section slot 0..99 when it is used.
    int GetSectionName(int slot, char* out, std::size_t size) const;

    int ItemCount() const { return itemCount_; }

    // Copies src leaving out every ' ', '(' and ')', at most size - 1 characters, terminated:
    // device names become section, root and file names.
    static int StripName(const char* src, char* dst, int size);

    // The lookup hash of a key: the CRC below over its bytes, shifted right by 8 (24 bits).
    static std::uint32_t KeyHash(const char* key);
    // The non-reflected CRC-32 with polynomial 0x04C11DB7, initial value 0 and no final XOR.
    static std::uint32_t Crc(std::uint32_t crc, const char* data, std::size_t size);

    // --- The text format (xml_settings_text.cpp) ---

    // Writes the plain document to <settings folder>/<fileName>, replacing the old file only once
    // the new one is complete. 0 when it cannot be written; the old file is then untouched.
    int SaveFile(const char* fileName);
    // Reads <settings folder>/<fileName> (see ParseText for the result). When the file does not
    // open: 0 and the document stays as it was. Unless dontRemember, the name is remembered,
    // also for a missing file.
    int LoadFile(const char* fileName, int dontRemember = 0);
    // SaveFile under the remembered name, when there is one shorter than 1000 characters.
    int SaveRemembered();
    const char* RememberedFileName() const { return remembered_; }

    // Appends the document as root rootName at the file's position; the file is being replaced
    // (CSettingsFile::CreateReplacing) and its owner commits it. 1, or 0 when a write failed.
    int WriteRootDocument(CSettingsFile& file, const char* rootName);
    // Reads the roots of the file named rootName (or rootName with a connection suffix, see
    // ParseText) into the emptied document. Always 1: callers look at the content.
    int ReadRootDocument(CSettingsFile& file, const char* rootName);

    // The reader on text in memory; the file operations feed it the same way. Empties the document
    // first. Without rootName the text is a plain document. With rootName only roots named
    // exactly rootName, or rootName followed by "FW", "USB" or "TB" (the second connection of one
    // device), are read. 1 when at least one item was stored and the text did not end inside a
    // group; otherwise 0, and a text that ends inside a group leaves the document empty.
    int ParseText(const char* text, std::size_t size, const char* rootName);
    // The same reader on any byte source: read(buffer, room) returns how many bytes it put into
    // buffer, 0 at the end.
    int ParseStream(sv::FunctionRef<int(char* buffer, int room)> read, const char* rootName);
    // The writer into sink (called with chunks of text; returning 0 stops the write). With
    // rootName the sections are wrapped in root lines. 1 done, 0 when the sink failed.
    int WriteText(sv::FunctionRef<int(const char* data, int size)> sink,
                  const char* rootName) const;
    const SettingsReadReport& LastReadReport() const { return report_; }

    // Sum of the CRCs of every item line with its section and group name: tells whether the
    // content changed, whatever the order of the items.
    std::uint32_t ChangeChecksum() const;

private:
    friend class CSettingsTextReader;

    // The text of the document to a file being replaced, and from a file's position to its end.
    int WriteBody(CSettingsFile& file, const char* rootName) const;
    int ParseBody(CSettingsFile& file, const char* rootName);
    void SortForWriting(SettingsWriteOrder& order) const;
    std::int16_t LookupGroup(const char* section, const char* group, int create);
    std::int16_t FindGroup(const char* section, const char* group) const;
    int EnterName(SettingsName* table, const char* name);
    int FindItem(std::int16_t groupId, const char* key, std::uint32_t hash) const;
    int NewItem();
    SettingsItem* ItemAt(int index);
    const SettingsItem* ItemAt(int index) const;
    int StoreItem(std::int16_t groupId, const char* key, std::size_t keyLength, const char* value,
                  std::size_t valueLength, int append);
    void BuildIndex() const;
    void IndexItem(int index) const;
    std::uint32_t Bucket(std::uint32_t hash, std::int16_t groupId) const;

    std::unique_ptr<SettingsItem[]> blocks_[kMaxBlocks];
    SettingsName sections_[kMaxNames];
    SettingsName groups_[kMaxNames];
    // One-entry lookup cache: runs of calls on one section and group compare two names.
    mutable char cachedSection_[kMaxNameLength + 1] = {};
    mutable char cachedGroup_[kMaxNameLength + 1] = {};
    mutable std::int16_t cachedId_ = -1;
    char remembered_[kRememberedSize] = {};
    int itemCount_ = 0;
    int blockCount_ = 0;
    std::int16_t iterGroup_ = -1;
    int iterNext_ = 0;
    // Hash index of (group, key), built on the first lookup and kept from then on: bulk loads
    // that only append never pay for it, and a device state of a quarter of a million items
    // answers its lookups without a scan.
    mutable std::unique_ptr<std::int32_t[]> buckets_;
    mutable std::uint32_t bucketCount_ = 0;
    SettingsReadReport report_;
};
