// The model group of the Brisanta 610 and 310 with the simulated FireWire driver: gain writes
// and their shadows, the 310's knob, the stand-alone MIDI option, and the flash store on its
// worker: the tables, what reaches the unit, a unit that stops answering, and the tick running
// on while a store waits.

#include "model/groups/bs610_dev_settings.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "device/families/firewire/card_io_bris.h"
#include "model/device_manager.h"
#include "model/level_math.h"
#include "model/user_messages.h"
#include "model/xml_settings_doc.h"
#include "model_fixture.h"
#include "simdev/firewire_driver.h"
#include "simdev/sim_transport.h"

namespace model_test {
namespace {

// The model with its periodic tick switched off, so that passes happen when a test calls Tick and
// counts of requests are repeatable.
class ManualBS610 : public CBS610DevSettings {
public:
    ManualBS610() { DisablePeriodicTick(); }
    void InstallDevice(CardIOPtr device) { ReplaceDeviceObject(std::move(device), 1); }
    // The knob test calls this between its own settings and the turn of the knob, so the countdown
    // those settings may have started is zero by then.
    void EndUserActivity() { SetUserActivityCountdown(0); }
};

// The index counts 32-bit words, so index 1 starts at byte 4. The copy avoids reading a word
// through a byte pointer that may not be aligned. In a mixer write, word 0 is the gain and word 1
// the cell.
std::uint32_t RequestWord(const sv::sim::SimRequest& r, int index) {
    std::uint32_t v = 0;
    std::memcpy(&v, r.request.data() + 4 * index, sizeof(v));
    return v;
}

// Empties the message queue as it reads. The fixture also calls it just to drop leftovers, since
// the queue is not part of the model and would carry messages from one test into the next.
std::vector<UserMessage> TakeMessages() {
    std::vector<UserMessage> messages;
    UserMessage m;
    while (TakeUserMessage(&m))
        messages.push_back(m);
    return messages;
}

// Low byte first, as the unit's memory holds the tables: 0x0323 becomes 0x23, 0x03. The shifts
// make this independent of the byte order of the machine running the test.
std::vector<std::uint8_t> Le16(const std::uint16_t* entries, std::size_t count) {
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < count; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(entries[i]));
        bytes.push_back(static_cast<std::uint8_t>(entries[i] >> 8));
    }
    return bytes;
}

TEST(BS610FactoryTest, TheOlderFireWireTypesGetTheGroup) {
    for (int type = 1; type <= sv::kHighestManagedType; ++type) {
        const std::unique_ptr<CDevSettings> model = sv::CreateDeviceModel(type);
        ASSERT_NE(model, nullptr) << type;
        // The cast gives null for a model of another class, so the comparison checks both
        // directions: types 1 and 2 must have the group and the rest must not.
        EXPECT_EQ(dynamic_cast<CBS610DevSettings*>(model.get()) != nullptr, type == 1 || type == 2)
            << type;
    }
}

TEST(BS610FaderLawTest, WordsOfTheFaderAndPanTables) {
    EXPECT_EQ(CBS610DevSettings::FaderIndex(0.0), 0);
    EXPECT_EQ(CBS610DevSettings::FaderIndex(0.5), 861);
    EXPECT_EQ(CBS610DevSettings::FaderIndex(1.0), 1096);
    EXPECT_EQ(CBS610DevSettings::FaderWord(0), 0);
    EXPECT_EQ(CBS610DevSettings::FaderWord(861), 0x323);
    EXPECT_EQ(CBS610DevSettings::FaderWord(1096), 1023);
    // A gain of 2.0 lies above the top of the table and must end at its last word, 1023, not read
    // past it.
    EXPECT_EQ(CBS610DevSettings::FaderWord(CBS610DevSettings::FaderIndex(2.0)), 1023);
    EXPECT_EQ(CBS610DevSettings::PanWord(0.0), 0);
    EXPECT_EQ(CBS610DevSettings::PanWord(0.5), 128);
    EXPECT_EQ(CBS610DevSettings::PanWord(1.0), 256);
}

