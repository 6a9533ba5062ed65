/*
 * Runs the mixer program from start-up to exit and keeps the table of its windows, slots_.
 * Start-up claims the single instance, loads the settings, scans for devices, opens windows and
 * creates the tray window last. A window is a document and a frame made by docTemplate_, and it
 * enters the table only once it is set up, because building one can run other messages that
 * destroy it or take its slot. Showing, saving and closing all walk this table. At exit the files
 * are written while the frames still exist, since the views supply part of the device states.
 */
#include "app/win_handler.h"

#include <commctrl.h>
#include <dbt.h>
#include <ole2.h>
#include <winsock2.h>

#include <cstdio>
#include <cstring>

#include "app/about_dialog.h"
#include "app/app_globals.h"
#include "app/main_frame.h"
#include "app/mfc_view.h"
#include "app/preferences.h"
#include "app/scope_doc.h"
#include "app/settings_files.h"
#include "app/single_instance.h"
#include "app/tray_window.h"
#include "app/windows_version.h"
#include "base/text.h"
#include "model/user_messages.h"
#include "res/resource.h"
#include "ui/gfx.h"
#include "ui/input_dialogs.h"

namespace {

constexpr int kRecentFiles = 8;
// How long a second start waits for an ending instance (a restart) to give way.
constexpr DWORD kInstanceWaitMs = 30000;
// The kernel-streaming audio device-interface category.
constexpr GUID kAudioInterfaceCategory = {
    0x6994AD04, 0x93EF, 0x11D0, {0xA3, 0xCC, 0x00, 0xA0, 0xC9, 0x22, 0x31, 0x96}};

}  // namespace

// The cast gives null both when there is no application object and when it is not a CWinHandler,
// so callers have to test the result.
CWinHandler* TheApp() {
    return dynamic_cast<CWinHandler*>(sv::GetApplication());
}

CWinHandler::CWinHandler() = default;
CWinHandler::~CWinHandler() = default;

const sv::MessageMap* CWinHandler::GetMessageMap() const {
    static constexpr sv::MessageMapEntry kEntries[] = {
        sv::OnCommand<ID_WINDOW_NEW, &CWinHandler::OnNewWindow>(),
        sv::OnCommand<ID_APP_EXIT, &CWinHandler::OnAppExit>(),
        sv::OnCommand<ID_APP_ABOUT, &CWinHandler::OnAppAbout>(),
    };
    // Both tables are static because the caller gets a pointer to them. The base class is named
    // explicitly: a plain GetMessageMap() would call this override again.
    static const sv::MessageMap kMap{Application::GetMessageMap(), kEntries};
    return &kMap;
}

// FALSE is returned only when OLE cannot be started; a second start that has handed over its file
// returns TRUE. The template must be registered before any window is opened, as
// StartWithoutDevices uses docTemplate_ without a test and the other paths would open nothing.
BOOL CWinHandler::InitInstance() {
    SetTitle(kAppTitle);
    SetRegistryKey(kMakerName);
    LoadStdProfileSettings(kRecentFiles);
    g_AllUsersPath = 0;
    g_DisableInputViews = 0;
    ReadMainSettings();

    // A second start hands its file to the running instance and ends without a window.
    if (sv::ClaimSingleInstance(*this, CommandLineFile(), kInstanceWaitMs) !=
        sv::InstanceClaim::kFirst)
        return TRUE;

    INITCOMMONCONTROLSEX controls = {sizeof(controls), ICC_WIN95_CLASSES};
    ::InitCommonControlsEx(&controls);
    // FAILED lets S_FALSE pass, the answer when COM is already initialised on this thread in a
    // matching mode.
    if (FAILED(::OleInitialize(nullptr))) return FALSE;

    UpdateSettingsFolder();
    sv::CopyText(settingsFolder_, g_SettingsFolder);
    LoadPreferences();

    // Below Windows 6.0 with Service Pack 2 both flags are cleared without a message. On a newer
    // system that lacks Direct2D only g_UseD2D is cleared, so g_UseD2DPref keeps its value.
    if (IsWindowsVersionAtLeast(0) == 0) {
        g_UseD2DPref = 0;
        g_UseD2D = 0;
    } else if (g_UseD2D != 0 && sv::IsD2DAvailable() == 0) {
        ::MessageBoxA(nullptr, "No D2D-Support available.", kAppTitle, MB_OK);
        g_UseD2D = 0;
    }

    WSADATA wsa;
    ::WSAStartup(MAKEWORD(2, 2), &wsa);
    RegisterTemplate();
    sv::InstallInputDialogs();
    g_DefaultsDoc.LoadFile(kDefaultsFileName);

    if (g_DeviceManager.ScanDevices() == 0)
        StartWithoutDevices();
    else
        OpenFirstWindows();
    workspaceChecksum_ = 0;

    CreateTrayWindow();
    // The broadcasts go to the tray window's handle, so that window has to exist first. Without it
    // start-up still succeeds, but no device notification is registered.
    DEV_BROADCAST_DEVICEINTERFACE_A filter = {};
    filter.dbcc_size = sizeof(filter);
    filter.dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
    filter.dbcc_classguid = kAudioInterfaceCategory;
    if (trayWindow_ != nullptr)
        deviceNotification_ =
            ::RegisterDeviceNotificationA(trayWindow_, &filter, DEVICE_NOTIFY_WINDOW_HANDLE);
    return TRUE;
}

