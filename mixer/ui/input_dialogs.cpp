/*
 * Shows modal windows in which the user types a value or a name, or picks a row, for a control
 * record. RunInputDialogWindow builds the dialog for the requested kind; OnInitDialog fills it
 * from the record, and OnOK moves the input back into members through UpdateData and hands it to
 * the Apply functions. A refused input keeps the dialog open. Wheel steps are gathered in working_
 * and shown in the window, so the record waits for OK.
 */
#include "ui/input_dialogs.h"

#include <cstdio>

#include "base/text.h"
#include "framework/application.h"
#include "framework/dialog.h"
#include "ui/control_math.h"
#include "ui/input_values.h"
#include "ui/list_platform.h"
#include "ui/popup_menus.h"

namespace sv {
namespace {

// The high word is signed: one notch towards the user arrives as -120, not as a large positive
// number.
int WheelDelta(WPARAM wp) {
    return GET_WHEEL_DELTA_WPARAM(wp);
}

// The value dialog, and the name dialog whose template lacks the unit and the range: both show
// the record's name and an edit field; OK hands the text to input_values.
class ValueDialog : public Dialog {
public:
    // The record is held by reference, so it must live until DoModal returns.
    ValueDialog(const char* templateName, HWND parent, ControlRecord& record)
        : Dialog(templateName, parent), record_(record), working_(record.value) {}

protected:
    // Depends on the record's type and not on the template, so the NAMEIN template must be paired
    // with a record of type CTL_TYPE_NAME.
    bool IsName() const { return record_.type == CTL_TYPE_NAME; }

    BOOL OnInitDialog() override {
        char name[sizeof record_.name], unit[sizeof record_.unit];
        CopyText(name, record_.name);
        CopyText(unit, record_.unit);
        ::SetDlgItemTextA(Handle(), IDC_INPUT_NAME, name);
        ::SetDlgItemTextA(Handle(), IDC_INPUT_UNIT, unit);
        // Nothing here writes this text to the edit field; DoDataExchange links the two.
        ValueDialogEditText(record_, text_, sizeof text_);
        int limit = kInputTextChars;
        if (IsName()) {
            // The owner's buffer holds (int)max characters: no more can be typed.
            const int max = TruncToInt(record_.max);
            // Clamped to 0 up to kInputTextChars, the most that text_ can hold beside its
            // terminator: a maximum of -1 gives 0, and a very large one gives kInputTextChars.
            limit = max < 0 ? 0 : (max < kInputTextChars ? max : kInputTextChars);
        } else {
            char range[200];
            ValueDialogRangeText(record_, range, sizeof range);
            ::SetDlgItemTextA(Handle(), IDC_INPUT_RANGE, range);
        }
        // An edit limit of 0 would mean none; a name of size 0 is cut to nothing on OK.
        if (limit > 0) ::SendMessageA(Item(IDC_INPUT_EDIT), EM_LIMITTEXT, limit, 0);
        return Dialog::OnInitDialog();
    }

    void DoDataExchange(DataExchange& dx) override { dx.Text(IDC_INPUT_EDIT, text_, sizeof text_); }

    void OnOK() override {
        // Copies the edit field into text_; without it the Apply functions would see the text from
        // before the user's typing.
        if (!UpdateData(TRUE)) return;
        if (IsName()) {
            // A name has no failure case here, so the dialog closes after it, while a number can
            // be refused.
            ApplyNameInput(record_, text_);
        } else if (ApplyValueInput(record_, text_) < 0) {
            // Not a number: the record keeps its value and the text stays for correcting.
            ::MessageBeep(MB_ICONEXCLAMATION);
            HWND edit = Item(IDC_INPUT_EDIT);
            ::SetFocus(edit);
            ::SendMessageA(edit, EM_SETSEL, 0, -1);
            return;
        }
        EndDialog(IDOK);
    }

    LRESULT OnWheel(WPARAM wp, LPARAM) {
        if (IsName()) return 0;
        const int shift = (GET_KEYSTATE_WPARAM(wp) & MK_SHIFT) != 0 ? 1 : 0;
        // Steps from working_ rather than from record_.value, so successive notches add up while
        // the record still holds its old value.
        working_ = ValueDialogWheel(record_, working_, WheelDelta(wp), shift);
        FormatCut(working_, record_.decimals, text_, sizeof text_);
        ::SetDlgItemTextA(Handle(), IDC_INPUT_EDIT, text_);
        return 0;
    }

    // Help of the value dialog does nothing; the name dialog has none.
    void OnHelp() {}

