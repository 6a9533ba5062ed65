#pragma once
// A model with a stand-in device object, for the engine, tick and meter tests.

#include "fake_card_io.h"
#include "model_fixture.h"

namespace model_test {

class EngineTest : public ModelTest {
protected:
    void SetUp() override {}
    void TearDown() override {
        ModelTest::TearDown();
        g_FSCntOVR = 0;
        g_HoldTime = 0;
        g_Plus3db = 0;
        g_DisableADM = 0;
    }

    // A model of the type with the feature flags, every record at its default, main output 0,
    // and a device that answers.
    void Begin(int type, std::uint32_t flags = 0) {
        Start(type, flags);
        auto device = std::make_unique<FakeCardIO>();
        fake_ = device.get();
        model_.InstallDevice(std::move(device));
        SetRaw(Global(GP_MAIN_CHANNEL), 0.0f);
    }
    // Engine passes until the hundred full ones after the open have run.
    void Settle() {
        for (int i = 0; i < 120 && model_.EnginePassCounter() <= 0; ++i)
            model_.RunMixEngine(0);
    }
    // One tick body, 20 ms after the last.
    void Tick() {
        sv::AdvanceTickCount(20);
        CDevSettings::TimerCallback(&model_);
    }

    FakeCardIO* fake_ = nullptr;
};

}  // namespace model_test
