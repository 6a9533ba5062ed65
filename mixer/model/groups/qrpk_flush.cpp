// CQRPKDevSettings: the end of every engine pass. Input controls, monitor switches and effect
// parameters become command words (queued on the device object, which sends them with its
// periodic I/O); equaliser changes become DSP blocks; the host-side reverb and echo get their
// sends and returns through the FX bus pair.
//
// Every command word is queued only for a parameter whose device change flag is set, and the
// flag is cleared only when the word was taken, so a refused word is tried again next pass.

#include <algorithm>
#include <cmath>

#include "model/groups/qrpk_dev_settings.h"
#include "model/level_math.h"

namespace {

// A mono channel's share of each FX bus input.
constexpr float kMonoFxShare = 0.71f;

float ValueOf(const SettingRecord* r) {
    return r != nullptr ? r->Get() : 0.0f;
}

std::uint32_t On(const SettingRecord* r) {
    return ValueOf(r) > 0.5f ? 1u : 0u;
}

// The value field of a settings word; the device has no negative settings, and nothing may
// spill into the index above it.
std::uint32_t Field(int value) {
    return static_cast<std::uint32_t>(std::clamp(value, 0, 0xFFFF));
}

std::uint32_t Word(int index, std::uint32_t value) {
    return (static_cast<std::uint32_t>(index) << 16) | (value & 0xFFFF);
}

// The FX register of "Algorithm": the device numbers the model's algorithms 4 and 5 as 12 and
// 13, and those from 6 on three places lower.
int AlgorithmRegisterValue(int algorithm) {
    if (algorithm == 4 || algorithm == 5) return algorithm + 8;
    if (algorithm >= 6) return algorithm - 3;
    return algorithm;
}

}  // namespace

void CQRPKDevSettings::QueueWordIfChanged(SettingRecord* record, std::uint32_t word) {
    CCardIO* device = DeviceObject();
    if (device == nullptr || !IsDeviceChanged(record)) return;
    if (device->QueueCommand(word) != 0) ClearDeviceChange(record);
}

void CQRPKDevSettings::FlushToDevice(int fullPass, std::uint32_t muteMask) {
    CCardIO* device = DeviceObject();
    if (device == nullptr) return;
    if (GetDeviceType() == 29 && device->TakeChangeFlag(1) != 0) {
        RebuildNodes();
        // The sends whose nodes went were handed and written before: the engine hands them
        // again, so they find a node once their channels are back.
        ResendMixGains();
    }
    if (fullPass == 0) return;
    if (GetDeviceType() == 3) {
        FlushQRInputs();
        return;
    }
    if (!Has(kQrpkMaskDsp)) return;
    if (writeHoldOff_ == 0) FlushDspInputs();
    if (GetDeviceType() == 29) FlushNodeLoopback();
    FlushOutputEqualisers();
    FlushGlobals();
    if (Has(kQrpkMaskPanel)) FlushEncoderAndLeds();
    FlushFxBus(muteMask);
    FlushEffectGlobals();
    if (resendAllBlocks_ != 0) {
        ResendAllBlocks();
        resendAllBlocks_ = 0;
    }
}

// The Brisanta QR's four inputs: gain (inputs 3 and 4 in half-dB steps), phantom power, Hi-Z, and
// the pad of the older firmware or the level of the newer one.
void CQRPKDevSettings::FlushQRInputs() {
    CCardIO* device = DeviceObject();
    const int generation = device != nullptr ? device->GetFirmwareGen() : 0;
    for (int c = 0; c < 4 && c < InputCount(); ++c) {
        const int step = c * 0x10000;
        SettingRecord* gain = ChannelRecord(SECTION_INPUT, c, CP_CHAN_GAIN);
        QueueWordIfChanged(gain, (0x120000u + step) | Field(EncodeInputGain(c, ValueOf(gain))));
        SettingRecord* phantom = ChannelRecord(SECTION_INPUT, c, CP_PHANTOM);
        QueueWordIfChanged(phantom, (0x160000u + step) | On(phantom));
        SettingRecord* highZ = ChannelRecord(SECTION_INPUT, c, CP_HIGH_Z);
        QueueWordIfChanged(highZ, (0x1A0000u + step) | On(highZ));
        if (generation == 0) {
            SettingRecord* pad = ChannelRecord(SECTION_INPUT, c, CP_INPUT_PAD);
            QueueWordIfChanged(pad, (0x1E0000u + step) | On(pad));
        } else {
            SettingRecord* level = ChannelRecord(SECTION_INPUT, c, CP_CHAN_LEVEL);
            QueueWordIfChanged(level,
                               (0x1E0000u + step) | Field(RoundAwayFromZero(ValueOf(level))));
        }
    }
}

