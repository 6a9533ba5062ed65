#pragma once
// External converter units: up to eight 8-channel microphone preamps attached to the digital
// inputs of a device. Their gain, auto-set, phantom power and pad or Hi-Z switches are the
// channel settings of the eight inputs of the digital port group they feed; the mixer sends
// changed settings to the unit and reads the unit's replies back into the model, over MIDI
// System Exclusive:
//
//   F0 00 2E 5B 69 <unit id 0..7> <command> <data> F7
//   0x20 set    mixer -> unit  one group per channel: {channel 0..7, gain byte, flags, 0x7F}
//   0x12 poll   mixer -> unit  no data (8 bytes in all)
//   0x30 reply  unit -> mixer  groups of 3 bytes: {channel, gain byte, flags}
//
// Gain byte: the gain in dB cut to an integer, minus 9 above 9.5 dB (the preamp knows 0 dB and
// 10 dB and more, so 10 dB travels as 1). Flags: 0x70 | 0x02 auto set | 0x04 phantom power |
// 0x08 pad (channels 0..3) or Hi-Z (channels 4..7).
//
// CAuxDeviceControl (one per device model) runs the protocol; the one global
// CAuxDeviceMidiServer owns the MIDI ports, so that several units, also of several devices,
// share one MIDI In/Out pair and take turns on it.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>

#include "model/remote_types.h"
#include "remote/midi_port.h"

class CDevSettings;

inline constexpr int AUX_DEVICE_COUNT = 8;
inline constexpr int AUX_CHANNELS = 8;
inline constexpr int AUX_DEVICE_TYPE_NONE = 0;
inline constexpr int AUX_DEVICE_TYPE_PREAMP = 1;  // the 8-channel preamp
// Unit ids travel as one SysEx data byte: a larger id would name another unit on the wire.
inline constexpr int AUX_DEVICE_ID_MAX = 127;
inline constexpr std::uint8_t AUX_SYSEX_MODEL_BYTE = 0x69;
inline constexpr std::uint8_t AUX_MANUFACTURER_ID[3] = {0x00, 0x2E, 0x5B};
enum : std::uint8_t {
    AUX_CMD_SET = 0x20,
    AUX_CMD_POLL = 0x12,
    AUX_CMD_POLL_OLD = 0x10,  // also counts as a poll when the server arbitrates the pair
    AUX_CMD_REPLY = 0x30,
};
// Header of an outgoing message: F0, manufacturer, model, id, command.
inline constexpr int AUX_MESSAGE_HEADER = 7;
inline constexpr int AUX_SET_GROUP = 4;
inline constexpr int AUX_REPLY_GROUP = 3;
inline constexpr int AUX_SET_MESSAGE_MAX = AUX_MESSAGE_HEADER + AUX_CHANNELS * AUX_SET_GROUP + 1;
inline constexpr int AUX_POLL_MESSAGE = 8;
// A reply (the data between F0 and F7) is kept only when shorter than this.
inline constexpr int AUX_REPLY_MAX = 106;
// Offset of the first reply group in the data between F0 and F7.
inline constexpr int AUX_REPLY_FIRST_GROUP = 6;
// Ticks without a set message before polls are offered again.
inline constexpr int AUX_RESEND_TICKS = 25;
// A poll unanswered this long frees the pair; its unit then sits out this many sends.
inline constexpr int AUX_POLL_TIMEOUT_MS = 100;
inline constexpr int AUX_POLL_HOLD_SENDS = 10;
// A client with a higher priority that has not sent for this long loses it.
inline constexpr int AUX_STALE_SENDER_MS = 200;
inline constexpr int AUX_SET_PRIORITY = 10;

// Channel parameters a unit carries.
inline constexpr int AUX_PARAM_GAIN = 5;      // "Chan Gain"
inline constexpr int AUX_PARAM_AUTO_SET = 6;  // "Auto Set"
inline constexpr int AUX_PARAM_PHANTOM = 13;  // "Phant Power"
inline constexpr int AUX_PARAM_HIGH_Z = 14;   // "High Z Inp"
inline constexpr int AUX_PARAM_PAD = 20;      // "Input Pad"

// One converter unit as the settings hold it; record i belongs to digital port group i.
struct AuxDeviceConfig {
    int Type;                        // "AuxDeviceType": 0 none, 1 the 8-channel preamp
    int DeviceId;                    // "AuxDeviceID": 0..7
    char MidiIn[kMidiPortNameMax];   // "AuxMidiIn"
    char MidiOut[kMidiPortNameMax];  // "AuxMidiOut"
};

// Slot states of a unit.
enum : int {
    AUX_STATE_NONE = 0,
    AUX_STATE_CONFIGURED = 1,  // everything to send
    AUX_STATE_SENT = 2,        // sent once, waiting for the first reply
    AUX_STATE_RUNNING = 3,
    AUX_STATE_SEND_FAILED = 4,  // the last send failed or was held back: everything again
    AUX_STATE_SILENT = 5,       // the unit does not answer
};

// ---- The wire (pure functions) ----

// The gain byte of a gain in dB (0..0x7F).
int AuxGainByte(float gainDb);
// The flags byte of the three switches.
int AuxFlagsByte(bool autoSet, bool phantom, bool padOrHighZ);
// The gain in dB a reply's gain byte stands for.
float AuxReplyGain(int gainByte);
// The poll of a unit into out (AUX_POLL_MESSAGE bytes); returns the length.
int AuxPollMessage(int deviceId, std::uint8_t* out);

