/*
 * Puts a mixer view into a frame window and positions that frame, from a stored workspace section
 * or from the per-function defaults. InitWindow settles the function type, lets BuildView swap the
 * frame's initial view for a new mixer view, then has PlaceWindow load the view's state and set
 * the frame's rectangle; ReapplyWindow repeats just the placing when a view already exists. These
 * steps share the matrix flag, which picks the defaults section and the function selected, and
 * which the menu handlers change too.
 */
#include "app/scope_doc.h"

#include <cstdio>
#include <cstring>

#include "app/app_globals.h"
#include "app/function_select.h"
#include "app/main_frame.h"
#include "app/mfc_view.h"
#include "app/window_rules.h"
#include "res/resource.h"

namespace {

constexpr UINT kIdSecondPane = sv::kIdMainPane + 1;
constexpr char kWindowGroup[] = "Window";

// Each missing edge falls back separately to the same edge of def. All four are read before out is
// written, so def and out may be the same rectangle, as they are when PlaceWindow reads from a
// store.
void ReadWinPos(const CXmlSettingsDoc& store, const char* section, const RECT& def, RECT* out) {
    const sv::WinRect stored{store.GetInt(section, kWindowGroup, "WinPos.left", def.left),
                             store.GetInt(section, kWindowGroup, "WinPos.top", def.top),
                             store.GetInt(section, kWindowGroup, "WinPos.right", def.right),
                             store.GetInt(section, kWindowGroup, "WinPos.bottom", def.bottom)};
    // A file may hold anything: the window must stay usable.
    const sv::WinRect r = sv::LimitStoredRect(stored);
    *out = RECT{r.left, r.top, r.right, r.bottom};
}

}  // namespace

CScopeDoc::~CScopeDoc() = default;

// Compares addresses without touching the object, so a stored pointer to a view that has since
// been removed gives null instead of being used.
CMFCView* CScopeDoc::View() const {
    for (int i = 0; i < ViewCount(); ++i)
        if (GetView(i) == view) return view;
    return nullptr;
}

const sv::MessageMap* CScopeDoc::GetMessageMap() const {
    static constexpr sv::MessageMapEntry kEntries[] = {
        sv::OnCommand<ID_FUNCTION_MIXER, &CScopeDoc::OnFunctionMixer>(),
        sv::OnCommand<ID_FUNCTION_MATRIX, &CScopeDoc::OnFunctionMatrix>(),
        sv::OnUpdate<ID_FUNCTION_MIXER, &CScopeDoc::OnUpdateFunctionMixer>(),
        sv::OnUpdate<ID_FUNCTION_MATRIX, &CScopeDoc::OnUpdateFunctionMatrix>(),
    };
    static const sv::MessageMap kMap{Document::GetMessageMap(), kEntries};
    return &kMap;
}

int CScopeDoc::InitWindow(int hidden, const CXmlSettingsDoc* store, const char* section, int type,
                          const char* name) {
    // Declared at function scope because name may point to it until PlaceWindow has run.
    char chosen[kDeviceNameMax] = {};
    if (store != nullptr) {
        // The store overrides the type passed in. A section without "FuncType" gives -1 and is
        // refused below, without the dialog being shown.
        type = store->GetInt(section, kWindowGroup, "FuncType", -1);
    } else if (type < 0) {
        CFunctsel dialog(nullptr);
        dialog.SetType(matrix);
        const sv::Watch<CScopeDoc> self(this);
        dialog.DoModal();
        // The dialog's loop ran everything else: this document may be gone.
        if (!self) return 0;
        type = dialog.GetType();
        dialog.GetDeviceName(chosen);
        if (type < 0 || chosen[0] == '\0') return 0;
        name = chosen;
    }
    // Asked before BuildView, which destroys the frame's first view; a refusal here leaves the
    // window as it was.
    if (CMFCView* current = View(); current != nullptr && current->CanClose() == 0) return 0;
    if (type < 0) return 0;
    if (BuildView(type) == 0) return 0;
    PlaceWindow(hidden, store, section, name);
    return 1;
}

