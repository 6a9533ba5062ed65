// The ASIO host with the stand-in driver: attach, buffer switches in real time checked from what
// the driver recorded, a rate change and a reset request, detach and destruction, and drivers the
// host refuses.

#include "device/asio/asio_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <thread>
#include <vector>

#include "asio_test_util.h"
#include "device/asio/asio_host_slots.h"
#include "device/asio/host_fx_engine.h"
#include "device/card_io.h"

namespace sv {
namespace {

std::uint32_t Word(int block, int parameter, int value) {
    return 0x3C000000u | (static_cast<std::uint32_t>(block) << 21) |
           (static_cast<std::uint32_t>(parameter) << 16) |
           (static_cast<std::uint32_t>(value) & 0xFFFF);
}

// An echo that repeats the input once, 100 ms later, at the input's level.
void PlainEcho(CHostFxEngine& engine) {
    for (const std::uint32_t w :
         {Word(1, 0, 1), Word(1, 2, 100), Word(1, 3, 0), Word(1, 5, 0), Word(1, 6, 100)}) {
        engine.ApplyRegisterWord(w, 1);
    }
}

class AsioHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(standin_.Load(), 1);
        registry_.AddDriver("other", kStandinClsid, "Some Other Interface");
        registry_.AddDriver("standin", kStandinClsid, kStandinName);
        Configure(StandinSettings{});
    }

    void Configure(const StandinSettings& s) { standin_.configure(&s); }

    bool WaitForSwitches(int count, int seconds = 20) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        while (standin_.Status().switches < count) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return true;
    }

    std::vector<float> Recorded(std::vector<float>* right = nullptr) {
        std::vector<float> left(48000 * 10), r(left.size());
        const int n = standin_.recorded(left.data(), r.data(), static_cast<int>(left.size()));
        left.resize(static_cast<std::size_t>(n));
        r.resize(left.size());
        if (right != nullptr) *right = r;
        return left;
    }

    Standin standin_;
    TestDriverRegistry registry_;
    CCardIO device_;
};

TEST_F(AsioHostTest, RunsTheEngineOnTheFxChannelsOfTheDriver) {
    StandinSettings s;
    s.impulsePeriod = 4800;
    Configure(s);
    CHostFxEngine engine;
    CAsioHost host(registry_.Root());
    ASSERT_EQ(host.IsRunning(), 1);
    PlainEcho(engine);
    ASSERT_EQ(host.Attach(&device_, &engine, 0, 5), 1);
    EXPECT_EQ(host.IsAttachedTo(&device_), 1);
    EXPECT_EQ(host.DriverIndex(), 1);  // the driver named for the device, not the other one
    EXPECT_EQ(host.RateIndex(), 2);
    EXPECT_EQ(host.BufferSize(), 256);
    StandinStatus st = standin_.Status();
    EXPECT_EQ(st.started, 1);
    EXPECT_EQ(st.channelCount, 4);
    EXPECT_EQ(st.inputChannels[0], 10);
    EXPECT_EQ(st.inputChannels[1], 11);
    EXPECT_EQ(st.outputChannels[0], 12);
    EXPECT_EQ(st.outputChannels[1], 13);
    EXPECT_EQ(st.timeInfo, 1);
    EXPECT_EQ(engine.SampleRate(), 48000.0f);
    ASSERT_TRUE(WaitForSwitches(400));  // about two seconds
    std::vector<float> right;
    const std::vector<float> left = Recorded(&right);
    ASSERT_GT(left.size(), 48000u);
    // Impulses every 4800 frames come back one echo delay (4800) less the host's round trip of
    // two buffers (512) later, at the input's level, and nothing else does.
    const std::size_t first = 4800 - 512;
    int echoes = 0;
    for (std::size_t i = 0; i < left.size(); ++i) {
        const bool echo = i >= first && (i - first) % 4800 == 0;
        if (echo) {
            ++echoes;
            ASSERT_NEAR(left[i], 0.5f, 1e-4) << i;
            ASSERT_NEAR(right[i], 0.5f, 1e-4) << i;
        } else {
            ASSERT_EQ(left[i], 0.0f) << i;
            ASSERT_EQ(right[i], 0.0f) << i;
        }
    }
    EXPECT_GE(echoes, 10);
    host.Detach(&device_);
    st = standin_.Status();
    EXPECT_EQ(host.IsAttachedTo(&device_), 0);
    EXPECT_EQ(st.started, 0);
    EXPECT_EQ(st.created, 0);
    EXPECT_EQ(st.objects, 0);  // the driver was released
}

