// CHostFxEngine: the register words, the parameters and the two coefficient sets.

#include "device/asio/host_fx_engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <numbers>
#include <thread>

#include "device/asio/room_taps.h"

using namespace hostfx;

namespace {

constexpr float kTwoPi = 6.28318530717958647692f;
constexpr std::uint32_t kEngineAddress = 0x3C;
// Level of each tap room, so that the rooms sound equally loud.
constexpr float kRoomLevel[14] = {1.68f, 2.0f,  0.8f,  0.82f, 1.68f, 1.42f, 1.44f,
                                  2.54f, 2.34f, 1.86f, 2.66f, 1.74f, 0.52f, 0.59f};
constexpr int kCombBase[8] = {1433, 1601, 2053, 2251, 1459, 1623, 1867, 2399};
constexpr int kDiffusionBase[8] = {562, 481, 341, 225, 579, 494, 364, 268};
constexpr float kEchoHighCutHz[6] = {0.0f, 16000.0f, 12000.0f, 8000.0f, 4000.0f, 2000.0f};
constexpr float kNoFilterFrom = 19999.0f;
constexpr float kEarlyPart = 0.08f;  // s: the early taps stretch less with the room
// Type 14's pre-delay is this many frames shorter: its delays already hold the early part.
constexpr int kAlgoPreDelayShift = 4382;
constexpr float kMaxMinPreDelayS = 0.5f;
constexpr auto kRebuildWait = std::chrono::milliseconds(100);

// Limits a decoded value to its field's range; anything not finite becomes the low end.
float Limit(float v, float lo, float hi) {
    if (!std::isfinite(v)) return lo;
    return std::clamp(v, lo, hi);
}

float DbGain(float dB) {
    return std::pow(10.0f, dB / 20.0f);
}

// Frames of a time at a rate, cut, within the main line. Times arrive as float fractions of
// milliseconds (0.01 s is 479.99998 frames at 48 kHz); a thousandth of a frame is allowed for that.
int FramesOf(float seconds, float rate) {
    const double frames = static_cast<double>(seconds) * static_cast<double>(rate) + 1e-3;
    if (!(frames > 0.0)) return 0;
    return static_cast<int>(std::min(frames, static_cast<double>(kLineFrames - 2)));
}

std::int16_t TapGain(float gain) {
    const double rounded = std::round(static_cast<double>(gain));  // half away from zero
    return static_cast<std::int16_t>(std::clamp(rounded, -32768.0, 32767.0));
}

// A windowed-sinc low-pass of kFirTaps taps for decimating or interpolating by `factor`, unity
// gain at 0 Hz.
void DesignFir(std::array<float, kFirTaps>& h, int factor) {
    const double cutoff = 0.45 / factor;  // cycles per full-rate sample
    const double centre = (kFirTaps - 1) / 2.0;
    double sum = 0.0;
    std::array<double, kFirTaps> taps{};
    for (int k = 0; k < kFirTaps; ++k) {
        const double n = k - centre;
        const double sinc = std::sin(2.0 * std::numbers::pi * cutoff * n) / (std::numbers::pi * n);
        const double w = 0.42 - 0.5 * std::cos(2.0 * std::numbers::pi * k / (kFirTaps - 1)) +
                         0.08 * std::cos(4.0 * std::numbers::pi * k / (kFirTaps - 1));
        taps[static_cast<std::size_t>(k)] = sinc * w;
        sum += sinc * w;
    }
    for (int k = 0; k < kFirTaps; ++k)
        h[static_cast<std::size_t>(k)] =
            static_cast<float>(taps[static_cast<std::size_t>(k)] / sum);
}

}  // namespace

CHostFxEngine::CHostFxEngine()
    : shortLine_(new std::int16_t[kShortLine]()),
      longLine_(new std::int16_t[kLongLine]()),
      algoLine_(new float[kAlgoLine]()),
      diffusionLine_(new float[kDiffusionLine]()),
      mainLine_(new float[kMainLine]()) {
    DesignFir(fir_[1], 2);
    DesignFir(fir_[2], 4);
    ClearState(kClearReverb | kClearMainLine);
    std::lock_guard<std::mutex> lock(mutex_);
    Rebuild(kClearReverb);
    Rebuild(0);  // both sets hold the same coefficients
}

std::unique_ptr<sv::CHostFxEngineLink> NewHostFxEngine() {
    return std::make_unique<CHostFxEngine>();
}

