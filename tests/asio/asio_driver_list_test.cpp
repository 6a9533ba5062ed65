// The ASIO driver list over registry layouts of this test's own: what is listed and under which
// name, what is left out, long names and server paths, the driver name's cut form, and opening
// and closing the stand-in driver.

#include "device/asio/asio_driver_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "asio_test_util.h"

namespace sv {
namespace {

// The ids differ in the server registered for them. A and B point to this test's own file, a
// server that exists on disk. The other four point to a missing file, to no server at all, to a
// long path that exists and to one of 604 characters.
constexpr const char* kClassA = "{0A1B2C3D-0000-4000-8000-00000000000A}";
constexpr const char* kClassB = "{0A1B2C3D-0000-4000-8000-00000000000B}";
constexpr const char* kNoServerFile = "{0A1B2C3D-0000-4000-8000-00000000000C}";
constexpr const char* kNoServerKey = "{0A1B2C3D-0000-4000-8000-00000000000D}";
constexpr const char* kLongPathClass = "{0A1B2C3D-0000-4000-8000-00000000000E}";
constexpr const char* kTooLongPathClass = "{0A1B2C3D-0000-4000-8000-00000000000F}";

// Joins the names with a bar after each, so one string comparison checks names, order and count
// together. A null entry below Count() ends the text with a mark that no expected list contains.
std::string Names(CAsioDriverList& list) {
    std::string all;
    for (int i = 0; i < list.Count(); ++i) {
        const AsioDriverEntry* e = list.FindEntry(i);
        if (e == nullptr) return all + "<hole>";
        all += std::string(e->name) + "|";
    }
    return all;
}

// A server file whose path is longer than OpenFile's limit: a folder of long names in TEMP.
std::string LongServerPath() {
    // Beyond the TEMP path this adds 60 + 61 + 16 = 137 characters, so the result passes 128
    // however short TEMP is.
    char temp[MAX_PATH] = {};
    GetTempPathA(MAX_PATH, temp);
    std::string dir = std::string(temp) + std::string(60, 'd');
    // CreateDirectoryA makes one level per call, hence the two calls. It fails harmlessly when an
    // earlier run left the folder there.
    CreateDirectoryA(dir.c_str(), nullptr);
    dir += "\\" + std::string(60, 'e');
    CreateDirectoryA(dir.c_str(), nullptr);
    const std::string path = dir + "\\long_server.dll";
    // FALSE lets the copy replace one left by an earlier run.
    CopyFileA(OwnPath().c_str(), path.c_str(), FALSE);
    return path;
}

TEST(AsioDriverList, ListsDriversWithServersInRegistryOrder) {
    TestDriverRegistry reg;
    const std::string own = OwnPath();
    reg.AddClass(kClassA, own.c_str());
    reg.AddClass(kClassB, own.c_str());
    reg.AddClass(kNoServerFile, "C:\\nowhere\\missing.dll");
    reg.AddClass(kNoServerKey, nullptr);
    const std::string longPath = LongServerPath();
    ASSERT_GT(longPath.size(), 128u);
    reg.AddClass(kLongPathClass, longPath.c_str());
    reg.AddClass(kTooLongPathClass, (std::string(600, 'x') + ".dll").c_str());
    const std::string longName(200, 'n');
    // Subkeys are listed in their (alphabetical) registry order.
    reg.AddDriver("a described", kClassA, "Alpha Driver");
    // With no description, the driver is listed under its subkey name.
    reg.AddDriver("b undescribed", kClassB, nullptr);
    reg.AddDriver("c no clsid", nullptr, "Left Out");
    reg.AddDriver("d no server file", kNoServerFile, "Left Out");
    reg.AddDriver("e no server key", kNoServerKey, "Left Out");
    reg.AddDriver("f unregistered class", "{0A1B2C3D-0000-4000-8000-0000000000FF}", "Left Out");
    reg.AddDriver("g long path", kLongPathClass, "Long Path");
    reg.AddDriver("h too long path", kTooLongPathClass, "Left Out");
    // Class A is used a second time: two subkeys may share a class and both are listed. The
    // 200-character name comes back cut to 127.
    reg.AddDriver("i long name", std::string(kClassA).c_str(), longName.c_str());
    // The class id's case does not matter.
    std::string lower = kClassB;
    // The cast to unsigned char keeps std::tolower defined for any char value.
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    reg.AddDriver("j lower-case clsid", lower.c_str(), "Lower");

    CAsioDriverList list(reg.Root());
    EXPECT_EQ(Names(list),
              "Alpha Driver|b undescribed|Long Path|" + std::string(127, 'n') + "|Lower|");
    EXPECT_EQ(list.FindEntry(list.Count()), nullptr);
    // Indexes count listed drivers, not subkeys: c to f are left out, so "g long path" is entry 2.
    EXPECT_STREQ(list.FindEntry(2)->path, longPath.c_str());
}

TEST(AsioDriverList, AnEmptyOrMissingListHasNoEntries) {
    TestDriverRegistry reg;
    CAsioDriverList empty(reg.Root());
    EXPECT_EQ(empty.Count(), 0);
    CAsioDriverList missing("software\\sonvista-tests\\no such key");
    EXPECT_EQ(missing.Count(), 0);
    asio::IDriver* driver = nullptr;
    EXPECT_EQ(missing.OpenDriver(0, &driver), kAsioNoEntry);
}

TEST(AsioDriverList, DriverNamesAreCutToTheGivenRoom) {
    TestDriverRegistry reg;
    reg.AddClass(kClassA, OwnPath().c_str());
    reg.AddDriver("a", kClassA, "Brisanta USB");  // 12 characters
    CAsioDriverList list(reg.Root());
    ASSERT_EQ(list.Count(), 1);
    struct Case {
        int size;
        long result;
        const char* text;
    };
    // The size includes the terminator, so 12 characters need 13. Below that, size - 4 characters
    // are kept before three dots: size 8 gives 4, "Bris...". Under 4 only size - 1 dots fit, and
    // size 0 is refused with the buffer untouched.
    const Case cases[] = {
        {13, 0, "Brisanta USB"}, {12, 0, "Brisanta..."}, {8, 0, "Bris..."}, {5, 0, "B..."},
        {4, 0, "..."},           {3, 0, ".."},           {2, 0, "."},       {1, 0, ""},
        {0, kAsioNoOutput, "?"}};
    for (const Case& c : cases) {
        char out[32];
        std::memset(out, '?', sizeof(out));
        // Ends the fill pattern after one character, so the size 0 case can compare the untouched
        // buffer as the string "?".
        out[1] = '\0';
        EXPECT_EQ(list.GetDriverName(0, out, c.size), c.result) << c.size;
        EXPECT_STREQ(out, c.text) << c.size;
        // Nothing written past the room given.
        for (int i = c.size; i < 16 && c.size > 1; ++i)
            EXPECT_EQ(out[i], i == 1 ? '\0' : '?') << c.size << " at " << i;
    }
    char out[8];
    EXPECT_EQ(list.GetDriverName(0, nullptr, 8), kAsioNoOutput);
    EXPECT_EQ(list.GetDriverName(1, out, 8), kAsioNoEntry);
}

TEST(AsioDriverList, OpensAndClosesTheDriverOnce) {
    // Declared before the list, so it is destroyed after it: the driver still open at the end of
    // the test is released first.
    Standin standin;
    ASSERT_EQ(standin.Load(), 1);
    TestDriverRegistry reg;
    reg.AddDriver("standin", kStandinClsid, kStandinName);
    // An existing file is enough to be listed; only opening it fails, as checked below.
    reg.AddClass(kClassA, OwnPath().c_str());  // a file, but no COM server
    reg.AddDriver("z not a server", kClassA, "Not A Server");
    CAsioDriverList list(reg.Root());
    ASSERT_EQ(list.Count(), 2);
    asio::IDriver* driver = nullptr;
    EXPECT_EQ(list.OpenDriver(0, nullptr), kAsioNoOutput);
    EXPECT_EQ(list.OpenDriver(7, &driver), kAsioNoEntry);
    ASSERT_EQ(list.OpenDriver(0, &driver), 0);
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(standin.Status().objects, 1);
    asio::IDriver* again = nullptr;
    // A second open through the same list is refused until CloseDriver, which brings the object
    // count back to 0.
    EXPECT_EQ(list.OpenDriver(0, &again), kAsioAlreadyOpen);
    EXPECT_EQ(list.CloseDriver(0), 0);
    EXPECT_EQ(standin.Status().objects, 0);
    // Closing an entry that is already closed, or an index outside the list, also returns 0.
    EXPECT_EQ(list.CloseDriver(0), 0);
    EXPECT_EQ(list.CloseDriver(9), 0);
    EXPECT_LT(list.OpenDriver(1, &driver), 0);  // the class factory is not there
    // An open driver is released with the list.
    ASSERT_EQ(list.OpenDriver(0, &driver), 0);
    {
        CAsioDriverList other(reg.Root());
        // The open state belongs to each list: this one opens the same driver while the first
        // holds it, which makes a second object.
        ASSERT_EQ(other.OpenDriver(0, &again), 0);
        EXPECT_EQ(standin.Status().objects, 2);
    }
    EXPECT_EQ(standin.Status().objects, 1);
}

}  // namespace
}  // namespace sv
