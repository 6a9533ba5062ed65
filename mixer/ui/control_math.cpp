/*
 * Turns a record's value, range and step into what the list shows: rounded values, texts, and
 * pixel lengths and positions for meters, faders, knobs and scroll bars. The functions keep no
 * state and leave the record as it is; where a changed height or value is needed they work on a
 * copy. RangeOf and IntStepOf supply the divisors, and a 0 from them means "do not divide", so
 * their callers test for it first. TruncToInt guards the casts from double to int.
 */
#include "ui/control_math.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/text.h"

namespace sv {
namespace {

// Segments and rows beyond this many pixels are no real step; they only guard the casts.
constexpr double kMaxIntStep = 1 << 20;

// snprintf returns the length the whole text would have had, so a cut text is reported as size -
// 1, the characters really in the buffer. Needs size above 0.
int Finish(char* out, std::size_t size, int written) {
    if (written < 0) {
        out[0] = '\0';
        return 0;
    }
    return std::min(written, static_cast<int>(size) - 1);
}

// Appends " unit " style text after a value, within the buffer.
int AppendUnit(const ControlRecord& r, char* out, std::size_t size, int length) {
    if (r.unit[0] == '\0' || length >= static_cast<int>(size) - 1) return length;
    char unit[sizeof(r.unit)] = {};
    CopyText(unit, r.unit);  // the template's unit may fill its field without a terminator
    const int n = std::snprintf(out + length, size - length, "%s ", unit);
    return n < 0 ? length : std::min(length + n, static_cast<int>(size) - 1);
}

}  // namespace

double RangeOf(const ControlRecord& r) {
    const double range = r.max - r.min;
    return std::isfinite(range) && range > 0.0 ? range : 0.0;
}

// A NaN step fails both comparisons and gives 0; 2.9 gives 2.
int IntStepOf(const ControlRecord& r) {
    return r.step >= 1.0 && r.step <= kMaxIntStep ? static_cast<int>(r.step) : 0;
}

int TruncToInt(double v) {
    // Casting NaN or an out-of-range double to int is undefined behaviour, so these cases are
    // settled before the cast.
    if (std::isnan(v)) return 0;
    if (v >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (v <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(v);
}

// A NaN fails both comparisons and comes back unchanged.
double ClampToRange(const ControlRecord& r, double v) {
    if (v > r.max) v = r.max;
    if (v < r.min) v = r.min;  // min wins when min > max
    return v;
}

double RoundAndClamp(const ControlRecord& r, double candidate) {
    if (r.step > 0.0 && std::isfinite(r.step)) {
        // The grid is counted from 0, not from min: with step 0.5, 1.3 becomes floor(2.6 + 0.5) *
        // 0.5 = 1.5. Clamping comes afterwards, so a limit that is off the grid can still be
        // reached.
        candidate = std::floor(candidate / r.step + 0.5) * r.step;
    }
    return ClampToRange(r, candidate);
}

int FormatValueText(const ControlRecord& r, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return 0;
    static const char* const kFormats[8] = {" %.0lf ", " %.1lf ", " %.2lf ", " %.3lf ",
                                            " %.4lf ", " %.5lf ", " %.6lf ", " %.7lf "};
    if (r.type == CTL_TYPE_GAIN_TEXT && r.value < -64.9) {
        return Finish(out, size, std::snprintf(out, size, "-oo"));
    }
    // 0 to 6 select that many decimals; any other number, negative ones included, gives 7.
    const int decimals = r.decimals >= 0 && r.decimals < 7 ? r.decimals : 7;
    const int n = Finish(out, size, std::snprintf(out, size, kFormats[decimals], r.value));
    return AppendUnit(r, out, size, n);
}

int FormatFrequencyText(const ControlRecord& r, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return 0;
    const double v = r.value;
    int n = 0;
    // Each limit lies where the rounded text would need another digit: 999.4 shows 999, 999.5
    // already 1.00k, 1999.5 gives 2.0k and 19999.5 gives 20k.
    if (v < 999.5) {
        n = std::snprintf(out, size, " %.0lf ", v);
    } else if (v < 1999.5) {
        n = std::snprintf(out, size, " %.2lfk ", v * 0.001);
    } else if (v < 19999.5) {
        n = std::snprintf(out, size, " %.1lfk ", v * 0.001);
    } else {
        n = std::snprintf(out, size, " %.0lfk ", v * 0.001);
    }
    return AppendUnit(r, out, size, Finish(out, size, n));
}

int FormatLevelText(const ControlRecord& r, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return 0;
    int n = 0;
    // A unit text replaces the number here. The two checks below write over the buffer again, so
    // OVR and UFL win over both.
    if (r.unit[0] != '\0') {
        char unit[sizeof(r.unit)] = {};
        CopyText(unit, r.unit);
        n = std::snprintf(out, size, " %s ", unit);
    } else {
        n = std::snprintf(out, size, r.value < -99.9 ? "%.0lf" : "%.1lf", r.value);
    }
    if (r.value > 0.1 && (r.flags & CTL_FLAG_SHOW_OVR) != 0) n = std::snprintf(out, size, "OVR");
    if (r.value < -144.0) n = std::snprintf(out, size, "UFL");
    return Finish(out, size, n);
}

const char* TextRow(const ControlRecord& r, int row) {
    if (r.textList == nullptr || row < 0 || row > TruncToInt(r.max)) return nullptr;
    return static_cast<const char*>(r.textList) + static_cast<std::size_t>(row) * kTextRowChars;
}

int RowOfValue(const ControlRecord& r, double value) {
    // Negative values are refused before truncation, because -0.4 would otherwise become row 0.
    if (!std::isfinite(value) || value < 0.0) return -1;
    const int row = TruncToInt(value);
    return row <= TruncToInt(r.max) ? row : -1;
}

int ControlText(const ControlRecord& r, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return 0;
    out[0] = '\0';
    switch (r.type) {
        case CTL_TYPE_VALUE:
        case CTL_TYPE_VALUE_TEXT:
        case CTL_TYPE_GAIN_TEXT: FormatValueText(r, out, size); return 1;
        case CTL_TYPE_FREQ_TEXT: FormatFrequencyText(r, out, size); return 1;
        case CTL_TYPE_LEVEL_TEXT: FormatLevelText(r, out, size); return 1;
        case CTL_TYPE_SELECTOR:
        case CTL_TYPE_SELECTOR_WRAP:
        case CTL_TYPE_MENU: {
            const char* row = TextRow(r, RowOfValue(r, r.value));
            if (row == nullptr) return 0;
            std::size_t limit = kTextRowChars;  // 29 characters and the terminator
            // A menu's negative decimals limit its text: -5 gives a limit of 6, five characters
            // and the terminator.
            if (r.type == CTL_TYPE_MENU && r.decimals < 0 && r.decimals >= -29) {
                limit = static_cast<std::size_t>(-r.decimals) + 1;
            }
            CopyText(out, std::min(size, limit), row);
            return 1;
        }
        case CTL_TYPE_LABEL:
        case CTL_TYPE_NAME:
            if (r.textList == nullptr) return 0;
            CopyText(out, std::min<std::size_t>(size, kTextRowChars),
                     static_cast<const char*>(r.textList));
            return 1;
        default: return 0;
    }
}

int MeterLength(const ControlRecord& r, int horizontal) {
    const double range = RangeOf(r);
    const int segment = IntStepOf(r);
    if (range == 0.0 || segment == 0) return -1;
    const int extent = horizontal ? r.w : r.h;
    if (extent <= 0) return -1;
    const int raw = TruncToInt(std::floor((r.value - r.min) * extent / range + 0.5));
    // Rounds to whole segments, in long long so that a limited raw cannot overflow. With h 100,
    // range -60..0, step 3 and value -30, raw is 50 and the length (1 + 50 + 1) / 3 * 3 = 51.
    const long long length = (static_cast<long long>(segment) / 2 + raw + 1) / segment * segment;
    return static_cast<int>(std::clamp<long long>(length, 0, extent));
}

int MeterLengthReserve(const ControlRecord& r) {
    ControlRecord reserve = r;
    // Keeps three segments free at the top, which the painter fills only for an over. With h 100
    // and step 3 the scale uses 91 pixels.
    reserve.h = r.h - 3 * IntStepOf(r);
    return MeterLength(reserve, 0);
}

int MeterLengthCompressed(const ControlRecord& r) {
    ControlRecord compressed = r;
    double v = r.value;
    // Half slope below -20, and a quarter below -40, as the second line halves the already halved
    // value: -60 becomes -40 and then -35.
    if (v < -20.0) v = -20.0 + (v + 20.0) * 0.5;
    if (v < -30.0) v = -30.0 + (v + 30.0) * 0.5;
    compressed.value = v;
    return MeterLengthReserve(compressed);
}

int FaderKnobPos(const ControlRecord& r, int horizontal) {
    const double range = RangeOf(r);
    const int extent = horizontal ? r.w : r.h;
    if (range == 0.0 || extent <= 0) return -1;
    // The centre stays half a knob from either end: with extent 100 and aux 21 it runs from 10 to
    // 89.
    const int travel = extent - r.aux;
    const long long pos =
        static_cast<long long>(TruncToInt(std::floor((r.value - r.min) * travel / range + 0.5))) +
        (r.aux - 1) / 2;
    return static_cast<int>(std::clamp<long long>(pos, 0, extent));
}

int KnobPointerEnd(const ControlRecord& r, int logarithmic, int& dx, int& dy) {
    double fraction = 0.0;
    double a = 0.0;
    if (logarithmic) {
        if (r.min <= 0.0 || !(r.max > r.min) || !std::isfinite(r.max)) return 0;
        if (r.value <= 0.0) {
            // Zero and below have no logarithm, so the pointer rests at the angle of min, an
            // eighth of a turn.
            a = 0.7853;
        } else {
            fraction = (std::log(r.value) - std::log(r.min)) / (std::log(r.max) - std::log(r.min));
            a = (fraction + 0.166666666) * 4.71238898;
        }
    } else {
        const double range = RangeOf(r);
        if (range == 0.0) return 0;
        fraction = (r.value - r.min) / range;
        // The pointer turns through 270 degrees, from 45 to 315, measured clockwise from straight
        // down. On a 60 by 60 knob min ends at (9, 51), lower left, and the middle value at (30,
        // 0), the top.
        a = (fraction + 0.166666666) * 4.71238898;
    }
    if (!std::isfinite(a)) return 0;
    dx = TruncToInt(std::floor((1.0 - std::sin(a)) * 0.5 * r.w + 0.5));
    dy = TruncToInt(std::floor((std::cos(a) + 1.0) * 0.5 * r.h + 0.5));
    return 1;
}

ScrollThumb ScrollThumbOf(const ControlRecord& r, int length, int cross) {
    ScrollThumb t;
    const double range = RangeOf(r);
    int pages = 0;
    if (range > 0.0 && r.step > 0.0) pages = std::clamp(TruncToInt(range / r.step), 0, 1 << 20);
    // Every step of the range shortens the thumb by one pixel, down to `cross`. With length 200,
    // cross 16 and 100 steps the thumb is 84 and pos runs 0..100, one pixel a step. An empty range
    // leaves a thumb of length - cross.
    t.thumb = std::max(cross, length - cross - pages);
    if (range > 0.0) {
        t.pos =
            TruncToInt(static_cast<double>(length - cross - t.thumb) * (r.value - r.min) / range);
    }
    return t;
}

}  // namespace sv
