#pragma once
// CQXPDevSettings: the model group of the Brisanta QX+ (type 28, over Thunderbolt or USB 3). Its
// mixer is addressed by register words only: every crosspoint's level and pan, every channel,
// effect and monitoring parameter, all through the device object's command-word queue. The unit
// keeps a state of its own across connections; when it connects the group asks the user which
// side wins, and the unit's settings and mix can be taken into the model. It carries the QX's
// recorder.
//
// Threads: the engine's hand-over, the flush and the device events run on the device tick under
// the model's lock. The connection question goes to the user through the user-message queue and
// its answer is taken on a later tick. GUI-thread operations take the lock themselves.

#include <array>
#include <cstdint>
#include <memory>

#include "model/groups/dsp_model_group.h"

class CQXPDevSettings : public CDspModelGroup {
public:
    static constexpr std::uint32_t kFeatureWord = 0x40000BC;
    static constexpr int kFxPair = 94;
    static constexpr int kRegistersPerChannel = 48;
    static constexpr int kShadowOutputs = 200;
    static constexpr int kShadowSources = 400;
    static constexpr std::int16_t kGainUnsent = 0x7F;
    static constexpr std::int8_t kPanUnsent = 0x7F;
    // The unit's mix as it reports it: [output * 2 + kind][channel].
    static constexpr int kGainTableSize = 188;
    static constexpr std::uint16_t kNotReported = 0x5555;
    static constexpr std::uint16_t kNoState = 0xFFFF;
    static constexpr int kConnectHoldOff = 14;
    static constexpr int kCounterAt = 8;
    static constexpr int kSettingsHoldOff = 180;
    static constexpr int kMixHoldOff = 1000;
    static constexpr int kConnectSendCountdown = 30;
    static constexpr int kKeepSendCountdown = 100;
    // Command words and the request codes the unit checks before it acts.
    static constexpr std::uint32_t kMonitorWordBase = 0x3E000000;
    static constexpr std::uint32_t kMonoMonitorWordBase = 0x3E010000;
    static constexpr std::uint32_t kKeyLedWordBase = 0x3E020000;
    static constexpr std::uint32_t kKeepModelWord = 0x3E030000 | 0x4B4D;
    static constexpr std::uint32_t kSettingsReportWord = 0x3E040000 | 0x5352;
    static constexpr std::uint32_t kMixReportWord = 0x3E050000 | 0x4D52;
    static constexpr std::uint32_t kStoreSetupBase = 0x3E060000 | 0x5300;
    static constexpr std::uint32_t kCounterWordBase = 0x3E070000;
    static constexpr std::uint32_t kRecorderWordBase = 0x3E000000;

    // Where the connection stands: 0 none, 1 the unit's settings chosen, 2 its settings and
    // mix chosen, 3 the mix requested.
    enum Phase : int {
        kPhaseNone = 0,
        kPhaseSettings = 1,
        kPhaseSettingsAndMix = 2,
        kPhaseMix = 3
    };

    CQXPDevSettings();
    ~CQXPDevSettings() override;

    void InitDevice() override;
    int GetFirmwareVersion() override;
    int GetInfoText(char* buf, int size) override;
    void SaveDeviceXml(CXmlSettingsDoc* doc, const char* section, int ownFile) override;
    void LoadDeviceXml(CXmlSettingsDoc* doc, const char* section, int ownFile) override;
    void FlushToDevice(int fullPass, std::uint32_t muteMask) override;
    void PollDeviceEvents() override;
    // The unit mixes by level and pan only: plain gains are not written.
    int SetMatrixGain(int channel, int kind, int output, float gain, float level,
                      float pan) override;
    int SetMatrixGainPan(int channel, int kind, int output, float levelDb, float pan) override;
    int InitTypeDefaults(int deviceType, int flag) override;

    // Marks everything the model holds for the unit, so that the flush sends it all.
    void ResetDspState();
    // Takes the unit's reported mix into the model's crosspoints.
    void ApplyReadBackGains();

    // ---- What tests and views read (under the model's lock) ----
    int WriteHoldOff() const { return writeHoldOff_; }
    int SendCountdown() const { return sendCountdown_; }
    int ReadBackPhase() const { return phase_; }
    bool IsAsking() const { return question_.IsWaiting(); }
    int ConnectionIndex() const { return connectionIndex_; }
    int ActiveNodes() const { return activeNodes_; }
    std::uint16_t ReportedState() const { return reportedState_; }
    std::uint16_t DeviceGain(int row, int channel) const;
    std::int16_t GainShadow(int output, int source) const;
    std::int8_t PanShadow(int output, int source) const;
    // The register address of a channel parameter, -1 when it has none.
    int AddressOf(int section, int channel, int param) const;

private:
    bool HasRecorder() const override { return true; }
    bool WritesHeld() const { return writeHoldOff_ > 0; }
    int ChannelOfSection(int section, int channel) const;
    int ShadowIndex(int output, int source) const { return output * kShadowSources + source; }

    // Flush steps (qxp_flush.cpp).
    bool FlushChannels(int section);
    bool FlushOutputs();
    bool FlushOwnCell(int o);
    bool FlushGlobals();
    bool FlushMonitorWord();
    bool FlushRequests();
    bool SendParam(int section, int channel, int param, SettingRecord* r);

    // Connection and events (qxp_events.cpp).
    void RunConnection();
    void AskAtConnection();
    void KeepModel();
    void TakeSettingsFromUnit(int phase);
    void TakeEvent(std::uint32_t word);
    void OnChannelReport(int address, int v);
    void OnGlobalReport(int code, int v);
    void OnInfoReport(int reg, int v);
    void OnMixReport(std::uint32_t word);

    int firmware_ = 0;
    int writeHoldOff_ = 0;
    int sendCountdown_ = 0;
    int phase_ = kPhaseNone;
    int askedPhase_ = kPhaseNone;
    std::uint16_t reportedState_ = kNoState;
    int activeNodes_ = 0;
    std::int16_t connectionIndex_ = 0;
    bool firstResend_ = false;
    std::unique_ptr<std::int16_t[]> gainShadow_;
    std::unique_ptr<std::int8_t[]> panShadow_;
    std::unique_ptr<std::uint16_t[]> deviceGains_;
    std::array<std::array<std::uint32_t, 200>, 2> statusWords_{};
    int keyLeds_ = -1;
    // Per section, the parameters that have a register: the flush looks at no others.
    std::array<std::array<std::int8_t, kChannelParamCount>, 3> codedParams_{};
    std::array<int, 3> codedCount_{};
    int flushCalls_ = 0;
};
