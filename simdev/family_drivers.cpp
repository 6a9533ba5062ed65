#include "simdev/firewire_driver.h"
#include "simdev/madivx_driver.h"
#include "simdev/pci_driver.h"
#include "simdev/sim_transport.h"
#include "simdev/tb_driver.h"
#include "simdev/usb2_driver.h"
#include "simdev/usb3_driver.h"

namespace sv::sim {

// Each family's simulated driver is added here as the family's device object arrives; until
// then a device of that family enumerates but fails every request, as a device whose driver
// does not answer.
std::unique_ptr<CSimDriver> CreateFamilyDriver(int type, int variant) {
    switch (FamilyOf(type, variant)) {
        case Family::kUsb2: return std::make_unique<CSimUsb2Driver>(type);
        case Family::kFireWire: return std::make_unique<CSimFireWireDriver>(type);
        case Family::kUsb3: return std::make_unique<CSimUsb3Driver>(type, variant);
        case Family::kPcieMadi: return std::make_unique<CSimMadiVxDriver>(type);
        case Family::kThunderbolt: return std::make_unique<CSimQXpTbDriver>();
        case Family::kPci: return std::make_unique<CSimPciDriver>(type);
        default: return nullptr;
    }
}

}  // namespace sv::sim
