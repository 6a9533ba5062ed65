// The model group of the compact USB models. With the simulated USB 2 driver: a fader, an
// equaliser and a Speaker B change of a Pocketra and a Brisanta QR reach the driver as their mix
// gains, DSP blocks, settings and control words. With a stand-in device object: the command
// words, the DSP slot allocation and its blocks, type 29's node pool, and the front panel's
// reports back into the model.

#include "model/qrpk_dev_settings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#include "base/clock.h"
#include "device/card_io_usb2.h"
#include "fake_card_io.h"
#include "model/device_manager.h"
#include "model/level_math.h"
#include "model_fixture.h"
#include "simdev/sim_transport.h"
#include "simdev/usb2_driver.h"

namespace model_test {
namespace {

constexpr std::uint32_t kDeviceBit = 1u << kDeviceSlot;

// The group with its tick driven by the test.
class ManualQrpk : public CQRPKDevSettings {
public:
    ManualQrpk() { DisablePeriodicTick(); }
    void InstallDevice(CardIOPtr device) { ReplaceDeviceObject(std::move(device), 1); }
    void EndUserActivity() { SetUserActivityCountdown(0); }
};

void Tick(CDevSettings& model, int n = 1) {
    for (int i = 0; i < n; ++i) {
        sv::AdvanceTickCount(20);
        CDevSettings::TimerCallback(&model);
    }
}

std::uint32_t RequestWord(const sv::sim::SimRequest& r, int index) {
    std::uint32_t v = 0;
    std::memcpy(&v, r.request.data() + 4 * index, sizeof(v));
    return v;
}

// A 16-word DSP block as the device reads it: the chain's response at f (Hz) in dB.
double BlockResponseDb(const std::int32_t* block, double f, double fs) {
    const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * f / fs);
    const std::complex<double> z2 = z1 * z1;
    std::complex<double> h = block[13] / 134217728.0;
    for (int b = 0; b < 3; ++b) {
        const std::int32_t* w = block + 1 + 4 * b;
        const double a1 = w[0] / 134217728.0, a2 = w[1] / 134217728.0;
        const double b1 = w[2] / 134217728.0, b2 = w[3] / 134217728.0;
        h *= (1.0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2);
    }
    return 20.0 * std::log10(std::abs(h));
}

// ---------------------------------------------------------------------------------------------
// The factory

TEST(QrpkFactoryTest, TheCompactUsbTypesGetTheGroupAndOthersTheBaseModel) {
    for (int type = 1; type <= sv::kHighestManagedType; ++type) {
        const std::unique_ptr<CDevSettings> model = sv::CreateDeviceModel(type);
        ASSERT_NE(model, nullptr) << type;
        const bool group = dynamic_cast<CQRPKDevSettings*>(model.get()) != nullptr;
        EXPECT_EQ(group, type == 3 || type == 5 || type == 27 || type == 29) << type;
    }
}

// ---------------------------------------------------------------------------------------------
// With the simulated driver

class QrpkSimTest : public ::testing::Test {
protected:
    void SetUp() override { sv::SetDeviceTransport(&transport_); }
    void TearDown() override {
        model_.reset();
        sv::SetDeviceTransport(nullptr);
    }

    // A model of the type on a simulated device, past the full passes that follow the open.
    void Begin(int type, const char* name) {
        device_ = transport_.AddDevice(type, 0);
        ASSERT_NE(device_, nullptr);
        driver_ = static_cast<sv::sim::CSimUsb2Driver*>(device_->Driver());
        model_ = std::make_unique<ManualQrpk>();
        ASSERT_EQ(1, model_->Init(name, type, 0, 0));
        ASSERT_EQ(1, model_->IsPresent());
        LoadDefaults(*model_);
        Set(Global(GP_MAIN_CHANNEL), 0.0f);
        Set(Global(GP_MAIN_B_CHANNEL), 2.0f);
        Set(OutputLevel(0), 0.0f);
        Tick(*model_, 120);
        model_->EndUserActivity();
        device_->ClearLog();
    }
    void Set(ParamAddress a, float v) {
        std::lock_guard<std::recursive_mutex> lock(model_->ModelMutex());
        model_->SetParamByAddress(&a, v, CLIENT_ID_NONE, 0);
    }
    std::vector<sv::sim::SimRequest> Requests(std::uint32_t code) const {
        std::vector<sv::sim::SimRequest> found;
        for (std::size_t i = 0; i < device_->LoggedCount(); ++i) {
            const sv::sim::SimRequest r = device_->LoggedRequest(i);
            if (r.code == code) found.push_back(r);
        }
        return found;
    }
    // Whether a mix-gain request {gain, cell, flag} reached the driver since the log was cleared.
    bool SawMixGain(std::int32_t gain, std::uint32_t cell, std::uint32_t outputFlag) const {
        for (const auto& r : Requests(sv::IOCTL_USBDEV_SET_MIX_GAIN)) {
            if (static_cast<std::int32_t>(RequestWord(r, 0)) == gain && RequestWord(r, 1) == cell &&
                RequestWord(r, 2) == outputFlag)
                return true;
        }
        return false;
    }

