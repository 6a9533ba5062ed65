/*
 * Plays the device's side of the USB 2 request protocol on plain memory. Request decodes each
 * driver call under one mutex and either copies out the status block, level blocks and queued
 * words or stores what the mixer sent, while the public setters and getters let a test change and
 * inspect the same state under the same mutex. Models with the DSP flag refuse the settings block
 * and the mix gains; they take command words, which also go to a separate DSP state whose answers
 * leave with the next word read.
 */
#include "simdev/usb2_driver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "device/families/usb2/card_io_usb2.h"

namespace sv::sim {
namespace {

// Writes the lowest byte first, whatever the byte order of the host, and needs no alignment:
// 0x11223344 is stored as 44 33 22 11.
void PutWord(std::uint8_t* block, std::uint32_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i)
        block[offset + static_cast<std::uint32_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetWord(const std::uint8_t* block, std::uint32_t offset) {
    return static_cast<std::uint32_t>(block[offset]) |
           (static_cast<std::uint32_t>(block[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(block[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(block[offset + 3]) << 24);
}

// The low half comes first, so the eight bytes read as one little-endian number.
void PutWord64(std::uint8_t* block, std::uint32_t offset, std::uint64_t value) {
    PutWord(block, offset, static_cast<std::uint32_t>(value));
    PutWord(block, offset + 4, static_cast<std::uint32_t>(value >> 32));
}

// A type outside the list gets 0xFFFFFFFF, a value none of the listed types uses.
std::uint32_t ModelCodeOf(int type) {
    switch (type) {
        case 5: return 1;
        case 27: return 13;
        case 3: return 10;
        case 10: return 8;
        case 6: return 3;
        case 4: return 2;
        default: return 0xFFFFFFFF;
    }
}

// Words at the settings offsets, which the device keeps from the last settings block.
constexpr std::uint32_t kSettingsOffsets[] = {88, 92, 104, 108, 136, 140, 144, 148, 152, 156, 160};

}  // namespace

// The type settles two independent things: whether the model takes command words, and where the
// rate code sits in the status. Types 10 and 4 have it in bits 28..31, while type 6 is a DSP model
// too but keeps it in bits 24..27 like the rest.
CSimUsb2Driver::CSimUsb2Driver(int type)
    : dspModel_(type == 10 || type == 6 || type == 4),
      rateShift_(type == 10 || type == 4 ? 28 : 24),
      tags_{0x11111111, 0x22222222, 0x33333333, 0x55555555, 0x66666666} {
    PutWord(status_.data(), 0, ModelCodeOf(type));
    PutWord(status_.data(), kStatusKeyWord, 0xFFFFFFFF);
    PutWord(status_.data(), kStatusRate, 2u << rateShift_);  // 48 kHz
    if (dspModel_) dsp_ = std::make_unique<CSimDspState>(type, DefaultDspFirmware(type));
    // A test tone of half full scale on every channel.
    for (auto& row : levels_) {
        // A sine with peak 0.5 has the mean square 0.5 * 0.5 / 2 = 0.125, so the two values
        // describe the same tone.
        for (Level& level : row)
            level = Level{0.125, 0.5, 0};
    }
}

void CSimUsb2Driver::SetModelCode(std::uint32_t code) {
    std::lock_guard<std::mutex> lock(mutex_);
    PutWord(status_.data(), 0, code);
}

// Replaces only the four rate bits and keeps the rest of the word. With a shift of 24, code 2
// gives 0x02000000; a code above 15 loses its upper bits, so 18 acts as 2.
void CSimUsb2Driver::SetRateCode(int code) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint32_t word = GetWord(status_.data(), kStatusRate);
    const std::uint32_t mask = 0xFu << rateShift_;
    PutWord(status_.data(), kStatusRate,
            (word & ~mask) | ((static_cast<std::uint32_t>(code) & 0xF) << rateShift_));
}

void CSimUsb2Driver::SetStatusWord(int offset, std::uint32_t value) {
    // The word must lie wholly inside the block, so 228 is the last offset accepted. It need not
    // be a multiple of 4.
    if (offset < 0 || offset + 4 > static_cast<int>(kStatusSize)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    PutWord(status_.data(), static_cast<std::uint32_t>(offset), value);
}

std::uint32_t CSimUsb2Driver::StatusWord(int offset) const {
    if (offset < 0 || offset + 4 > static_cast<int>(kStatusSize)) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    return GetWord(status_.data(), static_cast<std::uint32_t>(offset));
}

// The lock is left to SetStatusWord, because the mutex is not recursive. Reading the status does
// not clear the key word: the key stays pressed until another value, such as -1, is set.
void CSimUsb2Driver::PressKey(std::int32_t keyWord) {
    SetStatusWord(kStatusKeyWord, static_cast<std::uint32_t>(keyWord));
}

void CSimUsb2Driver::SetLevel(int row, int channel, double meanSquare, double peak, int over) {
    if (row < 0 || row >= 5 || channel < 0 || channel >= 32) return;
    std::lock_guard<std::mutex> lock(mutex_);
    levels_[static_cast<std::size_t>(row)][static_cast<std::size_t>(channel)] =
        Level{meanSquare, peak, over};
}

// Starts again at the first tag. An empty list makes the DSP models refuse level requests, and a
// tag that names no row gives a reply with zero levels that still carries the tag.
void CSimUsb2Driver::SetLevelTags(const std::vector<std::uint32_t>& tags) {
    std::lock_guard<std::mutex> lock(mutex_);
    tags_ = tags;
    nextTag_ = 0;
}

// Appends behind words still waiting, so the mixer reads them in the order they were sent.
void CSimUsb2Driver::SendWordsToMixer(const std::vector<std::uint32_t>& words) {
    std::lock_guard<std::mutex> lock(mutex_);
    wordsToMixer_.insert(wordsToMixer_.end(), words.begin(), words.end());
}

CSimUsb2Driver::MixGain CSimUsb2Driver::CrosspointGain(int cell) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // An index out of range gives the same result as a cell that was never written: set is false
    // and the gain is 0.
    return cell >= 0 && cell < kMixCells ? crosspoints_[static_cast<std::size_t>(cell)] : MixGain{};
}

CSimUsb2Driver::MixGain CSimUsb2Driver::OutputGain(int output) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return output >= 0 && output < kOutputGains ? outputGains_[static_cast<std::size_t>(output)]
                                                : MixGain{};
}

std::uint32_t CSimUsb2Driver::LoopbackBits() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return loopback_;
}

// Tells a parameter that was written as 0 from one never written; Param returns 0 for both.
bool CSimUsb2Driver::HasParam(int index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return index >= 0 && index < kParams && paramSet_[static_cast<std::size_t>(index)];
}

std::uint32_t CSimUsb2Driver::Param(int index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return index >= 0 && index < kParams ? params_[static_cast<std::size_t>(index)] : 0;
}

std::vector<std::uint32_t> CSimUsb2Driver::ReceivedWords() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return receivedWords_;
}

void CSimUsb2Driver::ClearReceivedWords() {
    std::lock_guard<std::mutex> lock(mutex_);
    receivedWords_.clear();
}

std::uint32_t CSimUsb2Driver::ControlRequest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return control_;
}

int CSimUsb2Driver::SettingsWrites() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settingsWrites_;
}

