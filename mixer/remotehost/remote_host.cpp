/*
 * Turns command-line text and key lines into checked option structs, then uses them to run the
 * remotes of the first device found. The parsers build their result in a local copy and store it
 * only after the last check, so a failed parse leaves the caller's structs as they were. Start
 * must come first: it finds the model that the slot configuration, PumpReceive and Stop work on,
 * and the simulated transport that the key and gain functions need. Configuration marks the OSC
 * slots PumpReceive reads, and Stop clears those marks again. Key presses take a separate path,
 * straight to a simulated driver, and wait until its status has been polled.
 */
#include "remotehost/remote_host.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <thread>

#include "base/text.h"
#include "remote/midi_backend.h"
#include "remote/osc_remote.h"
#include "simdev/sim_device.h"
#include "simdev/sim_transport.h"
#include "simdev/simulation.h"
#include "simdev/usb2_driver.h"
#include "simdev/usb3_driver.h"

namespace sv::remotehost {

// The header's extern declaration gives this array external linkage, which a const at namespace
// scope would otherwise lack. Limits and defaults such as 0..3, 7001 and 9001 are written out in
// the text, so a change to the constants or to the parsers has to be repeated here.
const char kUsage[] =
    "usage: svremote [--osc SLOT,OWNPORT,HOST,REMOTEPORT]... [--midi "
    "SLOT,INPUT,OUTPUT[,FLAGS]]...\n"
    "                [--seconds N] [--print-gains]\n"
    "  Runs the device models and their OSC and MIDI remotes on the devices found (simulated ones\n"
    "  with SONVISTA_SIMULATE, simulated MIDI devices with SONVISTA_MIDI_SIMULATE). --osc\n"
    "  configures OSC slot 0..3 of the first device (HOST may be empty); --midi MIDI slot 0..3 on\n"
    "  the MIDI devices of those names, FLAGS any of m (Mackie Control), d (full display),\n"
    "  l (meters), x (extender of the slot before), or c (plain controllers only); default mdl.\n"
    "  With neither, OSC slot 0 listens on 7001 and sends to 127.0.0.1:9001. Ends when standard\n"
    "  input ends, or after N seconds. --print-gains lists at exit the mix gains the simulated\n"
    "  drivers received.\n"
    "  Test use, on standard input: \"key DEVICE KEY down|up\" holds or lets go front-panel key\n"
    "  1..3 of simulated device DEVICE (Pocketra Pro, Lumbrix Pro).\n";

namespace {

// A decimal number of at most 9 digits from text up to end; 1 when it is one.
int ReadNumber(const char* text, const char* end, int* out) {
    // Nine digits reach at most 999999999, which fits a 32-bit int, so the loop below cannot
    // overflow. An empty field is refused here too.
    if (text == end || end - text > 9) return 0;
    int value = 0;
    for (const char* p = text; p < end; ++p) {
        // Signs and blanks are refused as well, so a result is never negative and callers need to
        // check only the upper bound where 0 is allowed.
        if (*p < '0' || *p > '9') return 0;
        value = value * 10 + (*p - '0');
    }
    *out = value;
    return 1;
}

// Port 0 passes ReadNumber and is turned away here.
bool IsPort(int port) {
    return port >= 1 && port <= 65535;
}

// A device name: 1..31 characters, no control characters.
int ReadDeviceName(const char* text, const char* end, char* out, std::size_t size) {
    const auto length = static_cast<std::size_t>(end - text);
    // The length must stay below both limits, which leaves room in out for the terminating zero.
    if (length == 0 || length >= static_cast<std::size_t>(sv::kMidiDeviceNameMax) || length >= size)
        return 0;
    for (const char* p = text; p < end; ++p) {
        // Without the cast, bytes of 0x80 and above would be negative where char is signed, and
        // names with non-ASCII letters would be refused as control characters.
        if (static_cast<unsigned char>(*p) < 0x20) return 0;
    }
    // The field may end at a comma rather than at a zero, so the terminator is added by hand.
    std::memcpy(out, text, length);
    out[length] = '\0';
    return 1;
}

}  // namespace

// Splits the text at its commas first and checks the fields afterwards. "0,7001,,9001" gives four
// fields with an empty third one, which is a valid host of length 0; "0,7001,9001" lacks a comma
// and fails.
int ParseOscSlot(const char* text, int* slot, OscSlotOption* out) {
    if (text == nullptr || slot == nullptr || out == nullptr) return 0;
    const char* fields[4] = {};
    const char* ends[4] = {};
    const char* p = text;
    for (int i = 0; i < 4; ++i) {
        fields[i] = p;
        const char* comma = std::strchr(p, ',');
        if (i < 3) {
            if (comma == nullptr) return 0;
            ends[i] = comma;
            p = comma + 1;
        } else {
            // The last field must run to the end of the text, so a fifth field is an error and not
            // ignored.
            if (comma != nullptr) return 0;
            ends[i] = p + std::strlen(p);
        }
    }
    OscSlotOption o;
    int k = -1;
    // k starts at -1 but is at least 0 once ReadNumber succeeds, so it can serve as an array index
    // after this test.
    if (ReadNumber(fields[0], ends[0], &k) == 0 || k >= kRemoteSlots) return 0;
    if (ReadNumber(fields[1], ends[1], &o.ownPort) == 0 || !IsPort(o.ownPort)) return 0;
    if (ReadNumber(fields[3], ends[3], &o.remotePort) == 0 || !IsPort(o.remotePort)) return 0;
    const auto hostLength = static_cast<std::size_t>(ends[2] - fields[2]);
    if (hostLength > static_cast<std::size_t>(kHostTextMax)) return 0;
    for (const char* h = fields[2]; h < ends[2]; ++h) {
        // The comparison is by character order, so tabs and other control characters are refused
        // together with the blank.
        if (*h <= ' ') return 0;
    }
    std::memcpy(o.host, fields[2], hostLength);
    o.host[hostLength] = '\0';
    o.configured = 1;
    *slot = k;
    *out = o;
    return 1;
}

// Takes three or four fields, the fourth being the flags. slot and out are written only when the
// whole text is valid.
int ParseMidiSlot(const char* text, int* slot, MidiSlotOption* out) {
    if (text == nullptr || slot == nullptr || out == nullptr) return 0;
    const char* fields[4] = {};
    const char* ends[4] = {};
    int count = 0;
    // Ends at the field that has no comma after it, or after four fields. p moves on only past a
    // comma, so it never leaves the text.
    for (const char* p = text; count < 4;) {
        const char* comma = std::strchr(p, ',');
        fields[count] = p;
        ends[count++] = comma != nullptr ? comma : p + std::strlen(p);
        if (comma == nullptr) break;
        p = comma + 1;
    }
    // The fourth field was cut at its first comma, so a comma still found from its start means a
    // fifth field.
    if (count < 3 || (count == 4 && std::strchr(fields[3], ',') != nullptr)) return 0;
    MidiSlotOption o;
    int k = -1;
    if (ReadNumber(fields[0], ends[0], &k) == 0 || k >= kRemoteSlots) return 0;
    if (ReadDeviceName(fields[1], ends[1], o.input, sizeof(o.input)) == 0 ||
        ReadDeviceName(fields[2], ends[2], o.output, sizeof(o.output)) == 0)
        return 0;
    if (count == 4) {
        // Given flags replace the defaults rather than add to them: "0,A,B,m" turns protocol on
        // and leaves fullLcd and sendLevel at 0, while "0,A,B" keeps all three at 1.
        o.protocol = o.fullLcd = o.sendLevel = 0;
        for (const char* f = fields[3]; f < ends[3]; ++f) {
            switch (*f) {
                case 'm': o.protocol = 1; break;
                case 'd': o.fullLcd = 1; break;
                case 'l': o.sendLevel = 1; break;
                case 'x': o.extender = 1; break;
                // Nothing to set, as the three defaults have been cleared above.
                case 'c': break;
                default: return 0;
            }
        }
        // Slot 0 has no slot before it that it could extend.
        if (o.extender != 0 && k == 0) return 0;
    }
    o.configured = 1;
    *slot = k;
    *out = o;
    return 1;
}

// Splits the line at blanks into at most four words. "key 0 2 down" gives device 0, key 2, down 1.
// The device number is only read here; whether such a device exists is decided in
// PressSimulatedKey.
int ParseKeyLine(const char* line, KeyLine* out, char* error, std::size_t errorSize) {
    static const char kForm[] = "svremote: expected \"key DEVICE KEY down|up\" (KEY 1..3)";
    if (line == nullptr || out == nullptr) return 0;
    // Zeroed, so each copied word of up to 15 characters is terminated and a missing word reads as
    // an empty string.
    char word[4][16] = {};
    int count = 0;
    for (const char* p = line; *p != '\0';) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n')
            ++p;
        // Blanks at the end of the line, its line break included, lead here and do not count as a
        // word.
        if (*p == '\0') break;
        const char* start = p;
        while (*p != '\0' && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n')
            ++p;
        const auto length = static_cast<std::size_t>(p - start);
        if (count == 4 || length >= sizeof(word[0])) {
            std::snprintf(error, errorSize, "%s", kForm);
            return 0;
        }
        std::memcpy(word[count++], start, length);
    }
    KeyLine k;
    const auto number = [](const char* text, int* value) {
        return ReadNumber(text, text + std::strlen(text), value);
    };
    const bool down = std::strcmp(word[3], "down") == 0;
    // The short-circuit order matters: the key's range is tested only after its number has been
    // read. The last test refuses any fourth word other than down and up.
    if (count != 4 || std::strcmp(word[0], "key") != 0 || number(word[1], &k.device) == 0 ||
        number(word[2], &k.key) == 0 || k.key < 1 || k.key > 3 ||
        (!down && std::strcmp(word[3], "up") != 0)) {
        std::snprintf(error, errorSize, "%s", kForm);
        return 0;
    }
    k.down = down ? 1 : 0;
    *out = k;
    return 1;
}

// Reads the arguments from left to right and stops at the first error. An option that takes a
// value also consumes the next argument, hence the extra ++i in those branches. A repeated slot is
// an error, whereas a repeated --seconds overwrites the one before.
int ParseOptions(int argc, const char* const* argv, Options* out, char* error,
                 std::size_t errorSize) {
    if (out == nullptr) return 0;
    Options o;
    int anySlot = 0;
    int anyMidi = 0;
    // Returns 0 so that callers can report and leave in one statement. arg is null when the value
    // is missing at the end of the command line, and the message then ends after the colon.
    auto fail = [&](const char* what, const char* arg) {
        std::snprintf(error, errorSize, "svremote: %s: %s", what, arg != nullptr ? arg : "");
        return 0;
    };
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (std::strcmp(arg, "--osc") == 0) {
            OscSlotOption slot;
            int k = 0;
            if (value == nullptr || ParseOscSlot(value, &k, &slot) == 0)
                return fail("expected --osc SLOT,OWNPORT,HOST,REMOTEPORT", value);
            if (o.slots[static_cast<std::size_t>(k)].configured != 0)
                return fail("slot given twice", value);
            o.slots[static_cast<std::size_t>(k)] = slot;
            anySlot = 1;
            ++i;
        } else if (std::strcmp(arg, "--midi") == 0) {
            MidiSlotOption slot;
            int k = 0;
            if (value == nullptr || ParseMidiSlot(value, &k, &slot) == 0)
                return fail("expected --midi SLOT,INPUT,OUTPUT[,FLAGS]", value);
            if (o.midi[static_cast<std::size_t>(k)].configured != 0)
                return fail("MIDI slot given twice", value);
            o.midi[static_cast<std::size_t>(k)] = slot;
            anyMidi = 1;
            ++i;
        } else if (std::strcmp(arg, "--seconds") == 0) {
            const char* end = value != nullptr ? value + std::strlen(value) : nullptr;
            if (value == nullptr || ReadNumber(value, end, &o.seconds) == 0 || o.seconds < 1 ||
                o.seconds > kSecondsMax)
                return fail("expected --seconds 1..86400", value);
            ++i;
        } else if (std::strcmp(arg, "--print-gains") == 0) {
            o.printGains = 1;
        } else {
            return fail("unknown option", arg);
        }
    }
    // A command line with only --midi gets no default OSC slot.
    if (anySlot == 0 && anyMidi == 0) {
        OscSlotOption& s = o.slots[0];
        s.configured = 1;
        s.ownPort = kOscDefaultOwnPort;
        s.remotePort = kOscDefaultRemotePort;
        CopyText(s.host, "127.0.0.1");
    }
    *out = o;
    return 1;
}

