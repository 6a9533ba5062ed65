// The program keys on a device model: what each class of key function does to the model, the
// encoder's steps, the LED words, the rules that keep reports and keys from acting when they
// must not, and the keys' place in the device-state document.

#include "remote/program_keys.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../model/model_fixture.h"
#include "model/xml_settings_doc.h"

namespace {

using model_test::Chan;
using model_test::Global;
using model_test::OutputLevel;

// A model whose recorder answers the keys.
class KeysModel : public model_test::TestModel {
public:
    std::vector<int> transport;
    int recorderState = 0;
    int RecorderTransport(int action) override {
        transport.push_back(action);
        return 1;
    }
    int IsRecorderState(int which) override { return (recorderState & which) != 0 ? 1 : 0; }
};

class ProgramKeysTest : public ::testing::Test {
protected:
    // The lock is a global that outlives the fixture; a test that stops at a failed ASSERT while
    // it is 1 would otherwise leave it set for the tests that follow.
    void TearDown() override { g_DisableInputViews = 0; }

    // keys_ points into the model, so it has to be fetched again for each new model; the old
    // pointer dies with the old one.
    void Begin(int type) {
        model_ = std::make_unique<KeysModel>();
        ASSERT_EQ(1, model_->Init("Test Device (1)", type, 0, 0));
        model_test::LoadDefaults(*model_);
        keys_ = &model_->GetProgramKeys();
    }
    // The address comes by value so that callers can pass a temporary. The tests expect no -999,
    // so a failed read cannot pass as a match.
    float Get(ParamAddress a) {
        float v = -999.0f;
        EXPECT_EQ(1, model_->GetParam(&a, &v, CLIENT_ID_NONE));
        return v;
    }
    void Set(ParamAddress a, float v) { model_->SetParamByAddress(&a, v, CLIENT_ID_NONE, 0); }
    // The available index of a function by its name; fails the test when the device lacks it.
    int IndexOf(const char* name) {
        char text[100];
        for (int i = 0; i < keys_->GetAvailableCount(); ++i) {
            if (keys_->GetFunctionName(i, text, sizeof(text)) == 1 && std::strcmp(text, name) == 0)
                return i;
        }
        // Not an ASSERT, because gtest's fatal assertions need a function that returns void.
        ADD_FAILURE() << name << " is not offered";
        return -1;
    }
    // The function goes first because assigning one without modes, such as a snapshot, puts the
    // key back to Toggle. Reading the mode back then catches a mode the function does not take.
    void Assign(int key, const char* name, int mode = KEY_MODE_TOGGLE) {
        keys_->SetKeyFunction(key, IndexOf(name));
        keys_->SetKeyMode(key, mode);
        ASSERT_EQ(mode, keys_->GetKeyMode(key));
    }
    void Press(int key) {
        keys_->ExecuteKey(key, 1);
        keys_->ExecuteKey(key, 0);
    }

