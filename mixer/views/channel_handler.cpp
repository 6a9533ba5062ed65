/*
 * Keeps the channel strips of a device's input, playback and output rows in step with the device
 * model, and passes mouse, key and timer events on to them. AttachDevice builds the strips; after
 * that Poll and OnMessage begin with Revalidate, which looks the model up by name again and
 * rebuilds the strips if it was replaced. CurrentSubmix_, RoutingMode_ and Trim_ hold the shared
 * selection, which SelectSubmix hands to the strips through ApplyDestinations. Pending work is
 * noted in RelayoutRequested_ and redrawAll_ and done by a later Poll. Menus run modal loops, so
 * viewAlive_ and device_ are tested again after them.
 */
#include "views/channel_handler.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/text.h"
#include "device/device_type_info.h"
#include "model/xml_settings_doc.h"
#include "ui/gfx.h"
#include "ui/popup_menus.h"

namespace sv {

// Each call covers a quarter of the remaining distance, but at least minStep and never past the
// target, so the movement slows down towards its end. From 0 to 100 with minStep 4 the positions
// are 25, 43, 57 and so on. minStep has to be 1 or more: below a distance of 4 the quarter is 0
// and the position would stand still. An unset position jumps straight to the target.
int AnimateToward(int position, int target, int minStep) {
    if (position == kUnsetX) return target;
    if (position == target) return position;
    const int distance = std::abs(target - position);
    const int step = std::min(distance, std::max(distance / 4, minStep));
    return position + (target > position ? step : -step);
}

}  // namespace sv

namespace {

// Indexed by row number, so the order has to match the row constants. The texts are keys of saved
// settings: a renamed key no longer finds its stored value.
constexpr const char* kStateKeys[3] = {"InputState", "PlaybackState", "OutputState"};
constexpr const char* kScrollKeys[kViewRows] = {"ScrollPosIn", "ScrollPosPb", "ScrollPosOut",
                                                "ScrollPosMon"};
// Indexed by remote link number. MIDI links sit at the even indexes, which ApplyStripRoles relies
// on when it steps through the remotes by two.
constexpr const char* kFollowKeys[8] = {"FollowMIDI",  "FollowOSC1", "FollowMIDI2", "FollowOSC2",
                                        "FollowMIDI3", "FollowOSC3", "FollowMIDI4", "FollowOSC4"};

}  // namespace

CChannelHandler::CChannelHandler(sv::DeviceLookup lookup)
    : lookup_(lookup), MeterBuffer_(std::make_unique<float[]>(kMeterExportFloats)) {}

// The alive flag is cleared first, so that a message handler or menu of this view that is still on
// the call stack can tell that the view is gone.
CChannelHandler::~CChannelHandler() {
    *viewAlive_ = false;
    DeleteStrips();
    // The base unregisters the client from device_: only from the model that is there now (a
    // model replaced since the last poll may be freed).
    if (lookup_ != nullptr && device_ != nullptr &&
        (lookup_(deviceName_) != device_ || LostRegistration()))
        device_ = nullptr;
}

// The slot keeps ownership of the strip. The pointer is good only until the strips are deleted or
// the pair is rebuilt, so it should not be held across a Poll or a message.
CChannelStrip* CChannelHandler::StripAt(int row, int slot) const {
    if (row < 0 || row >= kViewRows || slot < 0 || slot >= kStripSlots) return nullptr;
    return Slots_[row][slot].Strip.get();
}

// SnapshotStates is left as it is, so the stored words of a slot outlive the strip and are there
// again after a reattach.
void CChannelHandler::DeleteStrips() {
    for (auto& row : Slots_)
        for (StripSlot& s : row) {
            s.Strip.reset();
            s.MonoPair = 0;
            s.OnScreen = 0;
            s.X = kUnsetX;
        }
    Columns_ = 0;
}

void CChannelHandler::AttachDevice(int, sv::FunctionHost* host, CDevSettings* device,
                                   const char* deviceName) {
    // The strips are bound to the old model, so they go before the base class puts the new one in
    // device_.
    DeleteStrips();
    CSonvistaFunction::AttachDevice(0, host, device, deviceName);
    DeviceType_ = device != nullptr ? device->GetDeviceType() : 0;
    noFx_ = device != nullptr && g_DeviceTypeInfo.HasFx(DeviceType_) == 0 ? 1 : 0;
    ShownNoDevice_ = 0;
    // Remembers whether there was a registration at all. LostRegistration reports a loss only in
    // that case; otherwise a model without a slot for this client would be rebuilt on every pass.
    Registered_ = device != nullptr && device->GetClientSlot(clientId_) >= 0 ? 1 : 0;
    BuildStrips();
    AttachSidebar();
    // The two locators of a row start at one and two thirds of the width: 24 columns give 8 and
    // 16.
    for (auto& loc : Locators_) {
        loc[0] = Columns_ / 3;
        loc[1] = 2 * Columns_ / 3;
    }
    // Rate indexes are clamped to 0 to 8, so -1 equals none of them and the UpdateVisibility call
    // below cannot return early.
    SampleRateIndex_ = -1;
    RelayoutRequested_ = 1;
    redrawAll_ = 1;
    if (device_ == nullptr) return;
    // A submix chosen on a linked, connected remote takes precedence over the one this view had.
    const int linked = GetLinkedSubmix();
    if (linked >= 0) CurrentSubmix_ = linked;
    UpdateVisibility();
    ApplyStripRoles();
    // A negative row keeps the current submix but aligns it to its stereo pair and hands it to the
    // new strips.
    SelectSubmix(-2, 0);
    AttachControlRoom();
}

