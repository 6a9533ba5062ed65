// CZMDevSettings: the end of every engine pass. Channel, control-room and effect settings become
// register words in the device's command queue; the reverb bus gets its sends and returns
// through the node pool; type 8 then sends its changed nodes as words, a few dozen per pass from
// a rotating start, and after them the display writes of its ring.
//
// A parameter's device change flag is cleared only when its word was taken, and the first
// refused word ends the word steps of the pass, so a full queue loses nothing: the next pass
// takes up what is left.

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "model/groups/zm_dev_settings.h"
#include "model/level_math.h"

namespace {

// A mono channel's share of each side of the reverb bus.
constexpr float kMonoFxShare = 0.71f;
constexpr float kSilentDb = -65.0f;

float ValueOf(const SettingRecord* r) {
    return r != nullptr ? r->Get() : 0.0f;
}

bool IsOn(const SettingRecord* r) {
    return ValueOf(r) > 0.5f;
}

// The reverb algorithm as the device with the extended list numbers it: the model's 4..6 sit
// eight places higher, those from 7 on three places lower.
int AlgorithmToDevice(int algorithm) {
    if (algorithm >= 4 && algorithm <= 6) return algorithm + 8;
    if (algorithm >= 7) return algorithm - 3;
    return algorithm;
}

// The 16-bit gain field of a node word: fine steps below half scale, coarse above.
std::uint32_t NodeGainField(std::uint32_t state) {
    // A node counting down its grace holds no gain.
    if (state != 0 && (state & CNodePool::kGainBits) == 0) return 0;
    const auto g = static_cast<std::int32_t>(state);
    if (g >= -0x4000 && g < 0x4000) return static_cast<std::uint32_t>(g) & 0x7FFF;
    return (static_cast<std::uint32_t>(g >> 3) | 0x8000) & 0xFFFF;
}

}  // namespace

bool CZMDevSettings::Queue(std::uint32_t word) {
    if (wordsBlocked_) return false;
    CCardIO* device = DeviceObject();
    if (device == nullptr || device->QueueCommand(word) == 0) {
        wordsBlocked_ = true;
        return false;
    }
    return true;
}

bool CZMDevSettings::QueueFor(SettingRecord* record, std::uint32_t word) {
    if (!Queue(word)) return false;
    ClearDeviceChange(record);
    return true;
}

std::uint32_t CZMDevSettings::RegisterWord(int channel, int code, float scale, double value) const {
    const int field = RoundAwayFromZero(static_cast<double>(scale) * value);
    return (static_cast<std::uint32_t>(channel * kRegisterStride + code) << 16) |
           (static_cast<std::uint32_t>(field) & 0xFFFF);
}

void CZMDevSettings::FlushToDevice(int fullPass, std::uint32_t muteMask) {
    CCardIO* device = DeviceObject();
    if (device == nullptr) return;
    ++flushCalls_;
    nodes_->BeginPass();
    if (writeHoldOff_ > 0) return;
    wordsBlocked_ = false;
    if (device->TakeChangeFlag(1) != 0) {
        nodes_->RequestRebuild();
        // The sends whose nodes go are handed again, and find a node once their channels are
        // back.
        ResendMixGains();
    }
    if (nodes_->RebuildPending()) RebuildNodes();
    // A node freed while sends waited for one: the engine hands every send again.
    if (nodes_->TakeWake()) ResendMixGains();
    if (fullPass != 0) {
        if (HasDsp()) {
            FlushInputs();
            FlushOutputs();
            FlushGlobals();
        }
        FlushFxRouting(muteMask);
        if (GetDeviceType() == 9) FlushLoopback();
    }
    FlushSetupAndLeds();
    if (!wordsBlocked_ && sendCountdown_ > 0) --sendCountdown_;
    if (IsKT()) FlushNodeWords();
    if (flushCalls_ % 51 == 0) MarkForDevice(GlobalRecord(GP_MONO_MAIN_OUT));
}

// ---------------------------------------------------------------------------------------------
// Channels

