// A window's view functions on simulated devices: the function cache's selection rules, its
// limit of 15 entries, the window defaults that apply only to the device that wrote them, the
// workspace and device-state sections it writes and reads; and the channel menu every view
// function shares, with its items and what they do to the mix.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/app_globals.h"
#include "app/function_cache.h"
#include "base/preference_globals.h"
#include "simdev/simulation.h"
#include "views/view_function.h"

namespace sv::test {
namespace {

struct Counts {
    int created = 0;
    int invalidated = 0;
    int loads = 0;
    std::string loadedFrom;
};
Counts g_counts;

// A function that remembers one number of view state.
class FakeFunction : public CSonvistaFunction {
public:
    int state = 0;
    void InvalidateAll() override { ++g_counts.invalidated; }
    void LoadState(const CXmlSettingsDoc* store, const char* section, const char* group) override {
        ++g_counts.loads;
        g_counts.loadedFrom = std::string(section) + "/" + group;
        state = store->GetInt(section, group, "State", -1);
    }
    void SaveState(CXmlSettingsDoc* store, const char* section, const char* group) override {
        store->SetInt(section, group, "State", state);
    }
};

std::unique_ptr<CSonvistaFunction> MakeFake(int) {
    ++g_counts.created;
    return std::make_unique<FakeFunction>();
}

class FakeOwner : public sv::FunctionCacheOwner {
public:
    int refits = 0;
    int layoutSection = -1;
    int layoutChannel = -1;
    int FitFrameToContent(int, int, int) override { return 1; }
    void OpenChannelLayout(int section, int channel) override {
        layoutSection = section;
        layoutChannel = channel;
    }
    void RefitToFunction() override { ++refits; }
    void WriteWindowState(CXmlSettingsDoc* store, const char* section) override {
        store->SetInt(section, "Window", "WinPos.left", 11);
        store->SetInt(section, "Window", "ScaleType", 3);
    }
};

std::string DeviceName(int n) {
    char name[kDeviceNameMax] = "";
    g_DeviceManager.GetDeviceName(name, n);
    return name;
}

int DeviceCount() {
    int n = 0;
    char name[kDeviceNameMax];
    while (g_DeviceManager.GetDeviceName(name, n) != 0)
        ++n;
    return n;
}

FakeFunction* Current(const CFunctionCache& cache) {
    return static_cast<FakeFunction*>(cache.GetFunction());
}

// Eight simulated devices of different types, so that 16 (device, type) pairs exist.
void EnsureEightDevices() {
    if (DeviceCount() != 0) return;
    _putenv("SONVISTA_SIMULATE=5,3,27,4,6,10,1,2");
    sv::sim::InstallSimulationFromEnvironment();
    // The simulated drivers were made after the device manager: its models go first.
    std::atexit([] {
        std::destroy_at(&g_DeviceManager);
        std::construct_at(&g_DeviceManager);
    });
    g_DeviceManager.ScanDevices();
}

class FunctionCacheTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureEightDevices(); }
    void SetUp() override {
        ASSERT_GE(DeviceCount(), 8);
        sv::SetViewFunctionFactory(MakeFake);
        g_DefaultsDoc.Clear();
        g_counts = Counts{};
    }
    void TearDown() override {
        sv::SetViewFunctionFactory(nullptr);
        g_DefaultsDoc.Clear();
    }
    FakeOwner owner;
};

