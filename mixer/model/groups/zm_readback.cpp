// CZMDevSettings: what the device tells the model. Types 7 and 8 report their channel, effect
// and control-room registers, their load, firmware and channel status, and on request their mix.
// When a type 8 device connects it may hold settings of its own: the group asks the user which
// side wins, takes the device's settings (and, if asked, an estimate of its mix) into the model,
// and then sends the model's whole state.
//
// Every number a word carries (channel, register, output, node) is checked against the table it
// indexes before it is used.

#include <algorithm>
#include <bit>

#include "base/preference_globals.h"
#include "model/groups/zm_dev_settings.h"
#include "model/level_math.h"

namespace {

constexpr const char* kQuestionCaption = "Connect to Brisanta";
constexpr const char* kSettingsDiffer =
    "Changes detected - Channel and FX settings of Device and Sonvista are different.\n\n"
    "Click Yes to use the Sonvista settings (default)\n\n"
    "Click No to upload the Device' settings into Sonvista\n\n";
constexpr const char* kSettingsAndMixDiffer =
    "Changes detected - Channel, FX and Mix settings of Device and Sonvista are different.\n\n"
    "Click Yes to use the Sonvista settings (default)\n\n"
    "Click No to upload the Device' settings into Sonvista\n\n"
    "Mix Settings can be estimated only.";

constexpr int kFirstGlobalChannel = 400;
constexpr int kLastGlobalChannel = 408;
constexpr int kInfoChannel = 409;
constexpr int kMixReportAddress = 0x7000;
constexpr int kMixReportOutputs = 200;
constexpr int kHoldOffSettings = 180;
constexpr int kHoldOffMix = 1000;

int SignExtend(std::uint32_t value, int bits) {
    const std::uint32_t sign = 1u << (bits - 1);
    const std::uint32_t mask = (1u << bits) - 1;
    value &= mask;
    return static_cast<int>(value ^ sign) - static_cast<int>(sign);
}

}  // namespace

void CZMDevSettings::PollDeviceEvents() {
    CCardIO* device = DeviceObject();
    if (GetDeviceType() == 9 || device == nullptr) return;
    int words[CCardIO::kEventWordsMax] = {};
    int count = 0;
    if (device->GetDeviceEvents(words, &count) != 0) {
        // The count comes from the device object: it never reaches past the words it can give.
        count = std::clamp(count, 0, CCardIO::kEventWordsMax);
        for (int i = 0; i < count; ++i) {
            const auto word = static_cast<std::uint32_t>(words[i]);
            // The device marks its words with odd parity; others are line noise.
            if ((std::popcount(word) & 1) != 0) OnEventWord(word);
        }
    }
    if (writeHoldOff_ > 0) RunConnectionStep();
}

// ---------------------------------------------------------------------------------------------
// The connection dialogue of type 8 (the write hold-off counts the calls)

void CZMDevSettings::RunConnectionStep() {
    CCardIO* device = DeviceObject();
    if (question_.IsWaiting()) {
        // The user has not answered yet: the hold-off stays at 1, so nothing is written.
        int answer = 1;
        if (question_.Poll(&answer) == 0) return;
        OnChoice(answer, questionPhaseOnNo_);
    } else if (writeHoldOff_ == 8) {
        const auto next = static_cast<std::int16_t>(connectionIndex_ + 1);
        if (device->QueueCommand(kZmConnectionWord | static_cast<std::uint16_t>(next)) == 0)
            return;  // tried again on the next call
        connectionIndex_ = next;
    } else if (writeHoldOff_ == 1) {
        switch (phase_) {
            case kPhaseNone:
                AskWhichSettings();
                if (question_.IsWaiting()) return;
                break;
            case kPhaseSettingsChosen: UseModelSettings(); break;
            case kPhaseMixChosen:
                if (device->QueueCommand(kZmMixReportWord) == 0) return;
                writeHoldOff_ = kHoldOffMix;
                phase_ = kPhaseMixRequested;
                break;
            case kPhaseMixRequested:
                ApplyReadBackGains();
                UseModelSettings();
                break;
            default: UseModelSettings(); break;
        }
    }
    if (writeHoldOff_ > 0) --writeHoldOff_;
}

