// The USB 3 family's writes against its simulated driver: node records and their batch, the
// spread clear of the pool, output gains, loopback, the command queue with its keep-alive, data
// words and the Lumbrix KT's mix reports, and the Lumbrix Pro's settings words, control bits,
// panel events and host-side effects.

#include <gtest/gtest.h>

#include <memory>
#include <thread>
#include <vector>

#include "device/command_words.h"
#include "device/families/usb2/card_io_usb2.h"
#include "device/families/usb3/card_io_usb3.h"
#include "device/families/usb3/usb3_words.h"
#include "usb3_fixture.h"

namespace sv {
namespace {

using sim::CSimUsb3Driver;

// ---- Words and fields ----------------------------------------------------------------------

TEST(Usb3WordsTest, GainsBeyondTheFineRangeGoCoarse) {
    // The fine form is a 15-bit two's complement number and covers -16384 to 16383. Beyond that
    // the field sets bit 15 and holds the gain divided by eight: 32768 >> 3 is 0x1000, which gives
    // 0x9000.
    const struct {
        int gain;
        std::uint32_t field;
    } cases[] = {{0, 0},           {16383, 0x3FFF}, {-16384, 0x4000},
                 {0x4000, 0x8800}, {32768, 0x9000}, {-16385, 0x8000 | (((-16385) >> 3) & 0x7FFF)}};
    for (const auto& c : cases) {
        EXPECT_EQ(Usb3GainField(c.gain), c.field) << c.gain;
        EXPECT_EQ(Usb3NodeGainBits(c.gain), c.field) << c.gain;
        // The coarse form drops the three low bits, so a decoded gain can lie up to 7 away from
        // the original: -16385 >> 3 is -2049, and eight times that is -16392.
        EXPECT_NEAR(Usb3GainOfField(c.field), c.gain, 7) << c.gain;
    }
    EXPECT_EQ(Usb3NodeGainWord(5, 0x4000), 0x60058800u);
    EXPECT_EQ(Usb3NodeGainWord(kUsb3NodePool, 0), 0u);
    // Node 4095, output 199, playback 17.
    EXPECT_EQ(Usb3NodeRouteWord(4095, 17, 1, 199), ((((4095u | 0x2000) << 8) | 199) << 9) | 0x111);
    // Node 4096 is one past the pool, and channel 256 would need the bit that marks a playback in
    // the word above (0x111 is 256 + 17). Both give 0 instead of a word that names something else.
    EXPECT_EQ(Usb3NodeRouteWord(4096, 0, 0, 0), 0u);
    EXPECT_EQ(Usb3NodeRouteWord(0, 256, 0, 0), 0u);
}

TEST(Usb3WordsTest, MixReportsNeverNameRowsOrChannelsBeyondTheTable) {
    struct Case {
        std::uint32_t word;
        Usb3MixReportResult result;
        int channel, output, kind, value;
    };
    // Outputs and channels both stop at 199. An output of 200 or 255 ends the report, while
    // channel 250 just makes the decoder skip that one word. The parity bit on the second case
    // must not disturb the fields.
    const Case cases[] = {
        {Usb3MixWord(3, 7, 0, -650), Usb3MixReportResult::kEntry, 3, 7, 0, -650},
        {Usb3MixWord(199, 199, 1, 100) | kParityBit, Usb3MixReportResult::kEntry, 199, 199, 1, 100},
        {Usb3MixWord(0, 200, 0, 0), Usb3MixReportResult::kEnd, 0, 0, 0, 0},
        // An output field of 255 would be row 511 of a 400-row table.
        {Usb3MixWord(5, 255, 1, 3), Usb3MixReportResult::kEnd, 0, 0, 0, 0},
        {Usb3MixWord(250, 3, 0, 3), Usb3MixReportResult::kIgnored, 0, 0, 0, 0},
        {0x6FFFFFFF, Usb3MixReportResult::kNotMix, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        Usb3MixReport report;
        EXPECT_EQ(DecodeUsb3MixReport(c.word, &report), c.result) << std::hex << c.word;
        if (c.result != Usb3MixReportResult::kEntry) continue;
        EXPECT_EQ(report.channel, c.channel);
        EXPECT_EQ(report.output, c.output);
        EXPECT_EQ(report.kind, c.kind);
        EXPECT_EQ(report.value, c.value);
    }
    EXPECT_TRUE(Usb3HasOddParity(WithParity(0x70000000)));
    EXPECT_FALSE(Usb3HasOddParity(0x70000001));
}

// ---- The node mixer ------------------------------------------------------------------------

TEST_F(Usb3Test, NodeRecordsWaitForThePeriodicExchange) {
    CSimUsb3Driver& driver = Begin(9);
    EXPECT_EQ(device_.TakeWriteFlag(), 0);
    // SetNodeGain stores a record and raises the write flag; the driver knows nothing of the node
    // until PeriodicIO sends the batch. The last argument of 0 for node 7 makes a record that
    // frees the node.
    EXPECT_EQ(device_.SetNodeGain(3, Usb3Route(5, 1, 2), 32768, 1), 1);
    EXPECT_EQ(device_.SetNodeGain(4, Usb3Route(6, 0, 2), 0x4000, 1), 1);
    EXPECT_EQ(device_.SetNodeGain(7, 0, 0, 0), 1);
    EXPECT_EQ(device_.TakeWriteFlag(), 1);
    EXPECT_EQ(device_.PendingNodeRecords(), 3);
    EXPECT_FALSE(driver.NodeAt(3).set);
    ASSERT_EQ(device_.PeriodicIO(), 1);
    EXPECT_EQ(device_.PendingNodeRecords(), 0);
    const auto n3 = driver.NodeAt(3);
    EXPECT_TRUE(n3.assigned);
    // A route packs the output times 512, 256 for a playback, and the channel: 2 * 512 + 256 + 5
    // is 1285.
    EXPECT_EQ(n3.route, 2u * 512 + 256 + 5);
    EXPECT_EQ(n3.gain, 0x9000u);
    EXPECT_EQ(driver.NodeAt(4).gain, 0x8800u);
    // The driver did get a record for node 7, so set is true, but that record leaves the node
    // without a route. The clear tests below read the same pair of flags.
    EXPECT_TRUE(driver.NodeAt(7).set);
    EXPECT_FALSE(driver.NodeAt(7).assigned);
    int gain = 0;
    ASSERT_TRUE(driver.RouteGain(Usb3Route(5, 1, 2), &gain));
    EXPECT_EQ(gain, 32768);
    // One request carried all three.
    EXPECT_EQ(driver.NodeRecordRequests(), 1);
}

TEST_F(Usb3Test, TheTwoHundredAndFirstNodeSendsTheBatchFirst) {
    CSimUsb3Driver& driver = Begin(8, 1);
    // The batch has room for 200 records, here nodes 0 to 199, and filling it sends nothing. The
    // next record finds no room, so SetNodeGain itself sends the batch and then stores node 200 as
    // the first record of a new one.
    for (int n = 0; n < kUsb3NodeBatch; ++n)
        ASSERT_EQ(device_.SetNodeGain(static_cast<std::uint16_t>(n), n, 100, 1), 1);
    EXPECT_EQ(driver.NodeRecordRequests(), 0);
    ASSERT_EQ(device_.SetNodeGain(200, 200, 100, 1), 1);
    EXPECT_EQ(driver.NodeRecordRequests(), 1);
    EXPECT_EQ(driver.AssignedNodes(), 200);
    EXPECT_EQ(device_.PendingNodeRecords(), 1);

    // A full batch the device does not take: the next record is dropped, the batch kept.
    for (int n = 201; n < 400; ++n)
        device_.SetNodeGain(static_cast<std::uint16_t>(n), n, 100, 1);
    // Nodes 200 to 399 fill the batch again. With the device absent the send that node 400 needs
    // fails, so the call answers 0 and the 200 waiting records stay for the next exchange.
    transport_.Device(0)->SetPresent(false);
    EXPECT_EQ(device_.SetNodeGain(400, 400, 100, 1), 0);
    EXPECT_EQ(device_.PendingNodeRecords(), 200);
    transport_.Device(0)->SetPresent(true);
    device_.PeriodicIO();
    EXPECT_EQ(driver.AssignedNodes(), 400);
    EXPECT_FALSE(driver.NodeAt(400).set);
}

TEST_F(Usb3Test, NodesBeyondThePoolAreRefused) {
    CSimUsb3Driver& driver = Begin(8, 1);
    EXPECT_EQ(device_.SetNodeGain(4095, 1, 100, 1), 1);
    EXPECT_EQ(device_.SetNodeGain(4096, 1, 100, 1), 0);
    EXPECT_EQ(device_.SetNodeGain(0xFFFF, 1, 100, 1), 0);
    EXPECT_EQ(device_.PendingNodeRecords(), 1);
    device_.PeriodicIO();
    EXPECT_TRUE(driver.NodeAt(4095).assigned);
}

TEST_F(Usb3Test, ClearingThePoolIsSpreadOverExchangesAndSparesNewNodes) {
    CSimUsb3Driver& driver = Begin(8, 1);
    for (int n = 0; n < kUsb3NodePool; n += 512)
        device_.SetNodeGain(static_cast<std::uint16_t>(n), n, 100, 1);
    device_.SetNodeGain(4095, 1, 100, 1);
    device_.PeriodicIO();
    ASSERT_EQ(driver.AssignedNodes(), 9);
    device_.SetNodeGain(1, 1, 1, 1);  // dropped by the clear: the clear would undo it anyway

    ASSERT_EQ(device_.ClearNodes(), 1);
    EXPECT_EQ(device_.PendingNodeRecords(), 0);
    EXPECT_EQ(device_.PendingClears(), kUsb3NodePool);
    // A node written after the clear keeps its route, even where the clear has not come yet.
    device_.SetNodeGain(3000, 77, 100, 1);
    int exchanges = 0;
    // The bound of 100 ends the loop should the pending count stop falling. Writing node 3000 took
    // it off the clear list, which leaves 4095: five exchanges of 800 make 4000, and the sixth
    // sends the last 95.
    while (device_.PendingClears() > 0 && exchanges < 100) {
        const int before = driver.NodeRecordRequests();
        device_.PeriodicIO();
        // An exchange may send its capped number of clear requests plus one more, the ordinary
        // batch, which carries node 3000 in the first exchange.
        EXPECT_LE(driver.NodeRecordRequests() - before, 1 + CCardIOLmktUsb3::kClearRequestsPerIO);
        ++exchanges;
    }
    EXPECT_EQ(exchanges, 6);  // 4095 clear records, 800 an exchange
    EXPECT_EQ(driver.AssignedNodes(), 1);
    EXPECT_EQ(driver.NodeAt(3000).route, 77u);
    EXPECT_TRUE(driver.NodeAt(4095).set);
    EXPECT_FALSE(driver.NodeAt(4095).assigned);
}

TEST_F(Usb3Test, TheSmallerModelsClearHalfThePool) {
    for (const int type : {9, 29, 30}) {
        sim::CSimTransport transport;
        // Each type gets a transport of its own so that device index 0 is the model under test.
        // The fixture's transport is put back before the local one goes out of scope.
        SetDeviceTransport(&transport);
        auto& driver = *static_cast<CSimUsb3Driver*>(transport.AddDevice(type, 0)->Driver());
        CCardIOLmktUsb3 device;
        ASSERT_EQ(device.Open(0), 1);
        device.ClearNodes();
        EXPECT_EQ(device.PendingClears(), kUsb3NodePool / 2) << type;
        // At 800 clears an exchange, two passes make 1600 and the third finishes the 2048.
        for (int i = 0; i < 3; ++i)
            device.PeriodicIO();
        EXPECT_EQ(device.PendingClears(), 0) << type;
        EXPECT_TRUE(driver.NodeAt(2047).set);
        EXPECT_FALSE(driver.NodeAt(2048).set);
        SetDeviceTransport(&transport_);
    }
}

TEST_F(Usb3Test, OnlyOutputGainsAreMatrixGains) {
    CSimUsb3Driver& driver = Begin(8, 1);
    EXPECT_EQ(device_.SetMatrixGain(3, 0, 7, 32768), 0);
    EXPECT_EQ(device_.SetMatrixGain(3, 1, 7, 32768), 0);
    // The analogue outputs take their level elsewhere.
    EXPECT_EQ(device_.SetMatrixGain(0, 2, 5, 32768), 1);
    // Output 5 is accepted with 1 although nothing reaches the driver, so the result does not tell
    // a caller whether a gain was sent. Output 6, the next one, is sent.
    EXPECT_FALSE(driver.OutputGainOf(5).set);
    EXPECT_EQ(device_.SetMatrixGain(0, 2, 6, 16000), 1);
    EXPECT_TRUE(driver.OutputGainOf(6).set);
    EXPECT_EQ(driver.OutputGainOf(6).gain, 16000u);

    sim::CSimTransport transport;
    SetDeviceTransport(&transport);
    auto& avbDriver = *static_cast<CSimUsb3Driver*>(transport.AddDevice(30, 0)->Driver());
    CCardIOLmktUsb3 avb;
    ASSERT_EQ(avb.Open(0), 1);
    EXPECT_EQ(avb.SetMatrixGain(0, 2, 0, 32768), 1);
    EXPECT_EQ(avbDriver.OutputGainOf(0).gain, 0x9000u);
    SetDeviceTransport(&transport_);
}

TEST_F(Usb3Test, LoopbackTakesOneOutputAtATime) {
    CSimUsb3Driver& driver = Begin(9);
    EXPECT_EQ(device_.SetLoopback(7, 1), 1);
    EXPECT_TRUE(driver.Loopback(7));
    const auto sent = Requests(0, IOCTL_USBDEV_SET_LOOPBACK);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(RequestWord(sent[0], 1), 0xFFFFFFFFu);
    EXPECT_EQ(device_.SetLoopback(7, 0), 1);
    EXPECT_FALSE(driver.Loopback(7));
}

// ---- Command words and data words ----------------------------------------------------------

TEST_F(Usb3Test, EachIdleExchangeSendsOneCountingKeepAlive) {
    CSimUsb3Driver& driver = Begin(8, 1);
    // Eighteen exchanges take the four-bit counter past its end: words 0 to 15 count up, and words
    // 16 and 17 carry 0 and 1 again.
    for (int i = 0; i < 18; ++i)
        ASSERT_EQ(device_.PeriodicIO(), 1);
    const std::vector<std::uint32_t> words = driver.ReceivedWords();
    ASSERT_EQ(words.size(), 18u);
    for (std::uint32_t i = 0; i < 18; ++i)
        EXPECT_EQ(words[i], WithParity(0x3DFF0000u | (i & 15))) << i;
    EXPECT_EQ(device_.TakeWriteFlag(), 0) << "the keep-alive is no write";
}

TEST_F(Usb3Test, TheQueueHoldsSixtyThreeWordsAndKeepsThemWhenASendFails) {
    Begin(9);
    for (std::uint32_t i = 0; i < 63; ++i)
        ASSERT_EQ(device_.QueueCommand(0x100000 + i), 1);
    EXPECT_EQ(device_.QueueCommand(0x200000), 0);
    EXPECT_EQ(device_.TakeWriteFlag(), 1);

    // The read works, the send does not: nothing is lost.
    class CNoWordsDriver final : public sim::CSimDriver {
    public:
        explicit CNoWordsDriver(CSimUsb3Driver& inner) : inner_(inner) {}
        int Request(std::uint32_t code, const std::uint8_t* request, std::uint32_t requestSize,
                    std::uint8_t* reply, std::uint32_t replySize,
                    std::uint32_t* bytesReturned) override {
            // The word send alone answers 0, for failure. Other requests pass through to the inner
            // driver, so the status and the word read still work during the exchange.
            if (code == IOCTL_USBDEV_WRITE_WORDS) return 0;
            return inner_.Request(code, request, requestSize, reply, replySize, bytesReturned);
        }
        CSimUsb3Driver& inner_;
    };
    auto original = std::make_unique<CSimUsb3Driver>(9, 0);
    // The reference stays valid when the pointer is moved into the transport below, because the
    // move passes on ownership and leaves the object where it is. The test needs it to read what
    // arrived.
    CSimUsb3Driver& kept = *original;
    transport_.Device(0)->SetDriver(std::make_unique<CNoWordsDriver>(kept));
    device_.PeriodicIO();
    // The count is still 63, so words leave the queue after a successful send and not when they
    // are copied into the request.
    EXPECT_EQ(device_.QueuedCount(), 63);
    transport_.Device(0)->SetDriver(std::move(original));
    device_.PeriodicIO();
    EXPECT_EQ(device_.QueuedCount(), 0);
    const std::vector<std::uint32_t> words = kept.ReceivedWords();
    ASSERT_EQ(words.size(), 63u);
    EXPECT_EQ(words[62], WithParity(0x100000 + 62));
}

TEST_F(Usb3Test, DataWordsArriveAsTheDeviceSentThem) {
    CSimUsb3Driver& driver = Begin(8, 1);
    std::vector<std::uint32_t> words;
    // An exchange takes at most 256 words from the device, so 300 need two: 256 and then 44. Words
    // with an even number of set bits, such as 0x80000001, count as well, so checking the parity
    // is left to the reader.
    for (std::uint32_t i = 0; i < 300; ++i)
        words.push_back(0x80000000u | i);
    driver.SendWordsToMixer(words);
    EXPECT_TRUE(Events(device_).empty());
    device_.PeriodicIO();
    std::vector<int> got = Events(device_);
    ASSERT_EQ(got.size(), 256u);
    EXPECT_EQ(static_cast<std::uint32_t>(got[255]), 0x80000000u | 255);
    EXPECT_TRUE(Events(device_).empty());
    device_.PeriodicIO();
    EXPECT_EQ(Events(device_).size(), 44u);
}

TEST_F(Usb3Test, TheAvbUnitExchangesNoWords) {
    CSimUsb3Driver& driver = Begin(30);
    device_.QueueCommand(0x100001);
    device_.PeriodicIO();
    EXPECT_TRUE(Requests(0, IOCTL_USBDEV_READ_WORDS).empty());
    EXPECT_TRUE(driver.ReceivedWords().empty());
}

// The Lumbrix KT keeps its own picture of the mix and reports it when asked: what the mixer
// wrote comes back, closed by the end mark.
TEST_F(Usb3Test, TheLumbrixKtReportsItsMixWhenAsked) {
    CSimUsb3Driver& driver = Begin(8, 1);
    // The mix words fill the device's own picture, keyed by channel, output and kind. The last two
    // words do for node 9 what a batch record does, one carrying the route and the other the gain.
    const std::uint32_t written[] = {Usb3MixWord(2, 4, 0, -120), Usb3MixWord(2, 4, 1, -50),
                                     Usb3MixWord(199, 0, 0, 60), Usb3NodeRouteWord(9, 2, 0, 4),
                                     Usb3NodeGainWord(9, 0x4000)};
    for (const std::uint32_t w : written)
        ASSERT_EQ(device_.QueueCommand(w), 1);
    device_.PeriodicIO();
    int value = 0;
    ASSERT_TRUE(driver.DeviceMix(2, 4, 1, &value));
    EXPECT_EQ(value, -50);
    EXPECT_TRUE(driver.NodeAt(9).assigned);
    EXPECT_EQ(driver.NodeAt(9).route, Usb3Route(2, 0, 4));
    EXPECT_EQ(driver.NodeAt(9).gain, 0x8800u);

    device_.QueueCommand(kUsb3MixReportWord);
    device_.PeriodicIO();  // the request goes out
    device_.PeriodicIO();  // the report comes in
    std::vector<Usb3MixReport> reports;
    bool ended = false;
    for (const int w : Events(device_)) {
        const auto word = static_cast<std::uint32_t>(w);
        ASSERT_TRUE(Usb3HasOddParity(word));
        Usb3MixReport r;
        const Usb3MixReportResult result = DecodeUsb3MixReport(word, &r);
        if (result == Usb3MixReportResult::kEnd) ended = true;
        if (result == Usb3MixReportResult::kEntry) reports.push_back(r);
    }
    EXPECT_TRUE(ended);
    // The three entries are the three mix words. The two node words changed the node mixer and do
    // not show up in the report.
    ASSERT_EQ(reports.size(), 3u);
    EXPECT_EQ(reports[0].value, -120);
    EXPECT_EQ(reports[1].kind, 1);
    EXPECT_EQ(reports[2].channel, 199);
    // A request with another code is not the device's: no report.
    device_.QueueCommand(kUsb3MixReportWord + 1);
    // A report needs two exchanges to arrive, so both are run again; the unchanged count then
    // means that the request was ignored and not that its report is late.
    device_.PeriodicIO();
    device_.PeriodicIO();
    EXPECT_EQ(driver.MixReportsSent(), 1);
}

TEST_F(Usb3Test, TheLumbrixKtReportsTheSettingsItHolds) {
    CSimUsb3Driver& driver = Begin(8, 1);
    // Input 1's "Chan Gain" (register 5) and a global (0x3B60 + 1).
    device_.QueueCommand((1u * 38 + 5) << 16 | 300);
    // A settings word holds the register number from bit 16 up and a 16-bit value below it. Input
    // 1's register is 1 * 38 + 5 = 43. The value 0xFFFE has its top bit set and must come back
    // without spilling into the register number.
    device_.QueueCommand((0x3B61u << 16) | 0xFFFE);
    device_.QueueCommand(kUsb3SettingsReportWord);
    device_.PeriodicIO();
    device_.PeriodicIO();
    EXPECT_EQ(driver.SettingsReportsSent(), 1);
    const std::vector<int> words = Events(device_);
    ASSERT_EQ(words.size(), 2u);
    for (const int w : words)
        EXPECT_TRUE(Usb3HasOddParity(static_cast<std::uint32_t>(w)));
    // Bit 31 is the parity bit and no part of the setting, so it is masked off before the
    // comparison.
    EXPECT_EQ(static_cast<std::uint32_t>(words[0]) & 0x7FFFFFFF, (1u * 38 + 5) << 16 | 300);
    EXPECT_EQ(static_cast<std::uint32_t>(words[1]) & 0x7FFFFFFF, (0x3B61u << 16) | 0xFFFE);
}

TEST_F(Usb3Test, TheLumbrixKtReportsItsStateWhenTheMixerConnects) {
    CSimUsb3Driver& driver = Begin(8, 1);
    device_.QueueCommand(kUsb3ConnectionCounterBase | 1);
    device_.PeriodicIO();
    device_.PeriodicIO();
    EXPECT_TRUE(Events(device_).empty()) << "no state until the device has one";
    driver.SetReportedState(2);
    device_.QueueCommand(kUsb3ConnectionCounterBase | 2);
    device_.PeriodicIO();
    device_.PeriodicIO();
    const std::vector<int> words = Events(device_);
    ASSERT_EQ(words.size(), 1u);
    // The state arrives as a register word: register 409 * 38 + 3 = 15545, with the state in the
    // top two bits of the value, so that 0x8000 >> 14 gives 2.
    EXPECT_EQ((static_cast<std::uint32_t>(words[0]) >> 16) & 0x7FFF, 409u * 38 + 3);
    EXPECT_EQ((static_cast<std::uint32_t>(words[0]) & 0xFFFF) >> 14, 2u);
    std::int16_t counter = 0;
    ASSERT_TRUE(driver.Register(0x3E07, &counter));
    EXPECT_EQ(counter, 2);
}

// ---- The Lumbrix Pro -----------------------------------------------------------------------

TEST_F(Usb3Test, LumbrixProSettingsWordsBecomeParametersAndControlBits) {
    CSimUsb3Driver& driver = Begin(29);
    // The parameter number is the register less 0x12: 0x15FFF0 names register 0x15, hence
    // parameter 3 with the value 0xFFF0.
    const struct {
        std::uint32_t word;
        int param;  // -1: a control bit
        std::uint32_t value;
    } params[] = {{0x120005, 0, 5}, {0x15FFF0, 3, 0xFFF0}};
    for (const auto& p : params) {
        EXPECT_EQ(device_.QueueCommand(p.word), 1);
        ASSERT_TRUE(driver.HasParam(p.param));
        EXPECT_EQ(driver.Param(p.param), p.value);
    }
    // Control bits gather until the next exchange. A word of this group adds its bits to a mask
    // and sets or clears them in the value. 0x280301 carries 0x301 but owns just the bits 0x300,
    // so the low 1 is dropped.
    EXPECT_EQ(device_.QueueCommand(0x160001), 1);  // bit 0x1
    EXPECT_EQ(device_.QueueCommand(0x190001), 1);  // bit 0x4
    EXPECT_EQ(device_.QueueCommand(0x1F0001), 1);  // bit 0x2000
    EXPECT_EQ(device_.QueueCommand(0x280301), 1);  // 0x300 of 0x300
    EXPECT_EQ(device_.QueueCommand(0x290000), 1);  // 0x40 cleared
    EXPECT_EQ(device_.QueueCommand(0x300001), 1);  // not a word of this model
    EXPECT_EQ(device_.QueuedCount(), 0) << "settings words are not queued";
    EXPECT_EQ(driver.ControlRequest(), 0u);
    device_.PeriodicIO();
    // The upper half is the mask, 0x1 + 0x4 + 0x2000 + 0x300 + 0x40 = 0x2345. The lower half holds
    // the values, the same without the cleared 0x40. The mask is what tells a cleared bit from one
    // left alone.
    EXPECT_EQ(driver.ControlRequest(), (0x2345u << 16) | 0x2305);
    // The mask went with it.
    device_.PeriodicIO();
    EXPECT_EQ(Requests(0, IOCTL_USBDEV_SET_CONTROL_BITS).size(), 1u);
}

TEST_F(Usb3Test, LumbrixProOutputVolumeAndParameterLimits) {
    CSimUsb3Driver& driver = Begin(29);
    // Output n goes to parameter 4 + n. A level of -130 dB ends at 0 instead of going below it.
    // Output 7 takes whole decibels: -6.25 becomes -6, kept in two's complement as an unsigned
    // word.
    const struct {
        int output;
        float dB;
        int param;
        std::uint32_t value;
    } cases[] = {
        {0, -6.25f, 4, 231}, {5, -130.0f, 9, 0}, {7, -6.25f, 11, static_cast<std::uint32_t>(-6)}};
    for (const auto& c : cases) {
        EXPECT_EQ(device_.SetOutputVolume(c.output, c.dB), 1) << c.output;
        EXPECT_EQ(driver.Param(c.param), c.value) << c.output;
    }
    EXPECT_EQ(device_.SetOutputVolume(8, 0.0f), 0) << "parameter 12 does not exist";
    const std::uint32_t bad[2] = {1, 12};
    EXPECT_EQ(device_.SendParamWords(bad, 2), 0);
    EXPECT_EQ(device_.SendParamWords(bad, 3), 0);
    std::uint32_t block[16];
    // Word i repeats the byte i four times, so the check of byte 60, the first byte of word 15,
    // does not depend on the byte order.
    for (std::uint32_t i = 0; i < 16; ++i)
        block[i] = 0x01010101u * i;
    EXPECT_EQ(device_.SendParamWords(block, 16), 1);
    EXPECT_EQ(driver.LastBlockEx()[4 * 15], 15);

    // The other models have no output volume.
    sim::CSimTransport transport;
    SetDeviceTransport(&transport);
    transport.AddDevice(9, 0);
    CCardIOLmktUsb3 other;
    ASSERT_EQ(other.Open(0), 1);
    EXPECT_EQ(other.SetOutputVolume(0, 0.0f), 1);
    // The count must be above 0 before 1 is taken from it for the index. The last logged request
    // is still a status read, so the volume call answered 1 without sending anything.
    EXPECT_TRUE(transport.Device(0)->LoggedCount() > 0);
    EXPECT_EQ(transport.Device(0)->LoggedRequest(transport.Device(0)->LoggedCount() - 1).code,
              IOCTL_USBDEV_GET_STATUS);
    SetDeviceTransport(&transport_);
}

TEST_F(Usb3Test, LumbrixProReportsKeysAndStateBlocksOnce) {
    CSimUsb3Driver& driver = Begin(29);
    driver.SetStatusWord(120, 7);
    ASSERT_EQ(device_.Poll(nullptr), 1);
    EXPECT_TRUE(Events(device_).empty()) << "the first reading is taken silently";
    driver.PressKey(0);  // no key held: still a report
    driver.SetStatusWord(120, 8);
    ASSERT_EQ(device_.Poll(nullptr), 1);
    // The key word comes first, then the state block: its number 1 and four words. Status word 120
    // supplies the first of the four, 8.
    EXPECT_EQ(Events(device_), (std::vector<int>{0, 1, 8, 0, 0, 0}));
    EXPECT_EQ(Events(device_), std::vector<int>{});
    driver.PressKey(0x4000080);
    ASSERT_EQ(device_.Poll(nullptr), 1);
    driver.PressKey(0x80);
    ASSERT_EQ(device_.Poll(nullptr), 1);
    EXPECT_EQ(Events(device_), std::vector<int>{0x4000080}) << "the first key word waits";
    // A settings word reaches state block B through the device.
    device_.QueueCommand(0x140009);
    ASSERT_EQ(device_.Poll(nullptr), 1);
    const std::vector<int> events = Events(device_);
    ASSERT_EQ(events.size(), 6u);
    // 0x140009 set parameter 2 to 9, which shows in the third of the four words behind the block
    // number 2. The comparison starts after the leading entry, which is not part of the block.
    EXPECT_EQ(std::vector<int>(events.begin() + 1, events.end()),
              (std::vector<int>{2, 0, 0, 9, 0}));
}

// Test double for the effects engine. The value half of a register word switches it on or off, and
// its 11 ms of pre-delay is a number that shows the device really asked it.
class CFakeEngine final : public CHostFxEngineLink {
public:
    int ApplyRegisterWord(std::uint32_t word, int) override {
        on = (word & 0xFFFF) != 0;
        return on;
    }
    int GetMinPreDelayMs() override { return on ? 11 : 0; }
    bool on = false;
};

class CFakeAsioHost final : public CAsioHostLink {
public:
    int IsAttachedTo(const CCardIO* device) override { return attached == device ? 1 : 0; }
    // The first device to attach keeps the slot. Another device gets 0 until Detach frees it, and
    // a repeated call for the same device gives 1. The type is noted even when the attach is
    // refused.
    int Attach(CCardIO* device, CHostFxEngineLink*, int, int type) override {
        lastType = type;
        if (attached == nullptr) attached = device;
        return attached == device ? 1 : 0;
    }
    void Detach(CCardIO* device) override {
        if (attached == device) attached = nullptr;
    }
    int HasRateChanged(CCardIO*) override { return 0; }
    void OnRateChange(CCardIO*, CHostFxEngineLink*) override { ++rateChanges; }
    CCardIO* attached = nullptr;
    int lastType = 0;
    int rateChanges = 0;
};

class Usb3HostFxTest : public Usb3Test {
protected:
    void SetUp() override {
        Usb3Test::SetUp();
        SetHostFxEngineMaker(
            []() -> std::unique_ptr<CHostFxEngineLink> { return std::make_unique<CFakeEngine>(); });
        SetAsioHost(&host_);
    }
    void TearDown() override {
        // host_ belongs to this class and is destroyed before the members of the base fixture, so
        // the global pointer to it has to be cleared first.
        SetAsioHost(nullptr);
        SetHostFxEngineMaker(nullptr);
        Usb3Test::TearDown();
    }
    CFakeAsioHost host_;
};

TEST_F(Usb3HostFxTest, TheLumbrixProRunsItsEffectsOnTheHost) {
    CSimUsb3Driver& driver = Begin(29);
    EXPECT_EQ(device_.GetFxMinPreDelay(), 0.0);
    EXPECT_EQ(device_.QueueCommand(0x3C000001), 1);
    EXPECT_EQ(device_.HostFxActive(), 1);
    EXPECT_EQ(device_.GetFxMinPreDelay(), 11.0);
    EXPECT_EQ(host_.attached, &device_);
    EXPECT_EQ(host_.lastType, 29);
    // A new rate reaches the engine through the host.
    ASSERT_EQ(device_.Poll(nullptr), 1);
    // The count is taken after a first poll, because learning the rate for the first time may
    // itself be passed on as a change.
    const int before = host_.rateChanges;
    driver.SetRateIndex(5);
    ASSERT_EQ(device_.Poll(nullptr), 1);
    EXPECT_EQ(host_.rateChanges, before + 1);
    EXPECT_EQ(device_.QueueCommand(0x3C000000), 1);
    EXPECT_EQ(host_.attached, nullptr);
    // The status check switched off for good: no attach again.
    device_.EnableHostFx(0);
    device_.QueueCommand(0x3C000001);
    device_.EnableHostFx(1);
    EXPECT_EQ(host_.attached, &device_) << "an FX word attaches on its own";
}

TEST_F(Usb3HostFxTest, OnlyTheLumbrixProHasAnEngine) {
    Begin(9);
    // On type 9 the same word is an ordinary command and waits in the queue, and EnableHostFx has
    // nothing to attach.
    device_.QueueCommand(0x3C000001);
    EXPECT_EQ(device_.HostFxActive(), 0);
    device_.EnableHostFx(1);
    EXPECT_EQ(host_.attached, nullptr);
    EXPECT_EQ(device_.QueuedCount(), 1);
}

// ---- Threads -------------------------------------------------------------------------------

// Model writes on one thread while the tick polls and exchanges on another.
TEST_F(Usb3Test, WritesAndTheTickRunSideBySide) {
    CSimUsb3Driver& driver = Begin(8, 1);
    // Both threads use device_ without a lock in the test, so the device has to guard its batch,
    // queue, control bits and clear list itself. levels_ is used by the tick alone.
    std::thread tick([&] {
        for (int i = 0; i < 200; ++i) {
            device_.Poll(levels_.data());
            device_.PeriodicIO();
            Events(device_);
        }
    });
    for (int i = 0; i < 2000; ++i) {
        device_.SetNodeGain(static_cast<std::uint16_t>(i % kUsb3NodePool), i, 100, 1);
        // The result is not checked, since the queue may be full whenever the tick falls behind.
        device_.QueueCommand(0x100000 | static_cast<std::uint32_t>(i));
        device_.SetControlBits(static_cast<std::uint16_t>(i), 0xFFFF, 0);
        // The clear comes after node 1000 was written, so nodes up to 1000 may end without a
        // route. From 1001 on a write has to take its node off the clear list, even while an
        // exchange runs.
        if (i == 1000) device_.ClearNodes();
        ChannelRange ranges[3];
        device_.GetChannelRanges(0, ranges, 0);
    }
    tick.join();
    // After the join this thread is alone, but records and clears may still wait. The driver's
    // nodes are final once both counts are 0.
    while (device_.PendingClears() > 0 || device_.PendingNodeRecords() > 0)
        device_.PeriodicIO();
    // Every node written after the clear survives it.
    for (int i = 1001; i < 2000; ++i)
        ASSERT_TRUE(driver.NodeAt(i).assigned) << i;
}

}  // namespace
}  // namespace sv
