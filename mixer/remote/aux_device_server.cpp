// The MIDI server of the external converter units: the ports they share and the turns they take.
//
// Threads: OnSysEx runs on the system's MIDI thread, Send and ReadReply on the device ticks of
// every model with units, OpenClient and ReleaseClient on the GUI thread. lock_ guards the
// clients and pairs and is only ever held for a few copies (and one SendLong, which never waits
// for the MIDI thread). Ports are opened and destroyed outside it, under configLock_ alone:
// closing a port waits for the MIDI thread, which may itself be waiting for lock_.

#include <cstring>
#include <utility>

#include "base/clock.h"
#include "base/text.h"
#include "remote/aux_device.h"
#include "remote/midi_port.h"

CAuxDeviceMidiServer g_AuxDeviceMidiServer;

namespace {

bool IsPoll(const std::uint8_t* message, int length) {
    return length > 6 && (message[6] == AUX_CMD_POLL || message[6] == AUX_CMD_POLL_OLD);
}

// Milliseconds from then to now on the wrapping tick count.
std::uint32_t Since(std::uint32_t then, std::uint32_t now) {
    return now - then;
}

}  // namespace

void AuxPortSysExCallback(void* context, const std::uint8_t* data, int length) {
    auto* pair = static_cast<CAuxDeviceMidiServer::PortPair*>(context);
    if (pair == nullptr || pair->Server == nullptr) return;
    pair->Server->OnSysEx(pair->Index, data, length);
}

CAuxDeviceMidiServer::CAuxDeviceMidiServer() {
    for (int p = 0; p < kPairs; ++p) {
        pairs_[static_cast<std::size_t>(p)].Server = this;
        pairs_[static_cast<std::size_t>(p)].Index = p;
    }
}

CAuxDeviceMidiServer::~CAuxDeviceMidiServer() {
    std::lock_guard<std::mutex> config(configLock_);
    for (PortPair& pair : pairs_) {
        std::unique_ptr<CMidiPort> port;
        {
            std::lock_guard<std::mutex> g(lock_);
            port = std::move(pair.Port);
        }
        if (port) port->Destroy();
    }
}

// The pair open with both names, else (open false) the first pair without a port; -1 none.
int CAuxDeviceMidiServer::FindPairLocked(const AuxDeviceConfig& record, bool* open) const {
    for (int p = 0; p < kPairs; ++p) {
        const PortPair& pair = pairs_[static_cast<std::size_t>(p)];
        if (pair.Port && std::strcmp(pair.MidiIn, record.MidiIn) == 0 &&
            std::strcmp(pair.MidiOut, record.MidiOut) == 0) {
            *open = true;
            return p;
        }
    }
    for (int p = 0; p < kPairs; ++p) {
        if (!pairs_[static_cast<std::size_t>(p)].Port) {
            *open = false;
            return p;
        }
    }
    return -1;
}

int CAuxDeviceMidiServer::OpenClient(const AuxDeviceConfig& record, int index) {
    (void)index;
    if (record.DeviceId < 0 || record.DeviceId > AUX_DEVICE_ID_MAX) return -1;
    // The names come from a settings file: only their terminated part counts.
    AuxDeviceConfig names{};
    sv::CopyText(names.MidiIn, record.MidiIn);
    sv::CopyText(names.MidiOut, record.MidiOut);
    std::lock_guard<std::mutex> config(configLock_);
    int client = -1;
    int p = -1;
    bool open = false;
    {
        std::lock_guard<std::mutex> g(lock_);
        for (int c = 0; c < kClients && client < 0; ++c) {
            if (clients_[static_cast<std::size_t>(c)].InUse == 0) client = c;
        }
        if (client < 0) return -1;
        p = FindPairLocked(names, &open);
        if (p < 0) return -1;
    }
    PortPair& pair = pairs_[static_cast<std::size_t>(p)];
    if (!open) {
        auto port = std::make_unique<CMidiPort>();
        if (port->Open(names.MidiIn, names.MidiOut, nullptr, &AuxPortSysExCallback, &pair) != 1) {
            port->Destroy();
            return -1;
        }
        std::lock_guard<std::mutex> g(lock_);
        pair.Port = std::move(port);
        sv::CopyText(pair.MidiIn, names.MidiIn);
        sv::CopyText(pair.MidiOut, names.MidiOut);
        pair.Busy = 0;
        pair.BusyClient = -1;
    }
    std::lock_guard<std::mutex> g(lock_);
    Client& c = clients_[static_cast<std::size_t>(client)];
    c = Client{};
    c.InUse = 1;
    c.Pair = p;
    c.DeviceId = static_cast<std::uint8_t>(record.DeviceId);
    c.Model = AUX_SYSEX_MODEL_BYTE;
    return client;
}

void CAuxDeviceMidiServer::ReleaseClient(int client) {
    if (client < 0 || client >= kClients) return;
    std::lock_guard<std::mutex> config(configLock_);
    std::unique_ptr<CMidiPort> port;
    {
        std::lock_guard<std::mutex> g(lock_);
        Client& c = clients_[static_cast<std::size_t>(client)];
        if (c.InUse == 0) return;
        const int p = c.Pair;
        c = Client{};
        bool shared = false;
        for (const Client& other : clients_)
            shared |= other.InUse != 0 && other.Pair == p;
        if (!shared && p >= 0 && p < kPairs) {
            PortPair& pair = pairs_[static_cast<std::size_t>(p)];
            port = std::move(pair.Port);
            pair.MidiIn[0] = '\0';
            pair.MidiOut[0] = '\0';
            pair.Busy = 0;
            pair.BusyClient = -1;
        }
    }
    if (port) port->Destroy();
}

