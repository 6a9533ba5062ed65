// CDevSettings: the hardware-mix engine. The model keeps what the user sees (send levels and pans
// in dB, output levels and balances, mutes, solos, cue, talkback, external input, mono); the
// device's matrix mixer needs one linear gain per source and output channel. Once per tick the
// engine recomputes every gain when a full pass is due and hands the model group
// (SetMatrixGain / SetMatrixGainPan) each send gain that differs from the one it handed before.
// A full pass on the largest device computes 80,000 gains within a fraction of the tick: the
// cells come packed (mix_cells.h), what a source contributes is read once per pass, and most
// rows, where every source simply plays its send, take a short road of their own.
//
// Runs on the device tick with the model's lock held; allocates nothing.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "model/dev_settings.h"
#include "model/level_math.h"
#include "model/mix_engine.h"

namespace {

// Feature flags (see InitTypeDefaults of the model groups).
constexpr std::uint32_t kFlagLevelPanWithGain = 0x10;
constexpr std::uint32_t kFlagNoOutputStage = 0x100;
constexpr std::uint32_t kFlagUnityLimit = 0x200;
constexpr std::uint32_t kModelPocketra = 0x20000;
constexpr std::uint32_t kHwVolumeSixModels = 0xA000000;
constexpr std::uint32_t kOwnMuteModels = 0x4AC0000;
constexpr std::uint32_t kOwnGainWithMuteModel = 0x200000;
constexpr std::uint32_t kOwnGainPhaseModels = 0x500000;
constexpr std::uint32_t kSendsWithoutPhaseModels = 0x4FC0000;
constexpr std::uint32_t kNoMonoMainModels = 0x8C0000;
constexpr std::uint32_t kLoopbackModels = 0x38F0000;
constexpr std::uint32_t kLevelPanModel = 0x4000000;

// Bit of a side's mask that Speaker B sets on the output it silences; always in the mute mask.
constexpr std::uint32_t kSpeakerBMute = 0x100000;
constexpr std::uint32_t kOutputMuteStateBits = 0x1000FE;
constexpr float kSilentDb = -65.0f;
constexpr float kHwMutedDb = -91.0f;
constexpr float kHwVolumeStep = 0.1f;
// The heard talk or listen input plays at this factor on each side of a stereo output.
constexpr float kHeardFactor = 0.7f;

inline int RoundGain(float gain) {
    const float scaled = gain * 32768.0f;
    return static_cast<int>(scaled >= 0 ? scaled + 0.5f : scaled - 0.5f);
}

// How one source channel's gain spreads over the two sides of a stereo output.
struct Spread {
    float gain = 0.0f;
    bool heard = false;    // the heard talk, listen or external input: no pan, full width
    bool monoOut = false;  // into a mono output
    float pan = 0.0f;      // the cell's pan (mono source) or balance (stereo source)
    int stereoHalf = -1;   // 0 or 1 for a channel of a stereo source, -1 for a mono source
    float width = 1.0f;
    bool midSide = false;
};

void SpreadToSides(const Spread& x, float* left, float* right) {
    if (x.stereoHalf < 0) {
        float l = 1.0f;
        float r = 1.0f;
        if (x.heard && !x.monoOut) {
            l = r = kHeardFactor;
        } else if (!x.monoOut) {
            PanLaw(0.0f, x.pan, &l, &r);
        }
        *left = x.gain * l;
        *right = x.gain * r;
        return;
    }
    // Stereo source: width (or mid/side) first, then the cell's balance; into a mono output the
    // factors are doubled.
    const bool first = x.stereoHalf == 0;
    const float w = x.heard ? 1.0f : x.width;
    const float scale = x.monoOut ? 1.0f : 0.5f;
    if (!x.heard && x.midSide) {
        *left = scale * x.gain * (first ? 1.0f : w);
        *right = scale * x.gain * (first ? 1.0f : -w);
    } else {
        *left = scale * x.gain * (first ? 1.0f + w : 1.0f - w);
        *right = scale * x.gain * (first ? 1.0f - w : 1.0f + w);
    }
    const float balance = x.heard ? 0.0f : x.pan;
    *left *= std::min(1.0f, 1.0f - balance);
    *right *= std::min(1.0f, 1.0f + balance);
}

int PairOf(int output) {
    return output >= 0 ? output & ~1 : -1;
}

inline std::uint32_t Bits(float value) {
    return MixBits(value);
}

inline std::uint32_t FloatBits(float value) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// A row memo's shape bit of a stereo pair's row, which hands both outputs of the pair.
constexpr std::uint32_t kMemoStereo = 1;

// The level handed with a gain on models that take none.
constexpr float kNoLevel = 200.0f;

}  // namespace

struct CDevSettings::MixMasks {
    std::uint32_t mute = 0;
    std::uint32_t solo = 0;
    std::uint32_t groupUnion = 0;
    int mainPair = 0;
    int mainB = -1;
    int main = 0;
    int monitorPair = -1;
    int talk = -1;
    int listen = -1;
    float talkDim = 0.0f;
    float listenDim = 0.0f;
};

