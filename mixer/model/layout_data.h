#pragma once
// One row of the channel layout list that the channel layout dialog shows and hands back: a
// visible channel of one section with its labels, names and layout switches.

#include <cstdint>

inline constexpr int kLayoutTextSize = 20;
// At most this many channel entries are read back from a list, besides its end entry.
inline constexpr int kChannelLayoutListMax = 200;

struct ChannelLayoutEntry {
    // Channel in the section (the even channel of a stereo pair); -1 ends the list.
    std::int32_t channel = -1;
    std::int32_t stereo = 0;
    char label[kLayoutTextSize] = {};
    char name[kLayoutTextSize] = {};
    // Exists at the current sample rate and lies in an active range of the device.
    std::int32_t active = 0;
    // Sources: any send above -65 dB; outputs: own level and some send into it above -65 dB.
    std::int32_t routed = 0;
    std::int32_t hidden = 0;
    std::uint8_t remoteControls = 0;
    // Kept by the dialog; the model does not read it.
    std::int32_t selected = 0;
    std::int32_t nameChanged = 0;
};
static_assert(sizeof(ChannelLayoutEntry) == 72, "the list entry keeps its fixed layout");
