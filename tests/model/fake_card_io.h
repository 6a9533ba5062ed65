#pragma once
// A stand-in device object for the model's tests and benchmarks: it answers or stays silent on
// demand, delivers the levels and direct-monitoring words a test gives it, and keeps the last
// gain, output volume and loopback mask it was handed.

#include <array>
#include <limits>
#include <vector>

#include "device/card_io.h"

namespace model_test {

class FakeCardIO : public sv::CCardIO {
public:
    static constexpr int kSources = 400;
    static constexpr int kOutputs = 200;
    static constexpr int kNotSent = -0x7FFFFFFF;

    FakeCardIO() : gains_(3 * kSources * kOutputs, kNotSent), volumes_(kOutputs, -999.0f) {}

    bool answers = true;
    int rateIndex = 1;
    int modeFlag = 0;
    int changeFlag = 0;
    double fxMinPreDelay = 0.0;
    int polls = 0;
    int meterPolls = 0;
    int gainWrites = 0;
    int volumeWrites = 0;
    int loopbackWrites = 0;
    int loopbackMask = 0;
    std::vector<int> monitorWords;
    // Raw levels the next polls deliver: row * 200 + channel.
    std::array<sv::LevelMeter, sv::kMeterRows * sv::kMeterChannelsPerRow> levels{};

    int Poll(sv::LevelMeter* out) override {
        ++polls;
        if (!answers) return 0;
        if (out != nullptr) {
            ++meterPolls;
            for (std::size_t i = 0; i < levels.size(); ++i) {
                out[i].meanSquare = levels[i].meanSquare;
                out[i].peak = levels[i].peak;
                out[i].overCount = levels[i].overCount;
            }
        }
        return 1;
    }
    int GetSampleRateIndex() override { return rateIndex; }
    double GetFxMinPreDelay() override { return fxMinPreDelay; }
    int GetModeFlag() override { return modeFlag; }
    int TakeChangeFlag(int) override {
        const int c = changeFlag;
        changeFlag = 0;
        return c;
    }
    int SetMatrixGain(int source, int kind, int output, int gain) override {
        if (source < 0 || source >= kSources || output < 0 || output >= kOutputs || kind < 0 ||
            kind > 2)
            return 0;
        gains_[static_cast<std::size_t>((kind * kSources + source) * kOutputs + output)] = gain;
        ++gainWrites;
        return 1;
    }
    int SetOutputVolume(int output, float dB) override {
        if (output >= 0 && output < kOutputs) volumes_[static_cast<std::size_t>(output)] = dB;
        ++volumeWrites;
        return 1;
    }
    int SetLoopback(int mask, int) override {
        loopbackMask = mask;
        ++loopbackWrites;
        return 1;
    }
    int ReadMonitorQueue(int* out, int* count) override {
        if (monitorWords.empty()) return 0;
        *count = static_cast<int>(monitorWords.size());
        for (std::size_t i = 0; i < monitorWords.size(); ++i)
            out[i] = monitorWords[i];
        monitorWords.clear();
        return 1;
    }

    void MarkWritten() { SetWriteFlag(); }

    // The last gain sent from source (kind 0 inputs, 1 playbacks, 2 the output's own) to output,
    // as a linear value; NaN when none was sent.
    double Gain(int kind, int source, int output) const {
        const int g =
            gains_[static_cast<std::size_t>((kind * kSources + source) * kOutputs + output)];
        return g == kNotSent ? std::numeric_limits<double>::quiet_NaN() : g / 32768.0;
    }
    float Volume(int output) const { return volumes_[static_cast<std::size_t>(output)]; }
    void SetLevel(int row, int channel, double peak, int overCount = 0) {
        sv::LevelMeter& m =
            levels[static_cast<std::size_t>(row * sv::kMeterChannelsPerRow + channel)];
        m.peak = peak;
        m.meanSquare = peak * peak / 2;
        m.overCount = overCount;
    }

private:
    std::vector<int> gains_;
    std::vector<float> volumes_;
};

}  // namespace model_test