void CQRPKDevSettings::FlushDspInputs() {
    const bool pocketra = GetDeviceType() == 5;
    const bool panel = Has(kQrpkMaskPanel);
    for (int c = 0; c < 2 && c < InputCount(); ++c) {
        const int step = c * 0x10000;
        SettingRecord* gain = ChannelRecord(SECTION_INPUT, c, CP_CHAN_GAIN);
        QueueWordIfChanged(gain, (0x120000u + step) | Field(EncodeInputGain(c, ValueOf(gain))));
        SettingRecord* phantom = ChannelRecord(SECTION_INPUT, c, CP_PHANTOM);
        QueueWordIfChanged(phantom, (0x160000u + step) | On(phantom));
        if (panel) {
            SettingRecord* pad = ChannelRecord(SECTION_INPUT, c, CP_INPUT_PAD);
            QueueWordIfChanged(pad, (0x1C0000u + step) | On(pad));
        }
        if (pocketra) {
            SettingRecord* highZ = ChannelRecord(SECTION_INPUT, c, CP_HIGH_Z);
            QueueWordIfChanged(highZ, (0x1A0000u + step) | On(highZ));
        }
    }
    if (panel) {
        for (int c = 2; c < 4 && c < InputCount(); ++c) {
            const int step = c * 0x10000;
            SettingRecord* level = ChannelRecord(SECTION_INPUT, c, CP_CHAN_LEVEL);
            QueueWordIfChanged(level, (0x160000u + step) | On(level));
            SettingRecord* gain = ChannelRecord(SECTION_INPUT, c, CP_CHAN_GAIN);
            QueueWordIfChanged(gain, (0x120000u + step) | Field(EncodeInputGain(c, ValueOf(gain))));
        }
    }
    // The inputs' equalisers share the write hold-off with the input controls.
    for (int c = 0; c < InputCount(); ++c) {
        SettingRecord* records = ChannelRecord(SECTION_INPUT, c, 0);
        if (IsRateChanged() &&
            (records[CP_EQU_ENABLE].Get() > 0.5f || records[CP_LC_ENABLE].Get() > 0.5f))
            MarkForDevice(&records[CP_LC_ENABLE]);
        bool changed = false;
        for (int p = CP_EQ_FIRST; p <= CP_EQ_LAST; ++p)
            changed = changed || IsDeviceChanged(&records[p]);
        if (!changed || BuildEqBlock(c, SECTION_INPUT, records) == 0) continue;
        for (int p = CP_EQ_FIRST; p <= CP_EQ_LAST; ++p)
            ClearDeviceChange(&records[p]);
    }
}

// Type 29 switches loopback per output (the others take the engine's mask).
void CQRPKDevSettings::FlushNodeLoopback() {
    CCardIO* device = DeviceObject();
    for (int o = 0; o < OutputCount(); ++o) {
        SettingRecord* loopback = ChannelRecord(SECTION_OUTPUT, o, CP_LOOPBACK);
        if (IsDeviceChanged(loopback) && device->SetLoopback(o, static_cast<int>(On(loopback))))
            ClearDeviceChange(loopback);
    }
}

