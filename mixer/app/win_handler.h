#pragma once
// The mixer application: start-up, the 20 mixer-window slots, the hand-over from a second
// start, save-all and exit. The tray window (tray_window.h) runs the program while every window
// is hidden.

#include <windows.h>

#include "app/window_slots.h"
#include "framework/framework.h"

class CMainFrame;
class CScopeDoc;
class CScopeView;
class CXmlSettingsDoc;
class CTrayWnd;

class CWinHandler : public sv::Application {
public:
    CWinHandler();
    ~CWinHandler() override;

    BOOL InitInstance() override;
    BOOL PreTranslateMessage(MSG* msg) override;
    int ExitInstance() override;
    sv::Document* OpenDocumentFile(const char* path) override;

    // --- Window slots ---
    int CreateWindowInSlot(int hidden, const CXmlSettingsDoc* store, const char* section,
                           int index);
    void OpenDeviceWindow(const char* name, int type, int show);
    int OpenStoredDeviceWindows(int startup);
    void NoteActiveFrame(CMainFrame* frame);
    int FindDocumentSlot(const CScopeDoc* doc) const;
    void RemoveFrame(CMainFrame* frame);
    bool HasSingleWindow() const;
    bool AnyWindowHasFunction() const;
    void ShowAllWindows(int show);
    bool AnyViewRecentlyActive();
    void ResetRendering();
    const sv::WindowSlots& Slots() const { return slots_; }
    CMainFrame* LastActiveFrame() const { return lastActiveFrame_.Get(); }

    // --- Hand-over, save-all, exit ---
    // The running instance's part of a second start: frame is the frame it posted to.
    LRESULT ReceiveHandOver(CMainFrame* frame);
    // Workspace files are not read yet: always 0 (nothing loaded).
    int LoadWorkspace(const char* path, int noConfirm);
    int SaveAllAndClose(int queryOnly);
    // True while SaveAllAndClose runs (the tray timer then leaves its requests for later).
    bool Saving() const { return saving_; }
    // True once after the main loop dispatched a tick of the tray timer: requests are carried
    // out only from the main loop, never from inside a modal loop.
    bool TakeMainLoopTick();
    HWND TrayWindow() const { return trayWindow_; }
    // Start-up's template: the one way mixer windows are made.
    sv::DocumentTemplate* Template() const { return docTemplate_; }

    // Creates the tray window (start-up's last step; tests call it on their own).
    bool CreateTrayWindow();
    // Registers the document template (start-up; tests call it on their own).
    void RegisterTemplate();

protected:
    const sv::MessageMap* GetMessageMap() const override;
    void OnNewWindow();
    void OnAppExit();
    void OnAppAbout();

private:
    void OpenFirstWindows();
    void StartWithoutDevices();
    void SaveAllFiles();
    void SaveDeviceStates();
    void DestroyAllFrames();

    sv::DocumentTemplate* docTemplate_ = nullptr;
    sv::WindowSlots slots_{};
    sv::Watch<CMainFrame> lastActiveFrame_;
    char settingsFolder_[1000] = "";
    HWND trayWindow_ = nullptr;
    HDEVNOTIFY deviceNotification_ = nullptr;
    unsigned workspaceChecksum_ = 0;
    bool saving_ = false;
    bool mainLoopTick_ = false;
};

// The application object (null before it exists).
CWinHandler* TheApp();
