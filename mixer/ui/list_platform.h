#pragma once
// What the control list's input and painting need from the window system, as two narrow
// interfaces: ListPlatform for input (mouse capture, menus, dialogs) and ListCanvas for drawing.
// The Windows trees implement them with Win32 and the drawing layer; tests and benchmarks bring
// their own. Standard C++ only.

#include <cstdint>

#include "ui/control_record.h"

namespace sv {

// Window messages the list understands; the numbers are Win32's.
inline constexpr unsigned kMsgDestroy = 0x0002;
inline constexpr unsigned kMsgDisplayChange = 0x007E;
inline constexpr unsigned kMsgKeyDown = 0x0100;
inline constexpr unsigned kMsgMouseMove = 0x0200;
inline constexpr unsigned kMsgLButtonDown = 0x0201;
inline constexpr unsigned kMsgLButtonUp = 0x0202;
inline constexpr unsigned kMsgLButtonDblClk = 0x0203;
inline constexpr unsigned kMsgMouseWheel = 0x020A;
inline constexpr std::uintptr_t kKeyReturn = 0x0D;
inline constexpr std::uintptr_t kMkLButton = 0x0001;
inline constexpr std::uintptr_t kMkShift = 0x0004;

// Input dialog kinds of RunInputDialog.
inline constexpr int kInputDialogValue = 0;      // "VALUEIN"
inline constexpr int kInputDialogSelection = 1;  // "SELECTIN"
inline constexpr int kInputDialogName = 3;       // "NAMEIN"

// The window side of the list's input. The menus and dialogs run a modal loop: anything may
// happen during them, the owner's panel may even be destroyed, so the list hands them a copy of
// the record and looks its own record up again afterwards.
class ListPlatform {
public:
    virtual ~ListPlatform() = default;
    virtual void CaptureMouse() = 0;
    virtual void ReleaseMouse() = 0;
    // Converts a wheel message's screen point to window coordinates.
    virtual void ScreenToWindow(int& x, int& y) = 0;
    virtual void InvalidateWindow() = 0;  // the display changed
    virtual void WindowDestroyed() = 0;   // free the drawing layer's bitmap caches
    // The chosen row, or -1 when dismissed.
    virtual int PopupValueMenu(const ControlRecord& record) = 0;
    // row * 65536 + sub-item, row - 65536 for a plain row, -1 when dismissed.
    virtual int PopupNestedValueMenu(const ControlRecord& record) = 0;
    // Edits `record` in place (value, changed and dirty flags; a name record's text).
    virtual void RunInputDialog(int kind, ControlRecord& record) = 0;
};

// Raster operations of bitmap copies.
enum class BlitOp : int { Copy, And, Paint };

struct CanvasPoint {
    int x = 0;
    int y = 0;
};

// The drawing side: one call per drawing-layer operation the painter uses.
class ListCanvas {
public:
    virtual ~ListCanvas() = default;
    virtual void Clip(int left, int top, int right, int bottom) = 0;  // right, bottom inclusive
    virtual void ResetClip() = 0;
    virtual void Bitmap(int dstX, int dstY, int w, int h, int bitmapId, int srcX, int srcY,
                        BlitOp op) = 0;
    virtual void Text(const ControlRecord& record, const char* text) = 0;
    virtual void Line(int x0, int y0, int x1, int y1, std::uint32_t colour) = 0;
    virtual void PolygonMask(const CanvasPoint* points, int count, int dstX, int dstY, int bitmapId,
                             int srcX, int srcY) = 0;
};

}  // namespace sv
