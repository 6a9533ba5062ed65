/*
 * Forwards the model's calls to the device layer, testing the device pointer first so that callers
 * need not.
 */
#include "model/device_object.h"

#include "device/card_io_factory.h"

CardIOPtr CreateCardIO(int deviceType, int variant) {
    // Without the sv:: qualifier this would call itself endlessly.
    return sv::CreateCardIO(deviceType, variant);
}

int CardIOOpen(CCardIO* device, int deviceIndex) {
    return device != nullptr ? device->Open(deviceIndex) : 0;
}

int CardIOGetDevicePath(CCardIO* device, char* out) {
    // With no device, out stays unwritten, so test the result before reading it.
    return device != nullptr ? device->GetDevicePath(out) : 0;
}

int CardIOGetSampleRateIndex(CCardIO* device) {
    return device != nullptr ? device->GetSampleRateIndex() : 0;
}

double CardIOGetFxMinPreDelay(CCardIO* device) {
    return device != nullptr ? device->GetFxMinPreDelay() : 0.0;
}

int CardIOGetChannelRanges(CCardIO* device, int row, ChannelRange* out, int wide) {
    return device != nullptr ? device->GetChannelRanges(row, out, wide) : 0;
}
