// The OSC remote on loopback UDP, in-process on the remote host (a simulated Pocketra, its real
// device tick, two OSC slots and a receiving thread that plays the GUI thread):
//
// - FaderToFeedback: a peer sends a fader to slot 0; the time until slot 1 sends the new
//   position to its peer. Counters: median, 99th percentile and maximum in ms.
// - Sustained1000PerSecond: 1,000 fader messages a second for 10 s, spread over the 8 strips;
//   afterwards every strip with a channel must hold exactly the last value sent to it, and the
//   slot's ring must have dropped nothing. Counters: messages, dropped, still pending, strips
//   with a channel and those that hold their last value exactly.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "../remote/osc_test_util.h"
#include "loopback_socket.h"
#include "remote/osc_remote.h"
#include "remotehost/remote_host.h"

namespace {

using Clock = std::chrono::steady_clock;

std::vector<std::uint8_t> FaderMessage(int strip, float x) {
    return osc_test::Message("/1/volume" + std::to_string(strip + 1)).Float(x).Encode();
}

// The first float of the message with this address inside a datagram, when there is one.
bool FindFloat(const std::uint8_t* data, int length, const char* address, float* out) {
    const std::size_t n = std::strlen(address) + 1;
    const std::uint8_t* end = data + length;
    const std::uint8_t* p = std::search(data, end, address, address + n);
    if (p == end || (p - data) % 4 != 0) return false;
    std::size_t at = (static_cast<std::size_t>(p - data) + n + 3) & ~std::size_t{3};
    if (at + 8 > static_cast<std::size_t>(length) || data[at] != ',' || data[at + 1] != 'f')
        return false;
    at += 4;
    const std::uint32_t v = (std::uint32_t{data[at]} << 24) | (std::uint32_t{data[at + 1]} << 16) |
                            (std::uint32_t{data[at + 2]} << 8) | data[at + 3];
    std::memcpy(out, &v, sizeof(*out));
    return true;
}

// The remote host with two slots, its receiving thread and the peers' sockets.
class Rig {
public:
    bool Start() {
        setenv("SONVISTA_SIMULATE", "5", 1);
        sv::remotehost::Options options;
        for (int k = 0; k < 2; ++k) {
            peer_[k] = BindLoopbackSocket(&peerPort_[k]);
            own_[k] = FreeLoopbackPort();
            auto& slot = options.slots[static_cast<std::size_t>(k)];
            slot.configured = 1;
            slot.ownPort = own_[k];
            slot.remotePort = peerPort_[k];
            std::strcpy(slot.host, "127.0.0.1");
        }
        std::FILE* quiet = std::fopen("/dev/null", "w");
        const int ok = host_.Start(options, quiet != nullptr ? quiet : stderr);
        if (quiet != nullptr) std::fclose(quiet);
        if (ok == 0 || peer_[0] < 0 || peer_[1] < 0) return false;
        sender_ = socket(AF_INET, SOCK_DGRAM, 0);
        to_.sin_family = AF_INET;
        to_.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to_.sin_port = htons(static_cast<std::uint16_t>(own_[0]));
        receiver_ = std::thread([this] {
            while (!stop_.load())
                host_.PumpReceive(2);
        });
        // Let the slots announce their pages before measuring.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Flush(1);
        return true;
    }
    ~Rig() {
        stop_.store(true);
        if (receiver_.joinable()) receiver_.join();
        host_.Stop();
        for (int s : {peer_[0], peer_[1], sender_})
            if (s >= 0) close(s);
    }
    void Send(const std::vector<std::uint8_t>& m) {
        sendto(sender_, m.data(), m.size(), 0, reinterpret_cast<const sockaddr*>(&to_),
               sizeof(to_));
    }
    // Waits for a datagram to peer k; its length, or 0 after timeoutMs.
    int Receive(int k, std::uint8_t* buffer, int size, int timeoutMs) {
        pollfd p{peer_[k], POLLIN, 0};
        if (poll(&p, 1, timeoutMs) <= 0) return 0;
        const ssize_t n = recv(peer_[k], buffer, static_cast<std::size_t>(size), 0);
        return n > 0 ? static_cast<int>(n) : 0;
    }
    void Flush(int k) {
        std::uint8_t buffer[4096];
        while (Receive(k, buffer, sizeof(buffer), 0) > 0) {
        }
    }
    CDevSettings* Model() { return host_.Model(); }
    COscRemote* Slot(int k) { return host_.Model()->OscRemoteSlot(k); }

private:
    sv::remotehost::CRemoteHost host_;
    int peer_[2] = {-1, -1};
    int peerPort_[2] = {};
    int own_[2] = {};
    int sender_ = -1;
    sockaddr_in to_{};
    std::thread receiver_;
    std::atomic<bool> stop_{false};
};

void FaderToFeedback(benchmark::State& state) {
    Rig rig;
    if (!rig.Start()) {
        state.SkipWithError("the remote host did not start");
        return;
    }
    constexpr int kMessages = 500;
    std::vector<double> delays;
    int lost = 0;
    for (auto _ : state) {
        for (int i = 0; i < kMessages; ++i) {
            // Distinct positions in turn, far enough apart to be distinct levels.
            const float x = 0.3f + 0.05f * static_cast<float>(i % 12);
            const float expected = OscFaderCurve(OscFaderPositionToDb(x));
            const auto t0 = Clock::now();
            rig.Send(FaderMessage(0, x));
            bool seen = false;
            std::uint8_t buffer[4096];
            while (!seen && Clock::now() - t0 < std::chrono::milliseconds(500)) {
                const int n = rig.Receive(1, buffer, sizeof(buffer), 100);
                float got = 0.0f;
                seen = n > 0 && FindFloat(buffer, n, "/1/volume1", &got) &&
                       std::fabs(got - expected) < 0.0005f;
            }
            if (!seen) {
                ++lost;
                continue;
            }
            delays.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            // The next message starts at a random point of the tick.
            std::this_thread::sleep_for(std::chrono::microseconds(3000 + (i * 7919) % 17000));
        }
    }
    state.counters["median_ms"] = Percentile(delays, 0.5);
    state.counters["p99_ms"] = Percentile(delays, 0.99);
    state.counters["max_ms"] = Percentile(delays, 1.0);
    state.counters["unanswered"] = lost;
}
BENCHMARK(FaderToFeedback)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void Sustained1000PerSecond(benchmark::State& state) {
    Rig rig;
    if (!rig.Start()) {
        state.SkipWithError("the remote host did not start");
        return;
    }
    constexpr int kMessages = 10000;
    float last[8] = {};
    int exact = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kMessages; ++i) {
            const int strip = i % 8;
            const int round = i / 8;
            // Values of one strip in turn differ by at least 0.18 of the fader's travel.
            last[strip] = 0.2f + 0.06f * static_cast<float>((round * 7 + strip) % 10);
            std::this_thread::sleep_until(t0 + std::chrono::microseconds(1000 * i));
            rig.Send(FaderMessage(strip, last[strip]));
        }
        // Two ticks for the last entries to be applied.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    COscRemote* slot = rig.Slot(0);
    int strips = 0;
    for (int s = 0; s < 8; ++s) {
        ParamAddress a;
        a.Kind = KIND_CROSSPOINT;
        a.Section = SECTION_INPUT;
        a.Channel = slot->BankChannel(s);
        a.Row = slot->Submix();
        a.Param = XP_SLIDER;
        float v = 0.0f;
        // Strips without a channel take no value.
        if (a.Channel < 0) continue;
        ++strips;
        if (rig.Model()->GetParam(&a, &v, CLIENT_ID_NONE) == 1 &&
            v == OscFaderPositionToDb(last[s]))
            ++exact;
    }
    state.counters["messages"] = kMessages;
    state.counters["dropped"] = slot->DroppedCount();
    state.counters["pending"] = slot->PendingCount();
    state.counters["strips"] = strips;
    state.counters["exact_strips"] = exact;
}
BENCHMARK(Sustained1000PerSecond)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
