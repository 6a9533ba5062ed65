#pragma once
// The tables the ASIO host's worker fills and the drivers' buffer switches read (one host per
// program, five driver slots).

#include <array>
#include <atomic>
#include <cstdint>

#include "device/asio/asio_host.h"

struct AsioDriverSlot {
    std::atomic<int> driverIndex{-1};  // -1 free
    asio::IDriver* driver = nullptr;
    int totalChannels = 0;  // inputs + outputs
    int bufferSize = 0;     // in use
    std::atomic<int> resetRequested{0};
    int bufferCount = 0;
    int inputs = 0;
    int outputs = 0;
    int minSize = 0;
    int maxSize = 0;
    int preferredSize = 0;
    int granularity = 0;
    double sampleRate = 0.0;
    bool started = false;
};

struct AsioChannelRecord {
    int enabled = 0;
    int isOutput = 0;
    int bufferIndex = 0;
    asio::ChannelInfo info{};
};

extern std::array<AsioDriverSlot, kAsioSlots> g_AsioDriverSlots;
extern std::array<std::array<AsioChannelRecord, kAsioSlotChannels>, kAsioSlots> g_AsioChannels;
extern std::array<std::array<asio::BufferInfo, kAsioSlotChannels>, kAsioSlots> g_AsioBufferInfos;
extern std::array<asio::Callbacks, kAsioSlots> g_AsioCallbacks;
extern std::array<std::atomic<CHostFxEngine*>, kAsioSlots> g_AsioEngines;

// 32-bit integer samples (the only kind handled) and floats of full scale 1.0; to integers it
// saturates.
float AsioSampleToFloat(std::int32_t s);
std::int32_t AsioFloatToSample(float f);

// On the driver's thread.
void AsioProcessBlock(int slot, int bufferIndex);
long AsioOnMessage(int slot, long selector, long value);
asio::Callbacks* AsioSlotCallbacks(int slot);
