// CDevSettings: the device tick, which keeps model and device in step every 20 ms: level meters
// (which also tell whether the device still answers), sample rate, the engine pass, the device
// poll with direct monitoring, the remotes, reconnection after a device came back, and every 26th
// tick the device status (no-control mode, changed channel ranges). Also the device-side setters
// the poll and the model groups use: the volume knob and "Recall".
//
// Nothing here blocks or allocates: the tick skips itself when the model is busy.

#include <algorithm>
#include <cmath>

#ifdef _WIN32
#include <windows.h>
#endif

#include "base/clock.h"
#include "base/preference_globals.h"
#include "device/device_type_info.h"
#include "model/dev_settings.h"
#include "model/level_math.h"

namespace {

constexpr std::uint32_t kMinTickSpacingMs = 10;
constexpr int kReconnectTicks = 50;
constexpr int kStatusTicks = 25;
// Direct-monitoring gains: 2^29 is unity.
constexpr double kMonitorUnity = 536870912.0;
constexpr int kMonitorWords = sv::CMonitorRing::kInts;
constexpr float kKnobStep = 0.1f;
constexpr float kKnobSideStep = 0.2f;

// The tick runs at time-critical priority for its duration.
class ScopedTickPriority {
public:
#ifdef _WIN32
    ScopedTickPriority() : old_(GetThreadPriority(GetCurrentThread())) {
        SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL);
    }
    ~ScopedTickPriority() {
        SetThreadPriority(GetCurrentThread(), old_);
    }

private:
    int old_ = THREAD_PRIORITY_NORMAL;
#else
    ScopedTickPriority() = default;
#endif
    ScopedTickPriority(const ScopedTickPriority&) = delete;
    ScopedTickPriority& operator=(const ScopedTickPriority&) = delete;
};

ParamAddress Crosspoint(int channel, int section, int row, int param) {
    return MakeParamAddress(KIND_CROSSPOINT, section, channel, param, row);
}

}  // namespace

void CDevSettings::TimerCallback(void* context) {
    auto* model = static_cast<CDevSettings*>(context);
    if (model == nullptr) return;
    [[maybe_unused]] ScopedTickPriority priority;
    int idle = 0;
    if (!model->tickBusy_.compare_exchange_strong(idle, 1, std::memory_order_acquire)) return;
    {
        // A model busy with a change on another thread skips the tick, as a busy tick is
        // skipped.
        std::unique_lock<std::recursive_mutex> lock(model->mutex_, std::try_to_lock);
        if (lock.owns_lock()) model->RunDeviceTick();
    }
    model->tickBusy_.exchange(0, std::memory_order_release);
}

void CDevSettings::RunDeviceTick() {
    const std::uint32_t now = sv::TickCount();
    if (now - lastTickMs_ <= kMinTickSpacingMs) return;
    lastTickMs_ = now;

    const int present = ProcessMeters() != 0 ? 1 : 0;
    present_.store(present, std::memory_order_release);
    int activity = userActivity_.load(std::memory_order_relaxed);
    while (activity > 0 && !userActivity_.compare_exchange_weak(activity, activity - 1,
                                                                std::memory_order_relaxed)) {
    }
    if (present != 0 && lost_.load(std::memory_order_acquire) != 0) {
        if (reconnectCountdown_ > 0) --reconnectCountdown_;
        if (reconnectCountdown_ == 0) Reconnect();
    }
    if (present != 0 && lost_.load(std::memory_order_acquire) == 0) {
        const int rate = GetSampleRateIndex(1);
        if (rate != sampleRateIndex_.load(std::memory_order_relaxed)) {
            sampleRateIndex_.store(rate, std::memory_order_relaxed);
            rateChanged_ = 1;
        }
        RunMixEngine(0);
        PollDevice();
        rateChanged_ = 0;
        ServiceRemotes();
    }
    if (present == 0) {
        lost_.store(1, std::memory_order_release);
        reconnectCountdown_ = kReconnectTicks;
    }
    if (statusCountdown_ < 1) {
        statusCountdown_ = kStatusTicks;
        CheckDeviceStatus();
    } else {
        --statusCountdown_;
    }
}

// ---------------------------------------------------------------------------------------------
// The device poll

void CDevSettings::PollDevice() {
    PollDeviceEvents();
    PollAuxReplies();
    if (!device_) return;

    // Room for a full ring behind the pair held over from the last tick.
    std::int32_t words[kMonitorWords + 2];
    int count = 0;
    const int read = device_->ReadMonitorQueue(words + 2, &count) != 0 ? 1 : 0;
    count = read != 0 ? std::clamp(count, 0, kMonitorWords) & ~1 : 0;
    const bool pending = pendingMonitorFlag_ != 0;
    if (count > 0 || pending) {
        int first = 2;
        if (pending) {
            words[0] = static_cast<std::int32_t>(pendingMonitorPair_[0]);
            words[1] = static_cast<std::int32_t>(pendingMonitorPair_[1]);
            first = 0;
            pendingMonitorFlag_ = 0;
        }
        const int total = count + (pending ? 2 : 0);
        if (g_DisableADM.load(std::memory_order_relaxed) == 0) {
            ApplyMonitorPairs(words + first, total, pending);
            dirty_[kDeviceSlot].store(1, std::memory_order_release);
        }
    }
    device_->PeriodicIO();
}

