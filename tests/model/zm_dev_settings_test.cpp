// The model group of the node-mixer devices with a stand-in device object: the node pool under
// a busy mix (allocation, release, exhaustion, rebuild), the node words and their budget, type
// 8's ring of display writes, the DSP register words of model changes, and type 8's connection
// dialogue with the read-back of the device's settings and mix.

#include "model/groups/zm_dev_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <chrono>
#include <climits>
#include <cstring>
#include <deque>
#include <memory>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/preference_globals.h"
#include "fake_card_io.h"
#include "model/device_manager.h"
#include "model/level_math.h"
#include "model/user_messages.h"
#include "model_fixture.h"

namespace model_test {
namespace {

class ManualZm : public CZMDevSettings {
public:
    ManualZm() { DisablePeriodicTick(); }
    void InstallDevice(CardIOPtr device) { ReplaceDeviceObject(std::move(device), 1); }
    void EndUserActivity() { SetUserActivityCountdown(0); }
};

// The device object as the node-mixer devices offer it: node writes kept per node, a command
// queue with room for a given number of words, event words handed out on request.
class ZmFake : public FakeCardIO {
public:
    struct NodeState {
        int route = 0;
        int gain = 0;
    };
    std::vector<std::uint32_t> words;
    int room = INT_MAX;  // words the queue still takes
    std::array<NodeState, CNodePool::kNodeCount> live{};
    int nodeWrites = 0;
    int clears = 0;
    bool refuseNodes = false;
    std::deque<int> events;
    std::vector<std::array<int, 2>> loopbacks;

    int QueueCommand(std::uint32_t word) override {
        if (room <= 0) return 0;
        --room;
        words.push_back(word);
        return 1;
    }
    int SetNodeGain(std::uint16_t node, int route, int gain, int assign) override {
        if (refuseNodes || node >= CNodePool::kNodeCount) return 0;
        ++nodeWrites;
        NodeState& n = live[node];
        if (assign != 0) n.route = route;
        n.gain = gain;
        // A release names no route.
        if (route == 0 && gain == 0) n = NodeState{};
        MarkWritten();
        return 1;
    }
    int ClearNodes() override {
        ++clears;
        live.fill(NodeState{});
        return 1;
    }
    int GetDeviceEvents(int* out, int* count) override {
        int n = 0;
        while (!events.empty() && n < kEventWordsMax) {
            out[n++] = events.front();
            events.pop_front();
        }
        *count = n;
        return n != 0 ? 1 : 0;
    }
    int SetLoopback(int output, int on) override {
        loopbacks.push_back({output, on});
        return 1;
    }
    int LiveNodes() const {
        int n = 0;
        for (const NodeState& s : live)
            n += s.gain != 0 ? 1 : 0;
        return n;
    }
};

// An event word with odd parity (bit 31 is outside every field and evens it out).
int EventWord(std::uint32_t word) {
    if ((std::popcount(word) & 1) == 0) word ^= 0x80000000u;
    return static_cast<int>(word);
}
int RegisterEvent(int channel, int reg, int value) {
    return EventWord(static_cast<std::uint32_t>(channel * 38 + reg) << 16 |
                     (static_cast<std::uint32_t>(value) & 0xFFFF));
}
int MixReport(int channel, int output, int kind, int value) {
    return EventWord(0x70000000u | static_cast<std::uint32_t>(channel) << 20 |
                     static_cast<std::uint32_t>(output) << 12 |
                     static_cast<std::uint32_t>(kind) << 11 |
                     (static_cast<std::uint32_t>(value) & 0x7FF));
}

class ZmTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Questions are taken only where a test answers them; otherwise the default applies.
        SetUserQuestionsTaken(false);
        UserMessage stale;
        while (TakeUserMessage(&stale) != 0) {
        }
    }
    void TearDown() override {
        SetUserQuestionsTaken(false);
        g_AlwaysUseAppSettings = 0;
    }
    // A model of the type on a stand-in device; type 8 is taken past its connection dialogue
    // unless asked not to.
    void Begin(int type, int firmware = 0, bool connect = true) {
        model_ = std::make_unique<ManualZm>();
        ASSERT_EQ(1, model_->Init("Test Device (1)", type, 0, 0));
        LoadDefaults(*model_);
        if (firmware != 0) model_->InitTypeDefaults(type, firmware);
        auto device = std::make_unique<ZmFake>();
        fake_ = device.get();
        model_->InstallDevice(std::move(device));
        model_->EndUserActivity();
        if (type == 8 && connect) Connect();
        // What InitDevice marked goes out first.
        Flush();
        fake_->words.clear();
    }
    void Connect() {
        for (int i = 0; i < 20 && model_->WriteHoldOff() > 0; ++i)
            model_->PollDeviceEvents();
        ASSERT_EQ(0, model_->WriteHoldOff());
    }
    void Flush(std::uint32_t muteMask = 0, int fullPass = 1) {
        std::lock_guard<std::recursive_mutex> lock(model_->ModelMutex());
        model_->FlushToDevice(fullPass, muteMask);
    }
    void Set(ParamAddress a, float v) {
        std::lock_guard<std::recursive_mutex> lock(model_->ModelMutex());
        model_->SetParamByAddress(&a, v, CLIENT_ID_NONE, 0);
    }
    void SetRaw(ParamAddress a, float v) {
        model_->SetParam(model_->ResolveAddress(&a), v, kNoSlot, -1, 1);
    }
    float Get(ParamAddress a) {
        float v = -999.0f;
        model_->GetParam(&a, &v, CLIENT_ID_NONE);
        return v;
    }
    void Report(std::vector<int> words) {
        fake_->events.assign(words.begin(), words.end());
        model_->PollDeviceEvents();
    }
    // Input sends n = from..to-1 of type 9 (input n % 128 to output n / 128), each with a node;
    // a pass now and then renews the node-write budget, as the engine's passes do.
    void Fill(int from, int to) {
        for (int n = from; n < to; ++n) {
            ASSERT_EQ(1, model_->SetMatrixGain(n % 128, 0, n / 128, 0.5f, 0.0f, 0.0f)) << n;
            if (n % 300 == 299) Flush(0, 0);
        }
    }
    bool Sent(std::uint32_t word) const {
        for (std::uint32_t w : fake_->words) {
            if (w == word) return true;
        }
        return false;
    }
    int SentCount(std::uint32_t word) const {
        int n = 0;
        for (std::uint32_t w : fake_->words)
            n += w == word ? 1 : 0;
        return n;
    }

