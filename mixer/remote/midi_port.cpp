// CMidiPort: opening by name, the input ring, SysEx assembly, sending, and removal.

#include "remote/midi_port.h"

#include <chrono>
#include <cstring>
#include <thread>

#include "base/text.h"

using sv::MIDI_HEADER_FREE;
using sv::MIDI_HEADER_QUEUED;
using sv::MIDI_HEADER_SENT;
using sv::MidiHeader;

namespace {

// Status bytes have bit 7 set; 0xF0 starts a System Exclusive message and 0xF7 ends it.
constexpr std::uint8_t kSysExStart = 0xF0;
constexpr std::uint8_t kSysExEnd = 0xF7;

// Waits until done() holds or about timeoutMs passed; true when it held.
template <class Done>
bool WaitUntil(Done done, int timeoutMs) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!done()) {
        if (std::chrono::steady_clock::now() >= end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace

CMidiPort::CMidiPort() = default;

CMidiPort::~CMidiPort() {
    Destroy();
}

int CMidiPort::FindDevice(bool input, const char* name) {
    if (name == nullptr || name[0] == '\0') return -1;
    const int count = input ? backend_->InputCount() : backend_->OutputCount();
    int found = -1;
    for (int d = 0; d < count; ++d) {
        char caps[sv::kMidiDeviceNameMax] = {};
        const int ok = input ? backend_->InputName(d, caps, sizeof(caps))
                             : backend_->OutputName(d, caps, sizeof(caps));
        // When several devices carry the name, the last one counts.
        if (ok != 0 && std::strcmp(caps, name) == 0) found = d;
    }
    return found;
}

int CMidiPort::Open(const char* inputName, const char* outputName, const char* devicePath,
                    MidiSysExFn sysEx, void* sysExContext) {
    if (reopenBlock_.load(std::memory_order_relaxed) > 0) return 0;
    {
        std::lock_guard<std::mutex> guard(lock_);
        if (state_.load(std::memory_order_relaxed) != MIDI_PORT_CLOSED) CloseLocked();
        if (OpenLocked(inputName, outputName, sysEx, sysExContext) == 0) return 0;
    }
    if (devicePath != nullptr) RegisterRemoval(1, devicePath);
    return 1;
}

int CMidiPort::OpenLocked(const char* inputName, const char* outputName, MidiSysExFn sysEx,
                          void* sysExContext) {
    backend_ = sv::GetMidiBackend();
    if (backend_ == nullptr) return 0;
    const int in = FindDevice(true, inputName);
    const int out = FindDevice(false, outputName);
    if (in < 0 || (sysEx != nullptr && out < 0)) return 0;

    // Nothing of the MIDI thread runs yet: the ring and the SysEx state start afresh.
    readIndex_.store(writeIndex_.load(std::memory_order_relaxed), std::memory_order_relaxed);
    sysExLength_ = 0;
    inSysEx_ = 0;
    sysExContext_ = sysExContext;
    sysExFn_.store(sysEx, std::memory_order_release);
    input_ = backend_->OpenInput(in, &CMidiPort::EventCallback, this);
    if (input_ == nullptr) return 0;
    int state = MIDI_PORT_OPEN;
    if (out >= 0) {
        output_ = backend_->OpenOutput(out, &CMidiPort::EventCallback, this);
        if (output_ != nullptr && sysEx == nullptr) state = MIDI_PORT_OPEN_BOTH;
    }
    bool ok = output_ != nullptr || (sysEx == nullptr && out < 0);
    // A converter port takes SysEx replies into its buffers; a remote needs none.
    if (ok && sysEx != nullptr) ok = QueueInputBuffers() != 0;
    if (ok) ok = backend_->StartInput(input_) != 0;
    if (!ok) {
        state_.store(MIDI_PORT_OPEN, std::memory_order_release);
        CloseLocked();
        return 0;
    }
    state_.store(state, std::memory_order_release);
    return 1;
}

int CMidiPort::QueueInputBuffers() {
    for (MidiHeader& h : inHeaders_) {
        if (h.Data == nullptr) {
            h.Data = new std::uint8_t[MIDI_INPUT_BUFFER_BYTES]();
            h.Capacity = MIDI_INPUT_BUFFER_BYTES;
        }
        h.BufferLength = MIDI_INPUT_BUFFER_OFFER;
        h.BytesRecorded = 0;
        h.User.store(MIDI_HEADER_QUEUED, std::memory_order_release);
        if (backend_->AddInputBuffer(input_, &h) == 0) {
            h.User.store(MIDI_HEADER_FREE, std::memory_order_release);
            return 0;
        }
    }
    return 1;
}

void CMidiPort::Close() {
    {
        std::lock_guard<std::mutex> guard(lock_);
        CloseLocked();
    }
    RegisterRemoval(0, nullptr);
}

void CMidiPort::CloseLocked() {
    if (state_.load(std::memory_order_relaxed) == MIDI_PORT_CLOSED) return;
    state_.store(MIDI_PORT_CLOSED, std::memory_order_release);
    if (input_ != nullptr) {
        backend_->StopInput(input_);
        // Every queued buffer comes back through the callback before the reset returns.
        backend_->ResetInput(input_);
    }
    if (output_ != nullptr) backend_->ResetOutput(output_);
    // The system is done with a buffer only once it has handed it back: waited for, not
    // slept for.
    WaitForBuffers();
    if (input_ != nullptr) backend_->CloseInput(input_);
    if (output_ != nullptr) backend_->CloseOutput(output_);
    // No callback runs any more: the buffers and the SysEx state are ours again.
    FreeBuffers();
    input_ = nullptr;
    output_ = nullptr;
    sysExFn_.store(nullptr, std::memory_order_release);
    sysExContext_ = nullptr;
    inSysEx_ = 0;
    sysExLength_ = 0;
}

void CMidiPort::WaitForBuffers() {
    WaitUntil([this] { return QueuedInputBuffers() == 0 && BusyOutputBuffers() == 0; },
              MIDI_CLOSE_WAIT_MS);
}

void CMidiPort::FreeBuffers() {
    for (MidiHeader& h : inHeaders_) {
        if (h.Data == nullptr) continue;
        // A buffer the system never handed back stays allocated rather than freed under it.
        if (h.User.load(std::memory_order_acquire) == MIDI_HEADER_QUEUED) continue;
        backend_->ReleaseInputBuffer(input_, &h);
        delete[] h.Data;
        h.Data = nullptr;
        h.Capacity = h.BufferLength = h.BytesRecorded = 0;
    }
    for (MidiHeader& h : outHeaders_) {
        if (h.Data == nullptr) continue;
        if (h.User.load(std::memory_order_acquire) == MIDI_HEADER_QUEUED) continue;
        backend_->ReleaseOutputBuffer(output_, &h);
        delete[] h.Data;
        h.Data = nullptr;
        h.Capacity = h.BufferLength = 0;
        h.User.store(MIDI_HEADER_FREE, std::memory_order_relaxed);
    }
}

void CMidiPort::CloseAfterRemoval() {
    reopenBlock_.store(MIDI_REMOVAL_BLOCK_TICKS, std::memory_order_relaxed);
    Close();
}

void CMidiPort::Destroy() {
    Close();
    devicePath_[0] = '\0';
}

void CMidiPort::TickBlock() {
    int value = reopenBlock_.load(std::memory_order_relaxed);
    while (value > 0 &&
           !reopenBlock_.compare_exchange_weak(value, value - 1, std::memory_order_relaxed)) {
    }
}

// ---------------------------------------------------------------------------------------------
// Input (MIDI thread) and the ring's reader (device tick)

void CMidiPort::EventCallback(void* instance, int event, std::uintptr_t parameter) {
    auto* port = static_cast<CMidiPort*>(instance);
    if (port == nullptr) return;
    switch (event) {
        case sv::MIDI_EVENT_DATA:
            port->QueueShortMessage(static_cast<std::uint32_t>(parameter));
            break;
        case sv::MIDI_EVENT_LONG_DATA:
        case sv::MIDI_EVENT_LONG_ERROR: {
            auto* header = reinterpret_cast<MidiHeader*>(parameter);
            if (header == nullptr) break;
            if (event == sv::MIDI_EVENT_LONG_DATA) port->AssembleSysEx(header, 0);
            // Handed back only after its bytes were read: SendLong may queue it again at once.
            header->User.store(MIDI_HEADER_FREE, std::memory_order_release);
            break;
        }
        case sv::MIDI_EVENT_OUT_DONE: {
            auto* header = reinterpret_cast<MidiHeader*>(parameter);
            if (header != nullptr) header->User.store(MIDI_HEADER_SENT, std::memory_order_release);
            break;
        }
        default: break;
    }
}

void CMidiPort::QueueShortMessage(std::uint32_t message) {
    const int w = writeIndex_.load(std::memory_order_relaxed);
    const int next = w + 1 < MIDI_IN_RING_SIZE ? w + 1 : 0;
    // A reader a full ring behind keeps what it has not read: the newest message is dropped.
    if (next == readIndex_.load(std::memory_order_acquire)) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    ring_[static_cast<std::size_t>(w)] = message;
    writeIndex_.store(next, std::memory_order_release);
}

int CMidiPort::ReadShortMessage(std::uint32_t* message) {
    const int r = readIndex_.load(std::memory_order_relaxed);
    if (r == writeIndex_.load(std::memory_order_acquire)) return 0;
    if (message != nullptr) *message = ring_[static_cast<std::size_t>(r)];
    readIndex_.store(r + 1 < MIDI_IN_RING_SIZE ? r + 1 : 0, std::memory_order_release);
    return 1;
}

void CMidiPort::DiscardInput() {
    readIndex_.store(writeIndex_.load(std::memory_order_acquire), std::memory_order_release);
}

int CMidiPort::PendingCount() const {
    const int w = writeIndex_.load(std::memory_order_acquire);
    const int r = readIndex_.load(std::memory_order_acquire);
    return (w - r + MIDI_IN_RING_SIZE) % MIDI_IN_RING_SIZE;
}

// System Exclusive input, as the system hands back buffers (a long message may span several):
//   F0 <data bytes, bit 7 clear> F7
// At most 254 data bytes are kept; a longer message is delivered with its first 254. A message
// of 5 data bytes or fewer is not delivered. Other status bytes inside are ignored. The recorded
// length is trusted only up to what the buffer holds.
void CMidiPort::AssembleSysEx(const MidiHeader* header, int error) {
    if (error != 0 || header == nullptr || header->Data == nullptr) return;
    int length = header->BytesRecorded;
    if (length > header->BufferLength) length = header->BufferLength;
    if (length > header->Capacity) length = header->Capacity;
    for (int i = 0; i < length; ++i) {
        const std::uint8_t b = header->Data[i];
        if (b == kSysExStart) {
            sysExLength_ = 0;
            inSysEx_ = 1;
        } else if (b == kSysExEnd) {
            const MidiSysExFn fn = sysExFn_.load(std::memory_order_acquire);
            if (inSysEx_ != 0 && sysExLength_ > MIDI_SYSEX_MIN_DATA && fn != nullptr)
                fn(sysExContext_, sysEx_, sysExLength_);
            inSysEx_ = 0;
        } else if ((b & 0x80) == 0 && inSysEx_ != 0 && sysExLength_ < MIDI_SYSEX_MAX_DATA) {
            sysEx_[sysExLength_++] = b;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Output

int CMidiPort::SendShort(std::uint32_t message) {
    std::unique_lock<std::mutex> guard(lock_, std::try_to_lock);
    if (!guard.owns_lock() || state_.load(std::memory_order_relaxed) == MIDI_PORT_CLOSED ||
        output_ == nullptr)
        return 0;
    return backend_->SendShort(output_, message) != 0 ? 1 : 0;
}

int CMidiPort::SendLong(const std::uint8_t* data, int length) {
    if (data == nullptr || length <= 0) return 0;
    std::unique_lock<std::mutex> guard(lock_, std::try_to_lock);
    if (!guard.owns_lock() || state_.load(std::memory_order_relaxed) == MIDI_PORT_CLOSED ||
        output_ == nullptr)
        return 0;
    return SendLongLocked(data, length);
}

int CMidiPort::SendLongLocked(const std::uint8_t* data, int length) {
    // Input buffers the system handed back go back to it.
    for (MidiHeader& h : inHeaders_) {
        if (h.Data == nullptr || h.User.load(std::memory_order_acquire) != MIDI_HEADER_FREE)
            continue;
        h.BytesRecorded = 0;
        h.User.store(MIDI_HEADER_QUEUED, std::memory_order_release);
        if (backend_->AddInputBuffer(input_, &h) == 0)
            h.User.store(MIDI_HEADER_FREE, std::memory_order_release);
    }
    // Output buffers the system is done with are recycled; one still being sent is not touched.
    for (MidiHeader& h : outHeaders_) {
        if (h.Data == nullptr || h.User.load(std::memory_order_acquire) != MIDI_HEADER_SENT)
            continue;
        backend_->ReleaseOutputBuffer(output_, &h);
        delete[] h.Data;
        h.Data = nullptr;
        h.Capacity = h.BufferLength = 0;
        h.User.store(MIDI_HEADER_FREE, std::memory_order_relaxed);
    }
    for (MidiHeader& h : outHeaders_) {
        if (h.Data != nullptr) continue;
        h.Data = new std::uint8_t[static_cast<std::size_t>(length)];
        std::memcpy(h.Data, data, static_cast<std::size_t>(length));
        h.Capacity = h.BufferLength = length;
        h.User.store(MIDI_HEADER_QUEUED, std::memory_order_release);
        if (backend_->SendLong(output_, &h) != 0) return 1;
        h.User.store(MIDI_HEADER_SENT, std::memory_order_release);
        return 0;
    }
    // All 20 busy: the message is dropped.
    return 0;
}

int CMidiPort::BusyOutputBuffers() const {
    int n = 0;
    for (const MidiHeader& h : outHeaders_)
        n += h.User.load(std::memory_order_acquire) == MIDI_HEADER_QUEUED ? 1 : 0;
    return n;
}

int CMidiPort::QueuedInputBuffers() const {
    int n = 0;
    for (const MidiHeader& h : inHeaders_)
        n += h.Data != nullptr && h.User.load(std::memory_order_acquire) == MIDI_HEADER_QUEUED;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Removal

// With reg 1: watches the device file at devicePath (paths under 11 characters name none) unless
// a watch runs already; with 0: ends the watch.
void CMidiPort::RegisterRemoval(int reg, const char* devicePath) {
    sv::MidiBackend* backend = sv::GetMidiBackend();
    if (reg == 0) {
        void* watch = watch_.exchange(nullptr, std::memory_order_acq_rel);
        if (watch != nullptr && backend != nullptr) backend->UnwatchDevice(watch);
        return;
    }
    if (devicePath == nullptr || backend == nullptr) return;
    if (watch_.load(std::memory_order_acquire) != nullptr) return;
    if (std::strlen(devicePath) < static_cast<std::size_t>(MIDI_DEVICE_PATH_MIN)) return;
    if (devicePath != devicePath_) sv::CopyText(devicePath_, devicePath);
    void* watch = backend->WatchDevice(devicePath_, &CMidiPort::RemovalCallback, this);
    if (watch == nullptr) return;
    void* expected = nullptr;
    if (!watch_.compare_exchange_strong(expected, watch, std::memory_order_acq_rel))
        backend->UnwatchDevice(watch);
}

void CMidiPort::RemovalCallback(void* instance, int event) {
    auto* port = static_cast<CMidiPort*>(instance);
    if (port == nullptr) return;
    if (event == sv::MIDI_REMOVAL_QUERY) {
        // The device file goes with the watch, so the removal can proceed.
        port->CloseAfterRemoval();
    } else if (event == sv::MIDI_REMOVAL_FAILED) {
        port->RegisterRemoval(1, port->devicePath_);
    }
}
