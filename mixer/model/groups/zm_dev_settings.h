#pragma once
// CZMDevSettings: the model group of the node-mixer devices, device types 7 (ZNTXe MADI VX),
// 8 (Lumbrix KT) and 9 (Lumbrix USB). Their hardware mixes through a pool of mixer nodes, one
// per routed crosspoint, smaller than the matrix. Types 7 and 8 also carry a DSP whose channel,
// effect and control-room settings are register words in the device's command queue. Type 8
// keeps a mix of its own across connections: it shows the model's mix on its display through a
// ring of pending display writes, and when it connects the group compares its state with the
// model's and lets the user choose which side wins.
//
// Threads: the engine's hand-over (SetMatrixGain, FlushToDevice, InvalidateMixCache) and the
// device events run on the device tick; InitDevice on the GUI thread or the tick. All of them
// run under the model's lock, which keeps the node pool, the ring and the read-back state
// consistent. The text operations for the window take the lock themselves.

#include <array>
#include <cstdint>
#include <memory>

#include "device/families/usb3/usb3_words.h"
#include "model/dev_settings.h"
#include "model/groups/dsp_question.h"
#include "model/groups/node_pool.h"

// Feature bits of the group (set by InitTypeDefaults).
inline constexpr std::uint32_t kZmFlagMadiVx = 0x100000;  // type 7
inline constexpr std::uint32_t kZmFlagKT = 0x200000;      // type 8
inline constexpr std::uint32_t kZmFlagUsb = 0x400000;     // type 9

// The command words of the connection dialogue, as the device side defines them (the low halves
// are request codes the device checks before it acts on the word).
inline constexpr std::uint32_t kZmKeepModelWord = sv::kUsb3KeepModelWord;
inline constexpr std::uint32_t kZmSettingsReportWord = sv::kUsb3SettingsReportWord;
inline constexpr std::uint32_t kZmMixReportWord = sv::kUsb3MixReportWord;
inline constexpr std::uint32_t kZmStoreSetupWord = sv::kUsb3StoreSetupWord;  // plus the setup
inline constexpr std::uint32_t kZmConnectionWord = sv::kUsb3ConnectionCounterBase;  // | counter
inline constexpr std::uint32_t kZmCueWord = 0x3E000000u;
inline constexpr std::uint32_t kZmMonoCueWord = 0x3E010000u;
inline constexpr std::uint32_t kZmKeyLedWord = 0x3E020000u;

class CZMDevSettings : public CDevSettings {
public:
    // Channel registers: channel * 38 + register; globals from channel 400 on.
    static constexpr int kRegisterStride = 38;
    static constexpr int kGlobalBase = 0x3B60;
    static constexpr int kOutputCacheSize = 200;
    static constexpr std::int32_t kUnsentWord = 0x7F7F7F7F;
    static constexpr int kRingSize = 8000;
    // The device gain table of the read-back: [output * 2 + kind][channel].
    static constexpr int kGainRows = 400;
    static constexpr int kGainChannels = 200;
    static constexpr std::uint16_t kNotReported = 0x5555;
    static constexpr int kWarningTextMax = 64;
    // The node sender queues at most this many words per pass, so a pass that finds the whole
    // pool changed spreads its words over the following ticks.
    static constexpr int kNodeWordsPerPass = 48;
    // Node writes per engine pass, and node releases per rebuild step: a busy mix that changes
    // at once reaches the device over a few ticks instead of in one long one.
    static constexpr int kNodeWritesPerPass = 400;
    static constexpr int kReleasesPerStep = 200;

    // One pending display write of type 8: the level and pan the engine gave a send.
    struct RingEntry {
        std::uint8_t channel = 0;
        std::uint8_t output = 0;
        std::int16_t level = 0;  // dB x 10
        std::int16_t pan = 0;    // x 100
    };
    static_assert(sizeof(RingEntry) == 6, "ring entries keep their fixed layout");

    // Read-back phases of type 8.
    enum : int {
        kPhaseNone = 0,
        kPhaseSettingsChosen = 1,
        kPhaseMixChosen = 2,
        kPhaseMixRequested = 3,
    };

    CZMDevSettings();
    ~CZMDevSettings() override;

    // ---- Overridden operations ----
    void InitDevice() override;
    int GetFirmwareVersion() override;
    // Five lines, each ended by LF: name, version, nodes, error number, diagnosis.
    int GetInfoText(char* buf, int size) override;
    void SaveDeviceXml(CXmlSettingsDoc* doc, const char* section, int ownFile) override;
    void LoadDeviceXml(CXmlSettingsDoc* doc, const char* section, int ownFile) override;
    // out: room for kWarningTextMax characters.
    int GetWarningText(char* out) override;
    void InvalidateMixCache() override;
    void FlushToDevice(int fullPass, std::uint32_t muteMask) override;
    void PollDeviceEvents() override;
    int SetMatrixGain(int channel, int kind, int output, float gain, float level,
                      float pan) override;
    int InitTypeDefaults(int deviceType, int flag) override;

    // ---- The group's own operations ----
    // Forgets what the device holds so that the next passes send the model's whole state.
    void ResetDspState();
    // Releases the nodes the current speed or the active channel ranges no longer allow, a
    // step at a time; 1 when done.
    int RebuildNodes();
    // The first channel beyond the active range of a section.
    int GetSectionLimit(int section);
    // The device's reported mix into the model's input sends.
    void ApplyReadBackGains();

