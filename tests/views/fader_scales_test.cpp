// The strip's scales: the laws at their marks, the round trips at every zoom, values from outside
// a scale landing on its ends, and the pan and level texts.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "views/fader_scales.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Every fader position of the track reads back to itself within one pixel, and every send
// position likewise; so the published inverse constants belong to the forward laws.
TEST(FaderScales, PositionToDbToPositionAtEveryZoom) {
    for (int zoom = 0; zoom < kScaleZooms; ++zoom) {
        SCOPED_TRACE(zoom);
        const FaderScaleGeometry* g = GetFaderScale(zoom);
        ASSERT_NE(nullptr, g);
        int worse = 0;
        for (double x = 1.0; x <= g->faderMax; x += 0.25) {
            const float dB = FaderToDb(x, 0, zoom);
            if (std::fabs(DbToFader(dB, 0, zoom) - x) > 1.0) ++worse;
            if (std::fabs(DbToFader(dB, 1, zoom) - x) > 1.0) ++worse;
        }
        for (double c = 1.0; c <= g->sendMax; c += 0.25) {
            for (int output : {0, 1}) {
                if (std::fabs(DbToSend(SendToDb(c, output, zoom), zoom) - c) > 1.0) ++worse;
            }
        }
        EXPECT_EQ(0, worse);
    }
}

// The other way: a dB value on the working range comes back within the dB one pixel spans there.
TEST(FaderScales, DbToPositionToDbAtEveryZoom) {
    for (int zoom = 0; zoom < kScaleZooms; ++zoom) {
        SCOPED_TRACE(zoom);
        for (double dB = -64.0; dB <= 6.0; dB += 0.5) {
            const double x = DbToFader(dB, 0, zoom);
            const double pixel =
                std::fabs(FaderToDb(x + 0.5, 1, zoom) - FaderToDb(x - 0.5, 1, zoom));
            EXPECT_NEAR(dB, FaderToDb(x, 1, zoom), pixel + 0.05) << dB;
        }
    }
}

struct MarkCase {
    int zoom;
    double position;
    float dB;  // at that position
};

// The marks of each zoom: top +6, the 0 dB position, -6 dB, the bottom at -65. At zoom 1 the
// laws meet at 100 (about -5.8 dB), one pixel above -6 dB.
TEST(FaderScales, TheLawsMeetTheirMarks) {
    const MarkCase cases[] = {
        {0, 115, 6.0f}, {0, 94, 0.0f},  {0, 73, -6.0f},  {0, 0, -65.0f},
        {1, 157, 6.0f}, {1, 128, 0.0f}, {1, 99, -6.0f},  {1, 0, -65.0f},
        {2, 232, 6.0f}, {2, 190, 0.0f}, {2, 148, -6.0f}, {2, 0, -65.0f},
    };
    for (const MarkCase& c : cases) {
        SCOPED_TRACE(::testing::Message() << "zoom " << c.zoom << " at " << c.position);
        EXPECT_NEAR(c.dB, FaderToDb(c.position, 1, c.zoom), 0.01);
        EXPECT_NEAR(c.position, DbToFader(c.dB, 0, c.zoom), 0.01);
    }
    EXPECT_EQ(0.0f, FaderToDb(94.1, 0, 0)) << "within 0.05 dB of 0 reads 0";
    EXPECT_EQ(-300.0f, FaderToDb(0.4, 0, 0));
    EXPECT_NEAR(-64.47f, FaderToDb(0.4, 1, 0), 0.01) << "the own fader never switches off";
    EXPECT_EQ(-20.0, DbToFader(-120, 1, 0));
    EXPECT_EQ(0.0, DbToFader(-120, 0, 0));
    EXPECT_EQ(0.0, DbToFader(0, 0, 3));
}

