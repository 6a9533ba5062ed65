/*
 * Turns a zoom index into the table of control records that a control list is initialised with.
 * Build adds the two backgrounds, then Strip and Effect append their controls through one shared
 * lambda that numbers and stores each record. Button, Text and Meter prepare partly filled records
 * with a source cell and a size, and the callers set type, range, value and position before adding
 * them. Positions are written for 100 % and scaled by S, while bitmap sizes are asked from the
 * skin at the given zoom. Records point straight at the constant tables below, which have to
 * outlive every list built from them.
 */
#pragma once
// A test panel with every control type, drawn from the real skin at a zoom set: a reverb-style
// effect panel beside a channel strip. The window test photographs it at the three zoom sets;
// the pixel tests paint it incrementally and from scratch and compare.

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "ui/control_list.h"
#include "ui/skin_table.h"

namespace sv::test {

// The fixed-width font holds the characters up to 'o' at 100 %: displays show capitals.
inline const char kRoutingRows[4][kTextRowChars] = {"MAIN OUT", "PHONES 1", "PHONES 2", "PHONES B"};
// Ordered from the left end of the lamp row to the right. The record that uses them has max 4, the
// index of the last row, so both change together.
inline const char kScaleRows[5][kTextRowChars] = {"-48", "-36", "-24", "-12", "0"};
inline const char kLabelRows[2][kTextRowChars] = {"HI", "LO"};
inline const char kModeRows[3][kTextRowChars] = {"HALL", "ROOM", "PLATE"};
inline const char kPanelName[] = "Analog 1/2";
inline const char kReverbName[] = "REVERB";
// Ids of the radio buttons, kept in signed chars and so at most 127. They lie above the automatic
// ids: the page has 58 records, whose indexes end at 57.
inline const signed char kRadioMembers[3] = {120, 121, 122};
inline const NestedMenuRow kNestedRows[2] = {{"Main Out", 0, 0, nullptr},
                                             {"Phones", 3, 1, &kModeRows[0][0]}};

// Holds nothing but the zoom and its factor, so Build gives the same table each time and a test
// may create a second builder just to ask for the page size.
class PageBuilder {
public:
    // zoom must be 0, 1 or 2: it also indexes the font height and pitch tables.
    explicit PageBuilder(int zoom) : z_(zoom), s_(zoom == 0 ? 1.0 : zoom == 1 ? 1.35 : 2.0) {}

    // Rounds to the nearest pixel, so the sets are not exact multiples of each other: S(6) is 6, 8
    // (from 8.1) and 12.
    int S(double v) const { return static_cast<int>(std::lround(v * s_)); }
    int FontH() const { return kFontHeights[z_]; }
    // The 500 is the same left edge of the channel strip that Build uses; the page ends where the
    // strip's bitmap ends.
    int Width() const { return S(500) + SkinBitmapSize(BMP_BACK_CHAN_IN_PB, z_).width; }
    int Height() const { return SkinBitmapSize(BMP_BACK_CHAN_IN_PB, z_).height; }

    std::vector<ControlRecord> Build() const {
        std::vector<ControlRecord> t;
        auto add = [&](ControlRecord r) {
            // A negative id means "not chosen": the record gets its index in the table. Records
            // with an id of their own still take up an index, so the numbers after them skip
            // ahead.
            if (r.id < 0) r.id = static_cast<int>(t.size());
            // Scale glyphs are 6-pixel cells at every zoom; the 200 % font has 12-pixel cells.
            if (z_ == 2 && (r.type == 22 || r.type == 23 || r.type == 35))
                r.flags |= CTL_FLAG_HIDDEN;
            t.push_back(r);
            // The pointer lasts only until the next add, because push_back may move the whole
            // vector. Callers finish their changes through it before adding anything else.
            return &t.back();
        };
        const SkinSize back = SkinBitmapSize(BMP_BACK_REVERB, z_);
        const SkinSize strip = SkinBitmapSize(BMP_BACK_CHAN_IN_PB, z_);
        // The backgrounds go in first so that the controls added later are painted on top of them.
        add({.type = 100, .bitmap = BMP_BACK_REVERB, .w = back.width, .h = back.height});
        add({.type = 100,
             .bitmap = BMP_BACK_CHAN_IN_PB,
             .x = S(500),
             .w = strip.width,
             .h = strip.height});
        Strip(add, S(500));
        Effect(add);
        return t;
    }

private:
    // A button cell of a button strip: column k, pair r (lit row 2r, unlit row 2r + 1).
    ControlRecord Button(int bitmap, double cellW, double cellH, int k, int r) const {
        // The nominal cell size only serves to count the cells; the real size is the bitmap's
        // divided by that count. A bitmap 176 wide with 26-pixel cells at 1.35 gives 176 / 35.1 =
        // 5.01, so 5 columns of 35.2 pixels, and column 3 starts at 106 rather than at 3 * 35 =
        // 105.
        const SkinSize size = SkinBitmapSize(bitmap, z_);
        const int cols = std::max(1, static_cast<int>(std::lround(size.width / (cellW * s_))));
        const int rows = std::max(1, static_cast<int>(std::lround(size.height / (cellH * s_))));
        const double cw = double(size.width) / cols, ch = double(size.height) / rows;
        ControlRecord b{.type = 3, .bitmap = bitmap, .max = 1};
        b.srcX = static_cast<int>(std::lround(k * cw));
        b.srcY = static_cast<int>(std::lround(2 * r * ch));
        // Cut down, not rounded, so that a cell never reaches past the rounded start of the next
        // column.
        b.w = static_cast<int>(cw);
        b.h = static_cast<int>(std::lround(ch));
        return b;
    }

