/*
 * Gives each logical skin bitmap its resource name per zoom set and works out its pixel size. The
 * name tables and kSkinBaseSizes are parallel arrays: the row SkinRowOf finds in the size table is
 * also the row of that id in every zoom set. An id that is added, moved or removed must therefore
 * change at the same position in all three name tables and in the size table, with kSkinBitmaps
 * kept equal to the row count.
 */
#include "ui/skin_table.h"

namespace sv {

// Resource names per zoom set. Most 200 % images carry the "2n" suffix; the fonts and the matrix
// fields have a plain "2". Three 200 % images add an alpha channel their smaller sets lack.
const BitmapNameRow g_BitmapNames[kZoomSets][kSkinBitmaps] = {
    {
        {5015, "FontsAlpha.bmp", 1},
        {5014, "FontsOpaque.bmp", 0},
        {5130, "BackChanInPb.bmp", 0},
        {5135, "BackChanOut.bmp", 0},
        {5150, "BackChanTop.bmp", 0},
        {5340, "ButtonsMuteSolo.bmp", 0},
        {5390, "ButtonsMuteSoloOutUnSel.bmp", 0},
        {5350, "ButtonsSidebar.bmp", 0},
        {5380, "ButtonsSidebarOutUnsel.bmp", 0},
        {5560, "LevelMeter.bmp", 0},
        {5570, "LevelMeterOutUnsel.bmp", 0},
        {5451, "FaderWhite.bmp", 0},
        {5453, "FaderWhiteOutUnSel.bmp", 0},
        {5460, "SliderReverb.bmp", 0},
        {6100, "ButtonsFunctSettings.bmp", 0},
        {6000, "BackFunctSet.bmp", 0},
        {6200, "BackFunctEqu.bmp", 0},
        {6800, "BackFunctDyn.bmp", 0},
        {6900, "BackReverb.bmp", 0},
        {6950, "BackEcho.bmp", 0},
        {7000, "BackControlStrip.bmp", 0},
        {7100, "ButtonsControlStripMain.bmp", 0},
        {7110, "ButtonsControlStrip.bmp", 0},
        {7120, "BackPanels.bmp", 0},
        {7300, "ScrollbarHor.bmp", 0},
        {7400, "BusNames.bmp", 0},
        {7500, "BusStripes.bmp", 0},
        {7600, "BackControlRoom.bmp", 0},
        {7610, "ButtonsControlRoom.bmp", 0},
        {8100, "MatrixFields.bmp", 0},
    },
    {
        {5015, "FontsAlpha135.bmp", 1},
        {5014, "FontsOpaque135.bmp", 0},
        {5130, "BackChanInPb135.bmp", 0},
        {5135, "BackChanOut135.bmp", 0},
        {5150, "BackChanTop135.bmp", 0},
        {5340, "ButtonsMuteSolo135.bmp", 0},
        {5390, "ButtonsMuteSoloOutUnSel135.bmp", 0},
        {5350, "ButtonsSidebar135.bmp", 0},
        {5380, "ButtonsSidebarOutUnsel135.bmp", 0},
        {5560, "LevelMeter135.bmp", 0},
        {5570, "LevelMeterOutUnsel135.bmp", 0},
        {5451, "FaderWhite135.bmp", 0},
        {5453, "FaderWhiteOutUnsel135.bmp", 0},
        {5460, "SliderReverb135.bmp", 0},
        {6100, "ButtonsFunctSettings135.bmp", 0},
        {6000, "BackFunctSet135.bmp", 0},
        {6200, "BackFunctEqu135.bmp", 0},
        {6800, "BackFunctDyn135.bmp", 0},
        {6900, "BackReverb135.bmp", 0},
        {6950, "BackEcho135.bmp", 0},
        {7000, "BackControlStrip135.bmp", 0},
        {7100, "ButtonsControlStripMain135.bmp", 0},
        {7110, "ButtonsControlStrip135.bmp", 0},
        {7120, "BackPanels135.bmp", 0},
        {7300, "ScrollbarHor135.bmp", 0},
        {7400, "BusNames135.bmp", 0},
        {7500, "BusStripes135.bmp", 0},
        {7600, "BackControlRoom135.bmp", 0},
        {7610, "ButtonsControlRoom135.bmp", 0},
        {8100, "MatrixFields135.bmp", 0},
    },
    {
        {5015, "FontsAlpha2.bmp", 1},
        {5014, "FontsOpaque2.bmp", 0},
        {5130, "BackChanInPb2n.bmp", 0},
        {5135, "BackChanOut2n.bmp", 0},
        {5150, "BackChanTop2n.bmp", 0},
        {5340, "ButtonsMuteSolo2n.bmp", 0},
        {5390, "ButtonsMuteSoloOutUnSel2n.bmp", 0},
        {5350, "ButtonsSidebar2n.bmp", 0},
        {5380, "ButtonsSidebarOutUnsel2n.bmp", 0},
        {5560, "LevelMeter2n.bmp", 0},
        {5570, "LevelMeterOutUnsel2n.bmp", 0},
        {5451, "FaderWhite2n.bmp", 1},
        {5453, "FaderWhiteOutUnsel2n.bmp", 1},
        {5460, "SliderReverb2n.bmp", 1},
        {6100, "ButtonsFunctSettings2n.bmp", 0},
        {6000, "BackFunctSet2n.bmp", 0},
        {6200, "BackFunctEqu2n.bmp", 0},
        {6800, "BackFunctDyn2n.bmp", 0},
        {6900, "BackReverb2n.bmp", 0},
        {6950, "BackEcho2n.bmp", 0},
        {7000, "BackControlStrip2n.bmp", 0},
        {7100, "ButtonsControlStripMain2n.bmp", 0},
        {7110, "ButtonsControlStrip2n.bmp", 0},
        {7120, "BackPanels2n.bmp", 0},
        {7300, "ScrollbarHor2n.bmp", 1},
        {7400, "BusNames2n.bmp", 0},
        {7500, "BusStripes2n.bmp", 0},
        {7600, "BackControlRoom2n.bmp", 0},
        {7610, "ButtonsControlRoom2n.bmp", 0},
        {8100, "MatrixFields2.bmp", 0},
    },
};

// Searches from the front because the rows are not sorted by id: 5015 stands before 5014, and 6100
// before 6000. The result indexes kSkinBaseSizes and any zoom set of g_BitmapNames alike, but a
// caller has to rule out -1 before using it as an index.
int SkinRowOf(int id) {
    for (int i = 0; i < kSkinBitmaps; ++i) {
        if (kSkinBaseSizes[i].id == id) return i;
    }
    return -1;
}

// Sizes are derived from the 100 % row instead of being stored per zoom set, so a changed base
// size carries through to the larger sets. The exception is the 200 % input strip, whose fixed
// size has to be kept in step by hand: its width of 168 is still twice 84, but its height of 622
// is 34 more than twice 294.
SkinSize SkinBitmapSize(int id, int zoomSet) {
    const int row = SkinRowOf(id);
    // Both arguments are checked before the table is read, as a row of -1 would index in front of
    // it. The empty braces yield the default 0 by 0 size.
    if (row < 0 || zoomSet < 0 || zoomSet >= kZoomSets) return {};
    const SkinBaseSize& base = kSkinBaseSizes[row];
    if (zoomSet == 0) return {base.width, base.height};
    // Multiplying before dividing keeps the precision of the integer arithmetic: 205 by 90 becomes
    // 276 by 121, from 276.75 and 121.5. Dividing the width first would give 2 * 135 = 270.
    if (zoomSet == 1) return {base.width * 135 / 100, base.height * 135 / 100};
    // The 200 % input strip is taller than twice its 100 % image: it carries extra room below.
    if (id == BMP_BACK_CHAN_IN_PB) return {168, 622};
    // Plain doubling, so nothing is rounded: 64 by 174 becomes 128 by 348.
    return {base.width * 2, base.height * 2};
}

}  // namespace sv
