/*
 * Stores settings as a flat list of items in blocks, each tagged with a group id made from a
 * section slot and a group slot. Setters turn the names into an id through LookupGroup and end in
 * StoreItem; getters go through FindGroup and FindItem, which uses a hash index built on the first
 * lookup. Const lookups also write the name cache and the index, so threads that share a document
 * need outside locking even to read. Iteration has one cursor per document: SelectGroup sets it
 * and NextItem moves it.
 */
#include "model/xml_settings_doc.h"

#include <array>
#include <charconv>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "base/text.h"

namespace {

constexpr std::uint32_t kCrcPolynomial = 0x04C11DB7;

// MSB-first table of the CRC: entry i is the register after shifting byte i through it.
constexpr std::array<std::uint32_t, 256> BuildCrcTable(std::uint32_t poly) {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t r = i << 24;
        for (int bit = 0; bit < 8; ++bit)
            r = (r << 1) ^ ((r & 0x80000000u) != 0 ? poly : 0);
        table[i] = r;
    }
    return table;
}

constexpr std::array<std::uint32_t, 256> kCrcTable = BuildCrcTable(kCrcPolynomial);

// Tables for four bytes at a time: entry i of table k is the register after byte i followed by k
// zero bytes. Keys are hashed on every item a file holds, so the hash runs four bytes per step.
constexpr std::array<std::array<std::uint32_t, 256>, 4> BuildCrcSlices() {
    std::array<std::array<std::uint32_t, 256>, 4> slices{};
    slices[0] = kCrcTable;
    // A zero byte shifts the register left by eight bits and folds the outgoing top byte back in
    // through the base table, so each table follows from the one before.
    for (int k = 1; k < 4; ++k)
        for (std::uint32_t i = 0; i < 256; ++i)
            slices[k][i] = (slices[k - 1][i] << 8) ^ kCrcTable[slices[k - 1][i] >> 24];
    return slices;
}

constexpr std::array<std::array<std::uint32_t, 256>, 4> kCrcSlices = BuildCrcSlices();

// Length of text when it has at most limit characters, else limit + 1 (too long).
std::size_t BoundedLength(const char* text, std::size_t limit) {
    // The search stops at the terminator, so a text shorter than the limit is not read past its
    // end. With limit 3, "abc" gives 3 and both "abcd" and anything longer give 4.
    const void* end = std::memchr(text, '\0', limit + 1);
    return end == nullptr ? limit + 1
                          : static_cast<std::size_t>(static_cast<const char*>(end) - text);
}

// An empty name passes. Longer names are refused rather than cut, since a cut name would no longer
// compare equal to the one the caller passes next time.
bool IsValidName(const char* name) {
    return name != nullptr && BoundedLength(name, CXmlSettingsDoc::kMaxNameLength) <=
                                  static_cast<std::size_t>(CXmlSettingsDoc::kMaxNameLength);
}

int FindName(const SettingsName* table, const char* name) {
    for (int slot = 0; slot < CXmlSettingsDoc::kMaxNames; ++slot)
        if (table[slot].used != 0 && std::strcmp(table[slot].name, name) == 0) return slot;
    return -1;
}

// Section slot 2 and group slot 5 give 517. The id stays nonnegative, and so distinct from the -1
// for "not found", only while section slots stay below 128 and group slots below 256.
std::int16_t MakeGroupId(int sectionSlot, int groupSlot) {
    return static_cast<std::int16_t>(sectionSlot * 256 + groupSlot);
}

}  // namespace

CXmlSettingsDoc::CXmlSettingsDoc() {
    Clear();
}

CXmlSettingsDoc::~CXmlSettingsDoc() {
    Clear();
}

void CXmlSettingsDoc::Clear() {
    // The item blocks stay allocated for the next fill: a device state is cleared and refilled
    // whole on every save and load, and fresh blocks would cost it 50 MB of new pages each time.
    // The destructor frees them.
    for (int slot = 0; slot < kMaxNames; ++slot) {
        sections_[slot] = SettingsName{};
        groups_[slot] = SettingsName{};
    }
    // The cached id must go with the names, because the next fill may give the same slots to other
    // names.
    cachedSection_[0] = '\0';
    cachedGroup_[0] = '\0';
    cachedId_ = -1;
    itemCount_ = 0;
    blockCount_ = 0;
    iterGroup_ = -1;
    iterNext_ = 0;
    // The old chains hold indexes of items that no longer count; the next lookup builds a new
    // index.
    buckets_.reset();
    bucketCount_ = 0;
}

// --- Hashing ---

