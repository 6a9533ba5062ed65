// CDevSettings: the remote service. The model holds four MIDI and four OSC remote slots; this is
// the small layer through which the rest of the program switches them on and off, reads and sets
// what a slot shows, and through which the device tick services them once per tick.
//
// Remote index: 2k = MIDI slot k, 2k + 1 = OSC slot k (k = 0..3); 8 all slots, 9 all MIDI slots,
// 10 all OSC slots.
//
// Threads: switching, selections and rebanking come from the GUI thread (and from the tick when a
// MIDI remote detects a loop); they hold the model's lock, so a slot is never closed under a tick
// that is sending on it. The tick runs ServiceRemotes with the lock held.

#include <algorithm>

#include "base/text.h"
#include "model/dev_settings.h"

namespace {

// After any switch, slots are not reopened for this many ticks, so that a port that was just
// closed (a loop detected, a device removed) is not opened again at once.
constexpr int kReopenHoldOffTicks = 25;
// Ticks without a view polling in the foreground after which the program counts as in the
// background.
constexpr int kBackgroundTicks = 10;
// A MIDI extender's offset: 8 strips per unit between it and its main unit.
constexpr int kStripsPerUnit = 8;

bool IsMidiIndex(int index) {
    return index >= 0 && index < 2 * kRemoteSlots && index % 2 == 0;
}

bool IsOscIndex(int index) {
    return index >= 0 && index < 2 * kRemoteSlots && index % 2 == 1;
}

// Counts an atomic counter down to 0; returns whether it was above 0.
bool CountDown(std::atomic<int>& counter) {
    int value = counter.load(std::memory_order_relaxed);
    while (value > 0 &&
           !counter.compare_exchange_weak(value, value - 1, std::memory_order_relaxed)) {
    }
    return value > 0;
}

}  // namespace

// ---- Switching -------------------------------------------------------------------------------

int CDevSettings::SetRemoteEnabled(int index, int enable) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    reopenHoldOff_.store(kReopenHoldOffTicks, std::memory_order_relaxed);
    if (index >= kRemoteIndexAll && index <= kRemoteIndexAllOsc) {
        SwitchRemoteGroup(index, enable != 0 ? 1 : 0);
    } else if (enable == 0 && IsMidiIndex(index) &&
               midiSettings_[static_cast<std::size_t>(index / 2)].InUse != 0) {
        // A single slot is only closed; the service pass reopens it after the hold-off.
        OpenMidiRemotePort(index / 2, 0, 0);
    }
    return enable;
}

void CDevSettings::SwitchRemoteGroup(int index, int enable) {
    const bool midi = index != kRemoteIndexAllOsc;
    const bool osc = index != kRemoteIndexAllMidi;
    for (int i = 0; i < 2 * kRemoteSlots; ++i) {
        const auto slot = static_cast<std::size_t>(i / 2);
        if (i % 2 == 0) {
            if (!midi || midiEnabled_.load(std::memory_order_relaxed) == enable) continue;
            const MidiRemoteSettings& s = midiSettings_[slot];
            if (s.InUse != 0) OpenMidiRemotePort(i / 2, enable, s.DisableInBackground);
            if (i == 2 * kRemoteSlots - 2) midiEnabled_.store(enable, std::memory_order_release);
        } else {
            if (!osc || oscEnabled_.load(std::memory_order_relaxed) == enable) continue;
            if (oscSettings_[slot].InUse != 0)
                oscRemotes_[slot].Open(enable, oscSettings_[slot], this, i);
            if (i == 2 * kRemoteSlots - 1) oscEnabled_.store(enable, std::memory_order_release);
        }
    }
}

int CDevSettings::IsRemoteEnabled(int index) const {
    if (IsMidiIndex(index)) return midiSettings_[static_cast<std::size_t>(index / 2)].InUse;
    if (IsOscIndex(index)) return oscSettings_[static_cast<std::size_t>(index / 2)].InUse;
    if (index == kRemoteIndexAllMidi) return midiEnabled_.load(std::memory_order_acquire);
    if (index == kRemoteIndexAllOsc) return oscEnabled_.load(std::memory_order_acquire);
    return 0;
}

// ---- Selections ------------------------------------------------------------------------------

int CDevSettings::GetRemoteSelection(int index, RemoteSelection* out) {
    if (out == nullptr) return 0;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const auto slot = static_cast<std::size_t>(index / 2);
    if (IsMidiIndex(index)) {
        if (midiSettings_[slot].InUse != 0) return GetMidiRemoteSelection(index / 2, out);
        out->Connected = 0;
        return 0;
    }
    if (IsOscIndex(index) && oscSettings_[slot].InUse != 0)
        return oscRemotes_[slot].GetSelection(out);
    return 0;
}

int CDevSettings::SetRemoteSelection(int index, const RemoteSelection* in, int keepBank) {
    if (in == nullptr) return 0;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (IsMidiIndex(index)) return SetMidiRemoteSelection(index / 2, in, keepBank);
    if (IsOscIndex(index))
        return oscRemotes_[static_cast<std::size_t>(index / 2)].SetSelection(in, keepBank);
    return 0;
}

