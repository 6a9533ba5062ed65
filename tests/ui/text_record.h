#pragma once
// The text control record the drawing tests hand to GfxDrawText.

#include <cstdint>

#include "ui/control_record.h"

namespace sv {

inline ControlRecord TextRecord(int x, int y, int w, int h, std::uint32_t flags, int bitmap = 0,
                                int srcY = 0) {
    ControlRecord r;
    r.id = 1;
    r.type = 7;
    r.bitmap = bitmap;
    r.srcY = srcY;
    r.x = x;
    r.y = y;
    r.w = w;
    r.h = h;
    r.flags = flags;
    return r;
}

}  // namespace sv
