#pragma once
// COscRemote: one OSC remote slot of a device model. It follows a control surface with a
// page-based layout: page 1 a bank of 8 channel strips of the selected bus with the main output
// and the monitoring keys, page 2 every setting of the selected channel, page 3 reverb, echo,
// snapshots, groups, undo and the recorder, page 4 a small one-channel view that is only sent.
//
// Received messages (Dispatch, GUI thread) are looked up in fixed address tables; parameter
// writes are converted and queued in a ring that the device tick (Cycle) applies through the
// model's set-by-address operation; commands that change only what the slot shows, or act on the
// whole model, run at once. Each cycle sends back what changed on the current page, with display
// texts, level meters and a heartbeat, packed into OSC bundles.
//
// Threads: Dispatch, Open and the selection operations run on the GUI thread and hold the
// model's lock, as every GUI-thread mutator does; Cycle runs on the device tick, which holds that
// lock for its body. So the bank, bus, track and submix never change under a cycle. The ring's
// indices are atomic all the same: the write index is published with release by the GUI thread
// only and read with acquire by the tick, and the other way round for the read index.

#include <array>
#include <atomic>
#include <cstdint>

#include "model/param_tables.h"
#include "model/remote_types.h"
#include "remote/osc_connection.h"

class CDevSettings;

inline constexpr int kOscRingSize = 1024;
inline constexpr int kOscBankSize = 8;
inline constexpr int kOscBankSlots = 9;  // 8 strips and the main output
inline constexpr int kOscMainSlot = 8;
inline constexpr int kOscCachePages = 5;
inline constexpr int kOscCacheRows = 1000;
inline constexpr int kOscMeterCount = 16;
inline constexpr int kOscBundleBufferSize = 512;
// A message is appended while the bundle stays within this length (plus its size word).
inline constexpr int kOscBundleLimit = 480;
inline constexpr int kOscMessageMax = 64;
inline constexpr int kOscAddressMax = 27;
inline constexpr int kOscPageCount = 10;
// Ticks a received value's own echo is held back; its display text follows at once.
inline constexpr int kOscHoldOffTicks = 10;
inline constexpr float kOscNoLevelDb = -300.0f;
inline constexpr int kOscNameMax = 32;
// The buffer handed to the model's recorder time text.
inline constexpr int kOscRecorderTimeMax = 64;

// Kinds of an address-table row.
enum : std::int8_t {
    OSC_KIND_PAGELESS_COMMAND = -2,
    OSC_KIND_COMMAND = -1,
    OSC_KIND_CHANNEL = 0,
    OSC_KIND_CROSSPOINT = 1,
    OSC_KIND_GLOBAL = 2,
};

// Value types of a row.
enum : std::uint8_t {
    OSC_VALUE_COMMAND = 0,
    OSC_VALUE_LEVEL_TEXT = 2,
    OSC_VALUE_LINEAR = 5,
    OSC_VALUE_FADER = 6,
    OSC_VALUE_LOG = 7,
    OSC_VALUE_SWITCH = 8,
    OSC_VALUE_TOGGLE = 9,
    OSC_VALUE_TEXT = 10,
    OSC_VALUE_METER = 11,
};

// Display texts of a row.
enum : std::uint8_t {
    OSC_TEXT_NONE = 0,
    OSC_TEXT_NUMBER = 1,
    OSC_TEXT_DB = 2,
    OSC_TEXT_PAN = 3,
    OSC_TEXT_LIST = 4,
};

// Commands of the command rows.
enum OscCommand : int {
    OSC_CMD_BUS_INPUT = 0,
    OSC_CMD_BUS_PLAYBACK = 1,
    OSC_CMD_BUS_OUTPUT = 2,
    OSC_CMD_TRACK_NEXT = 3,
    OSC_CMD_TRACK_PREV = 4,
    OSC_CMD_BANK_NEXT = 5,
    OSC_CMD_BANK_PREV = 6,
    OSC_CMD_CUE = 8,
    OSC_CMD_TRIM = 9,
    OSC_CMD_RECALL = 10,
    OSC_CMD_UNDO = 11,
    OSC_CMD_REDO = 12,
    OSC_CMD_SNAPSHOT_1 = 13,  // .. 20 snapshot 8
    OSC_CMD_SNAPSHOT_8 = 20,
    OSC_CMD_SUBMIX_NAME = 21,
    OSC_CMD_TRACK_NAME = 22,
    OSC_CMD_LEVEL_LEFT = 23,
    OSC_CMD_LEVEL_RIGHT = 24,
    OSC_CMD_RECORD = 25,
    OSC_CMD_PLAY_PAUSE = 26,
    OSC_CMD_STOP = 27,
    OSC_CMD_RECORD_TIME = 28,
    OSC_CMD_SET_SUBMIX = 29,
    OSC_CMD_SET_BANK_START = 30,
};

// One row of an address table.
struct OscAddressEntry {
    char Name[20];
    std::int8_t Kind;        // OSC_KIND_*
    std::int8_t Param;       // parameter number, or command number
    std::uint8_t Query;      // ParamAddress query of crosspoint "Group Flags"
    std::uint8_t ValueType;  // OSC_VALUE_*
    std::uint8_t TextKind;   // OSC_TEXT_*
    const void* Text;        // unit text (const char*) or name list (const char (*)[20])
    int BankSlot;            // page 1: the strip (8 main output); pages 2..4: 1 = right channel
};

// The rows of page 1..4, or the pageless rows for page -1; null (count 0) for any other page.
const OscAddressEntry* OscPageTable(int page, int* count);

