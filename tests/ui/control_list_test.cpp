// The records, the id index and the setters of the control list.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "list_fakes.h"
#include "ui/control_list.h"

namespace sv {
namespace {

// The ids 0, 1 and 7 sit in slots 0, 1 and 2, so a mix-up of id and slot shows at control 7. The
// background covers the whole area and lies below the other two.
constexpr ControlRecord kTemplate[] = {
    {.id = 0, .name = "Background", .type = CTL_TYPE_BACKGROUND, .w = 100, .h = 100},
    {.id = 1,
     .name = "Level",
     .type = CTL_TYPE_VALUE,
     .value = 0.5,
     .max = 1,
     .step = 0.1,
     .x = 10,
     .y = 10,
     .w = 20,
     .h = 10},
    {.id = 7,
     .name = "Mute",
     .type = CTL_TYPE_BUTTON,
     .max = 1,
     .x = 40,
     .y = 10,
     .w = 20,
     .h = 10},
};

// Starts each test with a filled list whose marks are cleared, so that a mark found later was
// caused by the test itself.
class ControlListTest : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(list.Init(kTemplate, 100, 100), 1);
        for (int slot = 0; slot < list.GetCount(); ++slot)
            ClearFlagsAt(slot);
    }
    void ClearFlagsAt(int slot) {
        const int id = list.GetIdAt(slot);
        // Free slots answer -1 and are skipped. The changed mark has to go before the paint, since
        // clearing flags marks the control dirty again.
        if (id >= 0) list.SetFlags(CTL_FLAG_DIRTY | CTL_FLAG_CHANGED, 0, id);
        if (id >= 0) ClearDirty(id);
    }
    void ClearDirty(int id) {
        // SetFlags marks dirty when it clears; a paint with nothing to draw on clears the rest.
        test::RecordingCanvas canvas;
        // One pass clears the dirty marks of the whole list, whichever id was passed in.
        list.PaintTo(canvas, 0, 0);
        (void)id;
    }
    int Dirty(int id) const { return list.TestFlags(id, CTL_FLAG_DIRTY); }

    CControlList list;
};

TEST(ControlListInit, TemplateSizeAgainstCapacity) {
    CControlList list;
    EXPECT_EQ(list.Init(kTemplate, 3, 3, 10, 10), 1);
    EXPECT_EQ(list.GetIdAt(2), 7);
    // Three records do not fit into two slots. Init refuses them all instead of copying the first
    // two, but the new capacity already applies.
    EXPECT_EQ(list.Init(kTemplate, 3, 2, 10, 10), 0);
    EXPECT_EQ(list.GetCount(), 2);
    EXPECT_EQ(list.GetIdAt(0), -1);  // nothing copied: every slot free
    EXPECT_EQ(list.GetIdAt(1), -1);
    EXPECT_EQ(list.GetIdAt(2), -1);  // a bad slot number
    EXPECT_EQ(list.Find(0), nullptr);
}

// Ids run up to capacity + 199, here 202. Init answers 0 as soon as one record cannot be indexed,
// yet it keeps the records, and the others work as usual.
TEST(ControlListInit, IdsOutOfRangeAndDuplicatesAreLeftOutOfTheIndex) {
    ControlRecord t[3];
    t[0].id = 5;
    t[0].value = 1;
    t[1].id = 5;
    t[1].value = 2;
    t[2].id = 3 + 199;  // capacity + 199: the last id there is
    CControlList list;
    EXPECT_EQ(list.Init(t, 3, 3, 10, 10), 0);
    EXPECT_EQ(list.GetValue(5), 1.0);  // the first keeps the id
    EXPECT_NE(list.Find(202), nullptr);

    t[2].id = 3 + 200;
    // The duplicate 5 is still in the template, so the 0 alone does not prove the range check; the
    // lookups below do.
    EXPECT_EQ(list.Init(t, 3, 3, 10, 10), 0);
    EXPECT_EQ(list.Find(203), nullptr);
    EXPECT_EQ(list.SetValue(1, 203, 1, 0), 0);
    // A record left out of the index is still there for painting.
    EXPECT_EQ(list.GetIdAt(2), 203);
}

TEST(ControlListInit, UnknownIdsAnswerNeutrally) {
    CControlList list;
    ASSERT_EQ(list.Init(kTemplate, 100, 100), 1);
    // A negative id, a gap in the template, the first id past the range and one far beyond it.
    for (int id : {-1, 2, 3 + 200, 100000}) {
        EXPECT_EQ(list.GetValue(id), 0.0);
        EXPECT_EQ(list.GetX(id), -1000);
        EXPECT_EQ(list.SetValue(3, id, 1, 1), 0);
        EXPECT_EQ(list.SetFlags(CTL_FLAG_HIDDEN, 1, id), 0);
        EXPECT_EQ(list.TakeChanged(id, 1), 0);
        EXPECT_EQ(list.SetText(id, "x"), 0);
    }
}

