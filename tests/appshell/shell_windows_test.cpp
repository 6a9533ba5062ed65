// The mixer windows in this process: the slots with twenty real windows, closing the last
// window, placement from stored rectangles, the frame's sizing rules, the single-instance
// search, the hand-over, session end and the tray timer's requests.

#include <windows.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "app/app_globals.h"
#include "app/main_frame.h"
#include "app/mfc_view.h"
#include "app/scope_doc.h"
#include "app/single_instance.h"
#include "app/tray_window.h"
#include "app/win_handler.h"
#include "device/callback_window.h"
#include "function_select_answer.h"
#include "model/user_messages.h"
#include "screenshot.h"
#include "simdev/simulation.h"

namespace sv::test {
namespace {

CWinHandler& App() {
    static CWinHandler app;
    return app;
}

void Pump() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

// A device-state style store with one window section.
void StoreWindow(CXmlSettingsDoc& store, const char* section, int left, int top, int right,
                 int bottom) {
    store.SetInt(section, "Window", "FuncType", 0);
    store.SetInt(section, "Window", "WinPos.left", left);
    store.SetInt(section, "Window", "WinPos.top", top);
    store.SetInt(section, "Window", "WinPos.right", right);
    store.SetInt(section, "Window", "WinPos.bottom", bottom);
}

class ShellWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        _putenv("SONVISTA_SIMULATE=5,3");
        sv::sim::InstallSimulationFromEnvironment();
        // The simulated drivers were made after the device manager: its models go first, while
        // the drivers they close are still there.
        std::atexit([] {
            std::destroy_at(&g_DeviceManager);
            std::construct_at(&g_DeviceManager);
        });
        ASSERT_EQ(g_DeviceManager.ScanDevices(), 1);
        // Direct2D's frames do not reach this virtual display: the pictures are drawn with GDI.
        g_UseD2D = 0;
        App().SetTitle(kAppTitle);
        App().RegisterTemplate();
    }
    void TearDown() override {
        for (const WindowSlot& s : App().Slots())
            if (s.frame != nullptr) s.frame->DestroyWindow();
        Pump();
    }
    static RECT FrameRect(int slot) {
        RECT r{};
        ::GetWindowRect(App().Slots()[static_cast<std::size_t>(slot)].frame->Handle(), &r);
        return r;
    }
};

TEST_F(ShellWindows, TwentyWindowsFillTheSlotsAndMoreAreRefused) {
    CXmlSettingsDoc store;
    StoreWindow(store, "Frame0", 100, 100, 700, 500);
    for (int i = 0; i < MAX_WINDOWS; ++i)
        ASSERT_EQ(App().CreateWindowInSlot(1, &store, "Frame0", -1), 1) << i;
    EXPECT_EQ(App().CreateWindowInSlot(1, &store, "Frame0", -1), 0);
    for (int i = 0; i < MAX_WINDOWS; ++i) {
        const WindowSlot& s = App().Slots()[static_cast<std::size_t>(i)];
        ASSERT_NE(s.frame, nullptr);
        EXPECT_EQ(s.used, 1);
        EXPECT_EQ(App().FindDocumentSlot(s.doc), i);
        EXPECT_EQ(::GetWindowLongPtrA(s.frame->Handle(), GWLP_USERDATA), MAINFRAME_USERDATA_TAG);
        EXPECT_FALSE(::IsWindowVisible(s.frame->Handle()));
        EXPECT_EQ(s.doc->funcType, 0);
    }
    // Closing one of several destroys it and frees its slot; the slot can be asked for again,
    // an occupied one cannot.
    CMainFrame* fifth = App().Slots()[5].frame;
    const HWND fifthWindow = fifth->Handle();
    ::SendMessageA(fifthWindow, WM_CLOSE, 0, 0);
    Pump();
    EXPECT_FALSE(::IsWindow(fifthWindow));
    EXPECT_EQ(App().Slots()[5].doc, nullptr);
    EXPECT_EQ(App().CreateWindowInSlot(1, &store, "Frame0", 3), 0);
    EXPECT_EQ(App().CreateWindowInSlot(1, &store, "Frame0", 5), 1);
    // The main window is always a live frame: the run loop must not end while frames remain.
    sv::Window* main = App().GetMainWindow();
    ASSERT_NE(main, nullptr);
    EXPECT_TRUE(::IsWindow(main->Handle()));
}

