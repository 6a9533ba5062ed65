// The OSC remote end to end: svremote runs a simulated Pocketra with two OSC slots on real UDP
// over 127.0.0.1; liblo's oscsend and oscdump are the independent peers (one oscdump per slot),
// and this driver sends the datagrams no well-behaved peer would. It checks what a control
// surface would see: the opening page, a fader from slot 0 fed back by slot 1 (and, at exit,
// the gain the simulated driver received), a page change, a bus change, a snapshot recall, the
// heartbeat of an idle slot, and that malformed or foreign datagrams leave the remote answering.
//
// remote_e2e -- COMMAND...   COMMAND starts svremote (for the win64 tree through the Wine
// wrapper); the driver appends the slot options. Ports are chosen free at run time, so parallel
// runs never meet. Exit status 0 when every check passed.

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "checks.h"
#include "child_process.h"
#include "loopback_socket.h"

namespace {

using Clock = std::chrono::steady_clock;
using e2e::Check;
using e2e::CheckResult;
using e2e::Child;
using e2e::Drain;
using e2e::DriverCommand;
using e2e::EndsWhenInputEnds;
using e2e::Exited;
using e2e::ListsCellGain;
using e2e::RunToEnd;
using e2e::Spawn;
using e2e::Stop;
using e2e::WaitForLine;

// ---- What an oscdump saw ------------------------------------------------------------------

// One line of oscdump: "<time tag> <address> <types> <arguments...>".
struct Seen {
    std::string address;
    std::string types;
    float value = NAN;  // the first float argument
    std::string text;   // the first string argument, without its quotes
};

bool ParseLine(const std::string& line, Seen* out) {
    const std::size_t a = line.find(' ');
    if (a == std::string::npos || line.size() < a + 2 || line[a + 1] != '/') return false;
    const std::size_t b = line.find(' ', a + 1);
    out->address = line.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
    if (b == std::string::npos) return true;
    const std::size_t c = line.find(' ', b + 1);
    out->types = line.substr(b + 1, c == std::string::npos ? std::string::npos : c - b - 1);
    if (c == std::string::npos) return true;
    const std::string args = line.substr(c + 1);
    if (!out->types.empty() && out->types[0] == 'f')
        out->value = std::strtof(args.c_str(), nullptr);
    if (!out->types.empty() && out->types[0] == 's') {
        const std::size_t q1 = args.find('"');
        const std::size_t q2 = args.rfind('"');
        if (q1 != std::string::npos && q2 > q1) out->text = args.substr(q1 + 1, q2 - q1 - 1);
    }
    return true;
}

struct Peer {
    Child dump;
    int port = 0;
    std::size_t mark = 0;  // lines before this were seen by earlier checks
};

// Waits until the peer sees a message that match accepts, among the lines after its mark.
bool WaitFor(Peer& p, const std::function<bool(const Seen&)>& match, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::size_t next = p.mark;
    for (;;) {
        Drain(p.dump);
        for (; next < p.dump.lines.size(); ++next) {
            Seen s;
            if (ParseLine(p.dump.lines[next], &s) && match(s)) return true;
        }
        if (Clock::now() >= end) return false;
        usleep(5000);
    }
}

std::function<bool(const Seen&)> Address(const char* address) {
    const std::string a = address;
    return [a](const Seen& s) { return s.address == a; };
}

std::function<bool(const Seen&)> Float(const char* address, float low, float high) {
    const std::string a = address;
    return [a, low, high](const Seen& s) {
        return s.address == a && s.types == "f" && s.value >= low && s.value <= high;
    };
}

std::function<bool(const Seen&)> Text(const char* address, const char* text) {
    const std::string a = address;
    const std::string t = text;
    return [a, t](const Seen& s) { return s.address == a && s.text == t; };
}

void Mark(Peer& p) {
    Drain(p.dump);
    p.mark = p.dump.lines.size();
}

// ---- Ports and raw datagrams ----------------------------------------------------------------

// n free UDP ports on 127.0.0.1: bound together (so they differ), then released.
std::vector<int> FreePorts(int n) {
    std::vector<int> sockets;
    std::vector<int> ports;
    for (int i = 0; i < n; ++i) {
        int port = 0;
        const int s = BindLoopbackSocket(&port);
        if (s < 0) break;
        sockets.push_back(s);
        ports.push_back(port);
    }
    for (int s : sockets)
        close(s);
    if (static_cast<int>(ports.size()) < n) return {};
    return ports;
}

bool SendRaw(const std::vector<std::uint8_t>& data, int port, const char* from = "127.0.0.1") {
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    if (s < 0) return false;
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(static_cast<std::uint16_t>(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = bind(s, reinterpret_cast<sockaddr*>(&local), sizeof(local)) == 0 &&
                    sendto(s, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to),
                           sizeof(to)) == static_cast<ssize_t>(data.size());
    close(s);
    return ok;
}

// OSC pieces, big-endian and padded to 4 bytes.
struct Osc {
    std::vector<std::uint8_t> b;
    Osc& Str(const char* s, bool terminate = true) {
        const std::size_t n = std::strlen(s);
        b.insert(b.end(), s, s + n);
        if (terminate) {
            b.push_back(0);
            while (b.size() % 4 != 0)
                b.push_back(0);
        }
        return *this;
    }
    Osc& Int(std::uint32_t v) {
        for (int i = 3; i >= 0; --i)
            b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    Osc& Float(float f) {
        std::uint32_t v;
        std::memcpy(&v, &f, sizeof(v));
        return Int(v);
    }
    Osc& Raw(const std::vector<std::uint8_t>& more) {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
};

std::vector<std::uint8_t> Message(const char* address, float value) {
    return Osc().Str(address).Str(",f").Float(value).b;
}

// A bundle whose one element claims size bytes and holds element.
std::vector<std::uint8_t> Bundle(std::uint32_t size, const std::vector<std::uint8_t>& element) {
    return Osc().Str("#bundle").Int(0).Int(1).Int(size).Raw(element).b;
}

std::vector<std::uint8_t> Nested(const std::vector<std::uint8_t>& message) {
    const std::vector<std::uint8_t> inner =
        Bundle(static_cast<std::uint32_t>(message.size()), message);
    return Bundle(static_cast<std::uint32_t>(inner.size()), inner);
}

// ---- The run ------------------------------------------------------------------------------

struct Run {
    Child remote;
    Peer peers[2];
    int own[2] = {};
};

bool SendOsc(Run& r, int slot, const char* address, const char* types = nullptr,
             const char* value = nullptr) {
    std::vector<std::string> argv = {"oscsend", "127.0.0.1", std::to_string(r.own[slot]), address};
    if (types != nullptr) argv.push_back(types);
    if (value != nullptr) argv.push_back(value);
    return RunToEnd(argv) == 0;
}

bool StartAll(Run& r, const std::vector<std::string>& command) {
    const std::vector<int> ports = FreePorts(4);
    if (ports.size() != 4) return false;
    for (int i = 0; i < 2; ++i) {
        r.own[i] = ports[static_cast<std::size_t>(i)];
        r.peers[i].port = ports[static_cast<std::size_t>(2 + i)];
        if (!Spawn(r.peers[i].dump, {"oscdump", "-L", std::to_string(r.peers[i].port)}, false))
            return false;
    }
    std::vector<std::string> argv = command;
    for (int i = 0; i < 2; ++i) {
        argv.push_back("--osc");
        argv.push_back(std::to_string(i) + "," + std::to_string(r.own[i]) + ",127.0.0.1," +
                       std::to_string(r.peers[i].port));
    }
    argv.insert(argv.end(), {"--print-gains", "--seconds", "200"});
    setenv("SONVISTA_SIMULATE", "5", 1);
    // A cold Wine start takes a while.
    return Spawn(r.remote, argv, true) && WaitForLine(r.remote, "svremote: ready", 90000);
}

// The fader position of a level in dB, as the remote sends it.
float FaderPosition(float dB) {
    const float p = dB >= -6.0f ? (dB + 26.8235294118f) * 31.1666666641f
                                : 826.0f - std::sqrt(-34869.0f - 11033.0f * dB);
    return std::fmin(1.0f, std::fmax(0.0f, p / 1023.0f));
}

void CheckOpeningPage(Run& r) {
    Check(WaitFor(r.peers[0], Address("/1"), 10000), "slot 0 announces page 1");
    Check(WaitFor(r.peers[0], Address("/1/volume1"), 5000), "slot 0 sends the faders of page 1");
    Check(WaitFor(r.peers[0], Address("/1/trackname1"), 5000), "slot 0 sends the strip names");
    Check(WaitFor(r.peers[1], Address("/1/busInput"), 5000), "slot 1 sends its bus keys");
}

void CheckPageBusAndSnapshot(Run& r) {
    Peer& p = r.peers[0];
    Mark(p);
    SendOsc(r, 0, "/2");
    Check(WaitFor(p, Address("/2/eqGain1"), 5000), "a page change to 2 sends page 2");
    Mark(p);
    SendOsc(r, 0, "/1");
    SendOsc(r, 0, "/1/busPlayback", "f", "1.0");
    Check(WaitFor(p, Float("/1/busPlayback", 0.99f, 1.01f), 5000), "a bus change lights its key");
    Mark(p);
    SendOsc(r, 0, "/1/busInput", "f", "1.0");
    Check(WaitFor(p, Float("/1/busInput", 0.99f, 1.01f), 5000), "and back to the inputs");
    Mark(p);
    SendOsc(r, 0, "/3");
    SendOsc(r, 0, "/3/snapshots/8/1", "f", "1.0");
    Check(WaitFor(p, Float("/3/snapshots/8/1", 0.99f, 1.01f), 5000),
          "a snapshot recall lights snapshot 1");
    SendOsc(r, 0, "/1");
    WaitFor(p, Address("/1/volume1"), 5000);
}

const float kFaderDb = 0.03208556026f * 650.0f - 26.8235302f;

void CheckFader(Run& r) {
    Mark(r.peers[0]);
    Mark(r.peers[1]);
    // Position 650 of 1024.
    SendOsc(r, 0, "/1/volume1", "f", "0.634765625");
    const float pos = FaderPosition(kFaderDb);
    Check(WaitFor(r.peers[1], Float("/1/volume1", pos - 0.002f, pos + 0.002f), 5000),
          "a fader sent to slot 0 is fed back by slot 1");
    Check(WaitFor(r.peers[1], Text("/1/volume1Val", "-6.0 dB"), 5000), "with its display text");
    Check(WaitFor(r.peers[0], Float("/1/volume1", pos - 0.002f, pos + 0.002f), 5000),
          "slot 0 echoes the settled value");
}

void CheckHeartbeat(Run& r) {
    Mark(r.peers[1]);
    Check(WaitFor(r.peers[1], Float("/", -0.01f, 0.01f), 8000), "an idle slot sends the heartbeat");
}

// Sends one fader value to slot 0 and waits for slot 1 to show it: the remote answers.
bool Answers(Run& r, float x) {
    Mark(r.peers[1]);
    char value[32];
    std::snprintf(value, sizeof(value), "%.6f", static_cast<double>(x));
    SendOsc(r, 0, "/1/volume2", "f", value);
    return WaitFor(r.peers[1], Float("/1/volume2", x - 0.01f, x + 0.01f), 5000);
}

void CheckMalformed(Run& r) {
    const int port = r.own[0];
    const std::vector<std::uint8_t> fader3 = Message("/1/volume3", 0.9f);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> data;
    };
    std::vector<Case> cases = {
        {"bundle element of size 0", Bundle(0, fader3)},
        {"bundle element of size 3", Bundle(3, fader3)},
        {"bundle element of size 5", Bundle(5, fader3)},
        {"bundle element past the datagram", Bundle(4000, fader3)},
        {"nested bundle", Nested(fader3)},
        {"unterminated address", Osc().Str("/1/volume3/xxxxxxxxxxxxxxxxxxxxxxxxxx", false).b},
        {"unterminated type tags", Osc().Str("/1/volume3").Str(",ffffffff", false).b},
        {"truncated float", Osc().Str("/1/volume3").Str(",f").Raw({0x3F, 0x66}).b},
        {"NaN to /setSubmix", Message("/setSubmix", NAN)},
        {"infinity to /setSubmix", Message("/setSubmix", INFINITY)},
        {"NaN to /setBankStart", Message("/setBankStart", NAN)},
        {"infinity to /setBankStart", Message("/setBankStart", INFINITY)},
        {"huge /setBankStart", Message("/setBankStart", 3.0e38f)},
        {"negative infinity to /setBankStart", Message("/setBankStart", -INFINITY)},
        {"NaN fader", Message("/1/volume3", NAN)},
        {"one byte", {0x2F}},
        // Cut to the receive buffer, its message still reads: another fader.
        {"oversized datagram", Osc().Str("/1/volume4").Str(",f").Float(0.9f).b},
    };
    cases.back().data.resize(6000, 0);
    for (const Case& c : cases) {
        SendRaw(c.data, port);
        std::printf("  sent: %s\n", c.name);
    }
    Check(Answers(r, 0.8f), "malformed datagrams leave the remote answering");
    Drain(r.peers[1].dump);
    bool moved = false;
    for (const std::string& line : r.peers[1].dump.lines) {
        Seen s;
        moved |= ParseLine(line, &s) && s.address == "/1/volume3" && s.value > 0.85f;
    }
    Check(!moved, "nothing of the malformed datagrams moved a fader");
}

void CheckArgumentsAndSender(Run& r) {
    const int port = r.own[0];
    // Type tags before the first float are skipped by their sizes: int, string, blob.
    Mark(r.peers[1]);
    const std::vector<std::uint8_t> tagged = Osc()
                                                 .Str("/1/volume4")
                                                 .Str(",isbf")
                                                 .Int(7)
                                                 .Str("abc")
                                                 .Int(3)
                                                 .Raw({1, 2, 3, 0})
                                                 .Float(0.5f)
                                                 .b;
    SendRaw(tagged, port);
    Check(WaitFor(r.peers[1], Float("/1/volume4", 0.49f, 0.51f), 5000),
          "a float after int, string and blob arguments is read");

    // Slot 0 has a host set: input from another address is not taken.
    SendRaw(Message("/1/volume3", 0.95f), port, "127.0.0.2");
    Mark(r.peers[1]);
    Check(!WaitFor(r.peers[1], Float("/1/volume3", 0.94f, 0.96f), 1500),
          "a datagram from a foreign address is ignored");
    SendRaw(Message("/1/volume3", 0.95f), port, "127.0.0.1");
    Check(WaitFor(r.peers[1], Float("/1/volume3", 0.94f, 0.96f), 5000),
          "the same datagram from the configured host is taken");
    int status = 0;
    Check(!Exited(r.remote, &status), "svremote is still running");
}

// Closes svremote's input and reads what the simulated driver received.
void CheckDriverGain(Run& r) {
    Check(EndsWhenInputEnds(r.remote), "svremote ends when its input ends");
    Check(ListsCellGain(r.remote.lines, 32768.0 * std::pow(10.0, kFaderDb / 20.0)),
          "the simulated driver received the fader's gain");
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> command = DriverCommand(argc, argv, "remote_e2e");
    if (command.empty()) return 2;
    Run r;
    if (!StartAll(r, command)) {
        Check(false, "svremote starts and reports ready");
        for (Peer& p : r.peers)
            Stop(p.dump);
        Stop(r.remote);
        return 1;
    }
    CheckOpeningPage(r);
    CheckPageBusAndSnapshot(r);
    CheckFader(r);
    CheckHeartbeat(r);
    CheckMalformed(r);
    CheckArgumentsAndSender(r);
    CheckDriverGain(r);
    Stop(r.remote);
    for (Peer& p : r.peers)
        Stop(p.dump);
    return CheckResult();
}
