#pragma once
// The per-zoom geometry the snapshot and layout preset panels share: their sizes, and button
// cells cut from the control-strip button bitmap of the zoom. Positions are designed at 100 %
// and scaled to each zoom by the panel's own width and height, so a layout always fits the
// panel's expanded height. GUI thread only.

#include <algorithm>
#include <cmath>

#include "ui/control_record.h"
#include "ui/skin_table.h"

namespace sv::preset_panel {

inline constexpr int kPanelWidth[kZoomSets] = {92, 124, 182};
inline constexpr int kCollapsedHeight[kZoomSets] = {20, 26, 29};

// Turns 100 % positions into the positions of one zoom.
class Cells {
public:
    Cells(int zoom, int expandedHeight0, int expandedHeight)
        : zoom_(zoom),
          sx_(double(kPanelWidth[zoom]) / kPanelWidth[0]),
          sy_(double(expandedHeight) / expandedHeight0) {
        const double s = zoom == 0 ? 1.0 : zoom == 1 ? 1.35 : 2.0;
        const SkinSize strip = SkinBitmapSize(BMP_BUTTONS_CONTROL_STRIP, zoom);
        const int cols = std::max(1, static_cast<int>(std::lround(strip.width / (34 * s))));
        const int rows = std::max(1, static_cast<int>(std::lround(strip.height / (20 * s))));
        cw_ = double(strip.width) / cols;
        ch_ = double(strip.height) / rows;
    }
    int X(double v) const { return static_cast<int>(std::lround(v * sx_)); }
    int Y(double v) const { return static_cast<int>(std::lround(v * sy_)); }

    // A button drawn from column `column` of the button bitmap (lit above unlit).
    ControlLayout Button(int id, int column, double x, double y, double w) const {
        ControlLayout r;
        r.id = id;
        r.bitmap = BMP_BUTTONS_CONTROL_STRIP;
        r.srcX = static_cast<int>(std::lround(column * cw_));
        r.srcY = 0;
        r.x = X(x);
        r.y = Y(y);
        r.w = std::min(X(w), static_cast<int>(cw_));
        r.h = static_cast<int>(std::lround(ch_)) - 1;
        return r;
    }
    // A text field in white proportional glyphs drawn over the panel, as high as the font.
    ControlLayout Text(int id, double x, double y, double w) const {
        ControlLayout r;
        r.id = id;
        r.bitmap = BMP_FONTS_ALPHA;
        r.srcY = FONT_ALPHA_WHITE * kAlphaFontPitch[zoom_];
        r.x = X(x);
        r.y = Y(y);
        r.w = X(w);
        r.h = kFontHeights[zoom_];
        return r;
    }

private:
    int zoom_ = 0;
    double sx_ = 1.0;
    double sy_ = 1.0;
    double cw_ = 34.0;
    double ch_ = 20.0;
};

}  // namespace sv::preset_panel
