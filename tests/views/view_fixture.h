#pragma once
// What the mixer view's tests share: a window side that fits nothing, and the device lookup the
// view asks on every poll and message, answering whatever model a test has put there.

#include "views/view_function.h"

namespace view_test {

class FakeHost : public sv::FunctionHost {
public:
    int FitFrameToContent(int, int, int) override { return 1; }
    void OpenChannelLayout(int, int) override {}
};

// What the view's device lookup answers (null: the device is gone).
inline CDevSettings* g_LookupAnswer = nullptr;
inline CDevSettings* Lookup(const char*) {
    return g_LookupAnswer;
}

}  // namespace view_test
