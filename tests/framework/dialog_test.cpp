// Modal dialogs with data exchange, property sheets, message boxes, file dialogs and help, each
// driven through window messages from inside its own modal loop; and a document destroyed
// inside a modal loop that its own command started.

#include <windows.h>
// after windows.h, which they need
#include <commctrl.h>
#include <prsht.h>

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "framework/dialog.h"
#include "framework/file_dialog.h"
#include "framework/property_sheet.h"
#include "screenshot.h"
#include "test_classes.h"

namespace sv::test {
namespace {

// Starts a script. OnInitDialog posts this message instead of calling the script directly, so it
// is handled only once the modal loop fetches messages, after the initialization has returned. A
// script therefore runs while DoModal is still on the stack and has to bring the dialog to its end
// itself, or DoModal would not return.
constexpr UINT kMsgRunScript = WM_APP + 10;

// BM_CLICK makes the button go through a mouse press and release and notify its parent before
// SendMessageA returns, so a script can check the effect on its next line. The press is a real
// WM_LBUTTONDOWN to the button, which is what CountingButton counts.
void Click(HWND dialog, int id) {
    ::SendMessageA(::GetDlgItem(dialog, id), BM_CLICK, 0, 0);
}

std::string ItemText(HWND dialog, int id) {
    char text[128] = "";
    ::GetDlgItemTextA(dialog, id, text, sizeof(text));
    return text;
}

// A dialog that runs a script from inside its modal loop once it is open.
class ScriptedDialog : public Dialog {
public:
    ScriptedDialog(UINT id, HWND parent) : Dialog(id, parent) {}
    // May stay empty; OnRunScript tests for that, since calling an empty std::function throws.
    std::function<void(ScriptedDialog&)> script;

protected:
    BOOL OnInitDialog() override {
        BOOL r = Dialog::OnInitDialog();
        ::PostMessageA(Handle(), kMsgRunScript, 0, 0);
        return r;
    }
    const MessageMap* GetMessageMap() const override {
        static constexpr MessageMapEntry kEntries[] = {
            OnMessage<kMsgRunScript, &ScriptedDialog::OnRunScript>(),
        };
        // The first member links to the base class's map, so messages absent from kEntries are
        // still found there. The call must stay qualified: a virtual call would enter this
        // function again while kMap is being initialized.
        static const MessageMap kMap{Dialog::GetMessageMap(), kEntries};
        return &kMap;
    }
    LRESULT OnRunScript(WPARAM, LPARAM) {
        if (script) script(*this);
        return 0;
    }
};

// Starting values for the exchange. They differ from what the script later enters, so an exchange
// that did nothing would show. text holds 7 characters and a terminator; radio, combo and list
// count from 0, so radio 2 is the third button.
struct Values {
    char text[8] = "hello";
    int number = 42;
    double real = 2.5;
    int check = 1;
    int radio = 2;
    int combo = 1;
    int list = 2;
    int slider = 30;
    char comboText[16] = "";
};

// A control run through its own object: it counts the presses it sees.
class CountingButton : public Window {
public:
    int presses = 0;

protected:
    const MessageMap* GetMessageMap() const override {
        static constexpr MessageMapEntry kEntries[] = {
            OnMessage<WM_LBUTTONDOWN, &CountingButton::OnDown>(),
        };
        static const MessageMap kMap{Window::GetMessageMap(), kEntries};
        return &kMap;
    }
    LRESULT OnDown(WPARAM wp, LPARAM lp) {
        ++presses;
        // The press must be passed on to the button's own handling. Without it the button would
        // not follow the press, and no BN_CLICKED would reach the dialog.
        return CallDefault(WM_LBUTTONDOWN, wp, lp);
    }
};

// A dialog whose single DoDataExchange serves both directions: it fills the controls from v, and
// reads them back into v when dx.Saving() is true. The results stay in v after the window has
// gone, which is where the tests look at them.
class ExchangeDialog : public ScriptedDialog {
public:
    explicit ExchangeDialog(HWND parent) : ScriptedDialog(IDD_DDX, parent) {}
    Values v;
    CountingButton otherButton;
    int otherClicks = 0;
    // When set, saving a negative number is refused, which keeps the dialog open after OK.
    bool refuseNegative = false;

protected:
    BOOL OnInitDialog() override {
        // The entries are added before the base class takes over, because the exchange selects
        // combo entry 1 and list entry 2, and an index selects nothing in an empty list.
        for (const char* s : {"red", "green", "blue"}) {
            ::SendMessageA(Item(IDC_COMBO), CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
            ::SendMessageA(Item(IDC_LIST), LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        }
        ::SendMessageA(Item(IDC_SLIDER), TBM_SETRANGE, TRUE, MAKELPARAM(0, 100));
        return ScriptedDialog::OnInitDialog();
    }
    void DoDataExchange(DataExchange& dx) override {
        // Ties otherButton to the control, so its handler sees the control's messages. This runs
        // in both directions, so on saving it is repeated with the button already attached.
        dx.Control(IDC_OTHER, otherButton);
        dx.Text(IDC_EDIT_TEXT, v.text, sizeof(v.text));
        dx.Int(IDC_EDIT_INT, v.number);
        dx.Double(IDC_EDIT_DOUBLE, v.real);
        dx.Check(IDC_CHECK, v.check);
        dx.Radio(IDC_RADIO1, v.radio);
        dx.ComboIndex(IDC_COMBO, v.combo);
        // Saving only: when filling, the index above already picks the entry, and the empty
        // starting comboText must not reach the control.
        if (dx.Saving()) dx.ComboText(IDC_COMBO, v.comboText, sizeof(v.comboText));
        dx.ListIndex(IDC_LIST, v.list);
        dx.Slider(IDC_SLIDER, v.slider);
        // Stands after the reads because it tests the number just taken from the control. A
        // refusal does not roll anything back: with "-1" entered, v.number is already -1 while the
        // dialog stays open.
        if (dx.Saving() && refuseNegative && v.number < 0) dx.Fail();
    }
    const MessageMap* GetMessageMap() const override {
        static constexpr MessageMapEntry kEntries[] = {
            OnControl<IDC_OTHER, BN_CLICKED, &ExchangeDialog::OnOther>(),
        };
        // Links to ScriptedDialog's map, not Dialog's; otherwise kMsgRunScript would find no
        // handler and the script would never start.
        static const MessageMap kMap{ScriptedDialog::GetMessageMap(), kEntries};
        return &kMap;
    }
    void OnOther() { ++otherClicks; }
};

class DialogTest : public ::testing::Test {
protected:
    // The common control classes must be registered before a template that uses them is opened,
    // since a dialog with an unknown control class cannot be created. Once for the suite is
    // enough.
    static void SetUpTestSuite() {
        INITCOMMONCONTROLSEX icc = {sizeof(icc), ICC_WIN95_CLASSES};
        ::InitCommonControlsEx(&icc);
    }
    // The log is shared by the tests of the process, so entries from an earlier one would break
    // the exact comparisons.
    void SetUp() override { Log().clear(); }
    TestApp app_;
};

TEST_F(DialogTest, DataExchangeFillsControlsAndReadsThemBackOnOk) {
    ExchangeDialog dlg(nullptr);
    // Filled from inside the script, because the controls no longer exist once DoModal has
    // returned. The -1 defaults match none of the expected values, so a script that never ran
    // fails the checks.
    struct Shown {
        std::string text, number, real;
        LRESULT check = -1, radio3 = -1, combo = -1, list = -1, slider = -1;
    } shown;
    dlg.script = [&](ScriptedDialog& d) {
        HWND h = d.Handle();
        shown = {ItemText(h, IDC_EDIT_TEXT),
                 ItemText(h, IDC_EDIT_INT),
                 ItemText(h, IDC_EDIT_DOUBLE),
                 ::SendMessageA(d.Item(IDC_CHECK), BM_GETCHECK, 0, 0),
                 ::SendMessageA(d.Item(IDC_RADIO3), BM_GETCHECK, 0, 0),
                 ::SendMessageA(d.Item(IDC_COMBO), CB_GETCURSEL, 0, 0),
                 ::SendMessageA(d.Item(IDC_LIST), LB_GETCURSEL, 0, 0),
                 ::SendMessageA(d.Item(IDC_SLIDER), TBM_GETPOS, 0, 0)};
        ::SetDlgItemTextA(h, IDC_EDIT_TEXT, "a longer text");  // cut to the 8-byte buffer
        ::SetDlgItemTextA(h, IDC_EDIT_INT, "-7");
        ::SetDlgItemTextA(h, IDC_EDIT_DOUBLE, "abc");  // not a number: 0
        // The box starts checked (v.check is 1), so one click clears it and 0 is saved. Clicking
        // the first radio button moves the choice from index 2 to index 0.
        Click(h, IDC_CHECK);
        Click(h, IDC_RADIO1);
        ::SendMessageA(d.Item(IDC_COMBO), CB_SETCURSEL, 2, 0);
        ::SendMessageA(d.Item(IDC_LIST), LB_SETCURSEL, 0, 0);
        ::SendMessageA(d.Item(IDC_SLIDER), TBM_SETPOS, TRUE, 77);
        ::ShowWindow(h, SW_SHOW);
        SaveWindowPicture(h, "framework_dialog.bmp");
        // Has to come last: OK reads the controls into dlg.v and ends the dialog, so changes made
        // after it would not be saved.
        Click(h, IDOK);
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(shown.text, "hello");
    EXPECT_EQ(shown.number, "42");
    EXPECT_EQ(shown.real, "2.5");
    EXPECT_EQ(shown.check, BST_CHECKED);
    // Index 2 counted from IDC_RADIO1 is IDC_RADIO3.
    EXPECT_EQ(shown.radio3, BST_CHECKED);
    EXPECT_EQ(shown.combo, 1);
    EXPECT_EQ(shown.list, 2);
    EXPECT_EQ(shown.slider, 30);

    // Seven characters of "a longer text" and the terminator fill the 8 bytes.
    EXPECT_STREQ(dlg.v.text, "a longe");
    EXPECT_EQ(dlg.v.number, -7);
    EXPECT_EQ(dlg.v.real, 0.0);
    EXPECT_EQ(dlg.v.check, 0);
    EXPECT_EQ(dlg.v.radio, 0);
    EXPECT_EQ(dlg.v.combo, 2);
    // Entry 2 of red, green, blue, read as text in the same save that stored the index.
    EXPECT_STREQ(dlg.v.comboText, "blue");
    EXPECT_EQ(dlg.v.list, 0);
    EXPECT_EQ(dlg.v.slider, 77);
    EXPECT_EQ(dlg.Handle(), nullptr);
}

TEST_F(DialogTest, CancelAndEscapeLeaveTheValues) {
    for (const bool escape : {false, true}) {
        ExchangeDialog dlg(nullptr);
        dlg.script = [escape](ScriptedDialog& d) {
            ::SetDlgItemTextA(d.Handle(), IDC_EDIT_INT, "5");
            // The dialog manager turns the Escape key into a WM_COMMAND with IDCANCEL, so sending
            // that command stands for the key; the other round goes through the button itself.
            if (escape) {
                ::SendMessageA(d.Handle(), WM_COMMAND, MAKEWPARAM(IDCANCEL, 0), 0);
            } else {
                Click(d.Handle(), IDCANCEL);
            }
        };
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        // The edit control held "5", but cancelling does not save, so the starting 42 remains.
        EXPECT_EQ(dlg.v.number, 42);
    }
}

TEST_F(DialogTest, ControlHandlersRunAndARefusedExchangeKeepsTheDialogOpen) {
    ExchangeDialog dlg(nullptr);
    dlg.refuseNegative = true;
    bool openAfterRefusal = false;
    // The first OK meets -1 and is refused, the second meets 3 and closes the dialog. Both happen
    // in one script, so the same open dialog has to accept the corrected value.
    dlg.script = [&](ScriptedDialog& d) {
        Click(d.Handle(), IDC_OTHER);
        Click(d.Handle(), IDC_OTHER);
        ::SetDlgItemTextA(d.Handle(), IDC_EDIT_INT, "-1");
        Click(d.Handle(), IDOK);
        openAfterRefusal = d.Handle() != nullptr && ::IsWindow(d.Handle());
        ::SetDlgItemTextA(d.Handle(), IDC_EDIT_INT, "3");
        Click(d.Handle(), IDOK);
    };
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_EQ(dlg.otherClicks, 2);
    // The button's own object saw the presses (and the button still sent its clicks); it lets
    // go of the button when the dialog ends.
    EXPECT_EQ(dlg.otherButton.presses, 2);
    EXPECT_EQ(dlg.otherButton.Handle(), nullptr);
    EXPECT_TRUE(openAfterRefusal);
    EXPECT_EQ(dlg.v.number, 3);
}

TEST_F(DialogTest, MissingTemplateFails) {
    Dialog dlg("NO_SUCH_DIALOG", nullptr);
    // A failed start gives -1, which is no button id, so it cannot be mistaken for an answer.
    EXPECT_EQ(dlg.DoModal(), -1);
}

// ---- an object destroyed inside a modal loop

HWND g_frameToDestroy = nullptr;

TEST_F(DialogTest, DocumentDestroyedInsideItsOwnModalLoopIsNotUsedAfterIt) {
    app_.AddDocTemplate(NewTestTemplate());
    Document* doc = app_.GetDocTemplate(0)->OpenNewDocument(TRUE);
    ASSERT_NE(doc, nullptr);
    FrameWindow* frame = doc->GetView(0)->GetParentFrame();
    g_frameToDestroy = frame->Handle();
    // Neither lambda captures anything, so the frame's handle reaches them through
    // g_frameToDestroy. The hook runs inside the frame's WM_COMMAND handling, which means the
    // document, view and frame all have calls in progress when their window is destroyed.
    g_onModal = [](TestDoc* self) {
        // Must be set up before the modal loop starts. Afterwards self may not be used, and only
        // the watch can tell whether the document is still there. It answers null as soon as the
        // document is given up, even before the memory is freed: "document gone" is logged ahead
        // of "doc deleted".
        const Watch<TestDoc> watch(self);
        ScriptedDialog dlg(IDD_DDX, g_frameToDestroy);
        // The dialog's owner goes while the dialog runs: the dialog goes with it.
        dlg.script = [](ScriptedDialog&) { ::DestroyWindow(g_frameToDestroy); };
        // The result is ignored, since the dialog ends by losing its window and not by a button.
        dlg.DoModal();
        Log().push_back("modal returned");
        if (TestDoc* again = watch.Get()) {
            again->OnBoth();  // would touch a freed document without the look-up
        } else {
            Log().push_back("document gone");
        }
    };
    ::SendMessageA(frame->Handle(), WM_COMMAND, IDM_MODAL, 0);
    // The hook is global, so it is taken out before another test sends IDM_MODAL.
    g_onModal = nullptr;
    EXPECT_FALSE(::IsWindow(g_frameToDestroy));
    // The document, view and frame were freed only after the command handler returned.
    EXPECT_EQ(Log(), (std::vector<std::string>{"modal returned", "document gone", "doc deleted",
                                               "view deleted", "frame deleted"}));
}

// ---- property sheets

class NamePage : public PropertyPage {
public:
    NamePage() : PropertyPage(IDD_PAGE1, "Names") {}
    char name[16] = "first";

protected:
    void DoDataExchange(DataExchange& dx) override {
        dx.Text(IDC_PAGE_EDIT, name, sizeof(name));
        // Failing here keeps the page from being left or the sheet from closing. name already
        // holds "bad" at that point, and the next successful save overwrites it.
        if (dx.Saving() && std::strcmp(name, "bad") == 0) dx.Fail();
    }
    void OnOK() override { Log().push_back("names ok"); }
    void OnCancel() override { Log().push_back("names cancel"); }
};

class FlagPage : public PropertyPage {
public:
    FlagPage() : PropertyPage(IDD_PAGE2) {}
    int flag = 0;

protected:
    void DoDataExchange(DataExchange& dx) override { dx.Check(IDC_PAGE_CHECK, flag); }
    void OnOK() override { Log().push_back("flags ok"); }
    void OnCancel() override { Log().push_back("flags cancel"); }
};

// A timer callback has no parameter for user data, so the sheet and its script are handed over
// through these two globals.
PropertySheetDialog* g_sheet = nullptr;
std::function<void(HWND)> g_sheetScript;

// Runs the script once from inside the sheet's modal loop, which delivers the timer. The timer is
// stopped first, so it cannot fire again if the script lets messages through.
void CALLBACK SheetTimer(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    if (g_sheet != nullptr && g_sheet->Handle() != nullptr) g_sheetScript(g_sheet->Handle());
}

// Blocks until the sheet closes, so the script has to press one of its buttons. Scripts may
// capture the caller's locals by reference, because they run before this function returns.
INT_PTR RunSheet(PropertySheetDialog& sheet, std::function<void(HWND)> script) {
    g_sheet = &sheet;
    g_sheetScript = std::move(script);
    ::SetTimer(nullptr, 0, 50, SheetTimer);
    const INT_PTR r = sheet.DoModal();
    // The sheet belongs to the caller and may be gone soon; with null here a late tick does
    // nothing.
    g_sheet = nullptr;
    return r;
}

// Ask again after each page change: every page has a window of its own, and an older handle still
// means the previous page.
HWND CurrentPage(HWND sheet) {
    return reinterpret_cast<HWND>(::SendMessageA(sheet, PSM_GETCURRENTPAGEHWND, 0, 0));
}

TEST_F(DialogTest, PropertySheetOkSavesEveryShownPageAndRemembersTheActivePage) {
    NamePage names;
    FlagPage flags;
    PropertySheetDialog sheet("Settings", nullptr, 0);
    sheet.AddPage(&names);
    sheet.AddPage(&flags);
    // No valid page index, so the 0 expected below proves that the script stored it.
    int refusedAt = -1;
    char tab[32] = "";
    const INT_PTR r = RunSheet(sheet, [&](HWND s) {
        HWND tabs = reinterpret_cast<HWND>(::SendMessageA(s, PSM_GETTABCONTROL, 0, 0));
        TCITEMA item = {};
        // The mask asks for the text alone; the control copies it into the caller's buffer, up to
        // cchTextMax characters.
        item.mask = TCIF_TEXT;
        item.pszText = tab;
        item.cchTextMax = sizeof(tab);
        ::SendMessageA(tabs, TCM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item));
        ::SetDlgItemTextA(CurrentPage(s), IDC_PAGE_EDIT, "bad");
        ::SendMessageA(s, PSM_SETCURSEL, 1, 0);  // refused: the page's data is not valid
        // Still 0: the first page failed its exchange, so the switch to page 1 did not happen.
        // With "second" entered the same switch succeeds.
        refusedAt = g_sheet->GetActiveIndex();
        ::SetDlgItemTextA(CurrentPage(s), IDC_PAGE_EDIT, "second");
        ::SendMessageA(s, PSM_SETCURSEL, 1, 0);
        ::SendMessageA(CurrentPage(s), WM_COMMAND, 0, 0);
        Click(CurrentPage(s), IDC_PAGE_CHECK);
        SaveWindowPicture(s, "framework_sheet.bmp");
        ::SendMessageA(s, PSM_PRESSBUTTON, PSBTN_OK, 0);
    });
    EXPECT_EQ(r, IDOK);
    EXPECT_STREQ(tab, "Names");  // the page's own title replaces the template caption
    EXPECT_EQ(refusedAt, 0);
    EXPECT_STREQ(names.name, "second");
    EXPECT_EQ(flags.flag, 1);
    // Readable after the sheet's window is gone.
    EXPECT_EQ(sheet.LastActiveIndex(), 1);
    EXPECT_EQ(Log(), (std::vector<std::string>{"names ok", "flags ok"}));
}

// The sheet opens on page 1 and the first page is never visited, so only "flags" entries may
// appear in the log, whichever button ends the sheet.
TEST_F(DialogTest, PropertySheetCancelKeepsValuesAndPagesNeverShownTakeNoPart) {
    const struct {
        int pressButton;
        INT_PTR result;
        std::vector<std::string> log;
    } cases[] = {
        {PSBTN_CANCEL, IDCANCEL, {"flags cancel"}},
        {PSBTN_OK, IDOK, {"flags ok"}},
    };
    for (const auto& c : cases) {
        Log().clear();
        NamePage names;
        FlagPage flags;
        PropertySheetDialog sheet("Settings", nullptr, 1);  // opens on the second page
        sheet.AddPage(&names);
        sheet.AddPage(&flags);
        const INT_PTR r = RunSheet(sheet, [&](HWND s) {
            Click(CurrentPage(s), IDC_PAGE_CHECK);
            ::SendMessageA(s, PSM_PRESSBUTTON, c.pressButton, 0);
        });
        EXPECT_EQ(r, c.result);
        // The box is clicked in both rounds, but only OK carries it into flag.
        EXPECT_EQ(flags.flag, c.result == IDOK ? 1 : 0);
        EXPECT_STREQ(names.name, "first");
        EXPECT_EQ(sheet.LastActiveIndex(), 1);
        EXPECT_EQ(Log(), c.log);
    }
}

// ---- message boxes and file dialogs

// Finds the thread's visible dialog box (a message box or a file dialog).
HWND FindDialogBox() {
    HWND found = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND h, LPARAM lp) -> BOOL {
            char cls[16] = "";
            ::GetClassNameA(h, cls, sizeof(cls));
            // "#32770" is the system's window class for dialog boxes. Returning TRUE goes on to
            // the next window, and FALSE below stops at the first match; if nothing matches, found
            // stays null.
            if (std::strcmp(cls, "#32770") != 0 || !::IsWindowVisible(h)) return TRUE;
            *reinterpret_cast<HWND*>(lp) = h;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

std::string g_boxCaption;
// Input for PressInBox, to be set before its timer starts; g_boxCaption is its output.
WPARAM g_boxButton = IDOK;

// Answers the next box that opens. The timer keeps ticking until a box is visible and is stopped
// then, so each box needs a new timer. The command is posted, which lets this callback return
// before the box closes.
void CALLBACK PressInBox(HWND, UINT, UINT_PTR id, DWORD) {
    HWND box = FindDialogBox();
    if (box == nullptr) return;  // not open yet: the next tick
    ::KillTimer(nullptr, id);
    char caption[64] = "";
    ::GetWindowTextA(box, caption, sizeof(caption));
    g_boxCaption = caption;
    ::PostMessageA(box, WM_COMMAND, g_boxButton, 0);
}

TEST_F(DialogTest, MessageBoxCarriesTheApplicationTitleAndReturnsTheButton) {
    g_boxButton = IDNO;
    ::SetTimer(nullptr, 0, 50, PressInBox);
    // Blocks until the timer presses No.
    EXPECT_EQ(app_.ShowMessage("Overwrite existing Preset?", MB_YESNO), IDNO);
    EXPECT_EQ(g_boxCaption, "Framework Test");
}

TEST_F(DialogTest, FileDialogReturnsThePathOrCancel) {
    g_boxButton = IDCANCEL;
    ::SetTimer(nullptr, 0, 50, PressInBox);
    FileDialog open(true, "svss", "*.svss", 0, "Snapshot Files (*.svss)|*.svss||", nullptr);
    EXPECT_EQ(open.DoModal(), IDCANCEL);

    char folder[MAX_PATH];
    ::GetTempPathA(MAX_PATH, folder);
    ::SetCurrentDirectoryA(folder);
    g_boxButton = IDOK;
    ::SetTimer(nullptr, 0, 50, PressInBox);
    FileDialog save(false, "svss", "snap", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT,
                    "Snapshot Files (*.svss)|*.svss||", nullptr);
    ASSERT_EQ(save.DoModal(), IDOK);
    const std::string path = save.PathName();
    // Guards the subtraction below: "snap.svss" has 9 characters, and a shorter path would make
    // the start position wrap around. The name was given as "snap", so the ending comes from the
    // default extension.
    ASSERT_GE(path.size(), 9u);
    EXPECT_EQ(path.substr(path.size() - 9), "snap.svss");
}

TEST(FileFilter, PairsBecomeTheSystemForm) {
    char out[32];
    ASSERT_EQ(ConvertFileFilter("A (*.a)|*.a||", out, sizeof(out)), 1);
    // Compared as bytes because string functions stop at the first terminator. The 14 bytes are 7
    // + 1 for the name, 3 + 1 for the pattern, the one that ends the list and the literal's own.
    EXPECT_EQ(std::memcmp(out, "A (*.a)\0*.a\0\0", 14), 0);
    char small[8];
    EXPECT_EQ(ConvertFileFilter("A (*.a)|*.a||", small, sizeof(small)), 0);
    // Eight bytes cannot hold the 14 needed. The result is then an empty list, closed by two
    // terminators, and not a cut-off pair.
    EXPECT_EQ(small[0], '\0');
    EXPECT_EQ(small[1], '\0');
}

// Covers a path that does not exist and no path at all; both give 0.
TEST_F(DialogTest, HelpWithoutItsFileDoesNothing) {
    app_.SetHelpFile("C:\\no\\such\\help.chm");
    EXPECT_EQ(app_.OpenHelp(200), 0);
    app_.SetHelpFile("");
    EXPECT_EQ(app_.OpenHelp(200), 0);
}

}  // namespace
}  // namespace sv::test
