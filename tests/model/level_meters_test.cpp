// The level meters: peak fall and hold, the over indicator, the idle rule and the exported
// records.

#include <cmath>
#include <cstring>
#include <vector>

#include "engine_fixture.h"

namespace model_test {
namespace {

class LevelMetersTest : public EngineTest {
protected:
    void SetUp() override {
        g_HoldTime = 20;  // 2 s
        g_FSCntOVR = 3;
    }
    // One meter pass, read as a view reads it.
    void Meter(int channel = 3) {
        model_.ProcessMeters();
        peak = model_.GetLevelDb(0, channel, 0);
        hold = model_.GetLevelDb(0, channel, 1);
    }
    float peak = 0.0f;
    float hold = 0.0f;
};

TEST_F(LevelMetersTest, PeakFallsAndTheHoldWaitsThenFallsAtHalfTheRate) {
    Begin(4);
    EXPECT_FLOAT_EQ(-150.0f, model_.GetLevelDb(0, 3, 0));  // nothing read yet
    fake_->SetLevel(0, 3, 1.0);
    for (int i = 0; i < 3; ++i)
        Meter();
    EXPECT_NEAR(0.0f, peak, 1e-4);
    EXPECT_NEAR(0.0f, hold, 1e-4);
    fake_->SetLevel(0, 3, 0.0);
    // The hold lasts 2 s at 0.03 s per tick: 67 ticks.
    for (int tick = 1; tick <= 67; ++tick) {
        Meter();
        ASSERT_NEAR(-0.9f * static_cast<float>(tick), peak, 1e-3) << tick;
        ASSERT_NEAR(0.0f, hold, 1e-4) << tick;
    }
    for (int tick = 1; tick <= 5; ++tick) {
        Meter();
        EXPECT_NEAR(-0.45f * static_cast<float>(tick), hold, 1e-3) << tick;
    }
    // A falling peak stops falling at -200 dB; a channel that never had a signal reads the
    // 1e-20 floor.
    for (int i = 0; i < 300; ++i)
        Meter();
    EXPECT_NEAR(-200.0f, peak, 1.0f);
    EXPECT_NEAR(-400.0f, model_.GetLevelDb(0, 9, 0), 1e-3);
}

TEST_F(LevelMetersTest, OverLightsAtTheFullScaleCount) {
    struct Case {
        int overCount;
        bool over;
    };
    Begin(4);
    int channel = 2;
    for (const Case& c : {Case{2, false}, Case{3, true}}) {
        ++channel;
        fake_->SetLevel(0, channel, 0.5, c.overCount);
        Meter(channel);
        EXPECT_EQ(c.over, hold == 6.0f) << c.overCount;
        std::vector<float> out(kMeterExportFloats);
        ASSERT_EQ(1, model_.ExportMeters(out.data(), 0, 0));
        std::int32_t flag = -1;
        std::memcpy(&flag, &out[channel * kMeterExportFloatsPerChannel + 4], sizeof(flag));
        EXPECT_EQ(c.over ? 1 : 0, flag) << c.overCount;
        EXPECT_NEAR(-6.0206f, out[channel * kMeterExportFloatsPerChannel], 1e-3);
    }
}

TEST_F(LevelMetersTest, UnreadMetersOnlyAskForPresence) {
    Begin(4);
    for (int i = 0; i < 12; ++i)
        model_.ProcessMeters();
    EXPECT_EQ(10, fake_->meterPolls);
    EXPECT_EQ(12, fake_->polls);
    std::vector<float> out(kMeterExportFloats);
    model_.ExportMeters(out.data(), 0, 0);
    model_.ProcessMeters();
    EXPECT_EQ(11, fake_->meterPolls);
    // A device that does not answer reads as absent.
    fake_->answers = false;
    EXPECT_EQ(0, model_.ProcessMeters());
}

TEST_F(LevelMetersTest, FiveRowModelsExportTheAlternativeRowsAndScaleOutputs) {
    Begin(4, 0x4 | 0x80);
    fake_->SetLevel(3, 1, 0.25);  // alternative inputs
    fake_->SetLevel(2, 2, 1.0);   // outputs
    Set(OutputLevel(2), -6.0206f);
    model_.RunMixEngine(0);
    model_.ProcessMeters();
    std::vector<float> out(kMeterExportFloats);
    model_.ExportMeters(out.data(), 1, 0);
    EXPECT_NEAR(-12.04f, out[1 * kMeterExportFloatsPerChannel], 1e-2);
    // The output row follows the output's own gain (0.5 on output 2).
    EXPECT_NEAR(-6.02f, out[2 * kMeterExportRowFloats + 2 * kMeterExportFloatsPerChannel], 1e-2);
}

}  // namespace
}  // namespace model_test
