#include "views/fader_scales.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/text.h"

namespace {

constexpr FaderScaleGeometry kGeometry[kScaleZooms] = {
    {115, 94, 73, 38, 20, 119},
    {157, 128, 100, 50, 26, 161},
    {232, 190, 148, 76, 40, 237},
};

// One zoom's fader law: dB = slope x + offset at or above the knee, lin x - quad x² - 65 below;
// and its inverse: (dB - offset) / slope from -6 dB up, root - sqrt(a - b dB) below.
struct FaderLaw {
    double slope = 0, offset = 0;
    double lin = 0, quad = 0;
    double root = 0, a = 0, b = 0;
};

constexpr FaderLaw kFaderLaws[kScaleZooms] = {
    {0.2857142857, -26.8571428571, 1.3307240705, 0.0071576013, 92.9588014981, -439.9159056797,
     139.7116104869},
    {0.2068965517, -26.4827586207, 0.9850226402, 0.0039299297, 125.3231871083, -833.834672743,
     254.4574753805},
    {0.1428571429, -27.1428571429, 0.6544401544, 0.001728321, 189.3283019, -1763.54882165,
     578.596226415},
};

// The reverb send fader's law, shaped the same way around its knee at -18 dB.
constexpr FaderLaw kSendLaws[kScaleZooms] = {
    {1.0, -38.0, 3.7, 0.0675, 27.4074074, -211.79698, 14.8148148},
    {0.75, -37.5, 2.8653846154, 0.0406804734, 35.2181818182, -357.4978512397, 24.5818181818},
    {0.5, -38.0, 1.85, 0.016875, 54.8148148148, -847.1879286694, 59.2592592593},
};

constexpr double kFaderKneeDb = -6.0;
constexpr double kSendKneeDb = -18.0;

bool ValidZoom(int zoom) {
    return zoom >= 0 && zoom < kScaleZooms;
}

// A position from a caller, limited to the track; not a number counts as the bottom.
double OnTrack(double position, int top) {
    if (std::isnan(position)) return 0.0;
    return std::clamp(position, 0.0, static_cast<double>(top));
}

double Forward(const FaderLaw& law, double x, int knee) {
    if (x >= knee) return law.slope * x + law.offset;
    return law.lin * x - law.quad * x * x + kFaderBottomDb;
}

// The inverse law for dB above silence; the caller limits the result.
double Inverse(const FaderLaw& law, double dB, double kneeDb) {
    if (dB >= kneeDb) return (dB - law.offset) / law.slope;
    return law.root - std::sqrt(std::max(0.0, law.a - law.b * dB));
}

// Writes text into buffer (cut to size) unless the buffer holds that already; 1 when it changed.
int ReplaceText(char* buffer, std::size_t size, const char* text) {
    if (buffer == nullptr || size == 0) return 0;
    const std::size_t n = std::min(std::strlen(text), size - 1);
    if (std::strncmp(buffer, text, n) == 0 && buffer[n] == '\0') return 0;
    sv::CopyText(buffer, size, text);
    return 1;
}

// The number after a pan letter (read as a C integer: leading blanks and a sign allowed, the
// first non-digit ends it): 1..100, or 0 when there is none or it is out of range.
int PanPercent(const char* afterLetter) {
    char* end = nullptr;
    const long n = std::strtol(afterLetter, &end, 10);
    if (end == afterLetter) return 0;
    return n >= 1 && n <= 100 ? static_cast<int>(n) : 0;
}

}  // namespace

const FaderScaleGeometry* GetFaderScale(int zoom) {
    return ValidZoom(zoom) ? &kGeometry[zoom] : nullptr;
}

float FaderToDb(double position, int noOff, int zoom) {
    if (!ValidZoom(zoom)) return noOff != 0 ? kFaderBottomDb : kGainOffDb;
    const FaderScaleGeometry& g = kGeometry[zoom];
    const double x = OnTrack(position, g.faderMax);
    if (x < 0.5 && noOff == 0) return kGainOffDb;
    double dB = Forward(kFaderLaws[zoom], x, g.faderKnee);
    if (std::fabs(dB) < 0.05) dB = 0.0;
    return static_cast<float>(dB);
}

double DbToFader(double dB, int floorMode, int zoom) {
    if (!ValidZoom(zoom)) return 0.0;
    const double floor = floorMode != 0 ? kMeterFloorPosition : 0.0;
    // NaN from a device reads as silence, like "off".
    if (std::isnan(dB) || dB <= kSilenceDb) return floor;
    const FaderScaleGeometry& g = kGeometry[zoom];
    const double top = floorMode != 0 ? g.meterTop : g.faderMax;
    return std::clamp(Inverse(kFaderLaws[zoom], dB, kFaderKneeDb), floor, top);
}

float SendToDb(double position, int outputStrip, int zoom) {
    if (!ValidZoom(zoom)) return outputStrip != 0 ? kFaderBottomDb : kGainOffDb;
    const FaderScaleGeometry& g = kGeometry[zoom];
    const double c = OnTrack(position, g.sendMax);
    if (c < 0.5) return outputStrip != 0 ? kFaderBottomDb : kGainOffDb;
    return static_cast<float>(Forward(kSendLaws[zoom], c, g.sendKnee));
}

double DbToSend(double dB, int zoom) {
    if (!ValidZoom(zoom) || std::isnan(dB)) return 0.0;
    return std::clamp(Inverse(kSendLaws[zoom], dB, kSendKneeDb), 0.0,
                      static_cast<double>(kGeometry[zoom].sendMax));
}

void FormatPan(double value, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return;
    if (value > 0.005)
        std::snprintf(out, size, "R%1.0f", value * 100.0);
    else if (value < -0.005)
        std::snprintf(out, size, "L%1.0f", value * -100.0);
    else
        sv::CopyText(out, size, "0");
}

int FormatLevel(double dB, int over, char* buffer, std::size_t size) {
    if (std::isnan(dB)) dB = kGainOffDb;  // a device's NaN reads as no signal
    char text[32];
    std::snprintf(text, sizeof(text), dB > -99.8 ? "%1.1f" : "%1.0f", dB);
    if (over != 0) sv::CopyText(text, "OVR");
    if (dB < -144.0) sv::CopyText(text, "UFL");
    return ReplaceText(buffer, size, text);
}

int ReadTypedPan(const char* text, double* value) {
    if (text == nullptr || value == nullptr) return 0;
    const char* letter = std::strchr(text, 'L');
    if (letter == nullptr) letter = std::strchr(text, 'l');
    double sign = -1.0;
    if (letter == nullptr) {
        letter = std::strchr(text, 'R');
        if (letter == nullptr) letter = std::strchr(text, 'r');
        sign = 1.0;
    }
    if (letter != nullptr) {
        const int n = PanPercent(letter + 1);
        if (n == 0) return 0;
        *value = sign * n / 100.0;
        return 1;
    }
    if (std::strcmp(text, "0") == 0 || std::strcmp(text, "c") == 0 || std::strcmp(text, "C") == 0) {
        *value = 0.0;
        return 1;
    }
    return 0;
}
