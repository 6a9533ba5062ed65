// svdevlist: lists what the device layer finds. With SONVISTA_SIMULATE set it shows the
// simulated devices; without it, the audio device interfaces of the real drivers.

#include <cstdio>
#include <memory>

#include "device/card_io_factory.h"
#include "device/device_transport.h"
#include "device/device_type_info.h"
#include "device/win32_transport.h"
#include "simdev/simulation.h"

namespace {

// The list comes from whichever transport is current when this runs, so main settles the choice
// between simulated and real drivers before calling it.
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
        // The question mark is what gets printed if the type lookup leaves the buffer untouched.
        char name[kTypeNameMax] = "?";
        g_DeviceTypeInfo.GetTypeName(device.Type(), name, 0);
        // This is the index that GetChannelCount takes for the sample rate, not a rate in hertz.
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

// Probes every family whose device objects exist, as the device scan does: index 0, 1, 2 ...
// on temporary objects until a probe answers 0 or less.
void ListProbedDevices() {
    struct Family {
        const char* name;
        int type;  // a type the family serves, to make its object
    };
    // The type in a row only selects which class CreateCardIO makes. The type printed below is the
    // probe's own answer, so it may differ from the row's. A new row needs a type for which an
    // object is really made, because the result is used without a null test.
    const Family families[] = {{"Pocketra", 5},     {"Brisanta QR", 3},  {"Brisanta 612", 10},
                               {"Brisanta QRX", 6}, {"Brisanta QX", 4},  {"FireWire", 1},
                               {"USB 3", 9},        {"PCI", 11},         {"PCIe MADI VX", 7},
                               {"Thunderbolt/PCIe", 28}};
    int found = 0;
    for (const Family& family : families) {
        // The loop has no upper limit and relies on the probe to end it. With two devices in a
        // family, indexes 0 and 1 answer a positive type, index 2 answers 0 or less, and the next
        // family starts. A device behind a gap in the indexes would not be listed.
        for (int index = 0;; ++index) {
            // Each index gets a fresh object that is destroyed at the end of the pass, so nothing
            // one probe stored in its object reaches the next.
            std::unique_ptr<sv::CCardIO> probe = sv::CreateCardIO(family.type, 0);
            char name[sv::kDisplayNameMax] = "";
            const int type = probe->ProbeDevice(index, name, 0);
            if (type <= 0) break;
            std::printf("  %s (type %d)\n", name, type);
            ++found;
        }
    }
    if (found == 0) std::printf("  (none)\n");
}

}  // namespace

int main() {
    std::printf(
        "SonvistaFX device list. The mixer application itself is not built yet; this "
        "shows what its device layer finds.\n\n");
    // Static because its address is handed to SetDeviceTransport below and must stay valid for as
    // long as the device layer may use it.
    static sv::CWin32Transport win32Transport;
    // A null answer means that no simulation was requested, and only then is the real transport
    // installed.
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
    std::printf("\nDevices that answer their family's probe:\n");
    ListProbedDevices();
    return 0;
}