    sv::ScopedTickCount clock_{100000};
    std::unique_ptr<ManualZm> model_;
    ZmFake* fake_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// Types, limits, texts

TEST(ZmFactoryTest, TypesSevenToNineGetTheNodeMixerGroup) {
    for (int type = 1; type <= sv::kHighestManagedType; ++type) {
        const std::unique_ptr<CDevSettings> model = sv::CreateDeviceModel(type);
        ASSERT_NE(model, nullptr) << type;
        const bool group = dynamic_cast<CZMDevSettings*>(model.get()) != nullptr;
        EXPECT_EQ(group, type >= 7 && type <= 9) << type;
    }
}

TEST_F(ZmTest, NodeLimitsFollowTheTypeAndTheSpeed) {
    struct Case {
        int type;
        int rateIndex;
        int limit;
    };
    const Case cases[] = {
        {7, 1, 4096}, {7, 4, 2048}, {7, 7, 1024}, {8, 2, 4096}, {8, 5, 2048},
        {8, 8, 1024}, {9, 1, 2048}, {9, 4, 1024}, {9, 7, 512},
    };
    for (const Case& c : cases) {
        Begin(c.type);
        fake_->rateIndex = c.rateIndex;
        Tick(*model_, 3);
        EXPECT_EQ(c.limit, model_->NodeLimit()) << c.type << " at " << c.rateIndex;
    }
}

TEST_F(ZmTest, InfoTextAndNodeWarningsOnTheKTAndTheUsbModel) {
    Begin(9);
    char text[CZMDevSettings::kWarningTextMax] = "";
    Fill(0, 2038);
    EXPECT_EQ(0, model_->GetWarningText(text));
    model_->SetMatrixGain(2038 % 128, 0, 2038 / 128, 0.5f, 0.0f, 0.0f);
    ASSERT_EQ(1, model_->GetWarningText(text));
    EXPECT_STREQ("High Node Count reached!", text);
    char info[300] = "";
    ASSERT_EQ(1, model_->GetInfoText(info, sizeof(info)));
    EXPECT_STREQ("Test Device (1)\n\nActive Nodes: 2039 of 2048\n\n\n", info);

    Begin(8);
    Report({RegisterEvent(409, 0, 0x2A17), RegisterEvent(409, 4, 0x3207)});
    ASSERT_EQ(1, model_->GetInfoText(info, sizeof(info)));
    EXPECT_STREQ(
        "Test Device (1)\nSW Version: 42\nActive Nodes: 0 of 4096\nError Number: 7\n"
        "Diagnostic Results:  5, 0\n",
        info);
    EXPECT_FLOAT_EQ(23.0f, model_->GetDspLoad());
    // No line starts within 50 characters of the end.
    char small[80] = "";
    ASSERT_EQ(1, model_->GetInfoText(small, sizeof(small)));
    EXPECT_STREQ("Test Device (1)\nSW Version: 42\n", small);
}

TEST_F(ZmTest, TheConnectionCounterIsKeptOnlyInTheDevicesOwnFile) {
    Begin(8, 0, false);
    Connect();
    EXPECT_EQ(1, model_->ConnectionIndex());
    CXmlSettingsDoc doc;
    model_->SaveDeviceXml(&doc, "Dev", 0);
    EXPECT_EQ(-1, doc.GetInt("Dev", "DeviceSettings", "ConnectionIndex", -1));
    model_->SaveDeviceXml(&doc, "Dev", 1);
    EXPECT_EQ(1, doc.GetInt("Dev", "DeviceSettings", "ConnectionIndex", -1));
    doc.SetInt("Dev", "DeviceSettings", "ConnectionIndex", 32767);
    model_->LoadDeviceXml(&doc, "Dev", 0);
    EXPECT_EQ(1, model_->ConnectionIndex());
    model_->LoadDeviceXml(&doc, "Dev", 1);
    EXPECT_EQ(32767, model_->ConnectionIndex());
    // The next connection wraps the signed counter, as the device does.
    model_->InitDevice();
    fake_->words.clear();
    Connect();
    EXPECT_EQ(-32768, model_->ConnectionIndex());
    EXPECT_TRUE(Sent(kZmConnectionWord | 0x8000u));
}

// ---------------------------------------------------------------------------------------------
// The node pool

TEST_F(ZmTest, AWaitingCrosspointGetsTheNextNodeThatFrees) {
    Begin(9);
    Fill(0, 2048);
    const int writes = fake_->nodeWrites;
    // The pool is full: the crosspoint waits, nothing is sent. The engine is not asked to hand
    // it again on every pass (1): the group asks for the sends again once a node frees.
    EXPECT_EQ(1, model_->SetMatrixGain(5, 1, 3, 0.25f, 0.0f, 0.0f));
    EXPECT_EQ(CNodePool::kNodeWanted, model_->NodeOfCell(5, 1, 3));
    EXPECT_EQ(writes, fake_->nodeWrites);
    char text[CZMDevSettings::kWarningTextMax] = "";
    ASSERT_EQ(1, model_->GetWarningText(text));
    EXPECT_STREQ("Maximum Node Count reached!", text);
    // Node 700 is silenced: one zero write, then it stays assigned for three more zero calls.
    const int channel = 700 % 128;
    const int output = 700 / 128;
    ASSERT_EQ(700, model_->NodeOfCell(channel, 0, output));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(0, model_->SetMatrixGain(channel, 0, output, 0.0f, -65.0f, 0.0f));
        EXPECT_EQ(1, model_->SetMatrixGain(5, 1, 3, 0.25f, 0.0f, 0.0f));
        EXPECT_EQ(CNodePool::kNodeWanted, model_->NodeOfCell(5, 1, 3));
    }
    EXPECT_EQ(1, model_->SetMatrixGain(channel, 0, output, 0.0f, -65.0f, 0.0f));
    EXPECT_EQ(2047, model_->UsedNodes());
    // The waiting crosspoint's gain, handed again, takes the freed node.
    EXPECT_EQ(1, model_->SetMatrixGain(5, 1, 3, 0.25f, 0.0f, 0.0f));
    EXPECT_EQ(700, model_->NodeOfCell(5, 1, 3));
    EXPECT_EQ(8192, fake_->live[700].gain);
    EXPECT_EQ(3 * 512 + 256 + 5, fake_->live[700].route);
}

