// CQRPKDevSettings: what the device reports, into the model. The Brisanta QR reports its volume
// knob and input gains; the Pocketra its key, DIM and monitor selection; the Pocketra Pro and the
// Lumbrix Pro their whole front panel (three keys, the volume encoder, the selected monitor
// pair) as a status word on every poll. Values reach the model as changes of the device client,
// and none while the user is changing the same model (the user-activity countdown).

#include <algorithm>
#include <climits>
#include <cmath>

#include "model/groups/qrpk_dev_settings.h"
#include "model/level_math.h"

namespace {

constexpr int kTagKnob = 1;
constexpr int kTagInputGains = 2;
constexpr int kBlockWords = 5;
// The QR's knob: below this it is at its end stop, which is off.
constexpr float kKnobFloorDb = -59.0f;
constexpr float kOffDb = -65.0f;
constexpr float kKnobMoveDb = 0.1f;
// Front-panel status word of the models with a panel.
constexpr int kKey1 = 0x2000000;
constexpr int kKey2 = 0x4000000;
constexpr int kKey3 = 0x20000000;
constexpr int kToggleKey = 0x10000000;
constexpr int kEncoderActive = 0x80;
constexpr int kSelectedPairBits = 0x300;
constexpr int kKey3HoldPolls = 50;
constexpr int kKey1HoldPolls = 100;
// Pocketra status event bits.
constexpr int kPkDim = 0x20;
constexpr int kPkPairBits = 0xC0;
constexpr int kPkRecall = 0x01;
constexpr int kPkStoreRecall = 0x02;

ParamAddress GlobalAddress(int param) {
    return MakeParamAddress(KIND_GLOBAL, 0, 0, param);
}

ParamAddress OwnCell(int output, int param) {
    return MakeParamAddress(KIND_CROSSPOINT, SECTION_OUTPUT, output, param);
}

}  // namespace

void CQRPKDevSettings::PollDeviceEvents() {
    if (writeHoldOff_ > 0) --writeHoldOff_;
    CCardIO* device = DeviceObject();
    if (device == nullptr) return;
    int words[CCardIO::kEventWordsMax] = {};
    int count = 0;
    if (device->GetDeviceEvents(words, &count) == 0) return;
    // The count comes from the device object: it never reaches past the words it can give.
    count = std::clamp(count, 0, CCardIO::kEventWordsMax);
    if (GetDeviceType() == 3) {
        if (count >= kBlockWords) OnQRBlock(words);
        return;
    }
    if (!Has(kQrpkMaskDsp)) return;
    // A status word comes alone (1) or before a state block (6).
    if ((count == 1 || count == 1 + kBlockWords) && !IsSystemSuspended()) {
        if (Has(kQrpkFlagPocketra)) {
            OnPocketraStatus(words[0]);
        } else if (Has(kQrpkMaskPanel)) {
            OnPanelStatus(words[0]);
        }
    }
    // The state block follows the status word's place, which is 0 when no status came.
    if (count >= kBlockWords) OnDspBlock(words + 1);
}

// ---------------------------------------------------------------------------------------------
// State blocks: {tag, words...}

void CQRPKDevSettings::OnQRBlock(const int* block) {
    if (block[0] == kTagInputGains) {
        ApplyInputGains(block + 1);
        return;
    }
    if (block[0] != kTagKnob) return;
    // The knob turns the main output, both sides of a stereo main output.
    const int main = GetGlobalInt(GP_MAIN_CHANNEL);
    const auto knob = [](int dB) {
        return static_cast<float>(dB) < kKnobFloorDb ? kOffDb : static_cast<float>(dB);
    };
    if (IsStereo(main, SECTION_OUTPUT)) {
        ApplyVolumeKnob(main & ~1, knob(block[1]));
        ApplyVolumeKnob((main & ~1) + 1, knob(block[2]));
    } else {
        ApplyVolumeKnob(main, knob(block[1]));
    }
}

