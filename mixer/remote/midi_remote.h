#pragma once
// CMidiRemote: one MIDI remote slot of a device model. It understands two kinds of input at once:
// plain controller changes (CC mode) that any MIDI controller can send, and, with protocol
// support, the Mackie Control protocol of control surfaces with 8 motor faders and a master
// fader, V-Pots, buttons with LEDs, a 2 x 56 character display and level meters, including
// extender units that show the next 8 channels.
//
// Input arrives on the system's MIDI thread into the port's ring; Poll takes it on the device
// tick and applies it through the model's set-by-address operation, then sends back what
// changed (fader positions, LEDs, V-Pot rings, display texts, meters).
//
// Threads: Poll runs on the device tick, which holds the model's lock; OpenPort, ApplySettings,
// SetSelection and RequestFullResend come from the GUI thread through the model, which holds the
// lock for them. Every byte from a surface is checked before it selects a strip, a channel or a
// table row.

#include <array>
#include <cstdint>

#include "model/param_tables.h"
#include "model/remote_types.h"
#include "remote/midi_port.h"

class CDevSettings;

// ---- Wire numbers ----
inline constexpr std::uint8_t MIDI_NOTE_OFF = 0x80;
inline constexpr std::uint8_t MIDI_NOTE_ON = 0x90;
inline constexpr std::uint8_t MIDI_CONTROL_CHANGE = 0xB0;
inline constexpr std::uint8_t MIDI_CHANNEL_PRESSURE = 0xD0;
inline constexpr std::uint8_t MIDI_PITCH_BEND = 0xE0;
// The loop-test note: note-on on channel 16, note 127, velocity 90.
inline constexpr std::uint32_t MIDI_LOOP_TEST_MESSAGE = 0x9F | (127u << 8) | (90u << 16);
inline constexpr int CC_MAIN_VOLUME = 7;
inline constexpr int CC_INPUT_GAIN = 9;
inline constexpr int CC_FX_PRESET = 12;
inline constexpr int CC_MODE_FIRST = 102;
inline constexpr int CC_MODE_LAST = 117;
inline constexpr int MCU_CC_VPOT = 16;         // 16..23
inline constexpr int MCU_CC_VPOT_RING = 0x30;  // 0x30..0x37
inline constexpr int MCU_CC_DISPLAY = 0x40;    // 0x40..0x49: the assignment display
inline constexpr std::uint8_t MCU_DEVICE_MAIN = 0x14;
inline constexpr std::uint8_t MCU_DEVICE_EXTENDER = 0x15;
inline constexpr std::uint8_t MCU_LCD_COMMAND = 0x12;
inline constexpr std::uint8_t MCU_METER_MODE_COMMAND = 0x20;
inline constexpr int MCU_LCD_LINE_LENGTH = 56;
// The LCD message of a strip: header (6), position, 7 characters, F7.
inline constexpr int MCU_LCD_MESSAGE_MAX = 15;

// ---- Fader curve: positions 0..1023, knee at 649 (-6 dB), +6 dB at 1023, -65 dB at 0 ----
inline constexpr int MIDI_FADER_KNEE = 649;
inline constexpr int MIDI_FADER_MAX = 1023;
inline constexpr float MIDI_FADER_FLOOR_DB = -65.0f;
inline constexpr float MIDI_OFF_DB = -300.0f;
float MidiFaderToDb(int position);
int DbToMidiFader(float dB);

// ---- Meanings of the surface's buttons ----
enum MackieAction : std::uint8_t {
    MCU_NONE,
    MCU_REC,  // strip = note - first
    MCU_SOLO,
    MCU_MUTE,
    MCU_SELECT,
    MCU_VPOT_PRESS,
    MCU_BUS_NEXT,
    MCU_BUS_PREV,
    MCU_MONO,
    MCU_SOLO_GLOBAL,
    MCU_MUTE_GLOBAL,
    MCU_SUBMIX_TOGGLE,
    MCU_BANK_LEFT,
    MCU_BANK_RIGHT,
    MCU_CHANNEL_LEFT,
    MCU_CHANNEL_RIGHT,
    MCU_SPEAKER_B,
    MCU_SNAPSHOT,  // snapshot = note - first
    MCU_CUE,
    MCU_CUE_PHONES,  // phones = note - first
    MCU_DIM,
    MCU_TALKBACK,
    MCU_RECALL,
};

