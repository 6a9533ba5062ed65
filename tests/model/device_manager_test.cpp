// The device manager over simulated devices: what a scan finds, in which slots and under which
// names, what it keeps when a device goes and comes back, when it asks for a restart, and the
// device states it saves and finds again on the next run.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/text.h"
#include "device/callback_window.h"
#include "doc_text.h"
#include "model/device_manager.h"
#include "model/settings_file.h"
#include "model/user_messages.h"
#include "model/xml_settings_doc.h"
#include "model_fixture.h"
#include "remote/osc_remote.h"
#include "simdev/sim_transport.h"
#include "simdev/usb2_driver.h"

namespace model_test {
namespace {

namespace fs = std::filesystem;

class DeviceManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        sv::SetDeviceTransport(&transport_);
        sv::g_RestartRequested = 0;
        std::error_code ec;
        // One folder per test: CTest runs the tests of this program side by side.
        const char* test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        folder_ = fs::temp_directory_path(ec) / (std::string("sv-device-manager-") + test);
        fs::remove_all(folder_, ec);
        ASSERT_TRUE(fs::create_directories(folder_, ec));
        ASSERT_EQ(1, sv::CopyText(g_SettingsFolder, folder_.string().c_str()));
        manager_ = std::make_unique<sv::CDeviceManager>();
    }
    void TearDown() override {
        manager_.reset();  // the models stop their ticks before the transport goes
        sv::SetDeviceTransport(nullptr);
        sv::g_RestartRequested = 0;
        g_SettingsFolder[0] = '\0';
        std::error_code ec;
        fs::remove_all(folder_, ec);
    }

    std::vector<std::string> Names() const {
        std::vector<std::string> names;
        char name[kDeviceNameMax];
        for (int n = 0; manager_->GetDeviceName(name, n) != 0; ++n)
            names.emplace_back(name);
        return names;
    }
    std::string DisplayName(const char* name) const {
        char out[kDeviceNameMax] = "";
        return manager_->GetDisplayName(name, out) != 0 ? out : "(none)";
    }

    sv::sim::CSimTransport transport_;
    fs::path folder_;
    std::unique_ptr<sv::CDeviceManager> manager_;
};

struct ScanCase {
    std::vector<int> types;  // plugged in this order
    std::vector<std::string> names;
    std::vector<int> modelTypes;
    std::vector<std::string> displayNames;
};

// Slots fill in the families' probe order (QX, QR, Pocketra, QRX, 612), not in plug order.
TEST_F(DeviceManagerTest, ScansFindOrderAndNameTheDevices) {
    const ScanCase cases[] = {
        {{5}, {"Pocketra (1)"}, {5}, {"Pocketra"}},
        {{5, 3}, {"Brisanta QR (1)", "Pocketra (1)"}, {3, 5}, {"Brisanta QR", "Pocketra"}},
        {{10, 5, 4},
         {"Brisanta QX (1)", "Pocketra (1)", "Brisanta 612 (1)"},
         {4, 5, 10},
         {"Brisanta QX", "Pocketra", "Brisanta 612"}},
        {{5, 6, 5},
         {"Pocketra (1)", "Pocketra (2)", "Brisanta QRX (1)"},
         {5, 5, 6},
         {"Pocketra (1)", "Pocketra (2)", "Brisanta QRX"}},
    };
    for (const ScanCase& c : cases) {
        SCOPED_TRACE(c.names.front());
        // Every case starts from an empty world and a new manager.
        sv::sim::CSimTransport world;
        sv::SetDeviceTransport(&world);
        manager_ = std::make_unique<sv::CDeviceManager>();
        for (int type : c.types)
            ASSERT_NE(nullptr, world.AddDevice(type, 0));
        ASSERT_EQ(1, manager_->ScanDevices());
        EXPECT_EQ(c.names, Names());
        for (std::size_t i = 0; i < c.names.size(); ++i) {
            const sv::DeviceSlot& s = manager_->Slot(static_cast<int>(i));
            ASSERT_NE(nullptr, s.device);
            EXPECT_EQ(c.modelTypes[i], s.device->GetDeviceType());
            EXPECT_EQ(1, s.connected);
            EXPECT_EQ(1, s.pending);
            EXPECT_EQ(c.displayNames[i], DisplayName(s.name));
        }
        EXPECT_EQ(0, sv::g_RestartRequested);
        manager_.reset();
    }
}

TEST_F(DeviceManagerTest, NoDeviceScansToNothing) {
    EXPECT_EQ(0, manager_->ScanDevices());
    char name[kDeviceNameMax];
    EXPECT_EQ(0, manager_->GetDeviceName(name, 0));
    CDevSettings* model = nullptr;
    EXPECT_EQ(0, manager_->FindDevice("Pocketra (1)", &model));
    EXPECT_EQ(nullptr, model);
}