void CChannelHandler::BuildStrips() {
    if (device_ == nullptr) return;
    int highest = -2;
    for (int row = 0; row < 3; ++row) {
        const int count = std::min(g_DeviceTypeInfo.GetMaxChannels(DeviceType_, row), 200);
        for (int i = 0; i + 1 < count + 1 && i < count; i += 2) {
            // A pair gets its strips if its first channel exists at any of the nine rates. A
            // change of rate then only has to hide or show strips, not build them.
            int exists = 0;
            for (int rate = 0; rate < 9 && !exists; ++rate)
                exists = g_DeviceTypeInfo.ChannelExists(DeviceType_, row, rate, i);
            if (!exists) continue;
            const int stereo = device_->IsStereo(i, row) ? 1 : 0;
            // A stereo pair gets one strip in the even slot and leaves the odd slot empty; a mono
            // pair fills both. The second condition drops the partner of the last channel when the
            // count is odd.
            for (int k = 0; k < (stereo ? 1 : 2) && i + k < count; ++k) {
                auto strip = std::make_unique<CChannelStrip>();
                strip->Bind(device_, clientId_);
                strip->Init(i + k, row, stereo ? 0 : 1, this);
                strip->SetZoom(Zoom_ < 0 ? 0 : Zoom_);
                StripSlot& s = Slots_[row][i + k];
                s.Strip = std::move(strip);
                s.MonoPair = stereo ? 0 : 1;
            }
            highest = std::max(highest, i);
        }
    }
    // Without any pair, highest is still -2 and the view has 0 columns. A last pair starting at
    // channel 22 gives 24.
    Columns_ = highest + 2;
}

void CChannelHandler::Revalidate() {
    if (lookup_ == nullptr) return;
    CDevSettings* now = lookup_(deviceName_);
    // The same pointer is not proof of the same model: if the client slot this view had is gone,
    // the model counts as replaced.
    if (now == device_ && (now == nullptr || !LostRegistration())) return;
    // The old model may be gone: it is neither asked nor unregistered from.
    device_ = nullptr;
    DeleteStrips();
    if (now != nullptr) AttachDevice(0, host_, now, deviceName_);
    redrawAll_ = 1;
}

// Decides which strips are shown and refreshes the routing menus. It does the full pass only when
// the rate, the device state, the layout filter or one of the two request flags calls for it, as
// it walks all slots of three rows.
void CChannelHandler::UpdateVisibility() {
    if (device_ == nullptr) return;
    const int rate = std::clamp(device_->GetSampleRateIndex(0), 0, 8);
    const int changed = device_->TakeClientDirty(clientId_, 0, 1);
    const int filterChanged = VisibilityFilterChanged();
    if (rate == SampleRateIndex_ && changed == 0 && RelayoutRequested_ == 0 && redrawAll_ == 0 &&
        filterChanged == 0)
        return;
    SampleRateIndex_ = rate;
    RelayoutRequested_ = 0;
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < kStripSlots; ++i) {
            CChannelStrip* strip = Slots_[row][i].Strip.get();
            if (strip == nullptr) continue;
            // Both conditions have to hold: the channel exists at the current rate and the layout
            // filter lets it through.
            const int shown =
                g_DeviceTypeInfo.ChannelExists(DeviceType_, row, rate, i) != 0 &&
                ShownByLayoutFilter(row, i, device_->IsChannelInActiveRange(row, i, 0));
            if (strip->SetHidden(shown ? 0 : 1) != 0) strip->UpdateName();
        }
    // The menu is rebuilt before it is handed out, as its entries depend on the rate and on the
    // active outputs. Only the two source rows route to outputs, hence two rows here.
    BuildRoutingMenu();
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < kStripSlots; ++i)
            if (CChannelStrip* strip = Slots_[row][i].Strip.get()) HandRoutingMenu(*strip);
}

// Replaces the strips of pairs whose stereo state no longer matches MonoPair: one strip becomes
// two or two become one. Pairs without a change keep their strips. The first strip of the old pair
// supplies the state for all new ones.
void CChannelHandler::RebuildStrips() {
    if (device_ == nullptr) return;
    int outputsChanged = 0, sourcesChanged = 0;
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < kStripSlots; i += 2) {
            StripSlot& s = Slots_[row][i];
            if (!s.Strip) continue;
            const int mono = device_->IsStereo(i, row) ? 0 : 1;
            if (mono == s.MonoPair) continue;
            // The pair's routing and "All Submixes" carry over to the new strip or strips.
            const int word = s.Strip->GetStateWord() & 0xffc00;
            // Everything worth keeping is read now, because both old strips are destroyed before
            // the new ones are made.
            const int hidden = s.Strip->IsHidden();
            int snapshots[8];
            // A local copy, since the loop below writes to the same slots the words come from.
            std::copy(std::begin(s.SnapshotStates), std::end(s.SnapshotStates), snapshots);
            Slots_[row][i + 1].Strip.reset();
            s.Strip.reset();
            for (int k = 0; k < (mono ? 2 : 1); ++k) {
                StripSlot& n = Slots_[row][i + k];
                n.Strip = std::make_unique<CChannelStrip>();
                n.Strip->Bind(device_, clientId_);
                n.Strip->Init(i + k, row, mono, this);
                n.Strip->SetZoom(Zoom_ < 0 ? 0 : Zoom_);
                n.Strip->SetHidden(hidden);
                // The strip gets its routing list before the state word, which carries the
                // routing.
                if (row != SECTION_OUTPUT) HandRoutingMenu(*n.Strip);
                n.Strip->ApplyStateWord(word, 0);
                n.MonoPair = mono;
                // With an unset position AnimateToward returns its target at once instead of
                // sliding from an old place.
                n.X = kUnsetX;
                std::copy(std::begin(snapshots), std::end(snapshots), n.SnapshotStates);
            }
            // The odd slot takes the flag even when a stereo pair leaves it empty, so both halves
            // of the pair agree.
            Slots_[row][i + 1].MonoPair = mono;
            (row == SECTION_OUTPUT ? outputsChanged : sourcesChanged) = 1;
        }
    if (outputsChanged) {
        // The outputs offered as destinations changed with the pair.
        BuildRoutingMenu();
        for (int row = 0; row < 2; ++row)
            for (StripSlot& s : Slots_[row])
                if (s.Strip) HandRoutingMenu(*s.Strip);
        // The current submix may now name the second half of a stereo pair; this moves it to the
        // even row and re-applies it to all source strips.
        SelectSubmix(-2, 0);
    } else if (sourcesChanged) {
        // With only sources changed the selection is still valid, and the new strips merely need
        // to be given it.
        ApplyDestinations();
    }
    ApplyStripRoles();
}

