/*
 * Runs the real Windows transport without any of the hardware. A temporary file stands in for a
 * device that opens but rejects control requests, and values written under the current user's
 * registry key test the reads.
 */
#include "device/win32_transport.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <string>

namespace sv {
namespace {

// Under Wine no driver of the families is installed: the walk finds none of their interfaces
// and opening a device path fails, quietly.
TEST(Win32Transport, FindsNoDeviceOfOursAndFailsQuietly) {
    CWin32Transport transport;
    // The returned count is not checked, because the machine may list audio interfaces of its own.
    transport.EnumerateAudioInterfaces([](const char* path) {
        const std::string p = path;
        EXPECT_EQ(p.find("bsusbmidi1"), std::string::npos) << p;
        EXPECT_LT(p.size(), static_cast<std::size_t>(kDevicePathMax));
        return true;
    });
    EXPECT_EQ(transport.Open("\\\\?\\usb#vid_7d61&pid_7ac7#5&1&0&1#{6994ad04-93ef-11d0-a3cc-"
                             "00a0c9223196}\\bsusbmidi1"),
              kNoTransportHandle);
    EXPECT_EQ(transport.Open(""), kNoTransportHandle);
    std::uint8_t reply[4];
    EXPECT_EQ(transport.IoControl(kNoTransportHandle, BufferedIoctl(0x800), nullptr, 0, reply, 4,
                                  nullptr),
              0);
}

TEST(Win32Transport, OpensARealFileAndRefusesARequestTheFileCannotTake) {
    char path[MAX_PATH];
    char folder[MAX_PATH];
    ASSERT_NE(GetTempPathA(MAX_PATH, folder), 0u);
    // With 0 as the unique number, Windows also creates the file, so there is something to open.
    ASSERT_NE(GetTempFileNameA(folder, "svt", 0, path), 0u);
    CWin32Transport transport;
    const TransportHandle file = transport.Open(path);
    ASSERT_NE(file, kNoTransportHandle);
    std::uint8_t reply[16];
    std::uint32_t returned = 0;
    EXPECT_EQ(transport.IoControl(file, BufferedIoctl(0x800), nullptr, 0, reply, sizeof(reply),
                                  &returned),
              0);
    // Opened without sharing: a second open of the same path is refused while the first lives.
    EXPECT_EQ(transport.Open(path), kNoTransportHandle);
    // Must come before the deletion: while the file is open without sharing, it cannot be deleted.
    transport.Close(file);
    DeleteFileA(path);
}

TEST(Win32Transport, ReadsFourByteValuesUnderTheCurrentUser) {
    const char* kKey = "Software\\SonvistaTest\\transport";
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, kKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    const DWORD order = 5;
    RegSetValueExA(key, "CARD_A", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&order),
                   sizeof(order));
    const char text[] = "five";
    // Five bytes with the terminator, so neither its type nor its size fits a four-byte number.
    RegSetValueExA(key, "CARD_TEXT", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text));
    // The first four bytes alone would read as 2; the read must refuse the value, not shorten it.
    const BYTE wide[8] = {2};
    RegSetValueExA(key, "CARD_WIDE", 0, REG_BINARY, wide, sizeof(wide));
    RegCloseKey(key);

    CWin32Transport transport;
    std::uint32_t value = 0;
    EXPECT_EQ(transport.ReadUserDword(kKey, "CARD_A", &value), 1);
    EXPECT_EQ(value, 5u);
    value = 77;
    EXPECT_EQ(transport.ReadUserDword(kKey, "CARD_TEXT", &value), 0);
    EXPECT_EQ(transport.ReadUserDword(kKey, "CARD_WIDE", &value), 0);
    EXPECT_EQ(transport.ReadUserDword(kKey, "MISSING", &value), 0);
    EXPECT_EQ(transport.ReadUserDword("Software\\SonvistaTest\\absent", "CARD_A", &value), 0);
    // Still the marker set above, so none of the four failed reads wrote to it.
    EXPECT_EQ(value, 77u);
    // Removes the key with its values, so the next run starts without them.
    RegDeleteKeyA(HKEY_CURRENT_USER, kKey);
}

}  // namespace
}  // namespace sv
