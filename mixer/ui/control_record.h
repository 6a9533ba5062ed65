#pragma once
// The control record: one drawn control of a custom-drawn panel, and the element of every
// panel's static control template. The field order is part of the templates' format.
//
// A template is a static array of records in drawing order (the background first, a hold mark
// directly after its bar), best written with designated initialisers so every row names what it
// sets:
//
//   constexpr ControlRecord kStripTemplate[] = {
//       {.id = 0, .name = "Channel Background", .type = CTL_TYPE_BACKGROUND, .bitmap = 5130},
//       {.id = 9, .name = "Fader", .type = CTL_TYPE_FADER, .max = 115, .step = 1, .aux = 22},
//       ...
//   };
//
// Per-zoom positions come from ControlLayout tables (below), applied with
// CControlList::ApplyLayout.

#include <cstdint>

struct ControlRecord {
    int id = -1;  // -1 marks a free slot
    char name[60] = {};
    int type = 0;
    int bitmap = 0;  // logical skin bitmap id, 0 for none
    int srcX = 0;
    int srcY = 0;
    double value = 0.0;
    double min = 0.0;
    double max = 0.0;
    double def = 0.0;
    double step = 0.0;
    int decimals = 0;
    char unit[12] = {};
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    std::uint32_t flags = 0;
    // Per-type data, not owned: text rows of kTextRowChars bytes (selectors, menus, scale labels),
    // one string (labels and names; a name record's buffer is written by the name dialog and must
    // hold (int)max + 1 bytes), signed 8-bit member ids (radio groups) or NestedMenuRow rows.
    const void* textList = nullptr;
    int helpTopic = 0;
    int aux = 0;  // text colour, knob pointer colour, fader knob length, extra hit width, thumb
    int lastDrawn = 0;
    int reserved = 0;
};

// One row of a per-zoom layout table.
struct ControlLayout {
    int id = -1;
    int bitmap = 0;
    int srcX = 0;
    int srcY = 0;
    int x = 0;  // relative to the list's origin
    int y = 0;
    int w = 0;
    int h = 0;
    int visible = 1;
};
static_assert(sizeof(ControlLayout) == 9 * sizeof(int));

// Text rows of selectors, menus and label columns: row i starts at byte kTextRowChars * i and
// holds at most kTextRowChars - 1 characters; byte kTextRowChars - 1 is a menu mark (a row is
// marked unless it is a blank).
inline constexpr int kTextRowChars = 30;

// One row of a nested menu: a plain item (subCount 0) or a sub-menu of subCount text rows.
inline constexpr int kNestedMenuRowsMax = 16;
struct NestedMenuRow {
    char name[32] = {};
    int subCount = 0;
    int current = 0;                // the sub-item shown as default
    const char* subRows = nullptr;  // subCount rows of kTextRowChars bytes
};

// Control flags.
inline constexpr std::uint32_t CTL_FLAG_ACTIVE = 0x1;
inline constexpr std::uint32_t CTL_FLAG_CHANGED = 0x2;
inline constexpr std::uint32_t CTL_FLAG_FULLREDRAW = 0x4;
inline constexpr std::uint32_t CTL_FLAG_DIRTY = 0x8;
inline constexpr std::uint32_t CTL_FLAG_HIDDEN = 0x20;
inline constexpr std::uint32_t CTL_FLAG_DIMMED = 0x40;
inline constexpr std::uint32_t CTL_FLAG_BLINK = 0x80;
inline constexpr std::uint32_t CTL_FLAG_VERTICAL_TEXT = 0x200;
inline constexpr std::uint32_t CTL_FLAG_FORCE_OFF = 0x400;
inline constexpr std::uint32_t CTL_FLAG_FORCE_ON = 0x800;
inline constexpr std::uint32_t CTL_FLAG_DISABLED = 0x1000;
inline constexpr std::uint32_t CTL_FLAG_PROPORTIONAL = 0x4000;
inline constexpr std::uint32_t CTL_FLAG_CENTRED = 0x8000;
inline constexpr std::uint32_t CTL_FLAG_TEXT_TRANSPARENT = 0x10000;
inline constexpr std::uint32_t CTL_FLAG_ALT_IMAGES = 0x20000;
inline constexpr std::uint32_t CTL_FLAG_NO_DBLCLICK = 0x40000;
inline constexpr std::uint32_t CTL_FLAG_SHOW_OVR = 0x80000;
inline constexpr std::uint32_t CTL_FLAG_HIT_EXTEND = 0x100000;
inline constexpr std::uint32_t CTL_FLAG_MENU_MARKS = 0x200000;
inline constexpr std::uint32_t CTL_FLAG_IMAGES_SIDEWAYS = 0x400000;
inline constexpr std::uint32_t CTL_FLAG_TEXT_TRANSPARENT_ALT = 0x800000;  // same as 0x10000
inline constexpr std::uint32_t CTL_FLAG_TEXT_UP = 0x1000000;
inline constexpr std::uint32_t CTL_FLAG_LEFT = 0x2000000;
inline constexpr std::uint32_t CTL_FLAG_TEXT_DOWN = 0x4000000;
inline constexpr std::uint32_t CTL_FLAG_ALWAYS_ENABLED = 0x8000000;
// Hidden, dimmed, forced off, forced on, disabled: a record with any of these takes no input.
inline constexpr std::uint32_t CTL_FLAGS_DISABLED = 0x1c60;