void CWinHandler::RegisterTemplate() {
    // A repeated call keeps the first template, so it is added to the application once.
    if (docTemplate_ != nullptr) return;
    docTemplate_ = new sv::DocumentTemplate(IDR_MAINFRAME, sv::NewDocument<CScopeDoc>,
                                            sv::NewFrame<CMainFrame>, sv::NewView<CScopeView>);
    AddDocTemplate(docTemplate_);
}

// No device: a hidden frame in slot 0 keeps the program alive until a device arrives.
void CWinHandler::StartWithoutDevices() {
    auto* doc = static_cast<CScopeDoc*>(docTemplate_->CreateNewDocument());
    if (doc == nullptr) return;
    // The watch tells whether the document outlived the creation of its frame, so that no dead
    // pointer gets into the slot.
    const sv::Watch<CScopeDoc> docWatch(doc);
    auto* frame = static_cast<CMainFrame*>(docTemplate_->CreateNewFrame(doc, nullptr));
    if (frame == nullptr || !docWatch) return;
    // Slot 0 counts as occupied from here on, because the slot tests look at doc and not at used,
    // which stays 0. A stored Frame0 that OpenStoredDeviceWindows finds later is thus applied to
    // this document by ReapplyWindow and gets no second window.
    slots_[0].doc = doc;
    slots_[0].frame = frame;
}

void CWinHandler::OpenFirstWindows() {
    // The sources are tried in order: the command-line file, the windows stored with the devices,
    // then one plain window in slot 0. As LoadWorkspace returns 0, the stored windows decide at
    // present.
    if (LoadWorkspace(CommandLineFile(), 1) != 0) {
        AddToRecentFileList(CommandLineFile());
        return;
    }
    if (OpenStoredDeviceWindows(1) != 0) return;
    if (CreateWindowInSlot(0, nullptr, nullptr, 0) != 0) {
        if (CMainFrame* frame = slots_[0].frame) frame->ActivateFrame(-1);
    }
}

bool CWinHandler::CreateTrayWindow() {
    if (trayWindow_ != nullptr) return true;
    sv::RegisterWindowClass(kTrayWindowClass, 0, nullptr, nullptr, nullptr);
    auto* tray = new CTrayWnd();
    if (!tray->Create(WS_EX_CLIENTEDGE, kTrayWindowClass, "", 0, 0, 0, 0, 0, nullptr, nullptr)) {
        delete tray;
        return false;
    }
    // Ownership passes to the window only once it exists; after a failed Create the object is
    // still deleted here. From now on only the handle is kept.
    tray->SetAutoDelete(true);
    trayWindow_ = tray->Handle();
    return true;
}

BOOL CWinHandler::PreTranslateMessage(MSG* msg) {
    // Thread timers carry a null window handle, and trayWindow_ is null before the tray window
    // exists. Without the null test such a timer would count as a tray tick.
    if (msg->message == WM_TIMER && msg->hwnd != nullptr && msg->hwnd == trayWindow_)
        mainLoopTick_ = true;
    return Application::PreTranslateMessage(msg);
}

bool CWinHandler::TakeMainLoopTick() {
    // Reading clears the flag, so one tick permits one round of requests. Ticks do not add up: two
    // that pass before a call yield a single true.
    const bool tick = mainLoopTick_;
    mainLoopTick_ = false;
    return tick;
}

int CWinHandler::ExitInstance() {
    if (trayWindow_ != nullptr) {
        // The registration names the tray window as its receiver, so it is withdrawn before that
        // window is destroyed.
        if (deviceNotification_ != nullptr) ::UnregisterDeviceNotification(deviceNotification_);
        deviceNotification_ = nullptr;
        ::DestroyWindow(trayWindow_);
        trayWindow_ = nullptr;
    }
    return Application::ExitInstance();
}

