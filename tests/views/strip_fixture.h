#pragma once
// A channel strip on a device model of any type, with a stand-in window side: menus and dialogs
// answer as a test tells them, and painting is recorded. Shared by the strip's tests and its
// benchmark.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "list_fakes.h"
#include "model/dev_settings.h"
#include "views/channel_strip.h"

namespace strip_test {

// A device model of the base group for any device type: the records, the matrix and the type
// tables of that type, without a device behind it.
class StripModel : public CDevSettings {
public:
    StripModel() { DisablePeriodicTick(); }
    ~StripModel() override { StopDeviceTick(); }
    int InitTypeDefaults(int, int) override { return 1; }
    int CanChangeRecordEnable() override { return 1; }

    // Every record at its descriptor default and every source fader derived.
    void LoadDefaults() {
        auto reset = [&](SettingRecord* r) {
            if (r != nullptr) SetParam(r, r->Descriptor->Default, kNoSlot, -1, 1);
        };
        const int counts[3] = {InputCount(), PlaybackCount(), OutputCount()};
        for (int s = 0; s < 3; ++s)
            for (int c = 0; c < counts[s]; ++c)
                for (int p = 0; p < kChannelParamCount; ++p)
                    reset(ChannelRecord(s, c, p));
        for (int p = 0; p < kGlobalParamCount; ++p)
            reset(GlobalRecord(p));
        for (int row = 0; row < MatrixRows(); ++row)
            for (int col = 0; col < MatrixColumns(); ++col)
                for (int p = 0; p < 3; ++p)
                    reset(CellRecord(col, row, p));
        for (int col = 0; col < InputCount() + PlaybackCount(); ++col)
            UpdateSourceFader(col, SECTION_INPUT, kNoSlot, 1);
    }
};

inline std::unique_ptr<StripModel> MakeModel(int type) {
    auto m = std::make_unique<StripModel>();
    if (m->Init("Strip Test Device (1)", type, 0, 0) != 1) return nullptr;
    m->LoadDefaults();
    return m;
}

// The window side: menus answer menuAnswer, the name dialog types dialogText, the value dialog
// sets dialogValue; duringModal runs inside the "modal loop".
class FakeStripPlatform : public sv::StripPlatform {
public:
    int menuAnswer = -1;
    int menusShown = 0;
    int dialogsShown = 0;
    int playChoice = -1;
    int ctrl = 0;
    std::string dialogText;
    double dialogValue = 0.0;
    int dialogChanges = 1;
    std::function<void()> duringModal;

    void CaptureMouse() override {}
    void ReleaseMouse() override {}
    void ScreenToWindow(int&, int&) override {}
    void InvalidateWindow() override {}
    void WindowDestroyed() override {}
    int PopupValueMenu(const ControlRecord&) override {
        ++menusShown;
        if (duringModal) duringModal();
        return menuAnswer;
    }
    int PopupNestedValueMenu(const ControlRecord&) override { return -1; }
    void RunInputDialog(int kind, ControlRecord& r) override {
        ++dialogsShown;
        if (duringModal) duringModal();
        if (!dialogChanges) return;
        if (kind == sv::kInputDialogName) {
            char* target = const_cast<char*>(static_cast<const char*>(r.textList));
            const int max = static_cast<int>(r.max);
            std::snprintf(target, static_cast<std::size_t>(max) + 1, "%s", dialogText.c_str());
        } else {
            r.value = dialogValue;
        }
        r.flags |= CTL_FLAG_CHANGED | CTL_FLAG_DIRTY;
    }
    int ChoosePlaybackChannel(int, int, int, int) override {
        if (duringModal) duringModal();
        return playChoice;
    }
    int CtrlDown() override { return ctrl; }
};

inline constexpr std::uintptr_t kCtrl = 0x0008;
inline constexpr std::uintptr_t kShift = 0x0004;
inline constexpr std::uintptr_t kLButton = 0x0001;

// The centre of a control of the strip, in window coordinates.
inline std::intptr_t CentreOf(const CChannelStrip& s, int id) {
    const ControlRecord* r = s.Controls().Find(id);
    if (r == nullptr) return sv::test::Point(-1, -1);
    return sv::test::Point(r->x + r->w / 2, r->y + r->h / 2);
}

}  // namespace strip_test
