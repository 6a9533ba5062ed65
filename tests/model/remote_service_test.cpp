// The remote service of the model: switching the MIDI and OSC groups and single slots, the
// selections, the order in which MIDI main units and extenders are polled, and the OSC slots
// cycled by the tick. OSC slots send into a sink instead of the network.

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/text.h"
#include "engine_fixture.h"
#include "model/xml_settings_doc.h"
#include "remote/osc_remote.h"

namespace model_test {
namespace {

class DatagramSink : public COscSendSink {
public:
    void OnDatagram(const std::uint8_t* data, int length) override {
        datagrams.emplace_back(data, data + length);
    }
    // Datagrams that carry a message with this address.
    int CountAddress(const char* address) const {
        const std::size_t n = std::strlen(address) + 1;  // with its terminator
        int count = 0;
        for (const auto& d : datagrams) {
            auto it = std::search(d.begin(), d.end(), address, address + n);
            count += it != d.end() ? 1 : 0;
        }
        return count;
    }
    std::vector<std::vector<std::uint8_t>> datagrams;
};

class RemoteServiceTest : public EngineTest {
protected:
    void SetUp() override {
        Begin(4);
        for (int k = 0; k < kRemoteSlots; ++k)
            model_.OscRemoteSlot(k)->Connection().SetSendSink(&sinks_[k]);
    }
    void TearDown() override {
        model_.SetRemoteEnabled(kRemoteIndexAll, 0);
        EngineTest::TearDown();
    }
    void UseOscSlot(int k, int inUse = 1) {
        OscRemoteSettings s{};
        ASSERT_EQ(1, model_.GetOscRemoteSettings(k, &s));
        s.InUse = inUse;
        ASSERT_EQ(1, model_.SetOscRemoteSettings(k, s));
    }
    void UseMidiSlot(int k, int extenderOffset = 0) {
        MidiRemoteSettings s{};
        s.InUse = 1;
        s.ExtenderOffset = extenderOffset;
        ASSERT_EQ(1, model_.SetMidiRemoteSettings(k, s));
    }
    int SocketsUp(int oscSlot) {
        RemoteSelection sel{};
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
    const Case cases[] = {{0, 1}, {1, 1},  {6, 1},  {7, 1},  {8, 0},
                          {9, 1}, {10, 1}, {11, 0}, {-1, 0}, {99, 0}};
    for (const Case& c : cases)
        EXPECT_EQ(c.expected, model_.IsRemoteEnabled(c.index)) << c.index;
    UseOscSlot(2, 0);
    EXPECT_EQ(0, model_.IsRemoteEnabled(5));
}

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
        EXPECT_EQ(c.order, std::vector<int>(order, order + n)) << c.name;
        for (int i = 0; i < n; ++i) {
            const int offset = settings[order[i]].ExtenderOffset;
            EXPECT_EQ(offset, 8 * (order[i] - mainOf[i])) << c.name;
        }
    }
}

}  // namespace
}  // namespace model_test
