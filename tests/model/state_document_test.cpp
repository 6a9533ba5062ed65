// The device-state document: round trips, what is written, the loader's rules for snapshot
// files and older documents, bad and cut files, the last-state file, and effect presets.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>

#include "base/text.h"
#include "doc_text.h"
#include "model/user_messages.h"
#include "model/xml_settings_doc.h"
#include "model_fixture.h"

namespace model_test {
namespace {

void FromText(CXmlSettingsDoc& doc, const std::string& text) {
    doc.ParseText(text.data(), text.size(), nullptr);
}

// Every record of two models of one type, value for value and slot for slot; the number of
// records that differ.
int CountDifferences(CDevSettings& a, CDevSettings& b) {
    int differ = 0;
    // Half a unit of the second decimal is lost in writing, so -7.254 may come back as -7.25; the
    // tolerance is slightly wider than that. The live value and each snapshot slot count
    // separately, so one record can add several differences.
    auto compare = [&](const SettingRecord* x, const SettingRecord* y) {
        // Values travel as text with two decimals.
        if (std::fabs(x->Get() - y->Get()) > 0.0051f) ++differ;
        for (int i = 0; i < kSnapshotCount; ++i)
            if (std::fabs(x->Snapshot[i] - y->Snapshot[i]) > 0.0051f) ++differ;
    };
    const int counts[3] = {a.InputCount(), a.PlaybackCount(), a.OutputCount()};
    for (int s = 0; s < 3; ++s)
        for (int c = 0; c < counts[s]; ++c)
            for (int p = 0; p < kChannelParamCount; ++p)
                compare(a.ChannelRecord(s, c, p), b.ChannelRecord(s, c, p));
    // CellRecord takes the column first and the row second, the reverse of the order in the
    // document's keys.
    for (int row = 0; row < a.MatrixRows(); ++row)
        for (int col = 0; col < a.MatrixColumns(); ++col)
            for (int p = 0; p < 3; ++p)
                compare(a.CellRecord(col, row, p), b.CellRecord(col, row, p));
    for (int p = 0; p < kGlobalParamCount; ++p)
        compare(a.GlobalRecord(p), b.GlobalRecord(p));
    for (int i = 0; i < kSnapshotCount; ++i) {
        // The last argument of CopySnapshotName chooses between snapshot names, 0, and layout
        // names, 1.
        for (int which = 0; which < 2; ++which) {
            char x[32] = {}, y[32] = {};
            a.CopySnapshotName(i, x, sizeof(x), which);
            b.CopySnapshotName(i, y, sizeof(y), which);
            if (std::strcmp(x, y) != 0) ++differ;
        }
    }
    for (int s = 0; s < 3; ++s) {
        for (int c = 0; c < counts[s]; ++c) {
            // Names are text and have no place in the float records compared above, so they are
            // checked through the display name.
            ParamAddress n = Chan(s, c, CP_NAME);
            char x[20] = {}, y[20] = {};
            a.GetChannelDisplayName(&n, x, sizeof(x), 0);
            b.GetChannelDisplayName(&n, y, sizeof(y), 0);
            if (std::strcmp(x, y) != 0) ++differ;
        }
    }
    for (int alg = 0; alg < kRoomTableSize; ++alg)
        if (a.GetRoomTable(0, alg) != b.GetRoomTable(0, alg)) ++differ;
    return differ;
}

// Changes of every kind a user makes: channels, sends, output levels, groups, globals, names,
// and the snapshots that hold them.
void MakeAMix(CDevSettings& m) {
    // An ASSERT inside a lambda leaves only the lambda. A refused parameter is reported with its
    // kind and number, and the rest of the mix is still made.
    auto set = [&](ParamAddress a, float v) {
        ASSERT_EQ(1, m.SetParamByAddress(&a, v, CLIENT_ID_NONE, 0)) << a.Kind << " " << a.Param;
    };
    set(Chan(SECTION_INPUT, 2, CP_STEREO), 0.0f);
    set(Chan(SECTION_INPUT, 3, 27), 4.5f);  // "Band1 Gain"
    set(Chan(SECTION_OUTPUT, 6, CP_REV_RETURN), -12.5f);
    set(Send(SECTION_INPUT, 2, 6), -7.25f);
    set(Send(SECTION_PLAYBACK, 4, 8, XP_PAN), 0.25f);
    set(OutputLevel(10), -3.5f);
    set(Send(SECTION_INPUT, 3, 6, XP_GROUP_FLAGS, GB_FREE_FADER_GROUP), 1.0f);
    set(Global(GP_ALGORITHM), 4.0f);
    set(Global(GP_ROOM_SCALE), 2.7f);
    // Slot 3 keeps -7.25 for the send from input 2 to output 6, and the next line moves the live
    // value to -20. A loader that mixed up live values and slots would show up in the comparison.
    m.StoreSnapshot(3);
    set(Send(SECTION_INPUT, 2, 6), -20.0f);
    m.StoreLayout(1);
    ParamAddress name = Chan(SECTION_OUTPUT, 6, CP_NAME);
    m.SetChannelName(&name, "Monitors", CLIENT_ID_NONE);
    m.SetSnapshotName(3, "Verse", CLIENT_ID_NONE, 0);
    m.SetSnapshotName(1, "Tracking", CLIENT_ID_NONE, 1);
}

class StateDocumentTest : public ModelTest {
protected:
    void TearDown() override {
        g_IgnoreMainVol = 0;
        // Messages wait in a queue outside the model, so one left behind would be taken for the
        // next test's own.
        DrainMessages();
        ModelTest::TearDown();
    }
    // With 0 each value list holds the live number alone; with 1 the snapshot slots follow it.
    std::string Saved(int withSnapshots) {
        CXmlSettingsDoc doc;
        EXPECT_EQ(1, model_.SaveXml(&doc, withSnapshots, 0));
        return DocumentText(doc);
    }
    CXmlSettingsDoc doc_;
};

TEST_F(StateDocumentTest, AStateRoundTripsValueForValueOnASmallAndTheLargestType) {
    for (auto [type, name] : {std::pair{4, "Brisanta QX (1)"}, std::pair{8, "Lumbrix KT (1)"}}) {
        SCOPED_TRACE(type);
        TestModel a;
        ASSERT_EQ(1, a.Init(name, type, 0, 0));
        MakeAMix(a);
        CXmlSettingsDoc doc;
        ASSERT_EQ(1, a.SaveXml(&doc, 1, 0));
        CXmlSettingsDoc read;
        // Passing the document through text puts the number formatting and the parser into the
        // round trip, not just the document held in memory.
        FromText(read, DocumentText(doc));
        // This model never saw the changes, so whatever the document fails to carry remains at its
        // reset value and is counted.
        TestModel b;
        ASSERT_EQ(1, b.Init(name, type, 0, 0));
        ASSERT_EQ(1, b.LoadState(&read, 1, 1, nullptr));
        EXPECT_EQ(0, CountDifferences(a, b));
    }
}

TEST_F(StateDocumentTest, ValueListsHoldOneOrNineNumbers) {
    CXmlSettingsDoc doc;
    model_.SaveXml(&doc, 0, 0);
    char value[160] = {};
    // The section is the device name "Test Device (1)" without blanks and brackets.
    ASSERT_EQ(1, doc.GetString("TestDevice1", "Inputs", "Rev Send 00", value));
    EXPECT_STREQ("-300.00,", value) << "an off send";
    ASSERT_EQ(1, doc.GetString("TestDevice1", "General", "Version", value));
    EXPECT_STREQ("1200", value);
    model_.SaveXml(&doc, 1, 0);
    ASSERT_EQ(1, doc.GetString("TestDevice1", "Playbacks", "Width 03", value));
    // Nine numbers: the live value, then one for each of the eight snapshot slots.
    EXPECT_STREQ("1.00,1.00,1.00,1.00,1.00,1.00,1.00,1.00,1.00,", value);
    EXPECT_EQ(0, doc.GetString("TestDevice1", "Playbacks", "LC Enable 03", value))
        << "playbacks have no equaliser keys";
    // Mixer keys name the matrix row first and the column second.
    EXPECT_EQ(0, doc.GetString("TestDevice1", "Mixer", "Slider 01 00", value)) << "row 1 unused";
}

// Readers go by key, but files of other versions of the program compare with ours line by line:
// the names follow the globals as every snapshot name, then every layout name.
TEST_F(StateDocumentTest, TheGeneralGroupWritesSnapshotNamesThenLayoutNames) {
    CXmlSettingsDoc doc;
    ASSERT_EQ(1, model_.SaveXml(&doc, 1, 0));
    ASSERT_EQ(1, doc.SelectGroup("TestDevice1", "General"));
    std::string order;
    char key[CXmlSettingsDoc::kKeySize];
    char value[CXmlSettingsDoc::kValueSize];
    // Walks the group in the order it is written. A snapshot or layout name adds its first letter
    // and last digit, such as S0; other keys are ignored before the first name and added in full
    // after it. This also fixes what follows the names.
    while (doc.NextItem(key, value) != 0) {
        const std::string k = key;
        if (k.rfind("SnapshotName ", 0) == 0 || k.rfind("LayoutName ", 0) == 0)
            order += k.substr(0, 1) + k.substr(k.size() - 1);
        else if (!order.empty())
            order += "|" + k;
    }
    EXPECT_EQ("S0S1S2S3S4S5S6S7L0L1L2L3L4L5L6L7|MidiEnabled|OSCEnabled", order);
}

TEST_F(StateDocumentTest, CellsAtTheirDefaultAreLeftOutAndResetOnLoading) {
    const std::string text = Saved(0);
    // The send from input 7 to output 3 is column 7 and row 3 + 2, which makes its key "Slider 05
    // 07".
    EXPECT_EQ(std::string::npos, text.find("\"Slider 05 07\"")) << "an off send is not written";
    // Changed only after the text was saved. The document does not mention this cell, so the
    // loader itself has to put the default back instead of leaving -10 and the two flag bits.
    SetRaw(Send(0, 7, 3), -10.0f);
    SetRaw(Send(0, 7, 3, XP_GROUP_FLAGS), 64.0f + 2.0f);
    FromText(doc_, text);
    ASSERT_EQ(1, model_.LoadState(&doc_, 1, 1, nullptr));
    EXPECT_FLOAT_EQ(-300.0f, Get(Send(0, 7, 3)));
    EXPECT_FLOAT_EQ(0.0f, Get(Send(0, 7, 3, XP_GROUP_FLAGS, 99))) << "group flags too";
}

TEST_F(StateDocumentTest, NumbersThatDoNotParseKeepTheirValues) {
    // The first number goes to the live value and the next to slot 0. A number that is rejected
    // keeps the old value but still uses up its place: "nan,3," leaves -10 and puts 3 in slot 0,
    // while in "-4.5,,2," the 2 does not slide into the empty place. A leading blank or plus sign
    // is accepted.
    struct Case {
        const char* text;
        float current;
        float slot0;
    };
    // Current value -10, slot 0 -20 before each load.
    const Case cases[] = {
        {"2.0e-40,5,", -10.0f, 5.0f}, {"abc,", -10.0f, -20.0f},    {"nan,3,", -10.0f, 3.0f},
        {"-4.5", -4.5f, -20.0f},      {"-4.5,,2,", -4.5f, -20.0f}, {"", -10.0f, -20.0f},
        {" +1.5,-6,", 1.5f, -6.0f},
    };
    SettingRecord* r = model_.CellRecord(3, 4, XP_SLIDER);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        model_.StoreRaw(r, -10.0f);
        r->Snapshot[0] = -20.0f;
        model_.ParseValueList(c.text, r, 1, 1, 0);
        EXPECT_FLOAT_EQ(c.current, r->Get());
        EXPECT_FLOAT_EQ(c.slot0, r->Snapshot[0]);
    }
}

TEST_F(StateDocumentTest, ALoadedValueStaysInsideItsRangeAndTheDevice) {
    struct Case {
        SettingRecord* record;
        const char* text;
        float want;
    };
    const int nOut = model_.OutputCount();
    // Values outside the range move to the nearest limit: 1e30 on a fader becomes 6, and main
    // channel 500 becomes the last output. Group flags are held to the mask 0x1F7DF and lose
    // fractions, so 65536.7 becomes 65536. Preset -50 stops at -8, the modified form of the last
    // of eight slots.
    const Case cases[] = {
        {model_.CellRecord(3, 4, XP_SLIDER), "1e30,", 6.0f},
        {model_.CellRecord(3, 4, XP_SLIDER), "-1e300,", -300.0f},
        {model_.CellRecord(3, 4, XP_PAN), "-7,", -1.0f},
        {model_.CellRecord(3, 4, XP_GROUP_FLAGS), "1e9,", static_cast<float>(0x1F7DF)},
        {model_.CellRecord(3, 4, XP_GROUP_FLAGS), "65536.7,", 65536.0f},
        {model_.GlobalRecord(GP_MAIN_CHANNEL), "500,", static_cast<float>(nOut - 1)},
        {model_.GlobalRecord(GP_TALK_CHANNEL), "-9,", -1.0f},
        {model_.ChannelRecord(2, 5, 19), "9999,", static_cast<float>(nOut + 1)},  // "Mirror To"
        {model_.ChannelRecord(0, 5, CP_REV_SEND), "-300,", -300.0f},
        {model_.ChannelRecord(2, 5, CP_TALKBACK_SEL), "-1,", -1.0f},
        {model_.GlobalRecord(GP_CURRENT_PRESET), "-50,", -8.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        for (int direct : {1, 0}) {
            // Cleared for each pass, so that the slot check cannot succeed on a value left by the
            // pass before.
            c.record->Snapshot[0] = 0.0f;
            model_.ParseValueList(c.text, c.record, direct, 0, 0);
            EXPECT_FLOAT_EQ(c.want, c.record->Get());
            // Doubling the text puts the same number into slot 0 as well: "500," becomes
            // "500,500,". With the fourth argument set, the second number is read and must be
            // limited exactly as the first.
            std::string twice = std::string(c.text) + c.text;
            model_.ParseValueList(twice.c_str(), c.record, direct, 1, 0);
            EXPECT_FLOAT_EQ(c.want, c.record->Snapshot[0]) << "snapshot slots alike";
        }
    }
}

TEST_F(StateDocumentTest, ASnapshotFileOfAnotherDeviceTypeIsRefusedWithAMessage) {
    struct Case {
        int type;
        const char* fileDevice;
        int accepted;
    };
    const Case cases[] = {
        {16, "ZNTX 4432 (1)", 1},   // a type 15 name: accepted by types 16..18
        {24, "ZNTX Trivo (2)", 1},  // type 23's name on 24
        {7, "Lumbrix KT (1)", 0},  {8, "Lumbrix KT (1)", 1},
        {8, "Lumbrix USB (1)", 0}, {4, "unknown", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fileDevice);
        // Empties the queue for each case, so a message found after the load belongs to this file.
        // A refusal must leave one and an accepted file none.
        DrainMessages();
        TestModel m;
        ASSERT_EQ(1, m.Init("Target (1)", c.type, 0, 0));
        CXmlSettingsDoc doc;
        char section[64];
        // The loader looks for the section under the stripped device name, so the file is built
        // with the same function.
        CXmlSettingsDoc::StripName(c.fileDevice, section, sizeof(section));
        // The width starts at 1.0, so 0.5 afterwards shows that the file was read and 1.0 that it
        // was refused before anything changed.
        doc.SetString(section, "Playbacks", "Width 00", "0.5,");
        EXPECT_EQ(c.accepted, m.LoadState(&doc, 0, 0, c.fileDevice));
        EXPECT_FLOAT_EQ(c.accepted != 0 ? 0.5f : 1.0f,
                        m.ChannelRecord(SECTION_PLAYBACK, 0, CP_WIDTH)->Get());
        UserMessage msg;
        EXPECT_EQ(c.accepted == 0 ? 1 : 0, TakeUserMessage(&msg));
        if (c.accepted == 0) {
            EXPECT_STREQ(
                "Mismatch detected - Snapshot File contains no data for the connected Device.",
                msg.text);
            EXPECT_STREQ("Sonvista FX Snapshot Load", msg.caption);
        }
    }
}

TEST_F(StateDocumentTest, ASnapshotFileTakesOnlySoloBitsAndLeavesRecordingAndMonitoring) {
    // A snapshot file names its device; the model's own name must name its type.
    TestModel m;
    ASSERT_EQ(1, m.Init("Brisanta QX (1)", 4, 0, 0));
    LoadDefaults(m);
    auto set = [&](SettingRecord* r, float v) { m.SetParam(r, v, kNoSlot, -1, 0); };
    SettingRecord* flags = m.CellRecord(2, 5, XP_GROUP_FLAGS);
    SettingRecord* absent = m.CellRecord(2, 6, XP_GROUP_FLAGS);
    SettingRecord* record = m.ChannelRecord(SECTION_INPUT, 4, CP_RECORD_ENABLE);
    m.StoreRaw(flags, static_cast<float>(0x40));
    set(record, 1.0f);
    set(m.GlobalRecord(GP_DIM_LEVEL), -30.0f);
    CXmlSettingsDoc doc;
    ASSERT_EQ(1, m.SaveXml(&doc, 0, 0));
    FromText(doc_, DocumentText(doc));
    // The file holds 0x40 for this cell. The live 0x1003 gains that solo bit and keeps the rest,
    // giving 0x1043.
    m.StoreRaw(flags, static_cast<float>(0x1 | 0x2 | 0x1000));
    // This cell was at its default when the file was saved, so it has no key there. Its live 0x44
    // must drop to 0x4.
    m.StoreRaw(absent, static_cast<float>(0x40 | 0x4));
    set(record, 0.0f);
    set(m.GlobalRecord(GP_DIM_LEVEL), -40.0f);
    set(m.GlobalRecord(GP_CURRENT_PRESET), 3.0f);
    ASSERT_EQ(1, m.LoadState(&doc_, 0, 0, "Brisanta QX (1)"));
    EXPECT_FLOAT_EQ(static_cast<float>(0x1 | 0x2 | 0x1000 | 0x40), flags->Get());
    EXPECT_FLOAT_EQ(static_cast<float>(0x4), absent->Get())
        << "a cell the file does not name loses only its solo bit";
    EXPECT_FLOAT_EQ(0.0f, record->Get());
    EXPECT_FLOAT_EQ(-40.0f, m.GetGlobal(GP_DIM_LEVEL));
    // The preset number was 3 before the load. The mix now comes from a file and matches no slot,
    // so it goes to 0.
    EXPECT_FLOAT_EQ(0.0f, m.GetGlobal(GP_CURRENT_PRESET));
}

TEST_F(StateDocumentTest, OlderDocumentsClearTheTalkbackInputAndTakeDefaultRooms) {
    CXmlSettingsDoc doc;
    // With no Version key the document counts as older than every limit checked here.
    doc.SetString("TestDevice1", "General", "Talk Channel", "6,6,6,6,6,6,6,6,6,");
    doc.SetString("TestDevice1", "ReverbExtended", "RevRoomScaleRoom1", "0.70");
    SetRaw(Send(0, 6, 2), -12.0f);
    model_.SetParam(model_.GlobalRecord(GP_ALGORITHM), 3.0f, kNoSlot, -1, 1);
    model_.SetParam(model_.GlobalRecord(GP_ROOM_SCALE), 1.5f, kNoSlot, -1, 1);
    ASSERT_EQ(1, model_.LoadState(&doc, 1, 1, nullptr));
    EXPECT_FLOAT_EQ(0.0f, Get(Send(0, 6, 2))) << "before version 990";
    // This send was never set and would be off at -300. It reads 0, like the one that was at -12,
    // so the loader has written the talkback input's sends itself.
    EXPECT_FLOAT_EQ(0.0f, Get(Send(0, 6, 12)));
    EXPECT_FLOAT_EQ(2.5f, model_.GetRoomTable(0, 1)) << "before version 1200";
    EXPECT_FLOAT_EQ(1.5f, model_.GetRoomTable(0, 3)) << "the current algorithm's room";

    // The same document with a version of 1200 is allowed to set the rooms, so the stored 0.70
    // replaces the default of 2.5.
    doc.SetString("TestDevice1", "General", "Version", "1200");
    ASSERT_EQ(1, model_.LoadState(&doc, 1, 1, nullptr));
    EXPECT_FLOAT_EQ(0.7f, model_.GetRoomTable(0, 1));
}

TEST_F(StateDocumentTest, ACutOrDamagedFileLeavesAConsistentModel) {
    MakeAMix(model_);
    const std::string text = Saved(1);
    const int nOut = model_.OutputCount();
    const int nIn = model_.InputCount();
    // A default may lie outside Min and Max, so the allowed range is stretched to include it, and
    // the upper limit is at least 60. Group flags are a bit mask and are checked against their own
    // limit. Slots must pass as well as the live value.
    auto inRange = [&](const SettingRecord* r) {
        const ParamDescriptor* d = r->Descriptor;
        auto ok = [&](float v) {
            if (!std::isfinite(v)) return false;
            if (d == &CROSSPOINT_PARAM_TABLE[XP_GROUP_FLAGS]) return v >= 0 && v <= 0x1F7DF;
            return v >= std::min(d->Min, d->Default) - 0.001f &&
                   v <= std::max({d->Max, d->Default, 60.0f}) + 0.001f;
        };
        if (!ok(r->Get())) return false;
        for (float s : r->Snapshot)
            if (!ok(s)) return false;
        return true;
    };
    std::string damaged = text;
    // Looks at every 97th character and replaces it only if it is a digit: at odd positions with
    // 9, which makes numbers too large, and at even ones with e, which makes false exponents or
    // breaks the number.
    for (std::size_t i = 0; i < damaged.size(); i += 97)
        if (damaged[i] >= '0' && damaged[i] <= '9') damaged[i] = (i & 1) != 0 ? '9' : 'e';
    // Starts with an empty document and moves on by about a thirty-seventh of the text, so cuts
    // fall inside keys, numbers and tags. The added 1 keeps the step above zero.
    for (std::size_t cut = 0; cut <= text.size(); cut += text.size() / 37 + 1) {
        // The cast gives both pointers the same type, without which the element type of the braced
        // list could not be deduced.
        for (const std::string* source : {&text, static_cast<const std::string*>(&damaged)}) {
            SCOPED_TRACE(cut);
            TestModel m;
            ASSERT_EQ(1, m.Init("Test Device (1)", kType, 0, 0));
            CXmlSettingsDoc doc;
            FromText(doc, source->substr(0, cut));
            // The result is not checked, because a cut document may or may not be accepted; what
            // counts is the state it leaves.
            m.LoadState(&doc, 1, 1, nullptr);
            int bad = 0;
            for (int p = 0; p < kGlobalParamCount; ++p)
                bad += inRange(m.GlobalRecord(p)) ? 0 : 1;
            for (int row = 0; row < m.MatrixRows(); ++row)
                for (int col = 0; col < m.MatrixColumns(); ++col)
                    for (int p = 0; p < 3; ++p)
                        bad += inRange(m.CellRecord(col, row, p)) ? 0 : 1;
            EXPECT_EQ(0, bad);
            EXPECT_LT(m.GetGlobalInt(GP_MAIN_CHANNEL), nOut);
            EXPECT_LT(m.GetGlobalInt(GP_TALK_CHANNEL), nIn);
        }
    }
}

TEST_F(StateDocumentTest, OnlyAnOlderSingleRemoteFormLacksTheRemoteGroupsAndSwitchesLoad) {
    CXmlSettingsDoc doc;
    doc.SetString("TestDevice1", "General", "MidiEnabled", "1");
    ASSERT_EQ(1, model_.LoadState(&doc, 1, 1, nullptr));
    EXPECT_EQ(1, model_.IsMidiEnabled());
    // The document names only the MIDI switch, so OSC has to stay off.
    EXPECT_EQ(0, model_.IsOscEnabled());
}

TEST_F(StateDocumentTest, AnEqualiserKeyLoadsEvenWhereTheChannelHasNoEqualiser) {
    TestModel m;  // type 3: inputs 0 and 1 have no equaliser, and are mono after the reset
    ASSERT_EQ(1, m.Init("Brisanta QR (1)", 3, 0, 0));
    CXmlSettingsDoc doc;
    ASSERT_EQ(1, m.SaveXml(&doc, 0, 0));
    char value[32];
    // Saving leaves the key out because this input has no equaliser. The same key is then written
    // by hand to show that loading is less strict than saving.
    EXPECT_EQ(0, doc.GetString("BrisantaQR1", "Inputs", "Band2 Gain 00", value));
    doc.Clear();
    doc.SetString("BrisantaQR1", "Inputs", "Band2 Gain 00", "7.5,");
    doc.SetString("BrisantaQR1", "Inputs", "Band2 Gain 99", "7.5,");  // beyond the inputs
    // A key without a channel number, like an unknown name or a number past the last input, is
    // passed over and does not make the load fail.
    doc.SetString("BrisantaQR1", "Inputs", "Band2 Gain", "7.5,");
    doc.SetString("BrisantaQR1", "Inputs", "Bogus 01", "7.5,");
    ASSERT_EQ(1, m.LoadState(&doc, 0, 0, nullptr));
    EXPECT_FLOAT_EQ(7.5f, m.ChannelRecord(SECTION_INPUT, 0, 30)->Get());
}

// ---------------------------------------------------------------------------------------------
// The last-state file

TEST(LastStateFile, ADeviceNameCannotLeadOutOfTheSettingsFolder) {
    struct Case {
        const char* device;
        const char* file;
    };
    // Path separators and colons disappear and runs of dots shrink, so "a/../../b" ends as "a.b"
    // and no step to a parent folder is left. A name of dots alone comes out empty, which gives
    // "last..xml", still a plain file name.
    const Case cases[] = {
        {"Lumbrix KT (1)", "last.LumbrixKT1.xml"},
        {"..\\..\\Windows (1)", "last.Windows1.xml"},
        {"a/../../b", "last.a.b.xml"},
        {"C:evil..", "last.Cevil.xml"},
        {"...", "last..xml"},
    };
    for (const Case& c : cases) {
        char out[128];
        ASSERT_EQ(1, CDevSettings::MakeLastStateFileName(c.device, out, sizeof(out)));
        EXPECT_STREQ(c.file, out);
    }
    // "last.LumbrixKT1.xml" needs 20 bytes with its terminator. A buffer of 8 must give 0, since a
    // shortened name could belong to another device.
    char tiny[8];
    EXPECT_EQ(0, CDevSettings::MakeLastStateFileName("Lumbrix KT (1)", tiny, sizeof(tiny)));
}

TEST(LastStateFile, InitLoadsTheStateTheModelSaved) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path folder = fs::temp_directory_path(ec) / "sv-state-last-file";
    fs::remove_all(folder, ec);
    ASSERT_TRUE(fs::create_directories(folder, ec));
    // Must come before both models: the first finds no file in the fresh folder, and the second
    // finds the one the first has saved.
    ASSERT_EQ(1, sv::CopyText(g_SettingsFolder, folder.string().c_str()));
    {
        TestModel a;
        ASSERT_EQ(1, a.Init("Brisanta QX (1)", 4, 0, 0));
        MakeAMix(a);
        // With no document given and the last argument set, the state goes to the device's
        // last-state file; a successful save also clears the modified flag.
        ASSERT_EQ(1, a.SaveXml(nullptr, 1, 1));
        EXPECT_EQ(0, a.TakeModifiedFlag(0));
        EXPECT_TRUE(fs::exists(folder / "last.BrisantaQX1.xml"));
        TestModel b;
        ASSERT_EQ(1, b.Init("Brisanta QX (1)", 4, 0, 0));
        EXPECT_EQ(0, CountDifferences(a, b));
    }
    g_SettingsFolder[0] = '\0';
    fs::remove_all(folder, ec);
}

// ---------------------------------------------------------------------------------------------
// Effect presets

TEST_F(StateDocumentTest, AnInputEqualiserPresetLoadsIntoAnOutputWithoutSwitchingIt) {
    SetRaw(Chan(SECTION_INPUT, 4, 28), 2500.0f);  // "Band2 Freq"
    SetRaw(Chan(SECTION_INPUT, 4, CP_EQU_ENABLE), 1.0f);
    CXmlSettingsDoc doc;
    EXPECT_EQ(1, model_.SaveFxPreset(&doc, 4, SECTION_INPUT, 0));
    // The last argument picks the effect, with 0 for the equaliser and 3 for the echo; 4 is past
    // the end and is refused.
    EXPECT_EQ(0, model_.SaveFxPreset(&doc, 4, SECTION_INPUT, 4));
    char value[32];
    // The on/off switch is not part of a preset, which is why loading one below leaves the
    // output's equaliser off.
    EXPECT_EQ(0, doc.GetString("Equalizer", "Params", "Equ Enable", value));
    ASSERT_EQ(1, doc.GetString("Equalizer", "Params", "Band2 Freq", value));
    EXPECT_STREQ("2500.00,", value);

    SetRaw(Chan(SECTION_OUTPUT, 2, 27), 3.0f);  // "Band1 Gain", about to lose its key
    // Holds a single key, reusing the text just read. Keys that are absent must leave the
    // channel's own values alone, so Band1 Gain stays at 3.
    CXmlSettingsDoc partial;
    partial.SetString("Equalizer", "Params", "Band2 Freq", value);
    EXPECT_EQ(1, model_.LoadFxPreset(&partial, 2, SECTION_OUTPUT, 0));
    EXPECT_FLOAT_EQ(2500.0f, Get(Chan(SECTION_OUTPUT, 2, 28)));
    EXPECT_FLOAT_EQ(2500.0f, Get(Chan(SECTION_OUTPUT, 3, 28))) << "the stereo partner follows";
    EXPECT_FLOAT_EQ(3.0f, Get(Chan(SECTION_OUTPUT, 2, 27))) << "a missing key";
    EXPECT_FLOAT_EQ(0.0f, Get(Chan(SECTION_OUTPUT, 2, CP_EQU_ENABLE)));
    EXPECT_TRUE(model_.CanUndoRedo(1));
}

TEST_F(StateDocumentTest, ReverbAndEchoPresetsIgnoreTheChannel) {
    SetRaw(Global(60), 1.25f);  // "Echo Delay Time"
    CXmlSettingsDoc doc;
    // Channel -5 and section 9 do not exist. The echo is global, so both are ignored, where a
    // channel effect would need real ones.
    EXPECT_EQ(1, model_.SaveFxPreset(&doc, -5, 9, 3));
    SetRaw(Global(60), 0.5f);
    EXPECT_EQ(1, model_.LoadFxPreset(&doc, -5, 9, 3));
    EXPECT_FLOAT_EQ(1.25f, model_.GetGlobal(60));
}

}  // namespace
}  // namespace model_test
