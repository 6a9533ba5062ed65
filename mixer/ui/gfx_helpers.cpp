// Small helpers of the drawing layer used across the program: message boxes, the Ctrl key, the
// virtual screen and the local time.

#include <windows.h>

#include "ui/gfx.h"

namespace sv {

namespace {
constexpr const char* kAppTitle = "Sonvista FX";
}

// Yes gives 1; No or a plain message gives 0. A question appears under the program title, so the
// caption counts only for the OK box, and types other than MB_YESNO end up as MB_OK.
int ShowMessage(const char* text, const char* caption, UINT type, int systemModal) {
    const UINT modal = systemModal ? MB_SYSTEMMODAL : 0;
    if (type == MB_YESNO) {
        return ::MessageBoxA(nullptr, text, kAppTitle, MB_YESNO | modal) == IDYES ? 1 : 0;
    }
    ::MessageBoxA(nullptr, text, caption, MB_OK | modal);
    return 0;
}

int ShowMessageHwnd(HWND hwnd, const char* text, const char* caption, UINT type) {
    const int answer = ::MessageBoxA(hwnd, text, caption, type);
    return type == MB_YESNO && answer == IDYES ? 1 : 0;
}

int IsCtrlDown() {
    // The high bit is set while the key is down; the low bit is the toggle state and must be
    // masked out.
    return (::GetKeyState(VK_CONTROL) & 0x8000) != 0 ? 1 : 0;
}

int GetVirtualScreenHeight() {
    return ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
}

void GetLocalTimeBytes(unsigned char (&out)[6]) {
    SYSTEMTIME now{};
    ::GetLocalTime(&now);
    // Only the low byte of the year fits: 2024 is 0x7E8 and is stored as 0xE8, or 232.
    out[0] = static_cast<unsigned char>(now.wYear & 0xFF);
    out[1] = static_cast<unsigned char>(now.wMonth);
    out[2] = static_cast<unsigned char>(now.wDay);
    out[3] = static_cast<unsigned char>(now.wHour);
    out[4] = static_cast<unsigned char>(now.wMinute);
    out[5] = static_cast<unsigned char>(now.wSecond);
}

}  // namespace sv
