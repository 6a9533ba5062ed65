// The channel strip: its template, binding and placing, and how it reads the model.

#include "views/channel_strip.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/clock.h"
#include "base/text.h"
#include "device/device_type_info.h"
#include "model/dev_settings.h"
#include "ui/skin_table.h"
#include "views/strip_geometry.h"
#include "views/strip_layout.h"

using namespace sv;

namespace {

constexpr int kPanPointerColour = 0x3CB4FF;  // amber

// Channel parameters of the dynamics section the strip shows as gain reduction.
constexpr int kCompExGain = 41;
constexpr int kCompThreshold = 44;
constexpr int kCompRatio = 45;
constexpr int kExpThreshold = 46;
constexpr int kExpRatio = 47;

// Feature bits of a channel (device type tables).
constexpr int kFeatureEq = 0x100;
constexpr int kFeatureDynamics = 0x200;
constexpr int kFeatureCapAt0dB = 0x800000;

// No row has a place or size: Relayout supplies them. Limits such as the fader's 115 are starting
// values that Relayout and ApplyMeterLayout replace with those of the current zoom. The rows are
// not in id order, so code must address a control by its id and not by its index here.
constexpr ControlRecord kStripTemplate[CChannelStrip::kControlCount] = {
    {.id = 0, .name = "Channel Background", .type = CTL_TYPE_BACKGROUND},
    {.id = 1, .name = "Name Background", .type = CTL_TYPE_IMAGE},
    {.id = 2,
     .name = "Channel Name (user)",
     .type = CTL_TYPE_NAME,
     .max = 11,
     .flags = CTL_FLAG_PROPORTIONAL | CTL_FLAG_CENTRED | CTL_FLAG_TEXT_TRANSPARENT},
    {.id = 3, .name = "Pan/Balance Back", .type = CTL_TYPE_IMAGE},
    {.id = 4,
     .name = "Pan/Balance",
     .type = CTL_TYPE_KNOB,
     .min = -1,
     .max = 1,
     .step = 0.01,
     .aux = kPanPointerColour},
    {.id = 5, .name = "Pan/Bal. Value", .type = CTL_TYPE_LABEL, .flags = CTL_FLAG_CENTRED},
    {.id = 23, .name = "Mute", .type = CTL_TYPE_BUTTON_PAIR, .max = 1},
    {.id = 24, .name = "Solo", .type = CTL_TYPE_BUTTON_PAIR, .max = 1},
    {.id = 25, .name = "Cue", .type = CTL_TYPE_BUTTON_PAIR, .max = 1},
    {.id = 26, .name = "Play Channel", .type = CTL_TYPE_BUTTON_TOGGLE, .max = 1},
    {.id = 27, .name = "Record", .type = CTL_TYPE_BUTTON_TOGGLE, .max = 1},
    {.id = 28, .name = "PFL enable", .type = CTL_TYPE_BUTTON_TOGGLE, .max = 1},
    {.id = 6, .name = "Level Text Left", .type = CTL_TYPE_LABEL, .flags = CTL_FLAG_CENTRED},
    {.id = 7, .name = "Level Text Right", .type = CTL_TYPE_LABEL, .flags = CTL_FLAG_CENTRED},
    {.id = 12,
     .name = "Level Bar Left",
     .type = CTL_TYPE_METER,
     .max = 119,
     .step = 3,
     .lastDrawn = -1},
    {.id = 13,
     .name = "Level Hold Left",
     .type = CTL_TYPE_METER_HOLD,
     .max = 119,
     .step = 2,
     .lastDrawn = -1},
    {.id = 14,
     .name = "Level Bar Right",
     .type = CTL_TYPE_METER,
     .max = 119,
     .step = 3,
     .lastDrawn = -1},
    {.id = 15,
     .name = "Level Hold Right",
     .type = CTL_TYPE_METER_HOLD,
     .max = 119,
     .step = 2,
     .lastDrawn = -1},
    {.id = 16,
     .name = "OVR LED Left",
     .type = CTL_TYPE_LED,
     .max = 1,
     .flags = CTL_FLAG_IMAGES_SIDEWAYS},
    {.id = 17,
     .name = "OVR LED Right",
     .type = CTL_TYPE_LED,
     .max = 1,
     .flags = CTL_FLAG_IMAGES_SIDEWAYS},
    {.id = 18,
     .name = "GainRed Bar Left",
     .type = CTL_TYPE_GAIN_REDUCTION,
     .max = 127,
     .def = 103,
     .step = 1,
     .flags = CTL_FLAG_HIDDEN,
     .lastDrawn = -1},
    {.id = 19,
     .name = "GainRed Bar Right",
     .type = CTL_TYPE_GAIN_REDUCTION,
     .max = 127,
     .def = 103,
     .step = 1,
     .flags = CTL_FLAG_HIDDEN,
     .lastDrawn = -1},
    {.id = 22, .name = "All Submixes", .type = CTL_TYPE_BUTTON_PAIR, .max = 1},
    {.id = 9, .name = "Fader", .type = CTL_TYPE_FADER, .max = 115, .step = 1, .aux = 22},
    {.id = 10, .name = "Fader Value Back", .type = CTL_TYPE_IMAGE},
    {.id = 11,
     .name = "Fader Value",
     .type = CTL_TYPE_GAIN_TEXT,
     .min = -65,
     .max = 6,
     .step = 0.1,
     .decimals = 1,
     .flags = CTL_FLAG_CENTRED},
    {.id = 20, .name = "Routing Background", .type = CTL_TYPE_IMAGE},
    {.id = 21,
     .name = "Routing destination",
     .type = CTL_TYPE_MENU,
     .flags = CTL_FLAG_CENTRED | CTL_FLAG_MENU_MARKS},
    {.id = 29,
     .name = "Reverb Return Gauge",
     .type = CTL_TYPE_METER,
     .max = 40,
     .step = 1,
     .lastDrawn = -1},
    {.id = 30, .name = "Reverb Return", .type = CTL_TYPE_FADER, .max = 38, .step = 1, .aux = 16},
    {.id = 32,
     .name = "Function Select Bar",
     .type = CTL_TYPE_BUTTON_SELECT,
     .max = 1,
     .flags = CTL_FLAG_ALWAYS_ENABLED},
    {.id = 33,
     .name = "Function Select Bar",
     .type = CTL_TYPE_BUTTON_SELECT,
     .max = 1,
     .flags = CTL_FLAG_ALWAYS_ENABLED},
    {.id = 34,
     .name = "Function Select Bar",
     .type = CTL_TYPE_BUTTON_SELECT,
     .max = 1,
     .flags = CTL_FLAG_ALWAYS_ENABLED},
    {.id = 31,
     .name = "Function Select Bar",
     .type = CTL_TYPE_BUTTON,
     .max = 1,
     .flags = CTL_FLAG_ALWAYS_ENABLED},
};

// Replaces NaN and both infinities, so that later comparisons, clamps and roundings work on a real
// number.
float Finite(float v, float fallback) {
    return std::isfinite(v) ? v : fallback;
}

}  // namespace

