#pragma once
// Documents, views and frames: one frame window holds views (one active), each view shows one
// document, and a document template makes all three from one resource id.
//
// Use:
//   class CScopeDoc : public sv::Document { ... };          // commands in its message map
//   class CScopeView : public sv::View { void OnDraw(HDC) override; ... };
//   class CMainFrame : public sv::FrameWindow { ... };
//   auto* t = new sv::DocumentTemplate(128, sv::NewDocument<CScopeDoc>,
//                                      sv::NewFrame<CMainFrame>, sv::NewView<CScopeView>);
//   app.AddDocTemplate(t);
//   sv::Document* doc = t->CreateNewDocument();
//   sv::FrameWindow* frame = t->CreateNewFrame(doc, nullptr);   // menu, accelerators, icon 128
//   t->InitialUpdateFrame(frame, doc, TRUE);                     // title, active view, shown
//
// Commands from a frame's menu or accelerators go to the active view, the view's document, the
// frame and the application, in that order, and stop at the first handler; menu update
// handlers are asked the same way when a menu opens. Frames and views delete themselves after
// their window is gone; a document deletes itself when its last view is removed. A frame that
// could not be created discards a document that has no view.

#include <windows.h>

#include <vector>

#include "framework/window.h"

namespace sv {

class DocumentTemplate;
class FrameWindow;
class View;

// The control id of a frame's main view.
constexpr UINT kIdMainPane = 0xE900;
// Frame style flag: the frame's title is "<document title> - <application title>". It is the
// framework's, taken out of the style before the window is created.
constexpr DWORD kFrameAddToTitle = 0x00008000;

class Document : public CommandTarget {
public:
    Document() = default;
    ~Document() override;

    virtual BOOL OnNewDocument() { return TRUE; }
    // Whether the frame may close; the frame asks before it destroys itself on WM_CLOSE.
    virtual BOOL CanCloseFrame(FrameWindow*) { return TRUE; }

    void AddView(View* view);
    // Takes the view off the document; the document deletes itself when that was its last.
    void RemoveView(View* view);
    int ViewCount() const { return static_cast<int>(views_.size()); }
    View* GetView(int index) const;

    const char* Title() const { return title_; }
    // Sets the title and lets the frames of the document's views show it.
    void SetTitle(const char* title);

    DocumentTemplate* GetTemplate() const { return template_; }

private:
    friend class DocumentTemplate;
    std::vector<View*> views_;
    char title_[260] = "";
    DocumentTemplate* template_ = nullptr;
};

class View : public Window {
public:
    // Creates the view's window as a child of the frame; from then on the view deletes itself
    // when its window is gone.
    bool Create(HWND parent, UINT id, DWORD style, const RECT& rect);

    Document* GetDocument() const { return document_; }
    FrameWindow* GetParentFrame() const;

    virtual void OnDraw(HDC dc);
    virtual void OnInitialUpdate();
    // The frame made this view active or took that from it.
    virtual void OnActivateView(BOOL activate, View* activated, View* deactivated);

    // The view, then its document.
    bool RouteCommand(UINT id) override;
    bool RouteUpdate(CommandUI& ui) override;

protected:
    const MessageMap* GetMessageMap() const override;
    LRESULT OnPaint(WPARAM, LPARAM);
    void PostNcDestroy() override;
    // A command that reaches the view's own window (a menu it tracked) goes the frame's way.
    bool HandleCommand(UINT id) override;
    bool HandleUpdate(CommandUI& ui) override;

private:
    friend class Document;
    Document* document_ = nullptr;
};

struct CreateContext {
    Document* document = nullptr;
    View* (*newView)() = nullptr;
};

class FrameWindow : public Window {
public:
    // Creates the frame with the menu, accelerator table and icon of resource id; the style
    // passes PreCreateWindow first. With a context, the frame's main view is made in WM_CREATE.
    virtual BOOL LoadFrame(UINT resourceId, DWORD style, HWND parent, CreateContext* context);
    virtual BOOL PreCreateWindow(CREATESTRUCTA& cs);
    // Shows the frame (showCmd -1: normal, restoring a minimised one) and brings it to the top.
    virtual void ActivateFrame(int showCmd = -1);
    // The title rule (see kFrameAddToTitle).
    virtual void OnUpdateFrameTitle(BOOL addToTitle);

    View* GetActiveView() const { return activeView_.Get(); }
    void SetActiveView(View* view);
    Document* GetActiveDocument() const;
    bool AddToTitle() const { return addToTitle_; }
    UINT ResourceId() const { return resourceId_; }

    // Active view first, the frame's title, the views' initial update, shown when asked.
    void InitialUpdateFrame(Document* document, BOOL makeVisible);
    // The main view fills the client area.
    void RecalcLayout();

    BOOL PreTranslateMessage(MSG* msg) override;
    bool RouteCommand(UINT id) override;
    bool RouteUpdate(CommandUI& ui) override;

protected:
    const MessageMap* GetMessageMap() const override;
    LRESULT OnCreate(WPARAM, LPARAM);
    LRESULT OnSize(WPARAM, LPARAM);
    LRESULT OnSetFocus(WPARAM, LPARAM);
    LRESULT OnClose(WPARAM, LPARAM);
    LRESULT OnDestroy(WPARAM, LPARAM);

private:
    Watch<View> activeView_;
    CreateContext* context_ = nullptr;  // only during LoadFrame
    HACCEL accelerators_ = nullptr;     // resource tables need no freeing
    HICON icon_ = nullptr;
    UINT resourceId_ = 0;
    bool addToTitle_ = false;
};

// The factories a template is made with.
template <typename T>
Document* NewDocument() {
    return new T();
}
template <typename T>
FrameWindow* NewFrame() {
    return new T();
}
template <typename T>
View* NewView() {
    return new T();
}

class DocumentTemplate {
public:
    using DocumentFactory = Document* (*)();
    using FrameFactory = FrameWindow* (*)();
    using ViewFactory = View* (*)();

    DocumentTemplate(UINT resourceId, DocumentFactory newDocument, FrameFactory newFrame,
                     ViewFactory newView);
    ~DocumentTemplate();
    DocumentTemplate(const DocumentTemplate&) = delete;
    DocumentTemplate& operator=(const DocumentTemplate&) = delete;

    UINT ResourceId() const { return resourceId_; }
    // A new document of the template (not yet shown anywhere).
    Document* CreateNewDocument();
    // A new frame with its main view on the document; null when it could not be created (a
    // document without views is then discarded).
    FrameWindow* CreateNewFrame(Document* document, FrameWindow* other);
    void InitialUpdateFrame(FrameWindow* frame, Document* document, BOOL makeVisible);
    // Document and frame in one: OnNewDocument, then shown when makeVisible. Null on failure.
    Document* OpenNewDocument(BOOL makeVisible);

    int DocumentCount() const { return static_cast<int>(documents_.size()); }
    Document* GetDocument(int index) const;

private:
    friend class Document;
    UINT resourceId_ = 0;
    DocumentFactory newDocument_ = nullptr;
    FrameFactory newFrame_ = nullptr;
    ViewFactory newView_ = nullptr;
    std::vector<Document*> documents_;
};

}  // namespace sv
