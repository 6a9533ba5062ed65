/*
 * Reaches the audio drivers through the Windows API: it lists the device interfaces present, opens
 * one by its path, exchanges control requests with it and closes it again. A path handed to the
 * visitor can go to either open call, and the resulting handle serves IoControl until Close ends
 * it. The caller owns that handle, while the device list and the registry key are released on
 * return.
 */
#include "device/win32_transport.h"

#include <windows.h>
// after windows.h, which it needs
#include <setupapi.h>

#include <cstddef>

#include "base/unique_handle.h"

namespace sv {
namespace {

// KSCATEGORY_AUDIO, the kernel-streaming audio interface class every family's driver registers
// its interfaces in.
constexpr GUID kAudioInterfaceClass = {
    0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

// Room for SP_DEVICE_INTERFACE_DETAIL_DATA_A with a path of kDevicePathMax characters.
struct InterfaceDetail {
    DWORD cbSize;
    char DevicePath[kDevicePathMax];
};
// The API fills our struct through a cast pointer, so the path must begin at the same offset in
// both.
static_assert(offsetof(InterfaceDetail, DevicePath) ==
              offsetof(SP_DEVICE_INTERFACE_DETAIL_DATA_A, DevicePath));

}  // namespace

int CWin32Transport::EnumerateAudioInterfaces(FunctionRef<bool(const char* path)> visit) {
    HDEVINFO set = SetupDiGetClassDevsA(&kAudioInterfaceClass, nullptr, nullptr,
                                        DIGCF_PRESENT | DIGCF_DEVICEINTERFACE);
    // SetupAPI reports failure as INVALID_HANDLE_VALUE, not null, so it is mapped to null for the
    // test below.
    UniqueDevInfo devices(set == INVALID_HANDLE_VALUE ? nullptr : set);
    if (!devices) return 0;

    int visited = 0;
    for (DWORD index = 0;; ++index) {
        SP_DEVICE_INTERFACE_DATA data = {};
        data.cbSize = sizeof(data);
        if (!SetupDiEnumDeviceInterfaces(devices.Get(), nullptr, &kAudioInterfaceClass, index,
                                         &data)) {
            break;
        }
        InterfaceDetail detail = {};
        // The API expects the size of its own fixed struct here; the real buffer size goes in as a
        // separate argument.
        detail.cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_A);
        if (!SetupDiGetDeviceInterfaceDetailA(
                devices.Get(), &data, reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_A*>(&detail),
                sizeof(detail), nullptr, nullptr)) {
            break;  // a path longer than any driver of ours registers, or a vanished interface
        }
        detail.DevicePath[kDevicePathMax - 1] = '\0';
        ++visited;
        // The path lives in this pass's buffer, so a visitor that keeps it must copy it.
        if (!visit(detail.DevicePath)) break;
    }
    return visited;
}

TransportHandle CWin32Transport::Open(const char* path) {
    if (path == nullptr || path[0] == '\0') return kNoTransportHandle;
    // Share mode 0 asks for the device exclusively, where OpenShared lets other handles coexist.
    HANDLE file = CreateFileA(path, GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) return kNoTransportHandle;
    return reinterpret_cast<TransportHandle>(file);
}

TransportHandle CWin32Transport::OpenShared(const char* path) {
    if (path == nullptr || path[0] == '\0') return kNoTransportHandle;
    HANDLE file =
        CreateFileA(path, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                    OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE || file == nullptr) return kNoTransportHandle;
    return reinterpret_cast<TransportHandle>(file);
}

int CWin32Transport::IoControl(TransportHandle device, std::uint32_t code, const void* request,
                               std::uint32_t requestSize, void* reply, std::uint32_t replySize,
                               std::uint32_t* bytesReturned) {
    if (device == kNoTransportHandle) return 0;
    // Without an OVERLAPPED the API needs somewhere to put the count, even when the caller wants
    // none.
    DWORD returned = 0;
    if (!DeviceIoControl(reinterpret_cast<HANDLE>(device), code, const_cast<void*>(request),
                         requestSize, reply, replySize, &returned, nullptr)) {
        return 0;
    }
    // Reached on success only; after a failure the caller's count is left as it was.
    if (bytesReturned != nullptr) *bytesReturned = returned;
    return 1;
}

void CWin32Transport::Close(TransportHandle device) {
    if (device != kNoTransportHandle) CloseHandle(reinterpret_cast<HANDLE>(device));
}

int CWin32Transport::ReadUserDword(const char* subKey, const char* valueName,
                                   std::uint32_t* value) {
    UniqueKey key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, subKey, 0, KEY_READ, key.Put()) != ERROR_SUCCESS) {
        return 0;
    }
    // Any value of exactly four bytes counts; a longer one fails with ERROR_MORE_DATA.
    DWORD data = 0;
    // Goes in as the room available and comes back as the bytes stored, so the size test below
    // catches a shorter value.
    DWORD size = sizeof(data);
    if (RegQueryValueExA(key.Get(), valueName, nullptr, nullptr, reinterpret_cast<BYTE*>(&data),
                         &size) != ERROR_SUCCESS ||
        size != sizeof(data)) {
        return 0;
    }
    if (value != nullptr) *value = data;
    return 1;
}

// The :: prefix picks the Windows function; without it the method would call itself.
void CWin32Transport::Sleep(std::uint32_t ms) {
    ::Sleep(ms);
}

}  // namespace sv
