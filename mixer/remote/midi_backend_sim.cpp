// The simulated MIDI backend: named input and output devices bridged to UDP on 127.0.0.1. A
// datagram holds raw MIDI bytes: one short message, or one whole System Exclusive message
// (F0 .. F7); bytes after a short message are ignored, and an incomplete one is dropped. An input
// device receives on its port; a received SysEx fills the queued input buffers in order, as the
// system does with a message longer than one buffer (what finds no buffer is lost). An output
// device sends each short message and each long message as one datagram to its port.
//
// Each open input has a receiving thread of its own: it stands in for the system's MIDI thread.

#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "base/text.h"
#include "remote/midi_backend.h"
#include "remote/midi_sim_udp.h"

namespace sv {
namespace {

// How long a receiving thread waits for a datagram before it looks whether it should stop.
constexpr int kReceiveWaitMs = 20;
// The longest datagram taken; a longer one is cut.
constexpr int kDatagramMax = 4096;
constexpr int kQueueMax = 64;

// Bytes of a short message by its status byte (0 for a byte that is no status).
int ShortMessageLength(std::uint8_t status) {
    if (status < 0x80) return 0;
    if (status < 0xF0) return (status & 0xE0) == 0xC0 ? 2 : 3;
    if (status == 0xF1 || status == 0xF3) return 2;
    if (status == 0xF2) return 3;
    return 1;
}

struct SimInput {
    int Port = 0;
    MidiEventFn Fn = nullptr;
    void* Instance = nullptr;
    sim_udp::Socket Socket = sim_udp::kNoSocket;
    std::atomic<int> Running{1};
    std::atomic<int> Started{0};
    std::mutex QueueLock;
    MidiHeader* Queue[kQueueMax] = {};
    int Queued = 0;
    std::thread Thread;

    MidiHeader* TakeBuffer() {
        std::lock_guard<std::mutex> guard(QueueLock);
        if (Queued == 0) return nullptr;
        MidiHeader* h = Queue[0];
        std::memmove(Queue, Queue + 1, sizeof(Queue[0]) * static_cast<std::size_t>(Queued - 1));
        --Queued;
        return h;
    }

    void Deliver(const std::uint8_t* data, int length) {
        if (length <= 0) return;
        if (data[0] != 0xF0) {
            // As the system's parser would: a message without all its data bytes, or with a
            // status byte where a data byte belongs, never becomes a message.
            const int need = ShortMessageLength(data[0]);
            if (need == 0 || length < need) return;
            std::uint32_t word = data[0];
            for (int i = 1; i < need; ++i) {
                if (data[i] > 0x7F) return;
                word |= static_cast<std::uint32_t>(data[i]) << (8 * i);
            }
            Fn(Instance, MIDI_EVENT_DATA, word);
            return;
        }
        for (int offset = 0; offset < length;) {
            MidiHeader* h = TakeBuffer();
            if (h == nullptr) return;
            int n = length - offset;
            if (n > h->BufferLength) n = h->BufferLength;
            if (n > h->Capacity) n = h->Capacity;
            if (n <= 0) {
                // A buffer that holds nothing goes back as it came.
                h->BytesRecorded = 0;
                Fn(Instance, MIDI_EVENT_LONG_DATA, reinterpret_cast<std::uintptr_t>(h));
                continue;
            }
            std::memcpy(h->Data, data + offset, static_cast<std::size_t>(n));
            h->BytesRecorded = n;
            offset += n;
            Fn(Instance, MIDI_EVENT_LONG_DATA, reinterpret_cast<std::uintptr_t>(h));
        }
    }

    void Run() {
        std::vector<std::uint8_t> buffer(kDatagramMax);
        while (Running.load(std::memory_order_acquire) != 0) {
            const int n = sim_udp::Receive(Socket, buffer.data(), kDatagramMax);
            if (n == sim_udp::kError) {
                std::this_thread::sleep_for(std::chrono::milliseconds(kReceiveWaitMs));
                continue;
            }
            // Before Start (and after Stop) the system delivers nothing.
            if (n > 0 && Started.load(std::memory_order_acquire) != 0) Deliver(buffer.data(), n);
        }
    }
};

struct SimOutput {
    MidiEventFn Fn = nullptr;
    void* Instance = nullptr;
    sim_udp::Socket Socket = sim_udp::kNoSocket;
};

class SimMidiBackend final : public MidiBackend {
public:
    SimMidiBackend(const SimMidiEntry* entries, int count) {
        for (int i = 0; i < count && i < kSimMidiDevicesMax; ++i) {
            if (entries[i].InPort > 0) inputs_.push_back(entries[i]);
            if (entries[i].OutPort > 0) outputs_.push_back(entries[i]);
        }
    }