sv::Document* CWinHandler::OpenDocumentFile(const char*) {
    // Workspace files are not read yet.
    return nullptr;
}

int CWinHandler::LoadWorkspace(const char*, int) {
    // The 0 sends start-up on to the stored device windows and keeps a handed-over name out of the
    // recent-file list.
    return 0;
}

// ---- Window slots

int CWinHandler::CreateWindowInSlot(int hidden, const CXmlSettingsDoc* store, const char* section,
                                    int index) {
    // A negative index takes the first free slot, any other index only that very slot. Nothing is
    // built when no slot is free, and 1 is returned only for a window that was entered in the
    // table.
    const int slot = sv::ChooseFreeSlot(slots_, index);
    if (slot < 0 || docTemplate_ == nullptr) return 0;
    auto* doc = static_cast<CScopeDoc*>(docTemplate_->CreateNewDocument());
    if (doc == nullptr) return 0;
    const sv::Watch<CScopeDoc> docWatch(doc);
    auto* frame = static_cast<CMainFrame*>(docTemplate_->CreateNewFrame(doc, nullptr));
    if (frame == nullptr) return 0;
    const sv::Watch<CMainFrame> frameWatch(frame);
    // If the document died while its frame was being made, InitWindow is skipped and done stays 0,
    // which leads to the clean-up below.
    const int done = docWatch ? doc->InitWindow(hidden, store, section, index, nullptr) : 0;
    // InitWindow may run a dialog: both are looked up again.
    if (done == 0 || !docWatch || !frameWatch) {
        if (CMainFrame* f = frameWatch.Get()) f->DestroyWindow();
        return 0;
    }
    // The slot may have been taken meanwhile (a dialog's loop runs everything else).
    if (slots_[static_cast<std::size_t>(slot)].doc != nullptr) {
        // This frame was never entered in the table, so RemoveFrame would not find it and the
        // slot's new owner keeps its place.
        frame->DestroyWindow();
        return 0;
    }
    slots_[static_cast<std::size_t>(slot)] = WindowSlot{1, doc, frame};
    return 1;
}

void CWinHandler::OpenDeviceWindow(const char* name, int type, int show) {
    // Looks first for a window that already shows this device. A non-zero show brings it up; 0
    // closes it, unless it is the last frame, which is left alone. Without a match a new window is
    // opened whatever show is, so two calls with 0 while another window is open first close the
    // device's window and then open it again.
    if (name == nullptr) return;
    for (WindowSlot& s : slots_) {
        CMFCView* view = s.doc != nullptr ? s.doc->View() : nullptr;
        if (view == nullptr || s.frame == nullptr) continue;
        char shown[kDeviceNameMax] = {};
        // Name and type must both agree, and the name comparison is case-sensitive.
        if (view->GetDeviceName(shown) != type || std::strcmp(shown, name) != 0) continue;
        if (show != 0) {
            ::ShowWindow(s.frame->Handle(), SW_SHOW);
        } else if (!HasSingleWindow()) {
            // The pointer is copied out of the table because s refers to the slot itself, which
            // RemoveFrame resets.
            CMainFrame* frame = s.frame;
            ::SetActiveWindow(frame->Handle());
            frame->DestroyWindow();
        }
        return;
    }
    const int slot = sv::ChooseFreeSlot(slots_, -1);
    if (slot < 0 || docTemplate_ == nullptr) return;
    auto* doc = static_cast<CScopeDoc*>(docTemplate_->CreateNewDocument());
    if (doc == nullptr) return;
    const sv::Watch<CScopeDoc> docWatch(doc);
    auto* frame = static_cast<CMainFrame*>(docTemplate_->CreateNewFrame(doc, nullptr));
    if (frame == nullptr) return;
    const sv::Watch<CMainFrame> frameWatch(frame);
    if (!docWatch || doc->InitWindow(0, nullptr, nullptr, type, name) == 0 || !frameWatch) {
        if (CMainFrame* f = frameWatch.Get()) f->DestroyWindow();
        return;
    }
    docTemplate_->InitialUpdateFrame(frame, doc, TRUE);
    if (!docWatch || !frameWatch || slots_[static_cast<std::size_t>(slot)].doc != nullptr) return;
    slots_[static_cast<std::size_t>(slot)] = WindowSlot{1, doc, frame};
}

