/*
 * Turns the audio interface paths that the transport enumerates into one device list per family.
 * Each finder passes a callback that tests how a path begins and which reference name it ends in,
 * copies matches into the caller's array and returns false once the family's limit is reached, so
 * the arrays must have room for that limit. The USB finders keep enumeration order, while FireWire
 * devices are sorted by a serial key and cards by a stored number. FireWire devices are also
 * queried until their replies settle or the rounds run out.
 */
#include "device/device_discovery.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "base/text.h"

namespace sv {
namespace {

constexpr const char* kUsb2Reference = "bsusbmidi1";

// A null prefix matches nothing, so a caller can leave unused prefix slots null.
bool BeginsWith(const char* path, const char* prefix) {
    return prefix != nullptr && EqualsNoCase(path, prefix, std::strlen(prefix));
}

bool EndsWith(const char* path, const char* suffix) {
    const std::size_t n = std::strlen(path);
    const std::size_t m = std::strlen(suffix);
    return n >= m && EqualsNoCase(path + (n - m), suffix);
}

// The reference part of an interface path is what follows its last backslash; it must equal
// the reference name, not merely contain it ("zntxmidi10" is another port's interface).
bool HasReference(const char* path, const char* reference) {
    const char* last = std::strrchr(path, '\\');
    return last != nullptr && EqualsNoCase(last + 1, reference);
}

bool BeginsWithAny(const char* path, const char* const* prefixes, int count) {
    for (int i = 0; i < count; ++i) {
        if (BeginsWith(path, prefixes[i])) return true;
    }
    return false;
}

}  // namespace

// When given, numbers receives how many maker interfaces were seen before each match: a zero-based
// position among all models, not among the matches.
int FindUsbDevicePaths(DevicePath* paths, const char* prefix1, const char* prefix2,
                       const char* prefix3, int* numbers) {
    // Every maker USB 2 device of any model counts towards the device number.
    static constexpr const char* kMakerUsb2[] = {"\\\\?\\usb#vid_7d61&pid_7ac",
                                                 "\\\\?\\usb#vid_0424&pid_7ac"};
    const char* prefixes[] = {prefix1, prefix2, prefix3};
    int found = 0;
    int makerInterfaces = 0;
    DeviceTransport().EnumerateAudioInterfaces([&](const char* path) {
        if (!EndsWith(path, kUsb2Reference)) return true;
        if (BeginsWithAny(path, prefixes, 3)) {
            CopyText(paths[found], kDevicePathMax, path);
            if (numbers != nullptr) numbers[found] = makerInterfaces;
            ++found;
        }
        // Counted after the match is stored, so a device does not count itself: if the second and
        // third maker interfaces match, they get 1 and 2.
        if (BeginsWithAny(path, kMakerUsb2, 2)) ++makerInterfaces;
        return found < kUsb2FinderLimit;
    });
    return found;
}

int FindUsb3Devices(DevicePath* paths, int* codes) {
    struct PathCode {
        const char* prefix;
        int code;
    };
    // The closing "#" makes the product id match in full; the last two entries are tied to
    // interface mi_00 instead. No two prefixes fit the same path, so the order of the rows does
    // not matter.
    static constexpr PathCode kCodes[] = {
        {"\\\\?\\usb#vid_7d61&pid_7aca#", 1},      {"\\\\?\\usb#vid_0424&pid_7aca#", 1},
        {"\\\\?\\usb#vid_7d61&pid_7acb#", 2},      {"\\\\?\\usb#vid_0424&pid_7acb#", 2},
        {"\\\\?\\usb#vid_7d61&pid_7acc#", 3},      {"\\\\?\\usb#vid_0424&pid_7acc#", 3},
        {"\\\\?\\usb#vid_7d61&pid_7ac1#", 4},      {"\\\\?\\usb#vid_7d61&pid_7ac2#", 5},
        {"\\\\?\\usb#vid_7d61&pid_7ac3#", 6},      {"\\\\?\\usb#vid_7d61&pid_7af1&mi_00", 7},
        {"\\\\?\\usb#vid_7d61&pid_7af2&mi_00", 8},
    };
    int found = 0;
    DeviceTransport().EnumerateAudioInterfaces([&](const char* path) {
        if (!HasReference(path, "lumbxmidi1")) return true;
        for (const PathCode& entry : kCodes) {
            if (BeginsWith(path, entry.prefix)) {
                CopyText(paths[found], kDevicePathMax, path);
                if (codes != nullptr) codes[found] = entry.code;
                ++found;
                break;
            }
        }
        return found < kUsb3FinderLimit;
    });
    return found;
}

}  // namespace sv

