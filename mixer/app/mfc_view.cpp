/*
 * Runs the view function that the cache holds as current and turns its wishes into window changes.
 * The first paint starts the timer; from then on each tick polls the function, draws what changed
 * and fits the frame to the packed size it returns. Polling, messages and key commands can switch
 * the function or even end the window, so the function is fetched from the cache at each use and
 * not stored in the view. The timer also runs down the counters for the title, the sizing hold and
 * the recent focus.
 */
#include "app/mfc_view.h"

#include <cstdio>
#include <cstring>

#include "app/app_globals.h"
#include "app/main_frame.h"
#include "app/win_handler.h"
#include "base/text.h"
#include "ui/gdi_owners.h"
#include "ui/gfx.h"

namespace {

constexpr char kWindowGroup[] = "Window";
// The counter must pass 99, so the title is refreshed on every 101st tick, about every 3 seconds
// at 30 ms.
constexpr int kTitleTicks = 99;

}  // namespace

CMFCView::CMFCView() {
    // The window starts on the first device's mixer view; without a device it has nothing to
    // show and is dropped.
    if (cache_.Init(this) == 0) noDevice_ = 1;
}

CMFCView::~CMFCView() {
    // Emptied in the destructor's body, while the other members of the view still exist.
    cache_.Clear();
}

// Null when the view has no parent frame or the parent is of another class, so callers test the
// result.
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

sv::Window::Preview CMFCView::PreviewMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT*) {
    // Without a device the view does nothing of its own; the window's system handling stays.
    if (noDevice_ != 0) return Preview::kDefault;
    int handled = 0;
    if (CSonvistaFunction* function = cache_.GetFunction())
        handled = function->OnMessage(Handle(), msg, wp, lp);
    // Done after the function has seen the message, and only when drawing goes through GDI.
    if (msg == WM_DISPLAYCHANGE && g_UseD2D.load() == 0) sv::GfxFreeBitmapCaches();
    return handled != 0 ? Preview::kDefault : Preview::kPass;
}

void CMFCView::OnActivateView(BOOL activate, sv::View* activated, sv::View* deactivated) {
    if (CMainFrame* frame = Frame(); frame != nullptr && frame->Handle() != nullptr) {
        LONG_PTR style = ::GetWindowLongPtrA(frame->Handle(), GWL_STYLE);
        // Repeated on each activation, so the maximise box stays away and the sizing border stays
        // even if the style was changed in between.
        style = (style & ~static_cast<LONG_PTR>(WS_MAXIMIZEBOX)) | WS_THICKFRAME;
        ::SetWindowLongPtrA(frame->Handle(), GWL_STYLE, style);
    }
    CScopeView::OnActivateView(activate, activated, deactivated);
    // The constructor can only note the missing device, as there is no frame to destroy yet. The
    // first activation does it, as the last step, because the view's window goes down with the
    // frame.
    if (activate && noDevice_ != 0) {
        if (CMainFrame* frame = Frame()) frame->DestroyWindow();
    }
}