// The controls are tied to the strip's own text buffers here. Later updates such as UpdateName
// only rewrite a buffer and set dirty flags, so the buffers must live as long as the list and stay
// where they are.
CChannelStrip::CChannelStrip() {
    Controls_.Init(kStripTemplate, kControlCount, kControlCount, Width_, 0);
    Controls_.SetTextList(kName, NameText_);
    Controls_.SetTextList(kPanValue, PanText_);
    Controls_.SetTextList(kLevelTextLeft, LevelTextLeft_);
    Controls_.SetTextList(kLevelTextRight, LevelTextRight_);
    Controls_.SetTextList(kRouting, RoutingRows_);
    Controls_.SetOrigin(-10000, -10000);
    BalanceRecord_.id = 0;
    CopyText(BalanceRecord_.name, "Balance Value");
    BalanceRecord_.type = CTL_TYPE_NAME;
    BalanceRecord_.w = 40;
    BalanceRecord_.h = 10;
    BalanceRecord_.max = 10;
    BalanceRecord_.textList = PanText_;
    FormatPan(0.0);
    // The last character of a routing row is not text but a mark, 'F' or a blank, so it must be
    // set even while the row is empty.
    for (int i = 0; i < kRoutingRowCount; ++i)
        RoutingRows_[i][kTextRowChars - 1] = ' ';
}

CChannelStrip::~CChannelStrip() = default;

// ---------------------------------------------------------------------------------------------
// Binding and placing

void CChannelStrip::Bind(CDevSettings* device, ClientId clientId) {
    // Binding the same device and client again changes nothing, so an open panel survives it. For
    // a new pair the panel is closed while the old device is still bound.
    if (device != Device_ || clientId != ClientId_) {
        // A menu or dialog that was open on this strip belongs to the old binding.
        live_.Renew();
        ClosePanel();
    }
    // Nothing is read from the new device here; Init or RefreshAll has to follow before the strip
    // shows its values.
    Device_ = device;
    ClientId_ = clientId;
}

// Finds the output this channel goes to by default, as the left channel of a pair. Clearing the
// lowest bit turns a mapped channel 5 into 4, and a negative mapping becomes 0. Callers add 2 to
// get the routing row.
int CChannelStrip::NaturalOutput() const {
    if (Device_ == nullptr) return 0;
    const int mapped = g_DeviceTypeInfo.MapStripChannel(Device_->GetDeviceType(),
                                                        Device_->GetConnectionVariant(), Channel_);
    return std::max(mapped, 0) & ~1;
}

// Without a device or a channel there are no feature bits, so the layout offers neither equaliser
// nor dynamics.
int CChannelStrip::ChannelFeatures() const {
    if (Device_ == nullptr || Channel_ < 0) return 0;
    return g_DeviceTypeInfo.GetChannelFeatures(Device_->GetDeviceType(), Row_, Channel_,
                                               Device_->GetConnectionVariant());
}

// Bind must come before this, since type, features and routing list are all read from the device.
// The order inside matters too: the routing list must exist before SetDestination looks up an
// entry in it, and Relayout must set the fader's range before levels are read into it.
void CChannelStrip::Init(int channel, int row, int mono, StripOwner* owner) {
    Channel_ = channel;
    Row_ = std::clamp(row, 0, 2);
    Mono_ = mono ? 1 : 0;
    Handler_ = owner;
    Width_ = strip::Geometry(Zoom_).fullWidth;
    const int type = Device_ != nullptr ? Device_->GetDeviceType() : 0;
    HasFx_ = g_DeviceTypeInfo.HasFx(type) ? 1 : 0;
    const int features = ChannelFeatures();
    HasDynamics_ = (features & kFeatureDynamics) != 0 ? 1 : 0;
    CapAt0dB_ = Row_ == SECTION_OUTPUT && (features & kFeatureCapAt0dB) != 0 ? 1 : 0;
    // A routing row is the output's index plus 2, so output 4 is row 6. Row 0 stands for the
    // strip's own cell, which is what outputs and "All Submixes" work on.
    FreeDestination_ = NaturalOutput() + 2;
    SubmixDestination_ = FreeDestination_;
    Destination_ = IsSource() ? FreeDestination_ : 0;
    if (IsSource()) BuildRoutingList();
    Relayout();
    if (IsSource()) SetDestination(-1, 0);
    RefreshAll(1);
}

// The same level lies on a different fader step at each zoom, so after the new layout the values
// are read again and converted anew, not just repainted.
void CChannelStrip::SetZoom(int zoom) {
    Zoom_ = std::clamp(zoom, 0, strip::kZooms - 1);
    Relayout();
    if (Panel_) Panel_->SetZoom(Zoom_);
    RefreshAll(1);
}

int CChannelStrip::GetHeight() const {
    return StripHeight(Zoom_, Row_);
}

// The arguments are kept because Relayout and OpenFunctionPanel repeat this call with them when
// the width or the panel changes. The result is nonzero if the strip or its open panel moved, was
// resized or was clipped differently.
int CChannelStrip::SetPosition(int x, int y, int rightLimit, int bottom, int clipLeft) {
    OriginX_ = x;
    OriginY_ = y;
    Bottom_ = bottom;
    ClipLeft_ = clipLeft;
    RightLimit_ = rightLimit;
    int changed = Controls_.SetSize(Width_, bottom - y);
    changed |= Controls_.SetClipRect(clipLeft, y, std::min(rightLimit, x + Width_ - 1), bottom);
    changed |= Controls_.SetOrigin(x, y);
    if (Panel_) {
        // The panel starts inside the strip's right edge by the overlap, and GetWidth subtracts
        // the same amount. With a strip of 60, an overlap of 2 and a panel of 200, the panel
        // starts at x + 58 and both together take 258.
        const int px = x + Width_ - strip::Geometry(Zoom_).panelOverlap;
        changed |= Panel_->SetPosition(px, y, rightLimit, bottom, clipLeft);
    }
    if (changed) SendMarksDirty_ = 1;
    return changed;
}

int CChannelStrip::GetWidth(int withoutPanel) const {
    // A hidden strip takes no room, so the caller can add up widths without testing for it.
    if (Hidden_) return 0;
    if (withoutPanel || !Panel_) return Width_;
    return Width_ + Panel_->GetWidth() - strip::Geometry(Zoom_).panelOverlap;
}

