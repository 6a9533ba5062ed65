#pragma once
// COscConnection: the UDP transport of one OSC remote slot. It receives datagrams on the slot's
// own port and hands each to its owner on the receiving thread, and sends datagrams to one remote
// host and port from the device tick.
//
// Windows: Winsock; the receive socket reports readable data with WSAAsyncSelect to a hidden
// message-only window, so datagrams arrive on the GUI thread through its message loop. Elsewhere
// (the host test tree) POSIX sockets, and the caller drives reception with PumpReceive.
//
// Threads: Open, Close and reception run on the GUI thread; Send and TakeBytesSent on the device
// tick. The open flags, the send socket and the byte counter are atomic, and Close waits for a
// send under way before it closes the send socket.

#include <atomic>
#include <cstdint>

#include "model/remote_types.h"

class COscRemote;

// The largest datagram read; a longer one is cut to this length.
inline constexpr int kOscReceiveBufferSize = 4096;
// Datagrams read per notification of the system; more waiting are reported again.
inline constexpr int kOscReadsPerNotification = 64;

// Receives every accepted datagram (length 1..kOscReceiveBufferSize) on the receiving thread.
using OscDatagramHandler = void (*)(void* context, const std::uint8_t* data, int length);

// Stands in for the network in tests of the remote: takes every datagram sent and counts, for
// GetSocketsUp, as both sockets open.
class COscSendSink {
public:
    virtual ~COscSendSink() = default;
    virtual void OnDatagram(const std::uint8_t* data, int length) = 0;
};

class COscConnection {
public:
    using Socket = std::intptr_t;
    static constexpr Socket kNoSocket = -1;

    COscConnection();
    ~COscConnection();
    COscConnection(const COscConnection&) = delete;
    COscConnection& operator=(const COscConnection&) = delete;

    // Clears both open flags, both sockets and the byte counter (without closing anything).
    void Init();
    // Closes what is open, then opens the send socket connected to (host, remote port) and the
    // receive socket bound to the own port on any local address; received datagrams go to
    // owner->Dispatch. Resolves the host name here, on the calling (GUI) thread. Returns
    // GetSocketsUp.
    int Open(COscRemote* owner, const OscRemoteSettings& settings);
    // As Open, with received datagrams handed to handler(context, ...).
    int OpenTo(OscDatagramHandler handler, void* context, const OscRemoteSettings& settings);
    // Closes the send socket (after any send under way) and the receive socket. Returns 1.
    int Close();
    // Receive open + send open: 0, 1 or 2.
    int GetSocketsUp() const;
    // Hands one datagram to the send socket (its result is not examined) and counts its bytes.
    // 1 when a send socket exists, else 0.
    int Send(const void* data, int length);
    // The bytes handed to Send since the last call; resets the counter.
    int TakeBytesSent();

    // Reads and delivers the datagrams waiting, waiting up to timeoutMs for the first. Returns
    // the number delivered. Host tree: the only road of reception. Windows: runs this thread's
    // message loop until it has handled messages or the time is up (the hidden window's
    // notifications arrive that way) and returns the messages handled; for tests and programs
    // without a message loop of their own. The window belongs to the thread that called Open.
    int PumpReceive(int timeoutMs);

    // Tests of the remote: while a sink is set, Open opens no sockets, both count as open and
    // every datagram sent goes to the sink. Set it before Open; null restores the network.
    void SetSendSink(COscSendSink* sink) { sink_ = sink; }

    int ReceiveOpen() const { return receiveOpen_.load(std::memory_order_acquire); }
    int SendOpen() const { return sendOpen_.load(std::memory_order_acquire); }
    int OwnPort() const { return ownPort_; }
    int RemotePort() const { return remotePort_; }
    const char* RemoteHost() const { return remoteHost_; }
    // Datagrams dropped because they came from another host than the configured one, and
    // receive errors skipped; reading goes on after both.
    int RejectedCount() const { return rejected_.load(std::memory_order_relaxed); }
    int ReceiveErrorCount() const { return receiveErrors_.load(std::memory_order_relaxed); }

    // Reads and delivers the datagrams waiting on the receive socket (at most
    // kOscReadsPerNotification); called by the platform layer when the system reports data.
    // Returns the number delivered.
    int ReadWaiting();
    // One datagram read: checks the sender, then delivers. 1 when delivered.
    int OnDatagramRead(const std::uint8_t* data, int length, std::uint32_t fromAddress);

private:
    struct Platform;
    void CloseSendSocket();
    void CloseReceiveSocket();

    std::atomic<int> receiveOpen_{0};
    std::atomic<int> sendOpen_{0};
    std::uint16_t ownPort_ = 0;
    std::uint16_t remotePort_ = 0;
    std::atomic<Socket> sendSocket_{kNoSocket};
    Socket receiveSocket_ = kNoSocket;
    char remoteHost_[kOscHostMax] = {};
    std::atomic<int> bytesSent_{0};
    // Sends under way on the tick; Close waits for them before closing the send socket.
    std::atomic<int> sendsInFlight_{0};
    // The one address input is accepted from (network byte order), when a host is configured.
    bool filterSender_ = false;
    std::uint32_t acceptedAddress_ = 0;
    OscDatagramHandler handler_ = nullptr;
    void* handlerContext_ = nullptr;
    COscSendSink* sink_ = nullptr;
    // The hidden notification window (Windows), 0 elsewhere.
    std::uintptr_t window_ = 0;
    std::atomic<int> rejected_{0};
    std::atomic<int> receiveErrors_{0};
};
