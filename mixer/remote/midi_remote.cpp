// The MIDI remote: opening, options, the selection, the tick's poll, and the feedback it sends.
// Input handling is in midi_remote_input.cpp, the wire tables in midi_mackie_tables.cpp.

#include "remote/midi_remote.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/text.h"
#include "device/device_type_info.h"
#include "model/dev_settings.h"

namespace {

// LCD value texts are paced: a send adds this much to the pending count, and none goes out
// while it is at or above the limit; every value-text call takes one off.
constexpr int kLcdSendCost = 3;
// Three value texts may go out on successive calls from a count of 0: the count after each call is
// 2, 4, then 6. At 6 the texts wait, and steady traffic settles at one send in three calls.
constexpr int kLcdPendingLimit = 6;
// A strip's cell is seven characters wide. Only these six carry text; the seventh stays blank to
// part it from the next strip.
constexpr int kLcdTextChars = 6;
// The label's five characters fill 50 to 54 of the top line, inside strip 7's cell, which starts
// at 49.
constexpr int kBusLabelPosition = 50;
constexpr int kMeterModeSend = 2;
constexpr int kCc9Inputs = 16;
// Indexed directly by bus, so the order must follow the section values; ShowBusLabel checks the
// range first.
constexpr char kBusPrefix[3][4] = {"In/", "Pb/", "Ou/"};
constexpr std::size_t kDevicePathMax = 260;

// The global LEDs: note and global parameter, in the order of the remote's last-sent states.
struct GlobalLed {
    int Note;
    int Param;
};
constexpr GlobalLed kGlobalLeds[kMidiGlobalLeds] = {
    {MCU_NOTE_MUTE_GLOBAL, GP_MUTE_GLOBAL}, {MCU_NOTE_DIM, GP_DIM_ENABLE},
    {MCU_NOTE_SOLO_GLOBAL, GP_SOLO_GLOBAL}, {MCU_NOTE_TALKBACK, GP_TALKBACK},
    {MCU_NOTE_MONO, GP_MONO_MAIN_OUT},      {MCU_NOTE_SPEAKER_B, GP_SPEAKER_B_SELECT},
};

int RoundHalfAway(double x) {
    return static_cast<int>(x < 0.0 ? x - 0.5 : x + 0.5);
}

// Whether text holds the first n characters of part (n > 0).
bool Contains(const char* text, const char* part, std::size_t n) {
    // An empty part must not count as a match, since comparing zero characters succeeds everywhere
    // and would make every port look like the device's own.
    if (n == 0 || text == nullptr) return false;
    const std::size_t length = std::strlen(text);
    // Adding n to i, not subtracting it from length, keeps the unsigned arithmetic from wrapping
    // when text is shorter than part.
    for (std::size_t i = 0; i + n <= length; ++i) {
        if (std::strncmp(text + i, part, n) == 0) return true;
    }
    return false;
}

}  // namespace

CMidiRemote::CMidiRemote() {
    // 0 is a valid channel, so a map left at its zero initialisation would point every entry at
    // channel 0; -1 means no channel.
    cc9Map_.fill(-1);
    for (auto& row : bankMaps_)
        row.fill(-1);
}

CMidiRemote::~CMidiRemote() {
    port_.Destroy();
}

// Strip 8 is the master. A strip number out of range gives the same -1 as a strip with no channel.
int CMidiRemote::StripChannel(int strip) const {
    return strip >= 0 && strip <= kMidiMasterStrip
               ? strips_[static_cast<std::size_t>(strip)].Channel
               : -1;
}

