// CCardIOLmktUsb3: finding and opening the device, its status and levels, its channel runs.

#include "device/families/usb3/card_io_usb3.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/text.h"
#include "device/families/usb2/card_io_usb2.h"

namespace sv {
namespace {

// Joins two little-endian words, the low one first. The high word is widened before the shift
// because shifting a 32-bit value by 32 is undefined.
std::uint64_t BlockWord64(const std::uint8_t* block, int offset) {
    return BlockWord(block, offset) |
           (static_cast<std::uint64_t>(BlockWord(block, offset + 4)) << 32);
}

// The level row of a reply's group; -1 for an unknown group.
int RowOfGroup(std::uint32_t group) {
    // Groups 3 and 5 are swapped against their order: group 3 lands in row 4 and group 5 in row 2.
    // Entry 0 and numbers past 5 give -1, on which DecodeLevelReply drops the reply.
    static constexpr int kRows[6] = {-1, 0, 1, 4, 3, 2};
    return group < 6 ? kRows[group] : -1;
}

constexpr double kMeanSquareScale = 2.7755582233075e-17;

// Fills channels first up to but not including end. The reply starts again at byte 0 for each
// sub-block, so with first = 64 channel 65 is read from byte 8.
void SetMeanSquares(const std::uint8_t* reply, LevelMeter* row, int first, int end) {
    for (int c = first; c < end; ++c)
        row[c].meanSquare =
            static_cast<double>(BlockWord64(reply, (c - first) * 8)) * kMeanSquareScale;
}

// The whole word is scaled by 2^-27, so 0x08000000 gives 1.0. Its low four bits also serve as the
// over count, which this function only raises, so a high count survives later replies.
void SetPeaks(const std::uint8_t* reply, int offset, LevelMeter* row, int first, int end) {
    const double scale = std::ldexp(1.0, -27);
    for (int c = first; c < end; ++c) {
        const std::uint32_t word = BlockWord(reply, offset + (c - first) * 4);
        row[c].peak = static_cast<double>(word) * scale;
        row[c].overCount = std::max(row[c].overCount, static_cast<std::int32_t>(word & 0xF));
    }
}

}  // namespace

// Codes that differ only in the connection share type and name: 1 and 2 are both type 8, the
// second over USB 2. The default keeps type 0, which ProbeDevice turns into -1.
Usb3PathCode Usb3PathCodeInfo(int code) {
    switch (code) {
        case 1: return {8, false, false, "Lumbrix KT "};
        case 2: return {8, true, false, "Lumbrix KT "};
        case 3: return {9, true, false, "Lumbrix USB "};
        case 4: return {28, false, false, "Brisanta QX+ "};
        case 5: return {28, true, false, "Brisanta QX+ "};
        case 6: return {29, true, false, "Lumbrix Pro "};
        case 7: return {30, false, true, "AVB Unit "};
        case 8: return {30, true, true, "AVB Unit "};
        default: return {};
    }
}

// The host FX are let go while the device they run on is still held open. The window was created
// with this object as its owner, so it must not outlive it.
CCardIOLmktUsb3::~CCardIOLmktUsb3() {
    ReleaseHostFx();
    heldDevice_.Reset();
    window_.Destroy();
}

// Returns the type, 0 when the finder has no device at this index, or -1 when the path code is
// unknown or the device gives no full status. Nothing is stored in the object unless the probe
// succeeds and bind is set.
int CCardIOLmktUsb3::ProbeDevice(int index, char* nameOut, int bind) {
    DevicePath paths[kUsb3FinderLimit];
    int codes[kUsb3FinderLimit] = {};
    const int count = FindDevices(paths, codes);
    if (index < 0 || index >= count) return 0;
    const Usb3PathCode info = Usb3PathCodeInfo(codes[index]);
    if (info.type == 0) return -1;

    // A reply shorter than the status block is no answer: its words would be read from nowhere.
    std::uint8_t status[kUsb3StatusSize] = {};
    std::uint32_t returned = 0;
    if (!DeviceRequest(paths[index], IOCTL_USBDEV_GET_STATUS, nullptr, 0, status, sizeof(status),
                       &returned) ||
        returned < kUsb3StatusSize) {
        return -1;
    }
    // The shown number counts from 1, so index 0 with path code 1 reads "Lumbrix KT (1)". nameOut
    // must have room for kDisplayNameMax characters.
    if (nameOut != nullptr)
        std::snprintf(nameOut, kDisplayNameMax, "%s(%i)", info.namePrefix, index + 1);
    if (bind) {
        CopyText(devicePath_, paths[index]);
        usb2_ = info.usb2;
        avb_ = info.avb;
    }
    return info.type;
}

// Binds the object to a device and puts the per-device state back to its start. The reset also
// runs when the probe fails; the type is then 0 and the result 0.
int CCardIOLmktUsb3::Open(int index) {
    char name[kDisplayNameMax] = "";
    const int type = ProbeDevice(index, name, 1);
    familyIndex_ = index;
    deviceType_ = type > 0 ? type : 0;
    if (type > 0) CopyText(displayName_, name);
    // Drops the mask of bits still to send in the high half and keeps the control word itself.
    control_.fetch_and(0xFFFF, std::memory_order_acq_rel);
    // The window table holds three devices; the ASIO driver of a later one finds no window.
    if (type > 0 && index >= 0 && index < 3 && !window_.Exists())
        window_.Create(CallbackFamily::kLmktUsb3, index, index + 1, this, &OnDeviceChange);
    // The engine is made once and kept when the object is opened again.
    if (type == 29 && engine_ == nullptr) {
        engine_ = MakeHostFxEngine();
        hostFxActive_.store(0, std::memory_order_release);
    }
    queue_.Clear();
    blockA_.flag = kNotSeen;
    blockB_.flag = kNotSeen;
    receivedCount_ = 0;
    receivedValid_ = 1;
    {
        // User changes may write nodes while the tick runs, so the batch and the clear range are
        // emptied together under the lock.
        std::lock_guard<std::mutex> lock(nodeMutex_);
        batchCount_ = 0;
        clearNext_ = clearEnd_ = 0;
    }
    portWord_.store(0, std::memory_order_relaxed);
    pendingEvent_ = 0;
    eventPending_ = false;
    // All three ports start as 64-channel frames. A first status with a short frame therefore
    // counts as a change and raises flag 0.
    frameFlags_.store(7, std::memory_order_relaxed);
    return type > 0 ? 1 : 0;
}

// Types 9, 29 and 30 use only the lower half of the pool.
int CCardIOLmktUsb3::NodeCount() const {
    return deviceType_ == 9 || deviceType_ == 29 || deviceType_ == 30 ? kUsb3NodePool / 2
                                                                      : kUsb3NodePool;
}

double CCardIOLmktUsb3::GetFxMinPreDelay() {
    return engine_ != nullptr ? static_cast<double>(engine_->GetMinPreDelayMs()) : 0.0;
}

// ---- Status --------------------------------------------------------------------------------

int CCardIOLmktUsb3::Poll(LevelMeter* levels) {
    // Each poll opens the device afresh by its bound path, so an unplugged device simply yields 0
    // here.
    CTransportDevice device(devicePath_);
    if (!device.IsOpen()) return 0;
    std::uint8_t status[kUsb3StatusSize] = {};
    std::uint32_t returned = 0;
    const bool answered = device.IoControl(IOCTL_USBDEV_GET_STATUS, nullptr, 0, status,
                                           sizeof(status), &returned) != 0 &&
                          returned >= kUsb3StatusSize;
    // Status and levels are independent: levels are still read when the status request failed, and
    // the last decoded rate and ports then stay in force. Only the status decides the result.
    if (answered) DecodeStatus(status);
    if (levels != nullptr) ReadLevels(device, levels);
    const std::uint32_t state = BlockWord(status, kUsb3StatusState);
    return answered && state >= 4 && state <= 18 ? 1 : 0;
}

void CCardIOLmktUsb3::DecodeStatus(const std::uint8_t* block) {
    const int rateIndex = DecodeRateIndex(block);
    // The comparison needs the old index, so it comes before the store below. During OnRateChange
    // this object still reports the previous rate.
    if (deviceType_ == 29 && rateIndex != SharedSampleRateIndex()) {
        if (CAsioHostLink* host = AsioHost()) host->OnRateChange(this, engine_.get());
    }
    sampleRateIndex_.store(rateIndex, std::memory_order_relaxed);
    // Type 29 skips the port decoding, which leaves the port word 0 and the frame flags 7 that
    // Open set.
    if (deviceType_ != 29) DecodePorts(block);
    if (deviceType_ == 9) DecodeModeBit(block);
    if (deviceType_ == 29) DecodePanel(block);
}

int CCardIOLmktUsb3::DecodeRateIndex(const std::uint8_t* block) const {
    if (deviceType_ == 30) {
        // A 3-bit code of its own; codes without a rate give index 0.
        static constexpr int kAvbIndex[8] = {0, 1, 2, 4, 5, 7, 8, 0};
        // The codes skip indexes 3 and 6: code 3 gives index 4 and code 5 gives 7. The mask keeps
        // the lookup inside the eight entries.
        return kAvbIndex[BlockWord(block, kUsb3StatusRate) & 7];
    }
    if (deviceType_ == 28)
        return RateIndexFromCode((BlockWord(block, kUsb3StatusExtra) >> 3) & 0xF);
    return RateIndexFromCode((BlockWord(block, kUsb3StatusRate) >> 20) & 0xF);
}

void CCardIOLmktUsb3::DecodePorts(const std::uint8_t* block) {
    // Bits 23 and 24 of the extra word move down five places to 18 and 19, just above the 18 port
    // bits. For example, 0x800000 becomes 0x40000, the kUsb3OneMadiPort bit.
    const std::uint32_t ports = ((BlockWord(block, kUsb3StatusExtra) >> 5) & 0xC0000) |
                                (BlockWord(block, kUsb3StatusPorts) & 0x3FFFF);
    const std::uint32_t before = portWord_.exchange(ports, std::memory_order_relaxed);
    // A port runs the 56-channel frame when its first bit is set and its second clear.
    int flags = 0;
    for (int port = 0; port < 3; ++port) {
        // For port 1, a port word of 0x4 means the short frame and clears flag bit 0, while 0x2004
        // means the 64-channel frame and leaves it set.
        const bool shortFrame = (ports & (0x4u << port)) != 0 && (ports & (0x2000u << port)) == 0;
        if (!shortFrame) flags |= 1 << port;
    }
    int changes = 0;
    if (frameFlags_.exchange(flags, std::memory_order_relaxed) != flags) changes |= 1;
    // A port-count change raises both flags, a frame change only flag 0. They are added to those
    // not yet taken, so several polls between two TakeChangeFlag calls lose nothing.
    if ((before & 0xC0000) != (ports & 0xC0000)) changes |= 3;
    if (changes != 0) changeFlags_.fetch_or(changes, std::memory_order_acq_rel);
}

// The mode switch bounces: only two equal readings in a row that differ from the mode taken
// change it.
void CCardIOLmktUsb3::DecodeModeBit(const std::uint8_t* block) {
    const int reading = (BlockWord(block, kUsb3StatusExtra) & kUsb3ModeBit) != 0 ? 1 : 0;
    // With mode 0, the readings 0, 1, 1 switch at the second 1, while 0, 1, 0 change nothing.
    // modeReading_ must be updated after this test, or each reading would be compared with itself.
    if (reading == modeReading_ && reading != modeFlag_.load(std::memory_order_relaxed)) {
        modeFlag_.store(reading, std::memory_order_relaxed);
        changeFlags_.fetch_or(1, std::memory_order_acq_rel);
    }
    modeReading_ = reading;
}

void CCardIOLmktUsb3::DecodePanel(const std::uint8_t* block) {
    struct Source {
        StateBlock* state;
        int offsets[4];
        int words;
        int reportFlag;
    };
    // Block A has three words, so its fourth offset is a filler that the loop never reads.
    const Source sources[] = {{&blockA_, {120, 108, 116, 0}, 3, 1},
                              {&blockB_, {80, 84, 96, 100}, 4, 2}};
    for (const Source& source : sources) {
        StateBlock& state = *source.state;
        // Words waiting to be reported are left untouched. A newer change is not lost: once the
        // flag is back at 0, the next status is compared with these older words.
        if (state.flag != 0 && state.flag != kNotSeen) continue;  // still to be reported
        bool changed = false;
        for (int i = 0; i < source.words; ++i) {
            const auto word = static_cast<std::int32_t>(BlockWord(block, source.offsets[i]));
            if (state.words[i] != word) changed = true;
            state.words[i] = word;
        }
        // The first reading after Open is taken silently.
        if (state.flag == kNotSeen) {
            state.flag = 0;
        } else if (changed) {
            state.flag = source.reportFlag;
        }
    }
    const auto key = static_cast<std::int32_t>(BlockWord(block, kUsb3StatusKeyWord));
    // One key event is held at a time; a key word that arrives while it waits is not stored.
    if (!eventPending_ && key != -1) {
        pendingEvent_ = key;
        eventPending_ = true;
    }
}

// ---- Levels --------------------------------------------------------------------------------

void CCardIOLmktUsb3::ReadLevels(const CTransportDevice& device, LevelMeter* levels) {
    int requests = 0;
    // One reply carries one sub-block of one group. Five groups of six sub-blocks make 30 requests
    // over USB 2, and five of three make 15 over USB 3; type 28 asks for fewer. Each reply names
    // its own place, so their order does not matter.
    if (usb2_) {
        requests = deviceType_ == 28 ? 15 : 30;
    } else {
        requests = deviceType_ == 28 ? 8 : 15;
    }
    for (int i = 0; i < requests; ++i) {
        std::uint8_t reply[kUsb3LevelSize];
        const std::uint32_t request = 0;
        std::uint32_t returned = 0;
        if (!device.IoControl(IOCTL_USBDEV_GET_LEVELS, &request, sizeof(request), reply,
                              sizeof(reply), &returned) ||
            returned < kUsb3LevelSize) {
            continue;  // a short reply carries no whole sub-block
        }
        DecodeLevelReply(reply, levels);
    }
}

// Files one reply by the sub-block and group numbers behind its data. levels must hold all five
// rows. An unknown group or sub-block leaves the meters as they were.
void CCardIOLmktUsb3::DecodeLevelReply(const std::uint8_t* reply, LevelMeter* levels) {
    const std::uint32_t sub = BlockWord(reply, 1024);
    const int row = RowOfGroup(BlockWord(reply, 1028));
    if (row < 0) return;
    LevelMeter* meters = levels + row * kMeterChannelsPerRow;
    constexpr int kChannels = kMeterChannelsPerRow;
    if (usb2_) {
        // 64 mean squares per sub-block 1..4, 128 peaks per sub-block 5 and 6.
        if (sub >= 1 && sub <= 4) {
            // Sub-block 3 starts at channel 128. The end is cut to the row length so that the last
            // sub-block cannot run into the next row.
            const int first = 64 * static_cast<int>(sub - 1);
            SetMeanSquares(reply, meters, first, std::min(first + 64, kChannels));
        } else if (sub == 5 || sub == 6) {
            const int first = 128 * static_cast<int>(sub - 5);
            SetPeaks(reply, 0, meters, first, std::min(first + 128, kChannels));
        }
        return;
    }
    if (sub == 1 || sub == 2) {
        const int first = 128 * static_cast<int>(sub - 1);
        SetMeanSquares(reply, meters, first, std::min(first + 128, kChannels));
    } else if (sub == 3) {
        if (deviceType_ != 28) {
            // At four bytes a peak, the row may have at most 256 channels before this would read
            // past the 1024 data bytes.
            SetPeaks(reply, 0, meters, 0, kChannels);
            return;
        }
        // The QX+ carries 96 channels, and with the input and output groups the peaks of the
        // playbacks and of the alternative inputs in the second half.
        SetPeaks(reply, 0, meters, 0, 96);
        if (row == 0 || row == 4) {
            // Row 0 brings the peaks of row 1, and row 4 those of row 3.
            LevelMeter* second = levels + (row == 0 ? 1 : 3) * kMeterChannelsPerRow;
            SetPeaks(reply, 512, second, 0, 96);
        }
    }
}

// ---- Channel runs and change flags ---------------------------------------------------------

int CCardIOLmktUsb3::GetChannelRanges(int row, ChannelRange* out, int wide) {
    if (out == nullptr) return 0;
    // Rate indexes 0..2, 3..5 and 6 upwards form three speed classes that halve the channels each
    // time: a full frame has 64, 32 or 16, a short one 56, 28 or 14.
    const int speed = std::clamp(SharedSampleRateIndex() / 3, 0, 2);
    const int full = 64 >> speed;
    const int shortFrame = (wide ? 64 : 56) >> speed;
    const int base = deviceType_ == 8 || deviceType_ == 29 ? 4 : 0;
    const int extra = deviceType_ == 8 ? 2 : 0;
    if (deviceType_ == 28) {
        // Runs are given as start and end, the end not included. Types 28 and 30 have fixed runs
        // that do not shrink with the rate.
        out[0] = {0, row == 1 && usb2_ ? 30 : 94};
        return 1;
    }
    if (deviceType_ == 30) {
        out[0] = {0, row == 1 && usb2_ ? 64 : 128};
        return 1;
    }
    const std::uint32_t ports = PortWord();
    if (row == 0) {
        const auto frame = [&](int port) { return MadiFrameFlag(port) ? full : shortFrame; };
        if ((ports & kUsb3OneMadiPort) != 0) {
            out[0] = {0, base + frame(1)};
            return 1;
        }
        // Each port starts at a multiple of the full frame, so a short frame leaves a gap. Type 8
        // at the lowest speed with port 1 short gives 0..60, then port 2 from 68. The first run
        // starts at 0 to take in the four base channels.
        for (int p = 0; p < 3; ++p)
            out[p] = {p == 0 ? 0 : base + p * full, base + p * full + frame(p + 1)};
        return 3;
    }
    if ((row == 1 && !usb2_) || row == 2) {
        // Without the kUsb3WidePorts bit these rows have no run to report.
        if ((ports & kUsb3WidePorts) == 0) return 0;
        out[0] = {0, extra + base + full};
        return 1;
    }
    out[0] = {0, extra + base + full};
    return 1;
}

// A port outside 1..3 gives 0, the same answer as a short frame.
int CCardIOLmktUsb3::MadiFrameFlag(int port) const {
    if (port < 1 || port > 3) return 0;
    return (frameFlags_.load(std::memory_order_relaxed) >> (port - 1)) & 1;
}

int CCardIOLmktUsb3::TakeChangeFlag(int which) {
    if (which < 0 || which > 1) return 0;
    const int bit = 1 << which;
    // Reading and clearing are one atomic step, so a flag raised by a poll at the same moment is
    // either returned now or kept for the next call. The other flag is untouched.
    return (changeFlags_.fetch_and(~bit, std::memory_order_acq_rel) & bit) != 0 ? 1 : 0;
}

int CCardIOLmktUsb3::GetModeFlag() {
    return deviceType_ == 9 ? modeFlag_.load(std::memory_order_relaxed) : 0;
}

}  // namespace sv
