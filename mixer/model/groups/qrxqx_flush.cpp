// CQRXQXDevSettings: the flush at the end of each engine pass. Every changed channel, effect and
// monitoring parameter becomes one register word, (channel << 24) | (register << 16) | value,
// queued through the device object; the first refused word ends the pass, and what it left
// stays marked for the next one.

#include <algorithm>
#include <cmath>

#include "model/groups/qrxqx_dev_settings.h"
#include "model/level_math.h"

namespace {

// Changed holds one bit per slot. This file reads, sets and clears the device slot's bit alone, so
// marks kept for other slots survive a flush.
constexpr std::uint32_t kDeviceBit = 1u << kDeviceSlot;
constexpr int kMonoRepeatCalls = 51;

// A null record counts as unchanged, so the flush steps can pass a lookup result straight in
// without testing it first.
bool ChangedForDevice(const SettingRecord* r) {
    return r != nullptr && (r->Changed.load(std::memory_order_acquire) & kDeviceBit) != 0;
}

void ClearForDevice(SettingRecord* r) {
    if (r != nullptr) r->Changed.fetch_and(~kDeviceBit, std::memory_order_acq_rel);
}

void MarkForDevice(SettingRecord* r) {
    if (r != nullptr) r->Changed.fetch_or(kDeviceBit, std::memory_order_acq_rel);
}

// Negative values go out as 16-bit two's complement. Device channel 3, code 2 and a scaled value
// of -65 give 770 = 0x0302 for the upper half and 0xFFBF for the lower, so the word is 0x0302FFBF.
// The mask keeps the sign bits out of the address half.
std::uint32_t RegisterWord(int deviceChannel, int code, double value) {
    return (static_cast<std::uint32_t>(deviceChannel * 256 + code) << 16) |
           (static_cast<std::uint32_t>(RoundAwayFromZero(value)) & 0xFFFF);
}

bool IsOn(float v) {
    return v > 0.5f;
}

}  // namespace

// The call counter and the recorder's countdown advance before the early return, so both keep
// running while writes are held. A mark set in that time waits for a later full pass.
void CQRXQXDevSettings::FlushToDevice(int fullPass, std::uint32_t muteMask) {
    if (++flushCalls_ >= kMonoRepeatCalls) {
        // The monitoring word is repeated now and then, so a unit that missed it follows again.
        flushCalls_ = 0;
        // Marking comes before the flush steps, so when the 51st call is also a full pass the
        // repeated word goes out in that same call.
        MarkForDevice(GlobalRecord(GP_MONO_MAIN_OUT));
    }
    recorder_.CountDown();
    if (fullPass == 0 || WritesHeld() || DeviceObject() == nullptr) return;
    if (!FlushInputs()) return;
    if (!FlushOutputs(muteMask)) return;
    if (!FlushGlobals()) return;
    if (!FlushMonitorWord()) return;
    FlushRequests();
}

// Type 6 allows inputs 0 to 3, any other type inputs 0 to 7.
bool CQRXQXDevSettings::HardwareRowAllowed(int input) const {
    // The hardware input controls exist on the first inputs only.
    return input < (GetDeviceType() == 6 ? 4 : 8);
}

// False means just one thing, that the queue refused a word. An unmarked record or a parameter
// without a register returns true, so the caller's loop goes on to the next parameter.
bool CQRXQXDevSettings::SendChannelParam(int section, int channel, int param, int deviceChannel) {
    SettingRecord* r = ChannelRecord(section, channel, param);
    if (!ChangedForDevice(r)) return true;
    const int code = RegisterOf(section, param);
    if (code < 0 || r->Descriptor == nullptr) return true;
    float value = r->Get();
    if (param == CP_REV_SEND) value = std::clamp(value, -65.0f, 0.0f);
    if (param == CP_REV_RETURN) {
        // While the override is on, the return goes out at the -65 floor whatever the record
        // holds. The record itself isn't changed.
        value = IsMonitorOverride(channel) != 0 ? -65.0f : std::clamp(value, -65.0f, 0.0f);
    }
    int code2 = code;
    int target = deviceChannel;
    if (section == SECTION_OUTPUT && param == CP_PHASE_INVERT && rightPhaseReg_ >= 0 &&
        (channel & 1) != 0 && IsStereo(channel, SECTION_OUTPUT)) {
        // The right channel of a pair has its phase register on the left channel.
        code2 = rightPhaseReg_;
        // With 12 inputs, output 3 is device channel 15, and its phase word goes to channel 14
        // under the other register code.
        target = deviceChannel - 1;
    }
    const double scaled = static_cast<double>(value) * r->Descriptor->DisplayScale;
    if (Queue(RegisterWord(target, code2, scaled)) == 0) return false;
    // The stereo switch of an even channel is written to its right neighbour too. If this second
    // word is refused the mark stays, and the next pass sends both words again, which does no harm
    // as they carry absolute values.
    if (param == CP_STEREO && (channel & 1) == 0 &&
        Queue(RegisterWord(deviceChannel + 1, code, scaled)) == 0)
        return false;
    // The mark goes only once the queue has taken the words; clearing it earlier would lose the
    // change on a refusal.
    ClearForDevice(r);
    return true;
}

