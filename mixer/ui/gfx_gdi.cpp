// GDI back end: device contexts registered for the length of a paint, and per zoom set a cache
// of skin bitmaps, each selected into its own memory context so a draw is one blit.

#include <windows.h>

#include <algorithm>
#include <vector>

#include "ui/gdi_owners.h"
#include "ui/gfx.h"
#include "ui/gfx_backends.h"
#include "ui/gfx_bitmap.h"
#include "ui/gfx_math.h"

namespace sv::gdi {
namespace {

constexpr int kCacheEntries = 60;

struct DcSlot {
    HDC dc = nullptr;
    int zoomSet = 0;
};

// One bitmap sitting in its own memory context. `previous` is the context's original bitmap;
// `bits` points into the memory of `bitmap` and dies with it. Unused entries have id -1.
struct CacheEntry {
    int id = -1;
    UniqueMemDC dc;
    UniqueBitmap bitmap;
    HGDIOBJ previous = nullptr;
    int hasAlpha = 0;
    int width = 0;
    int height = 0;
    void* bits = nullptr;

    void Free() {
        // GDI does not delete a bitmap that is still selected, so the original one goes back
        // before the context and the bitmap are released.
        if (dc && previous != nullptr) ::SelectObject(dc.Get(), previous);
        previous = nullptr;
        dc.Reset();
        bitmap.Reset();
        bits = nullptr;
        id = -1;
    }
};

struct BitmapCache {
    CacheEntry entries[kCacheEntries];
    int count = 0;
    int lastId = -1;
    int lastIndex = -1;
};

DcSlot g_DcSlots[kGfxSlots];
BitmapCache g_Caches[kZoomSets];

int LoadInto(CacheEntry& e, HDC target, int zoomSet, int bitmapId) {
    const BitmapNameRow* row = FindBitmapRow(zoomSet, bitmapId);
    if (row == nullptr) return 0;
    SkinPixels pixels;
    if (LoadSkinPixels(row->name, row->hasAlpha, g_BrightnessCorrection, pixels) == 0) return 0;
    e.dc.Reset(::CreateCompatibleDC(target));
    e.bitmap.Reset(CreateSkinDib(pixels, &e.bits));
    if (!e.dc || !e.bitmap) {
        e.Free();
        return 0;
    }
    e.previous = ::SelectObject(e.dc.Get(), e.bitmap.Get());
    e.id = bitmapId;
    e.hasAlpha = row->hasAlpha;
    e.width = pixels.width;
    e.height = pixels.height;
    return 1;
}

// The cached bitmap `bitmapId` of the context's zoom set, loaded on first use; null for an
// unknown id or when the zoom set's cache is full.
CacheEntry* LoadGdiBitmap(HDC hdc, int bitmapId) {
    if (bitmapId < 0) return nullptr;
    const int zoomSet = ZoomSetOf(hdc);
    BitmapCache& cache = g_Caches[zoomSet];
    // Negative ids were turned away above because lastId is -1 while nothing is remembered. The
    // pointers returned here stay good until FreeBitmapCaches, as the entries never move.
    if (cache.lastId == bitmapId) return &cache.entries[cache.lastIndex];
    for (int i = 0; i < cache.count; ++i) {
        if (cache.entries[i].id == bitmapId) {
            cache.lastId = bitmapId;
            cache.lastIndex = i;
            return &cache.entries[i];
        }
    }
    if (cache.count >= kCacheEntries) return nullptr;
    CacheEntry& e = cache.entries[cache.count];
    if (LoadInto(e, hdc, zoomSet, bitmapId) == 0) return nullptr;
    cache.lastId = bitmapId;
    // count grows only after a successful load, so every entry below it is usable and a failed one
    // is tried again at the next call.
    cache.lastIndex = cache.count++;
    return &e;
}

// Cuts a copy of w x h pixels from (srcX, srcY) to the source bitmap, moving the destination
// with it: AlphaBlend refuses a source outside its bitmap, and BitBlt would copy garbage.
bool FitSource(const CacheEntry& e, int& dstX, int& dstY, int& w, int& h, int& srcX, int& srcY) {
    // A negative source start shifts the copy: srcX = -3, dstX = 10 and w = 20 become srcX = 0,
    // dstX = 13 and w = 17. The far side is then cut to the bitmap, to 15 columns if it is 15
    // wide; false means nothing is left.
    if (srcX < 0) {
        dstX -= srcX;
        w += srcX;
        srcX = 0;
    }
    if (srcY < 0) {
        dstY -= srcY;
        h += srcY;
        srcY = 0;
    }
    w = std::min(w, e.width - srcX);
    h = std::min(h, e.height - srcY);
    return w > 0 && h > 0;
}

void Blit(HDC hdc, const CacheEntry& e, int dstX, int dstY, int w, int h, int srcX, int srcY,
          DWORD rasterOp) {
    if (!FitSource(e, dstX, dstY, w, h, srcX, srcY)) return;
    if (e.hasAlpha) {
        // Constant alpha 255 leaves the strength to each pixel's own alpha, and AC_SRC_ALPHA
        // expects premultiplied colours, as LoadSkinPixels delivers them. rasterOp plays no part
        // on this path.
        BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
        ::AlphaBlend(hdc, dstX, dstY, w, h, e.dc.Get(), srcX, srcY, w, h, blend);
    } else {
        ::BitBlt(hdc, dstX, dstY, w, h, e.dc.Get(), srcX, srcY, rasterOp);
    }
}

void PenLine(HDC hdc, int width, COLORREF colour, int x0, int y0, int x1, int y1) {
    UniquePen pen(::CreatePen(PS_SOLID, width, colour));
    if (!pen) return;
    SelectedObject selected(hdc, pen.Get());
    ::MoveToEx(hdc, x0, y0, nullptr);
    ::LineTo(hdc, x1, y1);
}

// A 32-bit top-down DIB section selected into a memory context, for pixel work.
struct ScratchDib {
    UniqueMemDC dc;
    UniqueBitmap bitmap;
    std::uint32_t* bits = nullptr;
    HGDIOBJ previous = nullptr;

