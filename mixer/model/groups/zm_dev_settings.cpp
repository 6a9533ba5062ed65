// CZMDevSettings: type defaults and register codes, InitDevice and the DSP reset, the window
// texts, the device-state key, and the gain writes through the node pool with type 8's ring of
// display writes.

#include "model/groups/zm_dev_settings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/text.h"
#include "model/level_math.h"

namespace {

// One parameter's place on the device: the name is looked up in the parameter table, code becomes
// its register, and scale is the factor from the model's value to the register's.
struct RegisterRow {
    const char* name;
    int code;
    float scale;
};

// Rows of the input channel copy only.
constexpr RegisterRow kInputOnly[] = {
    {"Chan Mute", 0, 1},    {"Rev Send", 1, 10},  {"Stereo", 2, 1},      {"M/S-Coding", 3, 1},
    {"Phase Invert", 4, 1}, {"Chan Gain", 5, 10}, {"Phant Power", 6, 1}, {"Auto Set", 7, 1},
};
// Rows of the output channel copy only.
constexpr RegisterRow kOutputOnly[] = {
    {"Chan Mute", 2, 1},
    {"Rev Return", 3, 10},
    {"Stereo", 4, 1},
    {"Phase Invert", 5, 1},
};
// Rows of both copies: the equaliser, low cut and dynamics.
constexpr RegisterRow kBothCopies[] = {
    {"LC Enable", 10, 1},      {"LC Freq", 11, 1},       {"LC Grade", 12, 1},
    {"Equ Enable", 13, 1},     {"Band1 Type", 14, 1},    {"Band1 Gain", 15, 10},
    {"Band1 Freq", 16, 1},     {"Band1 Q", 17, 10},      {"Band2 Gain", 18, 10},
    {"Band2 Freq", 19, 1},     {"Band2 Q", 20, 10},      {"Band3 Type", 21, 1},
    {"Band3 Gain", 22, 10},    {"Band3 Freq", 23, 1},    {"Band3 Q", 24, 10},
    {"CompEx Enable", 25, 1},  {"CompEx Gain", 26, 10},  {"CompEx Attack", 27, 1},
    {"CompEx Release", 28, 1}, {"Comp Thresh.", 29, 10}, {"Comp Ratio", 30, 10},
    {"Exp Thresh.", 31, 10},   {"Exp Ratio", 32, 10},    {"ALV Enable", 33, 1},
    {"ALV Max Gain", 34, 10},  {"ALV Headroom", 35, 10}, {"ALV Rise Time", 36, 10},
};
// The codes leave a gap between 13 and 0x26. A scale of 100 keeps two decimals, so a Room Scale of
// 1.5 travels as 150.
constexpr RegisterRow kGlobals[] = {
    {"Reverb Enable", 0, 1},
    {"Algorithm", 1, 1},
    {"Pre Delay Time", 2, 1},
    {"Low Cut Freq", 3, 1},
    {"Room Scale", 4, 100},
    {"Attack Time", 5, 1},
    {"Hold Time", 6, 1},
    {"Release Time", 7, 1},
    {"High Cut Freq", 8, 1},
    {"Reverb Time", 9, 10},
    {"Reverb Damp Frq", 10, 1},
    {"Smoothness", 11, 1},
    {"Reverb Volume", 12, 10},
    {"Reverb Stereo Width", 13, 100},
    {"Echo Enable", 0x26, 1},
    {"Echo Type", 0x27, 1},
    {"Echo Delay Time", 0x28, 100},
    {"Echo Feedback", 0x29, 1},
    {"Echo Volume", 0x2A, 10},
    {"Echo Stereo Width", 0x2B, 100},
};
// Type 8's control room.
constexpr RegisterRow kKTGlobals[] = {
    {"Mute Global", 0x99, 1}, {"MainChannel", 0x98, 0.5f}, {"DIM Enable", 0x9B, 1},
    {"DIM Level", 0x9A, 10},  {"Recall Level", 0x9C, 10},
};
// Firmware from which the echo has its high cut and the two registers after it move up.
constexpr RegisterRow kEchoHighCut[] = {
    {"Echo HighCut", 0x2A, 1},
    {"Echo Volume", 0x2B, 10},
    {"Echo Stereo Width", 0x2C, 100},
};

// Indexed by speed mode 0, 1 and 2; NodeLimitForSpeed halves the entry for type 9.
constexpr int kNodeLimits[3] = {4096, 2048, 1024};

// Unity gain is 32768, so the range ends at -131072 and 131072 and needs more than 16 bits; hence
// the int.
int GainWord(float gain) {
    // Engine gains stay within -4..4; anything wider from elsewhere saturates in the word.
    return RoundAwayFromZero(std::clamp(static_cast<double>(gain), -4.0, 4.0) * 32768.0);
}

}  // namespace

