// The recorder end to end: svremote starts on a simulated Brisanta QX (type 4), whose unit
// carries a recorder with a medium and files, and slot 0 of the OSC remote shows page 3 to the
// peer here. The recorder rows follow the unit: stopped once the unit has reported its state
// after connecting, recording after the peer's record command, its running time as text, and
// stopped again after the two stop presses that confirm the end of a recording.
//
// recorder_e2e -- COMMAND...   COMMAND starts svremote (for the win64 tree through the Wine
// wrapper); the driver appends its options. Exit status 0 when every check passed.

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

std::function<bool(const OscMessage&)> Row(const char* address, float value) {
    return [address, value](const OscMessage& m) {
        return m.address == address && m.type == 'f' && m.value > value - 0.01f &&
               m.value < value + 0.01f;
    };
}

// A running time of at least `text` ("hh:mm:ss"): a loaded machine may send the row only after
// the unit's clock has passed it.
std::function<bool(const OscMessage&)> TimeAtLeast(const char* text) {
    return [text](const OscMessage& m) {
        return m.address == "/3/recordTime" && m.type == 's' && m.text.size() == 8 &&
               m.text[2] == ':' && m.text[5] == ':' && m.text >= text;
    };
}

std::string g_folder;
int g_ownPort = 0;

bool Start(Child& remote, OscPeer& peer, const std::vector<std::string>& command) {
    g_ownPort = FreeLoopbackPort();
    peer.socket = BindLoopbackSocket(&peer.port);
    char folder[] = "/tmp/recorder_e2e.XXXXXX";
    if (peer.socket < 0 || g_ownPort <= 0 || mkdtemp(folder) == nullptr) return false;
    // svremote keeps its settings files in its working directory.
    g_folder = folder;
    if (chdir(folder) != 0) return false;
    setenv("SONVISTA_SIMULATE", "4", 1);
    std::vector<std::string> argv = command;
    argv.insert(
        argv.end(),
        {"--osc", "0," + std::to_string(g_ownPort) + ",127.0.0.1," + std::to_string(peer.port),
         "--seconds", "200"});
    return Spawn(remote, argv, true) && WaitForLine(remote, "svremote: ready", 90000);
}

void Press(OscPeer& peer, const char* address) {
    const float one = 1.0f;
    peer.Send(g_ownPort, address, &one);
}

void CheckRecorder(OscPeer& peer) {
    Check(peer.WaitFor([](const OscMessage& m) { return m.address.rfind("/1/", 0) == 0; }, 20000),
          "slot 0 sends page 1");
    peer.Mark();
    peer.Send(g_ownPort, "/3", nullptr);
    Check(peer.WaitFor(Row("/3/recordStop", 1.0f), 10000),
          "page 3 shows the unit's recorder stopped");
    peer.Mark();
    Press(peer, "/3/recordRecordStart");
    Check(peer.WaitFor(Row("/3/recordRecordStart", 1.0f), 5000), "the record row lights");
    Check(peer.WaitFor(TimeAtLeast("00:00:02"), 30000), "the running time counts in the time row");
    peer.Mark();
    Press(peer, "/3/recordStop");
    Press(peer, "/3/recordStop");
    Check(peer.WaitFor(Row("/3/recordStop", 1.0f), 5000),
          "a confirmed stop shows the recorder stopped");
    Check(peer.WaitFor(Row("/3/recordRecordStart", 0.0f), 5000), "and the record row goes out");
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> command = DriverCommand(argc, argv, "recorder_e2e");
    if (command.empty()) return 2;
    Child remote;
    OscPeer peer;
    if (!Start(remote, peer, command)) {
        Check(false, "svremote starts on the Brisanta QX and reports ready");
        Stop(remote);
        return 1;
    }
    CheckRecorder(peer);
    Check(EndsWhenInputEnds(remote), "svremote ends when its input ends");
    Stop(remote);
    std::error_code ignored;
    if (!g_folder.empty()) std::filesystem::remove_all(g_folder, ignored);
    return CheckResult();
}
