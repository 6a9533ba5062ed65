// CProgramKeys: the table of key functions, the default key map, the assignment of the keys and
// its place in the device-state document.

#include "remote/program_keys.h"

#include <cstdio>
#include <mutex>

#include "base/text.h"
#include "model/dev_settings.h"
#include "model/xml_settings_doc.h"

namespace {

// Keeps what each of the 28 keys runs and in which mode, and decides which functions a device can
// offer. Configure comes first: it turns the device type into one capability bit, loads the
// default keys that depend on that bit, and collects the matching rows of the function table into
// the available list. The lookups, names and assignments then go through that list, while keys
// themselves hold function ids. Save and Load pack each key into one integer of the settings
// document. Shared state is guarded by the owner's model lock.
constexpr std::uint32_t kAll = 0xffff0000;
// The upper 16 bits of a mask name device families, one bit each, as given by
// CapabilityMaskOfType. This one lacks 0x20000, so type 5 is not offered the function.
constexpr std::uint32_t kNoCue34 = 0xfffd0000;
constexpr std::uint32_t kRecorder = 0x00040000;
constexpr std::uint32_t kEncoderAll = 0xffff0001;
constexpr std::uint32_t kEncoderNoPh34 = 0xfffd0001;
// Combines 0x80000 (type 6) and 0x200000 (type 8) with the encoder bit.
constexpr std::uint32_t kMicGain = 0x00280001;
constexpr std::uint32_t kInstGain = 0x00080001;
// Combines 0x40000 (type 4) and 0x4000000 (type 28) with the encoder bit. It shares no device bit
// with kMicGain or kInstGain, which lets the table use ids -90 to -95 twice.
constexpr std::uint32_t kMicInstGain = 0x04040001;
// Bit 0 of a function's capability mask marks an encoder function.
constexpr std::uint32_t kEncoderBit = 0x1;
// Devices whose first seven keys are the panel's own keys unless the user assigns them.
constexpr std::uint32_t kPanelKeysMask = 0x2030000;
// Covers type 5 and the types that fall to the default bit. Unlike kPanelKeysMask it leaves out
// types 27 and 29, whose first seven keys keep their default mode.
constexpr std::uint32_t kPanelModesMask = 0x30000;
constexpr std::uint32_t kFirstKeyMuteMask = 0x2020000;
constexpr int kPanelKeys = 7;

constexpr char kGroup[] = "ProgramKeys";
constexpr char kDefaultEncoderKey[] = "ProgramKeyDefEncKnobra";
// Ids of an older numbering of the encoder functions, 40 above today's.
constexpr int kOldEncoderFirst = -59;
constexpr int kOldEncoderLast = -40;
// Ids -59..-40 become -99..-80: a stored -49 turns into -89, Volume Main. The layout ids start at
// -60, just outside the range, and are left alone.
constexpr int kOldEncoderShift = 40;

// Indexed by the default encoder choice and parallel to kEncoderNames, so both must change
// together. Entry 0 is also the fallback for a choice out of range.
constexpr std::int8_t kEncoderIds[kEncoderChoiceCount] = {-89, -80, -81, -82, -83};
constexpr const char* kEncoderNames[kEncoderChoiceCount] = {"Volume Main (def.)", "Volume Phones 1",
                                                            "Volume Phones 2", "Volume Phones 3",
                                                            "Volume Phones 4"};

struct DefaultKeyEntry {
    std::int8_t function;
    std::uint8_t mode;
};
// Indexed by key number: the first twelve entries are the device's own keys, the other sixteen the
// remote unit's. DefaultKey may override the first seven, so code that needs a default should ask
// there and not read this table directly.
constexpr DefaultKeyEntry kDefaultKeyMap[kProgramKeyCount] = {
    {23, KEY_MODE_TOGGLE},  {39, KEY_MODE_PUSH},    {34, KEY_MODE_TOGGLE},  {-30, KEY_MODE_TOGGLE},
    {-10, KEY_MODE_TOGGLE}, {-11, KEY_MODE_TOGGLE}, {36, KEY_MODE_TOGGLE},  {-20, KEY_MODE_TOGGLE},
    {-21, KEY_MODE_TOGGLE}, {-22, KEY_MODE_TOGGLE}, {-23, KEY_MODE_TOGGLE}, {-24, KEY_MODE_TOGGLE},
    {-20, KEY_MODE_TOGGLE}, {-21, KEY_MODE_TOGGLE}, {-22, KEY_MODE_TOGGLE}, {-23, KEY_MODE_TOGGLE},
    {-24, KEY_MODE_TOGGLE}, {-25, KEY_MODE_TOGGLE}, {-26, KEY_MODE_TOGGLE}, {-27, KEY_MODE_TOGGLE},
    {36, KEY_MODE_TOGGLE},  {34, KEY_MODE_TOGGLE},  {-80, KEY_MODE_TOGGLE}, {-81, KEY_MODE_TOGGLE},
    {39, KEY_MODE_PUSH},    {23, KEY_MODE_TOGGLE},  {26, KEY_MODE_TOGGLE},  {-1, KEY_MODE_TOGGLE},
};

// Each result has exactly one bit set, in the range 16 to 26, so testing it against a table mask
// answers yes or no for the device. Types 27 and 29 share a bit and behave alike here. An unknown
// type gets 0x10000, which is included in kAll, so it still has functions to offer.
std::uint32_t CapabilityMaskOfType(int type) {
    switch (type) {
        case 5: return 0x20000;
        case 27:
        case 29: return 0x2000000;
        case 4: return 0x40000;
        case 6: return 0x80000;
        case 7: return 0x100000;
        case 8: return 0x200000;
        case 9: return 0x400000;
        case 10: return 0x800000;
        case 28: return 0x4000000;
        default: return 0x10000;
    }
}

// What a key can hold: a function id is a signed byte. An id the table does not know is kept (a
// key holding it runs nothing), as a newer program's document may name it.
bool FitsKey(int function, int mode) {
    // Checked before the casts to the narrow Key fields. An id of 130, for example, would
    // otherwise wrap round to a different, negative id.
    return function >= -128 && function <= 127 && mode >= KEY_MODE_TOGGLE && mode <= KEY_MODE_PUSH;
}

// The stored form of a key: function id x 256 + mode, negative for the special functions.
int EncodeKey(int function, int mode) {
    // Id 23 in Toggle mode gives 5888; id -30 in Enable mode gives -7680 + 1 = -7679.
    return function * 256 + mode;
}

// Decoded with the remainder taken upwards from the next lower multiple of 256, so that a
// negative id keeps its mode (-7679 is id -30 in Enable mode, not id -29 with mode -255).
void DecodeKey(int code, int* function, int* mode) {
    *function = code >> 8;
    *mode = code & 0xFF;
}

// With no owner the returned lock holds nothing and the caller runs unlocked. The mutex has to be
// recursive because locked methods call each other, as Configure does with LoadDefaultKeyMap. The
// result must be kept in a named variable, since the lock ends with it.
std::unique_lock<std::recursive_mutex> LockOwner(CDevSettings* owner) {
    if (owner == nullptr) return {};
    return std::unique_lock<std::recursive_mutex>(owner->ModelMutex());
}

}  // namespace

