// The model group of the compact USB models. With the simulated USB 2 driver: a fader, an
// equaliser and a Speaker B change of a Pocketra and a Brisanta QR reach the driver as their mix
// gains, DSP blocks, settings and control words. With a stand-in device object: the command
// words, the DSP slot allocation and its blocks, type 29's node pool, and the front panel's
// reports back into the model.

#include "model/groups/qrpk_dev_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <numbers>
#include <numeric>
#include <vector>

#include "base/clock.h"
#include "device/families/usb2/card_io_usb2.h"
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
    void StoreRaw(SettingRecord* r, float value) { StoreValue(r, value); }
};

std::uint32_t RequestWord(const sv::sim::SimRequest& r, int index) {
    std::uint32_t v = 0;
    std::memcpy(&v, r.request.data() + 4 * index, sizeof(v));
    return v;
}

// Assigns the program key the function of that name, as the key page does.
void AssignKey(CDevSettings& model, int key, const char* name, int mode) {
    CProgramKeys& keys = model.GetProgramKeys();
    char text[100] = {};
    for (int i = 0; i < keys.GetAvailableCount(); ++i) {
        if (keys.GetFunctionName(i, text, sizeof(text)) == 1 && std::strcmp(text, name) == 0) {
            keys.SetKeyFunction(key, i);
            keys.SetKeyMode(key, mode);
            return;
        }
    }
    ADD_FAILURE() << name << " is not offered";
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

    // Whether a parameter request {value, index} reached the driver since the log was cleared.
    bool SawParam(std::uint32_t value, std::uint32_t index) const {
        for (const auto& r : Requests(sv::IOCTL_USBDEV_SET_PARAM)) {
            if (RequestWord(r, 0) == value && RequestWord(r, 1) == index) return true;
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
    EXPECT_TRUE(SawParam(63, 0));
    EXPECT_TRUE(SawParam(63, 1));
    EXPECT_TRUE(SawMixGain(0, 0, 1));
    EXPECT_TRUE(SawMixGain(0, 1, 1));
}

TEST_F(QrpkSimTest, APocketraProKeyPressRunsItsProgramKeyAndLightsItsLed) {
    Begin(27, "Pocketra Pro (1)");
    AssignKey(*model_, 1, "Mute Group 1", KEY_MODE_TOGGLE);
    // The panel reports its key word on every poll; the first report only sets where it stands.
    constexpr std::int32_t kIdle = 0x80;
    constexpr std::int32_t kKey1 = 0x2000000;
    driver_->PressKey(kIdle);
    Tick(*model_, 3);
    EXPECT_EQ(0.0f, model_->GetGlobal(GP_MUTE_GROUP_1));
    EXPECT_EQ(0u, driver_->ControlRequest() & 0x4000u);

    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        const float on = round == 1 ? 1.0f : 0.0f;
        driver_->PressKey(kIdle | kKey1);
        Tick(*model_, 3);
        EXPECT_EQ(on, model_->GetGlobal(GP_MUTE_GROUP_1));
        driver_->PressKey(kIdle);
        Tick(*model_, 3);
        EXPECT_EQ(on, model_->GetGlobal(GP_MUTE_GROUP_1)) << "Toggle: a release does nothing";
        // Key 1's LED is bit 0x4000 of the panel's control word.
        const std::uint32_t control = driver_->ControlRequest();
        EXPECT_EQ(0x4000u, (control >> 16) & 0x4000u);
        EXPECT_EQ(round == 1 ? 0x4000u : 0u, control & 0x4000u);
    }
}

// ---------------------------------------------------------------------------------------------
// With a stand-in device object

// Keeps what the group sends besides gains: command words, DSP blocks, parameter words, node
// writes and control bits; and delivers the events a test gives it.
class QrpkFake : public FakeCardIO {
public:
    struct NodeWrite {
        int node, route, gain, assign;
    };
    std::vector<std::uint32_t> words;
    std::vector<std::array<std::int32_t, 16>> blocks;
    std::vector<NodeWrite> nodeWrites;
    std::vector<std::array<int, 2>> controls;
    std::vector<int> events;
    int eventCount = -1;  // -1: as many as events holds
    int firmwareGen = 0;
    bool refuseAssign = false;
    bool refuseGains = false;
    int inputEnd = -1;  // the end of the active inputs the device reports; -1 none reported

    int QueueCommand(std::uint32_t word) override {
        words.push_back(word);
        return 1;
    }
    int SendParamWords(const std::uint32_t* w, int count) override {
        if (count != 16) return 1;
        std::array<std::int32_t, 16> block{};
        for (int i = 0; i < 16; ++i)
            block[static_cast<std::size_t>(i)] = static_cast<std::int32_t>(w[i]);
        blocks.push_back(block);
        return 0;
    }
    int SetMatrixGain(int source, int kind, int output, int gain) override {
        return refuseGains ? 0 : FakeCardIO::SetMatrixGain(source, kind, output, gain);
    }
    int SetNodeGain(std::uint16_t node, int route, int gain, int assign) override {
        if (assign != 0 && refuseAssign) return 0;
        nodeWrites.push_back({node, route, gain, assign});
        return 1;
    }
    int ClearNodes() override { return 1; }
    int GetChannelRanges(int section, sv::ChannelRange* out, int) override {
        if (section != SECTION_INPUT || inputEnd < 0) return 0;
        out[0] = sv::ChannelRange{0, inputEnd};
        return 1;
    }
    int SetControlBits(std::uint16_t bits, std::uint16_t mask, int) override {
        controls.push_back({bits, mask});
        return 1;
    }
    int GetDeviceEvents(int* out, int* count) override {
        if (events.empty()) return 0;
        for (std::size_t i = 0; i < events.size(); ++i)
            out[i] = events[i];
        *count = eventCount >= 0 ? eventCount : static_cast<int>(events.size());
        events.clear();
        return 1;
    }
    int GetFirmwareGen() override { return firmwareGen; }

    bool Queued(std::uint32_t word) const {
        return std::find(words.begin(), words.end(), word) != words.end();
    }
    void Forget() {
        words.clear();
        blocks.clear();
        nodeWrites.clear();
        controls.clear();
    }
};

class QrpkModelTest : public ::testing::Test {
protected:
    void Begin(int type, int firmwareGen = 0) {
        model_ = std::make_unique<ManualQrpk>();
        ASSERT_EQ(1, model_->Init("Test Device (1)", type, 0, 0));
        LoadDefaults(*model_);
        auto device = std::make_unique<QrpkFake>();
        fake_ = device.get();
        fake_->firmwareGen = firmwareGen;
        model_->InstallDevice(std::move(device));
        model_->EndUserActivity();
        // What InitDevice marked goes out first.
        Flush();
        fake_->Forget();
    }
    void Flush(std::uint32_t muteMask = 0) { model_->FlushToDevice(1, muteMask); }
    void SetRaw(ParamAddress a, float v) {
        model_->SetParam(model_->ResolveAddress(&a), v, kNoSlot, -1, 1);
    }
    float Get(ParamAddress a) {
        float v = -999.0f;
        model_->GetParam(&a, &v, CLIENT_ID_NONE);
        return v;
    }
    // count -1: as many as events holds. A Pocketra's state block without a status word comes
    // as {0, block...} with count 5.
    void Report(std::vector<int> events, int count = -1) {
        fake_->events = std::move(events);
        fake_->eventCount = count;
        model_->PollDeviceEvents();
    }
    // The last block sent with this header.
    const std::array<std::int32_t, 16>* Block(std::uint32_t header) const {
        const std::array<std::int32_t, 16>* found = nullptr;
        for (const auto& b : fake_->blocks) {
            if (static_cast<std::uint32_t>(b[0]) == header) found = &b;
        }
        return found;
    }

    sv::ScopedTickCount clock_{100000};
    std::unique_ptr<ManualQrpk> model_;
    QrpkFake* fake_ = nullptr;
};

struct WordCase {
    int type;
    int firmwareGen;
    ParamAddress address;
    float value;
    std::uint32_t word;
};

TEST_F(QrpkModelTest, ChangedSettingsBecomeTheirCommandWordsOnce) {
    const WordCase cases[] = {
        {5, 0, Chan(SECTION_INPUT, 0, CP_CHAN_GAIN), 30.0f, 0x120008},
        // Below the Pocketra's first gain step: 0, never a negative field over the index.
        {5, 0, Chan(SECTION_INPUT, 1, CP_CHAN_GAIN), 3.0f, 0x130000},
        {5, 0, Chan(SECTION_INPUT, 0, CP_HIGH_Z), 1.0f, 0x1A0001},
        {5, 0, Chan(SECTION_INPUT, 1, CP_PHANTOM), 1.0f, 0x170001},
        {27, 0, Chan(SECTION_INPUT, 1, CP_INPUT_PAD), 1.0f, 0x1D0001},
        {27, 0, Chan(SECTION_INPUT, 2, CP_CHAN_GAIN), 20.0f, 0x140028},
        {27, 0, Chan(SECTION_INPUT, 3, CP_CHAN_LEVEL), 2.0f, 0x190001},
        {3, 0, Chan(SECTION_INPUT, 3, CP_INPUT_PAD), 1.0f, 0x210001},
        {3, 1, Chan(SECTION_INPUT, 3, CP_CHAN_LEVEL), 2.0f, 0x210002},
        {3, 0, Chan(SECTION_INPUT, 2, CP_CHAN_GAIN), 20.0f, 0x140028},
        {3, 0, Chan(SECTION_INPUT, 0, CP_CHAN_GAIN), 20.0f, 0x120014},
        {5, 0, Global(GP_DIM_ENABLE), 1.0f, 0x1F0001},
        {5, 0, Global(GP_HW_PRE_POST), 1.0f, 0x290001},
        {5, 0, Global(GP_ALGORITHM), 5.0f, 0x3C01000D},
        {27, 0, Global(GP_ALGORITHM), 1.0f, 0x3C010001},
        {5, 0, Global(53), 2.5f, 0x3C090019},    // "Reverb Time" in tenths
        {5, 0, Global(63), -10.0f, 0x3C25FF9C},  // "Echo Volume": negative tenths
        {27, 0, Global(GP_ECHO_DELAY_TIME), 0.25f, 0x3C2200FA},
        {29, 0, Global(57), 0.5f, 0x3C0D0032},  // "Reverb Stereo Width" in hundredths
    };
    for (const WordCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " word " << std::hex << c.word);
        Begin(c.type, c.firmwareGen);
        SetRaw(c.address, c.value);
        Flush();
        EXPECT_TRUE(fake_->Queued(c.word));
        fake_->Forget();
        Flush();
        EXPECT_FALSE(fake_->Queued(c.word));
    }
}

