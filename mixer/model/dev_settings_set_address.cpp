// CDevSettings::SetParamByAddress: the one entry through which a user, a remote or the device
// changes the mixer. The request is checked, stored with SetParam, and only a counted change
// carries out the linked effects: stereo partners, fader and mirror groups, Main and Main B,
// source faders and FX sends, the monitoring globals and the mono/stereo pair conversion.

#include <algorithm>
#include <cmath>

#include "base/preference_globals.h"
#include "device/device_type_info.h"
#include "model/dev_settings.h"
#include "model/level_math.h"

namespace {

// Models whose low cut and equaliser share one DSP resource.
constexpr std::uint32_t kSharedEqResourceModels = 0xA020000;
// Row and query default to 0, so channel and global requests can leave them out. A crosspoint
// needs the matrix row, where 0 is the source fader and output n sits at row n + 2.
ParamAddress Address(int kind, int section, int channel, int param, int row = 0, int query = 0) {
    return MakeParamAddress(kind, section, channel, param, row, query);
}

}  // namespace

// Compares the output with six assignments. AdmitRequest relies on the answer to refuse turning
// such an output back to mono.
bool CDevSettings::IsMainOrPhonesOutput(int output) const {
    const int globals[] = {GP_MAIN_CHANNEL, GP_MAIN_B_CHANNEL, 19, 20, 21, GP_PHONES_4_CHAN};
    for (int g : globals) {
        // An unassigned global holds a negative value such as -1, so it is tested against -0.5
        // before its integer is compared. Otherwise "none" could be taken for an output number.
        if (GetGlobal(g) > -0.5f && GetGlobalInt(g) == output) return true;
    }
    return false;
}

// Decides whether one more channel may switch a DSP function on. Parameters outside the switch
// cost no tracked resource and pass at once.
bool CDevSettings::DspResourceAllows(int section, int channel, int param) {
    int monoBit = 0;
    switch (param) {
        case CP_RECORD_ENABLE: monoBit = 0x100; break;
        case CP_LC_ENABLE: monoBit = 0x1; break;
        case CP_EQU_ENABLE: monoBit = 0x4; break;
        case CP_ALV_ENABLE: monoBit = 0x10; break;
        case CP_COMPEX_ENABLE: monoBit = 0x40; break;
        default: return true;
    }
    // The stereo bit sits directly above the mono bit. For the equaliser a mono channel tests 0x4
    // and a stereo pair tests 0x8.
    const std::uint32_t bit = IsStereo(channel, section) ? static_cast<std::uint32_t>(monoBit) << 1
                                                         : static_cast<std::uint32_t>(monoBit);
    if ((dspResourceMask_ & bit) != 0) return true;
    // On the shared-resource models the cost is already paid once either function runs. With the
    // equaliser on, the low cut is admitted even when its own bit is missing from the mask, and
    // the reverse holds too.
    if ((featureFlags_ & kSharedEqResourceModels) != 0) {
        if (param == CP_LC_ENABLE && Chan(section, channel, CP_EQU_ENABLE) > 0.5f) return true;
        if (param == CP_EQU_ENABLE && Chan(section, channel, CP_LC_ENABLE) > 0.5f) return true;
    }
    return false;
}

// The value a "Group Flags" request stands for: the stored bits with the requested group bit
// switched. A send belongs to at most one numbered fader group; outputs take no solo, the
// derived source fader no solo group.
float CDevSettings::GroupFlagsRequest(const ParamAddress* a, const SettingRecord* r,
                                      float value) const {
    // The query is used as a table index below, so the caller must have checked its range.
    // AdmitRequest does this before calling.
    const int q = a->Query;
    auto bits = static_cast<std::uint32_t>(std::max(0, IntPart(r->Get())));
    const bool numberedFaderBit = q >= GB_FADER_GROUP_1 && q <= GB_FADER_GROUP_4;
    // Returning the stored bits unchanged makes the request a change to the same value. A send in
    // group 1 that asks for group 2 therefore stays in group 1 and has to leave it first.
    if (numberedFaderBit && value > 0.5f &&
        (bits & GROUP_BIT_TABLE[GB_ANY_NUMBERED_FADER_GROUP]) != 0)
        return static_cast<float>(bits);
    // The bit is cleared first and set again only for an allowed "on". A refused solo request thus
    // ends with that bit off, while the other bits keep their state.
    bits &= ~GROUP_BIT_TABLE[q];
    const bool soloOnOutput = q >= GB_SOLO && q <= GB_SOLO_GROUP_4 && a->Section == SECTION_OUTPUT;
    const bool soloGroupOnRow0 =
        q >= GB_SOLO_GROUP_1 && q <= GB_SOLO_GROUP_4 && a->Row == 0 && a->Section != SECTION_OUTPUT;
    if (value > 0.5f && !soloOnOutput && !soloGroupOnRow0) bits |= GROUP_BIT_TABLE[q];
    return static_cast<float>(bits);
}