TEST_F(DeviceManagerTest, AnUnpluggedDeviceKeepsItsSlotAndModel) {
    transport_.AddDevice(3, 0);
    sv::sim::CSimDevice* pocketra = transport_.AddDevice(5, 0);
    ASSERT_EQ(1, manager_->ScanDevices());
    CDevSettings* model = manager_->Slot(1).device.get();

    pocketra->SetPresent(false);
    ASSERT_EQ(1, manager_->ScanDevices());
    EXPECT_EQ(0, manager_->Slot(1).connected);
    CDevSettings* found = nullptr;
    EXPECT_EQ(0, manager_->FindDevice("Pocketra (1)", &found));
    EXPECT_EQ(model, found);

    pocketra->SetPresent(true);
    ASSERT_EQ(1, manager_->ScanDevices());
    EXPECT_EQ(model, manager_->Slot(1).device.get());
    EXPECT_EQ(1, manager_->Slot(1).connected);
    EXPECT_EQ(1, manager_->FindDevice("Pocketra (1)", &found));
    EXPECT_EQ((std::vector<std::string>{"Brisanta QR (1)", "Pocketra (1)"}), Names());
}

TEST_F(DeviceManagerTest, ASecondDeviceOfAFamilyRequestsARestartTheFirstDoesNot) {
    transport_.AddDevice(5, 0);
    ASSERT_EQ(1, manager_->ScanDevices());
    EXPECT_EQ(0, sv::g_RestartRequested);
    EXPECT_EQ(1, manager_->FamilyCount(2));
    EXPECT_EQ(0u, transport_.TotalSleepMs());

    transport_.AddDevice(5, 0);
    ASSERT_EQ(1, manager_->ScanDevices());
    EXPECT_EQ(1, sv::g_RestartRequested);
    EXPECT_EQ(2, manager_->FamilyCount(2));
    EXPECT_EQ(1000u, transport_.TotalSleepMs());  // the drivers get a second to settle
}

TEST_F(DeviceManagerTest, StatesSavedOnDemandComeBackOnTheNextRun) {
    transport_.AddDevice(5, 0);
    ASSERT_EQ(1, manager_->ScanDevices());
    ParamAddress mute = Chan(SECTION_INPUT, 1, CP_CHAN_MUTE);
    CDevSettings* model = manager_->Slot(0).device.get();
    ASSERT_EQ(1, model->SetParamByAddress(&mute, 1.0f, CLIENT_ID_NONE, 0));
    EXPECT_EQ(1, manager_->AnyDeviceChanged(1));
    EXPECT_EQ(0, manager_->AnyDeviceChanged(0));

    ASSERT_EQ(1, manager_->SaveDeviceStates(nullptr));
    EXPECT_TRUE(fs::exists(folder_ / "last.Pocketra1.xml"));

    // The next run: a new manager finds the device and its model loads the saved state.
    manager_ = std::make_unique<sv::CDeviceManager>();
    ASSERT_EQ(1, manager_->ScanDevices());
    float value = 0.0f;
    ASSERT_EQ(1, manager_->Slot(0).device->GetParam(&mute, &value, CLIENT_ID_NONE));
    EXPECT_EQ(1.0f, value);
}

// A state file is replaced whole: when the new one cannot be written the device keeps the state
// file it had, and the user is told which file it was.
TEST_F(DeviceManagerTest, AStateFileThatCannotBeSavedKeepsThePreviousOneAndIsReported) {
    transport_.AddDevice(5, 0);
    transport_.AddDevice(3, 0);
    ASSERT_EQ(1, manager_->ScanDevices());
    ASSERT_EQ(1, manager_->SaveDeviceStates(nullptr));
    const fs::path file = folder_ / "last.Pocketra1.xml";
    const auto contents = [](const fs::path& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    };
    const std::string previous = contents(file);
    UserMessage message;
    while (TakeUserMessage(&message) != 0) {
    }

    CSettingsFile::SimulateFullDiskAfter(100);
    EXPECT_EQ(0, manager_->SaveDeviceStates(nullptr));
    CSettingsFile::SimulateFullDiskAfter(-1);
    EXPECT_EQ(previous, contents(file));
    EXPECT_FALSE(fs::exists(folder_ / "last.Pocketra1.xml.tmp"));
    // Each device whose file failed is named once.
    std::string texts;
    while (TakeUserMessage(&message) != 0)
        texts += std::string(message.text) + "|";
    EXPECT_NE(std::string::npos, texts.find("last.BrisantaQR1.xml")) << texts;
    EXPECT_NE(std::string::npos, texts.find("last.Pocketra1.xml")) << texts;
    EXPECT_NE(std::string::npos, texts.find(folder_.string())) << texts;
}

