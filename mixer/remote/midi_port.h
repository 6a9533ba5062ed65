#pragma once
// CMidiPort: one pair of system MIDI devices (an input and an output, chosen by exact name). It
// turns the system's input callbacks into a ring of short messages for the MIDI remote,
// assembles System Exclusive messages for the external converter units, sends short and long
// messages, and closes itself when the device it belongs to is about to be removed.
//
// Threads: the system's MIDI thread runs the event callback: it writes the ring and publishes
// the write index with release; the reader (the device tick) takes messages after an acquire
// load and publishes its read index with release, so a full ring is seen and its newest message
// dropped and counted rather than overwriting unread ones. The SysEx buffer is only ever touched
// by the MIDI thread; Open resets it before input starts and Close after input has stopped.
// Buffers pass between the port and the system by their user words (MidiHeaderUse).
// Open, Close and the sends run on the GUI thread or the device tick, and removal on the
// backend's notification thread: the port's own lock orders them; the sends only try it, so a
// tick never waits for a port that is being closed.

#include <array>
#include <atomic>
#include <cstdint>
#include <mutex>

#include "remote/midi_backend.h"

inline constexpr int MIDI_IN_RING_SIZE = 1500;
inline constexpr int MIDI_PORT_BUFFERS = 20;
inline constexpr int MIDI_INPUT_BUFFER_BYTES = 264;
inline constexpr int MIDI_INPUT_BUFFER_OFFER = 255;
inline constexpr int MIDI_REMOVAL_BLOCK_TICKS = 50;
inline constexpr int MIDI_SYSEX_BUFFER = 256;
// Data bytes kept of one SysEx message; the rest is cut.
inline constexpr int MIDI_SYSEX_MAX_DATA = 254;
// SysEx messages of this many data bytes or fewer are not passed on.
inline constexpr int MIDI_SYSEX_MIN_DATA = 5;
inline constexpr int MIDI_DEVICE_PATH_MAX = 260;
// Shorter device paths name no device file.
inline constexpr int MIDI_DEVICE_PATH_MIN = 11;
// How long Close waits for the system to give buffers back.
inline constexpr int MIDI_CLOSE_WAIT_MS = 500;

// Port states.
enum : int {
    MIDI_PORT_CLOSED = 0,
    MIDI_PORT_OPEN = 1,       // input (and for converter ports also output)
    MIDI_PORT_OPEN_BOTH = 2,  // a remote with input and output: it can run its loop test
};

// A whole SysEx message as received (data bytes only, without F0 and F7), on the MIDI thread.
using MidiSysExFn = void (*)(void* context, const std::uint8_t* data, int length);

class CMidiPort {
public:
    CMidiPort();
    ~CMidiPort();
    CMidiPort(const CMidiPort&) = delete;
    CMidiPort& operator=(const CMidiPort&) = delete;

    // Opens the devices named exactly inputName and outputName (the last of several that match).
    // With a SysEx callback (converter units) both must exist and input buffers are queued; state
    // 1. Without one (remotes) only the input must exist: state 1, or 2 with the output too. A
    // device path of at least 11 characters is watched for removal. Refused while a removal
    // block runs. 1 when open.
    int Open(const char* inputName, const char* outputName, const char* devicePath,
             MidiSysExFn sysEx, void* sysExContext);
    void Close();
    // After a removal query: closes and refuses to open for the next 50 ticks.
    void CloseAfterRemoval();
    // Close, and the removal watch ends.
    void Destroy();
    // Once per device tick of the owner: counts the removal block down.
    void TickBlock();
    int GetState() const { return state_.load(std::memory_order_acquire); }
    int RemovalBlock() const { return reopenBlock_.load(std::memory_order_relaxed); }

    // ---- Input ring (the reader is the owner's tick) ----
    // Takes the oldest unread message; 1 when there was one.
    int ReadShortMessage(std::uint32_t* message);
    // Forgets every unread message.
    void DiscardInput();
    int PendingCount() const;
    // Messages dropped because the reader was a full ring behind.
    int DroppedCount() const { return dropped_.load(std::memory_order_relaxed); }

    // ---- Output ----
    // 1 when sent.
    int SendShort(std::uint32_t message);
    // A long message (a whole SysEx, F0 .. F7, as given). Gives returned input buffers back to
    // the system, recycles finished output buffers and sends from a free one; dropped (0) when
    // all 20 are busy.
    int SendLong(const std::uint8_t* data, int length);
    int SendSysEx(const std::uint8_t* data, int length) { return SendLong(data, length); }

    // ---- The system's side (MIDI thread), public for the backends' and tests' sake ----
    static void EventCallback(void* instance, int event, std::uintptr_t parameter);
    void QueueShortMessage(std::uint32_t message);
    void AssembleSysEx(const sv::MidiHeader* header, int error);
    // Removal notification (backend's notification thread).
    static void RemovalCallback(void* instance, int event);
    // Buffers with the system or not yet recycled, for tests.
    int BusyOutputBuffers() const;
    int QueuedInputBuffers() const;

private:
    int FindDevice(bool input, const char* name);
    int OpenLocked(const char* inputName, const char* outputName, MidiSysExFn sysEx,
                   void* sysExContext);
    void CloseLocked();
    int QueueInputBuffers();
    void WaitForBuffers();
    void FreeBuffers();
    int SendLongLocked(const std::uint8_t* data, int length);
    void RegisterRemoval(int reg, const char* devicePath);

    mutable std::mutex lock_;
    std::atomic<int> state_{MIDI_PORT_CLOSED};
    std::array<std::uint32_t, MIDI_IN_RING_SIZE> ring_{};
    std::atomic<int> writeIndex_{0};
    std::atomic<int> readIndex_{0};
    std::atomic<int> dropped_{0};
    std::uint8_t sysEx_[MIDI_SYSEX_BUFFER] = {};
    int sysExLength_ = 0;
    int inSysEx_ = 0;
    sv::MidiBackend* backend_ = nullptr;  // the backend the handles belong to
    void* input_ = nullptr;
    void* output_ = nullptr;
    std::atomic<void*> watch_{nullptr};
    char devicePath_[MIDI_DEVICE_PATH_MAX] = {};
    std::atomic<int> reopenBlock_{0};
    std::atomic<MidiSysExFn> sysExFn_{nullptr};
    void* sysExContext_ = nullptr;
    std::array<sv::MidiHeader, MIDI_PORT_BUFFERS> inHeaders_{};
    std::array<sv::MidiHeader, MIDI_PORT_BUFFERS> outHeaders_{};
};
