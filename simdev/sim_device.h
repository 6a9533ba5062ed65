#pragma once
// One simulated device: the device interfaces its driver registers, whether it is plugged in,
// the stand-in for its family's kernel driver, and a log of the requests that reached it.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "device/device_transport.h"

namespace sv::sim {

// The driver families, by the device object class that talks to them.
enum class Family { kNone, kUsb2, kFireWire, kPci, kPcieMadi, kUsb3, kThunderbolt };

const char* FamilyName(Family family);
// The family whose driver serves device type 1..30 in connection variant 0 or 1; kNone for an
// unknown type.
Family FamilyOf(int type, int variant);

// The stand-in for one family's kernel driver. Each family's simulation derives from it.
class CSimDriver {
public:
    virtual ~CSimDriver() = default;
    // Answers one I/O control request as the family's driver does: returns 1 and sets
    // *bytesReturned, or 0 when the driver fails the request. reply holds replySize bytes.
    virtual int Request(std::uint32_t code, const std::uint8_t* request, std::uint32_t requestSize,
                        std::uint8_t* reply, std::uint32_t replySize,
                        std::uint32_t* bytesReturned) = 0;
};

// One request as the device saw it. The request bytes are kept up to kLoggedBytes.
struct SimRequest {
    static constexpr std::uint32_t kLoggedBytes = 64;
    std::uint32_t code = 0;
    std::uint32_t requestSize = 0;
    std::array<std::uint8_t, kLoggedBytes> request{};
    std::uint32_t replySize = 0;
    std::uint32_t bytesReturned = 0;
    int result = 0;
};

class CSimDevice {
public:
    // The path of the interface the finders select (it ends in the reference name of the
    // device's first MIDI port), and of one audio interface beside it that they must pass over.
    static constexpr int kInterfaceCount = 2;
    static constexpr int kMidiInterface = 1;
    static constexpr std::size_t kLogCapacity = 1024;

    // instance makes the paths of several devices of one kind differ.
    CSimDevice(int type, int variant, int instance);

    int Type() const { return type_; }
    int Variant() const { return variant_; }
    Family GetFamily() const { return family_; }
    const char* InterfacePath(int index) const;
    const char* MidiInterfacePath() const { return InterfacePath(kMidiInterface); }
    // Gives both interfaces the path stem `stem` (the part before the instance id), for tests
    // of the finders' prefixes and sort orders.
    void SetPathStem(const char* stem, const char* referenceName);

    bool IsPresent() const;
    void SetPresent(bool present);  // unplug and plug back in

    // Set the driver before the device is used; requests run under the device's lock.
    CSimDriver* Driver() const { return driver_.get(); }
    void SetDriver(std::unique_ptr<CSimDriver> driver);

    // Runs one request through the driver and logs it; fails when unplugged or driverless.
    int Request(std::uint32_t code, const void* request, std::uint32_t requestSize, void* reply,
                std::uint32_t replySize, std::uint32_t* bytesReturned);

    // The log keeps the last kLogCapacity requests, oldest first.
    std::size_t RequestCount() const;  // all requests since the log was cleared
    SimRequest LoggedRequest(std::size_t indexFromOldest) const;
    std::size_t LoggedCount() const;
    void ClearLog();

private:
    void BuildPaths(const char* stem, const char* referenceName);

    int type_ = 0;
    int variant_ = 0;
    Family family_ = Family::kNone;
    char paths_[kInterfaceCount][kDevicePathMax] = {};
    bool present_ = true;
    std::unique_ptr<CSimDriver> driver_;
    // Requests come from device ticks while tests plug, unplug and read the log.
    mutable std::mutex mutex_;
    std::array<SimRequest, kLogCapacity> log_{};
    std::size_t requestCount_ = 0;
};

}  // namespace sv::sim
