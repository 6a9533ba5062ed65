/*
 * Turns a device list from an environment variable into a simulated transport and, on request,
 * writes the gains its drivers received to a file at exit. The list is parsed into type and
 * variant pairs, each pair becomes a device, and the filled transport is then installed for the
 * rest of the program. The exit handler finds the same transport through a file-level pointer and
 * prints the gains family by family.
 */
#include "simdev/simulation.h"

#include "device/families/usb3/usb3_words.h"
#include "simdev/firewire_driver.h"
#include "simdev/madivx_driver.h"
#include "simdev/pci_driver.h"
#include "simdev/usb2_driver.h"
#include "simdev/usb3_driver.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sv::sim {
namespace {

bool IsBlank(char c) {
    return c == ' ' || c == '\t';
}

// Reads a decimal number of at most 3 digits from [p, end); false when there is none or it has
// more digits.
bool ReadSmallNumber(const char*& p, const char* end, int* value) {
    int digits = 0;
    int result = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        // The digit limit keeps the result at 999 or less, so it cannot overflow. Leading zeros
        // count as digits: "030" reads as 30, "0030" is refused.
        if (++digits > 3) return false;
        result = result * 10 + (*p - '0');
        ++p;
    }
    *value = result;
    return digits > 0;
}

// One entry between commas, blanks trimmed: "type" or "type:variant".
bool ParseEntry(const char* begin, const char* end, SimEntry* entry) {
    const char* p = begin;
    // The number is stored in the entry before its range is checked, so after a failure the
    // entry's contents must not be used.
    if (!ReadSmallNumber(p, end, &entry->type) || entry->type < 1 || entry->type > 30) {
        return false;
    }
    entry->variant = 0;
    if (p < end && *p == ':') {
        ++p;
        if (!ReadSmallNumber(p, end, &entry->variant) || entry->variant > 1) return false;
    }
    // Anything left over makes the entry invalid: "28:1" passes, while "28x" and "28 :1" do not,
    // as blanks are trimmed only at the ends.
    return p == end;
}

}  // namespace

// A bad entry is reported and skipped without ending the list, and empty entries are passed over
// silently: " 4:1 ,,99" yields type 4 variant 1 and one message about 99. Returns the number of
// entries stored, at most maxEntries.
int ParseSimulateList(const char* text, SimEntry* out, int maxEntries,
                      FunctionRef<void(const char* message)> report) {
    if (text == nullptr) return 0;
    int count = 0;
    const char* p = text;
    while (true) {
        const char* comma = std::strchr(p, ',');
        const char* end = comma != nullptr ? comma : p + std::strlen(p);
        const char* begin = p;
        while (begin < end && IsBlank(*begin))
            ++begin;
        const char* last = end;
        while (last > begin && IsBlank(last[-1]))
            --last;
        if (begin < last) {
            char message[160];
            // The entry is not terminated in the text, so the message prints it by length, cut to
            // 40 characters to leave room for the rest.
            const int length = static_cast<int>(last - begin > 40 ? 40 : last - begin);
            SimEntry entry;
            if (!ParseEntry(begin, last, &entry)) {
                std::snprintf(message, sizeof(message),
                              "%s: ignoring \"%.*s\": expected a device type 1-30, optionally "
                              "followed by :0 or :1",
                              kSimulateVariable, length, begin);
                // The message lives in a local buffer, so the receiver has to use or copy it
                // before returning.
                report(message);
            } else if (count >= maxEntries) {
                std::snprintf(message, sizeof(message),
                              "%s: ignoring \"%.*s\": no more than %d simulated devices",
                              kSimulateVariable, length, begin, maxEntries);
                report(message);
            } else {
                out[count++] = entry;
            }
        }
        // The test comes after the entry is handled, so the piece behind the last comma is still
        // read.
        if (comma == nullptr) break;
        p = comma + 1;
    }
    return count;
}

namespace {

// Lists crosspoints as "cell" lines and output gains as "output" lines; those never set are left
// out, which keeps an explicit gain of 0 distinguishable from none.
void PrintUsb2Gains(const CSimUsb2Driver& driver, int d, std::FILE* out) {
    for (int c = 0; c < CSimUsb2Driver::kMixCells; ++c) {
        const auto g = driver.CrosspointGain(c);
        if (g.set) std::fprintf(out, "gain %d cell %d %d\n", d, c, static_cast<int>(g.gain));
    }
    for (int o = 0; o < CSimUsb2Driver::kOutputGains; ++o) {
        const auto g = driver.OutputGain(o);
        if (g.set) std::fprintf(out, "gain %d output %d %d\n", d, o, static_cast<int>(g.gain));
    }
}

void PrintUsb3Gains(const CSimUsb3Driver& unit, int d, std::FILE* out) {
    // The node mixers: each assigned node by its route, then the outputs' own gains.
    for (int n = 0; n < CSimUsb3Driver::kNodes; ++n) {
        // Nodes without an assignment print nothing. Usb3GainOfField converts the stored gain
        // field, here and for the outputs, before it is printed.
        const auto node = unit.NodeAt(n);
        if (node.assigned)
            std::fprintf(out, "gain %d route %u %d\n", d, static_cast<unsigned>(node.route),
                         Usb3GainOfField(node.gain));
    }
    for (int o = 0; o < CSimUsb3Driver::kOutputs; ++o) {
        const auto g = unit.OutputGainOf(o);
        if (g.set) std::fprintf(out, "gain %d output %d %d\n", d, o, Usb3GainOfField(g.gain));
    }
}

}  // namespace

