#pragma once
// The millisecond tick count. Undo steps, hold-offs, meter holds and blinking all measure time
// with it, so tests pin it to chosen values instead of waiting.

#include <cstdint>

namespace sv {

// Milliseconds since an arbitrary start, wrapping at 2^32 like the system tick count.
std::uint32_t TickCount();

// Pins the clock to ms until ReleaseTickCount (tests only).
void PinTickCount(std::uint32_t ms);
// Moves a pinned clock on by ms.
void AdvanceTickCount(std::uint32_t ms);
// Returns the clock to real time.
void ReleaseTickCount();

// Pins the clock for the lifetime of a test scope.
class ScopedTickCount {
public:
    explicit ScopedTickCount(std::uint32_t ms) { PinTickCount(ms); }
    ~ScopedTickCount() { ReleaseTickCount(); }
    ScopedTickCount(const ScopedTickCount&) = delete;
    ScopedTickCount& operator=(const ScopedTickCount&) = delete;
};

}  // namespace sv
