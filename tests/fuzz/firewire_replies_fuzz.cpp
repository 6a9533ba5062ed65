// Fuzz target of the FireWire device object's reading of driver replies: every request is
// answered from the input (fail, or any reply length up to the buffer with any bytes), as a
// faulty driver or unit might. Open, polls with levels and the front panel, the word exchange,
// gain writes and a flash store must stay within their buffers, and the events handed to the
// model must fit the caller's buffer.

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "device/families/firewire/card_io_bris.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

class ReplyTransport final : public sv::CDeviceTransport {
public:
    ReplyTransport(const char* path, const std::uint8_t* data, std::size_t size)
        : path_(path), data_(data), size_(size) {}

    int EnumerateAudioInterfaces(sv::FunctionRef<bool(const char* path)> visit) override {
        visit(path_);
        return 1;
    }
    sv::TransportHandle Open(const char*) override { return 1; }
    int IoControl(sv::TransportHandle, std::uint32_t, const void*, std::uint32_t, void* reply,
                  std::uint32_t replySize, std::uint32_t* bytesReturned) override {
        // Two bytes per request: bit 0 fails it, the rest is the reply length.
        if (pos_ + 2 > size_) return 0;
        const std::uint32_t control = data_[pos_] | (data_[pos_ + 1] << 8);
        pos_ += 2;
        if ((control & 1) != 0) return 0;
        const std::uint32_t length = replySize == 0 ? 0 : (control >> 1) % (replySize + 1);
        const std::size_t copied = std::min<std::size_t>(length, size_ - pos_);
        if (reply != nullptr) {
            std::memset(reply, 0, replySize);
            std::memcpy(reply, data_ + pos_, copied);
        }
        pos_ += copied;
        if (bytesReturned != nullptr) *bytesReturned = length;
        return 1;
    }
    void Close(sv::TransportHandle) override {}
    int ReadUserDword(const char*, const char*, std::uint32_t*) override { return 0; }
    void Sleep(std::uint32_t) override {}

private:
    const char* path_;
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 1) return 0;
    static const char kQrxPath[] =
        "\\\\?\\1394#korvan!&brisanta_qrx#000ce20303005100#"
        "{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\bsmidi1";
    static const char* const kPaths[] = {
        "\\\\?\\1394#CE2&1#000ce20000005100#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\bsmidi1",
        "\\\\?\\1394#CE2&2#000ce20101005100#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\bsmidi1",
        kQrxPath};
    ReplyTransport transport(kPaths[bytes[0] % 3], bytes + 1, size - 1);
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