CZMDevSettings::CZMDevSettings()
    : nodes_(std::make_unique<CNodePool>()),
      ring_(std::make_unique<std::array<RingEntry, kRingSize>>()),
      deviceGains_(std::make_unique<std::array<std::uint16_t, kGainRows * kGainChannels>>()) {
    // SetMatrixGain drops a word equal to the cached one, so the cache starts from a marker for
    // "nothing sent" instead of a real gain.
    outputCache_.fill(kUnsentWord);
    deviceGains_->fill(kNotReported);
    // In the three maps -1 means that no parameter owns the register.
    inputRowOf_.fill(-1);
    outputRowOf_.fill(-1);
    globalOf_.fill(-1);
    nodes_->SetWriteBudget(kNodeWritesPerPass);
}

CZMDevSettings::~CZMDevSettings() {
    // The tick reaches the members below; it must be gone before they are.
    StopDeviceTick();
    WithdrawQuestion();
}

void CZMDevSettings::WithdrawQuestion() {
    question_.Cancel();
}

// ---------------------------------------------------------------------------------------------
// Type defaults

int CZMDevSettings::InitTypeDefaults(int deviceType, int flag) {
    std::uint32_t flags = 0;
    // An unlisted type gets no feature flags at all, yet the rest of the setup still runs for it.
    switch (deviceType) {
        case 7: flags = 0x1000BC; break;
        case 8: flags = 0x2000BC; break;
        case 9: flags = 0x40003C; break;
        default: break;
    }
    SetFeatureFlags(flags);
    // Both members hold the even number of a stereo pair, which NodeAllowed relies on when it
    // masks off the lowest bit. For type 7 the return pair is 194/195 and the bus pair 196/197.
    fxReturnPair_ = deviceType == 7 ? 194 : 196;
    fxBusPair_ = deviceType == 7 ? 196 : 198;
    firmware_ = static_cast<std::uint16_t>(flag & 0xFFFF);
    SetFirmwareVersion(firmware_);
    // The codes must be in place before BuildRegisterMaps, which reads them back from the
    // descriptors to make the reverse maps.
    SetRegisterCodes(deviceType, flag);
    BuildRegisterMaps();
    return 1;
}

// Tables are applied from general to special, and a later row overwrites an earlier one for the
// same descriptor, so their order matters.
void CZMDevSettings::SetRegisterCodes(int deviceType, int firmware) {
    // A row whose lookup yields no descriptor is skipped.
    const auto set = [](ParamDescriptor* d, const RegisterRow& row) {
        if (d == nullptr) return;
        d->RegisterCode = static_cast<std::int16_t>(row.code);
        d->DisplayScale = row.scale;
    };
    const auto channelRow = [](const char* name) {
        return FindParamByName(CHANNEL_PARAM_TABLE, kChannelParamCount, name);
    };
    const auto globalRow = [](const char* name) {
        return FindParamByName(GLOBAL_PARAM_TABLE, kGlobalParamCount, name);
    };
    // Input and output use separate descriptor copies because the same parameter can have
    // different registers: "Chan Mute" is 0 on an input and 2 on an output.
    for (const RegisterRow& row : kInputOnly)
        set(ChannelDescriptorCopy(SECTION_INPUT, channelRow(row.name)), row);
    for (const RegisterRow& row : kOutputOnly)
        set(ChannelDescriptorCopy(SECTION_OUTPUT, channelRow(row.name)), row);
    for (const RegisterRow& row : kBothCopies) {
        set(ChannelDescriptorCopy(SECTION_INPUT, channelRow(row.name)), row);
        set(ChannelDescriptorCopy(SECTION_OUTPUT, channelRow(row.name)), row);
    }
    for (const RegisterRow& row : kGlobals)
        set(GlobalDescriptorCopy(globalRow(row.name)), row);
    // These rows exist only on type 8. "MainChannel" is halved on the way out, so a value of 6 is
    // sent as 3.
    if (deviceType == 8) {
        for (const RegisterRow& row : kKTGlobals)
            set(GlobalDescriptorCopy(globalRow(row.name)), row);
    }
    // Must follow the kGlobals loop: it moves "Echo Volume" from 0x2A to 0x2B to free 0x2A for the
    // high cut. Type 8 gets this from version 36, the other types from 24.
    if (firmware >= (deviceType == 8 ? 36 : 24)) {
        for (const RegisterRow& row : kEchoHighCut)
            set(GlobalDescriptorCopy(globalRow(row.name)), row);
    }
    // The third band's type is limited to 2 in all three sections, including playback, which gets
    // no registers here.
    const int band3 = channelRow("Band3 Type");
    for (int s = 0; s < 3; ++s) {
        if (ParamDescriptor* d = ChannelDescriptorCopy(s, band3)) d->Max = 2.0f;
    }
}

