#pragma once
// CChannelStrip: one vertical strip of the channel view: fader, pan or balance, buttons, meters,
// name and routing menu of one mono channel or one stereo pair of a row (hardware inputs,
// software playbacks or hardware outputs). It owns one control list and at most one pop-out
// panel placed at its right edge. It holds no mixer data: every value is read from the device
// model and written back through it (SetParamByAddress under the strip's client id), so a
// change made elsewhere shows after the strip's next update and an update that finds nothing
// changed draws nothing.
//
// A view owns a row of strips: it binds each to its device model and client id, gives it its
// channel, row and zoom, places it, hands it the mouse messages over it and paints it on its
// timer. What the strip asks of the view (routing mode, group editing, names shown, the submix
// to select) goes through StripOwner; a strip without an owner behaves as in a view with the
// defaults. GUI thread only.

#include <cstdint>
#include <memory>

#include "model/param_tables.h"
#include "ui/control_list.h"
#include "views/channel_panel.h"
#include "views/fader_scales.h"
#include "views/live_objects.h"

#ifdef _WIN32
#include <windows.h>
#endif

class CDevSettings;
class CChannelStrip;

namespace sv {

// Routing modes of the view.
inline constexpr int kRoutingSubmix = 0;
inline constexpr int kRoutingFree = 1;

// What a strip asks of the view that owns it. The defaults are those of a view in the Submix
// mode, editing no group, showing user names.
class StripOwner {
public:
    virtual ~StripOwner() = default;
    virtual int RoutingMode() const { return kRoutingSubmix; }
    // The group bit being edited for mute (kind 0), solo (1) or fader groups (2); 0 when none.
    virtual int GroupEditBit(int) const { return 0; }
    virtual int ShowsHardwareNames() const { return 0; }
    // The user picked a routing entry: the view leaves Trim mode and selects that submix.
    virtual void SelectSubmix(CChannelStrip&, int) {}
    // Ctrl on the width arrow or a function button: the view applies the state word to every
    // strip of the row.
    virtual void ApplyToRow(CChannelStrip&, int) {}
    // The compressor detector level (which 0) or the auto-level gain (1); 127 when unknown.
    virtual float GetDetectorLevel(int, int, int) { return 127.0f; }
    virtual void ShowPresetMenu(CChannelStrip&, ListPlatform&, int, int, int) {}
    // A pop-out panel for the strip: kind 0 channel settings, 1 output settings, 2 equaliser,
    // 3 dynamics; null when the view offers none.
    virtual std::unique_ptr<CCFunction> CreatePanel(int) { return nullptr; }
    // Ctrl on Record: the view writes the same record enable for every following strip of the
    // row (on outputs, of the same group).
    virtual void RecordFromHere(CChannelStrip&, float) {}
    // The strip shows an output of the control room (its name is not edited there).
    virtual int InControlRoom(const CChannelStrip&) const { return 0; }
};

// The window side of the strip's input: the control list's menus and dialogs and the strip's
// own playback channel dialog.
class StripPlatform : public ListPlatform {
public:
    // The playback channel chosen in the "PLAYBACKCHAN" dialog (0 off, n the channel or pair
    // starting at n), or -1 when cancelled; the dialog opens at (x, y) of the window.
    virtual int ChoosePlaybackChannel(int current, int mono, int x, int y) = 0;
    // Whether the Ctrl key is down now.
    virtual int CtrlDown() = 0;
};

}  // namespace sv

// The rows of the playback channel dialog: 0 "OFF", then the file channels 1..60 of a mono
// strip ("%i") or the pairs starting at 1..59 ("%i/%i"). Writes row `entry` cut to size and
// returns 1, or 0 (and an empty text) for a row the strip does not offer.
int FormatPlaybackChannelRow(int entry, int mono, char* out, std::size_t size);
inline int PlaybackChannelRows(int mono) {
    return mono ? 61 : 60;
}

// Routing menu entries: one per output pair or mono output.
inline constexpr int kRoutingEntries = 200;
inline constexpr int kRoutingRowCount = kRoutingEntries + 1;
inline constexpr int kStripNameSize = 42;

class CChannelStrip {
public:
    // Control ids of the strip template.
    enum ControlId : int {
        kBackground = 0,
        kNameBack = 1,
        kName = 2,
        kPanBack = 3,
        kPan = 4,
        kPanValue = 5,
        kLevelTextLeft = 6,
        kLevelTextRight = 7,
        kFader = 9,
        kFaderValueBack = 10,
        kFaderValue = 11,
        kLevelBarLeft = 12,
        kHoldLeft = 13,
        kLevelBarRight = 14,
        kHoldRight = 15,
        kOverLeft = 16,
        kOverRight = 17,
        kGainRedLeft = 18,
        kGainRedRight = 19,
        kRoutingBack = 20,
        kRouting = 21,
        kAllSubmixes = 22,
        kMute = 23,
        kSolo = 24,
        kCue = 25,
        kPlay = 26,
        kRecord = 27,
        kPfl = 28,
        kReverbGauge = 29,
        kReverb = 30,
        kNarrow = 31,
        kSettingsButton = 32,
        kEqButton = 33,
        kDynButton = 34,
    };
    static constexpr int kControlCount = 34;

