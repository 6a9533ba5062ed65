// The model group of the Brisanta QX, QRX and 612 against their simulated USB 2 and FireWire
// drivers: register words for model changes, the read-back when the unit connects (equal, other
// settings, other mix; asked or decided by the preference), the recorder's transport, file list
// and time, and the reports the unit sends that must be checked before they index anything.

#include "model/groups/qrxqx_dev_settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "base/preference_globals.h"
#include "device/command_words.h"
#include "device/device_type_info.h"
#include "model/device_manager.h"
#include "model/groups/qxp_dev_settings.h"
#include "model/level_math.h"
#include "model/user_messages.h"
#include "model_fixture.h"
#include "simdev/firewire_driver.h"
#include "simdev/sim_transport.h"
#include "simdev/usb2_driver.h"
#include "tick_thread.h"

namespace model_test {
namespace {

class ManualQrxqx : public CQRXQXDevSettings {
public:
    ManualQrxqx() { DisablePeriodicTick(); }
    void EndUserActivity() { SetUserActivityCountdown(0); }
};

struct Unit {
    int type;
    int variant;  // 0 USB, 1 FireWire
};

class QrxqxFixture : public ::testing::Test {
protected:
    void SetUp() override {
        sv::SetDeviceTransport(&transport_);
        DrainMessages();
        SetUserQuestionsTaken(true);
        g_AlwaysUseAppSettings = 0;
    }
    void TearDown() override {
        model_.reset();
        sv::SetDeviceTransport(nullptr);
        g_AlwaysUseAppSettings = 0;
        DrainMessages();
    }

    // The unit, before the model connects to it.
    void AddUnit(Unit unit) {
        unit_ = unit;
        device_ = transport_.AddDevice(unit.type, unit.variant);
        ASSERT_NE(device_, nullptr);
        if (unit.variant == 0) {
            usb_ = static_cast<sv::sim::CSimUsb2Driver*>(device_->Driver());
            dsp_ = usb_->DspState();
        } else {
            fw_ = static_cast<sv::sim::CSimFireWireDriver*>(device_->Driver());
            dsp_ = fw_->DspState();
        }
        ASSERT_NE(dsp_, nullptr);
    }
    void Connect() {
        model_ = std::make_unique<ManualQrxqx>();
        ASSERT_EQ(1, model_->Init("Brisanta Test (1)", unit_.type, 0, unit_.variant));
        ASSERT_EQ(1, model_->IsPresent());
        nIn_ = model_->InputCount();
    }
    // Ticks until the read-back has ended or waits for an answer.
    void RunReadBack() {
        for (int i = 0; i < 200 && Model().ReadBackState() == CQRXQXDevSettings::ReadBack::kHolding;
             ++i)
            Tick(*model_);
    }
    void Begin(Unit unit) {
        AddUnit(unit);
        Connect();
        RunReadBack();
        ASSERT_EQ(CQRXQXDevSettings::ReadBack::kDone, Model().ReadBackState());
        Tick(*model_, 150);  // the model's state reaches the unit
        model_->EndUserActivity();
        ClearWords();
    }
    ManualQrxqx& Model() { return *model_; }
    void Set(ParamAddress a, float v) {
        std::lock_guard<std::recursive_mutex> lock(model_->ModelMutex());
        model_->SetParamByAddress(&a, v, CLIENT_ID_NONE, 0);
    }
    float Get(ParamAddress a) {
        float v = -999.0f;
        model_->GetParam(&a, &v, CLIENT_ID_NONE);
        return v;
    }
    std::vector<std::uint32_t> Words() const {
        std::vector<std::uint32_t> w =
            usb_ != nullptr ? usb_->ReceivedWords() : fw_->ReceivedWords();
        for (auto& x : w)
            x &= 0x7FFFFFFF;
        return w;
    }
    void ClearWords() {
        if (usb_ != nullptr) {
            usb_->ClearReceivedWords();
        } else {
            fw_->ClearReceivedWords();
        }
    }
    bool Saw(std::uint32_t word) const {
        const auto w = Words();
        return std::find(w.begin(), w.end(), word & 0x7FFFFFFF) != w.end();
    }
    static std::uint32_t Reg(int channel, int reg, int value) {
        return static_cast<std::uint32_t>(channel) << 24 | static_cast<std::uint32_t>(reg) << 16 |
               (static_cast<std::uint32_t>(value) & 0xFFFF);
    }