// An equal value leaves no mark. The third argument decides whether a real change is also marked
// for TakeChanged; with 0 the setter still returns 1, but the owner is not told.
TEST_F(ControlListTest, SetValueMarksOnlyRealChanges) {
    EXPECT_EQ(list.SetValue(0.5, 1, 1, 0), 0);
    EXPECT_EQ(Dirty(1), 0);
    EXPECT_EQ(list.SetValue(0.7, 1, 1, 0), 1);
    EXPECT_EQ(Dirty(1), 1);
    EXPECT_EQ(list.TakeChanged(1, 1), 1);
    EXPECT_EQ(list.TakeChanged(1, 1), 0);
    EXPECT_EQ(list.SetValue(0.8, 1, 0, 0), 1);
    EXPECT_EQ(list.TakeChanged(1, 0), 0);
}

TEST_F(ControlListTest, RangeSetters) {
    EXPECT_EQ(list.SetMin(1, 0.6), 1);  // raises the value
    EXPECT_EQ(list.GetValue(1), 0.6);
    // The minimum is still 0.6 at this point, so the value follows the new maximum even below it.
    EXPECT_EQ(list.SetMax(1, 0.55), 1);  // lowers it
    EXPECT_EQ(list.GetValue(1), 0.55);
    EXPECT_EQ(list.SetValueClamped(5, 7, 0), 1);
    EXPECT_EQ(list.GetValue(7), 1.0);
    list.SetMin(7, 2);  // min above max: min wins
    list.SetValueClamped(0, 7, 0);
    EXPECT_EQ(list.GetValue(7), 2.0);
}

TEST_F(ControlListTest, IntValuesTruncateTowardZero) {
    list.SetMin(1, -10);
    list.SetMax(1, 10);
    // -0.7 truncates to 0 and not to -1, so a control can be on while its integer value is 0.
    list.SetValue(-0.7, 1, 0, 0);
    EXPECT_EQ(list.GetIntValue(1), 0);
    EXPECT_EQ(list.IsOn(1), 1);  // the absolute value is above 0.5
    list.SetValue(2.9, 1, 0, 0);
    EXPECT_EQ(list.GetIntValue(1), 2);
}

TEST_F(ControlListTest, SetFlagsAllOrNothing) {
    EXPECT_EQ(list.SetFlags(0x20, 1, 7), 1);
    EXPECT_EQ(list.SetFlags(0x20, 1, 7), 0);
    list.SetFlags(0x20, 0, 7);
    list.SetFlags(0x10, 1, 7);
    EXPECT_EQ(list.SetFlags(0x30, 1, 7), 0);  // one of them is set already: nothing happens
    EXPECT_EQ(list.TestFlags(7, 0x20), 0);
    // Setting and clearing differ. Setting is refused if any of the bits is set already, while
    // clearing goes ahead although only 0x10 is set here.
    EXPECT_EQ(list.SetFlags(0x30, 0, 7), 1);
    EXPECT_EQ(list.TestFlags(7, 0x30), 0);
}

// Names are cut to 59 characters. Positions are given relative to the origin, so y 5 becomes 205,
// and a special negative value (-1000000 for a position, -1 for a size or bitmap source) keeps
// that coordinate as it is.
TEST_F(ControlListTest, TextAndPositionSetters) {
    const std::string longText(100, 'a');
    list.SetText(1, longText.c_str());
    EXPECT_EQ(std::strlen(list.Find(1)->name), 59u);

    list.SetOrigin(100, 200);
    EXPECT_EQ(list.GetX(1), 110);
    EXPECT_EQ(list.SetPos(1, -1000000, 5), 1);
    EXPECT_EQ(list.GetX(1), 110);
    EXPECT_EQ(list.GetY(1), 205);
    EXPECT_EQ(list.SetExtent(1, -1, 30), 1);
    EXPECT_EQ(list.Find(1)->w, 20);
    EXPECT_EQ(list.Find(1)->h, 30);
    EXPECT_EQ(list.SetBitmapSource(1, -1, 7), 1);
    EXPECT_EQ(list.Find(1)->srcY, 7);
}