// Main, Main B and the Phones outputs are always stereo pairs; a Phones output carries the
// talkback.
void CDevSettings::AssignMonitorOutput(const ParamAddress* a, const SettingRecord* r, float value,
                                       ClientId clientId) {
    const int chosen = IntPart(value);
    // The caller passes parameters from Main to Phones 4 only, so everything from Phones 1 upwards
    // is a Phones assignment.
    if (a->Param >= GP_PHONES_1_CHAN) {
        // This runs before the new value is stored, so the record still names the previous output.
        // Its talkback is switched off first, which lets a repeated choice of the same output end
        // with talkback on.
        if (r->Get() > -0.5f) {
            ParamAddress t =
                Address(KIND_CHANNEL, SECTION_OUTPUT, IntPart(r->Get()), CP_TALKBACK_SEL);
            SetParamByAddress(&t, 0.0f, CLIENT_ID_NONE, 0);
        }
        if (value > -0.5f) {
            ParamAddress t = Address(KIND_CHANNEL, SECTION_OUTPUT, chosen, CP_TALKBACK_SEL);
            SetParamByAddress(&t, 1.0f, CLIENT_ID_NONE, 0);
        }
    }
    // The pair is converted only if it is still mono, so an existing stereo pair is not converted
    // again. A value of -1 means no output and converts nothing.
    if (value > -0.5f && !IsStereo(chosen, SECTION_OUTPUT)) {
        ParamAddress s = Address(KIND_CHANNEL, SECTION_OUTPUT, chosen, CP_STEREO);
        SetParamByAddress(&s, 1.0f, clientId, 0);
    }
}

// Returns 0 to refuse, or 1 with the value corrected in place. The address must resolve, because
// the record is used without a test. A monitor assignment also changes the talkback and stereo
// state of outputs here, before the assignment itself is stored.
int CDevSettings::AdmitRequest(ParamAddress* a, float* value, ClientId clientId) {
    SettingRecord* r = ResolveAddress(a);
    float v = LimitIndexValue(r, *value);
    const bool channel = a->Kind == KIND_CHANNEL;
    const bool global = a->Kind == KIND_GLOBAL;
    if (a->Kind == KIND_CROSSPOINT && a->Param == XP_GROUP_FLAGS) {
        // The query indexes the group bit table, so anything outside 0 to kGroupBitCount - 1 is
        // refused before the lookup.
        if (a->Query < 0 || a->Query >= kGroupBitCount) return 0;
        v = GroupFlagsRequest(a, r, v);
    }
    if (global && a->Param == GP_PRE_DELAY_TIME && device_)
        v = std::max(v, static_cast<float>(CardIOGetFxMinPreDelay(device_.get())));
    // The record enable is locked in both directions: while it may not change, switching off is
    // refused as well.
    if (channel && a->Param == CP_RECORD_ENABLE && CanChangeRecordEnable() == 0) return 0;
    // Only switching on needs a free DSP resource. Switching off passes, which is how a resource
    // can be released.
    if (channel && v > 0.5f && !DspResourceAllows(a->Section, a->Channel, a->Param)) return 0;
    if (global && a->Param >= GP_MAIN_CHANNEL && a->Param <= GP_PHONES_4_CHAN)
        AssignMonitorOutput(a, r, v, clientId);
    // Cue on the output that is already the monitor output becomes -1, no cue. If the monitor
    // output is 4, a request for cue 4 stores -1.
    if (global && a->Param == GP_CUE_CHANNEL && v > -0.5f && IntPart(v) == GetMonitorOutput())
        v = -1.0f;
    if (channel && a->Section == SECTION_OUTPUT && a->Param == CP_STEREO && v < 0.5f &&
        IsMainOrPhonesOutput(a->Channel))
        return 0;
    *value = v;
    return 1;
}

