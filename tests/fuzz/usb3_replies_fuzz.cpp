// Fuzz target of the USB 3 device object's reading of driver replies: every request is answered
// from the input (fail, or any reply length up to the buffer with any bytes), as a faulty driver
// or device might. Open, polls with levels, status and panel, the word exchange, node and gain
// writes and the spread clear must stay within their buffers; the events handed to the model
// must fit the caller's buffer and the channel runs the caller's three.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/families/usb3/card_io_usb3.h"
#include "reply_transport.h"

using sv::fuzz::Check;
using sv::fuzz::ReplyTransport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 1) return 0;
    // One path per path code: the model and connection the object decodes for.
    static const char* const kPaths[] = {
        "\\\\?\\usb#vid_7d61&pid_7aca#5&1&0&1#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\lumbxmidi1",
        "\\\\?\\usb#vid_7d61&pid_7acb#5&1&0&1#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\lumbxmidi1",
        "\\\\?\\usb#vid_7d61&pid_7acc#5&1&0&1#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\lumbxmidi1",
        "\\\\?\\usb#vid_7d61&pid_7ac1#5&1&0&1#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\lumbxmidi1",
        "\\\\?\\usb#vid_7d61&pid_7ac2#5&1&0&1#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\lumbxmidi1",
        "\\\\?\\usb#vid_7d61&pid_7ac3#5&1&0&1#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\lumbxmidi1",
        "\\\\?\\usb#vid_7d61&pid_7af1&mi_00#5&1&0&1#{6994ad04-93ef-11d0-a3cc-00a0c9223196}"
        "\\lumbxmidi1",
        "\\\\?\\usb#vid_7d61&pid_7af2&mi_00#5&1&0&1#{6994ad04-93ef-11d0-a3cc-00a0c9223196}"
        "\\lumbxmidi1"};
    ReplyTransport transport(&kPaths[bytes[0] % 8], 1, bytes + 1, size - 1);
    sv::SetDeviceTransport(&transport);
    {
        sv::CCardIOLmktUsb3 device;
        if (device.Open(0)) {
            std::vector<sv::LevelMeter> levels(sv::kMeterRows * sv::kMeterChannelsPerRow);
            for (int round = 0; round < 3; ++round) {
                device.Poll(levels.data());
                device.SetNodeGain(static_cast<std::uint16_t>(round * 2000), round, 40000, 1);
                if (round == 1) device.ClearNodes();
                device.QueueCommand(0x120000u | static_cast<std::uint32_t>(round));
                device.SetMatrixGain(0, 2, 6 + round, 20000 * round);
                device.PeriodicIO();
                int events[sv::CCardIO::kEventWordsMax];
                int count = 0;
                if (device.GetDeviceEvents(events, &count))
                    Check(count > 0 && count <= sv::CCardIO::kEventWordsMax);
                Check(device.GetSampleRateIndex() >= 0 && device.GetSampleRateIndex() < 9);
                for (int row = 0; row < 3; ++row) {
                    sv::ChannelRange ranges[3];
                    const int n = device.GetChannelRanges(row, ranges, round & 1);
                    Check(n >= 0 && n <= 3);
                    for (int i = 0; i < n; ++i)
                        Check(ranges[i].first >= 0 && ranges[i].first <= ranges[i].end &&
                              ranges[i].end <= sv::kMeterChannelsPerRow);
                }
                device.TakeChangeFlag(0);
                device.TakeChangeFlag(1);
                device.GetModeFlag();
            }
        }
    }
    sv::SetDeviceTransport(nullptr);
    return 0;
}
