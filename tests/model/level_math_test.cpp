/*
 * Pins the numbers of the level conversions: dB to gain and back, the pan and balance laws, their
 * inverses, and rounding. The tests share no state, and each calls the functions directly on edge
 * values.
 */
#include "model/level_math.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>

namespace {

TEST(LevelMathTest, DbToGainHasItsCeilingAndFloor) {
    struct Case {
        float dB;
        float gain;
    };
    // The floor is a step: -65 dB gives 0, while -64.9 dB still gives 10^(-3.245).
    const Case cases[] = {{6.0f, 2.0f},    {20.0f, 2.0f}, {-65.0f, 0.0f},
                          {-300.0f, 0.0f}, {0.0f, 1.0f},  {-64.9f, 5.6885e-4f}};
    for (const Case& c : cases)
        EXPECT_NEAR(c.gain, DbToGain(c.dB), 1e-6) << c.dB;
    // Exactly 2, not 10^(6/20).
    EXPECT_EQ(2.0f, DbToGain(6.0f));
}

TEST(LevelMathTest, LinearToDbOfNothingIsOff) {
    EXPECT_EQ(-300.0, LinearToDb(0.0));
    EXPECT_EQ(-300.0, LinearToDb(-1.0));
    EXPECT_NEAR(-6.0206, LinearToDb(0.5), 1e-4);
}

TEST(LevelMathTest, PanAndBalanceLaws) {
    float l = 0, r = 0;
    EXPECT_EQ(1, PanLaw(0.0f, 0.0f, &l, &r));
    EXPECT_NEAR(0.70711, l, 1e-4);
    EXPECT_NEAR(0.70711, r, 1e-4);
    PanLaw(0.0f, -1.0f, &l, &r);
    EXPECT_NEAR(1.0, l, 1e-6);
    EXPECT_NEAR(0.0, r, 1e-6);
    // Balance only turns down the side it moves away from: left becomes 1 - 0.5, right stays at
    // unity.
    BalanceLaw(0.0f, 0.5f, &l, &r);
    EXPECT_FLOAT_EQ(0.5f, l);
    EXPECT_FLOAT_EQ(1.0f, r);
}

TEST(LevelMathTest, InversesOfTheLaws) {
    float level = 0, balance = 0;
    // The louder side sets the level, and the ratio gives the balance: 1 - 0.5/1 = 0.5.
    GainsToBalanceLevel(0.5f, 1.0f, &level, &balance);
    EXPECT_NEAR(0.0, level, 1e-5);
    EXPECT_FLOAT_EQ(0.5f, balance);
    GainsToBalanceLevel(1.0f, 0.5f, &level, &balance);
    EXPECT_FLOAT_EQ(-0.5f, balance);
    GainsToBalanceLevel(0.0f, 0.0f, &level, &balance);
    EXPECT_EQ(0.0f, balance);

    struct Case {
        float l, r, level, pan;
    };
    // Powers add, so two unity gains give 10*log10(2) = 3.0103 dB, whatever their sign. Silence
    // returns pan 20, outside -1 to 1, but 1e-5 on one side keeps its direction although its level
    // is held at -65.
    const Case cases[] = {{1, 1, 3.0103f, 0}, {1, 0, 0, -1},       {0, 1, 0, 1},
                          {0, 0, -65, 20},    {1e-5f, 0, -65, -1}, {-1, -1, 3.0103f, 0}};
    for (const Case& c : cases) {
        float lv = 0, pan = 0;
        GainPairToLevelPan(c.l, c.r, &lv, &pan);
        EXPECT_NEAR(c.level, lv, 1e-3) << c.l << "/" << c.r;
        EXPECT_NEAR(c.pan, pan, 1e-5) << c.l << "/" << c.r;
    }
}

TEST(LevelMathTest, RoundingAndIntegerParts) {
    EXPECT_EQ(3, RoundAwayFromZero(2.5));
    EXPECT_EQ(-3, RoundAwayFromZero(-2.5));
    EXPECT_EQ(2, RoundAwayFromZero(2.49));
    // Truncation goes toward zero; a floor would give -2.
    EXPECT_EQ(-1, IntPart(-1.9));
    EXPECT_EQ(0, IntPart(-0.4));
    // Values no record should hold saturate instead of being undefined.
    EXPECT_EQ(INT_MAX, IntPart(1e20));
    EXPECT_EQ(INT_MIN, IntPart(-1e20));
    EXPECT_EQ(0, IntPart(std::numeric_limits<double>::quiet_NaN()));
}

}  // namespace
