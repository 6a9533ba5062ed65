// Choosing the MIDI backend of the process, and the device list of the simulated one.

#include "remote/midi_backend.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace sv {
namespace {

// Decides which MIDI backend the process talks to and turns the simulation variable into a device
// list. GetMidiBackend prefers the pointer installed through SetMidiBackend; only when that is
// null does it fall to DefaultBackend, which makes its choice once and keeps it. The parser takes
// the text entry by entry, so a bad entry costs only itself. The installed pointer is atomic, so
// installing and asking may happen on different threads.
std::atomic<MidiBackend*> g_installed{nullptr};

void ReportToStandardError(const char* message) {
    std::fprintf(stderr, "%s\n", message);
}

// The static's initialiser runs once, even when several threads ask first, so later changes to the
// variable have no effect. A variable that is set but yields no valid entry still selects the
// simulated backend, with no devices.
MidiBackend* DefaultBackend() {
    static MidiBackend* const chosen = []() -> MidiBackend* {
        const char* text = std::getenv(kMidiSimulateVariable);
        if (text == nullptr) return SystemMidiBackend();
        static SimMidiEntry entries[kSimMidiDevicesMax];
        const int count =
            ParseMidiSimulateList(text, entries, kSimMidiDevicesMax, &ReportToStandardError);
        static std::unique_ptr<MidiBackend> simulated = CreateSimMidiBackend(entries, count);
        return simulated.get();
    }();
    return chosen;
}

// A port number of at most 5 digits in [p, end), 0 when empty; -1 when it is not one.
int ReadPort(const char* p, const char* end) {
    if (p == end) return 0;
    // Five digits keep value at 99999 or less, so the sum cannot overflow; 65536 passes here and
    // is refused by the range check at the end.
    if (end - p > 5) return -1;
    int value = 0;
    for (; p < end; ++p) {
        if (*p < '0' || *p > '9') return -1;
        value = value * 10 + (*p - '0');
    }
    return value <= 65535 ? value : -1;
}

bool ParseEntry(const char* begin, const char* end, SimMidiEntry* entry) {
    const char* equals = static_cast<const char*>(std::memchr(begin, '=', end - begin));
    // The name has to leave room for the terminating NUL in entry->Name: 31 bytes pass, 32 do not.
    if (equals == nullptr || equals == begin || equals - begin >= kMidiDeviceNameMax) return false;
    for (const char* p = begin; p < equals; ++p) {
        if (static_cast<unsigned char>(*p) < 0x20) return false;
    }
    const char* colon = static_cast<const char*>(std::memchr(equals, ':', end - equals));
    if (colon == nullptr) return false;
    const int in = ReadPort(equals + 1, colon);
    const int out = ReadPort(colon + 1, end);
    if (in < 0 || out < 0 || (in == 0 && out == 0)) return false;
    std::memcpy(entry->Name, begin, static_cast<std::size_t>(equals - begin));
    entry->Name[equals - begin] = '\0';
    entry->InPort = in;
    entry->OutPort = out;
    return true;
}

}  // namespace

MidiBackend* GetMidiBackend() {
    MidiBackend* installed = g_installed.load(std::memory_order_acquire);
    return installed != nullptr ? installed : DefaultBackend();
}

// The backend is not owned here: it has to outlive its installation and whatever was opened on it.
void SetMidiBackend(MidiBackend* backend) {
    g_installed.store(backend, std::memory_order_release);
}

int ParseMidiSimulateList(const char* text, SimMidiEntry* out, int maxEntries,
                          void (*report)(const char* message)) {
    if (text == nullptr || out == nullptr) return 0;
    int count = 0;
    const char* p = text;
    for (;;) {
        const char* comma = std::strchr(p, ',');
        const char* end = comma != nullptr ? comma : p + std::strlen(p);
        if (end > p) {
            SimMidiEntry entry;
            char message[160];
            const int shown = static_cast<int>(end - p > 40 ? 40 : end - p);
            // Checked before the count, so a malformed entry past the limit is reported as
            // malformed.
            if (!ParseEntry(p, end, &entry)) {
                std::snprintf(message, sizeof(message),
                              "%s: ignoring \"%.*s\": expected NAME=INPORT:OUTPORT",
                              kMidiSimulateVariable, shown, p);
                if (report != nullptr) report(message);
            } else if (count >= maxEntries) {
                std::snprintf(message, sizeof(message),
                              "%s: ignoring \"%.*s\": no more than %d simulated MIDI devices",
                              kMidiSimulateVariable, shown, p, maxEntries);
                if (report != nullptr) report(message);
            } else {
                out[count++] = entry;
            }
        }
        if (comma == nullptr) break;
        p = comma + 1;
    }
    return count;
}

}  // namespace sv
