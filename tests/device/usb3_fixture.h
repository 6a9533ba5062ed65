/*
 * Sets up both ends of a USB 3 connection for each test: a simulated driver whose state a test can
 * change, and the device object that talks to it through the installed transport. A test normally
 * starts with Begin, then acts on one end and reads the other through the events, channel ranges
 * or logged requests.
 */
#pragma once
// The USB 3 family's tests: one simulated world with a device object, and what they read back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "device/families/usb3/card_io_usb3.h"
#include "simdev/sim_transport.h"
#include "simdev/usb3_driver.h"

namespace sv {

class Usb3Test : public ::testing::Test {
protected:
    void SetUp() override { SetDeviceTransport(&transport_); }
    void TearDown() override { SetDeviceTransport(nullptr); }

    sim::CSimUsb3Driver& Add(int type, int variant = 0) {
        sim::CSimDevice* device = transport_.AddDevice(type, variant);
        EXPECT_NE(device, nullptr);
        // The cast is unchecked, so the type and variant must be ones that the simulated world
        // gives a USB 3 driver.
        return *static_cast<sim::CSimUsb3Driver*>(device->Driver());
    }
    // One device of the type, opened.
    sim::CSimUsb3Driver& Begin(int type, int variant = 0) {
        sim::CSimUsb3Driver& driver = Add(type, variant);
        // Opens index 0, so Begin is meant for the first device added.
        EXPECT_EQ(device_.Open(0), 1);
        return driver;
    }
    // Returns copies in log order, which lets a test check the sequence of requests with one code.
    std::vector<sim::SimRequest> Requests(int device, std::uint32_t code) const {
        std::vector<sim::SimRequest> found;
        const sim::CSimDevice& d = *transport_.Device(device);
        for (std::size_t i = 0; i < d.LoggedCount(); ++i) {
            const sim::SimRequest r = d.LoggedRequest(i);
            if (r.code == code) found.push_back(r);
        }
        return found;
    }
    static std::vector<int> Events(CCardIO& device) {
        int out[CCardIO::kEventWordsMax];
        int count = 0;
        std::vector<int> events;
        if (device.GetDeviceEvents(out, &count)) {
            for (int i = 0; i < count && i < CCardIO::kEventWordsMax; ++i)
                events.push_back(out[i]);
        }
        return events;
    }
    static std::vector<ChannelRange> Ranges(CCardIO& device, int row, int wide = 0) {
        ChannelRange out[3];
        const int n = device.GetChannelRanges(row, out, wide);
        return std::vector<ChannelRange>(out, out + n);
    }

    sim::CSimTransport transport_;
    CCardIOLmktUsb3 device_;
    std::vector<LevelMeter> levels_ =
        std::vector<LevelMeter>(static_cast<std::size_t>(kMeterRows * kMeterChannelsPerRow));
};

// The index counts 32-bit words: index 2 reads bytes 8 to 11.
inline std::uint32_t RequestWord(const sim::SimRequest& r, int index) {
    std::uint32_t v = 0;
    std::memcpy(&v, r.request.data() + 4 * index, sizeof(v));
    return v;
}

MATCHER_P2(IsRange, first, end, "") {
    return arg.first == first && arg.end == end;
}

}  // namespace sv
