// CProgramKeys at work: key reports, the functions the keys run, the encoder and the LED words;
// and the device model's call points into its program keys.

#include <algorithm>
#include <cmath>
#include <mutex>

#include "model/dev_settings.h"
#include "model/level_math.h"
#include "remote/program_keys.h"

namespace {

// The program keys read the model as their own fixed client, so reading clears no change flag
// that a window, a remote or the device waits for.
constexpr ClientId kReadClient = 2;
// Also strips kReportPresent, so the marker bit is never taken for a key.
constexpr std::uint32_t kKeyBitsMask = 0xFFFF;
constexpr int kMaxKeysPerReport = 16;
constexpr int kRemoteKeysPerReport = 7;
// Keeps an all-released report of the remote unit from reading as "no report".
constexpr std::uint32_t kReportPresent = 0x80000000u;

// These ids must match KEY_FUNCTION_TABLE. Ranges run downwards, so First is the larger number and
// a test reads id <= First && id >= Last.
constexpr int kVolumeMain = -89;
constexpr int kVolumePhones1 = -80;
constexpr int kVolumePhones4 = -83;
constexpr int kGainFirst = -90;  // inputs 1..4: -90..-93
constexpr int kGainPair12 = -94;
constexpr int kGainPair34 = -95;
constexpr int kEncoderFunctionLast = -99;
constexpr int kCueFirst = -10;
constexpr int kCueLast = -13;
constexpr int kSnapshotFirst = -20;
constexpr int kSnapshotLast = -27;
constexpr int kMainMute = -30;
constexpr int kRecordStart = -31;
constexpr int kRecorderStop = -33;
constexpr int kLayoutFirst = -60;
constexpr int kLayoutLast = -65;
// Indexed by kRecordStart - id: -31 gives 1, -32 gives 2, -33 gives 4. ExecuteKey sends these
// codes and KeyLed asks for the state with the same ones.
constexpr int kRecorderActions[3] = {1, 2, 4};

constexpr float kVolumeMinDb = -65.0f;
constexpr float kVolumeMaxDb = 6.0f;
// Devices whose gain encoder turns inputs 9..12 instead of 1..4.
constexpr std::uint32_t kUpperInputsMask = 0x4040000;
// Type 8 has this bit, type 28 the next one; MoveGain picks step, jump and maximum by them.
constexpr std::uint32_t kCoarseGainMask = 0x200000;
constexpr std::uint32_t kWideGainMask = 0x4000000;

// Calls nest several deep here, from OnRemoteReport through OnKeyBits to ExecuteKey, each taking
// the lock again, which a recursive mutex allows.
std::unique_lock<std::recursive_mutex> LockOwner(CDevSettings* owner) {
    if (owner == nullptr) return {};
    return std::unique_lock<std::recursive_mutex>(owner->ModelMutex());
}

ParamAddress GlobalAt(int param) {
    return MakeParamAddress(KIND_GLOBAL, 0, 0, param);
}

ParamAddress OutputMute(int output) {
    return MakeParamAddress(KIND_CHANNEL, SECTION_OUTPUT, output, CP_CHAN_MUTE);
}

// An output's own level is addressed as a crosspoint in the output section, unlike its mute, which
// is a channel parameter.
ParamAddress OwnLevel(int output) {
    return MakeParamAddress(KIND_CROSSPOINT, SECTION_OUTPUT, output, XP_SLIDER);
}

ParamAddress InputGain(int input) {
    return MakeParamAddress(KIND_CHANNEL, SECTION_INPUT, input, CP_CHAN_GAIN);
}

// Sources 0 and 1 give the device, 2 and 3 the remote unit. The range is checked by the callers.
int GroupOfSource(int source) {
    return source >= 2 ? CProgramKeys::kGroupRemote : CProgramKeys::kGroupDevice;
}

bool IsEncoderFunction(int id) {
    return id <= kEncoderFunctionFirst && id >= kEncoderFunctionLast;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Reports

void CProgramKeys::OnKeyBits(std::uint32_t bits, int source, int count) {
    if (source < 0 || source > 3) return;
    auto lock = LockOwner(owner_);
    const int group = GroupOfSource(source);
    const int low = static_cast<int>(bits & kKeyBitsMask);
    // The remote unit reports on two sources; right after the device reports keys held on the
    // first, the second's reports are not trusted for a while.
    const bool guarded = startupGuard_ > 0;
    // Keys held on source 2 set the guard to 10, and each other report lowers it by one. Since
    // guarded was read before the decrement, the next ten reports from source 3 are dropped and
    // the eleventh counts.
    if (source == 2 && low != 0) {
        startupGuard_ = kStartupGuardReports;
    } else if (startupGuard_ > 0) {
        --startupGuard_;
    }
    if (source == 3 && guarded) return;
    // A zero word means no report, so a caller that must pass on "all released" has to set a bit
    // above the key bits.
    if (bits == 0) return;
    int& previous = previousBits_[static_cast<std::size_t>(group)];
    // The first report only sets the starting state, so keys already held at that moment do not
    // run.
    if (previous < 0) {
        previous = low;
        return;
    }
    if (low == previous) return;
    const int first = group == kGroupRemote ? kDeviceKeyCount : 0;
    // Limits count to the group's own keys: at most 12 for the device and 16 for the remote unit.
    const int keys = std::clamp(count, 0, std::min(kMaxKeysPerReport, kProgramKeyCount - first));
    for (int i = 0; i < keys; ++i) {
        const int bit = 1 << i;
        // Only edges run a key. From 0011 to 0110, bit 2 is a press, bit 0 a release, and bit 1,
        // still held, does nothing.
        if ((low & bit) != 0 && (previous & bit) == 0) ExecuteKey(first + i, 1);
        if ((low & bit) == 0 && (previous & bit) != 0) ExecuteKey(first + i, 0);
    }
    previous = low;
    changed_ = 1;
}

// Bit 0 is the source, bits 1..7 are seven keys and bits 8..15 a signed encoder count. For 0xFF05
// that is source 1, key 1 down and a count of -1, which is negated to +1.
void CProgramKeys::OnRemoteReport(int word) {
    auto lock = LockOwner(owner_);
    const auto w = static_cast<std::uint32_t>(word);
    const int source = static_cast<int>(w & 1);
    // Cleared before the keys are read, so a key pressed in this same word can still choose a
    // target.
    if (source == 0) encoderTargets_[kGroupDevice] = 0;
    // Keys go before the encoder, so a target picked by this word already applies to its counts.
    OnKeyBits(((w >> 1) & 0x7F) | kReportPresent, source, kRemoteKeysPerReport);
    OnEncoder(-static_cast<int>(static_cast<std::int8_t>((w >> 8) & 0xFF)), source);
}

void CProgramKeys::OnEncoder(int delta, int source) {
    if (owner_ == nullptr || delta == 0 || source < 0 || source > 3) return;
    auto lock = LockOwner(owner_);
    if (source == 3 && startupGuard_ > 0) return;
    const auto group = static_cast<std::size_t>(GroupOfSource(source));
    int target = encoderTargets_[group];
    // Resolved at each turn, so a new default choice takes effect at once while no key has picked
    // a target.
    if (target == 0) target = EncoderFunctionOfChoice(defaultEncoders_[group]);
    // The main volume has its own knob beside these encoders.
    if (target == kVolumeMain && (source == 1 || source == 2)) return;
    // A target outside both ranges moves nothing.
    if (target == kVolumeMain || (target <= kVolumePhones1 && target >= kVolumePhones4)) {
        MoveVolume(target, delta);
    } else if (target <= kGainFirst && target >= kGainPair34) {
        MoveGain(target, delta);
    }
}

// ---------------------------------------------------------------------------------------------
// The functions

float CProgramKeys::ReadGlobal(int param) {
    const ParamAddress a = GlobalAt(param);
    float v = 0.0f;
    // If the addressed read fails, the value comes from GetGlobal instead.
    if (owner_->GetParam(&a, &v, kReadClient) == 0) return owner_->GetGlobal(param);
    return v;
}

void CProgramKeys::WriteGlobal(int param, float value) {
    const ParamAddress a = GlobalAt(param);
    owner_->SetParamByAddress(&a, value, CLIENT_ID_NONE, 0);
}

// Returns 0 for an invalid key, an unassigned one, a function the device does not offer, or a
// release that has no effect.
int CProgramKeys::ExecuteKey(int key, int pressed) {
    if (owner_ == nullptr || key < 0 || key >= kProgramKeyCount) return 0;
    auto lock = LockOwner(owner_);
    const Key held = keys_[static_cast<std::size_t>(key)];
    const int row = held.function != kNoKeyFunction ? AvailableRowOf(held.function) : -1;
    if (row < 0) return 0;
    // A release matters only in Push mode; the other modes act on the press alone.
    if (pressed == 0 && held.mode != KEY_MODE_PUSH) return 0;
    const KeyFunctionDesc& f = KEY_FUNCTION_TABLE[row];
    const int id = f.FunctionId;
    if (id > 0) {
        RunGlobalFunction(f, held.mode, pressed);
    } else if (IsEncoderFunction(id)) {
        int& target = encoderTargets_[static_cast<std::size_t>(GroupOfKey(key))];
        // Pressing the same encoder key again returns the encoder to the default choice.
        target = target == id ? 0 : id;
    } else if (id <= kCueFirst && id >= kCueLast) {
        ToggleCue(kCueFirst - id);
    } else if (id <= kSnapshotFirst && id >= kSnapshotLast) {
        // Ids count down while indices count up: -23 gives -20 + 23 = 3, the entry named Snapshot
        // 4. Cues and layouts are numbered the same way.
        owner_->RecallSnapshot(kSnapshotFirst - id);
    } else if (id == kMainMute) {
        ToggleMainMute();
    } else if (id <= kRecordStart && id >= kRecorderStop) {
        owner_->RecorderTransport(kRecorderActions[kRecordStart - id]);
    } else if (id <= kLayoutFirst && id >= kLayoutLast) {
        owner_->RecallLayout(kLayoutFirst - id);
    } else {
        return 0;
    }
    changed_ = 1;
    return 1;
}

void CProgramKeys::RunGlobalFunction(const KeyFunctionDesc& f, int mode, int pressed) {
    float value = f.OffValue;
    switch (mode) {
        case KEY_MODE_ENABLE: value = f.OnValue; break;
        case KEY_MODE_DISABLE: value = f.OffValue; break;
        case KEY_MODE_PUSH: value = pressed != 0 ? f.OnValue : f.OffValue; break;
        // Toggle: a value at or below off turns on, anything above it turns off.
        default: value = ReadGlobal(f.FunctionId) <= f.OffValue ? f.OnValue : f.OffValue; break;
    }
    WriteGlobal(f.FunctionId, value);
}

// Cues the phones output, or ends the cue when it already is.
void CProgramKeys::ToggleCue(int phones) {
    // An unassigned phones output reads as -1, so its key writes -1 and ends whatever cue is
    // active.
    const int p = IntPart(ReadGlobal(GP_PHONES_1_CHAN + phones));
    const int cue = IntPart(ReadGlobal(GP_CUE_CHANNEL));
    WriteGlobal(GP_CUE_CHANNEL, cue == p ? -1.0f : static_cast<float>(p));
}

// Main B follows the main output, so switching between the two speaker sets keeps the mute.
void CProgramKeys::ToggleMainMute() {
    const float main = ReadGlobal(GP_MAIN_CHANNEL);
    // Channel numbers are held as floats with -1 for none, so halfway, -0.5, separates the two.
    // The negated form also treats NaN as unassigned.
    if (!(main > -0.5f)) return;
    ParamAddress a = OutputMute(IntPart(main));
    float muted = 0.0f;
    if (owner_->GetParam(&a, &muted, kReadClient) == 0) return;
    const float next = muted > 0.5f ? 0.0f : 1.0f;
    // Main B below receives this same value instead of being toggled from its own, so the two
    // outputs cannot end up opposite.
    owner_->SetParamByAddress(&a, next, CLIENT_ID_NONE, 0);
    const float mainB = ReadGlobal(GP_MAIN_B_CHANNEL);
    if (!(mainB > -0.5f)) return;
    a = OutputMute(IntPart(mainB));
    owner_->SetParamByAddress(&a, next, CLIENT_ID_NONE, 0);
}

// The encoder steps finer near 0 dB and coarser far below it.
void CProgramKeys::MoveVolume(int function, int delta) {
    // -82 gives the phones 1 parameter plus 2, the channel of phones 3.
    const int global =
        function == kVolumeMain ? GP_MAIN_CHANNEL : GP_PHONES_1_CHAN + (kVolumePhones1 - function);
    const float assigned = ReadGlobal(global);
    if (!(assigned > -0.5f)) return;
    const ParamAddress a = OwnLevel(IntPart(assigned));
    float v = 0.0f;
    if (owner_->GetParam(&a, &v, kReadClient) == 0) return;
    // One count at -20 dB moves 0.5 + 0.05 x 20 = 1.5 dB, to -18.5; at 0 dB it moves 0.5 dB.
    float next = v + static_cast<float>(delta) * (0.5f + 0.05f * std::fabs(v));
    // Keeps the level on a half-dB grid: one count up from -3 gives -2.35, doubled -4.7, rounded
    // -5, so -2.5 dB.
    next = static_cast<float>(RoundAwayFromZero(static_cast<double>(next) * 2.0)) / 2.0f;
    next = std::clamp(next, kVolumeMinDb, kVolumeMaxDb);
    owner_->SetParamByAddress(&a, next, CLIENT_ID_NONE, 0);
}

void CProgramKeys::MoveGain(int function, int delta) {
    // The values for devices without a case of their own. jump is the lowest gain above off.
    float step = 1.0f;
    float jump = 10.0f;
    float maximum = 65.0f;
    if (deviceType_ == 6 && (function == kGainFirst - 2 || function == kGainFirst - 3)) {
        step = 0.5f;
        jump = 0.0f;
        maximum = 12.0f;
    } else if ((capabilityMask_ & kCoarseGainMask) != 0) {
        step = 3.0f;
        jump = 9.0f;
        maximum = 60.0f;
    } else if ((capabilityMask_ & kWideGainMask) != 0) {
        jump = 8.0f;
        maximum = 75.0f;
    }
    // Input numbers count from 0, so on types 4 and 28 function -91 turns input index 9, the one
    // named Gain 10.
    const int base = (capabilityMask_ & kUpperInputsMask) != 0 ? 8 : 0;
    // The -1 marks an unused second slot. For the pair functions both entries are replaced below.
    int inputs[2] = {base + (kGainFirst - function), -1};
    if (function == kGainPair12) {
        inputs[0] = base;
        inputs[1] = base + 1;
    } else if (function == kGainPair34) {
        inputs[0] = base + 2;
        inputs[1] = base + 3;
    }
    // Both of a pair are read before either is written: the model may link a stereo pair's
    // gains, and each must move from its own value by one step.
    float gains[2] = {};
    bool readable[2] = {};
    for (int i = 0; i < 2; ++i) {
        // Skips the unused slot and inputs the model does not have; they stay unreadable and so
        // are not written either.
        if (inputs[i] < 0 || inputs[i] >= owner_->InputCount()) continue;
        const ParamAddress a = InputGain(inputs[i]);
        readable[i] = owner_->GetParam(&a, &gains[i], kReadClient) != 0;
    }
    for (int i = 0; i < 2; ++i) {
        if (!readable[i]) continue;
        // With step 1 and jump 10, one count up from 0 gives 1, which becomes 10, and one count
        // down from 10 gives 9, which becomes 0. With jump 0 no value falls in the gap.
        float next = gains[i] + static_cast<float>(delta) * step;
        // Gains between off and the first usable step are skipped over.
        if (next > 0.5f && next < jump - 0.5f) next = delta < 0 ? 0.0f : jump;
        next = std::clamp(next, 0.0f, maximum);
        const ParamAddress a = InputGain(inputs[i]);
        owner_->SetParamByAddress(&a, next, CLIENT_ID_NONE, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// LEDs

int CProgramKeys::KeyLed(int key, int group) {
    const Key held = keys_[static_cast<std::size_t>(key)];
    // A function the device does not offer stays dark, just as its key runs nothing.
    if (held.function == kNoKeyFunction || AvailableRowOf(held.function) < 0) return 0;
    const int id = held.function;
    if (id > 0) return ReadGlobal(id) > 0.5f ? 1 : 0;
    // Lit only for a target picked by a key. While the default choice is in use the target is 0
    // and no encoder key lights.
    if (IsEncoderFunction(id))
        return encoderTargets_[static_cast<std::size_t>(group)] == id ? 1 : 0;
    if (id <= kCueFirst && id >= kCueLast) {
        // An unassigned phones output is never the cued one, even while nothing is cued.
        const float phones = ReadGlobal(GP_PHONES_1_CHAN + (kCueFirst - id));
        return phones > -0.5f && IntPart(ReadGlobal(GP_CUE_CHANNEL)) == IntPart(phones) ? 1 : 0;
    }
    if (id <= kRecordStart && id >= kRecorderStop)
        return owner_->IsRecorderState(kRecorderActions[kRecordStart - id]) != 0 ? 1 : 0;
    if (id == kMainMute) {
        const float main = ReadGlobal(GP_MAIN_CHANNEL);
        if (!(main > -0.5f)) return 0;
        const ParamAddress a = OutputMute(IntPart(main));
        float muted = 0.0f;
        return owner_->GetParam(&a, &muted, kReadClient) != 0 && muted > 0.5f ? 1 : 0;
    }
    return 0;  // snapshots and layouts have no state to show
}

// Device keys 1.., remote keys 12..; the first key ends in bit 0.
int CProgramKeys::UpdateKeyLeds(int source, int count) {
    if (source < 0 || source > 3) return 0;
    auto lock = LockOwner(owner_);
    // Each LED update restarts the countdown at 2.
    ledCountdown_ = 2;
    const int group = GroupOfSource(source);
    // The device's key 0 has no bit in the word, so its bit 0 is key 1 and at most 11 keys fit.
    const int first = group == kGroupRemote ? kDeviceKeyCount : 1;
    const int end = group == kGroupRemote ? kProgramKeyCount : kDeviceKeyCount;
    const int keys = std::clamp(count, 0, std::min(kMaxKeysPerReport, end - first));
    int word = 0;
    // Runs from the highest key down. With count 3 and keys 1 and 3 lit on the device, word grows
    // 1, 10, 101 in binary, giving 5. Without an owner it stays 0.
    for (int i = keys - 1; owner_ != nullptr && i >= 0; --i)
        word = (word << 1) | KeyLed(first + i, group);
    ledWords_[static_cast<std::size_t>(group)] = static_cast<std::uint16_t>(word);
    // The word now reflects the current state, so the next change can raise the flag again.
    changed_ = 0;
    return word;
}

// ---------------------------------------------------------------------------------------------
// The device model's call points

void CDevSettings::ConfigureProgramKeys() {
    // Uses the model's deviceType_, which must be set before this call.
    programKeys_.Configure(this, deviceType_);
}

int CDevSettings::ExecuteProgramKey(int function, int pressed) {
    // The argument is used as a key number 0..27, not as a function id.
    return programKeys_.ExecuteKey(function, pressed);
}