// Inverts the descriptors: the maps lead from a register to its parameter, the coded lists name
// the parameters that have a register, in parameter order. Everything is reset first, so a second
// run leaves no stale entry.
void CZMDevSettings::BuildRegisterMaps() {
    inputRowOf_.fill(-1);
    outputRowOf_.fill(-1);
    globalOf_.fill(-1);
    inputCodedCount_ = 0;
    outputCodedCount_ = 0;
    for (int p = 0; p < kChannelParamCount; ++p) {
        const ParamDescriptor* in = ChannelDescriptorCopy(SECTION_INPUT, p);
        // The range check protects the array index. With input "Phase Invert" at code 4,
        // inputRowOf_[4] receives that parameter's number. If two parameters shared a code, the
        // map would keep the later one while the list kept both.
        if (in != nullptr && in->RegisterCode >= 0 && in->RegisterCode < kRegisterStride) {
            inputRowOf_[static_cast<std::size_t>(in->RegisterCode)] = static_cast<std::int8_t>(p);
            inputCoded_[static_cast<std::size_t>(inputCodedCount_++)] = static_cast<std::int8_t>(p);
        }
        const ParamDescriptor* out = ChannelDescriptorCopy(SECTION_OUTPUT, p);
        if (out != nullptr && out->RegisterCode >= 0 && out->RegisterCode < kRegisterStride) {
            outputRowOf_[static_cast<std::size_t>(out->RegisterCode)] = static_cast<std::int8_t>(p);
            outputCoded_[static_cast<std::size_t>(outputCodedCount_++)] =
                static_cast<std::int8_t>(p);
        }
    }
    // Globals get only the reverse map; codes beyond its size are left out.
    for (int p = 0; p < kGlobalParamCount; ++p) {
        const ParamDescriptor* d = GlobalDescriptorCopy(p);
        if (d != nullptr && d->RegisterCode >= 0 &&
            d->RegisterCode < static_cast<int>(globalOf_.size()))
            globalOf_[static_cast<std::size_t>(d->RegisterCode)] = static_cast<std::int8_t>(p);
    }
}

// ---------------------------------------------------------------------------------------------
// InitDevice and the DSP reset

void CZMDevSettings::InitDevice() {
    // Marked here for both branches, since the type 8 branch below does not call ResetDspState.
    for (int o = 0; o < OutputCount(); ++o)
        MarkForDevice(ChannelRecord(SECTION_OUTPUT, o, CP_LOOPBACK));
    WithdrawQuestion();
    // Type 8 first reports its own state: the hold-off makes SetMatrixGain refuse writes, and the
    // gains it reported earlier are forgotten. The other types have no such phase and are reset at
    // once.
    if (IsKT()) {
        writeHoldOff_ = 14;
        sendCountdown_ = 30;
        deviceGains_->fill(kNotReported);
        phase_ = kPhaseNone;
        reportedState_ = 0xFFFF;
    } else {
        writeHoldOff_ = 0;
        sendCountdown_ = 10;
        ResetDspState();
    }
    // The type 8 branch needs this, having skipped the pool reset that sets the limit on the other
    // path.
    nodes_->SetLimit(NodeLimitForSpeed());
}

