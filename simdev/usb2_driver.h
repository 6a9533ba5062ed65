#pragma once
// The stand-in for the USB 2 driver of the Pocketra, Pocketra Pro, Brisanta QR, Brisanta 612,
// Brisanta QRX and Brisanta QX. It answers the driver's requests as the device objects expect,
// keeps what a device would (settings block, mixer gains, loopback bits, parameters, command
// words, control word, sample rate, levels of a test signal, a front-panel key) and lets tests
// read and set it.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "simdev/dsp_device_state.h"
#include "simdev/sim_device.h"

namespace sv::sim {

class CSimUsb2Driver final : public CSimDriver {
public:
    static constexpr std::uint32_t kStatusSize = 232;
    static constexpr int kMixCells = 1024;
    static constexpr int kOutputGains = 64;
    static constexpr int kParams = 64;
    static constexpr std::size_t kMaxWords = 4096;

    explicit CSimUsb2Driver(int type);

    int Request(std::uint32_t code, const std::uint8_t* request, std::uint32_t requestSize,
                std::uint8_t* reply, std::uint32_t replySize,
                std::uint32_t* bytesReturned) override;

    // Whether the class takes the settings block (Pocketra, Brisanta QR) or command words.
    bool IsDspModel() const { return dspModel_; }
    // The DSP models' own mixer and recorder; null for the others.
    CSimDspState* DspState() const { return dsp_.get(); }

    // The device's own state.
    void SetModelCode(std::uint32_t code);
    void SetRateCode(int code);  // 4-bit sample-rate code
    void SetStatusWord(int offset, std::uint32_t value);
    std::uint32_t StatusWord(int offset) const;
    void PressKey(std::int32_t keyWord);  // the front-panel key word; -1 = none
    // The test signal of one channel: linear mean square and peak, and the over bits.
    void SetLevel(int row, int channel, double meanSquare, double peak, int over = 0);
    // The row tags of the next DSP level replies, in turn (default: rows 0..4).
    void SetLevelTags(const std::vector<std::uint32_t>& tags);
    // Words the device sends to the mixer with the next read.
    void SendWordsToMixer(const std::vector<std::uint32_t>& words);

    // What reached the device.
    struct MixGain {
        bool set = false;
        std::int32_t gain = 0;
    };
    MixGain CrosspointGain(int cell) const;
    MixGain OutputGain(int output) const;
    std::uint32_t LoopbackBits() const;
    bool HasParam(int index) const;
    std::uint32_t Param(int index) const;
    std::vector<std::uint32_t> ReceivedWords() const;
    void ClearReceivedWords();
    std::uint32_t ControlRequest() const;  // the last control-bits request word
    int SettingsWrites() const;
    int StatusReads() const;  // how often the status (with the key word) was read
    std::array<std::uint8_t, 64> LastBlock() const;

private:
    int Status(std::uint8_t* reply, std::uint32_t replySize, std::uint32_t* returned);
    int Levels(std::uint8_t* reply, std::uint32_t replySize, std::uint32_t* returned);
    void StoreSettings(const std::uint8_t* block);

    mutable std::mutex mutex_;
    bool dspModel_ = false;
    int rateShift_ = 24;
    std::array<std::uint8_t, kStatusSize> status_{};
    struct Level {
        double meanSquare = 0.0;
        double peak = 0.0;
        int over = 0;
    };
    std::array<std::array<Level, 32>, 5> levels_{};
    std::vector<std::uint32_t> tags_;
    std::size_t nextTag_ = 0;
    std::array<MixGain, kMixCells> crosspoints_{};
    std::array<MixGain, kOutputGains> outputGains_{};
    std::uint32_t loopback_ = 0;
    std::array<bool, kParams> paramSet_{};
    std::array<std::uint32_t, kParams> params_{};
    std::vector<std::uint32_t> receivedWords_;
    std::vector<std::uint32_t> wordsToMixer_;
    std::uint32_t control_ = 0;
    int settingsWrites_ = 0;
    int statusReads_ = 0;
    std::array<std::uint8_t, 64> block_{};
    std::unique_ptr<CSimDspState> dsp_;
};

}  // namespace sv::sim
