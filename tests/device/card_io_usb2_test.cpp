/*
 * Tests the USB 2 device classes and the factory that picks a class from type and variant, using
 * simulated devices. Each test adds devices by type number, opens objects on them, and checks both
 * what the object returns and what the simulated driver received. Poll brings status, levels and
 * events in, while PeriodicIO carries queued words and settings out, so many tests depend on the
 * order of these two calls. The later tests add a fake engine and a fake ASIO host, which record
 * how a Pocketra attaches and detaches its effects.
 */
#include "device/families/usb2/card_io_usb2.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "device/card_io_factory.h"
#include "simdev/sim_transport.h"
#include "simdev/usb2_driver.h"

namespace sv {
namespace {

using sim::CSimDevice;
using sim::CSimUsb2Driver;

class Usb2Test : public ::testing::Test {
protected:
    // The transport is current for the length of the test body. Device objects are locals of that
    // body, so they are destroyed before TearDown takes the transport away.
    void SetUp() override { SetDeviceTransport(&transport_); }
    void TearDown() override { SetDeviceTransport(nullptr); }

    // The type must be one that the transport serves with a CSimUsb2Driver, because the cast is
    // unchecked. The null check is an EXPECT, since ASSERT macros cannot be used in a function
    // that returns a value.
    CSimUsb2Driver& Add(int type) {
        CSimDevice* device = transport_.AddDevice(type, 0);
        EXPECT_NE(device, nullptr);
        return *static_cast<CSimUsb2Driver*>(device->Driver());
    }

    // Fetches the pending events and thereby uses them up, so a second call without a new Poll or
    // exchange comes back empty. The loop stops at the size of the array even if the reported
    // count is larger.
    static std::vector<int> Events(CCardIO& device) {
        int out[CCardIO::kEventWordsMax];
        int count = 0;
        std::vector<int> events;
        if (device.GetDeviceEvents(out, &count)) {
            for (int i = 0; i < count && i < CCardIO::kEventWordsMax; ++i)
                events.push_back(out[i]);
        }
        return events;
    }

