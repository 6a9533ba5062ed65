/*
 * Plays a PCI card's driver in memory, answering requests for card information, levels, mixer
 * writes, loopback and the card's name. The constructor fills the information block that the
 * setters later patch, and Request copies it out. Mixer writes are decoded in one of three layouts
 * chosen by type_ and end in cells_ or loopback_, where tests read them back. One mutex guards
 * this state: Request holds it while WriteMixer and Levels run, so those two must not lock it.
 */
#include "simdev/pci_driver.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "device/families/pci/card_io_zntx.h"

namespace sv::sim {
namespace {

using Card = CCardIOZNTX;

// Stores the low byte first whatever the host's byte order, and needs no alignment. The caller
// must make sure that four bytes fit at the offset.
void PutWord(std::uint8_t* block, std::uint32_t offset, std::uint32_t value) {
    for (std::uint32_t i = 0; i < 4; ++i)
        block[offset + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetWord(const std::uint8_t* block, std::uint32_t offset) {
    return static_cast<std::uint32_t>(block[offset]) |
           (static_cast<std::uint32_t>(block[offset + 1]) << 8) |
           (static_cast<std::uint32_t>(block[offset + 2]) << 16) |
           (static_cast<std::uint32_t>(block[offset + 3]) << 24);
}

// Types 11 to 19 give 0 to 8, types 20 and 21 share 9, and 22 goes on with 10. A type below 11
// would wrap round to a huge number.
std::uint32_t KindOfType(int type) {
    if (type <= 19) return static_cast<std::uint32_t>(type - 11);
    if (type <= 21) return 9;
    return static_cast<std::uint32_t>(type - 12);
}

// The PCIe cards (from the MADI card on) carry a name; the older PCI cards are told apart by
// their slot.
constexpr std::uint32_t kUnnamedRevision = 100;
constexpr std::uint32_t kNamedRevision = 212;

}  // namespace

CSimPciDriver::CSimPciDriver(int type) : type_(type) {
    // Every card in the simulated machine sits in a slot of its own and has a name of its own.
    static std::atomic<std::uint32_t> nextCard{0};
    // Relaxed order is enough, as the counter just has to give distinct numbers and guards no
    // other data.
    const std::uint32_t n = nextCard.fetch_add(1, std::memory_order_relaxed);
    // Types 20 and 21 report the same kind, so the revision is what tells them apart: 100 for type
    // 20, 212 for type 21.
    PutWord(info_.data(), Card::kInfoRevision, type >= 21 ? kNamedRevision : kUnnamedRevision);
    PutWord(info_.data(), Card::kInfoKind, KindOfType(type));
    PutWord(info_.data(), Card::kInfoRate, 48000);
    // Buses run from 2 to 201 before the device number goes up: card 0 is bus 2 device 0, card 199
    // is bus 201 device 0, card 200 is bus 2 device 1.
    PutWord(info_.data(), Card::kInfoBus, 2 + (n % 200));
    PutWord(info_.data(), Card::kInfoDevice, n / 200);
    char name[12];
    std::snprintf(name, sizeof(name), "ZN%06u", static_cast<unsigned>(n % 1000000));
    std::memcpy(name_.data(), name, name_.size());
    // -1 means that no request has set this output yet; requests store 0 or 1.
    loopback_.fill(-1);
}

void CSimPciDriver::SetMeasuredRate(std::uint32_t hz) {
    std::lock_guard<std::mutex> lock(mutex_);
    PutWord(info_.data(), Card::kInfoRate, hz);
}

void CSimPciDriver::SetStatusWord(std::uint32_t status) {
    std::lock_guard<std::mutex> lock(mutex_);
    PutWord(info_.data(), Card::kInfoStatus, status);
}

void CSimPciDriver::SetRevision(std::uint32_t revision) {
    std::lock_guard<std::mutex> lock(mutex_);
    PutWord(info_.data(), Card::kInfoRevision, revision);
}

void CSimPciDriver::SetKind(std::uint32_t kind) {
    std::lock_guard<std::mutex> lock(mutex_);
    PutWord(info_.data(), Card::kInfoKind, kind);
}

// Both words change under one lock, so an information request cannot see the new bus with the old
// device.
void CSimPciDriver::SetBusDevice(std::uint32_t bus, std::uint32_t device) {
    std::lock_guard<std::mutex> lock(mutex_);
    PutWord(info_.data(), Card::kInfoBus, bus);
    PutWord(info_.data(), Card::kInfoDevice, device);
}

// A longer name is cut, and one that fills the array has no terminator. A null pointer clears the
// name.
void CSimPciDriver::SetCardName(const char* name) {
    std::lock_guard<std::mutex> lock(mutex_);
    name_.fill('\0');
    for (std::size_t i = 0; i < name_.size() && name != nullptr && name[i] != '\0'; ++i)
        name_[i] = name[i];
}

// Values above the size of the information block are cut to it in Request; smaller ones give a
// shortened reply.
void CSimPciDriver::SetInfoReplySize(std::uint32_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    infoReplySize_ = bytes;
}

// A positive count is used up by that many mixer writes, 0 accepts them at once, and a negative
// value keeps the mixer busy until the next call.
void CSimPciDriver::SetBusyWrites(int writes) {
    std::lock_guard<std::mutex> lock(mutex_);
    busyWrites_ = writes;
}

// 0 fails the very next request; a negative number sets no limit.
void CSimPciDriver::StopAnsweringAfter(int requests) {
    std::lock_guard<std::mutex> lock(mutex_);
    answersLeft_ = requests;
}

CSimPciDriver::Cell CSimPciDriver::MixerCell(int cell) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return cell >= 0 && cell < kCells ? cells_[static_cast<std::size_t>(cell)] : Cell{};
}

int CSimPciDriver::MixerWrites() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mixerWrites_;
}

int CSimPciDriver::BusyAnswers() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return busyAnswers_;
}

