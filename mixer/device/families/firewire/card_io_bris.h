#pragma once
// CCardIOBris: the device object of every unit on the FireWire driver: the Brisanta 610 and 310
// (types 1, 2), whose plain matrix is written cell by cell and which can keep a mix in flash for
// stand-alone use, and the FireWire connection of the Brisanta QX, QRX and 612 (types 4, 6, 10),
// which are driven with DSP command words as over USB. Besides the driver's own requests the
// object reads and writes the unit's IEEE 1394 address space through the driver's asynchronous
// requests.
//
// Card information block (IOCTL_CARD_GET_INFO, 256 bytes of little-endian words):
//   0    the bytes "1394"
//   48   status word A: older models sample-rate bits 25..28; newer models rate code in bits
//        28..31 (type 6: 24..27)
//   52   status word B (older models): bit 0 makes word B the rate source, rate code B & 0x1E;
//        bits 3 and 4 also give the speed
//   180  node number on the bus
//   188  number of usable playback channels
//
// Asynchronous request block (IOCTL_1394_ASYNC_READ / _WRITE; also the reply of a read):
//   0 raw mode 0, 4 get generation 1, 8 node address 0xFFC0 (16 bits), 12 offset high
//   (16 bits: 0, or 3 for the flash area and its control registers), 16 offset low, 20 byte
//   count, 24 block size 0, 28 flags 0, 32 generation 0, 36 the data; the buffer is 40 + n.
//
// Level reply of the older models (1016 bytes): 28 signed 64-bit mean-square sums each of
// inputs (0), playbacks (224) and outputs (448); 28 peak words each at 672, 784, 896.
// Level reply of the newer models (1960 bytes): five groups of 392 bytes, each 32 unsigned
// 64-bit sums, 32 peak words and at byte 384 a tag whose low byte names the level row.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "device/callback_window.h"
#include "device/card_io.h"
#include "device/command_words.h"

namespace sv {

constexpr std::uint32_t IOCTL_1394_ASYNC_READ = 0x222008;
constexpr std::uint32_t IOCTL_1394_ASYNC_WRITE = 0x22200C;
constexpr std::uint32_t IOCTL_CARD_WRITE_MIXER = 0x2260D8;
constexpr std::uint32_t IOCTL_CARD_GET_INFO = 0x2260E8;
constexpr std::uint32_t IOCTL_CARD_GET_LEVELS = 0x2260F4;
constexpr std::uint32_t IOCTL_CARD_SET_LOOPBACK = 0x226104;
constexpr std::uint32_t IOCTL_CARD_READ_REGISTER = 0x226118;
constexpr std::uint32_t IOCTL_CARD_FW_WRITE_WORDS = 0x226120;
constexpr std::uint32_t IOCTL_CARD_FW_READ_WORDS = 0x226124;

constexpr std::uint32_t kBrisInfoSize = 256;
constexpr int kBrisInfoWordA = 48;
constexpr int kBrisInfoWordB = 52;
constexpr int kBrisInfoPlaybacks = 188;
constexpr std::uint32_t kBrisOlderLevelSize = 1016;
constexpr std::uint32_t kBrisNewerLevelSize = 1960;
constexpr std::uint32_t kBrisLevelGroupSize = 392;
constexpr std::uint32_t kBrisRegisterSize = 20;
constexpr std::uint32_t kBrisReadWordsSize = 512;
constexpr std::uint32_t kBris1394Header = 36;
constexpr std::uint32_t kBris1394MaxData = 256;

// The unit's 1394 address space.
constexpr std::uint16_t kBrisSpaceRegisters = 0;
constexpr std::uint16_t kBrisSpaceFlash = 3;
constexpr std::uint32_t kBrisCommandRegister = 0x80100520;   // 1 transfer, 14 reset; 0 idle
constexpr std::uint32_t kBrisTransferRegister = 0x80100288;  // {device address, byte count}
constexpr std::uint32_t kBrisDataWindow = 0x80100290;        // up to 128 bytes
constexpr std::uint32_t kBrisStatusRegister = 0x801C0004;
constexpr std::uint32_t kBrisStatusReady = 0x40000000;
constexpr std::uint32_t kBrisAttenuationRegister = 0x801C0180;
constexpr std::uint32_t kBrisFlashSelector0 = 0xFFFFFFFC;  // selector n at 0xFFFFFFFC - 4n
constexpr std::uint32_t kBrisFlashArea = 0xE0000;
constexpr std::uint32_t kBrisCommandTransfer = 1;
constexpr std::uint32_t kBrisCommandReset = 14;
constexpr std::uint32_t kBrisDataWindowSize = 128;
// Where the Brisanta 310 keeps its stand-alone tables in device memory.
constexpr std::uint32_t kBrisFaderTableAddress = 0x70000;
constexpr std::uint32_t kBrisPanTableAddress = 0x70800;
constexpr std::uint32_t kBrisOutputTableAddress = 0x71000;

// The older models' matrix: 28 sources per row, rows {kind, output}; the output gains follow
// at cell 1764 + output. The first 1568 cells are cached for the flash store.
constexpr int kBrisOlderRowWidth = 28;
constexpr int kBrisGainCells = 1568;
constexpr int kBrisOutputGainCell = 1764;
constexpr int kBrisAttenuationOutputs = 18;
constexpr int kBrisQueueWords = 63;
constexpr int kBrisReceivedMax = 256;
// Front-panel events held until the model takes them; one slot stays free.
constexpr int kBrisHeldEventsMax = 255;
constexpr std::uint32_t kBrisUnsent = 0x7F7F7F7F;
// The two flash images of the Brisanta 610, each written whole.
constexpr std::size_t kBrisFlashImageSize = 8192;

// The sample-rate index of the older models' status words A and B, or previous when they name
// none of the known rates.
int BrisOlderRateIndex(std::uint32_t wordA, std::uint32_t wordB, int previous);
// The Brisanta 310's output-attenuation code of a gain word (32768 = unity): 0..63.
int BrisAttenuationCode(int gain);
// The gain word the front-panel knob's position (dB) stands for.
int BrisKnobGain(int dB);
// The 610's first flash image: the cached gains as 32-bit words, 28 per row padded to 32.
void BuildBrisGainImage(const std::int32_t* gains, std::uint8_t* image);
// The 610's second flash image: fader, pan and output tables as 16-bit entries, the last two
// output entries replaced by the stand-alone MIDI option and the setup byte.
void BuildBrisTableImage(const std::uint16_t* fader, const std::uint16_t* pan,
                         const std::uint16_t* outputs, signed char setup, std::uint16_t midi,
                         std::uint8_t* image);

class CCardIOBris : public CCardIO {
public:
    CCardIOBris() = default;
    ~CCardIOBris() override;

