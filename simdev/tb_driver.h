#pragma once
// The stand-in for the driver of the Brisanta QX+ on Thunderbolt or its PCIe card: what all PCIe
// card drivers answer (CSimPcieCardDriver: 96 level channels per row, data words both ways,
// loopback, registers) and the card serial in registers 0x86 and 0x87. The card has no node
// mixer: its mixer settings arrive as command words (ReceivedWords, LastWords), which the unit
// keeps with its own mix and recorder in the state the DSP units share (CSimDspState); what the
// unit says goes to the mixer with the next word reads.

#include <cstdint>
#include <memory>

#include "simdev/dsp_device_state.h"
#include "simdev/madivx_driver.h"

namespace sv::sim {

class CSimQXpTbDriver final : public CSimPcieCardDriver {
public:
    CSimQXpTbDriver();

    int Request(std::uint32_t code, const std::uint8_t* request, std::uint32_t requestSize,
                std::uint8_t* reply, std::uint32_t replySize,
                std::uint32_t* bytesReturned) override;

    // The unit's own state.
    CSimDspState* DspState() const { return dsp_.get(); }

private:
    int FamilyRegister(std::uint32_t reg, std::uint8_t* value, std::uint32_t* size) override;

    std::unique_ptr<CSimDspState> dsp_;
};

}  // namespace sv::sim
