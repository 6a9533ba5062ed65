/*
 * Runs the CCardIOQXpTb device class against simulated cards and compares its answers with what
 * the simulated card holds or received. A test adds cards to the fixture's transport, opens an
 * object by index, then drives it through Poll, QueueCommand and PeriodicIO. Two tests need a
 * fresh card per case, so they make a local transport the current one and put the fixture's back
 * at the end of each pass. Failure cases are set up on the card's driver, which can refuse a
 * request, return a chosen register value or shorten its replies.
 */
#include "device/families/thunderbolt/card_io_qxptb.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "device/card_io_factory.h"
#include "device/device_discovery.h"
#include "pcie_card_fixture.h"
#include "simdev/tb_driver.h"

namespace sv {
namespace {

using namespace pcie_card;
using sim::CSimQXpTbDriver;

constexpr const char* kOrderKey = "Software\\Korvan\\korvan_pcie_settings";

class QXpTbTest : public PcieCardTest {
protected:
    CSimQXpTbDriver& AddCard(const char* serial = nullptr) {
        return Add<CSimQXpTbDriver>(28, 0, serial);
    }
};

TEST_F(QXpTbTest, ProbesTheCardsInTheUsersCardOrderAndOpensThem) {
    AddCard("00000001");
    Add<sim::CSimMadiVxDriver>(7, 0);  // another family's card: not seen
    AddCard("00000002");
    // The stored numbers are sort keys. Serial 00000002 has 3 and serial 00000001 has 9, so the
    // card added last becomes index 0.
    transport_.SetUserDword(kOrderKey, "00000001", 9);
    transport_.SetUserDword(kOrderKey, "00000002", 3);
    // Maps the probe index to the transport's device number. The other family's card still
    // occupies number 1, so the two cards sit at 0 and 2.
    const int cardOfIndex[] = {2, 0};
    for (int i = 0; i < 2; ++i) {
        char name[kDisplayNameMax] = "";
        EXPECT_EQ(CCardIOQXpTb().ProbeDevice(i, name, 0), 28);
        EXPECT_STREQ(name, i == 0 ? "Brisanta QX+ (1)" : "Brisanta QX+ (2)");
        auto device = CreateCardIO(28, 0);
        ASSERT_EQ(device->Open(i), 1);
        EXPECT_EQ(device->DeviceType(), 28);
        EXPECT_STREQ(device->DisplayName(), name);
        char path[kDevicePathMax] = "";
        ASSERT_EQ(device->GetDevicePath(path), 1);
        EXPECT_STREQ(path, transport_.Device(cardOfIndex[i])->MidiInterfacePath());
        // The cast relies on CreateCardIO(28, 0) building a CCardIOQXpTb.
        EXPECT_TRUE(static_cast<CCardIOQXpTb&>(*device).CallbackWindow().Exists());
    }
    EXPECT_EQ(CCardIOQXpTb().ProbeDevice(2, nullptr, 0), 0);
    // USB 3 is the other connection and another family.
    EXPECT_EQ(CardIOClassOf(28, 1), CardIOClass::kLmktUsb3);
}

TEST_F(QXpTbTest, ACardThatDoesNotAnswerItsInformationRegisterIsNoDevice) {
    // Three ways for the information register to give no usable value: the request fails, the
    // value is all ones, or the reply is cut short. Open must refuse each of them.
    const std::function<void(CSimQXpTbDriver&)> setups[] = {
        [](CSimQXpTbDriver& card) { card.FailRegister(kPcieInfoRegister); },
        [](CSimQXpTbDriver& card) { card.SetRegister(kPcieInfoRegister, kPcieAllOnes); },
        [](CSimQXpTbDriver& card) { card.LimitReplies(IOCTL_CARD_READ_REGISTER, 3); },
    };
    for (const auto& setup : setups) {
        sim::CSimTransport world;
        SetDeviceTransport(&world);
        setup(*static_cast<CSimQXpTbDriver*>(world.AddDevice(28, 0)->Driver()));
        CCardIOQXpTb device;
        EXPECT_EQ(device.Open(0), 0);
        EXPECT_EQ(device.DeviceType(), 0);
        // The marker text shows that a failed GetDevicePath leaves the caller's buffer as it was.
        char path[kDevicePathMax] = "untouched";
        EXPECT_EQ(device.GetDevicePath(path), 0);
        EXPECT_STREQ(path, "untouched");
        SetDeviceTransport(&transport_);
    }
}

TEST_F(QXpTbTest, TheSerialComesFromTwoRegistersOrIsEightX) {
    struct Case {
        const char* what;
        std::function<void(CSimQXpTbDriver&)> setup;
        const char* serial;
    };
    // Digits pass through and other characters become X, so "2026-1a8" reads as "2026X1X8". When
    // either of the registers 0x86 and 0x87 cannot be read, the whole serial is replaced, with no
    // half kept.
    const Case cases[] = {
        {"both registers", [](CSimQXpTbDriver&) {}, "20261218"},
        {"letters", [](CSimQXpTbDriver& c) { c.SetSerial("2026-1a8"); }, "2026X1X8"},
        {"second reads all ones", [](CSimQXpTbDriver& c) { c.SetRegister(0x87, kPcieAllOnes); },
         kUnreadableCardSerial},
        {"first fails", [](CSimQXpTbDriver& c) { c.FailRegister(0x86); }, kUnreadableCardSerial},
        {"short replies", [](CSimQXpTbDriver& c) { c.LimitReplies(IOCTL_CARD_READ_REGISTER, 2); },
         kUnreadableCardSerial},
    };
    for (const Case& c : cases) {
        sim::CSimTransport world;
        SetDeviceTransport(&world);
        auto& card = *static_cast<CSimQXpTbDriver*>(world.AddDevice(28, 0)->Driver());
        // The plain serial is set before the case's own setup, which may then replace it or spoil
        // one register.
        card.SetSerial("20261218");
        c.setup(card);
        char serial[kCardIdentifierMax] = "?";
        ReadQXpTbCardSerial(world.Device(0)->MidiInterfacePath(), serial, sizeof(serial));
        EXPECT_STREQ(serial, c.serial) << c.what;
        // A failed read must not be followed by a wait, so the simulated sleep time stays at zero.
        EXPECT_EQ(world.TotalSleepMs(), 0u) << c.what;
        SetDeviceTransport(&transport_);
    }
}

TEST_F(QXpTbTest, PollDecodes96ChannelsPerRowAndTheSharedStatus) {
    CSimQXpTbDriver& card = AddCard();
    CCardIOQXpTb device;
    ASSERT_EQ(device.Open(0), 1);
    // A mean square cannot be negative, so -1.0 marks the entries that Poll did not write.
    for (LevelMeter& meter : levels_)
        meter.meanSquare = -1.0;  // untouched
    card.SetRate(88200);
    card.SetPortStatus(0x80001);
    // Channel 95 is the last of the 96 in a row, and row 3 shows that the row offset is applied
    // too.
    card.SetLevel(3, 95, 0.5, 0.25, 4);
    ASSERT_NE(device.Poll(levels_.data()), 0);
    EXPECT_EQ(device.GetSampleRateIndex(), 4);
    EXPECT_NEAR(levels_[3 * kMeterChannelsPerRow + 95].meanSquare, 0.5, 1e-9);
    EXPECT_NEAR(levels_[3 * kMeterChannelsPerRow + 95].peak, 0.25, 1e-6);
    EXPECT_EQ(levels_[3 * kMeterChannelsPerRow + 95].overCount, 4);
    for (int row = 0; row < kMeterRows; ++row) {
        EXPECT_NEAR(levels_[row * kMeterChannelsPerRow].meanSquare, 0.125, 1e-9) << row;
        // Channels from 96 up exist in the caller's table but not in the card's reply, so they
        // must keep the marker.
        for (int channel : {96, 150, 199})
            EXPECT_EQ(levels_[row * kMeterChannelsPerRow + channel].meanSquare, -1.0) << row;
    }
    EXPECT_EQ(device.FrameFlag(0), 0);
    EXPECT_EQ(device.TakeChangeFlag(0), 1);
    // Taking a change flag clears it, so the second take of flag 1 gives 0.
    EXPECT_EQ(device.TakeChangeFlag(1), 1);
    EXPECT_EQ(device.TakeChangeFlag(1), 0);
    // The rows, speed and frames change nothing of the usable channels.
    for (int row = 0; row < 3; ++row) {
        for (int wide = 0; wide < 2; ++wide)
            EXPECT_EQ(Ranges(device, row, wide), (std::vector<ChannelRange>{{0, 94}}));
    }
    card.LimitReplies(IOCTL_CARD_GET_LEVELS, 1152);
    EXPECT_EQ(device.Poll(levels_.data()), 0);
}

TEST_F(QXpTbTest, TheMixerTravelsAsUpTo128CommandWords) {
    CSimQXpTbDriver& card = AddCard();
    CCardIOQXpTb device;
    ASSERT_EQ(device.Open(0), 1);
    // The node and matrix writes of the other families do nothing here.
    EXPECT_EQ(device.SetMatrixGain(0, 2, 3, 32768), 1);
    EXPECT_EQ(device.SetNodeGain(1, 2, 32768, 1), 0);
    EXPECT_EQ(device.ClearNodes(), 0);
    // Clears whatever the calls above left in the flag, so that the later check speaks for
    // QueueCommand alone.
    device.TakeWriteFlag();
    // The index goes into the upper half, so each word is distinct and the order can be checked: i
    // = 127 gives 0x007F0010. The next word finds the queue full and is refused.
    for (std::uint32_t i = 0; i < kQXpTbQueueWords; ++i)
        ASSERT_EQ(device.QueueCommand((i << 16) | 0x10), 1) << i;
    EXPECT_EQ(device.QueueCommand(0x00FF0010), 0);
    EXPECT_EQ(device.TakeWriteFlag(), 1);
    card.SendWordsToMixer({0x32000105});
    // One exchange works in both directions: it sends the whole queue, with parity added to each
    // word, and fetches the word waiting in the card.
    ASSERT_EQ(device.PeriodicIO(), 1);
    EXPECT_EQ(device.QueuedWords(), 0);
    const auto words = card.ReceivedWords();
    ASSERT_EQ(words.size(), static_cast<std::size_t>(kQXpTbQueueWords));
    EXPECT_EQ(words[127], WithParity(0x007F0010));
    EXPECT_EQ(card.LastWords().at(0x7F), WithParity(0x007F0010));
    EXPECT_EQ(Events(device), std::vector<std::uint32_t>{0x32000105});
    // Then the keep-alive, which is no write of the mixer's.
    ASSERT_EQ(device.PeriodicIO(), 1);
    EXPECT_EQ(card.ReceivedWords().back(), WithParity(KeepAliveWord(kKeepAliveUsb3, 1)));
    EXPECT_EQ(device.TakeWriteFlag(), 0);
    EXPECT_EQ(card.LastWords().count(0x3DFF), 0u);
    // The request log shows that neither the gain calls nor the queue used the mixer write request
    // of the other families.
    const sim::CSimDevice& logged = *transport_.Device(0);
    for (std::size_t i = 0; i < logged.LoggedCount(); ++i)
        EXPECT_NE(logged.LoggedRequest(i).code, IOCTL_CARD_WRITE_MIXER);
}

TEST_F(QXpTbTest, LoopbackReachesTheCard) {
    CSimQXpTbDriver& card = AddCard();
    CCardIOQXpTb device;
    ASSERT_EQ(device.Open(0), 1);
    EXPECT_EQ(device.SetLoopback(12, 1), 1);
    EXPECT_TRUE(card.Loopback(12));
    card.FailRequests(IOCTL_CARD_SET_LOOPBACK);
    // A refused request is reported as 0, and the card keeps the loopback state it had.
    EXPECT_EQ(device.SetLoopback(12, 0), 0);
    EXPECT_TRUE(card.Loopback(12));
}

}  // namespace
}  // namespace sv
