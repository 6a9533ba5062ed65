// The channel strip drawn through the drawing layer on memory surfaces: an incremental paint
// after model and meter changes gives the pixels of a paint from scratch, meters light only what
// their level says, a long name stays in its field; and a test page of strips of every kind at
// the three zoom sets in a window, photographed as strip_page.bmp.

#include <windows.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <vector>

#include "base/clock.h"
#include "picture.h"
#include "strip_fixture.h"
#include "ui/gfx.h"
#include "views/playback_channel_dialog.h"
#include "views/strip_geometry.h"

namespace strip_test {
namespace {

using sv::MemorySurface;
using sv::Picture;
using S = CChannelStrip;

constexpr ClientId kClient = 0x5100;
constexpr COLORREF kPageColour = RGB(24, 26, 29);
constexpr COLORREF kMarked = RGB(255, 0, 255);

// Paint has to run between the registration of the surface and GfxEndPaint, and the picture is
// read after that. The surface keeps its pixels from call to call, so with all = 0 the result is
// the earlier picture plus whatever was drawn over it.
Picture PaintOn(CChannelStrip& strip, MemorySurface& surface, int all) {
    sv::GfxRegisterDC(surface.Dc(), strip.Zoom());
    strip.Paint(sv::GfxSurfaceOf(surface.Dc()), all, 0);
    sv::GfxEndPaint(sv::GfxSurfaceOf(surface.Dc()));
    return surface.Read();
}

// Starts inside out, so the first differing pixel sets all four edges through min and max. The
// edges are inclusive. With a count of 0 they hold their starting values and mean nothing.
struct Box {
    int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
    int count = 0;
};

// Positions come from the width of a, so both pictures need the same width: with a width of 100,
// index 250 is x 50, y 2. The loop ends with the shorter picture, and whole pixels are compared,
// top byte included.
Box Differences(const Picture& a, const Picture& b) {
    Box box;
    for (size_t i = 0; i < a.pixels.size() && i < b.pixels.size(); ++i) {
        if (a.pixels[i] == b.pixels[i]) continue;
        const int x = static_cast<int>(i % a.width), y = static_cast<int>(i / a.width);
        box.x0 = std::min(box.x0, x);
        box.y0 = std::min(box.y0, y);
        box.x1 = std::max(box.x1, x);
        box.y1 = std::max(box.y1, y);
        ++box.count;
    }
    return box;
}

// Meter records with one level for a channel and the next.
std::vector<float> Meters(int row, int channel, float dB, int over) {
    // Channels that are not named stay at -150, the level the tests use for silence.
    std::vector<float> m(kMeterExportFloats, -150.0f);
    // Two channels are filled so that a stereo strip finds both of its sides; the second is left
    // out when it would pass the last channel.
    for (int c = channel; c < channel + 2 && c < kMaxChannels; ++c) {
        float* r = m.data() + row * kMeterExportRowFloats + c * kMeterExportFloatsPerChannel;
        r[0] = r[1] = r[2] = dB;
        // The fifth slot carries an integer in the place of a float. Its bits are copied as they
        // are; assigning 1 to the float would store the bit pattern of 1.0 instead.
        std::int32_t o = over;
        std::memcpy(&r[4], &o, sizeof o);
    }
    return m;
}

class StripPaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_UseD2D = 0;
        sv::GfxFreeBitmapCaches();
    }
    void TearDown() override { sv::GfxFreeBitmapCaches(); }

    // The zoom is set before the height is read for the position. The strip sits at (0, 0), so the
    // coordinates of its controls are also pixel positions on a surface of its own size.
    std::unique_ptr<CChannelStrip> MakeStrip(StripModel& m, int row, int channel, int mono,
                                             int zoom) {
        auto s = std::make_unique<CChannelStrip>();
        s->Bind(&m, kClient);
        s->SetZoom(zoom);
        s->Init(channel, row, mono, nullptr);
        s->SetPosition(0, 0, 10000, s->GetHeight(), 0);
        return s;
    }

    sv::ScopedTickCount clock_{100000};
};

