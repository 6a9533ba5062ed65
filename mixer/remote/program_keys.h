#pragma once
// CProgramKeys: the freely assignable keys and the rotary encoder of a device, on the device
// itself (keys 0..11) and on the small USB remote-control unit (keys 12..27). It holds which of
// the fixed key functions each key runs and in which mode, runs a key when the device reports it,
// turns encoder counts into level and gain changes, and computes the LED words the model groups
// send back to the device.
//
// One object per device model (a member of CDevSettings). Every change of the mixer goes through
// the owner's SetParamByAddress with client 0, so a key acts exactly as the same change made in
// a window. Threads: the model groups call it from the device tick, the key page and the window's
// key handler from the GUI thread; each operation takes the owner's (recursive) lock.

#include <array>
#include <cstddef>
#include <cstdint>

class CDevSettings;
class CXmlSettingsDoc;

// One row of the fixed table of key functions.
struct KeyFunctionDesc {
    // Above 0: the index of a global parameter; 0 or below: a special function.
    std::int8_t FunctionId;
    char Name[100];
    std::uint8_t Kind;  // KEY_KIND_*
    float OffValue;
    float OnValue;
    // The devices that offer the function; bit 0 marks an encoder function.
    std::uint32_t CapabilityMask;
};

enum KeyFunctionKind : std::uint8_t {
    KEY_KIND_SWITCH = 0,
    KEY_KIND_TOGGLE_ONLY = 1,
    KEY_KIND_RECALL = 2,
    KEY_KIND_ENCODER = 3,
};

enum KeyMode : std::uint8_t {
    KEY_MODE_TOGGLE = 0,   // each press switches between the off and on value
    KEY_MODE_ENABLE = 1,   // a press sets the on value
    KEY_MODE_DISABLE = 2,  // a press sets the off value
    KEY_MODE_PUSH = 3,     // on while pressed, off when released
};

inline constexpr int kKeyFunctionCount = 63;
inline constexpr int kProgramKeyCount = 28;
inline constexpr int kDeviceKeyCount = 12;  // keys 0..11; the remote unit's are 12..27
inline constexpr int kEncoderChoiceCount = 5;
inline constexpr std::int8_t kNoKeyFunction = -1;
// Function ids from here down are encoder functions (what the encoder turns).
inline constexpr int kEncoderFunctionFirst = -80;

extern const KeyFunctionDesc KEY_FUNCTION_TABLE[kKeyFunctionCount];

class CProgramKeys {
public:
    // Key groups: the device's keys and encoder, the remote unit's.
    static constexpr int kGroupDevice = 0;
    static constexpr int kGroupRemote = 1;
    // Reports of the device's own keys (sources 0, 1) and of the remote unit (2, 3).
    static constexpr int kStartupGuardReports = 10;

    CProgramKeys();
    CProgramKeys(const CProgramKeys&) = delete;
    CProgramKeys& operator=(const CProgramKeys&) = delete;

    // Binds the keys to their model and device type: capability mask, the default key map and
    // the list of functions the device offers.
    void Configure(CDevSettings* owner, int deviceType);
    // which 0: keys 0..11, 1: keys 12..27, anything else: all keys.
    void LoadDefaultKeyMap(int which);

    // Group "ProgramKeys" of a device-state section.
    int Save(CXmlSettingsDoc* doc, const char* section);
    void Load(CXmlSettingsDoc* doc, const char* section);

    // The functions this device offers ("available" list, table order).
    int GetAvailableCount();
    int GetKeyFunctionCount();  // those of them that are not encoder functions
    int GetFunctionName(int availableIndex, char* out, std::size_t size);
    int GetFunctionKind(int availableIndex);
    static int GetEncoderFunctionName(int index, char* out, std::size_t size);
    // The group's default encoder choice (0..4), set first when value is 0..4.
    int DefaultEncoder(int group, int value);

    int IsFirstKeyGlobalMute();
    int IsKeyAssigned(int key);
    int GetKeyFunctionIndex(int key);
    int GetKeyMode(int key);
    int GetDefaultFunctionIndex(int key);
    int GetDefaultMode(int key);
    void SetKeyFunction(int key, int availableIndex);
    void SetKeyMode(int key, int mode);

    // A report of key states: bit 0 is the group's first key; count keys are looked at.
    void OnKeyBits(std::uint32_t bits, int source, int count);
    // The remote unit's report word through the device: source, 7 keys, encoder counts.
    void OnRemoteReport(int word);
    void OnEncoder(int delta, int source);
    // Runs the key's function; 1 when it acted.
    int ExecuteKey(int key, int pressed);
    // The LED word of a group (source 0/1 the device, 2/3 the remote unit) over count keys.
    int UpdateKeyLeds(int source, int count);

    // What the model groups and tests read.
    int GetKeyFunctionId(int key);
    int GetEncoderTarget(int group);
    int GetLedWord(int group);
    int IsChanged();
    int GetLedCountdown();
    int GetStartupGuard();
    std::uint32_t GetCapabilityMask() const { return capabilityMask_; }

private:
    struct Key {
        std::int8_t function = kNoKeyFunction;
        std::uint8_t mode = KEY_MODE_TOGGLE;
    };

    // The table row of a function id on this device, -1 when the device does not offer it.
    int AvailableRowOf(int functionId) const;
    int AvailableIndexOf(int functionId) const;
    static int EncoderFunctionOfChoice(int choice);
    static int GroupOfKey(int key) { return key < kDeviceKeyCount ? kGroupDevice : kGroupRemote; }
    void DefaultKey(int key, int* function, int* mode) const;
    float ReadGlobal(int param);
    void WriteGlobal(int param, float value);
    void RunGlobalFunction(const KeyFunctionDesc& f, int mode, int pressed);
    void ToggleCue(int phones);
    void ToggleMainMute();
    int KeyLed(int key, int group);
    void MoveVolume(int function, int delta);
    void MoveGain(int function, int delta);
    void MoveInputGain(int input, int delta, float step, float jump, float maximum);

    CDevSettings* owner_ = nullptr;
    int deviceType_ = 0;
    std::uint32_t capabilityMask_ = 0;
    std::array<Key, kProgramKeyCount> keys_{};
    std::array<int, 2> previousBits_{-1, -1};
    std::array<std::uint16_t, 2> ledWords_{};
    std::array<int, 2> encoderTargets_{};
    int changed_ = 0;
    int ledCountdown_ = 10;
    int keyFunctionCount_ = 0;
    int availableCount_ = 0;
    std::array<std::uint8_t, kKeyFunctionCount> available_{};
    int startupGuard_ = 1;
    std::array<int, 2> defaultEncoders_{};
};
