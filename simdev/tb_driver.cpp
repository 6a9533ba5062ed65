/*
 * Leaves the card's side of each request to the base driver and keeps a DSP state beside it. A
 * word read first moves what that state has to say into the outgoing queue; a word write reaches
 * the state only once the base has accepted it. The serial number is served through the register
 * hook.
 */
#include "simdev/tb_driver.h"

#include <cstring>
#include <vector>

#include "device/families/madi_vx/card_io_pcie_card.h"
#include "device/families/thunderbolt/card_io_qxptb.h"

namespace sv::sim {

namespace {

// The information register of the card: its firmware's model bits.
constexpr std::uint32_t kInfoRegister = 0x1C000028;

std::uint32_t LoadWord(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

}  // namespace

CSimQXpTbDriver::CSimQXpTbDriver()
    : CSimPcieCardDriver(kQXpTbLevelChannels, kInfoRegister),
      dsp_(std::make_unique<CSimDspState>(28, DefaultDspFirmware(28))) {}

int CSimQXpTbDriver::Request(std::uint32_t code, const std::uint8_t* request,
                             std::uint32_t requestSize, std::uint8_t* reply,
                             std::uint32_t replySize, std::uint32_t* bytesReturned) {
    // What the unit has to say goes out with this read.
    if (code == pcie_card::IOCTL_CARD_READ_WORDS) SendWordsToMixer(dsp_->TakeWordsToMixer());
    const int answered =
        CSimPcieCardDriver::Request(code, request, requestSize, reply, replySize, bytesReturned);
    // A write the base refuses must not change the DSP state, so its answer is checked first.
    if (answered != 0 && code == pcie_card::IOCTL_CARD_WRITE_WORDS && request != nullptr) {
        // Only whole words count: a request of 10 bytes yields two words and its last 2 bytes are
        // ignored.
        for (std::uint32_t i = 0; i + 4 <= requestSize; i += 4)
            dsp_->OnWordFromMixer(LoadWord(request + i));
        // One exchange a device tick: the recorder's time runs.
        dsp_->OnExchange();
    }
    return answered;
}

int CSimQXpTbDriver::FamilyRegister(std::uint32_t reg, std::uint8_t* value, std::uint32_t* size) {
    // The serial is split over the two registers, bytes 0..3 in the first and 4..7 in the second.
    // Returning 0 means the register is not one of these.
    for (int i = 0; i < 2; ++i) {
        if (reg == kQXpTbSerialRegisters[i]) {
            std::memcpy(value, Serial().data() + i * 4, 4);
            *size = 4;
            return 1;
        }
    }
    return 0;
}

}  // namespace sv::sim
