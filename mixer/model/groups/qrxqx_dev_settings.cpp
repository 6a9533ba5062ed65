// CQRXQXDevSettings: type defaults and register layouts, InitDevice, the options, the window
// texts, the device-state key, the recorder operations and the crosspoint words.

#include "model/groups/qrxqx_dev_settings.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "base/text.h"
#include "model/level_math.h"

namespace {

// The name ties a row to a parameter: ApplyLayout looks it up in the parameter table and copies
// code and scale into the descriptor. Renaming a parameter in the table therefore means renaming
// it here too.
struct RegisterRow {
    const char* name;
    std::int16_t code;
    float scale;
};

// Equaliser and dynamics: the same registers in the input and the output copy.
constexpr RegisterRow kChannelDspRegisters[] = {
    {"LC Enable", 0x20, 1},      {"LC Freq", 0x21, 1},       {"LC Grade", 0x22, 1},
    {"Equ Enable", 0x40, 1},     {"Band1 Type", 0x41, 1},    {"Band1 Gain", 0x42, 10},
    {"Band1 Freq", 0x43, 1},     {"Band1 Q", 0x44, 10},      {"Band2 Gain", 0x45, 10},
    {"Band2 Freq", 0x46, 1},     {"Band2 Q", 0x47, 10},      {"Band3 Type", 0x48, 1},
    {"Band3 Gain", 0x49, 10},    {"Band3 Freq", 0x4A, 1},    {"Band3 Q", 0x4B, 10},
    {"CompEx Enable", 0x60, 1},  {"CompEx Gain", 0x61, 10},  {"CompEx Attack", 0x62, 1},
    {"CompEx Release", 0x63, 1}, {"Comp Thresh.", 0x64, 10}, {"Comp Ratio", 0x65, 10},
    {"Exp Thresh.", 0x66, 10},   {"Exp Ratio", 0x67, 10},    {"ALV Enable", 0x80, 1},
    {"ALV Max Gain", 0x81, 10},  {"ALV Headroom", 0x82, 10}, {"ALV Rise Time", 0x83, 10},
};

// The channel-level registers of the three layouts (A, B, C; -1 not sent).
struct LayoutRow {
    // A CP_ index, so unlike RegisterRow these rows need no lookup by name.
    int param;
    // Indexed by the result of Layout(): 0, 1 or 2.
    std::int16_t code[3];
};
// Level and gain share one register in every layout, so a register code alone does not tell which
// of the two parameters is meant.
constexpr LayoutRow kInputLayout[] = {
    {CP_STEREO, {0, 0, 2}},          {CP_CHAN_MUTE, {1, 1, 0}},      {CP_REV_SEND, {2, 2, 1}},
    {CP_MS_CODING, {3, 5, 5}},       {CP_PHASE_INVERT, {4, 6, 6}},   {CP_CHAN_LEVEL, {5, 7, 7}},
    {CP_CHAN_GAIN, {5, 7, 7}},       {CP_PHANTOM, {6, 8, 8}},        {CP_HIGH_Z, {7, 9, 9}},
    {CP_RECORD_ENABLE, {-1, -1, 3}}, {CP_PLAY_CHANNEL, {-1, -1, 4}},
};
constexpr LayoutRow kOutputLayout[] = {
    {CP_STEREO, {-1, -1, 4}},       {CP_CHAN_MUTE, {2, 2, 2}},  {CP_REV_RETURN, {3, 3, 3}},
    {CP_PHASE_INVERT, {4, 6, 7}},   {CP_CHAN_LEVEL, {6, 8, 8}}, {CP_RECORD_ENABLE, {-1, -1, 5}},
    {CP_PLAY_CHANNEL, {-1, -1, 6}},
};
// The second phase register of an output, right after CP_PHASE_INVERT of kOutputLayout: 4 then 5
// in layout A, 6 then 7 in layout B. Layout C has none, as its next code, 8, is the level.
constexpr int kRightPhaseRegister[3] = {5, 7, -1};

// The last echo registers are not listed here because their codes depend on the firmware;
// ApplyLayout adds them from echoTail.
constexpr RegisterRow kGlobalRegisters[] = {
    {"Mute Global", 0x3D01, 1},
    {"MainChannel", 0x3D00, 0.5f},
    {"DIM Enable", 0x3D03, 1},
    {"DIM Level", 0x3D02, 10},
    {"Recall Level", 0x3D04, 10},
    {"Reverb Enable", 0x3C00, 1},
    {"Algorithm", 0x3C01, 1},
    {"Pre Delay Time", 0x3C02, 1},
    {"Low Cut Freq", 0x3C03, 1},
    {"Room Scale", 0x3C04, 100},
    {"Attack Time", 0x3C05, 1},
    {"Hold Time", 0x3C06, 1},
    {"Release Time", 0x3C07, 1},
    {"High Cut Freq", 0x3C08, 1},
    {"Reverb Time", 0x3C09, 10},
    {"Reverb Damp Frq", 0x3C0A, 1},
    {"Smoothness", 0x3C0B, 1},
    {"Reverb Volume", 0x3C0C, 10},
    {"Reverb Stereo Width", 0x3C0D, 100},
    {"Echo Enable", 0x3C20, 1},
    {"Echo Type", 0x3C21, 1},
    {"Echo Delay Time", 0x3C22, 100},
    {"Echo Feedback", 0x3C23, 1},
};

// Only type 4 has changed its layout over time: firmware 120 gives 0, 121 to 127 give 1, and 128
// onwards gives 2. The other types use layout 2 whatever their firmware.
int Layout(int type, int firmware) {
    if (type != 4) return 2;
    if (firmware < 121) return 0;
    return firmware < 128 ? 1 : 2;
}

// Decides more than one register: where the high cut exists, it takes the code that the echo
// volume has without it, and moves the two codes behind it up by one.
bool HasEchoHighCut(int type, int firmware) {
    return (type == 4 && firmware >= 160) || (type == 6 && firmware >= 25) ||
           (type == 10 && firmware >= 8);
}

// A null descriptor is ignored, so callers can pass a descriptor lookup straight in. A code of -1
// is valid and means the parameter has no register.
void SetCode(ParamDescriptor* d, int code, float scale) {
    if (d == nullptr) return;
    d->RegisterCode = static_cast<std::int16_t>(code);
    d->DisplayScale = scale;
}

}  // namespace

