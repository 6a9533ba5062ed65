/*
 * Checks the lookup tables behind g_DeviceTypeInfo, which answer questions about a device model
 * from its type number. Nearly every test holds a local table of inputs and expected answers,
 * loops over it and prints the inputs with a failure. Rows are numbered 0 for inputs, 1 for
 * playbacks and 2 for outputs, and a rate index divided by 3 gives the speed. Some tests combine
 * lookups instead: names are resolved back to types, the two channel maps are run against each
 * other, and counts, sizes and existence must agree. The expected tables depend on one another, so
 * a changed channel layout usually has to be changed in several of them.
 */
#include "device/device_type_info.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Known types run from 1 to 30 without gaps. Tests that want an unknown type step just outside
// this range, to 0 or 31, or use negative and very large values.
constexpr int kFirstType = 1;
constexpr int kLastType = 30;
constexpr int kRates = 9;
// Exclusive limit of the channel numbers that the pair maps cover. Channel 111 is a legal argument
// that may simply be unmapped, while 112 is refused as out of range.
constexpr int kMappedChannelEnd = 112;
const std::vector<int> kAllRows = {0, 1, 2};

// One rate index per speed; the other rates of a speed are covered by the loops over 0..8.
constexpr int kSingle = 1;
constexpr int kDouble = 3;
constexpr int kQuad = 6;

// An empty list gives false. The main output test relies on this for types 9 and 30, whose list is
// empty when the alternative flag is 0.
bool Contains(const std::vector<int>& values, int value) {
    return std::find(values.begin(), values.end(), value) != values.end();
}

// These types have no pair map: mixer to driver answers -1, while driver to mixer returns its
// argument. Tests that need a real mapping in both directions must leave them out. Type 21 is not
// in the set although its name contains MADI, because its channels are mapped in pairs.
bool IsMadiType(int type) {
    return type == 7 || type == 8 || type == 9 || type == 30;
}

// Fetches a name that must exist. A refused lookup records a failure but the function still
// returns, with an empty string because the buffer starts zeroed. EXPECT is needed here, since the
// ASSERT macros only work in functions returning void.
std::string TypeName(int type, int variant) {
    char name[kTypeNameMax] = {};
    EXPECT_EQ(1, g_DeviceTypeInfo.GetTypeName(type, name, variant)) << type << "/" << variant;
    return name;
}

// ---------------------------------------------------------------------------------------------
// Names

TEST(DeviceTypeNames, GiveEachVariant) {
    // The position in names is the variant number, so each row needs all four entries even where
    // they repeat.
    struct Case {
        int type;
        std::array<const char*, 4> names;
    };
    // Variant 0 is the spaced name and variant 1 the same name without spaces. Variants 2 and 3
    // differ from each other only for some models: type 11 gives "ZNTXe Kestrane" and
    // "ZNTXeKestrane", but type 1 gives "Brisanta610" for both.
    const Case cases[] = {
        {1, {"Brisanta 610", "Brisanta610", "Brisanta610", "Brisanta610"}},
        {5, {"Pocketra", "Pocketra", "Pocketra", "Pocketra"}},
        {7, {"ZNTXe MADI VX", "ZNTXeMADIVX", "ZNTXeMADIVX", "ZNTXeMADIVX"}},
        {11, {"ZNTX Kestrane", "ZNTXKestrane", "ZNTXe Kestrane", "ZNTXeKestrane"}},
        {17, {"ZNTX 4432", "ZNTX4432", "ZNTX4432", "ZNTX4432"}},
        {19, {"ZNTX AES", "ZNTXAES", "ZNTXe AES", "ZNTXeAES"}},
        {21, {"ZNTXe MADI", "ZNTXeMADI", "ZNTXeMADI", "ZNTXeMADI"}},
        {25, {"ZNTX Trivo", "ZNTXTrivo", "ZNTXe Trivo", "ZNTXeTrivo"}},
        {28, {"Brisanta QX+", "BrisantaQX+", "BrisantaQX+", "BrisantaQX+"}},
        {30, {"AVB Unit", "AVBUnit", "AVBUnit", "AVBUnit"}},
    };
    for (const Case& c : cases) {
        for (int variant = 0; variant < 4; ++variant) {
            // One side is a std::string, so this compares the text and not the pointers.
            EXPECT_EQ(c.names[static_cast<std::size_t>(variant)], TypeName(c.type, variant))
                << "type " << c.type << " variant " << variant;
        }
    }
}