TEST(FaderScales, TheSendFaderMeetsItsMarks) {
    EXPECT_FLOAT_EQ(0.0f, SendToDb(38, 0, 0));
    EXPECT_FLOAT_EQ(-18.0f, SendToDb(20, 0, 0));
    EXPECT_FLOAT_EQ(0.0f, SendToDb(50, 0, 1));
    EXPECT_FLOAT_EQ(0.0f, SendToDb(76, 0, 2));
    EXPECT_NEAR(-18.0f, SendToDb(26, 0, 1), 0.01);
    EXPECT_NEAR(-18.0f, SendToDb(40, 0, 2), 0.01);
    EXPECT_EQ(-65.0f, SendToDb(0.3, 1, 0)) << "an output's send stays at the bottom";
    EXPECT_EQ(-300.0f, SendToDb(0.3, 0, 0)) << "an input's send switches off";
    EXPECT_NEAR(76.0, DbToSend(0, 2), 1e-9);
    EXPECT_NEAR(20.0, DbToSend(-18, 0), 1e-6);
    EXPECT_NEAR(0.0, DbToSend(-65, 0), 0.01);
}

struct OutsideCase {
    const char* what;
    double dB;
    double fader[kScaleZooms];  // DbToFader without floor mode
    double meter[kScaleZooms];  // with floor mode
    double send[kScaleZooms];
};

// What a device or a file may hand over: none of it lands outside the track or the strip.
TEST(FaderScales, LevelsOutsideTheScaleLandOnItsEnds) {
    const OutsideCase cases[] = {
        {"NaN from a device", kNaN, {0, 0, 0}, {-20, -20, -20}, {0, 0, 0}},
        {"off", -300, {0, 0, 0}, {-20, -20, -20}, {0, 0, 0}},
        {"far below", -1e30, {0, 0, 0}, {-20, -20, -20}, {0, 0, 0}},
        {"minus infinity", -kInf, {0, 0, 0}, {-20, -20, -20}, {0, 0, 0}},
        {"above the top", 40, {115, 157, 232}, {119, 161, 237}, {38, 50, 76}},
        {"infinity", kInf, {115, 157, 232}, {119, 161, 237}, {38, 50, 76}},
    };
    for (const OutsideCase& c : cases) {
        SCOPED_TRACE(c.what);
        for (int zoom = 0; zoom < kScaleZooms; ++zoom) {
            EXPECT_EQ(c.fader[zoom], DbToFader(c.dB, 0, zoom)) << zoom;
            EXPECT_EQ(c.meter[zoom], DbToFader(c.dB, 1, zoom)) << zoom;
            EXPECT_EQ(c.send[zoom], DbToSend(c.dB, zoom)) << zoom;
        }
    }
    // Between the fader's bottom and silence the quadratic law would run below the track; a
    // meter stays at or above its floor, so -99 dB is never drawn lower than silence.
    for (int zoom = 0; zoom < kScaleZooms; ++zoom) {
        for (double dB = -99.9; dB < -65.0; dB += 0.7) {
            EXPECT_EQ(0.0, DbToFader(dB, 0, zoom)) << dB;
            EXPECT_GE(DbToFader(dB, 1, zoom), -20.0) << dB;
            EXPECT_LE(DbToFader(dB, 1, zoom), 0.0) << dB;
            EXPECT_EQ(0.0, DbToSend(dB, zoom)) << dB;
        }
    }
}

TEST(FaderScales, PositionsOutsideTheTrackReadAsItsEnds) {
    for (int zoom = 0; zoom < kScaleZooms; ++zoom) {
        SCOPED_TRACE(zoom);
        const FaderScaleGeometry& g = *GetFaderScale(zoom);
        EXPECT_FLOAT_EQ(6.0f, FaderToDb(g.faderMax + 40, 0, zoom));
        EXPECT_FLOAT_EQ(6.0f, FaderToDb(kInf, 0, zoom));
        EXPECT_EQ(-300.0f, FaderToDb(-5, 0, zoom));
        EXPECT_EQ(-65.0f, FaderToDb(-5, 1, zoom));
        EXPECT_EQ(-300.0f, FaderToDb(kNaN, 0, zoom));
        EXPECT_EQ(-65.0f, FaderToDb(kNaN, 1, zoom));
        EXPECT_FLOAT_EQ(0.0f, SendToDb(g.sendMax + 10, 0, zoom));
        EXPECT_EQ(-300.0f, SendToDb(kNaN, 0, zoom));
    }
    // No zoom but the three: nothing is read from a table.
    for (int zoom : {-1, 3, 1000}) {
        EXPECT_EQ(nullptr, GetFaderScale(zoom));
        EXPECT_EQ(-300.0f, FaderToDb(94, 0, zoom));
        EXPECT_EQ(0.0, DbToFader(0, 1, zoom));
        EXPECT_EQ(-300.0f, SendToDb(38, 0, zoom));
        EXPECT_EQ(0.0, DbToSend(0, zoom));
    }
}

