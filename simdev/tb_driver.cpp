#include "simdev/tb_driver.h"

#include <cstring>

#include "device/families/thunderbolt/card_io_qxptb.h"

namespace sv::sim {

namespace {

// The information register of the card: its firmware's model bits.
constexpr std::uint32_t kInfoRegister = 0x1C000028;

}  // namespace

CSimQXpTbDriver::CSimQXpTbDriver() : CSimPcieCardDriver(kQXpTbLevelChannels, kInfoRegister) {}

int CSimQXpTbDriver::FamilyRegister(std::uint32_t reg, std::uint8_t* value, std::uint32_t* size) {
    for (int i = 0; i < 2; ++i) {
        if (reg == kQXpTbSerialRegisters[i]) {
            std::memcpy(value, Serial().data() + i * 4, 4);
            *size = 4;
            return 1;
        }
    }
    return 0;
}

}  // namespace sv::sim
