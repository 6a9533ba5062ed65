// Model operations the remotes ask for, in the terms a remote asks them: by remote index.

#include "device/device_type_info.h"
#include "model/dev_settings.h"

bool CDevSettings::IsChannelAvailableToRemote(int remoteIndex, int section, int channel) {
    if (remoteIndex < 0 || remoteIndex > 9) return false;
    if (!IsChannelInActiveRange(section, channel, 0)) return false;
    if (g_DeviceTypeInfo.ChannelExists(deviceType_, section, sampleRateIndex_, channel) == 0)
        return false;
    const SettingRecord* r = ChannelRecord(section, channel, CP_REMOTE_CONTROLS);
    if (r == nullptr) return false;
    // "Remote Controls" holds one bit per remote index (0..1023); the value is kept in range.
    const float bits = r->Get();
    if (!(bits >= 0.0f && bits <= 1023.0f)) return false;
    return ((static_cast<int>(bits) >> remoteIndex) & 1) != 0;
}

int CDevSettings::GetMaxChannelCount(int section) const {
    return g_DeviceTypeInfo.GetMaxChannels(deviceType_, section);
}