// Every output routed and a busy mix: more sends than nodes. The engine hands every gain, the
// pool fills, the rest wait; when sends go silent the waiting ones take their nodes; a speed
// change halves the pool and releases what lies beyond it.
class ZmBusyMixTest : public ZmTest {
protected:
    static constexpr int kOutputs = 24;

    // The cells whose send the model holds at a gain (every input to the first kOutputs
    // outputs, all at 0 dB, except those the test silenced).
    int CountCells(int wanted) const {
        int n = 0;
        for (int o = 0; o < model_->OutputCount(); ++o) {
            for (int c = 0; c < model_->InputCount(); ++c)
                n += model_->NodeOfCell(c, 0, o) == wanted ? 1 : 0;
        }
        return n;
    }
    int CountWithNode() const {
        int n = 0;
        for (int o = 0; o < model_->OutputCount(); ++o) {
            for (int k = 0; k < 2; ++k) {
                for (int c = 0; c < 200; ++c)
                    n += model_->NodeOfCell(c, k, o) < CNodePool::kNodeCount ? 1 : 0;
            }
        }
        return n;
    }
    // The device holds exactly the nodes the pool holds, each with the gain of its cell.
    void ExpectDeviceMatchesPool() {
        const CNodePool& pool = model_->Nodes();
        int inUse = 0;
        for (int n = 0; n < CNodePool::kNodeCount; ++n) {
            const CNodePool::NodeRecord& r = pool.Node(n);
            if (r.state == 0) {
                EXPECT_EQ(0, fake_->live[static_cast<std::size_t>(n)].gain) << n;
                continue;
            }
            ++inUse;
            EXPECT_LT(n, model_->NodeLimit());
            EXPECT_EQ(n, model_->NodeOfCell(r.channel, r.kind, r.output));
            EXPECT_EQ(CNodePool::CellOf(r.channel, r.kind, r.output),
                      fake_->live[static_cast<std::size_t>(n)].route)
                << n;
        }
        EXPECT_EQ(inUse, model_->UsedNodes());
    }
};

