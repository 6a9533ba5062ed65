#include "app/app_globals.h"

#include "device/asio/asio_host.h"
#include "simdev/simulation.h"

// Defined together so that they are made in this order and go in the reverse one.
CXmlSettingsDoc g_DefaultsDoc;

namespace {
// The simulated drivers, when SONVISTA_SIMULATE asks for them, are made before the device
// manager and so go after it: every device model closes its device on the way out.
[[maybe_unused]] const bool g_simulation = sv::sim::InstallSimulationFromEnvironment() != nullptr;

// The ASIO host runs the host-side reverb and echo of the devices that have no effects
// processor. It is started before the device manager and stopped after it, so every device has
// detached its engine from the host before the host's worker ends.
struct AsioHostLifetime {
    AsioHostLifetime() { StartAsioHost(); }
    ~AsioHostLifetime() { StopAsioHost(); }
    AsioHostLifetime(const AsioHostLifetime&) = delete;
    AsioHostLifetime& operator=(const AsioHostLifetime&) = delete;
};
const AsioHostLifetime g_asioHost;
}  // namespace

sv::CDeviceManager g_DeviceManager;

int g_RedrawRequested = 0;
int g_TrayIconAdded = 0;
int g_Suspended = 0;
