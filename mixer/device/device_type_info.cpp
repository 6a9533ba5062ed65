/*
 * Answers questions about a device type from constant tables: its names, channel counts, default
 * main outputs and control bits, and which driver channel lies behind a mixer channel. A rate
 * index is first reduced to one of three speeds; type and row then pick a Layout, whose pair maps
 * serve both directions of the channel mapping. The MADI types have row sizes but no maps, so the
 * channel queries treat them separately. The maps are parsed from short run lists and checked at
 * compile time, so a bad table stops the build.
 */
#include "device/device_type_info.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string_view>

CDeviceTypeInfo g_DeviceTypeInfo;

namespace {

constexpr int kTypeCount = 30;
constexpr int kRowCount = 3;
constexpr int kSpeedCount = 3;
constexpr int kRateCount = 9;
constexpr int kPairSlots = 56;
// First mixer channel past the maps: 56 pairs cover channels 0 to 111.
constexpr int kMappedChannelEnd = 2 * kPairSlots;
// Feature bits describe channels 0..199 only.
constexpr int kChannelLimit = 200;

// Row numbers, which are also the bit positions of the kRow masks further down; row 1 is the
// playbacks.
constexpr int kInputs = 0;
constexpr int kOutputs = 2;

bool IsKnownType(int type) {
    return type >= 1 && type <= kTypeCount;
}
bool IsRow(int row) {
    return row >= 0 && row < kRowCount;
}
bool IsMadiType(int type) {
    // These must be the same types that have kNoLayout in kTypeLayouts, because ChannelExists goes
    // by this test and the mapping by the null layout. Types 20 and 21 have a map and so do not
    // belong here.
    return type == 7 || type == 8 || type == 9 || type == 30;
}

// -1 for a rate index outside 0..8.
int SpeedOf(int rate) {
    // Three rates share a speed: 0 to 2 give single (0), 3 to 5 double (1), 6 to 8 quad (2).
    return rate >= 0 && rate < kRateCount ? rate / 3 : -1;
}

// ---------------------------------------------------------------------------------------------
// Sets of types and of output numbers, one bit each (all below 32)

consteval std::uint32_t Bits(std::initializer_list<int> numbers) {
    // Bits({0, 8}) gives 0x101. A number of 32 or more would be an invalid shift, which consteval
    // turns into a compile error.
    std::uint32_t bits = 0;
    for (int number : numbers) {
        bits |= 1u << number;
    }
    return bits;
}

// Both ends are included: BitRange(23, 26) sets bits 23, 24, 25 and 26.
consteval std::uint32_t BitRange(int first, int last) {
    std::uint32_t bits = 0;
    for (int number = first; number <= last; ++number) {
        bits |= 1u << number;
    }
    return bits;
}

bool HasBit(std::uint32_t bits, int number) {
    // HasFx and others pass the caller's number unchecked, and shifting by a negative count or by
    // 32 or more is undefined, so the range tests must stand before the shift.
    return number >= 0 && number < 32 && (bits & (1u << number)) != 0;
}

// Types with the reverb and echo processor.
constexpr std::uint32_t kFxTypes = Bits({4, 5, 6, 7, 8, 10, 27, 28, 29});

// ---------------------------------------------------------------------------------------------
// Names

struct TypeNames {
    const char* display;
    const char* key;
    const char* pcieDisplay;  // nullptr: no PCIe form, variants 2 and 3 give the key
    const char* pcieKey;
};

// Indexed by type, with entry 0 as filler. Types 15 to 18 share one set of names, as do 23 to 26,
// so a name alone cannot tell them apart.
constexpr std::array<TypeNames, kTypeCount + 1> kTypeNames = {{
    {nullptr, nullptr, nullptr, nullptr},
    {"Brisanta 610", "Brisanta610", nullptr, nullptr},
    {"Brisanta 310", "Brisanta310", nullptr, nullptr},
    {"Brisanta QR", "BrisantaQR", nullptr, nullptr},
    {"Brisanta QX", "BrisantaQX", nullptr, nullptr},
    {"Pocketra", "Pocketra", nullptr, nullptr},
    {"Brisanta QRX", "BrisantaQRX", nullptr, nullptr},
    {"ZNTXe MADI VX", "ZNTXeMADIVX", nullptr, nullptr},
    {"Lumbrix KT", "LumbrixKT", nullptr, nullptr},
    {"Lumbrix USB", "LumbrixUSB", nullptr, nullptr},
    {"Brisanta 612", "Brisanta612", nullptr, nullptr},
    {"ZNTX Kestrane", "ZNTXKestrane", "ZNTXe Kestrane", "ZNTXeKestrane"},
    {"ZNTX Quorvel", "ZNTXQuorvel", "ZNTXe Quorvel", "ZNTXeQuorvel"},
    {"ZNTX Kelto", "ZNTXKelto", "ZNTXe Kelto", "ZNTXeKelto"},
    {"ZNTX 4452", "ZNTX4452", nullptr, nullptr},
    {"ZNTX 4432", "ZNTX4432", nullptr, nullptr},
    {"ZNTX 4432", "ZNTX4432", nullptr, nullptr},
    {"ZNTX 4432", "ZNTX4432", nullptr, nullptr},
    {"ZNTX 4432", "ZNTX4432", nullptr, nullptr},
    {"ZNTX AES", "ZNTXAES", "ZNTXe AES", "ZNTXeAES"},
    {"ZNTX MADI", "ZNTXMADI", nullptr, nullptr},
    {"ZNTXe MADI", "ZNTXeMADI", nullptr, nullptr},
    {"ZNTX Tessol", "ZNTXTessol", "ZNTXe Tessol", "ZNTXeTessol"},
    {"ZNTX Trivo", "ZNTXTrivo", "ZNTXe Trivo", "ZNTXeTrivo"},
    {"ZNTX Trivo", "ZNTXTrivo", "ZNTXe Trivo", "ZNTXeTrivo"},
    {"ZNTX Trivo", "ZNTXTrivo", "ZNTXe Trivo", "ZNTXeTrivo"},
    {"ZNTX Trivo", "ZNTXTrivo", "ZNTXe Trivo", "ZNTXeTrivo"},
    {"Pocketra Pro", "PocketraPro", nullptr, nullptr},
    {"Brisanta QX+", "BrisantaQX+", nullptr, nullptr},
    {"Lumbrix Pro", "LumbrixPro", nullptr, nullptr},
    {"AVB Unit", "AVBUnit", nullptr, nullptr},
}};

constexpr int kNameVariants = 4;

// Callers keep type within 1..30 and variant within 0..3, so the default case is variant 3 and the
// result is never null.
const char* NameOf(int type, int variant) {
    const TypeNames& names = kTypeNames[static_cast<std::size_t>(type)];
    switch (variant) {
        case 0: return names.display;
        case 1: return names.key;
        case 2: return names.pcieDisplay != nullptr ? names.pcieDisplay : names.key;
        default: return names.pcieKey != nullptr ? names.pcieKey : names.key;
    }
}

bool AnyNameOccursIn(int type, int variants, std::string_view text) {
    for (int variant = 0; variant < variants; ++variant) {
        if (text.find(NameOf(type, variant)) != std::string_view::npos) return true;
    }
    return false;
}

// Display names embed the model name in longer text ("Brisanta QRX (1)"), so a shorter model
// name can match inside a longer one; the longer model's display name and key then decide.
int TypeWithLongerName(int type) {
    // In each of these cases the longer-named model has the higher number, so the ascending search
    // in GetTypeFromName meets the shorter name first and needs this correction. Type 7's names
    // likewise contain those of type 21, but type 7 is tried first and needs no entry. A new model
    // whose name extends that of a lower type must be added here.
    switch (type) {
        case 3: return 6;
        case 4: return 28;
        case 5: return 27;
        default: return 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Channel layouts

// Entry p: the driver pair of mixer pair p, -1 where that mixer pair does not exist.
using PairMap = std::array<std::int8_t, kPairSlots>;

// Reaching this during constant evaluation makes a malformed run list a compile error.
void RunListIsMalformed() {}

consteval bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

consteval int ReadNumber(std::string_view runs, std::size_t& pos) {
    // A digit is required at pos. On return pos is at the first character after the number:
    // reading "12..13" from 0 gives 12 and leaves pos at 2.
    if (pos >= runs.size() || !IsDigit(runs[pos])) RunListIsMalformed();
    int value = 0;
    while (pos < runs.size() && IsDigit(runs[pos])) {
        value = value * 10 + (runs[pos++] - '0');
    }
    return value;
}

consteval void Append(PairMap& map, int& pairs, int entry, int repeat) {
    // pairs is the next free mixer pair and moves on by repeat. A negative entry marks absent
    // pairs and is stored as -1 throughout; otherwise the driver pairs rise by one from entry. The
    // check comes before the loop so that no write can pass the 56 slots.
    if (repeat < 1 || pairs + repeat > kPairSlots) RunListIsMalformed();
    for (int i = 0; i < repeat; ++i) {
        map[static_cast<std::size_t>(pairs++)] =
            static_cast<std::int8_t>(entry < 0 ? -1 : entry + i);
    }
}

// Reads one item of a run list: "a..b" driver pairs a to b, "a" one driver pair, "-" one absent
// pair, "-xN" N absent pairs.
consteval void AppendItem(std::string_view runs, std::size_t& pos, PairMap& map, int& pairs) {
    if (runs[pos] == '-') {
        ++pos;
        int absent = 1;
        // The increment steps over the "x", so that ReadNumber starts on the first digit of the
        // count.
        if (pos < runs.size() && runs[pos] == 'x') absent = ReadNumber(runs, ++pos);
        Append(map, pairs, -1, absent);
        return;
    }
    const int first = ReadNumber(runs, pos);
    int last = first;
    if (runs.substr(pos, 2) == "..") {
        pos += 2;
        last = ReadNumber(runs, pos);
    }
    if (last < first) RunListIsMalformed();
    Append(map, pairs, first, last - first + 1);
}

// A pair map from its run list, items separated by single spaces; pairs after the list are -1.
consteval PairMap ParsePairMap(std::string_view runs) {
    // Example: "0..1 4..5 8..9 -x6 12" gives mixer pairs 0 to 5 the driver pairs 0, 1, 4, 5, 8, 9,
    // leaves pairs 6 to 11 absent and maps pair 12 to 12. An empty list leaves the whole map at
    // -1, which is how layouts without quad speed are written.
    PairMap map{};
    map.fill(-1);
    int pairs = 0;
    std::size_t pos = 0;
    while (pos < runs.size()) {
        AppendItem(runs, pos, map, pairs);
        if (pos < runs.size() && runs[pos++] != ' ') RunListIsMalformed();
    }
    return map;
}

// size can be larger than the single-speed count where the driver pairs have gaps. Type 12 inputs
// count 18 channels, yet their size is 26, just enough for driver pair 12 with its channels 24 and
// 25.
struct RowSize {
    int size;  // size of the model's per-row arrays
    std::array<int, kSpeedCount> counts;
};

struct Layout {
    RowSize rowSize;
    std::array<PairMap, kSpeedCount> maps;
};

consteval Layout MakeLayout(int size, std::array<int, kSpeedCount> counts, std::string_view single,
                            std::string_view twice, std::string_view quad) {
    return {{size, counts}, {ParsePairMap(single), ParsePairMap(twice), ParsePairMap(quad)}};
}

// Each layout: row size, channel count per speed (single, double, quad), pair map per speed.
// Layouts are named after their users; In, Play and Out are the rows. The 12-channel layout of
// the 4432 cards serves type 15, the playbacks and outputs of type 16 and the inputs of type 17;
// the 16-channel one the rest of types 16 to 18.
constexpr Layout kLayoutType1 = MakeLayout(28, {28, 20, 12}, "0..13", "0..7 10..11", "0..5");
constexpr Layout kLayoutType2 = MakeLayout(18, {18, 14, 10}, "0..8", "0..6", "0..4");
constexpr Layout kLayoutTypes3And6 = MakeLayout(18, {18, 14, 12}, "0..8", "0..6", "0..5");
constexpr Layout kLayoutTypes4And10 = MakeLayout(30, {30, 22, 18}, "0..14", "0..10", "0..8");
constexpr Layout kLayoutType5In = MakeLayout(10, {10, 6, 4}, "0..4", "0..2", "0..1");
constexpr Layout kLayoutType5OutAnd27 = MakeLayout(12, {12, 8, 6}, "0..5", "0..3", "0..2");
constexpr Layout kLayoutType11InPlayAnd14 =
    MakeLayout(26, {26, 14, 0}, "0..12", "0..1 4..5 8..9 -x6 12", "");
constexpr Layout kLayoutType11Out =
    MakeLayout(28, {28, 16, 0}, "0..13", "0..1 4..5 8..9 -x6 12..13", "");
constexpr Layout kLayoutType12InPlay =
    MakeLayout(26, {18, 14, 0}, "0..3 12 8..11", "0..1 4..5 12 8..9", "");
// At single speed driver pair 13 is mixer pair 9. The two absent pairs at double speed keep it
// there, so mixer output 18, the number kMainOutRules gives for type 12, means the same driver
// channel at both speeds. Removing the gap would shift it to pair 7.
constexpr Layout kLayoutType12Out =
    MakeLayout(28, {20, 16, 0}, "0..3 12 8..11 13", "0..1 4..5 12 8..9 -x2 13", "");
constexpr Layout kLayoutType13InOut = MakeLayout(10, {6, 6, 0}, "0..2", "0..1 4", "");
constexpr Layout kLayoutType13Play = MakeLayout(20, {12, 12, 0}, "0..3 8..9", "0..1 4..5 8..9", "");
// Present pairs are not contiguous: at single speed mixer pairs 1 and 2 are absent and pairs 3 to
// 7 present, so the 12 channels reach up to mixer channel 15. The count is therefore no upper
// bound for channel numbers.
constexpr Layout kLayout4432Of12 =
    MakeLayout(16, {12, 8, 4}, "5 -x2 4 0..3", "5 -x2 4 0..1", "5 -x2 4");
constexpr Layout kLayout4432Of16 =
    MakeLayout(16, {16, 12, 8}, "5..7 4 0..3", "5..7 4 0..1", "5..7 4");
constexpr Layout kLayoutType19 = MakeLayout(16, {16, 16, 16}, "0..7", "0..7", "0..7");
constexpr Layout kLayoutTypes20And21 = MakeLayout(64, {64, 32, 16}, "0..31", "0..15", "0..7");
// Driver pairs 0 and 1 come last, and the absent pairs hold them at mixer pairs 16 and 17
// (channels 32 to 35) at each speed.
constexpr Layout kLayoutType22 =
    MakeLayout(36, {36, 20, 12}, "2..17 0..1", "2..9 -x8 0..1", "2..5 -x12 0..1");
constexpr Layout kLayoutTypes23And25In =
    MakeLayout(20, {14, 10, 8}, "0 -x3 4..9", "0 -x3 4..7", "0 -x3 4..6");
constexpr Layout kLayoutTypes24And26In =
    MakeLayout(20, {18, 16, 12}, "0..2 - 4..9", "0..2 - 4..7", "0..2 - 4..6");
constexpr Layout kLayoutTypes23And24Out =
    MakeLayout(20, {16, 12, 10}, "0 -x2 3..9", "0 -x2 3..7", "0 -x2 3..6");
constexpr Layout kLayoutTypes25And26Out = MakeLayout(20, {20, 16, 14}, "0..9", "0..7", "0..6");
constexpr Layout kLayoutType28 =
    MakeLayout(94, {94, 54, 34}, "0..46", "0..10 -x4 15..30", "0..8 -x6 15..22");
constexpr Layout kLayoutType29In = MakeLayout(68, {68, 36, 18}, "0..33", "0..17", "0..8");
constexpr Layout kLayoutType29Out = MakeLayout(68, {68, 36, 20}, "0..33", "0..17", "0..9");

// Layout per type and row (inputs, playbacks, outputs); nullptr for the MADI types.
using RowLayouts = std::array<const Layout*, kRowCount>;

// Addresses are kept, not copies, so the argument must outlive the table, as the namespace-level
// constants above do.
constexpr RowLayouts All(const Layout& layout) {
    return {&layout, &layout, &layout};
}
// Playbacks and outputs share one layout, the inputs have their own.
constexpr RowLayouts SplitInputs(const Layout& inputs, const Layout& others) {
    return {&inputs, &others, &others};
}
constexpr RowLayouts kNoLayout = {nullptr, nullptr, nullptr};

// The position is the type number. If kTypeCount grows without a new entry here, the array fills
// the gap with null layouts, and the type is then handled like one without a map.
constexpr std::array<RowLayouts, kTypeCount + 1> kTypeLayouts = {{
    All(kLayoutTypes20And21),                           // any type outside 1..30
    All(kLayoutType1),                                  // 1
    All(kLayoutType2),                                  // 2
    All(kLayoutTypes3And6),                             // 3
    All(kLayoutTypes4And10),                            // 4
    SplitInputs(kLayoutType5In, kLayoutType5OutAnd27),  // 5
    All(kLayoutTypes3And6),                             // 6
    kNoLayout,                                          // 7
    kNoLayout,                                          // 8
    kNoLayout,                                          // 9
    All(kLayoutTypes4And10),                            // 10
    {&kLayoutType11InPlayAnd14, &kLayoutType11InPlayAnd14, &kLayoutType11Out},  // 11
    {&kLayoutType12InPlay, &kLayoutType12InPlay, &kLayoutType12Out},            // 12
    {&kLayoutType13InOut, &kLayoutType13Play, &kLayoutType13InOut},             // 13
    All(kLayoutType11InPlayAnd14),                                              // 14
    All(kLayout4432Of12),                                                       // 15
    SplitInputs(kLayout4432Of16, kLayout4432Of12),                              // 16
    SplitInputs(kLayout4432Of12, kLayout4432Of16),                              // 17
    All(kLayout4432Of16),                                                       // 18
    All(kLayoutType19),                                                         // 19
    All(kLayoutTypes20And21),                                                   // 20
    All(kLayoutTypes20And21),                                                   // 21
    All(kLayoutType22),                                                         // 22
    SplitInputs(kLayoutTypes23And25In, kLayoutTypes23And24Out),                 // 23
    SplitInputs(kLayoutTypes24And26In, kLayoutTypes23And24Out),                 // 24
    SplitInputs(kLayoutTypes23And25In, kLayoutTypes25And26Out),                 // 25
    SplitInputs(kLayoutTypes24And26In, kLayoutTypes25And26Out),                 // 26
    All(kLayoutType5OutAnd27),                                                  // 27
    All(kLayoutType28),                                                         // 28
    SplitInputs(kLayoutType29In, kLayoutType29Out),                             // 29
    kNoLayout,                                                                  // 30
}};

// A map must stay inside the model's row arrays, and no speed can have more channels than the
// row has room for.
consteval bool LayoutFitsItsRow(const Layout& layout) {
    for (int speed = 0; speed < kSpeedCount; ++speed) {
        const auto& map = layout.maps[static_cast<std::size_t>(speed)];
        if (layout.rowSize.counts[static_cast<std::size_t>(speed)] > layout.rowSize.size) {
            return false;
        }
        for (int pair = 0; pair < kPairSlots; ++pair) {
            // Pair p takes mixer channels 2p and 2p + 1, and the sizes are even, so testing 2p is
            // enough: with size 26, pair 12 (24 and 25) passes and pair 13 fails.
            if (map[static_cast<std::size_t>(pair)] >= 0 && 2 * pair >= layout.rowSize.size) {
                return false;
            }
        }
    }
    return true;
}

consteval bool AllLayoutsFitTheirRows() {
    for (const RowLayouts& rows : kTypeLayouts) {
        for (const Layout* layout : rows) {
            if (layout != nullptr && !LayoutFitsItsRow(*layout)) return false;
        }
    }
    return true;
}
static_assert(AllLayoutsFitTheirRows());

// The MADI types size their rows from the MADI channels plus their other ports.
constexpr RowSize kType7Inputs = {194, {194, 98, 50}};
// Each of these rows is 192, 96 or 48 channels, halving with the speed, plus a fixed number: 2 for
// type 7 inputs, 4 for its other rows and for type 8 inputs, 6 for the other rows of type 8.
constexpr RowSize kType7Others = {196, {196, 100, 52}};
constexpr RowSize kType8Inputs = {196, {196, 100, 52}};
constexpr RowSize kType8Others = {198, {198, 102, 54}};
constexpr RowSize kMadi128 = {128, {128, 64, 32}};

// row must be valid.
const Layout* LayoutOf(int type, int row) {
    // An unknown type falls back to entry 0 and so behaves as a 64-channel device instead of
    // having no channels; code that must reject unknown types has to test them itself.
    const std::size_t index = IsKnownType(type) ? static_cast<std::size_t>(type) : 0;
    return kTypeLayouts[index][static_cast<std::size_t>(row)];
}

// row must be valid.
const RowSize& RowSizeOf(int type, int row) {
    if (const Layout* layout = LayoutOf(type, row)) return layout->rowSize;
    // Only types 7, 8, 9 and 30 get here, having no layout, so the default case serves 9 and 30.
    switch (type) {
        case 7: return row == kInputs ? kType7Inputs : kType7Others;
        case 8: return row == kInputs ? kType8Inputs : kType8Others;
        default: return kMadi128;
    }
}

// Driver pair of mixer pair `pair`, -1 when absent or beyond the map.
int DriverPair(const Layout& layout, int speed, int pair) {
    // Only pair is checked. Callers must have turned away a speed of -1 first, or it would index
    // outside maps.
    if (pair < 0 || pair >= kPairSlots) return -1;
    return layout.maps[static_cast<std::size_t>(speed)][static_cast<std::size_t>(pair)];
}

// ---------------------------------------------------------------------------------------------
// Default main outputs

struct MainOutRule {
    std::uint32_t types;
    std::uint32_t outputs;             // alternative flag 0
    std::uint32_t alternativeOutputs;  // alternative flag set
};

// No type stands in two rules, so their order is free. Types 14 and 22 stand in none and have no
// default main output; types 9 and 30 have one only with the alternative flag set, their plain
// mask being 0.
constexpr MainOutRule kMainOutRules[] = {
    {Bits({1}), Bits({0, 8}), Bits({0})},
    {Bits({2, 3, 6}) | BitRange(23, 26), Bits({6}), Bits({6})},
    {Bits({4, 10, 28}), Bits({0, 8, 10}), Bits({0})},
    {Bits({5, 7, 27, 29}), Bits({2}), Bits({2})},
    {Bits({8}), Bits({4}), Bits({0})},
    {Bits({9, 30}), 0, Bits({0})},
    {Bits({11}), Bits({26}), Bits({26})},
    {Bits({12}), Bits({18}), Bits({18})},
    {Bits({13}), Bits({0, 4}), Bits({0})},
    {BitRange(15, 21), Bits({0}), Bits({0})},
};

// ---------------------------------------------------------------------------------------------
// Channel features

constexpr std::uint8_t kRowIn = 1u << 0;
constexpr std::uint8_t kRowPlay = 1u << 1;
constexpr std::uint8_t kRowOut = 1u << 2;
// Marks a rule whose bits do not depend on the variant; -1 cannot clash with the bits in the
// table, which are all positive.
constexpr int kSameBits = -1;

// Channels first..end-1 of the given rows and types have `bits`; type 3 inputs 2 and 3 differ
// by variant. The first matching rule wins.
struct FeatureRule {
    std::uint8_t rows;
    std::uint32_t types;
    int first;
    int end;
    int bits;
    int variantBits = kSameBits;
};

constexpr int kAll = kChannelLimit;
// Given to outputs of types that have no output rule, such as types 1 and 2.
constexpr int kPlainOutputBits = 0x80000;

// Order matters where ranges overlap. For type 5 outputs the rule for channels 2 and 3 stands
// before the one for all channels, so output 2 gives 0x40100 and output 4 gives 0xC0100; the other
// way round the narrow rule would never be reached. Types 7 and 8 rely on the same order.
constexpr FeatureRule kFeatureRules[] = {
    {kRowIn, Bits({3}), 0, 2, 0xC},
    {kRowIn, Bits({3}), 2, 4, 0x31, 0x51},
    {kRowIn, Bits({4}), 0, 8, 0x3C0},
    {kRowIn, Bits({4}), 8, 12, 0x20039C},
    {kRowIn, Bits({4}), 12, kAll, 0x380},
    {kRowIn, Bits({5}), 0, 1, 0x18A},
    {kRowIn, Bits({5}), 1, 2, 0x19A},
    {kRowIn, Bits({5}), 2, kAll, 0x180},
    {kRowIn, Bits({6}), 0, 2, 0x20038C},
    {kRowIn, Bits({6}), 2, 4, 0x2007D0},
    {kRowIn, Bits({6}), 4, 8, 0x3C0},
    {kRowIn, Bits({6}), 8, kAll, 0x380},
    {kRowIn, Bits({7}), 0, kAll, 0x380},
    {kRowIn, Bits({8}), 0, 2, 0x20038A},
    {kRowIn, Bits({8}), 2, kAll, 0x380},
    {kRowIn, Bits({10}), 0, 8, 0x400780},
    {kRowIn, Bits({10}), 8, 12, 0x398},
    {kRowIn, Bits({10}), 12, kAll, 0x380},
    {kRowIn, Bits({28}), 0, 8, 0x400780},
    {kRowIn, Bits({28}), 8, 12, 0x208398},
    {kRowIn, Bits({28}), 12, kAll, 0x380},
    {kRowIn, Bits({27, 29}), 0, 2, 0x20001A8},
    {kRowIn, Bits({27, 29}), 2, 4, 0x1400180},
    {kRowIn, Bits({27, 29}), 4, kAll, 0x180},
    {kRowIn | kRowPlay, BitRange(11, 18) | Bits({20}), 0, kAll, 0x800000},
    {kRowPlay, Bits({4, 5, 6, 7, 8, 10, 27, 28, 29}), 0, kAll, 0x80},
    {kRowOut, Bits({4, 28}), 0, 2, 0xE0300},
    {kRowOut, Bits({4, 28}), 2, 8, 0xD0300},
    {kRowOut, Bits({4, 28}), 8, 11, 0x1C0300},
    {kRowOut, Bits({4, 28}), 11, kAll, 0xC0300},
    {kRowOut, Bits({5}), 2, 4, 0x40100},
    {kRowOut, Bits({5}), 0, kAll, 0xC0100},
    {kRowOut, Bits({6, 10}), 0, 8, 0xD0300},
    {kRowOut, Bits({6, 10}), 8, kAll, 0xC0300},
    {kRowOut, Bits({7}), 2, 4, 0x40300},
    {kRowOut, Bits({7}), 0, kAll, 0xC0300},
    {kRowOut, Bits({8}), 4, 6, 0x40300},
    {kRowOut, Bits({8}), 0, kAll, 0xC0300},
    {kRowOut, Bits({11}), 0, 26, 0x880000},
    {kRowOut, Bits({11}), 26, kAll, 0x800000},
    {kRowOut, Bits({12}), 0, 18, 0x880000},
    {kRowOut, Bits({12}), 18, kAll, 0x800000},
    {kRowOut, Bits({13, 15, 16, 17, 18}), 0, kAll, 0x880000},
    {kRowOut, Bits({14, 20}), 0, kAll, 0x800000},
    {kRowOut, Bits({27, 29}), 0, kAll, 0xC0100},
};

bool RuleMatches(const FeatureRule& rule, int type, int row, int channel) {
    // row must be 0 to 2, which GetChannelFeatures has checked, as it is used as a shift count. An
    // unknown type matches no rule.
    return (rule.rows & (1u << row)) != 0 && HasBit(rule.types, type) && channel >= rule.first &&
           channel < rule.end;
}

// The first four channels of a digital port group have one set of controls, the next four
// another.
constexpr int kAuxDigitalKind = 1;
constexpr int kAuxGroupHalf = 4;
constexpr int kAuxFirstHalfBits = 0x20002C;
constexpr int kAuxSecondHalfBits = 0x20001C;

}  // namespace

// Returns 0 and leaves out untouched for a bad type, variant or buffer. A name that is too long is
// cut, still terminated and still reported with 1: an eight-character name in a 5-byte buffer
// keeps its first 4.
int CDeviceTypeInfo::GetTypeName(int type, char* out, int variant, std::size_t outSize) const {
    if (!IsKnownType(type) || variant < 0 || variant >= kNameVariants) return 0;
    if (out == nullptr || outSize == 0) return 0;
    const char* name = NameOf(type, variant);
    // outSize is at least 1 here; with 0 the subtraction would wrap to a huge length.
    const std::size_t length = std::min(std::strlen(name), outSize - 1);
    std::memcpy(out, name, length);
    out[length] = '\0';
    return 1;
}

int CDeviceTypeInfo::GetTypeFromName(const char* text) const {
    if (text == nullptr) return 0;
    const std::string_view haystack(text);
    // The lowest type with a name anywhere in the text wins, so a name shared by types 15 to 18
    // always gives 15 and one shared by 23 to 26 gives 23. Matching is case-sensitive, and 0 means
    // no match.
    for (int type = 1; type <= kTypeCount; ++type) {
        if (!AnyNameOccursIn(type, kNameVariants, haystack)) continue;
        const int longer = TypeWithLongerName(type);
        // Only the display name and the key of the longer model are tried.
        if (longer != 0 && AnyNameOccursIn(longer, 2, haystack)) return longer;
        return type;
    }
    return 0;
}

int CDeviceTypeInfo::HasFx(int type) const {
    return HasBit(kFxTypes, type) ? 1 : 0;
}

int CDeviceTypeInfo::GetMaxChannels(int type, int row) const {
    // This is the size for per-row arrays and does not depend on the rate, while GetChannelCount
    // falls with the speed: type 1 has 28 here, but counts of 28, 20 and 12.
    return IsRow(row) ? RowSizeOf(type, row).size : 0;
}

int CDeviceTypeInfo::GetChannelCount(int type, int row, int rate) const {
    const int speed = SpeedOf(rate);
    if (!IsRow(row) || speed < 0) return 0;
    // Clearing the lowest bit keeps the result to whole pairs; the table counts are all even
    // already.
    return RowSizeOf(type, row).counts[static_cast<std::size_t>(speed)] & ~1;
}

int CDeviceTypeInfo::GetHardwareChannel(int type, int channel, int row, int rate) const {
    const int speed = SpeedOf(rate);
    // A negative channel has to be refused before the division: -1 / 2 is 0 and would pass as pair
    // 0.
    if (!IsRow(row) || speed < 0 || channel < 0 || channel >= kMappedChannelEnd) return -1;
    const Layout* layout = LayoutOf(type, row);
    if (layout == nullptr) return -1;
    const int driverPair = DriverPair(*layout, speed, channel / 2);
    // Type 12 input 9 at single speed is the odd channel of mixer pair 4, which maps to driver
    // pair 12, so the result is 2 * 12 + 1 = 25.
    return driverPair < 0 ? -1 : 2 * driverPair + (channel & 1);
}

int CDeviceTypeInfo::GetChannelFromHardware(int type, int hardwareChannel, int row,
                                            int rate) const {
    const int speed = SpeedOf(rate);
    // No upper limit is needed: a number that is too high matches no pair and ends in -1. Refusing
    // negative numbers also keeps the driver pair from matching the -1 entries of absent pairs.
    if (!IsRow(row) || speed < 0 || hardwareChannel < 0) return -1;
    const Layout* layout = LayoutOf(type, row);
    // Without a map the number passes through unchanged, even beyond the row's channel count.
    if (layout == nullptr) return hardwareChannel;
    // Search every pair, not only the first 32: types 28 and 29 have more, and direct monitoring
    // on their driver channels 64 and up must still find its mixer channel.
    const int driverPair = hardwareChannel / 2;
    for (int pair = 0; pair < kPairSlots; ++pair) {
        // The reverse of GetHardwareChannel: type 12 input 25 at single speed is in driver pair
        // 12, found at mixer pair 4, which gives 9. No map lists a driver pair twice, so the first
        // hit is the only one.
        if (DriverPair(*layout, speed, pair) == driverPair) return 2 * pair + (hardwareChannel & 1);
    }
    return -1;
}

int CDeviceTypeInfo::ChannelExists(int type, int row, int rate, int channel) const {
    const int speed = SpeedOf(rate);
    if (!IsRow(row) || speed < 0 || channel < 0) return 0;
    // GetHardwareChannel gives -1 for these types, so without this branch none of their channels
    // would exist. Their channels run without gaps from 0 up to the count.
    if (IsMadiType(type)) return channel < GetChannelCount(type, row, rate) ? 1 : 0;
    // The pair of type 13's input 5 exists, but the hardware has no input behind it.
    if (type == 13 && row == kInputs && channel == 5) return 0;
    // The map, not the count, decides here: type 15 has 12 channels at single speed, yet channel 3
    // is in an absent pair and channel 15 exists.
    return GetHardwareChannel(type, channel, row, rate) >= 0 ? 1 : 0;
}

int CDeviceTypeInfo::IsDefaultMainOut(int type, int output, int alternative) const {
    for (const MainOutRule& rule : kMainOutRules) {
        if (!HasBit(rule.types, type)) continue;
        // For type 4, output 8 is a main output with the flag clear but not with it set, when only
        // output 0 remains.
        return HasBit(alternative != 0 ? rule.alternativeOutputs : rule.outputs, output) ? 1 : 0;
    }
    return 0;
}

int CDeviceTypeInfo::GetChannelFeatures(int type, int row, int channel, int variant) const {
    if (!IsRow(row) || channel < 0 || channel >= kChannelLimit) return 0;
    for (const FeatureRule& rule : kFeatureRules) {
        if (!RuleMatches(rule, type, row, channel)) continue;
        // Type 3 input 2 gives 0x31 for variant 0 and 0x51 for any other variant.
        return variant != 0 && rule.variantBits != kSameBits ? rule.variantBits : rule.bits;
    }
    return row == kOutputs ? kPlainOutputBits : 0;
}

int CDeviceTypeInfo::MapStripChannel(int type, int variant, int index) const {
    // With variant 0 the strips step over one pair: channels 2 and 3 on types 5 and 7, channels 4
    // and 5 on type 8. For type 5, indices 0, 1, 2 and 3 give 0, 1, 4 and 5. The even channel of
    // the skipped pair is the output kMainOutRules gives these types with the flag clear. index is
    // not range-checked, so the result must be checked before it is used as a channel.
    if (variant != 0) return index;
    if ((type == 5 || type == 7) && index >= 2) return index + 2;
    if (type == 8 && index >= 4) return index + 2;
    return index;
}

int CDeviceTypeInfo::GetAuxChannelFeatures(int type, int auxKind, int port, int channel) const {
    if (auxKind != kAuxDigitalKind) return 0;
    const int first = GetDigitalPortFirstChannel(type, port);
    // A negative first channel means there is no group to describe. If the group starts at 12,
    // channels 12 to 15 get the first set of bits, 16 to 19 the second, and 11 or 20 get 0.
    if (first < 0 || channel < first) return 0;
    if (channel < first + kAuxGroupHalf) return kAuxFirstHalfBits;
    if (channel < first + 2 * kAuxGroupHalf) return kAuxSecondHalfBits;
    return 0;
}