// While a cue channel is set, the monitor pair plays the cued output's submix, so it also takes
// that output's equaliser.
void CQRPKDevSettings::FlushOutputEqualisers() {
    const int nOut = OutputCount();
    SettingRecord* cueChannel = GlobalRecord(GP_CUE_CHANNEL);
    SettingRecord* cueTo = GlobalRecord(GP_CUE_TO_CHANNEL);
    if (IsDeviceChanged(cueChannel) || IsDeviceChanged(cueTo)) {
        ClearDeviceChange(cueChannel);
        ClearDeviceChange(cueTo);
        for (int o = 0; o < 6 && o < nOut; ++o) {
            MarkForDevice(ChannelRecord(SECTION_OUTPUT, o, CP_EQU_ENABLE));
        }
    }
    const float cueValue = ValueOf(cueChannel);
    const int cue = cueValue > -0.5f ? IntPart(cueValue) : -1;
    const int monitor = GetMonitorOutput();
    const bool cued = cue >= 0 && cue < nOut && monitor >= 0;
    const bool cuedStereo = cued && IsStereo(cue, SECTION_OUTPUT) && (cue | 1) < nOut;

    std::array<std::uint8_t, kMaxChannels> changed{};
    for (int o = 0; o < nOut; ++o) {
        SettingRecord* records = ChannelRecord(SECTION_OUTPUT, o, 0);
        if (IsRateChanged() &&
            (records[CP_EQU_ENABLE].Get() > 0.5f || records[CP_LC_ENABLE].Get() > 0.5f))
            MarkForDevice(&records[CP_LC_ENABLE]);
        for (int p = CP_EQ_FIRST; p <= CP_EQ_LAST && changed[o] == 0; ++p)
            changed[static_cast<std::size_t>(o)] = IsDeviceChanged(&records[p]) ? 1 : 0;
    }
    for (int o = 0; o < nOut; ++o) {
        int source = o;
        if (cued && (o & ~1) == (monitor & ~1)) source = cuedStereo ? (cue & ~1) + (o & 1) : cue;
        if (changed[static_cast<std::size_t>(o)] == 0 &&
            changed[static_cast<std::size_t>(source)] == 0)
            continue;
        BuildEqBlock(o, SECTION_OUTPUT, ChannelRecord(SECTION_OUTPUT, source, 0));
    }
    for (int o = 0; o < nOut; ++o) {
        if (changed[static_cast<std::size_t>(o)] == 0) continue;
        SettingRecord* records = ChannelRecord(SECTION_OUTPUT, o, 0);
        for (int p = CP_EQ_FIRST; p <= CP_EQ_LAST; ++p)
            ClearDeviceChange(&records[p]);
    }
}

void CQRPKDevSettings::FlushGlobals() {
    SettingRecord* dim = GlobalRecord(GP_DIM_ENABLE);
    // On the models with a front panel, DIM acts only while the panel shows the active main pair.
    const int selectedPair = (lastStatus_ & 0x300) >> 7;
    const bool dimHere = !Has(kQrpkMaskPanel) || (GetActiveMainOutput() & ~1) == selectedPair;
    QueueWordIfChanged(dim, 0x1F0000u | (On(dim) != 0 && dimHere ? 1u : 0u));
    if (Has(kQrpkFlagPocketra)) {
        SettingRecord* last = GlobalRecord(kGlobalLastStatePK);
        QueueWordIfChanged(last, Word(0x28, Field(4 * RoundAwayFromZero(ValueOf(last)))));
    }
    FlushSpeakerB();
    SettingRecord* prePost = GlobalRecord(GP_HW_PRE_POST);
    QueueWordIfChanged(prePost, 0x290000u | On(prePost));
}