// Returns 1 only when the state really changed. Hiding drops the open panel, so a strip shown
// again comes back without one; showing marks everything for repainting, because its place may
// have held something else meanwhile.
int CChannelStrip::SetHidden(int hidden) {
    hidden = hidden ? 1 : 0;
    if (hidden == Hidden_) return 0;
    Hidden_ = hidden;
    if (Hidden_) {
        ClosePanel();
    } else {
        Controls_.InvalidateAll();
        SendMarksDirty_ = 1;
    }
    return 1;
}

void CChannelStrip::SetSelected(int selected) {
    selected = selected ? 1 : 0;
    if (selected == Selected_) return;
    Selected_ = selected;
    Relayout();
}

void CChannelStrip::SetRecorderMode(int on) {
    on = on ? 1 : 0;
    // Playback strips ignore the recorder mode, and the stored flag stays untouched for them.
    if (Row_ == SECTION_PLAYBACK || on == RecorderMode_) return;
    RecorderMode_ = on;
    RecorderRefresh_ = 0;
    Relayout();
    // Play and record states are read only in recorder mode, and mute and solo only outside it, so
    // the buttons just brought in by Relayout hold old values until this call.
    UpdateButtons();
}

void CChannelStrip::SetRemoteHighlight(int submix) {
    // Only whether a submix is given counts here: 0 and 7 both switch the highlight on, -1
    // switches it off.
    const int on = submix >= 0 ? 1 : 0;
    if (on == RemoteHighlight_) return;
    RemoteHighlight_ = on;
    Relayout();
}

void CChannelStrip::SetSpecialRole(int isTalkOrListen, int isListen, int isMainOutB,
                                   int isMainOut) {
    isTalkOrListen = isTalkOrListen ? 1 : 0;
    isListen = isListen ? 1 : 0;
    isMainOutB = isMainOutB ? 1 : 0;
    isMainOut = isMainOut ? 1 : 0;
    // Only a source can take the talk or listen role. If that role stays as it is, a change of the
    // listen flag alone is handled in the second branch and needs just a new layout.
    if (isTalkOrListen != IsTalkOrListen_ && IsSource()) {
        IsTalkOrListen_ = isTalkOrListen;
        IsListen_ = isListen;
        const std::uint32_t forced = CTL_FLAG_FORCE_OFF;
        for (int id : {kMute, kSolo, kPfl})
            Controls_.SetFlags(forced, IsTalkOrListen_, id);
        if (IsTalkOrListen_) {
            // Talk and listen work on their own cell; the talk strip shows "All Submixes" on.
            FreeDestination_ = Destination_ > 0 ? Destination_ : FreeDestination_;
            // The current row has to be saved in FreeDestination_ before this line, or leaving the
            // role could not restore it. For example, a strip on row 6 keeps 6 there, works on row
            // 0 while it is the talk channel, and returns to 6 afterwards.
            Destination_ = 0;
            Controls_.SetOn(kAllSubmixes, IsListen_ ? 0 : 1, 0);
        } else {
            Destination_ = FreeDestination_;
            Controls_.SetOn(kAllSubmixes, 0, 0);
        }
        // Relayout reads the "All Submixes" button and the role flags, so it comes after both are
        // set. UpdateFromModel then reads the levels of the cell the strip now works on.
        Relayout();
        UpdateFromModel();
    } else if (isListen != IsListen_) {
        IsListen_ = isListen;
        Relayout();
    }
    if (isMainOutB != IsMainOutB_ || isMainOut != IsMainOut_) {
        IsMainOutB_ = isMainOutB;
        IsMainOut_ = isMainOut;
        ClosePanel();
        Relayout();
        UpdateButtons();
    }
}

// ---------------------------------------------------------------------------------------------
// Routing list and destinations

void CChannelStrip::SetRoutingList(const char (*rows)[kTextRowChars], const int* isStereo,
                                   const int* entryRows, int count) {
    // Copies the caller's arrays, which may be reused as soon as this returns. Too large a count
    // is cut to the entries the strip can hold, and null arrays give empty texts, mono entries or
    // row 0.
    count = std::clamp(count, 0, kRoutingEntries);
    for (int i = 0; i < kRoutingRowCount; ++i) {
        char* row = RoutingRows_[i];
        if (i < count && rows != nullptr) {
            // A row is a text of at most 28 characters and its mark: copied bounded, so a row
            // without its terminator is cut rather than read past.
            char text[kTextRowChars - 1] = {};
            std::memcpy(text, rows[i], sizeof text - 1);
            CopyText(row, kTextRowChars - 1, text);
            row[kTextRowChars - 1] = rows[i][kTextRowChars - 1] == 'F' ? 'F' : ' ';
        } else {
            // Rows past the count are wiped, so a shorter list leaves no texts of the longer one
            // behind.
            std::memset(row, 0, kTextRowChars);
            row[kTextRowChars - 1] = ' ';
        }
    }
    for (int i = 0; i < kRoutingEntries; ++i) {
        DestinationIsStereo_[i] = i < count && isStereo != nullptr ? (isStereo[i] ? 1 : 0) : 0;
        EntryRows_[i] = i < count && entryRows != nullptr ? entryRows[i] : 0;
    }
    DestinationCount_ = count;
    // The menu's value is an entry index, so four entries give a maximum of 3, and an empty list
    // gives 0 instead of -1.
    Controls_.SetMax(kRouting, std::max(count - 1, 0));
    Controls_.SetFlags(CTL_FLAG_DIRTY, 1, kRouting);
    // A destination that is no longer offered falls back to the first entry.
    if (IsSource() && count > 0 &&
        EntryOfRow(Destination_ > 0 ? Destination_ : FreeDestination_) < 0) {
        Controls_.SetValueClamped(Controls_.GetValue(kRouting), kRouting, 0);
        const int row = RowOfEntry(Controls_.GetIntValue(kRouting));
        // A strip working on its own cell keeps Destination_ at 0; only the row it will return to
        // is replaced.
        if (Destination_ > 0) Destination_ = row;
        FreeDestination_ = row;
    }
    SendMarksDirty_ = 1;
}