// Returns 1 for an accepted request even if the value was already stored, and 0 for an invalid,
// frozen or refused one. A result of 1 therefore does not prove that anything changed.
int CDevSettings::SetParamByAddress(const ParamAddress* address, float value, ClientId clientId,
                                    int internal) {
    // The mutex must be recursive: assignments, DIM and FX mute call this method again while the
    // lock is held.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // NaN or infinity must stop here, since it would spread through the level differences into
    // every linked fader.
    if (address == nullptr || !std::isfinite(value)) return 0;
    // The caller's address is never changed; the steps work on a copy.
    ParamAddress a = *address;
    SettingRecord* r = ResolveAddress(&a);
    if (r == nullptr) return 0;
    const int slot = GetClientSlot(clientId);
    if ((slot >= 0 && slot < kRegisteredClientMax) ||
        (clientId >= kFirstRemoteClientId && clientId <= kLastRemoteClientId))
        userActivity_.store(10, std::memory_order_relaxed);
    if (IsFrozen()) {
        SetDirtyRange(0, kClientSlotCount - 1);
        return 0;
    }
    if (AdmitRequest(&a, &value, clientId) == 0) return 0;
    // Every client, the caller included, learns that cue moved.
    const int storeSlot = a.Kind == KIND_GLOBAL && a.Param == GP_CUE_CHANNEL ? kNoSlot : slot;
    // The old value has to be read before the store, because the linked effects work with the
    // difference between old and new.
    const float old = r->Get();
    // A result of 0 means no counted change, so no linked effect runs. Nested requests that repeat
    // a stored value end here too.
    if (SetParam(r, value, storeSlot, -1, 0) == 0) return 1;
    // The value is read back from the record, so the links follow what was really stored and not
    // what was asked for.
    ApplyLinkedEffects(&a, old, r->Get(), slot, internal);
    return 1;
}

// The stereo partner is brought into line first, then the crosspoint, FX return, global and
// channel links run on the stored state.
void CDevSettings::ApplyLinkedEffects(ParamAddress* a, float old, float value, int slot,
                                      int internal) {
    const bool xp = a->Kind == KIND_CROSSPOINT;
    // Gain and phase stay separate for the two sides of a pair. The stereo switch is left out
    // because LinkChannel converts the pair itself.
    if (xp || (a->Kind == KIND_CHANNEL && a->Param != CP_STEREO && a->Param != CP_CHAN_GAIN &&
               a->Param != CP_PHASE_INVERT)) {
        if (IsStereo(a->Channel, a->Section)) {
            ParamAddress partner = *a;
            // Flipping the lowest bit finds the other side from either one: 6 gives 7 and 7 gives
            // 6.
            partner.Channel = a->Channel ^ 1;
            // The partner is stored with SetParam directly, so the links below run once for the
            // pair and not once per side.
            SetParam(ResolveAddress(&partner), value, slot, -1, 0);
        }
    }
    if (xp) LinkCrosspoint(a, old, value, slot);
    if (a->Kind == KIND_CHANNEL && a->Section == SECTION_OUTPUT && a->Param == CP_REV_RETURN) {
        const int main = GetGlobalInt(GP_MAIN_CHANNEL);
        const int mainB = GetGlobalInt(GP_MAIN_B_CHANNEL);
        const bool bothMains =
            GetGlobal(GP_MAIN_CHANNEL) > -0.5f && GetGlobal(GP_MAIN_B_CHANNEL) > -0.5f;
        // The FX returns of Main and Main B are kept equal. Both sides of the other pair are
        // written, as this path does not go through the partner step above.
        if (bothMains && (a->Channel == main || a->Channel == mainB)) {
            const int other = a->Channel == main ? mainB : main;
            SetChan(SECTION_OUTPUT, other, CP_REV_RETURN, value, kNoSlot);
            SetChan(SECTION_OUTPUT, other + 1, CP_REV_RETURN, value, kNoSlot);
        }
        // Raising the FX return of a main by hand ends the FX mute. The mute itself writes exactly
        // -65, which is not above the limit, so it does not cancel itself.
        if (value > -65.0f && GetGlobal(GP_MUTE_FX) > 0.5f &&
            ((GetGlobal(GP_MAIN_CHANNEL) > -0.5f && a->Channel == main) ||
             (GetGlobal(GP_MAIN_B_CHANNEL) > -0.5f && a->Channel == mainB)))
            SetGlobalValue(GP_MUTE_FX, 0.0f, kNoSlot);
    }
    if (a->Kind == KIND_GLOBAL) LinkGlobal(a->Param, old, value);
    if (a->Kind == KIND_CHANNEL) LinkChannel(a, value, slot, internal);
}

