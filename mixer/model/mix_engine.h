#pragma once
// The inner loops of the engine's plain rows (mix_engine.cpp), where a full pass on the largest
// device spends its time: the gains of every source of one row, the level and pan handed with
// them, and which of them differ from what was handed before.
//
// Each loop has a reference form, one source at a time, and a form that takes four sources at a
// time in the compiler's vectors where it has them (GCC). Both make the same operations in the
// same order on each source, and IEEE arithmetic on a vector lane is the arithmetic on a single
// float, so they agree to the bit (a test checks random rows against each other).

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace sv {

// One plain row's arrays, by source column: the row's cells and the sources' lanes.
struct PlainRowInput {
    const float* sendGain = nullptr;
    const std::uint32_t* groupBits = nullptr;
    const float* pan = nullptr;
    const float* panLeft = nullptr;
    const float* panRight = nullptr;
    const float* phase = nullptr;
    const std::uint32_t* muteBits = nullptr;  // the channel's mute bits and the talk/listen bit
    const std::uint32_t* stereo = nullptr;    // 1 for a channel of a stereo pair
    const float* sideLeft = nullptr;
    const float* sideRight = nullptr;
};

// What every source of the row shares.
struct PlainRowShape {
    std::uint32_t mute = 0;  // with the talk/listen bit
    std::uint32_t solo = 0;
    bool soloActive = false;
    bool monoOut = false;
    bool averaged = false;
    float factor = 1.0f;      // the row's first output
    float factorNext = 1.0f;  // the pair's second output
};

// One source's gains into the left and right side: the reference form. Each spread is one
// product k x g x a x b whose unused factors are 1: a mono source is g x its pan factor (g alone
// into a mono output), a channel of a stereo pair scale x g x its width factor x the send's
// balance.
inline void PlainRowGain(const PlainRowInput& in, const PlainRowShape& k, int col, float* outLeft,
                         float* outRight) {
    const std::uint32_t flags = in.groupBits[col] | in.muteBits[col];
    const float gain = in.sendGain[col];
    const float cellPan = in.pan[col];
    const bool stereo = in.stereo[col] != 0;
    const bool silent = (flags & k.mute) != 0 || (k.soloActive && (flags & k.solo) == 0);
    const float g = (silent ? 0.0f : gain) * in.phase[col];
    const float scale = stereo ? (k.monoOut ? 1.0f : 0.5f) : 1.0f;
    const float monoLeft = k.monoOut ? 1.0f : in.panLeft[col];
    const float monoRight = k.monoOut ? 1.0f : in.panRight[col];
    const float aLeft = stereo ? in.sideLeft[col] : monoLeft;
    const float aRight = stereo ? in.sideRight[col] : monoRight;
    const float bLeft = stereo ? std::min(1.0f, 1.0f - cellPan) : 1.0f;
    const float bRight = stereo ? std::min(1.0f, 1.0f + cellPan) : 1.0f;
    float l = scale * g * aLeft * bLeft;
    float r = scale * g * aRight * bRight;
    // A send at -65 dB or below contributes a plain zero, whatever its phase.
    l = gain == 0.0f ? 0.0f : l;
    r = gain == 0.0f ? 0.0f : r;
    const float mean = 0.5f * (l + r);
    outLeft[col] = (k.averaged ? mean : l) * k.factor;
    outRight[col] = (k.averaged ? mean : r) * k.factorNext;
}

// The level and pan handed with an input's send: its level, not below the silent level, and its
// pan, 0 into a mono output and for a silent send.
inline void PlainRowLevelPan(const float* slider, const float* cellPan, bool monoOut, int col,
                             float* outLevel, float* outPan) {
    constexpr float kSilentDb = -65.0f;
    const float s = slider[col];
    outLevel[col] = std::max(kSilentDb, s);
    outPan[col] = monoOut || s <= kSilentDb ? 0.0f : cellPan[col];
}

#if defined(__GNUC__) && !defined(__clang__)
#define SV_PLAIN_ROW_VECTORS 1
using F4 = float __attribute__((vector_size(16)));
using U4 = std::uint32_t __attribute__((vector_size(16)));

template <typename V, typename T>
inline V Load4(const T* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename V, typename T>
inline void Store4(T* p, V v) {
    std::memcpy(p, &v, sizeof v);
}
#else
#define SV_PLAIN_ROW_VECTORS 0
#endif

// The gains of the sources 0..sources-1.
inline void PlainRowGains(const PlainRowInput& in, const PlainRowShape& k, int sources,
                          float* outLeft, float* outRight) {
    int col = 0;
#if SV_PLAIN_ROW_VECTORS
    const F4 zero = {};
    const F4 one = zero + 1.0f;
    const F4 half = zero + 0.5f;
    const F4 scale = zero + (k.monoOut ? 1.0f : 0.5f);
    const U4 noBits = {};
    const U4 mute = noBits + k.mute;
    const U4 solo = noBits + k.solo;
    const U4 soloAll = noBits + (k.soloActive ? ~0u : 0u);
    const F4 factor = zero + k.factor;
    const F4 factorNext = zero + k.factorNext;
    for (; col + 4 <= sources; col += 4) {
        const U4 flags = Load4<U4>(in.groupBits + col) | Load4<U4>(in.muteBits + col);
        const F4 gain = Load4<F4>(in.sendGain + col);
        const F4 cellPan = Load4<F4>(in.pan + col);
        const auto stereo = Load4<U4>(in.stereo + col) != 0;
        const auto silent = ((flags & mute) != 0) | (soloAll & ((flags & solo) == 0));
        const F4 g = (silent != 0 ? zero : gain) * Load4<F4>(in.phase + col);
        const F4 kk = stereo ? scale : one;
        const F4 monoLeft = k.monoOut ? one : Load4<F4>(in.panLeft + col);
        const F4 monoRight = k.monoOut ? one : Load4<F4>(in.panRight + col);
        const F4 aLeft = stereo ? Load4<F4>(in.sideLeft + col) : monoLeft;
        const F4 aRight = stereo ? Load4<F4>(in.sideRight + col) : monoRight;
        // std::min(1, x) is x < 1 ? x : 1, NaN included.
        const F4 balanceL = one - cellPan;
        const F4 balanceR = one + cellPan;
        const F4 bLeft = stereo ? (balanceL < one ? balanceL : one) : one;
        const F4 bRight = stereo ? (balanceR < one ? balanceR : one) : one;
        F4 l = kk * g * aLeft * bLeft;
        F4 r = kk * g * aRight * bRight;
        const auto off = gain == zero;
        l = off ? zero : l;
        r = off ? zero : r;
        const F4 mean = half * (l + r);
        Store4(outLeft + col, (k.averaged ? mean : l) * factor);
        Store4(outRight + col, (k.averaged ? mean : r) * factorNext);
    }
#endif
    for (; col < sources; ++col)
        PlainRowGain(in, k, col, outLeft, outRight);
}

// The level and pan of the inputs 0..inputs-1.
inline void PlainRowLevelsPans(const float* slider, const float* cellPan, bool monoOut, int inputs,
                               float* outLevel, float* outPan) {
    int col = 0;
#if SV_PLAIN_ROW_VECTORS
    const F4 zero = {};
    const F4 silentDb = zero - 65.0f;
    for (; col + 4 <= inputs; col += 4) {
        const F4 s = Load4<F4>(slider + col);
        // std::max(silent, s) is silent < s ? s : silent.
        Store4(outLevel + col, silentDb < s ? s : silentDb);
        const F4 pan = s <= silentDb ? zero : Load4<F4>(cellPan + col);
        Store4(outPan + col, monoOut ? zero : pan);
    }
#endif
    for (; col < inputs; ++col)
        PlainRowLevelPan(slider, cellPan, monoOut, col, outLevel, outPan);
}

// Which of count sends differ from what was handed (gain, level and pan bits): differs[c] is
// non-zero for each that does; the result is non-zero when any does.
inline std::uint32_t HandedDiffers(const std::uint32_t* gains, const std::uint32_t* levels,
                                   const std::uint32_t* pans, const float* gain, const float* level,
                                   const float* pan, int count, std::uint32_t* differs) {
    const auto bits = [](float f) {
        std::uint32_t b = 0;
        std::memcpy(&b, &f, sizeof b);
        return b;
    };
    std::uint32_t any = 0;
    int c = 0;
#if SV_PLAIN_ROW_VECTORS
    U4 anyV = {};
    for (; c + 4 <= count; c += 4) {
        const U4 d = (Load4<U4>(gains + c) ^ Load4<U4>(gain + c)) |
                     (Load4<U4>(levels + c) ^ Load4<U4>(level + c)) |
                     (Load4<U4>(pans + c) ^ Load4<U4>(pan + c));
        Store4(differs + c, d);
        anyV |= d;
    }
    any = anyV[0] | anyV[1] | anyV[2] | anyV[3];
#endif
    for (; c < count; ++c) {
        differs[c] =
            (gains[c] ^ bits(gain[c])) | (levels[c] ^ bits(level[c])) | (pans[c] ^ bits(pan[c]));
        any |= differs[c];
    }
    return any;
}

}  // namespace sv
