#pragma once
// The stand-in for the FireWire driver of the Brisanta 610 and 310 and of the FireWire
// connection of the Brisanta QX, QRX and 612. It answers the driver's requests and the unit's
// IEEE 1394 address space as the device object expects: card information with the status words,
// matrix cells, levels, loopback, the 310's front-panel register and output attenuation, command
// words both ways, the command and transfer registers with the device memory behind them, the
// status register and the flash area with its control registers. Tests read and set all of it.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "simdev/dsp_device_state.h"
#include "simdev/sim_device.h"

namespace sv::sim {

class CSimFireWireDriver final : public CSimDriver {
public:
    static constexpr int kCells = 1792;
    static constexpr std::uint32_t kFlashBytes = 0x4000;  // from 0xE0000
    static constexpr std::uint32_t kDeviceMemoryBase = 0x70000;
    static constexpr std::uint32_t kDeviceMemoryBytes = 0x1100;
    static constexpr std::size_t kMaxWords = 4096;

    explicit CSimFireWireDriver(int type);

    int Request(std::uint32_t code, const std::uint8_t* request, std::uint32_t requestSize,
                std::uint8_t* reply, std::uint32_t replySize,
                std::uint32_t* bytesReturned) override;

    // The QX, QRX and 612's own mixer and recorder; null on the 610 and 310.
    CSimDspState* DspState() const { return dsp_.get(); }

    // The unit's own state.
    void SetStatusWords(std::uint32_t wordA, std::uint32_t wordB);
    void SetPlaybackCount(int count);
    // Turns the 310's knob: output (r2), position in dB, stereo pair (r1).
    void TurnKnob(int output, int dB, bool stereo);
    // The tags of the five level groups of the newer models (default the five rows).
    void SetLevelTags(const std::array<std::uint32_t, 5>& tags);
    void SendWordsToMixer(const std::vector<std::uint32_t>& words);
    // The flash never reports ready (erase or write that does not finish).
    void SetFlashBusy(bool busy);
    // Answers this many more requests, then fails every request (a unit that is switched off).
    void StopAnsweringAfter(int requests);
    // Asynchronous reads return only their header.
    void SetShortReadReplies(bool shortReplies);

    // What reached the unit.
    struct Cell {
        bool set = false;
        std::int32_t gain = 0;
    };
    Cell MixerCell(int cell) const;
    int MixerWrites() const;
    std::vector<std::uint32_t> AttenuationQuadlets() const;
    std::vector<std::uint32_t> ReceivedWords() const;
    void ClearReceivedWords();
    std::uint32_t LoopbackBits() const;
    std::vector<std::uint8_t> Flash(std::uint32_t offset, std::uint32_t bytes) const;
    std::vector<std::uint8_t> DeviceMemory(std::uint32_t address, std::uint32_t bytes) const;
    int FlashWrites() const;
    int ErasesRequested() const;
    int ResetsRequested() const;

private:
    int AsyncRead(const std::uint8_t* request, std::uint32_t requestSize, std::uint8_t* reply,
                  std::uint32_t replySize, std::uint32_t* returned);
    int AsyncWrite(const std::uint8_t* request, std::uint32_t requestSize);
    int WriteRegister(std::uint32_t low, const std::uint8_t* data, std::uint32_t bytes);
    int ReadRegister(std::uint16_t high, std::uint32_t low, std::uint32_t* value) const;
    int Levels(std::uint8_t* reply, std::uint32_t replySize, std::uint32_t* returned) const;

    mutable std::mutex mutex_;
    int type_ = 0;
    bool dspModel_ = false;
    std::array<std::uint8_t, 256> info_{};
    std::array<Cell, kCells> cells_{};
    int mixerWrites_ = 0;
    std::uint32_t loopback_ = 0;
    std::array<std::uint32_t, 5> panel_{};
    std::array<std::uint32_t, 5> tags_{0x11, 0x22, 0x33, 0x55, 0x66};
    std::vector<std::uint32_t> attenuation_;
    std::vector<std::uint32_t> receivedWords_;
    std::vector<std::uint32_t> wordsToMixer_;
    std::array<std::uint8_t, 128> dataWindow_{};
    std::uint32_t transferAddress_ = 0;
    std::uint32_t transferBytes_ = 0;
    std::vector<std::uint8_t> flash_;
    std::vector<std::uint8_t> deviceMemory_;
    int flashWrites_ = 0;
    int erases_ = 0;
    int resets_ = 0;
    bool flashBusy_ = false;
    int answersLeft_ = -1;  // -1: answers for ever
    bool shortReads_ = false;
    std::unique_ptr<CSimDspState> dsp_;
};

}  // namespace sv::sim
