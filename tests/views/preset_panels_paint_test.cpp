// The snapshot and layout preset panels drawn through the drawing layer on a memory surface:
// a page of both panels at the three zoom sets (saved as preset_panels_page.bmp), whose paint
// covers the whole panel, and an idle paint that draws nothing; and the control strip at the
// three zoom sets, open and closed (control_strip_page.bmp).

#include <windows.h>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "base/clock.h"
#include "picture.h"
#include "strip_fixture.h"
#include "ui/gfx.h"
#include "views/control_strip.h"
#include "views/layout_preset_panel.h"
#include "views/snapshot_panel.h"

namespace {

using sv::MemorySurface;
using sv::Picture;

constexpr ClientId kClient = 0x5310;
constexpr COLORREF kPageColour = RGB(24, 26, 29);
constexpr COLORREF kMarked = RGB(255, 0, 255);
// Red and blue are both full, so the value is the same whichever of them sits in the low byte; it
// matches the fill colour and the pixel read back alike.
constexpr std::uint32_t kMarkedPixel = 0x00FF00FF;

struct Rect {
    int x0, y0, x1, y1;
};

// Counts over a half-open box, so x1 and y1 lie outside it. The right and bottom edges are clipped
// to the picture, while x0 and y0 are used as they are and must not be negative. The mask drops
// the top byte before the comparison.
int MarkedPixelsIn(const Picture& p, const Rect& r) {
    int n = 0;
    for (int y = r.y0; y < r.y1 && y < p.height; ++y)
        for (int x = r.x0; x < r.x1 && x < p.width; ++x)
            if ((p.pixels[static_cast<size_t>(y) * p.width + x] & 0xFFFFFF) == kMarkedPixel) ++n;
    return n;
}

class PresetPanelsPaintTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_UseD2D = 0;
        sv::GfxFreeBitmapCaches();
    }
    void TearDown() override { sv::GfxFreeBitmapCaches(); }
    // As a member it is constructed before SetUp and destroyed after TearDown, so it spans the
    // whole test body.
    sv::ScopedTickCount clock_{100000};
};

TEST_F(PresetPanelsPaintTest, TestPageOfBothPanelsAtEachZoom) {
    constexpr int kW = 900, kH = 330;
    MemorySurface surface(kW, kH);
    ASSERT_TRUE(surface.Ok());
    const sv::GfxSurface s = sv::GfxSurfaceOf(surface.Dc());
    sv::GfxRegisterDC(surface.Dc(), 0);
    sv::GfxFillRect(s, 0, 0, kW, kH, kPageColour);
    sv::GfxEndPaint(s);

    auto model = strip_test::MakeModel(3);
    ASSERT_NE(nullptr, model);
    model->RegisterClient(kClient, 1);
    // The last argument picks the set of names: 0 for the snapshots, 1 for the layouts.
    model->SetSnapshotName(1, "Verse with a rather long name", CLIENT_ID_NONE, 0);
    model->SetSnapshotName(3, "Chorus", CLIENT_ID_NONE, 0);
    model->SetSnapshotName(0, "Tracking", CLIENT_ID_NONE, 1);
    model->RecallSnapshot(2);  // snapshot 3 lit
    sv::test::FakePlatform platform;

    // The panels outlive the loop because the idle pass at the end paints the same objects again;
    // entry n is the panel of zoom n.
    std::vector<std::unique_ptr<CSnapshotPanel>> snapshots;
    std::vector<std::unique_ptr<CLayoutPresetPanel>> layouts;
    std::vector<Rect> covered;
    int x = 4;
    for (int zoom = 0; zoom < 3; ++zoom) {
        auto sp = std::make_unique<CSnapshotPanel>();
        auto lp = std::make_unique<CLayoutPresetPanel>();
        sp->Bind(kClient, model.get());
        lp->Bind(kClient, model.get());
        sp->SetZoom(zoom);
        lp->SetZoom(zoom);
        sp->Update();
        lp->Refresh();
        // The layout panel shows its "all channels" switch on.
        lp->Controls().SetOn(CLayoutPresetPanel::kShowAll, 1, 0);
        const int y = 4;
        sp->Layout(x, y, kW, y + sp->GetHeight(), 0);
        // Both panels are 92, 124 and 182 wide at the three zooms, so the pairs begin at x = 4,
        // 202 and 464, and the last one ends at 832, inside the 900 of the surface.
        const int lx = x + sp->GetWidth() + 4;
        lp->Layout(lx, y, kW, y + lp->GetHeight(), 0);
        // Marked ground under each panel: its paint must cover all of it.
        sv::GfxFillRect(s, x, y, x + sp->GetWidth(), y + sp->GetHeight(), kMarked);
        sv::GfxFillRect(s, lx, y, lx + lp->GetWidth(), y + lp->GetHeight(), kMarked);
        covered.push_back({x, y, x + sp->GetWidth(), y + sp->GetHeight()});
        covered.push_back({lx, y, lx + lp->GetWidth(), y + lp->GetHeight()});
        // The surface is registered again with the zoom about to be painted, since the page fill
        // used zoom 0 and each pass closes with GfxEndPaint.
        sv::GfxRegisterDC(surface.Dc(), zoom);
        EXPECT_GT(sp->Paint(s, 1, 0), 10);
        EXPECT_GT(lp->Paint(s, 1, 0), 10);
        sv::GfxEndPaint(s);
        x = lx + lp->GetWidth() + 10;
        snapshots.push_back(std::move(sp));
        layouts.push_back(std::move(lp));
    }
    // A collapsed snapshot panel at each zoom along the bottom.
    x = 4;
    for (int zoom = 0; zoom < 3; ++zoom) {
        CSnapshotPanel folded;
        folded.Bind(kClient, model.get());
        folded.SetZoom(zoom);
        // Folding comes before GetHeight is read, so the layout, the marked ground and the covered
        // box take the folded height.
        folded.Controls().SetOn(CSnapshotPanel::kExpand, 0, 0);
        folded.Update();
        // The open panels start at 4 and the tallest is 287 high, so they end at 291 at the
        // latest. The tallest folded one, 29 high, then ends at 325 of 330.
        const int y = 296;
        folded.Layout(x, y, kW, y + folded.GetHeight(), 0);
        sv::GfxFillRect(s, x, y, x + folded.GetWidth(), y + folded.GetHeight(), kMarked);
        covered.push_back({x, y, x + folded.GetWidth(), y + folded.GetHeight()});
        sv::GfxRegisterDC(surface.Dc(), zoom);
        folded.Paint(s, 1, 0);
        sv::GfxEndPaint(s);
        x += folded.GetWidth() + 10;
    }
    const Picture page = surface.Read();
    // The page is saved before the boxes are checked, so a failing run still leaves the picture to
    // look at.
    sv::SaveBmp(page, "preset_panels_page.bmp");
    for (const Rect& r : covered)
        EXPECT_EQ(0, MarkedPixelsIn(page, r)) << r.x0 << "," << r.y0 << "-" << r.x1 << "," << r.y1;

    // Nothing changed since: an idle pass draws nothing.
    for (int zoom = 0; zoom < 3; ++zoom) {
        snapshots[zoom]->Update();
        layouts[zoom]->Refresh();
        sv::GfxRegisterDC(surface.Dc(), zoom);
        // A 0 as the second argument asks for the changed controls alone, while the 1 used above
        // forced a full paint. The result is what tells the two apart.
        EXPECT_EQ(0, snapshots[zoom]->Paint(s, 0, 0)) << zoom;
        EXPECT_EQ(0, layouts[zoom]->Paint(s, 0, 0)) << zoom;
        sv::GfxEndPaint(s);
    }
}

