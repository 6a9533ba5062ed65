/*
 * Talks to USB 2 devices through driver requests, in two styles that share probing, opening and
 * status reading. Settings models keep a copy of the device's status block: StoreSetting marks a
 * slot, Poll refreshes the copy and lays unsent values over it, and PeriodicIO writes the block
 * back whole. DSP models queue command words instead, and their PeriodicIO reads the device's
 * words and then sends the queue. Open has to come first, since its probe binds the path that the
 * later calls open.
 */
#include "device/families/usb2/card_io_usb2.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include "base/text.h"
#include "device/device_discovery.h"
#include "device/device_type_info.h"

namespace sv {

// The offset counts bytes and needs no alignment. The low byte comes first whatever the host's
// byte order: bytes 0x10 0x27 0 0 give 10000.
std::uint32_t BlockWord(const std::uint8_t* block, int offset) {
    const std::uint8_t* p = block + offset;
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

void SetBlockWord(std::uint8_t* block, int offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        block[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

int RoundToInt(double value) {
    if (std::isnan(value)) return 0;
    // Halves round away from zero: 2.5 gives 3 and -2.5 gives -3.
    const double rounded = value < 0 ? -std::floor(-value + 0.5) : std::floor(value + 0.5);
    // The limits are tested while the value is still a double, because casting one outside the
    // range of int is undefined behaviour.
    if (rounded >= static_cast<double>(std::numeric_limits<int>::max())) {
        return std::numeric_limits<int>::max();
    }
    if (rounded <= static_cast<double>(std::numeric_limits<int>::min())) {
        return std::numeric_limits<int>::min();
    }
    return static_cast<int>(rounded);
}

// ---- CCardIOUsb2 -------------------------------------------------------------------------

int CCardIOUsb2::TypeOfModelCode(std::uint32_t code) const {
    // Only the first modelCount entries count. A result of 0 means that the code does not belong
    // to this class, which ReadStatus treats as a failed read.
    for (int i = 0; i < info_.modelCount; ++i) {
        if (code == static_cast<std::uint32_t>(info_.modelCodes[i])) return info_.types[i];
    }
    return 0;
}

int CCardIOUsb2::ReadStatus(const CTransportDevice& device, std::uint8_t* block) const {
    std::uint8_t reply[kUsb2StatusSize] = {};
    std::uint32_t returned = 0;
    // The reply lands in a local buffer and is copied out only after its size and model code have
    // passed, so a failed read leaves the caller's block untouched.
    if (!device.IoControl(IOCTL_USBDEV_GET_STATUS, nullptr, 0, reply, sizeof(reply), &returned) ||
        returned != kUsb2StatusSize) {
        return 0;
    }
    if (TypeOfModelCode(BlockWord(reply, kStatusModelCode)) == 0) return 0;
    std::memcpy(block, reply, sizeof(reply));
    return 1;
}

int CCardIOUsb2::DecodeRateIndex(const std::uint8_t* block) const {
    // A shift of 24 leaves the top byte as the rate code and a shift of 28 the top four bits: with
    // 28, a word of 0x30000000 gives code 3.
    return RateIndexFromCode(BlockWord(block, kStatusRate) >> info_.rateShift);
}

// Three outcomes: the type if the device answers, 0 if the index is outside the list of devices
// found, and -1 if a listed device cannot be opened or gives no status of this class. Callers
// therefore test for more than zero.
int CCardIOUsb2::ProbeDevice(int index, char* nameOut, int bind) {
    DevicePath paths[kUsb2FinderLimit];
    int numbers[kUsb2FinderLimit] = {};
    const int count =
        FindUsbDevicePaths(paths, info_.prefixes[0], info_.prefixes[1], info_.prefixes[2], numbers);
    if (index < 0 || index >= count) return 0;

    CTransportDevice device(paths[index]);
    if (!device.IsOpen()) return -1;
    std::uint8_t block[kUsb2StatusSize];
    if (!ReadStatus(device, block)) return -1;
    // This cannot be 0 here, since ReadStatus has already refused unknown model codes.
    const int type = TypeOfModelCode(BlockWord(block, kStatusModelCode));

    if (nameOut != nullptr) {
        char model[kTypeNameMax] = "";
        g_DeviceTypeInfo.GetTypeName(type, model, 0);
        std::snprintf(nameOut, kDisplayNameMax, "%s (%i)", model, index + 1);
    }
    // Without bind no member changes, so devices can be listed while another one is in use.
    if (bind) {
        CopyText(devicePath_, paths[index]);
        deviceNumber_ = numbers[index];
        boundModelCode_ = BlockWord(block, kStatusModelCode);
        // The block copy starts as the device's own, so that settings sent before the first
        // Poll never carry a blank block to the device.
        std::memcpy(status_.data(), block, sizeof(block));
    }
    return type;
}

int CCardIOUsb2::OpenCommon(int index) {
    char name[kDisplayNameMax] = "";
    const int type = ProbeDevice(index, name, 1);
    familyIndex_ = index;
    // Both kinds of failure become type 0, which keeps MakeCallbackWindow from making a window,
    // while the caller still gets the probe's own answer.
    deviceType_ = type > 0 ? type : 0;
    if (type > 0) CopyText(displayName_, name);
    return type;
}

void CCardIOUsb2::MakeCallbackWindow(DeviceChangeHandler onDeviceChange) {
    // The device's ASIO driver looks for the class of its device number; a device that did not
    // answer has no number of its own, so it gets no window that a driver could take for
    // another device's.
    if (window_.Exists() || deviceType_ <= 0) return;
    window_.Create(info_.family, familyIndex_, deviceNumber_ + 1, this, onDeviceChange);
}

int CCardIOUsb2::SetLoopback(int outputBits, int) {
    SetWriteFlag();
    const auto bits = static_cast<std::uint32_t>(outputBits);
    std::uint32_t reply = 0;
    // Sent at once as a request of its own, so it does not wait for PeriodicIO as the settings do.
    return DeviceRequest(devicePath_, IOCTL_USBDEV_SET_LOOPBACK, &bits, sizeof(bits), &reply,
                         sizeof(reply), nullptr);
}

// ---- CCardIOUsb2Settings -----------------------------------------------------------------

// The settings models take one crosspoint per request: cell = source + 18 x (kind + 2 x output),
// or the output's own gain with the flag word set.
int CCardIOUsb2Settings::SetMatrixGain(int source, int kind, int output, int gain) {
    SetWriteFlag();
    if (source < 0 || output < 0 || kind < 0 || kind > 2) return 0;
    // Source 3, kind 1, output 2 gives cell 3 + 18 * (1 + 4) = 93. Each output has two runs of 18
    // cells, one for kind 0 and one for kind 1, so cells stay distinct only for sources 0..17.
    const std::uint32_t request[3] = {
        static_cast<std::uint32_t>(gain),
        static_cast<std::uint32_t>(kind == 2 ? output : source + 18 * (kind + 2 * output)),
        kind == 2 ? 1u : 0u};
    std::uint32_t reply = 0;
    return DeviceRequest(devicePath_, IOCTL_USBDEV_SET_MIX_GAIN, request, sizeof(request), &reply,
                         sizeof(reply), nullptr);
}

// Makes the next reading of both blocks a silent starting point, so values left from an earlier
// device are not reported as changes.
void CCardIOUsb2Settings::ResetStateBlocks() {
    blockA_.flag = kNotSeen;
    blockB_.flag = kNotSeen;
}

// Turns a command index into a byte offset in the status block, or -1 if it is no setting. Offsets
// 104, 108, 144 and 148 are also the words watched as blockB_, so a setting made here can return
// as an event once the device reports it.
int CCardIOUsb2Settings::SettingOffset(int index) const {
    switch (index) {
        case 0x12: return 104;
        case 0x13: return 108;
        case 0x14: return 144;
        case 0x15: return 148;
        case 0x16: return 88;
        case 0x17: return 92;
        case 0x1C: return 136;
        case 0x1D: return 140;
        default: return -1;
    }
}

int CCardIOUsb2Settings::StoreSetting(int index, std::uint32_t value) {
    const int offset = SettingOffset(index);
    for (int slot = 0; slot < static_cast<int>(std::size(kSettingOffsets)); ++slot) {
        if (kSettingOffsets[slot] != offset) continue;
        // The value is stored before its bit is set with release order, so a thread that sees the
        // bit through an acquire also sees the value. A second store before the sending replaces
        // the first, and only the latest goes out.
        settingValues_[static_cast<std::size_t>(slot)].store(value, std::memory_order_relaxed);
        // One bit stands for one slot, so the offset table can have at most 32 entries.
        pendingSettings_.fetch_or(1u << slot, std::memory_order_release);
        return 1;
    }
    return 0;
}

// Copies the chosen slots into the block but leaves their pending bits alone. Poll passes the bits
// still pending, PeriodicIO the ones it has just taken.
void CCardIOUsb2Settings::LayPendingSettings(std::uint32_t mask) {
    for (int slot = 0; slot < static_cast<int>(std::size(kSettingOffsets)); ++slot) {
        if ((mask & (1u << slot)) == 0) continue;
        SetBlockWord(
            status_.data(), kSettingOffsets[slot],
            settingValues_[static_cast<std::size_t>(slot)].load(std::memory_order_relaxed));
    }
}

void CCardIOUsb2Settings::UpdateStateBlocks(const std::uint8_t* block) {
    struct Source {
        StateBlock* state;
        int offsets[4];
        int words;
        int reportFlag;
    };
    // The fourth offset of blockA_ only fills the array; with a word count of 3 it is not read.
    const Source sources[] = {{&blockA_, {188, 180, 184, 0}, 3, 1},
                              {&blockB_, {104, 108, 144, 148}, 4, 2}};
    for (const Source& source : sources) {
        StateBlock& state = *source.state;
        // The words stay frozen until they have been reported. A later change is not lost, because
        // the next reading after the report is compared with these words.
        if (state.flag != 0 && state.flag != kNotSeen) continue;  // still to be reported
        bool changed = false;
        for (int i = 0; i < source.words; ++i) {
            const auto word = static_cast<std::int32_t>(BlockWord(block, source.offsets[i]));
            if (state.words[i] != word) changed = true;
            state.words[i] = word;
        }
        // The first reading after Open is recorded without a report, even when it happens to
        // equal the cleared words: otherwise the first real change would pass unreported.
        if (state.flag == kNotSeen) {
            state.flag = 0;
        } else if (changed) {
            state.flag = source.reportFlag;
        }
    }
}

// Does nothing for models that take no events from the status block; a model that does overrides
// it and is called on each successful status read.
void CCardIOUsb2Settings::OnStatus(const std::uint8_t*, int) {}

int CCardIOUsb2Settings::PollSettingsModel(LevelMeter* levels, double meanSquareScale,
                                           double peakScale) {
    CTransportDevice device(devicePath_);
    if (!device.IsOpen()) return 0;
    std::uint8_t block[kUsb2StatusSize];
    if (!ReadStatus(device, block)) return 0;

    const int rateIndex = DecodeRateIndex(block);
    // Runs before the new index is stored, so an override can still find the previous one in
    // sampleRateIndex_.
    OnStatus(block, rateIndex);
    sampleRateIndex_.store(rateIndex, std::memory_order_relaxed);
    UpdateStateBlocks(block);
    std::memcpy(status_.data(), block, sizeof(block));
    // The device's block has just replaced the whole copy. Without this step the copy would show
    // the old values again until PeriodicIO has sent the new ones. The bits are only read here, so
    // the values still go out.
    LayPendingSettings(pendingSettings_.load(std::memory_order_acquire));

    // Levels are optional: without a target, or after a failed reading, the meters keep their
    // values and the poll still counts as successful.
    if (levels != nullptr) {
        std::uint8_t reply[kUsb2SettingsLevelSize];
        const std::uint32_t request[3] = {1, 1, 1};
        std::uint32_t returned = 0;
        if (device.IoControl(IOCTL_USBDEV_GET_LEVELS, request, sizeof(request), reply,
                             sizeof(reply), &returned) &&
            returned == kUsb2SettingsLevelSize) {
            constexpr int kChannels = 18;
            for (int row = 0; row < 3; ++row) {
                for (int channel = 0; channel < kChannels; ++channel) {
                    // The reply holds 3 * 18 = 54 sums of eight bytes from offset 8, ending at
                    // 440, where the four-byte peaks begin. Row 1, channel 2 is entry 20, with its
                    // sum at 168 and its peak at 520.
                    const int sumOffset = 8 + (row * kChannels + channel) * 8;
                    const std::uint64_t sum =
                        BlockWord(reply, sumOffset) |
                        (static_cast<std::uint64_t>(BlockWord(reply, sumOffset + 4)) << 32);
                    const std::uint32_t peak =
                        BlockWord(reply, 440 + (row * kChannels + channel) * 4);
                    // Rows in the target array are kMeterChannelsPerRow apart, unlike the 18
                    // entries per row of the reply.
                    LevelMeter& meter = levels[row * kMeterChannelsPerRow + channel];
                    meter.meanSquare =
                        static_cast<double>(static_cast<std::int64_t>(sum)) * meanSquareScale;
                    // The peak leaves out bit 31 and the low eight bits, and the lowest four of
                    // those are the over count. With a scale of 2^-27, 0x08000003 gives a peak of
                    // 1.0 and 3 overs.
                    meter.peak = static_cast<double>(peak & 0x7FFFFF00) * peakScale;
                    meter.overCount = static_cast<std::int32_t>(peak & 0xF);
                }
            }
        }
    }
    return 1;
}

int CCardIOUsb2Settings::GetDeviceEvents(int* out, int* count) {
    if (out == nullptr || count == nullptr) return 0;
    *count = 0;
    StateBlock* report = nullptr;
    // One block is reported per call, blockA_ first. If both have changed, blockB_ keeps its flag
    // and waits for the next call.
    if (blockA_.flag == 1) {
        report = &blockA_;
    } else if (blockB_.flag == 2) {
        report = &blockB_;
    }
    if (report == nullptr) return 0;
    out[0] = report == &blockA_ ? 1 : 2;
    // out needs room for five ints: the block's number and four words. blockA_ has only three
    // words, so its last place is filled with 0.
    for (int i = 0; i < 4; ++i)
        out[1 + i] = report == &blockA_ && i == 3 ? 0 : report->words[i];
    // Clearing the flag lets UpdateStateBlocks compare this block again.
    report->flag = 0;
    *count = 5;
    return 1;
}

int CCardIOUsb2Settings::PeriodicIO() {
    // The bits are taken and cleared in one step. A setting stored after this point sets its bit
    // again and goes out with the next call.
    const std::uint32_t settings = pendingSettings_.exchange(0, std::memory_order_acq_rel);
    const std::uint32_t control = TakePendingControl();
    // Only the upper half of the control word says that something waits; the lower half may well
    // hold values with nothing to send.
    if (settings == 0 && (control >> 16) == 0) return 0;

    // The values are laid again because Poll may have copied a device block over them since they
    // were stored. The block also goes out when only control bits are pending.
    LayPendingSettings(settings);
    BeforeSettingsSent(status_.data());
    CTransportDevice device(devicePath_);
    std::uint32_t reply = 0;
    // Whatever was not sent stays pending and goes out with the next exchange.
    if (!device.IoControl(IOCTL_USBDEV_SET_SETTINGS, status_.data(), kUsb2StatusSize, &reply,
                          sizeof(reply), nullptr)) {
        pendingSettings_.fetch_or(settings, std::memory_order_acq_rel);
    }
    // The control bits are a request of their own, so a failure here brings back only their mask
    // and does not send the settings twice.
    if ((control >> 16) != 0 &&
        !device.IoControl(IOCTL_USBDEV_SET_CONTROL_BITS, &control, sizeof(control), &reply,
                          sizeof(reply), nullptr)) {
        RestorePendingControl(control);
    }
    return 0;
}

// ---- CCardIOUsb2Dsp ----------------------------------------------------------------------

int CCardIOUsb2Dsp::Open(int index) {
    const int type = OpenCommon(index);
    // Words queued for the device that was open before, or received from it, must not be mixed
    // with those of the new one.
    queue_.Clear();
    receivedCount_ = 0;
    MakeCallbackWindow();
    return type > 0 ? 1 : 0;
}

int CCardIOUsb2Dsp::Poll(LevelMeter* levels) {
    CTransportDevice device(devicePath_);
    if (!device.IsOpen()) return 0;
    std::uint8_t block[kUsb2StatusSize];
    if (!ReadStatus(device, block)) return 0;
    sampleRateIndex_.store(DecodeRateIndex(block), std::memory_order_relaxed);
    std::memcpy(status_.data(), block, sizeof(block));
    if (levels == nullptr) return 1;

    // Each reply carries one of five rows, named by its tag.
    static constexpr std::uint32_t kRowTags[kMeterRows] = {0x11111111, 0x22222222, 0x33333333,
                                                           0x55555555, 0x66666666};
    constexpr double kMeanSquareScale = 2.7755582233075e-17;
    const double peakScale = std::ldexp(1.0, -27);
    // One reading is made for each row, but the tag alone decides where it goes. A repeated tag
    // writes the same row again, an unknown one is skipped, and a row that no reply names keeps
    // its old values.
    for (int reading = 0; reading < kMeterRows; ++reading) {
        std::uint8_t reply[kUsb2DspLevelSize];
        const std::uint32_t request[3] = {1, 1, 1};
        std::uint32_t returned = 0;
        if (!device.IoControl(IOCTL_USBDEV_GET_LEVELS, request, sizeof(request), reply,
                              sizeof(reply), &returned) ||
            returned != kUsb2DspLevelSize) {
            continue;
        }
        const std::uint32_t tag = BlockWord(reply, 384);
        int row = -1;
        for (int r = 0; r < kMeterRows; ++r) {
            if (kRowTags[r] == tag) row = r;
        }
        if (row < 0) continue;
        for (int channel = 0; channel < 32; ++channel) {
            // The reply holds 32 sums of eight bytes, then 32 peaks of four bytes from 256, then
            // the tag at 384. Channel 5 has its sum at 40 and its peak at 276.
            const std::uint64_t sum =
                BlockWord(reply, channel * 8) |
                (static_cast<std::uint64_t>(BlockWord(reply, channel * 8 + 4)) << 32);
            const std::uint32_t peak = BlockWord(reply, 256 + channel * 4);
            LevelMeter& meter = levels[row * kMeterChannelsPerRow + channel];
            meter.meanSquare = static_cast<double>(sum) * kMeanSquareScale;
            meter.peak = static_cast<double>(peak) * peakScale;
            // Rows 1, 3 and 4 keep the largest over bits until the model takes them.
            if (row == 1 || row == 3 || row == 4) {
                meter.overCount = std::max(meter.overCount, static_cast<std::int32_t>(peak & 0xF));
            }
        }
    }
    return 1;
}

int CCardIOUsb2Dsp::SetMatrixGain(int source, int kind, int output, int gain) {
    if (kind == 2) return 0;  // the output's own gain is a word of the model's
    const std::uint32_t word = MatrixGainWord(source, kind, output, gain);
    // A word of 0 is taken to mean that there is nothing to send, so it is not queued.
    if (word == 0) return 0;
    return QueueCommand(word);
}

int CCardIOUsb2Dsp::QueueCommand(std::uint32_t word) {
    SetWriteFlag();
    // The word only waits here; PeriodicIO carries it to the device.
    return queue_.Push(word);
}

int CCardIOUsb2Dsp::GetDeviceEvents(int* out, int* count) {
    // count is left untouched when there is nothing to report, so the caller must look at the
    // return value first. Otherwise out must have room for every received word, up to
    // kUsb2ReadWordsSize / 4.
    if (out == nullptr || count == nullptr || receivedCount_ == 0) return 0;
    for (int i = 0; i < receivedCount_; ++i)
        out[i] = static_cast<int>(received_[static_cast<std::size_t>(i)]);
    *count = receivedCount_;
    receivedCount_ = 0;
    return 1;
}

int CCardIOUsb2Dsp::PeriodicIO() {
    CTransportDevice device(devicePath_);
    if (!device.IsOpen()) return 0;

    std::uint8_t incoming[kUsb2ReadWordsSize];
    std::uint32_t returned = 0;
    if (device.IoControl(IOCTL_USBDEV_READ_WORDS, nullptr, 0, incoming, sizeof(incoming),
                         &returned)) {
        // Only whole words count: 10 returned bytes give 2 words. The limit keeps the loop inside
        // the buffer. Each successful read replaces the words held, so GetDeviceEvents has to take
        // them before the next call.
        receivedCount_ = static_cast<int>(std::min(returned, kUsb2ReadWordsSize) / 4);
        for (int i = 0; i < receivedCount_; ++i)
            received_[static_cast<std::size_t>(i)] = BlockWord(incoming, i * 4);
    }

    std::uint32_t words[kUsb2QueueWords];
    // Copies the waiting words without removing them; queued keeps their number for the Drop at
    // the end.
    const int queued = queue_.Peek(words);
    int count = queued;
    if (count == 0) {
        // Nothing to say: the keep-alive word tells the device the mixer is still there.
        words[0] = WithParity(
            KeepAliveWord(kKeepAliveUsb2, keepAlive_->fetch_add(1, std::memory_order_relaxed)));
        count = 1;
    }
    std::uint8_t request[kUsb2QueueWords * 4];
    for (int i = 0; i < count; ++i)
        SetBlockWord(request, i * 4, words[i]);
    std::uint32_t reply = 0;
    device.IoControl(IOCTL_USBDEV_WRITE_WORDS, request, static_cast<std::uint32_t>(count * 4),
                     &reply, sizeof(reply), nullptr);
    // Uses queued and not count: a keep-alive word never was in the queue, and with queued at 0 a
    // command pushed in the meantime is not dropped in its place.
    queue_.Drop(queued);
    return 0;
}

namespace {

// One model only: with a model count of 1, TypeOfModelCode does not read the second code and type,
// which merely fill the pair. The third prefix is null because there are just two.
const Usb2ClassInfo kBS612Info = {
    CallbackFamily::kBS612,
    {"\\\\?\\usb#vid_7d61&pid_7acd#", "\\\\?\\usb#vid_0424&pid_7acd#", nullptr},
    28,
    {8, 8},
    {10, 10},
    1};
// The rate code is the top byte here, whereas the other two DSP models use the top four bits.
const Usb2ClassInfo kQRXInfo = {
    CallbackFamily::kQRX,
    {"\\\\?\\usb#vid_7d61&pid_7ac9#", "\\\\?\\usb#vid_0424&pid_7ac9#", nullptr},
    24,
    {3, 3},
    {6, 6},
    1};
const Usb2ClassInfo kQXInfo = {
    CallbackFamily::kQX,
    {"\\\\?\\usb#vid_7d61&pid_7ac8#", "\\\\?\\usb#vid_0424&pid_7ac8#", nullptr},
    28,
    {2, 2},
    {4, 4},
    1};
// One counter serves all CCardIOQX objects, so their keep-alive numbers form a single sequence. It
// is atomic so that two objects polled on different threads do not draw the same number.
std::atomic<std::uint32_t> g_qxKeepAlive{0};

}  // namespace

CCardIOBS612::CCardIOBS612() : CCardIOUsb2Dsp(kBS612Info, nullptr) {}
CCardIOQRX::CCardIOQRX() : CCardIOUsb2Dsp(kQRXInfo, nullptr) {}
// Only this class hands in a counter, a global that outlasts a single object, so the sequence runs
// on when an object is replaced.
CCardIOQX::CCardIOQX() : CCardIOUsb2Dsp(kQXInfo, &g_qxKeepAlive) {}

}  // namespace sv
