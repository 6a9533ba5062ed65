#pragma once
// The hidden callback windows of the device objects. A device's ASIO driver finds the window of
// its mixer by the window's class name and posts direct-monitoring requests to it; some families'
// drivers also post a restart request, and the host-FX families watch their device handle for
// removal through it. Each family keeps a table of {window, device object} entries indexed by
// the device's family-local index; the window procedure finds the owner there.
//
// Windows exist only in the Windows trees; elsewhere the window is a handle number without a
// system window, and messages reach DispatchCallbackMessage only from tests.

#include <cstddef>
#include <cstdint>

namespace sv {

class CCardIO;

enum class CallbackFamily {
    kPK,
    kBS612,
    kQR,
    kQRX,
    kQX,
    kBris,
    kZNTXmvx,
    kLmktUsb3,
    kQXpTb,
    kZNTX,
    kCount
};

// Set by a callback window that receives a restart request; the tray timer carries it out.
extern int g_RestartRequested;

// Message numbers the dispatcher handles, as the system defines them.
constexpr unsigned kWmCreate = 0x0001;
constexpr unsigned kWmDestroy = 0x0002;
constexpr unsigned kWmTimer = 0x0113;
constexpr unsigned kWmDeviceChange = 0x0219;
constexpr std::uintptr_t kDbtDeviceQueryRemove = 0x8001;
constexpr std::uintptr_t kDbtDeviceQueryRemoveFailed = 0x8002;

// Called on WM_DEVICECHANGE for a watched device handle: removeFailed 0 when the device is about
// to be removed, 1 when the removal was called off.
using DeviceChangeHandler = void (*)(CCardIO* owner, int removeFailed);

constexpr int kCallbackClassNameMax = 64;
int CallbackTableSize(CallbackFamily family);
// The family's class name with its number; 1, or 0 for an unknown family.
int FormatCallbackClassName(CallbackFamily family, int number, char* out, std::size_t outSize);

class CCallbackWindow {
public:
    CCallbackWindow() = default;
    ~CCallbackWindow() { Destroy(); }
    CCallbackWindow(const CCallbackWindow&) = delete;
    CCallbackWindow& operator=(const CCallbackWindow&) = delete;

    // Registers the class (classNumber names it), makes the window and enters {window, owner}
    // at slot of the family's table. 1 when made; 0 when one exists already, slot lies outside
    // the table or the system refused.
    int Create(CallbackFamily family, int slot, int classNumber, CCardIO* owner,
               DeviceChangeHandler onDeviceChange = nullptr);
    // Destroys the window and clears its table entry, unless another object owns that entry
    // by now.
    void Destroy();

    bool Exists() const { return window_ != 0; }
    std::uintptr_t Handle() const { return window_; }
    const char* ClassName() const { return className_; }

    // Watches an open device handle (a system handle) for removal; replaces an earlier watch.
    // 1 when the system took it.
    int WatchRemoval(void* systemHandle);
    void StopWatchingRemoval();

private:
    CallbackFamily family_ = CallbackFamily::kCount;
    int slot_ = -1;
    CCardIO* owner_ = nullptr;
    std::uintptr_t window_ = 0;
    void* notification_ = nullptr;
    char className_[kCallbackClassNameMax] = {};
};

// The callback windows' message handling: true with *result for the messages they answer
// themselves, false for the system's default handling.
bool DispatchCallbackMessage(std::uintptr_t window, unsigned message, std::uintptr_t wParam,
                             std::intptr_t lParam, std::intptr_t* result);

namespace detail {
// The system side of a callback window.
std::uintptr_t CreateCallbackSystemWindow(const char* className);
void DestroyCallbackSystemWindow(std::uintptr_t window);
void* RegisterRemovalNotification(std::uintptr_t window, void* systemHandle);
void UnregisterRemovalNotification(void* notification);
}  // namespace detail

}  // namespace sv