// Holds one simulated unit and the model driving it. Tests call Begin first, since device_,
// driver_ and model_ are null until then; Begin may be called again in the same test to switch to
// another type.
class BS610Test : public ::testing::Test {
protected:
    void SetUp() override {
        sv::SetDeviceTransport(&transport_);
        TakeMessages();
    }
    void TearDown() override {
        // The model goes before the transport is unset, because it still has a device open on it.
        model_.reset();
        sv::SetDeviceTransport(nullptr);
        TakeMessages();
    }

    // One unit on the bus: an earlier case's unit is unplugged.
    void Begin(int type, const char* name) {
        model_.reset();
        // The transport keeps the devices of earlier calls, so they are marked absent and the
        // model can find just the new one.
        for (int i = 0; i < transport_.DeviceCount(); ++i)
            transport_.Device(i)->SetPresent(false);
        device_ = transport_.AddDevice(type, 0);
        ASSERT_NE(device_, nullptr);
        // The cast is unchecked; it holds because these tests pass the FireWire types 1 and 2.
        driver_ = static_cast<sv::sim::CSimFireWireDriver*>(device_->Driver());
        model_ = std::make_unique<ManualBS610>();
        ASSERT_EQ(1, model_->Init(name, type, 0, 0));
        ASSERT_EQ(1, model_->IsPresent());
        {
            std::lock_guard<std::recursive_mutex> lock(model_->ModelMutex());
            LoadDefaults(*model_);
        }
        // Loading defaults leaves gains to send. These passes let them go out before the log is
        // cleared, so a test's write counts start from its own changes.
        Tick(*model_, 120);
        device_->ClearLog();
    }
    void Set(ParamAddress a, float v) {
        std::lock_guard<std::recursive_mutex> lock(model_->ModelMutex());
        model_->SetParamByAddress(&a, v, CLIENT_ID_NONE, 0);
    }
    float Get(ParamAddress a) {
        // A value no test expects, so a read that leaves v untouched fails the comparison instead
        // of passing by chance.
        float v = -999.0f;
        model_->GetParam(&a, &v, CLIENT_ID_NONE);
        return v;
    }
    // Gives 1 when the gain was sent to the unit, and 0 when it equals the shadow or lies outside
    // the matrix.
    int Gain(int channel, int kind, int output, float gain) {
        std::lock_guard<std::recursive_mutex> lock(model_->ModelMutex());
        return model_->SetMatrixGain(channel, kind, output, gain, 0.0f, 0.0f);
    }
    int MixerWritesOfCell(std::uint32_t cell) const {
        int n = 0;
        for (std::size_t i = 0; i < device_->LoggedCount(); ++i) {
            const sv::sim::SimRequest r = device_->LoggedRequest(i);
            // The code is tested first, so the cell word is read from mixer writes alone and not
            // from requests that may be shorter. Counting starts at the last ClearLog.
            n += r.code == sv::IOCTL_CARD_WRITE_MIXER && RequestWord(r, 1) == cell ? 1 : 0;
        }
        return n;
    }
    // The flush starts the store at once, as no periodic tick would pick the request up. The lock
    // ends with this method, so callers wait for the worker without holding the model's mutex.
    void RequestStore() {
        std::lock_guard<std::recursive_mutex> lock(model_->ModelMutex());
        model_->RequestFlashSetup(0);
        model_->FlushToDevice(1, 0);
    }

    // Members are destroyed in reverse order, so the clock and the transport must stay declared
    // above the model that uses them.
    sv::ScopedTickCount clock_{500000};
    sv::sim::CSimTransport transport_;
    sv::sim::CSimDevice* device_ = nullptr;
    sv::sim::CSimFireWireDriver* driver_ = nullptr;
    std::unique_ptr<ManualBS610> model_;
};

TEST_F(BS610Test, AFaderChangeIsOneCellWriteAndRatesChangesResendEverything) {
    Begin(1, "Brisanta 610 (1)");
    Set(Send(SECTION_INPUT, 0, 0), -6.0f);
    Tick(*model_, 2);
    // A cell holds the linear gain times 32768: 1.0 is 32768 and 0.5 is 16384. The expected word
    // is rounded here as a whole number because the comparison is exact.
    const std::int32_t expected = RoundAwayFromZero(DbToGain(-6.0f) * 32768.0);
    EXPECT_EQ(driver_->MixerCell(0).gain, expected);
    EXPECT_EQ(MixerWritesOfCell(0), 1);
    // Unchanged gains send nothing on later passes.
    Tick(*model_, 60);
    EXPECT_EQ(MixerWritesOfCell(0), 1);
    // After a rate change every gain goes out again.
    device_->ClearLog();
    driver_->SetStatusWords(0x4000000, 0);  // 44.1 kHz
    Tick(*model_, 60);
    EXPECT_EQ(MixerWritesOfCell(0), 1);
    EXPECT_EQ(driver_->MixerCell(0).gain, expected);
}