    sv::ScopedTickCount clock_{700000};
    sv::sim::CSimTransport transport_;
    sv::sim::CSimDevice* device_ = nullptr;
    sv::sim::CSimUsb2Driver* usb_ = nullptr;
    sv::sim::CSimFireWireDriver* fw_ = nullptr;
    sv::sim::CSimDspState* dsp_ = nullptr;
    std::unique_ptr<ManualQrxqx> model_;
    Unit unit_{};
    int nIn_ = 0;
};

class QrxqxSimTest : public QrxqxFixture, public ::testing::WithParamInterface<Unit> {};

// ---------------------------------------------------------------------------------------------
// Register words

TEST_P(QrxqxSimTest, ModelChangesReachTheUnitAsRegisterWordsWithinTwoTicks) {
    Begin(GetParam());
    const int nIn = nIn_;
    struct Case {
        const char* what;
        ParamAddress address;
        float value;
        std::vector<std::uint32_t> words;
    };
    const std::vector<Case> cases = {
        {"output fader", OutputLevel(0), -12.0f, {Reg(nIn, 0, -120)}},
        {"output pan", OutputLevel(3, XP_PAN), -0.5f, {Reg(nIn + 3, 1, -50)}},
        {"input phase", Chan(SECTION_INPUT, 2, CP_PHASE_INVERT), 1.0f, {Reg(2, 6, 1)}},
        {"input reverb send", Chan(SECTION_INPUT, 0, CP_REV_SEND), -20.0f, {Reg(0, 1, -200)}},
        {"input equaliser gain", Chan(SECTION_INPUT, 1, 27), 6.0f, {Reg(1, 0x42, 60)}},
        {"output dynamics", Chan(SECTION_OUTPUT, 2, 44), -20.0f, {Reg(nIn + 2, 0x64, -200)}},
        {"output reverb return",
         Chan(SECTION_OUTPUT, 1, CP_REV_RETURN),
         -10.0f,
         {Reg(nIn + 1, 3, -100)}},
        {"input pair mono", Chan(SECTION_INPUT, 4, CP_STEREO), 0.0f, {Reg(4, 2, 0), Reg(5, 2, 0)}},
        {"reverb time", Global(53), 2.5f, {0x3C090000u | 25}},
        {"echo volume", Global(63), -6.0f, {0x3C250000u | (-60 & 0xFFFF)}},
        {"DIM level", Global(GP_DIM_LEVEL), -30.0f, {0x3D020000u | (-300 & 0xFFFF)}},
        {"crosspoint display",
         Send(SECTION_INPUT, 2, 0),
         -6.0f,
         {Reg(nIn, 0xE0 + 2, (-60 & 0xFFF) << 4), Reg(nIn, 0xE0 + 2, 8)}},
    };
    for (const Case& c : cases) {
        ClearWords();
        Set(c.address, c.value);
        Tick(*model_, 2);
        for (std::uint32_t w : c.words)
            EXPECT_TRUE(Saw(w)) << c.what << ": word " << std::hex << w;
    }
    // The unit keeps what it was told.
    EXPECT_EQ(-120, dsp_->Register(nIn, 0));
    EXPECT_EQ(1, dsp_->Register(2, 6));
}

TEST_P(QrxqxSimTest, MonitorWordCarriesCueAndMonoMain) {
    Begin(GetParam());
    ClearWords();
    Set(Global(GP_MONO_MAIN_OUT), 1.0f);
    Tick(*model_, 2);
    // No cue: 0x83FF; mono on the active main output.
    const auto main = static_cast<std::uint32_t>(Model().GetActiveMainOutput());
    EXPECT_TRUE(Saw(CQRXQXDevSettings::kMonitorWordBase | 0x83FF | main << 10));
}

INSTANTIATE_TEST_SUITE_P(Units, QrxqxSimTest,
                         ::testing::Values(Unit{4, 0}, Unit{6, 0}, Unit{10, 0}, Unit{4, 1},
                                           Unit{6, 1}, Unit{10, 1}),
                         [](const ::testing::TestParamInfo<Unit>& p) {
                             return "Type" + std::to_string(p.param.type) +
                                    (p.param.variant == 0 ? "Usb" : "FireWire");
                         });

}  // namespace
}  // namespace model_test

