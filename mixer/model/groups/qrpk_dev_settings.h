#pragma once
// CQRPKDevSettings: the model group of the compact USB models, device types 3 (Brisanta QR),
// 5 (Pocketra), 27 (Pocketra Pro) and 29 (Lumbrix Pro). It turns the engine's gains into gain
// words, keeps the device's equaliser in the few DSP slots the device has, routes the host-side
// reverb and echo through the FX bus pair, turns the model's input, monitor and effect settings
// into command words, follows what the front panel reports (keys, volume knob, encoder, input
// gains), and on type 29 maps every crosspoint onto the device's limited pool of mixer nodes.
//
// Threads: the engine's hand-over (SetMatrixGain, FlushToDevice, InvalidateMixCache) and the
// device events run on the device tick; InitDevice on the GUI thread or the tick. All of them
// run under the model's lock, which is what keeps the shadows, the slot table and the node pool
// consistent. The text operations for the window take the lock themselves.

#include <array>
#include <cstdint>
#include <memory>

#include "model/dev_settings.h"
#include "model/groups/node_pool.h"

// Feature bits and masks of the group (set by InitTypeDefaults).
inline constexpr std::uint32_t kQrpkFlagQR = 0x10000;        // type 3
inline constexpr std::uint32_t kQrpkFlagPocketra = 0x20000;  // type 5: front panel in status
inline constexpr std::uint32_t kQrpkFlagPro = 0x2000000;     // type 27
inline constexpr std::uint32_t kQrpkFlagNodes = 0x8000000;   // type 29: node mixer
// Types 5, 27, 29: equaliser in DSP slots, host-side effects bus, input controls as words.
inline constexpr std::uint32_t kQrpkMaskDsp = 0xA020000;
// Types 27, 29: front-panel keys, volume encoder, inputs 3 and 4 with level words.
inline constexpr std::uint32_t kQrpkMaskPanel = 0xA000000;
// The global "Last State PK": the Pocketra's monitor selection as its status reports it.
inline constexpr int kGlobalLastStatePK = 29;

class CQRPKDevSettings : public CDevSettings {
public:
    // The gain shadow of the crosspoints: two source kinds x 20 channels x 20 outputs.
    static constexpr int kShadowChannels = 20;
    static constexpr int kOutputCacheSize = 200;
    static constexpr std::int32_t kUnsentWord = 0x7F7F7F7F;
    // DSP slots of the equaliser: the table has 22 entries; the speed decides how many exist.
    static constexpr int kEqSlotTable = 22;
    static constexpr int kEqWords = 16;
    // Type 29's node pool: a cell holds a node, kNodeWanted (none was free) or kNoNode.
    static constexpr std::uint16_t kNodeWanted = CNodePool::kNodeWanted;
    static constexpr std::uint16_t kNoNode = CNodePool::kNoNode;
    static constexpr int kWarningTextMax = 64;

    CQRPKDevSettings();
    ~CQRPKDevSettings() override;

    // ---- Overridden operations ----
    void InitDevice() override;
    int GetFirmwareVersion() override;
    // Five lines, each ended by LF: device name, empty, the node count on type 29, two empty.
    int GetInfoText(char* buf, int size) override;
    void SaveDeviceXml(CXmlSettingsDoc* doc, const char* section, int flag) override;
    void LoadDeviceXml(CXmlSettingsDoc* doc, const char* section, int flag) override;
    // out: room for kWarningTextMax characters.
    int GetWarningText(char* out) override;
    void InvalidateMixCache() override;
    void FlushToDevice(int fullPass, std::uint32_t muteMask) override;
    void PollDeviceEvents() override;
    int SetMatrixGain(int channel, int kind, int output, float gain, float level,
                      float pan) override;
    void FlushPendingBlocks() override;
    int InitTypeDefaults(int deviceType, int flag) override;

    // ---- The group's own operations ----
    // Switches every DSP slot that no channel owns off.
    void ResendAllBlocks();
    // Releases the nodes the current speed or the active channel ranges no longer allow; 0 when
    // a release failed (the walk stops there).
    int RebuildNodes();
    // Type 29's gain write through the node pool.
    int SetNodeGain(int channel, int kind, int output, float gain);
    // The equaliser block of one channel (kind 0 input, 2 output) from records (its 50 channel
    // records; the cued output's for the monitor pair). 1 when settled, 0 without a device.
    int BuildEqBlock(int channel, int kind, SettingRecord* records);
    // The first channel beyond the active range of a section.
    int GetSectionLimit(int section);

