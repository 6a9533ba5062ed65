#pragma once
// Records shared by the device model and its remotes: the settings of one MIDI or OSC remote
// slot and what a remote is showing. Remote index: 2k = MIDI slot k, 2k + 1 = OSC slot k
// (k = 0..3); 8 all slots, 9 all MIDI slots, 10 all OSC slots.

inline constexpr int kRemoteSlots = 4;
inline constexpr int kRemoteIndexAll = 8;
inline constexpr int kRemoteIndexAllMidi = 9;
inline constexpr int kRemoteIndexAllOsc = 10;
inline constexpr int kMidiPortNameMax = 100;
inline constexpr int kOscHostMax = 1004;
inline constexpr int kOscDefaultOwnPort = 7001;
inline constexpr int kOscDefaultRemotePort = 9001;

// Client id under which remote slot k reads and writes the model.
constexpr int MidiRemoteClientId(int slot) {
    return 3 + 2 * slot;
}
constexpr int OscRemoteClientId(int slot) {
    return 4 + 2 * slot;
}

struct MidiRemoteSettings {
    int InUse;                       // "MidiRemoteInUse"
    char MidiIn[kMidiPortNameMax];   // "MidiIn"
    char MidiOut[kMidiPortNameMax];  // "MidiOut"
    int ProtocolSupport;             // "MCSupport"
    int SelSubmixInPb;               // "MCSelSubmixInPb"
    int FullLcd;                     // "MidiLCDSupport"
    int SendUserNames;               // "MidiSendUserNames"
    int DisableInBackground;         // "MidiInBackGround"
    int StereoAsOneStrip;            // "MidiStereo"
    int SendLevel;                   // "MidiLevel"
    int PeakHold;                    // "MidiLevelHold"
    int ExtenderOffset;  // "MCExtender": 8 x (this slot - the main unit's slot), 0 for a main unit
};

struct OscRemoteSettings {
    int InUse;               // "OSCRemoteInUse"
    int OwnPort;             // "OSCOwnPort", default 7001 + slot
    int RemotePort;          // "OSCRemotePort", default 9001 + slot
    char Host[kOscHostMax];  // "OSCRemoteHost", default empty
    int SendLevel;           // "OSCSendLevel"
    int LevelHold;           // "OSCLevelHold"
    int Changed;             // set by the settings page when the record was edited
};

struct RemoteSelection {
    int Connected;         // MIDI: port state 0..2; OSC: sockets up 0..2
    int BackgroundClosed;  // MIDI only
    int Bus;               // 0 inputs, 1 playbacks, 2 outputs
    int BankStart;
    int Submix;            // 0 none, else output + 2
    int StripChannels[8];  // MIDI only; -1 for empty strips
};