// Row order matters. Row 0, No Function, carries every device bit, so available index 0 means
// "none" on each device, and lookups that fail can fall back to 0. The encoder rows come last, so
// the first GetKeyFunctionCount entries of the available list are exactly the non-encoder
// functions. An id may appear twice only if the two masks share no device bit, as with -90 to -95;
// otherwise the id search would find just the first row.
const KeyFunctionDesc KEY_FUNCTION_TABLE[kKeyFunctionCount] = {
    {-1, "No Function", KEY_KIND_SWITCH, 0.0f, 1.0f, kAll},
    {1, "Global Mute", KEY_KIND_SWITCH, 0.0f, 1.0f, kAll},
    {2, "Global Solo", KEY_KIND_SWITCH, 0.0f, 1.0f, kAll},
    {3, "Mute Group 1", KEY_KIND_SWITCH, 0.0f, 1.0f, kAll},
    {4, "Mute Group 2", KEY_KIND_SWITCH, 0.0f, 1.0f, kAll},
    {5, "Mute Group 3", KEY_KIND_SWITCH, 0.0f, 1.0f, kAll},
    {6, "Mute Group 4", KEY_KIND_SWITCH, 0.0f, 1.0f, kAll},
    {7, "Solo Group 1", KEY_KIND_SWITCH, 0.0f, 1.0f, kAll},
    {8, "Solo Group 2", KEY_KIND_SWITCH, 0.0f, 1.0f, kAll},
    {9, "Solo Group 3", KEY_KIND_SWITCH, 0.0f, 1.0f, kAll},
    {10, "Solo Group 4", KEY_KIND_SWITCH, 0.0f, 1.0f, kAll},
    {11, "Fader Group 1", KEY_KIND_SWITCH, 0.0f, 1.0f, kAll},
    {12, "Fader Group 2", KEY_KIND_SWITCH, 0.0f, 1.0f, kAll},
    {13, "Fader Group 3", KEY_KIND_SWITCH, 0.0f, 1.0f, kAll},
    {14, "Fader Group 4", KEY_KIND_SWITCH, 0.0f, 1.0f, kAll},
    {16, "Link Main AB", KEY_KIND_SWITCH, 0.0f, 1.0f, kAll},
    {23, "Speaker B Select", KEY_KIND_SWITCH, 0.0f, 1.0f, kAll},
    {26, "DIM (Main Out)", KEY_KIND_SWITCH, 0.0f, 1.0f, kAll},
    {-30, "Mute (Main Out)", KEY_KIND_SWITCH, 0.0f, 1.0f, kAll},
    {32, "Mute FX (Main Out)", KEY_KIND_SWITCH, 0.0f, 1.0f, kAll},
    {34, "Mono (Main Out)", KEY_KIND_SWITCH, 0.0f, 1.0f, kAll},
    {39, "Talkback", KEY_KIND_SWITCH, 0.0f, 1.0f, kAll},
    {36, "External Input", KEY_KIND_SWITCH, 0.0f, 1.0f, kAll},
    {44, "Reverb", KEY_KIND_SWITCH, 0.0f, 1.0f, kAll},
    {58, "Echo", KEY_KIND_SWITCH, 0.0f, 1.0f, kAll},
    {-10, "Cue Phones 1", KEY_KIND_TOGGLE_ONLY, 0.0f, 1.0f, kAll},
    {-11, "Cue Phones 2", KEY_KIND_TOGGLE_ONLY, 0.0f, 1.0f, kAll},
    {-12, "Cue Phones 3", KEY_KIND_TOGGLE_ONLY, 0.0f, 1.0f, kNoCue34},
    {-13, "Cue Phones 4", KEY_KIND_TOGGLE_ONLY, 0.0f, 1.0f, kNoCue34},
    {-20, "Snapshot 1", KEY_KIND_RECALL, 0.0f, 1.0f, kAll},
    {-21, "Snapshot 2", KEY_KIND_RECALL, 0.0f, 1.0f, kAll},
    {-22, "Snapshot 3", KEY_KIND_RECALL, 0.0f, 1.0f, kAll},
    {-23, "Snapshot 4", KEY_KIND_RECALL, 0.0f, 1.0f, kAll},
    {-24, "Snapshot 5", KEY_KIND_RECALL, 0.0f, 1.0f, kAll},
    {-25, "Snapshot 6", KEY_KIND_RECALL, 0.0f, 1.0f, kAll},
    {-26, "Snapshot 7", KEY_KIND_RECALL, 0.0f, 1.0f, kAll},
    {-27, "Snapshot 8", KEY_KIND_RECALL, 0.0f, 1.0f, kAll},
    {-60, "Layout Preset 1", KEY_KIND_RECALL, 0.0f, 1.0f, kNoCue34},
    {-61, "Layout Preset 2", KEY_KIND_RECALL, 0.0f, 1.0f, kNoCue34},
    {-62, "Layout Preset 3", KEY_KIND_RECALL, 0.0f, 1.0f, kNoCue34},
    {-63, "Layout Preset 4", KEY_KIND_RECALL, 0.0f, 1.0f, kNoCue34},
    {-64, "Layout Preset 5", KEY_KIND_RECALL, 0.0f, 1.0f, kNoCue34},
    {-65, "Layout Preset 6", KEY_KIND_RECALL, 0.0f, 1.0f, kNoCue34},
    {-31, "Record Start", KEY_KIND_TOGGLE_ONLY, 0.0f, 1.0f, kRecorder},
    {-32, "Play Start/Pause", KEY_KIND_TOGGLE_ONLY, 0.0f, 1.0f, kRecorder},
    {-33, "Record/Play Stop", KEY_KIND_TOGGLE_ONLY, 0.0f, 1.0f, kRecorder},
    {-89, "Volume Main", KEY_KIND_ENCODER, 0.0f, 1.0f, kEncoderAll},
    {-80, "Volume Phones 1", KEY_KIND_ENCODER, 0.0f, 1.0f, kEncoderAll},
    {-81, "Volume Phones 2", KEY_KIND_ENCODER, 0.0f, 1.0f, kEncoderAll},
    {-82, "Volume Phones 3", KEY_KIND_ENCODER, 0.0f, 1.0f, kEncoderNoPh34},
    {-83, "Volume Phones 4", KEY_KIND_ENCODER, 0.0f, 1.0f, kEncoderNoPh34},
    {-90, "Mic Gain 1", KEY_KIND_ENCODER, 0.0f, 1.0f, kMicGain},
    {-91, "Mic Gain 2", KEY_KIND_ENCODER, 0.0f, 1.0f, kMicGain},
    {-94, "Mic Gain 1+2", KEY_KIND_ENCODER, 0.0f, 1.0f, kMicGain},
    {-92, "Inst. Gain 3", KEY_KIND_ENCODER, 0.0f, 1.0f, kInstGain},
    {-93, "Inst. Gain 4", KEY_KIND_ENCODER, 0.0f, 1.0f, kInstGain},
    {-95, "Inst. Gain 3+4", KEY_KIND_ENCODER, 0.0f, 1.0f, kInstGain},
    {-90, "Mic/Inst. Gain 9", KEY_KIND_ENCODER, 0.0f, 1.0f, kMicInstGain},
    {-91, "Mic/Inst. Gain 10", KEY_KIND_ENCODER, 0.0f, 1.0f, kMicInstGain},
    {-94, "Mic/Inst. Gain 9+10", KEY_KIND_ENCODER, 0.0f, 1.0f, kMicInstGain},
    {-92, "Mic/Inst. Gain 11", KEY_KIND_ENCODER, 0.0f, 1.0f, kMicInstGain},
    {-93, "Mic/Inst. Gain 12", KEY_KIND_ENCODER, 0.0f, 1.0f, kMicInstGain},
    {-95, "Mic/Inst. Gain 11+12", KEY_KIND_ENCODER, 0.0f, 1.0f, kMicInstGain},
};