TEST_F(QrpkModelTest, AlgorithmsFromSixOnAreNumberedThreeLower) {
    Begin(5);
    SettingRecord* algorithm = model_->GlobalRecord(GP_ALGORITHM);
    model_->StoreRaw(algorithm, 7.0f);
    algorithm->Changed.fetch_or(kDeviceBit);
    Flush();
    EXPECT_TRUE(fake_->Queued(0x3C010004));
}

TEST_F(QrpkModelTest, SpeakerBSelectsTheDevicesMonitorPairWhenItCan) {
    struct Case {
        int type;
        float mainB;
        float speakerB;
        std::uint32_t word;  // 0: none
    };
    const Case cases[] = {
        {5, 2, 1, 0x280200},  {5, 2, 0, 0x280100},  {5, 6, 1, 0},
        {27, 2, 1, 0x280100}, {27, 4, 0, 0x280000}, {27, 6, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " Main B " << c.mainB);
        Begin(c.type);
        SetRaw(Global(GP_MAIN_CHANNEL), 0.0f);
        SetRaw(Global(GP_MAIN_B_CHANNEL), c.mainB);
        SetRaw(Global(GP_SPEAKER_B_SELECT), c.speakerB);
        model_->GlobalRecord(GP_SPEAKER_B_SELECT)->Changed.fetch_or(kDeviceBit);
        fake_->Forget();
        Flush();
        const bool any = std::any_of(fake_->words.begin(), fake_->words.end(),
                                     [](std::uint32_t w) { return (w >> 16) == 0x28; });
        if (c.word == 0) {
            EXPECT_FALSE(any);
        } else {
            EXPECT_TRUE(fake_->Queued(c.word));
        }
    }
}

