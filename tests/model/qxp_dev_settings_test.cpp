// The model group of the Brisanta QX+ against a stand-in device object: the connection (the
// counter, the question asked through the message queue while the tick goes on, the unit's
// settings and mix taken into the model), the crosspoint and register words, the recorder, and
// the unit's reports that must be checked before they index anything.

#include "model/groups/qxp_dev_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <ostream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "base/clock.h"
#include "base/preference_globals.h"
#include "device/command_words.h"
#include "fake_card_io.h"
#include "model/user_messages.h"
#include "model_fixture.h"
#include "simdev/sim_transport.h"
#include "simdev/tb_driver.h"
#include "simdev/usb3_driver.h"
#include "tick_thread.h"

namespace model_test {
namespace {

// The unit's side: the command words it took, the words it has to say, a queue that can fill.
class FakeDspCardIO : public FakeCardIO {
public:
    std::vector<std::uint32_t> words;
    std::vector<std::uint32_t> toMixer;
    int room = 1 << 30;  // words the queue still takes

    int QueueCommand(std::uint32_t word) override {
        if (room <= 0) return 0;
        --room;
        words.push_back(word);
        return 1;
    }
    int GetDeviceEvents(int* out, int* count) override {
        if (toMixer.empty()) return 0;
        const std::size_t n = std::min<std::size_t>(toMixer.size(), sv::CCardIO::kEventWordsMax);
        for (std::size_t i = 0; i < n; ++i)
            out[i] = static_cast<int>(toMixer[i]);
        *count = static_cast<int>(n);
        toMixer.erase(toMixer.begin(), toMixer.begin() + static_cast<std::ptrdiff_t>(n));
        return 1;
    }
    bool Saw(std::uint32_t w) const {
        return std::find(words.begin(), words.end(), w) != words.end();
    }
    // A register report (odd parity, as the unit sends it).
    void Report(int address, int v) {
        toMixer.push_back(sv::WithParity(static_cast<std::uint32_t>(address) << 16 |
                                         (static_cast<std::uint32_t>(v) & 0xFFFF)));
    }
    void MixReport(int channel, int output, int kind, int value) {
        // Bit 30 marks a mix report.
        toMixer.push_back(sv::WithParity(0x40000000u | static_cast<std::uint32_t>(channel) << 22 |
                                         static_cast<std::uint32_t>(output) << 15 |
                                         static_cast<std::uint32_t>(kind) << 13 |
                                         (static_cast<std::uint32_t>(value) & 0x1FFF)));
    }
};

class ManualQxp : public CQXPDevSettings {
public:
    ManualQxp() { DisablePeriodicTick(); }
    void InstallDevice(CardIOPtr device) { ReplaceDeviceObject(std::move(device), 1); }
};

class QxpTest : public ::testing::Test {
protected:
    void SetUp() override {
        DrainMessages();
        SetUserQuestionsTaken(true);
        g_AlwaysUseAppSettings = 0;
        model_ = std::make_unique<ManualQxp>();
        ASSERT_EQ(1, model_->Init("Brisanta QX+ (1)", 28, 0, 0));
        auto device = std::make_unique<FakeDspCardIO>();
        unit_ = device.get();
        model_->InstallDevice(std::move(device));
        nIn_ = model_->InputCount();
    }
    void TearDown() override {
        model_.reset();
        g_AlwaysUseAppSettings = 0;
        DrainMessages();
    }
    // Past the connection with the program's state kept, and the state sent.
    void Connected() {
        Tick(*model_, 20);
        ASSERT_EQ(0, model_->WriteHoldOff());
        Tick(*model_, 120);
        unit_->words.clear();
    }
    void Set(ParamAddress a, float v) {
        std::lock_guard<std::recursive_mutex> lock(model_->ModelMutex());
        model_->SetParamByAddress(&a, v, CLIENT_ID_NONE, 0);
    }
    float Get(ParamAddress a) {
        float v = -999.0f;
        model_->GetParam(&a, &v, CLIENT_ID_NONE);
        return v;
    }
    static std::uint32_t Reg(int address, int v) {
        return static_cast<std::uint32_t>(address) << 16 | (static_cast<std::uint32_t>(v) & 0xFFFF);
    }

