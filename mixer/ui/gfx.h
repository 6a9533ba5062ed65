#pragma once
// Gfx: the one drawing interface of the mixer window and its panels. Skin bitmaps, bitmap-font
// text, lines, filled rectangles and markers, with clipping, on a drawing surface, through a GDI
// or a Direct2D back end chosen once at start (g_UseD2D). Callers pass a surface and logical
// bitmap ids; the layer maps the ids to the bitmap resources of the zoom set, loads, corrects
// and caches them. GUI thread only.

#include <windows.h>

#include <cstdint>

#include "ui/control_record.h"
// g_UseD2D: 1 Direct2D, 0 GDI, set at start and never changed afterwards; g_BrightnessCorrection
// of every loaded bitmap (0 none, 1 light 1, 2 light 2, 3 dark).
#include "base/preference_globals.h"

namespace sv {

// A drawing surface: in GDI mode the device context, in Direct2D mode a surface number 1 to 20
// (any other number draws nothing). Wide enough for a device context on 64-bit Windows.
using GfxSurface = std::intptr_t;

inline constexpr int kGfxSlots = 20;

inline GfxSurface GfxSurfaceOf(HDC dc) {
    return reinterpret_cast<GfxSurface>(dc);
}

// Surface management.
GfxSurface GfxBeginD2DPaint(HWND hwnd, int zoomSet);  // -1 with GDI or all slots taken
void GfxRegisterDC(HDC hdc, int zoomSet);
int GfxEndPaint(GfxSurface surface);  // 0: Direct2D target lost, repaint
void GfxReleaseWindow(HWND hwnd);
void GfxFreeBitmapCaches();
int GfxFindDC(HDC hdc);

// Drawing; coordinates in window pixels, colours 0x00BBGGRR.
void GfxClipRect(GfxSurface surface, int left, int top, int right, int bottom);
void GfxResetClip(GfxSurface surface);
void GfxFillRect(GfxSurface surface, int left, int top, int right, int bottom, COLORREF colour);
void GfxLine(GfxSurface surface, int x0, int y0, int x1, int y1, COLORREF colour);
void GfxTriangleMarker(GfxSurface surface, int x, int y, COLORREF colour);
void GfxDrawBitmap(GfxSurface surface, int dstX, int dstY, int w, int h, int bitmapId, int srcX,
                   int srcY, DWORD rasterOp);
void GfxPolygonClip(GfxSurface surface, const POINT* points, int count, int dstX, int dstY,
                    int bitmapId, int srcX, int srcY, float opacity);
void GfxDrawText(GfxSurface surface, const ControlRecord& record, const char* text);
int GfxHasAlpha(HDC hdc, int bitmapId);

// 1 when a multi-threaded Direct2D factory can be created.
int IsD2DAvailable();

// Small helpers used across the program.
int ShowMessage(const char* text, const char* caption, UINT type, int systemModal);
int ShowMessageHwnd(HWND hwnd, const char* text, const char* caption, UINT type);
int IsCtrlDown();
int GetVirtualScreenHeight();
void GetLocalTimeBytes(unsigned char (&out)[6]);

}  // namespace sv
