#pragma once
// The parameters of a device's mixer: the three descriptor tables (channel, global, crosspoint),
// the setting record that holds one parameter of one device, the address every get and set
// passes, the client ids with their change-flag slots, the dirty words and the group bits of a
// crosspoint's "Group Flags".

#include <atomic>
#include <cstddef>
#include <cstdint>

// One row of a descriptor table. The tables are constant; every model keeps its own copies of the
// channel table (one per section) and of the global table, whose register codes and display
// scales its model group may change.
struct ParamDescriptor {
    std::int32_t Index = 0;
    char Name[60] = {};
    float Min = 0.0f;
    float Max = 0.0f;
    // May lie outside Min..Max: "Rev Send", "Slider" (-300 = off) and "Talkback Sel." (-1).
    float Default = 0.0f;
    float Step = 0.0f;
    // -1 in every constant row; register-word model groups fill their copies.
    std::int16_t RegisterCode = -1;
    std::int16_t Reserved = 0;
    // Value x DisplayScale is the number on the device; it also scales the change threshold of
    // device-side changes.
    float DisplayScale = 1.0f;
    std::uint32_t Flags = 0;
};
static_assert(sizeof(ParamDescriptor) == 92, "descriptor rows keep their fixed layout");

// ParamDescriptor::Flags
inline constexpr std::uint32_t PD_FLAG_INPUT_HW = 1;
inline constexpr std::uint32_t PD_FLAG_MIX = 2;
// A change is not recorded for undo and does not mark the current snapshot modified.
inline constexpr std::uint32_t PD_FLAG_NO_UNDO = 4;

inline constexpr int kChannelParamCount = 50;
inline constexpr int kGlobalParamCount = 65;
inline constexpr int kCrosspointParamCount = 3;

extern const ParamDescriptor CHANNEL_PARAM_TABLE[kChannelParamCount];
extern const ParamDescriptor GLOBAL_PARAM_TABLE[kGlobalParamCount];
extern const ParamDescriptor CROSSPOINT_PARAM_TABLE[kCrosspointParamCount];

// Channel parameters (rows of CHANNEL_PARAM_TABLE).
enum ChannelParam : int {
    CP_STEREO = 0,
    CP_NAME = 1,
    CP_CHAN_MUTE = 2,
    CP_REV_RETURN = 3,
    CP_CHAN_LEVEL = 4,
    CP_CHAN_GAIN = 5,
    CP_AUTO_SET = 6,
    CP_PHASE_INVERT = 7,
    CP_MS_CODING = 8,
    CP_WIDTH = 9,
    CP_PF_LISTEN = 10,
    CP_REV_SEND = 11,
    CP_LOOPBACK = 12,
    CP_PHANTOM = 13,
    CP_HIGH_Z = 14,
    CP_RECORD_ENABLE = 15,
    CP_PLAY_CHANNEL = 16,
    CP_TALKBACK_SEL = 17,
    CP_NO_TRIM = 18,
    CP_MIRROR_TO = 19,
    CP_INPUT_PAD = 20,
    CP_LC_ENABLE = 21,
    CP_EQ_FIRST = 21,
    CP_EQU_ENABLE = 22,
    CP_EQ_LAST = 35,
    CP_ALV_ENABLE = 36,
    CP_DYN_FIRST = 36,
    CP_COMPEX_ENABLE = 37,
    CP_DYN_LAST = 47,
    CP_HIDE_STATE = 48,
    CP_REMOTE_CONTROLS = 49,
};

