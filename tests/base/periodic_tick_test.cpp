#include "base/periodic_tick.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace sv {
namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Probe {
    std::atomic<int> calls{0};
    std::atomic<int> inside{0};
    std::atomic<int> maxInside{0};
    std::atomic<long long> firstCallMs{-1};
    Clock::time_point start = Clock::now();
    int sleepMs = 0;
    CPeriodicTick* stopFromInside = nullptr;

    static void Call(void* context) {
        auto* self = static_cast<Probe*>(context);
        const int now = ++self->inside;
        int seen = self->maxInside.load();
        while (now > seen && !self->maxInside.compare_exchange_weak(seen, now)) {
        }
        if (self->calls++ == 0) {
            self->firstCallMs =
                std::chrono::duration_cast<milliseconds>(Clock::now() - self->start).count();
        }
        if (self->sleepMs > 0) std::this_thread::sleep_for(milliseconds(self->sleepMs));
        if (self->stopFromInside != nullptr) self->stopFromInside->Stop();
        --self->inside;
    }
};

// Waits (boundedly) until the probe has seen at least `calls` calls. Load on the machine can only
// delay ticks, so tests wait for what must happen instead of sleeping a fixed time.
bool WaitForCalls(const Probe& probe, int calls) {
    const auto deadline = Clock::now() + std::chrono::seconds(10);
    while (probe.calls.load() < calls && Clock::now() < deadline) {
        std::this_thread::sleep_for(milliseconds(2));
    }
    return probe.calls.load() >= calls;
}

// A dozen ticks take about 250 ms: the first after 30 ms, then one every 20 ms. Never earlier
// and never more often; later only when the machine is busy.
TEST(PeriodicTick, CallsAfterFirstDelayThenEveryPeriod) {
    Probe probe;
    CPeriodicTick tick;
    ASSERT_EQ(tick.Start(&Probe::Call, &probe), 1);
    EXPECT_TRUE(tick.IsRunning());
    EXPECT_EQ(tick.Start(&Probe::Call, &probe), 0);  // already running
    EXPECT_TRUE(WaitForCalls(probe, 12));
    const auto elapsedMs =
        std::chrono::duration_cast<milliseconds>(Clock::now() - probe.start).count();
    tick.Stop();
    EXPECT_FALSE(tick.IsRunning());
    const int calls = probe.calls.load();
    EXPECT_GE(probe.firstCallMs.load(), 20);  // timer granularity allows a little early
    // No more calls than the schedule allows in the time that passed (with slack for timer
    // granularity): 1 at 30 ms, then one each 20 ms.
    EXPECT_LE(calls, static_cast<int>((elapsedMs - 30) / 20) + 3) << elapsedMs << " ms";
    // Stopped means stopped.
    std::this_thread::sleep_for(milliseconds(60));
    EXPECT_EQ(probe.calls.load(), calls);
}

TEST(PeriodicTick, SlowCallsNeverOverlapAndStopWaitsForARunningCall) {
    Probe probe;
    probe.sleepMs = 45;  // longer than two periods
    CPeriodicTick tick;
    ASSERT_EQ(tick.Start(&Probe::Call, &probe, 0, 5), 1);
    EXPECT_TRUE(WaitForCalls(probe, 3));
    tick.Stop();
    EXPECT_EQ(probe.inside.load(), 0);  // no call still running after Stop
    EXPECT_EQ(probe.maxInside.load(), 1);
}

TEST(PeriodicTick, StopFromInsideTheCallbackAndRestart) {
    Probe probe;
    CPeriodicTick tick;
    probe.stopFromInside = &tick;
    ASSERT_EQ(tick.Start(&Probe::Call, &probe, 0, 5), 1);
    for (int i = 0; i < 200 && tick.IsRunning(); ++i)
        std::this_thread::sleep_for(milliseconds(5));
    EXPECT_FALSE(tick.IsRunning());
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_EQ(probe.calls.load(), 1);

    Probe again;
    ASSERT_EQ(tick.Start(&Probe::Call, &again, 0, 5), 1);
    EXPECT_TRUE(WaitForCalls(again, 3));
    tick.Stop();
}

TEST(PeriodicTick, RefusesANullCallbackAndStopsWhenDestroyed) {
    CPeriodicTick idle;
    EXPECT_EQ(idle.Start(nullptr, nullptr), 0);
    idle.Stop();  // stopping a tick that never ran is harmless

    Probe probe;
    {
        CPeriodicTick tick;
        ASSERT_EQ(tick.Start(&Probe::Call, &probe, 0, 5), 1);
        std::this_thread::sleep_for(milliseconds(30));
    }
    const int calls = probe.calls.load();
    std::this_thread::sleep_for(milliseconds(30));
    EXPECT_EQ(probe.calls.load(), calls);
}

}  // namespace
}  // namespace sv