// Row -1 stands for free mode, in which no single submix is shown. Source strips and output
// highlighting get the same row, so they cannot disagree.
void CChannelHandler::ApplyDestinations() {
    const int row = IsFreeMode() ? -1 : CurrentSubmix_;
    const int trim = IsTrimMode();
    for (int r = 0; r < 2; ++r)
        for (StripSlot& s : Slots_[r])
            if (s.Strip) s.Strip->SetDestination(row, trim);
    ShowSelectedOutputs(row);
}

// Takes a submix row, which is the output channel plus 2. A negative row re-applies the current
// submix, and in free mode the row is ignored. A call that is not quiet returns at once, without
// telling the remotes, if the row is already current or cannot be selected; callers that need a
// refresh therefore pass a negative row. A quiet call skips the remotes but still updates the
// strips.
int CChannelHandler::SelectSubmix(int row, BOOL quiet) {
    if (device_ == nullptr) return 0;
    // Moves the second half of a stereo pair to the first. Row 7 is output 5 and becomes row 6,
    // output 4. Clearing the lowest bit works on rows as well as on channels because the offset of
    // 2 is even.
    auto evenWhenStereo = [&](int r) {
        return r >= 2 && r - 2 < kMaxChannels && device_->IsStereo(r - 2, SECTION_OUTPUT) ? r & ~1
                                                                                          : r;
    };
    const int free = IsFreeMode();
    if (row < 0) {
        if (!free) CurrentSubmix_ = evenWhenStereo(CurrentSubmix_);
    } else if (!free) {
        row = evenWhenStereo(row);
        if (row != CurrentSubmix_ && IsSelectableSubmix(row)) {
            CurrentSubmix_ = row;
        } else if (!quiet) {
            return CurrentSubmix_;
        }
    }
    if (!quiet) {
        TellRemotes();
        if (LayoutFilterState() == 2) RelayoutRequested_ = 1;
    }
    // The strips only ever get a submix that is offered: a quiet call with another row
    // re-applies the current one.
    ApplyDestinations();
    return CurrentSubmix_;
}

void CChannelHandler::SelectSubmix(CChannelStrip&, int row) {
    SetTrimMode(0);
    SelectSubmix(row, 0);
}

// With toggle false this only reads the link. A link number outside 0 to 7 reads as off.
int CChannelHandler::ToggleSubmixLink(int link, BOOL toggle) {
    if (link < 0 || link >= 8) return 0;
    if (toggle) SubmixLinks_[link] ^= 1;
    return SubmixLinks_[link];
}

int CChannelHandler::ToggleControlStrip(BOOL toggle) {
    if (toggle) {
        HideControlStrip_ ^= 1;
        redrawAll_ = 1;
        // The sidebar slides on the timer's passes, without waiting for a full paint.
        SidebarTarget_ = HideControlStrip_ ? 0 : sv::ViewGeometry(Zoom_).sidebarWidth;
    }
    return HideControlStrip_;
}

// One timer pass: check the model, update visibility, then meters, then remote input, and last the
// strips if anything changed. UpdateVisibility has to run before redrawAll_ is cleared at the end,
// as it treats that flag as a reason for a full pass too.
void CChannelHandler::Poll(sv::GfxSurface, int, BOOL foreground) {
    Revalidate();
    if (device_ == nullptr) return;
    // Level texts are updated on every tenth pass only; on the others the strips get text mode 0
    // and update just their meters.
    TextCounter_ = (TextCounter_ + 1) % 10;
    const int textMode = TextCounter_ == 0 ? LevelTextMode() : 0;
    UpdateVisibility();
    const int postFx = MeterPostFx();
    // Bit 0 of postFx covers inputs and playbacks, bit 1 the outputs. The export takes the
    // opposite sense: a postFx of 2 passes 1 and 0 here, while the output strips below get 1 and
    // the others 0.
    device_->ExportMeters(MeterBuffer_.get(), (postFx & 1) ? 0 : 1, (postFx & 2) ? 0 : 1);
    for (int row = 0; row < 3; ++row)
        for (StripSlot& s : Slots_[row])
            if (s.Strip)
                s.Strip->UpdateMeters(MeterBuffer_.get(), textMode,
                                      row == SECTION_OUTPUT ? (postFx >> 1) & 1 : postFx & 1);
    FollowRemoteLinks();
    TakeHardwareKey();
    const int changed = device_->TakeClientDirty(clientId_, foreground ? 1 : 0, 0);
    RefreshControlRoom(changed != 0 || redrawAll_ != 0);
    RefreshSidebar(changed != 0 || redrawAll_ != 0);
    if (changed == 0 && redrawAll_ == 0) return;
    for (int row = 0; row < 3; ++row)
        for (StripSlot& s : Slots_[row])
            if (s.Strip) s.Strip->RefreshAll(0);
    redrawAll_ = 0;
    // Quiet, so that a refresh does not send the unchanged selection to the remotes again.
    SelectSubmix(-2, 1);
}

