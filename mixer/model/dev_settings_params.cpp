// CDevSettings: storing one value with change detection, change flags and undo (SetParam),
// reading values with their group interpretations (GetParam), stereo partners, group and routing
// queries, and the names of channels and snapshots.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/clock.h"
#include "base/text.h"
#include "device/device_type_info.h"
#include "model/dev_settings.h"
#include "model/level_math.h"

namespace {

// One bit per client slot. The shift needs kClientSlotCount below 32, the width of the Changed
// mask.
constexpr std::uint32_t kAllSlotBits = (1u << kClientSlotCount) - 1;
// Models whose crosspoint "Pan" changes from the device always count.
constexpr std::uint32_t kPanAlwaysCountsModels = 0xB030000;
// A channel text above this length is refused by SetChannelName; an accepted one may still be
// longer than the kChannelNameMax buffer it is stored in.
constexpr std::size_t kChannelNameTextMax = 100;
constexpr std::size_t kSnapshotNameTextMax = 28;

// A plain substring search: a lone "<" or ">" passes, only the two-character sequences count.
bool ContainsMarkup(const char* text) {
    return std::strstr(text, "\\>") != nullptr || std::strstr(text, "</") != nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Store paths

float CDevSettings::LimitIndexValue(const SettingRecord* record, float value) const {
    // A descriptor's Index has meaning only within its own table, so the pointer ranges below
    // first establish whether it is a global or a channel parameter. A parameter that names no
    // channel or row leaves with its value unchanged.
    const ParamDescriptor* d = record != nullptr ? record->Descriptor : nullptr;
    if (d == nullptr) return value;
    int limit = -1;  // highest channel (or row) the value may name
    if (d >= globalDescriptors_.data() && d < globalDescriptors_.data() + kGlobalParamCount) {
        switch (d->Index) {
            case GP_MAIN_CHANNEL:
            case GP_MAIN_B_CHANNEL:
            case 19:
            case 20:
            case 21:
            case GP_PHONES_4_CHAN:
            case GP_CUE_CHANNEL: limit = nOut_ - 1; break;
            case GP_EXTERNAL_IN_CHAN:
            case GP_TALK_CHANNEL:
            case GP_LISTEN_CHANNEL: limit = nIn_ - 1; break;
            // Tied to no channel count, so only the descriptor's own range applies.
            case GP_CUE_TO_CHANNEL: limit = static_cast<int>(d->Max); break;
            default: return value;
        }
    } else if (d >= channelDescriptors_[0].data() &&
               d < channelDescriptors_[2].data() + kChannelParamCount && d->Index == CP_MIRROR_TO) {
        // A matrix row: the output rows end at nOut + 1.
        limit = nOut_ + 1;
    } else {
        return value;
    }
    // With nOut_ = 8 and a Max of 63, hi is 7 and a value of 12 becomes 7. With no channels the
    // limit is -1; the outer max then keeps hi at Min or above, which std::clamp requires.
    const float hi = std::max(d->Min, std::min(d->Max, static_cast<float>(limit)));
    return std::clamp(value, d->Min, hi);
}

// Callers store the new value first. The mask is overwritten rather than merged, so a bit still
// pending for the source slot is cleared too: that client already knows the newest value.
void CDevSettings::MarkChangedForAll(SettingRecord* record, int sourceSlot) {
    const std::uint32_t sourceBit =
        sourceSlot >= 0 && sourceSlot < kClientSlotCount ? (1u << sourceSlot) : 0;
    // Published after the value: a reader that sees its bit then sees the value too.
    record->Changed.store(kAllSlotBits & ~sourceBit, std::memory_order_release);
    // A change from the device comes from no client, so -1 is passed and no client slot is left
    // out.
    const int except = sourceSlot == kDeviceSlot ? -1 : sourceSlot;
    SetDirtyRange(0, kClientSlotCount - 1, except);
}

// Returns 1 only when the change counts, and 0 for a refusal as well as for a difference too small
// to report. snapshotIndex -1 addresses the current value, 0 to kSnapshotCount - 1 a stored
// snapshot. A nonzero internal keeps the change out of undo and out of the user-modified mark.
int CDevSettings::SetParam(SettingRecord* record, float value, int sourceSlot, int snapshotIndex,
                           int internal) {
    // The lock has to be recursive: this method calls itself for the preset number, and
    // SyncStereoPartner calls it with the lock already held.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (record == nullptr || record->Descriptor == nullptr) return 0;
    // A value that is not a number would pass every threshold test and poison later integer
    // reads; nothing legitimate sends one.
    if (!std::isfinite(value)) return 0;
    const std::uint32_t now = sv::TickCount();
    // A frozen model keeps its value, but the client slots are still marked dirty, with no
    // exception named for the sender.
    if (IsFrozen()) {
        SetDirtyRange(0, kClientSlotCount - 1);
        return 0;
    }
    // Must come before the snapshot array is indexed below.
    if (snapshotIndex > kSnapshotCount - 1 || snapshotIndex < -1) return 0;
    const bool current = snapshotIndex == -1;
    const std::uint32_t flags = record->Flags.load(std::memory_order_relaxed);
    // Both protections cover the current value only; snapshots can still be written. The device
    // may pass the guarded flag, but nothing passes the locked one.
    if (current) {
        if ((flags & SR_FLAG_GUARDED) != 0 && CanChangeRecordEnable() == 0 &&
            sourceSlot != kDeviceSlot)
            return 0;
        if ((flags & SR_FLAG_LOCKED) != 0) return 0;
    }
    // Limiting before the comparison makes an out-of-range request that lands on the stored value
    // count as no change.
    value = LimitIndexValue(record, value);
    const ParamDescriptor* d = record->Descriptor;
    const float old = current ? record->Get() : record->Snapshot[snapshotIndex];
    float diff = std::fabs(old - value);
    // Values from the device are compared more coarsely, by display scale. With a DisplayScale of
    // 10, a difference of 0.05 shrinks to 0.005, so ten times the usual difference is needed.
    // Values from other sources keep their plain difference.
    if (sourceSlot == kDeviceSlot) {
        if (d->DisplayScale > 0.9f && d->DisplayScale < 99.0f) {
            diff = diff * d->DisplayScale * 0.01f;
        } else if ((featureFlags_ & kPanAlwaysCountsModels) != 0 &&
                   d == &CROSSPOINT_PARAM_TABLE[XP_PAN]) {
            // Reached only when the display scale is outside the range above. Even a repeated,
            // equal pan value then gets a difference of 1.
            diff = 1.0f;
        }
    }
    SettingRecord* const preset = &globals_[GP_CURRENT_PRESET];
    // Small steps of this one parameter are enlarged before the test: a difference of 0.002 is
    // judged as 0.2.
    if (diff < 0.007f && record == &globals_[GP_ECHO_DELAY_TIME]) diff *= 100.0f;
    // A small difference in the current value is stored silently, with no flags, time or undo, so
    // the next call compares against this newer value. For a snapshot it is dropped.
    if (diff <= CHANGE_THRESHOLD) {
        if (current) StoreValue(record, value);
        return 0;
    }
    const bool undoable = internal == 0 && (d->Flags & PD_FLAG_NO_UNDO) == 0;
    if (current) {
        // Value, time and source are written before MarkChangedForAll publishes the change bits; a
        // client that reacts to its bit must not find the older data.
        StoreValue(record, value);
        record->ChangeTime.store(now, std::memory_order_relaxed);
        record->ChangeSource.store(sourceSlot, std::memory_order_relaxed);
        MarkChangedForAll(record, sourceSlot);
        // Excluding the preset record ends the recursion. Preset 3 becomes -3; on the next edit -3
        // is compared with -3 and the nested call returns early. This runs before RecordUndo
        // below, so an undo entry for the preset precedes the one for the edit itself.
        if (undoable && record != preset) {
            // A stored snapshot number shows as modified.
            SetParam(preset, -std::fabs(preset->Get()), kNoSlot, -1, 0);
        }
        dirty_[DW_MODIFIED].store(1, std::memory_order_release);
        if (internal == 0) dirty_[DW_USER_MODIFIED].store(1, std::memory_order_release);
    } else {
        // Snapshot edits raise no change bits and no modified marks; they can only enter undo
        // below.
        record->Snapshot[snapshotIndex] = value;
    }
    if (dirty_[DW_UNDO_ON].load(std::memory_order_relaxed) != 0 && undoable) {
        // The maximum keeps a higher level that is already set.
        if (record != preset) mixModified_ = std::max(mixModified_, 1);
        // Receives the limited value, not the requested one, so a redo cannot bring back an
        // out-of-range number.
        RecordUndo(record, value, old, snapshotIndex);
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Reading

namespace {

// Whether bits carries a member bit (of first..last) whose global switch (from firstSwitch on)
// is on.
template <typename Model>
bool HasSwitchedGroup(const Model& m, std::uint32_t bits, int firstBit, int lastBit,
                      int firstSwitch) {
    for (int b = firstBit; b <= lastBit; ++b) {
        // Member bits and global switches must run in the same order: bit firstBit + 2 is paired
        // with switch firstSwitch + 2.
        if ((bits & GROUP_BIT_TABLE[b]) != 0 && m.GetGlobal(firstSwitch + b - firstBit) > 0.5f)
            return true;
    }
    return false;
}

}  // namespace

// Returns 1 with *out filled, or 0 with *out untouched, which lets callers put in their own
// fallback. Reading on behalf of a client also acknowledges the change for that client's slot, and
// for no other.
int CDevSettings::GetParam(const ParamAddress* a, float* out, ClientId clientId) {
    SettingRecord* r = ResolveAddress(a);
    if (r == nullptr || out == nullptr) return 0;
    const int slot = GetClientSlot(clientId);
    // The flag is cleared before the value is read: a change that lands in between is flagged
    // again for the next read instead of being lost.
    if (slot >= 0) r->Changed.fetch_and(~(1u << slot), std::memory_order_acq_rel);
    const float value = r->Get();
    if (a->Kind == KIND_CROSSPOINT && a->Param == XP_GROUP_FLAGS) {
        const int q = a->Query;
        // A query outside the group bits asks for the raw mask as a number.
        if (q < 0 || q >= kGroupBitCount) {
            *out = value;
            return 1;
        }
        // A negative value is treated as no membership; converted directly, -1 would have all 32
        // bits set and appear to be in every group.
        const auto bits = static_cast<std::uint32_t>(std::max(0, IntPart(value)));
        bool on = false;
        // The three state queries combine membership with the global switches: a cell in the
        // second mute group reads as on only while that group's switch is on. Other queries test
        // their own bit alone.
        switch (q) {
            case GB_MUTE_STATE:
                on = HasSwitchedGroup(*this, bits, GB_MUTE_GROUP_1, GB_MUTE_GROUP_1 + 3,
                                      GP_MUTE_GROUP_1);
                break;
            case GB_SOLO_STATE:
                on = HasSwitchedGroup(*this, bits, GB_SOLO_GROUP_1, GB_SOLO_GROUP_4,
                                      GP_SOLO_GROUP_1) ||
                     ((bits & GROUP_BIT_TABLE[GB_SOLO]) != 0 && GetGlobal(GP_SOLO_GLOBAL) > 0.5f);
                break;
            case GB_FADER_GROUP_STATE:
                // The free fader group bit counts by itself, without any switch.
                on = HasSwitchedGroup(*this, bits, GB_FADER_GROUP_1, GB_FADER_GROUP_4,
                                      GP_FADER_GROUP_1) ||
                     (bits & GROUP_BIT_TABLE[GB_FREE_FADER_GROUP]) != 0;
                break;
            default: on = (bits & GROUP_BIT_TABLE[q]) != 0; break;
        }
        // The derived source fader belongs to no group.
        if (a->Row == 0 && a->Section != SECTION_OUTPUT) on = false;
        *out = on ? 1.0f : 0.0f;
        return 1;
    }
    float v = value;
    // Only a value that is on is extended with device status, so off stays 0. A stored 1 reads as
    // 3 when the matching status bit is set, and as 1 when it is not.
    if (a->Kind == KIND_CHANNEL && v > 0.5f && a->Channel >= 0 && a->Channel < kMaxChannels &&
        a->Section <= SECTION_OUTPUT) {
        const std::uint32_t status =
            deviceStatus_[a->Section][static_cast<std::size_t>(a->Channel)].load(
                std::memory_order_relaxed);
        switch (a->Param) {
            case CP_RECORD_ENABLE: v += (status & 0x20) ? 2.0f : 0.0f; break;
            case CP_LC_ENABLE: v += (status & 0x2) ? 2.0f : 0.0f; break;
            case CP_EQU_ENABLE: v += (status & 0x4) ? 2.0f : 0.0f; break;
            case CP_COMPEX_ENABLE: v += (status & 0x8) ? 2.0f : 0.0f; break;
            case CP_ALV_ENABLE: v += (status & 0x10) ? 2.0f : 0.0f; break;
            // Here the value is a number rather than a switch, so the status is carried in the
            // sign: 5 reads as -5 while the recorder plays. A value of 0 never gets this far.
            case CP_PLAY_CHANNEL:
                if ((status & 0x1) != 0 && IsRecorderPlaying() != 0) v = -v;
                break;
            default: break;
        }
    }
    *out = v;
    return 1;
}

// Reads from the even channel of a pair, so 5 and 4 give the same cell. Either output pointer may
// be null; an address that does not resolve gives -300 for the slider and 0 for the pan.
void CDevSettings::GetCellSliderPan(int channel, int section, int row, float* slider, float* pan) {
    ParamAddress a;
    a.Channel = channel & ~1;
    a.Section = static_cast<std::uint8_t>(section);
    a.Kind = KIND_CROSSPOINT;
    a.Row = row;
    a.Param = XP_SLIDER;
    if (slider != nullptr && GetParam(&a, slider, CLIENT_ID_NONE) == 0) *slider = -300.0f;
    a.Param = XP_PAN;
    if (pan != nullptr && GetParam(&a, pan, CLIENT_ID_NONE) == 0) *pan = 0.0f;
}

// ---------------------------------------------------------------------------------------------
// Small matrix helpers shared by the operations

float CDevSettings::Cell(int column, int row, int param) const {
    // The cast is needed because CellRecord is not const; the record is only read. Unlike
    // GetParam, this leaves the clients' change bits alone.
    const SettingRecord* r = const_cast<CDevSettings*>(this)->CellRecord(column, row, param);
    return r != nullptr ? r->Get() : (param == XP_SLIDER ? -300.0f : 0.0f);
}

float CDevSettings::Chan(int section, int channel, int param) const {
    const SettingRecord* r =
        const_cast<CDevSettings*>(this)->ChannelRecord(section, channel, param);
    return r != nullptr ? r->Get() : 0.0f;
}

// The three setters pass internal as 0, so their changes are open to undo and count as user edits.
// A record that does not exist is ignored by SetParam.
void CDevSettings::SetCell(int column, int row, int param, float value, int slot) {
    SetParam(CellRecord(column, row, param), value, slot, -1, 0);
}

void CDevSettings::SetChan(int section, int channel, int param, float value, int slot) {
    SetParam(ChannelRecord(section, channel, param), value, slot, -1, 0);
}

void CDevSettings::SetGlobalValue(int param, float value, int slot) {
    SetParam(GlobalRecord(param), value, slot, -1, 0);
}

// Columns hold the inputs first, then the playbacks. With 18 inputs and 20 playbacks, playback 3
// is column 21. The input section also accepts such a column number directly, so input 21 gives 21
// as well.
int CDevSettings::ColumnOf(int channel, int section) const {
    if (channel < 0) return -1;
    if (section == SECTION_INPUT) return channel < nIn_ + nPb_ ? channel : -1;
    if (section == SECTION_PLAYBACK) return channel < nPb_ ? nIn_ + channel : -1;
    return -1;
}

bool CDevSettings::IsColumnStereo(int column) const {
    return IsStereo(column, SECTION_INPUT);
}

bool CDevSettings::IsRightRowOfStereoOutput(int row) const {
    // Output 0 sits on row 2. Row 5 is output 3, the right side of the pair starting at output 2.
    // The lower bound keeps out row 1, whose -1 is odd too.
    const int o = row - 2;
    return o >= 1 && (o & 1) != 0 && o < nOut_ && IsStereo(o - 1, SECTION_OUTPUT);
}

// The answer depends on the current sample rate, so it can change without any routing edit.
bool CDevSettings::OutputExistsNow(int output) const {
    return g_DeviceTypeInfo.ChannelExists(deviceType_, SECTION_OUTPUT, sampleRateIndex_, output) !=
           0;
}

// ---------------------------------------------------------------------------------------------
// Stereo partners

int CDevSettings::SyncStereoPartner(int crosspointsOnly) {
    // The even channel of each pair is the source and the odd one is overwritten. Returns 1 when
    // all partners already agreed and 0 when at least one difference was found.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    bool copied = false;
    auto copyRecord = [&](SettingRecord* from, SettingRecord* to) {
        // An exact comparison is enough: SetParam stores even a difference below its threshold, so
        // the partners become equal.
        if (from == nullptr || to == nullptr || from->Get() == to->Get()) return;
        SetParam(to, from->Get(), kNoSlot, -1, 0);
        copied = true;
    };
    if (crosspointsOnly == 0) {
        for (int s = SECTION_INPUT; s <= SECTION_OUTPUT; ++s) {
            const int count = ChannelCountOf(s);
            for (int c = 0; c + 1 < count; c += 2) {
                // For a mono pair only the stereo setting itself is passed on, so that both
                // channels agree on it.
                if (!IsStereo(c, s)) {
                    copyRecord(ChannelRecord(s, c, CP_STEREO), ChannelRecord(s, c + 1, CP_STEREO));
                    continue;
                }
                for (int p = 0; p < kChannelParamCount; ++p) {
                    // Phase and input gain stay separate for the left and right channel.
                    if (p == CP_PHASE_INVERT || (s == SECTION_INPUT && p == CP_CHAN_GAIN)) continue;
                    copyRecord(ChannelRecord(s, c, p), ChannelRecord(s, c + 1, p));
                }
            }
        }
    }
    // The column after all inputs and playbacks holds the outputs' own cells. With 18 and 20 it is
    // column 38, and output o is found on row o + 2.
    const int own = nIn_ + nPb_;
    for (int o = 0; o + 1 < nOut_; o += 2) {
        if (!IsStereo(o, SECTION_OUTPUT)) continue;
        for (int p = 0; p < 3; ++p)
            copyRecord(CellRecord(own, o + 2, p), CellRecord(own, o + 3, p));
    }
    for (int row = 2; row < MatrixRows(); ++row) {
        // The right row of a stereo output is left as it is; only rows that stand for a whole
        // output are aligned.
        if (IsRightRowOfStereoOutput(row)) continue;
        for (int col = 0; col + 1 < own; col += 2) {
            if (!IsColumnStereo(col)) continue;
            for (int p = 0; p < 3; ++p)
                copyRecord(CellRecord(col, row, p), CellRecord(col + 1, row, p));
        }
    }
    return copied ? 0 : 1;
}

// ---------------------------------------------------------------------------------------------
// Group and routing queries

bool CDevSettings::IsGroupInUse(const ParamAddress* a) {
    if (a == nullptr) return false;
    const int q = a->Query;
    // This special query lies outside the group bits, so it must be answered before the range
    // check below.
    if (q == kQueryAnyChannelMute) {
        for (int s = SECTION_INPUT; s <= SECTION_OUTPUT; ++s) {
            for (int c = 0; c < ChannelCountOf(s); ++c) {
                if (Chan(s, c, CP_CHAN_MUTE) > 0.5f) return true;
            }
        }
        return false;
    }
    // Only the group bit numbers have a mask.
    if (q < 0 || q >= kGroupBitCount) return false;
    const std::uint32_t cache = groupBitsInUse_.load(std::memory_order_relaxed);
    // A cached mask below 0x10000000 is valid and answers for any kind of address. At or above
    // that value the cache is not usable, and only a global query goes on to scan the matrix.
    if (cache < 0x10000000u) return (cache & GROUP_BIT_TABLE[q]) != 0;
    if (a->Kind != KIND_GLOBAL) return false;
    for (int row = 2; row < MatrixRows(); ++row) {
        if (IsRightRowOfStereoOutput(row)) continue;
        for (int col = 0; col < MatrixColumns(); ++col) {
            const auto bits =
                static_cast<std::uint32_t>(std::max(0, IntPart(Cell(col, row, XP_GROUP_FLAGS))));
            if ((bits & GROUP_BIT_TABLE[q]) != 0) return true;
        }
    }
    return false;
}

// perRow is indexed by matrix row and needs MatrixRows() entries. Rows 0 and 1 and the right rows
// of stereo outputs are not written, so the caller must fill the array beforehand.
void CDevSettings::GetRoutedOutputs(int channel, int section, int* perRow) {
    if (perRow == nullptr || section == SECTION_OUTPUT) return;
    const int column = ColumnOf(channel, section);
    if (column < 0) return;
    for (int row = 2; row < MatrixRows(); ++row) {
        if (IsRightRowOfStereoOutput(row)) continue;
        perRow[row] =
            OutputExistsNow(row - 2) && Cell(column, row, XP_SLIDER) > ROUTED_THRESHOLD_DB ? 1 : 0;
    }
}

// ---------------------------------------------------------------------------------------------
// Names

int CDevSettings::SetChannelName(const ParamAddress* a, const char* text, ClientId clientId) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The order matters: both pointers are tested before the text is measured and before the
    // address fields are read.
    if (a == nullptr || text == nullptr || ContainsMarkup(text) ||
        std::strlen(text) > kChannelNameTextMax || a->Kind != KIND_CHANNEL || a->Param != CP_NAME ||
        a->Section > SECTION_OUTPUT || a->Channel < 0 || a->Channel >= kMaxChannels)
        return 0;
    // The comparison uses the text as it would be stored, so a long name that differs only beyond
    // the buffer is not a change.
    char cut[kChannelNameMax];
    sv::CopyText(cut, text);
    char* stored = channelNames_[a->Section][a->Channel];
    if (std::strcmp(stored, cut) == 0) return 0;
    // Must run before the copy below, because stored still holds the old text here.
    RecordNameUndo(stored, cut, stored);
    sv::CopyText(stored, kChannelNameMax, cut);
    // The client that set the name is left out.
    SetDirtyRange(0, kRegisteredClientMax - 1, GetClientSlot(clientId));
    SetDirtyRange(50, 59);
    return 1;
}

void CDevSettings::ResetChannelNames() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    ParamAddress a;
    a.Kind = KIND_CHANNEL;
    a.Param = CP_NAME;
    for (int s = SECTION_INPUT; s <= SECTION_OUTPUT; ++s) {
        a.Section = static_cast<std::uint8_t>(s);
        for (int c = 0; c < ChannelCountOf(s); ++c) {
            a.Channel = c;
            // Going through SetChannelName gives each changed name its own undo entry and leaves
            // unchanged ones alone; the lock is simply taken again.
            SetChannelName(&a, "", CLIENT_ID_NONE);
        }
    }
}

// The first match wins: talk or listen on inputs, then the user's name, then the role of an
// output. Returns 0 and leaves out untouched when none applies.
int CDevSettings::GetChannelDisplayName(const ParamAddress* a, char* out, int outSize,
                                        int withLabel) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (a == nullptr || out == nullptr || outSize <= 0 || a->Kind != KIND_CHANNEL ||
        a->Param != CP_NAME || a->Section > SECTION_OUTPUT || a->Channel < 0 ||
        a->Channel >= kMaxChannels)
        return 0;
    const auto size = static_cast<std::size_t>(outSize);
    const int c = a->Channel;
    // A negative setting means that no channel is assigned.
    auto names = [&](int global) { return GetGlobal(global) > -0.5f && GetGlobalInt(global) == c; };
    auto fill = [&](const char* text) {
        sv::CopyText(out, size, text);
        return 1;
    };
    if (a->Section == SECTION_INPUT) {
        if (names(GP_TALK_CHANNEL)) return fill("Talk");
        if (names(GP_LISTEN_CHANNEL)) return fill("Listen");
    }
    const char* user = channelNames_[a->Section][c];
    if (user[0] != '\0') return fill(user);
    if (a->Section == SECTION_OUTPUT) {
        // An output named by several phones settings takes the lowest number; a match at n = 2
        // gives "Phones 3".
        for (int n = 0; n < 4; ++n) {
            if (!names(GP_PHONES_1_CHAN + n)) continue;
            char text[16];
            std::snprintf(text, sizeof(text), "Phones %i", n + 1);
            return fill(text);
        }
        // Tested before the main channel, so an output assigned to both shows as "Speaker B".
        if (names(GP_MAIN_B_CHANNEL)) return fill("Speaker B");
        if (names(GP_MAIN_CHANNEL)) return fill("Main");
    }
    // Not built yet: the hardware labels of the channel label tables; without them there is no
    // name to give.
    (void)withLabel;
    return 0;
}

int CDevSettings::SetSnapshotName(int index, const char* text, ClientId clientId, int which) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // A text that is too long is refused here, not shortened. The null test has to precede strlen.
    if (index < 0 || index >= kSnapshotCount || which < 0 || which > 1 || text == nullptr ||
        std::strlen(text) > kSnapshotNameTextMax)
        return 0;
    char* stored = snapshotNames_[which][index];
    if (std::strcmp(stored, text) == 0) return 0;
    // As with channel names, the undo entry needs the old text and so comes before the copy.
    RecordNameUndo(stored, text, stored);
    sv::CopyText(stored, kSnapshotNameMax, text);
    SetDirtyRange(0, kRegisteredClientMax - 1, GetClientSlot(clientId));
    return 1;
}
