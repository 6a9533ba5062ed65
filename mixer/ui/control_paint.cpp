// Painting of the control list: every control type drawn from its skin strip, incrementally.
// Only records marked dirty are drawn (all others when a full paint is asked for), and meters
// redraw only the band between what they showed and what they show now.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "ui/control_list.h"
#include "ui/control_math.h"

using namespace sv;

namespace {

constexpr int kScaleCell = 6;          // width of a scale glyph cell
constexpr int kScaleDigitHeight = 10;  // height of a scale number glyph
constexpr int kMaxScaleLabels = 256;   // guards loops over absurd ranges

// The types whose lastDrawn a full paint resets to -1. The first test relies on the numbering of
// the type constants, so a type added between METER and METER_RESERVE_HOLD joins the set.
int IsMeterType(int type) {
    return (type >= CTL_TYPE_METER && type <= CTL_TYPE_METER_RESERVE_HOLD) ||
           type == CTL_TYPE_BAR_H || type == CTL_TYPE_BAR_H_DB || type == CTL_TYPE_POSITION_H ||
           type == CTL_TYPE_METER_COMPRESSED || type == CTL_TYPE_METER_COMPRESSED_HOLD;
}

// Draws `rows` rows of the record's image at (imageX, imageY) starting `from` rows below the
// record's top, into the same rows of the record.
void Rows(ListCanvas& c, const ControlRecord& r, int imageX, int imageY, int from, int rows) {
    // Callers may pass an empty or negative band, such as the unlit part of a full meter.
    if (rows <= 0) return;
    // `from` moves source and target alike, so a partial band shows the same pixels as a full draw
    // would at that place.
    c.Bitmap(r.x, r.y + from, r.w, rows, r.bitmap, r.srcX + imageX, r.srcY + imageY + from,
             BlitOp::Copy);
}

void Image(ListCanvas& c, const ControlRecord& r, int imageX, int imageY) {
    c.Bitmap(r.x, r.y, r.w, r.h, r.bitmap, r.srcX + imageX, r.srcY + imageY, BlitOp::Copy);
}

// One pass of painting: the canvas and the blink phase, fixed for the pass so that all blinking
// controls agree. The methods are const but may write to the record they are given, mainly
// lastDrawn.
struct Painter {
    ListCanvas& c;
    int blinkPhase;

    // For buttons lastDrawn is not a length: a value above 0 together with CTL_FLAG_ACTIVE means
    // the button is held down. Resetting it would lose the pressed look.
    int Pressed(const ControlRecord& r) const {
        return (r.flags & CTL_FLAG_ACTIVE) != 0 && r.lastDrawn > 0;
    }
    // CTL_FLAG_FORCE_OFF only cancels the value; forcing on, an image type or a press still light
    // the control when both force flags are set.
    int Lit(const ControlRecord& r) const {
        return (r.value > 0.5 && (r.flags & CTL_FLAG_FORCE_OFF) == 0) ||
               (r.flags & CTL_FLAG_FORCE_ON) != 0 || r.type == CTL_TYPE_IMAGE || Pressed(r);
    }
    // Phase 1 lasts 200 ms of every 600, so a blinking control is in its off look for the other
    // 400 ms.
    int BlinkOff(const ControlRecord& r) const {
        return (r.flags & CTL_FLAG_BLINK) != 0 && blinkPhase == 0;
    }
    void Unlit(const ControlRecord& r, int extraY) const {
        // The unlit image lies right of the lit one or below it, depending on the flag; extraY
        // moves to another pair of images in the strip.
        if ((r.flags & CTL_FLAG_IMAGES_SIDEWAYS) != 0) {
            Image(c, r, r.w, extraY);
        } else {
            Image(c, r, 0, r.h + extraY);
        }
    }
    void TwoState(const ControlRecord& r, int lit, int extraY) const {
        if (lit) {
            Image(c, r, 0, extraY);
        } else {
            Unlit(r, extraY);
        }
    }

