// CQRXQXDevSettings: what the unit reports, and the read-back when it connects. The unit sends
// register words back: its own changes at any time, and all of its settings and its mix on the
// report-all request. During the connection hold-off the reported settings go into the model
// (counted when they change it) and the mix reports into the unit's mix tables; at the end the
// model and the unit are compared and, unless the preference decides, the user is asked which
// side wins. The questions go through the user-message queue; the tick takes the answers.

#include <algorithm>
#include <bit>
#include <cmath>

#include "base/preference_globals.h"
#include "model/groups/qrxqx_dev_settings.h"
#include "model/level_math.h"
#include "model/user_messages.h"

namespace {

constexpr char kCaption[] = "Connect to Brisanta";
constexpr char kSettingsQuestion[] =
    "Mismatch detected - Channel and FX settings of Device and Sonvista are different.\n\n"
    "Click Yes to use the Sonvista settings (default)\n\n"
    "Click No to upload the Device' settings into Sonvista\n\n"
    "Note: If unsure click No to check the unit's settings first, then hit Undo to restore the "
    "last Sonvista settings.";
constexpr char kMixQuestion[] =
    "Mismatch detected - mixer state of Device and Sonvista are different.\n\n"
    "Click Yes to use the Sonvista settings (default)\n\n"
    "Click No to convert the QX mix into a Sonvista mixer state\n\n"
    "Note: If unsure click No to check the unit's mixer state first, then hit Undo to restore "
    "the last Sonvista settings.";
constexpr int kFirstRecorderRegister = 0x32;
// The unit's two tables of input bytes: 30 entries each.
constexpr int kFirstByteRegister[2] = {0x10, 0x50};
constexpr int kByteEntries = 30;
constexpr int kLastRecorderRegister = 0x42;
// Level differences below half a display step are no difference.
constexpr int kLevelTolerance = 0;

int SignExtend12(int v) {
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(v)) >> 4;
}

}  // namespace

void CQRXQXDevSettings::PollDeviceEvents() {
    bool holdOffEnds = false;
    if (writeHoldOff_ >= 1 && writeHoldOff_ <= kConnectHoldOff) {
        --writeHoldOff_;
        if (writeHoldOff_ == kReportAllAt) {
            // Retried on the next poll when the queue is full: without it nothing is reported.
            if (Queue(kReportAllWord) != 0) {
                --writeHoldOff_;
            } else {
                ++writeHoldOff_;
            }
        }
        if (writeHoldOff_ <= 1) {
            writeHoldOff_ = 0;
            holdOffEnds = true;
        }
    }
    CCardIO* device = DeviceObject();
    if (device != nullptr) {
        int words[CCardIO::kEventWordsMax] = {};
        int count = 0;
        if (device->GetDeviceEvents(words, &count) != 0) {
            count = std::clamp(count, 0, CCardIO::kEventWordsMax);
            for (int i = 0; i < count; ++i)
                TakeEvent(static_cast<std::uint32_t>(words[i]));
        }
    }
    if (holdOffEnds) ApplyDeviceReadback(0, 0, 1);
    PollAnswers();
}

void CQRXQXDevSettings::TakeEvent(std::uint32_t word) {
    // Register words have bit 30 clear and odd parity; anything else is not for the model.
    if ((word & 0x40000000u) != 0 || (std::popcount(word) & 1) == 0) return;
    const int channel = static_cast<int>((word >> 24) & 0x3F);
    const int reg = static_cast<int>((word >> 16) & 0xFF);
    const int v = static_cast<std::int16_t>(word & 0xFFFF);
    const int nIn = InputCount();
    if (channel == kInfoChannel) {
        OnInfoReport(reg, v);
    } else if (channel >= kFirstGlobalChannel) {
        OnGlobalReport(channel * 256 + reg, v);
    } else if (channel < nIn) {
        OnInputReport(channel, reg, v);
    } else if (channel - nIn < OutputCount()) {
        OnOutputReport(channel - nIn, reg, v);
    }
}

