/*
 * Handles the device side of a mixer window: it registers the view with the device model, formats
 * the window title and runs the right-mouse channel menu. The menu works in two steps. Building it
 * fills the text rows, sets the highest item offered and remembers the clicked channel and row
 * kind; executing an item then reads that remembered state, so a build must come first. A copy
 * item only stores its source in the object, and a later menu on another channel offers to paste
 * from it. Apart from the registration, lasting changes go straight to the device model.
 */
#include "views/view_function.h"

#include <algorithm>
#include <cstdio>

#include "base/preference_globals.h"
#include "base/text.h"
#include "device/card_io.h"
#include "device/device_type_info.h"
#include "ui/popup_menus.h"

namespace {

constexpr char kTitlePrefix[] = "Korvan Sonvista FX: ";
constexpr COLORREF kEmptyColour = RGB(36, 38, 44);

// "text" followed by name, cut to a menu row.
void SetRow(char (&row)[kTextRowChars], const char* text, const char* name) {
    // A missing name leaves the label alone, and a joined text longer than the row is cut, still
    // with its terminator.
    std::snprintf(row, sizeof(row), "%s%s", text, name != nullptr ? name : "");
}

void AppendToRow(char (&row)[kTextRowChars], const char* name) {
    char joined[kTextRowChars];
    // The join goes through a second buffer because snprintf must not read from the array it
    // writes to.
    std::snprintf(joined, sizeof(joined), "%s%s", row, name);
    sv::CopyText(row, joined);
}

}  // namespace

CSonvistaFunction::CSonvistaFunction() {
    menuRecord_.id = 0;
    sv::CopyText(menuRecord_.name, "Right Mouse Object");
    menuRecord_.type = CTL_TYPE_MENU;
    menuRecord_.value = -1;
    // The record points into this object's own rows, so anything that may outlive the object needs
    // its own rows as well as its own record.
    menuRecord_.textList = menuRows_;
    sv::CopyText(menuRows_[0], "Change Channel Layout");
}

CSonvistaFunction::~CSonvistaFunction() {
    *alive_ = false;
    if (registered_ != 0 && device_ != nullptr) device_->UnregisterClient(clientId_);
}

void CSonvistaFunction::AttachDevice(int, sv::FunctionHost* host, CDevSettings* device,
                                     const char* deviceName) {
    // Attached once; a second attach moves the registration along.
    if (registered_ != 0 && device_ != nullptr) device_->UnregisterClient(clientId_);
    // Cleared before the new attempt: if the device is null or its client table is full, neither
    // the destructor nor a later attach unregisters a client that was never registered.
    registered_ = 0;
    host_ = host;
    clientId_ = sv::ClientIdOf(host);
    device_ = device;
    sv::CopyText(deviceName_, deviceName);
    // A full client table leaves the view without change flags; it still works.
    if (device_ != nullptr && clientId_ != CLIENT_ID_NONE)
        registered_ = device_->RegisterClient(clientId_, clientValue_);
}

const char* CSonvistaFunction::MenuRow(int row) const {
    // Rows outside 0 to 5 read as empty text, so callers need no range check.
    return row >= 0 && row < kContextMenuRows ? menuRows_[row] : "";
}

void CSonvistaFunction::FormatWindowTitle(char* out) const {
    if (out == nullptr) return;
    const bool connected =
        device_ != nullptr && device_->IsPresent() != 0 && device_->IsLost() == 0;
    if (!connected) {
        std::snprintf(out, kWindowTitleSize, "%s%s - disconnected", kTitlePrefix, deviceName_);
    } else {
        // Clamped because the index goes straight into the rate table. A rate of 44100 prints as
        // "44.1k".
        const int index = std::clamp(device_->GetSampleRateIndex(0), 0, 8);
        std::snprintf(out, kWindowTitleSize, "%s%s - %2.1fk", kTitlePrefix, deviceName_,
                      sv::kSampleRates[index] * 0.001);
    }
    if (device_ == nullptr) return;
    char warning[kWindowTitleSize] = "";
    if (device_->GetWarningText(warning) == 0 || warning[0] == '\0') return;
    // The warning is added through a separate buffer, since out is both source and target. With a
    // long name the end of the warning is what gets cut.
    char joined[kWindowTitleSize];
    std::snprintf(joined, sizeof(joined), "%s - %s", out, warning);
    sv::CopyText(out, kWindowTitleSize, joined);
}

// ---- The channel menu

bool CSonvistaFunction::IsTalkOrListen(int channel) const {
    for (int global : {GP_TALK_CHANNEL, GP_LISTEN_CHANNEL}) {
        // A talk or listen global at or below -0.5 counts as unassigned and matches no channel.
        // The caller must have made sure that there is a device.
        if (device_->GetGlobal(global) > -0.5f && device_->GetGlobalInt(global) == channel)
            return true;
    }
    return false;
}

void CSonvistaFunction::ChannelName(int section, int channel, char (&out)[kTextRowChars]) {
    const ParamAddress a = MakeParamAddress(KIND_CHANNEL, section, channel, CP_NAME);
    // The callers pass uninitialised buffers, so a failed lookup has to leave an empty string
    // here.
    if (device_->GetChannelDisplayName(&a, out, kTextRowChars, 0) == 0) out[0] = '\0';
}