TEST_F(AsioHostTest, ARateChangeOrResetIsReportedAndAReattachFollowsTheNewRate) {
    // The engine outlives the host that runs it, as a device's engine outlives its attachment.
    CHostFxEngine engine;
    CAsioHost host(registry_.Root());
    PlainEcho(engine);
    ASSERT_EQ(host.Attach(&device_, &engine, 0, 5), 1);
    ASSERT_TRUE(WaitForSwitches(20));
    EXPECT_EQ(host.HasRateChanged(&device_), 0);
    EXPECT_EQ(standin_.requestReset(), 1);
    EXPECT_EQ(host.HasRateChanged(&device_), 1);
    EXPECT_EQ(host.HasRateChanged(&device_), 0);  // the request was taken

    standin_.changeRate(96000.0);
    EXPECT_EQ(host.HasRateChanged(&device_), 1);
    host.OnRateChange(&device_, &engine);
    EXPECT_EQ(engine.SampleRate(), 96000.0f);
    EXPECT_EQ(engine.GetParams().minPreDelayS, 256.0f / 96000.0f);  // one buffer
    // What the device layer does on a change: release and attach again.
    host.Detach(&device_);
    ASSERT_EQ(host.Attach(&device_, &engine, 0, 5), 1);
    EXPECT_EQ(host.RateIndex(), 5);
    const StandinStatus st = standin_.Status();
    EXPECT_EQ(st.inputChannels[0], 6);
    EXPECT_EQ(st.outputChannels[0], 8);
    EXPECT_EQ(engine.GetParams().minPreDelayS, 512.0f / 96000.0f);  // two buffers
    const int before = standin_.Status().switches;
    ASSERT_TRUE(WaitForSwitches(before + 20));
    EXPECT_EQ(host.HasRateChanged(&device_), 0);
}

// Drivers that report what the host cannot run with are refused: the host stays stopped and the
// driver is released.
TEST_F(AsioHostTest, RefusesDriversItCannotRun) {
    struct Case {
        const char* what;
        double rate;
        int bufferSize;
        int inputs;
        int outputs;
    };
    const Case cases[] = {
        {"buffer larger than the work buffers", 48000, 16384, 16, 16},
        {"no inputs", 48000, 256, 0, 16},
        {"no outputs", 48000, 256, 16, 0},
        {"too few outputs for the FX return", 48000, 256, 16, 13},
        {"rate above every index", 1e6, 256, 16, 16},
        {"rate below every index", 11025, 256, 16, 16},
        {"no rate", 0, 256, 16, 16},
    };
    CAsioHost host(registry_.Root());
    for (const Case& c : cases) {
        StandinSettings s;
        s.rate = c.rate;
        s.bufferSize = c.bufferSize;
        s.inputs = c.inputs;
        s.outputs = c.outputs;
        Configure(s);
        CHostFxEngine engine;
        EXPECT_EQ(host.Attach(&device_, &engine, 0, 5), 0) << c.what;
        EXPECT_EQ(host.IsAttachedTo(&device_), 0) << c.what;
        const StandinStatus st = standin_.Status();
        EXPECT_EQ(st.started, 0) << c.what;
        EXPECT_EQ(st.objects, 0) << c.what;
    }
    // A device type without FX channels, and a type whose driver is not installed.
    Configure(StandinSettings{});
    EXPECT_EQ(host.Attach(&device_, nullptr, 0, 3), 0);
    EXPECT_EQ(host.Attach(&device_, nullptr, 0, 29), 0);
    // And a good one still attaches afterwards.
    EXPECT_EQ(host.Attach(&device_, nullptr, 0, 5), 1);
}