    sv::ScopedTickCount clock_{900000};
    std::unique_ptr<ManualQxp> model_;
    FakeDspCardIO* unit_ = nullptr;
    int nIn_ = 0;
};

// ---------------------------------------------------------------------------------------------
// The connection

TEST_F(QxpTest, UnitWithoutStateGetsTheCounterAndTheWholeModelUnasked) {
    Tick(*model_, 7);
    EXPECT_TRUE(unit_->Saw(CQXPDevSettings::kCounterWordBase | 1));
    EXPECT_EQ(1, model_->ConnectionIndex());
    Tick(*model_, 10);
    EXPECT_FALSE(AnswerQuestion(1));
    EXPECT_TRUE(unit_->Saw(CQXPDevSettings::kKeepModelWord));
    EXPECT_GT(model_->SendCountdown(), CQXPDevSettings::kKeepSendCountdown - 10);
    Tick(*model_, 3);
    // Everything the model holds goes out: input 2's phase at 2 * 48 + 7 = 103.
    EXPECT_EQ(103, model_->AddressOf(SECTION_INPUT, 2, CP_PHASE_INVERT));
    EXPECT_TRUE(unit_->Saw(Reg(103, 0)));
}

TEST_F(QxpTest, UnitSettingsAreTakenWhenTheUserSaysNo) {
    unit_->Report(0x3203, 2 << 14);  // the unit has settings of its own
    Tick(*model_, 14);
    std::string text;
    ASSERT_TRUE(model_->IsAsking());
    // The tick goes on while the question waits; nothing is written meanwhile.
    unit_->words.clear();
    Tick(*model_, 40);
    EXPECT_TRUE(unit_->words.empty());
    EXPECT_EQ(1, model_->WriteHoldOff());
    ASSERT_TRUE(AnswerQuestion(0, &text));
    EXPECT_EQ(0, text.rfind("Changes detected - Channel and FX settings", 0)) << text;
    Tick(*model_);
    EXPECT_TRUE(unit_->Saw(CQXPDevSettings::kSettingsReportWord));
    EXPECT_EQ(CQXPDevSettings::kPhaseSettings, model_->ReadBackPhase());
    // The unit's report arrives and is taken.
    unit_->Report(103, 1);
    unit_->Report(0x3000 + 0x53, -250);  // "DIM Level" -25 dB
    Tick(*model_, 2);
    EXPECT_FLOAT_EQ(1.0f, Get(Chan(SECTION_INPUT, 2, CP_PHASE_INVERT)));
    EXPECT_FLOAT_EQ(-25.0f, Get(Global(GP_DIM_LEVEL)));
    Tick(*model_, CQXPDevSettings::kSettingsHoldOff);
    EXPECT_TRUE(unit_->Saw(CQXPDevSettings::kKeepModelWord));
    EXPECT_EQ(0, model_->WriteHoldOff());
}

TEST_F(QxpTest, UnitMixIsTakenAfterTheMixReport) {
    Set(Chan(SECTION_INPUT, 5, CP_PHASE_INVERT), 1.0f);  // the user changed the model
    Tick(*model_, 14);
    std::string text;
    ASSERT_TRUE(AnswerQuestion(0, &text));
    EXPECT_NE(std::string::npos, text.find("Mix Settings can be estimated only."));
    Tick(*model_, CQXPDevSettings::kSettingsHoldOff + 1);
    EXPECT_TRUE(unit_->Saw(CQXPDevSettings::kMixReportWord));
    EXPECT_EQ(CQXPDevSettings::kPhaseMix, model_->ReadBackPhase());
    unit_->MixReport(3, 4, 0, -120);                      // input 3 to output 4 at -12 dB
    unit_->MixReport(3, 4, 1, -50);                       // pan -0.5
    unit_->MixReport(0, CQXPDevSettings::kFxPair, 0, 0);  // the end
    Tick(*model_, 5);
    EXPECT_EQ(0, model_->WriteHoldOff());
    EXPECT_NEAR(-12.0f, Get(Send(SECTION_INPUT, 3, 4)), 0.01f);
    EXPECT_NEAR(-0.5f, Get(Send(SECTION_INPUT, 3, 4, XP_PAN)), 0.01f);
}

TEST_F(QxpTest, PreferenceKeepsTheModelUnasked) {
    g_AlwaysUseAppSettings = 1;
    unit_->Report(0x3203, 2 << 14);
    Set(Chan(SECTION_INPUT, 5, CP_PHASE_INVERT), 1.0f);
    Tick(*model_, 16);
    EXPECT_FALSE(AnswerQuestion(1));
    EXPECT_TRUE(unit_->Saw(CQXPDevSettings::kKeepModelWord));
}

// ---------------------------------------------------------------------------------------------
// Words

TEST_F(QxpTest, CrosspointWordsCarryLevelAndPan) {
    Connected();
    std::lock_guard<std::recursive_mutex> lock(model_->ModelMutex());
    auto gainWord = [](int source, int output, int g) {
        return ((static_cast<std::uint32_t>(source | 0x100) << 7 |
                 static_cast<std::uint32_t>(output))
                << 15) |
               (static_cast<std::uint32_t>(g) & 0x1FFF);
    };
    auto panWord = [](int source, int output, int p) {
        return ((static_cast<std::uint32_t>(source) << 7 | static_cast<std::uint32_t>(output))
                << 15) |
               (static_cast<std::uint32_t>(p) & 0x1FFF) | 0x40004000;
    };
    struct Case {
        int kind, channel, output;
        float dB, pan;
        std::vector<std::uint32_t> words;
    };
    const int pb = nIn_ + 1;  // playback 1's source index
    const std::vector<Case> cases = {
        {0, 0, 0, -10.0f, 0.0f, {gainWord(0, 0, -100)}},
        {0, 0, 0, -65.0f, 0.0f, {gainWord(0, 0, -650)}},
        {0, 1, 2, 6.0f, -0.5f, {gainWord(1, 2, 60), panWord(1, 2, -50)}},
        {1, 1, 3, -500.0f, 0.25f, {gainWord(pb, 3, -4096), panWord(pb, 3, 25)}},
        // Back to the centre: one gain word with the centring bit, no pan word.
        {1, 1, 3, -20.0f, 0.0f, {gainWord(pb, 3, -200) + 0x2000}},
    };
    for (const Case& c : cases) {
        unit_->words.clear();
        EXPECT_EQ(1, model_->SetMatrixGainPan(c.channel, c.kind, c.output, c.dB, c.pan));
        EXPECT_EQ(c.words, unit_->words) << c.dB;
    }
    // A full queue keeps the shadow, so the word goes again.
    unit_->room = 0;
    EXPECT_EQ(0, model_->SetMatrixGainPan(0, 0, 0, -10.0f, 0.0f));
    EXPECT_EQ(-650, model_->GainShadow(0, 0));
}

TEST_F(QxpTest, ModelChangesBecomeRegisterWords) {
    Connected();
    struct Case {
        const char* what;
        ParamAddress address;
        float value;
        std::uint32_t word;
    };
    const std::vector<Case> cases = {
        {"input phase", Chan(SECTION_INPUT, 2, CP_PHASE_INVERT), 1.0f, Reg(103, 1)},
        {"input reverb send", Chan(SECTION_INPUT, 0, CP_REV_SEND), -20.0f, Reg(1, -200)},
        {"playback width", Chan(SECTION_PLAYBACK, 1, CP_WIDTH), 0.5f, Reg((nIn_ + 1) * 48 + 3, 50)},
        {"output level", OutputLevel(2), -12.0f, Reg((nIn_ + 2) * 48, -120)},
        {"output equaliser", Chan(SECTION_OUTPUT, 1, 27), 3.0f, Reg((nIn_ + 1) * 48 + 17, 30)},
        {"echo delay", Global(GP_ECHO_DELAY_TIME), 0.5f, Reg(0x3016, 500)},
        {"DIM level", Global(GP_DIM_LEVEL), -30.0f, Reg(0x3053, -300)},
    };
    for (const Case& c : cases) {
        unit_->words.clear();
        Set(c.address, c.value);
        Tick(*model_, 2);
        EXPECT_TRUE(unit_->Saw(c.word)) << c.what << " " << std::hex << c.word;
    }
}

TEST_F(QxpTest, ConnectionIndexIsKeptInTheOwnFileOnly) {
    Tick(*model_, 10);
    CXmlSettingsDoc doc;
    model_->SaveDeviceXml(&doc, "Dev", 0);
    EXPECT_EQ(-5, doc.GetInt("Dev", "DeviceSettings", "ConnectionIndex", -5));
    model_->SaveDeviceXml(&doc, "Dev", 1);
    EXPECT_EQ(1, doc.GetInt("Dev", "DeviceSettings", "ConnectionIndex", -5));
    doc.SetInt("Dev", "DeviceSettings", "ConnectionIndex", 41);
    model_->LoadDeviceXml(&doc, "Dev", 1);
    EXPECT_EQ(41, model_->ConnectionIndex());
    char text[300] = {};
    ASSERT_EQ(1, model_->GetInfoText(text, sizeof(text)));
    EXPECT_STREQ("Brisanta QX+ (1)\nSW Version: 0\nActive Nodes: 0\n\n\n", text);
}

// ---------------------------------------------------------------------------------------------
// The recorder, and reports that carry indices

TEST_F(QxpTest, RecorderFollowsItsRegistersAndItsCommandsNeedTheUnit) {
    Connected();
    unit_->Report(0x33F4, 6);  // recording
    unit_->Report(0x33F4 + 1, 3725);
    unit_->Report(0x33F4 + 2, 0);
    Tick(*model_, 2);
    char text[kRecorderTimeTextMax] = {};
    ASSERT_EQ(1, model_->GetRecorderTimeText(text));
    EXPECT_STREQ("01:02:05", text);
    EXPECT_EQ(1, model_->RecorderTransport(4));
    EXPECT_EQ(1, model_->RecorderTransport(4));
    EXPECT_TRUE(unit_->Saw(0x3E9A8120));
    // The unit stops on its own after that: the user asked, so nobody is told.
    unit_->Report(0x33F4, 5);
    Tick(*model_, 2);
    UserMessage m;
    EXPECT_EQ(0, TakeUserMessage(&m));

    unit_->answers = false;
    Tick(*model_, 2);
    ASSERT_EQ(0, model_->IsPresent());
    unit_->words.clear();
    EXPECT_EQ(0, model_->RecorderTransport(1));
    EXPECT_EQ(0, model_->SendRecorderCommand(155, 0x8000));
    EXPECT_TRUE(unit_->words.empty());
}

TEST_F(QxpTest, ReportsOutsideTheTablesAreIgnored) {
    Connected();
    unit_->MixReport(200, 3, 0, 10);      // a channel beyond the table
    unit_->MixReport(5, 93, 3, 10);       // a kind beyond level and pan
    unit_->Report(0x3202, 0xFF00);        // a status word of a channel the model does not have
    unit_->Report(0x33F4 + 6, 5000);      // a file count beyond the list
    unit_->Report(0x332C + 199, 0x0107);  // the last entry of the second byte table
    Tick(*model_, 2);
    EXPECT_EQ(CQXPDevSettings::kNotReported, model_->DeviceGain(2 * 93 + 1, 5));
    RecorderStatus s;
    ASSERT_EQ(1, model_->GetRecorderStatus(&s));
    EXPECT_EQ(kRecorderFileMax, s.FileCount);
    EXPECT_EQ(7, model_->GetDeviceInputByte(199, SECTION_OUTPUT, 1));
}

}  // namespace
}  // namespace model_test