// A channel's records are one block by parameter: the walks below index it rather than ask for
// each of the thousands of records a full pass looks at. nullptr when they are not.
SettingRecord* CZMDevSettings::ChannelRecords(int section, int channel) {
    SettingRecord* const first = ChannelRecord(section, channel, 0);
    SettingRecord* const last = ChannelRecord(section, channel, kChannelParamCount - 1);
    if (first == nullptr || last == nullptr) return nullptr;
    const auto span =
        reinterpret_cast<std::uintptr_t>(last) - reinterpret_cast<std::uintptr_t>(first);
    return span == (kChannelParamCount - 1) * sizeof(SettingRecord) ? first : nullptr;
}

void CZMDevSettings::FlushInputs() {
    const int nIn = InputCount();
    for (int c = 0; c < nIn && !wordsBlocked_; ++c) {
        SettingRecord* const records = ChannelRecords(SECTION_INPUT, c);
        for (int i = 0; i < inputCodedCount_ && !wordsBlocked_; ++i) {
            const int p = inputCoded_[static_cast<std::size_t>(i)];
            SettingRecord* r =
                records != nullptr ? records + p : ChannelRecord(SECTION_INPUT, c, p);
            if (!IsDeviceChanged(r)) continue;
            const ParamDescriptor* d = ChannelDescriptorCopy(SECTION_INPUT, p);
            if (d == nullptr) continue;
            // The hardware input controls exist on the KT's first two inputs only.
            if ((d->Flags & PD_FLAG_INPUT_HW) != 0 && (!IsKT() || c > 1)) continue;
            double value = r->Get();
            if (p == CP_REV_SEND) value = std::clamp(value, -65.0, 0.0);
            const std::uint32_t word = RegisterWord(c, d->RegisterCode, d->DisplayScale, value);
            if (!Queue(word)) break;
            if (p == CP_STEREO && (c & 1) == 0 && c + 1 < nIn &&
                !Queue(RegisterWord(c + 1, d->RegisterCode, d->DisplayScale, value)))
                break;
            ClearDeviceChange(r);
        }
    }
}

void CZMDevSettings::FlushOutputs() {
    const int nIn = InputCount();
    const int nOut = OutputCount();
    CCardIO* device = DeviceObject();
    for (int o = 0; o < nOut && !wordsBlocked_; ++o) {
        const std::uint8_t override = IsMonitorOverride(o) != 0 ? 1 : 0;
        if (override != lastMonitorOverride_[static_cast<std::size_t>(o)]) {
            lastMonitorOverride_[static_cast<std::size_t>(o)] = override;
            MarkForDevice(ChannelRecord(SECTION_OUTPUT, o, CP_REV_RETURN));
        }
        if (IsKT()) FlushOwnCell(o);
        SettingRecord* loopback = ChannelRecord(SECTION_OUTPUT, o, CP_LOOPBACK);
        if (IsDeviceChanged(loopback) && device->SetLoopback(o, IsOn(loopback) ? 1 : 0) != 0)
            ClearDeviceChange(loopback);
        SettingRecord* const records = ChannelRecords(SECTION_OUTPUT, o);
        for (int i = 0; i < outputCodedCount_ && !wordsBlocked_; ++i) {
            const int p = outputCoded_[static_cast<std::size_t>(i)];
            SettingRecord* r =
                records != nullptr ? records + p : ChannelRecord(SECTION_OUTPUT, o, p);
            if (!IsDeviceChanged(r)) continue;
            const ParamDescriptor* d = ChannelDescriptorCopy(SECTION_OUTPUT, p);
            if (d == nullptr) continue;
            double value = r->Get();
            if (p == CP_REV_RETURN) value = override != 0 ? -65.0 : std::clamp(value, -65.0, 0.0);
            if (!Queue(RegisterWord(nIn + o, d->RegisterCode, d->DisplayScale, value))) break;
            if (p == CP_STEREO && (o & 1) == 0 && o + 1 < nOut &&
                !Queue(RegisterWord(nIn + o + 1, d->RegisterCode, d->DisplayScale, value)))
                break;
            ClearDeviceChange(r);
        }
    }
}

