/*
 * Gives a simulated device its identity and runs its requests. The constructor derives the driver
 * family and a path scheme from type and variant, then turns the scheme and an instance number
 * into two interface paths, one wave and one MIDI. A request is entered in a ring log first and
 * handed to the family's driver afterwards, so refused requests can be read back too. One mutex
 * guards the plug state, the driver and the log, and it stays held while the driver runs.
 */
#include "simdev/sim_device.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace sv::sim {
namespace {

// Comes straight after the instance id; the GUID is the Windows audio interface class, and the
// reference name follows the closing backslash.
constexpr const char* kAudioClassSuffix = "#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\";
// Drivers register audio interfaces beside the MIDI one; the finders pass over them.
constexpr const char* kWaveReferenceName = "wave1";

struct PathScheme {
    const char* stem;           // the path up to the instance id
    const char* referenceName;  // of the device's first MIDI port
    // Also selects the path form: at 0 or more the constructor writes a FireWire unit id, at -1 a
    // USB or PCI instance id.
    int fireWireModelDigit;     // FireWire: the model digit in the unit id; -1 otherwise
};

// The path every simulated device type gets by default, per connection variant: the first
// prefix of its family (for USB 3 the one of its model and connection).
PathScheme SchemeOf(int type, int variant) {
    constexpr PathScheme kUsb2Pocketra{"\\\\?\\usb#vid_7d61&pid_7ac7#", "bsusbmidi1", -1};
    constexpr PathScheme kUsb2PocketraPro{"\\\\?\\usb#vid_7d61&pid_7ac0#", "bsusbmidi1", -1};
    constexpr PathScheme kUsb2QR{"\\\\?\\usb#vid_7d61&pid_7ac5#", "bsusbmidi1", -1};
    constexpr PathScheme kUsb2QRX{"\\\\?\\usb#vid_7d61&pid_7ac9#", "bsusbmidi1", -1};
    constexpr PathScheme kUsb2QX{"\\\\?\\usb#vid_7d61&pid_7ac8#", "bsusbmidi1", -1};
    constexpr PathScheme kUsb2BS612{"\\\\?\\usb#vid_7d61&pid_7acd#", "bsusbmidi1", -1};
    constexpr PathScheme kFw610{"\\\\?\\1394#CE2&1#", "bsmidi1", 0};
    constexpr PathScheme kFw310{"\\\\?\\1394#CE2&2#", "bsmidi1", 1};
    constexpr PathScheme kFwQX{"\\\\?\\1394#korvan!&brisanta_qx#", "bsmidi1", 2};
    constexpr PathScheme kFwQRX{"\\\\?\\1394#korvan!&brisanta_qrx#", "bsmidi1", 3};
    constexpr PathScheme kFw612{"\\\\?\\1394#korvan!&brisanta_612#", "bsmidi1", 4};
    constexpr PathScheme kPci{"\\\\?\\pci#ven_10ee&dev_7ac5&subsys_00000000&rev_00#", "zntxmidi1",
                              -1};
    constexpr PathScheme kPciExpress{"\\\\?\\pci#ven_10ee&dev_7ac6&subsys_00000000&rev_00#",
                                     "zntxmidi1", -1};
    constexpr PathScheme kPcieMadi{"\\\\?\\pci#ven_6c4f&dev_7ac7&subsys_00000000&rev_00#",
                                   "zmvxmidi1", -1};
    constexpr PathScheme kThunderbolt{"\\\\?\\pci#ven_6c4f&dev_0001&subsys_00000000&rev_00#",
                                      "bsqxmidi1", -1};
    constexpr PathScheme kUsb3Kt{"\\\\?\\usb#vid_7d61&pid_7aca#", "lumbxmidi1", -1};
    constexpr PathScheme kUsb3LumbrixUsb{"\\\\?\\usb#vid_7d61&pid_7acc#", "lumbxmidi1", -1};
    constexpr PathScheme kUsb3QXPlus{"\\\\?\\usb#vid_7d61&pid_7ac1#", "lumbxmidi1", -1};
    constexpr PathScheme kUsb3Pro{"\\\\?\\usb#vid_7d61&pid_7ac3#", "lumbxmidi1", -1};
    constexpr PathScheme kUsb3Avb{"\\\\?\\usb#vid_7d61&pid_7af1&mi_00#", "lumbxmidi1", -1};
    constexpr PathScheme kNone{"", "", -1};

    // Any variant other than 0 counts as 1. Types that don't test v1 below, such as 5, get the
    // same scheme for both.
    const bool v1 = variant != 0;
    switch (type) {
        case 1: return kFw610;
        case 2: return kFw310;
        case 3: return kUsb2QR;
        case 4: return v1 ? kFwQX : kUsb2QX;
        case 5: return kUsb2Pocketra;
        case 6: return v1 ? kFwQRX : kUsb2QRX;
        case 7: return kPcieMadi;
        case 8: return v1 ? kUsb3Kt : kPcieMadi;
        case 9: return kUsb3LumbrixUsb;
        case 10: return v1 ? kFw612 : kUsb2BS612;
        case 27: return kUsb2PocketraPro;
        case 28: return v1 ? kUsb3QXPlus : kThunderbolt;
        case 29: return kUsb3Pro;
        case 30: return kUsb3Avb;
        default: break;
    }
    // The sixteen PCI types share one path per variant, so the path alone does not tell one card
    // type from another.
    if (type >= 11 && type <= 26) return v1 ? kPciExpress : kPci;
    return kNone;
}

}  // namespace

