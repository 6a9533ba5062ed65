// Painting of the control list through a recording canvas: what each control type draws, the
// value texts, meter bands, and that an idle pass draws nothing.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "base/clock.h"
#include "list_fakes.h"
#include "ui/control_list.h"
#include "ui/control_math.h"

namespace sv {
namespace {

using test::DrawCall;
using test::RecordingCanvas;

// A list of one record, painted in full once; returns the draw calls of that paint.
struct Painted {
    CControlList list;
    RecordingCanvas canvas;
    int id = 1;

    explicit Painted(const ControlRecord& r) {
        ControlRecord t[1] = {r};
        t[0].id = id;
        list.Init(t, 1, 1, 400, 400);
    }
    std::vector<DrawCall> Paint(int all = 0) {
        canvas.calls.clear();
        list.PaintTo(canvas, all, 0);
        return canvas.Draws();
    }
};

std::string TextOf(const ControlRecord& r) {
    char out[kControlTextSize];
    return ControlText(r, out, sizeof out) ? out : "<none>";
}

TEST(ControlText, ValueFrequencyGainAndLevelTexts) {
    struct Case {
        ControlRecord record;
        const char* text;
    };
    const Case cases[] = {
        {{.type = 1, .value = -12.5, .decimals = 1, .unit = "dB"}, " -12.5 dB "},
        {{.type = 2, .value = 3, .decimals = 0}, " 3 "},
        {{.type = 2, .value = 1.5, .decimals = 9}, " 1.5000000 "},  // any other: seven
        {{.type = 47, .value = 999, .unit = "Hz"}, " 999 Hz "},
        {{.type = 47, .value = 999.5, .unit = "Hz"}, " 1.00k Hz "},
        {{.type = 47, .value = 2000, .unit = "Hz"}, " 2.0k Hz "},
        {{.type = 47, .value = 20000, .unit = "Hz"}, " 20k Hz "},
        {{.type = 49, .value = -65, .decimals = 1, .unit = "dB"}, "-oo"},
        {{.type = 49, .value = -64.9, .decimals = 1}, " -64.9 "},
        {{.type = 34, .value = 0.5, .flags = CTL_FLAG_SHOW_OVR}, "OVR"},
        {{.type = 34, .value = 0.5}, "0.5"},
        {{.type = 34, .value = -150}, "UFL"},
        {{.type = 34, .value = -120.3}, "-120"},
        {{.type = 34, .value = -3, .unit = "off"}, " off "},
        {{.type = 6}, "<none>"},  // no text list
    };
    for (const Case& c : cases)
        EXPECT_EQ(TextOf(c.record), c.text) << c.text;
}

TEST(ControlText, TextsAreCutToTheirBuffers) {
    ControlRecord huge{.type = 1, .value = 1e300, .decimals = 7, .unit = "dB"};
    char small[8];
    EXPECT_EQ(FormatValueText(huge, small, sizeof small), 7);
    EXPECT_EQ(std::string(small), " 100000");
    char out[kControlTextSize];
    ControlText(huge, out, sizeof out);
    EXPECT_EQ(std::strlen(out), sizeof out - 1);
    // A unit that fills its whole field, with no terminator, is read only within the field.
    ControlRecord full{.type = 1, .value = 1};
    std::memset(full.unit, 'x', sizeof full.unit);
    EXPECT_EQ(TextOf(full), " 1 xxxxxxxxxxx ");
}

TEST(ControlText, RowsOfSelectorsMenusAndNames) {
    static const char rows[3][kTextRowChars] = {"Off", "Analog 1/2", "a very long row of text..!"};
    ControlRecord selector{.type = 4, .value = 1, .max = 2, .textList = rows};
    EXPECT_EQ(TextOf(selector), "Analog 1/2");
    selector.value = 3;  // past the last row: nothing to read
    EXPECT_EQ(TextOf(selector), "<none>");
    selector.value = -1;
    EXPECT_EQ(TextOf(selector), "<none>");
    ControlRecord menu{.type = 45, .value = 2, .max = 2, .decimals = -6, .textList = rows};
    EXPECT_EQ(TextOf(menu), "a very");
    static const char longName[] = "0123456789012345678901234567890123456789";
    ControlRecord name{.type = 7, .textList = longName};
    EXPECT_EQ(TextOf(name).size(), 29u);
}

TEST(ControlMeters, LengthsAreWholeSegments) {
    ControlRecord m{.type = 10, .max = 127, .step = 3, .w = 10, .h = 127};
    for (int v = 0; v <= 127; ++v) {
        m.value = v;
        const int length = MeterLength(m, 0);
        EXPECT_TRUE(length % 3 == 0 || length == 127) << v << " -> " << length;
        EXPECT_LE(length, 127);
    }
    m.value = 127;
    EXPECT_EQ(MeterLength(m, 0), 127);
    m.step = 0.5;  // no whole segment: no meter
    EXPECT_EQ(MeterLength(m, 0), -1);
    m.step = 3;
    m.max = m.min;  // empty range
    EXPECT_EQ(MeterLength(m, 0), -1);
}

TEST(ControlPaint, TwoStateImages) {
    struct Case {
        const char* what;
        ControlRecord record;
        int srcX;
        int srcY;
    };
    const Case cases[] = {
        {"button on", {.type = 3, .value = 1, .w = 20, .h = 10}, 0, 0},
        {"button off", {.type = 3, .w = 20, .h = 10}, 0, 10},
        {"button off sideways",
         {.type = 3, .w = 20, .h = 10, .flags = CTL_FLAG_IMAGES_SIDEWAYS},
         20,
         0},
        {"button dimmed",
         {.type = 3, .value = 1, .w = 20, .h = 10, .flags = CTL_FLAG_DIMMED},
         0,
         10},
        {"forced on", {.type = 3, .w = 20, .h = 10, .flags = CTL_FLAG_FORCE_ON}, 0, 0},
        {"forced off",
         {.type = 3, .value = 1, .w = 20, .h = 10, .flags = CTL_FLAG_FORCE_OFF},
         0,
         10},
        {"toggle dimmed: third image",
         {.type = 42, .value = 1, .w = 20, .h = 10, .flags = CTL_FLAG_DIMMED},
         0,
         20},
        {"pair with alternate images",
         {.type = 43, .value = 1, .w = 20, .h = 10, .flags = CTL_FLAG_ALT_IMAGES},
         0,
         20},
        {"select, alternate images",
         {.type = 51, .w = 20, .h = 10, .flags = CTL_FLAG_ALT_IMAGES},
         0,
         30},
        {"image", {.type = 36, .w = 20, .h = 10}, 0, 0},
        {"cycle row 2", {.type = 53, .value = 2, .max = 3, .w = 20, .h = 10}, 0, 20},
        {"background", {.type = 100, .w = 50, .h = 60}, 0, 0},
    };
    for (const Case& c : cases) {
        ControlRecord r = c.record;
        r.bitmap = 5340;
        r.srcX = 100;
        r.srcY = 50;
        Painted p(r);
        const auto draws = p.Paint();
        ASSERT_EQ(draws.size(), 1u) << c.what;
        EXPECT_EQ(draws[0].srcX, 100 + c.srcX) << c.what;
        EXPECT_EQ(draws[0].srcY, 50 + c.srcY) << c.what;
        EXPECT_EQ(draws[0].w, r.w) << c.what;
    }
}

TEST(ControlPaint, BlinkingButtonsShowTheirOffPhase) {
    ScopedTickCount clock(600 * 1000 + 100);  // on phase
    Painted p({.type = 3, .value = 1, .w = 20, .h = 10, .flags = CTL_FLAG_BLINK});
    EXPECT_EQ(p.Paint()[0].srcY, 0);
    AdvanceTickCount(200);  // off phase: drawn again although nothing else changed
    auto draws = p.Paint();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].srcY, 10);
    EXPECT_TRUE(p.Paint().empty());  // the phase did not change again
    // Pressed, the button stays lit.
    p.list.SetFlags(CTL_FLAG_ACTIVE, 1, 1);
    const_cast<ControlRecord*>(p.list.Find(1))->lastDrawn = 1;
    EXPECT_EQ(p.Paint()[0].srcY, 0);
}