    void Button(const ControlRecord& r) const {
        // A press beats dimming and blinking, so the user sees the button react.
        const int faded = ((r.flags & CTL_FLAG_DIMMED) != 0 || BlinkOff(r)) && !Pressed(r);
        switch (r.type) {
            case CTL_TYPE_BUTTON_TOGGLE:
                if (faded) {
                    // The toggle type has a third image below the lit and unlit ones for the faded
                    // look.
                    Image(c, r, 0, 2 * r.h);
                } else {
                    TwoState(r, Lit(r), 0);
                }
                break;
            case CTL_TYPE_BUTTON_PAIR: {
                // The alternate pair follows the normal one: with h 20 lit is at 40 and unlit at
                // 60. Blinking here switches to the unlit image of the same pair.
                const int alt = (r.flags & CTL_FLAG_ALT_IMAGES) != 0 ? 2 * r.h : 0;
                TwoState(r, Lit(r) && !BlinkOff(r), alt);
                break;
            }
            case CTL_TYPE_BUTTON_SELECT: {
                // Here blinking switches between the alternate and the normal pair and leaves lit
                // or unlit alone, so without CTL_FLAG_ALT_IMAGES it changes nothing.
                const int alt = (r.flags & CTL_FLAG_ALT_IMAGES) != 0 && !BlinkOff(r) ? 2 * r.h : 0;
                TwoState(r, Lit(r), alt);
                break;
            }
            default: TwoState(r, !faded && Lit(r), 0); break;
        }
    }

    // A bar rising from the bottom; only the band that changed when it was drawn before.
    void BarIncremental(ControlRecord& r, int length) const {
        // -1 means no usable meter: nothing is drawn and lastDrawn keeps its value.
        if (length < 0) return;
        // Without a known earlier length there is no band to compare with, so both parts are
        // drawn.
        const int full = r.lastDrawn < 0 || (r.flags & CTL_FLAG_FULLREDRAW) != 0;
        const int unlitX = r.w;
        if (full) {
            Rows(c, r, unlitX, 0, 0, r.h - length);
            Rows(c, r, 0, 0, r.h - length, length);
        } else if (length > r.lastDrawn) {
            // With h 100, a rise from 40 to 55 draws 15 lit rows from row 45; the fall back to 40
            // draws the same rows from the unlit image. An equal length draws nothing.
            Rows(c, r, 0, 0, r.h - length, length - r.lastDrawn);
        } else if (length < r.lastDrawn) {
            Rows(c, r, unlitX, 0, r.h - r.lastDrawn, r.lastDrawn - length);
        }
        r.lastDrawn = length;
    }

    void BarDot(ControlRecord& r, int length, int segment) const {
        if (length < 0 || segment <= 0) return;
        if (r.lastDrawn < 0 || (r.flags & CTL_FLAG_FULLREDRAW) != 0) {
            Rows(c, r, r.w, 0, 0, r.h);
        } else {
            // Wipes only the old dot. Near the bottom it is shorter than a segment, and the min
            // keeps the band inside the record.
            Rows(c, r, r.w, 0, r.h - r.lastDrawn, std::min(segment, r.lastDrawn));
        }
        Rows(c, r, 0, 0, r.h - length, std::min(segment, length));
        r.lastDrawn = length;
    }

    // A hold mark over the bar of `bar`: the old mark is wiped back to what the bar shows.
    void HoldMark(ControlRecord& r, const ControlRecord* bar, int position, int markHeight) const {
        // `bar` is the record in the slot before. It has been painted earlier in the same pass, so
        // its lastDrawn is already the new bar length.
        if (position < 0 || markHeight < 0) return;
        if (r.lastDrawn >= 0 && r.lastDrawn != position) {
            const int old = r.lastDrawn;
            const int top = r.h - old, rows = std::min(markHeight + 1, old);
            const int barLength = bar != nullptr ? std::max(bar->lastDrawn, 0) : 0;
            const int barTop = r.h - barLength;
            // Splits the wiped rows at the top of the bar. With h 100, old mark 60, markHeight 3
            // and bar 58, the four rows start at 40 and the bar at 42: two rows become unlit and
            // two lit.
            const int unlitRows = std::clamp(barTop - top, 0, rows);
            Rows(c, r, r.w, 0, top, unlitRows);
            Rows(c, r, 0, 0, top + unlitRows, rows - unlitRows);
        }
        // Drawn even when the position has not moved, since the bar below may just have been
        // painted over the mark.
        Rows(c, r, 0, 0, r.h - position, std::min(markHeight + 1, position));
        r.lastDrawn = position;
    }

