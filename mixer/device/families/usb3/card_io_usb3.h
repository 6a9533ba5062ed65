#pragma once
// CCardIOLmktUsb3: the device object of the USB 3 driver's devices: Lumbrix KT over USB
// (type 8, connection variant 1), Lumbrix USB (9), Brisanta QX+ over USB (28, variant 1), Lumbrix
// Pro (29) and AVB Unit (30), each on a USB 3 or a USB 2 connection. They mix with a node pool
// (usb3_words.h says how nodes and mix reports travel) and have MADI ports whose frame size (56
// or 64 channels) they report. The Lumbrix Pro has no effects processor: it takes settings words,
// control bits and state blocks like the Pocketra, and its reverb and echo run on the computer
// through the ASIO host.
//
// What the model groups use, beside the common operations:
//   SetNodeGain(node, route, gain, assign)  one node record into the pending batch of 200 (sent
//       first when full; 0 when it cannot be sent and the record is dropped, or the node lies
//       outside the 4096-node pool); PeriodicIO sends the batch.
//   ClearNodes()  switches the pool off (nodes 0..4095; 0..2047 on types 9, 29, 30). The clear
//       records go out with the next PeriodicIO calls, at most kClearRequestsPerIO requests of
//       200 each, so a tick never waits for the whole pool; a node written after ClearNodes is
//       left out of the clear, so the clear never undoes it. Returns 1.
//   SetMatrixGain(_, 2, output, gain)  the output's own gain (outputs above 5, any output on the
//       AVB Unit), sent at once; other kinds are not crosspoints of this device (0).
//   QueueCommand(word)  types 8, 9, 28, 30: the 63-word command queue (register words, node words,
//       request words); type 29: settings words decoded at once.
//   GetDeviceEvents(out, count)  types 8, 9, 28, 30: the data words of the last read (up to
//       256), each as the device sent it (check parity, then decode); type 29: out[0] the key
//       event word when count is 1 or 6, then a state block {1, A0, A1, A2, 0} or
//       {2, B0, B1, B2, B3}.
//   GetChannelRanges(row, out, wide)  out must hold 3 runs.
//   TakeChangeFlag(0)  the MADI frame or port count changed; TakeChangeFlag(1)  the port count
//       changed (the node pool's channel limits moved).
//
// Status block (IOCTL_USBDEV_GET_STATUS, 184 bytes of little-endian 32-bit words; words used):
//   0                 device state; Poll reports the device present only for 4..18
//   80, 84, 96, 100   type 29: state block B words 0..3
//   88                type 29: key event word, -1 = none
//   108, 116, 120     type 29: state block A words 1, 2, 0
//   124               port word bits 0..17; bits 2/13, 3/14, 4/15: MADI ports 1..3 run the 56-
//                     channel frame when the first bit is set and the second clear
//   128               sample-rate code in bits 20..23 (types 8, 9, 29) or bits 0..2 (type 30)
//   136               bits 23..24 the port-count bits (0x40000, 0x80000 of the port word);
//                     type 28: sample-rate code in bits 3..6; type 9: bit 10 the mode bit
// Level reply (IOCTL_USBDEV_GET_LEVELS with {0}, 1040 bytes): bytes 0..1023 data, at 1024 the
// sub-block number, at 1028 the group (1..5 = level rows 0, 1, 4, 3, 2).

#include <array>
#include <atomic>
#include <bitset>
#include <cstdint>
#include <memory>
#include <mutex>

#include "device/callback_window.h"
#include "device/card_io.h"
#include "device/command_words.h"
#include "device/device_discovery.h"
#include "device/families/usb3/usb3_words.h"
#include "device/host_fx_link.h"

namespace sv {

// The USB 3 driver's requests beyond those it shares with the USB 2 driver.
constexpr std::uint32_t IOCTL_USBDEV_WRITE_BLOCK_EX = 0x226068;

constexpr std::uint32_t kUsb3StatusSize = 184;
constexpr std::uint32_t kUsb3LevelSize = 1040;
constexpr std::uint32_t kUsb3ReadWordsSize = 1024;
constexpr int kUsb3ReceiveWords = 256;
constexpr int kUsb3QueueWords = 63;
constexpr int kUsb3NodeBatch = 200;

// Status offsets.
constexpr int kUsb3StatusState = 0;
constexpr int kUsb3StatusKeyWord = 88;
constexpr int kUsb3StatusPorts = 124;
constexpr int kUsb3StatusRate = 128;
constexpr int kUsb3StatusExtra = 136;
constexpr std::uint32_t kUsb3ModeBit = 0x400;
constexpr std::uint32_t kUsb3OneMadiPort = 0x40000;  // port-count bit: only port 1
constexpr std::uint32_t kUsb3WidePorts = 0x80000;    // port-count bit: rows 1 (USB 3), 2 limited

// Model and connection of a path code 1..8 of the USB 3 finder.
struct Usb3PathCode {
    int type = 0;
    bool usb2 = false;
    bool avb = false;
    const char* namePrefix = "";
};
// The model and connection of a path code; type 0 for an unknown code.
Usb3PathCode Usb3PathCodeInfo(int code);

class CCardIOLmktUsb3 final : public CCardIO {
public:
    // Requests of clear records one PeriodicIO sends at most.
    static constexpr int kClearRequestsPerIO = 4;

