#pragma once
// CCardIOZNTXmvx: the ZNTXe MADI VX PCIe card (type 7) and the Lumbrix KT on its PCIe card
// (type 8, connection variant 0). Beside what all PCIe cards share (CCardIOPcieCard) these have
// a node-based hardware mixer of 4096 nodes, written with 32-bit node words in batches, and
// three MADI ports whose frame size sets the usable channels of the inputs row.
//
// Node words (bit 31 is the parity bit the batch adds):
//   route word          (node | 0x2000) << 17 | route (17 bits): bit 30 marks the assignment
//   gain word           node << 17 | gain field (bits 0..14, bit 15 coarse)
//   output gain word    (0x7B00 + output) << 16 | gain field
// Register 4 names the model in bits 24..25 (1 MADI VX, 2 Lumbrix KT).
//
// Card serial, the identifier of the user's card order: register 4 is written with 0x20003700,
// register 0 is read every millisecond until its bit 0x2000000 clears, and then register 0x42
// answers with the serial's eight bytes. The card may take its time, but a scan runs on the GUI
// thread: the wait ends after 100 readings or 100 ms, whichever comes first, and a reading of
// all ones (no card on the bus) ends it at once. A scan probes every card of the family several
// times, so a serial once read is reused while probes keep asking for it within two seconds of
// the last time: each card's handshake runs once per scan, never on a device tick.

#include <array>
#include <cstddef>
#include <cstdint>

#include "device/families/madi_vx/card_io_pcie_card.h"

namespace sv {

constexpr int kMadiVxNodes = 4096;
constexpr int kMadiVxBatchWords = 128;
constexpr int kMadiVxQueueWords = 63;
constexpr int kMadiVxLevelChannels = 200;
constexpr int kMadiVxClearNodesPerRequest = 64;
constexpr std::uint32_t kMadiVxOutputGainBase = 0x7B00;
constexpr int kMadiVxOutputs = 256;  // what the output gain word's low byte can name
constexpr std::uint32_t kMadiVxRouteMask = 0x1FFFF;

// The serial handshake.
constexpr std::uint32_t kMadiVxSerialRequestRegister = 4;
constexpr std::uint32_t kMadiVxSerialRequest = 0x20003700;
constexpr std::uint32_t kMadiVxSerialStatusRegister = 0;
constexpr std::uint32_t kMadiVxSerialBusy = 0x2000000;
constexpr std::uint32_t kMadiVxSerialRegister = 0x42;
constexpr int kMadiVxSerialWaitReads = 100;
constexpr std::uint32_t kMadiVxSerialWaitMs = 100;
constexpr std::uint32_t kMadiVxSerialReuseMs = 2000;

// The node words before parity.
constexpr std::uint32_t MadiVxRouteWord(std::uint32_t node, int route) {
    return ((node | 0x2000) << 17) | (static_cast<std::uint32_t>(route) & kMadiVxRouteMask);
}
constexpr std::uint32_t MadiVxGainWord(std::uint32_t node, std::uint32_t gainField) {
    return (node << 17) | gainField;
}

// Reads the card serial through the register handshake into out: eight characters, or
// kUnreadableCardSerial. Takes up to about 100 ms for a card that does not finish.
void ReadMadiVxCardSerial(const char* path, char* out, std::size_t outSize);
// The same, reusing a serial this program read within kMadiVxSerialReuseMs (the probes of one
// scan); GUI thread.
void TakeMadiVxCardSerial(const char* path, char* out, std::size_t outSize);
// Forgets every serial read so far (a new card world in tests).
void ForgetMadiVxCardSerials();

class CCardIOZNTXmvx : public CCardIOPcieCard {
public:
    CCardIOZNTXmvx();

    int ProbeDevice(int index, char* nameOut, int bind) override;
    int Open(int index) override;
    int GetChannelRanges(int row, ChannelRange* out, int wide) override;
    int SetMatrixGain(int source, int kind, int output, int gain) override;
    int SetNodeGain(std::uint16_t node, int route, int gain, int assign) override;
    int ClearNodes() override;

    int BatchedWords() const { return batchCount_; }

protected:
    void SendPendingMixer(const CTransportDevice& card) override;

private:
    int AppendMixerWord(std::uint32_t word);
    int SendBatch(const CTransportDevice& card);

    // Written by the model under its lock, sent by the device tick under the same lock.
    std::array<std::uint32_t, kMadiVxBatchWords> batch_{};
    int batchCount_ = 0;
};

}  // namespace sv
