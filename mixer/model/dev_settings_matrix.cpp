// CDevSettings: operations on whole rows and columns of the routing matrix: the derived source
// fader, FX sends that follow levels, fader groups, mirror groups, copying and clearing sends and
// submixes, copying channel effects and removing a group bit.

#include <algorithm>
#include <cmath>

#include "base/preference_globals.h"
#include "device/device_type_info.h"
#include "model/dev_settings.h"
#include "model/level_math.h"

namespace {

// Group flags are stored as a float; a negative value yields no bits here instead of wrapping to a
// large mask in the unsigned cast.
std::uint32_t GroupBits(float value) {
    return static_cast<std::uint32_t>(std::max(0, IntPart(value)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Source fader and FX sends

int CDevSettings::UpdateSourceFader(int channel, int section, int clientSlot, int internal) {
    // Row 0 of a source column holds a derived fader: its level is the highest counted send and
    // its pan the mean of the sends that have one. Sends of -10 and -3 give -3. With nothing
    // counted the fader goes to -65, the pan to 0, and the result is 0.
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (section == SECTION_OUTPUT) return 0;
    // The listen channel keeps the row 0 value it has. A negative setting means none is chosen,
    // hence the -0.5 test before the comparison.
    if (section == SECTION_INPUT && GetGlobal(GP_LISTEN_CHANNEL) > -0.5f &&
        GetGlobalInt(GP_LISTEN_CHANNEL) == channel)
        return 0;
    const int column = ColumnOf(channel, section);
    if (column < 0) return 0;
    const bool stereo = IsColumnStereo(column);
    // This start value is also the floor: a column whose only counted send is at -90 still shows
    // -65.
    float level = -65.0f;
    float panSum = 0.0f;
    int panCount = 0;
    bool counted = false;
    for (int row = 2; row < MatrixRows(); ++row) {
        if (IsRightRowOfStereoOutput(row) || !OutputExistsNow(row - 2)) continue;
        const float send = Cell(column, row, XP_SLIDER);
        // A send at -200 or below is off and does not count, and an output marked CP_NO_TRIM takes
        // no part in the maximum or the pan.
        if (send <= -200.0f || Chan(SECTION_OUTPUT, row - 2, CP_NO_TRIM) >= 0.5f) continue;
        counted = true;
        level = std::max(level, send);
        // A pan matters only where the output or the source is stereo. Pans of -1 and 0.5 on two
        // such outputs average to -0.25.
        if (IsStereo(row - 2, SECTION_OUTPUT) || stereo) {
            panSum += Cell(column, row, XP_PAN);
            ++panCount;
        }
    }
    // The old level has to be read before the writes below, since the FX send moves by the
    // difference.
    const float previous = Cell(column, 0, XP_SLIDER);
    const float pan = panCount > 0 ? panSum / static_cast<float>(panCount) : 0.0f;
    SetParam(CellRecord(column, 0, XP_SLIDER), level, clientSlot, -1, 1);
    SetParam(CellRecord(column, 0, XP_PAN), pan, clientSlot, -1, 1);
    if (stereo) {
        SetParam(CellRecord(column ^ 1, 0, XP_SLIDER), level, clientSlot, -1, 1);
        SetParam(CellRecord(column ^ 1, 0, XP_PAN), pan, clientSlot, -1, 1);
    }
    // Callers that rearrange or convert sends pass internal as 1, so a rebuilt fader does not drag
    // the FX send along. Otherwise a rise from -10 to -6 moves it by +4.
    if (g_LinkRev.load(std::memory_order_relaxed) != 0 && internal == 0 && level != previous)
        OffsetFxSend(channel, section, level - previous);
    return counted ? 1 : 0;
}

// Adds delta in dB to the CP_REV_SEND of a source; other sections are ignored. UpdateSourceFader
// and OffsetFxSendByChange both end here.
void CDevSettings::OffsetFxSend(int channel, int section, float delta) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    int s = section;
    int c = channel;
    // Callers may pass a matrix column as an input channel. With 30 inputs, channel 34 is playback
    // 4.
    if (section == SECTION_INPUT && channel >= nIn_) {
        s = SECTION_PLAYBACK;
        c = channel - nIn_;
    }
    if (s != SECTION_INPUT && s != SECTION_PLAYBACK) return;
    SettingRecord* send = ChannelRecord(s, c, CP_REV_SEND);
    // An FX send that is off never follows.
    if (send == nullptr || send->Get() <= -200.0f) return;
    // A change under 0.1 adds nothing, but the write still takes place, so the partner of a stereo
    // channel is handed the same value as this one.
    const float step = std::fabs(delta) < 0.1f ? 0.0f : delta;
    const float value = send->Get() + step;
    SetParam(send, value, kNoSlot, -1, 0);
    if (IsStereo(c, s)) SetParam(ChannelRecord(s, c ^ 1, CP_REV_SEND), value, kNoSlot, -1, 0);
}

// Both ends are limited to -65..6 before the difference is taken, so a fader that comes up from
// -200 to -10 shifts the FX send by 55 and not by 190.
void CDevSettings::OffsetFxSendByChange(int channel, int section, float oldDb, float newDb) {
    OffsetFxSend(channel, section,
                 std::clamp(newDb, -65.0f, 6.0f) - std::clamp(oldDb, -65.0f, 6.0f));
}

// ---------------------------------------------------------------------------------------------
// Fader groups

// The first fader group (bits 14..18, not excluded) that the send carries and that is switched
// on; the free group needs no switch. 0 when the send is in no active group.
int CDevSettings::PropagatedGroupBit(const ParamAddress* send, std::uint32_t excludedBits) {
    ParamAddress flags = *send;
    // The copied address is asked twice over: first with the group state query, so that a send in
    // no fader group leaves early, then once per group bit.
    flags.Param = XP_GROUP_FLAGS;
    flags.Query = GB_FADER_GROUP_STATE;
    float inGroup = 0.0f;
    if (GetParam(&flags, &inGroup, CLIENT_ID_NONE) == 0 || inGroup < 0.5f) return 0;
    // Bits are tried in rising order and the free group is last, so a send that is also in a
    // switched-on numbered group moves with the numbered one. excludedBits is a mask with bit b
    // set for each group to pass over.
    for (int b = GB_FADER_GROUP_1; b <= GB_FREE_FADER_GROUP; ++b) {
        if ((excludedBits & (1u << b)) != 0) continue;
        flags.Query = static_cast<std::int8_t>(b);
        float carries = 0.0f;
        GetParam(&flags, &carries, CLIENT_ID_NONE);
        const bool switchedOn =
            b == GB_FREE_FADER_GROUP || GetGlobal(GP_FADER_GROUP_1 + b - GB_FADER_GROUP_1) > 0.5f;
        if (carries > 0.5f && switchedOn) return b;
    }
    return 0;
}

// Moves the other members of the send's active fader group by the same number of dB and returns
// the group's bit, or 0 if none applied. The send itself is not written. A send going from -10 to
// -6 takes a member at -20 to -16.
int CDevSettings::PropagateFaderGroup(const ParamAddress* send, float oldValue, float newValue,
                                      int fromSourceFader, std::uint32_t excludedBits) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (send == nullptr || send->Kind != KIND_CROSSPOINT) return 0;
    // The sign is old minus new, so a rise gives a negative delta and members are moved by
    // subtracting it.
    const float delta = oldValue - newValue;
    // Used when the send comes up from off: the move is then counted from -65. From -200 to -10
    // members rise by 55, so one at -60 goes to -5.
    const float offDelta = -65.0f - newValue;
    const int bit = PropagatedGroupBit(send, excludedBits);
    if (bit == 0) return 0;

    // The column just after the inputs and playbacks holds the outputs' own levels, one per row;
    // output n sits in row n + 2.
    const int own = nIn_ + nPb_;
    int sendColumn = own;
    int sendRow = send->Channel + 2;
    if (send->Section != SECTION_OUTPUT) {
        sendColumn = ColumnOf(send->Channel, send->Section);
        sendRow = send->Row;
    }
    if (sendColumn < 0) return 0;
    const bool sendStereo =
        sendColumn == own ? IsStereo(sendRow - 2, SECTION_OUTPUT) : IsColumnStereo(sendColumn);
    // The stereo partner of a source send is the neighbouring column in the same row. For an
    // output level it is the neighbouring row: output 4 in row 6 pairs with row 7.
    const int partnerColumn = sendColumn == own ? own : (sendColumn ^ 1);
    const int partnerRow = sendColumn == own ? (((sendRow - 2) ^ 1) + 2) : sendRow;
    const bool freeGroup = bit == GB_FREE_FADER_GROUP;
    const int main = GetGlobalInt(GP_MAIN_CHANNEL);
    const int mainB = GetGlobalInt(GP_MAIN_B_CHANNEL);
    const bool linkRevMain = g_LinkRevMain.load(std::memory_order_relaxed) != 0 &&
                             g_DeviceTypeInfo.HasFx(deviceType_) != 0;
    for (int row = 2; row < MatrixRows(); ++row) {
        if (IsRightRowOfStereoOutput(row)) continue;
        // The whole matrix is scanned for members; most cells belong to no group at all.
        const SettingRecord* cells = CellRecord(0, row, XP_SLIDER);
        // The records of a row lie in sequence, three per column, which is why the flags can be
        // reached by index from the first cell. The output level column is included.
        for (int col = 0; col <= own; ++col) {
            const float flagsValue = cells[3 * col + XP_GROUP_FLAGS].Get();
            if (flagsValue < 1.0f) continue;
            const std::uint32_t bits = GroupBits(flagsValue);
            if ((bits & GROUP_BIT_TABLE[bit]) == 0) continue;
            // The send and its stereo partner are not moved again. When the move began at the
            // source fader, that source's whole column is left out.
            if (col == sendColumn && row == sendRow) continue;
            if (sendStereo && col == partnerColumn && row == partnerRow) continue;
            if (fromSourceFader != 0 && col == sendColumn) continue;
            if (freeGroup) {
                // Follows the same precedence as PropagatedGroupBit: a cell that also belongs to a
                // switched-on numbered group answers to that group and not to the free one.
                bool inNumbered = false;
                for (int g = 0; g < 4; ++g) {
                    if ((bits & GROUP_BIT_TABLE[GB_FADER_GROUP_1 + g]) &&
                        GetGlobal(GP_FADER_GROUP_1 + g) > 0.5f)
                        inNumbered = true;
                }
                if (inNumbered) continue;
                // The free group moves like with like: inputs, playbacks or output levels.
                const auto kindOf = [&](int column) {
                    return column < nIn_ ? 0 : column < own ? 1 : 2;
                };
                if (kindOf(col) != kindOf(sendColumn)) continue;
            }
            const float level = Cell(col, row, XP_SLIDER);
            float moved = level - delta;
            if (level > -130.0f && delta < -130.0f && fromSourceFader == 0)
                moved = level - offDelta;
            // If SetParam answers 0, the values that hang on this level are left alone too.
            if (SetParam(CellRecord(col, row, XP_SLIDER), moved, kNoSlot, -1, 0) == 0) continue;
            if (col < own) {
                // The member's source fader is derived again at once. Passing internal as 0 lets
                // its FX send follow when g_LinkRev is set.
                UpdateSourceFader(col, SECTION_INPUT, kNoSlot, 0);
                const bool mainRow = GetGlobal(GP_MAIN_CHANNEL) > -0.5f && row == main + 2;
                // With g_LinkRevMain set, the FX send follows a member's level in the main row,
                // unless the send that started the move is this same source's send to main or main
                // B.
                const bool sendIsMain =
                    col == sendColumn && (sendRow == main + 2 || sendRow == mainB + 2);
                if (linkRevMain && mainRow && !sendIsMain)
                    OffsetFxSendByChange(col, SECTION_INPUT, level, moved);
            } else if (IsStereo(row - 2, SECTION_OUTPUT) && row + 1 < MatrixRows()) {
                // The outer loop skips the right row of a stereo output, so its level is written
                // here together with the left one.
                SetParam(CellRecord(own, row + 1, XP_SLIDER), moved, kNoSlot, -1, 0);
            }
        }
    }
    return bit;
}

// ---------------------------------------------------------------------------------------------
// Mirror groups

namespace {

// Lists hold matrix rows, which start at 2 for outputs, so a 0 can mark the end.
int MemberCount(const std::uint8_t* list) {
    int n = 0;
    while (n < kMaxChannels && list[n] != 0)
        ++n;
    return n;
}

// Appends a row, always leaving room for the terminator.
void AppendMember(std::uint8_t* list, int row) {
    const int n = MemberCount(list);
    if (n >= kMaxChannels - 1) return;
    list[n] = static_cast<std::uint8_t>(row);
    list[n + 1] = 0;
}

}  // namespace

// Builds the mirror groups afresh from the outputs' settings. mirrorGroupOf_ gives each output a
// group number from 1, with 0 for none, and mirrorMembers_ holds the rows of each group. Both must
// agree, since join uses the first to find the second.
void CDevSettings::RebuildMirrorGroups() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    std::fill(std::begin(mirrorGroupOf_), std::end(mirrorGroupOf_), 0);
    for (auto& list : mirrorMembers_)
        std::fill(std::begin(list), std::end(list), 0);

    auto groupOfRow = [&](int row) { return mirrorGroupOf_[row - 2]; };
    auto join = [&](int rowA, int rowB) {
        // A row joined to itself or lying outside the output rows is ignored, which keeps the row
        // - 2 index within the outputs.
        if (rowA == rowB || rowA < 2 || rowB < 2 || rowA > nOut_ + 1 || rowB > nOut_ + 1) return;
        const int ga = groupOfRow(rowA);
        const int gb = groupOfRow(rowB);
        if (ga == 0 && gb == 0) {
            // Takes the first group with an empty list; if all are taken, the two rows stay
            // unjoined.
            int free = 0;
            for (int g = 1; g <= kMirrorGroupCount && free == 0; ++g) {
                if (mirrorMembers_[g - 1][0] == 0) free = g;
            }
            if (free == 0) return;
            AppendMember(mirrorMembers_[free - 1], rowA);
            AppendMember(mirrorMembers_[free - 1], rowB);
            mirrorGroupOf_[rowA - 2] = static_cast<std::uint8_t>(free);
            mirrorGroupOf_[rowB - 2] = static_cast<std::uint8_t>(free);
        } else if (ga == 0) {
            AppendMember(mirrorMembers_[gb - 1], rowA);
            mirrorGroupOf_[rowA - 2] = static_cast<std::uint8_t>(gb);
        } else if (gb == 0) {
            AppendMember(mirrorMembers_[ga - 1], rowB);
            mirrorGroupOf_[rowB - 2] = static_cast<std::uint8_t>(ga);
        } else if (ga != gb) {
            // Two existing groups become one. With group 1 holding rows 2 and 4 and group 2
            // holding 6 and 8, joining 4 to 6 leaves group 2 with 6, 8, 2, 4. Group 1 is emptied
            // last, after its rows have been read, and can then be used again.
            std::uint8_t* from = mirrorMembers_[ga - 1];
            for (int i = 0; i < kMaxChannels && from[i] != 0; ++i) {
                AppendMember(mirrorMembers_[gb - 1], from[i]);
                mirrorGroupOf_[from[i] - 2] = static_cast<std::uint8_t>(gb);
            }
            std::fill(from, from + kMaxChannels, 0);
        }
    };
    for (int o = 0; o < nOut_; ++o) {
        // The right output of a stereo pair is represented by its left one.
        if ((o & 1) != 0 && IsStereo(o - 1, SECTION_OUTPUT)) continue;
        const float mirror = Chan(SECTION_OUTPUT, o, CP_MIRROR_TO);
        // CP_MIRROR_TO holds a matrix row, not an output index: a value of 6 on output 0 joins
        // rows 2 and 6.
        if (mirror > 0.5f) join(o + 2, IntPart(mirror));
    }
    // Main and main B form a mirror pair of their own once both are chosen, and may merge groups
    // built above.
    if (GetGlobal(GP_MAIN_CHANNEL) > -0.5f && GetGlobal(GP_MAIN_B_CHANNEL) > -0.5f)
        join(GetGlobalInt(GP_MAIN_CHANNEL) + 2, GetGlobalInt(GP_MAIN_B_CHANNEL) + 2);
}

// ---------------------------------------------------------------------------------------------
// Copies

void CDevSettings::CopySends(int srcChannel, int srcSection, int dstChannel, int dstSection) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (srcSection > SECTION_PLAYBACK || dstSection > SECTION_PLAYBACK || srcSection < 0 ||
        dstSection < 0)
        return;
    // A negative source channel means clear: the destination's sends get the table defaults.
    const bool clear = srcChannel < 0;
    int src = clear ? -1 : ColumnOf(srcChannel, srcSection);
    int dst = ColumnOf(dstChannel, dstSection);
    if (dst < 0 || (!clear && src < 0)) return;
    const bool srcStereo = !clear && IsColumnStereo(src);
    const bool dstStereo = IsColumnStereo(dst);
    // Stereo pairs are handled from their left column. Rounding comes before the equality test, so
    // a copy between the two sides of one stereo pair does nothing.
    if (srcStereo) src &= ~1;
    if (dstStereo) dst &= ~1;
    if (src == dst) return;
    for (int row = 2; row < MatrixRows(); ++row) {
        if (IsRightRowOfStereoOutput(row)) continue;
        for (int p = 0; p < kCrosspointParamCount; ++p) {
            const float value = clear ? CROSSPOINT_PARAM_TABLE[p].Default : Cell(src, row, p);
            SetCell(dst, row, p, value, kNoSlot);
            if (!dstStereo) continue;
            // A mono source feeds both sides of a stereo destination with the same send. In the
            // opposite case only the left column of the source is read.
            const float partner =
                clear ? CROSSPOINT_PARAM_TABLE[p].Default : Cell(srcStereo ? src + 1 : src, row, p);
            SetCell(dst + 1, row, p, partner, kNoSlot);
        }
    }
    UpdateSourceFader(dst, SECTION_INPUT, kNoSlot, 1);
}