const char* FamilyName(Family family) {
    switch (family) {
        case Family::kUsb2: return "USB 2";
        case Family::kFireWire: return "FireWire";
        case Family::kPci: return "PCI";
        case Family::kPcieMadi: return "PCIe MADI";
        case Family::kUsb3: return "USB 3";
        case Family::kThunderbolt: return "Thunderbolt/PCIe";
        case Family::kNone: break;
    }
    return "none";
}

// Has to agree with SchemeOf, which switches over the same type numbers: a type moved here but not
// there would have the paths of one family and the driver of another. For example, type 8 is PCIe
// MADI in variant 0 and USB 3 in variant 1 in both functions.
Family FamilyOf(int type, int variant) {
    const bool v1 = variant != 0;
    switch (type) {
        case 1:
        case 2: return Family::kFireWire;
        case 3:
        case 5:
        case 27: return Family::kUsb2;
        case 4:
        case 6:
        case 10: return v1 ? Family::kFireWire : Family::kUsb2;
        case 7: return Family::kPcieMadi;
        case 8: return v1 ? Family::kUsb3 : Family::kPcieMadi;
        case 9:
        case 29:
        case 30: return Family::kUsb3;
        case 28: return v1 ? Family::kUsb3 : Family::kThunderbolt;
        default: break;
    }
    if (type >= 11 && type <= 26) return Family::kPci;
    return Family::kNone;
}

CSimDevice::CSimDevice(int type, int variant, int instance)
    : type_(type), variant_(variant), family_(FamilyOf(type, variant)) {
    const PathScheme scheme = SchemeOf(type, variant);
    if (scheme.fireWireModelDigit >= 0) {
        // The unit id holds the vendor id, the model digit and the 32-bit serial with its bytes
        // in reverse order.
        const std::uint32_t serial = 0x00510000u + static_cast<std::uint32_t>(instance);
        // Instance 1 has serial 0x00510001, written lowest byte first as 01005100; with model
        // digit 0 the stem then ends in 000ce20001005100.
        char stem[kDevicePathMax];
        std::snprintf(stem, sizeof(stem), "%s000ce20%d%02x%02x%02x%02x", scheme.stem,
                      scheme.fireWireModelDigit, serial & 0xFF, (serial >> 8) & 0xFF,
                      (serial >> 16) & 0xFF, serial >> 24);
        BuildPaths(stem, scheme.referenceName);
    } else {
        // Instance 1 gives 5&1a2b3c01&0&2. The hexadecimal field and the last number both follow
        // the instance, which keeps devices of one type apart.
        char stem[kDevicePathMax];
        std::snprintf(stem, sizeof(stem), "%s5&%x&0&%d", scheme.stem,
                      0x1A2B3C00u + static_cast<unsigned>(instance), instance + 1);
        BuildPaths(stem, scheme.referenceName);
    }
}