    // The row picks the colour of the text: the opaque font bitmap repeats the font once per
    // colour, one pitch apart. The height is one line of text; a caller whose control is taller,
    // such as the meter scale, overwrites h.
    ControlRecord Text(int type, int x, int y, int w, int row, double value) const {
        ControlRecord r{.type = type, .bitmap = BMP_FONTS_OPAQUE, .value = value};
        r.srcY = row * kOpaqueFontPitch[z_];
        r.x = x;
        r.y = y;
        r.w = w;
        r.h = FontH();
        return r;
    }

    ControlRecord Meter(int type, int x, int y, int h, int col, double value, double step) const {
        ControlRecord m{.type = type, .bitmap = BMP_LEVEL_METER, .value = value, .max = 127};
        const int column = std::max(3, S(6));
        // Each meter colour takes two columns of the bitmap, the lit image and then the unlit one.
        // At 100 % colour 1 therefore starts at 1 * 2 * 6 = 12 and its unlit image at 18.
        m.srcX = col * 2 * column;
        m.x = x;
        m.y = y;
        m.w = column;
        m.h = h;
        m.step = step;
        m.lastDrawn = -1;
        return m;
    }

    // x0 is the strip's left edge, already in scaled pixels, so it is added outside S. Add is a
    // template parameter because the lambda's type has no name.
    template <typename Add>
    void Strip(Add& add, int x0) const {
        const int fh = FontH();
        ControlRecord* name =
            add({.type = 7,
                 .bitmap = BMP_FONTS_ALPHA,
                 .max = 11,
                 .flags = CTL_FLAG_PROPORTIONAL | CTL_FLAG_CENTRED | CTL_FLAG_TEXT_TRANSPARENT,
                 .textList = kPanelName});
        name->x = x0 + S(4);
        name->y = S(6);
        name->w = S(76);
        name->h = fh;
        const char* const names[3] = {"Mute", "Solo", "Cue"};
        for (int k = 0; k < 3; ++k) {
            ControlRecord b = Button(BMP_BUTTONS_MUTE_SOLO, 26, 16, k, 0);
            b.type = k == 2 ? 51 : 43;
            b.value = k == 0 ? 1 : 0;
            // Spaced by the real cell width plus one pixel, not by a scaled constant, so the
            // buttons cannot overlap at any zoom. With 26-pixel cells they start 4, 31 and 58
            // pixels from x0.
            b.x = x0 + S(4) + k * (b.w + 1);
            b.y = S(28);
            std::snprintf(b.name, sizeof b.name, "%s", names[k]);
            add(b);
        }
        const int trackTop = S(62), trackH = SkinBitmapSize(BMP_FADER_WHITE, z_).height;
        ControlRecord fader{.type = 30, .bitmap = BMP_FADER_WHITE, .value = 80, .max = 115};
        fader.x = x0 + S(6);
        fader.y = trackTop;
        // Half the bitmap's width, since the track and the knob stand side by side in it.
        fader.w = SkinBitmapSize(BMP_FADER_WHITE, z_).width / 2;
        fader.h = trackH;
        // The height of the knob: 23, 31 and 46 pixels at the three zooms.
        fader.aux = S(23);
        add(fader);
        for (int side = 0; side < 2; ++side) {
            // Repeats the column width that Meter computes, plus a gap of S(2). The two
            // expressions must stay equal or the right meter drifts towards the left one.
            const int x = x0 + S(32) + side * (std::max(3, S(6)) + S(2));
            ControlRecord led = Meter(37, x, trackTop - S(8), S(6), side, side, 1);
            led.max = 1;
            // The lit and unlit images lie beside each other in the meter bitmap, not one below
            // the other as in the button strips.
            led.flags = CTL_FLAG_IMAGES_SIDEWAYS;
            add(led);
            // The bar and its hold mark share rectangle, colour, range and step, because the mark
            // redraws pieces of the bar when it moves. The marks (110 and 101) stand above the
            // bars (96 and 84).
            add(Meter(10, x, trackTop, trackH, side, side ? 84 : 96, 3));
            add(Meter(11, x, trackTop, trackH, side, side ? 101 : 110, 3));
        }
        ControlRecord scale = Text(22, x0 + S(48), trackTop, S(30), FONT_OPAQUE_DISPLAY_GREY, 0);
        scale.min = -60;
        scale.max = 0;
        // From 0 down to -60 in steps of 12 gives six numbers, spread over the height of the
        // meters beside them.
        scale.step = 12;
        scale.h = trackH;
        add(scale);
        const int below = trackTop + trackH + S(6);
        ControlRecord gain = Text(49, x0 + S(4), below, S(42), FONT_OPAQUE_DISPLAY_AMBER, -12.5);
        gain.min = -65;
        gain.max = 6;
        gain.step = 0.1;
        gain.decimals = 1;
        add(gain);
        ControlRecord level = Text(34, x0 + S(48), below, S(32), FONT_OPAQUE_DISPLAY_GREEN, -3.4);
        add(level);
        ControlRecord menu =
            Text(45, x0 + S(4), below + fh + S(4), S(76), FONT_OPAQUE_PANEL_WHITE, 0);
        // The last index of kRoutingRows, not the number of rows. It bounds the rows that a value
        // can select, so it must not exceed the table.
        menu.max = 3;
        menu.flags = CTL_FLAG_CENTRED;
        menu.textList = kRoutingRows;
        add(menu);
        const SkinSize slider = SkinBitmapSize(BMP_SLIDER_REVERB, z_);
        ControlRecord send{.type = 52, .bitmap = BMP_SLIDER_REVERB, .value = 24, .max = 38};
        send.x = x0 + S(4);
        // The menu ends at below + 2 * fh + S(4), which leaves S(6) free above the slider.
        send.y = below + 2 * fh + S(10);
        send.w = S(76);
        send.h = slider.height / 2;
        send.aux = S(14);
        // A small number in place of an address: for this type textList selects a colour and must
        // not be read as text.
        send.textList = reinterpret_cast<const void*>(std::intptr_t{1});  // amber knob
        add(send);
    }

