#include "app/mfc_view.h"

#include <cstdio>
#include <cstring>

#include "app/app_globals.h"
#include "ui/gdi_owners.h"
#include "ui/gfx.h"
#include "app/main_frame.h"
#include "app/win_handler.h"
#include "base/text.h"

namespace {

constexpr char kWindowGroup[] = "Window";
constexpr int kTitleTicks = 99;
constexpr COLORREF kEmptyViewColour = RGB(36, 38, 44);

}  // namespace

CMFCView::CMFCView() {
    // The window starts on the first device's mixer view; without a device it has nothing to
    // show and is dropped.
    if (g_DeviceManager.GetDeviceName(currentDevice_, 0) != 0) {
        currentType_ = 0;
    } else {
        noDevice_ = 1;
    }
}

CMainFrame* CMFCView::Frame() const {
    return dynamic_cast<CMainFrame*>(GetParentFrame());
}

const sv::MessageMap* CMFCView::GetMessageMap() const {
    static constexpr sv::MessageMapEntry kEntries[] = {
        sv::OnMessage<WM_KEYDOWN, &CMFCView::OnKeyDownMsg>(),
        sv::OnMessage<WM_TIMER, &CMFCView::OnTimer>(),
        sv::OnMessage<WM_SIZE, &CMFCView::OnSizeMsg>(),
        sv::OnMessage<WM_SIZING, &CMFCView::OnSizingMsg>(),
        sv::OnMessage<WM_SETFOCUS, &CMFCView::OnSetFocusMsg>(),
        sv::OnMessage<WM_KILLFOCUS, &CMFCView::OnKillFocusMsg>(),
        sv::OnMessage<WM_DESTROY, &CMFCView::OnDestroyMsg>(),
        sv::OnMessage<WM_ERASEBKGND, &CMFCView::OnEraseBackground>(),
        sv::OnMessage<WM_HELP, &CMFCView::OnHelpMsg>(),
    };
    static const sv::MessageMap kMap{CScopeView::GetMessageMap(), kEntries};
    return &kMap;
}

sv::Window::Preview CMFCView::PreviewMessage(UINT, WPARAM, LPARAM, LRESULT*) {
    // Without a device the view does nothing of its own; the window's system handling stays.
    if (noDevice_ != 0) return Preview::kDefault;
    // The current view function sees every message first once the view functions exist.
    return Preview::kPass;
}

void CMFCView::OnActivateView(BOOL activate, sv::View* activated, sv::View* deactivated) {
    if (CMainFrame* frame = Frame(); frame != nullptr && frame->Handle() != nullptr) {
        LONG_PTR style = ::GetWindowLongPtrA(frame->Handle(), GWL_STYLE);
        style = (style & ~static_cast<LONG_PTR>(WS_MAXIMIZEBOX)) | WS_THICKFRAME;
        ::SetWindowLongPtrA(frame->Handle(), GWL_STYLE, style);
    }
    CScopeView::OnActivateView(activate, activated, deactivated);
    if (activate && noDevice_ != 0) {
        if (CMainFrame* frame = Frame()) frame->DestroyWindow();
    }
}

void CMFCView::OnDraw(HDC dc) {
    if (noDevice_ != 0 || Handle() == nullptr) return;
    POINT origin{0, 0};
    ::ClientToScreen(Handle(), &origin);
    if (origin.x != lastOriginX_ || origin.y != lastOriginY_) {
        lastOriginX_ = origin.x;
        lastOriginY_ = origin.y;
    }
    if (timerId_ == 0) timerId_ = ::SetTimer(Handle(), VIEW_TIMER_ID, kTimerPeriodMs, nullptr);
    RECT rc;
    ::GetClientRect(Handle(), &rc);
    const int type = currentType_ == 1 ? 1 : 0;
    clientWidth_[type] = rc.right;
    clientHeight_[type] = rc.bottom;
    forceFull_ = 0;
    // Nothing to draw until the view functions arrive: an empty area.
    const sv::UniqueBrush brush(::CreateSolidBrush(kEmptyViewColour));
    if (brush) ::FillRect(dc, &rc, brush.Get());
    UpdateTitle();
}

void CMFCView::UpdateTitle() {
    CMainFrame* frame = Frame();
    if (frame == nullptr || frame->Handle() == nullptr) return;
    CDevSettings* device = nullptr;
    const int connected = g_DeviceManager.FindDevice(currentDevice_, &device);
    char title[200];
    std::snprintf(title, sizeof(title), "Korvan Sonvista FX: %s%s", currentDevice_,
                  device != nullptr && connected == 0 ? " - disconnected" : "");
    char shown[200] = "";
    ::GetWindowTextA(frame->Handle(), shown, static_cast<int>(sizeof(shown)));
    if (std::strcmp(shown, title) != 0) ::SetWindowTextA(frame->Handle(), title);
}

LRESULT CMFCView::OnTimer(WPARAM wp, LPARAM lp) {
    if (wp != timerId_ || timerId_ == 0) return CallDefault(WM_TIMER, wp, lp);
    if (noDevice_ != 0) return 0;
    // Visible windows poll and draw their function here once the view functions exist.
    if (titleCounter_ > kTitleTicks) {
        titleCounter_ = 0;
        UpdateTitle();
    } else {
        ++titleCounter_;
    }
    if (sizingHold_ != 0) --sizingHold_;
    if (focusCountdown_ != 0 && focusCountdown_ != kFocusTicks) --focusCountdown_;
    return 0;
}