    CChannelStrip();
    ~CChannelStrip();
    CChannelStrip(const CChannelStrip&) = delete;
    CChannelStrip& operator=(const CChannelStrip&) = delete;

    // ---- Binding and placing (the view) ----
    // The device model the strip reads and writes and the client id it does it under. Binding
    // another device closes the panel; a menu that was open on the strip then changes nothing.
    void Bind(CDevSettings* device, ClientId clientId);
    void Init(int channel, int row, int mono, sv::StripOwner* owner);
    void SetZoom(int zoom);
    int SetPosition(int x, int y, int rightLimit, int bottom, int clipLeft);
    int GetWidth(int withoutPanel) const;
    int GetHeight() const;
    int SetHidden(int hidden);
    void SetSelected(int selected);
    void SetRecorderMode(int on);
    void SetRemoteHighlight(int submix);
    void SetSpecialRole(int isTalkOrListen, int isListen, int isMainOutB, int isMainOut);
    // Copies up to kRoutingEntries entries: text rows of 30 characters (the last one a mark),
    // whether each is a stereo pair, and the crosspoint row each stands for.
    void SetRoutingList(const char (*rows)[kTextRowChars], const int* isStereo,
                        const int* entryRows, int count);
    // The routing list of the bound device: one entry per output pair or mono output that
    // exists now, named by the output's display name.
    void BuildRoutingList();
    void SetDestination(int row, int toOwnCell);
    void ResetFreeDestination();
    int GetStateWord() const;
    void ApplyStateWord(int word, int mode);

    // ---- Reading the model ----
    void RefreshAll(int force);
    void UpdateFromModel();
    void UpdateButtons();
    void UpdateName();
    void UpdateRoutingMarks();
    void UpdateFunctionButtons();
    void Relayout();
    // Meters from the model's export (kMeterExportFloats floats, rows of 200 channels);
    // textMode 1 hold and over, 2 RMS, 0 leaves the texts; postFx: meters after the effects.
    void UpdateMeters(const float* meters, int textMode, int postFx);

    // ---- Input and painting ----
    // A mouse message over the strip: result bits of the control list (4 repaint), 8 when the
    // model changed.
    int OnMouse(sv::StripPlatform& platform, unsigned msg, std::uintptr_t wParam,
                std::intptr_t lParam);
    // all: every control; otherwise the changed ones. A null canvas draws nothing.
    int Paint(sv::ListCanvas* canvas, int all, int keepDirty);
    void OpenFunctionPanel(int buttonId, int force);

    // ---- For the pop-out panels ----
    int GetPanelParam(ParamAddress* address, float* out, int rightChannel);
    int SetPanelParam(ParamAddress* address, float value, int rightChannel);
    int GetCapabilities() const;
    void OnPresetButton(sv::ListPlatform& platform, int x, int y, int id);
    int GetDeviceType() const;
    int GetFirmwareVersion() const;

    // ---- The scales at the strip's zoom ----
    static float FaderToDb(double position, int noOff, int zoom) {
        return ::FaderToDb(position, noOff, zoom);
    }
    static double DbToFader(double dB, int floorMode, int zoom) {
        return ::DbToFader(dB, floorMode, zoom);
    }
    float SendToDb(double position) const {
        return ::SendToDb(position, Row_ == SECTION_OUTPUT, Zoom_);
    }
    double DbToSend(double dB) const { return ::DbToSend(dB, Zoom_); }
    void FormatPan(double value) { ::FormatPan(value, PanText_); }

