// The OSC remote on a device model: received messages, the queue applied on the tick, and the
// feedback decoded from the bytes the remote sends.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "../model/model_fixture.h"
#include "base/text.h"
#include "osc_test_util.h"
#include "remote/osc_remote.h"

namespace {

using model_test::Chan;
using model_test::Global;
using model_test::Send;
using osc_test::Bundle;
using osc_test::Bytes;
using osc_test::Message;
using osc_test::Sent;

// Runs COscRemote against a device model and checks both directions. Received bytes go to
// Dispatch, which carries out selections such as page, bus, bank and submix at once and queues
// parameter changes; Cycle, the device tick, applies the queue to the model and sends feedback,
// which Capture decodes. A test therefore receives, cycles and then looks at the model or the
// messages. The first cycle after opening sends a whole page, so tests of later feedback call
// OpenPageOne first. The last test replaces the direct calls with real sockets.
constexpr int kSlot = 1;  // OSC slot 1: remote index 3, client id 6
// OSC slots sit on the odd remote indices: slot 0 is 1, slot 1 is 3, slot 2 is 5.
constexpr int kRemoteIndex = 2 * kSlot + 1;

// Gives the first message with this address, or null if there is none. The pointer leads into the
// vector, so a result of Cycle() used directly in the call is good only until the end of that
// expression.
const Sent* Find(const std::vector<Sent>& sent, const std::string& address) {
    for (const Sent& m : sent)
        if (m.address == address) return &m;
    return nullptr;
}

// Opens the remote on slot 1 with its output going to capture_, and passes input straight to
// Dispatch, so these tests need no peer.
class OscRemoteTest : public model_test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // Mono inputs: one strip per input channel.
        for (int c = 0; c < model_.InputCount(); c += 2)
            Set(Chan(SECTION_INPUT, c, CP_STEREO), 0.0f);
        settings_.InUse = 1;
        settings_.OwnPort = kOscDefaultOwnPort + kSlot;
        settings_.RemotePort = kOscDefaultRemotePort + kSlot;
        // Set before opening, so the sink is in place for the first thing the remote sends.
        remote_.Connection().SetSendSink(&capture_);
        ASSERT_EQ(1, remote_.Open(1, settings_, &model_, kRemoteIndex));
    }
    void TearDown() override {
        // A first argument of 0 closes the remote, done while the model it points to is still set
        // up.
        remote_.Open(0, settings_, &model_, kRemoteIndex);
        ModelTest::TearDown();
    }

    void Receive(const Bytes& datagram) {
        remote_.Dispatch(datagram.data(), static_cast<int>(datagram.size()));
    }
    std::vector<Sent> Cycle() {
        // Cleared first, so the result holds the messages of this one tick. The tests for silence
        // depend on that.
        capture_.Clear();
        remote_.Cycle();
        return capture_.Messages();
    }
    // Opening: "/1", then the full first page in the same cycle.
    void OpenPageOne() { Cycle(); }
    OscRemoteSettings settings_{};
    osc_test::Capture capture_;
    COscRemote remote_;
};

TEST_F(OscRemoteTest, OpensWithPageOneThenTheFullPage) {
    EXPECT_EQ(OscRemoteClientId(kSlot), remote_.GetClientId());
    const std::vector<Sent> page = Cycle();
    ASSERT_FALSE(page.empty());
    EXPECT_EQ("/1", page[0].address);
    EXPECT_EQ(",", page[0].tags) << "a message without arguments still carries its type tags";
    EXPECT_EQ(1, remote_.Page());
    EXPECT_GT(capture_.datagrams.size(), 1u) << "a full page needs several bundles";
    // A null s leaves the text unchecked, as for the track name. In text rows f is 0, the value a
    // message without a float decodes to.
    const struct {
        const char* address;
        const char* tags;
        float f;
        const char* s;
    } expected[] = {
        {"/1/labelS1", ",s", 0.0f, "S"},
        {"/1/labelS8", ",s", 0.0f, "S"},
        {"/1/busInput", ",f", 1.0f, ""},
        {"/1/busOutput", ",f", 0.0f, ""},
        {"/1/trim", ",f", 0.0f, ""},
        {"/1/volume1Val", ",s", 0.0f, "-oo"},
        {"/1/trackname8", ",s", 0.0f, nullptr},
        {"/1/mute/1/1", ",f", 0.0f, ""},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.address);
        const Sent* m = Find(page, e.address);
        ASSERT_NE(nullptr, m);
        EXPECT_EQ(e.tags, m->tags);
        EXPECT_EQ(e.f, m->f);
        if (e.s != nullptr) {
            EXPECT_EQ(e.s, m->s);
        }
    }
    // Solo keys are not sent while the bank shows inputs' sends... only on the output bus do the
    // labels read "Sub".
    EXPECT_EQ(nullptr, Find(page, "/1/solo/1/1Val"));
    // Nothing changed: the next cycle is silent.
    EXPECT_TRUE(Cycle().empty());
}