TEST_F(QrpkModelTest, TheFxBusCarriesTheSendsAndReturnsOfTheHostEffects) {
    Begin(5);
    ASSERT_EQ(12, model_->FxBusPair());
    // Input 4 mono at 0 dB send: half level, 0.71 of it on each side.
    SetRaw(Chan(SECTION_INPUT, 4, CP_STEREO), 0.0f);
    SetRaw(Chan(SECTION_INPUT, 5, CP_STEREO), 0.0f);
    SetRaw(Chan(SECTION_INPUT, 4, CP_REV_SEND), 0.0f);
    // Input pair 0/1 with mid/side: the right channel feeds the sides with opposite signs.
    SetRaw(Chan(SECTION_INPUT, 0, CP_STEREO), 1.0f);
    SetRaw(Chan(SECTION_INPUT, 0, CP_MS_CODING), 1.0f);
    SetRaw(Chan(SECTION_INPUT, 1, CP_REV_SEND), 0.0f);
    // Output pair 0 returns the effects at -6 dB, doubled.
    SetRaw(Chan(SECTION_OUTPUT, 0, CP_STEREO), 1.0f);
    SetRaw(Chan(SECTION_OUTPUT, 0, CP_REV_RETURN), -6.0f);
    Flush();
    const double tolerance = 1.0 / 32768;
    EXPECT_NEAR(0.355, fake_->Gain(0, 4, 12), tolerance);
    EXPECT_NEAR(0.355, fake_->Gain(0, 4, 13), tolerance);
    EXPECT_NEAR(0.5, fake_->Gain(0, 1, 12), tolerance);
    EXPECT_NEAR(-0.5, fake_->Gain(0, 1, 13), tolerance);
    EXPECT_NEAR(2 * DbToGain(-6.0f), fake_->Gain(1, 12, 0), tolerance);
    EXPECT_NEAR(0.0, fake_->Gain(1, 13, 0), tolerance);
    EXPECT_NEAR(2 * DbToGain(-6.0f), fake_->Gain(1, 13, 1), tolerance);
    // The bus plays at unity and never feeds its own returns back in.
    EXPECT_NEAR(1.0, fake_->Gain(2, 0, 12), tolerance);
    EXPECT_NEAR(0.0, fake_->Gain(1, 12, 12), tolerance);

    // Muted while the engine's mute mask has bit 0: no send.
    SetRaw(Chan(SECTION_INPUT, 4, CP_CHAN_MUTE), 1.0f);
    Flush(1);
    EXPECT_NEAR(0.0, fake_->Gain(0, 4, 12), tolerance);
}

// The engine hands a crosspoint again only when the group answers 0: a word the device already
// holds counts as done, a refused write does not.
TEST_F(QrpkModelTest, GainWordsGoOutOnlyWhenTheyChange) {
    Begin(27);
    const int writes = fake_->gainWrites;
    EXPECT_EQ(1, model_->SetMatrixGain(3, 0, 2, 0.5f, 0, 0));
    EXPECT_EQ(1, model_->SetMatrixGain(3, 0, 2, 0.5f, 0, 0));
    EXPECT_EQ(writes + 1, fake_->gainWrites);
    EXPECT_EQ(16384 / 32768.0, fake_->Gain(0, 3, 2));
    fake_->refuseGains = true;
    EXPECT_EQ(0, model_->SetMatrixGain(3, 0, 2, 0.25f, 0, 0));
    fake_->refuseGains = false;
    EXPECT_EQ(1, model_->SetMatrixGain(3, 0, 2, 0.25f, 0, 0));
    EXPECT_EQ(writes + 2, fake_->gainWrites);
    EXPECT_EQ(8192 / 32768.0, fake_->Gain(0, 3, 2));
    // Outside the device's cells: refused, nothing written.
    EXPECT_EQ(0, model_->SetMatrixGain(20, 0, 2, 0.5f, 0, 0));
    EXPECT_EQ(0, model_->SetMatrixGain(0, 0, -1, 0.5f, 0, 0));
    EXPECT_EQ(writes + 2, fake_->gainWrites);
}