// Copies one output's sends from all sources to another output, or writes the defaults when
// srcOutput is negative.
void CDevSettings::CopySubmix(int srcOutput, int dstOutput) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (srcOutput == dstOutput || dstOutput < 0 || dstOutput >= nOut_ || srcOutput >= nOut_) return;
    int targets[kMaxChannels + 1] = {};
    int count = 0;
    // Members of a mirror group have to stay alike, so the whole group of the destination is
    // written. GetMirrorGroup gives null for an output in no group.
    if (const std::uint8_t* members = GetMirrorGroup(dstOutput)) {
        for (int i = 0; i < kMaxChannels && members[i] != 0; ++i)
            targets[count++] = members[i];
    } else {
        targets[count++] = dstOutput + 2;
    }
    if (GetGlobal(GP_MAIN_CHANNEL) > -0.5f && GetGlobal(GP_MAIN_B_CHANNEL) > -0.5f) {
        const int mainRow = GetGlobalInt(GP_MAIN_CHANNEL) + 2;
        const int mainBRow = GetGlobalInt(GP_MAIN_B_CHANNEL) + 2;
        const bool hasMain = std::find(targets, targets + count, mainRow) != targets + count;
        const bool hasMainB = std::find(targets, targets + count, mainBRow) != targets + count;
        // If only one of main and main B is a target, the other is added. With main in row 5 and
        // main B in row 9, a target list of 5 becomes 5, 9. The array has one extra place for
        // this.
        if (hasMain != hasMainB) targets[count++] = hasMain ? mainBRow : mainRow;
    }
    const bool clear = srcOutput < 0;
    const int talk = GetGlobal(GP_TALK_CHANNEL) > -0.5f ? GetGlobalInt(GP_TALK_CHANNEL) : -1;
    const int listen = GetGlobal(GP_LISTEN_CHANNEL) > -0.5f ? GetGlobalInt(GP_LISTEN_CHANNEL) : -1;
    for (int col = 0; col < nIn_ + nPb_; ++col) {
        // Clearing a submix spares the talk and listen sources; copying one does not.
        if (clear && (col == talk || col == listen)) continue;
        for (int t = 0; t < count; ++t) {
            if (targets[t] < 2 || targets[t] >= MatrixRows()) continue;
            for (int p = 0; p < kCrosspointParamCount; ++p) {
                const float value =
                    clear ? CROSSPOINT_PARAM_TABLE[p].Default : Cell(col, srcOutput + 2, p);
                SetCell(col, targets[t], p, value, kNoSlot);
            }
        }
        UpdateSourceFader(col, SECTION_INPUT, kNoSlot, 1);
    }
}

