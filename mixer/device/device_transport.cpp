/*
 * Holds the pointer to the current transport and sends every request of the device layer through
 * it. DeviceRequest wraps one request in a temporary CTransportDevice, whose destructor closes the
 * handle on each way out. A device keeps the transport it was opened on, so a later
 * SetDeviceTransport affects new devices and leaves open ones alone.
 */
#include "device/device_transport.h"

#include <atomic>

namespace sv {
namespace {

// Stands in until start-up chooses: no devices, every request fails.
class CNullTransport final : public CDeviceTransport {
public:
    int EnumerateAudioInterfaces(FunctionRef<bool(const char*)>) override { return 0; }
    TransportHandle Open(const char*) override { return kNoTransportHandle; }
    int IoControl(TransportHandle, std::uint32_t, const void*, std::uint32_t, void*, std::uint32_t,
                  std::uint32_t*) override {
        return 0;
    }
    void Close(TransportHandle) override {}
    int ReadUserDword(const char*, const char*, std::uint32_t*) override { return 0; }
    void Sleep(std::uint32_t) override {}
};

CNullTransport g_nullTransport;
std::atomic<CDeviceTransport*> g_transport{&g_nullTransport};

}  // namespace

CDeviceTransport& DeviceTransport() {
    return *g_transport.load(std::memory_order_acquire);
}

void SetDeviceTransport(CDeviceTransport* transport) {
    // Null brings back g_nullTransport, so the pointer is never null and DeviceTransport can
    // dereference it unchecked. The release store pairs with the acquire load there, so a thread
    // that sees the new pointer also sees the object behind it set up.
    g_transport.store(transport != nullptr ? transport : &g_nullTransport,
                      std::memory_order_release);
}

int DeviceRequest(const char* path, std::uint32_t code, const void* request,
                  std::uint32_t requestSize, void* reply, std::uint32_t replySize,
                  std::uint32_t* bytesReturned) {
    CTransportDevice device(path);
    if (!device.IsOpen()) return 0;
    return device.IoControl(code, request, requestSize, reply, replySize, bytesReturned);
}

CTransportDevice& CTransportDevice::operator=(CTransportDevice&& other) noexcept {
    if (this != &other) {
        // The old handle must be closed before transport_ changes, or it would go to the wrong
        // transport.
        Reset();
        transport_ = other.transport_;
        handle_ = other.handle_;
        other.handle_ = kNoTransportHandle;
    }
    return *this;
}

int CTransportDevice::IoControl(std::uint32_t code, const void* request, std::uint32_t requestSize,
                                void* reply, std::uint32_t replySize,
                                std::uint32_t* bytesReturned) const {
    if (!IsOpen()) return 0;
    return transport_->IoControl(handle_, code, request, requestSize, reply, replySize,
                                 bytesReturned);
}

void CTransportDevice::Reset() {
    if (IsOpen()) transport_->Close(handle_);
    handle_ = kNoTransportHandle;
}

}  // namespace sv