// The order matters: fader groups move first, then mirrored rows, then the other main, and the
// source fader is worked out last from the resulting sends.
void CDevSettings::LinkCrosspoint(ParamAddress* a, float old, float value, int slot) {
    if (a->Param == XP_SLIDER) PropagateFaderGroup(a, old, value, 0, 0);
    // An output's own fader has no source column. The value -1 keeps it out of the mirror and
    // source fader steps.
    const int column = a->Section == SECTION_OUTPUT ? -1 : ColumnOf(a->Channel, a->Section);
    if (column >= 0 && a->Row >= 2) {
        // The list holds matrix rows and ends with 0. Zero can serve as the end mark because
        // submix rows start at 2.
        if (const std::uint8_t* members = GetMirrorGroup(a->Row - 2)) {
            const bool stereo = IsColumnStereo(column);
            for (int i = 0; i < kMaxChannels && members[i] != 0; ++i) {
                if (members[i] == a->Row) continue;
                SetParam(CellRecord(column, members[i], a->Param), value, kNoSlot, -1, 0);
                if (stereo)
                    SetParam(CellRecord(column ^ 1, members[i], a->Param), value, kNoSlot, -1, 0);
            }
        }
    }
    // The difference is old minus new, so it is positive when the fader goes down: from 0 to -6
    // gives 6.
    if (a->Section == SECTION_OUTPUT && a->Param == XP_SLIDER) LinkMainLevels(a, old - value);
    if (column >= 0 && (a->Param == XP_SLIDER || a->Param == XP_PAN))
        LinkSourceFader(a, old, value, slot);
}

// Moves the other main by the same amount, so the offset between the two stays. With a difference
// of 6, a level of -10 becomes -16.
void CDevSettings::LinkMainLevels(ParamAddress* a, float delta) {
    if (GetGlobal(GP_MAIN_CHANNEL) <= -0.5f || GetGlobal(GP_MAIN_B_CHANNEL) <= -0.5f) return;
    if (GetGlobal(GP_LINK_MAIN_AB) <= 0.5f) return;
    const int main = GetGlobalInt(GP_MAIN_CHANNEL);
    const int mainB = GetGlobalInt(GP_MAIN_B_CHANNEL);
    if (a->Channel != main && a->Channel != mainB) return;
    const int other = a->Channel == main ? mainB : main;
    // The outputs' own faders sit in the column after all inputs and playbacks.
    const int own = nIn_ + nPb_;
    const auto bitsA =
        static_cast<std::uint32_t>(std::max(0, IntPart(Cell(own, a->Channel + 2, 2))));
    const auto bitsB = static_cast<std::uint32_t>(std::max(0, IntPart(Cell(own, other + 2, 2))));
    for (int g = 0; g < 4; ++g) {
        const std::uint32_t bit = GROUP_BIT_TABLE[GB_FADER_GROUP_1 + g];
        // If both mains share an active fader group, the group step has already dealt with the
        // move, and a second offset would count it twice.
        if ((bitsA & bit) && (bitsB & bit) && GetGlobal(GP_FADER_GROUP_1 + g) > 0.5f) return;
    }
    const std::uint32_t freeBit = GROUP_BIT_TABLE[GB_FREE_FADER_GROUP];
    if ((bitsA & freeBit) && (bitsB & freeBit) && GetGlobal(GP_FREE_FADER_GROUP) > 0.5f) return;
    // Going from -300 to -10 gives a difference of -290. Another main at -20 would jump to 270, so
    // it goes to -18 instead. One that is itself at -300 takes the full step and reaches -10.
    const float otherLevel = Cell(own, other + 2, XP_SLIDER);
    // A level that comes up from far below moves the other main by a small step only.
    const float level =
        otherLevel > -130.0f && delta < -130.0f ? otherLevel + 2.0f : otherLevel - delta;
    SetCell(own, other + 2, XP_SLIDER, level, kNoSlot);
    if (other + 1 < nOut_) SetCell(own, other + 3, XP_SLIDER, level, kNoSlot);
}