namespace model_test {
namespace {

// ---------------------------------------------------------------------------------------------
// The read-back when the unit connects

constexpr int kPhaseRegister = 6;  // input "Phase Invert" in the current layout

struct ReadBackCase {
    const char* name;
    bool settingsDiffer;
    bool mixDiffers;
    int preference;      // "AlwaysUseSonvistaSettings"
    int settingsAnswer;  // -1: no question expected
    int mixAnswer;       // -1: no question expected
    float modelPhase;    // input 2 "Phase Invert" in the model at the end
    float modelSend;     // input 1 to output 0 in the model at the end
};

class QrxqxReadBackTest : public QrxqxFixture,
                          public ::testing::WithParamInterface<ReadBackCase> {};

TEST_P(QrxqxReadBackTest, ComparesTheUnitWithTheModelAndLetsTheChosenSideWin) {
    const ReadBackCase& c = GetParam();
    g_AlwaysUseAppSettings = c.preference;
    AddUnit(Unit{4, 0});
    const int nIn = g_DeviceTypeInfo.GetMaxChannels(4, 0);
    // Equal on both sides unless the case says otherwise: phase 1 and a -10 dB send.
    dsp_->SetRegister(2, kPhaseRegister, 1, false);
    dsp_->SetDisplay(nIn, 1, c.mixDiffers ? -10.0 : -20.0, 0.0);
    Connect();
    Set(Send(SECTION_INPUT, 1, 0), -20.0f);
    Set(Chan(SECTION_INPUT, 2, CP_PHASE_INVERT), c.settingsDiffer ? 0.0f : 1.0f);
    sv::AdvanceTickCount(1000);  // the model's own changes are an undo step of their own
    RunReadBack();

    std::string text;
    if (c.settingsAnswer >= 0) {
        ASSERT_EQ(CQRXQXDevSettings::ReadBack::kAskSettings, Model().ReadBackState());
        // The tick goes on while the question waits, and nothing is written meanwhile.
        ClearWords();
        Tick(*model_, 30);
        EXPECT_EQ(CQRXQXDevSettings::ReadBack::kAskSettings, Model().ReadBackState());
        EXPECT_FALSE(Saw(Reg(2, kPhaseRegister, 0)));
        ASSERT_TRUE(AnswerQuestion(c.settingsAnswer, &text));
        EXPECT_EQ(0, text.rfind("Mismatch detected - Channel and FX settings", 0)) << text;
        Tick(*model_);
    }
    if (c.mixAnswer >= 0) {
        ASSERT_EQ(CQRXQXDevSettings::ReadBack::kAskMix, Model().ReadBackState());
        EXPECT_TRUE(Model().IsInputMixMarked(1));
        ASSERT_TRUE(AnswerQuestion(c.mixAnswer, &text));
        EXPECT_EQ(0, text.rfind("Mismatch detected - mixer state", 0)) << text;
        Tick(*model_);
    }
    EXPECT_FALSE(AnswerQuestion(1)) << "no other question was asked";
    EXPECT_EQ(CQRXQXDevSettings::ReadBack::kDone, Model().ReadBackState());
    EXPECT_EQ(c.mixDiffers, Model().IsInputMixMarked(1));
    EXPECT_FLOAT_EQ(c.modelPhase, Get(Chan(SECTION_INPUT, 2, CP_PHASE_INVERT)));
    EXPECT_NEAR(c.modelSend, Get(Send(SECTION_INPUT, 1, 0)), 0.05f);

    // Then the model's state is what the unit holds.
    Tick(*model_, 150);
    EXPECT_EQ(static_cast<int>(c.modelPhase), dsp_->Register(2, kPhaseRegister));
    EXPECT_EQ((RoundAwayFromZero(c.modelSend * 10.0) & 0xFFF) << 4, dsp_->DisplayLevelWord(nIn, 1));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, QrxqxReadBackTest,
    ::testing::Values(ReadBackCase{"Equal", false, false, 0, -1, -1, 1.0f, -20.0f},
                      ReadBackCase{"SettingsKeepProgram", true, false, 0, 1, -1, 0.0f, -20.0f},
                      ReadBackCase{"SettingsTakeUnit", true, false, 0, 0, -1, 1.0f, -20.0f},
                      ReadBackCase{"SettingsByPreference", true, false, 1, -1, -1, 0.0f, -20.0f},
                      ReadBackCase{"MixKeepProgram", false, true, 0, -1, 1, 1.0f, -20.0f},
                      ReadBackCase{"MixTakeUnit", false, true, 0, -1, 0, 1.0f, -10.0f},
                      ReadBackCase{"MixByPreference", false, true, 1, -1, -1, 1.0f, -20.0f},
                      ReadBackCase{"BothTakeUnit", true, true, 0, 0, 0, 1.0f, -10.0f}),
    [](const ::testing::TestParamInfo<ReadBackCase>& p) { return std::string(p.param.name); });

// ---------------------------------------------------------------------------------------------
// The recorder (QX)

// A command goes out on the next tick, the unit's answer is read on the one after and taken
// into the model on the third.
constexpr int kAnswerTicks = 3;

class QrxqxRecorderTest : public QrxqxFixture {
protected:
    void SetUp() override {
        QrxqxFixture::SetUp();
        Begin(Unit{4, 0});
        DrainMessages();
    }
    RecorderStatus Status() {
        RecorderStatus s;
        EXPECT_EQ(1, Model().GetRecorderStatus(&s));
        return s;
    }
    std::string TimeText() {
        char text[kRecorderTimeTextMax] = {};
        return Model().GetRecorderTimeText(text) != 0 ? std::string(text) : std::string();
    }
};

TEST_F(QrxqxRecorderTest, TransportRecordsAndStopsOnlyOnAConfirmedSecondPress) {
    // The unit reported its state and files with the read-back.
    RecorderStatus s = Status();
    EXPECT_EQ(5, s.State);
    ASSERT_EQ(3, s.FileCount);
    ASSERT_NE(nullptr, s.Files);
    EXPECT_STREQ("TAKE2", s.Files[1].Name);
    EXPECT_EQ(3725, s.Files[1].Duration);
    EXPECT_EQ(8, s.Files[1].Channels);
    EXPECT_EQ(1, Model().IsRecorderState(4));

    EXPECT_EQ(1, Model().RecorderTransport(1));
    Tick(*model_, kAnswerTicks);
    EXPECT_EQ(sv::sim::CSimDspState::kRecording, dsp_->RecorderState());
    EXPECT_EQ(1, Model().IsRecorderState(1));
    EXPECT_STREQ("REC0001.wav", Status().Name);
    Tick(*model_, 100);  // two seconds
    EXPECT_EQ("00:00:02", TimeText());

    // One press only starts the confirmation; it runs out after 100 ticks.
    EXPECT_EQ(1, Model().RecorderTransport(4));
    Tick(*model_, 101);
    EXPECT_EQ(sv::sim::CSimDspState::kRecording, dsp_->RecorderState());
    EXPECT_EQ(1, Model().RecorderTransport(4));
    Tick(*model_, 50);
    EXPECT_EQ(1, Model().RecorderTransport(4));
    Tick(*model_, kAnswerTicks);
    EXPECT_EQ(sv::sim::CSimDspState::kStopped, dsp_->RecorderState());
    EXPECT_EQ(1, Model().IsRecorderState(4));
    EXPECT_EQ(4, Status().FileCount);
    // The user stopped it: nobody is told that it stopped.
    UserMessage m;
    EXPECT_EQ(0, TakeUserMessage(&m));

    // Play, pause and stop.
    EXPECT_EQ(1, Model().RecorderTransport(2));
    Tick(*model_, kAnswerTicks);
    EXPECT_EQ(1, Model().IsRecorderPlaying());
    EXPECT_EQ(1, Model().RecorderTransport(3));
    Tick(*model_, kAnswerTicks);
    EXPECT_EQ(1, Model().IsRecorderState(3));
    EXPECT_EQ(1, Model().RecorderTransport(4));
    Tick(*model_, kAnswerTicks);
    EXPECT_EQ(0, Model().IsRecorderPlaying());
}

TEST_F(QrxqxRecorderTest, UnitStoppingOnItsOwnIsToldToTheUser) {
    Model().RecorderTransport(1);
    Tick(*model_, 3);
    dsp_->StopRecordingOnOwn();
    Tick(*model_, kAnswerTicks);
    UserMessage m;
    ASSERT_EQ(1, TakeUserMessage(&m));
    EXPECT_STREQ("USB-Recording stopped.", m.text);
    EXPECT_STREQ("Brisanta QX", m.caption);
}

TEST_F(QrxqxRecorderTest, DeleteRemovesTheEntryAtOnceAndOnTheUnit) {
    EXPECT_EQ(1, Model().SendRecorderCommand(155, 0x8000 | 1));
    RecorderStatus s = Status();
    ASSERT_EQ(2, s.FileCount);
    EXPECT_STREQ("TAKE3", s.Files[1].Name);
    Tick(*model_, kAnswerTicks);
    EXPECT_EQ(2, dsp_->FileCount());
    EXPECT_EQ("TAKE3", dsp_->FileName(1));
    // An index from a stale copy of the list removes nothing.
    EXPECT_EQ(1, Model().SendRecorderCommand(155, 0x8000 | 7));
    EXPECT_EQ(2, Status().FileCount);
}

TEST_F(QrxqxRecorderTest, TimeTextOfHoursMinutesAndSeconds) {
    dsp_->ReportRaw(0x32, 10);
    dsp_->ReportRaw(0x33, 3725);
    dsp_->ReportRaw(0x34, 0);
    Tick(*model_, kAnswerTicks);
    EXPECT_EQ("01:02:05", TimeText());
    EXPECT_EQ(1, Status().TimeValid);
}

TEST_F(QrxqxRecorderTest, ReportsOutsideTheListAndTheStateTableAreHarmless) {
    // A count beyond the list and a negative one.
    dsp_->ReportRaw(0x38, 5000);
    Tick(*model_, kAnswerTicks);
    EXPECT_EQ(kRecorderFileMax, Status().FileCount);
    dsp_->ReportRaw(0x38, -3 & 0xFFFF);
    Tick(*model_, kAnswerTicks);
    EXPECT_EQ(0, Status().FileCount);
    // A file entry with an index beyond the list only sets the format.
    dsp_->ReportRaw(0x3C, 2000);
    dsp_->ReportRaw(0x41, 0x0802);
    dsp_->ReportRaw(0x42, 99);
    Tick(*model_, kAnswerTicks);
    EXPECT_EQ(0x0802, Status().Format);
    // A state outside the recorder's table is no medium: no time, no class.
    dsp_->ReportRaw(0x32, 7);
    Tick(*model_, kAnswerTicks);
    EXPECT_EQ("", TimeText());
    for (int which = 0; which <= 4; ++which)
        EXPECT_EQ(0, Model().IsRecorderState(which)) << which;
}

TEST_F(QrxqxRecorderTest, CommandsForAUnitThatIsGoneAreRefused) {
    device_->SetPresent(false);
    Tick(*model_, 3);
    ASSERT_EQ(0, Model().IsPresent());
    EXPECT_EQ(0, Model().RecorderTransport(1));
    EXPECT_EQ(0, Model().SendRecorderCommand(155, 0x8000));
    device_->SetPresent(true);
    Tick(*model_, 300);
    EXPECT_EQ(sv::sim::CSimDspState::kStopped, dsp_->RecorderState());
    EXPECT_EQ(3, dsp_->FileCount());
}

// ---------------------------------------------------------------------------------------------
// Reports that carry indices

TEST_F(QrxqxFixture, MixAndStatusReportsOutsideTheTablesAreIgnored) {
    Begin(Unit{6, 0});
    // Display reports of an input and an output beyond the tables, straight and from the unit.
    Model().ApplyDeviceReadback(0xFFFF, 0x7FFF, 0);
    Model().ApplyDeviceReadback((nIn_ + 31) * 256 + 0xFF, 0x10, 0);
    dsp_->SetRegister(nIn_, 0xE0 + 31, 0x100, true);
    // A status word naming a channel the model does not have.
    dsp_->SetRegister(63, 2, 0xFF00, true);
    // The input bytes: entry 1 of the first table holds inputs 2 and 3.
    dsp_->SetRegister(63, 0x11, 0x2005, true);
    dsp_->SetRegister(63, 0x51, 0x2005, true);
    Tick(*model_, 3);
    EXPECT_EQ(CQRXQXDevSettings::kNotReported, Model().DeviceMixLevel(0, 31));
    EXPECT_EQ(0x80, Model().GetDeviceInputByte(2, SECTION_INPUT, 0));  // 32 is above 30
    EXPECT_EQ(5, Model().GetDeviceInputByte(3, SECTION_INPUT, 0));
    EXPECT_EQ(0x20, Model().GetDeviceInputByte(2, SECTION_INPUT, 1));
}

TEST_F(QrxqxFixture, FirmwareWithLayoutBSendsPhaseOnRegisterSixAndOldFirmwareLocksStereo) {
    AddUnit(Unit{4, 0});
    Connect();
    // Reports of firmware 125 (layout B) and 100 (layout A).
    dsp_->SetRegister(63, 0, 125 << 8, true);
    Tick(*model_, 2);
    EXPECT_EQ(125, Model().GetFirmwareVersion());
    EXPECT_EQ(6, Model().RegisterOf(SECTION_INPUT, CP_PHASE_INVERT));
    EXPECT_EQ(7, Model().RegisterOf(SECTION_INPUT, CP_CHAN_GAIN));
    dsp_->SetRegister(63, 0, 100 << 8, true);
    Tick(*model_, 2);
    EXPECT_EQ(4, Model().RegisterOf(SECTION_INPUT, CP_PHASE_INVERT));
    EXPECT_FLOAT_EQ(1.0f, Get(Chan(SECTION_INPUT, 3, CP_STEREO)));
    Set(Chan(SECTION_INPUT, 3, CP_STEREO), 0.0f);
    EXPECT_FLOAT_EQ(1.0f, Get(Chan(SECTION_INPUT, 3, CP_STEREO)));
}

}  // namespace
}  // namespace model_test