// ---- Equaliser slots ----

TEST_F(QrpkModelTest, AStereoPairNeedsTwoFreeSlotsOrBothShowTheOverload) {
    Begin(27);
    ASSERT_EQ(21, model_->EqSlotCapacity());
    for (int o = 0; o < 12; ++o)
        SetRaw(Chan(SECTION_OUTPUT, o, CP_EQU_ENABLE), 1.0f);
    for (int c = 0; c < 8; ++c)
        SetRaw(Chan(SECTION_INPUT, c, CP_EQU_ENABLE), 1.0f);
    Flush();
    // Inputs go first: slots 0..7, then the outputs 8..19; one slot is left.
    EXPECT_EQ(0x80070000u, model_->EqSlotOwner(7));
    EXPECT_EQ(0x80000000u + 0x100000u, model_->EqSlotOwner(8));
    EXPECT_EQ(0u, model_->EqSlotOwner(20));
    EXPECT_EQ(5, model_->DspWarningState());

    SetRaw(Chan(SECTION_INPUT, 8, CP_STEREO), 1.0f);
    SetRaw(Chan(SECTION_INPUT, 8, CP_EQU_ENABLE), 1.0f);
    SetRaw(Chan(SECTION_INPUT, 9, CP_EQU_ENABLE), 1.0f);
    Flush();
    EXPECT_EQ(1, model_->HasNoEqSlot(8, SECTION_INPUT));
    EXPECT_EQ(1, model_->HasNoEqSlot(9, SECTION_INPUT));
    EXPECT_EQ(0u, model_->EqSlotOwner(20));
    EXPECT_FLOAT_EQ(120.0f, model_->GetDspLoad());

    // Switching an equaliser off frees its slot with a block that no longer marks it active.
    fake_->Forget();
    SetRaw(Chan(SECTION_INPUT, 7, CP_EQU_ENABLE), 0.0f);
    Flush();
    EXPECT_EQ(0u, model_->EqSlotOwner(7));
    const auto* release = Block(0x00070007u);
    ASSERT_NE(release, nullptr);
    EXPECT_EQ(0x8000000, (*release)[13]);
    EXPECT_EQ(0x4000000, (*release)[14]);
}

TEST_F(QrpkModelTest, DoubleSpeedReleasesEverySlotAndTheLaterChannelsStayWithout) {
    Begin(27);
    for (int c = 0; c < 8; ++c)
        SetRaw(Chan(SECTION_INPUT, c, CP_EQU_ENABLE), 1.0f);
    for (int o = 0; o < 8; ++o)
        SetRaw(Chan(SECTION_OUTPUT, o, CP_EQU_ENABLE), 1.0f);
    Flush();
    ASSERT_EQ(0x80070000u + 0x100000u, model_->EqSlotOwner(15));
    fake_->Forget();
    fake_->rateIndex = 4;  // 88.2 kHz
    Tick(*model_);
    EXPECT_EQ(10, model_->EqSlotCapacity());
    // Every slot was released, each by its own index (input 0's release header is 0).
    std::vector<int> released;
    for (const auto& b : fake_->blocks) {
        if ((static_cast<std::uint32_t>(b[0]) & 0x80000000u) == 0 && b[13] == 0x8000000 &&
            b[14] == 0x4000000)
            released.push_back(b[0] & 0xFF);
    }
    std::sort(released.begin(), released.end());
    std::vector<int> all(16);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(all, released);
    // The inputs come first again; outputs 0 and 1 take the last two slots.
    EXPECT_EQ(0x80070000u, model_->EqSlotOwner(7));
    EXPECT_EQ(0x80010000u + 0x100000u, model_->EqSlotOwner(9));
    for (int o = 2; o < 8; ++o)
        EXPECT_EQ(1, model_->HasNoEqSlot(o, SECTION_OUTPUT)) << o;
}

struct EqCase {
    const char* what;
    std::vector<std::pair<int, float>> settings;  // channel parameter, value
    double atHz;
    double expectDb;
    double tolerance;
};

TEST_F(QrpkModelTest, EqualiserBlocksShapeTheResponseTheBandsAskFor) {
    const EqCase cases[] = {
        {"peak", {{28, 1000}, {29, 1}, {30, 6}}, 1000, 6.0, 0.01},
        {"peak, far away", {{28, 1000}, {29, 1}, {30, 6}}, 20, 0.0, 0.05},
        {"low shelf", {{34, 1}, {25, 100}, {26, 0.7f}, {27, -12}}, 10, -12.0, 0.5},
        {"low shelf, far away", {{34, 1}, {25, 100}, {26, 0.7f}, {27, -12}}, 10000, 0.0, 0.05},
        {"high shelf", {{35, 1}, {31, 5000}, {32, 0.7f}, {33, 9}}, 20000, 9.0, 0.5},
        {"high shelf, far away", {{35, 1}, {31, 5000}, {32, 0.7f}, {33, 9}}, 100, 0.0, 0.05},
        {"band 1 as a peak", {{34, 0}, {25, 200}, {26, 2}, {27, -10}}, 200, -10.0, 0.01},
    };
    const double fs = 44100.0;
    for (const EqCase& c : cases) {
        SCOPED_TRACE(c.what);
        Begin(5);
        SetRaw(Chan(SECTION_INPUT, 4, CP_STEREO), 0.0f);
        for (const auto& [param, value] : c.settings)
            SetRaw(Chan(SECTION_INPUT, 4, param), value);
        SetRaw(Chan(SECTION_INPUT, 4, CP_EQU_ENABLE), 1.0f);
        Flush();
        const auto* block = Block(0x80040000u);
        ASSERT_NE(block, nullptr);
        EXPECT_NEAR(c.expectDb, BlockResponseDb(block->data(), c.atHz, fs), c.tolerance);
    }
}

