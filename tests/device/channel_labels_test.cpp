/*
 * Checks the texts and lists that g_DeviceTypeInfo gives for device types: channel and pair
 * labels, digital port groups, MIDI port names and the choices for the main output. Tables of
 * cases state the expected answer for a type, row, rate index and channel, and small helpers turn
 * each lookup into a string that can be compared. One sweep then goes through types 1 to 30 with
 * ChannelExists as its yardstick, so channels that no table names are covered too. MADI numbering
 * depends on the global g_SeparateMadiPorts, which tests change only through a guard object that
 * restores it, because other tests expect the value they started with.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "device/device_type_info.h"

namespace {

// Valid types run from 1 to this number; 0 and 31 serve below as the nearest values outside the
// range.
constexpr int kLastType = 30;
// Rate indexes run from 0 to 8, so the tests use 9 and -1 as the nearest bad ones.
constexpr int kRates = 9;
// The three row values are also the numbers 0 to 2 that the sweep over all rows counts through.
constexpr int kIn = 0;
constexpr int kPlay = 1;
constexpr int kOut = 2;
// These two are passed as the last argument of a label lookup, where a nonzero value asks for the
// short form.
constexpr int kLong = 0;
constexpr int kShort = 1;

// One rate index per speed.
constexpr int kSingle = 1;
// At this index a MADI port carries 32 channels instead of 64, and at kQuad it carries 16, which
// is what moves the port boundaries in the tables below.
constexpr int kDouble = 4;
constexpr int kQuad = 7;

// What a lookup that gives nothing is shown as.
const std::string kNone = "<none>";

// Sets the MADI preference for one test and puts it back.
class SeparateMadiPorts {
public:
    // The old value has to be saved in the initializer, before the body overwrites the global. The
    // change lasts until the object goes out of scope, also when a failed ASSERT leaves the test
    // early.
    explicit SeparateMadiPorts(int on) : saved_(g_SeparateMadiPorts) { g_SeparateMadiPorts = on; }
    ~SeparateMadiPorts() { g_SeparateMadiPorts = saved_; }
    // A copy would write the saved value back a second time, at a moment when another guard might
    // be active, so copying is ruled out.
    SeparateMadiPorts(const SeparateMadiPorts&) = delete;
    SeparateMadiPorts& operator=(const SeparateMadiPorts&) = delete;

private:
    int saved_;
};

// The label, or kNone when the lookup answers 0 (which must leave an empty text).
std::string ChannelLabel(int type, int row, int rate, int channel, int shortForm) {
    // The buffer is filled with a visible character so that an empty text after a 0 answer must
    // have been written by the lookup and cannot be left over from cleared storage.
    char out[kChannelLabelSize];
    std::memset(out, '#', sizeof(out));
    if (g_DeviceTypeInfo.GetChannelLabel(type, row, rate, channel, out, shortForm) == 0) {
        EXPECT_STREQ("", out);
        return kNone;
    }
    return out;
}

// Works like ChannelLabel and has the same signature, so CheckLabels can pick either one. The
// channel may be either half of the pair: 10 and 11 on type 1 both give "SPDIF".
std::string PairLabel(int type, int row, int rate, int channel, int shortForm) {
    char out[kChannelLabelSize];
    std::memset(out, '#', sizeof(out));
    if (g_DeviceTypeInfo.GetPairLabel(type, row, rate, channel, out, shortForm) == 0) {
        EXPECT_STREQ("", out);
        return kNone;
    }
    return out;
}

// One expectation that holds for every combination of the listed types and rows. Two types with
// all three rows make six combinations, each checked in the long and the short form. Channels are
// counted from 0 over the whole row, while labels count from 1 within a port.
struct LabelCase {
    std::vector<int> types;
    std::vector<int> rows;
    int rate;
    int channel;
    std::string longLabel;
    std::string shortLabel;
};

// Runs the cases with the MADI preference as it stands, so tables with plain MADI numbers need it
// to be off. Set pairs to true to look up pair labels instead of channel labels.
void CheckLabels(const std::vector<LabelCase>& cases, bool pairs) {
    for (const LabelCase& c : cases) {
        for (int type : c.types) {
            for (int row : c.rows) {
                // Many combinations share the two checks below, so the trace is what tells which
                // one failed.
                SCOPED_TRACE(testing::Message() << "type " << type << " row " << row << " rate "
                                                << c.rate << " channel " << c.channel);
                // Both helpers have the same type, so the choice yields a plain function pointer.
                const auto label = pairs ? PairLabel : ChannelLabel;
                EXPECT_EQ(c.longLabel, label(type, row, c.rate, c.channel, kLong));
                EXPECT_EQ(c.shortLabel, label(type, row, c.rate, c.channel, kShort));
            }
        }
    }
}

const std::vector<int> kAllRows = {kIn, kPlay, kOut};
// Playback and output often share labels where the inputs differ, for example "PH 7" against an
// input on types 3 and 6.
const std::vector<int> kOthers = {kPlay, kOut};
const std::vector<int> kInputs = {kIn};

// ---------------------------------------------------------------------------------------------
// Channel labels

TEST(ChannelLabels, FirstAndLastOfEachPortPerFamily) {
    // The first and last channel of a port pin down its start and its length. On type 1 the ADAT
    // channels start at 12, so channel 27 is 27 - 12 + 1 = 16, "ADAT 16". Comparison is exact,
    // blanks included: types 19, 20 and 21 pad one-digit numbers to two characters, so channel 8
    // is " 9" and channel 9 is "10".
    const std::vector<LabelCase> cases = {
        // USB 2 and FireWire families.
        {{1}, kAllRows, kSingle, 0, "AN 1", "AN 1"},
        {{1}, kAllRows, kSingle, 9, "AN 10", "AN 10"},
        {{1}, kAllRows, kSingle, 10, "SPDIF L", "SPDIFL"},
        {{1}, kAllRows, kSingle, 11, "SPDIF R", "SPDIFR"},
        {{1}, kAllRows, kSingle, 12, "ADAT 1", "AD 1"},
        {{1}, kAllRows, kSingle, 27, "ADAT 16", "AD 16"},
        {{2}, kAllRows, kSingle, 0, "AN1 ", "AN1 "},
        {{2}, kAllRows, kSingle, 1, "AN 2", "AN 2"},
        {{2}, kAllRows, kSingle, 10, "ADAT 1", "ADAT 1"},
        {{2}, kAllRows, kSingle, 17, "ADAT 8", "ADAT 8"},
        {{3, 6}, kInputs, kSingle, 1, "Mic 2", "Mic 2"},
        {{3, 6}, kInputs, kSingle, 2, "AN 3", "AN 3"},
        {{3, 6}, kOthers, kSingle, 6, "PH 7", "PH 7"},
        {{3, 6}, kAllRows, kSingle, 9, "SPDIF R", "SPDIFR"},
        {{3, 6}, kAllRows, kSingle, 11, "AS 2", "AS 2"},
        {{3, 6}, kAllRows, kSingle, 12, "ADAT 3", "AD 3"},
        {{3, 6}, kAllRows, kSingle, 17, "ADAT 8", "AD 8"},
        {{4, 10, 28}, kInputs, kSingle, 8, "Mic 9", "Mic 9"},
        {{4, 10, 28}, kInputs, kSingle, 11, "Mic 12", "Mic 12"},
        {{4, 10, 28}, kOthers, kSingle, 11, "PH 12", "PH 12"},
        {{4, 10, 28}, kAllRows, kSingle, 12, "AES L", "AES L"},
        {{4, 10, 28}, kAllRows, kSingle, 29, "ADAT 16", "AD 16"},
        {{5}, kInputs, kSingle, 2, "AS 1", "AS 1"},
        {{5}, kInputs, kSingle, 4, "ADAT 3", "AD 3"},
        {{5, 27}, kOthers, kSingle, 3, "PH 4", "PH 4"},
        // The first ADAT output keeps its full short name, the next ones do not.
        {{5, 27}, kOthers, kSingle, 6, "ADAT 3", "ADAT 3"},
        {{5, 27}, kOthers, kSingle, 7, "ADAT 4", "AD 4"},
        {{5, 27}, kOthers, kSingle, 11, "ADAT 8", "AD 8"},
        {{27}, kInputs, kSingle, 2, "Instr. 3", "INST 3"},
        {{27}, kInputs, kSingle, 6, "ADAT 3", "AD 3"},
        // PCI and PCIe cards.
        {{11, 14}, kAllRows, kSingle, 23, "ADAT 24", "AD 24"},
        {{11, 14}, kAllRows, kSingle, 24, "SPDIF L", "SPDIFL"},
        {{11}, {kOut}, kSingle, 26, "Phones L", "PH L"},
        {{12}, kAllRows, kSingle, 0, "Analog 1", "AN 1"},
        {{12}, kAllRows, kSingle, 8, "SPDIF L", "SPDIFL"},
        {{12}, kAllRows, kSingle, 17, "ADAT 8", "ADAT 8"},
        {{12}, {kOut}, kSingle, 19, "Phones R", "PH R"},
        {{13}, kInputs, kSingle, 3, "In 4", "In 4"},
        {{13}, kInputs, kSingle, 4, "Mic", "Mic"},
        {{13}, kOthers, kSingle, 5, "PH R", "PH R"},
        {{13}, {kPlay}, kSingle, 6, "Virtual 1", "Virt 1"},
        {{13}, {kPlay}, kSingle, 11, "Virtual 6", "Virt 6"},
        {{18}, kAllRows, kSingle, 5, "Analog 6", "AN 6"},
        {{15, 16, 17, 18}, kAllRows, kSingle, 1, "Analog 2", "AN 2"},
        {{15, 16, 17, 18}, kAllRows, kSingle, 7, "SPDIF R", "SPDIFR"},
        {{15, 16, 17, 18}, kAllRows, kSingle, 8, "ADAT 1", "ADAT 1"},
        {{19, 20, 21}, kAllRows, kSingle, 0, " 1", " 1"},
        {{19, 20, 21}, kAllRows, kSingle, 8, " 9", " 9"},
        {{19, 20, 21}, kAllRows, kSingle, 9, "10", "10"},
        {{19}, kAllRows, kSingle, 15, "16", "16"},
        {{20, 21}, kAllRows, kSingle, 63, "64", "64"},
        {{22}, kAllRows, kSingle, 31, "ADAT 32", "AD 32"},
        {{22}, kAllRows, kSingle, 33, "AES R", "AES R"},
        {{22}, kAllRows, kSingle, 34, "SPDIF L", "SPDIFL"},
        {{23, 24, 25, 26}, kOthers, kSingle, 6, "Phones L", "PH L"},
        {{25, 26}, kOthers, kSingle, 9, "AES R", "AES R"},
        {{25, 26}, kOthers, kSingle, 10, "SPDIF L", "SPDIFL"},
        {{23, 24, 25, 26}, kAllRows, kSingle, 12, "ADAT 1", "ADAT 1"},
        {{23, 24, 25, 26}, kAllRows, kSingle, 19, "ADAT 8", "ADAT 8"},
        // USB 3, Thunderbolt and PCIe.
        {{28}, kAllRows, kSingle, 30, "MADI 1", "M 1"},
        {{28}, kAllRows, kSingle, 93, "MADI 64", "M 64"},
        {{29}, kInputs, kSingle, 3, "Instr. 4", "INST 4"},
        {{29}, kOthers, kSingle, 2, "PH 3", "PH 3"},
        {{29}, kAllRows, kSingle, 4, "1", "1"},
        {{29}, kAllRows, kSingle, 67, "64", "64"},
        {{7}, kInputs, kSingle, 1, "AES R", "AES R"},
        {{7}, kInputs, kSingle, 2, "1", "1"},
        {{7}, kInputs, kSingle, 193, "192", "192"},
        {{7}, kOthers, kSingle, 3, "PH R", "PH R"},
        {{7}, kOthers, kSingle, 4, "1", "1"},
        {{8}, kInputs, kSingle, 0, "Mic 1", "Mic 1"},
        {{8}, kInputs, kSingle, 3, "AES R", "AES R"},
        {{8}, kInputs, kSingle, 4, "1", "1"},
        {{8}, kOthers, kSingle, 1, "AN 2", "AN 2"},
        {{8}, kOthers, kSingle, 4, "PH L", "PH L"},
        {{8}, kOthers, kSingle, 6, "1", "1"},
        {{8}, kOthers, kSingle, 197, "192", "192"},
        {{9, 30}, kAllRows, kSingle, 0, "1", "1"},
        {{9, 30}, kAllRows, kSingle, 127, "128", "128"},
    };
    CheckLabels(cases, false);
}

TEST(ChannelLabels, HigherSpeedsLabelTheChannelsThatRemain) {
    // Each step up in speed halves the ADAT channels. On type 4 they start at 14 and number 16,
    // then 8, then 4, so the last one is channel 29, 21 or 17. Channels behind them keep their
    // positions: type 22 at double speed has ADAT at 0 to 15, nothing at 16 to 31, and still SPDIF
    // at 34 and 35. A lookup therefore must not close the gap.
    const std::vector<LabelCase> cases = {
        // The ADAT ports count from 1 again at double and quad speed.
        {{4, 10, 28}, kInputs, kDouble, 14, "ADAT 1", "AD 1"},
        {{4, 10, 28}, kAllRows, kDouble, 21, "ADAT 8", "AD 8"},
        {{4, 10, 28}, kAllRows, kQuad, 17, "ADAT 4", "AD 4"},
        {{4, 10}, kAllRows, kDouble, 22, kNone, kNone},
        // Type 28 keeps its MADI labels behind the absent channels 22..29.
        {{28}, kAllRows, kDouble, 22, kNone, kNone},
        {{28}, kAllRows, kDouble, 30, "MADI 1", "M 1"},
        {{28}, kAllRows, kDouble, 61, "MADI 32", "M 32"},
        {{28}, kAllRows, kQuad, 45, "MADI 16", "M 16"},
        {{28}, kAllRows, kQuad, 46, kNone, kNone},
        {{1}, kAllRows, kDouble, 19, "ADAT 8", "AD 8"},
        {{1}, kAllRows, kDouble, 20, kNone, kNone},
        {{1}, kAllRows, kQuad, 11, "SPDIF R", "SPDIFR"},
        {{22}, kAllRows, kDouble, 15, "ADAT 16", "AD 16"},
        {{22}, kAllRows, kDouble, 16, kNone, kNone},
        {{22}, kAllRows, kDouble, 35, "SPDIF R", "SPDIFR"},
        {{7}, kInputs, kDouble, 97, "96", "96"},
        {{7}, kInputs, kDouble, 98, kNone, kNone},
        {{9}, kAllRows, kQuad, 31, "32", "32"},
        {{9}, kAllRows, kQuad, 32, kNone, kNone},
        {{11}, kAllRows, kQuad, 0, kNone, kNone},
    };
    CheckLabels(cases, false);
}

TEST(ChannelLabels, MadiChannelsCountedThroughOrPerPort) {
    // The long label is expected in two versions because it follows the preference. One short
    // label serves both passes, which also checks that the preference leaves the short form alone.
    struct Case {
        int type, row, rate, channel;
        const char* through;     // long, preference off
        const char* perPort;     // long, preference on
        const char* shortLabel;  // either way
    };
    // With the preference on, the MADI index is divided by the channels per port. Type 7 output 68
    // at double speed: MADI starts at 4, so the index is 64; 64 / 32 = 2 with remainder 0, giving
    // port 3, channel 1, "M3-1". At single speed the same channel gives 64 / 64 = 1, hence "M2-1".
    // Counted through, it is 65 both times. Inputs start elsewhere than outputs, at 2 on type 7
    // and at 4 on type 8.
    const Case cases[] = {
        {7, kOut, kSingle, 4, "1", "M1-1", "1"},
        {7, kOut, kSingle, 67, "64", "M1-64", "64"},
        {7, kOut, kSingle, 68, "65", "M2-1", "65"},
        {7, kOut, kDouble, 68, "65", "M3-1", "65"},
        {7, kOut, kQuad, 51, "48", "M3-16", "48"},
        {7, kIn, kSingle, 2, "1", "M1-1", "1"},
        {7, kIn, kSingle, 193, "192", "M3-64", "192"},
        {8, kIn, kSingle, 4, "1", "M1-1", "1"},
        {8, kPlay, kSingle, 6, "1", "M1-1", "1"},
        {8, kPlay, kDouble, 39, "34", "M2-2", "34"},
        {9, kIn, kSingle, 64, "65", "M2-1", "65"},
        {9, kIn, kQuad, 31, "32", "M2-16", "32"},
        {29, kIn, kSingle, 67, "64", "M1-64", "64"},
        {29, kOut, kDouble, 35, "32", "M1-32", "32"},
        // The network unit and the QX+ number their channels alike in both modes.
        {30, kIn, kSingle, 64, "65", "65", "65"},
        {28, kIn, kSingle, 93, "MADI 64", "MADI 64", "M 64"},
        // Other ports stay as they are.
        {7, kOut, kSingle, 2, "PH L", "PH L", "PH L"},
    };
    for (int on : {0, 1}) {
        // The guard lives for one pass of the loop, so the starting value is back before the
        // second pass saves it again.
        SeparateMadiPorts preference(on);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "type " << c.type << " row " << c.row << " rate " << c.rate
                         << " channel " << c.channel << " per port " << on);
            // The right side is a std::string, so this compares the characters and not the
            // pointers.
            EXPECT_EQ(on ? c.perPort : c.through,
                      ChannelLabel(c.type, c.row, c.rate, c.channel, kLong));
            EXPECT_EQ(c.shortLabel, ChannelLabel(c.type, c.row, c.rate, c.channel, kShort));
        }
    }
}

TEST(ChannelLabels, NothingForChannelsThatDoNotExist) {
    struct Case {
        int type, row, rate, channel;
    };
    // Channels just past the end of a row stand beside the extreme integers, so that a range check
    // based on arithmetic that overflows would show up. Rows 3 and -1 and rates 9 and -1 are the
    // nearest values outside their ranges.
    const Case cases[] = {
        {13, kIn, kSingle, 5},   // the pair exists, the sixth input does not
        {13, kOut, kSingle, 6},  // beyond the outputs
        {15, kIn, kSingle, 2},   // a gap in the pair map
        {24, kIn, kQuad, 6},
        {1, kIn, kSingle, 28},
        {7, kIn, kSingle, 194},
        {8, kOut, kSingle, 198},
        {1, kIn, kSingle, 200},
        {1, kIn, kSingle, -1},
        {1, kIn, kSingle, INT_MIN},
        {9, kIn, kSingle, INT_MAX},
        {1, 3, kSingle, 0},
        {1, -1, kSingle, 0},
        {1, kIn, 9, 0},
        {1, kIn, -1, 0},
        // Types outside 1..30 have no labels, although their rows have channels.
        {0, kIn, kSingle, 0},
        {31, kOut, kSingle, 0},
        {-5, kIn, kSingle, 0},
        {INT_MAX, kIn, kSingle, 0},
    };
    for (const Case& c : cases) {
        for (int shortForm : {kLong, kShort}) {
            SCOPED_TRACE(testing::Message() << "type " << c.type << " row " << c.row << " rate "
                                            << c.rate << " channel " << c.channel);
            EXPECT_EQ(kNone, ChannelLabel(c.type, c.row, c.rate, c.channel, shortForm));
            // Type 13's pair 4/5 exists without its second channel.
            if (c.channel % 2 == 0) {
                // Only even channels reach this check. In C++ -1 % 2 is -1 and INT_MAX is odd, so
                // both are left out, while INT_MIN is even and is tried as a pair.
                EXPECT_EQ(kNone, PairLabel(c.type, c.row, c.rate, c.channel, shortForm));
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Pair labels

TEST(PairLabels, FirstAndLastOfEachPortPerFamily) {
    // A pair is named by the port numbers of its two channels: on type 1, channel 18 is 18 - 12 +
    // 1 = 7, so "ADAT 7/8". Short forms give up characters to stay within six: "AD 7/8" keeps its
    // blank, "AD9/10" loses it, and "AD1112" loses the slash as well. On type 13, inputs 4 and 5
    // still form the pair "Mic" although input 5 does not exist.
    const std::vector<LabelCase> cases = {
        {{1}, kAllRows, kSingle, 0, "AN 1/2", "AN 1/2"},
        {{1}, kAllRows, kSingle, 6, "AN 7/8", "AN 7/8"},
        {{1}, kAllRows, kSingle, 8, "AN 9/10", "AN9/10"},
        {{1}, kAllRows, kSingle, 10, "SPDIF", "SPDIF"},
        {{1}, kAllRows, kSingle, 18, "ADAT 7/8", "AD 7/8"},
        {{1}, kAllRows, kSingle, 20, "ADAT 9/10", "AD9/10"},
        {{1}, kAllRows, kSingle, 22, "ADAT 11/12", "AD1112"},
        {{1}, kAllRows, kSingle, 26, "ADAT 15/16", "AD1516"},
        {{2}, kAllRows, kSingle, 0, "AN 1/2", "AN 1/2"},
        {{2}, kAllRows, kSingle, 6, "AN 7/8", "AN 7/8"},
        {{2}, kAllRows, kSingle, 16, "ADAT 7/8", "AD 7/8"},
        // Types 3, 4, 6, 10 and 28 write their short pairs without a space.
        {{3, 6}, kInputs, kSingle, 0, "Mic 1/2", "Mic1/2"},
        {{3, 6}, kInputs, kSingle, 2, "AN 3/4", "AN3/4"},
        {{3, 6}, kOthers, kSingle, 4, "AN 5/6", "AN5/6"},
        {{3, 6}, kOthers, kSingle, 6, "PH 7/8", "PH7/8"},
        {{3, 6}, kAllRows, kSingle, 8, "SPDIF", "SPDIF"},
        {{3, 6}, kAllRows, kSingle, 10, "AS 1/2", "AS1/2"},
        {{3, 6}, kAllRows, kSingle, 16, "ADAT 7/8", "AD7/8"},
        {{4, 10, 28}, kAllRows, kSingle, 6, "AN 7/8", "AN7/8"},
        {{4, 10, 28}, kInputs, kSingle, 8, "Mic 9/10", "M9/10"},
        {{4, 10, 28}, kInputs, kSingle, 10, "Mic 11/12", "M11/12"},
        {{4, 10, 28}, kOthers, kSingle, 8, "PH 9/10", "P9/10"},
        {{4, 10, 28}, kOthers, kSingle, 10, "PH 11/12", "P11/12"},
        {{4, 10, 28}, kAllRows, kSingle, 12, "AES", "AES"},
        {{4, 10, 28}, kAllRows, kSingle, 14, "ADAT 1/2", "AD1/2"},
        {{4, 10, 28}, kAllRows, kSingle, 22, "ADAT 9/10", "AD9/10"},
        {{4, 10, 28}, kAllRows, kSingle, 24, "ADAT 11/12", "AD1112"},
        {{4, 10, 28}, kAllRows, kSingle, 28, "ADAT 15/16", "AD1516"},
        {{28}, kAllRows, kSingle, 30, "MA 1/2", "1/2"},
        {{28}, kAllRows, kSingle, 92, "MA 63/64", "63/64"},
        {{5}, kInputs, kSingle, 2, "AS 1/2", "AS 1/2"},
        {{5}, kInputs, kSingle, 4, "ADAT 3/4", "AD 3/4"},
        {{5, 27}, kOthers, kSingle, 2, "PH 3/4", "PH 3/4"},
        {{5, 27}, kOthers, kSingle, 6, "ADAT 3/4", "AD 3/4"},
        {{5, 27}, kOthers, kSingle, 10, "ADAT 7/8", "AD 7/8"},
        {{27, 29}, kInputs, kSingle, 2, "Instr. 3/4", "INS3/4"},
        {{11, 14}, kAllRows, kSingle, 6, "ADAT 7/8", "AD 7/8"},
        {{11, 14}, kAllRows, kSingle, 8, "ADAT 9/10", "AD9/10"},
        {{11, 14}, kAllRows, kSingle, 22, "ADAT 23/24", "AD2324"},
        {{11, 14}, kAllRows, kSingle, 24, "SPDIF", "SPDIF"},
        {{11}, {kOut}, kSingle, 26, "Phones", "Phones"},
        {{12}, kAllRows, kSingle, 6, "Analog 7/8", "AN 7/8"},
        {{12}, kAllRows, kSingle, 10, "ADAT 1/2", "AD 1/2"},
        {{12}, {kOut}, kSingle, 18, "Phones", "Phones"},
        {{13}, kInputs, kSingle, 2, "In 3/4", "In 3/4"},
        {{13}, kInputs, kSingle, 4, "Mic", "Mic"},
        {{13}, kOthers, kSingle, 4, "Phones", "Phones"},
        {{13}, {kPlay}, kSingle, 6, "Virtual 1/2", "V 1/2"},
        {{13}, {kPlay}, kSingle, 10, "Virtual 5/6", "V 5/6"},
        {{18}, kAllRows, kSingle, 4, "Analog 5/6", "AN 5/6"},
        {{15, 16, 17, 18}, kAllRows, kSingle, 6, "SPDIF", "SPDIF"},
        {{19, 20, 21}, kAllRows, kSingle, 0, "1/2", "1/2"},
        {{19}, kAllRows, kSingle, 14, "15/16", "15/16"},
        {{20, 21}, kAllRows, kSingle, 62, "63/64", "63/64"},
        {{22}, kAllRows, kSingle, 30, "ADAT 31/32", "AD3132"},
        {{22}, kAllRows, kSingle, 32, "AES", "AES"},
        {{22}, kAllRows, kSingle, 34, "SPDIF", "SPDIF"},
        {{25, 26}, kOthers, kSingle, 6, "Phones", "Phones"},
        {{25, 26}, kOthers, kSingle, 8, "AES", "AES"},
        {{23, 24, 25, 26}, kAllRows, kSingle, 12, "ADAT 1/2", "AD 1/2"},
        {{29}, kOthers, kSingle, 2, "PH 3/4", "PH 3/4"},
        {{29}, kAllRows, kSingle, 4, "1/2", "1/2"},
        {{29}, kAllRows, kSingle, 66, "63/64", "63/64"},
        // The MADI cards' short pair labels are their long ones.
        {{7}, kInputs, kSingle, 0, "AES", "AES"},
        {{7}, kInputs, kSingle, 2, "1/2", "1/2"},
        {{7}, kOthers, kSingle, 2, "PH", "PH"},
        {{7}, kOthers, kSingle, 194, "191/192", "191/192"},
        {{8}, kInputs, kSingle, 0, "Mic 1/2", "Mic 1/2"},
        {{8}, kOthers, kSingle, 0, "AN 1/2", "AN 1/2"},
        {{8}, kOthers, kSingle, 4, "PH", "PH"},
        {{8}, kOthers, kSingle, 6, "1/2", "1/2"},
        {{9, 30}, kAllRows, kSingle, 126, "127/128", "127/128"},
        // Higher speeds.
        {{4, 10, 28}, kAllRows, kDouble, 14, "ADAT 1/2", "AD1/2"},
        {{4, 10, 28}, kAllRows, kQuad, 16, "ADAT 3/4", "AD3/4"},
        {{28}, kAllRows, kDouble, 60, "MA 31/32", "31/32"},
        {{28}, kAllRows, kDouble, 22, kNone, kNone},
        {{22}, kAllRows, kQuad, 34, "SPDIF", "SPDIF"},
        {{22}, kAllRows, kQuad, 8, kNone, kNone},
        // An odd channel names its pair.
        {{1}, kAllRows, kSingle, 11, "SPDIF", "SPDIF"},
        {{13}, kInputs, kSingle, 5, "Mic", "Mic"},
    };
    // The true selects PairLabel; the cases themselves have the same layout as those for single
    // channels.
    CheckLabels(cases, true);
}

TEST(PairLabels, MadiPairsCountedThroughOrPerPortInBothForms) {
    // No separate short text is needed, because the short pair labels of these types follow the
    // preference just as the long ones do. Type 28 is the exception and is left out of the short
    // check below.
    struct Case {
        int type, row, rate, channel;
        const char* through;
        const char* perPort;
    };
    // The port comes from the same division as for single channels. Type 7 input 48 at quad speed:
    // MADI starts at 2, so the index is 46; 46 / 16 = 2 with remainder 14, which is port 3,
    // channels 15 and 16, "M3-15/16". Counted through, the pair is 47/48.
    const Case cases[] = {
        {7, kOut, kSingle, 4, "1/2", "M1-1/2"},      {7, kOut, kSingle, 66, "63/64", "M1-63/64"},
        {7, kOut, kDouble, 68, "65/66", "M3-1/2"},   {7, kIn, kQuad, 48, "47/48", "M3-15/16"},
        {8, kIn, kSingle, 132, "129/130", "M3-1/2"}, {8, kOut, kSingle, 196, "191/192", "M3-63/64"},
        {9, kPlay, kDouble, 32, "33/34", "M2-1/2"},  {29, kIn, kSingle, 4, "1/2", "M1-1/2"},
        {29, kOut, kQuad, 18, "15/16", "M1-15/16"},  {30, kIn, kSingle, 64, "65/66", "65/66"},
        {28, kIn, kSingle, 30, "MA 1/2", "MA 1/2"},  {8, kIn, kSingle, 2, "AES", "AES"},
    };
    for (int on : {0, 1}) {
        SeparateMadiPorts preference(on);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message()
                         << "type " << c.type << " row " << c.row << " rate " << c.rate
                         << " channel " << c.channel << " per port " << on);
            // The same expected text is used for both forms below.
            const char* expected = on ? c.perPort : c.through;
            EXPECT_EQ(expected, PairLabel(c.type, c.row, c.rate, c.channel, kLong));
            // Type 28 shortens "MA 1/2" to "1/2", so its short form cannot be compared with the
            // long text.
            if (c.type != 28) {
                EXPECT_EQ(expected, PairLabel(c.type, c.row, c.rate, c.channel, kShort));
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Every type, row, rate and channel

// Every channel that exists has a label in both forms, a channel that does not has none, and
// every label fits its field: long labels 11 characters, short ones 6 except the pairs of the
// MADI cards and the network unit, whose short pair labels are their long ones.
TEST(Labels, EveryExistingChannelHasOneThatFitsItsField) {
    // The whole sweep runs once for each setting, because the port prefix makes labels longer:
    // "63/64" becomes "M1-63/64".
    for (int on : {0, 1}) {
        SeparateMadiPorts preference(on);
        for (int type = 1; type <= kLastType; ++type) {
            // These types get the wider limit for short pair labels. The last condition takes in
            // 29 and 30.
            const bool madiPairs = type == 7 || type == 8 || type == 9 || type >= 29;
            for (int row = 0; row < 3; ++row) {
                for (int rate = 0; rate < kRates; ++rate) {
                    // The limit of 200 lies above the highest channel that the tables expect, 197
                    // on type 8, so each row is also tried beyond its end.
                    for (int channel = 0; channel < 200; ++channel) {
                        SCOPED_TRACE(testing::Message()
                                     << "type " << type << " row " << row << " rate " << rate
                                     << " channel " << channel << " per port " << on);
                        // ChannelExists decides what is expected, so this test shows that labels
                        // and channel map agree, not that the map itself is right. The tables of
                        // fixed cases cover that side.
                        const bool exists =
                            g_DeviceTypeInfo.ChannelExists(type, row, rate, channel) != 0;
                        // The array order has to match widths below: channel long, channel short,
                        // pair long, pair short. Clearing the lowest bit turns a channel into the
                        // first of its pair, so 27 becomes 26 and 26 stays.
                        const std::string labels[] = {
                            ChannelLabel(type, row, rate, channel, kLong),
                            ChannelLabel(type, row, rate, channel, kShort),
                            PairLabel(type, row, rate, channel & ~1, kLong),
                            PairLabel(type, row, rate, channel & ~1, kShort),
                        };
                        // The limits count characters without the end mark. "Virtual 1/2" fills
                        // all 11, "AD1516" fills 6, and "M1-63/64" fills 8.
                        const std::size_t widths[] = {11, 6, 11, madiPairs ? 8u : 6u};
                        if (!exists) {
                            EXPECT_EQ(kNone, labels[0]);
                            EXPECT_EQ(kNone, labels[1]);
                            // The pair labels are not checked for an absent channel, because its
                            // partner may exist: type 13 has no input 5, yet the pair 4/5 has the
                            // label "Mic".
                            continue;
                        }
                        // A channel that exists guarantees its pair a label too, so all four texts
                        // must be present here.
                        for (int i = 0; i < 4; ++i) {
                            EXPECT_NE(kNone, labels[i]) << i;
                            EXPECT_FALSE(labels[i].empty()) << i;
                            EXPECT_LE(labels[i].size(), widths[i])
                                << i << " \"" << labels[i] << "\"";
                        }
                    }
                }
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Output buffers

TEST(Labels, WriteNoMoreThanTheBufferHolds) {
    using Write = int (*)(char*, std::size_t);
    struct Case {
        const char* what;
        Write write;
        const char* full;
    };
    // The calls use the forms that take the buffer size as an argument, since the size has to vary
    // from run to run. Each one asks for a text that is known in full.
    const Case cases[] = {
        {"channel",
         [](char* out, std::size_t size) {
             return g_DeviceTypeInfo.GetChannelLabel(12, kIn, kSingle, 0, out, size, kLong);
         },
         "Analog 1"},
        {"pair",
         [](char* out, std::size_t size) {
             return g_DeviceTypeInfo.GetPairLabel(1, kOut, kSingle, 26, out, size, kLong);
         },
         "ADAT 15/16"},
        {"digital port",
         [](char* out, std::size_t size) {
             return g_DeviceTypeInfo.GetDigitalPortName(9, 7, out, size);
         },
         "MADI 57-64"},
        {"MIDI port",
         [](char* out, std::size_t size) {
             return g_DeviceTypeInfo.GetMidiPortName(27, out, size, 0);
         },
         "Pocketra Midi Port"},
    };
    for (const Case& c : cases) {
        const std::size_t length = std::strlen(c.full);
        // The sizes run from no room at all, through one that holds just the end mark, to length +
        // 1, where the text first fits, and one beyond. For "Analog 1" that means 0 to 10, with
        // the full text from size 9 on.
        for (std::size_t size = 0; size <= length + 2; ++size) {
            SCOPED_TRACE(testing::Message() << c.what << " size " << size);
            // The buffer is much larger than any size passed in. The longest text has 18
            // characters, so the size goes up to 20 and at least 20 filler bytes remain behind it
            // to reveal a write past the end.
            char out[40];
            std::memset(out, '#', sizeof(out));
            // A cut text still counts as given.
            EXPECT_EQ(1, c.write(out, size));
            // With size 0 there is no room even for the end mark, so there is no text to read. The
            // test also keeps size - 1 below from wrapping around to a huge unsigned value.
            if (size > 0) {
                // One byte is reserved for the end mark: with size 5, "Analog 1" is cut to the
                // four characters "Anal".
                const std::size_t kept = std::min(length, size - 1);
                EXPECT_EQ(std::string(c.full, kept), std::string(out));
            }
            for (std::size_t i = size; i < sizeof(out); ++i) {
                // The first overwritten byte ends the test, as one long overrun would otherwise be
                // reported byte by byte.
                ASSERT_EQ('#', out[i]) << "written at " << i;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Digital port groups

TEST(DigitalPorts, GroupsOfEachType) {
    // The first channel is a position in the input row at single speed, not a number within the
    // port.
    struct Group {
        const char* name;
        int firstChannel;
    };
    struct Case {
        std::vector<int> types;
        std::vector<Group> groups;
    };
    // Group p covers the port's channels 8p + 1 to 8p + 8 and starts at 8p, so group 7 is "MADI
    // 57-64" from channel 56.
    const std::vector<Group> madiFrom0 = {
        {"MADI 1-8", 0},    {"MADI 9-16", 8},   {"MADI 17-24", 16}, {"MADI 25-32", 24},
        {"MADI 33-40", 32}, {"MADI 41-48", 40}, {"MADI 49-56", 48}, {"MADI 57-64", 56}};
    // Moves the eight MADI groups behind the channels that come before them on a device. It works
    // on a copy, so madiFrom0 stays usable for later calls. With first = 2, group 7 starts at 56 +
    // 2 = 58.
    auto madiFrom = [&](int first) {
        std::vector<Group> groups = madiFrom0;
        for (Group& group : groups)
            group.firstChannel += first;
        return groups;
    };
    // The position in a list is the port number passed to the lookup. Type 28 fills its eight
    // places with two ADAT and six MADI groups, so its last one is "MADI 41-48" although it has 64
    // MADI channels. An empty list means that no port number gives a group, which covers both
    // valid types without groups and numbers that are no type at all.
    const Case cases[] = {
        {{1}, {{"ADAT 1-8", 12}, {"ADAT 9-16", 20}}},
        {{2, 3, 6, 12}, {{"ADAT 1-8", 10}}},
        {{4, 10}, {{"ADAT 1-8", 14}, {"ADAT 9-16", 22}}},
        {{5}, {{"ADAT 1-8", 2}}},
        {{27}, {{"ADAT 1-8", 4}}},
        {{15, 16, 17, 18}, {{"ADAT 1-8", 8}}},
        {{23, 24, 25, 26}, {{"ADAT 1-8", 12}}},
        {{11, 14}, {{"ADAT 1-8", 0}, {"ADAT 9-16", 8}, {"ADAT 17-24", 16}}},
        {{22}, {{"ADAT 1-8", 0}, {"ADAT 9-16", 8}, {"ADAT 17-24", 16}, {"ADAT 25-32", 24}}},
        {{9, 20, 21}, madiFrom0},
        {{7}, madiFrom(2)},
        {{8, 29}, madiFrom(4)},
        {{28},
         {{"ADAT 1-8", 14},
          {"ADAT 9-16", 22},
          {"MADI 1-8", 30},
          {"MADI 9-16", 38},
          {"MADI 17-24", 46},
          {"MADI 25-32", 54},
          {"MADI 33-40", 62},
          {"MADI 41-48", 70}}},
        {{13, 19, 30, 0, 31, -1, INT_MIN, INT_MAX}, {}},
    };
    for (const Case& c : cases) {
        for (int type : c.types) {
            // No list is longer than eight, so ports 8 and 9 as well as -2 and -1 must be refused
            // for every type here.
            for (int port = -2; port <= 9; ++port) {
                SCOPED_TRACE(testing::Message() << "type " << type << " port " << port);
                // The negative test comes first, and the conditional expressions below index the
                // list only when exists is true, so the cast never sees a negative port.
                const bool exists = port >= 0 && port < static_cast<int>(c.groups.size());
                char name[kDigitalPortNameSize];
                std::memset(name, '#', sizeof(name));
                // An absent port answers 0 and leaves an empty name over the filler, and its first
                // channel is reported as -1.
                EXPECT_EQ(exists ? 1 : 0, g_DeviceTypeInfo.GetDigitalPortName(type, port, name));
                EXPECT_STREQ(exists ? c.groups[static_cast<std::size_t>(port)].name : "", name);
                EXPECT_EQ(exists ? c.groups[static_cast<std::size_t>(port)].firstChannel : -1,
                          g_DeviceTypeInfo.GetDigitalPortFirstChannel(type, port));
            }
        }
    }
}

// A group's eight channels are inputs of the device, labelled as its port.
TEST(DigitalPorts, GroupsCoverLabelledInputs) {
    for (int type = 1; type <= kLastType; ++type) {
        for (int port = 0; port < kDigitalPortCount; ++port) {
            const int first = g_DeviceTypeInfo.GetDigitalPortFirstChannel(type, port);
            // A negative answer is the sign for a port that the type does not have, so there is
            // nothing to compare.
            if (first < 0) continue;
            char name[kDigitalPortNameSize];
            // Both lookups must agree on whether a port exists: one that has a first channel must
            // have a name as well.
            ASSERT_EQ(1, g_DeviceTypeInfo.GetDigitalPortName(type, port, name));
            // The last channel is the critical one. Type 28's port 7 starts at 70 and needs
            // channels up to 77, which lie within its MADI channels 30 to 93.
            for (int channel = first; channel < first + 8; ++channel) {
                EXPECT_EQ(1, g_DeviceTypeInfo.ChannelExists(type, kIn, kSingle, channel))
                    << "type " << type << " port " << port << " channel " << channel;
            }
        }
    }
}

// ---------------------------------------------------------------------------------------------
// MIDI ports

TEST(MidiPorts, NamesOfEachType) {
    struct Case {
        std::vector<int> types;
        const char* first;
        const char* second;
    };
    // A type without a MIDI port, or without a second one, still counts as known: the lookup
    // answers 1 and gives an empty name. Callers can tell it from an unknown type only by the
    // return value.
    const Case cases[] = {
        {{1}, "BS610 Midi Port", ""},
        {{2}, "BS310 Midi Port", ""},
        {{3}, "QR Midi Port", ""},
        {{4}, "QX Midi Port", "QX Midi Port"},
        {{5}, "Pocketra Midi", ""},
        {{6}, "QRX Midi Port", "QRX Midi Port"},
        {{7}, "ZNTXe VX", ""},
        {{8}, "KT Midi Port", "ZNTXe VX"},
        {{9}, "LX Midi Port", ""},
        {{10}, "BS612 Midi Port", "BS612 Midi Port"},
        {{23, 24, 25, 26}, "Trivo Midi", ""},
        {{27}, "Pocketra Midi Port", ""},
        {{28}, "QX+ Midi Port", ""},
        {{29}, "Pro Midi Port", ""},
        {{11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 30}, "", ""},
    };
    for (const Case& c : cases) {
        for (int type : c.types) {
            // The starting text makes sure that an empty name was really written. The buffer is
            // then used again without clearing, so on type 1 the second call has to replace "BS610
            // Midi Port" with an empty text.
            char name[kMidiPortNameSize] = "untouched";
            EXPECT_EQ(1, g_DeviceTypeInfo.GetMidiPortName(type, name, 0)) << type;
            EXPECT_STREQ(c.first, name) << type;
            EXPECT_EQ(1, g_DeviceTypeInfo.GetMidiPortName(type, name, 1)) << type;
            EXPECT_STREQ(c.second, name) << type;
        }
    }
    // Unknown types answer 0, and they too must overwrite the starting text with an empty one.
    for (int type : {0, 31, -1, INT_MIN}) {
        char name[kMidiPortNameSize] = "untouched";
        EXPECT_EQ(0, g_DeviceTypeInfo.GetMidiPortName(type, name, 0)) << type;
        EXPECT_STREQ("", name) << type;
    }
}

// ---------------------------------------------------------------------------------------------
// Main output choices

struct PairList {
    int count = 0;
    std::vector<std::string> names;
    std::vector<int> pairs;
};

PairList BuildList(int type, int rate, int firmwareVersion) {
    // Room for 128 pairs is more than the 99 of the longest list expected below, so the capacity
    // never cuts a list that comes through this helper.
    char names[128][kOutputPairNameSize];
    std::uint16_t pairIndex[128];
    PairList list;
    list.count =
        g_DeviceTypeInfo.BuildOutputPairList(type, names, pairIndex, rate, firmwareVersion);
    // The arrays start uninitialized, so only the entries that the call reports as filled may be
    // read.
    for (int i = 0; i < list.count; ++i) {
        list.names.emplace_back(names[i]);
        list.pairs.push_back(pairIndex[i]);
    }
    return list;
}

TEST(OutputPairList, ExistingPairsWithTheirLongLabels) {
    // Rate index 1 is kSingle. Type 5 has 12 outputs at that speed, which make six pairs without a
    // gap, so positions and pair numbers are the same.
    const PairList list = BuildList(5, 1, 0);
    EXPECT_EQ(6, list.count);
    EXPECT_EQ((std::vector<std::string>{"AN 1/2", "PH 3/4", "AS 1/2", "ADAT 3/4", "ADAT 5/6",
                                        "ADAT 7/8"}),
              list.names);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 4, 5}), list.pairs);

    // Absent pairs are skipped and the rest keep their pair numbers.
    const PairList type28 = BuildList(28, kDouble, 0);
    // This has to stop the test on a shorter list, because the fixed positions below would then
    // lie outside the vectors.
    ASSERT_EQ(27, type28.count);
    EXPECT_EQ("ADAT 7/8", type28.names[10]);
    EXPECT_EQ(10, type28.pairs[10]);
    EXPECT_EQ("MA 1/2", type28.names[11]);
    EXPECT_EQ(15, type28.pairs[11]);
    EXPECT_EQ("MA 31/32", type28.names[26]);
    EXPECT_EQ(30, type28.pairs[26]);

    // At quad speed eight ADAT channels remain as pairs 0 to 3. AES and SPDIF stay at channels 32
    // and 34, hence pairs 16 and 17.
    const PairList type22 = BuildList(22, kQuad, 0);
    EXPECT_EQ((std::vector<int>{0, 1, 2, 3, 16, 17}), type22.pairs);
    EXPECT_EQ("SPDIF", type22.names[5]);

    // The MADI pairs follow the preference.
    SeparateMadiPorts perPort(1);
    // Pairs 0 and 1 are AES and phones, followed by 192 MADI channels in 96 pairs, 98 in all.
    // Position 34 is channel 68, MADI index 64, the first channel of port 2. The guard is created
    // only here, so the lists above were built with the preference unchanged.
    const PairList type7 = BuildList(7, kSingle, 0);
    ASSERT_EQ(98, type7.count);
    EXPECT_EQ("PH", type7.names[1]);
    EXPECT_EQ("M2-1/2", type7.names[34]);
    EXPECT_EQ("M3-63/64", type7.names[97]);
}

TEST(OutputPairList, HowManyPairsEachTypeOffers) {
    struct Case {
        int type, rate, firmwareVersion, count;
    };
    // Types 4, 6, 8 and 10 offer fewer pairs below a certain firmware version, so each is tried at
    // the limit and one below it: type 8 gives 99 pairs at 33 and 10 at 32. The speed still counts
    // as well: type 8 at double speed has 6 + 96 = 102 outputs, hence 51 pairs. Types listed with
    // version 0 have no such limit at that value. A bad type or rate gives an empty list.
    const Case cases[] = {
        {4, kSingle, 160, 15},
        {4, kSingle, 159, 9},
        {4, kDouble, 160, 11},  // 22 outputs at double speed
        {6, kSingle, 25, 9},
        {6, kSingle, 24, 6},
        {10, kSingle, 8, 15},
        {10, kSingle, 7, 9},
        {8, kSingle, 33, 99},
        {8, kSingle, 32, 10},
        {8, kDouble, 33, 51},
        {7, kSingle, 0, 98},
        {7, kQuad, 0, 26},
        {28, kSingle, 0, 47},
        {30, kSingle, 0, 64},
        {1, kSingle, 0, 14},
        {13, kSingle, 0, 3},
        {20, kSingle, 0, 32},
        // Types 9 and 29 offer their first 32 pairs only.
        {9, kSingle, 0, 32},
        {29, kSingle, 0, 32},
        {11, kQuad, 0, 0},
        {0, kSingle, 0, 0},
        {31, kSingle, 0, 0},
        {1, 9, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.count, BuildList(c.type, c.rate, c.firmwareVersion).count)
            << "type " << c.type << " rate " << c.rate << " firmware " << c.firmwareVersion;
    }
}

TEST(OutputPairList, StopsAtTheCallersCapacity) {
    char names[8][kOutputPairNameSize];
    std::uint16_t pairIndex[8];
    // Both arrays get a known pattern so that entries beyond the capacity can be recognized as
    // untouched. Filling with the byte 0xEE makes each 16-bit entry 0xEEEE.
    std::memset(names, '#', sizeof(names));
    std::memset(pairIndex, 0xEE, sizeof(pairIndex));
    // This form takes the capacity, here 5, between the arrays and the rate. Type 8 would offer 99
    // pairs with firmware 33, so the capacity is what ends the list.
    EXPECT_EQ(5, g_DeviceTypeInfo.BuildOutputPairList(8, names, pairIndex, 5, kSingle, 33));
    // Pair 3 starts at channel 6, the first MADI output of type 8. The plain "1/2" needs the
    // preference to be off; with it on, the text would be "M1-1/2".
    EXPECT_STREQ("1/2", names[3]);
    EXPECT_EQ(3, pairIndex[3]);
    EXPECT_STREQ("3/4", names[4]);
    // The arrays have eight places, so the three behind the stated capacity must still hold the
    // pattern in both arrays.
    for (int i = 5; i < 8; ++i) {
        EXPECT_EQ('#', names[i][0]) << i;
        EXPECT_EQ(0xEEEE, pairIndex[i]) << i;
    }
    // The array form takes its capacity from the arrays.
    char four[4][kOutputPairNameSize];
    std::uint16_t fourIndex[4];
    EXPECT_EQ(4, g_DeviceTypeInfo.BuildOutputPairList(7, four, fourIndex, kSingle, 0));
    // Without a name array, or with a capacity of zero or less, the call must answer 0. The
    // negative value matters because converting it to an unsigned size would turn it into a very
    // large capacity.
    EXPECT_EQ(0, g_DeviceTypeInfo.BuildOutputPairList(7, nullptr, fourIndex, 4, kSingle, 0));
    EXPECT_EQ(0, g_DeviceTypeInfo.BuildOutputPairList(7, four, fourIndex, 0, kSingle, 0));
    EXPECT_EQ(0, g_DeviceTypeInfo.BuildOutputPairList(7, four, fourIndex, -3, kSingle, 0));
}

}  // namespace
