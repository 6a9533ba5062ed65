// The simulated MIDI backend's datagrams on POSIX sockets (the host trees).

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>

#include "remote/midi_sim_udp.h"

namespace sv::sim_udp {
namespace {

// Carries the simulated backend's datagrams over loopback UDP sockets, with the kernel doing the
// waiting. A receiver is bound and given its read timeout when opened, and a sender is connected,
// so Receive and Send need only the descriptor. Both take their address from Loopback, and a
// failed opening closes its half-made socket.
sockaddr_in Loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<std::uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

}  // namespace

Socket OpenReceiver(int port, int timeoutMs) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return kNoSocket;
    const sockaddr_in at = Loopback(port);
    timeval tv{};
    // 1500 ms becomes 1 s and 500000 us; a timeout of 0 would make reads wait without limit.
    tv.tv_sec = timeoutMs / 1000;
    tv.tv_usec = (timeoutMs % 1000) * 1000;
    if (bind(s, reinterpret_cast<const sockaddr*>(&at), sizeof(at)) != 0 ||
        setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv)) != 0) {
        close(s);
        return kNoSocket;
    }
    return s;
}

Socket OpenSender(int port) {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return kNoSocket;
    const sockaddr_in to = Loopback(port);
    if (connect(s, reinterpret_cast<const sockaddr*>(&to), sizeof(to)) != 0) {
        close(s);
        return kNoSocket;
    }
    return s;
}

void Close(Socket s) {
    if (s != kNoSocket) close(static_cast<int>(s));
}

int Receive(Socket s, std::uint8_t* buffer, int capacity) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof(from);
    // On Linux MSG_TRUNC makes this the datagram's full length even when it was cut, so the last
    // return limits it to capacity.
    const ssize_t n = recvfrom(static_cast<int>(s), buffer, static_cast<std::size_t>(capacity),
                               MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0)
        return errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR ? kTimedOut : kError;
    if (from.sin_family != AF_INET || from.sin_addr.s_addr != htonl(INADDR_LOOPBACK))
        return kTimedOut;
    return n > capacity ? capacity : static_cast<int>(n);
}

int Send(Socket s, const std::uint8_t* data, int length) {
    // The result is 1 when the whole datagram was taken, otherwise 0, also when sending would have
    // to wait.
    return send(static_cast<int>(s), data, static_cast<std::size_t>(length), MSG_DONTWAIT) ==
           static_cast<ssize_t>(length);
}

}  // namespace sv::sim_udp
