#pragma once
// The bitmap fonts of the skin: proportional glyphs (FontsAlpha, with their glyph tables) and
// fixed-width glyph cells (FontsOpaque), rasterised from the given font files at the height of
// each zoom set.

#include <array>
#include <cstdint>
#include <string>

#include "canvas.h"
#include "ui/skin_table.h"

namespace skingen {

using GlyphTable = std::array<std::int16_t, sv::kGlyphEntries>;

// Paints the zoom set's FontsAlpha (proportional) into `alpha` and fills `table`; paints the
// fixed-width cells of FontsOpaque into `opaque`. Returns false with `error` set when a font
// cannot be read or the glyphs do not fit the bitmap.
bool BuildFonts(const std::string& proportionalFont, const std::string& fixedFont, int zoomSet,
                Canvas& alpha, Canvas& opaque, GlyphTable& table, std::string& error);

}  // namespace skingen
