#pragma once
// CChannelHandler: the mixer view (function type 0). One row of channel strips for the hardware
// inputs, one for the software playbacks and one for the hardware outputs, each under its title
// bar, and a sidebar on the right. The view holds no mixer data: it follows the device model
// through its client's change words and meter export on the window's 30 ms timer, and paints
// only what moved or changed.
//
// The device is looked up again by name on every poll and message (a model may be replaced
// while the window is open); without a present device the view shows its no-device state and
// keeps no strip bound to the old model. GUI thread only.

#include <array>
#include <functional>
#include <memory>

#include "ui/groups_panel.h"
#include "views/channel_strip.h"
#include "views/control_strip.h"
#include "views/layout_preset_panel.h"
#include "views/snapshot_panel.h"
#include "views/view_function.h"

namespace sv {

// Finds the model of a device by name; null when no device of that name is known.
using DeviceLookup = CDevSettings* (*)(const char* name);

// The per-zoom constants of the view's layout.
struct ViewZoomGeometry {
    int sidebarWidth;
    int titleBarHeight;
    int sourceLineHeight;  // inputs and playbacks
    int outputLineHeight;
    int minAnimationStep;
    int scrollUnit;
    int controlRoomPanelWidth;
};
inline constexpr ViewZoomGeometry kViewGeometry[3] = {
    {92, 14, 261, 251, 12, 9, 60},
    {124, 17, 352, 337, 16, 12, 80},
    {182, 28, 522, 503, 20, 18, 120},
};
inline const ViewZoomGeometry& ViewGeometry(int zoom) {
    return kViewGeometry[zoom < 0 || zoom > 2 ? 0 : zoom];
}
// The view's background (a Windows colour value).
inline constexpr COLORREF kViewBackground = 0x28231e;

// A caption in the skin's proportional font where the skin has no label art: the text record of
// a box, vertically centred in its height h, and the same record drawn.
ControlRecord CaptionRecord(int zoom, int x, int y, int w, int h, int fontRow, int centred);
void DrawCaption(GfxSurface surface, int zoom, int x, int y, int w, int h, int fontRow, int centred,
                 const char* text);

// One step of the sliding animation: toward target by a quarter of the distance, at least
// minStep, never beyond; an unset position (-32000) jumps.
int AnimateToward(int position, int target, int minStep);

}  // namespace sv

inline constexpr int kViewRows = 4;  // inputs, playbacks, outputs, control room
inline constexpr int kStripSlots = 202;
inline constexpr int kUnsetX = -32000;

struct StripSlot {
    std::unique_ptr<CChannelStrip> Strip;
    int InControlRoom = 0;
    int OnScreen = 0;
    int MonoPair = 0;
    int Moved = 0;
    int X = kUnsetX;
    int Extent = 0;
    int SnapshotStates[8] = {};
};

class CChannelHandler : public CSonvistaFunction, public sv::StripOwner {
public:
    explicit CChannelHandler(sv::DeviceLookup lookup = nullptr);
    ~CChannelHandler() override;