// Global parameters (rows of GLOBAL_PARAM_TABLE).
enum GlobalParam : int {
    GP_CURRENT_PRESET = 0,
    GP_MUTE_GLOBAL = 1,
    GP_SOLO_GLOBAL = 2,
    GP_MUTE_GROUP_1 = 3,
    GP_MUTE_GROUP_4 = 6,
    GP_SOLO_GROUP_1 = 7,
    GP_FADER_GROUP_1 = 11,
    GP_FREE_FADER_GROUP = 15,
    GP_LINK_MAIN_AB = 16,
    GP_MAIN_CHANNEL = 17,
    GP_MAIN_B_CHANNEL = 18,
    GP_PHONES_1_CHAN = 19,
    GP_PHONES_4_CHAN = 22,
    GP_SPEAKER_B_SELECT = 23,
    GP_CUE_CHANNEL = 24,
    GP_CUE_TO_CHANNEL = 25,
    GP_DIM_ENABLE = 26,
    GP_DIM_LEVEL = 27,
    GP_DIM_PREV_LEVEL = 28,
    GP_HW_PRE_POST = 30,
    GP_RECALL_LEVEL = 31,
    GP_MUTE_FX = 32,
    GP_LAST_FX_LEVEL = 33,
    GP_MONO_MAIN_OUT = 34,
    GP_PFL_MODE = 35,
    GP_EXTERNAL_IN = 36,
    GP_EXTERNAL_IN_CHAN = 37,
    GP_EXTERNAL_IN_GAIN = 38,
    GP_TALKBACK = 39,
    GP_TALK_CHANNEL = 40,
    GP_LISTEN_CHANNEL = 41,
    GP_TALK_DIM = 42,
    GP_LISTEN_DIM = 43,
    GP_ALGORITHM = 45,
    GP_PRE_DELAY_TIME = 46,
    GP_HIGH_CUT_FREQ = 48,
    GP_ROOM_SCALE = 52,
    GP_ECHO_DELAY_TIME = 60,
};

// Crosspoint parameters (the three records of a matrix cell).
enum CrosspointParam : int {
    XP_SLIDER = 0,
    XP_PAN = 1,
    XP_GROUP_FLAGS = 2,
};

// Sections and kinds of a ParamAddress.
enum : int { SECTION_INPUT = 0, SECTION_PLAYBACK = 1, SECTION_OUTPUT = 2 };
enum : int { KIND_CHANNEL = 0, KIND_CROSSPOINT = 1, KIND_GLOBAL = 2 };

// A crosspoint is routed when its "Slider" lies above this level.
inline constexpr float ROUTED_THRESHOLD_DB = -65.0f;

// Group bit numbers of a crosspoint's "Group Flags" and their masks.
inline constexpr int kGroupBitCount = 21;
extern const std::uint32_t GROUP_BIT_TABLE[kGroupBitCount];
enum GroupBit : int {
    GB_MUTE = 0,
    GB_MUTE_GROUP_1 = 1,
    GB_ANY_MUTE_GROUP = 5,
    GB_MUTE_STATE = 6,
    GB_SOLO = 7,
    GB_SOLO_GROUP_1 = 8,
    GB_SOLO_GROUP_4 = 11,
    GB_ANY_SOLO_GROUP = 12,
    GB_SOLO_STATE = 13,
    GB_FADER_GROUP_1 = 14,
    GB_FADER_GROUP_4 = 17,
    GB_FREE_FADER_GROUP = 18,
    GB_ANY_NUMBERED_FADER_GROUP = 19,
    GB_FADER_GROUP_STATE = 20,
};
// IsGroupInUse: "any channel muted" instead of a group bit.
inline constexpr int kQueryAnyChannelMute = 22;

// Client slots: 0..19 registered views, 20 the device, 21 a fixed slot, 22..29 the remotes.
inline constexpr int kClientSlotCount = 30;
inline constexpr int kRegisteredClientMax = 20;
inline constexpr int kDeviceSlot = 20;
inline constexpr int kNoSlot = -1;

// SettingRecord::Flags
inline constexpr std::uint32_t SR_FLAG_GUARDED = 1;
inline constexpr std::uint32_t SR_FLAG_LOCKED = 2;

inline constexpr int kSnapshotCount = 8;

