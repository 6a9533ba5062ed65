#pragma once
// A MIDI backend for tests: named devices, the headers the port hands over kept where a test can
// fill, return or finish them, and the short and long messages sent.

#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "base/text.h"
#include "remote/midi_backend.h"

namespace midi_test {

class FakeMidiBackend : public sv::MidiBackend {
public:
    std::vector<std::string> inputs{"Surface"};
    std::vector<std::string> outputs{"Surface"};
    int openedInput = -1;
    int openedOutput = -1;
    // Finished output is reported at once unless a test holds it.
    bool holdOutput = false;
    bool failStart = false;
    std::vector<std::uint32_t> shortSent;
    std::vector<std::vector<std::uint8_t>> longSent;
    std::vector<sv::MidiHeader*> queuedInput;
    std::vector<sv::MidiHeader*> sending;
    // Headers unprepared while the system still had them: must stay 0.
    int releasedWhileBusy = 0;
    int releasedOutput = 0;
    int watches = 0;
    std::string watchedPath;
    sv::MidiRemovalFn removalFn = nullptr;
    void* removalInstance = nullptr;
    sv::MidiEventFn fn = nullptr;
    void* instance = nullptr;
    std::mutex lock;

    int InputCount() override { return static_cast<int>(inputs.size()); }
    int InputName(int d, char* out, int size) override {
        if (d < 0 || d >= InputCount()) return 0;
        sv::CopyText(out, static_cast<std::size_t>(size),
                     inputs[static_cast<std::size_t>(d)].c_str());
        return 1;
    }
    int OutputCount() override { return static_cast<int>(outputs.size()); }
    int OutputName(int d, char* out, int size) override {
        if (d < 0 || d >= OutputCount()) return 0;
        sv::CopyText(out, static_cast<std::size_t>(size),
                     outputs[static_cast<std::size_t>(d)].c_str());
        return 1;
    }
    void* OpenInput(int d, sv::MidiEventFn f, void* i) override {
        openedInput = d;
        fn = f;
        instance = i;
        return &openedInput;
    }
    int StartInput(void*) override { return failStart ? 0 : 1; }
    void StopInput(void*) override {}
    void ResetInput(void*) override {
        std::vector<sv::MidiHeader*> back;
        {
            std::lock_guard<std::mutex> g(lock);
            back.swap(queuedInput);
        }
        for (sv::MidiHeader* h : back) {
            h->BytesRecorded = 0;
            fn(instance, sv::MIDI_EVENT_LONG_DATA, reinterpret_cast<std::uintptr_t>(h));
        }
    }
    void CloseInput(void*) override { openedInput = -1; }
    int AddInputBuffer(void*, sv::MidiHeader* h) override {
        std::lock_guard<std::mutex> g(lock);
        queuedInput.push_back(h);
        return 1;
    }
    void ReleaseInputBuffer(void*, sv::MidiHeader* h) override {
        if (h->User.load() == sv::MIDI_HEADER_QUEUED) ++releasedWhileBusy;
    }
    void* OpenOutput(int d, sv::MidiEventFn f, void* i) override {
        openedOutput = d;
        fn = f;
        instance = i;
        return &openedOutput;
    }
    int SendShort(void*, std::uint32_t m) override {
        shortSent.push_back(m);
        return 1;
    }
    int SendLong(void*, sv::MidiHeader* h) override {
        longSent.emplace_back(h->Data, h->Data + h->BufferLength);
        if (holdOutput) {
            sending.push_back(h);
        } else {
            fn(instance, sv::MIDI_EVENT_OUT_DONE, reinterpret_cast<std::uintptr_t>(h));
        }
        return 1;
    }
    // Reports every held output buffer done.
    void FinishOutput() {
        for (sv::MidiHeader* h : sending)
            fn(instance, sv::MIDI_EVENT_OUT_DONE, reinterpret_cast<std::uintptr_t>(h));
        sending.clear();
    }
    // As the system does, a reset reports every long message in progress done, unless a test
    // finishes them itself.
    bool finishOnReset = true;
    void ResetOutput(void*) override {
        if (finishOnReset) FinishOutput();
    }
    void ReleaseOutputBuffer(void*, sv::MidiHeader* h) override {
        if (h->User.load() == sv::MIDI_HEADER_QUEUED) ++releasedWhileBusy;
        ++releasedOutput;
    }
    void CloseOutput(void*) override { openedOutput = -1; }
    void* WatchDevice(const char* path, sv::MidiRemovalFn f, void* i) override {
        ++watches;
        watchedPath = path;
        removalFn = f;
        removalInstance = i;
        return &watches;
    }
    void UnwatchDevice(void*) override {
        --watches;
        removalFn = nullptr;
    }

    // Input as the system delivers it.
    void Deliver(std::uint32_t message) { fn(instance, sv::MIDI_EVENT_DATA, message); }
    // Fills the oldest queued input buffer with bytes and hands it back; false when none waits.
    static constexpr int kAsCopied = -1000000;
    bool DeliverLong(const std::vector<std::uint8_t>& bytes, int recorded = kAsCopied) {
        sv::MidiHeader* h = nullptr;
        {
            std::lock_guard<std::mutex> g(lock);
            if (queuedInput.empty()) return false;
            h = queuedInput.front();
            queuedInput.erase(queuedInput.begin());
        }
        const std::size_t n = bytes.size() < static_cast<std::size_t>(h->Capacity)
                                  ? bytes.size()
                                  : static_cast<std::size_t>(h->Capacity);
        std::memcpy(h->Data, bytes.data(), n);
        h->BytesRecorded = recorded != kAsCopied ? recorded : static_cast<int>(n);
        fn(instance, sv::MIDI_EVENT_LONG_DATA, reinterpret_cast<std::uintptr_t>(h));
        return true;
    }
};

// Installs a backend for the life of a test.
class ScopedBackend {
public:
    explicit ScopedBackend(sv::MidiBackend* b) { sv::SetMidiBackend(b); }
    ~ScopedBackend() { sv::SetMidiBackend(nullptr); }
    ScopedBackend(const ScopedBackend&) = delete;
    ScopedBackend& operator=(const ScopedBackend&) = delete;
};

}  // namespace midi_test