void CMidiRemote::OpenPort(int open, const char* inputName, const char* outputName,
                           CDevSettings* owner, int value, int remoteIndex) {
    // Remote indexes are even, two per slot: index 4 belongs to slot 2. An odd or outside index
    // leaves the remote without an index or client id, and the port stays closed.
    const bool validIndex =
        remoteIndex >= 0 && remoteIndex < 2 * kRemoteSlots && remoteIndex % 2 == 0;
    remoteIndex_ = validIndex ? remoteIndex : -1;
    clientId_ = validIndex ? MidiRemoteClientId(remoteIndex / 2) : CLIENT_ID_NONE;
    // Closing keeps owner_, the selection and the bank maps; only the port, the ids and the
    // background mark change.
    if (open == 0) {
        port_.Close();
        backgroundClosed_ = value;
        return;
    }
    port_.Close();
    owner_ = owner;
    lcdPending_ = 0;
    if (owner_ == nullptr || !validIndex) return;
    // A port of the device itself goes away with the device: it watches the device's removal.
    char deviceName[kDeviceNameMax] = {};
    char portName[sv::kMidiDeviceNameMax] = {};
    owner_->CopyDeviceName(deviceName, sizeof(deviceName));
    g_DeviceTypeInfo.GetMidiPortName(owner_->GetDeviceType(), portName, 0);
    const std::size_t nameLength = std::strlen(deviceName);
    // The last four characters of the device name are left out of the comparison: a 12-character
    // name matches on its first 8. A name of four or fewer gives a stem of 0, which Contains never
    // matches.
    const std::size_t stem = nameLength > 4 ? nameLength - 4 : 0;
    const std::size_t portLength = std::strlen(portName);
    const bool own =
        Contains(inputName, deviceName, stem) || Contains(outputName, deviceName, stem) ||
        Contains(inputName, portName, portLength) || Contains(outputName, portName, portLength);
    char path[kDevicePathMax] = {};
    if (own) owner_->GetDevicePath(path);
    // The device path is passed on only for a port of the device itself, and only when one was
    // filled in; otherwise the port gets a null pointer.
    port_.Open(inputName, outputName, own && path[0] != '\0' ? path : nullptr, nullptr, nullptr);
    // The surface counts as inactive until SendFeedback has given the strips their channels, and
    // resend_ 3 makes the next Poll start with that full send.
    surfaceActive_ = 0;
    resend_ = 3;
    backgroundClosed_ = 0;
    // The maps depend on owner_ and remoteIndex_, so they are built after both are set.
    BuildBankMaps();
}

void CMidiRemote::ApplySettings(const MidiRemoteSettings& s) {
    protocolSupport_ = s.ProtocolSupport != 0 ? 1 : 0;
    selSubmixInPb_ = s.SelSubmixInPb != 0 ? 1 : 0;
    fullLcd_ = s.FullLcd != 0 ? 1 : 0;
    stereoAsOne_ = s.StereoAsOneStrip != 0 ? 1 : 0;
    sendLevel_ = s.SendLevel != 0 ? 1 : 0;
    sendUserNames_ = s.SendUserNames != 0 ? 1 : 0;
    peakHold_ = s.PeakHold != 0 ? 1 : 0;
    // An offset comes from a settings file: only whole units of the three slots after a main.
    const int offset = s.ExtenderOffset;
    // The accepted range is -24 to 24. Anything else becomes 0, and with 0 the slot acts as a main
    // unit in LinkUnits.
    extenderOffset_ = offset >= -3 * kMidiStrips && offset <= 3 * kMidiStrips ? offset : 0;
    // The maximum keeps a waiting full start (3) from being lowered to a forced refresh (2).
    resend_ = std::max(resend_, 2);
}

int CMidiRemote::GetSelection(RemoteSelection* out) const {
    if (out == nullptr) return 0;
    out->Connected = port_.GetState();
    out->BackgroundClosed = backgroundClosed_;
    out->Bus = bus_;
    out->BankStart = bankStart_;
    out->Submix = submix_;
    // Strip channels may be left from an earlier session, so they are reported as -1 while the
    // surface is inactive.
    for (int s = 0; s < kMidiStrips; ++s)
        out->StripChannels[s] =
            surfaceActive_ != 0 ? strips_[static_cast<std::size_t>(s)].Channel : -1;
    return 1;
}