// The numbers fit 56 cells per output, 28 inputs and then 28 playbacks: playback 3 of output 2 is
// 2 * 56 + 28 + 3 = 143. An unchecked input 28 of output 0 would thus hit cell 28, which is
// playback 0. The output faders lie above the 28 * 56 = 1568 crosspoints.
TEST_F(BS610Test, GainWordsTheirShadowsAndTheCellNumbering) {
    Begin(1, "Brisanta 610 (1)");
    EXPECT_EQ(Gain(3, SECTION_PLAYBACK, 2, 1.0f), 1);
    EXPECT_EQ(driver_->MixerCell(143).gain, 32768);
    EXPECT_EQ(model_->CrosspointShadow(1, 3, 2), 32768);
    EXPECT_EQ(Gain(3, SECTION_PLAYBACK, 2, 1.0f), 0);  // unchanged: nothing sent
    EXPECT_EQ(Gain(0, SECTION_OUTPUT, 6, 0.5f), 1);
    EXPECT_EQ(driver_->MixerCell(1770).gain, 16384);
    EXPECT_EQ(Gain(0, SECTION_OUTPUT, 6, 0.5f), 0);
    // Channels beyond the matrix are refused rather than written elsewhere.
    EXPECT_EQ(Gain(28, SECTION_INPUT, 0, 1.0f), 0);
    EXPECT_EQ(Gain(0, SECTION_INPUT, 28, 1.0f), 0);
}

TEST_F(BS610Test, TheKnobSetsBothOutputsOfAStereoPairAndNoOutputBeyondTheUnit) {
    Begin(2, "Brisanta 310 (1)");
    Set(Chan(SECTION_OUTPUT, 4, CP_STEREO), 1.0f);
    Set(OutputLevel(4), 0.0f);
    Tick(*model_, 10);
    model_->EndUserActivity();
    driver_->TurnKnob(4, -10, true);
    Tick(*model_, 2);
    EXPECT_NEAR(Get(OutputLevel(4)), -10.0f, 0.01);
    // The pan is what shows that both sides moved: had just one output of the pair followed the
    // knob, the balance would have left the centre.
    EXPECT_NEAR(Get(OutputLevel(4, XP_PAN)), 0.0f, 0.01);
    // An output the unit reports but the model does not have.
    const int outputs = model_->OutputCount();
    // Outputs count from 0, so outputs + 2 is past the last one; it is capped at 31. With 18
    // outputs the knob is 20, with 30 it is 31.
    driver_->TurnKnob(outputs + 2 < 31 ? outputs + 2 : 31, -20, true);
    Tick(*model_, 2);
    EXPECT_NEAR(Get(OutputLevel(4)), -10.0f, 0.01);
}

TEST_F(BS610Test, TheStandAloneMidiOptionIsKeptInTheDevicesOwnFileOnly) {
    Begin(1, "Brisanta 610 (1)");
    // A first argument of 0 reads the option, which starts at 1; a first argument of 1 changes it,
    // here to 0.
    EXPECT_EQ(model_->StandAloneMidiOption(0, 0), 1);
    EXPECT_EQ(model_->StandAloneMidiOption(1, 0), 0);
    CXmlSettingsDoc workspace;
    model_->SaveDeviceXml(&workspace, "Dev", 0);
    // The option is 0 or 1, so getting the fallback 7 back proves that the key was not written at
    // all.
    EXPECT_EQ(workspace.GetInt("Dev", "DeviceSettings", "StandAloneMidi", 7), 7);
    CXmlSettingsDoc own;
    model_->SaveDeviceXml(&own, "Dev", 1);
    EXPECT_EQ(own.GetInt("Dev", "DeviceSettings", "StandAloneMidi", 7), 0);
    own.SetInt("Dev", "DeviceSettings", "StandAloneMidi", 1);
    // The last argument tells a workspace (0) from the device's own file (1). The same document
    // holding 1 is therefore ignored here and taken by the second load.
    model_->LoadDeviceXml(&own, "Dev", 0);
    EXPECT_EQ(model_->StandAloneMidiOption(0, 0), 0);
    model_->LoadDeviceXml(&own, "Dev", 1);
    EXPECT_EQ(model_->StandAloneMidiOption(0, 0), 1);
}

