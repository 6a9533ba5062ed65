#pragma once
// A device model for tests: type 4 (30 inputs, playbacks and outputs, with effects) unless a
// test asks for another, every record at its descriptor default, the clock pinned so that undo
// steps and change times are chosen by the test.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/clock.h"
#include "base/preference_globals.h"
#include "model/dev_settings.h"
#include "model/user_messages.h"

namespace model_test {

// A model group with the knobs the tests turn: feature flags, the DSP resource mask and the
// record-enable gate.
class TestModel : public CDevSettings {
public:
    std::uint32_t featureFlags = 0;
    int recordEnableAllowed = 1;
    int pairInvalidations = 0;
    int deviceInits = 0;

    // Tests drive the tick themselves (TimerCallback) unless they ask for the periodic one.
    explicit TestModel(bool periodicTick = false) {
        if (!periodicTick) DisablePeriodicTick();
    }
    ~TestModel() override { StopDeviceTick(); }

    void InitDevice() override { ++deviceInits; }
    // Puts a stand-in device object in place of the one the model opened.
    void InstallDevice(CardIOPtr device, int present = 1) {
        ReplaceDeviceObject(std::move(device), present);
    }

    int InitTypeDefaults(int, int) override {
        SetFeatureFlags(featureFlags);
        return 1;
    }
    int CanChangeRecordEnable() override { return recordEnableAllowed; }
    void InvalidateChannelPair(int, int) override { ++pairInvalidations; }
    void NarrowDspResources(std::uint32_t mask) { SetDspResourceMask(mask); }
    void SetBusy(int ticks) { SetDeviceBusyCountdown(ticks); }
    // A value stored as a file load stores it, without SetParam's checks.
    void StoreRaw(SettingRecord* r, float value) { StoreValue(r, value); }
};

// Every record at its descriptor default and every source fader derived, as a total reset
// leaves them.
inline void LoadDefaults(CDevSettings& m) {
    auto reset = [&](SettingRecord* r) {
        if (r != nullptr) m.SetParam(r, r->Descriptor->Default, kNoSlot, -1, 1);
    };
    const int counts[3] = {m.InputCount(), m.PlaybackCount(), m.OutputCount()};
    for (int s = 0; s < 3; ++s) {
        for (int c = 0; c < counts[s]; ++c) {
            for (int p = 0; p < kChannelParamCount; ++p)
                reset(m.ChannelRecord(s, c, p));
        }
    }
    for (int p = 0; p < kGlobalParamCount; ++p)
        reset(m.GlobalRecord(p));
    for (int row = 0; row < m.MatrixRows(); ++row) {
        for (int col = 0; col < m.MatrixColumns(); ++col) {
            for (int p = 0; p < 3; ++p)
                reset(m.CellRecord(col, row, p));
        }
    }
    for (int col = 0; col < m.InputCount() + m.PlaybackCount(); ++col)
        m.UpdateSourceFader(col, SECTION_INPUT, kNoSlot, 1);
}

// n ticks of the model's timer, each 20 ms of the pinned clock after the last.
inline void Tick(CDevSettings& model, int n = 1) {
    for (int i = 0; i < n; ++i) {
        sv::AdvanceTickCount(20);
        CDevSettings::TimerCallback(&model);
    }
}

// Empties the queue of messages for the user.
inline void DrainMessages() {
    UserMessage m;
    while (TakeUserMessage(&m) != 0) {
    }
}

// The GUI thread's part: the next queued question, answered; true when the model took the
// answer. Messages that ask nothing are passed over.
inline bool AnswerQuestion(int yes, std::string* text = nullptr) {
    UserMessage m;
    while (TakeUserMessage(&m) != 0) {
        if (m.question == 0) continue;
        if (text != nullptr) *text = m.text;
        return AnswerUserQuestion(m.question, yes) == 1;
    }
    return false;
}

inline ParamAddress Chan(int section, int channel, int param) {
    ParamAddress a;
    a.Kind = KIND_CHANNEL;
    a.Section = static_cast<std::uint8_t>(section);
    a.Channel = channel;
    a.Param = static_cast<std::int8_t>(param);
    return a;
}

inline ParamAddress Global(int param) {
    ParamAddress a;
    a.Kind = KIND_GLOBAL;
    a.Param = static_cast<std::int8_t>(param);
    return a;
}

// A send of a source (section 0 or 1) to an output.
inline ParamAddress Send(int section, int channel, int output, int param = XP_SLIDER,
                         int query = 0) {
    ParamAddress a;
    a.Kind = KIND_CROSSPOINT;
    a.Section = static_cast<std::uint8_t>(section);
    a.Channel = channel;
    a.Row = output + 2;
    a.Param = static_cast<std::int8_t>(param);
    a.Query = static_cast<std::int8_t>(query);
    return a;
}

inline ParamAddress SourceFader(int section, int channel, int param = XP_SLIDER) {
    ParamAddress a = Send(section, channel, -2, param);
    return a;
}

// An output's own level, balance or group flags.
inline ParamAddress OutputLevel(int output, int param = XP_SLIDER, int query = 0) {
    ParamAddress a;
    a.Kind = KIND_CROSSPOINT;
    a.Section = SECTION_OUTPUT;
    a.Channel = output;
    a.Param = static_cast<std::int8_t>(param);
    a.Query = static_cast<std::int8_t>(query);
    return a;
}

class ModelTest : public ::testing::Test {
protected:
    static constexpr int kType = 4;

    void SetUp() override { Start(kType, 0); }
    void TearDown() override {
        g_LinkRev = 0;
        g_LinkRevMain = 0;
        g_ResetBalPan = 0;
        g_DisableInputViews = 0;
    }

    void Start(int type, std::uint32_t flags) {
        model_.featureFlags = flags;
        ASSERT_EQ(1, model_.Init("Test Device (1)", type, 0, 0));
        LoadDefaults(model_);
    }

    // A fresh undo step: the clock moves past the step window.
    void NextStep() { sv::AdvanceTickCount(1000); }

    float Get(ParamAddress a) {
        float v = -999.0f;
        EXPECT_EQ(1, model_.GetParam(&a, &v, CLIENT_ID_NONE));
        return v;
    }
    int Set(ParamAddress a, float v, ClientId client = CLIENT_ID_NONE) {
        return model_.SetParamByAddress(&a, v, client, 0);
    }
    int SetRaw(ParamAddress a, float v, int slot = kNoSlot, int snapshot = -1, int internal = 0) {
        return model_.SetParam(model_.ResolveAddress(&a), v, slot, snapshot, internal);
    }

    sv::ScopedTickCount clock_{100000};
    TestModel model_;
};

}  // namespace model_test
