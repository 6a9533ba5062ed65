// The channel strip in a window: its menus and dialogs through Win32, its painting through the
// drawing layer.

#include <windows.h>

#include "ui/gfx.h"
#include "ui/popup_menus.h"
#include "views/channel_strip.h"
#include "views/playback_channel_dialog.h"

namespace sv {
namespace {

class Win32StripPlatform : public StripPlatform {
public:
    explicit Win32StripPlatform(HWND hwnd) : hwnd_(hwnd) {}
    void CaptureMouse() override { ::SetCapture(hwnd_); }
    void ReleaseMouse() override { ::ReleaseCapture(); }
    void ScreenToWindow(int& x, int& y) override {
        POINT p{x, y};
        ::ScreenToClient(hwnd_, &p);
        x = p.x;
        y = p.y;
    }
    void InvalidateWindow() override { ::InvalidateRect(hwnd_, nullptr, FALSE); }
    void WindowDestroyed() override { GfxFreeBitmapCaches(); }
    int PopupValueMenu(const ControlRecord& record) override {
        return sv::PopupValueMenu(hwnd_, record);
    }
    int PopupNestedValueMenu(const ControlRecord& record) override {
        return sv::PopupNestedValueMenu(hwnd_, record);
    }
    void RunInputDialog(int kind, ControlRecord& record) override {
        sv::RunInputDialog(kind, hwnd_, record);
    }
    int ChoosePlaybackChannel(int current, int mono, int x, int y) override {
        POINT p{x, y};
        ::ClientToScreen(hwnd_, &p);
        const int choice = RunPlaybackChannelDialog(hwnd_, p.x, p.y, current, mono);
        // The dialog took the button's release: the control list ends its press with this one.
        ::PostMessageA(hwnd_, WM_LBUTTONUP, 0, 0);
        return choice;
    }
    int CtrlDown() override { return IsCtrlDown(); }

private:
    HWND hwnd_ = nullptr;
};

DWORD RasterOf(BlitOp op) {
    switch (op) {
        case BlitOp::And: return SRCAND;
        case BlitOp::Paint: return SRCPAINT;
        default: return SRCCOPY;
    }
}

class StripCanvas : public ListCanvas {
public:
    explicit StripCanvas(GfxSurface surface) : s_(surface) {}
    void Clip(int left, int top, int right, int bottom) override {
        GfxClipRect(s_, left, top, right, bottom);
    }
    void ResetClip() override { GfxResetClip(s_); }
    void Bitmap(int dstX, int dstY, int w, int h, int bitmapId, int srcX, int srcY,
                BlitOp op) override {
        if (w <= 0 || h <= 0) return;
        GfxDrawBitmap(s_, dstX, dstY, w, h, bitmapId, srcX, srcY, RasterOf(op));
    }
    void Text(const ControlRecord& record, const char* text) override {
        GfxDrawText(s_, record, text);
    }
    void Line(int x0, int y0, int x1, int y1, std::uint32_t colour) override {
        GfxLine(s_, x0, y0, x1, y1, static_cast<COLORREF>(colour));
    }
    void PolygonMask(const CanvasPoint* points, int count, int dstX, int dstY, int bitmapId,
                     int srcX, int srcY) override {
        POINT p[16];
        count = count < 16 ? count : 16;
        for (int i = 0; i < count; ++i)
            p[i] = {points[i].x, points[i].y};
        GfxPolygonClip(s_, p, count, dstX, dstY, bitmapId, srcX, srcY, 1.0f);
    }

private:
    GfxSurface s_ = 0;
};

}  // namespace
}  // namespace sv

int CChannelStrip::OnMouse(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
    sv::Win32StripPlatform platform(hwnd);
    return OnMouse(platform, msg, wParam, lParam);
}

int CChannelStrip::Paint(std::intptr_t surface, int all, int keepDirty) {
    if (surface == 0) return Paint(static_cast<sv::ListCanvas*>(nullptr), all, keepDirty);
    sv::StripCanvas canvas(surface);
    return Paint(&canvas, all, keepDirty);
}
