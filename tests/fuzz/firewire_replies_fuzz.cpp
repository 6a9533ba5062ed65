// Fuzz target of the FireWire device object's reading of driver replies: every request is
// answered from the input (fail, or any reply length up to the buffer with any bytes), as a
// faulty driver or unit might. Open, polls with levels and the front panel, the word exchange,
// gain writes and a flash store must stay within their buffers, and the events handed to the
// model must fit the caller's buffer.

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "device/families/firewire/card_io_bris.h"
#include "reply_transport.h"

using sv::fuzz::Check;
using sv::fuzz::ReplyTransport;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 1) return 0;
    static const char kQrxPath[] =
        "\\\\?\\1394#korvan!&brisanta_qrx#000ce20303005100#"
        "{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\bsmidi1";
    static const char* const kPaths[] = {
        "\\\\?\\1394#CE2&1#000ce20000005100#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\bsmidi1",
        "\\\\?\\1394#CE2&2#000ce20101005100#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\bsmidi1",
        kQrxPath};
    ReplyTransport transport(&kPaths[bytes[0] % 3], 1, bytes + 1, size - 1);
    sv::SetDeviceTransport(&transport);
    {
        sv::CCardIOBris device;
        if (device.Open(0)) {
            std::vector<sv::LevelMeter> levels(sv::kMeterRows * sv::kMeterChannelsPerRow);
            for (int round = 0; round < 3; ++round) {
                device.Poll(levels.data());
                device.PeriodicIO();
                int events[sv::CCardIO::kEventWordsMax];
                int count = 0;
                if (device.GetDeviceEvents(events, &count))
                    Check(count > 0 && count <= sv::CCardIO::kEventWordsMax);
                Check(device.GetSampleRateIndex() >= 0 && device.GetSampleRateIndex() < 9);
                device.SetMatrixGain(round, round % 3, round, 20000 * round);
            }
            std::array<std::uint16_t, 1024> fader{};
            std::array<std::uint16_t, 1024> pan{};
            std::array<std::uint16_t, 32> outputs{};
            device.WriteFlash(fader.data(), pan.data(), outputs.data(), -1, 1);
        }
    }
    sv::SetDeviceTransport(nullptr);
    return 0;
}