CQRXQXDevSettings::CQRXQXDevSettings() : CDspModelGroup(kRecorderWordBase) {
    SetFirmwareVersion(static_cast<std::uint16_t>(firmware_));
    // No gain has been sent yet, so the first SetMatrixGain for a crosspoint must not find a
    // matching word here.
    for (auto& kind : shadow_) {
        for (auto& channel : kind)
            channel.fill(kUnsentWord);
    }
    inputRegs_.fill(-1);
    reported_ = std::make_unique<Reported[]>(kReportedMax);
    outputRegs_.fill(-1);
}

CQRXQXDevSettings::~CQRXQXDevSettings() {
    // The tick reaches the members below; it must be gone before they are.
    StopDeviceTick();
}

// A nonzero flag is taken as the firmware version in place of firmware_, for this call only; it is
// not stored. Unlisted device types get no feature flags, but still a register layout.
int CQRXQXDevSettings::InitTypeDefaults(int deviceType, int flag) {
    std::lock_guard<std::recursive_mutex> lock(ModelMutex());
    const int firmware = flag != 0 ? flag : firmware_;
    std::uint32_t flags = 0;
    switch (deviceType) {
        case 4: flags = firmware >= 157 ? 0x400BD : 0x4003D; break;
        case 6: flags = firmware >= 24 ? 0x800BD : 0x8003D; break;
        case 10: flags = 0x8000BD; break;
        default: break;
    }
    SetFeatureFlags(flags);
    ApplyLayout(deviceType, firmware);
    return 1;
}