// What one output pair hears and how.
struct CDevSettings::PairMix {
    int r = 0;
    bool stereo = false;
    int sourceOutput = 0;  // the output whose sends feed the pair (the cued one under cue)
    bool monoPair = false;
    bool pfl = false;
    bool listen = false;    // talkback on the main output: the listen input is heard
    bool external = false;  // only the external input is heard
    int externalIn = -1;
    float externalGain = 0.0f;
    bool muted[2] = {};
    std::uint32_t sideMask[2] = {};
    float phase[2] = {1.0f, 1.0f};
    float balance = 0.0f;
    float out[2] = {};
    float sendFactor[2] = {1.0f, 1.0f};
};

// ---------------------------------------------------------------------------------------------

float CDevSettings::GetOutputGainFactor(int output) const {
    return output >= 0 && output < kMaxChannels
               ? outputGainFactors_[static_cast<std::size_t>(output)]
               : 0.0f;
}

int CDevSettings::IsMonitorOverride(int output) const {
    return output >= 0 && output < kMaxChannels ? monitorOverride_[static_cast<std::size_t>(output)]
                                                : 0;
}

int CDevSettings::GetOutputMuteState(int output) const {
    return output >= 0 && output < kMaxChannels ? outputMuteState_[static_cast<std::size_t>(output)]
                                                : 0;
}

void CDevSettings::ForgetSentGains() {
    rowMemo_.fill(RowMemo{});
    ++handedForgets_;
    if (!sentGains_ || !handedGain_) return;
    std::fill_n(sentGains_.get(), static_cast<std::size_t>(MatrixColumns()) * nOut_, kGainUnknown);
    std::fill_n(handedGain_.get(), static_cast<std::size_t>(nIn_ + nPb_) * nOut_, kNotHanded);
}

void CDevSettings::ForgetHandedOutputs(int a, int b) {
    if (!handedGain_) return;
    ++handedForgets_;
    const std::size_t sources = static_cast<std::size_t>(nIn_ + nPb_);
    for (const int o : {a, b}) {
        if (o >= 0 && o < nOut_) {
            std::fill_n(handedGain_.get() + static_cast<std::size_t>(o) * sources, sources,
                        kNotHanded);
            UnsettleOutput(o);
        }
    }
}

// What was handed for the output changed: the row that hands it (its own, or the stereo pair's
// that it is the right side of) is worked out again on the next full pass.
void CDevSettings::UnsettleOutput(int output) {
    if (output < 0 || output >= kMaxChannels) return;
    rowMemo_[static_cast<std::size_t>(output)].settled = false;
    if (output > 0 && (rowMemo_[static_cast<std::size_t>(output - 1)].shape & kMemoStereo) != 0)
        rowMemo_[static_cast<std::size_t>(output - 1)].settled = false;
}

void CDevSettings::ResendMixGains() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ForgetSentGains();
}

void CDevSettings::ResumeDevice() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ForgetSentGains();
    InitDevice();
}

int CDevSettings::ForwardMatrixGain(int channel, int section, int output, float gain) {
    if (!device_ || !sentGains_ || output < 0 || output >= nOut_ || channel < 0) return 0;
    int column = 0;
    switch (section) {
        case SECTION_INPUT: column = channel < nIn_ ? channel : -1; break;
        case SECTION_PLAYBACK: column = channel < nPb_ ? nIn_ + channel : -1; break;
        case SECTION_OUTPUT: column = nIn_ + nPb_; break;
        default: column = -1; break;
    }
    if (column < 0) return 0;
    // Gains stay within -2..2 (DbToGain's ceiling times the factors), far inside the int range.
    const int value = RoundGain(std::clamp(gain, -4.0f, 4.0f));
    std::int32_t& sent = sentGains_[static_cast<std::size_t>(output) * MatrixColumns() + column];
    if (sent == value) return 1;
    if (device_->SetMatrixGain(section == SECTION_OUTPUT ? 0 : channel, section, output, value) ==
        0)
        return 0;
    sent = value;
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Steps 1 to 3: when a pass is full.

void CDevSettings::AdvancePassCounter(int noFlush) {
    // A change asks for at least five full passes; it never shortens the hundred that follow an
    // open or reconnect.
    const auto fiveMore = [this] { enginePassCounter_ = std::min(enginePassCounter_, -5); };
    if (rateChanged_ != 0) {
        if (noFlush == 0) {
            for (int c = 0; c < nIn_ + nPb_; ++c)
                UpdateSourceFader(c, SECTION_INPUT, kNoSlot, 1);
            InvalidateMixCache();
            ForgetSentGains();
            SetDirtyRange(52, 59);
        }
        fiveMore();
    } else if (dirty_[kDeviceSlot].load(std::memory_order_acquire) != 0) {
        fiveMore();
    }
    ++enginePassCounter_;
    dirty_[kDeviceSlot].store(0, std::memory_order_release);
    if (enginePassCounter_ > 10) enginePassCounter_ = 0;
}

int CDevSettings::RunMixEngine(int noFlush) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!matrix_) return 0;
    AdvancePassCounter(noFlush);
    const bool full = enginePassCounter_ <= 0;
    if (!device_) return 0;

    MixMasks m;
    m.mute = kSpeakerBMute;
    for (int g = 0; g < 4; ++g) {
        if (GetGlobal(GP_MUTE_GROUP_1 + g) > 0.5f) m.mute |= GROUP_BIT_TABLE[GB_MUTE_GROUP_1 + g];
        if (GetGlobal(GP_SOLO_GROUP_1 + g) > 0.5f) m.solo |= GROUP_BIT_TABLE[GB_SOLO_GROUP_1 + g];
    }
    if (GetGlobal(GP_MUTE_GLOBAL) > 0.5f) m.mute |= GROUP_BIT_TABLE[GB_MUTE];
    if (GetGlobal(GP_SOLO_GLOBAL) > 0.5f) m.solo |= GROUP_BIT_TABLE[GB_SOLO];

    if (full) {
        m.main = GetGlobalInt(GP_MAIN_CHANNEL);
        m.mainPair = PairOf(GetActiveMainOutput());
        m.mainB = GetGlobal(GP_MAIN_B_CHANNEL) > -0.5f ? GetGlobalInt(GP_MAIN_B_CHANNEL) : -1;
        m.monitorPair = PairOf(GetMonitorOutput());
        m.talk = GetGlobal(GP_TALK_CHANNEL) > -0.5f ? GetGlobalInt(GP_TALK_CHANNEL) : -1;
        m.listen = GetGlobal(GP_LISTEN_CHANNEL) > -0.5f ? GetGlobalInt(GP_LISTEN_CHANNEL) : -1;
        m.talkDim = DbToGain(GetGlobal(GP_TALK_DIM));
        m.listenDim = DbToGain(GetGlobal(GP_LISTEN_DIM));
        // The sources' channel settings and the talk and listen inputs: records outside the
        // matrix, read again only after one of those was stored.
        if (engineSourcesAt_ != mixCells_.OtherStores()) {
            LoadEngineSources(m);
            engineSourcesAt_ = mixCells_.OtherStores();
        }
        // The active main pair goes last.
        for (int o = nOut_ - 2; o >= 0; o -= 2)
            MixOutputPair(PairForStep(o, m.mainPair), m);
        if (noFlush == 0 && (featureFlags_ & kLoopbackModels) != 0) SendLoopback();
        groupBitsInUse_.store(m.groupUnion, std::memory_order_relaxed);
    }
    if (noFlush == 0) {
        FlushToDevice(full ? 1 : 0, m.mute);
        SendAuxState();
        if (device_->TakeWriteFlag() != 0 && enginePassCounter_ > -3) enginePassCounter_ = -2;
    }
    return full ? 1 : 0;
}

