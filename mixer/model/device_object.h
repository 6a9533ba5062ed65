#pragma once
// How the model reaches its device object. The device object (CCardIO and its families) belongs
// to the device layer; the model owns one per device and calls only the few operations below.
// This file is the one place that knows the device object's shape: until the device layer's
// family classes are part of the program these bodies do nothing (no device object is created,
// so every model works on without hardware, as it does for a device that does not open).

#include <memory>

class CCardIO;

struct ChannelRange {
    int first = 0;
    int end = 0;  // one past the last channel
};

struct CardIODeleter {
    void operator()(CCardIO* device) const;
};
using CardIOPtr = std::unique_ptr<CCardIO, CardIODeleter>;

// Does nothing yet: returns no device object (the type-and-variant factory of the device layer
// replaces this body).
CardIOPtr CreateCardIO(int deviceType, int variant);
// CCardIO::Open; 0 without a device object.
int CardIOOpen(CCardIO* device, int deviceIndex);
// CCardIO::GetDevicePath; 0 without a device object.
int CardIOGetDevicePath(CCardIO* device, char* out);
// CCardIO::GetSampleRateIndex; 0 without a device object.
int CardIOGetSampleRateIndex(CCardIO* device);
// CCardIO::GetFxMinPreDelay (ms); 0 without a device object.
double CardIOGetFxMinPreDelay(CCardIO* device);
// CCardIO::GetChannelRanges; 0 (no restriction known) without a device object.
int CardIOGetChannelRanges(CCardIO* device, int row, ChannelRange* out, int wide);