    // Members are destroyed in reverse order, so declaring the clock ahead of model_ keeps it in
    // place for the model's whole life.
    sv::ScopedTickCount clock_{100000};
    std::unique_ptr<KeysModel> model_;
    CProgramKeys* keys_ = nullptr;
};

// ---------------------------------------------------------------------------------------------
// What a device offers and how its keys start

TEST_F(ProgramKeysTest, EachDeviceOffersTheFunctionsOfItsMask) {
    // The available count includes index 0, "No Function", so valid indexes end one below it: for
    // type 5 the last entry is 37 and asking for 38 returns 0.
    const struct {
        int type;
        int available;
        int keyFunctions;
        const char* last;
    } cases[] = {
        {5, 38, 35, "Volume Phones 2"},
        {4, 57, 46, "Mic/Inst. Gain 11+12"},
        {6, 54, 43, "Inst. Gain 3+4"},
        {3, 48, 43, "Volume Phones 4"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.type);
        Begin(c.type);
        EXPECT_EQ(c.available, keys_->GetAvailableCount());
        EXPECT_EQ(c.keyFunctions, keys_->GetKeyFunctionCount());
        char name[100] = {};
        EXPECT_EQ(1, keys_->GetFunctionName(c.available - 1, name, sizeof(name)));
        EXPECT_STREQ(c.last, name);
        EXPECT_EQ(KEY_KIND_ENCODER, keys_->GetFunctionKind(c.available - 1));
        EXPECT_EQ(0, keys_->GetFunctionName(c.available, name, sizeof(name)));
        EXPECT_EQ(1, keys_->GetFunctionName(0, name, sizeof(name)));
        EXPECT_STREQ("No Function", name);
    }
    char name[100] = {};
    EXPECT_EQ(1, CProgramKeys::GetEncoderFunctionName(0, name, sizeof(name)));
    EXPECT_STREQ("Volume Main (def.)", name);
    EXPECT_EQ(0, CProgramKeys::GetEncoderFunctionName(5, name, sizeof(name)));
}

TEST_F(ProgramKeysTest, DefaultKeyMapLeavesThePanelKeysOfThePanelModelsFree) {
    Begin(4);
    // A function id is not a list index: 39 is Talkback, and a negative id such as -30, Mute (Main
    // Out), is a real function, so its sign does not mark a key as empty.
    EXPECT_EQ(39, keys_->GetKeyFunctionId(1));
    EXPECT_EQ(KEY_MODE_PUSH, keys_->GetKeyMode(1));
    EXPECT_EQ(-30, keys_->GetKeyFunctionId(3));
    EXPECT_EQ(-24, keys_->GetKeyFunctionId(11));
    EXPECT_EQ(-27, keys_->GetKeyFunctionId(19));
    EXPECT_EQ(-81, keys_->GetKeyFunctionId(23));
    EXPECT_EQ(0, keys_->IsKeyAssigned(27));
    EXPECT_EQ(IndexOf("Talkback"), keys_->GetDefaultFunctionIndex(1));
    EXPECT_EQ(KEY_MODE_PUSH, keys_->GetDefaultMode(1));

    model_.reset();
    Begin(27);
    for (int k = 0; k <= 6; ++k)
        EXPECT_EQ(0, keys_->IsKeyAssigned(k)) << k;
    EXPECT_EQ(0, keys_->GetDefaultFunctionIndex(1));
    EXPECT_EQ(KEY_MODE_PUSH, keys_->GetDefaultMode(1)) << "only masks 0x30000 reset the mode";
    EXPECT_EQ(-20, keys_->GetKeyFunctionId(7));

    model_.reset();
    Begin(5);
    EXPECT_EQ(0, keys_->IsKeyAssigned(1));
    EXPECT_EQ(KEY_MODE_TOGGLE, keys_->GetDefaultMode(1));
    EXPECT_EQ(0, keys_->IsFirstKeyGlobalMute());
    Assign(0, "Global Mute");
    EXPECT_EQ(1, keys_->IsFirstKeyGlobalMute());
    // Assigning after changes and loading the defaults again.
    Assign(12, "Echo");
    keys_->LoadDefaultKeyMap(0);
    // The argument picks a block of keys: 0 restores keys 0 to 11, 1 the block that holds key 12.
    // Echo, id 58, therefore survives the first call and gives way to -20 in the second.
    EXPECT_EQ(58, keys_->GetKeyFunctionId(12)) << "keys 0..11 only";
    keys_->LoadDefaultKeyMap(1);
    EXPECT_EQ(-20, keys_->GetKeyFunctionId(12));
}

// ---------------------------------------------------------------------------------------------
// The function classes

TEST_F(ProgramKeysTest, GlobalSwitchesFollowTheKeysMode) {
    Begin(4);
    // The last two columns are the values after each edge. They differ only in Push, where 0 goes
    // to 1 and back to 0; Enable on a 1 leaves it at 1, and Disable on a 1 clears it.
    const struct {
        int mode;
        float start;
        float pressed;
        float released;
    } cases[] = {
        {KEY_MODE_TOGGLE, 0.0f, 1.0f, 1.0f},  {KEY_MODE_TOGGLE, 1.0f, 0.0f, 0.0f},
        {KEY_MODE_ENABLE, 0.0f, 1.0f, 1.0f},  {KEY_MODE_ENABLE, 1.0f, 1.0f, 1.0f},
        {KEY_MODE_DISABLE, 1.0f, 0.0f, 0.0f}, {KEY_MODE_PUSH, 0.0f, 1.0f, 0.0f},
    };
    Assign(8, "Global Mute");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        keys_->SetKeyMode(8, c.mode);
        Set(Global(GP_MUTE_GLOBAL), c.start);
        EXPECT_EQ(1, keys_->ExecuteKey(8, 1));
        EXPECT_EQ(c.pressed, Get(Global(GP_MUTE_GLOBAL)));
        EXPECT_EQ(c.mode == KEY_MODE_PUSH ? 1 : 0, keys_->ExecuteKey(8, 0));
        EXPECT_EQ(c.released, Get(Global(GP_MUTE_GLOBAL)));
    }
    // Talkback on key 1 by default, in Push mode.
    Set(Global(GP_TALK_CHANNEL), 0.0f);
    keys_->ExecuteKey(1, 1);
    EXPECT_EQ(1.0f, Get(Global(GP_TALKBACK)));
    keys_->ExecuteKey(1, 0);
    EXPECT_EQ(0.0f, Get(Global(GP_TALKBACK)));
    EXPECT_TRUE(model_->CanUndoRedo(1)) << "a key's change is the user's, undoable";
}