// Storing takes effect at once, recalling in two calls. With recall 0, a code of 0 to 7 saves the
// strips' words in that snapshot and cancels a waiting recall; a code such as 0x103 only notes
// snapshot 3 as waiting. The next call with recall set then applies it.
void CChannelHandler::StoreRecallStripStates(int code, int recall) {
    if (recall == 0) {
        if (code >= 0 && code < 8) {
            for (auto& row : Slots_)
                for (StripSlot& s : row)
                    if (s.Strip) s.SnapshotStates[code] = s.Strip->GetStateWord();
            PendingSnapshotStates_ = -1;
        } else if ((code & 0x100) != 0 && (code & 0xff) < 8) {
            PendingSnapshotStates_ = code & 0xff;
        }
        return;
    }
    const int pending = PendingSnapshotStates_;
    // Cleared before the words are applied, so one request is carried out once. A call with
    // nothing waiting changes nothing.
    PendingSnapshotStates_ = -1;
    if (pending < 0 || pending >= 8) return;
    // A word of 0 means nothing was stored for this slot, and its strip keeps its present state.
    for (auto& row : Slots_)
        for (StripSlot& s : row)
            if (s.Strip && s.SnapshotStates[pending] != 0)
                s.Strip->ApplyStateWord(s.SnapshotStates[pending], 2);
}

// Packs the hit into one number, the row above bit 16 and the channel below: row 2, channel 4
// gives 0x20004. The result is -1 where there is no strip. The control room is asked first, so its
// answer wins over the rows.
int CChannelHandler::HitTest(int x, int y) const {
    if (const int room = HitTestControlRoom(x, y); room >= 0) return room;
    for (int row = 0; row < 3; ++row) {
        if (y < RowTop_[row] || y >= RowBottom_[row]) continue;
        if (x < RowLeft_[row] || x > RowRight_[row]) continue;
        for (const StripSlot& s : Slots_[row]) {
            if (!s.Strip || !s.OnScreen || s.Strip->IsHidden()) continue;
            if (x >= s.X && x < s.X + s.Strip->GetWidth(1)) return s.Strip->Channel() | row << 16;
        }
        return -1;
    }
    return -1;
}

// Offers a message to the strips, the row bars, the control room and the sidebar in turn and
// collects their result bits; bit 4 asks for a repaint at the end. Once the view has been
// destroyed during one of these calls, no member may be touched, hence the immediate returns.
int CChannelHandler::OnMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Revalidate();
    if (device_ == nullptr) return 0;
    int result = 0;
    // This copy shares ownership of the flag, so it can still be read after the view itself has
    // been deleted.
    const std::shared_ptr<bool> alive = viewAlive_;
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < kStripSlots; ++i) {
            StripSlot& s = Slots_[row][i];
            if (!s.Strip || !s.OnScreen || s.InControlRoom) continue;
            const int r = s.Strip->OnMouse(hwnd, msg, wp, lp);
            result |= r;
            // After a strip's menu or dialog: the view or its device may be gone.
            if (!*alive) return 1;
            if (r != 0) {
                // Revalidate may rebuild the strips this loop is walking over. If the device
                // changed, the rest of the message no longer applies to what is on screen and is
                // dropped.
                CDevSettings* before = device_;
                Revalidate();
                if (device_ != before || device_ == nullptr) return result;
            }
        }
    const int bars = OnRowBarMessage(hwnd, msg, wp, lp);
    if (bars < 0) return 1;  // the locator question's modal loop: the view or device went away
    result |= bars;
    result |= ControlRoomInput(hwnd, msg, wp, lp);
    if (!*alive) return 1;
    if (device_ == nullptr) return result;
    // The cast to short keeps the sign. With the mouse captured, a point 5 pixels left of the
    // window arrives as 0xFFFB and has to become -5.
    const int x = static_cast<short>(LOWORD(lp));
    const int y = static_cast<short>(HIWORD(lp));
    if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) {
        // Either button selects the output under the mouse as submix, so the context menu opens
        // with that output already current.
        const int hit = HitTest(x, y);
        if (hit >= 0 && (hit >> 16) == SECTION_OUTPUT) {
            SelectSubmix((hit & 0xffff) + 2, 0);
            result |= 4;
        }
        if (msg == WM_RBUTTONDOWN && hit >= 0) {
            // The menu runs a modal loop: this view may be gone when it returns.
            if (RunContextMenu(hwnd, x, y, hit & 0xffff, hit >> 16) == 0) return 1;
            result |= 4;
        }
    }
    if (msg == WM_KEYDOWN && device_ != nullptr &&
        device_->DispatchProgramKey(static_cast<int>(wp)) != 0)
        result |= 4;
    result |= OnSidebarWindowMessage(hwnd, msg, wp, lp);
    if (!*alive) return 1;
    if ((result & 4) != 0) ::InvalidateRect(hwnd, nullptr, FALSE);
    return result;
}

void CChannelHandler::SaveState(CXmlSettingsDoc* doc, const char* section, const char* group) {
    if (doc == nullptr) return;
    char key[48];
    for (int r = 0; r < kViewRows; ++r)
        doc->SetInt(section, group, kScrollKeys[r], ScrollPos_[r]);
    doc->SetInt(section, group, "SplitPosition", SplitPosition_);
    for (int r = 0; r < 3; ++r)
        for (int n = 0; n < 2; ++n) {
            // The locator number in the key starts at 1: row 0 has "ScrollLocator01" and
            // "ScrollLocator02".
            std::snprintf(key, sizeof(key), "ScrollLocator%d%d", r, n + 1);
            doc->SetInt(section, group, key, Locators_[r][n]);
        }
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < kStripSlots; ++i) {
            const StripSlot& s = Slots_[r][i];
            if (!s.Strip) continue;
            std::snprintf(key, sizeof(key), "%s%i", kStateKeys[r], i);
            doc->SetInt(section, group, key, s.Strip->GetStateWord());
            // Eight numbers of at most 11 characters, seven commas and the end mark need 96 bytes.
            char words[120];
            std::snprintf(words, sizeof(words), "%i,%i,%i,%i,%i,%i,%i,%i", s.SnapshotStates[0],
                          s.SnapshotStates[1], s.SnapshotStates[2], s.SnapshotStates[3],
                          s.SnapshotStates[4], s.SnapshotStates[5], s.SnapshotStates[6],
                          s.SnapshotStates[7]);
            std::snprintf(key, sizeof(key), "%s%iSnapshots", kStateKeys[r], i);
            doc->SetString(section, group, key, words);
        }
    doc->SetInt(section, group, "RoutingDest", CurrentSubmix_);
    doc->SetInt(section, group, "RoutingView", RoutingMode_);
    doc->SetInt(section, group, "TrimMode", Trim_);
    doc->SetInt(section, group, "HideControlStrip", HideControlStrip_);
    SaveSidebarState(doc, section, group);
    for (int k = 0; k < 8; ++k)
        doc->SetInt(section, group, kFollowKeys[k], SubmixLinks_[k]);
    SaveControlRoomState(doc, section, group);
}