TEST_F(ShellWindows, ClosingTheOnlyWindowHidesIt) {
    ASSERT_EQ(App().CreateWindowInSlot(0, nullptr, nullptr, 0), 1);
    CMainFrame* only = App().Slots()[0].frame;
    EXPECT_TRUE(::IsWindowVisible(only->Handle()));
    ::SendMessageA(only->Handle(), WM_CLOSE, 0, 0);
    Pump();
    ASSERT_EQ(App().Slots()[0].frame, only);
    EXPECT_TRUE(::IsWindow(only->Handle()));
    EXPECT_FALSE(::IsWindowVisible(only->Handle()));
    EXPECT_TRUE(App().HasSingleWindow());
    // With a second window, closing destroys.
    {
        const FunctionSelectAnswer ok(IDOK);
        ASSERT_EQ(App().CreateWindowInSlot(0, nullptr, nullptr, -1), 1);
    }
    EXPECT_FALSE(App().HasSingleWindow());
    const HWND second = App().Slots()[1].frame->Handle();
    ::SendMessageA(second, WM_CLOSE, 0, 0);
    Pump();
    EXPECT_FALSE(::IsWindow(second));
    EXPECT_EQ(App().Slots()[1].doc, nullptr);
    EXPECT_TRUE(App().HasSingleWindow());
}

TEST_F(ShellWindows, FunctionSelectChoosesTheTypeAndDeviceOfANewWindow) {
    {
        const FunctionSelectAnswer cancel(IDCANCEL);
        EXPECT_EQ(App().CreateWindowInSlot(0, nullptr, nullptr, -1), 0);
        EXPECT_EQ(FunctionSelectAnswer::Answered(), 1);
    }
    EXPECT_EQ(sv::CountFrames(App().Slots()), 0);
    // The refused frame was the only one, so the framework ended its (absent) run loop.
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    char second[kDeviceNameMax] = {};
    ASSERT_NE(g_DeviceManager.GetDeviceName(second, 1), 0);
    {
        const FunctionSelectAnswer matrixOfSecond(IDOK, 1, 1);
        ASSERT_EQ(App().CreateWindowInSlot(0, nullptr, nullptr, -1), 1);
    }
    const WindowSlot& s = App().Slots()[0];
    char shown[kDeviceNameMax] = {};
    EXPECT_EQ(s.doc->View()->GetDeviceName(shown), 1);
    EXPECT_STREQ(shown, second);
    EXPECT_EQ(s.doc->funcType, 1);
    EXPECT_TRUE(::IsWindowVisible(s.frame->Handle()));
    // The view paints its function and takes the function's title.
    Pump();
    ::UpdateWindow(s.frame->Handle());
    char title[kWindowTitleSize] = "";
    ::GetWindowTextA(s.frame->Handle(), title, sizeof(title));
    EXPECT_EQ(std::strncmp(title, "Korvan Sonvista FX: ", 20), 0) << title;
    EXPECT_NE(std::strstr(title, second), nullptr) << title;
    SaveWindowPicture(s.frame->Handle(), SONVISTA_TEST_OUTPUT "/appshell_matrix_window.bmp");
}

