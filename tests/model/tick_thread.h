#pragma once
// The model's tick on a thread of its own, for tests of what the GUI thread does meanwhile.

#include <atomic>
#include <thread>

#include "base/clock.h"
#include "model/dev_settings.h"

namespace model_test {

// Ticks the model, each tick 20 ms of the pinned clock after the last, from construction until
// Stop (at the latest when the object ends).
class TickThread {
public:
    explicit TickThread(CDevSettings& model)
        : thread_([this, &model] {
              while (!stop_.load()) {
                  sv::AdvanceTickCount(20);
                  CDevSettings::TimerCallback(&model);
                  ticks_.fetch_add(1);
                  std::this_thread::yield();
              }
          }) {}
    ~TickThread() { Stop(); }
    TickThread(const TickThread&) = delete;
    TickThread& operator=(const TickThread&) = delete;

    // Waits until n more ticks have run.
    void WaitForTicks(int n) {
        const int before = ticks_.load();
        while (ticks_.load() < before + n)
            std::this_thread::yield();
    }
    void Stop() {
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::atomic<int> ticks_{0};
    std::thread thread_;  // declared last: it starts once the flags exist
};

}  // namespace model_test