// Restores what SaveState wrote. The strips must have been built before, as the words of empty
// slots are skipped. Routing mode, trim mode and links are read ahead of the submix, because the
// selection made near the end depends on all three.
void CChannelHandler::LoadState(const CXmlSettingsDoc* doc, const char* section,
                                const char* group) {
    if (doc == nullptr) return;
    char key[48];
    for (int r = 0; r < kViewRows; ++r)
        ScrollPos_[r] = std::max(0, doc->GetInt(section, group, kScrollKeys[r], 0));
    SplitPosition_ = doc->GetInt(section, group, "SplitPosition", -1);
    for (int r = 0; r < 3; ++r)
        for (int n = 0; n < 2; ++n) {
            std::snprintf(key, sizeof(key), "ScrollLocator%d%d", r, n + 1);
            // A missing key keeps the position AttachDevice worked out. The clamp keeps a stored
            // locator within the slots.
            Locators_[r][n] =
                std::clamp(doc->GetInt(section, group, key, Locators_[r][n]), 0, kStripSlots - 1);
        }
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < kStripSlots; ++i) {
            StripSlot& s = Slots_[r][i];
            if (!s.Strip) continue;
            std::snprintf(key, sizeof(key), "%s%i", kStateKeys[r], i);
            const int word = doc->GetInt(section, group, key, -1);
            // -1 is the default for a missing key, so a strip without a saved word keeps its
            // state.
            if (word != -1) s.Strip->ApplyStateWord(word, 0);
            std::snprintf(key, sizeof(key), "%s%iSnapshots", kStateKeys[r], i);
            char words[120] = "";
            if (doc->GetString(section, group, key, words) == 0 || words[0] == '\0') continue;
            int w[8];
            // Parsed into a local array first: a list with fewer than eight numbers leaves the
            // slot's snapshots untouched.
            if (std::sscanf(words, "%i,%i,%i,%i,%i,%i,%i,%i", &w[0], &w[1], &w[2], &w[3], &w[4],
                            &w[5], &w[6], &w[7]) == 8)
                std::copy(std::begin(w), std::end(w), s.SnapshotStates);
        }
    RoutingMode_ =
        doc->GetInt(section, group, "RoutingView", 0) == 1 ? sv::kRoutingFree : sv::kRoutingSubmix;
    Trim_ = doc->GetInt(section, group, "TrimMode", 0) != 0 ? 1 : 0;
    HideControlStrip_ = doc->GetInt(section, group, "HideControlStrip", 0) != 0 ? 1 : 0;
    // Without a saved value the first MIDI and the first OSC link are on and the other six are
    // off.
    for (int k = 0; k < 8; ++k)
        SubmixLinks_[k] = doc->GetInt(section, group, kFollowKeys[k], k < 2 ? 1 : 0) != 0;
    LoadSidebarState(doc, section, group);
    int dest = doc->GetInt(section, group, "RoutingDest", CurrentSubmix_);
    // A linked remote that is connected now overrides the stored submix. In free mode the stored
    // row is not used at all, and the negative row only re-applies the state.
    const int linked = GetLinkedSubmix();
    if (linked >= 0) dest = linked;
    SelectSubmix(IsFreeMode() ? -2 : dest, 0);
    LoadControlRoomState(doc, section, group);
    LoadRowBarState();
    redrawAll_ = 1;
}

// ---------------------------------------------------------------------------------------------
// Submix selection, remote links and what the strips ask of the view

int CChannelHandler::IsFreeMode() const {
    return RoutingMode_ == sv::kRoutingFree ? 1 : 0;
}

int CChannelHandler::IsTrimMode() const {
    return Trim_;
}

void CChannelHandler::SetTrimMode(int on) {
    Trim_ = on ? 1 : 0;
}

int CChannelHandler::LayoutFilterState() const {
    return LayoutPresetState();
}

int CChannelHandler::RoutingMode() const {
    return IsFreeMode() ? sv::kRoutingFree : sv::kRoutingSubmix;
}

int CChannelHandler::LostRegistration() const {
    return Registered_ != 0 && device_ != nullptr && device_->GetClientSlot(clientId_) < 0;
}

// Rows 0 and 1 are always accepted. From row 2 on, the output must be within the device's count,
// exist at the current rate and be in the active range; layout filter state 1 lifts only the last
// of these. The device is used unchecked, so callers test it first.
int CChannelHandler::IsSelectableSubmix(int row) {
    if (row < 2) return 1;
    const int output = row - 2;
    if (output >= kMaxChannels || output >= device_->OutputCount()) return 0;
    const int rate = std::clamp(device_->GetSampleRateIndex(0), 0, 8);
    if (g_DeviceTypeInfo.ChannelExists(DeviceType_, SECTION_OUTPUT, rate, output) == 0) return 0;
    return LayoutFilterState() == 1 || device_->IsChannelInActiveRange(SECTION_OUTPUT, output, 0);
}

