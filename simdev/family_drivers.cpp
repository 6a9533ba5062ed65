#include "simdev/sim_transport.h"

namespace sv::sim {

// Each family's simulated driver is added here as the family's device object arrives; until
// then a device of that family enumerates but fails every request, as a device whose driver
// does not answer.
std::unique_ptr<CSimDriver> CreateFamilyDriver(int, int) {
    return nullptr;
}

}  // namespace sv::sim