int CWinHandler::OpenStoredDeviceWindows(int startup) {
    int found = 0;
    char name[kDeviceNameMax] = {};
    // Each pass takes one waiting device with its stored state, until none is left. A state
    // holding Frame0 and Frame3 fills slots 0 and 3 if they are free; a slot in use keeps its
    // window and has the stored section applied to it.
    while (CXmlSettingsDoc* state = g_DeviceManager.TakePendingDevice(name)) {
        for (int i = 0; i < MAX_WINDOWS; ++i) {
            char section[16];
            std::snprintf(section, sizeof(section), "Frame%d", i);
            // The default of -1 makes a missing section look like one without a function, and both
            // are skipped.
            if (state->GetInt(section, "Window", "FuncType", -1) < 0) continue;
            found = 1;
            WindowSlot& s = slots_[static_cast<std::size_t>(i)];
            if (s.doc == nullptr) {
                // s refers into the table, so s.frame is now the frame that CreateWindowInSlot has
                // just entered.
                if (CreateWindowInSlot(startup, state, section, i) != 0 && startup != 0 &&
                    s.frame != nullptr)
                    ::ShowWindow(s.frame->Handle(), SW_HIDE);
            } else {
                s.doc->ReapplyWindow(startup, state, section, -1, nullptr);
            }
        }
        // While no stored section has been found, a device that turns up after start-up gets a
        // plain window. During start-up this is left to OpenFirstWindows, which acts on the
        // returned 0.
        if (found == 0 && startup == 0) OpenDeviceWindow(name, 0, 1);
    }
    if (startup != 0) ShowAllWindows(0);
    return found;
}

void CWinHandler::NoteActiveFrame(CMainFrame* frame) {
    // Held through a watch, so that LastActiveFrame gives null once the frame is gone.
    lastActiveFrame_ = sv::Watch<CMainFrame>(frame);
    // Another frame is main, so that closing this one does not end the program.
    for (const WindowSlot& s : slots_) {
        // The loop does not stop at the first match, so the highest slot wins: with frames in
        // slots 0, 2 and 5, activating the one in 2 makes the one in 5 main. A lone frame leaves
        // the main window as it was.
        if (s.doc != nullptr && s.frame != nullptr && s.frame != frame) SetMainWindow(s.frame);
    }
}

int CWinHandler::FindDocumentSlot(const CScopeDoc* doc) const {
    return sv::FindDocumentSlot(slots_, doc);
}

void CWinHandler::RemoveFrame(CMainFrame* frame) {
    const int i = sv::FindFrameSlot(slots_, frame);
    if (i < 0) return;
    WindowSlot& s = slots_[static_cast<std::size_t>(i)];
    if (s.doc != nullptr) {
        // The view is reached through the slot's document, so its defaults are saved before the
        // slot is emptied.
        if (CMFCView* view = s.doc->View()) view->SaveDefaults();
    }
    // Emptied before the search below, which could otherwise pick the very frame that is being
    // removed.
    s = WindowSlot{};
    // The run loop ends with the main window: while other frames remain, one of them is main.
    if (GetMainWindow() == frame) {
        for (const WindowSlot& other : slots_) {
            if (other.frame != nullptr) {
                SetMainWindow(other.frame);
                break;
            }
        }
    }
}

bool CWinHandler::HasSingleWindow() const {
    return sv::HasSingleWindow(slots_);
}

bool CWinHandler::AnyWindowHasFunction() const {
    for (const WindowSlot& s : slots_)
        if (s.doc != nullptr && s.doc->funcType >= 0) return true;
    return false;
}

void CWinHandler::ShowAllWindows(int show) {
    // Windows ask for the foreground in slot order, so the highest occupied slot asks last.
    for (const WindowSlot& s : slots_) {
        if (s.doc == nullptr || s.doc->View() == nullptr || s.frame == nullptr) continue;
        HWND h = s.frame->Handle();
        if (show != 0) {
            ::ShowWindow(h, SW_SHOWNORMAL);
            ::SetForegroundWindow(h);
        } else {
            ::ShowWindow(h, SW_HIDE);
        }
    }
}

bool CWinHandler::AnyViewRecentlyActive() {
    for (const WindowSlot& s : slots_) {
        CMFCView* view = s.doc != nullptr ? s.doc->View() : nullptr;
        // The search ends at the first view that answers yes; the views after it are not asked in
        // this call.
        if (view != nullptr && view->TakeRecentlyActive() != 0) return true;
    }
    return false;
}

