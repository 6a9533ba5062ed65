#include "skins.h"

#include <algorithm>
#include <cmath>

#include "palette.h"
#include "ui/skin_table.h"
#include "views/fader_scales.h"
#include "views/strip_geometry.h"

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

// One channel strip's face at (x0, 0), width w: the wells the strip's texts and meters sit in,
// the pan knob's cap, grooves between the sections and the dB ticks beside the meters. The
// places come from the strip's own geometry, so the controls land on their artwork.
void PaintStripFace(Canvas& c, int zoom, int x0, int w, int h, bool narrow, bool output,
                    double dim) {
    namespace st = sv::strip;
    const st::ZoomGeometry& g = st::Geometry(zoom);
    auto S = [zoom](double v) { return st::Scaled(zoom, v); };
    auto D = [dim](Rgb col) { return Scale(col, dim); };
    c.VGradient(x0, 0, x0 + w, h, D(kPanelTop), D(kPanelBottom));
    for (int y = 0; y < h; ++y) {
        const double a = ((y * 7919) % 13) / 13.0 * 0.05;
        c.HLine(x0, x0 + w, y, kPanelEdgeLight, a);
    }
    auto well = [&](int x, int y, int ww, int hh) {
        c.Bevel(x0 + x, y, x0 + x + ww, y + hh, kDisplay, false, 1);
    };
    auto groove = [&](int y) {
        c.HLine(x0 + S(3), x0 + w - S(3), y, kGroove);
        c.HLine(x0 + S(3), x0 + w - S(3), y + 1, kPanelEdgeLight, 0.4);
    };
    // Name plate and section grooves.
    if (!narrow)
        well(S(st::kNameWell.x), S(st::kNameWell.y), w - 2 * S(st::kNameWell.x),
             S(st::kNameWell.h));
    groove(S(14));
    groove(S(27));
    groove(S(45));
    groove(S(64));
    // The pan knob's cap: a dark ring with a lighter face, and its value well.
    const double kw = S(st::kPanKnob.w);
    const double kx = narrow ? (w - kw) / 2.0 : S(st::kPanKnob.x);
    const double cx = x0 + kx + kw / 2.0, cy = S(st::kPanKnob.y) + kw / 2.0;
    c.Disc(cx + 0.5, cy + 0.8, kw / 2.0, {0, 0, 0}, 0.5);
    c.Disc(cx, cy, kw / 2.0, kPanelEdgeDark);
    c.Disc(cx, cy, kw / 2.0 - 1.2, D({88, 93, 100}));
    c.Disc(cx - kw * 0.08, cy - kw * 0.1, kw / 2.0 - 3.0, D({70, 74, 80}));
    if (!narrow) well(S(st::kPanWell.x), S(st::kPanWell.y), S(st::kPanWell.w), S(st::kPanWell.h));
    // Meter well with dB ticks on the right at the fader law's places.
    const int bottom = g.trackBottom + g.meterOffset;
    const int top = bottom - g.barMaxTwo - S(9);
    const int mx = narrow ? S(2) : S(st::kMeterX) - S(3);
    const int mw = narrow ? w - 2 * S(2) : w - mx - S(2);
    well(mx, top, mw, bottom - top + S(2));
    if (!narrow) {
        const double marks[] = {6, 0, -6, -12, -20, -30, -40, -60};
        for (double dB : marks) {
            const int y = g.trackBottom - static_cast<int>(std::lround(DbToFader(dB, 0, zoom)));
            const int len = dB == 0 ? S(4) : S(2);
            c.HLine(x0 + w - S(3) - len, x0 + w - S(3), y, dB == 0 ? kAmber : kTick, 0.9);
        }
    }
    if (!narrow) {
        // Reverb slot in the left column and the value wells below the fader.
        if (!output) groove(g.trackBottom + S(10));
        well(S(2), g.trackBottom + S(st::kGainRowBelow) - S(1), w - S(4), g.fontHeight + S(2));
        well(S(2), g.trackBottom + S(st::kLevelRowBelow) - S(1), w - S(4), g.fontHeight + S(2));
        if (!output)
            well(S(2), g.trackBottom + S(st::kRoutingRowBelow) - S(1), w - S(4),
                 g.fontHeight + S(1));
    } else {
        well(S(3), g.trackBottom + S(4), w - 2 * S(3), h - g.trackBottom - S(6));
    }
    c.HLine(x0, x0 + w, 0, kPanelEdgeLight);
    c.VLine(x0, 0, h, kPanelEdgeLight, 0.7);
    c.VLine(x0 + w - 1, 0, h, kPanelEdgeDark);
    c.HLine(x0, x0 + w, h - 1, kPanelEdgeDark);
}

