/*
 * Checks the edge cases of bounded string copying and of ASCII comparison that ignores case, both
 * with plain in-memory strings.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <cstring>

namespace sv {
namespace {

// The result is 1 when the whole source fits with its terminator, and a null source counts as an
// empty one that fits.
TEST(CopyText, FitsCutsAndAlwaysTerminates) {
    struct Case {
        const char* src;
        std::size_t size;
        const char* expected;
        int result;
    };
    const Case cases[] = {
        {"Pocketra", 16, "Pocketra", 1},
        {"Pocketra", 9, "Pocketra", 1},  // exactly fits with its terminator
        {"Pocketra", 8, "Pocketr", 0},   // one short: cut, still terminated
        {"Pocketra", 1, "", 0},
        {"", 4, "", 1},
        {nullptr, 4, "", 1},
    };
    for (const Case& c : cases) {
        char buffer[16];
        // The fill makes a missing terminator or a write past the given size visible.
        std::memset(buffer, 'x', sizeof(buffer));
        EXPECT_EQ(CopyText(buffer, c.size, c.src), c.result) << c.size;
        EXPECT_STREQ(buffer, c.expected) << c.size;
        // Nothing past the given size is touched.
        for (std::size_t i = c.size; i < sizeof(buffer); ++i)
            EXPECT_EQ(buffer[i], 'x');
    }
}

TEST(CopyText, ZeroSizeWritesNothing) {
    char buffer[2] = {'x', 'x'};
    EXPECT_EQ(CopyText(buffer, 0, "abc"), 0);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(CopyText(nullptr, 8, "abc"), 0);
}

TEST(EqualsNoCase, ComparesAsciiWithoutCase) {
    EXPECT_TRUE(EqualsNoCase("\\\\?\\USB#VID_7D61", "\\\\?\\usb#vid_7d61"));
    EXPECT_FALSE(EqualsNoCase("usb#vid_7d61", "usb#vid_7d6"));
    // The limit of 13 ends just after the '&', so the differing tails "pid" and "mi" are not
    // compared.
    EXPECT_TRUE(EqualsNoCase("usb#vid_7d61&pid", "USB#VID_7D61&mi", 13));
    EXPECT_FALSE(EqualsNoCase("usb", "usc", 3));
    EXPECT_TRUE(EqualsNoCase("ab", "AB", 10));  // stops at the common end
}

}  // namespace
}  // namespace sv