void CDevSettings::RebankRemotes() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (int k = 0; k < kRemoteSlots; ++k) {
        const auto slot = static_cast<std::size_t>(k);
        if (midiSettings_[slot].InUse != 0) RequestMidiRemoteResend(k);
        if (oscSettings_[slot].InUse != 0) oscRemotes_[slot].Rebank();
    }
}

// ---- Settings records ------------------------------------------------------------------------

int CDevSettings::GetMidiRemoteSettings(int slot, MidiRemoteSettings* out) const {
    if (out == nullptr || slot < 0 || slot >= kRemoteSlots) return 0;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    *out = midiSettings_[static_cast<std::size_t>(slot)];
    return 1;
}

int CDevSettings::SetMidiRemoteSettings(int slot, const MidiRemoteSettings& in) {
    if (slot < 0 || slot >= kRemoteSlots) return 0;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    MidiRemoteSettings& s = midiSettings_[static_cast<std::size_t>(slot)];
    s = in;
    // The names are used as texts: never without their terminators.
    s.MidiIn[kMidiPortNameMax - 1] = '\0';
    s.MidiOut[kMidiPortNameMax - 1] = '\0';
    midiRemotes_[static_cast<std::size_t>(slot)].ApplySettings(s);
    return 1;
}

int CDevSettings::GetOscRemoteSettings(int slot, OscRemoteSettings* out) const {
    if (out == nullptr || slot < 0 || slot >= kRemoteSlots) return 0;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    *out = oscSettings_[static_cast<std::size_t>(slot)];
    return 1;
}

int CDevSettings::SetOscRemoteSettings(int slot, const OscRemoteSettings& in) {
    if (slot < 0 || slot >= kRemoteSlots) return 0;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    OscRemoteSettings& s = oscSettings_[static_cast<std::size_t>(slot)];
    s = in;
    s.Host[kOscHostMax - 1] = '\0';
    return 1;
}

COscRemote* CDevSettings::OscRemoteSlot(int slot) {
    if (slot < 0 || slot >= kRemoteSlots) return nullptr;
    return &oscRemotes_[static_cast<std::size_t>(slot)];
}

// ---- The service pass on the tick ------------------------------------------------------------

void CDevSettings::ServiceRemotes() {
    int background = backgroundTicks_.load(std::memory_order_relaxed);
    while (background < kBackgroundTicks &&
           !backgroundTicks_.compare_exchange_weak(background, background + 1,
                                                   std::memory_order_relaxed)) {
    }
    if (!CountDown(reopenHoldOff_)) ServiceMidiPorts();
    if (midiEnabled_.load(std::memory_order_acquire) != 0) PollMidiRemotes();
    if (oscEnabled_.load(std::memory_order_acquire) != 0) {
        for (int k = 0; k < kRemoteSlots; ++k) {
            const auto slot = static_cast<std::size_t>(k);
            if (oscSettings_[slot].InUse != 0) oscRemotes_[slot].Cycle();
        }
    }
}

// Opens the ports of the MIDI slots in use that should run and closes those that should not: in
// the background, a slot set to "Disable MIDI in background" closes and is marked
// background-closed; it opens again once a view polls in the foreground. A port that failed to
// open is tried again on every pass.
void CDevSettings::ServiceMidiPorts() {
    const bool background = backgroundTicks_.load(std::memory_order_relaxed) >= kBackgroundTicks;
    const int enabled = midiEnabled_.load(std::memory_order_relaxed);
    for (int k = 0; k < kRemoteSlots; ++k) {
        const MidiRemoteSettings& s = midiSettings_[static_cast<std::size_t>(k)];
        if (s.InUse == 0) continue;
        const bool run = (!background || s.DisableInBackground == 0) && enabled != 0;
        const int state = MidiRemotePortState(k);
        if (run && state == 0) {
            OpenMidiRemotePort(k, 1, 0);
        } else if (!run && state != 0) {
            OpenMidiRemotePort(k, 0, enabled);
        }
    }
}

int CDevSettings::MidiPollOrder(const MidiRemoteSettings* settings, int* order, int* mainOf) {
    if (settings == nullptr || order == nullptr || mainOf == nullptr) return 0;
    int n = 0;
    for (int k = 0; k < kRemoteSlots; ++k) {
        if (settings[k].InUse == 0 || settings[k].ExtenderOffset != 0) continue;
        order[n] = k;
        mainOf[n++] = k;
        for (int j = 0; j < kRemoteSlots; ++j) {
            const MidiRemoteSettings& e = settings[j];
            if (j == k || e.InUse == 0 || e.ExtenderOffset != kStripsPerUnit * (j - k)) continue;
            order[n] = j;
            mainOf[n++] = k;
        }
    }
    return n;
}

// Each main unit is polled with a cleared link record, which it fills and its extenders read
// right after it.
void CDevSettings::PollMidiRemotes() {
    int order[kRemoteSlots] = {};
    int mainOf[kRemoteSlots] = {};
    const int n = MidiPollOrder(midiSettings_.data(), order, mainOf);
    RemoteSelection link{};
    for (int i = 0; i < n; ++i) {
        if (order[i] == mainOf[i]) link = RemoteSelection{};
        PollMidiRemote(order[i], &link);
    }
}
