/*
 * Plays a PCIe card's driver in memory. Request is where the driver traffic enters: under mutex_
 * it picks a handler by request code and hands codes and registers the base class does not know to
 * the family hooks, through which CSimMadiVxDriver decodes mixer words and runs the serial
 * handshake. Setters change what later requests see, and getters return copies of what earlier
 * requests left behind. They take the same mutex, which is not recursive, so a hook that called
 * one of them would deadlock. Handlers return 1 for answered and 0 for failed.
 */
#include "simdev/madivx_driver.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

#include "device/families/madi_vx/card_io_zntxmvx.h"

namespace sv::sim {

using namespace sv::pcie_card;

namespace {

// Bits 16..30 of a command word are its address. Bit 31 is left out, so a word has the same
// address, or is a keep-alive, whether that bit is set or clear.
constexpr std::uint32_t kKeepAliveMask = 0x7FFF0000;
constexpr std::uint32_t kKeepAliveAddress = 0x3DFF0000;
// Very nearly 2^-55, the mean square that one unit of the 64-bit sum stands for: the default level
// of 0.125 becomes a sum of about 2^52.
constexpr double kMeanSquareScale = 2.7755582233075e-17;

// Every card gets a serial of its own, in the order the cards are made.
std::atomic<std::uint32_t> g_nextSerial{10000001};

// Requests whose reply is one unread word.
int Acknowledge(std::uint8_t* reply, std::uint32_t replySize, std::uint32_t* returned) {
    // A buffer too small for the word is no error here: the request still counts as answered, with
    // zero bytes returned.
    if (replySize >= 4) {
        StoreLe32(reply, 0);
        *returned = 4;
    } else {
        *returned = 0;
    }
    return 1;
}

}  // namespace

// The fine range runs from -16384 to 16383 in steps of 1, the coarse one from -131072 to 131064 in
// steps of 8. Unity, 32768, therefore needs the coarse bit: 0x9000 holds 0x1000 = 4096, and 4096 *
// 8 = 32768. A field of 0x7FFF has the sign bit 0x4000 set and gives 32767 - 32768 = -1.
std::int32_t GainOfField(std::uint32_t field) {
    std::int32_t value = static_cast<std::int32_t>(field & 0x7FFF);
    if ((value & 0x4000) != 0) value -= 0x8000;  // 15-bit two's complement
    return (field & 0x8000) != 0 ? value * 8 : value;
}

// ---- CSimPcieCardDriver -------------------------------------------------------------------

CSimPcieCardDriver::CSimPcieCardDriver(int levelChannels, std::uint32_t infoRegister)
    : levelChannels_(levelChannels), infoRegister_(infoRegister), levels_(kRows) {
    // The modulo keeps the number to eight digits, which fill serial_ exactly; the terminator
    // stays behind in text. The first card made gets "10000001".
    char text[16];
    std::snprintf(text, sizeof(text), "%08u", g_nextSerial.fetch_add(1) % 100000000u);
    std::memcpy(serial_.data(), text, serial_.size());
}

// Goes out near the end of the next levels reply, whichever group that request asks for; the port
// status travels with it.
void CSimPcieCardDriver::SetRate(std::uint32_t hz) {
    std::lock_guard<std::mutex> lock(mutex_);
    rateHz_ = hz;
}

void CSimPcieCardDriver::SetPortStatus(std::uint32_t word) {
    std::lock_guard<std::mutex> lock(mutex_);
    portStatus_ = word;
}

void CSimPcieCardDriver::SetLevel(int row, int channel, double meanSquare, double peak, int over) {
    // Channels outside the card's range are ignored. levelChannels_ does not change after
    // construction, so it can be read before locking; it must not exceed the 200 entries a row
    // holds. The row is the storage row, which Levels maps from the group number in the request.
    if (row < 0 || row >= kRows || channel < 0 || channel >= levelChannels_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    levels_[static_cast<std::size_t>(row)][static_cast<std::size_t>(channel)] =
        Level{meanSquare, peak, over};
}

// Appends, so words queued by earlier calls go out first.
void CSimPcieCardDriver::SendWordsToMixer(const std::vector<std::uint32_t>& words) {
    std::lock_guard<std::mutex> lock(mutex_);
    wordsToMixer_.insert(wordsToMixer_.end(), words.begin(), words.end());
}

// Text beyond eight characters is cut, and a null pointer leaves eight blanks. No terminator is
// stored.
void CSimPcieCardDriver::SetSerial(const char* text) {
    std::lock_guard<std::mutex> lock(mutex_);
    serial_.fill(' ');
    for (std::size_t i = 0; i < serial_.size() && text != nullptr && text[i] != '\0'; ++i)
        serial_[i] = static_cast<std::uint8_t>(text[i]);
}

// Takes precedence over the info register and the family's own registers, and replies with four
// bytes even where the family would send eight. A register set to fail still fails.
void CSimPcieCardDriver::SetRegister(std::uint32_t reg, std::uint32_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    forcedRegisters_[reg] = value;
}

void CSimPcieCardDriver::FailRegister(std::uint32_t reg) {
    std::lock_guard<std::mutex> lock(mutex_);
    failingRegisters_.insert(reg);
}

// Lowers just the byte count reported at the end of Request; the handler has by then written its
// full reply to the buffer. A limit of 0 gives an answered request without data.
void CSimPcieCardDriver::LimitReplies(std::uint32_t code, std::uint32_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    replyLimits_[code] = bytes;
}

void CSimPcieCardDriver::FailRequests(std::uint32_t code, bool fail) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fail) {
        failingCodes_.insert(code);
    } else {
        failingCodes_.erase(code);
    }
}