    void InvalidateAll() override { redrawAll_ = 1; }
    void GetWindowTitle(char* out) override { FormatWindowTitle(out); }
    int ToggleSubmixLink(int link, BOOL toggle) override;
    int ToggleControlStrip(BOOL toggle) override;
    void SaveState(CXmlSettingsDoc* doc, const char* section, const char* group) override;
    void LoadState(const CXmlSettingsDoc* doc, const char* section, const char* group) override;
    void AttachDevice(int, sv::FunctionHost* host, CDevSettings* device,
                      const char* deviceName) override;
    int Paint(sv::GfxSurface surface, int width, int height, int partial, BOOL full,
              int zoom) override;
    int Draw(sv::GfxSurface surface, int mode, int) override;
    int OnMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) override;
    void Poll(sv::GfxSurface surface, int, BOOL foreground) override;
    int SelectSubmix(int row, BOOL quiet) override;

    // channel | row << 16 of the strip under (x, y), or -1.
    int HitTest(int x, int y) const;
    void StoreRecallStripStates(int code, int recall);

    // StripOwner
    void SelectSubmix(CChannelStrip& strip, int row) override;
    int ShowsHardwareNames() const override;

    // ---- For tests ----
    CChannelStrip* StripAt(int row, int slot) const;
    const StripSlot& Slot(int row, int slot) const { return Slots_[row][slot]; }
    int Columns() const { return Columns_; }
    int CurrentSubmix() const { return CurrentSubmix_; }
    int RowTop(int row) const { return RowTop_[row]; }
    int RowBottom(int row) const { return RowBottom_[row]; }
    int LineWidth() const { return LineWidth_; }
    int SidebarWidth() const { return SidebarWidth_; }
    int HasDevice() const { return device_ != nullptr; }
    // Strips painted and areas filled by the last draw.
    int LastDrawnItems() const { return DrawnItems_; }

    // ---- row bars and two-row mode ----
    // The 2ROW option switched: remembers the window width of the mode being left and asks, in
    // the next draw's result, for the width remembered for the mode being entered.
    void SetTwoRowMode(int on);
    int TwoRowMode() const { return TwoRowMode_; }
    // Places row `row`'s title bar (scroll bar, title, buttons) over its band.
    void PlaceRowBar(int row);
    int RowLeft(int row) const { return RowLeft_[row]; }
    int RowRight(int row) const { return RowRight_[row]; }
    int ScrollPos(int row) const { return ScrollPos_[row]; }
    int SplitPosition() const { return SplitPosition_; }
    int Locator(int row, int n) const { return Locators_[row][n]; }
    const CControlList& RowBars() const { return RowBars_; }
    // The Yes/No question of the locator buttons (hwnd, text, caption) -> 1 for Yes. The
    // application's message box unless a test answers in its place; it runs a modal loop.
    std::function<int(HWND, const char*, const char*)> AskYesNo;
    // ---- control room ----
    // The control-room buttons (the ControlRoom list) and the assign menu's rows.
    static constexpr int kCrBackground = 74;
    static constexpr int kCrDim = 75;
    static constexpr int kCrRecall = 76;
    static constexpr int kCrMuteFx = 77;
    static constexpr int kCrSpeakerB = 78;
    static constexpr int kCrMono = 79;
    static constexpr int kCrTalkback = 80;
    static constexpr int kCrExtInput = 81;
    static constexpr int kCrAssign = 82;
    static constexpr int kAssignRowsMax = 7;
    static constexpr int kAssignPairsMax = 100;
    // Roles in the order of the control-room slots 0, 2, .. 10: Phones 1-4, Main Out B, Main Out.
    static constexpr int kCrRoles = 6;
    // Gives the outputs their control-room roles from the model and moves their strips.
    void RebuildControlRoom();
    // The changed control-room buttons and the assign menu, acted on.
    void OnControlRoomEvent();
    // The ControlRoom list's input through a window side; the handler runs on a change.
    int OnControlRoomList(sv::ListPlatform& platform, unsigned msg, std::uintptr_t wParam,
                          std::intptr_t lParam);
    // The control-room title switch: on makes every control-room strip narrow and hides the
    // button panel, off gives them their full width.
    void SetControlRoomCollapsed(int on);
    int ControlRoomCollapsed() const { return CrCollapsed_; }
    int InControlRoom(const CChannelStrip& strip) const override;
    // The output shown in control-room role k (kCrRoles order), -1 when none.
    int ControlRoomOutput(int role) const;
    CControlList& ControlRoomList() { return ControlRoom_; }
    const NestedMenuRow& AssignRow(int row) const { return AssignRows_[row]; }
    int AssignRowCount() const { return AssignRowCount_; }
    int ControlRoomLeft() const { return RowLeft_[3]; }
    int ControlRoomWidth() const { return CrWidth_ == kUnsetX ? 0 : CrWidth_; }
    // ---- view core ----
    // What the strips ask of the view.
    int RoutingMode() const override;
    int GroupEditBit(int kind) const override;
    void ApplyToRow(CChannelStrip& strip, int word) override;
    float GetDetectorLevel(int channel, int row, int kind) override;
    void RecordFromHere(CChannelStrip& strip, float value) override;
    // Writes and reads for the strips and their panels under this view's client id. A name
    // goes to the channel's name; a "Group Flags" address with the query -1 stands for the
    // group being edited.
    int SetStripParam(ParamAddress* address, float value, const char* name);
    int GetStripParam(ParamAddress* address, float* out, char* nameBuffer, int nameSize);
    // The parameter for this strip's channel and every following strip of its row (on the
    // outputs row only strips of the same line).
    void SetParamOnRow(const CChannelStrip& strip, ParamAddress address, float value);
    // kind 0 mute, 1 solo, 2 fader groups: the edited group 1..4 or 0; kind 3: any edited.
    int GetGroupEditKind(int kind) const;
    // The groups panel's choice: the "Group Flags" bit of the edited group, 0 for none.
    void SetGroupEditMode(int mode);
    // The submix of the last linked remote that shows one, -1 when none.
    int GetLinkedSubmix();
    int TrimOn() const { return IsTrimMode(); }
    int RoutingMenuCount() const { return RoutingCount_; }
    const char* RoutingMenuRow(int entry) const;
    int RoutingMenuTarget(int entry) const;
    // ---- sidebar: control strip, snapshot, groups and layout preset panels ----
    // The sections of the sidebar, stacked from the top.
    enum SidebarSection {
        kSectionControlStrip,
        kSectionSnapshots,
        kSectionGroups,
        kSectionLayouts,
        kSectionFiller,
    };
    static constexpr int kSidebarSections = 5;
    // What the layout preset panel makes the view show: 0 normal, 1 every channel, 2 only the
    // inputs and playbacks routed to the selected submix.
    int LayoutPresetState() const { return LayoutPresetPanel_.GetState(); }
    // Acts on what the control strip reported (CControlStrip::OnMouse bits) for the view.
    void OnViewOptionEvent(int bits);
    // The sidebar's share of a message: the control strip, then the panels. The menus and the
    // name dialog run modal loops: this view may be gone when it returns nonzero bit 0x1000.
    int OnSidebarMessage(sv::ListPlatform& platform, unsigned msg, std::uintptr_t wParam,
                         std::intptr_t lParam, int ctrl);
    CControlStrip& ControlStrip() { return ControlStrip_; }
    CSnapshotPanel& SnapshotPanel() { return SnapshotPanel_; }
    CGroupsPanel& GroupsPanel() { return GroupsPanel_; }
    CLayoutPresetPanel& LayoutPresetPanel() { return LayoutPresetPanel_; }
    int SidebarSectionTop(int section) const {
        return section >= 0 && section < kSidebarSections ? SectionTop_[section] : kUnsetX;
    }

