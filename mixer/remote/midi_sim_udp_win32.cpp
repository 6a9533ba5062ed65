// The simulated MIDI backend's datagrams on Winsock.

#include <winsock2.h>
// after winsock2.h
#include <windows.h>

#include "remote/midi_sim_udp.h"

namespace sv::sim_udp {
namespace {

// Carries the loopback datagrams through Winsock, which has to be started before a socket can be
// made. Both opening functions therefore call Startup first; it makes one attempt and keeps the
// result, so a failed start fails later openings too. The sockets then hold their settings
// themselves: a read timeout on the receiver, a fixed peer and non-blocking mode on the sender.
bool Startup() {
    static const bool started = [] {
        WSADATA data{};
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<u_short>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

}  // namespace

Socket OpenReceiver(int port, int timeoutMs) {
    if (!Startup()) return kNoSocket;
    const SOCKET s = socket(PF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) return kNoSocket;
    const sockaddr_in at = Loopback(port);
    // Winsock takes this timeout as a DWORD of milliseconds, not as a timeval.
    const DWORD timeout = static_cast<DWORD>(timeoutMs);
    if (bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof(at)) != 0 ||
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout),
                   sizeof(timeout)) != 0) {
        closesocket(s);
        return kNoSocket;
    }
    return static_cast<Socket>(s);
}

Socket OpenSender(int port) {
    if (!Startup()) return kNoSocket;
    const SOCKET s = socket(PF_INET, SOCK_DGRAM, 0);
    if (s == INVALID_SOCKET) return kNoSocket;
    const sockaddr_in to = Loopback(port);
    u_long nonBlocking = 1;
    // Connecting fixes the peer for send(); non-blocking mode is set on the socket because
    // Winsock's send has no per-call flag for it.
    if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0 ||
        ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
        closesocket(s);
        return kNoSocket;
    }
    return static_cast<Socket>(s);
}

void Close(Socket s) {
    if (s != kNoSocket) closesocket(static_cast<SOCKET>(s));
}

int Receive(Socket s, std::uint8_t* buffer, int capacity) {
    sockaddr_in from{};
    int fromLength = sizeof(from);
    const int n = recvfrom(static_cast<SOCKET>(s), reinterpret_cast<char*>(buffer), capacity, 0,
                           reinterpret_cast<sockaddr*>(&from), &fromLength);
    int length = n;
    if (n == SOCKET_ERROR) {
        const int error = WSAGetLastError();
        // Winsock reports WSAECONNRESET on a UDP socket when an earlier send from it met a closed
        // port; the socket stays usable, so this counts as no data.
        if (error == WSAETIMEDOUT || error == WSAEWOULDBLOCK || error == WSAECONNRESET)
            return kTimedOut;
        // A longer datagram fills the buffer with its first bytes.
        if (error != WSAEMSGSIZE) return kError;
        length = capacity;
    }
    if (from.sin_family != AF_INET || from.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
        return kTimedOut;
    return length;
}

int Send(Socket s, const std::uint8_t* data, int length) {
    return send(static_cast<SOCKET>(s), reinterpret_cast<const char*>(data), length, 0) == length;
}

}  // namespace sv::sim_udp