TEST_F(ShellWindows, AClosedWindowLeavesItsPlaceAndZoomToTheNextOfItsType) {
    g_DefaultsDoc.Clear();
    ASSERT_EQ(App().CreateWindowInSlot(0, nullptr, nullptr, 2), 1);
    ASSERT_EQ(App().CreateWindowInSlot(0, nullptr, nullptr, 0), 1);
    CMainFrame* closing = App().Slots()[0].frame;
    ::SetWindowPos(closing->Handle(), nullptr, 140, 90, 500, 400, SWP_NOZORDER);
    ::SendMessageA(App().Slots()[0].doc->View()->Handle(), WM_KEYDOWN, 'Z', 0);
    const int zoom = App().Slots()[0].doc->View()->ScaleType();
    EXPECT_NE(zoom, 2);
    ::SendMessageA(closing->Handle(), WM_CLOSE, 0, 0);
    Pump();
    EXPECT_EQ(App().Slots()[0].doc, nullptr);
    EXPECT_EQ(g_DefaultsDoc.GetInt("Default0", "Window", "WinPos.left", 0), 140);
    EXPECT_EQ(g_DefaultsDoc.GetInt("Default0", "Window", "ScaleType", 0), zoom);
    char name[kDeviceNameMax] = {};
    g_DefaultsDoc.GetString("Default0", "Cache0", "DeviceName", name);
    EXPECT_STRNE(name, "");
    // A new mixer window opens there, at that zoom.
    ASSERT_EQ(App().CreateWindowInSlot(0, nullptr, nullptr, 0), 1);
    const RECT r = FrameRect(0);
    EXPECT_EQ(r.left, 140);
    EXPECT_EQ(r.top, 90);
    EXPECT_EQ(App().Slots()[0].doc->View()->ScaleType(), zoom);
    g_DefaultsDoc.Clear();
}

// A view function that records what the window asks of it.
struct Recorded {
    int messages = 0;
    int paints = 0;
    int polls = 0;
    int draws = 0;
    int takeKeys = 0;
    int wanted = 0;
};
Recorded g_recorded;

class RecordingFunction : public CSonvistaFunction {
public:
    void GetWindowTitle(char* out) override { FormatWindowTitle(out); }
    int OnMessage(HWND, UINT msg, WPARAM, LPARAM) override {
        ++g_recorded.messages;
        return msg == WM_KEYDOWN && g_recorded.takeKeys != 0 ? 1 : 0;
    }
    int Paint(sv::GfxSurface, int, int, int, BOOL, int) override {
        ++g_recorded.paints;
        return g_recorded.wanted;
    }
    void Poll(sv::GfxSurface, int, BOOL) override { ++g_recorded.polls; }
    int Draw(sv::GfxSurface, int mode, int) override {
        if (mode == 1) ++g_recorded.draws;
        return 0;
    }
};

std::unique_ptr<CSonvistaFunction> MakeRecording(int) {
    return std::make_unique<RecordingFunction>();
}

TEST_F(ShellWindows, TheViewDrivesItsFunction) {
    g_recorded = Recorded{};
    g_recorded.wanted = (300 << 16) | 200;
    sv::SetViewFunctionFactory(MakeRecording);
    ASSERT_EQ(App().CreateWindowInSlot(0, nullptr, nullptr, 0), 1);
    sv::SetViewFunctionFactory(nullptr);
    CMainFrame* frame = App().Slots()[0].frame;
    CMFCView* view = App().Slots()[0].doc->View();
    ::UpdateWindow(view->Handle());
    Pump();
    // The paint asked for a 300 x 200 client area: the frame fits itself to it.
    EXPECT_GE(g_recorded.paints, 1);
    RECT client{};
    ::GetClientRect(view->Handle(), &client);
    EXPECT_EQ(client.right, 300);
    EXPECT_EQ(client.bottom, 200);

    // Every message reaches the function first; one it takes never reaches the view's keys.
    const int zoom = view->ScaleType();
    g_recorded.takeKeys = 1;
    const int before = g_recorded.messages;
    ::SendMessageA(view->Handle(), WM_KEYDOWN, 'Z', 0);
    EXPECT_GT(g_recorded.messages, before);
    EXPECT_EQ(view->ScaleType(), zoom);
    g_recorded.takeKeys = 0;
    ::SendMessageA(view->Handle(), WM_KEYDOWN, 'Z', 0);
    EXPECT_NE(view->ScaleType(), zoom);

    // The 30 ms timer polls and draws a shown window only.
    const int polls = g_recorded.polls;
    ::SendMessageA(view->Handle(), WM_TIMER, CMFCView::VIEW_TIMER_ID, 0);
    EXPECT_EQ(g_recorded.polls, polls + 1);
    EXPECT_GE(g_recorded.draws, 1);
    ::ShowWindow(frame->Handle(), SW_HIDE);
    ::SendMessageA(view->Handle(), WM_TIMER, CMFCView::VIEW_TIMER_ID, 0);
    EXPECT_EQ(g_recorded.polls, polls + 1);
}