void CQRPKDevSettings::OnDspBlock(const int* block) {
    if (block[0] == kTagInputGains) {
        ApplyInputGains(block + 1);
        return;
    }
    if (block[0] != kTagKnob) return;
    // The control-room pair's level, in half-dB steps from -121.5 dB.
    const float sides[2] = {static_cast<float>(block[1] * 0.5 - 121.5),
                            static_cast<float>(block[2] * 0.5 - 121.5)};
    if (std::fabs(sides[0] - knobMemory_[0]) <= kKnobMoveDb &&
        std::fabs(sides[1] - knobMemory_[1]) <= kKnobMoveDb)
        return;
    knobMemory_ = {sides[0], sides[1]};
    if (UserActivityCountdown() > 0) return;
    const int pair = GetActiveMainOutput() & ~1;
    if (pair < 0 || pair >= OutputCount() || IsOutputMuted(pair)) return;
    float level = 0.0f;
    float balance = 0.0f;
    GainsToBalanceLevel(DbToGain(sides[0]), DbToGain(sides[1]), &level, &balance);
    SetOwnLevel(pair, level, balance, true);
}

// The gains of inputs 1 to 4 as the device holds them: the same fields the group's gain words
// write, so a report that only repeats what was sent changes nothing.
void CQRPKDevSettings::ApplyInputGains(const int* gains) {
    if (UserActivityCountdown() > 0) return;
    for (int c = 0; c < 4 && c < InputCount(); ++c) {
        const SettingRecord* record = ChannelRecord(SECTION_INPUT, c, CP_CHAN_GAIN);
        if (record == nullptr || EncodeInputGain(c, record->Get()) == gains[c]) continue;
        ParamAddress a;
        a.Kind = KIND_CHANNEL;
        a.Section = SECTION_INPUT;
        a.Channel = c;
        a.Param = CP_CHAN_GAIN;
        SetParamByAddress(&a, DecodeInputGain(c, gains[c]), CLIENT_ID_DEVICE, 0);
    }
}

int CQRPKDevSettings::EncodeInputGain(int input, float gain) const {
    const int type = GetDeviceType();
    int value = 0;
    if (type == 3) {
        value = RoundAwayFromZero(input < 2 ? gain : 2.0 * gain);
    } else if (input >= 2) {
        value = RoundAwayFromZero((GetFeatureFlags() & kQrpkMaskPanel) != 0 ? 2.0 * gain : gain);
    } else if (gain > 0.1f) {
        value = type == 5 ? RoundAwayFromZero(gain / 3.0) - 2 : RoundAwayFromZero(gain);
    }
    return std::clamp(value, 0, 0xFFFF);
}

float CQRPKDevSettings::DecodeInputGain(int input, int reported) const {
    const auto v = static_cast<float>(std::clamp(reported, 0, 0xFFFF));
    const int type = GetDeviceType();
    if (type == 3) {
        if (input >= 2) return v / 2.0f;
        return v < 9.5f ? 0.0f : v;
    }
    if (input >= 2) return (GetFeatureFlags() & kQrpkMaskPanel) != 0 ? v / 2.0f : v;
    // The Pocketra counts its gain in 3 dB steps from 6 dB.
    if (type == 5) return reported <= 0 ? 0.0f : (v + 2.0f) * 3.0f;
    return v;
}

// ---------------------------------------------------------------------------------------------
// The Pocketra's key and monitor events

void CQRPKDevSettings::OnPocketraStatus(int status) {
    const int previous = lastStatus_;
    lastStatus_ = status;
    if (!IsDeviceChanged(GlobalRecord(GP_DIM_ENABLE)))
        SetGlobalByDevice(GP_DIM_ENABLE, (status & kPkDim) != 0 ? 1.0f : 0.0f);
    if (!IsDeviceChanged(GlobalRecord(kGlobalLastStatePK)))
        SetGlobalByDevice(kGlobalLastStatePK, static_cast<float>(status & kPkPairBits));
    const int main = GetGlobalInt(GP_MAIN_CHANNEL);
    const int mainB = GetGlobalInt(GP_MAIN_B_CHANNEL);
    if (((status ^ previous) & kPkPairBits) != 0 && IsFirstKeyGlobalMute() == 1 &&
        UserActivityCountdown() == 0 && (main == 0 || main == 2) && (mainB == 0 || mainB == 2)) {
        SetUserActivityCountdown(5);
        if ((status & kPkPairBits) == 0) {
            if (CCardIO* device = DeviceObject()) device->QueueCommand(0x280100);
        }
        // 64 selects the first pair, 128 the second.
        const int devicePair = std::max(0, (status & kPkPairBits) / 32 - 2);
        SetParamByAddressGlobal(GP_SPEAKER_B_SELECT, devicePair == mainB ? 1.0f : 0.0f);
    }
    if ((status & kPkRecall) != 0) Recall(CLIENT_ID_DEVICE);
    if ((status & kPkStoreRecall) != 0) StoreMainLevelAsRecall();
}

