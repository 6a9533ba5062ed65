/*
 * Stands in for the driver of a FireWire card: one entry point takes request codes and byte
 * blocks, and answers from state held in memory. Types 1 and 2 get a mixer of cells and a writable
 * flash, while the other types get a CSimDspState that takes command words and says words back.
 * Register and flash access arrives as 1394 read and write packets inside a request and is split
 * by address. Tests set up and inspect the same state through the small methods, so these and the
 * request path each take one mutex, and the helpers below the request path count on it being held.
 */
#include "simdev/firewire_driver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "device/device_type_info.h"
#include "device/families/firewire/card_io_bris.h"

namespace sv::sim {
namespace {

// Stores the low byte first whatever the host's byte order, and works at unaligned offsets:
// 0x12345678 becomes 78 56 34 12. There is no bounds check here.
void PutWord(std::uint8_t* block, std::uint32_t offset, std::uint32_t value) {
    for (std::uint32_t i = 0; i < 4; ++i)
        block[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetWord(const std::uint8_t* block, std::uint32_t offset) {
    // Each byte is widened before its shift; a plain uint8_t would be promoted to signed int, and
    // a top byte of 0x80 or more shifted by 24 would run into the sign bit.
    return static_cast<std::uint32_t>(block[offset]) |
           (static_cast<std::uint32_t>(block[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(block[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(block[offset + 3]) << 24);
}

// The low half goes first, so the eight bytes are little-endian as a whole.
void PutWord64(std::uint8_t* block, std::uint32_t offset, std::uint64_t value) {
    PutWord(block, offset, static_cast<std::uint32_t>(value));
    PutWord(block, offset + 4, static_cast<std::uint32_t>(value >> 32));
}

}  // namespace

// Flash starts as all 0xFF, the same content an erase leaves, and device memory starts as zeros.
CSimFireWireDriver::CSimFireWireDriver(int type)
    : type_(type),
      dspModel_(type != 1 && type != 2),
      flash_(kFlashBytes, 0xFF),
      deviceMemory_(kDeviceMemoryBytes, 0) {
    std::memcpy(info_.data(), "1394", 4);
    // 48 kHz: word A code 3 on the older models, rate code 2 on the newer.
    if (dspModel_) {
        dsp_ = std::make_unique<CSimDspState>(type, DefaultDspFirmware(type));
        // The position of the rate code depends on the type: type 6 gets 2 << 24 = 0x02000000, the
        // other newer types 2 << 28 = 0x20000000.
        PutWord(info_.data(), kBrisInfoWordA, 2u << (type == 6 ? 24 : 28));
    } else {
        // Code 3 sits from bit 25 up here: 3 << 25 = 0x6000000.
        PutWord(info_.data(), kBrisInfoWordA, 0x6000000);
    }
    // Every unit on the simulated bus has a node of its own.
    static std::atomic<std::uint32_t> nextNode{1};
    // The counter is shared by all instances and atomic, as units may be created on several
    // threads. The mask keeps six bits, so the first unit gets 1, the 63rd gets 63 and the 64th
    // gets 0.
    PutWord(info_.data(), 180, nextNode.fetch_add(1, std::memory_order_relaxed) & 0x3F);
    PutWord(info_.data(), kBrisInfoPlaybacks,
            static_cast<std::uint32_t>(g_DeviceTypeInfo.GetMaxChannels(type, 1)));
}

// Both words are replaced whole, so the 48 kHz code set by the constructor is gone unless wordA
// carries a rate code itself.
void CSimFireWireDriver::SetStatusWords(std::uint32_t wordA, std::uint32_t wordB) {
    std::lock_guard<std::mutex> lock(mutex_);
    PutWord(info_.data(), kBrisInfoWordA, wordA);
    PutWord(info_.data(), kBrisInfoWordB, wordB);
}

void CSimFireWireDriver::SetPlaybackCount(int count) {
    std::lock_guard<std::mutex> lock(mutex_);
    PutWord(info_.data(), kBrisInfoPlaybacks, static_cast<std::uint32_t>(count));
}

void CSimFireWireDriver::TurnKnob(int output, int dB, bool stereo) {
    std::lock_guard<std::mutex> lock(mutex_);
    // The level sits in the upper 16 bits as two's complement. Going through uint16_t first drops
    // the sign extension: -10 becomes 0xFFF6 and the word 0xFFF60000.
    panel_[0] = static_cast<std::uint32_t>(static_cast<std::uint16_t>(dB)) << 16;
    panel_[1] = stereo ? 1 : 0;
    panel_[2] = static_cast<std::uint32_t>(output);
    panel_[3] += 1;  // the event counter makes each turn a new reading
    panel_[4] = 1;
}

void CSimFireWireDriver::SetLevelTags(const std::array<std::uint32_t, 5>& tags) {
    std::lock_guard<std::mutex> lock(mutex_);
    tags_ = tags;
}

// Adds to the queue that the word-reading request drains, so repeated calls keep their order and
// nothing still waiting is lost.
void CSimFireWireDriver::SendWordsToMixer(const std::vector<std::uint32_t>& words) {
    std::lock_guard<std::mutex> lock(mutex_);
    wordsToMixer_.insert(wordsToMixer_.end(), words.begin(), words.end());
}

void CSimFireWireDriver::SetFlashBusy(bool busy) {
    std::lock_guard<std::mutex> lock(mutex_);
    flashBusy_ = busy;
}

// Zero makes every later request fail and a negative count lifts the limit. With 2, two more
// requests are handled, whether they succeed or not, and the third returns 0.
void CSimFireWireDriver::StopAnsweringAfter(int requests) {
    std::lock_guard<std::mutex> lock(mutex_);
    answersLeft_ = requests;
}

// Affects only the size reported for an asynchronous read: the value is still placed in the reply,
// but the count covers the header alone, which lets a test check that callers look at the count.
void CSimFireWireDriver::SetShortReadReplies(bool shortReplies) {
    std::lock_guard<std::mutex> lock(mutex_);
    shortReads_ = shortReplies;
}

CSimFireWireDriver::Cell CSimFireWireDriver::MixerCell(int cell) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cell >= 0 && cell < kCells ? cells_[static_cast<std::size_t>(cell)] : Cell{};
}

int CSimFireWireDriver::MixerWrites() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mixerWrites_;
}

std::vector<std::uint32_t> CSimFireWireDriver::AttenuationQuadlets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return attenuation_;
}

std::vector<std::uint32_t> CSimFireWireDriver::ReceivedWords() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return receivedWords_;
}

void CSimFireWireDriver::ClearReceivedWords() {
    std::lock_guard<std::mutex> lock(mutex_);
    receivedWords_.clear();
}

std::uint32_t CSimFireWireDriver::LoopbackBits() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return loopback_;
}

std::vector<std::uint8_t> CSimFireWireDriver::Flash(std::uint32_t offset,
                                                    std::uint32_t bytes) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Testing offset first keeps the subtraction from wrapping, and comparing against the space
    // left avoids an overflowing offset + bytes. A range that does not fit gives an empty vector,
    // not a shortened one.
    if (offset > kFlashBytes || bytes > kFlashBytes - offset) return {};
    return {flash_.begin() + offset, flash_.begin() + offset + bytes};
}

std::vector<std::uint8_t> CSimFireWireDriver::DeviceMemory(std::uint32_t address,
                                                           std::uint32_t bytes) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Addresses are the ones used in transfers, not offsets, so one below the base must be turned
    // away before the base is subtracted.
    if (address < kDeviceMemoryBase) return {};
    const std::uint32_t offset = address - kDeviceMemoryBase;
    if (offset > kDeviceMemoryBytes || bytes > kDeviceMemoryBytes - offset) return {};
    return {deviceMemory_.begin() + offset, deviceMemory_.begin() + offset + bytes};
}

