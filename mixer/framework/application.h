#pragma once
// The application object and its run loop.
//
// Use: derive one class, create one object, and call sv::RunApplication from WinMain:
//
//   class CWinHandler : public sv::Application {
//       BOOL InitInstance() override;   // create windows; one of them becomes the main window
//       int ExitInstance() override;    // end with Application::ExitInstance()
//       sv::Document* OpenDocumentFile(const char* path) override;  // recent-file entries
//   };
//   int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) { return sv::RunApplication(g_App); }
//
// RunApplication runs InitInstance; when that fails the program ends through ExitInstance.
// Otherwise the run loop runs while there is a main window: it ends at once when InitInstance
// made none, and it ends when the main window is destroyed (whichever window is main at that
// time: SetMainWindow may reassign it at any time). Then ExitInstance runs, which writes the
// recent-file list. Messages pass PreTranslateMessage first: the windows from the target up to
// its top-level window are asked in turn (frames translate their accelerators there).

#include <windows.h>

#include <memory>
#include <vector>

#include "framework/command_target.h"
#include "framework/profile.h"
#include "framework/recent_files.h"

namespace sv {

class Document;
class DocumentTemplate;
class Window;

// Command ids the framework itself handles: the recent-file entries. A menu names the first as
// the place where the list is shown; the other seven are inserted after it.
constexpr UINT kIdRecentFile1 = 0xE110;
constexpr UINT kIdRecentFileLast = kIdRecentFile1 + RecentFileList::kMaxCapacity - 1;
constexpr char kRecentFileSection[] = "Recent File List";

class Application : public CommandTarget {
public:
    Application();
    ~Application() override;

    virtual BOOL InitInstance() { return TRUE; }
    // Runs the loop (see above) and then ExitInstance; returns the program's exit code.
    virtual int Run();
    virtual int ExitInstance();
    virtual BOOL PreTranslateMessage(MSG* msg);
    // Opens a file named by the recent-file list (or the application's own paths); null when it
    // could not be opened, which drops a recent-file entry that asked for it.
    virtual Document* OpenDocumentFile(const char* path);

    Window* GetMainWindow() const;
    void SetMainWindow(Window* window);

    // Application title (message-box captions, the frames' title, the profile key).
    void SetTitle(const char* title);
    const char* Title() const { return title_; }

    // The profile under HKEY_CURRENT_USER\Software\<maker>\<title>; the title must be set first.
    void SetRegistryKey(const char* maker);
    // Reads the recent-file list (capacity entries, at most 16) from the profile.
    void LoadStdProfileSettings(int recentCapacity);
    const Profile& GetProfile() const { return profile_; }
    int ProfileInt(const char* section, const char* key, int def) const {
        return profile_.GetInt(section, key, def);
    }
    int ProfileText(const char* section, const char* key, const char* def, char* out,
                    int size) const {
        return profile_.GetString(section, key, def, out, size);
    }
    int StoreProfileInt(const char* section, const char* key, int value) const {
        return profile_.WriteInt(section, key, value);
    }
    int StoreProfileText(const char* section, const char* key, const char* value) const {
        return profile_.WriteString(section, key, value);
    }
    void AddToRecentFileList(const char* path) { recent_.Add(path); }
    const RecentFileList& RecentFiles() const { return recent_; }

    // The file name on the command line (the first argument that is not a switch), quotes
    // removed; empty when none.
    const char* CommandLineFile() const { return commandFile_; }
    void ParseCommandLine(const char* commandLine);

    // Templates are owned by the application from here on.
    void AddDocTemplate(DocumentTemplate* docTemplate);
    DocumentTemplate* GetDocTemplate(int index) const;

    // A message box owned by the active window of this program, captioned with the title.
    int ShowMessage(const char* text, UINT type) const;

    // Help file: by default the program's own path with the extension ".chm".
    void SetHelpFile(const char* path);
    const char* HelpFile() const { return helpFile_; }
    // Opens the help file at a topic number. Nothing happens when the file or the help viewer
    // is missing. Returns 1 when the viewer was asked, 0 otherwise.
    int OpenHelp(DWORD topic) const;

    // The framework's handling of a window whose last message arrived (ends the loop when it
    // was the main window).
    void NoteWindowGone(Window* window);

protected:
    const MessageMap* GetMessageMap() const override;
    void OnRecentFile(UINT id);
    void OnUpdateRecentFile(CommandUI& ui);

private:
    Window* mainWindow_ = nullptr;
    char title_[128] = "";
    char commandFile_[MAX_PATH] = "";
    char helpFile_[MAX_PATH] = "";
    char recentEmptyText_[64] =
        "";  // the placeholder item's own text, shown while the list is empty
    Profile profile_;
    RecentFileList recent_;
    bool recentLoaded_ = false;
    std::vector<std::unique_ptr<DocumentTemplate>> templates_;
};

// The application object of this program (null before it is constructed and after it is gone).
Application* GetApplication();

// InitInstance, Run, ExitInstance; the exit code of the program.
int RunApplication(Application& app);

}  // namespace sv
