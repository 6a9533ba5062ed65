#pragma once
// CZNTXDevSettings: the model group of the ZNTX PCI and PCIe cards, device types 11 to 26. Their
// hardware mixer is a matrix of crosspoint gains without output gains or effects: the outputs'
// own levels travel inside the crosspoints. The group writes the crosspoints that changed and
// the outputs' loopback switches.
//
// Threads: everything here runs on the device tick under the model's lock.

#include <array>
#include <cstdint>

#include "model/dev_settings.h"

class CZNTXDevSettings : public CDevSettings {
public:
    static constexpr int kShadowChannels = 64;
    // "Not sent yet": no gain word a crosspoint can have.
    static constexpr std::int32_t kUnsentWord = 0x7F7F7F7F;

    CZNTXDevSettings() = default;
    ~CZNTXDevSettings() override;

    void InitDevice() override;
    void InvalidateMixCache() override;
    void FlushToDevice(int fullPass, std::uint32_t muteMask) override;
    int SetMatrixGain(int channel, int kind, int output, float gain, float level,
                      float pan) override;
    int InitTypeDefaults(int deviceType, int flag) override;

    // The feature bits the group adds for a card type.
    static std::uint32_t FeatureBitsOf(int deviceType);
    // The last gain word sent for a crosspoint; kUnsentWord before the first.
    std::int32_t CrosspointShadow(int kind, int channel, int output) const;

private:
    void FillShadow(std::int32_t word);

    // [kind][channel][output]
    std::array<std::array<std::array<std::int32_t, kShadowChannels>, kShadowChannels>, 2>
        gainShadow_{};
};
