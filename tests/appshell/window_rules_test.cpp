// The mixer windows' placement and size rules and the window-slot bookkeeping, as arithmetic.

#include <gtest/gtest.h>

#include <climits>

#include "app/window_rules.h"
#include "app/window_slots.h"

namespace sv {
namespace {

struct PlaceCase {
    const char* what;
    WinRect frame;
    WinRect expected;
};

TEST(KeepOnVirtualScreen, MovesFramesBackAndKeepsTheirSize) {
    const VirtualScreen screen{0, 0, 1920, 1080};
    const PlaceCase cases[] = {
        {"inside stays", {100, 100, 900, 700}, {100, 100, 900, 700}},
        {"off to the left", {-5000, 100, -4200, 700}, {0, 100, 800, 700}},
        {"off to the right", {3000, 100, 3800, 700}, {1120, 100, 1920, 700}},
        {"above the top", {100, -300, 900, 300}, {100, 0, 900, 600}},
        {"below the bottom", {100, 5000, 900, 5600}, {100, 480, 900, 1080}},
        // Wider by 100: may reach 200 beyond either side, no further.
        {"wide frame within its slack", {-200, 0, 1820, 600}, {-200, 0, 1820, 600}},
        {"wide frame beyond its slack", {-500, 0, 1520, 600}, {-200, 0, 1820, 600}},
        // Taller by 100: the top stays reachable, the bottom may hang 100 below.
        {"tall frame", {0, -50, 800, 1130}, {0, 0, 800, 1180}},
    };
    for (const PlaceCase& c : cases) {
        const WinRect r = KeepOnVirtualScreen(c.frame, screen);
        EXPECT_EQ(r.left, c.expected.left) << c.what;
        EXPECT_EQ(r.top, c.expected.top) << c.what;
        EXPECT_EQ(r.right, c.expected.right) << c.what;
        EXPECT_EQ(r.bottom, c.expected.bottom) << c.what;
    }
}

TEST(KeepOnVirtualScreen, UsesTheVirtualOriginAndAFallbackSize) {
    // A second monitor on the left: the virtual screen starts at -1280.
    WinRect r = KeepOnVirtualScreen({-3000, 10, -2500, 410}, {-1280, 0, 3200, 1080});
    EXPECT_EQ(r.left, -1280);
    // No metrics: 3200 x 1500.
    r = KeepOnVirtualScreen({3000, 1400, 3400, 1600}, {0, 0, 0, 0});
    EXPECT_EQ(r.right, 3200);
    EXPECT_EQ(r.bottom, 1500);
}

struct SizingCase {
    int edge;
    SizeRules rules;
    WinRect dragged;
    WinRect expected;
};

TEST(SizingRules, FixedSizesMoveTheFrameAndMaximaCut) {
    const SizingCase cases[] = {
        // Fixed width: dragging the left edge moves the frame, the width stays 500.
        {1, {500, 0, 0, 0}, {50, 0, 600, 400}, {50, 0, 550, 400}},
        {2, {500, 0, 0, 0}, {100, 0, 700, 400}, {200, 0, 700, 400}},
        {7, {500, 0, 0, 0}, {50, 0, 600, 450}, {50, 0, 550, 450}},
        // Fixed height: bottom edges keep the bottom, top edges the top.
        {6, {0, 300, 0, 0}, {0, 0, 400, 350}, {0, 50, 400, 350}},
        {3, {0, 300, 0, 0}, {0, 20, 400, 400}, {0, 20, 400, 320}},
        // Maxima only cut what is too large.
        {8, {0, 0, 600, 500}, {0, 0, 900, 900}, {0, 0, 600, 500}},
        {4, {0, 0, 600, 500}, {-400, -600, 500, 400}, {-100, -100, 500, 400}},
        {8, {0, 0, 600, 500}, {0, 0, 300, 300}, {0, 0, 300, 300}},
        // No rule: nothing changes.
        {5, {0, 0, 0, 0}, {1, 2, 3, 4}, {1, 2, 3, 4}},
    };
    for (const SizingCase& c : cases) {
        WinRect r = c.dragged;
        ApplySizingRules(c.edge, c.rules, &r);
        EXPECT_EQ(r.left, c.expected.left) << "edge " << c.edge;
        EXPECT_EQ(r.top, c.expected.top) << "edge " << c.edge;
        EXPECT_EQ(r.right, c.expected.right) << "edge " << c.edge;
        EXPECT_EQ(r.bottom, c.expected.bottom) << "edge " << c.edge;
    }
}

TEST(SizingRules, TrackingLimitsAndFitting) {
    EXPECT_EQ(MaxTrackWidth(1000, 0), 2000);
    EXPECT_EQ(MaxTrackWidth(1000, 2500), 2700);
    EXPECT_EQ(MaxTrackHeight(1700, 0), 1700);
    int start = 100;
    int size = 500;
    // Centred, truncating towards zero: (500 - 301) / 2 = 99.
    EXPECT_EQ(FitDimension(301, 0, &start, &size), 1);
    EXPECT_EQ(start, 199);
    EXPECT_EQ(size, 301);
    EXPECT_EQ(FitDimension(301, 0, &start, &size), 0);
    // Growing around the centre: (301 - 400) / 2 = -49.
    EXPECT_EQ(FitDimension(400, 0, &start, &size), 1);
    EXPECT_EQ(start, 150);
    EXPECT_EQ(FitDimension(800, 1, &start, &size), 1);
    EXPECT_EQ(start, 150);
}

TEST(StoredRectangles, AreLimitedBeforeUse) {
    struct Case {
        WinRect stored;
        WinRect expected;
    };
    const Case cases[] = {
        {{100, 20, 840, 880}, {100, 20, 840, 880}},
        {{INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {-32000, -32000, -16000, -16000}},
        {{500, 500, 400, 400}, {500, 500, 550, 550}},  // inverted: smallest size
        {{40000, 0, 40010, 10}, {32000, 0, 32050, 50}},
    };
    for (const Case& c : cases) {
        const WinRect r = LimitStoredRect(c.stored);
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
}

TEST(WindowSlots, TwentySlotsFillAndFreeInOrder) {
    WindowSlots slots{};
    // Stand-in pointers: the bookkeeping never looks through them.
    alignas(8) static char docs[MAX_WINDOWS];
    alignas(8) static char frames[MAX_WINDOWS];
    auto doc = [](int i) { return reinterpret_cast<CScopeDoc*>(&docs[i]); };
    auto frame = [](int i) { return reinterpret_cast<CMainFrame*>(&frames[i]); };
    EXPECT_TRUE(HasSingleWindow(slots));
    for (int i = 0; i < MAX_WINDOWS; ++i) {
        const int s = ChooseFreeSlot(slots, -1);
        ASSERT_EQ(s, i);
        slots[static_cast<std::size_t>(s)] = WindowSlot{1, doc(i), frame(i)};
    }
    EXPECT_EQ(ChooseFreeSlot(slots, -1), -1);
    EXPECT_EQ(ChooseFreeSlot(slots, 3), -1);
    EXPECT_EQ(ChooseFreeSlot(slots, MAX_WINDOWS), -1);
    EXPECT_EQ(CountFrames(slots), MAX_WINDOWS);
    EXPECT_EQ(FindDocumentSlot(slots, doc(7)), 7);
    EXPECT_EQ(FindFrameSlot(slots, frame(19)), 19);
    EXPECT_EQ(FindFrameSlot(slots, nullptr), -1);
    slots[7] = WindowSlot{};
    slots[12] = WindowSlot{};
    EXPECT_EQ(ChooseFreeSlot(slots, -1), 7);
    EXPECT_EQ(ChooseFreeSlot(slots, 12), 12);
    EXPECT_EQ(ChooseFreeSlot(slots, 3), -1);
    EXPECT_EQ(FindDocumentSlot(slots, doc(7)), -1);
    for (auto& s : slots)
        if (s.frame != frame(0)) s = WindowSlot{};
    EXPECT_TRUE(HasSingleWindow(slots));
    // A slot holding a frame without the used mark (the hidden frame of a start without
    // devices) still counts as a window.
    slots[1] = WindowSlot{0, doc(1), frame(1)};
    EXPECT_FALSE(HasSingleWindow(slots));
}

}  // namespace
}  // namespace sv