// Type 8 shows and sets each output's own level, balance and mute on the device.
void CZMDevSettings::FlushOwnCell(int o) {
    const int channel = InputCount() + o;
    const int own = InputCount() + PlaybackCount();
    SettingRecord* slider = CellRecord(own, o + 2, XP_SLIDER);
    if (IsDeviceChanged(slider)) {
        const double dB = std::clamp(static_cast<double>(ValueOf(slider)), -65.0, 6.0);
        if (!QueueFor(slider, RegisterWord(channel, 0, 10.0f, dB))) return;
    }
    SettingRecord* pan = CellRecord(own, o + 2, XP_PAN);
    if (IsDeviceChanged(pan) && !QueueFor(pan, RegisterWord(channel, 1, 100.0f, ValueOf(pan))))
        return;
    SettingRecord* flags = CellRecord(own, o + 2, XP_GROUP_FLAGS);
    SettingRecord* mute = ChannelRecord(SECTION_OUTPUT, o, CP_CHAN_MUTE);
    if (!IsDeviceChanged(flags) && !IsDeviceChanged(mute)) return;
    const std::uint32_t bits =
        static_cast<std::uint32_t>(std::max(0, IntPart(ValueOf(flags)))) | (IsOn(mute) ? 1u : 0u);
    const std::uint32_t value = (bits & 1u) | (GetOutputMuteState(o) != 0 ? 2u : 0u);
    const std::uint32_t word =
        (static_cast<std::uint32_t>(channel * kRegisterStride + 2) << 16) | value;
    if (!Queue(word)) return;
    ClearDeviceChange(flags);
    ClearDeviceChange(mute);
}

// ---------------------------------------------------------------------------------------------
// Globals

void CZMDevSettings::FlushGlobals() {
    for (int p = 0; p < kGlobalParamCount && !wordsBlocked_; ++p) {
        const ParamDescriptor* d = GlobalDescriptorCopy(p);
        if (d == nullptr || d->RegisterCode < 0) continue;
        SettingRecord* r = GlobalRecord(p);
        if (!IsDeviceChanged(r)) continue;
        double value = r->Get();
        if (p == GP_ALGORITHM && HasCurrentFirmware())
            value = AlgorithmToDevice(RoundAwayFromZero(value));
        const std::uint32_t word =
            (static_cast<std::uint32_t>(kGlobalBase + d->RegisterCode) << 16) |
            (static_cast<std::uint32_t>(RoundAwayFromZero(d->DisplayScale * value)) & 0xFFFF);
        QueueFor(r, word);
    }
    FlushCueWord();
}

// Cue and mono main share one word: the cued output, the output that hears it, and whether that
// is the active main output summed to mono.
void CZMDevSettings::FlushCueWord() {
    SettingRecord* mono = GlobalRecord(GP_MONO_MAIN_OUT);
    SettingRecord* cue = GlobalRecord(GP_CUE_CHANNEL);
    if (wordsBlocked_ || (!IsDeviceChanged(mono) && !IsDeviceChanged(cue))) return;
    const int monitorOutput = GetMonitorOutput();
    const std::uint32_t monitor =
        monitorOutput < 0 ? 0xFFu : static_cast<std::uint32_t>(monitorOutput) & 0xFF;
    const float cueValue = ValueOf(cue);
    std::uint32_t low = 0xFFFF;
    if (cueValue > -0.5f) {
        const int c = RoundAwayFromZero(cueValue);
        low = ((c < 0 ? 0xFFu : static_cast<std::uint32_t>(c) & 0xFF) << 8) | monitor;
    }
    const bool monoMain = IsOn(mono) && monitorOutput == GetActiveMainOutput();
    if (!Queue((monoMain ? kZmMonoCueWord : kZmCueWord) | low)) return;
    ClearDeviceChange(mono);
    ClearDeviceChange(cue);
}

