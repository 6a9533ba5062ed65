#pragma once
// The control list's window side under Win32, for the list and for views that take input and
// draw as the list does: the platform (mouse capture, menus, dialogs on a window) and the canvas
// (the drawing layer on a surface).

#include <windows.h>

#include "ui/gfx.h"
#include "ui/list_platform.h"
#include "ui/popup_menus.h"

namespace sv {

// ListPlatform's calls on a window; Base is ListPlatform or an interface that extends it.
template <class Base>
class Win32ListPlatformOf : public Base {
public:
    explicit Win32ListPlatformOf(HWND hwnd) : hwnd_(hwnd) {}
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

protected:
    HWND hwnd() const { return hwnd_; }

private:
    HWND hwnd_ = nullptr;
};

using Win32ListPlatform = Win32ListPlatformOf<ListPlatform>;

inline DWORD RasterOf(BlitOp op) {
    switch (op) {
        case BlitOp::And: return SRCAND;
        case BlitOp::Paint: return SRCPAINT;
        default: return SRCCOPY;
    }
}

// ListCanvas on a drawing-layer surface.
class GfxCanvas : public ListCanvas {
public:
    explicit GfxCanvas(GfxSurface surface) : s_(surface) {}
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

}  // namespace sv
