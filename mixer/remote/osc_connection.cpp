// The OSC transport of one remote slot: its two sockets, the sender check and the byte counter.
// The system calls are in osc_socket_*.cpp.

#include "remote/osc_connection.h"

#include <chrono>
#include <thread>

#include "base/text.h"
#include "remote/osc_remote.h"
#include "remote/osc_socket.h"

namespace {

void DeliverToRemote(void* context, const std::uint8_t* data, int length) {
    static_cast<COscRemote*>(context)->Dispatch(data, length);
}

std::uint16_t PortOf(int value) {
    return value > 0 && value <= 65535 ? static_cast<std::uint16_t>(value) : 0;
}

}  // namespace

COscConnection::COscConnection() {
    Init();
}

COscConnection::~COscConnection() {
    Close();
}

void COscConnection::Init() {
    receiveOpen_.store(0);
    sendOpen_.store(0);
    sendSocket_.store(kNoSocket);
    receiveSocket_ = kNoSocket;
    window_ = 0;
    bytesSent_.store(0);
}

int COscConnection::Open(COscRemote* owner, const OscRemoteSettings& settings) {
    return OpenTo(owner != nullptr ? DeliverToRemote : nullptr, owner, settings);
}

int COscConnection::OpenTo(OscDatagramHandler handler, void* context,
                           const OscRemoteSettings& settings) {
    Close();
    handler_ = handler;
    handlerContext_ = context;
    ownPort_ = PortOf(settings.OwnPort);
    remotePort_ = PortOf(settings.RemotePort);
    sv::CopyText(remoteHost_, settings.Host);
    if (sink_ != nullptr) {
        sendOpen_.store(1);
        receiveOpen_.store(1);
        return GetSocketsUp();
    }
    if (osc_socket::Startup() == 0) return 0;

    // The host is looked up here, on the GUI thread, and never on the tick. When one is set,
    // input is taken only from its address; a host that cannot be found accepts nothing.
    std::uint32_t address = 0;
    const int resolved = remoteHost_[0] != '\0' && osc_socket::Resolve(remoteHost_, &address);
    filterSender_ = remoteHost_[0] != '\0';
    acceptedAddress_ = resolved ? address : 0;

    const Socket send = osc_socket::CreateDatagram();
    if (send != kNoSocket) {
        osc_socket::SetKeepAlive(send);
        sendSocket_.store(send);
        if (resolved && remotePort_ != 0 && osc_socket::Connect(send, address, remotePort_))
            sendOpen_.store(1);
    }

    const Socket receive = osc_socket::CreateDatagram();
    if (receive != kNoSocket) {
        std::uintptr_t window = 0;
        if (ownPort_ != 0 && osc_socket::BindAny(receive, ownPort_))
            window = osc_socket::StartNotifications(receive, this);
        if (window != 0) {
            receiveSocket_ = receive;
            window_ = window;
            receiveOpen_.store(1);
        } else {
            osc_socket::CloseSocket(receive);
        }
    }
    return GetSocketsUp();
}

void COscConnection::CloseSendSocket() {
    sendOpen_.store(0);
    const Socket s = sendSocket_.exchange(kNoSocket);
    if (s == kNoSocket) return;
    // A send under way on the tick took the socket before it was forgotten; let it finish.
    while (sendsInFlight_.load() != 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    osc_socket::CloseSocket(s);
}

void COscConnection::CloseReceiveSocket() {
    receiveOpen_.store(0);
    if (receiveSocket_ == kNoSocket) return;
    osc_socket::StopNotifications(receiveSocket_, window_);
    osc_socket::CloseSocket(receiveSocket_);
    receiveSocket_ = kNoSocket;
    window_ = 0;
}

int COscConnection::Close() {
    CloseSendSocket();
    CloseReceiveSocket();
    return 1;
}

int COscConnection::GetSocketsUp() const {
    return receiveOpen_.load(std::memory_order_acquire) + sendOpen_.load(std::memory_order_acquire);
}

int COscConnection::Send(const void* data, int length) {
    if (data == nullptr || length <= 0) return 0;
    if (sink_ != nullptr) {
        if (sendOpen_.load() == 0) return 0;
        sink_->OnDatagram(static_cast<const std::uint8_t*>(data), length);
        bytesSent_.fetch_add(length, std::memory_order_relaxed);
        return 1;
    }
    sendsInFlight_.fetch_add(1);
    const Socket s = sendSocket_.load();
    if (s != kNoSocket) {
        osc_socket::SendOn(s, data, length);
        bytesSent_.fetch_add(length, std::memory_order_relaxed);
    }
    sendsInFlight_.fetch_sub(1);
    return s != kNoSocket ? 1 : 0;
}

int COscConnection::TakeBytesSent() {
    return bytesSent_.exchange(0, std::memory_order_relaxed);
}

int COscConnection::PumpReceive(int timeoutMs) {
    if (receiveSocket_ == kNoSocket) return 0;
    return osc_socket::Pump(receiveSocket_, this, timeoutMs);
}

int COscConnection::ReadWaiting() {
    // Bounded, so a flood cannot hold the GUI thread; what is left is reported again.
    std::uint8_t buffer[kOscReceiveBufferSize];
    int delivered = 0;
    for (int i = 0; i < kOscReadsPerNotification && receiveSocket_ != kNoSocket; ++i) {
        std::uint32_t from = 0;
        const int n = osc_socket::ReceiveFrom(receiveSocket_, buffer, kOscReceiveBufferSize, &from);
        if (n == osc_socket::kWouldBlock) break;
        if (n == osc_socket::kError) {
            // A receive error costs that datagram only: the socket stays open and reading goes on.
            receiveErrors_.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        if (OnDatagramRead(buffer, n, from)) ++delivered;
    }
    return delivered;
}

int COscConnection::OnDatagramRead(const std::uint8_t* data, int length,
                                   std::uint32_t fromAddress) {
    if (data == nullptr || length < 1) return 0;
    if (filterSender_ && fromAddress != acceptedAddress_) {
        rejected_.fetch_add(1, std::memory_order_relaxed);
        return 0;
    }
    if (handler_ == nullptr) return 0;
    handler_(handlerContext_, data,
             length < kOscReceiveBufferSize ? length : kOscReceiveBufferSize);
    return 1;
}