void CMFCView::OnDraw(HDC dc) {
    if (noDevice_ != 0 || Handle() == nullptr) return;
    BOOL moved = FALSE;
    POINT origin{0, 0};
    ::ClientToScreen(Handle(), &origin);
    // Compares the client area's screen position with that of the last paint; the function is told
    // through moved when it differs.
    if (origin.x != lastOriginX_ || origin.y != lastOriginY_) {
        lastOriginX_ = origin.x;
        lastOriginY_ = origin.y;
        moved = TRUE;
    }
    // Started by the first paint, so no tick polls or draws before the window has been shown.
    // OnDestroyMsg resets the id to 0.
    if (timerId_ == 0) timerId_ = ::SetTimer(Handle(), VIEW_TIMER_ID, kTimerPeriodMs, nullptr);
    RECT rc;
    ::GetClientRect(Handle(), &rc);
    // Function type 1 has its own slot and every other type shares slot 0. SelectFunction uses the
    // recorded size to bring the frame back when that type is shown again.
    const int type = cache_.GetFuncType() == 1 ? 1 : 0;
    clientWidth_[type] = rc.right;
    clientHeight_[type] = rc.bottom;
    CSonvistaFunction* function = cache_.GetFunction();
    int wanted = 0;
    if (g_UseD2D.load() != 0) {
        const sv::GfxSurface surface = sv::GfxBeginD2DPaint(Handle(), zoomSet_);
        if (function != nullptr)
            wanted = function->Paint(surface, rc.right, rc.bottom, 0, moved, zoomSet_);
        // A paint that could not be completed is requested again.
        if (sv::GfxEndPaint(surface) == 0) ::InvalidateRect(Handle(), nullptr, FALSE);
    } else {
        RECT clip{};
        // Partial means that the clip box differs from the whole client area: a clip of 0,0,100,50
        // in a client area of 800 x 600 gives 1. If the clip box can't be read, the paint counts
        // as full.
        const int partial = ::GetClipBox(dc, &clip) != ERROR && !::EqualRect(&clip, &rc) ? 1 : 0;
        if (partial == 0 && forceFull_ != 0) moved = TRUE;
        forceFull_ = 0;
        sv::GfxRegisterDC(dc, zoomSet_);
        if (function != nullptr)
            wanted = function->Paint(sv::GfxSurfaceOf(dc), rc.right, rc.bottom, partial, moved,
                                     zoomSet_);
        sv::GfxEndPaint(sv::GfxSurfaceOf(dc));
    }
    // Only after the surface is closed, since resizing the frame can trigger new window messages
    // and paints.
    FitToWanted(wanted);
    UpdateTitle();
}

void CMFCView::FitToWanted(int wanted) {
    if (wanted == 0) return;
    CMainFrame* frame = Frame();
    if (frame == nullptr) return;
    // The width is in the upper 16 bits and the height in the lower 16: 0x03200258 is 800 x 600.
    // The unsigned type keeps a large width from turning negative in the shift. A half that is 0
    // leaves that dimension free.
    const auto word = static_cast<unsigned>(wanted);
    if (frame->FitToContent(static_cast<int>(word >> 16), static_cast<int>(word & 0xFFFF), 1) != 0)
        frame->KeepOnVirtualScreen();
}

void CMFCView::UpdateTitle() {
    CMainFrame* frame = Frame();
    CSonvistaFunction* function = cache_.GetFunction();
    if (frame == nullptr || frame->Handle() == nullptr || function == nullptr) return;
    char title[kWindowTitleSize] = "";
    function->GetWindowTitle(title);
    char shown[kWindowTitleSize] = "";
    ::GetWindowTextA(frame->Handle(), shown, static_cast<int>(sizeof(shown)));
    // Set only when it differs, which spares the caption a needless redraw.
    if (std::strcmp(shown, title) != 0) ::SetWindowTextA(frame->Handle(), title);
}

LRESULT CMFCView::OnTimer(WPARAM wp, LPARAM lp) {
    // Other timers, and any tick left over after the id was cleared, go to the default handling.
    if (wp != timerId_ || timerId_ == 0) return CallDefault(WM_TIMER, wp, lp);
    if (noDevice_ != 0) return 0;
    // False as well while the frame is hidden in the notification area, so nothing is polled or
    // drawn then; the counters below still run.
    if (::IsWindowVisible(Handle())) {
        // Polling may run a modal loop (a remote's request): the function is looked up again.
        if (CSonvistaFunction* function = cache_.GetFunction()) DrawChanges(function);
    }
    if (titleCounter_ > kTitleTicks) {
        titleCounter_ = 0;
        UpdateTitle();
    } else {
        ++titleCounter_;
    }
    // OnSizingMsg sets this to 2, so automatic fitting resumes two ticks, about 60 ms, after the
    // last sizing message.
    if (sizingHold_ != 0) --sizingHold_;
    // The full value stands for having the focus and doesn't run down. OnKillFocusMsg lowers it to
    // 49, and from there it takes 49 ticks, about 1.5 seconds, to reach 0.
    if (focusCountdown_ != 0 && focusCountdown_ != kFocusTicks) --focusCountdown_;
    return 0;
}