TEST(ControlPaint, AnIdlePassDrawsNothingAndKeepDirtyRepeats) {
    Painted p({.type = 1, .value = 3, .max = 10, .w = 20, .h = 10});
    EXPECT_EQ(p.Paint().size(), 1u);
    p.canvas.calls.clear();
    EXPECT_EQ(p.list.PaintTo(p.canvas, 0, 0), 0);
    EXPECT_TRUE(p.canvas.calls.empty());  // not even a clip

    p.list.SetValue(4, 1, 0, 0);
    p.list.PaintTo(p.canvas, 0, 1);  // first surface, flags kept
    p.canvas.calls.clear();
    p.list.PaintTo(p.canvas, 0, 0);  // second surface draws the same
    EXPECT_EQ(p.canvas.Draws().size(), 1u);
    EXPECT_EQ(p.canvas.calls.front().kind, 'C');
    EXPECT_TRUE(p.Paint().empty());
    EXPECT_EQ(p.Paint(1).size(), 1u);  // a full paint draws it anyway
}

TEST(ControlPaint, HiddenRecordsAreNotDrawnAndLoseTheirDirtyMark) {
    Painted p({.type = 3, .w = 20, .h = 10, .flags = CTL_FLAG_HIDDEN});
    EXPECT_TRUE(p.Paint().empty());
    EXPECT_EQ(p.list.TestFlags(1, CTL_FLAG_DIRTY), 0);
}