TEST_F(ShellWindows, StoredRectanglesAreKeptOnTheVirtualScreen) {
    struct Case {
        RECT stored;
    };
    const Case cases[] = {
        {{-5000, -5000, -4200, -4400}},
        {{9000, 9000, 9600, 9400}},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
        {{300, 300, 200, 200}},
    };
    const int vx = ::GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int vy = ::GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int vw = ::GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int vh = ::GetSystemMetrics(SM_CYVIRTUALSCREEN);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        const RECT& s = cases[i].stored;
        CXmlSettingsDoc store;
        char section[16];
        std::snprintf(section, sizeof(section), "Frame%d", i);
        StoreWindow(store, section, s.left, s.top, s.right, s.bottom);
        ASSERT_EQ(App().CreateWindowInSlot(0, &store, section, i), 1) << i;
        const RECT r = FrameRect(i);
        EXPECT_GE(r.top, vy) << i;
        EXPECT_GE(r.left, vx - 2 * 16000) << i;
        // The caption can be reached: some of the frame's top lies on the screen.
        EXPECT_LT(r.left, vx + vw) << i;
        EXPECT_GT(r.right, vx) << i;
        EXPECT_LT(r.top, vy + vh) << i;
        EXPECT_GE(r.right - r.left, 50) << i;
    }
}

TEST_F(ShellWindows, FixedWidthMakesSideDragsMoveTheFrame) {
    ASSERT_EQ(App().CreateWindowInSlot(0, nullptr, nullptr, 0), 1);
    CMainFrame* frame = App().Slots()[0].frame;
    frame->FitToContent(400, 0, 1);
    RECT r{};
    ::GetWindowRect(frame->Handle(), &r);
    const int width = r.right - r.left;
    EXPECT_EQ(frame->Rules().fixedWidth, width);
    RECT dragged{r.left - 120, r.top, r.right, r.bottom + 40};
    ::SendMessageA(frame->Handle(), WM_SIZING, WMSZ_BOTTOMLEFT, reinterpret_cast<LPARAM>(&dragged));
    EXPECT_EQ(dragged.right - dragged.left, width);
    EXPECT_EQ(dragged.left, r.left - 120);
    EXPECT_EQ(dragged.bottom, r.bottom + 40);
    SaveWindowPicture(frame->Handle(), SONVISTA_TEST_OUTPUT "/appshell_window.bmp");
}

TEST_F(ShellWindows, TheInstanceSearchTakesOnlyMixerFrames) {
    // Another program's window with the product name in its title and the same user data.
    HWND decoy = ::CreateWindowExA(0, "STATIC", "Sonvista FX", WS_OVERLAPPED, 0, 0, 50, 50, nullptr,
                                   nullptr, nullptr, nullptr);
    ASSERT_NE(decoy, nullptr);
    ::SetWindowLongPtrA(decoy, GWLP_USERDATA, MAINFRAME_USERDATA_TAG);
    EXPECT_FALSE(IsRunningInstanceFrame(decoy, 0));
    // A hidden mixer frame counts (asked as another process would ask), also before its view
    // named the device; never in its own process.
    ASSERT_EQ(App().CreateWindowInSlot(1, nullptr, nullptr, 0), 1);
    const HWND frame = App().Slots()[0].frame->Handle();
    EXPECT_TRUE(IsRunningInstanceFrame(frame, 0));
    EXPECT_FALSE(IsRunningInstanceFrame(frame, ::GetCurrentProcessId()));
    // The tag alone or the title alone is not enough.
    ::SetWindowLongPtrA(frame, GWLP_USERDATA, 0);
    EXPECT_FALSE(IsRunningInstanceFrame(frame, 0));
    ::SetWindowLongPtrA(frame, GWLP_USERDATA, MAINFRAME_USERDATA_TAG);
    ::SetWindowTextA(frame, "Untitled");
    EXPECT_FALSE(IsRunningInstanceFrame(frame, 0));
    ::DestroyWindow(decoy);
}

