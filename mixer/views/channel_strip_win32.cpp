// The channel strip in a window: its menus and dialogs through Win32, its painting through the
// drawing layer.

#include <windows.h>

#include "ui/control_list_win32.h"
#include "views/channel_strip.h"
#include "views/playback_channel_dialog.h"

namespace sv {
namespace {

class Win32StripPlatform : public Win32ListPlatformOf<StripPlatform> {
public:
    explicit Win32StripPlatform(HWND hwnd) : Win32ListPlatformOf<StripPlatform>(hwnd) {}
    int ChoosePlaybackChannel(int current, int mono, int x, int y) override {
        POINT p{x, y};
        ::ClientToScreen(hwnd(), &p);
        const int choice = RunPlaybackChannelDialog(hwnd(), p.x, p.y, current, mono);
        // The dialog took the button's release: the control list ends its press with this one.
        ::PostMessageA(hwnd(), WM_LBUTTONUP, 0, 0);
        return choice;
    }
    int CtrlDown() override { return IsCtrlDown(); }
};

}  // namespace
}  // namespace sv

int CChannelStrip::OnMouse(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    sv::Win32StripPlatform platform(hwnd);
    return OnMouse(platform, msg, wParam, lParam);
}

int CChannelStrip::Paint(std::intptr_t surface, int all, int keepDirty) {
    if (surface == 0) return Paint(static_cast<sv::ListCanvas*>(nullptr), all, keepDirty);
    sv::GfxCanvas canvas(surface);
    return Paint(&canvas, all, keepDirty);
}