void CMFCView::DrawChanges(CSonvistaFunction* function) {
    CMainFrame* frame = Frame();
    const HWND active = ::GetActiveWindow();
    // True when the active window is this view or its frame. GetActiveWindow looks only at the
    // calling thread, so it is null while another program is in front.
    const BOOL foreground = active != nullptr &&
                            (active == Handle() || (frame != nullptr && active == frame->Handle()));
    int wanted = 0;
    if (g_UseD2D.load() != 0) {
        const sv::GfxSurface surface = sv::GfxBeginD2DPaint(Handle(), zoomSet_);
        function->Poll(surface, 0, foreground);
        // Poll may have replaced the function, so it is drawn only if the cache still returns the
        // same one. Otherwise wanted stays 0 and the frame keeps its size.
        if (cache_.GetFunction() == function) wanted = function->Draw(surface, 1, 0);
        if (sv::GfxEndPaint(surface) == 0) {
            ::ShowScrollBar(Handle(), SB_BOTH, FALSE);
            ::InvalidateRect(Handle(), nullptr, TRUE);
        }
    } else {
        // This drawing happens outside WM_PAINT, so it needs a device context of its own.
        const sv::WindowDC dc(Handle());
        if (dc.Get() == nullptr) return;
        sv::GfxRegisterDC(dc.Get(), zoomSet_);
        const sv::GfxSurface surface = sv::GfxSurfaceOf(dc.Get());
        function->Poll(surface, 0, foreground);
        if (cache_.GetFunction() == function) wanted = function->Draw(surface, 1, 0);
        sv::GfxEndPaint(surface);
    }
    FitToWanted(wanted);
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
    // Without a running timer nothing would count the value down, so the window would seem
    // recently active forever.
    if (timerId_ == 0 || noDevice_ != 0)
        focusCountdown_ = 0;
    else if (focusCountdown_ != 0)
        --focusCountdown_;
    return 0;
}

LRESULT CMFCView::OnDestroyMsg(WPARAM wp, LPARAM lp) {
    // The timer and the drawing resources are tied to the window handle and must go while it is
    // still valid.
    if (timerId_ != 0) ::KillTimer(Handle(), timerId_);
    timerId_ = 0;
    sv::GfxReleaseWindow(Handle());
    return CallDefault(WM_DESTROY, wp, lp);
}

LRESULT CMFCView::OnEraseBackground(WPARAM, LPARAM) {
    // Claims that the background is erased, which avoids flicker; the paint covers the client
    // area.
    return 1;
}

LRESULT CMFCView::OnHelpMsg(WPARAM, LPARAM) {
    return 1;
}

