// Where the system has no MIDI interface (the host trees): a backend without devices. Ports open
// only on the simulated backend.

#include "remote/midi_backend.h"

namespace sv {
namespace {

// Answers as a system without MIDI would: no devices, null handles and 0 for each request, so
// callers end up on their ordinary failure paths. The callbacks passed in are dropped, so no event
// ever comes from here. The object holds no state, which lets threads share it without a lock.
class NoMidiBackend final : public MidiBackend {
public:
    int InputCount() override { return 0; }
    int InputName(int, char*, int) override { return 0; }
    int OutputCount() override { return 0; }
    int OutputName(int, char*, int) override { return 0; }
    void* OpenInput(int, MidiEventFn, void*) override { return nullptr; }
    int StartInput(void*) override { return 0; }
    void StopInput(void*) override {}
    void ResetInput(void*) override {}
    void CloseInput(void*) override {}
    int AddInputBuffer(void*, MidiHeader*) override { return 0; }
    void ReleaseInputBuffer(void*, MidiHeader*) override {}
    void* OpenOutput(int, MidiEventFn, void*) override { return nullptr; }
    int SendShort(void*, std::uint32_t) override { return 0; }
    int SendLong(void*, MidiHeader*) override { return 0; }
    void ResetOutput(void*) override {}
    void ReleaseOutputBuffer(void*, MidiHeader*) override {}
    void CloseOutput(void*) override {}
    void* WatchDevice(const char*, MidiRemovalFn, void*) override { return nullptr; }
    void UnwatchDevice(void*) override {}
};

}  // namespace

// One instance, built on the first call and kept until the process ends; callers must not delete
// it.
MidiBackend* SystemMidiBackend() {
    static NoMidiBackend backend;
    return &backend;
}

}  // namespace sv