int CSimFireWireDriver::FlashWrites() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return flashWrites_;
}

int CSimFireWireDriver::ErasesRequested() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return erases_;
}

int CSimFireWireDriver::ResetsRequested() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return resets_;
}

// Runs under the lock taken by Request. The result 0 means that nothing answers at this address,
// and value is then left alone.
int CSimFireWireDriver::ReadRegister(std::uint16_t high, std::uint32_t low,
                                     std::uint32_t* value) const {
    if (high == kBrisSpaceRegisters) {
        switch (low) {
            case kBrisCommandRegister: *value = 0; return 1;  // transfers finish at once
            case kBrisStatusRegister: *value = flashBusy_ ? 0 : kBrisStatusReady; return 1;
            default: return 0;
        }
    }
    if (high == kBrisSpaceFlash && low >= kBrisFlashArea &&
        low + 4 <= kBrisFlashArea + kFlashBytes) {
        *value = GetWord(flash_.data(), low - kBrisFlashArea);
        return 1;
    }
    return 0;
}

int CSimFireWireDriver::AsyncRead(const std::uint8_t* request, std::uint32_t requestSize,
                                  std::uint8_t* reply, std::uint32_t replySize,
                                  std::uint32_t* returned) {
    // The size test comes first so that the length field at byte 20 is not read from a request
    // shorter than the header. Only reads of exactly four bytes are served.
    if (requestSize < kBris1394Header || GetWord(request, 20) != 4 ||
        replySize < kBris1394Header + 4) {
        return 0;
    }
    // The target address is split in the header: its upper 16 bits are at bytes 12 and 13, its
    // lower 32 bits at byte 16.
    const auto high = static_cast<std::uint16_t>(request[12] | (request[13] << 8));
    std::uint32_t value = 0;
    if (!ReadRegister(high, GetWord(request, 16), &value)) return 0;
    // The reply repeats the request's header and puts the value right behind it.
    std::memcpy(reply, request, kBris1394Header);
    PutWord(reply, kBris1394Header, value);
    *returned = shortReads_ ? kBris1394Header : kBris1394Header + 4;
    return 1;
}

