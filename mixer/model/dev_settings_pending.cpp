// Call points of the device model into units that are not part of the program yet: the mix
// resets and reverb room tables, the device-state file, the program keys, the MIDI and OSC
// remotes and the external converter units. Each body here does nothing yet and answers
// "nothing done"; the unit that brings the real operation replaces its body.

#include "model/dev_settings.h"

// Does nothing yet (the mix resets arrive with the snapshot and reset operations): refuses, so
// after Init every record holds zero until a reset runs.
int CDevSettings::ResetMix(int mixMode, int channelMode, int force) {
    (void)mixMode;
    (void)channelMode;
    (void)force;
    return 0;
}

// Does nothing yet (the reverb room tables arrive with the channel layout data): the tables keep
// what "Room Scale" and "High Cut Freq" changes stored in them.
void CDevSettings::LoadReverbRoomDefaults(int apply) {
    (void)apply;
}

// Does nothing yet (the device-state document arrives with the state files): loads nothing.
int CDevSettings::LoadState(CXmlSettingsDoc* doc, int withSnapshots, int direct, const char* name) {
    (void)doc;
    (void)withSnapshots;
    (void)direct;
    (void)name;
    return 0;
}

// Does nothing yet: the last state file "last.<name>.xml" is read once the settings document and
// the state loader are part of the program. Returns 0 (nothing loaded).
int CDevSettings::LoadLastStateFile() {
    return 0;
}

// Does nothing yet: the MIDI and OSC remotes arrive with the remote service (their input rings
// drained into the model, their feedback sent), the last step of every device tick.
void CDevSettings::ServiceRemotes() {}

// Does nothing yet: the external converter units' replies arrive with the converter units
// (second step of the device poll).
void CDevSettings::PollAuxReplies() {}

// Does nothing yet: the external converter units get their settings with the converter units
// (after every engine pass).
void CDevSettings::SendAuxState() {}

// Does nothing yet: the program keys arrive with the remote keys and encoder.
void CDevSettings::ConfigureProgramKeys() {}

// Does nothing yet: the program keys arrive with the remote keys and encoder. Returns 0.
int CDevSettings::ExecuteProgramKey(int function, int pressed) {
    (void)function;
    (void)pressed;
    return 0;
}

// Does nothing yet: the MIDI remotes arrive with the remote service (close, wait, reopen).
void CDevSettings::ReopenMidiRemotes() {}

// Does nothing yet: the external converter controller arrives with the converter units.
void CDevSettings::ConfigureAuxDevices() {}
