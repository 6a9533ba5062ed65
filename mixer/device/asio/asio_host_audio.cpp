// The ASIO host on the driver's thread: the five slots' callback sets and one block of the FX
// engine between the FX send inputs and the FX return outputs. Nothing here allocates.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "device/asio/asio_host_slots.h"
#include "device/asio/host_fx_engine.h"

// Turns each buffer switch of a driver into one engine block and answers the driver's messages.
// ASIO callbacks carry no context pointer, so one set of functions is compiled per slot, and its
// template number selects the row in every table here. AsioSlotCallbacks hands that set out for
// createBuffers; from then on both switch callbacks lead to AsioProcessBlock. It reads the slot
// and channel tables without a lock, so they must stay unchanged while the driver runs. The engine
// pointer and the reset flag are atomics.
std::array<AsioDriverSlot, kAsioSlots> g_AsioDriverSlots;
std::array<std::array<AsioChannelRecord, kAsioSlotChannels>, kAsioSlots> g_AsioChannels;
std::array<std::array<asio::BufferInfo, kAsioSlotChannels>, kAsioSlots> g_AsioBufferInfos;
std::array<asio::Callbacks, kAsioSlots> g_AsioCallbacks;
std::array<std::atomic<CHostFxEngine*>, kAsioSlots> g_AsioEngines{};

namespace {

// Two inputs and two outputs per slot.
float g_work[kAsioSlots][4][kAsioWorkFrames];

}  // namespace

// With the low 8 bits cleared, at most 24 significant bits remain, so the conversion to float is
// exact. 0x7FFFFFFF becomes 0x7FFFFF00 and gives 0.99999988, where the unmasked value would round
// up to 1.0; INT32_MIN gives exactly -1.0.
float AsioSampleToFloat(std::int32_t s) {
    // The low 8 bits carry nothing on the device's 24-bit converters.
    return static_cast<float>(static_cast<std::int32_t>(static_cast<std::uint32_t>(s) & ~0xFFu)) *
           (1.0f / 2147483648.0f);
}

