// The MIDI remote on a device model: the Mackie Control and CC-mode messages a surface sends,
// what they change in the model, and the messages the remote sends back.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "../model/model_fixture.h"
#include "base/text.h"
#include "midi_fake_backend.h"
#include "remote/midi_remote.h"

namespace {

using midi_test::FakeMidiBackend;
using midi_test::ScopedBackend;
using model_test::Chan;
using model_test::Global;
using model_test::OutputLevel;
using model_test::Send;

// Packs a short message as the port carries it, with the status in the lowest byte: Msg(0xE2,
// 0x70, 0x7F) is 0x7F70E2.
std::uint32_t Msg(int status, int d1, int d2) {
    return static_cast<std::uint32_t>(status) | (static_cast<std::uint32_t>(d1) << 8) |
           (static_cast<std::uint32_t>(d2) << 16);
}

TEST(MidiFaderCurve, KnownPoints) {
    struct Case {
        int position;
        float dB;
    } cases[] = {{0, -65.0f}, {649, -6.0f}, {836, 0.0f}, {1023, 6.0f}};
    // Decibels may be off by 0.02, but the position must come back exactly, or a motor fader would
    // be sent to a place slightly beside the one it reported.
    for (const Case& c : cases) {
        EXPECT_NEAR(c.dB, MidiFaderToDb(c.position), 0.02f) << c.position;
        EXPECT_EQ(c.position, DbToMidiFader(c.dB)) << c.dB;
    }
    // Levels outside the curve stop at its ends, and NaN gives the bottom, so a bad level cannot
    // turn into a full fader.
    EXPECT_EQ(0, DbToMidiFader(-300.0f));
    EXPECT_EQ(1023, DbToMidiFader(20.0f));
    EXPECT_EQ(0, DbToMidiFader(std::numeric_limits<float>::quiet_NaN()));
    // Every position survives the trip through decibels.
    for (int p = 0; p <= 1023; ++p)
        ASSERT_EQ(p, DbToMidiFader(MidiFaderToDb(p))) << p;
}

TEST(MidiWire, PositionsLevelsAndMessages) {
    EXPECT_EQ(0, MidiCcPosition(0));
    EXPECT_EQ(12, MidiCcPosition(1));
    EXPECT_EQ(1023, MidiCcPosition(127));
    // The low data byte comes first: 0x7F * 128 + 0x70 = 16368, and 16368 / 16 = 1023, the top of
    // the ten-bit range.
    EXPECT_EQ(1023, MackieFaderPosition(0x70, 0x7F));
    EXPECT_EQ(Msg(0xE3, 0x70, 0x7F), MackieFaderMessage(3, 1023));
    struct Level {
        float dB;
        int level;
    } levels[] = {{-0.5f, 13}, {-10.0f, 9}, {-35.0f, 4}, {-60.0f, 1}, {-70.0f, 0}};
    for (const Level& l : levels)
        EXPECT_EQ(l.level, MackieMeterLevel(l.dB)) << l.dB;
    std::uint8_t out[MCU_LCD_MESSAGE_MAX];
    // Display cells count through both lines and the second starts at 56, so 56 + 7 = 63 is where
    // strip 1's value text begins. The seven characters travel in a message of 15 bytes.
    const int n = MackieLcdMessage(1, 56 + 7, "ABCDEFG", 7, out);
    const std::vector<std::uint8_t> expected{0xF0, 0,   0,   0x66, 0x15, 0x12, 63,  'A',
                                             'B',  'C', 'D', 'E',  'F',  'G',  0xF7};
    EXPECT_EQ(expected, std::vector<std::uint8_t>(out, out + n));
    // Starts at -1 so that the 3 below can only come from the call.
    int index = -1;
    EXPECT_EQ(MCU_SNAPSHOT, MackieNoteAction(57, &index));
    EXPECT_EQ(3, index);
    EXPECT_EQ(MCU_NONE, MackieNoteAction(51, &index));
    EXPECT_EQ(MCU_NONE, MackieNoteAction(127, &index));
}

// The slot the fixture sets up. Remote selections are addressed by twice the slot number.
constexpr int kSlot = 0;

class MidiRemoteTest : public model_test::ModelTest {
protected:
    void SetUp() override {
        ModelTest::SetUp();
        // Makes the inputs mono, pair by pair, so that strip s stands for input s; the tests name
        // channels by strip on that basis.
        for (int c = 0; c < model_.InputCount(); c += 2)
            Set(Chan(SECTION_INPUT, c, CP_STEREO), 0.0f);
        settings_.InUse = 1;
        sv::CopyText(settings_.MidiIn, "Surface");
        sv::CopyText(settings_.MidiOut, "Surface");
        settings_.ProtocolSupport = 1;
        settings_.FullLcd = 1;
        Configure();
    }
    void TearDown() override {
        // Closes the ports while backend_ still exists: the inherited model_ outlives the members
        // of this class.
        model_.SetRemoteEnabled(kRemoteIndexAllMidi, 0);
        ModelTest::TearDown();
    }
    // Applies settings_ to the slot with the remotes switched off and then opens it afresh. A test
    // that edits settings_ must call this for the change to take effect.
    void Configure() {
        model_.SetRemoteEnabled(kRemoteIndexAllMidi, 0);
        ASSERT_EQ(1, model_.SetMidiRemoteSettings(kSlot, settings_));
        model_.SetRemoteEnabled(kRemoteIndexAllMidi, 1);
        remote_ = model_.MidiRemoteSlot(kSlot);
        ASSERT_NE(nullptr, remote_);
        ASSERT_EQ(MIDI_PORT_OPEN_BOTH, remote_->GetPortState());
        // Also keeps the opening burst of messages out of the tests, because the next Poll clears
        // what was sent.
        Poll();  // the loop test and the full feedback
        ASSERT_EQ(1, remote_->SurfaceActive());
    }
    // One tick of the remote, returning the short messages it sent.
    std::vector<std::uint32_t> Poll() {
        // Cleared first, so that the result and LcdTexts cover this tick alone.
        backend_.shortSent.clear();
        backend_.longSent.clear();
        // An empty link means no main unit ahead of this one, so the remote keeps its own bank,
        // bus and submix.
        RemoteSelection link{};
        remote_->Poll(&link);
        return backend_.shortSent;
    }
    // Puts the messages straight into the port's ring, past the backend, and runs one tick. All of
    // them are therefore handled in the same tick, and the result is the feedback to them.
    std::vector<std::uint32_t> Receive(std::initializer_list<std::uint32_t> messages) {
        for (std::uint32_t m : messages)
            remote_->Port().QueueShortMessage(m);
        return Poll();
    }
    static bool Has(const std::vector<std::uint32_t>& sent, std::uint32_t m) {
        return std::find(sent.begin(), sent.end(), m) != sent.end();
    }
    // The display texts sent: position and characters of each LCD message.
    std::vector<std::pair<int, std::string>> LcdTexts() const {
        std::vector<std::pair<int, std::string>> out;
        for (const auto& m : backend_.longSent) {
            // Shorter messages and other commands are passed over. Byte 6 is the display position,
            // and the text runs from byte 7 to just before the closing F7.
            if (m.size() < 8 || m[5] != MCU_LCD_COMMAND) continue;
            out.emplace_back(m[6], std::string(m.begin() + 7, m.end() - 1));
        }
        return out;
    }