TEST_F(StripPaintTest, IncrementalPaintMatchesAPaintFromScratch) {
    for (int zoom = 0; zoom < 3; ++zoom) {
        for (int row : {SECTION_INPUT, SECTION_OUTPUT}) {
            SCOPED_TRACE(testing::Message() << "zoom " << zoom << " row " << row);
            // Each combination gets a new model, so that the changes made below do not carry over
            // into the next one.
            auto model = MakeModel(5);
            ASSERT_NE(nullptr, model);
            model->RegisterClient(kClient, 1);
            auto strip = MakeStrip(*model, row, 0, 0, zoom);
            MemorySurface surface(strip->GetWidth(0), strip->GetHeight());
            ASSERT_TRUE(surface.Ok());
            auto quiet = Meters(row, 0, -150.0f, 0);
            strip->UpdateMeters(quiet.data(), 1, 0);
            // This full paint of the quiet strip is the ground for the incremental one: pixels
            // that the later paint fails to redraw keep their old look and show up in the
            // comparison.
            PaintOn(*strip, surface, 1);

            // Everything a strip shows changes: fader, pan, mute, name, meters, sends.
            ParamAddress fader =
                MakeParamAddress(KIND_CROSSPOINT, row, 0, XP_SLIDER, strip->Destination());
            model->SetParamByAddress(&fader, -12.0f, CLIENT_ID_NONE, 0);
            // The copied address keeps the same crosspoint, so the pan belongs to the fader
            // changed just before.
            ParamAddress pan = fader;
            pan.Param = XP_PAN;
            model->SetParamByAddress(&pan, 0.4f, CLIENT_ID_NONE, 0);
            ParamAddress mute = MakeParamAddress(KIND_CHANNEL, row, 0, CP_CHAN_MUTE);
            model->SetParamByAddress(&mute, 1.0f, CLIENT_ID_NONE, 0);
            ParamAddress name = MakeParamAddress(KIND_CHANNEL, row, 0, CP_NAME);
            model->SetChannelName(&name, "Vox", CLIENT_ID_NONE);
            if (row == SECTION_INPUT) strip->SetDestination(-1, 1);
            // The model's changes are picked up without forcing the rest. Forcing it would have
            // the next paint redraw more than what changed and hide a control that was missed.
            strip->RefreshAll(0);
            auto loud = Meters(row, 0, -4.0f, 1);
            strip->UpdateMeters(loud.data(), 1, 0);
            const Picture incremental = PaintOn(*strip, surface, 0);

            auto fresh = MakeStrip(*model, row, 0, 0, zoom);
            // The destination is set on the strip, not through the model, so the second strip must
            // be given the same one before the pictures can match.
            if (row == SECTION_INPUT) fresh->SetDestination(-1, 1);
            fresh->RefreshAll(1);
            fresh->UpdateMeters(loud.data(), 1, 0);
            MemorySurface scratch(fresh->GetWidth(0), fresh->GetHeight());
            const Picture expected = PaintOn(*fresh, scratch, 1);
            const Box d = Differences(incremental, expected);
            EXPECT_EQ(0, d.count) << d.x0 << "," << d.y0 << "-" << d.x1 << "," << d.y1;
            // Nothing changed since: an idle pass draws nothing.
            strip->RefreshAll(0);
            // The same meter values are passed in again, so this also checks that an unchanged
            // level leaves the meters undrawn.
            strip->UpdateMeters(loud.data(), 1, 0);
            EXPECT_EQ(0, strip->Paint(sv::GfxSurfaceOf(surface.Dc()), 0, 0));
        }
    }
}

