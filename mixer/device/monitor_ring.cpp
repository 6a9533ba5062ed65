/*
 * Moves pairs of ints from one writer thread to one reader thread through a circular array,
 * without a lock.
 */
#include "device/monitor_ring.h"

namespace sv {

int CMonitorRing::Append(std::int32_t first, std::int32_t second) {
    const int write = write_.load(std::memory_order_relaxed);
    const int next = (write + 2) % kInts;
    if (next == read_.load(std::memory_order_acquire)) return 0;
    ints_[static_cast<std::size_t>(write)] = first;
    // The write index is always even, so a pair never straddles the end: the last one fills 1022
    // and 1023.
    ints_[static_cast<std::size_t>(write) + 1] = second;
    write_.exchange(next, std::memory_order_acq_rel);
    return 1;
}

int CMonitorRing::Drain(int* out, int* count) {
    // Pairs appended after this load wait for the next call.
    const int write = write_.load(std::memory_order_acquire);
    int read = read_.load(std::memory_order_relaxed);
    if (read == write || out == nullptr) return 0;
    int n = 0;
    while (read != write) {
        out[n++] = ints_[static_cast<std::size_t>(read)];
        read = (read + 1) % kInts;
    }
    read_.store(read, std::memory_order_release);
    if (count != nullptr) *count = n;
    return 1;
}

}  // namespace sv
