#pragma once
// The ASIO driver interface as the mixer uses it: an in-process COM object whose interface id is
// its own class id. The methods are in the order installed drivers lay out their table; `long`
// on Windows is 32 bits wide, so the records below keep the drivers' layout in both widths. Only
// the 64-bit Windows build talks to drivers, where one calling convention serves every call.

#include <cstdint>

#ifdef _WIN32
#include <objbase.h>
#include <unknwn.h>
#endif

namespace asio {

using Long = std::int32_t;
using Bool = Long;
using Error = Long;
using SampleRate = double;

inline constexpr Error kOk = 0;
inline constexpr Error kSuccess = 0x3F4847A0;
inline constexpr Error kNotPresent = -1000;
inline constexpr Error kHardwareMalfunction = -999;
inline constexpr Error kInvalidParameter = -998;
inline constexpr Error kInvalidMode = -997;
inline constexpr Error kNoClock = -995;
inline constexpr Error kNoMemory = -994;

inline constexpr Long kSampleInt32Lsb = 18;

// Selectors of the host's message callback.
inline constexpr Long kSelectorSupported = 1;
inline constexpr Long kEngineVersion = 2;
inline constexpr Long kResetRequest = 3;
inline constexpr Long kBufferSizeChange = 4;
inline constexpr Long kResyncRequest = 5;
inline constexpr Long kLatenciesChanged = 6;
inline constexpr Long kSupportsTimeInfo = 7;
inline constexpr Long kSupportsTimeCode = 8;
inline constexpr Long kSupportsInputMonitor = 10;

struct Samples {
    std::uint32_t hi;
    std::uint32_t lo;
};
using TimeStamp = Samples;

struct ClockSource {
    Long index;
    Long associatedChannel;
    Long associatedGroup;
    Bool isCurrentSource;
    char name[32];
};

struct ChannelInfo {
    Long channel;
    Bool isInput;
    Bool isActive;
    Long channelGroup;
    Long type;
    char name[32];
};
static_assert(sizeof(ChannelInfo) == 52);

struct BufferInfo {
    Bool isInput;
    Long channelNum;
    void* buffers[2];
};

// The host passes the driver's time record back untouched; its fields are not used here.
struct Time;

struct Callbacks {
    void (*bufferSwitch)(Long doubleBufferIndex, Bool directProcess);
    void (*sampleRateDidChange)(SampleRate rate);
    Long (*asioMessage)(Long selector, Long value, void* message, double* opt);
    Time* (*bufferSwitchTimeInfo)(Time* params, Long doubleBufferIndex, Bool directProcess);
};

#ifdef _WIN32
class IDriver : public IUnknown {
public:
    virtual Bool init(void* sysHandle) = 0;
    virtual void getDriverName(char* name) = 0;  // room for 32 characters
    virtual Long getDriverVersion() = 0;
    virtual void getErrorMessage(char* text) = 0;  // room for 124 characters
    virtual Error start() = 0;
    virtual Error stop() = 0;
    virtual Error getChannels(Long* inputs, Long* outputs) = 0;
    virtual Error getLatencies(Long* input, Long* output) = 0;
    virtual Error getBufferSize(Long* minSize, Long* maxSize, Long* preferred,
                                Long* granularity) = 0;
    virtual Error canSampleRate(SampleRate rate) = 0;
    virtual Error getSampleRate(SampleRate* rate) = 0;
    virtual Error setSampleRate(SampleRate rate) = 0;
    virtual Error getClockSources(ClockSource* clocks, Long* count) = 0;
    virtual Error setClockSource(Long reference) = 0;
    virtual Error getSamplePosition(Samples* position, TimeStamp* stamp) = 0;
    virtual Error getChannelInfo(ChannelInfo* info) = 0;
    virtual Error createBuffers(BufferInfo* infos, Long count, Long bufferSize,
                                Callbacks* callbacks) = 0;
    virtual Error disposeBuffers() = 0;
    virtual Error controlPanel() = 0;
    virtual Error future(Long selector, void* opt) = 0;
    virtual Error outputReady() = 0;
};
#endif

}  // namespace asio
