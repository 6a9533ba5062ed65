/*
 * Polls a PCIe card for levels and status and exchanges command words with it, on behalf of the
 * family classes that derive from it. OpenProbed has to succeed first, since it resets the shared
 * state and makes the window. Poll then turns replies into meters, a rate index and port state,
 * and raises change flags that TakeChangeFlag hands out once. PeriodicIO reads incoming words,
 * sends the queued ones and ends with the family's mixer hook. Poll and PeriodicIO each open the
 * bound path anew for one call, so no handle is kept between them.
 */
#include "device/families/madi_vx/card_io_pcie_card.h"

#include <algorithm>
#include <cmath>

#include "base/text.h"

namespace sv {

using namespace pcie_card;

namespace {

constexpr int kLevelGroups = 5;
// Level group 1..5 -> level row.
constexpr int kGroupRow[kLevelGroups + 1] = {-1, 0, 1, 4, 3, 2};
constexpr int kOutputsRow = 2;
constexpr std::uint32_t kLevelReplyMax = kMeterChannelsPerRow * 12 + 8;
constexpr double kMeanSquareScale = 2.7755582233075e-17;

// Each channel takes 12 bytes, an 8-byte sum and a 4-byte peak, and the rate and port words add 8:
// 96 channels give 1160 bytes, 200 give 2408.
std::uint32_t LevelReplySize(int channels) {
    return static_cast<std::uint32_t>(channels) * 12 + 8;
}

// A reply is used only when the driver filled exactly what the request asks for (a short one
// would leave stale bytes in the decode, and a count beyond the buffer is no count at all) and
// when its rate word is a rate: a card that has left the bus reads all ones, which would decode
// as quad speed with every port-count bit set.
bool Complete(const std::uint8_t* reply, std::uint32_t returned, std::uint32_t wanted) {
    // The length test must come first: only a full reply has its rate word at wanted - 8, so a
    // short one is rejected before that word is looked at.
    return returned == wanted && LoadLe32(reply + wanted - kPcieStatusReplySize) != kPcieAllOnes;
}

}  // namespace

int PcieRateIndex(std::uint32_t hz) {
    static constexpr std::uint32_t kLimits[8] = {38050, 46050,  56000,  76100,
                                                 92100, 112000, 152200, 184200};
    // The limits must stay ascending because the first match wins: 48000 Hz passes 38050 and 46050
    // and stops at 56000, index 2. A reading of 0 Hz gives index 0.
    for (int i = 0; i < 8; ++i) {
        if (hz <= kLimits[i]) return i;
    }
    return 8;
}

std::uint32_t PcieGainField(int gain) {
    // The coarse field holds -16384..16383 after the division by 8.
    constexpr int kCoarseMin = -16384 * 8;
    constexpr int kCoarseMax = 16383 * 8;
    std::uint32_t coarse = 0;
    // Unity, 32768, lies outside the fine range: 32768 >> 3 is 4096, and with the coarse bit the
    // field is 0x9000. Coarse gains lose their low three bits.
    if (gain < -16384 || gain > 16383) {
        gain = std::clamp(gain, kCoarseMin, kCoarseMax) >> 3;  // arithmetic: keeps the sign
        coarse = 0x8000;
    }
    // The mask cuts the sign extension off a negative gain, which would otherwise set the coarse
    // bit: -1 becomes 0x7FFF, not 0xFFFF.
    return coarse | (static_cast<std::uint32_t>(gain) & 0x7FFF);
}

void FormatCardSerial(const std::uint8_t* bytes, char* out, std::size_t outSize) {
    // Half a serial reading all ones is a card that stopped answering half way: its other half
    // would make an identifier that changes from scan to scan.
    if (LoadLe32(bytes) == kPcieAllOnes || LoadLe32(bytes + 4) == kPcieAllOnes) {
        CopyText(out, outSize, kUnreadableCardSerial);
        return;
    }
    char text[kCardSerialLength + 1] = {};
    for (int i = 0; i < kCardSerialLength; ++i)
        text[i] = bytes[i] >= '0' && bytes[i] <= '9' ? static_cast<char>(bytes[i]) : 'X';
    CopyText(out, outSize, text);
}

CCardIOPcieCard::~CCardIOPcieCard() {
    window_.Destroy();
}

int CCardIOPcieCard::ReadRegister(const char* path, std::uint32_t reg, std::uint32_t* value) {
    std::uint8_t reply[8] = {};
    std::uint32_t returned = 0;
    // The buffer has room for 8 bytes but 4 are enough. On failure *value is left untouched, so
    // callers must check the result before using it.
    if (!DeviceRequest(path, IOCTL_CARD_READ_REGISTER, &reg, sizeof(reg), reply, sizeof(reply),
                       &returned) ||
        returned < 4 || returned > sizeof(reply)) {
        return 0;
    }
    *value = LoadLe32(reply);
    return 1;
}

int CCardIOPcieCard::OpenProbed(int index, int type, const char* name) {
    familyIndex_ = index;
    deviceType_ = type > 0 ? type : 0;
    // A type of 0 or less leaves here with the index and type already stored, but the name, queue,
    // flags and window as they were.
    if (type <= 0) return 0;
    CopyText(displayName_, name);
    queue_.Clear();
    receivedCount_ = 0;
    portBits_.store(0, std::memory_order_relaxed);
    // These are the defaults a first status is compared with: a 56-channel frame or any port-count
    // bit in it counts as a change.
    for (auto& flag : frameFlags_)
        flag.store(1, std::memory_order_relaxed);
    // An index outside the callback table still opens, only without a window. A window that
    // already exists is kept when the object is opened again.
    if (index >= 0 && index < CallbackTableSize(layout_.family) && !window_.Exists()) {
        window_.Create(layout_.family, index, index + 1, this);
    }
    return 1;
}

// ---- Status and levels -------------------------------------------------------------------

void CCardIOPcieCard::DecodeStatus(std::uint32_t rateHz, std::uint32_t portStatus) {
    sampleRateIndex_.store(PcieRateIndex(rateHz), std::memory_order_relaxed);
    bool framesChanged = false;
    for (int port = 0; port < 3; ++port) {
        const std::uint32_t* bits = kPcieFrameFlagBits[port];
        // Flag 0 means the 56-channel frame. For port 0, a status of 0x1 gives 0, while 0x401 or
        // 0x0 gives 1.
        const int flag = (portStatus & bits[0]) != 0 && (portStatus & bits[1]) == 0 ? 0 : 1;
        if (frameFlags_[port].exchange(flag, std::memory_order_relaxed) != flag) {
            framesChanged = true;
        }
    }
    if (framesChanged) changeFlags_[0].store(1, std::memory_order_relaxed);
    const std::uint32_t portBits = portStatus & kPciePortCountMask;
    // A new port count raises both change flags, whereas a new frame size raises only the first.
    // The exchange stores the new bits and yields the old ones in one step.
    if (portBits_.exchange(portBits, std::memory_order_relaxed) != portBits) {
        changeFlags_[0].store(1, std::memory_order_relaxed);
        changeFlags_[1].store(1, std::memory_order_relaxed);
    }
}

void CCardIOPcieCard::DecodeLevels(const std::uint8_t* reply, int row, LevelMeter* levels) const {
    const int channels = layout_.levelChannels;
    const std::uint8_t* peaks = reply + channels * 8;
    const double peakScale = std::ldexp(1.0, -27);
    LevelMeter* meters = levels + row * kMeterChannelsPerRow;
    for (int c = 0; c < channels; ++c) {
        const std::uint8_t* sumBytes = reply + c * 8;
        const auto sum = static_cast<std::int64_t>(
            LoadLe32(sumBytes) | (static_cast<std::uint64_t>(LoadLe32(sumBytes + 4)) << 32));
        const std::uint32_t peak = LoadLe32(peaks + c * 4);
        LevelMeter& meter = meters[c];
        meter.meanSquare = static_cast<double>(sum) * kMeanSquareScale;
        meter.peak = static_cast<double>(peak) * peakScale;
        // The low four bits of the peak word are the over count. The highest value seen stays in
        // the caller's buffer, so later replies can't lower it; the output row's count is never
        // touched.
        if (row != kOutputsRow) {
            meter.overCount = std::max(meter.overCount, static_cast<std::int32_t>(peak & 0xF));
        }
    }
}

int CCardIOPcieCard::PollStatusOnly(const CTransportDevice& card) {
    const std::uint32_t request[2] = {0, 0};
    std::uint8_t reply[kPcieStatusReplySize] = {};
    std::uint32_t returned = 0;
    if (!card.IoControl(IOCTL_CARD_GET_LEVELS, request, sizeof(request), reply, sizeof(reply),
                        &returned) ||
        !Complete(reply, returned, kPcieStatusReplySize)) {
        return 0;
    }
    DecodeStatus(LoadLe32(reply), LoadLe32(reply + 4));
    return 1;
}

int CCardIOPcieCard::Poll(LevelMeter* levels) {
    const CTransportDevice card(devicePath_);
    if (!card.IsOpen()) return 0;
    if (levels == nullptr) return PollStatusOnly(card);

    const std::uint32_t size = LevelReplySize(layout_.levelChannels);
    // Keeps a layout with too many channels from overrunning both the reply buffer and its meter
    // row.
    if (size > kLevelReplyMax) return 0;
    std::uint8_t reply[kLevelReplyMax] = {};
    int answered = 0;
    for (int group = 1; group <= kLevelGroups; ++group) {
        const std::uint32_t request[2] = {static_cast<std::uint32_t>(group), 0};
        std::uint32_t returned = 0;
        answered = card.IoControl(IOCTL_CARD_GET_LEVELS, request, sizeof(request), reply, size,
                                  &returned) &&
                           Complete(reply, returned, size)
                       ? 1
                       : 0;
        // A failed group keeps its previous meters and the loop goes on, so the return value
        // reflects group 5 alone.
        if (answered == 0) continue;
        DecodeLevels(reply, kGroupRow[group], levels);
        // Rate and port state are taken from the first group only. If that group fails, they stay
        // as last decoded, even when later groups succeed.
        if (group == 1) {
            const std::uint8_t* status = reply + size - kPcieStatusReplySize;
            DecodeStatus(LoadLe32(status), LoadLe32(status + 4));
        }
    }
    return answered;
}

int CCardIOPcieCard::TakeChangeFlag(int which) {
    // Reading also clears, in one atomic step, so a change raised by Poll in between isn't lost.
    if (which < 0 || which > 1) return 0;
    return changeFlags_[static_cast<std::size_t>(which)].exchange(0, std::memory_order_relaxed);
}

int CCardIOPcieCard::FrameFlag(int port) const {
    if (port < 0 || port > 2) return 1;
    return frameFlags_[static_cast<std::size_t>(port)].load(std::memory_order_relaxed);
}

// ---- Words -------------------------------------------------------------------------------

int CCardIOPcieCard::QueueCommand(std::uint32_t word) {
    SetWriteFlag();
    // The family's limit applies on top of the queue's own capacity. The write flag is set even
    // for a word refused here.
    if (queue_.Count() >= layout_.queueWords) return 0;
    return queue_.Push(word);
}

int CCardIOPcieCard::GetDeviceEvents(int* out, int* count) {
    // With nothing received, out and count stay untouched. Otherwise out needs room for up to
    // kPcieReceivedMax entries.
    if (out == nullptr || count == nullptr || receivedCount_ == 0) return 0;
    for (int i = 0; i < receivedCount_; ++i)
        out[i] = static_cast<int>(received_[static_cast<std::size_t>(i)]);
    *count = receivedCount_;
    receivedCount_ = 0;
    return 1;
}

void CCardIOPcieCard::ExchangeWords(const CTransportDevice& card) {
    std::uint8_t incoming[kPcieReadWordsSize] = {};
    std::uint32_t returned = 0;
    // A count beyond the buffer is no reading: the words it claims were never delivered.
    if (!card.IoControl(IOCTL_CARD_READ_WORDS, nullptr, 0, incoming, sizeof(incoming), &returned) ||
        returned > sizeof(incoming)) {
        return;
    }
    // Each successful read replaces the previous batch, so words not fetched by then are gone; an
    // empty reply sets the count to 0. A failed read returned above, leaving both the old batch
    // and the queue alone.
    receivedCount_ = static_cast<int>(returned / 4);
    for (int i = 0; i < receivedCount_; ++i)
        received_[static_cast<std::size_t>(i)] = LoadLe32(incoming + i * 4);

    // The keep-alive goes through the queue itself, so a failed send keeps it for the next
    // exchange; it is no write of the mixer's, so the write flag stays as it was.
    if (queue_.Count() == 0) queue_.Push(KeepAliveWord(kKeepAliveUsb3, keepAlive_));
    // Advances on every exchange that gets this far, whether or not a keep-alive was queued or
    // sent.
    ++keepAlive_;
    std::uint32_t words[kPcieQueueMax];
    const int count = queue_.Peek(words);
    std::uint8_t request[kPcieQueueMax * 4];
    for (int i = 0; i < count; ++i)
        StoreLe32(request + i * 4, words[i]);
    std::uint32_t reply = 0;
    if (card.IoControl(IOCTL_CARD_WRITE_WORDS, request, static_cast<std::uint32_t>(count * 4),
                       &reply, sizeof(reply), nullptr)) {
        // Words are only peeked before the request and dropped once it succeeds, so a failed send
        // leaves them queued for the next exchange.
        queue_.Drop(count);
    }
}

int CCardIOPcieCard::PeriodicIO() {
    const CTransportDevice card(devicePath_);
    if (!card.IsOpen()) return 0;
    // Queued words go out before the mixer requests. The result of the exchange isn't passed on: 1
    // says only that the card opened.
    ExchangeWords(card);
    SendPendingMixer(card);
    return 1;
}

int CCardIOPcieCard::SetLoopback(int output, int on) {
    SetWriteFlag();
    // Sent at once on its own request, bypassing the command queue; any nonzero on is passed as 1.
    const std::uint32_t request[2] = {static_cast<std::uint32_t>(output), on != 0 ? 1u : 0u};
    return DeviceRequest(devicePath_, IOCTL_CARD_SET_LOOPBACK, request, sizeof(request), nullptr, 0,
                         nullptr) != 0
               ? 1
               : 0;
}

}  // namespace sv
