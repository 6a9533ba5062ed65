#include "app/app_globals.h"

#include "simdev/simulation.h"

// Defined together so that they are made in this order and go in the reverse one.
CXmlSettingsDoc g_DefaultsDoc;

namespace {
// The simulated drivers, when SONVISTA_SIMULATE asks for them, are made before the device
// manager and so go after it: every device model closes its device on the way out.
[[maybe_unused]] const bool g_simulation = sv::sim::InstallSimulationFromEnvironment() != nullptr;
}  // namespace

sv::CDeviceManager g_DeviceManager;

int g_RedrawRequested = 0;
int g_TrayIconAdded = 0;
int g_Suspended = 0;
