#include "views/strip_layout.h"

#include <algorithm>
#include <cmath>

#include "ui/skin_table.h"
#include "views/strip_geometry.h"

namespace sv {
namespace {

using strip::Box;

// Button strips are cut in cells designed at 100 % (the skin generator paints them so): lit
// images in the even rows, unlit ones below them, one colour per column.
struct CellSize {
    double w;
    double h;
};
constexpr CellSize kMuteSoloCell{26, 16};
constexpr CellSize kSidebarCell{82.0 / 6, 174.0 / 14};

// Button colours by skin column.
enum : int { kRed = 0, kAmber = 1, kGreen = 2, kBlue = 3, kWhite = 4, kPurple = 5 };

struct Builder {
    const StripLayoutKey& k;
    ControlLayout* rows;
    int n = 0;

    int S(double v) const { return strip::Scaled(k.zoom, v); }
    const strip::ZoomGeometry& G() const { return strip::Geometry(k.zoom); }
    int Width() const { return k.narrow ? G().narrowWidth : G().fullWidth; }
    int IsOutput() const { return k.row == kStripOutput; }
    int Unselected() const { return IsOutput() && !k.selected; }

    ControlLayout& Add(int id, int bitmap, int srcX, int srcY, int x, int y, int w, int h,
                       int visible) {
        ControlLayout& r = rows[n++];
        r = ControlLayout{id, bitmap, srcX, srcY, x, y, w, h, visible ? 1 : 0};
        return r;
    }

    int BackBitmap() const { return IsOutput() ? BMP_BACK_CHAN_OUT : BMP_BACK_CHAN_IN_PB; }
    // Where this strip's background starts in its bitmap.
    int BackX() const {
        int x = k.narrow ? strip::NarrowBackgroundX(k.zoom) : 0;
        if (Unselected()) x += SkinBitmapSize(BMP_BACK_CHAN_OUT, k.zoom).width / 2;
        return x;
    }
    // A piece of the background under a control, so the control repaints what lies below it.
    void BackPiece(int id, int x, int y, int w, int h, int visible) {
        Add(id, BackBitmap(), BackX() + x, y, x, y, w, h, visible);
    }
    void Text(int id, int bitmap, int fontRow, int x, int y, int w, int visible) {
        const int pitch =
            bitmap == BMP_FONTS_ALPHA ? kAlphaFontPitch[k.zoom] : kOpaqueFontPitch[k.zoom];
        Add(id, bitmap, 0, fontRow * pitch, x, y, w, G().fontHeight, visible);
    }
    void Button(int id, int bitmap, CellSize cell, int column, int pair, int x, int y, int w, int h,
                int visible) {
        const SkinSize size = SkinBitmapSize(bitmap, k.zoom);
        const double s = strip::kScale[k.zoom];
        const int cols = std::max(1, static_cast<int>(std::lround(size.width / (cell.w * s))));
        const int rowsN = std::max(1, static_cast<int>(std::lround(size.height / (cell.h * s))));
        const double cw = double(size.width) / cols, ch = double(size.height) / rowsN;
        column = std::clamp(column, 0, cols - 1);
        w = std::min(w, static_cast<int>(cw));
        h = std::min(h, static_cast<int>(ch));
        Add(id, bitmap, static_cast<int>(std::lround(column * cw)),
            static_cast<int>(std::lround(2 * pair * ch)), x, y, w, h, visible);
    }
    void BoxButton(int id, int bitmap, CellSize cell, int column, const Box& b, int visible) {
        Button(id, bitmap, cell, column, 0, S(b.x), S(b.y), S(b.w), S(b.h), visible);
    }

