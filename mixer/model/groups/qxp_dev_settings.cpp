// CQXPDevSettings: type defaults, InitDevice, the window text, the device-state key, the
// crosspoint words, and the resend of the whole state.

#include "model/groups/qxp_dev_settings.h"

#include <algorithm>
#include <cstdio>

#include "model/level_math.h"

namespace {

// The name finds the parameter and the scale turns its value into register units: with scale 10,
// -6.5 dB is written as -65. Reports are divided by the same scale, so a wrong one would distort
// both directions.
struct RegisterRow {
    const char* name;
    std::int16_t code;
    float scale;
};

// Chan Level and Phant Power share register 9. OnChannelReport tells them apart by the input
// number, taking the register as phantom power from input 8 on.
constexpr RegisterRow kInputRegisters[] = {
    {"Chan Mute", 0, 1},   {"Rev Send", 1, 10},  {"Stereo", 2, 1},      {"RecordEnable", 3, 1},
    {"PlayChannel", 4, 1}, {"Width", 5, 100},    {"M/S-Coding", 6, 1},  {"Phase Invert", 7, 1},
    {"Chan Gain", 8, 10},  {"Chan Level", 9, 1}, {"Phant Power", 9, 1}, {"High Z Inp", 10, 1},
    {"Auto Set", 11, 1},
};
constexpr RegisterRow kPlaybackRegisters[] = {
    {"Chan Mute", 0, 1}, {"Rev Send", 1, 10},  {"Stereo", 2, 1},
    {"Width", 3, 100},   {"M/S-Coding", 4, 1}, {"Phase Invert", 5, 1},
};
// Codes differ between sections: Stereo is register 2 on an input and 4 on an output. Registers 0
// and 1 aren't in this table, and OnChannelReport hands output registers that match no parameter
// to ApplyOwnCellReport.
constexpr RegisterRow kOutputRegisters[] = {
    {"Chan Mute", 2, 1},   {"Rev Return", 3, 10},  {"Stereo", 4, 1},     {"RecordEnable", 5, 1},
    {"PlayChannel", 6, 1}, {"Phase Invert", 7, 1}, {"Chan Level", 8, 1},
};
// These codes follow the input table, which ends at 11, and hold for inputs and outputs alike. The
// last one, 38, stays below the 48 registers of a channel; a code of 48 or more would land in the
// next channel's address range.
constexpr RegisterRow kDspRegisters[] = {
    {"LC Enable", 12, 1},      {"LC Freq", 13, 1},       {"LC Grade", 14, 1},
    {"Equ Enable", 15, 1},     {"Band1 Type", 16, 1},    {"Band1 Gain", 17, 10},
    {"Band1 Freq", 18, 1},     {"Band1 Q", 19, 10},      {"Band2 Gain", 20, 10},
    {"Band2 Freq", 21, 1},     {"Band2 Q", 22, 10},      {"Band3 Type", 23, 1},
    {"Band3 Gain", 24, 10},    {"Band3 Freq", 25, 1},    {"Band3 Q", 26, 10},
    {"CompEx Enable", 27, 1},  {"CompEx Gain", 28, 10},  {"CompEx Attack", 29, 1},
    {"CompEx Release", 30, 1}, {"Comp Thresh.", 31, 10}, {"Comp Ratio", 32, 10},
    {"Exp Thresh.", 33, 10},   {"Exp Ratio", 34, 10},    {"ALV Enable", 35, 1},
    {"ALV Max Gain", 36, 10},  {"ALV Headroom", 37, 10}, {"ALV Rise Time", 38, 10},
};
// The codes are offsets in the global block. OnGlobalReport gets the reported address less 0x3000,
// and reports are taken as globals up to 0x309F, so a new code must stay below 0xA0.
constexpr RegisterRow kGlobalRegisters[] = {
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
    {"Echo Enable", 0x14, 1},
    {"Echo Type", 0x15, 1},
    {"Echo Delay Time", 0x16, 1000},
    {"Echo Feedback", 0x17, 1},
    {"Echo HighCut", 0x18, 1},
    {"Echo Volume", 0x19, 10},
    {"Echo Stereo Width", 0x1A, 100},
    {"Mute Global", 0x52, 1},
    {"Mono Main Out", 0x51, 1},
    {"DIM Enable", 0x54, 1},
    {"DIM Level", 0x53, 10},
    {"Recall Level", 0x55, 10},
};

// A null descriptor is passed over, so a row that finds no parameter in a section changes nothing
// there.
void SetCode(ParamDescriptor* d, int code, float scale) {
    if (d == nullptr) return;
    d->RegisterCode = static_cast<std::int16_t>(code);
    d->DisplayScale = scale;
}

constexpr std::uint32_t kDeviceBit = 1u << kDeviceSlot;

void MarkForDevice(SettingRecord* r) {
    if (r != nullptr) r->Changed.fetch_or(kDeviceBit, std::memory_order_acq_rel);
}

}  // namespace