void CZMDevSettings::AskWhichSettings() {
    if (g_AlwaysUseAppSettings.load(std::memory_order_relaxed) != 0) {
        UseModelSettings();
        return;
    }
    const bool userChange = PeekDirtyWord(DW_USER_MODIFIED) != 0;
    const bool deviceState = reportedState_ != 0 && reportedState_ != 0xFFFF;
    if (!deviceState && !userChange) {
        UseModelSettings();
        return;
    }
    const bool settingsOnly = reportedState_ == 2 && !userChange;
    if (question_.Ask(settingsOnly ? kSettingsDiffer : kSettingsAndMixDiffer, kQuestionCaption) ==
        0) {
        // Nobody to ask: the default answer.
        UseModelSettings();
        return;
    }
    questionPhaseOnNo_ = settingsOnly ? kPhaseSettingsChosen : kPhaseMixChosen;
}

void CZMDevSettings::OnChoice(int yes, int phaseOnNo) {
    if (yes != 0) {
        UseModelSettings();
        return;
    }
    CCardIO* device = DeviceObject();
    if (device == nullptr || device->QueueCommand(kZmSettingsReportWord) == 0) {
        // The request did not go out; the model's settings stay the ones that count.
        UseModelSettings();
        return;
    }
    phase_ = phaseOnNo;
    sendCountdown_ = 0;
    writeHoldOff_ = kHoldOffSettings;
}

void CZMDevSettings::UseModelSettings() {
    CCardIO* device = DeviceObject();
    if (device != nullptr) device->QueueCommand(kZmKeepModelWord);
    sendCountdown_ = 100;
    phase_ = kPhaseNone;
    ResetDspState();
}

// ---------------------------------------------------------------------------------------------
// Event words: address = (word >> 16) & 0x7FFF, value = the signed low half

void CZMDevSettings::OnEventWord(std::uint32_t word) {
    const int address = static_cast<int>((word >> 16) & 0x7FFF);
    const int v = SignExtend(word, 16);
    if (address >= kMixReportAddress) {
        OnMixReport(word);
        return;
    }
    const int channel = address / kRegisterStride;
    const int reg = address % kRegisterStride;
    if (channel < kFirstGlobalChannel) {
        // After the model's state was chosen, the device's echoes of its writes are not taken.
        if (sendCountdown_ == 0) OnChannelRegister(channel, reg, v);
    } else if (channel <= kLastGlobalChannel) {
        if (sendCountdown_ == 0) OnGlobalRegister(address - kGlobalBase, v);
    } else if (channel == kInfoChannel) {
        OnDeviceInfo(reg, v);
    }
    // Channels 410..421 carry the device's per-input bytes, which this model does not keep.
}

void CZMDevSettings::OnChannelRegister(int channel, int reg, int v) {
    if (channel < InputCount()) {
        OnInputRegister(channel, reg, v);
    } else if (channel - InputCount() < OutputCount()) {
        OnOutputRegister(channel - InputCount(), reg, v);
    }
}

void CZMDevSettings::OnInputRegister(int c, int reg, int v) {
    if (reg < 0 || reg >= kRegisterStride) return;
    const int p = inputRowOf_[static_cast<std::size_t>(reg)];
    const ParamDescriptor* d = ChannelDescriptorCopy(SECTION_INPUT, p);
    SettingRecord* r = ChannelRecord(SECTION_INPUT, c, p);
    if (p < 0 || d == nullptr || r == nullptr || d->DisplayScale == 0.0f) return;
    if ((d->Flags & PD_FLAG_INPUT_HW) != 0 && (!IsKT() || c > 1)) return;
    const float value = static_cast<float>(v) / d->DisplayScale;
    if (p == CP_STEREO) {
        SetByDevice(MakeParamAddress(KIND_CHANNEL, SECTION_INPUT, c, p), value, 1);
        return;
    }
    if (p == CP_REV_SEND) {
        const float current = r->Get();
        if ((value > -0.05f && current > -0.05f) || (value <= -65.0f && current <= -65.0f)) return;
    }
    StoreByDevice(r, value);
}

