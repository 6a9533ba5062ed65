#pragma once
// What the two PCIe card drivers share: the ZNTXe MADI VX and the Lumbrix KT on its PCIe card
// (CCardIOZNTXmvx), and the Brisanta QX+ on Thunderbolt or its PCIe card (CCardIOQXpTb). Both
// answer the same requests: a level reply that also carries the measured sample rate and the
// MADI port status, a channel of 32-bit data words in both directions, loopback, and card
// registers. CCardIOPcieCard holds that shared part: status decoding and change flags, levels,
// the command-word queue with its keep-alive, received data words, loopback and the callback
// window.
//
// Level reply (IOCTL_CARD_GET_LEVELS with {uint32 group, uint32 0}), W channels (200 on the
// MADI VX cards, 96 on the Thunderbolt card): W signed 64-bit mean-square sums, W peak words,
// then the measured sample rate in Hz and the port status word. Group 0 answers with the last
// two words only (8 bytes). Groups 1..5 are the level rows 0, 1, 4, 3, 2.
//
// Port status word: bits 0 and 10, 1 and 11, 2 and 12 describe MADI ports 1, 2, 3: a port runs
// a 56-channel frame when its first bit is set and its second clear, else a 64-channel frame;
// bits 18..19 are the port-count bits. The word has no other encoding of the frame size, so the
// frames are 56 or 64 channels and nothing else.
//
// Card serial: eight bytes read from card registers (each family its own way); every byte that
// is not a digit becomes "X". A card whose serial cannot be read (a register request fails or
// answers short, a wait does not end, a register reads all ones) is identified as
// kUnreadableCardSerial: eight "X", the same text a card gives whose serial bytes are all 0xFF. It
// then takes the order value the settings applets keep under that name, normally none, so 0: such
// cards come first, in enumeration order, every time they are found.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "device/callback_window.h"
#include "device/card_io.h"
#include "device/command_words.h"

