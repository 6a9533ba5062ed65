// The channel strip's input: its own press and double-click rules, the control list's rules for
// the rest, and the writes of every control the user changed.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/clock.h"
#include "base/preference_globals.h"
#include "base/text.h"
#include "model/dev_settings.h"
#include "views/channel_strip.h"
#include "views/strip_geometry.h"

using namespace sv;

namespace {

// Turns mouse messages into model writes. OnMouse first tries the strip's own rules for the
// control under the mouse, then hands the message to the control list and the open panel, and last
// has ApplyChangedControls send each control flagged as changed through ApplyControl. Destination_
// selects the crosspoint that fader, pan and group writes go to; on a source strip 0 means its own
// cell. Menus, dialogs and owner calls can destroy the strip, so a LiveToken taken beforehand
// tells whether members may still be used.
constexpr std::uintptr_t kMkControl = 0x0008;
constexpr std::uint32_t kShiftClickMs = 500;
// Shares one int with the control list's CTL_RESULT bits, so it must not overlap them.
constexpr int kResultModel = 8;

int Has(std::uintptr_t wParam, std::uintptr_t key) {
    return (wParam & key) != 0 ? 1 : 0;
}

}  // namespace

int CChannelStrip::OnMouse(StripPlatform& platform, unsigned msg, std::uintptr_t wParam,
                           std::intptr_t lParam) {
    if (Hidden_) return 0;
    const int id = Controls_.HitTest(msg, lParam);
    const ControlRecord* hit = id >= 0 ? Controls_.Find(id) : nullptr;
    // Gates the strip's own rules only; the control list gets the message whether or not the
    // control is enabled.
    const int enabled = hit != nullptr && IsControlEnabled(*hit);
    // Anything below may run a menu or dialog: the strip may be gone, or bound to another
    // device, when it returns.
    const LiveToken token = live_.Token();
    if (msg == kMsgLButtonDown) {
        LastPressedId_ = id;
        if (enabled) {
            // A result of 0 or more means the rule dealt with the press and the control list must
            // not see it; -1 passes it on.
            const int r = PressRule(platform, id, wParam);
            if (r >= 0) return r;
        }
    } else if (msg == kMsgLButtonDblClk && enabled && !Has(wParam, kMkControl) &&
               !Has(wParam, kMkShift)) {
        const int r = DoubleClickRule(platform, id);
        if (r >= 0) return r;
    } else if (msg == kMsgLButtonUp && Has(wParam, kMkShift) && ShiftPressTime_ != 0 &&
               TickCount() - ShiftPressTime_ <= kShiftClickMs) {
        // Cleared so that one Shift press toggles the group at most once.
        ShiftPressTime_ = 0;
        // PressRule let the Shift press through to the control list, so the list needs the
        // matching release too.
        Controls_.HandleMessageWith(platform, msg, wParam, lParam);
        if (!token.Alive()) return 0;
        ToggleSendGroupBit(GB_FREE_FADER_GROUP);
        return CTL_RESULT_REDRAW | kResultModel;
    }
    int result = Controls_.HandleMessageWith(platform, msg, wParam, lParam);
    if (!token.Alive()) return result;
    if (Panel_) {
        result |= Panel_->OnMouse(platform, msg, wParam, lParam);
        if (!token.Alive()) return result;
    }
    // The bit may have come from the panel. The walk then finds no flagged control of the strip
    // and the model bit is not added here.
    if ((result & CTL_RESULT_CHANGED) != 0 && ApplyChangedControls(platform))
        result |= kResultModel;
    return result;
}

// Returns result bits when the press is used up, or -1 to leave it to the control list. For the
// fader the order counts: Ctrl alone jumps, then an edited fader group takes the press, and only
// then does Shift start the timing of a Shift-click.
int CChannelStrip::PressRule(StripPlatform& platform, int id, std::uintptr_t wParam) {
    const int ctrl = Has(wParam, kMkControl), shift = Has(wParam, kMkShift);
    if (id == kFader) {
        if (ctrl && !shift) {
            JumpFader();
            return CTL_RESULT_REDRAW | kResultModel;
        }
        const int edited = Handler_ != nullptr ? Handler_->GroupEditBit(2) : 0;
        // Group flags belong to a routed crosspoint. A source strip on its own cell has none to
        // toggle, so the press goes on as a normal fader press.
        if (edited != 0 && (Destination_ > 0 || !IsSource())) {
            ToggleSendGroupBit(edited);
            return CTL_RESULT_REDRAW | kResultModel;
        }
        // 0 stands for no pending Shift press, so a clock reading of 0 is stored as 1.
        if (shift) ShiftPressTime_ = std::max<std::uint32_t>(TickCount(), 1);
        return -1;
    }
    if (id == kPan && (ctrl || shift)) {
        // Ctrl gives 0, Shift gives -1 and both together give 1.
        const double v = ctrl && shift ? 1.0 : shift ? -1.0 : 0.0;
        Controls_.SetValue(v, kPan, 1, 0);
        ApplyChangedControls(platform);
        return CTL_RESULT_REDRAW | kResultModel;
    }
    if (id == kPlay && RecorderMode_) {
        ChoosePlayChannel(platform);
        // Built from constants alone, because the strip may be gone when the dialog returns.
        return CTL_RESULT_REDRAW | kResultModel;
    }
    return -1;
}

