/*
 * Runs device discovery against a simulated transport and checks which units it finds, in what
 * order, and with what number, code or type. The fixture installs its own transport before a test
 * and detaches it afterwards; tests add devices with chosen path stems and reference names, then
 * call a finder that fills arrays in which one index describes one device. FireWire units also get
 * a driver that answers the card information request, so the request count shows how many rounds
 * the finder needed. Reading a serial key from a unit id is tested on plain strings, without the
 * transport.
 */
#include "device/device_discovery.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "simdev/sim_transport.h"

namespace sv {
namespace {

using sim::CSimDevice;
using sim::CSimDriver;
using sim::CSimTransport;

// Written in lower case, yet they must also match a path in capitals. The finder takes them as
// three separate arguments, and a null pointer may fill a place that is not needed.
constexpr const char* kPocketraPrefixes[] = {"\\\\?\\usb#vid_7d61&pid_7ac7#",
                                             "\\\\?\\usb#vid_0424&pid_7ac7#",
                                             "\\\\?\\usb#vid_7d61&pid_7ac0#"};
constexpr const char* kQRPrefixes[] = {"\\\\?\\usb#vid_7d61&pid_7ac5#",
                                       "\\\\?\\usb#vid_0424&pid_7ac5#",
                                       "\\\\?\\usb#vid_7d61&pid_7ace#"};

// A FireWire unit answering its card information with the bus tag and a node number.
class CFireWireInfoDriver final : public CSimDriver {
public:
    explicit CFireWireInfoDriver(std::uint32_t node, std::uint32_t tag = 0x34393331)
        : node_(node), tag_(tag) {}
    // Returning 0 reports failure and leaves the reply and the byte count untouched; that happens
    // for another request code or a buffer under 256 bytes.
    int Request(std::uint32_t code, const std::uint8_t*, std::uint32_t, std::uint8_t* reply,
                std::uint32_t replySize, std::uint32_t* bytesReturned) override {
        if (code != kIoctlCardGetInfo || replySize < 256) return 0;
        // Clearing the whole reply first leaves the tag at offset 0 and the node at offset 180 as
        // the only data set, whatever the caller's buffer held.
        std::memset(reply, 0, 256);
        std::memcpy(reply, &tag_, 4);
        std::memcpy(reply + 180, &node_, 4);
        *bytesReturned = 256;
        return 1;
    }
    std::uint32_t node_;
    std::uint32_t tag_;
};

class DiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override { SetDeviceTransport(&transport_); }
    // Detaching here comes before the fixture's members are destroyed, so the global transport
    // pointer never outlives transport_.
    void TearDown() override { SetDeviceTransport(nullptr); }

    // Passes a null from AddDevice on to the caller, so a test that needs the device has to check
    // for it.
    CSimDevice* AddWithStem(int type, int variant, const char* stem, const char* reference) {
        CSimDevice* device = transport_.AddDevice(type, variant);
        if (device != nullptr) device->SetPathStem(stem, reference);
        return device;
    }
    // The node is what settling compares between units: give units different nodes to settle in
    // one round, or the same node to keep them from settling.
    CSimDevice* AddFireWire(int type, const std::string& prefixAndUnit, std::uint32_t node) {
        CSimDevice* device = AddWithStem(type, 1, prefixAndUnit.c_str(), "bsmidi1");
        if (device != nullptr) device->SetDriver(std::make_unique<CFireWireInfoDriver>(node));
        return device;
    }

