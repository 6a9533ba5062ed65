/*
 * Plays the DSP unit's side of a word protocol with the mixer: it keeps what the mixer sets and
 * queues the reports such a unit would send. OnWordFromMixer splits each word into address and
 * value and stores it, runs a recorder command or starts a report; a QX+ has its own layout and
 * stores. Answers collect in toMixer_ until TakeWordsToMixer fetches them. The recorder is a small
 * state machine moved by transport commands, while OnExchange supplies its seconds. The methods
 * called from outside take the mutex, and the helpers beneath them expect it held and must not
 * lock it again.
 */
#include "simdev/dsp_device_state.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "device/command_words.h"

namespace sv::sim {
namespace {

// Words on this channel carry commands and unit reports instead of channel settings, so ReportAll
// stops short of it.
constexpr int kInfoChannel = 63;
// Only channels below this have display registers; from here on the same register numbers are
// stored as ordinary ones.
constexpr int kFirstGlobalChannel = 60;
// First of 32 registers, 0xE0 to 0xFF, whose low five bits are the input number.
constexpr int kDisplayRegister = 0xE0;
constexpr int kRegTransport = 0x9A;
constexpr int kRegDelete = 0x9B;
constexpr int kRegSelect = 0x9C;
constexpr int kRecorderStateRegister = 0x32;
// Sent in place of a list index when a file report is about the file being recorded or played.
constexpr std::uint16_t kCurrentFile = 0xFFFF;
// A stop the mixer asked for carries this bit in the state report.
constexpr int kStopAskedBit = 0x20;
// Words the unit keeps for a mixer that does not read them (a QX+ mix report of every
// crosspoint fits).
constexpr std::size_t kMaxPending = 65536;
constexpr int kDspLoad = 10;
constexpr int kFreeSixteenthsGB = 200;  // 12.5 GB
// The QX+: its recorder registers 0x32.. are reported from this address on, its device
// information (firmware and load, reported state, active entries) from 0x3200.
constexpr int kQxpRecorderAddress = 0x33F4;
constexpr int kQxpInfoFirmware = 0x3200;
constexpr int kQxpInfoState = 0x3203;
constexpr int kQxpInfoEntries = 0x3205;
// Recorder commands keep their register number on top of this: 0x9A arrives at address 0x3E9A.
constexpr int kQxpCommandGroup = 0x3E00;
constexpr std::uint32_t kQxpMixReportBit = 0x40000000;
constexpr std::uint32_t kQxpPanWordBit = 0x4000;
constexpr std::uint32_t kQxpCentreBit = 0x2000;

int SignedBits13(std::uint32_t v) {
    // Shifting left by 3 brings bit 12, the sign, to the top of an int16, and shifting back
    // spreads it: 0x1FFF gives -1, 0x1000 gives -4096 and 0x0FFF gives 4095.
    return static_cast<int>(static_cast<std::int16_t>((v & 0x1FFF) << 3) >> 3);
}

}  // namespace

int DefaultDspFirmware(int type) {
    switch (type) {
        case 4: return 160;
        case 6: return 25;
        case 28: return 40;
        default: return 8;
    }
}

CSimDspState::CSimDspState(int type, int firmware) : type_(type), firmware_(firmware) {
    // kNoValue marks what has not been set, and the reports skip it, so a fresh unit does not send
    // made-up zeros.
    for (auto& channel : registers_)
        channel.fill(kNoValue);
    for (auto& channel : display_) {
        for (auto& input : channel)
            input.fill(kNoValue);
    }
    if (IsQxp()) {
        // These two stores exist only on a QX+; on other types they stay empty, which is why the
        // accessors test IsQxp before indexing.
        qxpRegisters_.assign(kQxpRegisters, kNoValue);
        mix_.assign(static_cast<std::size_t>(kQxpSources) * kQxpOutputs * 2, kNoValue);
    }
    if (HasRecorder()) {
        // The number after the name is the length in seconds: 65 is 1:05 and 3725 is 1:02:05, so
        // the list has a file beyond the hour.
        files_.push_back(File{"TAKE1", 65, 2, 2});
        files_.push_back(File{"TAKE2", 3725, 8, 1});
        files_.push_back(File{"TAKE3", 12, 2, 5});
    }
}

void CSimDspState::Send(std::uint32_t word) {
    // When nobody fetches the queue, new words are dropped and the older ones stay in order.
    if (toMixer_.size() >= kMaxPending) return;
    toMixer_.push_back(WithParity(word & 0x7FFFFFFF));
}

void CSimDspState::SendRegister(int channel, int reg, int value) {
    // Channel from bit 24, register from bit 16, value in the low 16 bits: channel 63, register
    // 0x32 and value 0x21 make 0x3F320021. The mask keeps a negative value out of the upper
    // fields.
    Send(static_cast<std::uint32_t>(channel) << 24 | static_cast<std::uint32_t>(reg) << 16 |
         (static_cast<std::uint32_t>(value) & 0xFFFF));
}

void CSimDspState::SendRecorder(int reg, int value) {
    if (IsQxp()) {
        // Recorder registers follow one another from the base address: 0x32 goes out at 0x33F4 and
        // 0x39 at 0x33FB.
        Send(static_cast<std::uint32_t>(kQxpRecorderAddress + reg - kRecorderStateRegister) << 16 |
             (static_cast<std::uint32_t>(value) & 0xFFFF));
        return;
    }
    SendRegister(kInfoChannel, reg, value);
}

std::vector<std::uint32_t> CSimDspState::TakeWordsToMixer() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::uint32_t> out;
    // The swap hands over the words in sending order and empties the queue in one step, so none is
    // delivered twice.
    out.swap(toMixer_);
    return out;
}

