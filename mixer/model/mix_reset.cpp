// The mix resets: the standard starting points of the mixer (clear submixes, straight playback,
// all to main, output volumes, total reset) and the channel resets (effects, all parameters,
// mono/stereo layouts). The forced total reset is what every new model starts from.

#include <algorithm>

#include "base/preference_globals.h"
#include "device/device_type_info.h"
#include "model/dev_settings.h"
#include "model/level_math.h"

namespace {

// The alternative mix reset: playbacks are not sent to the mains.
constexpr std::uint32_t kAlternativeResetFlag = 0x400;

// Inputs that are mono after a channel reset, by device type: first input and count.
struct MonoInputs {
    int first = 0;
    int count = 0;
};
MonoInputs MonoInputsOf(int type) {
    switch (type) {
        case 2:
        case 3:
        case 6: return {0, 4};
        case 5:
        case 8:
        case 27:
        case 29: return {0, 2};
        case 4:
        case 10:
        case 28: return {8, 4};
        case 13: return {4, 2};
        default: return {};
    }
}

}  // namespace

void CDevSettings::ResetChannelParams(int channelMode, int internal) {
    auto reset = [&](int s, int c, int p) {
        SettingRecord* r = ChannelRecord(s, c, p);
        if (r != nullptr) SetParam(r, r->Descriptor->Default, kNoSlot, -1, internal);
    };
    const int all = channelMode == 2 ? kChannelParamCount : 0;
    for (int s = SECTION_INPUT; s <= SECTION_OUTPUT; ++s) {
        for (int c = 0; c < ChannelCountOf(s); ++c) {
            for (int p = 0; p < all; ++p)
                reset(s, c, p);
            for (int p = CP_EQ_FIRST; p <= CP_DYN_LAST; ++p)
                reset(s, c, p);
            if (s == SECTION_OUTPUT) {
                reset(s, c, CP_REV_RETURN);
                reset(s, c, CP_PHASE_INVERT);
                if (channelMode == 3) reset(s, c, CP_LOOPBACK);
            } else {
                for (int p : {CP_REV_SEND, CP_WIDTH, CP_PHASE_INVERT, CP_MS_CODING})
                    reset(s, c, p);
            }
        }
    }
}

// All globals to their defaults, the model's mono inputs, and the monitor outputs the device
// type names.
void CDevSettings::ResetGlobalsAndMonitors(int internal) {
    const MonoInputs mono = MonoInputsOf(deviceType_);
    for (int c = mono.first; c < mono.first + mono.count && c < nIn_; ++c)
        SetParam(ChannelRecord(SECTION_INPUT, c, CP_STEREO), 0.0f, kNoSlot, -1, internal);
    SetDirtyRange(DW_LAYOUT_FIRST, DW_LAYOUT_FIRST + kClientSlotCount - 1);
    for (int p = 44; p < kGlobalParamCount; ++p)
        SetParam(GlobalRecord(p), globalDescriptors_[p].Default, kNoSlot, -1, internal);
    for (int p = 1; p < 44; ++p)
        SetParam(GlobalRecord(p), globalDescriptors_[p].Default, kNoSlot, -1, internal);
    int phones = 0;
    bool mainFound = false;
    for (int o = 0; o < nOut_; ++o) {
        if (!mainFound && g_DeviceTypeInfo.IsDefaultMainOut(deviceType_, o, 1) != 0) {
            SetParam(GlobalRecord(GP_MAIN_CHANNEL), static_cast<float>(o), kNoSlot, -1, internal);
            mainFound = true;
        }
        if (g_DeviceTypeInfo.IsDefaultMainOut(deviceType_, o, 0) == 0) continue;
        // A fourth and later Phones output takes the third place.
        SetParam(GlobalRecord(19 + std::min(phones, 2)), static_cast<float>(o), kNoSlot, -1,
                 internal);
        ++phones;
        for (int k : {o, o ^ 1}) {
            if (k < nOut_)
                SetParam(ChannelRecord(SECTION_OUTPUT, k, CP_TALKBACK_SEL), 1.0f, kNoSlot, -1,
                         internal);
        }
    }
}

// Channel modes 4, 5 and 6 go through the one entry, so every pair converts its sends.
void CDevSettings::MakeChannelsMonoOrStereo(int channelMode) {
    ParamAddress a;
    a.Kind = KIND_CHANNEL;
    a.Param = CP_STEREO;
    for (int s = SECTION_INPUT; s <= SECTION_OUTPUT; ++s) {
        const bool stereo = channelMode == 5 || (channelMode == 6 && s != SECTION_INPUT);
        a.Section = static_cast<std::uint8_t>(s);
        for (int c = 0; c + 1 < ChannelCountOf(s); c += 2) {
            auto names = [&](int g) { return GetGlobal(g) > -0.5f && (GetGlobalInt(g) & ~1) == c; };
            if (!stereo && s != SECTION_INPUT && IsMainOrPhonesOutput(c)) continue;
            if (!stereo && s != SECTION_INPUT && IsMainOrPhonesOutput(c + 1)) continue;
            if (stereo && s == SECTION_INPUT &&
                (names(GP_TALK_CHANNEL) || names(GP_LISTEN_CHANNEL)))
                continue;
            a.Channel = c;
            SetParamByAddress(&a, stereo ? 1.0f : 0.0f, CLIENT_ID_NONE, 0);
        }
    }
}

