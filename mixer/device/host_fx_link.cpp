/*
 * Holds the ASIO host and the engine maker as process-wide atomic pointers, null until set; the
 * setters take no ownership.
 */
#include "device/host_fx_link.h"

#include <atomic>

namespace sv {
namespace {

std::atomic<CAsioHostLink*> g_asioHost{nullptr};
std::atomic<HostFxEngineMaker> g_engineMaker{nullptr};

}  // namespace

CAsioHostLink* AsioHost() {
    return g_asioHost.load(std::memory_order_acquire);
}

void SetAsioHost(CAsioHostLink* host) {
    g_asioHost.store(host, std::memory_order_release);
}

void SetHostFxEngineMaker(HostFxEngineMaker maker) {
    g_engineMaker.store(maker, std::memory_order_release);
}

std::unique_ptr<CHostFxEngineLink> MakeHostFxEngine() {
    // One load serves both the test and the call, so a concurrent change cannot slip between them.
    const HostFxEngineMaker maker = g_engineMaker.load(std::memory_order_acquire);
    return maker != nullptr ? maker() : nullptr;
}

}  // namespace sv