// Lists the outputs that exist at the current sample rate as routing destinations. The static
// arrays are scratch space shared by all strips, which works because SetRoutingList copies them
// and because this runs on one thread.
void CChannelStrip::BuildRoutingList() {
    static char rows[kRoutingEntries][kTextRowChars];
    static int stereo[kRoutingEntries];
    static int entryRows[kRoutingEntries];
    int n = 0;
    if (Device_ != nullptr) {
        const int type = Device_->GetDeviceType();
        const int rate = Device_->GetSampleRateIndex(0);
        const int outputs = std::min(Device_->OutputCount(), kMaxChannels);
        // A stereo pair makes one entry and is stepped over as two channels, even if it does not
        // exist at this rate. With outputs 0 and 1 paired and 2 and 3 mono, the entries get rows
        // 2, 4 and 5.
        for (int o = 0; o < outputs && n < kRoutingEntries;) {
            const int pair = Device_->IsStereo(o, SECTION_OUTPUT) ? 1 : 0;
            const int exists = g_DeviceTypeInfo.ChannelExists(type, SECTION_OUTPUT, rate, o);
            if (exists) {
                char name[64] = {};
                const ParamAddress a = MakeParamAddress(KIND_CHANNEL, SECTION_OUTPUT, o, CP_NAME);
                Device_->GetChannelDisplayName(&a, name, sizeof name, 0);
                // The channel's own name comes first, then the label from the device type table,
                // and last a number counted from 1, so output 2 becomes "Out 3". No entry is left
                // without a text.
                if (name[0] == '\0') {
                    if (pair) {
                        g_DeviceTypeInfo.GetPairLabel(type, SECTION_OUTPUT, rate, o, name, 0);
                    } else {
                        g_DeviceTypeInfo.GetChannelLabel(type, SECTION_OUTPUT, rate, o, name, 0);
                    }
                }
                if (name[0] == '\0') std::snprintf(name, sizeof name, "Out %d", o + 1);
                std::memset(rows[n], 0, kTextRowChars);
                CopyText(rows[n], kTextRowChars - 1, name);
                rows[n][kTextRowChars - 1] = ' ';
                stereo[n] = pair;
                entryRows[n] = o + 2;
                ++n;
            }
            o += pair ? 2 : 1;
        }
    }
    // Without a device n is still 0, and this call empties the list.
    SetRoutingList(rows, stereo, entryRows, n);
    UpdateRoutingMarks();
}

// Both halves of a stereo destination find the same entry: if row 6 is stereo, 6 and 7 give its
// index. RowOfEntry gives back the left row, so going there and back turns 7 into 6. A row that is
// not offered gives -1.
int CChannelStrip::EntryOfRow(int row) const {
    for (int i = 0; i < DestinationCount_; ++i) {
        if (EntryRows_[i] == row || (DestinationIsStereo_[i] && EntryRows_[i] + 1 == row)) return i;
    }
    return -1;
}

int CChannelStrip::RowOfEntry(int entry) const {
    // An index outside the list means the row the strip would use in free routing, so callers need
    // no check of their own.
    if (entry < 0 || entry >= DestinationCount_) return FreeDestination_;
    return EntryRows_[entry];
}

const char* CChannelStrip::RoutingRow(int entry) const {
    return entry >= 0 && entry < kRoutingRowCount ? RoutingRows_[entry] : nullptr;
}

int CChannelStrip::SendPosition(int entry) const {
    return entry >= 0 && entry < kRoutingEntries ? SendPositions_[entry] : 0;
}

// Chooses which cell of the matrix the strip shows. A row of 0 or more is also remembered as the
// submix destination; a negative row shows the free destination. With toOwnCell the strip works on
// its own cell while the menu still shows the row. Outputs and the listen strip ignore the call.
void CChannelStrip::SetDestination(int row, int toOwnCell) {
    if (!IsSource() || IsListen_) return;
    const int forcedBefore = Controls_.TestFlags(kAllSubmixes, CTL_FLAG_FORCE_ON) ? 1 : 0;
    const int entryBefore = Controls_.GetIntValue(kRouting);
    const int destinationBefore = Destination_;
    Controls_.SetFlags(CTL_FLAG_FORCE_ON, toOwnCell ? 1 : 0, kAllSubmixes);
    const int shown = row < 0 ? FreeDestination_ : row;
    if (row >= 0) SubmixDestination_ = row;
    const int entry = EntryOfRow(shown);
    // A row missing from the menu leaves the menu's entry as it was.
    if (entry >= 0) Controls_.SetValue(entry, kRouting, 0, 0);
    // With "All Submixes" on, the fader works on cell 0, whichever row the menu shows.
    Destination_ = Controls_.IsOn(kAllSubmixes) ? 0 : shown;
    if (toOwnCell) Destination_ = 0;
    // Runs even when the destination stayed the same, because the levels in the cell may have
    // changed. It must follow the assignment of Destination_, which CellAddress puts into every
    // crosspoint address.
    UpdateFromModel();
    // The view hands every strip its destination after each change of the model: a strip
    // whose destination stayed repaints only what the model changed.
    if (forcedBefore == (toOwnCell ? 1 : 0) && entryBefore == Controls_.GetIntValue(kRouting) &&
        destinationBefore == Destination_)
        return;
    Controls_.SetFlags(CTL_FLAG_DIRTY, 1, kRoutingBack);
    Controls_.SetFlags(CTL_FLAG_DIRTY, 1, kRouting);
    SendMarksDirty_ = 1;
}

void CChannelStrip::ResetFreeDestination() {
    // Only the remembered row changes here; the strip moves to it at the next SetDestination with
    // a negative row.
    FreeDestination_ = NaturalOutput() + 2;
}

// ---------------------------------------------------------------------------------------------
// State word

int CChannelStrip::GetStateWord() const {
    if (Hidden_) return 0;
    int word = 0x100;
    if (!IsNarrow()) word |= 0x80;
    if (Panel_ && PanelButton_ >= kSettingsButton) word |= PanelButton_;
    if (Controls_.IsOn(kAllSubmixes)) word |= 0x400;
    return word | (FreeDestination_ << 12);
}

// Applies a word as GetStateWord makes it, and also words with bit 0x200, which that method does
// not produce. A negative word is ignored. Mode 0 restores everything, other modes touch only
// width and panel, and mode 2 opens no panel. For 0x6180 in mode 0 the strip becomes wide, its
// panel closes and its free destination becomes row 6.
void CChannelStrip::ApplyStateWord(int word, int mode) {
    if (word < 0) return;
    const int low = word & 0x7F;
    if ((word & 0x100) != 0 || (word & 0x200) != 0) {
        // The button means narrow while bit 0x80 means wide, hence the reversed test. The layout
        // is redone only if SetOn reports a change.
        if (Controls_.SetOn(kNarrow, (word & 0x80) == 0 ? 1 : 0, 0)) Relayout();
    }
    if ((word & 0x100) != 0) {
        if (mode == 2) {
            // In mode 2 a wide strip keeps the panel it has, and a narrow one loses it.
            if (IsNarrow()) OpenFunctionPanel(0, 1);
        } else {
            OpenFunctionPanel(low, 1);
        }
    }
    if (word == 0x200) OpenFunctionPanel(0, 1);
    // Together with 0x200, bit 0x400 asks for the panel named in the low bits. A narrow strip
    // refuses to open one, but a low part of 0 still closes whatever is open.
    if ((word & 0x400) != 0 && (word & 0x200) != 0 && (low == 0 || !IsNarrow()))
        OpenFunctionPanel(low, 1);
    // Routing is restored only in mode 0 and only for inputs and playbacks, since outputs have no
    // destination.
    if (mode != 0 || !IsSource()) return;
    Controls_.SetOn(kAllSubmixes, (word & 0x400) != 0 ? 1 : 0, 1);
    int free = (word >> 12) & 0xFF;
    // Row 0 is the strip's own cell and cannot be a free destination, so an absent value becomes
    // row 2, the first output.
    if (free == 0) free = 2;
    // The word comes from a workspace file: a row this device's menu does not offer falls back
    // to the channel's natural output.
    if (EntryOfRow(free) < 0) free = NaturalOutput() + 2;
    FreeDestination_ = free;
    if (Handler_ != nullptr && Handler_->RoutingMode() == kRoutingFree && (word & 0x400) == 0)
        SetDestination(FreeDestination_, 0);
    // OnAllSubmixes runs last, when width, panel and destination are settled, and only if the
    // button was marked as changed above.
    if (Controls_.TakeChanged(kAllSubmixes, 1)) OnAllSubmixes();
}

