/*
 * Runs a modal property sheet whose pages are framework dialogs. DoModal describes the pages in
 * records whose lParam holds the page object; PageProc reads it at WM_INITDIALOG to bind the page,
 * and SheetCallback binds the sheet window itself. From then on the sheet speaks to its pages by
 * WM_NOTIFY, which PropertyPage::PreviewMessage turns into OnSetActive, OnKillActive, OnOK and
 * OnCancel. Pages report back through sheet_, which is set only for the run of DoModal.
 */
#include "framework/property_sheet.h"

#include <commctrl.h>
#include <prsht.h>

namespace sv {

namespace {

// The sheet whose window is being made on this thread; the sheet's callback binds it.
thread_local PropertySheetDialog* t_creatingSheet = nullptr;

}  // namespace

// ---- PropertyPage

INT_PTR CALLBACK PropertyPage::PageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    auto* page = static_cast<PropertyPage*>(Window::FromHandle(hwnd));
    if (page == nullptr) {
        // Messages that arrive before WM_INITDIALOG find no object yet and are left to the default
        // handling.
        if (msg != WM_INITDIALOG || lp == 0) return FALSE;
        // The page's WM_INITDIALOG carries the sheet's copy of its page record.
        page = reinterpret_cast<PropertyPage*>(reinterpret_cast<const PROPSHEETPAGEA*>(lp)->lParam);
        // Bind and not Attach: the window keeps the dialog manager's procedure, and just the
        // object is recorded.
        if (page == nullptr || !page->Bind(hwnd)) return FALSE;
    }
    return Run(page, hwnd, msg, wp, lp);
}

Window::Preview PropertyPage::PreviewMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) {
    if (msg != WM_NOTIFY || lp == 0) return Dialog::PreviewMessage(msg, wp, lp, result);
    const auto* hdr = reinterpret_cast<const NMHDR*>(lp);
    if (hdr->hwndFrom != ::GetParent(Handle())) return Preview::kPass;  // a control's
    switch (hdr->code) {
        case PSN_SETACTIVE: {
            const BOOL accepted = OnSetActive();
            if (accepted && sheet_ != nullptr) sheet_->NoteActive(this);
            *result = accepted ? 0 : -1;
            return Preview::kHandled;
        }
        // The answer is inverted: TRUE tells the sheet to stay on the page, so a refusal from
        // OnKillActive becomes TRUE.
        case PSN_KILLACTIVE: *result = OnKillActive() ? FALSE : TRUE; return Preview::kHandled;
        case PSN_APPLY:
            // DoModal presets IDCANCEL and nothing else sets IDOK, so the outcome rests on this
            // notification and not on the value PropertySheetA returns.
            if (sheet_ != nullptr) sheet_->result_ = IDOK;
            OnOK();
            *result = PSNRET_NOERROR;
            return Preview::kHandled;
        case PSN_RESET:
            OnCancel();
            *result = 0;
            return Preview::kHandled;
        default: return Preview::kPass;
    }
}

// ---- PropertySheetDialog

void PropertySheetDialog::AddPage(PropertyPage* page) {
    if (page != nullptr) pages_.push_back(page);
}

PropertyPage* PropertySheetDialog::GetPage(int index) const {
    if (index < 0 || index >= PageCount()) return nullptr;
    return pages_[static_cast<std::size_t>(index)];
}

int CALLBACK PropertySheetDialog::SheetCallback(HWND hwnd, UINT msg, LPARAM) {
    // The callback receives no pointer to the object, so it comes from the thread's slot. Emptying
    // the slot at once leaves nothing for a later callback to bind again.
    if (msg == PSCB_INITIALIZED && t_creatingSheet != nullptr) {
        t_creatingSheet->Attach(hwnd);
        t_creatingSheet = nullptr;
    }
    return 0;
}

INT_PTR PropertySheetDialog::DoModal() {
    if (Handle() != nullptr || pages_.empty()) return -1;
    std::vector<PROPSHEETPAGEA> records(pages_.size());
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        PROPSHEETPAGEA& r = records[i];
        r = {};
        r.dwSize = sizeof(r);
        r.dwFlags = PSP_DEFAULT | (pages_[i]->title_ != nullptr ? PSP_USETITLE : 0);
        r.hInstance = ::GetModuleHandleA(nullptr);
        r.pszTemplate = pages_[i]->TemplateName();
        r.pszTitle = pages_[i]->title_;
        r.pfnDlgProc = PropertyPage::PageProc;
        r.lParam = reinterpret_cast<LPARAM>(pages_[i]);
        pages_[i]->sheet_ = this;
    }
    PROPSHEETHEADERA header = {};
    header.dwSize = sizeof(header);
    header.dwFlags = PSH_PROPSHEETPAGE | PSH_USECALLBACK | PSH_NOAPPLYNOW;
    header.hwndParent = parent_;
    header.hInstance = ::GetModuleHandleA(nullptr);
    header.pszCaption = caption_;
    header.nPages = static_cast<UINT>(records.size());
    // A start page out of range falls back to the first: with three pages, 3 becomes 0.
    header.nStartPage =
        startPage_ >= 0 && startPage_ < PageCount() ? static_cast<UINT>(startPage_) : 0;
    header.ppsp = records.data();
    header.pfnCallback = SheetCallback;

    result_ = IDCANCEL;
    lastActive_ = static_cast<int>(header.nStartPage);
    t_creatingSheet = this;
    const INT_PTR shown = ::PropertySheetA(&header);
    // Matters when the sheet failed before its callback ran; the slot would otherwise go on
    // pointing at this object.
    t_creatingSheet = nullptr;
    for (PropertyPage* page : pages_)
        page->sheet_ = nullptr;
    if (shown < 0) return -1;
    return result_;
}

int PropertySheetDialog::GetActiveIndex() const {
    if (Handle() == nullptr) return -1;
    // The sheet answers with the page's window, so a second message is needed to turn that into an
    // index.
    HWND page = reinterpret_cast<HWND>(::SendMessageA(Handle(), PSM_GETCURRENTPAGEHWND, 0, 0));
    if (page == nullptr) return -1;
    return static_cast<int>(
        ::SendMessageA(Handle(), PSM_HWNDTOINDEX, reinterpret_cast<WPARAM>(page), 0));
}

void PropertySheetDialog::NoteActive(const PropertyPage* page) {
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        if (pages_[i] == page) lastActive_ = static_cast<int>(i);
    }
}

}  // namespace sv