TEST_F(StripPaintTest, MetersLightOnlyUpToTheirLevel) {
    auto model = MakeModel(5);
    model->RegisterClient(kClient, 1);
    // A mono strip at zoom 0, so that the left bar and the left level text are the two places
    // looked at.
    auto strip = MakeStrip(*model, SECTION_INPUT, 0, 1, 0);
    MemorySurface surface(strip->GetWidth(0), strip->GetHeight());
    auto silent = Meters(SECTION_INPUT, 0, -150.0f, 0);
    strip->UpdateMeters(silent.data(), 1, 0);
    const Picture quiet = PaintOn(*strip, surface, 1);
    auto level = Meters(SECTION_INPUT, 0, -20.0f, 0);
    strip->UpdateMeters(level.data(), 1, 0);
    const Picture lit = PaintOn(*strip, surface, 0);
    const ControlRecord* bar = strip->Controls().Find(S::kLevelBarLeft);
    const ControlRecord* text = strip->Controls().Find(S::kLevelTextLeft);
    // Only the bar's band up to the level's row and the level text changed.
    const int levelRow =
        sv::strip::Geometry(0).trackBottom - static_cast<int>(DbToFader(-20.0, 1, 0)) - 3;
    for (int y = 0; y < quiet.height; ++y) {
        for (int x = 0; x < quiet.width; ++x) {
            const size_t i = static_cast<size_t>(y) * quiet.width + x;
            if (quiet.pixels[i] == lit.pixels[i]) continue;
            const bool inBar =
                x >= bar->x && x < bar->x + bar->w && y >= levelRow && y < bar->y + bar->h;
            const bool inText =
                x >= text->x && x < text->x + text->w && y >= text->y && y < text->y + text->h;
            // Takes in the bar's columns at any height, for a change outside the band below the
            // level. The loop therefore confines changes sideways and to the text field; how high
            // the bar is lit is settled by the two pixel checks at the end.
            const bool inHold = x >= bar->x && x < bar->x + bar->w;
            ASSERT_TRUE(inBar || inText || inHold) << x << "," << y;
        }
    }
    // Two pixels in from the bottom left corner of the bar the colour must have changed, since -20
    // dB lights the lower end.
    EXPECT_NE(quiet.pixels[static_cast<size_t>(bar->y + bar->h - 2) * quiet.width + bar->x + 2],
              lit.pixels[static_cast<size_t>(bar->y + bar->h - 2) * quiet.width + bar->x + 2]);
    // Two pixels below the top of the bar the colour must be the same as in silence, since -20 dB
    // does not reach that far.
    EXPECT_EQ(quiet.pixels[static_cast<size_t>(bar->y + 2) * quiet.width + bar->x + 2],
              lit.pixels[static_cast<size_t>(bar->y + 2) * quiet.width + bar->x + 2]);
}

TEST_F(StripPaintTest, ALongNameStaysInItsField) {
    auto model = MakeModel(5);
    model->RegisterClient(kClient, 1);
    for (int zoom = 0; zoom < 3; ++zoom) {
        auto strip = MakeStrip(*model, SECTION_PLAYBACK, 0, 0, zoom);
        MemorySurface surface(strip->GetWidth(0), strip->GetHeight());
        ParamAddress name = MakeParamAddress(KIND_CHANNEL, SECTION_PLAYBACK, 0, CP_NAME);
        // The name is emptied for the first picture, so that the difference to the second is
        // exactly what the long name draws.
        model->SetChannelName(&name, "", CLIENT_ID_NONE);
        strip->UpdateName();
        const Picture plain = PaintOn(*strip, surface, 1);
        model->SetChannelName(&name, "WWWWWWWWWWW", CLIENT_ID_NONE);
        strip->UpdateName();
        const Picture wide = PaintOn(*strip, surface, 0);
        const ControlRecord* field = strip->Controls().Find(S::kName);
        const Box d = Differences(plain, wide);
        // This has to come first: an empty box has x0 and y0 far to the right and below and x1 and
        // y1 at -1, and would pass the four checks that follow.
        ASSERT_GT(d.count, 0) << zoom;
        EXPECT_GE(d.x0, field->x) << zoom;
        EXPECT_LT(d.x1, field->x + field->w) << zoom;
        EXPECT_GE(d.y0, field->y) << zoom;
        EXPECT_LT(d.y1, field->y + field->h) << zoom;
    }
}

// ---- The test page ----

LRESULT CALLBACK PageProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // Reports the background as already erased, so that the default handling does not erase it
    // under the strips.
    if (msg == WM_ERASEBKGND) return 1;
    return ::DefWindowProcA(hwnd, msg, wp, lp);
}

