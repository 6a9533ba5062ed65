#include "device/callback_window.h"

#include <cstdio>

#include "base/text.h"
#include "device/card_io.h"

namespace sv {

int g_RestartRequested = 0;

namespace {

struct CallbackEntry {
    std::uintptr_t window = 0;
    CCardIO* owner = nullptr;
    DeviceChangeHandler onDeviceChange = nullptr;
};

constexpr int kMaxTableSize = 6;

struct FamilyTable {
    const char* classPattern;
    int size;
    bool takesRestartRequest;
    CallbackEntry entries[kMaxTableSize];
};

// The USB 2 pattern is what the families' ASIO drivers search for and stays as it is. The other
// patterns are kept apart per family: with one shared pattern, two devices of different families
// with the same family-local index would have windows of one class name, and a driver looking
// for its own mixer's window could find the other.
FamilyTable g_tables[static_cast<int>(CallbackFamily::kCount)] = {
    {"Brisanta USB Mixer Class %i", 3, false, {}},         // kPK
    {"Brisanta USB Mixer Class %i", 3, false, {}},         // kBS612
    {"Brisanta USB Mixer Class %i", 3, false, {}},         // kQR
    {"Brisanta USB Mixer Class %i", 3, false, {}},         // kQRX
    {"Brisanta USB Mixer Class %i", 3, false, {}},         // kQX
    {"Brisanta FireWire Mixer Class %i", 3, false, {}},    // kBris
    {"Brisanta PCIe Mixer Class %i", 6, true, {}},         // kZNTXmvx
    {"Brisanta Mixer Class %i", 3, false, {}},             // kLmktUsb3
    {"Brisanta Thunderbolt Mixer Class %i", 6, true, {}},  // kQXpTb
    {"Ostrand DSP Mixer Class %i", 6, true, {}},           // kZNTX
};

FamilyTable* TableOf(CallbackFamily family) {
    const int i = static_cast<int>(family);
    return i >= 0 && i < static_cast<int>(CallbackFamily::kCount) ? &g_tables[i] : nullptr;
}

// The table entry of a window, with its family's table; null when no table holds it.
CallbackEntry* FindEntry(std::uintptr_t window, const FamilyTable** table) {
    if (window == 0) return nullptr;
    for (FamilyTable& t : g_tables) {
        for (int i = 0; i < t.size; ++i) {
            if (t.entries[i].window == window) {
                *table = &t;
                return &t.entries[i];
            }
        }
    }
    return nullptr;
}

}  // namespace

int CallbackTableSize(CallbackFamily family) {
    const FamilyTable* table = TableOf(family);
    return table != nullptr ? table->size : 0;
}

int FormatCallbackClassName(CallbackFamily family, int number, char* out, std::size_t outSize) {
    const FamilyTable* table = TableOf(family);
    if (table == nullptr || out == nullptr || outSize == 0) return 0;
    char name[kCallbackClassNameMax];
    // The patterns are fixed texts of this file with one %i.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    std::snprintf(name, sizeof(name), table->classPattern, number);
#pragma GCC diagnostic pop
    CopyText(out, outSize, name);
    return 1;
}

int CCallbackWindow::Create(CallbackFamily family, int slot, int classNumber, CCardIO* owner,
                            DeviceChangeHandler onDeviceChange) {
    FamilyTable* table = TableOf(family);
    if (Exists() || table == nullptr || slot < 0 || slot >= table->size) return 0;
    FormatCallbackClassName(family, classNumber, className_, sizeof(className_));
    const std::uintptr_t window = detail::CreateCallbackSystemWindow(className_);
    if (window == 0) return 0;
    family_ = family;
    slot_ = slot;
    owner_ = owner;
    window_ = window;
    table->entries[slot] = CallbackEntry{window, owner, onDeviceChange};
    return 1;
}

void CCallbackWindow::Destroy() {
    StopWatchingRemoval();
    if (window_ == 0) return;
    // Clear the entry first: the window's last messages then find no owner.
    FamilyTable* table = TableOf(family_);
    if (table != nullptr && slot_ >= 0 && slot_ < table->size &&
        table->entries[slot_].owner == owner_ && table->entries[slot_].window == window_) {
        table->entries[slot_] = CallbackEntry{};
    }
    detail::DestroyCallbackSystemWindow(window_);
    window_ = 0;
    owner_ = nullptr;
    slot_ = -1;
}

int CCallbackWindow::WatchRemoval(void* systemHandle) {
    StopWatchingRemoval();
    if (window_ == 0 || systemHandle == nullptr) return 0;
    notification_ = detail::RegisterRemovalNotification(window_, systemHandle);
    return notification_ != nullptr ? 1 : 0;
}

void CCallbackWindow::StopWatchingRemoval() {
    if (notification_ != nullptr) detail::UnregisterRemovalNotification(notification_);
    notification_ = nullptr;
}

bool DispatchCallbackMessage(std::uintptr_t window, unsigned message, std::uintptr_t wParam,
                             std::intptr_t lParam, std::intptr_t* result) {
    const FamilyTable* table = nullptr;
    CallbackEntry* entry = FindEntry(window, &table);
    *result = 0;
    switch (message) {
        case WM_DIRECT_MONITOR:
            // Both parameters are 32-bit values; the upper halves of 64-bit ones carry nothing.
            if (entry != nullptr && entry->owner != nullptr) {
                entry->owner->OnDirectMonitorMessage(static_cast<std::int32_t>(wParam),
                                                     static_cast<std::int32_t>(lParam));
            }
            return true;
        case WM_RESTART_REQUEST:
            if (entry == nullptr) return true;
            if (!table->takesRestartRequest) return false;
            g_RestartRequested = 1;
            return true;
        case kWmDeviceChange:
            if (entry == nullptr || entry->onDeviceChange == nullptr) return false;
            if (wParam == kDbtDeviceQueryRemove) entry->onDeviceChange(entry->owner, 0);
            if (wParam == kDbtDeviceQueryRemoveFailed) entry->onDeviceChange(entry->owner, 1);
            *result = 1;
            return true;
        case kWmCreate:
        case kWmDestroy:
        case kWmTimer: return true;
        default: return false;
    }
}

}  // namespace sv