// Until Configure runs there is no owner and the available list is empty, so no key has a function
// it could run.
CProgramKeys::CProgramKeys() = default;

// May be called again: the keys return to their defaults and the list is rebuilt from empty. The
// lock is taken on the new owner, before owner_ is replaced.
void CProgramKeys::Configure(CDevSettings* owner, int deviceType) {
    auto lock = LockOwner(owner);
    owner_ = owner;
    deviceType_ = deviceType;
    capabilityMask_ = CapabilityMaskOfType(deviceType);
    // Needs capabilityMask_ set first, because DefaultKey picks the panel overrides from it.
    LoadDefaultKeyMap(-1);
    availableCount_ = 0;
    keyFunctionCount_ = 0;
    for (int row = 0; row < kKeyFunctionCount; ++row) {
        const std::uint32_t mask = KEY_FUNCTION_TABLE[row].CapabilityMask;
        // One shared bit is enough. On type 5 the rows of Cue Phones 3 and 4 drop out, so Snapshot
        // 1 is table row 29 but available index 27.
        if ((mask & capabilityMask_) == 0) continue;
        available_[static_cast<std::size_t>(availableCount_++)] = static_cast<std::uint8_t>(row);
        // Type 5 ends with 38 available functions, of which 35 are for keys and 3 for the encoder.
        if ((mask & kEncoderBit) == 0) ++keyFunctionCount_;
    }
}

