// CDevSettings: the MIDI remote slots, as the remote service reaches them. The callers hold the
// model's lock (the GUI thread's switches and selections, and the tick's service pass).

#include "model/dev_settings.h"

namespace {

bool IsSlot(int slot) {
    return slot >= 0 && slot < kRemoteSlots;
}

}  // namespace

int CDevSettings::MidiRemotePortState(int slot) {
    if (!IsSlot(slot)) return 0;
    return midiRemotes_[static_cast<std::size_t>(slot)].GetPortState();
}

// Opens the slot's port with the names and options of its settings, or closes it (value: the
// background-closed mark). Returns 1 when the port is as asked.
int CDevSettings::OpenMidiRemotePort(int slot, int open, int value) {
    if (!IsSlot(slot)) return 0;
    const MidiRemoteSettings& s = midiSettings_[static_cast<std::size_t>(slot)];
    CMidiRemote& remote = midiRemotes_[static_cast<std::size_t>(slot)];
    if (open != 0) remote.ApplySettings(s);
    remote.OpenPort(open, s.MidiIn, s.MidiOut, this, value, 2 * slot);
    return open != 0 ? (remote.GetPortState() != 0 ? 1 : 0) : 1;
}

void CDevSettings::PollMidiRemote(int slot, RemoteSelection* link) {
    if (IsSlot(slot)) midiRemotes_[static_cast<std::size_t>(slot)].Poll(link);
}

int CDevSettings::GetMidiRemoteSelection(int slot, RemoteSelection* out) {
    if (!IsSlot(slot) || out == nullptr) return 0;
    return midiRemotes_[static_cast<std::size_t>(slot)].GetSelection(out);
}

int CDevSettings::SetMidiRemoteSelection(int slot, const RemoteSelection* in, int keepBank) {
    if (!IsSlot(slot) || in == nullptr) return 0;
    return midiRemotes_[static_cast<std::size_t>(slot)].SetSelection(in, keepBank);
}

void CDevSettings::RequestMidiRemoteResend(int slot) {
    if (IsSlot(slot)) midiRemotes_[static_cast<std::size_t>(slot)].RequestFullResend();
}

void CDevSettings::ReopenMidiRemotes() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    for (int k = 0; k < kRemoteSlots; ++k) {
        if (MidiRemotePortState(k) != 0) OpenMidiRemotePort(k, 0, 0);
    }
    // The service pass opens them again once the hold-off has run out.
    reopenHoldOff_.store(25, std::memory_order_relaxed);
}

CMidiRemote* CDevSettings::MidiRemoteSlot(int slot) {
    return IsSlot(slot) ? &midiRemotes_[static_cast<std::size_t>(slot)] : nullptr;
}
