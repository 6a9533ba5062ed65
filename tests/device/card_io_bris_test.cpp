/*
 * Runs the FireWire card object against simulated units and checks what arrives on both sides:
 * return values, caches and events on the card, and cells, words and memory in the unit. A test
 * adds units to the fixture's transport, opens cards by their position in it, then calls the card
 * and inspects the driver behind it. Older units take matrix gains as direct cell writes, whereas
 * newer ones get command words that leave with the periodic I/O. Several results depend on earlier
 * calls, since cached gains and attenuations decide what is sent or stored later.
 */
#include "device/families/firewire/card_io_bris.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "device/card_io_factory.h"
#include "simdev/firewire_driver.h"
#include "simdev/sim_transport.h"

namespace sv {
namespace {

using sim::CSimDevice;
using sim::CSimFireWireDriver;

class BrisTest : public ::testing::Test {
protected:
    // The transport has to be installed before a card is opened. Cards local to a test body are
    // gone before TearDown removes it, and the transport member outlives both.
    void SetUp() override { SetDeviceTransport(&transport_); }
    void TearDown() override { SetDeviceTransport(nullptr); }

    // The cast is unchecked, so the type must be one whose simulated driver is the FireWire one.
    // The tests pass variant 0 with types 1 and 2, and variant 1 with types 4, 6 and 10.
    CSimFireWireDriver& Add(int type, int variant = 1) {
        CSimDevice* device = transport_.AddDevice(type, variant);
        EXPECT_NE(device, nullptr);
        return *static_cast<CSimFireWireDriver*>(device->Driver());
    }

    // Reading takes the events away, so each call returns just those since the last one, or an
    // empty list. The words become unsigned to compare directly with hex constants.
    static std::vector<std::uint32_t> Events(CCardIO& device) {
        int out[CCardIO::kEventWordsMax];
        int count = 0;
        std::vector<std::uint32_t> events;
        if (device.GetDeviceEvents(out, &count)) {
            for (int i = 0; i < count; ++i)
                events.push_back(static_cast<std::uint32_t>(out[i]));
        }
        return events;
    }