TEST(DeviceTypeNames, RefuseUnknownTypesAndVariantsWithoutTouchingTheBuffer) {
    struct Case {
        int type;
        int variant;
    };
    // The first four cases have a bad type and the last two a bad variant with a good type, so
    // either argument alone must be enough for a refusal.
    const Case cases[] = {{0, 0}, {31, 0}, {-1, 1}, {INT_MIN, 0}, {1, -1}, {1, 4}};
    for (const Case& c : cases) {
        // The buffer is filled afresh for each case, so a write made by one refused call can't
        // hide behind an earlier one.
        char name[kTypeNameMax] = "untouched";
        EXPECT_EQ(0, g_DeviceTypeInfo.GetTypeName(c.type, name, c.variant))
            << c.type << "/" << c.variant;
        EXPECT_STREQ("untouched", name);
    }
    // Type and variant are valid here, so the null buffer alone must cause the 0.
    EXPECT_EQ(0, g_DeviceTypeInfo.GetTypeName(1, nullptr, 0));
}

TEST(DeviceTypeNames, CopyNoMoreThanTheBufferHolds) {
    // The size counts the terminator. Size 6 leaves room for five characters, "Brisa", and size 13
    // is the exact fit for the twelve characters of "Brisanta 610". A shortened copy still counts
    // as success; only size 0, where not even the terminator fits, returns 0.
    struct Case {
        std::size_t size;
        int result;
        const char* expected;
    };
    const Case cases[] = {
        {0, 0, "########"},  // nothing written at all
        {1, 1, ""},
        {6, 1, "Brisa"},
        {13, 1, "Brisanta 610"},
    };
    for (const Case& c : cases) {
        char name[16];
        std::memset(name, '#', sizeof(name));
        // With size 0 nothing is written, so the test needs its own terminator for the string
        // comparison to stop. It comes after eight marks, which is why that case expects
        // "########".
        name[8] = '\0';
        EXPECT_EQ(c.result, g_DeviceTypeInfo.GetTypeName(1, name, 0, c.size)) << c.size;
        EXPECT_STREQ(c.expected, name) << c.size;
        // Beyond the given size the buffer stays as it was.
        for (std::size_t i = std::max<std::size_t>(c.size, 9); i < sizeof(name); ++i) {
            // The scan starts at index 9 at the earliest, because index 8 holds the terminator set
            // above and not a mark. For size 13 it covers indexes 13 to 15.
            EXPECT_EQ('#', name[i]) << c.size << " at " << i;
        }
    }
}

TEST(DeviceTypeFromName, EveryNameLeadsBackToATypeWithTheSameKey) {
    for (int type = kFirstType; type <= kLastType; ++type) {
        // Types sharing their names resolve to the first of them.
        int expected = type;
        // Type 17, for example, is named "ZNTX 4432" like type 15, so its name can't tell the two
        // apart and the lookup answers 15.
        if (type >= 15 && type <= 18) expected = 15;
        if (type >= 23 && type <= 26) expected = 23;
        for (int variant = 0; variant < 4; ++variant) {
            const std::string name = TypeName(type, variant);
            const int found = g_DeviceTypeInfo.GetTypeFromName(name.c_str());
            EXPECT_EQ(expected, found) << "\"" << name << "\"";
            // The name without spaces serves as the key. It must match even where the found type
            // is a different number, which shows that the types merged above really share their
            // names. If nothing was found, TypeName records a further failure for type 0.
            EXPECT_EQ(TypeName(type, 1), TypeName(found, 1)) << "\"" << name << "\"";
        }
    }
}

TEST(DeviceTypeFromName, FindsTheModelInsideLongerText) {
    struct Case {
        const char* text;
        int type;
    };
    // A number in brackets after the model must not prevent a match, but part of a model name is
    // not enough: "Brisanta" alone gives 0. A result of 0 can't be confused with a model, as known
    // types start at 1.
    const Case cases[] = {
        // Longer model names win over the shorter ones they contain.
        {"Brisanta QRX (1)", 6},
        {"BrisantaQRX", 6},
        {"Brisanta QR (2)", 3},
        {"Pocketra Pro", 27},
        {"Pocketra (1)", 5},
        {"BrisantaQX+", 28},
        {"Brisanta QX+ (2)", 28},
        {"Brisanta QX", 4},
        {"ZNTXeMADIVX", 7},
        {"ZNTXe MADI (1)", 21},
        {"ZNTXMADI", 20},
        {"ZNTXe Kestrane (3)", 11},
        {"Lumbrix Pro", 29},
        {"Lumbrix USB", 9},
        // Names compare exactly.
        {"brisanta 610", 0},
        {"Brisanta", 0},
        {"", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.type, g_DeviceTypeInfo.GetTypeFromName(c.text)) << "\"" << c.text << "\"";
    }
    EXPECT_EQ(0, g_DeviceTypeInfo.GetTypeFromName(nullptr));
}

