#pragma once
// CQRXQXDevSettings: the model group of the Brisanta QX (type 4), QRX (type 6) and 612 (type
// 10). These units keep a complete mixer of their own and carry a DSP with equaliser, dynamics,
// reverb and echo, all set with register words. The group mirrors every input crosspoint to the
// unit's display registers, sends the channel, effect and monitoring parameters as register
// words, compares the unit's own settings and mix with the model when the unit connects (the
// user chooses which side wins), keeps the unit's stand-alone options, and on the QX drives the
// unit's recorder.
//
// Threads: the engine's hand-over, the flush and the device events run on the device tick under
// the model's lock. The read-back's questions go to the user through the user-message queue;
// the tick goes on and takes the answer on a later pass, under the same lock. The GUI thread's
// operations (options, recorder commands, texts) take the lock themselves.

#include <array>
#include <cstdint>
#include <memory>

#include "model/groups/dsp_model_group.h"

class CQRXQXDevSettings : public CDspModelGroup {
public:
    static constexpr std::uint32_t kFlagQX = 0x40000;
    static constexpr std::uint32_t kFlagQRX = 0x80000;
    static constexpr std::uint32_t kFlag612 = 0x800000;
    static constexpr int kShadowChannels = 32;
    static constexpr std::int32_t kUnsentWord = 0x7F7F7F7F;
    // The read-back compares up to 30 inputs on 32 outputs.
    static constexpr int kMixInputs = 30;
    static constexpr int kMixOutputs = 32;
    static constexpr std::int16_t kNotReported = 110;
    static constexpr int kConnectHoldOff = 80;
    static constexpr int kReportAllAt = 70;
    // The request codes the unit checks before it acts.
    static constexpr std::uint32_t kReportAllWord = 0x3F990000 | 0x5A5A;
    static constexpr std::uint32_t kStoreSetupBase = 0x3F970000 | 0x5300;
    static constexpr std::uint32_t kMonitorWordBase = 0x3F980000;
    static constexpr std::uint32_t kKeyLedWordBase = 0x3F9E0000;
    static constexpr std::uint32_t kRecorderWordBase = 0x3F000000;
    static constexpr std::uint32_t kStandAloneMidiWord = 0x3D430000;
    static constexpr std::uint32_t kCcModeWord = 0x3D440000;
    static constexpr int kInfoChannel = 63;
    static constexpr int kFirstGlobalChannel = 60;

    // Where the read-back stands.
    enum class ReadBack { kDone, kHolding, kAskSettings, kAskMix };

    CQRXQXDevSettings();
    ~CQRXQXDevSettings() override;

    void InitDevice() override;
    void PrepareSuspend() override;
    int GetFirmwareVersion() override;
    int StandAloneMidiOption(int set, int value) override;
    int CcModeOnDisconnectOption(int set, int value) override;
    int GetInfoText(char* buf, int size) override;
    void SaveDeviceXml(CXmlSettingsDoc* doc, const char* section, int ownFile) override;
    void LoadDeviceXml(CXmlSettingsDoc* doc, const char* section, int ownFile) override;
    void FlushToDevice(int fullPass, std::uint32_t muteMask) override;
    void PollDeviceEvents() override;
    int GetReadBackCount() override;
    void InvalidateChannelPair(int chA, int chB) override;
    int SetMatrixGain(int channel, int kind, int output, float gain, float level,
                      float pan) override;
    void ApplyDeviceReadback(int word, int value, int phase) override;
    int InitTypeDefaults(int deviceType, int flag) override;