CRemoteHost::~CRemoteHost() {
    // Runs while manager_, which holds the devices, still exists; members are destroyed only after
    // this body.
    Stop();
}

int CRemoteHost::Start(const Options& options, std::FILE* out) {
    // Installed before the scan, so that the scan can come upon the simulated devices.
    simulated_ = sv::sim::InstallSimulationFromEnvironment();
    manager_.ScanDevices();
    for (int i = 0; i < kDeviceSlotCount; ++i) {
        const DeviceSlot& s = manager_.Slot(i);
        if (!s.device) continue;
        std::fprintf(out, "svremote: device %d: %s (type %d)%s\n", i, s.name,
                     s.device->GetDeviceType(), s.connected != 0 ? "" : ", not answering");
        // The first occupied slot wins, even when its device is not answering. The pointer is
        // borrowed from the manager's slot, so it is valid only as long as the slot keeps its
        // device.
        if (model_ == nullptr) model_ = s.device.get();
    }
    if (model_ == nullptr) {
        std::fprintf(out, "svremote: no device found\n");
        return 0;
    }
    ConfigureMidiSlots(options, out);
    return ConfigureSlots(options, out);
}

// Only the MIDI slots on the command line are in use; an extender follows the slot before it.
void CRemoteHost::ConfigureMidiSlots(const Options& options, std::FILE* out) {
    // The MIDI remotes are off while their settings are written and come on again only when at
    // least one slot is configured.
    model_->SetRemoteEnabled(kRemoteIndexAllMidi, 0);
    int any = 0;
    for (int k = 0; k < kRemoteSlots; ++k) {
        const MidiSlotOption& o = options.midi[static_cast<std::size_t>(k)];
        MidiRemoteSettings s{};
        // Starts from the model's present settings, so fields that the command line does not cover
        // keep their values. A slot that is not configured changes only in InUse.
        model_->GetMidiRemoteSettings(k, &s);
        s.InUse = o.configured;
        if (o.configured != 0) {
            CopyText(s.MidiIn, o.input);
            CopyText(s.MidiOut, o.output);
            s.ProtocolSupport = o.protocol;
            s.FullLcd = o.fullLcd;
            s.SendLevel = o.sendLevel;
            s.ExtenderOffset = o.extender != 0 ? 8 : 0;
            any = 1;
        }
        model_->SetMidiRemoteSettings(k, s);
    }
    if (any == 0) return;
    model_->SetRemoteEnabled(kRemoteIndexAllMidi, 1);
    for (int k = 0; k < kRemoteSlots; ++k) {
        const MidiSlotOption& o = options.midi[static_cast<std::size_t>(k)];
        if (o.configured == 0) continue;
        RemoteSelection sel{};
        // MIDI and OSC slots share one index here, MIDI on the even numbers and OSC on the odd
        // ones: slot 3 is 6 for MIDI and 7 for OSC. Connected is read after the switch-on, so it
        // shows the result of these settings.
        model_->GetRemoteSelection(2 * k, &sel);
        std::fprintf(out, "svremote: MIDI slot %d: in \"%s\", out \"%s\", port state %d\n", k,
                     o.input, o.output, sel.Connected);
    }
}

