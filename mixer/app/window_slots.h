#pragma once
// The application's 20 mixer-window slots. A slot is occupied while it holds a document; the
// slot index is the window's number in the device-state files. Portable: the slots only hold
// pointers, so their bookkeeping is tested in every tree.

#include <array>

class CScopeDoc;
class CMainFrame;

inline constexpr int MAX_WINDOWS = 20;

struct WindowSlot {
    int used = 0;
    CScopeDoc* doc = nullptr;
    CMainFrame* frame = nullptr;
};

namespace sv {

using WindowSlots = std::array<WindowSlot, MAX_WINDOWS>;

// The slot a new window goes into: index itself when 0..19 and free, the first free slot when
// index < 0; -1 when that slot is occupied, all are, or index is beyond the last slot.
int ChooseFreeSlot(const WindowSlots& slots, int index);
// The slot holding doc or frame; -1 when none (or when asked for null).
int FindDocumentSlot(const WindowSlots& slots, const CScopeDoc* doc);
int FindFrameSlot(const WindowSlots& slots, const CMainFrame* frame);
// Slots that hold a frame.
int CountFrames(const WindowSlots& slots);
// True while fewer than two slots hold a frame: closing that window only hides it.
bool HasSingleWindow(const WindowSlots& slots);

}  // namespace sv