struct MackieNoteRow {
    std::uint8_t First;
    std::uint8_t Last;
    MackieAction Action;
};
// The action of a button's note (0..127) and its index within its row (strip, snapshot,
// phones); MCU_NONE for notes without one.
MackieAction MackieNoteAction(int note, int* index);

// Notes of the LEDs the remote lights.
inline constexpr int MCU_NOTE_REC = 0;
inline constexpr int MCU_NOTE_SOLO = 8;
inline constexpr int MCU_NOTE_MUTE = 16;
inline constexpr int MCU_NOTE_SELECT = 24;
inline constexpr int MCU_NOTE_MONO = 42;
inline constexpr int MCU_NOTE_SOLO_GLOBAL = 43;
inline constexpr int MCU_NOTE_MUTE_GLOBAL = 44;
inline constexpr int MCU_NOTE_SUBMIX_TOGGLE = 45;
inline constexpr int MCU_NOTE_SPEAKER_B = 50;
inline constexpr int MCU_NOTE_CUE = 62;
inline constexpr int MCU_NOTE_DIM = 93;
inline constexpr int MCU_NOTE_TALKBACK = 94;

// ---- Encoders: the bytes to send ----
std::uint32_t MidiShort(int status, int data1, int data2);
// Pitch bend of strip 0..8 carrying a fader position.
std::uint32_t MackieFaderMessage(int strip, int position);
// Position from a received pitch bend's data bytes.
int MackieFaderPosition(int data1, int data2);
// The display text at position: F0 00 00 66 <device> 12 <position> <count characters> F7.
// Returns the bytes written to out (at least 8 + count).
int MackieLcdMessage(int extender, int position, const char* text, int count, std::uint8_t* out);
// F0 00 00 66 <device> 20 <strip> <mode> F7; returns 9.
int MackieMeterModeMessage(int extender, int strip, int mode, std::uint8_t* out);
// Meter level 1..13 of a level in dB, 0 for none.
int MackieMeterLevel(float dB);
// The position a CC value 0..127 stands for (127 gives 1023).
int MidiCcPosition(int value);

// Strip button flags.
enum : int {
    STRIP_MUTE = 1,
    STRIP_SELECT = 2,
    STRIP_REC = 4,
    STRIP_MUTE_BLINK = 8,
    STRIP_SOLO = 0x10,
    STRIP_SOLO_BLINK = 0x20,
};

inline constexpr int kMidiStrips = 8;
inline constexpr int kMidiMasterStrip = 8;
inline constexpr int kMidiBankMapSize = 64;
inline constexpr int kMidiKeepAliveTicks = 40;
inline constexpr int kMidiGlobalLeds = 6;
// Ticks after a rec-button selection in which an extender link may not change the submix.
inline constexpr int kMidiSubmixHoldTicks = 2;

class CMidiRemote {
public:
    CMidiRemote();
    ~CMidiRemote();
    CMidiRemote(const CMidiRemote&) = delete;
    CMidiRemote& operator=(const CMidiRemote&) = delete;

