#pragma once
// What the tests of the two PCIe card families share: a simulated world of cards, the events a
// device object delivers, and a transport that passes requests to the simulated world but can
// make the system's behaviour less kind (coarse sleeps, byte counts beyond the buffer).

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "base/clock.h"
#include "device/card_io.h"
#include "device/families/madi_vx/card_io_zntxmvx.h"
#include "simdev/madivx_driver.h"
#include "simdev/sim_transport.h"

namespace sv {

// Forwards to the simulated world. Each Sleep moves the pinned clock on by sleepStepMs (a
// system whose sleeps last longer than asked); replies of inflateCode claim inflateBy more
// bytes than the driver gave.
class CForwardingTransport final : public CDeviceTransport {
public:
    explicit CForwardingTransport(sim::CSimTransport& inner) : inner_(inner) {}
    int EnumerateAudioInterfaces(FunctionRef<bool(const char*)> visit) override {
        return inner_.EnumerateAudioInterfaces(visit);
    }
    TransportHandle Open(const char* path) override { return inner_.Open(path); }
    int IoControl(TransportHandle device, std::uint32_t code, const void* request,
                  std::uint32_t requestSize, void* reply, std::uint32_t replySize,
                  std::uint32_t* bytesReturned) override {
        std::uint32_t returned = 0;
        if (!inner_.IoControl(device, code, request, requestSize, reply, replySize, &returned)) {
            return 0;
        }
        if (code == inflateCode) returned += inflateBy;
        if (bytesReturned != nullptr) *bytesReturned = returned;
        return 1;
    }
    void Close(TransportHandle device) override { inner_.Close(device); }
    int ReadUserDword(const char* subKey, const char* valueName, std::uint32_t* value) override {
        return inner_.ReadUserDword(subKey, valueName, value);
    }
    void Sleep(std::uint32_t ms) override {
        inner_.Sleep(ms);
        AdvanceTickCount(sleepStepMs);
        ++sleeps;
    }

    std::uint32_t sleepStepMs = 0;
    std::uint32_t inflateCode = 0;
    std::uint32_t inflateBy = 0;
    int sleeps = 0;

private:
    sim::CSimTransport& inner_;
};

class PcieCardTest : public ::testing::Test {
protected:
    void SetUp() override {
        SetDeviceTransport(&transport_);
        ForgetMadiVxCardSerials();
    }
    void TearDown() override {
        SetDeviceTransport(nullptr);
        ForgetMadiVxCardSerials();
    }

    template <typename Driver>
    Driver& Add(int type, int variant = 0, const char* serial = nullptr) {
        sim::CSimDevice* device = transport_.AddDevice(type, variant);
        EXPECT_NE(device, nullptr);
        auto& driver = *static_cast<Driver*>(device->Driver());
        if (serial != nullptr) driver.SetSerial(serial);
        return driver;
    }

    static std::vector<std::uint32_t> Events(CCardIO& device) {
        int out[CCardIO::kEventWordsMax];
        int count = 0;
        std::vector<std::uint32_t> events;
        if (device.GetDeviceEvents(out, &count)) {
            for (int i = 0; i < count; ++i)
                events.push_back(static_cast<std::uint32_t>(out[i]));
        }
        return events;
    }

    static std::vector<ChannelRange> Ranges(CCardIO& device, int row, int wide = 0) {
        ChannelRange out[3];
        const int n = device.GetChannelRanges(row, out, wide);
        return std::vector<ChannelRange>(out, out + (n > 0 ? n : 0));
    }

    // The clock stands still unless a test moves it: serials read in one test stay read.
    ScopedTickCount clock_{100000};
    sim::CSimTransport transport_;
    std::vector<LevelMeter> levels_ =
        std::vector<LevelMeter>(static_cast<std::size_t>(kMeterRows * kMeterChannelsPerRow));
};

inline bool operator==(const ChannelRange& a, const ChannelRange& b) {
    return a.first == b.first && a.end == b.end;
}

}  // namespace sv