    int InputCount() override { return static_cast<int>(inputs_.size()); }
    int InputName(int device, char* out, int size) override {
        if (device < 0 || device >= InputCount()) return 0;
        CopyText(out, static_cast<std::size_t>(size),
                 inputs_[static_cast<std::size_t>(device)].Name);
        return 1;
    }
    int OutputCount() override { return static_cast<int>(outputs_.size()); }
    int OutputName(int device, char* out, int size) override {
        if (device < 0 || device >= OutputCount()) return 0;
        CopyText(out, static_cast<std::size_t>(size),
                 outputs_[static_cast<std::size_t>(device)].Name);
        return 1;
    }

    void* OpenInput(int device, MidiEventFn fn, void* instance) override {
        if (device < 0 || device >= InputCount() || fn == nullptr) return nullptr;
        auto in = std::make_unique<SimInput>();
        in->Port = inputs_[static_cast<std::size_t>(device)].InPort;
        in->Fn = fn;
        in->Instance = instance;
        in->Socket = sim_udp::OpenReceiver(in->Port, kReceiveWaitMs);
        if (in->Socket == sim_udp::kNoSocket) return nullptr;
        SimInput* raw = in.release();
        raw->Thread = std::thread([raw] { raw->Run(); });
        return raw;
    }
    int StartInput(void* input) override {
        if (input == nullptr) return 0;
        static_cast<SimInput*>(input)->Started.store(1, std::memory_order_release);
        return 1;
    }
    void StopInput(void* input) override {
        if (input != nullptr) static_cast<SimInput*>(input)->Started.store(0);
    }
    void ResetInput(void* input) override {
        auto* in = static_cast<SimInput*>(input);
        if (in == nullptr) return;
        for (MidiHeader* h = in->TakeBuffer(); h != nullptr; h = in->TakeBuffer()) {
            h->BytesRecorded = 0;
            in->Fn(in->Instance, MIDI_EVENT_LONG_DATA, reinterpret_cast<std::uintptr_t>(h));
        }
    }
    void CloseInput(void* input) override {
        auto* in = static_cast<SimInput*>(input);
        if (in == nullptr) return;
        in->Running.store(0, std::memory_order_release);
        if (in->Thread.joinable()) in->Thread.join();
        sim_udp::Close(in->Socket);
        delete in;
    }
    int AddInputBuffer(void* input, MidiHeader* header) override {
        auto* in = static_cast<SimInput*>(input);
        if (in == nullptr || header == nullptr || header->Data == nullptr) return 0;
        std::lock_guard<std::mutex> guard(in->QueueLock);
        if (in->Queued >= kQueueMax) return 0;
        in->Queue[in->Queued++] = header;
        return 1;
    }
    void ReleaseInputBuffer(void*, MidiHeader*) override {}

    void* OpenOutput(int device, MidiEventFn fn, void* instance) override {
        if (device < 0 || device >= OutputCount()) return nullptr;
        auto out = std::make_unique<SimOutput>();
        out->Fn = fn;
        out->Instance = instance;
        out->Socket = sim_udp::OpenSender(outputs_[static_cast<std::size_t>(device)].OutPort);
        if (out->Socket == sim_udp::kNoSocket) return nullptr;
        return out.release();
    }
    int SendShort(void* output, std::uint32_t message) override {
        auto* out = static_cast<SimOutput*>(output);
        if (out == nullptr) return 0;
        const std::uint8_t bytes[3] = {static_cast<std::uint8_t>(message),
                                       static_cast<std::uint8_t>(message >> 8),
                                       static_cast<std::uint8_t>(message >> 16)};
        const int length = ShortMessageLength(bytes[0]);
        if (length == 0) return 0;
        // A peer that is not listening yet loses the message, as a cable to nothing would.
        sim_udp::Send(out->Socket, bytes, length);
        return 1;
    }
    int SendLong(void* output, MidiHeader* header) override {
        auto* out = static_cast<SimOutput*>(output);
        if (out == nullptr || header == nullptr || header->Data == nullptr) return 0;
        sim_udp::Send(out->Socket, header->Data, header->BufferLength);
        if (out->Fn != nullptr)
            out->Fn(out->Instance, MIDI_EVENT_OUT_DONE, reinterpret_cast<std::uintptr_t>(header));
        return 1;
    }
    void ResetOutput(void*) override {}
    void ReleaseOutputBuffer(void*, MidiHeader*) override {}
    void CloseOutput(void* output) override {
        auto* out = static_cast<SimOutput*>(output);
        if (out == nullptr) return;
        sim_udp::Close(out->Socket);
        delete out;
    }

    // The simulated devices have no device files: nothing is watched.
    void* WatchDevice(const char*, MidiRemovalFn, void*) override { return nullptr; }
    void UnwatchDevice(void*) override {}

private:
    std::vector<SimMidiEntry> inputs_;
    std::vector<SimMidiEntry> outputs_;
};

}  // namespace

std::unique_ptr<MidiBackend> CreateSimMidiBackend(const SimMidiEntry* entries, int count) {
    return std::make_unique<SimMidiBackend>(entries, entries != nullptr ? count : 0);
}

}  // namespace sv