// Entries of a row's name list (OSC_TEXT_LIST), 0 for anything else.
int OscListSize(const void* list);

// The fader curve of value type "fader": dB -> position 0..1 (knee at position 649, -6 dB).
float OscFaderCurve(float dB);
// Its inverse for a received position x in 0..1 (position 1024 x).
float OscFaderPositionToDb(float x);

class COscRemote {
public:
    COscRemote();
    ~COscRemote();
    COscRemote(const COscRemote&) = delete;
    COscRemote& operator=(const COscRemote&) = delete;

    // Stores remote index, owner, send level, peak hold and the client id; closes the
    // connection and empties the ring; when open, clears the value cache, opens the connection,
    // rebuilds the bank and starts at page 0 (a full resend). Returns 1.
    int Open(int open, const OscRemoteSettings& settings, CDevSettings* owner, int remoteIndex);
    // One device tick: applies the ring, then sends the current page's changes.
    void Cycle();
    // One received datagram (GUI thread).
    void Dispatch(const void* data, int length);
    // Rebuilds the bank; channel >= 0 asks that this channel become the bank start.
    void Remap(int channel);
    // Remap(-1), for a changed channel layout.
    void Rebank();
    int GetSelection(RemoteSelection* out);
    // keepBank: take only the submix. Returns 1.
    int SetSelection(const RemoteSelection* in, int keepBank);
    // The channel a row of a page addresses, or -1.
    int EntryChannel(int page, int row) const;
    // Builds one message and appends it to the bundle. Tags 'f' (float) or 's' (text) for the
    // first and second argument, 0 for none; a first tag 'g' sends no argument. 1 when appended.
    int AddMessage(const char* address, char tag1, float f1, const char* s1, char tag2 = 0,
                   float f2 = 0.0f, const char* s2 = nullptr);
    // Feedback of one table row of a page.
    void SendParameter(int page, int row);
    // Refreshes the 16 meter records.
    void UpdateMeter();

    COscConnection& Connection() { return connection_; }
    int RemoteIndex() const { return remoteIndex_; }
    ClientId GetClientId() const { return clientId_; }
    int Page() const { return page_; }
    int Bus() const { return bus_; }
    int BankStart() const { return bankStart_; }
    int Track() const { return track_; }
    int Submix() const { return submix_; }
    // The channel of bank slot 0..8, -1 when empty or outside.
    int BankChannel(int slot) const;
    int BankStereo(int slot) const;
    // Ring entries waiting for the tick, and entries dropped because the ring was full.
    int PendingCount() const;
    int DroppedCount() const { return dropped_.load(std::memory_order_relaxed); }

private:
    struct RingEntry {
        ParamAddress Address;
        float Value = 0.0f;
        int Command = -1;  // OSC_CMD_RECALL for the one queued command, else -1
    };
    struct CacheEntry {
        float Last = 0.0f;
        std::uint8_t HoldOff = 0;
    };
    struct BankSlot {
        std::int16_t Channel = -1;
        int Stereo = 0;
    };
    struct Meter {
        double Level = kOscNoLevelDb;
        int Hold = 0;
        float LastPosition = 0.0f;
        int Changed = 0;
    };
    struct Message;

    void DispatchMessage(const std::uint8_t* data, int length);
    // x: the message's first float, 0 when it has none.
    void HandleAddress(const char* address, float x);
    void QueueParameter(int page, int row, const OscAddressEntry& e, float x);
    void RunCommand(int command, float x);
    void StepTrack(int forward);
    void SetSubmixFromSurface(float x);
    bool Publish(const RingEntry& entry);
    void DrainRing();
    void SendPageOneHeader();
    void SendCommandRow(int page, int row, const OscAddressEntry& e, const char* address);
    void SendParameterRow(int page, int row, const OscAddressEntry& e, const char* address);
    void SendNameRow(int page, int row, int command, const char* address);
    void SendRowValue(const OscAddressEntry& e, const ParamDescriptor* d, float v,
                      const char* address);
    void SendRowText(const OscAddressEntry& e, const ParamDescriptor* d, float v,
                     const char* address);
    float ReadRowValue(const ParamAddress& a, bool* ok);
    ParamAddress RowAddress(int page, int row, const OscAddressEntry& e) const;
    // Where a row's value lives in the model: with PFL mode on, a solo key listens instead.
    ParamAddress ModelAddress(ParamAddress a) const;
    CacheEntry* Cache(int page, int row);
    void FlushBundle();
    void ClearMeters();

    COscConnection connection_;
    int remoteIndex_ = -1;
    ClientId clientId_ = 0;
    CDevSettings* owner_ = nullptr;
    int bankSize_ = kOscBankSize;
    int pageChanged_ = 0;
    int page_ = 0;
    int recorderCounter_ = 0;
    int sendLevel_ = 0;
    int peakHold_ = 0;
    int pflMode_ = 0;
    std::array<BankSlot, kOscBankSlots> bank_{};
    int bus_ = 0;
    int bankStart_ = 0;
    int track_ = 0;
    int submix_ = 2;
    int savedSubmix_ = 2;
    int silentTicks_ = 0;
    std::array<RingEntry, kOscRingSize> ring_{};
    std::atomic<int> writeIndex_{0};
    std::atomic<int> readIndex_{0};
    std::atomic<int> dropped_{0};
    std::array<std::array<CacheEntry, kOscCacheRows>, kOscCachePages> cache_{};
    std::uint8_t bundle_[kOscBundleBufferSize] = {};
    int bundleLength_ = 0;
    int meterToggle_ = 0;
    int meterRefreshCounter_ = 0;
    std::array<Meter, kOscMeterCount> meters_{};
};
