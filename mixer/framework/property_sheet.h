#pragma once
// Modal property sheets and their pages.
//
// Use:
//   class CMixerSettingsPage : public sv::PropertyPage {
//   public:
//       CMixerSettingsPage() : PropertyPage(102) {}
//   protected:
//       void DoDataExchange(sv::DataExchange& dx) override;  // loaded at WM_INITDIALOG,
//   };                                                       // saved when the page is left
//   sv::PropertySheetDialog sheet("Settings", ownerWindow, settingsPage);
//   sheet.AddPage(&mixerPage);
//   sheet.AddPage(&midiPage);
//   if (sheet.DoModal() == IDOK) ...   // every page that was shown has saved its data
//   settingsPage = sheet.LastActiveIndex();
//
// Only pages the user opened are created; a page that was never shown takes part in nothing.
// A page is left (another page, or OK) only when its OnKillActive agrees (by default: its data
// exchange worked). OK calls OnOK of every created page, Cancel their OnCancel. The sheets have
// neither an Apply nor a Help button.

#include <windows.h>

#include <vector>

#include "framework/dialog.h"

namespace sv {

class PropertySheetDialog;

class PropertyPage : public Dialog {
public:
    // The title is shown on the page's tab instead of the template's caption when given (the
    // text must outlive the sheet's run).
    explicit PropertyPage(UINT templateId, const char* title = nullptr)
        : Dialog(templateId, nullptr), title_(title) {}

    const char* Title() const { return title_; }
    void SetTitle(const char* title) { title_ = title; }

    // Page procedure for the sheet.
    static INT_PTR CALLBACK PageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

protected:
    virtual BOOL OnSetActive() { return TRUE; }               // FALSE: the page is skipped
    virtual BOOL OnKillActive() { return UpdateData(TRUE); }  // FALSE: the page stays
    // The sheet closed with OK (after the active page was left) or with Cancel.
    void OnOK() override {}
    void OnCancel() override {}

    Preview PreviewMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;

private:
    friend class PropertySheetDialog;
    PropertySheetDialog* sheet_ = nullptr;
    const char* title_ = nullptr;
};

class PropertySheetDialog : public Window {
public:
    PropertySheetDialog(const char* caption, HWND parent, int startPage = 0)
        : caption_(caption), parent_(parent), startPage_(startPage) {}

    // The page must outlive the sheet's run.
    void AddPage(PropertyPage* page);
    int PageCount() const { return static_cast<int>(pages_.size()); }
    PropertyPage* GetPage(int index) const;
    void SetStartPage(int index) { startPage_ = index; }

    // IDOK or IDCANCEL; -1 when the sheet could not be shown.
    INT_PTR DoModal();
    // The page shown now (while the sheet is open), -1 when none.
    int GetActiveIndex() const;
    // The page that was shown when the sheet closed (OK or Cancel).
    int LastActiveIndex() const { return lastActive_; }

private:
    friend class PropertyPage;
    // The page that the sheet has just shown.
    void NoteActive(const PropertyPage* page);
    static int CALLBACK SheetCallback(HWND hwnd, UINT msg, LPARAM lp);

    const char* caption_ = nullptr;
    HWND parent_ = nullptr;
    int startPage_ = 0;
    int lastActive_ = 0;
    INT_PTR result_ = IDCANCEL;
    std::vector<PropertyPage*> pages_;
};

}  // namespace sv