    void CapMeter(const ControlRecord& r) const {
        const double range = RangeOf(r);
        if (range == 0.0) return;
        int length = RoundToInt((r.value - r.min) * r.h / range);
        const int wide = r.type == CTL_TYPE_METER_CAP_WIDE;
        // Steps of 3 pixels: with h 90 a raw length of 40 becomes 42, or 45 for the wide type.
        length = std::clamp((length + (wide ? 5 : 3)) / 3 * 3, 0, std::max(r.h, 0));
        Image(c, r, 10, 0);
        // The cap gets shorter at the top: with h 90 the wide one has 9 rows at length 84, 6 at 87
        // and 3 at 90.
        const int cap = wide ? std::min({length, 9, r.h - length + 3})
                             : std::min({length, 6, r.h - length + 4});
        Rows(c, r, 0, 0, r.h - length, cap);
    }

    void GainReduction(ControlRecord& r) const {
        const int length = MeterLength(r, 0);
        if (length < 0) return;
        // For this type def is a height in pixels, not a value. The lit band lies between it and
        // the current length, whichever is higher: with h 100, def 60 and length 45, rows 40 to 54
        // are lit.
        const int reference = std::clamp(TruncToInt(r.def), 0, std::max(r.h, 0));
        const int hi = std::max(reference, length), lo = std::min(reference, length);
        Rows(c, r, r.w, 0, 0, r.h - hi);
        Rows(c, r, 0, 0, r.h - hi, hi - lo);
        Rows(c, r, r.w, 0, r.h - lo, lo);
        r.lastDrawn = length;
    }

    void BarHorizontal(ControlRecord& r) const {
        const int length = MeterLength(r, 1);
        if (length < 0) return;
        // Unlike the upright bars, the unlit image lies below the lit one. Both parts are drawn
        // each time; at either end one has width 0, which GfxCanvas skips.
        c.Bitmap(r.x, r.y, length, r.h, r.bitmap, r.srcX, r.srcY, BlitOp::Copy);
        c.Bitmap(r.x + length, r.y, r.w - length, r.h, r.bitmap, r.srcX + length, r.srcY + r.h,
                 BlitOp::Copy);
        r.lastDrawn = length;
    }

    void DotHorizontal(ControlRecord& r) const {
        // The last 12 pixels are kept for the over mark, and the extra 24 in the span make room
        // for the doubled slope above -24.
        const double span = r.max - r.min + 24.0;
        if (!(span > 0.0) || !std::isfinite(span)) return;
        int pos = RoundToInt((r.value - r.min) * (r.w - 12) / span);
        // With min -80, max 0 and w 220 the scale has 2 pixels a unit: -24 lies at 112, -12 at 136
        // + 24 = 160 and 0 at 208. The constant 56 makes the two slopes meet without a jump when
        // min is -80.
        if (r.value > -24.0) pos += TruncToInt((r.value - r.min - 56.0) * (r.w - 12) / span);
        pos = std::clamp((pos + 3) / 4 * 4, 0, std::max(r.w, 0));
        int cap = 5;
        if (r.value > 0.5) {
            // An over moves the mark to the right edge and widens it from 5 to 9 pixels.
            pos = r.w;
            cap = 9;
        }
        const int from = std::max(pos - cap, 0);
        c.Bitmap(r.x + from, r.y, std::min(pos, cap), r.h, r.bitmap, r.srcX + from, r.srcY,
                 BlitOp::Copy);
        r.lastDrawn = pos;
    }

    void PositionMarker(ControlRecord& r) const {
        const double range = RangeOf(r);
        const int segment = IntStepOf(r);
        if (range == 0.0 || segment == 0) return;
        int position = RoundToInt((r.value - r.min) * r.w / range);
        // Adding one segment keeps the marker visible at min. With w 100 and step 4, a raw 50
        // gives 52 and the marker covers 48 to 51; at max the clamp gives 96 to 99.
        position = std::clamp((position / segment + 1) * segment, 0, std::max(r.w, 0));
        Image(c, r, 0, r.h);
        const int width = std::min(segment, position);
        c.Bitmap(r.x + position - width, r.y, width, r.h, r.bitmap, r.srcX + position - width,
                 r.srcY, BlitOp::Copy);
        r.lastDrawn = position;
    }