int CDevSettings::PairForStep(int o, int mainPair) const {
    if (o > mainPair) return o;
    if (o >= 1) return o - 2;
    return std::max(0, mainPair);
}

// ---------------------------------------------------------------------------------------------
// Step 5: one output pair.

void CDevSettings::MixOutputPair(int r, MixMasks& m) {
    if (r < 0 || r >= nOut_) return;
    PairMix p;
    p.r = r;
    p.sourceOutput = r;
    monitorOverride_[static_cast<std::size_t>(r)] = 0;
    if (r + 1 < kMaxChannels) monitorOverride_[static_cast<std::size_t>(r + 1)] = 0;
    p.stereo = Chan(SECTION_OUTPUT, r, CP_STEREO) > 0.5f && r + 1 < nOut_;
    SetupPairSources(p, m);
    ApplyOwnGains(p, m);

    const int halves = p.stereo ? 1 : 2;
    for (int k = 0; k < halves && r + k < nOut_; ++k)
        MixSends(p, m, k);
}

// Steps 5.2, 5.5, 5.6, 5.9: cue, PFL, talkback on the main output, external input, mono.
void CDevSettings::SetupPairSources(PairMix& p, MixMasks& m) {
    const int r = p.r;
    const bool isMonitor = r == m.monitorPair;
    const bool cue = GetGlobal(GP_CUE_CHANNEL) > -0.5f && GetGlobalInt(GP_CUE_CHANNEL) < nOut_;
    const bool isMainOrB = r == PairOf(m.main) || (m.mainB >= 0 && r == PairOf(m.mainB));
    int balanceFrom = r;
    if (cue && isMonitor) {
        const int c = GetGlobalInt(GP_CUE_CHANNEL);
        const bool cuedStereo = Chan(SECTION_OUTPUT, c, CP_STEREO) > 0.5f && c + 1 < nOut_;
        p.sourceOutput = cuedStereo ? PairOf(c) : c;
        balanceFrom = p.sourceOutput;
        if (!cuedStereo) p.monoPair = true;
        for (int k = 0; k < 2; ++k) {
            const int from = cuedStereo ? p.sourceOutput + k : c;
            p.phase[k] = Chan(SECTION_OUTPUT, from, CP_PHASE_INVERT) > 0.5f ? -1.0f : 1.0f;
        }
    } else {
        if (!cue && isMonitor && GetGlobal(GP_PFL_MODE) > 0.5f) {
            for (int c = 0; c < nIn_ + nPb_ && !p.pfl; ++c) {
                const int section = c < nIn_ ? SECTION_INPUT : SECTION_PLAYBACK;
                const int ch = c < nIn_ ? c : c - nIn_;
                p.pfl = Chan(section, ch, CP_PF_LISTEN) > 0.5f;
            }
        }
        for (int k = 0; k < 2; ++k)
            p.phase[k] = Chan(SECTION_OUTPUT, r + k, CP_PHASE_INVERT) > 0.5f ? -1.0f : 1.0f;
    }
    // The own cell's pan, within -1..1.
    p.balance = mixCells_.Row(balanceFrom + 2).pan[nIn_ + nPb_];
    if (GetGlobal(GP_TALKBACK) > 0.5f && r == m.mainPair) p.listen = m.listen >= 0;
    if (GetGlobal(GP_EXTERNAL_IN) > 0.5f && GetGlobal(GP_EXTERNAL_IN_CHAN) > -0.5f && isMainOrB) {
        p.external = true;
        p.externalIn = GetGlobalInt(GP_EXTERNAL_IN_CHAN);
        p.externalGain = DbToGain(GetGlobal(GP_EXTERNAL_IN_GAIN));
    }
    // Two mono outputs already play mono; a stereo pair folds down.
    if (GetGlobal(GP_MONO_MAIN_OUT) > 0.5f && isMainOrB && p.stereo &&
        (featureFlags_ & kNoMonoMainModels) == 0)
        p.monoPair = true;
    if (p.pfl || p.listen || p.external) {
        monitorOverride_[static_cast<std::size_t>(r)] = 1;
        if (r + 1 < kMaxChannels) monitorOverride_[static_cast<std::size_t>(r + 1)] = 1;
    }
}

