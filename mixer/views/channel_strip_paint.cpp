// The channel strip's meters, gain reduction and painting: the control list draws what changed,
// the strip adds the send marks on its fader track and paints its panel.

#include <algorithm>
#include <cmath>
#include <cstring>

#include "base/preference_globals.h"
#include "model/dev_settings.h"
#include "views/channel_strip.h"
#include "views/strip_geometry.h"
#include "views/strip_layout.h"

using namespace sv;

namespace {

// Turns exported meter values into control positions and texts, and later draws whatever changed.
// UpdateMeters and UpdateGainReduction only set values and flags; Paint does the drawing, with the
// controls first, the send marks over the fader next and the panel last. SendMarksDirty_ links
// routing changes to painting: it forces the fader to be redrawn and stays set until a paint with
// a canvas has done so.
constexpr int kRecorderRefreshPaints = 81;
constexpr int kPaintCounterWrap = 10;
constexpr std::uint32_t kMarkColour = 0x00b8f6;
constexpr std::uint32_t kShownMarkColour = 0xd2d2d2;
constexpr std::uint32_t kMarkShadow = 0x0c0b0a;
// The auto level's byte counts half decibels; the compressor's detector has its own scale.
constexpr float kDetectorScale = 0.8319467306137085f;
// Means that no level is known, and is also used when the strip has no owner.
constexpr float kNoDetectorValue = 127.0f;

struct MeterRecord {
    float peak = 0.0f;
    float hold = 0.0f;
    float rms = 0.0f;
    int over = 0;
};

// Rows, then channels, index one flat float array; an index outside it returns the default record
// instead of reading past the export.
MeterRecord ReadMeter(const float* meters, int row, int channel) {
    MeterRecord m;
    if (meters == nullptr || row < 0 || row > 2 || channel < 0 || channel >= kMaxChannels) return m;
    const float* r = meters + row * kMeterExportRowFloats + channel * kMeterExportFloatsPerChannel;
    m.peak = r[0];
    m.hold = r[1];
    m.rms = r[2];
    std::int32_t over = 0;
    // The over mark is an integer stored in a float slot. Its bits are copied, because converting
    // the slot as a float would turn an integer 1 into 0.
    std::memcpy(&over, &r[4], sizeof over);
    m.over = over != 0 ? 1 : 0;
    return m;
}

// A right-pointing triangle three pixels each way with its tip at (x + 3, y), and a dark edge
// below it so it reads on the light track.
void TriangleMark(ListCanvas& c, int x, int y, std::uint32_t colour) {
    c.Line(x, y + 4, x + 4, y, kMarkShadow);
    // Column 0 runs from y - 3 to y + 3 and column 3 is the single point y. The + 1 is needed
    // because Line leaves out its end point.
    for (int i = 0; i <= 3; ++i)
        c.Line(x + i, y - (3 - i), x + i, y + (3 - i) + 1, colour);
}

}  // namespace

void CChannelStrip::UpdateMeters(const float* meters, int textMode, int postFx) {
    if (Hidden_ || meters == nullptr || Channel_ < 0 || Channel_ >= kMaxChannels) return;
    const int two = postFx && DspActive_ ? 1 : 0;
    if (two != TwoBarMeters_) {
        TwoBarMeters_ = two;
        // Bars and hold lines change shape with the meter layout, so they are redrawn even if
        // their values stay the same.
        for (int id : {kLevelBarLeft, kHoldLeft, kLevelBarRight, kHoldRight})
            Controls_.ForceRedraw(id);
        Relayout();
    }
    const int offset = strip::Geometry(Zoom_).meterOffset;
    // The right side reads the next channel, which does not exist for the last one.
    const int sides = Mono_ || Channel_ + 1 >= kMaxChannels ? 1 : 2;
    for (int side = 0; side < sides; ++side) {
        const MeterRecord m = ReadMeter(meters, Row_, Channel_ + side);
        // Silence, levels below the scale and values that are not numbers end below the bar.
        Controls_.SetValue(DbToFader(m.rms, 1, Zoom_) + offset,
                           side ? kLevelBarRight : kLevelBarLeft, 0, 0);
        Controls_.SetValue(DbToFader(m.hold, 1, Zoom_) + offset, side ? kHoldRight : kHoldLeft, 0,
                           0);
        Controls_.SetOn(side ? kOverRight : kOverLeft, m.over, 0);
        char* text = side ? LevelTextRight_ : LevelTextLeft_;
        // Stays 0 when the text is the same or textMode is neither 1 nor 2, so the text is not
        // redrawn.
        int changed = 0;
        if (textMode == 1) changed = ::FormatLevel(m.hold, m.over, text, kLevelTextSize);
        if (textMode == 2) changed = ::FormatLevel(m.rms, 0, text, kLevelTextSize);
        if (changed) Controls_.SetFlags(CTL_FLAG_DIRTY, 1, side ? kLevelTextRight : kLevelTextLeft);
    }
    if (CompExActive_ || AlvActive_) UpdateGainReduction();
}