// Copies the parameters from CP_EQ_FIRST to CP_DYN_LAST, and FX levels where both ends have the
// same role. Stereo channels are addressed at their left side, so a copy within one pair ends
// early.
void CDevSettings::CopyChannelFx(int srcChannel, int srcSection, int dstChannel, int dstSection) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (srcSection < 0 || srcSection > 2 || dstSection < 0 || dstSection > 2 || srcChannel < 0 ||
        dstChannel < 0)
        return;
    if (IsStereo(srcChannel, srcSection)) srcChannel &= ~1;
    if (IsStereo(dstChannel, dstSection)) dstChannel &= ~1;
    if (srcChannel == dstChannel && srcSection == dstSection) return;
    auto copy = [&](int param) {
        const SettingRecord* from = ChannelRecord(srcSection, srcChannel, param);
        // A parameter the source has no record for is passed over, and the destination keeps its
        // value.
        if (from == nullptr) return;
        ParamAddress to;
        to.Kind = KIND_CHANNEL;
        to.Section = static_cast<std::uint8_t>(dstSection);
        to.Channel = dstChannel;
        to.Param = static_cast<std::int8_t>(param);
        SetParamByAddress(&to, from->Get(), CLIENT_ID_NONE, 0);
    };
    for (int p = CP_EQ_FIRST; p <= CP_DYN_LAST; ++p)
        copy(p);
    // Inputs and playbacks share an FX send, outputs an FX return. A copy between a source and an
    // output carries neither.
    const bool sources = srcSection != SECTION_OUTPUT && dstSection != SECTION_OUTPUT;
    if (sources) copy(CP_REV_SEND);
    if (srcSection == SECTION_OUTPUT && dstSection == SECTION_OUTPUT) copy(CP_REV_RETURN);
}