// Sends the selection to every linked remote, with trim mode reported as submix 0.
// FollowRemoteLinks reads it the same way, so both directions have to change together.
void CChannelHandler::TellRemotes() {
    const int submix = IsTrimMode() ? 0 : CurrentSubmix_;
    for (int k = 0; k < 8; ++k) {
        if (!SubmixLinks_[k]) continue;
        RemoteSelection sel = RemoteSelections_[k];
        sel.Submix = submix;
        device_->SetRemoteSelection(k, &sel, 1);
        // The stored copy is brought in line with what was sent, as it is also what
        // ApplyStripRoles takes the highlight from.
        RemoteSelections_[k].Submix = submix;
    }
    device_->SetViewHint(submix);
}

void CChannelHandler::ShowSelectedOutputs(int row) {
    // Rows shown selected: the submix, its Main Out / Main Out B partner and its mirror group.
    bool marked[kMaxChannels + 2] = {};
    if (row >= 2 && row < kMaxChannels + 2) {
        marked[row] = true;
        // A negative global means that no channel is assigned; the margin of 0.5 keeps the float
        // comparison clear of rounding. A channel becomes a row by adding 2.
        const int mainRow = device_->GetGlobal(GP_MAIN_CHANNEL) > -0.5f
                                ? device_->GetGlobalInt(GP_MAIN_CHANNEL) + 2
                                : -1;
        const int mainBRow = device_->GetGlobal(GP_MAIN_B_CHANNEL) > -0.5f
                                 ? device_->GetGlobalInt(GP_MAIN_B_CHANNEL) + 2
                                 : -1;
        // The two halves of a stereo output count as one: rows 6 and 7 match if output 4 is
        // stereo, and differ if it is mono.
        auto samePair = [&](int a, int b) {
            return a >= 2 && b >= 2 &&
                   (a == b || (device_->IsStereo(a - 2, SECTION_OUTPUT) && (a & ~1) == (b & ~1)));
        };
        if (mainRow >= 2 && mainBRow >= 2 && mainRow < kMaxChannels + 2 &&
            mainBRow < kMaxChannels + 2) {
            if (samePair(row, mainRow)) marked[mainBRow] = true;
            if (samePair(row, mainBRow)) marked[mainRow] = true;
        }
        // The list ends at the first 0 and already holds rows, so nothing is added to its entries.
        if (const std::uint8_t* members = device_->GetMirrorGroup(row - 2)) {
            for (int i = 0; i < kMaxChannels && members[i] != 0; ++i)
                if (members[i] < kMaxChannels + 2) marked[members[i]] = true;
        }
    }
    // Free mode and trim mode belong to no single output, so all outputs are shown selected.
    const int all = row < 0 || IsTrimMode();
    for (StripSlot& s : Slots_[SECTION_OUTPUT]) {
        if (!s.Strip) continue;
        const int own = s.Strip->Channel() + 2;
        // A stereo strip stands for two rows and is selected if either of them is marked.
        const int last = s.Strip->IsMono() ? own : own + 1;
        int selected = all;
        for (int r = own; r <= last && !selected && r < kMaxChannels + 2; ++r)
            selected = marked[r] ? 1 : 0;
        s.Strip->SetSelected(selected);
    }
}

// Takes over the selection of linked, connected remotes. A submix of 1 or more is selected and
// ends trim mode; anything lower turns trim mode on. The remotes' records are stored even when
// they are not followed.
void CChannelHandler::FollowRemoteLinks() {
    for (int k = 0; k < 8 && device_ != nullptr; ++k) {
        RemoteSelection sel = RemoteSelections_[k];
        RemoteInUse_[k] = device_->GetRemoteSelection(k, &sel) == 1 ? 1 : 0;
        RemoteSelections_[k] = sel;
        if (!RemoteInUse_[k] || !SubmixLinks_[k] || sel.Connected <= 0) continue;
        if (sel.Submix >= 1) {
            if (sel.Submix != CurrentSubmix_) SelectSubmix(sel.Submix, 0);
            // The extra call with -1 is needed after a change of trim mode: SelectSubmix returns
            // early for the row that is already current, and the strips would not learn of the
            // change.
            if (IsTrimMode()) {
                SetTrimMode(0);
                SelectSubmix(-1, 0);
            }
        } else if (!IsTrimMode()) {
            SetTrimMode(1);
            SelectSubmix(-1, 0);
        }
    }
}

// If several linked remotes have a submix, the one with the highest link number wins. The stored
// remote records are not touched, and -1 means that no remote has a say.
int CChannelHandler::GetLinkedSubmix() {
    if (device_ == nullptr) return -1;
    int submix = -1;
    for (int k = 0; k < 8; ++k) {
        RemoteSelection sel{};
        if (!SubmixLinks_[k] || device_->GetRemoteSelection(k, &sel) != 1) continue;
        if (sel.Connected > 0 && sel.Submix > 0) submix = sel.Submix;
    }
    return submix;
}

// A key code is a submix row: 0 turns trim mode on, other rows turn it off, and a negative code
// means no key. The checks come before SetTrimMode, so a refused code leaves the mode alone as
// well.
void CChannelHandler::TakeHardwareKey() {
    const int code = device_->TakePendingKeyCode(1);
    if (code < 0 || code == CurrentSubmix_) return;
    // A code is a row this device may not have.
    if (code >= 2 && !IsSelectableSubmix(code)) return;
    SetTrimMode(code == 0 ? 1 : 0);
    SelectSubmix(code, 0);
}

