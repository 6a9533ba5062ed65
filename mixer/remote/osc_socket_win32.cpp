// The OSC sockets on Winsock. The receive socket reports readable data to a hidden message-only
// window with WSAAsyncSelect, so reading happens on the thread that made the window (the GUI
// thread) through its message loop and never blocks: the socket is non-blocking from then on.

#include <winsock2.h>
// after winsock2.h
#include <windows.h>
#include <ws2tcpip.h>

#include <cstring>

#include "remote/osc_socket.h"

namespace osc_socket {
namespace {

constexpr UINT kSocketMessage = WM_APP + 0x05C;
constexpr char kWindowClass[] = "SonvistaOscSocketWindow";

LRESULT CALLBACK SocketWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == kSocketMessage) {
        auto* connection =
            reinterpret_cast<COscConnection*>(GetWindowLongPtrA(window, GWLP_USERDATA));
        // Any event on the socket, an error included, is answered by reading what waits; a
        // failed read costs that datagram only.
        if (connection != nullptr && WSAGETSELECTEVENT(lParam) == FD_READ)
            connection->ReadWaiting();
        (void)wParam;
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

bool RegisterWindowClass() {
    static const bool registered = [] {
        WNDCLASSA wc{};
        wc.lpfnWndProc = SocketWindowProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kWindowClass;
        return RegisterClassA(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    }();
    return registered;
}

SOCKET Raw(Socket s) {
    return static_cast<SOCKET>(s);
}

}  // namespace

int Startup() {
    static const int started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0 ? 1 : 0;
    }();
    return started;
}

Socket CreateDatagram() {
    const SOCKET s = socket(PF_INET, SOCK_DGRAM, 0);
    return s == INVALID_SOCKET ? kNoSocket : static_cast<Socket>(s);
}

int SetKeepAlive(Socket s) {
    const BOOL on = TRUE;
    return setsockopt(Raw(s), SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on),
                      sizeof(on)) == 0;
}

int Connect(Socket s, std::uint32_t address, std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = address;
    if (connect(Raw(s), reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0) return 0;
    // The tick sends on it and must never wait: a datagram that finds no room is dropped.
    u_long nonBlocking = 1;
    return ioctlsocket(Raw(s), FIONBIO, &nonBlocking) == 0;
}

int BindAny(Socket s, std::uint16_t port) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    return bind(Raw(s), reinterpret_cast<const sockaddr*>(&at), sizeof(at)) == 0;
}

void CloseSocket(Socket s) {
    if (s != kNoSocket) closesocket(Raw(s));
}

void SendOn(Socket s, const void* data, int length) {
    (void)send(Raw(s), static_cast<const char*>(data), length, 0);
}

int ReceiveFrom(Socket s, std::uint8_t* buffer, int capacity, std::uint32_t* fromAddress) {
    sockaddr_in from{};
    int fromLength = sizeof(from);
    const int n = recvfrom(Raw(s), reinterpret_cast<char*>(buffer), capacity, 0,
                           reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (fromAddress != nullptr)
        *fromAddress = from.sin_family == AF_INET ? from.sin_addr.s_addr : 0;
    if (n != SOCKET_ERROR) return n;
    const int error = WSAGetLastError();
    if (error == WSAEWOULDBLOCK) return kWouldBlock;
    // A longer datagram fills the buffer with its first bytes and reports this code.
    if (error == WSAEMSGSIZE) return capacity;
    return kError;
}

std::uintptr_t StartNotifications(Socket s, COscConnection* connection) {
    if (!RegisterWindowClass()) return 0;
    HWND window = CreateWindowExA(0, kWindowClass, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    if (window == nullptr) return 0;
    SetWindowLongPtrA(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(connection));
    if (WSAAsyncSelect(Raw(s), window, kSocketMessage, FD_READ) != 0) {
        DestroyWindow(window);
        return 0;
    }
    return reinterpret_cast<std::uintptr_t>(window);
}

void StopNotifications(Socket s, std::uintptr_t window) {
    WSAAsyncSelect(Raw(s), reinterpret_cast<HWND>(window), 0, 0);
    // Notifications still queued go to a window that no longer exists and are dropped.
    if (window != 0) DestroyWindow(reinterpret_cast<HWND>(window));
}

int Pump(Socket, COscConnection*, int timeoutMs) {
    const DWORD end = GetTickCount() + static_cast<DWORD>(timeoutMs < 0 ? 0 : timeoutMs);
    int handled = 0;
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
            ++handled;
        }
        const DWORD now = GetTickCount();
        if (handled > 0 || static_cast<LONG>(end - now) <= 0) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, end - now, QS_ALLINPUT);
    }
    return handled;
}

}  // namespace osc_socket
