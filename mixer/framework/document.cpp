/*
 * Connects documents, views and frame windows and routes commands among them. A template makes a
 * document, then a frame whose WM_CREATE handler creates the main view and adds it to the
 * document; InitialUpdateFrame then activates the view, runs its first update and shows the frame.
 * Documents are linked both ways with their views and their template, and the side that goes first
 * clears the other's link. Handlers may destroy the very objects that called them, so several
 * methods hold a BusyScope or ask a Watch before they go on.
 */
#include "framework/document.h"

#include <algorithm>
#include <cstdio>

#include "base/text.h"
#include "framework/application.h"

namespace sv {

// ---- Document

Document::~Document() {
    // Both links are undone here. A view destroyed later finds a null document and does not call
    // RemoveView on freed memory.
    if (template_ != nullptr) std::erase(template_->documents_, this);
    for (View* v : views_)
        v->document_ = nullptr;
}

void Document::AddView(View* view) {
    if (view == nullptr || view->document_ == this) return;
    // A view belongs to one document at a time. Taking it off the old one can discard that
    // document if this was its last view.
    if (view->document_ != nullptr) view->document_->RemoveView(view);
    views_.push_back(view);
    view->document_ = this;
}

void Document::RemoveView(View* view) {
    if (view == nullptr || view->document_ != this) return;
    std::erase(views_, view);
    view->document_ = nullptr;
    // With two views, the first removal changes nothing more and the second empties the list and
    // ends the document. It goes through DeleteWhenIdle because this can run beneath one of the
    // document's own handlers.
    if (views_.empty() && !Dying()) DeleteWhenIdle();
}

View* Document::GetView(int index) const {
    if (index < 0 || index >= ViewCount()) return nullptr;
    return views_[static_cast<std::size_t>(index)];
}

void Document::SetTitle(const char* title) {
    CopyText(title_, title);
    // The frame builds the title from its active view's document, so a frame whose active view
    // shows another document keeps that document's title.
    for (View* v : views_) {
        if (FrameWindow* frame = v->GetParentFrame())
            frame->OnUpdateFrameTitle(frame->AddToTitle());
    }
}

// ---- View

bool View::Create(HWND parent, UINT id, DWORD style, const RECT& rect) {
    // The rectangle's edges become a size: left 10 and right 110 give a width of 100. For a child
    // window the menu argument carries the control id, by which GetDlgItem finds the view later.
    if (!Window::Create(0, nullptr, "", style | WS_CHILD, rect.left, rect.top,
                        rect.right - rect.left, rect.bottom - rect.top, parent,
                        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id))))
        return false;
    // Set only on success. After a failure the caller still owns the object and has to delete it,
    // as FrameWindow::OnCreate does.
    SetAutoDelete(true);
    return true;
}

FrameWindow* View::GetParentFrame() const {
    // Walks up through parents that have no object or are not frames, so a view nested inside
    // other windows still finds its frame.
    for (HWND h = Handle() != nullptr ? ::GetParent(Handle()) : nullptr; h != nullptr;
         h = ::GetParent(h)) {
        if (auto* frame = dynamic_cast<FrameWindow*>(Window::FromHandle(h))) return frame;
    }
    return nullptr;
}

void View::OnDraw(HDC) {}

void View::OnInitialUpdate() {
    if (Handle() != nullptr) ::InvalidateRect(Handle(), nullptr, TRUE);
}

void View::OnActivateView(BOOL activate, View*, View*) {
    // Focus only inside the active top-level window: focusing a window of another top-level
    // window would activate that one.
    if (!activate || Handle() == nullptr) return;
    if (::GetActiveWindow() == ::GetAncestor(Handle(), GA_ROOT)) ::SetFocus(Handle());
}

bool View::RouteCommand(UINT id) {
    BusyScope busy(this);  // a handler of the document may destroy this view
    if (DispatchCommand(id)) return true;
    // The document is read after the view's own dispatch, so if a handler took the view off its
    // document, the route ends here.
    return document_ != nullptr && document_->DispatchCommand(id);
}

bool View::RouteUpdate(CommandUI& ui) {
    BusyScope busy(this);
    if (DispatchUpdate(ui)) return true;
    return document_ != nullptr && document_->DispatchUpdate(ui);
}

bool View::HandleCommand(UINT id) {
    if (RouteCommand(id)) return true;
    FrameWindow* frame = GetParentFrame();
    // DispatchCommand asks only the frame's own map. RouteCommand would start again at the active
    // view and could ask the same handlers twice.
    if (frame != nullptr && frame->DispatchCommand(id)) return true;
    Application* app = GetApplication();
    return app != nullptr && app->DispatchCommand(id);
}

