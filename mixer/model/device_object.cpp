#include "model/device_object.h"

// Until the device layer's CCardIO is linked in, no device object is ever created, so none of
// these is reached with a device; each answers as for a missing device object.

void CardIODeleter::operator()(CCardIO* device) const {
    // No device object can exist yet (CreateCardIO makes none).
    (void)device;
}

CardIOPtr CreateCardIO(int deviceType, int variant) {
    (void)deviceType;
    (void)variant;
    return CardIOPtr();
}

int CardIOOpen(CCardIO* device, int deviceIndex) {
    (void)device;
    (void)deviceIndex;
    return 0;
}

int CardIOGetDevicePath(CCardIO* device, char* out) {
    (void)device;
    (void)out;
    return 0;
}

int CardIOGetSampleRateIndex(CCardIO* device) {
    (void)device;
    return 0;
}

double CardIOGetFxMinPreDelay(CCardIO* device) {
    (void)device;
    return 0.0;
}

int CardIOGetChannelRanges(CCardIO* device, int row, ChannelRange* out, int wide) {
    (void)device;
    (void)row;
    (void)out;
    (void)wide;
    return 0;
}
