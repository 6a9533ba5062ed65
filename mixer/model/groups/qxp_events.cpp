// CQXPDevSettings: the connection and what the unit reports. When the unit connects the model
// sends the connection counter and then, unless the preference decides or nothing can differ,
// asks the user whether the program's state or the unit's wins; the question goes through the
// user-message queue and the tick takes the answer later, holding every write meanwhile. The
// unit's settings reports go into the model (not while the model's own state is being sent, so
// that the unit's echoes are not taken back), its mix reports into the gain table.

#include <algorithm>
#include <bit>

#include "base/preference_globals.h"
#include "model/groups/qxp_dev_settings.h"

namespace {

constexpr char kCaption[] = "Connect to Brisanta";
constexpr char kSettingsQuestion[] =
    "Changes detected - Channel and FX settings of Device and Sonvista are different.\n\n"
    "Click Yes to use the Sonvista settings (default)\n\n"
    "Click No to upload the Device' settings into Sonvista\n\n";
constexpr char kMixQuestion[] =
    "Changes detected - Channel, FX and Mix settings of Device and Sonvista are different.\n\n"
    "Click Yes to use the Sonvista settings (default)\n\n"
    "Click No to upload the Device' settings into Sonvista\n\n"
    "Mix Settings can be estimated only.";
constexpr int kChannelRegisterEnd = 0x3000;
constexpr int kGlobalEnd = 0x30A0;
constexpr int kInfoFirst = 0x3200;
constexpr int kInfoLast = 0x3205;
// The unit's two tables of input bytes: 200 entries each, then the recorder.
constexpr int kBytesFirst[2] = {0x3264, 0x332C};
constexpr int kRecorderFirst = 0x33F4;
constexpr int kRecorderLast = 0x3404;
constexpr int kMixReportFirst = 0x4000;

}  // namespace

void CQXPDevSettings::PollDeviceEvents() {
    CCardIO* device = DeviceObject();
    if (device == nullptr) return;
    RunConnection();
    int words[CCardIO::kEventWordsMax] = {};
    int count = 0;
    if (device->GetDeviceEvents(words, &count) == 0) return;
    count = std::clamp(count, 0, CCardIO::kEventWordsMax);
    for (int i = 0; i < count; ++i)
        TakeEvent(static_cast<std::uint32_t>(words[i]));
}

// ---------------------------------------------------------------------------------------------
// The connection

void CQXPDevSettings::RunConnection() {
    if (question_.IsWaiting()) {
        // The tick goes on while the user decides; writes stay held at hold-off 1.
        int yes = 1;
        if (question_.Poll(&yes) == 0) return;
        if (yes != 0) {
            KeepModel();
        } else {
            TakeSettingsFromUnit(askedPhase_);
        }
        if (writeHoldOff_ > 0) --writeHoldOff_;
        return;
    }
    if (writeHoldOff_ <= 0) return;
    if (writeHoldOff_ == kCounterAt) {
        ++connectionIndex_;
        Queue(kCounterWordBase | static_cast<std::uint16_t>(connectionIndex_));
    }
    if (writeHoldOff_ == 1) {
        switch (phase_) {
            case kPhaseNone:
                AskAtConnection();
                if (question_.IsWaiting()) return;
                break;
            case kPhaseSettings: KeepModel(); break;
            case kPhaseSettingsAndMix:
                Queue(kMixReportWord);
                writeHoldOff_ = kMixHoldOff;
                phase_ = kPhaseMix;
                break;
            case kPhaseMix:
                ApplyReadBackGains();
                KeepModel();
                break;
            default: break;
        }
    }
    --writeHoldOff_;
}

void CQXPDevSettings::AskAtConnection() {
    if (g_AlwaysUseAppSettings.load(std::memory_order_relaxed) != 0) {
        KeepModel();
        return;
    }
    const bool userChanged = PeekDirtyWord(DW_USER_MODIFIED) != 0;
    if ((reportedState_ == 0 || reportedState_ == kNoState) && !userChanged) {
        KeepModel();
        return;
    }
    const bool settingsOnly = reportedState_ == 2 && !userChanged;
    askedPhase_ = settingsOnly ? kPhaseSettings : kPhaseSettingsAndMix;
    // Nobody can be asked: the program's state wins, as with Yes.
    if (question_.Ask(settingsOnly ? kSettingsQuestion : kMixQuestion, kCaption) == 0) KeepModel();
}

void CQXPDevSettings::KeepModel() {
    Queue(kKeepModelWord);
    sendCountdown_ = kKeepSendCountdown;
    phase_ = kPhaseNone;
    ResetDspState();
}

void CQXPDevSettings::TakeSettingsFromUnit(int phase) {
    Queue(kSettingsReportWord);
    phase_ = phase;
    sendCountdown_ = 0;
    writeHoldOff_ = kSettingsHoldOff;
}

// ---------------------------------------------------------------------------------------------
// Reports

