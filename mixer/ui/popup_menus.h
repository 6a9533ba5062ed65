#pragma once
// The popup value menus of menu controls: a plain menu of a record's text rows, and a menu with
// sub-menus of NestedMenuRow rows. Both are modal: they run a message loop until the user
// chooses or dismisses, so callers look up whatever may have gone again afterwards.

#include <windows.h>

#include "ui/control_record.h"

namespace sv {

// The chosen row, or -1 when dismissed.
int PopupValueMenu(HWND hwnd, const ControlRecord& record);

// row * 65536 + j for sub-item j of a row; row - 65536 for a plain row; -1 when dismissed.
int PopupNestedValueMenu(HWND hwnd, const ControlRecord& record);

// Decodes a nested menu result: 1 with the row and sub-item (-1 for a plain row), 0 for none.
int DecodeNestedMenuResult(int result, int& row, int& subItem);

// The modal input dialogs of the control list on `record`: kInputDialogValue ("VALUEIN"),
// kInputDialogSelection ("SELECTIN") and kInputDialogName ("NAMEIN"); any other kind does
// nothing. The dialogs themselves come with the application framework, which installs them here.
using InputDialogRunner = void (*)(int kind, HWND parent, ControlRecord& record);
void SetInputDialogRunner(InputDialogRunner runner);
void RunInputDialog(int kind, HWND parent, ControlRecord& record);

}  // namespace sv
