#pragma once
// The few datagram calls of the simulated MIDI backend, on 127.0.0.1 only: one implementation on
// POSIX sockets (midi_sim_udp_posix.cpp), one on Winsock (midi_sim_udp_win32.cpp).

#include <cstdint>

namespace sv::sim_udp {

using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;
// Receive results other than a length.
inline constexpr int kTimedOut = -1;
inline constexpr int kError = -2;

// A socket bound to 127.0.0.1:port whose reads wait at most timeoutMs; kNoSocket on failure.
Socket OpenReceiver(int port, int timeoutMs);
// A socket that sends to 127.0.0.1:port without ever waiting; kNoSocket on failure.
Socket OpenSender(int port);
void Close(Socket s);
// One datagram into buffer: its length (a longer one is cut to capacity), kTimedOut or kError.
// Datagrams from anywhere but the loopback address are skipped (kTimedOut).
int Receive(Socket s, std::uint8_t* buffer, int capacity);
int Send(Socket s, const std::uint8_t* data, int length);

}  // namespace sv::sim_udp