// The whole road of a program key: the assignment saved with the device state, loaded by the
// next run's model, and a key press on the device reaching the mixer on the model's own tick.
TEST_F(DeviceManagerTest, APocketraProKeyRunsTheProgramKeyFunctionItsStateAssigns) {
    sv::sim::CSimDevice* device = transport_.AddDevice(27, 0);
    ASSERT_NE(nullptr, device);
    ASSERT_EQ(1, manager_->ScanDevices());
    {
        CProgramKeys& keys = manager_->Slot(0).device->GetProgramKeys();
        char name[100] = {};
        for (int i = 0; i < keys.GetAvailableCount(); ++i) {
            if (keys.GetFunctionName(i, name, sizeof(name)) == 1 &&
                std::string(name) == "Mute Group 3")
                keys.SetKeyFunction(1, i);
        }
        ASSERT_EQ(5, keys.GetKeyFunctionId(1));
    }
    ASSERT_EQ(1, manager_->SaveDeviceStates(nullptr));

    manager_ = std::make_unique<sv::CDeviceManager>();
    ASSERT_EQ(1, manager_->ScanDevices());
    CDevSettings* model = manager_->Slot(0).device.get();
    ASSERT_EQ(27, model->GetDeviceType());
    ASSERT_EQ(5, model->GetProgramKeys().GetKeyFunctionId(1));
    auto* driver = static_cast<sv::sim::CSimUsb2Driver*>(device->Driver());
    const auto waitFor = [](auto condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    };
    // The panel's idle word, seen for a few ticks, then key 1 held.
    driver->PressKey(0x80);
    const std::size_t seen = device->RequestCount();
    ASSERT_TRUE(waitFor([&] { return device->RequestCount() > seen + 40; }));
    EXPECT_EQ(0.0f, model->GetGlobal(GP_MUTE_GROUP_1 + 2));
    driver->PressKey(0x2000080);
    EXPECT_TRUE(waitFor([&] { return model->GetGlobal(GP_MUTE_GROUP_1 + 2) == 1.0f; }));
    // Its LED follows on the panel.
    EXPECT_TRUE(waitFor([&] { return (driver->ControlRequest() & 0x4000u) != 0; }));
}

TEST_F(DeviceManagerTest, PendingDevicesAreHandedOutOnce) {
    transport_.AddDevice(3, 0);
    transport_.AddDevice(5, 0);
    ASSERT_EQ(1, manager_->ScanDevices());
    char name[kDeviceNameMax] = "";
    EXPECT_EQ(manager_->Slot(0).device->GetXmlDoc(), manager_->TakePendingDevice(name));
    EXPECT_STREQ("Brisanta QR (1)", name);
    EXPECT_NE(nullptr, manager_->TakePendingDevice(name));
    EXPECT_STREQ("Pocketra (1)", name);
    EXPECT_EQ(nullptr, manager_->TakePendingDevice(name));
    // A rescan of known devices makes nothing pending again.
    ASSERT_EQ(1, manager_->ScanDevices());
    EXPECT_EQ(nullptr, manager_->TakePendingDevice(name));
}

// A workspace saved while the Brisanta QR was unplugged (or whose QR root lost its items) holds
// no state for it: loading it onto a QR with an OSC remote set up must leave the QR as it was,
// not read the nothing as an old document that resets remotes, switches and room tables.
class NoDatagrams : public COscSendSink {
public:
    void OnDatagram(const std::uint8_t*, int) override {}
};

struct UntouchedCase {
    const char* what;
    std::vector<const char*> windowDevices;
    bool emptyQrRoot;  // a QR root whose groups hold no item
};

