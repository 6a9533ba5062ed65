// The OSC address tables of the four pages and the pageless commands, and the fader curve.

#include <array>
#include <cmath>
#include <cstdio>

#include "base/text.h"
#include "remote/osc_remote.h"

namespace {

// Builds the rows that tie OSC address names to commands or mixer parameters, with value type,
// text form and strip slot, and converts between dB and fader position. Row fills an entry, small
// helpers preset common combinations, and one builder per page puts the entries into an array of
// fixed size. OscPageTable builds these arrays on its first call and hands out pointers to them. A
// row's Text points to a unit or a name list, and OscListSize tells a list's length from that
// pointer.
constexpr char kHz[] = " Hz";
constexpr char kSeconds[] = " s";
constexpr char kMs[] = " ms";
constexpr char kPercent[] = " %";

using NameList = char[20];
// Each name takes a fixed 20 bytes, so a list can travel as a plain pointer in Text and still be
// stepped through by index. The pointer carries no length: a list that gains or loses names needs
// its count in OscListSize changed too.
constexpr NameList kLowCutGrades[] = {"6 dB/oct", "12 dB/oct", "18 dB/oct", "24 dB/oct"};
constexpr NameList kEqTypes[] = {"Bell", "Shelf", "Low Pass"};
constexpr NameList kReverbTypes[] = {"Small Room", "Medium Room", "Large Room", "Walls",
                                     "Envelope ",  "Gated",       "Space",      "Shorty",
                                     "Attack",     "Swagger",     "Old School", "Echoistic",
                                     "8plus9",     "Grand Wide",  "Thicker"};
constexpr NameList kEchoTypes[] = {"Stereo Echo", "Stereo Cross", "Pong Echo"};

// These sizes must match what the builders add. In page 1 and the counted part of page 3 a row too
// many would be written past the array; a row too few leaves an empty entry that is still counted.
constexpr int kPage1Rows = 83;
constexpr int kPage2Rows = 55;
constexpr int kPage3Rows = 48;
constexpr int kPage4Rows = 6;

// Param is narrowed to 8 signed bits, so parameter and command numbers must not exceed 127. Only
// the pointer in text is kept, so it must point to something that lives as long as the tables.
OscAddressEntry Row(const char* name, std::int8_t kind, int param, int valueType,
                    int textKind = OSC_TEXT_NONE, const void* text = nullptr, int bankSlot = -1,
                    int query = 0) {
    OscAddressEntry e{};
    sv::CopyText(e.Name, name);
    e.Kind = kind;
    e.Param = static_cast<std::int8_t>(param);
    e.Query = static_cast<std::uint8_t>(query);
    e.ValueType = static_cast<std::uint8_t>(valueType);
    e.TextKind = static_cast<std::uint8_t>(textKind);
    e.Text = text;
    e.BankSlot = bankSlot;
    return e;
}

OscAddressEntry Command(const char* name, int command, int valueType = OSC_VALUE_COMMAND,
                        int bankSlot = -1) {
    return Row(name, OSC_KIND_COMMAND, command, valueType, OSC_TEXT_NONE, nullptr, bankSlot);
}

OscAddressEntry Toggle(const char* name, std::int8_t kind, int param, int bankSlot = -1) {
    return Row(name, kind, param, OSC_VALUE_TOGGLE, OSC_TEXT_NONE, nullptr, bankSlot);
}

OscAddressEntry Linear(const char* name, std::int8_t kind, int param, int textKind = OSC_TEXT_NONE,
                       const void* text = nullptr, int bankSlot = -1) {
    return Row(name, kind, param, OSC_VALUE_LINEAR, textKind, text, bankSlot);
}

OscAddressEntry Log(const char* name, std::int8_t kind, int param) {
    return Row(name, kind, param, OSC_VALUE_LOG, OSC_TEXT_NUMBER, kHz);
}

constexpr std::int8_t kChan = OSC_KIND_CHANNEL;
constexpr std::int8_t kXp = OSC_KIND_CROSSPOINT;
constexpr std::int8_t kGlob = OSC_KIND_GLOBAL;

// Writes count rows from position n on and leaves n behind the last. Names count from 1 but make
// receives the index from 0: "volume%d" gives volume1 with slot 0 up to volume8 with slot 7. make
// is a plain function pointer, so only lambdas without captures fit.
template <std::size_t N>
void Numbered(std::array<OscAddressEntry, N>& t, int& n, const char* format, int count,
              OscAddressEntry (*make)(const char*, int)) {
    for (int i = 0; i < count; ++i) {
        char name[20];
        std::snprintf(name, sizeof(name), format, i + 1);
        t[static_cast<std::size_t>(n++)] = make(name, i);
    }
}

std::array<OscAddressEntry, kPage1Rows> BuildPage1() {
    std::array<OscAddressEntry, kPage1Rows> t{};
    // Shared by add and Numbered, this must end at 83: 17 single rows, 41 for faders, pan, mute,
    // solo and select, 9 labels and 16 meters.
    int n = 0;
    auto add = [&](const OscAddressEntry& e) { t[static_cast<std::size_t>(n++)] = e; };
    add(Command("busInput", OSC_CMD_BUS_INPUT));
    add(Command("busPlayback", OSC_CMD_BUS_PLAYBACK));
    add(Command("busOutput", OSC_CMD_BUS_OUTPUT));
    add(Command("track+", OSC_CMD_TRACK_NEXT));
    add(Command("track-", OSC_CMD_TRACK_PREV));
    add(Command("bank+", OSC_CMD_BANK_NEXT));
    add(Command("bank-", OSC_CMD_BANK_PREV));
    add(Toggle("globalMute", kGlob, GP_MUTE_GLOBAL));
    add(Toggle("globalSolo", kGlob, GP_SOLO_GLOBAL));
    add(Command("trim", OSC_CMD_TRIM));
    add(Toggle("mainDim", kGlob, GP_DIM_ENABLE));
    add(Toggle("mainSpeakerB", kGlob, GP_SPEAKER_B_SELECT));
    add(Command("mainRecall", OSC_CMD_RECALL));
    add(Toggle("mainMuteFx", kGlob, GP_MUTE_FX));
    add(Toggle("mainMono", kGlob, GP_MONO_MAIN_OUT));
    add(Toggle("mainExtIn", kGlob, GP_EXTERNAL_IN));
    add(Toggle("mainTalkback", kGlob, GP_TALKBACK));
    Numbered(t, n, "volume%d", 8, [](const char* name, int s) {
        return Row(name, kXp, XP_SLIDER, OSC_VALUE_FADER, OSC_TEXT_DB, nullptr, s);
    });
    add(Row("mastervolume", kXp, XP_SLIDER, OSC_VALUE_FADER, OSC_TEXT_DB, nullptr, kOscMainSlot));
    Numbered(t, n, "pan%d", 8,
             [](const char* name, int s) { return Linear(name, kXp, XP_PAN, 0, nullptr, s); });
    Numbered(t, n, "mute/1/%d", 8, [](const char* name, int s) {
        return Row(name, kChan, CP_CHAN_MUTE, OSC_VALUE_SWITCH, OSC_TEXT_NONE, nullptr, s);
    });
    // Solo and select address the same parameter, XP_GROUP_FLAGS; the bit in Query tells which
    // flag a row means.
    Numbered(t, n, "solo/1/%d", 8, [](const char* name, int s) {
        return Row(name, kXp, XP_GROUP_FLAGS, OSC_VALUE_SWITCH, OSC_TEXT_NONE, nullptr, s, GB_SOLO);
    });
    Numbered(t, n, "select/1/%d", 8, [](const char* name, int s) {
        return Row(name, kXp, XP_GROUP_FLAGS, OSC_VALUE_SWITCH, OSC_TEXT_NONE, nullptr, s,
                   GB_FREE_FADER_GROUP);
    });
    add(Command("labelSubmix", OSC_CMD_SUBMIX_NAME, OSC_VALUE_TEXT));
    Numbered(t, n, "trackname%d", 8, [](const char* name, int s) {
        return Command(name, OSC_CMD_TRACK_NAME, OSC_VALUE_TEXT, s);
    });
    for (int s = 0; s < 8; ++s) {
        char name[20];
        std::snprintf(name, sizeof(name), "level%dLeft", s + 1);
        add(Command(name, OSC_CMD_LEVEL_LEFT, OSC_VALUE_METER, s));
        std::snprintf(name, sizeof(name), "level%dRight", s + 1);
        add(Command(name, OSC_CMD_LEVEL_RIGHT, OSC_VALUE_METER, s));
    }
    return t;
}

// Rows here leave the slot at -1, except phaseRight and gainRight, which repeat the parameter of
// phase and gain with slot 1. Bare numbers are model parameters and must follow its numbering: the
// EQ bands take frequency, Q and gain at 25 to 27, 28 to 30 and 31 to 33, and the types of bands 1
// and 3 are 34 and 35.
std::array<OscAddressEntry, kPage2Rows> BuildPage2() {
    return {{
        Command("busInput", OSC_CMD_BUS_INPUT),
        Command("busPlayback", OSC_CMD_BUS_PLAYBACK),
        Command("busOutput", OSC_CMD_BUS_OUTPUT),
        Command("track+", OSC_CMD_TRACK_NEXT),
        Command("track-", OSC_CMD_TRACK_PREV),
        Row("volume", kXp, XP_SLIDER, OSC_VALUE_FADER, OSC_TEXT_DB),
        Linear("pan", kXp, XP_PAN, OSC_TEXT_PAN),
        Toggle("mute", kChan, CP_CHAN_MUTE),
        Row("solo", kXp, XP_GROUP_FLAGS, OSC_VALUE_TOGGLE, OSC_TEXT_NONE, nullptr, -1, GB_SOLO),
        Toggle("phase", kChan, CP_PHASE_INVERT),
        Toggle("phaseRight", kChan, CP_PHASE_INVERT, 1),
        Toggle("phantom", kChan, CP_PHANTOM),
        Toggle("autoset", kChan, CP_AUTO_SET),
        Toggle("loopback", kChan, CP_LOOPBACK),
        Toggle("stereo", kChan, CP_STEREO),
        Toggle("talkbackSel", kChan, CP_TALKBACK_SEL),
        Toggle("noTrim", kChan, CP_NO_TRIM),
        Command("cue", OSC_CMD_CUE),
        Linear("gain", kChan, CP_CHAN_GAIN, OSC_TEXT_NUMBER),
        Linear("gainRight", kChan, CP_CHAN_GAIN, OSC_TEXT_NUMBER, nullptr, 1),
        Linear("width", kChan, CP_WIDTH, OSC_TEXT_NUMBER),
        Linear("reverbSend", kChan, CP_REV_SEND, OSC_TEXT_DB),
        Linear("reverbReturn", kChan, CP_REV_RETURN, OSC_TEXT_DB),
        Toggle("recordEnable", kChan, CP_RECORD_ENABLE),
        Toggle("lowcutEnable", kChan, CP_LC_ENABLE),
        Linear("lowcutGrade", kChan, 23, OSC_TEXT_LIST, kLowCutGrades),
        Log("lowcutFreq", kChan, 24),
        Toggle("eqEnable", kChan, CP_EQU_ENABLE),
        Linear("eqType1", kChan, 34, OSC_TEXT_LIST, kEqTypes),
        Linear("eqGain1", kChan, 27, OSC_TEXT_DB),
        Log("eqFreq1", kChan, 25),
        Linear("eqQ1", kChan, 26, OSC_TEXT_NUMBER),
        Linear("eqGain2", kChan, 30, OSC_TEXT_DB),
        Log("eqFreq2", kChan, 28),
        Linear("eqQ2", kChan, 29, OSC_TEXT_NUMBER),
        Linear("eqType3", kChan, 35, OSC_TEXT_LIST, kEqTypes),
        Linear("eqGain3", kChan, 33, OSC_TEXT_DB),
        Log("eqFreq3", kChan, 31),
        Linear("eqQ3", kChan, 32, OSC_TEXT_NUMBER),
        Toggle("compexpEnable", kChan, CP_COMPEX_ENABLE),
        Linear("compexpGain", kChan, 41, OSC_TEXT_DB),
        Linear("compexpAttack", kChan, 42, OSC_TEXT_NUMBER, kMs),
        Linear("compexpRelease", kChan, 43, OSC_TEXT_NUMBER, kMs),
        Linear("compTrsh", kChan, 44, OSC_TEXT_DB),
        Linear("compRatio", kChan, 45, OSC_TEXT_NUMBER),
        Linear("expTrsh", kChan, 46, OSC_TEXT_DB),
        Linear("expRatio", kChan, 47, OSC_TEXT_NUMBER),
        Toggle("alevEnable", kChan, CP_ALV_ENABLE),
        Linear("alevMaxgain", kChan, 38, OSC_TEXT_DB),
        Linear("alevHeadroom", kChan, 39, OSC_TEXT_DB),
        Linear("alevRisetime", kChan, 40, OSC_TEXT_NUMBER, kSeconds),
        Command("trackname", OSC_CMD_TRACK_NAME, OSC_VALUE_TEXT),
        Command("labelSubmix", OSC_CMD_SUBMIX_NAME, OSC_VALUE_TEXT),
        Command("levelLeft", OSC_CMD_LEVEL_LEFT, OSC_VALUE_METER),
        Command("levelRight", OSC_CMD_LEVEL_RIGHT, OSC_VALUE_METER),
    }};
}

std::array<OscAddressEntry, kPage3Rows> BuildPage3() {
    std::array<OscAddressEntry, kPage3Rows> t{{
        Toggle("globalMute", kGlob, GP_MUTE_GLOBAL),
        Toggle("globalSolo", kGlob, GP_SOLO_GLOBAL),
        Toggle("reverbEnable", kGlob, 44),
        Linear("reverbType", kGlob, GP_ALGORITHM, OSC_TEXT_LIST, kReverbTypes),
        Linear("reverbPredelay", kGlob, GP_PRE_DELAY_TIME, OSC_TEXT_NUMBER, kMs),
        Log("reverbLowcut", kGlob, 47),
        Log("reverbHighcut", kGlob, GP_HIGH_CUT_FREQ),
        Linear("reverbRoomscale", kGlob, GP_ROOM_SCALE, OSC_TEXT_NUMBER),
        Linear("reverbAttack", kGlob, 49, OSC_TEXT_NUMBER, kMs),
        Linear("reverbHold", kGlob, 50, OSC_TEXT_NUMBER, kMs),
        Linear("reverbRelease", kGlob, 51, OSC_TEXT_NUMBER, kMs),
        Linear("reverbTime", kGlob, 53, OSC_TEXT_NUMBER, kSeconds),
        Log("reverbHighdamp", kGlob, 54),
        Linear("reverbSmooth", kGlob, 55, OSC_TEXT_NUMBER, kPercent),
        Linear("reverbWidth", kGlob, 57, OSC_TEXT_NUMBER),
        Linear("reverbVolume", kGlob, 56, OSC_TEXT_DB),
        Toggle("echoEnable", kGlob, 58),
        Linear("echoType", kGlob, 59, OSC_TEXT_LIST, kEchoTypes),
        Linear("echoDelaytime", kGlob, GP_ECHO_DELAY_TIME, OSC_TEXT_NUMBER, kSeconds),
        Linear("echoFeedback", kGlob, 61, OSC_TEXT_NUMBER, kPercent),
        Linear("echoWidth", kGlob, 64, OSC_TEXT_NUMBER),
        Linear("echoVolume", kGlob, 63, OSC_TEXT_DB),
        Command("undo", OSC_CMD_UNDO),
        Command("redo", OSC_CMD_REDO),
    }};
    // This must equal the number of rows listed above: with a row added there and n left at 24,
    // the first snapshot would overwrite it.
    int n = 24;
    char name[20];
    // The surface numbers its button columns from the right: column 8 is snapshot 1.
    for (int i = 0; i < 8; ++i) {
        // i = 0 gives snapshots/8/1 with OSC_CMD_SNAPSHOT_1 and i = 7 gives snapshots/1/1 with
        // OSC_CMD_SNAPSHOT_1 + 7, so the eight command numbers have to be consecutive.
        std::snprintf(name, sizeof(name), "snapshots/%d/1", 8 - i);
        t[static_cast<std::size_t>(n++)] = Command(name, OSC_CMD_SNAPSHOT_1 + i);
    }
    const struct {
        const char* format;
        int first;
    } groups[] = {{"muteGroups/%d/1", GP_MUTE_GROUP_1},
                  {"soloGroups/%d/1", GP_SOLO_GROUP_1},
                  {"faderGroups/%d/1", GP_FADER_GROUP_1}};
    for (const auto& g : groups) {
        for (int i = 0; i < 4; ++i) {
            // Groups run from the right as well: muteGroups/4/1 is GP_MUTE_GROUP_1 and
            // muteGroups/1/1 is GP_MUTE_GROUP_1 + 3.
            std::snprintf(name, sizeof(name), g.format, 4 - i);
            t[static_cast<std::size_t>(n++)] = Toggle(name, kGlob, g.first + i);
        }
    }
    t[static_cast<std::size_t>(n++)] = Command("recordRecordStart", OSC_CMD_RECORD);
    t[static_cast<std::size_t>(n++)] = Command("recordPlayPause", OSC_CMD_PLAY_PAUSE);
    t[static_cast<std::size_t>(n++)] = Command("recordStop", OSC_CMD_STOP);
    t[static_cast<std::size_t>(n++)] = Command("recordTime", OSC_CMD_RECORD_TIME, OSC_VALUE_TEXT);
    return t;
}

// Names such as volume and mute also exist on page 2 but with other settings: here mute and solo
// are switches instead of toggles, and volume carries no dB text. The level is a separate text row
// on the same parameter as the fader.
std::array<OscAddressEntry, kPage4Rows> BuildPage4() {
    return {{
        Row("volume", kXp, XP_SLIDER, OSC_VALUE_FADER),
        Linear("pan", kXp, XP_PAN),
        Row("mute", kChan, CP_CHAN_MUTE, OSC_VALUE_SWITCH),
        Row("solo", kXp, XP_GROUP_FLAGS, OSC_VALUE_SWITCH, OSC_TEXT_NONE, nullptr, -1, GB_SOLO),
        Command("trackname", OSC_CMD_TRACK_NAME, OSC_VALUE_TEXT),
        Row("level", kXp, XP_SLIDER, OSC_VALUE_LEVEL_TEXT),
    }};
}

std::array<OscAddressEntry, 2> BuildPageless() {
    return {{
        Row("setSubmix", OSC_KIND_PAGELESS_COMMAND, OSC_CMD_SET_SUBMIX, OSC_VALUE_COMMAND),
        Row("setBankStart", OSC_KIND_PAGELESS_COMMAND, OSC_CMD_SET_BANK_START, OSC_VALUE_COMMAND),
    }};
}

}  // namespace

