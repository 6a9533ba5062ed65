#pragma once
// The view of every mixer window. It drives the window's current view function: every window
// message goes to the function first, the function paints on the window's paint and on the
// view's 30 ms timer, and the view fits the frame to the size the function asks for, keeps the
// window title and carries the window's keys. The functions live in the view's function cache,
// one per device and function type the window has shown.

#include "app/function_cache.h"
#include "app/scope_doc.h"
#include "model/dev_settings.h"

class CMainFrame;

class CMFCView : public CScopeView, public sv::FunctionCacheOwner {
public:
    static constexpr UINT_PTR VIEW_TIMER_ID = 1;
    static constexpr UINT kTimerPeriodMs = 30;
    static constexpr int kFocusTicks = 50;

    CMFCView();
    ~CMFCView() override;

    int HasNoDevice() override { return noDevice_; }
    void SaveToWorkspace(CXmlSettingsDoc* store, const char* section) override;
    void LoadFromWorkspace(int startup, const CXmlSettingsDoc* store, const char* section) override;
    void SaveDeviceEntries(CXmlSettingsDoc* store, const char* deviceName) override;
    void SaveDefaults() override;
    void LoadZoom(const CXmlSettingsDoc* store, int type, const char* section) override;
    int GetDeviceName(char* out) override;
    int SelectFunction(const char* name, int type, int quiet) override;
    int TakeRecentlyActive() override;

    void OnDraw(HDC dc) override;
    void OnActivateView(BOOL activate, sv::View* activated, sv::View* deactivated) override;

    // Called by the view functions: limitOnly sets the frame's content size limit; otherwise
    // the frame is resized to a client area of w x h (not while the user sizes it).
    int FitFrameToContent(int w, int h, int limitOnly) override;
    // The "Channel Layout" sheet arrives with the window's commands; until then nothing opens.
    void OpenChannelLayout(int section, int channel) override;
    // The device menu of the mixer view: the device manager's devices, and the switch to one.
    int GetListedDevice(int n, char* out) override;
    int GetDeviceDisplayName(const char* name, char* out) override;
    int ShowDevice(const char* name) override;
    void RefitToFunction() override;
    void WriteWindowState(CXmlSettingsDoc* store, const char* section) override;

    CFunctionCache& Cache() { return cache_; }

    int ScaleType() const { return scaleType_; }
    int ZoomSet() const { return zoomSet_; }

protected:
    const sv::MessageMap* GetMessageMap() const override;
    Preview PreviewMessage(UINT msg, WPARAM wp, LPARAM lp, LRESULT* result) override;
    LRESULT OnTimer(WPARAM wp, LPARAM lp);
    LRESULT OnSizeMsg(WPARAM wp, LPARAM lp);
    LRESULT OnSizingMsg(WPARAM wp, LPARAM lp);
    LRESULT OnSetFocusMsg(WPARAM wp, LPARAM lp);
    LRESULT OnKillFocusMsg(WPARAM wp, LPARAM lp);
    LRESULT OnDestroyMsg(WPARAM wp, LPARAM lp);
    LRESULT OnEraseBackground(WPARAM wp, LPARAM lp);
    LRESULT OnHelpMsg(WPARAM wp, LPARAM lp);
    LRESULT OnKeyDownMsg(WPARAM wp, LPARAM lp);

private:
    CMainFrame* Frame() const;
    void UpdateTitle();
    void ApplyScaleType(int scaleType);
    void ToggleZoom();
    // Fits the frame to the size a paint or draw asked for (0: no wish).
    void FitToWanted(int wanted);
    void DrawChanges(CSonvistaFunction* function);

    CFunctionCache cache_;
    int noDevice_ = 0;
    UINT_PTR timerId_ = 0;
    int lastOriginX_ = 0;
    int lastOriginY_ = 0;
    int clientWidth_[2] = {};
    int clientHeight_[2] = {};
    int forceFull_ = 0;
    int scaleType_ = 2;
    int zoomSet_ = 0;
    int sizingHold_ = 0;
    int titleCounter_ = 0;
    unsigned short focusCountdown_ = 0;
};
