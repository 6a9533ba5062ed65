/*
 * Drives FireWire interface units through short driver requests, with a second route into the
 * unit's own 1394 address space for attenuation and flash. ProbeDevice binds a unit's path and
 * decides between two worlds: older units take matrix gains as single mixer requests and report
 * rates in status words, while the DSP units take command words queued here and sent by
 * PeriodicIO. Open has to succeed before the other calls mean anything. Poll then refreshes rate,
 * playback count and meters, and caches of sent attenuation codes and matrix gains suppress
 * repeats and supply the flash store.
 */
#include "device/families/firewire/card_io_bris.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/text.h"
#include "device/device_discovery.h"

namespace sv {
namespace {

// Reads byte by byte, low byte first, so the offset needs no alignment. Each byte is widened to
// unsigned before its shift, because shifting a promoted int by 24 could run into the sign bit.
std::uint32_t Word(const std::uint8_t* block, std::uint32_t offset) {
    const std::uint8_t* p = block + offset;
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// The low word comes first in the block, the high word four bytes later.
std::uint64_t Word64(const std::uint8_t* block, std::uint32_t offset) {
    return Word(block, offset) | (static_cast<std::uint64_t>(Word(block, offset + 4)) << 32);
}

// The inverse of Word: 0x11223344 is stored as 44 33 22 11.
void PutWord(std::uint8_t* block, std::uint32_t offset, std::uint32_t value) {
    for (std::uint32_t i = 0; i < 4; ++i)
        block[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Every open of a unit of this driver is shared: the flash store writes through handles of its
// own while the device tick goes on polling the same unit.
CTransportDevice OpenUnit(const char* path) {
    return CTransportDevice(path, CTransportDevice::SharedOpen{});
}

// One handle per request. The answer 0 covers both a unit that does not open and a request that
// fails; in the first case bytesReturned is not touched, so callers set it to 0 beforehand.
int UnitRequest(const char* path, std::uint32_t code, const void* request,
                std::uint32_t requestSize, void* reply, std::uint32_t replySize,
                std::uint32_t* bytesReturned) {
    const CTransportDevice device = OpenUnit(path);
    if (!device.IsOpen()) return 0;
    return device.IoControl(code, request, requestSize, reply, replySize, bytesReturned);
}

// Doubles as the list of supported models: a null here makes ProbeDevice turn the unit down.
const char* ModelName(int type) {
    switch (type) {
        case 1: return "Brisanta 610";
        case 2: return "Brisanta 310";
        case 4: return "Brisanta QX";
        case 6: return "Brisanta QRX";
        case 10: return "Brisanta 612";
        default: return nullptr;
    }
}

constexpr int kNewerRowWidth = kMatrixRowWidth;
// Waits of the flash store. The device's own figures: status every 100 ms at most 60 times
// before the store, every 10 ms at most 10 times after each piece. How long a transfer or a
// reset may take is ours to bound: a second, read every 2 ms.
constexpr std::uint32_t kCommandPollMs = 2;
constexpr int kCommandPolls = 500;
constexpr std::uint32_t kEraseWaitMs = 100;
constexpr int kEraseWaits = 60;
constexpr std::uint32_t kPieceWaitMs = 10;
constexpr int kPieceWaits = 10;
constexpr std::uint32_t kFlashPiece = 256;
constexpr std::uint32_t kImagePauseMs = 20;

}  // namespace

// ---- Pure conversions --------------------------------------------------------------------

int BrisOlderRateIndex(std::uint32_t wordA, std::uint32_t wordB, int previous) {
    // Word A: code (A >> 25) & 15 names index code - 1 for codes 1..9.
    const std::uint32_t a = (wordA & 0x1E000000) >> 25;
    // Bit 0 of word B, or an empty code in word A, makes word B the only source. With B = 0x0B the
    // table entry is (0x0B & 0x1E) >> 1 = 5, which gives index 3.
    if ((wordB & 1) != 0 || a == 0) {
        // Word B: -1 for codes that name no rate.
        static constexpr int kFromB[16] = {1, 0, 1, 2, 4, 3, 4, 5, 7, 6, 7, 8, -1, -1, -1, -1};
        const int index = kFromB[(wordB & 0x1E) >> 1];
        return index >= 0 ? index : previous;
    }
    // Codes 10 to 15 name no rate, so the caller's last known index stands.
    if (a > 9) return previous;
    int index = static_cast<int>(a) - 1;
    // Word B tells the speed the unit runs at; word A the base rate.
    const bool quad = (wordB & 0x10) != 0;
    const bool twice = (wordB & 0x8) != 0;
    // Indices come in threes per speed: 0..2 single, 3..5 double, 6..8 quad. The branches keep the
    // place within the group and move the group to word B's speed. Code 3 gives index 2; with 0x8
    // set in word B it becomes 5, with 0x10 it becomes 8. If both bits are set, a single-speed
    // index counts as quad and a higher one stays as it is.
    if (index <= 2) {
        if (quad) {
            index += 6;
        } else if (twice) {
            index += 3;
        }
    } else if (index <= 5) {
        if (quad && !twice) {
            index += 3;
        } else if (!quad && !twice) {
            // Word B names neither higher speed, so the index falls back to its base rate: code 5
            // gives index 4 and ends as 1.
            index -= 3;
        }
    } else {
        if (twice && !quad) {
            index -= 3;
        } else if (!quad && !twice) {
            index -= 6;
        }
    }
    return index;
}

// Turns a linear gain, where 32768 is 0 dB, into a code of 0..63, larger meaning quieter. The sign
// is dropped, so a phase-inverted gain gets the same code. Gain 32768 gives 6.5 and is cut to 6;
// gain 65536 gives about 0.48 and so 0.
int BrisAttenuationCode(int gain) {
    // Attenuation in dB below +6.5 dB; the bottom of the range is squeezed into 61..63.
    const double magnitude = std::fabs(static_cast<double>(gain));
    // Zero has no logarithm; 72.5 stands in for it and lands in the quietest step, 63.
    double a = magnitude == 0.0 ? 72.5 : 6.5 - 20.0 * std::log10(magnitude / 32768.0);
    // Above 61.5 each code covers two dB: gain 40 is about 64.8 and becomes 62. The tests run from
    // the quietest down, so the first that fits decides.
    if (a > 65.5) {
        a = 63;
    } else if (a > 63.5) {
        a = 62;
    } else if (a > 61.5) {
        a = 61;
    }
    // Gains above +6.5 dB have no code of their own: the loudest code stands for them, so the
    // code never reaches into the output field of the quadlet.
    if (a < 0) a = 0;
    return static_cast<int>(a);
}

// Converts whole dB to the mixer's linear gain: 0 gives 32768 and -6 gives 16422. From 6 upwards
// the result is exactly 65536, not the slightly smaller power of ten, and from -65 downwards it is
// silence.
int BrisKnobGain(int dB) {
    double linear = 0.0;
    if (dB >= 6) {
        linear = 2.0;
    } else if (dB > -65) {
        linear = std::pow(10.0, dB / 20.0);
    }
    return static_cast<int>(linear * 32768.0);
}

void BuildBrisGainImage(const std::int32_t* gains, std::uint8_t* image) {
    // 56 rows of 32 words fill 7168 of the image's 8192 bytes; the rest stays 0.
    std::memset(image, 0, kBrisFlashImageSize);
    for (int i = 0; i < kBrisGainCells; ++i) {
        // Each row of 28 gains is padded to 32 words, so every finished row shifts what follows by
        // four: cell 27 goes to word 27, cell 28 to word 32, which is byte 128.
        const int word = i + 4 * (i / kBrisOlderRowWidth);
        PutWord(image, static_cast<std::uint32_t>(word * 4), static_cast<std::uint32_t>(gains[i]));
    }
}

// Lays the tables out as 16-bit entries, low byte first: faders from 0, pans from 1024, outputs
// from 2048. Everything behind entry 2079 stays 0.
void BuildBrisTableImage(const std::uint16_t* fader, const std::uint16_t* pan,
                         const std::uint16_t* outputs, signed char setup, std::uint16_t midi,
                         std::uint8_t* image) {
    std::memset(image, 0, kBrisFlashImageSize);
    const auto put = [image](int entry, std::uint16_t value) {
        image[entry * 2] = static_cast<std::uint8_t>(value);
        image[entry * 2 + 1] = static_cast<std::uint8_t>(value >> 8);
    };
    for (int i = 0; i < 1024; ++i) {
        put(i, fader[i]);
        put(1024 + i, pan[i]);
    }
    // Only 30 output entries are taken; the places of entries 30 and 31 hold midi and setup, the
    // same arrangement that WriteFlash310 makes within its output table.
    for (int i = 0; i < 30; ++i)
        put(2048 + i, outputs[i]);
    put(2078, midi);
    // Goes through a signed 16-bit value to keep the sign: a setup of -1 is stored as 0xFFFF.
    put(2079, static_cast<std::uint16_t>(static_cast<std::int16_t>(setup)));
}

// ---- The 1394 address space --------------------------------------------------------------

CBris1394::CBris1394(const char* path) : device_(OpenUnit(path)) {}

bool CBris1394::IsOpen() const {
    return device_.IsOpen();
}

namespace {

// Fills the header shared by reads and writes: the 48-bit target address is split into high (16
// bits) and low (32 bits), followed by the byte count. Only the header is cleared; the data behind
// it is the caller's.
void FillAsyncHeader(std::uint8_t* block, std::uint16_t high, std::uint32_t low,
                     std::uint32_t bytes) {
    std::memset(block, 0, kBris1394Header);
    PutWord(block, 4, 1);  // get generation
    block[8] = 0xC0;       // node address 0xFFC0: the unit itself
    block[9] = 0xFF;
    block[12] = static_cast<std::uint8_t>(high);
    block[13] = static_cast<std::uint8_t>(high >> 8);
    PutWord(block, 16, low);
    PutWord(block, 20, bytes);
}

}  // namespace

// Sends one block of at most kBris1394MaxData bytes. The data follows the header directly, and the
// request is four bytes longer than both together; those trailing bytes are zero. A length of 0 is
// accepted even with null data.
int CBris1394::Write(std::uint16_t high, std::uint32_t low, const void* data,
                     std::uint32_t bytes) const {
    if (bytes > kBris1394MaxData || (bytes != 0 && data == nullptr)) return 0;
    std::uint8_t block[kBris1394Header + kBris1394MaxData + 4] = {};
    FillAsyncHeader(block, high, low, bytes);
    if (bytes != 0) std::memcpy(block + kBris1394Header, data, bytes);
    std::uint32_t returned = 0;
    const std::uint32_t size = kBris1394Header + 4 + bytes;
    return device_.IoControl(IOCTL_1394_ASYNC_WRITE, block, size, block, size, &returned) != 0 ? 1
                                                                                               : 0;
}

// The value travels low byte first, in the order ReadQuadlet takes it apart again.
int CBris1394::WriteQuadlet(std::uint16_t high, std::uint32_t low, std::uint32_t value) const {
    std::uint8_t data[4];
    PutWord(data, 0, value);
    return Write(high, low, data, 4);
}

// Leaves *value untouched when it answers 0, so it may be used only after a 1.
int CBris1394::ReadQuadlet(std::uint16_t high, std::uint32_t low, std::uint32_t* value) const {
    std::uint8_t block[kBris1394Header + 4 + 4] = {};
    FillAsyncHeader(block, high, low, 4);
    std::uint32_t returned = 0;
    if (!device_.IoControl(IOCTL_1394_ASYNC_READ, block, sizeof(block), block, sizeof(block),
                           &returned)) {
        return 0;
    }
    // A reply that stops short of the data carries no reading.
    if (returned < kBris1394Header + 4) return 0;
    *value = Word(block, kBris1394Header);
    return 1;
}

// Polls a register until its masked bits equal want. A failed read ends the wait at once, and it
// answers 0 just as running out of tries does. The first read comes before any sleep, so a unit
// that is already done costs no delay.
int CBris1394::WaitFor(std::uint16_t high, std::uint32_t low, std::uint32_t mask,
                       std::uint32_t want, std::uint32_t intervalMs, int tries) const {
    for (int i = 0; i < tries; ++i) {
        std::uint32_t value = 0;
        if (!ReadQuadlet(high, low, &value)) return 0;
        if ((value & mask) == want) return 1;
        DeviceTransport().Sleep(intervalMs);
    }
    return 0;
}

// Copies into the unit's memory by way of its data window. For each piece the order matters: data
// into the window, then target address and length, then the command that starts the transfer. The
// command register reading 0 marks the end, and until then the window must not be refilled. On
// failure the pieces already transferred stay in the unit.
int CBris1394::WriteDeviceMemory(std::uint32_t address, const std::uint8_t* data,
                                 std::uint32_t bytes) const {
    for (std::uint32_t done = 0; done < bytes;) {
        const std::uint32_t piece = std::min(kBrisDataWindowSize, bytes - done);
        std::uint8_t transfer[8];
        PutWord(transfer, 0, address + done);
        PutWord(transfer, 4, piece);
        if (!Write(kBrisSpaceRegisters, kBrisDataWindow, data + done, piece) ||
            !Write(kBrisSpaceRegisters, kBrisTransferRegister, transfer, sizeof(transfer)) ||
            !WriteQuadlet(kBrisSpaceRegisters, kBrisCommandRegister, kBrisCommandTransfer) ||
            !WaitFor(kBrisSpaceRegisters, kBrisCommandRegister, 0xFFFFFFFF, 0, kCommandPollMs,
                     kCommandPolls)) {
            return 0;
        }
        done += piece;
    }
    return 1;
}

// ---- CCardIOBris -------------------------------------------------------------------------

CCardIOBris::~CCardIOBris() {
    // The window was created with a pointer to this object, so it goes before the members it could
    // reach.
    window_.Destroy();
}

// Answers 0 when no unit has this index, -1 when the unit does not answer or its model is not
// supported, otherwise the type. The info block is requested only as a sign of life; its contents
// are not read. nameOut needs kDisplayNameMax characters. The binding changes only on success, so
// a failed probe keeps the previous path.
int CCardIOBris::ProbeDevice(int index, char* nameOut, int bind) {
    DevicePath paths[kFireWireFinderLimit];
    int types[kFireWireFinderLimit] = {};
    const int count = FindFirewireDevices(paths, types);
    if (index < 0 || index >= count) return 0;
    std::uint8_t info[kBrisInfoSize] = {};
    std::uint32_t returned = 0;
    if (!UnitRequest(paths[index], IOCTL_CARD_GET_INFO, nullptr, 0, info, sizeof(info),
                     &returned)) {
        return -1;
    }
    const int type = types[index];
    const char* model = ModelName(type);
    if (model == nullptr) return -1;
    if (nameOut != nullptr) std::snprintf(nameOut, kDisplayNameMax, "%s (%i)", model, index + 1);
    if (bind) {
        CopyText(devicePath_, paths[index]);
        deviceNumber_ = index;
        // Picks the protocol for everything that follows: types 1 and 2 use mixer requests and the
        // older level layout, the remaining models use command words and the newer one.
        dspWords_ = type != 1 && type != 2;
    }
    return type;
}

// Binds the unit and drops queued commands and held events of an earlier session. On failure
// deviceType_ becomes 0, while familyIndex_ still records the index that was asked for.
int CCardIOBris::Open(int index) {
    char name[kDisplayNameMax] = "";
    const int type = ProbeDevice(index, name, 1);
    familyIndex_ = index;
    deviceType_ = type > 0 ? type : 0;
    if (type <= 0) return 0;
    CopyText(displayName_, name);
    queue_.Clear();
    receivedCount_ = 0;
    // Codes remembered from before say nothing about the unit now; forgetting them lets the first
    // level after opening go out.
    attenuation_.fill(kBrisUnsent);
    panel_.fill(kBrisUnsent);
    // An index beyond the callback table still opens, just without a window. A window left from an
    // earlier Open is kept, not created twice.
    if (index < CallbackTableSize(CallbackFamily::kBris) && !window_.Exists()) {
        window_.Create(CallbackFamily::kBris, index, index + 1, this);
    }
    return 1;
}

// Expects a block that reaches past the playback count; Poll checks this before calling.
int CCardIOBris::PollStatus(const std::uint8_t* info) {
    const auto playbacks = static_cast<int>(Word(info, kBrisInfoPlaybacks));
    if (playbacks != playbackCount_) {
        playbackCount_ = playbacks;
        // Stays set until TakeChangeFlag collects it, so several changes between two calls are
        // reported as one.
        playbackChanged_ = 1;
    }
    const std::uint32_t wordA = Word(info, kBrisInfoWordA);
    // The current index is the fallback for older units whose status words name no valid rate.
    int index = SharedSampleRateIndex();
    if (!dspWords_) {
        index = BrisOlderRateIndex(wordA, Word(info, kBrisInfoWordB), index);
    } else {
        // The rate code sits in the top byte of word A on type 6 and in the top four bits on the
        // other DSP units.
        index = RateIndexFromCode(wordA >> (deviceType_ == 6 ? 24 : 28));
    }
    // Relaxed order is enough for a lone number: no other data is published along with it.
    sampleRateIndex_.store(index, std::memory_order_relaxed);
    return 1;
}

// Picks up turns of the unit's own knob, turns them into event words for GetDeviceEvents and
// brings the attenuation cache into line. A failed or short reply changes nothing.
void CCardIOBris::PollFrontPanel() {
    std::uint8_t reply[kBrisRegisterSize] = {};
    std::uint32_t returned = 0;
    if (!UnitRequest(devicePath_, IOCTL_CARD_READ_REGISTER, nullptr, 0, reply, sizeof(reply),
                     &returned) ||
        returned < kBrisRegisterSize) {
        return;
    }
    std::uint32_t r[5];
    for (std::uint32_t i = 0; i < 5; ++i)
        r[i] = Word(reply, i * 4);
    // r[1] and r[4] are not compared: a change in them alone raises no event.
    const bool changed = r[0] != panel_[0] || r[2] != panel_[1] || r[3] != panel_[2];
    if (changed && r[3] != 0 && r[4] != 0) {
        // Packs one event: level in dB in the upper 16 bits, 0x100 for a stereo pair, output
        // number in the low five bits. For -6 dB on the pair of output 3 that is 0xFFFA0103.
        const std::uint32_t event =
            (r[1] != 0 ? 0x100u : 0u) | (r[0] & 0xFFFF0000u) | (r[2] & 0x1F);
        // When the buffer is full the event is dropped, but the cache below still follows the
        // unit.
        if (receivedCount_ < kBrisHeldEventsMax) {
            received_[static_cast<std::size_t>(receivedCount_++)] = event;
        }
        const int output = static_cast<int>(r[2] & 0x1F);
        if (output < kBrisAttenuationOutputs) {
            // The unit has turned its own outputs already: the cache follows, so that the
            // mixer's next write of the same level is not sent again.
            const auto dB = static_cast<std::int16_t>(r[0] >> 16);
            // Takes the dB value through the same two conversions as a mixer level, so equal
            // levels yield equal codes: -6 dB becomes gain 16422 and code 12.
            const auto code = static_cast<std::uint32_t>(BrisAttenuationCode(BrisKnobGain(dB)));
            if (r[1] != 0) {
                // Clearing bit 0 finds the left output of the pair: 3 gives 2, and entries 2 and 3
                // are both set.
                const std::size_t pair = static_cast<std::size_t>(output & 0x1E);
                attenuation_[pair] = code;
                attenuation_[pair + 1] = code;
            } else {
                attenuation_[static_cast<std::size_t>(output)] = code;
            }
        }
    }
    // Recorded even if no event was made, so a state that was passed over is not reported on the
    // next poll unless it changes again.
    panel_ = {r[0], r[2], r[3]};
}

// The reply holds three rows of 28 sums at 8 bytes each (224 bytes a row), then from byte 672
// three rows of 28 peaks at 4 bytes each. Sums are scaled by about 2^-63 and peaks by 2^-31, which
// puts full scale at about 1.
void CCardIOBris::DecodeOlderLevels(const std::uint8_t* reply, LevelMeter* levels) const {
    const double peakScale = std::ldexp(1.0, -31);
    for (std::uint32_t row = 0; row < 3; ++row) {
        for (std::uint32_t channel = 0; channel < kBrisOlderRowWidth; ++channel) {
            const auto sum = static_cast<std::int64_t>(Word64(reply, row * 224 + channel * 8));
            const std::uint32_t peak = Word(reply, 672 + row * 112 + channel * 4);
            LevelMeter& meter = levels[row * kMeterChannelsPerRow + channel];
            meter.meanSquare = static_cast<double>(sum) * 1.084202430979492e-19;
            // The low byte is masked off because its lower four bits carry the over count, which
            // is not part of the level.
            meter.peak = static_cast<double>(peak & 0x7FFFFF00) * peakScale;
            meter.overCount = static_cast<std::int32_t>(peak & 0xF);
        }
    }
}

// Each group holds 32 sums of 8 bytes, 32 peaks from byte 256 and a tag at byte 384. The tag, not
// the position in the reply, decides the row: 0x55 goes to row 3.
void CCardIOBris::DecodeNewerLevels(const std::uint8_t* reply, LevelMeter* levels) const {
    static constexpr std::uint8_t kRowTags[kMeterRows] = {0x11, 0x22, 0x33, 0x55, 0x66};
    const double peakScale = std::ldexp(1.0, -27);
    for (std::uint32_t group = 0; group < 5; ++group) {
        const std::uint8_t* g = reply + group * kBrisLevelGroupSize;
        const auto tag = static_cast<std::uint8_t>(Word(g, 384));
        int row = -1;
        for (int r = 0; r < kMeterRows; ++r) {
            if (kRowTags[r] == tag) row = r;
        }
        if (row < 0) continue;  // a group of no level row
        for (std::uint32_t channel = 0; channel < static_cast<std::uint32_t>(kNewerRowWidth);
             ++channel) {
            const std::uint32_t peak = Word(g, 256 + channel * 4);
            LevelMeter& meter = levels[row * kMeterChannelsPerRow + static_cast<int>(channel)];
            meter.meanSquare = static_cast<double>(Word64(g, channel * 8)) * 2.7755582233075e-17;
            meter.peak = static_cast<double>(peak) * peakScale;
            if (row == 1 || row == 3 || row == 4) {
                // Keeps the highest count seen until the owner of the meters resets it. For rows 0
                // and 2 the field is left alone.
                meter.overCount = std::max(meter.overCount, static_cast<std::int32_t>(peak & 0xF));
            }
        }
    }
}

// Answers 0 only when the unit cannot be opened; a failed request inside leaves the earlier values
// in place and still answers 1. With null levels just the status, and on type 2 the front panel,
// is read.
int CCardIOBris::Poll(LevelMeter* levels) {
    {
        CTransportDevice device = OpenUnit(devicePath_);
        if (!device.IsOpen()) return 0;
        std::uint8_t info[kBrisInfoSize] = {};
        std::uint32_t returned = 0;
        // A short block would leave the status words stale: the reading is used whole or not.
        if (device.IoControl(IOCTL_CARD_GET_INFO, nullptr, 0, info, sizeof(info), &returned) &&
            returned >= kBrisInfoPlaybacks + 4) {
            std::memcpy(info_.data(), info, sizeof(info));
            PollStatus(info);
        }
    }
    if (deviceType_ == 2) PollFrontPanel();
    if (levels == nullptr) return 1;

    const std::uint32_t size = dspWords_ ? kBrisNewerLevelSize : kBrisOlderLevelSize;
    // Sized for the newer layout and used for both; size limits the request to what the model
    // delivers.
    std::uint8_t reply[kBrisNewerLevelSize] = {};
    const std::uint32_t request[3] = {1, 1, 1};
    std::uint32_t returned = 0;
    if (UnitRequest(devicePath_, IOCTL_CARD_GET_LEVELS, request, sizeof(request), reply, size,
                    &returned) &&
        returned >= size) {
        if (dspWords_) {
            DecodeNewerLevels(reply, levels);
        } else {
            DecodeOlderLevels(reply, levels);
        }
    }
    return 1;
}

// Only playbacks (row 1) are limited by the unit's report, as one range starting at channel 0. The
// answer 0 means that no range is given.
int CCardIOBris::GetChannelRanges(int row, ChannelRange* out, int) {
    if (row != 1 || playbackCount_ <= 0 || out == nullptr) return 0;
    out[0] = ChannelRange{0, playbackCount_};
    return 1;
}

int CCardIOBris::TakeChangeFlag(int which) {
    if (which != 0) return 0;
    const int flag = playbackChanged_;
    playbackChanged_ = 0;
    return flag;
}

// The caller checks that output is within the cache. The quadlet carries output + 4 in its upper
// half and the code below: output 0 at gain 0 is sent as 0x0004003F.
int CCardIOBris::WriteAttenuation(int output, int gain) {
    const auto code = static_cast<std::uint32_t>(BrisAttenuationCode(gain));
    std::uint32_t& cached = attenuation_[static_cast<std::size_t>(output)];
    if (code == cached) return 1;
    CBris1394 space(devicePath_);
    const std::uint32_t quadlet = (static_cast<std::uint32_t>(output + 4) << 16) | code;
    if (!space.WriteQuadlet(kBrisSpaceRegisters, kBrisAttenuationRegister, quadlet)) return 0;
    // Only what reached the unit is cached: a failed write goes out again with the next level.
    cached = code;
    return 1;
}

// Kinds 0 and 1 are matrix points from source to output; kind 2 is the level of the output itself,
// for which source is ignored. DSP units get matrix points as queued words and answer 0 for kind
// 2.
int CCardIOBris::SetMatrixGain(int source, int kind, int output, int gain) {
    SetWriteFlag();
    if (output < 0 || kind < 0 || kind > 2) return 0;
    int cell = 0;
    if (kind == 2) {
        // On type 2 the hardware attenuation is set in addition to the mixer cell below, and its
        // result does not affect the answer.
        if (deviceType_ == 2 && output < kBrisAttenuationOutputs) WriteAttenuation(output, gain);
        if (dspWords_) return 0;
        if (output >= kBrisOlderRowWidth) return 0;
        cell = kBrisOutputGainCell + output;
    } else if (dspWords_) {
        const std::uint32_t word = MatrixGainWord(source, kind, output, gain, kNewerRowWidth);
        return word != 0 ? QueueCommand(word) : 0;
    } else {
        if (source < 0 || source >= kBrisOlderRowWidth || output >= kBrisOlderRowWidth) return 0;
        // Each output owns two rows of 28 cells, one per kind: source 3, kind 1, output 2 is 3 +
        // 28 * 5 = cell 143.
        cell = source + kBrisOlderRowWidth * (kind + 2 * output);
    }
    const std::uint32_t request[2] = {static_cast<std::uint32_t>(gain),
                                      static_cast<std::uint32_t>(cell)};
    std::uint32_t reply = 0;
    if (!UnitRequest(devicePath_, IOCTL_CARD_WRITE_MIXER, request, sizeof(request), &reply,
                     sizeof(reply), nullptr)) {
        return 0;
    }
    // Cached only after the unit has accepted it. This table is what WriteFlash610 stores; cells
    // beyond it, such as output gains, are not kept.
    if (cell < kBrisGainCells) gainCache_[static_cast<std::size_t>(cell)] = gain;
    return 1;
}

// Nothing is sent here; the word waits for the next PeriodicIO.
int CCardIOBris::QueueCommand(std::uint32_t word) {
    SetWriteFlag();
    return queue_.Push(word);
}

// Hands over all held events and empties the buffer. No capacity is passed, so out must have room
// for as many as can be held. With nothing held, count is not written.
int CCardIOBris::GetDeviceEvents(int* out, int* count) {
    if (out == nullptr || count == nullptr || receivedCount_ == 0) return 0;
    for (int i = 0; i < receivedCount_; ++i)
        out[i] = static_cast<int>(received_[static_cast<std::size_t>(i)]);
    *count = receivedCount_;
    receivedCount_ = 0;
    return 1;
}

// One exchange with a DSP unit: fetch its words, then send the queue. Older units have no such
// traffic and answer 1 at once; an exchange answers 0.
int CCardIOBris::PeriodicIO() {
    if (!dspWords_) return 1;
    CTransportDevice device = OpenUnit(devicePath_);
    if (!device.IsOpen()) return 0;

    std::uint8_t incoming[kBrisReadWordsSize];
    std::uint32_t returned = 0;
    if (device.IoControl(IOCTL_CARD_FW_READ_WORDS, nullptr, 0, incoming, sizeof(incoming),
                         &returned)) {
        // The words just read replace those still held. The byte count is limited to the buffer,
        // and an incomplete last word is dropped.
        receivedCount_ = static_cast<int>(std::min(returned, kBrisReadWordsSize) / 4);
        for (int i = 0; i < receivedCount_; ++i)
            received_[static_cast<std::size_t>(i)] =
                Word(incoming, static_cast<std::uint32_t>(i * 4));
    }
    std::uint32_t words[kBrisQueueWords];
    const int queued = queue_.Peek(words);
    int count = queued;
    // Each exchange sends something: with an empty queue a single keep-alive word with a running
    // counter takes the place of commands.
    if (count == 0) {
        words[0] = WithParity(KeepAliveWord(kKeepAliveUsb2, keepAlive_++));
        count = 1;
    }
    std::uint8_t request[kBrisQueueWords * 4];
    for (int i = 0; i < count; ++i)
        PutWord(request, static_cast<std::uint32_t>(i * 4), words[i]);
    std::uint32_t reply = 0;
    device.IoControl(IOCTL_CARD_FW_WRITE_WORDS, request, static_cast<std::uint32_t>(count * 4),
                     &reply, sizeof(reply), nullptr);
    // Drops queued and not count, since the keep-alive word never was in the queue.
    queue_.Drop(queued);
    return 0;
}

int CCardIOBris::SetLoopback(int outputBits, int) {
    SetWriteFlag();
    const auto bits = static_cast<std::uint32_t>(outputBits);
    std::uint32_t reply = 0;
    UnitRequest(devicePath_, IOCTL_CARD_SET_LOOPBACK, &bits, sizeof(bits), &reply, sizeof(reply),
                nullptr);
    return 0;
}

// An index outside the table reads as 0, which is also the value of a closed matrix point.
std::int32_t CCardIOBris::CachedGain(int cell) const {
    return cell >= 0 && cell < kBrisGainCells ? gainCache_[static_cast<std::size_t>(cell)] : 0;
}

// Returns the code as last sent or as set at the knob, not a gain; -1 for an output without
// attenuation.
int CCardIOBris::CachedAttenuation(int output) const {
    return output >= 0 && output < kBrisAttenuationOutputs
               ? static_cast<int>(attenuation_[static_cast<std::size_t>(output)])
               : -1;
}

// ---- Flash store -------------------------------------------------------------------------

std::unique_ptr<CCardIOBris> CCardIOBris::MakeFlashWriter() const {
    auto writer = std::make_unique<CCardIOBris>();
    writer->deviceType_ = deviceType_;
    writer->familyIndex_ = familyIndex_;
    writer->deviceNumber_ = deviceNumber_;
    writer->dspWords_ = dspWords_;
    CopyText(writer->devicePath_, devicePath_);
    CopyText(writer->displayName_, displayName_);
    writer->gainCache_ = gainCache_;
    return writer;
}

void CCardIOBris::StoreToFlash(const std::uint16_t* fader, const std::uint16_t* pan,
                               std::uint16_t* outputs, signed char setup, std::uint16_t midi) {
    WriteFlash(fader, pan, outputs, setup, midi);
}

// For type 2 the outputs table is also written to, so it must have room for 32 entries.
int CCardIOBris::WriteFlash(const std::uint16_t* fader, const std::uint16_t* pan,
                            std::uint16_t* outputs, signed char setup, std::uint16_t midi) {
    if (fader == nullptr || pan == nullptr || outputs == nullptr) return 0;
    if (deviceType_ == 1) return WriteFlash610(fader, pan, outputs, setup, midi);
    if (deviceType_ == 2) return WriteFlash310(fader, pan, outputs, setup, midi);
    return 0;  // the DSP models keep no stand-alone mix
}

// Writes one image in 8192 / 256 = 32 pieces and waits for ready after each before sending the
// next. The area must have been erased. A failure stops at once and leaves the earlier pieces
// written.
int CCardIOBris::WriteFlashImage(std::uint32_t address, const std::uint8_t* image) {
    CBris1394 space(devicePath_);
    for (std::uint32_t offset = 0; offset < kBrisFlashImageSize; offset += kFlashPiece) {
        if (!space.Write(kBrisSpaceFlash, address + offset, image + offset, kFlashPiece) ||
            !space.WaitFor(kBrisSpaceRegisters, kBrisStatusRegister, kBrisStatusReady,
                           kBrisStatusReady, kPieceWaitMs, kPieceWaits)) {
            return 0;
        }
    }
    return 1;
}

// Erases the area, then writes the gain image and, directly behind it, the table image. A failure
// after the erase leaves the stored mix incomplete. The gains come from the cache, not from the
// unit.
int CCardIOBris::WriteFlash610(const std::uint16_t* fader, const std::uint16_t* pan,
                               const std::uint16_t* outputs, signed char setup,
                               std::uint16_t midi) {
    {
        CBris1394 space(devicePath_);
        // Selector 2 erases the stand-alone area; the unit reports ready when it is done. A unit
        // that never does is not written.
        if (!space.WriteQuadlet(kBrisSpaceFlash, kBrisFlashSelector0 - 4 * 2, 0) ||
            !space.WaitFor(kBrisSpaceRegisters, kBrisStatusRegister, kBrisStatusReady,
                           kBrisStatusReady, kEraseWaitMs, kEraseWaits)) {
            return 0;
        }
    }
    std::array<std::uint8_t, kBrisFlashImageSize> image{};
    BuildBrisGainImage(gainCache_.data(), image.data());
    if (!WriteFlashImage(kBrisFlashArea, image.data())) return 0;
    DeviceTransport().Sleep(kImagePauseMs);
    // The same buffer is reused; building the second image clears it first, so no gains remain in
    // it.
    BuildBrisTableImage(fader, pan, outputs, setup, midi, image.data());
    if (!WriteFlashImage(kBrisFlashArea + static_cast<std::uint32_t>(kBrisFlashImageSize),
                         image.data())) {
        return 0;
    }
    DeviceTransport().Sleep(kImagePauseMs);
    return 1;
}

// Resets the unit's command state, then transfers faders, pans and outputs into its memory one
// after the other, stopping at the first failure. No matrix gains are written here.
int CCardIOBris::WriteFlash310(const std::uint16_t* fader, const std::uint16_t* pan,
                               std::uint16_t* outputs, signed char setup, std::uint16_t midi) {
    // Setup and midi travel in the last two entries of the output table, which changes the
    // caller's array.
    outputs[31] = static_cast<std::uint16_t>(static_cast<std::int16_t>(setup));
    outputs[30] = midi;
    CBris1394 space(devicePath_);
    // The transfers use the same command register, so the reset must have brought it back to 0
    // before the first one starts.
    if (!space.WriteQuadlet(kBrisSpaceRegisters, kBrisCommandRegister, kBrisCommandReset) ||
        !space.WaitFor(kBrisSpaceRegisters, kBrisCommandRegister, 0xFFFFFFFF, 0, kCommandPollMs,
                       kCommandPolls)) {
        return 0;
    }
    const auto bytes = [](const std::uint16_t* table, std::size_t entries,
                          std::array<std::uint8_t, 2048>& out) {
        for (std::size_t i = 0; i < entries; ++i) {
            out[i * 2] = static_cast<std::uint8_t>(table[i]);
            out[i * 2 + 1] = static_cast<std::uint8_t>(table[i] >> 8);
        }
    };
    std::array<std::uint8_t, 2048> buffer{};
    bytes(fader, 1024, buffer);
    if (!space.WriteDeviceMemory(kBrisFaderTableAddress, buffer.data(), 2048)) return 0;
    bytes(pan, 1024, buffer);
    if (!space.WriteDeviceMemory(kBrisPanTableAddress, buffer.data(), 2048)) return 0;
    // Overwrites only the first 64 bytes; the pan values left behind them are not sent.
    bytes(outputs, 32, buffer);
    return space.WriteDeviceMemory(kBrisOutputTableAddress, buffer.data(), 64);
}

}  // namespace sv