int CHostFxEngine::ApplyRegisterWord(std::uint32_t word, int recompute) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (((word >> 24) & 0x3F) == kEngineAddress) {
        const int block = static_cast<int>((word >> 21) & 0x7);
        const int parameter = static_cast<int>((word >> 16) & 0x1F);
        const int value = static_cast<std::int16_t>(word & 0xFFFF);
        if (block == 0) DecodeReverb(parameter, value);
        if (block == 1) DecodeEcho(parameter, value);
        if (recompute && (block == 0 || block == 1)) Rebuild(0);
    }
    return params_.reverbOn != 0 || params_.echoOn != 0 ? 1 : 0;
}

void CHostFxEngine::DecodeReverb(int parameter, int value) {
    Params& p = params_;
    const auto v = static_cast<float>(value);
    switch (parameter) {
        case 0: p.reverbOn = value != 0 ? 1 : 0; break;
        case 1: p.reverbType = std::clamp(value, 0, kReverbTypes - 1); break;
        case 2: p.preDelayMs = Limit(v, 0.0f, 999.0f); break;
        case 3: p.lowCutHz = Limit(v, 10.0f, 1000.0f); break;
        case 4: p.roomScale = Limit(v * 0.01f, 0.1f, 4.0f); break;
        case 5: p.attackMs = Limit(v, 1.0f, 1000.0f); break;
        case 6: p.holdMs = Limit(v, 1.0f, 1000.0f); break;
        case 7: p.releaseMs = Limit(v, 1.0f, 1000.0f); break;
        case 8: p.highCutHz = Limit(v, 100.0f, 20000.0f); break;
        case 9: p.reverbTimeS = Limit(v * 0.1f, 0.1f, 20.0f); break;
        case 10: p.dampingHz = Limit(v, 100.0f, 20000.0f); break;
        case 11: p.smoothness = Limit(v, 0.0f, 100.0f); break;
        case 12: p.reverbVolumeDb = Limit(v * 0.1f, -100.0f, 12.0f); break;
        case 13: p.reverbWidth = Limit(v * 0.01f, -1.0f, 1.0f); break;
        default: break;
    }
}

void CHostFxEngine::DecodeEcho(int parameter, int value) {
    Params& p = params_;
    const auto v = static_cast<float>(value);
    switch (parameter) {
        case 0: p.echoOn = value != 0 ? 1 : 0; break;
        case 1: p.echoType = std::clamp(value, 0, 2); break;
        case 2: p.echoDelayS = Limit(v * 0.001f, 0.001f, 2.0f); break;
        case 3: p.echoFeedback = Limit(v, 0.0f, 100.0f); break;
        case 4: p.echoHighCut = std::clamp(value, 0, 5); break;
        case 5: p.echoVolumeDb = Limit(v * 0.1f, -100.0f, 12.0f); break;
        case 6: p.echoWidth = Limit(v * 0.01f, -1.0f, 1.0f); break;
        default: break;
    }
}

int CHostFxEngine::GetMinPreDelayMs() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (params_.reverbOn == 0 && params_.echoOn == 0) return 0;
    // Rounded up: a pre-delay the model raises to this is never below what the round trip takes.
    return static_cast<int>(std::ceil(params_.minPreDelayS * 1000.0f - 1e-3f));
}

void CHostFxEngine::SetSampleRate(float rate, float minPreDelayS) {
    std::lock_guard<std::mutex> lock(mutex_);
    rate_ = Limit(rate, kLowestRate, kHighestRate);
    params_.minPreDelayS = Limit(minPreDelayS, 0.0f, kMaxMinPreDelayS);
    speed_ = rate_ < 50000.0f ? 0 : rate_ < 100000.0f ? 1 : 2;
    Rebuild(kClearReverb | kClearMainLine);
}

void CHostFxEngine::UpdateReverb(int reset) {
    std::lock_guard<std::mutex> lock(mutex_);
    Rebuild(reset ? kClearReverb : 0);
}

void CHostFxEngine::UpdateEcho() {
    std::lock_guard<std::mutex> lock(mutex_);
    Rebuild(0);
}

Params CHostFxEngine::GetParams() {
    std::lock_guard<std::mutex> lock(mutex_);
    return params_;
}

float CHostFxEngine::SampleRate() {
    std::lock_guard<std::mutex> lock(mutex_);
    return rate_;
}