// One parameter of one device.
//
// The GUI thread and the device tick both reach a record. Writers hold the model's lock; readers
// may not, so every word a reader takes without the lock is atomic: the value, the change time
// and source, and the change flags. The change flags of the 30 client slots are one bit each in
// one word (the model's memory on the largest devices is dominated by the matrix records): a
// writer stores the value first and then publishes the flags with release, a reader clears its
// own bit with acquire before it reads the value, so a change that lands between the two is
// either seen now or flagged for the next read, never lost. Snapshot slots are written only under
// the lock and read by the GUI thread.
//
// The current value is private: it changes only through CMixCells::Store (mix_cells.h), which
// keeps the engine's packed copy of the matrix in step.
struct SettingRecord {
private:
    friend class CMixCells;
    std::atomic<float> Value{0.0f};

public:
    float Snapshot[kSnapshotCount] = {};
    std::atomic<std::uint32_t> ChangeTime{0};
    std::atomic<std::int32_t> ChangeSource{0};
    // Bit i: client slot i has not read the last change yet.
    std::atomic<std::uint32_t> Changed{0};
    std::atomic<std::uint32_t> Flags{0};
    // Ring position + 1 of the newest undo entry for this record (0 none); lets a step find the
    // record's entry without walking the step. Touched only under the model's lock.
    std::uint32_t UndoHint = 0;
    const ParamDescriptor* Descriptor = nullptr;

    float Get() const { return Value.load(std::memory_order_relaxed); }
    bool IsChangedFor(int slot) const {
        return slot >= 0 && slot < kClientSlotCount &&
               (Changed.load(std::memory_order_acquire) & (1u << slot)) != 0;
    }
};
static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<std::uint32_t>::is_always_lock_free);
static_assert(sizeof(void*) != 8 || sizeof(SettingRecord) == 64,
              "a record stays at one cache line on 64-bit builds");

// The address of one parameter, passed to every get and set.
struct ParamAddress {
    // Channel in the section; for crosspoints the source column (section 0 also reaches the
    // playbacks as nIn..), for section 2 the output.
    std::int32_t Channel = 0;
    std::uint8_t Section = 0;
    std::uint8_t Kind = 0;
    std::int8_t Param = 0;
    // Crosspoints: matrix row (output + 2; 0 is the source's derived fader).
    std::int32_t Row = 0;
    // Crosspoint "Group Flags": the group bit number 0..20 the value stands for.
    std::int8_t Query = 0;
};
static_assert(sizeof(ParamAddress) == 16, "the address keeps its 16-byte layout");

// An address from its parts; kind is KIND_*, section SECTION_*.
inline ParamAddress MakeParamAddress(int kind, int section, int channel, int param, int row = 0,
                                     int query = 0) {
    ParamAddress a;
    a.Kind = static_cast<std::uint8_t>(kind);
    a.Section = static_cast<std::uint8_t>(section);
    a.Channel = channel;
    a.Param = static_cast<std::int8_t>(param);
    a.Row = row;
    a.Query = static_cast<std::int8_t>(query);
    return a;
}

// Who reads and writes the model. A registered view's id is the identity of its view object, so
// it must hold a pointer on 64-bit builds.
using ClientId = std::intptr_t;
inline constexpr ClientId CLIENT_ID_NONE = 0;
inline constexpr ClientId CLIENT_ID_DEVICE = 1;
// MIDI remote slot k is 3 + 2k, OSC remote slot k is 4 + 2k.
inline constexpr ClientId kFirstRemoteClientId = 3;
inline constexpr ClientId kLastRemoteClientId = 10;

// Dirty words of a model.
inline constexpr int kDirtyWordCount = 64;
inline constexpr int DW_LAYOUT_FIRST = 30;
inline constexpr int DW_MODIFIED = 60;
inline constexpr int DW_USER_MODIFIED = 61;
inline constexpr int DW_PENDING_KEY = 62;
inline constexpr int DW_UNDO_ON = 63;

// The descriptor row of a parameter name in a table, -1 when none.
int FindParamByName(const ParamDescriptor* table, int count, const char* name);
