// Snapshots and layouts: the 8 snapshot slots of every record hold 8 whole mixes (the slots of
// "Hide State" and "Remote Controls" hold the 8 channel layouts instead). Storing copies the
// current values into a slot; recalling copies a slot back, except for what belongs to the
// monitoring and the recorder rather than to the mix.

#include <algorithm>

#include "base/preference_globals.h"
#include "model/dev_settings.h"
#include "model/level_math.h"

namespace {

// The channel parameters a snapshot holds; 48 and 49 are the layouts.
constexpr int kSnapshotChannelParams = 48;
constexpr std::uint32_t kSoloBit = 0x40;
constexpr std::uint32_t kAnyFaderGroup = 0x1F000;
constexpr int kPhonesGlobals[] = {19, 20, 21, GP_PHONES_4_CHAN};

std::uint32_t Bits(float value) {
    return static_cast<std::uint32_t>(std::max(0, IntPart(value)));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Helpers shared with the state loader

void CDevSettings::UpdateAllSourceFaders() {
    for (int col = 0; col < nIn_ + nPb_; ++col)
        UpdateSourceFader(col, SECTION_INPUT, kNoSlot, 1);
}

// Main, Main B and the Phones outputs are stereo pairs, and the Phones carry talkback unless
// the user switched it off there.
void CDevSettings::AssignedMonitorOutputsStereo() {
    const int globals[] = {GP_MAIN_CHANNEL, GP_MAIN_B_CHANNEL, 19, 20, 21, GP_PHONES_4_CHAN};
    for (int g : globals) {
        if (GetGlobal(g) <= -0.5f) continue;
        const int o = GetGlobalInt(g);
        for (int k = o; k <= o + 1 && k < nOut_; ++k) {
            SetChan(SECTION_OUTPUT, k, CP_STEREO, 1.0f, kNoSlot);
            if (g >= kPhonesGlobals[0] && Chan(SECTION_OUTPUT, k, CP_TALKBACK_SEL) < -0.5f)
                SetChan(SECTION_OUTPUT, k, CP_TALKBACK_SEL, 1.0f, kNoSlot);
        }
    }
}

// The fader-group bits of the main output's own cell (0 when main is unassigned).
std::uint32_t CDevSettings::MainFaderGroupBits() const {
    if (GetGlobal(GP_MAIN_CHANNEL) <= -0.5f) return 0;
    const int main = GetGlobalInt(GP_MAIN_CHANNEL);
    if (main >= nOut_) return 0;
    return Bits(Cell(nIn_ + nPb_, main + 2, XP_GROUP_FLAGS)) & kAnyFaderGroup;
}

// With "Do not load Main volume/balance": whether an output's own level and balance stay as
// they are: the main and Main B pairs, and outputs that share a fader group with main.
bool CDevSettings::KeepsOwnLevel(int output, int mainOut, int mainBOut,
                                 std::uint32_t mainGroupBits) const {
    if (mainOut >= 0 && (output == mainOut || output == mainOut + 1)) return true;
    if (mainBOut >= 0 && (output == mainBOut || output == mainBOut + 1)) return true;
    return mainGroupBits != 0 &&
           (Bits(Cell(nIn_ + nPb_, output + 2, XP_GROUP_FLAGS)) & mainGroupBits) != 0;
}

// An output's own level, and its partner's when it is the left output of a stereo pair.
void CDevSettings::SetOwnLevelPair(int output, float level, int slot, int internal) {
    if (output < 0 || output >= nOut_) return;
    const int own = nIn_ + nPb_;
    SetParam(CellRecord(own, output + 2, XP_SLIDER), level, slot, -1, internal);
    if ((output & 1) == 0 && output + 1 < nOut_ && IsStereo(output, SECTION_OUTPUT))
        SetParam(CellRecord(own, output + 3, XP_SLIDER), level, slot, -1, internal);
}

// DIM stays on across a recall or load: off and on again lets it act on the new main level.
// When the main level was kept, DIM only goes off when main itself moved to another output.
void CDevSettings::RedoDimAfterLoad(bool mainChanged) {
    if (GetGlobal(GP_DIM_ENABLE) <= 0.5f) return;
    ParamAddress dim;
    dim.Kind = KIND_GLOBAL;
    dim.Param = GP_DIM_ENABLE;
    if (g_IgnoreMainVol.load(std::memory_order_relaxed) == 0) {
        SetParamByAddress(&dim, 0.0f, CLIENT_ID_NONE, 0);
        SetParamByAddress(&dim, 1.0f, CLIENT_ID_NONE, 0);
    } else if (mainChanged) {
        SetParamByAddress(&dim, 0.0f, CLIENT_ID_NONE, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Snapshots

int CDevSettings::StoreSnapshot(int n) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (n < 0 || n >= kSnapshotCount || matrix_ == nullptr) return 0;
    auto store = [&](SettingRecord* r) {
        if (r != nullptr) SetParam(r, r->Get(), kNoSlot, n, 0);
    };
    for (int s = SECTION_INPUT; s <= SECTION_OUTPUT; ++s) {
        for (int c = 0; c < ChannelCountOf(s); ++c) {
            for (int p = 0; p < kSnapshotChannelParams; ++p)
                store(ChannelRecord(s, c, p));
        }
    }
    for (std::size_t i = 0; i < matrixRecords_; ++i)
        store(&matrix_[i]);
    for (int p = 0; p < kGlobalParamCount; ++p)
        store(GlobalRecord(p));
    SetGlobalValue(GP_CURRENT_PRESET, static_cast<float>(n + 1), kNoSlot);
    return kGlobalParamCount;
}

void CDevSettings::RecallChannels(int n) {
    for (int s = SECTION_INPUT; s <= SECTION_OUTPUT; ++s) {
        const int count = ChannelCountOf(s);
        for (int c = 0; c < count; ++c) {
            const bool wasStereo = IsStereo(c, s);
            for (int p = 0; p < kSnapshotChannelParams; ++p) {
                // Recording and playback state belong to the recorder, not to the mix.
                if (s != SECTION_PLAYBACK && (p == CP_RECORD_ENABLE || p == CP_PLAY_CHANNEL))
                    continue;
                SettingRecord* r = ChannelRecord(s, c, p);
                SetParam(r, r->Snapshot[n], kNoSlot, -1, 0);
            }
            if (s == SECTION_PLAYBACK || (c & 1) != 0 || c + 1 >= count || wasStereo ||
                !IsStereo(c, s))
                continue;
            const float play = Chan(s, c, CP_PLAY_CHANNEL);
            if (play > 0.5f && play < 59.5f) SetChan(s, c + 1, CP_PLAY_CHANNEL, play + 1, kNoSlot);
        }
    }
}

void CDevSettings::RecallMatrix(int n, int mainOut, int mainBOut, std::uint32_t mainGroupBits) {
    const int own = nIn_ + nPb_;
    const bool ignoreMain = g_IgnoreMainVol.load(std::memory_order_relaxed) != 0;
    for (int row = 0; row < MatrixRows(); ++row) {
        const bool keepOwn =
            ignoreMain && row >= 2 && KeepsOwnLevel(row - 2, mainOut, mainBOut, mainGroupBits);
        for (int col = 0; col < MatrixColumns(); ++col) {
            for (int p = 0; p < kCrosspointParamCount; ++p) {
                SettingRecord* r = CellRecord(col, row, p);
                float value = r->Snapshot[n];
                if (p == XP_GROUP_FLAGS) {
                    // Group memberships are the user's set-up, not part of a mix: only the solo
                    // bit comes from the snapshot.
                    value =
                        static_cast<float>((Bits(r->Get()) & ~kSoloBit) | (Bits(value) & kSoloBit));
                } else if (keepOwn && col == own) {
                    continue;
                }
                SetParam(r, value, kNoSlot, -1, 0);
            }
        }
    }
}

int CDevSettings::RecallSnapshot(int n) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (n < 0 || n >= kSnapshotCount || matrix_ == nullptr) return 0;
    const int oldMain = GetGlobal(GP_MAIN_CHANNEL) > -0.5f ? GetGlobalInt(GP_MAIN_CHANNEL) : -1;
    const int oldMainB =
        GetGlobal(GP_MAIN_B_CHANNEL) > -0.5f ? GetGlobalInt(GP_MAIN_B_CHANNEL) : -1;
    for (int g : {GP_MAIN_CHANNEL, GP_MAIN_B_CHANNEL}) {
        SettingRecord* r = GlobalRecord(g);
        SetParam(r, r->Snapshot[n], kNoSlot, -1, 0);
    }
    const int main = GetGlobal(GP_MAIN_CHANNEL) > -0.5f ? GetGlobalInt(GP_MAIN_CHANNEL) : -1;
    const int mainB = GetGlobal(GP_MAIN_B_CHANNEL) > -0.5f ? GetGlobalInt(GP_MAIN_B_CHANNEL) : -1;
    const bool ignoreMain = g_IgnoreMainVol.load(std::memory_order_relaxed) != 0;
    const std::uint32_t mainGroupBits = ignoreMain ? MainFaderGroupBits() : 0;

    RecallChannels(n);
    for (int p = 1; p < kGlobalParamCount; ++p) {
        if (IsMonitoringGlobal(p)) continue;
        SettingRecord* r = GlobalRecord(p);
        SetParam(r, r->Snapshot[n], kNoSlot, -1, 0);
    }
    AssignedMonitorOutputsStereo();
    RecallMatrix(n, ignoreMain ? main : -1, ignoreMain ? mainB : -1, mainGroupBits);
    UpdateAllSourceFaders();

    const int own = nIn_ + nPb_;
    if (ignoreMain && mainB >= 0 && mainB != oldMainB && main >= 0 && main < nOut_ &&
        mainB < nOut_) {
        // Main B keeps the distance to main that the snapshot had, around the kept main level.
        const float stored = CellRecord(own, mainB + 2, XP_SLIDER)->Snapshot[n] -
                             CellRecord(own, main + 2, XP_SLIDER)->Snapshot[n];
        SetOwnLevelPair(mainB, Cell(own, main + 2, XP_SLIDER) + stored, kNoSlot, 0);
    }
    RedoDimAfterLoad(main != oldMain);
    SyncStereoPartner(0);
    RebuildMirrorGroups();
    SetGlobalValue(GP_CURRENT_PRESET, static_cast<float>(n + 1), kNoSlot);
    return 1;
}

// ---------------------------------------------------------------------------------------------
// Layouts

// A layout is the channels' "Hide State" and "Remote Controls"; fn sees each of those records.
void CDevSettings::ForEachLayoutRecord(sv::FunctionRef<void(SettingRecord*)> fn) {
    for (int s = SECTION_INPUT; s <= SECTION_OUTPUT; ++s) {
        for (int c = 0; c < ChannelCountOf(s); ++c) {
            for (int p : {CP_HIDE_STATE, CP_REMOTE_CONTROLS})
                fn(ChannelRecord(s, c, p));
        }
    }
}

int CDevSettings::StoreLayout(int n) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (n < 0 || n >= kSnapshotCount) return 0;
    ForEachLayoutRecord([&](SettingRecord* r) { SetParam(r, r->Get(), kNoSlot, n, 0); });
    return 1;
}

int CDevSettings::RecallLayout(int n) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (n < 0 || n >= kSnapshotCount) return 0;
    ForEachLayoutRecord([&](SettingRecord* r) { SetParam(r, r->Snapshot[n], kNoSlot, -1, 0); });
    SetDirtyRange(DW_LAYOUT_FIRST, DW_LAYOUT_FIRST + kClientSlotCount - 1);
    return 1;
}