// Works in two directions. A move in row 0 shifts the sends of the source, while a move of a
// single send can shift the FX send and leads to a new source fader value.
void CDevSettings::LinkSourceFader(ParamAddress* a, float old, float value, int slot) {
    const int column = ColumnOf(a->Channel, a->Section);
    const bool stereo = IsColumnStereo(column);
    const float delta = old - value;
    const bool hasFx = g_DeviceTypeInfo.HasFx(deviceType_) != 0;
    if (a->Row == 0) {
        std::uint32_t excluded = 0;
        for (int row = 2; row < MatrixRows(); ++row) {
            if (IsRightRowOfStereoOutput(row)) continue;
            const float send = Cell(column, row, XP_SLIDER);
            // A send at -200 or below counts as off and stays off, so raising the source fader
            // does not open it. Outputs with CP_NO_TRIM set keep their sends.
            if (send <= -200.0f || Chan(SECTION_OUTPUT, row - 2, CP_NO_TRIM) >= 0.5f) continue;
            if (a->Param == XP_SLIDER) {
                // The sends keep their balance: a source fader going from 0 to -6 takes a send
                // from -10 to -16.
                const float moved = send - delta;
                SetCell(column, row, XP_SLIDER, moved, slot);
                if (stereo) SetCell(column ^ 1, row, XP_SLIDER, moved, slot);
                ParamAddress s = Address(KIND_CROSSPOINT, SECTION_INPUT, column, XP_SLIDER, row);
                const int bit = PropagateFaderGroup(&s, send, moved, 1, excluded);
                // Groups reported as moved are collected and passed to the later rows, so one
                // source fader move does not shift the same group again for another send.
                if (bit > 0) excluded |= 1u << bit;
            } else {
                // Pan moves by the same offset but stops at the edge. A source pan from 0 to 0.5
                // takes a send at 0.7 to 1.0, not 1.2, so the original spacing can be lost there.
                const float pan = std::clamp(Cell(column, row, XP_PAN) - delta, -1.0f, 1.0f);
                SetCell(column, row, XP_PAN, pan, slot);
                if (stereo) SetCell(column ^ 1, row, XP_PAN, pan, slot);
            }
        }
        // The FX send follows the source fader's level; a pan move is no level change.
        if (hasFx && UpdateSourceFader(a->Channel, a->Section, slot, 0) != 0 &&
            a->Param == XP_SLIDER)
            OffsetFxSend(a->Channel, a->Section, -delta);
    } else if (a->Param == XP_SLIDER && g_LinkRevMain.load(std::memory_order_relaxed) != 0 &&
               hasFx) {
        // Only a level follows into the FX send; a pan move is no level change.
        const bool mainRow =
            (GetGlobal(GP_MAIN_CHANNEL) > -0.5f && a->Row == GetGlobalInt(GP_MAIN_CHANNEL) + 2) ||
            (GetGlobal(GP_MAIN_B_CHANNEL) > -0.5f && a->Row == GetGlobalInt(GP_MAIN_B_CHANNEL) + 2);
        if (mainRow) OffsetFxSendByChange(a->Channel, a->Section, old, value);
    }
    // This must follow the changes to the sends, since the source fader is derived from them.
    UpdateSourceFader(a->Channel, a->Section, slot, 0);
}

// The previous talk input is closed in every row before the new one is opened, so two talk inputs
// do not stay open together. The new one starts at level 0, centred and free of group bits.
void CDevSettings::ApplyTalkChannel(float old, float value) {
    if (old > -0.5f) {
        const int column = ColumnOf(IntPart(old), SECTION_INPUT);
        for (int row = 0; column >= 0 && row < MatrixRows(); ++row)
            SetCell(column, row, XP_SLIDER, -300.0f, kNoSlot);
    }
    if (value > -0.5f) {
        const int column = ColumnOf(IntPart(value), SECTION_INPUT);
        for (int row = 0; column >= 0 && row < MatrixRows(); ++row) {
            SetCell(column, row, XP_SLIDER, 0.0f, kNoSlot);
            SetCell(column, row, XP_PAN, 0.0f, kNoSlot);
            SetCell(column, row, XP_GROUP_FLAGS, 0.0f, kNoSlot);
        }
    }
}