// ---------------------------------------------------------------------------------------------
// Settings reports

void CQRXQXDevSettings::NoteReported(SettingRecord* r, float before) {
    if (readBack_ != ReadBack::kHolding || r == nullptr) return;
    ++settingsReports_;
    const float now = r->Get();
    if (now == before) return;
    ++settingsDiffer_;
    for (int i = 0; i < reportedCount_; ++i) {
        if (reported_[static_cast<std::size_t>(i)].record == r) {
            reported_[static_cast<std::size_t>(i)].reported = now;
            return;
        }
    }
    if (reportedCount_ < kReportedMax)
        reported_[static_cast<std::size_t>(reportedCount_++)] = Reported{r, before, now};
}

void CQRXQXDevSettings::RestoreReported() {
    // Not an undo of the last step: the user may have changed the model while the question
    // waited, and those changes stay.
    for (int i = 0; i < reportedCount_; ++i) {
        const Reported& e = reported_[static_cast<std::size_t>(i)];
        if (e.record->Get() == e.reported) SetParam(e.record, e.before, kNoSlot, -1, 0);
    }
    reportedCount_ = 0;
}

void CQRXQXDevSettings::OnInputReport(int c, int reg, int v) {
    int param = -1;
    for (int p = 0; p < kChannelParamCount; ++p) {
        if (RegisterOf(SECTION_INPUT, p) == reg) {
            param = p;
            break;
        }
    }
    if (param < 0) return;
    const ParamDescriptor* d = ChannelDescriptorCopy(SECTION_INPUT, param);
    if (d == nullptr) return;
    if ((d->Flags & PD_FLAG_INPUT_HW) != 0 && c >= (Has(kFlagQRX) ? 8 : 12)) return;
    float value = static_cast<float>(v) / (d->DisplayScale != 0.0f ? d->DisplayScale : 1.0f);
    const int type = GetDeviceType();
    if (param == CP_CHAN_LEVEL) {
        if (type == 4 && c >= 8 && c <= 11) {
            param = CP_CHAN_GAIN;
        } else if ((type == 6 && c <= 3) || (type == 10 && c <= 7)) {
            param = CP_CHAN_GAIN;
            value /= 10.0f;
        } else if (type == 10) {
            return;
        }
    } else if (param == CP_PHANTOM &&
               ((type == 6 && (c == 2 || c == 3)) || (type == 10 && c <= 7))) {
        param = CP_CHAN_LEVEL;
    }
    ApplyInputRow(c, param, value);
}

void CQRXQXDevSettings::OnOutputReport(int o, int reg, int v) {
    int param = -1;
    for (int p = 0; p < kChannelParamCount; ++p) {
        if (RegisterOf(SECTION_OUTPUT, p) == reg) {
            param = p;
            break;
        }
    }
    if (param < 0) {
        const int top = reg & 0xE0;
        if (top == 0xA0 || top == 0xC0 || top == 0xE0) {
            ApplyDeviceReadback((InputCount() + o) * 256 + reg, v, 0);
        } else {
            ApplyOwnCellReport(o, reg, v, WritesHeld());
        }
        return;
    }
    const ParamDescriptor* d = ChannelDescriptorCopy(SECTION_OUTPUT, param);
    if (d == nullptr) return;
    const float value = static_cast<float>(v) / (d->DisplayScale != 0.0f ? d->DisplayScale : 1.0f);
    ApplyOutputRow(o, param, v, value);
}

void CQRXQXDevSettings::OnGlobalReport(int code, int v) {
    if (code == static_cast<int>(kStandAloneMidiWord >> 16) &&
        (GetDeviceType() == 6 || GetDeviceType() == 10)) {
        standAloneMidi_ = v != 0 ? 1 : 0;
        return;
    }
    int param = -1;
    for (int p = 0; p < kGlobalParamCount; ++p) {
        const ParamDescriptor* d = GlobalDescriptorCopy(p);
        if (d != nullptr && d->RegisterCode == code) {
            param = p;
            break;
        }
    }
    if (param < 0) return;
    ApplyGlobalReport(param, v, HasCurrentFirmware());
}