TEST_F(ZmBusyMixTest, NodesAreAllocatedReleasedAndRebuiltUnderABusyMix) {
    Begin(8);
    // Mono sources and outputs: every cell is one send of one channel to one output.
    for (int c = 0; c < model_->InputCount(); ++c)
        SetRaw(Chan(SECTION_INPUT, c, CP_STEREO), 0.0f);
    for (int o = 0; o < model_->OutputCount(); ++o) {
        SetRaw(Chan(SECTION_OUTPUT, o, CP_STEREO), 0.0f);
        SetRaw(OutputLevel(o), 0.0f);
    }
    for (int o = 0; o < kOutputs; ++o) {
        for (int c = 0; c < model_->InputCount(); ++c)
            SetRaw(Send(SECTION_INPUT, c, o), 0.0f);
    }
    Tick(*model_, 60);
    const int limit = model_->NodeLimit();
    ASSERT_EQ(4096, limit);
    EXPECT_EQ(limit, model_->UsedNodes());
    const int routed = kOutputs * model_->InputCount();
    const int wanted = CountCells(CNodePool::kNodeWanted);
    EXPECT_GT(wanted, 0);
    // Every routed send has a node or waits for one; nothing is lost silently.
    EXPECT_GE(CountWithNode() + wanted, routed);
    ExpectDeviceMatchesPool();

    // Half the sends of the first outputs go silent: their nodes free after the grace, and the
    // waiting sends take them.
    for (int o = 0; o < 8; ++o) {
        for (int c = 0; c < model_->InputCount(); c += 2)
            SetRaw(Send(SECTION_INPUT, c, o), -65.0f);
    }
    Tick(*model_, 150);
    EXPECT_EQ(0, CountCells(CNodePool::kNodeWanted));
    for (int o = 0; o < kOutputs; ++o) {
        for (int c = 0; c < model_->InputCount(); ++c) {
            const bool silent = o < 8 && (c % 2) == 0;
            const int node = model_->NodeOfCell(c, 0, o);
            if (silent) {
                EXPECT_GE(node, CNodePool::kNoNode) << c << " to " << o;
            } else {
                ASSERT_LT(node, CNodePool::kNodeCount) << c << " to " << o;
                EXPECT_NE(0, fake_->live[static_cast<std::size_t>(node)].gain);
            }
        }
    }
    ExpectDeviceMatchesPool();

    // Double speed: the pool halves; the nodes beyond it are released a step at a time.
    fake_->rateIndex = 4;
    Tick(*model_, 150);
    EXPECT_EQ(2048, model_->NodeLimit());
    EXPECT_LE(model_->UsedNodes(), 2048);
    EXPECT_FALSE(model_->Nodes().RebuildPending());
    ExpectDeviceMatchesPool();
    for (int n = 2048; n < CNodePool::kNodeCount; ++n)
        EXPECT_EQ(0, fake_->live[static_cast<std::size_t>(n)].gain) << n;
}

// ---------------------------------------------------------------------------------------------
// Node words and the ring

TEST_F(ZmTest, TheKTSendsEachChangedNodeAsRouteAndGainWords) {
    Begin(8);
    struct Case {
        float gain;
        std::uint32_t field;
    };
    // Half scale and above go coarse: 0x4000 is sent as 0x8800.
    const Case cases[] = {{0.5f, 0x8800}, {0.25f, 0x2000}, {-0.25f, 0x6000}, {1.0f, 0x9000}};
    for (const Case& c : cases) {
        fake_->words.clear();
        model_->SetMatrixGain(3, 1, 5, c.gain, 0.0f, 0.0f);
        const int node = model_->NodeOfCell(3, 1, 5);
        ASSERT_EQ(0, node);
        Flush(0, 0);
        const std::uint32_t route = (((0x2000u << 8) | 5u) << 9) | 3u | 0x100u;
        const std::uint32_t gain = (0x6000u << 16) | c.field;
        ASSERT_EQ(2u, fake_->words.size()) << c.gain;
        EXPECT_EQ(route, fake_->words[0]);
        EXPECT_EQ(gain, fake_->words[1]);
    }
    // Silencing sends the gain word of 0 and no route.
    fake_->words.clear();
    model_->SetMatrixGain(3, 1, 5, 0.0f, 0.0f, 0.0f);
    Flush(0, 0);
    ASSERT_EQ(1u, fake_->words.size());
    EXPECT_EQ(0x60000000u, fake_->words[0]);
}

TEST_F(ZmTest, NodeWordsSpreadOverPassesFromARotatingStart) {
    Begin(8);
    for (int n = 0; n < 100; ++n)
        model_->SetMatrixGain(n, 0, 0, 0.25f, -6.0f, 0.0f);
    // At most a budget of words per pass; the next pass goes on where this one stopped.
    Flush(0, 0);
    EXPECT_EQ(static_cast<std::size_t>(CZMDevSettings::kNodeWordsPerPass), fake_->words.size());
    EXPECT_EQ(CZMDevSettings::kNodeWordsPerPass / 2, model_->SenderPosition());
    // A full queue stops the walk at its node, which is sent first on the next pass.
    fake_->room = 3;
    Flush(0, 0);
    ASSERT_EQ(static_cast<std::size_t>(CZMDevSettings::kNodeWordsPerPass + 3), fake_->words.size());
    EXPECT_EQ(CZMDevSettings::kNodeWordsPerPass / 2 + 1, model_->SenderPosition());
    fake_->room = INT_MAX;
    std::vector<int> gainWords(100, 0);
    for (int pass = 0; pass < 20; ++pass)
        Flush(0, 0);
    for (std::uint32_t w : fake_->words) {
        if ((w >> 16) >= 0x6000 && (w >> 16) < 0x7000) ++gainWords[(w >> 16) - 0x6000];
    }
    for (int n = 0; n < 100; ++n)
        EXPECT_EQ(1, gainWords[static_cast<std::size_t>(n)]) << n;
    // Only then was the ring drained: one level and one pan word per input send.
    EXPECT_EQ(model_->RingWriteIndex(), model_->RingReadIndex());
    EXPECT_TRUE(Sent(0x70000000u | 7u << 20 | (static_cast<std::uint32_t>(-60) & 0x7FF)));
    EXPECT_TRUE(Sent(0x70000800u | 7u << 20));
}