    sim::CSimTransport transport_;
    // One flat array holds all rows: channel c of row r is at r * kMeterChannelsPerRow + c.
    std::vector<LevelMeter> levels_ =
        std::vector<LevelMeter>(static_cast<std::size_t>(kMeterRows * kMeterChannelsPerRow));
};

TEST_F(BrisTest, OpensEachUnitOfTheBusInSerialOrderWithItsNameAndWindow) {
    Add(1, 0);
    Add(2, 0);
    Add(4, 1);
    const char* names[] = {"Brisanta 610 (1)", "Brisanta 310 (2)", "Brisanta QX (3)"};
    const int types[] = {1, 2, 4};
    // Positions count from 0 while the number in the display name counts from 1, so position 2
    // gives "(3)".
    for (int i = 0; i < 3; ++i) {
        auto device = CreateCardIO(types[i], 1);
        ASSERT_EQ(device->Open(i), 1) << i;
        auto* bris = static_cast<CCardIOBris*>(device.get());
        EXPECT_EQ(device->DeviceType(), types[i]);
        EXPECT_STREQ(device->DisplayName(), names[i]);
        EXPECT_EQ(bris->HasDspWords(), types[i] == 4);
        EXPECT_TRUE(bris->CallbackWindow().Exists());
    }
    CCardIOBris probe;
    char name[kDisplayNameMax] = "";
    // Position 3 is past the three units and gives 0, whereas a unit that is there but silent
    // gives a negative result below.
    EXPECT_EQ(probe.ProbeDevice(3, name, 0), 0);
    EXPECT_EQ(probe.Open(3), 0);
    EXPECT_FALSE(probe.CallbackWindow().Exists());
    // A unit that does not answer its card information is not a device.
    static_cast<CSimFireWireDriver*>(transport_.Device(0)->Driver())->StopAnsweringAfter(0);
    EXPECT_LT(probe.ProbeDevice(0, name, 0), 0);
}

// Word A supplies the base rate and word B the speed. 0x6000000 alone gives index 2; 0x08 in word
// B moves it to 5 and 0x10 to 8. Bit 0 of word B, or a word A without a code, makes word B decide
// alone.
TEST(BrisOlderRateIndex, ReadsWordAWithTheSpeedOfWordBOrWordBAlone) {
    struct Case {
        std::uint32_t a, b;
        int expected;
    };
    const Case cases[] = {
        {0x6000000, 0x10, 8},   // 48 kHz base at quad speed
        {0x6000000, 0x08, 5},   // at double speed
        {0x6000000, 0x00, 2},   // single
        {0xC000000, 0x00, 2},   // a double-speed code at single speed
        {0xC000000, 0x10, 8},   // ... at quad speed
        {0x12000000, 0x08, 5},  // a quad-speed code at double speed
        {0x12000000, 0x00, 2},  // ... at single speed
        {0x12000000, 0x10, 8},  // ... at its own speed
        {0x6000000, 0x0B, 3},   // bit 0: word B alone, 0xA -> 64 kHz
        {0x0, 0x16, 8},         // no word A code: word B
        {0x0, 0x04, 1},
        {0x14000000, 0x00, 4},  // word A code outside the table: previous kept
        {0x0, 0x18, 4},         // word B code outside the table: previous kept
    };
    // The previous index passed in is 4, which is expected only in the two rows that keep it, so a
    // kept rate cannot be mistaken for a decoded one.
    for (const Case& c : cases)
        EXPECT_EQ(BrisOlderRateIndex(c.a, c.b, 4), c.expected) << std::hex << c.a << " " << c.b;
}

TEST_F(BrisTest, PollTakesTheRateAndPlaybackCountFromTheCardInformation) {
    CSimFireWireDriver& older = Add(1, 0);
    CSimFireWireDriver& newer = Add(6, 1);
    CCardIOBris a, b;
    ASSERT_EQ(a.Open(0), 1);
    ASSERT_EQ(b.Open(1), 1);
    older.SetStatusWords(0x6000000, 0x10);
    older.SetPlaybackCount(12);
    ASSERT_EQ(a.Poll(nullptr), 1);
    EXPECT_EQ(a.GetSampleRateIndex(), 8);
    // Taking the flag clears it, hence the 0 on the second call.
    EXPECT_EQ(a.TakeChangeFlag(0), 1);
    EXPECT_EQ(a.TakeChangeFlag(0), 0);
    ChannelRange ranges[2];
    EXPECT_EQ(a.GetChannelRanges(1, ranges, 0), 1);
    EXPECT_EQ(ranges[0].end, 12);
    EXPECT_EQ(a.GetChannelRanges(0, ranges, 0), 0);
    // An unknown code leaves the rate as it was.
    older.SetStatusWords(0x1C000000, 0);
    ASSERT_EQ(a.Poll(nullptr), 1);
    EXPECT_EQ(a.GetSampleRateIndex(), 8);
    // Type 6 reads its code in bits 24..27.
    newer.SetStatusWords(6u << 24, 0);
    // 6 << 24 is 0x6000000, which the older layout reads as index 2 when word B is zero. Here it
    // gives 5, so decoding with the wrong layout would show.
    ASSERT_EQ(b.Poll(nullptr), 1);
    EXPECT_EQ(b.GetSampleRateIndex(), 5);
    // A unit that stops answering is not polled.
    older.StopAnsweringAfter(0);
    transport_.Device(0)->SetPresent(false);
    EXPECT_EQ(a.Poll(nullptr), 0);
}

TEST_F(BrisTest, LevelsOfBothReplyFormsAndGroupsWithUnknownTagsSkipped) {
    Add(1, 0);
    CSimFireWireDriver& newer = Add(10, 1);
    CCardIOBris a, b;
    ASSERT_EQ(a.Open(0), 1);
    ASSERT_EQ(b.Open(1), 1);
    ASSERT_EQ(a.Poll(levels_.data()), 1);
    for (int row = 0; row < 3; ++row) {
        // Channel 27 is the last of the 28 in a row. A peak of 0.5 goes with a mean square of 0.5
        // * 0.5 / 2 = 0.125.
        const LevelMeter& m = levels_[static_cast<std::size_t>(row * kMeterChannelsPerRow + 27)];
        EXPECT_NEAR(m.meanSquare, 0.125, 1e-9);
        EXPECT_NEAR(m.peak, 0.5, 1e-6);
    }
    // Cleared so that values left by the first unit cannot satisfy the checks on the second.
    levels_.assign(levels_.size(), LevelMeter{});
    // An unknown tag must cost only its own group: rows 0 and 2 are still filled, while row 1
    // keeps the zero from the clearing.
    newer.SetLevelTags({0x11111111, 0x44, 0x33, 0x55, 0x66});
    ASSERT_EQ(b.Poll(levels_.data()), 1);
    EXPECT_NEAR(levels_[31].peak, 0.5, 1e-6);
    EXPECT_EQ(levels_[static_cast<std::size_t>(kMeterChannelsPerRow)].peak, 0.0);  // row 1
    EXPECT_NEAR(levels_[static_cast<std::size_t>(2 * kMeterChannelsPerRow)].peak, 0.5, 1e-6);
}

TEST_F(BrisTest, OlderModelsWriteCellsAndCacheTheCrosspoints) {
    CSimFireWireDriver& unit = Add(1, 0);
    CCardIOBris device;
    ASSERT_EQ(device.Open(0), 1);
    // The arguments are source, row, output and gain. Each output has two rows of 28 cells, so the
    // cell is 2 * 56 + 1 * 28 + 3 = 143. The write reaches the unit at once, without waiting for
    // PeriodicIO.
    EXPECT_EQ(device.SetMatrixGain(3, 1, 2, 20000), 1);
    EXPECT_TRUE(unit.MixerCell(143).set);
    EXPECT_EQ(unit.MixerCell(143).gain, 20000);
    EXPECT_EQ(device.CachedGain(143), 20000);
    // The output's own gain: cell 1764 + output, beyond the cache.
    EXPECT_EQ(device.SetMatrixGain(0, 2, 5, 32768), 1);
    EXPECT_EQ(unit.MixerCell(1769).gain, 32768);
    // Sources beyond the row would land in another row's cell.
    EXPECT_EQ(device.SetMatrixGain(28, 0, 0, 1), 0);
    EXPECT_EQ(device.SetMatrixGain(0, 3, 0, 1), 0);
    // Only the two accepted calls count; the refused ones wrote nothing.
    EXPECT_EQ(unit.MixerWrites(), 2);
    EXPECT_EQ(device.PeriodicIO(), 1);
}

TEST_F(BrisTest, NewerModelsSendCommandWordsWithKeepAlive) {
    CSimFireWireDriver& unit = Add(4, 1);
    CCardIOBris device;
    ASSERT_EQ(device.Open(0), 1);
    EXPECT_EQ(device.SetMatrixGain(3, 1, 2, 1000), 1);
    // Row 2, the output's own gain on older models, is refused here.
    EXPECT_EQ(device.SetMatrixGain(3, 2, 2, 1000), 0);
    // Nothing goes to the mixer cells; the gain waits as a command word until PeriodicIO runs.
    EXPECT_EQ(unit.MixerWrites(), 0);
    EXPECT_EQ(device.PeriodicIO(), 0);
    EXPECT_EQ(device.PeriodicIO(), 0);
    const std::vector<std::uint32_t> words = unit.ReceivedWords();
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], WithParity(MatrixGainWord(3, 1, 2, 1000)));
    // Rows are 32 wide in the command word, not 28: source 3, row 1 of output 2 gives 3 + 32 * (2
    // * 2 + 1) = 163 in the upper half. The mask leaves out the top two bits and the gain half.
    EXPECT_EQ(words[0] & 0x3FFF0000, (3u + 32 * 5) << 16);
    // The second word is the keep-alive, which follows once the gain command has gone out.
    EXPECT_EQ(words[1], WithParity(0x3F000000));
    unit.SendWordsToMixer({0x12345678, 0x9});
    // Words from the unit are fetched by PeriodicIO and come out as events in the order they were
    // sent.
    device.PeriodicIO();
    EXPECT_EQ(Events(device), (std::vector<std::uint32_t>{0x12345678, 0x9}));
}

