// The callback windows as Win32 windows: one window procedure for every family, which hands the
// message to the portable dispatcher.

#include <windows.h>
// after windows.h, which they need
#include <dbt.h>

#include "device/callback_window.h"

namespace sv::detail {
namespace {

static_assert(kWmCreate == WM_CREATE && kWmDestroy == WM_DESTROY && kWmTimer == WM_TIMER &&
              kWmDeviceChange == WM_DEVICECHANGE);
static_assert(kDbtDeviceQueryRemove == DBT_DEVICEQUERYREMOVE &&
              kDbtDeviceQueryRemoveFailed == DBT_DEVICEQUERYREMOVEFAILED);

LRESULT CALLBACK CallbackWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    std::intptr_t result = 0;
    if (DispatchCallbackMessage(reinterpret_cast<std::uintptr_t>(window), message, wParam, lParam,
                                &result)) {
        return result;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

std::uintptr_t CreateCallbackSystemWindow(const char* className) {
    const HINSTANCE instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.style = 0;
    windowClass.lpfnWndProc = CallbackWindowProc;
    windowClass.cbClsExtra = 8;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = className;
    // A class left registered by an earlier device of this number is ours as well: the one
    // window procedure serves every family.
    RegisterClassA(&windowClass);
    const HWND window = CreateWindowExA(WS_EX_CLIENTEDGE, className, "SVFXCallback", 0, 0, 0, 0, 0,
                                        nullptr, nullptr, instance, nullptr);
    return reinterpret_cast<std::uintptr_t>(window);
}

void DestroyCallbackSystemWindow(std::uintptr_t window) {
    if (window != 0) DestroyWindow(reinterpret_cast<HWND>(window));
}

void* RegisterRemovalNotification(std::uintptr_t window, void* systemHandle) {
    DEV_BROADCAST_HANDLE filter = {};
    filter.dbch_size = sizeof(filter);
    filter.dbch_devicetype = DBT_DEVTYP_HANDLE;
    filter.dbch_handle = static_cast<HANDLE>(systemHandle);
    return RegisterDeviceNotificationA(reinterpret_cast<HWND>(window), &filter,
                                       DEVICE_NOTIFY_WINDOW_HANDLE);
}

void UnregisterRemovalNotification(void* notification) {
    if (notification != nullptr) UnregisterDeviceNotification(notification);
}

}  // namespace sv::detail