// DIM lowers the main output's own level by "DIM Level" and restores it afterwards.
void CDevSettings::ApplyDim(bool on) {
    const int main = GetGlobalInt(GP_MAIN_CHANNEL);
    if (GetGlobal(GP_MAIN_CHANNEL) <= -0.5f || main >= nOut_) return;
    ParamAddress level = Address(KIND_CROSSPOINT, SECTION_OUTPUT, main, XP_SLIDER);
    if (on) {
        const float current = Cell(nIn_ + nPb_, main + 2, XP_SLIDER);
        // The level is saved before it is lowered. DIM Level is added, so it has to be negative to
        // dim: -10 with -20 gives -30.
        SetGlobalValue(GP_DIM_PREV_LEVEL, current, kNoSlot);
        // The change goes through the full request path, so the stereo partner, fader groups and a
        // linked Main B follow.
        SetParamByAddress(&level, current + GetGlobal(GP_DIM_LEVEL), CLIENT_ID_NONE, 0);
    } else {
        // The saved level is restored as an absolute value, so fader moves made during DIM are
        // dropped.
        SetParamByAddress(&level, GetGlobal(GP_DIM_PREV_LEVEL), CLIENT_ID_NONE, 0);
    }
}

// Muting the FX keeps the main output's FX return in "Last FX Level" to restore it.
void CDevSettings::ApplyFxMute(bool on) {
    if (GetGlobal(GP_MAIN_CHANNEL) <= -0.5f) return;
    const int main = GetGlobalInt(GP_MAIN_CHANNEL);
    ParamAddress ret = Address(KIND_CHANNEL, SECTION_OUTPUT, main, CP_REV_RETURN);
    if (on) {
        ParamAddress last = Address(KIND_GLOBAL, 0, 0, GP_LAST_FX_LEVEL);
        // The return must be saved before -65 is written, or unmuting would restore the muted
        // level.
        SetParamByAddress(&last, Chan(SECTION_OUTPUT, main, CP_REV_RETURN), CLIENT_ID_NONE, 0);
        SetParamByAddress(&ret, -65.0f, CLIENT_ID_NONE, 0);
    } else {
        SetParamByAddress(&ret, GetGlobal(GP_LAST_FX_LEVEL), CLIENT_ID_NONE, 0);
    }
}

// A fader group that comes on limits its members to +6 dB and turns near-silent ones off.
void CDevSettings::LimitFaderGroupMembers(int group) {
    // The group counts from 0 to 3.
    const std::uint32_t bit = GROUP_BIT_TABLE[GB_FADER_GROUP_1 + group];
    for (int row = 0; row < MatrixRows(); ++row) {
        for (int col = 0; col < MatrixColumns(); ++col) {
            const auto bits = static_cast<std::uint32_t>(std::max(0, IntPart(Cell(col, row, 2))));
            if ((bits & bit) == 0) continue;
            const float level = Cell(col, row, XP_SLIDER);
            // A level of -250 becomes -300, 10 becomes 6 and -20 stays as it is.
            SetCell(col, row, XP_SLIDER, level <= -200.0f ? -300.0f : std::min(level, 6.0f),
                    kNoSlot);
        }
    }
}