// A code is roughly the number of decibels below 65536: half of that is 6, a quarter is 12. The
// sign is ignored, larger gains stay at 0, and silence shares the end code 63 with very small
// gains such as 23.
TEST(BrisAttenuationCode, CodesOfTheOutputGains) {
    struct Case {
        int gain, code;
    };
    const Case cases[] = {{32768, 6},  {-32768, 6}, {0, 63},  {65536, 0}, {1 << 20, 0},
                          {16384, 12}, {55, 61},    {41, 62}, {23, 63}};
    for (const Case& c : cases)
        EXPECT_EQ(BrisAttenuationCode(c.gain), c.code) << c.gain;
}

TEST_F(BrisTest, The310SendsEachAttenuationOnceBesideTheOutputCell) {
    CSimFireWireDriver& unit = Add(2, 0);
    CCardIOBris device;
    ASSERT_EQ(device.Open(0), 1);
    EXPECT_EQ(device.SetMatrixGain(0, 2, 1, 32768), 1);
    // The repeated gain has the same code as the cached one, so no second attenuation goes out.
    // Four calls thus leave two quadlets, with codes 6 and 63 in their low halves.
    EXPECT_EQ(device.SetMatrixGain(0, 2, 1, 32768), 1);
    EXPECT_EQ(device.SetMatrixGain(0, 2, 1, 0), 1);
    EXPECT_EQ(device.SetMatrixGain(0, 2, 20, 0), 1);  // no attenuation register of its own
    EXPECT_EQ(unit.AttenuationQuadlets(),
              (std::vector<std::uint32_t>{(5u << 16) | 6, (5u << 16) | 63}));
    // The output cells are written whether or not the output has an attenuation register: 1764 + 1
    // and 1764 + 20.
    EXPECT_EQ(unit.MixerCell(1765).gain, 0);
    EXPECT_EQ(unit.MixerCell(1784).gain, 0);
    EXPECT_EQ(device.CachedAttenuation(1), 63);
}