int CMidiRemote::SetSelection(const RemoteSelection* in, int keepBank) {
    if (in == nullptr) return 0;
    // A selection comes from a state file or a view: only values that can name a bus, a bank
    // start and a submix of this device are taken.
    const int outputs = owner_ != nullptr ? owner_->OutputCount() : kMaxChannels;
    // Submix numbers are output index plus 2, with 0 as a special value: a device with 8 outputs
    // takes 0 and 2 to 9, never 1.
    const bool submixOk = in->Submix == 0 || (in->Submix >= 2 && in->Submix < outputs + 2);
    if (submixOk && in->Submix != submix_) {
        // Going to submix 0 keeps the submix being left in savedSubmix_ and sets trim_, which
        // lights the submix-toggle LED; any other submix clears trim_.
        if (in->Submix == 0) {
            savedSubmix_ = submix_;
            trim_ = 1;
        } else {
            trim_ = 0;
        }
        submix_ = in->Submix;
    }
    // With keepBank set, only the submix is taken over. A bank start past the end of the channel
    // list is accepted here, and SendFeedback pulls it back for a main unit.
    if (keepBank == 0) {
        if (in->Bus >= SECTION_INPUT && in->Bus <= SECTION_OUTPUT) bus_ = in->Bus;
        if (in->BankStart >= 0 && in->BankStart < kMaxChannels) bankStart_ = in->BankStart;
    }
    resend_ = std::max(resend_, 2);
    return 1;
}

