// Call points of the device model into units that are not part of the program yet: the MIDI
// remotes and the external converter units. Each body here does nothing yet and
// answers "nothing done" (the MIDI selections are only kept); the unit that brings the real
// operation replaces its body.

#include "model/dev_settings.h"

// The MIDI remotes arrive with their own unit. Until then their slots keep settings and a
// selection, ports stay closed and polls do nothing.

// Always closed yet.
int CDevSettings::MidiRemotePortState(int slot) {
    (void)slot;
    return 0;
}

// Does nothing yet: opens or closes the slot's MIDI port (value: the background-closed mark when
// closing). Returns 0.
int CDevSettings::OpenMidiRemotePort(int slot, int open, int value) {
    (void)slot;
    (void)open;
    (void)value;
    return 0;
}

// Does nothing yet: drains the slot's input into the model and sends its feedback; a main unit
// fills link, its extenders follow it.
void CDevSettings::PollMidiRemote(int slot, RemoteSelection* link) {
    (void)slot;
    (void)link;
}

// The selection kept for the slot, not connected.
int CDevSettings::GetMidiRemoteSelection(int slot, RemoteSelection* out) {
    if (slot < 0 || slot >= kRemoteSlots || out == nullptr) return 0;
    *out = midiRemotes_[static_cast<std::size_t>(slot)];
    out->Connected = 0;
    return 1;
}

// Keeps the selection for the slot: the submix always, bus and bank start unless keepBank.
int CDevSettings::SetMidiRemoteSelection(int slot, const RemoteSelection* in, int keepBank) {
    if (slot < 0 || slot >= kRemoteSlots || in == nullptr) return 0;
    RemoteSelection& kept = midiRemotes_[static_cast<std::size_t>(slot)];
    kept.Submix = in->Submix;
    if (keepBank == 0) {
        kept.Bus = in->Bus;
        kept.BankStart = in->BankStart;
    }
    return 1;
}

// Does nothing yet: the slot sends all of its feedback again on its next poll.
void CDevSettings::RequestMidiRemoteResend(int slot) {
    (void)slot;
}

// Does nothing yet: the external converter units' replies arrive with the converter units
// (second step of the device poll).
void CDevSettings::PollAuxReplies() {}

// Does nothing yet: the external converter units get their settings with the converter units
// (after every engine pass).
void CDevSettings::SendAuxState() {}

// Does nothing yet: the MIDI remotes arrive with the remote service (close, wait, reopen).
void CDevSettings::ReopenMidiRemotes() {}

// Does nothing yet: the external converter controller arrives with the converter units.
void CDevSettings::ConfigureAuxDevices() {}