// Steps 5.3, 5.4, 5.7, 5.8: the pair's own gains, masks, balance and the device output level.
void CDevSettings::ApplyOwnGains(PairMix& p, MixMasks& m) {
    const int r = p.r;
    const int own = nIn_ + nPb_;
    float g[2] = {};
    for (int k = 0; k < 2; ++k) {
        const int o = std::min(r + k, nOut_ - 1);
        const MixRow cells = mixCells_.Row(o + 2);
        g[k] = DbToGain(cells.slider[own]);
        if ((featureFlags_ & kFlagUnityLimit) != 0) g[k] = std::min(g[k], 1.0f);
        p.sideMask[k] = cells.groupBits[own] | Bits(Chan(SECTION_OUTPUT, o, CP_CHAN_MUTE));
        // Speaker B silences the main output while it is on and the Main B output while off.
        if (m.mainB >= 0) {
            const int silenced = GetGlobal(GP_SPEAKER_B_SELECT) > 0.5f ? m.main : m.mainB;
            if (o == silenced || (p.stereo && r == PairOf(silenced)))
                p.sideMask[k] |= kSpeakerBMute;
        }
        m.groupUnion |= p.sideMask[k] & ~kSpeakerBMute;
        p.muted[k] = (p.sideMask[k] & m.mute) != 0;
        if (p.muted[k]) g[k] = 0.0f;
    }
    if (p.stereo) {
        p.out[0] = g[0] * std::min(1.0f, 1.0f - p.balance);
        p.out[1] = p.muted[1] ? 0.0f : g[0] * std::min(1.0f, 1.0f + p.balance);
    } else {
        p.out[0] = g[0];
        p.out[1] = g[1];
    }
    for (int k = 0; k < 2 && r + k < kMaxChannels; ++k)
        outputGainFactors_[static_cast<std::size_t>(r + k)] = p.out[k];

    if ((featureFlags_ & kFlagNoOutputStage) != 0) {
        for (int k = 0; k < 2; ++k)
            p.sendFactor[k] = p.phase[k] * p.out[k];
        return;
    }
    const bool hwVolume =
        deviceBusyCountdown_ == 0 && ((r < 4 && (featureFlags_ & kModelPocketra) != 0) ||
                                      (r < 6 && (featureFlags_ & kHwVolumeSixModels) != 0) ||
                                      deviceType_ == 2 || deviceType_ == 3);
    if (hwVolume) SendOutputVolumes(p);
    const bool ownMute = (featureFlags_ & kOwnMuteModels) != 0;
    if (ownMute) UpdateOutputMuteStates(p, m);
    if (!ownMute || (featureFlags_ & kOwnGainWithMuteModel) != 0) {
        for (int k = 0; k < 2 && r + k < nOut_; ++k) {
            const float phase = (featureFlags_ & kOwnGainPhaseModels) != 0 ? p.phase[k] : 1.0f;
            SetMatrixGain(0, SECTION_OUTPUT, r + k, p.out[k] * phase, 100.0f, 0.0f);
        }
    }
    for (int k = 0; k < 2; ++k)
        p.sendFactor[k] = (featureFlags_ & kSendsWithoutPhaseModels) != 0 ? 1.0f : p.phase[k];
}

// The own level as a hardware output volume, each side only when it moved by more than 0.1 dB.
void CDevSettings::SendOutputVolumes(const PairMix& p) {
    for (int k = 0; k < 2 && p.r + k < nOut_; ++k) {
        const int o = p.r + k;
        float& last = lastHwVolume_[static_cast<std::size_t>(o)];
        float dB = static_cast<float>(LinearToDb(p.out[k]));
        if (p.muted[k]) {
            if (last <= kHwMutedDb) continue;
            dB = kHwMutedDb;
        }
        if (std::fabs(dB - last) <= kHwVolumeStep) continue;
        if (device_->SetOutputVolume(o, dB) != 0) last = dB;
    }
}