// Only the slots on the command line are in use; whatever the device's last state had open is
// closed first.
int CRemoteHost::ConfigureSlots(const Options& options, std::FILE* out) {
    model_->SetRemoteEnabled(kRemoteIndexAllOsc, 0);
    for (int k = 0; k < kRemoteSlots; ++k) {
        const OscSlotOption& o = options.slots[static_cast<std::size_t>(k)];
        OscRemoteSettings s{};
        model_->GetOscRemoteSettings(k, &s);
        s.InUse = o.configured;
        if (o.configured != 0) {
            s.OwnPort = o.ownPort;
            s.RemotePort = o.remotePort;
            CopyText(s.Host, o.host);
        }
        model_->SetOscRemoteSettings(k, s);
    }
    // Unlike the MIDI side, this happens even when no OSC slot is configured.
    model_->SetRemoteEnabled(kRemoteIndexAllOsc, 1);
    for (int k = 0; k < kRemoteSlots; ++k) {
        const OscSlotOption& o = options.slots[static_cast<std::size_t>(k)];
        if (o.configured == 0) continue;
        RemoteSelection sel{};
        model_->GetRemoteSelection(2 * k + 1, &sel);
        // Set for each configured slot whatever Connected says, so PumpReceive asks the slot's
        // remote either way.
        open_[static_cast<std::size_t>(k)] = 1;
        std::fprintf(out, "svremote: OSC slot %d: port %d, sends to %s:%d, sockets up %d\n", k,
                     o.ownPort, o.host[0] != '\0' ? o.host : "(nowhere)", o.remotePort,
                     sel.Connected);
    }
    // Sockets that did not come up show only in the printed state, not in the result.
    return 1;
}