    // Glyph cells of the scale font (fixed 6-pixel cells), combined with what is below by OR:
    // the text right-aligned at `right`, blank cells on to `left` (a cell crossing it is cut).
    void Cells(const ControlRecord& r, const char* text, int right, int left, int top,
               int height) const {
        int x = right;
        // Runs from the last character backwards and goes on with blanks once the text is used up.
        // When the text is wider than the space, its leading characters are dropped.
        for (int i = static_cast<int>(std::strlen(text)) - 1; x > left; --i) {
            const int ch = i >= 0 ? static_cast<unsigned char>(text[i]) : ' ';
            x -= kScaleCell;
            // With right 100 and left 85 the cells start at 94, 88 and 82; the last loses 3
            // columns and is drawn at 85, 3 wide.
            const int cut = std::max(left - x, 0);
            // The strip starts with the glyph for character 32, the space, so the text may hold
            // only characters from 32 up.
            c.Bitmap(x + cut, top, kScaleCell - cut, height, r.bitmap,
                     r.srcX + (ch - 32) * kScaleCell + cut, r.srcY, BlitOp::Paint);
        }
    }

    void ScaleNumbers(const ControlRecord& r) const {
        const int s = IntStepOf(r);
        const double range = RangeOf(r);
        if (s == 0 || range == 0.0) return;
        // The first label is the highest multiple of the step that does not exceed max: with max
        // 10 and step 6 it is 6.
        double v = std::floor(r.max / s) * s;
        for (int n = 0; v >= r.min && n < kMaxScaleLabels; ++n, v -= r.step) {
            char text[32];
            std::snprintf(text, sizeof text, "%.0lf", v);
            // Max lies at the record's top. The 4 pixels lift the 10-pixel glyph so that its
            // middle is near the value's line: with max 10, min -50 and h 120, -20 gets its top at
            // r.y + 56.
            const int top = r.y - RoundToInt((v - r.max) * r.h / range) - 4;
            Cells(r, text, r.x + r.w, r.x, top, kScaleDigitHeight);
        }
    }

    // A label drawn from its right end leftwards, only as many cells as it has characters.
    void Label(const ControlRecord& r, const char* text, int right, int top) const {
        const int n = static_cast<int>(std::strlen(text));
        // Giving the exact text width as the left limit avoids the blank cells that ScaleNumbers
        // gets.
        Cells(r, text, right, right - n * kScaleCell, top, r.h);
    }

    void ScaleRow(const ControlRecord& r) const {
        const int last = std::min(TruncToInt(r.max), kMaxScaleLabels);
        for (int i = 0; i <= last; ++i) {
            const char* row = TextRow(r, i);
            if (row == nullptr) return;
            char text[kTextRowChars] = {};
            // Copies a fixed 29 bytes into a zeroed buffer, so the text is always terminated. Each
            // row must therefore really occupy its full width in memory.
            std::memcpy(text, row, kTextRowChars - 1);
            const int n = static_cast<int>(std::strlen(text));
            const int right =
                last > 0 ? r.x + static_cast<int>(static_cast<long long>(r.w) * i / last) + 3 * n
                         : r.x + r.w;
            Label(r, text, right, r.y);
        }
    }

    void ScaleLabels(const ControlRecord& r) const {
        const int last = std::min(TruncToInt(r.max), kMaxScaleLabels);
        for (int i = 0; i <= last; ++i) {
            const char* row = TextRow(r, i);
            if (row == nullptr) return;
            char text[kTextRowChars] = {};
            std::memcpy(text, row, kTextRowChars - 1);
            // Row 0 starts at the record's top and the others follow at h / max: with h 100 and
            // max 4, row 1 lies 25 pixels down.
            const int top = r.max > 0.0 ? r.y + TruncToInt(i * r.h / r.max) : r.y;
            Label(r, text, r.x + r.w, top);
        }
    }

    static int KnobColour(const ControlRecord& r) {
        // The owner keeps the knob colour as a small integer in the pointer field.
        const auto k = reinterpret_cast<std::intptr_t>(r.textList);
        // The number selects a knob image in the strip. Anything outside 0..63, such as a real
        // address in this field, falls back to the first image.
        return k >= 0 && k < 64 ? static_cast<int>(k) : 0;
    }