// Does not check key: callers must pass 0..27.
void CProgramKeys::DefaultKey(int key, int* function, int* mode) const {
    const DefaultKeyEntry& e = kDefaultKeyMap[key];
    *function = e.function;
    *mode = e.mode;
    // Key 1 defaults to id 39 in Push mode. On type 5 it becomes no function in Toggle mode, on
    // type 27 no function but still Push, and on type 4 it stays as listed. Keys from 7 up are
    // untouched.
    if (key < kPanelKeys && (capabilityMask_ & kPanelKeysMask) != 0) *function = kNoKeyFunction;
    if (key < kPanelKeys && (capabilityMask_ & kPanelModesMask) != 0) *mode = KEY_MODE_TOGGLE;
}

// Overwrites the user's assignments in the chosen range.
void CProgramKeys::LoadDefaultKeyMap(int which) {
    auto lock = LockOwner(owner_);
    // Only 1 moves the start to key 12 and only 0 moves the end to key 12, so another value, such
    // as the -1 from Configure, covers all 28.
    const int first = which == 1 ? kDeviceKeyCount : 0;
    const int end = which == 0 ? kDeviceKeyCount : kProgramKeyCount;
    for (int k = first; k < end; ++k) {
        int function = 0;
        int mode = 0;
        DefaultKey(k, &function, &mode);
        keys_[static_cast<std::size_t>(k)] =
            Key{static_cast<std::int8_t>(function), static_cast<std::uint8_t>(mode)};
    }
}