void CRemoteHost::Stop() {
    // Without a model Start configured nothing, so there is nothing to switch off. model_ stays
    // set, and a second call, such as the destructor's after an explicit one, repeats the same
    // switch-offs.
    if (model_ == nullptr) return;
    model_->SetRemoteEnabled(kRemoteIndexAllOsc, 0);
    model_->SetRemoteEnabled(kRemoteIndexAllMidi, 0);
    open_.fill(0);
}

// With slots 1 and 3 open and a timeout of 20, slot 1 may wait 20 ms and slot 3 waits 0, so the
// total stays within timeoutMs. With no slot open it returns 0 at once, without waiting.
int CRemoteHost::PumpReceive(int timeoutMs) {
    if (model_ == nullptr) return 0;
    int delivered = 0;
    int waited = 0;
    for (int k = 0; k < kRemoteSlots; ++k) {
        if (open_[static_cast<std::size_t>(k)] == 0) continue;
        COscRemote* remote = model_->OscRemoteSlot(k);
        if (remote == nullptr) continue;
        // The first slot waits; the others only read what is there by then.
        delivered += remote->Connection().PumpReceive(waited == 0 ? timeoutMs : 0);
        waited = 1;
    }
    return delivered;
}

namespace {

// The device types with a front panel (Pocketra Pro, Lumbrix Pro), and its status word: the
// encoder's idle state and the bits of keys 1..3.
constexpr int kPanelTypes[] = {27, 29};
// Part of each word sent to the driver; the key bits are added to it, so keys 1 and 2 held
// together give 0x6000080.
constexpr std::int32_t kPanelIdle = 0x80;
constexpr std::int32_t kPanelKeyBits[3] = {0x2000000, 0x4000000, 0x20000000};
// Status reads a key word stays for, and how long to wait for them. A device object takes a
// key word only once the model has fetched the one before, so a word held for a single read
// could be passed over.
constexpr int kHoldReads = 5;
// Bounds the wait for a device whose status nobody reads, which would otherwise block the input
// thread for good.
constexpr auto kPollWait = std::chrono::seconds(10);

// Waits until the driver's status has been read kHoldReads times since now: a key let go before
// the tick read it would never have been pressed.
template <class Driver>
int WaitForStatusReads(const Driver& driver) {
    // Counts from the moment of the call, so the key word has to be handed to the driver before
    // it.
    const int seen = driver.StatusReads();
    const auto end = std::chrono::steady_clock::now() + kPollWait;
    while (driver.StatusReads() - seen < kHoldReads) {
        // A steady clock, so that setting the system time neither shortens nor prolongs the wait.
        if (std::chrono::steady_clock::now() > end) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return 1;
}

// Holds or lets go one panel key of the driver's key word, held keeping the keys held so far
// (-1 before the first key); 1 once the device has been polled with it.
template <class Driver>
int PressPanelKey(Driver& driver, const KeyLine& key, int& held, char* error,
                  std::size_t errorSize) {
    // The idle report goes out once per device. If it is not polled in time, held stays -1 and the
    // next key line tries it again.
    if (held < 0) {
        driver.PressKey(kPanelIdle);
        if (WaitForStatusReads(driver) == 0) {
            std::snprintf(error, errorSize, "svremote: key: device %d is not polled", key.device);
            return 0;
        }
        held = 0;
    }
    // Relies on key.key being 1..3, as ParseKeyLine ensures. All three bits together are
    // 0x26000000, so held never turns negative and cannot be mistaken for the -1 state.
    const std::int32_t bit = kPanelKeyBits[key.key - 1];
    held = key.down != 0 ? (held | bit) : (held & ~bit);
    // The whole word is sent each time, not the change: letting key 1 go while key 2 is held sends
    // 0x4000080. held is updated before the wait, so it matches the word last sent even when the
    // wait fails.
    driver.PressKey(kPanelIdle | held);
    if (WaitForStatusReads(driver) == 0) {
        std::snprintf(error, errorSize, "svremote: key: device %d is not polled", key.device);
        return 0;
    }
    return 1;
}

}  // namespace

int CRemoteHost::PressSimulatedKey(const KeyLine& key, char* error, std::size_t errorSize) {
    // heldKeys_ is indexed by the simulated device number, so it needs one entry for each device
    // the transport can hold.
    static_assert(kSimDevicesMax == sv::sim::CSimTransport::kMaxDevices);
    sv::sim::CSimDevice* device = nullptr;
    if (simulated_ != nullptr && key.device >= 0 && key.device < simulated_->DeviceCount())
        device = simulated_->Device(key.device);
    // The panel models are on the USB 2 (Pocketra Pro) and USB 3 (Lumbrix Pro) drivers.
    if (device == nullptr || device->Driver() == nullptr ||
        (device->GetFamily() != sv::sim::Family::kUsb2 &&
         device->GetFamily() != sv::sim::Family::kUsb3)) {
        std::snprintf(error, errorSize, "svremote: key: %d is no simulated USB 2 device",
                      key.device);
        return 0;
    }
    // Checked before any key word is sent, so a device without a panel is left untouched.
    if (std::find(std::begin(kPanelTypes), std::end(kPanelTypes), device->Type()) ==
        std::end(kPanelTypes)) {
        std::snprintf(error, errorSize,
                      "svremote: key: device %d (type %d) has no front-panel keys", key.device,
                      device->Type());
        return 0;
    }
    // A reference, so PressPanelKey updates the stored state and the keys held carry over to the
    // next line.
    int& held = heldKeys_[static_cast<std::size_t>(key.device)];
    // The family decides which driver class the static_cast names. The cast itself checks nothing,
    // so a family added to the test above needs its own branch here.
    if (device->GetFamily() == sv::sim::Family::kUsb3) {
        return PressPanelKey(*static_cast<sv::sim::CSimUsb3Driver*>(device->Driver()), key, held,
                             error, errorSize);
    }
    return PressPanelKey(*static_cast<sv::sim::CSimUsb2Driver*>(device->Driver()), key, held, error,
                         errorSize);
}

void CRemoteHost::PrintDeviceGains(std::FILE* out) const {
    // Prints nothing when no simulation was installed.
    if (simulated_ != nullptr) sv::sim::PrintReceivedGains(*simulated_, out);
}

}  // namespace sv::remotehost
