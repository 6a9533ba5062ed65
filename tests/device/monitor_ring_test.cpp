#include "device/monitor_ring.h"

#include <gtest/gtest.h>

#include <thread>

#include "device/card_io.h"

namespace sv {
namespace {

TEST(MonitorRing, TwoPairsComeBackInArrivalOrderOnce) {
    CMonitorRing ring;
    int out[CMonitorRing::kInts];
    int count = 0;
    EXPECT_EQ(ring.Drain(out, &count), 0);
    ASSERT_EQ(ring.Append(0x20000000, 0x40000102), 1);
    ASSERT_EQ(ring.Append(-5, 0x7FFF0304), 1);
    ASSERT_EQ(ring.Drain(out, &count), 1);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(out[0], 0x20000000);
    EXPECT_EQ(out[1], 0x40000102);
    EXPECT_EQ(out[2], -5);
    EXPECT_EQ(out[3], 0x7FFF0304);
    EXPECT_EQ(ring.Drain(out, &count), 0);
}

TEST(MonitorRing, AFullRingDropsTheNewestAndKeepsTheUnreadPairs) {
    CMonitorRing ring;
    int out[CMonitorRing::kInts];
    int count = 0;
    // Wrap the indices first, so fullness is tested across the end of the array.
    for (int i = 0; i < 300; ++i)
        ASSERT_EQ(ring.Append(i, i), 1);
    ASSERT_EQ(ring.Drain(out, &count), 1);

    for (int i = 0; i < CMonitorRing::kMaxPairs; ++i)
        ASSERT_EQ(ring.Append(i, -i), 1) << i;
    EXPECT_EQ(ring.Append(9999, 9999), 0);
    ASSERT_EQ(ring.Drain(out, &count), 1);
    ASSERT_EQ(count, 2 * CMonitorRing::kMaxPairs);
    for (int i = 0; i < CMonitorRing::kMaxPairs; ++i) {
        EXPECT_EQ(out[2 * i], i);
        EXPECT_EQ(out[2 * i + 1], -i);
    }
    // Room again after the drain.
    EXPECT_EQ(ring.Append(1, 1), 1);
}

// The direct-monitoring message of a Pocketra (type 5: 10 inputs, 12 playbacks, 12 outputs).
class CPocketraStandIn : public CCardIO {
public:
    explicit CPocketraStandIn(int type) { deviceType_ = type; }
    int ReadMonitorQueue(int* out, int* count) override {
        return SharedReadMonitorQueue(out, count);
    }
};

TEST(MonitorRing, TheWindowQueuesOnlyPairsWhoseChannelsTheDeviceHas) {
    CPocketraStandIn device(5);
    struct Case {
        std::uint32_t lParam;
        int queued;
    };
    const Case cases[] = {
        {0x00000000, 1},  // input 0 to output 0, pan left
        {0x7FFF0B21, 1},  // the last output as source (33) to output 11, pan right
        {0xFFFF0000, 1},  // a negative pan has its meaning for the tick
        {0x00000022, 0},  // source 34 beyond inputs, playbacks and outputs
        {0x00000C00, 0},  // output 12 beyond the 12 outputs
    };
    for (const Case& c : cases) {
        EXPECT_EQ(device.OnDirectMonitorMessage(0x20000000, static_cast<std::int32_t>(c.lParam)),
                  c.queued)
            << std::hex << c.lParam;
    }
    int out[CMonitorRing::kInts];
    int count = 0;
    ASSERT_EQ(device.ReadMonitorQueue(out, &count), 1);
    EXPECT_EQ(count, 6);

    CPocketraStandIn unopened(0);
    EXPECT_EQ(unopened.OnDirectMonitorMessage(1, 0), 0);
}

TEST(CardIOBase, EveryOperationHasItsNeutralDefault) {
    CCardIO device;
    char name[kDisplayNameMax] = "untouched";
    char path[kDevicePathMax] = "untouched";
    EXPECT_EQ(device.Open(0), 0);
    EXPECT_EQ(device.ProbeDevice(0, name, 1), 0);
    EXPECT_EQ(device.GetDevicePath(path), 0);
    EXPECT_STREQ(path, "untouched");
    EXPECT_EQ(device.Poll(nullptr), 0);
    EXPECT_EQ(device.GetSampleRateIndex(), 0);
    EXPECT_EQ(device.SetMatrixGain(0, 0, 0, 32768), 1);
    EXPECT_EQ(device.QueueCommand(0x3F000000), 1);
    EXPECT_EQ(device.SetLoopback(1, 1), 1);
    EXPECT_EQ(device.Reserved2(), 1);
    EXPECT_EQ(device.Reserved6(0, 0), 1);
    EXPECT_EQ(device.GetFxMinPreDelay(), 0.0);
    EXPECT_EQ(device.PeriodicIO(), 0);
    EXPECT_EQ(device.TakeWriteFlag(), 0);
}

TEST(SampleRateCode, DecodesToTheRateIndex) {
    const int expected[16] = {0, 1, 2, 2, 3, 4, 5, 5, 6, 7, 8, 8, 0, 0, 0, 0};
    for (std::uint32_t code = 0; code < 16; ++code)
        EXPECT_EQ(RateIndexFromCode(code), expected[code]) << code;
}

}  // namespace
}  // namespace sv

namespace sv {
namespace {

// The window appends while the tick drains: pairs arrive whole and in order; a pair is lost only
// when the ring was full at its arrival.
TEST(MonitorRing, HandsPairsOverBetweenWindowAndTick) {
    constexpr int kPairs = 20000;
    CMonitorRing ring;
    std::thread window([&] {
        for (int i = 0; i < kPairs;) {
            if (ring.Append(i, ~i)) {
                ++i;
            } else {
                std::this_thread::yield();
            }
        }
    });
    int expected = 0;
    int out[CMonitorRing::kInts];
    while (expected < kPairs) {
        int count = 0;
        if (!ring.Drain(out, &count)) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(count % 2, 0);
        for (int i = 0; i < count; i += 2) {
            ASSERT_EQ(out[i], expected);
            ASSERT_EQ(out[i + 1], ~expected);
            ++expected;
        }
    }
    window.join();
}

}  // namespace
}  // namespace sv
