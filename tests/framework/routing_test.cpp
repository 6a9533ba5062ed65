// Command routing (view, document, frame, application), menu update handlers, accelerators,
// the document template and the frame's title rule.

#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screenshot.h"
#include "test_classes.h"

namespace sv::test {
namespace {

// Builds a document, frame and view through a template, drives the frame with window messages and
// reads the outcome from the shared log, menu state, window text and watches. SetUp leaves the
// frame hidden and the log empty, so what a test finds in the log comes from its own actions. The
// application is a member and so outlives the frame, which TearDown destroys. Some tests destroy
// the frame or replace the document, after which frame_ or doc_ dangles; TearDown therefore asks
// the watch whether the frame still exists.
class RoutingTest : public ::testing::Test {
protected:
    void SetUp() override {
        Log().clear();
        app_.AddDocTemplate(NewTestTemplate());
        tmpl_ = app_.GetDocTemplate(0);
        doc_ = tmpl_->CreateNewDocument();
        frame_ = tmpl_->CreateNewFrame(doc_, nullptr);
        // A fatal failure here skips the test body, but TearDown still runs and finds the watch
        // empty.
        ASSERT_NE(frame_, nullptr);
        frameWatch_ = Watch<FrameWindow>(frame_);
        tmpl_->InitialUpdateFrame(frame_, doc_, FALSE);  // shown only where a test needs it
        Log().clear();
    }
    void TearDown() override {
        if (FrameWindow* frame = frameWatch_.Get()) ::DestroyWindow(frame->Handle());
        // Dispatches messages still waiting, so they do not run in the middle of the next test.
        Pump(10);
    }

    HMENU Popup(int index) { return ::GetSubMenu(::GetMenu(frame_->Handle()), index); }
    // Opens a menu as the system does: the frame gets WM_INITMENUPOPUP.
    void OpenMenu(HMENU popup) {
        ::SendMessageA(frame_->Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0);
    }
    // A missing item gives "", since the buffer starts empty; text beyond 127 characters is cut.
    std::string Text(HMENU menu, UINT id) {
        char text[128] = "";
        ::GetMenuStringA(menu, id, text, sizeof(text), MF_BYCOMMAND);
        return text;
    }
    // A missing item gives -1, which has every flag bit set, so a flag test alone cannot tell it
    // from an item with that flag.
    UINT State(HMENU menu, UINT id) { return ::GetMenuState(menu, id, MF_BYCOMMAND); }

