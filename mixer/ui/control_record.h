#pragma once
// The control record: one drawn control of a custom-drawn panel, and the element of every
// panel's static control template. The field order is part of the templates' format.

#include <cstdint>

namespace sv {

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
    const void* textList = nullptr;  // per-type data, not owned
    int helpTopic = 0;
    int aux = 0;
    int lastDrawn = 0;
    int reserved = 0;
};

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
inline constexpr std::uint32_t CTL_FLAGS_DISABLED = 0x1c60;

}  // namespace sv
