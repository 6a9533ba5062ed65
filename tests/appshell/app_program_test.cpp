// The whole program as a user meets it: SonvistaFX.exe starts on two simulated devices and
// shows one mixer window, a second start hands its file over and ends, another program's window
// with the product name does not stop the start, and the tray menu's Exit saves and ends it.
// Without devices it waits with one hidden frame, which a second start still finds.

#include <windows.h>

#include <shlobj.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/single_instance.h"
#include "app/tray_window.h"
#include "res/resource.h"
#include "screenshot.h"

namespace sv::test {
namespace {

std::string WindowsPath(const char* unixPath) {
    std::string p = "Z:";
    p += unixPath;
    for (char& c : p)
        if (c == '/') c = '\\';
    return p;
}

struct Process {
    PROCESS_INFORMATION info{};
    bool Start(const std::string& commandLine) {
        STARTUPINFOA si{};
        si.cb = sizeof(si);
        std::vector<char> line(commandLine.begin(), commandLine.end());
        line.push_back('\0');
        return ::CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                                &si, &info) != 0;
    }
    DWORD Wait(DWORD ms) const { return ::WaitForSingleObject(info.hProcess, ms); }
    DWORD ExitCode() const {
        DWORD code = 0;
        ::GetExitCodeProcess(info.hProcess, &code);
        return code;
    }
    ~Process() {
        if (info.hProcess != nullptr) {
            if (Wait(0) == WAIT_TIMEOUT) ::TerminateProcess(info.hProcess, 9);
            ::CloseHandle(info.hProcess);
            ::CloseHandle(info.hThread);
        }
    }
};

struct FrameSearch {
    DWORD pid;
    std::vector<HWND> frames;
};

BOOL CALLBACK CollectFrames(HWND hwnd, LPARAM lp) {
    auto* s = reinterpret_cast<FrameSearch*>(lp);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    if (pid == s->pid && ::GetWindowLongPtrA(hwnd, GWLP_USERDATA) == MAINFRAME_USERDATA_TAG)
        s->frames.push_back(hwnd);
    return TRUE;
}

std::vector<HWND> FramesOf(DWORD pid) {
    FrameSearch s{pid, {}};
    ::EnumWindows(CollectFrames, reinterpret_cast<LPARAM>(&s));
    return s.frames;
}

// The first visible frame of the process within the time, or null.
HWND WaitForVisibleFrame(DWORD pid, DWORD ms) {
    for (DWORD waited = 0; waited < ms; waited += 100) {
        for (HWND h : FramesOf(pid))
            if (::IsWindowVisible(h)) return h;
        ::Sleep(100);
    }
    return nullptr;
}

struct TraySearch {
    DWORD pid;
    HWND found;
};

BOOL CALLBACK FindTray(HWND hwnd, LPARAM lp) {
    auto* s = reinterpret_cast<TraySearch*>(lp);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(hwnd, &pid);
    char name[64] = "";
    ::GetClassNameA(hwnd, name, sizeof(name));
    if (pid != s->pid || std::strcmp(name, kTrayWindowClass) != 0) return TRUE;
    s->found = hwnd;
    return FALSE;
}

HWND TrayOf(DWORD pid) {
    TraySearch s{pid, nullptr};
    ::EnumWindows(FindTray, reinterpret_cast<LPARAM>(&s));
    return s.found;
}

std::string ProfileOpenFile() {
    char value[MAX_PATH] = "";
    DWORD size = sizeof(value);
    ::RegGetValueA(HKEY_CURRENT_USER, "Software\\Korvan\\Sonvista FX\\Temp", "OpenFile",
                   RRF_RT_REG_SZ, nullptr, value, &size);
    return value;
}

std::string SettingsFolder() {
    char local[MAX_PATH] = "";
    if (::SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, 0, local) != S_OK) return "";
    return std::string(local) + "\\SonvistaFX";
}

// Windows stored with the devices come back hidden: a start that must show its window begins
// without them.
void ForgetStoredWindows() {
    const std::string folder = SettingsFolder();
    WIN32_FIND_DATAA found{};
    HANDLE h = ::FindFirstFileA((folder + "\\last.*.xml").c_str(), &found);
    if (h == INVALID_HANDLE_VALUE) return;
    do {
        ::DeleteFileA((folder + "\\" + found.cFileName).c_str());
    } while (::FindNextFileA(h, &found));
    ::FindClose(h);
}

// Direct2D's frames do not reach this virtual display: the program draws with GDI, so that its
// picture shows what it drew. ("Plus3db" marks a file that holds the preferences.)
void DrawWithGdi() {
    const std::string folder = SettingsFolder();
    ::CreateDirectoryA(folder.c_str(), nullptr);
    if (std::FILE* f = std::fopen((folder + "\\korvan.sonvista.preferences.xml").c_str(), "wb")) {
        std::fputs(
            "\t<Preferences>\r\n\t\t<Preferences>\r\n\t\t\t<val e=\"UseD2D\" v=\"0\"/>\r\n"
            "\t\t\t<val e=\"Plus3db\" v=\"1\"/>\r\n\t\t</Preferences>\r\n\t</Preferences>\r\n",
            f);
        std::fclose(f);
    }
}