// The device number in each line is the position in the transport, not in the list text: for
// "99,4" the refused 99 takes no number, and type 4 is device 0.
void PrintReceivedGains(const CSimTransport& transport, std::FILE* out) {
    for (int d = 0; d < transport.DeviceCount(); ++d) {
        const CSimDevice* device = transport.Device(d);
        if (device == nullptr || device->Driver() == nullptr) continue;
        // The family alone decides the cast, with no check at run time, so a device must carry the
        // driver class belonging to its family. A new driver class needs its case here as well.
        switch (device->GetFamily()) {
            case Family::kFireWire: {
                // The FireWire units take every gain as a cell.
                const auto* unit = static_cast<const CSimFireWireDriver*>(device->Driver());
                for (int c = 0; c < CSimFireWireDriver::kCells; ++c) {
                    const auto g = unit->MixerCell(c);
                    if (g.set)
                        std::fprintf(out, "gain %d cell %d %d\n", d, c, static_cast<int>(g.gain));
                }
                break;
            }
            case Family::kPci:
                static_cast<const CSimPciDriver*>(device->Driver())->PrintGains(out, d);
                break;
            case Family::kUsb3:
                PrintUsb3Gains(*static_cast<const CSimUsb3Driver*>(device->Driver()), d, out);
                break;
            case Family::kPcieMadi:
            case Family::kThunderbolt:
                static_cast<const CSimPcieCardDriver*>(device->Driver())->PrintReceived(d, out);
                break;
            case Family::kUsb2:
                PrintUsb2Gains(*static_cast<const CSimUsb2Driver*>(device->Driver()), d, out);
                break;
            default: break;
        }
    }
}

namespace {

// Set once, together with registering the exit handler, so that a second installation does not
// register it again.
CSimTransport* g_GainsTransport = nullptr;

// Runs after the device models are gone (they were made after the transport), so the file holds
// the last gains the drivers received.
void WriteGainsFileAtExit() {
    // The variable is read again at exit, so the value at that moment names the file; an empty
    // value writes nothing.
    const char* path = std::getenv(kGainsFileVariable);
    if (g_GainsTransport == nullptr || path == nullptr || path[0] == '\0') return;
    // Binary mode keeps the line ends as plain line feeds on Windows too. An existing file is
    // replaced.
    std::FILE* f = std::fopen(path, "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "%s: cannot write %s\n", kGainsFileVariable, path);
        return;
    }
    PrintReceivedGains(*g_GainsTransport, f);
    std::fclose(f);
}

}  // namespace

// Returns null and leaves the current transport alone when the variable is not set. A list without
// valid entries still installs a transport, one with no devices.
CSimTransport* InstallSimulationFromEnvironment() {
    const char* text = std::getenv(kSimulateVariable);
    if (text == nullptr) return nullptr;

    // Static, because the pointer handed to SetDeviceTransport has to outlive this call. A further
    // call adds its devices behind those already there.
    static CSimTransport transport;
    if (g_GainsTransport == nullptr && std::getenv(kGainsFileVariable) != nullptr) {
        g_GainsTransport = &transport;
        // Registered after the transport is constructed, so at exit the handler runs before the
        // transport's destructor and can still read the drivers.
        std::atexit(WriteGainsFileAtExit);
    }
    SimEntry entries[CSimTransport::kMaxDevices];
    const int count =
        ParseSimulateList(text, entries, CSimTransport::kMaxDevices,
                          [](const char* message) { std::fprintf(stderr, "%s\n", message); });
    for (int i = 0; i < count; ++i) {
        const CSimDevice* device = transport.AddDevice(entries[i].type, entries[i].variant);
        if (device != nullptr && device->Driver() == nullptr) {
            std::fprintf(stderr,
                         "%s: device type %d:%d (%s family) has no simulated driver yet; it is "
                         "listed but does not answer\n",
                         kSimulateVariable, entries[i].type, entries[i].variant,
                         FamilyName(device->GetFamily()));
        }
    }
    // Installed last, so whoever uses the transport from here on finds the complete device list.
    SetDeviceTransport(&transport);
    return &transport;
}

}  // namespace sv::sim