TEST(ControlPaint, MeterRedrawsOnlyTheChangedBand) {
    Painted p({.type = 10,
               .bitmap = 5560,
               .value = 127,
               .max = 127,
               .step = 1,
               .x = 10,
               .y = 10,
               .w = 6,
               .h = 127,
               .lastDrawn = -1});
    auto draws = p.Paint();
    ASSERT_EQ(draws.size(), 1u);  // full scale: all lit, no unlit rows
    EXPECT_EQ(draws[0].h, 127);
    p.list.SetValue(63, 1, 0, 0);
    draws = p.Paint();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].srcX, 6);  // the unlit image
    EXPECT_EQ(draws[0].y, 10);    // from the top ...
    EXPECT_EQ(draws[0].h,
              127 - 64);  // ... down to the new length (63 lights 64 one-pixel segments)
    p.list.SetValue(70, 1, 0, 0);
    draws = p.Paint();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].srcX, 0);
    EXPECT_EQ(draws[0].y, 10 + 127 - 71);
    EXPECT_EQ(draws[0].h, 7);
    // A full paint draws the whole bar: unlit top and lit bottom.
    EXPECT_EQ(p.Paint(1).size(), 2u);
}

TEST(ControlPaint, HoldMarkRestoresTheBarItLeaves) {
    constexpr ControlRecord t[] = {
        {.id = 1,
         .type = 10,
         .value = 50,
         .max = 100,
         .step = 1,
         .w = 6,
         .h = 100,
         .lastDrawn = -1},
        {.id = 2,
         .type = 11,
         .value = 80,
         .max = 100,
         .step = 2,
         .w = 6,
         .h = 100,
         .lastDrawn = -1},
    };
    CControlList list;
    list.Init(t, 100, 200);
    RecordingCanvas canvas;
    list.PaintTo(canvas, 0, 0);
    list.SetValue(40, 2, 0, 0);  // the mark drops from 80 to 40, past the bar's top at 50
    canvas.calls.clear();
    list.PaintTo(canvas, 0, 0);
    const auto draws = canvas.Draws();
    // With 2-pixel segments 80 shows at 82 and 40 at 42. The old mark's rows (18..20) lie above
    // the bar (51 high): unlit; the new mark at 42: lit, 3 rows.
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].srcX, 6);
    EXPECT_EQ(draws[0].y, 18);
    EXPECT_EQ(draws[0].h, 3);
    EXPECT_EQ(draws[1].srcX, 0);
    EXPECT_EQ(draws[1].y, 58);
    EXPECT_EQ(draws[1].h, 3);
}

TEST(ControlPaint, FaderKnobPositions) {
    // At min the knob's centre sits (aux - 1) / 2 above the bottom of the track.
    Painted p(
        {.type = 30, .bitmap = 5451, .max = 116, .x = 0, .y = 0, .w = 13, .h = 138, .aux = 22});
    auto draws = p.Paint();
    ASSERT_EQ(draws.size(), 2u);  // track, knob
    const int pos = (22 - 1) / 2;
    EXPECT_EQ(draws[1].y, 138 - 1 - pos - 11);
    EXPECT_EQ(draws[1].srcX, 13);
    EXPECT_EQ(draws[1].h, 22);
    p.list.SetValue(116, 1, 0, 0);
    draws = p.Paint();
    EXPECT_EQ(draws[1].y, 138 - 1 - (116 + pos) - 11);
    // An empty range draws the track and no knob.
    Painted empty({.type = 30, .value = 5, .min = 5, .max = 5, .w = 13, .h = 138, .aux = 22});
    EXPECT_EQ(empty.Paint().size(), 1u);
}

TEST(ControlPaint, KnobPointsFromLowerLeftOverTheTopToLowerRight) {
    ControlRecord knob{.type = 31, .value = -1, .min = -1, .max = 1, .w = 21, .h = 21};
    int dx = 0, dy = 0;
    ASSERT_TRUE(KnobPointerEnd(knob, 0, dx, dy));
    EXPECT_LT(dx, 10);
    EXPECT_GT(dy, 10);
    knob.value = 0;
    KnobPointerEnd(knob, 0, dx, dy);
    EXPECT_EQ(dx, 10);
    EXPECT_EQ(dy, 0);
    knob.value = 1;
    KnobPointerEnd(knob, 0, dx, dy);
    EXPECT_GT(dx, 10);
    EXPECT_GT(dy, 10);
    // Logarithmic: the geometric middle points up.
    ControlRecord freq{.type = 48, .value = 632.455532, .min = 20, .max = 20000, .w = 21, .h = 21};
    ASSERT_TRUE(KnobPointerEnd(freq, 1, dx, dy));
    EXPECT_EQ(dx, 10);
    EXPECT_EQ(dy, 0);
    freq.min = 0;  // no logarithm of 0: no pointer
    EXPECT_FALSE(KnobPointerEnd(freq, 1, dx, dy));
}