// Control types: the input rule and the drawing rule of a record. Other numbers up to 100 draw
// nothing and take no input.
inline constexpr int CTL_TYPE_VALUE = 1;
inline constexpr int CTL_TYPE_VALUE_TEXT = 2;
inline constexpr int CTL_TYPE_BUTTON = 3;
inline constexpr int CTL_TYPE_SELECTOR = 4;
inline constexpr int CTL_TYPE_SELECTOR_WRAP = 5;
inline constexpr int CTL_TYPE_LABEL = 6;
inline constexpr int CTL_TYPE_NAME = 7;
inline constexpr int CTL_TYPE_METER = 10;
inline constexpr int CTL_TYPE_METER_HOLD = 11;
inline constexpr int CTL_TYPE_METER_CAP = 12;
inline constexpr int CTL_TYPE_METER_CAP_WIDE = 13;
inline constexpr int CTL_TYPE_GAIN_REDUCTION = 14;
inline constexpr int CTL_TYPE_METER_DOT = 15;
inline constexpr int CTL_TYPE_METER_RESERVE = 16;
inline constexpr int CTL_TYPE_METER_RESERVE_HOLD = 17;
inline constexpr int CTL_TYPE_BAR_H = 20;
inline constexpr int CTL_TYPE_BAR_H_DB = 21;
inline constexpr int CTL_TYPE_SCALE_NUMBERS = 22;
inline constexpr int CTL_TYPE_SCALE_ROW = 23;
inline constexpr int CTL_TYPE_POSITION_H = 24;
inline constexpr int CTL_TYPE_FADER = 30;
inline constexpr int CTL_TYPE_KNOB = 31;
inline constexpr int CTL_TYPE_METER_COMPRESSED = 32;
inline constexpr int CTL_TYPE_METER_COMPRESSED_HOLD = 33;
inline constexpr int CTL_TYPE_LEVEL_TEXT = 34;
inline constexpr int CTL_TYPE_SCALE_LABELS = 35;
inline constexpr int CTL_TYPE_IMAGE = 36;
inline constexpr int CTL_TYPE_LED = 37;
inline constexpr int CTL_TYPE_LIST = 38;
inline constexpr int CTL_TYPE_LIST_VIEW = 39;
inline constexpr int CTL_TYPE_RADIO_GROUP = 40;
inline constexpr int CTL_TYPE_RADIO_GROUP_VALUE = 41;
inline constexpr int CTL_TYPE_BUTTON_TOGGLE = 42;
inline constexpr int CTL_TYPE_BUTTON_PAIR = 43;
inline constexpr int CTL_TYPE_SCROLL_H = 44;
inline constexpr int CTL_TYPE_MENU = 45;
inline constexpr int CTL_TYPE_FADER_KNOB = 46;
inline constexpr int CTL_TYPE_FREQ_TEXT = 47;
inline constexpr int CTL_TYPE_FREQ_KNOB = 48;
inline constexpr int CTL_TYPE_GAIN_TEXT = 49;
inline constexpr int CTL_TYPE_NESTED_MENU = 50;
inline constexpr int CTL_TYPE_BUTTON_SELECT = 51;
inline constexpr int CTL_TYPE_FADER_H = 52;
inline constexpr int CTL_TYPE_CYCLE = 53;
inline constexpr int CTL_TYPE_SCROLL_V = 54;
inline constexpr int CTL_TYPE_RING = 55;
inline constexpr int CTL_TYPE_BACKGROUND = 100;

// Result bits of CControlList::HandleMessage.
inline constexpr int CTL_RESULT_CHANGED = 0x2;     // poll the changed controls
inline constexpr int CTL_RESULT_REDRAW = 0x4;      // repaint the list
inline constexpr int CTL_RESULT_UNHANDLED = 0x20;  // a move with no drag: the owner's to use
