// CQRPKDevSettings: the equaliser in the device's DSP slots. The device runs at most 21
// equalisers at single speed (10 at double, 5 at quad); the group hands the slots out to the
// channels that switch their equaliser or low cut on, and sends each slot a 16-word block:
//
//   word 0       header: bit 31 while active, the owner's key (channel + 0x8000, plus an output
//                offset, in bits 16..30), low-cut stage bits 8..11, the slot index in bits 0..7
//   words 1..12  three bands of {a1, a2, b1/b0, b2/b0}, each normalised by its a0
//   word 13      the product of the three bands' b0 (the chain's overall gain)
//   word 14      the low-cut coefficient
//   word 15      0
//
// Coefficients are fixed point with 2^27 = 1.0. The device takes none below -268,435,455; above,
// the overall gain of steep boosts reaches far past 2.0, up to what the 32-bit word holds.

#include <algorithm>
#include <cmath>
#include <numbers>

#include "device/device_type_info.h"
#include "model/groups/qrpk_dev_settings.h"
#include "model/level_math.h"

namespace {

constexpr int kEqCapacity[3] = {21, 10, 5};
constexpr int kNoSlotIndex = CQRPKDevSettings::kEqSlotTable;
constexpr std::uint32_t kActiveBit = 0x80000000u;
constexpr std::uint32_t kOutputKey = 0x100000;
constexpr std::uint32_t kOutputKeyNodes = 0x800000;
constexpr std::uint32_t kPartnerKeyStep = 0x10000;
constexpr int kEqFeature = 0x100;
constexpr double kUnity = 134217728.0;  // 2^27
// The ends of a coefficient word.
constexpr double kCoefficientFloor = -268435455.0;
constexpr double kCoefficientCeiling = 2147483647.0;
constexpr std::int32_t kEmptyGain = 0x8000000;
constexpr std::int32_t kEmptyLowCut = 0x4000000;
constexpr double kMaxFrequencyShare = 0.48;
constexpr double kUnityTolerance = 0.00001;
constexpr double kLowCutStageFactor[4] = {1.0, 0.655, 0.528, 0.457};
// Equaliser rows of the channel parameters that have no name of their own in the tables' enum.
constexpr int kLcGrade = 23;
constexpr int kLcFreq = 24;
constexpr int kBand1Type = 34;
constexpr int kBand3Type = CP_EQ_LAST;

enum class BandShape { kPeak, kLowShelf, kHighShelf };

// One band of the audio EQ cookbook's biquads, normalised by a0.
struct Biquad {
    double b0 = 1.0;
    double b1 = 0.0;
    double b2 = 0.0;
    double a1 = 0.0;
    double a2 = 0.0;
};

Biquad DesignBand(BandShape shape, double f, double q, double gainDb, double rate) {
    const double a = std::pow(10.0, gainDb / 40.0);
    const double w0 = 2.0 * std::numbers::pi * f / rate;
    const double cosW = std::cos(w0);
    // Q comes from the model's records, which keep it at 0.7 and above; a zero from elsewhere
    // must not divide.
    const double alpha = std::sin(w0) / (2.0 * std::max(q, 0.01));
    const double rootA = 2.0 * std::sqrt(a) * alpha;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
    switch (shape) {
        case BandShape::kPeak:
            b0 = 1.0 + alpha * a;
            b1 = -2.0 * cosW;
            b2 = 1.0 - alpha * a;
            a0 = 1.0 + alpha / a;
            a1 = -2.0 * cosW;
            a2 = 1.0 - alpha / a;
            break;
        case BandShape::kLowShelf:
            b0 = a * ((a + 1) - (a - 1) * cosW + rootA);
            b1 = 2 * a * ((a - 1) - (a + 1) * cosW);
            b2 = a * ((a + 1) - (a - 1) * cosW - rootA);
            a0 = (a + 1) + (a - 1) * cosW + rootA;
            a1 = -2 * ((a - 1) + (a + 1) * cosW);
            a2 = (a + 1) + (a - 1) * cosW - rootA;
            break;
        case BandShape::kHighShelf:
            b0 = a * ((a + 1) + (a - 1) * cosW + rootA);
            b1 = -2 * a * ((a - 1) + (a + 1) * cosW);
            b2 = a * ((a + 1) + (a - 1) * cosW - rootA);
            a0 = (a + 1) - (a - 1) * cosW + rootA;
            a1 = 2 * ((a - 1) - (a + 1) * cosW);
            a2 = (a + 1) - (a - 1) * cosW - rootA;
            break;
    }
    return Biquad{b0 / a0, b1 / a0, b2 / a0, a1 / a0, a2 / a0};
}

// A coefficient as the device's fixed-point word. The value is limited at both ends before it
// becomes an integer: the overall gain of three steep boosts would otherwise not fit the word.
std::int32_t Fixed(double value) {
    double v = value * kUnity;
    if (std::isnan(v)) v = 0.0;
    return RoundAwayFromZero(std::clamp(v, kCoefficientFloor, kCoefficientCeiling));
}

}  // namespace

