#pragma once
// The one road from the device layer to the families' kernel drivers: list the device
// interfaces of the kernel-streaming audio class, open a device path, send one I/O control
// request, close; read a DWORD value under HKEY_CURRENT_USER; sleep. The Win32 transport talks
// to the real drivers; the simulated devices answer the same requests in user mode.

#include <cstdint>

#include "base/function_ref.h"

namespace sv {

// Device-interface paths are at most this long, terminator included.
constexpr int kDevicePathMax = 260;

// A buffered I/O control code of device type FILE_DEVICE_UNKNOWN with any access, as every
// family's driver defines its requests.
constexpr std::uint32_t BufferedIoctl(std::uint32_t function) {
    constexpr std::uint32_t kFileDeviceUnknown = 0x22;
    return (kFileDeviceUnknown << 16) | ((function & 0xFFF) << 2);
}

// An open device; 0 means none.
using TransportHandle = std::uintptr_t;
constexpr TransportHandle kNoTransportHandle = 0;

class CDeviceTransport {
public:
    virtual ~CDeviceTransport() = default;

    // Calls visit(path) for each present device interface of the audio class in enumeration
    // order until visit returns false. An interface whose details cannot be read ends the walk
    // with what was found. Returns the number of paths visited.
    virtual int EnumerateAudioInterfaces(FunctionRef<bool(const char* path)> visit) = 0;

    // Opens a device path for reading, without sharing. kNoTransportHandle on failure.
    virtual TransportHandle Open(const char* path) = 0;
    // Opens a device path for reading and writing, shared for reading and writing: for drivers
    // whose devices several parts of the program reach at once. By default as Open.
    virtual TransportHandle OpenShared(const char* path) { return Open(path); }
    // One request: code, request bytes, reply buffer. Returns 1 when the driver answered and
    // then sets *bytesReturned (may be null); 0 on failure.
    virtual int IoControl(TransportHandle device, std::uint32_t code, const void* request,
                          std::uint32_t requestSize, void* reply, std::uint32_t replySize,
                          std::uint32_t* bytesReturned) = 0;
    virtual void Close(TransportHandle device) = 0;
    // The system's handle of an open device, for the system calls that watch it (removal
    // notifications); null when the transport has none.
    virtual void* SystemHandle(TransportHandle) { return nullptr; }

    // Reads the 4-byte value valueName of key subKey under HKEY_CURRENT_USER. Returns 1 and sets
    // *value; 0 when the key or the value is missing or is not a 4-byte value.
    virtual int ReadUserDword(const char* subKey, const char* valueName, std::uint32_t* value) = 0;

    virtual void Sleep(std::uint32_t ms) = 0;
};

// The transport every device object uses. Chosen once at start-up (before any device tick runs)
// and by tests; without a choice it is a transport with no devices.
CDeviceTransport& DeviceTransport();
void SetDeviceTransport(CDeviceTransport* transport);

// Open, one request, close: how every family reaches its driver unless it keeps a handle.
int DeviceRequest(const char* path, std::uint32_t code, const void* request,
                  std::uint32_t requestSize, void* reply, std::uint32_t replySize,
                  std::uint32_t* bytesReturned);

// Owns an open device of the current transport.
class CTransportDevice {
public:
    CTransportDevice() = default;
    explicit CTransportDevice(const char* path)
        : transport_(&DeviceTransport()), handle_(transport_->Open(path)) {}
    struct SharedOpen {};
    CTransportDevice(const char* path, SharedOpen)
        : transport_(&DeviceTransport()), handle_(transport_->OpenShared(path)) {}
    ~CTransportDevice() { Reset(); }
    CTransportDevice(const CTransportDevice&) = delete;
    CTransportDevice& operator=(const CTransportDevice&) = delete;
    CTransportDevice(CTransportDevice&& other) noexcept
        : transport_(other.transport_), handle_(other.handle_) {
        other.handle_ = kNoTransportHandle;
    }
    CTransportDevice& operator=(CTransportDevice&& other) noexcept;

    bool IsOpen() const { return handle_ != kNoTransportHandle; }
    TransportHandle Get() const { return handle_; }
    void* SystemHandle() const { return IsOpen() ? transport_->SystemHandle(handle_) : nullptr; }
    int IoControl(std::uint32_t code, const void* request, std::uint32_t requestSize, void* reply,
                  std::uint32_t replySize, std::uint32_t* bytesReturned) const;
    void Reset();

private:
    // The transport that opened the handle closes it, even if start-up or a test has chosen
    // another one since.
    CDeviceTransport* transport_ = nullptr;
    TransportHandle handle_ = kNoTransportHandle;
};

}  // namespace sv