void CSimDevice::BuildPaths(const char* stem, const char* referenceName) {
    // The order is fixed by kMidiInterface, which is 1: the caller's reference name has to come
    // second.
    const char* names[kInterfaceCount] = {kWaveReferenceName, referenceName};
    for (int i = 0; i < kInterfaceCount; ++i) {
        // A path that does not fit is left empty rather than cut: a cut path would name
        // another device.
        const int length = std::snprintf(paths_[i], sizeof(paths_[i]), "%s%s%s", stem,
                                         kAudioClassSuffix, names[i]);
        // snprintf returns the length it wanted to write, without the terminator, so a result
        // equal to kDevicePathMax already means a cut path.
        if (length < 0 || length >= kDevicePathMax) paths_[i][0] = '\0';
    }
}

// The stem is put in front of the class suffix unchanged and no instance id is added, so a caller
// who wants one in the path must include it. Both paths are rewritten.
void CSimDevice::SetPathStem(const char* stem, const char* referenceName) {
    std::lock_guard<std::mutex> lock(mutex_);
    BuildPaths(stem, referenceName);
}

// The pointer leads into this object, so a later SetPathStem changes the text behind it. An index
// out of range yields an empty string, not null.
const char* CSimDevice::InterfacePath(int index) const {
    return index >= 0 && index < kInterfaceCount ? paths_[index] : "";
}

bool CSimDevice::IsPresent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return present_;
}

void CSimDevice::SetPresent(bool present) {
    std::lock_guard<std::mutex> lock(mutex_);
    present_ = present;
}

// The previous driver is destroyed here, which leaves any pointer obtained earlier from Driver()
// dangling.
void CSimDevice::SetDriver(std::unique_ptr<CSimDriver> driver) {
    std::lock_guard<std::mutex> lock(mutex_);
    driver_ = std::move(driver);
}

// Returns 1 or 0 whatever nonzero value the driver gives; the log keeps the driver's own value.
// The mutex is not recursive, so a driver must not call back into locking methods of its device
// while it answers.
int CSimDevice::Request(std::uint32_t code, const void* request, std::uint32_t requestSize,
                        void* reply, std::uint32_t replySize, std::uint32_t* bytesReturned) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The count keeps growing and its remainder picks the slot, so request 1025 overwrites the
    // first one. The reference stays good during the driver call because the lock is held.
    SimRequest& entry = log_[requestCount_ % kLogCapacity];
    ++requestCount_;
    // The slot may hold an older request; without the reset its result and its leftover request
    // bytes would show through when this one is shorter or refused.
    entry = SimRequest{};
    entry.code = code;
    entry.requestSize = requestSize;
    entry.replySize = replySize;
    if (request != nullptr) {
        std::memcpy(entry.request.data(), request, std::min(requestSize, SimRequest::kLoggedBytes));
    }
    // A null buffer is accepted only with size 0. Leaving here keeps the logged result at 0, as
    // for a failed request.
    if (!present_ || driver_ == nullptr || (reply == nullptr && replySize != 0) ||
        (request == nullptr && requestSize != 0)) {
        return 0;
    }
    std::uint32_t returned = 0;
    entry.result = driver_->Request(code, static_cast<const std::uint8_t*>(request), requestSize,
                                    static_cast<std::uint8_t*>(reply), replySize, &returned);
    if (entry.result == 0) return 0;
    // Limits the reported size to the caller's buffer, whatever the driver claims. On failure the
    // caller's bytesReturned is left untouched.
    entry.bytesReturned = std::min(returned, replySize);
    if (bytesReturned != nullptr) *bytesReturned = entry.bytesReturned;
    return 1;
}

std::size_t CSimDevice::RequestCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requestCount_;
}

std::size_t CSimDevice::LoggedCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return std::min(requestCount_, kLogCapacity);
}

SimRequest CSimDevice::LoggedRequest(std::size_t indexFromOldest) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::size_t logged = std::min(requestCount_, kLogCapacity);
    if (indexFromOldest >= logged) return SimRequest{};
    // After 1030 requests the log holds 1024 and the oldest is number 6: index 0 reads slot 6, and
    // index 1023 reads slot 1029 % 1024 = 5, the newest.
    const std::size_t oldest = requestCount_ - logged;
    return log_[(oldest + indexFromOldest) % kLogCapacity];
}

// Resetting the count is enough: the readers derive the valid range from it, and Request clears a
// slot before using it again.
void CSimDevice::ClearLog() {
    std::lock_guard<std::mutex> lock(mutex_);
    requestCount_ = 0;
}

}  // namespace sv::sim
