#pragma once
// The recorder of the DSP models (the Brisanta QX and QX+): the device records to and plays from
// WAV files on a medium of its own and reports its state, time and file list in status
// registers. CDspRecorder keeps what the registers said, the transport's stop confirmation and
// the recorder commands' effect on the file list; the two model groups that own a recorder feed
// it their register reports and send its command words.
//
// Threads: every operation runs under the owning model's lock (the tick takes the reports, the
// GUI thread and the remotes send commands and read the status).

#include <cstdint>
#include <memory>

#include "base/function_ref.h"

// One file on the recorder's medium.
struct RecorderFileEntry {
    char Name[10] = {};  // without extension, terminated
    std::uint16_t Duration = 0;
    std::uint8_t Channels = 0;
    std::uint8_t RateIndex = 0;
    std::uint8_t InfoValid = 0;  // 0 while the device is still uploading the details
    std::uint8_t Unused = 0;
};
static_assert(sizeof(RecorderFileEntry) == 16, "file list entries keep their fixed layout");

// What the recorder panel and the remotes read (CDevSettings::GetRecorderStatus).
struct RecorderStatus {
    std::uint16_t State = 0;  // below 5 idle, 5 stopped, 6 recording, 10 playing, 11 paused
    std::uint16_t Busy = 0;
    std::uint32_t Seconds = 0;
    std::uint32_t TimeValid = 0;
    std::uint8_t Percent = 0;
    std::uint8_t Errors = 0;
    std::uint16_t Format = 0;  // high byte channels, low 4 bits sample-rate index
    RecorderFileEntry* Files = nullptr;
    std::int16_t FileCount = 0;
    std::int16_t Selected = 0;
    char Name[16] = {};
    float FreeGB = 0.0f;
    std::int16_t Position = 0;
    std::int32_t StopRequest = 0;
    char ReceivingName[9] = {};
    std::uint16_t ReceivingIndex = 0;
    std::uint16_t ReceivingInfo = 0;
};

// Recorder commands and transport arguments.
inline constexpr int kRecorderCmdTransport = 154;
inline constexpr int kRecorderCmdDelete = 155;
inline constexpr int kRecorderStopConfirmed = 0x8120;
inline constexpr int kRecorderStop = 0x8121;
inline constexpr int kRecorderRecord = 0x8122;
inline constexpr int kRecorderPlayPause = 0x8123;
// Ticks within which a second stop press confirms the stop of a recording.
inline constexpr int kRecorderStopConfirmTicks = 100;
inline constexpr int kRecorderFileMax = 1050;
// GetRecorderTimeText writes at most this many characters, terminator included.
inline constexpr int kRecorderTimeTextMax = 20;

class CDspRecorder {
public:
    // The 17 status registers, numbered from the first (0x32 on the QX).
    static constexpr int kRegisterCount = 17;

    CDspRecorder() = default;
    CDspRecorder(const CDspRecorder&) = delete;
    CDspRecorder& operator=(const CDspRecorder&) = delete;

    // One status register report (register 0..16, v the signed 16-bit value). Returns 1 when a
    // recording stopped on the device's own account (the owner tells the user).
    int OnRegister(int reg, int v);

    // Copies the status; its file list points at a copy taken now, which stays valid until the
    // next copy (the reader works on it without the model's lock).
    void CopyStatus(RecorderStatus* out);
    // After a command word was queued: 155 removes a file from the list, 154 while recording
    // notes that the user asked for the stop.
    void OnCommandQueued(int command, int argument);
    // Transport action 1 record, 2 and 3 play or pause, 4 stop (twice within the confirmation
    // time while recording). send queues one command; returns its result.
    int Transport(int action, sv::FunctionRef<int(int, int)> send);
    // One flush pass: the stop confirmation runs down.
    void CountDown() {
        if (stopCountdown_ > 0) --stopCountdown_;
    }
    int IsState(int which) const;
    // "%02i:%02i:%02i" of the running time while the recorder has a medium (1), else 0.
    int TimeText(char* out) const;
    int CanChangeRecordEnable() const { return status_.State != 6 && status_.Busy == 0 ? 1 : 0; }
    int IsPlaying() const { return status_.State == 10 || status_.State == 11 ? 1 : 0; }
    // Whether a state is one the recorder defines; others mean no medium.
    static bool IsKnownState(int state);

    const RecorderStatus& Status() const { return status_; }
    const RecorderFileEntry* Files() const { return files_.get(); }
    int StopCountdown() const { return stopCountdown_; }

private:
    void OnState(int v, int* stopped);
    void OnFileCount(int v);
    void CommitReceived(int v);
    RecorderFileEntry* EnsureFiles();

    RecorderStatus status_{};
    std::unique_ptr<RecorderFileEntry[]> files_;
    std::unique_ptr<RecorderFileEntry[]> readerCopy_;
    int stopCountdown_ = 0;
};