int CScopeDoc::BuildView(int type) {
    // The frame's initial view; any further views go.
    sv::View* first = GetView(0);
    if (first == nullptr) return 0;
    // Runs backwards so that removing a view does not shift the indexes still to be visited; index
    // 0 is kept until its replacement exists.
    for (int i = ViewCount() - 1; i > 0; --i) {
        sv::View* extra = GetView(i);
        RemoveView(extra);
        if (extra->Handle() != nullptr) extra->DestroyWindow();
    }
    auto* frame = dynamic_cast<CMainFrame*>(first->GetParentFrame());
    if (frame == nullptr || first->Handle() == nullptr) return 0;
    RECT rc;
    ::GetClientRect(frame->Handle(), &rc);

    auto* fresh = new CMFCView();
    // Type 1 gives 1 and every other type 0. The flag stays changed even when the build is refused
    // below.
    matrix = type == 1 ? 1 : 0;
    if (fresh->HasNoDevice() != 0) {
        delete fresh;
        view = nullptr;
        return 0;
    }
    if (!fresh->Create(frame->Handle(), kIdSecondPane, WS_CHILD | WS_VISIBLE | WS_BORDER, rc)) {
        delete fresh;
        return 0;
    }
    // Nothing refuses from here on. The two windows exchange ids, so looking up the main pane by
    // its id now gives the new view.
    funcType = type;
    ::SetWindowLongPtrA(fresh->Handle(), GWLP_ID, sv::kIdMainPane);
    ::SetWindowLongPtrA(first->Handle(), GWLP_ID, kIdSecondPane);
    ::ShowWindow(first->Handle(), SW_HIDE);
    view = fresh;
    // The new view is added before the old one is removed, so the document is at no moment without
    // a view.
    AddView(fresh);
    frame->SetActiveView(fresh);
    RemoveView(first);
    frame->SetActiveView(fresh);
    first->DestroyWindow();
    return 1;
}

void CScopeDoc::PlaceWindow(int hidden, const CXmlSettingsDoc* store, const char* section,
                            const char* name) {
    CMFCView* v = View();
    if (v == nullptr) return;
    auto* frame = dynamic_cast<CMainFrame*>(v->GetParentFrame());
    if (frame == nullptr) return;
    if (store != nullptr) {
        v->LoadFromWorkspace(hidden, store, section);
        ReadWinPos(*store, section, winPos, &winPos);
    } else {
        if (name != nullptr && std::strlen(name) > 5) v->SelectFunction(name, matrix, 1);
        char defaults[16];
        // With matrix 1 the section is "Default1", nine bytes with its terminator. The same
        // section supplies both the zoom and the window position.
        std::snprintf(defaults, sizeof(defaults), "Default%i", matrix);
        v->LoadZoom(&g_DefaultsDoc, matrix, defaults);
        ReadWinPos(g_DefaultsDoc, defaults, RECT{100, 20, 840, 880}, &winPos);
    }
    // Starting from the current placement keeps the fields not set here. SW_HIDE moves the frame
    // without showing it, so a window wanted hidden never flashes up and a visible one appears at
    // its new position.
    WINDOWPLACEMENT placement = {};
    placement.length = sizeof(placement);
    ::GetWindowPlacement(frame->Handle(), &placement);
    placement.rcNormalPosition = winPos;
    placement.showCmd = SW_HIDE;
    ::SetWindowPlacement(frame->Handle(), &placement);
    if (hidden == 0) ::ShowWindow(frame->Handle(), SW_SHOW);
    frame->KeepOnVirtualScreen();
}

// With a view present this only places it again: the type is checked for being negative but builds
// nothing, and no dialog opens.
int CScopeDoc::ReapplyWindow(int hidden, const CXmlSettingsDoc* store, const char* section,
                             int type, const char* name) {
    if (View() == nullptr) return InitWindow(hidden, store, section, type, name);
    if (store != nullptr) type = store->GetInt(section, kWindowGroup, "FuncType", -1);
    if (type < 0) return 0;
    PlaceWindow(hidden, store, section, name);
    return 1;
}

BOOL CScopeDoc::CanCloseFrame(sv::FrameWindow*) {
    CMFCView* v = View();
    return v != nullptr ? v->CanClose() : TRUE;
}

// The view keeps its device and changes only the function: its current device name is read and
// selected again with function 0. Without a view just the flag changes.
void CScopeDoc::OnFunctionMixer() {
    matrix = 0;
    CMFCView* v = View();
    if (v == nullptr) return;
    char name[kDeviceNameMax] = {};
    v->GetDeviceName(name);
    v->SelectFunction(name, 0, 0);
}

void CScopeDoc::OnFunctionMatrix() {
    matrix = 1;
    CMFCView* v = View();
    if (v == nullptr) return;
    char name[kDeviceNameMax] = {};
    v->GetDeviceName(name);
    v->SelectFunction(name, 1, 0);
}

// The check mark follows the type the view reports, not the matrix flag; a view reporting -1
// leaves both menu items unchecked.
void CScopeDoc::OnUpdateFunctionMixer(sv::CommandUI& ui) {
    CMFCView* v = View();
    ui.SetCheck(v != nullptr && v->GetDeviceName(nullptr) == 0 ? 1 : 0);
}

void CScopeDoc::OnUpdateFunctionMatrix(sv::CommandUI& ui) {
    CMFCView* v = View();
    ui.SetCheck(v != nullptr && v->GetDeviceName(nullptr) == 1 ? 1 : 0);
}