TEST_F(ZmTest, TheRingKeepsUnreadEntriesAndBothSidesWrapAtEightThousand) {
    Begin(8);
    // Each node write of an input send adds one entry; the gain toggles so each call writes.
    // The queue takes nothing meanwhile, so the ring is not drained, and a pass now and then
    // renews the node-write budget.
    fake_->room = 0;
    const auto write = [&](int i) {
        ASSERT_EQ(1, model_->SetMatrixGain(1, 0, 2, (i & 1) != 0 ? 0.5f : 0.25f,
                                           static_cast<float>(i % 60) / 10.0f, 0.0f))
            << i;
        if (i % 300 == 299) Flush(0, 0);
    };
    for (int i = 0; i < CZMDevSettings::kRingSize - 1; ++i)
        write(i);
    EXPECT_EQ(CZMDevSettings::kRingSize - 1, model_->RingWriteIndex());
    EXPECT_EQ(0, model_->RingDropped());
    // Full: the newest entry is dropped and counted, the unread ones stay.
    model_->SetMatrixGain(1, 0, 2, 0.5f, 0.0f, 0.0f);
    EXPECT_EQ(CZMDevSettings::kRingSize - 1, model_->RingWriteIndex());
    EXPECT_EQ(1, model_->RingDropped());
    EXPECT_EQ(static_cast<std::int16_t>(7998 % 60), model_->RingAt(7999).level);
    fake_->room = INT_MAX;
    // Drain it: the reader reaches 7999, and the writer then continues at entry 0.
    for (int pass = 0; pass < 2000 && model_->RingReadIndex() != model_->RingWriteIndex(); ++pass)
        Flush(0, 0);
    EXPECT_EQ(CZMDevSettings::kRingSize - 1, model_->RingReadIndex());
    model_->SetMatrixGain(1, 0, 2, 0.25f, 2.0f, 0.0f);
    EXPECT_EQ(0, model_->RingWriteIndex());
    fake_->words.clear();
    Flush(0, 0);
    EXPECT_EQ(0, model_->RingReadIndex());
    // The level word of entry 0 (2.0 dB) went out, after the node words.
    EXPECT_TRUE(Sent(0x70000000u | 1u << 20 | 2u << 12 | 20u));
}

// ---------------------------------------------------------------------------------------------
// DSP register words

struct WordCase {
    int type;
    int firmware;
    ParamAddress address;
    float value;
    std::vector<std::uint32_t> words;  // empty: nothing is sent
};

// Type 8's outputs are channels 196 and up.
std::uint32_t Out8(int o, int reg) {
    return static_cast<std::uint32_t>(196 + o) * 38 + static_cast<std::uint32_t>(reg);
}

const WordCase kWordCases[] = {
    {8, 0, Chan(SECTION_INPUT, 0, CP_CHAN_GAIN), 30.0f, {(5u << 16) | 300}},
    // The input controls exist on the KT's first two inputs only, never on the MADI card.
    {8, 0, Chan(SECTION_INPUT, 2, CP_CHAN_GAIN), 30.0f, {}},
    {7, 0, Chan(SECTION_INPUT, 0, CP_PHANTOM), 1.0f, {}},
    {7, 0, Chan(SECTION_INPUT, 3, CP_CHAN_MUTE), 1.0f, {((3u * 38) << 16) | 1}},
    {8, 0, Chan(SECTION_INPUT, 4, CP_STEREO), 0.0f, {((4u * 38 + 2) << 16), ((5u * 38 + 2) << 16)}},
    {8, 0, Chan(SECTION_INPUT, 6, 30), -4.5f, {((6u * 38 + 18) << 16) | 0xFFD3}},
    {8, 0, Chan(SECTION_OUTPUT, 2, CP_REV_RETURN), -12.0f, {(Out8(2, 3) << 16) | 0xFF88}},
    {8, 0, Chan(SECTION_OUTPUT, 4, 24), 120.0f, {(Out8(4, 11) << 16) | 120}},
    {7,
     0,
     Chan(SECTION_OUTPUT, 0, CP_STEREO),
     0.0f,
     {((194u * 38 + 4) << 16), ((195u * 38 + 4) << 16)}},
    // The KT's own output cells: level, balance and the mute with the engine's bit.
    {8, 0, OutputLevel(3), -10.0f, {(Out8(3, 0) << 16) | 0xFF9C}},
    {8, 0, OutputLevel(3, XP_PAN), 0.5f, {(Out8(3, 1) << 16) | 50}},
    {8, 0, Chan(SECTION_OUTPUT, 5, CP_CHAN_MUTE), 1.0f, {(Out8(5, 2) << 16) | 1}},
    {8, 0, Global(53), 2.5f, {((0x3B60u + 9) << 16) | 25}},
    {8, 0, Global(GP_MAIN_CHANNEL), 4.0f, {((0x3B60u + 0x98) << 16) | 2}},
    {7, 0, Global(GP_MAIN_CHANNEL), 4.0f, {}},
    // The extended reverb list from firmware 36 on; below it the model's numbers.
    {8, 40, Global(GP_ALGORITHM), 5.0f, {((0x3B60u + 1) << 16) | 13}},
    {8, 40, Global(GP_ALGORITHM), 6.0f, {((0x3B60u + 1) << 16) | 14}},
    {8, 35, Global(GP_ALGORITHM), 5.0f, {((0x3B60u + 1) << 16) | 5}},
    {8, 40, Global(62), 3.0f, {((0x3B60u + 0x2A) << 16) | 3}},
    {7, 24, Global(63), -6.0f, {((0x3B60u + 0x2B) << 16) | 0xFFC4}},
    {7, 23, Global(63), -6.0f, {((0x3B60u + 0x2A) << 16) | 0xFFC4}},
    {9, 0, Global(53), 2.5f, {}},
    {9, 0, Chan(SECTION_INPUT, 4, CP_STEREO), 0.0f, {}},
};

