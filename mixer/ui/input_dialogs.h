#pragma once
// The three modal input dialogs of the control list as dialog windows: "VALUEIN" (a number),
// "SELECTIN" (a row of a list) and "NAMEIN" (a name). Each edits the record it is given in place;
// what a typed text or a chosen row does to the record is input_values.h's.
//
// Use: the application calls InstallInputDialogs() once at start; from then on the control
// list's RunInputDialog opens these dialogs.

#include <windows.h>

#include "ui/control_record.h"

namespace sv {

// Makes RunInputDialogWindow the control list's input dialog runner.
void InstallInputDialogs();

// Runs the dialog of `kind` (kInputDialogValue, kInputDialogSelection, kInputDialogName) modally
// on `record`; any other kind does nothing.
void RunInputDialogWindow(int kind, HWND parent, ControlRecord& record);

}  // namespace sv
