#pragma once
// The "Function Select" dialog: which function a new mixer window shows ("Mixer View" or "Matrix
// View") and for which device. The devices are scanned again first, so a device plugged in
// since the last scan can be chosen; windows stored with a newly found device are reopened.

#include <windows.h>

#include "framework/dialog.h"
#include "model/device_manager.h"

inline constexpr int kFunctionTypeCount = 2;
inline constexpr int kFunctionTypeNameSize = 30;
inline constexpr int kFunctionTypeDescriptionSize = 100;

struct FunctionTypeRow {
    char name[kFunctionTypeNameSize];
    char description[kFunctionTypeDescriptionSize];
};
// The row number is the function type.
extern const FunctionTypeRow g_FunctionTypes[kFunctionTypeCount];

class CFunctsel : public sv::Dialog {
public:
    explicit CFunctsel(HWND parent);

    // Preselects a type (0 mixer view, 1 matrix).
    void SetType(int type) { type_ = type; }
    // After DoModal: the chosen type, -1 when cancelled or none was chosen.
    int GetType() const { return type_; }
    // The chosen device's name into out (kDeviceNameMax); empty when none.
    void GetDeviceName(char* out) const;

protected:
    const sv::MessageMap* GetMessageMap() const override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;
    void OnTypeChanged();
    void OnTypeDoubleClicked();
    LRESULT OnHelpMsg(WPARAM wp, LPARAM lp);

private:
    void ShowDescription();

    int type_ = -1;
    int deviceRow_ = -1;
    int deviceCount_ = 0;
    char devices_[sv::kDeviceSlotCount][kDeviceNameMax] = {};
};