// One test per case: each builds a whole type 8 model, which takes seconds under the sanitizers.
class ZmWordTest : public ZmTest, public ::testing::WithParamInterface<WordCase> {};

TEST_P(ZmWordTest, ModelChangesBecomeTheirRegisterWords) {
    const WordCase& c = GetParam();
    Begin(c.type, c.firmware);
    SetRaw(c.address, c.value);
    Flush();
    std::vector<std::uint32_t> got;
    for (std::uint32_t w : fake_->words) {
        // Only register words of channels and globals; node and ring words aside.
        if ((w >> 16) < 0x3E00) got.push_back(w);
    }
    EXPECT_EQ(c.words, got) << "type " << c.type << " param " << int{c.address.Param} << " kind "
                            << int{c.address.Kind};
    // Sent once: the flag is cleared when its word was taken.
    fake_->words.clear();
    Flush();
    for (std::uint32_t w : fake_->words)
        EXPECT_GE(w >> 16, 0x3E00u) << std::hex << w;
}

INSTANTIATE_TEST_SUITE_P(Cases, ZmWordTest, ::testing::ValuesIn(kWordCases));

TEST_F(ZmTest, ARefusedWordIsSentAgainOnTheNextPass) {
    Begin(8);
    SetRaw(Chan(SECTION_INPUT, 0, CP_CHAN_MUTE), 1.0f);
    SetRaw(Chan(SECTION_INPUT, 1, CP_CHAN_MUTE), 1.0f);
    fake_->room = 1;
    Flush();
    ASSERT_EQ(1u, fake_->words.size());
    EXPECT_EQ(1u, fake_->words[0]);
    fake_->room = INT_MAX;
    fake_->words.clear();
    Flush();
    EXPECT_TRUE(Sent(((38u) << 16) | 1));
    EXPECT_FALSE(Sent(1u));
}

TEST_F(ZmTest, TheCueWordCarriesCueMonitorAndMonoMain) {
    Begin(8);
    SetRaw(Global(GP_MAIN_CHANNEL), 0.0f);
    SetRaw(Global(GP_CUE_CHANNEL), 3.0f);
    Flush();
    EXPECT_TRUE(Sent(kZmCueWord | 0x0300));
    fake_->words.clear();
    SetRaw(Global(GP_MONO_MAIN_OUT), 1.0f);
    Flush();
    EXPECT_TRUE(Sent(kZmMonoCueWord | 0x0300));
    fake_->words.clear();
    SetRaw(Global(GP_CUE_CHANNEL), -1.0f);
    Flush();
    EXPECT_TRUE(Sent(kZmMonoCueWord | 0xFFFF));
}

TEST_F(ZmTest, TheReverbBusHearsEverySourceAndReturnsToEveryPair) {
    Begin(9);
    for (int c : {2, 3})
        SetRaw(Chan(SECTION_INPUT, c, CP_STEREO), 0.0f);
    for (int c : {6, 7})
        SetRaw(Chan(SECTION_PLAYBACK, c, CP_STEREO), 0.0f);
    SetRaw(Chan(SECTION_INPUT, 2, CP_REV_SEND), 0.0f);
    SetRaw(Chan(SECTION_PLAYBACK, 6, CP_REV_SEND), -6.0f);
    SetRaw(Chan(SECTION_PLAYBACK, 6, CP_PHASE_INVERT), 1.0f);
    SetRaw(Chan(SECTION_OUTPUT, 0, CP_REV_RETURN), 0.0f);
    SetRaw(Chan(SECTION_OUTPUT, 0, CP_STEREO), 1.0f);
    Flush();
    const auto gainOf = [&](int channel, int kind, int output) {
        const int node = model_->NodeOfCell(channel, kind, output);
        return node < CNodePool::kNodeCount ? fake_->live[static_cast<std::size_t>(node)].gain : 0;
    };
    // A mono source sends 0.71 of its send to both bus inputs (outputs 198 and 199)...
    EXPECT_EQ(RoundAwayFromZero(0.71 * 32768.0), gainOf(2, 0, 198));
    EXPECT_EQ(RoundAwayFromZero(0.71 * 32768.0), gainOf(2, 0, 199));
    EXPECT_EQ(-RoundAwayFromZero(0.71f * DbToGain(-6.0f) * 32768.0), gainOf(6, 1, 198));
    // ...and the return pair (inputs 196 and 197, beyond the model's inputs) reaches output
    // pair 0 left to left, right to right.
    EXPECT_EQ(32768, gainOf(196, 0, 0));
    EXPECT_EQ(32768, gainOf(197, 0, 1));
    EXPECT_EQ(0, gainOf(197, 0, 0));
    EXPECT_EQ(32768, static_cast<int>(fake_->Gain(2, 0, 198) * 32768.0));
}

// ---------------------------------------------------------------------------------------------
// The connection dialogue and the read-back of type 8