void CZMDevSettings::OnOutputRegister(int o, int reg, int v) {
    if (reg < 0 || reg >= kRegisterStride) return;
    const int p = outputRowOf_[static_cast<std::size_t>(reg)];
    if (p < 0) {
        OnOwnCellRegister(o, reg, v);
        return;
    }
    const ParamDescriptor* d = ChannelDescriptorCopy(SECTION_OUTPUT, p);
    SettingRecord* r = ChannelRecord(SECTION_OUTPUT, o, p);
    if (d == nullptr || r == nullptr || d->DisplayScale == 0.0f) return;
    const float value = static_cast<float>(v) / d->DisplayScale;
    switch (p) {
        case CP_CHAN_MUTE:
            // The engine's mute bit alone is the device echoing what the engine muted.
            if (v == 2 && GetOutputMuteState(o) != 0) return;
            StoreByDevice(r, static_cast<float>(v & 1));
            return;
        case CP_REV_RETURN:
            if (IsMonitorOverride(o) == 0) StoreByDevice(r, value);
            if (o == GetGlobalInt(GP_MAIN_CHANNEL) && value > -65.0f)
                StoreByDevice(GlobalRecord(GP_MUTE_FX), 0.0f);
            return;
        case CP_STEREO:
            SetByDevice(MakeParamAddress(KIND_CHANNEL, SECTION_OUTPUT, o, p), value, 1);
            return;
        default: StoreByDevice(r, value); return;
    }
}

// Registers 0 and 1 of an output without a channel row are its own level and balance.
void CZMDevSettings::OnOwnCellRegister(int o, int reg, int v) {
    const int own = InputCount() + PlaybackCount();
    if (reg == 0) {
        SettingRecord* slider = CellRecord(own, o + 2, XP_SLIDER);
        if (slider == nullptr) return;
        const float dB = static_cast<float>(v) / 10.0f;
        const float current = slider->Get();
        if ((dB > 5.95f && current > 5.95f) || (dB <= -65.0f && current <= -65.0f)) return;
        // The right side of a stereo output follows its left.
        if (((InputCount() + o) & 1) != 0 && IsStereo(o & ~1, SECTION_OUTPUT)) return;
        if (writeHoldOff_ > 0) {
            StoreByDevice(slider, dB);
        } else {
            SetByDevice(MakeParamAddress(KIND_CROSSPOINT, SECTION_OUTPUT, o, XP_SLIDER), dB, 0);
        }
    } else if (reg == 1) {
        StoreByDevice(CellRecord(own, o + 2, XP_PAN), static_cast<float>(v) / 100.0f);
    }
}

void CZMDevSettings::OnGlobalRegister(int code, int v) {
    if (code < 0 || code >= static_cast<int>(globalOf_.size())) return;
    const int p = globalOf_[static_cast<std::size_t>(code)];
    const ParamDescriptor* d = GlobalDescriptorCopy(p);
    if (p < 0 || d == nullptr || d->DisplayScale == 0.0f) return;
    const ParamAddress a = MakeParamAddress(KIND_GLOBAL, 0, 0, p);
    if (p == GP_DIM_ENABLE) {
        switch (v) {
            case -1: SetByDevice(a, 0.0f, 0); break;
            case 0: StoreByDevice(GlobalRecord(p), 0.0f); break;
            case 1: StoreByDevice(GlobalRecord(p), 1.0f); break;
            case 2: SetByDevice(a, 1.0f, 0); break;
            default: break;
        }
        return;
    }
    if (p == GP_ALGORITHM && HasCurrentFirmware()) {
        if (v >= 4 && v <= 11) {
            v += 3;
        } else if (v >= 12) {
            v -= 8;
        }
    }
    SetByDevice(a, static_cast<float>(v) / d->DisplayScale, 0);
}