void CDevSettings::UpdateOutputMuteStates(const PairMix& p, const MixMasks& m) {
    for (int k = 0; k < 2 && p.r + k < nOut_; ++k) {
        const int o = p.r + k;
        const int state = (p.sideMask[k] & m.mute & kOutputMuteStateBits) != 0 ? 1 : 0;
        int& kept = outputMuteState_[static_cast<std::size_t>(o)];
        if (kept == state) continue;
        kept = state;
        if (SettingRecord* flags = CellRecord(nIn_ + nPb_, o + 2, XP_GROUP_FLAGS))
            flags->Changed.fetch_or(1u << kDeviceSlot, std::memory_order_release);
    }
}

// ---------------------------------------------------------------------------------------------
// Step 5.10: the sends of every source channel into one output half (or the stereo pair).

void CDevSettings::LoadEngineSources(const MixMasks& m) {
    bool changed = engineLanesVersion_ == 0;
    for (int col = 0; col < nIn_ + nPb_; ++col) {
        const int section = col < nIn_ ? SECTION_INPUT : SECTION_PLAYBACK;
        const int ch = col < nIn_ ? col : col - nIn_;
        const int count = section == SECTION_INPUT ? nIn_ : nPb_;
        EngineSource& e = engineSources_[static_cast<std::size_t>(col)];
        e.section = static_cast<std::uint8_t>(section);
        e.channel = static_cast<std::uint8_t>(ch);
        e.phase = Chan(section, ch, CP_PHASE_INVERT) > 0.5f ? -1.0f : 1.0f;
        e.muteBits = Bits(Chan(section, ch, CP_CHAN_MUTE));
        e.pfListen = Chan(section, ch, CP_PF_LISTEN) > 0.5f ? 1 : 0;
        e.talkOrListen = section == SECTION_INPUT && (ch == m.talk || ch == m.listen) ? 1 : 0;
        // A pair is stereo when its first channel says so and both channels exist; the first
        // channel's width and mid/side coding shape both.
        const int first = ch & ~1;
        const bool stereo = first + 1 < count && Chan(section, first, CP_STEREO) > 0.5f;
        e.stereoHalf = static_cast<std::int8_t>(stereo ? ch - first : -1);
        e.width = Chan(section, first, CP_WIDTH);
        e.midSide = Chan(section, first, CP_MS_CODING) > 0.5f ? 1 : 0;
        const float w = e.width;
        const bool isFirst = ch == first;
        if (!stereo) {
            e.side[0] = e.side[1] = 1.0f;
        } else if (e.midSide != 0) {
            e.side[0] = isFirst ? 1.0f : w;
            e.side[1] = isFirst ? 1.0f : -w;
        } else {
            e.side[0] = isFirst ? 1.0f + w : 1.0f - w;
            e.side[1] = isFirst ? 1.0f - w : 1.0f + w;
        }
        const auto lane = static_cast<std::size_t>(col);
        const std::uint32_t muteBits = e.muteBits | (e.talkOrListen != 0 ? kTalkOrListenBit : 0u);
        const std::uint32_t isStereo = stereo ? 1 : 0;
        EngineLanes& l = engineLanes_;
        changed = changed || FloatBits(l.phase[lane]) != FloatBits(e.phase) ||
                  l.muteBits[lane] != muteBits || l.stereo[lane] != isStereo ||
                  FloatBits(l.sideLeft[lane]) != FloatBits(e.side[0]) ||
                  FloatBits(l.sideRight[lane]) != FloatBits(e.side[1]);
        l.phase[lane] = e.phase;
        l.muteBits[lane] = muteBits;
        l.stereo[lane] = isStereo;
        l.sideLeft[lane] = e.side[0];
        l.sideRight[lane] = e.side[1];
    }
    // The plain rows depend on the lanes alone.
    if (changed) ++engineLanesVersion_;
}

// One source channel's contribution to the left and right side of the pair, and the send level
// and pan handed on with the gain.
struct CDevSettings::SendContribution {
    float left = 0.0f;
    float right = 0.0f;
    float level = kNoLevel;
    float pan = 0.0f;
    float levelDb = kSilentDb;  // for the level-and-pan form
};

// What every source of one output half shares.
struct CDevSettings::SendContext {
    MixRow cells;  // the source row
    const PairMix* p = nullptr;
    const MixMasks* m = nullptr;
    int half = 0;
    int output = 0;
    int row = 0;
    bool solo = false;
    bool talk = false;
    bool monoOut = false;   // a mono output: no pan, stereo sources at double width factors
    bool averaged = false;  // both sides of each source averaged (mono output or mono pair)
    bool levelPan = false;  // inputs hand their send level and pan on with the gain
};