std::uint32_t CXmlSettingsDoc::Crc(std::uint32_t crc, const char* data, std::size_t size) {
    std::size_t i = 0;
    for (; i + 4 <= size; i += 4) {
        const auto* b = reinterpret_cast<const unsigned char*>(data + i);
        // The four bytes are folded into the register at once, first byte on top. That byte has
        // three more behind it, so it uses table 3, and the last one uses table 0. The result
        // equals four rounds of the byte loop below.
        const std::uint32_t x = crc ^ (std::uint32_t{b[0]} << 24 | std::uint32_t{b[1]} << 16 |
                                       std::uint32_t{b[2]} << 8 | std::uint32_t{b[3]});
        crc = kCrcSlices[3][x >> 24] ^ kCrcSlices[2][(x >> 16) & 0xFF] ^
              kCrcSlices[1][(x >> 8) & 0xFF] ^ kCrcSlices[0][x & 0xFF];
    }
    for (; i < size; ++i)
        crc = (crc << 8) ^ kCrcTable[((crc >> 24) ^ static_cast<unsigned char>(data[i])) & 0xFF];
    return crc;
}

// StoreItem computes the same value from a key and its length. The two formulas must stay alike,
// or stored items would not be found.
std::uint32_t CXmlSettingsDoc::KeyHash(const char* key) {
    if (key == nullptr) return 0;
    return Crc(0, key, std::strlen(key)) >> 8;
}

// --- Names ---

std::int16_t CXmlSettingsDoc::FindGroup(const char* section, const char* group) const {
    if (!IsValidName(section) || !IsValidName(group)) return -1;
    // Runs of calls for one group skip both table scans. Failed lookups are not cached, so a name
    // entered later is found at once.
    if (cachedId_ >= 0 && std::strcmp(section, cachedSection_) == 0 &&
        std::strcmp(group, cachedGroup_) == 0)
        return cachedId_;
    const int s = FindName(sections_, section);
    // Group names share one table across all sections. An id can therefore come back for a pair
    // that was never stored, when the section and the group are each known from elsewhere; such a
    // group simply has no items.
    const int g = s < 0 ? -1 : FindName(groups_, group);
    if (g < 0) return -1;
    sv::CopyText(cachedSection_, section);
    sv::CopyText(cachedGroup_, group);
    cachedId_ = MakeGroupId(s, g);
    return cachedId_;
}

// Returns the slot of the name, entering it in the first free slot if it is new, or -1 when the
// table is full. The caller has already checked the length.
int CXmlSettingsDoc::EnterName(SettingsName* table, const char* name) {
    const int found = FindName(table, name);
    if (found >= 0) return found;
    for (int slot = 0; slot < kMaxNames; ++slot) {
        if (table[slot].used == 0) {
            table[slot].used = 1;
            sv::CopyText(table[slot].name, name);
            return slot;
        }
    }
    return -1;
}

std::int16_t CXmlSettingsDoc::LookupGroup(const char* section, const char* group, int create) {
    const std::int16_t found = FindGroup(section, group);
    if (found >= 0 || create == 0 || !IsValidName(section) || !IsValidName(group)) return found;
    // A new section name is entered even when the group table then turns out to be full.
    const int s = EnterName(sections_, section);
    const int g = s < 0 ? -1 : EnterName(groups_, group);
    if (g < 0) return -1;
    sv::CopyText(cachedSection_, section);
    sv::CopyText(cachedGroup_, group);
    cachedId_ = MakeGroupId(s, g);
    return cachedId_;
}

int CXmlSettingsDoc::GetSectionName(int slot, char* out, std::size_t size) const {
    // Slots fill from the front and are freed only by Clear, so a caller counting up from 0 can
    // stop at the first 0 returned.
    if (slot < 0 || slot >= kMaxNames || sections_[slot].used == 0 || out == nullptr || size == 0)
        return 0;
    sv::CopyText(out, size, sections_[slot].name);
    return 1;
}

int CXmlSettingsDoc::StripName(const char* src, char* dst, int size) {
    if (dst == nullptr || size <= 0) return 0;
    int n = 0;
    // Only kept characters use up room: "Gain (dB)" becomes "GaindB", and with size 4 it becomes
    // "Gai". A null source gives an empty string.
    for (; src != nullptr && *src != '\0' && n + 1 < size; ++src) {
        if (*src != ' ' && *src != '(' && *src != ')') dst[n++] = *src;
    }
    dst[n] = '\0';
    return 1;
}

// --- Items ---

SettingsItem* CXmlSettingsDoc::ItemAt(int index) {
    // The test is against the item count, not the blocks, since blocks outlive Clear with their
    // old contents. Callers pass FindItem's -1 straight in and rely on the null.
    if (index < 0 || index >= itemCount_) return nullptr;
    return &blocks_[index / kBlockItems][index % kBlockItems];
}

const SettingsItem* CXmlSettingsDoc::ItemAt(int index) const {
    if (index < 0 || index >= itemCount_) return nullptr;
    return &blocks_[index / kBlockItems][index % kBlockItems];
}

