// CQRPKDevSettings: type defaults, InitDevice, the window texts, the device-state keys, the gain
// words and type 29's node pool.

#include "model/groups/qrpk_dev_settings.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "base/text.h"
#include "model/level_math.h"

namespace {

// The 21 effect globals (44..64) and the register codes and scales the device reads them with.
struct EffectRegister {
    int param;
    std::int16_t code;
    float scale;
};
constexpr EffectRegister kEffectRegisters[] = {
    {44, 0x3C00, 1},   {45, 0x3C01, 1},    {46, 0x3C02, 1},  {47, 0x3C03, 1},   {48, 0x3C08, 1},
    {49, 0x3C05, 1},   {50, 0x3C06, 1},    {51, 0x3C07, 1},  {52, 0x3C04, 100}, {53, 0x3C09, 10},
    {54, 0x3C0A, 1},   {55, 0x3C0B, 1},    {56, 0x3C0C, 10}, {57, 0x3C0D, 100}, {58, 0x3C20, 1},
    {59, 0x3C21, 1},   {60, 0x3C22, 1000}, {61, 0x3C23, 1},  {62, 0x3C24, 1},   {63, 0x3C25, 10},
    {64, 0x3C26, 100},
};
constexpr int kNodeLimits[3] = {2048, 1024, 512};

int GainWord(float gain) {
    // Engine gains stay within -4..4; anything wider from elsewhere saturates in the word.
    return RoundAwayFromZero(static_cast<double>(gain) * 32768.0);
}

}  // namespace

CQRPKDevSettings::CQRPKDevSettings() {
    for (auto& kind : gainShadow_) {
        for (auto& channel : kind)
            channel.fill(kUnsentWord);
    }
    outputCache_.fill(kUnsentWord);
}

CQRPKDevSettings::~CQRPKDevSettings() {
    // The tick reaches the members below; it must be gone before they are.
    StopDeviceTick();
}

