/*
 * Plays the device's side of the USB 3 family's requests on plain memory. Request holds one mutex
 * while it hands out status, level blocks and queued words, or stores node records, parameters and
 * command words; the public setters and getters reach the same state under that mutex. Mixer
 * settings arrive in two ways, as node records in a block or as packed command words, and both end
 * in the same node pool. Some command words queue a report, which the mixer collects through later
 * word reads. The type decides the position of the rate code, the shape of the level blocks and
 * the words understood.
 */
#include "simdev/usb3_driver.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "device/command_words.h"
#include "device/families/usb2/card_io_usb2.h"
#include "device/families/usb3/card_io_usb3.h"
#include "device/families/usb3/usb3_words.h"

namespace sv::sim {
namespace {

// The blocks are little-endian byte by byte, so offsets need no alignment. GetWord is the exact
// inverse.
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

// Marks a register never written. It lies outside the 16-bit range, so no stored value, not even
// -1 or 0x7FFF, can be mistaken for it.
constexpr std::int32_t kNoValue = 0x7FFFFFFF;
// Marks a crosspoint never written. Mix words carry 11-bit signed values, -1024..1023, so they
// cannot produce it.
constexpr std::int16_t kNoMix = 0x7FFF;
// The register word that carries the device's reported state in its top two bits (device
// information, register 3).
constexpr std::uint32_t kStateAddress = 409 * 38 + 3;
// The Lumbrix Pro keeps parameters 0..3 as its state block B words.
constexpr std::uint32_t kParamBlockOffsets[4] = {80, 84, 96, 100};

// The two kinds of one crosspoint lie side by side, then come the outputs of a channel, then the
// next channel. Channel 0, output 1, kind 1 is entry 3. Callers check the ranges first, since an
// output too large would land on another channel's entry.
std::size_t MixIndex(int channel, int output, int kind) {
    return (static_cast<std::size_t>(channel) * CSimUsb3Driver::kOutputs +
            static_cast<std::size_t>(output)) *
               2 +
           static_cast<std::size_t>(kind);
}

}  // namespace

// The tables start with their "never written" marks, so a getter can tell an untouched entry from
// one set to 0. The DSP state exists for type 28 alone; elsewhere dsp_ stays null and is tested
// before use.
CSimUsb3Driver::CSimUsb3Driver(int type, int)
    : type_(type),
      usb2_(type == 9 || type == 29),
      levels_(5),
      nodes_(kNodes),
      registers_(kRegisters, kNoValue),
      mix_(static_cast<std::size_t>(kChannels) * kOutputs * 2, kNoMix) {
    PutWord(status_.data(), kUsb3StatusState, 6);
    PutWord(status_.data(), kUsb3StatusKeyWord, 0xFFFFFFFF);
    // Called without the lock, as it does not take it; SetRateIndex below locks for itself.
    DefaultLevelOrder();
    // A test tone of half full scale on every channel.
    for (auto& row : levels_) {
        for (Level& level : row)
            level = Level{0.125, 0.5, 0};
    }
    SetRateIndex(2);  // 48 kHz
    if (type == 28) dsp_ = std::make_unique<CSimDspState>(type, DefaultDspFirmware(type));
}

// Which group and sub-block each level reply carries, as the device cycles through them on its
// connection.
void CSimUsb3Driver::DefaultLevelOrder() {
    // The cycle has 30 replies over USB 2 and 15 over USB 3 for most types. Type 28 needs fewer:
    // 15 over USB 2, where it leaves out sub-blocks 3, 4 and 6, and 8 over USB 3.
    const bool qxPlus = type_ == 28;
    levelOrder_.clear();
    nextLevel_ = 0;
    for (std::uint32_t group = 1; group <= 5; ++group) {
        if (usb2_) {
            for (std::uint32_t sub = 1; sub <= 6; ++sub) {
                if (!qxPlus || sub == 1 || sub == 2 || sub == 5)
                    levelOrder_.push_back({group, sub});
            }
        } else {
            for (std::uint32_t sub = 1; sub <= (qxPlus ? 1u : 3u); ++sub)
                levelOrder_.push_back({group, sub});
        }
    }
    // Over USB 3 the peaks of type 28 come in three extra replies after the five with mean
    // squares. Levels packs a second row into those of groups 1 and 3, so three replies cover all
    // five rows.
    if (qxPlus && !usb2_) levelOrder_.insert(levelOrder_.end(), {{1, 3}, {3, 3}, {5, 3}});
}

// Rebuilds the level order, so an order given through SetLevelOrder is lost; call that one
// afterwards.
void CSimUsb3Driver::SetUsb2Connection(bool usb2) {
    std::lock_guard<std::mutex> lock(mutex_);
    usb2_ = usb2;
    DefaultLevelOrder();
}

void CSimUsb3Driver::SetStateCode(std::uint32_t state) {
    SetStatusWord(kUsb3StatusState, state);
}

void CSimUsb3Driver::SetRateIndex(int index) {
    // An index outside 0..8 leaves the rate as it was.
    if (index < 0 || index > 8) return;
    std::lock_guard<std::mutex> lock(mutex_);
    // The codes skip 3 and 7, so the index cannot be used directly: index 5 is code 6.
    static constexpr std::uint32_t kCode[9] = {0, 1, 2, 4, 5, 6, 8, 9, 10};
    if (type_ == 30) {
        // The AVB Unit has no 64 and 128 kHz.
        static constexpr int kAvbCode[9] = {0, 1, 2, -1, 3, 4, -1, 5, 6};
        // The unit keeps its former rate when asked for one it lacks.
        if (kAvbCode[index] < 0) return;
        const std::uint32_t word = GetWord(status_.data(), kUsb3StatusRate);
        PutWord(status_.data(), kUsb3StatusRate,
                (word & ~7u) | static_cast<std::uint32_t>(kAvbCode[index]));
    } else if (type_ == 28) {
        // Only the place of the code differs between the types. For index 5, type 28 stores 6 << 3
        // = 0x30 in the extra word, the other types 6 << 20 = 0x00600000 in the rate word, and
        // type 30 its own code 4 in the low three bits.
        const std::uint32_t word = GetWord(status_.data(), kUsb3StatusExtra);
        PutWord(status_.data(), kUsb3StatusExtra,
                (word & ~(0xFu << 3)) | (kCode[static_cast<std::size_t>(index)] << 3));
    } else {
        const std::uint32_t word = GetWord(status_.data(), kUsb3StatusRate);
        PutWord(status_.data(), kUsb3StatusRate,
                (word & ~(0xFu << 20)) | (kCode[static_cast<std::size_t>(index)] << 20));
    }
}

void CSimUsb3Driver::SetStatusWord(int offset, std::uint32_t value) {
    if (offset < 0 || offset + 4 > static_cast<int>(kStatusSize)) return;
    std::lock_guard<std::mutex> lock(mutex_);
    PutWord(status_.data(), static_cast<std::uint32_t>(offset), value);
}

std::uint32_t CSimUsb3Driver::StatusWord(int offset) const {
    if (offset < 0 || offset + 4 > static_cast<int>(kStatusSize)) return 0;
    std::lock_guard<std::mutex> lock(mutex_);
    return GetWord(status_.data(), static_cast<std::uint32_t>(offset));
}

bool CSimUsb3Driver::SetMadiFrame(int port, int channels) {
    // Ports count from 1. Any other port or channel count changes nothing and returns false.
    if (port < 1 || port > 3 || (channels != 56 && channels != 64)) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // The 56-channel frame: the port's first bit set and its second clear.
    const std::uint32_t first = 0x4u << (port - 1);
    // Each port has its own bit pair, shifted by its number: 0x4 and 0x2000 for port 1, 0x10 and
    // 0x8000 for port 3. Both are cleared first, so the 64-channel frame is the state with neither
    // set.
    const std::uint32_t second = 0x2000u << (port - 1);
    std::uint32_t word = GetWord(status_.data(), kUsb3StatusPorts) & ~(first | second);
    if (channels == 56) word |= first;
    PutWord(status_.data(), kUsb3StatusPorts, word);
    return true;
}

void CSimUsb3Driver::SetPortCountBits(std::uint32_t bits) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint32_t word = GetWord(status_.data(), kUsb3StatusExtra) & ~(3u << 23);
    // Takes bits 18 and 19 of the argument and moves them to bits 23 and 24 of the status word, so
    // 0x40000 becomes 0x800000. Other bits of the argument are ignored.
    PutWord(status_.data(), kUsb3StatusExtra, word | ((bits & 0xC0000) << 5));
}