TEST_F(ProgramKeysTest, CueMuteRecallAndRecorderKeys) {
    Begin(4);
    // Cue: key 4 cues Phones 1, again ends the cue.
    Set(Global(GP_PHONES_1_CHAN), 6.0f);
    Press(4);
    EXPECT_EQ(6.0f, Get(Global(GP_CUE_CHANNEL)));
    Press(4);
    EXPECT_EQ(-1.0f, Get(Global(GP_CUE_CHANNEL)));

    // Mute (Main Out) on key 3: the main output, and Main B with it.
    Set(Global(GP_MAIN_CHANNEL), 0.0f);
    Set(Global(GP_MAIN_B_CHANNEL), 2.0f);
    Press(3);
    EXPECT_EQ(1.0f, Get(Chan(SECTION_OUTPUT, 0, CP_CHAN_MUTE)));
    EXPECT_EQ(1.0f, Get(Chan(SECTION_OUTPUT, 2, CP_CHAN_MUTE)));
    Press(3);
    EXPECT_EQ(0.0f, Get(Chan(SECTION_OUTPUT, 0, CP_CHAN_MUTE)));
    EXPECT_EQ(0.0f, Get(Chan(SECTION_OUTPUT, 2, CP_CHAN_MUTE)));
    Set(Global(GP_MAIN_B_CHANNEL), -1.0f);
    Press(3);
    EXPECT_EQ(1.0f, Get(Chan(SECTION_OUTPUT, 0, CP_CHAN_MUTE)));
    EXPECT_EQ(0.0f, Get(Chan(SECTION_OUTPUT, 2, CP_CHAN_MUTE)));

    // Snapshot 1 on key 7.
    Set(Global(GP_MONO_MAIN_OUT), 0.0f);
    Set(OutputLevel(4), -12.0f);
    // Slots count from 0 and function names from 1, so slot 0 is Snapshot 1. The level is then
    // moved to 3 so that only a recall can bring -12 back.
    ASSERT_NE(0, model_->StoreSnapshot(0));
    Set(OutputLevel(4), 3.0f);
    Press(7);
    EXPECT_EQ(-12.0f, Get(OutputLevel(4)));

    // Layout Preset 2.
    Assign(9, "Layout Preset 2");
    Set(Chan(SECTION_INPUT, 5, CP_HIDE_STATE), 1.0f);
    ASSERT_EQ(1, model_->StoreLayout(1));
    Set(Chan(SECTION_INPUT, 5, CP_HIDE_STATE), 0.0f);
    Press(9);
    EXPECT_EQ(1.0f, Get(Chan(SECTION_INPUT, 5, CP_HIDE_STATE)));

    // The recorder transport: record, play/pause, stop.
    Assign(12, "Record Start");
    Assign(13, "Play Start/Pause");
    Assign(14, "Record/Play Stop");
    for (int k : {12, 13, 14})
        Press(k);
    EXPECT_EQ((std::vector<int>{1, 2, 4}), model_->transport);
}

