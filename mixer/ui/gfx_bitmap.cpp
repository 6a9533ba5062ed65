/*
 * Turns a bitmap resource into corrected 32-bit pixels, and those pixels into a DIB section.
 * FindBitmapRow yields the resource name and alpha flag, LoadSkinPixels reads and corrects the
 * image, and CreateSkinDib copies the result into memory that GDI can draw from. Both image steps
 * describe their pixels through TopDown32, so row 0 is the top row throughout.
 */
#include "ui/gfx_bitmap.h"

#include <cstring>

#include "ui/gdi_owners.h"
#include "ui/gfx_math.h"

namespace sv {

const BitmapNameRow* FindBitmapRow(int zoomSet, int bitmapId) {
    if (zoomSet < 0 || zoomSet >= kZoomSets || bitmapId < 0) return nullptr;
    for (const BitmapNameRow& row : g_BitmapNames[zoomSet]) {
        if (row.id == bitmapId) return &row;
    }
    return nullptr;
}

static BITMAPINFO TopDown32(int width, int height) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    // The negative height asks for top-down rows, so pixel (x, y) sits at index y * width + x.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    return info;
}

int LoadSkinPixels(const char* name, int hasAlpha, int brightness, SkinPixels& out) {
    out = SkinPixels{};
    UniqueBitmap bitmap(static_cast<HBITMAP>(
        ::LoadImageA(::GetModuleHandleA(nullptr), name, IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION)));
    if (!bitmap) return 0;
    BITMAP info{};
    if (::GetObjectA(bitmap.Get(), sizeof(info), &info) != sizeof(info)) return 0;
    if (info.bmWidth <= 0 || info.bmHeight <= 0 || info.bmWidth > 16384 || info.bmHeight > 16384) {
        return 0;
    }
    out.width = info.bmWidth;
    out.height = info.bmHeight;
    out.pixels.resize(static_cast<size_t>(out.width) * out.height);
    BITMAPINFO request = TopDown32(out.width, out.height);
    UniqueMemDC screen(::CreateCompatibleDC(nullptr));
    if (!screen || ::GetDIBits(screen.Get(), bitmap.Get(), 0, static_cast<UINT>(out.height),
                               out.pixels.data(), &request, DIB_RGB_COLORS) == 0) {
        // Either call can fail after the buffer has been sized, so the caller gets an empty image
        // rather than blank pixels.
        out = SkinPixels{};
        return 0;
    }
    for (std::uint32_t& p : out.pixels) {
        if (hasAlpha) {
            p = BrightnessCorrectPremultiplied(p, brightness);
        } else {
            // A 24-bit image brings no alpha in the top byte, so it is set to 255 before the
            // correction.
            p = BrightnessCorrectPixel(p | 0xFF000000u, brightness);
        }
    }
    return 1;
}

HBITMAP CreateSkinDib(const SkinPixels& pixels, void** bits) {
    BITMAPINFO info = TopDown32(pixels.width, pixels.height);
    void* memory = nullptr;
    HBITMAP dib = ::CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &memory, nullptr, 0);
    if (dib == nullptr || memory == nullptr) {
        if (dib != nullptr) ::DeleteObject(dib);
        return nullptr;
    }
    std::memcpy(memory, pixels.pixels.data(), pixels.pixels.size() * sizeof(std::uint32_t));
    ::GdiFlush();
    if (bits != nullptr) *bits = memory;
    return dib;
}

}  // namespace sv
