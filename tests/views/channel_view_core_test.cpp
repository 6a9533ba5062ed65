// The mixer view's behaviour around its strips: the submix selection in the Submix, Free and Trim
// modes, the links to MIDI remotes, the hardware key code and program keys, the carried strip
// states, the operations the strips ask of the view, and the view's life beside its model: client
// ids given back, a model replaced under the view, and menus whose modal loops outlive the view or
// its device. Laid out without a surface: the layout runs, nothing is painted.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <new>
#include <vector>

#include "../remote/midi_fake_backend.h"
#include "base/clock.h"
#include "base/preference_globals.h"
#include "model/xml_settings_doc.h"
#include "picture.h"
#include "remote/midi_remote.h"
#include "remote/program_keys.h"
#include "strip_fixture.h"
#include "view_fixture.h"
#include "views/channel_handler.h"

namespace {

using view_test::FakeHost;
using view_test::g_LookupAnswer;
using view_test::Lookup;

using strip_test::CentreOf;
using strip_test::FakeStripPlatform;
using strip_test::MakeModel;
using strip_test::StripModel;

constexpr char kDeviceName[] = "Strip Test Device (1)";
constexpr ClientId kOther = 0x5151;

// A model on which a test plays the device's part: its key codes, detector bytes and features.
class CoreModel : public StripModel {
public:
    using CDevSettings::SetDeviceInputByte;
    using CDevSettings::SetFeatureFlags;
    using CDevSettings::SetPendingKeyCode;
};

std::unique_ptr<CoreModel> MakeCoreModel(int type) {
    auto m = std::make_unique<CoreModel>();
    if (m->Init(kDeviceName, type, 0, 0) != 1) return nullptr;
    m->LoadDefaults();
    return m;
}

ParamAddress Cell(int section, int channel, int param, int row, int query = 0) {
    return MakeParamAddress(KIND_CROSSPOINT, section, channel, param, row, query);
}
ParamAddress Chan(int section, int channel, int param) {
    return MakeParamAddress(KIND_CHANNEL, section, channel, param);
}
ParamAddress Global(int param) {
    return MakeParamAddress(KIND_GLOBAL, 0, 0, param);
}

class CoreTest : public ::testing::Test {
protected:
    void SetUp() override { g_UseD2D = 0; }
    void TearDown() override {
        view_.reset();
        model_.reset();
        g_LookupAnswer = nullptr;
    }
    void Start(int type) {
        view_.reset();
        model_ = MakeCoreModel(type);
        ASSERT_NE(nullptr, model_);
        g_LookupAnswer = model_.get();
        ASSERT_EQ(1, model_->RegisterClient(kOther, 0));
        view_ = std::make_unique<CChannelHandler>(Lookup);
        view_->AttachDevice(0, &host_, model_.get(), kDeviceName);
        Layout();
    }
    // A full paint without a surface: strips rebuilt, placed and snapshot states applied.
    void Layout() { view_->Paint(0, 60000, 900, 0, TRUE, 0); }
    void Poll() { view_->Poll(0, 0, TRUE); }
    // The routing mode and Trim as a saved view state sets them.
    void Modes(int free, int trim) {
        CXmlSettingsDoc doc;
        doc.SetInt("S", "G", "RoutingView", free);
        doc.SetInt("S", "G", "TrimMode", trim);
        doc.SetInt("S", "G", "RoutingDest", view_->CurrentSubmix());
        view_->LoadState(&doc, "S", "G");
        Poll();  // the window's timer follows the load
    }
    float Read(ParamAddress a) {
        float v = -999.0f;
        EXPECT_EQ(1, model_->GetParam(&a, &v, CLIENT_ID_NONE));
        return v;
    }
    void Write(ParamAddress a, float v) {
        ASSERT_EQ(1, model_->SetParamByAddress(&a, v, kOther, 0));
    }
    std::vector<CChannelStrip*> Strips(int row) const {
        std::vector<CChannelStrip*> out;
        for (int i = 0; i < kStripSlots; ++i)
            if (CChannelStrip* s = view_->StripAt(row, i); s != nullptr && !s->IsHidden())
                out.push_back(s);
        return out;
    }
    // Press and release of the left button on a control of a strip through the strip's input.
    void Click(CChannelStrip& s, int id, std::uintptr_t keys = 0, int ctrl = 0,
               int menuAnswer = -1) {
        FakeStripPlatform platform;
        platform.ctrl = ctrl;
        platform.menuAnswer = menuAnswer;
        const std::intptr_t at = CentreOf(s, id);
        s.OnMouse(platform, WM_LBUTTONDOWN, keys | strip_test::kLButton, at);
        s.OnMouse(platform, WM_LBUTTONUP, keys, at);
    }
    // A press of a mouse button over a strip through the view (client coordinates).
    int PressOver(HWND hwnd, const CChannelStrip& s, UINT msg) {
        const int x = s.OriginX() + 4;
        const int y = view_->RowTop(s.Row()) + 4;
        const int r = view_->OnMessage(hwnd, msg, 0, MAKELPARAM(x, y));
        if (view_ && msg == WM_LBUTTONDOWN)
            view_->OnMessage(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
        return r;
    }

    sv::ScopedTickCount clock_{100000};
    FakeHost host_;
    std::unique_ptr<CoreModel> model_;
    std::unique_ptr<CChannelHandler> view_;
};

TEST_F(CoreTest, ModelChangesFromAnotherClientShowAfterOnePoll) {
    Start(5);
    Poll();
    Poll();
    CChannelStrip* in = view_->StripAt(SECTION_INPUT, 0);
    CChannelStrip* pb = view_->StripAt(SECTION_PLAYBACK, 0);
    CChannelStrip* out = view_->StripAt(SECTION_OUTPUT, 0);
    ASSERT_TRUE(in && pb && out);
    struct Case {
        const char* name;
        ParamAddress address;
        float value;
        std::function<double()> shown;
    };
    const Case cases[] = {
        {"input send to the submix", Cell(SECTION_INPUT, 0, XP_SLIDER, in->Destination()), -6.0f,
         [&] { return in->Controls().GetValue(CChannelStrip::kFaderValue); }},
        {"playback balance", Cell(SECTION_PLAYBACK, 0, XP_PAN, pb->Destination()), 0.5f,
         [&] { return pb->Controls().GetValue(CChannelStrip::kPan); }},
        {"input mute", Chan(SECTION_INPUT, 0, CP_CHAN_MUTE), 1.0f,
         [&] { return in->Controls().IsOn(CChannelStrip::kMute); }},
        {"output level", Cell(SECTION_OUTPUT, 0, XP_SLIDER, 0), -12.0f,
         [&] { return out->Controls().GetValue(CChannelStrip::kFaderValue); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.address, c.value);
        Poll();
        EXPECT_NEAR(c.value, c.shown(), 0.01);
    }
    ParamAddress name = Chan(SECTION_INPUT, 0, CP_NAME);
    ASSERT_EQ(1, model_->SetChannelName(&name, "Kick", kOther));
    Poll();
    EXPECT_STREQ("Kick", in->NameText());
}

// Clicking an output strip selects its submix in the Submix mode; in the Free mode every input
// and playback strip stays on its own destination and every output looks selected.
TEST_F(CoreTest, ClickingAnOutputStripInTheSubmixAndFreeModes) {
    for (int free : {0, 1}) {
        SCOPED_TRACE(free ? "free" : "submix");
        Start(3);
        Modes(free, 0);
        const std::vector<CChannelStrip*> outputs = Strips(SECTION_OUTPUT);
        ASSERT_GE(outputs.size(), 3u);
        CChannelStrip* target = outputs[2];
        const int row = target->Channel() + 2;
        const int before = view_->CurrentSubmix();
        ASSERT_NE(row, before);
        PressOver(nullptr, *target, WM_LBUTTONDOWN);
        EXPECT_EQ(free ? before : row, view_->CurrentSubmix());
        for (int r : {SECTION_INPUT, SECTION_PLAYBACK})
            for (CChannelStrip* s : Strips(r)) {
                ASSERT_NE(1, s->Controls().IsOn(CChannelStrip::kAllSubmixes));
                EXPECT_EQ(free ? s->FreeDestination() : row, s->Destination())
                    << "row " << r << " channel " << s->Channel();
            }
        for (CChannelStrip* s : outputs)
            EXPECT_EQ(free || s == target ? 1 : 0, s->IsSelected()) << s->Channel();
    }
}

TEST_F(CoreTest, InTrimEveryFaderWritesItsOwnCellAndAllOutputsLookSelected) {
    Start(3);
    Modes(0, 1);
    ASSERT_EQ(1, view_->TrimOn());
    const int submix = view_->CurrentSubmix();
    // Every channel sends to the submix, so it has a level of its own to trim.
    for (int r : {SECTION_INPUT, SECTION_PLAYBACK})
        for (CChannelStrip* s : Strips(r))
            Write(Cell(r, s->Channel(), XP_SLIDER, submix), -10.0f);
    Poll();
    for (int r : {SECTION_INPUT, SECTION_PLAYBACK})
        for (CChannelStrip* s : Strips(r)) {
            SCOPED_TRACE(testing::Message() << "row " << r << " channel " << s->Channel());
            const float own = Read(Cell(r, s->Channel(), XP_SLIDER, 0));
            EXPECT_EQ(0, s->Destination());
            Click(*s, CChannelStrip::kFader, strip_test::kCtrl);
            const double shown = s->Controls().GetValue(CChannelStrip::kFaderValue);
            EXPECT_NE(own, Read(Cell(r, s->Channel(), XP_SLIDER, 0)));
            EXPECT_NEAR(shown, Read(Cell(r, s->Channel(), XP_SLIDER, 0)), 0.05);
        }
    EXPECT_EQ(submix, view_->CurrentSubmix());
    for (CChannelStrip* s : Strips(SECTION_OUTPUT))
        EXPECT_EQ(1, s->IsSelected()) << s->Channel();

    // Picking a submix in a routing menu leaves Trim: every strip on that submix.
    CChannelStrip* first = Strips(SECTION_INPUT).front();
    const int picked = view_->RoutingMenuTarget(2);
    ASSERT_NE(submix, picked);
    Click(*first, CChannelStrip::kRouting, 0, 0, 2);
    EXPECT_EQ(0, view_->TrimOn());
    EXPECT_EQ(picked, view_->CurrentSubmix());
    for (int r : {SECTION_INPUT, SECTION_PLAYBACK})
        for (CChannelStrip* s : Strips(r))
            EXPECT_EQ(picked, s->Destination()) << "row " << r << " channel " << s->Channel();
    for (CChannelStrip* s : Strips(SECTION_OUTPUT))
        EXPECT_EQ(s->Channel() + 2 == picked ? 1 : 0, s->IsSelected()) << s->Channel();
}

// The selection shows the partners of the selected output: Main Out and Main Out B together,
// and the outputs of a mirror group.
TEST_F(CoreTest, MainOutputsAndMirrorGroupsAreSelectedTogether) {
    Start(3);
    const std::vector<CChannelStrip*> outputs = Strips(SECTION_OUTPUT);
    ASSERT_GE(outputs.size(), 4u);
    const int a = outputs[0]->Channel(), b = outputs[1]->Channel();
    const int c = outputs[2]->Channel(), d = outputs[3]->Channel();
    Write(Global(GP_MAIN_CHANNEL), static_cast<float>(a));
    Write(Global(GP_MAIN_B_CHANNEL), static_cast<float>(b));
    Write(Chan(SECTION_OUTPUT, d, CP_MIRROR_TO), static_cast<float>(c + 2));
    Poll();
    struct Case {
        int select;
        std::vector<int> selected;
    } cases[] = {{a + 2, {a, b}}, {b + 2, {a, b}}, {c + 2, {c, d}}, {d + 2, {c, d}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.select);
        view_->SelectSubmix(k.select, 0);
        EXPECT_EQ(k.select, view_->CurrentSubmix());
        for (CChannelStrip* s : outputs) {
            const bool expected =
                std::find(k.selected.begin(), k.selected.end(), s->Channel()) != k.selected.end();
            EXPECT_EQ(expected ? 1 : 0, s->IsSelected()) << s->Channel();
        }
    }
}

// A submix that does not exist is not selected, and a stereo output's right channel selects the
// pair.
TEST_F(CoreTest, OnlyExistingOutputsBecomeTheSubmix) {
    Start(3);
    const int before = view_->CurrentSubmix();
    EXPECT_EQ(before, view_->SelectSubmix(kMaxChannels + 50, 0));
    EXPECT_EQ(before, view_->SelectSubmix(model_->OutputCount() + 2, 0));
    const CChannelStrip* pair = nullptr;
    for (CChannelStrip* s : Strips(SECTION_OUTPUT))
        if (!s->IsMono() && s->Channel() + 2 != before) pair = s;
    if (pair == nullptr) {
        Write(Chan(SECTION_OUTPUT, 4, CP_STEREO), 1.0f);
        Layout();
        pair = view_->StripAt(SECTION_OUTPUT, 4);
    }
    ASSERT_NE(nullptr, pair);
    EXPECT_EQ(pair->Channel() + 2, view_->SelectSubmix(pair->Channel() + 3, 0));
}

// The view builds one routing menu of the outputs and hands it to every input and playback
// strip; a pair that changes between stereo and mono changes the menu.
TEST_F(CoreTest, RoutingMenuFollowsTheOutputPairs) {
    Start(3);
    const int count = view_->RoutingMenuCount();
    ASSERT_GT(count, 1);
    for (int e = 0; e < count; ++e) {
        EXPECT_NE('\0', view_->RoutingMenuRow(e)[0]) << e;
        EXPECT_EQ(' ', view_->RoutingMenuRow(e)[kTextRowChars - 1]) << e;
    }
    // Not the first pair: the Main Out stays a pair.
    const int pair = 4;
    int entry = 0;
    while (view_->RoutingMenuTarget(entry) >= 0 && view_->RoutingMenuTarget(entry) != pair + 2)
        ++entry;
    ASSERT_EQ(pair + 2, view_->RoutingMenuTarget(entry));
    const int stereo = model_->IsStereo(pair, SECTION_OUTPUT) ? 1 : 0;
    Write(Chan(SECTION_OUTPUT, pair, CP_STEREO), stereo ? 0.0f : 1.0f);
    Layout();
    EXPECT_EQ(count + (stereo ? 1 : -1), view_->RoutingMenuCount());
    EXPECT_EQ(pair + 2, view_->RoutingMenuTarget(entry));
    EXPECT_EQ(stereo ? pair + 3 : pair + 4, view_->RoutingMenuTarget(entry + 1));
    for (int r : {SECTION_INPUT, SECTION_PLAYBACK})
        for (CChannelStrip* s : Strips(r))
            EXPECT_EQ(view_->RoutingMenuCount(), s->DestinationCount());
}

// A stereo input pair switched to mono becomes two strips that keep "All Submixes" and the
// destination.
TEST_F(CoreTest, StereoToMonoKeepsAllSubmixesAndDestination) {
    for (int all : {0, 1}) {
        SCOPED_TRACE(all ? "all submixes" : "own destination");
        Start(3);
        Write(Chan(SECTION_INPUT, 0, CP_STEREO), 1.0f);
        Layout();
        ASSERT_EQ(nullptr, view_->StripAt(SECTION_INPUT, 1));
        Modes(1, 0);
        const int dest = view_->RoutingMenuTarget(1);
        ASSERT_GE(dest, 2);
        view_->StripAt(SECTION_INPUT, 0)->ApplyStateWord((dest << 12) | (all ? 0x400 : 0), 0);
        Write(Chan(SECTION_INPUT, 0, CP_STEREO), 0.0f);
        Layout();
        for (int k = 0; k < 2; ++k) {
            CChannelStrip* s = view_->StripAt(SECTION_INPUT, k);
            ASSERT_NE(nullptr, s) << k;
            EXPECT_EQ(1, s->IsMono());
            EXPECT_EQ(all, s->Controls().IsOn(CChannelStrip::kAllSubmixes) ? 1 : 0) << k;
            EXPECT_EQ(dest, s->FreeDestination()) << k;
            EXPECT_EQ(all ? 0 : dest, s->Destination()) << k;
        }
    }
}

TEST_F(CoreTest, SnapshotStripStatesComeBackOnTheNextDraw) {
    Start(3);
    CChannelStrip* strips[3] = {view_->StripAt(SECTION_INPUT, 2),
                                view_->StripAt(SECTION_PLAYBACK, 0),
                                view_->StripAt(SECTION_OUTPUT, 0)};
    for (CChannelStrip* s : strips)
        ASSERT_NE(nullptr, s);
    const int stored[3] = {0x200, 0x280, 0x200};  // narrow, full, narrow
    for (int i = 0; i < 3; ++i)
        strips[i]->ApplyStateWord(stored[i], 1);
    int words[3];
    for (int i = 0; i < 3; ++i)
        words[i] = strips[i]->GetStateWord();
    view_->StoreRecallStripStates(3, 0);
    for (int i = 0; i < 3; ++i)
        strips[i]->ApplyStateWord(stored[i] ^ 0x80, 1);
    view_->StoreRecallStripStates(0x103, 0);
    EXPECT_NE(words[0], strips[0]->GetStateWord()) << "applied on the next draw, not before";
    Layout();
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(words[i], strips[i]->GetStateWord()) << i;
}

TEST_F(CoreTest, FollowKeysOfALoadedStateLinkTheRemotes) {
    Start(3);
    struct Case {
        const char* name;
        std::vector<std::pair<const char*, int>> keys;
        int links[8];
    } cases[] = {
        {"no follow keys", {}, {1, 1, 0, 0, 0, 0, 0, 0}},
        {"MIDI 2 only", {{"FollowMIDI2", 1}}, {1, 1, 1, 0, 0, 0, 0, 0}},
        {"MIDI 1 and OSC 1 off, OSC 4 on",
         {{"FollowMIDI", 0}, {"FollowOSC1", 0}, {"FollowOSC4", 1}},
         {0, 0, 0, 0, 0, 0, 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int k = 0; k < 8; ++k)  // every link flipped first
            if (view_->ToggleSubmixLink(k, FALSE) == c.links[k]) view_->ToggleSubmixLink(k, TRUE);
        CXmlSettingsDoc doc;
        doc.SetInt("S", "G", "RoutingDest", 2);
        for (const auto& [key, value] : c.keys)
            doc.SetInt("S", "G", key, value);
        view_->LoadState(&doc, "S", "G");
        for (int k = 0; k < 8; ++k)
            EXPECT_EQ(c.links[k], view_->ToggleSubmixLink(k, FALSE)) << k;
    }
}

TEST_F(CoreTest, TheHardwareKeyCodeSelectsTheSubmix) {
    Start(3);
    const std::vector<CChannelStrip*> outputs = Strips(SECTION_OUTPUT);
    ASSERT_GE(outputs.size(), 3u);
    const int first = outputs[1]->Channel() + 2, second = outputs[2]->Channel() + 2;
    struct Step {
        int code;
        int submix, trim;
    } steps[] = {{first, first, 0}, {0, 0, 1}, {second, second, 0}, {-1, second, 0}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.code);
        model_->SetPendingKeyCode(s.code);
        Poll();
        EXPECT_EQ(s.submix, view_->CurrentSubmix());
        EXPECT_EQ(s.trim, view_->TrimOn());
        EXPECT_EQ(-1, model_->TakePendingKeyCode(0)) << "taken";
    }
    // A code for an output the device does not have changes nothing.
    model_->SetPendingKeyCode(kMaxChannels + 10);
    Poll();
    EXPECT_EQ(second, view_->CurrentSubmix());
    EXPECT_EQ(0, view_->TrimOn());
}

TEST_F(CoreTest, ProgramKeysPressedInTheViewRunTheirFunction) {
    Start(3);
    CProgramKeys& keys = model_->GetProgramKeys();
    int index = -1;
    char text[100];
    for (int i = 0; i < keys.GetAvailableCount() && index < 0; ++i)
        if (keys.GetFunctionName(i, text, sizeof text) == 1 &&
            std::strcmp(text, "Mute Group 1") == 0)
            index = i;
    ASSERT_GE(index, 0);
    keys.SetKeyFunction(7, index);  // F4
    keys.SetKeyMode(7, KEY_MODE_TOGGLE);
    const float before = Read(Global(GP_MUTE_GROUP_1));
    EXPECT_NE(0, view_->OnMessage(nullptr, WM_KEYDOWN, VK_F4, 0)) << "a handled key is a change";
    EXPECT_NE(before, Read(Global(GP_MUTE_GROUP_1)));
    EXPECT_EQ(0, view_->OnMessage(nullptr, WM_KEYDOWN, 'A', 0));
}

TEST_F(CoreTest, TalkAndListenInputsGetTheirRoles) {
    Start(3);
    const std::vector<CChannelStrip*> inputs = Strips(SECTION_INPUT);
    ASSERT_GE(inputs.size(), 3u);
    CChannelStrip* talk = inputs[1];
    CChannelStrip* listen = inputs[2];
    auto forcedOff = [](CChannelStrip* s) {
        return (s->Controls().Find(CChannelStrip::kMute)->flags & CTL_FLAG_FORCE_OFF) != 0;
    };
    Write(Global(GP_TALK_CHANNEL), static_cast<float>(talk->Channel()));
    Write(Global(GP_LISTEN_CHANNEL), static_cast<float>(listen->Channel()));
    Layout();
    EXPECT_TRUE(forcedOff(talk));
    EXPECT_TRUE(forcedOff(listen));
    EXPECT_FALSE(forcedOff(inputs[0]));
    EXPECT_EQ(0, talk->Destination());
    EXPECT_TRUE(talk->Controls().IsOn(CChannelStrip::kAllSubmixes));
    EXPECT_FALSE(listen->Controls().IsOn(CChannelStrip::kAllSubmixes));
    Write(Global(GP_TALK_CHANNEL), -1.0f);
    Layout();
    EXPECT_FALSE(forcedOff(talk));
    EXPECT_NE(0, talk->Destination());
}

// The operations the strips and their panels ask of the view.
TEST_F(CoreTest, GroupEditingRowsAndDetectorLevels) {
    Start(3);
    struct Edit {
        int mode;
        int kinds[4];  // mute, solo, fader, any
    } edits[] = {{0, {0, 0, 0, 0}},
                 {GB_MUTE_GROUP_1 + 1, {2, 0, 0, 1}},
                 {GB_SOLO_GROUP_4, {0, 4, 0, 1}},
                 {GB_FADER_GROUP_1, {0, 0, 1, 1}},
                 {GB_MUTE_STATE, {0, 0, 0, 0}},
                 {0x10000 | GB_SOLO_GROUP_1, {0, 1, 0, 1}}};
    for (const Edit& e : edits) {
        SCOPED_TRACE(e.mode);
        view_->SetGroupEditMode(e.mode);
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(e.kinds[k], view_->GetGroupEditKind(k)) << k;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(e.kinds[k] ? e.mode & 0xffff : 0, view_->GroupEditBit(k)) << k;
    }
    // The query -1 of "Group Flags" stands for the edited group.
    view_->SetGroupEditMode(GB_MUTE_GROUP_1 + 2);
    const int submix = view_->CurrentSubmix();
    ParamAddress flags = Cell(SECTION_INPUT, 1, XP_GROUP_FLAGS, submix, -1);
    EXPECT_EQ(1, view_->SetStripParam(&flags, 1.0f, nullptr));
    EXPECT_NEAR(1.0f, Read(Cell(SECTION_INPUT, 1, XP_GROUP_FLAGS, submix, GB_MUTE_GROUP_1 + 2)),
                0.01f);
    float v = 0.0f;
    ParamAddress again = Cell(SECTION_INPUT, 1, XP_GROUP_FLAGS, submix, -1);
    EXPECT_EQ(1, view_->GetStripParam(&again, &v, nullptr, 0));
    EXPECT_NEAR(1.0f, v, 0.01f);
    ParamAddress name = Chan(SECTION_INPUT, 1, CP_NAME);
    EXPECT_EQ(1, view_->SetStripParam(&name, 0.0f, "Snare"));
    char text[kStripNameSize] = {};
    EXPECT_NE(0, view_->GetStripParam(&name, nullptr, text, sizeof text));
    EXPECT_STREQ("Snare", text);

    // A row from a strip on: the strips before it keep their values.
    const std::vector<CChannelStrip*> inputs = Strips(SECTION_INPUT);
    ASSERT_GE(inputs.size(), 3u);
    view_->SetParamOnRow(*inputs[1], Chan(SECTION_INPUT, 0, CP_RECORD_ENABLE), 1.0f);
    for (std::size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(i >= 1 ? 1.0f : 0.0f,
                  Read(Chan(SECTION_INPUT, inputs[i]->Channel(), CP_RECORD_ENABLE)))
            << i;
    // Ctrl on the width arrow of one strip makes it and the following strips narrow.
    Click(*inputs[1], CChannelStrip::kNarrow, strip_test::kCtrl, 1);
    for (std::size_t i = 0; i < inputs.size(); ++i)
        EXPECT_EQ(i >= 1 ? 0 : 0x80, inputs[i]->GetStateWord() & 0x80) << i;

    // Detector levels: the device's signed bytes, or 127 without them.
    model_->SetDeviceInputByte(0, 1, static_cast<std::uint8_t>(-20));
    EXPECT_EQ(127.0f, view_->GetDetectorLevel(1, SECTION_INPUT, 0));
    model_->SetFeatureFlags(model_->GetFeatureFlags() | 0x8);
    EXPECT_EQ(-20.0f, view_->GetDetectorLevel(1, SECTION_INPUT, 0));
    EXPECT_EQ(127.0f, view_->GetDetectorLevel(model_->InputCount(), SECTION_INPUT, 0));
}

// ---- The view beside its model

TEST_F(CoreTest, ClientIdsAreGivenBackOnEveryAttachAndDestruction) {
    Start(3);
    auto other = MakeModel(3);
    ASSERT_NE(nullptr, other);
    const int clients = model_->CountClients(-1);
    for (int i = 0; i < 30; ++i) {
        view_->AttachDevice(0, &host_, other.get(), kDeviceName);
        view_->AttachDevice(0, &host_, model_.get(), kDeviceName);
    }
    for (int i = 0; i < 30; ++i) {
        FakeHost host;
        CChannelHandler v(Lookup);
        v.AttachDevice(0, &host, model_.get(), kDeviceName);
        EXPECT_EQ(clients + 1, model_->CountClients(-1));
    }
    EXPECT_EQ(clients, model_->CountClients(-1));
    EXPECT_EQ(0, other->CountClients(-1));
    // The view still has its own change flags: idle polls draw nothing, a change shows.
    Layout();
    for (int i = 0; i < 3; ++i) {
        Poll();
        view_->Draw(0, 1, 0);
    }
    EXPECT_EQ(0, view_->LastDrawnItems());
    CChannelStrip* in = view_->StripAt(SECTION_INPUT, 0);
    Write(Cell(SECTION_INPUT, 0, XP_SLIDER, in->Destination()), -9.0f);
    Poll();
    EXPECT_NEAR(-9.0, in->Controls().GetValue(CChannelStrip::kFaderValue), 0.01);
}

// Device models built into one piece of memory, so a replugged device's model can take the
// very address of the old one; freed memory is overwritten, as a reused block would be.
class ModelMemory {
public:
    ModelMemory() : memory_(::operator new(sizeof(StripModel), kAlign)) {}
    ~ModelMemory() {
        Free();
        ::operator delete(memory_, kAlign);
    }
    StripModel* Make(int type) {
        Free();
        model_ = new (memory_) StripModel();
        if (model_->Init(kDeviceName, type, 0, 0) == 1) model_->LoadDefaults();
        return model_;
    }
    void Free() {
        if (model_ == nullptr) return;
        model_->~StripModel();
        model_ = nullptr;
        std::memset(memory_, 0xA5, sizeof(StripModel));
    }

private:
    static constexpr std::align_val_t kAlign{alignof(StripModel) > 64 ? alignof(StripModel) : 64};
    void* memory_;
    StripModel* model_ = nullptr;
};

TEST_F(CoreTest, AModelReplacedAtTheSameAddressIsBoundAfresh) {
    ModelMemory memory;
    StripModel* first = memory.Make(5);
    g_LookupAnswer = first;
    view_ = std::make_unique<CChannelHandler>(Lookup);
    view_->AttachDevice(0, &host_, first, kDeviceName);
    Layout();
    Poll();
    // Unplugged and plugged in again between two polls.
    StripModel* second = memory.Make(5);
    ASSERT_EQ(first, second);
    ASSERT_EQ(1, second->RegisterClient(kOther, 0));
    g_LookupAnswer = second;
    Poll();
    EXPECT_GE(second->GetClientSlot(view_->GetClientId()), 0) << "registered with the new model";
    Layout();
    Poll();
    CChannelStrip* in = view_->StripAt(SECTION_INPUT, 0);
    ASSERT_NE(nullptr, in);
    ParamAddress a = Cell(SECTION_INPUT, 0, XP_SLIDER, in->Destination());
    ASSERT_EQ(1, second->SetParamByAddress(&a, -7.0f, kOther, 0));
    Poll();
    EXPECT_NEAR(-7.0, in->Controls().GetValue(CChannelStrip::kFaderValue), 0.01);

    // Unplugged, and the window closed before the next poll: the view never touches the freed
    // model.
    memory.Free();
    g_LookupAnswer = nullptr;
    view_.reset();
}

TEST_F(CoreTest, UnpluggedShowsNoDeviceAndReplugShowsTheNewModel) {
    Start(5);
    g_LookupAnswer = nullptr;
    model_.reset();
    Poll();
    EXPECT_EQ(0, view_->HasDevice());
    Layout();
    EXPECT_EQ(0, view_->OnMessage(nullptr, WM_KEYDOWN, VK_F4, 0));
    auto replugged = MakeModel(3);
    ASSERT_NE(nullptr, replugged);
    g_LookupAnswer = replugged.get();
    Poll();
    ASSERT_EQ(1, view_->HasDevice());
    for (int row = 0; row < 3; ++row)
        for (CChannelStrip* s : Strips(row))
            ASSERT_EQ(replugged.get(), s->Device());
    view_.reset();
    EXPECT_EQ(0, replugged->CountClients(-1));
}

// ---- Menus whose modal loops outlive the view or its device

std::function<void()> g_DuringMenu;
int g_MenusSeen = 0;

void CALLBACK DuringMenu(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    ++g_MenusSeen;
    if (g_DuringMenu) g_DuringMenu();
    ::EndMenu();
}

class MenuTest : public CoreTest {
protected:
    void SetUp() override {
        CoreTest::SetUp();
        hwnd_ = ::CreateWindowExA(0, "STATIC", "view", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                                  nullptr, nullptr, ::GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(nullptr, hwnd_);
        g_MenusSeen = 0;
    }
    void TearDown() override {
        g_DuringMenu = nullptr;
        ::DestroyWindow(hwnd_);
        CoreTest::TearDown();
    }
    int WithMenu(std::function<void()> during, std::function<int()> open) {
        g_DuringMenu = std::move(during);
        ::SetTimer(nullptr, 0, 100, DuringMenu);
        return open();
    }
    sv::DisplayLock display_;
    HWND hwnd_ = nullptr;
};

TEST_F(MenuTest, TheWindowClosingDuringTheChannelMenu) {
    Start(3);
    CChannelStrip* in = view_->StripAt(SECTION_INPUT, 0);
    const int r =
        WithMenu([&] { view_.reset(); }, [&] { return PressOver(hwnd_, *in, WM_RBUTTONDOWN); });
    EXPECT_EQ(1, g_MenusSeen);
    EXPECT_NE(0, r);
    EXPECT_EQ(nullptr, view_);
}

TEST_F(MenuTest, TheDeviceUnpluggedDuringTheChannelMenu) {
    Start(3);
    // An output strip of the outputs line (not one shown in the control room).
    CChannelStrip* out = nullptr;
    for (int i = 0; i < kStripSlots && out == nullptr; ++i)
        if (!view_->Slot(SECTION_OUTPUT, i).InControlRoom) out = view_->StripAt(SECTION_OUTPUT, i);
    ASSERT_NE(nullptr, out);
    WithMenu(
        [&] {
            g_LookupAnswer = nullptr;
            model_.reset();
        },
        [&] { return PressOver(hwnd_, *out, WM_RBUTTONDOWN); });
    EXPECT_EQ(1, g_MenusSeen);
    EXPECT_EQ(0, view_->HasDevice());
    EXPECT_EQ(nullptr, view_->StripAt(SECTION_OUTPUT, 0));
}

TEST_F(MenuTest, TheWindowClosingDuringAStripsRoutingMenu) {
    Start(3);
    CChannelStrip* in = view_->StripAt(SECTION_INPUT, 0);
    const std::intptr_t at = CentreOf(*in, CChannelStrip::kRouting);
    const int r = WithMenu([&] { view_.reset(); },
                           [&] {
                               return view_->OnMessage(hwnd_, WM_LBUTTONDOWN, MK_LBUTTON,
                                                       static_cast<LPARAM>(at));
                           });
    EXPECT_EQ(1, g_MenusSeen);
    EXPECT_NE(0, r);
    EXPECT_EQ(nullptr, view_);
}

// ---- MIDI remotes linked to the selection

class RemoteLinkTest : public CoreTest {
protected:
    void Connect() {
        MidiRemoteSettings s{};
        s.InUse = 1;
        sv::CopyText(s.MidiIn, "Surface");
        sv::CopyText(s.MidiOut, "Surface");
        s.ProtocolSupport = 1;
        ASSERT_EQ(1, model_->SetMidiRemoteSettings(0, s));
        model_->SetRemoteEnabled(kRemoteIndexAllMidi, 1);
        remote_ = model_->MidiRemoteSlot(0);
        ASSERT_NE(nullptr, remote_);
        ASSERT_EQ(MIDI_PORT_OPEN_BOTH, remote_->GetPortState());
        Tick();
        ASSERT_EQ(1, remote_->SurfaceActive());
    }
    void TearDown() override {
        if (model_) model_->SetRemoteEnabled(kRemoteIndexAllMidi, 0);
        CoreTest::TearDown();
    }
    void Tick() {
        RemoteSelection link{};
        remote_->Poll(&link);
    }
    // A button of the surface pressed and released (a release acts).
    void Button(int note) {
        remote_->Port().QueueShortMessage(0x90u | static_cast<std::uint32_t>(note) << 8 |
                                          127u << 16);
        remote_->Port().QueueShortMessage(0x90u | static_cast<std::uint32_t>(note) << 8);
        Tick();
    }

    midi_test::FakeMidiBackend backend_;
    midi_test::ScopedBackend scoped_{&backend_};
    CMidiRemote* remote_ = nullptr;
};

TEST_F(RemoteLinkTest, TheSurfaceSwitchesTrimAndTheSubmix) {
    Start(3);
    Connect();
    const std::vector<CChannelStrip*> outputs = Strips(SECTION_OUTPUT);
    ASSERT_GE(outputs.size(), 3u);
    const int chosen = outputs[2]->Channel() + 2;
    view_->SelectSubmix(chosen, 0);
    EXPECT_EQ(chosen, remote_->Submix()) << "the linked remote is told the selection";
    EXPECT_EQ(chosen, model_->GetViewHint());

    Button(MCU_NOTE_SUBMIX_TOGGLE);
    ASSERT_EQ(0, remote_->Submix());
    Poll();
    EXPECT_EQ(1, view_->TrimOn());
    for (CChannelStrip* s : Strips(SECTION_INPUT))
        EXPECT_EQ(0, s->Destination());
    for (CChannelStrip* s : outputs)
        EXPECT_EQ(1, s->IsSelected());

    // On the outputs bus, the record button of a strip selects that output's submix.
    Button(40);
    Button(40);
    Button(1);  // REC of the second strip
    const int picked = remote_->Submix();
    ASSERT_GE(picked, 2);
    ASSERT_NE(chosen, picked);
    Poll();
    EXPECT_EQ(0, view_->TrimOn());
    const int even = model_->IsStereo(picked - 2, SECTION_OUTPUT) ? picked & ~1 : picked;
    EXPECT_EQ(even, view_->CurrentSubmix());
    for (CChannelStrip* s : Strips(SECTION_INPUT))
        EXPECT_EQ(even, s->Destination());

    // The strips of the surface's bank show its submix after the next full draw.
    Layout();
    RemoteSelection sel{};
    ASSERT_EQ(1, model_->GetRemoteSelection(0, &sel));
    ASSERT_EQ(SECTION_OUTPUT, sel.Bus);
    for (CChannelStrip* s : outputs) {
        bool inBank = false;
        for (int c : sel.StripChannels)
            inBank = inBank || (c >= s->Channel() && c <= s->Channel() + (s->IsMono() ? 0 : 1));
        EXPECT_EQ(inBank ? 1 : 0, s->RemoteHighlight()) << s->Channel();
    }

    // Unlinked, the surface's Trim leaves the view alone.
    view_->ToggleSubmixLink(0, TRUE);
    Button(MCU_NOTE_SUBMIX_TOGGLE);
    ASSERT_EQ(0, remote_->Submix());
    Poll();
    EXPECT_EQ(0, view_->TrimOn());
}

TEST_F(RemoteLinkTest, ALinkedRemotesSubmixWinsOverTheSavedOne) {
    Start(3);
    Connect();
    const std::vector<CChannelStrip*> outputs = Strips(SECTION_OUTPUT);
    ASSERT_GE(outputs.size(), 3u);
    const int remoteRow = outputs[2]->Channel() + 2, savedRow = outputs[1]->Channel() + 2;
    RemoteSelection sel{};
    ASSERT_EQ(1, model_->GetRemoteSelection(0, &sel));
    sel.Submix = remoteRow;
    ASSERT_EQ(1, model_->SetRemoteSelection(0, &sel, 1));
    EXPECT_EQ(remoteRow, view_->GetLinkedSubmix());
    CXmlSettingsDoc doc;
    doc.SetInt("S", "G", "RoutingDest", savedRow);
    view_->LoadState(&doc, "S", "G");
    EXPECT_EQ(remoteRow, view_->CurrentSubmix());
    // A new view on the device starts on it as well.
    FakeHost host;
    CChannelHandler v(Lookup);
    v.AttachDevice(0, &host, model_.get(), kDeviceName);
    EXPECT_EQ(remoteRow, v.CurrentSubmix());
    // Without the link the saved one counts.
    doc.SetInt("S", "G", "FollowMIDI", 0);
    view_->LoadState(&doc, "S", "G");
    EXPECT_EQ(-1, view_->GetLinkedSubmix());
    EXPECT_EQ(savedRow, view_->CurrentSubmix());
}

}  // namespace
