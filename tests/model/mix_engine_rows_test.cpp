// The engine's plain-row loops four sources at a time give, to the bit, what the engine worked
// out one source at a time before: random rows of every shape, with the values that take the
// loops' other branches (silent sends, signed zeros, full pans, soloed and muted sources), are
// computed by the earlier per-source formula and by the loops, and compared bit for bit. And the
// row stamps by which a full pass skips the rows that did not change move with every change.

#include "model/mix_engine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "model/level_math.h"
#include "model/mix_cells.h"

namespace {

constexpr int kMaxSources = 400;

std::uint32_t Bits(float f) {
    std::uint32_t b = 0;
    std::memcpy(&b, &f, sizeof b);
    return b;
}

// One random row and its shape, in the arrays the engine hands the loops.
struct RandomRow {
    std::vector<float> slider, sendGain, pan, panLeft, panRight, phase, sideLeft, sideRight;
    std::vector<std::uint32_t> groupBits, muteBits, stereo;
    sv::PlainRowShape shape;
    int sources = 0;

    sv::PlainRowInput Input() const {
        sv::PlainRowInput in;
        in.sendGain = sendGain.data();
        in.groupBits = groupBits.data();
        in.pan = pan.data();
        in.panLeft = panLeft.data();
        in.panRight = panRight.data();
        in.phase = phase.data();
        in.muteBits = muteBits.data();
        in.stereo = stereo.data();
        in.sideLeft = sideLeft.data();
        in.sideRight = sideRight.data();
        return in;
    }
};

RandomRow MakeRow(std::mt19937& rng) {
    const auto pick = [&rng](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
    const auto uniform = [&rng](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng);
    };
    RandomRow row;
    // Every remainder of four, up to the largest device's sources.
    row.sources = 1 + pick(kMaxSources);
    const auto n = static_cast<std::size_t>(row.sources);
    for (auto* v : {&row.slider, &row.sendGain, &row.pan, &row.panLeft, &row.panRight, &row.phase,
                    &row.sideLeft, &row.sideRight})
        v->assign(n, 0.0f);
    for (auto* v : {&row.groupBits, &row.muteBits, &row.stereo})
        v->assign(n, 0u);
    const float dBs[] = {-65.0f, -64.9f, -200.0f, 0.0f, 6.0f, 12.0f, -20.0f};
    const float pans[] = {-1.0f, 1.0f, 0.0f, -0.0f, 0.5f, -0.25f};
    const std::uint32_t bits[] = {0u, 1u, 2u, 0x40u, 0x100000u, 0x80000000u, 0x41u};
    for (std::size_t c = 0; c < n; ++c) {
        row.slider[c] = pick(3) == 0 ? dBs[pick(7)] : uniform(-80.0f, 6.0f);
        row.sendGain[c] = SendGain(row.slider[c]);
        if (pick(20) == 0) row.sendGain[c] = -0.0f;
        row.pan[c] = pick(3) == 0 ? pans[pick(6)] : uniform(-1.0f, 1.0f);
        PanLaw(0.0f, row.pan[c], &row.panLeft[c], &row.panRight[c]);
        row.groupBits[c] = bits[pick(7)];
        row.muteBits[c] = pick(4) == 0 ? bits[pick(7)] : 0u;
        row.phase[c] = pick(4) == 0 ? -1.0f : 1.0f;
        row.stereo[c] = pick(2) != 0 ? 1u : 0u;
        const float w = pick(4) == 0 ? 0.0f : uniform(0.0f, 2.0f);
        const int form = pick(3);
        row.sideLeft[c] = form == 0 ? 1.0f : form == 1 ? 1.0f + w : 1.0f - w;
        row.sideRight[c] = form == 0 ? -w : form == 1 ? 1.0f - w : 1.0f + w;
    }
    row.shape.mute = bits[pick(7)] | 0x80000000u;
    row.shape.solo = bits[pick(7)];
    row.shape.soloActive = pick(3) == 0;
    row.shape.monoOut = pick(2) == 0;
    row.shape.averaged = row.shape.monoOut || pick(3) == 0;
    const float factors[] = {1.0f, -1.0f, 0.0f, 0.70710677f, -0.35f, 1.9f};
    row.shape.factor = factors[pick(6)];
    row.shape.factorNext = factors[pick(6)];
    return row;
}

// The engine's per-source formula before the four-at-a-time loops, kept as it was.
void EarlierPlainRow(const RandomRow& row, float* outLeft, float* outRight) {
    const sv::PlainRowShape& k = row.shape;
    const float scale = k.monoOut ? 1.0f : 0.5f;
    const std::uint32_t soloAll = k.soloActive ? ~0u : 0u;
    const std::uint32_t monoOutAll = k.monoOut ? ~0u : 0u;
    for (std::size_t col = 0; col < static_cast<std::size_t>(row.sources); ++col) {
        const std::uint32_t flags = row.groupBits[col] | row.muteBits[col];
        const float gain = row.sendGain[col];
        const float cellPan = row.pan[col];
        const std::uint32_t stereo = row.stereo[col];
        const std::uint32_t silent = static_cast<std::uint32_t>((flags & k.mute) != 0) |
                                     (soloAll & static_cast<std::uint32_t>((flags & k.solo) == 0));
        const float g = (silent != 0 ? 0.0f : gain) * row.phase[col];
        const float kk = stereo != 0 ? scale : 1.0f;
        const float monoLeft = monoOutAll != 0 ? 1.0f : row.panLeft[col];
        const float monoRight = monoOutAll != 0 ? 1.0f : row.panRight[col];
        const float aLeft = stereo != 0 ? row.sideLeft[col] : monoLeft;
        const float aRight = stereo != 0 ? row.sideRight[col] : monoRight;
        const float balanceL = std::min(1.0f, 1.0f - cellPan);
        const float balanceR = std::min(1.0f, 1.0f + cellPan);
        const float bLeft = stereo != 0 ? balanceL : 1.0f;
        const float bRight = stereo != 0 ? balanceR : 1.0f;
        float l = kk * g * aLeft * bLeft;
        float r = kk * g * aRight * bRight;
        l = gain == 0.0f ? 0.0f : l;
        r = gain == 0.0f ? 0.0f : r;
        const float mean = 0.5f * (l + r);
        outLeft[col] = (k.averaged ? mean : l) * k.factor;
        outRight[col] = (k.averaged ? mean : r) * k.factorNext;
    }
}

TEST(MixEngineRowsTest, RowGainsAreTheEarlierFormulasToTheBit) {
    std::mt19937 rng(20261218u);
    for (int i = 0; i < 300; ++i) {
        const RandomRow row = MakeRow(rng);
        float left[kMaxSources];
        float right[kMaxSources];
        float earlierLeft[kMaxSources];
        float earlierRight[kMaxSources];
        sv::PlainRowGains(row.Input(), row.shape, row.sources, left, right);
        EarlierPlainRow(row, earlierLeft, earlierRight);
        for (int c = 0; c < row.sources; ++c) {
            ASSERT_EQ(Bits(earlierLeft[c]), Bits(left[c])) << "row " << i << " source " << c;
            ASSERT_EQ(Bits(earlierRight[c]), Bits(right[c])) << "row " << i << " source " << c;
        }
    }
}

TEST(MixEngineRowsTest, LevelsAndPansAreTheEarlierFormulasToTheBit) {
    std::mt19937 rng(7u);
    for (int i = 0; i < 300; ++i) {
        RandomRow row = MakeRow(rng);
        // A NaN level is not below the silent level and keeps its pan.
        if (i % 10 == 0) row.slider[0] = std::numeric_limits<float>::quiet_NaN();
        float level[kMaxSources];
        float pan[kMaxSources];
        sv::PlainRowLevelsPans(row.slider.data(), row.pan.data(), row.shape.monoOut, row.sources,
                               level, pan);
        for (int c = 0; c < row.sources; ++c) {
            const auto k = static_cast<std::size_t>(c);
            const float s = row.slider[k];
            const float earlierPan = row.shape.monoOut || s <= -65.0f ? 0.0f : row.pan[k];
            ASSERT_EQ(Bits(std::max(-65.0f, s)), Bits(level[c])) << "row " << i << " input " << c;
            ASSERT_EQ(Bits(earlierPan), Bits(pan[c])) << "row " << i << " input " << c;
        }
    }
}

// A send differs from what was handed when any of its three words does, a signed zero and a
// NaN included; the answer is non-zero exactly when one send differs.
TEST(MixEngineRowsTest, HandedSendsDifferWhereAnyWordDoes) {
    std::mt19937 rng(99u);
    for (int i = 0; i < 200; ++i) {
        const int count = 1 + static_cast<int>(rng() % kMaxSources);
        std::vector<float> gain(kMaxSources), level(kMaxSources), pan(kMaxSources);
        std::vector<std::uint32_t> gains(kMaxSources), levels(kMaxSources), pans(kMaxSources);
        for (int c = 0; c < count; ++c) {
            const auto k = static_cast<std::size_t>(c);
            gain[k] = static_cast<float>(rng() % 5) * 0.25f;
            level[k] = -65.0f + static_cast<float>(rng() % 3);
            pan[k] = 0.0f;
            gains[k] = Bits(gain[k]);
            levels[k] = Bits(level[k]);
            pans[k] = Bits(pan[k]);
        }
        // Rows 0 mod 3 hand nothing new; the others change one word of one send.
        int changed = -1;
        if (i % 3 != 0) {
            changed = static_cast<int>(rng() % static_cast<unsigned>(count));
            const auto k = static_cast<std::size_t>(changed);
            switch (rng() % 4) {
                case 0: gains[k] = 0x7F800001u; break;  // never handed
                case 1: levels[k] ^= 1u; break;
                case 2: pan[k] = -0.0f; break;
                default: gain[k] = gain[k] + 1.0f; break;
            }
        }
        std::uint32_t differs[kMaxSources] = {};
        const std::uint32_t any =
            sv::HandedDiffers(gains.data(), levels.data(), pans.data(), gain.data(), level.data(),
                              pan.data(), count, differs);
        EXPECT_EQ(changed >= 0, any != 0) << "row " << i;
        for (int c = 0; c < count; ++c)
            ASSERT_EQ(c == changed, differs[c] != 0) << "row " << i << " send " << c;
    }
}

// A full pass skips a row whose cells did not change: a store moves the stamp of its own row
// only, and a store of the value a record already holds moves nothing, neither a row's stamp
// nor the count of the other stores. A signed zero is another value.
TEST(MixEngineRowsTest, OnlyAStoreThatChangesARowMovesItsStamp) {
    constexpr int kRows = 3;
    constexpr int kColumns = 4;
    std::vector<SettingRecord> matrix(kRows * kColumns * 3);
    SettingRecord other;
    CMixCells cells;
    cells.Attach(matrix.data(), kRows, kColumns);
    const auto stamps = [&cells] {
        std::vector<std::uint64_t> s;
        for (int r = 0; r < kRows; ++r)
            s.push_back(cells.RowStamp(r));
        return s;
    };
    const auto slider = [&matrix](int row, int column) {
        return &matrix[static_cast<std::size_t>((row * kColumns + column) * 3 + XP_SLIDER)];
    };
    std::vector<std::uint64_t> before = stamps();
    cells.Store(slider(1, 2), -12.0f);
    std::vector<std::uint64_t> after = stamps();
    EXPECT_EQ(before[0], after[0]);
    EXPECT_NE(before[1], after[1]);
    EXPECT_EQ(before[2], after[2]);
    EXPECT_EQ(-12.0f, cells.Row(1).slider[2]);

    before = after;
    cells.Store(slider(1, 2), -12.0f);
    EXPECT_EQ(before, stamps());
    cells.Store(slider(2, 0), -0.0f);
    EXPECT_NE(before[2], stamps()[2]);

    const std::uint64_t others = cells.OtherStores();
    cells.Store(&other, 1.0f);
    EXPECT_EQ(others + 1, cells.OtherStores());
    cells.Store(&other, 1.0f);
    EXPECT_EQ(others + 1, cells.OtherStores());
    // Outside the matrix no row has a stamp.
    EXPECT_EQ(0u, cells.RowStamp(-1));
    EXPECT_EQ(0u, cells.RowStamp(kRows));
}

}  // namespace
