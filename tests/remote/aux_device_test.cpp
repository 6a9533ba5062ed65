// External converter units: the SysEx they are set and polled with, how the MIDI server shares a
// port pair between units and takes turns on it, and what the replies change in the model.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "../model/doc_text.h"
#include "../model/engine_fixture.h"
#include "../model/model_fixture.h"
#include "base/clock.h"
#include "base/text.h"
#include "device/device_type_info.h"
#include "midi_fake_backend.h"
#include "remote/aux_device.h"
#include "remote/midi_port.h"

namespace {

using midi_test::FakeMidiBackend;
using midi_test::ScopedBackend;
using model_test::Chan;
using Bytes = std::vector<std::uint8_t>;

// Ids are stored unchecked, so a test can hand out-of-range ones such as 128 or -1 to the code
// that must refuse them. The default port names match the ones the fixtures list in the fake
// backend.
AuxDeviceConfig Unit(int id, const char* in = "Unit", const char* out = "Unit") {
    AuxDeviceConfig r{};
    r.Type = AUX_DEVICE_TYPE_PREAMP;
    r.DeviceId = id;
    sv::CopyText(r.MidiIn, in);
    sv::CopyText(r.MidiOut, out);
    return r;
}

// A reply as a unit sends it, without F0 and F7 (as the port delivers it).
Bytes ReplyData(int id, const Bytes& groups, int model = AUX_SYSEX_MODEL_BYTE) {
    // The six header bytes put the model at index 3, the unit id at 4 and the command at 5, so
    // groups start at index 6. With no groups the result is a six-byte reply, which still counts
    // as an answer.
    Bytes d{
        0x00,         0x2E, 0x5B, static_cast<std::uint8_t>(model), static_cast<std::uint8_t>(id),
        AUX_CMD_REPLY};
    d.insert(d.end(), groups.begin(), groups.end());
    return d;
}

// Needed only for data that goes in through the backend's DeliverLong, where the port takes the
// frame off again. Data given straight to OnSysEx must stay unframed.
Bytes Framed(const Bytes& data) {
    Bytes m{0xF0};
    m.insert(m.end(), data.begin(), data.end());
    m.push_back(0xF7);
    return m;
}

// The unit id sits at index 5 here, one further than in ReplyData, because the leading F0 is
// included.
Bytes PollFor(int id) {
    return {0xF0, 0x00, 0x2E, 0x5B, 0x69, static_cast<std::uint8_t>(id), 0x12, 0xF7};
}

TEST(AuxWire, GainAndFlagBytes) {
    // From 10 dB on the byte is the whole dB less 9: 10 gives 1, 65 gives 56, and 40.5 gives 31,
    // not 32. Negative gains and NaN become 0, and a huge gain stops at 127, the largest value a
    // SysEx data byte can hold.
    struct Case {
        float dB;
        int byte;
    } gains[] = {{0.0f, 0},  {10.0f, 1}, {40.5f, 31}, {65.0f, 56},
                 {-3.0f, 0}, {9.4f, 9},  {1e9f, 127}, {std::numeric_limits<float>::quiet_NaN(), 0}};
    for (const Case& c : gains)
        EXPECT_EQ(c.byte, AuxGainByte(c.dB)) << c.dB;
    // 0x70 is the fixed part and the three flags add 0x0E between them. The second flag alone adds
    // 0x04, giving 0x74.
    EXPECT_EQ(0x70, AuxFlagsByte(false, false, false));
    EXPECT_EQ(0x7E, AuxFlagsByte(true, true, true));
    EXPECT_EQ(0x74, AuxFlagsByte(false, true, false));
    // A reply's gain byte keeps 6 bits; anything above 0 dB is 10 dB and more.
    EXPECT_EQ(0.0f, AuxReplyGain(0));
    // The way back from AuxGainByte: 9 is added to any byte but 0, so 1 gives 10 dB and 0x1F,
    // which is 31, gives 40 dB.
    EXPECT_EQ(10.0f, AuxReplyGain(1));
    EXPECT_EQ(40.0f, AuxReplyGain(0x1F));
    // 0x5F has bit 6 set. Keeping six bits leaves 0x1F, so the result is 40 dB again.
    EXPECT_EQ(40.0f, AuxReplyGain(0x5F));
    std::uint8_t poll[AUX_POLL_MESSAGE];
    ASSERT_EQ(8, AuxPollMessage(3, poll));
    EXPECT_EQ(PollFor(3), Bytes(poll, poll + 8));
}

TEST(AuxWire, ReplyGroups) {
    // Each group is three bytes: channel, gain, flags. The channels list holds what must be left
    // after decoding, in the order of the reply.
    struct Case {
        const char* what;
        Bytes groups;
        std::vector<int> channels;
    } cases[] = {
        {"one group", {2, 0x1F, 0x0C}, {2}},
        {"channels of 8 and above are skipped", {8, 1, 0, 0x7F, 1, 0, 7, 1, 0}, {7}},
        {"a final group cut short is ignored", {1, 1, 0, 5, 1}, {1}},
        {"no group", {}, {}},
    };
    for (const Case& c : cases) {
        const Bytes data = ReplyData(0, c.groups);
        AuxReplyGroup out[8];
        // The decoder gets the whole reply with its header and returns the number of groups
        // written, so a skipped group leaves no gap in the output.
        const int n = AuxDecodeReply(data.data(), static_cast<int>(data.size()), out, 8);
        ASSERT_EQ(static_cast<int>(c.channels.size()), n) << c.what;
        for (int i = 0; i < n; ++i)
            EXPECT_EQ(c.channels[static_cast<std::size_t>(i)], out[i].Channel) << c.what;
    }
    // The flags 0x0C are 0x04 for phantom and 0x08 for the pad or Hi-Z switch. The auto-set bit
    // 0x02 is clear, so AutoSet must be 0.
    const Bytes data = ReplyData(0, {2, 0x1F, 0x0C});
    AuxReplyGroup g;
    ASSERT_EQ(1, AuxDecodeReply(data.data(), static_cast<int>(data.size()), &g, 1));
    EXPECT_EQ(40.0f, g.Gain);
    EXPECT_EQ(0, g.AutoSet);
    EXPECT_EQ(1, g.Phantom);
    EXPECT_EQ(1, g.PadOrHighZ);
    // More groups than room: only capacity are written.
    const Bytes many = ReplyData(0, {0, 0, 0, 1, 0, 0, 2, 0, 0});
    // The reply holds three valid groups but there is room for a single struct, so a second write
    // would land beyond g.
    EXPECT_EQ(1, AuxDecodeReply(many.data(), static_cast<int>(many.size()), &g, 1));
}

// ---------------------------------------------------------------------------------------------
// The server

class AuxServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Two names in each direction let a test open two separate port pairs.
        backend_.inputs = {"Unit", "Other"};
        backend_.outputs = {"Unit", "Other"};
    }
    // The clients of a test are released before the backend goes.
    void TearDown() override {
        // Goes over every client index, whether or not the test opened it, so the tests need not
        // keep track. Releasing a client that is already released does nothing.
        for (int c = 0; c < CAuxDeviceMidiServer::kClients; ++c)
            server_.ReleaseClient(c);
    }
    // What the server passed to the port since the last call.
    std::vector<Bytes> TakeSent() {
        std::vector<Bytes> sent;
        sent.swap(backend_.longSent);
        return sent;
    }
    // The client is the server's index from OpenClient and the id is the unit's address on the
    // wire; they are separate numbers. The result is that of Send: 1 when the message went out, 0
    // when it was held back.
    int SendPoll(int client, int id) {
        const Bytes m = PollFor(id);
        return server_.Send(client, m.data(), static_cast<int>(m.size()));
    }
    // A set message for one channel: after command 0x20 come channel 0, gain byte 0, flags 0x70
    // and a closing 0x7F. The server treats it differently from a poll, which has command 0x12.
    int SendSet(int client, int id) {
        const Bytes m{0xF0, 0x00, 0x2E, 0x5B, 0x69, static_cast<std::uint8_t>(id),
                      0x20, 0,    0,    0x70, 0x7F, 0xF7};
        return server_.Send(client, m.data(), static_cast<int>(m.size()));
    }
    // Calls the server directly, without the port, so a test can also name pair numbers that no
    // port would ever use.
    void Reply(int pair, const Bytes& data) {
        server_.OnSysEx(pair, data.data(), static_cast<int>(data.size()));
    }

    // Members go in reverse order: the server first, then the backend's registration, then the
    // backend, and the clock last. Timeouts are tested by moving this clock forward, not by
    // waiting.
    sv::ScopedTickCount clock_{50000};
    FakeMidiBackend backend_;
    ScopedBackend scoped_{&backend_};
    CAuxDeviceMidiServer server_;
};

