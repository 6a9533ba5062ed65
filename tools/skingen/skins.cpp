#include "skins.h"

#include <algorithm>
#include <cmath>

#include "palette.h"
#include "ui/skin_table.h"

namespace skingen {
namespace {

constexpr double kScale[sv::kZoomSets] = {1.0, 1.35, 2.0};

// Lengths are designed at 100 % and scaled to the zoom set.
struct Units {
    double s = 1.0;
    int operator()(double v) const { return static_cast<int>(std::lround(v * s)); }
};

// A channel or panel background: brushed dark face, a lighter header band with a name well,
// grooves between sections and a dark seam on the right where strips meet.
void PaintBackground(Canvas& c, Units u, int sections, bool header) {
    const int w = c.Width(), h = c.Height();
    c.VGradient(0, 0, w, h, kPanelTop, kPanelBottom);
    // Fine horizontal brushing, deterministic.
    for (int y = 0; y < h; ++y) {
        const double a = ((y * 7919) % 13) / 13.0 * 0.05;
        c.HLine(0, w, y, kPanelEdgeLight, a);
    }
    if (header) {
        const int band = std::min(h / 4, u(22));
        c.VGradient(0, 0, w, band, {60, 64, 70}, {44, 47, 52});
        c.Bevel(u(4), u(4), w - u(4), band - u(4), kDisplay, false, 1);
        c.HLine(0, w, band, kPanelEdgeDark);
    }
    for (int i = 1; i < sections; ++i) {
        const int y = h * i / sections;
        c.HLine(u(3), w - u(3), y, kGroove);
        c.HLine(u(3), w - u(3), y + 1, kPanelEdgeLight, 0.5);
    }
    c.HLine(0, w, 0, kPanelEdgeLight);
    c.VLine(0, 0, h, kPanelEdgeLight, 0.7);
    c.VLine(w - 1, 0, h, kPanelEdgeDark);
    c.HLine(0, w, h - 1, kPanelEdgeDark);
}

// A strip of buttons: rows in pairs, the lit images above the unlit ones, one colour per column.
void PaintButtons(Canvas& c, Units u, double cellW, double cellH) {
    const int w = c.Width(), h = c.Height();
    c.Fill(0, 0, w, h, kPanelBottom);
    // Rounded, not truncated: the larger sets are rounded down from the 100 % size, so a strip
    // of two rows at 100 % is a little short of two rows at 135 % and must still hold two.
    const int cols = std::max(1, static_cast<int>(std::lround(w / (cellW * u.s))));
    const int rows = std::max(1, static_cast<int>(std::lround(h / (cellH * u.s))));
    const double cw = double(w) / cols, ch = double(h) / rows;
    const double inset = std::max(1.0, u.s), radius = 2.5 * u.s;
    for (int r = 0; r < rows; ++r) {
        const bool lit = r % 2 == 0;
        for (int k = 0; k < cols; ++k) {
            const Rgb colour = kButtonLit[(k + r / 2) % 6];
            const double x0 = k * cw + inset, y0 = r * ch + inset;
            const double x1 = (k + 1) * cw - inset, y1 = (r + 1) * ch - inset;
            c.RoundBox(x0 - 1, y0 - 1, x1 + 1, y1 + 1, radius + 1, kPanelEdgeDark, kPanelEdgeDark);
            if (lit) {
                c.RoundBox(x0, y0, x1, y1, radius, Scale(colour, 1.05), Scale(colour, 0.78));
                c.RoundBox(x0 + 1, y0 + 1, x1 - 1, y0 + (y1 - y0) * 0.45, radius, kWhite, colour,
                           0.22);
            } else {
                c.RoundBox(x0, y0, x1, y1, radius, Scale(kButtonOff, 1.15),
                           Scale(kButtonOff, 0.82));
                // A dim stripe of the button's colour tells its kind while it is off.
                const double cx = (x0 + x1) / 2, bar = std::max(2.0, 2 * u.s);
                c.RoundBox(cx - (x1 - x0) * 0.25, y1 - bar - 2 * u.s, cx + (x1 - x0) * 0.25,
                           y1 - 2 * u.s, bar / 2, Scale(colour, 0.5), Scale(colour, 0.5));
            }
        }
    }
}

// Level meter columns: even columns lit (green, amber near the top, red at the top), odd ones
// the unlit segments in the same places.
void PaintMeter(Canvas& c, Units u, bool dim) {
    const int w = c.Width(), h = c.Height();
    c.Fill(0, 0, w, h, kDisplay);
    const int col = std::max(3, u(6));
    const int seg = std::max(2, u(3));
    for (int x0 = 0, k = 0; x0 < w; x0 += col, ++k) {
        const bool lit = k % 2 == 0;
        for (int y = 0; y < h; y += seg) {
            const double pos = 1.0 - double(y) / h;  // 1 at the top
            Rgb colour = pos > 0.92 ? kRed : pos > 0.75 ? kAmber : kGreen;
            if (dim) colour = Scale(colour, 0.75);
            if (!lit) colour = Scale(colour, 0.16);
            c.Fill(x0 + 1, y, std::min(w, x0 + col - 1), std::min(h, y + seg - 1), colour);
        }
    }
}

// A vertical fader: the track (slot and scale ticks) in the left half, caps stacked in the right
// half, one per knob colour. With alpha the caps' surroundings are see-through.
void PaintFader(Canvas& c, Units u, bool alpha, bool dim) {
    const int w = c.Width(), h = c.Height();
    const int trackW = w / 2;
    c.Fill(0, 0, w, h, kPanelBottom);
    if (alpha) {
        for (int y = 0; y < h; ++y)
            for (int x = trackW; x < w; ++x)
                c.Set(x, y, {0, 0, 0}, 0.0);
    }
    const int slot = std::max(2, u(3));
    c.Bevel(trackW / 2 - slot / 2 - 1, u(4), trackW / 2 + slot / 2 + 1, h - u(4), kDisplay, false,
            1);
    for (int y = u(6); y < h - u(6); y += std::max(4, u(8))) {
        c.HLine(u(1), trackW / 2 - slot, y, kTick, 0.6);
        c.HLine(trackW / 2 + slot + 1, trackW - u(1), y, kTick, 0.6);
    }
    const Rgb caps[6] = {kWhite, kGrey, kRed, kAmber, kBlue, kGreen};
    const double capH = 20 * u.s, capPitch = 23 * u.s;
    for (int k = 0; k * capPitch + capH <= h; ++k) {
        Rgb face = caps[k % 6];
        if (dim) face = Scale(face, 0.7);
        const double x0 = trackW + u.s, x1 = w - u.s, y0 = k * capPitch + u.s;
        c.RoundBox(x0 + u.s, y0 + u.s, x1 + u.s * 0.5, y0 + capH + u.s, 2 * u.s, {0, 0, 0},
                   {0, 0, 0}, 0.45);
        c.RoundBox(x0, y0, x1, y0 + capH, 2 * u.s, Scale(face, 1.0), Scale(face, 0.62));
        c.HLine(static_cast<int>(x0 + u.s), static_cast<int>(x1 - u.s),
                static_cast<int>(y0 + capH / 2), kPanelEdgeDark);
    }
    if (!alpha) c.Opaque();
}

// A horizontal slider: track across the top half, knobs side by side in the bottom half.
void PaintSlider(Canvas& c, Units u, bool alpha) {
    const int w = c.Width(), h = c.Height();
    const int half = h / 2;
    c.Fill(0, 0, w, h, kPanelBottom);
    if (alpha) {
        for (int y = half; y < h; ++y)
            for (int x = 0; x < w; ++x)
                c.Set(x, y, {0, 0, 0}, 0.0);
    }
    const int slot = std::max(2, u(3));
    c.Bevel(u(4), half / 2 - slot / 2 - 1, w - u(4), half / 2 + slot / 2 + 1, kDisplay, false, 1);
    for (int x = u(6); x < w - u(6); x += std::max(4, u(10)))
        c.VLine(x, u(3), u(7), kTick, 0.6);
    const Rgb caps[4] = {kWhite, kAmber, kBlue, kGreen};
    const double capW = 12 * u.s, pitch = 14 * u.s;
    for (int k = 0; k * pitch + capW <= w; ++k) {
        const double x0 = k * pitch + u.s, y0 = half + u.s, y1 = h - u.s;
        c.RoundBox(x0, y0, x0 + capW, y1, 2 * u.s, caps[k % 4], Scale(caps[k % 4], 0.6));
        c.VLine(static_cast<int>(x0 + capW / 2), static_cast<int>(y0 + u.s),
                static_cast<int>(y1 - u.s), kPanelEdgeDark);
    }
    if (!alpha) c.Opaque();
}

// Scroll bar pieces in cells of 14 x 14 (at 100 %), as the control list cuts them. Top half, the
// horizontal bar: the thumb in row 0 (its left cap from half a cell in, a plain middle cell, its
// right cap ending half a cell into the third cell) and the track in row 1 (left cap, plain
// tile, right cap). Bottom half, the vertical bar: the same with rows and columns swapped.
void PaintScrollbar(Canvas& c, Units u, bool) {
    const int w = c.Width(), h = c.Height();
    c.Fill(0, 0, w, h, kPanelBottom);
    const double k = 14 * u.s;
    const Rgb track{20, 22, 25}, thumbTop{118, 124, 132}, thumbBottom{84, 89, 96};
    const double inset = std::max(1.0, u.s);
    for (int vertical = 0; vertical < 2; ++vertical) {
        const double oy = vertical ? h / 2 : 0;
        auto box = [&](double a0, double b0, double a1, double b1, double r, Rgb top, Rgb bottom) {
            if (vertical) {
                c.RoundBox(b0, oy + a0, b1, oy + a1, r, top, bottom);
            } else {
                c.RoundBox(a0, oy + b0, a1, oy + b1, r, top, bottom);
            }
        };
        // Track: cells 0..3 of the second row (column).
        box(inset, k + inset, 3 * k - inset, 2 * k - inset, k / 2 - inset, Scale(track, 0.8),
            track);
        // Thumb: from half a cell to two and a half cells of the first row (column).
        box(k / 2 + inset, inset + u.s, 2.5 * k - inset, k - inset - u.s, k / 2 - inset - u.s,
            thumbTop, thumbBottom);
    }
}

// Bus name plates: rows of tabs, each row a bus colour.
void PaintBusNames(Canvas& c, Units u) {
    const int w = c.Width(), h = c.Height();
    c.Fill(0, 0, w, h, kPanelBottom);
    const int rows = 6;
    for (int r = 0; r < rows; ++r) {
        const double y0 = double(h) * r / rows, y1 = double(h) * (r + 1) / rows;
        const Rgb colour = kButtonLit[r % 6];
        c.RoundBox(u.s, y0 + u.s, w - u.s, y1 - u.s, 2 * u.s, Scale(colour, 0.55),
                   Scale(colour, 0.35));
        c.HLine(u(2), w - u(2), static_cast<int>(y0 + u.s + 1), colour, 0.6);
    }
}

// Bus colour stripes: a vertical band per bus kind, stacked.
void PaintBusStripes(Canvas& c) {
    const int w = c.Width(), h = c.Height();
    const int bands = 6;
    for (int k = 0; k < bands; ++k) {
        const int y0 = h * k / bands, y1 = h * (k + 1) / bands;
        c.HGradient(0, y0, w, y1, Scale(kButtonLit[k], 0.85), Scale(kButtonLit[k], 0.5));
    }
}

// Routing matrix cells: the empty cell, then cells lit at rising levels, then muted ones.
void PaintMatrixFields(Canvas& c, Units u) {
    const int w = c.Width(), h = c.Height();
    c.Fill(0, 0, w, h, kPanelEdgeDark);
    const double cw = 23.3 * u.s, chh = 13 * u.s;
    const int cols = static_cast<int>(w / cw), rows = static_cast<int>(h / chh);
    for (int r = 0; r < rows; ++r) {
        for (int k = 0; k < cols; ++k) {
            const double x0 = k * cw + 1, y0 = r * chh + 1;
            Rgb face = kButtonOff;
            if (r == 1) face = Mix(Scale(kGreen, 0.35), kGreen, double(k) / std::max(1, cols - 1));
            if (r == 2) face = Mix(Scale(kAmber, 0.35), kAmber, double(k) / std::max(1, cols - 1));
            if (r == 3) face = Scale(kRed, 0.6);
            if (r >= 4) face = Scale(kBlue, 0.5 + 0.05 * k);
            c.RoundBox(x0, y0, x0 + cw - 2, y0 + chh - 2, 1.5 * u.s, Scale(face, 1.1),
                       Scale(face, 0.8));
        }
    }
}

}  // namespace

bool PaintSkin(int id, int zoomSet, bool alpha, Canvas& c) {
    const Units u{kScale[zoomSet]};
    switch (id) {
        case sv::BMP_BACK_CHAN_IN_PB:
        case sv::BMP_BACK_CHAN_OUT: PaintBackground(c, u, 4, true); return true;
        case sv::BMP_BACK_CHAN_TOP: PaintBackground(c, u, 2, true); return true;
        case sv::BMP_BACK_FUNCT_SET:
        case sv::BMP_BACK_FUNCT_EQU:
        case sv::BMP_BACK_FUNCT_DYN:
        case sv::BMP_BACK_REVERB:
        case sv::BMP_BACK_ECHO: PaintBackground(c, u, 3, true); return true;
        case sv::BMP_BACK_CONTROL_STRIP:
        case sv::BMP_BACK_PANELS: PaintBackground(c, u, 6, false); return true;
        case sv::BMP_BACK_CONTROL_ROOM: PaintBackground(c, u, 3, false); return true;
        case sv::BMP_BUTTONS_MUTE_SOLO:
        case sv::BMP_BUTTONS_MUTE_SOLO_OUT_UNSEL: PaintButtons(c, u, 26, 16); return true;
        case sv::BMP_BUTTONS_SIDEBAR:
        case sv::BMP_BUTTONS_SIDEBAR_OUT_UNSEL: PaintButtons(c, u, 20, 14.5); return true;
        case sv::BMP_BUTTONS_FUNCT_SETTINGS: PaintButtons(c, u, 38, 18); return true;
        case sv::BMP_BUTTONS_CONTROL_STRIP_MAIN:
        case sv::BMP_BUTTONS_CONTROL_STRIP: PaintButtons(c, u, 34, 20); return true;
        case sv::BMP_BUTTONS_CONTROL_ROOM: PaintButtons(c, u, 34, 27); return true;
        case sv::BMP_LEVEL_METER: PaintMeter(c, u, false); return true;
        case sv::BMP_LEVEL_METER_OUT_UNSEL: PaintMeter(c, u, true); return true;
        case sv::BMP_FADER_WHITE: PaintFader(c, u, alpha, false); return true;
        case sv::BMP_FADER_WHITE_OUT_UNSEL: PaintFader(c, u, alpha, true); return true;
        case sv::BMP_SLIDER_REVERB: PaintSlider(c, u, alpha); return true;
        case sv::BMP_SCROLLBAR_HOR: PaintScrollbar(c, u, alpha); return true;
        case sv::BMP_BUS_NAMES: PaintBusNames(c, u); return true;
        case sv::BMP_BUS_STRIPES: PaintBusStripes(c); return true;
        case sv::BMP_MATRIX_FIELDS: PaintMatrixFields(c, u); return true;
        default: return false;
    }
}

}  // namespace skingen
