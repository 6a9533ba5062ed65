#pragma once
// The scales of the channel strip: fader positions (pixels along the fader track) to gains in dB
// and back, the same inverse law for every level meter and gain-reduction bar, the law of the
// small reverb send fader, and the texts of pan and level values with the rule that reads a typed
// pan text. Each zoom index (0, 1, 2: the three skin sizes) has its own law, because the fader is
// longer at a larger skin. The strip's operations of the same names forward here; the arithmetic
// is standard C++ so that it builds and is tested in every tree.
//
// Values from outside the scale (NaN from a device, -300 dB "off", levels far below the fader's
// bottom or above its top, positions beyond the track) map to the scale's ends, so a caller never
// gets a position outside the track or a text longer than its buffer.

#include <cstddef>

inline constexpr int kScaleZooms = 3;
// A send or fader at the bottom: the channel does not reach the output.
inline constexpr float kGainOffDb = -300.0f;
// The bottom of the fader's working range.
inline constexpr float kFaderBottomDb = -65.0f;
// Levels at or below this count as silence.
inline constexpr double kSilenceDb = -100.0;
// Where silence sits on a meter (floor mode): below the bar's bottom, so nothing is lit.
inline constexpr double kMeterFloorPosition = -20.0;

// Text buffers of the strip.
inline constexpr std::size_t kPanTextSize = 30;
inline constexpr std::size_t kLevelTextSize = 20;

// The positions of one zoom's scales, in pixels from the bottom of the track.
struct FaderScaleGeometry {
    int faderMax = 0;   // +6 dB
    int faderZero = 0;  // 0 dB
    int faderKnee = 0;  // where the law turns from linear in dB (above) to quadratic: about -6 dB
    int sendMax = 0;    // reverb send fader: 0 dB
    int sendKnee = 0;   // reverb send fader: -18 dB
    // The highest position a meter of the strip shows (its tallest bar less the meter offset);
    // a meter position above it would only be cut by the bar.
    int meterTop = 0;
};

// The geometry of zoom 0..2; null for any other zoom.
const FaderScaleGeometry* GetFaderScale(int zoom);

// Fader position to dB. Positions below 0.5 are "off" (-300 dB) unless noOff is set (a channel's
// own fader never switches the channel off); results within 0.05 of 0 dB are 0. An unknown zoom
// gives the bottom of the scale.
float FaderToDb(double position, int noOff, int zoom);
// dB to fader position. Silence (at or below -100 dB, or not a number) gives 0, or -20 with
// floorMode (meters: silence falls below the bar). Results stay between that floor and the
// fader's top (floorMode: the meters' top). An unknown zoom gives 0.
double DbToFader(double dB, int floorMode, int zoom);

// Reverb send fader position to dB; below 0.5 -65 dB on output strips, else -300 (off).
float SendToDb(double position, int outputStrip, int zoom);
// dB to reverb send fader position, between 0 and the send fader's top.
double DbToSend(double dB, int zoom);

// The pan text of a pan value: "R<n>", "L<n>" (n = percent) or "0", cut to size.
void FormatPan(double value, char* out, std::size_t size);
template <std::size_t N>
void FormatPan(double value, char (&out)[N]) {
    FormatPan(value, out, N);
}

// The level text of a meter level: one decimal above -99.8 dB, none below; "OVR" with the over
// flag and "UFL" below -144 dB (which wins). The buffer is rewritten only when the text differs;
// returns 1 when it was.
int FormatLevel(double dB, int over, char* buffer, std::size_t size);
template <std::size_t N>
int FormatLevel(double dB, int over, char (&buffer)[N]) {
    return FormatLevel(dB, over, buffer, N);
}

// Reads a typed pan text: "L<n>" (or "l<n>") gives -n/100, else "R<n>" (or "r<n>") n/100, with n
// the number right after the first such letter, 1..100; exactly "0", "c" or "C" give 0. Returns 1
// and the value, or 0 when the text is refused (the caller restores the old text).
int ReadTypedPan(const char* text, double* value);
