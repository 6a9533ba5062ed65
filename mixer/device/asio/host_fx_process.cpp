// CHostFxEngine on the audio thread: one block of echo and reverb.
//
// Main line: frames of three floats (echo left, echo right, reverb input) in units of 2^-23 full
// scale. Each frame the echo reads its values one echo delay back, feeds them back into the
// current frame and sends its output into the current frame's reverb input; the dry input enters
// one minimum pre-delay back (the round trip through the driver already delays it that much). The
// reverb reads its input one pre-delay back and runs at rate / 2^speed, the processing phases of
// one reverb sample spread over 2^speed frames between a decimation and an interpolation filter.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "device/asio/host_fx_engine.h"

#if defined(__SSE__) || defined(__x86_64__)
#include <xmmintrin.h>
#define SV_HOSTFX_SSE 1
#endif

using namespace hostfx;

namespace {

constexpr float kInputScale = 8388607.0f;
constexpr float kOutputScale = 1.0f / 8388608.0f;
constexpr float kToReverb = 1.0f / 1024.0f;
constexpr float kTapScale = 0.031250954f;
constexpr float kOutputLimit = 0.999f;
// Type 14's delays give about 1/1024 of the tap rooms' level for the same input.
constexpr float kCombScale = 0.22f * 1024.0f;
// Smoothness gains are in 1/128: full smoothness passes the diffused part at unity.
constexpr float kSmoothScale = 1.0f / 128.0f;
constexpr int kFadeStart = 5000;
constexpr int kFadeLength = 200;
constexpr float kFadeStep = 0.005f;
constexpr int kCombRingMask = kAlgoLine / 8 - 1;
constexpr int kDiffusionRingMask = kDiffusionLine / 8 - 1;
constexpr int kReverbWriteMask = kLongLine - 1;
constexpr float kTiny = 1e-20f;

// Denormals in the feedback paths would slow the audio thread to a crawl as a tail dies away:
// flush them to zero for the block, and restore the caller's mode afterwards.
class DenormalsOff {
public:
#ifdef SV_HOSTFX_SSE
    DenormalsOff() : csr_(_mm_getcsr()) {
        _mm_setcsr(csr_ | 0x8040u);
    }  // FTZ | DAZ
    ~DenormalsOff() {
        _mm_setcsr(csr_);
    }

private:
    unsigned csr_;
#endif
};

float Flush(float v) {
    return std::fabs(v) < kTiny ? 0.0f : v;
}

float Clean(const float* in, int i) {
    if (in == nullptr) return 0.0f;
    const float v = in[i];
    // A sample that is not finite would stay in the feedback paths for good: it is silence.
    if (!std::isfinite(v)) return 0.0f;
    return std::clamp(v, -1.0f, 1.0f);
}

int Wrap(int pos) {
    return pos < 0 ? pos + kMainLine : pos;
}

}  // namespace

void CHostFxEngine::ClearState(unsigned bits) {
    RunningState& r = run_;
    if ((bits & kClearMainLine) != 0) {
        std::memset(mainLine_.get(), 0, sizeof(float) * kMainLine);
        r.pos = 0;
        r.echoLpA = r.echoLpB = 0.0f;
    }
    if ((bits & kClearReverb) != 0) {
        std::memset(shortLine_.get(), 0, sizeof(std::int16_t) * kShortLine);
        std::memset(longLine_.get(), 0, sizeof(std::int16_t) * kLongLine);
        std::memset(algoLine_.get(), 0, sizeof(float) * kAlgoLine);
        std::memset(diffusionLine_.get(), 0, sizeof(float) * kDiffusionLine);
        const int pos = r.pos;
        const float echoA = r.echoLpA;
        const float echoB = r.echoLpB;
        r = RunningState{};
        r.pos = pos;
        r.echoLpA = echoA;
        r.echoLpB = echoB;
        r.fade = kFadeStart;
    }
}

void CHostFxEngine::Process(const float* inL, const float* inR, float* outL, float* outR,
                            int frames) {
    if (outL == nullptr || outR == nullptr || frames <= 0) return;
    DenormalsOff denormalsOff;
    // Take the active set and say so; should it have changed meanwhile, take the new one (the
    // updater checks what is being read before it writes a set).
    int s = active_.load(std::memory_order_acquire);
    for (;;) {
        reading_.store(s, std::memory_order_seq_cst);
        const int now = active_.load(std::memory_order_seq_cst);
        if (now == s) break;
        s = now;
    }
    const unsigned clear = clear_.exchange(0, std::memory_order_acq_rel);
    if (clear != 0) ClearState(clear);
    const CoefficientSet& c = sets_[static_cast<std::size_t>(s)];
    for (int i = 0; i < frames; ++i)
        ProcessFrame(c, Clean(inL, i), Clean(inR, i), outL[i], outR[i]);
    RunningState& r = run_;
    r.echoLpA = Flush(r.echoLpA);
    r.echoLpB = Flush(r.echoLpB);
    r.lowCutX = Flush(r.lowCutX);
    r.lowCutY = Flush(r.lowCutY);
    r.highCutL = Flush(r.highCutL);
    r.highCutR = Flush(r.highCutR);
    for (float& d : r.damp)
        d = Flush(d);
    reading_.store(-1, std::memory_order_release);
}