// A real move of the origin shifts every record, 40 + 5 = 45, and sets lastDrawn to -1, which
// forces a redraw. Setting the same origin or size again does nothing.
TEST_F(ControlListTest, OriginAndSizeForceFullRedraws) {
    EXPECT_EQ(list.SetOrigin(0, 0), 0);
    EXPECT_EQ(list.SetOrigin(5, 6), 1);
    EXPECT_EQ(list.Find(7)->x, 45);
    EXPECT_EQ(list.Find(7)->lastDrawn, -1);
    EXPECT_EQ(Dirty(7), 1);
    EXPECT_EQ(list.SetSize(100, 100), 0);
    EXPECT_EQ(list.ForceRedraw(7), 0);  // already -1
}

TEST_F(ControlListTest, LayoutRowsMoveResizeAndHide) {
    const ControlLayout rows[] = {
        {.id = 1, .bitmap = 5014, .x = 3, .y = 4, .w = 30, .h = 13},
        {.id = 7, .bitmap = 0, .x = 40, .y = 10, .w = 20, .h = 10, .visible = 0},
        {.id = 99, .x = 1},  // unknown: skipped
    };
    // Layout rows are relative to the origin as well: x 3 ends up at 103.
    list.SetOrigin(100, 0);
    EXPECT_EQ(list.ApplyLayout(rows), 1);
    EXPECT_EQ(list.Find(1)->x, 103);
    EXPECT_EQ(list.Find(1)->h, 13);
    EXPECT_EQ(list.TestFlags(7, CTL_FLAG_HIDDEN), 1);
    // Clears the marks of the first call, so a mark found after the second would come from rows
    // that changed nothing.
    ClearDirty(1);
    EXPECT_EQ(list.ApplyLayout(rows), 0);  // the same rows again change nothing
    EXPECT_EQ(Dirty(1), 0);
}

TEST_F(ControlListTest, ClipRectGrowingRepaintsEverything) {
    list.SetClipRect(0, 0, 50, 50);
    ClearDirty(0);
    // The call reports the new rectangle, but a smaller one uncovers nothing that still needs
    // painting, so no control is marked.
    EXPECT_EQ(list.SetClipRect(10, 10, 40, 40), 1);  // inside the old one
    EXPECT_EQ(Dirty(1), 0);
    // The strip from x 0 to 10 was clipped away before and may hold old pixels, so all controls
    // need a full redraw.
    EXPECT_EQ(list.SetClipRect(0, 10, 40, 40), 1);  // reaches further left
    EXPECT_EQ(Dirty(1), 1);
    EXPECT_EQ(list.TestFlags(1, CTL_FLAG_FULLREDRAW), 1);
}

// Controls overlap, and the later slot wins: at (45, 12) the button hides the background until its
// hidden flag is set. Only presses and double clicks find a control here; a move gets -1.
TEST_F(ControlListTest, HitTestTakesTheHighestVisibleSlot) {
    using test::Point;
    EXPECT_EQ(list.HitTest(kMsgLButtonDown, Point(45, 12)), 7);
    EXPECT_EQ(list.HitTest(kMsgLButtonDown, Point(5, 5)), 0);  // only the background there
    EXPECT_EQ(list.HitTest(kMsgMouseMove, Point(45, 12)), -1);
    list.SetFlags(CTL_FLAG_HIDDEN, 1, 7);
    EXPECT_EQ(list.HitTest(kMsgLButtonDblClk, Point(45, 12)), 0);
    EXPECT_EQ(list.HitTest(kMsgLButtonDown, Point(101, 12)), -1);  // outside the area
    list.SetClipRect(0, 0, 15, 100);
    EXPECT_EQ(list.HitTest(kMsgLButtonDown, Point(12, 12)), 1);
    // x 16 lies beyond the clip edge at 15, so even the background, which covers this point, is
    // not found.
    EXPECT_EQ(list.HitTest(kMsgLButtonDown, Point(16, 12)), -1);  // every record clipped away
}

// A second Init must also rebuild the id index. If the old entry for id 1 stayed, Find would
// return a record that is no longer there.
TEST(ControlListLifetime, ReInitReplacesTheRecords) {
    CControlList list;
    ASSERT_EQ(list.Init(kTemplate, 10, 10), 1);
    list.SetValue(0.9, 1, 1, 0);
    constexpr ControlRecord other[] = {{.id = 4, .type = CTL_TYPE_BUTTON}};
    ASSERT_EQ(list.Init(other, 10, 10), 1);
    EXPECT_EQ(list.Find(1), nullptr);
    EXPECT_NE(list.Find(4), nullptr);
}

}  // namespace
}  // namespace sv
