// Call points of the device model into units that are not part of the program yet: the program
// keys and the external converter units. Each body here does nothing yet and answers "nothing
// done"; the unit that brings the real operation replaces its body.

#include "model/dev_settings.h"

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

// Does nothing yet: the external converter controller arrives with the converter units.
void CDevSettings::ConfigureAuxDevices() {}
