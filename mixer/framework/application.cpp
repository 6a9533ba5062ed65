/*
 * Carries a program from its command line to its exit code around one application object.
 * RunApplication parses the command line, lets InitInstance create the windows, and then Run pumps
 * messages until the main window is gone and WM_QUIT arrives. ExitInstance comes last on both the
 * success and the failure path. The recent-file list is loaded from the profile, shown and opened
 * through two menu handlers, and saved again at exit. The title is shared state: it captions
 * message boxes and is passed to the profile as part of its key, so it has to be set before
 * SetRegistryKey.
 */
#include "framework/application.h"

#include <cstdio>
#include <cstring>

#include "base/text.h"
#include "framework/document.h"
#include "framework/window.h"

namespace sv {

namespace {

Application* g_current = nullptr;

// The help viewer, loaded once from the system folder by its full path (never from the program's
// folder or the current one, where a planted library would be found first).
using HtmlHelpFn = HWND(WINAPI*)(HWND, LPCSTR, UINT, DWORD_PTR);
HtmlHelpFn HelpViewer() {
    // The static runs the lookup once and keeps its result, including a failure: if the viewer
    // could not be loaded the first time, later calls answer null without trying again. The module
    // is not freed, since the kept pointer leads into it.
    static HtmlHelpFn viewer = [] {
        char path[MAX_PATH];
        const UINT n = ::GetSystemDirectoryA(path, MAX_PATH);
        // The sizeof counts the closing null, so it is 12 here and a folder path of up to 248
        // characters fits. When the buffer is too small, the system call returns the size it
        // needs, which this test rejects as well.
        if (n == 0 || n + sizeof("\\hhctrl.ocx") > MAX_PATH) return HtmlHelpFn{};
        std::strcat(path, "\\hhctrl.ocx");
        HMODULE module = ::LoadLibraryA(path);
        if (module == nullptr) return HtmlHelpFn{};
        return reinterpret_cast<HtmlHelpFn>(
            reinterpret_cast<void*>(::GetProcAddress(module, "HtmlHelpA")));
    }();
    return viewer;
}

constexpr UINT kHelpContext = 0x000F;  // the viewer's "open at topic number" command

}  // namespace

Application* GetApplication() {
    return g_current;
}

Application::Application() {
    g_current = this;
    char path[MAX_PATH];
    const DWORD n = ::GetModuleFileNameA(nullptr, path, MAX_PATH);
    // A result equal to MAX_PATH means the path was cut off. The help file name then stays empty
    // and OpenHelp answers 0.
    if (n > 0 && n < MAX_PATH) {
        char* dot = std::strrchr(path, '.');
        char* slash = std::strrchr(path, '\\');
        // Only a dot after the last backslash starts an extension. For "C:\v1.2\mixer" the last
        // dot belongs to the folder, so nothing is cut and the result is "C:\v1.2\mixer.chm".
        if (dot != nullptr && (slash == nullptr || dot > slash)) *dot = '\0';
        if (std::strlen(path) + 4 < MAX_PATH) {
            std::strcat(path, ".chm");
            CopyText(helpFile_, path);
        }
    }
}

Application::~Application() {
    // A later application object may have taken the place, and its pointer must survive this one's
    // end.
    if (g_current == this) g_current = nullptr;
}

int Application::Run() {
    // Without a main window nothing here would post the quit message, and GetMessageA could wait
    // forever.
    if (mainWindow_ != nullptr) {
        MSG msg = {};
        for (;;) {
            const BOOL got = ::GetMessageA(&msg, nullptr, 0, 0);
            // GetMessageA has three outcomes: 0 for WM_QUIT, -1 for an error, anything else for a
            // message. A plain truth test would take -1 for a message and dispatch stale data.
            if (got == 0 || got == -1) break;
            if (PreTranslateMessage(&msg)) continue;
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
    }
    return ExitInstance();
}

int Application::ExitInstance() {
    // A list that was never loaded is not written, so a program that skips LoadStdProfileSettings
    // leaves the stored entries alone.
    if (recentLoaded_) profile_.SaveRecent(kRecentFileSection, recent_);
    return 0;
}

BOOL Application::PreTranslateMessage(MSG* msg) {
    // From the target up to its top-level window; each step looks the window up again, as a
    // translation may destroy windows.
    for (HWND hwnd = msg->hwnd; hwnd != nullptr;) {
        // Read before the translation, which may destroy the window. The test also ends the walk
        // at a popup, for which GetParent would answer the owner and carry the message into
        // another window's translation.
        const bool topLevel = (::GetWindowLongA(hwnd, GWL_STYLE) & WS_CHILD) == 0;
        if (Window* w = Window::FromHandle(hwnd)) {
            if (w->PreTranslateMessage(msg)) return TRUE;
        }
        if (topLevel) break;
        hwnd = ::GetParent(hwnd);
    }
    return FALSE;
}

Document* Application::OpenDocumentFile(const char*) {
    return nullptr;
}

Window* Application::GetMainWindow() const {
    return mainWindow_;
}

void Application::SetMainWindow(Window* window) {
    mainWindow_ = window;
}

void Application::NoteWindowGone(Window* window) {
    // Only the window that is main at this moment ends the loop. One that was replaced through
    // SetMainWindow can go without closing the program.
    if (window == nullptr || window != mainWindow_) return;
    mainWindow_ = nullptr;
    ::PostQuitMessage(0);
}

void Application::SetTitle(const char* title) {
    CopyText(title_, title);
}

void Application::SetRegistryKey(const char* maker) {
    profile_.SetRoot(maker, title_);
}

void Application::LoadStdProfileSettings(int recentCapacity) {
    // The new list replaces the current one, so paths added before this call are lost.
    recent_ = RecentFileList(recentCapacity);
    profile_.LoadRecent(kRecentFileSection, recent_);
    recentLoaded_ = true;
}

void Application::ParseCommandLine(const char* commandLine) {
    commandFile_[0] = '\0';
    if (commandLine == nullptr) return;
    const char* p = commandLine;
    bool first = true;  // the program's own name comes first on a full command line
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p == '\0') break;
        char arg[MAX_PATH];
        std::size_t n = 0;
        bool quoted = false;
        bool cut = false;
        // Quotes toggle a state wherever they stand and are dropped, so blanks inside them stay in
        // the argument. From "C:\My Apps\m.exe" /s "D:\my set.dat", each path quoted, the program
        // name and the switch are skipped and D:\my set.dat is kept.
        for (; *p != '\0' && (quoted || (*p != ' ' && *p != '\t')); ++p) {
            if (*p == '"') {
                quoted = !quoted;
                continue;
            }
            if (n + 1 < sizeof(arg)) {
                arg[n++] = *p;
            } else {
                // The rest of an overlong argument is still consumed, otherwise its tail would be
                // read as the next argument.
                cut = true;
            }
        }
        arg[n] = '\0';
        if (first) {
            first = false;
            continue;
        }
        if (arg[0] == '/' || arg[0] == '-' || cut) continue;  // switches; paths too long to open
        CopyText(commandFile_, arg);
        return;
    }
}