// The channel strip backgrounds: full and narrow strip side by side; output strips have the
// selected pair left and the dimmer unselected pair right.
void PaintStripBackgrounds(Canvas& c, int zoom, bool output) {
    const sv::strip::ZoomGeometry& g = sv::strip::Geometry(zoom);
    c.Fill(0, 0, c.Width(), c.Height(), kPanelBottom);
    const int h = output ? g.heightOut : g.heightInPb;
    const int pairs = output ? 2 : 1;
    for (int k = 0; k < pairs; ++k) {
        const int base = k * c.Width() / 2;
        const double dim = k == 0 ? 1.0 : 0.78;
        PaintStripFace(c, zoom, base, g.fullWidth, h, false, output, dim);
        PaintStripFace(c, zoom, base + g.fullWidth, g.narrowWidth, h, true, output, dim);
    }
}

// A strip of buttons: rows in pairs, the lit images above the unlit ones, one colour per column.
// With steady columns every pair of rows keeps its column's colour, the first pair a little
// dimmer: the mute and solo buttons show "set" in their first images and "active" in their
// second.
void PaintButtons(Canvas& c, Units u, double cellW, double cellH, bool steadyColumns = false) {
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
            const Rgb colour = steadyColumns ? Scale(kButtonLit[k % 6], r / 2 == 0 ? 0.72 : 1.0)
                                             : kButtonLit[(k + r / 2) % 6];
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
            // The third pair of columns is the gain-reduction bar: amber all the way.
            if (k / 2 == 2) colour = Scale(kAmber, 0.9);
            if (dim) colour = Scale(colour, 0.75);
            if (!lit) colour = Scale(colour, 0.16);
            c.Fill(x0 + 1, y, std::min(w, x0 + col - 1), std::min(h, y + seg - 1), colour);
        }
    }
}

// A vertical fader: the track (slot and scale ticks) in the left half, caps stacked in the right
// half, one per knob colour. With alpha the caps' surroundings are see-through.
void PaintFader(Canvas& c, Units u, int zoom, bool alpha, bool dim) {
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
    // One cap per knob length of the strip's fader, so the strip picks a cap by its index.
    const double capPitch = sv::strip::Geometry(zoom).faderKnob, capH = capPitch - 2 * u.s;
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
        case sv::BMP_BACK_CHAN_IN_PB: PaintStripBackgrounds(c, zoomSet, false); return true;
        case sv::BMP_BACK_CHAN_OUT: PaintStripBackgrounds(c, zoomSet, true); return true;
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
        case sv::BMP_BUTTONS_MUTE_SOLO_OUT_UNSEL: PaintButtons(c, u, 26, 16, true); return true;
        case sv::BMP_BUTTONS_SIDEBAR:
        // The strips' function buttons: six columns of small cells.
        case sv::BMP_BUTTONS_SIDEBAR_OUT_UNSEL:
            PaintButtons(c, u, 82.0 / 6, 174.0 / 14);
            return true;
        case sv::BMP_BUTTONS_FUNCT_SETTINGS: PaintButtons(c, u, 38, 18); return true;
        case sv::BMP_BUTTONS_CONTROL_STRIP_MAIN:
        case sv::BMP_BUTTONS_CONTROL_STRIP: PaintButtons(c, u, 34, 20); return true;
        case sv::BMP_BUTTONS_CONTROL_ROOM: PaintButtons(c, u, 34, 27); return true;
        case sv::BMP_LEVEL_METER: PaintMeter(c, u, false); return true;
        case sv::BMP_LEVEL_METER_OUT_UNSEL: PaintMeter(c, u, true); return true;
        case sv::BMP_FADER_WHITE: PaintFader(c, u, zoomSet, alpha, false); return true;
        case sv::BMP_FADER_WHITE_OUT_UNSEL: PaintFader(c, u, zoomSet, alpha, true); return true;
        case sv::BMP_SLIDER_REVERB: PaintSlider(c, u, alpha); return true;
        case sv::BMP_SCROLLBAR_HOR: PaintScrollbar(c, u, alpha); return true;
        case sv::BMP_BUS_NAMES: PaintBusNames(c, u); return true;
        case sv::BMP_BUS_STRIPES: PaintBusStripes(c); return true;
        case sv::BMP_MATRIX_FIELDS: PaintMatrixFields(c, u); return true;
        default: return false;
    }
}

}  // namespace skingen
