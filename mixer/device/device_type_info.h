// Fixed knowledge of the thirty device types: names, effects processor, channel counts per row
// and speed, the mapping between mixer and driver channels, default main outputs, the hardware
// controls of each channel, and the hardware's own texts: channel and pair labels, digital port
// groups and MIDI port names (channel_labels.cpp).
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
#include <cstdint>

// g_SeparateMadiPorts: 1 counts MADI channels per MADI port in the labels ("M2-5") instead of
// through all ports ("69").
#include "base/preference_globals.h"

// Size of the name buffers the callers hand to GetTypeName; the longest name has 14 characters.
inline constexpr int kTypeNameMax = 32;

// Buffer sizes, terminator included, of the hardware texts. Long labels have at most 11
// characters; short labels are meant for 6-character places, but the MADI numbering of pairs
// ("191/192", "M3-63/64") is longer, so both forms take a buffer of this size.
inline constexpr std::size_t kChannelLabelSize = 12;
inline constexpr std::size_t kDigitalPortNameSize = 12;
inline constexpr std::size_t kMidiPortNameSize = 30;
inline constexpr std::size_t kOutputPairNameSize = 30;
// A device has at most this many digital port groups (8 channels each).
inline constexpr int kDigitalPortCount = 8;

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

    // Labels and names (channel_labels.cpp). Each writes into out at most outSize - 1 characters
    // and always terminates when outSize is not 0; a label that does not fit is cut and still
    // counts as given. When an operation answers 0, out holds an empty text.

    // Hardware label of a channel: long (at most 11 characters) or, with shortForm non-zero, the
    // short form for narrow places. Inputs have their own labels; playbacks and outputs share
    // theirs. 1 with the label, which may be empty where the hardware names no channel; 0 for
    // an unknown type, a channel of 200 or above, or one that does not exist at that rate.
    int GetChannelLabel(int type, int row, int rate, int channel, char* out, std::size_t outSize,
                        int shortForm) const;
    // The same for the stereo pair that starts at channel (an odd channel names its pair).
    int GetPairLabel(int type, int row, int rate, int channel, char* out, std::size_t outSize,
                     int shortForm) const;
    // Name of digital port group port (0..7), such as "ADAT 9-16"; 1, or 0 when the type or
    // port is out of range or the type has no such group.
    int GetDigitalPortName(int type, int port, char* out, std::size_t outSize) const;
    // First input channel of digital port group port, -1 when absent or out of range.
    int GetDigitalPortFirstChannel(int type, int port) const;
    // Name of the device's first MIDI port, or with second non-zero its second; empty when the
    // device has no such port. 1 for types 1..30, 0 otherwise.
    int GetMidiPortName(int type, char* out, std::size_t outSize, int second) const;
    // Lists the output pairs that exist at rate among the first pairs the device offers as main
    // outputs (how many depends on type and firmwareVersion): the long label of each in names
    // and its pair number in pairIndex, packed from entry 0. Stops after capacity entries.
    // Returns the number written.
    int BuildOutputPairList(int type, char (*names)[kOutputPairNameSize], std::uint16_t* pairIndex,
                            int capacity, int rate, int firmwareVersion) const;

    template <std::size_t N>
    int GetChannelLabel(int type, int row, int rate, int channel, char (&out)[N],
                        int shortForm) const {
        return GetChannelLabel(type, row, rate, channel, out, N, shortForm);
    }
    template <std::size_t N>
    int GetPairLabel(int type, int row, int rate, int channel, char (&out)[N],
                     int shortForm) const {
        return GetPairLabel(type, row, rate, channel, out, N, shortForm);
    }
    template <std::size_t N>
    int GetDigitalPortName(int type, int port, char (&out)[N]) const {
        return GetDigitalPortName(type, port, out, N);
    }
    template <std::size_t N>
    int GetMidiPortName(int type, char (&out)[N], int second) const {
        return GetMidiPortName(type, out, N, second);
    }
    template <std::size_t N>
    int BuildOutputPairList(int type, char (&names)[N][kOutputPairNameSize],
                            std::uint16_t (&pairIndex)[N], int rate, int firmwareVersion) const {
        return BuildOutputPairList(type, names, pairIndex, static_cast<int>(N), rate,
                                   firmwareVersion);
    }
};

extern CDeviceTypeInfo g_DeviceTypeInfo;