TEST_F(AuxServerTest, UnitsOnOnePairShareOnePort) {
    const int a = server_.OpenClient(Unit(0), 0);
    const int b = server_.OpenClient(Unit(1), 1);
    const int c = server_.OpenClient(Unit(2, "Other", "Other"), 2);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    ASSERT_GE(c, 0);
    EXPECT_EQ(server_.ClientPair(a), server_.ClientPair(b));
    EXPECT_NE(server_.ClientPair(a), server_.ClientPair(c));
    EXPECT_EQ(2, server_.OpenPairCount());
    CMidiPort* shared = server_.PairPort(server_.ClientPair(a));
    ASSERT_NE(nullptr, shared);
    EXPECT_EQ(MIDI_PORT_OPEN, shared->GetState());
    // The second unit still uses the pair, so its port must stay open; the count drops only when
    // the last client of a pair is released.
    server_.ReleaseClient(a);
    EXPECT_EQ(2, server_.OpenPairCount());
    server_.ReleaseClient(b);
    EXPECT_EQ(1, server_.OpenPairCount());
    server_.ReleaseClient(c);
    EXPECT_EQ(0, server_.OpenPairCount());
    // Released twice: nothing more happens.
    server_.ReleaseClient(c);
    EXPECT_EQ(-2, server_.ReadReply(c, nullptr, 0));
}