LRESULT CMFCView::OnSizeMsg(WPARAM, LPARAM) {
    ::InvalidateRect(Handle(), nullptr, FALSE);
    return 0;
}

LRESULT CMFCView::OnSizingMsg(WPARAM, LPARAM) {
    sizingHold_ = 2;
    return 0;
}

LRESULT CMFCView::OnSetFocusMsg(WPARAM wp, LPARAM lp) {
    CallDefault(WM_SETFOCUS, wp, lp);
    focusCountdown_ = kFocusTicks;
    return 0;
}

LRESULT CMFCView::OnKillFocusMsg(WPARAM wp, LPARAM lp) {
    CallDefault(WM_KILLFOCUS, wp, lp);
    if (timerId_ == 0 || noDevice_ != 0)
        focusCountdown_ = 0;
    else if (focusCountdown_ != 0)
        --focusCountdown_;
    return 0;
}

LRESULT CMFCView::OnDestroyMsg(WPARAM wp, LPARAM lp) {
    if (timerId_ != 0) ::KillTimer(Handle(), timerId_);
    timerId_ = 0;
    sv::GfxReleaseWindow(Handle());
    return CallDefault(WM_DESTROY, wp, lp);
}

LRESULT CMFCView::OnEraseBackground(WPARAM, LPARAM) {
    return 1;
}

LRESULT CMFCView::OnHelpMsg(WPARAM, LPARAM) {
    return 1;
}

LRESULT CMFCView::OnKeyDownMsg(WPARAM wp, LPARAM lp) {
    const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
    if (ctrl && (wp == 'M' || wp == 'X')) {
        char name[kDeviceNameMax];
        sv::CopyText(name, currentDevice_);
        // May destroy this window: nothing of it is used afterwards.
        if (CWinHandler* app = TheApp()) app->OpenDeviceWindow(name, wp == 'M' ? 0 : 1, 0);
        return 0;
    }
    if (!ctrl && wp == 'Z') {
        ToggleZoom();
        return 0;
    }
    return CallDefault(WM_KEYDOWN, wp, lp);
}

void CMFCView::ToggleZoom() {
    const int large = sv::GetVirtualScreenHeight() < 1501 ? 2 : 4;
    ApplyScaleType(scaleType_ == large ? 3 : large);
    ::ShowScrollBar(Handle(), SB_BOTH, FALSE);
    ::InvalidateRect(Handle(), nullptr, TRUE);
}

void CMFCView::ApplyScaleType(int scaleType) {
    scaleType_ = scaleType;
    // Other stored values are kept as they are but leave the zoom alone.
    if (scaleType >= 2 && scaleType <= 4) zoomSet_ = scaleType - 2;
}

int CMFCView::TakeRecentlyActive() {
    const int recent = focusCountdown_ != 0 ? 1 : 0;
    focusCountdown_ = 0;
    return recent;
}

int CMFCView::GetDeviceName(char* out) {
    if (out != nullptr) sv::CopyText(out, kDeviceNameMax, currentDevice_);
    return currentType_;
}

int CMFCView::SelectFunction(const char* name, int type, int) {
    if ((name == nullptr || name[0] == '\0') && type == currentType_) return 0;
    if (type < 0 || type > 1) return 0;
    char chosen[kDeviceNameMax];
    sv::CopyText(chosen, kDeviceNameMax,
                 name != nullptr && name[0] != '\0' ? name : currentDevice_);
    CDevSettings* device = nullptr;
    g_DeviceManager.FindDevice(chosen, &device);
    if (device == nullptr) return 0;
    sv::CopyText(currentDevice_, chosen);
    currentType_ = type;
    if (Handle() == nullptr) return 1;
    ::ShowScrollBar(Handle(), SB_BOTH, FALSE);
    ::InvalidateRect(Handle(), nullptr, TRUE);
    forceFull_ = 1;
    if (CMainFrame* frame = Frame())
        frame->FitToContent(clientWidth_[type], clientHeight_[type], 1);
    return 1;
}

int CMFCView::FitFrameToContent(int w, int h, int limitOnly) {
    CMainFrame* frame = Frame();
    if (frame == nullptr) return 1;
    if (limitOnly != 0) {
        frame->SetMaxContentSize(w, h);
    } else if (sizingHold_ == 0) {
        if (frame->FitToContent(w, h, 1) != 0) frame->KeepOnVirtualScreen();
    }
    return 1;
}

void CMFCView::SaveToWorkspace(CXmlSettingsDoc* store, const char* section) {
    CMainFrame* frame = Frame();
    if (store == nullptr || frame == nullptr || frame->Handle() == nullptr) return;
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    ::GetWindowPlacement(frame->Handle(), &placement);
    const RECT& r = placement.rcNormalPosition;
    store->SetInt(section, kWindowGroup, "WinPos.left", r.left);
    store->SetInt(section, kWindowGroup, "WinPos.top", r.top);
    store->SetInt(section, kWindowGroup, "WinPos.right", r.right);
    store->SetInt(section, kWindowGroup, "WinPos.bottom", r.bottom);
    store->SetInt(section, kWindowGroup, "ScaleType", scaleType_);
}

void CMFCView::LoadFromWorkspace(int, const CXmlSettingsDoc* store, const char* section) {
    LoadZoom(store, currentType_, section);
}

void CMFCView::LoadZoom(const CXmlSettingsDoc* store, int, const char* section) {
    if (store == nullptr) return;
    ApplyScaleType(store->GetInt(section, kWindowGroup, "ScaleType", 2));
}