// ---------------------------------------------------------------------------------------------
// Device information and the recorder (channel 63)

void CQRXQXDevSettings::OnFirmware(int version) {
    if (version == firmware_) return;
    firmware_ = version;
    SetFirmwareVersion(static_cast<std::uint16_t>(version));
    InitTypeDefaults(GetDeviceType(), version);
    if (GetDeviceType() == 4) {
        // The old firmware mixes every input pair as stereo.
        const bool old = version < 128;
        for (int c = 0; c < InputCount(); ++c) {
            SettingRecord* r = ChannelRecord(SECTION_INPUT, c, CP_STEREO);
            if (r == nullptr) continue;
            if (old) {
                r->Flags.fetch_and(~SR_FLAG_LOCKED, std::memory_order_relaxed);
                SetParam(r, 1.0f, kDeviceSlot, -1, 1);
                r->Flags.fetch_or(SR_FLAG_LOCKED, std::memory_order_relaxed);
            } else {
                r->Flags.fetch_and(~SR_FLAG_LOCKED, std::memory_order_relaxed);
            }
        }
    }
    MarkRegisteredClientsDirty();
    MarkViewsDirty(0);
}

void CQRXQXDevSettings::OnInfoReport(int reg, int v) {
    const int word = v & 0xFFFF;
    if (reg >= kFirstRecorderRegister && reg <= kLastRecorderRegister) {
        OnRecorderReport(reg - kFirstRecorderRegister, v);
        return;
    }
    switch (reg) {
        case 0:
            SetDspLoad(static_cast<float>(word & 0xFF));
            OnFirmware(word >> 8);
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
            const std::uint32_t bits = static_cast<std::uint32_t>(~v) & 0x3F;
            std::uint32_t& last =
                statusWords_[section == SECTION_INPUT ? 0 : 1][static_cast<std::size_t>(index)];
            SetDeviceStatusWord(section, index, bits);
            if (bits != last) MarkRegisteredClientsDirty();
            last = bits;
            break;
        }
        case 3: GetProgramKeys().OnRemoteReport(v); break;
        case 4:
            errorNumber_ = word & 0xFF;
            diagnostic_[0] = (word >> 8) / 10.0;
            break;
        case 5: diagnosticCode_ = word; break;
        case 8: diagnostic_[1] = (word >> 8) / 10.0; break;
        default:
            if (reg >= kFirstByteRegister[0] && reg < kFirstByteRegister[0] + kByteEntries)
                StoreInputBytes(0, reg - kFirstByteRegister[0], v);
            if (reg >= kFirstByteRegister[1] && reg < kFirstByteRegister[1] + kByteEntries)
                StoreInputBytes(1, reg - kFirstByteRegister[1], v);
            break;
    }
}

// ---------------------------------------------------------------------------------------------
// The read-back: the unit's display reports, the comparison and the decisions

void CQRXQXDevSettings::ApplyDeviceReadback(int word, int value, int phase) {
    if (phase == 0) {
        ++displayReports_;
        const int top = (word & 0xFF) & 0xE0;
        const int output = ((word >> 8) & 0x3F) - InputCount();
        const int input = word & 0x1F;
        // Only the input crosspoints' display words are compared; the unit's channel and output
        // come from its word and are checked against the tables before they index them.
        if (top != 0xE0 || output < 0 || output >= std::min(OutputCount(), kMixOutputs) ||
            input >= std::min(InputCount(), kMixInputs))
            return;
        auto& table = (value & 8) != 0 ? devicePan_ : deviceLevel_;
        table[static_cast<std::size_t>(output)][static_cast<std::size_t>(input)] =
            static_cast<std::int16_t>(SignExtend12(value));
        return;
    }
    FinishHoldOff();
}