void CQXPDevSettings::TakeEvent(std::uint32_t word) {
    if ((std::popcount(word) & 1) == 0) return;
    const int address = static_cast<int>((word >> 16) & 0x7FFF);
    const int v = static_cast<std::int16_t>(word & 0xFFFF);
    if (address >= kMixReportFirst) {
        OnMixReport(word);
    } else if (address < kChannelRegisterEnd) {
        if (sendCountdown_ == 0) OnChannelReport(address, v);
    } else if (address < kGlobalEnd) {
        if (sendCountdown_ == 0) OnGlobalReport(address - kChannelRegisterEnd, v);
    } else if (address >= kInfoFirst && address <= kInfoLast) {
        OnInfoReport(address - kInfoFirst, v);
    } else if (address >= kBytesFirst[0] && address < kBytesFirst[1]) {
        StoreInputBytes(0, address - kBytesFirst[0], v);
    } else if (address >= kBytesFirst[1] && address < kRecorderFirst) {
        StoreInputBytes(1, address - kBytesFirst[1], v);
    } else if (address >= kRecorderFirst && address <= kRecorderLast) {
        OnRecorderReport(address - kRecorderFirst, v);
    }
}

void CQXPDevSettings::OnChannelReport(int address, int v) {
    const int channel = address / kRegistersPerChannel;
    const int reg = address % kRegistersPerChannel;
    const int nIn = InputCount();
    const int section = channel < nIn ? SECTION_INPUT : SECTION_OUTPUT;
    const int index = channel < nIn ? channel : channel - nIn;
    if (section == SECTION_OUTPUT && index >= OutputCount()) return;
    int param = -1;
    for (int p = 0; p < kChannelParamCount; ++p) {
        const ParamDescriptor* d = ChannelDescriptorCopy(section, p);
        if (d != nullptr && d->RegisterCode == reg) {
            param = p;
            break;
        }
    }
    if (param < 0) {
        if (section == SECTION_OUTPUT) ApplyOwnCellReport(index, reg, v, WritesHeld());
        return;
    }
    const ParamDescriptor* d = ChannelDescriptorCopy(section, param);
    const float value = static_cast<float>(v) / (d->DisplayScale != 0.0f ? d->DisplayScale : 1.0f);
    if (section == SECTION_OUTPUT) {
        ApplyOutputRow(index, param, v, value);
        return;
    }
    if ((d->Flags & PD_FLAG_INPUT_HW) != 0 && index >= 12) return;
    // From input 8 on the register of the level carries the phantom power.
    if (param == CP_CHAN_LEVEL && index >= 8) param = CP_PHANTOM;
    ApplyInputRow(index, param, value);
}

void CQXPDevSettings::OnGlobalReport(int code, int v) {
    for (int p = 0; p < kGlobalParamCount; ++p) {
        const ParamDescriptor* d = GlobalDescriptorCopy(p);
        if (d != nullptr && d->RegisterCode == code) {
            ApplyGlobalReport(p, v, HasCurrentFirmware());
            return;
        }
    }
}

void CQXPDevSettings::OnInfoReport(int reg, int v) {
    const int word = v & 0xFFFF;
    switch (reg) {
        case 0:
            SetDspLoad(static_cast<float>(word & 0xFF));
            if ((word >> 8) != firmware_) {
                firmware_ = word >> 8;
                SetFirmwareVersion(static_cast<std::uint16_t>(firmware_));
            }
            break;
        case 1: SetDspResourceMask(static_cast<std::uint32_t>(word)); break;
        case 2: {
            const int channel = word >> 8;
            const int nIn = InputCount();
            const int section = channel < nIn ? SECTION_INPUT : SECTION_OUTPUT;
            const int index = channel < nIn ? channel : channel - nIn;
            // The channel comes from the unit: only channels the model has are touched.
            if (index >= (section == SECTION_INPUT ? nIn : OutputCount()) ||
                index >= static_cast<int>(statusWords_[0].size()))
                break;
            std::uint32_t bits = static_cast<std::uint32_t>(~word) & 0xFE;
            if ((bits & 0x40) != 0) bits |= 1;
            std::uint32_t& last =
                statusWords_[section == SECTION_INPUT ? 0 : 1][static_cast<std::size_t>(index)];
            SetDeviceStatusWord(section, index, bits);
            if (bits != last) MarkRegisteredClientsDirty();
            last = bits;
            break;
        }
        case 3: {
            reportedState_ = static_cast<std::uint16_t>(word >> 14);
            // The rest is the remote unit's encoder, a signed 14-bit count.
            const int rest = static_cast<std::int16_t>(static_cast<std::uint16_t>(word << 2)) >> 2;
            if (sendCountdown_ == 0 && rest != 0) GetProgramKeys().OnEncoder(rest >> 8, 2);
            break;
        }
        case 4:
            if (sendCountdown_ == 0)
                GetProgramKeys().OnKeyBits(static_cast<std::uint32_t>(v) | 0x80000000u, 2, 16);
            break;
        case 5: activeNodes_ = word & 0xFFF; break;
        default: break;
    }
}

void CQXPDevSettings::OnMixReport(std::uint32_t word) {
    const int value = static_cast<int>(static_cast<std::int16_t>((word & 0x1FFF) << 3) >> 3);
    const int kind = static_cast<int>((word >> 13) & 3);
    const int output = static_cast<int>((word >> 15) & 0x7F);
    const int channel = static_cast<int>((word >> 22) & 0xFF);
    if (output >= kFxPair) {
        // The end of the mix report: the mix is taken two polls later.
        writeHoldOff_ = 2;
        return;
    }
    const int row = output * 2 + kind;
    // The unit's numbers index the table only when they lie inside it.
    if (kind > 1 || row >= kGainTableSize || channel >= kGainTableSize) return;
    deviceGains_[static_cast<std::size_t>(row * kGainTableSize + channel)] =
        static_cast<std::uint16_t>(value);
}
