// Fuzz target of workspace loading: any bytes as a workspace file, loaded the way the application
// loads one: the device manager reads the window part, maps the workspace's device names onto the
// present devices and loads each device's root into its model. The devices are simulated: a
// Brisanta QR and two Pocketras, so names map by name and by type. Besides not crashing or
// hanging, every name the load mapped must be one the manager resolves again.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/text.h"
#include "device/device_transport.h"
#include "model/device_manager.h"
#include "model/settings_file.h"
#include "model/user_messages.h"
#include "model/xml_settings_doc.h"
#include "remote/osc_remote.h"
#include "simdev/sim_transport.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// The OSC slots a workspace switches on send nowhere and bind nothing.
class NoNetwork : public COscSendSink {
public:
    void OnDatagram(const std::uint8_t*, int) override {}
};

struct World {
    sv::sim::CSimTransport transport;
    NoNetwork sink;
    sv::CDeviceManager manager;
    std::string folder;
    std::string path;

    World() {
        char dir[] = "/tmp/sv-workspace-fuzz-XXXXXX";
        Check(mkdtemp(dir) != nullptr);
        folder = dir;
        path = folder + "/input.svws";
        // No last-state files: every device starts from its defaults.
        Check(sv::CopyText(g_SettingsFolder, folder.c_str()) == 1);
        sv::SetDeviceTransport(&transport);
        transport.AddDevice(3, 0);
        transport.AddDevice(5, 0);
        transport.AddDevice(5, 0);
        Check(manager.ScanDevices() == 1);
        for (int i = 0; i < sv::kDeviceSlotCount; ++i) {
            CDevSettings* m = manager.Slot(i).device.get();
            for (int k = 0; m != nullptr && k < kRemoteSlots; ++k)
                m->OscRemoteSlot(k)->Connection().SetSendSink(&sink);
        }
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    // One world for the run: the manager's models and their ticks live as in the application.
    static World* world = new World;
    std::FILE* out = std::fopen(world->path.c_str(), "wb");
    Check(out != nullptr);
    Check(std::fwrite(bytes, 1, size, out) == size);
    Check(std::fclose(out) == 0);

    CSettingsFile file;
    Check(file.OpenRead(world->path.c_str()) == 1);
    world->manager.LoadWorkspaceDevices(file);
    UserMessage message;
    while (TakeUserMessage(&message) != 0) {
    }

    for (int i = 0; i < sv::kDeviceSlotCount; ++i) {
        const sv::DeviceSlot& s = world->manager.Slot(i);
        // Names of five characters or fewer are never looked up.
        if (!s.device || std::strlen(s.mappedName) <= 5) continue;
        Check(std::strlen(s.mappedName) <= static_cast<std::size_t>(sv::kWorkspaceNameMax));
        CDevSettings* found = nullptr;
        world->manager.FindDevice(s.mappedName, &found);
        Check(found != nullptr);
        char name[kDeviceNameMax];
        sv::CopyText(name, s.mappedName);
        Check(world->manager.MapWorkspaceName(name) == 1);
    }
    return 0;
}
