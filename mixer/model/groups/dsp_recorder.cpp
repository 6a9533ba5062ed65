// CDspRecorder: the recorder status registers into the status record and the file list, the
// transport with its stop confirmation, and the time text.

#include "model/groups/dsp_recorder.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "base/text.h"

namespace {

// The receiving index, name and info registers only fill a staging area in the status record.
// kRegCommit then hands it over to a file entry or to the current file, so the others must be
// reported before it.
enum RecorderRegister : int {
    kRegState = 0,
    kRegSecondsLow = 1,
    kRegSecondsHigh = 2,
    kRegPercent = 3,
    kRegFree = 5,
    kRegFileCount = 6,
    kRegSelected = 7,
    kRegReceivingIndex = 10,
    kRegNameFirst = 11,
    kRegNameLast = 14,
    kRegReceivingInfo = 15,
    kRegCommit = 16,
};
constexpr int kStateRecording = 6;
constexpr int kStateStopped = 5;
constexpr int kStatePlaying = 10;
constexpr int kStatePaused = 11;
// The device's own stop (medium full, an error) carries this bit; without it, and without a stop
// the user asked for, the user is told that the recording stopped.
constexpr int kStopByDeviceBit = 0x20;
constexpr int kBusyBit = 0x10;
// Lies above kRecorderFileMax, so CommitReceived can tell it from a list index.
constexpr std::uint16_t kCurrentFileIndex = 0xFFFF;

}  // namespace

bool CDspRecorder::IsKnownState(int state) {
    switch (state) {
        case 1:
        case 2:
        case 3:
        case kStateStopped:
        case kStateRecording:
        case kStatePlaying:
        case kStatePaused: return true;
        default: return false;
    }
}

// The first committed entry creates the list, at its full 1050 entries, so an index below
// kRecorderFileMax needs no further size check. Until then the pointer is null and readers get no
// list.
RecorderFileEntry* CDspRecorder::EnsureFiles() {
    if (!files_) files_ = std::make_unique<RecorderFileEntry[]>(kRecorderFileMax);
    return files_.get();
}

int CDspRecorder::OnRegister(int reg, int v) {
    const int word = v & 0xFFFF;
    int stopped = 0;
    switch (reg) {
        case kRegState: OnState(v, &stopped); break;
        // The low word replaces the whole value and the high word is ORed in afterwards, so the
        // low one must come first. 70000 seconds arrive as 0x1170 and then 1; TimeValid stays 0 in
        // between, while only half the value is known.
        case kRegSecondsLow:
            status_.Seconds = static_cast<std::uint32_t>(word);
            status_.TimeValid = 0;
            break;
        case kRegSecondsHigh:
            status_.Seconds |= static_cast<std::uint32_t>(word) << 16;
            status_.TimeValid = 1;
            break;
        case kRegPercent:
            status_.Percent = static_cast<std::uint8_t>(word >> 8);
            status_.Errors = static_cast<std::uint8_t>(word & 0xFF);
            break;
        // The word counts sixteenths, so 40 reads as 2.5.
        case kRegFree: status_.FreeGB = static_cast<float>(word) / 16.0f; break;
        case kRegFileCount: OnFileCount(v); break;
        case kRegSelected: status_.Selected = static_cast<std::int16_t>(v); break;
        case kRegReceivingIndex: status_.ReceivingIndex = static_cast<std::uint16_t>(word); break;
        case kRegReceivingInfo: status_.ReceivingInfo = static_cast<std::uint16_t>(word); break;
        case kRegCommit: CommitReceived(v); break;
        default:
            // Each name register carries two characters, low byte first: register 12 gives k = 1
            // and fills positions 2 and 3. Other numbers without a case change nothing.
            if (reg >= kRegNameFirst && reg <= kRegNameLast) {
                const int k = reg - kRegNameFirst;
                status_.ReceivingName[2 * k] = static_cast<char>(word & 0xFF);
                status_.ReceivingName[2 * k + 1] = static_cast<char>(word >> 8);
            }
            break;
    }
    return stopped;
}

// One word carries the state in bits 0 to 3, busy in bit 4, the stop mark in bit 5 and a signed
// position in the high byte. 0xFE15 gives state 5, Busy 16 and position -2.
void CDspRecorder::OnState(int v, int* stopped) {
    const int state = v & 0xF;
    if (state != status_.State) {
        // This compares with the previous state, so it must run before State is overwritten below.
        // A change of state uses up the stop request; a repeated report of the same state keeps
        // it.
        if (status_.State == kStateRecording && (v & kStopByDeviceBit) == 0 &&
            status_.StopRequest == 0)
            *stopped = 1;
        status_.StopRequest = 0;
    }
    status_.State = static_cast<std::uint16_t>(state);
    status_.Busy = static_cast<std::uint16_t>(v & kBusyBit);
    status_.Position = static_cast<std::int16_t>(static_cast<std::int16_t>(v) >> 8);
    if (state == 0) status_.FileCount = 0;
}

