#pragma once
// CCardIOZNTX: the device object of the ZNTX PCI and PCIe cards (types 11 to 26) on their common
// driver. Their matrix mixer is written cell by cell; they have no command-word queue, no events
// and no received data words. Several cards are ordered by the user's card order. The older
// breakout-box cards (types 11, 12, 13) take a packed mixer write, may answer "busy", and need a
// pause in mixer writes after certain status changes.
//
// Card information block (IOCTL_CARD_GET_INFO, no request, up to 212 bytes of little-endian
// words; a reply shorter than 196 bytes or longer than 212 is no card):
//   4    card revision: 60, 210, 211, 212, 213 and 240 mark cards that carry a name
//   8    card kind 0..14
//   88   status word; bits 0x20200000 suspend mixer writes (types 11-13)
//   108  measured sample rate (unsigned, Hz)
//   172  PCI bus number
//   176  PCI device number
//
// Mixer write (IOCTL_CARD_WRITE_MIXER): {uint32 value, uint32 index}; types 11-13 pack the
// first word as index << 16 | value (16 bits each) and send 0 as the second. The 4-byte reply
// is 128 or more while the card cannot take the write.
//
// Level reply (IOCTL_CARD_GET_LEVELS {3, 1, 1}, 2304 bytes): for rows 0, 1, 2 in turn, 64 peak
// words followed by 64 signed 64-bit mean-square sums, indexed by the driver's channel number.
//
// Card name (revisions that carry one): 8 characters, character i in the low byte of the reply
// to IOCTL_CARD_WRITE_REGISTER {0x80009 + i, 0xFFFFFFFF}.

#include <array>
#include <atomic>
#include <cstdint>

#include "device/callback_window.h"
#include "device/card_io.h"
#include "device/device_discovery.h"

namespace sv {

// The sample-rate index of a measured rate: the first index whose limit the rate does not
// exceed (limits 38050, 46050, 56000, 76100, 92100, 112000, 152200, 184200 Hz), 8 above all. A
// measurement outside what any clock of the cards runs at (no clock, a glitch) names no rate:
// previous is kept.
int ZntxRateIndex(std::uint32_t measuredHz, int previous);

// The device type of a card kind (0..14), 0 for an unknown kind; named tells a revision that
// carries a name (kind 9: the PCIe MADI card).
int ZntxTypeOfKind(std::uint32_t kind, bool named);
// The model name (with its trailing blank) of types 11..26, null for other types.
const char* ZntxModelName(int type);
bool ZntxRevisionHasName(std::uint32_t revision);

class CCardIOZNTX : public CCardIO {
public:
    // The driver's requests (buffered, FILE_DEVICE_UNKNOWN).
    static constexpr std::uint32_t kIoctlWriteMixer = 0x2260D8;
    static constexpr std::uint32_t kIoctlGetInfo = 0x2260E8;
    static constexpr std::uint32_t kIoctlGetLevels = 0x2260F4;
    static constexpr std::uint32_t kIoctlSetLoopback = 0x226104;
    static constexpr std::uint32_t kIoctlWriteRegister = 0x22611C;

    static constexpr std::uint32_t kInfoSize = 212;
    static constexpr std::uint32_t kInfoMinSize = 196;
    static constexpr std::uint32_t kInfoRevision = 4;
    static constexpr std::uint32_t kInfoKind = 8;
    static constexpr std::uint32_t kInfoStatus = 88;
    static constexpr std::uint32_t kInfoRate = 108;
    static constexpr std::uint32_t kInfoBus = 172;
    static constexpr std::uint32_t kInfoDevice = 176;
    static constexpr std::uint32_t kSuspendBits = 0x20200000;
    static constexpr std::uint32_t kNameRegister = 0x80009;
    static constexpr int kNameLength = 8;

    static constexpr std::uint32_t kLevelSize = 2304;
    static constexpr std::uint32_t kLevelChannels = 64;
    static constexpr std::uint32_t kBusyReply = 128;
    // Packed writes: the breakout cards' matrix is 26 wide; their loopback switches follow at
    // cell 0x7E0 + output.
    static constexpr int kPackedWidth = 26;
    static constexpr std::uint32_t kPackedLoopbackCell = 0x7E0;
    static constexpr int kShadowCells = 1352;
    static constexpr int kSuspendPolls = 180;
    // How long the card may refuse a write: 100 requests 1 ms apart.
    static constexpr int kBusyRequestsMax = 100;
    // What the device tick may spend waiting on a busy card, in all, between two polls.
    static constexpr int kBusyWaitBudgetMs = 3;
    static constexpr int kCallbackWindows = 6;

    CCardIOZNTX() = default;
    ~CCardIOZNTX() override = default;

    int ProbeDevice(int index, char* nameOut, int bind) override;
    int Open(int index) override;
    int GetSampleRateIndex() override { return SharedSampleRateIndex(); }
    int Poll(LevelMeter* levels) override;
    int SetMatrixGain(int source, int kind, int output, int gain) override;
    int ReadMonitorQueue(int* out, int* count) override {
        return SharedReadMonitorQueue(out, count);
    }
    int SetLoopback(int output, int on) override;

    // The finder: the cards of this driver in the user's card order.
    static int FindCards(DevicePath* paths);
    // The identifier a card is ordered by: its name, or "BUS_%d&DEV_%d".
    static void ReadCardIdentifier(const char* path, char* out, std::size_t outSize);

    bool IsSuspended() const { return suspended_.load(std::memory_order_relaxed) != 0; }
    const CCallbackWindow& CallbackWindow() const { return window_; }
    std::uint16_t ShadowGain(int cell) const;

private:
    bool IsBreakoutCard() const { return deviceType_ >= 11 && deviceType_ <= 13; }
    void UpdateSuspend(std::uint32_t status);
    void DecodeLevels(const std::uint8_t* reply, LevelMeter* levels) const;
    // One mixer request; 1 taken, 0 failed; *busy when the card asked to be asked again.
    int MixerRequest(std::uint32_t value, std::uint32_t index, bool* busy) const;
    // The breakout cards' packed write, asked again while the card is busy within the wait
    // budget. 0 while suspended, refused or failed: the caller keeps the write for later.
    int PackedWrite(std::uint32_t cell, std::uint32_t value);
    int PlainWrite(std::uint32_t value, std::uint32_t index);

    CCallbackWindow window_;
    std::array<std::uint16_t, kShadowCells> shadow_{};
    // Written by Poll, read by the mixer writes: both on the device tick.
    std::atomic<int> suspended_{1};
    std::atomic<int> suspendCountdown_{kSuspendPolls};
    // The wait budget left until the next poll, and whether the card has refused a write that
    // the budget could not wait for: then it is not asked again before the next poll.
    int busyBudgetMs_ = kBusyWaitBudgetMs;
    bool refusedUntilPoll_ = false;
};

}  // namespace sv
