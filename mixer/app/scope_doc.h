#pragma once
// A mixer window's document and the base of its view. The document has no file of its own; it
// holds where its window was last placed and which function it shows. The base view draws
// nothing; the mixer view (mfc_view.h) gives every operation its meaning.

#include <windows.h>

#include "framework/document.h"

class CXmlSettingsDoc;
class CMFCView;

class CScopeView : public sv::View {
public:
    virtual int HasNoDevice() { return 1; }
    virtual void SaveToWorkspace(CXmlSettingsDoc*, const char*) {}
    virtual void LoadFromWorkspace(int, const CXmlSettingsDoc*, const char*) {}
    virtual void SaveDeviceEntries(CXmlSettingsDoc*, const char*) {}
    virtual void SaveDefaults() {}
    virtual void LoadZoom(const CXmlSettingsDoc*, int, const char*) {}
    // The current function type (-1 none); the current device name into out (room for the
    // device-name size) when out is given.
    virtual int GetDeviceName(char*) { return -1; }
    virtual int SelectFunction(const char*, int, int) { return 0; }
    virtual int IsCtrlDown() { return ::GetKeyState(VK_CONTROL) < 0 ? 1 : 0; }
    virtual int CanClose() { return 1; }
    // Nonzero once when the view had the focus within about the last 1.5 s.
    virtual int TakeRecentlyActive() { return 0; }
};

class CScopeDoc : public sv::Document {
public:
    RECT winPos = {200, 300, 800, 600};
    int funcType = -1;
    int matrix = 0;
    CMFCView* view = nullptr;

    ~CScopeDoc() override;

    // Builds the window's view and places the frame: from store's section when given, else from
    // the window defaults. type < 0 without a store asks which function to show and for which
    // device (the "Function Select" dialog; cancelled: refused). 1 done, 0 refused.
    int InitWindow(int hidden, const CXmlSettingsDoc* store, const char* section, int type,
                   const char* name);
    // Re-places an existing window from a store or the defaults. 1 done, 0 refused.
    int ReapplyWindow(int hidden, const CXmlSettingsDoc* store, const char* section, int type,
                      const char* name);
    BOOL CanCloseFrame(sv::FrameWindow* frame) override;

    // The view, when it is still there.
    CMFCView* View() const;

protected:
    const sv::MessageMap* GetMessageMap() const override;
    void OnFunctionMixer();
    void OnFunctionMatrix();
    void OnUpdateFunctionMixer(sv::CommandUI& ui);
    void OnUpdateFunctionMatrix(sv::CommandUI& ui);

private:
    int BuildView(int type);
    void PlaceWindow(int hidden, const CXmlSettingsDoc* store, const char* section,
                     const char* name);
};