// Adds up the compressor and expander gain and the auto level, each under its own preference. With
// a threshold of -20, a slope of 0.5 and a detector reading of -10, the level is about -8.3, which
// is 11.7 over, so the result is about -5.8 before any make-up gain. An auto level of -6 takes off
// another 3.
void CChannelStrip::UpdateGainReduction() {
    float gr = 0.0f;
    if (CompExActive_ && g_DynMeterCompExp.load(std::memory_order_relaxed) != 0) {
        if (g_DynMeterGain.load(std::memory_order_relaxed) != 0) gr = CompExGain_;
        const float detector =
            Handler_ != nullptr ? Handler_->GetDetectorLevel(Channel_, Row_, 0) : kNoDetectorValue;
        if (std::isfinite(detector) && detector != kNoDetectorValue) {
            const float level = detector * kDetectorScale;
            if (level > CompThreshold_) {
                gr -= (level - CompThreshold_) * CompSlope_;
            } else if (level < ExpThreshold_) {
                // The difference is negative here, so with a positive slope adding it lowers the
                // gain. Between the two thresholds nothing is added.
                gr += (level - ExpThreshold_) * ExpSlope_;
            }
        }
    }
    if (AlvActive_ && g_DynMeterAlev.load(std::memory_order_relaxed) != 0) {
        const float alv =
            Handler_ != nullptr ? Handler_->GetDetectorLevel(Channel_, Row_, 1) : kNoDetectorValue;
        if (std::isfinite(alv) && alv != kNoDetectorValue) gr += alv * 0.5f;
    }
    // A gain, threshold or slope that is not finite could still spoil the sum.
    if (!std::isfinite(gr)) gr = 0.0f;
    GainReduction_ = gr;
    const double bar = DbToFader(gr, 1, Zoom_) + strip::Geometry(Zoom_).meterOffset;
    Controls_.SetValue(bar, kGainRedLeft, 0, 0);
    if (!Mono_) Controls_.SetValue(bar, kGainRedRight, 0, 0);
}

// The sign of a send position picks the mark: positive for the normal colour, negative for the
// other, 0 for none. Positions 100 and -100 land at the same height, bottom - 99.
void CChannelStrip::PaintSendMarks(ListCanvas& canvas) {
    const ControlRecord* fader = Controls_.Find(kFader);
    if (fader == nullptr || (fader->flags & CTL_FLAG_HIDDEN) != 0) return;
    const int bottom = OriginY_ + strip::Geometry(Zoom_).trackBottom;
    const int x = fader->x + 1;
    const int top = strip::Geometry(Zoom_).faderMax + 1;
    canvas.Clip(std::max(OriginX_, ClipLeft_), OriginY_,
                std::min(OriginX_ + Width_, RightLimit_ + 1), Bottom_ + 1);
    for (int i = 0; i < DestinationCount_ && i < kRoutingEntries; ++i) {
        const int v = SendPositions_[i];
        if (v > 0) TriangleMark(canvas, x, bottom - std::min(v, top) + 1, kMarkColour);
    }
    // A second pass, so these marks lie on top of the others where they meet.
    for (int i = 0; i < DestinationCount_ && i < kRoutingEntries; ++i) {
        const int v = SendPositions_[i];
        if (v < 0) TriangleMark(canvas, x, bottom + 1 + std::max(v, -top), kShownMarkColour);
    }
    canvas.ResetClip();
}

int CChannelStrip::Paint(ListCanvas* canvas, int all, int keepDirty) {
    if (Hidden_) return 0;
    if (RecorderMode_ && !all) {
        // The counter climbs to 81 before this holds, so the buttons are read again on every 82nd
        // partial paint.
        if (RecorderRefresh_ >= kRecorderRefreshPaints) {
            UpdateButtons();
            RecorderRefresh_ = 0;
        } else {
            ++RecorderRefresh_;
        }
    }
    int talkChanged = 0;
    // Talkback is read only when the paint counter is at 0, not on every paint.
    if (IsTalkOrListen_ && !IsListen_ && PaintCounter_ == 0 && Device_ != nullptr) {
        const int on = Device_->GetGlobal(GP_TALKBACK) > 0.5f ? 1 : 0;
        talkChanged = on != TalkbackOn_;
        TalkbackOn_ = on;
    }
    const int marks =
        IsSource() && !IsNarrow() && Destination_ == 0 && (!IsTalkOrListen_ || TalkbackOn_);
    // The marks lie on the fader's track: the fader is drawn again under new marks, and marks
    // that went away are wiped by that.
    if (IsSource() && !IsNarrow() && (SendMarksDirty_ || talkChanged))
        Controls_.SetFlags(CTL_FLAG_DIRTY, 1, kFader);
    // Must be read before PaintTo, which may clear the dirty flag.
    const int faderDue = all || Controls_.TestFlags(kFader, CTL_FLAG_DIRTY);
    int drawn = 0;
    if (canvas != nullptr) {
        drawn = Controls_.PaintTo(*canvas, all, keepDirty);
        if (marks && faderDue) PaintSendMarks(*canvas);
        if (Panel_) {
            Panel_->Paint(canvas, all || Panel_->TakeNeedsFullPaint(), keepDirty);
            if (PanelButton_ == kDynButton && Handler_ != nullptr) {
                const float level = Handler_->GetDetectorLevel(Channel_, Row_, 0);
                // A level that is not finite cannot be cast to int, so 127 is passed instead.
                Panel_->UpdateLive(canvas, std::isfinite(level) ? static_cast<int>(level) : 127);
            }
        }
        // Left set when there is no canvas, so the marks are still due at the next real paint.
        if (faderDue) SendMarksDirty_ = 0;
    }
    // Runs from 0 to 10, so a cycle is eleven paints.
    PaintCounter_ = PaintCounter_ >= kPaintCounterWrap ? 0 : PaintCounter_ + 1;
    return drawn;
}