TEST_F(ShellWindows, AHandOverReadsTheProfileAndRenewsTheTrayIcon) {
    App().SetRegistryKey("KorvanTest.HandOver");
    ASSERT_EQ(App().CreateWindowInSlot(1, nullptr, nullptr, 0), 1);
    CMainFrame* frame = App().Slots()[0].frame;
    ASSERT_EQ(App().StoreProfileText(kOpenFileSection, kOpenFileKey, ""), 1);
    g_TrayIconAdded = 1;
    EXPECT_EQ(::SendMessageA(frame->Handle(), WM_APP_OPENFILE, 0, 0), 1);
    EXPECT_EQ(g_TrayIconAdded, 0);
    // A window with a function is shown by the hand-over.
    EXPECT_TRUE(::IsWindowVisible(frame->Handle()));
}

TEST_F(ShellWindows, OnlyASessionThatEndsClosesTheWindows) {
    ASSERT_EQ(App().CreateWindowInSlot(1, nullptr, nullptr, 0), 1);
    ASSERT_EQ(App().CreateWindowInSlot(1, nullptr, nullptr, 1), 1);
    const HWND first = App().Slots()[0].frame->Handle();
    EXPECT_NE(::SendMessageA(first, WM_QUERYENDSESSION, 0, 0), 0);
    // A cancelled log-off.
    ::SendMessageA(first, WM_ENDSESSION, FALSE, 0);
    Pump();
    EXPECT_TRUE(::IsWindow(first));
    EXPECT_EQ(sv::CountFrames(App().Slots()), 2);
    ::SendMessageA(first, WM_ENDSESSION, TRUE, 0);
    Pump();
    EXPECT_FALSE(::IsWindow(first));
    EXPECT_EQ(sv::CountFrames(App().Slots()), 0);
    // Drop the quit the save-all posted for the loop this test does not run.
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
}

TEST_F(ShellWindows, TrayRequestsWaitForTheMainLoop) {
    ASSERT_TRUE(App().CreateTrayWindow());
    ASSERT_EQ(App().CreateWindowInSlot(1, nullptr, nullptr, 0), 1);
    const HWND frame = App().Slots()[0].frame->Handle();
    sv::g_RestartRequested = 1;
    g_RedrawRequested = 1;
    // A tick dispatched by some other loop (a dialog's, a menu's) leaves the requests alone.
    ::SendMessageA(App().TrayWindow(), WM_TIMER, TRAY_TIMER_ID, 0);
    EXPECT_EQ(sv::g_RestartRequested, 1);
    EXPECT_EQ(g_RedrawRequested, 1);
    EXPECT_TRUE(::IsWindow(frame));
    sv::g_RestartRequested = 0;
    // The main loop's tick carries the redraw out once.
    MSG msg{};
    msg.hwnd = App().TrayWindow();
    msg.message = WM_TIMER;
    msg.wParam = TRAY_TIMER_ID;
    App().PreTranslateMessage(&msg);
    ::DispatchMessageA(&msg);
    EXPECT_EQ(g_RedrawRequested, 0);
    EXPECT_TRUE(::IsWindow(frame));
}

// Presses a button of the next message box of this process with the given caption, from
// inside the box's own modal loop; counts the boxes it answered.
class MessageBoxAnswer {
public:
    MessageBoxAnswer(const char* caption, int button) {
        s_caption = caption;
        s_button = button;
        s_answered = 0;
        timer_ = ::SetTimer(nullptr, 0, 20, &Tick);
    }
    ~MessageBoxAnswer() { ::KillTimer(nullptr, timer_); }
    MessageBoxAnswer(const MessageBoxAnswer&) = delete;
    MessageBoxAnswer& operator=(const MessageBoxAnswer&) = delete;
    static int Answered() { return s_answered; }

private:
    static void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        HWND box = ::FindWindowA("#32770", s_caption);
        DWORD pid = 0;
        if (box != nullptr) ::GetWindowThreadProcessId(box, &pid);
        if (box == nullptr || pid != ::GetCurrentProcessId() || !::IsWindowVisible(box)) return;
        ++s_answered;
        ::PostMessageA(box, WM_COMMAND, static_cast<WPARAM>(s_button), 0);
    }
    static inline const char* s_caption = "";
    static inline int s_button = IDOK;
    static inline int s_answered = 0;
    UINT_PTR timer_ = 0;
};

