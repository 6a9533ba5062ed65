// Direct2D back end: one CD2DSurface per mixer window (20 slots), each with its own window
// render target, solid brush and bitmap cache.
//
// The Direct2D library is loaded on first use. Its two entry points are looked up by name, not
// by ordinal: ordinals are not promised to stay the same between versions of the library.

#include <windows.h>
// after windows.h, which it needs
#include <d2d1.h>

#include <algorithm>
#include <memory>

#include "ui/gdi_owners.h"
#include "ui/gfx.h"
#include "ui/gfx_backends.h"
#include "ui/gfx_bitmap.h"
#include "ui/gfx_math.h"

namespace sv::d2d {
namespace {

using CreateFactoryFn = HRESULT(WINAPI*)(D2D1_FACTORY_TYPE, REFIID, const D2D1_FACTORY_OPTIONS*,
                                         void**);
using MakeRotateMatrixFn = void(WINAPI*)(FLOAT, D2D1_POINT_2F, D2D1_MATRIX_3X2_F*);

// The entry points stay null when the library or the function is missing. Without createFactory
// the whole back end is unavailable, while a missing makeRotateMatrix costs only the rotated text.
struct D2DLibrary {
    UniqueLibrary module;
    CreateFactoryFn createFactory = nullptr;
    MakeRotateMatrixFn makeRotateMatrix = nullptr;
    int tried = 0;
};

// Kept for the whole process: surfaces and their factories live until the windows go.
D2DLibrary& Library() {
    static D2DLibrary lib;
    if (!lib.tried) {
        // Set before the load, so a failed attempt is not repeated on every call.
        lib.tried = 1;
        lib.module.Reset(::LoadLibraryA("d2d1.dll"));
        if (lib.module) {
            lib.createFactory = reinterpret_cast<CreateFactoryFn>(
                reinterpret_cast<void*>(::GetProcAddress(lib.module.Get(), "D2D1CreateFactory")));
            lib.makeRotateMatrix = reinterpret_cast<MakeRotateMatrixFn>(reinterpret_cast<void*>(
                ::GetProcAddress(lib.module.Get(), "D2D1MakeRotateMatrix")));
        }
    }
    return lib;
}

int CreateFactory(ComPtr<ID2D1Factory>& factory) {
    D2DLibrary& lib = Library();
    if (lib.createFactory == nullptr) return 0;
    void* created = nullptr;
    if (FAILED(lib.createFactory(D2D1_FACTORY_TYPE_MULTI_THREADED, __uuidof(ID2D1Factory), nullptr,
                                 &created)) ||
        created == nullptr) {
        return 0;
    }
    *factory.Put() = static_cast<ID2D1Factory*>(created);
    return 1;
}

constexpr int kCacheEntries = 40;
constexpr HRESULT kRecreateTarget = static_cast<HRESULT>(0x8899000CL);

D2D1_COLOR_F ColourOf(COLORREF c) {
    return D2D1::ColorF(GetRValue(c) / 255.0f, GetGValue(c) / 255.0f, GetBValue(c) / 255.0f, 1.0f);
}

D2D1_RECT_F Rect(float l, float t, float r, float b) {
    return D2D1::RectF(l, t, r, b);
}

// The drawing state of one window. The target is made by the factory, and the bitmaps and brush by
// the target, so a lost target takes them with it while the factory is kept. Drawing is legal only
// between BeginFrame and EndFrame, which `drawing` records.
class CD2DSurface {
public:
    int BeginFrame(HWND hwnd, int zoomSet);
    int EndFrame();
    void ReleaseResources();
    ID2D1Bitmap* GetBitmap(int id);
    ID2D1SolidColorBrush* Brush(COLORREF colour);

