/*
 * Keeps view functions alive per device name and type, so a window can return to one without
 * losing its state. Select is the central path: SelectEntry looks for a matching entry, otherwise
 * MakeFunction builds one for a free slot, and selected_ and currentDevice_ then move together. An
 * entry counts as used only while it holds a function, and the getters rely on this to report that
 * nothing is current. Saving has two layouts, a numbered list for workspaces and one group per
 * type for device files, and Load tells them apart by the stored NumOfDevs count. Init must supply
 * the owner before functions are made, because each is attached to it.
 */
#include "app/function_cache.h"

#include <cstdio>
#include <cstring>

#include "app/app_globals.h"
#include "base/text.h"
#include "views/channel_handler.h"

namespace sv {
namespace {

// The channel view finds its device again by name on every pass: a device that went away may
// have its model replaced.
CDevSettings* FindProgramDevice(const char* name) {
    // Preset to null so that a lookup which leaves the pointer alone reads as no device.
    CDevSettings* device = nullptr;
    g_DeviceManager.FindDevice(name, &device);
    return device;
}

std::unique_ptr<CSonvistaFunction> MakeProgramFunction(int type) {
    if (type == 0) return std::make_unique<CChannelHandler>(FindProgramDevice);
    // The routing matrix (type 1) takes its place here; until then a window shows its device's
    // empty function.
    return std::make_unique<CEmptyFunction>();
}

ViewFunctionFactory g_Factory = MakeProgramFunction;

}  // namespace

std::unique_ptr<CSonvistaFunction> CreateViewFunction(int type) {
    return g_Factory(type);
}

// Affects functions made from now on; those already in a cache stay as they are.
void SetViewFunctionFactory(ViewFunctionFactory factory) {
    g_Factory = factory != nullptr ? factory : MakeProgramFunction;
}

}  // namespace sv

namespace {

constexpr char kWindowGroup[] = "Window";
constexpr char kCacheHandlerGroup[] = "CacheHandler";

// Every type but the matrix is the mixer view.
int EntryTypeOf(int type) {
    return type == 1 ? 1 : 0;
}

struct Names {
    char section[16];
    char group[16];
};

// Type 1 gives section "Default1" and group "Cache1". Reader and writer of the defaults both take
// their names from here, so the two cannot drift apart.
Names DefaultsNames(int type) {
    Names n{};
    std::snprintf(n.section, sizeof(n.section), "Default%i", type);
    std::snprintf(n.group, sizeof(n.group), "Cache%i", type);
    return n;
}

}  // namespace

int CFunctionCache::Init(sv::FunctionCacheOwner* owner) {
    owner_ = owner;
    if (g_DeviceManager.GetDeviceName(currentDevice_, 0) == 0) return 0;
    // Select gets a copy because SelectEntry writes currentDevice_ while it still uses the name it
    // was given.
    char first[kDeviceNameMax];
    sv::CopyText(first, currentDevice_);
    return Select(first, 0, 1);
}

FunctionCacheEntry* CFunctionCache::Current() {
    // An index in range is not enough for a current function: the entry may be empty, as at
    // construction, so callers also test its function.
    if (selected_ < 0 || selected_ >= kFunctionCacheEntries) return nullptr;
    return &entries_[static_cast<std::size_t>(selected_)];
}

const FunctionCacheEntry* CFunctionCache::Current() const {
    if (selected_ < 0 || selected_ >= kFunctionCacheEntries) return nullptr;
    return &entries_[static_cast<std::size_t>(selected_)];
}

CSonvistaFunction* CFunctionCache::GetFunction() const {
    const FunctionCacheEntry* e = Current();
    return e != nullptr ? e->function.get() : nullptr;
}

int CFunctionCache::GetFuncType() const {
    const FunctionCacheEntry* e = Current();
    return e != nullptr && e->function ? e->FuncType : -1;
}

// The entry holds a name and no device pointer, so the device is looked up on each call and a
// replaced model is picked up.
CDevSettings* CFunctionCache::GetDevice() const {
    const FunctionCacheEntry* e = Current();
    if (e == nullptr || !e->function) return nullptr;
    CDevSettings* device = nullptr;
    g_DeviceManager.FindDevice(e->DeviceName, &device);
    return device;
}