int CHostFxEngine::Speed() {
    std::lock_guard<std::mutex> lock(mutex_);
    return speed_;
}

CoefficientSet CHostFxEngine::CopyActiveSet() {
    std::lock_guard<std::mutex> lock(mutex_);
    return sets_[static_cast<std::size_t>(active_.load(std::memory_order_acquire))];
}

// The audio thread reads the active set for a whole block; a set it may still be reading is never
// written. Its blocks take microseconds, so the wait is short; should it not end, the rebuild is
// kept for the next change.
int CHostFxEngine::WaitUntilNotReading(int set) {
    const auto until = std::chrono::steady_clock::now() + kRebuildWait;
    while (reading_.load(std::memory_order_seq_cst) == set) {
        if (std::chrono::steady_clock::now() > until) return 0;
        std::this_thread::yield();
    }
    return 1;
}

void CHostFxEngine::Rebuild(unsigned clear) {
    clear |= pendingClear_;
    const int target = 1 - active_.load(std::memory_order_relaxed);
    if (!WaitUntilNotReading(target)) {
        pendingClear_ = clear;
        return;
    }
    pendingClear_ = 0;
    CoefficientSet& set = sets_[static_cast<std::size_t>(target)];
    ComputeReverb(set);
    ComputeEcho(set);
    if (params_.reverbOn != lastReverbOn_ || params_.reverbType != lastType_) clear |= kClearReverb;
    lastReverbOn_ = params_.reverbOn;
    lastType_ = params_.reverbType;
    // The clearing is asked before the set is published, so the block that first reads the set
    // also finds the request.
    if (clear != 0) clear_.fetch_or(clear, std::memory_order_release);
    active_.store(target, std::memory_order_seq_cst);
}

void CHostFxEngine::ComputeReverb(CoefficientSet& set) const {
    const Params& p = params_;
    set.rate = rate_;
    set.speed = speed_;
    const float fs = rate_ / static_cast<float>(1 << speed_);
    set.reverbType = p.reverbType;
    set.mode = p.reverbOn == 0                    ? kModeOff
               : p.reverbType == kAlgorithmicType ? kModeAlgorithmic
                                                  : kModeTaps;
    // The pre-delay addresses the reverb input (the third value) of the frame that far back.
    const int frames = FramesOf(p.preDelayMs * 0.001f, rate_);
    int pos = p.reverbType == kAlgorithmicType ? 3 * frames - kAlgoPreDelayShift : 3 * frames - 2;
    pos = std::max(pos, 1);
    const int minPos = 3 * FramesOf(p.minPreDelayS, rate_);
    if (pos < minPos) pos = minPos + 1;
    set.preDelay = pos;
    set.lowCut = 1.0f / (kTwoPi * p.lowCutHz / fs + 1.0f);
    set.shortTaps = set.longTaps = set.longPerPhase = 0;
    if (p.reverbType < kAlgorithmicType) ComputeTaps(set);
    set.highCut = p.highCutHz >= kNoFilterFrom ? 0.0f : fs / (kTwoPi * p.highCutHz + fs);
    set.damping = p.dampingHz >= kNoFilterFrom
                      ? 0.0f
                      : fs / (p.dampingHz * kTwoPi * p.reverbTimeS * 1.3f + fs);
    for (int k = 0; k < 8; ++k) {
        const auto i = static_cast<std::size_t>(k);
        set.combDelay[i] = kCombBase[k];
        set.combGain[i] =
            std::pow(10.0f, -3.0f * static_cast<float>(kCombBase[k]) / (p.reverbTimeS * fs));
        set.diffusionDelay[i] = kDiffusionBase[k];
    }
    set.diffusion = 0.6f;
    set.dryGain = (1.0f - p.smoothness / 100.0f) * 512.0f;
    set.diffusedGain = p.smoothness * 1.28f;
    const float volume = DbGain(p.reverbVolumeDb);
    set.outDirect = volume * 0.5f * (1.0f + p.reverbWidth);
    set.outCross = volume * 0.5f * (1.0f - p.reverbWidth);
}

