#include "views/channel_handler.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/text.h"
#include "device/device_type_info.h"
#include "model/xml_settings_doc.h"
#include "ui/gfx.h"

namespace sv {

int AnimateToward(int position, int target, int minStep) {
    if (position == kUnsetX) return target;
    if (position == target) return position;
    const int distance = std::abs(target - position);
    const int step = std::min(distance, std::max(distance / 4, minStep));
    return position + (target > position ? step : -step);
}

}  // namespace sv

namespace {

constexpr const char* kStateKeys[3] = {"InputState", "PlaybackState", "OutputState"};
constexpr const char* kScrollKeys[kViewRows] = {"ScrollPosIn", "ScrollPosPb", "ScrollPosOut",
                                                "ScrollPosMon"};
constexpr const char* kFollowKeys[8] = {"FollowMIDI",  "FollowOSC1", "FollowMIDI2", "FollowOSC2",
                                        "FollowMIDI3", "FollowOSC3", "FollowMIDI4", "FollowOSC4"};

}  // namespace

CChannelHandler::CChannelHandler(sv::DeviceLookup lookup)
    : lookup_(lookup), MeterBuffer_(std::make_unique<float[]>(kMeterExportFloats)) {}

CChannelHandler::~CChannelHandler() {
    *viewAlive_ = false;
    DeleteStrips();
}

CChannelStrip* CChannelHandler::StripAt(int row, int slot) const {
    if (row < 0 || row >= kViewRows || slot < 0 || slot >= kStripSlots) return nullptr;
    return Slots_[row][slot].Strip.get();
}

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
    DeleteStrips();
    CSonvistaFunction::AttachDevice(0, host, device, deviceName);
    DeviceType_ = device != nullptr ? device->GetDeviceType() : 0;
    noFx_ = device != nullptr && g_DeviceTypeInfo.HasFx(DeviceType_) == 0 ? 1 : 0;
    ShownNoDevice_ = 0;
    BuildStrips();
    AttachSidebar();
    for (auto& loc : Locators_) {
        loc[0] = Columns_ / 3;
        loc[1] = 2 * Columns_ / 3;
    }
    SampleRateIndex_ = -1;
    RelayoutRequested_ = 1;
    redrawAll_ = 1;
    UpdateVisibility();
    SelectSubmix(-2, 0);
}

void CChannelHandler::BuildStrips() {
    if (device_ == nullptr) return;
    int highest = -2;
    for (int row = 0; row < 3; ++row) {
        const int count = std::min(g_DeviceTypeInfo.GetMaxChannels(DeviceType_, row), 200);
        for (int i = 0; i + 1 < count + 1 && i < count; i += 2) {
            int exists = 0;
            for (int rate = 0; rate < 9 && !exists; ++rate)
                exists = g_DeviceTypeInfo.ChannelExists(DeviceType_, row, rate, i);
            if (!exists) continue;
            const int stereo = device_->IsStereo(i, row) ? 1 : 0;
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
    Columns_ = highest + 2;
}

void CChannelHandler::Revalidate() {
    if (lookup_ == nullptr) return;
    CDevSettings* now = lookup_(deviceName_);
    if (now == device_) return;
    // The old model may be gone: it is neither asked nor unregistered from.
    device_ = nullptr;
    DeleteStrips();
    if (now != nullptr) AttachDevice(0, host_, now, deviceName_);
    redrawAll_ = 1;
}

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
            const int shown =
                g_DeviceTypeInfo.ChannelExists(DeviceType_, row, rate, i) != 0 &&
                ShownByLayoutFilter(row, i, device_->IsChannelInActiveRange(row, i, 0));
            if (strip->SetHidden(shown ? 0 : 1) != 0) strip->UpdateName();
        }
    for (int row = 0; row < 2; ++row)
        for (int i = 0; i < kStripSlots; ++i)
            if (CChannelStrip* strip = Slots_[row][i].Strip.get()) strip->BuildRoutingList();
}

