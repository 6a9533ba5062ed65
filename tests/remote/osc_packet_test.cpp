// Reading of received datagrams: arguments skipped by their real sizes, every length checked.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "osc_test_util.h"
#include "remote/osc_packet.h"

namespace {

using osc_test::Bundle;
using osc_test::Bytes;
using osc_test::Message;

// Feeds hand-built OSC bytes to OscReadDatagram and checks both things it yields: the message
// views passed to the callback and the counters in its result. ReadAll gathers the two into a
// Read. Message and Bundle build well-formed datagrams, and Cut and Concat damage or join them.
// The earlier tests cover what must be understood, the last one a table of broken lengths and the
// counter each of them raises.
struct Read {
    OscReadResult result;
    std::vector<OscMessageView> messages;
};

Read ReadAll(const Bytes& b) {
    Read r;
    // Views are copied and examined after the datagram may be gone, as with a temporary Message,
    // so a view has to hold its address text itself rather than point into the bytes.
    r.result = OscReadDatagram(b.data(), static_cast<int>(b.size()),
                               [&](const OscMessageView& m) { r.messages.push_back(m); });
    return r;
}

Bytes Cut(Bytes b, std::size_t size) {
    b.resize(size);
    return b;
}

Bytes Concat(const std::vector<Bytes>& parts) {
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// x is the value of the first float in the datagram, even where a second one follows.
struct FloatCase {
    const char* name;
    Bytes datagram;
    float x;
};

// The first 'f' is found behind arguments of every standard kind.
TEST(OscPacket, FirstFloatFoundBehindOtherArguments) {
    // Filler for the tags with 64-bit arguments: h, d and t.
    const Bytes eight = {1, 2, 3, 4, 5, 6, 7, 8};
    const FloatCase cases[] = {
        {"float alone", Message("/a").Float(0.25f), 0.25f},
        {"int", Message("/a").Int(7).Float(0.5f), 0.5f},
        {"string", Message("/a").Text("hello").Float(0.75f), 0.75f},
        {"string of 4", Message("/a").Text("abcd").Float(0.125f), 0.125f},
        {"blob", Message("/a").Blob({9, 9, 9, 9, 9}).Float(1.0f), 1.0f},
        {"empty blob", Message("/a").Blob({}).Float(0.5f), 0.5f},
        {"True False Nil Impulse", Message("/a").Tag('T').Tag('F').Tag('N').Tag('I').Float(0.5f),
         0.5f},
        {"array brackets", Message("/a").Tag('[').Int(1).Tag(']').Float(0.5f), 0.5f},
        {"int64 and double", Message("/a").Tag('h', eight).Tag('d', eight).Float(0.5f), 0.5f},
        {"time tag, char, colour, midi",
         Message("/a")
             .Tag('t', eight)
             .Tag('c', {0, 0, 0, 65})
             .Tag('r', {1, 2, 3, 4})
             .Tag('m', {0, 0x90, 60, 100})
             .Float(0.5f),
         0.5f},
        {"second float ignored", Message("/a").Float(0.2f).Float(0.9f), 0.2f},
        {"more than five tags", Message("/a").Int(1).Int(2).Int(3).Int(4).Int(5).Int(6).Float(0.5f),
         0.5f},
    };
    for (const FloatCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = ReadAll(c.datagram);
        ASSERT_EQ(1u, r.messages.size());
        EXPECT_STREQ("/a", r.messages[0].Address);
        EXPECT_EQ(1, r.messages[0].HasFloat);
        // Compared exactly, since the same 32 bits go in and come out with no arithmetic between.
        EXPECT_EQ(c.x, r.messages[0].X);
    }
}

TEST(OscPacket, MessagesWithoutFloat) {
    // No type tags at all (older senders), no arguments, and a float that stops at an unknown tag.
    Bytes noTags;
    osc_test::PutString(noTags, "/1");
    for (const Bytes& b : {noTags, Bytes(Message("/1")), Bytes(Message("/a").Int(3))}) {
        const Read r = ReadAll(b);
        ASSERT_EQ(1u, r.messages.size());
        EXPECT_EQ(0, r.messages[0].HasFloat);
        EXPECT_EQ(0.0f, r.messages[0].X);
    }
    // The size of an unknown tag's data can't be known, so the reader can't step over it to the
    // float behind. The message is still delivered, without a value.
    const Read unknown = ReadAll(Message("/a").Tag('x', {0, 0, 0, 0}).Float(0.5f));
    ASSERT_EQ(1u, unknown.messages.size());
    EXPECT_EQ(0, unknown.messages[0].HasFloat);
    EXPECT_EQ(1, unknown.result.UnknownTags);
}

TEST(OscPacket, LongAddressIsCutTo31Characters) {
    // 41 characters, of which the slash and 30 x's are kept. The float is still found, so the
    // reader must step over the full address and not the shortened one.
    const std::string address = "/" + std::string(40, 'x');
    const Read r = ReadAll(Message(address).Float(0.5f));
    ASSERT_EQ(1u, r.messages.size());
    EXPECT_EQ(address.substr(0, 31), r.messages[0].Address);
    EXPECT_EQ(0.5f, r.messages[0].X);
}

TEST(OscPacket, BundlesAndMessagesBackToBack) {
    const Read bundle = ReadAll(Bundle({Message("/a").Float(0.1f), Message("/b").Float(0.2f)}));
    ASSERT_EQ(2u, bundle.messages.size());
    EXPECT_STREQ("/b", bundle.messages[1].Address);
    EXPECT_EQ(0.2f, bundle.messages[1].X);

    const Read plain = ReadAll(Concat({Message("/a").Float(0.1f), Message("/b").Float(0.2f)}));
    ASSERT_EQ(2u, plain.messages.size());
    EXPECT_EQ(0.2f, plain.messages[1].X);

    // A bundle inside a bundle is counted and passed over by its size, and the element behind it
    // is still read.
    const Read nested =
        ReadAll(Bundle({Bundle({Message("/inner").Float(1.0f)}), Message("/outer").Float(0.5f)}));
    ASSERT_EQ(1u, nested.messages.size());
    EXPECT_STREQ("/outer", nested.messages[0].Address);
    EXPECT_EQ(1, nested.result.NestedBundles);
}

// The three numbers are the expected counters: messages delivered, elements refused for their size
// word, and messages or headers that broke off.
struct BadCase {
    const char* name;
    Bytes datagram;
    int messages;
    int badElements;
    int malformed;
};

// Every length from the network is checked before it is used.
TEST(OscPacket, BadLengthsAreRejectedWithoutReadingPastTheEnd) {
    // 12 bytes: four each for the address, the type tags and the float. The sizes claimed in the
    // table are to be read against this.
    const Bytes good = Message("/a").Float(0.5f);
    // Puts a freely chosen size word in front of the body, so the claimed size and the real one
    // can differ.
    auto element = [&](std::uint32_t size, const Bytes& body) {
        Bytes b = Bundle({});
        osc_test::PutBe32(b, size);
        b.insert(b.end(), body.begin(), body.end());
        return b;
    };
    Bytes blobTooLong = Message("/a").Blob({1, 2, 3, 4});
    // The last four bytes are the blob's data, so size() - 5 is the low byte of the big-endian
    // size word. The claim goes from 4 to 127.
    blobTooLong[blobTooLong.size() - 5] = 0x7f;  // the blob's size word claims more bytes
    // In the last row the element ends after 8 of the 12 bytes, so its float is missing: one
    // malformed. The float's own bytes, 0x3F000000, are then taken as a size far beyond the
    // datagram: one bad element.
    const BadCase cases[] = {
        {"element size 0", element(0, good), 0, 1, 0},
        {"element size 2", element(2, good), 0, 1, 0},
        {"element size not a multiple of 4", element(13, good), 0, 1, 0},
        {"element beyond the datagram", element(4096, good), 0, 1, 0},
        {"element size 0xFFFFFFFF", element(0xFFFFFFFFu, good), 0, 1, 0},
        {"bundle header only", Bundle({}), 0, 0, 0},
        {"bundle cut inside its time tag", Cut(Bundle({good}), 12), 0, 0, 1},
        {"good element then a bad one", Concat({Bundle({good}), {0, 0, 0, 9}}), 1, 1, 0},
        {"address without terminator", Bytes{'/', 'a', 'b', 'c'}, 0, 0, 1},
        {"type tags without terminator", Concat({Bytes{'/', 'a', 0, 0}, Bytes{',', 'f', 'f', 'f'}}),
         0, 0, 1},
        {"float cut short", Cut(good, good.size() - 2), 0, 0, 1},
        {"blob size beyond the data", blobTooLong, 0, 0, 1},
        // The rest of the message is read as the next size word, which cannot be trusted.
        {"message cut inside an element", element(8, good), 0, 1, 1},
    };
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Read r = ReadAll(c.datagram);
        EXPECT_EQ(c.messages, r.result.Messages);
        EXPECT_EQ(c.badElements, r.result.BadElements);
        EXPECT_EQ(c.malformed, r.result.Malformed);
        // Messages that came before the damage must have arrived whole.
        for (const OscMessageView& m : r.messages)
            EXPECT_EQ(0.5f, m.X);
    }
}

}  // namespace