    TestApp app_;
    DocumentTemplate* tmpl_ = nullptr;
    Document* doc_ = nullptr;
    FrameWindow* frame_ = nullptr;
    Watch<FrameWindow> frameWatch_;
};

TEST_F(RoutingTest, TemplateMakesDocumentFrameAndViewFromTheResource) {
    EXPECT_NE(::GetMenu(frame_->Handle()), nullptr);
    View* view = frame_->GetActiveView();
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(::GetDlgCtrlID(view->Handle()), static_cast<int>(kIdMainPane));
    EXPECT_EQ(view->GetDocument(), doc_);
    EXPECT_EQ(view->GetParentFrame(), frame_);
    EXPECT_EQ(doc_->ViewCount(), 1);
    EXPECT_EQ(frame_->GetActiveDocument(), doc_);
    EXPECT_FALSE(::IsWindowVisible(frame_->Handle()));
    frame_->ActivateFrame();
    EXPECT_TRUE(::IsWindowVisible(frame_->Handle()));
    ::SetWindowPos(frame_->Handle(), nullptr, 20, 20, 420, 260, SWP_NOZORDER);
    // The picture is for a person to look at: nothing compares it, and failing to save it does not
    // fail the test.
    SaveWindowPicture(frame_->Handle(), "framework_frame.bmp");
    EXPECT_EQ(tmpl_->DocumentCount(), 1);
}

// The handlers overlap on purpose, so a single log entry proves both who came first and that
// routing stopped there. IDM_DOC, for example, has handlers in document, frame and application,
// yet only "doc doc" may appear.
TEST_F(RoutingTest, CommandsGoToViewDocumentFrameApplicationInThatOrder) {
    struct Case {
        UINT id;
        const char* handler;  // null: nobody took it
    };
    const Case cases[] = {
        {IDM_BOTH, "view both"}, {IDM_DOC, "doc doc"},  {IDM_FRAME, "frame frame"},
        {IDM_APP, "app app"},    {IDM_NOBODY, nullptr},
    };
    for (const Case& c : cases) {
        Log().clear();
        ::SendMessageA(frame_->Handle(), WM_COMMAND, MAKEWPARAM(c.id, 0), 0);
        if (c.handler == nullptr) {
            EXPECT_TRUE(Log().empty()) << c.id;
        } else {
            EXPECT_EQ(Log(), std::vector<std::string>{c.handler}) << c.id;
        }
    }
}

// The message arrives at a child window here, so the frame and application must be reached from
// below as well.
TEST_F(RoutingTest, CommandReachingTheViewWindowTakesTheSameRoute) {
    // A menu tracked by the view sends its command to the view's own window.
    const struct {
        UINT id;
        const char* handler;
    } cases[] = {{IDM_BOTH, "view both"},
                 {IDM_DOC, "doc doc"},
                 {IDM_FRAME, "frame frame"},
                 {IDM_APP, "app app"}};
    for (const auto& c : cases) {
        Log().clear();
        ::SendMessageA(frame_->GetActiveView()->Handle(), WM_COMMAND, MAKEWPARAM(c.id, 0), 0);
        EXPECT_EQ(Log(), std::vector<std::string>{c.handler}) << c.id;
    }
}

TEST_F(RoutingTest, UpdateHandlersRunWhenTheMenuOpens) {
    HMENU options = Popup(1);
    OpenMenu(options);
    EXPECT_TRUE(State(options, IDM_CHECKED) & MF_CHECKED);          // document
    EXPECT_TRUE(State(options, IDM_DISABLED) & MF_GRAYED);          // view
    EXPECT_EQ(Text(options, IDM_RENAMED), "New text");              // view
    EXPECT_EQ(State(options, IDM_DELETED), static_cast<UINT>(-1));  // deleted
    // The walk went on past the deleted item: the last item is still there and untouched.
    EXPECT_EQ(::GetMenuItemCount(options), 4);
    // Deleting an item shifts those behind it: five items become four, and IDM_NOBODY moves from
    // position 4 to 3. A walk that kept the old count or stepped on after the deletion would
    // overrun or miss it.
    EXPECT_EQ(::GetMenuItemID(options, 3), static_cast<UINT>(IDM_NOBODY));
    EXPECT_FALSE(State(options, IDM_NOBODY) & MF_GRAYED);
}

// The high word of lParam marks the window menu. The popup is the same as in the test above, so
// the flag alone makes the difference and the resource's text stays.
TEST_F(RoutingTest, SystemMenuSkipsUpdateHandlers) {
    HMENU options = Popup(1);
    ::SendMessageA(frame_->Handle(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(options),
                   MAKELPARAM(0, TRUE));
    EXPECT_EQ(Text(options, IDM_RENAMED), "Old text");
}

// The key is aimed at the view, yet the accelerator belongs to the frame, so the lookup has to
// climb from the message's window. The log is read without pumping, which requires the command to
// be carried out before PreTranslateMessage returns.
TEST_F(RoutingTest, AcceleratorsOfTheFrameBecomeRoutedCommands) {
    View* view = frame_->GetActiveView();
    MSG msg = {};
    msg.hwnd = view->Handle();
    msg.message = WM_KEYDOWN;
    msg.wParam = 'M';
    EXPECT_TRUE(app_.PreTranslateMessage(&msg));
    EXPECT_EQ(Log(), std::vector<std::string>{"doc doc"});
    // A key without an accelerator is left for dispatch.
    Log().clear();
    msg.wParam = 'Q';
    EXPECT_FALSE(app_.PreTranslateMessage(&msg));
    EXPECT_TRUE(Log().empty());
}

TEST_F(RoutingTest, TitleRule) {
    char title[256];
    ::GetWindowTextA(frame_->Handle(), title, sizeof(title));
    EXPECT_STREQ(title, "Framework Test");  // no document title yet
    // Setting the title must refresh the caption by itself; the test makes no update call before
    // reading it.
    doc_->SetTitle("Studio");
    ::GetWindowTextA(frame_->Handle(), title, sizeof(title));
    EXPECT_STREQ(title, "Studio - Framework Test");
    frame_->OnUpdateFrameTitle(FALSE);
    ::GetWindowTextA(frame_->Handle(), title, sizeof(title));
    EXPECT_STREQ(title, "Framework Test");
    // The flag is the framework's: it never reaches the window's style.
    EXPECT_TRUE(frame_->AddToTitle());
    EXPECT_EQ(::GetWindowLongA(frame_->Handle(), GWL_STYLE) & kFrameAddToTitle, 0);
}

// The document goes first because it loses its last view. The test classes log at the start of
// their destructors, so this order also shows that the document is gone before the view's
// destruction begins.
TEST_F(RoutingTest, DestroyingTheFrameFreesViewAndDocumentAfterTheirWindows) {
    const Watch<Document> doc(doc_);
    const Watch<View> view(frame_->GetActiveView());
    ::DestroyWindow(frame_->Handle());
    EXPECT_FALSE(doc);
    EXPECT_FALSE(view);
    EXPECT_EQ(tmpl_->DocumentCount(), 0);
    EXPECT_EQ(Log(), (std::vector<std::string>{"doc deleted", "view deleted", "frame deleted"}));
}

TEST_F(RoutingTest, ClosingAsksTheDocument) {
    class RefusingDoc : public TestDoc {
    public:
        BOOL CanCloseFrame(FrameWindow*) override { return refuse ? FALSE : TRUE; }
        bool refuse = true;
    };
    // Not deleted by the test: a document goes with its last view, as the first one does below.
    // From the AddView call on, doc_ must not be used.
    auto* doc = new RefusingDoc;
    View* view = frame_->GetActiveView();
    doc->AddView(view);  // the first document loses its only view and goes
    EXPECT_EQ(Log(), std::vector<std::string>{"doc deleted"});
    ::SendMessageA(frame_->Handle(), WM_CLOSE, 0, 0);
    EXPECT_TRUE(::IsWindow(frame_->Handle()));
    doc->refuse = false;
    // Taken beforehand because the frame object may no longer exist after a close that succeeds.
    const HWND hwnd = frame_->Handle();
    ::SendMessageA(hwnd, WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindow(hwnd));
}

TEST_F(RoutingTest, RecentFileListShowsInTheMenuAndOpensEntries) {
    HMENU file = Popup(0);
    HMENU last = ::GetSubMenu(file, 6);
    ASSERT_NE(last, nullptr);
    OpenMenu(last);
    EXPECT_EQ(Text(last, IDM_RECENT), "Recent File");
    EXPECT_TRUE(State(last, IDM_RECENT) & MF_GRAYED);

    // The newest entry comes first, so b&c gets IDM_RECENT and a gets IDM_RECENT + 1. The
    // ampersand in the path is doubled to show as a character, while the one before the number
    // marks the access key.
    app_.AddToRecentFileList("C:\\a.svws");
    app_.AddToRecentFileList("C:\\b&c.svws");
    OpenMenu(last);
    EXPECT_EQ(::GetMenuItemCount(last), 2);
    EXPECT_EQ(Text(last, IDM_RECENT), "&1 C:\\b&&c.svws");
    EXPECT_EQ(Text(last, IDM_RECENT + 1), "&2 C:\\a.svws");
    EXPECT_FALSE(State(last, IDM_RECENT) & MF_GRAYED);
    OpenMenu(last);  // opening again does not add items twice
    EXPECT_EQ(::GetMenuItemCount(last), 2);

    // An entry that cannot be opened leaves the list.
    ::SendMessageA(frame_->Handle(), WM_COMMAND, IDM_RECENT + 1, 0);
    EXPECT_EQ(Log(), std::vector<std::string>{"open C:\\a.svws"});
    // Fatal on failure, because Get(0) below needs an entry. TestApp returned null for a.svws,
    // which counts as a failed open and removes it.
    ASSERT_EQ(app_.RecentFiles().Count(), 1);
    EXPECT_STREQ(app_.RecentFiles().Get(0), "C:\\b&c.svws");
    // One that opens stays.
    app_.openResult = doc_;
    ::SendMessageA(frame_->Handle(), WM_COMMAND, IDM_RECENT, 0);
    EXPECT_EQ(app_.RecentFiles().Count(), 1);
    app_.openResult = nullptr;
}

}  // namespace
}  // namespace sv::test
