// The UDP transport on loopback: two connections talk to each other.

#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <string>
#include <vector>

#include "base/text.h"
#include "remote/osc_connection.h"

namespace {

// Sends datagrams over real UDP sockets on loopback and checks what arrives, what is refused and
// what the connection counts. A receiving connection is opened with Inbox::Take as callback and an
// Inbox as context, so a test pumps the receiver and then looks in the vector. OpenOnFreePort
// supplies a usable port, the fixture aims two connections at each other, and WaitFor pumps until
// enough datagrams are there or time runs out.
struct Inbox {
    std::vector<std::vector<std::uint8_t>> datagrams;
    static void Take(void* context, const std::uint8_t* data, int length) {
        // The bytes are copied into a new vector, so a test can look at them after the callback
        // has returned.
        static_cast<Inbox*>(context)->datagrams.emplace_back(data, data + length);
    }
};

OscRemoteSettings Settings(int ownPort, int remotePort, const char* host) {
    OscRemoteSettings s{};
    s.InUse = 1;
    s.OwnPort = ownPort;
    s.RemotePort = remotePort;
    sv::CopyText(s.Host, host);
    return s;
}

// Tests run beside other test programs on this machine: ports are picked at random and an
// occupied one is skipped.
int OpenOnFreePort(COscConnection& c, Inbox& inbox, int remotePort, const char* host,
                   int* ownPort) {
    // Static, so later calls go on in the same random sequence instead of seeding again.
    static std::mt19937 random(std::random_device{}());
    std::uniform_int_distribution<int> pick(20000, 60000);
    for (int attempt = 0; attempt < 50; ++attempt) {
        *ownPort = pick(random);
        // The result counts the sockets that came up. It can't tell whether the port was free:
        // with the port taken, the send socket alone still gives 1, so ReceiveOpen decides whether
        // to try again.
        const int up = c.OpenTo(Inbox::Take, &inbox, Settings(*ownPort, remotePort, host));
        if (c.ReceiveOpen() != 0) return up;
    }
    // Fifty ports failed. 0 is below what the callers assert, so the test stops there.
    return 0;
}

// Pumps until the inbox holds n datagrams or a second passed.
bool WaitFor(COscConnection& c, const Inbox& inbox, std::size_t n) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (inbox.datagrams.size() < n && std::chrono::steady_clock::now() < end)
        c.PumpReceive(20);
    return inbox.datagrams.size() >= n;
}

class OscLoopback : public ::testing::Test {
protected:
    void SetUp() override {
        // B listens on a free port; A is opened towards it, then B is pointed back at A.
        ASSERT_GE(OpenOnFreePort(b_, inboxB_, 0, "", &portB_), 1);
        // A needs B's port before it can be opened, and A's own port is known only afterwards.
        // That is why B is opened a second time, on the port it already had.
        ASSERT_EQ(2, OpenOnFreePort(a_, inboxA_, portB_, "127.0.0.1", &portA_));
        ASSERT_EQ(2, b_.OpenTo(Inbox::Take, &inboxB_, Settings(portB_, portA_, "127.0.0.1")));
    }

    COscConnection a_, b_;
    Inbox inboxA_, inboxB_;
    int portA_ = 0, portB_ = 0;
};

TEST_F(OscLoopback, DatagramsTravelBothWays) {
    const std::uint8_t hello[] = {'/', '1', 0, 0, ',', 0, 0, 0};
    EXPECT_EQ(1, a_.Send(hello, sizeof(hello)));
    ASSERT_TRUE(WaitFor(b_, inboxB_, 1));
    EXPECT_EQ(std::vector<std::uint8_t>(hello, hello + sizeof(hello)), inboxB_.datagrams[0]);
    // Counts payload bytes, here 8, and starts again from zero once read, so the second call gives
    // 0.
    EXPECT_EQ(static_cast<int>(sizeof(hello)), a_.TakeBytesSent());
    EXPECT_EQ(0, a_.TakeBytesSent());

    EXPECT_EQ(1, b_.Send(hello, 4));
    ASSERT_TRUE(WaitFor(a_, inboxA_, 1));
    EXPECT_EQ(4u, inboxA_.datagrams[0].size());
}

