/*
 * Computes where a mixer window may stand and how large it may be, without calling the system or
 * keeping any state. Results depend on the arguments alone: placement moves a rectangle and keeps
 * its size, while the sizing functions change edges, some of them in place through pointers.
 */
#include "app/window_rules.h"

#include <algorithm>

namespace sv {

namespace {

constexpr int kFallbackScreenWidth = 3200;
constexpr int kFallbackScreenHeight = 1500;
constexpr int kCoordinateLimit = 32000;
constexpr int kSizeMin = 50;
constexpr int kSizeMax = 16000;

// A corner belongs to two groups: edge 4 is both left and top.
bool Left(int edge) {
    return edge == 1 || edge == 4 || edge == 7;
}
bool Right(int edge) {
    return edge == 2 || edge == 5 || edge == 8;
}
bool Top(int edge) {
    return edge == 3 || edge == 4 || edge == 5;
}
bool Bottom(int edge) {
    return edge == 6 || edge == 7 || edge == 8;
}

}  // namespace

WinRect KeepOnVirtualScreen(const WinRect& rect, VirtualScreen screen) {
    if (screen.width <= 0) screen.width = kFallbackScreenWidth;
    if (screen.height <= 0) screen.height = kFallbackScreenHeight;
    int low = screen.x;
    int high = screen.x + screen.width;
    const int overWidth = rect.Width() - screen.width;
    // A frame 2000 wide on a screen of 1920 at x 0 is 80 too wide, so low is -160 and high 2080.
    // Spanning -300 to 1700, it is moved by 140 to -160 to 1840.
    if (overWidth > 0) {
        low -= 2 * overWidth;
        high += 2 * overWidth;
    }
    int dx = 0;
    if (rect.left < low)
        dx = low - rect.left;
    else if (rect.right > high)
        dx = high - rect.right;
    const int top = screen.y;
    int bottom = screen.y + screen.height;
    const int overHeight = rect.Height() - screen.height;
    if (overHeight > 0) bottom += overHeight;
    int dy = 0;
    if (rect.top < top)
        dy = top - rect.top;
    else if (rect.bottom > bottom)
        dy = bottom - rect.bottom;
    return {rect.left + dx, rect.top + dy, rect.right + dx, rect.bottom + dy};
}

void ApplySizingRules(int edge, const SizeRules& rules, WinRect* r) {
    if (rules.fixedWidth != 0) {
        // The opposite edge follows: with a fixed width of 400, dragging the left edge from 100 to
        // 90 puts the right edge at 490.
        if (Left(edge)) r->right = r->left + rules.fixedWidth;
        if (Right(edge)) r->left = r->right - rules.fixedWidth;
    }
    if (rules.fixedHeight != 0) {
        if (Bottom(edge)) r->top = r->bottom - rules.fixedHeight;
        if (Top(edge)) r->bottom = r->top + rules.fixedHeight;
    }
    // Here the dragged edge gives way and the opposite one stays. With a maximum of 800, pulling
    // the right edge of a frame at 0 to 900 ends at 800.
    if (rules.maxWidth != 0 && r->Width() > rules.maxWidth) {
        if (Left(edge)) r->left = r->right - rules.maxWidth;
        if (Right(edge)) r->right = r->left + rules.maxWidth;
    }
    if (rules.maxHeight != 0 && r->Height() > rules.maxHeight) {
        if (Bottom(edge)) r->bottom = r->top + rules.maxHeight;
        if (Top(edge)) r->top = r->bottom - rules.maxHeight;
    }
}

int MaxTrackWidth(int current, int fixedWidth) {
    // A fixed width of 1900 gives 2100, unless current is larger.
    return std::max({current, fixedWidth + 200, 2000});
}

int MaxTrackHeight(int current, int fixedHeight) {
    return std::max({current, fixedHeight + 200, 1500});
}

int FitDimension(int needed, int keepStart, int* start, int* size) {
    // When centring, a span at 100 of length 400 that needs 300 starts at 150.
    if (needed == *size) return 0;
    // Integer division truncates towards zero, as the centring rule wants.
    if (keepStart == 0) *start += (*size - needed) / 2;
    *size = needed;
    return 1;
}

WinRect LimitStoredRect(const WinRect& stored) {
    WinRect r;
    r.left = std::clamp(stored.left, -kCoordinateLimit, kCoordinateLimit);
    r.top = std::clamp(stored.top, -kCoordinateLimit, kCoordinateLimit);
    // The width in 64 bits: two extreme stored values must not overflow.
    const long long width = static_cast<long long>(stored.right) - stored.left;
    const long long height = static_cast<long long>(stored.bottom) - stored.top;
    // The size comes from the stored edges, not the limited ones: left 40000 and right 40100
    // become 32000 and 32100.
    r.right = r.left + static_cast<int>(std::clamp<long long>(width, kSizeMin, kSizeMax));
    r.bottom = r.top + static_cast<int>(std::clamp<long long>(height, kSizeMin, kSizeMax));
    return r;
}

}  // namespace sv
