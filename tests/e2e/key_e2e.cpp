// A program key end to end: svremote starts on a simulated Pocketra Pro whose last-state file
// (written here into svremote's settings folder, its working directory) assigns front-panel
// key 1 the function Global Mute in Toggle mode (without it the key keeps the panel's own
// function). The driver presses and lets go of the key through svremote's standard input, which
// makes the simulated driver report it, and watches the OSC feedback of slot 0 as a peer would:
// the global mute, on after a reset, goes off with one press and on again with the next. Key
// lines svremote cannot carry out are refused with a message, a key of the plain Pocketra
// simulated beside the Pro (it has no such panel) too.
//
// key_e2e -- COMMAND...   COMMAND starts svremote (for the win64 tree through the Wine wrapper);
// the driver appends its options. Exit status 0 when every check passed.

#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "child_process.h"
#include "loopback_socket.h"

namespace {

using Clock = std::chrono::steady_clock;
using e2e::Child;
using e2e::CommandAfterDashes;
using e2e::Drain;
using e2e::EndsWhenInputEnds;
using e2e::Exited;
using e2e::Spawn;
using e2e::Stop;

int g_failures = 0;

void Check(bool ok, const char* what) {
    std::printf("%s: %s\n", ok ? "ok" : "FAILED", what);
    if (!ok) ++g_failures;
}

// Global Mute (function 1) in Toggle mode (0) on key 1: id x 256 + mode.
constexpr char kLastState[] =
    "<PocketraPro1>\n"
    "\t<General>\n"
    "\t\t<val e=\"Version\" v=\"1200\"/>\n"
    "\t</General>\n"
    "\t<ProgramKeys>\n"
    "\t\t<val e=\"ProgramKey01\" v=\"256\"/>\n"
    "\t</ProgramKeys>\n"
    "</PocketraPro1>\n";

// ---- OSC feedback as the peer sees it ---------------------------------------------------------

struct Message {
    std::string address;
    char type = 0;
    float value = 0.0f;
};

std::uint32_t BigEndian(const std::uint8_t* p) {
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
           std::uint32_t{p[3]};
}

// The padded string at offset; the offset after it, or 0 when it does not end inside size.
std::size_t ReadString(const std::uint8_t* data, std::size_t size, std::size_t at,
                       std::string* out) {
    const std::size_t start = at;
    while (at < size && data[at] != 0)
        ++at;
    if (at >= size) return 0;
    out->assign(reinterpret_cast<const char*>(data + start), at - start);
    return (at + 4) & ~std::size_t{3};
}

void ParseMessage(const std::uint8_t* data, std::size_t size, std::vector<Message>* out) {
    Message m;
    std::string types;
    std::size_t at = ReadString(data, size, 0, &m.address);
    if (at == 0 || at >= size) return;
    at = ReadString(data, size, at, &types);
    if (at == 0 || types.size() < 2 || types[0] != ',') return;
    m.type = types[1];
    if (m.type == 'f' && at + 4 <= size) {
        const std::uint32_t bits = BigEndian(data + at);
        std::memcpy(&m.value, &bits, sizeof(bits));
    }
    out->push_back(m);
}

// A datagram: one message, or a bundle of them (nested bundles too).
void ParsePacket(const std::uint8_t* data, std::size_t size, std::vector<Message>* out) {
    static const char kBundle[] = "#bundle";
    if (size < 16 || std::memcmp(data, kBundle, sizeof(kBundle)) != 0) {
        ParseMessage(data, size, out);
        return;
    }
    for (std::size_t at = 16; at + 4 <= size;) {
        const std::size_t length = BigEndian(data + at);
        at += 4;
        if (length > size - at) return;
        ParsePacket(data + at, length, out);
        at += length;
    }
}

struct Peer {
    int socket = -1;
    int port = 0;
    std::vector<Message> got;
    std::size_t mark = 0;

    void Read() {
        for (;;) {
            pollfd p{socket, POLLIN, 0};
            if (poll(&p, 1, 0) <= 0) return;
            std::uint8_t buffer[65536];
            const ssize_t n = recv(socket, buffer, sizeof(buffer), 0);
            if (n <= 0) return;
            ParsePacket(buffer, static_cast<std::size_t>(n), &got);
        }
    }
    void Mark() {
        Read();
        mark = got.size();
    }
    // Waits up to timeoutMs for a message after the mark that matches.
    bool WaitFor(const std::function<bool(const Message&)>& match, int timeoutMs) {
        const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            Read();
            for (std::size_t i = mark; i < got.size(); ++i) {
                if (match(got[i])) return true;
            }
            if (Clock::now() >= end) return false;
            pollfd p{socket, POLLIN, 0};
            poll(&p, 1, 20);
        }
    }
};

std::function<bool(const Message&)> GlobalMute(float value) {
    return [value](const Message& m) {
        return m.address == "/1/globalMute" && m.type == 'f' && m.value > value - 0.01f &&
               m.value < value + 0.01f;
    };
}

// ---- svremote ---------------------------------------------------------------------------------

