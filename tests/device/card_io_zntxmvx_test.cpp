/*
 * Runs the card object against a simulated driver, so every expectation rests on requests,
 * registers and mixer state that the simulation recorded. A test adds cards, opens a device on one
 * of them and then works the device tick by hand: gain and command calls fill a batch and a queue
 * in the device, PeriodicIO exchanges these with the card, and Poll fetches levels and status. The
 * transport is a shared pointer that the device code goes through; tests needing a world of their
 * own swap it and put the fixture's back. Serials and card order are remembered outside the device
 * objects for a limited time, so tests that count handshakes must move the clock forward to start
 * a new scan.
 */
#include "device/families/madi_vx/card_io_zntxmvx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "device/card_io_factory.h"
#include "device/device_discovery.h"
#include "pcie_card_fixture.h"

namespace sv {
namespace {

using namespace pcie_card;
using sim::CSimMadiVxDriver;

// The values under this key are named by card serial, and a lower number puts the card earlier. A
// serial without a value counts as 0.
constexpr const char* kOrderKey = "Software\\Korvan\\zntxe_vx_settings";

// The helpers read the transport's request log, which grows until ClearLog. A test that counts
// requests after earlier traffic must clear it first or include that traffic in its numbers.
class MadiVxTest : public PcieCardTest {
protected:
    CSimMadiVxDriver& AddCard(int type, const char* serial = nullptr) {
        return Add<CSimMadiVxDriver>(type, 0, serial);
    }
    // The words of the last request with this code, as logged (up to 16 words).
    std::vector<std::uint32_t> LastRequestWords(int device, std::uint32_t code) const {
        const sim::CSimDevice& card = *transport_.Device(device);
        // Walks from the newest entry back. The test comes before the decrement, so index 0 is
        // still visited and the unsigned counter does not wrap inside the loop.
        for (std::size_t i = card.LoggedCount(); i-- > 0;) {
            const sim::SimRequest r = card.LoggedRequest(i);
            if (r.code != code) continue;
            std::vector<std::uint32_t> words;
            // Stops at the last whole word inside both the request and the logged part. A longer
            // request is cut to what was logged, and a tail of one to three bytes is dropped.
            for (std::uint32_t b = 0;
                 b + 4 <= std::min(r.requestSize, sim::SimRequest::kLoggedBytes); b += 4)
                words.push_back(LoadLe32(r.request.data() + b));
            return words;
        }
        return {};
    }
    // Refused requests count too, since the log records what was asked and not how it ended. The
    // tests on refusing cards rely on this.
    int Requests(int device, std::uint32_t code) const {
        const sim::CSimDevice& card = *transport_.Device(device);
        int n = 0;
        for (std::size_t i = 0; i < card.LoggedCount(); ++i)
            n += card.LoggedRequest(i).code == code ? 1 : 0;
        return n;
    }
};

TEST_F(MadiVxTest, ProbesTheCardsInTheUsersCardOrderWithTheirNamesAndWindows) {
    CSimMadiVxDriver& a = AddCard(7, "11111111");
    CSimMadiVxDriver& b = AddCard(8, "22222222");
    CSimMadiVxDriver& c = AddCard(7, "3333333A");  // a letter in the serial counts as "X"
    transport_.SetUserDword(kOrderKey, "11111111", 5);
    transport_.SetUserDword(kOrderKey, "22222222", 1);
    transport_.SetUserDword(kOrderKey, "3333333X", 3);
    struct Expected {
        int type;
        const char* name;
        int card;  // in enumeration order
    };
    // The stored values 1, 3 and 5 belong to the cards enumerated 1, 2 and 0, so these take the
    // indices 0, 1 and 2. The number in a name is that index plus one, not the place in
    // enumeration order.
    const Expected expected[] = {
        {8, "Lumbrix KT (1)", 1}, {7, "ZNTXe MADI VX (2)", 2}, {7, "ZNTXe MADI VX (3)", 0}};
    for (int i = 0; i < 3; ++i) {
        char name[kDisplayNameMax] = "";
        // Each probe uses a new temporary object, so a serial remembered between probes cannot be
        // held in the object itself.
        EXPECT_EQ(CCardIOZNTXmvx().ProbeDevice(i, name, 0), expected[i].type) << i;
        EXPECT_STREQ(name, expected[i].name);
        auto device = CreateCardIO(expected[i].type, 0);
        ASSERT_EQ(device->Open(i), 1);
        EXPECT_EQ(device->DeviceType(), expected[i].type);
        EXPECT_STREQ(device->DisplayName(), expected[i].name);
        char path[kDevicePathMax] = "";
        ASSERT_EQ(device->GetDevicePath(path), 1);
        EXPECT_STREQ(path, transport_.Device(expected[i].card)->MidiInterfacePath());
        EXPECT_TRUE(static_cast<CCardIOZNTXmvx&>(*device).CallbackWindow().Exists());
    }
    // With three cards the valid indices are 0 to 2, and the first index beyond them gives 0.
    // Callers use that as the end of a scan. The name buffer may be null.
    EXPECT_EQ(CCardIOZNTXmvx().ProbeDevice(3, nullptr, 0), 0);
    // However often the cards were probed, each one's serial handshake ran once.
    for (CSimMadiVxDriver* card : {&a, &b, &c})
        EXPECT_EQ(card->RegisterWrites().size(), 1u);
    // A later scan asks the cards again.
    AdvanceTickCount(kMadiVxSerialReuseMs + 1);
    EXPECT_EQ(CCardIOZNTXmvx().ProbeDevice(0, nullptr, 0), 8);
    // The probe asked for index 0, which is another card, yet this one was read again: sorting
    // needs the serials of all cards, whichever index is wanted.
    EXPECT_EQ(a.RegisterWrites().size(), 2u);
}

TEST_F(MadiVxTest, ACardWhoseModelBitsNameNoModelOrThatDoesNotAnswerIsNoDevice) {
    // Zero sets no model bits, all ones is what a PCIe read typically gives when no device
    // answers, and the third setup makes the read itself fail. All three must end in the same way.
    const std::function<void(CSimMadiVxDriver&)> setups[] = {
        [](CSimMadiVxDriver& card) { card.SetRegister(kPcieInfoRegister, 0); },
        [](CSimMadiVxDriver& card) { card.SetRegister(kPcieInfoRegister, kPcieAllOnes); },
        [](CSimMadiVxDriver& card) { card.FailRegister(kPcieInfoRegister); },
    };
    for (const auto& setup : setups) {
        sim::CSimTransport world;
        SetDeviceTransport(&world);
        setup(*static_cast<CSimMadiVxDriver*>(world.AddDevice(7, 0)->Driver()));
        CCardIOZNTXmvx device;
        EXPECT_EQ(device.ProbeDevice(0, nullptr, 0), 0);
        EXPECT_EQ(device.Open(0), 0);
        EXPECT_FALSE(device.CallbackWindow().Exists());
        // The local transport dies at the end of this pass, so the shared pointer has to leave it
        // first. Otherwise later calls would go through a destroyed object.
        SetDeviceTransport(&transport_);
    }
}

TEST_F(MadiVxTest, TheSerialHandshakeEndsWithTheSerialOrEightX) {
    struct Case {
        const char* what;
        std::function<void(CSimMadiVxDriver&)> setup;
        const char* serial;
        // The expected number of status readings also fixes the expected sleep: n readings have n
        // - 1 pauses of 1 ms between them, and no reading means no pause.
        int statusReads;
    };
    // The default card is busy twice and ready at the third reading, giving 3 readings and 2 ms.
    // Failures of the serial itself come after that wait, so they also show 3. All ones or a
    // failed status read end the wait at the first reading, and a refused request ends it before
    // any. A partly unreadable serial is given up as a whole, not masked digit by digit.
    const Case cases[] = {
        {"ready after two busy readings", [](CSimMadiVxDriver&) {}, "12345678", 3},
        {"ready at once", [](CSimMadiVxDriver& c) { c.SetSerialBusyReads(0); }, "12345678", 1},
        {"letters and signs", [](CSimMadiVxDriver& c) { c.SetSerial("12AB56-8"); }, "12XX56X8", 3},
        {"never ready", [](CSimMadiVxDriver& c) { c.SetRegister(0, kMadiVxSerialBusy); },
         kUnreadableCardSerial, kMadiVxSerialWaitReads},
        {"status reads all ones", [](CSimMadiVxDriver& c) { c.SetRegister(0, kPcieAllOnes); },
         kUnreadableCardSerial, 1},
        {"status read fails", [](CSimMadiVxDriver& c) { c.FailRegister(0); }, kUnreadableCardSerial,
         1},
        {"serial read fails", [](CSimMadiVxDriver& c) { c.FailRegister(kMadiVxSerialRegister); },
         kUnreadableCardSerial, 3},
        {"serial answers four bytes",
         [](CSimMadiVxDriver& c) { c.LimitReplies(IOCTL_CARD_READ_REGISTER, 4); },
         kUnreadableCardSerial, 3},
        {"half the serial reads all ones",
         [](CSimMadiVxDriver& c) { c.SetSerial("1234\xFF\xFF\xFF\xFF"); }, kUnreadableCardSerial,
         3},
        {"handshake request refused",
         [](CSimMadiVxDriver& c) { c.FailRequests(IOCTL_CARD_WRITE_REGISTER); },
         kUnreadableCardSerial, 0},
    };
    for (const Case& c : cases) {
        // A new transport for each case starts the sleep total and the register counts at zero,
        // which lets the checks below compare absolute numbers.
        sim::CSimTransport world;
        SetDeviceTransport(&world);
        auto& card = *static_cast<CSimMadiVxDriver*>(world.AddDevice(7, 0)->Driver());
        card.SetSerial("12345678");
        c.setup(card);
        // The starting text is no possible result, so a function that left the buffer untouched
        // would fail the comparison.
        char serial[kCardIdentifierMax] = "?";
        ReadMadiVxCardSerial(world.Device(0)->MidiInterfacePath(), serial, sizeof(serial));
        EXPECT_STREQ(serial, c.serial) << c.what;
        EXPECT_EQ(card.RegisterReads(kMadiVxSerialStatusRegister), c.statusReads) << c.what;
        // One millisecond between readings, none after the last.
        EXPECT_EQ(world.TotalSleepMs(),
                  static_cast<std::uint32_t>(c.statusReads > 0 ? c.statusReads - 1 : 0))
            << c.what;
        const auto writes = card.RegisterWrites();
        // The case with the refused request may leave no recorded write, so the content is checked
        // only where there is one.
        if (!writes.empty()) {
            EXPECT_EQ(writes[0][0], kMadiVxSerialRequestRegister);
            EXPECT_EQ(writes[0][1], kMadiVxSerialRequest);
        }
        SetDeviceTransport(&transport_);
    }
}

TEST_F(MadiVxTest, TheSerialWaitEndsAfterAboutAHundredMillisecondsOnCoarseSleeps) {
    // Where a sleep of 1 ms lasts a scheduler tick, a hundred readings would take seconds.
    CSimMadiVxDriver& card = AddCard(7);
    card.SetRegister(0, kMadiVxSerialBusy);
    CForwardingTransport coarse(transport_);
    coarse.sleepStepMs = 16;
    SetDeviceTransport(&coarse);
    const std::uint32_t start = TickCount();
    char serial[kCardIdentifierMax] = "";
    ReadMadiVxCardSerial(transport_.Device(0)->MidiInterfacePath(), serial, sizeof(serial));
    EXPECT_STREQ(serial, kUnreadableCardSerial);
    // The time limit can only be noticed after a sleep has ended, so the wait may run over by one
    // step of 16 ms.
    EXPECT_LE(TickCount() - start, kMadiVxSerialWaitMs + 16);
    // With steps of 16 ms, readings fall at 0, 16, 32 and so on up to 112 ms, the first one past a
    // hundred. That makes eight, where a limit on the count alone would allow far more.
    EXPECT_LE(card.RegisterReads(0), 8);
}

TEST_F(MadiVxTest, ACardWithoutReadableSerialWaitsOncePerScanAndKeepsItsPlace) {
    CSimMadiVxDriver& slow = AddCard(7, "11111111");
    CSimMadiVxDriver& fine = AddCard(8, "22222222");
    // This card's own serial never becomes readable, so no order value can be found under it. It
    // counts as 0 and sorts before the other card's 4.
    slow.SetRegister(0, kMadiVxSerialBusy);
    transport_.SetUserDword(kOrderKey, "22222222", 4);
    for (int scan = 0; scan < 2; ++scan) {
        // A scan probes every index until one fails, and opens what it found.
        for (int i = 0; i < 3; ++i)
            CCardIOZNTXmvx().ProbeDevice(i, nullptr, 0);
        CCardIOZNTXmvx first, second;
        ASSERT_EQ(first.Open(0), 1);
        ASSERT_EQ(second.Open(1), 1);
        // The unreadable card takes the order value 0 and so comes first, every scan.
        EXPECT_EQ(first.DeviceType(), 7);
        EXPECT_EQ(second.DeviceType(), 8);
        // The failed result is remembered like a good one. Without that, each of the three probes
        // and two opens in a scan would repeat the full wait.
        EXPECT_EQ(slow.RegisterReads(0), kMadiVxSerialWaitReads * (scan + 1));
        EXPECT_EQ(fine.RegisterWrites().size(), static_cast<std::size_t>(scan + 1));
        // What the device tick asks of the card never waits for it.
        const std::uint32_t slept = transport_.TotalSleepMs();
        for (int tick = 0; tick < 3; ++tick) {
            EXPECT_NE(first.Poll(levels_.data()), 0);
            first.SetNodeGain(1, 2, 3, 1);
            EXPECT_EQ(first.PeriodicIO(), 1);
        }
        EXPECT_EQ(slow.RegisterReads(0), kMadiVxSerialWaitReads * (scan + 1));
        EXPECT_EQ(transport_.TotalSleepMs(), slept);
        // Lets the remembered serials expire, so the next pass is a new scan. Without this step
        // the counts would stay at those of the first pass.
        AdvanceTickCount(kMadiVxSerialReuseMs + 1);
    }
}

TEST_F(MadiVxTest, NodeWordsGoOutInBatchesWithTheirParity) {
    CSimMadiVxDriver& card = AddCard(7);
    CCardIOZNTXmvx device;
    ASSERT_EQ(device.Open(0), 1);
    // Taking the flag also clears it, so the check further down sees only what the gain calls set.
    device.TakeWriteFlag();
    EXPECT_EQ(device.SetNodeGain(5, 0x123, 32768, 1), 1);  // assigns, then the coarse gain
    EXPECT_EQ(device.SetNodeGain(6, 0x7, 8192, 0), 1);     // the gain alone
    // The node number is one past the last valid one. The call is refused before anything is
    // batched, which leaves the count at 2 + 1 = 3 words.
    EXPECT_EQ(device.SetNodeGain(kMadiVxNodes, 0, 8192, 1), 0);
    EXPECT_EQ(device.TakeWriteFlag(), 1);
    EXPECT_EQ(device.BatchedWords(), 3);
    EXPECT_EQ(card.MixerRequests(), 0);

    ASSERT_EQ(device.PeriodicIO(), 1);
    EXPECT_EQ(device.BatchedWords(), 0);
    // The node number sits from bit 17 up: 5 gives 0x000A0000 and 6 gives 0x000C0000. Bit 30 marks
    // the route word, with 0x123 in its low bits. The gain 32768 is too large for the fine form,
    // so it goes as 32768 / 8 = 0x1000 with the coarse mark 0x8000, together 0x9000; 8192 fits and
    // goes unchanged as 0x2000.
    EXPECT_EQ(LastRequestWords(0, IOCTL_CARD_WRITE_MIXER),
              (std::vector<std::uint32_t>{WithParity(0x400A0123), WithParity(0x000A9000),
                                          WithParity(0x000C2000)}));
    EXPECT_EQ(card.BadParityWords(), 0);
    EXPECT_EQ(card.NodeState(5).route, 0x123u);
    EXPECT_EQ(card.NodeState(5).gain, 32768);
    EXPECT_EQ(card.NodeState(6).gain, 8192);
    // The last argument was 0, so the route 0x7 passed with the gain was ignored.
    EXPECT_EQ(card.NodeState(6).route, CSimMadiVxDriver::kUnassigned);
    EXPECT_EQ(device.TakeWriteFlag(), 0);  // the exchange writes nothing of the mixer's
}

TEST_F(MadiVxTest, AFullBatchIsSentFirstAndWhenThatFailsTheWordIsLost) {
    CSimMadiVxDriver& card = AddCard(7);
    CCardIOZNTXmvx device;
    ASSERT_EQ(device.Open(0), 1);
    for (int node = 0; node < kMadiVxBatchWords; ++node)
        ASSERT_EQ(device.SetNodeGain(static_cast<std::uint16_t>(node), 0, 100, 0), 1);
    EXPECT_EQ(card.MixerRequests(), 0);
    // This word finds the batch full. The batch goes out first, then the word takes the first
    // place in the emptied batch, which is why one word is left.
    EXPECT_EQ(device.SetNodeGain(200, 0, 100, 0), 1);
    EXPECT_EQ(card.MixerRequests(), 1);
    EXPECT_EQ(card.MixerWords(), static_cast<std::size_t>(kMadiVxBatchWords));
    EXPECT_EQ(device.BatchedWords(), 1);

    // Starts at 1 because the word for node 200 already holds one place; the loop adds the rest
    // and fills the batch exactly, without sending it.
    for (int node = 1; node < kMadiVxBatchWords; ++node)
        device.SetNodeGain(static_cast<std::uint16_t>(node), 0, 100, 0);
    card.FailRequests(IOCTL_CARD_WRITE_MIXER);
    // The route word finds the batch full and cannot send it: it is dropped, and the gain word
    // is not tried.
    EXPECT_EQ(device.SetNodeGain(300, 0x55, 100, 1), 0);
    // One request is the accepted send from before and the other the refused one for the route
    // word. A third would mean that the gain word had been tried as well.
    EXPECT_EQ(Requests(0, IOCTL_CARD_WRITE_MIXER), 2);
    EXPECT_EQ(device.BatchedWords(), kMadiVxBatchWords);
    // The batch is kept for the next exchange.
    ASSERT_EQ(device.PeriodicIO(), 1);
    // The exchange still reports success although the card refused the mixer words. The words must
    // stay in the batch, or their gains would be lost without a caller knowing.
    EXPECT_EQ(device.BatchedWords(), kMadiVxBatchWords);
    card.FailRequests(IOCTL_CARD_WRITE_MIXER, false);
    ASSERT_EQ(device.PeriodicIO(), 1);
    EXPECT_EQ(device.BatchedWords(), 0);
    EXPECT_EQ(card.NodeState(300).route, CSimMadiVxDriver::kUnassigned);
}

TEST_F(MadiVxTest, OutputGainsGoToTheBatchExceptTheLumbrixKtsFirstSix) {
    CSimMadiVxDriver& vx = AddCard(7, "11111111");
    CSimMadiVxDriver& kt = AddCard(8, "22222222");
    CCardIOZNTXmvx a, b;
    ASSERT_EQ(a.Open(0), 1);
    ASSERT_EQ(b.Open(1), 1);
    ASSERT_EQ(b.DeviceType(), 8);
    struct Case {
        CCardIOZNTXmvx* device;
        int kind, output, gain;
        // A result of 1 with nothing batched means the gain was accepted without becoming a mixer
        // word. A result of 0 means it was refused.
        int result, batched;
    };
    const Case cases[] = {
        {&a, 2, 3, 8192, 1, 1},  {&a, 0, 3, 8192, 0, 0},   {&a, 1, 3, 8192, 0, 0},
        {&b, 2, 3, 8192, 1, 0},  {&b, 2, 5, 8192, 1, 0},   {&b, 2, 6, 8192, 1, 1},
        {&a, 2, -1, 8192, 0, 0}, {&a, 2, 256, 8192, 0, 0},
    };
    for (const Case& c : cases) {
        // The devices are shared by the cases and nothing is sent between them, so only the
        // difference shows what one call added.
        const int before = c.device->BatchedWords();
        EXPECT_EQ(c.device->SetMatrixGain(0, c.kind, c.output, c.gain), c.result)
            << c.kind << " " << c.output;
        EXPECT_EQ(c.device->BatchedWords() - before, c.batched) << c.kind << " " << c.output;
    }
    ASSERT_EQ(a.PeriodicIO(), 1);
    // Output 3 stands in bits 16 and up of the word and the gain 8192 = 0x2000 in the low half. A
    // single word also shows that the refused calls left nothing behind.
    EXPECT_EQ(LastRequestWords(0, IOCTL_CARD_WRITE_MIXER),
              std::vector<std::uint32_t>{WithParity(0x7B032000)});
    EXPECT_EQ(vx.Output(3).gain, 8192);
    ASSERT_EQ(b.PeriodicIO(), 1);
    EXPECT_FALSE(kt.Output(3).set);
    EXPECT_EQ(kt.Output(6).gain, 8192);
}

TEST_F(MadiVxTest, GainsBeyondTheCoarseFieldAreLimitedNotTurnedNegative) {
    // +12 dB and more no longer fit the coarse field; wrapped, they would reach the device as a
    // full-scale gain of the other sign.
    const struct {
        int gain;
        std::int32_t decoded;
    } cases[] = {{16383, 16383},   {16384, 16384},     {32768, 32768},   {131064, 131064},
                 {200000, 131064}, {-200000, -131072}, {-16384, -16384}, {-16385, -16392}};
    // Up to 16383 the gain is carried exactly; beyond that it goes in steps of 8. So 16384 is 2048
    // steps, while -16385 falls to -2049 steps, or -16392. The field ends at 16383 steps, which
    // turns 200000 into 131064, and at -16384 steps, which turns -200000 into -131072.
    for (const auto& c : cases)
        EXPECT_EQ(sim::GainOfField(PcieGainField(c.gain)), c.decoded) << c.gain;
}

TEST_F(MadiVxTest, ClearNodesSwitchesEveryNodeOffIn64Requests) {
    CSimMadiVxDriver& card = AddCard(7);
    CCardIOZNTXmvx device;
    ASSERT_EQ(device.Open(0), 1);
    device.SetNodeGain(77, 3, 32768, 1);
    device.PeriodicIO();
    ASSERT_EQ(card.NodeState(77).route, 3u);
    transport_.Device(0)->ClearLog();
    EXPECT_EQ(device.ClearNodes(), 1);
    // The driver's own counter is not reset by ClearLog, so it still includes the exchange that
    // set node 77: 1 + 64.
    EXPECT_EQ(card.MixerRequests(), 65);
    EXPECT_EQ(Requests(0, IOCTL_CARD_WRITE_MIXER), 64);
    // 512 bytes are 128 words. With 64 requests that makes 8192 words, two for each of the 4096
    // nodes: one for the route and one for the gain.
    EXPECT_EQ(transport_.Device(0)->LoggedRequest(0).requestSize, 512u);
    EXPECT_EQ(card.BadParityWords(), 0);
    for (int node : {0, 77, 4095}) {
        EXPECT_EQ(card.NodeState(node).route, CSimMadiVxDriver::kUnassigned) << node;
        EXPECT_EQ(card.NodeState(node).gain, 0) << node;
    }
    // A card that refuses stops the clearing at once.
    card.FailRequests(IOCTL_CARD_WRITE_MIXER);
    transport_.Device(0)->ClearLog();
    EXPECT_EQ(device.ClearNodes(), 0);
    EXPECT_EQ(Requests(0, IOCTL_CARD_WRITE_MIXER), 1);
}

TEST_F(MadiVxTest, CommandWordsQueueUpTo63AndTheLinkIsKeptAlive) {
    CSimMadiVxDriver& card = AddCard(7);
    CCardIOZNTXmvx device;
    ASSERT_EQ(device.Open(0), 1);
    for (std::uint32_t i = 0; i < kMadiVxQueueWords; ++i)
        ASSERT_EQ(device.QueueCommand(0x3C000000 | i), 1) << i;
    // The queue is full, so the word is refused and the caller has to offer it again. The words
    // already queued are left as they were.
    EXPECT_EQ(device.QueueCommand(0x3C0000FF), 0);
    card.FailRequests(IOCTL_CARD_WRITE_WORDS);
    ASSERT_EQ(device.PeriodicIO(), 1);
    EXPECT_EQ(device.QueuedWords(), kMadiVxQueueWords);  // kept for the next exchange
    card.FailRequests(IOCTL_CARD_WRITE_WORDS, false);
    ASSERT_EQ(device.PeriodicIO(), 1);
    EXPECT_EQ(device.QueuedWords(), 0);
    auto words = card.ReceivedWords();
    ASSERT_EQ(words.size(), static_cast<std::size_t>(kMadiVxQueueWords));
    EXPECT_EQ(words[0], WithParity(0x3C000000));
    EXPECT_EQ(words[1], WithParity(0x3C000001));

    // With nothing queued each exchange sends one keep-alive word; its counter ran on with every
    // read, the two above included.
    device.TakeWriteFlag();
    card.ClearReceivedWords();
    for (int i = 0; i < 16; ++i)
        ASSERT_EQ(device.PeriodicIO(), 1);
    words = card.ReceivedWords();
    ASSERT_EQ(words.size(), 16u);
    // The counter stands at 2 because the two exchanges above used up 0 and 1, although neither of
    // them sent a keep-alive.
    EXPECT_EQ(words[0], WithParity(KeepAliveWord(kKeepAliveUsb3, 2)));
    // Word 13 carries 2 + 13 = 15, the highest count; the next one wraps to 0, so the counter has
    // four bits.
    EXPECT_EQ(words[13], WithParity(0x3DFF000F));
    EXPECT_EQ(words[14], WithParity(0x3DFF0000));
    EXPECT_EQ(device.TakeWriteFlag(), 0);
    // A failed read sends nothing.
    card.FailRequests(IOCTL_CARD_READ_WORDS);
    device.QueueCommand(0x3C000123);
    ASSERT_EQ(device.PeriodicIO(), 1);
    // The queue is written only after a successful read, so the command waits for a later
    // exchange.
    EXPECT_EQ(device.QueuedWords(), 1);
}

TEST_F(MadiVxTest, DataWordsAreDeliveredOnceAndCountedAgainstTheBuffer) {
    CSimMadiVxDriver& card = AddCard(7);
    CCardIOZNTXmvx device;
    ASSERT_EQ(device.Open(0), 1);
    card.SendWordsToMixer({0x3E010002, 0x12345678, 0xFFFFFFFF});
    ASSERT_EQ(device.PeriodicIO(), 1);
    EXPECT_EQ(Events(device), (std::vector<std::uint32_t>{0x3E010002, 0x12345678, 0xFFFFFFFF}));
    EXPECT_TRUE(Events(device).empty());

    // More words than one read carries come with the next read.
    card.SendWordsToMixer(std::vector<std::uint32_t>(300, 7));
    device.PeriodicIO();
    // One read fills the buffer with 256 of the 300 words, and the remaining 44 arrive with the
    // second.
    EXPECT_EQ(Events(device).size(), static_cast<std::size_t>(kPcieReceivedMax));
    device.PeriodicIO();
    EXPECT_EQ(Events(device).size(), 44u);

    // A byte count that is no multiple of four holds only the whole words.
    card.LimitReplies(IOCTL_CARD_READ_WORDS, 11);
    card.SendWordsToMixer({1, 2, 3});
    device.PeriodicIO();
    EXPECT_EQ(Events(device), (std::vector<std::uint32_t>{1, 2}));

    // A driver that claims more bytes than the buffer holds delivered nothing usable.
    card.LimitReplies(IOCTL_CARD_READ_WORDS, kPcieReadWordsSize);
    CForwardingTransport lying(transport_);
    // The wrapper reports 4096 bytes more than were delivered. Trusting such a count would read
    // past the buffer, so the whole reply is dropped, including the two words that did arrive.
    lying.inflateCode = IOCTL_CARD_READ_WORDS;
    lying.inflateBy = 4096;
    SetDeviceTransport(&lying);
    card.SendWordsToMixer({4, 5});
    device.PeriodicIO();
    EXPECT_TRUE(Events(device).empty());
}

TEST_F(MadiVxTest, PollDecodesEveryLevelGroupAndTheStatusOfTheFirst) {
    CSimMadiVxDriver& card = AddCard(7);
    CCardIOZNTXmvx device;
    ASSERT_EQ(device.Open(0), 1);
    card.SetRate(96000);
    // The arguments are level group, channel, mean square, peak and over count. Groups 0, 2 and 4
    // are used to show that each group lands in its own meter row.
    card.SetLevel(0, 0, 0.25, 0.5, 3);
    card.SetLevel(4, 199, 0.5, 1.0, 2);
    card.SetLevel(2, 10, 0.0625, 0.25, 5);
    levels_[0].overCount = 9;                              // larger than the card's: kept
    levels_[2 * kMeterChannelsPerRow + 10].overCount = 1;  // outputs: left alone
    ASSERT_NE(device.Poll(levels_.data()), 0);
    EXPECT_EQ(device.GetSampleRateIndex(), 5);
    EXPECT_NEAR(levels_[0].meanSquare, 0.25, 1e-9);
    EXPECT_NEAR(levels_[0].peak, 0.5, 1e-6);
    EXPECT_EQ(levels_[0].overCount, 9);
    const LevelMeter& alt = levels_[4 * kMeterChannelsPerRow + 199];
    EXPECT_NEAR(alt.meanSquare, 0.5, 1e-9);
    EXPECT_NEAR(alt.peak, 1.0, 1e-6);
    EXPECT_EQ(alt.overCount, 2);
    const LevelMeter& out = levels_[2 * kMeterChannelsPerRow + 10];
    EXPECT_NEAR(out.peak, 0.25, 1e-6);
    // The card reports 5 overs for this channel, but in the outputs row the count is not taken
    // over, while the peak is.
    EXPECT_EQ(out.overCount, 1);
    EXPECT_EQ(Requests(0, IOCTL_CARD_GET_LEVELS), 5);

    // Without a level buffer only the status is asked for.
    transport_.Device(0)->ClearLog();
    card.SetRate(44100);
    ASSERT_NE(device.Poll(nullptr), 0);
    EXPECT_EQ(device.GetSampleRateIndex(), 1);
    EXPECT_EQ(LastRequestWords(0, IOCTL_CARD_GET_LEVELS), (std::vector<std::uint32_t>{0, 0}));

    // Short replies are not read at all, and the card counts as not answering.
    card.LimitReplies(IOCTL_CARD_GET_LEVELS, 2400);
    // Rate and level are changed so that a reply used in spite of its length would show: the index
    // would become 8 instead of 1 and the mean square 0.01 instead of 0.25.
    card.SetRate(192000);
    card.SetLevel(0, 0, 0.01, 0.01);
    EXPECT_EQ(device.Poll(levels_.data()), 0);
    EXPECT_EQ(device.GetSampleRateIndex(), 1);
    EXPECT_NEAR(levels_[0].meanSquare, 0.25, 1e-9);
    card.LimitReplies(IOCTL_CARD_GET_LEVELS, 7);
    EXPECT_EQ(device.Poll(nullptr), 0);
    // A reply that reads all ones is no status: no quad speed, no port-count bits.
    card.LimitReplies(IOCTL_CARD_GET_LEVELS, 2408);
    // Taken as a rate, all ones would exceed every limit and give index 8. The reply therefore has
    // to be rejected before the rate is looked up.
    card.SetRate(kPcieAllOnes);
    card.SetPortStatus(kPcieAllOnes);
    EXPECT_EQ(device.Poll(nullptr), 0);
    EXPECT_EQ(device.Poll(levels_.data()), 0);
    EXPECT_EQ(device.GetSampleRateIndex(), 1);
    EXPECT_EQ(device.PortCountBits(), 0u);
    EXPECT_NEAR(levels_[0].meanSquare, 0.25, 1e-9);
    transport_.Device(0)->SetPresent(false);
    EXPECT_EQ(device.Poll(nullptr), 0);
}

TEST(PcieRateIndex, TakesTheFirstLimitTheRateDoesNotExceed) {
    // The limits are inclusive: 38050 still gives 0 and 38051 gives 1. There is no fallback to an
    // earlier index, so 0 Hz gives 0 and anything above the last limit gives 8.
    const std::pair<std::uint32_t, int> cases[] = {
        {0, 0},      {32000, 0},  {38050, 0},  {38051, 1},  {44100, 1},
        {48000, 2},  {64000, 3},  {88200, 4},  {96000, 5},  {128000, 6},
        {176400, 7}, {184200, 7}, {192000, 8}, {200000, 8}, {0xFFFFFFFF, 8}};
    for (const auto& [hz, index] : cases)
        EXPECT_EQ(PcieRateIndex(hz), index) << hz;
}

TEST_F(MadiVxTest, TheMadiFramesSetTheUsableChannels) {
    CSimMadiVxDriver& vx = AddCard(7, "11111111");
    CSimMadiVxDriver& kt = AddCard(8, "22222222");
    CCardIOZNTXmvx a, b;
    ASSERT_EQ(a.Open(0), 1);
    ASSERT_EQ(b.Open(1), 1);
    struct Case {
        int type;
        std::uint32_t hz, status;
        int wide, row;
        // Each run is half open, from its first channel up to but not including the second number.
        // Neighbouring runs are listed separately and not merged.
        std::vector<ChannelRange> runs;
    };
    // Bits 0 to 2 mark a 56-channel frame on ports 1 to 3, and bits 10 to 12 are the second bits
    // of the same ports. With 0x4 the third run is 130 to 186, 56 wide. At 96 kHz the ports shrink
    // to half, so that run becomes 66 to 94, and at 192 kHz to a quarter: 56 / 4 = 14, as in 18 to
    // 32. A set wide argument ignores the short frames.
    const Case cases[] = {
        // Port 3 on a 56-channel frame.
        {7, 48000, 0x4, 0, 0, {{0, 66}, {66, 130}, {130, 186}}},
        {7, 48000, 0x0, 0, 0, {{0, 66}, {66, 130}, {130, 194}}},
        // Both bits of a port, or its second alone, mean a 64-channel frame.
        {7, 48000, 0x1004, 0, 0, {{0, 66}, {66, 130}, {130, 194}}},
        {7, 48000, 0x1C00, 0, 0, {{0, 66}, {66, 130}, {130, 194}}},
        {7, 48000, 0x7, 0, 0, {{0, 58}, {66, 122}, {130, 186}}},
        {7, 48000, 0x7, 1, 0, {{0, 66}, {66, 130}, {130, 194}}},
        {7, 96000, 0x4, 0, 0, {{0, 34}, {34, 66}, {66, 94}}},
        {7, 192000, 0x7, 0, 0, {{0, 16}, {18, 32}, {34, 48}}},
        {8, 48000, 0x1, 0, 0, {{0, 60}, {68, 132}, {132, 196}}},
        {8, 48000, 0x40001, 0, 0, {{0, 60}}},
        {7, 48000, 0x80000, 0, 1, {{0, 68}}},
        {8, 48000, 0x80000, 0, 2, {{0, 70}}},
        {7, 48000, 0x40000, 0, 1, {}},
    };
    for (const Case& c : cases) {
        CSimMadiVxDriver& card = c.type == 7 ? vx : kt;
        CCardIOZNTXmvx& device = c.type == 7 ? a : b;
        card.SetRate(c.hz);
        card.SetPortStatus(c.status);
        // The ranges come from the status kept by the last poll, so each case must poll after
        // setting the card. The two devices are reused, and this also shows that nothing of the
        // previous case remains.
        ASSERT_NE(device.Poll(nullptr), 0);
        EXPECT_EQ(Ranges(device, c.row, c.wide), c.runs)
            << c.type << " " << c.hz << " " << std::hex << c.status << " row " << c.row;
    }
    EXPECT_EQ(a.GetChannelRanges(0, nullptr, 0), 0);
}

TEST_F(MadiVxTest, FrameChangesRaiseTheFirstFlagAndPortCountChangesBoth) {
    CSimMadiVxDriver& card = AddCard(7);
    CCardIOZNTXmvx device;
    ASSERT_EQ(device.Open(0), 1);
    struct Step {
        std::uint32_t status;
        int flag0, flag1;
    };
    // 0x2 gives the second port a short frame, and repeating it changes nothing. Bits 18 and 19
    // are the port-count bits, so 0x80002 and 0xC0002 raise both flags. 0xC0802 adds the port's
    // second bit, which returns it to 64 channels and raises the first flag alone. Bit 20 belongs
    // to neither group.
    const Step steps[] = {{0x0, 0, 0},     {0x2, 1, 0},     {0x2, 0, 0},     {0x80002, 1, 1},
                          {0xC0002, 1, 1}, {0xC0802, 1, 0}, {0x1C0802, 0, 0}};
    for (const Step& s : steps) {
        card.SetPortStatus(s.status);
        ASSERT_NE(device.Poll(nullptr), 0);
        EXPECT_EQ(device.TakeChangeFlag(0), s.flag0) << std::hex << s.status;
        EXPECT_EQ(device.TakeChangeFlag(1), s.flag1) << std::hex << s.status;
    }
    EXPECT_EQ(device.PortCountBits(), 0xC0000u);
    EXPECT_EQ(device.TakeChangeFlag(2), 0);
    // Open starts again from 64-channel frames and no port-count bits.
    ASSERT_EQ(device.Open(0), 1);
    EXPECT_EQ(device.FrameFlag(1), 1);
    EXPECT_EQ(device.PortCountBits(), 0u);
}

TEST_F(MadiVxTest, TheStandInListsTheGainsAndWordsThatReachedIt) {
    CSimMadiVxDriver& card = AddCard(7);
    CCardIOZNTXmvx device;
    ASSERT_EQ(device.Open(0), 1);
    device.SetNodeGain(12, 0x40, 16384, 1);
    device.SetNodeGain(13, 0x41, 16384, 0);  // no route: not a mix gain
    device.SetMatrixGain(0, 2, 4, 32768);
    device.QueueCommand(0x30050007);
    device.PeriodicIO();
    device.PeriodicIO();  // a keep-alive, which is not listed
    std::FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    card.PrintReceived(3, file);
    // Besides going back to the start, this is the repositioning that C requires between writing
    // to a stream and reading from it.
    std::rewind(file);
    std::string text;
    char line[128];
    while (std::fgets(line, sizeof(line), file) != nullptr)
        text += line;
    std::fclose(file);
    // The command word comes first although it was queued last. Its second column is the upper
    // half of the word, and route 64 is the 0x40 given above. Node 13 is missing because it has a
    // gain but no route.
    EXPECT_EQ(text,
              "word 3 0x3005 0x30050007\n"
              "gain 3 node 12 16384 route 64\n"
              "gain 3 output 4 32768\n");
}

TEST_F(MadiVxTest, LoopbackReachesTheCardAndReportsItsOutcome) {
    CSimMadiVxDriver& card = AddCard(7);
    CCardIOZNTXmvx device;
    ASSERT_EQ(device.Open(0), 1);
    device.TakeWriteFlag();
    EXPECT_EQ(device.SetLoopback(5, 7), 1);
    EXPECT_TRUE(card.Loopback(5));
    // The value 7 reaches the card as 1: anything but zero switches the loopback on.
    EXPECT_EQ(LastRequestWords(0, IOCTL_CARD_SET_LOOPBACK), (std::vector<std::uint32_t>{5, 1}));
    EXPECT_EQ(device.SetLoopback(5, 0), 1);
    EXPECT_FALSE(card.Loopback(5));
    transport_.Device(0)->SetPresent(false);
    EXPECT_EQ(device.SetLoopback(5, 1), 0);
    // The flag marks the attempt, so it is set even though the last write failed.
    EXPECT_EQ(device.TakeWriteFlag(), 1);
    // A card that is gone makes the exchange itself fail, unlike a present card that merely
    // refuses one kind of request.
    EXPECT_EQ(device.PeriodicIO(), 0);
}

}  // namespace
}  // namespace sv