// Records whose step or range would divide by zero load, draw nothing that depends on them
// and take input without moving.
TEST(ControlPaint, DegenerateRecordsDrawAndMoveNothing) {
    const ControlRecord cases[] = {
        {.type = 10, .value = 5, .max = 10, .step = 0, .w = 6, .h = 100},
        {.type = 10, .value = 5, .min = 10, .max = 10, .step = 3, .w = 6, .h = 100},
        {.type = 11, .value = 5, .max = 10, .step = 0.5, .w = 6, .h = 100},
        {.type = 15, .value = 5, .max = 10, .step = 0, .w = 6, .h = 100},
        {.type = 17, .value = 5, .max = 10, .step = 0, .w = 6, .h = 100},
        {.type = 32, .value = -40, .min = -60, .max = -60, .step = 3, .w = 6, .h = 100},
        {.type = 12, .value = 5, .min = 1, .max = 1, .w = 6, .h = 100},
        {.type = 14, .value = 5, .max = 0, .step = 1, .w = 6, .h = 100},
        {.type = 20, .value = 5, .max = 10, .step = 0, .w = 100, .h = 6},
        {.type = 21, .value = 5, .min = 0, .max = -24, .w = 100, .h = 6},
        {.type = 24, .value = 5, .max = 10, .step = 0.2, .w = 100, .h = 6},
        {.type = 22, .value = 5, .max = 10, .step = 0, .w = 20, .h = 100},
        {.type = 22, .value = 5, .min = 3, .max = 3, .step = 1, .w = 20, .h = 100},
        {.type = 31, .value = 2, .min = 2, .max = 2, .w = 20, .h = 20},
        {.type = 48, .value = 2, .min = -1, .max = 2, .w = 20, .h = 20},
        {.type = 55, .value = 5, .min = 2, .max = 2, .w = 20, .h = 20},
        {.type = 38, .value = 1e300, .max = 10, .step = 0, .w = 20, .h = 20},
    };
    test::FakePlatform platform;
    for (const ControlRecord& c : cases) {
        Painted p(c);
        for (const DrawCall& d : p.Paint(1))
            EXPECT_GE(d.h, 0) << c.type;
        const double before = p.list.GetValue(1);
        p.list.HandleMessageWith(platform, kMsgLButtonDown, kMkLButton, test::Point(2, 2));
        p.list.HandleMessageWith(platform, kMsgMouseMove, kMkLButton, test::Point(40, -60));
        EXPECT_EQ(p.list.GetValue(1), before) << c.type;
        p.list.HandleMessageWith(platform, kMsgLButtonUp, 0, test::Point(40, -60));
    }
}

TEST(ControlPaint, ScaleNumbersSitOnTheirHeights) {
    // 0..-60 over 120 pixels every 20 dB: four numbers, right-aligned, OR-combined.
    Painted p({.type = 22,
               .bitmap = 5014,
               .min = -60,
               .max = 0,
               .step = 20,
               .x = 0,
               .y = 10,
               .w = 18,
               .h = 120});
    const auto draws = p.Paint();
    ASSERT_FALSE(draws.empty());
    int tops[4] = {};
    int n = 0;
    for (const DrawCall& d : draws) {
        EXPECT_EQ(d.op, BlitOp::Paint);
        if (d.x + d.w == 18 && n < 4) tops[n++] = d.y;  // the rightmost cell of each number
    }
    ASSERT_EQ(n, 4);
    EXPECT_EQ(tops[0], 10 - 4);
    EXPECT_EQ(tops[1], 10 + 40 - 4);
    EXPECT_EQ(tops[3], 10 + 120 - 4);
}

TEST(ControlPaint, ScrollBarThumbFollowsTheValue) {
    Painted p(
        {.type = 44, .bitmap = 7300, .max = 100, .step = 10, .x = 0, .y = 0, .w = 120, .h = 10});
    auto draws = p.Paint();
    // Caps, track tiles, then the thumb's left piece at h / 2 + pos.
    int thumbLeft = -1;
    for (const DrawCall& d : draws)
        if (d.srcY == 0 && thumbLeft < 0) thumbLeft = d.x;
    EXPECT_EQ(thumbLeft, 5);
    EXPECT_EQ(p.list.Find(1)->aux, 110);
    p.list.SetValue(100, 1, 0, 0);
    thumbLeft = -1;
    for (const DrawCall& d : p.Paint())
        if (d.srcY == 0 && thumbLeft < 0) thumbLeft = d.x;
    EXPECT_EQ(thumbLeft, 15);
}

}  // namespace
}  // namespace sv