// Whether the message of client waits for another turn (steps 2 to 4 of a send).
bool CAuxDeviceMidiServer::HeldBackLocked(int client, bool poll, std::uint32_t now) {
    Client& c = clients_[static_cast<std::size_t>(client)];
    PortPair& pair = pairs_[static_cast<std::size_t>(c.Pair)];
    // A poll unanswered for too long: its unit is treated as silent and the pair is free again.
    if (pair.Busy != 0 && Since(pair.BusySince, now) > AUX_POLL_TIMEOUT_MS) {
        pair.Busy = 0;
        if (pair.BusyClient >= 0 && pair.BusyClient < kClients) {
            Client& silent = clients_[static_cast<std::size_t>(pair.BusyClient)];
            silent.PollHold = AUX_POLL_HOLD_SENDS;
            silent.Priority = 0;
        }
        pair.BusyClient = -1;
    }
    bool held = false;
    if (c.PollHold > 0) {
        --c.PollHold;
        held = poll;
    }
    if (held) return true;
    // The answer to one poll is awaited before the next goes out on the pair.
    if (pair.Busy != 0) return poll;
    if (!poll) c.Priority += AUX_SET_PRIORITY;
    for (int o = 0; o < kClients; ++o) {
        Client& other = clients_[static_cast<std::size_t>(o)];
        if (o == client || other.InUse == 0 || other.Pair != c.Pair) continue;
        if (other.Priority <= c.Priority) continue;
        if (Since(other.LastSend, now) > AUX_STALE_SENDER_MS)
            other.Priority = 0;
        else
            held = true;
    }
    return held;
}

void CAuxDeviceMidiServer::AdvanceRoundRobinLocked() {
    for (int step = 1; step <= kClients; ++step) {
        const int next = (roundRobin_ + step) % kClients;
        Client& c = clients_[static_cast<std::size_t>(next)];
        if (c.InUse == 0) continue;
        roundRobin_ = next;
        ++c.Priority;
        return;
    }
}

int CAuxDeviceMidiServer::Send(int client, const std::uint8_t* message, int length) {
    if (client < 0 || client >= kClients || message == nullptr || length <= 0) return 0;
    std::lock_guard<std::mutex> g(lock_);
    Client& c = clients_[static_cast<std::size_t>(client)];
    if (c.InUse == 0 || c.Pair < 0 || c.Pair >= kPairs) return 0;
    PortPair& pair = pairs_[static_cast<std::size_t>(c.Pair)];
    if (!pair.Port) return 0;
    const bool poll = IsPoll(message, length);
    const std::uint32_t now = sv::TickCount();
    c.LastSend = now;
    if (HeldBackLocked(client, poll, now)) return 0;
    if (pair.Port->SendLong(message, length) != 1) return 0;
    c.Priority = 0;
    if (poll) {
        pair.Busy = 1;
        pair.BusySince = now;
        pair.BusyClient = client;
    }
    AdvanceRoundRobinLocked();
    return 1;
}

int CAuxDeviceMidiServer::ReadReply(int client, std::uint8_t* out, int capacity) {
    if (client < 0 || client >= kClients || out == nullptr) return -2;
    std::lock_guard<std::mutex> g(lock_);
    Client& c = clients_[static_cast<std::size_t>(client)];
    if (c.InUse == 0) return -2;
    if (c.ReplyLength > 0) {
        const int n = c.ReplyLength;
        if (n > capacity) return -2;
        std::memcpy(out, c.Reply, static_cast<std::size_t>(n));
        c.ReplyLength = 0;
        return n;
    }
    return c.PollHold > 0 ? -1 : 0;
}

// A reply is F0 00 2E 5B <model> <unit id> 30 <groups> F7, the same framing as every message the
// mixer sends; data here is what lies between F0 and F7.
void CAuxDeviceMidiServer::OnSysEx(int pair, const std::uint8_t* data, int length) {
    if (pair < 0 || pair >= kPairs || data == nullptr || length < AUX_REPLY_FIRST_GROUP) return;
    if (std::memcmp(data, AUX_MANUFACTURER_ID, sizeof(AUX_MANUFACTURER_ID)) != 0) return;
    if (data[5] != AUX_CMD_REPLY) return;
    std::lock_guard<std::mutex> g(lock_);
    for (Client& c : clients_) {
        if (c.InUse == 0 || c.Pair != pair || data[3] != c.Model || data[4] != c.DeviceId) continue;
        if (length < AUX_REPLY_MAX) {
            std::memcpy(c.Reply, data, static_cast<std::size_t>(length));
            c.ReplyLength = length;
        }
        pairs_[static_cast<std::size_t>(pair)].Busy = 0;
        return;
    }
}

int CAuxDeviceMidiServer::OpenPairCount() const {
    std::lock_guard<std::mutex> g(lock_);
    int n = 0;
    for (const PortPair& pair : pairs_)
        n += pair.Port ? 1 : 0;
    return n;
}

int CAuxDeviceMidiServer::ClientPair(int client) const {
    if (client < 0 || client >= kClients) return -1;
    std::lock_guard<std::mutex> g(lock_);
    const Client& c = clients_[static_cast<std::size_t>(client)];
    return c.InUse != 0 ? c.Pair : -1;
}

int CAuxDeviceMidiServer::IsPairBusy(int pair) const {
    if (pair < 0 || pair >= kPairs) return 0;
    std::lock_guard<std::mutex> g(lock_);
    return pairs_[static_cast<std::size_t>(pair)].Busy;
}

CMidiPort* CAuxDeviceMidiServer::PairPort(int pair) {
    if (pair < 0 || pair >= kPairs) return nullptr;
    std::lock_guard<std::mutex> g(lock_);
    return pairs_[static_cast<std::size_t>(pair)].Port.get();
}