// Keeps the order of HandleCommand, so a menu item's state is asked along the path its command
// would take.
bool View::HandleUpdate(CommandUI& ui) {
    if (RouteUpdate(ui)) return true;
    FrameWindow* frame = GetParentFrame();
    if (frame != nullptr && frame->DispatchUpdate(ui)) return true;
    Application* app = GetApplication();
    return app != nullptr && app->DispatchUpdate(ui);
}

const MessageMap* View::GetMessageMap() const {
    static constexpr MessageMapEntry kEntries[] = {
        OnMessage<WM_PAINT, &View::OnPaint>(),
    };
    static const MessageMap kMap{Window::GetMessageMap(), kEntries};
    return &kMap;
}

LRESULT View::OnPaint(WPARAM, LPARAM) {
    PAINTSTRUCT ps;
    // BeginPaint also validates the update region. Without it the system would keep sending
    // WM_PAINT, so the pair is needed even when OnDraw draws nothing.
    HDC dc = ::BeginPaint(Handle(), &ps);
    if (dc != nullptr) {
        OnDraw(dc);
        ::EndPaint(Handle(), &ps);
    }
    return 0;
}

void View::PostNcDestroy() {
    // Detaching comes first, while the view still exists; the document may then schedule its own
    // deletion.
    if (document_ != nullptr) document_->RemoveView(this);
    Window::PostNcDestroy();
}

// ---- FrameWindow

BOOL FrameWindow::PreCreateWindow(CREATESTRUCTA&) {
    return TRUE;
}

BOOL FrameWindow::LoadFrame(UINT resourceId, DWORD style, HWND parent, CreateContext* context) {
    if (Handle() != nullptr) return FALSE;
    HINSTANCE instance = ::GetModuleHandleA(nullptr);
    resourceId_ = resourceId;
    // A missing menu, accelerator table or icon is no error: its handle stays null and the frame
    // works without it.
    HMENU menu = ::LoadMenuA(instance, MAKEINTRESOURCEA(resourceId));
    accelerators_ = ::LoadAcceleratorsA(instance, MAKEINTRESOURCEA(resourceId));
    icon_ = ::LoadIconA(instance, MAKEINTRESOURCEA(resourceId));

    CREATESTRUCTA cs = {};
    cs.style = style;
    cs.x = CW_USEDEFAULT;
    cs.y = CW_USEDEFAULT;
    cs.cx = CW_USEDEFAULT;
    cs.cy = CW_USEDEFAULT;
    cs.hwndParent = parent;
    cs.hMenu = menu;
    Application* app = GetApplication();
    cs.lpszName = app != nullptr ? app->Title() : "";
    if (!PreCreateWindow(cs)) {
        if (menu != nullptr) ::DestroyMenu(menu);
        return FALSE;
    }
    // Read after PreCreateWindow, so an override can still switch the flag on or off.
    addToTitle_ = (cs.style & kFrameAddToTitle) != 0;
    // OnCreate runs inside Create and finds the context through this member. It is cleared right
    // afterwards because the caller's context may be a local, as in CreateNewFrame.
    context_ = context;
    const bool created = Create(cs.dwExStyle, nullptr, cs.lpszName, cs.style & ~kFrameAddToTitle,
                                cs.x, cs.y, cs.cx, cs.cy, cs.hwndParent, cs.hMenu);
    context_ = nullptr;
    // When WM_CREATE returns -1, the window is destroyed together with the menu it had taken;
    // IsMenu tells that case from a menu that is still ours.
    if (!created) {
        // A window that was never made did not take the menu.
        if (menu != nullptr && ::IsMenu(menu)) ::DestroyMenu(menu);
        return FALSE;
    }
    if (icon_ != nullptr) {
        Send(WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon_));
        Send(WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(icon_));
    }
    return TRUE;
}

void FrameWindow::ActivateFrame(int showCmd) {
    if (Handle() == nullptr) return;
    if (showCmd == -1) showCmd = ::IsIconic(Handle()) ? SW_RESTORE : SW_SHOW;
    ::ShowWindow(Handle(), showCmd);
    ::BringWindowToTop(Handle());
}

void FrameWindow::OnUpdateFrameTitle(BOOL addToTitle) {
    if (Handle() == nullptr) return;
    Application* app = GetApplication();
    const char* appTitle = app != nullptr ? app->Title() : "";
    Document* doc = GetActiveDocument();
    // A document "Scope" in an application "Mixer" gives "Scope - Mixer", cut to 399 characters.
    // Without a document or a document title, the application title stands alone.
    if (addToTitle && doc != nullptr && doc->Title()[0] != '\0') {
        char title[400];
        std::snprintf(title, sizeof(title), "%s - %s", doc->Title(), appTitle);
        ::SetWindowTextA(Handle(), title);
    } else {
        ::SetWindowTextA(Handle(), appTitle);
    }
}

