// The MIDI remote's wire tables and encoders: the fader curve, the meanings of the surface's
// button notes, and the messages the remote sends, as small pure functions.

#include <cmath>
#include <cstring>

#include "remote/midi_remote.h"

namespace {

// Button notes (a release acts) and what they mean. Rows are exact ranges.
constexpr MackieNoteRow kNoteTable[] = {
    {0, 7, MCU_REC},           {8, 15, MCU_SOLO},           {16, 23, MCU_MUTE},
    {24, 31, MCU_SELECT},      {32, 39, MCU_VPOT_PRESS},    {40, 40, MCU_BUS_NEXT},
    {41, 41, MCU_BUS_PREV},    {42, 42, MCU_MONO},          {43, 43, MCU_SOLO_GLOBAL},
    {44, 44, MCU_MUTE_GLOBAL}, {45, 45, MCU_SUBMIX_TOGGLE}, {46, 46, MCU_BANK_LEFT},
    {47, 47, MCU_BANK_RIGHT},  {48, 48, MCU_CHANNEL_LEFT},  {49, 49, MCU_CHANNEL_RIGHT},
    {50, 50, MCU_SPEAKER_B},   {54, 61, MCU_SNAPSHOT},      {62, 62, MCU_CUE},
    {63, 66, MCU_CUE_PHONES},  {91, 91, MCU_CHANNEL_LEFT},  {92, 92, MCU_CHANNEL_RIGHT},
    {93, 93, MCU_DIM},         {94, 94, MCU_TALKBACK},      {95, 95, MCU_RECALL},
    {96, 96, MCU_BUS_PREV},    {97, 97, MCU_BUS_NEXT},      {98, 98, MCU_BANK_LEFT},
    {99, 99, MCU_BANK_RIGHT},
};

constexpr std::uint8_t kSysExHeader[] = {0xF0, 0x00, 0x00, 0x66};

// The cast truncates toward zero, so the half is added in the direction of the sign: 2.5 gives 3
// and -1.5 gives -2.
int RoundHalfAway(double x) {
    return static_cast<int>(x < 0.0 ? x - 0.5 : x + 0.5);
}

}  // namespace

float MidiFaderToDb(int p) {
    if (p < 0) p = 0;
    if (p > MIDI_FADER_MAX) p = MIDI_FADER_MAX;
    if (p > MIDI_FADER_KNEE - 1) return static_cast<float>(0.0320855615 * p - 26.8235294118);
    const double x = p;
    return static_cast<float>(0.14973262 * x - 0.0000906372 * x * x - 65.0);
}

int DbToMidiFader(float dB) {
    if (!(dB > MIDI_FADER_FLOOR_DB)) return 0;  // NaN and everything at or below the floor
    double p = 0.0;
    if (dB >= -6.0f) {
        p = (dB + 26.8235294118) * 31.1666666641;
    } else {
        const double inner = -34869.0 - 11033.0 * static_cast<double>(dB);
        p = 826.0 - std::sqrt(inner > 0.0 ? inner : 0.0);
    }
    // Compared before rounding, because converting a huge or infinite double to int is undefined.
    if (p > MIDI_FADER_MAX) return MIDI_FADER_MAX;
    const int rounded = RoundHalfAway(p);
    return rounded < 0 ? 0 : (rounded > MIDI_FADER_MAX ? MIDI_FADER_MAX : rounded);
}

// The index is the offset within the matching row, so note 18 gives MCU_MUTE with index 2. A note
// in no row, such as 52, leaves *index untouched.
MackieAction MackieNoteAction(int note, int* index) {
    for (const MackieNoteRow& row : kNoteTable) {
        if (note < row.First || note > row.Last) continue;
        if (index != nullptr) *index = note - row.First;
        return row.Action;
    }
    return MCU_NONE;
}

// Packs the status into the lowest byte: 0x90, 46, 127 becomes 0x7F2E90.
std::uint32_t MidiShort(int status, int data1, int data2) {
    return static_cast<std::uint32_t>(status & 0xFF) |
           (static_cast<std::uint32_t>(data1 & 0x7F) << 8) |
           (static_cast<std::uint32_t>(data2 & 0x7F) << 16);
}

// Splits a 10-bit position over the two data bytes: 649 sends 16 (low three bits, shifted up) and
// 81, which MackieFaderPosition joins again as 81 * 8 + 1. The strip is added to the status as its
// channel, so it must stay within 0 to 15.
std::uint32_t MackieFaderMessage(int strip, int position) {
    return MidiShort(MIDI_PITCH_BEND + strip, (position & 7) << 4, position >> 3);
}

int MackieFaderPosition(int data1, int data2) {
    return (data2 & 0x7F) * 8 + ((data1 & 0x7F) >> 4);
}

// Writes count + 8 bytes without a bounds check, so out must hold that many.
int MackieLcdMessage(int extender, int position, const char* text, int count, std::uint8_t* out) {
    int n = 0;
    for (std::uint8_t b : kSysExHeader)
        out[n++] = b;
    out[n++] = extender != 0 ? MCU_DEVICE_EXTENDER : MCU_DEVICE_MAIN;
    out[n++] = MCU_LCD_COMMAND;
    out[n++] = static_cast<std::uint8_t>(position & 0x7F);
    // Bit 7 is cleared because a set one would mark a status byte inside the SysEx.
    for (int i = 0; i < count; ++i)
        out[n++] = static_cast<std::uint8_t>(text[i] & 0x7F);
    out[n++] = 0xF7;
    return n;
}

int MackieMeterModeMessage(int extender, int strip, int mode, std::uint8_t* out) {
    int n = 0;
    for (std::uint8_t b : kSysExHeader)
        out[n++] = b;
    out[n++] = extender != 0 ? MCU_DEVICE_EXTENDER : MCU_DEVICE_MAIN;
    out[n++] = MCU_METER_MODE_COMMAND;
    out[n++] = static_cast<std::uint8_t>(strip & 0x7F);
    out[n++] = static_cast<std::uint8_t>(mode & 0x7F);
    out[n++] = 0xF7;
    return n;
}

// Steps are 3 dB wide above -18 dB and 6 dB wide down to -48: -10 dB gives -3 + 12 = 9, -30 dB
// gives -2 + 6 = 4.
int MackieMeterLevel(float dB) {
    if (!(dB > MIDI_FADER_FLOOR_DB)) return 0;
    int level = 1;
    if (dB > -1.0f) {
        level = 13;
    } else if (dB > -18.0f) {
        level = RoundHalfAway((dB + 1.5) / 3.0) + 12;
    } else if (dB > -48.0f) {
        level = RoundHalfAway((dB + 21.0) / 6.0) + 6;
    }
    return level < 1 ? 0 : level;
}

int MidiCcPosition(int value) {
    value &= 0x7F;
    // Spreads 7 bits over 10 while still reaching both ends: 0 stays 0, 64 gives 516, 127 gives
    // 1016 + 4 + 3 = 1023.
    return 8 * value + (value > 0 ? 4 : 0) + (value == 127 ? 3 : 0);
}