void CSimUsb3Driver::SetModeBit(bool on) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::uint32_t word = GetWord(status_.data(), kUsb3StatusExtra) & ~kUsb3ModeBit;
    PutWord(status_.data(), kUsb3StatusExtra, word | (on ? kUsb3ModeBit : 0));
}

void CSimUsb3Driver::PressKey(std::int32_t keyWord) {
    SetStatusWord(kUsb3StatusKeyWord, static_cast<std::uint32_t>(keyWord));
}

void CSimUsb3Driver::SetLevel(int row, int channel, double meanSquare, double peak, int over) {
    if (row < 0 || row >= 5 || channel < 0 || channel >= kChannels) return;
    std::lock_guard<std::mutex> lock(mutex_);
    levels_[static_cast<std::size_t>(row)][static_cast<std::size_t>(channel)] =
        Level{meanSquare, peak, over};
}

void CSimUsb3Driver::SetStatusShortBy(std::uint32_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Limited to the block size, because Status subtracts it from an unsigned number that would
    // otherwise wrap to a huge length.
    statusShortBy_ = std::min(bytes, kStatusSize);
}

void CSimUsb3Driver::SendWordsToMixer(const std::vector<std::uint32_t>& words) {
    std::lock_guard<std::mutex> lock(mutex_);
    wordsToMixer_.insert(wordsToMixer_.end(), words.begin(), words.end());
}

