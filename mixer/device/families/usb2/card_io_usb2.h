#pragma once
// The device objects of the USB 2 interfaces, all served by one USB driver and one set of I/O
// control codes:
//   CCardIOPK     Pocketra, Pocketra Pro (types 5, 27): settings block, keys, host-side FX
//   CCardIOQR     Brisanta QR (type 3): settings block
//   CCardIOBS612  Brisanta 612 over USB (type 10): DSP model driven with command words
//   CCardIOQRX    Brisanta QRX over USB (type 6): the same
//   CCardIOQX     Brisanta QX over USB (type 4): the same
//
// Status block (reply of IOCTL_USBDEV_GET_STATUS, 232 bytes of little-endian 32-bit words; only
// these are used):
//   0             model code: 1 Pocketra, 13 Pocketra Pro, 0 or 10 Brisanta QR (10: newer
//                 firmware), 8 Brisanta 612, 3 Brisanta QRX, 2 Brisanta QX
//   88, 92        settings of parameter index 0x16, 0x17
//   104, 108      settings of index 0x12, 0x13; state block B words 0, 1
//   136, 140      settings of index 0x1C, 0x1D (Pocketra: 0x1B also writes 140)
//   144, 148      settings of index 0x14, 0x15; state block B words 2, 3
//   152, 156      Pocketra: settings of index 0x18, 0x19; Brisanta QR: index 0x20, 0x21
//   160           the Pocketra sets 1 here before sending the block back
//   168           Pocketra: front-panel key word, -1 = none
//   180, 184, 188 state block A words 1, 2, 0
//   192           sample-rate code in bits 24..27 (PK, QR, QRX) or 28..31 (BS612, QX)
//
// Level reply of PK and QR (656 bytes): bytes 0..7 unused; 8..151 inputs, 152..295 playbacks,
// 296..439 outputs, each 18 signed 64-bit mean-square sums; 440..511, 512..583, 584..655 the 18
// peak words of inputs, playbacks, outputs.
// Level reply of the DSP models (400 bytes): 32 unsigned 64-bit mean-square sums, 32 peak words,
// at 384 a row tag (0x11111111, 0x22222222, 0x33333333, 0x55555555, 0x66666666 = rows 0..4).

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "device/callback_window.h"
#include "device/card_io.h"
#include "device/command_words.h"
#include "device/host_fx_link.h"

namespace sv {

constexpr std::uint32_t IOCTL_USBDEV_SET_MIX_GAIN = 0x226000;
constexpr std::uint32_t IOCTL_USBDEV_SET_LOOPBACK = 0x226004;
constexpr std::uint32_t IOCTL_USBDEV_GET_LEVELS = 0x226008;
constexpr std::uint32_t IOCTL_USBDEV_SET_PARAM = 0x226048;
constexpr std::uint32_t IOCTL_USBDEV_SET_SETTINGS = 0x22604C;
constexpr std::uint32_t IOCTL_USBDEV_GET_STATUS = 0x226050;
constexpr std::uint32_t IOCTL_USBDEV_WRITE_BLOCK = 0x226054;
constexpr std::uint32_t IOCTL_USBDEV_WRITE_WORDS = 0x226058;
constexpr std::uint32_t IOCTL_USBDEV_READ_WORDS = 0x22605C;
constexpr std::uint32_t IOCTL_USBDEV_SET_CONTROL_BITS = 0x226064;

constexpr std::uint32_t kUsb2StatusSize = 232;
constexpr std::uint32_t kUsb2SettingsLevelSize = 656;
constexpr std::uint32_t kUsb2DspLevelSize = 400;
constexpr std::uint32_t kUsb2ReadWordsSize = 512;
constexpr int kUsb2ReceiveWords = 128;
constexpr int kUsb2QueueWords = 63;

// Offsets in the status block.
constexpr int kStatusModelCode = 0;
constexpr int kStatusSettingsSent = 160;
constexpr int kStatusKeyWord = 168;
constexpr int kStatusRate = 192;

// What tells the five classes apart.
struct Usb2ClassInfo {
    CallbackFamily family;
    const char* prefixes[3];  // the finder's prefixes; the third may be null
    int rateShift;            // where the sample-rate code sits in status word 192
    int modelCodes[2];        // model codes of the class and the type each stands for
    int types[2];
    int modelCount;
};

// What the five classes share: probing, the status block, the callback window, loopback.
class CCardIOUsb2 : public CCardIO {
public:
    int ProbeDevice(int index, char* nameOut, int bind) override;
    int GetDevicePath(char* out) override { return SharedGetDevicePath(out); }
    int GetSampleRateIndex() override { return SharedSampleRateIndex(); }
    int ReadMonitorQueue(int* out, int* count) override {
        return SharedReadMonitorQueue(out, count);
    }
    int SetLoopback(int outputBits, int) override;