TEST_F(FunctionCacheTest, SelectsCreatesOnlyWhatIsNewAndRefusesUnknownDevices) {
    CFunctionCache cache;
    EXPECT_EQ(cache.GetFuncType(), -1);
    ASSERT_EQ(cache.Init(&owner), 1);
    const std::string a = DeviceName(0);
    const std::string b = DeviceName(1);
    char name[kDeviceNameMax] = "";
    EXPECT_EQ(cache.GetCurrent(name), 0);
    EXPECT_EQ(name, a);
    EXPECT_EQ(g_counts.created, 1);
    EXPECT_EQ(owner.refits, 0) << "Init selects quietly";
    ASSERT_NE(cache.GetFunction(), nullptr);
    EXPECT_EQ(cache.GetFunction()->GetClientId(), sv::ClientIdOf(&owner));

    // The current pair again: only a full redraw.
    EXPECT_EQ(cache.Select(a.c_str(), 0, 0), 1);
    EXPECT_EQ(g_counts.created, 1);
    EXPECT_EQ(g_counts.invalidated, 1);
    EXPECT_EQ(owner.refits, 1);
    // No name and the current type: nothing at all.
    EXPECT_EQ(cache.Select(nullptr, 0, 0), 0);
    EXPECT_EQ(owner.refits, 1);
    // No name, the other type: the current device's matrix.
    EXPECT_EQ(cache.Select(nullptr, 1, 1), 1);
    EXPECT_EQ(cache.GetCurrent(name), 1);
    EXPECT_EQ(name, a);
    EXPECT_EQ(g_counts.created, 2);
    // Any type but the matrix is the mixer view, found again rather than made twice.
    EXPECT_EQ(cache.Select(a.c_str(), 7, 1), 1);
    EXPECT_EQ(cache.GetFuncType(), 0);
    EXPECT_EQ(g_counts.created, 2);
    // Another device, then an unknown one: refused, the selection stays.
    EXPECT_EQ(cache.Select(b.c_str(), 0, 1), 1);
    EXPECT_EQ(cache.GetDevice() != nullptr, true);
    EXPECT_EQ(cache.Select("NoSuchDevice9", 0, 1), 0);
    EXPECT_EQ(cache.GetCurrent(name), 0);
    EXPECT_EQ(name, b);
}

TEST_F(FunctionCacheTest, FifteenPairsFillItAndASixteenthIsRefused) {
    CFunctionCache cache;
    ASSERT_EQ(cache.Init(&owner), 1);
    int pairs = 1;
    for (int d = 0; d < 8 && pairs < kFunctionCacheEntries; ++d) {
        for (int type = 0; type <= 1 && pairs < kFunctionCacheEntries; ++type) {
            if (d == 0 && type == 0) continue;
            ASSERT_EQ(cache.Select(DeviceName(d).c_str(), type, 1), 1) << d << " " << type;
            ++pairs;
        }
    }
    // Pair 15 is device 7's mixer view; its matrix is the sixteenth.
    char name[kDeviceNameMax] = "";
    ASSERT_EQ(cache.GetCurrent(name), 0);
    ASSERT_EQ(name, DeviceName(7));
    EXPECT_EQ(cache.Select(DeviceName(7).c_str(), 1, 1), 0);
    EXPECT_EQ(cache.GetCurrent(name), 0);
    EXPECT_EQ(name, DeviceName(7));
    EXPECT_EQ(g_counts.created, kFunctionCacheEntries);
    // Pairs already in it are still selected.
    EXPECT_EQ(cache.Select(DeviceName(0).c_str(), 1, 1), 1);
}

TEST_F(FunctionCacheTest, WindowDefaultsCarryViewStateOnlyToTheirDevice) {
    const std::string a = DeviceName(0);
    const std::string b = DeviceName(1);
    {
        CFunctionCache cache;
        ASSERT_EQ(cache.Init(&owner), 1);
        ASSERT_EQ(cache.Select(b.c_str(), 1, 1), 1);
        Current(cache)->state = 42;
        cache.SaveDefaults();
    }
    EXPECT_EQ(g_DefaultsDoc.GetInt("Default1", "Window", "WinPos.left", 0), 11);
    EXPECT_EQ(g_DefaultsDoc.GetInt("Default1", "Window", "ScaleType", 0), 3);
    char stored[kDeviceNameMax] = "";
    g_DefaultsDoc.GetString("Default1", "Cache1", "DeviceName", stored);
    EXPECT_EQ(stored, b);
    EXPECT_EQ(g_DefaultsDoc.GetInt("Default1", "Cache1", "SubType", -1), 1);

    CFunctionCache next;
    ASSERT_EQ(next.Init(&owner), 1);
    g_counts.loads = 0;
    ASSERT_EQ(next.Select(a.c_str(), 1, 1), 1);
    EXPECT_EQ(g_counts.loads, 0) << "device A's new matrix takes nothing of B's state";
    ASSERT_EQ(next.Select(b.c_str(), 1, 1), 1);
    EXPECT_EQ(g_counts.loads, 1);
    EXPECT_EQ(g_counts.loadedFrom, "Default1/Cache1");
    EXPECT_EQ(Current(next)->state, 42);
}