std::vector<std::uint32_t> CSimPcieCardDriver::ReceivedWords() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return receivedWords_;
}

void CSimPcieCardDriver::ClearReceivedWords() {
    std::lock_guard<std::mutex> lock(mutex_);
    receivedWords_.clear();
}

std::map<std::uint32_t, std::uint32_t> CSimPcieCardDriver::LastWords() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return lastWords_;
}

bool CSimPcieCardDriver::Loopback(int output) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return loopback_.count(output) != 0;
}

// Reads that were made to fail are counted too, since ReadRegister counts before it looks for a
// reason to fail.
int CSimPcieCardDriver::RegisterReads(std::uint32_t reg) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = registerReads_.find(reg);
    return it != registerReads_.end() ? it->second : 0;
}

std::vector<std::array<std::uint32_t, 2>> CSimPcieCardDriver::RegisterWrites() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return registerWrites_;
}

// Must be called without mutex_ held, because LastWords locks it. The loop then runs over a copy,
// so requests may go on during printing.
void CSimPcieCardDriver::PrintReceived(int device, std::FILE* out) const {
    for (const auto& [address, word] : LastWords())
        std::fprintf(out, "word %d 0x%04X 0x%08X\n", device, address, word);
}

int CSimPcieCardDriver::FamilyRequest(std::uint32_t, const std::uint8_t*, std::uint32_t,
                                      std::uint8_t*, std::uint32_t, std::uint32_t*) {
    return 0;
}

// Here 0 means that the register is not the family's, not that the read failed: ReadRegister then
// answers with a zero word.
int CSimPcieCardDriver::FamilyRegister(std::uint32_t, std::uint8_t*, std::uint32_t*) {
    return 0;
}

