// Fuzz target of the PCIe card device objects' reading of driver replies (the MADI VX cards and
// the Thunderbolt card): every request is answered from the input (fail, or any reply length up
// to the buffer with any bytes), as a faulty driver or card might. The probe with its serial
// reads, polls with levels, the word exchange, node and gain writes must stay within their
// buffers; the events handed to the model must fit the caller's buffer, and the channel runs the
// model sizes its rows by must lie within a row.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "device/families/madi_vx/card_io_zntxmvx.h"
#include "device/families/thunderbolt/card_io_qxptb.h"

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

class ReplyTransport final : public sv::CDeviceTransport {
public:
    ReplyTransport(const char* const* paths, int count, const std::uint8_t* data, std::size_t size)
        : paths_(paths), count_(count), data_(data), size_(size) {}

    int EnumerateAudioInterfaces(sv::FunctionRef<bool(const char* path)> visit) override {
        int visited = 0;
        while (visited < count_ && visit(paths_[visited]))
            ++visited;
        return visited;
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
    const char* const* paths_;
    int count_;
    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};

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
