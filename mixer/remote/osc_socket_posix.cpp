// The OSC sockets on POSIX systems (the host tree). Reception is driven by the caller's Pump.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "remote/osc_socket.h"

namespace osc_socket {

// Opens IPv4 datagram sockets, sends on them without waiting and hands arriving datagrams to a
// COscConnection. No notification runs in the background: data is read when the caller runs Pump,
// which polls the socket and then calls ReadWaiting. Startup has nothing to initialise here, so it
// just reports success.
int Startup() {
    return 1;
}

Socket CreateDatagram() {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    return s < 0 ? kNoSocket : static_cast<Socket>(s);
}

int SetKeepAlive(Socket s) {
    const int on = 1;
    return setsockopt(static_cast<int>(s), SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on)) == 0;
}

int Connect(Socket s, std::uint32_t address, std::uint16_t port) {
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    // The address is stored unswapped, so it must arrive in network byte order; the port arrives
    // in host order.
    to.sin_addr.s_addr = address;
    return connect(static_cast<int>(s), reinterpret_cast<const sockaddr*>(&to), sizeof(to)) == 0;
}

int BindAny(Socket s, std::uint16_t port) {
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_port = htons(port);
    at.sin_addr.s_addr = htonl(INADDR_ANY);
    const int fd = static_cast<int>(s);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&at), sizeof(at)) != 0) return 0;
    const int flags = fcntl(fd, F_GETFL, 0);
    // Without O_NONBLOCK, a ReceiveFrom on an empty queue would wait instead of returning
    // kWouldBlock.
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

void CloseSocket(Socket s) {
    if (s != kNoSocket) close(static_cast<int>(s));
}

void SendOn(Socket s, const void* data, int length) {
    // The tick sends and must never wait: a datagram that finds no room is dropped.
    (void)send(static_cast<int>(s), data, static_cast<std::size_t>(length), MSG_DONTWAIT);
}

int ReceiveFrom(Socket s, std::uint8_t* buffer, int capacity, std::uint32_t* fromAddress) {
    sockaddr_in from{};
    socklen_t fromLength = sizeof(from);
    // MSG_TRUNC reports a longer datagram's real length; the buffer holds its first bytes.
    const ssize_t n = recvfrom(static_cast<int>(s), buffer, static_cast<std::size_t>(capacity),
                               MSG_TRUNC, reinterpret_cast<sockaddr*>(&from), &fromLength);
    if (n < 0) return errno == EAGAIN || errno == EWOULDBLOCK ? kWouldBlock : kError;
    if (fromAddress != nullptr)
        *fromAddress = from.sin_family == AF_INET ? from.sin_addr.s_addr : 0;
    // A 3000-byte datagram read into a 2048-byte buffer reports 3000, so the count is cut to the
    // 2048 bytes present.
    return n > capacity ? capacity : static_cast<int>(n);
}

// The nonzero result stands for success, although nothing is set up.
std::uintptr_t StartNotifications(Socket, COscConnection*) {
    return 1;
}

void StopNotifications(Socket, std::uintptr_t) {}

int Pump(Socket s, COscConnection* connection, int timeoutMs) {
    pollfd p{};
    p.fd = static_cast<int>(s);
    p.events = POLLIN;
    // A negative timeout would make poll wait without end, so it becomes 0. Timeout and failure
    // both return 0.
    if (poll(&p, 1, timeoutMs < 0 ? 0 : timeoutMs) <= 0) return 0;
    return connection->ReadWaiting();
}

}  // namespace osc_socket