// The reply holds one 64-bit sum per channel, then one 32-bit peak per channel, then rate and port
// status. For 10 channels that is 128 bytes: sums from 0, peaks from 80, rate at 120, status at
// 124. Group 0 asks for the last two words alone, 8 bytes.
int CSimPcieCardDriver::Levels(const std::uint8_t* request, std::uint32_t requestSize,
                               std::uint8_t* reply, std::uint32_t replySize,
                               std::uint32_t* returned) const {
    if (requestSize < 8) return 0;
    const std::uint32_t group = LoadLe32(request);
    if (group > 5) return 0;
    const auto channels = static_cast<std::uint32_t>(levelChannels_);
    const std::uint32_t size = group == 0 ? 8 : channels * 12 + 8;
    if (replySize < size) return 0;
    std::memset(reply, 0, size);
    if (group != 0) {
        // Groups 1 to 5 do not follow the storage order: group 3 reads row 4 and group 5 reads row
        // 2. The entry for group 0 is a filler that the test above keeps from being used as an
        // index.
        static constexpr int kGroupRow[6] = {-1, 0, 1, 4, 3, 2};
        const auto& row = levels_[static_cast<std::size_t>(kGroupRow[group])];
        for (std::uint32_t c = 0; c < channels; ++c) {
            const Level& level = row[c];
            const auto sum = static_cast<std::uint64_t>(
                static_cast<std::int64_t>(std::llround(level.meanSquare / kMeanSquareScale)));
            StoreLe32(reply + c * 8, static_cast<std::uint32_t>(sum));
            StoreLe32(reply + c * 8 + 4, static_cast<std::uint32_t>(sum >> 32));
            // Full scale is 2^27, so 0.5 becomes 0x04000000. The clamp at 31 keeps the product at
            // 0xF8000000 or below; 32 would no longer fit in 32 bits. The low four bits are given
            // up to carry the over bits.
            const double peak = std::clamp(level.peak, 0.0, 31.0) * std::ldexp(1.0, 27);
            StoreLe32(reply + channels * 8 + c * 4,
                      (static_cast<std::uint32_t>(peak) & ~0xFu) |
                          (static_cast<std::uint32_t>(level.over) & 0xF));
        }
    }
    StoreLe32(reply + size - 8, rateHz_);
    StoreLe32(reply + size - 4, portStatus_);
    *returned = size;
    return 1;
}

// Sends as many whole words as fit and removes them from the queue, so the rest wait for the next
// read. With five words queued and a 12-byte buffer, three go out and two stay. An empty queue is
// answered with zero bytes, not with a failure.
int CSimPcieCardDriver::ReadWords(std::uint8_t* reply, std::uint32_t replySize,
                                  std::uint32_t* returned) {
    const std::size_t count = std::min<std::size_t>(wordsToMixer_.size(), replySize / 4);
    for (std::size_t i = 0; i < count; ++i)
        StoreLe32(reply + i * 4, wordsToMixer_[i]);
    wordsToMixer_.erase(wordsToMixer_.begin(),
                        wordsToMixer_.begin() + static_cast<std::ptrdiff_t>(count));
    *returned = static_cast<std::uint32_t>(count * 4);
    return 1;
}

int CSimPcieCardDriver::ReadRegister(const std::uint8_t* request, std::uint32_t requestSize,
                                     std::uint8_t* reply, std::uint32_t replySize,
                                     std::uint32_t* returned) {
    if (requestSize < 4) return 0;
    const std::uint32_t reg = LoadLe32(request);
    ++registerReads_[reg];
    if (failingRegisters_.count(reg) != 0) return 0;
    // Eight bytes is the largest value a family may write here. The size stays 4 unless
    // FamilyRegister changes it.
    std::uint8_t value[8] = {};
    std::uint32_t size = 4;
    // The order matters: a forced value keeps FamilyRegister from being called, so reading a
    // forced status register does not use up a busy reading.
    const auto forced = forcedRegisters_.find(reg);
    if (forced != forcedRegisters_.end()) {
        StoreLe32(value, forced->second);
    } else if (reg == kPcieInfoRegister) {
        StoreLe32(value, infoRegister_);
    } else if (!FamilyRegister(reg, value, &size)) {
        StoreLe32(value, 0);
    }
    if (replySize < size) return 0;
    std::memcpy(reply, value, size);
    *returned = size;
    return 1;
}

