#pragma once
// The About dialog: product name, version and the maker's web address as a link.

#include <windows.h>

#include "base/unique_handle.h"
#include "framework/dialog.h"

namespace sv::detail {
inline void DeleteFontFn(HFONT font) {
    ::DeleteObject(font);
}
}  // namespace sv::detail

class CAboutDlg : public sv::Dialog {
public:
    explicit CAboutDlg(HWND parent);

protected:
    const sv::MessageMap* GetMessageMap() const override;
    BOOL OnInitDialog() override;
    LRESULT OnCtlColorStatic(WPARAM wp, LPARAM lp);
    void OnLinkClicked();

private:
    sv::UniqueHandle<HFONT, sv::detail::DeleteFontFn, nullptr> linkFont_;
};
