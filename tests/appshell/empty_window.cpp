// The empty Windows program the mixer application's start and exit are measured against: it
// shows one window and ends when the window is closed.
//   empty_window          shows the window "Sonvista Empty Window" and runs until it is closed;
//   empty_window close    asks that window to close (posts WM_CLOSE), as the measurement's
//                         exit command.

#include <windows.h>

#include <cstring>

namespace {

constexpr char kClassName[] = "SonvistaEmptyWindow";

LRESULT CALLBACK WindowProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_DESTROY) {
        ::PostQuitMessage(0);
        return 0;
    }
    return ::DefWindowProcA(hwnd, msg, wp, lp);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], "close") == 0) {
        HWND window = nullptr;
        for (int i = 0; i < 600 && window == nullptr; ++i) {
            window = ::FindWindowA(kClassName, nullptr);
            if (window == nullptr) ::Sleep(100);
        }
        return window != nullptr && ::PostMessageA(window, WM_CLOSE, 0, 0) ? 0 : 1;
    }
    WNDCLASSA wc{};
    wc.lpfnWndProc = WindowProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = kClassName;
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
    if (::RegisterClassA(&wc) == 0) return 1;
    HWND hwnd = ::CreateWindowExA(0, kClassName, "Sonvista Empty Window", WS_OVERLAPPEDWINDOW, 100,
                                  100, 400, 300, nullptr, nullptr, wc.hInstance, nullptr);
    if (hwnd == nullptr) return 1;
    ::ShowWindow(hwnd, SW_SHOW);
    ::UpdateWindow(hwnd);
    MSG msg;
    while (::GetMessageA(&msg, nullptr, 0, 0) > 0) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
    return 0;
}
