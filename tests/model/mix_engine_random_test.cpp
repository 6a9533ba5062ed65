// The engine hands a model group only the gains that changed. Random mixes over several device
// types and feature sets check that what a group holds after a full pass is, gain for gain, what
// a fresh model with the same records hands over in its first pass, which hands every gain; and
// that a group that forgets its shadow, or refuses a write, gets those gains again.

#include <cstdio>
#include <string>

#include "model/level_math.h"
#include "random_mix.h"

namespace model_test {
namespace {

class MixEngineRandomTest : public EngineTest {};

// Engine passes until two full ones have run, so that refused gains were handed again.
void RunTwoFullPasses(CDevSettings& m) {
    int full = 0;
    for (int i = 0; i < 30 && full < 2; ++i)
        full += m.RunMixEngine(0);
}

// The first gains that a full recomputation (b) handed and a group (a) does not hold, as text
// for the failure message. What a group still holds for a crosspoint that no pass hands any more
// (the right half of an output pair that became stereo) is left alone.
std::string Differences(const RecordingModel& a, const RecordingModel& b) {
    std::string out;
    int shown = 0;
    for (int s = 0; s < 3; ++s) {
        for (int c = 0; c < RecordingModel::kSources; ++c) {
            for (int o = 0; o < RecordingModel::kOutputs; ++o) {
                const HandedGain& x = a.At(s, c, o);
                const HandedGain& y = b.At(s, c, o);
                if (!y.handed || x == y) continue;
                if (++shown > 8) return out + "...";
                char line[200];
                std::snprintf(line, sizeof line,
                              "section %d channel %d output %d: %d %.9g %g %g, expected %d %.9g "
                              "%g %g\n",
                              s, c, o, x.handed ? 1 : 0, x.gain, x.level, x.pan, y.handed ? 1 : 0,
                              y.gain, y.level, y.pan);
                out += line;
            }
        }
    }
    return out;
}

struct RandomCase {
    int type;
    std::uint32_t flags;
    int rounds;
    int steps;
};

class MixEngineRandomMixTest : public EngineTest, public testing::WithParamInterface<RandomCase> {};

TEST_P(MixEngineRandomMixTest, AGroupHoldsWhatAFullRecomputationHands) {
    const RandomCase& k = GetParam();
    SCOPED_TRACE(testing::Message() << "type " << k.type << " flags " << std::hex << k.flags);
    RecordingModel a;
    a.featureFlags = k.flags;
    ASSERT_EQ(1, a.Init("Random Mix (1)", k.type, 0, 0));
    LoadDefaults(a);
    auto device = std::make_unique<FakeCardIO>();
    FakeCardIO* fake = device.get();
    a.InstallDevice(std::move(device));
    RandomMixer mixer(a, fake, 1000u + static_cast<std::uint32_t>(k.type * 7 + k.flags % 97));
    for (int round = 0; round < k.rounds; ++round) {
        SCOPED_TRACE(testing::Message() << "round " << round);
        // Every third round the group refuses some writes.
        a.refuseEvery = round % 3 == 1 ? 7 : 0;
        for (int s = 0; s < k.steps; ++s) {
            mixer.Step();
            a.RunMixEngine(0);
        }
        a.refuseEvery = 0;
        RunTwoFullPasses(a);

        RecordingModel b;
        b.featureFlags = k.flags;
        ASSERT_EQ(1, b.Init("Random Mix (1)", k.type, 0, 0));
        CopyRecords(a, b);
        b.InstallDevice(std::make_unique<FakeCardIO>());
        ASSERT_EQ(1, b.RunMixEngine(0));
        const std::string differences = Differences(a, b);
        ASSERT_TRUE(differences.empty()) << differences;
    }
}

INSTANTIATE_TEST_SUITE_P(
    TypesAndFeatures, MixEngineRandomMixTest,
    testing::Values(RandomCase{4, 0, 12, 12},
                    // Sends carry level and pan; no output stage; the level-and-pan form.
                    RandomCase{4, 0x10, 6, 12}, RandomCase{4, 0x100 | 0x200, 6, 12},
                    RandomCase{4, 0x4000000, 6, 12},
                    // Own mutes with own gains and phase, no mono main out.
                    RandomCase{4, 0x200000 | 0x400000, 6, 12}, RandomCase{5, 0x20000, 8, 10},
                    RandomCase{2, 0, 6, 10}, RandomCase{8, 0, 1, 16}));

// After the first pass a group is handed only what changed. A send of a stereo input pair at full
// width to a stereo output pair changes two of its four gains: left to left, right to right.
TEST_F(MixEngineRandomTest, AChangedSendIsAllAGroupIsHanded) {
    RecordingModel m;
    ASSERT_EQ(1, m.Init("Random Mix (1)", 4, 0, 0));
    LoadDefaults(m);
    m.InstallDevice(std::make_unique<FakeCardIO>());
    ASSERT_EQ(1, m.RunMixEngine(0));
    EXPECT_EQ((m.InputCount() + m.PlaybackCount()) * m.OutputCount(), m.sendCalls);

    m.sendCalls = 0;
    ParamAddress send = Send(SECTION_INPUT, 2, 6);
    ASSERT_EQ(1, m.SetParamByAddress(&send, -12.0f, 3, 0));
    ASSERT_EQ(1, m.RunMixEngine(0));
    EXPECT_EQ(2, m.sendCalls);
    EXPECT_NEAR(DbToGain(-12.0f), m.At(SECTION_INPUT, 2, 6).gain, 1e-6);
    EXPECT_NEAR(DbToGain(-12.0f), m.At(SECTION_INPUT, 3, 7).gain, 1e-6);
    m.sendCalls = 0;
    ASSERT_EQ(1, m.RunMixEngine(0));
    EXPECT_EQ(0, m.sendCalls);
}

// A group that forgets its shadow outside the engine's own forgets asks for everything again;
// so does a resume.
class ForgetfulModel : public RecordingModel {
public:
    void ForgetAndAskAgain() {
        InvalidateMixCache();
        ResendMixGains();
    }
};

TEST_F(MixEngineRandomTest, AGroupThatForgetsGetsEveryGainAgain) {
    ForgetfulModel m;
    ASSERT_EQ(1, m.Init("Random Mix (1)", 4, 0, 0));
    LoadDefaults(m);
    m.InstallDevice(std::make_unique<FakeCardIO>());
    ASSERT_EQ(1, m.RunMixEngine(0));
    const int all = m.sendCalls;
    const HandedGain before = m.At(SECTION_PLAYBACK, 3, 3);
    ASSERT_TRUE(before.handed);

    m.ForgetAndAskAgain();
    m.sendCalls = 0;
    ASSERT_EQ(1, m.RunMixEngine(0));
    EXPECT_EQ(all, m.sendCalls);
    EXPECT_TRUE(before == m.At(SECTION_PLAYBACK, 3, 3));

    const int inits = m.deviceInits;
    m.ResumeDevice();
    EXPECT_EQ(inits + 1, m.deviceInits);
    m.sendCalls = 0;
    ASSERT_EQ(1, m.RunMixEngine(0));
    EXPECT_EQ(all, m.sendCalls);
}

}  // namespace
}  // namespace model_test