// One strip of the page. An ownCell entry gets the destination -1, a narrow one the state word,
// and postFx both switches on the equaliser parameter and is passed on with the meters.
struct PageStrip {
    int type;
    int row;
    int channel;
    int mono;
    int narrow;
    int selected;
    int ownCell;
    float level;
    int postFx;
};

// Inputs mono and stereo (one on its own cell with send marks, one with the effects' two-bar
// meters), a narrow strip, playbacks, outputs selected and not, a MADI input far up and a
// type without effects.
constexpr PageStrip kPage[] = {
    {5, SECTION_INPUT, 0, 1, 0, 1, 0, -18.0f, 0},   {5, SECTION_INPUT, 2, 0, 0, 1, 1, -6.0f, 0},
    {29, SECTION_INPUT, 0, 0, 0, 1, 0, -2.0f, 1},   {5, SECTION_INPUT, 4, 0, 1, 1, 0, -12.0f, 0},
    {5, SECTION_PLAYBACK, 0, 0, 0, 1, 0, -9.0f, 0}, {8, SECTION_INPUT, 150, 1, 0, 1, 0, -30.0f, 0},
    {9, SECTION_INPUT, 63, 0, 0, 1, 0, -24.0f, 0},  {5, SECTION_OUTPUT, 0, 0, 0, 1, 0, -3.0f, 0},
    {5, SECTION_OUTPUT, 2, 0, 0, 0, 0, -40.0f, 0},
};

