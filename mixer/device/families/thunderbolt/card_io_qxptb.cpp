/*
 * Finds a Thunderbolt card by index, checks that it still answers and binds its path, leaving the
 * rest to the PCIe base class. FindCards is given a callback that reads a card's serial, and
 * ProbeDevice picks its card from the paths that call fills. Open is a probe with bind set, whose
 * result goes on to the shared OpenProbed.
 */
#include "device/families/thunderbolt/card_io_qxptb.h"

#include <cstdio>

#include "base/text.h"
#include "device/device_discovery.h"

namespace sv {

namespace {

constexpr PcieCardLayout kLayout{CallbackFamily::kQXpTb, kQXpTbLevelChannels, kQXpTbQueueWords};

}  // namespace

void ReadQXpTbCardSerial(const char* path, char* out, std::size_t outSize) {
    std::uint8_t serial[kCardSerialLength] = {};
    // Register i fills bytes 4 * i to 4 * i + 3, so 0x86 gives bytes 0..3 and 0x87 bytes 4..7. One
    // failed read replaces the whole text, so half a serial is never shown.
    for (int i = 0; i < 2; ++i) {
        std::uint32_t value = 0;
        if (!CCardIOPcieCard::ReadRegister(path, kQXpTbSerialRegisters[i], &value)) {
            CopyText(out, outSize, kUnreadableCardSerial);
            return;
        }
        StoreLe32(serial + i * 4, value);
    }
    FormatCardSerial(serial, out, outSize);
}

CCardIOQXpTb::CCardIOQXpTb() : CCardIOPcieCard(kLayout) {}

int CCardIOQXpTb::ProbeDevice(int index, char* nameOut, int bind) {
    DevicePath paths[kCardFinderLimit];
    const auto serial = [](const char* path, char* out, std::size_t size) {
        ReadQXpTbCardSerial(path, out, size);
    };
    const int count = FindCards(CardFamily::kThunderbolt, paths, serial);
    if (index < 0 || index >= count) return 0;
    // The card must answer its information register; all ones is the answer of a card that has
    // left the bus, not of a card.
    std::uint32_t info = 0;
    if (!ReadRegister(paths[index], kPcieInfoRegister, &info) || info == kPcieAllOnes) return 0;
    if (nameOut != nullptr) std::snprintf(nameOut, kDisplayNameMax, "Brisanta QX+ (%i)", index + 1);
    if (bind) CopyText(devicePath_, paths[index]);
    return 28;
}

int CCardIOQXpTb::Open(int index) {
    char name[kDisplayNameMax] = "";
    return OpenProbed(index, ProbeDevice(index, name, 1), name);
}

// The row and the width make no difference to the answer, so out needs room for one entry.
int CCardIOQXpTb::GetChannelRanges(int, ChannelRange* out, int) {
    if (out == nullptr) return 0;
    out[0] = ChannelRange{0, kQXpTbChannels};
    return 1;
}

}  // namespace sv