// Brings the device and this object back to a common empty start: mark the parameters, forget what
// was sent, clear the nodes on both sides, and only then ask for all gains again. Asking earlier
// would place gains in nodes that are about to be cleared.
void CZMDevSettings::ResetDspState() {
    // Without this, an output gain that has not changed would match the cache and never reach the
    // device again.
    outputCache_.fill(kUnsentWord);
    // Playback channels are left out because SetRegisterCodes gives registers only to the input
    // and output copies.
    for (int s : {SECTION_INPUT, SECTION_OUTPUT}) {
        const int count = s == SECTION_INPUT ? InputCount() : OutputCount();
        for (int c = 0; c < count; ++c) {
            for (int p = 0; p < kChannelParamCount; ++p)
                MarkForDevice(ChannelRecord(s, c, p));
        }
    }
    if (IsKT()) {
        // The outputs' own cells lie in the column behind the inputs and playbacks, at row o + 2;
        // only type 8 has their slider and pan marked here.
        const int own = InputCount() + PlaybackCount();
        for (int o = 0; o < OutputCount(); ++o) {
            MarkForDevice(CellRecord(own, o + 2, XP_SLIDER));
            MarkForDevice(CellRecord(own, o + 2, XP_PAN));
        }
        // Globals 0 to 43 are marked on type 8 alone, and only those with a register; 44 to 64
        // below are marked on every type, register or not.
        for (int p = 0; p <= 43; ++p) {
            const ParamDescriptor* d = GlobalDescriptorCopy(p);
            if (d != nullptr && d->RegisterCode >= 0) MarkForDevice(GlobalRecord(p));
        }
    }
    for (int p = 44; p <= 64; ++p)
        MarkForDevice(GlobalRecord(p));
    if (CCardIO* device = DeviceObject()) device->ClearNodes();
    // The pool is reset even without a device, so its bookkeeping never outlives the nodes it
    // describes.
    nodes_->Reset(NodeLimitForSpeed());
    senderPos_ = 0;
    nodeWordsPending_ = false;
    // Equal positions mean an empty ring, so display entries still waiting are discarded.
    ringWrite_ = 0;
    ringRead_ = 0;
    ringDropped_ = 0;
    // The nodes are gone on the device too: every send the engine handed must come again.
    ResendMixGains();
}

// A speed mode outside 0 to 2 uses the nearest entry. In mode 1 the limit is 2048 nodes, or 1024
// on type 9.
int CZMDevSettings::NodeLimitForSpeed() const {
    const int limit = kNodeLimits[std::clamp(GetSpeedMode(), 0, 2)];
    return GetDeviceType() == 9 ? limit / 2 : limit;
}

// ---------------------------------------------------------------------------------------------
// Texts and the device-state key

int CZMDevSettings::GetFirmwareVersion() {
    return firmware_;
}

int CZMDevSettings::GetInfoText(char* buf, int size) {
    if (buf == nullptr || size <= 0) return 0;
    // The mutex is recursive, so a caller that already holds it can ask for the text without
    // blocking itself.
    std::lock_guard<std::recursive_mutex> lock(ModelMutex());
    char name[kDeviceNameMax] = "";
    CopyDeviceName(name, kDeviceNameMax);
    const bool usb = GetDeviceType() == 9;
    char version[48] = "";
    char nodes[48] = "";
    char error[48] = "";
    char diagnosis[64] = "";
    std::snprintf(nodes, sizeof(nodes), "Active Nodes: %d of %d", UsedNodes(), NodeLimit());
    // On type 9 the version, error and diagnosis strings stay empty, but their places in the
    // five-line array are still passed on.
    if (!usb) {
        std::snprintf(version, sizeof(version), "SW Version: %d", firmware_);
        std::snprintf(error, sizeof(error), "Error Number: %d", errorNumber_);
        std::snprintf(diagnosis, sizeof(diagnosis), "Diagnostic Results: %2.0f, %x",
                      diagnosticValue_, static_cast<unsigned>(diagnosticCode_));
    }
    const char* lines[5] = {name, version, nodes, error, diagnosis};
    WriteInfoLines(buf, size, lines, static_cast<int>(std::size(lines)));
    return 1;
}

void CZMDevSettings::SaveDeviceXml(CXmlSettingsDoc* doc, const char* section, int ownFile) {
    if (doc == nullptr || section == nullptr || ownFile == 0) return;
    doc->SetInt(section, "DeviceSettings", "ConnectionIndex", connectionIndex_);
}

void CZMDevSettings::LoadDeviceXml(CXmlSettingsDoc* doc, const char* section, int ownFile) {
    if (doc == nullptr || section == nullptr || ownFile == 0) return;
    // Only the low 16 bits survive and are read as signed: 40000 in the file becomes -25536.
    const int value = doc->GetInt(section, "DeviceSettings", "ConnectionIndex", connectionIndex_);
    // The counter is a signed 16-bit number on the device; a file's value wraps as it would.
    connectionIndex_ = static_cast<std::int16_t>(static_cast<std::uint16_t>(value & 0xFFFF));
}