void CWinHandler::ResetRendering() {
    // Drawing resources are dropped before the redraw is requested: per view with Direct2D,
    // otherwise the shared bitmap caches. RedrawWindow only marks the frames and their children
    // here, and the painting follows when their paint messages are handled.
    for (const WindowSlot& s : slots_) {
        CMFCView* view = s.doc != nullptr ? s.doc->View() : nullptr;
        if (view != nullptr && g_UseD2D != 0) sv::GfxReleaseWindow(view->Handle());
    }
    if (g_UseD2D == 0) sv::GfxFreeBitmapCaches();
    for (const WindowSlot& s : slots_) {
        if (s.frame != nullptr)
            ::RedrawWindow(s.frame->Handle(), nullptr, nullptr,
                           RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
}

// ---- Hand-over, save-all, exit

LRESULT CWinHandler::ReceiveHandOver(CMainFrame* frame) {
    char name[MAX_PATH] = "";
    ProfileText(sv::kOpenFileSection, sv::kOpenFileKey, "", name, static_cast<int>(sizeof(name)));
    // While no window has a function, as with the hidden frame of a start without devices, the
    // frame stays hidden.
    if (AnyWindowHasFunction() && frame != nullptr) ::ShowWindow(frame->Handle(), SW_SHOW);
    g_TrayIconAdded = 0;
    if (name[0] != '\0' && LoadWorkspace(name, 0) != 0) AddToRecentFileList(name);
    return 1;
}

int CWinHandler::SaveAllAndClose(int queryOnly) {
    // A save already runs (a session end arriving meanwhile): it finishes the job.
    if (saving_) return 0;
    bool agreed = true;
    for (const WindowSlot& s : slots_) {
        // A refusal does not end the loop, so the remaining documents are asked as well.
        if (s.doc != nullptr && !s.doc->CanCloseFrame(s.frame)) agreed = false;
    }
    if (!agreed || queryOnly != 0) return agreed ? 1 : 0;
    saving_ = true;
    // Saving comes before the frames are destroyed: SaveDeviceStates collects the window sections
    // from the views in the slots, and RemoveFrame empties those slots.
    SaveAllFiles();
    DestroyAllFrames();
    saving_ = false;
    // Nothing left that ends the run loop: end it here.
    sv::Window* main = GetMainWindow();
    if (main == nullptr || main->Handle() == nullptr) ::PostQuitMessage(0);
    return 1;
}

void CWinHandler::SaveAllFiles() {
    // The folder is determined anew before anything is written, and g_SettingsFolder is brought
    // into line because the failure message of SaveDeviceStates names it.
    UpdateSettingsFolder();
    sv::CopyText(settingsFolder_, g_SettingsFolder);
    SaveSettingsDocument(g_DefaultsDoc);
    SaveDeviceStates();
    SavePreferences();
}

void CWinHandler::SaveDeviceStates() {
    // Each device writes its "last.<name>.xml": its state, then the sections of the windows that
    // show it, so that they come back at the next start. A file that cannot be written keeps
    // its previous content and the user is told.
    for (int d = 0; d < sv::kDeviceSlotCount; ++d) {
        const sv::DeviceSlot& device = g_DeviceManager.Slot(d);
        if (!device.device) continue;
        CXmlSettingsDoc* state = device.device->GetXmlDoc();
        // A state that could not be taken whole is not written: the previous file stays.
        if (device.device->SaveXml(nullptr, 1, 0) == 0) {
            PostSaveFailedMessage(g_SettingsFolder, state->RememberedFileName());
            // One failing device does not keep the states of the others from being saved.
            continue;
        }
        for (const WindowSlot& s : slots_) {
            if (CMFCView* view = s.doc != nullptr ? s.doc->View() : nullptr)
                view->SaveDeviceEntries(state, device.name);
        }
        // Written last, after SaveXml and the views have both added to the same document; earlier,
        // the file would lack the window sections.
        SaveSettingsDocument(*state);
    }
}

void CWinHandler::DestroyAllFrames() {
    for (WindowSlot& s : slots_) {
        if (s.doc == nullptr || s.frame == nullptr) continue;
        // The table is a fixed array, so a slot that RemoveFrame empties meanwhile does not
        // disturb the loop.
        CMainFrame* frame = s.frame;
        if (::IsWindowVisible(frame->Handle())) ::SetActiveWindow(frame->Handle());
        frame->DestroyWindow();
    }
}

void CWinHandler::OnNewWindow() {
    // With all 20 slots taken the command does nothing.
    CreateWindowInSlot(0, nullptr, nullptr, -1);
}

void CWinHandler::OnAppExit() {
    SaveAllAndClose(0);
}

void CWinHandler::OnAppAbout() {
    // Null when the last active frame has been destroyed; the dialog then opens without an owner.
    CMainFrame* owner = LastActiveFrame();
    CAboutDlg dlg(owner != nullptr ? owner->Handle() : nullptr);
    dlg.DoModal();
}
