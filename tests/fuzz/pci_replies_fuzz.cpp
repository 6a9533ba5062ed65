// Fuzz target of the PCI card object's reading of driver replies: every request is answered from
// the input (fail, or any reply length up to the buffer with any bytes), as a faulty driver or
// card might. The card order over two cards, open, polls with levels and status, gain and
// loopback writes of whatever card type the replies name must stay within their buffers, and
// what reaches the model must be in range.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/families/pci/card_io_zntx.h"
#include "reply_transport.h"

using sv::fuzz::Check;
using sv::fuzz::ReplyTransport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 1) return 0;
    static const char* const kPaths[] = {
        "\\\\?\\pci#ven_10ee&dev_7ac5&subsys_00000000&rev_00#5&1&0&1#"
        "{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\zntxmidi1",
        "\\\\?\\pci#ven_6c4f&dev_7ac6&subsys_00000000&rev_00#5&2&0&2#"
        "{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\zntxmidi1"};
    // The card order's stored values come from the input too.
    ReplyTransport transport(kPaths, 2, bytes + 1, size - 1, true);
    sv::SetDeviceTransport(&transport);
    {
        sv::CCardIOZNTX device;
        if (device.Open(bytes[0] & 1)) {
            Check(device.DeviceType() >= 11 && device.DeviceType() <= 26);
            std::vector<sv::LevelMeter> levels(sv::kMeterRows * sv::kMeterChannelsPerRow);
            for (int round = 0; round < 4; ++round) {
                device.Poll(round % 2 == 0 ? levels.data() : nullptr);
                Check(device.GetSampleRateIndex() >= 0 && device.GetSampleRateIndex() < 9);
                for (const sv::LevelMeter& m : levels) {
                    Check(m.peak >= 0.0 && m.peak < 1.0);
                    Check(m.overCount >= 0 && m.overCount <= 15);
                }
                device.SetMatrixGain(round * 7, round % 2, round * 5, 40000 * (round - 1));
                device.SetLoopback(round * 9, round % 2);
            }
        }
    }
    sv::SetDeviceTransport(nullptr);
    return 0;
}
