/*
 * Packs node routes, node gains and mix values into single 32-bit words, and takes apart the mix
 * words the device reports. The packers leave bit 31 clear, so parity can be added to the finished
 * word.
 */
#include "device/families/usb3/usb3_words.h"

#include <bit>

namespace sv {

std::uint32_t Usb3NodeRouteWord(int node, int channel, int kind, int output) {
    if (node < 0 || node >= kUsb3NodePool || channel < 0 || channel > 0xFF || output < 0 ||
        output > 0xFF || kind < 0 || kind > 1) {
        return 0;
    }
    // Node 5, output 2, playback channel 3 gives 0x2005, then 0x200502, and in the end 0x400A0503.
    const auto n = static_cast<std::uint32_t>(node) | 0x2000;
    return (((n << 8) | static_cast<std::uint32_t>(output)) << 9) |
           static_cast<std::uint32_t>(channel) | (kind == 1 ? 0x100u : 0u);
}

std::uint32_t Usb3NodeGainWord(int node, int gain) {
    if (node < 0 || node >= kUsb3NodePool) return 0;
    // The node fits in 12 bits, so it cannot spill into the 0x6000 tag: node 5 puts 0x6005 in the
    // high half.
    return ((static_cast<std::uint32_t>(node) | 0x6000) << 16) | Usb3NodeGainBits(gain);
}

std::uint32_t Usb3MixWord(int channel, int output, int kind, int value) {
    return 0x70000000u | ((static_cast<std::uint32_t>(channel) & 0xFF) << 20) |
           ((static_cast<std::uint32_t>(output) & 0xFF) << 12) | (kind != 0 ? 0x800u : 0u) |
           (static_cast<std::uint32_t>(value) & 0x7FF);
}

bool Usb3HasOddParity(std::uint32_t word) {
    return (std::popcount(word) & 1) != 0;
}

Usb3MixReportResult DecodeUsb3MixReport(std::uint32_t word, Usb3MixReport* out) {
    if (((word >> 28) & 7) != 7) return Usb3MixReportResult::kNotMix;
    const int output = static_cast<int>((word >> 12) & 0xFF);
    // The output is tested first, so an end word counts whatever its channel field holds.
    if (output >= kUsb3MixOutputs) return Usb3MixReportResult::kEnd;
    const int channel = static_cast<int>((word >> 20) & 0xFF);
    if (channel >= kUsb3MixChannels) return Usb3MixReportResult::kIgnored;
    if (out != nullptr) {
        out->channel = channel;
        out->output = output;
        out->kind = static_cast<int>((word >> 11) & 1);
        int value = static_cast<int>(word & 0x7FF);
        // 0x79C is 1948, which becomes -100.
        if ((value & 0x400) != 0) value -= 0x800;  // 11-bit two's complement
        out->value = value;
    }
    return Usb3MixReportResult::kEntry;
}

}  // namespace sv
