/*
 * Finds and counts entries in the window-slot table without changing it; doc alone decides whether
 * a slot is free, while the frame functions look at frame.
 */
#include "app/window_slots.h"

namespace sv {

int ChooseFreeSlot(const WindowSlots& slots, int index) {
    // Tested first, so that the array is not read beyond its last slot.
    if (index >= MAX_WINDOWS) return -1;
    if (index >= 0) return slots[static_cast<std::size_t>(index)].doc == nullptr ? index : -1;
    for (int i = 0; i < MAX_WINDOWS; ++i)
        if (slots[static_cast<std::size_t>(i)].doc == nullptr) return i;
    return -1;
}

int FindDocumentSlot(const WindowSlots& slots, const CScopeDoc* doc) {
    if (doc == nullptr) return -1;
    for (int i = 0; i < MAX_WINDOWS; ++i)
        if (slots[static_cast<std::size_t>(i)].doc == doc) return i;
    return -1;
}

int FindFrameSlot(const WindowSlots& slots, const CMainFrame* frame) {
    if (frame == nullptr) return -1;
    for (int i = 0; i < MAX_WINDOWS; ++i)
        if (slots[static_cast<std::size_t>(i)].frame == frame) return i;
    return -1;
}

int CountFrames(const WindowSlots& slots) {
    int n = 0;
    for (const WindowSlot& s : slots)
        if (s.frame != nullptr) ++n;
    return n;
}

bool HasSingleWindow(const WindowSlots& slots) {
    // No frame at all counts as single too.
    return CountFrames(slots) < 2;
}

}  // namespace sv