TEST_F(OscRemoteTest, FaderSetsTheStripsSendAndIsEchoedOnTheTenthTick) {
    OpenPageOne();
    // The page has already gone out. This further tick makes sure that nothing of it is left to
    // mix with the fader's feedback.
    Cycle();
    // Position 650 of 1024: just above the knee at 649.
    Receive(Message("/1/volume3").Float(0.634765625f));
    // Dispatch only queues the value. The model changes on the next cycle.
    EXPECT_EQ(1, remote_.PendingCount());

    std::vector<Sent> tick1 = Cycle();
    // The line above the knee: 0.0320856 * 650 - 26.8235 is about -5.968, shown as "-6.0 dB".
    const float dB = 0.03208556026f * 650.0f - 26.8235302f;
    // With mono inputs the third strip is input 2. The last 0 is the output the send goes to.
    EXPECT_NEAR(dB, Get(Send(SECTION_INPUT, 2, 0)), 1e-4);
    EXPECT_EQ(nullptr, Find(tick1, "/1/volume3")) << "the surface's own value is held back";
    // Only the fader position is held back. The text goes out on the same tick.
    const Sent* text = Find(tick1, "/1/volume3Val");
    ASSERT_NE(nullptr, text);
    EXPECT_EQ("-6.0 dB", text->s);

    // The hold lasts through tick 9, counting the tick that applied the value as 1.
    for (int tick = 2; tick <= 9; ++tick) {
        SCOPED_TRACE(tick);
        EXPECT_EQ(nullptr, Find(Cycle(), "/1/volume3"));
    }
    const std::vector<Sent> tick10 = Cycle();
    const Sent* echo = Find(tick10, "/1/volume3");
    ASSERT_NE(nullptr, echo);
    // A received position is scaled by 1024 and a sent one by 1023, so 0.63477 comes back as
    // 0.63539. The tolerance is tight enough to tell the two apart.
    EXPECT_NEAR(650.0f / 1023.0f, echo->f, 1e-4);
    EXPECT_TRUE(Cycle().empty());
}

TEST_F(OscRemoteTest, EmptyStripsOfAShortBankShowTheDefaults) {
    OpenPageOne();
    // Strip 6 shows input 5: muted, its send at -6 dB.
    Set(Chan(SECTION_INPUT, 5, CP_CHAN_MUTE), 1.0f);
    // Strip 6 is moved away from its defaults first, so that falling back to them later is a
    // change that has to be sent.
    Set(Send(SECTION_INPUT, 5, 0), -6.0f);
    const std::vector<Sent> before = Cycle();
    ASSERT_NE(nullptr, Find(before, "/1/mute/1/6"));
    EXPECT_EQ(1.0f, Find(before, "/1/mute/1/6")->f);

    // Only inputs 0..2 are left to this remote: strips 4 to 8 are empty.
    for (int c = 3; c < model_.InputCount(); ++c)
        SetRaw(Chan(SECTION_INPUT, c, CP_REMOTE_CONTROLS), 0.0f);
    // Builds the strips anew from the changed CP_REMOTE_CONTROLS flags. A strip left without a
    // channel reports -1.
    remote_.Rebank();
    ASSERT_EQ(2, remote_.BankChannel(2));
    ASSERT_EQ(-1, remote_.BankChannel(5));
    const std::vector<Sent> after = Cycle();
    // Strip 8 is listed although the test never touched its channel: its default is sent as well.
    const struct {
        const char* address;
        const char* tags;
        float f;
        const char* s;
    } expected[] = {
        {"/1/mute/1/6", ",f", 0.0f, nullptr},  {"/1/volume6", ",f", 0.0f, nullptr},
        {"/1/volume6Val", ",s", 0.0f, "-oo"},  {"/1/mute/1/8", ",f", 0.0f, nullptr},
        {"/1/trackname6", ",s", 0.0f, "n.a."},
    };
    for (const auto& e : expected) {
        SCOPED_TRACE(e.address);
        const Sent* m = Find(after, e.address);
        ASSERT_NE(nullptr, m);
        EXPECT_EQ(e.tags, m->tags);
        EXPECT_EQ(e.f, m->f);
        if (e.s != nullptr) {
            EXPECT_EQ(e.s, m->s);
        }
    }
    EXPECT_TRUE(Cycle().empty()) << "the defaults are sent once";
}