// Has the same return contract as PressRule. OnMouse calls it only for enabled controls with
// neither Ctrl nor Shift held.
int CChannelStrip::DoubleClickRule(StripPlatform& platform, int id) {
    if (id == kFader) {
        const int edited = Handler_ != nullptr ? Handler_->GroupEditBit(2) : 0;
        if (g_DisableDbClickFader.load(std::memory_order_relaxed) != 0 || edited != 0) return -1;
        JumpFader();
        return CTL_RESULT_REDRAW | kResultModel;
    }
    if (id == kPan) {
        Controls_.SetValue(0.0, kPan, 1, 0);
        ApplyChangedControls(platform);
        return CTL_RESULT_REDRAW | kResultModel;
    }
    if (id == kPanValue) {
        TypedPan(platform);
        return CTL_RESULT_REDRAW | kResultModel;
    }
    return -1;
}

// Switches between 0 dB and the bottom: a fader at faderZero goes to 0, and one anywhere else goes
// to faderZero. The position is rounded first, so faderZero + 0.3 still counts as being at 0 dB.
// It writes at once through WriteFader instead of waiting for a changed flag.
void CChannelStrip::JumpFader() {
    const int zero = strip::Geometry(Zoom_).faderZero;
    const int at = static_cast<int>(std::lround(Controls_.GetValue(kFader)));
    Controls_.SetValue(at == zero ? 0.0 : zero, kFader, 0, 0);
    WriteFader();
}

void CChannelStrip::ToggleSendGroupBit(int groupBit) {
    if (Device_ == nullptr) return;
    const float on = ReadCell(XP_GROUP_FLAGS, groupBit);
    // Flags are read and written as floats, hence the 0.5 threshold: a reading of 1 writes 0, and
    // a reading of 0 writes 1.
    Write(CellAddress(XP_GROUP_FLAGS, groupBit), on > 0.5f ? 0.0f : 1.0f);
    UpdateFromModel();
}

void CChannelStrip::TypedPan(StripPlatform& platform) {
    // The dialog edits a copy of the balance record whose text is a local copy of PanText: the
    // strip may be gone when it returns.
    char text[kPanTextSize] = {};
    CopyText(text, PanText_);
    ControlRecord record = BalanceRecord_;
    record.textList = text;
    // Cleared so that the flag, if set afterwards, can only come from this dialog.
    record.flags &= ~CTL_FLAG_CHANGED;
    const LiveToken token = live_.Token();
    platform.RunInputDialog(kInputDialogName, record);
    if (!token.Alive() || (record.flags & CTL_FLAG_CHANGED) == 0) return;
    double value = 0.0;
    if (ReadTypedPan(text, &value)) {
        Controls_.SetValue(value, kPan, 1, 0);
        ApplyChangedControls(platform);
    } else {
        // Text that cannot be read as a pan leaves the pan alone, and PanText_ is made again from
        // the current value.
        FormatPan(Controls_.GetValue(kPan));
    }
    Controls_.SetFlags(CTL_FLAG_DIRTY, 1, kPanValue);
}

// The text is emptied before the range check, so a refused row still leaves a valid string. On a
// stereo strip entry 59 gives "59/60" and 60 is refused; on a mono strip 60 gives "60" and 61 is
// refused.
int FormatPlaybackChannelRow(int entry, int mono, char* out, std::size_t size) {
    if (out == nullptr || size == 0) return 0;
    out[0] = '\0';
    if (entry < 0 || entry >= PlaybackChannelRows(mono)) return 0;
    if (entry == 0) {
        CopyText(out, size, "OFF");
    } else if (mono) {
        std::snprintf(out, size, "%i", entry);
    } else {
        std::snprintf(out, size, "%i/%i", entry, entry + 1);
    }
    return 1;
}

void CChannelStrip::ChoosePlayChannel(StripPlatform& platform) {
    // Only the size of the stored number is used, so a reading of -5 opens the dialog on 5.
    const int current = static_cast<int>(std::fabs(ReadChannel(CP_PLAY_CHANNEL)));
    const LiveToken token = live_.Token();
    const int choice = platform.ChoosePlaybackChannel(current, Mono_, OriginX_ + 7, OriginY_ + 38);
    if (!token.Alive() || choice < 0 || choice == current) return;
    // A pair starts at 1..59, a mono channel is 1..60.
    if (choice >= PlaybackChannelRows(Mono_)) return;
    WriteChannel(CP_PLAY_CHANNEL, static_cast<float>(choice), 0);
    Controls_.SetOn(kPlay, choice > 0, 0);
}