TEST_F(AuxServerTest, RefusedClients) {
    struct Case {
        const char* what;
        AuxDeviceConfig record;
    } cases[] = {
        {"an id of 128 would reach unit 0 on the wire", Unit(128)},
        {"a negative id", Unit(-1)},
        {"an id far out of range", Unit(0x7FFFFFFF)},
        {"a converter port needs its output", Unit(0, "Unit", "Missing")},
        {"no such input", Unit(0, "Missing", "Unit")},
    };
    for (const Case& c : cases) {
        // The open pair count is checked as well, because a refused client must not leave a port
        // open behind it.
        EXPECT_EQ(-1, server_.OpenClient(c.record, 0)) << c.what;
        EXPECT_EQ(0, server_.OpenPairCount()) << c.what;
    }
    // 127 is the highest id accepted, since the id travels as a seven-bit data byte.
    EXPECT_GE(server_.OpenClient(Unit(127), 0), 0);
    // Eight clients at most.
    for (int i = 1; i < CAuxDeviceMidiServer::kClients; ++i)
        EXPECT_GE(server_.OpenClient(Unit(i), i), 0);
    // Id 0 is not taken by any of the eight clients, which have 127 and 1 to 7, and its ports
    // exist. Only the lack of a free client can refuse it.
    EXPECT_EQ(-1, server_.OpenClient(Unit(0), 0));
}

TEST_F(AuxServerTest, RepliesReachTheUnitTheyName) {
    const int a = server_.OpenClient(Unit(0), 0);
    const int b = server_.OpenClient(Unit(5), 1);
    // Both units name the same ports, so this pair number serves for replies to either of them and
    // only the id in the reply tells them apart.
    const int pair = server_.ClientPair(a);
    std::uint8_t out[AUX_REPLY_MAX];
    EXPECT_EQ(0, server_.ReadReply(a, out, sizeof(out)));

    const Bytes forB = ReplyData(5, {2, 0x1F, 0x0C});
    Reply(pair, forB);
    // 0 means that nothing is waiting. The reply for unit 5 must not show up at unit 0 although
    // both listen on the same port.
    EXPECT_EQ(0, server_.ReadReply(a, out, sizeof(out)));
    ASSERT_EQ(static_cast<int>(forB.size()), server_.ReadReply(b, out, sizeof(out)));
    EXPECT_EQ(forB, Bytes(out, out + forB.size()));
    // Read once: then cleared.
    EXPECT_EQ(0, server_.ReadReply(b, out, sizeof(out)));

    struct Ignored {
        const char* what;
        Bytes data;
    } ignored[] = {
        {"model and id the other way round", {0x00, 0x2E, 0x5B, 0x00, 0x69, 0x30, 0, 0, 0}},
        {"another maker", {0x00, 0x2E, 0x5C, 0x69, 0x00, 0x30, 0, 0, 0}},
        {"another model", ReplyData(0, {0, 0, 0}, 0x68)},
        {"not a reply", {0x00, 0x2E, 0x5B, 0x69, 0x00, 0x20, 0, 0, 0}},
        {"too short to name a command", {0x00, 0x2E, 0x5B, 0x69, 0x00}},
        {"106 bytes and more", ReplyData(0, Bytes(AUX_REPLY_MAX - 6, 0))},
    };
    // Read back through the client of unit 0, because nearly all of these replies carry its id and
    // would reach it if the one wrong detail were overlooked.
    for (const Ignored& i : ignored) {
        Reply(pair, i.data);
        EXPECT_EQ(0, server_.ReadReply(a, out, sizeof(out))) << i.what;
    }
    // The longest reply kept.
    const Bytes longest = ReplyData(0, Bytes(AUX_REPLY_MAX - 7, 0));
    // Six header bytes and AUX_REPLY_MAX - 7 group bytes make AUX_REPLY_MAX - 1, that is 105 bytes
    // or 33 whole groups. One byte more is dropped, as the table above shows.
    Reply(pair, longest);
    EXPECT_EQ(AUX_REPLY_MAX - 1, server_.ReadReply(a, out, sizeof(out)));
    // A reply on another pair is not this unit's.
    Reply(pair + 1, ReplyData(0, {0, 0, 0}));
    // -1 and kPairs lie just outside the valid pair numbers on either side. Both must be ignored,
    // without an effect on any client.
    Reply(-1, ReplyData(0, {0, 0, 0}));
    Reply(CAuxDeviceMidiServer::kPairs, ReplyData(0, {0, 0, 0}));
    EXPECT_EQ(0, server_.ReadReply(a, out, sizeof(out)));
    // A caller's buffer smaller than the reply gets nothing written.
    Reply(pair, forB);
    // The size given is 3, less than the 9 bytes waiting. The negative result sets this apart from
    // 0, which means that no reply is there.
    EXPECT_EQ(-2, server_.ReadReply(b, out, 3));
}