    const CCallbackWindow& CallbackWindow() const { return window_; }

protected:
    explicit CCardIOUsb2(const Usb2ClassInfo& info) : info_(info) {}
    // The type of a model code of this class, 0 for another class's code.
    int TypeOfModelCode(std::uint32_t code) const;
    // Probes with bind set, stores type, family-local index and name. Returns the type (> 0
    // found).
    int OpenCommon(int index);
    // Makes the callback window once (named after the device number).
    void MakeCallbackWindow(DeviceChangeHandler onDeviceChange = nullptr);
    // Reads the status block of an open device into block: 1 when the reply is whole and its
    // model code is one of this class's.
    int ReadStatus(const CTransportDevice& device, std::uint8_t* block) const;
    int DecodeRateIndex(const std::uint8_t* block) const;

    const Usb2ClassInfo& info_;
    std::uint32_t boundModelCode_ = 0;  // the model code of the bound device
    CCallbackWindow window_;
    // The last status block, as Poll read it (with the settings not yet sent laid over it).
    std::array<std::uint8_t, kUsb2StatusSize> status_{};
};

// Reading and writing 32-bit little-endian words of driver blocks.
std::uint32_t BlockWord(const std::uint8_t* block, int offset);
void SetBlockWord(std::uint8_t* block, int offset, std::uint32_t value);

// The two models that keep a copy of the device's settings block and change it field by field:
// settings words, state blocks, the 656-byte level reply.
class CCardIOUsb2Settings : public CCardIOUsb2 {
public:
    int SetMatrixGain(int source, int kind, int output, int gain) override;
    int GetDeviceEvents(int* out, int* count) override;
    int PeriodicIO() override;

protected:
    struct StateBlock {
        int flag = kNotSeen;  // 10 not yet seen, 1 or 2 to report, 0 reported
        std::int32_t words[4] = {};
    };
    static constexpr int kNotSeen = 10;
    // The status offsets that settings words write; one pending slot each.
    static constexpr int kSettingOffsets[10] = {88, 92, 104, 108, 136, 140, 144, 148, 152, 156};

    explicit CCardIOUsb2Settings(const Usb2ClassInfo& info) : CCardIOUsb2(info) {}
    // Status, rate and state blocks; levels when asked. The Pocketra adds its own steps through
    // OnStatus. Returns 1 when the device answered with a model code of the class.
    int PollSettingsModel(LevelMeter* levels, double meanSquareScale, double peakScale);
    // Called by Poll with the new status and rate index before the block copy is replaced.
    virtual void OnStatus(const std::uint8_t* block, int rateIndex);
    // Stores a settings word's value for the block; 1 when index is a settings index of the
    // class (the table below plus extra).
    int StoreSetting(int index, std::uint32_t value);
    virtual int SettingOffset(int index) const;
    // Lets the Pocketra put its own fields into the block before it is sent.
    virtual void BeforeSettingsSent(std::uint8_t*) {}
    // The Pocketra's control bits travel with the block; others have none.
    virtual std::uint32_t TakePendingControl() { return 0; }
    virtual void RestorePendingControl(std::uint32_t) {}
    void ResetStateBlocks();

    StateBlock blockA_;
    StateBlock blockB_;

private:
    void LayPendingSettings(std::uint32_t mask);
    void UpdateStateBlocks(const std::uint8_t* block);

