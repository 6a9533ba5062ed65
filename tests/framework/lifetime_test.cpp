// Lifetimes and the run loop: window objects freed only after their window is gone and after
// their own handlers returned, the view's hook that sees every message first, and the run loop
// that ends with the main window (whichever window is main at the time).

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/window.h"
#include "test_classes.h"

namespace sv::test {
namespace {

// Private messages for these tests: the first makes a window destroy itself from inside its own
// handler, the second is a probe whose answer shows which stage of the dispatch handled it.
constexpr UINT kMsgDestroySelf = WM_APP + 1;
constexpr UINT kMsgProbe = WM_APP + 2;

// Reports its own deletion through the log and through a flag that belongs to the test, because
// the object cannot be asked once it is gone. The flag has to outlive the object.
class SelfDestroyingWindow : public Window {
public:
    explicit SelfDestroyingWindow(bool* deleted) : deleted_(deleted) {}
    ~SelfDestroyingWindow() override {
        Log().push_back("deleted");
        *deleted_ = true;
    }
    int afterDestroy = 0;

protected:
    const MessageMap* GetMessageMap() const override {
        static constexpr MessageMapEntry kEntries[] = {
            OnMessage<kMsgDestroySelf, &SelfDestroyingWindow::OnDestroySelf>(),
            OnMessage<WM_NCDESTROY, &SelfDestroyingWindow::OnNcDestroy>(),
        };
        static const MessageMap kMap{Window::GetMessageMap(), kEntries};
        return &kMap;
    }
    LRESULT OnDestroySelf(WPARAM, LPARAM) {
        const Watch<Window> self(this);
        // Destroying the window sends WM_NCDESTROY at once, so OnNcDestroy runs nested in this
        // call and has logged its entry before the next line.
        DestroyWindow();
        // The watch already says gone although the object still exists; it follows the end of the
        // window's life, not the release of the memory.
        Log().push_back(self ? "still watched" : "watch says gone");
        // The object is still there while its handler runs.
        afterDestroy = 1;
        Log().push_back(*deleted_ ? "handler after delete" : "handler ends");
        // Reaches the sender only if the handler runs to its end, so the test checks for this 7.
        return 7;
    }
    LRESULT OnNcDestroy(WPARAM wp, LPARAM lp) {
        // Logged before the message is passed on, so the entry stands ahead of anything the
        // default handling sets off.
        Log().push_back("ncdestroy");
        return CallDefault(WM_NCDESTROY, wp, lp);
    }

private:
    bool* deleted_;
};

TEST(Lifetime, WindowObjectGoesAfterItsLastMessageAndAfterItsRunningHandler) {
    Log().clear();
    bool deleted = false;
    auto* w = new SelfDestroyingWindow(&deleted);
    ASSERT_TRUE(w->Create(0, nullptr, "self", WS_OVERLAPPED, 0, 0, 100, 100, nullptr, nullptr));
    // From here the object frees itself, so it must come from new and the test must not delete it.
    // After kMsgDestroySelf w may not be used, which is why the handle is copied first.
    w->SetAutoDelete(true);
    const HWND hwnd = w->Handle();
    EXPECT_EQ(Window::FromHandle(hwnd), w);
    EXPECT_EQ(::SendMessageA(hwnd, kMsgDestroySelf, 0, 0), 7);
    // Already true when SendMessageA returns: the deletion happens as the outermost handler
    // unwinds and needs no further turn of a message loop.
    EXPECT_TRUE(deleted);
    EXPECT_FALSE(::IsWindow(hwnd));
    EXPECT_EQ(Log(), (std::vector<std::string>{"ncdestroy", "watch says gone", "handler ends",
                                               "deleted"}));
}

TEST(Lifetime, ObjectWithoutAutoDeleteOutlivesItsWindowAndTakesItAlongWhenFirst) {
    Log().clear();
    bool deleted = false;
    {
        // On the stack, so auto-delete has to stay off. Destroying the window only clears
        // Handle(), and the object goes at the end of the block.
        SelfDestroyingWindow w(&deleted);
        ASSERT_TRUE(w.Create(0, nullptr, "kept", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr));
        ::DestroyWindow(w.Handle());
        EXPECT_FALSE(deleted);
        EXPECT_EQ(w.Handle(), nullptr);
    }
    EXPECT_TRUE(deleted);
    // deleted is still true from the first half, so from here the log carries the check.
    auto* w = new SelfDestroyingWindow(&deleted);
    ASSERT_TRUE(w->Create(0, nullptr, "kept", WS_OVERLAPPED, 0, 0, 50, 50, nullptr, nullptr));
    const HWND hwnd = w->Handle();
    // The window goes with the object; no message reaches the half-destroyed object.
    Log().clear();
    delete w;
    EXPECT_FALSE(::IsWindow(hwnd));
    // An "ncdestroy" entry would mean that WM_NCDESTROY had still been routed to the derived
    // class's handler during destruction.
    EXPECT_EQ(Log(), std::vector<std::string>{"deleted"});
}

TEST(Lifetime, TakenOverControlKeepsItsOwnBehaviour) {
    class Edit : public Window {
    public:
        int chars = 0;

    protected:
        const MessageMap* GetMessageMap() const override {
            static constexpr MessageMapEntry kEntries[] = {OnMessage<WM_CHAR, &Edit::OnChar>()};
            static const MessageMap kMap{Window::GetMessageMap(), kEntries};
            return &kMap;
        }
        LRESULT OnChar(WPARAM wp, LPARAM lp) {
            ++chars;
            // Hands the character to the edit control's own procedure, which inserts it. Without
            // this chars would still reach 2, but the text would stay empty; the test checks both.
            return CallDefault(WM_CHAR, wp, lp);
        }
    };
    Edit edit;
    ASSERT_TRUE(edit.Create(0, "EDIT", "", WS_POPUP, 0, 0, 100, 20, nullptr, nullptr));
    ::SendMessageA(edit.Handle(), WM_CHAR, 'x', 0);
    ::SendMessageA(edit.Handle(), WM_CHAR, 'y', 0);
    char text[8] = "";
    ::GetWindowTextA(edit.Handle(), text, sizeof(text));
    EXPECT_STREQ(text, "xy");
    EXPECT_EQ(edit.chars, 2);
}

// Records what the hook sees and counts what gets past it to the message map. The hook and the map
// give different answers to the probe, so the result tells which of them replied.
class HookView : public TestView {
public:
    Preview mode = Preview::kPass;
    std::vector<UINT> seen;
    int mapCalls = 0;

protected:
    Preview PreviewMessage(UINT msg, WPARAM, LPARAM, LRESULT* result) override {
        seen.push_back(msg);
        // Written in every mode, but it counts only when the hook answers kHandled; for kPass and
        // kDefault the 42 is dropped.
        if (msg == kMsgProbe) *result = 42;
        // Other messages must pass whatever mode says, or the view could not be created and
        // destroyed normally.
        return msg == kMsgProbe ? mode : Preview::kPass;
    }
    const MessageMap* GetMessageMap() const override {
        static constexpr MessageMapEntry kEntries[] = {
            OnMessage<kMsgProbe, &HookView::OnProbe>(),
        };
        static const MessageMap kMap{TestView::GetMessageMap(), kEntries};
        return &kMap;
    }
    LRESULT OnProbe(WPARAM, LPARAM) {
        ++mapCalls;
        return 5;
    }
};

TEST(Lifetime, ViewHookSeesEveryMessageFirstAndDecidesTheRest) {
    TestApp app;
    auto* tmpl = new DocumentTemplate(IDR_TEST_FRAME, NewDocument<TestDoc>, NewFrame<TestFrame>,
                                      NewView<HookView>);
    app.AddDocTemplate(tmpl);
    Document* doc = tmpl->OpenNewDocument(TRUE);
    ASSERT_NE(doc, nullptr);
    // The cast holds because the template was given NewView<HookView> as its view factory.
    auto* view = static_cast<HookView*>(doc->GetView(0));
    // The hook saw the view's creation messages.
    ASSERT_FALSE(view->seen.empty());
    // The hook has to be connected before the window's first message is dispatched, not after
    // creation has finished.
    EXPECT_EQ(view->seen.front(), static_cast<UINT>(WM_NCCREATE));

    const struct {
        Window::Preview mode;  // what the hook answers
        LRESULT result;
        int mapCalls;
    } cases[] = {
        {Window::Preview::kPass, 5, 1},      // on to the map
        {Window::Preview::kHandled, 42, 0},  // the hook's result, nothing else
        {Window::Preview::kDefault, 0, 0},   // map skipped, default handling
    };
    // The three results differ: 5 comes from OnProbe, 42 from the hook and 0 from the default
    // handling of an unknown message. The counter is reset in each round, so it shows whether the
    // map ran for this probe alone.
    for (const auto& c : cases) {
        view->mode = c.mode;
        view->mapCalls = 0;
        EXPECT_EQ(::SendMessageA(view->Handle(), kMsgProbe, 0, 0), c.result);
        EXPECT_EQ(view->mapCalls, c.mapCalls);
    }
    ::DestroyWindow(view->GetParentFrame()->Handle());
}

// A view that finds nothing to show closes its frame as soon as it is activated.
class ClosingView : public TestView {
public:
    void OnActivateView(BOOL activate, View* activated, View* deactivated) override {
        TestView::OnActivateView(activate, activated, deactivated);
        // Deactivation comes through the same method and must not close the frame.
        if (!activate) return;
        Log().push_back("closing");
        ::DestroyWindow(GetParentFrame()->Handle());
        // Uses the object after its window was destroyed, which works only because the view is
        // kept until the activation call returns.
        Log().push_back(Handle() == nullptr ? "view window gone" : "view window left");
    }
};

TEST(Lifetime, ViewThatDestroysItsFrameOnActivationEndsTheWholeWindowSafely) {
    Log().clear();
    TestApp app;
    auto* tmpl = new DocumentTemplate(IDR_TEST_FRAME, NewDocument<TestDoc>, NewFrame<TestFrame>,
                                      NewView<ClosingView>);
    app.AddDocTemplate(tmpl);
    // The document and frame are made in separate steps, not with OpenNewDocument, so that the
    // watches exist before InitialUpdateFrame activates the view and everything goes.
    Document* doc = tmpl->CreateNewDocument();
    FrameWindow* frame = tmpl->CreateNewFrame(doc, nullptr);
    ASSERT_NE(frame, nullptr);
    const Watch<FrameWindow> frameWatch(frame);
    const Watch<Document> docWatch(doc);
    tmpl->InitialUpdateFrame(frame, doc, TRUE);
    // doc and frame are dangling by now; only the watches may be asked.
    EXPECT_FALSE(frameWatch);
    EXPECT_FALSE(docWatch);
    EXPECT_EQ(tmpl->DocumentCount(), 0);
    // The view and the frame went only after the activation returned.
    EXPECT_EQ(Log(), (std::vector<std::string>{"closing", "doc deleted", "view window gone",
                                               "view deleted", "frame deleted"}));
}

// ---- the run loop

class LoopApp : public TestApp {
public:
    int frames = 1;
    int mainIndex = 0;
    FrameWindow* made[2] = {};
    BOOL InitInstance() override {
        DocumentTemplate* t = NewTestTemplate();
        AddDocTemplate(t);
        for (int i = 0; i < frames; ++i) {
            Document* doc = t->CreateNewDocument();
            made[i] = t->CreateNewFrame(doc, nullptr);
            if (made[i] == nullptr) return FALSE;
            t->InitialUpdateFrame(made[i], doc, FALSE);
        }
        // With no frames there is no main window to set, which is the state the first loop test
        // needs.
        if (frames > 0) SetMainWindow(made[mainIndex]);
        return TRUE;
    }
    int ExitInstance() override {
        Log().push_back("exit");
        return Application::ExitInstance();
    }
};

bool g_timedOut = false;
// Ends a loop that would otherwise run on. The flag is what tells this exit from a regular one.
void CALLBACK LoopTimeout(HWND, UINT, UINT_PTR, DWORD) {
    g_timedOut = true;
    ::PostQuitMessage(1);
}

// Runs the application's loop with a safety timer, so a loop that never ends fails the test.
int RunWithTimeout(Application& app) {
    // Left over from an earlier run otherwise, since the flag is global.
    g_timedOut = false;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 5000, LoopTimeout);
    const int code = app.Run();
    ::KillTimer(nullptr, timer);
    return code;
}

TEST(RunLoop, EndsAtOnceWithoutAMainWindow) {
    Log().clear();
    LoopApp app;
    app.frames = 0;
    // Called directly, because Run starts the loop without it.
    ASSERT_TRUE(app.InitInstance());
    ::PostMessageA(nullptr, WM_NULL, 0, 0);
    // The WM_NULL posted above gives the loop a message to wake on at once, so it does not have to
    // wait for the timer.
    RunWithTimeout(app);
    EXPECT_FALSE(g_timedOut);
    EXPECT_EQ(Log(), std::vector<std::string>{"exit"});
    Pump(10);
}

TEST(RunLoop, EndsWhenTheMainWindowGoesWhicheverItIsThen) {
    Log().clear();
    LoopApp app;
    app.frames = 2;
    ASSERT_TRUE(app.InitInstance());
    // Kept as handles because the frame objects are freed while the loop runs.
    const HWND first = app.made[0]->Handle();
    const HWND second = app.made[1]->Handle();
    app.SetMainWindow(app.made[1]);  // reassigned before the loop runs
    // The first (no longer main) frame goes: the loop runs on and sees the next command.
    ::PostMessageA(first, WM_CLOSE, 0, 0);
    ::PostMessageA(second, WM_COMMAND, IDM_APP, 0);
    ::PostMessageA(second, WM_CLOSE, 0, 0);
    ::PostMessageA(second, WM_COMMAND, IDM_APP, 0);  // never seen: the window is gone
    RunWithTimeout(app);
    EXPECT_FALSE(g_timedOut);
    EXPECT_FALSE(::IsWindow(first));
    EXPECT_FALSE(::IsWindow(second));
    EXPECT_EQ(app.GetMainWindow(), nullptr);
    // "app app" between the two groups shows that the loop survived the first frame. It appears
    // once although the command was posted twice, since the second copy follows the close of its
    // window.
    EXPECT_EQ(Log(),
              (std::vector<std::string>{"doc deleted", "view deleted", "frame deleted", "app app",
                                        "doc deleted", "view deleted", "frame deleted", "exit"}));
}

TEST(RunLoop, FailedStartRunsOnlyTheExitStep) {
    class FailingApp : public LoopApp {
        BOOL InitInstance() override { return FALSE; }
    };
    Log().clear();
    FailingApp app;
    // The override fails the start, so no frame is made and no loop runs, yet ExitInstance is
    // still called.
    EXPECT_EQ(RunApplication(app), 0);
    EXPECT_EQ(Log(), std::vector<std::string>{"exit"});
}

TEST(RunLoop, CommandLineFileIsTheFirstArgumentThatIsNoSwitch) {
    // In the third case prog.exe is passed over as the program name and /x as a switch; the quoted
    // path stays one argument despite its blanks and loses its quotes, and "other" is ignored
    // because a file was already found.
    const struct {
        const char* line;
        const char* file;
    } cases[] = {
        {"prog.exe", ""},
        {"\"C:\\Program Files\\prog.exe\" work.svws", "work.svws"},
        {"prog.exe /x \"C:\\My Files\\a b.svws\" other", "C:\\My Files\\a b.svws"},
        {"prog.exe   -s   ", ""},
    };
    // One object parses all the lines, so the last case also shows that a line without a file
    // clears the path found before it.
    TestApp app;
    for (const auto& c : cases) {
        app.ParseCommandLine(c.line);
        EXPECT_STREQ(app.CommandLineFile(), c.file) << c.line;
    }
}

}  // namespace
}  // namespace sv::test
