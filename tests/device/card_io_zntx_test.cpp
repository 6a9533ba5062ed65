// The ZNTX cards on the simulated PCI driver: probe, names and card order; the sample rate from
// the measured rate; the breakout cards' write pause and their packed writes against a card that
// answers "busy"; the paired and plain writes of the other cards; loopback; levels.

#include "device/families/pci/card_io_zntx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "device/card_io_factory.h"
#include "simdev/pci_driver.h"
#include "simdev/sim_transport.h"

namespace sv {
namespace {

using sim::CSimDevice;
using sim::CSimPciDriver;

constexpr const char* kOrderKey = "Software\\Korvan\\zntxsettings";

std::uint32_t RequestWord(const sim::SimRequest& r, int index) {
    std::uint32_t v = 0;
    std::memcpy(&v, r.request.data() + 4 * index, sizeof(v));
    return v;
}

class ZntxTest : public ::testing::Test {
protected:
    void SetUp() override { SetDeviceTransport(&transport_); }
    void TearDown() override { SetDeviceTransport(nullptr); }

    CSimPciDriver& Add(int type) {
        CSimDevice* device = transport_.AddDevice(type, 0);
        EXPECT_NE(device, nullptr);
        return *static_cast<CSimPciDriver*>(device->Driver());
    }

    // The card's object, opened, with the breakout cards' start-up pause over.
    std::unique_ptr<CCardIOZNTX> OpenCard(int index) {
        auto card = std::make_unique<CCardIOZNTX>();
        EXPECT_EQ(card->Open(index), 1);
        for (int i = 0; i < CCardIOZNTX::kSuspendPolls && card->IsSuspended(); ++i)
            card->Poll(nullptr);
        EXPECT_FALSE(card->IsSuspended());
        transport_.Device(index)->ClearLog();
        return card;
    }

    // The mixer and loopback requests that reached a card since its log was cleared.
    std::vector<sim::SimRequest> Requests(int device, std::uint32_t code) const {
        std::vector<sim::SimRequest> out;
        const CSimDevice* d = transport_.Device(device);
        for (std::size_t i = 0; i < d->LoggedCount(); ++i) {
            if (d->LoggedRequest(i).code == code) out.push_back(d->LoggedRequest(i));
        }
        return out;
    }