TEST_F(PresetPanelsPaintTest, ControlStripPageAtEachZoom) {
    constexpr int kW = 820, kH = 500;
    MemorySurface surface(kW, kH);
    ASSERT_TRUE(surface.Ok());
    const sv::GfxSurface s = sv::GfxSurfaceOf(surface.Dc());
    sv::GfxRegisterDC(surface.Dc(), 0);
    sv::GfxFillRect(s, 0, 0, kW, kH, kPageColour);
    sv::GfxEndPaint(s);
    auto model = strip_test::MakeModel(3);
    ASSERT_NE(nullptr, model);
    model->RegisterClient(kClient, 1);
    std::vector<Rect> covered;
    int x = 4;
    for (int zoom = 0; zoom < 3; ++zoom) {
        for (int open = 1; open >= 0; --open) {
            CControlStrip strip;
            strip.Bind(kClient, model.get());
            strip.SetZoom(zoom);
            strip.SetDisplayName("Strip Test Device (1)");
            strip.SetOption(CControlStrip::kOptionsOpen, open);
            // Zoom 1 shows the routing group and zoom 2 the names, so the page holds three
            // different sets of options, each open and closed.
            strip.SetOption(CControlStrip::kRoutingGroup, zoom == 1);
            strip.SetOption(CControlStrip::kNames, zoom == 2);
            strip.Refresh();
            strip.Layout(x, 4, kW, 4 + strip.GetHeight(), 0);
            sv::GfxFillRect(s, x, 4, x + strip.GetWidth(), 4 + strip.GetHeight(), kMarked);
            covered.push_back({x, 4, x + strip.GetWidth(), 4 + strip.GetHeight()});
            sv::GfxRegisterDC(surface.Dc(), zoom);
            EXPECT_GT(strip.Paint(s, 1, 0), 10);
            sv::GfxEndPaint(s);
            // The strip lives for one pass of the loop, so its idle check follows at once, on the
            // same object that has just been painted in full.
            strip.Refresh();
            sv::GfxRegisterDC(surface.Dc(), zoom);
            EXPECT_EQ(0, strip.Paint(s, 0, 0)) << zoom;
            sv::GfxEndPaint(s);
            x += strip.GetWidth() + 6;
        }
    }
    const Picture page = surface.Read();
    sv::SaveBmp(page, "control_strip_page.bmp");
    for (const Rect& r : covered)
        EXPECT_EQ(0, MarkedPixelsIn(page, r)) << r.x0 << "," << r.y0 << "-" << r.x1 << "," << r.y1;
}

}  // namespace