void CDspRecorder::OnFileCount(int v) {
    // The count indexes the list: a negative or oversized report must not reach past it.
    const int count = std::clamp(v, 0, kRecorderFileMax);
    if (files_) {
        // Entries cut off the end lose their details mark, so they don't pass for uploaded if the
        // count grows again. Going from 10 files to 7 clears entries 7 to 9; a growing count skips
        // the loop.
        for (int i = count; i < status_.FileCount; ++i)
            files_[static_cast<std::size_t>(i)].InfoValid = 0;
    }
    status_.FileCount = static_cast<std::int16_t>(count);
}

// An index below 1050 fills that entry without looking at FileCount, so an entry may arrive before
// the count that covers it. Any other index sets Format, and 0xFFFF sets the current name as well.
void CDspRecorder::CommitReceived(int v) {
    // The name registers fill positions 0 to 7 and may leave no terminator among them, which the
    // text copies below need.
    status_.ReceivingName[8] = '\0';
    const std::uint16_t index = status_.ReceivingIndex;
    if (index < kRecorderFileMax) {
        RecorderFileEntry& e = EnsureFiles()[index];
        sv::CopyText(e.Name, status_.ReceivingName);
        e.Duration = static_cast<std::uint16_t>(v);
        // An info word of 0x0203 means 2 channels and rate index 3.
        e.Channels = static_cast<std::uint8_t>(status_.ReceivingInfo >> 8);
        e.RateIndex = static_cast<std::uint8_t>(status_.ReceivingInfo & 0xF);
        e.InfoValid = 1;
        return;
    }
    if (index == kCurrentFileIndex)
        std::snprintf(status_.Name, sizeof(status_.Name), "%s.wav", status_.ReceivingName);
    status_.Format = status_.ReceivingInfo;
}

void CDspRecorder::CopyStatus(RecorderStatus* out) {
    if (out == nullptr) return;
    *out = status_;
    out->Files = nullptr;
    if (!files_) return;
    // One buffer serves every call, so a pointer handed out earlier still points at memory that
    // exists, but the next call replaces its contents.
    if (!readerCopy_) readerCopy_ = std::make_unique<RecorderFileEntry[]>(kRecorderFileMax);
    std::copy_n(files_.get(), kRecorderFileMax, readerCopy_.get());
    out->Files = readerCopy_.get();
}

void CDspRecorder::OnCommandQueued(int command, int argument) {
    if (command == kRecorderCmdDelete) {
        const int index = argument & 0x7FFF;
        // The index comes from a reader's copy: the list may have shrunk since.
        if (!files_ || index >= status_.FileCount) return;
        RecorderFileEntry* list = files_.get();
        // Deleting index 1 of 4 moves entries 2 and 3 down to 1 and 2; slot 3 is then reset and
        // the count becomes 3.
        std::copy(list + index + 1, list + status_.FileCount, list + index);
        list[status_.FileCount - 1] = RecorderFileEntry{};
        --status_.FileCount;
    } else if (command == kRecorderCmdTransport && status_.State == kStateRecording) {
        // OnState looks at this when the state next changes, so a stop the user asked for is not
        // reported as the device's own.
        status_.StopRequest = 1;
    }
}

int CDspRecorder::Transport(int action, sv::FunctionRef<int(int, int)> send) {
    switch (action) {
        case 1: return send(kRecorderCmdTransport, kRecorderRecord);
        case 2:
        case 3: return send(kRecorderCmdTransport, kRecorderPlayPause);
        case 4:
            if (status_.State != kStateRecording) return send(kRecorderCmdTransport, kRecorderStop);
            if (stopCountdown_ > 0) {
                const int sent = send(kRecorderCmdTransport, kRecorderStopConfirmed);
                // A refused send keeps the countdown running, so another press within the time
                // still confirms.
                if (sent != 0) stopCountdown_ = 0;
                return sent;
            }
            // A single press never ends a recording: the second one within the time confirms.
            stopCountdown_ = kRecorderStopConfirmTicks;
            // Nothing has been sent yet; the 1 only says that the press was taken.
            return 1;
        default: return 0;
    }
}

int CDspRecorder::IsState(int which) const {
    const int s = status_.State;
    switch (which) {
        // State 0 counts here along with 1 to 4. States 7 to 9 and those above 11 answer 0 to
        // every question in this switch.
        case 0: return s < kStateStopped ? 1 : 0;
        case 1: return s == kStateRecording ? 1 : 0;
        case 2: return s == kStatePlaying ? 1 : 0;
        case 3: return s == kStatePaused ? 1 : 0;
        case 4: return s == kStateStopped ? 1 : 0;
        default: return 0;
    }
}

int CDspRecorder::TimeText(char* out) const {
    // States beyond the recorder's table mean no medium: there is no time to show.
    if (out == nullptr || status_.State < kStateStopped || !IsKnownState(status_.State)) return 0;
    const std::uint32_t s = status_.Seconds;
    // Hours do not wrap: 3725 gives 01:02:05 and 360000 gives 100:00:00. The largest 32-bit value
    // needs seven hour digits, which still fits kRecorderTimeTextMax.
    std::snprintf(out, kRecorderTimeTextMax, "%02u:%02u:%02u", s / 3600, (s / 60) % 60, s % 60);
    return 1;
}