TEST_F(DeviceManagerTest, ADeviceTheWorkspaceHoldsNoStateForKeepsItsOwn) {
    const UntouchedCase cases[] = {
        {"named, no root", {"Brisanta QR (1)", "Pocketra (1)"}, false},
        {"not named, no root", {"Pocketra (1)"}, false},
        {"named, root without items", {"Brisanta QR (1)", "Pocketra (1)"}, true},
    };
    for (const UntouchedCase& c : cases) {
        SCOPED_TRACE(c.what);
        sv::sim::CSimTransport world;
        sv::SetDeviceTransport(&world);
        manager_ = std::make_unique<sv::CDeviceManager>();
        world.AddDevice(3, 0);
        world.AddDevice(5, 0);
        ASSERT_EQ(1, manager_->ScanDevices());
        CDevSettings* qr = manager_->Slot(0).device.get();
        ASSERT_EQ(3, qr->GetDeviceType());
        NoDatagrams sink;
        for (int k = 0; k < kRemoteSlots; ++k)
            qr->OscRemoteSlot(k)->Connection().SetSendSink(&sink);

        OscRemoteSettings osc{};
        ASSERT_EQ(1, qr->GetOscRemoteSettings(1, &osc));
        osc.InUse = 1;
        osc.OwnPort = 47311;
        osc.RemotePort = 47411;
        ASSERT_EQ(1, sv::CopyText(osc.Host, "192.168.7.20"));
        ASSERT_EQ(1, qr->SetOscRemoteSettings(1, osc));
        qr->SetRemoteEnabled(kRemoteIndexAllOsc, 1);
        ASSERT_EQ(1, qr->IsOscEnabled());
        ParamAddress room = Global(GP_ROOM_SCALE);
        ASSERT_EQ(1, qr->SetParamByAddress(&room, 2.7f, CLIENT_ID_NONE, 0));
        CXmlSettingsDoc before;
        ASSERT_EQ(1, qr->SaveXml(&before, 1, 0));

        // The workspace: its windows, the Pocketra's state with input 2 muted, and maybe a QR
        // root with nothing in it.
        const std::string path = (folder_ / "unplugged.svws").string();
        {
            CSettingsFile file;
            ASSERT_EQ(1, file.CreateReplacing(path.c_str()));
            CXmlSettingsDoc windows;
            windows.SetInt("Workspace", "Windows", "NumOfWins", 1);
            for (std::size_t j = 0; j < c.windowDevices.size(); ++j) {
                const std::string group = "Cache" + std::to_string(j);
                windows.SetString("Frame0", group.c_str(), "DeviceName", c.windowDevices[j]);
            }
            ASSERT_EQ(1, windows.WriteRootDocument(file, "Windows"));
            TestModel other;
            ASSERT_EQ(1, other.Init("Pocketra (1)", 5, 1, 0));
            ParamAddress mute = Chan(SECTION_INPUT, 2, CP_CHAN_MUTE);
            ASSERT_EQ(1, other.SetParamByAddress(&mute, 1.0f, CLIENT_ID_NONE, 0));
            CXmlSettingsDoc state;
            ASSERT_EQ(1, other.SaveXml(&state, 1, 0));
            ASSERT_EQ(1, state.WriteRootDocument(file, "Pocketra1"));
            if (c.emptyQrRoot) {
                const std::string empty =
                    "<BrisantaQR1>\n\t<BrisantaQR1>\n\t\t<General>\n"
                    "\t\t</General>\n\t</BrisantaQR1>\n</BrisantaQR1>\n";
                ASSERT_EQ(1, file.Write(empty.data(), static_cast<int>(empty.size())));
            }
            ASSERT_EQ(1, file.Commit());
        }
        CSettingsFile file;
        ASSERT_EQ(1, file.OpenRead(path.c_str()));
        ASSERT_EQ(1, manager_->LoadWorkspaceDevices(file));

        // The Pocketra got its state; the QR kept every remote record, its switches and rooms.
        ParamAddress mute = Chan(SECTION_INPUT, 2, CP_CHAN_MUTE);
        float value = 0.0f;
        ASSERT_EQ(1, manager_->Slot(1).device->GetParam(&mute, &value, CLIENT_ID_NONE));
        EXPECT_EQ(1.0f, value);
        EXPECT_EQ(1, qr->IsOscEnabled());
        OscRemoteSettings after{};
        ASSERT_EQ(1, qr->GetOscRemoteSettings(1, &after));
        EXPECT_EQ(1, after.InUse);
        EXPECT_EQ(47311, after.OwnPort);
        EXPECT_EQ(47411, after.RemotePort);
        EXPECT_STREQ("192.168.7.20", after.Host);
        EXPECT_FLOAT_EQ(2.7f, qr->GetRoomTable(0, qr->GetGlobalInt(GP_ALGORITHM)));
        CXmlSettingsDoc now;
        ASSERT_EQ(1, qr->SaveXml(&now, 1, 0));
        EXPECT_TRUE(DocumentText(before) == DocumentText(now)) << "its saved state changed";
        qr->SetRemoteEnabled(kRemoteIndexAll, 0);
        manager_.reset();
    }
}