void CSimDspState::OnWordFromMixer(std::uint32_t word) {
    std::lock_guard<std::mutex> lock(mutex_);
    ++wordsFromMixer_;
    // Bit 31 is left out of every comparison and field below; Send likewise leaves it to
    // WithParity.
    const std::uint32_t w = word & 0x7FFFFFFF;
    if (IsQxp()) {
        OnQxpWord(w);
        return;
    }
    if ((w & 0x40000000) != 0) return;  // a matrix gain: the unit mixes it, nothing to keep
    const int channel = static_cast<int>(w >> 24) & 0x3F;
    const int reg = static_cast<int>(w >> 16) & 0xFF;
    const int value = static_cast<std::int16_t>(w & 0xFFFF);
    if (channel == kInfoChannel) {
        // Tested first, as the word would otherwise be stored like any other register of this
        // channel.
        if (w == (kReportAllWord & 0x7FFFFFFF)) {
            ReportAll();
        } else if (reg == kRegTransport || reg == kRegDelete || reg == kRegSelect) {
            // Passes the raw 16 bits, because value is signed: the record command 0x8122 would
            // arrive as -32478 and match no case in OnTransport.
            OnRecorderCommand(reg, static_cast<int>(w & 0xFFFF));
        } else {
            registers_[kInfoChannel][static_cast<std::size_t>(reg)] = value;
        }
        return;
    }
    if (channel < kFirstGlobalChannel && (reg & 0xE0) == kDisplayRegister) {
        // Level and pan share one register number, and bit 3 of the word tells them apart. The 16
        // bits are kept as they came so that ReportAll can send them back unchanged.
        display_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(reg & 0x1F)]
                [(w & 8) != 0 ? 1 : 0] = static_cast<int>(w & 0xFFFF);
        return;
    }
    registers_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(reg)] = value;
}

void CSimDspState::OnRecorderCommand(int reg, int argument) {
    if (reg == kRegTransport) {
        OnTransport(argument);
    } else if (reg == kRegDelete) {
        OnDelete(argument);
    } else if (reg == kRegSelect) {
        // Bit 15 is ignored and the index is held inside the list: with three files, 0x8005
        // selects index 2. An empty list gives 0.
        selected_ =
            std::clamp(argument & 0x7FFF, 0, std::max(0, static_cast<int>(files_.size()) - 1));
        // Reports the selection actually made, which may differ from the one asked for.
        SendRecorder(0x39, selected_);
    }
}

void CSimDspState::ReportAll() {
    ++reportAll_;
    // The firmware first: the mixer reads the other registers in its layout.
    SendRegister(kInfoChannel, 0, (firmware_ << 8) | kDspLoad);
    for (int c = 0; c < kInfoChannel; ++c) {
        for (int r = 0; r < kRegisters; ++r) {
            const int v = registers_[static_cast<std::size_t>(c)][static_cast<std::size_t>(r)];
            if (v != kNoValue) SendRegister(c, r, v);
        }
        for (int i = 0; i < kDisplayInputs; ++i) {
            for (int kind = 0; kind < 2; ++kind) {
                // Level and pan go out under the same register number; bit 3, already in the
                // stored word, tells the mixer which it is.
                const int v = display_[static_cast<std::size_t>(c)][static_cast<std::size_t>(i)]
                                      [static_cast<std::size_t>(kind)];
                if (v != kNoValue) SendRegister(c, kDisplayRegister + i, v);
            }
        }
    }
    if (HasRecorder()) SendRecorderStatus();
}

