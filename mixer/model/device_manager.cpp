#include "model/device_manager.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/text.h"
#include "device/callback_window.h"
#include "device/card_io_factory.h"
#include "device/device_transport.h"
#include "device/device_type_info.h"
#include "model/groups/bs610_dev_settings.h"
#include "model/groups/qrpk_dev_settings.h"
#include "model/groups/qrxqx_dev_settings.h"
#include "model/groups/qxp_dev_settings.h"
#include "model/groups/zm_dev_settings.h"
#include "model/groups/zntx_dev_settings.h"
#include "model/settings_file.h"
#include "model/user_messages.h"
#include "model/xml_settings_doc.h"

namespace sv {
namespace {

// Whether the document holds any item in the section: the state of one device in a workspace.
bool HoldsSection(const CXmlSettingsDoc& doc, const char* section) {
    if (doc.ItemCount() == 0) return false;
    char name[CXmlSettingsDoc::kMaxNameLength + 1];
    for (int slot = 0; slot < CXmlSettingsDoc::kMaxNames; ++slot) {
        if (doc.GetSectionName(slot, name, sizeof(name)) != 0 && std::strcmp(name, section) == 0)
            return true;
    }
    return false;
}

// One probe group: a device family, probed for indices 0..count-1. A type and variant stand for
// the family's device object class (CreateCardIO makes it). A group of six indices counts 0..2 in
// its counter and 3..5 in the next one.
struct ProbeGroupInfo {
    int representativeType;
    int representativeVariant;
    int indexCount;
    int variant;  // connection variant of the devices this family finds
    int counter;
};

// Scan order. Counters 5 and 10 belong to no family and are never counted.
constexpr ProbeGroupInfo kProbeGroups[] = {
    {4, 0, 3, 0, 0},    // QX
    {3, 0, 3, 0, 1},    // QR
    {5, 0, 3, 0, 2},    // PK
    {1, 1, 3, 1, 3},    // FireWire family
    {6, 0, 3, 0, 4},    // QRX
    {7, 0, 6, 0, 6},    // MADI (PCIe)
    {9, 1, 3, 1, 8},    // USB 3
    {10, 0, 3, 0, 9},   // 612
    {11, 0, 6, 0, 11},  // PCI cards
    {28, 0, 6, 0, 13},  // Thunderbolt / PCIe
};

// Second connection suffixes: the connection the later-found device came over.
const char* ConnectionSuffix(int type, int variant) {
    if (type == 28) return variant != 0 ? " USB" : " TB";
    return variant != 0 ? " FW" : " USB";
}

bool StartsWith(const char* text, const char* prefix) {
    return std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Names of 5 characters or fewer never match (an empty or placeholder name is no device).
bool IsMatchableName(const char* name) {
    return name != nullptr && std::strlen(name) > 5;
}

}  // namespace

std::unique_ptr<CDevSettings> CreateDeviceModel(int deviceType) {
    if (deviceType < 1 || deviceType > kHighestManagedType) return nullptr;
    switch (deviceType) {
        case 1:
        case 2: return std::make_unique<CBS610DevSettings>();
        case 3:
        case 5:
        case 27:
        case 29: return std::make_unique<CQRPKDevSettings>();
        case 4:
        case 6:
        case 10: return std::make_unique<CQRXQXDevSettings>();
        case 28: return std::make_unique<CQXPDevSettings>();
        case 7:
        case 8:
        case 9: return std::make_unique<CZMDevSettings>();
        default: break;
    }
    if (deviceType >= 11 && deviceType <= 26) return std::make_unique<CZNTXDevSettings>();
    // The other model groups arrive with their own units; until then their types get the base
    // model.
    return std::make_unique<CDevSettings>();
}

// ---- Scan ------------------------------------------------------------------------------------

int CDeviceManager::ScanDevices() {
    // A window message handled inside a message box of a running scan must not start another.
    if (scanBusy_ != 0) return 0;
    scanBusy_ = 1;
    for (auto& slot : slots_) {
        if (slot.device) slot.connected = slot.device->IsPresent();
    }
    std::array<int, kDeviceSlotCount> seen{};
    std::array<int, kProbeCounterCount> counts{};
    for (int g = 0; g < static_cast<int>(std::size(kProbeGroups)); ++g)
        ProbeGroup(g, counts, seen);
    UpdateFamilyCounts(counts);
    int any = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        if (seen[i] == 0) slots_[i].connected = 0;
        if (slots_[i].device) any = 1;
    }
    scanBusy_ = 0;
    return any;
}

void CDeviceManager::ProbeGroup(int group, std::array<int, kProbeCounterCount>& counts,
                                std::array<int, kDeviceSlotCount>& seen) {
    const ProbeGroupInfo& g = kProbeGroups[group];
    for (int index = 0; index < g.indexCount; ++index) {
        char name[kDisplayNameMax] = {};
        int type = 0;
        {
            // A fresh object per probe, as the family's device objects keep no state between.
            auto probe = CreateCardIO(g.representativeType, g.representativeVariant);
            type = probe->ProbeDevice(index, name, 0);
        }
        name[kDisplayNameMax - 1] = '\0';  // the family writes it; never trust the terminator
        if (type <= 0) continue;
        ++counts[static_cast<std::size_t>(g.counter + index / 3)];
        // Unmanaged types are counted only; the type also picks a model class below, so nothing
        // outside the managed range goes further.
        if (type > kHighestManagedType) continue;
        const Found f{name, type, index, g.variant};
        int duplicate = 0;
        if (ReopenKnown(f, seen, &duplicate) != 0) continue;
        const int slot = TakeFreeSlot();
        if (slot < 0) continue;  // at most 20 devices per run
        CreateInSlot(slot, f, duplicate);
        seen[static_cast<std::size_t>(slot)] = 1;
    }
}

int CDeviceManager::CountSlotsStartingWith(const char* name, int exceptSlot) const {
    int n = 0;
    for (int i = 0; i < kDeviceSlotCount; ++i) {
        const DeviceSlot& s = slots_[static_cast<std::size_t>(i)];
        if (i != exceptSlot && s.device && StartsWith(s.name, name)) ++n;
    }
    return n;
}

int CDeviceManager::ReopenKnown(const Found& f, std::array<int, kDeviceSlotCount>& seen,
                                int* duplicate) {
    int found = 0;
    for (int i = 0; i < kDeviceSlotCount; ++i) {
        DeviceSlot& s = slots_[static_cast<std::size_t>(i)];
        if (!s.device || !StartsWith(s.name, f.name)) continue;
        if (s.variant != f.variant) {
            // The name is taken by the device's other connection while that one is present, or
            // while another slot carries the name too; otherwise the device came back over its
            // other bus and is reopened with the new variant.
            if (s.device->IsPresent() != 0 || CountSlotsStartingWith(f.name, i) > 0) {
                *duplicate = 1;
                continue;
            }
        }
        s.connected = s.device->OpenDevice(f.index, f.variant);
        s.index = f.index;
        s.variant = f.variant;
        seen[static_cast<std::size_t>(i)] = 1;
        found = 1;
    }
    return found;
}

int CDeviceManager::TakeFreeSlot() {
    for (int i = 0; i < kDeviceSlotCount; ++i) {
        if (!slots_[static_cast<std::size_t>(i)].device) return i;
    }
    // Every slot is used: a vanished device gives its slot up, but only when no window or remote
    // still holds its model; a held model is never deleted under its users.
    for (int i = 0; i < kDeviceSlotCount; ++i) {
        DeviceSlot& s = slots_[static_cast<std::size_t>(i)];
        if (s.connected == 0 && s.device->CountClients(-1) == 0) {
            s.device.reset();
            s = DeviceSlot{};
            return i;
        }
    }
    return -1;
}

void CDeviceManager::CreateInSlot(int slot, const Found& f, int duplicate) {
    DeviceSlot& s = slots_[static_cast<std::size_t>(slot)];
    if (duplicate != 0)
        std::snprintf(s.name, sizeof(s.name), "%s%s", f.name, ConnectionSuffix(f.type, f.variant));
    else
        CopyText(s.name, f.name);
    s.device = CreateDeviceModel(f.type);
    s.device->Init(s.name, f.type, f.index, f.variant);
    s.index = f.index;
    s.variant = f.variant;
    s.connected = 1;
    s.pending = 1;
    s.mappedName[0] = '\0';
}

void CDeviceManager::UpdateFamilyCounts(const std::array<int, kProbeCounterCount>& counts) {
    for (std::size_t i = 0; i < counts.size(); ++i) {
        // A family's first device (0 to 1) needs no restart; a change between two non-zero
        // counts means the driver renumbered its devices.
        if (familyCount_[i] != 0 && counts[i] != 0 && familyCount_[i] != counts[i])
            g_RestartRequested = 1;
        familyCount_[i] = counts[i];
    }
    if (g_RestartRequested != 0) DeviceTransport().Sleep(1000);
}

// ---- Suspend and resume ----------------------------------------------------------------------

void CDeviceManager::ResumeDevices() {
    for (auto& s : slots_) {
        if (s.device && s.connected != 0) s.device->ResumeDevice();
    }
}

void CDeviceManager::SuspendDevices() {
    for (auto& s : slots_) {
        if (s.device && s.connected != 0) s.device->PrepareSuspend();
    }
}

// ---- Names -----------------------------------------------------------------------------------

int CDeviceManager::GetDeviceName(char* out, int n) const {
    if (out == nullptr || n < 0) return 0;
    for (const auto& s : slots_) {
        if (!s.device) continue;
        if (n-- == 0) {
            CopyText(out, kDeviceNameMax, s.name);
            return 1;
        }
    }
    return 0;
}

int CDeviceManager::GetDisplayName(const char* name, char* out) const {
    if (out == nullptr || !IsMatchableName(name)) return 0;
    int slot = -1;
    for (int i = 0; i < kDeviceSlotCount && slot < 0; ++i) {
        const DeviceSlot& s = slots_[static_cast<std::size_t>(i)];
        if (s.device && std::strcmp(s.name, name) == 0) slot = i;
    }
    if (slot < 0) return 0;
    const int type = slots_[static_cast<std::size_t>(slot)].device->GetDeviceType();
    int others = 0;
    int before = 0;
    for (int i = 0; i < kDeviceSlotCount; ++i) {
        const DeviceSlot& s = slots_[static_cast<std::size_t>(i)];
        if (i == slot || !s.device || s.device->GetDeviceType() != type) continue;
        ++others;
        if (i < slot) ++before;
    }
    char model[kTypeNameMax] = "";
    switch (type) {
        case 7: CopyText(model, "MADI VX"); break;
        case 8: CopyText(model, "MADI KT"); break;
        case 9: CopyText(model, "MADI LX"); break;
        case 11: CopyText(model, "Kestrane"); break;
        case 12: CopyText(model, "Quorvel"); break;
        default: g_DeviceTypeInfo.GetTypeName(type, model, 0); break;
    }
    if (others > 0)
        std::snprintf(out, kDeviceNameMax, "%s (%i)", model, before + 1);
    else
        CopyText(out, kDeviceNameMax, model);
    return 1;
}

int CDeviceManager::MapWorkspaceName(char* name) const {
    if (!IsMatchableName(name)) return 0;
    for (const auto& s : slots_) {
        if (s.device && std::strcmp(s.mappedName, name) == 0) {
            CopyText(name, kDeviceNameMax, s.name);
            return 1;
        }
    }
    return 0;
}

int CDeviceManager::FindDevice(const char* name, CDevSettings** out) const {
    if (out == nullptr) return 0;
    *out = nullptr;
    if (!IsMatchableName(name)) return 0;
    const DeviceSlot* hit = nullptr;
    for (const auto& s : slots_) {
        if (hit == nullptr && s.device && std::strcmp(s.name, name) == 0) hit = &s;
    }
    for (const auto& s : slots_) {
        if (hit == nullptr && s.device && std::strcmp(s.mappedName, name) == 0) hit = &s;
    }
    if (hit == nullptr) return 0;
    *out = hit->device.get();
    return hit->connected;
}

// ---- Workspaces and states -------------------------------------------------------------------

int CDeviceManager::CollectWorkspaceNames(
    CXmlSettingsDoc& doc, std::array<char[kWorkspaceNameMax + 1], kDeviceSlotCount>& names) {
    int count = 0;
    // The count comes from the file: no workspace holds more windows than the application opens,
    // and a larger count would only spin over sections that cannot exist.
    const int windows =
        std::clamp(doc.GetInt("Workspace", "Windows", "NumOfWins", 1), 0, kWorkspaceWindowsMax);
    for (int w = 0; w < windows && count < kDeviceSlotCount; ++w) {
        char section[24];
        std::snprintf(section, sizeof(section), "Frame%i", w);
        for (int j = 0; j < kDeviceSlotCount; ++j) {
            char group[24];
            std::snprintf(group, sizeof(group), "Cache%i", j);
            char name[kDeviceNameMax] = {};
            if (doc.GetString(section, group, "DeviceName", name) == 0) break;
            // A longer name is no device of ours; cutting it could make it another device's.
            if (name[0] == '\0' || std::strlen(name) > static_cast<std::size_t>(kWorkspaceNameMax))
                continue;
            bool known = false;
            for (int k = 0; k < count; ++k)
                known = known || std::strcmp(names[static_cast<std::size_t>(k)], name) == 0;
            if (!known && count < kDeviceSlotCount)
                CopyText(names[static_cast<std::size_t>(count++)], name);
        }
    }
    return count;
}

int CDeviceManager::LoadWorkspaceDevices(CSettingsFile& file) {
    CXmlSettingsDoc windowsDoc;
    windowsDoc.ReadRootDocument(file, "Windows");
    std::array<char[kWorkspaceNameMax + 1], kDeviceSlotCount> names{};
    const int count = CollectWorkspaceNames(windowsDoc, names);

    std::array<int, kDeviceSlotCount> mapped{};
    int any = 0;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        DeviceSlot& s = slots_[i];
        s.mappedName[0] = '\0';
        if (!s.device) continue;
        for (int k = 0; k < count; ++k) {
            char* n = names[static_cast<std::size_t>(k)];
            if (n[0] != '\0' && std::strcmp(n, s.name) == 0) {
                n[0] = '\0';
                mapped[i] = 1;
                any = 1;
            }
        }
    }
    // Names of absent devices go to a present device of the same type not mapped yet.
    for (int k = 0; k < count; ++k) {
        const char* n = names[static_cast<std::size_t>(k)];
        if (n[0] == '\0') continue;
        const int type = g_DeviceTypeInfo.GetTypeFromName(n);
        for (std::size_t i = 0; i < slots_.size(); ++i) {
            DeviceSlot& s = slots_[i];
            if (!s.device || mapped[i] != 0 || type == 0 || s.device->GetDeviceType() != type)
                continue;
            CopyText(s.mappedName, n);
            mapped[i] = 1;
            any = 1;
            break;
        }
    }
    if (any == 0) {
        PostUserMessage(
            "Mismatch detected - Workspace File contains no data for connected Device(s).",
            "Sonvista FX Workspace Load");
        return 0;
    }
    for (auto& s : slots_) {
        if (!s.device) continue;
        const bool byMap = s.mappedName[0] != '\0';
        char root[kDeviceNameMax];
        CXmlSettingsDoc::StripName(byMap ? s.mappedName : s.name, root, sizeof(root));
        CXmlSettingsDoc doc;
        doc.ReadRootDocument(file, root);
        // A device the file holds no state for (a workspace saved while it was unplugged, or its
        // root cut short) keeps its own: loading nothing would read as an old document and reset
        // its remotes and room tables, and the next save would make that loss permanent.
        if (!HoldsSection(doc, root)) continue;
        s.device->LoadState(&doc, 1, 0, byMap ? s.mappedName : nullptr);
    }
    return 1;
}