bool CQRXQXDevSettings::FlushInputs() {
    for (int c = 0; c < InputCount(); ++c) {
        for (int p = 0; p < kChannelParamCount; ++p) {
            if (RegisterOf(SECTION_INPUT, p) < 0) continue;
            const ParamDescriptor* d = ChannelDescriptorCopy(SECTION_INPUT, p);
            if (d != nullptr && (d->Flags & PD_FLAG_INPUT_HW) != 0 && !HardwareRowAllowed(c))
                continue;
            if (!SendChannelParam(SECTION_INPUT, c, p, c)) return false;
        }
    }
    return true;
}

// An output's own fader, pan and mutes sit in the column after the inputs and playbacks, at row o
// + 2. They fill registers 0, 1 and 2 of the output's device channel. With 12 inputs, output 0 at
// -6.0 dB gives base 0x0C000000 and value -60, so the word is 0x0C00FFC4.
bool CQRXQXDevSettings::FlushOwnCell(int o, std::uint32_t) {
    const int column = InputCount() + PlaybackCount();
    const int deviceChannel = InputCount() + o;
    const std::uint32_t base = static_cast<std::uint32_t>(deviceChannel) << 24;
    SettingRecord* slider = CellRecord(column, o + 2, XP_SLIDER);
    if (ChangedForDevice(slider)) {
        const float dB = std::clamp(slider->Get(), -65.0f, 6.0f);
        const auto v = static_cast<std::uint32_t>(RoundAwayFromZero(dB * 10.0)) & 0xFFFF;
        if (Queue(base | v) == 0) return false;
        ClearForDevice(slider);
    }
    SettingRecord* pan = CellRecord(column, o + 2, XP_PAN);
    if (ChangedForDevice(pan)) {
        const auto v = static_cast<std::uint32_t>(RoundAwayFromZero(pan->Get() * 100.0)) & 0xFFFF;
        if (Queue((base + 0x10000) | v) == 0) return false;
        ClearForDevice(pan);
    }
    SettingRecord* flags = CellRecord(column, o + 2, XP_GROUP_FLAGS);
    SettingRecord* mute = ChannelRecord(SECTION_OUTPUT, o, CP_CHAN_MUTE);
    // One word carries both mute sources: bit 0 is the output's own mute, bit 1 the state from
    // GetOutputMuteState. A change of either record therefore sends the pair, and both marks are
    // cleared together.
    if (ChangedForDevice(flags) || ChangedForDevice(mute)) {
        const std::uint32_t v = (mute != nullptr && IsOn(mute->Get()) ? 1u : 0u) |
                                (GetOutputMuteState(o) != 0 ? 2u : 0u);
        if (Queue((base + 0x20000) | v) == 0) return false;
        ClearForDevice(flags);
        ClearForDevice(mute);
    }
    return true;
}

bool CQRXQXDevSettings::FlushOutputs(std::uint32_t muteMask) {
    for (int o = 0; o < OutputCount(); ++o) {
        if (!FlushOwnCell(o, muteMask)) return false;
        for (int p = 0; p < kChannelParamCount; ++p) {
            // The output's mute has already gone out in the combined word of FlushOwnCell.
            if (p == CP_CHAN_MUTE || RegisterOf(SECTION_OUTPUT, p) < 0) continue;
            if (!SendChannelParam(SECTION_OUTPUT, o, p, InputCount() + o)) return false;
        }
    }
    return true;
}

