/*
 * Keeps the simulated devices, a small table of user values and the open handles behind the
 * transport interface. Callers enumerate interface paths, open one to get a handle, and send
 * requests that are passed on to the device behind that handle. The transport's mutex covers its
 * own tables only; it is released before a visitor is called or a request runs.
 */
#include "simdev/sim_transport.h"

#include <cctype>

#include "base/text.h"

namespace sv::sim {
namespace {

// Registry names compare without regard to case.
std::string UserValueKey(const char* subKey, const char* valueName) {
    // The line break keeps the two parts apart: "a" with "bc" and "ab" with "c" would otherwise
    // share a key. Null counts as an empty string.
    std::string key = subKey != nullptr ? subKey : "";
    key += '\n';
    key += valueName != nullptr ? valueName : "";
    for (char& c : key)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return key;
}

}  // namespace

CSimDevice* CSimTransport::AddDevice(int type, int variant) {
    if (FamilyOf(type, variant) == Family::kNone) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    if (static_cast<int>(devices_.size()) >= kMaxDevices) return nullptr;
    // The current size serves as the instance number, so each added device gets its own default
    // paths.
    auto device = std::make_unique<CSimDevice>(type, variant, static_cast<int>(devices_.size()));
    // The driver may be null; the device is then still enumerated and can be opened, but its
    // requests fail.
    device->SetDriver(CreateFamilyDriver(type, variant));
    devices_.push_back(std::move(device));
    return devices_.back().get();
}

int CSimTransport::DeviceCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(devices_.size());
}

// The pointer stays valid as long as the transport: devices are held by unique_ptr and are not
// removed, since unplugging only changes their state.
CSimDevice* CSimTransport::Device(int index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (index < 0 || index >= static_cast<int>(devices_.size())) return nullptr;
    return devices_[static_cast<std::size_t>(index)].get();
}

void CSimTransport::SetUserValue(const char* subKey, const char* valueName, const void* data,
                                 std::uint32_t size) {
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    std::lock_guard<std::mutex> lock(mutex_);
    // Stores a copy and replaces an earlier value under the same key.
    userValues_[UserValueKey(subKey, valueName)].assign(bytes, bytes + size);
}

void CSimTransport::SetUserDword(const char* subKey, const char* valueName, std::uint32_t value) {
    // The bytes go in as they lie in memory, which on a little-endian machine is the order
    // ReadUserDword expects. The lock is taken in SetUserValue; taking it here as well would
    // deadlock.
    SetUserValue(subKey, valueName, &value, sizeof(value));
}

void CSimTransport::FailEnumerationAt(int index) {
    std::lock_guard<std::mutex> lock(mutex_);
    failEnumerationAt_ = index;
}

std::uint32_t CSimTransport::TotalSleepMs() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return sleptMs_;
}

int CSimTransport::EnumerateAudioInterfaces(FunctionRef<bool(const char* path)> visit) {
    // Take the list first: a visitor may open the devices it finds.
    char paths[kMaxDevices * CSimDevice::kInterfaceCount][kDevicePathMax];
    int count = 0;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& device : devices_) {
            if (!device->IsPresent()) continue;
            for (int i = 0; i < CSimDevice::kInterfaceCount; ++i) {
                // Cannot overrun the array, because AddDevice stops at kMaxDevices and each device
                // adds kInterfaceCount paths.
                CopyText(paths[count++], device->InterfacePath(i));
            }
        }
        // The index counts interfaces of plugged-in devices, not devices: with two devices there
        // are four paths, and a value of 3 lets the visitor see the first three.
        if (failEnumerationAt_ >= 0 && failEnumerationAt_ < count) count = failEnumerationAt_;
    }
    int visited = 0;
    while (visited < count) {
        // The path on which the visitor stops is included in the returned count.
        if (!visit(paths[visited++])) break;
    }
    return visited;
}

TransportHandle CSimTransport::Open(const char* path) {
    if (path == nullptr) return kNoTransportHandle;
    std::lock_guard<std::mutex> lock(mutex_);
    CSimDevice* found = nullptr;
    for (const auto& device : devices_) {
        for (int i = 0; i < CSimDevice::kInterfaceCount && found == nullptr; ++i) {
            // The first match in the order of adding decides, even if that device is unplugged, in
            // which case the open fails below.
            if (EqualsNoCase(device->InterfacePath(i), path)) found = device.get();
        }
    }
    if (found == nullptr || !found->IsPresent()) return kNoTransportHandle;
    for (int slot = 0; slot < kMaxOpenHandles; ++slot) {
        if (handles_[slot] == nullptr) {
            handles_[slot] = found;
            // Handles are the slot number plus one. Each open takes its own slot, so one device
            // can be open several times.
            return static_cast<TransportHandle>(slot + 1);
        }
    }
    return kNoTransportHandle;
}

// Returns null for a value out of range and for a closed handle, which IoControl turns into a
// failed request.
CSimDevice* CSimTransport::DeviceOf(TransportHandle handle) const {
    if (handle == kNoTransportHandle || handle > static_cast<TransportHandle>(kMaxOpenHandles)) {
        return nullptr;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    return handles_[handle - 1];
}

int CSimTransport::IoControl(TransportHandle device, std::uint32_t code, const void* request,
                             std::uint32_t requestSize, void* reply, std::uint32_t replySize,
                             std::uint32_t* bytesReturned) {
    // The device's own lock serialises its requests; an unplugged device fails them, even on a
    // handle opened before.
    CSimDevice* target = DeviceOf(device);
    if (target == nullptr) return 0;
    return target->Request(code, request, requestSize, reply, replySize, bytesReturned);
}

void CSimTransport::Close(TransportHandle device) {
    if (device == kNoTransportHandle || device > static_cast<TransportHandle>(kMaxOpenHandles)) {
        return;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the slot is freed; the device stays. Open takes the first free slot, so a handle value
    // kept after closing can later refer to another device.
    handles_[device - 1] = nullptr;
}

int CSimTransport::ReadUserDword(const char* subKey, const char* valueName, std::uint32_t* value) {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = userValues_.find(UserValueKey(subKey, valueName));
    // A value of any other size counts as missing, and the caller's variable is left alone.
    if (it == userValues_.end() || it->second.size() != sizeof(std::uint32_t)) return 0;
    std::uint32_t result = 0;
    // Starts at the highest byte: stored bytes 78 56 34 12 give 0x12345678.
    for (int i = 3; i >= 0; --i)
        result = (result << 8) | it->second[static_cast<std::size_t>(i)];
    if (value != nullptr) *value = result;
    return 1;
}

void CSimTransport::Sleep(std::uint32_t ms) {
    std::lock_guard<std::mutex> lock(mutex_);
    sleptMs_ += ms;
}

}  // namespace sv::sim