void CSimDspState::OnExchange() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Exchanges count only while recording or playing, so a pause holds the time, including the
    // part of a second already counted.
    if (!HasRecorder() || (state_ != kRecording && state_ != kPlaying)) return;
    // Time is measured in exchanges, not by a clock: each kRequestsPerSecond of them make one
    // second, however fast they come.
    if (++exchanges_ % kRequestsPerSecond != 0) return;
    ++seconds_;
    // The seconds take two 16-bit registers: 70000 is sent as 4464 in 0x33 and 1 in 0x34.
    SendRecorder(0x33, static_cast<int>(seconds_ & 0xFFFF));
    SendRecorder(0x34, static_cast<int>(seconds_ >> 16));
    // Playback ends when the time reaches the file's length; TAKE3 stops at second 12.
    if (state_ == kPlaying && selected_ < static_cast<int>(files_.size()) &&
        seconds_ >= static_cast<std::uint32_t>(files_[static_cast<std::size_t>(selected_)].seconds))
        SetState(kStopped, false);
}

// Sets the state and reports it in one word. SendRecorderStatus calls it with the present state
// just to have it sent again.
void CSimDspState::SetState(int state, bool byUnit) {
    state_ = state;
    int position = 0;
    if (state == kPlaying || state == kPaused) {
        const int length = selected_ < static_cast<int>(files_.size())
                               ? files_[static_cast<std::size_t>(selected_)].seconds
                               : 0;
        // The place in the file on a scale of 0 to 65: 6 of 12 seconds give 32. A file of length 0
        // stays at 0, which avoids dividing by it.
        position = length > 0 ? static_cast<int>(seconds_) * 65 / length : 0;
    }
    // State in the low bits, the stop-asked bit above it and the position in the high byte, so
    // position 32 adds 0x2000.
    SendRecorder(kRecorderStateRegister,
                 state | (byUnit ? 0 : kStopAskedBit) | (std::min(position, 65) << 8));
}

void CSimDspState::SendFile(int index, const File& file) {
    char name[9] = {};
    // The name has eight places: a longer one is cut, and a shorter one leaves zeros from the
    // initialised buffer.
    std::snprintf(name, sizeof(name), "%s", file.name.c_str());
    // The index goes first because the name, format and length registers that follow do not say
    // which file they belong to.
    SendRecorder(0x3C, index);
    for (int k = 0; k < 4; ++k) {
        const int low = static_cast<unsigned char>(name[2 * k]);
        const int high = static_cast<unsigned char>(name[2 * k + 1]);
        // Two characters to a word, the first in the low byte: "TA" becomes 0x4154.
        SendRecorder(0x3D + k, low | (high << 8));
    }
    SendRecorder(0x41, (file.channels << 8) | (file.rateIndex & 0xF));
    SendRecorder(0x42, file.seconds);
}

void CSimDspState::SendFileList() {
    // The count comes before the entries, and the selection after them, when the files it can
    // point to have been sent.
    SendRecorder(0x38, static_cast<int>(files_.size()));
    for (std::size_t i = 0; i < files_.size(); ++i)
        SendFile(static_cast<int>(i), files_[i]);
    SendRecorder(0x39, selected_);
}

void CSimDspState::SendRecorderStatus() {
    SetState(state_, false);
    SendRecorder(0x33, static_cast<int>(seconds_ & 0xFFFF));
    SendRecorder(0x34, static_cast<int>(seconds_ >> 16));
    SendRecorder(0x35, 0);
    SendRecorder(0x37, kFreeSixteenthsGB);
    SendFileList();
    // current_ is empty until something has been recorded or played. It is kept after a stop, so
    // later status reports still name that file.
    if (!current_.empty()) SendFile(kCurrentFile, File{current_, 0, 2, 2});
}