    const MessageMap* GetMessageMap() const override {
        static constexpr MessageMapEntry kEntries[] = {
            OnMessage<WM_MOUSEWHEEL, &ValueDialog::OnWheel>(),
            OnControl<IDC_INPUT_HELP, BN_CLICKED, &ValueDialog::OnHelp>(),
        };
        // Static because the map is returned by address and serves later calls too; naming the
        // base map links in the messages that Dialog handles itself.
        static const MessageMap kMap{Dialog::GetMessageMap(), kEntries};
        return &kMap;
    }

private:
    ControlRecord& record_;
    double working_ = 0.0;
    char text_[kInputTextChars + 1] = {};
};

// The list box hands the wheel to its dialog, which moves the selection by rows instead of
// scrolling the list.
class WheelToDialog : public Window {
protected:
    // The parameters go on unchanged, so the dialog sees the same delta and keys, and its result
    // becomes the result of the list box.
    LRESULT OnWheel(WPARAM wp, LPARAM lp) {
        return ::SendMessageA(::GetParent(Handle()), WM_MOUSEWHEEL, wp, lp);
    }
    const MessageMap* GetMessageMap() const override {
        static constexpr MessageMapEntry kEntries[] = {
            OnMessage<WM_MOUSEWHEEL, &WheelToDialog::OnWheel>(),
        };
        static const MessageMap kMap{Window::GetMessageMap(), kEntries};
        return &kMap;
    }
};

// Offers the values of a record as rows of a list box. Row indexes and values are different
// numbers, and SelectionIndexOfValue turns a value into its index wherever the list is addressed.
class SelectionDialog : public Dialog {
public:
    SelectionDialog(HWND parent, ControlRecord& record)
        : Dialog("SELECTIN", parent), record_(record), working_(record.value) {}

protected:
    BOOL OnInitDialog() override {
        char name[sizeof record_.name];
        CopyText(name, record_.name);
        ::SetDlgItemTextA(Handle(), IDC_INPUT_NAME, name);
        HWND list = Item(IDC_INPUT_LIST);
        const int first = SelectionFirst(record_);
        const int last = SelectionLast(record_);
        // Both ends are included, so 1 to 4 adds four rows. The template's list box must not have
        // the LBS_SORT style, because LB_ADDSTRING would then order the rows by text instead of by
        // value.
        for (int v = first; v <= last; ++v) {
            // One buffer per row is enough, since the list box copies the string while the message
            // is being sent.
            char number[16];
            const char* row = TextRow(record_, v);
            if (row == nullptr) {
                // A record without text rows lists its values.
                std::snprintf(number, sizeof number, "%d", v);
                row = number;
            }
            ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row));
        }
        selection_ = SelectionIndexOfValue(record_, record_.value);
        return Dialog::OnInitDialog();
    }

    void DoDataExchange(DataExchange& dx) override {
        // Ties list_ to the list box, so that wheel messages reach WheelToDialog first. As a
        // member it lives as long as the dialog.
        dx.Control(IDC_INPUT_LIST, list_);
        dx.ListIndex(IDC_INPUT_LIST, selection_);
    }

    void OnOK() override {
        if (!UpdateData(TRUE)) return;
        // A negative result means the index was not accepted; the dialog then stays open for
        // another choice.
        if (ApplySelection(record_, selection_) < 0) {
            ::MessageBeep(MB_ICONEXCLAMATION);
            const char* text = "Wrong data selection!";
            if (Application* app = GetApplication())
                app->ShowMessage(text, MB_ICONEXCLAMATION);
            else
                ::MessageBoxA(Handle(), text, "", MB_ICONEXCLAMATION);
            return;
        }
        EndDialog(IDOK);
    }

    // Takes the same path as OK, including the check of the selection.
    void OnDoubleClick() { OnOK(); }

    void OnHelp() {
        if (Application* app = GetApplication())
            app->OpenHelp(static_cast<DWORD>(record_.helpTopic));
    }

    LRESULT OnWheel(WPARAM wp, LPARAM) {
        working_ = SelectionWheel(record_, working_, WheelDelta(wp));
        ::SendMessageA(Item(IDC_INPUT_LIST), LB_SETCURSEL,
                       static_cast<WPARAM>(SelectionIndexOfValue(record_, working_)), 0);
        return 0;
    }

    const MessageMap* GetMessageMap() const override {
        static constexpr MessageMapEntry kEntries[] = {
            OnMessage<WM_MOUSEWHEEL, &SelectionDialog::OnWheel>(),
            OnControl<IDC_INPUT_LIST, LBN_DBLCLK, &SelectionDialog::OnDoubleClick>(),
            OnControl<IDC_INPUT_HELP, BN_CLICKED, &SelectionDialog::OnHelp>(),
        };
        static const MessageMap kMap{Dialog::GetMessageMap(), kEntries};
        return &kMap;
    }

private:
    ControlRecord& record_;
    double working_ = 0.0;
    int selection_ = -1;
    WheelToDialog list_;
};

}  // namespace

// Must run before the first input dialog is requested, since it is what hands RunInputDialogWindow
// to the code that asks for input.
void InstallInputDialogs() {
    SetInputDialogRunner(&RunInputDialogWindow);
}

// Blocks until the dialog is closed. The outcome is not returned: the caller finds a confirmed
// input in the record itself, and an unknown kind leaves it untouched.
void RunInputDialogWindow(int kind, HWND parent, ControlRecord& record) {
    if (kind == kInputDialogValue) {
        ValueDialog dialog("VALUEIN", parent, record);
        dialog.DoModal();
    } else if (kind == kInputDialogSelection) {
        SelectionDialog dialog(parent, record);
        dialog.DoModal();
    } else if (kind == kInputDialogName) {
        ValueDialog dialog("NAMEIN", parent, record);
        dialog.DoModal();
    }
}

}  // namespace sv