// ---------------------------------------------------------------------------------------------
// Over USB 3, against the simulated driver

namespace model_test {
namespace {

// Variant 0: Thunderbolt or its PCIe card; 1: USB 3.
class QxpSimFixture {
protected:
    void SetUpSim() {
        DrainMessages();
        SetUserQuestionsTaken(true);
        g_AlwaysUseAppSettings = 0;
        sv::SetDeviceTransport(&transport_);
    }
    void TearDownSim() {
        model_.reset();
        sv::SetDeviceTransport(nullptr);
        g_AlwaysUseAppSettings = 0;
        DrainMessages();
    }
    // The unit, before a model connects to it.
    void AddUnit(int variant) {
        variant_ = variant;
        sv::sim::CSimDevice* device = transport_.AddDevice(28, variant);
        ASSERT_NE(device, nullptr);
        if (variant == 1) {
            usb3_ = static_cast<sv::sim::CSimUsb3Driver*>(device->Driver());
            dsp_ = usb3_->DspState();
        } else {
            tb_ = static_cast<sv::sim::CSimQXpTbDriver*>(device->Driver());
            dsp_ = tb_->DspState();
        }
        ASSERT_NE(dsp_, nullptr);
    }
    // A model of its own connects (the one before, if any, is gone).
    void Connect() {
        model_.reset();
        model_ = std::make_unique<ManualQxp>();
        ASSERT_EQ(1, model_->Init("Brisanta QX+ (1)", 28, 0, variant_));
        ASSERT_EQ(1, model_->IsPresent());
        nIn_ = model_->InputCount();
    }
    // Ticks until the connection has decided, or until it asks.
    void RunConnection() {
        for (int i = 0; i < 2000 && model_->WriteHoldOff() > 0 && !model_->IsAsking(); ++i)
            Tick(*model_);
    }
    // A unit that took the model's whole state, then a new connection to it.
    void Begin(int variant) {
        AddUnit(variant);
        Connect();
        RunConnection();
        ASSERT_EQ(0, model_->WriteHoldOff());
        Tick(*model_, 300);  // the model's state reaches the unit
        ClearWords();
    }
    float Get(ParamAddress a) {
        float v = -999.0f;
        model_->GetParam(&a, &v, CLIENT_ID_NONE);
        return v;
    }
    std::vector<std::uint32_t> Words() const {
        if (usb3_ != nullptr) return usb3_->ReceivedWords();
        return tb_ != nullptr ? tb_->ReceivedWords() : std::vector<std::uint32_t>{};
    }
    void ClearWords() {
        if (usb3_ != nullptr) usb3_->ClearReceivedWords();
        if (tb_ != nullptr) tb_->ClearReceivedWords();
    }
    bool Saw(std::uint32_t word) const {
        for (std::uint32_t w : Words()) {
            if ((w & 0x7FFFFFFF) == word) return true;
        }
        return false;
    }