TEST_F(BS610Test, FlashTablesOfBothModels) {
    struct Case {
        int type;
        const char* name;
        int index;  // of channel 3, playbacks, output pair 2
    };
    // Each output pair has a row of inputs followed by playbacks: 32 and 32 for type 1, 18 and 18
    // for type 2. Pair 2, playback 3 is entry 128 + 32 + 3 = 163 in the first and 72 + 18 + 3 = 93
    // in the second.
    for (const Case& c : {Case{1, "Brisanta 610 (1)", 2 * 64 + 32 + 3},
                          Case{2, "Brisanta 310 (1)", 2 * 36 + 18 + 3}}) {
        SCOPED_TRACE(c.type);
        Begin(c.type, c.name);
        {
            std::lock_guard<std::recursive_mutex> lock(model_->ModelMutex());
            // Drops the remembered gains, so the cells not set below hold the unsent marker
            // whatever the defaults had sent.
            model_->InvalidateMixCache();
        }
        // The two gains of a pair become one fader and one pan. 0.5 and 0.5 add up to 1.0 and sit
        // at the centre, 128; the playback's 1.0 and 0.0 also add up to 1.0, so its fader word is
        // the same, but its pan is 0, fully left.
        Gain(0, SECTION_INPUT, 0, 0.5f);
        Gain(0, SECTION_INPUT, 1, 0.5f);
        Gain(3, SECTION_PLAYBACK, 4, 1.0f);
        Gain(3, SECTION_PLAYBACK, 5, 0.0f);
        Gain(0, SECTION_OUTPUT, 0, 1.0f);
        Gain(0, SECTION_OUTPUT, 1, 2.0f);
        Gain(0, SECTION_OUTPUT, 2, 0.0f);
        const CBS610DevSettings::FlashTables t = model_->BuildFlashTables();
        EXPECT_EQ(t.fader[0], 0x323);  // a pair at unity
        EXPECT_EQ(t.pan[0], 128);
        EXPECT_EQ(t.fader[static_cast<std::size_t>(c.index)], 0x323);
        EXPECT_EQ(t.pan[static_cast<std::size_t>(c.index)], 0);
        // A silent pair of an odd channel sits right; the markers of unsent gains count as
        // silence.
        EXPECT_EQ(t.fader[1], 0);
        EXPECT_EQ(t.pan[1], 256);
        // The scale reaches twice unity: output gain 1.0 gives 0x323, the word FaderWord has for
        // position 0.5, and 2.0 gives the top word 1023.
        EXPECT_EQ(t.outputs[0], 0x323);
        EXPECT_EQ(t.outputs[1], 1023);
        EXPECT_EQ(t.outputs[2], 0);
    }
}

