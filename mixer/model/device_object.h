#pragma once
// How the model reaches its device object. The device object (CCardIO and its families) belongs
// to the device layer; the model owns one per device and calls only the few operations below,
// each of which answers as for a missing device when there is no device object.

#include <memory>

#include "device/card_io.h"

using sv::CCardIO;
using sv::ChannelRange;

using CardIOPtr = std::unique_ptr<CCardIO>;

// The device layer's type-and-variant factory.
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
