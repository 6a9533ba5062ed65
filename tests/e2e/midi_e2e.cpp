// The MIDI remote end to end: svremote runs a simulated Pocketra with two MIDI slots on the
// simulated MIDI backend, whose devices are bridged to UDP on 127.0.0.1. This driver plays the
// peers: a Mackie Control surface on slot 0 and a plain controller (CC mode) on slot 1, each a
// pair of sockets carrying raw MIDI bytes, one message or one whole SysEx per datagram. It
// checks what a surface would see: the loop-test note, display texts, fader positions, meter
// mode and meters; a fader move (its value text comes back, its gain reaches the simulated
// driver); the motor fader following a controller's move; a bank change; mute, solo and select
// with their LEDs; and that malformed and truncated MIDI and SysEx leave the remote working.
//
// midi_e2e -- COMMAND...   COMMAND starts svremote (for the win64 tree through the Wine wrapper);
// the driver appends the slot options. Exit status 0 when every check passed.

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "checks.h"
#include "child_process.h"
#include "loopback_socket.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<std::uint8_t>;
using e2e::Check;
using e2e::CheckResult;
using e2e::Child;
using e2e::DriverCommand;
using e2e::EndsWhenInputEnds;
using e2e::Exited;
using e2e::ListsCellGain;
using e2e::Spawn;
using e2e::Stop;
using e2e::WaitForLine;

// One simulated MIDI device as its peer sees it: a socket that receives what svremote sends to
// the device's output, and the port svremote receives the device's input on.
struct Peer {
    int socket = -1;
    int listenPort = 0;  // svremote's output sends here
    int inputPort = 0;   // svremote's input receives here
    std::vector<Bytes> got;
    std::size_t mark = 0;

    void Read() {
        for (;;) {
            pollfd p{socket, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) return;
            std::uint8_t buffer[8192];
            const ssize_t n = recv(socket, buffer, sizeof(buffer), 0);
            if (n <= 0) return;
            got.emplace_back(buffer, buffer + n);
        }
    }
    void Mark() {
        Read();
        mark = got.size();
    }
    bool Send(const Bytes& data) const {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(static_cast<std::uint16_t>(inputPort));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return sendto(socket, data.data(), data.size(), 0, reinterpret_cast<sockaddr*>(&to),
                      sizeof(to)) == static_cast<ssize_t>(data.size());
    }
    // Waits for a datagram after the mark that match accepts.
    bool WaitFor(const std::function<bool(const Bytes&)>& match, int timeoutMs) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        std::size_t next = mark;
        for (;;) {
            Read();
            for (; next < got.size(); ++next) {
                if (match(got[next])) return true;
            }
            if (Clock::now() >= end) return false;
            usleep(2000);
        }
    }
};

std::function<bool(const Bytes&)> Exactly(Bytes expected) {
    return [expected](const Bytes& b) { return b == expected; };
}

std::function<bool(const Bytes&)> StatusIs(int status) {
    return [status](const Bytes& b) { return !b.empty() && b[0] == status; };
}

// A display text message of the main unit at position, starting with text.
std::function<bool(const Bytes&)> Lcd(int position, std::string text) {
    return [position, text](const Bytes& b) {
        const Bytes head{0xF0, 0x00, 0x00, 0x66, 0x14, 0x12};
        return b.size() >= 8 + text.size() && std::equal(head.begin(), head.end(), b.begin()) &&
               b[6] == position && b.back() == 0xF7 &&
               std::string(b.begin() + 7, b.begin() + 7 + static_cast<long>(text.size())) == text;
    };
}

std::string LcdText(const Bytes& b) {
    return b.size() > 8 ? std::string(b.begin() + 7, b.end() - 1) : std::string();
}

Bytes PitchBend(int strip, int position) {
    return {static_cast<std::uint8_t>(0xE0 + strip), static_cast<std::uint8_t>((position & 7) << 4),
            static_cast<std::uint8_t>(position >> 3)};
}

Bytes Note(int note, int velocity) {
    return {0x90, static_cast<std::uint8_t>(note), static_cast<std::uint8_t>(velocity)};
}

// A button press and release.
void Press(Peer& p, int note) {
    p.Send(Note(note, 127));
    p.Send(Note(note, 0));
}

// A LED note that is lit (on or blinking).
std::function<bool(const Bytes&)> LedLit(int note) {
    return [note](const Bytes& b) {
        return b.size() == 3 && b[0] == 0x90 && b[1] == note && b[2] != 0;
    };
}

struct Run {
    Child remote;
    Peer surface;
    Peer controller;
};

bool StartAll(Run& r, const std::vector<std::string>& command) {
    for (Peer* p : {&r.surface, &r.controller}) {
        p->socket = BindLoopbackSocket(&p->listenPort);
        p->inputPort = FreeLoopbackPort();
        if (p->socket < 0 || p->inputPort == 0) return false;
    }
    const std::string devices = "Surface=" + std::to_string(r.surface.inputPort) + ":" +
                                std::to_string(r.surface.listenPort) +
                                ",Controller=" + std::to_string(r.controller.inputPort) + ":" +
                                std::to_string(r.controller.listenPort);
    setenv("SONVISTA_SIMULATE", "5", 1);
    setenv("SONVISTA_MIDI_SIMULATE", devices.c_str(), 1);
    std::vector<std::string> argv = command;
    argv.insert(argv.end(), {"--midi", "0,Surface,Surface,mdl", "--midi",
                             "1,Controller,Controller,c", "--print-gains", "--seconds", "200"});
    return Spawn(r.remote, argv, true) && WaitForLine(r.remote, "svremote: ready", 90000);
}