// One channel of a reply.
struct AuxReplyGroup {
    int Channel = 0;  // 0..7
    float Gain = 0.0f;
    int AutoSet = 0;
    int Phantom = 0;
    int PadOrHighZ = 0;  // "Input Pad" for channels 0..3, "High Z Inp" for 4..7
};
// The groups of a reply (data between F0 and F7, command 0x30 at offset 5). Groups naming a
// channel of 8 or above are skipped, and a final group cut short is ignored. Returns how many
// were written to out (at most capacity).
int AuxDecodeReply(const std::uint8_t* reply, int length, AuxReplyGroup* out, int capacity);

// ---- The MIDI server ----

class CAuxDeviceMidiServer {
public:
    static constexpr int kClients = AUX_DEVICE_COUNT;
    static constexpr int kPairs = AUX_DEVICE_COUNT;

    CAuxDeviceMidiServer();
    virtual ~CAuxDeviceMidiServer();
    CAuxDeviceMidiServer(const CAuxDeviceMidiServer&) = delete;
    CAuxDeviceMidiServer& operator=(const CAuxDeviceMidiServer&) = delete;

    // A client for the unit of record on the port pair named by the record (a pair already open
    // with both names is shared, else a free one is opened). -1 when no client or pair is free,
    // the id is outside 0..127, or the port does not open.
    int OpenClient(const AuxDeviceConfig& record, int index);
    // Frees the client; the last client of a pair closes its port.
    void ReleaseClient(int client);
    // Sends a whole message (F0 .. F7) for client, taking turns with the other clients of the
    // pair: 1 sent, 0 held back (or not sent).
    int Send(int client, const std::uint8_t* message, int length);
    // Copies the stored reply whole into out and clears it: its length; 0 when none is stored;
    // -1 when none is stored and the unit sits out after an unanswered poll; -2 for a bad or
    // unused client or an out smaller than the reply.
    int ReadReply(int client, std::uint8_t* out, int capacity);
    // The MIDI thread's SysEx of pair (the data between F0 and F7).
    void OnSysEx(int pair, const std::uint8_t* data, int length);

    // For tests and diagnosis.
    int OpenPairCount() const;
    int ClientPair(int client) const;
    int IsPairBusy(int pair) const;
    CMidiPort* PairPort(int pair);

private:
    struct Client {
        int InUse = 0;
        int Pair = -1;
        std::uint8_t DeviceId = 0;
        std::uint8_t Model = AUX_SYSEX_MODEL_BYTE;
        std::uint8_t Reply[AUX_REPLY_MAX] = {};
        int ReplyLength = 0;
        int Priority = 0;
        std::uint32_t LastSend = 0;
        int PollHold = 0;
    };
    struct PortPair {
        CAuxDeviceMidiServer* Server = nullptr;
        int Index = 0;
        std::unique_ptr<CMidiPort> Port;
        char MidiIn[kMidiPortNameMax] = {};
        char MidiOut[kMidiPortNameMax] = {};
        int Busy = 0;
        std::uint32_t BusySince = 0;
        int BusyClient = -1;
    };
    friend void AuxPortSysExCallback(void* context, const std::uint8_t* data, int length);

    int FindPairLocked(const AuxDeviceConfig& record, bool* open) const;
    bool HeldBackLocked(int client, bool poll, std::uint32_t now);
    void AdvanceRoundRobinLocked();

    // Serialises opening and closing ports; never taken by the MIDI thread.
    std::mutex configLock_;
    // Guards the clients and pairs; short, and taken by the MIDI thread.
    mutable std::mutex lock_;
    std::array<Client, kClients> clients_{};
    std::array<PortPair, kPairs> pairs_{};
    int roundRobin_ = 0;
};

// The SysEx entry of every pair's port; context is the pair.
void AuxPortSysExCallback(void* context, const std::uint8_t* data, int length);

// The MIDI ports of all converter units of the program.
extern CAuxDeviceMidiServer g_AuxDeviceMidiServer;

// ---- The protocol of one device model's units ----

class CAuxDeviceControl {
public:
    CAuxDeviceControl() = default;
    virtual ~CAuxDeviceControl();
    CAuxDeviceControl(const CAuxDeviceControl&) = delete;
    CAuxDeviceControl& operator=(const CAuxDeviceControl&) = delete;

    // Takes the records (AUX_DEVICE_COUNT) of a device of deviceType: releases every client and
    // opens one for each record with a type whose port group exists on the device and whose id
    // fits a data byte. server null: the program's.
    void Configure(int deviceType, const AuxDeviceConfig* records, CDevSettings* owner,
                   CAuxDeviceMidiServer* server = nullptr);
    // Releases every client; nothing is configured afterwards.
    void Release();
    // Every tick, after the engine pass: the changed settings (or everything) to each unit, or
    // a poll while nothing changes.
    void SendState();
    // Every tick, in the device poll: each unit's reply into the model.
    void PollReplies();

    int SlotCount() const { return slotCount_; }
    int SlotType(int slot) const;
    int SlotState(int slot) const;
    int SlotFirstChannel(int slot) const;

private:
    struct Slot {
        int Type = AUX_DEVICE_TYPE_NONE;
        int State = AUX_STATE_NONE;
        std::uint8_t DeviceId = 0;
        int Client = -1;
        int FirstChannel = 0;
        int ResendCountdown = 0;
    };
    int BuildSetMessage(Slot& slot, std::uint8_t* out);
    void ApplyReply(const Slot& slot, const std::uint8_t* reply, int length);

    int slotCount_ = 0;
    std::array<Slot, AUX_DEVICE_COUNT> slots_{};
    CDevSettings* owner_ = nullptr;
    CAuxDeviceMidiServer* server_ = nullptr;
};