// A workspace written on a machine where the Pocketra was the second one: its windows name
// "Pocketra (2)". Here only "Pocketra (1)" is plugged in, so the workspace device maps onto it.
class WorkspaceTest : public DeviceManagerTest {
protected:
    // Writes a workspace whose windows show the named devices, with the state of an absent
    // Pocketra (2) whose input 2 is muted.
    std::string WriteWorkspace(const std::vector<const char*>& windowDevices) {
        const std::string path = (folder_ / "test.svw").string();
        CSettingsFile file;
        EXPECT_EQ(1, file.CreateReplacing(path.c_str()));
        CXmlSettingsDoc windows;
        windows.SetInt("Workspace", "Windows", "NumOfWins", 1);
        for (std::size_t j = 0; j < windowDevices.size(); ++j) {
            const std::string group = "Cache" + std::to_string(j);
            windows.SetString("Frame0", group.c_str(), "DeviceName", windowDevices[j]);
        }
        EXPECT_EQ(1, windows.WriteRootDocument(file, "Windows"));
        TestModel absent;
        EXPECT_EQ(1, absent.Init("Pocketra (2)", 5, 1, 0));
        ParamAddress mute = Chan(SECTION_INPUT, 2, CP_CHAN_MUTE);
        EXPECT_EQ(1, absent.SetParamByAddress(&mute, 1.0f, CLIENT_ID_NONE, 0));
        CXmlSettingsDoc state;
        EXPECT_EQ(1, absent.SaveXml(&state, 1, 0));
        EXPECT_EQ(1, state.WriteRootDocument(file, "Pocketra2"));
        EXPECT_EQ(1, file.Commit());
        return path;
    }
};

TEST_F(WorkspaceTest, AnAbsentDeviceOfTheSameTypeMapsOntoThePresentOne) {
    transport_.AddDevice(5, 0);
    ASSERT_EQ(1, manager_->ScanDevices());
    const std::string path = WriteWorkspace({"Pocketra (2)"});
    CSettingsFile file;
    ASSERT_EQ(1, file.OpenRead(path.c_str()));
    ASSERT_EQ(1, manager_->LoadWorkspaceDevices(file));

    EXPECT_STREQ("Pocketra (2)", manager_->Slot(0).mappedName);
    ParamAddress mute = Chan(SECTION_INPUT, 2, CP_CHAN_MUTE);
    float value = 0.0f;
    ASSERT_EQ(1, manager_->Slot(0).device->GetParam(&mute, &value, CLIENT_ID_NONE));
    EXPECT_EQ(1.0f, value);
    CDevSettings* model = nullptr;
    EXPECT_EQ(1, manager_->FindDevice("Pocketra (2)", &model));
    EXPECT_EQ(manager_->Slot(0).device.get(), model);
    char name[kDeviceNameMax] = "Pocketra (2)";
    EXPECT_EQ(1, manager_->MapWorkspaceName(name));
    EXPECT_STREQ("Pocketra (1)", name);
}

TEST_F(WorkspaceTest, AWorkspaceOfOtherDevicesLoadsNothingAndSaysSo) {
    transport_.AddDevice(5, 0);
    ASSERT_EQ(1, manager_->ScanDevices());
    const std::string path = WriteWorkspace({"Brisanta QX (1)"});
    UserMessage drained;
    while (TakeUserMessage(&drained) != 0) {
    }
    CSettingsFile file;
    ASSERT_EQ(1, file.OpenRead(path.c_str()));
    EXPECT_EQ(0, manager_->LoadWorkspaceDevices(file));
    UserMessage message;
    ASSERT_EQ(1, TakeUserMessage(&message));
    EXPECT_STREQ("Sonvista FX Workspace Load", message.caption);
    EXPECT_STREQ("", manager_->Slot(0).mappedName);
}

// The window count comes from the file: a huge one with no windows behind it must not keep the
// GUI thread looping over sections that cannot exist.
TEST_F(WorkspaceTest, AHugeWindowCountReturnsAtOnce) {
    transport_.AddDevice(5, 0);
    ASSERT_EQ(1, manager_->ScanDevices());
    const std::string path = (folder_ / "huge.svws").string();
    {
        CSettingsFile file;
        ASSERT_EQ(1, file.CreateReplacing(path.c_str()));
        CXmlSettingsDoc windows;
        windows.SetInt("Workspace", "Windows", "NumOfWins", 2147483647);
        ASSERT_EQ(1, windows.WriteRootDocument(file, "Windows"));
        ASSERT_EQ(1, file.Commit());
    }
    CSettingsFile file;
    ASSERT_EQ(1, file.OpenRead(path.c_str()));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, manager_->LoadWorkspaceDevices(file));  // no window names a device
    // A generous bound for slow trees: the unbounded loop takes minutes even optimised.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}

}  // namespace
}  // namespace model_test
