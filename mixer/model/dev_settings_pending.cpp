// Call points of the device model into units that are not part of the program yet: the program
// keys. Each body here does nothing yet and answers "nothing done"; the unit that brings the
// real operation replaces its body.

#include "model/dev_settings.h"

// Does nothing yet: the program keys arrive with the remote keys and encoder.
void CDevSettings::ConfigureProgramKeys() {}

// Does nothing yet: the program keys arrive with the remote keys and encoder. Returns 0.
int CDevSettings::ExecuteProgramKey(int function, int pressed) {
    (void)function;
    (void)pressed;
    return 0;
}