// Levels cycles through these pairs of group and sub-block from the first one on. An empty list
// makes it refuse requests, and pairs the device does not have yield replies without levels.
void CSimUsb3Driver::SetLevelOrder(
    const std::vector<std::pair<std::uint32_t, std::uint32_t>>& order) {
    std::lock_guard<std::mutex> lock(mutex_);
    levelOrder_ = order;
    nextLevel_ = 0;
}

void CSimUsb3Driver::SetLevelShortBy(std::uint32_t bytes) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Shortens only the length that Levels reports; the caller's buffer must still hold a full
    // block.
    levelShortBy_ = std::min(bytes, kLevelSize);
}

void CSimUsb3Driver::SetReportedState(int state) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only the low two bits are sent, in answer to the connection counter. A negative state keeps
    // the device silent.
    reportedState_ = state;
}

CSimUsb3Driver::Node CSimUsb3Driver::NodeAt(int node) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return node >= 0 && node < kNodes ? nodes_[static_cast<std::size_t>(node)] : Node{};
}

int CSimUsb3Driver::AssignedNodes() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(
        std::count_if(nodes_.begin(), nodes_.end(), [](const Node& n) { return n.assigned; }));
}

bool CSimUsb3Driver::RouteGain(std::uint32_t route, int* gain) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Searches in node order and takes the first assigned node with this route, so a duplicate
    // further on is not seen. The stored gain is the raw field and is converted here; without a
    // match *gain is left alone.
    for (const Node& node : nodes_) {
        if (!node.assigned || node.route != route) continue;
        if (gain != nullptr) *gain = Usb3GainOfField(node.gain);
        return true;
    }
    return false;
}

CSimUsb3Driver::OutputGain CSimUsb3Driver::OutputGainOf(int output) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return output >= 0 && output < kOutputs ? outputGains_[static_cast<std::size_t>(output)]
                                            : OutputGain{};
}

bool CSimUsb3Driver::Loopback(int output) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return output >= 0 && output < kOutputs && loopback_[static_cast<std::size_t>(output)];
}

bool CSimUsb3Driver::HasParam(int index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return index >= 0 && index < kParams && paramSet_[static_cast<std::size_t>(index)];
}

std::uint32_t CSimUsb3Driver::Param(int index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return index >= 0 && index < kParams ? params_[static_cast<std::size_t>(index)] : 0;
}

std::array<std::uint8_t, 64> CSimUsb3Driver::LastBlockEx() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return blockEx_;
}

std::uint32_t CSimUsb3Driver::ControlRequest() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return control_;
}

std::vector<std::uint32_t> CSimUsb3Driver::ReceivedWords() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return receivedWords_;
}

