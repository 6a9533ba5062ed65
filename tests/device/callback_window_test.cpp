/*
 * Drives callback windows by handing messages straight to the dispatcher with a window's handle,
 * so no message loop takes part. Each test creates windows for ring owners at a family's table
 * index, sends a message and reads back what reached the owner's monitor ring or a global. The
 * dispatcher finds the owner through the handle, which is why the tests vary who holds a table
 * entry. The restart flag and the recorded device change are globals shared between tests.
 */
#include "device/callback_window.h"

#include <gtest/gtest.h>

#include "device/card_io.h"

namespace sv {
namespace {

class CRingOwner : public CCardIO {
public:
    CRingOwner() { deviceType_ = 5; }
    int ReadMonitorQueue(int* out, int* count) override {
        return SharedReadMonitorQueue(out, count);
    }
    // Takes what is queued, so a second call without a new message gives 0. One direct-monitoring
    // message counts as two ints, its wParam and its lParam.
    int Drained() {
        int out[CMonitorRing::kInts];
        int count = 0;
        return ReadMonitorQueue(out, &count) ? count : 0;
    }
};

std::intptr_t Send(const CCallbackWindow& window, unsigned message, std::uintptr_t wParam,
                   std::intptr_t lParam, bool* handled = nullptr) {
    // Starts at -1 so that a result of 0 can only have been written by the dispatcher.
    std::intptr_t result = -1;
    const bool own = DispatchCallbackMessage(window.Handle(), message, wParam, lParam, &result);
    if (handled != nullptr) *handled = own;
    return result;
}

TEST(CallbackWindow, ClassNamesOfEachFamily) {
    struct Case {
        CallbackFamily family;
        int number;
        const char* name;
        int tableSize;
    };
    const Case cases[] = {
        {CallbackFamily::kPK, 2, "Brisanta USB Mixer Class 2", 3},
        {CallbackFamily::kQX, 1, "Brisanta USB Mixer Class 1", 3},
        {CallbackFamily::kLmktUsb3, 3, "Brisanta Mixer Class 3", 3},
        {CallbackFamily::kBris, 1, "Brisanta FireWire Mixer Class 1", 3},
        {CallbackFamily::kZNTXmvx, 6, "Brisanta PCIe Mixer Class 6", 6},
        {CallbackFamily::kQXpTb, 1, "Brisanta Thunderbolt Mixer Class 1", 6},
        {CallbackFamily::kZNTX, 4, "Ostrand DSP Mixer Class 4", 6},
    };
    for (const Case& c : cases) {
        char name[kCallbackClassNameMax];
        ASSERT_EQ(FormatCallbackClassName(c.family, c.number, name, sizeof(name)), 1);
        EXPECT_STREQ(name, c.name);
        EXPECT_EQ(CallbackTableSize(c.family), c.tableSize);
    }
}

TEST(CallbackWindow, DirectMonitoringReachesTheOwnerOfTheWindow) {
    CRingOwner first, second;
    CCallbackWindow a, b;
    ASSERT_EQ(a.Create(CallbackFamily::kPK, 0, 1, &first), 1);
    // The index 1 picks the table entry, while the number 2 ends up in the class name.
    ASSERT_EQ(b.Create(CallbackFamily::kPK, 1, 2, &second), 1);
    EXPECT_STREQ(b.ClassName(), "Brisanta USB Mixer Class 2");
    bool handled = false;
    EXPECT_EQ(Send(b, WM_DIRECT_MONITOR, 0x20000000, 0x0203, &handled), 0);
    EXPECT_TRUE(handled);
    EXPECT_EQ(first.Drained(), 0);
    EXPECT_EQ(second.Drained(), 2);
    // A second window for the same object is not made.
    EXPECT_EQ(a.Create(CallbackFamily::kPK, 2, 3, &first), 0);
}

TEST(CallbackWindow, NoEntryOutsideTheTableAndNoneClearedForAnotherOwner) {
    CRingOwner owner;
    CCallbackWindow outside;
    // The family's table has three entries, so 0 to 2 are valid and 3 is the first index refused.
    EXPECT_EQ(outside.Create(CallbackFamily::kPK, 3, 4, &owner), 0);
    EXPECT_EQ(outside.Create(CallbackFamily::kPK, -1, 4, &owner), 0);
    EXPECT_FALSE(outside.Exists());

    CCallbackWindow window;
    {
        // An older object of the same index goes after the new one took the entry: the entry
        // stays the new one's.
        CRingOwner older;
        CCallbackWindow olderWindow;
        ASSERT_EQ(olderWindow.Create(CallbackFamily::kQR, 0, 1, &older), 1);
        // Both windows use index 0. The older one is destroyed at the end of this scope and must
        // leave the entry alone, or the message below would find no owner.
        ASSERT_EQ(window.Create(CallbackFamily::kQR, 0, 1, &owner), 1);
    }
    Send(window, WM_DIRECT_MONITOR, 1, 0);
    EXPECT_EQ(owner.Drained(), 2);

    // Kept because the handle is needed after the window has been destroyed.
    const std::uintptr_t gone = window.Handle();
    window.Destroy();
    std::intptr_t result = -1;
    // The message still counts as handled although it has no owner to go to.
    EXPECT_TRUE(DispatchCallbackMessage(gone, WM_DIRECT_MONITOR, 1, 0, &result));
    EXPECT_EQ(owner.Drained(), 0);  // dropped: no table holds the window any more
}

TEST(CallbackWindow, RestartRequestsOnlyWhereTheFamilyTakesThem) {
    CRingOwner owner;
    CCallbackWindow card, usb;
    // Index 5 is the last entry of this family's table of six.
    ASSERT_EQ(card.Create(CallbackFamily::kZNTX, 5, 6, &owner), 1);
    ASSERT_EQ(usb.Create(CallbackFamily::kBS612, 2, 3, &owner), 1);
    g_RestartRequested = 0;
    bool handled = false;
    Send(usb, WM_RESTART_REQUEST, 0, 0, &handled);
    EXPECT_FALSE(handled);
    EXPECT_EQ(g_RestartRequested, 0);
    Send(card, WM_RESTART_REQUEST, 0, 0, &handled);
    EXPECT_TRUE(handled);
    EXPECT_EQ(g_RestartRequested, 1);
    g_RestartRequested = 0;
}

// The start value -1 differs from both values the handler can be given here, 0 and 1.
int g_lastRemoveFailed = -1;
void RecordDeviceChange(CCardIO*, int removeFailed) {
    g_lastRemoveFailed = removeFailed;
}

TEST(CallbackWindow, DeviceChangeGoesToTheFamilysHandler) {
    CRingOwner owner;
    CCallbackWindow watched, plain;
    ASSERT_EQ(watched.Create(CallbackFamily::kPK, 2, 9, &owner, RecordDeviceChange), 1);
    ASSERT_EQ(plain.Create(CallbackFamily::kQRX, 0, 8, &owner), 1);
    bool handled = false;
    EXPECT_EQ(Send(watched, kWmDeviceChange, kDbtDeviceQueryRemove, 0, &handled), 1);
    EXPECT_EQ(g_lastRemoveFailed, 0);
    Send(watched, kWmDeviceChange, kDbtDeviceQueryRemoveFailed, 0);
    EXPECT_EQ(g_lastRemoveFailed, 1);
    // Created without a handler, this window reports the same message as not handled.
    Send(plain, kWmDeviceChange, kDbtDeviceQueryRemove, 0, &handled);
    EXPECT_FALSE(handled);
}

}  // namespace
}  // namespace sv
