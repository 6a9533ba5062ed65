// The callback windows without a window system: handle numbers only, so the tables, the owner
// lookup and the message handling run and can be tested in every tree.

#include <atomic>

#include "device/callback_window.h"

namespace sv::detail {
namespace {
std::atomic<std::uintptr_t> g_nextWindow{0x1000};
}  // namespace

std::uintptr_t CreateCallbackSystemWindow(const char*) {
    return g_nextWindow.fetch_add(4, std::memory_order_relaxed);
}

void DestroyCallbackSystemWindow(std::uintptr_t) {}

void* RegisterRemovalNotification(std::uintptr_t, void*) {
    return nullptr;
}

void UnregisterRemovalNotification(void*) {}

}  // namespace sv::detail