void CSimUsb3Driver::ClearReceivedWords() {
    std::lock_guard<std::mutex> lock(mutex_);
    receivedWords_.clear();
}

bool CSimUsb3Driver::Register(int address, std::int16_t* value) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (address < 0 || address >= kRegisters) return false;
    const std::int32_t v = registers_[static_cast<std::size_t>(address)];
    // False means that no command word has written this address; a register set to 0 returns true.
    if (v == kNoValue) return false;
    if (value != nullptr) *value = static_cast<std::int16_t>(v);
    return true;
}

bool CSimUsb3Driver::DeviceMix(int channel, int output, int kind, int* value) const {
    // The ranges must be checked before the index is formed, because the table is flat and a wrong
    // output could fall inside it.
    std::lock_guard<std::mutex> lock(mutex_);
    if (channel < 0 || channel >= kChannels || output < 0 || output >= kOutputs || kind < 0 ||
        kind > 1)
        return false;
    const std::int16_t v = mix_[MixIndex(channel, output, kind)];
    if (v == kNoMix) return false;
    if (value != nullptr) *value = v;
    return true;
}

int CSimUsb3Driver::MixReportsSent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mixReports_;
}

int CSimUsb3Driver::SettingsReportsSent() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settingsReports_;
}

int CSimUsb3Driver::NodeRecordRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return nodeRequests_;
}

int CSimUsb3Driver::StatusReads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return statusReads_;
}

int CSimUsb3Driver::LevelReads() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return levelReads_;
}

// ---- Requests ------------------------------------------------------------------------------

int CSimUsb3Driver::Status(std::uint8_t* reply, std::uint32_t replySize, std::uint32_t* returned) {
    // The buffer must hold the full block even when a short reply has been set up.
    if (replySize < kStatusSize) return 0;
    ++statusReads_;
    const std::uint32_t size = kStatusSize - statusShortBy_;
    std::memcpy(reply, status_.data(), size);
    *returned = size;
    return 1;
}

int CSimUsb3Driver::Levels(std::uint8_t* reply, std::uint32_t replySize, std::uint32_t* returned) {
    if (replySize < kLevelSize || levelOrder_.empty()) return 0;
    ++levelReads_;
    std::memset(reply, 0, kLevelSize);
    // The position moves on by one with each answered read, whatever the request asked for.
    const auto [group, sub] = levelOrder_[nextLevel_++ % levelOrder_.size()];
    // Groups and sub-blocks the device does not have carry no data, only their numbers.
    static constexpr int kRowOfGroup[6] = {0, 0, 1, 4, 3, 2};
    // A test may order a group beyond 5. It must not index the table, so row 0 stands in; known is
    // then false and nothing of that row is sent.
    const auto& row = levels_[static_cast<std::size_t>(group < 6 ? kRowOfGroup[group] : 0)];
    const bool known = group >= 1 && group <= 5 && sub >= 1 && sub <= (usb2_ ? 6u : 3u);
    // Channel first goes to the start of the block, and channels past kChannels stay 0. A mean
    // square of 0.125 becomes about 2^52, which is why each sum takes two words.
    const auto meanSquares = [&](const std::array<Level, kChannels>& from, int first, int end) {
        for (int c = first; c < std::min(end, kChannels); ++c) {
            const auto sum = static_cast<std::uint64_t>(
                from[static_cast<std::size_t>(c)].meanSquare / 2.7755582233075e-17);
            const auto offset = static_cast<std::uint32_t>((c - first) * 8);
            PutWord(reply, offset, static_cast<std::uint32_t>(sum));
            PutWord(reply, offset + 4, static_cast<std::uint32_t>(sum >> 32));
        }
    };
    const auto peaks = [&](const std::array<Level, kChannels>& from, std::uint32_t at, int first,
                           int end) {
        for (int c = first; c < std::min(end, kChannels); ++c) {
            const Level& level = from[static_cast<std::size_t>(c)];
            // The limit keeps the conversion within 32 bits, as a peak of 32.0 or more would reach
            // 2^32. The low four bits are cleared for the over bits.
            const double scaled = std::min(level.peak * std::ldexp(1.0, 27), 4294967295.0);
            PutWord(reply, at + static_cast<std::uint32_t>((c - first) * 4),
                    (static_cast<std::uint32_t>(scaled) & ~0xFu) |
                        (static_cast<std::uint32_t>(level.over) & 0xF));
        }
    };
    if (known && usb2_) {
        // Over USB 2 a sub-block fills at most 512 bytes: 64 sums of 8 bytes or 128 peaks of 4.
        // Sub-block 3 holds the sums of channels 128..191, sub-block 6 the peaks of channels
        // 128..255 as far as they exist.
        if (sub <= 4) meanSquares(row, 64 * static_cast<int>(sub - 1), 64 * static_cast<int>(sub));
        if (sub >= 5)
            peaks(row, 0, 128 * static_cast<int>(sub - 5), 128 * static_cast<int>(sub - 4));
    } else if (known && sub <= 2) {
        // Over USB 3 twice as many sums fit, 128 in 1024 bytes, so sub-blocks 1 and 2 do the work
        // of four.
        meanSquares(row, 128 * static_cast<int>(sub - 1), 128 * static_cast<int>(sub));
    } else if (known && type_ != 28) {
        peaks(row, 0, 0, kChannels);
    } else if (known) {
        peaks(row, 0, 0, 96);
        // Group 1 also carries the row of group 2, and group 3 that of group 4. The first 96 peaks
        // end at byte 384, so the second set at 512 does not touch them.
        if (group == 1 || group == 3) peaks(levels_[group == 1 ? 1 : 3], 512, 0, 96);
    }
    // Both numbers are written even for an unknown pair, so the reader can tell which reply it
    // got.
    PutWord(reply, 1024, sub);
    PutWord(reply, 1028, group);
    *returned = kLevelSize - levelShortBy_;
    return 1;
}