TEST_F(ProgramKeysTest, AnEncoderKeyChoosesWhatTheEncoderTurns) {
    Begin(4);
    Set(Global(GP_MAIN_CHANNEL), 0.0f);
    Set(Global(GP_PHONES_1_CHAN), 4.0f);
    Set(OutputLevel(0), 0.0f);
    Set(OutputLevel(4), 0.0f);
    Assign(5, "Volume Phones 1");
    EXPECT_EQ(KEY_MODE_TOGGLE, keys_->GetKeyMode(5));

    keys_->OnEncoder(2, 0);
    EXPECT_EQ(1.0f, Get(OutputLevel(0))) << "the default encoder turns the main output";
    Press(5);
    // The target is the function id of the key pressed, -80 for Volume Phones 1; 0 means the
    // group's default encoder. A second press of the same key returns to it.
    EXPECT_EQ(-80, keys_->GetEncoderTarget(CProgramKeys::kGroupDevice));
    keys_->OnEncoder(-1, 0);
    EXPECT_EQ(-0.5f, Get(OutputLevel(4)));
    EXPECT_EQ(1.0f, Get(OutputLevel(0)));
    Press(5);
    EXPECT_EQ(0, keys_->GetEncoderTarget(CProgramKeys::kGroupDevice));
    keys_->OnEncoder(-2, 0);
    EXPECT_EQ(0.0f, Get(OutputLevel(0)));

    // The main volume has its own knob on sources 1 and 2.
    keys_->OnEncoder(3, 1);
    keys_->OnEncoder(3, 2);
    EXPECT_EQ(0.0f, Get(OutputLevel(0)));
    // The remote unit's key 22 (Volume Phones 1) gives its own group's encoder to Phones 1.
    Press(22);
    EXPECT_EQ(-80, keys_->GetEncoderTarget(CProgramKeys::kGroupRemote));
    EXPECT_EQ(0, keys_->GetEncoderTarget(CProgramKeys::kGroupDevice));
    // Source 2 could not move the main output above, but its target is now Phones 1, so one count
    // takes that from -0.5 to 0.
    keys_->OnEncoder(1, 2);
    EXPECT_EQ(0.0f, Get(OutputLevel(4)));
    // The default encoder of a group is a choice of five.
    EXPECT_EQ(2, keys_->DefaultEncoder(CProgramKeys::kGroupDevice, 2));
    // The call both sets and returns the choice. A value out of range changes nothing and returns
    // the current one, which is how other tests read it, by passing -1.
    EXPECT_EQ(2, keys_->DefaultEncoder(CProgramKeys::kGroupDevice, 9));
    Set(Global(GP_PHONES_1_CHAN + 1), 6.0f);
    Set(OutputLevel(6), -10.0f);
    keys_->OnEncoder(1, 0);
    EXPECT_EQ(-9.0f, Get(OutputLevel(6)));
}

TEST_F(ProgramKeysTest, VolumeStepsGrowWithTheDistanceFromZeroDb) {
    Begin(4);
    Set(Global(GP_MAIN_CHANNEL), 0.0f);
    // The step depends on the start level: one count is worth 0.5 at 0 dB, 1 at -13, 1.5 at -20
    // and 3.5 at -65. Results stop at 6 and -65, so 5.5 with three counts up gives 6 and -64 with
    // two counts down gives -65.
    const struct {
        float start;
        int delta;
        float expected;
    } cases[] = {
        {0.0f, 1, 0.5f}, {-20.0f, 1, -18.5f},  {-20.0f, -1, -21.5f}, {-13.0f, 1, -12.0f},
        {5.5f, 3, 6.0f}, {-64.0f, -2, -65.0f}, {-65.0f, 1, -61.5f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        Set(OutputLevel(0), c.start);
        keys_->OnEncoder(c.delta, 0);
        EXPECT_EQ(c.expected, Get(OutputLevel(0)));
    }
}

TEST_F(ProgramKeysTest, GainEncodersStepOverTheRangeBelowTheFirstUsableGain) {
    // The microphone inputs have a gap above zero: on type 8 one count up goes from 0 to 9 and one
    // down from 9 to 0. Steps differ by device too: 3 per count on type 8, so 30 gives 33 and 59
    // stops at 60, but 1 on type 28, where three counts down from 20 give 17. Inputs count from 0,
    // so Mic Gain 2 is input 1.
    const struct {
        int type;
        const char* function;
        int input;
        float start;
        int delta;
        float expected;
    } cases[] = {
        {8, "Mic Gain 1", 0, 0.0f, 1, 9.0f},
        {8, "Mic Gain 1", 0, 9.0f, -1, 0.0f},
        {8, "Mic Gain 2", 1, 30.0f, 1, 33.0f},
        {8, "Mic Gain 1", 0, 59.0f, 1, 60.0f},
        {28, "Mic/Inst. Gain 9", 8, 0.0f, 1, 8.0f},
        {28, "Mic/Inst. Gain 12", 11, 8.0f, -1, 0.0f},
        {28, "Mic/Inst. Gain 11", 10, 20.0f, -3, 17.0f},
        {6, "Inst. Gain 3", 2, 0.0f, 1, 0.5f},
        {6, "Inst. Gain 4", 3, 12.0f, 1, 12.0f},
        {6, "Mic Gain 1", 0, 0.0f, 1, 10.0f},
        {6, "Mic Gain 1", 0, 11.0f, -1, 10.0f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.type) + " " + c.function);
        Begin(c.type);
        Assign(8, c.function);
        // Selects the gain for the encoder, which would otherwise turn its default. The model is
        // new in each case, so this press never toggles the choice off again.
        Press(8);
        Set(Chan(SECTION_INPUT, c.input, CP_CHAN_GAIN), c.start);
        keys_->OnEncoder(c.delta, 0);
        EXPECT_EQ(c.expected, Get(Chan(SECTION_INPUT, c.input, CP_CHAN_GAIN)));
        model_.reset();
    }
    // A pair function moves each of the two by its own step.
    Begin(8);
    Assign(8, "Mic Gain 1+2");
    Press(8);
    Set(Chan(SECTION_INPUT, 0, CP_CHAN_GAIN), 0.0f);
    Set(Chan(SECTION_INPUT, 1, CP_CHAN_GAIN), 30.0f);
    keys_->OnEncoder(1, 0);
    EXPECT_EQ(9.0f, Get(Chan(SECTION_INPUT, 0, CP_CHAN_GAIN)));
    EXPECT_EQ(33.0f, Get(Chan(SECTION_INPUT, 1, CP_CHAN_GAIN)));
}