void CHostFxEngine::ProcessFrame(const CoefficientSet& c, float inL, float inR, float& outL,
                                 float& outR) {
    RunningState& r = run_;
    float* line = mainLine_.get();
    r.pos += 3;
    if (r.pos >= kMainLine) r.pos = 0;
    const int pos = r.pos;
    const float left = inL * kInputScale;
    const float right = inR * kInputScale;

    const int e = Wrap(pos - c.echoDelay);
    const float eL = line[e];
    const float eR = line[e + 1];
    line[pos] = c.straight * eL + c.cross * eR;
    line[pos + 1] = c.straight * eR + c.cross * eL;
    const float a = c.direct * eL + c.crossGain * eR;
    const float b = c.direct * eR + c.crossGain * eL;
    r.echoLpA = a - (a - r.echoLpA) * c.echoHighCut;
    r.echoLpB = b - (b - r.echoLpB) * c.echoHighCut;
    line[pos + 2] = (r.echoLpA + r.echoLpB) * kToReverb;

    const int d = Wrap(pos - c.minPreDelay);
    line[d] += left + c.pong * right;
    line[d + 1] += right * (1.0f - c.pong);
    line[d + 2] += (left + right) * kToReverb;

    float revL = 0.0f;
    float revR = 0.0f;
    if (c.mode != kModeOff) ReverbPhase(c, line[Wrap(pos - c.preDelay)], revL, revR);
    outL = std::clamp((revL + r.echoLpA) * kOutputScale, -kOutputLimit, kOutputLimit);
    outR = std::clamp((revR + r.echoLpB) * kOutputScale, -kOutputLimit, kOutputLimit);
}

// One frame's share of the reverb: at single speed a whole reverb sample; at double and quad
// speed the decimation filter takes the frame, each phase sums its share of the long taps, the
// last phase makes the reverb sample, and the interpolation filter gives every frame its output.
void CHostFxEngine::ReverbPhase(const CoefficientSet& c, float x, float& outL, float& outR) {
    RunningState& r = run_;
    float l = 0.0f;
    float rr = 0.0f;
    if (c.speed == 0) {
        if (c.mode == kModeTaps) LongTaps(c, 0, c.longTaps);
        ReverbSample(c, x, l, rr);
    } else {
        const int phases = 1 << c.speed;
        const auto& h = fir_[static_cast<std::size_t>(c.speed)];
        r.decimation[static_cast<std::size_t>(r.decimationPos)] = x;
        r.decimationPos = (r.decimationPos + 1) & (kDecimationHistory - 1);
        if (c.mode == kModeTaps) {
            const int first = r.phase * c.longPerPhase;
            LongTaps(c, first, std::min(first + c.longPerPhase, c.longTaps));
        }
        if (r.phase == phases - 1) {
            float sum = 0.0f;
            for (int k = 0; k < kFirTaps; ++k) {
                const int at = (r.decimationPos - 1 - k) & (kDecimationHistory - 1);
                sum += h[static_cast<std::size_t>(k)] * r.decimation[static_cast<std::size_t>(at)];
            }
            float sl = 0.0f;
            float sr = 0.0f;
            ReverbSample(c, sum, sl, sr);
            r.interpPos = (r.interpPos + 1) & (kInterpolationHistory - 1);
            r.interpL[static_cast<std::size_t>(r.interpPos)] = sl;
            r.interpR[static_cast<std::size_t>(r.interpPos)] = sr;
        }
        // Frames since the last reverb sample pick their phase of the interpolation filter.
        const int since = (r.phase + 1) % phases;
        for (int k = since, j = 0; k < kFirTaps; k += phases, ++j) {
            const auto at =
                static_cast<std::size_t>((r.interpPos - j) & (kInterpolationHistory - 1));
            l += h[static_cast<std::size_t>(k)] * r.interpL[at];
            rr += h[static_cast<std::size_t>(k)] * r.interpR[at];
        }
        l *= static_cast<float>(phases);
        rr *= static_cast<float>(phases);
        r.phase = (r.phase + 1) % phases;
    }
    outL = c.outDirect * l + c.outCross * rr;
    outR = c.outDirect * rr + c.outCross * l;
}

void CHostFxEngine::LongTaps(const CoefficientSet& c, int first, int end) {
    RunningState& r = run_;
    const std::int16_t* line = longLine_.get();
    const int base = c.shortTaps;
    // Integer products: a 16-bit gain times a 16-bit sample fits 32 bits; the sums take 64.
    std::int64_t sl = 0;
    std::int64_t sr = 0;
    for (int i = base + first; i < base + end; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const std::int32_t v = line[(r.reverbWrite - c.tapDelay[k]) & kReverbWriteMask];
        sl += static_cast<std::int32_t>(c.tapGainL[k]) * v;
        sr += static_cast<std::int32_t>(c.tapGainR[k]) * v;
    }
    r.longAccL += sl;
    r.longAccR += sr;
}