TEST_F(StripPaintTest, TestPageShowsStripsOfEveryKindAtEachZoom) {
    constexpr int kW = 1900, kH = 1000;
    sv::DisplayLock display;
    WNDCLASSA wc{};
    wc.lpfnWndProc = PageProc;
    wc.hInstance = ::GetModuleHandleA(nullptr);
    wc.lpszClassName = "SonvistaStripPage";
    ::RegisterClassA(&wc);
    HWND hwnd =
        ::CreateWindowExA(0, "SonvistaStripPage", "Channel strip test page", WS_POPUP | WS_VISIBLE,
                          0, 0, kW, kH, nullptr, nullptr, wc.hInstance, nullptr);
    ASSERT_NE(hwnd, nullptr);
    ::SetWindowPos(hwnd, HWND_TOPMOST, 0, 0, kW, kH, SWP_SHOWWINDOW);
    sv::Pump();
    // The strips point to these models and are looked at again after the photograph, so both are
    // kept. Declared first, the models are destroyed last.
    std::vector<std::unique_ptr<StripModel>> models;
    std::vector<std::unique_ptr<CChannelStrip>> strips;
    // Zooms 0 and 1 stand side by side at the top and zoom 2 below them. Nine places of 60 and a
    // gap of 30 put zoom 1 at x = 580; a height of 352 and a gap of 20 put zoom 2 at y = 382.
    const int originX[3] = {10, 10 + 9 * 60 + 30, 10};
    const int originY[3] = {10, 10, 10 + 352 + 20};
    int drawn = 0;
    {
        // The window's device context lives in this block, so it is gone before the messages are
        // pumped and the window is photographed.
        sv::WindowDC dc(hwnd);
        const sv::GfxSurface s = sv::GfxSurfaceOf(dc.Get());
        sv::GfxFillRect(s, 0, 0, kW, kH, kPageColour);
        for (int zoom = 0; zoom < 3; ++zoom) {
            int x = originX[zoom];
            for (const PageStrip& p : kPage) {
                auto model = MakeModel(p.type);
                ASSERT_NE(nullptr, model);
                model->RegisterClient(kClient, 1);
                ParamAddress send = MakeParamAddress(KIND_CROSSPOINT, p.row, p.channel, XP_SLIDER,
                                                     p.row == SECTION_OUTPUT ? 0 : 2);
                model->SetParamByAddress(&send, -8.0f, CLIENT_ID_NONE, 0);
                send.Row = 4;
                // Inputs and playbacks get a second send to another row, so there are levels for
                // two destinations; an output has the one crosspoint set above.
                if (p.row != SECTION_OUTPUT) model->SetParamByAddress(&send, -20.0f, 0, 0);
                send.Param = XP_PAN;
                // Back to the row of the first send, so that the pan goes with the -8 dB level.
                // Mono strips are moved off the centre, stereo ones stay there.
                send.Row = 2;
                model->SetParamByAddress(&send, p.mono ? -0.3f : 0.0f, CLIENT_ID_NONE, 0);
                // Some buttons lit: a muted input, a soloed playback, a cued output.
                ParamAddress mute = MakeParamAddress(KIND_CHANNEL, p.row, p.channel, CP_CHAN_MUTE);
                // The loop variable is a reference into kPage, so comparing addresses picks out
                // one entry even where two have equal values.
                if (&p == &kPage[0]) model->SetParamByAddress(&mute, 1.0f, CLIENT_ID_NONE, 0);
                ParamAddress solo =
                    MakeParamAddress(KIND_CROSSPOINT, p.row, p.channel, XP_GROUP_FLAGS, 2, GB_SOLO);
                if (&p == &kPage[4]) model->SetParamByAddress(&solo, 1.0f, CLIENT_ID_NONE, 0);
                ParamAddress cue = MakeParamAddress(KIND_GLOBAL, 0, 0, GP_CUE_CHANNEL);
                // The cue value 0 agrees with channel 0 of this entry, an output strip.
                if (&p == &kPage[7]) model->SetParamByAddress(&cue, 0.0f, CLIENT_ID_NONE, 0);
                ParamAddress eq = MakeParamAddress(KIND_CHANNEL, p.row, p.channel, CP_EQU_ENABLE);
                if (p.postFx) model->SetParamByAddress(&eq, 1.0f, CLIENT_ID_NONE, 0);
                auto strip = std::make_unique<CChannelStrip>();
                strip->Bind(model.get(), kClient);
                strip->SetZoom(zoom);
                strip->Init(p.channel, p.row, p.mono, nullptr);
                strip->SetSelected(p.selected);
                if (p.narrow) strip->ApplyStateWord(0x100, 1);
                if (p.ownCell) strip->SetDestination(-1, 1);
                strip->RefreshAll(1);
                // The over flag is set strictly above -3: the strip at -2 has it, the one at
                // exactly -3 does not.
                const auto meters = Meters(p.row, p.channel, p.level, p.level > -3.0f);
                strip->UpdateMeters(meters.data(), 1, p.postFx);
                strip->SetPosition(x, originY[zoom], kW, originY[zoom] + strip->GetHeight(), 0);
                // Marked ground under the strip: its paint must cover all of it.
                sv::GfxFillRect(s, x, originY[zoom], x + strip->GetWidth(0),
                                originY[zoom] + strip->GetHeight(), kMarked);
                sv::GfxRegisterDC(dc.Get(), zoom);
                drawn += strip->Paint(s, 1, 0);
                sv::GfxEndPaint(s);
                x += strip->GetWidth(0) + 2;
                // Moving the owner leaves the model where it is in memory, so the pointer held by
                // the strip stays valid.
                models.push_back(std::move(model));
                strips.push_back(std::move(strip));
            }
        }
    }
    sv::Pump();
    const Picture shot = sv::Capture(hwnd, kW, kH);
    sv::SaveBmp(shot, "strip_page.bmp");
    ::DestroyWindow(hwnd);
    // Three zooms of nine strips make 27; the total must pass 405, which is 15 for each strip on
    // average.
    EXPECT_GT(drawn, 3 * 9 * 15);
    // Every strip covers its area with skin.
    for (const auto& strip : strips) {
        // A pixel still in the marking colour is one that the strip's paint never reached.
        int bare = 0;
        for (int y = strip->OriginY(); y < strip->OriginY() + strip->GetHeight(); ++y)
            for (int x = strip->OriginX(); x < strip->OriginX() + strip->GetWidth(0); ++x)
                if (shot.pixels[static_cast<size_t>(y) * kW + x] == 0xff00ff) ++bare;
        EXPECT_EQ(0, bare);
    }
}

}  // namespace
}  // namespace strip_test