namespace sv {
namespace {

// Ties a path prefix to the type reported to the caller and to the digit that FireWireSerialKey
// expects inside the unit id.
struct FireWirePrefix {
    const char* prefix;
    int type;
    int modelDigit;
};
constexpr FireWirePrefix kFireWirePrefixes[] = {
    {"\\\\?\\1394#CE2&1#", 1, 0},
    {"\\\\?\\1394#CE2&2#", 2, 1},
    {"\\\\?\\1394#korvan!&brisanta_qx#", 4, 2},
    {"\\\\?\\1394#korvan!&brisanta_qrx#", 6, 3},
    {"\\\\?\\1394#korvan!&brisanta_612#", 10, 4},
};
constexpr std::size_t kUnitIdMax = 16;
constexpr int kSettleRounds = 7;
constexpr std::uint32_t kFireWireTag = 0x34393331;  // the bytes "1394"
constexpr std::uint32_t kCardInfoSize = 256;
constexpr std::uint32_t kNodeOffset = 180;

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;  // not a hexadecimal digit: counts 0
}

// Serial text read as a hexadecimal number; empty or longer than 8 characters gives 0.
std::uint32_t HexKey(const char* text, std::size_t length) {
    // Eight digits fill the 32 bits; a ninth would push the first one out.
    if (length == 0 || length > 8) return 0;
    std::uint32_t key = 0;
    for (std::size_t i = 0; i < length; ++i)
        key = (key << 4) | static_cast<std::uint32_t>(HexDigit(text[i]));
    return key;
}

bool EndsWithText(const char* text, std::size_t length, const char* ending) {
    const std::size_t m = std::strlen(ending);
    return length >= m && EqualsNoCase(text + (length - m), ending, m);
}

void SwapPaths(DevicePath& a, DevicePath& b) {
    char held[kDevicePathMax];
    CopyText(held, a);
    CopyText(a, b);
    CopyText(b, held);
}

// Built byte by byte, so the host's byte order and the buffer's alignment do not matter: 31 33 39
// 34 gives 0x34393331, the tag above.
std::uint32_t ReadLe32(const std::uint8_t* bytes) {
    return static_cast<std::uint32_t>(bytes[0]) | (static_cast<std::uint32_t>(bytes[1]) << 8) |
           (static_cast<std::uint32_t>(bytes[2]) << 16) |
           (static_cast<std::uint32_t>(bytes[3]) << 24);
}

// One settle round: 1 good, 0 not yet, -1 a device did not answer (discovery ends).
int SettleRound(const DevicePath* paths, const int* types, int count) {
    std::uint32_t nodes[kFireWireFinderLimit] = {};
    bool good = true;
    for (int i = 0; i < count; ++i) {
        std::uint8_t info[kCardInfoSize] = {};
        std::uint32_t returned = 0;
        if (!DeviceRequest(paths[i], kIoctlCardGetInfo, nullptr, 0, info, sizeof(info),
                           &returned)) {
            return -1;
        }
        // A reply shorter than 184 bytes does not cover the node field. The round goes on after a
        // bad reply, since a later device may still fail to answer and turn the result into -1.
        if (returned < kNodeOffset + 4 || ReadLe32(info) != kFireWireTag) good = false;
        nodes[i] = ReadLe32(info + kNodeOffset);
        for (int j = 0; j < i; ++j) {
            // Two devices of one type with the same node value spoil the round; across different
            // types equal values are accepted.
            if (types[j] == types[i] && nodes[j] == nodes[i]) good = false;
        }
    }
    return good ? 1 : 0;
}

}  // namespace