// ---------------------------------------------------------------------------------------------
// The front panel of the Pocketra Pro and the Lumbrix Pro

void CQRPKDevSettings::OnPanelStatus(int status) {
    const int previous = lastStatus_;
    lastStatus_ = status;
    // The first report after InitDevice only sets where the counters and keys stand.
    if (!statusSeen_) {
        statusSeen_ = true;
        return;
    }
    OnPanelKeys(status, previous);
    if (encoderOutput_ >= 0 && (status & kEncoderActive) == 0) DeselectEncoder();
    const int pair = encoderOutput_ / 2;
    if (encoderOutput_ >= 0 && (status & ~previous & kToggleKey) != 0 && pair < 3) {
        int& toggle = outputToggle_[static_cast<std::size_t>(pair)];
        toggle ^= 1;
        if (CCardIO* device = DeviceObject())
            device->SetControlBits(toggle ? 0x800 : 0x400, 0xC00, 0);
    }
    int delta = ((status >> 16) - (previous >> 16)) & 0xF;
    if (delta > 8) delta -= 16;
    if (delta != 0 && encoderOutput_ >= 0) MoveEncoderLevel(delta);
    if (((status ^ previous) & kSelectedPairBits) != 0)
        FollowSelectedPair((status & kSelectedPairBits) >> 7);
}

void CQRPKDevSettings::OnPanelKeys(int status, int previous) {
    struct Key {
        int bit;
        int number;
    };
    for (const Key key : {Key{kKey3, 3}, Key{kKey1, 1}, Key{kKey2, 2}}) {
        const bool pressed = (status & key.bit) != 0;
        const bool was = (previous & key.bit) != 0;
        if (KeyHasProgramFunction(key.number) != 0) {
            if (pressed != was) RunProgramKey(key.number, pressed ? 1 : 0);
            continue;
        }
        if (key.number == 2) {
            if (pressed && !was) OnEncoderKey(status);
            continue;
        }
        int& hold = keyHold_[key.number == 3 ? 0 : 1];
        if (pressed) {
            ++hold;
            if (key.number == 3 && hold == kKey3HoldPolls) Recall(CLIENT_ID_DEVICE);
            if (key.number == 1 && hold == kKey1HoldPolls) StoreMainLevelAsRecall();
            continue;
        }
        if (key.number == 3 && was && hold < kKey3HoldPolls) ToggleDim();
        hold = 0;
    }
}

void CQRPKDevSettings::OnEncoderKey(int status) {
    if (encoderOutput_ >= 0) {
        DeselectEncoder();
        return;
    }
    CCardIO* device = DeviceObject();
    encoderOutput_ = (status >> 19) & 6;
    encoderLevels_.fill(INT_MIN);
    const int pair = encoderOutput_ / 2;
    const int toggle = pair < 3 ? outputToggle_[static_cast<std::size_t>(pair)] : 0;
    if (device != nullptr) {
        device->SetControlBits(0x8080, 0x8080, 0);
        device->SetControlBits(toggle != 0 ? 0x800 : 0x400, 0xC00, 0);
    }
    // With one plain view open, that view shows the selected output's submix.
    if (CountClients(0) == 1) SetPendingKeyCode(((status >> 7) & 6) + 2);
}

void CQRPKDevSettings::DeselectEncoder() {
    encoderOutput_ = -1;
    if (CCardIO* device = DeviceObject()) {
        device->SetControlBits(0, 0x8080, 0);
        device->SetControlBits(0, 0xC00, 0);
    }
}