int CSimPciDriver::Loopback(int hardwareOutput) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return hardwareOutput >= 0 && hardwareOutput < kLoopbackOutputs
               ? loopback_[static_cast<std::size_t>(hardwareOutput)]
               : -1;
}

// Reads cells_ directly, since MixerCell would try to lock the mutex already held here.
void CSimPciDriver::PrintGains(std::FILE* out, int device) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (int c = 0; c < kCells; ++c) {
        const Cell& g = cells_[static_cast<std::size_t>(c)];
        if (g.set) std::fprintf(out, "gain %d cell %d %d\n", device, c, static_cast<int>(g.gain));
    }
}

int CSimPciDriver::WriteMixer(const std::uint8_t* request, std::uint32_t requestSize,
                              std::uint8_t* reply, std::uint32_t replySize,
                              std::uint32_t* returned) {
    if (requestSize < 8 || replySize < 4) return 0;
    // Busy is an answered request with a special reply word, not a failure. It is decided before
    // the cell is looked at, so nothing is stored and mixerWrites_ stays as it is.
    if (busyWrites_ != 0) {
        if (busyWrites_ > 0) --busyWrites_;
        ++busyAnswers_;
        PutWord(reply, 0, Card::kBusyReply);
        *returned = 4;
        return 1;
    }
    const std::uint32_t first = GetWord(request, 0);
    const std::uint32_t index = GetWord(request, 4);
    // Up to type 13 the cell number and a 16-bit value share the first word: 0x00128000 writes
    // 32768 to cell 18. The second word must be present but is not used. The loopback cells are
    // tested first, so a write there switches an output and stores no gain.
    if (type_ <= 13) {
        const std::uint32_t cell = first >> 16;
        const std::uint32_t value = first & 0xFFFF;
        if (cell >= Card::kPackedLoopbackCell &&
            cell < Card::kPackedLoopbackCell + static_cast<std::uint32_t>(Card::kPackedWidth)) {
            loopback_[cell - Card::kPackedLoopbackCell] = value != 0 ? 1 : 0;
        } else if (cell < static_cast<std::uint32_t>(kCells)) {
            cells_[cell] = Cell{true, static_cast<std::int32_t>(value)};
        } else {
            return 0;
        }
    } else if (type_ <= 18) {
        // Types 14 to 18 write two neighbouring cells at once, the low half going to the even one.
        // Index 3 with 0x40008000 sets cell 6 to 32768 and cell 7 to 16384, hence the limit of
        // kCells / 2.
        if (index >= static_cast<std::uint32_t>(kCells / 2)) return 0;
        cells_[2 * index] = Cell{true, static_cast<std::int32_t>(first & 0xFFFF)};
        cells_[2 * index + 1] = Cell{true, static_cast<std::int32_t>(first >> 16)};
    } else {
        if (index >= static_cast<std::uint32_t>(kCells)) return 0;
        // Later types use the whole word for one cell, so negative gains are possible: 0xFFFFFFFF
        // is stored as -1. The 16-bit layouts above give 0 to 65535.
        cells_[index] = Cell{true, static_cast<std::int32_t>(first)};
    }
    // Counts accepted requests, not cells: a pair counts once, and so does a loopback switch in
    // the packed layout.
    ++mixerWrites_;
    PutWord(reply, 0, 0);
    *returned = 4;
    return 1;
}

