#pragma once
// CAsioHost: the mixer as a client of a device's own ASIO driver, for the devices whose reverb
// and echo run on the computer. It opens the driver, enables the device's FX send pair as inputs
// and its FX return pair as outputs, and on every buffer switch runs the device's engine on them.
//
// Threads: every driver call is made on the host's worker thread (the driver's COM object belongs
// to the thread that made it). Callers (the GUI thread, a device tick) hand it one request at a
// time through one queue and wait for its answer, at most kAsioAnswerWaitMs. The driver's own
// thread runs the buffer switches, which read the slot tables the worker filled before it started
// the driver and the engine stored for the slot.

#include <atomic>
#include <memory>
#include <mutex>

#include "device/asio/asio_driver_list.h"
#include "device/host_fx_link.h"

inline constexpr int kAsioSlots = 5;
inline constexpr int kAsioSlotChannels = 384;
inline constexpr int kAsioInfoChannels = 192;  // channel information asked per direction
inline constexpr int kAsioWorkFrames = 8192;   // largest buffer the work buffers take
inline constexpr int kAsioDefaultBuffer = 128;
inline constexpr unsigned kAsioAnswerWaitMs = 10000;

// Results of the worker's commands.
inline constexpr int kAsioRateUnknown = -1;
inline constexpr int kAsioOpenFailed = -4;
inline constexpr int kAsioNoSlot = -5;

class CHostFxEngine;
struct AsioWorkerShared;

class CAsioHost final : public sv::CAsioHostLink {
public:
    // registryRoot: where the drivers are listed under HKEY_LOCAL_MACHINE.
    explicit CAsioHost(const char* registryRoot = "software\\asio");
    ~CAsioHost() override;
    CAsioHost(const CAsioHost&) = delete;
    CAsioHost& operator=(const CAsioHost&) = delete;

    int IsAttachedTo(const sv::CCardIO* device) override;
    int Attach(sv::CCardIO* device, sv::CHostFxEngineLink* engine, int unused, int type) override;
    void Detach(sv::CCardIO* device) override;
    int HasRateChanged(sv::CCardIO* device) override;
    void OnRateChange(sv::CCardIO* device, sv::CHostFxEngineLink* engine) override;

    int IsRunning() const;
    int DriverIndex() const { return driverIndex_.load(std::memory_order_acquire); }
    int RateIndex() const { return rateIndex_; }
    int BufferSize() const { return bufferSize_; }

    // The sample-rate index of a measured rate; -1 for a rate no device runs at.
    static int RateIndexOf(double rate);
    // The FX send (inputs) and return (outputs) channels of a device type at a rate index; 0 when
    // the type has none.
    static int FxChannels(int type, int rateIndex, int* input, int* output);

private:
    int Post(int command, int arg, int channel = 0, int kind = 0);
    int ChooseDriver(int type);
    void DetachLocked();

    std::mutex callerMutex_;  // callers' own state; the worker's is behind the queue
    std::atomic<const sv::CCardIO*> device_{nullptr};
    void* thread_ = nullptr;
    unsigned long threadId_ = 0;
    std::unique_ptr<CAsioDriverList> list_;
    std::atomic<int> driverIndex_{-1};
    int rateIndex_ = 2;
    int bufferSize_ = kAsioDefaultBuffer;
    std::shared_ptr<AsioWorkerShared> shared_;
};

// The program's ASIO host, made by whoever owns the devices (StartAsioHost) and published to the
// device objects.
extern CAsioHost* g_pAsioHost;
void StartAsioHost(const char* registryRoot = "software\\asio");
void StopAsioHost();