// The Speaker B switch moves the device's own monitor selection between the main and Main B
// pairs, when both are pairs the device can select.
void CQRPKDevSettings::FlushSpeakerB() {
    SettingRecord* select = GlobalRecord(GP_SPEAKER_B_SELECT);
    if (!IsDeviceChanged(select)) return;
    const int main = GetGlobalInt(GP_MAIN_CHANNEL) & ~1;
    const int mainB =
        GetGlobal(GP_MAIN_B_CHANNEL) > -0.5f ? GetGlobalInt(GP_MAIN_B_CHANNEL) & ~1 : -2;
    const bool toB = On(select) != 0;
    int a = toB ? mainB : main;  // newly active
    int b = toB ? main : mainB;  // previously active
    bool send = false;
    if (GetDeviceType() == 5) {
        a += 2;
        b += 2;
        const int last = RoundAwayFromZero(GetGlobal(kGlobalLastStatePK));
        send = (a == 2 || a == 4) && (b == 2 || b == 4) && (last == 32 * a || last == 32 * b);
    } else {
        const int selected = (lastStatus_ & 0x300) >> 7;
        send = a >= 0 && a <= 4 && b >= 0 && b <= 4 && (selected == a || selected == b);
    }
    if (send) {
        QueueWordIfChanged(select, Word(0x28, Field(128 * a)));
    } else {
        ClearDeviceChange(select);
    }
}

void CQRPKDevSettings::FlushEncoderAndLeds() {
    CCardIO* device = DeviceObject();
    if (encoderOutput_ >= 0 && encoderOutput_ < OutputCount()) {
        const int column = InputCount() + PlaybackCount();
        const SettingRecord* slider = CellRecord(column, encoderOutput_ + 2, XP_SLIDER);
        const SettingRecord* pan = CellRecord(column, encoderOutput_ + 2, XP_PAN);
        float sides[2] = {};
        BalanceLaw(ValueOf(slider), std::clamp(ValueOf(pan), -1.0f, 1.0f), &sides[0], &sides[1]);
        for (int k = 0; k < 2; ++k) {
            const int dB = RoundAwayFromZero(LinearToDb(sides[k]));
            int& last = encoderLevels_[static_cast<std::size_t>(k)];
            if (dB == last) continue;
            if (device->SetOutputVolume(6 + k, static_cast<float>(dB)) != 0) last = dB;
        }
    }
    const int leds = ProgramKeyLeds();
    if (leds == keyLeds_) return;
    keyLeds_ = leds;
    device->SetControlBits((leds & 1) != 0 ? 0x4000 : 0, 0x4000, 0);
    if (KeyHasProgramFunction(2) != 0) {
        device->SetControlBits((leds & 2) != 0 ? 0x8000 : 0, 0x8000, 0);
    } else if (encoderOutput_ < 0) {
        device->SetControlBits(0, 0x8000, 0);
    }
}

// The host-side reverb and echo listen to the FX bus outputs and play on the FX bus playbacks.
void CQRPKDevSettings::FlushFxBus(std::uint32_t muteMask) {
    if (fxBusPair_ < 0) return;
    const int sections[2] = {SECTION_INPUT, SECTION_PLAYBACK};
    const int counts[2] = {InputCount(), PlaybackCount()};
    for (int k = 0; k < 2; ++k) {
        const int section = sections[k];
        for (int c = 0; c < counts[k]; ++c) {
            float s =
                0.5f * std::min(1.0f, DbToGain(ValueOf(ChannelRecord(section, c, CP_REV_SEND))));
            if (On(ChannelRecord(section, c, CP_CHAN_MUTE)) != 0 && (muteMask & 1) != 0) s = 0.0f;
            if (On(ChannelRecord(section, c, CP_PHASE_INVERT)) != 0) s = -s;
            const int left = c & ~1;
            const bool stereo = left + 1 < counts[k] && IsStereo(left, section);
            if (!stereo) {
                SendFxBusGain(c, section, kMonoFxShare * s, kMonoFxShare * s);
                continue;
            }
            const bool midSide = On(ChannelRecord(section, left, CP_MS_CODING)) != 0;
            const bool even = c == left;
            if (midSide) {
                SendFxBusGain(c, section, s, even ? s : -s);
            } else {
                SendFxBusGain(c, section, even ? s : 0.0f, even ? 0.0f : s);
            }
        }
    }
    FlushFxReturns();
    // The bus itself: its outputs at unity, and no path from its own returns back into it.
    for (int k = 0; k < 2; ++k)
        SetMatrixGain(0, SECTION_OUTPUT, fxBusPair_ + k, 1.0f, 100.0f, 0.0f);
    SendFxBusGain(fxBusPair_, SECTION_PLAYBACK, 0.0f, 0.0f);
    SendFxBusGain(fxBusPair_ + 1, SECTION_PLAYBACK, 0.0f, 0.0f);
}