// Yields an empty string while no function is current, even if currentDevice_ still holds a name.
void CFunctionCache::GetDeviceName(char* out) const {
    if (out == nullptr) return;
    const FunctionCacheEntry* e = Current();
    sv::CopyText(out, kDeviceNameMax, e != nullptr && e->function ? e->DeviceName : "");
}

int CFunctionCache::GetCurrent(char* out) const {
    if (out != nullptr) GetDeviceName(out);
    return GetFuncType();
}

// Names must match exactly, including case, and must be the device's own name as MakeFunction
// reports it.
int CFunctionCache::FindEntry(const char* name, int type) const {
    for (int i = 0; i < kFunctionCacheEntries; ++i) {
        const FunctionCacheEntry& e = entries_[static_cast<std::size_t>(i)];
        if (e.function && e.FuncType == type && std::strcmp(e.DeviceName, name) == 0) return i;
    }
    return -1;
}

int CFunctionCache::FindFreeEntry() const {
    for (int i = 0; i < kFunctionCacheEntries; ++i)
        if (!entries_[static_cast<std::size_t>(i)].function) return i;
    return -1;
}

// Returns a function already attached to its device but not yet stored; the caller owns it until
// it moves it into an entry. The longest name accepted has 31 characters, since the 32 bytes of an
// entry include the terminator.
std::unique_ptr<CSonvistaFunction> CFunctionCache::MakeFunction(const char* stored, int type,
                                                                char (&name)[kDeviceNameMax]) {
    CDevSettings* device = nullptr;
    g_DeviceManager.FindDevice(stored, &device);
    if (device == nullptr) return nullptr;
    // A workspace may name the device by its mapped name: the entry keeps the device's own.
    if (device->CopyDeviceName(name, kDeviceNameMax) == 0) sv::CopyText(name, stored);
    // The cache keeps names of its entry size; a longer one could never be found again.
    if (std::strlen(name) >= static_cast<std::size_t>(kCacheDeviceNameSize)) return nullptr;
    std::unique_ptr<CSonvistaFunction> function = sv::CreateViewFunction(type);
    if (function) function->AttachDevice(0, owner_, device, name);
    return function;
}

// On failure selected_ and currentDevice_ stay untouched, so the window keeps its function. The
// first search uses the name as given; a mapped name misses there and is searched again once the
// device's own name is known.
int CFunctionCache::SelectEntry(const char* name, int type) {
    const int found = FindEntry(name, type);
    if (found >= 0) {
        selected_ = found;
        sv::CopyText(currentDevice_, name);
        entries_[static_cast<std::size_t>(found)].function->InvalidateAll();
        return 1;
    }
    const int free = FindFreeEntry();
    // Tested before MakeFunction, so a full cache creates and attaches nothing.
    if (free < 0) return 0;
    char own[kDeviceNameMax];
    std::unique_ptr<CSonvistaFunction> function = MakeFunction(name, type, own);
    if (!function) return 0;
    FunctionCacheEntry& e = entries_[static_cast<std::size_t>(free)];
    // A function that is already current for this device under its own name is found again.
    if (const int again = FindEntry(own, type); again >= 0) {
        // The function just made is dropped on return, and the cached one keeps its state.
        selected_ = again;
        sv::CopyText(currentDevice_, own);
        entries_[static_cast<std::size_t>(again)].function->InvalidateAll();
        return 1;
    }
    e.function = std::move(function);
    e.FuncType = type;
    sv::CopyText(e.DeviceName, own);
    // Window defaults carry the view state only to the device that wrote them.
    const Names n = DefaultsNames(type);
    // The state is loaded only when a new entry is filled; returning to a cached function must not
    // overwrite what the user changed since.
    char stored[kDeviceNameMax] = "";
    if (g_DefaultsDoc.GetString(n.section, n.group, "DeviceName", stored) != 0 &&
        std::strcmp(stored, own) == 0)
        e.function->LoadState(&g_DefaultsDoc, n.section, n.group);
    selected_ = free;
    sv::CopyText(currentDevice_, own);
    return 1;
}

