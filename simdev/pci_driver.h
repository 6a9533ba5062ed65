#pragma once
// The stand-in for the driver of the ZNTX PCI and PCIe cards (types 11 to 26). It answers the
// card information (revision, kind, status word, measured rate, bus and device numbers), the
// register requests that read a named card's name, the matrix mixer in the three request forms
// of the card types, the loopback switches and the levels (a test tone), and it can answer mixer
// writes with "busy" for a while. Tests read and set all of it.

#include <array>
#include <cstdint>
#include <cstdio>
#include <mutex>

#include "simdev/sim_device.h"

namespace sv::sim {

class CSimPciDriver final : public CSimDriver {
public:
    // The widest matrix: 2 kinds x 64 outputs x 64 sources.
    static constexpr int kCells = 8192;
    static constexpr int kLoopbackOutputs = 64;

    explicit CSimPciDriver(int type);

    int Request(std::uint32_t code, const std::uint8_t* request, std::uint32_t requestSize,
                std::uint8_t* reply, std::uint32_t replySize,
                std::uint32_t* bytesReturned) override;

    // The card's own state.
    void SetMeasuredRate(std::uint32_t hz);
    void SetStatusWord(std::uint32_t status);
    void SetRevision(std::uint32_t revision);
    void SetKind(std::uint32_t kind);
    void SetBusDevice(std::uint32_t bus, std::uint32_t device);
    // The 8-character name a named card reports (shorter names end in 0 characters).
    void SetCardName(const char* name);
    // The card information reply is this long (default the whole 212-byte block).
    void SetInfoReplySize(std::uint32_t bytes);
    // The next `writes` mixer writes are answered "busy" and not taken; -1 refuses for ever.
    void SetBusyWrites(int writes);
    // Answers this many more requests, then fails every request.
    void StopAnsweringAfter(int requests);

    // What reached the card. Packed writes (types 11-13) and pairs (types 14-18) are unpacked
    // into their 16-bit cells; the other types keep the 32-bit value at the index.
    struct Cell {
        bool set = false;
        std::int32_t gain = 0;
    };
    Cell MixerCell(int cell) const;
    int MixerWrites() const;                 // taken
    int BusyAnswers() const;                 // refused as busy
    int Loopback(int hardwareOutput) const;  // -1 never set, else 0 / 1
    // "gain DEVICE cell CELL VALUE" for every cell set, as svremote --print-gains lists.
    void PrintGains(std::FILE* out, int device) const;

private:
    int WriteMixer(const std::uint8_t* request, std::uint32_t requestSize, std::uint8_t* reply,
                   std::uint32_t replySize, std::uint32_t* returned);
    int Levels(std::uint8_t* reply, std::uint32_t replySize, std::uint32_t* returned) const;

    mutable std::mutex mutex_;
    int type_ = 0;
    std::array<std::uint8_t, 212> info_{};
    std::uint32_t infoReplySize_ = 212;
    std::array<char, 8> name_{};
    std::array<Cell, kCells> cells_{};
    std::array<int, kLoopbackOutputs> loopback_{};
    int mixerWrites_ = 0;
    int busyAnswers_ = 0;
    int busyWrites_ = 0;
    int answersLeft_ = -1;  // -1: answers for ever
};

}  // namespace sv::sim