void CDevSettings::ApplyMonitorPairs(const std::int32_t* words, int count, bool pendingInFront) {
    for (int i = 0; i + 1 < count; i += 2) {
        const auto gain = static_cast<std::uint32_t>(words[i]);
        const auto route = static_cast<std::uint32_t>(words[i + 1]);
        const bool last = i + 3 >= count;
        std::uint32_t next[2] = {};
        if (!last) {
            next[0] = static_cast<std::uint32_t>(words[i + 2]);
            next[1] = static_cast<std::uint32_t>(words[i + 3]);
        }
        // A stereo half that comes alone at the end may find its other half next tick.
        const int done = ApplyMonitorPair(gain, route, last ? nullptr : next, !pendingInFront);
        if (done == 2) {
            i += 2;  // the next pair was this one's other half
        } else if (done == -1) {
            pendingMonitorPair_[0] = gain;
            pendingMonitorPair_[1] = route;
            pendingMonitorFlag_ = 1;
        }
    }
}

// Returns 1 applied, 2 applied together with next (the source's other half), -1 held: a stereo
// half with nothing after it while mayHold is set; 0 for a request that names no matrix cell.
int CDevSettings::ApplyMonitorPair(std::uint32_t gainWord, std::uint32_t route,
                                   const std::uint32_t* next, bool mayHold) {
    const int rate = sampleRateIndex_.load(std::memory_order_relaxed);
    const int hwSource = static_cast<int>(route & 0xFF);
    const int hwOutput = static_cast<int>((route >> 8) & 0xFF);
    int section = SECTION_INPUT;
    int number = hwSource;
    if (number >= nIn_) {
        number -= nIn_;
        section = SECTION_PLAYBACK;
        // An output as source has no send of its own; the request names no cell.
        if (number >= nPb_) return 0;
    }
    const int channel = g_DeviceTypeInfo.GetChannelFromHardware(deviceType_, number, section, rate);
    int output = g_DeviceTypeInfo.GetChannelFromHardware(deviceType_, hwOutput, 2, rate);
    if (channel < 0 || output < 0) return 0;
    std::uint32_t pairMask = 0xFFFFFFFFu;
    if (IsStereo(output, SECTION_OUTPUT)) {
        output &= ~1;
        pairMask &= ~0x100u;
    }
    auto rawPan = static_cast<std::int16_t>(route >> 16);
    const int panValue = rawPan < 0 ? 0x7FFF : rawPan;
    const float pan = static_cast<float>(panValue * 2.0 / 32767.0 - 1.0);
    const float gain = static_cast<float>(gainWord / kMonitorUnity);

    float level = static_cast<float>(LinearToDb(gain));
    float panOrBalance = pan;
    int result = 1;
    int target = channel;
    if (IsStereo(channel, section)) {
        const std::uint32_t partner = (route & ~0xFFu) | ((route + 1) & 0xFFu);
        if (next != nullptr && (next[1] & pairMask) == (partner & pairMask)) {
            GainsToBalanceLevel(gain, static_cast<float>(next[0] / kMonitorUnity), &level,
                                &panOrBalance);
            result = 2;
        } else if (next == nullptr && mayHold) {
            return -1;
        } else {
            // Only one half changed: the other keeps what the cell gives it now.
            float slider = -300.0f;
            float cellPan = 0.0f;
            GetCellSliderPan(channel, section, output + 2, &slider, &cellPan);
            float sides[2] = {};
            BalanceLaw(slider, cellPan, &sides[0], &sides[1]);
            sides[channel & 1] = gain;
            GainsToBalanceLevel(sides[0], sides[1], &level, &panOrBalance);
        }
        target = channel & ~1;
    }
    ParamAddress slider = Crosspoint(target, section, output + 2, XP_SLIDER);
    SetParamByAddress(&slider, level, CLIENT_ID_DEVICE, 0);
    if (level > ROUTED_THRESHOLD_DB) {
        ParamAddress panAddress = Crosspoint(target, section, output + 2, XP_PAN);
        SetParamByAddress(&panAddress, panOrBalance, CLIENT_ID_DEVICE, 0);
    }
    return result;
}

// ---------------------------------------------------------------------------------------------
// Device status, every 26th tick

