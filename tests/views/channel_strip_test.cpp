// The channel strip on device models of several types: layout at every zoom, changes through
// its input handlers checked in the model, model changes shown after an update, meters at and
// beyond the scale's ends, the routing menu and what happens when its modal loop outlives the
// strip, the texts it builds, and painting only what changed.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "base/clock.h"
#include "base/preference_globals.h"
#include "model/device_manager.h"
#include "strip_fixture.h"
#include "views/strip_geometry.h"

namespace strip_test {
namespace {

using sv::test::Point;
using sv::test::RecordingCanvas;
using S = CChannelStrip;

// Tests a channel strip through its public handlers: mouse messages go in, and the results are
// read from the model, the control records and a recording canvas. The parameterised fixture runs
// the same checks over several device types and rows, while the other fixtures build one
// particular strip for each test. The order is to make the model, register the client, bind, Init
// and then position the strip, since clicks are aimed at laid-out records. Model changes made
// behind the strip show only after a refresh, and meter values come in through UpdateMeters. A
// fake platform answers menus and dialogs and can delete the strip while one is open.
constexpr ClientId kClient = 0x5000;
// A second registered client, so a change can come from somewhere other than the strip under test.
constexpr ClientId kOther = 0x6000;

struct StripCase {
    const char* what;
    int type;
    int row;
    int channel;
    int mono;
};

// A mono input, a stereo playback, outputs of types 5 and 8 (a MADI type with ~200 outputs),
// an input of type 9 (MADI, no effects) far up its channels.
constexpr StripCase kCases[] = {
    {"type 5 mono input", 5, SECTION_INPUT, 0, 1},
    {"type 5 stereo playback", 5, SECTION_PLAYBACK, 2, 0},
    {"type 5 stereo output", 5, SECTION_OUTPUT, 0, 0},
    {"type 8 stereo output", 8, SECTION_OUTPUT, 4, 0},
    {"type 8 mono input", 8, SECTION_INPUT, 100, 1},
    {"type 9 mono input", 9, SECTION_INPUT, 63, 1},
};

// GoogleTest finds this by argument-dependent lookup and prints the case's text in failure
// messages, so it has to stay in the namespace of StripCase.
void PrintTo(const StripCase& c, std::ostream* os) {
    *os << c.what;
}

class StripTest : public ::testing::TestWithParam<StripCase> {
protected:
    void SetUp() override { Start(GetParam()); }
    // These settings are global and outlive the fixture, so they go back to 0 for whichever test
    // runs next.
    void TearDown() override {
        g_DisableDbClickFader = 0;
        g_DisableInputViews = 0;
    }

    void Start(const StripCase& c) {
        model_ = MakeModel(c.type);
        ASSERT_NE(nullptr, model_);
        ASSERT_EQ(1, model_->RegisterClient(kClient, 1));
        ASSERT_EQ(1, model_->RegisterClient(kOther, 1));
        strip_ = std::make_unique<CChannelStrip>();
        strip_->Bind(model_.get(), kClient);
        strip_->Init(c.channel, c.row, c.mono, nullptr);
        Place();
    }
    // The origin is deliberately not 0, 0: a control laid out without adding the strip's position
    // would fail the bounds checks. It has to run again after a zoom or width change, because the
    // height and the records change with them.
    void Place() { strip_->SetPosition(10, 20, 10000, 20 + strip_->GetHeight(), 0); }

    // An output's own level is addressed without a destination. An input or playback level is a
    // send, so its address also needs the row the strip currently feeds, and it changes when the
    // destination does.
    ParamAddress Slider() const {
        const StripCase& c = GetParam();
        if (c.row == SECTION_OUTPUT)
            return MakeParamAddress(KIND_CROSSPOINT, SECTION_OUTPUT, c.channel, XP_SLIDER);
        return MakeParamAddress(KIND_CROSSPOINT, c.row, c.channel, XP_SLIDER,
                                strip_->Destination());
    }
    // The -999 start value is no real level, so a read that leaves v untouched fails the
    // comparison instead of passing by chance.
    float Get(ParamAddress a) {
        float v = -999.0f;
        model_->GetParam(&a, &v, CLIENT_ID_NONE);
        return v;
    }
    int Mouse(unsigned msg, std::uintptr_t keys, std::intptr_t point) {
        return strip_->OnMouse(platform_, msg, keys, point);
    }
    // Press on the fader knob, move up by dy pixels, release.
    void DragFader(int dy, std::uintptr_t keys = 0) {
        // The record pointer is used only to work out the start point before any message is sent.
        // Window y grows downwards, so moving up by dy means y - dy; the release repeats the end
        // point so that it adds no further movement.
        const ControlRecord* f = strip_->Controls().Find(S::kFader);
        const int x = f->x + f->w / 2, y = f->y + f->h / 2;
        Mouse(sv::kMsgLButtonDown, keys, Point(x, y));
        Mouse(sv::kMsgMouseMove, keys | kLButton, Point(x, y - dy));
        Mouse(sv::kMsgLButtonUp, keys, Point(x, y - dy));
    }