TEST_F(AuxServerTest, ThePortDeliversReplies) {
    const int a = server_.OpenClient(Unit(3), 0);
    // This takes the full route from backend to port to server, where the other tests call OnSysEx
    // themselves.
    ASSERT_TRUE(backend_.DeliverLong(Framed(ReplyData(3, {1, 2, 4}))));
    std::uint8_t out[AUX_REPLY_MAX];
    // Nine bytes are the six of the header and one group; F0 and F7 are gone by the time the
    // server sees the data.
    EXPECT_EQ(9, server_.ReadReply(a, out, sizeof(out)));
    // Longer than the port keeps, over two buffers: cut there, and then too long for a reply.
    const Bytes huge = Framed(ReplyData(3, Bytes(300, 1)));
    // The framed message has 308 bytes, so 200 arrive in the first buffer and the remaining 108,
    // with the F7, in the second.
    ASSERT_TRUE(backend_.DeliverLong(Bytes(huge.begin(), huge.begin() + 200)));
    ASSERT_TRUE(backend_.DeliverLong(Bytes(huge.begin() + 200, huge.end())));
    EXPECT_EQ(0, server_.ReadReply(a, out, sizeof(out)));
    // After a message that was too long the port must start afresh, or this short reply would be
    // lost or joined to the old bytes.
    ASSERT_TRUE(backend_.DeliverLong(Framed(ReplyData(3, {2, 2, 2}))));
    EXPECT_EQ(9, server_.ReadReply(a, out, sizeof(out)));
}

TEST_F(AuxServerTest, OnePollAtATimeAndSilentUnitsSitOut) {
    const int a = server_.OpenClient(Unit(0), 0);
    const int pair = server_.ClientPair(a);
    ASSERT_EQ(1, SendPoll(a, 0));
    EXPECT_EQ(1, server_.IsPairBusy(pair));
    // 20 ms is well below the 100 ms an answer may take, so the first poll is still open and the
    // second is held back.
    sv::AdvanceTickCount(20);
    EXPECT_EQ(0, SendPoll(a, 0));
    // Set messages do not wait for the answer.
    EXPECT_EQ(1, SendSet(a, 0));
    // The answer frees the pair.
    Reply(pair, ReplyData(0, {}));
    EXPECT_EQ(0, server_.IsPairBusy(pair));
    std::uint8_t out[AUX_REPLY_MAX];
    // The empty reply is delivered like any other. Reading it is separate from freeing the pair,
    // which had already happened when it came in.
    EXPECT_EQ(6, server_.ReadReply(a, out, sizeof(out)));
    EXPECT_EQ(1, SendPoll(a, 0));
    TakeSent();
    // No answer for 100 ms: the next send frees the pair and the unit sits out 10 sends.
    sv::AdvanceTickCount(101);
    // Still 0 although the time is up: reading does not look at the clock, and the timeout is only
    // noticed by the next send.
    EXPECT_EQ(0, server_.ReadReply(a, out, sizeof(out)));
    EXPECT_EQ(0, SendPoll(a, 0));
    EXPECT_EQ(0, server_.IsPairBusy(pair));
    // The timeout is reported once as -1. The read after the loop gives 0 again.
    EXPECT_EQ(-1, server_.ReadReply(a, out, sizeof(out)));
    // The send that noticed the timeout was the first one refused, so the loop makes one fewer: 1
    // + 9 refused sends with a hold of 10, and the one after them goes out.
    for (int i = 0; i < AUX_POLL_HOLD_SENDS - 1; ++i)
        EXPECT_EQ(0, SendPoll(a, 0)) << i;
    EXPECT_TRUE(TakeSent().empty());
    EXPECT_EQ(0, server_.ReadReply(a, out, sizeof(out)));
    EXPECT_EQ(1, SendPoll(a, 0));
}

TEST_F(AuxServerTest, UnitsOnOnePairTakeTurns) {
    const int a = server_.OpenClient(Unit(0), 0);
    const int b = server_.OpenClient(Unit(1), 1);
    // After each send the round robin raises the next client in use: after b's, b itself.
    ASSERT_EQ(1, SendSet(b, 1));
    sv::AdvanceTickCount(10);
    EXPECT_EQ(0, SendPoll(a, 0));
    // A higher priority is kept only by a client that sent in the last 200 ms.
    sv::AdvanceTickCount(250);
    // 260 ms have passed since b last sent, more than the 200 ms for which its priority counts, so
    // a gets its turn.
    EXPECT_EQ(1, SendPoll(a, 0));
    // The answer ends a's poll, so that the refusal of b's poll below comes from the turn and not
    // from a busy pair.
    Reply(server_.ClientPair(a), ReplyData(0, {}));
    // Now a is raised; a set message outranks it.
    EXPECT_EQ(0, SendPoll(b, 1));
    EXPECT_EQ(1, SendSet(b, 1));
    const std::vector<Bytes> sent = TakeSent();
    // The three messages are b's set, a's poll and b's second set. The refused polls must leave no
    // trace at the port.
    ASSERT_EQ(3u, sent.size());
    EXPECT_EQ(PollFor(0), sent[1]);
}