// The order of the steps matters: reset, shared DSP rows, layout rows, then the exceptions by type
// and firmware, which overwrite what the layout rows set. The register arrays are copied only
// after that, so a new per-channel code has to be set before the copy loop.
void CQRXQXDevSettings::ApplyLayout(int type, int firmware) {
    // Every copy starts from the constant table, so a firmware change drops what no longer fits.
    for (int s = SECTION_INPUT; s <= SECTION_OUTPUT; ++s) {
        for (int p = 0; p < kChannelParamCount; ++p) {
            if (ParamDescriptor* d = ChannelDescriptorCopy(s, p)) {
                d->RegisterCode = -1;
                d->DisplayScale = CHANNEL_PARAM_TABLE[p].DisplayScale;
                // Max is reset as well because newer firmware sets it to 2 for CP_EQ_LAST below;
                // without this, a change back to older firmware would keep that limit.
                d->Max = CHANNEL_PARAM_TABLE[p].Max;
            }
        }
    }
    for (int p = 0; p < kGlobalParamCount; ++p) {
        if (ParamDescriptor* d = GlobalDescriptorCopy(p)) {
            d->RegisterCode = -1;
            d->DisplayScale = GLOBAL_PARAM_TABLE[p].DisplayScale;
        }
    }
    for (const RegisterRow& row : kChannelDspRegisters) {
        const int p = FindParamByName(CHANNEL_PARAM_TABLE, kChannelParamCount, row.name);
        SetCode(ChannelDescriptorCopy(SECTION_INPUT, p), row.code, row.scale);
        SetCode(ChannelDescriptorCopy(SECTION_OUTPUT, p), row.code, row.scale);
    }
    const int layout = Layout(type, firmware);
    // Rows with code -1 also pass through SetCode, so their scale is set too. The reverb send is
    // the one input row with a scale of 10, which keeps one decimal place.
    for (const LayoutRow& row : kInputLayout)
        SetCode(ChannelDescriptorCopy(SECTION_INPUT, row.param), row.code[layout],
                row.param == CP_REV_SEND ? 10.0f : 1.0f);
    for (const LayoutRow& row : kOutputLayout)
        SetCode(ChannelDescriptorCopy(SECTION_OUTPUT, row.param), row.code[layout],
                row.param == CP_REV_RETURN ? 10.0f : 1.0f);
    rightPhaseReg_ = kRightPhaseRegister[layout];
    // For type 4 this starts at firmware 140; the other types count as newer from their first
    // version.
    const bool newer = type != 4 || firmware >= 140;
    if (newer) {
        SetCode(ChannelDescriptorCopy(SECTION_INPUT, CP_AUTO_SET), 10, 1.0f);
        for (int s = SECTION_INPUT; s <= SECTION_OUTPUT; ++s) {
            if (ParamDescriptor* d = ChannelDescriptorCopy(s, CP_EQ_LAST)) d->Max = 2.0f;
        }
    }
    // Has to follow the layout loop, which has just set this scale to 1.
    if (type == 6 || type == 10) {
        if (ParamDescriptor* d = ChannelDescriptorCopy(SECTION_INPUT, CP_CHAN_GAIN))
            d->DisplayScale = 10.0f;
    }
    // Flat copies of the final codes, so that RegisterOf needs no descriptor. A parameter without
    // a descriptor gets -1, the same as one without a register.
    for (int p = 0; p < kChannelParamCount; ++p) {
        const ParamDescriptor* in = ChannelDescriptorCopy(SECTION_INPUT, p);
        const ParamDescriptor* out = ChannelDescriptorCopy(SECTION_OUTPUT, p);
        inputRegs_[static_cast<std::size_t>(p)] = in != nullptr ? in->RegisterCode : -1;
        outputRegs_[static_cast<std::size_t>(p)] = out != nullptr ? out->RegisterCode : -1;
    }
    for (const RegisterRow& row : kGlobalRegisters) {
        const int p = FindParamByName(GLOBAL_PARAM_TABLE, kGlobalParamCount, row.name);
        SetCode(GlobalDescriptorCopy(p), row.code, row.scale);
    }
    const bool highCut = HasEchoHighCut(type, firmware);
    // With type 4 and firmware 159 the volume is at 0x3C24 and the width at 0x3C25; from 160 on,
    // the high cut takes 0x3C24 and they move to 0x3C25 and 0x3C26.
    const RegisterRow echoTail[] = {
        {"Echo HighCut", static_cast<std::int16_t>(highCut ? 0x3C24 : -1), 1},
        {"Echo Volume", static_cast<std::int16_t>(highCut ? 0x3C25 : 0x3C24), 10},
        {"Echo Stereo Width", static_cast<std::int16_t>(highCut ? 0x3C26 : 0x3C25), 100},
    };
    for (const RegisterRow& row : echoTail) {
        const int p = FindParamByName(GLOBAL_PARAM_TABLE, kGlobalParamCount, row.name);
        SetCode(GlobalDescriptorCopy(p), row.code, row.scale);
    }
}

