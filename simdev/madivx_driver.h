#pragma once
// The stand-ins for the PCIe card drivers: CSimPcieCardDriver answers what both drivers share
// (levels with the measured rate and the port status, data words both ways, loopback, card
// registers); CSimMadiVxDriver adds the MADI VX cards' node mixer and their serial handshake
// (register 4 written with the request, register 0 busy for a few readings, the serial in
// register 0x42). The Thunderbolt card's stand-in is in tb_driver.h. Tests read and set all of
// it; svremote lists what reached the cards.

#include <array>
#include <cstdint>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include "simdev/sim_device.h"

namespace sv::sim {

class CSimPcieCardDriver : public CSimDriver {
public:
    static constexpr std::size_t kMaxWords = 4096;
    static constexpr int kRows = 5;

    int Request(std::uint32_t code, const std::uint8_t* request, std::uint32_t requestSize,
                std::uint8_t* reply, std::uint32_t replySize,
                std::uint32_t* bytesReturned) override;

    // The card's own state.
    void SetRate(std::uint32_t hz);  // the measured sample rate; 48000 at first
    void SetPortStatus(std::uint32_t word);
    // The test signal of one channel: linear mean square and peak, and the over bits.
    void SetLevel(int row, int channel, double meanSquare, double peak, int over = 0);
    // Words the card sends to the mixer with the next reads, as many as each read takes.
    void SendWordsToMixer(const std::vector<std::uint32_t>& words);
    // The serial's eight bytes (a shorter text is padded with blanks).
    void SetSerial(const char* text);
    // A register that reads this value from now on, whatever the card would answer.
    void SetRegister(std::uint32_t reg, std::uint32_t value);
    // A register whose reads fail.
    void FailRegister(std::uint32_t reg);
    // Replies to requests with this code carry at most bytes bytes.
    void LimitReplies(std::uint32_t code, std::uint32_t bytes);
    // Requests with this code fail, or answer again.
    void FailRequests(std::uint32_t code, bool fail = true);

    // What reached the card.
    std::vector<std::uint32_t> ReceivedWords() const;  // command words, as sent
    void ClearReceivedWords();
    // The last command word of each address (bits 16..30), keep-alive words aside.
    std::map<std::uint32_t, std::uint32_t> LastWords() const;
    bool Loopback(int output) const;
    int RegisterReads(std::uint32_t reg) const;
    std::vector<std::array<std::uint32_t, 2>> RegisterWrites() const;

    // svremote's list at exit: "word DEVICE ADDRESS VALUE" per address; the families add their
    // gains.
    virtual void PrintReceived(int device, std::FILE* out) const;

protected:
    CSimPcieCardDriver(int levelChannels, std::uint32_t infoRegister);

    // What a family adds; all run under mutex_. 1 answered, 0 failed.
    virtual int FamilyRequest(std::uint32_t code, const std::uint8_t* request,
                              std::uint32_t requestSize, std::uint8_t* reply,
                              std::uint32_t replySize, std::uint32_t* returned);
    // A register the family answers itself: 1 with value and its size (4 or 8 bytes), or 0
    // when it is no such register.
    virtual int FamilyRegister(std::uint32_t reg, std::uint8_t* value, std::uint32_t* size);
    virtual void FamilyRegisterWrite(std::uint32_t, std::uint32_t) {}

    const std::array<std::uint8_t, 8>& Serial() const { return serial_; }
    mutable std::mutex mutex_;

private:
    int Levels(const std::uint8_t* request, std::uint32_t requestSize, std::uint8_t* reply,
               std::uint32_t replySize, std::uint32_t* returned) const;
    int ReadWords(std::uint8_t* reply, std::uint32_t replySize, std::uint32_t* returned);
    int ReadRegister(const std::uint8_t* request, std::uint32_t requestSize, std::uint8_t* reply,
                     std::uint32_t replySize, std::uint32_t* returned);

    struct Level {
        double meanSquare = 0.125;  // a test tone of half full scale
        double peak = 0.5;
        int over = 0;
    };
    int levelChannels_ = 0;
    std::uint32_t infoRegister_ = 0;
    std::uint32_t rateHz_ = 48000;
    std::uint32_t portStatus_ = 0;
    std::vector<std::array<Level, 200>> levels_;
    std::vector<std::uint32_t> wordsToMixer_;
    std::vector<std::uint32_t> receivedWords_;
    std::map<std::uint32_t, std::uint32_t> lastWords_;
    std::set<int> loopback_;
    std::array<std::uint8_t, 8> serial_{};
    std::map<std::uint32_t, std::uint32_t> forcedRegisters_;
    std::set<std::uint32_t> failingRegisters_;
    std::map<std::uint32_t, std::uint32_t> replyLimits_;
    std::set<std::uint32_t> failingCodes_;
    std::map<std::uint32_t, int> registerReads_;
    std::vector<std::array<std::uint32_t, 2>> registerWrites_;
};

class CSimMadiVxDriver final : public CSimPcieCardDriver {
public:
    static constexpr int kNodes = 4096;
    static constexpr int kOutputs = 256;
    static constexpr std::uint32_t kUnassigned = 0x1FFFF;

    explicit CSimMadiVxDriver(int type);

    // How many readings of register 0 show the serial as not ready after each request (2 at
    // first).
    void SetSerialBusyReads(int readings);

    // What reached the mixer. Gains are linear, 32768 = unity, decoded from the gain field.
    struct Node {
        bool gainSet = false;
        std::int32_t gain = 0;
        std::uint32_t route = kUnassigned;
    };
    Node NodeState(int node) const;
    struct OutputGain {
        bool set = false;
        std::int32_t gain = 0;
    };
    OutputGain Output(int output) const;
    int MixerRequests() const;
    std::size_t MixerWords() const;
    int BadParityWords() const;  // mixer words that arrived with even parity

    // Adds "gain DEVICE node N GAIN route R" for every assigned node with a gain and "gain
    // DEVICE output O GAIN".
    void PrintReceived(int device, std::FILE* out) const override;

private:
    int FamilyRequest(std::uint32_t code, const std::uint8_t* request, std::uint32_t requestSize,
                      std::uint8_t* reply, std::uint32_t replySize,
                      std::uint32_t* returned) override;
    int FamilyRegister(std::uint32_t reg, std::uint8_t* value, std::uint32_t* size) override;
    void FamilyRegisterWrite(std::uint32_t reg, std::uint32_t value) override;
    void TakeMixerWord(std::uint32_t word);

    std::array<Node, kNodes> nodes_{};
    std::array<OutputGain, kOutputs> outputs_{};
    int mixerRequests_ = 0;
    std::size_t mixerWords_ = 0;
    int badParity_ = 0;
    int busyReads_ = 2;
    int busyLeft_ = 0;
};

// The gain a 16-bit gain field stands for (bit 15 coarse: eight times the 15-bit value).
std::int32_t GainOfField(std::uint32_t field);

}  // namespace sv::sim