void FrameWindow::SetActiveView(View* view) {
    BusyScope busy(this);  // a view's activation may destroy this frame (and itself)
    View* old = activeView_.Get();
    // Switched before either handler runs, so both already see the new view as active. Setting the
    // same view again sends no notification.
    activeView_ = Watch<View>(view);
    if (old == view) return;
    // If the old view is destroyed by its handler, the new one is told null instead of a stale
    // pointer.
    const Watch<View> oldWatch(old);
    if (old != nullptr) {
        BusyScope oldBusy(old);
        old->OnActivateView(FALSE, view, old);
    }
    // The old view's handler may have destroyed the new one, or the frame.
    if (view != nullptr && activeView_.Get() == view) {
        BusyScope viewBusy(view);
        view->OnActivateView(TRUE, view, oldWatch.Get());
    }
}

Document* FrameWindow::GetActiveDocument() const {
    View* view = activeView_.Get();
    return view != nullptr ? view->GetDocument() : nullptr;
}

void FrameWindow::InitialUpdateFrame(Document* document, BOOL makeVisible) {
    BusyScope busy(this);  // the view's activation may destroy the frame (a view without data)
    const Watch<FrameWindow> self(this);
    if (activeView_.Get() == nullptr) {
        auto* main = dynamic_cast<View*>(Window::FromHandle(::GetDlgItem(Handle(), kIdMainPane)));
        // A frame that already has an active view keeps it. Otherwise the main pane is preferred,
        // then the document's first view.
        if (main == nullptr && document != nullptr && document->ViewCount() > 0)
            main = document->GetView(0);
        SetActiveView(main);
    }
    if (!self) return;
    // Read again because the activation may have replaced or destroyed the view.
    if (View* view = activeView_.Get()) {
        BusyScope viewBusy(view);
        view->OnInitialUpdate();
    }
    if (!self) return;
    // The title is set and the frame shown after the initial update, so a title the view gives its
    // document there is in place when the frame appears.
    OnUpdateFrameTitle(addToTitle_);
    if (makeVisible) ActivateFrame(-1);
}

void FrameWindow::RecalcLayout() {
    HWND pane = ::GetDlgItem(Handle(), kIdMainPane);
    if (pane == nullptr) return;
    // A client rectangle starts at 0,0, so its right and bottom are the width and height.
    RECT rc;
    ::GetClientRect(Handle(), &rc);
    ::MoveWindow(pane, 0, 0, rc.right, rc.bottom, TRUE);
}

BOOL FrameWindow::PreTranslateMessage(MSG* msg) {
    if (accelerators_ == nullptr || msg->message < WM_KEYFIRST || msg->message > WM_KEYLAST)
        return FALSE;
    // A matching key is turned into a command message to the frame, and TRUE reports the key as
    // used up.
    return ::TranslateAcceleratorA(Handle(), accelerators_, msg) != 0;
}

bool FrameWindow::RouteCommand(UINT id) {
    const Watch<FrameWindow> self(this);
    if (View* view = activeView_.Get()) {
        if (view->RouteCommand(id)) return true;
    }
    // The view may decline the command and still have brought the frame down, so the frame's map
    // is asked only if it exists.
    if (!self) return false;
    if (DispatchCommand(id)) return true;
    Application* app = GetApplication();
    return app != nullptr && app->DispatchCommand(id);
}

bool FrameWindow::RouteUpdate(CommandUI& ui) {
    if (View* view = activeView_.Get()) {
        if (view->RouteUpdate(ui)) return true;
    }
    if (DispatchUpdate(ui)) return true;
    Application* app = GetApplication();
    return app != nullptr && app->DispatchUpdate(ui);
}

const MessageMap* FrameWindow::GetMessageMap() const {
    static constexpr MessageMapEntry kEntries[] = {
        OnMessage<WM_CREATE, &FrameWindow::OnCreate>(),
        OnMessage<WM_SIZE, &FrameWindow::OnSize>(),
        OnMessage<WM_SETFOCUS, &FrameWindow::OnSetFocus>(),
        OnMessage<WM_CLOSE, &FrameWindow::OnClose>(),
        OnMessage<WM_DESTROY, &FrameWindow::OnDestroy>(),
    };
    static const MessageMap kMap{Window::GetMessageMap(), kEntries};
    return &kMap;
}

