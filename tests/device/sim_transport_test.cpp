/*
 * Exercises the simulated device transport through the seam that device code uses. The fixture
 * installs its own CSimTransport as the current transport, and the tests then send requests by
 * device path, open handles, or call the simulator directly. Devices are added by type and
 * variant; where a reply matters, a small echo driver with a predictable answer replaces their
 * driver. Results are read back from the reply buffer, the device's request log and the enumerated
 * paths. The last test does without the fixture and checks the behaviour when no transport is
 * chosen.
 */
#include "simdev/sim_transport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "device/device_transport.h"

namespace sv::sim {
namespace {

// A driver that answers one request code with its request bytes reversed, behind a fixed tag.
class CEchoDriver final : public CSimDriver {
public:
    static constexpr std::uint32_t kEcho = BufferedIoctl(0x801);

    // Refuses before it writes anything, so a failed request leaves both the reply and the byte
    // count as they were. An empty request may come with a null pointer: the loop does not run and
    // the answer is the four tag bytes alone.
    int Request(std::uint32_t code, const std::uint8_t* request, std::uint32_t requestSize,
                std::uint8_t* reply, std::uint32_t replySize,
                std::uint32_t* bytesReturned) override {
        if (code != kEcho || replySize < requestSize + 4) return 0;
        std::memcpy(reply, "ECHO", 4);
        // Copies the last request byte first, so a test can tell a real answer from an echo of its
        // own buffer: 1, 2, 3 comes back as 3, 2, 1 in reply[4] to reply[6].
        for (std::uint32_t i = 0; i < requestSize; ++i)
            reply[4 + i] = request[requestSize - 1 - i];
        *bytesReturned = requestSize + 4;
        return 1;
    }
};

// Collects the paths in the order of the walk. The visitor returns true to go on, and each path is
// copied into a string, so the list does not depend on how long the transport's pointer stays
// valid.
std::vector<std::string> Enumerate(CDeviceTransport& transport) {
    std::vector<std::string> paths;
    transport.EnumerateAudioInterfaces([&](const char* path) {
        paths.emplace_back(path);
        return true;
    });
    return paths;
}

// googletest builds a new fixture for each test, so every test starts with a world that has no
// devices. The global transport pointer is cleared in TearDown, before transport_ is destroyed.
class SimTransportTest : public ::testing::Test {
protected:
    void SetUp() override { SetDeviceTransport(&transport_); }
    void TearDown() override { SetDeviceTransport(nullptr); }

    // Hands the device a new echo driver, which the device then owns. A refused device comes back
    // as null without being touched, so the caller must check the result.
    CSimDevice* AddEchoDevice(int type, int variant) {
        CSimDevice* device = transport_.AddDevice(type, variant);
        if (device != nullptr) device->SetDriver(std::make_unique<CEchoDriver>());
        return device;
    }

