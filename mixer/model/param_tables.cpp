/*
 * Builds the constant descriptor rows of the mixer parameters and the masks for a crosspoint's
 * group flags. Row assembles each descriptor from constant arguments, so the tables are filled
 * before dynamic initialization and other static initializers can read them. Position is the key
 * throughout: a parameter's enum value picks its row, and a group bit number picks its mask.
 * FindParamByName goes the other way, from a parameter's text name to that same position.
 */
#include "model/param_tables.h"

#include <cstring>

namespace {

// Short forms for the flags column of the tables; a 0 there means that none of the three applies.
constexpr std::uint32_t kHw = PD_FLAG_INPUT_HW;
constexpr std::uint32_t kMix = PD_FLAG_MIX;
constexpr std::uint32_t kNoUndo = PD_FLAG_NO_UNDO;

// Builds one descriptor. N is deduced from the literal and counts its terminator, so "Pan" gives N
// = 4. The range, default and step are stored as given, without a check against each other,
// because some defaults lie outside their range on purpose.
template <std::size_t N>
constexpr ParamDescriptor Row(int index, const char (&name)[N], float min, float max, float def,
                              float step, std::uint32_t flags, float scale = 1.0f) {
    // The field holds 59 characters and a terminator. A longer name stops the build here instead
    // of overrunning the array in the loop below.
    static_assert(N <= sizeof(ParamDescriptor::Name), "parameter names fit their field");
    // The braces zero the whole record, so the part of Name behind a short text is zero as well.
    ParamDescriptor d{};
    d.Index = index;
    // Runs to N, not N - 1, so the terminator is copied with the text; strcmp in FindParamByName
    // depends on it.
    for (std::size_t i = 0; i < N; ++i)
        d.Name[i] = name[i];
    d.Min = min;
    d.Max = max;
    d.Default = def;
    d.Step = step;
    d.RegisterCode = -1;
    d.DisplayScale = scale;
    d.Flags = flags;
    return d;
}

}  // namespace

// Position, Index and ChannelParam value must stay equal, and rows 21..35 and 36..47 must stay
// contiguous because CP_EQ_FIRST..CP_EQ_LAST and CP_DYN_FIRST..CP_DYN_LAST span them. Inserting a
// row means renumbering every later row and enum value. Too many rows fail to compile, but too few
// would leave nameless default rows at the end.
const ParamDescriptor CHANNEL_PARAM_TABLE[kChannelParamCount] = {
    Row(0, "Stereo", 0, 1, 1, 1, 0),
    Row(1, "Name", 0, 0, 0, 1, 0),
    Row(2, "Chan Mute", 0, 1, 0, 1, kMix),
    Row(3, "Rev Return", -65, 0, -65, 0.5f, kMix),
    Row(4, "Chan Level", 0, 4, 1, 1, kHw),
    Row(5, "Chan Gain", 0, 65, 0, 1, kHw),
    Row(6, "Auto Set", 0, 1, 0, 1, kHw),
    Row(7, "Phase Invert", 0, 1, 0, 1, kMix),
    Row(8, "M/S-Coding", 0, 1, 0, 1, kMix),
    Row(9, "Width", -1, 1, 1, 0.01f, kMix),
    Row(10, "PF Listen", 0, 1, 0, 1, kMix),
    Row(11, "Rev Send", -65, 0, -300, 0.5f, kMix),
    Row(12, "Loopback", 0, 1, 0, 1, kMix),
    Row(13, "Phant Power", 0, 1, 0, 1, kHw),
    Row(14, "High Z Inp", 0, 1, 0, 1, kHw),
    Row(15, "RecordEnable", 0, 1, 0, 1, 0),
    Row(16, "PlayChannel", 0, 1, 0, 1, 0),
    Row(17, "Talkback Sel.", 0, 1, -1, 1, 0),
    Row(18, "No Trim", 0, 1, 0, 1, 0),
    Row(19, "Mirror To", 0, 200, 0, 1, 0),
    Row(20, "Input Pad", 0, 1, 0, 1, kHw),
    Row(21, "LC Enable", 0, 1, 0, 1, 0),
    Row(22, "Equ Enable", 0, 1, 0, 1, 0),
    Row(23, "LC Grade", 0, 3, 1, 1, 0),
    Row(24, "LC Freq", 20, 500, 20, 1, 0),
    Row(25, "Band1 Freq", 20, 20000, 80, 1, 0),
    Row(26, "Band1 Q", 0.7f, 5, 1, 0.1f, 0),
    Row(27, "Band1 Gain", -20, 20, 0, 0.5f, 0),
    Row(28, "Band2 Freq", 20, 20000, 1000, 1, 0),
    Row(29, "Band2 Q", 0.7f, 5, 1, 0.1f, 0),
    Row(30, "Band2 Gain", -20, 20, 0, 0.5f, 0),
    Row(31, "Band3 Freq", 20, 20000, 5000, 1, 0),
    Row(32, "Band3 Q", 0.7f, 5, 1, 0.1f, 0),
    Row(33, "Band3 Gain", -20, 20, 0, 0.5f, 0),
    Row(34, "Band1 Type", 0, 1, 1, 1, 0),
    Row(35, "Band3 Type", 0, 1, 1, 1, 0),
    Row(36, "ALV Enable", 0, 1, 0, 1, 0),
    Row(37, "CompEx Enable", 0, 1, 0, 1, 0),
    Row(38, "ALV Max Gain", 0, 18, 6, 1, 0),
    Row(39, "ALV Headroom", 3, 12, 6, 0.5f, 0),
    Row(40, "ALV Rise Time", 0.1f, 9.9f, 5, 0.1f, 0),
    Row(41, "CompEx Gain", -30, 30, 0, 0.5f, 0),
    Row(42, "CompEx Attack", 0, 200, 10, 1, 0),
    Row(43, "CompEx Release", 100, 999, 300, 1, 0),
    Row(44, "Comp Thresh.", -60, 0, -30, 0.5f, 0),
    Row(45, "Comp Ratio", 1, 10, 1, 0.1f, 0),
    Row(46, "Exp Thresh.", -99, -30, -60, 0.5f, 0),
    Row(47, "Exp Ratio", 1, 10, 1, 0.1f, 0),
    Row(48, "Hide State", 0, 1, 0, 1, kNoUndo),
    Row(49, "Remote Controls", 0, 1023, 1023, 1, kNoUndo),
};

