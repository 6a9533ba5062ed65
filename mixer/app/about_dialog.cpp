/*
 * Shows the About box and makes one static control act as a web link. The message map routes
 * static colouring and clicks here; the control gets its hand cursor at initialisation and its
 * font at the first paint. A click opens the text the control itself holds, so label and target
 * are one string.
 */
#include "app/about_dialog.h"

#include <shellapi.h>

#include <cstring>

#include "res/resource.h"

CAboutDlg::CAboutDlg(HWND parent) : Dialog(IDD_ABOUTBOX, parent) {}

const sv::MessageMap* CAboutDlg::GetMessageMap() const {
    static constexpr sv::MessageMapEntry kEntries[] = {
        sv::OnMessage<WM_CTLCOLORSTATIC, &CAboutDlg::OnCtlColorStatic>(),
        sv::OnControl<IDC_ABOUT_LINK, STN_CLICKED, &CAboutDlg::OnLinkClicked>(),
    };
    static const sv::MessageMap kMap{Dialog::GetMessageMap(), kEntries};
    return &kMap;
}

BOOL CAboutDlg::OnInitDialog() {
    const BOOL result = Dialog::OnInitDialog();
    if (HWND link = Item(IDC_ABOUT_LINK)) {
        ::SetClassLongPtrA(link, GCLP_HCURSOR,
                           reinterpret_cast<LONG_PTR>(::LoadCursorA(nullptr, IDC_HAND)));
    }
    return result;
}

LRESULT CAboutDlg::OnCtlColorStatic(WPARAM wp, LPARAM lp) {
    if (reinterpret_cast<HWND>(lp) != Item(IDC_ABOUT_LINK))
        return DefaultResult(WM_CTLCOLORSTATIC, wp, lp);
    auto* dc = reinterpret_cast<HDC>(wp);
    if (!linkFont_) {
        // A negative height asks for character height, not cell height. At 96 dpi, 8 points give
        // MulDiv(8, 96, 72) = 11, so the height is -11.
        const int height = -::MulDiv(8, ::GetDeviceCaps(dc, LOGPIXELSY), 72);
        linkFont_.Reset(::CreateFontA(height, 0, 0, 0, FW_NORMAL, FALSE, TRUE, FALSE,
                                      DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                                      DEFAULT_QUALITY, DEFAULT_PITCH, "MS Sans Serif"));
    }
    if (linkFont_) ::SelectObject(dc, linkFont_.Get());
    ::SetTextColor(dc, RGB(0, 0, 255));
    ::SetBkMode(dc, TRANSPARENT);
    // The hollow brush leaves the dialog's background visible behind the text; as a stock object
    // it needs no deletion.
    return reinterpret_cast<LRESULT>(::GetStockObject(HOLLOW_BRUSH));
}

void CAboutDlg::OnLinkClicked() {
    char address[256] = "";
    ::GetWindowTextA(Item(IDC_ABOUT_LINK), address, static_cast<int>(sizeof(address)));
    // Only the address this dialog carries, and only as a web address.
    if (std::strncmp(address, "https://", 8) != 0) return;
    ::ShellExecuteA(Handle(), nullptr, address, nullptr, nullptr, SW_SHOWDEFAULT);
}
