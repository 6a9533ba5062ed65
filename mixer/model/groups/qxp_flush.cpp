// CQXPDevSettings: the flush. Every changed parameter becomes one register word, address
// (channel * 48 + register) in the high half and the scaled value in the low half; globals live
// at 0x3000 + register, the monitoring and the requests are commands of the 0x3E group.

#include <algorithm>

#include "model/groups/qxp_dev_settings.h"
#include "model/level_math.h"

namespace {

// Changed holds one bit per listener; the helpers below touch this bit alone, so clearing it after
// a send leaves the marks for the others standing.
constexpr std::uint32_t kDeviceBit = 1u << kDeviceSlot;
constexpr int kMonoRepeatCalls = 51;
constexpr std::uint32_t kGlobalBase = 0x3000;

// A null record counts as unchanged, so a true result also tells the caller that the record may be
// dereferenced.
bool ChangedForDevice(const SettingRecord* r) {
    return r != nullptr && (r->Changed.load(std::memory_order_acquire) & kDeviceBit) != 0;
}

void ClearForDevice(SettingRecord* r) {
    if (r != nullptr) r->Changed.fetch_and(~kDeviceBit, std::memory_order_acq_rel);
}

void MarkForDevice(SettingRecord* r) {
    if (r != nullptr) r->Changed.fetch_or(kDeviceBit, std::memory_order_acq_rel);
}

// The mask keeps the sign bits of a negative value out of the address half. Channel 2, register 5
// is address 101 (0x65); -65.0 dB scaled by 10 is -650, or 0xFD76, which gives 0x0065FD76.
std::uint32_t Word(int address, double value) {
    return static_cast<std::uint32_t>(address) << 16 |
           (static_cast<std::uint32_t>(RoundAwayFromZero(value)) & 0xFFFF);
}

bool IsOn(float v) {
    return v > 0.5f;
}

}  // namespace

void CQXPDevSettings::FlushToDevice(int fullPass, std::uint32_t) {
    // Counted ahead of the early returns, so partial and held passes advance it as well; every
    // 51st call marks the record, and the mark waits until a full pass can send it.
    if (++flushCalls_ >= kMonoRepeatCalls) {
        // The cue word is repeated now and then, so a unit that missed it follows again.
        flushCalls_ = 0;
        MarkForDevice(GlobalRecord(GP_MONO_MAIN_OUT));
    }
    recorder_.CountDown();
    if (fullPass == 0 || WritesHeld() || DeviceObject() == nullptr) return;
    // The reset runs once, on the first pass that gets beyond the checks above, and before the
    // channel walks so that they already see its marks.
    if (firstResend_) {
        firstResend_ = false;
        ResetDspState();
    }
    // Each step returns false as soon as a write is refused, and the chain stops there. Records
    // not yet sent keep their change bit, so the next full pass resumes with them; the countdown
    // moves only after a complete pass.
    if (!FlushChannels(SECTION_INPUT) || !FlushChannels(SECTION_PLAYBACK) || !FlushOutputs() ||
        !FlushGlobals() || !FlushMonitorWord() || !FlushRequests())
        return;
    if (sendCountdown_ > 0) --sendCountdown_;
}

// Returns false only when the queue refuses a word. A record with no change or no register counts
// as done, so it does not stop the caller's walk.
bool CQXPDevSettings::SendParam(int section, int channel, int param, SettingRecord* r) {
    if (!ChangedForDevice(r) || r->Descriptor == nullptr) return true;
    const int code = r->Descriptor->RegisterCode;
    if (code < 0) return true;
    const int address = ChannelOfSection(section, channel) * kRegistersPerChannel + code;
    float value = r->Get();
    if (param == CP_REV_SEND) value = std::clamp(value, -65.0f, 0.0f);
    // While the channel's monitor override is active the return goes out at the floor of -65 dB,
    // whatever the record holds; the record itself is not altered.
    if (param == CP_REV_RETURN) {
        value = IsMonitorOverride(channel) != 0 ? -65.0f : std::clamp(value, -65.0f, 0.0f);
    }
    const double scaled = static_cast<double>(value) * r->Descriptor->DisplayScale;
    if (Queue(Word(address, scaled)) == 0) return false;
    // The stereo flag of an even channel is written to its odd neighbour too, 48 registers further
    // on: channel 4 starts at 192, channel 5 at 240. If the second word is refused the bit stays
    // set and both words go again.
    if (param == CP_STEREO && (channel & 1) == 0 &&
        Queue(Word(address + kRegistersPerChannel, scaled)) == 0)
        return false;
    ClearForDevice(r);
    return true;
}

