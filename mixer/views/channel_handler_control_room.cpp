// The control room of the channel view: the outputs that serve as Main Out, Main Out B and
// Phones 1 to 4 move from the outputs row to the end of the outputs line, followed by a narrow
// panel of buttons (Dim, Recall, Mute FX, Speaker B, Mono, Talkback, Ext. Input) and the
// "Assign" menu that gives outputs their roles and chooses the cue destination.
//
// The roles live in the model's globals; the view only mirrors them, so an assignment made by
// another window or a remote moves the strips on the next poll that sees the change. The strips
// stay owned by their output slots: the control room refers to them by output number.

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/text.h"
#include "device/device_type_info.h"
#include "model/dev_settings.h"
#include "model/xml_settings_doc.h"
#include "ui/control_list_win32.h"
#include "ui/gfx.h"
#include "ui/gfx_math.h"
#include "ui/skin_table.h"
#include "views/channel_handler.h"

// Keeps a row of output strips and a button panel in step with role values stored in the device's
// globals. RebuildControlRoom resolves those values into CrOutput_, which painting, hit testing,
// mouse input and collapsing then read; a full RefreshControlRoom notices changed values and
// rebuilds. A click goes from ControlRoomInput through OnControlRoomList to OnControlRoomEvent,
// which writes to the device and then reads the button states back. AttachControlRoom has to build
// the menu before the first rebuild, because the rebuild looks outputs up in it. The places set by
// PlaceControlRoom decide which strips receive mouse messages.
static_assert(kOutputPairNameSize == kTextRowChars, "pair names are menu rows");