std::string g_firstName;

void CheckOpening(Run& r) {
    Peer& s = r.surface;
    Check(s.WaitFor(Exactly({0x9F, 0x7F, 0x5A}), 10000), "the surface gets the loop-test note");
    Check(s.WaitFor(Lcd(0, ""), 5000), "the strip names on the display");
    for (const Bytes& b : s.got) {
        if (Lcd(0, "")(b)) {
            g_firstName = LcdText(b);
            break;
        }
    }
    Check(!g_firstName.empty(), "strip 0 has a name");
    Check(s.WaitFor(StatusIs(0xE0), 5000) && s.WaitFor(StatusIs(0xE8), 5000),
          "the faders get their positions, the master's too");
    Check(
        s.WaitFor([](const Bytes& b) { return b.size() == 9 && b[5] == 0x20 && b[7] == 2; }, 5000),
        "the meters are switched on");
    s.Mark();
    Check(s.WaitFor(StatusIs(0xD0), 5000), "the meters move");
}

// Strip 0 to position 900.
constexpr int kFaderPosition = 700;
const double kFaderDb = 0.0320855615 * kFaderPosition - 26.8235294118;

void CheckFaderMove(Run& r) {
    Peer& s = r.surface;
    s.Mark();
    s.Send(PitchBend(0, kFaderPosition));
    Check(s.WaitFor(Lcd(56, "-4.4"), 5000), "a fader move shows its value on the display");
}

// The controller's CC mode moves input 2's send (entry 2 of row 0): the surface's motor fader
// follows.
void CheckMotorFader(Run& r) {
    Peer& s = r.surface;
    s.Mark();
    r.controller.Send({0xB0, 104, 100});
    Check(s.WaitFor(Exactly(PitchBend(2, 804)), 5000),
          "a controller's move comes back as the surface's motor fader");
    Check(s.WaitFor(Lcd(56 + 14, "-1.0"), 5000), "with its value text");
}

void CheckButtons(Run& r) {
    Peer& s = r.surface;
    s.Mark();
    Press(s, 16 + 3);
    Check(s.WaitFor(LedLit(16 + 3), 5000), "mute lights the mute LED");
    s.Mark();
    Press(s, 8 + 4);
    Check(s.WaitFor(LedLit(8 + 4), 5000), "solo lights the solo LED");
    s.Mark();
    Press(s, 24 + 5);
    Check(s.WaitFor(Exactly(Note(24 + 5, 127)), 5000), "select lights the select LED");
    s.Mark();
    Press(s, 16 + 3);
    Check(s.WaitFor(Exactly(Note(16 + 3, 0)), 5000), "mute again puts it out");
    // Solo off again, so that the other channels are heard in the mix.
    s.Mark();
    Press(s, 8 + 4);
    Check(s.WaitFor(Exactly(Note(8 + 4, 0)), 5000), "solo again puts it out");
}

void CheckBank(Run& r) {
    Peer& s = r.surface;
    s.Mark();
    Press(s, 49);  // one channel to the right
    Check(
        s.WaitFor([](const Bytes& b) { return Lcd(0, "")(b) && LcdText(b) != g_firstName; }, 5000),
        "a bank change shows other names");
    s.Mark();
    Press(s, 48);
    Check(
        s.WaitFor([](const Bytes& b) { return Lcd(0, "")(b) && LcdText(b) == g_firstName; }, 5000),
        "and back");
}

void CheckMalformed(Run& r) {
    Peer& s = r.surface;
    Bytes huge{0xF0, 0x00, 0x00, 0x66, 0x14};
    huge.resize(6000, 0x41);
    huge.push_back(0xF7);
    const std::vector<Bytes> junk = {
        {0x05},
        {0x90},
        {0xE0, 0x70},
        {0xF0, 0x00, 0x00, 0x66},
        {0xF7},
        {0xE9, 0x70, 0x7F},
        {0xB0, 0xFF, 0xFF},
        {0x80, 0x7F},
        {0xF0, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08},
        huge,
        {0xFF, 0xFE, 0xFD, 0xFC},
        {0xBF, 0x75},
        {0xB0, 0x07},
    };
    for (const Bytes& b : junk) {
        s.Send(b);
        r.controller.Send(b);
    }
    s.Mark();
    r.controller.Send({0xB0, 106, 90});
    Check(s.WaitFor(Exactly(PitchBend(4, 724)), 5000),
          "after malformed MIDI and SysEx the controller still moves a fader");
    s.Mark();
    Press(s, 16 + 6);
    Check(s.WaitFor(LedLit(16 + 6), 5000), "and the surface's buttons still work");
    int status = 0;
    Check(!Exited(r.remote, &status), "svremote is still running");
}

// Closes svremote's input and reads what the simulated driver received: input 0's send into the
// first output pair at the surface fader's level.
void CheckDriverGain(Run& r) {
    Check(EndsWhenInputEnds(r.remote), "svremote ends when its input ends");
    Check(ListsCellGain(r.remote.lines, 32768.0 * std::pow(10.0, kFaderDb / 20.0)),
          "the simulated driver received the fader's gain");
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> command = DriverCommand(argc, argv, "midi_e2e");
    if (command.empty()) return 2;
    Run r;
    if (!StartAll(r, command)) {
        Check(false, "svremote starts and reports ready");
        Stop(r.remote);
        return 1;
    }
    CheckOpening(r);
    CheckFaderMove(r);
    CheckMotorFader(r);
    CheckButtons(r);
    CheckBank(r);
    CheckMalformed(r);
    CheckDriverGain(r);
    Stop(r.remote);
    return CheckResult();
}