    sim::CSimTransport transport_;
    // One flat table, indexed by row * kMeterChannelsPerRow + channel.
    std::vector<LevelMeter> levels_ =
        std::vector<LevelMeter>(static_cast<std::size_t>(kMeterRows * kMeterChannelsPerRow));
};

TEST_F(Usb2Test, ProbingFindsEachModelInOrderWithItsDeviceNumberAndWindowClass) {
    // CCardIOPK serves both types 5 and 27, so its index 1 is the type 27 device. The number in a
    // display name counts within the class, while the device number and the window class count
    // over the whole transport: the second Pocketra is "(2)" but has device number 2 and window
    // class 3.
    Add(3);
    Add(5);
    Add(27);
    CCardIOQR qr;
    CCardIOPK first, second;
    ASSERT_EQ(qr.Open(0), 1);
    ASSERT_EQ(first.Open(0), 1);
    ASSERT_EQ(second.Open(1), 1);
    EXPECT_EQ(qr.DeviceType(), 3);
    EXPECT_EQ(first.DeviceType(), 5);
    EXPECT_EQ(second.DeviceType(), 27);
    EXPECT_STREQ(qr.DisplayName(), "Brisanta QR (1)");
    EXPECT_STREQ(first.DisplayName(), "Pocketra (1)");
    EXPECT_STREQ(second.DisplayName(), "Pocketra Pro (2)");
    EXPECT_EQ(qr.DeviceNumber(), 0);
    EXPECT_EQ(first.DeviceNumber(), 1);
    EXPECT_EQ(second.DeviceNumber(), 2);
    EXPECT_STREQ(qr.CallbackWindow().ClassName(), "Brisanta USB Mixer Class 1");
    EXPECT_STREQ(first.CallbackWindow().ClassName(), "Brisanta USB Mixer Class 2");
    EXPECT_STREQ(second.CallbackWindow().ClassName(), "Brisanta USB Mixer Class 3");
    char path[kDevicePathMax] = "";
    ASSERT_EQ(second.GetDevicePath(path), 1);
    EXPECT_STREQ(path, transport_.Device(2)->MidiInterfacePath());

    // The scan's probes: no third Pocketra; the answers of the other models.
    CCardIOPK probe;
    char name[kDisplayNameMax] = "";
    // An index past the last matching device gives 0, as does a model that is not connected at
    // all. The -1 of the next test means that a device is there but does not answer properly.
    EXPECT_EQ(probe.ProbeDevice(2, name, 0), 0);
    CCardIOBS612 bs612;
    EXPECT_EQ(bs612.ProbeDevice(0, name, 0), 0);
    EXPECT_EQ(bs612.Open(0), 0);
    EXPECT_FALSE(bs612.CallbackWindow().Exists());
}

TEST_F(Usb2Test, ProbeAnswersMinusOneWhenTheDeviceDoesNotAnswerAsItsClass) {
    CSimUsb2Driver& driver = Add(5);
    CCardIOPK probe;
    char name[kDisplayNameMax] = "";
    driver.SetModelCode(10);  // a Brisanta QR behind a Pocketra's product id
    EXPECT_EQ(probe.ProbeDevice(0, name, 0), -1);
    // The right model code is restored first, so that the second -1 can only come from the missing
    // driver.
    driver.SetModelCode(1);
    transport_.Device(0)->SetDriver(nullptr);
    EXPECT_EQ(probe.ProbeDevice(0, name, 0), -1);
}

// A driver whose replies to one request come back shorter than their blocks.
class CShortReplyDriver final : public sim::CSimDriver {
public:
    // The inner driver is a type 5 device, so requests other than the chosen one are answered as a
    // Pocketra would.
    explicit CShortReplyDriver(std::uint32_t shortCode) : inner_(5), shortCode_(shortCode) {}
    int Request(std::uint32_t code, const std::uint8_t* request, std::uint32_t requestSize,
                std::uint8_t* reply, std::uint32_t replySize,
                std::uint32_t* bytesReturned) override {
        // The inner driver fills in the full reply and only the byte count is lowered. A caller
        // that ignores the count would find good data and never notice, which is what makes the
        // check meaningful.
        const int result =
            inner_.Request(code, request, requestSize, reply, replySize, bytesReturned);
        if (result && code == shortCode_) *bytesReturned -= 4;
        return result;
    }
    CSimUsb2Driver inner_;
    std::uint32_t shortCode_;
};

TEST_F(Usb2Test, ShortRepliesAreNotRead) {
    Add(5);
    CCardIOPK pocketra;
    ASSERT_EQ(pocketra.Open(0), 1);
    // The driver is exchanged after Open, which still needed whole replies. A short status makes
    // the probe answer -1 and Poll answer 0.
    transport_.Device(0)->SetDriver(std::make_unique<CShortReplyDriver>(IOCTL_USBDEV_GET_STATUS));
    char name[kDisplayNameMax];
    EXPECT_EQ(pocketra.ProbeDevice(0, name, 0), -1);
    EXPECT_EQ(pocketra.Poll(levels_.data()), 0);
    // A whole status with short levels: the device is there, its levels are not read.
    transport_.Device(0)->SetDriver(std::make_unique<CShortReplyDriver>(IOCTL_USBDEV_GET_LEVELS));
    EXPECT_EQ(pocketra.Poll(levels_.data()), 1);
    EXPECT_EQ(levels_[0].peak, 0.0);
}

TEST_F(Usb2Test, QRFirmwareGenerationFollowsTheModelCode) {
    CSimUsb2Driver& driver = Add(3);
    driver.SetModelCode(0);
    CCardIOQR older;
    ASSERT_EQ(older.Open(0), 1);
    EXPECT_EQ(older.GetFirmwareGen(), 0);
    driver.SetModelCode(10);
    // A second object on the same device, opened after the code changed: code 0 gave generation 0,
    // and code 10 gives 1.
    CCardIOQR newer;
    ASSERT_EQ(newer.Open(0), 1);
    EXPECT_EQ(newer.GetFirmwareGen(), 1);
}

TEST_F(Usb2Test, PollDecodesTheRateFromEachModelsBits) {
    struct Case {
        int type;
        int code;
        int index;
    };
    // The device's rate code is not the sample rate index. Code 7 of a Pocketra is index 5, and
    // code 11 of a Brisanta QR is index 8.
    const Case cases[] = {{5, 2, 2}, {5, 7, 5}, {3, 11, 8}, {6, 9, 7}, {10, 4, 3}, {4, 0, 0}};
    for (const Case& c : cases) {
        sim::CSimTransport transport;
        SetDeviceTransport(&transport);
        auto& driver = *static_cast<CSimUsb2Driver*>(transport.AddDevice(c.type, 0)->Driver());
        driver.SetRateCode(c.code);
        std::unique_ptr<CCardIO> device = CreateCardIO(c.type, 0);
        ASSERT_EQ(device->Open(0), 1) << c.type;
        // Open does not read the rate. The default index stands until the first Poll, which
        // accepts a null level table and still reads the status.
        EXPECT_EQ(device->GetSampleRateIndex(), kDefaultSampleRateIndex);
        ASSERT_NE(device->Poll(nullptr), 0);
        EXPECT_EQ(device->GetSampleRateIndex(), c.index) << c.type << " code " << c.code;
        // The object has to go while its transport is still current, because the local transport
        // ends with this pass of the loop.
        device.reset();
        SetDeviceTransport(&transport_);
    }
}

TEST_F(Usb2Test, StateBlocksAreReportedOnceAfterTheFirstReading) {
    CSimUsb2Driver& driver = Add(3);
    // Status words are addressed by their byte offset in the status block.
    driver.SetStatusWord(188, 7);
    CCardIOQR qr;
    ASSERT_EQ(qr.Open(0), 1);
    ASSERT_EQ(qr.Poll(nullptr), 1);
    EXPECT_TRUE(Events(qr).empty());  // the first reading is recorded silently

    driver.SetStatusWord(188, 8);
    driver.SetStatusWord(180, 1);
    ASSERT_EQ(qr.Poll(nullptr), 1);
    // An event is the block number followed by four words, which do not follow the order of the
    // offsets: offset 188 comes first and 180 second. Two words changed within one block still
    // make one event.
    EXPECT_EQ(Events(qr), (std::vector<int>{1, 8, 1, 0, 0}));
    EXPECT_TRUE(Events(qr).empty());

    driver.SetStatusWord(144, 0x55);
    ASSERT_EQ(qr.Poll(nullptr), 1);
    // Only the second block is reported. The first still holds 8 and 1, but these were passed on
    // already.
    EXPECT_EQ(Events(qr), (std::vector<int>{2, 0, 0, 0x55, 0}));
}

TEST_F(Usb2Test, PocketraKeyGivesPressLongPressAndShortPressEvents) {
    CSimUsb2Driver& driver = Add(5);
    CCardIOPK pocketra;
    ASSERT_EQ(pocketra.Open(0), 1);
    // Sets the key word, polls exactly once and returns the first event word, or 0 for none. The
    // press lengths below are counted in polls, so an extra Poll would shift them.
    const auto pollKey = [&](int keyWord) {
        driver.PressKey(keyWord);
        pocketra.Poll(nullptr);
        const std::vector<int> events = Events(pocketra);
        return events.empty() ? 0 : events[0];
    };
    // Held for 66 polls: press at once, long press at the 66th, then the release.
    std::vector<int> seen;
    for (int poll = 1; poll <= 66; ++poll) {
        const int event = pollKey(0x10);
        if (event != 0) seen.push_back(event);
        if (poll == 1) {
            EXPECT_EQ(event, 0x100010);
        }
        if (poll == 66) {
            EXPECT_EQ(event, 0x100012);
        }
    }
    // Polls 2 to 65 stay silent, which leaves the press and the long press.
    EXPECT_EQ(seen.size(), 2u);
    // After a long press the release ends in 0. After a short one it ends in 1, so the release
    // tells the two apart.
    EXPECT_EQ(pollKey(0x00), 0x100000);
    // A short press: press, then the short-press event on release.
    for (int poll = 1; poll <= 5; ++poll)
        EXPECT_EQ(pollKey(0x10), poll == 1 ? 0x100010 : 0);
    EXPECT_EQ(pollKey(0x00), 0x100001);
    // A key word of -1 gives no event.
    EXPECT_EQ(pollKey(-1), 0);
}

TEST_F(Usb2Test, PocketraProReportsItsKeyWordAsItIs) {
    CSimUsb2Driver& driver = Add(27);
    CCardIOPK pro;
    ASSERT_EQ(pro.Open(0), 1);
    driver.PressKey(0x2000080);
    pro.Poll(nullptr);
    const std::vector<int> events = Events(pro);
    ASSERT_EQ(events.size(), 1u);
    // Type 5 turns key word 0x10 into 0x100010, but type 27 passes its word on without adding
    // anything.
    EXPECT_EQ(events[0], 0x2000080);
}

TEST_F(Usb2Test, OutputVolumeBecomesEachModelsParameterValue) {
    CSimUsb2Driver& pocketraDriver = Add(27);
    CSimUsb2Driver& qrDriver = Add(3);
    CCardIOPK pocketra;
    CCardIOQR qr;
    ASSERT_EQ(pocketra.Open(0), 1);
    ASSERT_EQ(qr.Open(0), 1);
    struct PocketraCase {
        int output;
        float dB;
        std::int32_t sent;
    };
    // Outputs 0 and 5 end at 255 for 6 dB, and the values fit half-decibel steps below that: -6.25
    // dB is 12.25 dB lower, 255 - 24.5 = 230.5, sent as 231. Below the scale the value stops at 0.
    // Outputs 6 and 7 take whole signed decibels, so -6.25 is sent as -6.
    const PocketraCase pocketraCases[] = {
        {0, -6.25f, 231}, {0, -130.0f, 0}, {5, 6.0f, 255}, {7, -6.25f, -6}, {6, 0.4f, 0}};
    for (const PocketraCase& c : pocketraCases) {
        ASSERT_EQ(pocketra.SetOutputVolume(c.output, c.dB), 1);
        // Param returns an unsigned word, and the cast makes the negative decibel values
        // comparable.
        EXPECT_EQ(static_cast<std::int32_t>(pocketraDriver.Param(c.output)), c.sent) << c.dB;
    }
    struct QRCase {
        float dB;
        std::uint32_t attenuation;
    };
    // Near the top the attenuation is 6 minus the level, so 6 dB gives 0 and 0 dB gives 6, and
    // anything louder stays at 0. The bottom does not follow that line: -55 dB gives 60 rather
    // than 61, and -60 dB already reaches the final 63.
    const QRCase qrCases[] = {{6.0f, 0},    {10.0f, 0},   {0.0f, 6},    {-55.0f, 60},
                              {-57.0f, 61}, {-58.0f, 62}, {-60.0f, 63}, {-100.0f, 63}};
    for (const QRCase& c : qrCases) {
        ASSERT_EQ(qr.SetOutputVolume(1, c.dB), 1);
        EXPECT_EQ(qrDriver.Param(1), c.attenuation) << c.dB;
    }
}

TEST_F(Usb2Test, ParameterIndicesAreBoundedPerModel) {
    CSimUsb2Driver& pocketraDriver = Add(5);
    CSimUsb2Driver& proDriver = Add(27);
    CSimUsb2Driver& qrDriver = Add(3);
    CCardIOPK pocketra, pro;
    CCardIOQR qr;
    ASSERT_TRUE(pocketra.Open(0) && pro.Open(1) && qr.Open(0));
    // A pair is the value followed by the parameter index, so this asks for value 9 in parameter
    // 4. Type 5 refuses that index, while type 27 accepts it and stops before 8.
    const std::uint32_t index4[2] = {9, 4};
    EXPECT_EQ(pocketra.SendParamWords(index4, 2), 0);
    EXPECT_FALSE(pocketraDriver.HasParam(4));
    EXPECT_EQ(pocketra.TakeWriteFlag(), 1);  // set whatever happened
    EXPECT_EQ(pro.SendParamWords(index4, 2), 1);
    EXPECT_EQ(proDriver.Param(4), 9u);
    const std::uint32_t index8[2] = {1, 8};
    EXPECT_EQ(pro.SendParamWords(index8, 2), 0);
    // The Brisanta QR has the wider range: 17 is accepted and 18 is refused.
    const std::uint32_t index17[2] = {3, 17};
    const std::uint32_t index18[2] = {3, 18};
    EXPECT_EQ(qr.SendParamWords(index17, 2), 1);
    EXPECT_EQ(qrDriver.Param(17), 3u);
    EXPECT_EQ(qr.SendParamWords(index18, 2), 0);
    // Three words are neither a pair nor a block. The array holds two, so the count has to be
    // refused before the words are read.
    EXPECT_EQ(qr.SendParamWords(index17, 3), 0);

    std::uint32_t block[16];
    // All four bytes of word i equal i, so byte 60, the first of word 15, is 15 whatever the byte
    // order.
    for (std::uint32_t i = 0; i < 16; ++i)
        block[i] = 0x01010101u * i;
    EXPECT_EQ(pocketra.SendParamWords(block, 16), 0);  // sent, and answered 0 as the block write is
    EXPECT_EQ(pocketraDriver.LastBlock()[60], 15);
}

TEST_F(Usb2Test, GainsAndLoopbackReachTheDevice) {
    CSimUsb2Driver& driver = Add(5);
    CCardIOPK pocketra;
    ASSERT_EQ(pocketra.Open(0), 1);
    EXPECT_EQ(pocketra.TakeWriteFlag(), 0);
    ASSERT_EQ(pocketra.SetMatrixGain(3, 1, 2, 16384), 1);
    // The crosspoint index is the first argument plus 18 times the sum of the second and twice the
    // third: 3 + 18 * (1 + 2 * 2) = 93.
    EXPECT_EQ(driver.CrosspointGain(3 + 18 * (1 + 4)).gain, 16384);
    // With 2 as the second argument the call sets the gain of output 4 itself, and no crosspoint
    // is touched.
    ASSERT_EQ(pocketra.SetMatrixGain(0, 2, 4, 32768), 1);
    EXPECT_EQ(driver.OutputGain(4).gain, 32768);
    EXPECT_FALSE(driver.CrosspointGain(4).set);
    ASSERT_EQ(pocketra.SetLoopback(0x5, 1), 1);
    EXPECT_EQ(driver.LoopbackBits(), 0x5u);
    // One flag stands for the three writes above, and taking it clears it.
    EXPECT_EQ(pocketra.TakeWriteFlag(), 1);
    EXPECT_EQ(pocketra.TakeWriteFlag(), 0);

    transport_.Device(0)->SetPresent(false);
    // A write to an absent device fails but still raises the flag.
    EXPECT_EQ(pocketra.SetLoopback(0x1, 1), 0);
    EXPECT_EQ(pocketra.TakeWriteFlag(), 1);
}

TEST_F(Usb2Test, SettingsWordsTravelInTheSettingsBlock) {
    CSimUsb2Driver& driver = Add(5);
    CCardIOPK pocketra;
    ASSERT_EQ(pocketra.Open(0), 1);
    ASSERT_EQ(pocketra.Poll(nullptr), 1);
    EXPECT_EQ(pocketra.PeriodicIO(), 0);
    EXPECT_EQ(driver.SettingsWrites(), 0);  // nothing to send

    struct Case {
        std::uint32_t word;
        int offset;
    };
    // The upper half of a word is the setting's index and the lower half its value, so 0x00160005
    // puts 5 at byte offset 88. The offsets do not rise with the index: 0x14 goes to 144, but 0x16
    // to 88.
    const Case cases[] = {{0x00120001, 104}, {0x00130002, 108}, {0x00140003, 144},
                          {0x00150004, 148}, {0x00160005, 88},  {0x00170006, 92},
                          {0x00180007, 152}, {0x00190008, 156}, {0x001C0009, 136},
                          {0x001B000A, 140}};
    for (const Case& c : cases)
        EXPECT_EQ(pocketra.QueueCommand(c.word), 1);
    EXPECT_EQ(pocketra.QueueCommand(0x00300001), 1);  // not a word of this model: ignored
    pocketra.PeriodicIO();
    // The ten settings share one block, so a single write carries them together.
    EXPECT_EQ(driver.SettingsWrites(), 1);
    for (const Case& c : cases)
        EXPECT_EQ(driver.StatusWord(c.offset), c.word & 0xFFFF) << c.offset;
    EXPECT_EQ(driver.StatusWord(160), 1u);

    // A word that arrives after the exchange survives the device's older status.
    ASSERT_EQ(pocketra.QueueCommand(0x00160063), 1);
    // This Poll reads a status in which offset 88 still holds the 5 sent earlier. The queued 0x63
    // must not be overwritten by it.
    ASSERT_EQ(pocketra.Poll(nullptr), 1);
    pocketra.PeriodicIO();
    EXPECT_EQ(driver.StatusWord(88), 0x63u);

    // The device was away: the setting waits for it.
    transport_.Device(0)->SetPresent(false);
    ASSERT_EQ(pocketra.QueueCommand(0x00170044), 1);
    pocketra.PeriodicIO();
    transport_.Device(0)->SetPresent(true);
    // The returning device reports its old 6 at offset 92, yet the waiting 0x44 is what the next
    // exchange sends.
    ASSERT_EQ(pocketra.Poll(nullptr), 1);
    pocketra.PeriodicIO();
    EXPECT_EQ(driver.StatusWord(92), 0x44u);
}

TEST_F(Usb2Test, ASettingBeforeTheFirstPollKeepsTheDevicesOtherSettings) {
    CSimUsb2Driver& driver = Add(3);
    driver.SetStatusWord(104, 0x33);
    CCardIOQR qr;
    ASSERT_EQ(qr.Open(0), 1);
    // The settings travel as one block, so changing a single one rewrites its neighbours as well.
    // Without a Poll beforehand the object must still send the device's own 0x33 at offset 104,
    // not a zero.
    qr.QueueCommand(0x00160001);
    qr.PeriodicIO();
    EXPECT_EQ(driver.StatusWord(88), 1u);
    EXPECT_EQ(driver.StatusWord(104), 0x33u);
}

TEST_F(Usb2Test, QRTakesItsOwnSettingsIndices) {
    CSimUsb2Driver& driver = Add(3);
    CCardIOQR qr;
    ASSERT_EQ(qr.Open(0), 1);
    qr.QueueCommand(0x00200011);
    qr.QueueCommand(0x00210012);
    // Index 0x18 is queued last on purpose. On a Pocketra it belongs to offset 152, so if the QR
    // accepted it, the 0x11 there would become 0x13.
    qr.QueueCommand(0x00180013);  // a Pocketra index
    qr.PeriodicIO();
    EXPECT_EQ(driver.StatusWord(152), 0x11u);
    EXPECT_EQ(driver.StatusWord(156), 0x12u);
    EXPECT_EQ(driver.StatusWord(160), 0u);
}

TEST_F(Usb2Test, PocketraControlWordsGoOutWithTheirMask) {
    CSimUsb2Driver& driver = Add(5);
    CCardIOPK pocketra;
    ASSERT_EQ(pocketra.Open(0), 1);
    pocketra.QueueCommand(0x001F0001);
    pocketra.QueueCommand(0x00280100);
    pocketra.PeriodicIO();
    // The upper half is the mask of the bits being changed and the lower half holds their values.
    // Bit 0x0200 is in the mask but not in the value, so it is being cleared.
    EXPECT_EQ(driver.ControlRequest(), (0x2300u << 16) | 0x2100u);
    pocketra.QueueCommand(0x00290001);
    pocketra.SetControlBits(0x8080, 0x8080, 0);
    pocketra.QueueCommand(0x001F0000);
    pocketra.PeriodicIO();
    // The mask names only what changed since the last exchange, while the value half keeps the
    // full state. Bit 0x0100 from the first request is still in the value but no longer in the
    // mask, and 0x2000 is in the mask with its value now 0.
    EXPECT_EQ(driver.ControlRequest(), (0xA0C0u << 16) | 0x81C0u);
    EXPECT_EQ(driver.SettingsWrites(), 2);  // the block goes with the control bits
}

TEST_F(Usb2Test, LevelsOfPocketraAndQRInTheirScales) {
    CSimUsb2Driver& pocketraDriver = Add(5);
    CSimUsb2Driver& qrDriver = Add(3);
    pocketraDriver.SetLevel(0, 0, 0.25, 0.5, 3);
    pocketraDriver.SetLevel(2, 17, 0.0, 0.0, 0);
    qrDriver.SetLevel(1, 4, 0.01, 0.125, 1);
    CCardIOPK pocketra;
    CCardIOQR qr;
    ASSERT_TRUE(pocketra.Open(0) && qr.Open(0));

    ASSERT_EQ(pocketra.Poll(levels_.data()), 1);
    EXPECT_NEAR(levels_[0].meanSquare, 0.25, 1e-9);
    EXPECT_NEAR(levels_[0].peak, 0.5, 1e-6);
    EXPECT_EQ(levels_[0].overCount, 3);
    EXPECT_EQ(levels_[2 * kMeterChannelsPerRow + 17].peak, 0.0);
    EXPECT_NEAR(levels_[kMeterChannelsPerRow + 1].peak, 0.5, 1e-6);  // the test tone

    // A table of its own keeps the Pocketra's levels out of the QR's checks.
    std::vector<LevelMeter> qrLevels(levels_.size());
    ASSERT_EQ(qr.Poll(qrLevels.data()), 1);
    EXPECT_NEAR(qrLevels[kMeterChannelsPerRow + 4].meanSquare, 0.01, 1e-9);
    EXPECT_NEAR(qrLevels[kMeterChannelsPerRow + 4].peak, 0.125, 1e-6);
    EXPECT_EQ(qrLevels[kMeterChannelsPerRow + 4].overCount, 1);
    EXPECT_EQ(qrLevels[18].peak, 0.0);  // channel 18 is beyond the reply
}

TEST_F(Usb2Test, DspLevelsFollowTheRowTags) {
    CSimUsb2Driver& driver = Add(4);
    // The arguments are row, channel, mean square, peak and over count, and a decoded meter should
    // return the same numbers.
    driver.SetLevel(0, 31, 0.5, 0.25, 2);
    driver.SetLevel(1, 0, 0.5, 0.25, 5);
    driver.SetLevel(4, 3, 0.5, 0.75, 1);
    CCardIOQX qx;
    ASSERT_EQ(qx.Open(0), 1);
    ASSERT_EQ(qx.Poll(levels_.data()), 1);
    EXPECT_NEAR(levels_[31].peak, 0.25, 1e-6);
    EXPECT_EQ(levels_[31].overCount, 0);                    // row 0 keeps its over bits
    EXPECT_EQ(levels_[kMeterChannelsPerRow].overCount, 5);  // row 1 takes them
    EXPECT_NEAR(levels_[4 * kMeterChannelsPerRow + 3].peak, 0.75, 1e-6);
    EXPECT_NEAR(levels_[4 * kMeterChannelsPerRow + 3].meanSquare, 0.5, 1e-9);

    driver.SetLevel(1, 0, 0.5, 0.25, 2);
    ASSERT_EQ(qx.Poll(levels_.data()), 1);
    EXPECT_EQ(levels_[kMeterChannelsPerRow].overCount, 5);  // the larger stays

    // Five replies all tagged for inputs, and one with an unknown tag.
    std::vector<LevelMeter> fresh(levels_.size());
    // Replies are stored by tag and not by position. The four replies tagged as inputs all land in
    // row 0, and the one with the unknown tag is dropped.
    driver.SetLevelTags({0x11111111, 0x11111111, 0x12345678, 0x11111111, 0x11111111});
    ASSERT_EQ(qx.Poll(fresh.data()), 1);
    EXPECT_NEAR(fresh[0].peak, 0.5, 1e-6);
    for (int row = 1; row < kMeterRows; ++row)
        EXPECT_EQ(fresh[static_cast<std::size_t>(row * kMeterChannelsPerRow)].peak, 0.0) << row;
}

TEST_F(Usb2Test, DspWordsKeepAliveAndDataWords) {
    CSimUsb2Driver& driver = Add(10);
    CCardIOBS612 bs612;
    ASSERT_EQ(bs612.Open(0), 1);
    // Nothing queued: one keep-alive word per exchange, counting 0..15 and wrapping.
    for (std::uint32_t n = 0; n < 18; ++n)
        bs612.PeriodicIO();
    std::vector<std::uint32_t> words = driver.ReceivedWords();
    ASSERT_EQ(words.size(), 18u);
    // The top bit is a parity bit that makes the number of set bits odd. 0x3F000000 has six, so
    // the bit is added and gives 0xBF000000. 0x3F000001 has seven and stays as it is.
    EXPECT_EQ(words[0], 0xBF000000u);
    EXPECT_EQ(words[1], 0x3F000001u);
    EXPECT_EQ(words[3], 0xBF000003u);
    EXPECT_EQ(words[15], 0xBF00000Fu);
    EXPECT_EQ(words[16], 0xBF000000u);
    EXPECT_EQ(bs612.TakeWriteFlag(), 0);  // keep-alive words are no writes

    driver.ClearReceivedWords();
    ASSERT_EQ(bs612.SetMatrixGain(3, 1, 2, 32768), 1);
    EXPECT_EQ(bs612.SetMatrixGain(3, 2, 2, 32768), 0);  // the output's own gain forms no word
    // The matrix gain above already took one place, so these 62 words bring the queue to its limit
    // of 63. The refused output gain must not have used a place, or the last of them would fail.
    for (int i = 1; i < 63; ++i)
        ASSERT_EQ(bs612.QueueCommand(0x3C000000u + static_cast<std::uint32_t>(i)), 1);
    EXPECT_EQ(bs612.QueueCommand(0x3C0000FF), 0);  // the 64th before the exchange
    EXPECT_EQ(bs612.TakeWriteFlag(), 1);
    bs612.PeriodicIO();
    words = driver.ReceivedWords();
    ASSERT_EQ(words.size(), 63u);
    // The gain word went into the same queue as the plain words and leaves first, with its seven
    // set bits needing no parity bit.
    EXPECT_EQ(words[0], 0x40A39000u);
    EXPECT_EQ(words[1], WithParity(0x3C000001));
    EXPECT_EQ(bs612.QueuedCount(), 0);

    // Words from the device arrive with the next exchange, not with Poll, and are handed out as
    // signed ints. Hence the cast before the comparison.
    driver.SendWordsToMixer({0x81234567, 0x00000001});
    bs612.PeriodicIO();
    int out[CCardIO::kEventWordsMax];
    int count = 0;
    ASSERT_EQ(bs612.GetDeviceEvents(out, &count), 1);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(static_cast<std::uint32_t>(out[0]), 0x81234567u);
    EXPECT_EQ(bs612.GetDeviceEvents(out, &count), 0);
}

TEST_F(Usb2Test, BrisantaQXObjectsShareOneKeepAliveCounter) {
    CSimUsb2Driver& first = Add(4);
    CSimUsb2Driver& second = Add(4);
    CCardIOQX a, b;
    ASSERT_TRUE(a.Open(0) && b.Open(1));
    a.PeriodicIO();
    b.PeriodicIO();
    ASSERT_EQ(first.ReceivedWords().size(), 1u);
    ASSERT_EQ(second.ReceivedWords().size(), 1u);
    // Each object talks to its own device, yet the second continues the count of the first. Only
    // the difference is checked, so no starting value is assumed, and the mask makes 15 followed
    // by 0 pass as well.
    EXPECT_EQ((first.ReceivedWords()[0] + 1) & 15, second.ReceivedWords()[0] & 15);
}

// An ASIO host and an engine that record what the Pocketra asks of them.
class CFakeEngine final : public CHostFxEngineLink {
public:
    // The lower 16 bits decide: 0x3C000001 switches the engine on and 0x3C000000 off. The return
    // value tells the caller whether it now runs.
    int ApplyRegisterWord(std::uint32_t word, int) override {
        lastWord = word;
        on = (word & 0xFFFF) != 0;
        return on;
    }
    // The 11 exists only here, so finding it in the device's answer proves that the engine was
    // asked.
    int GetMinPreDelayMs() override { return on ? 11 : 0; }
    std::uint32_t lastWord = 0;
    bool on = false;
};

class CFakeAsioHost final : public CAsioHostLink {
public:
    int IsAttachedTo(const CCardIO* device) override { return attached == device ? 1 : 0; }
    // There is one place for an attached device. The first caller gets it, a repeated call by the
    // same device succeeds again, and another device gets 0. The counters count calls, whether or
    // not they had an effect.
    int Attach(CCardIO* device, CHostFxEngineLink*, int, int type) override {
        ++attaches;
        lastType = type;
        if (attached == nullptr) attached = device;
        return attached == device ? 1 : 0;
    }
    void Detach(CCardIO* device) override {
        ++detaches;
        if (attached == device) attached = nullptr;
    }
    int HasRateChanged(CCardIO*) override { return rateChanged; }
    void OnRateChange(CCardIO*, CHostFxEngineLink*) override { ++rateChanges; }
    CCardIO* attached = nullptr;
    int attaches = 0, detaches = 0, rateChanges = 0, lastType = 0, rateChanged = 0;
};

class HostFxTest : public Usb2Test {
protected:
    // The ASIO host is not set here, so that a test can also run without one. The engine maker
    // must be in place before a Pocketra needs an engine.
    void SetUp() override {
        Usb2Test::SetUp();
        SetHostFxEngineMaker(
            []() -> std::unique_ptr<CHostFxEngineLink> { return std::make_unique<CFakeEngine>(); });
    }
    // The global pointer to host_ is cleared first, because the host is a member of this fixture
    // and ends with it.
    void TearDown() override {
        SetAsioHost(nullptr);
        SetHostFxEngineMaker(nullptr);
        Usb2Test::TearDown();
    }
    CFakeAsioHost host_;
};

TEST_F(HostFxTest, WithoutAnAsioHostFxWordsOnlyReachTheEngine) {
    Add(5);
    CCardIOPK pocketra;
    ASSERT_EQ(pocketra.Open(0), 1);
    // The word takes effect at once, without a PeriodicIO. The engine alone makes the effects
    // count as active.
    EXPECT_EQ(pocketra.QueueCommand(0x3C000001), 1);
    EXPECT_EQ(pocketra.HostFxActive(), 1);
    EXPECT_EQ(pocketra.GetFxMinPreDelay(), 11.0);
    pocketra.EnableHostFx(1);
    EXPECT_EQ(host_.attaches, 0);
}

TEST_F(HostFxTest, TheEngineAttachesAndReleasesThroughTheAsioHost) {
    CSimUsb2Driver& driver = Add(5);
    SetAsioHost(&host_);
    CCardIOPK pocketra;
    ASSERT_EQ(pocketra.Open(0), 1);
    pocketra.QueueCommand(0x3C000001);  // reverb on
    EXPECT_EQ(host_.attached, &pocketra);
    EXPECT_EQ(host_.lastType, 5);
    // Switching the last effect off gives the host back right away, so other programs are not held
    // up by an idle engine.
    pocketra.QueueCommand(0x3C000000);  // reverb off
    EXPECT_EQ(host_.attached, nullptr);
    EXPECT_EQ(host_.detaches, 1);

    // The status check re-attaches after a rate change; disabled stays disabled.
    pocketra.QueueCommand(0x3C000001);
    host_.rateChanged = 1;
    // With a rate change pending, the call detaches and attaches again, which takes the detach
    // count from 1 to 2.
    pocketra.EnableHostFx(1);
    EXPECT_EQ(host_.detaches, 2);
    EXPECT_EQ(host_.attached, &pocketra);
    pocketra.EnableHostFx(0);
    EXPECT_EQ(host_.attached, nullptr);
    host_.rateChanged = 0;
    // After EnableHostFx(0), and with no rate change pending, the same call leaves the host
    // unattached.
    pocketra.EnableHostFx(1);
    EXPECT_EQ(host_.attached, nullptr);

    // A rate change seen by Poll goes to the host.
    driver.SetRateCode(7);
    pocketra.Poll(nullptr);
    EXPECT_EQ(host_.rateChanges, 1);
}

TEST_F(HostFxTest, DeviceRemovalReleasesAndACalledOffRemovalAttachesAgain) {
    Add(5);
    SetAsioHost(&host_);
    CCardIOPK pocketra;
    ASSERT_EQ(pocketra.Open(0), 1);
    pocketra.QueueCommand(0x3C000001);
    ASSERT_EQ(host_.attached, &pocketra);
    const std::uintptr_t window = pocketra.CallbackWindow().Handle();
    std::intptr_t result = 0;
    // The system asks before it removes a device. The Pocketra detaches first and answers 1, which
    // allows the removal.
    ASSERT_TRUE(
        DispatchCallbackMessage(window, kWmDeviceChange, kDbtDeviceQueryRemove, 0, &result));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(host_.attached, nullptr);
    DispatchCallbackMessage(window, kWmDeviceChange, kDbtDeviceQueryRemoveFailed, 0, &result);
    EXPECT_EQ(host_.attached, &pocketra);
}

TEST_F(HostFxTest, ClosingThePocketraReleasesItsHostFx) {
    Add(5);
    SetAsioHost(&host_);
    {
        // The inner block ends the Pocketra's life while the host still exists, so the detach must
        // come from its destruction.
        CCardIOPK pocketra;
        ASSERT_EQ(pocketra.Open(0), 1);
        pocketra.QueueCommand(0x3C000001);
        ASSERT_NE(host_.attached, nullptr);
    }
    EXPECT_EQ(host_.attached, nullptr);
}

TEST_F(Usb2Test, AProbeObjectLeavesTheOpenDevicesWindowAlone) {
    Add(5);
    CCardIOPK pocketra;
    ASSERT_EQ(pocketra.Open(0), 1);
    {
        // The probe object is destroyed before the message is sent. Had it taken the open device's
        // window with it, the message would no longer arrive.
        CCardIOPK probe;
        char name[kDisplayNameMax];
        ASSERT_EQ(probe.ProbeDevice(0, name, 0), 5);
    }
    std::intptr_t result = 0;
    DispatchCallbackMessage(pocketra.CallbackWindow().Handle(), WM_DIRECT_MONITOR, 0x20000000,
                            0x00000102, &result);
    int out[CMonitorRing::kInts];
    int count = 0;
    ASSERT_EQ(pocketra.ReadMonitorQueue(out, &count), 1);
    // One message puts two ints into the queue, and the second is the message's last parameter.
    EXPECT_EQ(count, 2);
    EXPECT_EQ(out[1], 0x102);
}

TEST(CardIOFactory, EachTypeAndVariantGetsItsClass) {
    struct Case {
        int type;
        int variant;
        CardIOClass cls;
    };
    // Some types ignore the variant, and others change class with it: type 4 is kQX with variant 0
    // and kBris with 1. Numbers outside 1 to 30, negative ones included, give the base class.
    const Case cases[] = {
        {1, 0, CardIOClass::kBris},      {2, 1, CardIOClass::kBris},
        {3, 1, CardIOClass::kQR},        {4, 0, CardIOClass::kQX},
        {4, 1, CardIOClass::kBris},      {5, 1, CardIOClass::kPK},
        {6, 0, CardIOClass::kQRX},       {6, 1, CardIOClass::kBris},
        {7, 1, CardIOClass::kZNTXmvx},   {8, 0, CardIOClass::kZNTXmvx},
        {8, 1, CardIOClass::kLmktUsb3},  {9, 0, CardIOClass::kLmktUsb3},
        {10, 0, CardIOClass::kBS612},    {10, 1, CardIOClass::kBris},
        {11, 0, CardIOClass::kZNTX},     {26, 1, CardIOClass::kZNTX},
        {27, 0, CardIOClass::kPK},       {28, 0, CardIOClass::kQXpTb},
        {28, 1, CardIOClass::kLmktUsb3}, {29, 0, CardIOClass::kLmktUsb3},
        {30, 1, CardIOClass::kLmktUsb3}, {0, 0, CardIOClass::kBase},
        {31, 0, CardIOClass::kBase},     {-4, 1, CardIOClass::kBase},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CardIOClassOf(c.type, c.variant), c.cls) << c.type << ":" << c.variant;
    // An unknown type still yields an object and not a null pointer, but its Open fails.
    EXPECT_EQ(CreateCardIO(31, 0)->Open(0), 0);
    EXPECT_NE(dynamic_cast<CCardIOPK*>(CreateCardIO(27, 0).get()), nullptr);
    EXPECT_NE(dynamic_cast<CCardIOQRX*>(CreateCardIO(6, 0).get()), nullptr);
}

}  // namespace
}  // namespace sv