int CQRPKDevSettings::EqSlotCapacity() const {
    return kEqCapacity[std::clamp(GetSpeedMode(), 0, 2)];
}

std::uint32_t CQRPKDevSettings::EqSlotOwner(int i) const {
    return i >= 0 && i < kEqSlotTable ? eqSlots_[static_cast<std::size_t>(i)] : 0;
}

int CQRPKDevSettings::HasNoEqSlot(int channel, int kind) const {
    if (channel < 0 || channel >= kMaxChannels) return 0;
    return eqNoSlot_[kind == SECTION_OUTPUT ? 1 : 0][static_cast<std::size_t>(channel)];
}

std::uint32_t CQRPKDevSettings::EqKey(int channel, int kind) const {
    std::uint32_t key = static_cast<std::uint32_t>(channel + 0x8000) << 16;
    if (kind == SECTION_OUTPUT) key += GetDeviceType() == 29 ? kOutputKeyNodes : kOutputKey;
    return key;
}

bool CQRPKDevSettings::ChannelHasEq(int channel, int kind) {
    const int rate = std::clamp(GetSampleRateIndex(0), 0, 8);
    const int type = GetDeviceType();
    return g_DeviceTypeInfo.ChannelExists(type, kind, rate, channel) != 0 &&
           (g_DeviceTypeInfo.GetChannelFeatures(type, kind, channel, GetConnectionVariant()) &
            kEqFeature) != 0;
}

int CQRPKDevSettings::BuildEqBlock(int channel, int kind, SettingRecord* records) {
    if (DeviceObject() == nullptr || records == nullptr || channel < 0 || channel >= kMaxChannels)
        return 0;
    const std::uint32_t key = EqKey(channel, kind);
    const int capacity = EqSlotCapacity();
    const bool wanted = records[CP_EQU_ENABLE].Get() + records[CP_LC_ENABLE].Get() > 0.5f &&
                        ChannelHasEq(channel, kind);
    int slot = kNoSlotIndex;
    for (int i = 0; i < kEqSlotTable && slot == kNoSlotIndex; ++i) {
        if (eqSlots_[static_cast<std::size_t>(i)] == key) slot = i;
    }
    int noSlot = 0;
    std::int32_t block[kEqWords] = {};
    if (wanted && slot == kNoSlotIndex) {
        int free = 0;
        while (free < capacity && eqSlots_[static_cast<std::size_t>(free)] != 0)
            ++free;
        bool fits = free < capacity;
        if (fits && IsStereo(channel, kind)) {
            if ((channel & 1) == 0) {
                // The left channel of a pair allocates only when its partner will find a slot too.
                int second = free + 1;
                while (second < capacity && eqSlots_[static_cast<std::size_t>(second)] != 0)
                    ++second;
                fits = second < capacity;
            } else {
                const std::uint32_t partner = key - kPartnerKeyStep;
                fits = std::find(eqSlots_.begin(), eqSlots_.end(), partner) != eqSlots_.end();
            }
        }
        if (fits) {
            eqSlots_[static_cast<std::size_t>(free)] = key;
            ComputeEqBlock(records, key + static_cast<std::uint32_t>(free), block);
            SendEqBlock(block);
        } else {
            noSlot = 1;
        }
    } else if (wanted) {
        if (slot < capacity) {
            ComputeEqBlock(records, key + static_cast<std::uint32_t>(slot), block);
            SendEqBlock(block);
        } else {
            noSlot = 1;
        }
    } else if (slot != kNoSlotIndex) {
        eqSlots_[static_cast<std::size_t>(slot)] = 0;
        SendEmptyBlock((key + static_cast<std::uint32_t>(slot)) & ~kActiveBit);
    }
    StoreEqResult(channel, kind, noSlot);
    UpdateDspLoad();
    return 1;
}