void CDevSettings::MixSends(const PairMix& p, MixMasks& m, int half) {
    SendContext x;
    x.p = &p;
    x.m = &m;
    x.half = half;
    x.output = p.r + half;
    x.row = (p.monoPair || p.stereo ? p.sourceOutput : p.sourceOutput + half) + 2;
    if (x.row >= MatrixRows()) return;
    x.cells = mixCells_.Row(x.row);
    x.monoOut = !p.stereo;
    x.averaged = x.monoOut || p.monoPair;
    x.levelPan = (featureFlags_ & kFlagLevelPanWithGain) != 0;
    // One look at the row: the group bits in use, and whether any send is soloed; read again
    // only after a store into the row.
    RowMemo& memo = rowMemo_[static_cast<std::size_t>(x.output)];
    const std::uint64_t stamp = mixCells_.RowStamp(x.row);
    if (memo.row != x.row || memo.rowStamp != stamp) {
        std::uint32_t bits = 0;
        for (int c = 0; c < nIn_ + nPb_; ++c)
            bits |= x.cells.groupBits[c];
        memo = RowMemo{};
        memo.row = x.row;
        memo.rowStamp = stamp;
        memo.rowBits = bits;
    }
    const std::uint32_t rowBits = memo.rowBits;
    m.groupUnion |= rowBits;
    x.solo = (rowBits & m.solo) != 0 && GetGlobal(GP_PFL_MODE) <= 0.5f;
    x.talk = GetGlobal(GP_TALKBACK) > 0.5f && p.r != m.mainPair && m.talk >= 0 &&
             Chan(SECTION_OUTPUT, x.output, CP_TALKBACK_SEL) > 0.5f;
    if (x.talk) monitorOverride_[static_cast<std::size_t>(x.output)] = 1;
    // Most rows play every source at its send level and hand on gains alone; talkback, listen,
    // PFL and the external input change who is heard, and some models take levels and pans.
    const bool plain =
        !p.external && !p.pfl && !p.listen && !x.talk && (featureFlags_ & kLevelPanModel) == 0;
    if (plain) {
        MixPlainRowUnlessSettled(x, memo);
        return;
    }
    memo.settled = false;
    for (int col = 0; col < nIn_ + nPb_; ++col) {
        SendContribution c;
        ComputeContribution(x, col, &c);
        HandOverSend(x, col, c);
    }
}

// A plain row, unless its last pass handed nothing and everything its gains depend on is as it
// was then: its cells (the memo's row stamp), the sources, the masks, the shape and the factors.
void CDevSettings::MixPlainRowUnlessSettled(const SendContext& x, RowMemo& memo) {
    const PairMix& p = *x.p;
    const MixMasks& m = *x.m;
    const std::uint32_t shape = (p.stereo ? kMemoStereo : 0u) | (x.monoOut ? 2u : 0u) |
                                (x.averaged ? 4u : 0u) | (x.levelPan ? 8u : 0u) |
                                (x.solo ? 16u : 0u) | (static_cast<std::uint32_t>(x.half) << 5);
    const std::uint32_t factor = FloatBits(p.sendFactor[x.half]);
    const std::uint32_t factorNext = FloatBits(p.sendFactor[1]);
    if (memo.settled && memo.shape == shape && memo.lanesVersion == engineLanesVersion_ &&
        memo.mute == m.mute && memo.solo == m.solo && memo.factor == factor &&
        memo.factorNext == factorNext)
        return;
    memo.settled = false;
    const bool settled = x.levelPan ? MixPlainLevelPanRow(x) : MixPlainRow(x);
    memo.shape = shape;
    memo.lanesVersion = engineLanesVersion_;
    memo.mute = m.mute;
    memo.solo = m.solo;
    memo.factor = factor;
    memo.factorNext = factorNext;
    memo.settled = settled;
}

// A row where every source plays its send and only gains are handed on: the loop a full pass
// spends its time in. True when the row handed nothing.
bool CDevSettings::MixPlainRow(const SendContext& x) {
    const PairMix& p = *x.p;
    const int sources = nIn_ + nPb_;
    // The row's gains first, in a straight-line loop without calls; then the hand-over of those
    // that changed, which for most columns is one compare.
    float left[2 * kMaxChannels];
    float right[2 * kMaxChannels];
    ComputePlainRow(x, left, right);
    // The row's first output (r of a stereo pair, else the half's own), and r + 1 of a pair.
    const int output = x.output;
    const std::uint32_t* const handed =
        handedGain_.get() + static_cast<std::size_t>(output) * static_cast<std::size_t>(sources);
    bool settled = true;
    if (!p.stereo) {
        for (int col = 0; col < sources; ++col) {
            if (FloatBits(left[col]) == handed[col]) continue;
            settled = false;
            HandSend(col, output, left[col], kNoLevel, 0);
        }
        return settled;
    }
    const std::uint32_t* const handedNext = handed + sources;
    for (int col = 0; col < sources; ++col) {
        if (FloatBits(left[col]) != handed[col]) {
            settled = false;
            HandSend(col, output, left[col], kNoLevel, 0);
        }
        if (FloatBits(right[col]) != handedNext[col]) {
            settled = false;
            HandSend(col, output + 1, right[col], kNoLevel, 0);
        }
    }
    return settled;
}