TEST_F(BrisTest, KnobEventsOfThe310AndTheAttenuationTheyLeave) {
    CSimFireWireDriver& unit = Add(2, 0);
    CCardIOBris device;
    ASSERT_EQ(device.Open(0), 1);
    unit.TurnKnob(4, -10, true);
    ASSERT_EQ(device.Poll(nullptr), 1);
    ASSERT_EQ(device.Poll(nullptr), 1);  // the same reading is no new event
    // The upper half is the knob's level as a signed 16-bit number, -10 = 0xFFF6. Below it come
    // the flag passed to TurnKnob as 01 and the output, 04.
    EXPECT_EQ(Events(device), (std::vector<std::uint32_t>{0xFFF60104}));
    const int code = BrisAttenuationCode(BrisKnobGain(-10));
    // Level 6 is full gain with code 0, so level -10 lies 16 steps below it.
    EXPECT_EQ(code, 16);
    EXPECT_EQ(device.CachedAttenuation(4), code);
    // With the flag set, the reading also updates the cache of the next output.
    EXPECT_EQ(device.CachedAttenuation(5), code);
    // The mixer's write of that level is not sent again.
    EXPECT_EQ(device.SetMatrixGain(0, 2, 4, BrisKnobGain(-10)), 1);
    EXPECT_TRUE(unit.AttenuationQuadlets().empty());
    // An output without an attenuation register still reports; its cache is left alone.
    unit.TurnKnob(25, 0, false);
    device.Poll(nullptr);
    EXPECT_EQ(Events(device), (std::vector<std::uint32_t>{25}));
    // The two ends of the scale: 6 gives the full gain 65536, and -65 is already silence.
    EXPECT_EQ(BrisKnobGain(6), 65536);
    EXPECT_EQ(BrisKnobGain(-65), 0);
}