// Lists the active outputs as routing destinations in three parallel arrays: the menu text,
// whether the entry is a stereo pair, and the submix row it stands for. An entry number is valid
// only until the next build, as the list shifts with the rate and the active range.
void CChannelHandler::BuildRoutingMenu() {
    RoutingCount_ = 0;
    if (device_ == nullptr) return;
    const int rate = std::clamp(device_->GetSampleRateIndex(0), 0, 8);
    const int outputs = std::min(device_->OutputCount(), kMaxChannels);
    auto add = [&](int output, int stereo) {
        if (RoutingCount_ >= kRoutingEntries) return;
        char label[kTextRowChars] = {};
        if (stereo) {
            g_DeviceTypeInfo.GetPairLabel(DeviceType_, SECTION_OUTPUT, rate, output, label, 0);
        } else {
            g_DeviceTypeInfo.GetChannelLabel(DeviceType_, SECTION_OUTPUT, rate, output, label, 0);
        }
        // An output without a label is named by its number counted from 1, so output 4 reads "Out
        // 5".
        if (label[0] == '\0') std::snprintf(label, sizeof label, "Out %d", output + 1);
        char* row = RoutingMenu_[RoutingCount_];
        std::memset(row, 0, kTextRowChars);
        sv::CopyText(row, kTextRowChars - 1, label);
        // The last byte of a row is its mark, not text. PopupValueMenu takes a blank as unmarked,
        // so a 0 left there would count as a mark.
        row[kTextRowChars - 1] = ' ';
        RoutingStereo_[RoutingCount_] = stereo;
        RoutingTargets_[RoutingCount_] = output + 2;
        ++RoutingCount_;
    };
    for (int i = 0; i < outputs; i += 2) {
        // The pair is judged by its even output alone; the odd one follows it.
        if (g_DeviceTypeInfo.ChannelExists(DeviceType_, SECTION_OUTPUT, rate, i) == 0 ||
            !device_->IsChannelInActiveRange(SECTION_OUTPUT, i, 0))
            continue;
        if (device_->IsStereo(i, SECTION_OUTPUT)) {
            add(i, 1);
        } else {
            add(i, 0);
            // With an odd number of outputs the last one has no partner to add.
            if (i + 1 < outputs) add(i + 1, 0);
        }
    }
}

// The marks are updated after the list is set, since they refer to its entries. Output strips are
// passed over.
void CChannelHandler::HandRoutingMenu(CChannelStrip& strip) {
    if (strip.Row() == SECTION_OUTPUT) return;
    strip.SetRoutingList(RoutingMenu_, RoutingStereo_, RoutingTargets_, RoutingCount_);
    strip.UpdateRoutingMarks();
}

const char* CChannelHandler::RoutingMenuRow(int entry) const {
    return entry >= 0 && entry < RoutingCount_ ? RoutingMenu_[entry] : nullptr;
}

int CChannelHandler::RoutingMenuTarget(int entry) const {
    return entry >= 0 && entry < RoutingCount_ ? RoutingTargets_[entry] : -1;
}

void CChannelHandler::ApplyStripRoles() {
    if (device_ == nullptr) return;
    auto global = [&](int index) {
        return device_->GetGlobal(index) > -0.5f ? device_->GetGlobalInt(index) : -1;
    };
    const int talk = global(GP_TALK_CHANNEL), listen = global(GP_LISTEN_CHANNEL);
    // A stereo strip on channel 4 covers channels 4 and 5, a mono strip only its own.
    auto covers = [](const CChannelStrip& s, int channel) {
        return channel >= s.Channel() && channel <= s.Channel() + (s.IsMono() ? 0 : 1);
    };
    for (StripSlot& s : Slots_[SECTION_INPUT]) {
        if (!s.Strip) continue;
        const int isListen = listen >= 0 && covers(*s.Strip, listen);
        const int isTalk = talk >= 0 && covers(*s.Strip, talk);
        // Listen counts as a special role too, and the second argument tells the two apart.
        s.Strip->SetSpecialRole(isTalk || isListen, isListen, 0, 0);
    }
    // Strips in the bank of a connected MIDI remote show that remote's submix.
    for (int row = 0; row < 3; ++row)
        for (StripSlot& s : Slots_[row]) {
            if (!s.Strip) continue;
            int highlight = -1;
            for (int k = 0; k < 8; k += 2) {
                const RemoteSelection& sel = RemoteSelections_[k];
                // The remote has to be in state 2 here, stricter than the above-zero test for
                // following its submix, and its bank must be on this row. If several remotes cover
                // a strip, the last one sets the highlight.
                if (!RemoteInUse_[k] || sel.Connected != 2 || sel.Bus != row) continue;
                for (int channel : sel.StripChannels)
                    if (channel >= 0 && covers(*s.Strip, channel)) highlight = sel.Submix;
            }
            s.Strip->SetRemoteHighlight(highlight);
        }
}

// Returns 0 only if the view was deleted while the menu was open; the caller must then leave
// without touching a member. All other endings return 1, including a click that hit no strip and a
// device that changed meanwhile.
int CChannelHandler::RunContextMenu(HWND hwnd, int x, int y, int channel, int row) {
    BuildContextMenu(x, y, channel, row);
    if (clickedRow_ < 0) return 1;
    // The menu works on copies of the rows: the loop inside may delete this view.
    char rows[kContextMenuRows][kTextRowChars];
    for (int r = 0; r < kContextMenuRows; ++r)
        sv::CopyText(rows[r], MenuRow(r));
    ControlRecord record = MenuRecord();
    // Points the record at the local rows, which stay valid for as long as the menu is open.
    record.textList = rows;
    const std::shared_ptr<bool> alive = viewAlive_;
    CDevSettings* before = device_;
    const int item = sv::PopupValueMenu(hwnd, record);
    if (!*alive) return 0;
    // The device may have been unplugged or replaced meanwhile: act only on the one still there.
    Revalidate();
    if (device_ == nullptr || device_ != before) return 1;
    ExecuteContextCommand(item);
    return 1;
}

// ---- Operations for the strips and their panels

