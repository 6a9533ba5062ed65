/*
 * Checks how a comma-separated list of simulated devices, each TYPE or TYPE:VARIANT, is parsed,
 * and how the list from an environment variable becomes the current transport. A bad entry costs
 * only itself: it is reported through a callback while the good entries around it are kept in
 * order.
 */
#include "simdev/simulation.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace sv::sim {
namespace {

struct Parsed {
    std::vector<SimEntry> entries;
    std::vector<std::string> messages;
};

// maxEntries may not exceed 8, the size of the local array the parser fills.
Parsed Parse(const char* text, int maxEntries = 8) {
    Parsed parsed;
    SimEntry out[8];
    const int count = ParseSimulateList(
        text, out, maxEntries, [&](const char* message) { parsed.messages.emplace_back(message); });
    parsed.entries.assign(out, out + count);
    return parsed;
}

TEST(ParseSimulateList, AcceptsTypesWithOptionalVariantsAndReportsEachBadEntry) {
    struct Case {
        const char* text;
        std::vector<std::pair<int, int>> expected;  // type, variant
        std::size_t messages;
    };
    // Blanks around an entry are ignored but not within it, so "4 4" is bad. Empty pieces are
    // skipped without a message, the variant is 0 or 1, and a number too long for an int is
    // reported, not wrapped.
    const std::vector<Case> cases = {
        {"5,3,28:1", {{5, 0}, {3, 0}, {28, 1}}, 0},
        {" 5 , 3:0 ,\t30:1 ", {{5, 0}, {3, 0}, {30, 1}}, 0},
        {"", {}, 0},
        {",,5,", {{5, 0}}, 0},
        {"1,30", {{1, 0}, {30, 0}}, 0},
        {"0,31,-1,abc", {}, 4},
        {"5:2,5:,5:1x,:1,5;3", {}, 5},
        {"4 4,7", {{7, 0}}, 1},
        {"0005,99999999999999999999", {}, 2},
        {"12,foo,8:1", {{12, 0}, {8, 1}}, 1},
    };
    for (const Case& c : cases) {
        const Parsed parsed = Parse(c.text);
        ASSERT_EQ(parsed.entries.size(), c.expected.size()) << c.text;
        for (std::size_t i = 0; i < c.expected.size(); ++i) {
            EXPECT_EQ(parsed.entries[i].type, c.expected[i].first) << c.text;
            EXPECT_EQ(parsed.entries[i].variant, c.expected[i].second) << c.text;
        }
        EXPECT_EQ(parsed.messages.size(), c.messages) << c.text;
    }
}

TEST(ParseSimulateList, NamesTheBadEntryAndTheVariable) {
    const Parsed parsed = Parse("5,banana");
    ASSERT_EQ(parsed.messages.size(), 1u);
    EXPECT_NE(parsed.messages[0].find("SONVISTA_SIMULATE"), std::string::npos);
    EXPECT_NE(parsed.messages[0].find("\"banana\""), std::string::npos);
}

TEST(ParseSimulateList, KeepsNoMoreThanItHasRoomFor) {
    const Parsed parsed = Parse("1,2,3,4", 2);
    EXPECT_EQ(parsed.entries.size(), 2u);
    // Entries 3 and 4 are well formed, yet each is reported, because a device dropped for lack of
    // room must not vanish silently.
    ASSERT_EQ(parsed.messages.size(), 2u);
    EXPECT_NE(parsed.messages[0].find("\"3\""), std::string::npos);
}

TEST(ParseSimulateList, ALongGarbledEntryIsQuotedShort) {
    const std::string junk(5000, 'z');
    const Parsed parsed = Parse(junk.c_str());
    ASSERT_EQ(parsed.messages.size(), 1u);
    EXPECT_LT(parsed.messages[0].size(), 200u);
    // A null list counts as an empty one.
    EXPECT_TRUE(Parse(nullptr).entries.empty());
}

void SetVariable(const char* value) {
#ifdef _WIN32
    _putenv_s(kSimulateVariable, value);
#else
    setenv(kSimulateVariable, value, 1);
#endif
}

TEST(InstallSimulationFromEnvironment, BuildsTheNamedDevicesAndMakesThemTheTransport) {
    SetVariable("5, nonsense ,28:1");
    CSimTransport* transport = InstallSimulationFromEnvironment();
    ASSERT_NE(transport, nullptr);
    EXPECT_EQ(&DeviceTransport(), transport);
    ASSERT_EQ(transport->DeviceCount(), 2);
    EXPECT_EQ(transport->Device(0)->Type(), 5);
    // The bad middle entry leaves no gap: 28:1 becomes device 1.
    EXPECT_EQ(transport->Device(1)->Type(), 28);
    EXPECT_EQ(transport->Device(1)->Variant(), 1);
    EXPECT_EQ(transport->Device(1)->GetFamily(), Family::kUsb3);
    // Clears the global choice so that later tests do not see these devices.
    SetDeviceTransport(nullptr);
}

}  // namespace
}  // namespace sv::sim