// The 610's images as the unit keeps them, built here field by field.
std::vector<std::uint8_t> Le16(const std::vector<std::uint16_t>& entries) {
    // Low byte first whatever the host's order: 0x0301 becomes 01 03.
    std::vector<std::uint8_t> bytes;
    for (std::uint16_t e : entries) {
        bytes.push_back(static_cast<std::uint8_t>(e));
        bytes.push_back(static_cast<std::uint8_t>(e >> 8));
    }
    return bytes;
}

// Rising values make a shifted entry or swapped tables show up in the comparison. The largest
// fader value is 1023 * 7 + 1 = 7162, so nothing wraps in 16 bits.
struct FlashTables {
    std::vector<std::uint16_t> fader = std::vector<std::uint16_t>(1024);
    std::vector<std::uint16_t> pan = std::vector<std::uint16_t>(1024);
    std::vector<std::uint16_t> outputs = std::vector<std::uint16_t>(32);
    FlashTables() {
        for (std::size_t i = 0; i < 1024; ++i) {
            fader[i] = static_cast<std::uint16_t>(i * 7 + 1);
            pan[i] = static_cast<std::uint16_t>(1000 + i);
        }
        for (std::size_t i = 0; i < 32; ++i)
            outputs[i] = static_cast<std::uint16_t>(0x300 + i);
    }
};

TEST_F(BrisTest, The610StoresItsGainsAndTablesInTheFlashLayout) {
    CSimFireWireDriver& unit = Add(1, 0);
    CCardIOBris device;
    ASSERT_EQ(device.Open(0), 1);
    device.SetMatrixGain(0, 0, 0, 111);
    device.SetMatrixGain(27, 1, 27, 222);  // cell 1567, the last one cached
    device.SetMatrixGain(5, 0, 1, -333);   // cell 61
    FlashTables t;
    ASSERT_EQ(device.WriteFlash(t.fader.data(), t.pan.data(), t.outputs.data(), -1, 1), 1);
    EXPECT_EQ(unit.ErasesRequested(), 1);
    // Two images of 8192 bytes in 64 writes come to 256 bytes a write.
    EXPECT_EQ(unit.FlashWrites(), 64);

    std::vector<std::uint8_t> gains(8192, 0);
    const auto put = [&gains](int cell, std::int32_t value) {
        // The stored image pads each row of 28 cells to 32 words. Cell 61 is row 2, column 5, and
        // goes to word 2 * 32 + 5 = 69; the padding words stay zero.
        const int word = (cell / 28) * 32 + cell % 28;
        std::memcpy(&gains[static_cast<std::size_t>(word * 4)], &value, 4);
    };
    put(0, 111);
    put(1567, 222);
    put(61, -333);
    EXPECT_EQ(unit.Flash(0, 8192), gains);

    // The second image is 4096 entries of 16 bits: faders from 0, pans from 1024, outputs from
    // 2048 and zeros after them.
    std::vector<std::uint16_t> entries(4096, 0);
    for (std::size_t i = 0; i < 1024; ++i) {
        entries[i] = t.fader[i];
        entries[1024 + i] = t.pan[i];
    }
    // Only 30 of the 32 output entries are stored. The last two places hold the final two
    // arguments of WriteFlash in reverse order, the 1 and then the -1 as 0xFFFF.
    for (std::size_t i = 0; i < 30; ++i)
        entries[2048 + i] = t.outputs[i];
    entries[2078] = 1;
    entries[2079] = 0xFFFF;
    EXPECT_EQ(unit.Flash(8192, 8192), Le16(entries));
}

