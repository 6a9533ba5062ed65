#pragma once
// One palette for the whole skin: dark anodised panels, near-black displays, and a few signal
// colours used the same way everywhere (red mute, amber solo and values, green signal).

#include "canvas.h"
#include "ui/skin_table.h"

namespace skingen {

inline constexpr Rgb kPanelTop{46, 49, 54};
inline constexpr Rgb kPanelBottom{33, 35, 39};
inline constexpr Rgb kPanelEdgeLight{70, 74, 80};
inline constexpr Rgb kPanelEdgeDark{14, 15, 17};
inline constexpr Rgb kGroove{22, 24, 27};
inline constexpr Rgb kDisplay{13, 15, 17};
inline constexpr Rgb kButtonOff{58, 61, 66};
inline constexpr Rgb kTick{120, 126, 134};

inline constexpr Rgb kRed{226, 70, 60};
inline constexpr Rgb kAmber{255, 180, 60};
inline constexpr Rgb kGreen{95, 220, 120};
inline constexpr Rgb kBlue{74, 163, 255};
inline constexpr Rgb kWhite{232, 234, 236};
inline constexpr Rgb kGrey{138, 144, 150};

// The lit colours of button columns, in turn.
inline constexpr Rgb kButtonLit[6] = {kRed, kAmber, kGreen, kBlue, kWhite, {190, 120, 255}};

inline constexpr Rgb kAlphaFontColours[sv::kAlphaFontRows] = {kWhite, kGrey, kAmber, kGreen, kRed};

struct FontColours {
    Rgb fore;
    Rgb back;
};
inline constexpr FontColours kOpaqueFontColours[sv::kOpaqueFontRows] = {
    {kWhite, kDisplay},     {kGrey, kDisplay},
    {kAmber, kDisplay},     {kGreen, kDisplay},
    {kRed, kDisplay},       {kWhite, {40, 43, 47}},
    {kGrey, {40, 43, 47}},  {kAmber, {40, 43, 47}},
    {kGreen, {40, 43, 47}}, {{16, 16, 16}, {150, 155, 160}},
};

}  // namespace skingen
