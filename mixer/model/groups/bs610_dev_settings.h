#pragma once
// CBS610DevSettings: the model group of the FireWire units with a plain gain matrix, device
// types 1 (Brisanta 610) and 2 (Brisanta 310). It writes the changed crosspoint and output gains,
// follows the 310's volume knob, keeps the stand-alone MIDI option, and stores the current mix in
// the unit's flash so that the unit mixes the same way without a computer.
//
// Threads: the gain writes, the flush and the device events run on the device tick under the
// model's lock; the option on the GUI thread. The flash store takes seconds: its tables and a
// copy of the device are taken under the lock on the tick, and a worker of its own writes them
// and tells the user how it ended, while the tick goes on.

#include <array>
#include <atomic>
#include <cstdint>
#include <thread>

#include "model/dev_settings.h"

class CBS610DevSettings : public CDevSettings {
public:
    static constexpr std::uint32_t kFeatureBits = 0x1000010;
    static constexpr int kChannels = 28;
    static constexpr std::int32_t kUnsentWord = 0x7F7F7F7F;
    static constexpr std::int32_t kInvalidWord = -1;  // 0xFFFFFFFF: resend after a rate change
    static constexpr int kFaderUnity = 0x323;

    // The tables the unit keeps for stand-alone use.
    struct FlashTables {
        std::array<std::uint16_t, 1024> fader{};
        std::array<std::uint16_t, 1024> pan{};
        std::array<std::uint16_t, 32> outputs{};
    };

    CBS610DevSettings() = default;
    ~CBS610DevSettings() override;

    void InitDevice() override;
    int StandAloneMidiOption(int set, int value) override;
    void SaveDeviceXml(CXmlSettingsDoc* doc, const char* section, int ownFile) override;
    void LoadDeviceXml(CXmlSettingsDoc* doc, const char* section, int ownFile) override;
    void InvalidateMixCache() override;
    void FlushToDevice(int fullPass, std::uint32_t muteMask) override;
    void PollDeviceEvents() override;
    int SetMatrixGain(int channel, int kind, int output, float gain, float level,
                      float pan) override;
    int InitTypeDefaults(int deviceType, int flag) override;

    // Starts the flash store of the current mix on its worker. 1 started; 0 without a device
    // object that can store, or while an earlier store still runs.
    int StoreMixToFlash();
    bool IsStoreRunning() const { return storeRunning_.load(std::memory_order_acquire) != 0; }
    // Waits for a running store to end (tests; the destructor).
    void WaitForStore();

    // The tables of the current mix, from the gain shadow and the remembered output gains.
    FlashTables BuildFlashTables() const;
    // The setup byte: the output pair of the first MIDI remote's submix, -1 without one.
    signed char SetupByte();
    // The fader law: the table index of a linear gain, and the word of an index.
    static int FaderIndex(double gain);
    static std::uint16_t FaderWord(int index);
    static std::uint16_t PanWord(double pan);

    std::int32_t CrosspointShadow(int kind, int channel, int output) const;
    std::int32_t OutputShadow(int output) const;

private:
    void FillShadows(std::int32_t word);

    // [kind][channel][output]: the last gain word sent.
    std::array<std::array<std::array<std::int32_t, kChannels>, kChannels>, 2> gainShadow_{};
    std::array<std::int32_t, kChannels> outputShadow_{};
    // The gains the engine asked for per output, kept for the flash store.
    std::array<float, kChannels> outputGains_{};
    std::atomic<int> standAloneMidi_{1};
    std::atomic<int> storeRunning_{0};
    std::thread storeThread_;
};