int CSimFireWireDriver::WriteRegister(std::uint32_t low, const std::uint8_t* data,
                                      std::uint32_t bytes) {
    // Handled before the size rule below, as the window takes blocks of varying length. A shorter
    // block leaves the rest of the window as it was.
    if (low == kBrisDataWindow && bytes <= dataWindow_.size()) {
        std::memcpy(dataWindow_.data(), data, bytes);
        return 1;
    }
    if (bytes != 4 && !(low == kBrisTransferRegister && bytes == 8)) return 0;
    const std::uint32_t value = GetWord(data, 0);
    switch (low) {
        case kBrisTransferRegister:
            transferAddress_ = value;
            transferBytes_ = GetWord(data, 4);
            return 1;
        case kBrisCommandRegister:
            // A reset is only counted; flash, memory and the mixer cells keep their content.
            if (value == kBrisCommandReset) {
                ++resets_;
                return 1;
            }
            if (value != kBrisCommandTransfer) return 0;
            // A transfer needs the window filled and the address and length set beforehand; the
            // command only starts the copy. The length may not exceed the window, and the target
            // must lie wholly inside device memory, otherwise nothing is copied and the write
            // fails.
            if (transferAddress_ < kDeviceMemoryBase || transferBytes_ > dataWindow_.size() ||
                transferAddress_ - kDeviceMemoryBase + transferBytes_ > kDeviceMemoryBytes) {
                return 0;
            }
            // The copy is done before the write returns, which is why the command register can
            // read back as 0 at once.
            std::memcpy(deviceMemory_.data() + (transferAddress_ - kDeviceMemoryBase),
                        dataWindow_.data(), transferBytes_);
            return 1;
        case kBrisAttenuationRegister:
            // Only type 2 has this register. Every value is kept in order, so a test sees the
            // whole sequence and not just the last setting.
            if (type_ != 2) return 0;
            attenuation_.push_back(value);
            return 1;
        default: return 0;
    }
}