// Each row lists the channels shown to this remote without gaps. If only channels 0, 2 and 3 are
// available, the row holds 0, 2, 3 and then -1 to the end.
void CMidiRemote::BuildBankMaps() {
    for (int row = 0; row < 3; ++row) {
        auto& map = bankMaps_[static_cast<std::size_t>(row)];
        map.fill(-1);
        if (owner_ == nullptr) continue;
        // Both limits matter: max keeps the channel within the device and the table size, and n
        // keeps the writes within the row's 64 entries.
        const int max = std::min(owner_->GetMaxChannelCount(row), kMaxChannels);
        int n = 0;
        for (int c = 0; c < max && n < kMidiBankMapSize; ++c) {
            if (owner_->IsChannelAvailableToRemote(remoteIndex_, row, c))
                map[static_cast<std::size_t>(n++)] = static_cast<std::int16_t>(c);
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Poll (device tick)

void CMidiRemote::Poll(RemoteSelection* link) {
    port_.TickBlock();
    if (owner_ == nullptr || port_.GetState() == MIDI_PORT_CLOSED) return;
    // A full start throws away input that queued up before the surface was set up, so old moves
    // are not applied to the model.
    if (resend_ == 3) {
        port_.DiscardInput();
        SendShort(MIDI_LOOP_TEST_MESSAGE);
        SendFeedback(3);
        resend_ = 0;
    }
    std::uint32_t message = 0;
    while (port_.ReadShortMessage(&message) != 0) {
        // A return of 0 ends the whole tick, not just the reading: no flush, feedback, link or
        // hold countdown follows.
        if (HandleMessage(message) == 0) return;
    }
    FlushControlChanges();
    // The dirty query stands on the left of the test so that it is made on every tick that gets
    // here, also when resend_ already asks for a refresh.
    if (owner_->TakeClientDirty(clientId_, 0, 1) != 0 || resend_ == 2) {
        SendFeedback(resend_ == 2 ? 2 : 1);
        BuildBankMaps();
        resend_ = 0;
    }
    // Level 0 sends differences only. It also brings strips that SendFeedback has just given other
    // channels up to date.
    UpdateSurface(0);
    if (protocolSupport_ != 0) {
        // The counter must exceed 40, so the loop-test message goes out on every 41st tick.
        if (++keepAlive_ > kMidiKeepAliveTicks) {
            keepAlive_ = 0;
            SendShort(MIDI_LOOP_TEST_MESSAGE);
        }
        LinkUnits(link);
    }
    // Counted down after LinkUnits, so a hold of 2 set while reading input covers this tick and
    // the next.
    if (submixHold_ > 0) --submixHold_;
}

// A main unit publishes what it shows; an extender follows it, its offset further on.
void CMidiRemote::LinkUnits(RemoteSelection* link) {
    if (link == nullptr) return;
    if (extenderOffset_ == 0) {
        link->Connected = port_.GetState();
        link->BackgroundClosed = backgroundClosed_;
        link->Bus = bus_;
        link->BankStart = bankStart_;
        link->Submix = submix_;
        return;
    }
    // Without a connected main unit the extender keeps its own bus, bank and submix.
    if (link->Connected == 0) return;
    // The link's words come from another slot: checked as a selection from outside would be.
    int bank = link->BankStart + extenderOffset_;
    // A main bank of 16 with offset 8 gives 24; a bank of 0 with offset -8 is held at 0.
    bank = std::clamp(bank, 0, kMaxChannels - 1);
    const int bus = link->Bus >= SECTION_INPUT && link->Bus <= SECTION_OUTPUT ? link->Bus : bus_;
    const int outputs = owner_->OutputCount();
    const bool submixOk = link->Submix == 0 || (link->Submix >= 2 && link->Submix < outputs + 2);
    // Compared before the members are overwritten, or the change would go unnoticed and no
    // feedback would be sent.
    bool changed = bank != bankStart_ || bus != bus_;
    bankStart_ = bank;
    bus_ = bus;
    // The hold protects only the submix; bank and bus follow the main unit even while it runs.
    if (submixHold_ == 0 && submixOk && link->Submix != submix_) {
        submix_ = link->Submix;
        changed = true;
    }
    if (changed) SendFeedback(1);
    backgroundClosed_ = link->BackgroundClosed;
}

// ---------------------------------------------------------------------------------------------
// Feedback

void CMidiRemote::SendShort(std::uint32_t message) {
    port_.SendShort(message);
}

void CMidiRemote::SendLong(const std::uint8_t* data, int length) {
    port_.SendLong(data, length);
}

void CMidiRemote::SendButtonLed(int note, int state) {
    // State 1 is steady light and 0 is off; any other state, such as the 2 SendStripLed uses, goes
    // out as velocity 1 for blinking.
    const int velocity = state == 0 ? 0 : (state == 1 ? 127 : 1);
    SendShort(MidiShort(MIDI_NOTE_ON, note, velocity));
}

int CMidiRemote::BuildChannelList() {
    listCount_ = 0;
    const int max = std::min(owner_->GetMaxChannelCount(bus_), kMaxChannels);
    for (int c = 0; c < max;) {
        const bool stereo = owner_->IsStereo(c, bus_);
        if (owner_->IsChannelAvailableToRemote(remoteIndex_, bus_, c))
            list_[static_cast<std::size_t>(listCount_++)] = static_cast<std::int16_t>(c);
        // With stereo pairs on one strip the right channel is stepped over: a pair at 4 and 5 adds
        // only 4, and availability is asked for the left channel alone.
        c += stereoAsOne_ != 0 && stereo ? 2 : 1;
    }
    return listCount_;
}

// Level 1 sends what changed, 2 forces everything out again, and 3 is the first send after opening
// or a full resend. The strips' channels are assigned in the middle, so what is sent before and
// after that point may concern different channels.
void CMidiRemote::SendFeedback(int level) {
    if (owner_ == nullptr) return;
    if (protocolSupport_ != 0) {
        // Read first because UpdateStripLeds uses it to choose between the listen parameter and
        // the solo flag for the solo LED.
        pflMode_ = owner_->GetGlobalInt(GP_PFL_MODE) > 0 ? 1 : 0;
        // The strips still hold their previous channels here. Differences for newly assigned ones
        // go out with a later UpdateSurface, which compares with what was last sent.
        if (level < 3 && surfaceActive_ != 0) {
            UpdateSurface(level);
            SendButtonLed(MCU_NOTE_SUBMIX_TOGGLE, trim_);
        }
        const int count = BuildChannelList();
        // A main unit never scrolls past the last full bank: 20 channels allow a start of at most
        // 12, and 5 channels force 0. An extender is not held back, so its strips past the list
        // stay empty.
        if (extenderOffset_ == 0)
            bankStart_ = std::max(0, std::min(bankStart_, count - kMidiStrips));
        for (int s = 0; s < kMidiStrips; ++s) {
            Strip& strip = strips_[static_cast<std::size_t>(s)];
            const int i = bankStart_ + s;
            strip.Channel =
                i >= 0 && i < count ? list_[static_cast<std::size_t>(i)] : std::int16_t{-1};
            strip.Stereo =
                strip.Channel >= 0 && stereoAsOne_ != 0 && owner_->IsStereo(strip.Channel, bus_);
        }
        // The master lies outside the bank: its channel is the main output whatever bus is shown.
        Strip& master = strips_[kMidiMasterStrip];
        master.Channel = static_cast<std::int16_t>(owner_->GetGlobalInt(GP_MAIN_CHANNEL));
        master.Stereo = 1;
        if (fullLcd_ == 0) {
            ShowBusLabel(bus_, strips_[0].Channel);
        } else {
            SendStripNames();
            if (level > 1) {
                for (int cc = MCU_CC_DISPLAY; cc <= MCU_CC_DISPLAY + 8; ++cc)
                    SendShort(MidiShort(MIDI_CONTROL_CHANGE, cc, 0x3A));
            }
            // Sent at every level because it follows the bus, while the nine cells before it
            // change only on a forced refresh.
            SendShort(MidiShort(MIDI_CONTROL_CHANGE, MCU_CC_DISPLAY + 9, 0x31 + bus_));
        }
        if (level > 1) {
            for (int s = 0; s < kMidiStrips; ++s) {
                std::uint8_t message[9];
                const int n = MackieMeterModeMessage(extenderOffset_ != 0, s,
                                                     sendLevel_ != 0 ? kMeterModeSend : 0, message);
                SendLong(message, n);
            }
        }
        // The exact opposite of the condition near the top, so one of the two surface updates runs
        // per call. surfaceActive_ has to be set first, since UpdateSurface returns at once
        // without it.
        if (level == 3 || surfaceActive_ == 0) {
            surfaceActive_ = 1;
            UpdateSurface(level);
            SendButtonLed(MCU_NOTE_SUBMIX_TOGGLE, trim_);
        }
    }
    // With protocol support off this goes to 0, which stops UpdateSurface and makes GetSelection
    // report empty strips.
    surfaceActive_ = protocolSupport_;
    // CC 9 reaches the first 16 inputs shown to this remote.
    cc9Map_.fill(-1);
    for (int i = 0; i < kCc9Inputs; ++i)
        cc9Map_[static_cast<std::size_t>(i)] =
            bankMaps_[SECTION_INPUT][static_cast<std::size_t>(i)];
}

void CMidiRemote::SendStripNames() {
    const int type = owner_->GetDeviceType();
    const int rate = owner_->GetSampleRateIndex(0);
    for (int s = 0; s < kMidiStrips; ++s) {
        const Strip& strip = strips_[static_cast<std::size_t>(s)];
        char name[32] = {};
        if (strip.Channel >= 0) {
            ParamAddress a = StripChannelParam(s, CP_NAME);
            // The device's own label is used when user names are off, when the name can't be read,
            // or when it is empty.
            if (sendUserNames_ == 0 ||
                owner_->GetChannelDisplayName(&a, name, static_cast<int>(sizeof(name)), 0) == 0 ||
                name[0] == '\0') {
                if (strip.Stereo != 0)
                    g_DeviceTypeInfo.GetPairLabel(type, bus_, rate, strip.Channel, name, 1);
                else
                    g_DeviceTypeInfo.GetChannelLabel(type, bus_, rate, strip.Channel, name, 1);
            }
        }
        // A strip without a channel sends an empty text, which blanks the name it showed before.
        SendLcdText(s, 0, name, 1);
    }
}

void CMidiRemote::SendLcdText(int strip, int line, const char* text, int force) {
    if (strip < 0 || strip >= kMidiStrips || line < 0 || line > 1 || text == nullptr) return;
    // Padding with blanks makes a short text such as "-oo" wipe out the rest of a longer one.
    char chars[8] = {' ', ' ', ' ', ' ', ' ', ' ', ' ', '\0'};
    for (int i = 0; i < kLcdTextChars && text[i] != '\0'; ++i) {
        // Data bytes inside a system exclusive message must stay below 128, so other characters
        // become blanks. The unsigned cast makes the test work where char is signed.
        const auto c = static_cast<unsigned char>(text[i]);
        chars[i] = c > 127 ? ' ' : static_cast<char>(c);
    }
    // Strip 7's value text stops one short of the line's end.
    const int count = strip == kMidiStrips - 1 && line == 1 ? kLcdTextChars : kLcdTextChars + 1;
    std::uint8_t message[MCU_LCD_MESSAGE_MAX];
    const int n = MackieLcdMessage(extenderOffset_ != 0, line * MCU_LCD_LINE_LENGTH + strip * 7,
                                   chars, count, message);
    // Names skip the cache and the limit but add one each to the count. Eight names from a count
    // of 0 leave it at 8, so the next three value-text calls send nothing.
    if (line == 0) {
        SendLong(message, n);
        ++lcdPending_;
        return;
    }
    char* cached = lcdCache_[strip];
    // The cache is updated only on a real send, so a changed text held back by the limit still
    // differs and goes out on a later call. Force overrides the comparison, not the limit.
    if ((force != 0 || std::memcmp(cached, chars, kLcdTextChars) != 0) &&
        lcdPending_ < kLcdPendingLimit) {
        SendLong(message, n);
        lcdPending_ += kLcdSendCost;
        std::memcpy(cached, chars, kLcdTextChars);
    }
    if (lcdPending_ > 0) --lcdPending_;
}

void CMidiRemote::ShowBusLabel(int bus, int channel) {
    if (bus < SECTION_INPUT || bus > SECTION_OUTPUT) return;
    char text[16];
    // Channels are shown counted from 1: bus 1 with channel 8 gives "Pb/09", and an empty first
    // strip gives 00.
    std::snprintf(text, sizeof(text), "%s%02d", kBusPrefix[bus], channel >= 0 ? channel + 1 : 0);
    std::uint8_t message[MCU_LCD_MESSAGE_MAX];
    const int n = MackieLcdMessage(extenderOffset_ != 0, kBusLabelPosition, text, 5, message);
    SendLong(message, n);
}

// ---------------------------------------------------------------------------------------------
// UpdateSurface: faders, value texts, V-Pot rings, LEDs and meters

ParamAddress CMidiRemote::StripCell(int s, int param, int query) const {
    ParamAddress a;
    a.Channel = strips_[static_cast<std::size_t>(s)].Channel;
    // The master addresses an output even while the surface shows inputs or playbacks; the row is
    // the current submix for all strips.
    a.Section = static_cast<std::uint8_t>(s == kMidiMasterStrip ? SECTION_OUTPUT : bus_);
    a.Kind = KIND_CROSSPOINT;
    a.Param = static_cast<std::int8_t>(param);
    a.Query = static_cast<std::int8_t>(query);
    a.Row = submix_;
    return a;
}

ParamAddress CMidiRemote::StripChannelParam(int s, int param) const {
    ParamAddress a;
    a.Channel = strips_[static_cast<std::size_t>(s)].Channel;
    a.Section = static_cast<std::uint8_t>(bus_);
    a.Kind = KIND_CHANNEL;
    a.Param = static_cast<std::int8_t>(param);
    return a;
}

ParamAddress CMidiRemote::MainCell() const {
    return StripCell(kMidiMasterStrip, XP_SLIDER);
}

float CMidiRemote::ReadParam(const ParamAddress& a, float fallback) const {
    float v = fallback;
    // The fallback is returned for any result but 1, whatever the call may have written to v.
    if (owner_->GetParam(&a, &v, clientId_) != 1) return fallback;
    return v;
}

void CMidiRemote::WriteParam(ParamAddress a, float value) {
    owner_->SetParamByAddress(&a, value, clientId_, 0);
}

void CMidiRemote::UpdateSurface(int level) {
    if (surfaceActive_ == 0 || owner_ == nullptr) return;
    const int forced = level > 1 ? 1 : 0;
    for (int s = 0; s <= kMidiMasterStrip; ++s)
        UpdateStrip(s, forced);
    UpdateGlobalLeds(forced);
    if (sendLevel_ != 0) UpdateMeters();
}

void CMidiRemote::UpdateStrip(int s, int forced) {
    Strip& strip = strips_[static_cast<std::size_t>(s)];
    // An empty strip gets its value text blanked, but its fader, ring and LEDs are left as they
    // were. The caller must not go on, as a channel of -1 is no valid address.
    if (strip.Channel < 0) {
        if (s < kMidiStrips && fullLcd_ != 0) SendLcdText(s, 1, "", forced);
        return;
    }
    const float v = ReadParam(StripCell(s, XP_SLIDER), MIDI_OFF_DB);
    // Comparing in fader positions, not dB, keeps changes too small to move the motor off the
    // wire.
    const int p = DbToMidiFader(v);
    if (p != strip.FaderApplied || forced != 0) SendShort(MackieFaderMessage(s, p));
    // Both positions follow, so the echo is never taken for a move.
    strip.FaderApplied = strip.FaderReceived = p;
    // The master has no display cell, ring or strip LEDs, so only its fader is updated.
    if (s == kMidiMasterStrip) return;
    if (fullLcd_ != 0) {
        char text[16];
        if (v <= MIDI_FADER_FLOOR_DB)
            std::snprintf(text, sizeof(text), "-oo");
        else
            std::snprintf(text, sizeof(text), "%1.1f", static_cast<double>(std::min(v, 6.0f)));
        SendLcdText(s, 1, text, forced);
    }
    const float pan = ReadParam(StripCell(s, XP_PAN), 0.0f);
    const int q = RoundHalfAway(static_cast<double>(pan) * 100.3);
    if (q != strip.PanSent || forced != 0) {
        // Pan -1, 0 and 1 give ring positions 1, 6 and 11. The cast cuts off fractions, so 0.3
        // gives 7.5 and then 7. Clamping keeps the value in that range.
        const int ring = static_cast<int>(std::clamp(pan, -1.0f, 1.0f) * 5.0f + 6.0f);
        SendShort(MidiShort(MIDI_CONTROL_CHANGE, MCU_CC_VPOT_RING + s, ring));
        strip.PanSent = q;
    }
    UpdateStripLeds(s, forced);
}

// The strip's flags follow the model; each LED is sent when its state differs from the one last
// sent. A button pressed on the surface has toggled its flag already, so comparing with the flags
// alone would never light the LED of a press.
void CMidiRemote::UpdateStripLeds(int s, int forced) {
    Strip& strip = strips_[static_cast<std::size_t>(s)];
    const bool muted = ReadParam(StripChannelParam(s, CP_CHAN_MUTE), 0.0f) > 0.5f;
    SetLedFlag(s, STRIP_MUTE, muted);
    // A muted channel blinks while the global mute is off and lights steadily when it is on; solo
    // works the same way below.
    SetLedFlag(s, STRIP_MUTE_BLINK, muted && owner_->GetGlobalInt(GP_MUTE_GLOBAL) == 0);
    SendStripLed(s, MCU_NOTE_MUTE + s, STRIP_MUTE, STRIP_MUTE_BLINK, forced);

    const float soloValue = pflMode_ != 0 ? ReadParam(StripChannelParam(s, CP_PF_LISTEN), 0.0f)
                                          : ReadParam(StripCell(s, XP_GROUP_FLAGS, GB_SOLO), 0.0f);
    const bool solo = soloValue > 0.5f;
    SetLedFlag(s, STRIP_SOLO, solo);
    SetLedFlag(s, STRIP_SOLO_BLINK, solo && owner_->GetGlobalInt(GP_SOLO_GLOBAL) == 0);
    SendStripLed(s, MCU_NOTE_SOLO + s, STRIP_SOLO, STRIP_SOLO_BLINK, forced);

    SetLedFlag(s, STRIP_REC, RecLedOn(s));
    SendStripLed(s, MCU_NOTE_REC + s, STRIP_REC, 0, forced);

    SetLedFlag(s, STRIP_SELECT,
               ReadParam(StripCell(s, XP_GROUP_FLAGS, GB_FREE_FADER_GROUP), 0.0f) > 0.5f);
    SendStripLed(s, MCU_NOTE_SELECT + s, STRIP_SELECT, 0, forced);
    strip.FlagsOld = strip.FlagsNew;
}

void CMidiRemote::SendStripLed(int s, int note, int bit, int blinkBit, int forced) {
    Strip& strip = strips_[static_cast<std::size_t>(s)];
    const int mask = bit | blinkBit;
    // Only this LED's bits are looked at. For a mute that blinks, the state is 1 + 8 = 9, and the
    // blink bit wins over the steady one. Rec and select pass 0 as blink bit and so never blink.
    const int state = strip.FlagsNew & mask;
    if (state == (strip.LedsSent & mask) && forced == 0) return;
    SendButtonLed(note, (state & blinkBit) != 0 ? 2 : (state != 0 ? 1 : 0));
    strip.LedsSent = (strip.LedsSent & ~mask) | state;
}

// The rec LED marks the strip whose output is the current submix.
int CMidiRemote::RecLedOn(int s) const {
    if (bus_ != SECTION_OUTPUT && selSubmixInPb_ == 0) return 0;
    const Strip& strip = strips_[static_cast<std::size_t>(s)];
    const int c = strip.Channel;
    // A strip on channel 4 lights for submix 6, which is output 4.
    if (submix_ == c + 2) return 1;
    const int output = submix_ - 2;
    // Submix 0 and outputs the device lacks are ruled out before the output index is used for the
    // stereo query.
    if (submix_ < 2 || output >= owner_->OutputCount()) return 0;
    const bool outputStereo = owner_->IsStereo(output, SECTION_OUTPUT);
    // The right channel of a stereo output counts too: with output pair 4 and 5 and submix 6, a
    // strip on channel 5 lights if pairs are not merged, or if it is a mono strip and
    // selSubmixInPb_ is set.
    if (outputStereo && submix_ == c + 1 &&
        (stereoAsOne_ == 0 || (selSubmixInPb_ != 0 && strip.Stereo == 0)))
        return 1;
    // The reverse case: a stereo strip on 4 also stands for channel 5, so it lights for submix 7
    // when that output is mono.
    if (selSubmixInPb_ != 0 && stereoAsOne_ != 0 && strip.Stereo != 0 && !outputStereo &&
        submix_ == c + 3)
        return 1;
    return 0;
}

void CMidiRemote::UpdateGlobalLeds(int forced) {
    for (int i = 0; i < kMidiGlobalLeds; ++i) {
        const int on = owner_->GetGlobal(kGlobalLeds[i].Param) > 0.5f ? 1 : 0;
        int& last = globalLeds_[static_cast<std::size_t>(i)];
        if (on != last || forced != 0) SendButtonLed(kGlobalLeds[i].Note, on);
        last = on;
    }
}

void CMidiRemote::UpdateMeters() {
    // Each call serves two strips, so four calls cover all eight and the meters don't crowd the
    // MIDI line.
    meterCursor_ = meterCursor_ >= 6 ? 0 : meterCursor_ + 2;
    for (int s = meterCursor_; s < meterCursor_ + 2; ++s) {
        const Strip& strip = strips_[static_cast<std::size_t>(s)];
        if (strip.Channel < 0) continue;
        float dB = owner_->GetLevelDb(bus_, strip.Channel, peakHold_);
        // A stereo strip shows the louder of its two channels.
        if (strip.Stereo != 0)
            dB = std::max(dB, owner_->GetLevelDb(bus_, strip.Channel + 1, peakHold_));
        const int level = MackieMeterLevel(dB);
        // Nothing is sent for level 0; the meter gets no message to clear it.
        if (level < 1) continue;
        // Strip and level share one byte: strip 3 at level 10 gives 0x3A.
        SendShort(MidiShort(MIDI_CHANNEL_PRESSURE, (s << 4) | level, 0));
    }
}

// Returns the flag's new state, or 0 for the master and strips out of range. LedsSent is
// untouched, so the next update sees the difference.
int CMidiRemote::ToggleStripFlag(int strip, int bit) {
    if (strip < 0 || strip >= kMidiStrips) return 0;
    int& flags = strips_[static_cast<std::size_t>(strip)].FlagsNew;
    flags ^= bit;
    return (flags & bit) != 0 ? 1 : 0;
}

// Returns 1 only if the flag really changed; this sets the flag and sends nothing.
int CMidiRemote::SetLedFlag(int strip, int bit, int on) {
    if (strip < 0 || strip >= kMidiStrips) return 0;
    int& flags = strips_[static_cast<std::size_t>(strip)].FlagsNew;
    const int before = flags;
    flags = on != 0 ? (flags | bit) : (flags & ~bit);
    return flags != before ? 1 : 0;
}