    int ProbeDevice(int index, char* nameOut, int bind) override;
    int Open(int index) override;
    int GetDevicePath(char* out) override { return SharedGetDevicePath(out); }
    int GetSampleRateIndex() override { return SharedSampleRateIndex(); }
    int Poll(LevelMeter* levels) override;
    int GetChannelRanges(int row, ChannelRange* out, int wide) override;
    int TakeChangeFlag(int which) override;
    int SetMatrixGain(int source, int kind, int output, int gain) override;
    int QueueCommand(std::uint32_t word) override;
    int GetDeviceEvents(int* out, int* count) override;
    int ReadMonitorQueue(int* out, int* count) override {
        return SharedReadMonitorQueue(out, count);
    }
    int PeriodicIO() override;
    int SetLoopback(int outputBits, int) override;
    void StoreToFlash(const std::uint16_t* fader, const std::uint16_t* pan, std::uint16_t* outputs,
                      signed char setup, std::uint16_t midi) override;

    // StoreToFlash with its outcome: 1 stored, 0 the device failed or stopped answering. It
    // sleeps while the device works (seconds): never on a device tick.
    virtual int WriteFlash(const std::uint16_t* fader, const std::uint16_t* pan,
                           std::uint16_t* outputs, signed char setup, std::uint16_t midi);
    // A device object of its own for a flash store on another thread: the bound device and a
    // copy of the cached gains, no window, no queue. Take it under the model's lock.
    virtual std::unique_ptr<CCardIOBris> MakeFlashWriter() const;

    bool HasDspWords() const { return dspWords_; }
    std::int32_t CachedGain(int cell) const;
    int CachedAttenuation(int output) const;
    const CCallbackWindow& CallbackWindow() const { return window_; }

private:
    int PollStatus(const std::uint8_t* info);
    void PollFrontPanel();
    void DecodeOlderLevels(const std::uint8_t* reply, LevelMeter* levels) const;
    void DecodeNewerLevels(const std::uint8_t* reply, LevelMeter* levels) const;
    int WriteAttenuation(int output, int gain);
    int WriteFlash610(const std::uint16_t* fader, const std::uint16_t* pan,
                      const std::uint16_t* outputs, signed char setup, std::uint16_t midi);
    int WriteFlash310(const std::uint16_t* fader, const std::uint16_t* pan, std::uint16_t* outputs,
                      signed char setup, std::uint16_t midi);
    int WriteFlashImage(std::uint32_t address, const std::uint8_t* image);

    CCallbackWindow window_;
    bool dspWords_ = false;
    std::array<std::uint8_t, kBrisInfoSize> info_{};
    int playbackCount_ = 0;
    int playbackChanged_ = 0;
    CCommandQueue<kBrisQueueWords> queue_;
    std::array<std::uint32_t, kBrisReceivedMax> received_{};
    int receivedCount_ = 0;
    std::uint32_t keepAlive_ = 0;
    std::array<std::int32_t, kBrisGainCells> gainCache_{};
    std::array<std::uint32_t, kBrisAttenuationOutputs> attenuation_{};
    std::array<std::uint32_t, 3> panel_{kBrisUnsent, kBrisUnsent, kBrisUnsent};
};

// The unit's 1394 address space through the driver's asynchronous requests, on a device
// opened for the purpose. Every read is checked for its whole length.
class CBris1394 {
public:
    explicit CBris1394(const char* path);
    bool IsOpen() const;
    int Write(std::uint16_t high, std::uint32_t low, const void* data, std::uint32_t bytes) const;
    int WriteQuadlet(std::uint16_t high, std::uint32_t low, std::uint32_t value) const;
    int ReadQuadlet(std::uint16_t high, std::uint32_t low, std::uint32_t* value) const;
    // Reads the register every intervalMs until (value & mask) == want, at most tries times. 1
    // when it did, 0 when it did not or the device stopped answering.
    int WaitFor(std::uint16_t high, std::uint32_t low, std::uint32_t mask, std::uint32_t want,
                std::uint32_t intervalMs, int tries) const;
    // The device memory write of the Brisanta 310: pieces through the data window, each
    // transferred by command and waited for.
    int WriteDeviceMemory(std::uint32_t address, const std::uint8_t* data,
                          std::uint32_t bytes) const;

private:
    CTransportDevice device_;
};

}  // namespace sv