LRESULT FrameWindow::OnCreate(WPARAM, LPARAM) {
    if (context_ == nullptr || context_->newView == nullptr) return 0;
    View* view = context_->newView();
    // Returning -1 from WM_CREATE makes the window creation fail, and LoadFrame then returns
    // FALSE.
    if (view == nullptr) return -1;
    RECT rc;
    ::GetClientRect(Handle(), &rc);
    if (!view->Create(Handle(), kIdMainPane, WS_CHILD | WS_VISIBLE | WS_BORDER, rc)) {
        delete view;
        return -1;
    }
    // Added only once its window exists, so a failed view never enters the document's list and
    // CreateNewFrame can go by the view count.
    if (context_->document != nullptr) context_->document->AddView(view);
    return 0;
}

LRESULT FrameWindow::OnSize(WPARAM wp, LPARAM lp) {
    CallDefault(WM_SIZE, wp, lp);
    // A minimised frame has no useful client area, so the main view keeps its last size.
    if (wp != SIZE_MINIMIZED) RecalcLayout();
    return 0;
}

LRESULT FrameWindow::OnSetFocus(WPARAM, LPARAM) {
    if (View* view = activeView_.Get()) {
        if (view->Handle() != nullptr && ::IsWindowVisible(view->Handle()))
            ::SetFocus(view->Handle());
    }
    return 0;
}

LRESULT FrameWindow::OnClose(WPARAM, LPARAM) {
    Document* doc = GetActiveDocument();
    const Watch<FrameWindow> self(this);
    // CanCloseFrame may itself end the frame, which is why the watch is made before the call.
    // Returning 0 keeps the default handling from destroying the window after a refusal.
    if (doc != nullptr && !doc->CanCloseFrame(this)) return 0;
    if (self) DestroyWindow();
    return 0;
}

LRESULT FrameWindow::OnDestroy(WPARAM wp, LPARAM lp) {
    // WM_DESTROY reaches the frame before its children, so commands and focus stop going to the
    // view before its window disappears.
    activeView_ = Watch<View>();
    return CallDefault(WM_DESTROY, wp, lp);
}

// ---- DocumentTemplate

DocumentTemplate::DocumentTemplate(UINT resourceId, DocumentFactory newDocument,
                                   FrameFactory newFrame, ViewFactory newView)
    : resourceId_(resourceId), newDocument_(newDocument), newFrame_(newFrame), newView_(newView) {}

DocumentTemplate::~DocumentTemplate() {
    // Documents outlive the template; with the pointer cleared, their destructor does not touch
    // its list.
    for (Document* d : documents_)
        d->template_ = nullptr;
}

Document* DocumentTemplate::CreateNewDocument() {
    if (newDocument_ == nullptr) return nullptr;
    Document* doc = newDocument_();
    if (doc == nullptr) return nullptr;
    // The link is made after construction, so GetTemplate() is still null inside the document's
    // constructor.
    doc->template_ = this;
    documents_.push_back(doc);
    return doc;
}

FrameWindow* DocumentTemplate::CreateNewFrame(Document* document, FrameWindow*) {
    // A failed creation can add a view and remove it again, which may already end the document.
    const Watch<Document> docWatch(document);
    FrameWindow* frame = newFrame_ != nullptr ? newFrame_() : nullptr;
    if (frame != nullptr) {
        CreateContext context;
        context.document = document;
        context.newView = newView_;
        if (frame->LoadFrame(resourceId_, WS_OVERLAPPEDWINDOW | kFrameAddToTitle, nullptr,
                             &context)) {
            // Until this point the frame belongs to this method, and the failure path deletes it.
            frame->SetAutoDelete(true);
            return frame;
        }
        delete frame;
    }
    if (Document* doc = docWatch.Get()) {
        // A document already shown in another frame survives the failure.
        if (doc->ViewCount() == 0) doc->DeleteWhenIdle();
    }
    return nullptr;
}

void DocumentTemplate::InitialUpdateFrame(FrameWindow* frame, Document* document,
                                          BOOL makeVisible) {
    if (frame != nullptr) frame->InitialUpdateFrame(document, makeVisible);
}

Document* DocumentTemplate::OpenNewDocument(BOOL makeVisible) {
    Document* doc = CreateNewDocument();
    if (doc == nullptr) return nullptr;
    if (!doc->OnNewDocument()) {
        // No view has been added by the template yet, so no removal would end the document; it is
        // discarded explicitly.
        doc->DeleteWhenIdle();
        return nullptr;
    }
    FrameWindow* frame = CreateNewFrame(doc, nullptr);
    if (frame == nullptr) return nullptr;
    const Watch<Document> docWatch(doc);
    InitialUpdateFrame(frame, doc, makeVisible);
    // Showing the frame can close it and end the document, in which case the caller gets null.
    return docWatch.Get();
}

Document* DocumentTemplate::GetDocument(int index) const {
    if (index < 0 || index >= DocumentCount()) return nullptr;
    return documents_[static_cast<std::size_t>(index)];
}

}  // namespace sv
