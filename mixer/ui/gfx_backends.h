/*
 * Declares two parallel sets of drawing functions that differ in how a paint is addressed. The GDI
 * set draws on a device context: RegisterDC ties a zoom set to it, the bitmap, line and text calls
 * look that up, and UnregisterDC ends the tie. The Direct2D set draws on a surface number that
 * BeginPaint hands out and that works only until EndPaint; outside that span its drawing calls do
 * nothing.
 */
#pragma once
// The two back ends behind the Gfx functions; gfx.cpp routes each call by g_UseD2D.

#include <windows.h>

#include "ui/control_record.h"

namespace sv::gdi {

void RegisterDC(HDC hdc, int zoomSet);
void UnregisterDC(HDC hdc);
int FindDC(HDC hdc);
int ZoomSetOf(HDC hdc);
void FreeBitmapCaches();
void ClipRect(HDC hdc, int left, int top, int right, int bottom);
void ResetClip(HDC hdc);
void FillRect(HDC hdc, int left, int top, int right, int bottom, COLORREF colour);
void Line(HDC hdc, int x0, int y0, int x1, int y1, COLORREF colour);
void TriangleMarker(HDC hdc, int x, int y, COLORREF colour);
void DrawBitmap(HDC hdc, int dstX, int dstY, int w, int h, int bitmapId, int srcX, int srcY,
                DWORD rasterOp);
void PolygonClip(HDC hdc, const POINT* points, int count, int dstX, int dstY, int bitmapId,
                 int srcX, int srcY);
void DrawFontText(HDC hdc, const ControlRecord& record, const char* text);
int HasAlpha(HDC hdc, int bitmapId);

}  // namespace sv::gdi

namespace sv::d2d {

int BeginPaint(HWND hwnd, int zoomSet);  // surface number, or -1
// Returns 0 when the render target was lost and dropped, so that the next BeginPaint builds a new
// one; otherwise 1.
int EndPaint(int surface);
void ReleaseWindow(HWND hwnd);
void ReleaseAllResources();
void ClipRect(int surface, int left, int top, int right, int bottom);
void ResetClip(int surface);
void FillRect(int surface, int left, int top, int right, int bottom, COLORREF colour);
void Line(int surface, int x0, int y0, int x1, int y1, COLORREF colour);
void TriangleMarker(int surface, int x, int y, COLORREF colour);
void DrawBitmap(int surface, int dstX, int dstY, int w, int h, int bitmapId, int srcX, int srcY);
void PolygonClip(int surface, const POINT* points, int count, int dstX, int dstY, int bitmapId,
                 int srcX, int srcY, float opacity);
void DrawFontText(int surface, const ControlRecord& record, const char* text);
int IsAvailable();

}  // namespace sv::d2d
