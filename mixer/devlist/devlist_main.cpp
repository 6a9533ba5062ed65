// svdevlist: lists what the device layer finds. With SONVISTA_SIMULATE set it shows the
// simulated devices; without it, the audio device interfaces of the real drivers.

#include <cstdio>

#include "device/device_transport.h"
#include "device/device_type_info.h"
#include "device/win32_transport.h"
#include "simdev/simulation.h"

namespace {

void ListInterfaces() {
    int count = 0;
    sv::DeviceTransport().EnumerateAudioInterfaces([&](const char* path) {
        std::printf("  %s\n", path);
        ++count;
        return true;
    });
    if (count == 0) std::printf("  (none)\n");
}

void ListSimulatedDevices(const sv::sim::CSimTransport& transport) {
    std::printf("Simulated devices (%d):\n", transport.DeviceCount());
    for (int i = 0; i < transport.DeviceCount(); ++i) {
        const sv::sim::CSimDevice& device = *transport.Device(i);
        char name[kTypeNameMax] = "?";
        g_DeviceTypeInfo.GetTypeName(device.Type(), name, 0);
        constexpr int k48kHz = 2;
        std::printf("  %d. %s (type %d:%d, %s): %d inputs, %d playbacks, %d outputs at 48 kHz%s\n",
                    i + 1, name, device.Type(), device.Variant(),
                    sv::sim::FamilyName(device.GetFamily()),
                    g_DeviceTypeInfo.GetChannelCount(device.Type(), 0, k48kHz),
                    g_DeviceTypeInfo.GetChannelCount(device.Type(), 1, k48kHz),
                    g_DeviceTypeInfo.GetChannelCount(device.Type(), 2, k48kHz),
                    device.Driver() != nullptr ? "" : " - no simulated driver yet");
    }
}

}  // namespace

int main() {
    std::printf(
        "SonvistaFX device list. The mixer application itself is not built yet; this "
        "shows what its device layer finds.\n\n");
    static sv::CWin32Transport win32Transport;
    const sv::sim::CSimTransport* simulated = sv::sim::InstallSimulationFromEnvironment();
    if (simulated != nullptr) {
        ListSimulatedDevices(*simulated);
    } else {
        sv::SetDeviceTransport(&win32Transport);
        std::printf("Real drivers (set %s to simulate devices, for example \"5,3,28:1\").\n",
                    sv::sim::kSimulateVariable);
    }
    std::printf("\nAudio device interfaces:\n");
    ListInterfaces();
    return 0;
}
