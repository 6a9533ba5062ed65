/*
 * Finds and opens the cards of types 7 and 8 and turns gain and route changes into 32-bit words
 * for the card's driver. SetMatrixGain and SetNodeGain append to one batch, which goes out when a
 * further word finds it full or when SendPendingMixer runs; a refused batch stays for the next
 * attempt. ClearNodes bypasses the batch and writes its own requests. Probing orders the cards by
 * serial, taken through a small mutex-guarded cache so that repeated probes share one slow
 * handshake.
 */
#include "device/families/madi_vx/card_io_zntxmvx.h"

#include <algorithm>
#include <cstdio>
#include <mutex>

#include "base/clock.h"
#include "base/text.h"
#include "device/device_discovery.h"

namespace sv {

using namespace pcie_card;

namespace {

constexpr PcieCardLayout kLayout{CallbackFamily::kZNTXmvx, kMadiVxLevelChannels, kMadiVxQueueWords};

const char* ModelName(int type) {
    switch (type) {
        case 7: return "ZNTXe MADI VX";
        case 8: return "Lumbrix KT";
        default: return nullptr;
    }
}

// ---- Card serials ---------------------------------------------------------------------------

// Waits until the card has put its serial into register 0x42: 1 when it did. Each request opens
// the card on its own, as every request of this family does, so that the device tick of a card
// in use finds it free between two readings.
int WaitForSerial(const char* path) {
    const std::uint32_t request[2] = {kMadiVxSerialRequestRegister, kMadiVxSerialRequest};
    if (!DeviceRequest(path, IOCTL_CARD_WRITE_REGISTER, request, sizeof(request), nullptr, 0,
                       nullptr)) {
        return 0;
    }
    const std::uint32_t start = TickCount();
    for (int reading = 1;; ++reading) {
        std::uint32_t status = 0;
        // All ones also has the busy bit set, so without this test an absent card would be waited
        // for until a limit is reached.
        if (!CCardIOPcieCard::ReadRegister(path, kMadiVxSerialStatusRegister, &status) ||
            status == kPcieAllOnes) {
            return 0;
        }
        if ((status & kMadiVxSerialBusy) == 0) return 1;
        // Checked after the reading, so a card that finishes at the limit still counts. If each
        // sleep really takes 15 ms, the time limit ends the wait at the eighth reading, long
        // before the hundredth.
        if (reading >= kMadiVxSerialWaitReads || TickCount() - start >= kMadiVxSerialWaitMs) {
            return 0;
        }
        DeviceTransport().Sleep(1);
    }
}

// One path's last handshake result. A failed handshake is kept as well, as the
// kUnreadableCardSerial text, so a card that does not answer costs its wait once per reuse window
// and not once per probe.
struct CachedSerial {
    char path[kDevicePathMax] = {};
    char serial[kCardSerialLength + 1] = {};
    std::uint32_t usedAt = 0;
    bool used = false;
};

std::mutex g_serialMutex;
std::array<CachedSerial, kCardFinderLimit> g_serials;

}  // namespace

void ReadMadiVxCardSerial(const char* path, char* out, std::size_t outSize) {
    std::uint8_t serial[8] = {};
    std::uint32_t returned = 0;
    const std::uint32_t reg = kMadiVxSerialRegister;
    // The order matters: the serial register is read only after the wait has succeeded, and a
    // reply that is not exactly eight bytes counts as unreadable.
    if (WaitForSerial(path) &&
        DeviceRequest(path, IOCTL_CARD_READ_REGISTER, &reg, sizeof(reg), serial, sizeof(serial),
                      &returned) &&
        returned == sizeof(serial)) {
        FormatCardSerial(serial, out, outSize);
        return;
    }
    CopyText(out, outSize, kUnreadableCardSerial);
}

// The lock is held through the handshake too, so a second caller waits for the first one's result
// instead of starting its own.
void TakeMadiVxCardSerial(const char* path, char* out, std::size_t outSize) {
    const std::lock_guard<std::mutex> lock(g_serialMutex);
    CachedSerial* slot = nullptr;
    for (CachedSerial& entry : g_serials) {
        if (entry.used && EqualsNoCase(entry.path, path)) slot = &entry;
    }
    if (slot != nullptr && TickCount() - slot->usedAt <= kMadiVxSerialReuseMs) {
        // Each hit renews the window. Probes at 0, 1500 and 3000 ms share one handshake; the next
        // at 5500 ms comes 2500 ms after the last use and reads the card again.
        slot->usedAt = TickCount();
        CopyText(out, outSize, slot->serial);
        return;
    }
    // An expired entry of the same path is refilled in place, so a path does not take up two
    // entries.
    if (slot == nullptr) {
        // A free entry, else the one unused for longest.
        slot = &g_serials[0];
        for (CachedSerial& entry : g_serials) {
            if (!entry.used) {
                slot = &entry;
                break;
            }
            if (TickCount() - entry.usedAt > TickCount() - slot->usedAt) slot = &entry;
        }
    }
    ReadMadiVxCardSerial(path, slot->serial, sizeof(slot->serial));
    CopyText(slot->path, path);
    slot->used = true;
    slot->usedAt = TickCount();
    CopyText(out, outSize, slot->serial);
}

void ForgetMadiVxCardSerials() {
    const std::lock_guard<std::mutex> lock(g_serialMutex);
    g_serials.fill(CachedSerial{});
}

// ---- CCardIOZNTXmvx ----------------------------------------------------------------------

CCardIOZNTXmvx::CCardIOZNTXmvx() : CCardIOPcieCard(kLayout) {}

int CCardIOZNTXmvx::ProbeDevice(int index, char* nameOut, int bind) {
    DevicePath paths[kCardFinderLimit];
    const auto serial = [](const char* path, char* out, std::size_t size) {
        TakeMadiVxCardSerial(path, out, size);
    };
    const int count = FindCards(CardFamily::kPcieMadi, paths, serial);
    if (index < 0 || index >= count) return 0;
    std::uint32_t info = 0;
    if (!ReadRegister(paths[index], kPcieInfoRegister, &info)) return 0;
    // Info 0x02000000 gives 2 and so type 8. The values 0 and 3 give type 0, which has no model
    // name and ends the probe below.
    const int type = ((info >> 24) & 3) == 1 ? 7 : ((info >> 24) & 3) == 2 ? 8 : 0;
    const char* model = ModelName(type);
    if (model == nullptr) return 0;
    if (nameOut != nullptr) std::snprintf(nameOut, kDisplayNameMax, "%s (%i)", model, index + 1);
    if (bind) CopyText(devicePath_, paths[index]);
    return type;
}

int CCardIOZNTXmvx::Open(int index) {
    char name[kDisplayNameMax] = "";
    const int type = ProbeDevice(index, name, 1);
    // Words still queued were meant for the card bound before; they are dropped even when the
    // probe fails.
    batchCount_ = 0;
    return OpenProbed(index, type, name);
}

// Ports start a full frame apart whatever their own frame size, so short frames leave gaps. Type 7
// at rate index 0 with three 56-channel frames gives {0, 58}, {66, 122} and {130, 186}. The
// caller's array needs room for three ranges.
int CCardIOZNTXmvx::GetChannelRanges(int row, ChannelRange* out, int wide) {
    if (out == nullptr) return 0;
    // Indices 0..2, 3..5 and 6..8 give 0, 1 and 2, which halve the frame each time: 64, 32, 16
    // channels, or 56, 28, 14 for a short one.
    const int speed = std::min(std::max(SharedSampleRateIndex(), 0), 8) / 3;
    const int full = 64 >> speed;
    const int shortFrame = (wide != 0 ? 64 : 56) >> speed;
    const int base = deviceType_ == 8 ? 4 : 2;  // the first MADI channel
    const std::uint32_t bits = PortCountBits();
    const auto frame = [&](int port) { return FrameFlag(port) != 0 ? full : shortFrame; };
    if (row != 0) {
        if ((bits & kPcieOtherRows) == 0) return 0;
        out[0] = ChannelRange{0, base + 2 + full};
        return 1;
    }
    if ((bits & kPcieOnePort) != 0) {
        out[0] = ChannelRange{0, base + frame(0)};
        return 1;
    }
    for (int port = 0; port < 3; ++port) {
        const int first = port == 0 ? 0 : base + port * full;
        out[port] = ChannelRange{first, base + port * full + frame(port)};
    }
    return 3;
}

// ---- Mixer words -------------------------------------------------------------------------

int CCardIOZNTXmvx::SendBatch(const CTransportDevice& card) {
    std::uint8_t request[kMadiVxBatchWords * 4];
    for (int i = 0; i < batchCount_; ++i)
        StoreLe32(request + i * 4, batch_[static_cast<std::size_t>(i)]);
    std::uint32_t reply = 0;
    if (!card.IoControl(IOCTL_CARD_WRITE_MIXER, request,
                        static_cast<std::uint32_t>(batchCount_ * 4), &reply, sizeof(reply),
                        nullptr)) {
        return 0;
    }
    // Reached only when the driver took the request; after a failure the count stands and the same
    // words are sent again.
    batchCount_ = 0;
    return 1;
}

// The 129th word first forces the full batch out through a device opened here. A result of 0 tells
// the caller that this word was not queued.
int CCardIOZNTXmvx::AppendMixerWord(std::uint32_t word) {
    SetWriteFlag();
    if (batchCount_ >= kMadiVxBatchWords) {
        const CTransportDevice card(devicePath_);
        SendBatch(card);
        if (batchCount_ >= kMadiVxBatchWords) return 0;  // still full: the word is lost
    }
    batch_[static_cast<std::size_t>(batchCount_++)] = WithParity(word);
    return 1;
}

void CCardIOZNTXmvx::SendPendingMixer(const CTransportDevice& card) {
    if (batchCount_ > 0) SendBatch(card);
}

int CCardIOZNTXmvx::SetMatrixGain(int, int kind, int output, int gain) {
    if (kind != 2) return 0;
    // The Lumbrix KT's first six outputs have no gain of their own on the card.
    if (deviceType_ == 8 && output >= 0 && output <= 5) return 1;
    // Output 256 would turn the upper half into 0x7C00, outside the output gain words.
    if (output < 0 || output >= kMadiVxOutputs) return 0;
    return AppendMixerWord(((kMadiVxOutputGainBase + static_cast<std::uint32_t>(output)) << 16) |
                           PcieGainField(gain));
}

int CCardIOZNTXmvx::SetNodeGain(std::uint16_t node, int route, int gain, int assign) {
    // A node beyond the mixer would reach into the marker bits of the words.
    if (node >= kMadiVxNodes) {
        SetWriteFlag();
        return 0;
    }
    // The route goes first, and if it is lost the gain is not queued either. Node 3 with route 5
    // gives 0x40060005, then 0x00060000 with the gain field, both before parity.
    if (assign != 0 && AppendMixerWord(MadiVxRouteWord(node, route)) == 0) return 0;
    return AppendMixerWord(MadiVxGainWord(node, PcieGainField(gain)));
}

// Gives each node gain field 0 and a route of 17 one bits, in 64 requests of 64 nodes. Node 1 gets
// 0x00020000 and 0x4003FFFF before parity. After a failure the nodes of earlier requests stay
// cleared.
int CCardIOZNTXmvx::ClearNodes() {
    SetWriteFlag();
    const CTransportDevice card(devicePath_);
    if (!card.IsOpen()) return 0;
    std::uint8_t request[kMadiVxClearNodesPerRequest * 8];
    for (int first = 0; first < kMadiVxNodes; first += kMadiVxClearNodesPerRequest) {
        for (int i = 0; i < kMadiVxClearNodesPerRequest; ++i) {
            const auto node = static_cast<std::uint32_t>(first + i);
            StoreLe32(request + i * 8, WithParity(node << 17));
            StoreLe32(request + i * 8 + 4, WithParity((node << 17) | 0x4001FFFF));
        }
        std::uint32_t reply = 0;
        // A card that refuses one request refuses the rest: stop rather than ask 63 more times.
        if (!card.IoControl(IOCTL_CARD_WRITE_MIXER, request, sizeof(request), &reply, sizeof(reply),
                            nullptr)) {
            return 0;
        }
    }
    return 1;
}

}  // namespace sv