    template <typename Add>
    void Effect(Add& add) const {
        const int fh = FontH();
        ControlRecord* title =
            add({.type = 6,
                 .bitmap = BMP_FONTS_ALPHA,
                 .flags = CTL_FLAG_PROPORTIONAL | CTL_FLAG_TEXT_TRANSPARENT | CTL_FLAG_LEFT,
                 .textList = kReverbName});
        title->srcY = FONT_ALPHA_AMBER * kAlphaFontPitch[z_];
        title->x = S(8);
        title->y = S(6);
        title->w = S(120);
        title->h = fh;
        // Knobs over their value texts.
        const struct {
            int type;
            double value, min, max, step;
            int decimals;
            const char* unit;
        } knobs[3] = {{31, 2.4, 0.1, 5, 0.1, 1, "S"},
                      {48, 3500, 20, 20000, 1, 0, "HZ"},
                      {31, -6, -24, 0, 0.5, 1, "dB"}};
        for (int i = 0; i < 3; ++i) {
            // The knob's cap: an unlit control-room button.
            ControlRecord k = Button(BMP_BUTTONS_CONTROL_ROOM, 34, 27, 4, 0);
            k.type = knobs[i].type;
            k.value = knobs[i].value;
            k.min = knobs[i].min;
            k.max = knobs[i].max;
            k.step = knobs[i].step;
            // Moves to the unlit row, one full cell down. This must come before h is shortened
            // below, or the source would start one pixel too high.
            k.srcY += k.h;
            k.w -= 2;
            k.h -= 1;
            k.x = S(24 + 70 * i);
            k.y = S(34);
            // Red is in the lowest byte, as in a COLORREF: red FF, green B4, blue 3C.
            k.aux = 0x3CB4FF;  // amber pointer
            add(k);
            // The middle knob is logarithmic, so it gets the frequency text: 3500 reads 3.5k HZ,
            // and its pointer stands at about 75 % of the sweep, where a linear one would be at 17
            // %.
            ControlRecord v = Text(i == 1 ? 47 : 1, S(6 + 70 * i), S(70), S(66),
                                   FONT_OPAQUE_DISPLAY_AMBER, knobs[i].value);
            v.min = knobs[i].min;
            v.max = knobs[i].max;
            v.step = knobs[i].step;
            v.decimals = knobs[i].decimals;
            std::snprintf(v.unit, sizeof v.unit, "%s", knobs[i].unit);
            v.flags = CTL_FLAG_CENTRED;
            add(v);
        }
        ControlRecord ring{.type = 55, .bitmap = BMP_MATRIX_FIELDS, .value = 0.6, .max = 1};
        ring.srcY = S(13);
        ring.x = S(236);
        ring.y = S(34);
        ring.w = S(30);
        ring.h = S(30);
        add(ring);
        ControlRecord fixed = Text(2, S(216), S(70), S(64), FONT_OPAQUE_DISPLAY_WHITE, 48);
        std::snprintf(fixed.unit, sizeof fixed.unit, "KHZ");
        fixed.flags = CTL_FLAG_CENTRED;
        add(fixed);
        ControlRecord mode = Text(4, S(290), S(34), S(60), FONT_OPAQUE_PANEL_WHITE, 1);
        mode.max = 2;
        mode.step = 1;
        mode.textList = kModeRows;
        mode.flags = CTL_FLAG_CENTRED;
        add(mode);
        // add took a copy, so mode.id is still negative here and the second selector gets a number
        // of its own. The other records copied further down rely on the same.
        ControlRecord wrap = mode;
        wrap.type = 5;
        wrap.y = S(52);
        wrap.value = 2;
        add(wrap);

        // Buttons of every kind, one row.
        const int by = S(96);
        ControlRecord b3 = Button(BMP_BUTTONS_FUNCT_SETTINGS, 38, 18, 0, 0);
        b3.value = 1;
        b3.x = S(20);
        b3.y = by;
        add(b3);
        ControlRecord b42 = Button(BMP_BUTTONS_FUNCT_SETTINGS, 38, 18, 1, 0);
        b42.type = 42;
        b42.x = S(64);
        b42.y = by;
        add(b42);
        ControlRecord b51 = Button(BMP_BUTTONS_FUNCT_SETTINGS, 38, 18, 2, 0);
        b51.type = 51;
        b51.value = 1;
        b51.x = S(108);
        b51.y = by;
        add(b51);
        ControlRecord cycle = Button(BMP_BUTTONS_CONTROL_STRIP, 34, 20, 3, 0);
        cycle.type = 53;
        // The value is the number of cell rows below srcY, so this shows the third image; max 3
        // needs four rows in the bitmap.
        cycle.value = 2;
        cycle.max = 3;
        cycle.x = S(152);
        cycle.y = by;
        add(cycle);
        ControlRecord image = Button(BMP_BUTTONS_CONTROL_STRIP, 34, 20, 4, 0);
        image.type = 36;
        image.x = S(196);
        image.y = by;
        add(image);
        // A radio group of three buttons.
        for (int i = 0; i < 3; ++i) {
            ControlRecord m = Button(BMP_BUTTONS_CONTROL_ROOM, 34, 27, i, 0);
            m.type = 3;
            m.value = i == 1;
            m.x = S(250 + 40 * i);
            m.y = by;
            m.id = kRadioMembers[i];
            add(m);
        }
        // Here textList points to the ids of the member buttons, and the value is the index of the
        // lit one. It has to agree with the loop above, which lights button 1.
        ControlRecord group{.type = 41, .value = 1, .max = 2, .textList = kRadioMembers};
        add(group);
        add({.type = 50, .value = -1, .max = 1, .textList = kNestedRows});

        // Meters of every kind.
        const int my = S(132), mh = S(110);
        // Meter gives the full column width; these two are narrowed to 2 pixels at every zoom,
        // through the pointer that add has just returned.
        add(Meter(12, S(20), my, mh, 0, 90, 3))->w = 2;
        add(Meter(13, S(26), my, mh, 0, 60, 3))->w = 2;
        ControlRecord gr = Meter(14, S(34), my, mh, 1, 70, 3);
        gr.def = mh;
        add(gr);
        add(Meter(15, S(46), my, mh, 2, 80, 3));
        ControlRecord reserve = Meter(16, S(58), my, mh, 0, -10, 3);
        reserve.min = -60;
        reserve.max = 0;
        add(reserve);
        // Laid over the meter just added, with the same rectangle, range and step; only the type
        // and value differ.
        reserve.type = 17;
        reserve.value = -4;
        add(reserve);
        ControlRecord compressed = Meter(32, S(70), my, mh, 1, -25, 3);
        compressed.min = -60;
        compressed.max = 0;
        add(compressed);
        compressed.type = 33;
        compressed.value = -12;
        add(compressed);
        ControlRecord labels = Text(35, S(82), my, S(24), FONT_OPAQUE_DISPLAY_GREY, 0);
        labels.max = 1;
        labels.textList = kLabelRows;
        add(labels);
        ControlRecord fk{.type = 46, .bitmap = BMP_FADER_WHITE, .value = 30, .max = 115};
        fk.x = S(120);
        fk.y = my;
        fk.w = SkinBitmapSize(BMP_FADER_WHITE, z_).width / 2;
        fk.h = SkinBitmapSize(BMP_FADER_WHITE, z_).height;
        fk.aux = S(23);
        fk.textList = reinterpret_cast<const void*>(std::intptr_t{2});  // red cap
        add(fk);

        // Horizontal meters from a row of lamps.
        ControlRecord lamps = Button(BMP_BUTTONS_MUTE_SOLO, 26, 16, 0, 0);
        const int lx = S(160), lw = SkinBitmapSize(BMP_BUTTONS_MUTE_SOLO, z_).width;
        ControlRecord bar{.type = 20, .bitmap = BMP_BUTTONS_MUTE_SOLO, .value = 70, .max = 127};
        bar.x = lx;
        bar.y = my;
        bar.w = lw;
        bar.h = lamps.h;
        // One step is one lamp, so the bar grows by whole lamps.
        bar.step = lamps.w;
        add(bar);
        ControlRecord dot = bar;
        dot.type = 21;
        dot.y = my + lamps.h + S(6);
        dot.min = -80;
        dot.max = 0;
        dot.value = -12;
        add(dot);
        ControlRecord position = bar;
        position.type = 24;
        position.y = my + 2 * (lamps.h + S(6));
        position.value = 40;
        add(position);
        ControlRecord row =
            Text(23, lx, my + 3 * (lamps.h + S(6)), lw, FONT_OPAQUE_DISPLAY_GREY, 0);
        row.max = 4;
        row.textList = kScaleRows;
        add(row);

        // A list of name plates and the scroll bars.
        const SkinSize plates = SkinBitmapSize(BMP_BUS_NAMES, z_);
        // The strip scrolls up by a row per value: the list starts half way down the plates.
        ControlRecord list{.type = 38, .bitmap = BMP_BUS_NAMES, .value = 1, .max = 2};
        list.srcY = plates.height / 2;
        list.x = S(160);
        list.y = S(222);
        list.w = plates.width;
        list.h = plates.height / 3;
        // Divided as a double so the fraction survives: plates 100 high give 16.67 per row, not
        // 16. The window of a third of the height shows two such rows.
        list.step = plates.height / 6.0;
        add(list);
        ControlRecord view = list;
        view.type = 39;
        view.y = S(222) + list.h + S(4);
        view.value = 0;
        add(view);
        ControlRecord sh{
            .type = 44, .bitmap = BMP_SCROLLBAR_HOR, .value = 30, .max = 100, .step = 10};
        sh.x = S(20);
        sh.y = S(254);
        sh.w = S(120);
        sh.h = S(14);
        add(sh);
        ControlRecord sv = sh;
        sv.type = 54;
        // The vertical bar takes its pieces from the lower half of the same bitmap.
        sv.srcY = SkinBitmapSize(BMP_SCROLLBAR_HOR, z_).height / 2;
        sv.x = S(470);
        sv.y = S(34);
        sv.w = S(14);
        sv.h = S(200);
        sv.value = 60;
        add(sv);
        // Just below 1000 on purpose: a value that rounds to 1000 is written as 1.00k.
        ControlRecord freq = Text(47, S(380), S(222), S(76), FONT_OPAQUE_DISPLAY_GREEN, 999.7);
        std::snprintf(freq.unit, sizeof freq.unit, "HZ");
        add(freq);
    }

    int z_ = 0;
    double s_ = 1.0;
};

}  // namespace sv::test
