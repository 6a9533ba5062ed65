// The MIDI remote's input: short messages from the port's ring, decoded and applied to the model
// on the device tick. Every data byte is checked before it selects a strip, a channel or a row.

#include <algorithm>

#include "model/dev_settings.h"
#include "remote/midi_remote.h"

namespace {

constexpr int kVpotStepUnit = 5;  // pan hundredths per V-Pot detent
constexpr int kPanLimit = 100;
constexpr int kPhonesCount = 4;
constexpr int kCcModeRowSize = 64;
constexpr int kCcModeSubmixRow = 3;

}  // namespace

// message = status | data1 << 8 | data2 << 16, as the system delivers it.
int CMidiRemote::HandleMessage(std::uint32_t message) {
    if (owner_ == nullptr) return 1;
    const int status = static_cast<int>(message & 0xFF);
    const int data1 = static_cast<int>((message >> 8) & 0xFF);
    const int data2 = static_cast<int>((message >> 16) & 0xFF);
    // Only channel messages with data bytes of 7 bits mean anything here.
    if (status < 0x80 || status >= 0xF0 || data1 > 0x7F || data2 > 0x7F) return 1;
    const int kind = status & 0xF0;
    const int channel = status & 0x0F;

    if (kind == MIDI_NOTE_ON && data1 == 127 && data2 == 90 &&
        port_.GetState() == MIDI_PORT_OPEN_BOTH) {
        // The slot's own loop-test note came back: its output feeds its input.
        owner_->SetRemoteEnabled(remoteIndex_, 0);
        return 0;
    }
    if (kind == MIDI_CONTROL_CHANGE) return HandleControlChange(channel, data1, data2);
    if (surfaceActive_ == 0) return 1;
    if (kind == MIDI_PITCH_BEND) {
        if (channel <= kMidiMasterStrip)
            strips_[static_cast<std::size_t>(channel)].FaderReceived =
                MackieFaderPosition(data1, data2);
        return 1;
    }
    // A button acts on its release: a note-off, or a note-on with velocity 0.
    if (kind == MIDI_NOTE_OFF || (kind == MIDI_NOTE_ON && data2 == 0)) HandleButton(data1);
    return 1;
}

int CMidiRemote::HandleControlChange(int channel, int cc, int value) {
    if (cc == CC_MAIN_VOLUME && channel == 0) {
        WriteParam(MainCell(), MidiFaderToDb(MidiCcPosition(value)));
        return 1;
    }
    if (cc >= CC_MODE_FIRST && cc <= CC_MODE_LAST) {
        HandleCcMode(channel, cc, value);
        return 1;
    }
    if (cc == CC_INPUT_GAIN) {
        const int input = cc9Map_[static_cast<std::size_t>(channel)];
        if (input >= 0) {
            ParamAddress a;
            a.Kind = KIND_CHANNEL;
            a.Section = SECTION_INPUT;
            a.Channel = input;
            a.Param = CP_CHAN_GAIN;
            WriteParam(a, static_cast<float>(value));
        }
        return 1;
    }
    // CC 12 (effect presets) waits for the effect preset store.
    if (surfaceActive_ != 0 && cc >= MCU_CC_VPOT && cc < MCU_CC_VPOT + kMidiStrips) {
        int step = (value & 0x0F) * kVpotStepUnit;
        if ((value & 0x40) != 0) step = -step;
        int& pending = strips_[static_cast<std::size_t>(cc - MCU_CC_VPOT)].VpotStep;
        // Within one tick the larger turn in each direction counts.
        if ((step > 0 && step > pending) || (step < 0 && step < pending) || pending == 0)
            pending = step;
    }
    return 1;
}