// Returns -1 alike for a bad index, a section other than input or output, and a parameter without
// a register, so callers need only one test.
int CQRXQXDevSettings::RegisterOf(int section, int param) const {
    if (param < 0 || param >= kChannelParamCount) return -1;
    if (section == SECTION_INPUT) return inputRegs_[static_cast<std::size_t>(param)];
    if (section == SECTION_OUTPUT) return outputRegs_[static_cast<std::size_t>(param)];
    return -1;
}

// ---------------------------------------------------------------------------------------------
// InitDevice: the unit holds a state of its own. Nothing is written until the read-back has
// compared it with the model; only the mutes and the loopback go out at once.

void CQRXQXDevSettings::InitDevice() {
    std::lock_guard<std::recursive_mutex> lock(ModelMutex());
    writeHoldOff_ = kConnectHoldOff;
    readBack_ = ReadBack::kHolding;
    question_.Cancel();
    // Forgets the gains sent before this connection; otherwise SetMatrixGain would take an equal
    // word as already written and skip it.
    for (auto& kind : shadow_) {
        for (auto& channel : kind)
            channel.fill(kUnsentWord);
    }
    // The mix as the unit reports it. DeviceMixLevel and DeviceMixPan return kNotReported for a
    // crosspoint until a value arrives.
    for (auto* table : {&deviceLevel_, &devicePan_}) {
        for (auto& row : *table)
            row.fill(kNotReported);
    }
    // The model's side of the comparison, filled by SetMatrixGain while writes are held.
    for (auto* table : {&modelLevel_, &modelPan_}) {
        for (auto& row : *table)
            row.fill(kNotReported);
    }
    mixDiffers_.fill(0);
    settingsReports_ = 0;
    displayReports_ = 0;
    settingsDiffer_ = 0;
    reportedCount_ = 0;
    // Changed holds one bit per slot. The masks below touch only the device's bit, so changes
    // pending for other slots survive.
    constexpr std::uint32_t kDeviceBit = 1u << kDeviceSlot;
    for (int c = 0; c < InputCount(); ++c) {
        for (int p = 0; p < kChannelParamCount; ++p) {
            if (SettingRecord* r = ChannelRecord(SECTION_INPUT, c, p))
                r->Changed.fetch_and(~kDeviceBit, std::memory_order_acq_rel);
        }
    }
    for (int o = 0; o < OutputCount(); ++o) {
        for (int p = 0; p < kChannelParamCount; ++p) {
            SettingRecord* r = ChannelRecord(SECTION_OUTPUT, o, p);
            if (r == nullptr) continue;
            // Marked even if nobody changed them, so that the unit takes the model's mutes and
            // loopback.
            if (p == CP_CHAN_MUTE || p == CP_LOOPBACK) {
                r->Changed.fetch_or(kDeviceBit, std::memory_order_acq_rel);
            } else {
                r->Changed.fetch_and(~kDeviceBit, std::memory_order_acq_rel);
            }
        }
    }
    // Set without a change of ccMode_, so the mode counts as changed on each new connection.
    ccModeChanged_ = 1;
    keyLeds_ = -1;
}

void CQRXQXDevSettings::PrepareSuspend() {
    if (GetDeviceType() != 10) return;
    {
        // The inner block releases the lock before the sleep; otherwise the model would be blocked
        // for the whole 40 ms.
        std::lock_guard<std::recursive_mutex> lock(ModelMutex());
        Queue(kCcModeWord);
    }
    // The unit needs the time to take the word before the system sleeps.
    std::this_thread::sleep_for(std::chrono::milliseconds(40));
}

int CQRXQXDevSettings::GetFirmwareVersion() {
    return firmware_;
}

// ---------------------------------------------------------------------------------------------
// Options, texts and the device-state key

int CQRXQXDevSettings::StandAloneMidiOption(int set, int value) {
    std::lock_guard<std::recursive_mutex> lock(ModelMutex());
    // With set at 0 the call only reads. Setting the value already in use does not raise the
    // change flag, and the return value is the one in force after the call.
    if (set != 0 && value != standAloneMidi_) {
        standAloneMidi_ = value;
        standAloneMidiChanged_ = 1;
    }
    return standAloneMidi_;
}

int CQRXQXDevSettings::CcModeOnDisconnectOption(int set, int value) {
    std::lock_guard<std::recursive_mutex> lock(ModelMutex());
    if (set != 0 && value != ccMode_) {
        ccMode_ = value;
        ccModeChanged_ = 1;
    }
    return ccMode_;
}