int CSimPcieCardDriver::Request(std::uint32_t code, const std::uint8_t* request,
                                std::uint32_t requestSize, std::uint8_t* reply,
                                std::uint32_t replySize, std::uint32_t* bytesReturned) {
    // Held for the whole request, so the family hooks run under it and a test sees a request's
    // effects either completely or not at all.
    std::lock_guard<std::mutex> lock(mutex_);
    if (failingCodes_.count(code) != 0) return 0;
    int answered = 0;
    switch (code) {
        case IOCTL_CARD_GET_LEVELS:
            answered = Levels(request, requestSize, reply, replySize, bytesReturned);
            break;
        case IOCTL_CARD_READ_WORDS: answered = ReadWords(reply, replySize, bytesReturned); break;
        case IOCTL_CARD_WRITE_WORDS:
            // One request may carry several words; one to three bytes left over at the end are
            // ignored.
            for (std::uint32_t i = 0; i + 4 <= requestSize; i += 4) {
                const std::uint32_t word = LoadLe32(request + i);
                // The log stops growing at kMaxWords, while lastWords_ keeps being updated.
                // Keep-alives enter the log but not the map. A word 0x80051234 is stored under
                // address 0x0005 with its bit 31 intact.
                if (receivedWords_.size() < kMaxWords) receivedWords_.push_back(word);
                if ((word & kKeepAliveMask) != kKeepAliveAddress) {
                    lastWords_[(word & kKeepAliveMask) >> 16] = word;
                }
            }
            answered = Acknowledge(reply, replySize, bytesReturned);
            break;
        case IOCTL_CARD_SET_LOOPBACK: {
            if (requestSize < 8) return 0;
            const auto output = static_cast<int>(LoadLe32(request));
            if (LoadLe32(request + 4) != 0) {
                loopback_.insert(output);
            } else {
                loopback_.erase(output);
            }
            *bytesReturned = 0;
            answered = 1;
            break;
        }
        case IOCTL_CARD_READ_REGISTER:
            answered = ReadRegister(request, requestSize, reply, replySize, bytesReturned);
            break;
        case IOCTL_CARD_WRITE_REGISTER:
            if (requestSize < 8) return 0;
            // Recorded before the family sees it, so writes to registers without a meaning here
            // can be checked as well.
            registerWrites_.push_back({LoadLe32(request), LoadLe32(request + 4)});
            FamilyRegisterWrite(LoadLe32(request), LoadLe32(request + 4));
            *bytesReturned = 0;
            answered = 1;
            break;
        default:
            answered = FamilyRequest(code, request, requestSize, reply, replySize, bytesReturned);
            break;
    }
    // A failed handler may have left *bytesReturned unset, so the limit is applied to answered
    // requests alone.
    const auto limit = replyLimits_.find(code);
    if (answered != 0 && limit != replyLimits_.end()) {
        *bytesReturned = std::min(*bytesReturned, limit->second);
    }
    return answered;
}

// ---- CSimMadiVxDriver ---------------------------------------------------------------------

CSimMadiVxDriver::CSimMadiVxDriver(int type)
    : CSimPcieCardDriver(kMadiVxLevelChannels, (type == 8 ? 2u : 1u) << 24) {}

// Takes effect with the next serial request; a countdown already running goes on unchanged. Zero
// makes the serial ready at once.
void CSimMadiVxDriver::SetSerialBusyReads(int readings) {
    std::lock_guard<std::mutex> lock(mutex_);
    busyReads_ = readings;
}

CSimMadiVxDriver::Node CSimMadiVxDriver::NodeState(int node) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return node >= 0 && node < kNodes ? nodes_[static_cast<std::size_t>(node)] : Node{};
}

CSimMadiVxDriver::OutputGain CSimMadiVxDriver::Output(int output) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return output >= 0 && output < kOutputs ? outputs_[static_cast<std::size_t>(output)]
                                            : OutputGain{};
}

int CSimMadiVxDriver::MixerRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mixerRequests_;
}

