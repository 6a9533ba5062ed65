#include "base/periodic_tick.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <chrono>
#endif

namespace sv {
namespace {
// The tick whose callback this thread is running, so Stop can tell that it is called from
// inside it.
thread_local const CPeriodicTick* t_currentTick = nullptr;
}  // namespace

void CPeriodicTick::RunOnce() {
    if (!IsRunning()) return;  // a call already queued when the tick was stopped
    bool idle = false;
    if (!busy_.compare_exchange_strong(idle, true, std::memory_order_acquire)) {
        skipped_.fetch_add(1, std::memory_order_relaxed);
        return;
    }
    const CPeriodicTick* outer = t_currentTick;
    t_currentTick = this;
    callback_(context_);
    t_currentTick = outer;
    busy_.store(false, std::memory_order_release);
}

bool CPeriodicTick::InOwnCallback() const {
    return t_currentTick == this;
}

#ifdef _WIN32

void __stdcall CPeriodicTick::TimerProc(void* parameter, unsigned char) {
    static_cast<CPeriodicTick*>(parameter)->RunOnce();
}

int CPeriodicTick::Start(Callback callback, void* context, std::uint32_t firstMs,
                         std::uint32_t periodMs) {
    if (callback == nullptr || IsRunning() || InOwnCallback()) return 0;
    if (queue_ != nullptr) {
        // Left by a stop from inside a callback: wait for its calls before reusing the object.
        DeleteTimerQueueEx(queue_, INVALID_HANDLE_VALUE);
        queue_ = nullptr;
    }
    callback_ = callback;
    context_ = context;
    queue_ = CreateTimerQueue();
    if (queue_ == nullptr) return 0;
    HANDLE timer = nullptr;
    if (!CreateTimerQueueTimer(&timer, queue_, &TimerProc, this, firstMs, periodMs,
                               WT_EXECUTEDEFAULT)) {
        DeleteTimerQueueEx(queue_, INVALID_HANDLE_VALUE);
        queue_ = nullptr;
        return 0;
    }
    timer_ = timer;
    running_.store(true, std::memory_order_release);
    return 1;
}

void CPeriodicTick::Stop() {
    if (queue_ == nullptr) return;
    running_.store(false, std::memory_order_release);
    if (InOwnCallback()) {
        // Waiting here would wait for this very call: cancel the timer only; the queue goes
        // (waiting for its calls) at the next Start, Stop or destruction.
        if (timer_ != nullptr) DeleteTimerQueueTimer(queue_, timer_, nullptr);
        timer_ = nullptr;
        return;
    }
    // Deleting the queue deletes its timer; INVALID_HANDLE_VALUE waits for running callbacks.
    DeleteTimerQueueEx(queue_, INVALID_HANDLE_VALUE);
    queue_ = nullptr;
    timer_ = nullptr;
}

#else

int CPeriodicTick::Start(Callback callback, void* context, std::uint32_t firstMs,
                         std::uint32_t periodMs) {
    if (callback == nullptr || IsRunning() || InOwnCallback()) return 0;
    if (thread_.joinable()) thread_.join();  // a tick stopped from inside its own callback
    callback_ = callback;
    context_ = context;
    stopping_ = false;
    running_.store(true, std::memory_order_release);
    thread_ = std::thread(&CPeriodicTick::ThreadMain, this, firstMs, periodMs);
    return 1;
}

void CPeriodicTick::ThreadMain(std::uint32_t firstMs, std::uint32_t periodMs) {
    using Clock = std::chrono::steady_clock;
    const auto period = std::chrono::milliseconds(periodMs == 0 ? 1 : periodMs);
    auto due = Clock::now() + std::chrono::milliseconds(firstMs);
    std::unique_lock<std::mutex> lock(mutex_);
    while (!wake_.wait_until(lock, due, [this] { return stopping_; })) {
        lock.unlock();
        RunOnce();
        lock.lock();
        // Calls that fell due while this one ran are skipped, as a pool timer would skip them.
        const auto now = Clock::now();
        do {
            due += period;
        } while (due <= now);
    }
}

void CPeriodicTick::Stop() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    running_.store(false, std::memory_order_release);
    if (thread_.joinable() && !InOwnCallback()) thread_.join();
}

#endif

}  // namespace sv
