// The input dialogs' templates: captions and the controls the dialogs fill and read, by id; the
// dialogs themselves, driven through window messages from inside their modal loops and
// photographed as input_value.bmp, input_select.bmp and input_name.bmp; and the popup menu
// results as callers decode them.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "base/text.h"
#include "picture.h"
#include "ui/control_list.h"
#include "ui/input_dialogs.h"
#include "ui/input_values.h"
#include "ui/popup_menus.h"

namespace sv {
namespace {

// Checks the input dialogs from their bare templates up to a control list that opens one by a
// double click, and the popup menus beside them. A modal dialog or menu blocks the test that opens
// it, so timers do the work from inside its message loop. For dialogs, RunScripted stores the
// steps in g_Script and opens the dialog; RunStep then finds it by caption at each tick and runs
// the next step. The final step has to close the dialog, or the call that opened it does not
// return. Tests then compare what the steps read with the record the dialog left behind.
INT_PTR CALLBACK QuietProc(HWND, UINT msg, WPARAM, LPARAM) {
    // TRUE lets the system place the initial focus; FALSE leaves every other message to the
    // default dialog handling.
    return msg == WM_INITDIALOG ? TRUE : FALSE;
}

TEST(InputDialogTemplates, CaptionsAndControls) {
    struct Case {
        const char* name;
        const char* caption;
        // Shorter id lists are filled up with zeros, which end the check loop: NAMEIN has four
        // ids, so its fifth entry is 0.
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
        // A modeless dialog made straight from the template shows what the resource itself holds,
        // before any code of the real dialogs fills it.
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
    // Start values that no decoded result here produces, so an output left unwritten shows up.
    int row = -5, sub = -5;
    // A nested result keeps the row in the high word and the entry below it in the low word:
    // 131075 is row 2, sub 3.
    EXPECT_EQ(DecodeNestedMenuResult(2 * 65536 + 3, row, sub), 1);
    EXPECT_EQ(row, 2);
    EXPECT_EQ(sub, 3);
    // A plain row has -1 in the high word and the row in the low word: 4 - 65536 is -1 * 65536 +
    // 4, so row 4 and sub -1.
    EXPECT_EQ(DecodeNestedMenuResult(4 - 65536, row, sub), 1);  // a plain row
    EXPECT_EQ(row, 4);
    EXPECT_EQ(sub, -1);
    EXPECT_EQ(DecodeNestedMenuResult(-1, row, sub), 0);
}

// A menu control in a real window whose menu a timer closes from inside the menu's own message
// loop; with `destroy` the timer also deletes the list first, as a window closing meanwhile
// would.
std::unique_ptr<CControlList> g_MenuList;
// Set before each menu is opened and read by CloseMenu, which has no parameter of its own to carry
// it.
int g_DestroyDuringMenu = 0;

// Runs while HandleMessage is still on the stack, waiting in the menu's loop. With the flag set,
// the list is therefore deleted under its own running method, which must not touch its members
// once the menu returns. A repeated tick is harmless, since resetting an empty pointer does
// nothing.
void CALLBACK CloseMenu(HWND, UINT, UINT_PTR, DWORD) {
    if (g_DestroyDuringMenu) g_MenuList.reset();
    ::EndMenu();
}

TEST(PopupMenus, DismissedMenusInARealWindow) {
    DisplayLock display;
    static const char rows[3][kTextRowChars] = {"Main Out", "Phones 1", "Phones 2"};
    // Both controls cover the same rectangle, x 10 to 70 and y 10 to 22, so one press at (20, 15)
    // hits both: when the first menu is dismissed without a choice, the second one opens.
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
        // Taken before the call because the timer may empty g_MenuList; in the second pass this
        // pointer dangles afterwards and must not be used again.
        CControlList* list = g_MenuList.get();
        ::SetTimer(hwnd, 7, 300, CloseMenu);
        // Does not return until the menus are closed. The timer repeats every 300 ms, so it also
        // dismisses the second menu.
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

// ---- the dialogs, driven from a thread timer inside their modal loops

// A visible dialog box of this thread with the given caption.
HWND FindBox(const char* caption) {
    // Carries the caption in and the window out through the one LPARAM, as a callback without
    // captures can reach no locals.
    struct Search {
        const char* caption;
        HWND found;
    } search = {caption, nullptr};
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND h, LPARAM lp) -> BOOL {
            auto* s = reinterpret_cast<Search*>(lp);
            // Longer class names are cut to 15 characters, which still cannot match the six of
            // "#32770", the system's class for dialog boxes.
            char cls[16] = "", text[64] = "";
            ::GetClassNameA(h, cls, sizeof cls);
            ::GetWindowTextA(h, text, sizeof text);
            if (std::strcmp(cls, "#32770") != 0 || !::IsWindowVisible(h) ||
                std::strcmp(text, s->caption) != 0)
                return TRUE;
            s->found = h;
            // Stops the enumeration at the first match; without a match the result stays null.
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// Gives at most 127 characters, and an empty string when the control is missing or has no text.
std::string ItemText(HWND dialog, int id) {
    char text[128] = "";
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

// Posted, not sent, so the step returns before the dialog reacts. A sent OK that opens a message
// box would keep the step from ending, and RunStep would refuse all further steps while it waits.
void Press(HWND dialog, int id) {
    ::PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// Sent, so the dialog has handled it when the call returns and the edit can be read at once. The
// delta must fit a signed 16-bit word: 200 steps down are -24000, which does.
void Wheel(HWND dialog, int delta, int keys = 0) {
    ::SendMessageA(dialog, WM_MOUSEWHEEL, MAKEWPARAM(keys, delta), 0);
}

// Steps run one per timer tick with the open dialog of `caption`; a step that returns false is
// tried again at the next tick. Each step posts what it does, so the dialog's own loop (or a
// message box's) handles it.
struct Script {
    const char* caption = "";
    std::vector<std::function<bool(HWND)>> steps;
    // Index of the step to run; equal to the number of steps once all have succeeded.
    std::size_t next = 0;
    // Set while a step runs, so that a tick dispatched from within that step does not start it a
    // second time.
    bool running = false;
};
// Global because a timer callback gets no pointer of the caller's. It holds one script at a time.
Script g_Script;

void CALLBACK RunStep(HWND, UINT, UINT_PTR id, DWORD) {
    if (g_Script.running) return;
    // Reached one tick after the last step, if some loop still dispatches the timer by then.
    if (g_Script.next >= g_Script.steps.size()) {
        ::KillTimer(nullptr, id);
        return;
    }
    HWND dialog = FindBox(g_Script.caption);
    // The dialog is not up yet or has already gone; the same step waits for the next tick.
    if (dialog == nullptr) return;
    g_Script.running = true;
    if (g_Script.steps[g_Script.next](dialog)) ++g_Script.next;
    g_Script.running = false;
}

// Runs the dialog of `kind` through the control list's entry with the steps; true when every
// step ran.
bool RunScripted(int kind, ControlRecord& record, const char* caption,
                 std::vector<std::function<bool(HWND)>> steps) {
    // The script must be complete before the timer starts. Steps may capture the test's locals by
    // reference, since they run only while the dialog call below is still active.
    g_Script = Script{caption, std::move(steps), 0, false};
    // Without a window the id passed in is ignored and the system returns a new one, which is
    // needed to stop the timer.
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 30, RunStep);
    // Blocks until the dialog closes; its message loop is what dispatches the ticks.
    RunInputDialog(kind, nullptr, record);
    ::KillTimer(nullptr, timer);
    // False when the dialog closed early, with steps still left to run.
    return g_Script.next == g_Script.steps.size();
}

// Photographs the dialog's client area, read from the dialog itself, once it has had a few ticks
// to paint.
std::function<bool(HWND)> Photograph(const char* path) {
    // The tick count lives in the stored closure and survives from one try to the next, which is
    // why the lambda is mutable.
    return [path, ticks = 0](HWND dialog) mutable {
        // Four ticks return false and the fifth takes the picture, about 150 ms after the first
        // try at 30 ms a tick.
        if (++ticks < 5) return false;
        RECT rc;
        ::GetClientRect(dialog, &rc);
        // A client rectangle starts at (0, 0), so right and bottom are its width and height.
        SaveBmp(Capture(dialog, rc.right, rc.bottom), path);
        return true;
    };
}

class InputDialogs : public ::testing::Test {
protected:
    void SetUp() override { InstallInputDialogs(); }
    // The runner outlives the fixture, so it is cleared here and later tests do not find it
    // installed.
    void TearDown() override { SetInputDialogRunner(nullptr); }
    DisplayLock display_;
};

// A fresh record for each run, as the dialogs write the value and flags into it. The range is not
// symmetric and ends above zero, so positive numbers are valid here.
ControlRecord LevelRecord() {
    ControlRecord r = {.id = 1,
                       .type = CTL_TYPE_VALUE,
                       .value = 0.0,
                       .min = -65.0,
                       .max = 6.0,
                       .step = 0.5,
                       .decimals = 1};
    CopyText(r.name, "Main Out");
    CopyText(r.unit, "dB");
    return r;
}

TEST_F(InputDialogs, ValueDialogShowsTheRecordAndTakesATypedNumber) {
    ControlRecord r = LevelRecord();
    std::string name, unit, range, edit;
    const bool ran = RunScripted(kInputDialogValue, r, "Input Value",
                                 {[&](HWND d) {
                                      // Everything is read before the edit is changed below, so
                                      // these are the texts the dialog itself filled in.
                                      name = ItemText(d, IDC_INPUT_NAME);
                                      unit = ItemText(d, IDC_INPUT_UNIT);
                                      range = ItemText(d, IDC_INPUT_RANGE);
                                      edit = ItemText(d, IDC_INPUT_EDIT);
                                      ::SetDlgItemTextA(d, IDC_INPUT_EDIT, "3,5");
                                      return true;
                                  },
                                  Photograph("input_value.bmp"),
                                  [](HWND d) {
                                      Press(d, IDC_INPUT_HELP);  // does nothing
                                      Press(d, IDOK);
                                      return true;
                                  }});
    EXPECT_TRUE(ran);
    EXPECT_EQ(name, "Main Out");
    EXPECT_EQ(unit, "dB");
    EXPECT_EQ(range, "-65.0 ... 6.0 dB");
    // The edit shows the value with the record's one decimal and a space on each side.
    EXPECT_EQ(edit, " 0.0 ");
    // The comma typed in "3,5" counts as a decimal point.
    EXPECT_EQ(r.value, 3.5);
    EXPECT_EQ(r.flags & (CTL_FLAG_CHANGED | CTL_FLAG_DIRTY), CTL_FLAG_CHANGED | CTL_FLAG_DIRTY);
}

TEST_F(InputDialogs, ValueDialogLimitsRefusesAndCancels) {
    struct Case {
        const char* typed;
        int wheel;     // wheel steps before the text is read (0: the typed text instead)
        int button;    // IDOK or IDCANCEL
        double value;  // the record's value afterwards
        bool changed;
    };
    // With a step of 0.5, -3.3 lies between -3.5 and -3.0 and goes to the nearer -3.5. Three wheel
    // steps make 1.5, while 200 steps down would reach -100 and stop at -65.
    const Case cases[] = {
        {"100", 0, IDOK, 6.0, true},         // limited to the range
        {"-3.3", 0, IDOK, -3.5, true},       // rounded to the step
        {" 0.0 ", 0, IDOK, 0.0, false},      // the same value marks nothing
        {"2", 0, IDCANCEL, 0.0, false},      // Cancel leaves the record
        {nullptr, 3, IDOK, 1.5, true},       // three wheel steps up
        {nullptr, -200, IDOK, -65.0, true},  // the wheel stops at the range's end
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed != nullptr ? c.typed : "wheel");
        ControlRecord r = LevelRecord();
        std::string edit;
        const bool ran = RunScripted(kInputDialogValue, r, "Input Value", {[&](HWND d) {
                                         if (c.typed != nullptr)
                                             ::SetDlgItemTextA(d, IDC_INPUT_EDIT, c.typed);
                                         if (c.wheel != 0) Wheel(d, c.wheel * WHEEL_DELTA);
                                         // Read before the button is pressed, so it shows what
                                         // typing or the wheel left in the edit.
                                         edit = ItemText(d, IDC_INPUT_EDIT);
                                         Press(d, c.button);
                                         return true;
                                     }});
        EXPECT_TRUE(ran);
        if (c.typed == nullptr) {
            // The wheel already limits the shown text, not just the value taken by OK; atof skips
            // the space in front of the number.
            EXPECT_EQ(std::atof(edit.c_str()), c.value) << edit;
        }
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ((r.flags & CTL_FLAG_CHANGED) != 0, c.changed);
    }
}

TEST_F(InputDialogs, ValueDialogKeepsATextThatIsNotANumberForCorrecting) {
    ControlRecord r = LevelRecord();
    // Differs from zero, so a refused text read as 0 would be noticed.
    r.value = -12.0;
    bool stillOpen = false;
    double valueMeanwhile = 0.0;
    const bool ran = RunScripted(kInputDialogValue, r, "Input Value",
                                 {[](HWND d) {
                                      ::SetDlgItemTextA(d, IDC_INPUT_EDIT, "loud");
                                      Press(d, IDOK);
                                      return true;
                                  },
                                  [&](HWND d) {
                                      // Had OK closed the dialog, FindBox would find nothing, this
                                      // step would not run and RunScripted would return false.
                                      stillOpen = ::IsWindowVisible(d) != FALSE;
                                      valueMeanwhile = r.value;
                                      ::SetDlgItemTextA(d, IDC_INPUT_EDIT, "-20");
                                      Press(d, IDOK);
                                      return true;
                                  }});
    EXPECT_TRUE(ran);
    EXPECT_TRUE(stillOpen);
    EXPECT_EQ(valueMeanwhile, -12.0);
    EXPECT_EQ(r.value, -20.0);
}

TEST_F(InputDialogs, SelectionDialogPicksARow) {
    static const char rows[4][kTextRowChars] = {"Off", "Analog", "ADAT", "S/PDIF"};
    // The list starts at the minimum, so "Off" is left out: a list index is the value less 1, and
    // value 3 is index 2 of three rows.
    ControlRecord base = {
        .id = 2, .type = CTL_TYPE_SELECTOR, .value = 3, .min = 1, .max = 3, .textList = rows};
    CopyText(base.name, "Clock Source");

    // The row of the value is preselected; OK without a change marks nothing.
    ControlRecord r = base;
    // -2 cannot be mistaken for an answer, because a list box without a selection reports -1.
    LRESULT shown = -2, count = 0;
    std::string first, name;
    EXPECT_TRUE(RunScripted(kInputDialogSelection, r, "Select Value",
                            {[&](HWND d) {
                                 HWND list = ::GetDlgItem(d, IDC_INPUT_LIST);
                                 shown = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
                                 count = ::SendMessageA(list, LB_GETCOUNT, 0, 0);
                                 // LB_GETTEXT is given no buffer size, so the array must have room
                                 // for the whole row and its terminator.
                                 char text[32] = "";
                                 ::SendMessageA(list, LB_GETTEXT, 0,
                                                reinterpret_cast<LPARAM>(text));
                                 first = text;
                                 name = ItemText(d, IDC_INPUT_NAME);
                                 return true;
                             },
                             Photograph("input_select.bmp"),
                             [](HWND d) {
                                 Press(d, IDOK);
                                 return true;
                             }}));
    EXPECT_EQ(shown, 2);
    EXPECT_EQ(count, 3);
    EXPECT_EQ(first, "Analog");
    EXPECT_EQ(name, "Clock Source");
    EXPECT_EQ(r.value, 3.0);
    EXPECT_EQ(r.flags & CTL_FLAG_CHANGED, 0u);

    // A row picked with OK; a double click; the wheel (up moves up the list); Cancel.
    struct Case {
        const char* what;
        int index;   // the row selected (-1: by the wheel)
        int action;  // IDOK, IDCANCEL, or 0 for a double click
        double value;
    };
    // Each run starts at index 2. Index 0 gives value 1 and index 1 gives 2; one wheel step up
    // moves from index 2 to 1, also value 2; Cancel keeps 3.
    const Case cases[] = {{"ok", 0, IDOK, 1.0},
                          {"double click", 1, 0, 2.0},
                          {"wheel", -1, IDOK, 2.0},
                          {"cancel", 0, IDCANCEL, 3.0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Restores the value and clears the flags the run before may have set.
        r = base;
        EXPECT_TRUE(RunScripted(
            kInputDialogSelection, r, "Select Value", {[&](HWND d) {
                HWND list = ::GetDlgItem(d, IDC_INPUT_LIST);
                if (c.index >= 0)
                    ::SendMessageA(list, LB_SETCURSEL, c.index, 0);
                else
                    ::SendMessageA(list, WM_MOUSEWHEEL, MAKEWPARAM(0, WHEEL_DELTA), 0);
                // A double click arrives as the list's notification and must accept the row by
                // itself, with no OK after it.
                if (c.action != 0) {
                    Press(d, c.action);
                } else {
                    ::PostMessageA(d, WM_COMMAND, MAKEWPARAM(IDC_INPUT_LIST, LBN_DBLCLK),
                                   reinterpret_cast<LPARAM>(list));
                }
                return true;
            }}));
        EXPECT_EQ(r.value, c.value);
        EXPECT_EQ((r.flags & CTL_FLAG_CHANGED) != 0, c.value != 3.0);
    }
}

TEST_F(InputDialogs, SelectionDialogRefusesOkWithoutASelection) {
    static const char rows[3][kTextRowChars] = {"44.1 kHz", "48 kHz", "96 kHz"};
    ControlRecord r = {
        .id = 3, .type = CTL_TYPE_SELECTOR, .value = 0, .min = 0, .max = 2, .textList = rows};
    std::string message;
    // Kept from the first step, so the second can tell the warning from the dialog that opened it.
    HWND dialog = nullptr;
    const bool ran =
        RunScripted(kInputDialogSelection, r, "Select Value",
                    {[&](HWND d) {
                         dialog = d;
                         ::SendMessageA(::GetDlgItem(d, IDC_INPUT_LIST), LB_SETCURSEL,
                                        static_cast<WPARAM>(-1), 0);
                         // The warning opens from the dialog's own loop after this step has ended;
                         // the warning's loop then dispatches the next tick.
                         Press(d, IDOK);
                         return true;
                     },
                     [&](HWND) {
                         // The warning is the other dialog box of the thread, in front of the
                         // dialog.
                         HWND box = ::GetWindow(dialog, GW_HWNDPREV);
                         // Walks up the window order from the dialog to a visible window with a
                         // control 0xFFFF, the id a message box gives its text.
                         while (box != nullptr && !(::IsWindowVisible(box) && box != dialog &&
                                                    ::GetDlgItem(box, 0xFFFF) != nullptr))
                             box = ::GetWindow(box, GW_HWNDPREV);
                         if (box == nullptr) box = ::GetLastActivePopup(dialog);
                         // GetLastActivePopup returns the dialog itself when it owns no popup,
                         // which means the warning is not up yet and the step is tried again.
                         if (box == nullptr || box == dialog) return false;
                         message = ItemText(box, 0xFFFF);
                         ::PostMessageA(box, WM_COMMAND, IDOK, 0);
                         return true;
                     },
                     [](HWND d) {
                         ::SendMessageA(::GetDlgItem(d, IDC_INPUT_LIST), LB_SETCURSEL, 2, 0);
                         Press(d, IDOK);
                         return true;
                     }});
    EXPECT_TRUE(ran);
    EXPECT_EQ(message, "Wrong data selection!");
    // The minimum is 0 here, so index 2 is also value 2. The refused OK left the dialog open for
    // this second choice.
    EXPECT_EQ(r.value, 2.0);
}

TEST_F(InputDialogs, NameDialogCutsTheNameToItsSize) {
    struct Case {
        const char* typed;
        int button;
        const char* name;
    };
    // The first 11 characters of the long name are "A very long", with both spaces counted.
    const Case cases[] = {{"A very long channel name", IDOK, "A very long"},
                          {"Vocals", IDOK, "Vocals"},
                          {"Drums", IDCANCEL, "Analog 1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        char buffer[12] = "Analog 1";  // max 11: 11 characters and the terminator
        // The dialog edits the text in the caller's buffer through textList, so max has to stay
        // one below the buffer's size.
        ControlRecord r = {.id = 4, .type = CTL_TYPE_NAME, .max = 11, .textList = buffer};
        CopyText(r.name, "Channel Name");
        std::string shown;
        LRESULT limit = 0;
        std::vector<std::function<bool(HWND)>> steps = {[&](HWND d) {
            shown = ItemText(d, IDC_INPUT_EDIT);
            // The limit is taken from the record's max and holds back typing by hand.
            limit = ::SendMessageA(::GetDlgItem(d, IDC_INPUT_EDIT), EM_GETLIMITTEXT, 0, 0);
            // WM_SETTEXT is not held to the edit's limit: OK still cuts.
            ::SetDlgItemTextA(d, IDC_INPUT_EDIT, c.typed);
            return true;
        }};
        // Only the name that is too long is photographed, before the closing step is added behind
        // it.
        if (c.button == IDOK && std::strlen(c.typed) > 11)
            steps.push_back(Photograph("input_name.bmp"));
        steps.push_back([&](HWND d) {
            Press(d, c.button);
            return true;
        });
        EXPECT_TRUE(RunScripted(kInputDialogName, r, "Input Name", std::move(steps)));
        EXPECT_EQ(shown, "Analog 1");
        EXPECT_EQ(limit, 11);
        EXPECT_STREQ(buffer, c.name);
        EXPECT_EQ((r.flags & CTL_FLAG_CHANGED) != 0, c.button == IDOK);
    }
}

// The whole way: a double click on a value control of a list in a real window opens the value
// dialog, whose typed number the list takes.
TEST_F(InputDialogs, ControlListTakesTheDialogsValue) {
    // The range ends at 0, so a plain limit would turn a typed 12 into 0.
    constexpr ControlRecord t[] = {{.id = 1,
                                    .type = CTL_TYPE_VALUE,
                                    .value = 0,
                                    .min = -60,
                                    .max = 0,
                                    .step = 0.5,
                                    .decimals = 1,
                                    .x = 10,
                                    .y = 10,
                                    .w = 60,
                                    .h = 12}};
    HWND hwnd = ::CreateWindowExA(0, "STATIC", "dialog test", WS_POPUP | WS_VISIBLE, 0, 0, 200, 100,
                                  nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
    ASSERT_NE(hwnd, nullptr);
    CControlList list;
    list.Init(t, 200, 100);
    // Filled in by hand because RunScripted opens the dialog itself, while here the list has to
    // open it.
    g_Script = Script{"Input Value",
                      {[](HWND d) {
                          ::SetDlgItemTextA(d, IDC_INPUT_EDIT, "12");  // a level, typed positive
                          Press(d, IDOK);
                          return true;
                      }},
                      0,
                      false};
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 30, RunStep);
    // The point (20, 15) lies inside the control, and the call returns only after the dialog has
    // closed.
    const int result = list.HandleMessage(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(20, 15));
    ::KillTimer(nullptr, timer);
    EXPECT_EQ(g_Script.next, 1u);
    EXPECT_NE(result & CTL_RESULT_CHANGED, 0);
    // The typed 12 is taken as -12, inside the range of -60 to 0.
    EXPECT_EQ(list.GetValue(1), -12.0);
    ::DestroyWindow(hwnd);
    Pump();
}

}  // namespace
}  // namespace sv