// Returns 0 both for a refused call and for a menu with nothing but the layout row; clickedRow_
// tells them apart, being -1 only after a refusal.
int CSonvistaFunction::BuildContextMenu(int x, int y, int channel, int row) {
    menuRecord_.x = x;
    menuRecord_.y = y;
    menuRecord_.value = -1;
    menuRecord_.max = 0;
    for (int r = 1; r < kContextMenuRows; ++r)
        menuRows_[r][0] = '\0';
    clickedRow_ = -1;
    if (device_ == nullptr || row < SECTION_INPUT || row > SECTION_OUTPUT || channel < 0 ||
        channel >= kMaxChannels)
        return 0;
    // A stereo pair is addressed by its even channel, so a click on channel 5 of a pair works on
    // channel 4. Copy sources are stored in this form too, which lets the builders compare them
    // directly.
    if (device_->IsStereo(channel, row)) channel &= ~1;
    // Set before the builders run, because both use it to choose the last item.
    noFx_ = g_DeviceTypeInfo.HasFx(device_->GetDeviceType()) != 0 ? 0 : 1;
    clickedRow_ = row;
    clickedChannel_ = channel;
    const int last =
        row == SECTION_OUTPUT ? BuildOutputMenu(channel) : BuildSourceMenu(channel, row);
    menuRecord_.max = last;
    return last;
}

int CSonvistaFunction::BuildSourceMenu(int channel, int row) {
    const bool input = row == SECTION_INPUT;
    char name[kTextRowChars];
    ChannelName(row, channel, name);
    SetRow(menuRows_[1], input ? "Clear Input Mix " : "Clear Playback Mix ", name);
    SetRow(menuRows_[2], input ? "Copy Input " : "Copy Playback ", name);
    // A talkback or listenback input is no mix source to paste from.
    if (copySourceChannel_ >= 0 && copySourceSection_ == SECTION_INPUT &&
        IsTalkOrListen(copySourceChannel_))
        copySourceChannel_ = -1;
    int last = 2;
    // Paste rows need a source other than the clicked channel itself. With one stored, the last
    // item is 4, or 3 on a device without effects.
    if (copySourceChannel_ >= 0 && !(copySourceChannel_ == channel && copySourceSection_ == row)) {
        const bool fromInput = copySourceSection_ == SECTION_INPUT;
        char source[kTextRowChars];
        ChannelName(copySourceSection_, copySourceChannel_, source);
        SetRow(menuRows_[3], fromInput ? "Paste Input Mix " : "Paste Playback Mix ", source);
        SetRow(menuRows_[4], fromInput ? "Paste Input FX " : "Paste Playback FX ", source);
        last = noFx_ != 0 ? 3 : 4;
    }
    // Talk and listen inputs keep only the layout item. Their other rows are filled, but the
    // maximum of 0 keeps them from being carried out.
    if (input && IsTalkOrListen(channel)) last = 0;
    return last;
}

int CSonvistaFunction::BuildOutputMenu(int output) {
    char name[kTextRowChars];
    ChannelName(SECTION_OUTPUT, output, name);
    SetRow(menuRows_[1], "Clear Submix ", name);
    SetRow(menuRows_[2], "Copy/Mirror Output ", name);
    SetRow(menuRows_[3], "Paste Submix from ", "");
    SetRow(menuRows_[4], "Paste FX from ", "");
    SetRow(menuRows_[5], "Mirror of Output ", "");
    clickedIsMirror_ = 0;
    int last = 2;
    // Starts at 0, which means no mirror. Otherwise the value is the mirrored output plus 2, so
    // 6.0 names output 4.
    float mirrorTo = 0.0f;
    const ParamAddress a = MakeParamAddress(KIND_CHANNEL, SECTION_OUTPUT, output, CP_MIRROR_TO);
    device_->GetParam(&a, &mirrorTo, CLIENT_ID_NONE);
    if (mirrorTo > 0.5f) {
        char mirrored[kTextRowChars];
        ChannelName(SECTION_OUTPUT, static_cast<int>(mirrorTo) - 2, mirrored);
        SetRow(menuRows_[2], "Remove Mirror ", mirrored);
        clickedIsMirror_ = 1;
    }
    if (copyOutput_ < 0 || copyOutput_ == output) return last;
    char source[kTextRowChars];
    ChannelName(SECTION_OUTPUT, copyOutput_, source);
    for (int r = 3; r <= 5; ++r)
        AppendToRow(menuRows_[r], source);
    last = 4;
    // The group is a list of output + 2 bytes ended by a zero. If it already holds the copied
    // output, no paste or mirror item is offered.
    const std::uint8_t* group = device_->GetMirrorGroup(output);
    bool holdsCopy = false;
    for (int i = 0; group != nullptr && i < kMaxChannels && group[i] != 0; ++i)
        holdsCopy = holdsCopy || group[i] - 2 == copyOutput_;
    if (group == nullptr)
        last = clickedIsMirror_ != 0 ? 4 : 5;
    else if (holdsCopy)
        last = 2;
    else
        last = noFx_ != 0 ? 3 : 4;
    // Without effects there is no FX to paste: the fifth item mirrors instead.
    if (last >= 4 && noFx_ != 0) {
        // Row 5's mirror text moves into row 4 and the menu ends there. ExecuteOutputCommand
        // follows the same rule: item 4 pastes effects only when noFx_ is 0.
        last = 4;
        sv::CopyText(menuRows_[4], menuRows_[5]);
    }
    return last;
}