// Returns 1 when at least one control was applied. Callers touch only locals after a 1 unless they
// know the strip is still there.
int CChannelStrip::ApplyChangedControls(StripPlatform& platform) {
    int wrote = 0;
    const LiveToken token = live_.Token();
    for (int slot = 0; slot < Controls_.GetCount(); ++slot) {
        if (!Controls_.IsChangedAt(slot)) continue;
        const int id = Controls_.GetIdAt(slot);
        // Taken before ApplyControl, which may set this control again or end with the strip
        // destroyed.
        Controls_.TakeChanged(id, 1);
        ApplyControl(platform, id);
        // The view's row commands may rebuild its strips.
        if (!token.Alive()) return 1;
        LastChangeTime_ = TickCount();
        wrote = 1;
    }
    return wrote;
}

// Sends the fader position to the model as decibels and brings the value text and send marks into
// line. JumpFader calls it directly; a drag reaches it through ApplyControl.
void CChannelStrip::WriteFader() {
    const strip::ZoomGeometry& g = strip::Geometry(Zoom_);
    double pos = Controls_.GetValue(kFader);
    // With the cap set, a position above faderZero is written as 0 dB.
    if (CapAt0dB_) pos = std::min(pos, static_cast<double>(g.faderZero));
    // On its own cell the strip has no off position, so the bottom gives a level there instead of
    // off.
    Write(CellAddress(XP_SLIDER), FaderToDb(pos, OnOwnCell(), Zoom_));
    if (Controls_.SetValue(FaderToDb(pos, 0, Zoom_), kFaderValue, 0, 0))
        Controls_.SetFlags(CTL_FLAG_DIRTY, 1, kFaderValueBack);
    if (IsSource()) UpdateSendPositions();
}

// The reverse of WriteFader: the typed level is written first and the fader is then moved to
// match.
void CChannelStrip::WriteGainText() {
    double v = Controls_.GetValue(kFaderValue);
    // Must come before the range test, because NaN compares false with kFaderBottomDb and would
    // reach the model.
    if (!std::isfinite(v)) v = kGainOffDb;
    if (v <= kFaderBottomDb && !OnOwnCell()) v = kGainOffDb;
    Write(CellAddress(XP_SLIDER), static_cast<float>(v));
    Controls_.SetValue(DbToFader(v, 0, Zoom_), kFader, 0, 0);
    if (IsSource()) UpdateSendPositions();
}

void CChannelStrip::OnRoutingPicked() {
    const int entry = Controls_.GetIntValue(kRouting);
    if (entry < 0 || entry >= DestinationCount_) {
        // Not a row of this menu (the list changed while it was open): keep the destination.
        const int shown = EntryOfRow(Destination_ > 0 ? Destination_ : FreeDestination_);
        Controls_.SetValue(std::max(shown, 0), kRouting, 0, 0);
        return;
    }
    // Menu entries and crosspoint rows are numbered differently; the destination members hold
    // rows.
    const int row = RowOfEntry(entry);
    const int free = Handler_ != nullptr && Handler_->RoutingMode() == kRoutingFree;
    if (free) {
        // Each routing mode remembers its own pick, which OnAllSubmixes brings back later.
        FreeDestination_ = row;
    } else {
        SubmixDestination_ = row;
    }
    // While all submixes are shown the pick is only remembered, and the strip stays on its own
    // cell.
    Destination_ = Controls_.IsOn(kAllSubmixes) ? 0 : row;
    if (Handler_ != nullptr) {
        const LiveToken token = live_.Token();
        Handler_->SelectSubmix(*this, row);
        if (!token.Alive()) return;
    }
    UpdateFromModel();
    SendMarksDirty_ = 1;
}

// In Submix mode with SubmixDestination_ 3, switching on sets Destination_ to 0 and switching off
// sets it back to 3. Destination_ is settled before the strip is laid out and read again.
void CChannelStrip::OnAllSubmixes() {
    if (Controls_.IsOn(kAllSubmixes)) {
        Destination_ = 0;
    } else {
        const int free = Handler_ != nullptr && Handler_->RoutingMode() == kRoutingFree;
        Destination_ = free ? FreeDestination_ : SubmixDestination_;
    }
    Relayout();
    UpdateFromModel();
    SendMarksDirty_ = 1;
}