// The first call builds all five tables, whichever page is asked for; they then stay in place, so
// the returned pointer remains valid and must not be freed. Page -1 selects the pageless commands.
// A page outside the cases, such as 0 or 5, returns null with a count of 0, and count itself may
// be null.
const OscAddressEntry* OscPageTable(int page, int* count) {
    static const auto page1 = BuildPage1();
    static const auto page2 = BuildPage2();
    static const auto page3 = BuildPage3();
    static const auto page4 = BuildPage4();
    static const auto pageless = BuildPageless();
    const OscAddressEntry* rows = nullptr;
    int n = 0;
    switch (page) {
        case -1: rows = pageless.data(), n = static_cast<int>(pageless.size()); break;
        case 1: rows = page1.data(), n = kPage1Rows; break;
        case 2: rows = page2.data(), n = kPage2Rows; break;
        case 3: rows = page3.data(), n = kPage3Rows; break;
        case 4: rows = page4.data(), n = kPage4Rows; break;
        default: break;
    }
    if (count != nullptr) *count = n;
    return rows;
}

// Lists are recognised by address, not by content, so a copy of a list does not match. A unit
// text, null or a list not entered here gives 0.
int OscListSize(const void* list) {
    if (list == kLowCutGrades) return 4;
    if (list == kEqTypes || list == kEchoTypes) return 3;
    if (list == kReverbTypes) return 15;
    return 0;
}

