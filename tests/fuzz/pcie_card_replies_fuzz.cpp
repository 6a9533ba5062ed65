// Fuzz target of the PCIe card device objects' reading of driver replies (the MADI VX cards and
// the Thunderbolt card): every request is answered from the input (fail, or any reply length up
// to the buffer with any bytes), as a faulty driver or card might. The probe with its serial
// reads, polls with levels, the word exchange, node and gain writes must stay within their
// buffers; the events handed to the model must fit the caller's buffer, and the channel runs the
// model sizes its rows by must lie within a row.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "device/families/madi_vx/card_io_zntxmvx.h"
#include "device/families/thunderbolt/card_io_qxptb.h"
#include "reply_transport.h"

namespace {

using sv::fuzz::Check;
using sv::fuzz::ReplyTransport;

void Exercise(sv::CCardIO& device) {
    std::vector<sv::LevelMeter> levels(sv::kMeterRows * sv::kMeterChannelsPerRow);
    for (int round = 0; round < 3; ++round) {
        device.Poll(round == 1 ? nullptr : levels.data());
        device.PeriodicIO();
        int events[sv::CCardIO::kEventWordsMax];
        int count = 0;
        if (device.GetDeviceEvents(events, &count))
            Check(count > 0 && count <= sv::CCardIO::kEventWordsMax);
        Check(device.GetSampleRateIndex() >= 0 && device.GetSampleRateIndex() < 9);
        for (int row = 0; row < 3; ++row) {
            sv::ChannelRange runs[3];
            const int n = device.GetChannelRanges(row, runs, round & 1);
            Check(n >= 0 && n <= 3);
            for (int i = 0; i < n; ++i)
                Check(runs[i].first >= 0 && runs[i].first <= runs[i].end &&
                      runs[i].end <= sv::kMeterChannelsPerRow);
        }
        device.TakeChangeFlag(round & 1);
        for (int node = 0; node < 140; ++node)
            device.SetNodeGain(static_cast<std::uint16_t>(node * 31), node, 40000 * round,
                               node & 1);
        device.SetMatrixGain(0, 2, round * 3, 20000 * round);
        device.QueueCommand(0x30000000u | static_cast<std::uint32_t>(round));
        device.SetLoopback(round, 1);
    }
    device.ClearNodes();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 1) return 0;
    static const char* const kMadiPaths[] = {
        "\\\\?\\pci#ven_6c4f&dev_7ac7&subsys_00000000&rev_00#5&1&0&1#"
        "{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\zmvxmidi1",
        "\\\\?\\pci#ven_10ee&dev_7ac7&subsys_00000000&rev_00#5&2&0&2#"
        "{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\zmvxmidi1"};
    static const char* const kThunderboltPaths[] = {
        "\\\\?\\pci#ven_6c4f&dev_0001&subsys_00000000&rev_00#5&3&0&3#"
        "{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\bsqxmidi1",
        "\\\\?\\pci#ven_6c4f&dev_0001&subsys_00000000&rev_00#5&4&0&4#"
        "{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\bsqxmidi1"};
    // Byte 0: bit 0 the family, bit 1 a second card (whose serials the probe then reads).
    const bool thunderbolt = (bytes[0] & 1) != 0;
    const int cards = (bytes[0] & 2) != 0 ? 2 : 1;
    ReplyTransport transport(thunderbolt ? kThunderboltPaths : kMadiPaths, cards, bytes + 1,
                             size - 1);
    sv::SetDeviceTransport(&transport);
    sv::ForgetMadiVxCardSerials();
    {
        std::unique_ptr<sv::CCardIO> device;
        if (thunderbolt) {
            device = std::make_unique<sv::CCardIOQXpTb>();
        } else {
            device = std::make_unique<sv::CCardIOZNTXmvx>();
        }
        if (device->Open(0)) Exercise(*device);
    }
    sv::SetDeviceTransport(nullptr);
    return 0;
}
