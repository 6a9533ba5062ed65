// The control list in a window: its messages, menus and dialogs through Win32, its painting
// through the drawing layer.

#include "ui/control_list_win32.h"

#include "ui/control_list.h"

int CControlList::HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    sv::Win32ListPlatform platform(hwnd);
    return HandleMessageWith(platform, msg, wParam, lParam);
}

int CControlList::Paint(std::intptr_t surface, int all, int keepDirty) {
    if (surface == 0) return PaintOn(nullptr, all, keepDirty);
    sv::GfxCanvas canvas(surface);
    return PaintOn(&canvas, all, keepDirty);
}