// ---------------------------------------------------------------------------------------------
// Reading the model

ParamAddress CChannelStrip::CellAddress(int param, int query) const {
    // An output has one cell for its own level, so its row is fixed at 0. A source's address
    // follows Destination_, which makes the same read or write serve any submix.
    if (Row_ == SECTION_OUTPUT)
        return MakeParamAddress(KIND_CROSSPOINT, SECTION_OUTPUT, Channel_, param, 0, query);
    return MakeParamAddress(KIND_CROSSPOINT, Row_, Channel_, param, Destination_, query);
}

ParamAddress CChannelStrip::ChannelAddress(int param, int right) const {
    // A mono strip has no right channel, so asking for it gives the address of its only channel
    // rather than that of the next strip.
    return MakeParamAddress(KIND_CHANNEL, Row_, Channel_ + (right && !Mono_ ? 1 : 0), param);
}

float CChannelStrip::ReadParam(const ParamAddress& a, float fallback) {
    if (Device_ == nullptr) return fallback;
    float v = fallback;
    // Only a result of 1 counts as a value. Anything else, and a value that is not finite, gives
    // the fallback, so callers need not handle errors.
    if (Device_->GetParam(&a, &v, ClientId_) != 1) return fallback;
    return Finite(v, fallback);
}

float CChannelStrip::ReadCell(int param, int query) {
    // A level that cannot be read must appear as off. A fallback of 0 would put the fader at 0 dB,
    // that is, full gain.
    return ReadParam(CellAddress(param, query), param == XP_SLIDER ? kGainOffDb : 0.0f);
}

float CChannelStrip::ReadChannel(int param, int right) {
    return ReadParam(ChannelAddress(param, right), 0.0f);
}

float CChannelStrip::ReadGlobal(int param) {
    return ReadParam(MakeParamAddress(KIND_GLOBAL, 0, 0, param), 0.0f);
}

int CChannelStrip::Write(const ParamAddress& a, float value) {
    if (Device_ == nullptr) return 0;
    // The time is noted before the write and whether or not the device accepts the value.
    LastChangeTime_ = TickCount();
    return Device_->SetParamByAddress(&a, value, ClientId_, 0);
}

int CChannelStrip::WriteChannel(int param, float value, int bothOfPair) {
    int done = Write(ChannelAddress(param, 0), value);
    // The right channel is written whether or not the left write succeeded, and the result is
    // nonzero if either did.
    if (bothOfPair && !Mono_) done |= Write(ChannelAddress(param, 1), value);
    return done;
}

// Brings fader, pan, sends and buttons in line with the cell that Destination_ selects. Values go
// into the list without being written back to the device.
void CChannelStrip::UpdateFromModel() {
    if (Device_ == nullptr || Channel_ < 0) return;
    float dB = ReadCell(XP_SLIDER);
    // Only the display is limited: a stored level of +3 dB shows as 0, and the model keeps its +3.
    if (CapAt0dB_) dB = std::min(dB, 0.0f);
    Controls_.SetValue(DbToFader(dB, 0, Zoom_), kFader, 0, 1);
    // The background is repainted along with a changed number, so that the old digits do not show
    // through. The pan value below is treated the same way.
    if (Controls_.SetValue(std::clamp(dB, kGainOffDb, 6.0f), kFaderValue, 0, 0))
        Controls_.SetFlags(CTL_FLAG_DIRTY, 1, kFaderValueBack);
    const double pan = std::clamp(static_cast<double>(ReadCell(XP_PAN)), -1.0, 1.0);
    if (Controls_.SetValue(pan, kPan, 0, 0)) {
        FormatPan(pan);
        for (int id : {kPanBack, kPan, kPanValue})
            Controls_.SetFlags(CTL_FLAG_DIRTY, 1, id);
    }
    if (IsSource()) {
        UpdateSendPositions();
        UpdateRoutingMarks();
    }
    UpdateButtons();
}

// Works out where each destination's send level is marked on the fader track. 0 means no mark, a
// positive value is the position plus 1, and a negative one belongs to the destination on show.
// With a fader maximum of 115, position 80 is stored as 81, or as -81 for the shown entry.
void CChannelStrip::UpdateSendPositions() {
    const int top = strip::Geometry(Zoom_).faderMax + 1;
    const int shownEntry = Controls_.GetIntValue(kRouting);
    for (int i = 0; i < kRoutingEntries; ++i) {
        std::int16_t v = 0;
        if (i < DestinationCount_) {
            const ParamAddress a =
                MakeParamAddress(KIND_CROSSPOINT, Row_, Channel_, XP_SLIDER, EntryRows_[i]);
            const float dB = ReadParam(a, kGainOffDb);
            // A send below the scale, or not a number, lies at the bottom: never off the track.
            const int p = static_cast<int>(std::lround(DbToFader(dB, 0, Zoom_)));
            if (i == shownEntry) {
                // The shown entry gets a mark even when its send is off; the others need a level
                // above -200 dB.
                v = static_cast<std::int16_t>(-std::clamp(p + 1, 1, top));
            } else if (dB > -200.0f) {
                v = static_cast<std::int16_t>(std::clamp(p + 1, 1, top));
            }
        }
        // The marks are repainted only if one of them moved, since this runs after each change of
        // the model.
        if (SendPositions_[i] != v) {
            SendPositions_[i] = v;
            SendMarksDirty_ = 1;
        }
    }
}

// Marks with 'F' each menu row this channel is routed to. The device fills a table indexed by
// routing row, not by menu entry, so every entry is looked up through its row.
void CChannelStrip::UpdateRoutingMarks() {
    if (Device_ == nullptr || !IsSource()) return;
    int perRow[kMaxChannels + 2] = {};
    Device_->GetRoutedOutputs(Channel_, Row_, perRow);
    int changed = 0;
    for (int i = 0; i < DestinationCount_; ++i) {
        const int row = EntryRows_[i];
        // The entry rows come from the caller of SetRoutingList, so the range test keeps an odd
        // row from reading outside the table.
        const char mark = row >= 0 && row < kMaxChannels + 2 && perRow[row] ? 'F' : ' ';
        if (RoutingRows_[i][kTextRowChars - 1] != mark) {
            RoutingRows_[i][kTextRowChars - 1] = mark;
            changed = 1;
        }
    }
    if (changed) Controls_.SetFlags(CTL_FLAG_DIRTY, 1, kRouting);
}