TEST_F(ShellWindows, QueuedMessagesAndQuestionsAreShownFromTheMainLoop) {
    ASSERT_TRUE(App().CreateTrayWindow());
    UserMessage stale;
    while (TakeUserMessage(&stale) != 0) {
    }
    const std::uint32_t ticket = PostUserQuestion("Take the unit's mix?", "Mismatch test");
    ASSERT_NE(ticket, 0u);
    MessageBoxAnswer answer("Mismatch test", IDYES);
    // A tick dispatched inside some other modal loop shows nothing.
    ::SendMessageA(App().TrayWindow(), WM_TIMER, TRAY_TIMER_ID, 0);
    int yes = -1;
    EXPECT_EQ(TakeUserAnswer(ticket, &yes), 0);
    EXPECT_EQ(MessageBoxAnswer::Answered(), 0);
    // The main loop's tick asks, and the answer goes back to the ticket.
    MSG msg{};
    msg.hwnd = App().TrayWindow();
    msg.message = WM_TIMER;
    msg.wParam = TRAY_TIMER_ID;
    App().PreTranslateMessage(&msg);
    ::DispatchMessageA(&msg);
    EXPECT_EQ(MessageBoxAnswer::Answered(), 1);
    EXPECT_EQ(TakeUserAnswer(ticket, &yes), 1);
    EXPECT_EQ(yes, 1);
    // A plain message is shown once and leaves the queue empty.
    ASSERT_EQ(PostUserMessage("The settings file could not be saved.", "Save test"), 1);
    MessageBoxAnswer ok("Save test", IDOK);
    App().PreTranslateMessage(&msg);
    ::DispatchMessageA(&msg);
    EXPECT_EQ(MessageBoxAnswer::Answered(), 1);
    EXPECT_EQ(TakeUserMessage(&stale), 0);
}

TEST_F(ShellWindows, TrayClicksShowAndHideEveryWindow) {
    ASSERT_TRUE(App().CreateTrayWindow());
    ASSERT_EQ(App().CreateWindowInSlot(1, nullptr, nullptr, 0), 1);
    ASSERT_EQ(App().CreateWindowInSlot(1, nullptr, nullptr, 1), 1);
    const HWND a = App().Slots()[0].frame->Handle();
    const HWND b = App().Slots()[1].frame->Handle();
    const HWND tray = App().TrayWindow();
    // Nothing was active lately: a click shows every window.
    ::SendMessageA(tray, WM_TRAYNOTIFY, TRAY_ICON_ID, WM_LBUTTONDOWN);
    EXPECT_TRUE(::IsWindowVisible(a));
    EXPECT_TRUE(::IsWindowVisible(b));
    // Right after a view had the focus, a click hides them.
    ::SetFocus(App().Slots()[1].doc->View()->Handle());
    ::SendMessageA(tray, WM_TRAYNOTIFY, TRAY_ICON_ID, WM_LBUTTONDOWN);
    EXPECT_FALSE(::IsWindowVisible(a));
    EXPECT_FALSE(::IsWindowVisible(b));
    // A double click always shows.
    ::SendMessageA(tray, WM_TRAYNOTIFY, TRAY_ICON_ID, WM_LBUTTONDBLCLK);
    EXPECT_TRUE(::IsWindowVisible(a));
    EXPECT_TRUE(::IsWindowVisible(b));
}

CXmlSettingsDoc* DeviceState(int n, char* name) {
    CDevSettings* device = nullptr;
    if (g_DeviceManager.GetDeviceName(name, n) == 0) return nullptr;
    g_DeviceManager.FindDevice(name, &device);
    return device != nullptr ? device->GetXmlDoc() : nullptr;
}

