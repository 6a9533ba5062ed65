// The remote service of the model: switching the MIDI and OSC groups and single slots, the
// selections, the order in which MIDI main units and extenders are polled, and the OSC slots
// cycled by the tick. OSC slots send into a sink instead of the network.

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/text.h"
#include "engine_fixture.h"
#include "model/xml_settings_doc.h"
#include "remote/osc_remote.h"

namespace model_test {
namespace {

// Stands in for the network on one OSC slot. It keeps a copy of each datagram in the order sent,
// so a test can count messages by address after the ticks have run, or clear the list to look only
// at what follows.
class DatagramSink : public COscSendSink {
public:
    void OnDatagram(const std::uint8_t* data, int length) override {
        datagrams.emplace_back(data, data + length);
    }
    // Messages with exactly this address, in bundles or alone.
    int CountAddress(const char* address) const {
        // The whole address must match: "/1" counts page announcements and leaves out
        // "/1/volume1".
        int count = 0;
        for (const auto& d : datagrams) {
            for (const std::string& a : Addresses(d))
                count += a == address ? 1 : 0;
        }
        return count;
    }
    // Returns the address of each message in one datagram. A bundle has a 16-byte header, then
    // elements that each carry a 4-byte size in front; anything else is taken as a single message.
    // A bundle inside a bundle is not opened and would yield the address "#bundle".
    static std::vector<std::string> Addresses(const std::vector<std::uint8_t>& d) {
        auto text = [&](std::size_t at, std::size_t end) {
            std::string a;
            // Stops at the terminating zero or at the end of the element, so an unterminated
            // address is not read past its bounds.
            while (at < end && d[at] != 0)
                a += static_cast<char>(d[at++]);
            return a;
        };
        // The length is tested first, which keeps memcmp inside the data. The 8 bytes compared
        // include the zero after "#bundle".
        if (d.size() < 16 || std::memcmp(d.data(), "#bundle", 8) != 0) return {text(0, d.size())};
        std::vector<std::string> out;
        for (std::size_t at = 16; at + 4 <= d.size();) {
            // The size is big-endian. Bytes 0, 0, 0, 20 at offset 16 give 20, so the message
            // starts at 20 and the next size field is at 40. Widening to size_t before the shift
            // keeps a high first byte from overflowing an int.
            const std::size_t size = (std::size_t{d[at]} << 24) | (std::size_t{d[at + 1]} << 16) |
                                     (std::size_t{d[at + 2]} << 8) | d[at + 3];
            // An empty element or one running past the end stops the walk; the addresses found so
            // far are still returned.
            if (size == 0 || at + 4 + size > d.size()) break;
            out.push_back(text(at + 4, at + 4 + size));
            at += 4 + size;
        }
        return out;
    }
    std::vector<std::vector<std::uint8_t>> datagrams;
};

// Fixture in which every OSC slot sends into its own sink. Single slots are addressed by one index
// for both kinds: 2k is MIDI slot k and 2k + 1 is OSC slot k, so index 5 is OSC slot 2. The groups
// have indexes of their own.
class RemoteServiceTest : public EngineTest {
protected:
    void SetUp() override {
        Begin(4);
        for (int k = 0; k < kRemoteSlots; ++k)
            model_.OscRemoteSlot(k)->Connection().SetSendSink(&sinks_[k]);
    }
    // The remotes are switched off while the sinks still exist. sinks_ belongs to the derived
    // fixture and is destroyed before the model in the base, and the connections hold pointers to
    // the sinks.
    void TearDown() override {
        model_.SetRemoteEnabled(kRemoteIndexAll, 0);
        EngineTest::TearDown();
    }
    // Reads the settings first and changes only InUse, so ports and host stay as they were. A
    // failed ASSERT leaves only this helper, not the calling test.
    void UseOscSlot(int k, int inUse = 1) {
        OscRemoteSettings s{};
        ASSERT_EQ(1, model_.GetOscRemoteSettings(k, &s));
        s.InUse = inUse;
        ASSERT_EQ(1, model_.SetOscRemoteSettings(k, s));
    }
    // Starts from zeroed settings, so everything but InUse and the offset is reset. An offset of 0
    // makes a main unit; 8 makes an extender of the slot before.
    void UseMidiSlot(int k, int extenderOffset = 0) {
        MidiRemoteSettings s{};
        s.InUse = 1;
        s.ExtenderOffset = extenderOffset;
        ASSERT_EQ(1, model_.SetMidiRemoteSettings(k, s));
    }
    int SocketsUp(int oscSlot) {
        RemoteSelection sel{};
        // -1 survives if the model does not fill in the selection, which keeps a slot that is not
        // reported apart from one with no sockets up.
        sel.Connected = -1;
        model_.GetRemoteSelection(2 * oscSlot + 1, &sel);
        return sel.Connected;
    }