void CSimDspState::OnTransport(int argument) {
    if (!HasRecorder()) return;
    switch (argument) {
        case 0x8122:
            // Recording starts only from a stop; during playback, a pause or another recording the
            // command is ignored.
            if (state_ != kStopped) return;
            char name[9];
            // Names run REC0001, REC0002 and so on; the remainder keeps four digits, so the text
            // fits the buffer and the eight places of SendFile.
            std::snprintf(name, sizeof(name), "REC%04d", ++recordings_ % 10000);
            current_ = name;
            seconds_ = 0;
            // Cleared with the seconds so that the first second lasts a full count of exchanges.
            exchanges_ = 0;
            SendFile(kCurrentFile, File{current_, 0, 2, 2});
            SetState(kRecording, false);
            return;
        case 0x8123:
            // One command does three things: it starts the selected file from a stop, pauses while
            // playing and resumes from a pause. Only the start resets the time.
            if (state_ == kStopped && !files_.empty()) {
                current_ = files_[static_cast<std::size_t>(selected_)].name;
                seconds_ = 0;
                exchanges_ = 0;
                SendFile(kCurrentFile, files_[static_cast<std::size_t>(selected_)]);
                SetState(kPlaying, false);
            } else if (state_ == kPlaying) {
                SetState(kPaused, false);
            } else if (state_ == kPaused) {
                SetState(kPlaying, false);
            }
            return;
        case 0x8121:
            // Ends playback or a pause only. A running recording ignores it and needs 0x8120,
            // which also stores the file.
            if (state_ == kPlaying || state_ == kPaused) SetState(kStopped, false);
            return;
        case 0x8120:
            if (state_ != kRecording) return;
            // The recording joins the list only now, with the seconds it reached, so the whole
            // list is sent again after the state.
            files_.push_back(File{current_, static_cast<int>(seconds_), 2, 2});
            SetState(kStopped, false);
            SendFileList();
            return;
        default: return;
    }
}

void CSimDspState::OnDelete(int argument) {
    const int index = argument & 0x7FFF;
    // The low 15 bits are the index. Files can be deleted only while stopped, so the one being
    // played cannot vanish.
    if (state_ != kStopped || index >= static_cast<int>(files_.size())) return;
    files_.erase(files_.begin() + index);
    // Removing the last entry can leave the selection past the end: with index 2 of three files
    // selected, deleting one moves it to 1, and an empty list gives 0.
    selected_ = std::clamp(selected_, 0, std::max(0, static_cast<int>(files_.size()) - 1));
    SendFileList();
}

void CSimDspState::StopRecordingOnOwn() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (state_ != kRecording) return;
    files_.push_back(File{current_, static_cast<int>(seconds_), 2, 2});
    // Marked as the unit's own doing, so the report lacks the stop-asked bit; otherwise this ends
    // like the mixer's 0x8120.
    SetState(kStopped, true);
    SendFileList();
}

void CSimDspState::ReportRaw(int reg, int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Sends the value without storing it, so the mixer can be told something that differs from the
    // state kept here.
    SendRecorder(reg, value);
}

int CSimDspState::Register(int channel, int reg) const {
    // kNoValue stands both for an address out of range and for a register not yet set.
    if (channel < 0 || channel >= kChannels || reg < 0 || reg >= kRegisters) return kNoValue;
    std::lock_guard<std::mutex> lock(mutex_);
    return registers_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(reg)];
}

void CSimDspState::SetRegister(int channel, int reg, int value, bool report) {
    if (channel < 0 || channel >= kChannels || reg < 0 || reg >= kRegisters) return;
    std::lock_guard<std::mutex> lock(mutex_);
    registers_[static_cast<std::size_t>(channel)][static_cast<std::size_t>(reg)] = value;
    // Without report the change stays on the unit until the mixer asks for everything.
    if (report) SendRegister(channel, reg, value);
}

void CSimDspState::SetDisplay(int deviceChannel, int input, double levelDb, double pan) {
    if (deviceChannel < 0 || deviceChannel >= kFirstGlobalChannel || input < 0 ||
        input >= kDisplayInputs)
        return;
    std::lock_guard<std::mutex> lock(mutex_);
    auto& d = display_[static_cast<std::size_t>(deviceChannel)][static_cast<std::size_t>(input)];
    // Tenths of a dB as 12 signed bits from bit 4 on, which leaves bit 3 clear to mark a level:
    // -6.0 dB is -60 and becomes 0xFC40.
    d[0] = static_cast<int>((static_cast<std::uint32_t>(std::lround(levelDb * 10)) & 0xFFF) << 4);
    // Hundredths from bit 4 on, with bit 3 set to mark a pan: 0.5 becomes 0x328 and -1.0 becomes
    // 0xF9C8. Neither word is sent here; they go out with the next ReportAll.
    d[1] = static_cast<int>((static_cast<std::uint32_t>(std::lround(pan * 100) * 16) & 0xFFF0) | 8);
}