// CC mode: controller 102..117 on MIDI channel n is entry i = cc - 102 + 16 n of four rows of
// 64: the send faders of the inputs, playbacks and outputs shown to this remote into the current
// submix, and in the last row the submix itself.
void CMidiRemote::HandleCcMode(int channel, int cc, int value) {
    const int i = cc - CC_MODE_FIRST + 16 * channel;
    const int row = i / kCcModeRowSize;
    int column = i % kCcModeRowSize;
    if (row < kCcModeSubmixRow) {
        const int count = row == SECTION_OUTPUT ? owner_->OutputCount() + 2
                                                : (row == SECTION_INPUT ? owner_->InputCount()
                                                                        : owner_->PlaybackCount());
        if (column > count) return;
        ParamAddress a;
        a.Kind = KIND_CROSSPOINT;
        a.Section = static_cast<std::uint8_t>(row);
        a.Channel = bankMaps_[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
        a.Param = XP_SLIDER;
        a.Row = submix_;
        // An empty map entry reaches the model as channel -1, which refuses it.
        WriteParam(a, MidiFaderToDb(MidiCcPosition(value)));
        return;
    }
    // The submix row: column 0 switches the submix off, column 2 onwards selects the outputs in
    // the order this remote is shown them; a column past the last shown output means the last.
    int last = -1;
    for (int o = 0; o < kMidiBankMapSize; ++o) {
        if (bankMaps_[SECTION_OUTPUT][static_cast<std::size_t>(o)] >= 0) last = o;
    }
    if (column == 1) return;
    int submix = 0;
    if (column >= 2) {
        if (last < 0) return;
        column = std::min(column - 2, last);
        submix = bankMaps_[SECTION_OUTPUT][static_cast<std::size_t>(column)] + 2;
    }
    FlushControlChanges();
    submix_ = submix;
    trim_ = 0;
    SendFeedback(1);
}

void CMidiRemote::HandleButton(int note) {
    int index = 0;
    const MackieAction action = MackieNoteAction(note, &index);
    switch (action) {
        case MCU_REC:
            if ((bus_ == SECTION_OUTPUT || selSubmixInPb_ != 0) &&
                strips_[static_cast<std::size_t>(index)].Channel >= 0)
                SelectSubmixFromRec(index);
            break;
        case MCU_SOLO: ToggleStripFlag(index, STRIP_SOLO); break;
        case MCU_MUTE: ToggleStripFlag(index, STRIP_MUTE); break;
        case MCU_SELECT: ToggleStripFlag(index, STRIP_SELECT); break;
        case MCU_VPOT_PRESS: strips_[static_cast<std::size_t>(index)].VpotPressed = 1; break;
        case MCU_BUS_NEXT: StepBus(1); break;
        case MCU_BUS_PREV: StepBus(-1); break;
        case MCU_MONO: SetGlobalParam(GP_MONO_MAIN_OUT, 0, 0.0f); break;
        case MCU_SOLO_GLOBAL: SetGlobalParam(GP_SOLO_GLOBAL, 0, 0.0f); break;
        case MCU_MUTE_GLOBAL: SetGlobalParam(GP_MUTE_GLOBAL, 0, 0.0f); break;
        case MCU_SUBMIX_TOGGLE: ToggleSubmix(); break;
        case MCU_BANK_LEFT: ChangeBankStart(bankStart_ - kMidiStrips); break;
        case MCU_BANK_RIGHT: ChangeBankStart(bankStart_ + kMidiStrips); break;
        case MCU_CHANNEL_LEFT: ChangeBankStart(bankStart_ - 1); break;
        case MCU_CHANNEL_RIGHT: ChangeBankStart(bankStart_ + 1); break;
        case MCU_SPEAKER_B:
            if (owner_->GetGlobalInt(GP_MAIN_B_CHANNEL) >= 0)
                SetGlobalParam(GP_SPEAKER_B_SELECT, 0, 0.0f);
            break;
        case MCU_SNAPSHOT:
            FlushControlChanges();
            owner_->RecallSnapshot(index);
            break;
        case MCU_CUE:
            SetGlobalParam(GP_CUE_CHANNEL, 1, -1.0f);
            SendButtonLed(MCU_NOTE_CUE, 1);
            break;
        case MCU_CUE_PHONES: CuePhones(index); break;
        case MCU_DIM: SetGlobalParam(GP_DIM_ENABLE, 0, 0.0f); break;
        case MCU_TALKBACK:
            if (owner_->GetGlobal(GP_TALK_CHANNEL) > -0.5f ||
                owner_->GetGlobal(GP_LISTEN_CHANNEL) > -0.5f)
                SetGlobalParam(GP_TALKBACK, 0, 0.0f);
            break;
        case MCU_RECALL: owner_->Recall(clientId_); break;
        case MCU_NONE: break;
    }
}

void CMidiRemote::SelectSubmixFromRec(int strip) {
    if (ToggleStripFlag(strip, STRIP_REC) == 0) {
        // The indicator stays lit: pressing the current submix again changes nothing.
        ToggleStripFlag(strip, STRIP_REC);
        return;
    }
    FlushControlChanges();
    const int outputs = owner_->OutputCount();
    const int channel = strips_[static_cast<std::size_t>(strip)].Channel;
    submix_ = std::min(channel, outputs - 1) + 2;
    trim_ = 0;
    SendFeedback(1);
    submixHold_ = kMidiSubmixHoldTicks;
}

void CMidiRemote::StepBus(int step) {
    FlushControlChanges();
    bus_ = (bus_ + step + 3) % 3;
    SendFeedback(1);
}

void CMidiRemote::ToggleSubmix() {
    FlushControlChanges();
    if (trim_ == 0) {
        savedSubmix_ = submix_;
        submix_ = 0;
        trim_ = 1;
    } else {
        submix_ = savedSubmix_;
        trim_ = 0;
    }
    SendFeedback(1);
}

void CMidiRemote::CuePhones(int phones) {
    if (phones < 0 || phones >= kPhonesCount) return;
    const float output = owner_->GetGlobal(GP_PHONES_1_CHAN + phones);
    if (!(output > -0.5f)) return;
    const int cue = owner_->GetGlobalInt(GP_CUE_CHANNEL);
    const int target = static_cast<int>(output);
    SetGlobalParam(GP_CUE_CHANNEL, 1, cue == target ? -1.0f : static_cast<float>(target));
}

void CMidiRemote::ChangeBankStart(int bankStart) {
    bankStart = std::clamp(bankStart, 0, kMaxChannels - 1);
    if (bankStart == bankStart_) return;
    FlushControlChanges();
    bankStart_ = bankStart;
    SendFeedback(1);
}

void CMidiRemote::SetGlobalParam(int param, int useValue, float value) {
    if (owner_ == nullptr) return;
    ParamAddress a;
    a.Kind = KIND_GLOBAL;
    a.Param = static_cast<std::int8_t>(param);
    if (useValue == 0) value = owner_->GetGlobalInt(param) < 1 ? 1.0f : 0.0f;
    WriteParam(a, value);
}

void CMidiRemote::FlushControlChanges() {
    if (surfaceActive_ == 0 || owner_ == nullptr || port_.GetState() == MIDI_PORT_CLOSED) return;
    for (int s = 0; s < kMidiStrips; ++s) {
        Strip& strip = strips_[static_cast<std::size_t>(s)];
        if (strip.Channel < 0) continue;
        if (strip.FaderReceived != strip.FaderApplied) {
            float dB = MidiFaderToDb(strip.FaderReceived);
            // At the bottom a send is switched off; trimming a channel's own level stops at -65.
            if (trim_ == 0 && dB <= MIDI_FADER_FLOOR_DB) dB = MIDI_OFF_DB;
            WriteParam(StripCell(s, XP_SLIDER), dB);
            strip.FaderApplied = strip.FaderReceived;
        }
        if (strip.VpotStep != 0 || strip.VpotPressed != 0) {
            int pan = strip.VpotPressed != 0 ? 0 : strip.PanSent + strip.VpotStep;
            pan = std::clamp(pan, -kPanLimit, kPanLimit);
            if (pan != strip.PanSent)
                WriteParam(StripCell(s, XP_PAN), static_cast<float>(pan) * 0.01f);
            strip.VpotStep = 0;
            strip.VpotPressed = 0;
        }
        const int changed = strip.FlagsNew ^ strip.FlagsOld;
        if ((changed & STRIP_MUTE) != 0)
            WriteParam(StripChannelParam(s, CP_CHAN_MUTE),
                       (strip.FlagsNew & STRIP_MUTE) != 0 ? 1.0f : 0.0f);
        if ((changed & STRIP_SOLO) != 0) {
            const float on = (strip.FlagsNew & STRIP_SOLO) != 0 ? 1.0f : 0.0f;
            WriteParam(pflMode_ != 0 ? StripChannelParam(s, CP_PF_LISTEN)
                                     : StripCell(s, XP_GROUP_FLAGS, GB_SOLO),
                       on);
        }
        if ((changed & STRIP_SELECT) != 0)
            WriteParam(StripCell(s, XP_GROUP_FLAGS, GB_FREE_FADER_GROUP),
                       (strip.FlagsNew & STRIP_SELECT) != 0 ? 1.0f : 0.0f);
        // Applied once: the next feedback pass reads back what the model made of it.
        constexpr int kButtons = STRIP_MUTE | STRIP_SOLO | STRIP_SELECT;
        strip.FlagsOld = (strip.FlagsOld & ~kButtons) | (strip.FlagsNew & kButtons);
    }
    Strip& master = strips_[kMidiMasterStrip];
    if (master.Channel >= 0 && master.FaderReceived != master.FaderApplied) {
        float dB = MidiFaderToDb(master.FaderReceived);
        if (trim_ == 0 && dB <= MIDI_FADER_FLOOR_DB) dB = MIDI_OFF_DB;
        WriteParam(MainCell(), dB);
        master.FaderApplied = master.FaderReceived;
    }
}
