#pragma once
// CCardIO: the one device object through which a device model reaches its device. Every
// connected device has exactly one, made from the device type and connection variant
// (CreateCardIO) and owned by its model. The operations below are in their fixed table order;
// each base body does nothing and returns its neutral value, and each family class overrides what
// its driver supports.
//
// Threads: Open, the scan's probes and the destructor run on the GUI thread; Poll,
// ReadMonitorQueue, PeriodicIO and GetDeviceEvents on the model's device tick; the write
// operations on the tick or, for user changes, on the GUI thread. The callback window (GUI
// thread) shares only the direct-monitoring ring with the tick.

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "device/device_transport.h"
#include "device/level_meter.h"
#include "device/monitor_ring.h"

namespace sv {

// Display names are at most this long, terminator included; ProbeDevice's nameOut holds as many.
constexpr int kDisplayNameMax = 100;
// Rates of the sample-rate index 0..8; the speed (single, double, quad) is the index / 3.
constexpr int kSampleRates[9] = {32000, 44100, 48000, 64000, 88200, 96000, 128000, 176400, 192000};
constexpr int kDefaultSampleRateIndex = 1;  // 44100 Hz until a device says otherwise

// Window messages a device's ASIO driver (or another program) posts to the callback window.
constexpr unsigned WM_DIRECT_MONITOR = 0xABCD;
constexpr unsigned WM_RESTART_REQUEST = 0xABCF;

class CCardIO {
public:
    CCardIO() = default;
    CCardIO(const CCardIO&) = delete;
    CCardIO& operator=(const CCardIO&) = delete;

    virtual ~CCardIO() = default;
    virtual int Reserved1(int) { return 0; }
    // Finds the family's index-th device, writes its display name into nameOut (room for
    // kDisplayNameMax characters; may be null) and returns its device type; 0 or less when there
    // is no such device or it does not answer. With bind set the device path is kept.
    virtual int ProbeDevice(int, char*, int) { return 0; }
    virtual int GetFirmwareGen() { return 0; }
    // Probes with bind set, keeps type and family-local index, resets the family state and
    // makes the callback window. 1 when a device of the family was found.
    virtual int Open(int) { return 0; }
    virtual int Reserved2() { return 1; }
    virtual void Reserved3(int) {}
    // Copies the bound device path into out (room for kDevicePathMax characters); 1.
    virtual int GetDevicePath(char*) { return 0; }
    virtual int Reserved4() { return 0; }
    virtual int GetSampleRateIndex() { return 0; }
    // Minimum reverb pre-delay (ms) that host-side effects impose.
    virtual double GetFxMinPreDelay() { return 0.0; }
    // Reads status and, with a level buffer (kMeterRows rows of kMeterChannelsPerRow records),
    // the level meters. Nonzero when the device answered.
    virtual int Poll(LevelMeter*) { return 0; }
    virtual int GetChannelRanges(int, ChannelRange*, int) { return 0; }
    virtual int TakeChangeFlag(int) { return 0; }
    virtual int GetModeFlag() { return 0; }
    virtual void EnableHostFx(int) {}
    // One crosspoint: source of row kind (0 inputs, 1 playbacks; 2 the output's own gain) into
    // output; gain linear, 32768 = unity.
    virtual int SetMatrixGain(int, int, int, int) { return 1; }
    virtual int SetNodeGain(std::uint16_t, int, int, int) { return 0; }
    virtual int ClearNodes() { return 0; }
    virtual int SetOutputVolume(int, float) { return 1; }
    // Appends one command word; 1 queued, 0 queue full.
    virtual int QueueCommand(std::uint32_t) { return 1; }
    virtual int SendParamWords(const std::uint32_t*, int) { return 1; }
    virtual int SetControlBits(std::uint16_t, std::uint16_t, int) { return 1; }
    // Events and data words received since the last call; out holds kEventWordsMax ints.
    virtual int GetDeviceEvents(int*, int*) { return 0; }
    // Drains the direct-monitoring ring into out (room for CMonitorRing::kInts ints).
    virtual int ReadMonitorQueue(int*, int*) { return 0; }
    virtual int PeriodicIO() { return 0; }
    virtual void Reserved5(int, int, int, int, int) {}
    virtual int SetLoopback(int, int) { return 1; }
    virtual int Reserved6(int, int) { return 1; }
    virtual void StoreToFlash(const std::uint16_t*, const std::uint16_t*, std::uint16_t*,
                              signed char, std::uint16_t) {}
    virtual void Reserved7() {}

    // Returns and clears the write flag: whether the device was written since the last call.
    int TakeWriteFlag() { return writeFlag_.exchange(0, std::memory_order_acq_rel); }

    // The callback window's direct-monitoring message: queued when its channels exist on the
    // device. 1 queued, 0 dropped.
    int OnDirectMonitorMessage(std::int32_t wParam, std::int32_t lParam);

    int DeviceType() const { return deviceType_; }
    int FamilyIndex() const { return familyIndex_; }
    int DeviceNumber() const { return deviceNumber_; }
    const char* DisplayName() const { return displayName_; }

    // Events and data words GetDeviceEvents can deliver at most.
    static constexpr int kEventWordsMax = 256;

protected:
    void SetWriteFlag() { writeFlag_.store(1, std::memory_order_release); }
    // The shared bodies of GetSampleRateIndex, ReadMonitorQueue and GetDevicePath.
    int SharedSampleRateIndex() const { return sampleRateIndex_.load(std::memory_order_relaxed); }
    int SharedReadMonitorQueue(int* out, int* count) { return monitorRing_.Drain(out, count); }
    int SharedGetDevicePath(char* out) const;

    // Common fields, in their order.
    int deviceType_ = 0;
    char displayName_[kDisplayNameMax] = {};
    int familyIndex_ = 0;
    int deviceNumber_ = 0;
    std::atomic<int> sampleRateIndex_{kDefaultSampleRateIndex};
    std::atomic<int> writeFlag_{0};
    CMonitorRing monitorRing_;
    char devicePath_[kDevicePathMax] = {};
};

// The sample-rate index of a 4-bit rate code of the USB 2 status.
int RateIndexFromCode(std::uint32_t code);

}  // namespace sv