TEST_F(BS610Test, AStoreWritesTheTablesOnItsWorkerAndTellsTheUser) {
    for (int type : {1, 2}) {
        SCOPED_TRACE(type);
        Begin(type, type == 1 ? "Brisanta 610 (1)" : "Brisanta 310 (1)");
        Gain(0, SECTION_INPUT, 0, 0.5f);
        model_->StandAloneMidiOption(1, 0);
        RequestStore();
        model_->WaitForStore();
        // No gain changes after the store, so building the tables again gives the values the
        // worker was handed.
        CBS610DevSettings::FlashTables t = model_->BuildFlashTables();
        if (type == 1) {
            // The first model's image is 4096 words, 8192 bytes from byte 8192 on. Faders start at
            // word 0, pans at 1024 and 30 outputs at 2048, which puts the option at 2048 + 30 =
            // 2078. Words that no table fills are expected to be zero.
            std::vector<std::uint16_t> entries(4096, 0);
            std::copy(t.fader.begin(), t.fader.end(), entries.begin());
            std::copy(t.pan.begin(), t.pan.end(), entries.begin() + 1024);
            std::copy(t.outputs.begin(), t.outputs.begin() + 30, entries.begin() + 2048);
            entries[2078] = 0;       // the option
            entries[2079] = 0xFFFF;  // no MIDI remote submix
            EXPECT_EQ(driver_->Flash(8192, 8192), Le16(entries.data(), entries.size()));
            EXPECT_EQ(driver_->Flash(0, 4), (std::vector<std::uint8_t>{0, 0x40, 0, 0}));
        } else {
            EXPECT_EQ(driver_->DeviceMemory(0x70000, 2048), Le16(t.fader.data(), 1024));
            // BuildFlashTables does not carry the option or the submix word, so they are put into
            // the last two of the 32 output entries before comparing.
            t.outputs[30] = 0;
            t.outputs[31] = 0xFFFF;
            EXPECT_EQ(driver_->DeviceMemory(0x71000, 64), Le16(t.outputs.data(), 32));
        }
        const std::vector<UserMessage> messages = TakeMessages();
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_STREQ(messages[0].text, "The current mix has been stored in the device.");
        // -1 means that no request is pending, so the next pass will not store again.
        EXPECT_EQ(model_->FlashSetupRequest(), -1);
    }
}

TEST_F(BS610Test, AUnitThatStopsAnsweringEndsTheStoreWithAFailureMessage) {
    Begin(1, "Brisanta 610 (1)");
    // Set before the request, so that the unit still answers the first 30 requests and falls
    // silent with the store under way.
    driver_->StopAnsweringAfter(30);
    RequestStore();
    model_->WaitForStore();
    EXPECT_FALSE(model_->IsStoreRunning());
    const std::vector<UserMessage> messages = TakeMessages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_NE(std::strstr(messages[0].text, "could not be stored"), nullptr);
    EXPECT_STREQ(messages[0].caption, "Brisanta 610 (1)");
}

// A device object whose flash writer waits for the test before it writes.
struct Gate {
    // Guards both flags. The worker sets entered and the test sets open; both sides wait on the
    // same condition, each for the other's flag.
    std::mutex mutex;
    std::condition_variable changed;
    bool entered = false;
    bool open = false;
};

// Stands in for the object that writes the flash on the worker. It sends nothing to the unit and
// reports success once the gate is open; a test that never opens the gate would wait for the store
// forever.
class GatedWriter : public sv::CCardIOBris {
public:
    explicit GatedWriter(Gate* gate) : gate_(gate) {}
    int WriteFlash(const std::uint16_t*, const std::uint16_t*, std::uint16_t*, signed char,
                   std::uint16_t) override {
        std::unique_lock<std::mutex> lock(gate_->mutex);
        gate_->entered = true;
        gate_->changed.notify_all();
        // Waiting releases the mutex, which lets the test look at entered and set open. The
        // predicate covers wake-ups without a reason and a gate that is already open.
        gate_->changed.wait(lock, [this] { return gate_->open; });
        return 1;
    }

private:
    Gate* gate_;
};

// Works as the ordinary device object except for the writer it hands out. The store blocks in that
// separate object, so this one stays free for the tick. Neither class owns the gate, which has to
// outlive the store.
class GatedBris : public sv::CCardIOBris {
public:
    explicit GatedBris(Gate* gate) : gate_(gate) {}
    std::unique_ptr<sv::CCardIOBris> MakeFlashWriter() const override {
        return std::make_unique<GatedWriter>(gate_);
    }

private:
    Gate* gate_;
};