    // ---- What views and tests read ----
    int FxBusPair() const { return fxBusPair_; }
    int UsedNodes() const { return nodes_ ? nodes_->Used() : 0; }
    int NodeLimit() const { return nodes_ ? nodes_->Limit() : 0; }
    // The node of a crosspoint cell, or kNodeWanted / kNoNode; kNoNode outside the map.
    int NodeOfCell(int channel, int kind, int output) const;
    // The key of the channel owning DSP slot i, 0 when free.
    std::uint32_t EqSlotOwner(int i) const;
    // 1 while the channel wants the equaliser and has no DSP slot.
    int HasNoEqSlot(int channel, int kind) const;
    int DspWarningState() const { return dspWarning_; }
    int EqSlotCapacity() const;
    int EncoderOutput() const { return encoderOutput_; }
    int OutputToggle(int pair) const;

private:
    bool Has(std::uint32_t mask) const { return (GetFeatureFlags() & mask) != 0; }
    // The device client's change flag of a record: what is still to be sent.
    static bool IsDeviceChanged(const SettingRecord* r) {
        return r != nullptr &&
               (r->Changed.load(std::memory_order_acquire) & (1u << kDeviceSlot)) != 0;
    }
    static void MarkForDevice(SettingRecord* r) {
        if (r != nullptr) r->Changed.fetch_or(1u << kDeviceSlot, std::memory_order_acq_rel);
    }
    static void ClearDeviceChange(SettingRecord* r) {
        if (r != nullptr) r->Changed.fetch_and(~(1u << kDeviceSlot), std::memory_order_acq_rel);
    }
    int NodeLimitForSpeed() const;
    void ResetNodePool();
    bool NodeAllowed(int channel, int kind, int output);
    int WriteOutputGain(int channel, int output, int word);

    // Flush steps (qrpk_dev_settings.cpp).
    void QueueWordIfChanged(SettingRecord* record, std::uint32_t word);
    void FlushQRInputs();
    void FlushDspInputs();
    void FlushNodeLoopback();
    void FlushOutputEqualisers();
    void FlushGlobals();
    void FlushSpeakerB();
    void FlushEncoderAndLeds();
    void FlushFxBus(std::uint32_t muteMask);
    void FlushFxReturns();
    void FlushEffectGlobals();
    void SendFxBusGain(int channel, int kind, float left, float right);

    // Equaliser slots and blocks (qrpk_eq_blocks.cpp).
    bool ChannelHasEq(int channel, int kind);
    std::uint32_t EqKey(int channel, int kind) const;
    void ComputeEqBlock(SettingRecord* records, std::uint32_t header, std::int32_t* block);
    void SendEqBlock(const std::int32_t* block);
    void SendEmptyBlock(std::uint32_t header);
    void StoreEqResult(int channel, int kind, int noSlot);
    void UpdateDspLoad();

    // Device events (qrpk_device_events.cpp).
    void OnQRBlock(const int* block);
    void OnDspBlock(const int* block);
    void OnPocketraStatus(int status);
    void OnPanelStatus(int status);
    void OnPanelKeys(int status, int previous);
    void OnEncoderKey(int status);
    void DeselectEncoder();
    void MoveEncoderLevel(int counts);
    void FollowSelectedPair(int pair);
    void StoreMainLevelAsRecall();
    void ApplyInputGains(const int* gains);
    // The value field of input 1..4's gain word, and a reported field back into dB.
    int EncodeInputGain(int input, float gain) const;
    float DecodeInputGain(int input, int reported) const;
    bool IsOutputMuted(int output) const;
    void SetOwnLevel(int output, float levelDb, float balance, bool withBalance);
    void ToggleDim();
    // A global from the device: not while the user is changing the model.
    void SetGlobalByDevice(int param, float value);
    void SetParamByAddressGlobal(int param, float value);

    // The program keys: the panel's keys 1..3 and their LEDs (keys 1 and 2).
    int ProgramKeyLeds() { return GetProgramKeys().UpdateKeyLeds(1, 4); }
    int KeyHasProgramFunction(int key) { return GetProgramKeys().IsKeyAssigned(key); }
    int RunProgramKey(int key, int pressed) { return GetProgramKeys().ExecuteKey(key, pressed); }
    int IsFirstKeyGlobalMute() { return GetProgramKeys().IsFirstKeyGlobalMute(); }
    // Call point of a unit not built yet: the suspend state of the system.
    bool IsSystemSuspended() const { return false; }

    int fxBusPair_ = -1;
    int writeHoldOff_ = 0;
    // The last two knob levels the device reported (dB); far away after InitDevice, so that the
    // next report applies.
    std::array<float, 2> knobMemory_{100.0f, 100.0f};
    std::array<std::array<std::array<std::int32_t, kShadowChannels>, kShadowChannels>, 2>
        gainShadow_{};
    std::array<std::int32_t, kOutputCacheSize> outputCache_{};
    std::array<std::uint32_t, kEqSlotTable> eqSlots_{};
    int resendAllBlocks_ = 0;
    int dspWarning_ = 0;
    // Per input (row 0) and output (row 1): 1 while the channel wants a slot and has none.
    std::array<std::array<std::uint8_t, kMaxChannels>, 2> eqNoSlot_{};
    // Front panel.
    int lastStatus_ = 0;
    bool statusSeen_ = false;
    std::array<int, 2> keyHold_{};  // key 3, key 1
    int encoderOutput_ = -1;
    std::array<int, 3> outputToggle_{};
    int keyLeds_ = 0xFF;
    std::array<int, 2> encoderLevels_{};  // whole dB last sent per encoder channel
    std::unique_ptr<CNodePool> nodes_;
};
