// The USB 3 family against its simulated driver: finding and opening each model and connection,
// status, levels, MADI frames and channel runs, the node mixer, command words, the Lumbrix Pro's
// panel and host-side effects, and the Lumbrix KT's mix reports.

#include "device/families/usb3/card_io_usb3.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "device/card_io_factory.h"
#include "device/families/usb2/card_io_usb2.h"
#include "simdev/sim_transport.h"
#include "simdev/usb3_driver.h"
#include "usb3_fixture.h"

namespace sv {
namespace {

using sim::CSimUsb3Driver;

// ---- Finding and opening -------------------------------------------------------------------

TEST_F(Usb3Test, EachModelIsFoundWithItsNameConnectionAndWindow) {
    Add(8, 1);
    Add(9);
    Add(28, 1);
    Add(29);
    Add(30);
    struct Expect {
        int type;
        int variant;
        const char* name;
        bool usb2;
        bool avb;
    };
    const Expect expected[] = {{8, 1, "Lumbrix KT (1)", false, false},
                               {9, 0, "Lumbrix USB (2)", true, false},
                               {28, 1, "Brisanta QX+ (3)", false, false},
                               {29, 0, "Lumbrix Pro (4)", true, false},
                               {30, 0, "AVB Unit (5)", false, true}};
    // Open takes the index in the order of the Add calls above, and the expected name ends in that
    // index plus one.
    for (int i = 0; i < 5; ++i) {
        const Expect& e = expected[i];
        std::unique_ptr<CCardIO> made = CreateCardIO(e.type, e.variant);
        // The factory hands back the base class, so the cast also proves that these types are
        // served by the USB 3 class.
        auto* device = dynamic_cast<CCardIOLmktUsb3*>(made.get());
        ASSERT_NE(device, nullptr) << e.type;
        ASSERT_EQ(device->Open(i), 1) << e.type;
        EXPECT_EQ(device->DeviceType(), e.type);
        EXPECT_STREQ(device->DisplayName(), e.name);
        EXPECT_EQ(device->IsUsb2Connection(), e.usb2) << e.type;
        EXPECT_EQ(device->IsAvb(), e.avb) << e.type;
        char path[kDevicePathMax] = "";
        ASSERT_EQ(device->GetDevicePath(path), 1);
        EXPECT_STREQ(path, transport_.Device(i)->MidiInterfacePath());
        // The window table holds three devices.
        EXPECT_EQ(device->CallbackWindow().Exists(), i < 3) << i;
        if (i < 3) {
            char className[kCallbackClassNameMax];
            FormatCallbackClassName(CallbackFamily::kLmktUsb3, i + 1, className, sizeof(className));
            EXPECT_STREQ(device->CallbackWindow().ClassName(), className);
        }
        EXPECT_EQ(device->Poll(nullptr), 1) << e.type;
    }
    CCardIOLmktUsb3 beyond;
    char name[kDisplayNameMax] = "";
    // Index 5 is one past the five devices. The probe answers 0 when nothing is there, which
    // differs from the -1 it gives for a device whose status reply is too short.
    EXPECT_EQ(beyond.ProbeDevice(5, name, 0), 0);
    EXPECT_EQ(beyond.Open(5), 0);
}

TEST_F(Usb3Test, ThePathCodeNamesTheConnection) {
    // A Lumbrix KT on a USB 2 port enumerates under its second product id.
    Add(8, 1);
    // The path must be set before Open, which takes both the type and the connection from the
    // product id: pid_7acb is still type 8, but on USB 2.
    transport_.Device(0)->SetPathStem("\\\\?\\usb#vid_0424&pid_7acb#5&77&0&1", "lumbxmidi1");
    ASSERT_EQ(device_.Open(0), 1);
    EXPECT_EQ(device_.DeviceType(), 8);
    EXPECT_TRUE(device_.IsUsb2Connection());
    // Its playbacks: the 64-channel frame, the Lumbrix KT's four analogue and two extra channels.
    ASSERT_EQ(device_.Poll(nullptr), 1);
    EXPECT_THAT(Ranges(device_, 1), ::testing::ElementsAre(IsRange(0, 70)));
}

// Every model on every connection: open, a poll with levels, and a node and an output gain that
// reach the device.
TEST_F(Usb3Test, EveryPathCodeOpensPollsAndTakesWrites) {
    struct Case {
        const char* stem;
        int type;
        bool usb2;
        bool avb;
        int levelReads;
        int lastChannel;  // the last level channel the model's replies fill
    };
    // The product id settles type and connection together. A USB 2 connection needs more level
    // reads for the same model, 30 instead of 15, or 15 instead of 8 for type 28, as its levels
    // come in other sub-blocks.
    const Case cases[] = {
        {"\\\\?\\usb#vid_7d61&pid_7aca#", 8, false, false, 15, 199},
        {"\\\\?\\usb#vid_0424&pid_7acb#", 8, true, false, 30, 199},
        {"\\\\?\\usb#vid_0424&pid_7acc#", 9, true, false, 30, 199},
        {"\\\\?\\usb#vid_7d61&pid_7ac1#", 28, false, false, 8, 95},
        {"\\\\?\\usb#vid_7d61&pid_7ac2#", 28, true, false, 15, 127},
        {"\\\\?\\usb#vid_7d61&pid_7ac3#", 29, true, false, 30, 199},
        {"\\\\?\\usb#vid_7d61&pid_7af1&mi_00#", 30, false, true, 15, 199},
        {"\\\\?\\usb#vid_7d61&pid_7af2&mi_00#", 30, true, true, 30, 199},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stem);
        sim::CSimTransport transport;
        SetDeviceTransport(&transport);
        sim::CSimDevice* simulated = transport.AddDevice(c.type, 1);
        ASSERT_NE(simulated, nullptr);
        char stem[kDevicePathMax];
        std::snprintf(stem, sizeof(stem), "%s5&99&0&1", c.stem);
        simulated->SetPathStem(stem, "lumbxmidi1");
        auto& driver = *static_cast<CSimUsb3Driver*>(simulated->Driver());
        // The path tells the device class which connection it has, and this call tells the
        // simulated driver. The two have to agree, or the level replies would not match the reads
        // the class makes.
        driver.SetUsb2Connection(c.usb2);

        CCardIOLmktUsb3 device;
        ASSERT_EQ(device.Open(0), 1);
        EXPECT_EQ(device.DeviceType(), c.type);
        EXPECT_EQ(device.IsUsb2Connection(), c.usb2);
        EXPECT_EQ(device.IsAvb(), c.avb);
        std::vector<LevelMeter> levels(static_cast<std::size_t>(kMeterRows * kMeterChannelsPerRow));
        ASSERT_EQ(device.Poll(levels.data()), 1);
        EXPECT_EQ(driver.LevelReads(), c.levelReads);
        for (const int row : {0, 2}) {
            // The simulated level has a peak of 0.5 and a mean square of 0.125, which is 0.5 * 0.5
            // / 2 as for a sine. The last channel is tested because it is filled by the end of the
            // replies.
            const LevelMeter& last = levels[static_cast<std::size_t>(row * 200 + c.lastChannel)];
            EXPECT_NEAR(last.meanSquare, 0.125, 1e-9) << row;
            EXPECT_NEAR(last.peak, 0.5, 1e-6) << row;
        }

        ASSERT_EQ(device.SetNodeGain(10, static_cast<int>(Usb3Route(1, 0, 2)), 32768, 1), 1);
        ASSERT_EQ(device.SetMatrixGain(0, 2, 6, 32768), 1);
        ASSERT_EQ(device.PeriodicIO(), 1);
        EXPECT_TRUE(driver.NodeAt(10).assigned);
        EXPECT_TRUE(driver.OutputGainOf(6).set);
        // The AVB Unit exchanges no words; the others send their keep-alive.
        EXPECT_EQ(driver.ReceivedWords().size(), c.avb ? 0u : 1u);
        SetDeviceTransport(&transport_);
    }
}

TEST_F(Usb3Test, AStatusReplyShorterThanItsBlockIsNoAnswer) {
    CSimUsb3Driver& driver = Begin(9);
    // The rate is set ahead of the short reply, so that decoding the incomplete block would show
    // as index 5 in the check below.
    driver.SetRateIndex(5);
    driver.SetStatusShortBy(4);
    char name[kDisplayNameMax] = "";
    EXPECT_EQ(device_.ProbeDevice(0, name, 0), -1);
    EXPECT_EQ(device_.Poll(nullptr), 0);
    EXPECT_EQ(device_.GetSampleRateIndex(), kDefaultSampleRateIndex) << "nothing was decoded";
    driver.SetStatusShortBy(0);
    EXPECT_EQ(device_.Poll(nullptr), 1);
    EXPECT_EQ(device_.GetSampleRateIndex(), 5);
}

TEST_F(Usb3Test, PollAnswersOnlyWhileTheDeviceStateRuns) {
    CSimUsb3Driver& driver = Begin(8, 1);
    // State codes 4 to 18 count as running, both ends included. 3 and 19 lie just outside, and
    // 0xFFFFFFFF covers a word with all bits set.
    const struct {
        std::uint32_t state;
        int present;
    } cases[] = {{3, 0}, {4, 1}, {18, 1}, {19, 0}, {0xFFFFFFFF, 0}};
    for (const auto& c : cases) {
        driver.SetStateCode(c.state);
        EXPECT_EQ(device_.Poll(nullptr), c.present) << c.state;
    }
    transport_.Device(0)->SetPresent(false);
    EXPECT_EQ(device_.Poll(levels_.data()), 0);
}

TEST_F(Usb3Test, EachModelDecodesTheRateFromItsOwnBits) {
    struct Case {
        int type;
        int variant;
        int index;
    };
    // The AVB Unit's 3-bit code has no 64 and 128 kHz; every index it has comes back.
    const Case cases[] = {{8, 1, 0},  {8, 1, 8},  {9, 0, 4},  {28, 1, 7}, {28, 1, 3},
                          {29, 0, 6}, {30, 0, 5}, {30, 0, 8}, {30, 0, 1}};
    for (const Case& c : cases) {
        sim::CSimTransport transport;
        SetDeviceTransport(&transport);
        auto& driver =
            *static_cast<CSimUsb3Driver*>(transport.AddDevice(c.type, c.variant)->Driver());
        // The index is set in the driver and read back after one poll, so both sides have to agree
        // on where the model keeps its rate bits and what they mean.
        driver.SetRateIndex(c.index);
        CCardIOLmktUsb3 device;
        ASSERT_EQ(device.Open(0), 1);
        ASSERT_EQ(device.Poll(nullptr), 1);
        EXPECT_EQ(device.GetSampleRateIndex(), c.index) << c.type;
        SetDeviceTransport(&transport_);
    }
}

TEST_F(Usb3Test, UnknownRateCodesGiveIndexZero) {
    CSimUsb3Driver& avb = Begin(30);
    avb.SetStatusWord(kUsb3StatusRate, 7);  // a code the table does not have
    ASSERT_EQ(device_.Poll(nullptr), 1);
    EXPECT_EQ(device_.GetSampleRateIndex(), 0);
    // With all bits set the 3-bit code is 7 once more, so the bits around it must not change the
    // result.
    avb.SetStatusWord(kUsb3StatusRate, 0xFFFFFFFF);
    ASSERT_EQ(device_.Poll(nullptr), 1);
    EXPECT_EQ(device_.GetSampleRateIndex(), 0);
}

// ---- Levels --------------------------------------------------------------------------------

TEST_F(Usb3Test, LevelsFillEveryRowOnBothConnections) {
    for (const int type : {8, 9}) {  // USB 3 and USB 2 sub-blocks
        sim::CSimTransport transport;
        SetDeviceTransport(&transport);
        auto& driver = *static_cast<CSimUsb3Driver*>(transport.AddDevice(type, 1)->Driver());
        // One cell differs from the usual 0.125 and 0.5: row 4, channel 199, the last channel of
        // its row. The loop then checks the whole table, so a level stored in the wrong place
        // shows where it is missing and where it landed.
        driver.SetLevel(4, 199, 0.25, 0.75, 3);
        CCardIOLmktUsb3 device;
        ASSERT_EQ(device.Open(0), 1);
        std::vector<LevelMeter> levels(static_cast<std::size_t>(kMeterRows * kMeterChannelsPerRow));
        ASSERT_EQ(device.Poll(levels.data()), 1);
        EXPECT_EQ(driver.LevelReads(), type == 8 ? 15 : 30);
        for (int row = 0; row < kMeterRows; ++row) {
            for (int c = 0; c < kMeterChannelsPerRow; ++c) {
                const LevelMeter& m = levels[static_cast<std::size_t>(row * 200 + c)];
                const bool tone = row == 4 && c == 199;
                ASSERT_NEAR(m.meanSquare, tone ? 0.25 : 0.125, 1e-9)
                    << type << " " << row << " " << c;
                ASSERT_NEAR(m.peak, tone ? 0.75 : 0.5, 1e-6) << row << " " << c;
            }
        }
        EXPECT_EQ(levels[4 * 200 + 199].overCount, 3);
        SetDeviceTransport(&transport_);
    }
}

TEST_F(Usb3Test, TheQxPlusFillsNinetySixChannelsAndTakesTwoRowsOfPeaksFromOneReply) {
    CSimUsb3Driver& driver = Begin(28, 1);
    // The marked levels sit at channel 95, the last one this model fills on USB 3, and at the
    // start of row 3, so peaks split at the wrong place in a reply would move one of them.
    driver.SetLevel(1, 95, 0.0, 0.25, 2);
    driver.SetLevel(3, 0, 0.0, 0.125, 0);
    ASSERT_EQ(device_.Poll(levels_.data()), 1);
    EXPECT_EQ(driver.LevelReads(), 8);
    EXPECT_NEAR(levels_[1 * 200 + 95].peak, 0.25, 1e-6);
    EXPECT_EQ(levels_[1 * 200 + 95].overCount, 2);
    EXPECT_NEAR(levels_[3 * 200 + 0].peak, 0.125, 1e-6);
    EXPECT_NEAR(levels_[2 * 200 + 95].meanSquare, 0.125, 1e-9);
    // Channel 96 is the first one beyond the replies, and its peak must stay at 0.0 in each row.
    for (int row = 0; row < kMeterRows; ++row) {
        EXPECT_EQ(levels_[static_cast<std::size_t>(row * 200 + 96)].peak, 0.0) << row;
    }
    // Over bits stay until the model takes them.
    driver.SetLevel(1, 95, 0.0, 0.25, 0);
    ASSERT_EQ(device_.Poll(levels_.data()), 1);
    EXPECT_EQ(levels_[1 * 200 + 95].overCount, 2);
}

// Group and sub-block numbers come from the device: only those of the table reach a row.
TEST_F(Usb3Test, LevelRepliesOfUnknownGroupsSubBlocksOrShortLengthAreSkipped) {
    CSimUsb3Driver& driver = Begin(8, 1);
    // These are pairs of group and sub-block. On this connection both count from 1 and sub-blocks
    // end at 3, so each pair has one number outside the table. Used unchecked as an index, such a
    // number would reach memory beyond the rows.
    driver.SetLevelOrder({{0, 1}, {6, 1}, {0xFFFFFFFF, 3}, {1, 0}, {1, 4}, {2, 0xFFFFFFFF}});
    // A peak of -1.0 does not occur in a reply, so a cell that was written, even with silence, can
    // be told from one left alone.
    for (LevelMeter& m : levels_)
        m.peak = -1.0;
    ASSERT_EQ(device_.Poll(levels_.data()), 1);
    for (const LevelMeter& m : levels_) {
        ASSERT_EQ(m.peak, -1.0);
        ASSERT_EQ(m.meanSquare, 0.0);
    }
    driver.SetLevelOrder({{1, 3}});
    // The pair is valid now, but the reply is four bytes short. Its levels are skipped while Poll
    // still answers 1, because that result follows the status block.
    driver.SetLevelShortBy(4);
    ASSERT_EQ(device_.Poll(levels_.data()), 1) << "the status still counts";
    EXPECT_EQ(levels_[0].peak, -1.0);
    driver.SetLevelShortBy(0);
    ASSERT_EQ(device_.Poll(levels_.data()), 1);
    EXPECT_NEAR(levels_[0].peak, 0.5, 1e-6);
}

// ---- MADI frames and channel runs ----------------------------------------------------------

TEST_F(Usb3Test, MadiFramesShapeTheInputRunsAndRaiseTheChangeFlag) {
    CSimUsb3Driver& driver = Begin(8, 1);
    ASSERT_EQ(device_.Poll(nullptr), 1);
    EXPECT_EQ(device_.TakeChangeFlag(0), 0);
    // SetMadiFrame counts ports from 1 and MadiFrameFlag counts them from 0: port 2 is flag 1,
    // which reads 1 for a 56-channel frame.
    ASSERT_TRUE(driver.SetMadiFrame(2, 56));
    ASSERT_EQ(device_.Poll(nullptr), 1);
    EXPECT_EQ(device_.MadiFrameFlag(1), 1);
    EXPECT_EQ(device_.MadiFrameFlag(2), 0);
    // Taking a flag also clears it, so the second call gives 0. An input frame changes the input
    // runs alone, so the flag with index 1 stays down.
    EXPECT_EQ(device_.TakeChangeFlag(0), 1);
    EXPECT_EQ(device_.TakeChangeFlag(0), 0);
    EXPECT_EQ(device_.TakeChangeFlag(1), 0);
    // The first run is four channels and the 64 of port 1. Port 2 ends at 68 + 56 = 124, but port
    // 3 still starts at 132, because the short port keeps its 64 places.
    EXPECT_THAT(Ranges(device_, 0),
                ::testing::ElementsAre(IsRange(0, 68), IsRange(68, 124), IsRange(132, 196)));
    // The wide frame counts the short port as 64 too.
    EXPECT_THAT(Ranges(device_, 0, 1),
                ::testing::ElementsAre(IsRange(0, 68), IsRange(68, 132), IsRange(132, 196)));
    // Only the two frame sizes exist.
    EXPECT_FALSE(driver.SetMadiFrame(1, 48));
    EXPECT_FALSE(driver.SetMadiFrame(4, 64));
}

TEST_F(Usb3Test, ThePortCountRaisesBothChangeFlagsAndLimitsTheRows) {
    CSimUsb3Driver& driver = Begin(8, 1);
    ASSERT_EQ(device_.Poll(nullptr), 1);
    EXPECT_TRUE(Ranges(device_, 2).empty()) << "outputs unlimited without the port-count bit";
    EXPECT_TRUE(Ranges(device_, 1).empty());
    // The empty lists above mean that there is no limit. With these bits the model has one port:
    // the inputs shrink to 4 + 64 = 68, and playbacks and outputs to 64 + 4 + 2 = 70.
    driver.SetPortCountBits(kUsb3OneMadiPort | kUsb3WidePorts);
    ASSERT_EQ(device_.Poll(nullptr), 1);
    EXPECT_EQ(device_.TakeChangeFlag(1), 1);
    EXPECT_EQ(device_.TakeChangeFlag(0), 1);
    EXPECT_THAT(Ranges(device_, 0), ::testing::ElementsAre(IsRange(0, 68)));
    EXPECT_THAT(Ranges(device_, 1), ::testing::ElementsAre(IsRange(0, 70)));
    EXPECT_THAT(Ranges(device_, 2), ::testing::ElementsAre(IsRange(0, 70)));
    EXPECT_EQ(device_.GetChannelRanges(0, nullptr, 0), 0);
}

TEST_F(Usb3Test, RunsHalveWithEachSpeedStep) {
    CSimUsb3Driver& driver = Begin(29);
    // At index 8 a port carries 64 / 4 = 16 channels, so the runs end at 4 + 16 = 20, then 36 and
    // 52. At index 4 it carries 32, hence 4 + 32 = 36. The four analogue channels are not divided.
    driver.SetRateIndex(8);
    ASSERT_EQ(device_.Poll(nullptr), 1);
    EXPECT_THAT(Ranges(device_, 0),
                ::testing::ElementsAre(IsRange(0, 20), IsRange(20, 36), IsRange(36, 52)));
    driver.SetRateIndex(4);
    ASSERT_EQ(device_.Poll(nullptr), 1);
    EXPECT_THAT(Ranges(device_, 1), ::testing::ElementsAre(IsRange(0, 36)));
}

TEST_F(Usb3Test, TheQxPlusAndTheAvbUnitHaveFixedRuns) {
    Add(28, 1);
    Add(30);
    CCardIOLmktUsb3 qx, avb;
    ASSERT_EQ(qx.Open(0), 1);
    ASSERT_EQ(avb.Open(1), 1);
    // Neither device has been polled here, so the runs do not wait for a rate or port count from
    // the status block. Inputs, playbacks and outputs share the same single run.
    for (int row = 0; row < 3; ++row) {
        EXPECT_THAT(Ranges(qx, row), ::testing::ElementsAre(IsRange(0, 94)));
        EXPECT_THAT(Ranges(avb, row), ::testing::ElementsAre(IsRange(0, 128)));
    }
}

TEST_F(Usb3Test, TheModeSwitchNeedsTwoEqualReadings) {
    CSimUsb3Driver& driver = Begin(9);
    ASSERT_EQ(device_.Poll(nullptr), 1);
    driver.SetModeBit(true);
    ASSERT_EQ(device_.Poll(nullptr), 1);
    EXPECT_EQ(device_.GetModeFlag(), 0) << "one reading changes nothing";
    // Going back restarts the comparison. After on, off and on again the switch was seen on twice,
    // but not twice in a row, so the mode stays 0.
    driver.SetModeBit(false);
    ASSERT_EQ(device_.Poll(nullptr), 1);
    driver.SetModeBit(true);
    ASSERT_EQ(device_.Poll(nullptr), 1);
    EXPECT_EQ(device_.GetModeFlag(), 0);
    // Takes whatever the flag holds so far, so that the 1 read below belongs to the mode change
    // made by the next poll.
    device_.TakeChangeFlag(0);
    ASSERT_EQ(device_.Poll(nullptr), 1);
    EXPECT_EQ(device_.GetModeFlag(), 1);
    EXPECT_EQ(device_.TakeChangeFlag(0), 1);
    ASSERT_EQ(device_.Poll(nullptr), 1);
    EXPECT_EQ(device_.TakeChangeFlag(0), 0) << "a steady switch changes nothing more";

    // Only type 9 has the switch.
    sim::CSimTransport transport;
    SetDeviceTransport(&transport);
    auto& kt = *static_cast<CSimUsb3Driver*>(transport.AddDevice(8, 1)->Driver());
    kt.SetModeBit(true);
    CCardIOLmktUsb3 other;
    ASSERT_EQ(other.Open(0), 1);
    // Two polls with the bit set would switch the mode on type 9; here they show that type 8
    // ignores the bit.
    other.Poll(nullptr);
    other.Poll(nullptr);
    EXPECT_EQ(other.GetModeFlag(), 0);
    SetDeviceTransport(&transport_);
}

}  // namespace
}  // namespace sv
