#pragma once
// Painters of the skin bitmaps (everything but the fonts).

#include "canvas.h"

namespace skingen {

// Paints bitmap `id` at zoom set `zoomSet` onto `c`, which has the bitmap's size. `alpha` says
// whether the bitmap keeps see-through parts. Returns false for an id it does not know.
bool PaintSkin(int id, int zoomSet, bool alpha, Canvas& c);

}  // namespace skingen
