#pragma once
// The driver of the device objects' reply fuzz targets: it lists the given interface paths and
// answers every request from the fuzz input (fail, or any reply length up to the buffer with any
// bytes), as a faulty driver or device might.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "device/device_transport.h"

namespace sv::fuzz {

inline void Check(bool condition) {
    if (!condition) std::abort();
}

class ReplyTransport final : public CDeviceTransport {
public:
    // `count` paths from `paths`; with userDwords the stored user values come from the input
    // too (a byte each), else reading them fails.
    ReplyTransport(const char* const* paths, int count, const std::uint8_t* data, std::size_t size,
                   bool userDwords = false)
        : paths_(paths), count_(count), data_(data), size_(size), userDwords_(userDwords) {}

    int EnumerateAudioInterfaces(FunctionRef<bool(const char* path)> visit) override {
        int visited = 0;
        while (visited < count_ && visit(paths_[visited]))
            ++visited;
        return visited;
    }
    TransportHandle Open(const char*) override { return 1; }
    int IoControl(TransportHandle, std::uint32_t, const void*, std::uint32_t, void* reply,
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
    void Close(TransportHandle) override {}
    int ReadUserDword(const char*, const char*, std::uint32_t* value) override {
        if (!userDwords_ || pos_ + 1 > size_) return 0;
        *value = data_[pos_++];
        return 1;
    }
    void Sleep(std::uint32_t) override {}

private:
    const char* const* paths_;
    int count_;
    const std::uint8_t* data_;
    std::size_t size_;
    bool userDwords_;
    std::size_t pos_ = 0;
};

}  // namespace sv::fuzz