// Without a name this switches the type on the current device, and returns 0 with no refit if that
// type is already showing. Any type other than 1 is taken as 0 for the entry.
int CFunctionCache::Select(const char* name, int type, int quiet) {
    char wanted[kDeviceNameMax];
    if (name == nullptr || name[0] == '\0') {
        if (type == GetFuncType()) return 0;
        sv::CopyText(wanted, currentDevice_);
    } else {
        sv::CopyText(wanted, name);
    }
    const int result = SelectEntry(wanted, EntryTypeOf(type));
    // These steps run even when SelectEntry returned 0; the window then refits to the function it
    // kept. Init passes quiet as 1 to skip them.
    if (quiet == 0) {
        if (owner_ != nullptr) owner_->RefitToFunction();
        CDevSettings* device = nullptr;
        g_DeviceManager.FindDevice(wanted, &device);
        if (device != nullptr) device->RebankRemotes();
    }
    return result;
}

// Names and selected_ stay, but an entry without a function counts as free, so GetFuncType then
// gives -1.
void CFunctionCache::Clear() {
    for (FunctionCacheEntry& e : entries_)
        e.function.reset();
}

// ---- Writers

void CFunctionCache::SaveToWorkspace(CXmlSettingsDoc* store, const char* section) {
    if (store == nullptr || section == nullptr) return;
    // Used entries are numbered without gaps: entries 0, 2 and 5 become Cache0, Cache1 and Cache2
    // with NumOfDevs 3. Indexes may therefore change on reload, which is why the selection is
    // saved by name.
    int k = 0;
    for (FunctionCacheEntry& e : entries_) {
        if (!e.function) continue;
        char group[16];
        std::snprintf(group, sizeof(group), "Cache%i", k++);
        e.function->SaveState(store, section, group);
        store->SetString(section, group, "DeviceName", e.DeviceName);
        store->SetInt(section, group, "SubType", e.FuncType);
    }
    store->SetInt(section, kCacheHandlerGroup, "NumOfDevs", k);
    char current[kDeviceNameMax];
    GetDeviceName(current);
    store->SetString(section, kCacheHandlerGroup, "SelDev", current);
    store->SetInt(section, kWindowGroup, "FuncType", GetFuncType());
}

// Groups are numbered by function type here, not by position, and no NumOfDevs is written;
// LoadDeviceEntries expects this layout.
void CFunctionCache::SaveDeviceEntries(CXmlSettingsDoc* store, const char* deviceName, int slot) {
    if (store == nullptr || deviceName == nullptr || slot < 0) return;
    // Sixteen bytes just hold "Frame", the ten digits of the largest int and the terminator.
    char section[16];
    std::snprintf(section, sizeof(section), "Frame%i", slot);
    for (int i = 0; i < kFunctionCacheEntries; ++i) {
        FunctionCacheEntry& e = entries_[static_cast<std::size_t>(i)];
        if (!e.function || std::strcmp(e.DeviceName, deviceName) != 0) continue;
        if (owner_ != nullptr) owner_->WriteWindowState(store, section);
        char group[16];
        std::snprintf(group, sizeof(group), "Cache%i", e.FuncType);
        e.function->SaveState(store, section, group);
        store->SetString(section, group, "DeviceName", e.DeviceName);
        store->SetInt(section, group, "SubType", e.FuncType);
        store->SetInt(section, group, "DeviceSelected", i == selected_ ? 1 : 0);
        store->SetInt(section, kWindowGroup, "FuncType", e.FuncType);
    }
}

void CFunctionCache::SaveDefaults() {
    FunctionCacheEntry* e = Current();
    if (e == nullptr || !e->function) return;
    const Names n = DefaultsNames(e->FuncType);
    if (owner_ != nullptr) owner_->WriteWindowState(&g_DefaultsDoc, n.section);
    e->function->SaveState(&g_DefaultsDoc, n.section, n.group);
    // SelectEntry compares this name before it applies the defaults to a new function.
    g_DefaultsDoc.SetString(n.section, n.group, "DeviceName", e->DeviceName);
    g_DefaultsDoc.SetInt(n.section, n.group, "SubType", e->FuncType);
}

// ---- Loading

