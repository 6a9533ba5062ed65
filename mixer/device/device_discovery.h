#pragma once
// The finders: each family's list of its devices, taken afresh from the present device
// interfaces of the kernel-streaming audio class in a fixed order. Every driver registers, beside
// its audio interfaces, one interface per device whose reference name is that of its first MIDI
// port; the finders select that one. The order they return fixes which device becomes device
// 1, 2 ... of its family.

#include <cstddef>
#include <cstdint>

#include "base/function_ref.h"
#include "device/device_transport.h"

namespace sv {

using DevicePath = char[kDevicePathMax];

constexpr int kUsb2FinderLimit = 3;
constexpr int kFireWireFinderLimit = 3;
constexpr int kUsb3FinderLimit = 15;
constexpr int kCardFinderLimit = 15;

// The USB 2 finder: interfaces whose path begins with one of the prefixes (prefix3 may be null)
// and ends in "bsusbmidi1", in enumeration order, at most kUsb2FinderLimit. numbers[i] is the
// device number of paths[i]: how many of the maker's USB 2 MIDI interfaces of any model came
// before it. Returns the count.
int FindUsbDevicePaths(DevicePath* paths, const char* prefix1, const char* prefix2,
                       const char* prefix3, int* numbers);

// The USB 3 finder: paths with their path codes 1..8 (model and connection), at most
// kUsb3FinderLimit.
int FindUsb3Devices(DevicePath* paths, int* codes);

// The FireWire finder: paths with the device type of their prefix (1, 2, 4, 6, 10), at most
// kFireWireFinderLimit, sorted by the serial in their unit ids and settled (every device
// answers its card information with the bus tag, no two devices of one type share a node).
int FindFirewireDevices(DevicePath* paths, int* types);
// The serial key of a FireWire unit id (the path text after the family prefix up to the next
// "#") for the model digit of the device type; 0 when the id has none of the known spellings.
std::uint32_t FireWireSerialKey(const char* unitId, std::size_t length, int modelDigit);
constexpr std::uint32_t kIoctlCardGetInfo = 0x2260E8;

// The card finders of the PCI, PCIe MADI and Thunderbolt/PCIe families, at most
// kCardFinderLimit, sorted by the order values the cards' settings applets keep per card
// identifier under HKEY_CURRENT_USER. readIdentifier(path, out, outSize) writes the card's
// identifier (each family reads it from its card its own way).
enum class CardFamily { kPci, kPcieMadi, kThunderbolt };
using CardIdentifierReader = FunctionRef<void(const char* path, char* out, std::size_t outSize)>;
int FindCards(CardFamily family, DevicePath* paths, CardIdentifierReader readIdentifier);
constexpr int kCardIdentifierMax = 64;

}  // namespace sv