TEST_F(OscRemoteTest, FaderCurveRoundTrips) {
    // 31 * 33 is 1023, so the steps meet both ends of the range exactly.
    for (int p = 0; p <= 1023; p += 31) {
        SCOPED_TRACE(p);
        const float x = static_cast<float>(p) / 1024.0f;
        EXPECT_NEAR(static_cast<float>(p) / 1023.0f, OscFaderCurve(OscFaderPositionToDb(x)), 2e-3);
    }
    // Values outside the curve stay at its ends. The upper line reaches about 6 dB at position
    // 1023, so 12 dB gives 1. NaN gives 0 and not an undefined position.
    EXPECT_EQ(0.0f, OscFaderCurve(-300.0f));
    EXPECT_EQ(1.0f, OscFaderCurve(12.0f));
    EXPECT_EQ(0.0f, OscFaderCurve(std::numeric_limits<float>::quiet_NaN()));
}

TEST_F(OscRemoteTest, ToggleFlipsOnPressOnly) {
    const ParamAddress phase = Chan(SECTION_INPUT, 0, CP_PHASE_INVERT);
    // The steps share one state. Starting from 0, the press turns it on, 0 and 0.5 leave it alone,
    // the next 1 turns it off and 0.7 turns it on again. A press is therefore a value above 0.5,
    // and 0.5 itself is none.
    const struct {
        float x;
        float expected;
    } steps[] = {{1.0f, 1.0f}, {0.0f, 1.0f}, {0.5f, 1.0f}, {1.0f, 0.0f}, {0.7f, 1.0f}};
    for (const auto& s : steps) {
        SCOPED_TRACE(s.x);
        Receive(Message("/2/phase").Float(s.x));
        Cycle();
        EXPECT_EQ(s.expected, Get(phase));
    }
    // The page in the address also selects that page, with no separate page message.
    EXPECT_EQ(2, remote_.Page());
}

TEST_F(OscRemoteTest, ValuesOutsideZeroToOneAreNotQueued) {
    OpenPageOne();
    // NaN makes every ordered comparison false, so a test written as "below 0 or above 1" would
    // let it through. The check has to ask whether the value lies inside the range.
    const float bad[] = {-0.01f, 1.01f, std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(), -1e30f};
    for (float x : bad) {
        Receive(Message("/1/volume1").Float(x));
        Receive(Message("/1/pan1").Float(x));
        Receive(Message("/2/eqFreq1").Float(x));
    }
    EXPECT_EQ(0, remote_.PendingCount());
}

TEST_F(OscRemoteTest, SetSubmixTakesOnlyOutputsOfTheDevice) {
    // Makes outputs 2 and 3 a pair, so that asking for 3 has to fall back to the pair's first
    // channel.
    Set(Chan(SECTION_OUTPUT, 2, CP_STEREO), 1.0f);
    ASSERT_TRUE(model_.IsStereo(3, SECTION_OUTPUT));
    Receive(Message("/setSubmix").Float(3.0f));
    // Submix() is the output channel plus 2, which leaves 0 for no submix: output 2 gives 4.
    EXPECT_EQ(4, remote_.Submix()) << "output 3 of the pair 2/3 selects output 2";

    // OutputCount() is the first channel that does not exist. 3e9 does not fit a 32-bit int, so
    // the range has to be checked on the float, before it is converted.
    const float bad[] = {-1.0f,
                         std::numeric_limits<float>::quiet_NaN(),
                         std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(),
                         static_cast<float>(model_.OutputCount()),
                         3e9f};
    for (float x : bad) {
        SCOPED_TRACE(x);
        Receive(Message("/setSubmix").Float(x));
        EXPECT_EQ(4, remote_.Submix());
    }
    Receive(Message("/setSubmix").Float(5.9f));
    // The fraction is dropped, not rounded: 5.9 becomes 5, its pair starts at 4, and 4 + 2 is 6.
    EXPECT_EQ(6, remote_.Submix()) << "5.9 is output 5, of the pair 4/5";
}

