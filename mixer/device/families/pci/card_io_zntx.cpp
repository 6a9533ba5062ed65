/*
 * Finds, names and opens the cards of types 11 to 26, polls their clock, status and levels, and
 * writes matrix gains one cell or one pair of cells at a time. Poll drives the rest: it stores the
 * rate index by which the gain, loopback and level code maps driver channels to hardware channels,
 * it ends the write pause of types 11 to 13, and it renews the time their writes may spend on a
 * busy card. Those cards take packed writes; types 14 to 18 write pairs of gains completed from a
 * shadow array, and the others write single cells. A mixer write that returns 0 was not taken and
 * is left to the caller to repeat, while 1 can also mean that there was nothing to write.
 */
#include "device/families/pci/card_io_zntx.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/text.h"
#include "device/device_type_info.h"

namespace sv {
namespace {

// Assembles the word from bytes, so neither the host's byte order nor the alignment of the offset
// matters. The caller keeps offset + 4 within the block.
std::uint32_t Word(const std::uint8_t* block, std::uint32_t offset) {
    const std::uint8_t* p = block + offset;
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::uint64_t Word64(const std::uint8_t* block, std::uint32_t offset) {
    return Word(block, offset) | (static_cast<std::uint64_t>(Word(block, offset + 4)) << 32);
}

// The card information block, read whole or not at all: a reply of another length is no card.
int ReadCardInfo(const CTransportDevice& device, std::uint8_t* info) {
    // An accepted reply may be as short as 196 bytes; clearing first makes the words behind its
    // end read as 0 instead of stack contents.
    std::memset(info, 0, CCardIOZNTX::kInfoSize);
    std::uint32_t returned = 0;
    if (!device.IoControl(CCardIOZNTX::kIoctlGetInfo, nullptr, 0, info, CCardIOZNTX::kInfoSize,
                          &returned)) {
        return 0;
    }
    return returned >= CCardIOZNTX::kInfoMinSize && returned <= CCardIOZNTX::kInfoSize ? 1 : 0;
}

// Sample-rate limits of the indices 0..7; above the last, index 8.
constexpr std::uint32_t kRateLimits[8] = {38050, 46050,  56000,  76100,
                                          92100, 112000, 152200, 184200};
// What a card's clock can run at, with room for varispeed; a reading outside names no rate.
constexpr std::uint32_t kLowestMeasuredRate = 28000;
constexpr std::uint32_t kHighestMeasuredRate = 216000;

constexpr double kPeakScale = 1.0 / 2147483648.0;  // 2^-31
// About 2^-63, so a squared peak word comes out as half the square of its level.
constexpr double kMeanSquareScale = 1.084202430979492e-19;
// 64 peaks of 4 bytes and 64 sums of 8 bytes make 768 bytes a row, and three rows fill the 2304
// bytes of the reply.
constexpr std::uint32_t kLevelRowBytes = CCardIOZNTX::kLevelChannels * 12;

}  // namespace

// 44100 Hz gives 1, 48000 gives 2 since it is above 46050 but not above 56000, and 192000 gives 8.
// A reading of 0 returns previous.
int ZntxRateIndex(std::uint32_t measuredHz, int previous) {
    if (measuredHz < kLowestMeasuredRate || measuredHz > kHighestMeasuredRate) return previous;
    for (int i = 0; i < 8; ++i) {
        if (measuredHz <= kRateLimits[i]) return i;
    }
    return 8;
}

// Kind 9 covers two types, 20 and 21, so the offset grows from 11 to 12 behind it: kind 8 is type
// 19 and kind 10 is type 22.
int ZntxTypeOfKind(std::uint32_t kind, bool named) {
    if (kind <= 8) return static_cast<int>(kind) + 11;
    if (kind == 9) return named ? 21 : 20;
    if (kind <= 14) return static_cast<int>(kind) + 12;
    return 0;
}

const char* ZntxModelName(int type) {
    switch (type) {
        case 11: return "ZNTX Kestrane ";
        case 12: return "ZNTX Quorvel ";
        case 13: return "ZNTX Kelto ";
        case 14: return "ZNTX 4452 ";
        case 15:
        case 16:
        case 17:
        case 18: return "ZNTX 4432 ";
        case 19: return "ZNTX AES ";
        case 20: return "ZNTX MADI ";
        case 21: return "ZNTXe MADI ";
        case 22: return "ZNTX Tessol ";
        case 23:
        case 24:
        case 25:
        case 26: return "ZNTX Trivo ";
        default: return nullptr;
    }
}

bool ZntxRevisionHasName(std::uint32_t revision) {
    switch (revision) {
        case 60:
        case 210:
        case 211:
        case 212:
        case 213:
        case 240: return true;
        default: return false;
    }
}

// ---- Finder and probe ----------------------------------------------------------------------

void CCardIOZNTX::ReadCardIdentifier(const char* path, char* out, std::size_t outSize) {
    if (out == nullptr || outSize == 0) return;
    // Emptied first, so that a card that cannot be opened or read leaves an empty identifier and
    // not the caller's old text.
    out[0] = '\0';
    const CTransportDevice device(path);
    if (!device.IsOpen()) return;
    std::uint8_t info[kInfoSize];
    if (!ReadCardInfo(device, info)) return;
    if (ZntxRevisionHasName(Word(info, kInfoRevision))) {
        char name[kNameLength + 1] = {};
        int length = 0;
        for (int i = 0; i < kNameLength; ++i) {
            const std::uint32_t request[2] = {kNameRegister + static_cast<std::uint32_t>(i),
                                              0xFFFFFFFF};
            std::uint32_t reply = 0;
            std::uint32_t returned = 0;
            if (!device.IoControl(kIoctlWriteRegister, request, sizeof(request), &reply,
                                  sizeof(reply), &returned) ||
                returned < sizeof(reply)) {
                length = -1;  // half a name would order the card under another's
                break;
            }
            const char c = static_cast<char>(reply & 0xFF);
            // A zero byte ends a name shorter than eight characters; as the very first character
            // it leaves length 0, which leads to the bus identifier below.
            if (c == '\0') break;
            name[length++] = c;
        }
        // A card that cannot tell its name is ordered by where it sits, as unnamed cards are;
        // an empty name would read the key's default value.
        if (length > 0) {
            name[length] = '\0';
            CopyText(out, outSize, name);
            return;
        }
    }
    char text[kCardIdentifierMax];
    std::snprintf(text, sizeof(text), "BUS_%d&DEV_%d", static_cast<int>(Word(info, kInfoBus)),
                  static_cast<int>(Word(info, kInfoDevice)));
    CopyText(out, outSize, text);
}

int CCardIOZNTX::FindCards(DevicePath* paths) {
    // The sv:: is needed: inside the class the plain name finds this one-argument member, which
    // hides the general finder.
    return sv::FindCards(CardFamily::kPci, paths,
                         [](const char* path, char* out, std::size_t outSize) {
                             ReadCardIdentifier(path, out, outSize);
                         });
}

// Returns the type, 0 when there is no such card, it does not open or its kind is unknown, and -1
// when it opens but its information block cannot be read. The path is bound only after all these
// checks, so a failed probe keeps the former one.
int CCardIOZNTX::ProbeDevice(int index, char* nameOut, int bind) {
    DevicePath paths[kCardFinderLimit];
    const int count = FindCards(paths);
    if (index < 0 || index >= count) return 0;
    const char* path = paths[index];
    std::uint8_t info[kInfoSize];
    {
        const CTransportDevice device(path);
        if (!device.IsOpen()) return 0;
        if (!ReadCardInfo(device, info)) return -1;
    }
    const int type =
        ZntxTypeOfKind(Word(info, kInfoKind), ZntxRevisionHasName(Word(info, kInfoRevision)));
    if (type == 0) return 0;
    if (nameOut != nullptr) {
        std::snprintf(nameOut, kDisplayNameMax, "%s(%i)", ZntxModelName(type), index + 1);
    }
    if (bind) CopyText(devicePath_, path);
    return type;
}

int CCardIOZNTX::Open(int index) {
    char name[kDisplayNameMax] = "";
    const int type = ProbeDevice(index, name, 1);
    familyIndex_ = index;
    // Set before the failure return, so a failed open leaves type 0 and not the type of the card
    // opened before.
    deviceType_ = type > 0 ? type : 0;
    if (type <= 0) return 0;
    CopyText(displayName_, name);
    // A window is made once and kept when the object is opened again. A card whose index is beyond
    // the limits still opens, only without a window.
    if (index < kCallbackWindows && index < CallbackTableSize(CallbackFamily::kZNTX) &&
        !window_.Exists()) {
        window_.Create(CallbackFamily::kZNTX, index, index + 1, this);
    }
    return 1;
}

// ---- Poll ----------------------------------------------------------------------------------

void CCardIOZNTX::UpdateSuspend(std::uint32_t status) {
    // The pause outlasts the status bits: each poll that sees them sets the countdown to 180, and
    // the 180th poll in a row without them brings it to 0 and lifts the pause. A new object starts
    // in the same state, so its first packed writes wait as long. Other types are released at
    // their first successful poll.
    if (!IsBreakoutCard()) {
        suspended_.store(0, std::memory_order_relaxed);
        return;
    }
    if ((status & kSuspendBits) != 0) {
        suspendCountdown_.store(kSuspendPolls, std::memory_order_relaxed);
        suspended_.store(1, std::memory_order_relaxed);
        return;
    }
    int countdown = suspendCountdown_.load(std::memory_order_relaxed);
    if (countdown > 0) suspendCountdown_.store(--countdown, std::memory_order_relaxed);
    if (countdown == 0) suspended_.store(0, std::memory_order_relaxed);
}

void CCardIOZNTX::DecodeLevels(const std::uint8_t* reply, LevelMeter* levels) const {
    const int rate = SharedSampleRateIndex();
    for (int row = 0; row < 3; ++row) {
        // Row 1 has its peaks at byte 768 and its sums at byte 1024.
        const std::uint8_t* peaks = reply + static_cast<std::uint32_t>(row) * kLevelRowBytes;
        const std::uint8_t* sums = peaks + kLevelChannels * 4;
        for (int channel = 0; channel < static_cast<int>(kLevelChannels); ++channel) {
            LevelMeter& meter = levels[row * kMeterChannelsPerRow + channel];
            // The meters are indexed by driver channel but the reply by hardware channel, so the
            // slot has to be looked up for the current rate.
            const int hw = g_DeviceTypeInfo.GetHardwareChannel(deviceType_, channel, row, rate);
            // Driver channels beyond the reply's 64 have no levels here.
            if (hw < 0 || hw >= static_cast<int>(kLevelChannels)) {
                meter.meanSquare = 0.0;
                meter.peak = 0.0;
                meter.overCount = 0;
                continue;
            }
            const auto at = static_cast<std::uint32_t>(hw);
            const std::uint32_t peak = Word(peaks, at * 4);
            // The word carries two values: bits 8..30 are the peak, which stays just below 1.0
            // after scaling, and the low four bits are the over count.
            meter.peak = static_cast<double>(peak & 0x7FFFFF00u) * kPeakScale;
            meter.overCount = static_cast<std::int32_t>(peak & 0xF);
            // Row 2 of these cards takes its mean square from the peak and not from the sums. Peak
            // word 0x40000000 is level 0.5 and gives 0.125, the mean square of a sine of that
            // peak.
            if (IsBreakoutCard() && row == 2) {
                const std::uint64_t square = static_cast<std::uint64_t>(peak) * peak;
                meter.meanSquare = static_cast<double>(square) * kMeanSquareScale;
            } else {
                const auto sum = static_cast<std::int64_t>(Word64(sums, at * 8));
                meter.meanSquare = static_cast<double>(sum) * kMeanSquareScale;
            }
        }
    }
}

int CCardIOZNTX::Poll(LevelMeter* levels) {
    // Each tick may wait on a busy card again.
    busyBudgetMs_ = kBusyWaitBudgetMs;
    refusedUntilPoll_ = false;

    const CTransportDevice device(devicePath_);
    if (!device.IsOpen()) return 0;
    std::uint8_t info[kInfoSize];
    // A status that cannot be read leaves rate and pause as they were.
    if (!ReadCardInfo(device, info)) return 0;
    // Stored before the levels are decoded, because DecodeLevels maps its channels by this index.
    sampleRateIndex_.store(ZntxRateIndex(Word(info, kInfoRate), SharedSampleRateIndex()),
                           std::memory_order_relaxed);
    const std::uint32_t status = Word(info, kInfoStatus);
    UpdateSuspend(status);
    const bool suspendBits = IsBreakoutCard() && (status & kSuspendBits) != 0;

    // During the pause the caller's levels stay untouched, even in polls that return 1 because the
    // status bits have already cleared.
    if (levels != nullptr && !IsSuspended()) {
        std::uint8_t reply[kLevelSize];
        const std::uint32_t request[3] = {3, 1, 1};
        std::uint32_t returned = 0;
        // A reply shorter than three full rows is dropped whole, and the meters keep their last
        // values.
        if (device.IoControl(kIoctlGetLevels, request, sizeof(request), reply, sizeof(reply),
                             &returned) &&
            returned >= kLevelSize) {
            DecodeLevels(reply, levels);
        }
    }
    return suspendBits ? 0 : 1;
}

// ---- Mixer writes --------------------------------------------------------------------------

std::uint16_t CCardIOZNTX::ShadowGain(int cell) const {
    return cell >= 0 && cell < kShadowCells ? shadow_[static_cast<std::size_t>(cell)] : 0;
}

// The result and busy together tell three cases apart: 1 for taken, 0 with busy set for a card to
// ask again, and 0 with busy clear for a failed request. A reply of fewer than four bytes is not
// read as busy.
int CCardIOZNTX::MixerRequest(std::uint32_t value, std::uint32_t index, bool* busy) const {
    *busy = false;
    const std::uint32_t request[2] = {value, index};
    std::uint32_t reply = 0;
    std::uint32_t returned = 0;
    if (!DeviceRequest(devicePath_, kIoctlWriteMixer, request, sizeof(request), &reply,
                       sizeof(reply), &returned)) {
        return 0;
    }
    *busy = returned >= sizeof(reply) && reply >= kBusyReply;
    return *busy ? 0 : 1;
}

int CCardIOZNTX::PackedWrite(std::uint32_t cell, std::uint32_t value) {
    // Once a write has used up the budget, the remaining cells of the pass fail here at once
    // without a request to the card.
    if (IsSuspended() || refusedUntilPoll_) return 0;
    const std::uint32_t word = (cell << 16) | (value & 0xFFFF);
    // The card asks to be asked again 1 ms later, up to 100 times. The device tick cannot wait
    // that long for every cell of a full pass: it waits at most its budget in all, and a write
    // the card still refuses is left to the caller's next pass.
    for (int request = 0; request < kBusyRequestsMax; ++request) {
        bool busy = false;
        if (MixerRequest(word, 0, &busy)) return 1;
        if (!busy) return 0;
        // The budget is shared by all writes between two polls. With the full 3 ms, a card that
        // stays busy is asked four times: three waits use up the budget, and the fourth busy
        // answer ends the write.
        if (busyBudgetMs_ <= 0) {
            refusedUntilPoll_ = true;
            return 0;
        }
        --busyBudgetMs_;
        DeviceTransport().Sleep(1);
    }
    return 0;
}

// Asks once only: a busy answer returns 0 like a failure, without waiting and without touching the
// budget.
int CCardIOZNTX::PlainWrite(std::uint32_t value, std::uint32_t index) {
    bool busy = false;
    return MixerRequest(value, index, &busy);
}

int CCardIOZNTX::SetMatrixGain(int source, int kind, int output, int gain) {
    SetWriteFlag();
    // The cards have no output gains: the outputs' levels are part of the crosspoints.
    if (kind != 0 && kind != 1) return 0;
    const int g = gain < 0 ? 0 : (gain > 0xFFFF ? 0xFFFF : gain);
    const int rate = SharedSampleRateIndex();
    const int hs = g_DeviceTypeInfo.GetHardwareChannel(deviceType_, source, kind, rate);
    const int ho = g_DeviceTypeInfo.GetHardwareChannel(deviceType_, output, 2, rate);
    if (hs < 0 || ho < 0) return 1;  // no such channel at this rate: nothing to write
    // Each hardware output has two rows, the even one for kind 0 and the odd one for kind 1:
    // output 3 with kind 1 is row 7.
    const int row = kind + 2 * ho;
    if (IsBreakoutCard()) {
        // Outputs beyond the 26th sit above the others in the same cell numbering, below the
        // loopback switches.
        const int cell = row * kPackedWidth + hs;
        // A source of 26 or more would land in the next row, and a cell from 0x7E0 up would switch
        // a loopback instead of setting a gain.
        if (hs >= kPackedWidth || cell >= static_cast<int>(kPackedLoopbackCell)) return 1;
        return PackedWrite(static_cast<std::uint32_t>(cell), static_cast<std::uint32_t>(g));
    }
    if (deviceType_ >= 14 && deviceType_ <= 18) {
        // Two neighbouring gains travel together, so the card's copy of the other one comes
        // from the shadow.
        const int width = deviceType_ == 14 ? 26 : 16;
        const int cell = row * width + hs;
        // Testing cell | 1 keeps both halves of the pair inside the shadow array.
        if (hs >= width || (cell | 1) >= kShadowCells) return 1;
        // Stored before the request, so a gain whose write failed still travels along when its
        // neighbour is written next.
        shadow_[static_cast<std::size_t>(cell)] = static_cast<std::uint16_t>(g);
        // The even cell goes into the low half. On type 14, output 1, kind 1 and source 5 give
        // cell 83: the word holds cell 83 above cell 82 and goes to index 41.
        const auto pair = static_cast<std::size_t>(cell & ~1);
        const std::uint32_t value =
            (static_cast<std::uint32_t>(shadow_[pair + 1]) << 16) | shadow_[pair];
        return PlainWrite(value, static_cast<std::uint32_t>(cell / 2));
    }
    // Rows are 64 cells wide here, so a larger source number would fall into the next row.
    if (hs >= static_cast<int>(kLevelChannels)) return 1;
    const auto index = static_cast<std::uint32_t>(row * 64 + hs);
    // The MADI card takes the clamped gain; the others the gain as it came, sign included.
    const std::uint32_t value =
        deviceType_ == 20 ? static_cast<std::uint32_t>(g) : static_cast<std::uint32_t>(gain);
    return PlainWrite(value, index);
}

int CCardIOZNTX::SetLoopback(int output, int on) {
    SetWriteFlag();
    const int ho =
        g_DeviceTypeInfo.GetHardwareChannel(deviceType_, output, 2, SharedSampleRateIndex());
    // No request is made for types 14 and 20 or for an output that does not exist at this rate;
    // the 1 lets the caller treat the switch as done.
    if (ho < 0 || deviceType_ == 14 || deviceType_ == 20) return 1;
    if (IsBreakoutCard()) {
        if (ho >= kPackedWidth) return 1;
        // The switch goes through the packed mixer write, so the pause and the busy budget hold
        // for it too and it can return 0. Output 3 switched on is cell 0x7E3 with value 1, sent as
        // 0x07E30001.
        return PackedWrite(kPackedLoopbackCell + static_cast<std::uint32_t>(ho), on != 0 ? 1 : 0);
    }
    const std::uint32_t request[2] = {static_cast<std::uint32_t>(ho), on != 0 ? 1u : 0u};
    return DeviceRequest(devicePath_, kIoctlSetLoopback, request, sizeof(request), nullptr, 0,
                         nullptr);
}

}  // namespace sv
