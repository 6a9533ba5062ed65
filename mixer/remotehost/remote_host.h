#pragma once
// The remote host: the device models and their OSC and MIDI remotes without the application
// around them.
// It scans the devices (simulated ones with SONVISTA_SIMULATE), lets every model run its device
// tick, configures the OSC and MIDI slots of the first device from the command line and switches
// them on (MIDI devices are simulated ones with SONVISTA_MIDI_SIMULATE). svremote wraps it in a
// message loop; the remote benchmarks use it in-process.
//
// It stands in until the application shell exists, which then owns the device manager and the
// remotes; it keeps no state files of its own.

#include <array>
#include <cstddef>
#include <cstdio>

#include "model/device_manager.h"
#include "model/remote_types.h"

namespace sv::sim {
class CSimTransport;
}

namespace sv::remotehost {

// The host text the settings page lets a user type; the command line takes no more.
inline constexpr int kHostTextMax = 200;
inline constexpr int kSecondsMax = 24 * 3600;

struct OscSlotOption {
    int configured = 0;
    int ownPort = 0;
    int remotePort = 0;
    char host[kHostTextMax + 1] = {};
};

// A MIDI slot: the system's (or simulated) device names and what the slot speaks.
struct MidiSlotOption {
    int configured = 0;
    char input[kMidiPortNameMax] = {};
    char output[kMidiPortNameMax] = {};
    int protocol = 1;  // Mackie Control besides the plain controllers
    int fullLcd = 1;
    int sendLevel = 1;
    int extender = 0;  // an extender of the slot before it
};

struct Options {
    std::array<OscSlotOption, kRemoteSlots> slots{};
    std::array<MidiSlotOption, kRemoteSlots> midi{};
    int seconds = 0;     // 0: until standard input ends
    int printGains = 0;  // at exit, the mix gains the simulated drivers received
};

// "slot,ownport,host,remoteport": slot 0..3, ports 1..65535, host at most kHostTextMax
// characters without blanks or commas (empty: send nowhere, accept input from anyone).
int ParseOscSlot(const char* text, int* slot, OscSlotOption* out);
// "slot,input,output[,flags]": slot 0..3, device names of 1..31 characters without commas or
// control characters; flags any of m (Mackie Control), d (full display), l (level meters),
// x (an extender of the slot before it), or c alone (plain controllers only). Default "mdl".
int ParseMidiSlot(const char* text, int* slot, MidiSlotOption* out);
// The command line: --osc SLOT,OWNPORT,HOST,REMOTEPORT and --midi SLOT,INPUT,OUTPUT[,FLAGS]
// (up to four times each), --seconds N, --print-gains. With neither --osc nor --midi, OSC slot 0
// listens on 7001 and sends to 127.0.0.1:9001. Returns 1, or 0 with a message in error.
int ParseOptions(int argc, const char* const* argv, Options* out, char* error,
                 std::size_t errorSize);
extern const char kUsage[];

// A line of standard input that presses a key: "key DEVICE KEY down|up", DEVICE the simulated
// device's index (as in the gain lines), KEY a front-panel key 1..3. Returns 1, or 0 with a
// message in error.
struct KeyLine {
    int device = 0;
    int key = 0;
    int down = 0;
};
int ParseKeyLine(const char* line, KeyLine* out, char* error, std::size_t errorSize);

class CRemoteHost {
public:
    CRemoteHost() = default;
    ~CRemoteHost();
    CRemoteHost(const CRemoteHost&) = delete;
    CRemoteHost& operator=(const CRemoteHost&) = delete;

    // Scans, then configures and opens the OSC slots of the first device on the calling thread,
    // which becomes the slots' receiving thread. Reports on out. 1 when a device was found.
    int Start(const Options& options, std::FILE* out);
    // Switches the remotes off (on the receiving thread) before the models go.
    void Stop();
    // The model of the first device, null before Start found one.
    CDevSettings* Model() const { return model_; }
    // The simulated devices, null without SONVISTA_SIMULATE.
    const sv::sim::CSimTransport* Simulated() const { return simulated_; }
    // Host tree: reads what waits on the open slots, waiting up to timeoutMs in all; Windows:
    // runs the thread's message loop for that long. Returns the datagrams delivered.
    int PumpReceive(int timeoutMs);
    // The crosspoint and output gains the simulated drivers received, one line each:
    // "gain <device> <cell|node|output|route> <n> <value>" (route: an assigned node of a USB 3
    // device, n = output x 512 + 256 for playbacks + channel); the PCIe cards also list the last
    // command word of each address: "word <device> <address> <word>".
    void PrintDeviceGains(std::FILE* out) const;
    // Test use: the simulated USB 2 or USB 3 device reports its front panel with the key held or
    // let go (Pocketra Pro and Lumbrix Pro: keys 1..3), and returns once its status has been read
    // a few times since. Before its first key the panel reports idle for as long, since a model
    // takes a panel's first report as where its keys stand. Called on the input thread only.
    // Returns 1, or 0 with a message in error.
    int PressSimulatedKey(const KeyLine& key, char* error, std::size_t errorSize);

private:
    int ConfigureSlots(const Options& options, std::FILE* out);
    void ConfigureMidiSlots(const Options& options, std::FILE* out);

    CDeviceManager manager_;
    CDevSettings* model_ = nullptr;
    sv::sim::CSimTransport* simulated_ = nullptr;
    std::array<int, kRemoteSlots> open_{};
    // The panel keys each simulated device holds, by device index (input thread); -1: the
    // panel has not reported yet.
    static constexpr int kSimDevicesMax = 32;
    std::array<int, kSimDevicesMax> heldKeys_ = MakeIdleKeys();
    static constexpr std::array<int, kSimDevicesMax> MakeIdleKeys() {
        std::array<int, kSimDevicesMax> keys{};
        keys.fill(-1);
        return keys;
    }
};

}  // namespace sv::remotehost