void CChannelHandler::RebuildStrips() {
    if (device_ == nullptr) return;
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < kStripSlots; i += 2) {
            StripSlot& s = Slots_[row][i];
            if (!s.Strip) continue;
            const int mono = device_->IsStereo(i, row) ? 0 : 1;
            if (mono == s.MonoPair) continue;
            // The pair's routing and "All Submixes" carry over to the new strip or strips.
            const int word = s.Strip->GetStateWord() & 0xffc00;
            const int hidden = s.Strip->IsHidden();
            int snapshots[8];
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
                if (row != SECTION_OUTPUT) n.Strip->BuildRoutingList();
                n.Strip->ApplyStateWord(word, 0);
                n.MonoPair = mono;
                n.X = kUnsetX;
                std::copy(std::begin(snapshots), std::end(snapshots), n.SnapshotStates);
            }
            Slots_[row][i + 1].MonoPair = mono;
            ApplyDestinations();
        }
}

void CChannelHandler::ApplyDestinations() {
    const int row = RoutingMode_ == sv::kRoutingFree ? -1 : CurrentSubmix_;
    for (int r = 0; r < 3; ++r)
        for (StripSlot& s : Slots_[r]) {
            if (!s.Strip) continue;
            if (r != SECTION_OUTPUT) {
                s.Strip->SetDestination(row, Trim_);
            } else {
                const int own = s.Strip->Channel() + 2;
                s.Strip->SetSelected(row < 0 || Trim_ || own == row ||
                                     (!s.Strip->IsMono() && own + 1 == row));
            }
        }
}

int CChannelHandler::SelectSubmix(int row, BOOL quiet) {
    if (device_ == nullptr) return 0;
    const int rate = std::clamp(device_->GetSampleRateIndex(0), 0, 8);
    auto evenWhenStereo = [&](int r) {
        return r >= 2 && device_->IsStereo(r - 2, SECTION_OUTPUT) ? r & ~1 : r;
    };
    if (row < 0) {
        if (RoutingMode_ != sv::kRoutingFree) CurrentSubmix_ = evenWhenStereo(CurrentSubmix_);
    } else if (RoutingMode_ != sv::kRoutingFree) {
        row = evenWhenStereo(row);
        const int selectable =
            row < 2 ||
            (g_DeviceTypeInfo.ChannelExists(DeviceType_, SECTION_OUTPUT, rate, row - 2) != 0 &&
             device_->IsChannelInActiveRange(SECTION_OUTPUT, row - 2, 0));
        if (row != CurrentSubmix_ && selectable) {
            CurrentSubmix_ = row;
        } else if (!quiet) {
            return CurrentSubmix_;
        }
    }
    ApplyDestinations();
    return CurrentSubmix_;
}

void CChannelHandler::SelectSubmix(CChannelStrip&, int row) {
    Trim_ = 0;
    SelectSubmix(row, 0);
}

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

void CChannelHandler::Poll(sv::GfxSurface, int, BOOL foreground) {
    Revalidate();
    if (device_ == nullptr) return;
    TextCounter_ = (TextCounter_ + 1) % 10;
    const int textMode = TextCounter_ == 0 ? LevelTextMode() : 0;
    UpdateVisibility();
    const int postFx = MeterPostFx();
    device_->ExportMeters(MeterBuffer_.get(), (postFx & 1) ? 0 : 1, (postFx & 2) ? 0 : 1);
    for (int row = 0; row < 3; ++row)
        for (StripSlot& s : Slots_[row])
            if (s.Strip)
                s.Strip->UpdateMeters(MeterBuffer_.get(), textMode,
                                      row == SECTION_OUTPUT ? (postFx >> 1) & 1 : postFx & 1);
    const int changed = device_->TakeClientDirty(clientId_, foreground ? 1 : 0, 0);
    RefreshSidebar(changed != 0 || redrawAll_ != 0);
    if (changed == 0 && redrawAll_ == 0) return;
    for (int row = 0; row < 3; ++row)
        for (StripSlot& s : Slots_[row])
            if (s.Strip) s.Strip->RefreshAll(0);
    redrawAll_ = 0;
    SelectSubmix(-2, 1);
}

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
    PendingSnapshotStates_ = -1;
    if (pending < 0 || pending >= 8) return;
    for (auto& row : Slots_)
        for (StripSlot& s : row)
            if (s.Strip && s.SnapshotStates[pending] != 0)
                s.Strip->ApplyStateWord(s.SnapshotStates[pending], 2);
}