TEST_F(BrisTest, The310StoresItsTablesInDeviceMemoryAfterAReset) {
    CSimFireWireDriver& unit = Add(2, 0);
    CCardIOBris device;
    ASSERT_EQ(device.Open(0), 1);
    FlashTables t;
    ASSERT_EQ(device.WriteFlash(t.fader.data(), t.pan.data(), t.outputs.data(), 2, 0), 1);
    EXPECT_EQ(unit.ResetsRequested(), 1);
    EXPECT_EQ(unit.DeviceMemory(0x70000, 2048), Le16(t.fader));
    // The tables follow each other without gaps: 1024 entries of two bytes take 0x800 bytes, so
    // the pans start at 0x70800 and the outputs at 0x71000.
    EXPECT_EQ(unit.DeviceMemory(0x70800, 2048), Le16(t.pan));
    std::vector<std::uint16_t> outputs = t.outputs;
    // The last two entries are replaced as on the 610, the final argument first.
    outputs[30] = 0;
    outputs[31] = 2;
    EXPECT_EQ(unit.DeviceMemory(0x71000, 64), Le16(outputs));
}

TEST_F(BrisTest, AStoreEndsWithFailureWhenTheUnitStopsAnsweringOrNeverGetsReady) {
    CSimFireWireDriver& unit = Add(1, 0);
    CCardIOBris device;
    ASSERT_EQ(device.Open(0), 1);
    FlashTables t;
    struct Case {
        const char* what;
        int answers;
        bool busy;
        bool shortReads;
    };
    // Twenty answers are too few for a store that needs 64 flash writes, so it breaks off partway.
    // An answer count of -1 sets no limit.
    const Case cases[] = {{"stops answering mid-image", 20, false, false},
                          {"never reports ready", -1, true, false},
                          {"short read replies", -1, false, true}};
    for (const Case& c : cases) {
        // All three switches are set for each case, so a fault from the previous one does not
        // carry over.
        unit.StopAnsweringAfter(c.answers);
        unit.SetFlashBusy(c.busy);
        unit.SetShortReadReplies(c.shortReads);
        EXPECT_EQ(device.WriteFlash(t.fader.data(), t.pan.data(), t.outputs.data(), 0, 0), 0)
            << c.what;
    }
    // The waits are bounded: the never-ready unit was polled 60 times, 100 ms apart.
    EXPECT_LE(transport_.TotalSleepMs(), 60u * 100u + 1000u);
    // The unit has to work normally again, as the store below is expected to succeed.
    unit.StopAnsweringAfter(-1);
    unit.SetFlashBusy(false);
    unit.SetShortReadReplies(false);
    // A copy for another thread writes the same gains.
    device.SetMatrixGain(1, 0, 0, 77);
    // The writer starts with the gains cached when it is made, so the gain is set first. It has no
    // callback window of its own.
    auto writer = device.MakeFlashWriter();
    EXPECT_EQ(writer->CachedGain(1), 77);
    EXPECT_FALSE(writer->CallbackWindow().Exists());
    EXPECT_EQ(writer->WriteFlash(t.fader.data(), t.pan.data(), t.outputs.data(), 0, 0), 1);
    // Cell 1 is word 1 of the image, hence byte offset 4, with the low byte first.
    EXPECT_EQ(unit.Flash(4, 4), (std::vector<std::uint8_t>{77, 0, 0, 0}));
}

TEST_F(BrisTest, LoopbackGoesToTheDriver) {
    CSimFireWireDriver& unit = Add(1, 0);
    CCardIOBris device;
    ASSERT_EQ(device.Open(0), 1);
    // The call returns 0 although the bits reach the driver; the write flag is what records that
    // something was written.
    EXPECT_EQ(device.SetLoopback(0x5, 0), 0);
    EXPECT_EQ(unit.LoopbackBits(), 0x5u);
    EXPECT_EQ(device.TakeWriteFlag(), 1);
}

}  // namespace
}  // namespace sv