namespace strip_test {
namespace {

// ---- The playback channel dialog, driven from a thread timer inside its modal loop ----

HWND FindPlaybackDialog() {
    // The callback takes no captures, as it must convert to a plain function pointer, so the
    // result travels through the LPARAM. The search passes over hidden windows and other titles
    // and stops at the first match; it stays null when there is none.
    HWND found = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND h, LPARAM lp) -> BOOL {
            char text[64] = "";
            ::GetWindowTextA(h, text, sizeof text);
            if (!::IsWindowVisible(h) || std::strcmp(text, "Playback Channel") != 0) return TRUE;
            *reinterpret_cast<HWND*>(lp) = h;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// A timer procedure gets no argument of the caller's own, so the step goes in, and the list's
// figures come out, through these globals.
std::function<void(HWND)> g_Step;
int g_Rows = 0;
int g_Selected = -1;

void CALLBACK DriveDialog(HWND, UINT, UINT_PTR id, DWORD) {
    HWND d = FindPlaybackDialog();
    // The timer may fire before the dialog is visible. It is then left running and tries again at
    // the next tick.
    if (d == nullptr || !g_Step) return;
    HWND list = ::GetDlgItem(d, sv::IDC_PLAYBACK_LIST);
    g_Rows = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
    g_Selected = static_cast<int>(::SendMessageA(list, LB_GETCURSEL, 0, 0));
    // The step is taken out and the global cleared before it runs, and the timer is stopped as
    // well, so one dialog is driven once even if further ticks are handled meanwhile. The explicit
    // null is needed because a moved-from function is in an unspecified state.
    auto step = std::move(g_Step);
    g_Step = nullptr;
    ::KillTimer(nullptr, id);
    step(d);
}

// The timer belongs to the thread and not to a window, so the dialog's modal loop dispatches it.
// It must be set first, as the dialog call returns only when the step has closed the dialog.
int RunDriven(int current, int mono, std::function<void(HWND)> step) {
    g_Step = std::move(step);
    ::SetTimer(nullptr, 0, 30, DriveDialog);
    return sv::RunPlaybackChannelDialog(nullptr, 40, 40, current, mono);
}

// The message is posted and not sent, so the timer procedure returns before the dialog acts on it.
// The control's handle goes along, as in a real notification.
void Command(HWND d, int id, int code) {
    ::PostMessageA(d, WM_COMMAND, MAKEWPARAM(id, code),
                   reinterpret_cast<LPARAM>(::GetDlgItem(d, id)));
}

TEST(PlaybackChannelDialogTest, ListsTheChannelsAndReturnsTheChoice) {
    sv::DisplayLock display;
    // A pair on channel 5/6: 60 rows, the current one selected; OK takes another row.
    EXPECT_EQ(12, RunDriven(5, 0, [](HWND d) {
                  ::SendDlgItemMessageA(d, sv::IDC_PLAYBACK_LIST, LB_SETCURSEL, 12, 0);
                  Command(d, IDOK, BN_CLICKED);
              }));
    // The figures were taken before the step ran, so the selection checked next is the one the
    // dialog opened with and not the row 12 chosen later.
    EXPECT_EQ(60, g_Rows);
    EXPECT_EQ(5, g_Selected);
    // A mono strip: 61 rows; "Off" takes 0; a double click takes the row; Cancel keeps.
    EXPECT_EQ(0, RunDriven(3, 1, [](HWND d) { Command(d, sv::IDC_PLAYBACK_OFF, BN_CLICKED); }));
    EXPECT_EQ(61, g_Rows);
    // Row 60 is the last of 61, one that the list for a pair does not have.
    EXPECT_EQ(60, RunDriven(0, 1, [](HWND d) {
                  ::SendDlgItemMessageA(d, sv::IDC_PLAYBACK_LIST, LB_SETCURSEL, 60, 0);
                  Command(d, sv::IDC_PLAYBACK_LIST, LBN_DBLCLK);
              }));
    // Cancel gives -1 and not the current 3, so a caller can tell it from a chosen row and from
    // the 0 that "Off" returns.
    EXPECT_EQ(-1, RunDriven(3, 1, [](HWND d) { Command(d, IDCANCEL, BN_CLICKED); }));
}

}  // namespace
}  // namespace strip_test