TEST_F(QrpkModelTest, EqualiserWordsStayInsideTheDevicesRangeAndCarryTheLowCut) {
    Begin(5);
    SetRaw(Chan(SECTION_INPUT, 4, CP_STEREO), 0.0f);
    // Three +20 dB bands at 10 kHz: the chain's gain (about 18.5) is beyond what a word holds.
    for (int band = 0; band < 3; ++band) {
        SetRaw(Chan(SECTION_INPUT, 4, 25 + 3 * band), 10000.0f);
        SetRaw(Chan(SECTION_INPUT, 4, 26 + 3 * band), 0.7f);
        SetRaw(Chan(SECTION_INPUT, 4, 27 + 3 * band), 20.0f);
    }
    SetRaw(Chan(SECTION_INPUT, 4, 34), 0.0f);
    SetRaw(Chan(SECTION_INPUT, 4, 35), 0.0f);
    SetRaw(Chan(SECTION_INPUT, 4, CP_EQU_ENABLE), 1.0f);
    Flush();
    const auto* block = Block(0x80040000u);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(2147483647, (*block)[13]);
    for (int i = 1; i <= 14; ++i)
        EXPECT_GE((*block)[static_cast<std::size_t>(i)], -268435455) << i;

    // Low cut alone: the bands pass flat, the header counts the stages.
    fake_->Forget();
    SetRaw(Chan(SECTION_INPUT, 4, CP_EQU_ENABLE), 0.0f);
    SetRaw(Chan(SECTION_INPUT, 4, CP_LC_ENABLE), 1.0f);
    SetRaw(Chan(SECTION_INPUT, 4, 23), 1.0f);    // "LC Grade": two stages
    SetRaw(Chan(SECTION_INPUT, 4, 24), 100.0f);  // "LC Freq"
    Flush();
    block = Block(0x80040300u);
    ASSERT_NE(block, nullptr);
    for (int i = 1; i <= 12; ++i)
        EXPECT_EQ(0, (*block)[static_cast<std::size_t>(i)]) << i;
    EXPECT_EQ(0x8000000, (*block)[13]);
    const double f = 100.0 * 0.655;
    EXPECT_EQ(RoundAwayFromZero(134217728.0 * f / (f + 44100.0 / (2 * std::numbers::pi))),
              (*block)[14]);
}

// ---- Type 29's node pool ----

TEST_F(QrpkModelTest, TheNodePoolFillsToItsLimitAndTheTitleWarnsOnTheWay) {
    Begin(29);
    ASSERT_EQ(2048, model_->NodeLimit());
    char text[CQRPKDevSettings::kWarningTextMax] = "";
    const auto fill = [&](int from, int to) {
        for (int n = from; n < to; ++n)
            model_->SetNodeGain(n % 64, 0, n / 64, 0.5f);
    };
    fill(0, 2038);
    EXPECT_EQ(0, model_->GetWarningText(text));
    fill(2038, 2039);
    ASSERT_EQ(1, model_->GetWarningText(text));
    EXPECT_STREQ("High Node Count reached!", text);
    fill(2039, 2048);
    EXPECT_EQ(2047, model_->NodeOfCell(2047 % 64, 0, 2047 / 64));
    ASSERT_EQ(1, model_->GetWarningText(text));
    EXPECT_STREQ("Maximum Node Count reached!", text);
    // The next crosspoint waits silently for a node, and asks again (0) until it has one.
    const std::size_t writes = fake_->nodeWrites.size();
    EXPECT_EQ(0, model_->SetNodeGain(0, 0, 32, 0.5f));
    EXPECT_EQ(CQRPKDevSettings::kNodeWanted, model_->NodeOfCell(0, 0, 32));
    EXPECT_EQ(writes, fake_->nodeWrites.size());
    EXPECT_EQ(2048, model_->UsedNodes());
    char info[200] = "";
    ASSERT_EQ(1, model_->GetInfoText(info, sizeof(info)));
    EXPECT_STREQ("Test Device (1)\n\nActive Nodes: 2048 of 2048\n\n\n", info);
}

