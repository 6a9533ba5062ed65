// The remote host's command line: what svremote takes for an OSC or MIDI slot and what it
// refuses; and the key lines of its input.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "remotehost/remote_host.h"

namespace {

using sv::remotehost::Options;
using sv::remotehost::OscSlotOption;

// Each row is the text after --osc: slot, own port, host, remote port. The refused rows mark the
// limits: slots run from 0 to 3, ports from 1 to 65535, a sign or letter inside a number is
// refused, and so are a missing field, a fifth field and a blank in the host. An empty host is
// accepted and comes back as empty text.
TEST(RemoteHostOptions, AnOscSlotIsFourCheckedFields) {
    struct Case {
        std::string text;
        int ok;
        int slot = 0;
        int ownPort = 0;
        // Null means the host is not compared; the accepted row of 200 characters uses it and so
        // proves only that this length passes, while 201 is refused.
        const char* host = nullptr;
        int remotePort = 0;
    };
    const Case cases[] = {
        {"0,7001,127.0.0.1,9001", 1, 0, 7001, "127.0.0.1", 9001},
        {"3,1,surface.local,65535", 1, 3, 1, "surface.local", 65535},
        {"1,7002,,9002", 1, 1, 7002, "", 9002},
        {"4,7001,127.0.0.1,9001", 0},
        {"-1,7001,127.0.0.1,9001", 0},
        {"0,0,127.0.0.1,9001", 0},
        {"0,65536,127.0.0.1,9001", 0},
        {"0,7001,127.0.0.1,99999999999", 0},
        {"0,+7001,127.0.0.1,9001", 0},
        {"0,70a1,127.0.0.1,9001", 0},
        {"0,7001,127.0.0.1", 0},
        {"0,7001,127.0.0.1,9001,5", 0},
        {"0,7001,two words,9001", 0},
        {",7001,127.0.0.1,9001", 0},
        {"", 0},
        {"0,7001," + std::string(200, 'h') + ",9001", 1, 0, 7001, nullptr, 9001},
        {"0,7001," + std::string(201, 'h') + ",9001", 0},
    };
    for (const Case& c : cases) {
        OscSlotOption o;
        int slot = -1;
        EXPECT_EQ(c.ok, sv::remotehost::ParseOscSlot(c.text.c_str(), &slot, &o)) << c.text;
        // For a refused text only the result counts. What the parser leaves in slot and o is not
        // checked, so callers cannot rely on it.
        if (c.ok == 0) continue;
        EXPECT_EQ(c.slot, slot) << c.text;
        EXPECT_EQ(1, o.configured);
        EXPECT_EQ(c.ownPort, o.ownPort) << c.text;
        EXPECT_EQ(c.remotePort, o.remotePort) << c.text;
        if (c.host != nullptr) {
            EXPECT_STREQ(c.host, o.host) << c.text;
        }
    }
}

// One bad argument refuses the whole line. Two --osc options for slot 1 fail although each is
// valid alone, an option without its value fails, and 0 and 86401 both lie outside the accepted
// range of seconds.
TEST(RemoteHostOptions, TheCommandLineIsTakenWholeOrNotAtAll) {
    struct Case {
        std::vector<const char*> args;
        int ok;
    };
    const Case cases[] = {
        {{"svremote"}, 1},
        {{"svremote", "--osc", "1,7002,,9002", "--seconds", "5", "--print-gains"}, 1},
        {{"svremote", "--osc", "1,7002,,9002", "--osc", "1,7003,,9003"}, 0},
        {{"svremote", "--osc"}, 0},
        {{"svremote", "--seconds", "0"}, 0},
        {{"svremote", "--seconds", "86401"}, 0},
        {{"svremote", "--seconds"}, 0},
        {{"svremote", "--verbose"}, 0},
    };
    for (const Case& c : cases) {
        Options o;
        // Zero-filled, so a first character other than '\0' after a refusal shows that the parser
        // wrote a message.
        char error[300] = {};
        EXPECT_EQ(c.ok, sv::remotehost::ParseOptions(static_cast<int>(c.args.size()), c.args.data(),
                                                     &o, error, sizeof(error)))
            << c.args.size() << " " << error;
        if (c.ok == 0) {
            EXPECT_NE('\0', error[0]);
        }
    }
    // Without --osc, slot 0 runs on the default ports, talking to this machine only.
    Options o;
    const char* plain[] = {"svremote"};
    // A null error buffer of size 0 is allowed here, on a line that parses.
    ASSERT_EQ(1, sv::remotehost::ParseOptions(1, plain, &o, nullptr, 0));
    EXPECT_EQ(1, o.slots[0].configured);
    EXPECT_EQ(7001, o.slots[0].ownPort);
    EXPECT_EQ(9001, o.slots[0].remotePort);
    EXPECT_STREQ("127.0.0.1", o.slots[0].host);
    EXPECT_EQ(0, o.slots[1].configured);
    // Zero stands for no --seconds given. It cannot be asked for, since "--seconds 0" is refused
    // above.
    EXPECT_EQ(0, o.seconds);
}

}  // namespace

