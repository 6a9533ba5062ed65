#pragma once
// What the three input dialogs ("VALUEIN", "SELECTIN", "NAMEIN") show and do to the record they
// edit, apart from the dialog windows themselves: the texts they open with, what a typed number
// or name does to the record, and the mouse wheel over them. Standard C++ only.

#include <cstddef>

#include "ui/control_record.h"

namespace sv {

// Control ids of the dialog templates.
inline constexpr int IDC_INPUT_EDIT = 1098;
inline constexpr int IDC_INPUT_NAME = 1101;
inline constexpr int IDC_INPUT_UNIT = 1100;
inline constexpr int IDC_INPUT_RANGE = 1026;
inline constexpr int IDC_INPUT_HELP = 1090;
inline constexpr int IDC_INPUT_LIST = 1114;

// Characters read from the edit field.
inline constexpr int kInputTextChars = 99;

// "%.10lf" of v cut to `decimals` decimals; with 0 decimals the point goes too.
int FormatCut(double v, int decimals, char* out, std::size_t size);

// The value dialog's edit text when it opens: the value in the text format of the record's
// decimals (" %.1lf " and so on); a name record's name text instead.
int ValueDialogEditText(const ControlRecord& r, char* out, std::size_t size);
// The range line: "min ... max unit", each number cut to the record's decimals.
int ValueDialogRangeText(const ControlRecord& r, char* out, std::size_t size);

// OK in the value dialog: the typed number (a decimal comma is accepted; a positive number on a
// range that ends at 0 or below is taken as negative) limited to the range and rounded to the
// step. Returns 1 when the record took a new value (changed and dirty), 0 when it was the same,
// -1 when the text is not a number (nothing changes).
int ApplyValueInput(ControlRecord& r, const char* typed);

// OK in the name dialog: at most (int)max characters (0 to 99) of the text become the record's
// name text (its textList, a buffer of at most (int)max + 1 bytes); changed and dirty.
int ApplyNameInput(ControlRecord& r, const char* typed);

// The working value after a wheel turn of `delta` over the value dialog.
double ValueDialogWheel(const ControlRecord& r, double working, int delta, int shift);

// The selection dialog: rows (int)min to (int)max; the row of the value is preselected.
int SelectionFirst(const ControlRecord& r);
int SelectionLast(const ControlRecord& r);
int SelectionIndexOfValue(const ControlRecord& r, double value);
// OK with list index `index` (-1: nothing selected): 1 changed, 0 the same, -1 no selection
// (the dialog warns "Wrong data selection!" and stays open).
int ApplySelection(ControlRecord& r, int index);
// The working value after a wheel turn: wheel up moves up the list.
double SelectionWheel(const ControlRecord& r, double working, int delta);

}  // namespace sv