// ---------------------------------------------------------------------------------------------
// LEDs

TEST_F(ProgramKeysTest, LedWordsShowTheStateOfEachKeysFunction) {
    Begin(4);
    // Device keys 1..6: Talkback, Mono, Mute (Main Out), Cue Phones 1, Cue Phones 2, External In.
    EXPECT_EQ(10, keys_->GetLedCountdown());
    EXPECT_EQ(0, keys_->UpdateKeyLeds(0, 6));
    EXPECT_EQ(2, keys_->GetLedCountdown());
    Set(Global(GP_MONO_MAIN_OUT), 1.0f);
    Set(Global(GP_MAIN_CHANNEL), 0.0f);
    Set(Chan(SECTION_OUTPUT, 0, CP_CHAN_MUTE), 1.0f);
    Set(Global(GP_PHONES_1_CHAN + 1), 8.0f);
    Set(Global(GP_CUE_CHANNEL), 8.0f);
    // Bit 0 is key 1, so 0b10110 lights keys 2, 3 and 5: Mono, the muted main output, and Phones
    // 2, whose output 8 is the one cued.
    EXPECT_EQ(0b10110, keys_->UpdateKeyLeds(1, 6));
    EXPECT_EQ(0b10110, keys_->GetLedWord(CProgramKeys::kGroupDevice));
    EXPECT_EQ(0b0110, keys_->UpdateKeyLeds(1, 4)) << "count keys from key 1";
    // Phones 1 unassigned with no cue: its key is not lit.
    Set(Global(GP_CUE_CHANNEL), -1.0f);
    EXPECT_EQ(0b00110, keys_->UpdateKeyLeds(1, 6));

    // Remote keys 12..: snapshots stay dark; key 21 (Mono) is lit; key 22 lights while the
    // encoder turns Phones 1; recorder keys show the recorder's state.
    Assign(12, "Record Start");
    Assign(13, "Play Start/Pause");
    model_->recorderState = 2;
    // In the remote group bit 0 is key 12. State 2 lights Play on key 13, bit 1, but not Record on
    // key 12; key 21 is bit 9 and is lit by the Mono switch set above.
    EXPECT_EQ((1 << 9) | 0b10, keys_->UpdateKeyLeds(2, 16));
    Press(22);
    EXPECT_TRUE(keys_->IsChanged());
    EXPECT_EQ((1 << 10) | (1 << 9) | 0b10, keys_->UpdateKeyLeds(3, 16));
    EXPECT_FALSE(keys_->IsChanged());
    EXPECT_EQ(0, keys_->UpdateKeyLeds(4, 16)) << "no such source";
}

// ---------------------------------------------------------------------------------------------
// Guard rules

TEST_F(ProgramKeysTest, KeysWithoutAnAvailableFunctionDoNothing) {
    Begin(5);
    // The recorder is not offered on this device, even when a document assigns it.
    CXmlSettingsDoc doc;
    // SetKeyFunction takes indexes of offered functions only, so a document is the way to give the
    // key an id this device lacks. The word is id * 256 + mode, here -31 with Toggle.
    ASSERT_EQ(1, doc.SetInt("Dev", "ProgramKeys", "ProgramKey09", -31 * 256));
    keys_->Load(&doc, "Dev");
    ASSERT_EQ(-31, keys_->GetKeyFunctionId(9));
    EXPECT_EQ(0, keys_->GetKeyFunctionIndex(9));
    EXPECT_EQ(0, keys_->ExecuteKey(9, 1));
    EXPECT_TRUE(model_->transport.empty());
    EXPECT_EQ(0, keys_->ExecuteKey(1, 1)) << "unassigned";
    EXPECT_EQ(0, keys_->ExecuteKey(-1, 1));
    EXPECT_EQ(0, keys_->ExecuteKey(28, 1));
    EXPECT_EQ(0, keys_->ExecuteKey(7, 0)) << "a release acts only in Push mode";
    // A key before its model is known.
    CProgramKeys loose;
    EXPECT_EQ(0, loose.ExecuteKey(7, 1));
    EXPECT_EQ(0, loose.UpdateKeyLeds(0, 6));
    loose.OnEncoder(1, 0);
}