TEST_F(QrpkModelTest, AMutedCrosspointKeepsItsNodeForThreeMoreZeroWrites) {
    Begin(29);
    model_->SetNodeGain(5, 1, 3, 1.0f);
    const int node = model_->NodeOfCell(5, 1, 3);
    ASSERT_EQ(0, node);
    ASSERT_EQ(1u, fake_->nodeWrites.size());
    EXPECT_EQ(1, fake_->nodeWrites[0].assign);
    EXPECT_EQ(3 * 512 + 256 + 5, fake_->nodeWrites[0].route);
    EXPECT_EQ(32768, fake_->nodeWrites[0].gain);
    // Until the node is free the group answers 0, so the engine keeps handing the zero.
    EXPECT_EQ(0, model_->SetNodeGain(5, 1, 3, 0.0f));  // the one zero write
    EXPECT_EQ(0, model_->SetNodeGain(5, 1, 3, 0.0f));
    EXPECT_EQ(0, model_->SetNodeGain(5, 1, 3, 0.0f));
    EXPECT_EQ(node, model_->NodeOfCell(5, 1, 3));
    EXPECT_EQ(1, model_->UsedNodes());
    EXPECT_EQ(1, model_->SetNodeGain(5, 1, 3, 0.0f));  // the third after it frees the node
    EXPECT_EQ(CQRPKDevSettings::kNoNode, model_->NodeOfCell(5, 1, 3));
    EXPECT_EQ(0, model_->UsedNodes());
    ASSERT_EQ(2u, fake_->nodeWrites.size());
    EXPECT_EQ(0, fake_->nodeWrites[1].gain);
    EXPECT_EQ(0, fake_->nodeWrites[1].assign);
}

TEST_F(QrpkModelTest, NodesGoOnlyToChannelsThatExistOrToTheFxBus) {
    Begin(29);
    fake_->refuseAssign = true;
    model_->SetNodeGain(1, 0, 2, 0.5f);
    EXPECT_EQ(CQRPKDevSettings::kNoNode, model_->NodeOfCell(1, 0, 2));
    EXPECT_EQ(0, model_->UsedNodes());
    fake_->refuseAssign = false;
    model_->SetNodeGain(1, 0, 68, 0.5f);  // the FX bus output
    model_->SetNodeGain(69, 1, 0, 0.5f);  // the FX bus playback
    model_->SetNodeGain(1, 0, 70, 0.5f);  // beyond the outputs
    model_->SetNodeGain(70, 0, 0, 0.5f);  // beyond the inputs
    EXPECT_EQ(0, model_->NodeOfCell(1, 0, 68));
    EXPECT_EQ(1, model_->NodeOfCell(69, 1, 0));
    EXPECT_EQ(CQRPKDevSettings::kNoNode, model_->NodeOfCell(1, 0, 70));
    EXPECT_EQ(CQRPKDevSettings::kNoNode, model_->NodeOfCell(70, 0, 0));
    EXPECT_EQ(2, model_->UsedNodes());
}

TEST_F(QrpkModelTest, DoubleSpeedReleasesTheNodesBeyondItsLimit) {
    Begin(29);
    for (int n = 0; n < 1100; ++n)
        model_->SetNodeGain(n % 36, 0, 2 + n / 36, 0.5f);
    ASSERT_EQ(1100, model_->UsedNodes());
    fake_->rateIndex = 4;
    Tick(*model_);
    EXPECT_EQ(1024, model_->NodeLimit());
    for (int n = 0; n < 1100; ++n) {
        const int expected = n < 1024 ? n : CQRPKDevSettings::kNoNode;
        ASSERT_EQ(expected, model_->NodeOfCell(n % 36, 0, 2 + n / 36)) << n;
    }
}

// The device narrows its inputs and widens them again: the send it lost its node for gets one
// back, because the engine hands it again.
TEST_F(QrpkModelTest, ASendWhoseNodeTheDeviceTookBackGetsOneWhenItsInputReturns) {
    Begin(29);
    SetRaw(Send(SECTION_INPUT, 4, 2), 0.0f);
    Tick(*model_, 30);
    ASSERT_LT(model_->NodeOfCell(4, 0, 2), CQRPKDevSettings::kNodeWanted);
    fake_->inputEnd = 4;
    fake_->changeFlag = 1;
    model_->FlushToDevice(0, 0);
    ASSERT_EQ(CQRPKDevSettings::kNoNode, model_->NodeOfCell(4, 0, 2));
    fake_->inputEnd = -1;
    fake_->changeFlag = 1;
    model_->FlushToDevice(0, 0);
    Tick(*model_, 30);
    EXPECT_LT(model_->NodeOfCell(4, 0, 2), CQRPKDevSettings::kNodeWanted);
}

// ---- What the device reports ----

TEST_F(QrpkModelTest, PocketraStatusEventsSetDimMonitorAndRecall) {
    Begin(5);
    SetRaw(Global(GP_MAIN_CHANNEL), 0.0f);
    Report({0x100020 | 0x80});
    EXPECT_EQ(1.0f, Get(Global(GP_DIM_ENABLE)));
    EXPECT_EQ(128.0f, Get(Global(kGlobalLastStatePK)));
    Report({0x100000});
    EXPECT_EQ(0.0f, Get(Global(GP_DIM_ENABLE)));
    EXPECT_EQ(0.0f, Get(Global(kGlobalLastStatePK)));
    SetRaw(OutputLevel(0), -4.0f);
    Report({0x100002});  // long press: the main level becomes the recall level
    EXPECT_EQ(-4.0f, Get(Global(GP_RECALL_LEVEL)));
    SetRaw(OutputLevel(0), -20.0f);
    Report({0x100001});  // short press: recall
    EXPECT_EQ(-4.0f, Get(OutputLevel(0)));
    EXPECT_EQ(0.0f, Get(Global(GP_DIM_ENABLE)));
}