int CDeviceManager::SaveDeviceStates(CSettingsFile* file) {
    int ok = 1;
    for (auto& s : slots_) {
        if (!s.device) continue;
        if (file == nullptr) {
            // A failed state file keeps its previous content; the user learns that the device
            // will start from it next time.
            if (s.device->SaveXml(nullptr, 1, 1) == 0) {
                PostSaveFailedMessage(g_SettingsFolder,
                                      s.device->GetXmlDoc()->RememberedFileName());
                ok = 0;
            }
            continue;
        }
        CXmlSettingsDoc doc;
        s.device->SaveXml(&doc, 1, 0);
        char root[kDeviceNameMax];
        CXmlSettingsDoc::StripName(s.name, root, sizeof(root));
        doc.WriteRootDocument(*file, root);
    }
    return ok;
}

int CDeviceManager::AnyDeviceChanged(int clear) {
    int any = 0;
    for (auto& s : slots_) {
        // Every device is asked, so that clear clears them all.
        if (s.device && s.device->TakeModifiedFlag(clear) != 0) any = 1;
    }
    return any;
}

CXmlSettingsDoc* CDeviceManager::TakePendingDevice(char* nameOut) {
    for (auto& s : slots_) {
        if (!s.device || s.pending == 0) continue;
        s.pending = 0;
        if (nameOut != nullptr) CopyText(nameOut, kDeviceNameMax, s.name);
        return s.device->GetXmlDoc();
    }
    return nullptr;
}

void CDeviceManager::InvalidateViews() {
    for (auto& s : slots_) {
        if (s.device) s.device->MarkViewsDirty(0);
    }
}

}  // namespace sv