TEST_F(OscRemoteTest, SetBankStartMovesTheBank) {
    const int channels = model_.InputCount();
    ASSERT_GT(channels, 16);
    Receive(Message("/setBankStart").Float(12.0f));
    EXPECT_EQ(12, remote_.BankStart());
    EXPECT_EQ(12, remote_.BankChannel(0));
    EXPECT_EQ(0, remote_.Track());
    // The last full bank starts at channels - 8, so the asked channel, channels - 3, lands on
    // strip 5.
    Receive(Message("/setBankStart").Float(static_cast<float>(channels - 3)));
    EXPECT_EQ(channels - 8, remote_.BankStart()) << "the bank stays full";
    EXPECT_EQ(5, remote_.Track()) << "the asked channel stays selected";
    // None of these names a channel, so the bank stays where the step before left it.
    for (float x : {std::numeric_limits<float>::quiet_NaN(), -5.0f, 1e12f}) {
        Receive(Message("/setBankStart").Float(x));
        EXPECT_EQ(channels - 8, remote_.BankStart());
    }
}

TEST_F(OscRemoteTest, BusBankAndTrackCommands) {
    // Each row starts from the state the row before it left. On page 1 the track keys shift the
    // bank by one and keep the channel: from bank 8, track 0, "track-" gives bank 7, track 1,
    // which is still channel 8. On page 2 they move the track, and the bank follows only when the
    // track is already at strip 0. Fifteen pairs less eight strips make 7 the last bank start on
    // the outputs.
    const struct {
        const char* address;
        int bus;
        int bankStart;
        int track;
    } steps[] = {
        {"/1/bank+", 0, 8, 0},
        {"/1/bank+", 0, 16, 0},
        {"/1/bank-", 0, 8, 0},
        {"/1/track-", 0, 7, 1},
        {"/1/track+", 0, 8, 0},
        // The outputs are 15 stereo pairs: the bank ends at the last pair.
        {"/1/busOutput", 2, 7, 0},
        {"/2/track+", 2, 7, 1},
        {"/2/track-", 2, 7, 0},
        {"/2/track-", 2, 6, 0},
        {"/1/busPlayback", 1, 6, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.address);
        Receive(Message(s.address).Float(1.0f));
        Receive(Message(s.address).Float(0.0f));  // the release does nothing
        EXPECT_EQ(s.bus, remote_.Bus());
        EXPECT_EQ(s.bankStart, remote_.BankStart());
        EXPECT_EQ(s.track, remote_.Track());
    }
}

TEST_F(OscRemoteTest, TrimSwitchesBetweenTheSubmixAndNone) {
    // Output 4 is submix 6. The first trim press sets 0 and remembers the 6, which the second
    // press brings back.
    Receive(Message("/setSubmix").Float(4.0f));
    Receive(Message("/1/trim").Float(1.0f));
    EXPECT_EQ(0, remote_.Submix());
    Receive(Message("/1/trim").Float(1.0f));
    EXPECT_EQ(6, remote_.Submix());
}

TEST_F(OscRemoteTest, SoloOnTheOutputBusPicksTheSubmix) {
    Receive(Message("/1/busOutput").Float(1.0f));
    OpenPageOne();
    // On the output bus the key selects rather than switches, and the value 0 is enough to do it.
    Receive(Message("/1/solo/1/4").Float(0.0f));
    // The selected output is the one shown on the strip, here index 3, again stored as channel
    // plus 2.
    EXPECT_EQ(remote_.BankChannel(3) + 2, remote_.Submix());
    const std::vector<Sent> sent = Cycle();
    const Sent* solo = Find(sent, "/1/solo/1/4");
    ASSERT_NE(nullptr, solo);
    EXPECT_EQ(1.0f, solo->f);
    EXPECT_EQ("Sub", Find(sent, "/1/labelS1")->s);
}

