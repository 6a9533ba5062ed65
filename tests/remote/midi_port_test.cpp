// The MIDI port: opening by name, the input ring, SysEx assembly, buffer hand-over, removal, and
// the simulated backend over UDP.

#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "midi_fake_backend.h"
#include "remote/midi_port.h"
#include "remote/midi_sim_udp.h"

namespace {

using midi_test::FakeMidiBackend;
using midi_test::ScopedBackend;
using Bytes = std::vector<std::uint8_t>;

// What the SysEx callback received; it runs on the backend's thread.
struct SysExLog {
    // Guards messages: Take appends to it while a test may be copying it. With the fake backend
    // the callback runs inside DeliverLong on the test's own thread, so those tests read messages
    // without the lock.
    std::mutex lock;
    std::vector<Bytes> messages;
    // context is the log given as the last argument of Open. The bytes are copied into a new
    // vector, so an entry stays valid after the port reuses its buffer.
    static void Take(void* context, const std::uint8_t* data, int length) {
        auto* log = static_cast<SysExLog*>(context);
        std::lock_guard<std::mutex> g(log->lock);
        log->messages.emplace_back(data, data + length);
    }
    // Returns a snapshot taken under the lock, so a test can poll and inspect it while messages
    // still arrive on another thread.
    std::vector<Bytes> Copy() {
        std::lock_guard<std::mutex> g(lock);
        return messages;
    }
};

// Builds a whole SysEx message: F0, the data bytes, F7. The result is two bytes longer than
// dataBytes; SysEx(6) is F0 01 02 03 04 05 06 F7.
Bytes SysEx(int dataBytes, std::uint8_t first = 0x01) {
    Bytes b{0xF0};
    // The mask keeps each data byte below 0x80, since a set top bit would make it a status byte.
    // Long messages therefore wrap: with first 1, the byte at i = 127 is 0x80 & 0x7F = 0.
    for (int i = 0; i < dataBytes; ++i)
        b.push_back(static_cast<std::uint8_t>((first + i) & 0x7F));
    b.push_back(0xF7);
    return b;
}

class MidiPortTest : public ::testing::Test {
protected:
    // Declared before port_ and so destroyed after it: the backend must still be there and
    // installed when the port goes away.
    FakeMidiBackend backend_;
    ScopedBackend scoped_{&backend_};
    CMidiPort port_;
    SysExLog log_;

    // Passing a SysEx callback is what makes this a converter port, which must have both devices
    // and queues input buffers. A failed assertion here leaves only this helper, not the test that
    // called it.
    void OpenConverter() {
        ASSERT_EQ(1, port_.Open("Surface", "Surface", nullptr, &SysExLog::Take, &log_));
    }
};

TEST_F(MidiPortTest, OpensByExactNameTheLastOfSeveral) {
    // "Surface" matches exactly at 1 and 3, and "Surface 2" must not count as a match, so input 3
    // is the one opened.
    backend_.inputs = {"Unit", "Surface", "Surface 2", "Surface"};
    backend_.outputs = {"Surface", "Other"};
    ASSERT_EQ(1, port_.Open("Surface", "Surface", nullptr, nullptr, nullptr));
    EXPECT_EQ(3, backend_.openedInput);
    EXPECT_EQ(0, backend_.openedOutput);
    EXPECT_EQ(MIDI_PORT_OPEN_BOTH, port_.GetState());
    port_.Close();
    EXPECT_EQ(MIDI_PORT_CLOSED, port_.GetState());
    EXPECT_EQ(0, port_.Open("surface", "Surface", nullptr, nullptr, nullptr)) << "case counts";
}

TEST_F(MidiPortTest, WhatOpensWithoutAnOutput) {
    struct Case {
        const char* output;
        bool sysEx;
        int result;
        int state;
    } cases[] = {
        {"Surface", false, 1, MIDI_PORT_OPEN_BOTH},
        {"Missing", false, 1, MIDI_PORT_OPEN},  // a remote without output: no loop test
        {"Surface", true, 1, MIDI_PORT_OPEN},   // a converter port is 1 with both
        {"Missing", true, 0, MIDI_PORT_CLOSED},
    };
    // All cases share one port, so each must close it before the next opens. The log is passed
    // even where the callback is null, which leaves the callback alone to decide the kind of port.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.output);
        EXPECT_EQ(c.result, port_.Open("Surface", c.output, nullptr,
                                       c.sysEx ? &SysExLog::Take : nullptr, &log_));
        EXPECT_EQ(c.state, port_.GetState());
        // Input buffers are queued only for a converter port that really opened; without a
        // callback, or after a failed open, the count is 0.
        EXPECT_EQ(c.sysEx && c.result == 1 ? MIDI_PORT_BUFFERS : 0, port_.QueuedInputBuffers());
        port_.Close();
    }
    // StartInput now returns 0, after OpenInput has already recorded the device. Finding
    // openedInput at -1 again proves that CloseInput was called on the way out.
    backend_.failStart = true;
    EXPECT_EQ(0, port_.Open("Surface", "Surface", nullptr, nullptr, nullptr));
    EXPECT_EQ(MIDI_PORT_CLOSED, port_.GetState());
    EXPECT_EQ(-1, backend_.openedInput) << "a failed open closes what it opened";
}