TEST_F(ProgramKeysTest, WindowKeysF4ToF8RunKeys7To11UnlessTheInterfaceIsLocked) {
    Begin(4);
    Set(OutputLevel(4), -12.0f);
    ASSERT_NE(0, model_->StoreSnapshot(1));
    Set(OutputLevel(4), 0.0f);
    // These are Windows virtual-key codes, in which F1 is 112: 114 is F3, just below the range,
    // and 116 is F5, which runs key 8.
    EXPECT_EQ(0, model_->DispatchProgramKey(114));
    g_DisableInputViews = 1;
    EXPECT_EQ(0, model_->DispatchProgramKey(116));
    EXPECT_EQ(0.0f, Get(OutputLevel(4)));
    g_DisableInputViews = 0;
    EXPECT_EQ(1, model_->DispatchProgramKey(116));
    EXPECT_EQ(-12.0f, Get(OutputLevel(4)));
}

TEST_F(ProgramKeysTest, KeyReportsRunTheKeysWhoseBitsChanged) {
    Begin(4);
    Assign(12, "Mute Group 1", KEY_MODE_PUSH);
    Assign(13, "Mono (Main Out)");
    // Bit 0 is key 12 and bit 1 key 13. Bit 31 is set in every report here that counts, so
    // 0x80000000 says that no key is held, while a plain 0 is skipped. The keys held in the first
    // report become the state to compare with and start nothing.
    keys_->OnKeyBits(0x80000003, 2, 16);
    EXPECT_EQ(0.0f, Get(Global(GP_MUTE_GROUP_1))) << "the first report is only stored";
    keys_->OnKeyBits(0x80000000, 2, 16);
    EXPECT_EQ(0.0f, Get(Global(GP_MUTE_GROUP_1))) << "keys released: Push mode clears";
    keys_->OnKeyBits(0, 2, 16);
    keys_->OnKeyBits(0x80000003, 2, 16);
    EXPECT_EQ(1.0f, Get(Global(GP_MUTE_GROUP_1)));
    EXPECT_EQ(1.0f, Get(Global(GP_MONO_MAIN_OUT)));
    keys_->OnKeyBits(0, 2, 16);
    EXPECT_EQ(1.0f, Get(Global(GP_MUTE_GROUP_1))) << "an empty report says nothing";
    // Only bit 0 changed: key 12 is released and Push clears its group, while key 13 stays down
    // and does not toggle again.
    keys_->OnKeyBits(0x80000002, 2, 16);
    EXPECT_EQ(0.0f, Get(Global(GP_MUTE_GROUP_1)));
    EXPECT_EQ(1.0f, Get(Global(GP_MONO_MAIN_OUT)));
    keys_->OnKeyBits(0x80000003, 2, 1);
    EXPECT_EQ(1.0f, Get(Global(GP_MUTE_GROUP_1)));
    keys_->OnKeyBits(0x80000000, 2, 1);
    EXPECT_EQ(1.0f, Get(Global(GP_MONO_MAIN_OUT))) << "only count keys are looked at";
}

TEST_F(ProgramKeysTest, TheStartupGuardHoldsTheSecondRemoteSourceBack) {
    Begin(4);
    Assign(12, "Mute Group 1");
    Set(Global(GP_MAIN_CHANNEL), 0.0f);
    Set(OutputLevel(0), 0.0f);
    // The guard counts the reports from source 3 still to be dropped. At 1, the first report below
    // is lost, the second sets the state to compare with and the third is the first that can press
    // a key.
    EXPECT_EQ(1, keys_->GetStartupGuard());
    keys_->OnEncoder(1, 3);
    EXPECT_EQ(0.0f, Get(OutputLevel(0))) << "guarded from construction";
    keys_->OnKeyBits(0x80000000, 3, 16);  // guarded: not even stored
    keys_->OnKeyBits(0x80000000, 3, 16);  // the first report of the group
    keys_->OnKeyBits(0x80000001, 3, 16);
    EXPECT_EQ(1.0f, Get(Global(GP_MUTE_GROUP_1)));
    keys_->OnKeyBits(0x80000000, 3, 16);

    // The device's own report of a key held restarts the guard for ten reports.
    keys_->OnKeyBits(0x80000100, 2, 16);
    EXPECT_EQ(CProgramKeys::kStartupGuardReports, keys_->GetStartupGuard());
    // Five of these ten reports would press key 12, and five toggles would leave the group
    // unmuted. Its staying at 1 shows that they were dropped, each taking the guard down by one
    // until 0.
    for (int i = 0; i < 10; ++i)
        keys_->OnKeyBits(i % 2 == 0 ? 0x80000001 : 0x80000000, 3, 16);
    EXPECT_EQ(1.0f, Get(Global(GP_MUTE_GROUP_1)));
    EXPECT_EQ(0, keys_->GetStartupGuard());
    keys_->OnKeyBits(0x80000001, 3, 16);
    EXPECT_EQ(0.0f, Get(Global(GP_MUTE_GROUP_1)));
    keys_->OnEncoder(1, 3);
    EXPECT_EQ(0.5f, Get(OutputLevel(0)));
}

