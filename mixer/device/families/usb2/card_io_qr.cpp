/*
 * Drives device type 3, which answers with one of two model codes, on top of the settings base
 * class. Settings words only mark slots for the base's PeriodicIO to send, while output volumes go
 * to the device at once as parameter requests.
 */
#include "device/families/usb2/card_io_usb2.h"

#include <cmath>

namespace sv {
namespace {

const Usb2ClassInfo kQRInfo = {CallbackFamily::kQR,
                               {"\\\\?\\usb#vid_7d61&pid_7ac5#", "\\\\?\\usb#vid_0424&pid_7ac5#",
                                "\\\\?\\usb#vid_7d61&pid_7ace#"},
                               24,
                               {0, 10},
                               {3, 3},
                               2};
constexpr std::uint32_t kNewerFirmwareCode = 10;
constexpr std::uint32_t kParamIndexBound = 18;

}  // namespace

CCardIOQR::CCardIOQR() : CCardIOUsb2Settings(kQRInfo) {}

int CCardIOQR::ProbeDevice(int index, char* nameOut, int bind) {
    const int type = CCardIOUsb2::ProbeDevice(index, nameOut, bind);
    // Changed only by a successful bind, so a mere probe of another device leaves the bound one's
    // value alone.
    if (type > 0 && bind) firmwareGen_ = boundModelCode_ == kNewerFirmwareCode ? 1 : 0;
    return type;
}

int CCardIOQR::Open(int index) {
    const int type = OpenCommon(index);
    ResetStateBlocks();
    // OpenCommon has set deviceType_ to 0 if the probe failed, and then no window is made.
    MakeCallbackWindow();
    return type > 0 ? 1 : 0;
}

int CCardIOQR::Poll(LevelMeter* levels) {
    // With 2^-31 the largest masked peak reads as just under 1.0.
    return PollSettingsModel(levels, 1.084202430979492e-19, std::ldexp(1.0, -31));
}

int CCardIOQR::SettingOffset(int index) const {
    switch (index) {
        case 0x20: return 152;
        case 0x21: return 156;
        default: return CCardIOUsb2Settings::SettingOffset(index);
    }
}

int CCardIOQR::SetOutputVolume(int output, float dB) {
    // Attenuation in dB below +6, with the last steps of the range squeezed into 60..63.
    int a = RoundToInt(6.0 - static_cast<double>(dB));
    // Each test sees the result of the one before: 60 and 61 give 60, 62 and 63 give 61, 64 and 65
    // give 62, and from 66 on it is 63. So -55 dB starts as 61 and is sent as 60.
    if (a > 60) --a;
    if (a > 61) --a;
    if (a > 62) --a;
    if (a > 63) a = 63;
    if (a < 0) a = 0;
    const std::uint32_t words[2] = {static_cast<std::uint32_t>(a),
                                    static_cast<std::uint32_t>(output)};
    return SendParamWords(words, 2);
}

int CCardIOQR::SendParamWords(const std::uint32_t* words, int count) {
    SetWriteFlag();
    if (words == nullptr || count != 2 || words[1] >= kParamIndexBound) return 0;
    const std::uint32_t request[2] = {words[0], words[1]};
    std::uint32_t reply = 0;
    return DeviceRequest(devicePath_, IOCTL_USBDEV_SET_PARAM, request, sizeof(request), &reply,
                         sizeof(reply), nullptr);
}

int CCardIOQR::QueueCommand(std::uint32_t word) {
    SetWriteFlag();
    // The value waits in its slot for PeriodicIO; an index without a slot is ignored.
    StoreSetting(static_cast<int>(word >> 16), word & 0xFFFF);
    return 1;
}

}  // namespace sv