void CQRPKDevSettings::ComputeEqBlock(SettingRecord* records, std::uint32_t header,
                                      std::int32_t* block) {
    const int rate = std::clamp(GetSampleRateIndex(0), 0, 8);
    const double fs = sv::kSampleRates[rate];
    const bool eqOn = records[CP_EQU_ENABLE].Get() > 0.5f;
    struct Band {
        int freq, q, gain;
        BandShape shape;
    };
    const Band bands[3] = {
        {25, 26, 27, records[kBand1Type].Get() > 0.5f ? BandShape::kLowShelf : BandShape::kPeak},
        {28, 29, 30, BandShape::kPeak},
        {31, 32, 33, records[kBand3Type].Get() > 0.5f ? BandShape::kHighShelf : BandShape::kPeak},
    };
    double overall = 1.0;
    for (int b = 0; b < 3; ++b) {
        const Band& band = bands[b];
        const double gain = eqOn ? records[band.gain].Get() : 0.0;
        const double f =
            std::clamp(static_cast<double>(records[band.freq].Get()), 1.0, kMaxFrequencyShare * fs);
        const Biquad c = DesignBand(band.shape, f, records[band.q].Get(), gain, fs);
        std::int32_t* words = block + 1 + 4 * b;
        if (gain == 0.0 && std::fabs(c.b0 - 1.0) < kUnityTolerance) {
            words[0] = words[1] = words[2] = words[3] = 0;
            continue;
        }
        words[0] = Fixed(c.a1);
        words[1] = Fixed(c.a2);
        words[2] = Fixed(c.b1 / c.b0);
        words[3] = Fixed(c.b2 / c.b0);
        overall *= c.b0;
    }
    block[13] = Fixed(overall);
    if (records[CP_LC_ENABLE].Get() > 0.5f) {
        const int stages = std::clamp(RoundAwayFromZero(records[kLcGrade].Get()) + 1, 1, 4);
        for (int i = 0; i < stages; ++i)
            header |= 0x100u << i;
        const double f = records[kLcFreq].Get() * kLowCutStageFactor[stages - 1];
        block[14] = Fixed(f / (f + fs / (2.0 * std::numbers::pi)));
    }
    block[0] = static_cast<std::int32_t>(header);
    block[15] = 0;
}

void CQRPKDevSettings::SendEqBlock(const std::int32_t* block) {
    std::uint32_t words[kEqWords];
    for (int i = 0; i < kEqWords; ++i)
        words[i] = static_cast<std::uint32_t>(block[i]);
    if (CCardIO* device = DeviceObject()) device->SendParamWords(words, kEqWords);
}

void CQRPKDevSettings::SendEmptyBlock(std::uint32_t header) {
    std::int32_t block[kEqWords] = {};
    block[0] = static_cast<std::int32_t>(header);
    block[13] = kEmptyGain;
    block[14] = kEmptyLowCut;
    SendEqBlock(block);
}

void CQRPKDevSettings::StoreEqResult(int channel, int kind, int noSlot) {
    std::uint8_t& stored =
        eqNoSlot_[kind == SECTION_OUTPUT ? 1 : 0][static_cast<std::size_t>(channel)];
    if (stored == noSlot) return;
    stored = static_cast<std::uint8_t>(noSlot);
    MarkRegisteredClientsDirty();
}

void CQRPKDevSettings::UpdateDspLoad() {
    const int capacity = EqSlotCapacity();
    int used = 0;
    int free = 0;
    for (int i = 0; i < kEqSlotTable; ++i) {
        if (eqSlots_[static_cast<std::size_t>(i)] != 0) {
            ++used;
        } else if (i < capacity) {
            ++free;
        }
    }
    dspWarning_ = (free >= 2 ? 10 : 0) | (free >= 1 ? 5 : 0);
    float load = 100.0f * static_cast<float>(used) / static_cast<float>(capacity);
    if (free < 2) {
        bool starved = false;
        for (const auto& row : eqNoSlot_)
            starved = starved || std::find(row.begin(), row.end(), 1) != row.end();
        if (starved) load = 120.0f;
    }
    SetDspLoad(load);
}

// A slot's release carries its own index, so that the device switches off that slot and no
// other.
void CQRPKDevSettings::FlushPendingBlocks() {
    for (int i = 0; i < kEqSlotTable; ++i) {
        std::uint32_t& entry = eqSlots_[static_cast<std::size_t>(i)];
        if (entry == 0) continue;
        SendEmptyBlock((entry + static_cast<std::uint32_t>(i)) & ~kActiveBit);
        entry = 0;
    }
    dspWarning_ = 15;
}

void CQRPKDevSettings::ResendAllBlocks() {
    for (int i = 0; i < kEqSlotTable; ++i) {
        if (eqSlots_[static_cast<std::size_t>(i)] == 0)
            SendEmptyBlock(static_cast<std::uint32_t>(i));
    }
    dspWarning_ = 15;
}