// The tap rooms: the table's reflections stretched by the room (the first 80 ms less), those
// that fit the long line kept, their gains normalised to the number kept.
void CHostFxEngine::ComputeTaps(CoefficientSet& set) const {
    const Params& p = params_;
    const RoomTable table = RoomTableOf(p.reverbType);
    const float fs = rate_ / static_cast<float>(1 << speed_);
    const float attack = p.attackMs * 0.001f;
    const float hold = p.holdMs * 0.001f;
    const float release = p.releaseMs * 0.001f;
    const bool gated = p.reverbType == 12 || p.reverbType == 13;
    float room = p.roomScale;
    float longest = static_cast<float>(kLongLine - 1) / fs;
    if (gated) {
        const float envelope = p.reverbType == 12 ? attack + hold + release : hold + release;
        room = std::max(envelope, 1.0f);
        longest = std::min(longest, envelope);
    }
    const float early = room > 1.0f ? 1.0f + (room - 1.0f) * 0.1f : room;
    std::array<int, kMaxTaps> delay{};
    std::array<float, kMaxTaps> gainL{};
    std::array<float, kMaxTaps> gainR{};
    int n = 0;
    for (int i = 0; i < table.count && n < kMaxTaps; ++i) {
        const RoomTap& tap = table.taps[i];
        const float t = tap.time <= kEarlyPart ? tap.time * early
                                               : tap.time * room - (room - early) * kEarlyPart;
        if (!(t < longest)) continue;
        float shape = 1.0f;
        if (p.reverbType == 12) {
            if (t < attack) shape = t / attack;
            if (t > attack + hold) shape = 1.0f - (t - attack - hold) / release;
        } else if (p.reverbType == 13) {
            shape = t < hold ? 1.0f - 0.2f * t / hold : 0.8f - 0.8f * (t - hold) / release;
        }
        const auto k = static_cast<std::size_t>(n++);
        delay[k] = std::clamp(static_cast<int>(t * fs), 1, kLongLine - 1);
        gainL[k] = tap.gainL * shape;
        gainR[k] = tap.gainR * shape;
    }
    if (n == 0) return;
    const float scale = 32767.0f / std::sqrt(static_cast<float>(n)) * kRoomLevel[p.reverbType];
    // Short taps (within the short line, at most kMaxShortTaps) first, then the long ones.
    int shortCount = 0;
    int longCount = 0;
    std::array<bool, kMaxTaps> isShort{};
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        isShort[k] = delay[k] < kShortLine && shortCount < kMaxShortTaps;
        if (isShort[k]) ++shortCount;
    }
    int s = 0;
    int l = shortCount;
    for (int i = 0; i < n; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const auto at = static_cast<std::size_t>(isShort[k] ? s++ : l++);
        set.tapDelay[at] = delay[k];
        set.tapGainL[at] = TapGain(gainL[k] * scale);
        set.tapGainR[at] = TapGain(gainR[k] * scale);
    }
    longCount = n - shortCount;
    if ((longCount & 1) != 0) {  // a silent tap makes the count even
        const auto at = static_cast<std::size_t>(n);
        set.tapDelay[at] = kShortLine;
        set.tapGainL[at] = set.tapGainR[at] = 0;
        ++longCount;
    }
    set.shortTaps = shortCount;
    set.longTaps = longCount;
    const int phases = 1 << speed_;
    set.longPerPhase = (longCount + phases - 1) / phases;
}

void CHostFxEngine::ComputeEcho(CoefficientSet& set) const {
    const Params& p = params_;
    set.minPreDelay = 3 * FramesOf(p.minPreDelayS, rate_);
    // The dry signal enters one minimum pre-delay back; an echo read at or before that frame
    // would miss it, so the echo is at least one frame longer.
    set.echoDelay = std::max(3 * FramesOf(p.echoDelayS, rate_), set.minPreDelay + 3);
    set.pong = set.straight = set.cross = set.direct = set.crossGain = set.echoHighCut = 0.0f;
    if (p.echoOn == 0) return;
    const float f = p.echoFeedback / 100.0f;
    const float g = DbGain(p.echoVolumeDb) * 0.5f;
    set.pong = p.echoType == 2 ? 1.0f : 0.0f;
    set.straight = p.echoType == 0 ? f : 0.0f;
    set.cross = p.echoType != 0 ? f : 0.0f;
    set.direct = (1.0f + p.echoWidth) * g;
    set.crossGain = (1.0f - p.echoWidth) * g;
    const float cut = kEchoHighCutHz[p.echoHighCut];
    set.echoHighCut = cut > 0.0f ? rate_ / (kTwoPi * cut + rate_) : 0.0f;
}