    sv::ScopedTickCount clock_{950000};
    sv::sim::CSimTransport transport_;
    sv::sim::CSimUsb3Driver* usb3_ = nullptr;
    sv::sim::CSimQXpTbDriver* tb_ = nullptr;
    sv::sim::CSimDspState* dsp_ = nullptr;
    std::unique_ptr<ManualQxp> model_;
    int variant_ = 0;
    int nIn_ = 0;
};

class QxpSimTest : public QxpSimFixture, public ::testing::TestWithParam<int> {
protected:
    void SetUp() override { SetUpSim(); }
    void TearDown() override { TearDownSim(); }
};

TEST_P(QxpSimTest, FaderChangeReachesTheUnitWithinTwoTicks) {
    const int variant = GetParam();
    sv::sim::CSimDevice* device = transport_.AddDevice(28, variant);
    ASSERT_NE(device, nullptr);
    if (variant == 1) {
        usb3_ = static_cast<sv::sim::CSimUsb3Driver*>(device->Driver());
    } else {
        tb_ = static_cast<sv::sim::CSimQXpTbDriver*>(device->Driver());
    }
    model_ = std::make_unique<ManualQxp>();
    ASSERT_EQ(1, model_->Init("Brisanta QX+ (1)", 28, 0, variant));
    ASSERT_EQ(1, model_->IsPresent());
    // The connection, then the whole state through the command queue.
    Tick(*model_, 1500);
    ASSERT_EQ(0, model_->WriteHoldOff());
    ClearWords();
    const int nIn = model_->InputCount();
    ParamAddress fader = OutputLevel(4);
    {
        std::lock_guard<std::recursive_mutex> lock(model_->ModelMutex());
        model_->SetParamByAddress(&fader, -12.0f, CLIENT_ID_NONE, 0);
    }
    Tick(*model_, 2);
    EXPECT_TRUE(Saw(static_cast<std::uint32_t>((nIn + 4) * 48) << 16 | (-120 & 0xFFFF)));
}

INSTANTIATE_TEST_SUITE_P(Connections, QxpSimTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return p.param == 0 ? std::string("Thunderbolt") : std::string("Usb3");
                         });

// ---------------------------------------------------------------------------------------------
// The read-back against the unit's own state

struct ReadBackCase {
    const char* name;
    bool settingsDiffer;  // input 2's phase changed on the unit
    bool mixDiffers;      // input 1 to output 0 moved on the unit
    int preference;       // "AlwaysUseSonvistaSettings"
    int answer;           // -1: no question expected
    const char* question;
    bool takesSettings;  // the model ends with the unit's settings
    bool takesMix;       // and with its mix
};

void PrintTo(const ReadBackCase& c, std::ostream* os) {
    *os << c.name;
}

constexpr char kSettingsText[] = "Changes detected - Channel and FX settings";
constexpr char kMixText[] = "Changes detected - Channel, FX and Mix settings";

class QxpSimReadBackTest : public QxpSimFixture,
                           public ::testing::TestWithParam<std::tuple<int, ReadBackCase>> {
protected:
    void SetUp() override { SetUpSim(); }
    void TearDown() override { TearDownSim(); }
};

TEST_P(QxpSimReadBackTest, UnitStateIsComparedAndTheChosenSideWins) {
    const int variant = std::get<0>(GetParam());
    const ReadBackCase& c = std::get<1>(GetParam());
    Begin(variant);
    const int phaseAddress = model_->AddressOf(SECTION_INPUT, 2, CP_PHASE_INVERT);
    ASSERT_EQ(0, dsp_->RegisterAt(phaseAddress));
    ASSERT_EQ(0, dsp_->UnitChanges());
    // Changes made on the unit while no program drives it.
    model_.reset();
    if (c.settingsDiffer) dsp_->ChangeRegisterOnUnit(phaseAddress, 1);
    if (c.mixDiffers) dsp_->ChangeMixOnUnit(1, 0, -100, -50);  // -10 dB, pan -0.5
    g_AlwaysUseAppSettings = c.preference;
    Connect();
    const float modelSend = Get(Send(SECTION_INPUT, 1, 0));
    RunConnection();
    // The unit answered the counter with its firmware and what was changed on it.
    EXPECT_EQ(model_->ConnectionIndex(), dsp_->ConnectionCounter());
    EXPECT_EQ(sv::sim::DefaultDspFirmware(28), model_->GetFirmwareVersion());

    if (c.answer >= 0) {
        ASSERT_TRUE(model_->IsAsking());
        // The tick goes on while the question waits, and the unit is not written meanwhile.
        ClearWords();
        Tick(*model_, 30);
        EXPECT_TRUE(model_->IsAsking());
        for (std::uint32_t w : Words())
            EXPECT_EQ(sv::kKeepAliveUsb3, w & 0x7FFF0000) << "only keep-alives: " << std::hex << w;
        std::string text;
        ASSERT_TRUE(AnswerQuestion(c.answer, &text));
        EXPECT_EQ(0, text.rfind(c.question, 0)) << text;
    }
    int ticks = 0;
    for (; ticks < 2000 && model_->WriteHoldOff() > 0; ++ticks)
        Tick(*model_);
    // The end of the unit's mix report ends the wait for it.
    if (c.takesMix) {
        EXPECT_LT(ticks, CQXPDevSettings::kSettingsHoldOff + CQXPDevSettings::kMixHoldOff / 2);
    }
    EXPECT_FALSE(AnswerQuestion(1)) << "no other question was asked";
    ASSERT_EQ(0, model_->WriteHoldOff());
    EXPECT_EQ(CQXPDevSettings::kPhaseNone, model_->ReadBackPhase());
    EXPECT_EQ(c.takesSettings || c.takesMix ? 1 : 0, dsp_->SettingsReportRequests());
    EXPECT_EQ(c.takesMix ? 1 : 0, dsp_->MixReportRequests());

    EXPECT_FLOAT_EQ(c.takesSettings ? 1.0f : 0.0f, Get(Chan(SECTION_INPUT, 2, CP_PHASE_INVERT)));
    if (c.takesMix) {
        EXPECT_NEAR(-10.0f, Get(Send(SECTION_INPUT, 1, 0)), 0.05f);
        EXPECT_NEAR(-0.5f, Get(Send(SECTION_INPUT, 1, 0, XP_PAN)), 0.01f);
    } else {
        EXPECT_FLOAT_EQ(modelSend, Get(Send(SECTION_INPUT, 1, 0)));
    }

    // Then the unit holds the model's state, and nothing on it differs any more.
    Tick(*model_, 300);
    EXPECT_EQ(c.takesSettings ? 1 : 0, dsp_->RegisterAt(phaseAddress));
    EXPECT_EQ(model_->GainShadow(0, 1), dsp_->MixValue(1, 0, 0));
    EXPECT_EQ(c.takesMix, dsp_->MixValue(1, 0, 0) == -100);
    EXPECT_EQ(0, dsp_->UnitChanges());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QxpSimReadBackTest,
    ::testing::Combine(
        ::testing::Values(0, 1),
        ::testing::Values(
            ReadBackCase{"Equal", false, false, 0, -1, "", false, false},
            ReadBackCase{"SettingsKeepProgram", true, false, 0, 1, kSettingsText, false, false},
            ReadBackCase{"SettingsTakeUnit", true, false, 0, 0, kSettingsText, true, false},
            ReadBackCase{"SettingsByPreference", true, false, 1, -1, "", false, false},
            ReadBackCase{"MixKeepProgram", false, true, 0, 1, kMixText, false, false},
            ReadBackCase{"MixTakeUnit", false, true, 0, 0, kMixText, false, true},
            ReadBackCase{"MixByPreference", false, true, 1, -1, "", false, false},
            ReadBackCase{"BothTakeUnit", true, true, 0, 0, kMixText, true, true})),
    [](const ::testing::TestParamInfo<std::tuple<int, ReadBackCase>>& p) {
        return std::string(std::get<0>(p.param) == 0 ? "Thunderbolt" : "Usb3") +
               std::get<1>(p.param).name;
    });

// ---------------------------------------------------------------------------------------------
// The recorder of the unit

// A command goes out on the next tick, the unit's answer is read on the one after and taken
// into the model on the third.
constexpr int kAnswerTicks = 3;

class QxpSimRecorderTest : public QxpSimTest {
protected:
    RecorderStatus Status() {
        RecorderStatus s;
        EXPECT_EQ(1, model_->GetRecorderStatus(&s));
        return s;
    }
    std::string TimeText() {
        char text[kRecorderTimeTextMax] = {};
        return model_->GetRecorderTimeText(text) != 0 ? std::string(text) : std::string();
    }
};

TEST_P(QxpSimRecorderTest, TransportFilesAndTimeFollowTheUnit) {
    Begin(GetParam());
    DrainMessages();
    // The unit reported its recorder with the connection.
    RecorderStatus s = Status();
    EXPECT_EQ(5, s.State);
    ASSERT_EQ(3, s.FileCount);
    ASSERT_NE(nullptr, s.Files);
    EXPECT_STREQ("TAKE2", s.Files[1].Name);
    EXPECT_EQ(3725, s.Files[1].Duration);
    EXPECT_EQ(8, s.Files[1].Channels);

    EXPECT_EQ(1, model_->RecorderTransport(1));
    Tick(*model_, kAnswerTicks);
    EXPECT_EQ(sv::sim::CSimDspState::kRecording, dsp_->RecorderState());
    EXPECT_EQ(1, model_->IsRecorderState(1));
    EXPECT_STREQ("REC0001.wav", Status().Name);
    Tick(*model_, 100);  // two seconds
    EXPECT_EQ("00:00:02", TimeText());

    // One press only starts the confirmation, which runs out; two within it stop.
    EXPECT_EQ(1, model_->RecorderTransport(4));
    Tick(*model_, 101);
    EXPECT_EQ(sv::sim::CSimDspState::kRecording, dsp_->RecorderState());
    EXPECT_EQ(1, model_->RecorderTransport(4));
    Tick(*model_, 50);
    EXPECT_EQ(1, model_->RecorderTransport(4));
    Tick(*model_, kAnswerTicks);
    EXPECT_EQ(sv::sim::CSimDspState::kStopped, dsp_->RecorderState());
    EXPECT_EQ(1, model_->IsRecorderState(4));
    EXPECT_EQ(4, Status().FileCount);
    UserMessage m;
    EXPECT_EQ(0, TakeUserMessage(&m)) << "the user stopped it: nobody is told";

    // Removing an entry: at once in the model, then on the unit.
    EXPECT_EQ(1, model_->SendRecorderCommand(155, 0x8000 | 1));
    EXPECT_EQ(3, Status().FileCount);
    Tick(*model_, kAnswerTicks);
    EXPECT_EQ(3, dsp_->FileCount());
    EXPECT_EQ("TAKE3", dsp_->FileName(1));
    EXPECT_STREQ("TAKE3", Status().Files[1].Name);

    // Play and pause.
    EXPECT_EQ(1, model_->RecorderTransport(2));
    Tick(*model_, kAnswerTicks);
    EXPECT_EQ(1, model_->IsRecorderPlaying());
    EXPECT_EQ(1, model_->RecorderTransport(3));
    Tick(*model_, kAnswerTicks);
    EXPECT_EQ(sv::sim::CSimDspState::kPaused, dsp_->RecorderState());
    EXPECT_EQ(1, model_->RecorderTransport(4));
    Tick(*model_, kAnswerTicks);
    EXPECT_EQ(0, model_->IsRecorderPlaying());

    // A unit that stops recording on its own is told to the user.
    EXPECT_EQ(1, model_->RecorderTransport(1));
    Tick(*model_, kAnswerTicks);
    dsp_->StopRecordingOnOwn();
    Tick(*model_, kAnswerTicks);
    ASSERT_EQ(1, TakeUserMessage(&m));
    EXPECT_STREQ("USB-Recording stopped.", m.text);
    EXPECT_STREQ("Brisanta QX", m.caption);
}

INSTANTIATE_TEST_SUITE_P(Connections, QxpSimRecorderTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& p) {
                             return p.param == 0 ? std::string("Thunderbolt") : std::string("Usb3");
                         });

}  // namespace
}  // namespace model_test

namespace model_test {
namespace {

// The tick on its own thread while the GUI thread answers the connection question, changes the
// model and sends recorder commands.
TEST_F(QxpTest, QuestionIsAnsweredOnTheGuiThreadWhileTheTickGoesOn) {
    unit_->Report(0x3203, 2 << 14);
    TickThread tick(*model_);
    bool answered = false;
    // The GUI thread holds the lock for its changes, and a tick that finds it held is skipped:
    // the question comes when the ticks got through, which takes a while on a busy machine.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; !answered && std::chrono::steady_clock::now() < end; ++i) {
        answered = AnswerQuestion(1);
        Set(Chan(SECTION_INPUT, 5, CP_PHASE_INVERT), static_cast<float>(i & 1));
        model_->RecorderTransport(2);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE(answered);
    tick.WaitForTicks(50);
    tick.Stop();
    std::lock_guard<std::recursive_mutex> lock(model_->ModelMutex());
    EXPECT_EQ(0, model_->WriteHoldOff());
    EXPECT_FALSE(model_->IsAsking());
}

}  // namespace
}  // namespace model_test
