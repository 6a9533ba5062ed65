// The hardware's own texts of every device type: channel and pair labels, digital port groups,
// MIDI port names and the list of output pairs offered as main outputs.
//
// Labels are generated from a short description of each device's ports, in channel order, rather
// than kept as literal lists: a device's row is a few ports ("AN 1".."AN 8", the S/PDIF pair,
// "ADAT 1".."ADAT 16"), and each port knows how its channels and pairs are written in the long
// and the short form.
#include <array>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>

#include "base/text.h"
#include "device/device_type_info.h"

namespace {

constexpr int kTypeCount = 30;
constexpr int kInputs = 0;
constexpr int kOutputs = 2;
// Labels describe channels 0..199 only.
constexpr int kChannelLimit = 200;
// Short labels are written for places six characters wide.
constexpr std::size_t kShortWidth = 6;
// Channels of one MADI port at single speed.
constexpr int kMadiPortChannels = 64;
// Room for any label while it is being built, before it goes into the caller's buffer.
constexpr std::size_t kScratchSize = 32;

// ---------------------------------------------------------------------------------------------
// Ports

enum class PortKind : std::uint8_t {
    kNumbered,  // "AN 1", "AN 2", ...; pairs "AN 1/2", ...
    kStereo,    // "SPDIF L", "SPDIF R"; the pair is "SPDIF"
    kSingle,    // one channel with a text of its own; a pair starting there has its own text too
    kMadi,      // the MADI channels of the MADI cards, numbered through or per MADI port
};

// How a port writes its channels and pairs: long channel label, short channel label, long pair
// label, short pair label. For a numbered port these are the texts before the numbers, for a
// stereo port the texts before " L" and " R" and the pair's whole text, for a single channel
// the whole texts.
struct PortNames {
    const char* channel = "";
    const char* shortChannel = "";
    const char* pair = "";
    const char* shortPair = "";
};

struct Port {
    PortKind kind = PortKind::kNumbered;
    int channels = 0;
    PortNames names;
    int firstNumber = 1;  // kNumbered: the number of the port's first channel
    int digits = 0;       // kNumbered: channel numbers padded with spaces to this width
};

constexpr PortNames Same(const char* name) {
    return {name, name, name, name};
}

// Channels firstNumber..lastNumber of a numbered port.
constexpr Port Numbered(PortNames names, int firstNumber, int lastNumber, int digits = 0) {
    return {PortKind::kNumbered, lastNumber - firstNumber + 1, names, firstNumber, digits};
}
constexpr Port Stereo(PortNames names) {
    return {PortKind::kStereo, 2, names};
}
constexpr Port Single(const char* channel, const char* pair) {
    return {PortKind::kSingle, 1, {channel, channel, pair, pair}};
}
constexpr Port Madi(int channels) {
    return {PortKind::kMadi, channels, {}};
}
// Channels that carry only their number, counted from 1.
constexpr Port Plain(int channels, int digits = 0) {
    return Numbered(Same(""), 1, channels, digits);
}

constexpr PortNames kAn = Same("AN");
constexpr PortNames kAnalog = {"Analog", "AN", "Analog", "AN"};
constexpr PortNames kAdat = {"ADAT", "AD", "ADAT", "AD"};
// Single-digit ADAT channels of some cards keep their full name in the short form.
constexpr PortNames kAdatFullShort = {"ADAT", "ADAT", "ADAT", "AD"};
constexpr PortNames kAs = Same("AS");
constexpr PortNames kMic = Same("Mic");
constexpr PortNames kMicM = {"Mic", "Mic", "Mic", "M"};
constexpr PortNames kPh = Same("PH");
constexpr PortNames kPhP = {"PH", "PH", "PH", "P"};
constexpr PortNames kIn = Same("In");
constexpr PortNames kInstr = {"Instr.", "INST", "Instr.", "INS"};
constexpr PortNames kVirtual = {"Virtual", "Virt", "Virtual", "V"};
constexpr PortNames kQxPlusMadi = {"MADI", "M", "MA", ""};
constexpr PortNames kSpdif = Same("SPDIF");
constexpr PortNames kAes = Same("AES");
constexpr PortNames kPhones = {"Phones", "PH", "Phones", "Phones"};
constexpr PortNames kPhonesPh = {"PH", "PH", "Phones", "Phones"};

// Ports of each row group, in channel order. Rows named "In" are the inputs, "Out" the
// playbacks and outputs; a set without either serves every row.
constexpr Port kType1[] = {Numbered(kAn, 1, 10), Stereo(kSpdif), Numbered(kAdat, 1, 16)};
constexpr Port kType2[] = {Single("AN1 ", "AN 1/2"), Numbered(kAn, 2, 8), Stereo(kSpdif),
                           Numbered(kAdatFullShort, 1, 8)};
constexpr Port kTypes3And6In[] = {Numbered(kMic, 1, 2), Numbered(kAn, 3, 8), Stereo(kSpdif),
                                  Numbered(kAs, 1, 2), Numbered(kAdat, 3, 8)};
constexpr Port kTypes3And6Out[] = {Numbered(kAn, 1, 6), Numbered(kPh, 7, 8), Stereo(kSpdif),
                                   Numbered(kAs, 1, 2), Numbered(kAdat, 3, 8)};
constexpr Port kTypes4And10In[] = {Numbered(kAn, 1, 8), Numbered(kMicM, 9, 12), Stereo(kAes),
                                   Numbered(kAdat, 1, 16)};
constexpr Port kTypes4And10Out[] = {Numbered(kAn, 1, 8), Numbered(kPhP, 9, 12), Stereo(kAes),
                                    Numbered(kAdat, 1, 16)};
constexpr Port kType5In[] = {Numbered(kAn, 1, 2), Numbered(kAs, 1, 2), Numbered(kAdat, 3, 8)};
// The first ADAT output of types 5 and 27 keeps its full name in the short form.
constexpr Port kTypes5And27Out[] = {Numbered(kAn, 1, 2), Numbered(kPh, 3, 4), Numbered(kAs, 1, 2),
                                    Numbered(kAdatFullShort, 3, 3), Numbered(kAdat, 4, 8)};
constexpr Port kTypes11And14In[] = {Numbered(kAdat, 1, 24), Stereo(kSpdif)};
constexpr Port kType11Out[] = {Numbered(kAdat, 1, 24), Stereo(kSpdif), Stereo(kPhones)};
constexpr Port kType12[] = {Numbered(kAnalog, 1, 8), Stereo(kSpdif), Numbered(kAdatFullShort, 1, 8),
                            Stereo(kPhones)};
// The sixth input of type 13 does not exist (ChannelExists); its label is never shown.
constexpr Port kType13In[] = {Numbered(kIn, 1, 4), Single("Mic", "Mic"), Single("n.a.", "n.a.")};
constexpr Port kType13Out[] = {Numbered(kAn, 1, 4), Stereo(kPhonesPh), Numbered(kVirtual, 1, 6)};
constexpr Port kTypes15To18[] = {Numbered(kAnalog, 1, 6), Stereo(kSpdif),
                                 Numbered(kAdatFullShort, 1, 8)};
constexpr Port kType19[] = {Plain(16, 2)};
constexpr Port kTypes20And21[] = {Plain(64, 2)};
constexpr Port kType22[] = {Numbered(kAdat, 1, 32), Stereo(kAes), Stereo(kSpdif)};
constexpr Port kTypes23To26[] = {Numbered(kAnalog, 1, 6), Stereo(kPhones), Stereo(kAes),
                                 Stereo(kSpdif), Numbered(kAdatFullShort, 1, 8)};
constexpr Port kType27In[] = {Numbered(kAn, 1, 2), Numbered(kInstr, 3, 4), Numbered(kAs, 1, 2),
                              Numbered(kAdat, 3, 8)};
constexpr Port kType28In[] = {Numbered(kAn, 1, 8), Numbered(kMicM, 9, 12), Stereo(kAes),
                              Numbered(kAdat, 1, 16), Numbered(kQxPlusMadi, 1, 64)};
constexpr Port kType28Out[] = {Numbered(kAn, 1, 8), Numbered(kPhP, 9, 12), Stereo(kAes),
                               Numbered(kAdat, 1, 16), Numbered(kQxPlusMadi, 1, 64)};
constexpr Port kType29In[] = {Numbered(kAn, 1, 2), Numbered(kInstr, 3, 4), Madi(64)};
constexpr Port kType29Out[] = {Numbered(kAn, 1, 2), Numbered(kPh, 3, 4), Madi(64)};
constexpr Port kType7In[] = {Stereo(kAes), Madi(192)};
constexpr Port kType7Out[] = {Stereo(kAes), Stereo(kPh), Madi(192)};
constexpr Port kType8In[] = {Numbered(kMic, 1, 2), Stereo(kAes), Madi(192)};
constexpr Port kType8Out[] = {Numbered(kAn, 1, 2), Stereo(kAes), Stereo(kPh), Madi(192)};
constexpr Port kType9[] = {Madi(128)};
// The network unit numbers its channels plainly whatever the MADI preference says.
constexpr Port kType30[] = {Plain(128)};

// How short pair labels of numbered ports are written.
enum class ShortPairs : std::uint8_t {
    kFitted,  // "AD 1/2"; longer ones lose the space, then the slash: "AD9/10", "AD1112"
    kTight,   // never a space: "AN1/2", "M9/10"; longer ones lose the slash: "AD1112"
    kAsLong,  // the long pair label
};

struct TypeLabels {
    std::span<const Port> inputs;
    std::span<const Port> others;  // playbacks and outputs
    ShortPairs shortPairs = ShortPairs::kFitted;
};

constexpr TypeLabels All(std::span<const Port> ports, ShortPairs shortPairs = ShortPairs::kFitted) {
    return {ports, ports, shortPairs};
}

// Index 0 stands for every type outside 1..30, which has no labels.
constexpr std::array<TypeLabels, kTypeCount + 1> kTypeLabels = {{
    {},                                                     // unknown
    All(kType1),                                            // 1
    All(kType2),                                            // 2
    {kTypes3And6In, kTypes3And6Out, ShortPairs::kTight},    // 3
    {kTypes4And10In, kTypes4And10Out, ShortPairs::kTight},  // 4
    {kType5In, kTypes5And27Out},                            // 5
    {kTypes3And6In, kTypes3And6Out, ShortPairs::kTight},    // 6
    {kType7In, kType7Out, ShortPairs::kAsLong},             // 7
    {kType8In, kType8Out, ShortPairs::kAsLong},             // 8
    All(kType9, ShortPairs::kAsLong),                       // 9
    {kTypes4And10In, kTypes4And10Out, ShortPairs::kTight},  // 10
    {kTypes11And14In, kType11Out},                          // 11
    All(kType12),                                           // 12
    {kType13In, kType13Out},                                // 13
    All(kTypes11And14In),                                   // 14
    All(kTypes15To18),                                      // 15
    All(kTypes15To18),                                      // 16
    All(kTypes15To18),                                      // 17
    All(kTypes15To18),                                      // 18
    All(kType19),                                           // 19
    All(kTypes20And21),                                     // 20
    All(kTypes20And21),                                     // 21
    All(kType22),                                           // 22
    All(kTypes23To26),                                      // 23
    All(kTypes23To26),                                      // 24
    All(kTypes23To26),                                      // 25
    All(kTypes23To26),                                      // 26
    {kType27In, kTypes5And27Out},                           // 27
    {kType28In, kType28Out, ShortPairs::kTight},            // 28
    {kType29In, kType29Out},                                // 29
    All(kType30, ShortPairs::kAsLong),                      // 30
}};

// A pair label is taken from the port of the pair's first channel: a stereo port or the MADI
// channels must start a pair. (A numbered port may start on an odd channel: its pairs are
// numbered from where they start.)
consteval bool PortsStartOnPairs(std::span<const Port> ports) {
    int channel = 0;
    for (const Port& port : ports) {
        const bool startsPairs = port.kind == PortKind::kStereo || port.kind == PortKind::kMadi;
        if (startsPairs && channel % 2 != 0) return false;
        channel += port.channels;
    }
    return channel <= kChannelLimit;
}

consteval bool AllPortsStartOnPairs() {
    for (const TypeLabels& labels : kTypeLabels) {
        if (!PortsStartOnPairs(labels.inputs) || !PortsStartOnPairs(labels.others)) return false;
    }
    return true;
}
static_assert(AllPortsStartOnPairs());

// The port that holds channel, and the channel's place in it.
struct PortChannel {
    const Port* port = nullptr;
    int index = 0;
};

PortChannel FindPort(std::span<const Port> ports, int channel) {
    int first = 0;
    for (const Port& port : ports) {
        if (channel < first + port.channels) return {&port, channel - first};
        first += port.channels;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// Label text

// A label while it is being built; every write into it is bounded.
struct Scratch {
    char text[kScratchSize] = {};

    __attribute__((format(printf, 2, 3))) void Format(const char* format, ...) {
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
    }
    std::size_t Length() const { return std::strlen(text); }
    // Takes out the first occurrence of c, if any.
    void Remove(char c) {
        char* at = std::strchr(text, c);
        if (at != nullptr) std::memmove(at, at + 1, std::strlen(at + 1) + 1);
    }
    // A short label wider than its place loses its space, then its slash ("AD 11/12" ->
    // "AD1112"); tight labels lose the space in any case.
    void FitShort(bool tight) {
        if (tight || Length() > kShortWidth) Remove(' ');
        if (Length() > kShortWidth) Remove('/');
    }
};

// "name n", or the bare number for a port without a name.
void FormatNumbered(Scratch& s, const char* name, int number, int digits) {
    if (name[0] == '\0') {
        s.Format("%*d", digits, number);
    } else {
        s.Format("%s %d", name, number);
    }
}

void FormatNumberedPair(Scratch& s, const char* name, int number) {
    if (name[0] == '\0') {
        s.Format("%d/%d", number, number + 1);
    } else {
        s.Format("%s %d/%d", name, number, number + 1);
    }
}

// MADI channel n (from 0) at a speed: numbered through all ports ("69", pairs "69/70"), or with
// g_SeparateMadiPorts per MADI port ("M2-5", "M2-5/6"), a port carrying 64 channels at single
// speed, 32 at double and 16 at quad. Short channel labels have no room for the port and are
// always the plain number.
void FormatMadi(Scratch& s, int n, int speed, bool pair, bool shortForm) {
    const bool perPort =
        g_SeparateMadiPorts.load(std::memory_order_relaxed) != 0 && (pair || !shortForm);
    if (!perPort) {
        if (pair) {
            s.Format("%d/%d", n + 1, n + 2);
        } else {
            s.Format("%d", n + 1);
        }
        return;
    }
    const int portSize = kMadiPortChannels >> speed;
    const int port = n / portSize;
    const int k = n % portSize;
    if (pair) {
        s.Format("M%d-%d/%d", port + 1, k + 1, k + 2);
    } else {
        s.Format("M%d-%d", port + 1, k + 1);
    }
}

void FormatChannel(Scratch& s, const Port& port, int index, int speed, bool shortForm) {
    const char* name = shortForm ? port.names.shortChannel : port.names.channel;
    switch (port.kind) {
        case PortKind::kNumbered:
            FormatNumbered(s, name, port.firstNumber + index, port.digits);
            break;
        case PortKind::kStereo: s.Format("%s %s", name, index == 0 ? "L" : "R"); break;
        case PortKind::kSingle: s.Format("%s", name); break;
        case PortKind::kMadi: FormatMadi(s, index, speed, false, shortForm); return;
    }
    if (shortForm) s.FitShort(false);
}

void FormatPair(Scratch& s, const Port& port, int index, int speed, bool shortForm,
                ShortPairs style) {
    if (style == ShortPairs::kAsLong) shortForm = false;
    const char* name = shortForm ? port.names.shortPair : port.names.pair;
    switch (port.kind) {
        case PortKind::kNumbered:
            FormatNumberedPair(s, name, port.firstNumber + index);
            if (shortForm) s.FitShort(style == ShortPairs::kTight);
            break;
        case PortKind::kStereo:
        case PortKind::kSingle: s.Format("%s", name); break;
        case PortKind::kMadi: FormatMadi(s, index, speed, true, shortForm); break;
    }
}

// Writes the label into out, or an empty text and 0 when the channel has none at that rate.
int WriteLabel(int type, int row, int rate, int channel, char* out, std::size_t outSize,
               bool shortForm, bool pair) {
    sv::CopyText(out, outSize, "");
    if (type < 1 || type > kTypeCount || channel < 0 || channel >= kChannelLimit) return 0;
    if (pair) channel &= ~1;
    if (!g_DeviceTypeInfo.ChannelExists(type, row, rate, channel)) return 0;
    const TypeLabels& labels = kTypeLabels[static_cast<std::size_t>(type)];
    const PortChannel at = FindPort(row == kInputs ? labels.inputs : labels.others, channel);
    // An existing channel the hardware gives no name keeps the empty text.
    if (at.port == nullptr) return 1;
    // ChannelExists has checked the rate.
    const int speed = rate / 3;
    Scratch s;
    if (pair) {
        FormatPair(s, *at.port, at.index, speed, shortForm, labels.shortPairs);
    } else {
        FormatChannel(s, *at.port, at.index, speed, shortForm);
    }
    sv::CopyText(out, outSize, s.text);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Digital port groups: runs of 8-channel groups named after their port ("ADAT 9-16")

constexpr int kGroupChannels = 8;

struct GroupRun {
    const char* port = nullptr;  // nullptr: no run
    int firstChannel = 0;        // input channel where the run's first group starts
    int groups = 0;
};

using DigitalPorts = std::array<GroupRun, 2>;

constexpr DigitalPorts AdatGroups(int firstChannel, int groups) {
    return {{{"ADAT", firstChannel, groups}, {}}};
}
// The MADI cards offer their first 64 MADI channels.
constexpr DigitalPorts MadiGroups(int firstChannel) {
    return {{{"MADI", firstChannel, kDigitalPortCount}, {}}};
}
constexpr DigitalPorts kNoGroups = {};

// Index 0 stands for every type outside 1..30.
constexpr std::array<DigitalPorts, kTypeCount + 1> kDigitalPorts = {{
    kNoGroups,                             // unknown
    AdatGroups(12, 2),                     // 1
    AdatGroups(10, 1),                     // 2
    AdatGroups(10, 1),                     // 3
    AdatGroups(14, 2),                     // 4
    AdatGroups(2, 1),                      // 5
    AdatGroups(10, 1),                     // 6
    MadiGroups(2),                         // 7
    MadiGroups(4),                         // 8
    MadiGroups(0),                         // 9
    AdatGroups(14, 2),                     // 10
    AdatGroups(0, 3),                      // 11
    AdatGroups(10, 1),                     // 12
    kNoGroups,                             // 13
    AdatGroups(0, 3),                      // 14
    AdatGroups(8, 1),                      // 15
    AdatGroups(8, 1),                      // 16
    AdatGroups(8, 1),                      // 17
    AdatGroups(8, 1),                      // 18
    kNoGroups,                             // 19
    MadiGroups(0),                         // 20
    MadiGroups(0),                         // 21
    AdatGroups(0, 4),                      // 22
    AdatGroups(12, 1),                     // 23
    AdatGroups(12, 1),                     // 24
    AdatGroups(12, 1),                     // 25
    AdatGroups(12, 1),                     // 26
    AdatGroups(4, 1),                      // 27
    {{{"ADAT", 14, 2}, {"MADI", 30, 6}}},  // 28
    MadiGroups(4),                         // 29
    kNoGroups,                             // 30
}};

consteval bool GroupsFitTheirRange() {
    for (const DigitalPorts& runs : kDigitalPorts) {
        int groups = 0;
        for (const GroupRun& run : runs) {
            groups += run.groups;
            if (run.firstChannel + run.groups * kGroupChannels > kChannelLimit) return false;
        }
        if (groups > kDigitalPortCount) return false;
    }
    return true;
}
static_assert(GroupsFitTheirRange());

// The run holding group port and the group's place in it.
struct Group {
    const GroupRun* run = nullptr;
    int index = 0;
};

Group FindGroup(int type, int port) {
    if (type < 1 || type > kTypeCount || port < 0 || port >= kDigitalPortCount) return {};
    int first = 0;
    for (const GroupRun& run : kDigitalPorts[static_cast<std::size_t>(type)]) {
        if (port < first + run.groups) return {&run, port - first};
        first += run.groups;
    }
    return {};
}

// ---------------------------------------------------------------------------------------------
// MIDI ports

struct MidiPorts {
    const char* first = "";
    const char* second = "";
};

constexpr MidiPorts OnePort(const char* name) {
    return {name, ""};
}
constexpr MidiPorts TwoPorts(const char* name) {
    return {name, name};
}
constexpr MidiPorts kNoMidi = {};

constexpr std::array<MidiPorts, kTypeCount + 1> kMidiPorts = {{
    kNoMidi,                        // unknown
    OnePort("BS610 Midi Port"),     // 1
    OnePort("BS310 Midi Port"),     // 2
    OnePort("QR Midi Port"),        // 3
    TwoPorts("QX Midi Port"),       // 4
    OnePort("Pocketra Midi"),       // 5
    TwoPorts("QRX Midi Port"),      // 6
    OnePort("ZNTXe VX"),            // 7
    {"KT Midi Port", "ZNTXe VX"},   // 8
    OnePort("LX Midi Port"),        // 9
    TwoPorts("BS612 Midi Port"),    // 10
    kNoMidi,                        // 11
    kNoMidi,                        // 12
    kNoMidi,                        // 13
    kNoMidi,                        // 14
    kNoMidi,                        // 15
    kNoMidi,                        // 16
    kNoMidi,                        // 17
    kNoMidi,                        // 18
    kNoMidi,                        // 19
    kNoMidi,                        // 20
    kNoMidi,                        // 21
    kNoMidi,                        // 22
    OnePort("Trivo Midi"),          // 23
    OnePort("Trivo Midi"),          // 24
    OnePort("Trivo Midi"),          // 25
    OnePort("Trivo Midi"),          // 26
    OnePort("Pocketra Midi Port"),  // 27
    OnePort("QX+ Midi Port"),       // 28
    OnePort("Pro Midi Port"),       // 29
    kNoMidi,                        // 30
}};

// ---------------------------------------------------------------------------------------------
// Main output choices

// How many output pairs a device offers as main outputs. Older firmware of some models drives
// fewer outputs.
int OutputPairChoices(int type, int firmwareVersion) {
    switch (type) {
        case 4: return firmwareVersion < 160 ? 9 : 15;
        case 6: return firmwareVersion < 25 ? 6 : 9;
        case 10: return firmwareVersion < 8 ? 9 : 15;
        case 8: return firmwareVersion <= 32 ? 10 : 99;
        case 7: return 98;
        case 28: return 47;
        case 30: return 64;
        default: return 32;
    }
}

}  // namespace

int CDeviceTypeInfo::GetChannelLabel(int type, int row, int rate, int channel, char* out,
                                     std::size_t outSize, int shortForm) const {
    return WriteLabel(type, row, rate, channel, out, outSize, shortForm != 0, false);
}

int CDeviceTypeInfo::GetPairLabel(int type, int row, int rate, int channel, char* out,
                                  std::size_t outSize, int shortForm) const {
    return WriteLabel(type, row, rate, channel, out, outSize, shortForm != 0, true);
}

int CDeviceTypeInfo::GetDigitalPortName(int type, int port, char* out, std::size_t outSize) const {
    sv::CopyText(out, outSize, "");
    const Group group = FindGroup(type, port);
    if (group.run == nullptr) return 0;
    Scratch s;
    const int first = group.index * kGroupChannels + 1;
    s.Format("%s %d-%d", group.run->port, first, first + kGroupChannels - 1);
    sv::CopyText(out, outSize, s.text);
    return 1;
}

int CDeviceTypeInfo::GetDigitalPortFirstChannel(int type, int port) const {
    const Group group = FindGroup(type, port);
    if (group.run == nullptr) return -1;
    return group.run->firstChannel + group.index * kGroupChannels;
}

int CDeviceTypeInfo::GetMidiPortName(int type, char* out, std::size_t outSize, int second) const {
    if (type < 1 || type > kTypeCount) {
        sv::CopyText(out, outSize, "");
        return 0;
    }
    const MidiPorts& ports = kMidiPorts[static_cast<std::size_t>(type)];
    sv::CopyText(out, outSize, second != 0 ? ports.second : ports.first);
    return 1;
}

int CDeviceTypeInfo::BuildOutputPairList(int type, char (*names)[kOutputPairNameSize],
                                         std::uint16_t* pairIndex, int capacity, int rate,
                                         int firmwareVersion) const {
    if (names == nullptr || pairIndex == nullptr) return 0;
    const int pairs = OutputPairChoices(type, firmwareVersion);
    int count = 0;
    for (int pair = 0; pair < pairs && count < capacity; ++pair) {
        if (GetPairLabel(type, kOutputs, rate, 2 * pair, names[count], kOutputPairNameSize, 0)) {
            pairIndex[count++] = static_cast<std::uint16_t>(pair);
        }
    }
    return count;
}