int CSimUsb2Driver::StatusReads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return statusReads_;
}

std::array<std::uint8_t, 64> CSimUsb2Driver::LastBlock() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return block_;
}

// Runs with the mutex already held by Request, as do Levels and StoreSettings, so none of them may
// lock it again. A reply buffer that is too small is refused and not counted as a read.
int CSimUsb2Driver::Status(std::uint8_t* reply, std::uint32_t replySize, std::uint32_t* returned) {
    if (replySize < kStatusSize) return 0;
    ++statusReads_;
    std::memcpy(reply, status_.data(), kStatusSize);
    *returned = kStatusSize;
    return 1;
}

int CSimUsb2Driver::Levels(std::uint8_t* reply, std::uint32_t replySize, std::uint32_t* returned) {
    if (!dspModel_) {
        // 18 channels of inputs, playbacks and outputs: sums at 8, peaks at 440.
        if (replySize < kUsb2SettingsLevelSize) return 0;
        std::memset(reply, 0, kUsb2SettingsLevelSize);
        // The model code is read back from the status, so SetModelCode also changes the scale of
        // the levels. Codes 0 and 10 count mean squares in units of about 2^-63 and peaks in
        // 2^-31; the others use about 2^-55 and 2^-27.
        const bool qr = GetWord(status_.data(), 0) == 0 || GetWord(status_.data(), 0) == 10;
        const double sumScale = qr ? 1.084202430979492e-19 : 2.7755582233075e-17;
        const double peakScale = std::ldexp(1.0, qr ? 31 : 27);
        for (std::uint32_t row = 0; row < 3; ++row) {
            for (std::uint32_t channel = 0; channel < 18; ++channel) {
                const Level& level = levels_[row][channel];
                const auto sum = static_cast<std::uint64_t>(level.meanSquare / sumScale);
                // Without the limit a full-scale peak would vanish on the finer scale: 1.0 becomes
                // 2^31, whose only set bit the mask clears. Limited, it gives 0x7FFFFF00. The mask
                // also frees the low bits for the over bits.
                const double scaled = std::min(level.peak * peakScale, 2147483647.0);
                const auto peak = static_cast<std::uint32_t>(scaled) & 0x7FFFFF00u;
                // The rows follow each other without gaps: 3 * 18 sums of 8 bytes fill 8..439, and
                // the 54 peaks of 4 bytes start right after them at 440.
                PutWord64(reply, 8 + (row * 18 + channel) * 8, sum);
                PutWord(reply, 440 + (row * 18 + channel) * 4,
                        peak | (static_cast<std::uint32_t>(level.over) & 0xF));
            }
        }
        *returned = kUsb2SettingsLevelSize;
        return 1;
    }
    // One row per reply, named by the next tag in turn.
    if (replySize < kUsb2DspLevelSize || tags_.empty()) return 0;
    std::memset(reply, 0, kUsb2DspLevelSize);
    // With the default five tags a caller needs five reads to see each row once. The empty list
    // was refused above, since the remainder would otherwise divide by zero.
    const std::uint32_t tag = tags_[nextTag_++ % tags_.size()];
    static constexpr std::uint32_t kRowTags[] = {0x11111111, 0x22222222, 0x33333333, 0x55555555,
                                                 0x66666666};
    for (std::size_t row = 0; row < 5; ++row) {
        if (kRowTags[row] != tag) continue;
        for (std::uint32_t channel = 0; channel < 32; ++channel) {
            const Level& level = levels_[row][channel];
            const auto sum = static_cast<std::uint64_t>(level.meanSquare / 2.7755582233075e-17);
            // Peaks from 32.0 up reach 2^32, which a 32-bit word cannot hold and whose conversion
            // would be undefined, so they are limited. The usual 0.5 gives 0x04000000.
            const double scaled = std::min(level.peak * std::ldexp(1.0, 27), 4294967295.0);
            const auto peak = (static_cast<std::uint32_t>(scaled) & ~0xFu) |
                              (static_cast<std::uint32_t>(level.over) & 0xF);
            PutWord64(reply, channel * 8, sum);
            PutWord(reply, 256 + channel * 4, peak);
        }
    }
    // The tag follows the 32 sums (bytes 0..255) and the 32 peaks (256..383), and is written even
    // when it matched no row.
    PutWord(reply, 384, tag);
    *returned = kUsb2DspLevelSize;
    return 1;
}