TEST_F(ProgramKeysTest, RemoteReportCarriesSourceKeysAndEncoder) {
    Begin(8);
    Assign(2, "Mute Group 1");
    Assign(5, "Volume Phones 1");
    Set(Global(GP_MAIN_CHANNEL), 0.0f);
    Set(Global(GP_PHONES_1_CHAN), 4.0f);
    Set(OutputLevel(0), 0.0f);
    Set(OutputLevel(4), 0.0f);
    // The source sits in the lowest bits and key k is bit k + 1, so key 2 is 1 << 3 and key 5 is 1
    // << 6. As with key bits, the first report only sets the state to compare with.
    keys_->OnRemoteReport(1);             // source 1, first report
    keys_->OnRemoteReport(1 | (1 << 3));  // key 2 down
    EXPECT_EQ(1.0f, Get(Global(GP_MUTE_GROUP_1)));
    keys_->OnRemoteReport(1 | (1 << 6));  // key 2 up, key 5 down
    EXPECT_EQ(-80, keys_->GetEncoderTarget(CProgramKeys::kGroupDevice));
    // Bits 8..15: the encoder's signed count, turned the other way.
    keys_->OnRemoteReport(1 | (1 << 6) | (0xFE << 8));
    EXPECT_EQ(1.0f, Get(OutputLevel(4)));
    // Source 0 gives the encoder back to its default (the main volume, which it may turn).
    keys_->OnRemoteReport(0 | (1 << 6) | (0x01 << 8));
    // Bit 6 is still set, so key 5 is not pressed anew; the change of source alone resets the
    // target. The count 0x01 then turns the main output one step down, to -0.5.
    EXPECT_EQ(0, keys_->GetEncoderTarget(CProgramKeys::kGroupDevice));
    EXPECT_EQ(-0.5f, Get(OutputLevel(0)));
    EXPECT_EQ(1.0f, Get(OutputLevel(4)));
}

TEST_F(ProgramKeysTest, AssignmentRules) {
    Begin(4);
    Assign(5, "Volume Phones 2");
    Press(5);
    ASSERT_EQ(-81, keys_->GetEncoderTarget(CProgramKeys::kGroupDevice));
    keys_->SetKeyFunction(5, IndexOf("Volume Phones 3"));
    EXPECT_EQ(-82, keys_->GetEncoderTarget(CProgramKeys::kGroupDevice))
        << "the encoder follows its key to the new encoder function";
    keys_->SetKeyFunction(5, IndexOf("Echo"));
    EXPECT_EQ(0, keys_->GetEncoderTarget(CProgramKeys::kGroupDevice));
    keys_->SetKeyMode(5, KEY_MODE_PUSH);
    keys_->SetKeyFunction(5, IndexOf("Snapshot 3"));
    EXPECT_EQ(KEY_MODE_TOGGLE, keys_->GetKeyMode(5)) << "a recall has no modes";
    // This update clears the changed flag, so the check below sees only what the repeated
    // assignment does.
    keys_->UpdateKeyLeds(0, 6);
    keys_->SetKeyFunction(5, IndexOf("Snapshot 3"));
    EXPECT_FALSE(keys_->IsChanged()) << "unchanged";
    keys_->SetKeyFunction(5, keys_->GetAvailableCount());
    keys_->SetKeyFunction(28, 1);
    keys_->SetKeyMode(5, 4);
    // The three calls before this had an index one past the list, a key past 27 and a mode past 3;
    // each was ignored, so Snapshot 3, id -22, is still there in Toggle.
    EXPECT_EQ(-22, keys_->GetKeyFunctionId(5));
    EXPECT_EQ(KEY_MODE_TOGGLE, keys_->GetKeyMode(5));
    EXPECT_EQ(IndexOf("Snapshot 3"), keys_->GetKeyFunctionIndex(5));
}

// ---------------------------------------------------------------------------------------------
// The device-state document