namespace {

// The fields are slot, input name, output name and an optional fourth field holding all flag
// letters together, so "m,d" is refused as a fifth field. Names must not be empty, may contain
// blanks unlike an OSC host, and may have 31 characters but not 32.
TEST(RemoteHostOptions, AMidiSlotIsNamesAndFlags) {
    struct Case {
        std::string text;
        int ok;
        int slot = 0;
        // Without flags the protocol is 1 and the slot is no extender. In the rows, c turns the
        // protocol to 0 and x sets the extender.
        int protocol = 1;
        int extender = 0;
    };
    const Case cases[] = {
        {"0,Surface,Surface", 1, 0, 1, 0},
        {"2,MCU Pro In,MCU Pro Out,mdl", 1, 2, 1, 0},
        {"1,Controller,Controller,c", 1, 1, 0, 0},
        {"1,Ext,Ext,mx", 1, 1, 1, 1},
        {"0,Ext,Ext,mx", 0},  // slot 0 extends nothing
        {"0,Surface", 0},
        {"0,,Surface", 0},
        {"0,Surface,Surface,q", 0},
        {"0,Surface,Surface,m,d", 0},
        {"4,Surface,Surface", 0},
        {"0," + std::string(31, 'n') + ",Out", 1, 0, 1, 0},
        {"0," + std::string(32, 'n') + ",Out", 0},
    };
    for (const Case& c : cases) {
        sv::remotehost::MidiSlotOption o;
        int slot = -1;
        EXPECT_EQ(c.ok, sv::remotehost::ParseMidiSlot(c.text.c_str(), &slot, &o)) << c.text;
        if (c.ok == 0) continue;
        EXPECT_EQ(c.slot, slot) << c.text;
        EXPECT_EQ(c.protocol, o.protocol) << c.text;
        EXPECT_EQ(c.extender, o.extender) << c.text;
    }
    // A MIDI slot alone leaves the OSC slots off.
    Options o;
    const char* midiOnly[] = {"svremote", "--midi", "0,Surface,Surface"};
    ASSERT_EQ(1, sv::remotehost::ParseOptions(3, midiOnly, &o, nullptr, 0));
    EXPECT_EQ(1, o.midi[0].configured);
    // With no arguments at all this slot is configured, as the test above shows; naming a MIDI
    // slot suppresses that default.
    EXPECT_EQ(0, o.slots[0].configured);
}

// The key lines a test types into svremote: four words, whatever blanks and line end between
// and around them; anything else is refused with the form that is expected.
TEST(RemoteHostOptions, AKeyLineIsFourWords) {
    struct Case {
        std::string text;
        int ok;
        int device = 0;
        int key = 0;
        int down = 0;
    };
    // Keys run from 1 to 3 and devices start at 0. Words are case-sensitive and numbers decimal,
    // so "Down" and "0x1" fail, as does 9999999999, which does not fit a 32-bit int.
    const Case cases[] = {
        {"key 0 1 down\n", 1, 0, 1, 1},
        {"key 12 3 up\r\n", 1, 12, 3, 0},
        {"  key\t2  2 down", 1, 2, 2, 1},
        {"key 0 0 down\n", 0},
        {"key 0 4 down\n", 0},
        {"key -1 1 down\n", 0},
        {"key 0 1\n", 0},
        {"key 0 1 down now\n", 0},
        {"key 0 1 Down\n", 0},
        {"Key 0 1 down\n", 0},
        {"key 0x1 1 down\n", 0},
        {"key 9999999999 1 down\n", 0},
        {"key 0 1 " + std::string(40, 'd') + "\n", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        sv::remotehost::KeyLine k;
        char error[200] = {};
        EXPECT_EQ(c.ok, sv::remotehost::ParseKeyLine(c.text.c_str(), &k, error, sizeof(error)))
            << c.text;
        if (c.ok == 0) {
            // Whatever the reason for the refusal, the message must contain the expected form.
            EXPECT_NE(nullptr, std::strstr(error, "key DEVICE KEY down|up")) << c.text;
            continue;
        }
        EXPECT_EQ(c.device, k.device) << c.text;
        EXPECT_EQ(c.key, k.key) << c.text;
        EXPECT_EQ(c.down, k.down) << c.text;
    }
}

}  // namespace
