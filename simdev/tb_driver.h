#pragma once
// The stand-in for the driver of the Brisanta QX+ on Thunderbolt or its PCIe card: what all PCIe
// card drivers answer (CSimPcieCardDriver: 96 level channels per row, data words both ways,
// loopback, registers) and the card serial in registers 0x86 and 0x87. The card has no node
// mixer: its mixer settings arrive as command words (ReceivedWords, LastWords).

#include "simdev/madivx_driver.h"

namespace sv::sim {

class CSimQXpTbDriver final : public CSimPcieCardDriver {
public:
    CSimQXpTbDriver();

private:
    int FamilyRegister(std::uint32_t reg, std::uint8_t* value, std::uint32_t* size) override;
};

}  // namespace sv::sim