// Node records, 16 bytes each: {node, gain, route, kind}. A request with a record the device
// cannot hold (a node beyond its pool, an output it does not have) is refused whole.
int CSimUsb3Driver::NodeRecords(const std::uint8_t* request, std::uint32_t requestSize) {
    // A 40-byte request holds two and a half records and is refused, as is an empty one.
    if (requestSize == 0 || requestSize % kUsb3NodeRecordBytes != 0) return 0;
    // The first pass only checks, so a bad record at the end cannot leave the earlier ones
    // applied.
    for (std::uint32_t at = 0; at < requestSize; at += kUsb3NodeRecordBytes) {
        const std::uint32_t kind = GetWord(request, at + 12);
        // An output gain names its output in the route word; a node record is indexed by its first
        // word.
        const std::uint32_t index =
            kind == kUsb3RecordOutputGain ? GetWord(request, at + 8) : GetWord(request, at);
        if (kind > 1 || index >= (kind == 1 ? static_cast<std::uint32_t>(kOutputs) : kNodes))
            return 0;
    }
    // Counts accepted requests, not the records in them.
    ++nodeRequests_;
    for (std::uint32_t at = 0; at < requestSize; at += kUsb3NodeRecordBytes) {
        const std::uint32_t gain = GetWord(request, at + 4);
        const std::uint32_t route = GetWord(request, at + 8);
        if (GetWord(request, at + 12) == kUsb3RecordOutputGain) {
            outputGains_[route] = OutputGain{true, gain & 0xFFFF};
            continue;
        }
        Node& node = nodes_[GetWord(request, at)];
        // Clearing takes both special values together. The node then counts as written but
        // unassigned, with gain 0, which differs from a node never touched. A record with just the
        // unassigned bit keeps its gain.
        const bool cleared = gain == kUsb3ClearedGain && route == kUsb3ClearedRoute;
        node.set = true;
        node.assigned = !cleared && (route & kUsb3RouteUnassigned) == 0;
        node.gain = cleared ? 0 : gain & 0xFFFF;
        node.route = route & kUsb3RouteMask;
    }
    return 1;
}