TEST_F(MidiPortTest, RingKeepsOrderAndDropsTheNewestWhenFull) {
    ASSERT_EQ(1, port_.Open("Surface", "Surface", nullptr, nullptr, nullptr));
    // One entry stays free so that a full ring is told from an empty one.
    for (std::uint32_t i = 0; i < MIDI_IN_RING_SIZE + 10; ++i)
        backend_.Deliver(0x90 | (i << 8));
    // The ring holds SIZE - 1 messages and SIZE + 10 were delivered, so 11 are dropped. The index
    // in the second byte tells the messages apart when they are read back.
    EXPECT_EQ(MIDI_IN_RING_SIZE - 1, port_.PendingCount());
    EXPECT_EQ(11, port_.DroppedCount());
    std::uint32_t m = 0;
    for (std::uint32_t i = 0; i < MIDI_IN_RING_SIZE - 1; ++i) {
        ASSERT_EQ(1, port_.ReadShortMessage(&m));
        ASSERT_EQ(0x90 | (i << 8), m) << "the oldest messages are kept";
    }
    EXPECT_EQ(0, port_.ReadShortMessage(&m));
    // The ring was just emptied, so this one message is what DiscardInput has to remove.
    backend_.Deliver(0x1234);
    port_.DiscardInput();
    EXPECT_EQ(0, port_.PendingCount());
}

// The MIDI thread writes while the tick reads: every message arrives once, in order, and none is
// lost while the reader keeps up (run under ThreadSanitizer too).
TEST_F(MidiPortTest, RingHandsOverBetweenThreads) {
    ASSERT_EQ(1, port_.Open("Surface", "Surface", nullptr, nullptr, nullptr));
    constexpr std::uint32_t kCount = 200000;
    std::thread writer([&] {
        for (std::uint32_t i = 0; i < kCount; ++i) {
            // Holding back at SIZE - 2 leaves at least one place free. Only this thread adds
            // messages and the reader can only lower the count, so the place is still free when
            // Deliver runs.
            while (port_.PendingCount() >= MIDI_IN_RING_SIZE - 2)
                std::this_thread::yield();
            backend_.Deliver(i);
        }
    });
    std::uint32_t expected = 0;
    while (expected < kCount) {
        std::uint32_t m = 0;
        // A result of 0 means the ring is empty for now, not that the writer has finished;
        // expected alone decides when the loop ends.
        if (port_.ReadShortMessage(&m) == 0) {
            std::this_thread::yield();
            continue;
        }
        ASSERT_EQ(expected, m);
        ++expected;
    }
    writer.join();
    EXPECT_EQ(0, port_.DroppedCount());
}

