#pragma once
// The direct-monitoring ring of a device object: pairs {wParam, lParam} of the direct-monitoring
// messages that the device's ASIO driver posts to the callback window, queued on the GUI thread
// and drained by the device tick. One writer (the window) and one reader (the tick); each index
// is written by its side only and published with release.

#include <array>
#include <atomic>
#include <cstdint>

namespace sv {

class CMonitorRing {
public:
    static constexpr int kInts = 1024;
    // Equal indices mean empty, so one pair's room always stays free.
    static constexpr int kMaxPairs = kInts / 2 - 1;

    // Queues one pair. When the ring is full the new pair is dropped (returns 0): the pairs
    // already queued are older requests the tick has not seen yet and must not be overwritten.
    int Append(std::int32_t first, std::int32_t second);

    // Copies every queued int, oldest first, into out (room for kInts ints), sets *count and
    // returns 1; returns 0 and writes nothing when the ring is empty.
    int Drain(int* out, int* count);

private:
    std::array<std::int32_t, kInts> ints_{};
    std::atomic<int> write_{0};
    std::atomic<int> read_{0};
};

}  // namespace sv