    CSimTransport transport_;
};

// Windows control codes hold the device type from bit 16, the access from bit 14, the function
// from bit 2 and the method in the low two bits. With type 0x22 and zero access and method, 0x800
// gives 0x220000 + (0x800 << 2) = 0x222000; the next function number is 4 higher.
TEST(BufferedIoctl, EncodesUnknownDeviceBufferedAnyAccess) {
    EXPECT_EQ(BufferedIoctl(0x800), 0x00222000u);
    EXPECT_EQ(BufferedIoctl(0x801), 0x00222004u);
}

TEST_F(SimTransportTest, RequestThroughTheSeamReachesTheDeviceAndReturnsItsReply) {
    CSimDevice* device = AddEchoDevice(5, 0);
    ASSERT_NE(device, nullptr);
    const std::uint8_t request[3] = {1, 2, 3};
    std::uint8_t reply[16] = {};
    std::uint32_t returned = 0;
    ASSERT_EQ(DeviceRequest(device->MidiInterfacePath(), CEchoDriver::kEcho, request,
                            sizeof(request), reply, sizeof(reply), &returned),
              1);
    // Four tag bytes plus the three request bytes.
    EXPECT_EQ(returned, 7u);
    EXPECT_EQ(std::memcmp(reply, "ECHO\3\2\1", 7), 0);

    // The log belongs to the device and keeps both directions: the request as sent, the room
    // offered for the reply (16) and the bytes really returned (7).
    ASSERT_EQ(device->LoggedCount(), 1u);
    const SimRequest logged = device->LoggedRequest(0);
    EXPECT_EQ(logged.code, CEchoDriver::kEcho);
    EXPECT_EQ(logged.requestSize, 3u);
    EXPECT_EQ(logged.request[2], 3);
    EXPECT_EQ(logged.replySize, 16u);
    EXPECT_EQ(logged.bytesReturned, 7u);
    EXPECT_EQ(logged.result, 1);
}

TEST_F(SimTransportTest, FailedRequestsAreLoggedAndLeaveTheReplyAlone) {
    CSimDevice* device = AddEchoDevice(3, 0);
    ASSERT_NE(device, nullptr);
    // Marker values: 0xAA and 99 can only survive if neither refusal writes to the caller's buffer
    // or count.
    std::uint8_t reply[2] = {0xAA, 0xAA};
    std::uint32_t returned = 99;
    // Unknown code, and a reply too small for the answer: the driver refuses both.
    EXPECT_EQ(DeviceRequest(device->MidiInterfacePath(), BufferedIoctl(0x900), nullptr, 0, reply,
                            sizeof(reply), &returned),
              0);
    // The answer would need 4 + 4 = 8 bytes, and the reply has room for 2.
    const std::uint8_t request[4] = {};
    EXPECT_EQ(DeviceRequest(device->MidiInterfacePath(), CEchoDriver::kEcho, request,
                            sizeof(request), reply, sizeof(reply), &returned),
              0);
    EXPECT_EQ(returned, 99u);
    EXPECT_EQ(reply[0], 0xAA);
    // Refused requests are logged too, so entry 1 is the one whose reply was too small.
    EXPECT_EQ(device->RequestCount(), 2u);
    EXPECT_EQ(device->LoggedRequest(1).result, 0);
}

TEST_F(SimTransportTest, EachDeviceListsAnAudioInterfaceAndItsMidiInterfaceInOrder) {
    ASSERT_NE(AddEchoDevice(5, 0), nullptr);
    ASSERT_NE(AddEchoDevice(21, 0), nullptr);
    ASSERT_NE(AddEchoDevice(28, 1), nullptr);
    const std::vector<std::string> paths = Enumerate(transport_);
    // Two interfaces for each device: device k takes entries 2k (audio) and 2k + 1 (MIDI), which
    // is why the odd entries below carry the MIDI reference names.
    ASSERT_EQ(paths.size(), 6u);
    // The Windows interface class for audio devices, KSCATEGORY_AUDIO; both interfaces of a device
    // are listed under it.
    const char* kAudioClass = "#{6994ad04-93ef-11d0-a3cc-00a0c9223196}\\";
    for (const std::string& path : paths) {
        EXPECT_NE(path.find(kAudioClass), std::string::npos) << path;
        // Strictly less, which leaves room for the terminating zero in a buffer of kDevicePathMax.
        EXPECT_LT(path.size(), static_cast<std::size_t>(kDevicePathMax));
    }
    // rfind with position 0 can only match at the start, so this is a prefix test.
    EXPECT_EQ(paths[0].rfind("\\\\?\\usb#vid_7d61&pid_7ac7#", 0), 0u);
    EXPECT_TRUE(paths[1].ends_with("\\bsusbmidi1"));
    EXPECT_EQ(paths[3].rfind("\\\\?\\pci#ven_10ee&dev_7ac5&subsys_0000", 0), 0u);
    EXPECT_TRUE(paths[3].ends_with("\\zntxmidi1"));
    EXPECT_EQ(paths[5].rfind("\\\\?\\usb#vid_7d61&pid_7ac1#", 0), 0u);
    EXPECT_TRUE(paths[5].ends_with("\\lumbxmidi1"));
}

TEST_F(SimTransportTest, PathsFollowEachFamilysPrefixAndReferenceName) {
    struct Case {
        int type;
        int variant;
        Family family;
        const char* prefix;
        const char* referenceName;
    };
    // Type and variant together choose the family, not the type alone: type 4 is USB 2 as variant
    // 0 and FireWire as variant 1, and type 8 changes from PCIe to USB 3.
    const Case cases[] = {
        {1, 1, Family::kFireWire, "\\\\?\\1394#CE2&1#000ce200", "\\bsmidi1"},
        {2, 1, Family::kFireWire, "\\\\?\\1394#CE2&2#000ce201", "\\bsmidi1"},
        {4, 0, Family::kUsb2, "\\\\?\\usb#vid_7d61&pid_7ac8#", "\\bsusbmidi1"},
        {4, 1, Family::kFireWire, "\\\\?\\1394#korvan!&brisanta_qx#000ce202", "\\bsmidi1"},
        {6, 1, Family::kFireWire, "\\\\?\\1394#korvan!&brisanta_qrx#000ce203", "\\bsmidi1"},
        {10, 0, Family::kUsb2, "\\\\?\\usb#vid_7d61&pid_7acd#", "\\bsusbmidi1"},
        {10, 1, Family::kFireWire, "\\\\?\\1394#korvan!&brisanta_612#000ce204", "\\bsmidi1"},
        {7, 0, Family::kPcieMadi, "\\\\?\\pci#ven_6c4f&dev_7ac7&subsys_0000", "\\zmvxmidi1"},
        {8, 0, Family::kPcieMadi, "\\\\?\\pci#ven_6c4f&dev_7ac7&subsys_0000", "\\zmvxmidi1"},
        {8, 1, Family::kUsb3, "\\\\?\\usb#vid_7d61&pid_7aca#", "\\lumbxmidi1"},
        {9, 0, Family::kUsb3, "\\\\?\\usb#vid_7d61&pid_7acc#", "\\lumbxmidi1"},
        {11, 0, Family::kPci, "\\\\?\\pci#ven_10ee&dev_7ac5&subsys_0000", "\\zntxmidi1"},
        {26, 1, Family::kPci, "\\\\?\\pci#ven_10ee&dev_7ac6&subsys_0000", "\\zntxmidi1"},
        {28, 0, Family::kThunderbolt, "\\\\?\\pci#ven_6c4f&dev_0001&subsys_", "\\bsqxmidi1"},
        {29, 0, Family::kUsb3, "\\\\?\\usb#vid_7d61&pid_7ac3#", "\\lumbxmidi1"},
        {30, 0, Family::kUsb3, "\\\\?\\usb#vid_7d61&pid_7af1&mi_00", "\\lumbxmidi1"},
    };
    for (const Case& c : cases) {
        const CSimDevice* device = transport_.AddDevice(c.type, c.variant);
        ASSERT_NE(device, nullptr) << c.type;
        EXPECT_EQ(device->GetFamily(), c.family) << c.type;
        const std::string path = device->MidiInterfacePath();
        EXPECT_EQ(path.rfind(c.prefix, 0), 0u) << path;
        EXPECT_TRUE(path.ends_with(c.referenceName)) << path;
        // Interface 0 is the audio one. It must not end in the MIDI reference name, since that
        // ending tells the two interfaces of a device apart.
        EXPECT_FALSE(std::string(device->InterfacePath(0)).ends_with(c.referenceName)) << path;
    }
}

// Devices are opened by path, so two units of the same type and variant would be indistinguishable
// if their paths were equal. The comparison is of the text, not of the pointers.
TEST_F(SimTransportTest, DevicesOfOneKindGetDistinctPaths) {
    const CSimDevice* first = transport_.AddDevice(1, 1);
    const CSimDevice* second = transport_.AddDevice(1, 1);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_STRNE(first->MidiInterfacePath(), second->MidiInterfacePath());
}

// Valid types run from 1 to 30. A refusal gives null and adds nothing: after the extra device the
// count is still kMaxDevices, and the walk still lists kInterfaceCount paths for each.
TEST_F(SimTransportTest, UnknownTypesAndTooManyDevicesAreRefused) {
    EXPECT_EQ(transport_.AddDevice(0, 0), nullptr);
    EXPECT_EQ(transport_.AddDevice(31, 0), nullptr);
    EXPECT_EQ(transport_.AddDevice(-5, 1), nullptr);
    for (int i = 0; i < CSimTransport::kMaxDevices; ++i) {
        ASSERT_NE(transport_.AddDevice(5, 0), nullptr);
    }
    EXPECT_EQ(transport_.AddDevice(5, 0), nullptr);
    EXPECT_EQ(transport_.DeviceCount(), CSimTransport::kMaxDevices);
    EXPECT_EQ(Enumerate(transport_).size(),
              static_cast<std::size_t>(CSimTransport::kMaxDevices * CSimDevice::kInterfaceCount));
}

TEST_F(SimTransportTest, UnpluggedDeviceVanishesAndFailsRequestsOnOpenHandles) {
    CSimDevice* device = AddEchoDevice(9, 0);
    ASSERT_NE(device, nullptr);
    // Opened before the unplugging on purpose: the handle outlives the device's presence, and its
    // requests must fail from then on.
    CTransportDevice open(device->MidiInterfacePath());
    ASSERT_TRUE(open.IsOpen());
    std::uint8_t reply[8];
    EXPECT_EQ(open.IoControl(CEchoDriver::kEcho, nullptr, 0, reply, sizeof(reply), nullptr), 1);

    // Only the presence changes. The device object, its driver and its path remain, so the pointer
    // stays usable while the device is away.
    device->SetPresent(false);
    EXPECT_TRUE(Enumerate(transport_).empty());
    EXPECT_EQ(open.IoControl(CEchoDriver::kEcho, nullptr, 0, reply, sizeof(reply), nullptr), 0);
    EXPECT_FALSE(CTransportDevice(device->MidiInterfacePath()).IsOpen());

    device->SetPresent(true);  // plugged back in: same path, answers again
    EXPECT_EQ(Enumerate(transport_).size(), 2u);
    EXPECT_EQ(DeviceRequest(device->MidiInterfacePath(), CEchoDriver::kEcho, nullptr, 0, reply,
                            sizeof(reply), nullptr),
              1);
}

TEST_F(SimTransportTest, OpenMatchesWholePathsWithoutCaseAndHandlesAreReleased) {
    CSimDevice* device = AddEchoDevice(5, 0);
    ASSERT_NE(device, nullptr);
    std::string upper = device->MidiInterfacePath();
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(CTransportDevice(upper.c_str()).IsOpen());
    // The first 20 characters are a true prefix of the path; a match on the beginning alone would
    // wrongly open the device.
    const std::string cut = std::string(device->MidiInterfacePath()).substr(0, 20);
    EXPECT_FALSE(CTransportDevice(cut.c_str()).IsOpen());
    EXPECT_FALSE(CTransportDevice(nullptr).IsOpen());
    EXPECT_FALSE(CTransportDevice("").IsOpen());

    // Opening and closing far more often than there are handle slots never runs out.
    for (int i = 0; i < 3 * CSimTransport::kMaxOpenHandles; ++i) {
        // The temporary closes its handle at the end of the statement. If closing did not free the
        // slot, the loop would fail after kMaxOpenHandles turns.
        ASSERT_TRUE(CTransportDevice(device->MidiInterfacePath()).IsOpen()) << i;
    }
    // Stale and foreign handles fail quietly.
    std::uint8_t reply[8];
    EXPECT_EQ(transport_.IoControl(12345, CEchoDriver::kEcho, nullptr, 0, reply, 8, nullptr), 0);
    EXPECT_EQ(
        transport_.IoControl(kNoTransportHandle, CEchoDriver::kEcho, nullptr, 0, reply, 8, nullptr),
        0);
    // Close reports nothing, so this checks only that an unknown handle does no harm.
    transport_.Close(12345);
}

TEST_F(SimTransportTest, DriverlessDeviceListsButDoesNotAnswer) {
    CSimDevice* device = transport_.AddDevice(28, 0);
    ASSERT_NE(device, nullptr);
    // Takes away whatever driver the device has. Listing depends on presence, not on a driver, so
    // both interfaces still appear while requests return 0.
    device->SetDriver(nullptr);
    EXPECT_EQ(Enumerate(transport_).size(), 2u);
    std::uint8_t reply[8];
    EXPECT_EQ(DeviceRequest(device->MidiInterfacePath(), CEchoDriver::kEcho, nullptr, 0, reply,
                            sizeof(reply), nullptr),
              0);
}

TEST_F(SimTransportTest, EnumerationStopsWhenTheVisitorSaysSoOrADetailFails) {
    for (int type : {5, 3, 27})
        ASSERT_NE(transport_.AddDevice(type, 0), nullptr);
    int seen = 0;
    // The result counts the visited interfaces, including the one at which the visitor said stop:
    // it answers true, true, false, and the walk returns 3 of the 6.
    EXPECT_EQ(transport_.EnumerateAudioInterfaces([&](const char*) { return ++seen < 3; }), 3);
    EXPECT_EQ(seen, 3);
    // The position counts interfaces from 0, not devices: failing at 4 still lists entries 0 to 3,
    // the first two devices. A failure ends the walk rather than skipping one entry, and -1
    // switches it off.
    transport_.FailEnumerationAt(4);
    EXPECT_EQ(Enumerate(transport_).size(), 4u);
    transport_.FailEnumerationAt(0);
    EXPECT_TRUE(Enumerate(transport_).empty());
    transport_.FailEnumerationAt(-1);
    EXPECT_EQ(Enumerate(transport_).size(), 6u);
}

TEST_F(SimTransportTest, UserValuesAreReadOnlyAsFourByteValues) {
    const char* kKey = "Software\\Korvan\\zntxsettings";
    transport_.SetUserDword(kKey, "BUS_3&DEV_0", 5);
    // Its first four bytes would read as 1 on a little-endian machine, so a reader that cut the
    // value short would seem to succeed. The size must be exactly four.
    const std::uint8_t wide[8] = {1, 0, 0, 0, 0, 0, 0, 0};
    transport_.SetUserValue(kKey, "Wide", wide, sizeof(wide));
    std::uint32_t value = 77;
    // Key and value names match without regard to case, as they do in the Windows registry.
    EXPECT_EQ(transport_.ReadUserDword("software\\korvan\\ZNTXSETTINGS", "bus_3&dev_0", &value), 1);
    EXPECT_EQ(value, 5u);
    value = 77;
    EXPECT_EQ(transport_.ReadUserDword(kKey, "Wide", &value), 0);
    EXPECT_EQ(transport_.ReadUserDword(kKey, "Missing", &value), 0);
    EXPECT_EQ(transport_.ReadUserDword("Software\\Other", "BUS_3&DEV_0", &value), 0);
    // None of the three refused reads may touch the caller's variable, so a default placed there
    // beforehand survives.
    EXPECT_EQ(value, 77u);
}

// Sleeps add up in a counter, 1000 + 500 here, so code with long waits can be tested without
// delay.
TEST_F(SimTransportTest, SleepIsCountedNotWaited) {
    DeviceTransport().Sleep(1000);
    DeviceTransport().Sleep(500);
    EXPECT_EQ(transport_.TotalSleepMs(), 1500u);
}

TEST(NullTransport, WithoutAChoiceThereAreNoDevices) {
    // With null set, DeviceTransport() still returns a usable object, one that lists nothing,
    // opens nothing and holds no values; callers need no null check.
    SetDeviceTransport(nullptr);
    int visited = 0;
    EXPECT_EQ(DeviceTransport().EnumerateAudioInterfaces([&](const char*) { return ++visited; }),
              0);
    EXPECT_EQ(visited, 0);
    EXPECT_FALSE(CTransportDevice("\\\\?\\usb#vid_7d61&pid_7ac7#x").IsOpen());
    std::uint32_t value = 0;
    EXPECT_EQ(DeviceTransport().ReadUserDword("Software", "x", &value), 0);
}

}  // namespace
}  // namespace sv::sim