// The encoder steps finer near 0 dB and coarser far below it.
void CQRPKDevSettings::MoveEncoderLevel(int counts) {
    const int output = encoderOutput_;
    if (output < 0 || output >= OutputCount()) return;
    const SettingRecord* slider = CellRecord(InputCount() + PlaybackCount(), output + 2, XP_SLIDER);
    if (slider == nullptr) return;
    float level = slider->Get();
    const int direction = counts > 0 ? 1 : -1;
    for (int i = 0; i < std::abs(counts); ++i) {
        if (direction > 0 && level < kOffDb) {
            level = -64.5f;
            continue;
        }
        level += static_cast<float>(direction) * (std::fabs(level) * 0.05f + 0.5f);
    }
    if (level > -6.5f) level = std::round(level * 2.0f) / 2.0f;
    level = std::min(level, 6.0f);
    SetOwnLevel(output, level, 0.0f, false);
}

// The panel's monitor selection switches Speaker B when it names the main or the Main B pair.
void CQRPKDevSettings::FollowSelectedPair(int pair) {
    if (pair == (GetGlobalInt(GP_MAIN_CHANNEL) & ~1)) {
        SetGlobalByDevice(GP_SPEAKER_B_SELECT, 0.0f);
    } else if (GetGlobal(GP_MAIN_B_CHANNEL) > -0.5f &&
               pair == (GetGlobalInt(GP_MAIN_B_CHANNEL) & ~1)) {
        SetGlobalByDevice(GP_SPEAKER_B_SELECT, 1.0f);
    }
}

void CQRPKDevSettings::StoreMainLevelAsRecall() {
    const int main = GetActiveMainOutput();
    const SettingRecord* slider = CellRecord(InputCount() + PlaybackCount(), main + 2, XP_SLIDER);
    if (main < 0 || main >= OutputCount() || slider == nullptr) return;
    SetParamByAddressGlobal(GP_RECALL_LEVEL, slider->Get());
}

void CQRPKDevSettings::ToggleDim() {
    SetParamByAddressGlobal(GP_DIM_ENABLE, GetGlobal(GP_DIM_ENABLE) > 0.5f ? 0.0f : 1.0f);
}

bool CQRPKDevSettings::IsOutputMuted(int output) const {
    std::uint32_t mask = 0;
    for (int g = 0; g < 4; ++g) {
        if (GetGlobal(GP_MUTE_GROUP_1 + g) > 0.5f) mask |= GROUP_BIT_TABLE[GB_MUTE_GROUP_1 + g];
    }
    if (GetGlobal(GP_MUTE_GLOBAL) > 0.5f) mask |= GROUP_BIT_TABLE[GB_MUTE];
    auto* self = const_cast<CQRPKDevSettings*>(this);
    const SettingRecord* flags =
        self->CellRecord(InputCount() + PlaybackCount(), output + 2, XP_GROUP_FLAGS);
    const SettingRecord* mute = self->ChannelRecord(SECTION_OUTPUT, output, CP_CHAN_MUTE);
    const auto bits = static_cast<std::uint32_t>(std::max(0, IntPart(flags ? flags->Get() : 0))) |
                      static_cast<std::uint32_t>(std::max(0, IntPart(mute ? mute->Get() : 0)));
    return (bits & mask) != 0;
}

void CQRPKDevSettings::SetOwnLevel(int output, float levelDb, float balance, bool withBalance) {
    ParamAddress a = OwnCell(output, XP_SLIDER);
    SetParamByAddress(&a, levelDb, CLIENT_ID_DEVICE, 0);
    if (!withBalance) return;
    a.Param = XP_PAN;
    SetParamByAddress(&a, balance, CLIENT_ID_DEVICE, 0);
}

void CQRPKDevSettings::SetGlobalByDevice(int param, float value) {
    if (UserActivityCountdown() > 0) return;
    SetParamByAddressGlobal(param, value);
}

void CQRPKDevSettings::SetParamByAddressGlobal(int param, float value) {
    ParamAddress a = GlobalAddress(param);
    SetParamByAddress(&a, value, CLIENT_ID_DEVICE, 0);
}