LRESULT CMFCView::OnKeyDownMsg(WPARAM wp, LPARAM lp) {
    // GetKeyState sets the top bit of its 16-bit result while the key is down, which makes the
    // value negative.
    const bool ctrl = ::GetKeyState(VK_CONTROL) < 0;
    if (ctrl && (wp == 'M' || wp == 'X')) {
        char name[kDeviceNameMax];
        cache_.GetDeviceName(name);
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

// On a screen 1080 high the key switches between scale types 2 and 3; on one 2160 high between 4
// and 3. A type that is neither goes to the large one first, so 2 on the tall screen becomes 4.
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

// Reading clears the mark, so a second call returns 0 until the view gets the focus again.
int CMFCView::TakeRecentlyActive() {
    const int recent = focusCountdown_ != 0 ? 1 : 0;
    focusCountdown_ = 0;
    return recent;
}

int CMFCView::GetDeviceName(char* out) {
    return cache_.GetCurrent(out);
}

int CMFCView::SelectFunction(const char* name, int type, int quiet) {
    // When the selection fails, the frame and the pending paint state stay as they were.
    if (cache_.Select(name, type, quiet) == 0) return 0;
    RefitToFunction();
    const int shown = cache_.GetFuncType() == 1 ? 1 : 0;
    // A type that has not been painted yet has a recorded size of 0 x 0, which leaves the frame's
    // size alone; its first paint then asks for one.
    if (CMainFrame* frame = Frame())
        frame->FitToContent(clientWidth_[shown], clientHeight_[shown], 1);
    return 1;
}

void CMFCView::RefitToFunction() {
    // Set even without a window, so that the request waits for the first paint.
    forceFull_ = 1;
    if (Handle() == nullptr) return;
    ::ShowScrollBar(Handle(), SB_BOTH, FALSE);
    ::InvalidateRect(Handle(), nullptr, TRUE);
}

void CMFCView::OpenChannelLayout(int, int) {}

int CMFCView::GetListedDevice(int n, char* out) {
    return g_DeviceManager.GetDeviceName(out, n);
}

int CMFCView::GetDeviceDisplayName(const char* name, char* out) {
    return g_DeviceManager.GetDisplayName(name, out);
}

int CMFCView::ShowDevice(const char* name) {
    if (name == nullptr || name[0] == '\0') return 0;
    return SelectFunction(name, 0, 0);
}

// With limitOnly only the largest size changes and the frame stays as it is. The result is 1 in
// every case, also when there is no frame or the user's dragging holds the fitting back.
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

void CMFCView::WriteWindowState(CXmlSettingsDoc* store, const char* section) {
    CMainFrame* frame = Frame();
    if (store == nullptr || frame == nullptr || frame->Handle() == nullptr) return;
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    ::GetWindowPlacement(frame->Handle(), &placement);
    // The normal position is the restored rectangle, so a minimised window is saved with its usual
    // place and not with that of its icon.
    const RECT& r = placement.rcNormalPosition;
    store->SetInt(section, kWindowGroup, "WinPos.left", r.left);
    store->SetInt(section, kWindowGroup, "WinPos.top", r.top);
    store->SetInt(section, kWindowGroup, "WinPos.right", r.right);
    store->SetInt(section, kWindowGroup, "WinPos.bottom", r.bottom);
    store->SetInt(section, kWindowGroup, "ScaleType", scaleType_);
}

void CMFCView::SaveToWorkspace(CXmlSettingsDoc* store, const char* section) {
    if (store == nullptr) return;
    WriteWindowState(store, section);
    cache_.SaveToWorkspace(store, section);
}

void CMFCView::LoadFromWorkspace(int startup, const CXmlSettingsDoc* store, const char* section) {
    // The zoom is set before the cache loads its functions; LoadZoom itself ignores a null store.
    LoadZoom(store, cache_.GetFuncType(), section);
    if (store != nullptr) cache_.Load(startup, store, section);
}

void CMFCView::SaveDeviceEntries(CXmlSettingsDoc* store, const char* deviceName) {
    const CScopeDoc* doc = dynamic_cast<const CScopeDoc*>(GetDocument());
    CWinHandler* app = TheApp();
    // A missing application or a document of another class gives -1, and then nothing is saved.
    const int slot = app != nullptr && doc != nullptr ? app->FindDocumentSlot(doc) : -1;
    if (slot >= 0) cache_.SaveDeviceEntries(store, deviceName, slot);
}

void CMFCView::SaveDefaults() {
    cache_.SaveDefaults();
}

void CMFCView::LoadZoom(const CXmlSettingsDoc* store, int, const char* section) {
    if (store == nullptr) return;
    ApplyScaleType(store->GetInt(section, kWindowGroup, "ScaleType", 2));
}