void RunOnTwoDevices() {
    // Another program's window that merely carries the product name and the frame's tag.
    HWND decoy = ::CreateWindowExA(0, "STATIC", "Sonvista FX", WS_OVERLAPPED, 0, 0, 50, 50, nullptr,
                                   nullptr, nullptr, nullptr);
    ASSERT_NE(decoy, nullptr);
    ::SetWindowLongPtrA(decoy, GWLP_USERDATA, MAINFRAME_USERDATA_TAG);
    ::SetEnvironmentVariableA("SONVISTA_SIMULATE", "5,3");
    ::RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Korvan\\Sonvista FX\\Temp");
    ForgetStoredWindows();
    DrawWithGdi();

    const std::string exe = WindowsPath(SONVISTA_APP_EXE);
    Process first;
    ASSERT_TRUE(first.Start("\"" + exe + "\""));
    HWND frame = WaitForVisibleFrame(first.info.dwProcessId, 60000);
    ASSERT_NE(frame, nullptr) << "no mixer window appeared";
    // The view names its device in the title once it painted.
    char title[200] = "";
    for (int i = 0; i < 50 && std::strncmp(title, "Korvan Sonvista FX: ", 20) != 0; ++i) {
        ::Sleep(100);
        ::GetWindowTextA(frame, title, sizeof(title));
    }
    EXPECT_EQ(std::strncmp(title, "Korvan Sonvista FX: ", 20), 0) << title;
    EXPECT_EQ(FramesOf(first.info.dwProcessId).size(), 1u);
    SaveWindowPicture(frame, SONVISTA_TEST_OUTPUT "/appshell_program.bmp");

    // A second start hands its file over and ends; the first one lives on unchanged.
    Process second;
    ASSERT_TRUE(second.Start("\"" + exe + "\" C:\\setups\\studio.sfx"));
    ASSERT_EQ(second.Wait(30000), WAIT_OBJECT_0);
    EXPECT_EQ(second.ExitCode(), 0u);
    EXPECT_EQ(FramesOf(second.info.dwProcessId).size(), 0u);
    EXPECT_EQ(ProfileOpenFile(), "C:\\setups\\studio.sfx");
    EXPECT_EQ(first.Wait(500), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_EQ(FramesOf(first.info.dwProcessId).size(), 1u);

    // Exit from the tray menu: everything saved, the process gone.
    HWND tray = nullptr;
    for (int i = 0; i < 50 && tray == nullptr; ++i) {
        tray = TrayOf(first.info.dwProcessId);
        if (tray == nullptr) ::Sleep(100);
    }
    ASSERT_NE(tray, nullptr);
    const std::string prefs = SettingsFolder() + "\\korvan.sonvista.preferences.xml";
    ::DeleteFileA(prefs.c_str());
    ::PostMessageA(tray, WM_COMMAND, ID_APP_EXIT, 0);
    ASSERT_EQ(first.Wait(30000), WAIT_OBJECT_0) << "the program did not end";
    EXPECT_EQ(first.ExitCode(), 0u);
    EXPECT_NE(::GetFileAttributesA(prefs.c_str()), INVALID_FILE_ATTRIBUTES);
    EXPECT_EQ(TrayOf(first.info.dwProcessId), nullptr);
    ::DestroyWindow(decoy);
}

void RunWithoutDevices() {
    // The variable set but empty: simulated, and no device at all.
    ::SetEnvironmentVariableA("SONVISTA_SIMULATE", "");
    const std::string exe = WindowsPath(SONVISTA_APP_EXE);
    Process first;
    ASSERT_TRUE(first.Start("\"" + exe + "\""));
    HWND tray = nullptr;
    for (int i = 0; i < 600 && tray == nullptr; ++i) {
        tray = TrayOf(first.info.dwProcessId);
        if (tray == nullptr) ::Sleep(100);
    }
    ASSERT_NE(tray, nullptr) << "the program did not reach its tray window";
    // One hidden frame keeps the program alive; nothing is shown.
    const std::vector<HWND> frames = FramesOf(first.info.dwProcessId);
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_FALSE(::IsWindowVisible(frames[0]));
    // A second start finds the hidden frame and hands over (no file: an empty name).
    Process second;
    ASSERT_TRUE(second.Start("\"" + exe + "\""));
    ASSERT_EQ(second.Wait(30000), WAIT_OBJECT_0);
    EXPECT_EQ(ProfileOpenFile(), "");
    EXPECT_EQ(first.Wait(0), static_cast<DWORD>(WAIT_TIMEOUT));
    // The frame shows no function, so the hand-over does not show it.
    ::Sleep(300);
    EXPECT_FALSE(::IsWindowVisible(frames[0]));
    ::PostMessageA(tray, WM_COMMAND, ID_APP_EXIT, 0);
    ASSERT_EQ(first.Wait(30000), WAIT_OBJECT_0) << "the program did not end";
    EXPECT_EQ(first.ExitCode(), 0u);
}

// One test: the program is one instance per session, so its runs must not overlap.
TEST(Program, RunsHandsOverAndExitsWithAndWithoutDevices) {
    RunOnTwoDevices();
    if (HasFatalFailure()) return;
    RunWithoutDevices();
}

}  // namespace
}  // namespace sv::test