TEST_F(AuxServerTest, RepliesAreNeverReadTorn) {
    const int a = server_.OpenClient(Unit(0), 0);
    const int pair = server_.ClientPair(a);
    // The MIDI thread stores replies whose group bytes all carry one number; a reply read while
    // the next is stored must still carry one number throughout.
    std::thread midi([&] {
        // Neighbouring replies always differ in their number, v, so a mixture of two shows up. The
        // length varies too, from 1 to 30 groups or 9 to 96 bytes, which stays below the limit for
        // a reply.
        for (int i = 0; i < 20000; ++i) {
            const auto v = static_cast<std::uint8_t>(i % 8);
            Reply(pair, ReplyData(0, Bytes(3 * (1 + i % 30), v)));
        }
    });
    int reads = 0;
    std::uint8_t out[AUX_REPLY_MAX];
    for (int i = 0; i < 20000; ++i) {
        const int n = server_.ReadReply(a, out, sizeof(out));
        // No new reply since the last read is normal here, as the two threads run at their own
        // pace.
        if (n <= 0) continue;
        ++reads;
        // A length taken from one reply and bytes from another would be caught by the next loop;
        // this line makes sure that only whole groups are handed out.
        ASSERT_EQ(0, (n - AUX_REPLY_FIRST_GROUP) % AUX_REPLY_GROUP);
        for (int k = AUX_REPLY_FIRST_GROUP + 1; k < n; ++k)
            ASSERT_EQ(out[AUX_REPLY_FIRST_GROUP], out[k]) << "torn at " << k;
    }
    // The thread uses this test's members and locals by reference, so it has to end before they go
    // out of scope.
    midi.join();
    // The count is recorded and not checked, because it depends on how the threads are scheduled.
    RecordProperty("reads", reads);
}

// ---------------------------------------------------------------------------------------------
// One model's units

class AuxControlTest : public model_test::ModelTest {
protected:
    void SetUp() override {
        // The base comes first because the steps below already need the model.
        ModelTest::SetUp();
        backend_.inputs = {"Unit"};
        backend_.outputs = {"Unit"};
        // Channels on their own: a stereo pair would hand each change on to its partner.
        for (int c = 0; c < model_.InputCount(); c += 2)
            Set(Chan(SECTION_INPUT, c, CP_STEREO), 0.0f);
        // Unit k of a device serves the eight inputs of digital port group k. A negative result
        // would mean that the device has no such group, and every address built by In would be
        // wrong.
        first_ = g_DeviceTypeInfo.GetDigitalPortFirstChannel(kType, 0);
        ASSERT_GE(first_, 0);
        records_[0] = Unit(4);
        control_.Configure(kType, records_, &model_, &server_);
        ASSERT_EQ(AUX_STATE_CONFIGURED, control_.SlotState(0));
        pair_ = 0;
        ASSERT_NE(nullptr, server_.PairPort(pair_));
    }
    void TearDown() override {
        // The control was given pointers to the model and the server, so it lets go of its clients
        // before the model is taken down.
        control_.Release();
        ModelTest::TearDown();
    }
    ParamAddress In(int k, int param) const { return Chan(SECTION_INPUT, first_ + k, param); }
    // Sending comes before reading, so a reply stored before a Tick is taken in only after that
    // Tick has sent. This is why tests call PollReplies themselves after Reply. The log is cleared
    // first, so the result holds this turn's messages alone.
    std::vector<Bytes> Tick() {
        backend_.longSent.clear();
        control_.SendState();
        control_.PollReplies();
        return backend_.longSent;
    }
    void Reply(const Bytes& groups) {
        const Bytes d = ReplyData(4, groups);
        server_.OnSysEx(pair_, d.data(), static_cast<int>(d.size()));
    }
    // Brings the unit to running: the full set, then its first reply.
    void Run() {
        // The reply has no groups, so the unit reaches the running state without any input being
        // changed.
        Tick();
        Reply({});
        control_.PollReplies();
        ASSERT_EQ(AUX_STATE_RUNNING, control_.SlotState(0));
    }

    FakeMidiBackend backend_;
    ScopedBackend scoped_{&backend_};
    CAuxDeviceMidiServer server_;
    CAuxDeviceControl control_;
    AuxDeviceConfig records_[AUX_DEVICE_COUNT] = {};
    int first_ = 0;
    int pair_ = 0;
};

