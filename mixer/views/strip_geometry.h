#pragma once
// The geometry of the channel strip at the three zoom sets: the per-zoom constants the strip's
// scales and meters depend on, and the places of its parts. The strip's layout and the skin
// generator (which paints the strip backgrounds with their wells and tick marks) both read it,
// so the artwork and the controls cannot drift apart. Header only, standard C++: it builds in
// every tree and in the host tools.
//
// Places are designed at zoom 0 (100 %) and scaled by the zoom's factor; the parts that carry a
// scale (fader, meters, reverb fader) are placed from the per-zoom constants instead, so that a
// fader position p and a meter value p + offset always meet at the same pixel row:
// track bottom - p.

#include <cmath>

namespace sv::strip {

inline constexpr int kZooms = 3;
inline constexpr double kScale[kZooms] = {1.0, 1.35, 2.0};

inline int Scaled(int zoom, double v) {
    return static_cast<int>(std::lround(v * kScale[zoom < 0 || zoom >= kZooms ? 0 : zoom]));
}

struct ZoomGeometry {
    int fullWidth;
    int narrowWidth;
    int panelOverlap;
    int faderMax;
    int faderZero;
    int faderKnob;
    int meterOffset;
    int barMax;     // one level bar
    int barMaxTwo;  // a level bar beside its gain-reduction bar
    int grMax;      // gain-reduction bar
    int grRest;     // its rest position (no reduction)
    int monoTextWidth;
    int reverbMax;
    int reverbKnob;
    int allSubmixesFxY;  // "All Submixes" on strips of devices with effects
    int trackX;
    int trackWidth;
    int trackBottom;
    int trackHeight;
    int heightInPb;  // input and playback strips
    int heightOut;   // output strips
    int fontHeight;
};

inline constexpr ZoomGeometry kGeometry[kZooms] = {
    {60, 24, 0, 115, 94, 22, 8, 119, 127, 127, 103, 44, 38, 16, 143, 20, 5, 213, 118, 261, 251, 10},
    {80, 33, 0,  157, 128, 29, 9,   160, 170, 170, 138,
     60, 50, 19, 192, 27,  5,  289, 160, 352, 337, 13},
    {119, 47, 1,  232, 190, 42, 15,  238, 252, 252, 206,
     88,  76, 29, 285, 40,  6,  428, 235, 522, 503, 20},
};

inline const ZoomGeometry& Geometry(int zoom) {
    return kGeometry[zoom < 0 || zoom >= kZooms ? 0 : zoom];
}

// Design places at zoom 0 (x, y, w, h). Rows below the fader are placed from the track bottom.
struct Box {
    double x, y, w, h;
};
inline constexpr Box kNameWell{2, 1, 56, 12};
inline constexpr Box kFunctionRow{2, 15, 13, 12};  // first of three buttons, 14 apart
inline constexpr double kFunctionPitch = 14;
inline constexpr Box kWidthButton{46, 15, 12, 12};
inline constexpr Box kPanKnob{5, 29, 15, 15};
inline constexpr Box kPanText{22, 32, 34, 10};
inline constexpr Box kPanWell{21, 31, 36, 12};
inline constexpr Box kMuteButton{3, 47, 26, 15};
inline constexpr Box kSoloButton{31, 47, 26, 15};
inline constexpr double kNarrowButtonWidth = 22;
inline constexpr double kFaderX = 15;
inline constexpr double kLeftColumnX = 1;
inline constexpr double kMeterX = 32;  // first meter column of a full strip
inline constexpr double kMeterPitch = 8;
inline constexpr double kMeterPitchTwo = 7;
// Rows below the track bottom: fader value, level texts, routing menu.
inline constexpr double kGainRowBelow = 13;
inline constexpr double kLevelRowBelow = 26;
inline constexpr double kRoutingRowBelow = 37;

// The strip backgrounds: the full strip from x 0, the narrow strip right of it; output strips
// have the selected pair of backgrounds left and the unselected pair right (at the half width of
// the output bitmap).
inline int NarrowBackgroundX(int zoom) {
    return Geometry(zoom).fullWidth;
}

}  // namespace sv::strip