int CChannelHandler::GroupEditBit(int kind) const {
    // Returns the whole edit mode rather than a group number, but only if it belongs to the kind
    // asked for; otherwise 0.
    return kind >= 0 && kind <= 2 && GetGroupEditKind(kind) != 0 ? GroupEditMode_ : 0;
}

// For kinds 0 to 2 the result is the group number from 1 to 4, or 0 if another kind is being
// edited. Kind 3 asks whether any group is being edited at all.
int CChannelHandler::GetGroupEditKind(int kind) const {
    const int m = GroupEditMode_;
    switch (kind) {
        case 0:
            return m >= GB_MUTE_GROUP_1 && m < GB_MUTE_GROUP_1 + 4 ? m - GB_MUTE_GROUP_1 + 1 : 0;
        case 1: return m >= GB_SOLO_GROUP_1 && m <= GB_SOLO_GROUP_4 ? m - GB_SOLO_GROUP_1 + 1 : 0;
        case 2:
            return m >= GB_FADER_GROUP_1 && m <= GB_FADER_GROUP_4 ? m - GB_FADER_GROUP_1 + 1 : 0;
        case 3:
            return GetGroupEditKind(0) != 0 || GetGroupEditKind(1) != 0 || GetGroupEditKind(2) != 0;
        default: return 0;
    }
}

// The mode is stored before it is tested, because GetGroupEditKind reads the member. A value that
// names no group ends group editing.
void CChannelHandler::SetGroupEditMode(int mode) {
    GroupEditMode_ = mode & 0xffff;
    if (GetGroupEditKind(3) == 0) GroupEditMode_ = 0;
    for (int row = 0; row < 3; ++row)
        for (StripSlot& s : Slots_[row])
            if (s.Strip) s.Strip->UpdateButtons();
}

// A name takes precedence: if one is given, the channel is renamed and the value is ignored.
int CChannelHandler::SetStripParam(ParamAddress* address, float value, const char* name) {
    if (device_ == nullptr || address == nullptr) return 0;
    if (name != nullptr) return device_->SetChannelName(address, name, clientId_);
    // A Query of -1 means the caller left the group open, so the group being edited is filled in.
    // This changes the caller's address, and an address used again keeps that group.
    if (address->Kind == KIND_CROSSPOINT && address->Param == XP_GROUP_FLAGS &&
        address->Query == -1)
        address->Query = static_cast<std::int8_t>(GroupEditMode_);
    return device_->SetParamByAddress(address, value, clientId_, 0);
}

// Given a name buffer it fetches the display name, otherwise the number. While hardware names are
// shown it returns 0 and leaves the buffer as it was.
int CChannelHandler::GetStripParam(ParamAddress* address, float* out, char* nameBuffer,
                                   int nameSize) {
    if (device_ == nullptr || address == nullptr) return 0;
    if (nameBuffer != nullptr) {
        if (nameSize <= 0 || ShowsHardwareNames()) return 0;
        return device_->GetChannelDisplayName(address, nameBuffer, nameSize, 0);
    }
    if (out == nullptr) return 0;
    if (address->Kind == KIND_CROSSPOINT && address->Param == XP_GROUP_FLAGS &&
        address->Query == -1)
        address->Query = static_cast<std::int8_t>(GroupEditMode_);
    return device_->GetParam(address, out, clientId_);
}

// 127 is returned where the device has no such level or the channel is out of range. The device's
// byte is signed, so 0xF6 reads as -10.
float CChannelHandler::GetDetectorLevel(int channel, int row, int kind) {
    if (device_ == nullptr || (device_->GetFeatureFlags() & 0x8) == 0 || channel < 0 ||
        channel >= device_->InputCount())
        return 127.0f;
    return static_cast<float>(
        static_cast<std::int8_t>(device_->GetDeviceInputByte(channel, row, kind)));
}

// Calls fn for the given strip and each one after it in the row, hidden strips included. In the
// output row it stays on the strip's own side of the control room split, so a change made in one
// part does not spread to the other.
template <typename Fn>
void CChannelHandler::ForRowFrom(const CChannelStrip& strip, Fn fn) {
    const int row = strip.Row();
    if (row < 0 || row > 2 || strip.Channel() < 0 || strip.Channel() >= kStripSlots) return;
    const int line = Slots_[row][strip.Channel()].InControlRoom;
    for (int i = strip.Channel(); i < kStripSlots; ++i) {
        StripSlot& s = Slots_[row][i];
        if (!s.Strip || (row == SECTION_OUTPUT && s.InControlRoom != line)) continue;
        fn(*s.Strip);
    }
}

void CChannelHandler::ApplyToRow(CChannelStrip& strip, int word) {
    ForRowFrom(strip, [&](CChannelStrip& s) { s.ApplyStateWord(word, 1); });
    // The new state may change which strips are shown, so the next UpdateVisibility has to do its
    // full pass.
    RelayoutRequested_ = 1;
}

// Writes both channels of a stereo strip: one on channel 4 sets 4 and 5. The address is copied for
// each write, because SetStripParam may fill in its Query field.
void CChannelHandler::SetParamOnRow(const CChannelStrip& strip, ParamAddress address, float value) {
    if (device_ == nullptr) return;
    ForRowFrom(strip, [&](CChannelStrip& s) {
        for (int k = 0; k < (s.IsMono() ? 1 : 2); ++k) {
            ParamAddress a = address;
            a.Channel = s.Channel() + k;
            SetStripParam(&a, value, nullptr);
        }
    });
}

void CChannelHandler::RecordFromHere(CChannelStrip& strip, float value) {
    // The channel 0 in this address is only a start value; SetParamOnRow replaces it with each
    // strip's own channel.
    SetParamOnRow(strip, MakeParamAddress(KIND_CHANNEL, strip.Row(), 0, CP_RECORD_ENABLE), value);
}