int CSimPciDriver::Levels(std::uint8_t* reply, std::uint32_t replySize,
                          std::uint32_t* returned) const {
    if (replySize < Card::kLevelSize) return 0;
    // A test tone of half full scale on every channel.
    std::memset(reply, 0, Card::kLevelSize);
    // Half of 2^31 is 0x40000000; the mask keeps the low eight bits of a peak zero. The divisor
    // below is very nearly 2^-63, so the sum is about 2^60.
    const auto peak = static_cast<std::uint32_t>(0.5 * std::ldexp(1.0, 31)) & 0x7FFFFF00u;
    const auto sum = static_cast<std::uint64_t>(0.125 / 1.084202430979492e-19);
    for (std::uint32_t row = 0; row < 3; ++row) {
        // Each of the three rows takes 12 bytes per channel, with the peaks ahead of the sums.
        // With 10 channels, row 1 would start at 120 and its sums at 160.
        std::uint8_t* peaks = reply + row * Card::kLevelChannels * 12;
        std::uint8_t* sums = peaks + Card::kLevelChannels * 4;
        for (std::uint32_t channel = 0; channel < Card::kLevelChannels; ++channel) {
            PutWord(peaks, channel * 4, peak);
            PutWord(sums, channel * 8, static_cast<std::uint32_t>(sum));
            PutWord(sums, channel * 8 + 4, static_cast<std::uint32_t>(sum >> 32));
        }
    }
    *returned = Card::kLevelSize;
    return 1;
}

int CSimPciDriver::Request(std::uint32_t code, const std::uint8_t* request,
                           std::uint32_t requestSize, std::uint8_t* reply, std::uint32_t replySize,
                           std::uint32_t* bytesReturned) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted before the code is looked at, so a request that then fails for another reason uses
    // up an answer too.
    if (answersLeft_ == 0) return 0;
    if (answersLeft_ > 0) --answersLeft_;
    switch (code) {
        case Card::kIoctlGetInfo: {
            const std::uint32_t n = std::min<std::uint32_t>(infoReplySize_, info_.size());
            if (replySize < n) return 0;
            std::memcpy(reply, info_.data(), n);
            *bytesReturned = n;
            return 1;
        }
        case Card::kIoctlGetLevels:
            // The request must have its full length, though its contents do not affect the reply.
            if (requestSize < 12) return 0;
            return Levels(reply, replySize, bytesReturned);
        case Card::kIoctlWriteMixer:
            return WriteMixer(request, requestSize, reply, replySize, bytesReturned);
        case Card::kIoctlSetLoopback: {
            if (requestSize < 8) return 0;
            const std::uint32_t output = GetWord(request, 0);
            if (output >= static_cast<std::uint32_t>(kLoopbackOutputs)) return 0;
            loopback_[output] = GetWord(request, 4) != 0 ? 1 : 0;
            *bytesReturned = 0;
            return 1;
        }
        case Card::kIoctlWriteRegister: {
            if (requestSize < 8 || replySize < 4) return 0;
            const std::uint32_t reg = GetWord(request, 0);
            std::uint32_t value = 0;
            // The reply carries the register's content: the name is read one character per
            // register, and other registers give 0. The cast to an unsigned byte keeps a character
            // above 0x7F from being sign-extended into the upper bits.
            if (reg >= Card::kNameRegister &&
                reg < Card::kNameRegister + static_cast<std::uint32_t>(Card::kNameLength)) {
                value = static_cast<std::uint8_t>(name_[reg - Card::kNameRegister]);
            }
            PutWord(reply, 0, value);
            *bytesReturned = 4;
            return 1;
        }
        default: return 0;
    }
}

}  // namespace sv::sim