int CSimFireWireDriver::AsyncWrite(const std::uint8_t* request, std::uint32_t requestSize) {
    if (requestSize < kBris1394Header) return 0;
    const std::uint32_t bytes = GetWord(request, 20);
    // The length claimed in the header must be covered by the bytes that really came along. The
    // check above it keeps this subtraction from wrapping.
    if (bytes > requestSize - kBris1394Header) return 0;
    const auto high = static_cast<std::uint16_t>(request[12] | (request[13] << 8));
    const std::uint32_t low = GetWord(request, 16);
    const std::uint8_t* data = request + kBris1394Header;
    if (high == kBrisSpaceRegisters) return WriteRegister(low, data, bytes);
    // Flash can be written on types 1 and 2 only, although ReadRegister serves flash reads for
    // every type.
    if (high != kBrisSpaceFlash || dspModel_) return 0;
    // A four-byte write to this one address erases the whole flash, whatever value it carries. It
    // is tested ahead of the range check so that it is not taken for data.
    if (low == kBrisFlashSelector0 - 8 && bytes == 4) {
        ++erases_;
        std::fill(flash_.begin(), flash_.end(), static_cast<std::uint8_t>(0xFF));
        return 1;
    }
    if (low < kBrisFlashArea || low - kBrisFlashArea > kFlashBytes ||
        bytes > kFlashBytes - (low - kBrisFlashArea)) {
        return 0;
    }
    std::memcpy(flash_.data() + (low - kBrisFlashArea), data, bytes);
    ++flashWrites_;
    return 1;
}

int CSimFireWireDriver::Levels(std::uint8_t* reply, std::uint32_t replySize,
                               std::uint32_t* returned) const {
    // A test tone of half full scale on every channel.
    if (!dspModel_) {
        if (replySize < kBrisOlderLevelSize) return 0;
        std::memset(reply, 0, kBrisOlderLevelSize);
        // A sine of amplitude 0.5 has a mean square of 0.5 * 0.5 / 2 = 0.125, so sum and peak
        // describe the same tone. The peak is 2^30, or 0x40000000.
        const auto sum = static_cast<std::uint64_t>(0.125 / 1.084202430979492e-19);
        const auto peak = static_cast<std::uint32_t>(0.5 * std::ldexp(1.0, 31)) & 0x7FFFFF00u;
        for (std::uint32_t row = 0; row < 3; ++row) {
            for (std::uint32_t channel = 0; channel < 28; ++channel) {
                // All sums come first, 3 rows of 28 * 8 = 224 bytes, and the peaks follow from
                // byte 672. Row 1, channel 2 has its sum at 224 + 16 = 240 and its peak at 672 +
                // 112 + 8 = 792.
                PutWord64(reply, row * 224 + channel * 8, sum);
                PutWord(reply, 672 + row * 112 + channel * 4, peak);
            }
        }
        *returned = kBrisOlderLevelSize;
        return 1;
    }
    if (replySize < kBrisNewerLevelSize) return 0;
    std::memset(reply, 0, kBrisNewerLevelSize);
    const auto sum = static_cast<std::uint64_t>(0.125 / 2.7755582233075e-17);
    // The newer models use another scale: half of full scale is 2^26 here, not 2^30.
    const auto peak = static_cast<std::uint32_t>(0.5 * std::ldexp(1.0, 27));
    for (std::uint32_t group = 0; group < 5; ++group) {
        std::uint8_t* g = reply + group * kBrisLevelGroupSize;
        for (std::uint32_t channel = 0; channel < 32; ++channel) {
            PutWord64(g, channel * 8, sum);
            PutWord(g, 256 + channel * 4, peak);
        }
        // The tag follows the group's 32 sums (256 bytes) and 32 peaks (128 bytes), hence offset
        // 384.
        PutWord(g, 384, tags_[group]);
    }
    *returned = kBrisNewerLevelSize;
    return 1;
}