TEST_F(OscRemoteTest, PflModeTurnsSoloIntoListen) {
    // The mode is set straight in the model, and Rebank follows so that the remote takes it up
    // before the key arrives.
    Set(Global(GP_PFL_MODE), 1.0f);
    remote_.Rebank();
    Receive(Message("/1/solo/1/2").Float(1.0f));
    Cycle();
    EXPECT_EQ(1.0f, Get(Chan(SECTION_INPUT, 1, CP_PF_LISTEN)));
    // Page 2's solo key toggles: each press flips the listen it shows, both ways.
    for (float expected : {1.0f, 0.0f, 1.0f}) {
        Receive(Message("/2/solo").Float(1.0f));
        Cycle();
        EXPECT_EQ(expected, Get(Chan(SECTION_INPUT, 0, CP_PF_LISTEN)));
    }
}

TEST_F(OscRemoteTest, SnapshotRecallAndItsIndicator) {
    // Rows count from the bottom: row 8 is preset 1 and row 1 is preset 8. The recall happens on
    // receipt, so the model is checked before any cycle.
    Receive(Message("/3/snapshots/8/1").Float(1.0f));
    EXPECT_EQ(3, remote_.Page());
    EXPECT_EQ(1, model_.GetGlobalInt(GP_CURRENT_PRESET));
    const std::vector<Sent> sent = Cycle();
    ASSERT_NE(nullptr, Find(sent, "/3/snapshots/8/1"));
    EXPECT_EQ(1.0f, Find(sent, "/3/snapshots/8/1")->f);
    EXPECT_EQ(0.0f, Find(sent, "/3/snapshots/1/1")->f);
    Receive(Message("/3/snapshots/1/1").Float(1.0f));
    EXPECT_EQ(8, model_.GetGlobalInt(GP_CURRENT_PRESET));
    // Changing the preset sends both indicators, the old one going to 0 and the new one to 1.
    const std::vector<Sent> next = Cycle();
    EXPECT_EQ(0.0f, Find(next, "/3/snapshots/8/1")->f);
    EXPECT_EQ(1.0f, Find(next, "/3/snapshots/1/1")->f);
}

TEST_F(OscRemoteTest, CueTogglesTheTracksOutput) {
    Receive(Message("/1/busOutput").Float(1.0f));
    Receive(Message("/2/track+").Float(1.0f));
    const int channel = remote_.BankChannel(remote_.Track());
    // The outputs are shown as pairs, so track 1 is channel 2 and not 1.
    ASSERT_EQ(2, channel);
    Receive(Message("/2/cue").Float(1.0f));
    // The global holds the cued output's channel, or -1 for none. A second press on the same
    // output clears it.
    EXPECT_EQ(channel, model_.GetGlobalInt(GP_CUE_CHANNEL));
    EXPECT_EQ(1.0f, Find(Cycle(), "/2/cue")->f);
    Receive(Message("/2/cue").Float(1.0f));
    EXPECT_EQ(-1, model_.GetGlobalInt(GP_CUE_CHANNEL));
    EXPECT_EQ(0.0f, Find(Cycle(), "/2/cue")->f);
    // Cue acts on outputs only.
    Receive(Message("/2/busInput").Float(1.0f));
    Receive(Message("/2/cue").Float(1.0f));
    EXPECT_EQ(-1, model_.GetGlobalInt(GP_CUE_CHANNEL));
}