int CSimDspState::DisplayLevelWord(int deviceChannel, int input) const {
    if (deviceChannel < 0 || deviceChannel >= kChannels || input < 0 || input >= kDisplayInputs)
        return kNoValue;
    std::lock_guard<std::mutex> lock(mutex_);
    return display_[static_cast<std::size_t>(deviceChannel)][static_cast<std::size_t>(input)][0];
}

int CSimDspState::DisplayPanWord(int deviceChannel, int input) const {
    if (deviceChannel < 0 || deviceChannel >= kChannels || input < 0 || input >= kDisplayInputs)
        return kNoValue;
    std::lock_guard<std::mutex> lock(mutex_);
    return display_[static_cast<std::size_t>(deviceChannel)][static_cast<std::size_t>(input)][1];
}

int CSimDspState::ReportAllRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return reportAll_;
}

int CSimDspState::WordsFromMixer() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counts all words received, including the matrix gains that are not kept.
    return wordsFromMixer_;
}

int CSimDspState::RecorderState() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return state_;
}

std::uint32_t CSimDspState::RecorderSeconds() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return seconds_;
}

int CSimDspState::FileCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(files_.size());
}

std::string CSimDspState::FileName(int index) const {
    std::lock_guard<std::mutex> lock(mutex_);
    // An index outside the list gives an empty string rather than an error.
    return index >= 0 && index < static_cast<int>(files_.size())
               ? files_[static_cast<std::size_t>(index)].name
               : std::string();
}

void CSimDspState::AddFile(const File& file) {
    std::lock_guard<std::mutex> lock(mutex_);
    files_.push_back(file);
    if (HasRecorder()) SendFileList();
}

// ---------------------------------------------------------------------------------------------
// The QX+

std::size_t CSimDspState::MixIndex(int source, int output, int kind) const {
    // Level and pan of a crosspoint lie side by side, then come the other outputs of the same
    // source. Nothing is checked here, so callers must pass numbers in range.
    return (static_cast<std::size_t>(source) * kQxpOutputs + static_cast<std::size_t>(output)) * 2 +
           static_cast<std::size_t>(kind);
}

void CSimDspState::OnQxpWord(std::uint32_t w) {
    if ((w & 0x40000000) != 0) {
        OnQxpCrosspoint(w);
        return;
    }
    const int address = static_cast<int>(w >> 16) & 0x3FFF;
    const int low = static_cast<int>(w & 0xFFFF);
    // Register addresses are tested first; words beyond them are commands, and those that match
    // none below are ignored.
    if (address < kQxpRegisters) {
        qxpRegisters_[static_cast<std::size_t>(address)] = static_cast<std::int16_t>(low);
    } else if (w == kQxpKeepModelWord) {
        // The mixer's state wins and follows: nothing on the unit differs from it any more.
        ++keepModel_;
        unitChanges_ = 0;
    } else if (w == kQxpSettingsReportWord) {
        QxpSettingsReport();
    } else if (w == kQxpMixReportWord) {
        QxpMixReport();
    } else if (address == kQxpCounterAddress) {
        // Read as a signed 16-bit number, so 0xFFFF is kept as -1. Each counter word brings the
        // full connection answer.
        counter_ = static_cast<std::int16_t>(low);
        QxpConnection();
    } else if (address >= kQxpCommandGroup + kRegTransport &&
               address <= kQxpCommandGroup + kRegSelect) {
        OnRecorderCommand(address - kQxpCommandGroup, low);
    }
}

// A level word: source | 0x100 in bits 22..30, output in 15..21, the level in 0..12 and the
// centring bit 13; a pan word: source in 22..29, bit 30, output, bit 14 and the pan in 0..12.
void CSimDspState::OnQxpCrosspoint(std::uint32_t w) {
    // Eight bits leave out the 0x100 above the source. The word 0x40819FC4 is source 2, output 3,
    // level -60.
    const int source = static_cast<int>(w >> 22) & 0xFF;
    const int output = static_cast<int>(w >> 15) & 0x7F;
    const int value = SignedBits13(w);
    if ((w & kQxpPanWordBit) != 0) {
        mix_[MixIndex(source, output, 1)] = value;
        return;
    }
    mix_[MixIndex(source, output, 0)] = value;
    // A level word with this bit also centres the pan, which saves the mixer a second word.
    if ((w & kQxpCentreBit) != 0) mix_[MixIndex(source, output, 1)] = 0;
}