void CChannelStrip::UpdateGroupButton(int which) {
    // which 0 Mute, 1 Solo: the button's value, its second images and its group-member look.
    const int id = which == 0 ? kMute : kSolo;
    const int editBit = Handler_ != nullptr ? Handler_->GroupEditBit(which) : 0;
    const float a = ReadGlobal(which == 0 ? GP_MUTE_GLOBAL : GP_SOLO_GLOBAL);
    const float b = ReadCell(XP_GROUP_FLAGS, which == 0 ? GB_MUTE_STATE : GB_SOLO_STATE);
    const float c = ReadCell(XP_GROUP_FLAGS, which == 0 ? GB_ANY_MUTE_GROUP : GB_ANY_SOLO_GROUP);
    const float d = editBit != 0 ? ReadCell(XP_GROUP_FLAGS, editBit) : 0.0f;
    const float e = which == 0 ? ReadChannel(CP_CHAN_MUTE) : ReadCell(XP_GROUP_FLAGS, GB_SOLO);
    // Normally the button shows the channel's own mute or solo. While a group is being edited it
    // shows membership in that group instead. If a group state is set but the global switch is
    // off, it shows off: with e = 1, b = 1 and a = 0 the value is 0, and the second images tell
    // the states apart.
    int value = e > 0.5f;
    if (editBit != 0) {
        value = d > 0.5f;
    } else if (b > 0.5f && a < 0.5f) {
        value = 0;
    }
    Controls_.SetOn(id, value, 0);
    Controls_.SetFlags(CTL_FLAG_ALT_IMAGES, b > 0.5f || (a > 0.5f && e > 0.5f), id);
    // The group look needs membership in some group and a button that does not simply show the
    // channel's own state: it is off, a group is being edited, or the global switch holds the
    // state back.
    const int look = c > 0.5f && (e < 0.5f || editBit != 0 || (b > 0.5f && a < 0.5f)) ? 1 : 0;
    int& stored = which == 0 ? MuteGroupLook_ : SoloGroupLook_;
    if (look != stored) {
        // Stored before Relayout, which reads the field for its layout key. The comparison matters
        // as well: a new layout at every refresh would be wasted work.
        stored = look;
        Relayout();
    }
}

// Picks the one fader group whose number colours the fader knob, 0 for none. A group counts only
// if the channel belongs to it and the group is switched on. The lowest number wins unless another
// is being edited: in groups 2 and 4 the result is 2, but 4 while group 4 is edited.
void CChannelStrip::UpdateFaderGroupNumber() {
    int number = 0;
    if (ReadCell(XP_GROUP_FLAGS, GB_FADER_GROUP_STATE) > 0.5f) {
        const int edited = Handler_ != nullptr ? Handler_->GroupEditBit(2) : 0;
        for (int n = 1; n <= 5; ++n) {
            const int bit = GB_FADER_GROUP_1 - 1 + n;  // 5 is the free fader group
            const int global = n <= 4 ? GP_FADER_GROUP_1 + n - 1 : GP_FREE_FADER_GROUP;
            if (ReadCell(XP_GROUP_FLAGS, bit) < 0.5f || ReadGlobal(global) < 0.5f) continue;
            if (number == 0 || bit == edited) number = n;
        }
    }
    // The knob colour is the group number: its cap is drawn in the group's colour.
    Controls_.SetTextList(kFader,
                          reinterpret_cast<const void*>(static_cast<std::intptr_t>(number)));
}

void CChannelStrip::UpdateButtons() {
    if (Device_ == nullptr || Channel_ < 0) return;
    if (RecorderMode_) {
        // The sign carries a second state: 1 lights the button steadily, while -1 lights it and
        // makes it blink, hence the absolute value for the lamp.
        const float play = ReadChannel(CP_PLAY_CHANNEL);
        Controls_.SetOn(kPlay, std::fabs(play) > 0.5f, 0);
        Controls_.SetFlags(CTL_FLAG_BLINK, play < -0.5f, kPlay);
        const float rec = ReadChannel(CP_RECORD_ENABLE);
        // A value of 1 lights the button, and 2 lights it and makes it blink.
        Controls_.SetOn(kRecord, rec > 0.5f, 0);
        Controls_.SetFlags(CTL_FLAG_BLINK, rec > 1.5f, kRecord);
    } else {
        UpdateGroupButton(0);
        // In PFL mode the Solo button is replaced by the PFL button, which is read further down.
        if (IsSource() && ReadGlobal(GP_PFL_MODE) <= 0.5f) UpdateGroupButton(1);
    }
    if (Row_ == SECTION_OUTPUT) {
        // The strip with the main B role shows the link between the main outputs. Every other
        // output lights when it is the cued channel, and a negative cue value lights none of them.
        const int on = IsMainOutB_ ? ReadGlobal(GP_LINK_MAIN_AB) > 0.5f
                                   : Device_->GetGlobalInt(GP_CUE_CHANNEL) == Channel_ &&
                                         ReadGlobal(GP_CUE_CHANNEL) > -0.5f;
        Controls_.SetOn(kCue, on, 0);
    } else if (ReadGlobal(GP_PFL_MODE) > 0.5f) {
        Controls_.SetOn(kPfl, ReadChannel(CP_PF_LISTEN) > 0.5f, 0);
    }
    UpdateFaderGroupNumber();
}

void CChannelStrip::UpdateName() {
    if (Device_ == nullptr || Channel_ < 0) return;
    char name[kStripNameSize] = {};
    const int hardware = Handler_ != nullptr && Handler_->ShowsHardwareNames();
    // With hardware names switched on the user's name is not read at all, so the empty text falls
    // through to the device label, the same path a channel without a name takes.
    if (!hardware) {
        const ParamAddress a = MakeParamAddress(KIND_CHANNEL, Row_, Channel_, CP_NAME);
        Device_->GetChannelDisplayName(&a, name, sizeof name, 0);
    }
    if (name[0] == '\0') {
        const int type = Device_->GetDeviceType(), rate = Device_->GetSampleRateIndex(0);
        if (Mono_) {
            g_DeviceTypeInfo.GetChannelLabel(type, Row_, rate, Channel_, name, 0);
        } else {
            g_DeviceTypeInfo.GetPairLabel(type, Row_, rate, Channel_, name, 0);
        }
    }
    // Refreshes come often, so the name and its background are repainted only if the text differs.
    if (std::strcmp(name, NameText_) != 0) {
        CopyText(NameText_, name);
        Controls_.SetFlags(CTL_FLAG_DIRTY, 1, kNameBack);
        Controls_.SetFlags(CTL_FLAG_DIRTY, 1, kName);
    }
    const int controlRoom = Handler_ != nullptr && Handler_->InControlRoom(*this);
    // This is set on every call, not just with a new text, because role and control room
    // membership can change while the name stays the same.
    Controls_.SetFlags(CTL_FLAG_DISABLED, hardware || IsTalkOrListen_ || controlRoom, kName);
}