// Writes every key, including those still at their default. Returns 0 without a document.
int CProgramKeys::Save(CXmlSettingsDoc* doc, const char* section) {
    if (doc == nullptr) return 0;
    auto lock = LockOwner(owner_);
    char key[24];
    int ok = 1;
    for (int k = 0; k < kProgramKeyCount; ++k) {
        std::snprintf(key, sizeof(key), "ProgramKey%02i", k);
        const Key& held = keys_[static_cast<std::size_t>(k)];
        // A failed write clears ok but does not stop the loop, so the remaining keys are still
        // written.
        ok &= doc->SetInt(section, kGroup, key, EncodeKey(held.function, held.mode));
    }
    // The device group's choice is the one stored; the remote group's is not part of the document.
    ok &= doc->SetInt(section, kGroup, kDefaultEncoderKey, defaultEncoders_[kGroupDevice]);
    return ok;
}

// A key the document holds in a form no key can take (an id beyond a signed byte, a mode beyond
// Push) keeps its current assignment.
void CProgramKeys::Load(CXmlSettingsDoc* doc, const char* section) {
    if (doc == nullptr) return;
    auto lock = LockOwner(owner_);
    char key[24];
    for (int k = 0; k < kProgramKeyCount; ++k) {
        std::snprintf(key, sizeof(key), "ProgramKey%02i", k);
        Key& held = keys_[static_cast<std::size_t>(k)];
        // The current assignment is passed in encoded form as the fallback value, which decodes
        // back to the same key.
        const int code = doc->GetInt(section, kGroup, key, EncodeKey(held.function, held.mode));
        int function = 0;
        int mode = 0;
        DecodeKey(code, &function, &mode);
        // Runs before the key is stored, so keys hold today's ids only. A stored -12544 decodes to
        // id -49, mode 0, and is kept as -89.
        if (function >= kOldEncoderFirst && function <= kOldEncoderLast)
            function -= kOldEncoderShift;
        // Code 5892 is id 23 with mode 4, beyond Push, so that key is skipped while the others
        // still load.
        if (!FitsKey(function, mode)) continue;
        held = Key{static_cast<std::int8_t>(function), static_cast<std::uint8_t>(mode)};
    }
    const int encoder =
        doc->GetInt(section, kGroup, kDefaultEncoderKey, defaultEncoders_[kGroupDevice]);
    // A choice outside 0..4 leaves the current one, which keeps the value usable as an index into
    // kEncoderIds.
    if (encoder >= 0 && encoder < kEncoderChoiceCount) defaultEncoders_[kGroupDevice] = encoder;
}

// ---------------------------------------------------------------------------------------------
// The functions the device offers