    ComPtr<ID2D1Factory> factory;
    ComPtr<ID2D1HwndRenderTarget> target;
    int width = 0;
    int height = 0;
    struct CacheEntry {
        int id = -1;
        ComPtr<ID2D1Bitmap> bitmap;
    };
    CacheEntry cache[kCacheEntries];
    int lastId = -1;
    int lastIndex = -1;
    int count = 0;
    // 1 while the clip of ClipRect is on the target's stack. There is at most one; the box that
    // DrawFontText pushes is popped there and not counted.
    int clipPushed = 0;
    int zoomSet = -1;
    float scale = 1.0f;
    ComPtr<ID2D1SolidColorBrush> brush;
    int drawing = 0;
};

// Makes whatever is missing or out of date, then opens the frame. Returns 0, with no frame opened,
// when the client size, the factory or the target can't be had.
int CD2DSurface::BeginFrame(HWND hwnd, int zoom) {
    RECT client{};
    if (!::GetClientRect(hwnd, &client)) return 0;
    const int w = client.right - client.left, h = client.bottom - client.top;
    if (!factory && !CreateFactory(factory)) return 0;
    if (!target) {
        const D2D1_RENDER_TARGET_PROPERTIES props = D2D1::RenderTargetProperties(
            D2D1_RENDER_TARGET_TYPE_DEFAULT,
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
        const D2D1_HWND_RENDER_TARGET_PROPERTIES hwndProps = D2D1::HwndRenderTargetProperties(
            hwnd, D2D1::SizeU(static_cast<UINT32>(w), static_cast<UINT32>(h)),
            // The timer's frames draw only what changed over the last frame: a target that
            // discarded its frame on presenting would show the rest as garbage.
            D2D1_PRESENT_OPTIONS_RETAIN_CONTENTS);
        if (FAILED(factory->CreateHwndRenderTarget(&props, &hwndProps, target.Put()))) return 0;
        // At 96 DPI one Direct2D unit is one pixel, so the callers' pixel coordinates can be
        // passed on unscaled.
        target->SetDpi(96.0f, 96.0f);
        width = w;
        height = h;
    }
    // Cached bitmaps are keyed by id alone, but an id is looked up in the table of the current
    // zoom set, so a change of zoom has to empty the cache. zoomSet starts at -1, so the first
    // frame also comes through here and gets its scale.
    if (zoom != zoomSet) {
        ReleaseResources();
        zoomSet = zoom;
        scale = D2DScale(zoom);
    }
    if (w != width || h != height) {
        const D2D1_SIZE_U size = D2D1::SizeU(static_cast<UINT32>(w), static_cast<UINT32>(h));
        target->Resize(&size);
        width = w;
        height = h;
    }
    target->BeginDraw();
    drawing = 1;
    return 1;
}

int CD2DSurface::EndFrame() {
    if (!target || !drawing) return 1;
    // Pushes and pops must balance before EndDraw, so a clip the painter left set is popped here.
    if (clipPushed) {
        target->PopAxisAlignedClip();
        clipPushed = 0;
    }
    drawing = 0;
    // The device behind the target is gone, and what was made from it is useless. The next
    // BeginFrame builds a new target from the same factory.
    if (target->EndDraw() == kRecreateTarget) {
        ReleaseResources();
        target.Reset();
        return 0;
    }
    return 1;
}

// Drops what was made from the target but keeps the target and the factory. It clears clipPushed
// without popping, so it must not run while a clip is pushed.
void CD2DSurface::ReleaseResources() {
    for (CacheEntry& e : cache) {
        e.bitmap.Reset();
        e.id = -1;
    }
    count = 0;
    lastId = -1;
    lastIndex = -1;
    clipPushed = 0;
    brush.Reset();
}

// Returns a pointer the cache still owns, good until ReleaseResources, or null when the id is
// unknown, loading fails or the cache is full. A new bitmap has the current brightness correction
// baked in, so a later change shows only after the cache has been released.
ID2D1Bitmap* CD2DSurface::GetBitmap(int id) {
    // The negative check also guards the shortcut below: with nothing remembered lastId is -1, and
    // an id of -1 would match it and index cache[-1].
    if (id < 0 || !target) return nullptr;
    if (id == lastId) return cache[lastIndex].bitmap.Get();
    for (int i = 0; i < count; ++i) {
        if (cache[i].id == id) {
            lastId = id;
            lastIndex = i;
            return cache[i].bitmap.Get();
        }
    }
    if (count >= kCacheEntries) return nullptr;
    const BitmapNameRow* row = FindBitmapRow(zoomSet, id);
    if (row == nullptr) return nullptr;
    SkinPixels pixels;
    if (LoadSkinPixels(row->name, row->hasAlpha, g_BrightnessCorrection, pixels) == 0) {
        return nullptr;
    }
    const D2D1_BITMAP_PROPERTIES props = D2D1::BitmapProperties(
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM,
                          row->hasAlpha ? D2D1_ALPHA_MODE_PREMULTIPLIED : D2D1_ALPHA_MODE_IGNORE),
        96.0f, 96.0f);
    CacheEntry& e = cache[count];
    const D2D1_SIZE_U size =
        D2D1::SizeU(static_cast<UINT32>(pixels.width), static_cast<UINT32>(pixels.height));
    // The row pitch is in bytes: a bitmap 100 pixels wide has rows of 400. On failure count stays
    // put, so the next load reuses this entry.
    if (FAILED(target->CreateBitmap(size, pixels.pixels.data(),
                                    static_cast<UINT32>(pixels.width) * 4, &props,
                                    e.bitmap.Put()))) {
        return nullptr;
    }
    e.id = id;
    lastId = id;
    lastIndex = count++;
    return e.bitmap.Get();
}

// One brush serves every colour: each call recolours it and returns the same pointer, so ask for a
// colour right before drawing with it and don't hold two at once.
ID2D1SolidColorBrush* CD2DSurface::Brush(COLORREF colour) {
    if (!target) return nullptr;
    const D2D1_COLOR_F c = ColourOf(colour);
    if (!brush) {
        if (FAILED(target->CreateSolidColorBrush(&c, nullptr, brush.Put()))) return nullptr;
    } else {
        brush->SetColor(&c);
    }
    return brush.Get();
}

// A surface belongs to its window until ReleaseWindow. Slot i is handed out as number i + 1, so 0
// is never a valid surface.
struct SurfaceSlot {
    std::unique_ptr<CD2DSurface> surface;
    HWND owner = nullptr;
};

SurfaceSlot g_Surfaces[kGfxSlots];

// The surface of a surface number, only while it is between BeginFrame and EndFrame.
CD2DSurface* Drawing(int surface) {
    if (surface < 1 || surface > kGfxSlots) return nullptr;
    CD2DSurface* s = g_Surfaces[surface - 1].surface.get();
    return s != nullptr && s->target && s->drawing ? s : nullptr;
}

void DrawArea(CD2DSurface& s, ID2D1Bitmap* bitmap, float dstX, float dstY, float w, float h,
              float srcX, float srcY) {
    const D2D1_RECT_F dst = Rect(dstX, dstY, dstX + w, dstY + h);
    const D2D1_RECT_F src = Rect(srcX, srcY, srcX + w, srcY + h);
    s.target->DrawBitmap(bitmap, &dst, 1.0f, D2D1_BITMAP_INTERPOLATION_MODE_LINEAR, &src);
}

}  // namespace

int IsAvailable() {
    ComPtr<ID2D1Factory> factory;
    return CreateFactory(factory);
}

int BeginPaint(HWND hwnd, int zoomSet) {
    if (hwnd == nullptr) return -1;
    const int zoom = zoomSet >= 0 && zoomSet < kZoomSets ? zoomSet : 0;
    int slot = -1;
    // The window's own surface is looked for first, so its target and cache carry over from frame
    // to frame; only a new window takes a free slot. With all slots taken the call gives -1.
    for (int i = 0; i < kGfxSlots && slot < 0; ++i) {
        if (g_Surfaces[i].owner == hwnd && g_Surfaces[i].surface) slot = i;
    }
    for (int i = 0; i < kGfxSlots && slot < 0; ++i) {
        if (!g_Surfaces[i].surface) {
            g_Surfaces[i].surface = std::make_unique<CD2DSurface>();
            g_Surfaces[i].owner = hwnd;
            slot = i;
        }
    }
    if (slot < 0) return -1;
    if (!g_Surfaces[slot].surface->BeginFrame(hwnd, zoom)) return -1;
    return slot + 1;
}

int EndPaint(int surface) {
    if (surface < 1 || surface > kGfxSlots || !g_Surfaces[surface - 1].surface) return 1;
    return g_Surfaces[surface - 1].surface->EndFrame();
}

void ReleaseWindow(HWND hwnd) {
    for (SurfaceSlot& slot : g_Surfaces) {
        if (slot.owner == hwnd && slot.surface) {
            slot.surface.reset();
            slot.owner = nullptr;
        }
    }
}

void ReleaseAllResources() {
    for (SurfaceSlot& slot : g_Surfaces) {
        // A surface in the middle of a frame is left alone, since its clip may be pushed and its
        // bitmaps in use.
        if (slot.surface && !slot.surface->drawing) slot.surface->ReleaseResources();
    }
}

void ClipRect(int surface, int left, int top, int right, int bottom) {
    CD2DSurface* s = Drawing(surface);
    if (s == nullptr) return;
    // Popping the old clip first makes the new one replace it; two pushed clips would intersect.
    if (s->clipPushed) s->target->PopAxisAlignedClip();
    const D2D1_RECT_F clip = Rect(float(left), float(top), float(right), float(bottom));
    s->target->PushAxisAlignedClip(&clip, D2D1_ANTIALIAS_MODE_ALIASED);
    s->clipPushed = 1;
}

void ResetClip(int surface) {
    CD2DSurface* s = Drawing(surface);
    if (s == nullptr || !s->clipPushed) return;
    s->target->PopAxisAlignedClip();
    s->clipPushed = 0;
}

void FillRect(int surface, int left, int top, int right, int bottom, COLORREF colour) {
    CD2DSurface* s = Drawing(surface);
    ID2D1SolidColorBrush* brush = s != nullptr ? s->Brush(colour) : nullptr;
    if (brush == nullptr) return;
    const D2D1_RECT_F rect = Rect(float(left), float(top), float(right), float(bottom));
    s->target->FillRectangle(&rect, brush);
}

void Line(int surface, int x0, int y0, int x1, int y1, COLORREF colour) {
    CD2DSurface* s = Drawing(surface);
    ID2D1SolidColorBrush* brush = s != nullptr ? s->Brush(colour) : nullptr;
    if (brush == nullptr) return;
    // Half a pixel moves the ends to pixel centres. A horizontal line at y0 = 5 runs along 5.5, so
    // a stroke of width 1 covers row 5 exactly instead of half of rows 4 and 5.
    s->target->DrawLine(D2D1::Point2F(x0 + 0.5f, y0 + 0.5f), D2D1::Point2F(x1 + 0.5f, y1 + 0.5f),
                        brush, s->scale, nullptr);
}

void TriangleMarker(int surface, int x, int y, COLORREF colour) {
    CD2DSurface* s = Drawing(surface);
    if (s == nullptr) return;
    MarkerSegment segments[kMarkerSegments];
    TriangleMarkerSegments(x, y, s->zoomSet == 2 ? 2 : 1, segments);
    for (const MarkerSegment& m : segments) {
        ID2D1SolidColorBrush* brush = s->Brush(m.black ? RGB(0, 0, 0) : colour);
        if (brush == nullptr) return;
        s->target->DrawLine(D2D1::Point2F(m.x0 + 0.5f, m.y0 + 0.5f),
                            D2D1::Point2F(m.x1 + 0.5f, m.y1 + 0.5f), brush, 1.0f, nullptr);
    }
}

void DrawBitmap(int surface, int dstX, int dstY, int w, int h, int bitmapId, int srcX, int srcY) {
    CD2DSurface* s = Drawing(surface);
    ID2D1Bitmap* bitmap = s != nullptr ? s->GetBitmap(bitmapId) : nullptr;
    if (bitmap == nullptr) return;
    DrawArea(*s, bitmap, float(dstX), float(dstY), float(w), float(h), float(srcX), float(srcY));
}

void PolygonClip(int surface, const POINT* points, int count, int dstX, int dstY, int bitmapId,
                 int srcX, int srcY, float opacity) {
    CD2DSurface* s = Drawing(surface);
    if (s == nullptr || points == nullptr || count < 3) return;
    ID2D1Bitmap* bitmap = s->GetBitmap(bitmapId);
    if (bitmap == nullptr) return;
    ComPtr<ID2D1PathGeometry> path;
    ComPtr<ID2D1GeometrySink> sink;
    if (FAILED(s->factory->CreatePathGeometry(path.Put())) || FAILED(path->Open(sink.Put()))) {
        return;
    }
    // The farthest corner sets how much of the bitmap is drawn: with dstX = 30 and the rightmost
    // point at 80, 50 columns are copied from srcX on.
    LONG farX = points[0].x, farY = points[0].y;
    sink->BeginFigure(D2D1::Point2F(float(points[0].x), float(points[0].y)),
                      D2D1_FIGURE_BEGIN_FILLED);
    for (int i = 1; i < count; ++i) {
        sink->AddLine(D2D1::Point2F(float(points[i].x), float(points[i].y)));
        farX = std::max(farX, points[i].x);
        farY = std::max(farY, points[i].y);
    }
    sink->EndFigure(D2D1_FIGURE_END_CLOSED);
    if (FAILED(sink->Close())) return;
    ComPtr<ID2D1Layer> layer;
    if (FAILED(s->target->CreateLayer(nullptr, layer.Put()))) return;
    const D2D1_LAYER_PARAMETERS params =
        D2D1::LayerParameters(D2D1::InfiniteRect(), path.Get(), D2D1_ANTIALIAS_MODE_PER_PRIMITIVE,
                              D2D1::IdentityMatrix(), opacity, nullptr, D2D1_LAYER_OPTIONS_NONE);
    // The layer masks the copy to the polygon and applies `opacity` to the result; a clip set by
    // ClipRect still holds.
    s->target->PushLayer(&params, layer.Get());
    DrawArea(*s, bitmap, float(dstX), float(dstY), float(farX - dstX), float(farY - dstY),
             float(srcX), float(srcY));
    s->target->PopLayer();
}

void DrawFontText(int surface, const ControlRecord& r, const char* text) {
    CD2DSurface* s = Drawing(surface);
    if (s == nullptr) return;
    TextLayout l;
    if (LayoutText(r, text, l) == 0) return;
    ID2D1Bitmap* font = s->GetBitmap(r.bitmap);
    if (font == nullptr) return;
    const D2D1_SIZE_U size = font->GetPixelSize();
    GlyphBlit blits[kMaxLaidOutChars];
    const int count = GlyphBlits(r, l, static_cast<int>(size.width), blits, kMaxLaidOutChars);
    // Rows stop at the bitmap's lower edge: with a font height of 16, srcY = 90 and a bitmap 100
    // high, 10 rows remain.
    const float rows = float(std::min(l.fontHeight, static_cast<int>(size.height) - r.srcY));
    const D2D1_RECT_F box =
        Rect(float(l.boxLeft), float(l.boxTop), float(l.boxRight), float(l.boxBottom));
    // Pushed before the transform is set, so the box is in window coordinates. It nests inside a
    // clip set by ClipRect and narrows it until the pop below.
    s->target->PushAxisAlignedClip(&box, D2D1_ANTIALIAS_MODE_ALIASED);
    if (!l.rotated) {
        for (int i = 0; i < count; ++i) {
            DrawArea(*s, font, float(blits[i].dst), float(l.glyphTop), float(blits[i].length), rows,
                     float(blits[i].srcX), float(r.srcY));
        }
    } else if (Library().makeRotateMatrix != nullptr) {
        // Glyph (along, down) lands at (box left + down, box bottom - along): a quarter turn
        // anticlockwise about the box's bottom-left corner.
        D2D1_MATRIX_3X2_F rotate{};
        Library().makeRotateMatrix(-90.0f, D2D1::Point2F(0.0f, 0.0f), &rotate);
        // The turn about the origin comes first, the move to the corner second. With boxLeft = 100
        // and boxBottom = 300, glyph point (20, 5) turns to (5, -20) and lands at (105, 280).
        const D2D1::Matrix3x2F turn =
            *D2D1::Matrix3x2F::ReinterpretBaseType(&rotate) *
            D2D1::Matrix3x2F::Translation(float(l.boxLeft), float(l.boxBottom));
        s->target->SetTransform(&turn);
        for (int i = 0; i < count; ++i) {
            DrawArea(*s, font, float(blits[i].dst), 0.0f, float(blits[i].length), rows,
                     float(blits[i].srcX), float(r.srcY));
        }
        const D2D1_MATRIX_3X2_F identity = D2D1::IdentityMatrix();
        // The transform belongs to the target and would turn every later drawing call as well.
        s->target->SetTransform(&identity);
    }
    s->target->PopAxisAlignedClip();
}

}  // namespace sv::d2d