void CFunctionCache::Load(int startup, const CXmlSettingsDoc* store, const char* section) {
    if (store == nullptr || section == nullptr) return;
    const int count = store->GetInt(section, kCacheHandlerGroup, "NumOfDevs", 0);
    if (count > 0) {
        LoadWorkspaceEntries(count, store, section);
        SelectAfterWorkspaceLoad(store, section);
    } else {
        LoadDeviceEntries(startup, store, section);
    }
}

void CFunctionCache::LoadWorkspaceEntries(int count, const CXmlSettingsDoc* store,
                                          const char* section) {
    // The old index would mean nothing among the reloaded entries. Entry 0 stands in until
    // SelectAfterWorkspaceLoad chooses.
    selected_ = 0;
    for (int i = 0; i < kFunctionCacheEntries; ++i) {
        FunctionCacheEntry& e = entries_[static_cast<std::size_t>(i)];
        // Entries past the stored count are emptied. A count above 15 is cut by the loop, so
        // Cache15 and later are not read.
        if (i >= count) {
            e.function.reset();
            e.DeviceName[0] = '\0';
            continue;
        }
        char group[16];
        std::snprintf(group, sizeof(group), "Cache%i", i);
        char stored[kDeviceNameMax] = "";
        // A group without a name, or one whose function cannot be made, leaves the entry at this
        // index as it was.
        if (store->GetString(section, group, "DeviceName", stored) == 0) continue;
        const int type = EntryTypeOf(store->GetInt(section, group, "SubType", 0));
        char own[kDeviceNameMax];
        std::unique_ptr<CSonvistaFunction> function = MakeFunction(stored, type, own);
        if (!function) continue;
        function->LoadState(store, section, group);
        e.function = std::move(function);
        e.FuncType = type;
        sv::CopyText(e.DeviceName, own);
    }
}

void CFunctionCache::SelectAfterWorkspaceLoad(const CXmlSettingsDoc* store, const char* section) {
    char name[kDeviceNameMax] = "";
    store->GetString(section, kCacheHandlerGroup, "SelDev", name);
    g_DeviceManager.MapWorkspaceName(name);
    // Three choices in turn: the saved selection, the first used entry, the first device's mixer
    // view. An empty SelDev with a type equal to entry 0's also returns 0 here, and the loop then
    // selects that entry by name so that currentDevice_ and the window follow.
    if (Select(name, store->GetInt(section, kWindowGroup, "FuncType", 0), 0) != 0) return;
    for (const FunctionCacheEntry& e : entries_) {
        if (!e.function) continue;
        char entryName[kDeviceNameMax];
        sv::CopyText(entryName, e.DeviceName);
        Select(entryName, e.FuncType, 0);
        return;
    }
    if (g_DeviceManager.GetDeviceName(currentDevice_, 0) == 0) return;
    char first[kDeviceNameMax];
    sv::CopyText(first, currentDevice_);
    Select(first, 0, 0);
}

void CFunctionCache::LoadDeviceEntries(int startup, const CXmlSettingsDoc* store,
                                       const char* section) {
    for (int type = 0; type <= 1; ++type) {
        char group[16];
        std::snprintf(group, sizeof(group), "Cache%i", type);
        char stored[kDeviceNameMax] = "";
        if (store->GetString(section, group, "DeviceName", stored) == 0) continue;
        char name[kDeviceNameMax];
        // MakeFunction replaces this with the device's own name, under which the Select below
        // finds the new entry.
        sv::CopyText(name, stored);
        // A function already cached takes the stored state in place, so its entry and index do not
        // change.
        if (const int i = FindEntry(stored, type); i >= 0) {
            entries_[static_cast<std::size_t>(i)].function->LoadState(store, section, group);
        } else if (const int free = FindFreeEntry(); free >= 0) {
            std::unique_ptr<CSonvistaFunction> function = MakeFunction(stored, type, name);
            if (function) {
                function->LoadState(store, section, group);
                FunctionCacheEntry& e = entries_[static_cast<std::size_t>(free)];
                e.function = std::move(function);
                e.FuncType = type;
                sv::CopyText(e.DeviceName, name);
            }
        }
        // A stored selection mark always switches the window. Without one, only a load outside
        // startup selects, and only for the type already showing.
        if (store->GetInt(section, group, "DeviceSelected", 0) > 0)
            Select(name, type, 0);
        else if (startup == 0 && type == GetFuncType())
            Select(name, type, 0);
    }
}