// ---------------------------------------------------------------------------------------------
// The reverb bus: every source sends into the bus outputs, every output pair hears the return.

void CZMDevSettings::FlushFxRouting(std::uint32_t muteMask) {
    const int sections[2] = {SECTION_INPUT, SECTION_PLAYBACK};
    const int counts[2] = {InputCount(), PlaybackCount()};
    for (int k = 0; k < 2; ++k) {
        const int section = sections[k];
        for (int c = 0; c < counts[k]; ++c) {
            float s = std::min(1.0f, DbToGain(ValueOf(ChannelRecord(section, c, CP_REV_SEND))));
            if (IsOn(ChannelRecord(section, c, CP_CHAN_MUTE)) && (muteMask & 1) != 0) s = 0.0f;
            if (IsOn(ChannelRecord(section, c, CP_PHASE_INVERT))) s = -s;
            const int left = c & ~1;
            const bool stereo = left + 1 < counts[k] && IsStereo(left, section);
            if (!stereo) {
                SendFxPair(c, section, kMonoFxShare * s, kMonoFxShare * s);
            } else if (IsOn(ChannelRecord(section, left, CP_MS_CODING))) {
                SendFxPair(c, section, 0.5f * s, c == left ? 0.5f * s : -0.5f * s);
            } else {
                SendFxPair(c, section, c == left ? s : 0.0f, c == left ? 0.0f : s);
            }
        }
    }
    FlushFxReturns();
    for (int k = 0; k < 2; ++k)
        SetMatrixGain(0, SECTION_OUTPUT, fxBusPair_ + k, 1.0f, 100.0f, 0.0f);
}

// The level shown with a send is worked out only for a gain that reaches the node pool.
void CZMDevSettings::SendFxPair(int channel, int kind, float left, float right) {
    const auto send = [this, channel, kind](int output, float g) {
        if (NodeHolds(channel, kind, output, g)) return;
        SetMatrixGain(channel, kind, output, g,
                      std::max(kSilentDb, static_cast<float>(LinearToDb(std::fabs(g)))), 0.0f);
    };
    send(fxBusPair_, left);
    send(fxBusPair_ + 1, right);
}

void CZMDevSettings::FlushFxReturns() {
    const int nOut = OutputCount();
    const int main = GetActiveMainOutput() & ~1;
    const int monitor = GetMonitorOutput();
    const float cueValue = GetGlobal(GP_CUE_CHANNEL);
    const int cue = cueValue > -0.5f && IntPart(cueValue) < nOut ? IntPart(cueValue) : -1;
    const bool monoMain = GetGlobal(GP_MONO_MAIN_OUT) > 0.5f;
    const int fxLeft = fxReturnPair_;
    const int fxRight = fxReturnPair_ + 1;
    const auto send = [this](int fx, int o, float g) {
        if (NodeHolds(fx, SECTION_INPUT, o, g)) return;
        SetMatrixGain(fx, SECTION_INPUT, o, g,
                      std::max(kSilentDb, static_cast<float>(LinearToDb(g))), 0.0f);
    };
    for (int o = 0; o < nOut;) {
        const bool stereo = (o & 1) == 0 && o + 1 < nOut && IsStereo(o, SECTION_OUTPUT);
        const int source = cue >= 0 && monitor >= 0 && (o & ~1) == (monitor & ~1) ? cue : o;
        const float r = DbToGain(ValueOf(ChannelRecord(SECTION_OUTPUT, source, CP_REV_RETURN)));
        if (!stereo) {
            const float g = IsMonitorOverride(o) != 0 ? 0.0f : 0.5f * r;
            send(fxLeft, o, g);
            send(fxRight, o, g);
            ++o;
            continue;
        }
        float direct = r;
        float cross = 0.0f;
        if (monoMain && o == main) direct = cross = 0.5f * r;
        const float left = IsMonitorOverride(o) != 0 ? 0.0f : 1.0f;
        const float right = IsMonitorOverride(o + 1) != 0 ? 0.0f : 1.0f;
        send(fxLeft, o, direct * left);
        send(fxRight, o, cross * left);
        send(fxLeft, o + 1, cross * right);
        send(fxRight, o + 1, direct * right);
        o += 2;
    }
}