namespace model_test {
namespace {

// ---------------------------------------------------------------------------------------------
// Threads: the tick runs on its own thread while the GUI thread answers the read-back's
// question, changes the model and drives the recorder.

TEST_F(QrxqxFixture, QuestionIsAnsweredOnTheGuiThreadWhileTheTickGoesOn) {
    AddUnit(Unit{4, 0});
    dsp_->SetRegister(2, kPhaseRegister, 1, false);
    Connect();
    TickThread tick(*model_);
    // The GUI thread: the question arrives while the tick runs; it answers Yes.
    bool answered = false;
    // The GUI thread holds the lock for its changes, and a tick that finds it held is skipped:
    // the question comes when the ticks got through, which takes a while on a busy machine.
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (int i = 0; !answered && std::chrono::steady_clock::now() < end; ++i) {
        answered = AnswerQuestion(1);
        Set(Chan(SECTION_INPUT, 5, CP_PHASE_INVERT), static_cast<float>(i & 1));
        RecorderStatus s;
        Model().GetRecorderStatus(&s);
        Model().RecorderTransport(2);
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    EXPECT_TRUE(answered);
    tick.WaitForTicks(200);
    tick.Stop();
    std::lock_guard<std::recursive_mutex> lock(Model().ModelMutex());
    EXPECT_EQ(CQRXQXDevSettings::ReadBack::kDone, Model().ReadBackState());
    EXPECT_FLOAT_EQ(0.0f, Get(Chan(SECTION_INPUT, 2, CP_PHASE_INVERT)));
}

}  // namespace
}  // namespace model_test

namespace model_test {
namespace {

TEST(DspGroupsTest, DeviceManagerCreatesTheGroupOfEachType) {
    for (int type : {4, 6, 10}) {
        auto model = sv::CreateDeviceModel(type);
        EXPECT_NE(nullptr, dynamic_cast<CQRXQXDevSettings*>(model.get())) << type;
    }
    auto qxp = sv::CreateDeviceModel(28);
    EXPECT_NE(nullptr, dynamic_cast<CQXPDevSettings*>(qxp.get()));
}

}  // namespace
}  // namespace model_test
