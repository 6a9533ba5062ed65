// The device model's side of the external converter units: their records, the two tick steps
// and the "AuxDevice<n>" groups of the device-state document.

#include <cstdio>
#include <cstring>

#include "base/text.h"
#include "device/device_type_info.h"
#include "model/dev_settings.h"

namespace {

bool SameAuxConfig(const AuxDeviceConfig& a, const AuxDeviceConfig& b) {
    return a.Type == b.Type && a.DeviceId == b.DeviceId && std::strcmp(a.MidiIn, b.MidiIn) == 0 &&
           std::strcmp(a.MidiOut, b.MidiOut) == 0;
}

}  // namespace

// Second step of the device poll: each unit's reply into the model.
void CDevSettings::PollAuxReplies() {
    auxControl_.PollReplies();
}

// After every engine pass: the changed settings to each unit.
void CDevSettings::SendAuxState() {
    auxControl_.SendState();
}

void CDevSettings::ConfigureAuxDevices() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auxControl_.Configure(deviceType_, auxConfig_.data(), this);
}

int CDevSettings::GetAuxDeviceConfig(int index, AuxDeviceConfig* out) const {
    if (index < 0 || index >= AUX_DEVICE_COUNT || out == nullptr) return 0;
    *out = auxConfig_[static_cast<std::size_t>(index)];
    return 1;
}

int CDevSettings::SetAuxDeviceConfigs(const AuxDeviceConfig* records) {
    if (records == nullptr) return 0;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::array<AuxDeviceConfig, AUX_DEVICE_COUNT> next{};
    bool changed = false;
    for (int i = 0; i < AUX_DEVICE_COUNT; ++i) {
        AuxDeviceConfig& r = next[static_cast<std::size_t>(i)];
        r.Type = records[i].Type;
        r.DeviceId = records[i].DeviceId;
        sv::CopyText(r.MidiIn, records[i].MidiIn);
        sv::CopyText(r.MidiOut, records[i].MidiOut);
        changed |= !SameAuxConfig(r, auxConfig_[static_cast<std::size_t>(i)]);
    }
    if (!changed) return 0;
    auxConfig_ = next;
    ConfigureAuxDevices();
    MarkViewsDirty(0);
    return 1;
}

int CDevSettings::GetAuxFeatures(int row, int channel) const {
    if (row != 0) return 0;
    int features = 0;
    for (int i = 0; i < AUX_DEVICE_COUNT; ++i) {
        const int type = auxControl_.SlotType(i);
        if (type != AUX_DEVICE_TYPE_NONE)
            features |= g_DeviceTypeInfo.GetAuxChannelFeatures(deviceType_, type, i, channel);
    }
    return features;
}

void CDevSettings::SaveAuxGroups(CXmlSettingsDoc* doc, const char* section, int* ok) {
    char group[CXmlSettingsDoc::kKeySize];
    for (int i = 0; i < AUX_DEVICE_COUNT; ++i) {
        const AuxDeviceConfig& r = auxConfig_[static_cast<std::size_t>(i)];
        std::snprintf(group, sizeof(group), "AuxDevice%d", i);
        *ok &= doc->SetInt(section, group, "AuxDeviceType", r.Type);
        *ok &= doc->SetInt(section, group, "AuxDeviceID", r.DeviceId);
        *ok &= doc->SetString(section, group, "AuxMidiIn", r.MidiIn);
        *ok &= doc->SetString(section, group, "AuxMidiOut", r.MidiOut);
    }
}

// Absent keys read as 0 and empty names. A type or id the units cannot take is kept as read,
// so the file says what it said; Configure leaves such a record unused.
void CDevSettings::LoadAuxGroups(CXmlSettingsDoc* doc, const char* section) {
    char group[CXmlSettingsDoc::kKeySize];
    char text[CXmlSettingsDoc::kValueSize];
    for (int i = 0; i < AUX_DEVICE_COUNT; ++i) {
        AuxDeviceConfig& r = auxConfig_[static_cast<std::size_t>(i)];
        std::snprintf(group, sizeof(group), "AuxDevice%d", i);
        r.Type = doc->GetInt(section, group, "AuxDeviceType", 0);
        r.DeviceId = doc->GetInt(section, group, "AuxDeviceID", 0);
        text[0] = '\0';
        if (doc->GetString(section, group, "AuxMidiIn", text) == 0) text[0] = '\0';
        sv::CopyText(r.MidiIn, text);
        text[0] = '\0';
        if (doc->GetString(section, group, "AuxMidiOut", text) == 0) text[0] = '\0';
        sv::CopyText(r.MidiOut, text);
    }
    ConfigureAuxDevices();
}