// Reduces the different spellings of a unit id to one number to sort by. An id that is missing or
// fits no form gives 0, so such devices come first in the sorted list.
std::uint32_t FireWireSerialKey(const char* unitId, std::size_t length, int modelDigit) {
    if (unitId == nullptr || modelDigit < 0 || modelDigit > 4) return 0;
    // Only the first 16 characters count, so an ending beyond them is not found.
    length = std::min(length, kUnitIdMax);
    const char digit = static_cast<char>('0' + modelDigit);

    // "000ce20" M and the serial's four bytes in reverse order.
    const char vendorFirst[] = {'0', '0', '0', 'c', 'e', '2', '0', digit, '\0'};
    if (length >= 8 && EqualsNoCase(unitId, vendorFirst, 8)) {
        if (length != 16) return 0;
        const char* reversed = unitId + 8;
        // Swaps pairs, not single digits: "78563412" becomes "12345678" and the key 0x12345678.
        const char serial[8] = {reversed[6], reversed[7], reversed[4], reversed[5],
                                reversed[2], reversed[3], reversed[0], reversed[1]};
        return HexKey(serial, 8);
    }
    // The serial, then "0" M and the byte-swapped vendor id.
    const char fullEnding[] = {'0', digit, 'e', '2', '0', 'c', '0', '0', '\0'};
    if (EndsWithText(unitId, length, fullEnding)) {
        std::size_t serialLength = length - 8;
        // With digit 2, "1202e20c00" leaves "12" and takes the zero back, giving 0x120; an
        // eight-digit serial has no room for it and stays as it is.
        if (modelDigit >= 1 && serialLength < 8) ++serialLength;  // the ending's opening "0"
        return HexKey(unitId, serialLength);
    }
    // Must come after the full ending, which this one also fits. With digit 2, "1232e20c00" gives
    // 0x123; digit 0 is not written in this form, so "12e20c00" gives 0x12.
    const char* shortEnding = modelDigit == 0 ? "e20c00" : fullEnding + 1;
    if (EndsWithText(unitId, length, shortEnding)) {
        return HexKey(unitId, length - std::strlen(shortEnding));
    }
    return 0;
}

int FindFirewireDevices(DevicePath* paths, int* types) {
    int found = 0;
    int modelDigits[kFireWireFinderLimit] = {};
    // Kept apart from types, which may be null, because sorting and settling need the values
    // either way.
    int foundTypes[kFireWireFinderLimit] = {};
    std::size_t prefixLengths[kFireWireFinderLimit] = {};
    DeviceTransport().EnumerateAudioInterfaces([&](const char* path) {
        if (!HasReference(path, "bsmidi1")) return true;
        for (const FireWirePrefix& entry : kFireWirePrefixes) {
            if (BeginsWith(path, entry.prefix)) {
                CopyText(paths[found], kDevicePathMax, path);
                foundTypes[found] = entry.type;
                modelDigits[found] = entry.modelDigit;
                prefixLengths[found] = std::strlen(entry.prefix);
                ++found;
                break;
            }
        }
        return found < kFireWireFinderLimit;
    });

    std::uint32_t keys[kFireWireFinderLimit] = {};
    for (int i = 0; i < found; ++i) {
        // The unit id: the text after the prefix up to the next "#".
        const char* unitId = paths[i] + prefixLengths[i];
        const char* end = std::strchr(unitId, '#');
        const std::size_t length =
            end != nullptr ? static_cast<std::size_t>(end - unitId) : std::strlen(unitId);
        keys[i] = FireWireSerialKey(unitId, length, modelDigits[i]);
    }
    // Bubble sort: equal keys keep their enumeration order.
    for (int pass = 0; pass + 1 < found; ++pass) {
        for (int i = 0; i + 1 < found - pass; ++i) {
            if (keys[i] > keys[i + 1]) {
                std::swap(keys[i], keys[i + 1]);
                // Types must travel with their paths. modelDigits and prefixLengths stay behind:
                // they served only to build the keys and no longer match the paths once a swap is
                // made.
                std::swap(foundTypes[i], foundTypes[i + 1]);
                SwapPaths(paths[i], paths[i + 1]);
            }
        }
    }
    for (int i = 0; i < found; ++i) {
        if (types != nullptr) types[i] = foundTypes[i];
    }
    for (int round = 0; round < kSettleRounds && found > 0; ++round) {
        // Runs again only while the replies are not good, at most seven times. The outcome just
        // decides when to stop; the list is returned in either case.
        const int settled = SettleRound(paths, foundTypes, found);
        if (settled != 0) break;  // good, or a device that does not answer ends discovery
    }
    return found;
}

