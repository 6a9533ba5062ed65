#pragma once
// What a simulated Brisanta QX, QRX, 612 or QX+ keeps of its own beyond its driver: the register
// values of its mixer (it works without a computer, so it keeps what it was last told and can be
// changed on the unit itself), the levels and pans its display shows for the crosspoints, and
// on the QX and QX+ a recorder with a medium, files, a running time and its states. The USB 2
// and FireWire stand-ins (types 4, 6, 10) and the USB 3 and Thunderbolt stand-ins (type 28) hand
// it every command word the mixer writes and send the mixer the words it has to say: changes
// made on the unit, the answers to the report requests, and the recorder's status.
//
// The QX+ addresses its registers flat (channel * 48 + register, globals from 0x3000), mixes by
// a level and a pan per crosspoint, and remembers whether its settings or its mix were changed
// on the unit since the mixer last made its own state win; it reports that with the connection
// counter, so the mixer can ask which side wins.
//
// Threads: the driver stand-in calls in under its own lock; tests call in from their thread.
// Every operation takes the state's lock.

#include <array>
#include <climits>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace sv::sim {

// The firmware a simulated unit of type 4, 6 or 10 reports: the current one of each.
int DefaultDspFirmware(int type);

class CSimDspState {
public:
    static constexpr int kChannels = 64;
    static constexpr int kRegisters = 256;
    static constexpr int kDisplayInputs = 32;
    static constexpr int kNoValue = INT_MIN;
    // Request codes the unit checks (they agree with the model group's words).
    static constexpr std::uint32_t kReportAllWord = 0x3F995A5A;
    // The QX+: its command group, the requests it checks, its flat register range and its mix.
    static constexpr std::uint32_t kQxpKeepModelWord = 0x3E034B4D;
    static constexpr std::uint32_t kQxpSettingsReportWord = 0x3E045352;
    static constexpr std::uint32_t kQxpMixReportWord = 0x3E054D52;
    static constexpr int kQxpCounterAddress = 0x3E07;
    static constexpr int kQxpRegisters = 0x30A0;
    static constexpr int kQxpSources = 256;
    static constexpr int kQxpOutputs = 128;
    // Outputs from here on are the effect bus: the mix report ends with this output number.
    static constexpr int kQxpMixOutputs = 94;
    // The state the QX+ reports with the connection counter: what was changed on the unit.
    static constexpr int kQxpMixChanged = 1;
    static constexpr int kQxpSettingsChanged = 2;
    // Recorder states.
    static constexpr int kStopped = 5;
    static constexpr int kRecording = 6;
    static constexpr int kPlaying = 10;
    static constexpr int kPaused = 11;
    // Driver requests (one per device tick) that make one recorder second.
    static constexpr int kRequestsPerSecond = 50;

    struct File {
        std::string name;  // up to 8 characters, without extension
        int seconds = 0;
        int channels = 2;
        int rateIndex = 2;
    };

    // type 4, 6, 10 or 28; firmware as the unit reports it.
    CSimDspState(int type, int firmware);

    // A word the mixer wrote (parity bit included).
    void OnWordFromMixer(std::uint32_t word);
    // One driver exchange: the recorder's time runs.
    void OnExchange();
    // Words for the mixer, oldest first, with their parity bits; they are taken.
    std::vector<std::uint32_t> TakeWordsToMixer();

    // ---- The unit's own state, for tests ----
    int Register(int channel, int reg) const;
    // A change made on the unit: kept and, with report, told to the mixer at once.
    void SetRegister(int channel, int reg, int value, bool report);
    // The level (dB) and pan the unit's display holds for input on deviceChannel (its output).
    void SetDisplay(int deviceChannel, int input, double levelDb, double pan);
    // The raw display words (level and pan), kNoValue when none.
    int DisplayLevelWord(int deviceChannel, int input) const;
    int DisplayPanWord(int deviceChannel, int input) const;
    int ReportAllRequests() const;
    int WordsFromMixer() const;

    // ---- The QX+ (type 28) ----
    // The register value at a flat address, kNoValue when none.
    int RegisterAt(int address) const;
    // A change made on the unit: the settings then differ from the mixer's.
    void ChangeRegisterOnUnit(int address, int value);
    // The level (dB * 10) or pan (pan * 100) of a crosspoint, kNoValue when none.
    int MixValue(int source, int output, int kind) const;
    // A crosspoint moved on the unit: its mix then differs from the mixer's.
    void ChangeMixOnUnit(int source, int output, int level, int pan);
    // What the unit reports with the next counter: kQxpMixChanged | kQxpSettingsChanged.
    int UnitChanges() const;
    int ConnectionCounter() const;  // the last one the mixer sent, kNoValue before
    int SettingsReportRequests() const;
    int MixReportRequests() const;
    int KeepModelRequests() const;

    // ---- The recorder (the QX and QX+) ----
    int RecorderState() const;
    std::uint32_t RecorderSeconds() const;
    int FileCount() const;
    std::string FileName(int index) const;
    void AddFile(const File& file);
    // The medium fills up: the recording ends without the user asking.
    void StopRecordingOnOwn();
    // Tells the mixer a state outside the recorder's table, and a file count beyond its list.
    void ReportRaw(int reg, int value);

private:
    void Send(std::uint32_t word);
    void SendRegister(int channel, int reg, int value);
    void SendRecorder(int reg, int value);
    void SendRecorderStatus();
    void SendFile(int index, const File& file);
    void SendFileList();
    void ReportAll();
    void OnTransport(int argument);
    void OnDelete(int argument);
    void SetState(int state, bool byUnit);
    void OnRecorderCommand(int reg, int argument);
    bool HasRecorder() const { return type_ == 4 || type_ == 28; }
    bool IsQxp() const { return type_ == 28; }
    void OnQxpWord(std::uint32_t w);
    void OnQxpCrosspoint(std::uint32_t w);
    void QxpConnection();
    void QxpSettingsReport();
    void QxpMixReport();
    std::size_t MixIndex(int source, int output, int kind) const;

    mutable std::mutex mutex_;
    int type_ = 0;
    int firmware_ = 0;
    std::array<std::array<int, kRegisters>, kChannels> registers_{};
    std::array<std::array<std::array<int, 2>, kDisplayInputs>, kChannels> display_{};
    std::vector<std::uint32_t> toMixer_;
    int reportAll_ = 0;
    int wordsFromMixer_ = 0;
    // The QX+.
    std::vector<int> qxpRegisters_;
    std::vector<int> mix_;  // [source][output][kind]
    int unitChanges_ = 0;
    int counter_ = kNoValue;
    int settingsReports_ = 0;
    int mixReports_ = 0;
    int keepModel_ = 0;
    // Recorder.
    int state_ = kStopped;
    std::uint32_t seconds_ = 0;
    int exchanges_ = 0;
    int selected_ = 0;
    int recordings_ = 0;
    std::string current_;
    std::vector<File> files_;
};

}  // namespace sv::sim
