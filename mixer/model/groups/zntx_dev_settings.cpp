#include "model/groups/zntx_dev_settings.h"

#include <cmath>
#include <limits>

namespace {

// gain x 32768 rounded half away from zero, within the int range.
std::int32_t GainWord(float gain) {
    const double word = static_cast<double>(gain) * 32768.0;
    if (!std::isfinite(word)) return 0;
    if (word >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) {
        return std::numeric_limits<std::int32_t>::max();
    }
    if (word <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) {
        return std::numeric_limits<std::int32_t>::min();
    }
    return static_cast<std::int32_t>(std::lround(word));
}

bool InShadow(int value) {
    return value >= 0 && value < CZNTXDevSettings::kShadowChannels;
}

// Feature bits: 0x100 the sends carry the outputs' own levels, 0x200 levels and gains limited
// to unity, 0x400 the alternative mix reset.
constexpr std::uint32_t kOwnLevelInSends = 0x100;
constexpr std::uint32_t kUnityLimit = 0x200;
constexpr std::uint32_t kAlternativeReset = 0x400;

}  // namespace

CZNTXDevSettings::~CZNTXDevSettings() {
    // The tick reaches the shadow below; it must be gone before the shadow is.
    StopDeviceTick();
}

std::uint32_t CZNTXDevSettings::FeatureBitsOf(int deviceType) {
    switch (deviceType) {
        case 11:
        case 12:
        case 13:
        case 15:
        case 16:
        case 17:
        case 18: return kOwnLevelInSends | kUnityLimit;
        case 14:
        case 20: return kOwnLevelInSends | kUnityLimit | kAlternativeReset;
        case 19:
        case 21:
        case 22: return kOwnLevelInSends | kAlternativeReset;
        default: return kOwnLevelInSends;
    }
}

int CZNTXDevSettings::InitTypeDefaults(int deviceType, int) {
    SetFeatureFlags(GetFeatureFlags() | FeatureBitsOf(deviceType));
    return 1;
}

void CZNTXDevSettings::FillShadow(std::int32_t word) {
    for (auto& kind : gainShadow_) {
        for (auto& channel : kind)
            channel.fill(word);
    }
}

void CZNTXDevSettings::InitDevice() {
    FillShadow(kUnsentWord);
    for (int o = 0; o < OutputCount(); ++o) {
        if (SettingRecord* r = ChannelRecord(SECTION_OUTPUT, o, CP_LOOPBACK)) {
            r->Changed.fetch_or(1u << kDeviceSlot, std::memory_order_acq_rel);
        }
    }
}

void CZNTXDevSettings::InvalidateMixCache() {
    FillShadow(kUnsentWord);
}

std::int32_t CZNTXDevSettings::CrosspointShadow(int kind, int channel, int output) const {
    if ((kind != SECTION_INPUT && kind != SECTION_PLAYBACK) || !InShadow(channel) ||
        !InShadow(output)) {
        return kUnsentWord;
    }
    return gainShadow_[static_cast<std::size_t>(kind)][static_cast<std::size_t>(channel)]
                      [static_cast<std::size_t>(output)];
}

int CZNTXDevSettings::SetMatrixGain(int channel, int kind, int output, float gain, float, float) {
    // The cards have no output gains: the engine folds them into the sends.
    if (kind == SECTION_OUTPUT) return 1;
    if ((kind != SECTION_INPUT && kind != SECTION_PLAYBACK) || !InShadow(channel) ||
        !InShadow(output)) {
        return 0;
    }
    const std::int32_t word = GainWord(gain);
    std::int32_t& shadow =
        gainShadow_[static_cast<std::size_t>(kind)][static_cast<std::size_t>(channel)]
                   [static_cast<std::size_t>(output)];
    CCardIO* device = DeviceObject();
    if (word == shadow || device == nullptr) return 0;
    // A write the card refused (busy, or pausing after a status change) is not taken: the
    // engine hands the gain again on its next pass.
    if (device->SetMatrixGain(channel, kind, output, word) == 0) return 0;
    shadow = word;
    return 1;
}

void CZNTXDevSettings::FlushToDevice(int fullPass, std::uint32_t) {
    CCardIO* device = DeviceObject();
    if (!fullPass || device == nullptr) return;
    constexpr std::uint32_t kDeviceBit = 1u << kDeviceSlot;
    for (int o = 0; o < OutputCount(); ++o) {
        SettingRecord* r = ChannelRecord(SECTION_OUTPUT, o, CP_LOOPBACK);
        if (r == nullptr || !r->IsChangedFor(kDeviceSlot)) continue;
        // The flag is taken before the value is read, so a change made meanwhile is not lost;
        // a switch the card did not take is marked again for the next full pass.
        r->Changed.fetch_and(~kDeviceBit, std::memory_order_acq_rel);
        const int on = r->Get() > 0.5f ? 1 : 0;
        if (device->SetLoopback(o, on) == 0)
            r->Changed.fetch_or(kDeviceBit, std::memory_order_acq_rel);
    }
}
