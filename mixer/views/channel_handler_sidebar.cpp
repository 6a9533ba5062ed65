// The channel view's sidebar: the control strip on top with the snapshot, groups and layout preset
// panels stacked under it, their sliding tops, their input and what the view does with it (device
// menu, undo and redo, global mute, solo and free fader group, the view options, the group being
// edited), their share of the view state, and the view options' effect on meters, names and the
// visible set.

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <iterator>

#include "base/text.h"
#include "model/xml_settings_doc.h"
#include "ui/control_list_win32.h"
#include "ui/gfx.h"
#include "ui/skin_table.h"
#include "views/channel_handler.h"

namespace {

using C = CControlStrip;

constexpr COLORREF kSidebarColour = RGB(26, 28, 33);
constexpr COLORREF kSidebarLine = RGB(10, 11, 14);
// The model feature bits whose meters can be taken after the effects.
constexpr std::uint32_t kFeatureAltMeters = 0x44;
// Device types whose meters are never loaded as post effects from a saved view.
constexpr bool KeepsPreFxMeters(int type) {
    return type == 5 || type == 27;
}
// OnSidebarMessage: the view was deleted during a menu or dialog.
constexpr int kViewGone = 0x1000;

// Messages on which a list may open a menu or a dialog (a modal loop).
bool MayRunModalLoop(unsigned msg) {
    return msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN ||
           msg == WM_RBUTTONDBLCLK || msg == WM_KEYDOWN;
}

struct Caption {
    int id;
    const char* text;
    int style;
};
// Caption styles: white when lit, else grey; always white (the button is coloured); a title
// right of the control, on the panel's background.
constexpr int kOnButton = 0, kWhite = 1, kBeside = 2;
// The buttons' artwork carries no words: short captions tell them apart.
constexpr Caption kStripCaptions[] = {
    {C::kUndo, "<", kWhite},         {C::kRedo, ">", kWhite},
    {C::kMute, "M", kOnButton},      {C::kSolo, "S", kOnButton},
    {C::kFreeFader, "F", kOnButton}, {C::kSubmix, "SUBMIX", kOnButton},
    {C::kFree, "FREE", kOnButton},   {C::kMeterPost, "POST", kOnButton},
    {C::kRms, "RMS", kOnButton},     {C::kShowFx, "FX", kOnButton},
    {C::kTrim, "TRIM", kOnButton},   {C::kTwoRow, "2ROW", kOnButton},
    {C::kNames, "NAMES", kOnButton}, {C::kOptionsOpen, "OPTIONS", kBeside},
};
constexpr Caption kSnapshotCaptions[] = {
    {CSnapshotPanel::kFirstButton + 0, "1", kOnButton},
    {CSnapshotPanel::kFirstButton + 1, "2", kOnButton},
    {CSnapshotPanel::kFirstButton + 2, "3", kOnButton},
    {CSnapshotPanel::kFirstButton + 3, "4", kOnButton},
    {CSnapshotPanel::kFirstButton + 4, "5", kOnButton},
    {CSnapshotPanel::kFirstButton + 5, "6", kOnButton},
    {CSnapshotPanel::kFirstButton + 6, "7", kOnButton},
    {CSnapshotPanel::kFirstButton + 7, "8", kOnButton},
    {CSnapshotPanel::kStore, "STORE", kOnButton},
    {CSnapshotPanel::kExpand, "SNAPSHOT", kBeside},
};
constexpr Caption kLayoutCaptions[] = {
    {CLayoutPresetPanel::kFirstButton + 0, "1", kOnButton},
    {CLayoutPresetPanel::kFirstButton + 1, "2", kOnButton},
    {CLayoutPresetPanel::kFirstButton + 2, "3", kOnButton},
    {CLayoutPresetPanel::kFirstButton + 3, "4", kOnButton},
    {CLayoutPresetPanel::kFirstButton + 4, "5", kOnButton},
    {CLayoutPresetPanel::kFirstButton + 5, "6", kOnButton},
    {CLayoutPresetPanel::kStore, "STORE", kOnButton},
    {CLayoutPresetPanel::kShowAll, "ALL", kOnButton},
    {CLayoutPresetPanel::kRoutedOnly, "ROUTED", kOnButton},
    {CLayoutPresetPanel::kExpand, "LAYOUTS", kBeside},
};
constexpr Caption kGroupsCaptions[] = {
    {CGroupsPanel::kFirstGroup + 0, "M1", kWhite},
    {CGroupsPanel::kFirstGroup + 1, "M2", kWhite},
    {CGroupsPanel::kFirstGroup + 2, "M3", kWhite},
    {CGroupsPanel::kFirstGroup + 3, "M4", kWhite},
    {CGroupsPanel::kFirstGroup + 4, "S1", kWhite},
    {CGroupsPanel::kFirstGroup + 5, "S2", kWhite},
    {CGroupsPanel::kFirstGroup + 6, "S3", kWhite},
    {CGroupsPanel::kFirstGroup + 7, "S4", kWhite},
    {CGroupsPanel::kFirstGroup + 8, "F1", kWhite},
    {CGroupsPanel::kFirstGroup + 9, "F2", kWhite},
    {CGroupsPanel::kFirstGroup + 10, "F3", kWhite},
    {CGroupsPanel::kFirstGroup + 11, "F4", kWhite},
    {CGroupsPanel::kAssign, "ASSIGN", kOnButton},
    {CGroupsPanel::kClear, "CLEAR", kOnButton},
    {CGroupsPanel::kExpand, "GROUPS", kBeside},
};
constexpr int kMaxCaptions = 16;

// The groups panel leaves painting to its list; this gives it the panels' painting face.
struct GroupsPainter {
    CGroupsPanel& panel;
    const CControlList& Controls() const { return panel.Controls(); }
    int Paint(sv::GfxSurface surface, int all, int keepDirty) {
        return panel.Controls().Paint(surface, all, keepDirty);
    }
};

// The group the groups panel edits: the "Group Flags" bit of the group chosen for assignment,
// 0 while no group is chosen (choosing, clearing or normal use).
int EditedGroupOf(const CGroupsPanel& panel) {
    const int state = panel.EditState();
    return state >= 1 && state <= 12 ? panel.SelectedGroup() : 0;
}

struct SectionRect {
    int left, top, right, bottom;
};

// Paints one sidebar list and the captions of the controls it repainted. A caption is drawn
// only over a freshly painted control (its own, or for a title the panel's background), so the
// blended glyphs never pile up on an unchanged one.
template <class Panel, std::size_t N>
int PaintWithCaptions(sv::GfxSurface surface, Panel& panel, int all, const Caption (&captions)[N],
                      int backgroundId, int& lastBlink, int zoom, const SectionRect& rect) {
    static_assert(N <= kMaxCaptions);
    const CControlList& list = panel.Controls();
    const int phase = BlinkPhase();
    const int blinkChanged = phase != lastBlink;
    lastBlink = phase;
    int due[kMaxCaptions] = {};
    for (std::size_t i = 0; i < N; ++i) {
        const int id = captions[i].style == kBeside ? backgroundId : captions[i].id;
        due[i] = all || list.TestFlags(id, CTL_FLAG_DIRTY) ||
                 (blinkChanged && list.TestFlags(id, CTL_FLAG_BLINK));
    }
    const int painted = panel.Paint(surface, all, 0);
    if (painted <= 0 || surface == 0 || rect.bottom <= rect.top || rect.right <= rect.left)
        return painted;
    const int fh = sv::kFontHeights[zoom];
    sv::GfxClipRect(surface, rect.left, rect.top, rect.right - 1, rect.bottom - 1);
    for (std::size_t i = 0; i < N; ++i) {
        const Caption& c = captions[i];
        const ControlRecord* r = list.Find(c.id);
        if (!due[i] || r == nullptr || (r->flags & CTL_FLAG_HIDDEN) != 0 || r->h < fh) continue;
        const int beside = c.style == kBeside;
        const int lit = c.style == kWhite || (c.style == kOnButton && list.IsOn(c.id));
        const int x = beside ? r->x + r->w + fh / 2 : r->x;
        const int w = beside ? rect.right - x : r->w;
        if (w > 0)
            sv::DrawCaption(surface, zoom, x, r->y, w, r->h,
                            lit ? sv::FONT_ALPHA_WHITE : sv::FONT_ALPHA_GREY, !beside, c.text);
    }
    sv::GfxResetClip(surface);
    return painted;
}

}  // namespace

