#pragma once
// Answers the "Function Select" dialog of this process as a user would, from inside the dialog's
// own modal loop: optionally picks a window type and a device row, then presses a button. A
// picture of the dialog as answered is saved next to the test results.

#include <windows.h>

#include "../ui/picture.h"
#include "res/resource.h"

namespace sv::test {

class FunctionSelectAnswer {
public:
    // typeRow, deviceRow: -1 keeps what the dialog preselected.
    explicit FunctionSelectAnswer(int button, int typeRow = -1, int deviceRow = -1) {
        s_button = button;
        s_typeRow = typeRow;
        s_deviceRow = deviceRow;
        s_answered = 0;
        s_visibleTicks = 0;
        timer_ = ::SetTimer(nullptr, 0, 20, &Tick);
    }
    ~FunctionSelectAnswer() { ::KillTimer(nullptr, timer_); }
    FunctionSelectAnswer(const FunctionSelectAnswer&) = delete;
    FunctionSelectAnswer& operator=(const FunctionSelectAnswer&) = delete;

    static int Answered() { return s_answered; }

private:
    static HWND OwnDialog() {
        HWND dialog = ::FindWindowA("#32770", "Function Select");
        DWORD pid = 0;
        if (dialog != nullptr) ::GetWindowThreadProcessId(dialog, &pid);
        return pid == ::GetCurrentProcessId() ? dialog : nullptr;
    }
    static void Pick(HWND dialog, int id, int row) {
        if (row < 0) return;
        HWND list = ::GetDlgItem(dialog, id);
        ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(row), 0);
        ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, LBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(list));
    }
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        // Once: a second press could reach the next dialog, which may get the same handle.
        HWND dialog = OwnDialog();
        if (s_answered != 0 || dialog == nullptr || !::IsWindowVisible(dialog)) return;
        // A few ticks first, so the dialog has painted itself for its picture.
        if (++s_visibleTicks < 4) return;
        Pick(dialog, IDC_FUNCTION_TYPES, s_typeRow);
        Pick(dialog, IDC_FUNCTION_DEVICES, s_deviceRow);
        // Read from the dialog itself: the screen does not show a dialog's controls here.
        ::RedrawWindow(dialog, nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        RECT rc{};
        ::GetClientRect(dialog, &rc);
        SaveBmp(Capture(dialog, rc.right, rc.bottom),
                SONVISTA_TEST_OUTPUT "/appshell_function_select.bmp");
        ++s_answered;
        ::PostMessageA(dialog, WM_COMMAND, static_cast<WPARAM>(s_button), 0);
    }

    UINT_PTR timer_ = 0;
    static inline int s_button = IDOK;
    static inline int s_typeRow = -1;
    static inline int s_deviceRow = -1;
    static inline int s_answered = 0;
    static inline int s_visibleTicks = 0;
};

}  // namespace sv::test
