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

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "checks.h"
#include "child_process.h"
#include "loopback_socket.h"
#include "osc_peer.h"

namespace {

using e2e::Check;
using e2e::CheckResult;
using e2e::Child;
using e2e::DriverCommand;
using e2e::EndsWhenInputEnds;
using e2e::OscMessage;
using e2e::OscPeer;
using e2e::Spawn;
using e2e::Stop;
using e2e::WaitForLine;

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

std::function<bool(const OscMessage&)> GlobalMute(float value) {
    return [value](const OscMessage& m) {
        return m.address == "/1/globalMute" && m.type == 'f' && m.value > value - 0.01f &&
               m.value < value + 0.01f;
    };
}

// ---- svremote ---------------------------------------------------------------------------------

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

bool Start(Child& remote, OscPeer& peer, const std::vector<std::string>& command) {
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
float LastGlobalMute(OscPeer& peer) {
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

void CheckKey(Child& remote, OscPeer& peer) {
    Check(peer.WaitFor([](const OscMessage& m) { return m.address == "/1/globalMute"; }, 10000),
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
    const std::vector<std::string> command = DriverCommand(argc, argv, "key_e2e");
    if (command.empty()) return 2;
    Child remote;
    OscPeer peer;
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
    return CheckResult();
}
