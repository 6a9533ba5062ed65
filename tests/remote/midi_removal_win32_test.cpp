// The removal watch of the Windows MIDI backend: its window lives on the backend's notification
// thread, a removal query closes the port and lets go of the device file, and the window goes
// with the watch.

#include <windows.h>
// after windows.h
#include <dbt.h>

#include <gtest/gtest.h>

#include <string>

#include "midi_fake_backend.h"
#include "remote/midi_port.h"

namespace {

// The fake's devices, with the system's removal watch.
class WatchingBackend : public midi_test::FakeMidiBackend {
public:
    void* WatchDevice(const char* path, sv::MidiRemovalFn callback, void* context) override {
        return sv::SystemMidiBackend()->WatchDevice(path, callback, context);
    }
    void UnwatchDevice(void* watch) override { sv::SystemMidiBackend()->UnwatchDevice(watch); }
};

template <class Done>
bool WaitFor(Done done) {
    for (int i = 0; i < 2000; ++i) {
        if (done()) return true;
        Sleep(1);
    }
    return false;
}

TEST(MidiRemovalWindow, LivesOnItsOwnThreadAndClosesThePortOnAQuery) {
    char folder[MAX_PATH] = {};
    ASSERT_NE(0u, GetTempPathA(sizeof(folder), folder));
    const std::string path = std::string(folder) + "sonvista_midi_removal_test.dev";
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    CloseHandle(file);

    WatchingBackend backend;
    midi_test::ScopedBackend scoped(&backend);
    CMidiPort port;
    ASSERT_EQ(1, port.Open("Surface", "Surface", path.c_str(), nullptr, nullptr));
    HWND window = nullptr;
    ASSERT_TRUE(WaitFor([&] {
        window = FindWindowA("Sonvista FX MIDI Dev Callback Class", "Sonvista MIDI Dev Remove");
        return window != nullptr;
    }));
    EXPECT_NE(GetCurrentThreadId(), GetWindowThreadProcessId(window, nullptr))
        << "made on the notification thread, not the opener's";
    EXPECT_FALSE(DeleteFileA(path.c_str())) << "the device file is held open";

    EXPECT_EQ(TRUE, SendMessageA(window, WM_DEVICECHANGE, DBT_DEVICEQUERYREMOVE, 0));
    EXPECT_EQ(MIDI_PORT_CLOSED, port.GetState());
    EXPECT_EQ(MIDI_REMOVAL_BLOCK_TICKS, port.RemovalBlock());
    EXPECT_TRUE(WaitFor([&] { return IsWindow(window) == FALSE; })) << "the window goes too";
    EXPECT_TRUE(DeleteFileA(path.c_str())) << "and the device file was let go";
}

}  // namespace