// Returns 1 only when a text was written; out must have room for kWarningTextMax characters.
int CZMDevSettings::GetWarningText(char* out) {
    if (out == nullptr) return 0;
    std::lock_guard<std::recursive_mutex> lock(ModelMutex());
    const int used = nodes_->Used();
    const int limit = nodes_->Limit();
    // With a limit of 4096, up to 4086 used nodes give no warning, 4087 to 4095 the "High" text,
    // and 4096 or more the "Maximum" text.
    if (used <= limit - 10) return 0;
    sv::CopyText(out, kWarningTextMax,
                 used >= limit ? "Maximum Node Count reached!" : "High Node Count reached!");
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Sample-rate change: the pool shrinks or grows with the speed.

void CZMDevSettings::InvalidateMixCache() {
    // The request has to be noted first, as RebuildNodes then carries out a step of it at once
    // with the limit for the current speed.
    nodes_->RequestRebuild();
    RebuildNodes();
}

// Returns 0 without a device. The callback lets the pool ask NodeAllowed about each cell, so a
// rebuild follows the same channel limits as a fresh allocation.
int CZMDevSettings::RebuildNodes() {
    CCardIO* device = DeviceObject();
    if (device == nullptr) return 0;
    return nodes_->Rebuild(
        device, NodeLimitForSpeed(), kReleasesPerStep,
        [this](int channel, int kind, int output) { return NodeAllowed(channel, kind, output); });
}

// The limit is one past the highest usable channel: the largest range end, or the full channel
// count if no ranges are given. With 60 channels and ranges ending at 18 and 34 it is 34; gaps
// between ranges are not excluded.
int CZMDevSettings::GetSectionLimit(int section) {
    const int count = std::clamp(GetChannelCount(section), 0, kMaxChannels);
    ChannelRange ranges[64];
    // The ranges come from the device: their number and ends are kept within the section.
    const int n = std::clamp(GetChannelRanges(section, ranges, 0), 0, 64);
    if (n == 0) return count;
    int limit = 0;
    for (int i = 0; i < n; ++i)
        limit = std::max(limit, std::clamp(ranges[i].end, 0, count));
    return limit;
}

bool CZMDevSettings::NodeAllowed(int channel, int kind, int output) {
    // The effects pairs have fixed numbers that may lie beyond the section limit, so they are
    // tested separately. Clearing the lowest bit matches both sides: with a bus pair of 196,
    // output 197 passes too.
    const bool fxOutput = (output & ~1) == fxBusPair_;
    if (output >= GetSectionLimit(SECTION_OUTPUT) && !fxOutput) return false;
    // Playback has no effects exception; the return pair counts only for the remaining kinds.
    if (kind == SECTION_PLAYBACK) return channel < GetSectionLimit(SECTION_PLAYBACK);
    const bool fxInput = (channel & ~1) == fxReturnPair_;
    return channel < GetSectionLimit(SECTION_INPUT) || fxInput;
}

// ---------------------------------------------------------------------------------------------
// Gain writes

int CZMDevSettings::SetMatrixGain(int channel, int kind, int output, float gain, float level,
                                  float pan) {
    const int word = GainWord(gain);
    // Nothing reaches the device while it is still telling its own state.
    if (writeHoldOff_ > 0) return 0;
    // Output gains use no node: they are checked against their own cache and written directly.
    if (kind == SECTION_OUTPUT) {
        if (output < 0 || output >= kOutputCacheSize) return 0;
        // Zero here means that nothing was written because the device already has this word.
        if (outputCache_[static_cast<std::size_t>(output)] == word) return 0;
        return WriteOutputGain(channel, output, word);
    }
    CCardIO* device = DeviceObject();
    if (device == nullptr) return 0;
    CNodePool::Write wrote;
    int result = nodes_->SetGain(device, channel, kind, output, word, &wrote);
    // The cell has no node yet. Allocation is tried only if the pool can take one now, and a cell
    // beyond the current channel limits is refused with 0.
    if (result == CNodePool::kNeedsNode) {
        if (nodes_->CanAllocate(channel, kind, output)) {
            result = NodeAllowed(channel, kind, output)
                         ? nodes_->Allocate(device, channel, kind, output, word, &wrote)
                         : 0;
        } else if (nodes_->NodeOfCell(channel, kind, output) == CNodePool::kNodeWanted) {
            // The pool is full. Rather than have the engine hand this send again on every
            // full pass, the group asks for all sends again once a node frees (FlushToDevice).
            nodes_->NoteWaiting();
            result = 1;
        } else {
            result = 0;  // the pass's write budget is spent: the next pass hands it again
        }
    }
    // Reached after refused writes as well; AfterNodeWrite ignores a result whose node number is
    // negative.
    AfterNodeWrite(wrote, channel, kind, output, level, pan);
    return result;
}

// Tells whether the pool already reflects this gain. A silent send needs no node, so it holds when
// the cell has none; any other gain needs a node below the limit whose state equals the word.
bool CZMDevSettings::NodeHolds(int channel, int kind, int output, float gain) const {
    // Most sends into the reverb bus are off: no rounding needed for those.
    const int word = gain == 0.0f ? 0 : GainWord(gain);
    const int node = nodes_->NodeOfCell(channel, kind, output);
    // Tiny gains that round to 0 also end here. kNoNode and the values above it are markers, not
    // node numbers, so they must not be used to index the pool.
    if (word == 0) return node >= CNodePool::kNoNode;
    return node < nodes_->Limit() && nodes_->Node(node).state == static_cast<std::uint32_t>(word);
}

// The cache is updated only after the device accepts the word; otherwise a failed write would look
// done and be dropped next time.
int CZMDevSettings::WriteOutputGain(int channel, int output, int word) {
    CCardIO* device = DeviceObject();
    if (device == nullptr) return 0;
    if (device->SetMatrixGain(channel, SECTION_OUTPUT, output, word) == 0) return 0;
    outputCache_[static_cast<std::size_t>(output)] = word;
    return 1;
}

// Type 8 sends its nodes' routes and gains as command words too (the node sender of the flush),
// and shows the sends of the inputs on its display.
void CZMDevSettings::AfterNodeWrite(const CNodePool::Write& wrote, int channel, int kind,
                                    int output, float level, float pan) {
    // Other types need no command words, and a negative node means there is nothing to announce.
    if (!IsKT() || wrote.node < 0) return;
    CNodePool::NodeRecord& node = nodes_->MutableNode(wrote.node);
    node.flags |= CNodePool::kFlagGainToSend;
    nodeWordsPending_ = true;
    // The gain is flagged after any node write, the route only for a non-zero word; a send turned
    // to silence passes on its gain alone.
    if (wrote.word != 0) node.flags |= CNodePool::kFlagRouteToSend;
    if (kind == SECTION_INPUT) PushRing(channel, output, level, pan);
}

void CZMDevSettings::PushRing(int channel, int output, float level, float pan) {
    // ringWrite_ is the slot filled last, so the new entry goes one further, wrapping to 0 at the
    // end. One slot always stays free, because a full ring would otherwise look like an empty one;
    // it holds kRingSize - 1 entries.
    const int next = ringWrite_ + 1 == kRingSize ? 0 : ringWrite_ + 1;
    if (next == ringRead_) {
        // Full: the newest display entry goes; the mix itself is not affected.
        ++ringDropped_;
        return;
    }
    // Values are stored as scaled integers and saturate instead of wrapping: a level of -65.0
    // becomes -650, a pan of 0.5 becomes 50.
    const auto clamp16 = [](double x) {
        return static_cast<std::int16_t>(std::clamp(RoundAwayFromZero(x), -32768, 32767));
    };
    RingEntry& e = (*ring_)[static_cast<std::size_t>(next)];
    e.channel = static_cast<std::uint8_t>(channel);
    e.output = static_cast<std::uint8_t>(output);
    e.level = clamp16(static_cast<double>(level) * 10.0);
    e.pan = clamp16(static_cast<double>(pan) * 100.0);
    // Moved only after the entry is filled, so the position never names a slot with old contents.
    ringWrite_ = next;
}

// An index out of range yields the first or last entry instead of failing.
const CZMDevSettings::RingEntry& CZMDevSettings::RingAt(int i) const {
    return (*ring_)[static_cast<std::size_t>(std::clamp(i, 0, kRingSize - 1))];
}

// The table is stored row by row. A position outside it returns kNotReported, the same as a gain
// the device has not told yet, so callers cannot tell the two apart.
int CZMDevSettings::DeviceGain(int row, int channel) const {
    if (row < 0 || row >= kGainRows || channel < 0 || channel >= kGainChannels) return kNotReported;
    return (*deviceGains_)[static_cast<std::size_t>(row * kGainChannels + channel)];
}