int CProgramKeys::AvailableRowOf(int functionId) const {
    // Searching the available list instead of the whole table picks the right row for an id listed
    // twice, and makes functions of other devices come out as -1. ExecuteKey relies on that to
    // ignore them.
    for (int i = 0; i < availableCount_; ++i) {
        const int row = available_[static_cast<std::size_t>(i)];
        if (KEY_FUNCTION_TABLE[row].FunctionId == functionId) return row;
    }
    return -1;
}

// Gives the position in the available list, the numbering SetKeyFunction accepts, where
// AvailableRowOf gives the table row. The two differ as soon as the device skips a row.
int CProgramKeys::AvailableIndexOf(int functionId) const {
    for (int i = 0; i < availableCount_; ++i) {
        if (KEY_FUNCTION_TABLE[available_[static_cast<std::size_t>(i)]].FunctionId == functionId)
            return i;
    }
    return -1;
}

int CProgramKeys::GetAvailableCount() {
    auto lock = LockOwner(owner_);
    return availableCount_;
}

int CProgramKeys::GetKeyFunctionCount() {
    auto lock = LockOwner(owner_);
    return keyFunctionCount_;
}

// Returns 0 and leaves out untouched when the index is not in the list.
int CProgramKeys::GetFunctionName(int availableIndex, char* out, std::size_t size) {
    auto lock = LockOwner(owner_);
    if (availableIndex < 0 || availableIndex >= availableCount_) return 0;
    sv::CopyText(out, size,
                 KEY_FUNCTION_TABLE[available_[static_cast<std::size_t>(availableIndex)]].Name);
    return 1;
}

// An index out of range gives 0, the same value as KEY_KIND_SWITCH.
int CProgramKeys::GetFunctionKind(int availableIndex) {
    auto lock = LockOwner(owner_);
    if (availableIndex < 0 || availableIndex >= availableCount_) return 0;
    return KEY_FUNCTION_TABLE[available_[static_cast<std::size_t>(availableIndex)]].Kind;
}

// The index is an encoder choice 0..4, not an available index. Only constants are read, so no lock
// is needed.
int CProgramKeys::GetEncoderFunctionName(int index, char* out, std::size_t size) {
    if (index < 0 || index >= kEncoderChoiceCount) return 0;
    sv::CopyText(out, size, kEncoderNames[index]);
    return 1;
}

// Reads and writes in one call: a value outside 0..4, such as -1, changes nothing and returns the
// current choice. An invalid group returns 0, which is also a valid choice.
int CProgramKeys::DefaultEncoder(int group, int value) {
    if (group != kGroupDevice && group != kGroupRemote) return 0;
    auto lock = LockOwner(owner_);
    int& choice = defaultEncoders_[static_cast<std::size_t>(group)];
    if (value >= 0 && value < kEncoderChoiceCount) choice = value;
    return choice;
}

// ---------------------------------------------------------------------------------------------
// The assignment

int CProgramKeys::IsFirstKeyGlobalMute() {
    // Can be 1 only on types 5, 27 and 29.
    auto lock = LockOwner(owner_);
    return (capabilityMask_ & kFirstKeyMuteMask) != 0 && keys_[0].function == GP_MUTE_GLOBAL ? 1
                                                                                             : 0;
}

// Counts a key as assigned even if its id is unknown to this device. For such a key
// GetKeyFunctionIndex returns 0, the No Function entry.
int CProgramKeys::IsKeyAssigned(int key) {
    if (key < 0 || key >= kProgramKeyCount) return 0;
    auto lock = LockOwner(owner_);
    return keys_[static_cast<std::size_t>(key)].function != kNoKeyFunction ? 1 : 0;
}

int CProgramKeys::GetKeyFunctionId(int key) {
    if (key < 0 || key >= kProgramKeyCount) return kNoKeyFunction;
    auto lock = LockOwner(owner_);
    return keys_[static_cast<std::size_t>(key)].function;
}

int CProgramKeys::GetKeyFunctionIndex(int key) {
    if (key < 0 || key >= kProgramKeyCount) return 0;
    auto lock = LockOwner(owner_);
    const int index = AvailableIndexOf(keys_[static_cast<std::size_t>(key)].function);
    return index >= 0 ? index : 0;
}

int CProgramKeys::GetKeyMode(int key) {
    if (key < 0 || key >= kProgramKeyCount) return 0;
    auto lock = LockOwner(owner_);
    return keys_[static_cast<std::size_t>(key)].mode;
}

