// The channel layout list: what the channel layout dialog shows of one section (one row per
// visible channel, a stereo pair once) and the edited list taken back.

#include <algorithm>
#include <cstring>

#include "base/text.h"
#include "device/device_type_info.h"
#include "model/dev_settings.h"
#include "model/level_math.h"

// Fills out with rows and closes them with an end entry, returning the row count without that
// entry. A capacity of 10 therefore holds at most 9 rows. A section outside inputs to outputs
// gives count 0, so only the end entry is written; a null out or a capacity below 1 writes
// nothing.
int CDevSettings::BuildChannelLayoutList(int section, ChannelLayoutEntry* out, int capacity) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (out == nullptr || capacity <= 0) return 0;
    int n = 0;
    const int count = section >= SECTION_INPUT && section <= SECTION_OUTPUT
                          ? std::min(ChannelCountOf(section), kChannelLayoutListMax)
                          : 0;
    const int own = nIn_ + nPb_;
    // One entry stays free for the end of the list.
    for (int c = 0; c < count && n + 1 < capacity; ++c) {
        const bool stereo = IsStereo(c, section);
        // The even channel stands for the pair, and ApplyChannelLayoutList copies its switches to
        // the odd one.
        if (stereo && (c & 1) != 0) continue;
        ChannelLayoutEntry e;
        const int given = stereo ? g_DeviceTypeInfo.GetPairLabel(deviceType_, section,
                                                                 sampleRateIndex_, c, e.label, 0)
                                 : g_DeviceTypeInfo.GetChannelLabel(
                                       deviceType_, section, sampleRateIndex_, c, e.label, 0);
        // A channel without a label takes no row, so row index and channel number drift apart.
        // With channels 0 and 1 paired and 2 mono, row 1 is channel 2; code reading the list must
        // go by e.channel.
        if (given == 0 || e.label[0] == '\0') continue;
        e.channel = c;
        e.stereo = stereo ? 1 : 0;
        ParamAddress name;
        name.Kind = KIND_CHANNEL;
        name.Section = static_cast<std::uint8_t>(section);
        name.Channel = c;
        name.Param = CP_NAME;
        if (GetChannelDisplayName(&name, e.name, kLayoutTextSize, 0) == 0) e.name[0] = '\0';
        e.active = g_DeviceTypeInfo.ChannelExists(deviceType_, section, sampleRateIndex_, c) != 0 &&
                           IsChannelInActiveRange(section, c, 1)
                       ? 1
                       : 0;
        bool routed = false;
        if (section == SECTION_OUTPUT) {
            // An output's own level sits in column own, after all source columns, and its sends
            // are in row c + 2. When the own level is at or below the threshold the sends are not
            // scanned, because nothing would get through.
            if (Cell(own, c + 2, XP_SLIDER) > ROUTED_THRESHOLD_DB) {
                for (int col = 0; col < own && !routed; ++col)
                    routed = Cell(col, c + 2, XP_SLIDER) > ROUTED_THRESHOLD_DB;
            }
        } else {
            const int column = ColumnOf(c, section);
            for (int row = 2; row < MatrixRows() && !routed; ++row)
                routed = Cell(column, row, XP_SLIDER) > ROUTED_THRESHOLD_DB;
        }
        e.routed = routed ? 1 : 0;
        e.hidden = Chan(section, c, CP_HIDE_STATE) > 0.5f ? 1 : 0;
        // Only the low byte fits the entry: a stored 773 (0x305) is listed as 5.
        e.remoteControls =
            static_cast<std::uint8_t>(IntPart(Chan(section, c, CP_REMOTE_CONTROLS)) & 0xFF);
        out[n++] = e;
    }
    out[n] = ChannelLayoutEntry{};
    return n;
}

// Writes back only what differs from the current values, and returns 1 only when a hidden switch
// changed; a new name or remote value alone gives 0. No length is passed, so the list must contain
// an end entry or hold kChannelLayoutListMax entries.
int CDevSettings::ApplyChannelLayoutList(int section, const ChannelLayoutEntry* list) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (list == nullptr || section < SECTION_INPUT || section > SECTION_OUTPUT) return 0;
    bool hiddenChanged = false;
    bool remoteChanged = false;
    const int count = ChannelCountOf(section);
    // The layout values are stored without SetParam: they are view settings, not mix changes.
    auto store = [&](int c, int param, float value) {
        SettingRecord* r = ChannelRecord(section, c, param);
        if (r != nullptr) StoreValue(r, value);
    };
    for (int i = 0; i < kChannelLayoutListMax && list[i].channel != -1; ++i) {
        const ChannelLayoutEntry& e = list[i];
        const int c = e.channel;
        // A channel outside the section skips just this row; only -1 ends the list.
        if (c < 0 || c >= count) continue;
        // Both halves of a pair get the same switches. The partner stays -1 for a mono channel, an
        // odd channel or a last channel with none after it.
        const int partner = (c & 1) == 0 && c + 1 < count && IsStereo(c, section) ? c + 1 : -1;
        const bool hidden = e.hidden != 0;
        if (hidden != (Chan(section, c, CP_HIDE_STATE) > 0.5f)) {
            store(c, CP_HIDE_STATE, hidden ? 1.0f : 0.0f);
            if (partner >= 0) store(partner, CP_HIDE_STATE, hidden ? 1.0f : 0.0f);
            hiddenChanged = true;
        }
        // The list carries the low 8 bits of "Remote Controls" (0..1023); the bits above are
        // kept, so a list taken back unchanged never clears them.
        const int remote = std::max(0, IntPart(Chan(section, c, CP_REMOTE_CONTROLS)));
        if (e.remoteControls != (remote & 0xFF)) {
            // With 773 (0x305) stored and 6 in the entry, this gives 0x300 | 6 = 774.
            const auto value = static_cast<float>((remote & ~0xFF) | e.remoteControls);
            store(c, CP_REMOTE_CONTROLS, value);
            if (partner >= 0) store(partner, CP_REMOTE_CONTROLS, value);
            remoteChanged = true;
        }
        if (e.nameChanged != 0) {
            // The dialog's buffer need not be terminated.
            char text[kLayoutTextSize + 1] = {};
            // The copy fills 20 of the 21 zeroed bytes, so the last one always terminates the
            // text.
            std::memcpy(text, e.name, kLayoutTextSize);
            ParamAddress name;
            name.Kind = KIND_CHANNEL;
            name.Section = static_cast<std::uint8_t>(section);
            name.Channel = c;
            name.Param = CP_NAME;
            SetChannelName(&name, text, CLIENT_ID_NONE);
        }
    }
    if (hiddenChanged) {
        SetDirtyRange(DW_LAYOUT_FIRST, DW_LAYOUT_FIRST + kClientSlotCount - 1);
    } else if (remoteChanged) {
        SetDirtyRange(52, 59);
    }
    return hiddenChanged ? 1 : 0;
}