void CQRPKDevSettings::SendFxBusGain(int channel, int kind, float left, float right) {
    SetMatrixGain(channel, kind, fxBusPair_, left, 0.0f, 0.0f);
    SetMatrixGain(channel, kind, fxBusPair_ + 1, right, 0.0f, 0.0f);
}

void CQRPKDevSettings::FlushFxReturns() {
    const int nOut = OutputCount();
    const int main = GetActiveMainOutput() & ~1;
    const int monitor = GetMonitorOutput();
    const float cueValue = GetGlobal(GP_CUE_CHANNEL);
    const int cue = cueValue > -0.5f && IntPart(cueValue) < nOut ? IntPart(cueValue) : -1;
    const bool monoMain = GetGlobal(GP_MONO_MAIN_OUT) > 0.5f;
    const int fxLeft = fxBusPair_;
    const int fxRight = fxBusPair_ + 1;
    for (int o = 0; o < nOut;) {
        const bool stereo = (o & 1) == 0 && o + 1 < nOut && IsStereo(o, SECTION_OUTPUT);
        const int source = cue >= 0 && monitor >= 0 && (o & ~1) == (monitor & ~1) ? cue : o;
        const float r =
            2.0f * DbToGain(ValueOf(ChannelRecord(SECTION_OUTPUT, source, CP_REV_RETURN)));
        if (!stereo) {
            const float g = IsMonitorOverride(o) != 0 ? 0.0f : r / 2.0f;
            SetMatrixGain(fxLeft, SECTION_PLAYBACK, o, g, 0.0f, 0.0f);
            SetMatrixGain(fxRight, SECTION_PLAYBACK, o, g, 0.0f, 0.0f);
            ++o;
            continue;
        }
        float direct = r;
        float cross = 0.0f;
        if (monoMain && o == main) direct = cross = r / 2.0f;
        const float left = IsMonitorOverride(o) != 0 ? 0.0f : 1.0f;
        const float right = IsMonitorOverride(o + 1) != 0 ? 0.0f : 1.0f;
        SetMatrixGain(fxLeft, SECTION_PLAYBACK, o, direct * left, 0.0f, 0.0f);
        SetMatrixGain(fxRight, SECTION_PLAYBACK, o, cross * left, 0.0f, 0.0f);
        SetMatrixGain(fxLeft, SECTION_PLAYBACK, o + 1, cross * right, 0.0f, 0.0f);
        SetMatrixGain(fxRight, SECTION_PLAYBACK, o + 1, direct * right, 0.0f, 0.0f);
        o += 2;
    }
}

void CQRPKDevSettings::FlushEffectGlobals() {
    for (int p = 44; p <= 64; ++p) {
        SettingRecord* record = GlobalRecord(p);
        if (record == nullptr || record->Descriptor == nullptr) continue;
        const ParamDescriptor& d = *record->Descriptor;
        if (d.RegisterCode == -1 || !IsDeviceChanged(record)) continue;
        double value = record->Get();
        if (p == GP_ALGORITHM) value = AlgorithmRegisterValue(RoundAwayFromZero(value));
        const auto field = static_cast<std::uint16_t>(RoundAwayFromZero(value * d.DisplayScale));
        QueueWordIfChanged(record, Word(static_cast<std::uint16_t>(d.RegisterCode), field));
    }
}