int CProgramKeys::GetDefaultFunctionIndex(int key) {
    if (key < 0 || key >= kProgramKeyCount) return 0;
    auto lock = LockOwner(owner_);
    int function = 0;
    int mode = 0;
    DefaultKey(key, &function, &mode);
    // The default may be a function this device does not offer; index 0, No Function, then stands
    // in for it.
    const int index = AvailableIndexOf(function);
    return index >= 0 ? index : 0;
}

int CProgramKeys::GetDefaultMode(int key) {
    if (key < 0 || key >= kProgramKeyCount) return 0;
    auto lock = LockOwner(owner_);
    int function = 0;
    int mode = 0;
    DefaultKey(key, &function, &mode);
    return mode;
}

// Takes an available index, not a function id. Invalid keys or indices are ignored.
void CProgramKeys::SetKeyFunction(int key, int availableIndex) {
    if (key < 0 || key >= kProgramKeyCount) return;
    auto lock = LockOwner(owner_);
    // Checked under the lock, since Configure can change the list's length.
    if (availableIndex < 0 || availableIndex >= availableCount_) return;
    const KeyFunctionDesc& f =
        KEY_FUNCTION_TABLE[available_[static_cast<std::size_t>(availableIndex)]];
    Key& held = keys_[static_cast<std::size_t>(key)];
    // Choosing the same function again leaves the mode and changed_ as they are.
    if (held.function == f.FunctionId) return;
    // A key that chose what the encoder turns hands the encoder on to its new function, or back
    // to the default.
    if (held.function <= kEncoderFunctionFirst) {
        // A remote key going from -80 to -89 sets the remote group's target to -89. Going to a
        // switch function sets 0, which OnEncoder reads as "use the default choice".
        encoderTargets_[static_cast<std::size_t>(GroupOfKey(key))] =
            f.FunctionId <= kEncoderFunctionFirst ? f.FunctionId : 0;
    }
    held.function = f.FunctionId;
    changed_ = 1;
    // Toggle-only, recall and encoder functions act on a press. In Push mode ExecuteKey would run
    // them on the release too, so a cue would be switched on and straight off again.
    if (f.Kind > KEY_KIND_SWITCH) held.mode = KEY_MODE_TOGGLE;
}

void CProgramKeys::SetKeyMode(int key, int mode) {
    if (key < 0 || key >= kProgramKeyCount || mode < KEY_MODE_TOGGLE || mode > KEY_MODE_PUSH)
        return;
    auto lock = LockOwner(owner_);
    Key& held = keys_[static_cast<std::size_t>(key)];
    // Only a real change raises changed_.
    if (held.mode == mode) return;
    held.mode = static_cast<std::uint8_t>(mode);
    changed_ = 1;
}

// 0 means no key has picked a target and the group's default choice applies; otherwise it is an
// encoder function id.
int CProgramKeys::GetEncoderTarget(int group) {
    if (group != kGroupDevice && group != kGroupRemote) return 0;
    auto lock = LockOwner(owner_);
    return encoderTargets_[static_cast<std::size_t>(group)];
}

int CProgramKeys::GetLedWord(int group) {
    if (group != kGroupDevice && group != kGroupRemote) return 0;
    auto lock = LockOwner(owner_);
    return ledWords_[static_cast<std::size_t>(group)];
}

// Raised by assignments, key actions and changed key reports, and cleared by UpdateKeyLeds.
int CProgramKeys::IsChanged() {
    auto lock = LockOwner(owner_);
    return changed_;
}

int CProgramKeys::GetLedCountdown() {
    auto lock = LockOwner(owner_);
    return ledCountdown_;
}

// While this is above 0, key and encoder reports from source 3 are ignored.
int CProgramKeys::GetStartupGuard() {
    auto lock = LockOwner(owner_);
    return startupGuard_;
}

int CProgramKeys::EncoderFunctionOfChoice(int choice) {
    // Always yields a usable id: a choice outside 0..4 gives -89, Volume Main.
    return choice >= 0 && choice < kEncoderChoiceCount ? kEncoderIds[choice] : kEncoderIds[0];
}