TEST_F(ZmTest, WithNothingToCompareTheKTTakesTheModelsStateUnasked) {
    Begin(8, 0, false);
    SetUserQuestionsTaken(true);
    const int clears = fake_->clears;
    for (int i = 0; i < 13; ++i)
        model_->PollDeviceEvents();
    EXPECT_EQ(1, model_->WriteHoldOff());
    EXPECT_TRUE(Sent(kZmConnectionWord | 1));
    EXPECT_FALSE(Sent(kZmKeepModelWord));
    model_->PollDeviceEvents();
    EXPECT_EQ(0, model_->WriteHoldOff());
    EXPECT_TRUE(Sent(kZmKeepModelWord));
    EXPECT_EQ(100, model_->SendCountdown());
    EXPECT_EQ(clears + 1, fake_->clears);
    UserMessage q;
    EXPECT_EQ(0, TakeUserMessage(&q));
}

TEST_F(ZmTest, ChoosingTheDevicesSettingsTakesThemIntoTheModel) {
    Begin(8, 0, false);
    SetUserQuestionsTaken(true);
    for (int i = 0; i < 10; ++i)
        model_->PollDeviceEvents();
    // The device says it holds settings of its own (state 2).
    Report({RegisterEvent(409, 3, 2 << 14)});
    while (model_->WriteHoldOff() > 1)
        model_->PollDeviceEvents();
    model_->PollDeviceEvents();
    UserMessage q;
    ASSERT_EQ(1, TakeUserMessage(&q));
    EXPECT_STREQ("Connect to Brisanta", q.caption);
    EXPECT_EQ(0, std::strncmp(q.text, "Changes detected - Channel and FX settings", 42));
    // Unanswered, nothing is written and the hold-off stays.
    for (int i = 0; i < 5; ++i)
        model_->PollDeviceEvents();
    EXPECT_EQ(1, model_->WriteHoldOff());
    AnswerUserQuestion(q.question, 0);
    model_->PollDeviceEvents();
    EXPECT_TRUE(Sent(kZmSettingsReportWord));
    EXPECT_EQ(CZMDevSettings::kPhaseSettingsChosen, model_->ReadBackPhase());
    EXPECT_EQ(179, model_->WriteHoldOff());
    // The device's settings come in and are stored.
    Report({RegisterEvent(3, 30, 40), RegisterEvent(196 + 2, 3, -120), RegisterEvent(400, 9, 25),
            RegisterEvent(196 + 4, 0, -200), RegisterEvent(196 + 5, 0, -300)});
    EXPECT_FLOAT_EQ(4.0f, Get(Chan(SECTION_INPUT, 3, 45)));
    EXPECT_FLOAT_EQ(-12.0f, Get(Chan(SECTION_OUTPUT, 2, CP_REV_RETURN)));
    EXPECT_FLOAT_EQ(2.5f, Get(Global(53)));
    EXPECT_FLOAT_EQ(-20.0f, Get(OutputLevel(4)));
    // The right side of a stereo output is not taken: the pair's level is its left side's.
    EXPECT_NE(-30.0f, Get(OutputLevel(5)));
    fake_->words.clear();
    while (model_->WriteHoldOff() > 0)
        model_->PollDeviceEvents();
    EXPECT_TRUE(Sent(kZmKeepModelWord));
    EXPECT_EQ(CZMDevSettings::kPhaseNone, model_->ReadBackPhase());
    // What the model now holds goes to the device.
    Flush();
    EXPECT_TRUE(Sent(((3u * 38 + 30) << 16) | 40));
}

TEST_F(ZmTest, ChoosingTheDevicesMixReadsItBackIntoTheSends) {
    Begin(8, 0, false);
    SetUserQuestionsTaken(true);
    Set(Send(SECTION_INPUT, 0, 0), -3.0f);  // a user change: the mix is asked about too
    while (model_->WriteHoldOff() > 1)
        model_->PollDeviceEvents();
    model_->PollDeviceEvents();
    UserMessage q;
    ASSERT_EQ(1, TakeUserMessage(&q));
    EXPECT_NE(nullptr, std::strstr(q.text, "Mix Settings can be estimated only."));
    AnswerUserQuestion(q.question, 0);
    model_->PollDeviceEvents();
    EXPECT_EQ(CZMDevSettings::kPhaseMixChosen, model_->ReadBackPhase());
    while (model_->WriteHoldOff() > 1)
        model_->PollDeviceEvents();
    model_->PollDeviceEvents();
    EXPECT_TRUE(Sent(kZmMixReportWord));
    EXPECT_EQ(CZMDevSettings::kPhaseMixRequested, model_->ReadBackPhase());
    EXPECT_EQ(999, model_->WriteHoldOff());
    // Mono input 4 to output 2 at -12 dB, pan -0.5; the stereo pair 6/7 to output 0 with its
    // right channel 6 dB down; reports that reach past the table are ignored.
    SetRaw(Chan(SECTION_INPUT, 4, CP_STEREO), 0.0f);
    SetRaw(Chan(SECTION_INPUT, 5, CP_STEREO), 0.0f);
    Report({MixReport(4, 2, 0, -120), MixReport(4, 2, 1, -50), MixReport(6, 0, 0, 0),
            MixReport(7, 0, 0, -60), MixReport(6, 0, 1, 0), MixReport(7, 0, 1, 0),
            MixReport(250, 3, 0, 10), MixReport(9, 199, 1, 33), RegisterEvent(420, 37, 5),
            RegisterEvent(415, 0, 5)});
    EXPECT_EQ(-120, static_cast<std::int16_t>(model_->DeviceGain(4, 4)));
    EXPECT_EQ(33, static_cast<std::int16_t>(model_->DeviceGain(399, 9)));
    EXPECT_EQ(CZMDevSettings::kNotReported, model_->DeviceGain(6, 250));
    // An even-parity word is noise; the end marker (output 200) starts the countdown.
    Report({static_cast<int>(0x70000000u | 5u << 20 | 1u << 12 | 6u), MixReport(0, 200, 0, 0)});
    EXPECT_EQ(CZMDevSettings::kNotReported, model_->DeviceGain(2, 5));
    EXPECT_EQ(1, model_->WriteHoldOff());
    model_->PollDeviceEvents();
    EXPECT_EQ(0, model_->WriteHoldOff());
    EXPECT_FLOAT_EQ(-12.0f, Get(Send(SECTION_INPUT, 4, 2)));
    EXPECT_FLOAT_EQ(-0.5f, Get(Send(SECTION_INPUT, 4, 2, XP_PAN)));
    EXPECT_FLOAT_EQ(0.0f, Get(Send(SECTION_INPUT, 6, 0)));
    EXPECT_NEAR(-0.5f, Get(Send(SECTION_INPUT, 6, 0, XP_PAN)), 0.01f);
    EXPECT_TRUE(Sent(kZmKeepModelWord));
}