// The same position rule holds here with GlobalParam. The numbered groups are consecutive, so a
// group's row is its first row plus the group number minus 1: solo group 3 is 7 + 2 = 9. The enum
// names only some of the rows, and the others still need their places. Most channel choices start
// at -1, below the first channel, while "MainChannel" starts at 0.
const ParamDescriptor GLOBAL_PARAM_TABLE[kGlobalParamCount] = {
    Row(0, "Current Preset", -8, 8, 0, 1, 0),
    Row(1, "Mute Global", 0, 1, 1, 1, kMix),
    Row(2, "Solo Global", 0, 1, 1, 1, kMix),
    Row(3, "MuteGroup 1", 0, 1, 0, 1, kMix),
    Row(4, "MuteGroup 2", 0, 1, 0, 1, kMix),
    Row(5, "MuteGroup 3", 0, 1, 0, 1, kMix),
    Row(6, "MuteGroup 4", 0, 1, 0, 1, kMix),
    Row(7, "SoloGroup 1", 0, 1, 0, 1, kMix),
    Row(8, "SoloGroup 2", 0, 1, 0, 1, kMix),
    Row(9, "SoloGroup 3", 0, 1, 0, 1, kMix),
    Row(10, "SoloGroup 4", 0, 1, 0, 1, kMix),
    Row(11, "FaderGroup 1", 0, 1, 0, 1, kMix),
    Row(12, "FaderGroup 2", 0, 1, 0, 1, kMix),
    Row(13, "FaderGroup 3", 0, 1, 0, 1, kMix),
    Row(14, "FaderGroup 4", 0, 1, 0, 1, kMix),
    Row(15, "Free FaderGroup", 0, 1, 1, 1, kMix),
    Row(16, "LinkMainAB", 0, 1, 1, 1, kMix),
    Row(17, "MainChannel", 0, 30, 0, 1, 0),
    Row(18, "MainBChannel", -1, 30, -1, 1, 0),
    Row(19, "Phones1Chan", -1, 30, -1, 1, 0),
    Row(20, "Phones2Chan", -1, 30, -1, 1, 0),
    Row(21, "Phones3Chan", -1, 30, -1, 1, 0),
    Row(22, "Phones4Chan", -1, 30, -1, 1, 0),
    Row(23, "SpeakerBSelect", 0, 1, 0, 1, kMix),
    Row(24, "CueChannel", -1, 30, -1, 1, kMix),
    Row(25, "CueToChannel", 0, 4, 0, 1, kMix),
    Row(26, "DIM Enable", 0, 1, 0, 1, kMix),
    Row(27, "DIM Level", -65, 0, -20, 0.1f, 0),
    Row(28, "DIM Prev. Level", -65, 0, -10, 0.1f, 0),
    Row(29, "Last State PK", 0, 1000, 64, 1, 0),
    Row(30, "HW Pre Post", 0, 1, 0, 1, 0),
    Row(31, "Recall Level", -65, 0, -10, 1, 0),
    Row(32, "Mute FX", 0, 1, 0, 1, kMix),
    Row(33, "Last FX Level", -65, 0, -3, 1, 0),
    Row(34, "Mono Main Out", 0, 1, 0, 1, 0),
    Row(35, "PFL Mode", 0, 1, 0, 1, 0),
    Row(36, "External In", 0, 1, 0, 1, 0),
    Row(37, "External In Chan", -1, 30, -1, 1, 0),
    Row(38, "External In Gain", -65, 0, -3, 0.5f, 0),
    Row(39, "Talkback", 0, 1, 0, 1, 0),
    Row(40, "Talk Channel", -1, 30, -1, 1, 0),
    Row(41, "Listen Channel", -1, 30, -1, 1, 0),
    Row(42, "Talk Dim", -65, 0, -20, 0.5f, 0),
    Row(43, "Listen Dim", -65, 0, -20, 0.5f, 0),
    Row(44, "Reverb Enable", 0, 1, 0, 1, 0),
    Row(45, "Algorithm", 0, 6, 2, 1, 0),
    Row(46, "Pre Delay Time", 0, 999, 20, 1, 0),
    Row(47, "Low Cut Freq", 20, 500, 20, 1, 0),
    Row(48, "High Cut Freq", 2000, 20000, 18000, 1, 0),
    Row(49, "Attack Time", 5, 400, 100, 1, 0),
    Row(50, "Hold Time", 5, 400, 80, 1, 0),
    Row(51, "Release Time", 5, 500, 200, 1, 0),
    Row(52, "Room Scale", 0.5f, 3, 1, 0.1f, 0),
    Row(53, "Reverb Time", 0.1f, 5, 3, 0.1f, 0),
    Row(54, "Reverb Damp Frq", 2000, 20000, 18000, 1, 0),
    Row(55, "Smoothness", 0, 100, 100, 1, 0),
    Row(56, "Reverb Volume", -65, 6, -3, 0.5f, 0),
    Row(57, "Reverb Stereo Width", 0, 1, 0.6f, 0.01f, 0),
    Row(58, "Echo Enable", 0, 1, 0, 1, 0),
    Row(59, "Echo Type", 0, 2, 0, 1, 0),
    Row(60, "Echo Delay Time", 0.1f, 2, 0.6f, 0.01f, 0),
    Row(61, "Echo Feedback", 0, 100, 20, 1, 0),
    Row(62, "Echo HighCut", 0, 5, 0, 1, 0),
    Row(63, "Echo Volume", -65, 6, -3, 0.5f, 0),
    Row(64, "Echo Stereo Width", 0, 1, 0.6f, 0.01f, 0),
};