int CQRPKDevSettings::InitTypeDefaults(int deviceType, int) {
    std::uint32_t flags = 0;
    switch (deviceType) {
        case 3: flags = kQrpkFlagQR; break;
        case 5: flags = 0x20040; break;
        case 27: flags = 0x2000040; break;
        case 29: flags = 0x8000040; break;
        default: break;
    }
    SetFeatureFlags(flags);
    fxBusPair_ = deviceType == 5 || deviceType == 27 ? 12 : deviceType == 29 ? 68 : -1;
    if (ParamDescriptor* gain = ChannelDescriptorCopy(SECTION_INPUT, CP_CHAN_GAIN)) {
        gain->RegisterCode = -1;
        gain->DisplayScale = 10.0f;
    }
    for (const EffectRegister& e : kEffectRegisters) {
        if (ParamDescriptor* d = GlobalDescriptorCopy(e.param)) {
            d->RegisterCode = e.code;
            d->DisplayScale = e.scale;
        }
    }
    if (deviceType == 29 && !nodes_) {
        nodes_ = std::make_unique<CNodePool>();
        ResetNodePool();
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// InitDevice: everything the device holds is unknown, so every shadow is forgotten and every
// setting the group sends is marked for the device again.

void CQRPKDevSettings::InitDevice() {
    writeHoldOff_ = 0;
    knobMemory_.fill(100.0f);
    for (auto& kind : gainShadow_) {
        for (auto& channel : kind)
            channel.fill(kUnsentWord);
    }
    outputCache_.fill(kUnsentWord);
    for (int o = 0; o < OutputCount(); ++o)
        MarkForDevice(ChannelRecord(SECTION_OUTPUT, o, CP_LOOPBACK));
    CCardIO* device = DeviceObject();
    const int type = GetDeviceType();
    if (type == 3) {
        for (int c = 0; c < 4; ++c) {
            for (int p : {CP_CHAN_GAIN, CP_PHANTOM, CP_HIGH_Z, CP_INPUT_PAD, CP_CHAN_LEVEL})
                MarkForDevice(ChannelRecord(SECTION_INPUT, c, p));
        }
    }
    if (Has(kQrpkMaskDsp)) {
        if (device != nullptr) device->Reserved2();
        for (int c = 0; c < 2; ++c) {
            for (int p : {CP_CHAN_GAIN, CP_PHANTOM, CP_HIGH_Z, CP_INPUT_PAD})
                MarkForDevice(ChannelRecord(SECTION_INPUT, c, p));
        }
        if (Has(kQrpkMaskPanel)) {
            for (int c = 2; c < 4; ++c) {
                MarkForDevice(ChannelRecord(SECTION_INPUT, c, CP_CHAN_GAIN));
                MarkForDevice(ChannelRecord(SECTION_INPUT, c, CP_CHAN_LEVEL));
            }
        }
        for (int c = 0; c < InputCount(); ++c)
            MarkForDevice(ChannelRecord(SECTION_INPUT, c, CP_EQU_ENABLE));
        for (int o = 0; o < OutputCount(); ++o)
            MarkForDevice(ChannelRecord(SECTION_OUTPUT, o, CP_EQU_ENABLE));
        for (int p = 44; p <= 64; ++p)
            MarkForDevice(GlobalRecord(p));
        for (int p : {int{GP_DIM_ENABLE}, kGlobalLastStatePK, int{GP_HW_PRE_POST},
                      int{GP_SPEAKER_B_SELECT}})
            MarkForDevice(GlobalRecord(p));
    }
    SetUserActivityCountdown(5);
    eqSlots_.fill(0);
    resendAllBlocks_ = 1;
    encoderOutput_ = -1;
    encoderLevels_.fill(INT_MIN);
    if (Has(kQrpkMaskPanel) && device != nullptr) device->SetControlBits(0, 0x8080, 0);
    keyLeds_ = 0xFF;
    lastStatus_ = 0;
    statusSeen_ = false;
    keyHold_.fill(0);
    if (type == 29 && nodes_) {
        if (device != nullptr) device->ClearNodes();
        ResetNodePool();
    }
}

void CQRPKDevSettings::ResetNodePool() {
    if (nodes_) nodes_->Reset(NodeLimitForSpeed());
}

int CQRPKDevSettings::NodeLimitForSpeed() const {
    return kNodeLimits[std::clamp(GetSpeedMode(), 0, 2)];
}

// ---------------------------------------------------------------------------------------------
// Texts and device-state keys

int CQRPKDevSettings::GetFirmwareVersion() {
    CCardIO* device = DeviceObject();
    return device != nullptr ? device->GetFirmwareGen() : 0;
}

int CQRPKDevSettings::GetInfoText(char* buf, int size) {
    if (buf == nullptr || size <= 0) return 0;
    std::lock_guard<std::recursive_mutex> lock(ModelMutex());
    char name[kDeviceNameMax] = "";
    CopyDeviceName(name, kDeviceNameMax);
    char nodes[48] = "";
    if (GetDeviceType() == 29) {
        std::snprintf(nodes, sizeof(nodes), "Active Nodes: %d of %d", UsedNodes(), NodeLimit());
    }
    const char* lines[5] = {name, "", nodes, "", ""};
    WriteInfoLines(buf, size, lines, static_cast<int>(std::size(lines)));
    return 1;
}

void CQRPKDevSettings::SaveDeviceXml(CXmlSettingsDoc* doc, const char* section, int) {
    CCardIO* device = DeviceObject();
    if (doc == nullptr || section == nullptr || device == nullptr) return;
    doc->SetInt(section, "DeviceSettings", "FirmwareGenQR", device->GetFirmwareGen());
}

void CQRPKDevSettings::LoadDeviceXml(CXmlSettingsDoc* doc, const char* section, int) {
    if (doc == nullptr || section == nullptr) return;
    const int generation = doc->GetInt(section, "DeviceSettings", "FirmwareGenQR", 0);
    if (GetDeviceType() != 3) return;
    // The older firmware switches a pad on inputs 3 and 4, the newer one selects a level; a
    // state of either kind carries over to the other's control.
    for (int c = 2; c < 4 && c < InputCount(); ++c) {
        SettingRecord* pad = ChannelRecord(SECTION_INPUT, c, CP_INPUT_PAD);
        SettingRecord* level = ChannelRecord(SECTION_INPUT, c, CP_CHAN_LEVEL);
        if (pad == nullptr || level == nullptr) continue;
        if (generation == 0) {
            SetParam(level, pad->Get() > 0.5f ? 2.0f : 1.0f, kNoSlot, -1, 1);
        } else {
            SetParam(pad, level->Get() > 1.5f ? 1.0f : 0.0f, kNoSlot, -1, 1);
        }
    }
}

int CQRPKDevSettings::GetWarningText(char* out) {
    if (out == nullptr || GetDeviceType() != 29 || !nodes_) return 0;
    std::lock_guard<std::recursive_mutex> lock(ModelMutex());
    const int used = nodes_->Used();
    const int limit = nodes_->Limit();
    if (used <= limit - 10) return 0;
    sv::CopyText(out, kWarningTextMax,
                 used >= limit ? "Maximum Node Count reached!" : "High Node Count reached!");
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Sample-rate change

void CQRPKDevSettings::InvalidateMixCache() {
    if (Has(kQrpkMaskDsp)) FlushPendingBlocks();
    if (GetDeviceType() == 29) RebuildNodes();
}

// ---------------------------------------------------------------------------------------------
// Gain words

int CQRPKDevSettings::SetMatrixGain(int channel, int kind, int output, float gain, float, float) {
    if (GetDeviceType() == 29) return SetNodeGain(channel, kind, output, gain);
    const int word = GainWord(gain);
    if (kind == SECTION_OUTPUT) {
        if (output < 0 || output >= kOutputCacheSize) return 0;
        if (outputCache_[static_cast<std::size_t>(output)] == word) return 0;
        if (DeviceObject() == nullptr || writeHoldOff_ > 0) return 0;
        return WriteOutputGain(channel, output, word);
    }
    if (kind < 0 || kind > 1 || channel < 0 || channel >= kShadowChannels || output < 0 ||
        output >= kShadowChannels)
        return 0;
    std::int32_t& shadow =
        gainShadow_[static_cast<std::size_t>(kind)][static_cast<std::size_t>(channel)]
                   [static_cast<std::size_t>(output)];
    // The engine hands a send again only when this returns 0: an equal word is done, a write
    // skipped or refused is not (the shadow keeps the old word either way).
    if (shadow == word) return 1;
    CCardIO* device = DeviceObject();
    if (device == nullptr || writeHoldOff_ > 0) return 0;
    if (device->SetMatrixGain(channel, kind, output, word) == 0) return 0;
    shadow = word;
    return 1;
}

int CQRPKDevSettings::WriteOutputGain(int channel, int output, int word) {
    CCardIO* device = DeviceObject();
    if (device == nullptr) return 0;
    if (device->SetMatrixGain(channel, SECTION_OUTPUT, output, word) != 0)
        outputCache_[static_cast<std::size_t>(output)] = word;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Type 29's node pool. The device mixes through at most 2048 nodes (fewer at higher speeds);
// each crosspoint with a gain needs one. A node whose gain went to 0 keeps its place for three
// more zero writes, so a fader pulled down and up again does not churn the pool.

int CQRPKDevSettings::SetNodeGain(int channel, int kind, int output, float gain) {
    const int word = GainWord(gain);
    if (writeHoldOff_ > 0) return 0;
    if (kind == SECTION_OUTPUT) {
        if (output < 0 || output >= kOutputCacheSize) return 0;
        if (outputCache_[static_cast<std::size_t>(output)] == word) return 0;
        return WriteOutputGain(channel, output, word);
    }
    CCardIO* device = DeviceObject();
    if (!nodes_ || device == nullptr) return 0;
    // A result of 0 makes the engine hand this crosspoint again on its next full pass: so a
    // silenced node counts down its grace, and a node that could not be had is asked for again.
    const int result = nodes_->SetGain(device, channel, kind, output, word, nullptr);
    if (result != CNodePool::kNeedsNode) return result;
    if (!nodes_->CanAllocate(channel, kind, output) || !NodeAllowed(channel, kind, output))
        return 0;
    return nodes_->Allocate(device, channel, kind, output, word, nullptr);
}

bool CQRPKDevSettings::NodeAllowed(int channel, int kind, int output) {
    const bool fxOutput = fxBusPair_ >= 0 && (output & ~1) == fxBusPair_;
    if (output >= GetSectionLimit(SECTION_OUTPUT) && !fxOutput) return false;
    const bool fxPlayback = kind == 1 && fxBusPair_ >= 0 && (channel & ~1) == fxBusPair_;
    return channel < GetSectionLimit(kind) || fxPlayback;
}

int CQRPKDevSettings::RebuildNodes() {
    CCardIO* device = DeviceObject();
    if (!nodes_ || device == nullptr) return 0;
    return nodes_->Rebuild(
        device, NodeLimitForSpeed(), CNodePool::kUnlimited,
        [this](int channel, int kind, int output) { return NodeAllowed(channel, kind, output); });
}

int CQRPKDevSettings::GetSectionLimit(int section) {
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

int CQRPKDevSettings::NodeOfCell(int channel, int kind, int output) const {
    return nodes_ ? nodes_->NodeOfCell(channel, kind, output) : kNoNode;
}

int CQRPKDevSettings::OutputToggle(int pair) const {
    return pair >= 0 && pair < 3 ? outputToggle_[static_cast<std::size_t>(pair)] : 0;
}