// A selection comes back from a state file: what cannot name a bus, bank or submix of this
// device is not taken.
TEST_F(OscRemoteTest, SelectionRoundTripAndBadValues) {
    RemoteSelection in{};
    in.Bus = SECTION_PLAYBACK;
    in.BankStart = 4;
    in.Submix = 6;
    EXPECT_EQ(1, remote_.SetSelection(&in, 0));
    RemoteSelection out{};
    EXPECT_EQ(1, remote_.GetSelection(&out));
    EXPECT_EQ(2, out.Connected);
    EXPECT_EQ(SECTION_PLAYBACK, out.Bus);
    EXPECT_EQ(4, out.BankStart);
    EXPECT_EQ(6, out.Submix);

    // Each row spoils one field and keeps the other two as in the good selection. Buses run from 0
    // to 2. A submix is 0 or a channel plus 2, so 1 names nothing and OutputCount() + 2 is the
    // first value past the last output.
    const struct {
        int bus, bankStart, submix;
    } bad[] = {{3, 4, 6},
               {-1, 4, 6},
               {1, -8, 6},
               {1, 100000, 6},
               {1, 4, 1},
               {1, 4, -2},
               {1, 4, model_.OutputCount() + 2}};
    for (const auto& b : bad) {
        RemoteSelection sel = in;
        sel.Bus = b.bus;
        sel.BankStart = b.bankStart;
        sel.Submix = b.submix;
        remote_.SetSelection(&sel, 0);
        remote_.GetSelection(&out);
        EXPECT_EQ(SECTION_PLAYBACK, out.Bus);
        // A bad bank start may not leave the bank outside the range from 0 to the 4 set before.
        EXPECT_GE(out.BankStart, 0);
        EXPECT_LE(out.BankStart, 4);
        EXPECT_EQ(6, out.Submix);
    }
    // keepBank takes only the submix; a submix of 0 remembers the one to return to.
    RemoteSelection trim = in;
    // Differs from the current bus on purpose: with the second argument 1 it must be ignored,
    // while the submix is taken.
    trim.Bus = SECTION_OUTPUT;
    trim.Submix = 0;
    remote_.SetSelection(&trim, 1);
    remote_.GetSelection(&out);
    EXPECT_EQ(SECTION_PLAYBACK, out.Bus);
    EXPECT_EQ(0, out.Submix);
    Receive(Message("/1/trim").Float(1.0f));
    EXPECT_EQ(6, remote_.Submix());
}

// A slot without a host only receives; the input it applies must address the bank of the bus
// it was set to, not the one it showed before.
TEST_F(OscRemoteTest, ReceiveOnlySlotFollowsANewSelection) {
    auto owned = std::make_unique<COscRemote>();
    COscRemote& listener = *owned;
    OscRemoteSettings s{};
    s.InUse = 1;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pick(20000, 60000);
    // Tries random ports until the receive socket is up. The host stays empty, so one socket is
    // all that can be expected afterwards.
    for (int attempt = 0; attempt < 50 && listener.Connection().ReceiveOpen() == 0; ++attempt) {
        s.OwnPort = pick(random);
        listener.Open(1, s, &model_, kRemoteIndex + 2);
    }
    ASSERT_EQ(1, listener.Connection().GetSocketsUp());
    ASSERT_EQ(1, listener.BankChannel(1)) << "mono inputs";
    RemoteSelection sel{};
    sel.Bus = SECTION_OUTPUT;
    sel.Submix = 2;
    listener.SetSelection(&sel, 0);
    // No cycle has run since SetSelection, so the strips must already be worked out there. Strip 1
    // goes from input 1 to output 2 because outputs count in pairs.
    EXPECT_EQ(2, listener.BankChannel(1)) << "the second output pair";
    listener.Open(0, s, &model_, kRemoteIndex + 2);
}

TEST_F(OscRemoteTest, HeartbeatAfter101SilentTicks) {
    OpenPageOne();
    int silent = 0;
    std::vector<Sent> sent;
    // The page went out in OpenPageOne, so only ticks without any message are counted. After 101
    // of them the next one sends the heartbeat. The limit of 200 ends the loop if none comes.
    while ((sent = Cycle()).empty() && silent < 200)
        ++silent;
    EXPECT_EQ(101, silent);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("/", sent[0].address);
    EXPECT_EQ(",f", sent[0].tags);
    EXPECT_EQ(0.0f, sent[0].f);
}

TEST_F(OscRemoteTest, UnknownPagesAreNotLookedUpOrSent) {
    OpenPageOne();
    // The page number is taken even though the remote has nothing to show there. The address finds
    // no parameter, so nothing is queued.
    Receive(Message("/5/volume").Float(1.0f));
    EXPECT_EQ(5, remote_.Page());
    EXPECT_EQ(0, remote_.PendingCount());
    EXPECT_TRUE(Cycle().empty());
    // An address with only the page number selects the page, which counts as a page change and
    // brings everything again.
    Receive(Message("/1").Float(1.0f));
    const std::vector<Sent> page = Cycle();
    EXPECT_NE(nullptr, Find(page, "/1/busInput")) << "back on page 1: the full page again";
}

