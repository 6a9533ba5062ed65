#pragma once
// The system side of COscConnection: the few socket calls it makes, one implementation on
// Winsock (osc_socket_win32.cpp) and one on POSIX sockets (osc_socket_posix.cpp). Addresses are
// IPv4 in network byte order; ports in host order.

#include <cstdint>

#include "remote/osc_connection.h"

namespace osc_socket {

using Socket = COscConnection::Socket;
inline constexpr Socket kNoSocket = COscConnection::kNoSocket;

// ReceiveFrom results other than a length.
inline constexpr int kWouldBlock = -1;
inline constexpr int kError = -2;

// Starts the socket library once per process; 1 when usable.
int Startup();
// The first IPv4 address of a host name or dotted address; 1 when found. May block: GUI thread.
int Resolve(const char* host, std::uint32_t* address);
// A datagram socket, kNoSocket when the system refuses.
Socket CreateDatagram();
int SetKeepAlive(Socket s);
int Connect(Socket s, std::uint32_t address, std::uint16_t port);
// Binds to port on any local address and makes reads non-blocking.
int BindAny(Socket s, std::uint16_t port);
void CloseSocket(Socket s);
// Sends one datagram on a connected socket; the result is not examined by the caller.
void SendOn(Socket s, const void* data, int length);
// Reads one datagram into buffer (capacity bytes). Returns its length, at most capacity (a
// longer datagram is cut to capacity), or kWouldBlock when none waits, or kError.
int ReceiveFrom(Socket s, std::uint8_t* buffer, int capacity, std::uint32_t* fromAddress);

// Windows: a hidden message-only window that reads the receive socket of connection whenever the
// system reports data for it (WSAAsyncSelect). Returns the window, 0 on failure. Elsewhere
// nothing is needed and 1 is returned.
std::uintptr_t StartNotifications(Socket s, COscConnection* connection);
void StopNotifications(Socket s, std::uintptr_t window);
// Waits up to timeoutMs for data on s and reads what waits; returns the datagrams delivered.
// Windows: runs the thread's message loop until it has handled messages or the time is up (the
// window delivers) and returns the messages handled.
int Pump(Socket s, COscConnection* connection, int timeoutMs);

}  // namespace osc_socket