// Runs after the store, so reading the changed global here gives its new value.
void CDevSettings::LinkGlobal(int param, float old, float value) {
    const bool on = value > 0.5f;
    switch (param) {
        case GP_DIM_ENABLE: ApplyDim(on); break;
        case GP_MAIN_CHANNEL:
        case GP_MAIN_B_CHANNEL:
            // With both mains assigned, Main B takes over the submix and FX return of Main,
            // whichever of the two assignments changed. The mirror groups are rebuilt even when
            // one is unassigned, as an earlier link may have to go.
            if (GetGlobal(GP_MAIN_CHANNEL) > -0.5f && GetGlobal(GP_MAIN_B_CHANNEL) > -0.5f) {
                const int main = GetGlobalInt(GP_MAIN_CHANNEL);
                const int mainB = GetGlobalInt(GP_MAIN_B_CHANNEL);
                CopySubmix(main, mainB);
                SetChan(SECTION_OUTPUT, mainB, CP_REV_RETURN,
                        Chan(SECTION_OUTPUT, main, CP_REV_RETURN), kNoSlot);
                SetChan(SECTION_OUTPUT, mainB + 1, CP_REV_RETURN,
                        Chan(SECTION_OUTPUT, main + 1, CP_REV_RETURN), kNoSlot);
            }
            RebuildMirrorGroups();
            break;
        case GP_MUTE_FX: ApplyFxMute(on); break;
        case GP_EXTERNAL_IN:
            // While the FX mute is on, the return is already at -65. Running the mute again would
            // save that as the level to restore.
            if (GetGlobal(GP_MUTE_FX) <= 0.5f) ApplyFxMute(on);
            break;
        case GP_FADER_GROUP_1:
        case GP_FADER_GROUP_1 + 1:
        case GP_FADER_GROUP_1 + 2:
        case GP_FADER_GROUP_1 + 3:
            if (on) LimitFaderGroupMembers(param - GP_FADER_GROUP_1);
            break;
        case GP_TALK_CHANNEL: ApplyTalkChannel(old, value); break;
        case GP_LISTEN_CHANNEL:
            if (value > -0.5f) {
                const int column = ColumnOf(IntPart(value), SECTION_INPUT);
                if (column >= 0) SetCell(column, 0, XP_SLIDER, 0.0f, kNoSlot);
            }
            break;
        case GP_ALGORITHM: {
            // The algorithm is used as a table index, so it is clamped to the table first.
            const int algorithm = std::clamp(IntPart(value), 0, kRoomTableSize - 1);
            SetGlobalValue(GP_ROOM_SCALE, roomScale_[algorithm], kNoSlot);
            SetGlobalValue(GP_HIGH_CUT_FREQ, roomHighCut_[algorithm], kNoSlot);
            break;
        }
        case GP_ROOM_SCALE:
        case GP_HIGH_CUT_FREQ: {
            // A change of room scale or high cut is kept for the current algorithm. Switching to
            // another algorithm and back brings the edited values up again.
            const int algorithm = std::clamp(GetGlobalInt(GP_ALGORITHM), 0, kRoomTableSize - 1);
            (param == GP_ROOM_SCALE ? roomScale_ : roomHighCut_)[algorithm] = value;
            break;
        }
        default: break;
    }
}

void CDevSettings::LinkChannel(ParamAddress* a, float value, int slot, int internal) {
    const int c = a->Channel;
    switch (a->Param) {
        case CP_CHAN_LEVEL:
            // On this device type, inputs 4 to 7 share one level setting and outputs 0 to 5
            // another, so a change to one channel is copied to its whole block.
            if (deviceType_ != 6) break;
            if (a->Section == SECTION_INPUT && c >= 4 && c <= 7) {
                for (int i = 4; i <= 7; ++i)
                    SetChan(SECTION_INPUT, i, CP_CHAN_LEVEL, value, kNoSlot);
            } else if (a->Section == SECTION_OUTPUT && c >= 0 && c <= 5) {
                for (int i = 0; i <= 5; ++i)
                    SetChan(SECTION_OUTPUT, i, CP_CHAN_LEVEL, value, kNoSlot);
            }
            break;
        // The switch changes which sends follow the source faders, so the fader of every input and
        // playback column is worked out again.
        case CP_NO_TRIM:
            for (int col = 0; col < nIn_ + nPb_; ++col)
                UpdateSourceFader(col, SECTION_INPUT, kNoSlot, 1);
            break;
        case CP_MIRROR_TO: RebuildMirrorGroups(); break;
        case CP_STEREO: {
            // The pair is converted first, by separate routes for outputs and sources, and the
            // common finishing step then runs on the converted state.
            const bool toStereo = value > 0.5f;
            if (a->Section == SECTION_OUTPUT) {
                ConvertOutputPair(c, toStereo);
            } else {
                ConvertSourcePair(c, a->Section, toStereo);
            }
            FinishPairConversion(a->Section, c, toStereo, slot, internal);
            break;
        }
        default: break;
    }
}
