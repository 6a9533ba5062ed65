// CDevSettings: the level meters. The device object delivers raw levels (mean square, peak,
// consecutive full-scale samples); every tick turns them into what views and remotes show: a
// falling peak, a peak hold, an over indicator and a smoothed RMS level, each also in dB. When
// nobody has read the meters for 10 ticks, the tick only asks whether the device is there.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/preference_globals.h"
#include "model/dev_settings.h"

namespace {

using sv::kMeterChannelsPerRow;
using sv::LevelMeter;

// Per tick: the displayed peak falls 0.9 dB, the held peak 0.45 dB once its hold ran out.
const double kFall = std::pow(10.0, -0.045);
const double kHoldFall = std::sqrt(kFall);
// Seconds one tick takes off the hold and over times.
constexpr double kTickSeconds = 0.03;
// A peak above this (the device's own overload marker) lights the over indicator too.
constexpr double kPeakOverMarker = 15.0;
constexpr int kIdleTicks = 10;
constexpr std::uint8_t kOverHoldTicks = 20;

// Models whose meters light the over from the peak marker and limit or scale the output row.
constexpr std::uint32_t kPeakMarkerModels = 0xA020000;
constexpr std::uint32_t kPostFaderWhileOffModel = 0x8000000;
constexpr std::uint32_t kFxReturnMeterModels = 0x4BC0000;
constexpr std::uint32_t kFlagFiveRows = 0x4;
constexpr std::uint32_t kFlagAlwaysPostFader = 0x80;
constexpr std::uint32_t kFlagUnityLimit = 0x200;

// The first of the two effect-return channels that follow the strips on some models.
int FxReturnChannel(int deviceType) {
    switch (deviceType) {
        case 6: return 18;
        case 7: return 194;
        case 8: return 196;
        case 28: return 94;
        default: return 30;
    }
}

void LightOver(LevelMeter& m, double hold) {
    m.overLeft = hold;
}

// Steps 5 to 8 of one meter: falling peak, hold, RMS, dB values.
void UpdateMeter(LevelMeter& m, double hold, double rmsCoefficient, bool plus3db) {
    m.fallingPeak = std::max(m.peak, m.fallingPeak);
    if (m.fallingPeak >= m.heldPeak) {
        m.heldPeak = m.fallingPeak;
        m.holdLeft = hold;
    } else if (m.holdLeft > 0) {
        m.holdLeft -= kTickSeconds;
    } else {
        m.heldPeak = std::max(m.fallingPeak, m.heldPeak * kHoldFall);
    }
    m.rms += (m.meanSquare + 1e-30 - m.rms) * rmsCoefficient;
    m.peakDb = 20.0 * std::log10(m.fallingPeak + 1e-20);
    m.holdDb = 20.0 * std::log10(m.heldPeak + 1e-20);
    m.rmsDb = 10.0 * std::log10(m.rms + 1e-40) + (plus3db ? 3.01 : 0.0);
    if (m.fallingPeak > 1e-10) m.fallingPeak *= kFall;
    m.overCount = 0;
}

struct OverRule {
    int count = 1;  // full-scale samples that light the indicator
    bool peakMarker = false;
    double hold = 0.0;
};

// The over indicator of one meter. Five-row models light a main row and its alternative row
// together: the alternative row carries the over count, the main row the peak marker.
void CheckOver(LevelMeter* meters, int row, int c, int rows, const OverRule& rule) {
    LevelMeter& m = meters[row * kMeterChannelsPerRow + c];
    if (rows == 3) {
        if (m.overCount >= rule.count || (rule.peakMarker && m.peak > kPeakOverMarker))
            LightOver(m, rule.hold);
    } else if (row == 1) {
        if (m.overCount >= rule.count) LightOver(m, rule.hold);
    } else if (row == 0 || row == 2) {
        LevelMeter& alt = meters[(row == 0 ? 3 : 4) * kMeterChannelsPerRow + c];
        if (alt.overCount >= rule.count || m.peak > kPeakOverMarker) {
            LightOver(m, rule.hold);
            LightOver(alt, rule.hold);
        }
    }
}

}  // namespace

