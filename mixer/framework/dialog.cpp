/*
 * Runs modal dialogs on top of the Win32 dialog manager and moves values between their controls
 * and variables. DialogProc ties the window to its object at WM_INITDIALOG, and Run turns a
 * handler's result into the form the dialog manager expects, with a per-thread flag that
 * DefaultResult raises. UpdateData makes a DataExchange for one direction and hands it to
 * DoDataExchange; the default OnInitDialog loads the controls this way, and OnOK saves them before
 * it ends the dialog. An exchange method skips an id the dialog does not have and leaves the
 * variable as it was.
 */
#include "framework/dialog.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>

#include "base/text.h"
#include "framework/application.h"

namespace sv {

namespace {

// Set by DefaultResult while one message is delivered: the dialog manager handles it then.
thread_local bool t_notHandled = false;

// Messages whose result a dialog procedure returns itself instead of through DWLP_MSGRESULT.
bool ReturnsDirectly(UINT msg) {
    // Here the return value itself is the answer, such as the brush for a WM_CTLCOLOR message.
    // Sent through DWLP_MSGRESULT with TRUE, the dialog manager would take 1 for the brush.
    switch (msg) {
        case WM_INITDIALOG:
        case WM_CTLCOLORMSGBOX:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORLISTBOX:
        case WM_CTLCOLORBTN:
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSCROLLBAR:
        case WM_CTLCOLORSTATIC:
        case WM_COMPAREITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_QUERYDRAGICON: return true;
        default: return false;
    }
}

// Reads a control's text into a fixed buffer for parsing.
void ReadText(HWND item, char* buffer, int size) {
    buffer[0] = '\0';
    if (item != nullptr) ::GetWindowTextA(item, buffer, size);
}

bool IsRadio(HWND item) {
    // The button type is a number in the low style bits, not a set of flags, so it is masked and
    // compared whole.
    const LONG type = ::GetWindowLongA(item, GWL_STYLE) & BS_TYPEMASK;
    return type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
}

}  // namespace

// ---- DataExchange

void DataExchange::Text(int id, char* buffer, std::size_t size) {
    HWND item = Item(id);
    if (item == nullptr || buffer == nullptr || size == 0) return;
    if (save_) {
        // GetWindowTextA takes an int, so a larger size is capped at the largest int instead of
        // turning negative.
        ReadText(item, buffer, static_cast<int>(size > 0x7fffffff ? 0x7fffffff : size));
    } else {
        ::SetWindowTextA(item, buffer);
    }
}

void DataExchange::Int(int id, int& value) {
    HWND item = Item(id);
    if (item == nullptr) return;
    char text[64];
    if (save_) {
        ReadText(item, text, sizeof(text));
        // Parsing stops at the first character that does not fit: "12 dB" gives 12. Long has 32
        // bits on Windows, so the cast keeps the value and an overflow arrives clamped to the int
        // limits.
        const long v = std::strtol(text, nullptr, 10);
        value = static_cast<int>(v);
    } else {
        std::snprintf(text, sizeof(text), "%d", value);
        ::SetWindowTextA(item, text);
    }
}

void DataExchange::Double(int id, double& value, const char* format) {
    HWND item = Item(id);
    if (item == nullptr) return;
    char text[64];
    if (save_) {
        ReadText(item, text, sizeof(text));
        value = std::strtod(text, nullptr);
    } else {
        // A caller's format must consume exactly one double.
        std::snprintf(text, sizeof(text), format != nullptr ? format : "%g", value);
        ::SetWindowTextA(item, text);
    }
}

void DataExchange::Check(int id, int& value) {
    HWND item = Item(id);
    if (item == nullptr) return;
    if (save_) {
        // BM_GETCHECK answers with the codes 0, 1 and 2 that loading takes. Loading shows any
        // other nonzero value as checked, so 5 comes back as 1.
        value = static_cast<int>(::SendMessageA(item, BM_GETCHECK, 0, 0));
    } else {
        ::SendMessageA(item, BM_SETCHECK,
                       value == 2 ? BST_INDETERMINATE
                       : value    ? BST_CHECKED
                                  : BST_UNCHECKED,
                       0);
    }
}

void DataExchange::Radio(int firstId, int& index) {
    HWND item = Item(firstId);
    if (item == nullptr) return;
    if (save_) index = -1;
    // The group runs from the first button to the next control that starts a group.
    for (int i = 0; item != nullptr && IsRadio(item); ++i) {
        if (save_) {
            // The first checked button wins: with only the third of three checked, index becomes
            // 2. When loading, -1 matches no button and unchecks the whole group.
            if (index < 0 && ::SendMessageA(item, BM_GETCHECK, 0, 0) == BST_CHECKED) index = i;
        } else {
            ::SendMessageA(item, BM_SETCHECK, i == index ? BST_CHECKED : BST_UNCHECKED, 0);
        }
        // The walk follows the z-order, so the buttons of a group must be consecutive in the
        // template. WS_GROUP is tested after the step; otherwise the first button's own flag would
        // end the loop at once.
        item = ::GetWindow(item, GW_HWNDNEXT);
        if (item != nullptr && (::GetWindowLongA(item, GWL_STYLE) & WS_GROUP)) break;
    }
}

void DataExchange::ComboIndex(int id, int& index) {
    HWND item = Item(id);
    if (item == nullptr) return;
    if (save_) {
        index = static_cast<int>(::SendMessageA(item, CB_GETCURSEL, 0, 0));
    } else {
        ::SendMessageA(item, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
}

void DataExchange::ComboText(int id, char* buffer, std::size_t size) {
    HWND item = Item(id);
    if (item == nullptr || buffer == nullptr || size == 0) return;
    if (!save_) {
        // Starting at -1 searches the list from its first item. Without a match, CB_SETCURSEL
        // receives -1 and clears the selection before the text is set.
        const LRESULT found = ::SendMessageA(item, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                             reinterpret_cast<LPARAM>(buffer));
        ::SendMessageA(item, CB_SETCURSEL, static_cast<WPARAM>(found), 0);
        if (found == CB_ERR) ::SetWindowTextA(item, buffer);  // editable combos show the text
        return;
    }
    const LRESULT sel = ::SendMessageA(item, CB_GETCURSEL, 0, 0);
    if (sel == CB_ERR) {
        ReadText(item, buffer, static_cast<int>(size > 0x7fffffff ? 0x7fffffff : size));
        return;
    }
    // An item's text is read whole; the length is checked before it is copied.
    const LRESULT length = ::SendMessageA(item, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0);
    // CB_GETLBTEXT takes no buffer size. 4095 characters and the terminator just fill the local
    // buffer; a longer item gives an empty text.
    if (length == CB_ERR || length < 0 || length > 4095) {
        buffer[0] = '\0';
        return;
    }
    char text[4096];
    ::SendMessageA(item, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(text));
    text[length] = '\0';
    CopyText(buffer, size, text);
}

void DataExchange::ListIndex(int id, int& index) {
    HWND item = Item(id);
    if (item == nullptr) return;
    if (save_) {
        index = static_cast<int>(::SendMessageA(item, LB_GETCURSEL, 0, 0));
    } else {
        ::SendMessageA(item, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
    }
}

void DataExchange::Slider(int id, int& position) {
    HWND item = Item(id);
    if (item == nullptr) return;
    if (save_) {
        position = static_cast<int>(::SendMessageA(item, TBM_GETPOS, 0, 0));
    } else {
        ::SendMessageA(item, TBM_SETPOS, TRUE, position);
    }
}

void DataExchange::Control(int id, Window& control) {
    HWND item = Item(id);
    // The handle test lets DoDataExchange run again, in either direction, without attaching the
    // same window twice.
    if (item == nullptr || control.Handle() == item) return;
    control.Attach(item);
}

// ---- Dialog

INT_PTR Dialog::DoModal() {
    if (Handle() != nullptr) return -1;
    // The object travels as the lParam of WM_INITDIALOG, where DialogProc picks it up.
    return ::DialogBoxParamA(::GetModuleHandleA(nullptr), template_, parent_, DialogProc,
                             reinterpret_cast<LPARAM>(this));
}

void Dialog::EndDialog(INT_PTR result) {
    if (Handle() != nullptr) ::EndDialog(Handle(), result);
}

BOOL Dialog::UpdateData(BOOL save) {
    if (Handle() == nullptr) return FALSE;
    // A new exchange for each pass, so an earlier Fail does not carry over.
    DataExchange dx(Handle(), save != FALSE);
    DoDataExchange(dx);
    return dx.Ok() ? TRUE : FALSE;
}

BOOL Dialog::OnInitDialog() {
    UpdateData(FALSE);
    return TRUE;
}

void Dialog::OnOK() {
    // A refused exchange leaves the dialog open, but variables read before the refusal keep their
    // new values.
    if (UpdateData(TRUE)) EndDialog(IDOK);
}

void Dialog::OnCancel() {
    EndDialog(IDCANCEL);
}

const MessageMap* Dialog::GetMessageMap() const {
    static constexpr MessageMapEntry kEntries[] = {
        OnMessage<WM_INITDIALOG, &Dialog::OnInitDialogMessage>(),
    };
    static const MessageMap kMap{Window::GetMessageMap(), kEntries};
    return &kMap;
}

LRESULT Dialog::OnInitDialogMessage(WPARAM, LPARAM) {
    return OnInitDialog();
}

bool Dialog::HandleCommand(UINT id) {
    // The message map comes first, so a derived dialog can claim IDOK or IDCANCEL with a handler
    // of its own.
    if (DispatchCommand(id)) return true;
    if (id == IDOK) {
        OnOK();
        return true;
    }
    if (id == IDCANCEL) {
        OnCancel();
        return true;
    }
    Application* app = GetApplication();
    return app != nullptr && app->DispatchCommand(id);
}

LRESULT Dialog::DefaultResult(UINT, WPARAM, LPARAM) {
    // Run sees the flag and returns FALSE, which lets the dialog manager act. The handler's return
    // value is then dropped.
    t_notHandled = true;
    return 0;
}

INT_PTR Dialog::Run(Dialog* dialog, HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // A handler can send another dialog message on this thread and so re-enter Run. Saving and
    // restoring the outer flag keeps the inner message from changing how the outer one is
    // reported.
    const bool outer = t_notHandled;
    t_notHandled = false;
    const LRESULT result = Deliver(dialog, hwnd, msg, wp, lp);
    const bool notHandled = t_notHandled;
    t_notHandled = outer;
    if (notHandled) return FALSE;
    // For other messages TRUE only says that DWLP_MSGRESULT holds the result, so a handler that
    // returns 0 still counts as having handled the message.
    if (ReturnsDirectly(msg)) return result;
    ::SetWindowLongPtrA(hwnd, DWLP_MSGRESULT, result);
    return TRUE;
}

INT_PTR CALLBACK Dialog::DialogProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* dialog = static_cast<Dialog*>(Window::FromHandle(hwnd));
    if (dialog == nullptr) {
        // Messages before WM_INITDIALOG (the font) are the dialog manager's.
        if (msg != WM_INITDIALOG || lp == 0) return FALSE;
        // Binding comes before Run, so the WM_INITDIALOG handler can already reach the controls
        // through Handle().
        dialog = reinterpret_cast<Dialog*>(lp);
        if (!dialog->Bind(hwnd)) return FALSE;
    }
    return Run(dialog, hwnd, msg, wp, lp);
}

}  // namespace sv