    int GetPortState() const { return port_.GetState(); }
    // Opens (open 1) or closes the slot's port; value is the background-closed mark on closing.
    void OpenPort(int open, const char* inputName, const char* outputName, CDevSettings* owner,
                  int value, int remoteIndex);
    void ApplySettings(const MidiRemoteSettings& settings);
    int GetSelection(RemoteSelection* out) const;
    int SetSelection(const RemoteSelection* in, int keepBank);
    void RequestFullResend() { resend_ = 3; }
    // One device tick; link is shared by a main unit and its extenders.
    void Poll(RemoteSelection* link);
    // 0 to stop reading the ring.
    int HandleMessage(std::uint32_t message);
    void FlushControlChanges();
    void SendFeedback(int level);
    void UpdateSurface(int level);
    void BuildBankMaps();
    void SetGlobalParam(int param, int useValue, float value);
    int ToggleStripFlag(int strip, int bit);
    int SetLedFlag(int strip, int bit, int on);
    void SendButtonLed(int note, int state);
    void ShowBusLabel(int bus, int channel);
    void SendLcdText(int strip, int line, const char* text, int force);

    CMidiPort& Port() { return port_; }
    ClientId GetClientId() const { return clientId_; }
    int SurfaceActive() const { return surfaceActive_; }
    int Bus() const { return bus_; }
    int BankStart() const { return bankStart_; }
    int Submix() const { return submix_; }
    int StripChannel(int strip) const;

private:
    struct Strip {
        std::int16_t Channel = -1;
        int Stereo = 0;
        int FaderApplied = -1;
        int FaderReceived = -1;
        int PanSent = 0;
        int PanReceived = 0;
        int VpotStep = 0;
        int VpotPressed = 0;
        int FlagsOld = 0;
        int FlagsNew = 0;
        // The LED states last sent (STRIP_* bits).
        int LedsSent = 0;
    };

    int HandleControlChange(int channel, int cc, int value);
    void HandleCcMode(int channel, int cc, int value);
    void HandleButton(int note);
    void ChangeBankStart(int bankStart);
    void StepBus(int step);
    void SelectSubmixFromRec(int strip);
    void ToggleSubmix();
    void CuePhones(int phones);
    void LinkUnits(RemoteSelection* link);
    void SendStripNames();
    void UpdateStrip(int s, int forced);
    void UpdateStripLeds(int s, int forced);
    void SendStripLed(int s, int note, int bit, int blinkBit, int forced);
    int RecLedOn(int s) const;
    void UpdateGlobalLeds(int forced);
    void UpdateMeters();
    int BuildChannelList();
    float ReadParam(const ParamAddress& a, float fallback) const;
    void WriteParam(ParamAddress a, float value);
    ParamAddress StripCell(int s, int param, int query = 0) const;
    ParamAddress StripChannelParam(int s, int param) const;
    ParamAddress MainCell() const;
    void SendLong(const std::uint8_t* data, int length);
    void SendShort(std::uint32_t message);

    CDevSettings* owner_ = nullptr;
    CMidiPort port_;
    int remoteIndex_ = -1;
    ClientId clientId_ = CLIENT_ID_NONE;
    // Options (from MidiRemoteSettings).
    int protocolSupport_ = 1;
    int selSubmixInPb_ = 0;
    int fullLcd_ = 0;
    int stereoAsOne_ = 0;
    int sendLevel_ = 0;
    int sendUserNames_ = 0;
    int peakHold_ = 0;
    int extenderOffset_ = 0;
    int surfaceActive_ = 0;
    int resend_ = 0;
    int submixHold_ = 0;
    int pflMode_ = 0;
    int lcdPending_ = 0;
    int meterCursor_ = 0;
    int keepAlive_ = 0;
    std::array<Strip, kMidiStrips + 1> strips_{};
    int bus_ = 0;
    int bankStart_ = 0;
    int submix_ = 2;
    int savedSubmix_ = 2;
    int trim_ = 0;
    char lcdCache_[kMidiStrips][16] = {};
    std::array<int, kMidiGlobalLeds> globalLeds_{};
    std::array<int, 16> cc9Map_{};
    std::array<std::array<std::int16_t, kMidiBankMapSize>, 3> bankMaps_{};
    int backgroundClosed_ = 0;
    // The channels of the current bus shown to this remote (SendFeedback).
    std::array<std::int16_t, 200> list_{};
    int listCount_ = 0;
};
