// Fuzz target of the PCI card object's reading of driver replies: every request is answered from
// the input (fail, or any reply length up to the buffer with any bytes), as a faulty driver or
// card might. The card order over two cards, open, polls with levels and status, gain and
// loopback writes of whatever card type the replies name must stay within their buffers, and
// what reaches the model must be in range.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "device/families/pci/card_io_zntx.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

class ReplyTransport final : public sv::CDeviceTransport {
public:
    ReplyTransport(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    int EnumerateAudioInterfaces(sv::FunctionRef<bool(const char* path)> visit) override {
        static const char* const kPaths[] = {
            "\\\\?\\pci#ven_10ee&dev_7ac5&subsys_00000000&rev_00#5&1&0&1#"
            "{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\zntxmidi1",
            "\\\\?\\pci#ven_6c4f&dev_7ac6&subsys_00000000&rev_00#5&2&0&2#"
            "{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\zntxmidi1"};
        for (const char* path : kPaths) {
            if (!visit(path)) break;
        }
        return 2;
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
    int ReadUserDword(const char*, const char*, std::uint32_t* value) override {
        // Order values from the input too.
        if (pos_ + 1 > size_) return 0;
        *value = data_[pos_++];
        return 1;
    }
    void Sleep(std::uint32_t) override {}

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    if (size < 1) return 0;
    ReplyTransport transport(bytes + 1, size - 1);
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
