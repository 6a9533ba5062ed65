#pragma once
// Random mixes for the engine tests: a model group that keeps what the engine handed it, as a
// group's shadow of the device does, and a stream of random changes through every road by which
// the model's values change (user sets with their linked effects, plain stores, undo and redo,
// snapshots, state loads, pair conversions, a replaced device object, a sample-rate change).

#include <cstdint>
#include <random>
#include <vector>

#include "engine_fixture.h"
#include "model/xml_settings_doc.h"

namespace model_test {

// What a model group was last handed for one crosspoint or output.
struct HandedGain {
    float gain = 0.0f;  // the linear gain, or the level in dB of the level-and-pan form
    float level = 0.0f;
    float pan = 0.0f;
    bool handed = false;

    bool operator==(const HandedGain& o) const {
        return handed == o.handed && gain == o.gain && level == o.level && pan == o.pan;
    }
};

// A model group whose shadow is what it was handed. Like a real group it forgets its shadow in
// InitDevice and InvalidateMixCache, and the two outputs' crosspoints in InvalidateChannelPair;
// while refusing it writes nothing and says so.
class RecordingModel : public TestModel {
public:
    static constexpr int kSources = 200;
    static constexpr int kOutputs = 200;

    RecordingModel() : shadow_(3 * kSources * kOutputs) {}

    // Every n-th call is refused (0: none).
    int refuseEvery = 0;
    int calls = 0;
    int sendCalls = 0;

    void InitDevice() override {
        TestModel::InitDevice();
        Forget(-1, -1);
    }
    void InvalidateMixCache() override { Forget(-1, -1); }
    void InvalidateChannelPair(int a, int b) override {
        TestModel::InvalidateChannelPair(a, b);
        Forget(a, b);
    }
    int SetMatrixGain(int channel, int section, int output, float gain, float level,
                      float pan) override {
        if (Refuse()) return 0;
        if (section != SECTION_OUTPUT) ++sendCalls;
        Keep(channel, section, output, gain, level, pan);
        return CDevSettings::SetMatrixGain(channel, section, output, gain, level, pan);
    }
    int SetMatrixGainPan(int channel, int section, int output, float levelDb, float pan) override {
        if (Refuse()) return 0;
        ++sendCalls;
        Keep(channel, section, output, levelDb, 0.0f, pan);
        return 1;
    }

    const std::vector<HandedGain>& Shadow() const { return shadow_; }
    const HandedGain& At(int section, int channel, int output) const {
        return shadow_[Index(section, channel, output)];
    }

private:
    static std::size_t Index(int section, int channel, int output) {
        return (static_cast<std::size_t>(section) * kSources + static_cast<std::size_t>(channel)) *
                   kOutputs +
               static_cast<std::size_t>(output);
    }
    bool Refuse() {
        ++calls;
        return refuseEvery > 0 && calls % refuseEvery == 0;
    }
    void Keep(int channel, int section, int output, float gain, float level, float pan) {
        if (section < 0 || section > 2 || channel < 0 || channel >= kSources || output < 0 ||
            output >= kOutputs)
            return;
        HandedGain& h = shadow_[Index(section, channel, output)];
        h.gain = gain;
        h.level = level;
        h.pan = pan;
        h.handed = true;
    }
    // Both outputs' crosspoints, or everything when a is negative.
    void Forget(int a, int b) {
        for (int s = 0; s < 3; ++s) {
            for (int c = 0; c < kSources; ++c) {
                for (int o = 0; o < kOutputs; ++o) {
                    if (a < 0 || o == a || o == b) shadow_[Index(s, c, o)] = HandedGain{};
                }
            }
        }
    }

    std::vector<HandedGain> shadow_;
};

// Random changes to one model.
class RandomMixer {
public:
    RandomMixer(RecordingModel& m, FakeCardIO*& fake, std::uint32_t seed)
        : m_(m), fake_(fake), rng_(seed) {}