    void Fader(const ControlRecord& r) const {
        const int horizontal = r.type == CTL_TYPE_FADER_H;
        // The knob-only type leaves its background alone, so another record has to supply it.
        if (r.type != CTL_TYPE_FADER_KNOB) Image(c, r, 0, 0);
        const int pos = FaderKnobPos(r, horizontal);
        if (pos < 0 || r.aux <= 0) return;
        const int k = KnobColour(r);
        if (horizontal) {
            c.Bitmap(r.x - r.aux / 2 + pos, r.y, r.aux, r.h, r.bitmap, r.srcX + k * r.aux,
                     r.srcY + r.h, BlitOp::Copy);
        } else {
            // Pos counts from the bottom, the canvas from the top. With h 100, aux 21 and the
            // value at min, pos is 10 and the knob starts at 100 - 1 - 10 - 10 = 79, filling the
            // last 21 rows. The knob images are stacked right of the background.
            c.Bitmap(r.x, r.y + r.h - 1 - pos - r.aux / 2, r.w, r.aux, r.bitmap, r.srcX + r.w,
                     r.srcY + k * r.aux, BlitOp::Copy);
        }
    }

    void Knob(const ControlRecord& r) const {
        if (r.bitmap != 0) {
            // The two extra columns cover the pointer's shadow, which can end at x + w + 1;
            // without them an old shadow would remain there after the value changes.
            c.Bitmap(r.x, r.y, r.w + 2, r.h + 1, r.bitmap, r.srcX, r.srcY, BlitOp::Copy);
        }
        int dx = 0, dy = 0;
        if (!KnobPointerEnd(r, r.type == CTL_TYPE_FREQ_KNOB, dx, dy)) return;
        // The black shadow is drawn first, one pixel right and down, so that the coloured pointer
        // lies over it. For knobs aux holds the pointer colour.
        c.Line(r.x + r.w / 2 + 1, r.y + r.h / 2 + 1, r.x + dx + 1, r.y + dy + 1, 0x000000);
        c.Line(r.x + r.w / 2, r.y + r.h / 2, r.x + dx, r.y + dy, static_cast<std::uint32_t>(r.aux));
    }

    // Scroll bars in bar coordinates: `a` runs along the bar, `b` across it.
    void Piece(const ControlRecord& r, int horizontal, int a, int length, int imageA,
               int imageB) const {
        if (length <= 0) return;
        // The axes are swapped in the image as well as on the canvas, so a vertical bar's strip
        // has its cells arranged downwards.
        const int cross = horizontal ? r.h : r.w;
        if (horizontal) {
            c.Bitmap(r.x + a, r.y, length, cross, r.bitmap, r.srcX + imageA, r.srcY + imageB,
                     BlitOp::Copy);
        } else {
            c.Bitmap(r.x, r.y + a, cross, length, r.bitmap, r.srcX + imageB, r.srcY + imageA,
                     BlitOp::Copy);
        }
    }

    void ScrollBar(ControlRecord& r) const {
        const int horizontal = r.type == CTL_TYPE_SCROLL_H;
        const int length = horizontal ? r.w : r.h, cross = horizontal ? r.h : r.w;
        if (cross <= 0 || length <= 0) return;
        // The bar: caps and track tiles in the second row (column) of cells.
        Piece(r, horizontal, 0, std::min(cross, length), 0, cross);
        // The last tile may run into the end cap, which is drawn afterwards and covers it. With
        // length 200 and cross 16 it spans 176 to 191 and the cap starts at 184.
        for (int a = cross; a < length - cross; a += cross)
            Piece(r, horizontal, a, cross, cross, cross);
        Piece(r, horizontal, length - cross, std::min(cross, length), 2 * cross, cross);
        // The thumb from the first row (column).
        const ScrollThumb t = ScrollThumbOf(r, length, cross);
        // For scroll bars aux is a result of painting, not a setting of the template.
        r.aux = cross + t.thumb;
        const int half = cross / 2;
        // The thumb keeps half a cell from both ends of the bar. With length 200, cross 16, thumb
        // 84 and pos 100 its front cap starts at 108, the body at 116 and the end cap runs from
        // 184 to 191.
        Piece(r, horizontal, half + t.pos, std::min(cross - half, length), half, 0);
        for (int a = cross + t.pos; a < t.pos + t.thumb; a += cross)
            Piece(r, horizontal, a, std::min(cross, t.pos + t.thumb - a), cross, 0);
        Piece(r, horizontal, t.pos + t.thumb, half, 2 * cross, 0);
    }

