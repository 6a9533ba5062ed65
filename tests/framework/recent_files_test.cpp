// The recent-file list: order, duplicates, capacity and menu texts.

#include "framework/recent_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace sv {
namespace {

// Copies the list in its own order, so a test can compare contents and order at once.
std::vector<std::string> Entries(const RecentFileList& list) {
    std::vector<std::string> out;
    for (int i = 0; i < list.Count(); ++i)
        out.emplace_back(list.Get(i));
    return out;
}

TEST(RecentFileList, NewestFirstWithoutDuplicatesUpToCapacity) {
    RecentFileList list(3);
    EXPECT_EQ(list.Add("a"), 1);
    list.Add("b");
    list.Add("c");
    list.Add("A");  // the same file in other case moves to the front with the new spelling
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"A", "c", "b"}));
    // The list is full at three, so the oldest entry, "b", drops out.
    list.Add("d");
    EXPECT_EQ(Entries(list), (std::vector<std::string>{"d", "A", "c"}));
}

TEST(RecentFileList, RefusesEmptyAndOverlongPathsAndBadIndexes) {
    RecentFileList list;
    EXPECT_EQ(list.Capacity(), 8);
    EXPECT_EQ(list.Add(""), 0);
    EXPECT_EQ(list.Add(nullptr), 0);
    // One character over the limit; the path is refused, not cut.
    EXPECT_EQ(list.Add(std::string(RecentFileList::kMaxPath + 1, 'x').c_str()), 0);
    EXPECT_EQ(list.Count(), 0);
    list.Add("a");
    EXPECT_EQ(list.Remove(1), -1);
    EXPECT_EQ(list.Remove(-1), -1);
    EXPECT_EQ(list.Get(1), nullptr);
    EXPECT_EQ(list.Remove(0), 1);
    EXPECT_EQ(list.Count(), 0);
    // Capacities out of range are pulled to the nearest limit: 100 to the maximum, 0 to 1.
    EXPECT_EQ(RecentFileList(100).Capacity(), RecentFileList::kMaxCapacity);
    EXPECT_EQ(RecentFileList(0).Capacity(), 1);
}

TEST(RecentFileList, MenuTextNumbersEntriesAndKeepsAmpersands) {
    RecentFileList list;
    list.Add("C:\\R&D\\mix.svws");
    list.Add("C:\\x.svws");
    EXPECT_EQ(list.MenuText(0), "&1 C:\\x.svws");
    // A menu takes a single ampersand as the mark of an access key, so the one in the path is
    // doubled while the one before the number stays single. The entry added first is second here.
    EXPECT_EQ(list.MenuText(1), "&2 C:\\R&&D\\mix.svws");
    EXPECT_EQ(list.MenuText(2), "");
}

}  // namespace
}  // namespace sv
