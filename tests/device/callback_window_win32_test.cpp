// The device objects of a Pocketra and a Brisanta QR with real callback windows: found through
// the transport, opened, polled, written, and reached by direct-monitoring messages that the
// system delivers.

#include <windows.h>

#include <gtest/gtest.h>

#include <vector>

#include "device/families/usb2/card_io_usb2.h"
#include "simdev/sim_transport.h"
#include "simdev/usb2_driver.h"

namespace sv {
namespace {

// FindWindowA as a device's ASIO driver calls it, narrowed to this process: the other test
// programs running beside this one open devices with the same class names.
HWND FindOwnWindow(const char* className) {
    struct Search {
        const char* className;
        HWND found;
    } search{className, nullptr};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto* s = reinterpret_cast<Search*>(parameter);
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            char name[128] = "";
            char title[32] = "";
            GetClassNameA(window, name, sizeof(name));
            GetWindowTextA(window, title, sizeof(title));
            if (process == GetCurrentProcessId() && lstrcmpA(name, s->className) == 0 &&
                lstrcmpA(title, "SVFXCallback") == 0) {
                s->found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

void PumpMessages() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
}

TEST(CallbackWindowWin32, PocketraAndQRRoundTripThroughRealWindows) {
    sim::CSimTransport transport;
    SetDeviceTransport(&transport);
    auto& pocketraDriver = *static_cast<sim::CSimUsb2Driver*>(transport.AddDevice(5, 0)->Driver());
    auto& qrDriver = *static_cast<sim::CSimUsb2Driver*>(transport.AddDevice(3, 0)->Driver());
    {
        CCardIOPK pocketra;
        CCardIOQR qr;
        ASSERT_EQ(pocketra.Open(0), 1);
        ASSERT_EQ(qr.Open(0), 1);

        // The windows an ASIO driver finds by class name: device numbers 0 and 1.
        const HWND pocketraWindow = FindOwnWindow("Brisanta USB Mixer Class 1");
        const HWND qrWindow = FindOwnWindow("Brisanta USB Mixer Class 2");
        ASSERT_NE(pocketraWindow, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(pocketraWindow),
                  pocketra.CallbackWindow().Handle());
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(qrWindow), qr.CallbackWindow().Handle());
        EXPECT_FALSE(IsWindowVisible(pocketraWindow));

        std::vector<LevelMeter> levels(static_cast<std::size_t>(kMeterRows * kMeterChannelsPerRow));
        pocketraDriver.SetLevel(0, 1, 0.25, 0.5, 0);
        EXPECT_EQ(pocketra.Poll(levels.data()), 1);
        EXPECT_NEAR(levels[1].peak, 0.5, 1e-6);
        EXPECT_EQ(qr.Poll(levels.data()), 1);

        EXPECT_EQ(pocketra.SetMatrixGain(1, 0, 0, 20000), 1);
        EXPECT_EQ(pocketraDriver.CrosspointGain(1).gain, 20000);
        qr.QueueCommand(0x00160021);
        qr.PeriodicIO();
        EXPECT_EQ(qrDriver.StatusWord(88), 0x21u);

        // Two requests from the driver before a tick come back in arrival order.
        ASSERT_TRUE(PostMessageA(pocketraWindow, WM_DIRECT_MONITOR, 0x20000000, 0x40000102));
        ASSERT_TRUE(PostMessageA(pocketraWindow, WM_DIRECT_MONITOR, 0, 0x00000203));
        int out[CMonitorRing::kInts];
        int count = 0;
        EXPECT_EQ(pocketra.ReadMonitorQueue(out, &count), 0);  // not delivered yet
        PumpMessages();
        ASSERT_EQ(pocketra.ReadMonitorQueue(out, &count), 1);
        ASSERT_EQ(count, 4);
        EXPECT_EQ(out[0], 0x20000000);
        EXPECT_EQ(out[1], 0x40000102);
        EXPECT_EQ(out[3], 0x203);
        EXPECT_EQ(pocketra.ReadMonitorQueue(out, &count), 0);
        EXPECT_EQ(qr.ReadMonitorQueue(out, &count), 0);

        // The USB windows leave restart requests to the system's default handling.
        g_RestartRequested = 0;
        SendMessageA(qrWindow, WM_RESTART_REQUEST, 0, 0);
        EXPECT_EQ(g_RestartRequested, 0);
    }
    // Closed devices take their windows with them.
    EXPECT_EQ(FindOwnWindow("Brisanta USB Mixer Class 1"), nullptr);
    SetDeviceTransport(nullptr);
}

}  // namespace
}  // namespace sv
