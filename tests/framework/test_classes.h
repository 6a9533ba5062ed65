/*
 * Gives each stop of the command route a class that logs its own name and the command it took, so
 * the log shows who handled what. IDM_BOTH is in all four maps, while IDM_DOC, IDM_FRAME and
 * IDM_APP each start one stop later. Tests create the objects through NewTestTemplate, clear the
 * log before an action and compare it afterwards. Document, view and frame also log their
 * destruction, which makes its order testable.
 */
#pragma once
// A small application on the framework for the tests: document, view, frame and application
// that write what they handle into one log.

#include <windows.h>

#include <string>
#include <vector>

#include "framework/application.h"
#include "framework/document.h"
#include "test_resource.h"

namespace sv::test {

// Being static in an inline function, the log is one object for all source files that include this
// header, created on first use.
inline std::vector<std::string>& Log() {
    static std::vector<std::string> log;
    return log;
}

// Runs the messages that are waiting, for up to the given time.
inline void Pump(int ms = 50) {
    // The tick count wraps, so the loop tests the signed difference: with an end of 5 and a
    // current count of 0xFFFFFFFB it is 10, and the loop goes on.
    const DWORD end = ::GetTickCount() + static_cast<DWORD>(ms);
    MSG msg;
    do {
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        ::Sleep(1);
    } while (static_cast<LONG>(end - ::GetTickCount()) > 0);
}

class TestDoc;
// What the document's IDM_MODAL command does (set by the test that uses it).
inline void (*g_onModal)(TestDoc*) = nullptr;

class TestDoc : public Document {
public:
    ~TestDoc() override { Log().push_back("doc deleted"); }
    void OnBoth() { Log().push_back("doc both"); }
    void OnDoc() { Log().push_back("doc doc"); }
    void OnUpdateChecked(CommandUI& ui) { ui.SetCheck(1); }
    // Without a hook the command still counts as handled, but does nothing.
    void OnModal() {
        if (g_onModal != nullptr) g_onModal(this);
    }

protected:
    const MessageMap* GetMessageMap() const override {
        static constexpr MessageMapEntry kEntries[] = {
            OnCommand<IDM_BOTH, &TestDoc::OnBoth>(),
            OnCommand<IDM_DOC, &TestDoc::OnDoc>(),
            OnCommand<IDM_MODAL, &TestDoc::OnModal>(),
            OnUpdate<IDM_CHECKED, &TestDoc::OnUpdateChecked>(),
        };
        // Chains to the base class's map for ids not listed here. The call must be qualified, or
        // it would call this override again. Both tables are static because the returned pointer
        // outlives the call.
        static const MessageMap kMap{Document::GetMessageMap(), kEntries};
        return &kMap;
    }
};

class TestView : public View {
public:
    ~TestView() override { Log().push_back("view deleted"); }
    void OnBoth() { Log().push_back("view both"); }
    void OnUpdateDisabled(CommandUI& ui) { ui.Enable(false); }
    void OnUpdateRenamed(CommandUI& ui) { ui.SetText("New text"); }
    void OnUpdateDeleted(CommandUI& ui) { ui.Delete(); }

protected:
    const MessageMap* GetMessageMap() const override {
        static constexpr MessageMapEntry kEntries[] = {
            OnCommand<IDM_BOTH, &TestView::OnBoth>(),
            OnUpdate<IDM_DISABLED, &TestView::OnUpdateDisabled>(),
            OnUpdate<IDM_RENAMED, &TestView::OnUpdateRenamed>(),
            OnUpdate<IDM_DELETED, &TestView::OnUpdateDeleted>(),
        };
        static const MessageMap kMap{View::GetMessageMap(), kEntries};
        return &kMap;
    }
};

// Its IDM_BOTH and IDM_DOC handlers are there to show up in the log if routing passes over the
// view or document.
class TestFrame : public FrameWindow {
public:
    ~TestFrame() override { Log().push_back("frame deleted"); }
    void OnBoth() { Log().push_back("frame both"); }
    void OnDoc() { Log().push_back("frame doc"); }
    void OnFrame() { Log().push_back("frame frame"); }

protected:
    const MessageMap* GetMessageMap() const override {
        static constexpr MessageMapEntry kEntries[] = {
            OnCommand<IDM_BOTH, &TestFrame::OnBoth>(),
            OnCommand<IDM_DOC, &TestFrame::OnDoc>(),
            OnCommand<IDM_FRAME, &TestFrame::OnFrame>(),
        };
        static const MessageMap kMap{FrameWindow::GetMessageMap(), kEntries};
        return &kMap;
    }
};

class TestApp : public Application {
public:
    TestApp() { SetTitle("Framework Test"); }
    void OnBoth() { Log().push_back("app both"); }
    void OnDoc() { Log().push_back("app doc"); }
    void OnFrame() { Log().push_back("app frame"); }
    void OnApp() { Log().push_back("app app"); }

    // Opens no file: it records the path and returns what the test has chosen, null standing for a
    // failed open.
    Document* OpenDocumentFile(const char* path) override {
        Log().push_back(std::string("open ") + path);
        return openResult;
    }
    // Not owned; a test that sets it must keep the document alive while it is in use.
    Document* openResult = nullptr;

protected:
    const MessageMap* GetMessageMap() const override {
        static constexpr MessageMapEntry kEntries[] = {
            OnCommand<IDM_BOTH, &TestApp::OnBoth>(),
            OnCommand<IDM_DOC, &TestApp::OnDoc>(),
            OnCommand<IDM_FRAME, &TestApp::OnFrame>(),
            OnCommand<IDM_APP, &TestApp::OnApp>(),
        };
        static const MessageMap kMap{Application::GetMessageMap(), kEntries};
        return &kMap;
    }
};

inline DocumentTemplate* NewTestTemplate() {
    return new DocumentTemplate(IDR_TEST_FRAME, NewDocument<TestDoc>, NewFrame<TestFrame>,
                                NewView<TestView>);
}

}  // namespace sv::test