void CChannelStrip::UpdateFunctionButtons() {
    if (Device_ == nullptr || Channel_ < 0) return;
    const int pair = !Mono_;
    // The settings button lights if at least one of its switches is on: phase on either side, M/S
    // coding or loopback. The right phase and M/S coding are asked only for a pair, since a mono
    // strip would read its own channel again.
    const int phase = ReadChannel(CP_PHASE_INVERT) > 0.5f ||
                      (pair && ReadChannel(CP_PHASE_INVERT, 1) > 0.5f) ||
                      (pair && ReadChannel(CP_MS_CODING) > 0.5f) || ReadChannel(CP_LOOPBACK) > 0.5f;
    Controls_.SetFlags(CTL_FLAG_ALT_IMAGES, phase, kSettingsButton);
    const float lc = ReadChannel(CP_LC_ENABLE), eq = ReadChannel(CP_EQU_ENABLE);
    Controls_.SetFlags(CTL_FLAG_ALT_IMAGES, lc > 0.5f || eq > 0.5f, kEqButton);
    // An enable value of 1 lights the button; 2 lights it and makes it blink. The dynamics button
    // follows the same rule.
    Controls_.SetFlags(CTL_FLAG_BLINK, lc > 1.5f || eq > 1.5f, kEqButton);
    const float alv = ReadChannel(CP_ALV_ENABLE), comp = ReadChannel(CP_COMPEX_ENABLE);
    Controls_.SetFlags(CTL_FLAG_ALT_IMAGES, alv > 0.5f || comp > 0.5f, kDynButton);
    Controls_.SetFlags(CTL_FLAG_BLINK, alv > 1.5f || comp > 1.5f, kDynButton);
    // One of the three at 1 is enough to pass 0.5. CP_LC_ENABLE lights the equaliser button but is
    // left out of this sum.
    DspActive_ = alv + eq + comp > 0.5f ? 1 : 0;
}

// Reads everything the strip shows and keeps the dynamics settings as fields. Those are read
// before the meter layout at the end, which uses the active flags to decide whether the gain
// reduction bars go to rest. An unbound strip keeps what it shows.
void CChannelStrip::RefreshAll(int force) {
    if (Device_ == nullptr || Channel_ < 0) return;
    UpdateFunctionButtons();
    UpdateFromModel();
    UpdateName();
    if (HasFx_) {
        // Outputs show their reverb return and sources their reverb send, on the same fader and
        // gauge.
        const float dB = ReadChannel(Row_ == SECTION_OUTPUT ? CP_REV_RETURN : CP_REV_SEND);
        const double send = DbToSend(dB);
        Controls_.SetValue(send, kReverb, 0, 1);
        Controls_.SetValue(send, kReverbGauge, 0, 0);
    }
    if (HasDynamics_) {
        const float comp = ReadChannel(CP_COMPEX_ENABLE);
        // Only an enable value of 1 counts as working; the blinking value 2 does not.
        CompExActive_ = comp > 0.5f && comp < 1.5f;
        CompExGain_ = ReadChannel(kCompExGain);
        CompThreshold_ = ReadChannel(kCompThreshold);
        ExpThreshold_ = ReadChannel(kExpThreshold);
        const float ratio = ReadChannel(kCompRatio);
        // The slope is the reduction per dB above the threshold: a ratio of 4 gives 0.75, so 10 dB
        // over means 7.5 dB less. Ratios below 1, including the 0 of a failed read, give no
        // reduction and avoid a division by zero.
        CompSlope_ = ratio >= 1.0f ? 1.0f - 1.0f / ratio : 0.0f;
        ExpSlope_ = ReadChannel(kExpRatio) - 1.0f;
        const float alv = ReadChannel(CP_ALV_ENABLE);
        AlvActive_ = alv > 0.5f && alv < 1.5f;
    }
    if (Panel_) Panel_->UpdateFromModel(force);
    // In PFL mode the PFL button takes Solo's place.
    const int pfl = IsSource() && Device_->GetGlobal(GP_PFL_MODE) > 0.5f ? 1 : 0;
    // Relayout ends with ApplyMeterLayout itself, so the meters are set in both branches, and the
    // full layout is redone only when the PFL mode has switched.
    if (pfl != PflMode_) {
        Relayout();
    } else {
        ApplyMeterLayout();
    }
}

// ---------------------------------------------------------------------------------------------
// Layout

void CChannelStrip::Relayout() {
    // All the state the layout depends on is gathered in this key, and the same key gives the
    // strip's width. State that should move or swap a control has to be added here, and whatever
    // changes it must call Relayout.
    StripLayoutKey key;
    key.zoom = Zoom_;
    key.row = Row_;
    key.narrow = IsNarrow();
    key.mono = Mono_;
    key.twoBarMeters = TwoBarMeters_;
    key.selected = Selected_;
    key.hasFx = HasFx_;
    const int features = ChannelFeatures();
    key.hasEq = (features & kFeatureEq) != 0;
    key.hasDynamics = (features & kFeatureDynamics) != 0;
    key.talkOrListen = IsTalkOrListen_;
    key.listen = IsListen_;
    key.allSubmixesOn = Controls_.IsOn(kAllSubmixes);
    key.mainOutB = IsMainOutB_;
    key.recorder = RecorderMode_;
    key.pflMode = IsSource() && Device_ != nullptr && Device_->GetGlobal(GP_PFL_MODE) > 0.5f;
    // Remembered so that RefreshAll can tell when the mode differs from the one laid out.
    PflMode_ = key.pflMode;
    key.muteGroupLook = MuteGroupLook_;
    key.soloGroupLook = SoloGroupLook_;
    key.remoteHighlight = RemoteHighlight_;
    ControlLayout rows[kStripLayoutRows];
    const int n = MakeStripLayout(key, rows);
    Controls_.ApplyLayout(rows, n);
    const strip::ZoomGeometry& g = strip::Geometry(Zoom_);
    Controls_.SetFlags(CTL_FLAG_VERTICAL_TEXT, key.narrow, kName);
    // Ranges and knobs belong to the zoom. This sets the limits only; a caller that changes the
    // zoom must read the values again, as SetZoom does.
    Controls_.SetMax(kFader, g.faderMax);
    Controls_.SetTextColor(kFader, g.faderKnob);
    Controls_.SetMax(kReverb, g.reverbMax);
    Controls_.SetTextColor(kReverb, g.reverbKnob);
    // The bar segments grow with the zoom but stay at least 2 high.
    const int segment = std::max(2, strip::Scaled(Zoom_, 3));
    for (int id : {kLevelBarLeft, kLevelBarRight})
        Controls_.SetStep(id, segment);
    const int levelColour = Row_ != SECTION_OUTPUT ? 0
                            : Selected_            ? kLevelColourSelected
                                                   : kLevelColourUnselected;
    Controls_.SetTextColor(kLevelTextLeft, levelColour);
    Controls_.SetTextColor(kLevelTextRight, levelColour);
    const int width = StripWidth(key);
    if (width != Width_) {
        // The new width must be stored first, because SetPosition computes size, clip and panel
        // place from it. A strip still at -10000 has not been placed and has no arguments to
        // repeat.
        Width_ = width;
        SendMarksDirty_ = 1;
        if (OriginX_ > -10000) SetPosition(OriginX_, OriginY_, RightLimit_, Bottom_, ClipLeft_);
    }
    ApplyMeterLayout();
}

