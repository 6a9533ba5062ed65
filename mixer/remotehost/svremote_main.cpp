// svremote: the device models and their OSC remotes on a real message loop, so that OSC can be
// used and tested before the application shell exists. Windows: the slots' sockets report to
// hidden windows of this thread, and the loop below delivers their datagrams. Host tree: the
// loop reads the sockets itself.
//
// It ends when its standard input ends (Ctrl+D, or a test closing the pipe) or after --seconds.
// A test may press the front-panel keys of a simulated device through it ("key DEVICE KEY
// down|up", one a line).

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#endif

#include "remotehost/remote_host.h"

namespace {

std::atomic<int> g_stop{0};
// The host the input watcher presses keys on; cleared (under the lock) before the host goes, so
// that a key line read as --seconds ends never reaches a host that is gone.
std::mutex g_hostMutex;
sv::remotehost::CRemoteHost* g_host = nullptr;

#ifdef _WIN32
DWORD g_mainThread = 0;
#endif

void RequestStop() {
    g_stop.store(1);
#ifdef _WIN32
    PostThreadMessageA(g_mainThread, WM_QUIT, 0, 0);
#endif
}

// Standard input: key lines until it ends; blank lines are ignored, any other line is answered
// with what is expected.
void WatchInput() {
    char line[256];
    while (std::fgets(line, sizeof(line), stdin) != nullptr) {
        const bool whole = std::strchr(line, '\n') != nullptr;
        if (!whole && !std::feof(stdin)) {
            // A line too long for the buffer: skip the rest of it, and refuse it.
            int c = 0;
            while ((c = std::fgetc(stdin)) != EOF && c != '\n') {
            }
            line[0] = 'x';
        }
        if (std::strspn(line, " \t\r\n") == std::strlen(line)) continue;
        sv::remotehost::KeyLine key;
        char error[200] = {};
        std::lock_guard<std::mutex> lock(g_hostMutex);
        if (g_host == nullptr) break;
        if (sv::remotehost::ParseKeyLine(line, &key, error, sizeof(error)) != 0 &&
            g_host->PressSimulatedKey(key, error, sizeof(error)) != 0) {
            std::printf("svremote: key %d %d %s\n", key.device, key.key,
                        key.down != 0 ? "down" : "up");
        } else {
            std::printf("%s\n", error);
        }
    }
    RequestStop();
}

#ifdef _WIN32
void RunLoop(sv::remotehost::CRemoteHost&, int seconds) {
    if (seconds > 0) SetTimer(nullptr, 0, static_cast<UINT>(seconds) * 1000u, nullptr);
    MSG msg;
    while (g_stop.load() == 0 && GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // The time limit is the only timer of this thread without a window.
        if (msg.message == WM_TIMER && msg.hwnd == nullptr) break;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}
#else
void RunLoop(sv::remotehost::CRemoteHost& host, int seconds) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (g_stop.load() == 0) {
        if (seconds > 0 && std::chrono::steady_clock::now() >= end) break;
        host.PumpReceive(5);
    }
}
#endif

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    sv::remotehost::Options options;
    char error[300] = {};
    if (sv::remotehost::ParseOptions(argc, argv, &options, error, sizeof(error)) == 0) {
        std::fprintf(stderr, "%s\n%s", error, sv::remotehost::kUsage);
        return 2;
    }
#ifdef _WIN32
    g_mainThread = GetCurrentThreadId();
    // Makes the thread's message queue before anyone can post to it.
    MSG peek;
    PeekMessageA(&peek, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
#endif
    int result = 0;
    {
        sv::remotehost::CRemoteHost host;
        if (host.Start(options, stdout) != 0) {
            std::printf("svremote: ready\n");
            {
                std::lock_guard<std::mutex> lock(g_hostMutex);
                g_host = &host;
            }
            std::thread watcher(WatchInput);
            watcher.detach();
            RunLoop(host, options.seconds);
            {
                std::lock_guard<std::mutex> lock(g_hostMutex);
                g_host = nullptr;
            }
            host.Stop();
            if (options.printGains != 0) host.PrintDeviceGains(stdout);
            std::printf("svremote: stopped\n");
        } else {
            result = 1;
        }
    }  // every device tick stops here
    std::fflush(stdout);
    // The input watcher may still wait in its read; ending here skips joining it.
    std::_Exit(result);
}