TEST_F(ZmTest, AStrayEndOfMixDoesNotStartTheDialogueAgain) {
    Begin(8);
    Report({MixReport(0, 255, 0, 0)});
    EXPECT_EQ(0, model_->WriteHoldOff());
}

TEST_F(ZmTest, DeviceEchoesAreIgnoredWhileTheSendCountdownRuns) {
    Begin(8);
    ASSERT_GT(model_->SendCountdown(), 0);
    Report({RegisterEvent(3, 30, 40)});
    EXPECT_FLOAT_EQ(1.0f, Get(Chan(SECTION_INPUT, 3, 45)));
    while (model_->SendCountdown() > 0)
        Flush(0, 0);
    Report({RegisterEvent(3, 30, 40)});
    EXPECT_FLOAT_EQ(4.0f, Get(Chan(SECTION_INPUT, 3, 45)));
}

// Every address the device could name, with the extreme values: each word is checked against
// the table it indexes (under the sanitizers an index past one fails the run), and none of them
// starts the connection dialogue again.
// One test per extreme value: each sweep takes seconds under the sanitizers.
class ZmSweepTest : public ZmTest, public ::testing::WithParamInterface<int> {};

TEST_P(ZmSweepTest, EveryReportedAddressAndValueStaysInsideTheTables) {
    Begin(8);
    while (model_->SendCountdown() > 0)
        Flush(0, 0);
    const int value = GetParam();
    for (int address = 0; address < 0x8000; address += 256) {
        std::vector<int> words;
        for (int a = address; a < address + 256; ++a)
            words.push_back(EventWord(static_cast<std::uint32_t>(a) << 16 |
                                      (static_cast<std::uint32_t>(value) & 0xFFFF)));
        Report(words);
    }
    EXPECT_EQ(0, model_->WriteHoldOff());
    EXPECT_EQ(CZMDevSettings::kPhaseNone, model_->ReadBackPhase());
}

INSTANTIATE_TEST_SUITE_P(ExtremeValues, ZmSweepTest, ::testing::Values(-32768, 0x7FFF));

// With the model's own periodic tick: the tick asks, the GUI thread answers while the tick runs
// on, and the answer reaches the tick (under ThreadSanitizer, free of races).
class TickedZm : public CZMDevSettings {
public:
    void InstallDevice(CardIOPtr device) { ReplaceDeviceObject(std::move(device), 1); }
};

TEST(ZmThreadTest, TheGuiThreadAnswersTheQuestionOfARunningTick) {
    SetUserQuestionsTaken(true);
    auto model = std::make_unique<TickedZm>();
    ASSERT_EQ(1, model->Init("Test Device (1)", 8, 0, 0));
    auto device = std::make_unique<ZmFake>();
    ZmFake* fake = device.get();
    fake->events.push_back(RegisterEvent(409, 3, 2 << 14));
    {
        std::lock_guard<std::recursive_mutex> lock(model->ModelMutex());
        model->InstallDevice(std::move(device));
    }
    UserMessage q;
    bool asked = false;
    for (int i = 0; i < 500 && !asked; ++i) {
        asked = TakeUserMessage(&q) == 1;
        if (!asked) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_TRUE(asked);
    AnswerUserQuestion(q.question, 1);
    int holdOff = 1;
    for (int i = 0; i < 500 && holdOff != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::lock_guard<std::recursive_mutex> lock(model->ModelMutex());
        holdOff = model->WriteHoldOff();
    }
    EXPECT_EQ(0, holdOff);
    model->StopDeviceTick();
    EXPECT_NE(std::find(fake->words.begin(), fake->words.end(), kZmKeepModelWord),
              fake->words.end());
    SetUserQuestionsTaken(false);
}

}  // namespace
}  // namespace model_test