TEST_F(AuxControlTest, ConfigureTakesRecordsThatFit) {
    records_[1] = Unit(128);  // would be unit 0 on the wire
    records_[2] = Unit(2);    // the device has no third port group
    records_[3] = Unit(3, "Missing", "Missing");
    control_.Configure(kType, records_, &model_, &server_);
    EXPECT_EQ(1, control_.SlotCount());
    EXPECT_EQ(AUX_DEVICE_TYPE_PREAMP, control_.SlotType(0));
    EXPECT_EQ(first_, control_.SlotFirstChannel(0));
    for (int s = 1; s < AUX_DEVICE_COUNT; ++s)
        EXPECT_EQ(AUX_DEVICE_TYPE_NONE, control_.SlotType(s)) << s;
    records_[1] = Unit(1);
    // Configuring again needs no Release in between; the new records take the place of the old
    // ones.
    control_.Configure(kType, records_, &model_, &server_);
    EXPECT_EQ(2, control_.SlotCount());
    EXPECT_EQ(g_DeviceTypeInfo.GetDigitalPortFirstChannel(kType, 1), control_.SlotFirstChannel(1));
    // Units 4 and 1 name the same ports and share one pair.
    EXPECT_EQ(1, server_.OpenPairCount());
    control_.Release();
    EXPECT_EQ(0, server_.OpenPairCount());
    EXPECT_EQ(0, control_.SlotCount());
}

TEST_F(AuxControlTest, FirstSendCarriesEveryChannel) {
    Set(In(0, AUX_PARAM_GAIN), 40.5f);
    Set(In(1, AUX_PARAM_GAIN), 10.0f);
    Set(In(1, AUX_PARAM_AUTO_SET), 1.0f);
    Set(In(2, AUX_PARAM_PHANTOM), 1.0f);
    Set(In(3, AUX_PARAM_PAD), 1.0f);
    Set(In(6, AUX_PARAM_HIGH_Z), 1.0f);
    const std::vector<Bytes> sent = Tick();
    ASSERT_EQ(1u, sent.size());
    // Seven bytes up to the command, then channel, gain, flags and 0x7F for each of the eight
    // channels, then F7: 7 + 32 + 1 = 40 bytes. Pad on channel 3 and Hi-Z on channel 6 both give
    // 0x78, as they share the switch bit and the channel decides its meaning.
    const Bytes expected{0xF0, 0x00, 0x2E, 0x5B, 0x69, 0x04, 0x20,  //
                         0,    31,   0x70, 0x7F, 1,    1,    0x72, 0x7F, 2,    0,    0x74,
                         0x7F, 3,    0,    0x78, 0x7F, 4,    0,    0x70, 0x7F, 5,    0,
                         0x70, 0x7F, 6,    0,    0x78, 0x7F, 7,    0,    0x70, 0x7F, 0xF7};
    EXPECT_EQ(expected, sent[0]);
    EXPECT_EQ(AUX_STATE_SENT, control_.SlotState(0));
}

TEST_F(AuxControlTest, ChangesOnlyThenPollsAfterTheResendWait) {
    Run();
    // 25 quiet ticks after the set message, then a poll on every tick.
    for (int t = 0; t < AUX_RESEND_TICKS; ++t)
        ASSERT_TRUE(Tick().empty()) << t;
    std::vector<Bytes> sent = Tick();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(PollFor(4), sent[0]);
    // The pair waits for the answer.
    EXPECT_TRUE(Tick().empty());
    Reply({});
    control_.PollReplies();
    // Once the answer is in, the next tick polls at once; the resend wait is not run through
    // again.
    EXPECT_EQ(1u, Tick().size());

    // The poll of the last tick is still unanswered, yet the change goes out, because set messages
    // do not wait. It carries channel 5 alone, not all eight.
    Set(In(5, AUX_PARAM_PHANTOM), 1.0f);
    sent = Tick();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ((Bytes{0xF0, 0x00, 0x2E, 0x5B, 0x69, 0x04, 0x20, 5, 0, 0x74, 0x7F, 0xF7}), sent[0]);
    // Inputs outside the unit's group are not its business.
    Set(Chan(SECTION_INPUT, first_ + 8, AUX_PARAM_PHANTOM), 1.0f);
    EXPECT_TRUE(Tick().empty());
}

