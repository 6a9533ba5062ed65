/*
 * Turns what the user types, picks or wheels in the input dialogs into changes of a ControlRecord,
 * and builds the texts the value dialog opens with. Numbers pass through Limit before they are
 * stored or returned, so they end inside the record's range. The Apply functions are the ones that
 * write to the record, raising the changed and dirty flags together; the wheel functions only
 * return a new working value, which reaches the record through a later Apply call.
 */
#include "ui/input_values.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/text.h"
#include "ui/control_list.h"
#include "ui/control_math.h"

namespace sv {
namespace {

// snprintf returns the length the whole text needed, not what fitted: with size 10 and a 14
// character text this gives 9. A failed call counts as 0.
int Written(int n, std::size_t size) {
    return n < 0 ? 0 : std::min(n, static_cast<int>(size) - 1);
}

// Reads a whole number text: blanks around it are allowed, anything else is not.
int ParseNumber(const char* typed, double& out) {
    char text[kInputTextChars + 1];
    CopyText(text, typed);
    // Only the first comma becomes a point, so "1,5" reads as 1.5 while "1,234,5" stops at the
    // second comma and is refused.
    char* comma = std::strchr(text, ',');
    if (comma != nullptr) *comma = '.';
    const char* p = text;
    while (*p == ' ' || *p == '\t')
        ++p;
    if (*p == '\0') return 0;
    char* end = nullptr;
    const double v = std::strtod(p, &end);
    if (end == p) return 0;
    while (*end == ' ' || *end == '\t')
        ++end;
    // strtod also accepts "inf" and "nan", so the finite test is needed as well as the test for
    // leftover text such as "5 dB".
    if (*end != '\0' || !std::isfinite(v)) return 0;
    out = v;
    return 1;
}

double Limit(const ControlRecord& r, double v) {
    if (v > r.max) v = r.max;
    if (v < r.min) v = r.min;
    return v;
}

}  // namespace

int FormatCut(double v, int decimals, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return 0;
    char full[400];
    std::snprintf(full, sizeof full, "%.10lf", v);
    char* point = std::strchr(full, '.');
    if (point != nullptr) {
        const int keep = std::clamp(decimals, 0, 10);
        // Cuts without rounding: -0.19 with one decimal becomes "-0.1". With none, the end goes on
        // the point itself.
        point[keep == 0 ? 0 : keep + 1] = '\0';
    }
    CopyText(out, size, full);
    return static_cast<int>(std::strlen(out));
}

int ValueDialogEditText(const ControlRecord& r, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return 0;
    if (r.type == CTL_TYPE_NAME) {
        CopyText(out, std::min<std::size_t>(size, kInputTextChars + 1),
                 static_cast<const char*>(r.textList));
        return static_cast<int>(std::strlen(out));
    }
    static const char* const kFormats[8] = {" %.0lf ", " %.1lf ", " %.2lf ", " %.3lf ",
                                            " %.4lf ", " %.5lf ", " %.6lf ", " %.7lf "};
    const int decimals = r.decimals >= 0 && r.decimals < 7 ? r.decimals : 7;
    return Written(std::snprintf(out, size, kFormats[decimals], r.value), size);
}

int ValueDialogRangeText(const ControlRecord& r, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return 0;
    char lo[64], hi[64], unit[sizeof r.unit];
    FormatCut(r.min, r.decimals, lo, sizeof lo);
    FormatCut(r.max, r.decimals, hi, sizeof hi);
    CopyText(unit, r.unit);
    return Written(std::snprintf(out, size, "%s ... %s %s", lo, hi, unit), size);
}

int ApplyValueInput(ControlRecord& r, const char* typed) {
    double v = 0.0;
    if (typed == nullptr || !ParseNumber(typed, v)) return -1;
    // A level can be typed without its minus sign.
    if (r.max <= 0.0 && v > 0.0) v = -v;
    v = Limit(r, v);
    // Odd grid for a step of 2 from an odd minimum: with min 1, a typed 4 gives floor(1.5 + 0.5) *
    // 2 + 1 = 5.
    if (r.step == 2.0 && std::fmod(r.min, 2.0) > 0.5) {
        v = std::floor((v - 1.0) / 2.0 + 0.5) * 2.0 + 1.0;  // the nearest odd value
    } else if (r.step > 0.0 && std::isfinite(r.step)) {
        // The grid counts from zero, not from the minimum: with step 0.5, 1.3 becomes floor(3.1) *
        // 0.5 = 1.5.
        v = std::floor(v / r.step + 0.5) * r.step;
    }
    // Rounding to the step can step over an end that is not on the grid.
    v = Limit(r, v);
    if (v == r.value) return 0;
    r.value = v;
    r.flags |= CTL_FLAG_CHANGED | CTL_FLAG_DIRTY;
    return 1;
}

int ApplyNameInput(ControlRecord& r, const char* typed) {
    auto* target = const_cast<char*>(static_cast<const char*>(r.textList));
    if (target == nullptr) return 0;
    const int max = std::clamp(TruncToInt(r.max), 0, kInputTextChars);
    CopyText(target, static_cast<std::size_t>(max) + 1, typed);
    r.flags |= CTL_FLAG_CHANGED | CTL_FLAG_DIRTY;
    return 1;
}

double ValueDialogWheel(const ControlRecord& r, double working, int delta, int shift) {
    const double step = r.step > 0.0 && std::isfinite(r.step) ? r.step : 0.0;
    // Whole notches only, as the division drops the rest: a delta of -240 with step 0.5 and shift
    // moves by -10.
    return Limit(r, working + (delta / 120) * (shift ? 10 : 1) * step);
}

int SelectionFirst(const ControlRecord& r) {
    return TruncToInt(r.min);
}

int SelectionLast(const ControlRecord& r) {
    return TruncToInt(r.max);
}

int SelectionIndexOfValue(const ControlRecord& r, double value) {
    return RoundToInt(value) - SelectionFirst(r);
}

int ApplySelection(ControlRecord& r, int index) {
    if (index < 0) return -1;
    // List index 0 stands for the minimum: with min 2, index 3 stores 5.
    const double v = Limit(r, static_cast<double>(index) + SelectionFirst(r));
    if (v == r.value) return 0;
    r.value = v;
    r.flags |= CTL_FLAG_CHANGED | CTL_FLAG_DIRTY;
    return 1;
}

double SelectionWheel(const ControlRecord& r, double working, int delta) {
    return Limit(r, working - delta / 120);
}

}  // namespace sv