    // ---- What tests and views read (under the model's lock) ----
    int WriteHoldOff() const { return writeHoldOff_; }
    ReadBack ReadBackState() const { return readBack_; }
    bool IsInputMixMarked(int input) const;
    // The unit's reported level (dB) and pan of a crosspoint; kNotReported when none came.
    float DeviceMixLevel(int output, int input) const;
    float DeviceMixPan(int output, int input) const;
    std::int32_t CrosspointShadow(int kind, int channel, int output) const;
    // The register (0..255) of a channel parameter in the current layout, -1 when not sent.
    int RegisterOf(int section, int param) const;
    int SettingsReportCount() const { return settingsReports_; }
    int SettingsDifferCount() const { return settingsDiffer_; }
    int ErrorNumber() const { return errorNumber_; }

private:
    bool Has(std::uint32_t mask) const { return (GetFeatureFlags() & mask) != 0; }
    bool WritesHeld() const { return writeHoldOff_ > 0 || readBack_ != ReadBack::kDone; }
    bool HasRecorder() const override { return GetDeviceType() == 4; }
    void ApplyLayout(int type, int firmware);

    // Flush steps (qrxqx_flush.cpp); each returns false when a word was refused.
    bool FlushInputs();
    bool FlushOutputs(std::uint32_t muteMask);
    bool FlushOwnCell(int o, std::uint32_t muteMask);
    bool FlushGlobals();
    bool FlushMonitorWord();
    bool FlushRequests();
    bool SendChannelParam(int section, int channel, int param, int deviceChannel);
    std::uint32_t MonitorWordValue() const;
    bool HardwareRowAllowed(int input) const;

    // Device events and the read-back (qrxqx_events.cpp).
    void TakeEvent(std::uint32_t word);
    void OnInputReport(int c, int reg, int v);
    void OnOutputReport(int o, int reg, int v);
    void OnGlobalReport(int code, int v);
    void OnInfoReport(int reg, int v);
    void OnFirmware(int version);
    // Counts a reported value while the read-back runs, and remembers what it changed.
    void NoteReported(SettingRecord* r, float before) override;
    // Takes the unit's reported values back out of the model: every record a report changed
    // returns to the value it had before, unless it was changed again since.
    void RestoreReported();
    void FinishHoldOff();
    void DecideSettings();
    void DecideMix();
    void ConvertMarkedMix();
    void PollAnswers();

    int writeHoldOff_ = 0;
    ReadBack readBack_ = ReadBack::kDone;
    std::array<std::array<std::array<std::int32_t, kShadowChannels>, kShadowChannels>, 2> shadow_{};
    // Per layout: registers of the input and output rows and of the right channel's phase.
    std::array<std::int16_t, kChannelParamCount> inputRegs_{};
    std::array<std::int16_t, kChannelParamCount> outputRegs_{};
    int rightPhaseReg_ = -1;
    // The model's mix as the engine produced it during the hold-off, and the unit's reports.
    std::array<std::array<std::int16_t, kMixInputs>, kMixOutputs> modelLevel_{};
    std::array<std::array<std::int16_t, kMixInputs>, kMixOutputs> modelPan_{};
    std::array<std::array<std::int16_t, kMixInputs>, kMixOutputs> deviceLevel_{};
    std::array<std::array<std::int16_t, kMixInputs>, kMixOutputs> devicePan_{};
    std::array<std::uint8_t, kMixInputs> mixDiffers_{};
    int settingsReports_ = 0;
    int displayReports_ = 0;
    int settingsDiffer_ = 0;
    // The records the reports changed during the hold-off, with their earlier values.
    struct Reported {
        SettingRecord* record = nullptr;
        float before = 0.0f;
        float reported = 0.0f;
    };
    static constexpr int kReportedMax = 6144;
    std::unique_ptr<Reported[]> reported_;
    int reportedCount_ = 0;
    // Options.
    int standAloneMidi_ = 1;
    int standAloneMidiChanged_ = 0;
    int ccMode_ = 0;
    int ccModeChanged_ = 0;
    // Device information.
    int firmware_ = 100;
    int errorNumber_ = 0;
    double diagnostic_[2] = {};
    int diagnosticCode_ = 0;
    std::array<std::array<std::uint32_t, 64>, 2> statusWords_{};
    int keyLeds_ = -1;
    int flushCalls_ = 0;
};