bool CQXPDevSettings::FlushChannels(int section) {
    const int count = section == SECTION_INPUT ? InputCount() : PlaybackCount();
    const auto s = static_cast<std::size_t>(section);
    for (int c = 0; c < count; ++c) {
        // The channel's records lie side by side in parameter order.
        SettingRecord* records = ChannelRecord(section, c, 0);
        if (records == nullptr) continue;
        for (int i = 0; i < codedCount_[s]; ++i) {
            const int p = codedParams_[s][static_cast<std::size_t>(i)];
            if (!SendParam(section, c, p, records + p)) return false;
        }
    }
    return true;
}

// An output's own cell sits in the column after all inputs and playbacks, at row o + 2. On the
// device it fills registers 0 to 2 of the output's block, which follows the input blocks: with 12
// inputs, output 1 starts at 13 * 48 = 624.
bool CQXPDevSettings::FlushOwnCell(int o) {
    const int column = InputCount() + PlaybackCount();
    const int address = (InputCount() + o) * kRegistersPerChannel;
    SettingRecord* slider = CellRecord(column, o + 2, XP_SLIDER);
    if (ChangedForDevice(slider)) {
        const float dB = std::clamp(slider->Get(), -65.0f, 6.0f);
        if (Queue(Word(address, dB * 10.0)) == 0) return false;
        ClearForDevice(slider);
    }
    SettingRecord* pan = CellRecord(column, o + 2, XP_PAN);
    if (ChangedForDevice(pan)) {
        if (Queue(Word(address + 1, pan->Get() * 100.0)) == 0) return false;
        ClearForDevice(pan);
    }
    // Register 2 combines two mutes: bit 0 is the output's own, bit 1 comes from
    // GetOutputMuteState. A change of either record resends the whole word, and both marks are
    // cleared together.
    SettingRecord* flags = CellRecord(column, o + 2, XP_GROUP_FLAGS);
    SettingRecord* mute = ChannelRecord(SECTION_OUTPUT, o, CP_CHAN_MUTE);
    if (ChangedForDevice(flags) || ChangedForDevice(mute)) {
        const int v =
            (mute != nullptr && IsOn(mute->Get()) ? 1 : 0) | (GetOutputMuteState(o) != 0 ? 2 : 0);
        if (Queue(Word(address + 2, v)) == 0) return false;
        ClearForDevice(flags);
        ClearForDevice(mute);
    }
    return true;
}

bool CQXPDevSettings::FlushOutputs() {
    // Used below without a null check: FlushToDevice has already returned if there is no device,
    // so this must run only after that check.
    CCardIO* device = DeviceObject();
    for (int o = 0; o < OutputCount(); ++o) {
        if (!FlushOwnCell(o)) return false;
        SettingRecord* loopback = ChannelRecord(SECTION_OUTPUT, o, CP_LOOPBACK);
        if (ChangedForDevice(loopback)) {
            // Loopback is a direct device call, not a queued word; a zero result keeps the mark
            // for another try.
            if (device->SetLoopback(o, IsOn(loopback->Get()) ? 1 : 0) == 0) return false;
            ClearForDevice(loopback);
        }
        SettingRecord* records = ChannelRecord(SECTION_OUTPUT, o, 0);
        if (records == nullptr) continue;
        for (int i = 0; i < codedCount_[SECTION_OUTPUT]; ++i) {
            const int p = codedParams_[SECTION_OUTPUT][static_cast<std::size_t>(i)];
            // FlushOwnCell has already sent the mute as part of register 2.
            if (p == CP_CHAN_MUTE) continue;
            if (!SendParam(SECTION_OUTPUT, o, p, records + p)) return false;
        }
    }
    return true;
}

