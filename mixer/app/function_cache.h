#pragma once
// CFunctionCache: the view functions a mixer window has shown, one per device and function type
// (0 mixer view, 1 routing matrix), so that switching back and forth between devices and
// functions keeps each function's state. Exactly one entry is current; the window's view draws
// and drives its function. The cache also writes its entries into workspace sections,
// device-state files ("Frame%i" sections) and the window defaults, and loads them back.
//
// The cache never drops an entry on its own: once 15 (device, type) pairs are in it, further
// new pairs are refused and the window keeps showing its current function.

#include <array>
#include <memory>

#include "model/dev_settings.h"
#include "views/view_function.h"

class CXmlSettingsDoc;

namespace sv {

// What the cache asks of the view that owns it (the view is also its functions' host).
class FunctionCacheOwner : public FunctionHost {
public:
    // The view fits its frame to a newly selected function.
    virtual void RefitToFunction() = 0;
    // Writes the window's "Window" group (placement and zoom) into a section of store.
    virtual void WriteWindowState(CXmlSettingsDoc* store, const char* section) = 0;

protected:
    ~FunctionCacheOwner() = default;
};

// Makes the function of a type (0 mixer view, 1 routing matrix).
using ViewFunctionFactory = std::unique_ptr<CSonvistaFunction> (*)(int type);
std::unique_ptr<CSonvistaFunction> CreateViewFunction(int type);
// Tests bring functions of their own; null restores the program's.
void SetViewFunctionFactory(ViewFunctionFactory factory);

}  // namespace sv

inline constexpr int kFunctionCacheEntries = 15;
inline constexpr int kCacheDeviceNameSize = 32;

struct FunctionCacheEntry {
    char DeviceName[kCacheDeviceNameSize] = {};
    std::unique_ptr<CSonvistaFunction> function;  // none: a free entry
    int FuncType = 0;
};

class CFunctionCache {
public:
    CFunctionCache() = default;
    ~CFunctionCache() { Clear(); }
    CFunctionCache(const CFunctionCache&) = delete;
    CFunctionCache& operator=(const CFunctionCache&) = delete;

    // Starts on the first device's mixer view (quietly). 1 when there is a device, else 0.
    int Init(sv::FunctionCacheOwner* owner);
    // Makes (device, type) current, creating its function when needed; without a name the
    // current device. 1 when a selection was made.
    int Select(const char* name, int type, int quiet);
    CSonvistaFunction* GetFunction() const;
    // The current function type, -1 while there is no current function.
    int GetFuncType() const;
    CDevSettings* GetDevice() const;
    // out: room for kDeviceNameMax characters.
    void GetDeviceName(char* out) const;
    // The current device name into out (when given); returns the current function type.
    int GetCurrent(char* out) const;

    void SaveToWorkspace(CXmlSettingsDoc* store, const char* section);
    void SaveDeviceEntries(CXmlSettingsDoc* store, const char* deviceName, int slot);
    void SaveDefaults();
    void Load(int startup, const CXmlSettingsDoc* store, const char* section);
    void Clear();

    const FunctionCacheEntry& Entry(int i) const { return entries_[static_cast<std::size_t>(i)]; }
    int SelectedIndex() const { return selected_; }

private:
    FunctionCacheEntry* Current();
    const FunctionCacheEntry* Current() const;
    int FindEntry(const char* name, int type) const;
    int FindFreeEntry() const;
    // A new function of type for a known device, attached; null for an unknown device. name
    // receives the device's own name.
    std::unique_ptr<CSonvistaFunction> MakeFunction(const char* stored, int type,
                                                    char (&name)[kDeviceNameMax]);
    int SelectEntry(const char* name, int type);
    void LoadWorkspaceEntries(int count, const CXmlSettingsDoc* store, const char* section);
    void SelectAfterWorkspaceLoad(const CXmlSettingsDoc* store, const char* section);
    void LoadDeviceEntries(int startup, const CXmlSettingsDoc* store, const char* section);

    sv::FunctionCacheOwner* owner_ = nullptr;
    char currentDevice_[kDeviceNameMax] = {};
    std::array<FunctionCacheEntry, kFunctionCacheEntries> entries_{};
    // An empty entry at construction: no current function until the first selection.
    int selected_ = 10;
};