// What the device does with a command word (parity bit stripped). Register words are kept by
// address; the Lumbrix KT also takes node words, keeps the mix words as its own mix, and answers
// the mix-report request and the connection counter.
void CSimUsb3Driver::CommandWord(std::uint32_t word) {
    // The DSP state gets the word as it arrived, before the parity bit is removed.
    if (dsp_) dsp_->OnWordFromMixer(word);
    word &= ~kParityBit;
    // The top four bits choose the kind of word: below 4 a register, 4 or 5 a node's route, 6 a
    // node's gain, 7 a mix value.
    const std::uint32_t top = word >> 28;
    if (type_ == 8 && (top == 4 || top == 5)) {
        // The lowest bit of the top four belongs to the node number, which is why 4 and 5 are one
        // kind: 0x50020005 means node 2049 with route 5.
        const std::uint32_t node = (word >> 17) & 0x1FFF;
        if (node >= kNodes) return;
        Node& n = nodes_[node];
        n.set = true;
        n.assigned = true;
        // Eight bits count blocks of 512 and nine bits the place within one: 3 and 5 give 3 * 512
        // + 5 = 1541. The gain is not touched, as it comes in a word of its own.
        n.route = ((word >> 9) & 0xFF) * 512 + (word & 0x1FF);
        return;
    }
    if (type_ == 8 && top == 6) {
        Node& n = nodes_[(word >> 16) & 0xFFF];
        n.set = true;
        n.gain = word & 0xFFFF;
        return;
    }
    if (type_ == 8 && top == 7) {
        const int channel = static_cast<int>((word >> 20) & 0xFF);
        const int output = static_cast<int>((word >> 12) & 0xFF);
        if (channel >= kChannels || output >= kOutputs) return;
        int value = static_cast<int>(word & 0x7FF);
        // Extends the sign of the 11-bit value: 0x7FF becomes -1 and 0x400 becomes -1024.
        if ((value & 0x400) != 0) value -= 0x800;
        mix_[MixIndex(channel, output, static_cast<int>((word >> 11) & 1))] =
            static_cast<std::int16_t>(value);
        return;
    }
    // For types other than 8, node and mix words end here; Request has already recorded them.
    if (top >= 4) return;
    // The mask works as a range limit only while kRegisters is a power of two. The word is stored
    // before the tests below, so a request for a report is kept as a register too.
    registers_[(word >> 16) & (kRegisters - 1)] = static_cast<std::int16_t>(word & 0xFFFF);
    if (type_ == 8 && word == kUsb3MixReportWord) QueueMixReport();
    if (type_ == 8 && word == kUsb3SettingsReportWord) QueueSettingsReport();
    // Only the upper half is compared, because the lower 16 bits may hold any count.
    if (type_ == 8 && (word & 0xFFFF0000u) == kUsb3ConnectionCounterBase && reportedState_ >= 0) {
        // The two state bits go to bits 14 and 15 of the value: state 2 gives 0x8000 and, with
        // address 15545, the word 0x3CB98000 before parity.
        const auto v = static_cast<std::uint32_t>(reportedState_ & 3) << 14;
        wordsToMixer_.push_back(WithParity((kStateAddress << 16) | v));
    }
}

// Every crosspoint the device knows, then the end mark (an output number of 200).
void CSimUsb3Driver::QueueMixReport() {
    ++mixReports_;
    for (int channel = 0; channel < kChannels; ++channel) {
        for (int output = 0; output < kOutputs; ++output) {
            for (int kind = 0; kind < 2; ++kind) {
                const std::int16_t v = mix_[MixIndex(channel, output, kind)];
                // A crosspoint set to 0 is sent, one never set is not. With nothing set, the
                // report is the end mark alone.
                if (v != kNoMix)
                    wordsToMixer_.push_back(WithParity(Usb3MixWord(channel, output, kind, v)));
            }
        }
    }
    wordsToMixer_.push_back(WithParity(Usb3MixWord(0, kUsb3MixOutputs, 0, 0)));
}

// The channel registers and globals the device holds (channels 0..408 of 38 registers), each as
// the register word it was set with.
void CSimUsb3Driver::QueueSettingsReport() {
    ++settingsReports_;
    // Addresses 0..15541. The device's state word at 15545 lies beyond them and is therefore not
    // part of the report.
    constexpr std::uint32_t kSettingsAddresses = 409 * 38;
    for (std::uint32_t address = 0; address < kSettingsAddresses; ++address) {
        const std::int32_t v = registers_[address];
        // The mask is needed for negative values: -1 would otherwise spread ones over the address
        // half of the word.
        if (v != kNoValue)
            wordsToMixer_.push_back(
                WithParity((address << 16) | (static_cast<std::uint32_t>(v) & 0xFFFF)));
    }
}

