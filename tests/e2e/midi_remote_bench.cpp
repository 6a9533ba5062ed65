// The MIDI remote on the simulated MIDI backend, in-process on the remote host (a simulated
// Pocketra with its real device tick, and two Mackie Control surfaces on MIDI slots 0 and 1,
// bridged to loopback UDP):
//
// - FaderToDeviceAndEcho: surface 0 moves strip 0's fader; the time until the simulated driver
//   holds the new gain, and until surface 1's motor fader gets the new position. Counters:
//   median and 99th percentile of each in ms (the device tick is 20 ms).
// - EightFadersAt100PerSecond: 8 faders moved 100 times a second each for 10 s; afterwards
//   every strip must hold exactly the last position sent to it, and the port's ring must have
//   dropped nothing. Counters: messages, dropped, still pending, strips exact.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "loopback_socket.h"
#include "model/dev_settings.h"
#include "remote/midi_backend.h"
#include "remote/midi_remote.h"
#include "remotehost/remote_host.h"
#include "simdev/sim_device.h"
#include "simdev/sim_transport.h"
#include "simdev/usb2_driver.h"

namespace {

using Clock = std::chrono::steady_clock;

class Rig {
public:
    bool Start() {
        setenv("SONVISTA_SIMULATE", "5", 1);
        sv::SimMidiEntry entries[2];
        sv::remotehost::Options options;
        for (int k = 0; k < 2; ++k) {
            peer_[k] = BindLoopbackSocket(&peerPort_[k]);
            input_[k] = FreeLoopbackPort();
            std::snprintf(entries[k].Name, sizeof(entries[k].Name), "Surface %d", k + 1);
            entries[k].InPort = input_[k];
            entries[k].OutPort = peerPort_[k];
            auto& slot = options.midi[static_cast<std::size_t>(k)];
            slot.configured = 1;
            std::strcpy(slot.input, entries[k].Name);
            std::strcpy(slot.output, entries[k].Name);
            slot.sendLevel = 0;
        }
        backend_ = sv::CreateSimMidiBackend(entries, 2);
        sv::SetMidiBackend(backend_.get());
        std::FILE* quiet = std::fopen("/dev/null", "w");
        const int ok = host_.Start(options, quiet != nullptr ? quiet : stderr);
        if (quiet != nullptr) std::fclose(quiet);
        if (ok == 0 || peer_[0] < 0 || peer_[1] < 0) return false;
        sender_ = socket(AF_INET, SOCK_DGRAM, 0);
        // Mono inputs: each strip's send is its own, not also its stereo partner's.
        for (int c = 0; c < Model()->InputCount(); c += 2) {
            ParamAddress a;
            a.Kind = KIND_CHANNEL;
            a.Section = SECTION_INPUT;
            a.Channel = c;
            a.Param = CP_STEREO;
            Model()->SetParamByAddress(&a, 0.0f, CLIENT_ID_NONE, 0);
        }
        Model()->RebankRemotes();
        // Let the surfaces get their opening feedback before measuring.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Flush(0);
        Flush(1);
        return Remote(0) != nullptr && Remote(0)->GetPortState() == MIDI_PORT_OPEN_BOTH;
    }
    ~Rig() {
        host_.Stop();
        sv::SetMidiBackend(nullptr);
        for (int s : {peer_[0], peer_[1], sender_})
            if (s >= 0) close(s);
    }
    void SendFader(int strip, int position) {
        const std::uint8_t m[3] = {static_cast<std::uint8_t>(0xE0 + strip),
                                   static_cast<std::uint8_t>((position & 7) << 4),
                                   static_cast<std::uint8_t>(position >> 3)};
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        to.sin_port = htons(static_cast<std::uint16_t>(input_[0]));
        sendto(sender_, m, sizeof(m), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
    }
    // Reads what waits for surface k; true when it held this strip's fader at position.
    bool SawFader(int k, int strip, int position) {
        bool seen = false;
        for (;;) {
            pollfd p{peer_[k], POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) return seen;
            std::uint8_t b[512];
            const ssize_t n = recv(peer_[k], b, sizeof(b), 0);
            seen |= n == 3 && b[0] == 0xE0 + strip && ((b[2] << 3) | (b[1] >> 4)) == position;
        }
    }
    void Flush(int k) { SawFader(k, -1, -1); }
    // The simulated driver's crosspoint gains.
    std::array<std::int32_t, sv::sim::CSimUsb2Driver::kMixCells> Gains() const {
        std::array<std::int32_t, sv::sim::CSimUsb2Driver::kMixCells> g{};
        const auto* t = host_.Simulated();
        const sv::sim::CSimDevice* d = t != nullptr ? t->Device(0) : nullptr;
        if (d == nullptr || d->Driver() == nullptr) return g;
        const auto* driver = static_cast<const sv::sim::CSimUsb2Driver*>(d->Driver());
        for (int c = 0; c < sv::sim::CSimUsb2Driver::kMixCells; ++c)
            g[static_cast<std::size_t>(c)] =
                static_cast<std::int32_t>(driver->CrosspointGain(c).gain);
        return g;
    }
    CDevSettings* Model() { return host_.Model(); }
    CMidiRemote* Remote(int k) { return Model() != nullptr ? Model()->MidiRemoteSlot(k) : nullptr; }

private:
    std::unique_ptr<sv::MidiBackend> backend_;
    sv::remotehost::CRemoteHost host_;
    int peer_[2] = {-1, -1};
    int peerPort_[2] = {};
    int input_[2] = {};
    int sender_ = -1;
};

double Ms(Clock::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

void FaderToDeviceAndEcho(benchmark::State& state) {
    Rig rig;
    if (!rig.Start()) {
        state.SkipWithError("the remote host did not start");
        return;
    }
    constexpr int kMoves = 300;
    std::vector<double> toDevice;
    std::vector<double> toEcho;
    int unanswered = 0;
    for (auto _ : state) {
        for (int i = 0; i < kMoves; ++i) {
            // Distinct positions in turn, each a distinct gain.
            const int position = 400 + (i % 2) * 200 + (i * 37) % 150;
            const auto before = rig.Gains();
            const auto t0 = Clock::now();
            rig.SendFader(0, position);
            double device = -1.0;
            double echo = -1.0;
            while ((device < 0.0 || echo < 0.0) &&
                   Clock::now() - t0 < std::chrono::milliseconds(500)) {
                if (echo < 0.0 && rig.SawFader(1, 0, position)) echo = Ms(Clock::now() - t0);
                if (device < 0.0 && rig.Gains() != before) device = Ms(Clock::now() - t0);
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
            if (device < 0.0 || echo < 0.0) ++unanswered;
            if (device >= 0.0) toDevice.push_back(device);
            if (echo >= 0.0) toEcho.push_back(echo);
            // The next move starts at another point of the tick.
            std::this_thread::sleep_for(std::chrono::microseconds(3000 + (i * 7919) % 17000));
            rig.Flush(0);
        }
    }
    state.counters["device_median_ms"] = Percentile(toDevice, 0.5);
    state.counters["device_p99_ms"] = Percentile(toDevice, 0.99);
    state.counters["echo_median_ms"] = Percentile(toEcho, 0.5);
    state.counters["echo_p99_ms"] = Percentile(toEcho, 0.99);
    state.counters["unanswered"] = unanswered;
}
BENCHMARK(FaderToDeviceAndEcho)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

void EightFadersAt100PerSecond(benchmark::State& state) {
    Rig rig;
    if (!rig.Start()) {
        state.SkipWithError("the remote host did not start");
        return;
    }
    constexpr int kStrips = 8;
    constexpr int kMessages = kStrips * 100 * 10;
    int last[kStrips] = {};
    for (auto _ : state) {
        const auto t0 = Clock::now();
        for (int i = 0; i < kMessages; ++i) {
            const int strip = i % kStrips;
            const int round = i / kStrips;
            last[strip] = 100 + (round * 53 + strip * 97) % 900;
            // Eight faders, each 100 times a second: a message every 1.25 ms.
            std::this_thread::sleep_until(t0 + std::chrono::microseconds(1250 * i));
            rig.SendFader(strip, last[strip]);
        }
        // Two ticks for the last messages to be applied.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    CMidiRemote* remote = rig.Remote(0);
    int exact = 0;
    int strips = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(rig.Model()->ModelMutex());
        for (int s = 0; s < kStrips; ++s) {
            ParamAddress a;
            a.Kind = KIND_CROSSPOINT;
            a.Section = static_cast<std::uint8_t>(remote->Bus());
            a.Channel = remote->StripChannel(s);
            a.Row = remote->Submix();
            a.Param = XP_SLIDER;
            if (a.Channel < 0) continue;
            ++strips;
            float v = 0.0f;
            if (rig.Model()->GetParam(&a, &v, CLIENT_ID_NONE) == 1 && v == MidiFaderToDb(last[s]))
                ++exact;
        }
    }
    state.counters["messages"] = kMessages;
    state.counters["dropped"] = remote->Port().DroppedCount();
    state.counters["pending"] = remote->Port().PendingCount();
    state.counters["strips"] = strips;
    state.counters["exact_strips"] = exact;
}
BENCHMARK(EightFadersAt100PerSecond)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