    sim::CSimTransport transport_;
    std::vector<LevelMeter> levels_ =
        std::vector<LevelMeter>(static_cast<std::size_t>(kMeterRows * kMeterChannelsPerRow));
};

TEST_F(ZntxTest, ProbesCardsInEnumerationOrderWithTheirNamesAndWindows) {
    Add(11);
    Add(21);
    CSimPciDriver& madi = Add(20);
    Add(24);
    const char* names[] = {"ZNTX Kestrane (1)", "ZNTXe MADI (2)", "ZNTX MADI (3)",
                           "ZNTX Trivo (4)"};
    const int types[] = {11, 21, 20, 24};
    for (int i = 0; i < 4; ++i) {
        auto device = CreateCardIO(types[i], i % 2);
        ASSERT_EQ(device->Open(i), 1) << i;
        EXPECT_EQ(device->DeviceType(), types[i]);
        EXPECT_STREQ(device->DisplayName(), names[i]);
        EXPECT_TRUE(static_cast<CCardIOZNTX*>(device.get())->CallbackWindow().Exists());
        char path[kDevicePathMax] = "untouched";
        EXPECT_EQ(device->GetDevicePath(path), 0);  // the cards do not tell their path
        EXPECT_STREQ(path, "untouched");
    }
    CCardIOZNTX probe;
    char name[kDisplayNameMax] = "";
    EXPECT_EQ(probe.ProbeDevice(4, name, 0), 0);
    EXPECT_EQ(probe.Open(4), 0);
    EXPECT_FALSE(probe.CallbackWindow().Exists());

    // A kind no card has is no device; an information block of the wrong length does not
    // answer.
    madi.SetKind(15);
    EXPECT_EQ(probe.ProbeDevice(2, name, 0), 0);
    madi.SetKind(9);
    madi.SetInfoReplySize(195);
    EXPECT_EQ(probe.ProbeDevice(2, name, 0), -1);
    madi.SetInfoReplySize(196);
    EXPECT_EQ(probe.ProbeDevice(2, name, 0), 20);
    transport_.Device(2)->SetPresent(false);
    EXPECT_EQ(probe.ProbeDevice(2, name, 0), 24);  // the others move up
}

TEST_F(ZntxTest, SeveralCardsFollowTheUserCardOrderByNameOrSlot) {
    CSimPciDriver& kestrane = Add(11);
    CSimPciDriver& madi = Add(21);
    Add(14);
    kestrane.SetBusDevice(3, 4);
    madi.SetCardName("MADI0042");
    char id[kCardIdentifierMax] = "";
    CCardIOZNTX::ReadCardIdentifier(transport_.Device(0)->MidiInterfacePath(), id, sizeof(id));
    EXPECT_STREQ(id, "BUS_3&DEV_4");
    CCardIOZNTX::ReadCardIdentifier(transport_.Device(1)->MidiInterfacePath(), id, sizeof(id));
    EXPECT_STREQ(id, "MADI0042");

    // Values 5 and 1; the third card has none and counts 0.
    transport_.SetUserDword(kOrderKey, "BUS_3&DEV_4", 5);
    transport_.SetUserDword(kOrderKey, "MADI0042", 1);
    const char* expected[] = {"ZNTX 4452 (1)", "ZNTXe MADI (2)", "ZNTX Kestrane (3)"};
    for (int i = 0; i < 3; ++i) {
        CCardIOZNTX probe;
        char name[kDisplayNameMax] = "";
        EXPECT_GT(probe.ProbeDevice(i, name, 0), 0);
        EXPECT_STREQ(name, expected[i]);
    }
    // A named card whose name is shorter than 8 characters is known by what it has; one that
    // tells none is known by its slot, never by an empty name.
    madi.SetCardName("MX7");
    CCardIOZNTX::ReadCardIdentifier(transport_.Device(1)->MidiInterfacePath(), id, sizeof(id));
    EXPECT_STREQ(id, "MX7");
    madi.SetCardName("");
    madi.SetBusDevice(9, 1);
    CCardIOZNTX::ReadCardIdentifier(transport_.Device(1)->MidiInterfacePath(), id, sizeof(id));
    EXPECT_STREQ(id, "BUS_9&DEV_1");
}

TEST(ZntxRateIndex, EachLimitBelongsToTheLowerIndexAndMeasurementsOutsideKeepTheLast) {
    const std::uint32_t limits[8] = {38050, 46050, 56000, 76100, 92100, 112000, 152200, 184200};
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(ZntxRateIndex(limits[i], 4), i) << limits[i];
        EXPECT_EQ(ZntxRateIndex(limits[i] + 1, 4), i + 1) << limits[i];
    }
    struct Case {
        std::uint32_t hz;
        int expected;
    };
    const Case cases[] = {{44100, 1}, {48000, 2}, {200000, 8}, {32000, 0},     {192000, 8},
                          {0, 4},     {27999, 4}, {216001, 4}, {0xFFFFFFFF, 4}};
    for (const Case& c : cases)
        EXPECT_EQ(ZntxRateIndex(c.hz, 4), c.expected) << c.hz;
}

TEST_F(ZntxTest, PollReadsTheRateAndLevelsAndFailsWithoutAWholeInformationBlock) {
    CSimPciDriver& kestrane = Add(11);
    CSimPciDriver& card = Add(15);
    auto breakout = OpenCard(0);
    auto device = OpenCard(1);
    card.SetMeasuredRate(96000);
    ASSERT_EQ(device->Poll(levels_.data()), 1);
    EXPECT_EQ(device->GetSampleRateIndex(), 5);
    card.SetMeasuredRate(0);  // no clock: the last rate stands
    ASSERT_EQ(device->Poll(nullptr), 1);
    EXPECT_EQ(device->GetSampleRateIndex(), 5);

    // Type 15 at single speed: input 0 is driver channel 10, input 2 has none.
    card.SetMeasuredRate(48000);
    ASSERT_EQ(device->Poll(levels_.data()), 1);
    EXPECT_NEAR(levels_[0].peak, 0.5, 1e-6);
    EXPECT_NEAR(levels_[0].meanSquare, 0.125, 1e-9);
    levels_[2].peak = 1.0;
    ASSERT_EQ(device->Poll(levels_.data()), 1);
    EXPECT_EQ(levels_[2].peak, 0.0);

    // The breakout cards' outputs row measures the peak's square.
    ASSERT_EQ(breakout->Poll(levels_.data()), 1);
    const LevelMeter& out = levels_[static_cast<std::size_t>(2 * kMeterChannelsPerRow)];
    const double peakWord = static_cast<double>(0x40000000u);
    EXPECT_NEAR(out.meanSquare, peakWord * peakWord * 1.084202430979492e-19, 1e-6);
    EXPECT_NEAR(levels_[0].meanSquare, 0.125, 1e-9);

    kestrane.SetInfoReplySize(100);
    kestrane.SetMeasuredRate(96000);
    EXPECT_EQ(breakout->Poll(nullptr), 0);
    EXPECT_EQ(breakout->GetSampleRateIndex(), 2);
    transport_.Device(1)->SetPresent(false);
    EXPECT_EQ(device->Poll(levels_.data()), 0);
}

TEST_F(ZntxTest, BreakoutCardsPauseWritesAfterOpenAndAfterTheStatusBits) {
    CSimPciDriver& card = Add(13);
    CCardIOZNTX kelto;
    ASSERT_EQ(kelto.Open(0), 1);
    // The pause after start: no write reaches the card, and no levels are read.
    EXPECT_EQ(kelto.SetMatrixGain(0, 0, 0, 1000), 0);
    EXPECT_EQ(kelto.SetLoopback(0, 1), 0);
    ASSERT_EQ(kelto.Poll(levels_.data()), 1);
    EXPECT_EQ(levels_[0].peak, 0.0);
    for (int i = 1; i < CCardIOZNTX::kSuspendPolls; ++i)
        ASSERT_EQ(kelto.Poll(nullptr), 1);
    EXPECT_FALSE(kelto.IsSuspended());
    EXPECT_EQ(card.MixerWrites(), 0);
    EXPECT_EQ(kelto.SetMatrixGain(0, 0, 0, 1000), 1);

    // The bit seen once: that poll fails, and the writes wait the next 180 polls.
    card.SetStatusWord(0x00200000);
    EXPECT_EQ(kelto.Poll(nullptr), 0);
    card.SetStatusWord(0);
    for (int i = 1; i < CCardIOZNTX::kSuspendPolls; ++i) {
        ASSERT_EQ(kelto.Poll(nullptr), 1);
        ASSERT_EQ(kelto.SetMatrixGain(1, 0, 0, 1000), 0) << i;
    }
    ASSERT_EQ(kelto.Poll(nullptr), 1);
    EXPECT_EQ(kelto.SetMatrixGain(1, 0, 0, 1000), 1);
    EXPECT_EQ(card.MixerWrites(), 2);
}

TEST_F(ZntxTest, OtherCardsIgnoreTheStatusBits) {
    CSimPciDriver& card = Add(14);
    CCardIOZNTX device;
    ASSERT_EQ(device.Open(0), 1);
    card.SetStatusWord(0x20200000);
    EXPECT_EQ(device.Poll(nullptr), 1);
    EXPECT_FALSE(device.IsSuspended());
    EXPECT_EQ(device.SetMatrixGain(0, 0, 0, 1000), 1);
}

TEST_F(ZntxTest, PackedWritesCarryIndexAndClampedValueInTheFirstWord) {
    Add(12);
    auto card = OpenCard(0);
    struct Case {
        int source, kind, output, gain;
        std::uint32_t cell, value;
    };
    const Case cases[] = {
        {8, 0, 1, 1000, (0 + 2 * 1) * 26 + 24, 1000},  // input 8 is driver channel 24
        {3, 1, 2, 70000, (1 + 2 * 2) * 26 + 3, 0xFFFF},
        {0, 0, 0, -5, 0, 0},
    };
    for (const Case& c : cases) {
        transport_.Device(0)->ClearLog();
        ASSERT_EQ(card->SetMatrixGain(c.source, c.kind, c.output, c.gain), 1) << c.cell;
        const auto writes = Requests(0, CCardIOZNTX::kIoctlWriteMixer);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(RequestWord(writes[0], 0), c.cell << 16 | c.value);
        EXPECT_EQ(RequestWord(writes[0], 1), 0u);
    }
    // Input 18 of the Quorvel has no driver channel: nothing to send. The cards have no row
    // beyond kind 1.
    transport_.Device(0)->ClearLog();
    EXPECT_EQ(card->SetMatrixGain(18, 0, 0, 1000), 1);
    EXPECT_EQ(card->SetMatrixGain(0, 2, 0, 1000), 0);
    EXPECT_TRUE(Requests(0, CCardIOZNTX::kIoctlWriteMixer).empty());

    // The Kestrane's outputs above the 26th follow in the same numbering.
    CSimPciDriver& kestrane = Add(11);
    auto wide = OpenCard(1);
    ASSERT_EQ(wide->SetMatrixGain(0, 1, 27, 32768), 1);
    EXPECT_EQ(kestrane.MixerCell((1 + 2 * 27) * 26).gain, 32768);
}

TEST_F(ZntxTest, ABusyCardIsAskedAgainWithinTheTickBudgetThenTheWriteStaysPending) {
    CSimPciDriver& driver = Add(11);
    auto card = OpenCard(0);
    const std::uint32_t slept = transport_.TotalSleepMs();

    // Busy for two answers: the third request takes the write, 1 ms apart.
    driver.SetBusyWrites(2);
    EXPECT_EQ(card->SetMatrixGain(0, 0, 0, 500), 1);
    EXPECT_EQ(Requests(0, CCardIOZNTX::kIoctlWriteMixer).size(), 3u);
    EXPECT_EQ(transport_.TotalSleepMs() - slept, 2u);
    EXPECT_EQ(driver.MixerCell(0).gain, 500);

    // Busy for longer than the tick may wait: the budget left (1 ms) is spent, the write is
    // refused, and the card is not asked again before the next poll.
    driver.SetBusyWrites(-1);
    transport_.Device(0)->ClearLog();
    EXPECT_EQ(card->SetMatrixGain(1, 0, 0, 600), 0);
    EXPECT_EQ(card->SetMatrixGain(2, 0, 0, 600), 0);
    EXPECT_EQ(card->SetLoopback(0, 1), 0);
    EXPECT_EQ(Requests(0, CCardIOZNTX::kIoctlWriteMixer).size(), 2u);
    EXPECT_EQ(transport_.TotalSleepMs() - slept, 3u);

    // Each poll gives the tick its budget again: a whole budget, never the card's 100 ms.
    for (int tick = 1; tick <= 3; ++tick) {
        ASSERT_EQ(card->Poll(nullptr), 1);
        EXPECT_EQ(card->SetMatrixGain(1, 0, 0, 600), 0);
        EXPECT_EQ(card->SetMatrixGain(2, 0, 0, 600), 0);
        EXPECT_EQ(transport_.TotalSleepMs() - slept,
                  3u + static_cast<std::uint32_t>(tick * CCardIOZNTX::kBusyWaitBudgetMs));
    }
    // The card takes writes again: the pending cells go through.
    driver.SetBusyWrites(0);
    ASSERT_EQ(card->Poll(nullptr), 1);
    EXPECT_EQ(card->SetMatrixGain(1, 0, 0, 600), 1);
    EXPECT_EQ(driver.MixerCell(1).gain, 600);
}

TEST_F(ZntxTest, The4432And4452SendNeighbouringGainsTogether) {
    CSimPciDriver& driver = Add(15);
    Add(14);
    auto card = OpenCard(0);
    // Source 8 of kind 0 (driver channel 0) into output 0 (driver channel 10): cell 320.
    ASSERT_EQ(card->SetMatrixGain(8, 0, 0, 1234), 1);
    ASSERT_EQ(card->SetMatrixGain(9, 0, 0, 4321), 1);  // driver channel 1: cell 321
    const auto writes = Requests(0, CCardIOZNTX::kIoctlWriteMixer);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(RequestWord(writes[0], 0), 1234u);
    EXPECT_EQ(RequestWord(writes[0], 1), 160u);
    EXPECT_EQ(RequestWord(writes[1], 0), 4321u << 16 | 1234u);
    EXPECT_EQ(RequestWord(writes[1], 1), 160u);
    EXPECT_EQ(driver.MixerCell(320).gain, 1234);
    EXPECT_EQ(driver.MixerCell(321).gain, 4321);
    EXPECT_EQ(card->ShadowGain(321), 4321);
    // Source 3 has no driver channel: nothing sent.
    EXPECT_EQ(card->SetMatrixGain(3, 0, 0, 1000), 1);
    EXPECT_EQ(Requests(0, CCardIOZNTX::kIoctlWriteMixer).size(), 2u);

    // The 4452 is 26 wide: source 5 of kind 1 into output 2 is cell (1 + 4) * 26 + 5 = 135.
    auto wide = OpenCard(1);
    ASSERT_EQ(wide->SetMatrixGain(5, 1, 2, 777), 1);
    const auto wideWrites = Requests(1, CCardIOZNTX::kIoctlWriteMixer);
    ASSERT_EQ(wideWrites.size(), 1u);
    EXPECT_EQ(RequestWord(wideWrites[0], 0), 777u << 16);
    EXPECT_EQ(RequestWord(wideWrites[0], 1), 67u);
}

TEST_F(ZntxTest, PlainWritesTakeTheGainAsTheTypeWantsAndReportWhatTheCardDid) {
    Add(20);
    CSimPciDriver& tessol = Add(22);
    auto madi = OpenCard(0);
    auto card = OpenCard(1);
    struct Case {
        CCardIOZNTX* device;
        int device_index, source, kind, output, gain;
        std::uint32_t index, value;
    };
    const Case cases[] = {
        {madi.get(), 0, 3, 1, 2, 70000, (1 + 2 * 2) * 64 + 3, 65535},
        {madi.get(), 0, 63, 0, 63, -100, (0 + 2 * 63) * 64 + 63, 0},
        // The Tessol's channel 0 is driver channel 4; the gain goes as it came.
        {card.get(), 1, 0, 0, 0, 70000, (0 + 2 * 4) * 64 + 4, 70000},
        {card.get(), 1, 1, 1, 0, -100, (1 + 2 * 4) * 64 + 5, static_cast<std::uint32_t>(-100)},
    };
    for (const Case& c : cases) {
        transport_.Device(c.device_index)->ClearLog();
        ASSERT_EQ(c.device->SetMatrixGain(c.source, c.kind, c.output, c.gain), 1) << c.index;
        const auto writes = Requests(c.device_index, CCardIOZNTX::kIoctlWriteMixer);
        ASSERT_EQ(writes.size(), 1u);
        EXPECT_EQ(RequestWord(writes[0], 0), c.value);
        EXPECT_EQ(RequestWord(writes[0], 1), c.index);
    }
    // A busy answer is not waited for on these cards, and a write that did not reach the card
    // is not reported as done.
    transport_.Device(1)->ClearLog();
    tessol.SetBusyWrites(1);
    EXPECT_EQ(card->SetMatrixGain(0, 0, 0, 100), 0);
    EXPECT_EQ(Requests(1, CCardIOZNTX::kIoctlWriteMixer).size(), 1u);
    EXPECT_EQ(card->SetMatrixGain(0, 0, 0, 100), 1);
    tessol.StopAnsweringAfter(0);
    EXPECT_EQ(card->SetMatrixGain(0, 0, 0, 200), 0);
    EXPECT_EQ(card->TakeWriteFlag(), 1);
}

TEST_F(ZntxTest, LoopbackBySwitchRequestOrPackedCellAndNoneOnThe4452AndMadi) {
    CSimPciDriver& kestrane = Add(11);
    CSimPciDriver& madi = Add(21);
    CSimPciDriver& tessol = Add(22);
    Add(14);
    Add(20);
    std::vector<std::unique_ptr<CCardIOZNTX>> cards;
    for (int i = 0; i < 5; ++i)
        cards.push_back(OpenCard(i));
    // Opening a card reads every card's identifier for the order.
    for (int i = 0; i < 5; ++i)
        transport_.Device(i)->ClearLog();

    EXPECT_EQ(cards[0]->SetLoopback(3, 1), 1);
    EXPECT_EQ(kestrane.Loopback(3), 1);
    EXPECT_EQ(cards[0]->SetLoopback(3, 0), 1);
    EXPECT_EQ(kestrane.Loopback(3), 0);
    const auto packed = Requests(0, CCardIOZNTX::kIoctlWriteMixer);
    ASSERT_EQ(packed.size(), 2u);
    EXPECT_EQ(RequestWord(packed[0], 0), (0x7E0u + 3) << 16 | 1);
    // The Kestrane's outputs above the 26th have no loopback switch.
    EXPECT_EQ(cards[0]->SetLoopback(26, 1), 1);
    EXPECT_EQ(Requests(0, CCardIOZNTX::kIoctlWriteMixer).size(), 2u);

    EXPECT_EQ(cards[1]->SetLoopback(5, 1), 1);
    EXPECT_EQ(madi.Loopback(5), 1);
    EXPECT_EQ(cards[2]->SetLoopback(0, 7), 1);  // driver channel 4, switched on
    EXPECT_EQ(tessol.Loopback(4), 1);
    const auto request = Requests(2, CCardIOZNTX::kIoctlSetLoopback);
    ASSERT_EQ(request.size(), 1u);
    EXPECT_EQ(RequestWord(request[0], 1), 1u);

    // Types 14 and 20 have none: nothing is sent, and there is nothing left to do.
    for (int i : {3, 4}) {
        EXPECT_EQ(cards[static_cast<std::size_t>(i)]->SetLoopback(0, 1), 1);
        EXPECT_EQ(transport_.Device(i)->RequestCount(), 0u) << i;
        EXPECT_EQ(cards[static_cast<std::size_t>(i)]->TakeWriteFlag(), 1);
    }
    transport_.Device(1)->SetPresent(false);
    EXPECT_EQ(cards[1]->SetLoopback(5, 0), 0);
}

}  // namespace
}  // namespace sv