TEST_F(AuxControlTest, RepliesSetTheInputs) {
    Tick();
    // The first reply only says the unit is there.
    Reply({2, 0x1F, 0x0C});
    control_.PollReplies();
    EXPECT_EQ(AUX_STATE_RUNNING, control_.SlotState(0));
    // The reply carried 40 dB for this channel, but as the first one it must leave the model's own
    // settings untouched.
    EXPECT_EQ(0.0f, Get(In(2, AUX_PARAM_GAIN)));

    // Channel 2 gets 40 dB with phantom and pad (0x04 + 0x08), channel 6 gets 10 dB with auto-set
    // and Hi-Z (0x02 + 0x08).
    Reply({2, 0x1F, 0x0C, 6, 0x01, 0x0A, 9, 0x1F, 0x0E, 1, 0x1F});
    control_.PollReplies();
    EXPECT_EQ(40.0f, Get(In(2, AUX_PARAM_GAIN)));
    EXPECT_EQ(1.0f, Get(In(2, AUX_PARAM_PHANTOM)));
    EXPECT_EQ(1.0f, Get(In(2, AUX_PARAM_PAD)));
    EXPECT_EQ(0.0f, Get(In(2, AUX_PARAM_AUTO_SET)));
    EXPECT_EQ(0.0f, Get(In(2, AUX_PARAM_HIGH_Z)));
    // Channels 4..7 carry Hi-Z in the switch bit.
    EXPECT_EQ(10.0f, Get(In(6, AUX_PARAM_GAIN)));
    EXPECT_EQ(1.0f, Get(In(6, AUX_PARAM_HIGH_Z)));
    EXPECT_EQ(1.0f, Get(In(6, AUX_PARAM_AUTO_SET)));
    EXPECT_EQ(0.0f, Get(In(6, AUX_PARAM_PAD)));
    // Channel 9 names no channel of the unit and the cut group is ignored.
    EXPECT_EQ(0.0f, Get(In(1, AUX_PARAM_GAIN)));
    EXPECT_EQ(0.0f, Get(Chan(SECTION_INPUT, first_ + 9, AUX_PARAM_GAIN)));
    EXPECT_EQ(AUX_STATE_RUNNING, control_.SlotState(0));
    // The switches are handed on like any change; the gain came from the device and is not
    // sent back to it.
    EXPECT_EQ(1u, Tick().size());
    // The gain byte 5 gives 5 + 9 = 14 dB. The flags are the same as before, so only the gain
    // changes and the next tick has nothing to send.
    Reply({2, 0x05, 0x0C});
    control_.PollReplies();
    EXPECT_EQ(14.0f, Get(In(2, AUX_PARAM_GAIN)));
    EXPECT_TRUE(Tick().empty());
}

TEST_F(AuxControlTest, SilentUnitGetsEverythingAgainWhenItAnswers) {
    Run();
    for (int t = 0; t < AUX_RESEND_TICKS; ++t)
        Tick();
    ASSERT_EQ(1u, Tick().size());  // a poll
    // One millisecond past the limit; the next tick's poll attempt then notices that the answer is
    // missing.
    sv::AdvanceTickCount(AUX_POLL_TIMEOUT_MS + 1);
    EXPECT_TRUE(Tick().empty());  // no answer: the unit sits out
    EXPECT_EQ(AUX_STATE_SILENT, control_.SlotState(0));
    for (int t = 0; t < AUX_POLL_HOLD_SENDS - 1; ++t)
        EXPECT_TRUE(Tick().empty());
    EXPECT_EQ(1u, Tick().size());  // polled again
    Reply({});
    control_.PollReplies();
    // An answer after silence leads back to configured, not to running, so the next tick sends all
    // eight channels instead of only the changes.
    EXPECT_EQ(AUX_STATE_CONFIGURED, control_.SlotState(0));
    const std::vector<Bytes> sent = Tick();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(static_cast<std::size_t>(AUX_SET_MESSAGE_MAX), sent[0].size());
}

TEST_F(AuxControlTest, FailedSendSendsEverythingAgain) {
    Run();
    // Every output buffer of the port still with the system: the next message is dropped.
    backend_.holdOutput = true;
    CMidiPort* port = server_.PairPort(pair_);
    const Bytes filler = PollFor(0);
    // These go to the port directly, past the server, so they use up the output buffers without
    // starting a poll or taking a turn.
    for (int i = 0; i < MIDI_PORT_BUFFERS; ++i)
        ASSERT_EQ(1, port->SendLong(filler.data(), static_cast<int>(filler.size())));
    Set(In(1, AUX_PARAM_GAIN), 20.0f);
    Tick();
    EXPECT_EQ(AUX_STATE_SEND_FAILED, control_.SlotState(0));
    backend_.FinishOutput();
    backend_.holdOutput = false;
    // Only channel 1 changed, but the failed message may have held any change, so the whole set is
    // sent again. The unit is running again without a new first reply.
    const std::vector<Bytes> sent = Tick();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(static_cast<std::size_t>(AUX_SET_MESSAGE_MAX), sent[0].size());
    EXPECT_EQ(AUX_STATE_RUNNING, control_.SlotState(0));
}

// ---------------------------------------------------------------------------------------------
// The model's records

class AuxModelTest : public model_test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        backend_.inputs = {"Unit"};
        backend_.outputs = {"Unit"};
    }
    void TearDown() override {
        // The model belongs to the base fixture and outlives the backend declared here. Empty
        // records make it give up its ports while the backend still exists.
        const AuxDeviceConfig none[AUX_DEVICE_COUNT] = {};
        model_.SetAuxDeviceConfigs(none);
        ModelTest::TearDown();
    }
    FakeMidiBackend backend_;
    ScopedBackend scoped_{&backend_};
};