void CZMDevSettings::OnDeviceInfo(int reg, int v) {
    const auto u = static_cast<std::uint32_t>(v) & 0xFFFF;
    switch (reg) {
        case 0: {
            SetDspLoad(static_cast<float>(u & 0xFF));
            const auto version = static_cast<std::uint16_t>(u >> 8);
            if (version != firmware_) {
                InitTypeDefaults(GetDeviceType(), version);
                // Every view redraws and rebuilds its layout.
                MarkRegisteredClientsDirty();
                MarkViewsDirty(0);
            }
            break;
        }
        case 1: SetDspResourceMask(u); break;
        case 2: {
            const int channel = static_cast<int>((u >> 7) & 0x1FF);
            const std::uint32_t bits = ~u & 0x3F;
            int section = SECTION_INPUT;
            int c = channel;
            if (channel >= InputCount()) {
                section = SECTION_OUTPUT;
                c = channel - InputCount();
                if (c >= OutputCount()) return;
            }
            const std::size_t shadow =
                static_cast<std::size_t>((section == SECTION_OUTPUT ? kMaxChannels : 0) + c);
            if (statusShadow_[shadow] == bits) return;
            statusShadow_[shadow] = static_cast<std::uint8_t>(bits);
            SetDeviceStatusWord(section, c, bits);
            MarkRegisteredClientsDirty();
            break;
        }
        case 3:
            reportedState_ = static_cast<int>(u >> 14);
            if (sendCountdown_ == 0) GetProgramKeys().OnRemoteReport(SignExtend(u, 14));
            break;
        case 4:
            errorNumber_ = static_cast<int>(u & 0xFF);
            diagnosticValue_ = static_cast<double>(u >> 8) / 10.0;
            break;
        default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// The device's mix: 0x70000000 | channel << 20 | output << 12 | kind << 11 | 11-bit value

void CZMDevSettings::OnMixReport(std::uint32_t word) {
    const int channel = static_cast<int>((word >> 20) & 0xFF);
    const int output = static_cast<int>((word >> 12) & 0xFF);
    const int kind = static_cast<int>((word >> 11) & 1);
    if (output >= kMixReportOutputs) {
        // The end of the mix the model asked for; the gains are taken two calls later. Outside
        // that request it ends nothing.
        if (phase_ == kPhaseMixRequested) writeHoldOff_ = 2;
        return;
    }
    if (channel >= kGainChannels) return;
    const int row = output * 2 + kind;
    if (row >= kGainRows) return;
    (*deviceGains_)[static_cast<std::size_t>(row * kGainChannels + channel)] =
        static_cast<std::uint16_t>(SignExtend(word, 11) & 0xFFFF);
}

// Each input send the device reported becomes the cell's level and pan; a stereo input pair's
// two levels become the pair's level and balance. The device shows what the model sent it, so
// the estimate is close wherever the two agreed before.
void CZMDevSettings::ApplyReadBackGains() {
    const int nIn = std::min(InputCount(), kGainChannels);
    const int nOut = std::min(OutputCount(), kGainRows / 2);
    const auto reported = [this](int row, int c, float scale, float* out) {
        const int raw = DeviceGain(row, c);
        if (raw == kNotReported) return false;
        *out = static_cast<float>(static_cast<std::int16_t>(raw)) / scale;
        return true;
    };
    for (int o = 0; o < nOut; ++o) {
        if ((o & 1) != 0 && IsStereo(o & ~1, SECTION_OUTPUT)) continue;
        for (int c = 0; c < nIn; ++c) {
            float level = 0.0f;
            float pan = 0.0f;
            if (!reported(o * 2, c, 10.0f, &level)) continue;
            const bool hasPan = reported(o * 2 + 1, c, 100.0f, &pan);
            const bool pair = (c & 1) == 0 && c + 1 < nIn && IsStereo(c, SECTION_INPUT);
            float right = 0.0f;
            if (pair && reported(o * 2, c + 1, 10.0f, &right) && right != level) {
                GainsToBalanceLevel(DbToGain(level), DbToGain(right), &level, &pan);
            }
            level = std::max(-65.0f, level);
            StoreByDevice(CellRecord(c, o + 2, XP_SLIDER), level);
            if (hasPan || pair)
                StoreByDevice(CellRecord(c, o + 2, XP_PAN), std::clamp(pan, -1.0f, 1.0f));
            if (pair) ++c;
        }
    }
}

void CZMDevSettings::StoreByDevice(SettingRecord* record, float value) {
    if (record != nullptr) SetParam(record, value, kDeviceSlot, -1, 0);
}

void CZMDevSettings::SetByDevice(ParamAddress a, float value, int internal) {
    SetParamByAddress(&a, value, CLIENT_ID_DEVICE, internal);
}
