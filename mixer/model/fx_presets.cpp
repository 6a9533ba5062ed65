// Effect preset sections: one kind of effect setting (a channel's equaliser or dynamics, the
// device's reverb or echo) as one section of a settings document, group "Params", one key per
// parameter name with the value list of the device-state document. The on/off switches are not
// part of a preset, so loading one never switches an effect.

#include <cstddef>

#include "model/dev_settings.h"

namespace {

struct FxKind {
    const char* section;
    bool channel;  // channel parameters; else globals
    int first;
    int last;
};

constexpr FxKind kFxKinds[] = {
    {"Equalizer", true, 23, 35},  // "LC Grade" .. "Band3 Type"
    {"Dynamics", true, 38, 47},   // "ALV Max Gain" .. "Exp Ratio"
    {"Reverb", false, 45, 57},    // "Algorithm" .. "Reverb Stereo Width"
    {"Echo", false, 59, 64},      // "Echo Type" .. "Echo Stereo Width"
};
constexpr int kFxKindCount = 4;
constexpr char kParams[] = "Params";

}  // namespace

int CDevSettings::SaveFxPreset(CXmlSettingsDoc* doc, int channel, int section, int kind) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (doc == nullptr || kind < 0 || kind >= kFxKindCount) return 0;
    const FxKind& k = kFxKinds[kind];
    if (k.channel && ChannelRecord(section, channel, k.first) == nullptr) return 0;
    char value[64];
    int ok = 1;
    for (int p = k.first; p <= k.last; ++p) {
        const SettingRecord* r = k.channel ? ChannelRecord(section, channel, p) : GlobalRecord(p);
        if (r == nullptr || FormatValueList(r, value, sizeof(value), 0) == 0) return 0;
        ok &= doc->SetString(k.section, kParams, r->Descriptor->Name, value);
    }
    return ok;
}

int CDevSettings::LoadFxPreset(CXmlSettingsDoc* doc, int channel, int section, int kind) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (doc == nullptr || kind < 0 || kind >= kFxKindCount) return 0;
    const FxKind& k = kFxKinds[kind];
    if (k.channel &&
        (section > SECTION_OUTPUT || channel < 0 || channel >= ChannelCountOf(section)))
        return 0;
    char value[CXmlSettingsDoc::kValueSize];
    for (int p = k.first; p <= k.last; ++p) {
        SettingRecord* r = k.channel ? ChannelRecord(section, channel, p) : GlobalRecord(p);
        if (r == nullptr) continue;
        if (doc->GetString(k.section, kParams, r->Descriptor->Name, value) == 0) continue;
        ParseValueList(value, r, 0, 0, 0);
    }
    // A stereo channel's partner follows.
    SyncStereoPartner(0);
    return 1;
}