bool CQXPDevSettings::FlushGlobals() {
    const bool extended = HasCurrentFirmware();
    for (int p = 0; p < kGlobalParamCount; ++p) {
        const ParamDescriptor* d = GlobalDescriptorCopy(p);
        SettingRecord* r = GlobalRecord(p);
        if (d == nullptr || d->RegisterCode < 0 || !ChangedForDevice(r)) continue;
        double value = static_cast<double>(r->Get()) * d->DisplayScale;
        // On extended firmware the translated number replaces the scaled value, so DisplayScale
        // plays no part for this parameter.
        if (p == GP_ALGORITHM && extended) value = AlgorithmToDevice(RoundAwayFromZero(r->Get()));
        if (Queue(Word(static_cast<int>(kGlobalBase) + d->RegisterCode, value)) == 0) return false;
        // "Mono Main Out" also goes out in the cue word below.
        if (p != GP_MONO_MAIN_OUT) ClearForDevice(r);
    }
    return true;
}

bool CQXPDevSettings::FlushMonitorWord() {
    SettingRecord* mono = GlobalRecord(GP_MONO_MAIN_OUT);
    SettingRecord* cue = GlobalRecord(GP_CUE_CHANNEL);
    if (!ChangedForDevice(mono) && !ChangedForDevice(cue)) return true;
    const int monitorOutput = GetMonitorOutput();
    const std::uint32_t monitor =
        monitorOutput < 0 ? 0xFF : static_cast<std::uint32_t>(monitorOutput) & 0xFF;
    const float cueValue = cue != nullptr ? cue->Get() : -1.0f;
    // A cue of -1 sets both bytes to 0xFF, dropping the monitor output too. Otherwise the cue is
    // the high byte and the monitor output the low one: cue 5 with output 2 gives 0x0502.
    std::uint32_t low = 0xFFFF;
    if (RoundAwayFromZero(cueValue) != -1) {
        const int c = RoundAwayFromZero(cueValue);
        const std::uint32_t cuePart = c < 0 ? 0xFF : static_cast<std::uint32_t>(c) & 0xFF;
        low = cuePart << 8 | monitor;
    }
    // Mono is signalled only while the monitor output is also the active main output; for another
    // output the plain base is used even with mono on.
    const bool monoMain =
        mono != nullptr && IsOn(mono->Get()) && monitorOutput == GetActiveMainOutput();
    if (Queue((monoMain ? kMonoMonitorWordBase : kMonitorWordBase) | low) == 0) return false;
    ClearForDevice(mono);
    ClearForDevice(cue);
    return true;
}

bool CQXPDevSettings::FlushRequests() {
    const int setup = FlashSetupRequest();
    // The request is reset to -1 only once its word is queued, so a refused one stays pending.
    // Numbers outside 0 to 5 send nothing.
    if (setup >= 0 && setup <= 5) {
        if (Queue(kStoreSetupBase + static_cast<std::uint32_t>(setup)) == 0) return false;
        RequestFlashSetup(-1);
    }
    const int leds = GetProgramKeys().UpdateKeyLeds(1, 6) & 0xFF;
    // keyLeds_ remembers the last byte queued and changes only on success, so an unchanged pattern
    // costs no word and a refused one is retried.
    if (leds != keyLeds_) {
        if (Queue(kKeyLedWordBase | static_cast<std::uint32_t>(leds)) == 0) return false;
        keyLeds_ = leds;
    }
    return true;
}