int CXmlSettingsDoc::NewItem() {
    const int index = itemCount_;
    if (index / kBlockItems >= blockCount_) {
        if (blockCount_ >= kMaxBlocks) return -1;
        // After Clear the block may still be there and is taken again as it is.
        if (!blocks_[blockCount_])
            blocks_[blockCount_] = std::make_unique_for_overwrite<SettingsItem[]>(kBlockItems);
        ++blockCount_;
    }
    // The count goes up first, because ItemAt refuses an index that is not yet counted.
    ++itemCount_;
    SettingsItem* item = ItemAt(index);
    // A reused block still holds the values of an earlier fill, so the fields are reset one by
    // one; for the texts an early terminator is enough.
    item->groupId = -1;
    item->key[0] = '\0';
    item->value[0] = '\0';
    item->keyHash = 0;
    item->nextInBucket = -1;
    return index;
}

std::uint32_t CXmlSettingsDoc::Bucket(std::uint32_t hash, std::int16_t groupId) const {
    // Mixing in the group spreads a key that occurs in many groups over different buckets. The
    // mask below works only because the bucket count is a power of two.
    const std::uint32_t mixed = hash ^ (static_cast<std::uint32_t>(groupId) * 0x9E3779B1u);
    return mixed & (bucketCount_ - 1);
}

void CXmlSettingsDoc::BuildIndex() const {
    std::uint32_t count = 1024;
    // At least two buckets per item: 3000 items need 6000 and get 8192.
    while (count < static_cast<std::uint32_t>(itemCount_) * 2)
        count *= 2;
    buckets_ = std::make_unique<std::int32_t[]>(count);
    bucketCount_ = count;
    for (std::uint32_t b = 0; b < count; ++b)
        buckets_[b] = -1;
    // Falling indexes in every chain: each item goes in front of the ones before it.
    auto* self = const_cast<CXmlSettingsDoc*>(this);
    for (int i = 0; i < itemCount_; ++i) {
        SettingsItem* item = self->ItemAt(i);
        const std::uint32_t b = Bucket(item->keyHash, item->groupId);
        item->nextInBucket = buckets_[b];
        buckets_[b] = i;
    }
}

void CXmlSettingsDoc::IndexItem(int index) const {
    // Without an index there is nothing to maintain, so a document filled only by appending pays
    // for none until its first lookup.
    if (!buckets_) return;
    // The index grows once items outnumber buckets: with 8192 buckets, item 8193 triggers a
    // rebuild to 32768. The rebuild covers the new item too, as it is already counted.
    if (static_cast<std::uint32_t>(itemCount_) > bucketCount_) {
        BuildIndex();
        return;
    }
    SettingsItem* item = const_cast<CXmlSettingsDoc*>(this)->ItemAt(index);
    const std::uint32_t b = Bucket(item->keyHash, item->groupId);
    item->nextInBucket = buckets_[b];
    buckets_[b] = index;
}

int CXmlSettingsDoc::FindItem(std::int16_t groupId, const char* key, std::uint32_t hash) const {
    if (itemCount_ == 0) return -1;
    if (!buckets_) BuildIndex();
    // Chains run from the newest item to the oldest; the last match is the first stored.
    int found = -1;
    // Appending can store a key twice, so the walk does not stop at a match: if items 3 and 7
    // share a key, it meets 7 first and returns 3.
    for (int i = buckets_[Bucket(hash, groupId)]; i >= 0;) {
        const SettingsItem* item = ItemAt(i);
        if (item == nullptr) break;
        if (item->groupId == groupId && item->keyHash == hash && std::strcmp(item->key, key) == 0)
            found = i;
        i = item->nextInBucket;
    }
    return found;
}

// Stores one item from texts given by length. A key that is too long is refused, while a long
// value is cut to fit. With append set, no lookup is made and a new item is added even if the key
// exists; lookups then still return the earlier one.
int CXmlSettingsDoc::StoreItem(std::int16_t groupId, const char* key, std::size_t keyLength,
                               const char* value, std::size_t valueLength, int append) {
    if (keyLength >= static_cast<std::size_t>(kKeySize)) return 0;
    if (valueLength >= static_cast<std::size_t>(kValueSize)) valueLength = kValueSize - 1;
    const std::uint32_t hash = Crc(0, key, keyLength) >> 8;
    SettingsItem* item = nullptr;
    if (append == 0) {
        // The caller's key is terminated whenever it is not appending (the reader appends).
        item = ItemAt(FindItem(groupId, key, hash));
    }
    if (item == nullptr) {
        const int index = NewItem();
        if (index < 0) return 0;
        item = ItemAt(index);
        // Group and hash must be set before IndexItem, which picks the bucket from them.
        item->groupId = groupId;
        std::memcpy(item->key, key, keyLength);
        item->key[keyLength] = '\0';
        item->keyHash = hash;
        IndexItem(index);
    }
    // An existing item is overwritten in place; its group and key do not change, so its chain
    // stays valid.
    std::memcpy(item->value, value, valueLength);
    item->value[valueLength] = '\0';
    return 1;
}

