/*
 * Lets the user pair a function type with a device and keeps both choices for the caller to read
 * after the dialog closes. Initialisation rescans the devices and fills both lists from the
 * results. List positions serve directly as type number and index into devices_, so list order and
 * array order must agree.
 */
#include "app/function_select.h"

#include <cstring>

#include "app/app_globals.h"
#include "app/win_handler.h"
#include "base/text.h"
#include "res/resource.h"

const FunctionTypeRow g_FunctionTypes[kFunctionTypeCount] = {
    {"Mixer View", "Three Bus Mixer View"},
    {"Matrix View", "Full Device Matrix View"},
};

namespace {

// The help file's topic of this dialog.
constexpr DWORD kHelpTopic = 265;

// The names of the devices in the manager's order; how many.
int ListDevices(char (&out)[sv::kDeviceSlotCount][kDeviceNameMax]) {
    // Stops at the first position without a name, so the count is also the first unused row.
    int n = 0;
    while (n < sv::kDeviceSlotCount && g_DeviceManager.GetDeviceName(out[n], n) != 0)
        ++n;
    return n;
}

// Order matters: the same names in other positions count as a change.
bool SameDevices(const char (&a)[sv::kDeviceSlotCount][kDeviceNameMax], int countA,
                 const char (&b)[sv::kDeviceSlotCount][kDeviceNameMax], int countB) {
    if (countA != countB) return false;
    for (int i = 0; i < countA; ++i)
        if (std::strcmp(a[i], b[i]) != 0) return false;
    return true;
}

}  // namespace

CFunctsel::CFunctsel(HWND parent) : Dialog(IDD_FUNCTION_SELECT, parent) {}

const sv::MessageMap* CFunctsel::GetMessageMap() const {
    static constexpr sv::MessageMapEntry kEntries[] = {
        sv::OnControl<IDC_FUNCTION_TYPES, LBN_SELCHANGE, &CFunctsel::OnTypeChanged>(),
        sv::OnControl<IDC_FUNCTION_TYPES, LBN_DBLCLK, &CFunctsel::OnTypeDoubleClicked>(),
        sv::OnMessage<WM_HELP, &CFunctsel::OnHelpMsg>(),
    };
    static const sv::MessageMap kMap{Dialog::GetMessageMap(), kEntries};
    return &kMap;
}

BOOL CFunctsel::OnInitDialog() {
    const BOOL result = Dialog::OnInitDialog();
    // A device plugged in meanwhile can be chosen; its stored windows come back as at arrival.
    char before[sv::kDeviceSlotCount][kDeviceNameMax] = {};
    // Must be taken before the scan, or there would be nothing to compare the new list with.
    const int countBefore = ListDevices(before);
    g_DeviceManager.ScanDevices();
    deviceCount_ = ListDevices(devices_);
    if (!SameDevices(before, countBefore, devices_, deviceCount_)) {
        if (CWinHandler* app = TheApp()) app->OpenStoredDeviceWindows(0);
    }
    // The list box must not sort: alphabetically "Matrix View" would move to row 0 and be read as
    // the mixer type.
    HWND types = Item(IDC_FUNCTION_TYPES);
    for (const FunctionTypeRow& row : g_FunctionTypes)
        ::SendMessageA(types, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(row.name));
    if (type_ >= 0 && type_ < kFunctionTypeCount) {
        ::SendMessageA(types, LB_SETCURSEL, static_cast<WPARAM>(type_), 0);
        // Setting the selection by message sends no LBN_SELCHANGE, so the description is filled in
        // here.
        ShowDescription();
    }
    HWND list = Item(IDC_FUNCTION_DEVICES);
    for (int i = 0; i < deviceCount_; ++i)
        ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(devices_[i]));
    if (deviceCount_ > 0) ::SendMessageA(list, LB_SETCURSEL, 0, 0);
    return result;
}

void CFunctsel::ShowDescription() {
    const char* text =
        type_ >= 0 && type_ < kFunctionTypeCount ? g_FunctionTypes[type_].description : "";
    ::SetWindowTextA(Item(IDC_FUNCTION_DESCRIPTION), text);
}

void CFunctsel::OnTypeChanged() {
    const auto row = static_cast<int>(::SendMessageA(Item(IDC_FUNCTION_TYPES), LB_GETCURSEL, 0, 0));
    // LB_GETCURSEL gives LB_ERR, which is -1, when nothing is selected; the range test turns it
    // into "no type".
    type_ = row >= 0 && row < kFunctionTypeCount ? row : -1;
    ShowDescription();
}

void CFunctsel::OnTypeDoubleClicked() {
    OnTypeChanged();
    OnOK();
}

void CFunctsel::OnOK() {
    // Read before the base class ends the dialog, while the list box still exists.
    const auto row =
        static_cast<int>(::SendMessageA(Item(IDC_FUNCTION_DEVICES), LB_GETCURSEL, 0, 0));
    deviceRow_ = row >= 0 && row < deviceCount_ ? row : -1;
    Dialog::OnOK();
}

void CFunctsel::OnCancel() {
    // Clears a preselected type too, so the caller cannot mistake it for a choice.
    type_ = -1;
    Dialog::OnCancel();
}

LRESULT CFunctsel::OnHelpMsg(WPARAM, LPARAM) {
    if (const sv::Application* app = sv::GetApplication()) app->OpenHelp(kHelpTopic);
    return 1;
}

// Uses the copy in devices_, so it works after the controls are gone; before OK the row is -1 and
// the name empty.
void CFunctsel::GetDeviceName(char* out) const {
    if (out == nullptr) return;
    sv::CopyText(out, kDeviceNameMax, deviceRow_ >= 0 ? devices_[deviceRow_] : "");
}