TEST_F(BS610Test, TheTickRunsOnWhileAStoreWaitsForTheUnit) {
    Begin(1, "Brisanta 610 (1)");
    Gate gate;
    auto device = std::make_unique<GatedBris>(&gate);
    ASSERT_EQ(device->Open(0), 1);
    model_->InstallDevice(std::move(device));
    Tick(*model_, 60);
    device_->ClearLog();
    RequestStore();
    {
        std::unique_lock<std::mutex> lock(gate.mutex);
        // Without this wait the checks below could run before the worker has reached the write,
        // and would prove nothing about a blocked store.
        gate.changed.wait(lock, [&] { return gate.entered; });
    }
    EXPECT_TRUE(model_->IsStoreRunning());
    // The model is free and its tick polls and writes while the store waits.
    Set(Send(SECTION_INPUT, 0, 0), -12.0f);
    Tick(*model_, 2);
    EXPECT_EQ(driver_->MixerCell(0).gain, RoundAwayFromZero(DbToGain(-12.0f) * 32768.0));
    // A second request waits for the running store.
    RequestStore();
    // 0 is the argument given to RequestFlashSetup and is still pending; a started request would
    // have left -1.
    EXPECT_EQ(model_->FlashSetupRequest(), 0);
    {
        std::lock_guard<std::mutex> lock(gate.mutex);
        // Changed under the mutex, so the writer cannot miss the notification between testing the
        // flag and going to sleep.
        gate.open = true;
    }
    gate.changed.notify_all();
    model_->WaitForStore();
    // One message, from the first store: no pass runs after it ends, so the second request has not
    // been started.
    EXPECT_EQ(TakeMessages().size(), 1u);
}

// The real periodic tick (a timer queue on Windows): a fader change on the test's thread reaches
// the unit as its cell write within two tick bodies (one card information read each).
TEST(BS610PeriodicTickTest, AFaderChangeReachesTheUnitWithinTwoTicks) {
    sv::sim::CSimTransport transport;
    sv::SetDeviceTransport(&transport);
    sv::sim::CSimDevice* device = transport.AddDevice(1, 0);
    ASSERT_NE(device, nullptr);
    auto* unit = static_cast<sv::sim::CSimFireWireDriver*>(device->Driver());
    // Polls every 2 ms and gives up after 10 seconds, so a tick that never does its work fails the
    // test instead of hanging it.
    const auto waitFor = [](auto condition) {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    };
    // Each tick body reads the card information once, so counting these reads from a log position
    // counts ticks.
    const auto infoReads = [device](std::size_t from) {
        std::size_t n = 0;
        for (std::size_t i = from; i < device->LoggedCount(); ++i)
            n += device->LoggedRequest(i).code == sv::IOCTL_CARD_GET_INFO ? 1 : 0;
        return n;
    };
    {
        auto model = std::make_unique<CBS610DevSettings>();
        ASSERT_EQ(1, model->Init("Brisanta 610 (1)", 1, 0, 0));
        {
            // Held over both steps, so that no tick works on half-loaded defaults or logs a
            // request between loading and clearing.
            std::lock_guard<std::recursive_mutex> lock(model->ModelMutex());
            LoadDefaults(*model);
            device->ClearLog();
        }
        // Fifty ticks give the default gains time to go out, so the write looked for later is not
        // held up behind them.
        ASSERT_TRUE(waitFor([&] { return infoReads(0) >= 50; }));
        const std::int32_t expected = RoundAwayFromZero(DbToGain(-9.0f) * 32768.0);
        std::size_t before = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(model->ModelMutex());
            device->ClearLog();
            ParamAddress send = Send(SECTION_INPUT, 0, 0);
            ASSERT_EQ(1, model->SetParamByAddress(&send, -9.0f, CLIENT_ID_NONE, 0));
            // Taken under the same lock as the change, so it marks the log position from which
            // ticks can have seen the new value.
            before = device->RequestCount();
        }
        ASSERT_TRUE(waitFor([&] { return unit->MixerCell(0).gain == expected; }));
        std::size_t ticks = 0;
        for (std::size_t i = before; i < device->LoggedCount(); ++i) {
            const sv::sim::SimRequest r = device->LoggedRequest(i);
            // The read is counted before the write is looked for, so the tick that carries the
            // write is included: read, write gives 1, and read, read, write gives 2.
            if (r.code == sv::IOCTL_CARD_GET_INFO) ++ticks;
            if (r.code == sv::IOCTL_CARD_WRITE_MIXER && RequestWord(r, 1) == 0 &&
                static_cast<std::int32_t>(RequestWord(r, 0)) == expected)
                break;
        }
        EXPECT_GE(ticks, 1u);
        EXPECT_LE(ticks, 2u);
        // The timer must be stopped before the model is destroyed at the end of this block, and
        // the block ends before the transport is unset, since a tick uses both.
        model->StopDeviceTick();
    }
    sv::SetDeviceTransport(nullptr);
}

}  // namespace
}  // namespace model_test