TEST_F(OscLoopback, LongDatagramsAreCutAndReadingGoesOn) {
    std::vector<std::uint8_t> big(5000);
    for (std::size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<std::uint8_t>(i);
    // Three sizes in a row: one that just fits, one that is too long, and a short one that shows
    // reading continues after the cut. The checks below rely on this order.
    a_.Send(big.data(), kOscReceiveBufferSize);
    a_.Send(big.data(), 5000);
    a_.Send(big.data(), 8);
    ASSERT_TRUE(WaitFor(b_, inboxB_, 3));
    EXPECT_EQ(static_cast<std::size_t>(kOscReceiveBufferSize), inboxB_.datagrams[0].size());
    ASSERT_EQ(static_cast<std::size_t>(kOscReceiveBufferSize), inboxB_.datagrams[1].size());
    EXPECT_TRUE(std::equal(inboxB_.datagrams[1].begin(), inboxB_.datagrams[1].end(), big.begin()));
    EXPECT_EQ(8u, inboxB_.datagrams[2].size());
    EXPECT_EQ(2, b_.GetSocketsUp());
}

TEST_F(OscLoopback, ASlotWithAHostAcceptsOnlyThatHost) {
    // C expects its peer at 127.0.0.2; A sends from 127.0.0.1.
    COscConnection c;
    Inbox inboxC;
    int portC = 0;
    // The result 2 means the send socket is up as well, so the later check of GetSocketsUp can
    // show that neither socket was lost.
    ASSERT_EQ(2, OpenOnFreePort(c, inboxC, portA_, "127.0.0.2", &portC));
    COscConnection toC;
    Inbox unused;
    int portToC = 0;
    ASSERT_EQ(2, OpenOnFreePort(toC, unused, portC, "127.0.0.1", &portToC));
    const std::uint8_t data[] = {'/', 0, 0, 0};
    toC.Send(data, sizeof(data));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // A refused datagram never reaches the inbox, so the wait is on the counter instead.
    while (c.RejectedCount() == 0 && std::chrono::steady_clock::now() < end)
        c.PumpReceive(20);
    EXPECT_EQ(1, c.RejectedCount());
    EXPECT_TRUE(inboxC.datagrams.empty());
    EXPECT_EQ(2, c.GetSocketsUp()) << "a rejected sender closes nothing";
}

TEST(OscConnection, EmptyHostStillReceives) {
    COscConnection c;
    Inbox inbox;
    int port = 0;
    ASSERT_EQ(1, OpenOnFreePort(c, inbox, 9001, "", &port));
    EXPECT_EQ(0, c.SendOpen()) << "no host: nothing to connect to";
    const std::uint8_t data[] = {'/', 0, 0, 0};
    COscConnection peer;
    Inbox unused;
    int peerPort = 0;
    ASSERT_EQ(2, OpenOnFreePort(peer, unused, port, "localhost", &peerPort));
    peer.Send(data, sizeof(data));
    EXPECT_TRUE(WaitFor(c, inbox, 1));
}

TEST(OscConnection, SecondSlotOnTheSamePortReceivesNothing) {
    COscConnection first, second;
    Inbox inbox;
    int port = 0;
    ASSERT_GE(OpenOnFreePort(first, inbox, 0, "", &port), 1);
    // Aims at the port that first already holds, so only the send socket can come up.
    EXPECT_EQ(1, second.OpenTo(Inbox::Take, &inbox, Settings(port, 9001, "127.0.0.1")))
        << "the send socket is up, the receive socket is not";
    EXPECT_EQ(1, first.GetSocketsUp());
}

TEST(OscConnection, UnresolvableHostSendsNothing) {
    COscConnection c;
    Inbox inbox;
    int port = 0;
    // The .invalid domain is reserved and never resolves, so 1 stands for the receive socket
    // alone.
    ASSERT_EQ(1, OpenOnFreePort(c, inbox, 9001, "no-such-host.invalid", &port));
    const std::uint8_t data[] = {'/', 0, 0, 0};
    c.Send(data, sizeof(data));
    EXPECT_EQ(1, c.Close());
    EXPECT_EQ(0, c.GetSocketsUp());
    EXPECT_EQ(0, c.Send(data, sizeof(data)));
}

}  // namespace