    CCardIOLmktUsb3() = default;
    ~CCardIOLmktUsb3() override;

    // The finder: paths with their path codes, at most kUsb3FinderLimit.
    static int FindDevices(DevicePath* paths, int* codes) { return FindUsb3Devices(paths, codes); }

    int ProbeDevice(int index, char* nameOut, int bind) override;
    int Open(int index) override;
    int GetDevicePath(char* out) override { return SharedGetDevicePath(out); }
    int GetSampleRateIndex() override { return SharedSampleRateIndex(); }
    double GetFxMinPreDelay() override;
    int Poll(LevelMeter* levels) override;
    int GetChannelRanges(int row, ChannelRange* out, int wide) override;
    int TakeChangeFlag(int which) override;
    int GetModeFlag() override;
    void EnableHostFx(int enable) override;
    int SetMatrixGain(int source, int kind, int output, int gain) override;
    int SetNodeGain(std::uint16_t node, int route, int gain, int assign) override;
    int ClearNodes() override;
    int SetOutputVolume(int output, float dB) override;
    int QueueCommand(std::uint32_t word) override;
    int SendParamWords(const std::uint32_t* words, int count) override;
    int SetControlBits(std::uint16_t bits, std::uint16_t mask, int) override;
    int GetDeviceEvents(int* out, int* count) override;
    int ReadMonitorQueue(int* out, int* count) override {
        return SharedReadMonitorQueue(out, count);
    }
    int PeriodicIO() override;
    int SetLoopback(int output, int on) override;

    bool IsUsb2Connection() const { return usb2_; }
    bool IsAvb() const { return avb_; }
    // The MADI frame flag of port 1..3: 1 = 64-channel frame.
    int MadiFrameFlag(int port) const;
    std::uint32_t PortWord() const { return portWord_.load(std::memory_order_relaxed); }
    int PendingNodeRecords() const;
    // Nodes still to be cleared after ClearNodes.
    int PendingClears() const;
    int QueuedCount() const { return queue_.Count(); }
    int HostFxActive() const { return hostFxActive_.load(std::memory_order_acquire); }
    const CCallbackWindow& CallbackWindow() const { return window_; }

private:
    struct StateBlock {
        int flag = kNotSeen;  // 10 not yet seen, 1 or 2 to report, 0 reported
        std::int32_t words[4] = {};
    };
    static constexpr int kNotSeen = 10;

    int NodeCount() const;
    void DecodeStatus(const std::uint8_t* block);
    int DecodeRateIndex(const std::uint8_t* block) const;
    void DecodePorts(const std::uint8_t* block);
    void DecodeModeBit(const std::uint8_t* block);
    void DecodePanel(const std::uint8_t* block);
    void ReadLevels(const CTransportDevice& device, LevelMeter* levels);
    void DecodeLevelReply(const std::uint8_t* reply, LevelMeter* levels);
    int QueuePanelWord(std::uint32_t word);
    void ExchangeWords(const CTransportDevice& device);
    // Sends the pending node records; 1 when none are left. Caller holds nodeMutex_.
    int SendNodeBatch(const CTransportDevice* device);
    void SendClears(const CTransportDevice& device);
    static void OnDeviceChange(CCardIO* owner, int removeFailed);
    void AttachHostFx();
    void ReleaseHostFx();

    bool usb2_ = false;
    bool avb_ = false;
    CCallbackWindow window_;
    CTransportDevice heldDevice_;  // open while the host FX run on the device's driver
    std::unique_ptr<CHostFxEngineLink> engine_;
    std::atomic<int> hostFxActive_{0};
    std::atomic<int> hostFxDisabled_{0};

    std::array<std::uint32_t, kUsb3ReceiveWords> received_{};
    int receivedCount_ = 0;
    int receivedValid_ = 0;
    CCommandQueue<kUsb3QueueWords> queue_;
    std::uint32_t keepAlive_ = 0;

    // The pending node records and the clear still to send. Node writes come from the tick and
    // from user changes; PeriodicIO sends them on the tick.
    mutable std::mutex nodeMutex_;
    std::array<Usb3NodeRecord, kUsb3NodeBatch> batch_{};
    int batchCount_ = 0;
    int clearNext_ = 0;  // the next node to clear
    int clearEnd_ = 0;   // one past the last node to clear; equal to clearNext_ when none
    std::bitset<kUsb3NodePool> writtenSinceClear_;

    std::atomic<std::uint32_t> portWord_{0};
    std::atomic<int> frameFlags_{7};   // bit p-1 set: port p runs the 64-channel frame
    std::atomic<int> changeFlags_{0};  // bit 0, bit 1
    std::atomic<int> modeFlag_{0};
    int modeReading_ = 0;

    // Type 29.
    StateBlock blockA_;
    StateBlock blockB_;
    int pendingEvent_ = 0;
    bool eventPending_ = false;
    // The control word in the low 16 bits, the mask of its bits still to send in the high 16.
    std::atomic<std::uint32_t> control_{0};
};

}  // namespace sv