    sv::ScopedTickCount clock_{100000};
    std::unique_ptr<StripModel> model_;
    std::unique_ptr<CChannelStrip> strip_;
    FakeStripPlatform platform_;
};

TEST_P(StripTest, EveryShownControlLiesInsideTheStripAtEveryZoomAndWidth) {
    for (int zoom = 0; zoom < 3; ++zoom) {
        for (int narrow = 0; narrow < 2; ++narrow) {
            strip_->SetZoom(zoom);
            // The two words differ in bit 0x80, which stands for full width: 0x100 gives the
            // narrow strip and 0x180 the full one.
            strip_->ApplyStateWord(narrow ? 0x100 : 0x180, 1);
            Place();
            const int w = strip_->GetWidth(1), h = strip_->GetHeight();
            EXPECT_EQ(narrow ? sv::strip::Geometry(zoom).narrowWidth
                             : sv::strip::Geometry(zoom).fullWidth,
                      w);
            for (int slot = 0; slot < strip_->Controls().GetCount(); ++slot) {
                const ControlRecord* r = strip_->Controls().Find(strip_->Controls().GetIdAt(slot));
                ASSERT_NE(nullptr, r);
                // Hidden records are left out because their coordinates need not lie inside the
                // current layout; the fader, for one, is hidden on a narrow strip.
                if ((r->flags & CTL_FLAG_HIDDEN) != 0) continue;
                SCOPED_TRACE(r->name);
                EXPECT_GE(r->x, 10);
                EXPECT_GE(r->y, 20);
                EXPECT_LE(r->x + r->w, 10 + w);
                EXPECT_LE(r->y + r->h, 20 + h);
            }
            EXPECT_EQ(narrow, strip_->Controls().TestFlags(S::kFader, CTL_FLAG_HIDDEN));
        }
    }
    EXPECT_NE('\0', strip_->NameText()[0]);
}

TEST_P(StripTest, DraggingTheFaderWritesItsGainToTheModel) {
    DragFader(20);
    const double pos = strip_->Controls().GetValue(S::kFader);
    // The fader starts at the bottom, and at zoom 0 a pixel is about one position, so 20 pixels up
    // end near 20. The tolerance of 1 allows for rounding, and the model is then compared with the
    // position actually reached.
    EXPECT_NEAR(20.0, pos, 1.0);
    EXPECT_NEAR(FaderToDb(pos, 0, 0), Get(Slider()), 0.01);
}

TEST_P(StripTest, TheWheelMovesTheFaderOnePositionPerNotch) {
    DragFader(50);
    const double before = strip_->Controls().GetValue(S::kFader);
    const ControlRecord* f = strip_->Controls().Find(S::kFader);
    // The wheel distance travels in the high word of the key argument, and 120 is one notch. The
    // earlier drag to about 50 keeps the step well away from both ends of the track.
    Mouse(sv::kMsgMouseWheel, std::uintptr_t{120} << 16, Point(f->x + 2, f->y + f->h / 2));
    EXPECT_DOUBLE_EQ(before + 1, strip_->Controls().GetValue(S::kFader));
    EXPECT_NEAR(FaderToDb(before + 1, 0, 0), Get(Slider()), 0.01);
}

TEST_P(StripTest, CtrlClickAndDoubleClickJumpBetweenZeroDecibelsAndTheBottom) {
    const std::intptr_t at = CentreOf(*strip_, S::kFader);
    // The send starts off, so the first Ctrl-click goes to 0 dB and the second, now starting from
    // 0 dB, goes to the bottom. The double-click then has to bring it back up.
    Mouse(sv::kMsgLButtonDown, kCtrl, at);
    Mouse(sv::kMsgLButtonUp, 0, at);
    EXPECT_NEAR(0.0, Get(Slider()), 0.01);
    Mouse(sv::kMsgLButtonDown, kCtrl, at);
    Mouse(sv::kMsgLButtonUp, 0, at);
    // The bottom of a send or output is off.
    EXPECT_FLOAT_EQ(kGainOffDb, Get(Slider()));
    Mouse(sv::kMsgLButtonDblClk, 0, at);
    EXPECT_NEAR(0.0, Get(Slider()), 0.01);
}

TEST_P(StripTest, MuteClickWritesTheChannelMute) {
    const StripCase& c = GetParam();
    const std::intptr_t at = CentreOf(*strip_, S::kMute);
    Mouse(sv::kMsgLButtonDown, 0, at);
    // The release ends the press before the next click; the second press and release below must
    // take the mute back to 0.
    Mouse(sv::kMsgLButtonUp, 0, at);
    EXPECT_FLOAT_EQ(1.0f, Get(MakeParamAddress(KIND_CHANNEL, c.row, c.channel, CP_CHAN_MUTE)));
    EXPECT_EQ(1, strip_->Controls().IsOn(S::kMute));
    Mouse(sv::kMsgLButtonDown, 0, at);
    Mouse(sv::kMsgLButtonUp, 0, at);
    EXPECT_FLOAT_EQ(0.0f, Get(MakeParamAddress(KIND_CHANNEL, c.row, c.channel, CP_CHAN_MUTE)));
}

TEST_P(StripTest, PanShortcutsAndTypedPan) {
    // Pan shares the fader's address and differs only in Param. The model holds -1 to 1 and the
    // text shows the side and percent: -0.5 is L50, and 0.25 would be R25.
    ParamAddress pan = Slider();
    pan.Param = XP_PAN;
    const std::intptr_t knob = CentreOf(*strip_, S::kPan);
    Mouse(sv::kMsgLButtonDown, kShift, knob);
    EXPECT_FLOAT_EQ(-1.0f, Get(pan));
    EXPECT_STREQ("L100", strip_->PanText());
    Mouse(sv::kMsgLButtonDown, kShift | kCtrl, knob);
    EXPECT_FLOAT_EQ(1.0f, Get(pan));
    Mouse(sv::kMsgLButtonDblClk, 0, knob);
    EXPECT_FLOAT_EQ(0.0f, Get(pan));

    const std::intptr_t text = CentreOf(*strip_, S::kPanValue);
    platform_.dialogText = "L50";
    Mouse(sv::kMsgLButtonDblClk, 0, text);
    EXPECT_FLOAT_EQ(-0.5f, Get(pan));
    EXPECT_STREQ("L50", strip_->PanText());
    // A refused text restores the old one and writes nothing.
    platform_.dialogText = "X";
    Mouse(sv::kMsgLButtonDblClk, 0, text);
    EXPECT_FLOAT_EQ(-0.5f, Get(pan));
    EXPECT_STREQ("L50", strip_->PanText());
}

TEST_P(StripTest, ModelChangesShowAfterTheUpdate) {
    ParamAddress a = Slider();
    ASSERT_EQ(1, model_->SetParamByAddress(&a, -6.0f, kOther, 0));
    // The write came from the other client, so the strip must still show its old position here;
    // RefreshAll is what fetches the new one. On the fader's scale -6 dB is position 73.
    EXPECT_NE(73.0, strip_->Controls().GetValue(S::kFader));
    strip_->RefreshAll(0);
    EXPECT_NEAR(73.0, strip_->Controls().GetValue(S::kFader), 0.01);
    EXPECT_NEAR(-6.0, strip_->Controls().GetValue(S::kFaderValue), 0.01);
    ParamAddress pan = a;
    pan.Param = XP_PAN;
    ASSERT_EQ(1, model_->SetParamByAddress(&pan, 0.25f, kOther, 0));
    strip_->RefreshAll(0);
    EXPECT_STREQ("R25", strip_->PanText());
}

TEST_P(StripTest, AnIdleUpdateDrawsNothing) {
    for (int zoom = 0; zoom < 3; ++zoom) {
        strip_->SetZoom(zoom);
        Place();
        RecordingCanvas canvas;
        std::vector<float> meters(kMeterExportFloats, -150.0f);
        // The same silent levels are fed before the full paint and again before the partial one.
        // Without this first feed, the second pass could draw a real meter change and the strip
        // would not count as idle.
        strip_->UpdateMeters(meters.data(), 1, 0);
        strip_->Paint(&canvas, 1, 0);
        EXPECT_FALSE(canvas.Draws().empty());
        canvas.calls.clear();
        strip_->RefreshAll(0);
        strip_->UpdateMeters(meters.data(), 1, 0);
        EXPECT_EQ(0, strip_->Paint(&canvas, 0, 0)) << zoom;
        for (const auto& d : canvas.Draws())
            ADD_FAILURE() << "zoom " << zoom << " drew " << d.kind << " at " << d.x << "," << d.y
                          << " bitmap " << d.bitmap << " record " << d.recordId;
    }
}

TEST_P(StripTest, MeterLevelsOutsideTheScaleEndAtTheBarsEnds) {
    const StripCase& c = GetParam();
    std::vector<float> meters(kMeterExportFloats, 0.0f);
    // Each channel takes five floats within its row of the export, so channel 100 starts 500
    // floats into the row.
    float* rec = meters.data() + c.row * kMeterExportRowFloats + c.channel * 5;
    const float levels[] = {-150.0f,
                            kGainOffDb,
                            std::numeric_limits<float>::quiet_NaN(),
                            -std::numeric_limits<float>::infinity(),
                            40.0f,
                            std::numeric_limits<float>::infinity()};
    RecordingCanvas canvas;
    // Gets the first full paint out of the way, so that the paints in the loop draw just what a
    // level change touches.
    strip_->Paint(&canvas, 1, 0);
    const ControlRecord* bar = strip_->Controls().Find(S::kLevelBarLeft);
    for (float level : levels) {
        // Both level slots get the same value, so the result does not depend on which of them the
        // bar or the text uses.
        rec[1] = rec[2] = level;
        strip_->UpdateMeters(meters.data(), 1, 0);
        const double v = strip_->Controls().GetValue(S::kLevelBarLeft);
        // NaN and the infinities must be turned into a finite bar value before they reach the
        // control, since a pixel position cannot be worked out from them.
        EXPECT_TRUE(std::isfinite(v)) << level;
        EXPECT_LE(v, bar->max + sv::strip::Geometry(0).meterOffset) << level;
        canvas.calls.clear();
        strip_->Paint(&canvas, 0, 0);
        for (const auto& d : canvas.Draws()) {
            // Only bitmap draws using the bar's own bitmap are judged; other controls may be
            // repainted in the same pass and lie elsewhere.
            if (d.kind != 'B' || d.bitmap != bar->bitmap) continue;
            EXPECT_GE(d.y, bar->y) << level;
            EXPECT_LE(d.y + d.h, bar->y + bar->h) << level;
        }
        EXPECT_LE(std::strlen(strip_->LevelText(0)), 6u) << level;
    }
    rec[2] = rec[1] = -150.0f;
    strip_->UpdateMeters(meters.data(), 1, 0);
    EXPECT_STREQ("UFL", strip_->LevelText(0));
    rec[1] = -3.0f;
    std::int32_t over = 1;
    // The fifth slot carries an integer flag in the float array, so its bits are copied in;
    // assigning 1.0f would store a different pattern. The flag wins over the level: at -3 dB the
    // text reads OVR, not a number.
    std::memcpy(&rec[4], &over, sizeof over);
    strip_->UpdateMeters(meters.data(), 1, 0);
    EXPECT_STREQ("OVR", strip_->LevelText(0));
    EXPECT_EQ(1, strip_->Controls().IsOn(S::kOverLeft));
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, and the names must
// differ. "type 5 mono input" becomes "type_5_mono_input"; the cast to unsigned char keeps isalnum
// defined for negative chars.
INSTANTIATE_TEST_SUITE_P(Kinds, StripTest, ::testing::ValuesIn(kCases), [](const auto& p) {
    std::string n = p.param.what;
    for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return n;
});

// ---- Sources: destinations, routing menu, own cell ----

class SourceStripTest : public ::testing::Test {
protected:
    void Start(int type, int row, int channel, int mono) {
        model_ = MakeModel(type);
        ASSERT_NE(nullptr, model_);
        model_->RegisterClient(kClient, 1);
        strip_ = std::make_unique<CChannelStrip>();
        strip_->Bind(model_.get(), kClient);
        strip_->Init(channel, row, mono, nullptr);
        strip_->SetPosition(0, 0, 10000, strip_->GetHeight(), 0);
    }
    // Reads the strip's send to the given row, whether or not that row is the one the strip is
    // showing. Row 0 is the channel's own cell.
    float Send(int row) {
        ParamAddress a =
            MakeParamAddress(KIND_CROSSPOINT, strip_->Row(), strip_->Channel(), XP_SLIDER, row);
        float v = -999.0f;
        model_->GetParam(&a, &v, CLIENT_ID_NONE);
        return v;
    }
    int Mouse(unsigned msg, std::uintptr_t keys, std::intptr_t point) {
        return strip_->OnMouse(platform_, msg, keys, point);
    }
    // Two fine wheel notches (Shift) up from the bottom: position 0.4.
    void NudgeFaderFromBottom() {
        // Sets the control without going through the mouse, so the wheel starts from exactly 0.
        // The distance 240 is two notches, and with Shift each moves 0.2 instead of 1.
        strip_->Controls().SetValue(0.0, S::kFader, 0, 0);
        const ControlRecord* f = strip_->Controls().Find(S::kFader);
        Mouse(sv::kMsgMouseWheel, (std::uintptr_t{240} << 16) | kShift,
              Point(f->x + 2, f->y + f->h / 2));
    }

    sv::ScopedTickCount clock_{100000};
    std::unique_ptr<StripModel> model_;
    std::unique_ptr<CChannelStrip> strip_;
    FakeStripPlatform platform_;
};

TEST_F(SourceStripTest, TheOwnCellNeverSwitchesOffASubmixDoes) {
    Start(5, SECTION_INPUT, 0, 1);
    const int submix = strip_->Destination();
    NudgeFaderFromBottom();
    EXPECT_DOUBLE_EQ(0.4, strip_->Controls().GetValue(S::kFader));
    // A position of 0.4 is not quite the bottom, yet on a submix it already counts as off.
    EXPECT_FLOAT_EQ(kGainOffDb, Send(submix));
    // On the own cell the bottom of the fader pulls the sends down with it, never off.
    ParamAddress a = MakeParamAddress(KIND_CROSSPOINT, SECTION_INPUT, 0, XP_SLIDER, submix);
    ASSERT_EQ(1, model_->SetParamByAddress(&a, 0.0f, CLIENT_ID_NONE, 0));
    // -1 selects the own cell, which reads back as destination 0. The fader then shows the level
    // of the sends: the submix just set to 0 dB puts it at 94.
    strip_->SetDestination(-1, 1);
    ASSERT_EQ(0, strip_->Destination());
    EXPECT_NEAR(94.0, strip_->Controls().GetValue(S::kFader), 0.01);
    Mouse(sv::kMsgLButtonDown, kCtrl, CentreOf(*strip_, S::kFader));
    EXPECT_DOUBLE_EQ(0.0, strip_->Controls().GetValue(S::kFader));
    // The send is pulled down together with the own cell but has to stay above -200, which tells a
    // very low level from a send that is switched off.
    EXPECT_GT(Send(submix), -200.0f);
    EXPECT_GT(Send(0), -200.0f);
}

TEST_F(SourceStripTest, ATypedGainAtTheBottomOfASubmixIsOff) {
    Start(5, SECTION_PLAYBACK, 0, 0);
    // -65 typed on a submix is the end of the range and is stored as off rather than as -65 dB.
    // The later -12.5 lies inside the range and is kept as typed, with the fader moved to match.
    platform_.dialogValue = -65.0;
    Mouse(sv::kMsgLButtonDblClk, 0, CentreOf(*strip_, S::kFaderValue));
    EXPECT_FLOAT_EQ(kGainOffDb, Send(strip_->Destination()));
    platform_.dialogValue = -12.5;
    Mouse(sv::kMsgLButtonDblClk, 0, CentreOf(*strip_, S::kFaderValue));
    EXPECT_NEAR(-12.5, Send(strip_->Destination()), 0.01);
    EXPECT_NEAR(DbToFader(-12.5, 0, 0), strip_->Controls().GetValue(S::kFader), 1e-6);
}

TEST_F(SourceStripTest, TheRoutingMenuHasOneBoundedRowPerOutputPairOfAMadiType) {
    Start(8, SECTION_INPUT, 0, 1);
    const int n = strip_->DestinationCount();
    EXPECT_GT(n, 50);
    EXPECT_LE(n, kRoutingEntries);
    for (int i = 0; i < n; ++i) {
        const char* row = strip_->RoutingRow(i);
        // The terminator must lie within the first kTextRowChars - 1 characters, because the last
        // character of the row is no part of the text: it holds a mark, F or a blank, behind the
        // terminator. The text itself is therefore at most kTextRowChars - 2 long.
        ASSERT_NE(nullptr, memchr(row, '\0', kTextRowChars - 1)) << i;
        EXPECT_NE('\0', row[0]) << i;
        EXPECT_TRUE(row[kTextRowChars - 1] == 'F' || row[kTextRowChars - 1] == ' ') << i;
    }
    // Long output names are cut to the row, never written past it.
    ParamAddress name = MakeParamAddress(KIND_CHANNEL, SECTION_OUTPUT, 2, CP_NAME);
    model_->SetChannelName(&name, "ABCDEFGHIJKLMNOPQRSTUVWXYZ", kClient);
    // The rows are stored text, so the list is built again after the rename before row 1, the pair
    // that starts at output 2, is read.
    strip_->BuildRoutingList();
    EXPECT_LE(std::strlen(strip_->RoutingRow(1)), static_cast<std::size_t>(kTextRowChars - 2));
    // A picked row becomes the destination the fader writes.
    platform_.menuAnswer = n - 1;
    Mouse(sv::kMsgLButtonDown, 0, CentreOf(*strip_, S::kRouting));
    const int row = strip_->Destination();
    // The last entry must lead to another row than the first output pair, which is row 2, or the
    // send check below would prove little.
    EXPECT_GT(row, 2);
    Mouse(sv::kMsgLButtonDown, kCtrl, CentreOf(*strip_, S::kFader));
    EXPECT_NEAR(0.0, Send(row), 0.01);
}

TEST_F(SourceStripTest, ARoutingMenuThatOutlivesItsStripOrDeviceChangesNothing) {
    Start(5, SECTION_INPUT, 0, 1);
    const int before = strip_->Destination();
    platform_.menuAnswer = 2;
    // The device goes away while the menu is open: the view binds its strips to nothing.
    platform_.duringModal = [&] { strip_->Bind(nullptr, kClient); };
    // OnMouse returns from the menu with answer 2 but with no model bound any more, so the pick
    // has to be dropped and the old destination kept.
    Mouse(sv::kMsgLButtonDown, 0, CentreOf(*strip_, S::kRouting));
    EXPECT_EQ(before, strip_->Destination());
    // The window closes while the menu is open: the strip is deleted under it.
    strip_->Bind(model_.get(), kClient);
    // Deleting the strip inside its own handler means nothing of it may be touched after the menu
    // returns. The click point is computed before the call, while the strip still exists.
    platform_.duringModal = [&] { strip_.reset(); };
    CChannelStrip* raw = strip_.get();
    EXPECT_EQ(0, raw->OnMouse(platform_, sv::kMsgLButtonDown, 0, CentreOf(*raw, S::kRouting)) & 8);
    EXPECT_EQ(nullptr, strip_);
}

TEST_F(SourceStripTest, ATypedPanDialogThatOutlivesItsStripWritesNothing) {
    Start(5, SECTION_INPUT, 0, 1);
    platform_.dialogText = "R40";
    platform_.duringModal = [&] { strip_.reset(); };
    CChannelStrip* raw = strip_.get();
    raw->OnMouse(platform_, sv::kMsgLButtonDblClk, 0, CentreOf(*raw, S::kPanValue));
    // Row 2 is the first output pair, the submix this strip starts on. Its pan must still be 0,
    // and the -9 start value shows up a read that did not work.
    ParamAddress pan = MakeParamAddress(KIND_CROSSPOINT, SECTION_INPUT, 0, XP_PAN, 2);
    float v = -9.0f;
    model_->GetParam(&pan, &v, CLIENT_ID_NONE);
    EXPECT_FLOAT_EQ(0.0f, v);
}

TEST_F(SourceStripTest, OnTheOwnCellTheShownSubmixAlwaysHasItsMark) {
    Start(5, SECTION_INPUT, 0, 1);
    strip_->SetDestination(-1, 1);
    // The routing control's value is an index into the destination list, not a destination row,
    // and SendPosition takes that same index.
    const int shown = strip_->Controls().GetIntValue(S::kRouting);
    // Every send is off: only the shown entry is marked, at the bottom of the track.
    EXPECT_EQ(-1, strip_->SendPosition(shown));
    for (int i = 0; i < strip_->DestinationCount(); ++i)
        if (i != shown) {
            EXPECT_EQ(0, strip_->SendPosition(i)) << i;
        }
    // A destination row is the pair's first output plus 2, so outputs 4/5 are row 6, while in the
    // list the same pair is entry 2. At 0 dB the fader position is 94 and the entry reads 95, one
    // higher, which keeps 0 free for no mark.
    ParamAddress a = MakeParamAddress(KIND_CROSSPOINT, SECTION_INPUT, 0, XP_SLIDER, 4 + 2);
    model_->SetParamByAddress(&a, 0.0f, CLIENT_ID_NONE, 0);
    strip_->UpdateFromModel();
    const int entry = 2;  // output pair 4/5 on type 5
    EXPECT_EQ(95, strip_->SendPosition(entry));
    RecordingCanvas canvas;
    strip_->Paint(&canvas, 1, 0);
    int marks = 0;
    // The marks are drawn as lines, and the colour tells them from other lines in the full paint.
    for (const auto& d : canvas.Draws())
        if (d.kind == 'L' && d.colour == 0x00b8f6) ++marks;
    EXPECT_GT(marks, 0);
}

TEST_F(SourceStripTest, LongUserNamesAreCutToTheNameField) {
    Start(5, SECTION_INPUT, 1, 1);
    ParamAddress name = MakeParamAddress(KIND_CHANNEL, SECTION_INPUT, 1, CP_NAME);
    ASSERT_EQ(1, model_->SetChannelName(&name, "A very long channel name", kClient));
    strip_->UpdateName();
    EXPECT_LE(std::strlen(strip_->NameText()), static_cast<std::size_t>(kChannelNameMax - 1));
    // Renaming through the strip's name dialog keeps at most the field's 11 characters.
    platform_.dialogText = "Kick drum inside mic";
    strip_->OnMouse(platform_, sv::kMsgLButtonDblClk, 0, CentreOf(*strip_, S::kName));
    // "Kick drum i" is exactly 11 characters; the remaining characters of the typed name are
    // dropped, not refused.
    EXPECT_STREQ("Kick drum i", strip_->NameText());
}

TEST(PlaybackChannelRowsTest, RowsOfMonoStripsAndPairs) {
    char row[8];
    EXPECT_EQ(1, FormatPlaybackChannelRow(0, 1, row, sizeof row));
    EXPECT_STREQ("OFF", row);
    EXPECT_EQ(1, FormatPlaybackChannelRow(60, 1, row, sizeof row));
    EXPECT_STREQ("60", row);
    EXPECT_EQ(1, FormatPlaybackChannelRow(59, 0, row, sizeof row));
    EXPECT_STREQ("59/60", row);
    // A pair needs two channels, so 60 would have to be 60/61 and is refused, although 60 is fine
    // for a mono strip. A refusal returns 0 and leaves an empty text.
    EXPECT_EQ(0, FormatPlaybackChannelRow(60, 0, row, sizeof row));
    EXPECT_STREQ("", row);
    EXPECT_EQ(0, FormatPlaybackChannelRow(-1, 1, row, sizeof row));
    // Cut to a small buffer, never past it.
    char small[3];
    // Three bytes hold two characters and the terminator, so "12/13" is cut to "12". Cutting still
    // counts as success.
    EXPECT_EQ(1, FormatPlaybackChannelRow(12, 0, small, sizeof small));
    EXPECT_STREQ("12", small);
}

TEST_F(SourceStripTest, StateWordRoundTrip) {
    Start(5, SECTION_INPUT, 0, 1);
    const int full = strip_->GetStateWord();
    // The low nine bits of a full-width strip with no panel open are 0x180. The free destination
    // sits from bit 12 up, so 6 << 12 adds 0x6000, and the mask leaves it out here.
    EXPECT_EQ(0x180, full & 0x1FF);
    strip_->ApplyStateWord(0x100 | (6 << 12), 0);
    EXPECT_EQ(1, strip_->Controls().IsOn(S::kNarrow));
    EXPECT_EQ(6, strip_->FreeDestination());
    EXPECT_EQ(sv::strip::Geometry(0).narrowWidth, strip_->GetWidth(0));
    // A row the device does not have (from a file) falls back to the natural output.
    strip_->ApplyStateWord(0x180 | (250 << 12), 0);
    // Row 250 does not exist on type 5, so the strip takes row 2, the natural output of its first
    // channels, rather than keep a row it could not write to.
    EXPECT_EQ(2, strip_->FreeDestination());
    // Bit 0x400 puts the strip on its own cell. Destination then reads 0, but row 6 stays in the
    // word as the free destination, so the word comes back unchanged as 0x6580.
    strip_->ApplyStateWord(0x180 | 0x400 | (6 << 12), 0);
    EXPECT_EQ(0x580 | (6 << 12), strip_->GetStateWord());
    EXPECT_EQ(0, strip_->Destination());
}

// A view that offers a settings panel of a fixed width.
class PanelView : public sv::StripOwner {
public:
    class Panel : public CCFunction {
    public:
        int GetWidth() override { return 90; }
    };
    std::unique_ptr<CCFunction> CreatePanel(int kind) override {
        ++created;
        lastKind = kind;
        return std::make_unique<Panel>();
    }
    int created = 0;
    int lastKind = -1;
};

TEST_F(SourceStripTest, FunctionButtonsOpenAndClosePanels) {
    PanelView view;
    // Built by hand instead of through Start, because Init has to be given a view that can create
    // panels.
    model_ = MakeModel(9);  // no EQ, no dynamics
    strip_ = std::make_unique<CChannelStrip>();
    strip_->Bind(model_.get(), kClient);
    strip_->Init(0, SECTION_INPUT, 1, &view);
    strip_->SetPosition(0, 0, 10000, strip_->GetHeight(), 0);
    strip_->OpenFunctionPanel(S::kEqButton, 0);
    EXPECT_EQ(nullptr, strip_->Panel());
    const std::intptr_t settings = CentreOf(*strip_, S::kSettingsButton);
    Mouse(sv::kMsgLButtonDown, 0, settings);
    Mouse(sv::kMsgLButtonUp, 0, settings);
    ASSERT_NE(nullptr, strip_->Panel());
    EXPECT_EQ(0, view.lastKind);
    // GetWidth(0) counts the open panel, so its 90 pixels are added to the strip's own width, and
    // bit 0x20 of the state word records that the settings panel is open.
    EXPECT_EQ(sv::strip::Geometry(0).fullWidth + 90, strip_->GetWidth(0));
    EXPECT_EQ(0x180 | 0x20, strip_->GetStateWord() & 0x1FF);
    Mouse(sv::kMsgLButtonDown, 0, settings);
    Mouse(sv::kMsgLButtonUp, 0, settings);
    EXPECT_EQ(nullptr, strip_->Panel());
    // Still 1 after the second click: closing a panel must not ask the view for another one.
    EXPECT_EQ(1, view.created);
    // A strip that is hidden closes its panel, and its button goes off with it.
    strip_->OpenFunctionPanel(S::kSettingsButton, 1);
    ASSERT_NE(nullptr, strip_->Panel());
    EXPECT_EQ(1, strip_->Controls().IsOn(S::kSettingsButton));
    // Returns 1 because the strip was shown before. A hidden strip takes no width and its state
    // word is 0, so neither the panel nor its bit may survive.
    EXPECT_EQ(1, strip_->SetHidden(1));
    EXPECT_EQ(nullptr, strip_->Panel());
    EXPECT_EQ(0, strip_->Controls().IsOn(S::kSettingsButton));
    EXPECT_EQ(0, strip_->GetWidth(0));
    EXPECT_EQ(0, strip_->GetStateWord());
}

TEST_F(SourceStripTest, LockedUserInterfaceTakesOnlyTheFunctionButtons) {
    Start(5, SECTION_INPUT, 0, 1);
    g_DisableInputViews = 1;
    const std::intptr_t mute = CentreOf(*strip_, S::kMute);
    Mouse(sv::kMsgLButtonDown, 0, mute);
    Mouse(sv::kMsgLButtonUp, 0, mute);
    const std::intptr_t fader = CentreOf(*strip_, S::kFader);
    Mouse(sv::kMsgLButtonDown, kCtrl, fader);
    // Unlocked before the checks, because this fixture has no TearDown of its own to do it and the
    // setting would reach later tests.
    g_DisableInputViews = 0;
    ParamAddress a = MakeParamAddress(KIND_CHANNEL, SECTION_INPUT, 0, CP_CHAN_MUTE);
    float v = -1;
    model_->GetParam(&a, &v, CLIENT_ID_NONE);
    EXPECT_FLOAT_EQ(0.0f, v);
    // The Ctrl-click would have set the send to 0 dB; it is still off, so the fader was locked as
    // well as the mute.
    EXPECT_FLOAT_EQ(kGainOffDb, Send(strip_->Destination()));
}

}  // namespace
}  // namespace strip_test

namespace strip_test {
namespace {

// A view whose detector levels a test sets, and which records row commands.
class DynamicsView : public sv::StripOwner {
public:
    // 127 means that the device reports no value, so a strip sees no reduction until a test sets a
    // level. The index is masked with 1 to stay inside the two entries.
    float detector[2] = {127.0f, 127.0f};
    int rowWord = -1;
    float GetDetectorLevel(int, int, int which) override { return detector[which & 1]; }
    void ApplyToRow(CChannelStrip&, int word) override { rowWord = word; }
    void RecordFromHere(CChannelStrip&, float value) override { recordFromHere = value; }
    float recordFromHere = -1.0f;
};

class DynamicsStripTest : public SourceStripTest {
protected:
    // The three meter options are global, so they are cleared here and do not change what later
    // strips show.
    void TearDown() override {
        g_DynMeterAlev = 0;
        g_DynMeterCompExp = 0;
        g_DynMeterGain = 0;
    }
    void StartWithView(int type, int channel) {
        model_ = MakeModel(type);
        ASSERT_NE(nullptr, model_);
        model_->RegisterClient(kClient, 1);
        strip_ = std::make_unique<CChannelStrip>();
        strip_->Bind(model_.get(), kClient);
        strip_->Init(channel, SECTION_INPUT, 0, &view_);
        strip_->SetPosition(0, 0, 10000, strip_->GetHeight(), 0);
    }
    // Writes to the model behind the strip's back, so a test has to call RefreshAll before the
    // strip knows of the change.
    void SetChannel(int param, float v) {
        ParamAddress a = MakeParamAddress(KIND_CHANNEL, SECTION_INPUT, strip_->Channel(), param);
        model_->SetParamByAddress(&a, v, CLIENT_ID_NONE, 0);
    }
    DynamicsView view_;
};

TEST_F(DynamicsStripTest, AutoLevelGainShowsAsGainReduction) {
    StartWithView(4, 0);  // inputs with dynamics
    g_DynMeterAlev = 1;
    SetChannel(CP_ALV_ENABLE, 1.0f);
    strip_->RefreshAll(1);
    view_.detector[1] = -12.0f;
    std::vector<float> meters(kMeterExportFloats, -150.0f);
    strip_->UpdateMeters(meters.data(), 1, 0);
    // A detector reading of -12 comes out as a reduction of -6 dB, and the bar then stands at 81.
    // The value is taken up when the meters are updated, not when the model is refreshed.
    EXPECT_FLOAT_EQ(-6.0f, strip_->GainReduction());
    EXPECT_NEAR(81.0, strip_->Controls().GetValue(S::kGainRedLeft), 0.01);
    // The device reports no value: nothing is reduced.
    view_.detector[1] = 127.0f;
    strip_->UpdateMeters(meters.data(), 1, 0);
    EXPECT_FLOAT_EQ(0.0f, strip_->GainReduction());
}

TEST_F(DynamicsStripTest, PostFxMetersOfAnEqualisedChannelTakeTwoBars) {
    StartWithView(29, 0);
    SetChannel(CP_EQU_ENABLE, 1.0f);
    strip_->RefreshAll(1);
    std::vector<float> meters(kMeterExportFloats, -150.0f);
    strip_->UpdateMeters(meters.data(), 1, 0);
    EXPECT_EQ(0, strip_->TwoBarMeters());
    EXPECT_EQ(119, static_cast<int>(strip_->Controls().Find(S::kLevelBarLeft)->max));
    // The last argument asks for levels after the effects. With the equaliser on, the strip then
    // changes to two bars and the bar's range grows from 119 to 127, in step with its height.
    strip_->UpdateMeters(meters.data(), 1, 1);
    EXPECT_EQ(1, strip_->TwoBarMeters());
    EXPECT_EQ(127, static_cast<int>(strip_->Controls().Find(S::kLevelBarLeft)->max));
    EXPECT_EQ(127, strip_->Controls().Find(S::kLevelBarLeft)->h);
    EXPECT_EQ(0, strip_->Controls().TestFlags(S::kGainRedLeft, CTL_FLAG_HIDDEN));
    // The new size makes the last drawn value meaningless, so it is back at -1 and the bar gets
    // drawn again.
    EXPECT_EQ(-1, strip_->Controls().Find(S::kLevelBarLeft)->lastDrawn);
}

TEST_F(DynamicsStripTest, CtrlOnTheWidthArrowNarrowsTheWholeRow) {
    StartWithView(5, 0);
    // Ctrl is set in the platform's key state as well as in the press message. The release below
    // carries no key bits, but the platform still reports Ctrl until it is cleared.
    platform_.ctrl = 1;
    const std::intptr_t arrow = CentreOf(*strip_, S::kNarrow);
    Mouse(sv::kMsgLButtonDown, kCtrl, arrow);
    Mouse(sv::kMsgLButtonUp, 0, arrow);
    EXPECT_EQ(0x200, view_.rowWord);
    // The strip itself is left to the view's row command.
    EXPECT_EQ(0, strip_->Controls().IsOn(S::kNarrow));
    platform_.ctrl = 0;
    Mouse(sv::kMsgLButtonDown, 0, arrow);
    Mouse(sv::kMsgLButtonUp, 0, arrow);
    EXPECT_EQ(1, strip_->Controls().IsOn(S::kNarrow));
    // GetWidth(1) gives the strip's own width without an open panel.
    EXPECT_EQ(sv::strip::Geometry(0).narrowWidth, strip_->GetWidth(1));
}

TEST_F(SourceStripTest, TalkStripWorksOnItsOwnCellWithMuteAndSoloForcedOff) {
    Start(5, SECTION_INPUT, 0, 1);
    const int free = strip_->Destination();
    // The role moves the strip to its own cell without forgetting the submix it was on: ending the
    // role below brings that destination back and switches the all-submixes button off again.
    strip_->SetSpecialRole(1, 0, 0, 0);
    EXPECT_EQ(0, strip_->Destination());
    EXPECT_EQ(1, strip_->Controls().TestFlags(S::kMute, CTL_FLAG_FORCE_OFF));
    EXPECT_EQ(1, strip_->Controls().IsOn(S::kAllSubmixes));
    const std::intptr_t mute = CentreOf(*strip_, S::kMute);
    // A button forced off must ignore the press, so the model's mute stays at 0.
    Mouse(sv::kMsgLButtonDown, 0, mute);
    ParamAddress a = MakeParamAddress(KIND_CHANNEL, SECTION_INPUT, 0, CP_CHAN_MUTE);
    float v = -1;
    model_->GetParam(&a, &v, CLIENT_ID_NONE);
    EXPECT_FLOAT_EQ(0.0f, v);
    strip_->SetSpecialRole(0, 0, 0, 0);
    EXPECT_EQ(free, strip_->Destination());
    EXPECT_EQ(0, strip_->Controls().IsOn(S::kAllSubmixes));
}

TEST_F(SourceStripTest, RecorderModeShowsPlayAndRecordFromTheModel) {
    Start(5, SECTION_INPUT, 0, 1);
    strip_->SetRecorderMode(1);
    EXPECT_EQ(1, strip_->Controls().TestFlags(S::kMute, CTL_FLAG_HIDDEN));
    EXPECT_EQ(0, strip_->Controls().TestFlags(S::kRecord, CTL_FLAG_HIDDEN));
    const std::intptr_t rec = CentreOf(*strip_, S::kRecord);
    Mouse(sv::kMsgLButtonDown, 0, rec);
    Mouse(sv::kMsgLButtonUp, 0, rec);
    ParamAddress a = MakeParamAddress(KIND_CHANNEL, SECTION_INPUT, 0, CP_RECORD_ENABLE);
    float v = -1;
    model_->GetParam(&a, &v, CLIENT_ID_NONE);
    EXPECT_FLOAT_EQ(1.0f, v);
    // With Ctrl the view carries the same to the following strips.
    DynamicsView view;
    strip_->Init(0, SECTION_INPUT, 1, &view);
    strip_->SetRecorderMode(1);
    platform_.ctrl = 1;
    // Recording was switched on by the first click, so this one switches it off, and the view is
    // handed the new value 0 for the strips that follow. The -1 it starts with shows that the call
    // was really made.
    Mouse(sv::kMsgLButtonDown, kCtrl, rec);
    Mouse(sv::kMsgLButtonUp, 0, rec);
    platform_.ctrl = 0;
    EXPECT_FLOAT_EQ(0.0f, view.recordFromHere);
    // The playback channel dialog: a choice it may not offer is refused.
    platform_.playChoice = 61;
    // 61 is past the last playback channel on offer, which is 60, so the answer is dropped and the
    // button stays off.
    Mouse(sv::kMsgLButtonDown, 0, CentreOf(*strip_, S::kPlay));
    EXPECT_EQ(0, strip_->Controls().IsOn(S::kPlay));
}

}  // namespace
}  // namespace strip_test

namespace strip_test {
namespace {

// Random mouse input over strips of a MADI type, with menus and dialogs answering anything
// (rows past the end, values far outside the ranges, texts longer than the fields): nothing is
// read or written outside the strip's buffers, and the fader never leaves its track.
TEST(StripRandomInputTest, AnyInputKeepsTheStripWithinItsBounds) {
    sv::ScopedTickCount clock{100000};
    auto model = MakeModel(8);
    ASSERT_NE(nullptr, model);
    model->RegisterClient(kClient, 1);
    // A fixed start value makes a failing sequence come back on the next run of the same build.
    std::uint32_t seed = 12345;
    auto next = [&seed](int n) {
        // Unsigned arithmetic wraps by definition, as the generator needs. The low 8 bits are
        // shifted out because they repeat soonest in this kind of generator; the result lies in 0
        // to n - 1.
        seed = seed * 1664525u + 1013904223u;
        return static_cast<int>((seed >> 8) % static_cast<std::uint32_t>(n));
    };
    const unsigned msgs[] = {sv::kMsgLButtonDown, sv::kMsgMouseMove, sv::kMsgLButtonUp,
                             sv::kMsgLButtonDblClk, sv::kMsgMouseWheel};
    FakeStripPlatform platform;
    // Each round builds a new strip on the same model, so the values written in one round are what
    // the next one starts from. The zoom goes 0, 1, 2 and 0 again.
    for (int round = 0; round < 4; ++round) {
        CChannelStrip strip;
        strip.Bind(model.get(), kClient);
        strip.SetZoom(round % 3);
        strip.Init(next(190), next(3), next(2), nullptr);
        strip.SetPosition(0, 0, 10000, strip.GetHeight(), 0);
        for (int i = 0; i < 1500; ++i) {
            // Answers from -100 to 299 include a cancelled menu and rows past the end; typed
            // values run from -700 to 699.3, far beyond the fader's range on both sides.
            platform.menuAnswer = next(400) - 100;
            platform.dialogValue = (next(2000) - 1000) * 0.7;
            platform.dialogText = std::string(static_cast<std::size_t>(next(40)), 'L');
            platform.playChoice = next(100) - 10;
            const unsigned msg = msgs[next(5)];
            // Keeps bits 1, 4 and 8 of a random 0 to 15 and drops bit 2, so button and modifier
            // keys come in any mix.
            std::uintptr_t keys = static_cast<std::uintptr_t>(next(16)) & 0xD;
            // The distance runs from -480 to 479, up to four notches either way. The cast to 16
            // bits comes first, so a negative distance fills just the high word: -120 becomes
            // 0xFF88, then 0xFF880000, without spreading into the bits above.
            if (msg == sv::kMsgMouseWheel)
                keys |= static_cast<std::uintptr_t>(static_cast<std::uint16_t>(next(960) - 480))
                        << 16;
            // Points reach 10 pixels past each edge, so clicks and drags outside the strip are
            // tried too.
            const int x = next(strip.GetWidth(0) + 20) - 10, y = next(strip.GetHeight() + 20) - 10;
            strip.OnMouse(platform, msg, keys, Point(x, y));
            const double fader = strip.Controls().GetValue(S::kFader);
            // Checked after every message, so the first one that breaks a bound ends the test at
            // that step.
            ASSERT_GE(fader, 0.0);
            ASSERT_LE(fader, sv::strip::Geometry(strip.Zoom()).faderMax);
            ASSERT_LT(std::strlen(strip.NameText()), static_cast<std::size_t>(kStripNameSize));
            ASSERT_LT(std::strlen(strip.PanText()), kPanTextSize);
        }
        RecordingCanvas canvas;
        strip.Paint(&canvas, 1, 0);
    }
}

}  // namespace
}  // namespace strip_test

namespace strip_test {
namespace {

// The models the device manager makes for types 5 (its model group) and 8 (the base model until
// its group arrives), with their own device tick running: the strip reads and writes them alike.
TEST(StripOnManagedModelTest, FaderAndMuteReachTheManagersModel) {
    for (int type : {5, 8}) {
        SCOPED_TRACE(type);
        std::unique_ptr<CDevSettings> model = sv::CreateDeviceModel(type);
        ASSERT_NE(nullptr, model);
        ASSERT_EQ(1, model->Init("Managed Strip Device (1)", type, 0, 0));
        model->RegisterClient(kClient, 1);
        CChannelStrip strip;
        strip.Bind(model.get(), kClient);
        strip.Init(0, SECTION_PLAYBACK, 0, nullptr);
        strip.SetPosition(0, 0, 10000, strip.GetHeight(), 0);
        FakeStripPlatform platform;
        // Ctrl-click: from 0 dB (the straight playback mix) to off, from anywhere else to 0 dB.
        const bool atZero = std::lround(strip.Controls().GetValue(S::kFader)) == 94;
        const std::intptr_t fader = CentreOf(strip, S::kFader);
        strip.OnMouse(platform, sv::kMsgLButtonDown, kCtrl, fader);
        ParamAddress send =
            MakeParamAddress(KIND_CROSSPOINT, SECTION_PLAYBACK, 0, XP_SLIDER, strip.Destination());
        float v = -999.0f;
        model->GetParam(&send, &v, CLIENT_ID_NONE);
        EXPECT_NEAR(atZero ? kGainOffDb : 0.0f, v, 0.01f);
        const std::intptr_t mute = CentreOf(strip, S::kMute);
        strip.OnMouse(platform, sv::kMsgLButtonDown, 0, mute);
        strip.OnMouse(platform, sv::kMsgLButtonUp, 0, mute);
        ParamAddress m = MakeParamAddress(KIND_CHANNEL, SECTION_PLAYBACK, 0, CP_CHAN_MUTE);
        model->GetParam(&m, &v, CLIENT_ID_NONE);
        EXPECT_FLOAT_EQ(1.0f, v);
        // Stops the model's tick before the model is destroyed at the end of the round; the strip,
        // declared later, goes before the model it is bound to.
        model->StopDeviceTick();
    }
}

}  // namespace
}  // namespace strip_test
