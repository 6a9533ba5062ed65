#pragma once
// The records the device objects fill with raw levels, and the channel runs they report.

#include <cstdint>

namespace sv {

// Level rows: 0 inputs, 1 playbacks, 2 outputs, 3 alternative inputs, 4 alternative outputs.
constexpr int kMeterRows = 5;
constexpr int kMeterChannelsPerRow = 200;

// One channel of one row. A device object writes only the first three fields (mean square, peak,
// over bits); the model derives the rest every tick.
struct LevelMeter {
    double meanSquare = 0.0;
    double peak = 0.0;
    std::int32_t overCount = 0;
    double rms = 0.0;
    double fallingPeak = 0.0;
    double heldPeak = 0.0;
    double holdLeft = 0.0;
    double overLeft = 0.0;
    double peakDb = -150.0;
    double holdDb = -150.0;
    double rmsDb = -150.0;
};

// A run of usable channels of one row; end is one past the last channel.
struct ChannelRange {
    int first = 0;
    int end = 0;
};

}  // namespace sv
