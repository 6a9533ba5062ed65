/*
 * Converts mixer levels between dB and linear gain, splits a level over two sides, and recovers
 * level and position from two side gains. The functions keep no state and can be called in any
 * order. Both splitting laws take their gain from DbToGain, so they share its floor and ceiling.
 * Their inverses report silence differently: -300 dB from one, -65 dB with the marker pan from the
 * other.
 */
#include "model/level_math.h"

#include <algorithm>
#include <climits>
#include <cmath>

int RoundAwayFromZero(double x) {
    return IntPart(x > 0 ? x + 0.5 : x - 0.5);
}

int IntPart(double value) {
    // NaN fails both range comparisons below and would reach the cast, which is undefined for it.
    if (std::isnan(value)) return 0;
    if (value >= static_cast<double>(INT_MAX)) return INT_MAX;
    if (value <= static_cast<double>(INT_MIN)) return INT_MIN;
    return static_cast<int>(value);
}

float DbToGain(float dB) {
    if (dB >= 6.0f) return 2.0f;
    if (dB <= -65.0f) return 0.0f;
    return static_cast<float>(std::pow(10.0, dB * 0.05));
}

double LinearToDb(double gain) {
    return gain > 0 ? 20.0 * std::log10(gain) : -300.0;
}

int PanLaw(float dB, float pan, float* left, float* right) {
    constexpr double kQuarterPi = 0.78539815;
    const float g = DbToGain(dB);
    if (left != nullptr) *left = static_cast<float>(g * std::sin((1.0 - pan) * kQuarterPi));
    if (right != nullptr) *right = static_cast<float>(g * std::sin((pan + 1.0) * kQuarterPi));
    return 1;
}

// At 0 dB and balance 0.5 the left gain is 0.5 and the right stays 1.
void BalanceLaw(float dB, float balance, float* left, float* right) {
    const float g = DbToGain(dB);
    if (left != nullptr) *left = g * std::min(1.0f, 1.0f - balance);
    if (right != nullptr) *right = g * std::min(1.0f, 1.0f + balance);
}

void GainsToBalanceLevel(float a, float b, float* levelDb, float* balance) {
    float level = static_cast<float>(LinearToDb(std::max(a, b)));
    float bal = 0.0f;
    // Two silent sides must not reach the division b >= a would choose, which would be 0 / 0.
    if (a <= 0 && b <= 0) {
        bal = 0.0f;
    } else if (b >= a) {
        bal = 1.0f - a / b;
    } else {
        bal = b / a - 1.0f;
    }
    if (levelDb != nullptr) *levelDb = level;
    if (balance != nullptr) *balance = bal;
}

namespace {

float LevelOf(double gain) {
    if (gain <= 0) return -65.0f;
    const double dB = 20.0 * std::log10(gain);
    return dB >= -65.0 ? static_cast<float>(dB) : -65.0f;
}

}  // namespace

void GainPairToLevelPan(float gainL, float gainR, float* levelDb, float* pan) {
    const float l = std::fabs(gainL);
    const float r = std::fabs(gainR);
    float level = -65.0f;
    float p = kNoPanMarker;
    if (l > 0 && r > 0) {
        const double angle = std::atan2(l, r);
        // The factor is 4/pi: equal gains give an angle of pi/4 and so pan 0.
        p = static_cast<float>(1.0 - angle * 1.2732395f);
        const double a2 = (1.0 - p) * 0.78539819f;
        level = LevelOf(l / std::sin(a2));
    } else if (l > 0) {
        level = LevelOf(l);
        p = -1.0f;
    } else if (r > 0) {
        level = LevelOf(r);
        p = 1.0f;
    }
    if (levelDb != nullptr) *levelDb = level;
    if (pan != nullptr) *pan = p;
}
