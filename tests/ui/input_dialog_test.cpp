// The input dialogs' templates: captions and the controls the dialogs fill and read, by id; and
// the popup menu results as callers decode them.

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>

#include "picture.h"
#include "ui/control_list.h"
#include "ui/input_values.h"
#include "ui/popup_menus.h"

namespace sv {
namespace {

INT_PTR CALLBACK QuietProc(HWND, UINT msg, WPARAM, LPARAM) {
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

TEST(InputDialogTemplates, CaptionsAndControls) {
    struct Case {
        const char* name;
        const char* caption;
        int ids[7];
    };
    const Case cases[] = {
        {"VALUEIN",
         "Input Value",
         {IDC_INPUT_EDIT, IDC_INPUT_NAME, IDC_INPUT_UNIT, IDC_INPUT_RANGE, IDOK, IDCANCEL,
          IDC_INPUT_HELP}},
        {"SELECTIN",
         "Select Value",
         {IDC_INPUT_NAME, IDC_INPUT_LIST, IDOK, IDCANCEL, IDC_INPUT_HELP}},
        {"NAMEIN", "Input Name", {IDC_INPUT_EDIT, IDC_INPUT_NAME, IDOK, IDCANCEL}},
    };
    for (const Case& c : cases) {
        HWND dialog =
            ::CreateDialogParamA(::GetModuleHandleA(nullptr), c.name, nullptr, QuietProc, 0);
        ASSERT_NE(dialog, nullptr) << c.name;
        char caption[64] = {};
        ::GetWindowTextA(dialog, caption, sizeof caption);
        EXPECT_STREQ(caption, c.caption);
        for (int id : c.ids) {
            if (id == 0) break;
            EXPECT_NE(::GetDlgItem(dialog, id), nullptr) << c.name << " " << id;
        }
        ::DestroyWindow(dialog);
    }
}

TEST(PopupMenus, NestedResultsDecode) {
    int row = -5, sub = -5;
    EXPECT_EQ(DecodeNestedMenuResult(2 * 65536 + 3, row, sub), 1);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(sub, 3);
    EXPECT_EQ(DecodeNestedMenuResult(4 - 65536, row, sub), 1);  // a plain row
    EXPECT_EQ(row, 4);
    EXPECT_EQ(sub, -1);
    EXPECT_EQ(DecodeNestedMenuResult(-1, row, sub), 0);
}

// A menu control in a real window whose menu a timer closes from inside the menu's own message
// loop; with `destroy` the timer also deletes the list first, as a window closing meanwhile
// would.
std::unique_ptr<CControlList> g_MenuList;
int g_DestroyDuringMenu = 0;

void CALLBACK CloseMenu(HWND, UINT, UINT_PTR, DWORD) {
    if (g_DestroyDuringMenu) g_MenuList.reset();
    ::EndMenu();
}

TEST(PopupMenus, DismissedMenusInARealWindow) {
    DisplayLock display;
    static const char rows[3][kTextRowChars] = {"Main Out", "Phones 1", "Phones 2"};
    constexpr ControlRecord t[] = {
        {.id = 1,
         .type = CTL_TYPE_MENU,
         .value = 1,
         .max = 2,
         .x = 10,
         .y = 10,
         .w = 60,
         .h = 12,
         .textList = rows},
        {.id = 2,
         .type = CTL_TYPE_MENU,
         .value = 1,
         .max = 2,
         .x = 10,
         .y = 10,
         .w = 60,
         .h = 12,
         .textList = rows},
    };
    HWND hwnd = ::CreateWindowExA(0, "STATIC", "menu test", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100,
                                  nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(hwnd, nullptr);
    for (int destroy = 0; destroy < 2; ++destroy) {
        g_MenuList = std::make_unique<CControlList>();
        g_MenuList->Init(t, 200, 100);
        g_DestroyDuringMenu = destroy;
        CControlList* list = g_MenuList.get();
        ::SetTimer(hwnd, 7, 300, CloseMenu);
        const int result =
            list->HandleMessage(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(20, 15));
        ::KillTimer(hwnd, 7);
        EXPECT_EQ(result, 0) << destroy;
        if (!destroy) {
            EXPECT_EQ(g_MenuList->GetValue(1), 1.0);  // a dismissed menu keeps the value
            EXPECT_EQ(g_MenuList->GetValue(2), 1.0);  // the second menu was dismissed too
        } else {
            EXPECT_EQ(g_MenuList, nullptr);  // the list went during the first menu
        }
        Pump();
    }
    g_MenuList.reset();
    ::DestroyWindow(hwnd);
}

}  // namespace
}  // namespace sv
