// The GUI thread and the device tick share a model: one thread changes values through
// SetParamByAddress while another takes its dirty word and reads what changed. Every change is
// seen; under ThreadSanitizer (host-tsan) the run is free of races.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "model_fixture.h"

namespace model_test {
namespace {

class ThreadsTest : public ModelTest {};

TEST_F(ThreadsTest, AReaderNeverLosesAChange) {
    constexpr ClientId kView = 0x7000;
    constexpr int kWrites = 20000;
    constexpr int kCells = 4;
    ASSERT_EQ(1, model_.RegisterClient(kView, 0));
    const int slot = model_.GetClientSlot(kView);
    std::atomic<bool> done{false};

    std::thread writer([&] {
        // A remote on the tick: it takes the model's lock the way the tick does.
        for (int i = 1; i <= kWrites; ++i) {
            std::unique_lock<std::recursive_mutex> lock(model_.ModelMutex(), std::try_to_lock);
            if (!lock.owns_lock()) lock.lock();
            ParamAddress a = Send(SECTION_PLAYBACK, 2 * (i % kCells), 4);
            model_.SetParamByAddress(&a, -200.0f + static_cast<float>(i) * 0.01f, 4, 0);
        }
        done.store(true, std::memory_order_release);
    });

    float seen[kCells] = {-300, -300, -300, -300};
    auto readChanged = [&] {
        if (model_.TakeClientDirty(kView, 1, 0) == 0) return;
        for (int c = 0; c < kCells; ++c) {
            ParamAddress a = Send(SECTION_PLAYBACK, 2 * c, 4);
            if (!model_.ResolveAddress(&a)->IsChangedFor(slot)) continue;
            float v = 0;
            ASSERT_EQ(1, model_.GetParam(&a, &v, kView));
            EXPECT_GE(v, seen[c]) << "values only grow";
            seen[c] = v;
        }
    };
    while (!done.load(std::memory_order_acquire))
        readChanged();
    writer.join();
    readChanged();
    for (int c = 0; c < kCells; ++c) {
        const int lastWrite = kWrites - ((kWrites - c) % kCells);
        EXPECT_FLOAT_EQ(-200.0f + static_cast<float>(lastWrite) * 0.01f, seen[c]) << c;
    }
}

}  // namespace
}  // namespace model_test
