#pragma once
// The periodic tick that drives one device: the first call after 30 ms, then one every 20 ms.
// Calls of one tick never overlap: a call that falls due while the previous one still runs is
// skipped. Stop returns only after a running call has returned, so the owner may destroy what
// the callback touches right after it. On Windows the calls come from a timer queue's pool
// threads; elsewhere from a thread of the tick's own.

#include <atomic>
#include <cstdint>

#ifndef _WIN32
#include <condition_variable>
#include <mutex>
#include <thread>
#endif

namespace sv {

class CPeriodicTick {
public:
    using Callback = void (*)(void* context);
    static constexpr std::uint32_t kFirstDelayMs = 30;
    static constexpr std::uint32_t kPeriodMs = 20;

    CPeriodicTick() = default;
    ~CPeriodicTick() { Stop(); }
    CPeriodicTick(const CPeriodicTick&) = delete;
    CPeriodicTick& operator=(const CPeriodicTick&) = delete;

    // Starts calling callback(context). Returns 1 when started, 0 when already running, when
    // callback is null or the system refused a timer.
    int Start(Callback callback, void* context, std::uint32_t firstMs = kFirstDelayMs,
              std::uint32_t periodMs = kPeriodMs);
    // Stops the calls and waits for a running one. Called from inside the callback it only
    // stops further calls (waiting there would wait for itself).
    void Stop();
    bool IsRunning() const { return running_.load(std::memory_order_acquire); }
    // Calls skipped because the previous one was still running.
    std::uint32_t SkippedCalls() const { return skipped_.load(std::memory_order_relaxed); }

private:
    void RunOnce();
    bool InOwnCallback() const;

    Callback callback_ = nullptr;
    void* context_ = nullptr;
    std::atomic<bool> running_{false};
    std::atomic<bool> busy_{false};
    std::atomic<std::uint32_t> skipped_{0};
#ifdef _WIN32
    static void __stdcall TimerProc(void* parameter, unsigned char timerOrWaitFired);
    void* queue_ = nullptr;
    void* timer_ = nullptr;
#else
    void ThreadMain(std::uint32_t firstMs, std::uint32_t periodMs);
    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
#endif
};

}  // namespace sv