int CQRXQXDevSettings::GetInfoText(char* buf, int size) {
    if (buf == nullptr || size <= 0) return 0;
    std::lock_guard<std::recursive_mutex> lock(ModelMutex());
    char name[kDeviceNameMax] = "";
    CopyDeviceName(name, kDeviceNameMax);
    char version[48] = "";
    char error[48] = "";
    char diagnostic[80] = "";
    const int type = GetDeviceType();
    if (type == 4) {
        // Type 4 counts its firmware in hundredths: 157 is shown as 1.57. The other types show the
        // plain number.
        std::snprintf(version, sizeof(version), "DSP-SW Version: %1.2f", firmware_ / 100.0);
    } else {
        std::snprintf(version, sizeof(version), "DSP-SW Version: %d", firmware_);
    }
    // For the other types both texts stay empty, though all four lines are still passed on.
    if (type == 10) {
        std::snprintf(error, sizeof(error), "Error Number: %d", errorNumber_);
        std::snprintf(diagnostic, sizeof(diagnostic), "Diagnostic Results: %2.0f, %2.1f, %x",
                      diagnostic_[0], diagnostic_[1], static_cast<unsigned>(diagnosticCode_));
    }
    const char* lines[4] = {name, version, error, diagnostic};
    WriteInfoLines(buf, size, lines, static_cast<int>(std::size(lines)));
    return 1;
}

void CQRXQXDevSettings::SaveDeviceXml(CXmlSettingsDoc* doc, const char* section, int ownFile) {
    // The mode is stored only in the device's own file; with ownFile at 0 neither saving nor
    // loading touches it.
    if (doc == nullptr || section == nullptr || ownFile == 0) return;
    std::lock_guard<std::recursive_mutex> lock(ModelMutex());
    doc->SetInt(section, "DeviceSettings", "CCModePrefered", ccMode_);
}

void CQRXQXDevSettings::LoadDeviceXml(CXmlSettingsDoc* doc, const char* section, int ownFile) {
    if (doc == nullptr || section == nullptr || ownFile == 0) return;
    std::lock_guard<std::recursive_mutex> lock(ModelMutex());
    const int value = doc->GetInt(section, "DeviceSettings", "CCModePrefered", ccMode_);
    // Loading the mode already in use raises no change flag, as in CcModeOnDisconnectOption.
    if (value != ccMode_) {
        ccMode_ = value;
        ccModeChanged_ = 1;
    }
}

// ---------------------------------------------------------------------------------------------
// Crosspoints: the gain word, and the level and pan the unit shows for it