    ScratchDib(HDC target, int width, int height) {
        SkinPixels blank;
        blank.width = width;
        blank.height = height;
        blank.pixels.assign(static_cast<size_t>(width) * height, 0u);
        void* memory = nullptr;
        bitmap.Reset(CreateSkinDib(blank, &memory));
        dc.Reset(::CreateCompatibleDC(target));
        bits = static_cast<std::uint32_t*>(memory);
        if (dc && bitmap) previous = ::SelectObject(dc.Get(), bitmap.Get());
    }
    ~ScratchDib() {
        // Members are destroyed in reverse order, the bitmap before the context, so it has to be
        // deselected here first.
        if (dc && previous != nullptr) ::SelectObject(dc.Get(), previous);
    }
    ScratchDib(const ScratchDib&) = delete;
    ScratchDib& operator=(const ScratchDib&) = delete;
    bool Ok() const { return dc && bitmap && bits != nullptr; }
};

// Adds the source to what its alpha lets through of the target, with + 127 rounding to the nearest
// value. For source alpha 128 and red 64 over red 200: inv = 127, (200 * 127 + 127) / 255 = 100,
// and 64 + 100 = 164. The result is opaque, and the clamp catches a colour larger than its alpha
// allows.
std::uint32_t BlendPremultiplied(std::uint32_t src, std::uint32_t dst) {
    const std::uint32_t inv = 255u - (src >> 24);
    std::uint32_t out = 0xFF000000u;
    for (int shift = 0; shift < 24; shift += 8) {
        const std::uint32_t c =
            ((src >> shift) & 0xFFu) + (((dst >> shift) & 0xFFu) * inv + 127u) / 255u;
        out |= std::min(c, 255u) << shift;
    }
    return out;
}

// Rotated text: the glyphs are laid out in a scratch image along its width, then turned by a
// quarter to read upwards and merged into the target's box pixel by pixel.
void DrawRotatedText(HDC hdc, const ControlRecord& r, const TextLayout& l, const CacheEntry& font,
                     const GlyphBlit* blits, int count) {
    // The text reads upwards, so the control's height is the length of the run. The run image is
    // along x across pixels, the box image across x along.
    const int along = r.h, across = r.w;
    if (along <= 0 || across <= 0) return;
    ScratchDib run(hdc, along, across);
    ScratchDib box(hdc, across, along);
    if (!run.Ok() || !box.Ok()) return;
    for (int i = 0; i < count; ++i) {
        ::BitBlt(run.dc.Get(), blits[i].dst, 0, blits[i].length,
                 std::min(across, font.height - r.srcY), font.dc.Get(), blits[i].srcX, r.srcY,
                 SRCCOPY);
    }
    ::BitBlt(box.dc.Get(), 0, 0, across, along, hdc, l.boxLeft, l.boxTop, SRCCOPY);
    ::GdiFlush();
    // Only positions where a glyph was copied change; the rest of the box keeps its pixels.
    std::vector<unsigned char> covered(static_cast<size_t>(along), 0);
    for (int i = 0; i < count; ++i) {
        for (int p = blits[i].dst; p < blits[i].dst + blits[i].length; ++p) {
            if (p >= 0 && p < along) covered[static_cast<size_t>(p)] = 1;
        }
    }
    const bool blend = l.transparent && font.hasAlpha;
    for (int p = 0; p < along; ++p) {
        if (!covered[static_cast<size_t>(p)]) continue;
        for (int q = 0; q < across; ++q) {
            // Run column p becomes row along - 1 - p of the box, and run row q its column q: with
            // along = 50, pixel (0, 3) goes to the bottom row, 49, at column 3. Both images are
            // accessed through their memory, which is why the queued copies were flushed above.
            const std::uint32_t src = run.bits[static_cast<size_t>(q) * along + p];
            std::uint32_t& dst = box.bits[static_cast<size_t>(along - 1 - p) * across + q];
            dst = blend ? BlendPremultiplied(src, dst) : (src | 0xFF000000u);
        }
    }
    ::BitBlt(hdc, l.boxLeft, l.boxTop, across, along, box.dc.Get(), 0, 0, SRCCOPY);
}

}  // namespace

// An unregistered context counts as zoom set 0, so RegisterDC has to come before the first draw at
// any other zoom.
int ZoomSetOf(HDC hdc) {
    const int slot = FindDC(hdc);
    return slot < 0 ? 0 : g_DcSlots[slot].zoomSet;
}

int FindDC(HDC hdc) {
    if (hdc == nullptr) return -1;
    for (int i = 0; i < kGfxSlots; ++i) {
        if (g_DcSlots[i].dc == hdc) return i;
    }
    return -1;
}

void RegisterDC(HDC hdc, int zoomSet) {
    if (hdc == nullptr) return;
    const int zoom = zoomSet >= 0 && zoomSet < kZoomSets ? zoomSet : 0;
    const int known = FindDC(hdc);
    if (known >= 0) {
        g_DcSlots[known].zoomSet = zoom;
        return;
    }
    for (DcSlot& slot : g_DcSlots) {
        if (slot.dc == nullptr) {
            slot = {hdc, zoom};
            return;
        }
    }
}

void UnregisterDC(HDC hdc) {
    const int slot = FindDC(hdc);
    if (slot >= 0) g_DcSlots[slot] = DcSlot{};
}

void FreeBitmapCaches() {
    for (BitmapCache& cache : g_Caches) {
        for (int i = 0; i < cache.count; ++i)
            cache.entries[i].Free();
        // Resetting lastId matters as much as count: the shortcut in LoadGdiBitmap would otherwise
        // hand out a freed entry.
        cache.count = 0;
        cache.lastId = -1;
        cache.lastIndex = -1;
    }
}

void ClipRect(HDC hdc, int left, int top, int right, int bottom) {
    const PixelRect box = GdiClipBox(left, top, right, bottom);
    UniqueRgn region(::CreateRectRgn(box.left, box.top, box.right, box.bottom));
    // Windows copies the region, so it can be deleted on return. The new clip replaces the old
    // one.
    if (region) ::SelectClipRgn(hdc, region.Get());
}

void ResetClip(HDC hdc) {
    ::SelectClipRgn(hdc, nullptr);
}

void FillRect(HDC hdc, int left, int top, int right, int bottom, COLORREF colour) {
    UniqueBrush brush(::CreateSolidBrush(colour));
    if (!brush) return;
    const RECT rect{left, top, right, bottom};
    ::FillRect(hdc, &rect, brush.Get());
}

void Line(HDC hdc, int x0, int y0, int x1, int y1, COLORREF colour) {
    PenLine(hdc, GdiLineWidth(ZoomSetOf(hdc)), colour, x0, y0, x1, y1);
}

void TriangleMarker(HDC hdc, int x, int y, COLORREF colour) {
    MarkerSegment segments[kMarkerSegments];
    // Scale 1 and one-pixel pens at every zoom set, unlike Line, whose width is worked out from
    // the zoom set.
    TriangleMarkerSegments(x, y, 1, segments);
    for (const MarkerSegment& s : segments) {
        PenLine(hdc, 1, s.black ? RGB(0, 0, 0) : colour, s.x0, s.y0, s.x1, s.y1);
    }
}

void DrawBitmap(HDC hdc, int dstX, int dstY, int w, int h, int bitmapId, int srcX, int srcY,
                DWORD rasterOp) {
    const CacheEntry* e = LoadGdiBitmap(hdc, bitmapId);
    if (e != nullptr) Blit(hdc, *e, dstX, dstY, w, h, srcX, srcY, rasterOp);
}

void PolygonClip(HDC hdc, const POINT* points, int count, int dstX, int dstY, int bitmapId,
                 int srcX, int srcY) {
    if (points == nullptr || count < 3) return;
    const CacheEntry* e = LoadGdiBitmap(hdc, bitmapId);
    if (e == nullptr) return;
    const int saved = ::SaveDC(hdc);
    if (saved == 0) return;
    // The polygon narrows the clip already set (the list's area) rather than replacing it.
    UniqueRgn current(::CreateRectRgn(0, 0, 0, 0));
    const int hasClip = current ? ::GetClipRgn(hdc, current.Get()) : 0;
    // GetClipRgn gives 1 only when a clip is set; otherwise there is nothing to intersect and the
    // polygon alone becomes the clip.
    if (::BeginPath(hdc) && ::Polygon(hdc, points, count) && ::EndPath(hdc) &&
        ::SelectClipPath(hdc, hasClip == 1 ? RGN_AND : RGN_COPY)) {
        Blit(hdc, *e, dstX, dstY, 100, 100, srcX, srcY, SRCCOPY);
    }
    ::RestoreDC(hdc, saved);
}

void DrawFontText(HDC hdc, const ControlRecord& r, const char* text) {
    TextLayout layout;
    if (LayoutText(r, text, layout) == 0) return;
    const CacheEntry* font = LoadGdiBitmap(hdc, r.bitmap);
    if (font == nullptr) return;
    GlyphBlit blits[kMaxLaidOutChars];
    const int count = GlyphBlits(r, layout, font->width, blits, kMaxLaidOutChars);
    if (layout.rotated) {
        DrawRotatedText(hdc, r, layout, *font, blits, count);
        return;
    }
    // No clip is set for the box here, so the rows are cut at its bottom: glyphTop = 100,
    // boxBottom = 110 and a font height of 16 give 10 rows.
    const int rows = std::min(layout.fontHeight, layout.boxBottom - layout.glyphTop);
    // SRCAND combines glyph and target bit by bit: white glyph pixels leave the target as it is
    // and black ones turn it black. Only the branch that copies without blending uses it.
    const DWORD rop = (r.flags & CTL_FLAG_DIMMED) != 0 ? SRCAND : SRCCOPY;
    for (int i = 0; i < count; ++i) {
        if (layout.transparent && font->hasAlpha) {
            Blit(hdc, *font, blits[i].dst, layout.glyphTop, blits[i].length, rows, blits[i].srcX,
                 r.srcY, SRCCOPY);
        } else {
            // Not done through Blit, which would blend a font with alpha: text that is not
            // transparent has to overwrite its background, and `rop` has to take effect.
            int dstX = blits[i].dst, dstY = layout.glyphTop, w = blits[i].length, h = rows;
            int srcX = blits[i].srcX, srcY = r.srcY;
            if (FitSource(*font, dstX, dstY, w, h, srcX, srcY)) {
                ::BitBlt(hdc, dstX, dstY, w, h, font->dc.Get(), srcX, srcY, rop);
            }
        }
    }
}

// Loads the bitmap into the cache if needed; 0 also stands for an id that can't be loaded.
int HasAlpha(HDC hdc, int bitmapId) {
    const CacheEntry* e = LoadGdiBitmap(hdc, bitmapId);
    return e != nullptr ? e->hasAlpha : 0;
}

}  // namespace sv::gdi
