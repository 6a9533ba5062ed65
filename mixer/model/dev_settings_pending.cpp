// Call points of the device model into units that are not part of the program yet: the device
// tick, the program keys, the MIDI remotes and the external converter units. Each body here does
// nothing yet and answers "nothing done"; the unit that brings the real operation replaces its
// body.

#include "model/dev_settings.h"

// Does nothing yet: the device tick (meters, sample rate, engine pass, device poll, remotes)
// arrives with the engine. The timer already runs with the model's lock taken by try_lock.
void CDevSettings::RunDeviceTick() {}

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
