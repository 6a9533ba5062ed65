#pragma once
// CHostFxEngine: the software reverb and echo of the devices that have no effects processor. The
// device object decodes the model's FX register words into it on the device tick; the ASIO host
// runs Process on the driver's audio thread with the device's FX send pair in and the FX return
// pair out.
//
// FX register word: bits 24..29 = 0x3C address the engine; bits 21..23 the block (0 reverb,
// 1 echo), bits 16..20 the parameter, the low 16 bits a signed value. Every value is limited to
// its field's range as it is decoded, so nothing from a word can size, index or delay past the
// buffers below.
//
// Threads: ApplyRegisterWord, SetSampleRate and the updates run on the tick or the GUI thread
// (one mutex serialises them); Process runs on the audio thread and owns the running state. The
// coefficients travel in two sets: an update builds the set the audio thread is not reading and
// then publishes it, so a block always sees one whole set. Clearing the running state (a reset, a
// new reverb type, a new rate) is asked of the audio thread, which does it before its next block.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>

#include "device/host_fx_link.h"

namespace hostfx {

// Buffer sizes: the main line holds two seconds at the highest rate (192 kHz) as frames of three
// values (echo left, echo right, reverb input).
inline constexpr int kShortLine = 1024;
inline constexpr int kLongLine = 262144;
inline constexpr int kAlgoLine = 32768;  // type 14's float line: eight interleaved delays
inline constexpr int kDiffusionLine = 8192;
inline constexpr int kLineFrames = 384033;
inline constexpr int kMainLine = kLineFrames * 3;
inline constexpr int kMaxTaps = 180;
inline constexpr int kMaxShortTaps = 32;
inline constexpr int kFirTaps = 32;
inline constexpr int kDecimationHistory = 128;
inline constexpr int kInterpolationHistory = 32;
inline constexpr int kReverbTypes = 15;
inline constexpr int kAlgorithmicType = 14;
inline constexpr float kLowestRate = 8000.0f;
inline constexpr float kHighestRate = 192000.0f;

// The parameters as the register words set them, with their defaults.
struct Params {
    int reverbOn = 0;
    int reverbType = 2;
    float roomScale = 1.0f;
    float lowCutHz = 20.0f;
    float preDelayMs = 20.0f;
    float attackMs = 100.0f;
    float holdMs = 80.0f;
    float releaseMs = 200.0f;
    float highCutHz = 18000.0f;
    float reverbTimeS = 2.0f;
    float dampingHz = 18000.0f;
    float smoothness = 100.0f;
    float reverbWidth = 0.6f;
    float reverbVolumeDb = -3.0f;
    int echoOn = 0;
    int echoType = 0;
    float echoDelayS = 0.6f;
    float echoFeedback = 20.0f;
    int echoHighCut = 0;
    float echoWidth = 0.6f;
    float echoVolumeDb = -3.0f;
    float minPreDelayS = 0.0f;
    int spare[2] = {};
};

enum Mode : int { kModeOff = 0, kModeAlgorithmic = 1, kModeTaps = 2 };

// Everything the audio thread reads for one block.
struct CoefficientSet {
    int mode = kModeOff;
    int speed = 0;  // 0 single, 1 double, 2 quad: the reverb runs at rate / 2^speed
    float rate = 48000.0f;
    int preDelay = 1;  // positions in the main line (frames x 3, see UpdateReverb)
    int echoDelay = 3;
    int minPreDelay = 0;
    // Echo.
    float pong = 0, straight = 0, cross = 0, direct = 0, crossGain = 0, echoHighCut = 0;
    // Reverb.
    float lowCut = 0;
    int shortTaps = 0;
    int longTaps = 0;      // even
    int longPerPhase = 0;  // long taps summed on each processing phase
    int reverbType = 2;
    // Short taps first, then the long ones (one spare place keeps the long count even).
    std::array<int, kMaxTaps + 1> tapDelay{};
    std::array<std::int16_t, kMaxTaps + 1> tapGainL{};
    std::array<std::int16_t, kMaxTaps + 1> tapGainR{};
    float highCut = 0;
    float damping = 0;
    std::array<int, 8> combDelay{};  // type 14: four per side, left first
    std::array<float, 8> combGain{};
    float diffusion = 0.6f;
    std::array<int, 8> diffusionDelay{};
    float dryGain = 0, diffusedGain = 0;
    float outDirect = 0, outCross = 0;
};

// The running state of the audio thread.
struct RunningState {
    int pos = 0;    // the current frame's first value in the main line
    int phase = 0;  // processing phase 0 .. 2^speed - 1
    int reverbWrite = 0;
    int fade = 0;
    float echoLpA = 0, echoLpB = 0;
    float lowCutX = 0, lowCutY = 0;
    float highCutL = 0, highCutR = 0;
    std::array<float, 8> damp{};
    std::array<float, kDecimationHistory> decimation{};
    int decimationPos = 0;
    std::array<float, kInterpolationHistory> interpL{};
    std::array<float, kInterpolationHistory> interpR{};
    int interpPos = 0;
    std::int64_t longAccL = 0, longAccR = 0;  // 16-bit gains x 16-bit samples
    int reverbType = -1;
};

}  // namespace hostfx

