/*
 * Packs a crosspoint and its gain into one word; bit 31 is left to the queue's Push.
 */
#include "device/command_words.h"

namespace sv {

std::uint32_t MatrixGainWord(int source, int kind, int output, int gain, int rowWidth) {
    if (source < 0 || source >= rowWidth || (kind != 0 && kind != 1) || output < 0) return 0;
    const long long cell = source + static_cast<long long>(rowWidth) * (kind + 2LL * output);
    if (cell > 0x3FFF) return 0;
    std::uint32_t coarse = 0;
    if (gain < -16384 || gain > 16383) {
        // Unity, 32768, becomes 4096 and fills the low half as 0x9000.
        gain >>= 3;  // arithmetic: keeps the sign
        coarse = 0x8000;
    }
    return 0x40000000u | (static_cast<std::uint32_t>(cell) << 16) | coarse |
           (static_cast<std::uint32_t>(gain) & 0x7FFF);
}

}  // namespace sv