int CChannelHandler::HitTest(int x, int y) const {
    for (int row = 0; row < 3; ++row) {
        if (y < RowTop_[row] || y >= RowBottom_[row]) continue;
        if (x < RowLeft_[row] || x > RowRight_[row]) return -1;
        for (const StripSlot& s : Slots_[row]) {
            if (!s.Strip || !s.OnScreen || s.Strip->IsHidden()) continue;
            if (x >= s.X && x < s.X + s.Strip->GetWidth(1)) return s.Strip->Channel() | row << 16;
        }
        return -1;
    }
    return -1;
}

int CChannelHandler::OnMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Revalidate();
    if (device_ == nullptr) return 0;
    int result = 0;
    const std::shared_ptr<bool> alive = viewAlive_;
    for (int row = 0; row < 3; ++row)
        for (int i = 0; i < kStripSlots; ++i) {
            StripSlot& s = Slots_[row][i];
            if (!s.Strip || !s.OnScreen || s.InControlRoom) continue;
            result |= s.Strip->OnMouse(hwnd, msg, wp, lp);
            // After a strip's menu or dialog: the view or its device may be gone.
            if (!*alive) return 1;
            if (device_ == nullptr) return result;
        }
    const int x = static_cast<short>(LOWORD(lp));
    const int y = static_cast<short>(HIWORD(lp));
    if (msg == WM_LBUTTONDOWN || msg == WM_RBUTTONDOWN) {
        const int hit = HitTest(x, y);
        if (hit >= 0 && (hit >> 16) == SECTION_OUTPUT) {
            SelectSubmix((hit & 0xffff) + 2, 0);
            result |= 4;
        }
        if (msg == WM_RBUTTONDOWN && hit >= 0) {
            // The menu runs a modal loop: this view may be gone when it returns.
            ShowContextMenu(hwnd, x, y, hit & 0xffff, hit >> 16);
            return 1;
        }
    }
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
            std::snprintf(key, sizeof(key), "ScrollLocator%d%d", r, n + 1);
            doc->SetInt(section, group, key, Locators_[r][n]);
        }
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < kStripSlots; ++i) {
            const StripSlot& s = Slots_[r][i];
            if (!s.Strip) continue;
            std::snprintf(key, sizeof(key), "%s%i", kStateKeys[r], i);
            doc->SetInt(section, group, key, s.Strip->GetStateWord());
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
}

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
            Locators_[r][n] =
                std::clamp(doc->GetInt(section, group, key, Locators_[r][n]), 0, kStripSlots - 1);
        }
    for (int r = 0; r < 3; ++r)
        for (int i = 0; i < kStripSlots; ++i) {
            StripSlot& s = Slots_[r][i];
            if (!s.Strip) continue;
            std::snprintf(key, sizeof(key), "%s%i", kStateKeys[r], i);
            const int word = doc->GetInt(section, group, key, -1);
            if (word != -1) s.Strip->ApplyStateWord(word, 0);
            std::snprintf(key, sizeof(key), "%s%iSnapshots", kStateKeys[r], i);
            char words[120] = "";
            if (doc->GetString(section, group, key, words) == 0 || words[0] == '\0') continue;
            int w[8];
            if (std::sscanf(words, "%i,%i,%i,%i,%i,%i,%i,%i", &w[0], &w[1], &w[2], &w[3], &w[4],
                            &w[5], &w[6], &w[7]) == 8)
                std::copy(std::begin(w), std::end(w), s.SnapshotStates);
        }
    RoutingMode_ =
        doc->GetInt(section, group, "RoutingView", 0) == 1 ? sv::kRoutingFree : sv::kRoutingSubmix;
    Trim_ = doc->GetInt(section, group, "TrimMode", 0) != 0 ? 1 : 0;
    HideControlStrip_ = doc->GetInt(section, group, "HideControlStrip", 0) != 0 ? 1 : 0;
    for (int k = 0; k < 8; ++k)
        SubmixLinks_[k] = doc->GetInt(section, group, kFollowKeys[k], k < 2 ? 1 : 0) != 0;
    LoadSidebarState(doc, section, group);
    const int dest = doc->GetInt(section, group, "RoutingDest", CurrentSubmix_);
    SelectSubmix(RoutingMode_ == sv::kRoutingFree ? -2 : dest, 0);
    redrawAll_ = 1;
}