int CSimUsb3Driver::ReadWords(std::uint8_t* reply, std::uint32_t replySize,
                              std::uint32_t* returned) {
    // Fetched before the count is taken, so fresh answers can leave with this very read, behind
    // the words already waiting.
    if (dsp_) {
        const std::vector<std::uint32_t> said = dsp_->TakeWordsToMixer();
        wordsToMixer_.insert(wordsToMixer_.end(), said.begin(), said.end());
    }
    // Three limits apply: what is queued, what the buffer holds and what one read may carry. A
    // long report therefore takes several reads, each going on where the last one stopped.
    const std::size_t n = std::min<std::size_t>(
        {wordsToMixer_.size(), replySize / 4, static_cast<std::size_t>(kUsb3ReceiveWords)});
    for (std::size_t i = 0; i < n; ++i)
        PutWord(reply, static_cast<std::uint32_t>(i * 4), wordsToMixer_[i]);
    wordsToMixer_.erase(wordsToMixer_.begin(),
                        wordsToMixer_.begin() + static_cast<std::ptrdiff_t>(n));
    *returned = static_cast<std::uint32_t>(n * 4);
    return 1;
}

// The caller has checked the index and holds the mutex.
void CSimUsb3Driver::SetParam(std::uint32_t index, std::uint32_t value) {
    params_[index] = value;
    paramSet_[index] = true;
    // For type 29 the first four parameters also show up in the status block, so the mixer reads
    // back what it set.
    if (type_ == 29 && index < 4) PutWord(status_.data(), kParamBlockOffsets[index], value);
}

int CSimUsb3Driver::Request(std::uint32_t code, const std::uint8_t* request,
                            std::uint32_t requestSize, std::uint8_t* reply, std::uint32_t replySize,
                            std::uint32_t* bytesReturned) {
    // Covers the whole request, including the helpers, which rely on it and do not lock.
    std::lock_guard<std::mutex> lock(mutex_);
    // Requests whose reply is one unread word.
    const auto acknowledge = [&]() {
        // Without room for a word the request still succeeds and reports 0 bytes.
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
            if (requestSize < 4) return 0;
            return Levels(reply, replySize, bytesReturned);
        case IOCTL_USBDEV_SET_LOOPBACK: {
            if (requestSize < 8) return 0;
            // The output comes first and the switch second; any value but 0 turns the loopback on.
            const std::uint32_t output = GetWord(request, 0);
            if (output >= kOutputs) return 0;
            loopback_[output] = GetWord(request, 4) != 0;
            return acknowledge();
        }
        case IOCTL_USBDEV_SET_PARAM: {
            if (requestSize < 8) return 0;
            const std::uint32_t index = GetWord(request, 4);
            if (index >= kParams) return 0;
            SetParam(index, GetWord(request, 0));
            return acknowledge();
        }
        case IOCTL_USBDEV_WRITE_BLOCK:
            // NodeRecords does its own checks of size and content, and on refusal nothing has
            // changed.
            if (!NodeRecords(request, requestSize)) return 0;
            return acknowledge();
        case IOCTL_USBDEV_WRITE_BLOCK_EX:
            if (requestSize < 64) return 0;
            std::memcpy(blockEx_.data(), request, 64);
            return acknowledge();
        case IOCTL_USBDEV_WRITE_WORDS:
            // The size is checked before the loop, so a request is carried out completely or not
            // at all.
            if (type_ == 30 || requestSize % 4 != 0) return 0;
            for (std::uint32_t i = 0; i < requestSize; i += 4) {
                const std::uint32_t word = GetWord(request, i);
                // The record stops growing at kMaxWords, but later words are still carried out.
                if (receivedWords_.size() < kMaxWords) receivedWords_.push_back(word);
                CommandWord(word);
            }
            // One exchange a device tick: the recorder's time runs.
            if (dsp_) dsp_->OnExchange();
            return acknowledge();
        case IOCTL_USBDEV_READ_WORDS:
            if (type_ == 30) return 0;
            return ReadWords(reply, replySize, bytesReturned);
        case IOCTL_USBDEV_SET_CONTROL_BITS:
            if (requestSize < 4) return 0;
            control_ = GetWord(request, 0);
            return acknowledge();
        default: return 0;
    }
}

}  // namespace sv::sim
