#pragma once
// The small numeric helpers of the mixer: dB and linear gains, the pan and balance laws and their
// inverses, and rounding. The model, the engine and the views share them, so their exact
// constants (single-precision pi/4, the 6 dB ceiling) are part of the behaviour.

#include <cstdint>

// Half away from zero, then truncation toward zero.
int RoundAwayFromZero(double x);
// 2.0 from 6 dB up (not 10^(6/20)); 0 at or below -65 dB.
float DbToGain(float dB);
// -300 for a gain of 0 or less.
double LinearToDb(double gain);
// Constant-power pan: -1 left .. +1 right. Returns 1.
int PanLaw(float dB, float pan, float* left, float* right);
// Linear balance: the far side is attenuated, the near side stays at full level.
void BalanceLaw(float dB, float balance, float* left, float* right);
// Inverse of the balance law for two side gains.
void GainsToBalanceLevel(float a, float b, float* levelDb, float* balance);
// Inverse of the constant-power pan law. Two zero gains give -65 dB and pan 20, a marker outside
// -1..+1 that callers test for.
void GainPairToLevelPan(float gainL, float gainR, float* levelDb, float* pan);
inline constexpr float kNoPanMarker = 20.0f;

// The integer part of a value held in a float record (channel numbers, group bits), truncated
// toward zero. A value beyond the int range or not a number, which no caller should store but a
// record from outside may hold, saturates (NaN gives 0) instead of being undefined.
int IntPart(double value);
