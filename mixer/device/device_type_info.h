// Fixed knowledge of the thirty device types: names, effects processor, channel counts per row
// and speed, the mapping between mixer and driver channels, default main outputs and the
// hardware controls of each channel.
//
// Conventions shared by every operation:
// - type is the device type 1..30; row is 0 inputs, 1 playbacks, 2 outputs; rate is the
//   sample-rate index 0..8, whose speed (rate / 3) is 0 single, 1 double, 2 quad.
// - Channels count from 0; stereo pairs are channels 2p and 2p + 1.
// - Types 7, 8, 9 and 30 are the MADI types: they have no pair map, their mixer and driver
//   channels are the same.
// - A type outside 1..30 has the 64-channel layout of types 20 and 21.
// - Every lookup checks its arguments: a bad row, rate or channel answers 0 for counts, flags and
//   feature bits and -1 for channel numbers. Nothing throws.
#pragma once

#include <cstddef>

// Size of the name buffers the callers hand to GetTypeName; the longest name has 14 characters.
inline constexpr int kTypeNameMax = 32;

class CDeviceTypeInfo {
public:
    CDeviceTypeInfo() = default;
    ~CDeviceTypeInfo() = default;

    // Variant 0 display name, 1 the key written into files, 2 and 3 the names of the PCIe forms
    // (the key for types without such forms). Copies at most outSize - 1 characters and always
    // terminates. Returns 1, or 0 with out untouched for an unknown type or variant, a null out
    // or an outSize of 0.
    int GetTypeName(int type, char* out, int variant,
                    std::size_t outSize = static_cast<std::size_t>(kTypeNameMax)) const;
    // The first type (in type order) whose name of any variant occurs in text, 0 when none. The
    // names of types 6, 28 and 27 contain those of types 3, 4 and 5 and win over them.
    int GetTypeFromName(const char* text) const;

    int HasFx(int type) const;

    // Size of the model's per-row arrays.
    int GetMaxChannels(int type, int row) const;
    // Channels at the rate's speed; even. Some channels below the count may not exist
    // (ChannelExists).
    int GetChannelCount(int type, int row, int rate) const;
    // Driver channel of a mixer channel; -1 when absent at that speed, above 111, or for a MADI
    // type.
    int GetHardwareChannel(int type, int channel, int row, int rate) const;
    // Mixer channel of a driver channel, -1 when none; the MADI types answer the driver channel.
    int GetChannelFromHardware(int type, int hardwareChannel, int row, int rate) const;
    int ChannelExists(int type, int row, int rate, int channel) const;

    // Any non-zero alternative selects the alternative default.
    int IsDefaultMainOut(int type, int output, int alternative) const;
    // Bit set of the hardware controls of a channel: 0x100 equaliser, 0x200 dynamics; the other
    // bits belong to the channel panels. Only type 3 inputs 2 and 3 depend on the variant.
    int GetChannelFeatures(int type, int row, int channel, int variant) const;
    // Strip index -> channel for the strip variant 0 of types 5, 7 and 8, which leave out two
    // channels; unchanged otherwise.
    int MapStripChannel(int type, int variant, int index) const;
    // For aux kind 1: the feature bits of channel within digital port group port (its first four
    // channels and its next four differ); 0 otherwise.
    int GetAuxChannelFeatures(int type, int auxKind, int port, int channel) const;

private:
    // First input channel of a digital port group, -1 when the type has no such group.
    int DigitalPortFirstChannel(int type, int port) const;
};

extern CDeviceTypeInfo g_DeviceTypeInfo;
