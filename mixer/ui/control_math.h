#pragma once
// The arithmetic of the control list that input and painting share: ranges and steps with their
// guards, value texts, meter lengths, fader, knob and scroll-bar geometry. A record whose range
// is empty, or whose integer step is below 1 where one is used, draws and moves nothing instead
// of dividing by zero. Standard C++ only.

#include <cstddef>

#include "ui/control_record.h"

namespace sv {

// Text buffers of the painter: the drawing layer draws at most 100 characters.
inline constexpr int kControlTextSize = 101;

// max - min when it is a usable divisor (finite and above 0), else 0.
double RangeOf(const ControlRecord& r);
// (int)step when it is 1 or more (and not absurdly large), else 0.
int IntStepOf(const ControlRecord& r);
// A double truncated toward zero and limited to the int range; NaN gives 0.
int TruncToInt(double v);

// Rounds to the record's step and clamps to min..max (min wins when min > max). A step that is
// not above 0 leaves the candidate unrounded.
double RoundAndClamp(const ControlRecord& r, double candidate);
double ClampToRange(const ControlRecord& r, double v);

// Value texts; each writes at most size - 1 characters and terminates. Returns the length.
int FormatValueText(const ControlRecord& r, char* out, std::size_t size);      // types 1, 2, 49
int FormatFrequencyText(const ControlRecord& r, char* out, std::size_t size);  // type 47
int FormatLevelText(const ControlRecord& r, char* out, std::size_t size);      // type 34
// The text a text type shows, or 0 when it shows none.
int ControlText(const ControlRecord& r, char* out, std::size_t size);

// Text row `row` of the record's rows (0..(int)max), cut to 29 characters; null when the record
// has no rows or the row is out of range.
const char* TextRow(const ControlRecord& r, int row);
// The row a value selects, -1 when it lies outside 0..(int)max.
int RowOfValue(const ControlRecord& r, double value);

// Meters, in pixels from the bottom (or the left); -1 when the record draws no meter.
int MeterLength(const ControlRecord& r, int horizontal);
int MeterLengthReserve(const ControlRecord& r);
int MeterLengthCompressed(const ControlRecord& r);

// Fader knob centre in pixels from the bottom (vertical) or the left (horizontal); -1 for none.
int FaderKnobPos(const ControlRecord& r, int horizontal);

// Knob pointer end relative to the record's corner; 0 when the record draws no pointer.
int KnobPointerEnd(const ControlRecord& r, int logarithmic, int& dx, int& dy);

// Scroll-bar thumb: extent of the thumb and its offset along the track.
struct ScrollThumb {
    int thumb = 0;
    int pos = 0;
};
// `length` runs along the bar (w for horizontal, h for vertical), `cross` across it.
ScrollThumb ScrollThumbOf(const ControlRecord& r, int length, int cross);

}  // namespace sv
