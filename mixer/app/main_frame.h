#pragma once
// The frame of a mixer window: no maximise box, its size following what the view shows, kept
// reachable on the virtual screen, tagged so that a second start finds it, and never closed
// while it is the last window (it is hidden; the program lives on in the notification area).

#include <windows.h>

#include "app/window_rules.h"
#include "framework/document.h"

class CMainFrame : public sv::FrameWindow {
public:
    BOOL DestroyWindow() override;
    BOOL PreCreateWindow(CREATESTRUCTA& cs) override;
    BOOL LoadFrame(UINT resourceId, DWORD style, HWND parent, sv::CreateContext* context) override;
    void ActivateFrame(int showCmd = -1) override;
    void OnUpdateFrameTitle(BOOL addToTitle) override;

    void SetMaxContentSize(int w, int h);
    // Resizes the frame so that its client area is w x h (0: that dimension is free); keeps the
    // left/top edge with keepPosition, else the centre. 1 when the frame moved or changed size.
    int FitToContent(int w, int h, int keepPosition);
    // Moves the frame (size kept) back onto the virtual screen.
    void KeepOnVirtualScreen();

    const sv::SizeRules& Rules() const { return rules_; }
    int AlwaysOnTop() const { return alwaysOnTop_; }

protected:
    const sv::MessageMap* GetMessageMap() const override;
    LRESULT WindowProc(UINT msg, WPARAM wp, LPARAM lp) override;
    LRESULT OnCreateMsg(WPARAM wp, LPARAM lp);
    LRESULT OnSetFocusMsg(WPARAM wp, LPARAM lp);
    LRESULT OnCloseMsg(WPARAM wp, LPARAM lp);
    LRESULT OnSizingMsg(WPARAM wp, LPARAM lp);
    LRESULT OnGetMinMaxInfo(WPARAM wp, LPARAM lp);
    void OnCloseWindow();
    void OnAlwaysOnTop();
    void OnDeactivateScreensaver();
    void OnUpdateAlwaysOnTop(sv::CommandUI& ui);
    void OnUpdateDeactivateScreensaver(sv::CommandUI& ui);

private:
    // The frame size for a client area of w x h.
    SIZE FrameSizeFor(int w, int h) const;
    void ApplyTopMost();

    int deactivateScreenSaver_ = 0;
    int alwaysOnTop_ = 0;
    sv::SizeRules rules_;
    BYTE titleFlag_ = 0;
};