    // Settings written by the model and not yet sent: value per slot, and the slot bits. A
    // settings word may arrive on any thread; the tick lays these over every status it reads
    // until the block went out, so a change is never lost to the device's older status.
    std::array<std::atomic<std::uint32_t>, 10> settingValues_{};
    std::atomic<std::uint32_t> pendingSettings_{0};
};

class CCardIOPK final : public CCardIOUsb2Settings {
public:
    CCardIOPK();
    ~CCardIOPK() override;

    int ProbeDevice(int index, char* nameOut, int bind) override;
    int Open(int index) override;
    double GetFxMinPreDelay() override;
    int Poll(LevelMeter* levels) override;
    void EnableHostFx(int enable) override;
    int SetOutputVolume(int output, float dB) override;
    int QueueCommand(std::uint32_t word) override;
    int SendParamWords(const std::uint32_t* words, int count) override;
    int SetControlBits(std::uint16_t bits, std::uint16_t mask, int) override;
    int GetDeviceEvents(int* out, int* count) override;

    int HostFxActive() const { return hostFxActive_.load(std::memory_order_acquire); }

protected:
    void OnStatus(const std::uint8_t* block, int rateIndex) override;
    int SettingOffset(int index) const override;
    void BeforeSettingsSent(std::uint8_t* block) override;
    std::uint32_t TakePendingControl() override;
    void RestorePendingControl(std::uint32_t taken) override;

private:
    static void OnDeviceChange(CCardIO* owner, int removeFailed);
    void OnKeyWord(std::int32_t word);
    void AttachHostFx();
    void ReleaseHostFx();

    int pendingEvent_ = 0;
    int lastKeyNibble_ = 0;
    int keyHold_ = 0;
    CTransportDevice heldDevice_;  // open while the host FX run on the device's driver
    std::unique_ptr<CHostFxEngineLink> engine_;
    std::atomic<int> hostFxActive_{0};
    std::atomic<int> hostFxDisabled_{0};
    // The control word in the low 16 bits, the mask of its bits still to send in the high 16.
    std::atomic<std::uint32_t> control_{0};
};

class CCardIOQR final : public CCardIOUsb2Settings {
public:
    CCardIOQR();

    int ProbeDevice(int index, char* nameOut, int bind) override;
    int Open(int index) override;
    int GetFirmwareGen() override { return firmwareGen_; }
    int Poll(LevelMeter* levels) override;
    int SetOutputVolume(int output, float dB) override;
    int QueueCommand(std::uint32_t word) override;
    int SendParamWords(const std::uint32_t* words, int count) override;

protected:
    int SettingOffset(int index) const override;

private:
    int firmwareGen_ = 0;
};

// The three DSP models: command words, received data words, five level rows.
class CCardIOUsb2Dsp : public CCardIOUsb2 {
public:
    int Open(int index) override;
    int Poll(LevelMeter* levels) override;
    int SetMatrixGain(int source, int kind, int output, int gain) override;
    int QueueCommand(std::uint32_t word) override;
    int GetDeviceEvents(int* out, int* count) override;
    int PeriodicIO() override;

    int QueuedCount() const { return queue_.Count(); }

protected:
    CCardIOUsb2Dsp(const Usb2ClassInfo& info, std::atomic<std::uint32_t>* keepAlive)
        : CCardIOUsb2(info), keepAlive_(keepAlive != nullptr ? keepAlive : &ownKeepAlive_) {}

private:
    CCommandQueue<kUsb2QueueWords> queue_;
    std::array<std::uint32_t, kUsb2ReceiveWords> received_{};
    int receivedCount_ = 0;
    std::atomic<std::uint32_t> ownKeepAlive_{0};
    std::atomic<std::uint32_t>* keepAlive_;
};

class CCardIOBS612 final : public CCardIOUsb2Dsp {
public:
    CCardIOBS612();
};

class CCardIOQRX final : public CCardIOUsb2Dsp {
public:
    CCardIOQRX();
};

// Every Brisanta QX object counts its keep-alive words on one shared counter.
class CCardIOQX final : public CCardIOUsb2Dsp {
public:
    CCardIOQX();
};

// Rounds half away from zero into the int range; NaN gives 0.
int RoundToInt(double value);

}  // namespace sv