// ---- Binding and following the model

int CChannelHandler::DefaultTwoRowMode() {
    return ::GetSystemMetrics(SM_CYVIRTUALSCREEN) < 850 ? 1 : 0;
}

void CChannelHandler::AttachSidebar() {
    ControlStrip_.Bind(clientId_, device_);
    SnapshotPanel_.Bind(clientId_, device_);
    // The strips carry the group assign buttons here, so the panel offers to assign.
    GroupsPanel_.Bind(clientId_, device_, 0);
    LayoutPresetPanel_.Bind(clientId_, device_);
    char display[kDeviceNameMax] = "";
    if (host_ == nullptr || host_->GetDeviceDisplayName(deviceName_, display) == 0)
        sv::CopyText(display, deviceName_);
    ControlStrip_.SetDisplayName(display);
    // Devices without effects have no FX option (nor a POST FX choice for the meters).
    ControlStrip_.SetHasEffects(noFx_ ? 0 : 1);
    ControlStrip_.Controls().SetFlags(CTL_FLAG_HIDDEN, noFx_, C::kMeterPost);
    ControlStrip_.SetOption(C::kTwoRow, TwoRowMode_);
    std::fill(std::begin(SectionTop_), std::end(SectionTop_), kUnsetX);
    SidebarPlacedLeft_ = kUnsetX;
    if (device_ == nullptr) return;
    ControlStrip_.Refresh();
    SnapshotPanel_.Update();
    GroupsPanel_.Refresh();
    LayoutPresetPanel_.Refresh();
}