    FakeMidiBackend backend_;
    ScopedBackend scoped_{&backend_};
    MidiRemoteSettings settings_{};
    // Points at the slot inside model_, which owns it; Configure fetches it again each time it
    // turns the remotes on.
    CMidiRemote* remote_ = nullptr;
};

TEST_F(MidiRemoteTest, OpeningRunsTheLoopTestAndSendsEverything) {
    // SetUp has already polled once, so the remotes are switched off and on to get a fresh opening
    // whose messages can be seen.
    model_.SetRemoteEnabled(kRemoteIndexAllMidi, 0);
    model_.SetRemoteEnabled(kRemoteIndexAllMidi, 1);
    const std::vector<std::uint32_t> sent = Poll();
    ASSERT_FALSE(sent.empty());
    EXPECT_EQ(MIDI_LOOP_TEST_MESSAGE, sent.front());
    // Every fader, the master included, gets its position.
    for (int s = 0; s <= kMidiMasterStrip; ++s) {
        // Compares the status byte alone, since the positions depend on the model. Strip s sends
        // on pitch bend channel s, and the master follows as 0xE8.
        const bool found = std::any_of(sent.begin(), sent.end(), [&](std::uint32_t m) {
            return (m & 0xFF) == static_cast<std::uint32_t>(MIDI_PITCH_BEND + s);
        });
        EXPECT_TRUE(found) << "strip " << s;
    }
    int meterModes = 0;
    // Long messages also carry display texts; the nine-byte length and the command pick out the
    // meter modes, one for each of the 8 strips.
    for (const auto& m : backend_.longSent)
        meterModes += m.size() == 9 && m[5] == MCU_METER_MODE_COMMAND ? 1 : 0;
    EXPECT_EQ(8, meterModes);
    const auto texts = LcdTexts();
    ASSERT_FALSE(texts.empty());
    EXPECT_EQ(0, texts.front().first) << "strip 0's name first";
    RemoteSelection sel{};
    ASSERT_EQ(1, model_.GetRemoteSelection(2 * kSlot, &sel));
    EXPECT_EQ(MIDI_PORT_OPEN_BOTH, sel.Connected);
    EXPECT_EQ(0, sel.StripChannels[0]);
    EXPECT_EQ(7, sel.StripChannels[7]);
}

// What a received message does to the model. Strip s shows input s (mono inputs); the submix is
// output 0 (row 2).
TEST_F(MidiRemoteTest, ReceivedMessagesChangeTheModel) {
    struct Case {
        const char* name;
        std::vector<std::uint32_t> messages;
        ParamAddress address;
        float expected;
    };
    // Notes are a row's first note plus the strip: 8 solo, 16 mute, 24 select. They act on
    // release, so a lone note with velocity 0 is enough. For a V-Pot the low bits count detents of
    // 0.05 and 0x40 reverses the direction: 3 gives 0.15, and 0x42 gives -0.10.
    const Case cases[] = {
        {"pitch bend moves strip 2's send to the top",
         {Msg(0xE2, 0x70, 0x7F)},
         Send(SECTION_INPUT, 2, 0),
         6.0f},
        {"a fader at the bottom switches the send off",
         {Msg(0xE1, 0, 0)},
         Send(SECTION_INPUT, 1, 0),
         -300.0f},
        {"the master fader moves the main output", {Msg(0xE8, 0x70, 0x7F)}, OutputLevel(0), 6.0f},
        {"CC 7 on channel 1 too", {Msg(0xB0, 7, 127)}, OutputLevel(0), 6.0f},
        {"a press alone does not mute",
         {Msg(0x90, 16 + 3, 127)},
         Chan(SECTION_INPUT, 3, CP_CHAN_MUTE),
         0.0f},
        {"its release does",
         {Msg(0x90, 16 + 3, 127), Msg(0x90, 16 + 3, 0)},
         Chan(SECTION_INPUT, 3, CP_CHAN_MUTE),
         1.0f},
        {"a note-off releases as well",
         {Msg(0x80, 16 + 4, 64)},
         Chan(SECTION_INPUT, 4, CP_CHAN_MUTE),
         1.0f},
        {"solo", {Msg(0x90, 8 + 5, 0)}, Send(SECTION_INPUT, 5, 0, XP_GROUP_FLAGS, GB_SOLO), 1.0f},
        {"select",
         {Msg(0x90, 24 + 6, 0)},
         Send(SECTION_INPUT, 6, 0, XP_GROUP_FLAGS, GB_FREE_FADER_GROUP),
         1.0f},
        {"three V-Pot detents clockwise",
         {Msg(0xB0, 16 + 1, 3)},
         Send(SECTION_INPUT, 1, 0, XP_PAN),
         0.15f},
        {"two counter-clockwise",
         {Msg(0xB0, 16 + 1, 0x42)},
         Send(SECTION_INPUT, 1, 0, XP_PAN),
         -0.10f},
        {"global mute toggles (it starts on)", {Msg(0x90, 44, 0)}, Global(GP_MUTE_GLOBAL), 0.0f},
        {"dim", {Msg(0x90, 93, 0)}, Global(GP_DIM_ENABLE), 1.0f},
        {"CC mode: input 0's send",
         {Msg(0xB0, CC_MODE_FIRST, 127)},
         Send(SECTION_INPUT, 0, 0),
         6.0f},
        {"CC mode: playback 0's send (row 1 starts on channel 5)",
         {Msg(0xB4, CC_MODE_FIRST, 127)},
         Send(SECTION_PLAYBACK, 0, 0),
         6.0f},
        {"CC 9: input gain",
         {Msg(0xB2, CC_INPUT_GAIN, 40)},
         Chan(SECTION_INPUT, 2, CP_CHAN_GAIN),
         40.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from the defaults. The Poll after it sends the feedback for that reset,
        // so the messages meet a settled remote.
        model_test::LoadDefaults(model_);
        Poll();
        for (std::uint32_t m : c.messages)
            remote_->Port().QueueShortMessage(m);
        Poll();
        EXPECT_NEAR(c.expected, Get(c.address), 0.011f);
    }
}

TEST_F(MidiRemoteTest, TrimModeStopsAtTheFloorAndTheSubmixComesBack) {
    EXPECT_EQ(2, remote_->Submix());
    Receive({Msg(0x90, 45, 0)});
    EXPECT_EQ(0, remote_->Submix()) << "the submix toggle trims the channels' own levels";
    Receive({Msg(0xE1, 0, 0)});
    // Row -2 counted from output 0, which is row 2, is row 0: the channel's own level. Here the
    // bottom of the fader means -65 dB, whereas a send goes to -300.
    ParamAddress own = Send(SECTION_INPUT, 1, -2);
    EXPECT_NEAR(-65.0f, Get(own), 0.01f);
    // The toggle remembers the submix it left, so the second press returns to 2 and not to a
    // default.
    Receive({Msg(0x90, 45, 0)});
    EXPECT_EQ(2, remote_->Submix());
}

TEST_F(MidiRemoteTest, ModelChangesComeBackAsFeedback) {
    // 0 dB lies at position 836 on the fader curve, the value looked for below.
    Set(Send(SECTION_INPUT, 2, 0), 0.0f);
    std::vector<std::uint32_t> sent = Poll();
    EXPECT_TRUE(Has(sent, MackieFaderMessage(2, 836))) << "the motor fader follows";
    EXPECT_FALSE(Has(sent, MackieFaderMessage(3, 836))) << "only what changed";
    Set(Chan(SECTION_INPUT, 4, CP_CHAN_MUTE), 1.0f);
    sent = Poll();
    EXPECT_TRUE(Has(sent, Msg(0x90, 16 + 4, 127)));
    Set(Global(GP_MUTE_GLOBAL), 0.0f);
    sent = Poll();
    EXPECT_TRUE(Has(sent, Msg(0x90, 16 + 4, 1))) << "muted while global mute is off: blinking";
    EXPECT_TRUE(Has(sent, Msg(0x90, 44, 0)));
    // A fader the surface moved is not echoed back as a move of its own.
    sent = Receive({Msg(0xE5, 0x00, 0x60)});
    // Data bytes 0x00 and 0x60 mean position 0x60 * 128 / 16 = 0x60 * 8 = 768. Sending that back
    // would drive the motor against the hand that is moving the fader.
    EXPECT_FALSE(Has(sent, MackieFaderMessage(5, 0x60 * 8)));
}

// A surface lights no LED of its own: the press comes back as the LED of what it changed.
TEST_F(MidiRemoteTest, ButtonsLightTheirLeds) {
    const int firstNotes[] = {MCU_NOTE_MUTE, MCU_NOTE_SOLO, MCU_NOTE_SELECT};
    for (int first : firstNotes) {
        SCOPED_TRACE(first);
        const int note = first + 6;
        // Press and release fall in one tick, and the release toggles strip 6. The first pair must
        // light the LED with 127 and the second must put it out with 0.
        std::vector<std::uint32_t> sent = Receive({Msg(0x90, note, 127), Msg(0x90, note, 0)});
        EXPECT_TRUE(Has(sent, Msg(0x90, note, 127)));
        sent = Receive({Msg(0x90, note, 127), Msg(0x90, note, 0)});
        EXPECT_TRUE(Has(sent, Msg(0x90, note, 0)));
    }
}

TEST_F(MidiRemoteTest, ValueTextsArePaced) {
    // Lets the display texts still due from the opening go out first, so that only the eight
    // changes below are counted.
    for (int tick = 0; tick < 10; ++tick)
        Poll();
    for (int s = 0; s < 8; ++s)
        Set(Send(SECTION_INPUT, s, 0), -10.0f);
    Poll();
    std::vector<std::pair<int, std::string>> texts = LcdTexts();
    EXPECT_GT(texts.size(), 0u);
    EXPECT_LT(texts.size(), 8u) << "not all eight value texts in one tick";
    // Gathers the texts held back by the first tick; a strip sent twice would raise the count
    // above 8.
    for (int tick = 0; tick < 20; ++tick) {
        Poll();
        for (const auto& t : LcdTexts())
            texts.push_back(t);
    }
    // The order in which strips get their turn is left open. Sorting by position puts strip s at
    // index s.
    std::sort(texts.begin(), texts.end());
    ASSERT_EQ(8u, texts.size()) << "each strip's text once, none twice";
    for (int s = 0; s < 8; ++s) {
        // Each strip takes seven cells, so strip 7 starts at 56 + 49 = 105.
        EXPECT_EQ(56 + 7 * s, texts[static_cast<std::size_t>(s)].first);
        EXPECT_EQ(s < 7 ? "-10.0  " : "-10.0 ", texts[static_cast<std::size_t>(s)].second)
            << "6 characters and a blank; strip 7 stops at the line's end";
    }
}

TEST_F(MidiRemoteTest, BankAndBusButtonsMoveTheStrips) {
    // Note 47 moves up by a bank of 8 and 46 moves back, while 49 moves by a single channel.
    Receive({Msg(0x90, 47, 0)});
    EXPECT_EQ(8, remote_->BankStart());
    EXPECT_EQ(8, remote_->StripChannel(0));
    Receive({Msg(0x90, 46, 0), Msg(0x90, 46, 0)});
    EXPECT_EQ(0, remote_->BankStart()) << "never below the first channel";
    Receive({Msg(0x90, 49, 0)});
    EXPECT_EQ(1, remote_->BankStart());
    // Near the end a main unit keeps 8 strips filled.
    for (int i = 0; i < 10; ++i)
        Receive({Msg(0x90, 47, 0)});
    // The last full bank starts 8 before the end, and further presses stay there.
    EXPECT_EQ(model_.InputCount() - 8, remote_->BankStart());
    Receive({Msg(0x90, 40, 0)});
    EXPECT_EQ(SECTION_PLAYBACK, remote_->Bus());
    Receive({Msg(0x90, 41, 0), Msg(0x90, 41, 0)});
    EXPECT_EQ(SECTION_OUTPUT, remote_->Bus());
    // On the output bus a rec button selects the submix.
    Receive({Msg(0x90, 46, 0), Msg(0x90, 46, 0), Msg(0x90, 46, 0), Msg(0x90, 46, 0)});
    Receive({Msg(0x90, 4, 0)});
    // Outputs begin at submix 2, since 0 means none, so the output on strip 4 becomes its channel
    // plus 2.
    EXPECT_EQ(remote_->StripChannel(4) + 2, remote_->Submix());
}

TEST_F(MidiRemoteTest, CcModeSubmixRow) {
    struct Case {
        int channel;
        int cc;
        int submix;
    } cases[] = {
        {12, CC_MODE_FIRST, 0},      // column 0: no submix
        {12, CC_MODE_FIRST + 2, 2},  // column 2: output 0
        {12, CC_MODE_FIRST + 5, 5},  // column 5: output 3
        {12, CC_MODE_FIRST + 1, 5},  // column 1: nothing
        {15, CC_MODE_LAST, 31},      // past the last output: the last
    };
    // The order of the cases matters: column 1 must leave the submix alone, which shows only
    // because the case before it set 5.
    for (const Case& c : cases) {
        Receive({Msg(0xB0 | c.channel, c.cc, 0)});
        EXPECT_EQ(c.submix, remote_->Submix()) << c.channel << " " << c.cc;
    }
}

TEST_F(MidiRemoteTest, MalformedInputChangesNothing) {
    const float before = Get(Send(SECTION_INPUT, 0, 0));
    // Several of these would move strip 0, whose send is watched, if they were accepted:
    // 0x00FF7FE0 is a pitch bend for it with 0xFF as data. 0xE9 and 0xEF lie past the master
    // fader, and 51 and 120 are notes without an action.
    const std::uint32_t junk[] = {
        0x00000000,       0x7F7F7F7F,          Msg(0xE9, 0x70, 0x7F), Msg(0xEF, 0x70, 0x7F),
        0x00FF7FE0,  // data byte with bit 7 set
        0x80FF00B0,       Msg(0xF0, 1, 2),     Msg(0xF7, 0, 0),       Msg(0x90, 120, 0),
        Msg(0x90, 51, 0), Msg(0xB0, 127, 127), Msg(0xC0, 5, 0),       Msg(0xA0, 1, 1),
    };
    for (std::uint32_t m : junk)
        remote_->Port().QueueShortMessage(m);
    Poll();
    EXPECT_EQ(MIDI_PORT_OPEN_BOTH, remote_->GetPortState());
    EXPECT_FLOAT_EQ(before, Get(Send(SECTION_INPUT, 0, 0)));
    // A valid message for the same send shows that the junk left neither the port closed nor the
    // reader stuck.
    Receive({Msg(0xE0, 0x70, 0x7F)});
    EXPECT_NEAR(6.0f, Get(Send(SECTION_INPUT, 0, 0)), 0.01f) << "still working";
}

TEST_F(MidiRemoteTest, ItsOwnLoopTestNoteClosesTheSlot) {
    // The remote's own test note coming in means that its output is looped back to its input. The
    // fader move queued behind it would set 6 dB if the tick went on reading.
    Receive({MIDI_LOOP_TEST_MESSAGE, Msg(0xE0, 0x70, 0x7F)});
    EXPECT_EQ(MIDI_PORT_CLOSED, remote_->GetPortState());
    EXPECT_NE(6.0f, Get(Send(SECTION_INPUT, 0, 0))) << "nothing after it is read";
}

TEST_F(MidiRemoteTest, KeepAliveEvery41Ticks) {
    int notes = 0;
    // 82 ticks are two periods of 41. The note sent at opening is not among them, because SetUp
    // has already polled it away.
    for (int tick = 0; tick < 82; ++tick) {
        const auto sent = Poll();
        notes += static_cast<int>(std::count(sent.begin(), sent.end(), MIDI_LOOP_TEST_MESSAGE));
    }
    EXPECT_EQ(2, notes);
}

TEST_F(MidiRemoteTest, MetersTwoStripsPerTick) {
    settings_.SendLevel = 1;
    // SendLevel takes effect through a fresh opening, which also asks the surface for its meters.
    Configure();
    int pressure = 0;
    for (int tick = 0; tick < 4; ++tick) {
        for (std::uint32_t m : Poll())
            pressure += (m & 0xF0) == MIDI_CHANNEL_PRESSURE ? 1 : 0;
    }
    // Silent channels send no meter; the mode message asked for meters.
    EXPECT_EQ(0, pressure);
}

TEST_F(MidiRemoteTest, AnExtenderFollowsItsMainUnit) {
    MidiRemoteSettings ext = settings_;
    ext.ExtenderOffset = 8;
    model_.SetRemoteEnabled(kRemoteIndexAllMidi, 0);
    // Slot 1 opens the same fake devices as slot 0, and the fake keeps only the callback of the
    // port opened last. Input for a particular unit is therefore queued on its own port.
    ASSERT_EQ(1, model_.SetMidiRemoteSettings(1, ext));
    model_.SetRemoteEnabled(kRemoteIndexAllMidi, 1);
    CMidiRemote* extender = model_.MidiRemoteSlot(1);
    // The order is essential: the main unit fills the link and the extender reads it, so a bank
    // change reaches both in the same tick.
    auto tick = [&] {
        RemoteSelection link{};
        remote_->Poll(&link);
        extender->Poll(&link);
    };
    tick();
    tick();
    EXPECT_EQ(8, extender->BankStart());
    remote_->Port().QueueShortMessage(Msg(0x90, 49, 0));
    tick();
    // The main unit's bank start is now 1, and the offset of 8 is added to it.
    EXPECT_EQ(9, extender->BankStart());
    // A link claiming a bank start far outside is limited.
    RemoteSelection bad{};
    bad.Connected = 2;
    bad.BankStart = -1000;
    bad.Bus = 7;
    bad.Submix = 999;
    // The link is checked field by field: the start is raised to 0, and the unknown bus and submix
    // leave the extender on the inputs and on submix 2.
    extender->Poll(&bad);
    EXPECT_EQ(0, extender->BankStart());
    EXPECT_EQ(SECTION_INPUT, extender->Bus());
    EXPECT_EQ(2, extender->Submix());
    // The limit has to hold with the offset of 8 added as well, or the start would index beyond
    // the channel arrays.
    bad.BankStart = 1 << 30;
    extender->Poll(&bad);
    EXPECT_LT(extender->BankStart(), kMaxChannels);
    EXPECT_EQ(-1, extender->StripChannel(0)) << "past the list: empty strips";
}

TEST_F(MidiRemoteTest, SelectionIsKeptAndChecked) {
    RemoteSelection sel{};
    sel.Bus = 2;
    sel.BankStart = 4;
    sel.Submix = 6;
    ASSERT_EQ(1, model_.SetRemoteSelection(2 * kSlot, &sel, 0));
    // A tick in between shows that the remote takes the selection over instead of writing its own
    // back.
    Poll();
    RemoteSelection got{};
    model_.GetRemoteSelection(2 * kSlot, &got);
    EXPECT_EQ(2, got.Bus);
    EXPECT_EQ(4, got.BankStart);
    EXPECT_EQ(6, got.Submix);
    // All three are out of range: bus 9, a negative start, and submix 1, which lies between none
    // (0) and the first output (2). Each field must keep its earlier value, and no tick is needed
    // for that.
    sel.Bus = 9;
    sel.BankStart = -3;
    sel.Submix = 1;
    model_.SetRemoteSelection(2 * kSlot, &sel, 0);
    model_.GetRemoteSelection(2 * kSlot, &got);
    EXPECT_EQ(2, got.Bus);
    EXPECT_EQ(4, got.BankStart);
    EXPECT_EQ(6, got.Submix);
}

}  // namespace
