#pragma once
// CDeviceManager: the mixer model of every device found since the application started. A scan
// asks every device family to probe for its devices, gives each new device a slot and a model of
// its type, reopens devices that come back in their old slots, and notices when a family's
// device count changes (the drivers then need the application restarted). The manager also keeps
// the names under which the windows show the devices, maps the device names of a workspace file
// onto the present devices, and saves every device's state.
//
// Threads: every operation runs on the GUI thread. The models' device ticks run on their own
// threads; a model is only ever deleted through its destructor, which stops its tick first.

#include <array>
#include <memory>

#include "model/dev_settings.h"

class CSettingsFile;

namespace sv {

inline constexpr int kDeviceSlotCount = 20;
inline constexpr int kProbeCounterCount = 15;
// Highest device type that has a model; higher types are counted by a scan but never managed.
inline constexpr int kHighestManagedType = 29;
// Workspace device names longer than this are not collected (present devices' names are shorter).
inline constexpr int kWorkspaceNameMax = 29;
// Most windows a workspace can hold: the application keeps at most this many open.
inline constexpr int kWorkspaceWindowsMax = 20;

struct DeviceSlot {
    std::unique_ptr<CDevSettings> device;  // none while the slot was never used
    int index = 0;                         // number of the device within its family
    int variant = 0;                       // connection variant (1: the second bus)
    char name[kDeviceNameMax] = {};
    int pending = 0;    // until the application has opened the device's stored windows
    int connected = 0;  // while the device is present
    char mappedName[kDeviceNameMax] = {};  // workspace name mapped onto it by the last load
};

// The model class of a device type; every managed type (1..29) gets one, other types none.
std::unique_ptr<CDevSettings> CreateDeviceModel(int deviceType);

class CDeviceManager {
public:
    CDeviceManager() = default;
    ~CDeviceManager() = default;  // each model stops its tick and closes its device
    CDeviceManager(const CDeviceManager&) = delete;
    CDeviceManager& operator=(const CDeviceManager&) = delete;

    // Probes every family; 1 when any slot holds a device, 0 when none does or a scan runs.
    int ScanDevices();
    void ResumeDevices();
    void SuspendDevices();
    // The name of the n-th slot holding a device (from 0).
    int GetDeviceName(char* out, int n) const;
    // out: room for kDeviceNameMax characters.
    int GetDisplayName(const char* name, char* out) const;
    // name: room for kDeviceNameMax characters; replaced by the present device's name.
    int MapWorkspaceName(char* name) const;
    // The model of the device of that name (or mapped name); returns its connected flag.
    int FindDevice(const char* name, CDevSettings** out) const;
    int LoadWorkspaceDevices(CSettingsFile& file);
    // With a file: one root document per device (the file's owner learns of a failed write when
    // it commits). Without: every device writes its last-state file; 0 when one could not be
    // written, and the user is told which.
    int SaveDeviceStates(CSettingsFile* file);
    int AnyDeviceChanged(int clear);
    // nameOut: room for kDeviceNameMax characters.
    CXmlSettingsDoc* TakePendingDevice(char* nameOut);
    void InvalidateViews();

    const DeviceSlot& Slot(int i) const { return slots_[static_cast<std::size_t>(i)]; }
    int FamilyCount(int counter) const { return familyCount_[static_cast<std::size_t>(counter)]; }

private:
    struct Found {
        const char* name;
        int type;
        int index;
        int variant;
    };
    void ProbeGroup(int group, std::array<int, kProbeCounterCount>& counts,
                    std::array<int, kDeviceSlotCount>& seen);
    // Reopens the device in its old slots; 1 when it was, with duplicate set when its name is
    // taken by the device's other connection.
    int ReopenKnown(const Found& f, std::array<int, kDeviceSlotCount>& seen, int* duplicate);
    int TakeFreeSlot();
    void CreateInSlot(int slot, const Found& f, int duplicate);
    void UpdateFamilyCounts(const std::array<int, kProbeCounterCount>& counts);
    int CountSlotsStartingWith(const char* name, int exceptSlot) const;
    int CollectWorkspaceNames(CXmlSettingsDoc& doc,
                              std::array<char[kWorkspaceNameMax + 1], kDeviceSlotCount>& names);

    std::array<DeviceSlot, kDeviceSlotCount> slots_{};
    int scanBusy_ = 0;
    std::array<int, kProbeCounterCount> familyCount_{};
};

}  // namespace sv