void CSimUsb2Driver::StoreSettings(const std::uint8_t* block) {
    // The device keeps the settings it was sent and reports them back in its status; its model
    // code, rate and key word stay its own.
    for (std::uint32_t offset : kSettingsOffsets)
        PutWord(status_.data(), offset, GetWord(block, offset));
    ++settingsWrites_;
}

int CSimUsb2Driver::Request(std::uint32_t code, const std::uint8_t* request,
                            std::uint32_t requestSize, std::uint8_t* reply, std::uint32_t replySize,
                            std::uint32_t* bytesReturned) {
    // Held for the whole request, so a test never sees a half-applied one. The helpers and the DSP
    // state are called under it; the public methods that lock must not be called from here.
    std::lock_guard<std::mutex> lock(mutex_);
    // Requests whose reply is one unread word.
    const auto acknowledge = [&]() {
        // A missing or short reply buffer is no error here: the request still succeeds, with 0
        // bytes returned.
        if (replySize >= 4) {
            PutWord(reply, 0, 0);
            *bytesReturned = 4;
        } else {
            *bytesReturned = 0;
        }
        return 1;
    };
    switch (code) {
        case IOCTL_USBDEV_GET_STATUS: return Status(reply, replySize, bytesReturned);
        case IOCTL_USBDEV_GET_LEVELS:
            if (requestSize < 12) return 0;
            return Levels(reply, replySize, bytesReturned);
        case IOCTL_USBDEV_SET_MIX_GAIN: {
            if (dspModel_ || requestSize < 12) return 0;
            // The request holds the gain, the index and a word that selects the table. Index 64 is
            // therefore refused as an output but valid as a crosspoint. The index is unsigned, so
            // a negative one sent by the caller is refused as too large.
            const std::uint32_t cell = GetWord(request, 4);
            const MixGain gain{true, static_cast<std::int32_t>(GetWord(request, 0))};
            if (GetWord(request, 8) != 0) {
                if (cell >= kOutputGains) return 0;
                outputGains_[cell] = gain;
            } else {
                if (cell >= kMixCells) return 0;
                crosspoints_[cell] = gain;
            }
            return acknowledge();
        }
        case IOCTL_USBDEV_SET_LOOPBACK:
            if (requestSize < 4) return 0;
            loopback_ = GetWord(request, 0);
            return acknowledge();
        case IOCTL_USBDEV_SET_PARAM: {
            if (requestSize < 8) return 0;
            // The value comes first and the index second.
            const std::uint32_t index = GetWord(request, 4);
            if (index >= kParams) return 0;
            params_[index] = GetWord(request, 0);
            paramSet_[index] = true;
            return acknowledge();
        }
        case IOCTL_USBDEV_SET_SETTINGS:
            if (dspModel_ || requestSize < kStatusSize) return 0;
            StoreSettings(request);
            return acknowledge();
        case IOCTL_USBDEV_WRITE_BLOCK:
            if (requestSize < 64) return 0;
            std::memcpy(block_.data(), request, 64);
            return acknowledge();
        case IOCTL_USBDEV_WRITE_WORDS:
            // A size that is no multiple of 4 is refused before a word is taken. An empty request
            // passes and still counts as an exchange for the DSP state.
            if (requestSize % 4 != 0) return 0;
            // Only the record for tests stops at kMaxWords; the DSP state below still receives the
            // words beyond it.
            for (std::uint32_t i = 0; i < requestSize && receivedWords_.size() < kMaxWords; i += 4)
                receivedWords_.push_back(GetWord(request, i));
            if (dsp_) {
                for (std::uint32_t i = 0; i + 4 <= requestSize; i += 4)
                    dsp_->OnWordFromMixer(GetWord(request, i));
                dsp_->OnExchange();
            }
            return acknowledge();
        case IOCTL_USBDEV_READ_WORDS: {
            // Collected at the moment of reading, so answers to the latest words written are
            // included. They go behind words already queued.
            if (dsp_) {
                const std::vector<std::uint32_t> said = dsp_->TakeWordsToMixer();
                wordsToMixer_.insert(wordsToMixer_.end(), said.begin(), said.end());
            }
            // A 10-byte buffer takes two words. The rest stay queued for the next read, and an
            // empty queue is a success with 0 bytes.
            const std::size_t n = std::min<std::size_t>(wordsToMixer_.size(), replySize / 4);
            for (std::size_t i = 0; i < n; ++i)
                PutWord(reply, static_cast<std::uint32_t>(i * 4), wordsToMixer_[i]);
            wordsToMixer_.erase(wordsToMixer_.begin(),
                                wordsToMixer_.begin() + static_cast<std::ptrdiff_t>(n));
            *bytesReturned = static_cast<std::uint32_t>(n * 4);
            return 1;
        }
        case IOCTL_USBDEV_SET_CONTROL_BITS:
            if (requestSize < 4) return 0;
            control_ = GetWord(request, 0);
            return acknowledge();
        default: return 0;
    }
}

}  // namespace sv::sim
