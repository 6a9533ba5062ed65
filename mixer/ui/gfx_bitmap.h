#pragma once
// Loading of skin bitmaps from the program's resources, shared by both back ends: the name
// table lookup and the pixels as a top-down 32-bit image, brightness-corrected.

#include <windows.h>

#include <cstdint>
#include <vector>

#include "ui/skin_table.h"

namespace sv {

// The name table row of `bitmapId` at `zoomSet`, or null.
const BitmapNameRow* FindBitmapRow(int zoomSet, int bitmapId);

struct SkinPixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> pixels;  // top-down rows, 0xAARRGGBB, premultiplied when alpha
};

// Loads the bitmap resource `name` of the running program into `out` and corrects every pixel
// for `brightness`; 24-bit images come out opaque. Returns 1, or 0 when there is no such
// resource.
int LoadSkinPixels(const char* name, int hasAlpha, int brightness, SkinPixels& out);

// A 32-bit top-down DIB section holding `pixels`; `bits` receives its pixel memory.
HBITMAP CreateSkinDib(const SkinPixels& pixels, void** bits);

}  // namespace sv
