// The host-side reverb and echo: register words and their limits, the echo's impulse response,
// the reverb tails, silence and bad samples, and the hand-over of coefficient sets while the audio
// thread runs.

#include "device/asio/host_fx_engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <thread>
#include <vector>

namespace {

// Packs the block from bit 21, the parameter from bit 16 and the value in the low 16 bits. Word(1,
// 5, 50) gives 0x3C250032. The mask keeps a negative value's sign bits out of the parameter and
// block: -20 becomes 0xFFEC, so Word(0, 2, -20) is 0x3C02FFEC.
std::uint32_t Word(int block, int parameter, int value) {
    return 0x3C000000u | (static_cast<std::uint32_t>(block) << 21) |
           (static_cast<std::uint32_t>(parameter) << 16) |
           (static_cast<std::uint32_t>(value) & 0xFFFF);
}
constexpr int kReverb = 0;
constexpr int kEcho = 1;

// Both sides start as silence of equal length, so a test writes just the samples it needs.
struct Signal {
    std::vector<float> left, right;
    explicit Signal(std::size_t n) : left(n, 0.0f), right(n, 0.0f) {}
};

// Runs the input through the engine in blocks as a driver would call it.
Signal RunBlocks(CHostFxEngine& engine, const Signal& in, int block = 256) {
    Signal out(in.left.size());
    const int n = static_cast<int>(in.left.size());
    for (int at = 0; at < n; at += block) {
        // The last block takes what is left: 48000 frames in blocks of 256 make 187 full blocks
        // and one of 128. The engine keeps its delay lines and tails from one call to the next, so
        // the blocks join into one signal.
        const int frames = std::min(block, n - at);
        engine.Process(in.left.data() + at, in.right.data() + at, out.left.data() + at,
                       out.right.data() + at, frames);
    }
    return out;
}

// Sums squares over the half-open range from..to, cut off at the end of the vector. The squares
// are taken in double, where even the smallest float has a square above zero, so a sum of exactly
// 0.0 proves that every sample in the range is zero. A NaN makes the sum NaN and fails such a
// comparison.
double Energy(const std::vector<float>& v, std::size_t from, std::size_t to) {
    double e = 0.0;
    for (std::size_t i = from; i < to && i < v.size(); ++i)
        e += static_cast<double>(v[i]) * v[i];
    return e;
}

// The minimum pre-delay is in seconds, so 0.01 at 48000 Hz is 480 frames.
std::unique_ptr<CHostFxEngine> Engine(float rate, float minPreDelay = 0.0f) {
    auto engine = std::make_unique<CHostFxEngine>();
    engine->SetSampleRate(rate, minPreDelay);
    return engine;
}

TEST(HostFxWords, EveryFieldIsDecodedAndLimitedToItsRange) {
    using P = hostfx::Params;
    struct Case {
        std::uint32_t word;
        // Integer fields are cast to float by their getter so that one table and one comparison
        // serve all types.
        std::function<float(const P&)> field;
        float expected;
    };
    // Values outside a field's range are pulled to the nearest limit, not rejected. Many fields
    // are scaled first: reverb time counts in tenths of a second, so 25 is 2.5 s, and room scale
    // in hundredths, so 30000 would be 300 and is held at 4. The first two literals are an echo
    // volume of 50 tenths of a dB and a pre-delay of -20 ms.
    const Case cases[] = {
        {0x3C250032u, [](const P& p) { return p.echoVolumeDb; }, 5.0f},
        {0x3C02FFECu, [](const P& p) { return p.preDelayMs; }, 0.0f},
        {Word(kReverb, 0, 7), [](const P& p) { return float(p.reverbOn); }, 1.0f},
        {Word(kReverb, 1, 14), [](const P& p) { return float(p.reverbType); }, 14.0f},
        {Word(kReverb, 1, 99), [](const P& p) { return float(p.reverbType); }, 14.0f},
        {Word(kReverb, 1, -3), [](const P& p) { return float(p.reverbType); }, 0.0f},
        {Word(kReverb, 2, 30000), [](const P& p) { return p.preDelayMs; }, 999.0f},
        {Word(kReverb, 4, 150), [](const P& p) { return p.roomScale; }, 1.5f},
        {Word(kReverb, 4, 30000), [](const P& p) { return p.roomScale; }, 4.0f},
        {Word(kReverb, 5, 0), [](const P& p) { return p.attackMs; }, 1.0f},
        {Word(kReverb, 9, 25), [](const P& p) { return p.reverbTimeS; }, 2.5f},
        {Word(kReverb, 9, 0), [](const P& p) { return p.reverbTimeS; }, 0.1f},
        {Word(kReverb, 11, 500), [](const P& p) { return p.smoothness; }, 100.0f},
        {Word(kReverb, 12, -30), [](const P& p) { return p.reverbVolumeDb; }, -3.0f},
        {Word(kReverb, 13, 80), [](const P& p) { return p.reverbWidth; }, 0.8f},
        {Word(kEcho, 0, 1), [](const P& p) { return float(p.echoOn); }, 1.0f},
        {Word(kEcho, 1, 5), [](const P& p) { return float(p.echoType); }, 2.0f},
        {Word(kEcho, 2, 250), [](const P& p) { return p.echoDelayS; }, 0.25f},
        {Word(kEcho, 2, 32767), [](const P& p) { return p.echoDelayS; }, 2.0f},
        {Word(kEcho, 2, -5), [](const P& p) { return p.echoDelayS; }, 0.001f},
        {Word(kEcho, 3, 250), [](const P& p) { return p.echoFeedback; }, 100.0f},
        {Word(kEcho, 4, 9), [](const P& p) { return float(p.echoHighCut); }, 5.0f},
        {Word(kEcho, 6, 100), [](const P& p) { return p.echoWidth; }, 1.0f},
    };
    for (const Case& c : cases) {
        // A new engine for each case keeps an earlier word from supplying the expected value.
        CHostFxEngine engine;
        engine.ApplyRegisterWord(c.word, 1);
        EXPECT_FLOAT_EQ(c.field(engine.GetParams()), c.expected) << std::hex << c.word;
    }
}

TEST(HostFxWords, OtherAddressesBlocksAndParametersChangeNothing) {
    CHostFxEngine engine;
    EXPECT_EQ(engine.ApplyRegisterWord(Word(kEcho, 0, 1), 1), 1);
    const hostfx::Params before = engine.GetParams();
    // The first three words differ from a valid one in the top byte alone and would otherwise
    // write 5 to the reverb type. The others name a block past the echo, or a parameter one past
    // the highest used for its block in the table above.
    for (const std::uint32_t word : {0x3B010005u, 0x3D010005u, 0x0C010005u, Word(2, 1, 5),
                                     Word(kReverb, 14, 5), Word(kEcho, 7, 5)}) {
        EXPECT_EQ(engine.ApplyRegisterWord(word, 1), 1) << std::hex << word;
    }
    const hostfx::Params after = engine.GetParams();
    EXPECT_EQ(after.reverbType, before.reverbType);
    EXPECT_EQ(after.echoType, before.echoType);
    EXPECT_FLOAT_EQ(after.preDelayMs, before.preDelayMs);
    // The result follows whether an effect is on, not whether the word was taken: it stayed 1 for
    // the ignored words while the echo was on, and turns 0 once the echo goes off.
    EXPECT_EQ(engine.ApplyRegisterWord(Word(kEcho, 0, 0), 1), 0);
}

TEST(HostFxRates, RatesGiveSpeedsAndAreKeptWithinTheLines) {
    struct Case {
        float rate;
        float kept;
        int speed;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Rates are held between 8000 and 192000. NaN needs its own row because it compares false with
    // both limits, so a clamp made of plain comparisons could pass it through. Speed steps up for
    // the double and quadruple rates: 44100 and 48000 give 0, 88200 and 96000 give 1, 192000 gives
    // 2.
    for (const Case c : {Case{48000, 48000, 0}, Case{44100, 44100, 0}, Case{96000, 96000, 1},
                         Case{88200, 88200, 1}, Case{192000, 192000, 2}, Case{1e9f, 192000, 2},
                         Case{0, 8000, 0}, Case{nan, 8000, 0}}) {
        CHostFxEngine engine;
        engine.SetSampleRate(c.rate, 0.0f);
        EXPECT_FLOAT_EQ(engine.SampleRate(), c.kept) << c.rate;
        EXPECT_EQ(engine.Speed(), c.speed) << c.rate;
    }
}

TEST(HostFxRates, PreDelayIsNeverBelowTheMinimumPreDelay) {
    auto engine = Engine(48000.0f, 0.01f);  // 480 frames of round trip
    engine->ApplyRegisterWord(0x3C02FFECu, 1);
    // The word asks for -20 ms, limited to 0, so the 480-frame minimum decides: 3 * 480 + 1 =
    // 1441.
    EXPECT_EQ(engine->CopyActiveSet().preDelay, 3 * 480 + 1);
    engine->ApplyRegisterWord(Word(kReverb, 2, 100), 1);
    // 100 ms is 4800 frames, above the minimum, so the set now follows the word: 3 * 4800 - 2 =
    // 14398.
    EXPECT_EQ(engine->CopyActiveSet().preDelay, 3 * 4800 - 2);
    EXPECT_EQ(engine->GetMinPreDelayMs(), 0);  // nothing on
    engine->ApplyRegisterWord(Word(kReverb, 0, 1), 1);
    // The getter reports the 0.01 s minimum in whole milliseconds, and does so once the reverb is
    // on.
    EXPECT_EQ(engine->GetMinPreDelayMs(), 10);
}

// The echo of one impulse: the first repeat exactly one echo delay (less the minimum pre-delay)
// after it, each further repeat one delay later and the feedback lower, on the side the echo type
// sends it to.
TEST(HostFxEcho, ImpulseResponseHasExactDelayAndFeedbackDecay) {
    struct Case {
        int type;
        float minPreDelay;
        int delayMs;
        float rate;
        int impulseSide;  // 0 left, 1 right
        int sides[3];     // where repeats 1..3 are heard
    };
    const Case cases[] = {
        {0, 0.0f, 100, 48000, 0, {0, 0, 0}},  // stereo echo stays on its side
        {1, 0.0f, 100, 48000, 0, {0, 1, 0}},  // cross feedback swaps sides each repeat
        {2, 0.0f, 100, 48000, 1, {0, 1, 0}},  // pong: the right input starts on the left
        {0, 0.005f, 100, 48000, 0, {0, 0, 0}}, {0, 0.0f, 37, 44100, 1, {1, 1, 1}},
        {0, 0.0f, 2000, 192000, 0, {0, 0, 0}},  // the longest delay at the highest rate
    };
    for (const Case& c : cases) {
        auto engine = Engine(c.rate, c.minPreDelay);
        // A feedback of 50 halves every repeat. Volume 0 dB and full width leave the level and the
        // sides alone, so the expected peaks need no further factors.
        for (const std::uint32_t w :
             {Word(kEcho, 0, 1), Word(kEcho, 1, c.type), Word(kEcho, 2, c.delayMs),
              Word(kEcho, 3, 50), Word(kEcho, 5, 0), Word(kEcho, 6, 100)}) {
            engine->ApplyRegisterWord(w, 1);
        }
        // The dry signal enters one minimum pre-delay back; the repeats follow one delay apart.
        const int delay = static_cast<int>(std::floor(c.delayMs * 0.001 * c.rate + 1e-6));
        // The small addition keeps a product such as 0.005f * 48000, which may land just under
        // 240, from being floored to 239.
        const auto shift = static_cast<int>(std::floor(c.minPreDelay * c.rate + 1e-3));
        // The third repeat falls at 3 * delay - shift, so the signal holds it and at least 99
        // frames beyond it, where a stray sample would show.
        Signal in(static_cast<std::size_t>(3 * delay + 100));
        (c.impulseSide == 0 ? in.left : in.right)[0] = 0.5f;
        const Signal out = RunBlocks(*engine, in, 512);
        // The first repeat has the input's level and feedback acts from the second on: 0.5, 0.25,
        // 0.125.
        float expected = 0.5f;
        std::vector<std::pair<std::size_t, int>> peaks;
        for (int k = 1; k <= 3; ++k) {
            // With a 4800-frame delay and a shift of 240 the repeats land at 4560, 9360 and 14160.
            // The shift is taken off once, not once per repeat, because it moves the entry point
            // and not the loop.
            const auto at = static_cast<std::size_t>(k * delay - shift);
            const std::vector<float>& side = c.sides[k - 1] == 0 ? out.left : out.right;
            EXPECT_NEAR(side[at], expected, 1e-5) << "type " << c.type << " repeat " << k;
            peaks.emplace_back(at, c.sides[k - 1]);
            expected *= 0.5f;
        }
        // Nothing anywhere else.
        for (std::size_t i = 0; i < out.left.size(); ++i) {
            // A peak is excused on its own side only, so a repeat that leaks to the other side
            // fails even at the right frame.
            for (int side = 0; side < 2; ++side) {
                bool isPeak = false;
                for (const auto& p : peaks)
                    isPeak = isPeak || (p.first == i && p.second == side);
                if (!isPeak) {
                    ASSERT_EQ((side == 0 ? out.left : out.right)[i], 0.0f) << i;
                }
            }
        }
    }
}

struct ReverbCase {
    int type;
    float rate;
};

// Switches the reverb on with 10 ms of pre-delay and 0 dB volume, leaving the echo as it was. The
// time is in tenths of a second, so the default is 2.0 s.
void SetReverb(CHostFxEngine& engine, int type, int timeTenths = 20) {
    for (const std::uint32_t w :
         {Word(kReverb, 0, 1), Word(kReverb, 1, type), Word(kReverb, 2, 10),
          Word(kReverb, 9, timeTenths), Word(kReverb, 12, 0), Word(kReverb, 8, 20000)}) {
        engine.ApplyRegisterWord(w, 1);
    }
}

// Every room, the rooms spread over the three speeds: an impulse leaves a tail that falls away,
// and the output stays finite and within full scale.
TEST(HostFxReverb, EveryTypeLeavesADecayingTail) {
    const float rates[3] = {48000.0f, 96000.0f, 192000.0f};
    for (int type = 0; type < hostfx::kReverbTypes; ++type) {
        // Type 0 runs at 48000, type 1 at 96000, type 2 at 192000, then the cycle repeats.
        const float rate = rates[type % 3];
        auto engine = Engine(rate);
        SetReverb(*engine, type, 10);
        const auto second = static_cast<std::size_t>(rate);
        // Past the fade-in of a new type (5000 reverb samples), then one impulse.
        const std::size_t start = static_cast<std::size_t>(5200 << engine->Speed());
        // A second and a quarter after the impulse leaves room for the late window, which runs
        // from 0.9 s to the end.
        Signal in(start + second * 5 / 4);
        in.left[start] = in.right[start] = 0.9f;
        const Signal out = RunBlocks(*engine, in);
        for (std::size_t i = 0; i < out.left.size(); ++i) {
            ASSERT_TRUE(std::isfinite(out.left[i]) && std::fabs(out.left[i]) < 1.0f);
        }
        // Before the impulse the input is zero, so the output must be exactly zero; any sound here
        // would be made by the engine itself.
        ASSERT_EQ(Energy(out.left, 0, start), 0.0) << type;
        const std::size_t lateFrom = start + second * 9 / 10;
        const double early = Energy(out.left, start, start + second / 4) +
                             Energy(out.right, start, start + second / 4);
        const double late = Energy(out.left, lateFrom, out.left.size()) +
                            Energy(out.right, lateFrom, out.right.size());
        EXPECT_GT(early, 1e-4) << "type " << type << " rate " << rate;
        // A hundredth of the energy is a fall of 20 dB. A tail losing 60 dB in the 1.0 s set here
        // would be about 54 dB down at 0.9 s, which leaves a wide margin for differences between
        // rooms.
        EXPECT_LT(late, early * 0.01) << "type " << type << " rate " << rate;
    }
}

// The algorithmic room falls 60 dB over its reverb time.
TEST(HostFxReverb, AlgorithmicTailDecaysAsSet) {
    for (const int tenths : {10, 20}) {
        auto engine = Engine(48000.0f);
        SetReverb(*engine, hostfx::kAlgorithmicType, tenths);
        engine->ApplyRegisterWord(Word(kReverb, 10, 20000), 1);  // no damping
        const std::size_t start = 5200;
        Signal in(start + 48000 * 3);
        in.left[start] = in.right[start] = 0.9f;
        const Signal out = RunBlocks(*engine, in);
        const float t = tenths * 0.1f;
        // Level in dB of the 100 ms window that begins the given number of seconds after the
        // impulse, both sides added. Energy is already squared, hence the factor 10 and not 20.
        auto windowDb = [&](float at) {
            const std::size_t from = start + static_cast<std::size_t>(at * 48000);
            return 10.0 * std::log10(Energy(out.left, from, from + 4800) +
                                     Energy(out.right, from, from + 4800));
        };
        // Half the reverb time should bring half of the 60 dB. For 2.0 s the windows start at 0.2
        // s and 1.2 s. Taking the difference cancels the tail's absolute level, and starting at
        // 0.2 s keeps the onset out of the measurement.
        const double fall = windowDb(0.2f) - windowDb(0.2f + t / 2);
        EXPECT_NEAR(fall, 30.0, 6.0) << "reverb time " << t;
    }
}

TEST(HostFxSilence, SilenceAndBadSamplesGiveSilence) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    for (int type : {2, 13, 14}) {
        // The 0.0 case is plain silence. In the others a single NaN or infinity reaching a
        // feedback path would circulate from then on, so a bad sample has to count as zero before
        // it gets there.
        for (const float bad : {0.0f, nan, inf, -inf}) {
            auto engine = Engine(96000.0f);
            SetReverb(*engine, type);
            engine->ApplyRegisterWord(Word(kEcho, 0, 1), 1);
            engine->ApplyRegisterWord(Word(kEcho, 3, 80), 1);
            Signal in(48000);
            // A step of 7 shares no factor with the block size of 256, so the bad samples fall on
            // changing positions within the blocks.
            for (std::size_t i = 0; i < in.left.size(); i += 7)
                in.left[i] = in.right[i] = bad;
            const Signal out = RunBlocks(*engine, in);
            EXPECT_EQ(Energy(out.left, 0, out.left.size()) + Energy(out.right, 0, out.right.size()),
                      0.0)
                << "type " << type << " input " << bad;
        }
    }
}

// A bad sample in the middle of a tail leaves the tail playing and the engine running.
TEST(HostFxSilence, BadSamplesDoNotStopTheEngine) {
    auto engine = Engine(48000.0f);
    SetReverb(*engine, 14);
    engine->ApplyRegisterWord(Word(kEcho, 0, 1), 1);
    Signal in(48000);
    // The impulse comes after the first 5000 frames, when a new reverb type has faded in, so a
    // tail is sounding when the bad samples arrive at 7000 and 7001. The impulse at 20000 gives
    // the engine fresh input afterwards.
    in.left[6000] = 0.5f;
    in.left[7000] = std::numeric_limits<float>::quiet_NaN();
    in.right[7001] = std::numeric_limits<float>::infinity();
    in.left[20000] = 0.5f;
    const Signal out = RunBlocks(*engine, in);
    for (std::size_t i = 0; i < out.left.size(); ++i)
        ASSERT_TRUE(std::isfinite(out.left[i]) && std::isfinite(out.right[i])) << i;
    // Finite output alone would also pass if the engine had gone mute, so sound is required as
    // well.
    EXPECT_GT(Energy(out.left, 20000, 48000), 0.0);
}

// After the tail, the feedback paths come to exact zero rather than lingering in tiny numbers.
TEST(HostFxSilence, TailsEndInExactZeros) {
    auto engine = Engine(48000.0f);
    SetReverb(*engine, 14, 5);
    for (const std::uint32_t w : {Word(kEcho, 0, 1), Word(kEcho, 2, 50), Word(kEcho, 3, 20)})
        engine->ApplyRegisterWord(w, 1);
    Signal in(48000 * 12);
    in.left[6000] = 0.9f;
    const Signal out = RunBlocks(*engine, in, 1024);
    // The last 4800 frames are 100 ms, twice the 50 ms echo delay, so a repeat still circulating
    // would pass through this window.
    const std::size_t last = out.left.size() - 4800;
    EXPECT_EQ(Energy(out.left, last, out.left.size()) + Energy(out.right, last, out.right.size()),
              0.0);
}

// The audio thread runs while the tick changes the echo volume back and forth: every output
// sample is one of the two levels, never a mix of two half-written sets.
TEST(HostFxHandOver, SetsSwitchedDuringProcessingNeverTear) {
    auto engine = Engine(48000.0f);
    // A 10 ms delay without feedback turns the constant input into a constant output, whose level
    // is set by the volume word alone: -60 is -6 dB, about 0.501, and -30 is -3 dB, about 0.708.
    for (const std::uint32_t w : {Word(kEcho, 0, 1), Word(kEcho, 2, 10), Word(kEcho, 3, 0),
                                  Word(kEcho, 5, -60), Word(kEcho, 6, 60)}) {
        engine->ApplyRegisterWord(w, 1);
    }
    const float quiet = std::pow(10.0f, -6.0f / 20.0f) * (8388607.0f / 8388608.0f);
    const float loud = std::pow(10.0f, -3.0f / 20.0f) * (8388607.0f / 8388608.0f);
    std::atomic<bool> stop{false};
    std::atomic<int> bad{0};
    std::atomic<int> blocks{0};
    std::thread audio([&] {
        std::vector<float> in(64, 1.0f), outL(64), outR(64);
        while (!stop.load()) {
            engine->Process(in.data(), in.data(), outL.data(), outR.data(), 64);
            // Twenty blocks of 64 are 1280 frames, well past the 480 of the delay, so the zeros
            // from the empty line are not counted as bad.
            if (blocks.fetch_add(1) < 20) continue;  // the line fills one echo delay first
            for (const float v : outL) {
                // Testing sample by sample allows a switch of level anywhere but catches a value
                // between or outside the two levels.
                if (std::fabs(v - quiet) > 1e-5f && std::fabs(v - loud) > 1e-5f) bad.fetch_add(1);
            }
        }
    });
    // Without this wait the 3000 changes could be over before the first checked block.
    while (blocks.load() < 20)
        std::this_thread::yield();
    // Odd rounds set -6 dB and even ones -3 dB, so every round changes the level and the last,
    // 2999, leaves -6 dB.
    for (int i = 0; i < 3000; ++i)
        engine->ApplyRegisterWord(Word(kEcho, 5, (i & 1) != 0 ? -60 : -30), 1);
    // Counting on from here gives the audio thread further checked blocks after the last change.
    const int before = blocks.load();
    while (blocks.load() < before + 20)
        std::this_thread::yield();
    stop.store(true);
    // The count is read after the join, when no block can still add to it.
    audio.join();
    EXPECT_EQ(bad.load(), 0);
}

// A change of level between two blocks moves the output by that change and no more.
TEST(HostFxHandOver, ALevelChangeBetweenBlocksIsNoLargerThanTheChange) {
    auto engine = Engine(48000.0f);
    SetReverb(*engine, 3);
    Signal in(256 * 188);
    for (std::size_t i = 0; i < in.left.size(); ++i)
        in.left[i] = in.right[i] = 0.3f * static_cast<float>(std::sin(i * 0.05));
    // The reference gets the same input and settings but no change, so the two outputs can differ
    // only by what the word did.
    auto reference = Engine(48000.0f);
    SetReverb(*reference, 3);
    const Signal plain = RunBlocks(*reference, in);
    Signal out(in.left.size());
    for (std::size_t at = 0; at < in.left.size(); at += 256) {
        // Frame 24064 is 94 * 256, a block boundary, so this branch is reached exactly once. The
        // blocks are run by hand here because the word has to go in between two calls.
        if (at == 24064) engine->ApplyRegisterWord(Word(kReverb, 12, -60), 1);  // -6 dB
        engine->Process(in.left.data() + at, in.right.data() + at, out.left.data() + at,
                        out.right.data() + at, 256);
    }
    const float ratio = std::pow(10.0f, -6.0f / 20.0f) / std::pow(10.0f, 0.0f);
    for (std::size_t i = 0; i < out.left.size(); ++i) {
        // From the first frame of that block the whole output, tail included, is the reference
        // times about 0.501. The volume therefore acts on the output and not inside the feedback,
        // where the old tail would keep its level for a while, and it steps without a ramp.
        const float expected = i < 24064 ? plain.left[i] : plain.left[i] * ratio;
        ASSERT_NEAR(out.left[i], expected, 1e-6f) << i;
    }
}

}  // namespace