std::int32_t AsioFloatToSample(float f) {
    // Saturates: full scale and beyond (and anything not finite) never wraps round.
    if (!(f == f)) return 0;
    // Computed in double because a float cannot hold 2147483647. 1.0f scales to 2147483648.0 and
    // is caught by the next test, as infinity is; casting such a value unchecked would be
    // undefined. 0.5f gives 1073741824.
    const double s = static_cast<double>(f) * 2147483648.0;
    if (s >= 2147483647.0) return 2147483647;
    if (s <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(s);
}

namespace {

template <int S>
void OnBufferSwitch(asio::Long index, asio::Bool) {
    AsioProcessBlock(S, index);
}

template <int S>
asio::Time* OnBufferSwitchTimeInfo(asio::Time* params, asio::Long index, asio::Bool) {
    AsioProcessBlock(S, index);
    return params;
}

template <int S>
void OnRateDidChange(asio::SampleRate) {}

template <int S>
asio::Long OnMessage(asio::Long selector, asio::Long value, void*, double*) {
    return static_cast<asio::Long>(AsioOnMessage(S, selector, value));
}

// The pack expands to one set per slot number, 0 to 4. The pointers follow the field order of
// asio::Callbacks, so the time-info switch comes last.
template <std::size_t... S>
std::array<asio::Callbacks, kAsioSlots> MakeCallbacks(std::index_sequence<S...>) {
    return {asio::Callbacks{&OnBufferSwitch<S>, &OnRateDidChange<S>, &OnMessage<S>,
                            &OnBufferSwitchTimeInfo<S>}...};
}

const std::array<asio::Callbacks, kAsioSlots> kCallbacks =
    MakeCallbacks(std::make_index_sequence<kAsioSlots>{});

}  // namespace

// The slot's own entry points, for createBuffers.
asio::Callbacks* AsioSlotCallbacks(int slot) {
    // The set lives in a global because the driver goes on calling through this pointer after
    // createBuffers returns. The slot is not checked here: callers pass 0 to 4.
    g_AsioCallbacks[static_cast<std::size_t>(slot)] = kCallbacks[static_cast<std::size_t>(slot)];
    return &g_AsioCallbacks[static_cast<std::size_t>(slot)];
}

void AsioProcessBlock(int slot, int bufferIndex) {
    if (slot < 0 || slot >= kAsioSlots || bufferIndex < 0 || bufferIndex > 1) return;
    const auto s = static_cast<std::size_t>(slot);
    const AsioDriverSlot& d = g_AsioDriverSlots[s];
    const int frames = d.bufferSize;
    if (frames <= 0 || frames > kAsioWorkFrames) return;
    const int channels = std::min(d.totalChannels, kAsioSlotChannels);
    float(&work)[4][kAsioWorkFrames] = g_work[s];
    int input = 0;
    for (int c = 0; c < channels && input < 2; ++c) {
        const AsioChannelRecord& r = g_AsioChannels[s][static_cast<std::size_t>(c)];
        if (!r.enabled || r.isOutput) continue;
        // The place is taken before the buffer and format are checked, so a skipped first input
        // does not move the second one into work[0].
        const int k = input++;
        const auto* samples = static_cast<const std::int32_t*>(
            g_AsioBufferInfos[s][static_cast<std::size_t>(r.bufferIndex)].buffers[bufferIndex]);
        if (samples == nullptr || r.info.type != asio::kSampleInt32Lsb) continue;
        for (int i = 0; i < frames; ++i)
            work[k][i] = AsioSampleToFloat(samples[i]);
    }
    // Loaded once, so the whole block runs on the same engine even if the slot's pointer changes
    // meanwhile.
    CHostFxEngine* engine = g_AsioEngines[s].load(std::memory_order_acquire);
    if (engine != nullptr) {
        engine->Process(work[0], work[1], work[2], work[3], frames);
    } else {
        // Without an engine the outputs must be silenced, or the last block's result would be sent
        // again and again.
        std::fill(work[2], work[2] + frames, 0.0f);
        std::fill(work[3], work[3] + frames, 0.0f);
    }
    int output = 0;
    for (int c = 0; c < channels && output < 2; ++c) {
        const AsioChannelRecord& r = g_AsioChannels[s][static_cast<std::size_t>(c)];
        if (!r.enabled || !r.isOutput) continue;
        // The first enabled output plays work[2] and the second work[3], in table order.
        const int k = 2 + output++;
        auto* samples = static_cast<std::int32_t*>(
            g_AsioBufferInfos[s][static_cast<std::size_t>(r.bufferIndex)].buffers[bufferIndex]);
        if (samples == nullptr || r.info.type != asio::kSampleInt32Lsb) continue;
        for (int i = 0; i < frames; ++i)
            samples[i] = AsioFloatToSample(work[k][i]);
    }
}

long AsioOnMessage(int slot, long selector, long value) {
    switch (selector) {
        case asio::kSelectorSupported:
            switch (value) {
                case asio::kEngineVersion:
                case asio::kResetRequest:
                case asio::kResyncRequest:
                case asio::kLatenciesChanged:
                case asio::kSupportsTimeInfo:
                case asio::kSupportsTimeCode:
                case asio::kSupportsInputMonitor: return 1;
                default: return 0;
            }
        case asio::kEngineVersion: return 2;
        case asio::kResetRequest:
            if (slot >= 0 && slot < kAsioSlots) {
                // Only a flag is raised, since driver calls belong to the worker thread. Repeated
                // requests merge into one until it is cleared.
                g_AsioDriverSlots[static_cast<std::size_t>(slot)].resetRequested.store(
                    1, std::memory_order_release);
            }
            return 1;
        case asio::kResyncRequest:
        case asio::kLatenciesChanged:
        case asio::kSupportsTimeInfo: return 1;
        default: return 0;
    }
}