TEST_F(OscRemoteTest, BundleElementsAreAllApplied) {
    // The third message has two other arguments before its float, which must not keep the pan from
    // being set.
    Receive(Bundle({Message("/1/mute/1/1").Float(1.0f), Message("/1/mute/1/2").Float(1.0f),
                    Message("/1/pan3").Tag('T').Text("x").Float(1.0f)}));
    Cycle();
    EXPECT_EQ(1.0f, Get(Chan(SECTION_INPUT, 0, CP_CHAN_MUTE)));
    EXPECT_EQ(1.0f, Get(Chan(SECTION_INPUT, 1, CP_CHAN_MUTE)));
    EXPECT_EQ(1.0f, Get(Send(SECTION_INPUT, 2, 0, XP_PAN)));
}

TEST_F(OscRemoteTest, FullRingDropsTheNewestAndKeepsItsOrder) {
    // One place in the ring stays free, so it holds kOscRingSize - 1 entries and 101 of the
    // messages are dropped. The kept ones alternate between 0 and 1, and the dropped ones are all
    // 1. A ring that overwrote its oldest entries would leave the mute at 1.
    for (int i = 0; i < kOscRingSize + 100; ++i)
        Receive(
            Message("/1/mute/1/1").Float(i < kOscRingSize - 1 ? (i % 2 == 1 ? 1.0f : 0.0f) : 1.0f));
    EXPECT_EQ(kOscRingSize - 1, remote_.PendingCount());
    EXPECT_EQ(101, remote_.DroppedCount());
    Cycle();
    EXPECT_EQ(0, remote_.PendingCount());
    // The last entry kept was number 1022, a 0.
    EXPECT_EQ(0.0f, Get(Chan(SECTION_INPUT, 0, CP_CHAN_MUTE)));
}

TEST_F(OscRemoteTest, ListTexts) {
    const struct {
        const char* address;
        float x;
        const char* text;
    } cases[] = {
        {"/2/lowcutGrade", 1.0f, "24 dB/oct"},
        {"/2/lowcutGrade", 0.4f, "12 dB/oct"},
        {"/3/reverbType", 0.0f, "Small Room"},
        {"/3/echoType", 0.5f, "Stereo Cross"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.address);
        Receive(Message(c.address).Float(c.x));
        const std::vector<Sent> sent = Cycle();
        // The text goes to the control's own address with "Val" added, on the same tick that
        // applies the value.
        const Sent* text = Find(sent, std::string(c.address) + "Val");
        ASSERT_NE(nullptr, text);
        EXPECT_EQ(c.text, text->s);
    }
}

TEST_F(OscRemoteTest, ClosedRemoteIgnoresInput) {
    // TearDown closes the remote once more, so closing it twice has to work.
    remote_.Open(0, settings_, &model_, kRemoteIndex);
    EXPECT_EQ(0, remote_.Connection().GetSocketsUp());
    Receive(Message("/1/mute/1/1").Float(1.0f));
    Cycle();
    EXPECT_TRUE(capture_.datagrams.empty());
}