// The answer to the connection counter: firmware and load, the entries it mixes, what was
// changed on the unit, and the recorder.
void CSimDspState::QxpConnection() {
    Send(static_cast<std::uint32_t>(kQxpInfoFirmware) << 16 |
         static_cast<std::uint32_t>((firmware_ << 8) | kDspLoad));
    const auto entries =
        std::count_if(mix_.begin(), mix_.end(), [](int v) { return v != kNoValue; });
    Send(static_cast<std::uint32_t>(kQxpInfoEntries) << 16 |
         (static_cast<std::uint32_t>(entries) & 0xFFF));
    // The two change flags go into bits 14 and 15: 1 gives 0x4000, 2 gives 0x8000. They are
    // repeated with each answer until the mixer sends the keep-model word.
    Send(static_cast<std::uint32_t>(kQxpInfoState) << 16 |
         static_cast<std::uint32_t>(unitChanges_ & 3) << 14);
    SendRecorderStatus();
}

// Every register the unit holds, as the word it was set with.
void CSimDspState::QxpSettingsReport() {
    ++settingsReports_;
    for (int address = 0; address < kQxpRegisters; ++address) {
        const int v = qxpRegisters_[static_cast<std::size_t>(address)];
        if (v != kNoValue)
            Send(static_cast<std::uint32_t>(address) << 16 |
                 (static_cast<std::uint32_t>(v) & 0xFFFF));
    }
}

// Every crosspoint of the mix outputs the unit holds, then the end mark.
void CSimDspState::QxpMixReport() {
    ++mixReports_;
    for (int source = 0; source < kQxpSources; ++source) {
        // The store covers kQxpOutputs outputs, but the report only goes up to kQxpMixOutputs.
        for (int output = 0; output < kQxpMixOutputs; ++output) {
            for (int kind = 0; kind < 2; ++kind) {
                const int v = mix_[MixIndex(source, output, kind)];
                if (v == kNoValue) continue;
                // Here bit 13 marks a pan, while in the mixer's own words it is bit 14: pan 50 at
                // source 2, output 3 is reported as 0x4081A032.
                Send(kQxpMixReportBit | static_cast<std::uint32_t>(source) << 22 |
                     static_cast<std::uint32_t>(output) << 15 |
                     static_cast<std::uint32_t>(kind) << 13 |
                     (static_cast<std::uint32_t>(v) & 0x1FFF));
            }
        }
    }
    // The end mark is source 0 with the output number one past the last reported, which no
    // crosspoint above can produce.
    Send(kQxpMixReportBit | static_cast<std::uint32_t>(kQxpMixOutputs) << 15);
}

int CSimDspState::RegisterAt(int address) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!IsQxp() || address < 0 || address >= kQxpRegisters) return kNoValue;
    return qxpRegisters_[static_cast<std::size_t>(address)];
}

void CSimDspState::ChangeRegisterOnUnit(int address, int value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!IsQxp() || address < 0 || address >= kQxpRegisters) return;
    qxpRegisters_[static_cast<std::size_t>(address)] = static_cast<std::int16_t>(value);
    // Nothing is sent now. The mixer sees the flag in the next connection answer and can then ask
    // for the settings report or keep its own state.
    unitChanges_ |= kQxpSettingsChanged;
}

int CSimDspState::MixValue(int source, int output, int kind) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!IsQxp() || source < 0 || source >= kQxpSources || output < 0 || output >= kQxpOutputs ||
        kind < 0 || kind > 1)
        return kNoValue;
    return mix_[MixIndex(source, output, kind)];
}

void CSimDspState::ChangeMixOnUnit(int source, int output, int level, int pan) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!IsQxp() || source < 0 || source >= kQxpSources || output < 0 || output >= kQxpOutputs)
        return;
    // Held to what 13 signed bits can carry, so the report sends the value without wrapping it
    // round.
    mix_[MixIndex(source, output, 0)] = std::clamp(level, -4096, 4095);
    mix_[MixIndex(source, output, 1)] = std::clamp(pan, -100, 100);
    unitChanges_ |= kQxpMixChanged;
}

int CSimDspState::UnitChanges() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return unitChanges_;
}

int CSimDspState::ConnectionCounter() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return counter_;
}

int CSimDspState::SettingsReportRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settingsReports_;
}

int CSimDspState::MixReportRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return mixReports_;
}

int CSimDspState::KeepModelRequests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return keepModel_;
}

}  // namespace sv::sim