class CHostFxEngine final : public sv::CHostFxEngineLink {
public:
    CHostFxEngine();
    ~CHostFxEngine() override = default;
    CHostFxEngine(const CHostFxEngine&) = delete;
    CHostFxEngine& operator=(const CHostFxEngine&) = delete;

    // Decodes one word; with recompute the coefficients follow. 1 while reverb or echo is on.
    int ApplyRegisterWord(std::uint32_t word, int recompute) override;
    int GetMinPreDelayMs() override;
    // rate in Hz (limited to 8000..192000), minimum pre-delay in s (the host's round trip).
    void SetSampleRate(float rate, float minPreDelayS);
    // One block of float samples (full scale 1.0); the outputs carry the effect only.
    void Process(const float* inL, const float* inR, float* outL, float* outR, int frames);
    void UpdateReverb(int reset);
    void UpdateEcho();

    hostfx::Params GetParams();
    float SampleRate();
    int Speed();
    hostfx::CoefficientSet CopyActiveSet();

private:
    static constexpr unsigned kClearReverb = 1;
    static constexpr unsigned kClearMainLine = 2;

    void DecodeReverb(int parameter, int value);
    void DecodeEcho(int parameter, int value);
    // Computes the set the audio thread is not reading from the parameters, then publishes it.
    void Rebuild(unsigned clear);
    void ComputeReverb(hostfx::CoefficientSet& set) const;
    void ComputeTaps(hostfx::CoefficientSet& set) const;
    void ComputeEcho(hostfx::CoefficientSet& set) const;
    int WaitUntilNotReading(int set);

    // Audio thread.
    void ClearState(unsigned bits);
    void ProcessFrame(const hostfx::CoefficientSet& c, float inL, float inR, float& outL,
                      float& outR);
    void ReverbPhase(const hostfx::CoefficientSet& c, float x, float& outL, float& outR);
    void ReverbSample(const hostfx::CoefficientSet& c, float x, float& outL, float& outR);
    void LongTaps(const hostfx::CoefficientSet& c, int first, int end);
    void TapsSample(const hostfx::CoefficientSet& c, float x, float& l, float& r);
    void CombsSample(const hostfx::CoefficientSet& c, float x, float& l, float& r);
    void Diffuse(const hostfx::CoefficientSet& c, float& l, float& r);

    std::mutex mutex_;  // the parameters and the building of sets
    hostfx::Params params_;
    float rate_ = 22000.0f;
    int speed_ = 0;
    int lastType_ = -1;
    int lastReverbOn_ = -1;
    unsigned pendingClear_ = 0;  // of a rebuild that found its set still being read

    std::array<hostfx::CoefficientSet, 2> sets_{};
    std::atomic<int> active_{0};
    std::atomic<int> reading_{-1};  // the set the audio thread reads this block, -1 between
    std::atomic<unsigned> clear_{0};

    std::unique_ptr<std::int16_t[]> shortLine_;
    std::unique_ptr<std::int16_t[]> longLine_;
    std::unique_ptr<float[]> algoLine_;
    std::unique_ptr<float[]> diffusionLine_;
    std::unique_ptr<float[]> mainLine_;
    hostfx::RunningState run_;
    std::array<std::array<float, hostfx::kFirTaps>, 3> fir_{};  // speed 1 and 2 (0 unused)
};

// The engine of one host-FX device, as sv::SetHostFxEngineMaker takes it.
std::unique_ptr<sv::CHostFxEngineLink> NewHostFxEngine();
