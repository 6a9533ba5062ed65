#pragma once
// The transport to the real kernel drivers: SetupAPI enumeration of the audio device
// interfaces, CreateFileA / DeviceIoControl / CloseHandle, the registry, Sleep.

#include "device/device_transport.h"

namespace sv {

class CWin32Transport final : public CDeviceTransport {
public:
    int EnumerateAudioInterfaces(FunctionRef<bool(const char* path)> visit) override;
    TransportHandle Open(const char* path) override;
    TransportHandle OpenShared(const char* path) override;
    int IoControl(TransportHandle device, std::uint32_t code, const void* request,
                  std::uint32_t requestSize, void* reply, std::uint32_t replySize,
                  std::uint32_t* bytesReturned) override;
    void Close(TransportHandle device) override;
    void* SystemHandle(TransportHandle device) override { return reinterpret_cast<void*>(device); }
    int ReadUserDword(const char* subKey, const char* valueName, std::uint32_t* value) override;
    void Sleep(std::uint32_t ms) override;
};

}  // namespace sv
