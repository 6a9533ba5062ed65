// Input of the control list: the rules of each control type for drag, press, double click,
// wheel and Return, and what a modal menu or dialog may have changed when it returns.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>

#include "list_fakes.h"
#include "base/preference_globals.h"
#include "ui/control_list.h"

namespace sv {
namespace {

using test::FakePlatform;
using test::Point;

// Button state sent with a move, as a mouse message carries it: left button held, without and with
// Shift.
constexpr std::uintptr_t kDrag = kMkLButton;
constexpr std::uintptr_t kDragShift = kMkLButton | kMkShift;

// One control at (10, 10) in a 200 x 200 list.
struct OneControl {
    // The list under test and the platform it talks to. The platform is passed with each message,
    // so a test can change its answers between two sends.
    CControlList list;
    FakePlatform platform;
    int id = 3;

    // Init gets a copy of the record, so a table of cases stays unchanged. The id is forced to 3,
    // whatever the record says, and the drag state is cleared first because it is shared by all
    // lists and would otherwise carry over from the test before.
    explicit OneControl(const ControlRecord& r) {
        SharedDragState() = DragState{};  // no wheel remainder or drag left by another test
        ControlRecord t[1] = {r};
        t[0].id = id;
        // A coordinate of 0 counts as "not given" and becomes 10, so a record cannot ask for x or
        // y 0 here.
        if (t[0].x == 0) t[0].x = 10;
        if (t[0].y == 0) t[0].y = 10;
        list.Init(t, 1, 1, 200, 200);
    }
    // Returns the result bits of the list; x and y are in list coordinates except for wheel
    // messages, which this helper does not convert.
    int Send(unsigned msg, std::uintptr_t wParam, int x, int y) {
        return list.HandleMessageWith(platform, msg, wParam, Point(x, y));
    }
    // Press at the control's corner (plus a few pixels), move by (dx, dy), release.
    void Drag(int dx, int dy, int shift) {
        // The press lands two pixels inside the corner, normally at (12, 12), so the control must
        // be more than two pixels wide and high. The thinnest one below is 4 high.
        const int x = list.Find(id)->x + 2, y = list.Find(id)->y + 2;
        Send(kMsgLButtonDown, shift ? kMkShift | kMkLButton : kMkLButton, x, y);
        // The whole distance comes in one move. With dy = -10 the pointer goes from y 12 straight
        // to y 2, so the expected values hold for a single jump and not for a sum of small,
        // separately rounded steps.
        Send(kMsgMouseMove, shift ? kDragShift : kDrag, x + dx, y + dy);
        Send(kMsgLButtonUp, 0, x + dx, y + dy);
    }
    double Value() const { return list.GetValue(id); }
};

// One row of the drag table: a control, one movement, and the value it must hold after the
// release.
struct DragCase {
    const char* what;
    ControlRecord record;
    int dx;
    int dy;  // screen pixels: negative is up
    int shift;
    double expected;
};

// Values and knobs take one step per 2 pixels: 10 pixels up with step 0.5 are 5 steps, 10 + 2.5 =
// 12.5. Shift makes each step ten times larger, 10 + 25 = 35, cut to the maximum where that is
// lower. A step of 2 does not follow this count: 10 pixels add 6, not 10. The knobs add both
// directions, so 20 right and 20 up count as 40 pixels, or 20 steps.
TEST(ControlInput, DragRulesByType) {
    // A fader's travel is its length minus aux: 138 - 22 = 116 pixels for a range of 116, one unit
    // per pixel, and with Shift 116 / 5 = 23.2. When length and aux are equal the travel is 0 and
    // the value must stay, as there is nothing to divide by. A wrapping selector 0..3 has four
    // rows, so 3 + 2 = 5 comes out as 1 and 0 - 1 as 3. The button ends at 1 because the press
    // itself toggles it.
    const DragCase cases[] = {
        {"value step 0.5 up 10",
         {.type = 1, .value = 10, .max = 100, .step = 0.5, .w = 20, .h = 10},
         0,
         -10,
         0,
         12.5},
        {"value step 0.5 up 10 with shift",
         {.type = 1, .value = 10, .max = 100, .step = 0.5, .w = 20, .h = 10},
         0,
         -10,
         1,
         35},
        {"value with shift clamps",
         {.type = 1, .value = 10, .max = 20, .step = 0.5, .w = 20, .h = 10},
         0,
         -10,
         1,
         20},
        {"value step above 1 moves by pixels, then rounds",
         {.type = 1, .value = 10, .max = 100, .step = 2, .w = 20, .h = 10},
         0,
         -10,
         0,
         16},
        {"gain text down",
         {.type = 49, .value = 0, .min = -65, .max = 6, .step = 0.1, .w = 20, .h = 10},
         0,
         20,
         0,
         -1},
        {"selector one row per 12 pixels",
         {.type = 4, .value = 0, .max = 9, .step = 1, .w = 20, .h = 10},
         0,
         -25,
         0,
         2},
        {"selector ignores shift",
         {.type = 4, .value = 0, .max = 9, .step = 1, .w = 20, .h = 10},
         0,
         -25,
         1,
         2},
        {"wrapping selector 0..3 from 3 up two rows",
         {.type = 5, .value = 3, .max = 3, .step = 1, .w = 20, .h = 10},
         0,
         -24,
         0,
         1},
        {"wrapping selector below min",
         {.type = 5, .value = 0, .max = 3, .step = 1, .w = 20, .h = 10},
         0,
         12,
         0,
         3},
        {"fader whole range in 116 pixels",
         {.type = 30, .max = 116, .w = 26, .h = 138, .aux = 22},
         0,
         -116,
         0,
         116},
        {"fader with shift: a fifth",
         {.type = 30, .max = 116, .w = 26, .h = 138, .aux = 22},
         0,
         -116,
         1,
         23.2},
        {"fader knob", {.type = 46, .max = 116, .w = 26, .h = 138, .aux = 22}, 0, -58, 0, 58},
        {"horizontal fader", {.type = 52, .max = 80, .w = 100, .h = 10, .aux = 20}, 40, 0, 0, 40},
        // Right 20 and up 20 pixels: 10 + 10 steps of 10.
        {"frequency knob right and up",
         {.type = 48, .value = 300, .min = 20, .max = 20000, .step = 10, .w = 20, .h = 20},
         20,
         -20,
         0,
         500},
        {"knob right and up",
         {.type = 31, .min = -1, .max = 1, .step = 0.01, .w = 20, .h = 20},
         20,
         -20,
         0,
         0.2},
        // 120 x 4, range 0..100 in steps of 10: the thumb is 106 long and leaves 10 pixels.
        {"horizontal scroll bar",
         {.type = 44, .max = 100, .step = 10, .w = 120, .h = 4},
         5,
         0,
         0,
         50},
        {"a button does not drag", {.type = 3, .max = 1, .w = 20, .h = 10}, 0, -50, 0, 1},
        {"fader without travel stays",
         {.type = 30, .max = 116, .w = 26, .h = 20, .aux = 20},
         0,
         -50,
         0,
         0},
        {"value with step 0 stays",
         {.type = 1, .value = 3, .max = 10, .w = 20, .h = 10},
         0,
         -50,
         0,
         3},
    };
    for (const DragCase& c : cases) {
        // A new list for each row, so neither a value nor a drag from one case reaches the next.
        OneControl one(c.record);
        one.Drag(c.dx, c.dy, c.shift);
        // Steps such as 0.1 have no exact binary form, so the values are compared with a
        // tolerance; the text names the row that failed.
        EXPECT_NEAR(one.Value(), c.expected, 1e-9) << c.what;
    }
}

// A change of Shift must start a new count at the value and point reached. If the Shift step were
// applied to the whole way from the press, the 10 pixels already moved would turn 12.5 into 35 at
// once.
TEST(ControlInput, ShiftMidDragContinuesFromTheValueReached) {
    OneControl one({.type = 1, .value = 10, .max = 100, .step = 0.5, .w = 20, .h = 10});
    one.Send(kMsgLButtonDown, kMkLButton, 12, 12);
    one.Send(kMsgMouseMove, kDrag, 12, 2);  // up 10: 12.5
    EXPECT_DOUBLE_EQ(one.Value(), 12.5);
    // The pointer stays at the same place and only the key state differs, so any change of value
    // here would come from the switch alone.
    one.Send(kMsgMouseMove, kDragShift, 12, 2);  // Shift pressed: no jump
    EXPECT_DOUBLE_EQ(one.Value(), 12.5);
    one.Send(kMsgMouseMove, kDragShift, 12, 0);  // up 2 more: one step of 10 x 0.5
    EXPECT_DOUBLE_EQ(one.Value(), 17.5);
}

// The step in use depends on the value and not only on the record: 1 up to about 200, then 10. The
// test moves 2 pixels at a time, one step per move, across that border in both directions.
TEST(ControlInput, FrequencyStepFollowsTheValueWithoutJumps) {
    OneControl one(
        {.type = 47, .value = 190, .min = 20, .max = 20000, .step = 1, .w = 30, .h = 10});
    // After the press at y 12, the loop sends 21 moves. About ten lead from 190 to 200 and the
    // others add about 10 each, which brings the value past 300.
    one.Send(kMsgLButtonDown, kMkLButton, 12, 12);
    double last = one.Value();
    // Upwards: steps of 1 up to 200, then of 10.
    for (int y = 10; y >= -30; y -= 2) {
        one.Send(kMsgMouseMove, kDrag, 12, y);
        const double v = one.Value();
        EXPECT_GT(v, last) << y;
        // Below this the value still moves in steps of 1, so it need not be a multiple of 10.
        if (v > 201) {
            EXPECT_EQ(std::fmod(v, 10.0), 0.0) << v;
        }
        // The bound is two coarse steps. A drag that counted all pixels since the press again with
        // the new step would go from about 200 to 190 + 10 x 10 = 290 in one move and fail here.
        EXPECT_LE(v - last, 20.0) << "jump at " << y;
        last = v;
    }
    EXPECT_GT(last, 300);
    // Back down: below 200.5 the steps become 1 again, with no jump.
    for (int y = -28; y <= 60; y += 2) {
        one.Send(kMsgMouseMove, kDrag, 12, y);
        const double v = one.Value();
        // Going down, a move may leave the value as it is, but may not raise it.
        EXPECT_LE(v, last);
        EXPECT_LE(last - v, 10.0) << "jump at " << y;
        last = v;
    }
    EXPECT_LT(last, 200);
    // The step chosen during the drag is written into the record, so the last fine step can be
    // read back there.
    EXPECT_EQ(one.list.Find(one.id)->step, 1.0);
}

// A notch is a delta of 120. Smaller deltas add up until a whole notch is reached, and until then
// the list answers 0 and leaves the value alone.
TEST(ControlInput, WheelCountsWholeNotches) {
    OneControl one({.type = 1, .value = 5, .max = 100, .step = 1, .w = 20, .h = 10});
    auto wheel = [&](int delta, std::uintptr_t keys) {
        // The signed delta goes into the upper 16 bits and the keys into the lower ones. The mask
        // comes before the shift, so -120 becomes 0xFF88 and its sign does not spill into higher
        // bits.
        const std::uintptr_t wp = (static_cast<std::uintptr_t>(delta & 0xFFFF) << 16) | keys;
        return one.list.HandleMessageWith(one.platform, kMsgMouseWheel, wp, Point(12, 12));
    };
    // Half a notch changes nothing yet; the next 60 completes it and moves the value from 5 to 6.
    EXPECT_EQ(wheel(60, 0), 0);
    EXPECT_EQ(wheel(60, 0), CTL_RESULT_CHANGED);
    EXPECT_EQ(one.Value(), 6);
    wheel(60, 0);
    one.Send(kMsgMouseMove, 0, 12, 12);  // a move discards the half notch
    wheel(60, 0);
    EXPECT_EQ(one.Value(), 6);
    // The 60 sent just before is still held. Without this move it would be added to the -120 below
    // and leave only -60, which is not a notch.
    one.Send(kMsgMouseMove, 0, 12, 12);
    wheel(-120, kMkShift);
    EXPECT_EQ(one.Value(), 0);          // ten steps down, clamped
    // With the offset, the same point (12, 12) converts to a place outside the 200 x 200 list, so
    // a full notch hits no control and the answer is 0.
    one.platform.screenOffsetX = 1000;  // the wheel point is in screen coordinates
    EXPECT_EQ(one.list.HandleMessageWith(one.platform, kMsgMouseWheel,
                                         static_cast<std::uintptr_t>(120) << 16, Point(12, 12)),
              0);
}

// One row of the wheel table. Positive notches are positive deltas; they raise most values but
// lower the row of a list.
struct WheelCase {
    const char* what;
    ControlRecord record;
    int notches;
    int shift;
    double expected;
};

// The record's step is not always the wheel step. List rows move by 1 although step is 12, so 5 -
// 2 = 3. A fader has no step and uses 1, or 0.2 with Shift: 10 + 2 x 0.2 = 10.4. The frequency
// types choose by value, so 2500 goes to 2600 with a record step of 1, and 150 goes to 149 with a
// record step of 100.
TEST(ControlInput, WheelRulesByType) {
    const WheelCase cases[] = {
        // The list's step is its row height; the wheel moves whole rows.
        {"list rows go up",
         {.type = 38, .value = 5, .max = 10, .step = 12, .w = 20, .h = 50},
         2,
         0,
         3},
        {"fader: step 1",
         {.type = 30, .value = 10, .max = 100, .w = 20, .h = 50, .aux = 10},
         2,
         0,
         12},
        {"fader with shift: step 0.2, no factor 10",
         {.type = 30, .value = 10, .max = 100, .w = 20, .h = 50, .aux = 10},
         2,
         1,
         10.4},
        {"wrapping selector",
         {.type = 5, .value = 3, .max = 3, .step = 1, .w = 20, .h = 10},
         1,
         0,
         0},
        {"frequency above 2000 steps by 100",
         {.type = 48, .value = 2500, .min = 20, .max = 20000, .step = 1, .w = 20, .h = 20},
         1,
         0,
         2600},
        {"frequency below 200 steps by 1",
         {.type = 47, .value = 150, .min = 20, .max = 20000, .step = 100, .w = 20, .h = 10},
         -1,
         0,
         149},
        {"a label ignores the wheel",
         {.type = 6, .value = 1, .max = 5, .step = 1, .w = 20, .h = 10},
         1,
         0,
         1},
    };
    for (const WheelCase& c : cases) {
        OneControl one(c.record);
        // All notches go into one message. The mask keeps a negative count within 16 bits: -1
        // notch is -120, sent as 65416.
        const std::uintptr_t wp = (static_cast<std::uintptr_t>((c.notches * 120) & 0xFFFF) << 16) |
                                  (c.shift ? kMkShift : 0);
        one.list.HandleMessageWith(one.platform, kMsgMouseWheel, wp, Point(12, 12));
        EXPECT_NEAR(one.Value(), c.expected, 1e-9) << c.what;
    }
}

// The press already toggles the value and takes the mouse capture; the release gives the capture
// back and reports a change once more. An owner that acts on each report therefore hears of one
// click twice.
TEST(ControlInput, ButtonsToggleAndReportOnRelease) {
    OneControl one({.type = 43, .max = 1, .w = 20, .h = 10});
    EXPECT_EQ(one.Send(kMsgLButtonDown, kMkLButton, 12, 12),
              CTL_RESULT_CHANGED | CTL_RESULT_REDRAW);
    EXPECT_TRUE(one.platform.captured);
    EXPECT_EQ(one.Value(), 1.0);
    // Takes the mark of the press before the release is sent.
    EXPECT_EQ(one.list.TakeChanged(one.id, 1), 1);
    EXPECT_EQ(one.Send(kMsgLButtonUp, 0, 12, 12), CTL_RESULT_CHANGED | CTL_RESULT_REDRAW);
    EXPECT_FALSE(one.platform.captured);
    // The second press of a fast pair arrives as a double click, so it has to toggle as well;
    // otherwise every other quick click would be lost.
    EXPECT_EQ(one.Send(kMsgLButtonDblClk, 0, 12, 12), CTL_RESULT_CHANGED);
    EXPECT_EQ(one.Value(), 0.0);
}

// Three types that act on the press alone. The first steps to the next value and goes from the
// maximum, 2, back to the minimum, 0.
TEST(ControlInput, CycleListAndRing) {
    OneControl cycle({.type = 53, .value = 2, .max = 2, .w = 20, .h = 10});
    cycle.Send(kMsgLButtonDown, kMkLButton, 12, 12);
    EXPECT_EQ(cycle.Value(), 0.0);

    OneControl list({.type = 38, .min = 1, .max = 10, .step = 12, .w = 50, .h = 60});
    // The row comes from the height inside the control: y 39 is 29 pixels below the top, 29 / 12
    // gives row 2, and with the minimum 1 added the value is 3.
    list.Send(kMsgLButtonDown, kMkLButton, 12, 10 + 12 * 2 + 5);
    EXPECT_EQ(list.Value(), 3.0);
    OneControl noRows({.type = 38, .min = 1, .max = 10, .step = 0.5, .w = 50, .h = 60});
    noRows.Send(kMsgLButtonDown, kMkLButton, 12, 30);  // a row height below 1 picks nothing
    EXPECT_EQ(noRows.Value(), 0.0);

    // The ring reports a press but leaves its value alone, so the owner learns of it only from the
    // result and the mark.
    OneControl ring({.type = 55, .value = 0.3, .max = 1, .w = 20, .h = 20});
    EXPECT_EQ(ring.Send(kMsgLButtonDown, kMkLButton, 12, 12), CTL_RESULT_CHANGED);
    EXPECT_EQ(ring.list.TakeChanged(ring.id, 1), 1);
    EXPECT_EQ(ring.Value(), 0.3);
}

TEST(ControlInput, ScrollBarPressPagesOrGrabsTheThumb) {
    // 120 wide, 10 high, range 0..100 in steps of 10: pages 10, thumb 100, track 10.
    OneControl one({.type = 44, .value = 50, .max = 100, .step = 10, .w = 120, .h = 10});
    // x 11 is one pixel inside the left edge, before the thumb. The press lowers the value by two
    // steps of 10, from 50 to 30.
    one.Send(kMsgLButtonDown, kMkLButton, 11, 12);  // left of the thumb
    EXPECT_EQ(one.Value(), 30.0);
    // The list works out aux itself, since the record gives none. 120 - 110 leaves the 10 pixels
    // of track in which the thumb can move.
    EXPECT_EQ(one.list.Find(one.id)->aux, 110);
    one.Send(kMsgLButtonUp, 0, 11, 12);
    one.Send(kMsgLButtonDown, kMkLButton, 50, 12);  // on the thumb: a drag starts
    EXPECT_TRUE(one.list.TestFlags(one.id, CTL_FLAG_ACTIVE));
    // With minimum, maximum and step all 0, neither the press nor the drag may divide by the range
    // or the step; the value has to stay 0.
    OneControl empty({.type = 54, .value = 0, .w = 10, .h = 100});  // empty range, step 0
    empty.Send(kMsgLButtonDown, kMkLButton, 12, 105);
    empty.Send(kMsgMouseMove, kDrag, 12, 50);
    EXPECT_EQ(empty.Value(), 0.0);
}

// Each flag is tried alone, and each must stop the press. The force flags leave the stored value
// at 0 too, even the one that forces the control on.
TEST(ControlInput, DisabledHiddenAndLockedControlsTakeNoInput) {
    for (std::uint32_t flag : {CTL_FLAG_HIDDEN, CTL_FLAG_DIMMED, CTL_FLAG_DISABLED,
                               CTL_FLAG_FORCE_ON, CTL_FLAG_FORCE_OFF}) {
        OneControl one({.type = 3, .max = 1, .w = 20, .h = 10, .flags = flag});
        one.Send(kMsgLButtonDown, kMkLButton, 12, 12);
        EXPECT_EQ(one.Value(), 0.0) << flag;
    }
    // This global locks the input of every list, except for controls with CTL_FLAG_ALWAYS_ENABLED.
    // It is set back before the checks, so that later tests in the same process do not run locked.
    g_DisableInputViews = 1;
    OneControl locked({.type = 3, .max = 1, .w = 20, .h = 10});
    locked.Send(kMsgLButtonDown, kMkLButton, 12, 12);
    OneControl always({.type = 3, .max = 1, .w = 20, .h = 10, .flags = CTL_FLAG_ALWAYS_ENABLED});
    always.Send(kMsgLButtonDown, kMkLButton, 12, 12);
    g_DisableInputViews = 0;
    EXPECT_EQ(locked.Value(), 0.0);
    EXPECT_EQ(always.Value(), 1.0);
}

// A second press can arrive without a release in between. At x 500 it is outside the 200 pixel
// list and must still clear the active flag, or the next move would go on dragging the old
// control.
TEST(ControlInput, PressOutsideTheAreaEndsADrag) {
    OneControl one({.type = 1, .value = 5, .max = 100, .step = 1, .w = 20, .h = 10});
    one.Send(kMsgLButtonDown, kMkLButton, 12, 12);
    ASSERT_TRUE(one.list.TestFlags(one.id, CTL_FLAG_ACTIVE));
    EXPECT_EQ(one.Send(kMsgLButtonDown, kMkLButton, 500, 12), 0);
    EXPECT_FALSE(one.list.TestFlags(one.id, CTL_FLAG_ACTIVE));
    EXPECT_EQ(one.Send(kMsgMouseMove, kDrag, 12, 0), 0);  // nothing is dragged any more
    EXPECT_EQ(one.Value(), 5.0);
}

// Which dialog opens depends on the type, and CTL_FLAG_NO_DBLCLICK suppresses it. The selector,
// type 4, opens none on a double click; its dialog comes with Return instead.
TEST(ControlInput, DoubleClickOpensTheDialogOfTheType) {
    struct Case {
        int type;
        std::uint32_t flags;
        int kind;  // -1: no dialog
    };
    // A writable array and not a literal, because a name dialog is given this text to edit.
    static char name[20] = "Bass";
    const Case cases[] = {{1, 0, kInputDialogValue},     {31, 0, kInputDialogValue},
                          {48, 0, kInputDialogValue},    {7, 0, kInputDialogName},
                          {1, CTL_FLAG_NO_DBLCLICK, -1}, {4, 0, -1}};
    for (const Case& c : cases) {
        OneControl one({.type = c.type,
                        .max = 11,
                        .step = 1,
                        .w = 20,
                        .h = 10,
                        .flags = c.flags,
                        .textList = name});
        one.Send(kMsgLButtonDblClk, 0, 12, 12);
        EXPECT_EQ(one.platform.lastDialogKind, c.kind) << c.type;
    }
    OneControl selector({.type = 4, .max = 5, .step = 1, .w = 20, .h = 10});
    // The key message carries no position, so the press before it is what tells the list which
    // control Return is meant for.
    selector.Send(kMsgLButtonDown, kMkLButton, 12, 12);
    EXPECT_EQ(selector.list.HandleMessageWith(selector.platform, kMsgKeyDown, kKeyReturn, 0),
              CTL_RESULT_CHANGED);
    EXPECT_EQ(selector.platform.lastDialogKind, kInputDialogSelection);
}

// The dialog gets the control's record to edit and sets the changed mark itself; the list then
// reports the change. A name goes straight into the caller's buffer, which must hold max + 1
// characters: "Kick Drum 1" has 11 and fills all 12 bytes with its terminator.
TEST(ControlInput, DialogWritesTheRecordAndTheName) {
    char name[12] = "Bass";
    OneControl one({.type = 7, .max = 11, .w = 20, .h = 10, .textList = name});
    one.platform.dialog = [](int, ControlRecord& r) {
        // A dialog writes at most (int)max characters into the name text.
        std::snprintf(const_cast<char*>(static_cast<const char*>(r.textList)), 12, "%s",
                      "Kick Drum 1");
        r.flags |= CTL_FLAG_CHANGED | CTL_FLAG_DIRTY;
    };
    EXPECT_EQ(one.Send(kMsgLButtonDblClk, 0, 12, 12), CTL_RESULT_CHANGED);
    EXPECT_STREQ(name, "Kick Drum 1");

    OneControl value({.type = 1, .value = 1, .max = 10, .step = 1, .w = 20, .h = 10});
    value.platform.dialog = [](int, ControlRecord& r) {
        r.value = 7;
        r.flags |= CTL_FLAG_CHANGED | CTL_FLAG_DIRTY;
    };
    EXPECT_EQ(value.Send(kMsgLButtonDblClk, 0, 12, 12), CTL_RESULT_CHANGED);
    EXPECT_EQ(value.Value(), 7.0);
    value.platform.dialog = [](int, ControlRecord&) {};  // cancelled
    // The first dialog left its mark set. It is taken here, so the 0 below speaks for the
    // cancelled dialog alone.
    value.list.TakeChanged(value.id, 1);
    EXPECT_EQ(value.Send(kMsgLButtonDblClk, 0, 12, 12), 0);
}

// An answer of -1 means that the menu was dismissed. Type 45 then keeps its value and reports
// nothing, while type 50 stores the -1 and reports it as a change, but only if it did not hold -1
// before.
TEST(ControlInput, MenusDismissedOrChosen) {
    static const char rows[3][kTextRowChars] = {"A", "B", "C"};
    OneControl menu({.type = 45, .value = 1, .max = 2, .w = 20, .h = 10, .textList = rows});
    menu.platform.menuAnswer = -1;
    EXPECT_EQ(menu.Send(kMsgLButtonDown, kMkLButton, 12, 12), 0);
    EXPECT_EQ(menu.Value(), 1.0);
    menu.platform.menuAnswer = 2;
    EXPECT_EQ(menu.Send(kMsgLButtonDown, kMkLButton, 12, 12), CTL_RESULT_CHANGED);
    EXPECT_EQ(menu.Value(), 2.0);

    OneControl nested({.type = 50, .value = 3, .max = 2, .w = 20, .h = 10});
    nested.platform.menuAnswer = -1;
    EXPECT_EQ(nested.Send(kMsgLButtonDown, kMkLButton, 12, 12), CTL_RESULT_CHANGED);
    EXPECT_EQ(nested.Value(), -1.0);
    EXPECT_EQ(nested.Send(kMsgLButtonDown, kMkLButton, 12, 12), 0);  // already -1
}

// Both controls cover the same place, so one press concerns both. The first menu destroys the list
// while HandleMessageWith is still running; going on to the second control would read freed
// memory. The call has to notice this, answer 0 and touch no member again.
TEST(ControlInput, AListDestroyedDuringAModalLoopIsNotTouched) {
    auto list = std::make_unique<CControlList>();
    constexpr ControlRecord t[] = {
        {.id = 1, .type = 45, .max = 2, .x = 0, .y = 0, .w = 20, .h = 10},
        {.id = 2, .type = 45, .max = 2, .x = 0, .y = 0, .w = 20, .h = 10},
    };
    list->Init(t, 50, 50);
    FakePlatform platform;
    platform.menuAnswer = 1;
    platform.duringModal = [&] { list.reset(); };  // the panel closes while the menu is open
    // reset() empties the unique_ptr during the call, so the plain pointer is taken before. It
    // dangles once the call returns and is not used after that.
    CControlList* raw = list.get();
    EXPECT_EQ(raw->HandleMessageWith(platform, kMsgLButtonDown, kMkLButton, Point(5, 5)), 0);
    EXPECT_EQ(platform.menusShown, 1);  // the second control's menu never opened
}

// The new records use the same id 1 and the same place for a button. Writing the dialog's result
// back by id or slot alone would put 9 and a changed mark into a control that the dialog was never
// opened for.
TEST(ControlInput, ARebuiltListKeepsItsNewRecordsAfterAModalLoop) {
    CControlList list;
    constexpr ControlRecord t[] = {{.id = 1, .type = 1, .max = 10, .step = 1, .w = 20, .h = 10}};
    constexpr ControlRecord other[] = {{.id = 1, .type = 3, .max = 1, .w = 20, .h = 10}};
    list.Init(t, 50, 50);
    FakePlatform platform;
    platform.duringModal = [&] { list.Init(other, 50, 50); };
    platform.dialog = [](int, ControlRecord& r) {
        r.value = 9;
        r.flags |= CTL_FLAG_CHANGED;
    };
    list.HandleMessageWith(platform, kMsgLButtonDblClk, 0, Point(5, 5));
    EXPECT_EQ(list.GetValue(1), 0.0);
    EXPECT_EQ(list.TakeChanged(1, 0), 0);
}

// The group's value is an index into the member ids, not an id: 0 stands for control 1, 1 for
// control 2, 2 for control 3, and -1 for none lit.
TEST(ControlInput, RadioGroups) {
    static const signed char members[3] = {1, 2, 3};
    constexpr ControlRecord t[] = {
        {.id = 1, .type = 3, .value = 1, .max = 1, .x = 0, .w = 10, .h = 10},
        {.id = 2, .type = 3, .max = 1, .x = 20, .w = 10, .h = 10},
        {.id = 3, .type = 3, .max = 1, .x = 40, .w = 10, .h = 10},
        {.id = 9, .type = 40, .value = 0, .max = 2, .textList = members},
    };
    CControlList list;
    list.Init(t, 100, 20);
    FakePlatform platform;
    // Picking another member turns the others off and reports the group.
    list.HandleMessageWith(platform, kMsgLButtonDown, kMkLButton, Point(22, 5));
    list.HandleMessageWith(platform, kMsgLButtonUp, 0, Point(22, 5));
    // No control lies at (90, 15). This further press changes nothing by itself, but gives the
    // list another message to handle before the group is read.
    list.HandleMessageWith(platform, kMsgLButtonDown, kMkLButton, Point(90, 15));
    EXPECT_EQ(list.GetValue(9), 1.0);
    // Reading with 1 also clears the mark, so the check after the next click sees a new one.
    EXPECT_EQ(list.TakeChanged(9, 1), 1);
    EXPECT_EQ(list.GetValue(1), 0.0);
    EXPECT_EQ(list.GetValue(2), 1.0);
    // Clicking the lit member switches it off; at the next update the group holds -1.
    list.HandleMessageWith(platform, kMsgLButtonDown, kMkLButton, Point(22, 5));
    list.HandleMessageWith(platform, kMsgLButtonDown, kMkLButton, Point(90, 15));
    EXPECT_EQ(list.GetValue(9), -1.0);
    EXPECT_EQ(list.TakeChanged(9, 1), 1);
    EXPECT_EQ(list.GetValue(2), 0.0);

    // In a value-following group the same click is undone.
    ControlRecord t41[4] = {t[0], t[1], t[2], t[3]};
    // Only the type differs from the first list, so the different outcome below comes from the
    // group type alone.
    t41[3].type = 41;
    CControlList follow;
    follow.Init(t41, 4, 4, 100, 20);
    follow.HandleMessageWith(platform, kMsgLButtonDown, kMkLButton, Point(2, 5));  // off
    follow.HandleMessageWith(platform, kMsgLButtonDown, kMkLButton, Point(90, 15));
    EXPECT_EQ(follow.GetValue(9), 0.0);
    EXPECT_EQ(follow.GetValue(1), 1.0);
    // The value comes first and the id second: group 9 gets index 2, which lights control 3 and
    // turns control 1 off without any mouse message.
    EXPECT_EQ(follow.SetValue(2, 9, 0, 0), 1);  // the members follow the value
    EXPECT_EQ(follow.GetValue(3), 1.0);
    EXPECT_EQ(follow.GetValue(1), 0.0);
}

}  // namespace
}  // namespace sv
