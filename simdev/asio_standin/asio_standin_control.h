#pragma once
// What a test asks of the stand-in ASIO driver (asio_standin.dll) and reads back from it. The
// driver is an in-process COM server: the test loads the same DLL (the one its registration
// names) and calls these exports on it.

#include <cstdint>

namespace sv {

// The registered driver: its class id and its name in the ASIO driver list.
inline constexpr const char* kStandinClsid = "{5B7C0E31-8A2D-4F6B-9C1E-3D5A7F0B2C49}";
inline constexpr const char* kStandinName = "Brisanta USB ASIO (stand-in)";
inline constexpr const char* kStandinKey = "Brisanta USB Stand-in";

enum StandinSignal : int { kStandinSilence = 0, kStandinImpulses = 1, kStandinSine = 2 };

struct StandinSettings {
    double rate = 48000.0;
    int bufferSize = 256;
    int inputs = 16;
    int outputs = 16;
    int signal = kStandinImpulses;
    int impulsePeriod = 48000;  // frames between impulses (the first at frame impulseOffset)
    int impulseOffset = 0;
    float amplitude = 0.5f;
    int recordFrames = 48000 * 10;  // frames of the two outputs kept
};

struct StandinStatus {
    int created = 0;  // buffers created
    int started = 0;
    int switches = 0;      // buffer switches since the last start
    int recorded = 0;      // frames recorded
    int channelCount = 0;  // channels of the last createBuffers
    int inputChannels[2] = {-1, -1};
    int outputChannels[2] = {-1, -1};
    int bufferSize = 0;  // of the last createBuffers
    int timeInfo = 0;    // 1 when the host takes the time-info buffer switch
    int starts = 0;
    int stops = 0;
    int disposals = 0;
    int objects = 0;  // driver objects alive
    double rate = 0.0;
};

using StandinConfigureFn = void (*)(const StandinSettings*);
using StandinStatusFn = void (*)(StandinStatus*);
// Copies up to maxFrames recorded frames of the two outputs; returns the count.
using StandinRecordedFn = int (*)(float* left, float* right, int maxFrames);
using StandinClearRecordFn = void (*)();
// The hardware's clock moves to rate; the host is told through its rate callback.
using StandinChangeRateFn = void (*)(double rate);
// The driver asks its host for a reset; returns the host's answer.
using StandinRequestResetFn = int (*)();

}  // namespace sv