// The GUI thread queues while the device tick drains: below the ring's capacity nothing is lost
// and the last value wins.
TEST_F(OscRemoteTest, DispatchAndCycleOnTwoThreads) {
    OpenPageOne();
    std::atomic<bool> done{false};
    std::thread tick([&] {
        while (!done.load()) {
            remote_.Cycle();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        // Messages may be queued after the loop's last cycle and before it sees the flag. This
        // final cycle applies them.
        remote_.Cycle();
    });
    // As many as the ring can hold, so nothing may be dropped even if the tick thread does not run
    // until all are queued.
    constexpr int kMessages = kOscRingSize - 1;
    for (int i = 1; i <= kMessages; ++i)
        Receive(Message("/1/volume1").Float(static_cast<float>(i) / kMessages));
    // Set after the last message, so the final cycle on the other thread finds the queue complete.
    done.store(true);
    tick.join();
    EXPECT_EQ(0, remote_.DroppedCount());
    EXPECT_EQ(0, remote_.PendingCount());
    // The last message has i equal to kMessages, which makes the position exactly 1.
    EXPECT_NEAR(OscFaderPositionToDb(1.0f), Get(Send(SECTION_INPUT, 0, 0)), 1e-4);
}

TEST_F(OscRemoteTest, MetersAreResentByTheRefreshCounter) {
    settings_.SendLevel = 1;
    // The settings are handed over on opening, so the remote is opened again to take up SendLevel.
    remote_.Open(1, settings_, &model_, kRemoteIndex);
    Cycle();  // "/1", the page, no meters on this half of the toggle
    int sent = 0;
    int firstGap = 0;
    for (int tick = 1; tick <= 124; ++tick) {
        if (Find(Cycle(), "/1/level1Left") == nullptr) continue;
        // Keeps the number of the tick on which the second meter message came.
        if (++sent == 2 && firstGap == 0) firstGap = tick;
    }
    // A steady level is sent once for the page and then whenever the refresh counter, which runs
    // on the meter ticks, comes to the meter's index.
    EXPECT_EQ(2, sent);
    EXPECT_GT(firstGap, 0);
}

// The remote on real sockets: a peer on loopback sends a fader and reads the feedback bundles.
TEST(OscRemoteLoopback, FaderFromAPeerAndItsFeedback) {
    sv::ScopedTickCount clock(100000);
    // Models and remotes are large: on the heap, as the program keeps them.
    auto owned = std::make_unique<model_test::TestModel>();
    model_test::TestModel& model = *owned;
    ASSERT_EQ(1, model.Init("Test Device (1)", 4, 0, 0));
    model_test::LoadDefaults(model);

    COscConnection peer;
    std::vector<osc_test::Bytes> received;
    // A lambda without captures converts to the plain function pointer OpenTo takes, so the vector
    // has to come in through the context.
    auto take = [](void* context, const std::uint8_t* data, int length) {
        static_cast<std::vector<osc_test::Bytes>*>(context)->emplace_back(data, data + length);
    };
    auto ownedRemote = std::make_unique<COscRemote>();
    COscRemote& remote = *ownedRemote;
    std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pick(20000, 60000);
    OscRemoteSettings settings{};
    int peerPort = 0;
    // Each side needs the other's port, and the peer is opened first, so both numbers are picked
    // before either side exists.
    for (int attempt = 0; attempt < 50 && peer.ReceiveOpen() == 0; ++attempt) {
        peerPort = pick(random);
        settings.OwnPort = pick(random);
        OscRemoteSettings p{};
        p.OwnPort = peerPort;
        p.RemotePort = settings.OwnPort;
        sv::CopyText(p.Host, "127.0.0.1");
        peer.OpenTo(take, &received, p);
    }
    ASSERT_EQ(2, peer.GetSocketsUp());
    settings.InUse = 1;
    settings.RemotePort = peerPort;
    sv::CopyText(settings.Host, "127.0.0.1");
    // Remote index 1 is OSC slot 0.
    remote.Open(1, settings, &model, 1);
    ASSERT_EQ(2, remote.Connection().GetSocketsUp());

    const osc_test::Bytes fader = Message("/1/volume3").Float(0.634765625f);
    peer.Send(fader.data(), static_cast<int>(fader.size()));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // Pumping hands the datagram to the remote, which queues it. Nothing reaches the model before
    // the cycle below.
    while (remote.PendingCount() == 0 && std::chrono::steady_clock::now() < end)
        remote.Connection().PumpReceive(20);
    ASSERT_EQ(1, remote.PendingCount());
    // One cycle does both halves: it applies the fader and sends the page with its text to the
    // peer.
    remote.Cycle();
    ParamAddress send = Send(SECTION_INPUT, remote.BankChannel(2), 0);
    float value = 0.0f;
    model.GetParam(&send, &value, CLIENT_ID_NONE);
    EXPECT_NEAR(OscFaderPositionToDb(0.634765625f), value, 1e-4);

    std::vector<Sent> messages;
    // Starts from the earlier deadline and allows a second more, so the wait is limited even if
    // the fader came late.
    while (std::chrono::steady_clock::now() < end + std::chrono::seconds(1)) {
        peer.PumpReceive(20);
        // received keeps growing and is decoded from its start each time, so the list is emptied
        // to avoid doubles.
        messages.clear();
        for (const osc_test::Bytes& d : received)
            osc_test::Capture::Decode(d, messages);
        if (Find(messages, "/1/volume3Val") != nullptr) break;
    }
    // The surface's own message already turned the remote to page 1: no "/1" before the page.
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ("/1/labelS1", messages[0].address);
    ASSERT_NE(nullptr, Find(messages, "/1/volume3Val"));
    EXPECT_EQ("-6.0 dB", Find(messages, "/1/volume3Val")->s);
    // Closed by hand while the model and the peer still exist.
    remote.Open(0, settings, &model, 1);
}

}  // namespace