int FindCards(CardFamily family, DevicePath* paths, CardIdentifierReader readIdentifier) {
    struct CardScheme {
        const char* prefixes[4];
        int prefixCount;
        const char* reference;
        const char* orderKey;
    };
    // Indexed by the family's numeric value, so the rows must stay in the order of CardFamily.
    // Slots past prefixCount are null and not read.
    static constexpr CardScheme kSchemes[] = {
        {{"\\\\?\\pci#ven_10ee&dev_7ac5&subsys_0000", "\\\\?\\pci#ven_10ee&dev_7ac6&subsys_0000",
          "\\\\?\\pci#ven_6c4f&dev_7ac5&subsys_0000", "\\\\?\\pci#ven_6c4f&dev_7ac6&subsys_0000"},
         4,
         "zntxmidi1",
         "Software\\Korvan\\zntxsettings"},
        {{"\\\\?\\pci#ven_6c4f&dev_7ac7&subsys_0000", "\\\\?\\pci#ven_10ee&dev_7ac7&subsys_0000",
          nullptr, nullptr},
         2,
         "zmvxmidi1",
         "Software\\Korvan\\zntxe_vx_settings"},
        {{"\\\\?\\pci#ven_6c4f&dev_0001&subsys_", nullptr, nullptr, nullptr},
         1,
         "bsqxmidi1",
         "Software\\Korvan\\korvan_pcie_settings"},
    };
    const CardScheme& scheme = kSchemes[static_cast<int>(family)];
    int found = 0;
    DeviceTransport().EnumerateAudioInterfaces([&](const char* path) {
        if (HasReference(path, scheme.reference) &&
            BeginsWithAny(path, scheme.prefixes, scheme.prefixCount)) {
            CopyText(paths[found++], kDevicePathMax, path);
        }
        return found < kCardFinderLimit;
    });
    // With fewer than two cards there is nothing to order, so no identifier is read and no stored
    // value looked up.
    if (found < 2) return found;

    std::uint32_t order[kCardFinderLimit] = {};
    for (int i = 0; i < found; ++i) {
        char identifier[kCardIdentifierMax] = {};
        readIdentifier(paths[i], identifier, sizeof(identifier));
        identifier[kCardIdentifierMax - 1] = '\0';
        if (!DeviceTransport().ReadUserDword(scheme.orderKey, identifier, &order[i])) order[i] = 0;
    }
    for (int pass = 0; pass + 1 < found; ++pass) {
        for (int i = 0; i + 1 < found - pass; ++i) {
            // Strictly greater, so equal values keep enumeration order: 3, 0, 3 lists the second
            // card first, then the first and the third. A card without a stored value counts as 0
            // and moves ahead of higher ones.
            if (order[i] > order[i + 1]) {
                std::swap(order[i], order[i + 1]);
                SwapPaths(paths[i], paths[i + 1]);
            }
        }
    }
    return found;
}

}  // namespace sv