    // ---- State, for the view and tests ----
    CControlList& Controls() { return Controls_; }
    const CControlList& Controls() const { return Controls_; }
    int Channel() const { return Channel_; }
    int Row() const { return Row_; }
    int IsMono() const { return Mono_; }
    int Zoom() const { return Zoom_; }
    int IsHidden() const { return Hidden_; }
    int IsSelected() const { return Selected_; }
    int RemoteHighlight() const { return RemoteHighlight_; }
    int Destination() const { return Destination_; }
    int FreeDestination() const { return FreeDestination_; }
    int DestinationCount() const { return DestinationCount_; }
    int OriginX() const { return OriginX_; }
    int OriginY() const { return OriginY_; }
    int PanelButton() const { return PanelButton_; }
    CCFunction* Panel() const { return Panel_.get(); }
    const char* NameText() const { return NameText_; }
    const char* PanText() const { return PanText_; }
    const char* LevelText(int right) const { return right ? LevelTextRight_ : LevelTextLeft_; }
    const char* RoutingRow(int entry) const;
    int SendPosition(int entry) const;
    int TwoBarMeters() const { return TwoBarMeters_; }
    float GainReduction() const { return GainReduction_; }
    CDevSettings* Device() const { return Device_; }
    sv::LiveToken Token() const { return live_.Token(); }

#ifdef _WIN32
    int OnMouse(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    int Paint(std::intptr_t surface, int all, int keepDirty);
#endif

private:
    // Model access under the strip's client id.
    ParamAddress CellAddress(int param, int query = 0) const;
    ParamAddress ChannelAddress(int param, int right = 0) const;
    float ReadParam(const ParamAddress& a, float fallback);
    float ReadCell(int param, int query = 0);
    float ReadChannel(int param, int right = 0);
    float ReadGlobal(int param);
    int Write(const ParamAddress& a, float value);
    int WriteChannel(int param, float value, int bothOfPair);

    int IsSource() const {
        return Row_ != SECTION_OUTPUT;
    }
    int IsNarrow() const {
        return Controls_.IsOn(kNarrow);
    }
    int OnOwnCell() const {
        return Destination_ == 0 && IsSource();
    }
    int NaturalOutput() const;
    int EntryOfRow(int row) const;
    int RowOfEntry(int entry) const;
    int ChannelFeatures() const;

    void ApplyLayoutRows();
    void ApplyMeterLayout();
    void UpdateSendPositions();
    void UpdateGroupButton(int which);
    void UpdateFaderGroupNumber();
    void UpdateGainReduction();
    int ApplyChangedControls(sv::StripPlatform& platform);
    void ApplyControl(sv::StripPlatform& platform, int id);
    void OnRoutingPicked();
    void OnAllSubmixes();
    void OnMuteOrSolo(int id);
    void WriteFader();
    void WriteGainText();
    int PressRule(sv::StripPlatform& platform, int id, std::uintptr_t wParam);
    int DoubleClickRule(sv::StripPlatform& platform, int id);
    void TypedPan(sv::StripPlatform& platform);
    void ChoosePlayChannel(sv::StripPlatform& platform);
    void JumpFader();
    void ToggleSendGroupBit(int groupBit);
    void PaintSendMarks(sv::ListCanvas& canvas);
    void ClosePanel();

    CDevSettings* Device_ = nullptr;  // not owned
    ClientId ClientId_ = CLIENT_ID_NONE;
    sv::StripOwner* Handler_ = nullptr;  // not owned
    int Row_ = SECTION_INPUT;
    int Channel_ = -1;
    int HasFx_ = 0;
    int IsTalkOrListen_ = 0;
    int TalkbackOn_ = 0;
    int IsListen_ = 0;
    int IsMainOutB_ = 0;
    int IsMainOut_ = 0;
    int RemoteHighlight_ = 0;
    int PaintCounter_ = 0;
    int Zoom_ = 0;
    int Hidden_ = 0;
    int OriginX_ = -10000;
    int OriginY_ = -10000;
    int Width_ = 60;
    int Bottom_ = -10000;
    int ClipLeft_ = -32000;
    int RightLimit_ = 32000;
    std::uint32_t ShiftPressTime_ = 0;
    int CapAt0dB_ = 0;
    int RecorderMode_ = 0;
    std::uint16_t RecorderRefresh_ = 0;
    int Selected_ = 1;
    int Mono_ = 1;
    int MuteGroupLook_ = 0;
    int SoloGroupLook_ = 0;
    CControlList Controls_;
    char NameText_[kStripNameSize] = {};
    char PanText_[kPanTextSize] = {};
    ControlRecord BalanceRecord_;
    char LevelTextLeft_[kLevelTextSize] = {};
    char LevelTextRight_[kLevelTextSize] = {};
    std::uint32_t LastChangeTime_ = 0;
    int LastPressedId_ = -1;
    int TwoBarMeters_ = 0;
    int DspActive_ = 0;
    int Destination_ = 1;
    int FreeDestination_ = 1;
    int SubmixDestination_ = 1;
    int DestinationCount_ = 0;
    char RoutingRows_[kRoutingRowCount][kTextRowChars] = {};
    int DestinationIsStereo_[kRoutingEntries] = {};
    int EntryRows_[kRoutingEntries] = {};
    std::unique_ptr<CCFunction> Panel_;
    int PanelButton_ = -1;
    std::int16_t SendPositions_[kRoutingEntries] = {};
    int SendMarksDirty_ = 1;
    int HasDynamics_ = 0;
    int CompExActive_ = 0;
    int AlvActive_ = 0;
    float GainReduction_ = 0.0f;
    float CompExGain_ = 0.0f;
    float CompThreshold_ = 0.0f;
    float ExpThreshold_ = 0.0f;
    float CompSlope_ = 0.0f;
    float ExpSlope_ = 0.0f;
    int PflMode_ = 0;
    sv::LiveObject live_;
};