TEST_F(AuxModelTest, RecordsConfigureAndTravelThroughTheStateDocument) {
    AuxDeviceConfig records[AUX_DEVICE_COUNT] = {};
    records[1] = Unit(6);
    EXPECT_EQ(1, model_.SetAuxDeviceConfigs(records));
    // The same records again count as no change and return 0.
    EXPECT_EQ(0, model_.SetAuxDeviceConfigs(records));
    // The count runs up to the last slot in use: only slot 1 has a unit, and the empty slot 0
    // before it is counted too.
    EXPECT_EQ(2, model_.AuxDevices().SlotCount());
    EXPECT_EQ(AUX_STATE_CONFIGURED, model_.AuxDevices().SlotState(1));
    // The unit's inputs offer its controls; the port group without a unit does not.
    const int first = g_DeviceTypeInfo.GetDigitalPortFirstChannel(kType, 1);
    EXPECT_NE(0, model_.GetAuxFeatures(0, first));
    EXPECT_NE(0, model_.GetAuxFeatures(0, first + 7));
    EXPECT_EQ(0, model_.GetAuxFeatures(0, first + 8));
    EXPECT_EQ(0, model_.GetAuxFeatures(0, g_DeviceTypeInfo.GetDigitalPortFirstChannel(kType, 0)));
    EXPECT_EQ(0, model_.GetAuxFeatures(1, first));

    CXmlSettingsDoc doc;
    ASSERT_EQ(1, model_.SaveXml(&doc, 0, 0));
    const std::string text = DocumentText(doc);
    EXPECT_NE(std::string::npos, text.find("AuxDevice1")) << text;
    // Unused records are written as well, not only the one that holds a unit.
    EXPECT_NE(std::string::npos, text.find("AuxDevice7"));

    const AuxDeviceConfig none[AUX_DEVICE_COUNT] = {};
    // Clearing the records first makes sure that what is read below came out of the document.
    ASSERT_EQ(1, model_.SetAuxDeviceConfigs(none));
    EXPECT_EQ(0, model_.AuxDevices().SlotCount());
    ASSERT_EQ(1, model_.LoadState(&doc, 0, 0, nullptr));
    AuxDeviceConfig loaded{};
    ASSERT_EQ(1, model_.GetAuxDeviceConfig(1, &loaded));
    EXPECT_EQ(AUX_DEVICE_TYPE_PREAMP, loaded.Type);
    EXPECT_EQ(6, loaded.DeviceId);
    EXPECT_STREQ("Unit", loaded.MidiIn);
    EXPECT_STREQ("Unit", loaded.MidiOut);
    // Loading does more than fill in the record: the unit is opened and set up again as well.
    EXPECT_EQ(AUX_STATE_CONFIGURED, model_.AuxDevices().SlotState(1));
    EXPECT_EQ(0, model_.GetAuxDeviceConfig(8, &loaded));
}

// ---------------------------------------------------------------------------------------------
// On the device tick

class AuxTickTest : public model_test::EngineTest {
protected:
    void SetUp() override { backend_.inputs = backend_.outputs = {"Unit"}; }
    void TearDown() override {
        const AuxDeviceConfig none[AUX_DEVICE_COUNT] = {};
        model_.SetAuxDeviceConfigs(none);
        EngineTest::TearDown();
    }
    FakeMidiBackend backend_;
    ScopedBackend scoped_{&backend_};
};

TEST_F(AuxTickTest, TheTickSendsSettingsAndTakesReplies) {
    Begin(4);
    for (int c = 0; c < model_.InputCount(); c += 2)
        Set(Chan(SECTION_INPUT, c, CP_STEREO), 0.0f);
    const int first = g_DeviceTypeInfo.GetDigitalPortFirstChannel(4, 0);
    AuxDeviceConfig records[AUX_DEVICE_COUNT] = {};
    records[0] = Unit(2);
    ASSERT_EQ(1, model_.SetAuxDeviceConfigs(records));
    Tick();
    ASSERT_EQ(1u, backend_.longSent.size());
    EXPECT_EQ(static_cast<std::size_t>(AUX_SET_MESSAGE_MAX), backend_.longSent[0].size());
    // Index 5 is the unit id, after F0, the three maker bytes and the model byte.
    EXPECT_EQ(2, backend_.longSent[0][5]);
    // This first reply only brings the unit to running; the one after it is the first whose values
    // reach the inputs.
    ASSERT_TRUE(backend_.DeliverLong(Framed(ReplyData(2, {}))));
    Tick();
    EXPECT_EQ(AUX_STATE_RUNNING, model_.AuxDevices().SlotState(0));
    ASSERT_TRUE(backend_.DeliverLong(Framed(ReplyData(2, {1, 0x1F, 0x04}))));
    Tick();
    EXPECT_EQ(40.0f, Get(Chan(SECTION_INPUT, first + 1, AUX_PARAM_GAIN)));
    EXPECT_EQ(1.0f, Get(Chan(SECTION_INPUT, first + 1, AUX_PARAM_PHANTOM)));
}

}  // namespace