    void Ring(const ControlRecord& r) const {
        const double range = RangeOf(r);
        if (range == 0.0 || r.value <= r.min) return;
        // The sector is a share of a full turn, clockwise from the top: 0.08 just above min, 0.5
        // at the middle and 0.92 at max, where it stays for larger values.
        const double sweep = std::min((r.value - r.min) / range, 1.0) * 0.84 + 0.08;
        // The sector as a fan of corner points far enough out to cover the image's corners.
        CanvasPoint points[12];
        const double cx = r.x + r.w / 2.0, cy = r.y + r.h / 2.0;
        const double radius = std::max(r.w, r.h) * 1.5;
        int count = 0;
        points[count++] = {static_cast<int>(cx), static_cast<int>(cy)};
        // The centre and steps + 1 corners fill the 12 points exactly. More steps need a larger
        // array, and GfxCanvas passes on at most 16 points.
        const int steps = 10;
        for (int i = 0; i <= steps; ++i) {
            const double a = sweep * 2.0 * 3.14159265358979 * i / steps;
            points[count++] = {static_cast<int>(std::lround(cx + radius * std::sin(a))),
                               static_cast<int>(std::lround(cy - radius * std::cos(a)))};
        }
        c.PolygonMask(points, count, r.x, r.y, r.bitmap, r.srcX, r.srcY);
    }

    void Draw(ControlRecord& r, const ControlRecord* previous) const;
};

// Chooses the drawing by type; an unlisted type draws nothing. `previous` is the record of the
// slot before, which the hold types take as their bar, so a template must place a hold record
// directly after its meter.
void Painter::Draw(ControlRecord& r, const ControlRecord* previous) const {
    char text[kControlTextSize];
    switch (r.type) {
        case CTL_TYPE_BACKGROUND: Image(c, r, 0, 0); break;
        case CTL_TYPE_BUTTON:
        case CTL_TYPE_IMAGE:
        case CTL_TYPE_LED:
        case CTL_TYPE_BUTTON_TOGGLE:
        case CTL_TYPE_BUTTON_PAIR:
        case CTL_TYPE_BUTTON_SELECT: Button(r); break;
        // Min acts as an offset into the strip: with h 20, min 1 and value 2 the image starts 60
        // rows down.
        case CTL_TYPE_CYCLE: Image(c, r, 0, TruncToInt((r.min + r.value) * r.h)); break;
        case CTL_TYPE_LIST:
        // Step is the number of image rows for one unit of value: min -10, value 3 and step 16
        // give row 112.
        case CTL_TYPE_LIST_VIEW: Image(c, r, 0, TruncToInt(-(r.min + r.value) * r.step)); break;
        case CTL_TYPE_VALUE:
        case CTL_TYPE_VALUE_TEXT:
        case CTL_TYPE_SELECTOR:
        case CTL_TYPE_SELECTOR_WRAP:
        case CTL_TYPE_LABEL:
        case CTL_TYPE_NAME:
        case CTL_TYPE_LEVEL_TEXT:
        case CTL_TYPE_FREQ_TEXT:
        case CTL_TYPE_GAIN_TEXT:
        case CTL_TYPE_MENU:
            if (ControlText(r, text, sizeof text)) c.Text(r, text);
            break;
        case CTL_TYPE_METER: {
            int length = MeterLength(r, 0);
            // For this type def above 1 is a limit in pixels. A length of -1 passes through the
            // min unchanged, so BarIncremental still skips the record.
            if (r.def > 1.0) length = std::min(length, TruncToInt(r.def));
            BarIncremental(r, length);
            break;
        }
        case CTL_TYPE_METER_HOLD: HoldMark(r, previous, MeterLength(r, 0), IntStepOf(r)); break;
        case CTL_TYPE_METER_DOT: BarDot(r, MeterLength(r, 0), IntStepOf(r)); break;
        case CTL_TYPE_METER_RESERVE:
        case CTL_TYPE_METER_COMPRESSED: {
            int length =
                r.type == CTL_TYPE_METER_RESERVE ? MeterLengthReserve(r) : MeterLengthCompressed(r);
            // Above 0.5 the bar also fills the three reserve segments. The test for a length of 0
            // or more keeps a record without a usable range undrawn.
            if (length >= 0 && r.value > 0.5) length = r.h;
            BarIncremental(r, length);
            break;
        }
        case CTL_TYPE_METER_RESERVE_HOLD:
        case CTL_TYPE_METER_COMPRESSED_HOLD: {
            const int segment = IntStepOf(r);
            int position = r.type == CTL_TYPE_METER_RESERVE_HOLD ? MeterLengthReserve(r)
                                                                 : MeterLengthCompressed(r);
            int mark = segment;
            if (position >= 0 && r.value > 0.5) {
                position = r.h;
                mark = 3 * segment;
            }
            // At the top a short mark becomes the taller over indication.
            if (position == r.h && mark < 2 * segment) mark *= 3;
            HoldMark(r, previous, position, mark);
            break;
        }
        case CTL_TYPE_METER_CAP:
        case CTL_TYPE_METER_CAP_WIDE: CapMeter(r); break;
        case CTL_TYPE_GAIN_REDUCTION: GainReduction(r); break;
        case CTL_TYPE_BAR_H: BarHorizontal(r); break;
        case CTL_TYPE_BAR_H_DB: DotHorizontal(r); break;
        case CTL_TYPE_POSITION_H: PositionMarker(r); break;
        case CTL_TYPE_SCALE_NUMBERS: ScaleNumbers(r); break;
        case CTL_TYPE_SCALE_ROW: ScaleRow(r); break;
        case CTL_TYPE_SCALE_LABELS: ScaleLabels(r); break;
        case CTL_TYPE_FADER:
        case CTL_TYPE_FADER_KNOB:
        case CTL_TYPE_FADER_H: Fader(r); break;
        case CTL_TYPE_KNOB:
        case CTL_TYPE_FREQ_KNOB: Knob(r); break;
        case CTL_TYPE_SCROLL_H:
        case CTL_TYPE_SCROLL_V: ScrollBar(r); break;
        case CTL_TYPE_RING: Ring(r); break;
        default: break;
    }
}

}  // namespace