// The click has already flipped the button, so its state is the one wanted. Mute writes the edited
// mute group's bit, or the channel mute when no group of any kind is edited; in other cases it
// writes nothing. Solo is switched back off while a mute or fader group is edited or when
// Destination_ is 0. UpdateButtons then refreshes the buttons.
void CChannelStrip::OnMuteOrSolo(int id) {
    const int on = Controls_.IsOn(id);
    const int muteEdit = Handler_ != nullptr ? Handler_->GroupEditBit(0) : 0;
    const int soloEdit = Handler_ != nullptr ? Handler_->GroupEditBit(1) : 0;
    const int faderEdit = Handler_ != nullptr ? Handler_->GroupEditBit(2) : 0;
    const int onSubmix = Destination_ > 0 || !IsSource();
    if (id == kMute) {
        if (muteEdit != 0 && onSubmix) Write(CellAddress(XP_GROUP_FLAGS, muteEdit), on);
        if (muteEdit == 0 && soloEdit == 0 && faderEdit == 0) WriteChannel(CP_CHAN_MUTE, on, 0);
    } else if (muteEdit != 0 || faderEdit != 0 || Destination_ == 0) {
        Controls_.SetOn(kSolo, 0, 0);
    } else {
        // The same crosspoint flags hold solo and the solo groups; the bit chosen tells them
        // apart.
        Write(CellAddress(XP_GROUP_FLAGS, soloEdit != 0 ? soloEdit : GB_SOLO), on);
    }
    UpdateButtons();
}

// Switch controls have already changed when this runs, so a value above 0.5 means just switched
// on.
void CChannelStrip::ApplyControl(StripPlatform& platform, int id) {
    const double value = Controls_.GetValue(id);
    switch (id) {
        case kName:
            if (Device_ != nullptr) {
                const ParamAddress a = ChannelAddress(CP_NAME);
                Device_->SetChannelName(&a, NameText_, ClientId_);
            }
            NameText_[0] = '\0';  // re-read, so the text shown is the one the model kept
            UpdateName();
            break;
        case kPan:
            Write(CellAddress(XP_PAN), static_cast<float>(value));
            FormatPan(value);
            Controls_.SetFlags(CTL_FLAG_DIRTY, 1, kPanBack);
            Controls_.SetFlags(CTL_FLAG_DIRTY, 1, kPanValue);
            if (Destination_ == 0) UpdateFromModel();
            break;
        case kFader: WriteFader(); break;
        case kFaderValue: WriteGainText(); break;
        case kRouting: OnRoutingPicked(); break;
        case kAllSubmixes: OnAllSubmixes(); break;
        case kMute:
        case kSolo: OnMuteOrSolo(id); break;
        case kCue:
            if (IsMainOutB_) {
                Write(MakeParamAddress(KIND_GLOBAL, 0, 0, GP_LINK_MAIN_AB), value > 0.5);
            } else {
                // One global holds the cued channel, so cueing another channel replaces it, and -1
                // means none.
                Write(MakeParamAddress(KIND_GLOBAL, 0, 0, GP_CUE_CHANNEL),
                      value > 0.5 ? static_cast<float>(Channel_) : -1.0f);
            }
            UpdateButtons();
            break;
        case kRecord:
            // The last argument writes both channels of a stereo pair.
            WriteChannel(CP_RECORD_ENABLE, static_cast<float>(value), 1);
            if (platform.CtrlDown() && Handler_ != nullptr)
                Handler_->RecordFromHere(*this, static_cast<float>(value));
            break;
        case kPfl: WriteChannel(CP_PF_LISTEN, static_cast<float>(value), 1); break;
        case kReverb:
            // Knob and gauge are separate controls showing one value.
            Controls_.SetValue(value, kReverbGauge, 0, 0);
            Write(ChannelAddress(Row_ == SECTION_OUTPUT ? CP_REV_RETURN : CP_REV_SEND),
                  SendToDb(value));
            if (Panel_) Panel_->UpdateFromModel(0);
            break;
        case kNarrow:
            if (platform.CtrlDown() && Handler_ != nullptr) {
                // The click is undone first, since the owner applies the state word to every strip
                // of the row, this one included.
                Controls_.SetOn(kNarrow, value > 0.5 ? 0 : 1, 0);
                Handler_->ApplyToRow(*this, value > 0.5 ? 0x200 : 0x280);
                break;
            }
            if (value > 0.5) OpenFunctionPanel(0, 1);
            Relayout();
            break;
        case kSettingsButton:
        case kEqButton:
        case kDynButton:
            if (platform.CtrlDown() && Handler_ != nullptr) {
                Controls_.SetOn(id, value > 0.5 ? 0 : 1, 0);
                // The button id fills the low bits, which are clear in 0x680: button 32 switched
                // on gives 0x6a0, and switching off sends 0x680 alone.
                Handler_->ApplyToRow(*this, value > 0.5 ? 0x680 | id : 0x680);
                break;
            }
            OpenFunctionPanel(id, 0);
            break;
        default: break;
    }
}