    void Step() {
        switch (Pick(20)) {
            case 0:
            case 1:
            case 2:
            case 3: SendLevel(); break;
            case 4: SendPan(); break;
            case 5: GroupFlags(); break;
            case 6:
            case 7: ChannelSwitch(); break;
            case 8: OwnLevel(); break;
            case 9:
            case 10:
            case 11: GlobalSwitch(); break;
            case 12: m_.Undo(3); break;
            case 13: m_.Redo(3); break;
            case 14: Snapshot(); break;
            case 15: StateDocument(); break;
            case 16: Pair(); break;
            case 17: DeviceEvent(); break;
            default: SendLevel(); break;
        }
        sv::AdvanceTickCount(Pick(2) == 0 ? 5 : 1000);
    }

private:
    int Pick(int n) { return std::uniform_int_distribution<int>(0, n - 1)(rng_); }
    float Between(float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(rng_);
    }
    int Section() { return Pick(2) == 0 ? SECTION_INPUT : SECTION_PLAYBACK; }
    int Source(int section) {
        const int n = section == SECTION_INPUT ? m_.InputCount() : m_.PlaybackCount();
        return n > 0 ? Pick(n) : 0;
    }
    int Output() { return Pick(m_.OutputCount()); }
    // A small channel number, so that talk, listen, cue and the monitors meet the sends.
    float SmallChannel() { return static_cast<float>(Pick(9) - 1); }
    void ByAddress(ParamAddress a, float v) { m_.SetParamByAddress(&a, v, 3, 0); }
    void Raw(SettingRecord* r, float v) {
        if (r != nullptr) m_.SetParam(r, v, kNoSlot, -1, 1);
    }

