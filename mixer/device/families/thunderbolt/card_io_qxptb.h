#pragma once
// CCardIOQXpTb: the Brisanta QX+ on Thunderbolt or its PCIe card (type 28, connection variant
// 0). Its whole mixer, effects and recorder travel as DSP command words, so beside what all PCIe
// cards share (CCardIOPcieCard: status, levels of 96 channels per row, a 128-word command queue,
// received data words, loopback) it offers only the card serial; the matrix and node writes keep
// their defaults.
//
// Card serial, the identifier of the user's card order: registers 0x86 and 0x87, four bytes each,
// in that order. The card answers at once; a card that cannot be read is identified as
// kUnreadableCardSerial (see card_io_pcie_card.h).

#include <cstddef>
#include <cstdint>

#include "device/families/madi_vx/card_io_pcie_card.h"

namespace sv {

constexpr int kQXpTbQueueWords = 128;
constexpr int kQXpTbLevelChannels = 96;
constexpr int kQXpTbChannels = 94;  // the usable channels of every row
constexpr std::uint32_t kQXpTbSerialRegisters[2] = {0x86, 0x87};

// Reads the card serial into out: eight characters, or kUnreadableCardSerial.
void ReadQXpTbCardSerial(const char* path, char* out, std::size_t outSize);

class CCardIOQXpTb : public CCardIOPcieCard {
public:
    CCardIOQXpTb();

    int ProbeDevice(int index, char* nameOut, int bind) override;
    int Open(int index) override;
    int GetChannelRanges(int row, ChannelRange* out, int wide) override;
};

}  // namespace sv