bool CQRXQXDevSettings::FlushGlobals() {
    const bool extended = HasCurrentFirmware();
    for (int p = 0; p < kGlobalParamCount; ++p) {
        const ParamDescriptor* d = GlobalDescriptorCopy(p);
        SettingRecord* r = GlobalRecord(p);
        if (d == nullptr || d->RegisterCode < 0 || !ChangedForDevice(r)) continue;
        double value = static_cast<double>(r->Get()) * d->DisplayScale;
        // The translation takes the unscaled number from the record and replaces the scaled value
        // worked out above.
        if (p == GP_ALGORITHM && extended) value = AlgorithmToDevice(RoundAwayFromZero(r->Get()));
        // A global's code fills the whole upper half of the word, channel byte included. Going
        // through uint16_t prevents a sign extension into higher bits.
        const std::uint32_t word =
            (static_cast<std::uint32_t>(static_cast<std::uint16_t>(d->RegisterCode)) << 16) |
            (static_cast<std::uint32_t>(RoundAwayFromZero(value)) & 0xFFFF);
        if (Queue(word) == 0) return false;
        ClearForDevice(r);
    }
    return true;
}

// There are two layouts. The newer one has 5-bit fields for cue, monitor output and main output,
// with bit 15 set; a field of all ones means none. Cue 3 on monitor 6 without mono gives 0x80C3 |
// 0x7C00 = 0xFCC3, and with mono on main output 2 it gives 0x88C3.
std::uint32_t CQRXQXDevSettings::MonitorWordValue() const {
    const float cue = GetGlobal(GP_CUE_CHANNEL);
    const bool mono = IsOn(GetGlobal(GP_MONO_MAIN_OUT));
    if (GetDeviceType() != 4 || firmware_ >= 140) {
        std::uint32_t cuePart = 0x83FF;
        // Channel 0 is a valid cue and -1 stands for none, so the test lies halfway between them.
        if (cue > -0.5f) {
            const int monitor = GetMonitorOutput();
            const std::uint32_t m = monitor < 0 ? 0x1F : static_cast<std::uint32_t>(monitor) & 0x1F;
            cuePart = (static_cast<std::uint32_t>(cue) & 0x1F) | ((m | 0x400) << 5);
        }
        const std::uint32_t main =
            mono ? (static_cast<std::uint32_t>(GetActiveMainOutput()) & 0x1F) << 10 : 0x7C00;
        return (cuePart | main) & 0xFFFF;
    }
    // The older layout keeps the cue in the low byte, mono in bit 8 and main B plus 2 from bit 9
    // up. No cue, mono on and main B at 4 give 0xFF | 0x100 | 0xC00 = 0xDFF.
    std::uint32_t v = cue > -0.5f ? static_cast<std::uint32_t>(cue) & 0xFF : 0xFF;
    if (mono) v |= 0x100;
    const float mainB = GetGlobal(GP_MAIN_B_CHANNEL);
    if (firmware_ >= 108 && mainB > -0.5f && IsOn(GetGlobal(GP_SPEAKER_B_SELECT)))
        v |= (static_cast<std::uint32_t>(mainB) + 2) << 9;
    return v & 0xFFFF;
}

// Mono and cue share one word, so a change of either sends both and clears both marks.
bool CQRXQXDevSettings::FlushMonitorWord() {
    SettingRecord* mono = GlobalRecord(GP_MONO_MAIN_OUT);
    SettingRecord* cue = GlobalRecord(GP_CUE_CHANNEL);
    if (!ChangedForDevice(mono) && !ChangedForDevice(cue)) return true;
    if (Queue(kMonitorWordBase | MonitorWordValue()) == 0) return false;
    ClearForDevice(mono);
    ClearForDevice(cue);
    return true;
}

bool CQRXQXDevSettings::FlushRequests() {
    // A request is a setup number from 0 to 5. It is reset to -1 only after the queue has taken
    // it, so a refused one is tried again in the next pass.
    const int setup = FlashSetupRequest();
    if (setup >= 0 && setup <= 5) {
        if (Queue(kStoreSetupBase + static_cast<std::uint32_t>(setup)) == 0) return false;
        RequestFlashSetup(-1);
    }
    // keyLeds_ is the byte last queued, which keeps an unchanged LED pattern from being sent in
    // each pass.
    const int leds = GetProgramKeys().UpdateKeyLeds(1, 6) & 0xFF;
    if (leds != keyLeds_) {
        if (Queue(kKeyLedWordBase | static_cast<std::uint32_t>(leds)) == 0) return false;
        keyLeds_ = leds;
    }
    if (standAloneMidiChanged_ != 0) {
        if (Queue(kStandAloneMidiWord | (standAloneMidi_ != 0 ? 1u : 0u)) == 0) return false;
        standAloneMidiChanged_ = 0;
    }
    if (ccModeChanged_ != 0) {
        if (Queue(kCcModeWord | (ccMode_ != 0 ? 1u : 0u)) == 0) return false;
        ccModeChanged_ = 0;
    }
    return true;
}