// A plain row of a model whose inputs hand their send level and pan on with the gain: the same
// gains as MixPlainRow, each handed with the level and pan ComputeContribution gives it. True
// when the row handed nothing.
bool CDevSettings::MixPlainLevelPanRow(const SendContext& x) {
    const PairMix& p = *x.p;
    const int sources = nIn_ + nPb_;
    float left[2 * kMaxChannels];
    float right[2 * kMaxChannels];
    float level[2 * kMaxChannels];
    float pan[2 * kMaxChannels];
    std::uint32_t differsLeft[2 * kMaxChannels];
    std::uint32_t differsRight[2 * kMaxChannels];
    ComputePlainRow(x, left, right);
    ComputeRowLevelPan(x, level, pan);
    const std::size_t first =
        static_cast<std::size_t>(x.output) * static_cast<std::size_t>(sources);
    const std::uint32_t* const gains = handedGain_.get() + first;
    const std::uint32_t* const levels = handedLevel_.get() + first;
    const std::uint32_t* const pans = handedPan_.get() + first;
    const auto next = static_cast<std::size_t>(sources);
    // Most rows hand nothing: one look without calls or branches finds those.
    std::uint32_t differs =
        sv::HandedDiffers(gains, levels, pans, left, level, pan, sources, differsLeft);
    if (p.stereo)
        differs |= sv::HandedDiffers(gains + next, levels + next, pans + next, right, level, pan,
                                     sources, differsRight);
    if (differs == 0) return true;
    // A row that hands anything is handed column by column. A group may forget what it was
    // handed while it takes a send; from then on each send is compared again.
    if (!p.stereo) std::fill_n(differsRight, next, 0u);
    const std::uint64_t forgets = handedForgets_;
    const auto differ = [&](std::size_t i, const std::uint32_t* looked, std::size_t c, float g) {
        if (handedForgets_ == forgets) return looked[c] != 0;
        return gains[i] != FloatBits(g) || levels[i] != FloatBits(level[c]) ||
               pans[i] != FloatBits(pan[c]);
    };
    for (std::size_t c = 0; c < next; ++c) {
        // Up to the next send that differs, while nothing was forgotten.
        if (handedForgets_ == forgets) {
            while (c < next && (differsLeft[c] | differsRight[c]) == 0)
                ++c;
            if (c == next) break;
        }
        const int col = static_cast<int>(c);
        if (differ(c, differsLeft, c, left[c])) HandSend(col, x.output, left[c], level[c], pan[c]);
        if (p.stereo && differ(next + c, differsRight, c, right[c]))
            HandSend(col, x.output + 1, right[c], level[c], pan[c]);
    }
    return false;
}

// The level and pan handed with each send of a plain row, as ComputeContribution gives them: an
// input's send level (not below the silent level) and its pan, which is 0 into a mono output and
// for a silent send; a playback channel's kNoLevel and 0.
void CDevSettings::ComputeRowLevelPan(const SendContext& x, float* outLevel, float* outPan) const {
    sv::PlainRowLevelsPans(x.cells.slider, x.cells.pan, x.monoOut, nIn_, outLevel, outPan);
    for (int col = nIn_; col < nIn_ + nPb_; ++col) {
        outLevel[col] = kNoLevel;
        outPan[col] = 0.0f;
    }
}

// The gains of a plain row, as ComputeContribution works them out for such a row and in the
// same order of operations, so they are the same to the bit (mix_engine.h).
void CDevSettings::ComputePlainRow(const SendContext& x, float* outLeft, float* outRight) const {
    const PairMix& p = *x.p;
    const EngineLanes& s = engineLanes_;
    sv::PlainRowInput in;
    in.sendGain = x.cells.sendGain;
    in.groupBits = x.cells.groupBits;
    in.pan = x.cells.pan;
    in.panLeft = x.cells.panLeft;
    in.panRight = x.cells.panRight;
    in.phase = s.phase.data();
    in.muteBits = s.muteBits.data();
    in.stereo = s.stereo.data();
    in.sideLeft = s.sideLeft.data();
    in.sideRight = s.sideRight.data();
    sv::PlainRowShape k;
    // The talk and listen inputs carry a bit of their own that silences them here.
    k.mute = x.m->mute | kTalkOrListenBit;
    k.solo = x.m->solo;
    k.soloActive = x.solo;
    k.monoOut = x.monoOut;
    k.averaged = x.averaged;
    k.factor = p.sendFactor[x.half];
    k.factorNext = p.sendFactor[1];
    sv::PlainRowGains(in, k, nIn_ + nPb_, outLeft, outRight);
}

// One send to the model group unless it was handed exactly so before; a refused write is handed
// again on the next full pass.
int CDevSettings::HandSend(int column, int output, float gain, float level, float pan) {
    const std::size_t slot = static_cast<std::size_t>(output) * (nIn_ + nPb_) + column;
    const std::uint32_t bits = FloatBits(gain);
    if (handedGain_[slot] == bits && handedLevel_[slot] == FloatBits(level) &&
        handedPan_[slot] == FloatBits(pan))
        return 1;
    const EngineSource& src = engineSources_[static_cast<std::size_t>(column)];
    const int written = SetMatrixGain(src.channel, src.section, output, gain, level, pan);
    handedGain_[slot] = written != 0 ? bits : kNotHanded;
    handedLevel_[slot] = FloatBits(level);
    handedPan_[slot] = FloatBits(pan);
    UnsettleOutput(output);
    return written;
}

int CDevSettings::HandSendPan(int column, int output, float levelDb, float pan) {
    const std::size_t slot = static_cast<std::size_t>(output) * (nIn_ + nPb_) + column;
    const std::uint32_t bits = FloatBits(levelDb);
    if (handedGain_[slot] == bits && handedPan_[slot] == FloatBits(pan)) return 1;
    const EngineSource& src = engineSources_[static_cast<std::size_t>(column)];
    const int written = SetMatrixGainPan(src.channel, src.section, output, levelDb, pan);
    handedGain_[slot] = written != 0 ? bits : kNotHanded;
    handedPan_[slot] = FloatBits(pan);
    UnsettleOutput(output);
    return written;
}

