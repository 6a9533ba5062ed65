/*
 * Supplies the millisecond count from the system or, while pinned, from a stored value that tests
 * set and advance.
 */
#include "base/clock.h"

#include <atomic>

#ifdef _WIN32
#include <windows.h>
#else
#include <chrono>
#endif

namespace sv {
namespace {

std::atomic<bool> g_pinned{false};
std::atomic<std::uint32_t> g_pinnedMs{0};

std::uint32_t SystemTickCount() {
#ifdef _WIN32
    return GetTickCount();
#else
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    // The cast keeps the low 32 bits, which gives the same wrap as the Windows count.
    return static_cast<std::uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
#endif
}

}  // namespace

std::uint32_t TickCount() {
    return g_pinned.load(std::memory_order_acquire) ? g_pinnedMs.load(std::memory_order_relaxed)
                                                    : SystemTickCount();
}

void PinTickCount(std::uint32_t ms) {
    // The value is stored before the flag; release and acquire ensure that a reader who sees the
    // flag also sees this value.
    g_pinnedMs.store(ms, std::memory_order_relaxed);
    g_pinned.store(true, std::memory_order_release);
}

void AdvanceTickCount(std::uint32_t ms) {
    // Unsigned addition wraps at 2^32, as the real count does.
    g_pinnedMs.fetch_add(ms, std::memory_order_relaxed);
}

void ReleaseTickCount() {
    g_pinned.store(false, std::memory_order_release);
}

}  // namespace sv