CQXPDevSettings::CQXPDevSettings()
    : CDspModelGroup(kRecorderWordBase),
      gainShadow_(std::make_unique<std::int16_t[]>(kShadowOutputs * kShadowSources)),
      panShadow_(std::make_unique<std::int8_t[]>(kShadowOutputs * kShadowSources)),
      deviceGains_(std::make_unique<std::uint16_t[]>(kGainTableSize * kGainTableSize)) {
    // Filling the shadows makes SetMatrixGainPan treat the crosspoints as not yet sent. The pan
    // filler, 127, lies above the 100 that method accepts, so no real pan can match it.
    std::fill_n(gainShadow_.get(), kShadowOutputs * kShadowSources, kGainUnsent);
    std::fill_n(panShadow_.get(), kShadowOutputs * kShadowSources, kPanUnsent);
    // Reported values are signed 13-bit numbers, -4096 to 4095. Stored as 16 bits they never equal
    // 0x5555, so the filler can't be mistaken for a level or pan.
    std::fill_n(deviceGains_.get(), kGainTableSize * kGainTableSize, kNotReported);
}

CQXPDevSettings::~CQXPDevSettings() {
    // The tick reaches the members below; it must be gone before they are.
    StopDeviceTick();
}

// Register codes have to be set before the coded lists are built, because the lists pick up just
// those parameters whose descriptor has a code at that moment.
int CQXPDevSettings::InitTypeDefaults(int, int) {
    std::lock_guard<std::recursive_mutex> lock(ModelMutex());
    SetFeatureFlags(kFeatureWord);
    // Indexed by section number, so the order must stay input, playback, output, as in the sizes
    // below.
    const RegisterRow* tables[3] = {kInputRegisters, kPlaybackRegisters, kOutputRegisters};
    const std::size_t sizes[3] = {std::size(kInputRegisters), std::size(kPlaybackRegisters),
                                  std::size(kOutputRegisters)};
    for (int s = SECTION_INPUT; s <= SECTION_OUTPUT; ++s) {
        for (std::size_t i = 0; i < sizes[s]; ++i) {
            const RegisterRow& row = tables[s][i];
            SetCode(ChannelDescriptorCopy(
                        s, FindParamByName(CHANNEL_PARAM_TABLE, kChannelParamCount, row.name)),
                    row.code, row.scale);
        }
        if (ParamDescriptor* d = ChannelDescriptorCopy(s, CP_EQ_LAST)) d->Max = 2.0f;
    }
    // Playback channels get none of the DSP registers.
    for (const RegisterRow& row : kDspRegisters) {
        const int p = FindParamByName(CHANNEL_PARAM_TABLE, kChannelParamCount, row.name);
        SetCode(ChannelDescriptorCopy(SECTION_INPUT, p), row.code, row.scale);
        SetCode(ChannelDescriptorCopy(SECTION_OUTPUT, p), row.code, row.scale);
    }
    for (int s = SECTION_INPUT; s <= SECTION_OUTPUT; ++s) {
        // The parameter numbers are packed to the front of the section's list and n becomes its
        // length. Entries beyond codedCount_ aren't valid. A code changed after this point needs
        // the lists built again.
        int n = 0;
        for (int p = 0; p < kChannelParamCount; ++p) {
            const ParamDescriptor* d = ChannelDescriptorCopy(s, p);
            if (d != nullptr && d->RegisterCode >= 0)
                codedParams_[static_cast<std::size_t>(s)][static_cast<std::size_t>(n++)] =
                    static_cast<std::int8_t>(p);
        }
        codedCount_[static_cast<std::size_t>(s)] = n;
    }
    for (const RegisterRow& row : kGlobalRegisters)
        SetCode(
            GlobalDescriptorCopy(FindParamByName(GLOBAL_PARAM_TABLE, kGlobalParamCount, row.name)),
            row.code, row.scale);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// InitDevice: the unit keeps its own state; nothing is written until the connection has decided
// which side wins.

void CQXPDevSettings::InitDevice() {
    // RunConnection counts the hold-off down from 14, one step a poll. At 8 it sends the
    // connection counter, and at 1 it decides which side wins. Here just the outputs' loopback is
    // marked; the full resend comes from KeepModel through ResetDspState.
    std::lock_guard<std::recursive_mutex> lock(ModelMutex());
    for (int o = 0; o < OutputCount(); ++o)
        MarkForDevice(ChannelRecord(SECTION_OUTPUT, o, CP_LOOPBACK));
    // A question left over from an earlier connection must go, or its answer would be taken for
    // this one.
    question_.Cancel();
    writeHoldOff_ = kConnectHoldOff;
    // While this countdown isn't zero, TakeEvent drops channel and global reports, so they can't
    // overwrite the model.
    sendCountdown_ = kConnectSendCountdown;
    // Old entries would otherwise pass for values reported by the unit in this connection when
    // ApplyReadBackGains reads the table.
    std::fill_n(deviceGains_.get(), kGainTableSize * kGainTableSize, kNotReported);
    phase_ = kPhaseNone;
    askedPhase_ = kPhaseNone;
    // AskAtConnection treats "no state" like state 0: if the user has changed nothing, the model
    // is kept without a question.
    reportedState_ = kNoState;
    firstResend_ = true;
    keyLeds_ = -1;
}

int CQXPDevSettings::GetFirmwareVersion() {
    return firmware_;
}

// Returns 0 without a usable buffer. Version and node count show 0 until the unit's info reports
// have filled them in; the two empty strings bring the text to five lines.
int CQXPDevSettings::GetInfoText(char* buf, int size) {
    if (buf == nullptr || size <= 0) return 0;
    std::lock_guard<std::recursive_mutex> lock(ModelMutex());
    char name[kDeviceNameMax] = "";
    CopyDeviceName(name, kDeviceNameMax);
    char version[32] = "";
    char nodes[32] = "";
    std::snprintf(version, sizeof(version), "SW Version: %d", firmware_);
    std::snprintf(nodes, sizeof(nodes), "Active Nodes: %d", activeNodes_);
    const char* lines[5] = {name, version, nodes, "", ""};
    WriteInfoLines(buf, size, lines, static_cast<int>(std::size(lines)));
    return 1;
}

void CQXPDevSettings::SaveDeviceXml(CXmlSettingsDoc* doc, const char* section, int ownFile) {
    if (doc == nullptr || section == nullptr || ownFile == 0) return;
    std::lock_guard<std::recursive_mutex> lock(ModelMutex());
    doc->SetInt(section, "DeviceSettings", "ConnectionIndex", connectionIndex_);
}

// A stored 40000 becomes -25536 by the wrap. RunConnection adds one to the loaded number before it
// sends it.
void CQXPDevSettings::LoadDeviceXml(CXmlSettingsDoc* doc, const char* section, int ownFile) {
    if (doc == nullptr || section == nullptr || ownFile == 0) return;
    std::lock_guard<std::recursive_mutex> lock(ModelMutex());
    // The counter is a signed 16-bit word on the unit; a file value outside it wraps as there.
    connectionIndex_ = static_cast<std::int16_t>(
        doc->GetInt(section, "DeviceSettings", "ConnectionIndex", connectionIndex_));
}

// ---------------------------------------------------------------------------------------------
// Crosspoints: a level word and a pan word per send

int CQXPDevSettings::SetMatrixGain(int, int, int, float, float, float) {
    // Reports success although nothing is queued; the levels of this unit go through
    // SetMatrixGainPan.
    return 1;
}

// Sends only what differs from the shadows, which hold the last queued level and pan of each
// crosspoint. It returns 0 when writes are held, the indices don't fit or the queue refuses a
// word, and 1 when there was nothing left to refuse.
int CQXPDevSettings::SetMatrixGainPan(int channel, int kind, int output, float levelDb, float pan) {
    if (kind != SECTION_INPUT && kind != SECTION_PLAYBACK) return 0;
    if (WritesHeld() || DeviceObject() == nullptr) return 0;
    // Playbacks follow the inputs in the source numbering: with 12 inputs, playback 3 is source
    // 15.
    const int source = kind == SECTION_INPUT ? channel : InputCount() + channel;
    // The output has seven bits in the word, so 127 is the highest that fits, although the shadow
    // tables have room for 200.
    if (channel < 0 || source >= kShadowSources || output < 0 || output >= kShadowOutputs ||
        output > 0x7F)
        return 0;
    // Tenths of a dB, limited to the signed 13 bits of the value field: -6.5 dB becomes -65 and
    // -300 dB becomes -3000.
    const int g = std::clamp(RoundAwayFromZero(static_cast<double>(levelDb) * 10.0), -4096, 4095);
    const int p = std::max(RoundAwayFromZero(static_cast<double>(pan) * 100.0), -100);
    std::int16_t& gs = gainShadow_[static_cast<std::size_t>(ShadowIndex(output, source))];
    std::int8_t& ps = panShadow_[static_cast<std::size_t>(ShadowIndex(output, source))];
    const bool centre = p == 0 && ps != 0;
    bool gainDone = g == gs;
    if (!gainDone) {
        // Level in bits 0 to 12, output from bit 15, source from bit 22, and bit 30 set. Source 2
        // to output 3 at -6.5 dB gives 0x40819FBF; with the centre bit added it is 0x4081BFBF.
        std::uint32_t word = (((static_cast<std::uint32_t>(source) | 0x100) << 7 |
                               static_cast<std::uint32_t>(output))
                              << 15) |
                             (static_cast<std::uint32_t>(g) & 0x1FFF);
        // The unit also centres the pan with this bit, which saves the pan word.
        if (centre) word += 0x2000;
        if (Queue(word) == 0) return 0;
        // The shadow follows the queue, not the request. After a refusal it still holds the old
        // level, so the next call tries again.
        gs = static_cast<std::int16_t>(g);
        if (centre) ps = 0;
        gainDone = true;
    }
    if (!centre && p != ps && p < 101) {
        // Same addressing as the level word, with bit 14 marking a pan. Source 2 to output 3 at
        // pan 0.5 gives the value 50 and the word 0x4081C032.
        const std::uint32_t word =
            ((static_cast<std::uint32_t>(source) << 7 | static_cast<std::uint32_t>(output)) << 15) |
            (static_cast<std::uint32_t>(p) & 0x1FFF) | 0x40004000;
        // If this word is refused after the level went out, the level's shadow already matches, so
        // the next call with the same values sends just the pan.
        if (Queue(word) == 0) return 0;
        ps = static_cast<std::int8_t>(p);
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// The whole state for the unit, and the unit's mix into the model

void CQXPDevSettings::ResetDspState() {
    for (int s = SECTION_INPUT; s <= SECTION_OUTPUT; ++s) {
        const int count = GetMaxChannelCount(s);
        const int params = s == SECTION_PLAYBACK ? 12 : kChannelParamCount;
        for (int c = 0; c < count; ++c) {
            for (int p = 0; p < params; ++p)
                MarkForDevice(ChannelRecord(s, c, p));
        }
    }
    // The outputs' own faders and pans are cells of the column behind the last playback, not
    // channel parameters, so the loop above doesn't reach them.
    const int column = InputCount() + PlaybackCount();
    for (int o = 0; o < OutputCount(); ++o) {
        MarkForDevice(CellRecord(column, o + 2, XP_SLIDER));
        MarkForDevice(CellRecord(column, o + 2, XP_PAN));
    }
    for (int p = 0; p < kGlobalParamCount; ++p) {
        const ParamDescriptor* d = GlobalDescriptorCopy(p);
        if (p >= 44 || (d != nullptr && d->RegisterCode >= 0)) MarkForDevice(GlobalRecord(p));
    }
    // The shadows must be emptied before the mix is sent again. Otherwise SetMatrixGainPan would
    // skip a crosspoint whose values equal those last queued, though the unit may now hold
    // something else.
    std::fill_n(gainShadow_.get(), kShadowOutputs * kShadowSources, kGainUnsent);
    std::fill_n(panShadow_.get(), kShadowOutputs * kShadowSources, kPanUnsent);
    ResendMixGains();
    ClearUserModifiedFlag();
}

// Levels are in row 2 * output of the table and pans in the row after it, so output 3 uses rows 6
// and 7. Limiting the outputs to 94 keeps the rows within the table's 188.
void CQXPDevSettings::ApplyReadBackGains() {
    const int outputs = std::min(OutputCount(), kFxPair);
    const int sources = std::min(InputCount() + PlaybackCount(), kGainTableSize);
    for (int o = 0; o < outputs; ++o) {
        // The right output of a stereo pair is passed over; the pair's sends are taken from the
        // left one.
        if ((o & 1) != 0 && IsStereo(o, SECTION_OUTPUT)) continue;
        for (int c = 0; c < sources; ++c) {
            const std::uint16_t level = DeviceGain(2 * o, c);
            // A crosspoint the unit didn't report keeps the model's level and pan.
            if (level == kNotReported) continue;
            // The cast to a signed word restores negative levels: 0xFFBF is -65, or -6.5 dB. At
            // -65 dB and below the model gets -300 instead.
            const auto dB = static_cast<float>(static_cast<std::int16_t>(level)) / 10.0f;
            StoreReported(CellRecord(c, o + 2, XP_SLIDER), dB <= -65.0f ? -300.0f : dB);
            const std::uint16_t pan = DeviceGain(2 * o + 1, c);
            if (pan != kNotReported)
                StoreReported(CellRecord(c, o + 2, XP_PAN),
                              static_cast<float>(static_cast<std::int16_t>(pan)) / 100.0f);
        }
    }
    // The sources' own faders follow their sends.
    for (int c = 0; c < sources; ++c)
        UpdateSourceFader(c, SECTION_INPUT, kNoSlot, 1);
}

// An index outside the table reads as not reported, so callers need one test for both cases.
std::uint16_t CQXPDevSettings::DeviceGain(int row, int channel) const {
    if (row < 0 || row >= kGainTableSize || channel < 0 || channel >= kGainTableSize)
        return kNotReported;
    return deviceGains_[static_cast<std::size_t>(row * kGainTableSize + channel)];
}

// An output or source outside the shadow table reads as unsent.
std::int16_t CQXPDevSettings::GainShadow(int output, int source) const {
    if (output < 0 || output >= kShadowOutputs || source < 0 || source >= kShadowSources)
        return kGainUnsent;
    return gainShadow_[static_cast<std::size_t>(ShadowIndex(output, source))];
}

std::int8_t CQXPDevSettings::PanShadow(int output, int source) const {
    if (output < 0 || output >= kShadowOutputs || source < 0 || source >= kShadowSources)
        return kPanUnsent;
    return panShadow_[static_cast<std::size_t>(ShadowIndex(output, source))];
}

int CQXPDevSettings::ChannelOfSection(int section, int channel) const {
    return section == SECTION_INPUT ? channel : InputCount() + channel;
}

// Channels follow each other in blocks of 48 registers: Rev Send, code 1, on input 2 has address 2
// * 48 + 1 = 97. OnChannelReport undoes this with a division and a remainder. The const_cast is
// there to call the descriptor lookup from a const method; the descriptor is only read.
int CQXPDevSettings::AddressOf(int section, int channel, int param) const {
    auto* self = const_cast<CQXPDevSettings*>(this);
    const ParamDescriptor* d = self->ChannelDescriptorCopy(section, param);
    if (d == nullptr || d->RegisterCode < 0) return -1;
    return ChannelOfSection(section, channel) * kRegistersPerChannel + d->RegisterCode;
}