namespace sv {

// The I/O control codes of the PCIe card drivers. They share names (and most numbers) with the
// requests of other card drivers, so they live in a namespace of their own.
namespace pcie_card {
constexpr std::uint32_t IOCTL_CARD_WRITE_MIXER = 0x2260D8;
constexpr std::uint32_t IOCTL_CARD_WRITE_WORDS = 0x2260DC;
constexpr std::uint32_t IOCTL_CARD_READ_WORDS = 0x2260E0;
constexpr std::uint32_t IOCTL_CARD_GET_LEVELS = 0x2260F4;
constexpr std::uint32_t IOCTL_CARD_SET_LOOPBACK = 0x226104;
constexpr std::uint32_t IOCTL_CARD_READ_REGISTER = 0x226118;
constexpr std::uint32_t IOCTL_CARD_WRITE_REGISTER = 0x22611C;
}  // namespace pcie_card

constexpr std::uint32_t kPcieReadWordsSize = 1024;
constexpr int kPcieReceivedMax = static_cast<int>(kPcieReadWordsSize / 4);
constexpr int kPcieQueueMax = 128;
constexpr std::uint32_t kPcieStatusReplySize = 8;
// The register whose bits 24..25 name the card's model.
constexpr std::uint32_t kPcieInfoRegister = 4;
// What a register of a card that has gone from the bus reads.
constexpr std::uint32_t kPcieAllOnes = 0xFFFFFFFF;
constexpr std::uint32_t kPcieFrameFlagBits[3][2] = {{0x1, 0x400}, {0x2, 0x800}, {0x4, 0x1000}};
constexpr std::uint32_t kPciePortCountMask = 0xC0000;
constexpr std::uint32_t kPcieOnePort = 0x40000;    // row 0 carries MADI port 1 only
constexpr std::uint32_t kPcieOtherRows = 0x80000;  // rows other than the inputs are usable
constexpr int kCardSerialLength = 8;
constexpr char kUnreadableCardSerial[] = "XXXXXXXX";

// The little-endian words of the requests and replies.
inline std::uint32_t LoadLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
inline void StoreLe32(std::uint8_t* p, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// The sample-rate index of a measured rate: the first index whose limit (38050, 46050, 56000,
// 76100, 92100, 112000, 152200, 184200 Hz) the rate does not exceed; 8 above them all.
int PcieRateIndex(std::uint32_t hz);
// The 15-bit gain field with its coarse bit (bit 15) of a linear gain, 32768 = unity: gains
// outside -16384..16383 are divided by 8 and marked coarse. Gains beyond what the coarse field
// holds are limited to its ends rather than wrapped to the other sign.
std::uint32_t PcieGainField(int gain);
// The card serial text of eight serial bytes: digits kept, everything else "X"; when either
// four-byte half reads all ones, kUnreadableCardSerial.
void FormatCardSerial(const std::uint8_t* bytes, char* out, std::size_t outSize);

// What a family class tells the shared part about itself.
struct PcieCardLayout {
    CallbackFamily family = CallbackFamily::kCount;
    int levelChannels = 0;  // per row in a level reply
    int queueWords = 0;     // command words queued between two exchanges
};

class CCardIOPcieCard : public CCardIO {
public:
    ~CCardIOPcieCard() override;

    // The bound path; 0 with out untouched while no card is bound (never opened, or not found).
    int GetDevicePath(char* out) override {
        return devicePath_[0] != '\0' ? SharedGetDevicePath(out) : 0;
    }
    int GetSampleRateIndex() override { return SharedSampleRateIndex(); }
    // Levels of every group with a level buffer, else the status alone. Nonzero when the last
    // request was answered in full.
    int Poll(LevelMeter* levels) override;
    int TakeChangeFlag(int which) override;
    int QueueCommand(std::uint32_t word) override;
    int GetDeviceEvents(int* out, int* count) override;
    int ReadMonitorQueue(int* out, int* count) override {
        return SharedReadMonitorQueue(out, count);
    }
    // Reads the data words, keeps the link alive, sends the queued words and then whatever the
    // family has pending for its mixer. 1, or 0 when the card cannot be opened.
    int PeriodicIO() override;
    int SetLoopback(int output, int on) override;

    // The last decoded port state: frame flag of MADI port 0..2 (1 = 64-channel frame) and the
    // port-count bits.
    int FrameFlag(int port) const;
    std::uint32_t PortCountBits() const { return portBits_.load(std::memory_order_relaxed); }
    int QueuedWords() const { return queue_.Count(); }
    const CCallbackWindow& CallbackWindow() const { return window_; }

    // One card register: 1 and *value when the card answered with at least 4 bytes.
    static int ReadRegister(const char* path, std::uint32_t reg, std::uint32_t* value);

protected:
    explicit CCardIOPcieCard(const PcieCardLayout& layout) : layout_(layout) {}

    // Open after the probe: keeps type, name and family-local index, resets the shared state and
    // makes the callback window. 1 when the type is a device.
    int OpenProbed(int index, int type, const char* name);
    // The family's own mixer requests at the end of PeriodicIO, on the card it opened.
    virtual void SendPendingMixer(const CTransportDevice&) {}

private:
    int PollStatusOnly(const CTransportDevice& card);
    void DecodeLevels(const std::uint8_t* reply, int row, LevelMeter* levels) const;
    void DecodeStatus(std::uint32_t rateHz, std::uint32_t portStatus);
    void ExchangeWords(const CTransportDevice& card);

    PcieCardLayout layout_;
    CCallbackWindow window_;
    // The command queue holds the larger family's count; QueueCommand keeps each family to its
    // own.
    CCommandQueue<kPcieQueueMax> queue_;
    std::uint32_t keepAlive_ = 0;
    std::array<std::uint32_t, kPcieReceivedMax> received_{};
    int receivedCount_ = 0;
    // Written by Poll on the device tick; read by the views' channel lists as well.
    std::atomic<std::uint32_t> portBits_{0};
    std::array<std::atomic<int>, 3> frameFlags_{1, 1, 1};
    std::array<std::atomic<int>, 2> changeFlags_{0, 0};
};

}  // namespace sv