void CSonvistaFunction::ShowContextMenu(HWND hwnd, int x, int y, int channel, int row) {
    BuildContextMenu(x, y, channel, row);
    // Tests the clicked row and not the returned item, since 0 is also a valid menu.
    if (clickedRow_ < 0) return;
    // The menu works on copies: the loop inside may delete this function with its window.
    char rows[kContextMenuRows][kTextRowChars];
    std::copy(&menuRows_[0][0], &menuRows_[0][0] + sizeof(rows), &rows[0][0]);
    ControlRecord record = menuRecord_;
    record.textList = rows;
    // A shared copy of the flag, held on the stack, stays readable after the object and its member
    // are gone.
    const std::shared_ptr<bool> alive = alive_;
    const int item = sv::PopupValueMenu(hwnd, record);
    if (!*alive) return;
    ExecuteContextCommand(item);
}

// The check against the record's maximum is what enforces the choices made while building, so the
// two item handlers don't repeat them.
void CSonvistaFunction::ExecuteContextCommand(int item) {
    if (device_ == nullptr || clickedRow_ < 0 || item < 0 ||
        item > static_cast<int>(menuRecord_.max))
        return;
    if (clickedRow_ == SECTION_OUTPUT)
        ExecuteOutputCommand(item);
    else
        ExecuteSourceCommand(item);
}

void CSonvistaFunction::ExecuteSourceCommand(int item) {
    const int channel = clickedChannel_;
    const int section = clickedRow_;
    if (item == 0) {
        if (host_ != nullptr) host_->OpenChannelLayout(section, channel);
        return;
    }
    if (item == 2) {
        copySourceChannel_ = channel;
        copySourceSection_ = section;
        return;
    }
    // Opening the layout and remembering a source change nothing in the model, so they come before
    // this check; clearing and pasting are blocked by it.
    if (g_DisableInputViews.load() != 0) return;
    if (item == 1) {
        // A negative source channel clears; the model takes only sections it knows.
        device_->CopySends(-1, section, channel, section);
    } else if (copySourceChannel_ >= 0) {
        if (item == 3)
            device_->CopySends(copySourceChannel_, copySourceSection_, channel, section);
        else if (item == 4)
            device_->CopyChannelFx(copySourceChannel_, copySourceSection_, channel, section);
    }
}

void CSonvistaFunction::SetMirrorTo(int output, float value) {
    // Not under this view's client id: every client, this one included, sees the change.
    const ParamAddress a = MakeParamAddress(KIND_CHANNEL, SECTION_OUTPUT, output, CP_MIRROR_TO);
    device_->SetParamByAddress(&a, value, CLIENT_ID_NONE, 0);
}

void CSonvistaFunction::ExecuteOutputCommand(int item) {
    const int output = clickedChannel_;
    if (item == 0) {
        if (host_ != nullptr) host_->OpenChannelLayout(SECTION_OUTPUT, output);
        return;
    }
    // Item 2 has two meanings, matching its label: copy on a plain output, remove the mirror on
    // one that is a mirror already.
    if (item == 2 && clickedIsMirror_ == 0) {
        copyOutput_ = output;
        return;
    }
    if (g_DisableInputViews.load() != 0) return;
    if (item == 1) {
        device_->CopySubmix(-1, output);
        return;
    }
    if (item == 2) {
        SetMirrorTo(output, 0.0f);
        SelectSubmix(output + 2, 1);
        return;
    }
    if (copyOutput_ < 0) return;
    if (item == 3) {
        device_->CopySubmix(copyOutput_, output);
        return;
    }
    if (item == 4 && noFx_ == 0) {
        device_->CopyChannelFx(copyOutput_, SECTION_OUTPUT, output, SECTION_OUTPUT);
        return;
    }
    // Item 5, and item 4 without effects: mirror the copied output.
    if (copyOutput_ == output) return;
    // Mirroring output 4 onto output 6 copies submix 4 to 6, stores 6.0 as the mirror value of
    // output 6 and selects crosspoint row 8.
    const int source = copyOutput_;
    device_->CopySubmix(source, output);
    SetMirrorTo(output, static_cast<float>(source + 2));
    SelectSubmix(output + 2, 1);
}

// ---- The empty function

int CEmptyFunction::Paint(sv::GfxSurface surface, int width, int height, int, BOOL, int) {
    // Fills the whole area on every call, partial or not; the 0 returned asks for no particular
    // client size.
    sv::GfxFillRect(surface, 0, 0, width, height, kEmptyColour);
    return 0;
}