void CDevSettings::CheckDeviceStatus() {
    if (!device_) return;
    const int present = present_.load(std::memory_order_acquire);
    device_->EnableHostFx(present);
    if (present == 0 || lost_.load(std::memory_order_acquire) != 0) return;
    const auto minPreDelay = static_cast<float>(device_->GetFxMinPreDelay());
    if (GetGlobal(GP_PRE_DELAY_TIME) < minPreDelay)
        SetParam(GlobalRecord(GP_PRE_DELAY_TIME), minPreDelay, kNoSlot, -1, 1);
    if (device_->TakeChangeFlag(0) == 0) return;
    // Channel ranges may have changed: every client rebuilds.
    SetDirtyRange(DW_LAYOUT_FIRST, 59);
    const int mode = device_->GetModeFlag() != 0 ? 1 : 0;
    if (mode == frozen_.load(std::memory_order_acquire)) return;
    if (mode != 0) {
        ResetMix(2, 3, 0);
        SetParam(GlobalRecord(GP_MAIN_CHANNEL), -1.0f, kNoSlot, -1, 1);
        SetParam(GlobalRecord(GP_MAIN_B_CHANNEL), -1.0f, kNoSlot, -1, 1);
        for (int p = GP_PHONES_1_CHAN; p <= GP_PHONES_4_CHAN; ++p)
            SetParam(GlobalRecord(p), -1.0f, kNoSlot, -1, 1);
        SetFrozen(true);
    } else {
        SetFrozen(false);
        ForgetSentGains();
        InitDevice();
    }
}

// ---------------------------------------------------------------------------------------------
// Device-side setters

int CDevSettings::Recall(ClientId clientId) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ParamAddress dim;
    dim.Kind = KIND_GLOBAL;
    dim.Param = GP_DIM_ENABLE;
    SetParamByAddress(&dim, 0.0f, CLIENT_ID_NONE, 0);
    ParamAddress level;
    level.Kind = KIND_CROSSPOINT;
    level.Section = SECTION_OUTPUT;
    level.Channel = GetGlobalInt(GP_MAIN_CHANNEL);
    level.Param = XP_SLIDER;
    return SetParamByAddress(&level, GetGlobal(GP_RECALL_LEVEL), clientId, 0);
}

bool CDevSettings::IsMutedOutput(int output, std::uint32_t muteMask) {
    const std::uint32_t own = static_cast<std::uint32_t>(
        std::max(0, IntPart(Cell(nIn_ + nPb_, output + 2, XP_GROUP_FLAGS))) |
        std::max(0, IntPart(Chan(SECTION_OUTPUT, output, CP_CHAN_MUTE))));
    if ((own & muteMask) != 0) return true;
    // Speaker B silences the main output while on and the Main B output while off.
    if (GetGlobal(GP_MAIN_B_CHANNEL) <= -0.5f) return false;
    const bool speakerB = GetGlobal(GP_SPEAKER_B_SELECT) > 0.5f;
    const int silenced = speakerB ? GetGlobalInt(GP_MAIN_CHANNEL) : GetGlobalInt(GP_MAIN_B_CHANNEL);
    return (silenced & ~1) == (output & ~1);
}

void CDevSettings::ApplyVolumeKnob(int output, float dB) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (output < 0 || output >= nOut_ || !std::isfinite(dB)) return;
    float& last = lastHwVolume_[static_cast<std::size_t>(output)];
    if (std::fabs(dB - last) <= kKnobStep) return;
    if (userActivity_.load(std::memory_order_relaxed) > 0) return;
    std::uint32_t muteMask = 0;
    for (int g = 0; g < 4; ++g) {
        if (GetGlobal(GP_MUTE_GROUP_1 + g) > 0.5f) muteMask |= GROUP_BIT_TABLE[GB_MUTE_GROUP_1 + g];
    }
    if (GetGlobal(GP_MUTE_GLOBAL) > 0.5f) muteMask |= GROUP_BIT_TABLE[GB_MUTE];

    if (IsStereo(output, SECTION_OUTPUT)) {
        const int e = output & ~1;
        const float level = Cell(nIn_ + nPb_, e + 2, XP_SLIDER);
        const float balance = Cell(nIn_ + nPb_, e + 2, XP_PAN);
        const float quieter =
            level + static_cast<float>(20.0 * std::log10(1.000000001 - std::fabs(balance)));
        float sides[2] = {balance > 0 ? quieter : level, balance > 0 ? level : quieter};
        float& side = sides[output & 1];
        if (std::fabs(side - dB) > kKnobSideStep) {
            side = dB;
            if (!IsMutedOutput(e, muteMask)) {
                const float left = sides[0];
                const float right = sides[1];
                const float newBalance = right > left
                                             ? 1.0f - std::pow(10.0f, (left - right) / 20.0f)
                                             : std::pow(10.0f, (right - left) / 20.0f) - 1.0f;
                ParamAddress a = Crosspoint(e, SECTION_OUTPUT, 0, XP_SLIDER);
                SetParamByAddress(&a, std::max(left, right), CLIENT_ID_DEVICE, 0);
                a.Param = XP_PAN;
                SetParamByAddress(&a, newBalance, CLIENT_ID_DEVICE, 0);
            }
        }
    } else if (!IsMutedOutput(output, muteMask)) {
        ParamAddress a = Crosspoint(output, SECTION_OUTPUT, 0, XP_SLIDER);
        SetParamByAddress(&a, dB, CLIENT_ID_DEVICE, 0);
    }
    last = dB;
    hwVolumeActive_[static_cast<std::size_t>(output)] = 1;
}