TEST_F(ShellWindows, StoredWindowsReopenHiddenInTheirSlotsAtStart) {
    char name[kDeviceNameMax] = {};
    CXmlSettingsDoc* state = DeviceState(0, name);
    ASSERT_NE(state, nullptr);
    StoreWindow(*state, "Frame2", 300, 200, 900, 700);
    StoreWindow(*state, "Frame0", 120, 110, 720, 610);
    // Slot 0 is taken already: its window is placed anew from the stored section.
    ASSERT_EQ(App().CreateWindowInSlot(0, nullptr, nullptr, 0), 1);
    EXPECT_EQ(App().OpenStoredDeviceWindows(1), 1);
    ASSERT_NE(App().Slots()[2].frame, nullptr);
    EXPECT_EQ(App().Slots()[1].frame, nullptr);
    const RECT r = FrameRect(0);
    EXPECT_EQ(r.left, 120);
    EXPECT_EQ(r.top, 110);
    EXPECT_EQ(r.right - r.left, 600);
    for (const WindowSlot& s : App().Slots()) {
        if (s.frame != nullptr) {
            EXPECT_FALSE(::IsWindowVisible(s.frame->Handle()));
        }
    }
    // Each device's stored windows are opened once.
    EXPECT_EQ(App().OpenStoredDeviceWindows(1), 0);
}

TEST_F(ShellWindows, ArrivingDevicesWithoutStoredWindowsGetAMixerWindow) {
    EXPECT_EQ(App().OpenStoredDeviceWindows(0), 0);
    char first[kDeviceNameMax] = {};
    char second[kDeviceNameMax] = {};
    ASSERT_NE(DeviceState(0, first), nullptr);
    ASSERT_NE(DeviceState(1, second), nullptr);
    ASSERT_EQ(sv::CountFrames(App().Slots()), 2);
    char shown[kDeviceNameMax] = {};
    EXPECT_EQ(App().Slots()[0].doc->View()->GetDeviceName(shown), 0);
    EXPECT_STREQ(shown, first);
    EXPECT_EQ(App().Slots()[1].doc->View()->GetDeviceName(shown), 0);
    EXPECT_STREQ(shown, second);
    EXPECT_TRUE(::IsWindowVisible(App().Slots()[1].frame->Handle()));
    // Ctrl+M's request for an existing mixer window of a device closes it (not the only one).
    const HWND secondFrame = App().Slots()[1].frame->Handle();
    App().OpenDeviceWindow(second, 0, 0);
    Pump();
    EXPECT_FALSE(::IsWindow(secondFrame));
    EXPECT_EQ(App().Slots()[1].doc, nullptr);
    // The only window stays.
    App().OpenDeviceWindow(first, 0, 0);
    Pump();
    EXPECT_NE(App().Slots()[0].frame, nullptr);
}

TEST(DeviceInterfaceFilter, OnlyOwnInterfacesWithinTheBroadcast) {
    struct Case {
        const char* name;
        bool own;
    };
    const Case cases[] = {
        {"\\\\?\\USB#VID_1234&PID_0001#5&1#{x}\\bsmidi1", true},
        {"\\\\?\\ROOT#x#{y}\\BSMIDI1", false},
        {"\\\\?\\USB#VID_7D61&PID_0C01#6&2", true},
        {"\\\\?\\HDAUDIO#speaker", false},
        {"lumbxmidi1", true},
    };
    for (const Case& c : cases) {
        alignas(DEV_BROADCAST_DEVICEINTERFACE_A) char buffer[512] = {};
        auto* b = reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_A*>(buffer);
        b->dbcc_devicetype = DBT_DEVTYP_DEVICEINTERFACE;
        std::snprintf(b->dbcc_name,
                      sizeof(buffer) - offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name), "%s",
                      c.name);
        b->dbcc_size = static_cast<DWORD>(sizeof(buffer));
        EXPECT_EQ(IsOwnDeviceInterface(reinterpret_cast<DEV_BROADCAST_HDR*>(b)), c.own) << c.name;
        // A size that ends before the name does: never read beyond it.
        b->dbcc_size = static_cast<DWORD>(offsetof(DEV_BROADCAST_DEVICEINTERFACE_A, dbcc_name) + 3);
        EXPECT_FALSE(IsOwnDeviceInterface(reinterpret_cast<DEV_BROADCAST_HDR*>(b))) << c.name;
    }
    DEV_BROADCAST_HDR volume{};
    volume.dbch_size = sizeof(volume);
    volume.dbch_devicetype = DBT_DEVTYP_VOLUME;
    EXPECT_FALSE(IsOwnDeviceInterface(&volume));
}

}  // namespace
}  // namespace sv::test