int CQRXQXDevSettings::SetMatrixGain(int channel, int kind, int output, float gain, float level,
                                     float pan) {
    // The result tells the caller whether the unit has the gain: 1 if it was written now or
    // earlier, 0 if it was refused, held back or out of range. Outputs are not accepted as a
    // source.
    if (kind == SECTION_OUTPUT || kind < 0 || channel < 0 || channel >= kShadowChannels ||
        output < 0 || output >= kShadowChannels)
        return 0;
    CCardIO* device = DeviceObject();
    // Unity gain is 32768, so 0.5 becomes 16384; a negative gain, used for inverted phase, gives a
    // negative word.
    const std::int32_t word = RoundAwayFromZero(static_cast<double>(gain) * 32768.0);
    std::int32_t& shadow =
        shadow_[static_cast<std::size_t>(kind)][static_cast<std::size_t>(channel)]
               [static_cast<std::size_t>(output)];
    if (device == nullptr) return 0;
    // Only the gain is compared: with an equal word, level and pan are not sent again either.
    if (word == shadow) return 1;
    // Only inputs have a level and pan display. A caller that wants to write a gain without
    // touching it passes a level of 199.5 or more.
    const bool display = kind == SECTION_INPUT && level < 199.5f && channel < InputCount();
    const float dB = std::clamp(level, -65.0f, 6.0f);
    if (WritesHeld()) {
        // Held: the model's mix is only kept for the comparison with the unit's.
        if (display && channel < kMixInputs && output < kMixOutputs) {
            // Kept in tenths of a dB, so -12.3 dB is stored as -123; the pan below is kept in
            // hundredths. A pan of 10 or more means that none was given.
            modelLevel_[static_cast<std::size_t>(output)][static_cast<std::size_t>(channel)] =
                static_cast<std::int16_t>(RoundAwayFromZero(dB * 10.0));
            modelPan_[static_cast<std::size_t>(output)][static_cast<std::size_t>(channel)] =
                pan < 10.0f ? static_cast<std::int16_t>(RoundAwayFromZero(pan * 100.0))
                            : kNotReported;
        }
        // The shadow is left alone, so the gain still counts as unsent once the hold ends.
        return 0;
    }
    bool shown = true;
    const int deviceChannel = InputCount() + output;
    if (display && deviceChannel < kFirstGlobalChannel) {
        // The upper half of the word is the address: outputs are numbered after the inputs, and
        // each has its input crosspoints from 0xE0 on. Device channel 20 with input 1 gives
        // 0x14E1.
        const std::uint32_t prefix =
            static_cast<std::uint32_t>(deviceChannel * 256 + channel + 0xE0) << 16;
        const std::uint32_t mono = IsStereo(output, SECTION_OUTPUT) ? 0 : 4;
        // Twelve bits in two's complement above four flag bits: -65.0 dB is -650, which becomes
        // 0xD76 and, shifted, 0xD760. Flag 4 marks a mono output.
        const auto levelField = static_cast<std::uint32_t>(RoundAwayFromZero(dB * 10.0) & 0xFFF)
                                << 4;
        shown = Queue(prefix | levelField | mono) != 0;
        if (shown && pan < 10.0f) {
            // Multiplying by 16 leaves the four flag bits free, as with the level: full right is
            // 1600, or 0x0640, and full left is 0xF9C0. Flag 8 tells the pan word from the level
            // word at the same address.
            const int p = std::clamp(RoundAwayFromZero(pan * 100.0) * 16, -1600, 1600);
            shown = Queue(prefix | (static_cast<std::uint32_t>(p) & 0xFFF0) | 8 | mono) != 0;
        }
    }
    // The shadow is updated only when the display words and the gain were all taken. After any
    // refusal the next call sends the whole set again, including words that had already been
    // queued.
    if (!shown || device->SetMatrixGain(channel, kind, output, word) == 0) return 0;
    shadow = word;
    return 1;
}

// Both arguments are output indexes; one out of range is skipped. Clearing the shadow sends
// nothing by itself, so the resend at the end is needed to bring the gains back.
void CQRXQXDevSettings::InvalidateChannelPair(int chA, int chB) {
    for (int output : {chA, chB}) {
        if (output < 0 || output >= kShadowChannels) continue;
        for (auto& kind : shadow_) {
            for (auto& channel : kind)
                channel[static_cast<std::size_t>(output)] = kUnsentWord;
        }
    }
    ResendMixGains();
}

// A crosspoint out of range reads the same as one that was never written.
std::int32_t CQRXQXDevSettings::CrosspointShadow(int kind, int channel, int output) const {
    if (kind < 0 || kind > 1 || channel < 0 || channel >= kShadowChannels || output < 0 ||
        output >= kShadowChannels)
        return kUnsentWord;
    return shadow_[static_cast<std::size_t>(kind)][static_cast<std::size_t>(channel)]
                  [static_cast<std::size_t>(output)];
}

bool CQRXQXDevSettings::IsInputMixMarked(int input) const {
    return input >= 0 && input < kMixInputs && mixDiffers_[static_cast<std::size_t>(input)] != 0;
}

float CQRXQXDevSettings::DeviceMixLevel(int output, int input) const {
    if (output < 0 || output >= kMixOutputs || input < 0 || input >= kMixInputs)
        return kNotReported;
    const int v = deviceLevel_[static_cast<std::size_t>(output)][static_cast<std::size_t>(input)];
    // The marker is tested before the division, so callers can compare the result with
    // kNotReported; a stored -123 returns -12.3.
    return v == kNotReported ? static_cast<float>(kNotReported) : v / 10.0f;
}

float CQRXQXDevSettings::DeviceMixPan(int output, int input) const {
    if (output < 0 || output >= kMixOutputs || input < 0 || input >= kMixInputs)
        return kNotReported;
    const int v = devicePan_[static_cast<std::size_t>(output)][static_cast<std::size_t>(input)];
    // Pan is stored in hundredths, not tenths: -50 returns -0.5.
    return v == kNotReported ? static_cast<float>(kNotReported) : v / 100.0f;
}

int CQRXQXDevSettings::GetReadBackCount() {
    // Both counters restart at zero in InitDevice, so the sum covers the current connection only.
    return settingsReports_ + displayReports_;
}