void CChannelStrip::ApplyMeterLayout() {
    const strip::ZoomGeometry& g = strip::Geometry(Zoom_);
    // With two bars per side each bar has its own, separate maximum, and the hold marks must use
    // the same one or they would leave the scale.
    const int barMax = TwoBarMeters_ ? g.barMaxTwo : g.barMax;
    for (int id : {kLevelBarLeft, kHoldLeft, kLevelBarRight, kHoldRight})
        Controls_.SetMax(id, barMax);
    for (int id : {kGainRedLeft, kGainRedRight}) {
        Controls_.SetMax(id, g.grMax);
        Controls_.SetDefault(id, g.grRest);
        // With no dynamics at work the bars are put one step below their rest position; otherwise
        // the present reading is left alone.
        if (!CompExActive_ && !AlvActive_) Controls_.SetValue(g.grRest - 1, id, 0, 0);
    }
}

// ---------------------------------------------------------------------------------------------
// For the pop-out panels

int CChannelStrip::GetPanelParam(ParamAddress* address, float* out, int rightChannel) {
    // The panel fills in kind and parameter, and the strip adds its channel and section to the
    // caller's own structure. Unlike ReadParam, the device's result and value are passed on
    // unfiltered, so the panel has to test the result.
    if (address == nullptr || out == nullptr || Device_ == nullptr) return 0;
    address->Channel = Channel_ + (rightChannel && !Mono_ ? 1 : 0);
    address->Section = static_cast<std::uint8_t>(Row_);
    return Device_->GetParam(address, out, ClientId_);
}

// Writes a panel's parameter and brings the strip in line with it. RefreshAll also updates the
// open panel, so a panel can be asked to read the model again while it is still inside its own
// write.
int CChannelStrip::SetPanelParam(ParamAddress* address, float value, int rightChannel) {
    if (address == nullptr || Device_ == nullptr) return 0;
    address->Channel = Channel_ + (rightChannel && !Mono_ ? 1 : 0);
    address->Section = static_cast<std::uint8_t>(Row_);
    const int done = Write(*address, value);
    const int p = address->Param;
    if (address->Kind == KIND_CHANNEL) {
        // These parameters feed values the strip keeps or shows, such as the reverb fader,
        // thresholds and slopes, so everything is read again. The range covers parameters 41 to
        // 47.
        if (p == CP_REV_RETURN || p == CP_REV_SEND || p == CP_ALV_ENABLE || p == CP_COMPEX_ENABLE ||
            (p >= kCompExGain && p <= kExpRatio))
            RefreshAll(1);
        if (p == CP_EQU_ENABLE || p == CP_ALV_ENABLE || p == CP_COMPEX_ENABLE)
            UpdateFunctionButtons();
    }
    return done;
}

int CChannelStrip::GetCapabilities() const {
    // Only inputs have these features; outputs and playbacks report none.
    if (Device_ == nullptr || Row_ != SECTION_INPUT) return 0;
    return Device_->GetAuxFeatures(SECTION_INPUT, Channel_);
}

void CChannelStrip::OnPresetButton(ListPlatform& platform, int x, int y, int id) {
    if (Handler_ != nullptr) Handler_->ShowPresetMenu(*this, platform, x, y, id);
}

int CChannelStrip::GetDeviceType() const {
    return Device_ != nullptr ? Device_->GetDeviceType() : 0;
}

int CChannelStrip::GetFirmwareVersion() const {
    return Device_ != nullptr ? Device_->GetFirmwareVersion() : 0;
}

// After this GetWidth gives the bare strip again. Nothing is placed here, so the caller sees to
// the strips beside it.
void CChannelStrip::ClosePanel() {
    Panel_.reset();
    PanelButton_ = 0;
    for (int id : {kSettingsButton, kEqButton, kDynButton})
        Controls_.SetOn(id, 0, 0);
}

// Swaps, opens or closes the panel of a function button. Pressing the button of the open panel
// closes it, unless force asks for a fresh one; an id of 0 just closes. The old panel is destroyed
// first, so two are never open on one strip.
void CChannelStrip::OpenFunctionPanel(int buttonId, int force) {
    for (int id : {kSettingsButton, kEqButton, kDynButton})
        Controls_.SetOn(id, 0, 0);
    // Taken before the reset below clears it, since the toggle test needs to know which panel was
    // open.
    const int wasOpen = PanelButton_;
    Panel_.reset();
    PanelButton_ = 0;
    if (buttonId >= kSettingsButton && buttonId <= kDynButton && !(buttonId == wasOpen && !force) &&
        Handler_ != nullptr) {
        const int features = ChannelFeatures();
        // A button whose feature the channel lacks leaves this at -1, and the strip ends up
        // without a panel. Settings come in two kinds, 0 for sources and 1 for outputs.
        int kind = -1;
        if (buttonId == kSettingsButton) kind = Row_ == SECTION_OUTPUT ? 1 : 0;
        if (buttonId == kEqButton && (features & kFeatureEq) != 0) kind = 2;
        if (buttonId == kDynButton && HasDynamics_) kind = 3;
        if (kind >= 0) Panel_ = Handler_->CreatePanel(kind);
        if (Panel_) {
            // Attach gives the panel its owner and zoom before SetPosition asks for its width. The
            // button is lit only once a panel really exists.
            Panel_->Attach(this, Zoom_);
            PanelButton_ = buttonId;
            Controls_.SetOn(buttonId, 1, 0);
            if (OriginX_ > -10000) SetPosition(OriginX_, OriginY_, RightLimit_, Bottom_, ClipLeft_);
        }
    }
    UpdateFunctionButtons();
}
