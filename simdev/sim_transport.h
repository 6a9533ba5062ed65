#pragma once
// The transport of the simulated world: the devices that are plugged in, the values under
// HKEY_CURRENT_USER that the finders read, and the open handles.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/device_transport.h"
#include "simdev/sim_device.h"

namespace sv::sim {

class CSimTransport final : public CDeviceTransport {
public:
    static constexpr int kMaxDevices = 32;
    static constexpr int kMaxOpenHandles = 64;

    // Adds a device at the end of the enumeration order with its family's driver (if that
    // family is simulated yet). Returns null beyond kMaxDevices or for an unknown type.
    CSimDevice* AddDevice(int type, int variant);
    int DeviceCount() const;
    CSimDevice* Device(int index) const;

    // Values the finders read, for example the cards' order values.
    void SetUserValue(const char* subKey, const char* valueName, const void* data,
                      std::uint32_t size);
    void SetUserDword(const char* subKey, const char* valueName, std::uint32_t value);

    // Makes the enumeration fail at the interface with this index (as a failed detail read
    // does); -1 for none.
    void FailEnumerationAt(int index);
    std::uint32_t TotalSleepMs() const;

    int EnumerateAudioInterfaces(FunctionRef<bool(const char* path)> visit) override;
    TransportHandle Open(const char* path) override;
    int IoControl(TransportHandle device, std::uint32_t code, const void* request,
                  std::uint32_t requestSize, void* reply, std::uint32_t replySize,
                  std::uint32_t* bytesReturned) override;
    void Close(TransportHandle device) override;
    int ReadUserDword(const char* subKey, const char* valueName, std::uint32_t* value) override;
    // The simulated devices answer at once, so nothing waits; the time asked for is counted.
    void Sleep(std::uint32_t ms) override;

private:
    CSimDevice* DeviceOf(TransportHandle handle) const;

    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<CSimDevice>> devices_;
    CSimDevice* handles_[kMaxOpenHandles] = {};
    std::map<std::string, std::vector<std::uint8_t>> userValues_;
    int failEnumerationAt_ = -1;
    std::uint32_t sleptMs_ = 0;
};

// The driver of a family's simulated devices, or null while that family has none.
std::unique_ptr<CSimDriver> CreateFamilyDriver(int type, int variant);

}  // namespace sv::sim
