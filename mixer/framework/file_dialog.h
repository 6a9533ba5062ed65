#pragma once
// The system's open and save file dialogs.
//
// Use:
//   sv::FileDialog dlg(true, "svss", "*.svss", 0,
//                      "Sonvista FX Snapshot Files (*.svss)|*.svss||", view->Handle());
//   if (dlg.DoModal() == IDOK) Load(dlg.PathName());
//
// Filters are written as pairs "description|pattern|" ending in "|". The dialog runs its own
// modal loop: look up again what the caller holds after it returns.

#include <windows.h>
// after windows.h: the OFN_ flags callers pass
#include <commdlg.h>

#include <cstddef>

namespace sv {

// Turns "a|b|c|d||" into the system's form "a\0b\0c\0d\0\0" in out; returns 1 done, 0 when it
// did not fit (out then holds an empty filter).
int ConvertFileFilter(const char* filter, char* out, std::size_t size);

class FileDialog {
public:
    // open: an open dialog, else a save dialog. flags: OFN_ flags added to the framework's
    // (OFN_EXPLORER, and for open OFN_PATHMUSTEXIST). fileName: the name shown at first.
    FileDialog(bool open, const char* defaultExtension, const char* fileName, DWORD flags,
               const char* filter, HWND owner);

    // IDOK with the chosen path, IDCANCEL when cancelled or when the dialog failed.
    INT_PTR DoModal();
    const char* PathName() const { return path_; }

private:
    bool open_ = true;
    DWORD flags_ = 0;
    HWND owner_ = nullptr;
    char extension_[16] = "";
    char filter_[1024] = "";
    char path_[MAX_PATH] = "";
};

}  // namespace sv
