#pragma once
// The system side of a MIDI port: what CMidiPort asks of the operating system's MIDI interface.
// One implementation on the Windows multimedia MIDI interface (midi_backend_win32.cpp), and a
// simulated one (midi_backend_sim.cpp) that offers named input and output devices bridged to UDP
// on 127.0.0.1, so that a peer outside the program can play a control surface or a converter
// unit on machines without MIDI devices. The environment variable SONVISTA_MIDI_SIMULATE selects
// the simulated one (see ParseMidiSimulateList).
//
// Events reach the port through one callback, on the backend's own thread (the system's MIDI
// thread), never on the caller's; after CloseInput / CloseOutput returns none follows.

#include <atomic>
#include <cstdint>
#include <memory>

namespace sv {

// The system's names of MIDI devices are at most 31 characters.
inline constexpr int kMidiDeviceNameMax = 32;

// Events of an open input or output, with their parameter.
enum MidiEvent : int {
    MIDI_EVENT_DATA = 1,        // a short message: status | data1 << 8 | data2 << 16
    MIDI_EVENT_LONG_DATA = 2,   // an input buffer (MidiHeader*) comes back, BytesRecorded filled
    MIDI_EVENT_LONG_ERROR = 3,  // an input buffer comes back with a broken message in it
    MIDI_EVENT_OUT_DONE = 4,    // an output buffer (MidiHeader*) has been sent
};
using MidiEventFn = void (*)(void* instance, int event, std::uintptr_t parameter);

// Header user words: the hand-over of a buffer between the port and the system.
enum MidiHeaderUse : int {
    MIDI_HEADER_FREE = 0,    // input: the system gave it back; output: no buffer
    MIDI_HEADER_QUEUED = 1,  // with the system (input queued, output being sent)
    MIDI_HEADER_SENT = 2,    // output: the system is done with it
};

// One buffer handed to the system for long messages.
struct MidiHeader {
    std::uint8_t* Data = nullptr;
    int BufferLength = 0;   // bytes offered to the system
    int Capacity = 0;       // bytes allocated
    int BytesRecorded = 0;  // input: bytes the system wrote
    std::atomic<int> User{MIDI_HEADER_FREE};
    void* System = nullptr;  // the backend's record while the header is prepared
};

// Removal events of a watched device file, on the backend's notification thread.
enum MidiRemovalEvent : int {
    MIDI_REMOVAL_QUERY = 1,   // the device is about to be removed: let go of it
    MIDI_REMOVAL_FAILED = 2,  // the removal did not happen after all
};
using MidiRemovalFn = void (*)(void* instance, int event);

class MidiBackend {
public:
    virtual ~MidiBackend() = default;
    // Device lists: a device's name by number 0..count-1; 1 when it exists.
    virtual int InputCount() = 0;
    virtual int InputName(int device, char* out, int size) = 0;
    virtual int OutputCount() = 0;
    virtual int OutputName(int device, char* out, int size) = 0;

    // Input: opened stopped; started, it delivers short messages and fills queued buffers.
    // Handles are null on failure.
    virtual void* OpenInput(int device, MidiEventFn fn, void* instance) = 0;
    virtual int StartInput(void* input) = 0;
    virtual void StopInput(void* input) = 0;
    // Gives every queued buffer back (LONG_DATA events, as recorded so far).
    virtual void ResetInput(void* input) = 0;
    virtual void CloseInput(void* input) = 0;
    // Prepares header and queues it for long input; 1 when queued.
    virtual int AddInputBuffer(void* input, MidiHeader* header) = 0;
    // Unprepares a header the system has given back.
    virtual void ReleaseInputBuffer(void* input, MidiHeader* header) = 0;

    virtual void* OpenOutput(int device, MidiEventFn fn, void* instance) = 0;
    virtual int SendShort(void* output, std::uint32_t message) = 0;
    // Prepares header and sends Data[0..BufferLength); OUT_DONE follows. 1 when sending.
    virtual int SendLong(void* output, MidiHeader* header) = 0;
    // Ends the long messages in progress (their OUT_DONE events follow).
    virtual void ResetOutput(void* output) = 0;
    virtual void ReleaseOutputBuffer(void* output, MidiHeader* header) = 0;
    virtual void CloseOutput(void* output) = 0;

    // Opens a device file by path and watches it for removal; null when it cannot. The watch's
    // own window or thread is made and destroyed by the backend on its notification thread.
    virtual void* WatchDevice(const char* path, MidiRemovalFn fn, void* instance) = 0;
    // Closes the device file and ends the watch; no event follows once it returns.
    virtual void UnwatchDevice(void* watch) = 0;
};

// The backend of this process: the simulated one when SONVISTA_MIDI_SIMULATE is set, else the
// system's (a backend without devices where the system has no MIDI interface). A test installs
// its own with SetMidiBackend (null restores the default).
MidiBackend* GetMidiBackend();
void SetMidiBackend(MidiBackend* backend);

// The system's backend (midi_backend_win32.cpp; elsewhere one without devices).
MidiBackend* SystemMidiBackend();

// ---- The simulated backend ----
inline constexpr const char* kMidiSimulateVariable = "SONVISTA_MIDI_SIMULATE";
inline constexpr int kSimMidiDevicesMax = 16;

struct SimMidiEntry {
    char Name[kMidiDeviceNameMax] = {};
    int InPort = 0;   // UDP port the program receives on (the input device), 0 none
    int OutPort = 0;  // UDP port the program sends to (the output device), 0 none
};

// "NAME=INPORT:OUTPORT[,...]": each entry a device pair of that name; an empty or 0 port leaves
// that side out ("Unit=:9203" is an output only). Names are 1..31 characters without ',' '='
// and control characters; ports 1..65535. Bad entries are described through report (may be
// null) and skipped. Returns the entries stored (at most maxEntries).
int ParseMidiSimulateList(const char* text, SimMidiEntry* out, int maxEntries,
                          void (*report)(const char* message));

// A simulated backend over the given devices (in the order given: duplicates keep their order).
std::unique_ptr<MidiBackend> CreateSimMidiBackend(const SimMidiEntry* entries, int count);

}  // namespace sv