TEST_F(ProgramKeysTest, KeysTravelWithTheStateDocumentWithSnapshots) {
    Begin(4);
    Assign(3, "Mute (Main Out)", KEY_MODE_PUSH);
    Assign(12, "Fader Group 2", KEY_MODE_DISABLE);
    Assign(27, "Volume Phones 4");
    keys_->DefaultEncoder(CProgramKeys::kGroupDevice, 3);
    CXmlSettingsDoc doc;
    ASSERT_EQ(1, model_->SaveXml(&doc, 1, 0));
    // Each key is stored as id * 256 + mode, with modes 0 Toggle, 1 Enable, 2 Disable and 3 Push.
    // Key 3 gives -7680 + 3 = -7677. The group name is the device name without its spaces and
    // parentheses.
    EXPECT_EQ(-30 * 256 + 3, doc.GetInt("TestDevice1", "ProgramKeys", "ProgramKey03", 0));
    EXPECT_EQ(12 * 256 + 2, doc.GetInt("TestDevice1", "ProgramKeys", "ProgramKey12", 0));
    EXPECT_EQ(39 * 256 + 3, doc.GetInt("TestDevice1", "ProgramKeys", "ProgramKey01", 0));
    EXPECT_EQ(-83 * 256, doc.GetInt("TestDevice1", "ProgramKeys", "ProgramKey27", 0));
    EXPECT_EQ(3, doc.GetInt("TestDevice1", "ProgramKeys", "ProgramKeyDefEncKnobra", -1));
    CXmlSettingsDoc mixOnly;
    ASSERT_EQ(1, model_->SaveXml(&mixOnly, 0, 0));
    EXPECT_EQ(-999, mixOnly.GetInt("TestDevice1", "ProgramKeys", "ProgramKey03", -999));

    // Without this and the encoder change below, the checks after LoadState would pass even if it
    // read nothing.
    keys_->LoadDefaultKeyMap(-1);
    keys_->DefaultEncoder(CProgramKeys::kGroupDevice, 0);
    ASSERT_EQ(1, model_->LoadState(&doc, 1, 1, nullptr));
    EXPECT_EQ(-30, keys_->GetKeyFunctionId(3));
    // Reading -7677 back takes a division that rounds down: -30 with 3 over. Rounding toward zero
    // would give -29 and a mode of -253.
    EXPECT_EQ(KEY_MODE_PUSH, keys_->GetKeyMode(3)) << "a negative id keeps its mode";
    EXPECT_EQ(12, keys_->GetKeyFunctionId(12));
    EXPECT_EQ(KEY_MODE_DISABLE, keys_->GetKeyMode(12));
    EXPECT_EQ(-83, keys_->GetKeyFunctionId(27));
    EXPECT_EQ(3, keys_->DefaultEncoder(CProgramKeys::kGroupDevice, -1));
}

TEST_F(ProgramKeysTest, LoadTakesOlderEncoderIdsAndKeepsKeysItCannotRead) {
    Begin(4);
    CXmlSettingsDoc doc;
    // The stored word -7679 is -30 * 256 + 1, so Enable. The older id -45 comes back as -85. A
    // word whose id or mode is refused leaves the key at its default, such as 36 on key 6.
    const struct {
        int key;
        int stored;
        int function;
        int mode;
    } cases[] = {
        {3, -7680, -30, 0},        // "Mute (Main Out)", Toggle
        {4, -45 * 256, -85, 0},    // an older encoder id
        {5, -7679, -30, 1},        // Enable mode of a negative id
        {6, 200 * 256, 36, 0},     // no key holds such an id: stays External In
        {7, 1 * 256 + 7, -20, 0},  // no such mode: stays Snapshot 1
        {8, -1 * 256, -1, 0},      // no function
    };
    for (const auto& c : cases) {
        char key[24];
        std::snprintf(key, sizeof(key), "ProgramKey%02i", c.key);
        ASSERT_EQ(1, doc.SetInt("Dev", "ProgramKeys", key, c.stored));
    }
    // 7 is beyond the five choices, so the default encoder stays at 0.
    ASSERT_EQ(1, doc.SetInt("Dev", "ProgramKeys", "ProgramKeyDefEncKnobra", 7));
    keys_->Load(&doc, "Dev");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        EXPECT_EQ(c.function, keys_->GetKeyFunctionId(c.key));
        EXPECT_EQ(c.mode, keys_->GetKeyMode(c.key));
    }
    EXPECT_EQ(0, keys_->DefaultEncoder(CProgramKeys::kGroupDevice, -1));
    EXPECT_EQ(39, keys_->GetKeyFunctionId(1)) << "absent keys keep their values";
}

}  // namespace