    void SendLevel() {
        const int s = Section();
        const float levels[] = {-300.0f, -70.0f, -65.0f, -64.9f, -20.0f, 0.0f, 6.0f};
        const float v = Pick(3) == 0 ? levels[Pick(7)] : Between(-80.0f, 6.0f);
        ByAddress(Send(s, Source(s), Output()), v);
    }
    void SendPan() {
        const int s = Section();
        ByAddress(Send(s, Source(s), Output(), XP_PAN), Pick(4) == 0 ? 0.0f : Between(-1, 1));
    }
    void GroupFlags() {
        const float bits[] = {0, 0x1, 0x2, 0x4, 0x40, 0x80, 0x100, 0x1000, 0x42, 0x10000};
        const int s = Section();
        Raw(m_.CellRecord((s == SECTION_INPUT ? 0 : m_.InputCount()) + Source(s), Output() + 2,
                          XP_GROUP_FLAGS),
            bits[Pick(10)]);
    }
    void ChannelSwitch() {
        const int params[] = {CP_PHASE_INVERT, CP_WIDTH,        CP_MS_CODING, CP_CHAN_MUTE,
                              CP_PF_LISTEN,    CP_TALKBACK_SEL, CP_STEREO};
        const int p = params[Pick(7)];
        const int s = p == CP_TALKBACK_SEL ? SECTION_OUTPUT : Pick(3);
        const int c = s == SECTION_OUTPUT ? Output() : Source(s);
        const float v = p == CP_WIDTH ? Between(-1, 1) : static_cast<float>(Pick(2));
        if (p == CP_STEREO)
            ByAddress(Chan(s, c, p), v);
        else
            Raw(m_.ChannelRecord(s, c, p), v);
    }
    void OwnLevel() {
        const int o = Output();
        Raw(m_.CellRecord(m_.InputCount() + m_.PlaybackCount(), o + 2,
                          Pick(2) ? XP_SLIDER : XP_PAN),
            Pick(2) ? Between(-70.0f, 6.0f) : Between(-1, 1));
    }
    void GlobalSwitch() {
        struct Choice {
            int param;
            bool channel;
        };
        const Choice choices[] = {
            {GP_MUTE_GLOBAL, false},      {GP_SOLO_GLOBAL, false},     {GP_MUTE_GROUP_1, false},
            {GP_MUTE_GROUP_1 + 1, false}, {GP_SOLO_GROUP_1, false},    {GP_SOLO_GROUP_1 + 2, false},
            {GP_TALKBACK, false},         {GP_TALK_CHANNEL, true},     {GP_LISTEN_CHANNEL, true},
            {GP_EXTERNAL_IN, false},      {GP_EXTERNAL_IN_CHAN, true}, {GP_PFL_MODE, false},
            {GP_CUE_CHANNEL, true},       {GP_CUE_TO_CHANNEL, false},  {GP_PHONES_1_CHAN, true},
            {GP_MAIN_CHANNEL, true},      {GP_MAIN_B_CHANNEL, true},   {GP_SPEAKER_B_SELECT, false},
            {GP_MONO_MAIN_OUT, false},    {GP_TALK_DIM, false},        {GP_LISTEN_DIM, false},
            {GP_EXTERNAL_IN_GAIN, false},
        };
        const Choice& c = choices[Pick(22)];
        float v = c.channel ? SmallChannel() : static_cast<float>(Pick(2));
        if (c.param == GP_TALK_DIM || c.param == GP_LISTEN_DIM || c.param == GP_EXTERNAL_IN_GAIN)
            v = Between(-65.0f, 0.0f);
        if (c.param == GP_MAIN_CHANNEL) v = static_cast<float>(Pick(4));
        if (Pick(2) == 0)
            ByAddress(Global(c.param), v);
        else
            Raw(m_.GlobalRecord(c.param), v);
    }
    void Snapshot() {
        if (Pick(2) == 0)
            m_.StoreSnapshot(Pick(kSnapshotCount));
        else
            m_.RecallSnapshot(Pick(kSnapshotCount));
    }
    // The state saved now, or the state saved earlier loaded back.
    void StateDocument() {
        if (!saved_ || Pick(2) == 0) {
            saved_ = m_.SaveXml(&doc_, 1, 0) == 1;
        } else {
            m_.LoadState(&doc_, 1, Pick(2), nullptr);
        }
    }
    void Pair() {
        const int s = Pick(3);
        const int c = s == SECTION_OUTPUT ? Output() : Source(s);
        ByAddress(Chan(s, c, CP_STEREO), m_.IsStereo(c, s) ? 0.0f : 1.0f);
    }
    // A sample-rate change seen by the next tick, or a new device object.
    void DeviceEvent() {
        if (Pick(2) == 0) {
            fake_->rateIndex = Pick(9);
            sv::AdvanceTickCount(20);
            CDevSettings::TimerCallback(&m_);
            return;
        }
        auto device = std::make_unique<FakeCardIO>();
        fake_ = device.get();
        m_.InstallDevice(std::move(device));
    }

    RecordingModel& m_;
    FakeCardIO*& fake_;
    std::mt19937 rng_;
    CXmlSettingsDoc doc_;
    bool saved_ = false;
};

// Every record of one model copied into another of the same type.
inline void CopyRecords(CDevSettings& from, CDevSettings& to) {
    auto copy = [&](SettingRecord* src, SettingRecord* dst) {
        if (src != nullptr && dst != nullptr) to.SetParam(dst, src->Get(), kNoSlot, -1, 1);
    };
    const int counts[3] = {from.InputCount(), from.PlaybackCount(), from.OutputCount()};
    for (int s = 0; s < 3; ++s) {
        for (int c = 0; c < counts[s]; ++c) {
            for (int p = 0; p < kChannelParamCount; ++p)
                copy(from.ChannelRecord(s, c, p), to.ChannelRecord(s, c, p));
        }
    }
    for (int p = 0; p < kGlobalParamCount; ++p)
        copy(from.GlobalRecord(p), to.GlobalRecord(p));
    for (int row = 0; row < from.MatrixRows(); ++row) {
        for (int col = 0; col < from.MatrixColumns(); ++col) {
            for (int p = 0; p < 3; ++p)
                copy(from.CellRecord(col, row, p), to.CellRecord(col, row, p));
        }
    }
}

}  // namespace model_test