void CChannelHandler::RefreshSidebar(int full) {
    if (device_ == nullptr) return;
    // The routing mode and TRIM live in the view (remotes, strips and the saved state change
    // them too); the control strip shows them.
    if (ControlStrip_.RoutingMode() != (RoutingMode_ == sv::kRoutingFree ? 1 : 0))
        ControlStrip_.SetOption(C::kRoutingGroup, RoutingMode_ == sv::kRoutingFree);
    if (ControlStrip_.IsOn(C::kTrim) != (Trim_ ? 1 : 0)) ControlStrip_.SetOption(C::kTrim, Trim_);
    ControlStrip_.Refresh();
    if (!full) return;
    SnapshotPanel_.Update();
    GroupsPanel_.RefreshAll();
    LayoutPresetPanel_.Refresh();
}

int CChannelHandler::ShowsHardwareNames() const {
    return ControlStrip_.IsOn(C::kNames);
}

int CChannelHandler::LevelTextMode() const {
    return ControlStrip_.IsOn(C::kRms) ? 2 : 1;
}

int CChannelHandler::MeterPostFx() const {
    if (device_ == nullptr || (device_->GetFeatureFlags() & kFeatureAltMeters) == 0) return 0;
    // POST FX takes the inputs' own meters and the outputs' alternative ones; the strips are
    // told which of them show levels after the effects.
    const int post = ControlStrip_.PostFx() != 0;
    return post ? 1 : 2;
}

// ---- The layout preset panel's filter of the visible set

int CChannelHandler::VisibilityFilterChanged() {
    const int state = LayoutPresetPanel_.GetState();
    const int submix = state == CLayoutPresetPanel::kStateRoutedOnly ? CurrentSubmix_ : -1;
    if (state == FilterState_ && submix == FilterSubmix_) return 0;
    FilterState_ = state;
    FilterSubmix_ = submix;
    return 1;
}

int CChannelHandler::ShownByLayoutFilter(int row, int channel, int inActiveRange) const {
    const int state = LayoutPresetPanel_.GetState();
    if (state == CLayoutPresetPanel::kStateShowAll) return 1;
    if (!inActiveRange) return 0;
    if (state != CLayoutPresetPanel::kStateRoutedOnly || row == SECTION_OUTPUT) return 1;
    if (device_ == nullptr || CurrentSubmix_ < 2 || CurrentSubmix_ >= kStripSlots + 2) return 1;
    std::array<int, kStripSlots + 2> routed{};
    device_->GetRoutedOutputs(channel, row, routed.data());
    return routed[static_cast<std::size_t>(CurrentSubmix_)];
}

// ---- Input

int CChannelHandler::ShowChosenDevice() {
    const int chosen = ControlStrip_.ChosenDevice();
    char name[kDeviceNameMax] = "";
    if (host_ == nullptr || chosen < 0 || host_->GetListedDevice(chosen, name) == 0) return 0;
    if (std::strcmp(name, deviceName_) == 0) return 0;
    // The window shows another function from here on; this one may be gone.
    return host_->ShowDevice(name);
}