int CControlList::PaintTo(ListCanvas& canvas, int all, int keepDirty) {
    return PaintOn(&canvas, all, keepDirty);
}

int CControlList::PaintOn(ListCanvas* canvas, int all, int keepDirty) {
    // An empty area or clip returns before the blink phase is stored, so the dirty flags and the
    // phase wait for a later pass.
    if (clipLeft_ > clipRight_ || clipTop_ > clipBottom_ || width_ <= 0 || height_ <= 0) return 0;
    const int phase = BlinkPhase();
    const int blinkChanged = phase != blinkPhase_;
    blinkPhase_ = phase;
    // Returns before the loop, so the dirty flags survive a pass without a surface and the records
    // are drawn by the next one that has a canvas.
    if (canvas == nullptr) return 0;
    const Painter painter{*canvas, blinkPhase_};
    constexpr std::uint32_t kDue = CTL_FLAG_DIRTY;
    int clipped = 0, drawn = 0;
    // Slots are painted in ascending order: later records lie over earlier ones, and a bar is up
    // to date before the hold mark that follows it.
    for (int slot = 0; slot < capacity_; ++slot) {
        ControlRecord& r = records_[slot];
        if (r.id < 0) continue;
        // CTL_FLAG_FULLREDRAW alone does not make a record due; it only changes how a dirty one is
        // drawn. Blinking records become due without a dirty mark when the phase flips.
        const int due =
            all || (r.flags & kDue) != 0 || (blinkChanged && (r.flags & CTL_FLAG_BLINK) != 0);
        if (!due) continue;
        // A hidden record is not drawn but still loses its dirty flags below, so once shown again
        // it needs a new dirty mark or a full paint.
        if ((r.flags & CTL_FLAG_HIDDEN) == 0) {
            if (!clipped) {
                // The clip is set only when something is drawn, so an idle pass costs nothing.
                canvas->Clip(std::max(originX_, clipLeft_), std::max(originY_, clipTop_),
                             std::min(originX_ + width_ + 1, clipRight_ + 1),
                             std::min(originY_ + height_ + 1, clipBottom_ + 1));
                clipped = 1;
            }
            // In a full paint the surface may no longer hold the earlier bar, so the meter must
            // not draw just a band. Other types are left out because buttons keep their pressed
            // state in lastDrawn.
            if (all && IsMeterType(r.type)) r.lastDrawn = -1;
            painter.Draw(r, slot > 0 ? &records_[slot - 1] : nullptr);
            ++drawn;
        }
        if (!keepDirty) r.flags &= ~(CTL_FLAG_DIRTY | CTL_FLAG_FULLREDRAW);
    }
    if (clipped) canvas->ResetClip();
    return drawn;
}
