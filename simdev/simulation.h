#pragma once
// Choosing the simulated devices at start: SONVISTA_SIMULATE holds a comma-separated list of
// device types, each optionally with ":variant" (the connection variant, 0 or 1), for example
// "5,3,28:1".

#include <cstdio>

#include "base/function_ref.h"
#include "simdev/sim_transport.h"

namespace sv::sim {

constexpr const char* kSimulateVariable = "SONVISTA_SIMULATE";
// When set, the simulated drivers write the mix gains they received to this file as the program
// ends, in the lines svremote --print-gains lists ("gain DEVICE cell N GAIN", "gain DEVICE output
// N GAIN" and the families' own kinds; 32768 = unity), DEVICE being the device's place in
// SONVISTA_SIMULATE.
constexpr const char* kGainsFileVariable = "SONVISTA_SIM_GAINS_FILE";

struct SimEntry {
    int type = 0;
    int variant = 0;
};

// Parses a list into at most maxEntries entries and returns how many it stored. Each entry that
// is not a device type 1..30 with an optional variant 0 or 1, and each entry beyond maxEntries,
// is described through report and skipped. Blanks around entries and empty entries are
// allowed.
int ParseSimulateList(const char* text, SimEntry* out, int maxEntries,
                      FunctionRef<void(const char* message)> report);

// Writes the gain lines above for every simulated device of transport.
void PrintReceivedGains(const CSimTransport& transport, std::FILE* out);

// When SONVISTA_SIMULATE is set, builds the simulated devices it names, makes them the device
// transport and returns their transport; reports bad entries, and devices whose family has no
// simulated driver yet, on standard error. With SONVISTA_SIM_GAINS_FILE set, the gains are
// written there at exit. Returns null when the variable is not set.
CSimTransport* InstallSimulationFromEnvironment();

}  // namespace sv::sim