// --- Set and get ---

int CXmlSettingsDoc::SetString(const char* section, const char* group, const char* key,
                               const char* value, int append) {
    if (key == nullptr) return 0;
    // The key is checked before LookupGroup, so a refused key does not leave new section or group
    // names behind.
    const std::size_t keyLength = BoundedLength(key, kKeySize - 1);
    if (keyLength >= static_cast<std::size_t>(kKeySize)) return 0;
    const std::int16_t groupId = LookupGroup(section, group, 1);
    if (groupId < 0) return 0;
    if (value == nullptr) value = "";
    return StoreItem(groupId, key, keyLength, value, BoundedLength(value, kValueSize - 1), append);
}

int CXmlSettingsDoc::SetInt(const char* section, const char* group, const char* key, int value,
                            int append) {
    // The longest int, -2147483648, takes 11 characters, which leaves room for the terminator.
    char text[16];
    const auto result = std::to_chars(text, text + sizeof(text) - 1, value);
    *result.ptr = '\0';
    return SetString(section, group, key, text, append);
}

int CXmlSettingsDoc::SetFloat(const char* section, const char* group, const char* key, float value,
                              int append) {
    // Formatted here rather than by the C library so both builds write the same digits: two
    // decimals, rounded from the exact binary value.
    char text[64];
    // 2.675f is really about 2.67499995 and is written as 2.67, and 0.004f becomes 0.00, so small
    // values do not survive a save.
    const auto result = std::to_chars(text, text + sizeof(text) - 1, static_cast<double>(value),
                                      std::chars_format::fixed, 2);
    if (result.ec != std::errc()) return 0;
    *result.ptr = '\0';
    return SetString(section, group, key, text, append);
}

int CXmlSettingsDoc::GetString(const char* section, const char* group, const char* key, char* out,
                               std::size_t outSize) const {
    if (key == nullptr || out == nullptr || outSize == 0) return 0;
    const std::int16_t groupId = FindGroup(section, group);
    if (groupId < 0 || BoundedLength(key, kKeySize - 1) >= static_cast<std::size_t>(kKeySize))
        return 0;
    // On any failure out is left untouched, so the return value must be checked before it is used.
    const SettingsItem* item = ItemAt(FindItem(groupId, key, KeyHash(key)));
    if (item == nullptr) return 0;
    sv::CopyText(out, outSize, item->value);
    return 1;
}

int CXmlSettingsDoc::GetInt(const char* section, const char* group, const char* key,
                            int def) const {
    char value[kValueSize];
    if (GetString(section, group, key, value) == 0) return def;
    // The default covers only a missing item. Text that does not start with a number gives 0, and
    // "12.50" gives 12.
    const long parsed = std::strtol(value, nullptr, 10);
    // Where long is wider than int, 3000000000 is held at 2147483647 instead of wrapping in the
    // cast.
    if (parsed > INT_MAX) return INT_MAX;
    if (parsed < INT_MIN) return INT_MIN;
    return static_cast<int>(parsed);
}

float CXmlSettingsDoc::GetFloat(const char* section, const char* group, const char* key,
                                double def) const {
    char value[kValueSize];
    if (GetString(section, group, key, value) == 0) return static_cast<float>(def);
    // As in GetInt, text that is not a number gives 0 and not the default.
    return static_cast<float>(std::strtod(value, nullptr));
}

// --- Iteration ---

int CXmlSettingsDoc::SelectGroup(const char* section, const char* group) {
    // A failed lookup leaves -1 here, which makes NextItem return 0 at once. A result of 1 does
    // not promise any items.
    iterGroup_ = FindGroup(section, group);
    iterNext_ = 0;
    return iterGroup_ >= 0 ? 1 : 0;
}

// Returns the group's items in the order they were stored, including repeats of an appended key.
// The cursor is an index into the whole list, so an item added to the group during the walk is
// still reached.
int CXmlSettingsDoc::NextItem(char* keyOut, std::size_t keySize, char* valueOut,
                              std::size_t valueSize) {
    if (iterGroup_ < 0) return 0;
    for (; iterNext_ < itemCount_; ++iterNext_) {
        const SettingsItem* item = ItemAt(iterNext_);
        if (item->groupId != iterGroup_) continue;
        sv::CopyText(keyOut, keySize, item->key);
        sv::CopyText(valueOut, valueSize, item->value);
        // The return skips the loop's own increment; without this step the next call would deliver
        // the same item again.
        ++iterNext_;
        return 1;
    }
    return 0;
}