TEST_F(FunctionCacheTest, AWorkspaceSectionReplacesTheEntries) {
    CFunctionCache cache;
    ASSERT_EQ(cache.Init(&owner), 1);
    for (int d = 1; d < 4; ++d)
        ASSERT_EQ(cache.Select(DeviceName(d).c_str(), 1, 1), 1);
    Current(cache)->state = 7;
    CXmlSettingsDoc store;
    cache.SaveToWorkspace(&store, "Frame0");
    EXPECT_EQ(store.GetInt("Frame0", "CacheHandler", "NumOfDevs", 0), 4);
    EXPECT_EQ(store.GetInt("Frame0", "Window", "FuncType", -1), 1);
    EXPECT_EQ(store.GetInt("Frame0", "Cache3", "State", 0), 7);

    // Two groups: the first names an unknown device and leaves its entry as it was; entries
    // from 2 on go; the selection follows "SelDev".
    CXmlSettingsDoc two;
    two.SetInt("W", "CacheHandler", "NumOfDevs", 2);
    two.SetString("W", "CacheHandler", "SelDev", DeviceName(5).c_str());
    two.SetInt("W", "Window", "FuncType", 1);
    two.SetString("W", "Cache0", "DeviceName", "Unplugged7");
    two.SetString("W", "Cache1", "DeviceName", DeviceName(5).c_str());
    two.SetInt("W", "Cache1", "SubType", 1);
    two.SetInt("W", "Cache1", "State", 99);
    CFunctionCache loaded;
    ASSERT_EQ(loaded.Init(&owner), 1);
    ASSERT_EQ(loaded.Select(DeviceName(2).c_str(), 0, 1), 1);
    ASSERT_EQ(loaded.Select(DeviceName(3).c_str(), 0, 1), 1);
    loaded.Load(0, &two, "W");
    EXPECT_NE(loaded.Entry(0).function.get(), nullptr);
    EXPECT_STREQ(loaded.Entry(0).DeviceName, DeviceName(0).c_str());
    ASSERT_NE(loaded.Entry(1).function.get(), nullptr);
    EXPECT_STREQ(loaded.Entry(1).DeviceName, DeviceName(5).c_str());
    for (int i = 2; i < kFunctionCacheEntries; ++i)
        EXPECT_EQ(loaded.Entry(i).function.get(), nullptr) << i;
    char name[kDeviceNameMax] = "";
    EXPECT_EQ(loaded.GetCurrent(name), 1);
    EXPECT_EQ(name, DeviceName(5));
    EXPECT_EQ(Current(loaded)->state, 99);
}

TEST_F(FunctionCacheTest, ADeviceStateSectionMarksAndRestoresTheCurrentEntry) {
    const std::string a = DeviceName(0);
    CXmlSettingsDoc state;
    {
        CFunctionCache cache;
        ASSERT_EQ(cache.Init(&owner), 1);
        ASSERT_EQ(cache.Select(DeviceName(1).c_str(), 0, 1), 1);
        ASSERT_EQ(cache.Select(a.c_str(), 1, 1), 1);
        Current(cache)->state = 5;
        cache.SaveDeviceEntries(&state, a.c_str(), 4);
    }
    EXPECT_EQ(state.GetInt("Frame4", "Cache0", "DeviceSelected", -1), 0);
    EXPECT_EQ(state.GetInt("Frame4", "Cache1", "DeviceSelected", -1), 1);
    EXPECT_EQ(state.GetInt("Frame4", "Cache1", "State", -1), 5);
    EXPECT_EQ(state.GetInt("Frame4", "Window", "WinPos.left", 0), 11);
    EXPECT_EQ(state.GetInt("Frame4", "CacheHandler", "NumOfDevs", -1), -1);

    // At start-up the marked entry is selected; the other one is only made.
    CFunctionCache restored;
    ASSERT_EQ(restored.Init(&owner), 1);
    ASSERT_EQ(restored.Select(DeviceName(1).c_str(), 0, 1), 1);
    restored.Load(1, &state, "Frame4");
    char name[kDeviceNameMax] = "";
    EXPECT_EQ(restored.GetCurrent(name), 1);
    EXPECT_EQ(name, a);
    EXPECT_EQ(Current(restored)->state, 5);
}

// ---- The channel menu

class ChannelMenuTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureEightDevices(); }
    void SetUp() override { g_DisableInputViews = 0; }
    void TearDown() override { g_DisableInputViews = 0; }

    // The first device of a type, attached to a fresh function.
    std::unique_ptr<CEmptyFunction> Attach(int type) {
        for (int n = 0; n < DeviceCount(); ++n) {
            CDevSettings* device = nullptr;
            g_DeviceManager.FindDevice(DeviceName(n).c_str(), &device);
            if (device == nullptr || device->GetDeviceType() != type) continue;
            device->ResetMix(5, 2, 1);
            auto f = std::make_unique<CEmptyFunction>();
            f->AttachDevice(0, &owner, device, DeviceName(n).c_str());
            return f;
        }
        return nullptr;
    }
    static void Name(CDevSettings* d, int section, int channel, const char* text) {
        const ParamAddress a = MakeParamAddress(KIND_CHANNEL, section, channel, CP_NAME);
        d->SetChannelName(&a, text, CLIENT_ID_NONE);
    }
    static void Set(CDevSettings* d, int section, int channel, int param, float value) {
        const ParamAddress a = MakeParamAddress(KIND_CHANNEL, section, channel, param);
        d->SetParamByAddress(&a, value, CLIENT_ID_NONE, 1);
    }
    static float Get(CDevSettings* d, const ParamAddress& a) {
        float v = 0.0f;
        d->GetParam(&a, &v, CLIENT_ID_NONE);
        return v;
    }
    FakeOwner owner;
};

TEST_F(ChannelMenuTest, InputItemsFollowTheCopySource) {
    std::unique_ptr<CEmptyFunction> f = Attach(5);
    ASSERT_NE(f, nullptr);
    CDevSettings* d = f->Device();
    Name(d, SECTION_INPUT, 0, "Vox");
    Name(d, SECTION_INPUT, 2, "Gtr");
    Set(d, SECTION_INPUT, 0, CP_STEREO, 1.0f);
    Set(d, SECTION_INPUT, 2, CP_STEREO, 0.0f);

    // The right channel of a stereo pair acts on its left one.
    EXPECT_EQ(f->BuildContextMenu(10, 20, 1, SECTION_INPUT), 2);
    EXPECT_STREQ(f->MenuRow(0), "Change Channel Layout");
    EXPECT_STREQ(f->MenuRow(1), "Clear Input Mix Vox");
    EXPECT_STREQ(f->MenuRow(2), "Copy Input Vox");
    EXPECT_EQ(f->MenuRecord().x, 10);
    EXPECT_EQ(f->MenuRecord().type, CTL_TYPE_MENU);
    f->ExecuteContextCommand(2);
    // The source itself: still three items; another input: five.
    EXPECT_EQ(f->BuildContextMenu(0, 0, 0, SECTION_INPUT), 2);
    EXPECT_EQ(f->BuildContextMenu(0, 0, 2, SECTION_INPUT), 4);
    EXPECT_STREQ(f->MenuRow(3), "Paste Input Mix Vox");
    EXPECT_STREQ(f->MenuRow(4), "Paste Input FX Vox");
    // Item 0 opens the layout sheet on the clicked channel.
    f->ExecuteContextCommand(0);
    EXPECT_EQ(owner.layoutSection, SECTION_INPUT);
    EXPECT_EQ(owner.layoutChannel, 2);

    // A send of the source, pasted and then cleared on the other input.
    const ParamAddress send = MakeParamAddress(KIND_CROSSPOINT, SECTION_INPUT, 0, XP_SLIDER, 2);
    const ParamAddress pasted = MakeParamAddress(KIND_CROSSPOINT, SECTION_INPUT, 2, XP_SLIDER, 2);
    d->SetParamByAddress(&send, -12.0f, CLIENT_ID_NONE, 1);
    const float before = Get(d, pasted);
    f->ExecuteContextCommand(3);
    EXPECT_NEAR(Get(d, pasted), -12.0f, 0.01f);
    EXPECT_EQ(f->BuildContextMenu(0, 0, 2, SECTION_INPUT), 4);
    f->ExecuteContextCommand(1);
    EXPECT_NEAR(Get(d, pasted), before, 0.01f) << "Clear Input Mix";
    // Beyond the items offered, and dismissed: nothing.
    EXPECT_EQ(f->BuildContextMenu(0, 0, 2, SECTION_INPUT), 4);
    f->ExecuteContextCommand(5);
    f->ExecuteContextCommand(-1);

    // A talkback input offers only the layout, and is dropped as a copy source.
    Set(d, SECTION_INPUT, 0, CP_STEREO, 0.0f);
    const ParamAddress talk = MakeParamAddress(KIND_GLOBAL, 0, 0, GP_TALK_CHANNEL);
    d->SetParamByAddress(&talk, 0.0f, CLIENT_ID_NONE, 1);
    EXPECT_EQ(f->BuildContextMenu(0, 0, 0, SECTION_INPUT), 0);
    EXPECT_EQ(f->BuildContextMenu(0, 0, 2, SECTION_INPUT), 2);
    d->SetParamByAddress(&talk, -1.0f, CLIENT_ID_NONE, 1);
}