struct LevelCase {
    double dB;
    int over;
    const char* text;
};

TEST(FaderScales, LevelTexts) {
    const LevelCase cases[] = {
        {-100.0, 0, "-100"}, {-99.7, 0, "-99.7"},  {-150, 1, "UFL"}, {-3, 1, "OVR"},
        {0.04, 0, "0.0"},    {-12.25, 0, "-12.2"}, {kNaN, 0, "UFL"}, {kNaN, 1, "UFL"},
    };
    for (const LevelCase& c : cases) {
        char buffer[kLevelTextSize] = "";
        EXPECT_EQ(1, FormatLevel(c.dB, c.over, buffer)) << c.text;
        EXPECT_STREQ(c.text, buffer);
        EXPECT_EQ(0, FormatLevel(c.dB, c.over, buffer)) << c.text << ": unchanged";
    }
}

// A level far outside the scale gives a long number; the text is cut to its buffer, and the cut
// text counts as unchanged the next time.
TEST(FaderScales, ALevelTextIsCutToItsBuffer) {
    char buffer[kLevelTextSize + 4];
    std::memset(buffer, 'x', sizeof(buffer));
    buffer[0] = '\0';
    EXPECT_EQ(1, FormatLevel(1e30, 0, buffer, kLevelTextSize));
    EXPECT_EQ(kLevelTextSize - 1, std::strlen(buffer));
    EXPECT_EQ('x', buffer[kLevelTextSize]) << "nothing written past the buffer";
    EXPECT_EQ(0, FormatLevel(1e30, 0, buffer, kLevelTextSize));
    char small[4] = "";
    EXPECT_EQ(1, FormatLevel(-12.5, 0, small));
    EXPECT_STREQ("-12", small);
}

struct PanCase {
    double value;
    const char* text;
};

TEST(FaderScales, PanTexts) {
    const PanCase cases[] = {
        {0.004, "0"}, {-0.004, "0"}, {0.5, "R50"}, {-1, "L100"}, {0.006, "R1"}, {kNaN, "0"},
    };
    for (const PanCase& c : cases) {
        char text[kPanTextSize] = "old";
        FormatPan(c.value, text);
        EXPECT_STREQ(c.text, text) << c.value;
    }
    char small[3] = "";
    FormatPan(-1, small);
    EXPECT_STREQ("L1", small);
    char wide[kPanTextSize] = "";
    FormatPan(1e40, wide);
    EXPECT_EQ(kPanTextSize - 1, std::strlen(wide));
}

struct TypedPanCase {
    const char* text;
    int accepted;
    double value;
};

TEST(FaderScales, TypedPanTexts) {
    const TypedPanCase cases[] = {
        {"L50", 1, -0.5}, {"r100", 1, 1.0}, {"C", 1, 0.0},    {"c", 1, 0.0},
        {"0", 1, 0.0},    {"R1", 1, 0.01},  {"l7", 1, -0.07}, {"xL20", 1, -0.2},
        {"L0", 0, 0},     {"L101", 0, 0},   {"X", 0, 0},      {"50L", 0, 0},
        {"", 0, 0},       {"L-5", 0, 0},    {"00", 0, 0},     {"R99999999999999999999", 0, 0},
        {"L", 0, 0},      {"R50L", 0, 0},
    };
    for (const TypedPanCase& c : cases) {
        SCOPED_TRACE(c.text);
        double value = 42.0;
        EXPECT_EQ(c.accepted, ReadTypedPan(c.text, &value));
        EXPECT_DOUBLE_EQ(c.accepted != 0 ? c.value : 42.0, value);
    }
    double value = 0.0;
    EXPECT_EQ(0, ReadTypedPan(nullptr, &value));
}

}  // namespace
