#include "base/clock.h"

#include <gtest/gtest.h>

namespace sv {
namespace {

TEST(Clock, PinnedClockStaysUntilAdvancedAndWraps) {
    {
        ScopedTickCount pinned(0xFFFFFFF0u);
        EXPECT_EQ(TickCount(), 0xFFFFFFF0u);
        EXPECT_EQ(TickCount(), 0xFFFFFFF0u);
        AdvanceTickCount(0x20);
        EXPECT_EQ(TickCount(), 0x10u);  // wraps like the system tick count
    }
    // Released: real time again, which moves.
    const std::uint32_t start = TickCount();
    std::uint32_t now = start;
    for (int i = 0; i < 100000000 && now == start; ++i)
        now = TickCount();
    EXPECT_NE(now, start);
}

}  // namespace
}  // namespace sv
