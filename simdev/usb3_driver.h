#pragma once
// The stand-in for the USB 3 driver of the Lumbrix KT over USB (type 8), Lumbrix USB (9),
// Brisanta QX+ over USB (28), Lumbrix Pro (29) and AVB Unit (30). It answers the driver's
// requests as the device object expects and keeps what a device would: its status (state, rate,
// MADI frames and ports, the mode switch, the Lumbrix Pro's state blocks and key word), the
// levels of a test signal, its node pool and output gains, loopback, parameters, the control
// word, the command words it received, and on type 8 its own picture of the mix and its register
// values, which it reports back when the mixer asks for them. The QX+ keeps its registers, mix
// and recorder in the state the DSP units share (CSimDspState). Tests read and set all of it.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include "simdev/dsp_device_state.h"
#include "simdev/sim_device.h"

namespace sv::sim {

class CSimUsb3Driver final : public CSimDriver {
public:
    static constexpr std::uint32_t kStatusSize = 184;
    static constexpr std::uint32_t kLevelSize = 1040;
    static constexpr int kNodes = 4096;
    static constexpr int kOutputs = 200;
    static constexpr int kChannels = 200;
    static constexpr int kParams = 12;
    static constexpr int kRegisters = 0x4000;
    static constexpr std::size_t kMaxWords = 8192;

    CSimUsb3Driver(int type, int variant);

    int Request(std::uint32_t code, const std::uint8_t* request, std::uint32_t requestSize,
                std::uint8_t* reply, std::uint32_t replySize,
                std::uint32_t* bytesReturned) override;

    // The device's own state.
    // The connection its levels travel over: the Lumbrix USB and Lumbrix Pro come on USB 2, the
    // others on USB 3 unless a test plugs them into a USB 2 port (with the path of that
    // connection, CSimDevice::SetPathStem).
    void SetUsb2Connection(bool usb2);
    void SetStateCode(std::uint32_t state);  // 4..18 while it runs
    void SetRateIndex(int index);            // 0..8, coded as the model's status has it
    void SetStatusWord(int offset, std::uint32_t value);
    std::uint32_t StatusWord(int offset) const;
    // The frame of MADI port 1..3: 56 or 64 channels; false (nothing changed) for anything else.
    bool SetMadiFrame(int port, int channels);
    void SetPortCountBits(std::uint32_t bits);  // 0, 0x40000, 0x80000 or both
    void SetModeBit(bool on);                   // type 9's mode switch
    void PressKey(std::int32_t keyWord);        // type 29's key word; -1 = none
    // The test signal of one channel: linear mean square and peak, and the over bits.
    void SetLevel(int row, int channel, double meanSquare, double peak, int over = 0);
    // Status replies end this many bytes early (0: whole).
    void SetStatusShortBy(std::uint32_t bytes);
    // Words the device sends to the mixer with its next reads (at most 256 a read).
    void SendWordsToMixer(const std::vector<std::uint32_t>& words);
    // Type 8: the state the device reports when the mixer connects (its connection counter
    // word); -1 reports nothing.
    void SetReportedState(int state);
    // The {group, sub-block} the level replies carry, in turn (by default every group with the
    // sub-blocks of the model and connection).
    void SetLevelOrder(const std::vector<std::pair<std::uint32_t, std::uint32_t>>& order);
    // Level replies end this many bytes early (0: whole).
    void SetLevelShortBy(std::uint32_t bytes);

    // What reached the device.
    struct Node {
        bool set = false;
        bool assigned = false;
        std::uint32_t gain = 0;  // the gain field
        std::uint32_t route = 0;
    };
    Node NodeAt(int node) const;
    int AssignedNodes() const;
    // The linear gain (32768 = unity) of the assigned node with this route; false when none.
    bool RouteGain(std::uint32_t route, int* gain) const;
    struct OutputGain {
        bool set = false;
        std::uint32_t gain = 0;  // the gain field
    };
    OutputGain OutputGainOf(int output) const;
    bool Loopback(int output) const;
    bool HasParam(int index) const;
    std::uint32_t Param(int index) const;
    std::array<std::uint8_t, 64> LastBlockEx() const;
    std::uint32_t ControlRequest() const;  // the last control-bits request word
    // Command words as they arrived (parity bit kept).
    std::vector<std::uint32_t> ReceivedWords() const;
    void ClearReceivedWords();
    // The last value of a register word (address = the word's bits 16..29); false when none.
    bool Register(int address, std::int16_t* value) const;
    // Type 8's own mix: the level (kind 0) or pan (kind 1) of a crosspoint; false when unknown.
    bool DeviceMix(int channel, int output, int kind, int* value) const;
    int MixReportsSent() const;
    int SettingsReportsSent() const;
    int NodeRecordRequests() const;  // write-block requests (node and output-gain records)
    int StatusReads() const;
    int LevelReads() const;
    // The QX+'s own state (type 28), nullptr on the other types.
    CSimDspState* DspState() const { return dsp_.get(); }

private:
    void DefaultLevelOrder();
    int Status(std::uint8_t* reply, std::uint32_t replySize, std::uint32_t* returned);
    int Levels(std::uint8_t* reply, std::uint32_t replySize, std::uint32_t* returned);
    int NodeRecords(const std::uint8_t* request, std::uint32_t requestSize);
    void CommandWord(std::uint32_t word);
    void QueueMixReport();
    void QueueSettingsReport();
    int ReadWords(std::uint8_t* reply, std::uint32_t replySize, std::uint32_t* returned);
    void SetParam(std::uint32_t index, std::uint32_t value);

    mutable std::mutex mutex_;
    int type_ = 0;
    bool usb2_ = false;
    std::array<std::uint8_t, kStatusSize> status_{};
    std::uint32_t statusShortBy_ = 0;
    std::uint32_t levelShortBy_ = 0;
    struct Level {
        double meanSquare = 0.0;
        double peak = 0.0;
        int over = 0;
    };
    std::vector<std::array<Level, kChannels>> levels_;
    // The {group, sub-block} of each level reply, in turn.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> levelOrder_;
    std::size_t nextLevel_ = 0;
    std::vector<Node> nodes_;
    std::array<OutputGain, kOutputs> outputGains_{};
    std::array<bool, kOutputs> loopback_{};
    std::array<bool, kParams> paramSet_{};
    std::array<std::uint32_t, kParams> params_{};
    std::array<std::uint8_t, 64> blockEx_{};
    std::uint32_t control_ = 0;
    std::vector<std::uint32_t> receivedWords_;
    std::vector<std::uint32_t> wordsToMixer_;
    std::vector<std::int32_t> registers_;  // value, or kNoValue
    std::vector<std::int16_t> mix_;        // [channel][output][kind], or kNoMix
    int reportedState_ = -1;
    int mixReports_ = 0;
    int settingsReports_ = 0;
    int nodeRequests_ = 0;
    int statusReads_ = 0;
    int levelReads_ = 0;
    std::unique_ptr<CSimDspState> dsp_;
};

}  // namespace sv::sim