// Two curves meet at -6 dB, where both give 649 of 1023 steps, about 0.634. The straight part puts
// 0 dB at step 836, about 0.817, and reaches 1.0 at 6 dB. The lower part reaches 0 at -65 dB,
// where the root is 826; from -6 dB down the value under the root is at least 31329, so it cannot
// turn negative.
float OscFaderCurve(float dB) {
    const double d = dB;
    double p =
        d >= -6.0 ? (d + 26.8235294118) * 31.1666666641 : 826.0 - std::sqrt(-34869.0 - 11033.0 * d);
    p /= 1023.0;
    // Also catches NaN, which fails every comparison.
    if (!(p > 0.0)) return 0.0f;
    return p < 1.0 ? static_cast<float>(p) : 1.0f;
}

// Turns a position into dB on a scale of 1024 steps: 0 gives -65 dB, 0.5 is step 512 and gives
// about -12.1 dB, and 1.0 gives about 6.03 dB. Both formulas give -6 dB at step 649, so the level
// has no audible jump there. x is not limited here; a position outside 0 to 1 simply runs on along
// its formula.
float OscFaderPositionToDb(float x) {
    const double p = 1024.0 * static_cast<double>(x);
    if (p >= 649.0) return static_cast<float>(0.03208556026 * p - 26.8235302);
    return static_cast<float>(0.14973262 * p - 0.0000906372006 * p * p - 65.0);
}