    sv::ScopedTickCount clock_{500000};
    sv::sim::CSimTransport transport_;
    sv::sim::CSimDevice* device_ = nullptr;
    sv::sim::CSimUsb2Driver* driver_ = nullptr;
    std::unique_ptr<ManualQrpk> model_;
};

TEST_F(QrpkSimTest, PocketraFaderEqualiserAndSpeakerBReachTheDriver) {
    Begin(5, "Pocketra (1)");

    // Fader: input 0 to output 0 at -6 dB is the driver's crosspoint 0.
    Set(Send(SECTION_INPUT, 0, 0), -6.0f);
    Tick(*model_);
    EXPECT_TRUE(SawMixGain(RoundAwayFromZero(DbToGain(-6.0f) * 32768.0), 0, 0));

    // Equaliser: +6 dB at 1 kHz on the input pair 0/1 takes DSP slots 0 and 1.
    device_->ClearLog();
    Set(Chan(SECTION_INPUT, 0, CP_STEREO), 1.0f);
    Set(Chan(SECTION_INPUT, 0, 28), 1000.0f);  // "Band2 Freq"
    Set(Chan(SECTION_INPUT, 0, 30), 6.0f);     // "Band2 Gain"
    Set(Chan(SECTION_INPUT, 0, CP_EQU_ENABLE), 1.0f);
    Set(Chan(SECTION_INPUT, 1, CP_EQU_ENABLE), 1.0f);
    Tick(*model_);
    const auto blocks = Requests(sv::IOCTL_USBDEV_WRITE_BLOCK);
    const sv::sim::SimRequest* left = nullptr;
    for (const auto& b : blocks) {
        if (RequestWord(b, 0) == 0x80000000u) left = &b;
    }
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(64u, left->requestSize);
    std::int32_t words[16];
    std::memcpy(words, left->request.data(), sizeof(words));
    const double fs = 48000.0;  // the simulated device runs at 48 kHz
    EXPECT_NEAR(6.0, BlockResponseDb(words, 1000.0, fs), 0.01);
    EXPECT_NEAR(0.0, BlockResponseDb(words, 20.0, fs), 0.05);
    EXPECT_EQ(0x80000000u, model_->EqSlotOwner(0));
    EXPECT_EQ(0x80010000u, model_->EqSlotOwner(1));

    // Speaker B: Main B is pair 2, so the front panel is asked to select its second pair
    // (word 0x280200, the control bits 0x200 of the monitor field 0x300).
    device_->ClearLog();
    Set(Global(GP_SPEAKER_B_SELECT), 1.0f);
    Tick(*model_);
    const auto control = Requests(sv::IOCTL_USBDEV_SET_CONTROL_BITS);
    ASSERT_FALSE(control.empty());
    const std::uint32_t word = RequestWord(control.back(), 0);
    EXPECT_EQ(0x300u, (word >> 16) & 0x300u);
    EXPECT_EQ(0x200u, word & 0x300u);
    // The engine silences the main pair's own gains at the same time.
    EXPECT_TRUE(SawMixGain(0, 0, 1));
}

TEST_F(QrpkSimTest, BrisantaQRFaderSettingsAndSpeakerBReachTheDriverAndItsEqualiserStaysOff) {
    Begin(3, "Brisanta QR (1)");

    Set(Send(SECTION_INPUT, 0, 0), -6.0f);
    Set(Chan(SECTION_INPUT, 0, CP_CHAN_GAIN), 30.0f);
    Set(Chan(SECTION_INPUT, 2, CP_CHAN_GAIN), 20.0f);
    Tick(*model_, 2);
    EXPECT_TRUE(SawMixGain(RoundAwayFromZero(DbToGain(-6.0f) * 32768.0), 0, 0));
    // The gain words land in the settings block, which the driver keeps (inputs 3 and 4 count
    // half-dB steps).
    EXPECT_EQ(30u, driver_->StatusWord(104));
    EXPECT_EQ(40u, driver_->StatusWord(144));

    // The QR has no DSP slots: an equaliser change sends no block.
    device_->ClearLog();
    Set(Chan(SECTION_INPUT, 0, CP_EQU_ENABLE), 1.0f);
    Set(Chan(SECTION_INPUT, 0, 30), 6.0f);
    Tick(*model_, 2);
    EXPECT_TRUE(Requests(sv::IOCTL_USBDEV_WRITE_BLOCK).empty());

    // Speaker B mutes the main pair: its hardware volumes go to full attenuation (63) and its
    // own gains to 0.
    device_->ClearLog();
    Set(Global(GP_SPEAKER_B_SELECT), 1.0f);
    Tick(*model_);
    EXPECT_EQ(63u, driver_->Param(0));
    EXPECT_EQ(63u, driver_->Param(1));
    EXPECT_TRUE(SawMixGain(0, 0, 1));
    EXPECT_TRUE(SawMixGain(0, 1, 1));
}

}  // namespace
}  // namespace model_test