void CHostFxEngine::ReverbSample(const CoefficientSet& c, float x, float& outL, float& outR) {
    RunningState& r = run_;
    const float y = (x - r.lowCutX + r.lowCutY) * c.lowCut;
    r.lowCutX = x;
    r.lowCutY = y;
    float l = 0.0f;
    float rr = 0.0f;
    if (c.mode == kModeTaps) {
        TapsSample(c, y, l, rr);
    } else {
        CombsSample(c, y, l, rr);
    }
    if (c.highCut > 0.0f) {
        r.highCutL = l - (l - r.highCutL) * c.highCut;
        r.highCutR = rr - (rr - r.highCutR) * c.highCut;
        l = r.highCutL;
        rr = r.highCutR;
    }
    float dl = l;
    float dr = rr;
    Diffuse(c, dl, dr);
    l = (c.dryGain * l + c.diffusedGain * dl) * kSmoothScale;
    rr = (c.dryGain * rr + c.diffusedGain * dr) * kSmoothScale;
    // After a new type or a reset the room is silent a moment, then fades in.
    if (r.fade > 0) {
        --r.fade;
        const float g =
            r.fade >= kFadeLength ? 0.0f : static_cast<float>(kFadeLength - r.fade) * kFadeStep;
        l *= g;
        rr *= g;
    }
    r.reverbWrite = (r.reverbWrite + 1) & kReverbWriteMask;
    outL = l;
    outR = rr;
}

void CHostFxEngine::TapsSample(const CoefficientSet& c, float x, float& l, float& r) {
    RunningState& run = run_;
    const int w = run.reverbWrite;
    const std::int16_t* shortLine = shortLine_.get();
    std::int64_t sl = run.longAccL;
    std::int64_t sr = run.longAccR;
    run.longAccL = run.longAccR = 0;
    for (int i = 0; i < c.shortTaps; ++i) {
        const auto k = static_cast<std::size_t>(i);
        const std::int32_t v = shortLine[(w - c.tapDelay[k]) & (kShortLine - 1)];
        sl += static_cast<std::int32_t>(c.tapGainL[k]) * v;
        sr += static_cast<std::int32_t>(c.tapGainR[k]) * v;
    }
    const auto limited = static_cast<std::int16_t>(std::clamp(x, -32768.0f, 32767.0f));
    shortLine_[static_cast<std::size_t>(w & (kShortLine - 1))] = limited;
    longLine_[static_cast<std::size_t>(w)] = limited;
    l = static_cast<float>(sl) * kTapScale;
    r = static_cast<float>(sr) * kTapScale;
}

// Type 14: four damped feedback delays per side, interleaved eight to a frame of the line; line k
// of a side is weighted 0.5 + k/8, its last line also heard on the other side.
void CHostFxEngine::CombsSample(const CoefficientSet& c, float x, float& l, float& r) {
    RunningState& run = run_;
    float* line = algoLine_.get();
    const int w = run.reverbWrite;
    const int write = (w & kCombRingMask) * 8;
    std::array<float, 8> out{};
    for (int k = 0; k < 8; ++k) {
        const auto i = static_cast<std::size_t>(k);
        out[i] = line[((w - c.combDelay[i]) & kCombRingMask) * 8 + k];
        run.damp[i] = out[i] - (out[i] - run.damp[i]) * c.damping;
        line[write + k] = x + run.damp[i] * c.combGain[i];
    }
    float sl = 0.0f;
    float sr = 0.0f;
    for (int k = 0; k < 4; ++k) {
        const float weight = 0.5f + static_cast<float>(k) / 8.0f;
        sl += weight * out[static_cast<std::size_t>(k)];
        sr += weight * out[static_cast<std::size_t>(4 + k)];
    }
    sl += out[7];
    sr += out[3];
    l = sl * kCombScale;
    r = sr * kCombScale;
}

// Four all-pass stages per side, interleaved eight to a frame of the diffusion line.
void CHostFxEngine::Diffuse(const CoefficientSet& c, float& l, float& r) {
    float* line = diffusionLine_.get();
    const int w = run_.reverbWrite;
    const int write = (w & kDiffusionRingMask) * 8;
    const float g = c.diffusion;
    for (int k = 0; k < 8; ++k) {
        float& v = k < 4 ? l : r;
        const float delayed =
            line[((w - c.diffusionDelay[static_cast<std::size_t>(k)]) & kDiffusionRingMask) * 8 +
                 k];
        const float into = v - g * delayed;
        line[write + k] = into;
        v = delayed + g * into;
    }
}
