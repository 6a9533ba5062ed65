// Fuzz target of the MIDI input: any bytes, as a surface or a converter unit may send them. The
// bytes go to a MIDI remote slot as short messages (three at a time, through the port's ring,
// one tick per 16 messages) and to a converter port as System Exclusive input in buffers of up
// to 255 bytes. Besides not crashing, the remote must keep a valid selection and strips, every
// message it sends must be well formed, and every SysEx delivered must hold 6..254 data bytes.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "model/dev_settings.h"
#include "remote/midi_backend.h"
#include "remote/midi_port.h"
#include "remote/midi_remote.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

// One device pair, "Surface"; what is sent is checked, input is the fuzzer's.
class CheckingBackend final : public sv::MidiBackend {
public:
    int InputCount() override { return 1; }
    int InputName(int, char* out, int size) override { return Name(out, size); }
    int OutputCount() override { return 1; }
    int OutputName(int, char* out, int size) override { return Name(out, size); }
    void* OpenInput(int, sv::MidiEventFn, void*) override { return this; }
    int StartInput(void*) override { return 1; }
    void StopInput(void*) override {}
    void ResetInput(void*) override {}
    void CloseInput(void*) override {}
    int AddInputBuffer(void*, sv::MidiHeader*) override { return 1; }
    void ReleaseInputBuffer(void*, sv::MidiHeader*) override {}
    void* OpenOutput(int, sv::MidiEventFn fn, void* instance) override {
        fn_ = fn;
        instance_ = instance;
        return this;
    }
    int SendShort(void*, std::uint32_t m) override {
        Check((m & 0x80) != 0 && (m & 0xF0) != 0xF0);
        Check(((m >> 8) & 0x80) == 0 && ((m >> 16) & 0x80) == 0 && (m >> 24) == 0);
        return 1;
    }
    int SendLong(void*, sv::MidiHeader* h) override {
        const int n = h->BufferLength;
        Check(n >= 9 && n <= MCU_LCD_MESSAGE_MAX);
        Check(h->Data[0] == 0xF0 && h->Data[n - 1] == 0xF7);
        for (int i = 1; i < n - 1; ++i)
            Check(h->Data[i] < 0x80);
        fn_(instance_, sv::MIDI_EVENT_OUT_DONE, reinterpret_cast<std::uintptr_t>(h));
        return 1;
    }
    void ResetOutput(void*) override {}
    void ReleaseOutputBuffer(void*, sv::MidiHeader*) override {}
    void CloseOutput(void*) override {}
    void* WatchDevice(const char*, sv::MidiRemovalFn, void*) override { return nullptr; }
    void UnwatchDevice(void*) override {}

private:
    static int Name(char* out, int size) {
        if (size < 8) return 0;
        std::memcpy(out, "Surface", 8);
        return 1;
    }
    sv::MidiEventFn fn_ = nullptr;
    void* instance_ = nullptr;
};

void TakeSysEx(void*, const std::uint8_t* data, int length) {
    Check(data != nullptr && length > MIDI_SYSEX_MIN_DATA && length <= MIDI_SYSEX_MAX_DATA);
    for (int i = 0; i < length; ++i)
        Check(data[i] < 0x80);
}

void CheckRemote(CMidiRemote& remote, const CDevSettings& model) {
    Check(remote.Bus() >= 0 && remote.Bus() <= 2);
    Check(remote.BankStart() >= 0 && remote.BankStart() < kMaxChannels);
    const int submix = remote.Submix();
    Check(submix == 0 || (submix >= 2 && submix < model.OutputCount() + 2));
    for (int s = 0; s < kMidiStrips; ++s)
        Check(remote.StripChannel(s) >= -1 && remote.StripChannel(s) < kMaxChannels);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    static CheckingBackend* backend = [] {
        auto* b = new CheckingBackend;
        sv::SetMidiBackend(b);
        return b;
    }();
    (void)backend;
    static CDevSettings* model = [] {
        auto* m = new CDevSettings;
        m->Init("Pocketra", 5, 0, 0);
        MidiRemoteSettings s{};
        s.InUse = 1;
        std::memcpy(s.MidiIn, "Surface", 8);
        std::memcpy(s.MidiOut, "Surface", 8);
        s.ProtocolSupport = 1;
        s.FullLcd = 1;
        s.SendLevel = 1;
        m->SetMidiRemoteSettings(0, s);
        return m;
    }();
    static CMidiPort* converter = [] {
        auto* p = new CMidiPort;
        p->Open("Surface", "Surface", nullptr, &TakeSysEx, nullptr);
        return p;
    }();
    std::lock_guard<std::recursive_mutex> lock(model->ModelMutex());
    if (model->MidiRemoteSlot(0)->GetPortState() == MIDI_PORT_CLOSED) {
        // A loop-test note closed it: switched on afresh, it runs its opening again.
        model->SetRemoteEnabled(kRemoteIndexAllMidi, 0);
        model->SetRemoteEnabled(kRemoteIndexAllMidi, 1);
    }
    CMidiRemote& remote = *model->MidiRemoteSlot(0);
    RemoteSelection link{};
    remote.Poll(&link);
    int queued = 0;
    for (std::size_t i = 0; i + 3 <= size; i += 3) {
        remote.Port().QueueShortMessage(static_cast<std::uint32_t>(bytes[i]) |
                                        (static_cast<std::uint32_t>(bytes[i + 1]) << 8) |
                                        (static_cast<std::uint32_t>(bytes[i + 2]) << 16));
        if (++queued % 16 == 0) remote.Poll(&link);
    }
    remote.Poll(&link);
    CheckRemote(remote, *model);

    // The same bytes as SysEx input, in buffers as the system hands them back.
    std::uint8_t buffer[MIDI_INPUT_BUFFER_BYTES];
    sv::MidiHeader header;
    header.Data = buffer;
    header.Capacity = MIDI_INPUT_BUFFER_BYTES;
    header.BufferLength = MIDI_INPUT_BUFFER_OFFER;
    for (std::size_t at = 0; at < size;) {
        const std::size_t n =
            size - at < MIDI_INPUT_BUFFER_OFFER ? size - at : MIDI_INPUT_BUFFER_OFFER;
        std::memcpy(buffer, bytes + at, n);
        // The recorded length as a system might report it, right or wrong.
        header.BytesRecorded = (bytes[at] & 1) != 0 ? static_cast<int>(n) : 100000;
        converter->AssembleSysEx(&header, 0);
        at += n;
    }
    return 0;
}