namespace {

using H = CChannelHandler;

constexpr int kCrControls = 9;
constexpr int kCrButtons = 8;
constexpr int kPanelHeight0 = 251;

// Holds one entry for each button row plus the background. The Assign range of -1 to 6 fits the
// seven-row menu; BuildAssignMenu narrows the maximum when the device has fewer phones rows.
constexpr ControlRecord kCrTemplate[kCrControls] = {
    {.id = H::kCrBackground,
     .name = "Control Room Background",
     .type = CTL_TYPE_BACKGROUND,
     .bitmap = sv::BMP_BACK_CONTROL_ROOM},
    {.id = H::kCrDim, .name = "Dim", .type = CTL_TYPE_BUTTON, .max = 1},
    {.id = H::kCrRecall, .name = "Recall", .type = CTL_TYPE_BUTTON, .max = 1},
    {.id = H::kCrSpeakerB, .name = "Speaker B", .type = CTL_TYPE_BUTTON_TOGGLE, .max = 1},
    {.id = H::kCrMono, .name = "Mono", .type = CTL_TYPE_BUTTON, .max = 1},
    {.id = H::kCrTalkback, .name = "Talkback", .type = CTL_TYPE_BUTTON, .max = 1},
    {.id = H::kCrExtInput, .name = "Ext. Input", .type = CTL_TYPE_BUTTON_TOGGLE, .max = 1},
    {.id = H::kCrMuteFx, .name = "Mute FX", .type = CTL_TYPE_BUTTON, .max = 1},
    {.id = H::kCrAssign,
     .name = "Assign",
     .type = CTL_TYPE_NESTED_MENU,
     .value = -1,
     .min = -1,
     .max = 6},
};

// The buttons from top to bottom, the column of the button bitmap each takes its colour from,
// and its caption (a short one where the long one does not fit the button).
struct CrButton {
    int id;
    int column;
    const char* caption;
    const char* shortCaption;
};
// The order here sets the vertical position, not the template order above; controls are matched by
// id, so the two tables may differ in order but need the same set of buttons.
constexpr CrButton kCrButtonRows[kCrButtons] = {
    {H::kCrDim, 1, "DIM", "DIM"},
    {H::kCrRecall, 4, "RECALL", "RCL"},
    {H::kCrMuteFx, 0, "MUTE FX", "M.FX"},
    {H::kCrSpeakerB, 2, "SPEAKER B", "SPK B"},
    {H::kCrMono, 3, "MONO", "MONO"},
    {H::kCrTalkback, 5, "TALKBACK", "TALK"},
    {H::kCrExtInput, 2, "EXT. INPUT", "EXT"},
    {H::kCrAssign, 3, "ASSIGN", "ASGN"},
};

// The role globals in the order of the control-room slots: Phones 1-4, Main Out B, Main Out.
constexpr int kRoleGlobals[H::kCrRoles] = {GP_PHONES_1_CHAN,     GP_PHONES_1_CHAN + 1,
                                           GP_PHONES_1_CHAN + 2, GP_PHONES_1_CHAN + 3,
                                           GP_MAIN_B_CHANNEL,    GP_MAIN_CHANNEL};
constexpr int kRoleMainB = 4;
constexpr int kRoleMain = 5;
// An output already used as Main Out takes no other role, and Main Out B comes before phones.
constexpr int kRolePriority[H::kCrRoles] = {kRoleMain, kRoleMainB, 0, 1, 2, 3};

// The button bitmap's cells at a zoom: columns of about 34 x 27 pixels at 100 %, lit above unlit.
struct ButtonCells {
    double w = 34.0;
    double h = 27.0;
};
// Derives the cell size from the real bitmap, so a skin whose size is slightly off the nominal
// scale still divides evenly. A bitmap 275 wide at zoom 1 gives 275 / 45.9, rounded to 6 columns
// of about 45.83 pixels. The lower bound of 1 prevents a division by zero when the bitmap reports
// no size.
ButtonCells CellsOf(int zoom) {
    const double s = zoom == 0 ? 1.0 : zoom == 1 ? 1.35 : 2.0;
    const sv::SkinSize size = sv::SkinBitmapSize(sv::BMP_BUTTONS_CONTROL_ROOM, zoom);
    const int cols = std::max(1, static_cast<int>(std::lround(size.width / (34 * s))));
    const int rows = std::max(1, static_cast<int>(std::lround(size.height / (27 * s))));
    return {double(size.width) / cols, double(size.height) / rows};
}

int PanelHeight(int zoom) {
    return sv::ViewGeometry(zoom).outputLineHeight;
}

// Sums glyph advances in the font of the given record, so the result holds only for that record's
// font. The cast keeps characters above 127 from becoming negative glyph indexes.
int TextWidth(const ControlRecord& r, const char* text) {
    int w = 0;
    for (const char* p = text; *p != '\0'; ++p)
        w += sv::GfxGlyphAdvance(r, static_cast<unsigned char>(*p));
    return w;
}

// These types have two phones outputs, which makes the assign menu five rows: two mains, two
// phones and the cue row.
bool IsFiveRowType(int type) {
    return type == 5 || type == 27;
}

// For the four types listed the Main Out submenu starts directly with the first pair, which shifts
// its item numbers by one against the other submenus.
bool MainOutOffersNone(int type) {
    return type != 4 && type != 6 && type != 8 && type != 10;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Binding and the assign menu

void CChannelHandler::AttachControlRoom() {
    if (ControlRoom_.GetCount() == 0) {
        ControlRoom_.Init(kCrTemplate, sv::ViewGeometry(0).controlRoomPanelWidth, kPanelHeight0);
        // The list is bound once to the AssignRows_ storage; BuildAssignMenu later refills the
        // same array in place.
        ControlRoom_.SetTextList(kCrAssign, AssignRows_);
    }
    if (device_ == nullptr) return;
    ControlRoom_.SetFlags(CTL_FLAG_HIDDEN, noFx_, kCrMuteFx);
    // No real zoom equals -1, so this defeats the early return in ApplyControlRoomLayout and
    // forces a fresh layout.
    CrZoom_ = -1;
    ApplyControlRoomLayout();
    BuildAssignMenu();
    RebuildControlRoom();
    RefreshControlRoom(0);
}

// Fills the nested menu for the current device and sample rate. It clears each row's current item,
// so a caller has to run RebuildControlRoom afterwards to mark the assigned outputs again.
void CChannelHandler::BuildAssignMenu() {
    if (device_ == nullptr) return;
    const int rate = std::clamp(device_->GetSampleRateIndex(0), 0, 8);
    // RefreshControlRoom compares this with SampleRateIndex_ to learn that the pair list is out of
    // date.
    CrRate_ = SampleRateIndex_;
    sv::CopyText(AssignPairRows_[0], "None");
    // Pair names are written straight into the menu's text rows from row 1 on, behind the "None"
    // row, which is why the name size has to equal the row size. AssignPairIndex_ has no entry for
    // "None", so pair k sits in text row k + 1.
    AssignPairCount_ =
        g_DeviceTypeInfo.BuildOutputPairList(DeviceType_, AssignPairRows_ + 1, AssignPairIndex_,
                                             kAssignPairsMax, rate, device_->GetFirmwareVersion());
    AssignPairCount_ = std::clamp(AssignPairCount_, 0, kAssignPairsMax);
    MainOffersNone_ = MainOutOffersNone(DeviceType_) ? 1 : 0;
    const int phones = IsFiveRowType(DeviceType_) ? 2 : 4;
    AssignRowCount_ = 2 + phones + 1;
    // Clears the whole array, not just the rows in use, so a five-row device keeps no names or
    // submenu pointers from a seven-row one.
    for (NestedMenuRow& r : AssignRows_)
        r = NestedMenuRow{};
    sv::CopyText(AssignRows_[0].name, "Main Out");
    // Main Out shares the text rows of the other roles but starts at row 1 when "None" is not
    // offered. With 4 pairs it then has 4 items, otherwise 5.
    AssignRows_[0].subRows = AssignPairRows_[MainOffersNone_ ? 0 : 1];
    AssignRows_[0].subCount = AssignPairCount_ + MainOffersNone_;
    sv::CopyText(AssignRows_[1].name, "Main Out B");
    for (int p = 0; p < phones; ++p)
        std::snprintf(AssignRows_[2 + p].name, sizeof AssignRows_[2 + p].name, "Phones %i", p + 1);
    for (int row = 1; row < 2 + phones; ++row) {
        AssignRows_[row].subRows = AssignPairRows_[0];
        AssignRows_[row].subCount = AssignPairCount_ + 1;
    }
    const char* cue[5] = {"Main", "Phones 1", "Phones 2", "Phones 3", "Phones 4"};
    for (int i = 0; i < 5; ++i)
        sv::CopyText(CueRows_[i], cue[i]);
    NestedMenuRow& cueRow = AssignRows_[AssignRowCount_ - 1];
    sv::CopyText(cueRow.name, "Cue/PFL to");
    cueRow.subRows = CueRows_[0];
    cueRow.subCount = 1 + phones;
    ControlRoom_.SetMax(kCrAssign, AssignRowCount_ - 1);
    ControlRoom_.SetValue(-1, kCrAssign, 0, 0);
}

// Returns the output stored for a role, or -1 when it is unassigned, the role is out of range or
// there is no device. Globals are floats with -1 for "none", so the test at -0.5 separates -1 from
// output 0. This is the raw value; ControlRoomOutput gives the output after conflicts are
// resolved.
int CChannelHandler::RoleGlobal(int role) const {
    if (device_ == nullptr || role < 0 || role >= kCrRoles) return -1;
    const int g = kRoleGlobals[role];
    return device_->GetGlobal(g) > -0.5f ? device_->GetGlobalInt(g) : -1;
}

int CChannelHandler::ControlRoomOutput(int role) const {
    return role >= 0 && role < kCrRoles ? CrOutput_[role] : -1;
}

// Comparing the pointer with the slot's own strip gives 0 for another strip object that merely has
// the same channel number.
int CChannelHandler::InControlRoom(const CChannelStrip& strip) const {
    const int ch = strip.Channel();
    if (strip.Row() != SECTION_OUTPUT || ch < 0 || ch >= kStripSlots) return 0;
    const StripSlot& s = Slots_[SECTION_OUTPUT][ch];
    return s.InControlRoom && s.Strip.get() == &strip ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// Roles

void CChannelHandler::RebuildControlRoom() {
    if (device_ == nullptr) return;
    RebuildStrips();
    const int main = RoleGlobal(kRoleMain);
    // Main Out B counts only beside a Main Out on a different output; otherwise it is treated as
    // unassigned, whatever its global says.
    const int mainB = main >= 0 && RoleGlobal(kRoleMainB) != main ? RoleGlobal(kRoleMainB) : -1;
    int was[kStripSlots];
    for (int i = 0; i < kStripSlots; ++i) {
        StripSlot& s = Slots_[SECTION_OUTPUT][i];
        was[i] = s.InControlRoom;
        s.InControlRoom = 0;
        if (s.Strip) s.Strip->SetSpecialRole(0, 0, i == mainB, i == main);
    }
    for (int role = 0; role < kCrRoles; ++role) {
        CrOutput_[role] = -1;
        // The raw value is kept, not the resolved one. If a role that lost its output to another
        // were stored as -1, it would differ from RoleGlobal at every full refresh and cause a
        // rebuild each time.
        CrSeenGlobals_[role] = RoleGlobal(role);
    }
    for (int role : kRolePriority) {
        const int out = role == kRoleMainB ? mainB : RoleGlobal(role);
        if (out < 0 || out >= kStripSlots) continue;
        StripSlot& s = Slots_[SECTION_OUTPUT][out];
        // One strip, one place: a second role on the same output stays empty.
        if (!s.Strip || s.InControlRoom) continue;
        s.InControlRoom = 1;
        CrOutput_[role] = out;
    }
    // Runs after the roles are settled, and renames only strips that entered or left the control
    // room.
    for (int i = 0; i < kStripSlots; ++i) {
        StripSlot& s = Slots_[SECTION_OUTPUT][i];
        if (s.Strip && was[i] != s.InControlRoom) s.Strip->UpdateName();
    }

    // The menu shows every role's output as its default item.
    auto itemOf = [&](int out) {
        for (int k = 0; k < AssignPairCount_; ++k)
            if (2 * AssignPairIndex_[k] == out) return k;
        return -1;
    };
    if (AssignRowCount_ > 0) {
        const int k = itemOf(RoleGlobal(kRoleMain));
        // Without a "None" item the shift is 0, and an unlisted output falls back to the first
        // pair.
        AssignRows_[0].current = k >= 0 ? k + MainOffersNone_ : 0;
        AssignRows_[1].current = itemOf(RoleGlobal(kRoleMainB)) + 1;
        // The three rows subtracted are the two mains and the cue row: 7 rows give phones 0 to 3,
        // 5 rows give 0 and 1.
        for (int p = 0; p + 3 < AssignRowCount_; ++p)
            AssignRows_[2 + p].current = itemOf(RoleGlobal(p)) + 1;
        NestedMenuRow& cue = AssignRows_[AssignRowCount_ - 1];
        cue.current = std::clamp(device_->GetGlobalInt(GP_CUE_TO_CHANNEL), 0, cue.subCount - 1);
    }
    SelectSubmix(-2, 0);
}

// Collapsing hides the button panel but keeps the strips, which get a different state word. It
// works through CrOutput_, so the roles have to be resolved before the call.
void CChannelHandler::SetControlRoomCollapsed(int on) {
    CrCollapsed_ = on ? 1 : 0;
    for (int role = 0; role < kCrRoles; ++role) {
        const int out = CrOutput_[role];
        if (out < 0) continue;
        if (CChannelStrip* strip = Slots_[SECTION_OUTPUT][out].Strip.get())
            strip->ApplyStateWord(CrCollapsed_ ? 0x200 : 0x280, 0);
    }
    ShowControlRoomCollapsed();
}

// ---------------------------------------------------------------------------------------------
// Buttons and the assign menu

void CChannelHandler::SetGlobalParam(int param, float value) {
    if (device_ == nullptr) return;
    const ParamAddress a = MakeParamAddress(KIND_GLOBAL, 0, 0, param);
    device_->SetParamByAddress(&a, value, clientId_, 0);
}

// Copies the device's state into the buttons. With full set it also looks for a changed sample
// rate or role and rebuilds if needed. Recall is left out because it has no lasting state.
void CChannelHandler::RefreshControlRoom(int full) {
    if (device_ == nullptr) return;
    auto on = [&](int param) { return device_->GetGlobal(param) > 0.5f ? 1 : 0; };
    ControlRoom_.SetOn(kCrDim, on(GP_DIM_ENABLE), 0);
    ControlRoom_.SetOn(kCrMuteFx, on(GP_MUTE_FX), 0);
    ControlRoom_.SetOn(kCrMono, on(GP_MONO_MAIN_OUT), 0);
    ControlRoom_.SetOn(kCrTalkback, on(GP_TALKBACK), 0);
    ControlRoom_.SetFlags(CTL_FLAG_DIMMED, device_->GetGlobal(GP_MAIN_B_CHANNEL) < -0.5f,
                          kCrSpeakerB);
    ControlRoom_.SetOn(kCrSpeakerB, on(GP_SPEAKER_B_SELECT), 0);
    ControlRoom_.SetFlags(CTL_FLAG_DIMMED, device_->GetGlobal(GP_EXTERNAL_IN_CHAN) < -0.5f,
                          kCrExtInput);
    ControlRoom_.SetOn(kCrExtInput, on(GP_EXTERNAL_IN), 0);
    if (!full) return;
    int rebuild = 0;
    if (CrRate_ != SampleRateIndex_) {
        // The new menu has lost its current items, so a rebuild follows even when no role changed.
        BuildAssignMenu();
        rebuild = 1;
    }
    for (int role = 0; role < kCrRoles; ++role)
        if (RoleGlobal(role) != CrSeenGlobals_[role]) rebuild = 1;
    if (rebuild) {
        RebuildControlRoom();
    } else if (AssignRowCount_ > 0) {
        NestedMenuRow& cue = AssignRows_[AssignRowCount_ - 1];
        cue.current = std::clamp(device_->GetGlobalInt(GP_CUE_TO_CHANNEL), 0, cue.subCount - 1);
    }
}

// Sends each changed button to the device. The buttons are afterwards refreshed from the device,
// so they show what it holds, not what was clicked.
void CChannelHandler::OnControlRoomEvent() {
    if (device_ == nullptr) return;
    int any = 0;
    for (const CrButton& b : kCrButtonRows) {
        if (!ControlRoom_.TakeChanged(b.id, 1)) continue;
        any = 1;
        const float on = ControlRoom_.IsOn(b.id) ? 1.0f : 0.0f;
        switch (b.id) {
            case kCrDim: SetGlobalParam(GP_DIM_ENABLE, on); break;
            case kCrRecall:
                // Momentary: the level comes back and the button goes off again.
                device_->Recall(clientId_);
                ControlRoom_.SetOn(kCrRecall, 0, 0);
                break;
            case kCrMuteFx: SetGlobalParam(GP_MUTE_FX, on); break;
            case kCrSpeakerB: SetGlobalParam(GP_SPEAKER_B_SELECT, on); break;
            case kCrMono: SetGlobalParam(GP_MONO_MAIN_OUT, on); break;
            case kCrTalkback:
                // Talkback needs a talk or a listen channel to talk through.
                if (on > 0.5f && device_->GetGlobal(GP_TALK_CHANNEL) < -0.5f &&
                    device_->GetGlobal(GP_LISTEN_CHANNEL) < -0.5f) {
                    ControlRoom_.SetOn(kCrTalkback, 0, 0);
                    SetGlobalParam(GP_TALKBACK, 0.0f);
                } else {
                    SetGlobalParam(GP_TALKBACK, on);
                }
                break;
            case kCrExtInput: SetGlobalParam(GP_EXTERNAL_IN, on); break;
            case kCrAssign:
                OnAssign(ControlRoom_.GetIntValue(kCrAssign));
                // Back to -1, the value OnAssign ignores, so the menu holds no leftover choice.
                ControlRoom_.SetValue(-1, kCrAssign, 0, 0);
                break;
            default: break;
        }
        // Handling one button may end with the device gone, so this is checked before the next
        // button is looked at.
        if (device_ == nullptr) return;
    }
    if (!any) return;
    for (int row = 0; row < 3; ++row)
        for (StripSlot& s : Slots_[row])
            if (s.Strip) s.Strip->UpdateButtons();
    RefreshControlRoom(0);
}

// Applies a menu choice packed as row in the upper and item in the lower 16 bits. For example
// 0x20003 is row 2, item 3: Phones 1 gets the pair at list position 2, since item 0 is "None";
// with pair index 2 there, that is output 4.
void CChannelHandler::OnAssign(int value) {
    if (value < 0 || device_ == nullptr) return;
    const int row = value >> 16;
    const int item = value & 0xffff;
    if (row >= AssignRowCount_ || item >= AssignRows_[row].subCount) return;
    if (row == AssignRowCount_ - 1) {
        SetGlobalParam(GP_CUE_TO_CHANNEL, static_cast<float>(item));
        AssignRows_[row].current = item;
        return;
    }
    // Serves both as a yes/no test and as the number of items to skip before the first pair.
    const int offersNone = row != 0 || MainOffersNone_;
    int channel = -1;
    if (!(offersNone && item == 0)) {
        const int pair = item - offersNone;
        if (pair < 0 || pair >= AssignPairCount_) return;
        channel = 2 * AssignPairIndex_[pair];
    }
    // Relies on the role globals following one another in menu order: Main Out, Main Out B, then
    // Phones 1 to 4.
    const int param = GP_MAIN_CHANNEL + row;
    SetGlobalParam(param, static_cast<float>(channel));
    if (row == 0) {
        SetGlobalParam(GP_DIM_ENABLE, 0.0f);
        SetGlobalParam(GP_MUTE_FX, 0.0f);
    }
    SetGlobalParam(GP_CUE_CHANNEL, -1.0f);
    // An output holds one role: the later assignment wins, and the Main Out's output takes
    // no other role at all.
    const int main = RoleGlobal(kRoleMain);
    for (int g : {kRoleGlobals[kRoleMainB], kRoleGlobals[0], kRoleGlobals[1], kRoleGlobals[2],
                  kRoleGlobals[3]}) {
        if (device_->GetGlobal(g) < -0.5f) continue;
        const int holds = device_->GetGlobalInt(g);
        // The second half also applies to the role just assigned. With Main Out on output 0,
        // giving output 0 to Phones 2 writes it and then clears it again, whereas moving Main Out
        // to output 4 clears whichever phones held 4.
        if ((g != param && channel >= 0 && holds == channel) || (main >= 0 && holds == main))
            SetGlobalParam(g, -1.0f);
    }
    // Without a Main Out there is no Main Out B. "None" counts even where the model keeps a
    // Main Out it cannot leave unassigned.
    const int mainNone = main < 0 || (row == 0 && channel < 0);
    if ((row == 0 || row == 1) && mainNone) SetGlobalParam(GP_MAIN_B_CHANNEL, -1.0f);
    RebuildControlRoom();
}

// ---------------------------------------------------------------------------------------------
// Input

int CChannelHandler::OnControlRoomList(sv::ListPlatform& platform, unsigned msg,
                                       std::uintptr_t wParam, std::intptr_t lParam) {
    if (device_ == nullptr || CrCollapsed_ || ControlRoom_.GetCount() == 0) return 0;
    // The copy keeps the flag itself readable after the view has been destroyed; no member may be
    // touched before it is checked.
    const std::shared_ptr<bool> alive = viewAlive_;
    CDevSettings* const before = device_;
    const int r = ControlRoom_.HandleMessageWith(platform, msg, wParam, lParam);
    // The assign menu runs a modal loop: the view or its device may be gone when it returns.
    if (!*alive) return 1;
    Revalidate();
    if (device_ == nullptr || device_ != before) return 1;
    if ((r & CTL_RESULT_CHANGED) == 0) return r & CTL_RESULT_REDRAW;
    OnControlRoomEvent();
    return CTL_RESULT_REDRAW;
}

// Offers the message to the strips first and then to the panel. Strips off screen are skipped, and
// CrOutput_ and the slots are read anew on each turn because a strip's handler may change them.
int CChannelHandler::ControlRoomInput(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (device_ == nullptr) return 0;
    const std::shared_ptr<bool> alive = viewAlive_;
    int result = 0;
    for (int role = 0; role < kCrRoles; ++role) {
        const int out = CrOutput_[role];
        if (out < 0 || !Slots_[3][2 * role].OnScreen) continue;
        CChannelStrip* strip = Slots_[SECTION_OUTPUT][out].Strip.get();
        if (strip == nullptr) continue;
        result |= strip->OnMouse(hwnd, msg, wp, lp);
        if (!*alive) return 1;
        if (device_ == nullptr) return result;
    }
    sv::Win32ListPlatform platform(hwnd);
    result |= OnControlRoomList(platform, msg, wp, lp);
    return result;
}

// Returns the channel with the section in the upper 16 bits, or -1 outside the strips, which
// includes the button panel. RowRight_ is the last pixel inside, while RowBottom_ is the first one
// outside, hence the different comparisons.
int CChannelHandler::HitTestControlRoom(int x, int y) const {
    if (y < RowTop_[3] || y >= RowBottom_[3] || x < RowLeft_[3] || x > RowRight_[3]) return -1;
    for (int role = 0; role < kCrRoles; ++role) {
        const int out = CrOutput_[role];
        const StripSlot& place = Slots_[3][2 * role];
        if (out < 0 || !place.OnScreen) continue;
        const CChannelStrip* strip = Slots_[SECTION_OUTPUT][out].Strip.get();
        if (strip == nullptr || strip->IsHidden()) continue;
        if (x >= place.X && x < place.X + strip->GetWidth(1))
            return strip->Channel() | SECTION_OUTPUT << 16;
    }
    return -1;
}

// ---------------------------------------------------------------------------------------------
// Layout and painting

void CChannelHandler::ApplyControlRoomLayout() {
    const int zoom = Zoom_ < 0 ? 0 : Zoom_;
    if (zoom == CrZoom_) return;
    CrZoom_ = zoom;
    const int width = sv::ViewGeometry(zoom).controlRoomPanelWidth;
    const int height = PanelHeight(zoom);
    const double sx = double(width) / sv::ViewGeometry(0).controlRoomPanelWidth;
    const double sy = double(height) / kPanelHeight0;
    const ButtonCells cells = CellsOf(zoom);
    ControlLayout rows[kCrControls];
    rows[0] = ControlLayout{kCrBackground, sv::BMP_BACK_CONTROL_ROOM, 0, 0, 0, 0, width, height, 1};
    const int buttonH = std::max(1, static_cast<int>(cells.h) - 1);
    const int left = static_cast<int>(std::lround(4 * sx));
    for (int i = 0; i < kCrButtons; ++i) {
        // Drawn by the view (PaintControlRoomButtons) from the button bitmap, wider than a cell.
        rows[i + 1] = ControlLayout{kCrButtonRows[i].id,
                                    0,
                                    0,
                                    0,
                                    left,
                                    static_cast<int>(std::lround((6 + 30 * i) * sy)),
                                    width - 2 * left,
                                    buttonH,
                                    1};
    }
    ControlRoom_.ApplyLayout(rows, kCrControls);
    ControlRoom_.SetSize(width, height);
    ControlRoom_.SetFlags(CTL_FLAG_HIDDEN, noFx_, kCrMuteFx);
    ControlRoom_.InvalidateAll();
}

// Moves the width one step towards its target each call. Collapsing takes out only the panel's
// share, because the strips stay visible.
void CChannelHandler::AnimateControlRoomWidth() {
    const int zoom = Zoom_ < 0 ? 0 : Zoom_;
    const sv::ViewZoomGeometry& g = sv::ViewGeometry(zoom);
    int target = CrCollapsed_ ? 0 : g.controlRoomPanelWidth;
    for (int role = 0; role < kCrRoles; ++role) {
        const int out = CrOutput_[role];
        if (out < 0 || device_ == nullptr) continue;
        if (const CChannelStrip* strip = Slots_[SECTION_OUTPUT][out].Strip.get())
            target += strip->GetWidth(0);
    }
    CrWidth_ = sv::AnimateToward(CrWidth_, target, g.minAnimationStep);
}

// Lays the strips out from left to right in role order, then the panel, and paints what needs it.
// The control room sits against the right end of the line, and its left edge clips everything that
// is scrolled.
void CChannelHandler::PlaceControlRoom(sv::GfxSurface surface, int mode) {
    const int zoom = Zoom_ < 0 ? 0 : Zoom_;
    const sv::ViewZoomGeometry& g = sv::ViewGeometry(zoom);
    ApplyControlRoomLayout();
    const int top = RowTop_[SECTION_OUTPUT];
    const int bottom = RowBottom_[SECTION_OUTPUT];
    const int width = ControlRoomWidth();
    const int left = std::max(0, LineWidth_ - width);
    const int moved = RowTop_[3] != top || RowLeft_[3] != left || RowRight_[3] != LineWidth_ - 1;
    RowTop_[3] = top;
    RowBottom_[3] = bottom;
    RowLeft_[3] = left;
    RowRight_[3] = LineWidth_ - 1;
    // Only a control room wider than the line scrolls.
    const int overflow = std::max(0, width - LineWidth_);
    // Rounds up so the last partial step can be reached, and the offset is then capped. An
    // overflow of 50 with a unit of 20 allows position 3, which gives an offset of 50 instead of
    // 60.
    ScrollPos_[3] = std::clamp(ScrollPos_[3], 0, (overflow + g.scrollUnit - 1) / g.scrollUnit);
    RowOffset_[3] = std::min(overflow, ScrollPos_[3] * g.scrollUnit);

    const int main = CrOutput_[kRoleMain];
    const int mainB = CrOutput_[kRoleMainB];
    int x = left - RowOffset_[3];
    for (int role = 0; role < kCrRoles; ++role) {
        StripSlot& place = Slots_[3][2 * role];
        const int out = CrOutput_[role];
        CChannelStrip* strip = out >= 0 ? Slots_[SECTION_OUTPUT][out].Strip.get() : nullptr;
        if (strip == nullptr || strip->IsHidden()) {
            place.OnScreen = 0;
            continue;
        }
        // A strip made again for a mono/stereo change takes its role back.
        strip->SetSpecialRole(0, 0, out == mainB, out == main);
        const int w = strip->GetWidth(0);
        // Has to be worked out before X is overwritten, because it compares with the place of the
        // previous pass.
        place.Moved = place.X != x || moved;
        place.X = x;
        place.Extent = w;
        // Advanced before the visibility test, so a strip scrolled out of view still takes up its
        // width.
        x += w;
        if (place.X + w <= left || place.X >= LineWidth_) {
            place.OnScreen = 0;
            continue;
        }
        // A strip made again for a mono/stereo change arrives from nowhere: all of it is drawn.
        const int placed = strip->SetPosition(place.X, top, LineWidth_ - 1, bottom - 1, left);
        // OnScreen still holds the previous pass's value here, so a strip that scrolls back into
        // view is drawn in full.
        const int all = place.Moved || placed || !place.OnScreen || mode >= 2;
        if (strip->Paint(surface, all, 0) != 0 || all) ++DrawnItems_;
        place.OnScreen = 1;
    }
    int end = x;
    if (!CrCollapsed_) {
        const int panelMoved = CrPanelX_ != x || moved;
        CrPanelX_ = x;
        ControlRoom_.SetOrigin(x, top);
        ControlRoom_.SetClipRect(left, top, LineWidth_ - 1, bottom - 1);
        if (x < LineWidth_) PaintControlRoomButtons(surface, panelMoved || mode >= 2);
        end = x + g.controlRoomPanelWidth;
    } else {
        // Forgetting the position makes the panel count as moved when it is opened again, and so
        // it is painted completely.
        CrPanelX_ = kUnsetX;
    }
    // The space right of the control room while its width slides.
    if (end < LineWidth_ && (mode != 1 || moved))
        Fill(surface, std::max(left, end), top, LineWidth_, bottom, sv::kViewBackground);
}

// Lets the control list paint its part, then draws the button faces and captions on top. A button
// is redrawn only if it was dirty or everything is due.
void CChannelHandler::PaintControlRoomButtons(sv::GfxSurface surface, int all) {
    int due[kCrButtons] = {};
    int any = all;
    for (int i = 0; i < kCrButtons; ++i) {
        // Noted before ControlRoom_.Paint runs, so the choice does not depend on what painting
        // does to the flags.
        due[i] = all || ControlRoom_.TestFlags(kCrButtonRows[i].id, CTL_FLAG_DIRTY);
        any |= due[i];
    }
    if (!any) return;
    const int drawn = ControlRoom_.Paint(surface, all, 0);
    if (drawn > 0 || all) ++DrawnItems_;
    if (surface == 0) return;
    const int zoom = Zoom_ < 0 ? 0 : Zoom_;
    const ButtonCells cells = CellsOf(zoom);
    const int clipLeft = RowLeft_[3];
    sv::GfxClipRect(surface, clipLeft, RowTop_[3], LineWidth_ - 1, RowBottom_[3] - 1);
    for (int i = 0; i < kCrButtons; ++i) {
        const ControlRecord* r = ControlRoom_.Find(kCrButtonRows[i].id);
        if (!due[i] || r == nullptr || (r->flags & CTL_FLAG_HIDDEN) != 0) continue;
        const int pressed = (r->flags & CTL_FLAG_ACTIVE) != 0;
        const int dimmed = (r->flags & CTL_FLAG_DIMMED) != 0;
        // A held button lights up at once, before its value changes; a dimmed one never does, even
        // when its value is on.
        const int lit = !dimmed && (r->value > 0.5 || pressed);
        if (dimmed) {
            // Not available: a flat, dark face without the button's colour.
            sv::GfxFillRect(surface, r->x + 1, r->y + 1, r->x + r->w - 1, r->y + r->h - 1,
                            RGB(44, 46, 52));
            const COLORREF edge = RGB(70, 73, 82);
            sv::GfxLine(surface, r->x + 1, r->y, r->x + r->w - 2, r->y, edge);
            sv::GfxLine(surface, r->x + 1, r->y + r->h - 1, r->x + r->w - 2, r->y + r->h - 1, edge);
            sv::GfxLine(surface, r->x, r->y + 1, r->x, r->y + r->h - 2, edge);
            sv::GfxLine(surface, r->x + r->w - 1, r->y + 1, r->x + r->w - 1, r->y + r->h - 2, edge);
        } else {
            // The cell is stretched to the button: its two halves at the ends, its middle
            // repeated between them.
            const int cellX = static_cast<int>(std::lround(kCrButtonRows[i].column * cells.w));
            // The width is the distance between two rounded column edges, so neighbouring cells
            // meet without gap or overlap. At 45.83 per column, column 1 runs from 46 up to 92,
            // where column 2 starts.
            const int cellW =
                static_cast<int>(std::lround((kCrButtonRows[i].column + 1) * cells.w)) - cellX;
            const int srcY = lit ? 0 : static_cast<int>(std::lround(cells.h));
            const int half = std::min(cellW / 2, r->w / 2);
            sv::GfxDrawBitmap(surface, r->x, r->y, half, r->h, sv::BMP_BUTTONS_CONTROL_ROOM, cellX,
                              srcY, SRCCOPY);
            sv::GfxDrawBitmap(surface, r->x + r->w - half, r->y, half, r->h,
                              sv::BMP_BUTTONS_CONTROL_ROOM, cellX + cellW - half, srcY, SRCCOPY);
            const int slice = 2;
            // A 34-pixel cell on a 60-pixel button has halves of 17, leaving 26 pixels that take
            // 13 slices of the two centre columns; with an odd gap the last slice is cut to one
            // pixel.
            for (int mx = r->x + half; mx < r->x + r->w - half; mx += slice)
                sv::GfxDrawBitmap(surface, mx, r->y, std::min(slice, r->x + r->w - half - mx), r->h,
                                  sv::BMP_BUTTONS_CONTROL_ROOM, cellX + half - 1, srcY, SRCCOPY);
        }
        ControlRecord text = sv::CaptionRecord(zoom, r->x + 1, r->y, r->w - 2, r->h,
                                               lit ? sv::FONT_ALPHA_WHITE : sv::FONT_ALPHA_GREY, 1);
        const char* caption = kCrButtonRows[i].caption;
        // Measured with the caption's own record, since the font depends on the zoom; the same
        // button may show the long text at one zoom and the short one at another.
        if (TextWidth(text, caption) > text.w - 2) caption = kCrButtonRows[i].shortCaption;
        sv::GfxDrawText(surface, text, caption);
    }
    sv::GfxResetClip(surface);
}

// ---------------------------------------------------------------------------------------------
// View state

void CChannelHandler::SaveControlRoomState(CXmlSettingsDoc* doc, const char* section,
                                           const char* group) {
    if (doc != nullptr) doc->SetInt(section, group, "CloseControlRoom", CrCollapsed_);
}

// Rebuilds first so that CrOutput_ names the strips that receive the collapsed state. The present
// state is the default, so a document without the entry changes nothing.
void CChannelHandler::LoadControlRoomState(const CXmlSettingsDoc* doc, const char* section,
                                           const char* group) {
    if (doc == nullptr) return;
    RebuildControlRoom();
    SetControlRoomCollapsed(doc->GetInt(section, group, "CloseControlRoom", CrCollapsed_) != 0);
}