// These rows pass their own display scales: a slider at -6.5 becomes -65 and a pan of 0.25 becomes
// 25. The scale of 0 turns any group flags value into 0, so the flags have no number of their own
// on the device. The slider's default of -300 lies below ROUTED_THRESHOLD_DB, so a crosspoint at
// its default is not routed.
const ParamDescriptor CROSSPOINT_PARAM_TABLE[kCrosspointParamCount] = {
    Row(0, "Slider", -300, 6, -300, 0.1f, kMix, 10.0f),
    Row(1, "Pan", -1, 1, 0, 0.01f, kMix, 100.0f),
    Row(2, "Group Flags", 0, 32768, 0, 1, kMix, 0.0f),
};

// Indexed by GroupBit, whose values are not bit positions: GB_SOLO is entry 7, but its mask 0x40
// is bit 6. The combined masks are the OR of their members, such as 0x80 + 0x100 + 0x200 + 0x400 =
// 0x780, so they must change together with them. Test a combined mask for a nonzero AND: flags of
// 0x104 give 0x4 with 0x1F, so a mute group is set although the plain mute bit 0x1 is not.
const std::uint32_t GROUP_BIT_TABLE[kGroupBitCount] = {
    0x1,                              // mute
    0x2,     0x4,    0x8,    0x10,    // mute groups 1..4
    0x1E,                             // any mute group
    0x1F,                             // mute or any mute group
    0x40,                             // solo
    0x80,    0x100,  0x200,  0x400,   // solo groups 1..4
    0x780,                            // any solo group
    0x7C0,                            // solo or any solo group
    0x1000,  0x2000, 0x4000, 0x8000,  // fader groups 1..4
    0x10000,                          // free fader group
    0xF000,                           // any of fader groups 1..4
    0x1F000,                          // any fader group
};

// Compares row by row and returns the position of the first match, not the row's Index field. The
// match is exact and case-sensitive: in the crosspoint table "Pan" gives 1 and "pan" gives -1. The
// caller must pass a count no larger than the table.
int FindParamByName(const ParamDescriptor* table, int count, const char* name) {
    // A null argument gives the same answer as an unknown name, so callers have a single failure
    // value to check before they index a table.
    if (table == nullptr || name == nullptr) return -1;
    // A count of zero or less skips the loop and ends in -1.
    for (int i = 0; i < count; ++i) {
        if (std::strcmp(table[i].Name, name) == 0) return i;
    }
    return -1;
}