TEST_F(QrpkModelTest, ThePocketrasMonitorPairFollowsSpeakerBOnlyWithGlobalMuteOnItsFirstKey) {
    Begin(5);
    SetRaw(Global(GP_MAIN_CHANNEL), 0.0f);
    SetRaw(Global(GP_MAIN_B_CHANNEL), 2.0f);
    Report({0x100000 | 0x80});
    EXPECT_EQ(0.0f, Get(Global(GP_SPEAKER_B_SELECT)));
    Report({0x100000});
    AssignKey(*model_, 0, "Global Mute", KEY_MODE_TOGGLE);
    model_->EndUserActivity();
    Report({0x100000 | 0x80});  // the second pair: Main B
    EXPECT_EQ(1.0f, Get(Global(GP_SPEAKER_B_SELECT)));
    model_->EndUserActivity();
    fake_->Forget();
    Report({0x100000});
    EXPECT_TRUE(fake_->Queued(0x280100));
    EXPECT_EQ(0.0f, Get(Global(GP_SPEAKER_B_SELECT)));
}

TEST_F(QrpkModelTest, AssignedPanelKeysRunTheirFunctionsInsteadOfTheirOwn) {
    Begin(29);
    constexpr int kKey2 = 0x4000000;
    constexpr int kKey3 = 0x20000000;
    AssignKey(*model_, 2, "Mono (Main Out)", KEY_MODE_TOGGLE);
    AssignKey(*model_, 3, "Mute Group 2", KEY_MODE_PUSH);
    Report({0});
    Report({kKey2});
    EXPECT_EQ(1.0f, Get(Global(GP_MONO_MAIN_OUT)));
    EXPECT_EQ(-1, model_->EncoderOutput()) << "key 2 no longer selects the encoder output";
    Flush();
    // Key 2's LED is bit 1 of the program keys' word, sent as 0x8000.
    const std::array<int, 2> lit{0x8000, 0x8000};
    EXPECT_NE(std::find(fake_->controls.begin(), fake_->controls.end(), lit),
              fake_->controls.end());
    Report({0});
    Report({kKey3});
    EXPECT_EQ(1.0f, Get(Global(GP_MUTE_GROUP_1 + 1)));
    EXPECT_EQ(0.0f, Get(Global(GP_DIM_ENABLE)));
    Report({0});
    EXPECT_EQ(0.0f, Get(Global(GP_MUTE_GROUP_1 + 1))) << "Push mode";
    EXPECT_EQ(0.0f, Get(Global(GP_DIM_ENABLE))) << "key 3 no longer toggles DIM";
}

TEST_F(QrpkModelTest, TheControlRoomKnobSetsTheMainPairOnceItMoves) {
    Begin(27);
    SetRaw(Global(GP_MAIN_CHANNEL), 0.0f);
    SetRaw(Chan(SECTION_OUTPUT, 0, CP_STEREO), 1.0f);
    Report({0, 1, 231, 227, 0, 0}, 5);  // -6 dB and -8 dB
    float level = 0, balance = 0;
    GainsToBalanceLevel(DbToGain(-6.0f), DbToGain(-8.0f), &level, &balance);
    EXPECT_NEAR(level, Get(OutputLevel(0)), 0.01);
    EXPECT_NEAR(balance, Get(OutputLevel(0, XP_PAN)), 0.01);
    // The same report again changes nothing the user set since.
    SetRaw(OutputLevel(0), -30.0f);
    Report({0, 1, 231, 227, 0, 0}, 5);
    EXPECT_EQ(-30.0f, Get(OutputLevel(0)));
}

TEST_F(QrpkModelTest, ReportedInputGainsAreTheGainWordsReadBack) {
    struct Case {
        int type;
        int input;
        float model;
        int reported;
        float after;
    };
    const Case cases[] = {
        {5, 0, 30, 8, 30},  // the echo of what was sent
        {5, 0, 30, 9, 33},  // the Pocketra's 3 dB steps from 6 dB
        {27, 0, 30, 30, 30}, {27, 0, 30, 32, 32},
        {27, 2, 20, 44, 22},                    // inputs 3 and 4 in half-dB steps
        {3, 2, 20, 44, 22},  {3, 1, 20, 9, 0},  // below the QR's first step
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type << " reported " << c.reported);
        Begin(c.type);
        SetRaw(Chan(SECTION_INPUT, c.input, CP_CHAN_GAIN), c.model);
        // The other inputs stay at gain 0, which the device reports as 0.
        std::vector<int> events = {0, 2, 0, 0, 0, 0};
        events[static_cast<std::size_t>(2 + c.input)] = c.reported;
        if (c.type == 3) {
            events.erase(events.begin());
            Report(events);
        } else {
            Report(events, 5);
        }
        EXPECT_EQ(c.after, Get(Chan(SECTION_INPUT, c.input, CP_CHAN_GAIN)));
    }
}

