#pragma once
// The size and placement rules of the mixer windows, as plain arithmetic on rectangles so that
// they build and are tested in every tree. The frame applies them to its window.

namespace sv {

struct WinRect {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
};

// The virtual screen as the system reports it; a zero width or height stands for 3200 x 1500.
struct VirtualScreen {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
};

// Where a frame at rect must go so that it stays reachable on the virtual screen (the size is
// kept). A frame wider than the screen by d may reach 2*d beyond either side; one taller by d
// may reach d below the bottom, never above the top (the caption stays reachable).
WinRect KeepOnVirtualScreen(const WinRect& rect, VirtualScreen screen);

// The frame's size rules while the user drags edge (1 left .. 8 bottom-right, as the system
// numbers them): a fixed width or height cannot change (dragging moves the frame), and the
// maximum content size is not exceeded. Zero means no rule.
struct SizeRules {
    int fixedWidth = 0;
    int fixedHeight = 0;
    int maxWidth = 0;
    int maxHeight = 0;
};
void ApplySizingRules(int edge, const SizeRules& rules, WinRect* rect);

// The largest size a frame may be given (maximised and by tracking) for its fixed size.
int MaxTrackWidth(int current, int fixedWidth);
int MaxTrackHeight(int current, int fixedHeight);

// One dimension of fitting the frame to its content: the frame spans [*start, *start + *size)
// and must become needed long; with keepStart the start stays, else the centre. Returns 1 when
// anything changed.
int FitDimension(int needed, int keepStart, int* start, int* size);

// A window rectangle read from a file, limited before use: coordinates within +-32000 and a size
// of 50 to 16000 pixels each way, so that no stored value can make a window unusable or push the
// arithmetic out of range.
WinRect LimitStoredRect(const WinRect& stored);

}  // namespace sv
