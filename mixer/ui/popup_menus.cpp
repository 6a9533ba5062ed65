// Popup value menus of the control list, and the hand-over to the input dialogs.

#include "ui/popup_menus.h"

#include <algorithm>
#include <cstdint>

#include "base/text.h"
#include "ui/control_list.h"
#include "ui/control_math.h"
#include "ui/gdi_owners.h"

namespace sv {
namespace {

// Far more rows than any menu control has (routing menus have 201); guards a bad maximum.
constexpr int kMaxMenuRows = 256;
constexpr int kMaxSubItems = 256;

InputDialogRunner g_DialogRunner = nullptr;

// The 9 x 10 check mark shown beside marked rows.
HBITMAP CreateCheckMark() {
    // One word per row, monochrome: set bits are white (background), clear bits draw the mark.
    static const WORD kRows[10] = {0xFF80, 0xFF00, 0xFE80, 0xFD80, 0x7B80,
                                   0x3780, 0x0F80, 0x9F80, 0xBF80, 0xFF80};
    return ::CreateBitmap(9, 10, 1, 1, kRows);
}

POINT MenuPoint(HWND hwnd, const ControlRecord& record) {
    POINT p{record.x, record.y};
    ::ClientToScreen(hwnd, &p);
    return p;
}

// Text of a row, cut to its 29 characters.
void RowText(const char* rows, int row, char (&out)[kTextRowChars]) {
    CopyText(out, rows + static_cast<std::size_t>(row) * kTextRowChars);
}

}  // namespace

int PopupValueMenu(HWND hwnd, const ControlRecord& record) {
    UniqueMenu menu(::CreatePopupMenu());
    if (!menu) return -1;
    const auto* rows = static_cast<const char*>(record.textList);
    UniqueBitmap mark;
    if ((record.flags & CTL_FLAG_MENU_MARKS) != 0) mark.Reset(CreateCheckMark());
    const int last = rows != nullptr ? std::min(TruncToInt(record.max), kMaxMenuRows - 1) : -1;
    for (int row = 0; row <= last; ++row) {
        char text[kTextRowChars];
        RowText(rows, row, text);
        ::AppendMenuA(menu.Get(), MF_STRING, static_cast<UINT_PTR>(row + 1), text);
        const char marker = rows[static_cast<std::size_t>(row) * kTextRowChars + kTextRowChars - 1];
        if (mark && marker != ' ') {
            ::SetMenuItemBitmaps(menu.Get(), static_cast<UINT>(row + 1), MF_BYCOMMAND, mark.Get(),
                                 mark.Get());
        }
    }
    const int current = RoundToInt(record.value);
    if (current >= 0 && current <= last) ::SetMenuDefaultItem(menu.Get(), current, TRUE);
    const POINT at = MenuPoint(hwnd, record);
    // The list is in the middle of a press: end it, as the menu takes the button-up.
    ::PostMessageA(hwnd, WM_LBUTTONUP, 0, 0);
    const int command = static_cast<int>(
        ::TrackPopupMenu(menu.Get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY,
                         at.x, at.y, 0, hwnd, nullptr));
    return command - 1;
}

int PopupNestedValueMenu(HWND hwnd, const ControlRecord& record) {
    UniqueMenu menu(::CreatePopupMenu());
    if (!menu) return -1;
    const auto* rows = static_cast<const NestedMenuRow*>(record.textList);
    const int last =
        rows != nullptr ? std::min(TruncToInt(record.max), kNestedMenuRowsMax - 1) : -1;
    for (int row = 0; row <= last; ++row) {
        const NestedMenuRow& r = rows[row];
        char name[sizeof r.name];
        CopyText(name, r.name);
        if (r.subCount <= 0 || r.subRows == nullptr) {
            ::AppendMenuA(menu.Get(), MF_STRING, static_cast<UINT_PTR>(row + 1), name);
            continue;
        }
        // The sub-menu belongs to the top menu once appended and goes with it.
        HMENU sub = ::CreatePopupMenu();
        if (sub == nullptr) continue;
        const int count = std::min(r.subCount, kMaxSubItems);
        for (int j = 0; j < count; ++j) {
            char text[kTextRowChars];
            RowText(r.subRows, j, text);
            ::AppendMenuA(sub, MF_STRING, static_cast<UINT_PTR>(((row + 1) << 16) + 1 + j), text);
        }
        if (r.current >= 0 && r.current < count) ::SetMenuDefaultItem(sub, r.current, TRUE);
        if (!::AppendMenuA(menu.Get(), MF_POPUP, reinterpret_cast<UINT_PTR>(sub), name))
            ::DestroyMenu(sub);
    }
    const int current = TruncToInt(record.value);
    if (current >= 0 && current <= last) ::SetMenuDefaultItem(menu.Get(), current, TRUE);
    const POINT at = MenuPoint(hwnd, record);
    const int command = static_cast<int>(::TrackPopupMenu(
        menu.Get(), TPM_LEFTALIGN | TPM_TOPALIGN | TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON,
        at.x, at.y, 0, hwnd, nullptr));
    ::PostMessageA(hwnd, WM_LBUTTONUP, 0, 0);
    return command != 0 ? command - 65537 : -1;
}

int DecodeNestedMenuResult(int result, int& row, int& subItem) {
    const auto word = static_cast<std::uint32_t>(result);
    const auto high = static_cast<std::int16_t>(word >> 16);
    if (high >= 0) {
        row = high;
        subItem = static_cast<int>(word & 0xFFFF);
        return 1;
    }
    const auto low = static_cast<std::int16_t>(word & 0xFFFF);
    if (low < 0) return 0;  // -1: nothing chosen
    row = low;
    subItem = -1;
    return 1;
}

void SetInputDialogRunner(InputDialogRunner runner) {
    g_DialogRunner = runner;
}

void RunInputDialog(int kind, HWND parent, ControlRecord& record) {
    if (kind != kInputDialogValue && kind != kInputDialogSelection && kind != kInputDialogName)
        return;
    if (g_DialogRunner != nullptr) g_DialogRunner(kind, parent, record);
}

}  // namespace sv