void CChannelHandler::OnViewOptionEvent(int bits) {
    if (device_ == nullptr || bits == 0) return;
    if ((bits & C::kFxToggled) != 0 && noFx_) ControlStrip_.SetOption(C::kShowFx, 0);
    if ((bits & C::kNamesChanged) != 0) {
        for (int row = 0; row < 3; ++row)
            for (StripSlot& s : Slots_[row])
                if (s.Strip) s.Strip->UpdateName();
    }
    if ((bits & C::kTwoRowChanged) != 0) {
        SetTwoRowMode(ControlStrip_.IsOn(C::kTwoRow));
        redrawAll_ = 1;
    }
    if ((bits & C::kResetFreeDestinations) != 0) {
        for (int row = 0; row < 2; ++row)
            for (StripSlot& s : Slots_[row])
                if (s.Strip) s.Strip->ResetFreeDestination();
    }
    if ((bits & (C::kTrimChanged | C::kRoutingChanged)) != 0) {
        Trim_ = ControlStrip_.IsOn(C::kTrim);
        RoutingMode_ = ControlStrip_.RoutingMode() == 1 ? sv::kRoutingFree : sv::kRoutingSubmix;
        SelectSubmix(-1, 0);
    }
    if ((bits & C::kRelayout) != 0) {
        RelayoutRequested_ = 1;
        SidebarPlacedLeft_ = kUnsetX;
    }
    if ((bits & C::kModelChanged) != 0) ControlStrip_.Refresh();
}

int CChannelHandler::OnSidebarMessage(sv::ListPlatform& platform, unsigned msg,
                                      std::uintptr_t wParam, std::intptr_t lParam, int ctrl) {
    if (device_ == nullptr || SidebarWidth_ <= 0) return 0;
    const std::shared_ptr<bool> alive = viewAlive_;
    if (msg == sv::kMsgLButtonDown) {
        // The device menu offers what the window can show now.
        char names[C::kMaxDevices][kDeviceNameMax] = {};
        const char* rows[C::kMaxDevices] = {};
        int count = 0, current = 0;
        for (int n = 0; n < C::kMaxDevices && host_ != nullptr; ++n) {
            if (host_->GetListedDevice(n, names[count]) == 0) break;
            if (std::strcmp(names[count], deviceName_) == 0) current = count;
            rows[count] = names[count];
            ++count;
        }
        ControlStrip_.SetDeviceNames(rows, count, current);
    }
    int result = 0;
    const int bits = ControlStrip_.OnMouse(platform, msg, wParam, lParam, ctrl);
    const bool modal = MayRunModalLoop(msg);
    // The device menu ran a modal loop: the view, its device or its window may be gone.
    if (!*alive) return kViewGone;
    if (modal) Revalidate();
    if (device_ == nullptr) return 0;
    if (bits != 0) {
        result |= 4;
        if ((bits & C::kDeviceChosen) != 0) {
            if (ShowChosenDevice() != 0) return *alive ? 4 : kViewGone;
        }
        OnViewOptionEvent(bits);
    }
    const int snapshot = SnapshotPanel_.OnMouse(platform, msg, wParam, lParam);
    // The name dialog runs a modal loop as well.
    if (!*alive) return kViewGone;
    if (modal) Revalidate();
    if (device_ == nullptr) return result;
    if (snapshot >= 0) {
        StoreRecallStripStates(snapshot, 0);
        result |= 4;
    }
    // The groups panel's buttons open no menu or dialog.
    const int groups = GroupsPanel_.HandleMessageWith(platform, msg, wParam, lParam);
    if ((groups & CTL_RESULT_CHANGED) != 0) {
        // A group switched, chosen or cleared: the strips show their group buttons anew.
        SetGroupEditMode(EditedGroupOf(GroupsPanel_));
        result |= 4;
    } else if ((groups & CTL_RESULT_REDRAW) != 0) {
        result |= 4;
    }
    const int layout = LayoutPresetPanel_.OnMouse(platform, msg, wParam, lParam);
    if (!*alive) return kViewGone;
    if (modal) Revalidate();
    if (device_ == nullptr) return result;
    if (layout != 0) {
        RelayoutRequested_ = 1;
        result |= 4;
    }
    return result;
}

