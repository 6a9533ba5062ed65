#include "device/card_io.h"

#include "base/text.h"
#include "device/device_type_info.h"

namespace sv {

int CCardIO::OnDirectMonitorMessage(std::int32_t wParam, std::int32_t lParam) {
    // The message comes from outside the program: its channel numbers must name channels of this
    // device before the tick turns them into model addresses. The source counts over the
    // inputs, playbacks and outputs; the pan field needs no check, every 16-bit value of it has
    // a meaning for the tick.
    const auto bits = static_cast<std::uint32_t>(lParam);
    const int source = static_cast<int>(bits & 0xFF);
    const int output = static_cast<int>((bits >> 8) & 0xFF);
    const int outputs = g_DeviceTypeInfo.GetMaxChannels(deviceType_, 2);
    const int sources = g_DeviceTypeInfo.GetMaxChannels(deviceType_, 0) +
                        g_DeviceTypeInfo.GetMaxChannels(deviceType_, 1) + outputs;
    if (deviceType_ <= 0 || source >= sources || output >= outputs) return 0;
    return monitorRing_.Append(wParam, lParam);
}

int CCardIO::SharedGetDevicePath(char* out) const {
    if (out == nullptr) return 0;
    CopyText(out, kDevicePathMax, devicePath_);
    return 1;
}

int RateIndexFromCode(std::uint32_t code) {
    // 1 -> 1; 2, 3 -> 2; 4 -> 3; 5 -> 4; 6, 7 -> 5; 8 -> 6; 9 -> 7; 10, 11 -> 8; others 0.
    static constexpr int kIndex[16] = {0, 1, 2, 2, 3, 4, 5, 5, 6, 7, 8, 8, 0, 0, 0, 0};
    return kIndex[code & 15];
}

}  // namespace sv
