// Call points of the device model into units that are not part of the program yet: the
// external converter units. Each body here does nothing yet and answers "nothing done"; the
// unit that brings the real operation replaces its body.

#include "model/dev_settings.h"

// Does nothing yet: the external converter units' replies arrive with the converter units
// (second step of the device poll).
void CDevSettings::PollAuxReplies() {}

// Does nothing yet: the external converter units get their settings with the converter units
// (after every engine pass).
void CDevSettings::SendAuxState() {}

// Does nothing yet: the external converter controller arrives with the converter units.
void CDevSettings::ConfigureAuxDevices() {}