// One source channel to the pair: into a stereo pair (channel to r, then to r+1), else into the
// output half. The channels of a source pair follow each other.
void CDevSettings::HandOverSend(const SendContext& x, int column, const SendContribution& c) {
    const PairMix& p = *x.p;
    if ((featureFlags_ & kLevelPanModel) != 0) {
        HandSendPan(column, x.output, c.levelDb, c.pan);
    } else if (p.stereo) {
        HandSend(column, p.r, c.left * p.sendFactor[0], c.level, c.pan);
        HandSend(column, p.r + 1, c.right * p.sendFactor[1], c.level, c.pan);
    } else {
        HandSend(column, x.output, c.left * p.sendFactor[x.half], c.level, c.pan);
    }
}

// A source in a row where talkback, listen, PFL or the external input decide who is heard, or
// on a model that takes levels and pans with its gains.
void CDevSettings::ComputeContribution(const SendContext& x, int col, SendContribution* out) {
    const PairMix& p = *x.p;
    const MixMasks& m = *x.m;
    const EngineSource& src = engineSources_[static_cast<std::size_t>(col)];
    const int section = src.section;
    const int ch = src.channel;
    const float slider = x.cells.slider[col];
    const float cellPan = x.cells.pan[col];
    // A silent send in the plain mix contributes nothing: its pan need not be read.
    if (slider <= kSilentDb && !p.external && !p.pfl && !p.listen && !x.talk) {
        if (section == SECTION_INPUT && x.levelPan) out->level = kSilentDb;
        return;
    }
    const bool isTalk = section == SECTION_INPUT && ch == m.talk;
    const bool isListen = section == SECTION_INPUT && ch == m.listen;
    bool heard = false;
    float g = 0.0f;
    float levelDb = slider;
    if (p.external) {
        // Only the external input plays, at its own gain.
        heard = section == SECTION_INPUT &&
                (ch == p.externalIn || (src.stereoHalf >= 0 && (ch ^ 1) == p.externalIn));
        g = heard ? p.externalGain : 0.0f;
        levelDb = heard ? GetGlobal(GP_EXTERNAL_IN_GAIN) : kSilentDb;
    } else if (isTalk || isListen) {
        // The talk and listen inputs are heard only where talkback makes them heard.
        if (x.talk && isTalk) {
            heard = true;
            g = DbToGain(slider);
        } else if (p.listen && isListen) {
            heard = true;
            levelDb = Cell(col, 0, XP_SLIDER);
            g = DbToGain(levelDb);
        } else {
            levelDb = kSilentDb;
        }
    } else {
        g = p.pfl ? (src.pfListen != 0 ? 1.0f : 0.0f) : x.cells.sendGain[col];
        if (p.pfl) levelDb = g > 0 ? 0.0f : kSilentDb;
        if (x.talk) {
            g *= m.talkDim;
            levelDb += GetGlobal(GP_TALK_DIM);
        } else if (p.listen) {
            g *= m.listenDim;
            levelDb += GetGlobal(GP_LISTEN_DIM);
        }
        const std::uint32_t flags = x.cells.groupBits[col] | src.muteBits;
        if ((flags & m.mute) != 0 || (x.solo && (flags & m.solo) == 0)) {
            g = 0.0f;
            levelDb = kSilentDb;
        }
    }
    g *= src.phase;
    out->levelDb = std::max(kSilentDb, levelDb);
    if (section == SECTION_INPUT && x.levelPan) {
        out->level = std::max(kSilentDb, slider);
        out->pan = x.monoOut ? 0.0f : cellPan;
    }
    Spread spread;
    spread.gain = g;
    spread.heard = heard;
    spread.monoOut = x.monoOut;
    spread.pan = cellPan;
    if (src.stereoHalf >= 0) {
        spread.stereoHalf = src.stereoHalf;
        spread.width = src.width;
        spread.midSide = src.midSide != 0;
    }
    SpreadToSides(spread, &out->left, &out->right);
    if (x.averaged) out->left = out->right = 0.5f * (out->left + out->right);
}

// ---------------------------------------------------------------------------------------------
// Step 6: loopback.

void CDevSettings::SendLoopback() {
    constexpr std::uint32_t kDeviceBit = 1u << kDeviceSlot;
    bool changed = false;
    for (int o = 0; o < nOut_; ++o) {
        SettingRecord* r = ChannelRecord(SECTION_OUTPUT, o, CP_LOOPBACK);
        if (r != nullptr &&
            (r->Changed.fetch_and(~kDeviceBit, std::memory_order_acq_rel) & kDeviceBit) != 0)
            changed = true;
    }
    if (!changed) return;
    std::uint32_t mask = 0;
    for (int o = nOut_ - 1; o >= 0; --o) {
        if (deviceType_ == 5 && (o == 2 || o == 3)) continue;
        mask = (mask << 1) | (Chan(SECTION_OUTPUT, o, CP_LOOPBACK) > 0.5f ? 1u : 0u);
    }
    device_->SetLoopback(static_cast<int>(mask), 1);
}