    DatagramSink sinks_[kRemoteSlots];
};

TEST_F(RemoteServiceTest, IsRemoteEnabledReportsSlotsAndGroupsButNeverAllSlots) {
    for (int k = 0; k < kRemoteSlots; ++k) {
        UseMidiSlot(k);
        UseOscSlot(k);
    }
    model_.SetRemoteEnabled(kRemoteIndexAll, 1);
    struct Case {
        int index;
        int expected;
    };
    // Indexes 0, 1, 6 and 7 are single slots, 9 and 10 are groups. Index 8 reads 0 although
    // everything has just been switched on, and indexes outside the range read 0 as well.
    const Case cases[] = {{0, 1}, {1, 1},  {6, 1},  {7, 1},  {8, 0},
                          {9, 1}, {10, 1}, {11, 0}, {-1, 0}, {99, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, model_.IsRemoteEnabled(c.index)) << c.index;
    UseOscSlot(2, 0);
    // Index 5 is OSC slot 2. Taking it out of use is enough to make it read 0; no group was
    // switched.
    EXPECT_EQ(0, model_.IsRemoteEnabled(5));
}

TEST_F(RemoteServiceTest, SwitchingTheOscGroupOpensAndClosesOnlyTheSlotsInUse) {
    UseOscSlot(0);
    UseOscSlot(2);
    EXPECT_EQ(1, model_.SetRemoteEnabled(kRemoteIndexAllOsc, 1));
    EXPECT_EQ(1, model_.IsOscEnabled());
    // A running slot has two sockets up; slot 1, which is not in use, gets none.
    EXPECT_EQ(2, model_.OscRemoteSlot(0)->Connection().GetSocketsUp());
    EXPECT_EQ(0, model_.OscRemoteSlot(1)->Connection().GetSocketsUp());
    EXPECT_EQ(2, model_.OscRemoteSlot(2)->Connection().GetSocketsUp());
    // The MIDI group is another group.
    EXPECT_EQ(0, model_.IsMidiEnabled());

    // The result follows the state asked for, so 0 is what a successful switch-off returns.
    EXPECT_EQ(0, model_.SetRemoteEnabled(kRemoteIndexAllOsc, 0));
    EXPECT_EQ(0, model_.IsOscEnabled());
    EXPECT_EQ(0, model_.OscRemoteSlot(0)->Connection().GetSocketsUp());
    EXPECT_EQ(0, model_.OscRemoteSlot(2)->Connection().GetSocketsUp());
}

// Index 3 is OSC slot 1. Switching it off while the group runs leaves both sockets up, and
// switching it on while the group is off opens none; sockets follow the group switch.
TEST_F(RemoteServiceTest, ASingleOscSlotIsNeitherClosedNorOpenedByItsOwnIndex) {
    UseOscSlot(1);
    model_.SetRemoteEnabled(kRemoteIndexAllOsc, 1);
    model_.SetRemoteEnabled(3, 0);
    EXPECT_EQ(2, SocketsUp(1));
    model_.SetRemoteEnabled(kRemoteIndexAllOsc, 0);
    model_.SetRemoteEnabled(3, 1);
    EXPECT_EQ(0, model_.OscRemoteSlot(1)->Connection().GetSocketsUp());
}

TEST_F(RemoteServiceTest, SwitchingARunningGroupOnAgainDoesNotReopenItsSlots) {
    UseOscSlot(0);
    model_.SetRemoteEnabled(kRemoteIndexAllOsc, 1);
    for (int i = 0; i < 3; ++i)
        Tick();
    // The slot must have left page 0 by now, or the check below could not tell a reopened slot
    // from one left alone.
    ASSERT_EQ(1, model_.OscRemoteSlot(0)->Page());
    model_.SetRemoteEnabled(kRemoteIndexAllOsc, 1);
    // Switching on all remotes includes the OSC group, and it must leave the running slot alone
    // too.
    model_.SetRemoteEnabled(kRemoteIndexAll, 1);
    // A reopened slot would start again at page 0 and announce page 1 once more.
    EXPECT_EQ(1, model_.OscRemoteSlot(0)->Page());
    // Counted before the tick, because a reopened slot would announce page 1 only on a later tick.
    const int announcements = sinks_[0].CountAddress("/1");
    Tick();
    EXPECT_EQ(announcements, sinks_[0].CountAddress("/1"));
}

TEST_F(RemoteServiceTest, TheTickCyclesOscSlotsInUseOnlyWhileOscIsOn) {
    UseOscSlot(0);
    UseOscSlot(3);
    model_.SetRemoteEnabled(kRemoteIndexAllOsc, 1);
    Tick();
    // A freshly opened slot announces page 1, then sends the page.
    EXPECT_EQ(1, sinks_[0].CountAddress("/1"));
    EXPECT_EQ(1, sinks_[3].CountAddress("/1"));
    EXPECT_TRUE(sinks_[1].datagrams.empty());
    Tick();
    // The first tick brings the announcement; the faders of the page are expected after the
    // second.
    EXPECT_GT(sinks_[0].CountAddress("/1/volume1"), 0);

    model_.SetRemoteEnabled(kRemoteIndexAllOsc, 0);
    // Clears what was sent while OSC was on, so anything found below was sent after the
    // switch-off.
    for (auto& s : sinks_)
        s.datagrams.clear();
    // A long run, so that a slot sending only now and then would show up too.
    for (int i = 0; i < 120; ++i)
        Tick();
    for (const auto& s : sinks_)
        EXPECT_TRUE(s.datagrams.empty());
}

TEST_F(RemoteServiceTest, AFaderFromOneOscSlotIsFedBackByAnotherOnTheNextTick) {
    UseOscSlot(0);
    UseOscSlot(1);
    model_.SetRemoteEnabled(kRemoteIndexAllOsc, 1);
    Tick();
    Tick();
    // Drops the page slot 1 sent when it was opened. A fader message found below then comes from
    // the change made through slot 0.
    sinks_[1].datagrams.clear();
    // /1/volume1 0.634765625 is fader position 650.
    const std::uint8_t message[] = {'/', '1', '/', 'v', 'o', 'l', 'u',  'm',  'e',  '1',
                                    0,   0,   ',', 'f', 0,   0,   0x3F, 0x22, 0x80, 0x00};
    // Hands the message to slot 0 as if received. The 20 bytes are the address padded to 12, the
    // type tag ",f" padded to 4 and a big-endian float; 0.634765625 times 1024 is 650.
    model_.OscRemoteSlot(0)->Dispatch(message, sizeof(message));
    Tick();
    // At position 650 this gives 20.8556 - 26.8235, about -5.968. The first input's send to the
    // first output must hold this level.
    const float expected = 0.03208556026f * 650.0f - 26.8235302f;
    EXPECT_NEAR(expected, Get(Send(SECTION_INPUT, 0, 0)), 0.01f);
    EXPECT_GT(sinks_[1].CountAddress("/1/volume1"), 0);
    EXPECT_GT(sinks_[1].CountAddress("/1/volume1Val"), 0);
}

TEST_F(RemoteServiceTest, SelectionsOfSlotsNotInUseAreNotReported) {
    RemoteSelection sel{};
    // Values no call here would produce, so finding them unchanged proves that a refused call left
    // the struct alone.
    sel.Connected = 7;
    sel.Bus = 9;
    EXPECT_EQ(0, model_.GetRemoteSelection(1, &sel));
    EXPECT_EQ(7, sel.Connected);
    EXPECT_EQ(9, sel.Bus);
    // A MIDI slot not in use reads as not connected.
    EXPECT_EQ(0, model_.GetRemoteSelection(0, &sel));
    EXPECT_EQ(0, sel.Connected);
    // The four slots of each kind use indexes 0 to 7; 8 and -1 name no slot. A null target is
    // refused with 0 as well.
    EXPECT_EQ(0, model_.GetRemoteSelection(8, &sel));
    EXPECT_EQ(0, model_.GetRemoteSelection(-1, &sel));
    EXPECT_EQ(0, model_.GetRemoteSelection(1, nullptr));

    UseOscSlot(0);
    RemoteSelection set{};
    set.Bus = 2;
    set.BankStart = 3;
    set.Submix = 5;
    EXPECT_EQ(1, model_.SetRemoteSelection(1, &set, 0));
    ASSERT_EQ(1, model_.GetRemoteSelection(1, &sel));
    EXPECT_EQ(2, sel.Bus);
    EXPECT_EQ(3, sel.BankStart);
    EXPECT_EQ(5, sel.Submix);
    // A group index has no selection to set.
    EXPECT_EQ(0, model_.SetRemoteSelection(9, &set, 0));
}

// ---------------------------------------------------------------------------------------------
// The remote groups of the device-state document

class RemoteStateTest : public RemoteServiceTest {
protected:
    // A second model of the same device, its OSC slots sending into sinks as well.
    void StartOther() {
        // Opened under the same device name as model_, so a document saved by one finds its
        // section when loaded into the other.
        ASSERT_EQ(1, other_.Init("Test Device (1)", kType, 0, 0));
        for (int k = 0; k < kRemoteSlots; ++k)
            other_.OscRemoteSlot(k)->Connection().SetSendSink(&otherSinks_[k]);
    }
    // other_ is switched off before its sinks go: members are destroyed in reverse order, so
    // otherSinks_ ends before other_. Tests that never call StartOther pass here too, with a model
    // that was not initialised.
    void TearDown() override {
        other_.SetRemoteEnabled(kRemoteIndexAll, 0);
        RemoteServiceTest::TearDown();
    }
    // A document in the current form with only the given key set.
    void LoadOne(CDevSettings& m, const char* group, const char* key, const char* value) {
        CXmlSettingsDoc doc;
        // "MCSupport" in a numbered group marks the current form. Without it the load would look
        // for one remote of each kind in "General" and pass over the group under test.
        doc.SetString("TestDevice1", "MidiRemote1", "MCSupport", "0");
        doc.SetString("TestDevice1", group, key, value);
        ASSERT_EQ(1, m.LoadState(&doc, 1, 1, nullptr));
    }

    TestModel other_;
    DatagramSink otherSinks_[kRemoteSlots];
};

TEST_F(RemoteStateTest, SlotSettingsSelectionsAndSwitchesSurviveSaveAndLoad) {
    // Zeroed first because the whole struct is compared byte by byte below, including the bytes
    // behind the end of each text.
    MidiRemoteSettings midi{};
    midi.InUse = 1;
    sv::CopyText(midi.MidiIn, "Surface In");
    sv::CopyText(midi.MidiOut, "Surface Out");
    midi.ProtocolSupport = 1;
    midi.SelSubmixInPb = 1;
    midi.FullLcd = 1;
    midi.DisableInBackground = 1;
    midi.SendLevel = 1;
    // An offset of 8 on slot 1 points to slot 0, which is not in use. The setting must still be
    // kept.
    midi.ExtenderOffset = 8;
    ASSERT_EQ(1, model_.SetMidiRemoteSettings(1, midi));
    OscRemoteSettings osc{};
    model_.GetOscRemoteSettings(2, &osc);
    osc.InUse = 1;
    osc.OwnPort = 7300;
    osc.RemotePort = 9300;
    sv::CopyText(osc.Host, "surface.local");
    osc.SendLevel = 1;
    osc.LevelHold = 1;
    ASSERT_EQ(1, model_.SetOscRemoteSettings(2, osc));
    RemoteSelection oscSel{};
    oscSel.Bus = 1;
    oscSel.BankStart = 2;
    oscSel.Submix = 4;
    // Index 5 is OSC slot 2, and index 2 below is MIDI slot 1: the two slots configured above.
    model_.SetRemoteSelection(5, &oscSel, 0);
    RemoteSelection midiSel{};
    midiSel.Bus = 2;
    midiSel.BankStart = 8;
    midiSel.Submix = 0;
    model_.SetRemoteSelection(2, &midiSel, 0);
    // Only the OSC group is switched on, so the two group switches differ in the saved document
    // and cannot be mixed up unnoticed.
    model_.SetRemoteEnabled(kRemoteIndexAllOsc, 1);

    CXmlSettingsDoc doc;
    ASSERT_EQ(1, model_.SaveXml(&doc, 1, 0));
    StartOther();
    ASSERT_EQ(1, other_.LoadState(&doc, 1, 1, nullptr));

    MidiRemoteSettings midiBack{};
    ASSERT_EQ(1, other_.GetMidiRemoteSettings(1, &midiBack));
    EXPECT_EQ(0, std::memcmp(&midi, &midiBack, sizeof(midi)));
    OscRemoteSettings oscBack{};
    ASSERT_EQ(1, other_.GetOscRemoteSettings(2, &oscBack));
    EXPECT_EQ(1, oscBack.InUse);
    EXPECT_EQ(7300, oscBack.OwnPort);
    EXPECT_EQ(9300, oscBack.RemotePort);
    EXPECT_STREQ("surface.local", oscBack.Host);
    EXPECT_EQ(1, oscBack.SendLevel);
    EXPECT_EQ(1, oscBack.LevelHold);
    OscRemoteSettings unused{};
    ASSERT_EQ(1, other_.GetOscRemoteSettings(3, &unused));
    EXPECT_EQ(0, unused.InUse);
    // A slot nobody configured has default ports counted up from slot 0: 7001 + 3 and 9001 + 3.
    EXPECT_EQ(7004, unused.OwnPort);
    EXPECT_EQ(9004, unused.RemotePort);

    RemoteSelection sel{};
    ASSERT_EQ(1, other_.GetRemoteSelection(5, &sel));
    EXPECT_EQ(1, sel.Bus);
    EXPECT_EQ(4, sel.Submix);
    ASSERT_EQ(1, other_.GetRemoteSelection(2, &sel));
    EXPECT_EQ(2, sel.Bus);
    EXPECT_EQ(8, sel.BankStart);
    EXPECT_EQ(0, sel.Submix);
    EXPECT_EQ(1, other_.IsOscEnabled());
    EXPECT_EQ(0, other_.IsMidiEnabled());
    // The test never switched OSC on in other_; the load did so and opened slot 2, the one slot in
    // use.
    EXPECT_EQ(2, other_.OscRemoteSlot(2)->Connection().GetSocketsUp());
    EXPECT_EQ(0, other_.OscRemoteSlot(0)->Connection().GetSocketsUp());
}

TEST_F(RemoteStateTest, AnOlderDocumentKeepsItsOneMidiAndOneOscRemoteInGeneral) {
    CXmlSettingsDoc doc;
    const char* s = "TestDevice1";
    doc.SetString(s, "General", "MidiIn", "Old In");
    doc.SetString(s, "General", "MCSupport", "1");
    doc.SetString(s, "General", "MidiSelBus", "1");
    doc.SetString(s, "General", "OSCOwnPort", "7100");
    doc.SetString(s, "General", "OSCRemoteHost", "10.0.0.5");
    doc.SetString(s, "General", "OscSelBus", "2");
    doc.SetString(s, "General", "OscSelSubmix", "6");
    // Groups of the current form without their "MCSupport" do not count.
    doc.SetString(s, "OscRemote2", "OSCRemoteInUse", "1");
    // In use before the load, so the loop below can show that loading an older document takes the
    // other slots out of use.
    UseOscSlot(3);
    ASSERT_EQ(1, model_.LoadState(&doc, 1, 1, nullptr));

    MidiRemoteSettings midi{};
    model_.GetMidiRemoteSettings(0, &midi);
    // The document has no in-use key for this slot; an older document's single remote counts as in
    // use.
    EXPECT_EQ(1, midi.InUse);
    EXPECT_STREQ("Old In", midi.MidiIn);
    EXPECT_EQ(1, midi.ProtocolSupport);
    OscRemoteSettings osc{};
    model_.GetOscRemoteSettings(0, &osc);
    EXPECT_EQ(1, osc.InUse);
    EXPECT_EQ(7100, osc.OwnPort);
    // No remote port was given, so the slot has its default.
    EXPECT_EQ(9001, osc.RemotePort);
    EXPECT_STREQ("10.0.0.5", osc.Host);
    for (int k = 1; k < kRemoteSlots; ++k) {
        EXPECT_EQ(0, model_.IsRemoteEnabled(2 * k)) << k;
        EXPECT_EQ(0, model_.IsRemoteEnabled(2 * k + 1)) << k;
    }
    RemoteSelection sel{};
    ASSERT_EQ(1, model_.GetRemoteSelection(1, &sel));
    EXPECT_EQ(2, sel.Bus);
    EXPECT_EQ(6, sel.Submix);
    ASSERT_EQ(1, model_.GetRemoteSelection(0, &sel));
    EXPECT_EQ(1, sel.Bus);
    // Without a submix in the document the selection stays at 2, the value that refused submixes
    // also fall back to in the next test.
    EXPECT_EQ(2, sel.Submix);
}

TEST_F(RemoteStateTest, ValuesThatWouldMisleadTheRemotesKeepWhatTheSlotHad) {
    StartOther();
    struct Case {
        const char* group;
        const char* key;
        const char* value;
        int expected;
    };
    // Expected is the loaded value if it is accepted, otherwise what the slot had. The refused
    // submixes are 999 and the odd 1, which both leave 2. An extender offset must be a multiple of
    // 8 that leads to an earlier slot: from slot 2, 16 leads to slot 0, while 24 would lead to -1,
    // and slot 0 can extend nothing.
    const Case cases[] = {
        {"OscRemote0", "OSCOwnPort", "0", 7001},  {"OscRemote0", "OSCOwnPort", "70000", 7001},
        {"OscRemote0", "OSCOwnPort", "-5", 7001}, {"OscRemote0", "OSCRemotePort", "65535", 65535},
        {"OscRemote1", "OscSelBus", "7", 0},      {"OscRemote1", "OscSelBus", "2", 2},
        {"OscRemote1", "OscSelChannel", "-3", 0}, {"OscRemote1", "OscSelSubmix", "999", 2},
        {"OscRemote1", "OscSelSubmix", "1", 2},   {"OscRemote1", "OscSelSubmix", "0", 0},
        {"MidiRemote2", "MCExtender", "1", 0},    {"MidiRemote2", "MCExtender", "16", 16},
        {"MidiRemote2", "MCExtender", "24", 0},   {"MidiRemote0", "MCExtender", "8", 0},
    };
    for (const Case& c : cases) {
        // A new model for each row, so no value accepted by one row becomes the starting value of
        // the next.
        TestModel m;
        ASSERT_EQ(1, m.Init("Test Device (1)", kType, 0, 0));
        // Slot 1 must be in use, because the selection of an unused OSC slot is not reported and
        // got would stay at the zero of sel. The documents below do not mention its in-use key,
        // and the slot stays in use through the load.
        m.SetOscRemoteSettings(1, [] {
            OscRemoteSettings s{};
            s.InUse = 1;
            s.OwnPort = 7002;
            s.RemotePort = 9002;
            return s;
        }());
        LoadOne(m, c.group, c.key, c.value);
        // Matches no expected value, so a row that reads nothing back fails.
        int got = -12345;
        // The last character of the group name is the slot number: "OscRemote1" gives 1.
        const int slot = c.group[std::strlen(c.group) - 1] - '0';
        if (std::strcmp(c.key, "MCExtender") == 0) {
            MidiRemoteSettings s{};
            m.GetMidiRemoteSettings(slot, &s);
            got = s.ExtenderOffset;
        } else if (std::strncmp(c.key, "OscSel", 6) == 0) {
            RemoteSelection sel{};
            m.GetRemoteSelection(2 * slot + 1, &sel);
            // The letter after "OscSel" tells Bus, Channel and Submix apart. The port keys start
            // with "OSC" in capitals, so they do not match this branch.
            got = c.key[6] == 'B' ? sel.Bus : c.key[6] == 'C' ? sel.BankStart : sel.Submix;
        } else {
            OscRemoteSettings s{};
            m.GetOscRemoteSettings(slot, &s);
            // The letter after "OSC" is O for the own port and R for the remote port.
            got = c.key[3] == 'O' ? s.OwnPort : s.RemotePort;
        }
        EXPECT_EQ(c.expected, got) << c.group << "/" << c.key << " = " << c.value;
    }
}

TEST_F(RemoteStateTest, ALoadWhileOscRunsReopensTheSlotsWithTheLoadedSettings) {
    UseOscSlot(0);
    UseOscSlot(2);
    model_.SetRemoteEnabled(kRemoteIndexAllOsc, 1);
    CXmlSettingsDoc doc;
    const char* s = "TestDevice1";
    doc.SetString(s, "General", "OSCEnabled", "1");
    doc.SetString(s, "MidiRemote1", "MCSupport", "0");
    doc.SetString(s, "OscRemote0", "OSCOwnPort", "7123");
    doc.SetString(s, "OscRemote2", "OSCRemoteInUse", "0");
    ASSERT_EQ(1, model_.LoadState(&doc, 1, 1, nullptr));
    EXPECT_EQ(1, model_.IsOscEnabled());
    // Asks the connection rather than the settings: a slot that was left open would still be on
    // its old port.
    EXPECT_EQ(7123, model_.OscRemoteSlot(0)->Connection().OwnPort());
    EXPECT_EQ(2, model_.OscRemoteSlot(0)->Connection().GetSocketsUp());
    // The slot the load took out of use is closed, not left running.
    EXPECT_EQ(0, model_.OscRemoteSlot(2)->Connection().GetSocketsUp());
}

// An offset of 0 marks a main unit, and 8n marks an extender of the slot n places before. In the
// row seen from slot 2, offset 16 leads to slot 0, giving the order 0, 2, 3. Extenders whose main
// unit is not in use, or whose offset leads below slot 0, are left out of the order.
TEST(MidiPollOrder, MainUnitsComeFirstAndExtendersFollowTheirMainUnit) {
    struct Slot {
        int inUse;
        int offset;
    };
    struct Case {
        const char* name;
        Slot slots[kRemoteSlots];
        std::vector<int> order;
    };
    const Case cases[] = {
        {"all main units", {{1, 0}, {1, 0}, {1, 0}, {1, 0}}, {0, 1, 2, 3}},
        {"one main unit, three extenders", {{1, 0}, {1, 8}, {1, 16}, {1, 24}}, {0, 1, 2, 3}},
        {"extenders of the second unit", {{1, 0}, {1, 0}, {1, 8}, {1, 16}}, {0, 1, 2, 3}},
        {"extender before a later main unit", {{1, 0}, {1, 8}, {1, 0}, {1, 8}}, {0, 1, 2, 3}},
        {"an extender of slot 0 seen from slot 2", {{1, 0}, {0, 0}, {1, 16}, {1, 0}}, {0, 2, 3}},
        {"main unit not in use", {{0, 0}, {1, 8}, {1, 16}, {0, 0}}, {}},
        {"offset naming no main unit", {{1, 0}, {1, 24}, {0, 0}, {0, 0}}, {0}},
        {"nothing in use", {{0, 0}, {0, 0}, {0, 0}, {0, 0}}, {}},
    };
    for (const Case& c : cases) {
        MidiRemoteSettings settings[kRemoteSlots] = {};
        for (int k = 0; k < kRemoteSlots; ++k) {
            settings[k].InUse = c.slots[k].inUse;
            settings[k].ExtenderOffset = c.slots[k].offset;
        }
        int order[kRemoteSlots] = {};
        int mainOf[kRemoteSlots] = {};
        const int n = CDevSettings::MidiPollOrder(settings, order, mainOf);
        // Only the first n entries count. The rest of the array is zero, which would otherwise
        // read as slot 0.
        EXPECT_EQ(c.order, std::vector<int>(order, order + n)) << c.name;
        for (int i = 0; i < n; ++i) {
            const int offset = settings[order[i]].ExtenderOffset;
            // mainOf runs alongside order by position, not by slot number. With order[1] = 2 and
            // mainOf[1] = 0 the offset must be 8 * (2 - 0) = 16; a main unit names itself and
            // gives 0.
            EXPECT_EQ(offset, 8 * (order[i] - mainOf[i])) << c.name;
        }
    }
}

}  // namespace
}  // namespace model_test
