#pragma once
// Registry fixtures of the ASIO tests: a driver list of this test program's own under
// HKEY_LOCAL_MACHINE, classes under HKEY_CLASSES_ROOT, and the stand-in driver loaded and
// registered as a driver registers itself.

#include <windows.h>

#include <string>

#include "simdev/asio_standin/asio_standin_control.h"

namespace sv {

// A driver list key of this process ("software\sonvista-tests\asio-<pid>-<n>"), removed with the
// object, and the classes the test registers.
class TestDriverRegistry {
public:
    TestDriverRegistry();
    ~TestDriverRegistry();
    const char* Root() const { return root_.c_str(); }
    // One subkey of the list; a null value is left out.
    void AddDriver(const char* key, const char* clsid, const char* description);
    // A class with the given server path (null: the class without its server key).
    void AddClass(const char* clsid, const char* serverPath);

private:
    std::string root_;
    std::string classes_[16];
    int classCount_ = 0;
};

// The stand-in driver DLL, loaded into this process and registered.
struct Standin {
    HMODULE module = nullptr;
    StandinConfigureFn configure = nullptr;
    StandinStatusFn status = nullptr;
    StandinRecordedFn recorded = nullptr;
    StandinClearRecordFn clearRecord = nullptr;
    StandinChangeRateFn changeRate = nullptr;
    StandinRequestResetFn requestReset = nullptr;

    // 1 when the DLL loaded, registered and gave every export.
    int Load();
    StandinStatus Status() const {
        StandinStatus s;
        status(&s);
        return s;
    }
};

// This test program's own file, a file that exists but is no COM server.
std::string OwnPath();

}  // namespace sv