// ---------------------------------------------------------------------------------------------
// Effects processor

TEST(DeviceTypeFx, OnlyTheTypesWithReverbAndEcho) {
    // This list is the complete set. The loop below runs from -1 to 32, so a known type left out
    // of it, or an unknown type, must answer 0.
    const std::vector<int> fxTypes = {4, 5, 6, 7, 8, 10, 27, 28, 29};
    for (int type = -1; type <= kLastType + 2; ++type) {
        EXPECT_EQ(Contains(fxTypes, type) ? 1 : 0, g_DeviceTypeInfo.HasFx(type)) << type;
    }
}

// ---------------------------------------------------------------------------------------------
// Row sizes and channel counts

TEST(DeviceTypeCounts, RowSizeAndCountPerSpeed) {
    // Each row stands for every combination of its types and rows. The size is one number for all
    // speeds, while counts is indexed by speed.
    struct Case {
        std::vector<int> types;
        std::vector<int> rows;
        int size;
        std::array<int, 3> counts;  // single, double, quad
    };
    // The size can be larger than the count at single speed: type 12 has inputs of size 26 but a
    // count of 18. Arrays must be sized by the first number, since a mapped channel can lie at or
    // above the count. Types 11 to 14 have no channels at quad speed, hence their zeros.
    const Case cases[] = {
        {{1}, kAllRows, 28, {28, 20, 12}},
        {{2}, kAllRows, 18, {18, 14, 10}},
        {{3, 6}, kAllRows, 18, {18, 14, 12}},
        {{4, 10}, kAllRows, 30, {30, 22, 18}},
        {{5}, {0}, 10, {10, 6, 4}},
        {{5}, {1, 2}, 12, {12, 8, 6}},
        {{11}, {0, 1}, 26, {26, 14, 0}},
        {{11}, {2}, 28, {28, 16, 0}},
        {{12}, {0, 1}, 26, {18, 14, 0}},
        {{12}, {2}, 28, {20, 16, 0}},
        {{13}, {0, 2}, 10, {6, 6, 0}},
        {{13}, {1}, 20, {12, 12, 0}},
        {{14}, kAllRows, 26, {26, 14, 0}},
        {{15}, kAllRows, 16, {12, 8, 4}},
        {{16}, {0}, 16, {16, 12, 8}},
        {{16}, {1, 2}, 16, {12, 8, 4}},
        {{17}, {0}, 16, {12, 8, 4}},
        {{17}, {1, 2}, 16, {16, 12, 8}},
        {{18}, kAllRows, 16, {16, 12, 8}},
        {{19}, kAllRows, 16, {16, 16, 16}},
        {{20, 21}, kAllRows, 64, {64, 32, 16}},
        {{22}, kAllRows, 36, {36, 20, 12}},
        {{23, 25}, {0}, 20, {14, 10, 8}},
        {{24, 26}, {0}, 20, {18, 16, 12}},
        {{23, 24}, {1, 2}, 20, {16, 12, 10}},
        {{25, 26}, {1, 2}, 20, {20, 16, 14}},
        {{27}, kAllRows, 12, {12, 8, 6}},
        {{28}, kAllRows, 94, {94, 54, 34}},
        {{29}, {0}, 68, {68, 36, 18}},
        {{29}, {1, 2}, 68, {68, 36, 20}},
        // MADI types
        {{7}, {0}, 194, {194, 98, 50}},
        {{7}, {1, 2}, 196, {196, 100, 52}},
        {{8}, {0}, 196, {196, 100, 52}},
        {{8}, {1, 2}, 198, {198, 102, 54}},
        {{9, 30}, kAllRows, 128, {128, 64, 32}},
        // Unknown types have the 64-channel layout.
        {{0, 31, -3, 1000}, kAllRows, 64, {64, 32, 16}},
    };
    for (const Case& c : cases) {
        for (int type : c.types) {
            for (int row : c.rows) {
                EXPECT_EQ(c.size, g_DeviceTypeInfo.GetMaxChannels(type, row)) << type << "/" << row;
                for (int rate = 0; rate < kRates; ++rate) {
                    // All three rates of a speed must give the same count, so rates 3, 4 and 5 are
                    // each compared with counts[1].
                    EXPECT_EQ(c.counts[static_cast<std::size_t>(rate / 3)],
                              g_DeviceTypeInfo.GetChannelCount(type, row, rate))
                        << "type " << type << " row " << row << " rate " << rate;
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Mapping between mixer and driver channels

TEST(DeviceTypeChannelMap, HardwareChannelOfMixerChannel) {
    // The fields follow the argument order of GetHardwareChannel, with the channel before row and
    // rate. ChannelExists takes the channel last, so rows can't be copied between the two tests
    // unchanged.
    struct Case {
        int type, channel, row, rate, expected;
    };
    // Channels move in pairs and keep their place within the pair. For type 22 at single speed,
    // mixer channels 32 and 33 are held by driver channels 0 and 1, while mixer channel 0 goes to
    // driver channel 4. A result of -1 means there is no driver channel, so callers must test for
    // it before using the result as an index.
    const Case cases[] = {
        // Pair maps that do not start at driver pair 0 or skip driver pairs.
        {22, 0, 0, 1, 4},
        {22, 32, 0, 1, 0},
        {22, 33, 0, 1, 1},
        {1, 16, 2, kDouble, 20},
        {1, 17, 2, 4, 21},
        {12, 8, 0, kSingle, 24},
        {12, 10, 1, kSingle, 16},
        {12, 19, 2, kSingle, 27},
        {12, 18, 2, kDouble, 26},
        {15, 0, 0, kSingle, 10},
        {15, 7, 1, kSingle, 9},
        {16, 0, 0, kQuad, 10},
        {16, 6, 0, kQuad, 8},
        {23, 8, 0, kSingle, 8},
        {24, 4, 0, kSingle, 4},
        {13, 4, 0, kDouble, 8},
        {28, 93, 0, kSingle, 93},
        {28, 30, 1, kDouble, 30},
        {29, 19, 2, kQuad, 19},
        {0, 63, 0, kSingle, 63},
        {-4, 31, 2, kDouble, 31},
        // Absent at that speed.
        {12, 14, 2, kDouble, -1},
        {15, 2, 0, kSingle, -1},
        {16, 8, 0, kQuad, -1},
        {24, 6, 0, kSingle, -1},
        {28, 94, 0, kSingle, -1},
        {28, 22, 1, kDouble, -1},
        {28, 111, 0, kSingle, -1},
        {29, 19, 0, kQuad, -1},
        {31, 64, 0, kSingle, -1},
        // The MADI types have no pair map.
        {7, 0, 0, kSingle, -1},
        {9, 5, 1, kDouble, -1},
        {30, 0, 2, kSingle, -1},
        // Bad arguments.
        {1, 112, 0, kSingle, -1},
        {1, -1, 0, kSingle, -1},
        {1, INT_MIN, 0, kSingle, -1},
        {1, 0, 3, kSingle, -1},
        {1, 0, -1, kSingle, -1},
        {1, 0, 0, 9, -1},
        {1, 0, 0, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, g_DeviceTypeInfo.GetHardwareChannel(c.type, c.channel, c.row, c.rate))
            << "type " << c.type << " channel " << c.channel << " row " << c.row << " rate "
            << c.rate;
    }
}

TEST(DeviceTypeChannelMap, MixerChannelOfHardwareChannel) {
    struct Case {
        int type, hardwareChannel, row, rate, expected;
    };
    // Several rows reverse a case of the test above: type 15 maps mixer channel 0 to driver
    // channel 10, so driver channel 10 leads back to 0. The MADI types don't compare the channel
    // with their count: type 7 answers 150 at rate 8, where its outputs number 52. A negative
    // channel or a bad row still gives them -1.
    const Case cases[] = {
        {15, 10, 0, 1, 0},
        {15, 11, 0, 1, 1},
        {15, 0, 0, kSingle, 8},
        {22, 0, 0, kSingle, 32},
        {22, 35, 0, kSingle, 31},
        {22, 4, 0, kDouble, 0},
        {12, 24, 0, kSingle, 8},
        {12, 26, 2, kSingle, 18},
        // Driver channels beyond the first 32 pairs are found too.
        {28, 70, 0, kSingle, 70},
        {28, 93, 2, kSingle, 93},
        {28, 61, 1, kDouble, 61},
        {29, 66, 1, kSingle, 66},
        {0, 10, 0, kSingle, 10},
        // No mixer channel holds the driver channel.
        {15, 4, 0, kQuad, -1},
        {22, 36, 0, kSingle, -1},
        {31, 64, 0, kSingle, -1},
        {1, 1000, 0, kSingle, -1},
        // The MADI types answer the driver channel.
        {9, 77, 0, kSingle, 77},
        {7, 150, 2, 8, 150},
        {8, 0, 1, kDouble, 0},
        // Bad arguments.
        {1, -1, 0, kSingle, -1},
        {9, -1, 0, kSingle, -1},
        {1, 0, 3, kSingle, -1},
        {9, 5, 3, kSingle, -1},
        {1, 0, 0, 9, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected,
                  g_DeviceTypeInfo.GetChannelFromHardware(c.type, c.hardwareChannel, c.row, c.rate))
            << "type " << c.type << " driver channel " << c.hardwareChannel << " row " << c.row
            << " rate " << c.rate;
    }
}

TEST(DeviceTypeChannelMap, BothDirectionsAreInverse) {
    // Type 0 stands for the unknown types; the MADI types map nothing.
    for (int type = 0; type <= kLastType; ++type) {
        // Below their count these types report channels as existing but have no driver channel for
        // them, so the assertion on the driver channel would fail.
        if (IsMadiType(type)) continue;
        for (int row = 0; row < 3; ++row) {
            for (int rate = 0; rate < kRates; ++rate) {
                // The same number is used twice, first as a mixer channel and then as a driver
                // channel, so one loop covers the whole range in both directions.
                for (int channel = 0; channel < kMappedChannelEnd; ++channel) {
                    SCOPED_TRACE(testing::Message() << "type " << type << " row " << row << " rate "
                                                    << rate << " channel " << channel);
                    // Existence promises a mapping, but a missing channel is not required to be
                    // unmapped: input 5 of type 13 does not exist although its pair is mapped.
                    if (g_DeviceTypeInfo.ChannelExists(type, row, rate, channel)) {
                        const int hardware =
                            g_DeviceTypeInfo.GetHardwareChannel(type, channel, row, rate);
                        // ASSERT ends the test here, because a negative driver channel would make
                        // the reverse lookup below meaningless.
                        ASSERT_GE(hardware, 0);
                        EXPECT_EQ(channel, g_DeviceTypeInfo.GetChannelFromHardware(type, hardware,
                                                                                   row, rate));
                    }
                    const int mixer =
                        g_DeviceTypeInfo.GetChannelFromHardware(type, channel, row, rate);
                    // A driver channel that no mixer channel holds gives -1 and has nothing to
                    // reverse.
                    if (mixer >= 0) {
                        EXPECT_EQ(channel,
                                  g_DeviceTypeInfo.GetHardwareChannel(type, mixer, row, rate));
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Existing channels

TEST(DeviceTypeChannelExists, EveryChannelBelowTheCountExceptTheGaps) {
    struct TypeRow {
        int type, row;
    };
    // Mixer channels below the count whose pair is absent at that speed (first..last).
    struct Gap {
        // A gap applies to each listed type and row at each listed speed, and both first and last
        // belong to it.
        std::vector<TypeRow> where;
        std::vector<int> speeds;
        int first, last;
    };
    // These are the type and row combinations with the smaller counts of 12, 8 and 4 in the count
    // test. The two tables must stay in step.
    const std::vector<TypeRow> k4432Short = {{15, 0}, {15, 1}, {15, 2}, {16, 1}, {16, 2}, {17, 0}};
    // Gaps cover whole pairs, except the single missing input 5 of type 13. As an example, type 22
    // at rate 4 has speed 1 and a count of 20; channels 0..15 must exist and 16..19 must not.
    const Gap gaps[] = {
        {{{11, 0}, {11, 1}, {14, 0}, {14, 1}, {14, 2}}, {1}, 12, 13},
        {{{11, 2}}, {1}, 12, 15},
        {{{12, 2}}, {1}, 14, 15},
        {{{13, 0}}, {0, 1}, 5, 5},
        {k4432Short, {0, 1}, 2, 5},
        {k4432Short, {2}, 2, 3},
        {{{22, 0}, {22, 1}, {22, 2}}, {1}, 16, 19},
        {{{22, 0}, {22, 1}, {22, 2}}, {2}, 8, 11},
        {{{23, 0}, {25, 0}}, {0, 1, 2}, 2, 7},
        {{{24, 0}, {26, 0}}, {0, 1, 2}, 6, 7},
        {{{23, 1}, {23, 2}, {24, 1}, {24, 2}}, {0, 1, 2}, 2, 5},
        {{{28, 0}, {28, 1}, {28, 2}}, {1}, 22, 29},
        {{{28, 0}, {28, 1}, {28, 2}}, {2}, 18, 29},
    };
    // The search goes on after an entry that matches the type and row but not the speed or
    // channel, because one row can have several entries. Type 22, for instance, has one for double
    // and another for quad speed.
    auto inGap = [&](int type, int row, int speed, int channel) {
        for (const Gap& gap : gaps) {
            const bool here = std::any_of(gap.where.begin(), gap.where.end(), [&](TypeRow w) {
                return w.type == type && w.row == row;
            });
            if (here && Contains(gap.speeds, speed) && channel >= gap.first &&
                channel <= gap.last) {
                return true;
            }
        }
        return false;
    };
    // Type 0 stands for the unknown types.
    for (int type = 0; type <= kLastType; ++type) {
        for (int row = 0; row < 3; ++row) {
            for (int rate = 0; rate < kRates; ++rate) {
                // The count is not the end of what exists: input 24 of type 11 exists at double
                // speed although the count is 14. Channels at or above the count are therefore
                // left unchecked here.
                const int count = g_DeviceTypeInfo.GetChannelCount(type, row, rate);
                for (int channel = 0; channel < count; ++channel) {
                    EXPECT_EQ(inGap(type, row, rate / 3, channel) ? 0 : 1,
                              g_DeviceTypeInfo.ChannelExists(type, row, rate, channel))
                        << "type " << type << " row " << row << " rate " << rate << " channel "
                        << channel;
                }
            }
        }
    }
}

TEST(DeviceTypeChannelExists, SingleChannels) {
    struct Case {
        int type, row, rate, channel, expected;
    };
    // For the MADI types the count is the exact limit at each speed. Type 7 has 98 inputs at
    // double speed, so 97 exists and 98 does not; type 9 has 32 playbacks at quad speed, so 31 is
    // the last.
    const Case cases[] = {
        // Type 13 has no input 5 although its pair is mapped; its other rows have channel 5.
        {13, 0, 1, 5, 0},
        {13, 0, 1, 4, 1},
        {13, 1, 0, 5, 1},
        {13, 2, 1, 5, 1},
        // A mapped pair beyond the count still exists.
        {11, 0, kDouble, 24, 1},
        // MADI types: every channel below the count.
        {7, 0, 3, 97, 1},
        {7, 0, 3, 98, 0},
        {9, 1, 8, 31, 1},
        {9, 1, 8, 32, 0},
        // Bad arguments.
        {1, 0, kSingle, -1, 0},
        {1, 0, kSingle, 112, 0},
        {0, 0, kSingle, INT_MAX, 0},
        {7, 0, kSingle, -2, 0},
        {1, 3, kSingle, 0, 0},
        {7, -1, kSingle, 0, 0},
        {1, 0, 9, 0, 0},
        {9, 0, -1, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, g_DeviceTypeInfo.ChannelExists(c.type, c.row, c.rate, c.channel))
            << "type " << c.type << " row " << c.row << " rate " << c.rate << " channel "
            << c.channel;
    }
}

// Sweeps every lookup over valid and invalid arguments (the sanitizer build catches stray reads):
// whatever exists or maps must fit the model's row arrays and the driver's channel range, and a
// bad row or rate yields nothing.
TEST(DeviceTypeBounds, ExistingChannelsFitTheirRowsForAnyArguments) {
    // The list mixes unknown types, both integer extremes, the MADI types and models with unusual
    // row layouts.
    const int types[] = {INT_MIN, -1, 0, 1, 5, 7, 8, 9, 13, 22, 28, 29, 30, 31, INT_MAX};
    for (int type : types) {
        for (int row = -1; row <= 3; ++row) {
            const bool rowOk = row >= 0 && row < 3;
            for (int rate = -1; rate <= kRates; ++rate) {
                const bool rateOk = rate >= 0 && rate < kRates;
                SCOPED_TRACE(testing::Message()
                             << "type " << type << " row " << row << " rate " << rate);
                const int size = g_DeviceTypeInfo.GetMaxChannels(type, row);
                const int count = g_DeviceTypeInfo.GetChannelCount(type, row, rate);
                // For a bad row or rate the count is 0, so this also requires that the size is not
                // negative there.
                EXPECT_LE(count, size);
                if (!rowOk || !rateOk) {
                    EXPECT_EQ(0, count);
                }
                // The range starts below zero and runs past both the 112 mapped channels and the
                // largest row size, 198, so each limit is crossed.
                for (int channel = -3; channel < 260; ++channel) {
                    if (g_DeviceTypeInfo.ChannelExists(type, row, rate, channel)) {
                        EXPECT_TRUE(rowOk && rateOk);
                        // The limit is the row size and not the count, since channels beyond the
                        // count may exist. An array of GetMaxChannels entries can therefore be
                        // indexed by any existing channel.
                        EXPECT_LT(channel, size) << channel;
                    }
                    const int hardware =
                        g_DeviceTypeInfo.GetHardwareChannel(type, channel, row, rate);
                    // This holds for all arguments, bad ones included: the answer is either -1 or
                    // a driver channel from 0 to 111.
                    EXPECT_LT(hardware, kMappedChannelEnd) << channel;
                    EXPECT_GE(hardware, -1) << channel;
                    const int mixer =
                        g_DeviceTypeInfo.GetChannelFromHardware(type, channel, row, rate);
                    if (!rowOk || !rateOk) {
                        EXPECT_EQ(-1, mixer) << channel;
                    }
                    // The MADI types return the driver channel they were given, which here goes up
                    // to 259 and so beyond their row size.
                    if (mixer >= 0 && !IsMadiType(type)) {
                        EXPECT_LT(mixer, size) << channel;
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Default main outputs

TEST(DeviceTypeMainOut, DefaultOutputsPerType) {
    struct Case {
        std::vector<int> types;
        std::vector<int> outputs;             // alternative flag 0
        std::vector<int> alternativeOutputs;  // alternative flag set
    };
    // With the alternative flag set, several models fall back to output 0 alone: type 1 has
    // outputs 0 and 8 by default but only 0 with the flag. Each type may appear in one row only,
    // as the search below keeps the last match.
    const Case cases[] = {
        {{1}, {0, 8}, {0}},
        {{2, 3, 6, 23, 24, 25, 26}, {6}, {6}},
        {{4, 10, 28}, {0, 8, 10}, {0}},
        {{5, 7, 27, 29}, {2}, {2}},
        {{8}, {4}, {0}},
        {{9, 30}, {}, {0}},
        {{11}, {26}, {26}},
        {{12}, {18}, {18}},
        {{13}, {0, 4}, {0}},
        {{15, 16, 17, 18, 19, 20, 21}, {0}, {0}},
    };
    // Types 14 and 22 and the unknown types have none.
    for (int type = -1; type <= kLastType + 2; ++type) {
        // Stays null for a type without a row in the table, and the test then expects 0 for every
        // output and flag.
        const Case* found = nullptr;
        for (const Case& c : cases) {
            if (Contains(c.types, type)) found = &c;
        }
        // Runs past both ends of the largest output row, 198 channels, so that numbers no model
        // has are refused too.
        for (int output = -1; output <= 210; ++output) {
            // The value 5 shows that any nonzero flag counts as set, not just 1.
            for (int alternative : {0, 1, 5}) {
                const std::vector<int>* outputs = nullptr;
                if (found != nullptr) {
                    outputs = alternative != 0 ? &found->alternativeOutputs : &found->outputs;
                }
                // The null test comes first and keeps the list from being dereferenced for types
                // without default outputs.
                const int expected = outputs != nullptr && Contains(*outputs, output) ? 1 : 0;
                EXPECT_EQ(expected, g_DeviceTypeInfo.IsDefaultMainOut(type, output, alternative))
                    << "type " << type << " output " << output << " alternative " << alternative;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Channel features

TEST(DeviceTypeFeatures, BitsOfSampleChannels) {
    struct Case {
        int type, row, channel, variant, expected;
    };
    // The whole mask is compared, so an extra bit fails as well as a missing one. Answers are not
    // limited to the model's row: type 4 has 30 inputs, yet 199 still gives 0x380 and only 200
    // gives 0. A nonzero mask therefore does not prove that a channel exists. Unknown types differ
    // by row, with 0 for an input but 0x80000 for an output.
    const Case cases[] = {
        // Inputs: ranges and their borders.
        {3, 0, 1, 0, 0xC},
        {3, 0, 2, 0, 0x31},
        {3, 0, 3, 1, 0x51},
        {3, 0, 4, 1, 0},
        {4, 0, 7, 0, 0x3C0},
        {4, 0, 8, 0, 0x20039C},
        {4, 0, 11, 1, 0x20039C},
        {4, 0, 12, 0, 0x380},
        {4, 0, 199, 0, 0x380},
        {4, 0, 200, 0, 0},
        {5, 0, 0, 0, 0x18A},
        {5, 0, 1, 0, 0x19A},
        {5, 0, 2, 0, 0x180},
        {6, 0, 3, 0, 0x2007D0},
        {6, 0, 7, 0, 0x3C0},
        {6, 0, 8, 0, 0x380},
        {7, 0, 150, 0, 0x380},
        {8, 0, 1, 0, 0x20038A},
        {8, 0, 2, 0, 0x380},
        {10, 0, 8, 0, 0x398},
        {28, 0, 0, 0, 0x400780},
        {28, 0, 8, 0, 0x208398},
        {27, 0, 1, 0, 0x20001A8},
        {29, 0, 3, 0, 0x1400180},
        {29, 0, 4, 0, 0x180},
        {11, 0, 5, 0, 0x800000},
        {19, 0, 0, 0, 0},
        {21, 0, 0, 0, 0},
        {1, 0, 0, 0, 0},
        // Playbacks.
        {20, 1, 63, 0, 0x800000},
        {21, 1, 0, 0, 0},
        {7, 1, 0, 0, 0x80},
        {29, 1, 99, 0, 0x80},
        {3, 1, 0, 0, 0},
        // Outputs.
        {28, 2, 1, 0, 0xE0300},
        {28, 2, 2, 0, 0xD0300},
        {4, 2, 10, 0, 0x1C0300},
        {4, 2, 11, 0, 0xC0300},
        {5, 2, 1, 0, 0xC0100},
        {5, 2, 2, 0, 0x40100},
        {5, 2, 3, 0, 0x40100},
        {5, 2, 4, 0, 0xC0100},
        {10, 2, 7, 0, 0xD0300},
        {6, 2, 8, 0, 0xC0300},
        {7, 2, 1, 0, 0xC0300},
        {7, 2, 3, 0, 0x40300},
        {7, 2, 4, 0, 0xC0300},
        {8, 2, 5, 0, 0x40300},
        {8, 2, 3, 0, 0xC0300},
        {8, 2, 6, 0, 0xC0300},
        {11, 2, 25, 0, 0x880000},
        {11, 2, 26, 0, 0x800000},
        {12, 2, 17, 0, 0x880000},
        {12, 2, 18, 0, 0x800000},
        {16, 2, 0, 0, 0x880000},
        {14, 2, 0, 0, 0x800000},
        {20, 2, 0, 0, 0x800000},
        {27, 2, 0, 0, 0xC0100},
        {21, 2, 0, 0, 0x80000},
        {9, 2, 0, 0, 0x80000},
        {30, 2, 127, 0, 0x80000},
        {0, 2, 0, 0, 0x80000},
        {99, 0, 0, 0, 0},
        // Bad arguments.
        {1, 2, 200, 0, 0},
        {4, 0, -1, 0, 0},
        {4, 3, 0, 0, 0},
        {4, -1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected,
                  g_DeviceTypeInfo.GetChannelFeatures(c.type, c.row, c.channel, c.variant))
            << "type " << c.type << " row " << c.row << " channel " << c.channel << " variant "
            << c.variant;
    }
}

TEST(DeviceTypeFeatures, StripChannelSkipsTheHiddenPair) {
    struct Case {
        int type, variant, index, expected;
    };
    // With variant 0, indexes before the hidden pair stay as they are and later ones move up by
    // two. Type 5 hides channels 2 and 3, so index 2 becomes 4; type 8 hides 4 and 5, so index 3
    // stays and index 4 becomes 6. With variant 1 nothing is hidden. The hidden outputs are those
    // whose feature mask above lacks 0x80000.
    const Case cases[] = {
        {5, 0, 1, 1}, {5, 0, 2, 4}, {7, 0, 3, 5}, {8, 0, 3, 3},  {8, 0, 4, 6},
        {5, 1, 2, 2}, {8, 1, 4, 4}, {6, 0, 2, 2}, {27, 0, 9, 9},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, g_DeviceTypeInfo.MapStripChannel(c.type, c.variant, c.index))
            << "type " << c.type << " variant " << c.variant << " index " << c.index;
    }
}

TEST(DeviceTypeFeatures, AuxFeaturesFollowTheDigitalPortGroups) {
    struct Case {
        int type, auxKind, port, channel, expected;
    };
    // A port selects a group of eight channels, and the channel is counted within the whole row,
    // not within the group. For type 1, port 0 covers 12..19 and port 1 covers 20..27, so channel
    // 20 gives 0 for port 0 but 0x20002C for port 1. Ports run from 0 to 7, and a port the model
    // doesn't have gives 0 even for a channel that belongs to another group.
    const Case cases[] = {
        // The first four channels of a group and its next four.
        {1, 1, 0, 11, 0},
        {1, 1, 0, 12, 0x20002C},
        {1, 1, 0, 15, 0x20002C},
        {1, 1, 0, 16, 0x20001C},
        {1, 1, 0, 19, 0x20001C},
        {1, 1, 0, 20, 0},
        {1, 1, 1, 20, 0x20002C},
        {1, 1, 1, 27, 0x20001C},
        {28, 1, 2, 30, 0x20002C},
        {28, 1, 7, 74, 0x20001C},
        {7, 1, 0, 1, 0},
        {7, 1, 0, 2, 0x20002C},
        // Other kinds, absent groups and ports out of range.
        {1, 0, 0, 12, 0},
        {1, 2, 0, 12, 0},
        {1, 1, 2, 12, 0},
        {13, 1, 0, 0, 0},
        {1, 1, -1, 12, 0},
        {1, 1, 8, 12, 0},
        {0, 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected,
                  g_DeviceTypeInfo.GetAuxChannelFeatures(c.type, c.auxKind, c.port, c.channel))
            << "type " << c.type << " kind " << c.auxKind << " port " << c.port << " channel "
            << c.channel;
    }
}

}  // namespace
