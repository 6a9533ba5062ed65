// What the input dialogs show and what a typed value, name or selection does to the record.

#include <gtest/gtest.h>

#include <string>

#include "ui/input_values.h"

namespace sv {
namespace {

// Runs the input dialogs' logic directly on ControlRecords, with no window. Each test builds a
// record, has its text written into a caller's buffer or applies an input to it, then looks at
// what came back. The Apply calls share one result code: 1 when the record changed, 0 when it
// stayed the same and -1 when the input was refused.
TEST(ValueDialog, OpeningTexts) {
    ControlRecord r{
        .type = 1, .value = -12.5, .min = -65, .max = 6, .step = 0.5, .decimals = 1, .unit = "dB"};
    char text[128];
    ValueDialogRangeText(r, text, sizeof text);
    EXPECT_STREQ(text, "-65.0 ... 6.0 dB");
    ValueDialogEditText(r, text, sizeof text);
    EXPECT_STREQ(text, " -12.5 ");
    r.decimals = 0;
    ValueDialogRangeText(r, text, sizeof text);
    EXPECT_STREQ(text, "-65 ... 6 dB");
    char small[6];
    // Six bytes hold five characters and the terminator, so the result is the length written, not
    // the 12 characters of the full text.
    EXPECT_EQ(ValueDialogRangeText(r, small, sizeof small), 5);  // cut, terminated
    EXPECT_STREQ(small, "-65 .");
}

// For a refused input, value repeats the record's starting value, which proves that nothing was
// written.
struct TypedCase {
    const char* what;
    ControlRecord record;
    const char* typed;
    int result;
    double value;
};

TEST(ValueDialog, TypedNumbers) {
    // Steps count from min, not from 0: with min 1 and step 2, 4 lies 1.5 steps up, which rounds
    // to 2 and gives 5. With min 0, 5 lies 2.5 steps up and gives 6, unless max 5 limits it again.
    const TypedCase cases[] = {
        {"decimal comma", {.value = 0, .min = -10, .max = 10, .step = 0.5}, "3,5", 1, 3.5},
        {"level typed without its minus",
         {.value = 0, .min = -60, .max = 0, .step = 1},
         "12",
         1,
         -12},
        {"step 2 from an odd min: nearest odd",
         {.value = 1, .min = 1, .max = 99, .step = 2},
         "4",
         1,
         5},
        {"step 2 from an even min", {.value = 0, .min = 0, .max = 100, .step = 2}, "5", 1, 6},
        {"limited to the range", {.value = 0, .min = -65, .max = 6, .step = 0.1}, "1e6", 1, 6},
        {"rounding stays inside the range", {.value = 0, .min = 0, .max = 5, .step = 2}, "5", 1, 5},
        {"blanks around are fine", {.value = 0, .min = 0, .max = 10, .step = 1}, "  7 ", 1, 7},
        {"the same value marks nothing", {.value = 7, .min = 0, .max = 10, .step = 1}, "7", 0, 7},
        {"not a number", {.value = 2, .min = 0, .max = 10, .step = 1}, "abc", -1, 2},
        {"empty", {.value = 2, .min = 0, .max = 10, .step = 1}, "", -1, 2},
        {"trailing garbage", {.value = 2, .min = 0, .max = 10, .step = 1}, "5dB", -1, 2},
        {"nan", {.value = 2, .min = 0, .max = 10, .step = 1}, "nan", -1, 2},
        {"infinity", {.value = 2, .min = 0, .max = 10, .step = 1}, "inf", -1, 2},
        {"overflow", {.value = 2, .min = 0, .max = 10, .step = 1}, "1e999", -1, 2},
    };
    for (const TypedCase& c : cases) {
        ControlRecord r = c.record;
        EXPECT_EQ(ApplyValueInput(r, c.typed), c.result) << c.what;
        EXPECT_DOUBLE_EQ(r.value, c.value) << c.what;
        EXPECT_EQ((r.flags & CTL_FLAG_CHANGED) != 0, c.result == 1) << c.what;
    }
}

TEST(ValueDialog, WheelMovesTheWorkingValueByWholeNotches) {
    const ControlRecord r{.min = 0, .max = 20, .step = 0.5};
    // One notch is 120, so 240 adds two steps of 0.5 to 5, while 100 is short of a notch and moves
    // nothing.
    EXPECT_DOUBLE_EQ(ValueDialogWheel(r, 5, 240, 0), 6);
    EXPECT_DOUBLE_EQ(ValueDialogWheel(r, 5, 100, 0), 5);
    EXPECT_DOUBLE_EQ(ValueDialogWheel(r, 5, -120, 1), 0);
}

TEST(NameDialog, KeepsAtMostMaxCharacters) {
    // Eleven characters, the record's max, plus the terminator fill this buffer exactly.
    char name[12] = "Bass";
    ControlRecord r{.type = 7, .max = 11, .textList = name};
    char text[128];
    ValueDialogEditText(r, text, sizeof text);
    EXPECT_STREQ(text, "Bass");
    EXPECT_EQ(ApplyNameInput(r, "Kick Drum Left"), 1);
    EXPECT_STREQ(name, "Kick Drum L");
    EXPECT_TRUE(r.flags & CTL_FLAG_CHANGED);
    // Without a textList there is nowhere to store the name, so the result is 0.
    ControlRecord none{.type = 7, .max = 11};
    EXPECT_EQ(ApplyNameInput(none, "x"), 0);
}

TEST(SelectionDialog, PreselectsTheValueAndTakesTheChoice) {
    ControlRecord r{.type = 4, .value = 3, .min = 1, .max = 8};
    EXPECT_EQ(SelectionFirst(r), 1);
    EXPECT_EQ(SelectionLast(r), 8);
    // Indexes count from min: value 3 in 1 to 8 is index 2, and index 4 below becomes value 5.
    EXPECT_EQ(SelectionIndexOfValue(r, r.value), 2);
    EXPECT_EQ(ApplySelection(r, 2), 0);  // unchanged: nothing marked
    EXPECT_EQ(r.flags, 0u);
    EXPECT_EQ(ApplySelection(r, -1), -1);
    EXPECT_EQ(ApplySelection(r, 4), 1);
    EXPECT_EQ(r.value, 5);
    EXPECT_EQ(ApplySelection(r, 40), 1);  // limited to the last row
    EXPECT_EQ(r.value, 8);
    EXPECT_EQ(SelectionWheel(r, 5, 120), 4);  // wheel up moves up the list
    // Three notches up from 1 stop at 1, the record's min, and not at 0.
    EXPECT_EQ(SelectionWheel(r, 1, 360), 1);
}

}  // namespace
}  // namespace sv
