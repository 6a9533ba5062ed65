#include "device/command_words.h"

#include <gtest/gtest.h>

#include <thread>

namespace sv {
namespace {

TEST(CommandWords, ParityBitMakesTheSetBitsOdd) {
    struct Case {
        std::uint32_t word;
        std::uint32_t sent;
    };
    const Case cases[] = {
        {0x3F000000, 0xBF000000},  // six bits: parity added
        {0x3F000001, 0x3F000001},  // seven bits: unchanged
        {0x00000000, 0x80000000},
        {0x80000000, 0x80000000},  // arrives with bit 31 and one bit: kept
        {0x80000001, 0x80000001},  // arrives with bit 31 and even bits: keeps bit 31
        {0x40A39000, 0x40A39000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(WithParity(c.word), c.sent) << std::hex << c.word;
}

TEST(CommandWords, MatrixGainWordPacksCellCoarseAndGain) {
    struct Case {
        int source, kind, output, gain;
        std::uint32_t word;
    };
    const Case cases[] = {
        {3, 1, 2, 32768, 0x40A39000},   // cell 163, coarse, 32768 >> 3 = 4096
        {0, 0, 0, 16383, 0x40003FFF},   // largest fine gain
        {0, 0, 0, 16384, 0x40008800},   // smallest coarse gain
        {1, 0, 0, -16384, 0x40014000},  // fine: low 15 bits of -16384
        {1, 0, 0, -16385, 0x4001F7FF},  // coarse: -16385 >> 3 = -2049
        {31, 1, 0, 0, 0x403F0000},      // last source of row 1 of output 0
        {0, 0, 255, 0, (0x40000000u | (16320u << 16))},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MatrixGainWord(c.source, c.kind, c.output, c.gain), c.word)
            << c.source << " " << c.kind << " " << c.output << " " << c.gain;
    }
    // Crosspoints that do not fit a word form none.
    EXPECT_EQ(MatrixGainWord(32, 0, 0, 0), 0u);
    EXPECT_EQ(MatrixGainWord(-1, 0, 0, 0), 0u);
    EXPECT_EQ(MatrixGainWord(0, 2, 0, 0), 0u);
    EXPECT_EQ(MatrixGainWord(0, 0, 256, 0), 0u);
}

TEST(CommandQueue, TakesItsCapacityAndRefusesTheNextWord) {
    CCommandQueue<63> queue;
    for (int i = 0; i < 63; ++i)
        ASSERT_EQ(queue.Push(0x3C000000u + static_cast<std::uint32_t>(i)), 1) << i;
    EXPECT_EQ(queue.Push(0x12345678), 0);  // the 64th
    std::uint32_t words[63];
    ASSERT_EQ(queue.Peek(words), 63);
    EXPECT_EQ(words[0], WithParity(0x3C000000));
    EXPECT_EQ(words[62], WithParity(0x3C00003E));

    CCommandQueue<128> wide;
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(wide.Push(1), 1);
    EXPECT_EQ(wide.Push(1), 0);  // the 129th
}

TEST(CommandQueue, KeepsOrderAcrossManyRoundsAndDropsOnlyWhatWasSent) {
    CCommandQueue<63> queue;
    std::uint32_t next = 0;
    std::uint32_t expected = 0;
    for (int round = 0; round < 200; ++round) {
        const int n = 1 + round % 63;
        for (int i = 0; i < n; ++i)
            ASSERT_EQ(queue.Push(next++ & 0x7FFFFFFF), 1);
        std::uint32_t words[63];
        const int count = queue.Peek(words);
        ASSERT_EQ(count, n);
        // Send a part, then the rest.
        const int first = count / 2;
        queue.Drop(first);
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(words[i], WithParity(expected + static_cast<std::uint32_t>(i)));
        queue.Drop(count - first);
        expected += static_cast<std::uint32_t>(count);
        EXPECT_EQ(queue.Count(), 0);
    }
}

}  // namespace
}  // namespace sv

namespace sv {
namespace {

// The model's thread queues while the tick sends: every word arrives once, in order.
TEST(CommandQueue, HandsEveryWordOverBetweenWriterAndTick) {
    constexpr std::uint32_t kWords = 20000;
    CCommandQueue<63> queue;
    std::thread writer([&] {
        for (std::uint32_t i = 0; i < kWords;) {
            if (queue.Push(i)) {
                ++i;
            } else {
                std::this_thread::yield();
            }
        }
    });
    std::uint32_t expected = 0;
    while (expected < kWords) {
        std::uint32_t words[63];
        const int n = queue.Peek(words);
        if (n == 0) std::this_thread::yield();
        for (int i = 0; i < n; ++i) {
            ASSERT_EQ(words[i] & 0x7FFFFFFF, expected);
            ++expected;
        }
        queue.Drop(n);
    }
    writer.join();
    EXPECT_EQ(queue.Count(), 0);
}

}  // namespace
}  // namespace sv