std::size_t CSimMadiVxDriver::MixerWords() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mixerWords_;
}

int CSimMadiVxDriver::BadParityWords() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return badParity_;
}

// The base call, NodeState and Output lock one after another, so this must run without mutex_
// held, and requests arriving in between can show up in part of the list.
void CSimMadiVxDriver::PrintReceived(int device, std::FILE* out) const {
    CSimPcieCardDriver::PrintReceived(device, out);
    for (int n = 0; n < kNodes; ++n) {
        const Node node = NodeState(n);
        if (node.gainSet && node.route != kUnassigned) {
            std::fprintf(out, "gain %d node %d %d route %u\n", device, n,
                         static_cast<int>(node.gain), static_cast<unsigned>(node.route));
        }
    }
    for (int o = 0; o < kOutputs; ++o) {
        const OutputGain gain = Output(o);
        if (gain.set) std::fprintf(out, "gain %d output %d %d\n", device, o, gain.gain);
    }
}

// Splits a word by its upper bits into an output gain, a node route or a node gain. As a node
// word, 0x800A9000 has five bits set, so its parity is odd; without bit 31 it is 0x000A9000, node
// 5 (0x000A0000 >> 17), and the gain field 0x9000 sets unity.
void CSimMadiVxDriver::TakeMixerWord(std::uint32_t word) {
    ++mixerWords_;
    // A word with even parity is counted but still takes effect.
    if ((std::popcount(word) & 1) == 0) ++badParity_;
    const std::uint32_t w = word & 0x7FFFFFFF;
    // Tested first, because the node decoding below would accept an output word too. The eight
    // index bits cover exactly the kOutputs entries, as the twelve node bits below cover kNodes,
    // so neither index needs a range check.
    if ((w >> 24) == (kMadiVxOutputGainBase >> 8)) {
        outputs_[(w >> 16) & 0xFF] = OutputGain{true, GainOfField(w & 0xFFFF)};
        return;
    }
    Node& node = nodes_[(w >> 17) & 0xFFF];
    // Route and gain arrive in separate words and in either order; gainSet records that the gain
    // half has come.
    if ((w & 0x40000000) != 0) {
        node.route = w & kMadiVxRouteMask;
    } else {
        node.gain = GainOfField(w & 0xFFFF);
        node.gainSet = true;
    }
}

int CSimMadiVxDriver::FamilyRequest(std::uint32_t code, const std::uint8_t* request,
                                    std::uint32_t requestSize, std::uint8_t* reply,
                                    std::uint32_t replySize, std::uint32_t* returned) {
    if (code != IOCTL_CARD_WRITE_MIXER) return 0;
    ++mixerRequests_;
    for (std::uint32_t i = 0; i + 4 <= requestSize; i += 4)
        TakeMixerWord(LoadLe32(request + i));
    return Acknowledge(reply, replySize, returned);
}

int CSimMadiVxDriver::FamilyRegister(std::uint32_t reg, std::uint8_t* value, std::uint32_t* size) {
    if (reg == kMadiVxSerialStatusRegister) {
        std::uint32_t status = 0x00001234;  // other bits of the register, never all ones
        // Each reading uses up one busy answer. With busyReads_ at 2, the first two readings after
        // a request show busy and the third shows ready.
        if (busyLeft_ > 0) {
            --busyLeft_;
            status |= kMadiVxSerialBusy;
        }
        StoreLe32(value, status);
        *size = 4;
        return 1;
    }
    if (reg == kMadiVxSerialRegister) {
        std::memcpy(value, Serial().data(), 8);
        *size = 8;
        return 1;
    }
    return 0;
}

// Any other value leaves the countdown alone. A repeated request starts it again from the full
// number.
void CSimMadiVxDriver::FamilyRegisterWrite(std::uint32_t reg, std::uint32_t value) {
    if (reg == kMadiVxSerialRequestRegister && value == kMadiVxSerialRequest)
        busyLeft_ = busyReads_;
}

}  // namespace sv::sim