// Waits up to timeoutMs for an output line that contains text; the lines read are echoed.
bool WaitForLine(Child& c, const char* text, int timeoutMs) {
    const auto end = Clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        Drain(c);
        bool found = false;
        for (const std::string& line : c.lines) {
            std::printf("  | %s\n", line.c_str());
            found |= line.find(text) != std::string::npos;
        }
        c.lines.clear();
        if (found) return true;
        int status = 0;
        if (Clock::now() >= end || Exited(c, &status)) return false;
        usleep(20000);
    }
}

bool Send(Child& c, const std::string& line) {
    const std::string text = line + "\n";
    return write(c.in, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::string g_folder;

// A folder of its own for the last-state file; svremote runs in it.
bool EnterSettingsFolder() {
    char folder[] = "/tmp/key_e2e.XXXXXX";
    if (mkdtemp(folder) == nullptr) return false;
    g_folder = folder;
    if (chdir(folder) != 0) return false;
    std::FILE* f = std::fopen("last.PocketraPro1.xml", "wb");
    if (f == nullptr) return false;
    const bool written = std::fputs(kLastState, f) >= 0;
    return std::fclose(f) == 0 && written;
}

bool Start(Child& remote, Peer& peer, const std::vector<std::string>& command) {
    int ownPort = 0;
    const int probe = BindLoopbackSocket(&ownPort);
    if (probe >= 0) close(probe);
    peer.socket = BindLoopbackSocket(&peer.port);
    if (peer.socket < 0 || probe < 0 || !EnterSettingsFolder()) return false;
    setenv("SONVISTA_SIMULATE", "27,5", 1);
    std::vector<std::string> argv = command;
    argv.insert(
        argv.end(),
        {"--osc", "0," + std::to_string(ownPort) + ",127.0.0.1," + std::to_string(peer.port),
         "--seconds", "200"});
    return Spawn(remote, argv, true) && WaitForLine(remote, "svremote: ready", 90000);
}

void CheckRefusals(Child& remote) {
    struct Case {
        const char* line;
        const char* answer;
    };
    const Case cases[] = {
        {"key 0 4 down", "expected \"key DEVICE KEY down|up\""},
        {"key 0 1 pressed", "expected \"key DEVICE KEY down|up\""},
        {"key 0 1 down extra", "expected \"key DEVICE KEY down|up\""},
        {"press 0 1 down", "expected \"key DEVICE KEY down|up\""},
        {"key 1 1 down", "device 1 (type 5) has no front-panel keys"},
        {"key 7 1 down", "7 is no simulated USB 2 device"},
    };
    for (const Case& c : cases) {
        const bool answered = Send(remote, c.line) && WaitForLine(remote, c.answer, 10000);
        Check(answered, (std::string("refused: ") + c.line).c_str());
    }
}

// The last global mute value slot 0 sent up to now; -1 when none came.
float LastGlobalMute(Peer& peer) {
    peer.Read();
    for (std::size_t i = peer.got.size(); i > 0; --i) {
        if (peer.got[i - 1].address == "/1/globalMute") return peer.got[i - 1].value;
    }
    return -1.0f;
}

// Presses and lets go of key 1; true when svremote took both.
bool PressKey1(Child& remote) {
    return Send(remote, "key 0 1 down") && WaitForLine(remote, "svremote: key 0 1 down", 20000) &&
           Send(remote, "key 0 1 up") && WaitForLine(remote, "svremote: key 0 1 up", 5000);
}

void CheckKey(Child& remote, Peer& peer) {
    Check(peer.WaitFor([](const Message& m) { return m.address == "/1/globalMute"; }, 10000),
          "slot 0 sends the global mute");
    Check(LastGlobalMute(peer) == 1.0f, "the global mute starts on");
    peer.Mark();
    Check(PressKey1(remote), "svremote takes the key's press and release");
    Check(peer.WaitFor(GlobalMute(0.0f), 5000),
          "the program key's function switches the global mute off");
    peer.Mark();
    Check(PressKey1(remote), "svremote takes the next press and release");
    Check(peer.WaitFor(GlobalMute(1.0f), 5000), "and the next press switches it on again");
}

void CheckEnd(Child& remote) {
    Check(EndsWhenInputEnds(remote), "svremote ends when its input ends");
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IONBF, 0);
    signal(SIGPIPE, SIG_IGN);
    const std::vector<std::string> command = CommandAfterDashes(argc, argv);
    if (command.empty()) {
        std::fprintf(stderr, "usage: key_e2e -- COMMAND-THAT-STARTS-SVREMOTE...\n");
        return 2;
    }
    Child remote;
    Peer peer;
    if (!Start(remote, peer, command)) {
        Check(false, "svremote starts on the Pocketra Pro and reports ready");
        Stop(remote);
        return 1;
    }
    CheckKey(remote, peer);
    CheckRefusals(remote);
    CheckEnd(remote);
    Stop(remote);
    std::error_code ignored;
    if (!g_folder.empty()) std::filesystem::remove_all(g_folder, ignored);
    std::printf("%d check(s) failed\n", g_failures);
    return g_failures == 0 ? 0 : 1;
}