int CDevSettings::ProcessMeters() {
    const double hold = g_HoldTime.load(std::memory_order_relaxed) * 0.1;
    const double rmsCoefficient =
        sampleRateIndex_.load(std::memory_order_relaxed) > 2 || (featureFlags_ & kFlagUnityLimit)
            ? 0.21
            : 1.0;
    const int rows = (featureFlags_ & kFlagFiveRows) != 0 ? 5 : 3;
    OverRule over;
    over.hold = hold;
    // The preference holds 1..10 once loaded; until then a count of 0 would light every meter.
    over.count = std::max(1, g_FSCntOVR.load(std::memory_order_relaxed));
    const bool plus3db = g_Plus3db.load(std::memory_order_relaxed) != 0;
    if (meterOverHold_ != 0) --meterOverHold_;

    if (meterIdle_.load(std::memory_order_relaxed) >= kIdleTicks) {
        return device_ ? device_->Poll(nullptr) : 0;
    }
    if (!device_) return 0;
    const int read = device_->Poll(meters_.data());

    const bool peakMarker = (featureFlags_ & kPeakMarkerModels) != 0;
    over.peakMarker = peakMarker;
    const int strips = std::min(stripCount_, kMeterChannelsPerRow);
    bool postFader = false;
    bool limitOutputs = false;
    if (rows == 3 && peakMarker) {
        const bool hwPost = GetGlobal(GP_HW_PRE_POST) > 0.5f;
        limitOutputs = hwPost;
        if ((featureFlags_ & kPostFaderWhileOffModel) != 0 && !hwPost)
            meterOverHold_ = kOverHoldTicks;
        postFader = (featureFlags_ & kPostFaderWhileOffModel) != 0 && meterOverHold_ != 0;
    } else if (rows == 5 && (featureFlags_ & kFlagAlwaysPostFader) != 0) {
        postFader = true;
    }

    for (int row = 0; row < rows; ++row) {
        for (int c = 0; c < strips; ++c) {
            LevelMeter& m = meters_[static_cast<std::size_t>(row * kMeterChannelsPerRow + c)];
            if (read == 0) {
                m.overCount = 0;
                m.peak = 0.0;
                m.meanSquare = 0.0;
            }
            if (m.holdLeft > 0) m.overLeft -= kTickSeconds;
            CheckOver(meters_.data(), row, c, rows, over);
            if (row == 2) {
                if (limitOutputs && rows == 3) m.peak = std::min(m.peak, 1.0);
                if (postFader) {
                    const double g = outputGainFactors_[static_cast<std::size_t>(c)];
                    m.peak *= std::fabs(g);
                    m.meanSquare *= g * g;
                }
            }
            UpdateMeter(m, hold, rmsCoefficient, plus3db);
        }
    }
    meterIdle_.fetch_add(1, std::memory_order_relaxed);
    return read;
}

int CDevSettings::ExportMeters(float* out, int altIn, int altOut) {
    if (out == nullptr) return 0;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    meterIdle_.store(0, std::memory_order_relaxed);
    const bool fiveRows = (featureFlags_ & kFlagFiveRows) != 0;
    const int strips = std::min(stripCount_, kMeterChannelsPerRow);
    const bool fxReturns = (featureFlags_ & kFxReturnMeterModels) != 0;
    const int fx = FxReturnChannel(deviceType_);
    auto copy = [&](int row, int from, int c) {
        const LevelMeter& m = meters_[static_cast<std::size_t>(from * kMeterChannelsPerRow + c)];
        float* f = out + row * kMeterExportRowFloats + c * kMeterExportFloatsPerChannel;
        f[0] = static_cast<float>(m.peakDb);
        f[1] = static_cast<float>(m.holdDb);
        f[2] = static_cast<float>(m.rmsDb);
        const std::int32_t over = m.overLeft > 0 ? 1 : 0;
        std::memcpy(&f[4], &over, sizeof(over));
    };
    for (int row = 0; row < 3; ++row) {
        int from = row;
        if (fiveRows && row == 0 && altIn != 0) from = 3;
        if (fiveRows && row == 2 && altOut != 0) from = 4;
        for (int c = 0; c < strips; ++c)
            copy(row, from, c);
        if (!fxReturns) continue;
        const int first = fx + (row == 2 && (deviceType_ == 7 || deviceType_ == 8) ? 2 : 0);
        for (int c = first; c < first + 2 && c < kMeterChannelsPerRow; ++c)
            copy(row, from, c);
    }
    return 1;
}

float CDevSettings::GetLevelDb(int row, int channel, int hold) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    meterIdle_.store(0, std::memory_order_relaxed);
    if (channel < 0 || channel >= kMeterChannelsPerRow || row < 0 || row >= sv::kMeterRows)
        return 0.0f;
    if ((featureFlags_ & kFlagFiveRows) != 0) {
        if (row == 0) row = 3;
        if (row == 2) row = 4;
    }
    const LevelMeter& m = meters_[static_cast<std::size_t>(row * kMeterChannelsPerRow + channel)];
    if (hold == 0) return static_cast<float>(m.peakDb);
    return m.overLeft > 0.01 ? 6.0f : static_cast<float>(m.holdDb);
}