int CChannelHandler::OnSidebarWindowMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    sv::Win32ListPlatform platform(hwnd);
    const int ctrl = (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ? (wp & MK_CONTROL) != 0
                                                                   : ::GetKeyState(VK_CONTROL) < 0;
    return OnSidebarMessage(platform, msg, wp, lp, ctrl ? 1 : 0);
}

// ---- View state

void CChannelHandler::SaveSidebarState(CXmlSettingsDoc* doc, const char* section,
                                       const char* group) const {
    doc->SetInt(section, group, "LevelFX", ControlStrip_.PostFx());
    doc->SetInt(section, group, "LevelRMS", ControlStrip_.IsOn(C::kRms));
    doc->SetInt(section, group, "TwoLineMode", TwoRowMode_);
    doc->SetInt(section, group, "OrgNames", ControlStrip_.IsOn(C::kNames));
    doc->SetInt(section, group, "ShowFX", ControlStrip_.IsOn(C::kShowFx));
    doc->SetInt(section, group, "OpenPreset", SnapshotPanel_.IsExpanded());
    doc->SetInt(section, group, "OpenGroups", GroupsPanel_.IsExpanded());
    doc->SetInt(section, group, "OpenLayout", LayoutPresetPanel_.IsExpanded());
    doc->SetInt(section, group, "CloseViewOption", ControlStrip_.IsOn(C::kOptionsOpen));
}

void CChannelHandler::LoadSidebarState(const CXmlSettingsDoc* doc, const char* section,
                                       const char* group) {
    auto flag = [&](const char* key, int def) {
        return doc->GetInt(section, group, key, def) != 0 ? 1 : 0;
    };
    if (!KeepsPreFxMeters(DeviceType_)) ControlStrip_.SetOption(C::kMeterGroup, flag("LevelFX", 0));
    ControlStrip_.SetOption(C::kRms, flag("LevelRMS", 0));
    TwoRowMode_ = flag("TwoLineMode", TwoRowMode_);
    ControlStrip_.SetOption(C::kTwoRow, TwoRowMode_);
    ControlStrip_.SetOption(C::kNames, flag("OrgNames", 0));
    ControlStrip_.SetOption(C::kShowFx, noFx_ ? 0 : flag("ShowFX", 0));
    SnapshotPanel_.Controls().SetOn(CSnapshotPanel::kExpand, flag("OpenPreset", 1), 0);
    GroupsPanel_.Controls().SetOn(CGroupsPanel::kExpand, flag("OpenGroups", 1), 0);
    LayoutPresetPanel_.SetExpanded(flag("OpenLayout", 1));
    ControlStrip_.SetOption(C::kOptionsOpen,
                            flag("CloseViewOption", ControlStrip_.IsOn(C::kOptionsOpen)));
    ControlStrip_.SetOption(C::kRoutingGroup, RoutingMode_ == sv::kRoutingFree);
    ControlStrip_.SetOption(C::kTrim, Trim_);
    // Names as the option says; the sections take their new heights.
    for (int row = 0; row < 3; ++row)
        for (StripSlot& s : Slots_[row])
            if (s.Strip) s.Strip->UpdateName();
    RelayoutRequested_ = 1;
    SidebarPlacedLeft_ = kUnsetX;
}

// ---- Placing and painting

void CChannelHandler::ZoomSidebar() {
    const int zoom = Zoom_ < 0 ? 0 : Zoom_;
    if (zoom == SidebarZoom_) return;
    SidebarZoom_ = zoom;
    ControlStrip_.SetZoom(zoom);
    if (noFx_) ControlStrip_.Controls().SetFlags(CTL_FLAG_HIDDEN, 1, C::kMeterPost);
    SnapshotPanel_.SetZoom(zoom);
    GroupsPanel_.SetZoom(zoom);
    LayoutPresetPanel_.SetZoom(zoom);
    // Every section takes its place of the new size at once.
    std::fill(std::begin(SectionTop_), std::end(SectionTop_), kUnsetX);
    SidebarPlacedLeft_ = kUnsetX;
}