    // ---- What views and tests read ----
    int UsedNodes() const { return nodes_->Used(); }
    int NodeLimit() const { return nodes_->Limit(); }
    int NodeOfCell(int channel, int kind, int output) const {
        return nodes_->NodeOfCell(channel, kind, output);
    }
    const CNodePool& Nodes() const { return *nodes_; }
    int ConnectionIndex() const { return connectionIndex_; }
    int ReadBackPhase() const { return phase_; }
    int WriteHoldOff() const { return writeHoldOff_; }
    int SendCountdown() const { return sendCountdown_; }
    int ReportedState() const { return reportedState_; }
    int RingWriteIndex() const { return ringWrite_; }
    int RingReadIndex() const { return ringRead_; }
    int RingDropped() const { return ringDropped_; }
    const RingEntry& RingAt(int i) const;
    // The device gain table entry, kNotReported when none came.
    int DeviceGain(int row, int channel) const;
    int SenderPosition() const { return senderPos_; }
    int FxReturnPair() const { return fxReturnPair_; }
    int FxBusPair() const { return fxBusPair_; }
    int ErrorNumber() const { return errorNumber_; }

private:
    bool IsKT() const { return GetDeviceType() == 8; }
    bool HasDsp() const { return GetDeviceType() == 7 || GetDeviceType() == 8; }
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
    void WithdrawQuestion();
    void SetRegisterCodes(int deviceType, int firmware);
    void BuildRegisterMaps();
    int NodeLimitForSpeed() const;
    bool NodeAllowed(int channel, int kind, int output);
    int WriteOutputGain(int channel, int output, int word);
    // Whether SetMatrixGain of a source's gain would leave everything as it is: the crosspoint's
    // node already holds the gain, or a silent crosspoint has no node.
    bool NodeHolds(int channel, int kind, int output, float gain) const;
    void AfterNodeWrite(const CNodePool::Write& wrote, int channel, int kind, int output,
                        float level, float pan);
    void PushRing(int channel, int output, float level, float pan);

    // Flush steps (zm_flush.cpp).
    bool Queue(std::uint32_t word);
    bool QueueFor(SettingRecord* record, std::uint32_t word);
    std::uint32_t RegisterWord(int channel, int code, float scale, double value) const;
    SettingRecord* ChannelRecords(int section, int channel);
    void FlushInputs();
    void FlushOutputs();
    void FlushOwnCell(int o);
    void FlushGlobals();
    void FlushCueWord();
    void FlushFxRouting(std::uint32_t muteMask);
    void FlushFxReturns();
    void SendFxPair(int channel, int kind, float left, float right);
    void FlushSetupAndLeds();
    void FlushNodeWords();
    void DrainRing();
    void FlushLoopback();

    // Read-back and device events (zm_readback.cpp).
    void RunConnectionStep();
    void AskWhichSettings();
    void UseModelSettings();
    void OnChoice(int yes, int phaseOnNo);
    void OnEventWord(std::uint32_t word);
    void OnChannelRegister(int channel, int reg, int v);
    void OnInputRegister(int c, int reg, int v);
    void OnOutputRegister(int o, int reg, int v);
    void OnOwnCellRegister(int o, int reg, int v);
    void OnGlobalRegister(int code, int v);
    void OnDeviceInfo(int reg, int v);
    void OnMixReport(std::uint32_t word);
    void StoreByDevice(SettingRecord* record, float value);
    void SetByDevice(ParamAddress a, float value, int internal);

    std::unique_ptr<CNodePool> nodes_;
    int fxReturnPair_ = -1;
    int fxBusPair_ = -1;
    int writeHoldOff_ = 0;
    int sendCountdown_ = 0;
    bool wordsBlocked_ = false;
    std::array<std::int32_t, kOutputCacheSize> outputCache_{};
    // Register code -> row of the input and output channel copies, code -> global (-1 none).
    std::array<std::int8_t, kRegisterStride> inputRowOf_{};
    std::array<std::int8_t, kRegisterStride> outputRowOf_{};
    // The rows of the input and output copies that have a register code, in row order, and
    // how many there are: the flush walks only these.
    std::array<std::int8_t, kChannelParamCount> inputCoded_{};
    std::array<std::int8_t, kChannelParamCount> outputCoded_{};
    int inputCodedCount_ = 0;
    int outputCodedCount_ = 0;
    // Set by a node write, cleared when the node sender found nothing left to send.
    bool nodeWordsPending_ = false;
    std::array<std::int8_t, 10 * kRegisterStride> globalOf_{};
    // The pending display writes of type 8: written at next = write + 1, read at read + 1; equal
    // indices mean empty, so one entry always stays unused and a writer never overtakes.
    std::unique_ptr<std::array<RingEntry, kRingSize>> ring_;
    int ringWrite_ = 0;
    int ringRead_ = 0;
    int ringDropped_ = 0;
    int senderPos_ = 0;
    int keyLeds_ = -1;
    int flushCalls_ = 0;
    std::array<std::uint8_t, kMaxChannels> lastMonitorOverride_{};
    std::int16_t connectionIndex_ = 0;
    int phase_ = kPhaseNone;
    int reportedState_ = 0xFFFF;
    CDeviceQuestion question_;
    int questionPhaseOnNo_ = kPhaseNone;
    std::unique_ptr<std::array<std::uint16_t, kGainRows * kGainChannels>> deviceGains_;
    // What the device last reported as each channel's status (inputs, then outputs).
    std::array<std::uint8_t, 2 * kMaxChannels> statusShadow_{};
    std::uint16_t firmware_ = 0;
    int errorNumber_ = 0;
    double diagnosticValue_ = 0.0;
    int diagnosticCode_ = 0;
};