int CSimFireWireDriver::Request(std::uint32_t code, const std::uint8_t* request,
                                std::uint32_t requestSize, std::uint8_t* reply,
                                std::uint32_t replySize, std::uint32_t* bytesReturned) {
    // Held for the whole request. The helpers must not lock again, since std::mutex is not
    // recursive. The DSP state takes its own lock inside this one.
    std::lock_guard<std::mutex> lock(mutex_);
    if (answersLeft_ == 0) return 0;
    if (answersLeft_ > 0) --answersLeft_;
    const auto acknowledge = [&]() {
        *bytesReturned = 0;
        // Success does not depend on room for the answer: a reply buffer under four bytes just
        // gets a count of 0.
        if (replySize >= 4) {
            PutWord(reply, 0, 0);
            *bytesReturned = 4;
        }
        return 1;
    };
    switch (code) {
        case IOCTL_CARD_GET_INFO:
            if (replySize < info_.size()) return 0;
            std::memcpy(reply, info_.data(), info_.size());
            *bytesReturned = static_cast<std::uint32_t>(info_.size());
            return 1;
        case IOCTL_CARD_GET_LEVELS:
            if (requestSize < 12) return 0;
            return Levels(reply, replySize, bytesReturned);
        case IOCTL_CARD_WRITE_MIXER: {
            if (dspModel_ || requestSize < 8) return 0;
            const std::uint32_t cell = GetWord(request, 4);
            // The unsigned comparison also turns away a negative cell number, which would arrive
            // as a huge value.
            if (cell >= static_cast<std::uint32_t>(kCells)) return 0;
            cells_[cell] = Cell{true, static_cast<std::int32_t>(GetWord(request, 0))};
            ++mixerWrites_;
            return acknowledge();
        }
        case IOCTL_CARD_SET_LOOPBACK:
            if (requestSize < 4) return 0;
            loopback_ = GetWord(request, 0);
            return acknowledge();
        case IOCTL_CARD_READ_REGISTER:
            if (type_ != 2 || replySize < kBrisRegisterSize) return 0;
            for (std::uint32_t i = 0; i < 5; ++i)
                PutWord(reply, i * 4, panel_[i]);
            *bytesReturned = kBrisRegisterSize;
            return 1;
        case IOCTL_CARD_FW_WRITE_WORDS:
            if (!dspModel_ || requestSize % 4 != 0) return 0;
            // The log stops growing at kMaxWords, but the loop below still hands every word to the
            // DSP state, so a full log does not change how the unit behaves.
            for (std::uint32_t i = 0; i < requestSize && receivedWords_.size() < kMaxWords; i += 4)
                receivedWords_.push_back(GetWord(request, i));
            if (dsp_) {
                for (std::uint32_t i = 0; i + 4 <= requestSize; i += 4)
                    dsp_->OnWordFromMixer(GetWord(request, i));
                // Called once per request and not per word, as the recorder's time is counted in
                // exchanges. A request without words still moves it on.
                dsp_->OnExchange();
            }
            return acknowledge();
        case IOCTL_CARD_FW_READ_WORDS: {
            if (!dspModel_) return 0;
            if (dsp_) {
                // The unit's words are taken out of the DSP state and queued behind those still
                // waiting, so what does not fit in this reply is kept for the next one.
                const std::vector<std::uint32_t> said = dsp_->TakeWordsToMixer();
                wordsToMixer_.insert(wordsToMixer_.end(), said.begin(), said.end());
            }
            // Only whole words are delivered. With 10 words queued and a 16-byte reply, 4 go out
            // and 6 stay; an empty queue is a success with 0 bytes.
            const std::size_t n = std::min<std::size_t>(wordsToMixer_.size(), replySize / 4);
            for (std::size_t i = 0; i < n; ++i)
                PutWord(reply, static_cast<std::uint32_t>(i * 4), wordsToMixer_[i]);
            wordsToMixer_.erase(wordsToMixer_.begin(),
                                wordsToMixer_.begin() + static_cast<std::ptrdiff_t>(n));
            *bytesReturned = static_cast<std::uint32_t>(n * 4);
            return 1;
        }
        case IOCTL_1394_ASYNC_READ:
            return AsyncRead(request, requestSize, reply, replySize, bytesReturned);
        case IOCTL_1394_ASYNC_WRITE:
            if (!AsyncWrite(request, requestSize)) return 0;
            *bytesReturned = 0;
            return 1;
        default: return 0;
    }
}

}  // namespace sv::sim