TEST_F(QrpkModelTest, TheEncoderMovesTheSelectedOutputInGrowingSteps) {
    struct Case {
        float start;
        int counts;
        float after;
    };
    const Case cases[] = {
        {-20, 1, -18.5f}, {-20, -1, -21.5f}, {-70, 1, -64.5f}, {-3, 1, -2.5f}, {5.8f, 1, 6.0f},
    };
    constexpr int kPanel = 0x80 | 0x100000;  // encoder active, output pair 2 under the key
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " by " << c.counts);
        Begin(27);
        SetRaw(OutputLevel(2), c.start);
        Report({kPanel});              // the first report only sets where things stand
        Report({kPanel | 0x4000000});  // key 2: select
        ASSERT_EQ(2, model_->EncoderOutput());
        Report({kPanel | ((c.counts & 0xF) << 16)});
        EXPECT_NEAR(c.after, Get(OutputLevel(2)), 0.001);
    }
    // Key 2 again deselects, and its LEDs go out.
    Report({0x80 | 0x100000 | 0x4000000 | (1 << 16)});
    EXPECT_EQ(-1, model_->EncoderOutput());
    ASSERT_FALSE(fake_->controls.empty());
    EXPECT_EQ((std::array<int, 2>{0, 0xC00}), fake_->controls.back());
}

TEST_F(QrpkModelTest, AnEncoderPairBeyondTheThreeTogglesIsServedWithoutOne) {
    Begin(27);
    constexpr int kPanel = 0x80 | 0x300000;  // the panel names output pair 6
    Report({kPanel});
    Report({kPanel | 0x4000000});
    ASSERT_EQ(6, model_->EncoderOutput());
    Report({kPanel | 0x10000000});
    for (int pair = 0; pair < 3; ++pair)
        EXPECT_EQ(0, model_->OutputToggle(pair));
    // Output 6 exists on this model: the encoder moves it.
    SetRaw(OutputLevel(6), -20.0f);
    Report({kPanel | (1 << 16)});
    EXPECT_NEAR(-18.5f, Get(OutputLevel(6)), 0.001);
}

TEST_F(QrpkModelTest, KeyThreeTogglesDimOrRecallsWhenHeld) {
    Begin(27);
    SetRaw(Global(GP_RECALL_LEVEL), -12.0f);
    SetRaw(OutputLevel(0), -3.0f);
    constexpr int kKey3 = 0x20000000;
    Report({0});
    Report({kKey3});
    Report({0});
    EXPECT_EQ(1.0f, Get(Global(GP_DIM_ENABLE)));
    for (int i = 0; i < 50; ++i)
        Report({kKey3});
    Report({0});
    EXPECT_EQ(-12.0f, Get(OutputLevel(0)));
    EXPECT_EQ(0.0f, Get(Global(GP_DIM_ENABLE)));
}

TEST_F(QrpkModelTest, TheQRsKnobTurnsTheMainOutputAndItsEndStopIsOff) {
    struct Case {
        bool stereo;
        int left;
        int right;
        float mainAfter;
    };
    const Case cases[] = {
        {false, -10, 0, -10.0f}, {false, -60, 0, -65.0f}, {true, -10, -10, -10.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "stereo " << c.stereo << " " << c.left);
        Begin(3);
        SetRaw(Global(GP_MAIN_CHANNEL), 0.0f);
        SetRaw(Chan(SECTION_OUTPUT, 0, CP_STEREO), c.stereo ? 1.0f : 0.0f);
        SetRaw(Chan(SECTION_OUTPUT, 1, CP_STEREO), c.stereo ? 1.0f : 0.0f);
        Report({1, c.left, c.right, 0, 0});
        EXPECT_NEAR(c.mainAfter, Get(OutputLevel(0)), 0.01);
    }
}

// ---- Texts and stored keys ----

TEST_F(QrpkModelTest, InfoTextLinesStopShortOfTheBufferEnd) {
    Begin(5);
    char text[200] = "";
    ASSERT_EQ(1, model_->GetInfoText(text, 200));
    EXPECT_STREQ("Test Device (1)\n\n\n\n\n", text);
    ASSERT_EQ(1, model_->GetInfoText(text, 60));
    EXPECT_STREQ("Test Device (1)\n", text);
    EXPECT_EQ(0, model_->GetInfoText(nullptr, 60));
}

TEST_F(QrpkModelTest, TheQRsInputPadAndLevelFollowTheStoredFirmwareGeneration) {
    struct Case {
        int generation;
        float pad;
        float level;
        float padAfter;
        float levelAfter;
    };
    const Case cases[] = {{0, 1, 1, 1, 2}, {0, 0, 2, 0, 1}, {1, 0, 2, 1, 2}, {1, 1, 1, 0, 1}};
    for (const Case& c : cases) {
        Begin(3, 1);
        SetRaw(Chan(SECTION_INPUT, 3, CP_INPUT_PAD), c.pad);
        SetRaw(Chan(SECTION_INPUT, 3, CP_CHAN_LEVEL), c.level);
        CXmlSettingsDoc doc;
        ASSERT_EQ(1, doc.SetInt("Dev", "DeviceSettings", "FirmwareGenQR", c.generation));
        model_->LoadDeviceXml(&doc, "Dev", 0);
        EXPECT_EQ(c.padAfter, Get(Chan(SECTION_INPUT, 3, CP_INPUT_PAD)));
        EXPECT_EQ(c.levelAfter, Get(Chan(SECTION_INPUT, 3, CP_CHAN_LEVEL)));
    }
    CXmlSettingsDoc saved;
    model_->SaveDeviceXml(&saved, "Dev", 0);
    EXPECT_EQ(1, saved.GetInt("Dev", "DeviceSettings", "FirmwareGenQR", -1));
    EXPECT_EQ(1, model_->GetFirmwareVersion());
}

}  // namespace
}  // namespace model_test