void CQRXQXDevSettings::FinishHoldOff() {
    mixDiffers_.fill(0);
    const int outputs = std::min(OutputCount(), kMixOutputs);
    const int inputs = std::min(InputCount(), kMixInputs);
    for (int o = 0; o < outputs; ++o) {
        for (int c = 0; c < inputs; ++c) {
            const auto oi = static_cast<std::size_t>(o);
            const auto ci = static_cast<std::size_t>(c);
            const int devLevel = deviceLevel_[oi][ci];
            if (devLevel == kNotReported) continue;
            // A crosspoint the engine did not hand during the hold-off is off in the model.
            const int modelLevel = modelLevel_[oi][ci] == kNotReported ? -650 : modelLevel_[oi][ci];
            bool differs = std::abs(devLevel - modelLevel) > kLevelTolerance;
            const int devPan = devicePan_[oi][ci];
            const int modelPan = modelPan_[oi][ci];
            if (devPan != kNotReported && modelPan != kNotReported && devPan != modelPan)
                differs = true;
            if (differs) mixDiffers_[ci] = 1;
        }
    }
    DecideSettings();
}

void CQRXQXDevSettings::DecideSettings() {
    if (settingsDiffer_ == 0) {
        DecideMix();
        return;
    }
    if (g_AlwaysUseAppSettings.load(std::memory_order_relaxed) != 0) {
        RestoreReported();
        DecideMix();
        return;
    }
    if (question_.Ask(kSettingsQuestion, kCaption) == 0) {
        // Nobody can be asked: the program's settings win, as with Yes.
        RestoreReported();
        DecideMix();
        return;
    }
    readBack_ = ReadBack::kAskSettings;
}

void CQRXQXDevSettings::DecideMix() {
    const bool marked =
        std::any_of(mixDiffers_.begin(), mixDiffers_.end(), [](std::uint8_t m) { return m != 0; });
    if (marked && g_AlwaysUseAppSettings.load(std::memory_order_relaxed) == 0 &&
        question_.Ask(kMixQuestion, kCaption) != 0) {
        readBack_ = ReadBack::kAskMix;
        return;
    }
    // The model's state goes to the unit with the following flush passes.
    readBack_ = ReadBack::kDone;
}

void CQRXQXDevSettings::PollAnswers() {
    if (readBack_ != ReadBack::kAskSettings && readBack_ != ReadBack::kAskMix) return;
    int yes = 1;
    if (question_.Poll(&yes) == 0) return;
    if (readBack_ == ReadBack::kAskSettings) {
        if (yes != 0) RestoreReported();
        DecideMix();
        return;
    }
    if (yes == 0) ConvertMarkedMix();
    readBack_ = ReadBack::kDone;
}

void CQRXQXDevSettings::ConvertMarkedMix() {
    const int outputs = std::min(OutputCount(), kMixOutputs);
    for (int c = 0; c < std::min(InputCount(), kMixInputs); ++c) {
        if (mixDiffers_[static_cast<std::size_t>(c)] == 0) continue;
        for (int o = 0; o < outputs; ++o) {
            if ((o & 1) != 0 && IsStereo(o, SECTION_OUTPUT)) continue;
            const float level = DeviceMixLevel(o, c);
            if (level == kNotReported) continue;
            const ParamAddress slider =
                MakeParamAddress(KIND_CROSSPOINT, SECTION_INPUT, c, XP_SLIDER, o + 2);
            SetParamByAddress(&slider, level <= -65.0f ? -300.0f : level, CLIENT_ID_DEVICE, 0);
            const float pan = DeviceMixPan(o, c);
            if (pan == kNotReported) continue;
            const ParamAddress panAddress =
                MakeParamAddress(KIND_CROSSPOINT, SECTION_INPUT, c, XP_PAN, o + 2);
            SetParamByAddress(&panAddress, pan, CLIENT_ID_DEVICE, 0);
        }
    }
}
