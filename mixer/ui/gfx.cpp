// The Gfx entry points: each routes to the back end chosen at start. Callers never see which.

#include "ui/gfx.h"

#include "ui/gfx_backends.h"
#include "ui/gfx_math.h"

namespace sv {

namespace {

// Undoes GfxSurfaceOf, so it is meaningful only in GDI mode, where the surface value is the device
// context itself.
HDC DcOf(GfxSurface surface) {
    return reinterpret_cast<HDC>(surface);
}

// A Direct2D surface number; anything out of range draws nothing.
int SurfaceNumberOf(GfxSurface surface) {
    // The range is tested at full width before the cast. On 64-bit Windows a value such as
    // 0x100000001 would otherwise be cut down to 1 and pass for a real slot. 20 stays 20, while 21
    // and the -1 of a failed GfxBeginD2DPaint both become 0.
    return surface >= 1 && surface <= kGfxSlots ? static_cast<int>(surface) : 0;
}

}  // namespace

GfxSurface GfxBeginD2DPaint(HWND hwnd, int zoomSet) {
    // With GDI there is no surface to open: the caller's own device context serves as one,
    // announced through GfxRegisterDC.
    if (!g_UseD2D) return -1;
    return d2d::BeginPaint(hwnd, zoomSet);
}

void GfxRegisterDC(HDC hdc, int zoomSet) {
    if (!g_UseD2D) gdi::RegisterDC(hdc, zoomSet);
}

int GfxEndPaint(GfxSurface surface) {
    if (g_UseD2D) return d2d::EndPaint(SurfaceNumberOf(surface));
    // The GDI path has no render target to lose, so it reports 1 and a 0 can come only from
    // Direct2D.
    gdi::UnregisterDC(DcOf(surface));
    return 1;
}

void GfxReleaseWindow(HWND hwnd) {
    if (g_UseD2D) d2d::ReleaseWindow(hwnd);
}

void GfxFreeBitmapCaches() {
    if (g_UseD2D) {
        // Wider than the function's name: the Direct2D branch asks for all resources to be
        // released, not just bitmaps.
        d2d::ReleaseAllResources();
    } else {
        gdi::FreeBitmapCaches();
    }
}

int GfxFindDC(HDC hdc) {
    // Asks the GDI back end in both modes, although GfxRegisterDC registers nothing when Direct2D
    // is on.
    return gdi::FindDC(hdc);
}

void GfxClipRect(GfxSurface surface, int left, int top, int right, int bottom) {
    if (g_UseD2D) {
        d2d::ClipRect(SurfaceNumberOf(surface), left, top, right, bottom);
    } else {
        gdi::ClipRect(DcOf(surface), left, top, right, bottom);
    }
}

void GfxResetClip(GfxSurface surface) {
    if (g_UseD2D) {
        d2d::ResetClip(SurfaceNumberOf(surface));
    } else {
        gdi::ResetClip(DcOf(surface));
    }
}

void GfxFillRect(GfxSurface surface, int left, int top, int right, int bottom, COLORREF colour) {
    if (g_UseD2D) {
        d2d::FillRect(SurfaceNumberOf(surface), left, top, right, bottom, colour);
    } else {
        gdi::FillRect(DcOf(surface), left, top, right, bottom, colour);
    }
}

void GfxLine(GfxSurface surface, int x0, int y0, int x1, int y1, COLORREF colour) {
    if (g_UseD2D) {
        d2d::Line(SurfaceNumberOf(surface), x0, y0, x1, y1, colour);
    } else {
        gdi::Line(DcOf(surface), x0, y0, x1, y1, colour);
    }
}

void GfxTriangleMarker(GfxSurface surface, int x, int y, COLORREF colour) {
    if (g_UseD2D) {
        d2d::TriangleMarker(SurfaceNumberOf(surface), x, y, colour);
    } else {
        gdi::TriangleMarker(DcOf(surface), x, y, colour);
    }
}

void GfxDrawBitmap(GfxSurface surface, int dstX, int dstY, int w, int h, int bitmapId, int srcX,
                   int srcY, DWORD rasterOp) {
    if (g_UseD2D) {
        // rasterOp is dropped here, so a drawing that relies on a raster operation to combine with
        // the background can look different under Direct2D.
        d2d::DrawBitmap(SurfaceNumberOf(surface), dstX, dstY, w, h, bitmapId, srcX, srcY);
    } else {
        gdi::DrawBitmap(DcOf(surface), dstX, dstY, w, h, bitmapId, srcX, srcY, rasterOp);
    }
}

void GfxPolygonClip(GfxSurface surface, const POINT* points, int count, int dstX, int dstY,
                    int bitmapId, int srcX, int srcY, float opacity) {
    if (g_UseD2D) {
        d2d::PolygonClip(SurfaceNumberOf(surface), points, count, dstX, dstY, bitmapId, srcX, srcY,
                         opacity);
    } else {
        // opacity has no GDI counterpart: a caller passing 0.5 has it handed on only in Direct2D
        // mode.
        gdi::PolygonClip(DcOf(surface), points, count, dstX, dstY, bitmapId, srcX, srcY);
    }
}

void GfxDrawText(GfxSurface surface, const ControlRecord& record, const char* text) {
    if (g_UseD2D) {
        d2d::DrawFontText(SurfaceNumberOf(surface), record, text);
    } else {
        gdi::DrawFontText(DcOf(surface), record, text);
    }
}

int GfxHasAlpha(HDC hdc, int bitmapId) {
    // Takes a device context, not a surface, and uses the GDI back end whichever mode is on.
    return gdi::HasAlpha(hdc, bitmapId);
}

int IsD2DAvailable() {
    // Does not read g_UseD2D, so the answer can be had before the mode is chosen.
    return d2d::IsAvailable();
}

}  // namespace sv