private:
    void BuildStrips();
    void DeleteStrips();
    // Looks the device up again; rebinds or drops the strips when the model changed.
    void Revalidate();
    void UpdateVisibility();
    void RebuildStrips();
    void ApplyDestinations();
    int LayoutRows(sv::GfxSurface surface, int mode);
    int PlaceRow(sv::GfxSurface surface, int row, int top, int left, int right, int mode);
    void PaintTitleBar(sv::GfxSurface surface, int row, int top);
    void PaintNoDevice(sv::GfxSurface surface, int mode);
    void PaintSidebar(sv::GfxSurface surface, int mode);
    void Fill(sv::GfxSurface surface, int l, int t, int r, int b, COLORREF c);

    sv::DeviceLookup lookup_ = nullptr;
    std::array<std::array<StripSlot, kStripSlots>, kViewRows> Slots_;
    std::unique_ptr<float[]> MeterBuffer_;
    int DeviceType_ = 0;
    int SampleRateIndex_ = -1;
    int Columns_ = 0;
    int Zoom_ = -1;
    int CurrentSubmix_ = 2;
    int SubmixLinks_[8] = {1, 1, 0, 0, 0, 0, 0, 0};
    int Locators_[3][2] = {};
    int ScrollPos_[kViewRows] = {};
    int SplitPosition_ = -1;
    int PendingSnapshotStates_ = -1;
    int HideControlStrip_ = 0;
    int RoutingMode_ = sv::kRoutingSubmix;
    int Trim_ = 0;
    int TextCounter_ = 0;
    int RelayoutRequested_ = 1;
    int ShownNoDevice_ = 0;
    // Layout state
    int ClientWidth_ = 0;
    int ClientHeight_ = 0;
    int LastPaintHeight_ = -1;
    int SidebarWidth_ = kUnsetX;
    int SidebarTarget_ = 0;
    int LineWidth_ = 0;
    int RowTop_[kViewRows] = {};
    int RowBottom_[kViewRows] = {};
    int RowLeft_[kViewRows] = {};
    int RowRight_[kViewRows] = {};
    int RowOffset_[kViewRows] = {};
    int LastContentHeight_ = 0;
    // A width-only resize draws everything on the next timer pass instead of waiting here.
    int DeferredFull_ = 0;
    int DrawnItems_ = 0;
    // Cleared by the destructor: a strip's menu or dialog runs a modal loop in which the window
    // may delete this view.
    std::shared_ptr<bool> viewAlive_ = std::make_shared<bool>(true);

    // ---- row bars and two-row mode ----
    void EnsureRowBars();
    void ApplyRowBarZoom();
    void SetRowBarScroll(int row, int total, int visible);
    void OnRowBarEvent();
    // Row bars, split bar and locator question for one window message: the CTL_RESULT bits
    // (4: repaint), or -1 when the view or its device went away during the question.
    int OnRowBarMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    int OnSplitMessage(UINT msg, WPARAM wp, int x, int y);
    int AskSetLocator(HWND hwnd, int id);
    int ScrollToSlot(int row, int slot);
    // The row bars after a view state was loaded: scroll values from the loaded positions.
    void LoadRowBarState();
    // The control-room title switch shows the collapse.
    void ShowControlRoomCollapsed();
    CControlList RowBars_;
    int RowBarsZoom_ = -1;
    int SplitDrag_ = -1000;  // drag offset of the split bar, -1000 = no drag
    int RememberedWidth_[2] = {};
    int RequestedWidth_ = 0;
    int RowBarTop_[kViewRows] = {};
    int RowBarDirty_[kViewRows] = {};
    // ---- control room ----
    void AttachControlRoom();
    void BuildAssignMenu();
    void ApplyControlRoomLayout();
    // The light refresh (buttons) on every poll; full also follows role changes.
    void RefreshControlRoom(int full);
    void OnAssign(int value);
    void SetGlobalParam(int param, float value);
    int RoleGlobal(int role) const;
    void AnimateControlRoomWidth();
    void PlaceControlRoom(sv::GfxSurface surface, int mode);
    void PaintControlRoomButtons(sv::GfxSurface surface, int all);
    int HitTestControlRoom(int x, int y) const;
    int ControlRoomInput(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
    void SaveControlRoomState(CXmlSettingsDoc* doc, const char* section, const char* group);
    void LoadControlRoomState(const CXmlSettingsDoc* doc, const char* section, const char* group);

    CControlList ControlRoom_;
    NestedMenuRow AssignRows_[kAssignRowsMax];
    // "None" then the output pairs; the Main Out row without "None" starts at the second row.
    char AssignPairRows_[kAssignPairsMax + 1][kTextRowChars] = {};
    char CueRows_[5][kTextRowChars] = {};
    std::uint16_t AssignPairIndex_[kAssignPairsMax] = {};
    int AssignPairCount_ = 0;
    int AssignRowCount_ = 0;
    int MainOffersNone_ = 1;
    int CrOutput_[kCrRoles] = {-1, -1, -1, -1, -1, -1};
    // The role globals last seen, to notice assignments made elsewhere.
    int CrSeenGlobals_[kCrRoles] = {-2, -2, -2, -2, -2, -2};
    int CrRate_ = -1;
    int CrZoom_ = -1;
    int CrCollapsed_ = 0;
    int CrWidth_ = kUnsetX;
    int CrPanelX_ = kUnsetX;
    // ---- view core ----
    int IsFreeMode() const;
    int IsTrimMode() const;
    void SetTrimMode(int on);
    // The layout preset panel's channel filter: 0 off, 1 all channels shown, 2 only those
    // routed to the current submix.
    int LayoutFilterState() const;
    int IsSelectableSubmix(int row);
    void TellRemotes();
    void ShowSelectedOutputs(int row);
    void FollowRemoteLinks();
    void TakeHardwareKey();
    void BuildRoutingMenu();
    void HandRoutingMenu(CChannelStrip& strip);
    void ApplyStripRoles();
    // The channel menu, with the device looked up again after its modal loop. Returns 0 when
    // this view was deleted meanwhile.
    int RunContextMenu(HWND hwnd, int x, int y, int channel, int row);
    // Calls fn for the strip and every following strip of its row and line.
    template <typename Fn>
    void ForRowFrom(const CChannelStrip& strip, Fn fn);
    // The model was replaced (possibly at the same address): the view's client is gone from it.
    int LostRegistration() const;

    char RoutingMenu_[kRoutingRowCount][kTextRowChars] = {};
    int RoutingStereo_[kRoutingEntries] = {};
    int RoutingTargets_[kRoutingEntries] = {};
    int RoutingCount_ = 0;
    RemoteSelection RemoteSelections_[8] = {};
    int RemoteInUse_[8] = {};
    int GroupEditMode_ = 0;
    int Registered_ = 0;
    // ---- sidebar ----
    // 2ROW starts on where the screen is too low for three lines of strips.
    static int DefaultTwoRowMode();
    void AttachSidebar();
    // Follows the model every poll (the control strip), the panels too on a full refresh.
    void RefreshSidebar(int full);
    void SaveSidebarState(CXmlSettingsDoc* doc, const char* section, const char* group) const;
    void LoadSidebarState(const CXmlSettingsDoc* doc, const char* section, const char* group);
    // The level texts' mode on a text pass: 2 (RMS) or 1.
    int LevelTextMode() const;
    // Meters after the effects: bit 0 inputs and playbacks, bit 1 outputs.
    int MeterPostFx() const;
    // Whether the layout preset panel's filter changed since the visible set was computed.
    int VisibilityFilterChanged();
    // Whether a strip of row 0..2 passes the layout preset panel's filter (existence aside).
    int ShownByLayoutFilter(int row, int channel, int inActiveRange) const;
    void ZoomSidebar();
    void PlaceSidebar(int mode);
    void FillSidebar(sv::GfxSurface surface, int top, int bottom, int darkLine);
    int ShowChosenDevice();
    // OnSidebarMessage through the window's own menus and dialogs.
    int OnSidebarWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

    CControlStrip ControlStrip_;
    CSnapshotPanel SnapshotPanel_;
    CGroupsPanel GroupsPanel_;
    CLayoutPresetPanel LayoutPresetPanel_;
    int TwoRowMode_ = DefaultTwoRowMode();
    int SidebarZoom_ = -1;
    int SectionTop_[kSidebarSections] = {kUnsetX, kUnsetX, kUnsetX, kUnsetX, kUnsetX};
    int SectionBottom_[kSidebarSections] = {};
    int SectionMoved_[kSidebarSections] = {};
    int SidebarPlacedLeft_ = kUnsetX;
    int SidebarPlacedHeight_ = -1;
    int CaptionBlink_[kSidebarSections - 1] = {-1, -1, -1, -1};
    // The filter the visible set was last computed with.
    int FilterState_ = 0;
    int FilterSubmix_ = -1;
};