TEST_F(ChannelMenuTest, OutputItemsMirrorCopyAndRespectTheLock) {
    struct Case {
        int type;
        int lastItem;         // with another output copied
        const char* rowFour;  // its text
    };
    const Case cases[] = {
        {5, 5, "Paste FX from Out A"},
        {3, 4, "Mirror of Output Out A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        std::unique_ptr<CEmptyFunction> f = Attach(c.type);
        ASSERT_NE(f, nullptr);
        CDevSettings* d = f->Device();
        Name(d, SECTION_OUTPUT, 0, "Out A");
        Name(d, SECTION_OUTPUT, 2, "Out B");
        Set(d, SECTION_OUTPUT, 0, CP_STEREO, 0.0f);
        Set(d, SECTION_OUTPUT, 2, CP_STEREO, 0.0f);

        EXPECT_EQ(f->BuildContextMenu(0, 0, 0, SECTION_OUTPUT), 2);
        EXPECT_STREQ(f->MenuRow(1), "Clear Submix Out A");
        EXPECT_STREQ(f->MenuRow(2), "Copy/Mirror Output Out A");
        f->ExecuteContextCommand(2);
        EXPECT_EQ(f->BuildContextMenu(0, 0, 2, SECTION_OUTPUT), c.lastItem);
        EXPECT_STREQ(f->MenuRow(3), "Paste Submix from Out A");
        EXPECT_STREQ(f->MenuRow(4), c.rowFour);

        // "Mirror of" (item 5, or item 4 without effects).
        const ParamAddress mirror = MakeParamAddress(KIND_CHANNEL, SECTION_OUTPUT, 2, CP_MIRROR_TO);
        f->ExecuteContextCommand(c.lastItem);
        EXPECT_NEAR(Get(d, mirror), 2.0f, 0.01f);
        // The mirror's second item removes it.
        EXPECT_GE(f->BuildContextMenu(0, 0, 2, SECTION_OUTPUT), 2);
        EXPECT_STREQ(f->MenuRow(2), "Remove Mirror Out A");
        f->ExecuteContextCommand(2);
        EXPECT_NEAR(Get(d, mirror), 0.0f, 0.01f);

        // A submix on output B; "Clear Submix" waits while the interface is locked.
        const ParamAddress send = MakeParamAddress(KIND_CROSSPOINT, SECTION_INPUT, 0, XP_SLIDER, 4);
        d->SetParamByAddress(&send, -6.0f, CLIENT_ID_NONE, 1);
        EXPECT_EQ(f->BuildContextMenu(0, 0, 2, SECTION_OUTPUT), c.lastItem);
        g_DisableInputViews = 1;
        f->ExecuteContextCommand(1);
        EXPECT_NEAR(Get(d, send), -6.0f, 0.01f);
        g_DisableInputViews = 0;
        f->ExecuteContextCommand(1);
        EXPECT_LT(Get(d, send), -60.0f);
    }
}

TEST_F(ChannelMenuTest, TheTitleNamesTheDeviceAndItsRate) {
    std::unique_ptr<CEmptyFunction> f = Attach(5);
    ASSERT_NE(f, nullptr);
    char title[kWindowTitleSize] = "";
    f->GetWindowTitle(title);
    const std::string prefix = "Korvan Sonvista FX: " + std::string(f->DeviceName()) + " - ";
    ASSERT_EQ(std::string(title).rfind(prefix, 0), 0u) << title;
    const std::string rest = title + prefix.size();
    EXPECT_TRUE(rest == "disconnected" || rest == "44.1k" || rest == "48.0k") << title;
}

}  // namespace
}  // namespace sv::test