    CSimTransport transport_;
};

// Numbers run across models: the QR added first takes 0, so the two Pocketras get 1 and 2 even
// though their own search does not return the QR.
TEST_F(DiscoveryTest, Usb2DeviceNumbersCountTheMakersDevicesOfEveryModel) {
    CSimDevice* qr = transport_.AddDevice(3, 0);
    CSimDevice* first = transport_.AddDevice(5, 0);
    CSimDevice* second = transport_.AddDevice(5, 0);
    ASSERT_TRUE(qr && first && second);

    DevicePath paths[kUsb2FinderLimit];
    int numbers[kUsb2FinderLimit] = {};
    ASSERT_EQ(FindUsbDevicePaths(paths, kPocketraPrefixes[0], kPocketraPrefixes[1],
                                 kPocketraPrefixes[2], numbers),
              2);
    EXPECT_STREQ(paths[0], first->MidiInterfacePath());
    EXPECT_STREQ(paths[1], second->MidiInterfacePath());
    EXPECT_EQ(numbers[0], 1);
    EXPECT_EQ(numbers[1], 2);

    ASSERT_EQ(FindUsbDevicePaths(paths, kQRPrefixes[0], kQRPrefixes[1], kQRPrefixes[2], numbers),
              1);
    EXPECT_STREQ(paths[0], qr->MidiInterfacePath());
    EXPECT_EQ(numbers[0], 0);
}

// The number 0 is the proof that the interface on port 2 was passed over before counting; had it
// been counted, the Pocketra would be number 1.
TEST_F(DiscoveryTest, Usb2InterfacesOfAnotherPortAreNeitherKeptNorCounted) {
    AddWithStem(5, 0, "\\\\?\\usb#vid_7d61&pid_7ac7#5&1&0&1", "bsusbmidi2");
    // A Pocketra on the other vendor id, its MIDI name in capitals.
    CSimDevice* pocketra = AddWithStem(5, 0, "\\\\?\\USB#VID_0424&PID_7AC7#5&2&0&1", "BSUSBMIDI1");
    ASSERT_NE(pocketra, nullptr);
    DevicePath paths[kUsb2FinderLimit];
    int numbers[kUsb2FinderLimit] = {};
    ASSERT_EQ(
        FindUsbDevicePaths(paths, kPocketraPrefixes[0], kPocketraPrefixes[1], nullptr, numbers), 1);
    EXPECT_STREQ(paths[0], pocketra->MidiInterfacePath());
    EXPECT_EQ(numbers[0], 0);
}

// With four units attached the fourth is left out, and the last one kept has number 2 because
// numbering starts at 0.
TEST_F(DiscoveryTest, Usb2FinderStopsAtThreeDevices) {
    for (int i = 0; i < 4; ++i)
        transport_.AddDevice(5, 0);
    DevicePath paths[kUsb2FinderLimit];
    int numbers[kUsb2FinderLimit] = {};
    EXPECT_EQ(FindUsbDevicePaths(paths, kPocketraPrefixes[0], nullptr, nullptr, numbers), 3);
    EXPECT_EQ(numbers[2], 2);
}

TEST_F(DiscoveryTest, Usb3PathCodesNameModelAndConnection) {
    struct Case {
        const char* stem;
        int code;
    };
    const Case cases[] = {
        {"\\\\?\\usb#vid_0424&pid_7aca#5&1", 1},     {"\\\\?\\usb#vid_7d61&pid_7acb#5&2", 2},
        {"\\\\?\\usb#vid_7d61&pid_7acc#5&3", 3},     {"\\\\?\\usb#vid_7d61&pid_7ac1#5&4", 4},
        {"\\\\?\\usb#vid_7d61&pid_7ac2#5&5", 5},     {"\\\\?\\usb#vid_7d61&pid_7ac3#5&6", 6},
        {"\\\\?\\usb#vid_7d61&pid_7af1&mi_00#7", 7}, {"\\\\?\\usb#vid_7d61&pid_7af2&mi_00#8", 8},
    };
    for (const Case& c : cases)
        AddWithStem(9, 0, c.stem, "lumbxmidi1");
    // Another port's interface of a USB 3 device is not the device.
    AddWithStem(9, 0, "\\\\?\\usb#vid_7d61&pid_7acc#5&9", "lumbxmidi10");

    DevicePath paths[kUsb3FinderLimit];
    int codes[kUsb3FinderLimit] = {};
    // The ninth interface has the stem of code 3, and its name "lumbxmidi10" begins with
    // "lumbxmidi1", so the reference name must match as a whole to keep the count at 8. Codes are
    // compared by index, which relies on results coming back in the order of adding.
    ASSERT_EQ(FindUsb3Devices(paths, codes), 8);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(codes[i], cases[i].code) << paths[i];
}

TEST(FireWireSerialKey, ReadsTheSerialOfEverySpelling) {
    struct Case {
        const char* unitId;
        int modelDigit;
        std::uint32_t key;
    };
    // Two traces: "12zz01e20c00" with model digit 1 loses "1e20c00", leaving "12zz0", which reads
    // as 0x12000 with each z as 0. The 16-character "0012345600e20c00" gives its first eight
    // characters, 0x00123456.
    const Case cases[] = {
        {"000ce20178563412", 1, 0x12345678},  // vendor first, serial bytes reversed
        {"000CE20178563412", 1, 0x12345678},  // case does not matter
        {"000ce2017856341", 1, 0},            // vendor first but not 8 characters after it
        {"12345601e20c00", 1, 0x1234560},     // short serial takes the ending's opening 0
        {"0123456001e20c00", 1, 0x1234560},   // the same unit, spelled in full
        {"0012345600e20c00", 0, 0x00123456},  // model 0: no extra character
        {"abcd2e20c00", 2, 0xABCD},           // model digit and vendor only
        {"abcde20c00", 0, 0xABCD},            // model 0: vendor only
        {"12zz01e20c00", 1, 0x12000},         // non-hex characters count 0
        {"123456789e20c00", 0, 0},            // serial text longer than 8 characters
        {"e20c00", 0, 0},                     // empty serial text
        {"something", 1, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FireWireSerialKey(c.unitId, std::strlen(c.unitId), c.modelDigit), c.key)
            << c.unitId;
    }
}

TEST_F(DiscoveryTest, FireWireDevicesAreSortedBySerialAndSettled) {
    AddFireWire(2, "\\\\?\\1394#CE2&2#12345601e20c00", 1);                  // key 0x1234560
    // The serial follows the vendor here, so its bytes 01 00 00 00 are reversed and the key is 1,
    // the lowest of the three.
    AddFireWire(4, "\\\\?\\1394#korvan!&brisanta_qx#000ce20201000000", 2);  // key 1
    AddFireWire(1, "\\\\?\\1394#CE2&1#0000005500e20c00", 3);                // key 0x55

    DevicePath paths[kFireWireFinderLimit];
    int types[kFireWireFinderLimit] = {};
    // Added with keys 0x1234560, 1 and 0x55, the units come back as 1, 0x55, 0x1234560, so the
    // types read 4, 1, 2. Path and type must move together in the sort.
    ASSERT_EQ(FindFirewireDevices(paths, types), 3);
    EXPECT_EQ(types[0], 4);
    EXPECT_EQ(types[1], 1);
    EXPECT_EQ(types[2], 2);
    EXPECT_NE(std::string(paths[2]).find("12345601e20c00"), std::string::npos);
    // All three answered with the tag and distinct nodes: one round.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(transport_.Device(i)->RequestCount(), 1u);
}

TEST_F(DiscoveryTest, FireWireSettlesUntilNodesDifferForSevenRoundsAtMost) {
    CSimDevice* a = AddFireWire(2, "\\\\?\\1394#CE2&2#0000000101e20c00", 5);
    CSimDevice* b = AddFireWire(2, "\\\\?\\1394#CE2&2#0000000201e20c00", 5);
    DevicePath paths[kFireWireFinderLimit];
    int types[kFireWireFinderLimit] = {};
    // Two units of one type on one node: never good, seven rounds, both still found.
    ASSERT_EQ(FindFirewireDevices(paths, types), 2);
    EXPECT_EQ(a->RequestCount(), 7u);
    EXPECT_EQ(b->RequestCount(), 7u);

    // A unit that stops answering ends discovery at once.
    a->ClearLog();
    // Both logs are emptied so that the counts below cover only the second discovery.
    b->ClearLog();
    b->SetDriver(nullptr);
    // Failing to settle does not shorten the result: both paths were found before the units were
    // asked, so the count stays 2.
    EXPECT_EQ(FindFirewireDevices(paths, types), 2);
    EXPECT_EQ(a->RequestCount(), 1u);
}

// The unit id "anything" has neither serial spelling, but a single device needs no key and is
// still returned with its type.
TEST_F(DiscoveryTest, OneFireWireDeviceIsNotSortedAndSettlesInOneRound) {
    CSimDevice* only = AddFireWire(10, "\\\\?\\1394#korvan!&brisanta_612#anything", 7);
    DevicePath paths[kFireWireFinderLimit];
    int types[kFireWireFinderLimit] = {};
    ASSERT_EQ(FindFirewireDevices(paths, types), 1);
    EXPECT_EQ(types[0], 10);
    EXPECT_EQ(only->RequestCount(), 1u);
}

TEST_F(DiscoveryTest, CardsFollowTheUsersCardOrder) {
    CSimDevice* first = transport_.AddDevice(11, 0);
    CSimDevice* second = transport_.AddDevice(12, 0);
    ASSERT_TRUE(first && second);
    // Supplies the name under which a card's order value is looked up, by comparing the path with
    // that of the first card.
    const auto identifier = [&](const char* path, char* out, std::size_t size) {
        std::snprintf(out, size, "%s",
                      path == std::string(first->MidiInterfacePath()) ? "CARD_A" : "CARD_B");
    };
    DevicePath paths[kCardFinderLimit];
    // Both values missing: enumeration order.
    ASSERT_EQ(FindCards(CardFamily::kPci, paths, identifier), 2);
    EXPECT_STREQ(paths[0], first->MidiInterfacePath());

    // Lower values come first: CARD_B with 2 moves ahead of CARD_A with 5, reversing the
    // enumeration order seen above.
    transport_.SetUserDword("Software\\Korvan\\zntxsettings", "CARD_A", 5);
    transport_.SetUserDword("Software\\Korvan\\zntxsettings", "CARD_B", 2);
    ASSERT_EQ(FindCards(CardFamily::kPci, paths, identifier), 2);
    EXPECT_STREQ(paths[0], second->MidiInterfacePath());
    EXPECT_STREQ(paths[1], first->MidiInterfacePath());

    // A value that is not four bytes counts as 0.
    transport_.SetUserValue("Software\\Korvan\\zntxsettings", "CARD_B", "xy", 2);
    // CARD_A still holds 5 from before, so CARD_B, now counted as 0, stays first.
    ASSERT_EQ(FindCards(CardFamily::kPci, paths, identifier), 2);
    EXPECT_STREQ(paths[0], second->MidiInterfacePath());
}

TEST_F(DiscoveryTest, CardFindersTakeOnlyTheirOwnReferenceName) {
    // This name merely starts with "zntxmidi1", so a prefix comparison would wrongly take it as a
    // second PCI card.
    AddWithStem(21, 0, "\\\\?\\pci#ven_6c4f&dev_7ac6&subsys_00000000&rev_00#1", "zntxmidi10");
    CSimDevice* card =
        AddWithStem(21, 0, "\\\\?\\PCI#VEN_6C4F&DEV_7AC6&SUBSYS_00000000&REV_00#2", "zntxmidi1");
    CSimDevice* madi = transport_.AddDevice(7, 0);
    CSimDevice* thunderbolt = transport_.AddDevice(28, 0);
    const auto noIdentifier = [](const char*, char* out, std::size_t) { out[0] = '\0'; };
    DevicePath paths[kCardFinderLimit];
    // The transport holds devices of all three families at once, so a result of 1 from each search
    // also shows that the other families were left out.
    ASSERT_EQ(FindCards(CardFamily::kPci, paths, noIdentifier), 1);
    EXPECT_STREQ(paths[0], card->MidiInterfacePath());
    ASSERT_EQ(FindCards(CardFamily::kPcieMadi, paths, noIdentifier), 1);
    EXPECT_STREQ(paths[0], madi->MidiInterfacePath());
    ASSERT_EQ(FindCards(CardFamily::kThunderbolt, paths, noIdentifier), 1);
    EXPECT_STREQ(paths[0], thunderbolt->MidiInterfacePath());
}

}  // namespace
}  // namespace sv