// ---------------------------------------------------------------------------------------------
// Stand-alone setup, key LEDs, loopback

void CZMDevSettings::FlushSetupAndLeds() {
    const int setup = FlashSetupRequest();
    if (setup >= 0 && setup <= 5 && Queue(kZmStoreSetupWord + static_cast<std::uint32_t>(setup)))
        RequestFlashSetup(-1);
    const int leds = GetProgramKeys().UpdateKeyLeds(1, 6) & 0xFF;
    if (leds != keyLeds_ && Queue(kZmKeyLedWord | static_cast<std::uint32_t>(leds)))
        keyLeds_ = leds;
}

void CZMDevSettings::FlushLoopback() {
    CCardIO* device = DeviceObject();
    for (int o = 0; o < OutputCount(); ++o) {
        SettingRecord* r = ChannelRecord(SECTION_OUTPUT, o, CP_LOOPBACK);
        if (IsDeviceChanged(r) && device->SetLoopback(o, IsOn(r) ? 1 : 0) != 0)
            ClearDeviceChange(r);
    }
}

// ---------------------------------------------------------------------------------------------
// Type 8's node words and display writes

void CZMDevSettings::FlushNodeWords() {
    if (!nodeWordsPending_) {
        DrainRing();
        return;
    }
    int words = 0;
    int n = std::clamp(senderPos_, 0, CNodePool::kNodeCount - 1);
    for (int i = 0; i < CNodePool::kNodeCount; ++i) {
        CNodePool::NodeRecord& r = nodes_->MutableNode(n);
        if ((r.flags & (CNodePool::kFlagRouteToSend | CNodePool::kFlagGainToSend)) != 0) {
            const auto node = static_cast<std::uint32_t>(n);
            if ((r.flags & CNodePool::kFlagRouteToSend) != 0) {
                const std::uint32_t word = ((((node | 0x2000u) << 8) | r.output) << 9) | r.channel |
                                           (r.kind == 1 ? 0x100u : 0u);
                if (words >= kNodeWordsPerPass || !Queue(word)) {
                    senderPos_ = n;
                    return;
                }
                ++words;
                r.flags &= static_cast<std::uint8_t>(~CNodePool::kFlagRouteToSend);
            }
            if ((r.flags & CNodePool::kFlagGainToSend) != 0) {
                const std::uint32_t word = ((node | 0x6000u) << 16) | NodeGainField(r.state);
                if (words >= kNodeWordsPerPass || !Queue(word)) {
                    senderPos_ = n;
                    return;
                }
                ++words;
                r.flags &= static_cast<std::uint8_t>(~CNodePool::kFlagGainToSend);
            }
        }
        n = n + 1 == CNodePool::kNodeCount ? 0 : n + 1;
    }
    senderPos_ = n;
    nodeWordsPending_ = false;
    DrainRing();
}

void CZMDevSettings::DrainRing() {
    int words = 0;
    while (ringRead_ != ringWrite_ && words + 2 <= kNodeWordsPerPass) {
        const int i = ringRead_ + 1 == kRingSize ? 0 : ringRead_ + 1;
        const RingEntry& e = (*ring_)[static_cast<std::size_t>(i)];
        const std::uint32_t head = 0x70000000u | (static_cast<std::uint32_t>(e.channel) << 20) |
                                   (static_cast<std::uint32_t>(e.output) << 12);
        if (!Queue(head | (static_cast<std::uint32_t>(e.level) & 0x7FF))) return;
        ++words;
        if (e.pan < 101) {
            if (!Queue(head | 0x800 | (static_cast<std::uint32_t>(e.pan) & 0x7FF))) return;
            ++words;
        }
        ringRead_ = i;
    }
}