    void Top();
    void Buttons();
    void FaderSection();
    void Meters();
    void Bottom();
};

void Builder::Top() {
    const int w = Width(), fh = G().fontHeight;
    Add(0, BackBitmap(), BackX(), 0, 0, 0, w, StripHeight(k.zoom, k.row), 1);
    BackPiece(1, S(strip::kNameWell.x), S(strip::kNameWell.y), w - 2 * S(strip::kNameWell.x),
              S(strip::kNameWell.h), !k.narrow);
    // The name: white, amber in a remote's bank, grey on the talk and listen strips and on
    // unselected outputs; upright across the top, or read from below on a narrow strip.
    int colour = FONT_ALPHA_WHITE;
    if (k.remoteHighlight) colour = FONT_ALPHA_AMBER;
    if (k.talkOrListen || Unselected()) colour = FONT_ALPHA_GREY;
    if (k.narrow) {
        const int y = G().trackBottom + S(6);
        const int h = StripHeight(k.zoom, k.row) - y - S(2);
        Add(2, BMP_FONTS_ALPHA, 0, colour * kAlphaFontPitch[k.zoom], (w - fh) / 2, y, fh, h, 1);
    } else {
        Text(2, BMP_FONTS_ALPHA, colour, S(3), S(2), w - 2 * S(3), 1);
    }
    // Pan (balance on pairs): knob on its artwork, value in its well. Narrow strips keep the
    // knob only.
    const int knobX = k.narrow ? (w - S(strip::kPanKnob.w)) / 2 : S(strip::kPanKnob.x);
    const int knobY = S(strip::kPanKnob.y);
    // The pan back covers the knob with a margin (its pointer may reach a pixel past the cap)
    // and, on a full strip, the value well: a pan change repaints both from the artwork.
    const int backX = knobX - S(2), backY = knobY - S(2);
    const int backRight =
        k.narrow ? knobX + S(strip::kPanKnob.w) + S(2) : S(strip::kPanWell.x + strip::kPanWell.w);
    BackPiece(3, backX, backY, backRight - backX, S(strip::kPanKnob.h) + S(4), 1);
    Add(4, BackBitmap(), BackX() + knobX, knobY, knobX, knobY, S(strip::kPanKnob.w),
        S(strip::kPanKnob.h), 1);
    Text(5, BMP_FONTS_OPAQUE, FONT_OPAQUE_DISPLAY_AMBER, S(strip::kPanText.x), S(strip::kPanText.y),
         S(strip::kPanText.w), !k.narrow);
}

void Builder::Buttons() {
    const int w = Width();
    const int side = Unselected() ? BMP_BUTTONS_SIDEBAR_OUT_UNSEL : BMP_BUTTONS_SIDEBAR;
    const int ms = Unselected() ? BMP_BUTTONS_MUTE_SOLO_OUT_UNSEL : BMP_BUTTONS_MUTE_SOLO;
    // Function buttons right-aligned to the strip: settings, EQ and dynamics by the channel's
    // features, then the width arrow.
    const int fw = S(strip::kFunctionRow.w), fh = S(strip::kFunctionRow.h);
    const int fy = S(strip::kFunctionRow.y), pitch = S(strip::kFunctionPitch);
    const int arrowW = S(strip::kWidthButton.w);
    const int arrowX = k.narrow ? (w - arrowW) / 2 : w - S(2) - arrowW;
    const int shown[3] = {1, k.hasEq, k.hasDynamics};
    const int colours[3] = {kWhite, kGreen, kAmber};
    int x = arrowX - S(2);
    for (int i = 2; i >= 0; --i) {
        if (shown[i]) x -= pitch;
        Button(32 + i, side, kSidebarCell, colours[i], 0, x + pitch - fw, fy, fw, fh,
               shown[i] && !k.narrow);
    }
    Button(31, side, kSidebarCell, kBlue, 0, arrowX, fy, arrowW, fh, 1);

    // Mute and Solo (or PFL, Cue, or the recorder's Play and Record) side by side; stacked on a
    // narrow strip.
    const Box m = strip::kMuteButton, s = strip::kSoloButton;
    const int bw = k.narrow ? S(strip::kNarrowButtonWidth) : S(m.w);
    const int mx = k.narrow ? (w - bw) / 2 : S(m.x), my = S(m.y);
    const int sx = k.narrow ? mx : S(s.x), sy = k.narrow ? my + S(m.h + 1) : my;
    const int bh = S(m.h);
    const int recorder = k.recorder && !(IsOutput() && k.selected);
    Button(23, ms, kMuteSoloCell, k.muteGroupLook ? kPurple : kRed, 0, mx, my, bw, bh, !recorder);
    const int soloShown = !IsOutput() && !recorder && !k.pflMode;
    Button(24, ms, kMuteSoloCell, k.soloGroupLook ? kPurple : kAmber, 0, sx, sy, bw, bh, soloShown);
    Button(25, ms, kMuteSoloCell, k.mainOutB ? kWhite : kBlue, 0, sx, sy, bw, bh,
           IsOutput() && !recorder);
    Button(26, ms, kMuteSoloCell, kGreen, 0, mx, my, bw, bh, recorder);
    Button(27, ms, kMuteSoloCell, kRed, 0, sx, sy, bw, bh, recorder);
    Button(28, ms, kMuteSoloCell, kGreen, 0, sx, sy, bw, bh, !IsOutput() && !recorder && k.pflMode);
}

void Builder::FaderSection() {
    const strip::ZoomGeometry& g = G();
    const SkinSize fader = SkinBitmapSize(BMP_FADER_WHITE, k.zoom);
    const int faderBitmap = Unselected() ? BMP_FADER_WHITE_OUT_UNSEL : BMP_FADER_WHITE;
    const int fw = fader.width / 2, fh = g.faderMax + g.faderKnob;
    // The knob's centre at position p lies on track bottom - p.
    const int fy = g.trackBottom + 1 + (g.faderKnob - 1) / 2 - fh;
    Add(9, faderBitmap, 0, 0, S(strip::kFaderX), fy, fw, fh, !k.narrow);

    // Left column: the reverb send (or return) fader with its gauge, and "All Submixes" below it
    // (at the top of the column on devices without effects).
    const int rh = g.reverbMax + g.reverbKnob, rx = S(strip::kLeftColumnX);
    const int gaugeW = std::max(2, S(2));
    Add(29, BMP_LEVEL_METER, 2 * std::max(3, S(6)),
        SkinBitmapSize(BMP_LEVEL_METER, k.zoom).height - rh, rx + fw - S(1), fy, gaugeW, rh,
        k.hasFx && !k.narrow);
    // The reverb fader's knob is the amber cap (the fourth of the fader strip's caps); its track
    // is the same slot, cut from beside that cap.
    Add(30, faderBitmap, 0, 3 * g.faderKnob, rx - S(1), fy, fw, rh, k.hasFx && !k.narrow);
    const int allY = k.hasFx ? g.allSubmixesFxY : fy + S(2);
    const int allShown =
        !IsOutput() && !k.narrow && !k.listen && !(k.talkOrListen && !k.allSubmixesOn);
    Button(22, BMP_BUTTONS_SIDEBAR, kSidebarCell, kBlue, 0, rx, allY, S(13), S(12), allShown);
}

void Builder::Meters() {
    const strip::ZoomGeometry& g = G();
    const int bitmap = Unselected() ? BMP_LEVEL_METER_OUT_UNSEL : BMP_LEVEL_METER;
    const int cw = std::max(3, S(6));
    const int bottom = g.trackBottom + g.meterOffset;
    const int barH = k.twoBarMeters ? g.barMaxTwo : g.barMax;
    const int w = Width();
    int xl = 0, xr = 0, xgl = 0, xgr = 0;
    if (k.narrow) {
        const int shift = k.zoom == 0 ? 1 : 0;  // the narrow artwork's well sits 1 pixel left
        xl = k.mono ? (w - cw) / 2 - shift : w / 2 - cw - S(1) - shift;
        xr = w / 2 + S(1) - shift;
        xgl = xl;
        xgr = xr;
    } else if (k.twoBarMeters) {
        const int p = S(strip::kMeterPitchTwo);
        xl = S(strip::kMeterX) - S(1);
        xgl = xl + p;
        xr = k.mono ? xl : xgl + p;
        xgr = xr + p;
    } else {
        const int p = S(strip::kMeterPitch);
        xl = k.mono ? S(strip::kMeterX) + p / 2 : S(strip::kMeterX);
        xr = xl + p;
        xgl = xl;
        xgr = xr;
    }
    const int right = !k.mono;
    const int gr = k.twoBarMeters && !k.narrow;
    Add(12, bitmap, 0, 0, xl, bottom - barH, cw, barH, 1);
    Add(13, bitmap, 0, 0, xl, bottom - barH, cw, barH, 1);
    Add(14, bitmap, 0, 0, xr, bottom - barH, cw, barH, right);
    Add(15, bitmap, 0, 0, xr, bottom - barH, cw, barH, right);
    const int ledH = std::max(3, S(5));
    const int ledY = bottom - g.barMaxTwo - ledH - S(2);
    Add(16, bitmap, 0, 0, xl, ledY, cw, ledH, 1);
    Add(17, bitmap, 0, 0, xr, ledY, cw, ledH, right);
    Add(18, bitmap, 4 * cw, 0, xgl, bottom - g.grMax, cw, g.grMax, gr);
    Add(19, bitmap, 4 * cw, 0, xgr, bottom - g.grMax, cw, g.grMax, gr && right);
}

void Builder::Bottom() {
    const strip::ZoomGeometry& g = G();
    const int w = Width(), full = !k.narrow;
    const int gy = g.trackBottom + S(strip::kGainRowBelow);
    const int ly = g.trackBottom + S(strip::kLevelRowBelow);
    const int ry = g.trackBottom + S(strip::kRoutingRowBelow);
    BackPiece(10, S(2), gy - S(1), w - S(4), g.fontHeight + S(2), full);
    Text(11, BMP_FONTS_OPAQUE, Unselected() ? FONT_OPAQUE_DISPLAY_GREY : FONT_OPAQUE_DISPLAY_AMBER,
         S(3), gy, w - S(6), full);
    const int levelRow = Unselected() ? FONT_OPAQUE_DISPLAY_GREY : FONT_OPAQUE_DISPLAY_GREEN;
    // Level texts: one centred on a mono strip, two halves of the strip on a pair (a level such
    // as "-24.0" just fits a half at zoom 0).
    if (k.mono) {
        Text(6, BMP_FONTS_OPAQUE, levelRow, (w - g.monoTextWidth) / 2, ly, g.monoTextWidth, full);
        Text(7, BMP_FONTS_OPAQUE, levelRow, w / 2, ly, w - w / 2, 0);
    } else {
        Text(6, BMP_FONTS_OPAQUE, levelRow, 0, ly, (w + 1) / 2, full);
        Text(7, BMP_FONTS_OPAQUE, levelRow, (w + 1) / 2, ly, w - (w + 1) / 2, full);
    }
    const int menu = full && !IsOutput() && !k.talkOrListen && !k.listen;
    BackPiece(20, S(2), ry - S(1), w - S(4), g.fontHeight + S(1), full && !IsOutput());
    Text(21, BMP_FONTS_OPAQUE, FONT_OPAQUE_DISPLAY_WHITE, S(3), ry, w - S(6), menu);
}

}  // namespace

int StripWidth(const StripLayoutKey& key) {
    const strip::ZoomGeometry& g = strip::Geometry(key.zoom);
    return key.narrow ? g.narrowWidth : g.fullWidth;
}

int StripHeight(int zoom, int row) {
    const strip::ZoomGeometry& g = strip::Geometry(zoom);
    return row == kStripOutput ? g.heightOut : g.heightInPb;
}

TrackBox StripTrack(int zoom) {
    const strip::ZoomGeometry& g = strip::Geometry(zoom);
    TrackBox t;
    t.left = g.trackX;
    t.right = g.trackX + g.trackWidth - 1;
    t.bottom = g.trackBottom;
    t.top = g.trackBottom - g.trackHeight + 1;
    return t;
}

int MakeStripLayout(const StripLayoutKey& key, ControlLayout (&rows)[kStripLayoutRows]) {
    StripLayoutKey k = key;
    k.zoom = std::clamp(k.zoom, 0, strip::kZooms - 1);
    Builder b{k, rows};
    b.Top();
    b.Buttons();
    b.FaderSection();
    b.Meters();
    b.Bottom();
    return b.n;
}

}  // namespace sv