void CDevSettings::ResetSends(int mixMode, int channelMode, int force) {
    const int main = GetGlobal(GP_MAIN_CHANNEL) > -0.5f ? GetGlobalInt(GP_MAIN_CHANNEL) : -1;
    const int mainB = GetGlobal(GP_MAIN_B_CHANNEL) > -0.5f ? GetGlobalInt(GP_MAIN_B_CHANNEL) : -1;
    const int sources = nIn_ + nPb_;
    auto set = [&](int col, int row, int p, float v) {
        SetParam(CellRecord(col, row, p), v, kNoSlot, -1, force);
    };
    if (mixMode != 4) {
        for (int row = 0; row < MatrixRows(); ++row) {
            for (int col = 0; col < sources; ++col) {
                for (int p = 0; p < kCrosspointParamCount; ++p) {
                    SettingRecord* r = CellRecord(col, row, p);
                    r->Descriptor = &CROSSPOINT_PARAM_TABLE[p];
                    SetParam(r, r->Descriptor->Default, kNoSlot, -1, force);
                }
            }
        }
        for (int s : {SECTION_INPUT, SECTION_PLAYBACK}) {
            for (int c = 0; c < ChannelCountOf(s); ++c) {
                SetParam(ChannelRecord(s, c, CP_WIDTH), channelDescriptors_[s][CP_WIDTH].Default,
                         kNoSlot, -1, force);
            }
        }
    }
    if (mixMode == 2 || mixMode == 3 || mixMode == 5) {
        // Playback n to output n; a stereo output pair takes its left playback in its left row.
        for (int o = 0; o < std::min(nPb_, nOut_); ++o) {
            if (!IsRightRowOfStereoOutput(o + 2)) set(nIn_ + o, o + 2, XP_SLIDER, 0.0f);
        }
        const bool toMains =
            mixMode == 3 || (mixMode == 5 && (featureFlags_ & kAlternativeResetFlag) == 0);
        for (int pb = 0; toMains && pb < nPb_; ++pb) {
            if (main >= 0 && main < nOut_) set(nIn_ + pb, main + 2, XP_SLIDER, 0.0f);
            if (mainB >= 0 && mainB < nOut_) set(nIn_ + pb, mainB + 2, XP_SLIDER, 0.0f);
        }
    }
    for (int col = 0; col < sources; ++col)
        UpdateSourceFader(col, SECTION_INPUT, kNoSlot, 1);
    if (mixMode == 4 || mixMode == 5 || channelMode == 3) {
        const int own = nIn_ + nPb_;
        for (int o = 0; o < nOut_; ++o) {
            set(own, o + 2, XP_SLIDER, 0.0f);
            set(own, o + 2, XP_PAN, 0.0f);
        }
        if (channelMode != 3) {
            for (int m : {main, mainB}) {
                for (int k = m; m >= 0 && k <= m + 1 && k < nOut_; ++k)
                    set(own, k + 2, XP_SLIDER, -10.0f);
            }
            for (int g = 19; force != 0 && g <= GP_PHONES_4_CHAN; ++g) {
                if (GetGlobal(g) <= -0.5f) continue;
                const int o = GetGlobalInt(g);
                for (int k = o; k <= o + 1 && k < nOut_; ++k)
                    set(own, k + 2, XP_SLIDER, -20.0f);
            }
        }
    }
}

// Used by Init: nothing of the reset is undoable or flagged, every snapshot holds the reset
// state, and record enable is guarded again.
void CDevSettings::FinishForcedReset() {
    auto each = [&](auto&& fn) {
        for (int s = SECTION_INPUT; s <= SECTION_OUTPUT; ++s) {
            for (int c = 0; c < ChannelCountOf(s); ++c) {
                for (int p = 0; p < kChannelParamCount; ++p)
                    fn(ChannelRecord(s, c, p));
            }
        }
        for (std::size_t i = 0; i < matrixRecords_; ++i)
            fn(&matrix_[i]);
        for (int p = 0; p < kGlobalParamCount; ++p)
            fn(GlobalRecord(p));
    };
    each([](SettingRecord* r) { r->Flags.store(0, std::memory_order_relaxed); });
    for (int s : {SECTION_INPUT, SECTION_OUTPUT}) {
        for (int c = 0; c < ChannelCountOf(s); ++c)
            ChannelRecord(s, c, CP_RECORD_ENABLE)->Flags.store(SR_FLAG_GUARDED);
    }
    // The pairs are made equal before the slots are filled, so every snapshot is this state.
    SyncStereoPartner(0);
    RebuildMirrorGroups();
    each([](SettingRecord* r) {
        const float v = r->Get();
        std::fill(std::begin(r->Snapshot), std::end(r->Snapshot), v);
    });
}

int CDevSettings::ResetMix(int mixMode, int channelMode, int force) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (force == 0 && g_DisableInputViews.load(std::memory_order_relaxed) != 0) return 0;
    if (matrix_ == nullptr) return 0;
    const int internal = force != 0 ? 1 : 0;
    if (channelMode == 1 || channelMode == 2 || channelMode == 3)
        ResetChannelParams(channelMode, internal);
    if (channelMode == 2) ResetGlobalsAndMonitors(internal);
    if (channelMode >= 4 && channelMode <= 6) MakeChannelsMonoOrStereo(channelMode);
    if (mixMode >= 1 && mixMode <= 5) ResetSends(mixMode, channelMode, internal);
    if (force == 0) {
        SyncStereoPartner(0);
        RebuildMirrorGroups();
        return 1;
    }
    FinishForcedReset();
    return 1;
}