// Dissolves one group: the bit leaves every cell, the group's switch is set to 0 and the bit
// leaves groupBitsInUse_. The result is 1 even if no cell carried the bit.
int CDevSettings::RemoveGroupBit(const ParamAddress* groupQuery, ClientId clientId) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (groupQuery == nullptr || groupQuery->Query < 0 || groupQuery->Query >= kGroupBitCount)
        return 0;
    const int q = groupQuery->Query;
    const int slot = GetClientSlot(clientId);
    const std::uint32_t mask = GROUP_BIT_TABLE[q];
    for (int row = 0; row < MatrixRows(); ++row) {
        for (int col = 0; col < MatrixColumns(); ++col) {
            const std::uint32_t bits = GroupBits(Cell(col, row, XP_GROUP_FLAGS));
            // Other memberships survive: with a mask of 4, flags of 5 become 1.
            if ((bits & mask) != 0)
                SetCell(col, row, XP_GROUP_FLAGS, static_cast<float>(bits & ~mask), slot);
        }
    }
    // Bits and switches run in parallel, so the second group of a kind maps to the second switch.
    // The free fader group has no switch and matches none of these ranges.
    if (q >= GB_MUTE_GROUP_1 && q <= GB_MUTE_GROUP_1 + 3)
        SetGlobalValue(GP_MUTE_GROUP_1 + q - GB_MUTE_GROUP_1, 0.0f, slot);
    if (q >= GB_SOLO_GROUP_1 && q <= GB_SOLO_GROUP_4)
        SetGlobalValue(GP_SOLO_GROUP_1 + q - GB_SOLO_GROUP_1, 0.0f, slot);
    if (q >= GB_FADER_GROUP_1 && q <= GB_FADER_GROUP_4)
        SetGlobalValue(GP_FADER_GROUP_1 + q - GB_FADER_GROUP_1, 0.0f, slot);
    groupBitsInUse_.fetch_and(~mask, std::memory_order_relaxed);
    return 1;
}