TEST_F(MidiPortTest, SysExAssemblyRules) {
    // Each entry of buffers arrives in an input buffer of its own. The delivered lengths count
    // data bytes only, without F0 and F7.
    struct Case {
        const char* name;
        std::vector<Bytes> buffers;
        std::vector<int> delivered;  // lengths
    };
    // 302 bytes with F0 and F7, split into 200 and 102. Neither half is a message by itself, so
    // the port has to carry its assembly over from one buffer to the next.
    Bytes longMessage = SysEx(300);
    Bytes firstHalf(longMessage.begin(), longMessage.begin() + 200);
    Bytes secondHalf(longMessage.begin() + 200, longMessage.end());
    const Case cases[] = {
        {"five data bytes are not passed on", {SysEx(5)}, {}},
        {"six are", {SysEx(6)}, {6}},
        {"a longer one is cut to 254", {firstHalf, secondHalf}, {254}},
        {"status bytes inside are skipped", {{0xF0, 1, 2, 0x90, 3, 4, 5, 6, 0xF7}}, {6}},
        {"an end without a start is nothing", {{1, 2, 3, 4, 5, 6, 7, 0xF7}}, {}},
        {"a new start forgets the old", {{0xF0, 1, 2, 0xF0, 1, 2, 3, 4, 5, 6, 7, 0xF7}}, {7}},
        {"two in one buffer",
         {{0xF0, 1, 2, 3, 4, 5, 6, 0xF7, 0xF0, 1, 2, 3, 4, 5, 6, 7, 0xF7}},
         {6, 7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenConverter();
        // The log outlives the port's reopening, so what the previous case delivered must be
        // removed before counting.
        log_.messages.clear();
        for (const Bytes& b : c.buffers)
            ASSERT_TRUE(backend_.DeliverLong(b));
        ASSERT_EQ(c.delivered.size(), log_.messages.size());
        for (std::size_t i = 0; i < c.delivered.size(); ++i)
            EXPECT_EQ(static_cast<std::size_t>(c.delivered[i]), log_.messages[i].size());
        port_.Close();
    }
}

TEST_F(MidiPortTest, RecordedLengthIsTrustedOnlyUpToTheBuffer) {
    OpenConverter();
    // A system that reports more than it was offered: only the offered bytes are read.
    Bytes b = SysEx(6);
    ASSERT_TRUE(backend_.DeliverLong(b, 100000));
    EXPECT_EQ(1u, log_.messages.size());
    ASSERT_TRUE(backend_.DeliverLong(b, -5));
    EXPECT_EQ(1u, log_.messages.size()) << "a negative length reads nothing";
    // A hand-made header goes straight to AssembleSysEx, past the backend's callback. A negative
    // count must add nothing with either value of the second argument.
    sv::MidiHeader h;
    std::uint8_t data[4] = {0xF0, 1, 2, 0xF7};
    h.Data = data;
    h.Capacity = 4;
    h.BufferLength = 4;
    h.BytesRecorded = -3;
    port_.AssembleSysEx(&h, 0);
    port_.AssembleSysEx(&h, 1);
    EXPECT_EQ(1u, log_.messages.size());
}

TEST_F(MidiPortTest, InputBuffersReturnToTheSystemOnlyAfterTheyWereRead) {
    OpenConverter();
    // The fake takes one header off its queue to deliver this, and the port keeps it back after
    // reading, so one buffer fewer is queued.
    ASSERT_TRUE(backend_.DeliverLong(SysEx(6)));
    EXPECT_EQ(MIDI_PORT_BUFFERS - 1, port_.QueuedInputBuffers());
    // The next long send gives the returned buffer back.
    const Bytes message = SysEx(8);
    ASSERT_EQ(1, port_.SendLong(message.data(), static_cast<int>(message.size())));
    EXPECT_EQ(MIDI_PORT_BUFFERS, port_.QueuedInputBuffers());
    // The bytes reach the backend unchanged, F0 and F7 included.
    EXPECT_EQ(message, backend_.longSent.back());
}

TEST_F(MidiPortTest, OutputBuffersAreReusedOnlyOnceTheSystemIsDone) {
    OpenConverter();
    // SendLong now leaves out the done event, so each header stays with the system until
    // FinishOutput.
    backend_.holdOutput = true;
    const Bytes message = SysEx(10);
    for (int i = 0; i < MIDI_PORT_BUFFERS; ++i)
        ASSERT_EQ(1, port_.SendLong(message.data(), static_cast<int>(message.size())));
    EXPECT_EQ(MIDI_PORT_BUFFERS, port_.BusyOutputBuffers());
    EXPECT_EQ(0, port_.SendLong(message.data(), static_cast<int>(message.size())))
        << "all 20 busy: dropped";
    EXPECT_EQ(0, backend_.releasedOutput);
    // Only reports the headers done. Releasing them is left to the port, so the count is taken
    // after the next send; it covers the earlier messages but not the new one, which is held
    // again.
    backend_.FinishOutput();
    EXPECT_EQ(1, port_.SendLong(message.data(), static_cast<int>(message.size())));
    EXPECT_EQ(MIDI_PORT_BUFFERS, backend_.releasedOutput) << "the finished ones were recycled";
    EXPECT_EQ(0, backend_.releasedWhileBusy);
}

TEST_F(MidiPortTest, CloseWaitsForPendingOutput) {
    OpenConverter();
    backend_.holdOutput = true;
    // The reset in Close would otherwise finish the message at once, and there would be nothing to
    // wait for.
    backend_.finishOnReset = false;
    const Bytes message = SysEx(10);
    ASSERT_EQ(1, port_.SendLong(message.data(), static_cast<int>(message.size())));
    // Plays the system finishing late: Close has to block for about 30 ms until this thread
    // reports the header done.
    std::thread system([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        backend_.FinishOutput();
    });
    port_.Close();
    system.join();
    EXPECT_EQ(0, backend_.releasedWhileBusy) << "nothing is unprepared under the system";
    EXPECT_EQ(1, backend_.releasedOutput);
}

TEST_F(MidiPortTest, RemovalClosesAndBlocksReopeningFor50Ticks) {
    // In memory this path is \\?\short, 9 characters, so the port opens without watching anything.
    EXPECT_EQ(1, port_.Open("Surface", "Surface", "\\\\?\\short", nullptr, nullptr));
    EXPECT_EQ(0, backend_.watches) << "a path under 11 characters names no device file";
    port_.Close();

    const char* path = "\\\\?\\usb#vid_1234#sim#{device}";
    ASSERT_EQ(1, port_.Open("Surface", "Surface", path, nullptr, nullptr));
    ASSERT_EQ(1, backend_.watches);
    EXPECT_EQ(path, backend_.watchedPath);
    // Called as the system would on a removal request: the port must close and drop its watch
    // within the callback.
    backend_.removalFn(backend_.removalInstance, sv::MIDI_REMOVAL_QUERY);
    EXPECT_EQ(MIDI_PORT_CLOSED, port_.GetState());
    EXPECT_EQ(0, backend_.watches) << "the device file is let go";
    // Open is tried before each TickBlock, so the last refusal comes with one tick of the block
    // still to run.
    for (int tick = 0; tick < MIDI_REMOVAL_BLOCK_TICKS; ++tick) {
        EXPECT_EQ(0, port_.Open("Surface", "Surface", path, nullptr, nullptr)) << tick;
        port_.TickBlock();
    }
    // A removal that failed after all watches the device again.
    CMidiPort::RemovalCallback(&port_, sv::MIDI_REMOVAL_FAILED);
    EXPECT_EQ(1, backend_.watches);
    // The block has run out by now. The watch count stays at 1, so opening does not leave a second
    // watch beside the one just restored.
    EXPECT_EQ(1, port_.Open("Surface", "Surface", path, nullptr, nullptr));
    port_.Destroy();
    EXPECT_EQ(0, backend_.watches);
}

TEST(MidiSimulateList, Parses) {
    // One side's port may be left out and reads as 0, as in "MCU Pro=:9203", but not both. A bad
    // entry is skipped without ending the list: ",,Bad=x:1,Good=5:6" still yields Good. The long
    // name has 35 characters.
    struct Case {
        const char* text;
        int count;
        const char* firstName;
        int in;
        int out;
    } cases[] = {
        {"Surface=9101:9102", 1, "Surface", 9101, 9102},
        {"MCU Pro=:9203,Unit=9301:", 2, "MCU Pro", 0, 9203},
        {"=1:2", 0, "", 0, 0},
        {"Name=1", 0, "", 0, 0},
        {"Name=:", 0, "", 0, 0},
        {"Name=70000:1", 0, "", 0, 0},
        {"A name longer than thirty-one chars=1:2", 0, "", 0, 0},
        {",,Bad=x:1,Good=5:6", 1, "Good", 5, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        sv::SimMidiEntry entries[4];
        EXPECT_EQ(c.count, sv::ParseMidiSimulateList(c.text, entries, 4, nullptr));
        if (c.count == 0) continue;
        EXPECT_STREQ(c.firstName, entries[0].Name);
        EXPECT_EQ(c.in, entries[0].InPort);
        EXPECT_EQ(c.out, entries[0].OutPort);
    }
}

// The simulated backend: a peer on 127.0.0.1 sends raw MIDI and receives what the port sends.
TEST(MidiSimBackend, BridgesShortAndLongMessagesOverUdp) {
    // Free ports: bind to 0 is not offered, so a few are tried.
    sv::sim_udp::Socket peer = sv::sim_udp::kNoSocket;
    int peerPort = 0;
    for (int p = 39170; p < 39270 && peer == sv::sim_udp::kNoSocket; ++p) {
        peer = sv::sim_udp::OpenReceiver(p, 2000);
        peerPort = p;
    }
    ASSERT_NE(sv::sim_udp::kNoSocket, peer);
    int inPort = 0;
    for (int p = peerPort + 1; p < peerPort + 100 && inPort == 0; ++p) {
        const sv::sim_udp::Socket probe = sv::sim_udp::OpenReceiver(p, 10);
        if (probe == sv::sim_udp::kNoSocket) continue;
        // Closed again at once, because the backend itself has to bind this port when the MIDI
        // port opens.
        sv::sim_udp::Close(probe);
        inPort = p;
    }
    ASSERT_NE(0, inPort);
    sv::SimMidiEntry entry;
    sv::CopyText(entry.Name, "Sim Surface");
    // The directions are the backend's: it receives on InPort, where this test sends, and sends to
    // OutPort, where peer listens.
    entry.InPort = inPort;
    entry.OutPort = peerPort;
    auto backend = sv::CreateSimMidiBackend(&entry, 1);
    ScopedBackend scoped(backend.get());

    CMidiPort port;
    SysExLog log;
    ASSERT_EQ(1, port.Open("Sim Surface", "Sim Surface", nullptr, &SysExLog::Take, &log));
    const sv::sim_udp::Socket to = sv::sim_udp::OpenSender(inPort);
    // Incomplete messages and stray data bytes are no messages; the complete one follows.
    const std::uint8_t truncated[2] = {0xE0, 0x70};
    // 0x90 has its top bit set, so it is a status byte where pitch bend needs data.
    const std::uint8_t statusInData[3] = {0xE0, 0x90, 0x7F};
    const std::uint8_t strayData[2] = {0x40, 0x40};
    ASSERT_EQ(1, sv::sim_udp::Send(to, truncated, 2));
    ASSERT_EQ(1, sv::sim_udp::Send(to, statusInData, 3));
    ASSERT_EQ(1, sv::sim_udp::Send(to, strayData, 2));
    const std::uint8_t fader[3] = {0xE0, 0x70, 0x7F};
    ASSERT_EQ(1, sv::sim_udp::Send(to, fader, 3));
    const Bytes longOne = SysEx(400);
    ASSERT_EQ(1, sv::sim_udp::Send(to, longOne.data(), static_cast<int>(longOne.size())));
    std::uint32_t m = 0;
    // Waits up to about two seconds, since the datagrams arrive on another thread. The first
    // message read must be the fader's, which shows that the three packets before it produced
    // none.
    for (int i = 0; i < 2000 && port.ReadShortMessage(&m) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The status is the lowest byte and the data bytes follow upward: E0 70 7F becomes 0x7F70E0.
    EXPECT_EQ(0x7F70E0u, m);
    EXPECT_EQ(0, port.PendingCount());
    // Two buffers' worth: the port's first 255 bytes, then the rest after SendLong requeues.
    for (int i = 0; i < 2000 && log.Copy().empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::vector<Bytes> received = log.Copy();
    ASSERT_EQ(1u, received.size());
    EXPECT_EQ(static_cast<std::size_t>(MIDI_SYSEX_MAX_DATA), received[0].size());

    // Unpacked from the lowest byte up, this must arrive as 90 10 7F in one datagram of three
    // bytes.
    EXPECT_EQ(1, port.SendShort(0x7F1090));
    std::uint8_t got[512];
    ASSERT_EQ(3, sv::sim_udp::Receive(peer, got, sizeof(got)));
    EXPECT_EQ(0x90, got[0]);
    EXPECT_EQ(0x10, got[1]);
    EXPECT_EQ(0x7F, got[2]);
    const Bytes reply = SysEx(20);
    // The caller supplies F0 and F7 itself; 20 data bytes arrive as 22, byte for byte.
    EXPECT_EQ(1, port.SendSysEx(reply.data(), static_cast<int>(reply.size())));
    ASSERT_EQ(static_cast<int>(reply.size()), sv::sim_udp::Receive(peer, got, sizeof(got)));
    EXPECT_EQ(0, std::memcmp(reply.data(), got, reply.size()));
    port.Close();
    sv::sim_udp::Close(to);
    sv::sim_udp::Close(peer);
}

}  // namespace