void CChannelHandler::PlaceSidebar(int mode) {
    ZoomSidebar();
    const int left = ClientWidth_ - SidebarWidth_;
    const int moved = left != SidebarPlacedLeft_ || ClientHeight_ != SidebarPlacedHeight_;
    SidebarPlacedLeft_ = left;
    SidebarPlacedHeight_ = ClientHeight_;
    const int heights[kSidebarSections] = {ControlStrip_.GetHeight(), SnapshotPanel_.GetHeight(),
                                           GroupsPanel_.GetHeight(), LayoutPresetPanel_.GetHeight(),
                                           0};
    const int step = sv::ViewGeometry(SidebarZoom_).minAnimationStep;
    int target = 0;
    for (int k = 0; k < kSidebarSections; ++k) {
        const int top = sv::AnimateToward(SectionTop_[k], target, step);
        SectionMoved_[k] = top != SectionTop_[k] || moved || mode >= 2;
        SectionTop_[k] = top;
        target += heights[k];
    }
    for (int k = 0; k < kSidebarSections - 1; ++k)
        SectionBottom_[k] =
            std::max(SectionTop_[k], std::min(SectionTop_[k] + heights[k], SectionTop_[k + 1]));
    SectionBottom_[kSectionFiller] = std::max(SectionTop_[kSectionFiller], ClientHeight_);
    const int right = ClientWidth_ - 1;
    SectionMoved_[0] |= ControlStrip_.Layout(left, SectionTop_[0], right, SectionBottom_[0], left);
    SectionMoved_[kSectionSnapshots] |= SnapshotPanel_.Layout(
        left, SectionTop_[kSectionSnapshots], right, SectionBottom_[kSectionSnapshots], left);
    SectionMoved_[kSectionGroups] |= GroupsPanel_.Layout(left, SectionTop_[kSectionGroups], right,
                                                         SectionBottom_[kSectionGroups], left);
    SectionMoved_[kSectionLayouts] |= LayoutPresetPanel_.Layout(
        left, SectionTop_[kSectionLayouts], right, SectionBottom_[kSectionLayouts], left);
}

void CChannelHandler::FillSidebar(sv::GfxSurface surface, int top, int bottom, int darkLine) {
    const int left = ClientWidth_ - SidebarWidth_;
    if (darkLine && bottom > top) {
        Fill(surface, left, top, ClientWidth_, top + 1, kSidebarLine);
        ++top;
    }
    Fill(surface, left, top, ClientWidth_, bottom, kSidebarColour);
}

void CChannelHandler::PaintSidebar(sv::GfxSurface surface, int mode) {
    if (device_ == nullptr) return;
    PlaceSidebar(mode);
    if (SidebarWidth_ <= 0) return;
    const int left = ClientWidth_ - SidebarWidth_;
    auto rect = [&](int k) {
        return SectionRect{left, SectionTop_[k], ClientWidth_, SectionBottom_[k]};
    };
    int painted = PaintWithCaptions(surface, ControlStrip_, SectionMoved_[0], kStripCaptions,
                                    C::kBackTop, CaptionBlink_[0], SidebarZoom_, rect(0));
    painted +=
        PaintWithCaptions(surface, SnapshotPanel_, SectionMoved_[kSectionSnapshots],
                          kSnapshotCaptions, CSnapshotPanel::kBackground,
                          CaptionBlink_[kSectionSnapshots], SidebarZoom_, rect(kSectionSnapshots));
    GroupsPainter groups{GroupsPanel_};
    painted += PaintWithCaptions(surface, groups, SectionMoved_[kSectionGroups], kGroupsCaptions,
                                 CGroupsPanel::kBackground, CaptionBlink_[kSectionGroups],
                                 SidebarZoom_, rect(kSectionGroups));
    if (LayoutPresetPanel_.GetHeight() > 0)
        painted +=
            PaintWithCaptions(surface, LayoutPresetPanel_, SectionMoved_[kSectionLayouts],
                              kLayoutCaptions, CLayoutPresetPanel::kBackground,
                              CaptionBlink_[kSectionLayouts], SidebarZoom_, rect(kSectionLayouts));
    DrawnItems_ += painted;
    // A section that slides up leaves a gap above the next one.
    for (int k = 0; k < kSidebarSections - 1; ++k) {
        const int gapTop = std::max(SectionBottom_[k], SectionTop_[k]);
        if ((SectionMoved_[k] || SectionMoved_[k + 1]) && SectionTop_[k + 1] > gapTop)
            FillSidebar(surface, gapTop, SectionTop_[k + 1], 0);
    }
    if (SectionMoved_[kSectionFiller])
        FillSidebar(surface, SectionTop_[kSectionFiller], SectionBottom_[kSectionFiller], 1);
}