TEST_F(AsioHostTest, OnlyOneDeviceAttachesAndDestructionReleasesTheDriver) {
    CCardIO other;
    {
        CHostFxEngine engine;
        CAsioHost host(registry_.Root());
        ASSERT_EQ(host.Attach(&device_, &engine, 0, 27), 1);
        EXPECT_EQ(standin_.Status().inputChannels[0], 12);
        EXPECT_EQ(standin_.Status().outputChannels[0], 12);
        EXPECT_EQ(host.Attach(&other, &engine, 0, 5), 0);
        EXPECT_EQ(host.IsAttachedTo(&other), 0);
        host.Detach(&other);  // not attached: nothing happens
        EXPECT_EQ(standin_.Status().started, 1);
        EXPECT_EQ(host.HasRateChanged(&other), 0);
        // Requests from two threads at once each get their own answer.
        std::thread tick([&] {
            for (int i = 0; i < 200; ++i)
                EXPECT_EQ(host.HasRateChanged(&device_), 0);
        });
        for (int i = 0; i < 200; ++i)
            EXPECT_EQ(host.HasRateChanged(&device_), 0);
        tick.join();
        ASSERT_TRUE(WaitForSwitches(10));
    }
    const StandinStatus st = standin_.Status();
    EXPECT_EQ(st.started, 0);
    EXPECT_EQ(st.objects, 0);
}

TEST(AsioHostTables, RatesAndFxChannels) {
    struct RateCase {
        double rate;
        int index;
    };
    for (const RateCase c :
         {RateCase{32000, 0}, RateCase{44100, 1}, RateCase{47999, 2}, RateCase{48000, 2},
          RateCase{96000, 5}, RateCase{176400, 7}, RateCase{192000, 8}, RateCase{0, -1},
          RateCase{-48000, -1}, RateCase{1e9, -1}, RateCase{std::nan(""), -1}}) {
        EXPECT_EQ(CAsioHost::RateIndexOf(c.rate), c.index) << c.rate;
    }
    struct ChannelCase {
        int type, rateIndex, input, output;
    };
    for (const ChannelCase c :
         {ChannelCase{5, 2, 10, 12}, ChannelCase{5, 5, 6, 8}, ChannelCase{5, 8, 4, 6},
          ChannelCase{27, 0, 12, 12}, ChannelCase{27, 4, 8, 8}, ChannelCase{29, 8, 18, 20},
          ChannelCase{29, 2, 68, 68}, ChannelCase{29, 3, 36, 36}}) {
        int input = -1;
        int output = -1;
        ASSERT_EQ(CAsioHost::FxChannels(c.type, c.rateIndex, &input, &output), 1);
        EXPECT_EQ(input, c.input) << c.type << "/" << c.rateIndex;
        EXPECT_EQ(output, c.output) << c.type << "/" << c.rateIndex;
    }
    int input = 0;
    int output = 0;
    EXPECT_EQ(CAsioHost::FxChannels(3, 2, &input, &output), 0);
    EXPECT_EQ(CAsioHost::FxChannels(5, -1, &input, &output), 0);
    EXPECT_EQ(CAsioHost::FxChannels(5, 9, &input, &output), 0);
}

TEST(AsioHostTables, SamplesConvertAndSaturate) {
    struct Case {
        float f;
        std::int32_t s;
    };
    for (const Case c :
         {Case{0.0f, 0}, Case{0.5f, 0x40000000}, Case{-0.5f, -0x40000000}, Case{1.0f, INT32_MAX},
          Case{1.5f, INT32_MAX}, Case{-1.0f, INT32_MIN}, Case{-7.0f, INT32_MIN},
          Case{std::nanf(""), 0}, Case{INFINITY, INT32_MAX}, Case{-INFINITY, INT32_MIN}}) {
        EXPECT_EQ(AsioFloatToSample(c.f), c.s) << c.f;
    }
    // Inputs drop the low 8 bits, which carry nothing on the device's converters.
    EXPECT_EQ(AsioSampleToFloat(0x40000000), 0.5f);
    EXPECT_EQ(AsioSampleToFloat(0x400000FF), 0.5f);
    EXPECT_EQ(AsioSampleToFloat(INT32_MIN), -1.0f);
}

}  // namespace
}  // namespace sv