void Application::AddDocTemplate(DocumentTemplate* docTemplate) {
    // The vector's unique_ptr deletes the template, so it must come from new and be added only
    // once.
    if (docTemplate != nullptr) templates_.emplace_back(docTemplate);
}

DocumentTemplate* Application::GetDocTemplate(int index) const {
    if (index < 0 || index >= static_cast<int>(templates_.size())) return nullptr;
    return templates_[static_cast<std::size_t>(index)].get();
}

int Application::ShowMessage(const char* text, UINT type) const {
    HWND owner = ::GetActiveWindow();
    // With no active window, a visible main window becomes the owner. A hidden one is passed over
    // and the box has no owner.
    if (owner == nullptr && mainWindow_ != nullptr && ::IsWindowVisible(mainWindow_->Handle()))
        owner = mainWindow_->Handle();
    return ::MessageBoxA(owner, text, title_, type);
}

void Application::SetHelpFile(const char* path) {
    CopyText(helpFile_, path);
}

int Application::OpenHelp(DWORD topic) const {
    if (helpFile_[0] == '\0') return 0;
    const DWORD attributes = ::GetFileAttributesA(helpFile_);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return 0;
    HtmlHelpFn viewer = HelpViewer();
    if (viewer == nullptr) return 0;
    HWND owner = mainWindow_ != nullptr ? mainWindow_->Handle() : nullptr;
    viewer(owner, helpFile_, kHelpContext, topic);
    return 1;
}

const MessageMap* Application::GetMessageMap() const {
    static constexpr MessageMapEntry kEntries[] = {
        OnCommandRange<kIdRecentFile1, kIdRecentFileLast, &Application::OnRecentFile>(),
        OnUpdateRange<kIdRecentFile1, kIdRecentFileLast, &Application::OnUpdateRecentFile>(),
    };
    static const MessageMap kMap{CommandTarget::GetMessageMap(), kEntries};
    return &kMap;
}

void Application::OnRecentFile(UINT id) {
    const int index = static_cast<int>(id - kIdRecentFile1);
    const char* listed = recent_.Get(index);
    if (listed == nullptr) return;
    // The open may change the list (it usually adds the path again): work on a copy.
    char path[MAX_PATH];
    CopyText(path, listed);
    if (OpenDocumentFile(path) != nullptr) return;
    // The path is searched for again because the failed open may have reordered the list, and the
    // old index could now name another file.
    for (int i = 0; i < recent_.Count(); ++i) {
        if (EqualsNoCase(recent_.Get(i), path)) {
            recent_.Remove(i);
            break;
        }
    }
}

// The first entry's item stands for the whole list: it is rewritten with the first path and the
// others are inserted after it; the others' own updates do nothing.
void Application::OnUpdateRecentFile(CommandUI& ui) {
    if (ui.Id() != kIdRecentFile1) return;
    HMENU menu = ui.Menu();
    // The placeholder's text is taken from the menu the first time, before SetText below
    // overwrites it with a path.
    if (recentEmptyText_[0] == '\0') {
        char text[64] = "";
        ::GetMenuStringA(menu, ui.Index(), text, sizeof(text), MF_BYPOSITION);
        CopyText(recentEmptyText_, text[0] != '\0' ? text : "Recent File");
    }
    // Items inserted when the menu last opened go first, otherwise they would pile up with each
    // opening.
    for (UINT id = kIdRecentFile1 + 1; id <= kIdRecentFileLast; ++id)
        ::DeleteMenu(menu, id, MF_BYCOMMAND);
    if (recent_.Count() == 0) {
        ui.SetText(recentEmptyText_);
        ui.Enable(false);
        return;
    }
    ui.SetText(recent_.MenuText(0).c_str());
    ui.Enable(true);
    // Position and id advance together: with the first item at position 4, entry 1 goes to
    // position 5 with id kIdRecentFile1 + 1, which OnRecentFile turns back into index 1.
    for (int i = 1; i < recent_.Count(); ++i) {
        ::InsertMenuA(menu, ui.Index() + static_cast<UINT>(i), MF_BYPOSITION | MF_STRING,
                      kIdRecentFile1 + static_cast<UINT>(i), recent_.MenuText(i).c_str());
    }
}

int RunApplication(Application& app) {
    // Parsed first so that InitInstance can already ask for CommandLineFile.
    app.ParseCommandLine(::GetCommandLineA());
    if (!app.InitInstance()) return app.ExitInstance();
    return app.Run();
}

}  // namespace sv
