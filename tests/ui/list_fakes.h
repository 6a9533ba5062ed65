/*
 * Records drawing and scripts the user's answers, so list code can run without a window.
 * RecordingCanvas turns each call into a DrawCall, kept in call order, and FakePlatform counts
 * menus and dialogs and answers from fields the test sets beforehand. Point builds the packed
 * mouse position that a window message would carry.
 */
#pragma once
// Stand-ins for the window side of the control list: a canvas that records what it is asked to
// draw, and a platform whose menus and dialogs answer as a test tells them.

#include <functional>
#include <string>
#include <vector>

#include "ui/control_list.h"

namespace sv::test {

// The meaning of w and h depends on kind: right and bottom for C, the end point for L, and the
// point count in w for P. Only T sets text and recordId.
struct DrawCall {
    char kind = 'B';  // B bitmap, T text, L line, P polygon, C clip, R reset clip
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    int bitmap = 0;
    int srcX = 0;
    int srcY = 0;
    BlitOp op = BlitOp::Copy;
    std::uint32_t colour = 0;
    std::string text;
    int recordId = -1;
};

inline DrawCall Call(char kind, int x = 0, int y = 0, int w = 0, int h = 0, int bitmap = 0,
                     int srcX = 0, int srcY = 0, BlitOp op = BlitOp::Copy) {
    DrawCall c;
    c.kind = kind;
    c.x = x;
    c.y = y;
    c.w = w;
    c.h = h;
    c.bitmap = bitmap;
    c.srcX = srcX;
    c.srcY = srcY;
    c.op = op;
    return c;
}

class RecordingCanvas : public ListCanvas {
public:
    std::vector<DrawCall> calls;

    void Clip(int l, int t, int r, int b) override { calls.push_back(Call('C', l, t, r, b)); }
    void ResetClip() override { calls.push_back(Call('R')); }
    void Bitmap(int x, int y, int w, int h, int id, int sx, int sy, BlitOp op) override {
        calls.push_back(Call('B', x, y, w, h, id, sx, sy, op));
    }
    void Text(const ControlRecord& r, const char* text) override {
        DrawCall c = Call('T', r.x, r.y, r.w, r.h, r.bitmap);
        // The string keeps its own copy, so the record stays valid when the caller reuses its
        // buffer.
        c.text = text;
        c.recordId = r.id;
        calls.push_back(c);
    }
    void Line(int x0, int y0, int x1, int y1, std::uint32_t colour) override {
        DrawCall c = Call('L', x0, y0, x1, y1);
        c.colour = colour;
        calls.push_back(c);
    }
    void PolygonMask(const CanvasPoint*, int count, int x, int y, int id, int sx, int sy) override {
        // The points themselves are dropped; a test can check only how many there were.
        calls.push_back(Call('P', x, y, count, 0, id, sx, sy));
    }

    // Draw calls only (no clip changes).
    std::vector<DrawCall> Draws() const {
        std::vector<DrawCall> out;
        for (const DrawCall& c : calls)
            if (c.kind != 'C' && c.kind != 'R') out.push_back(c);
        return out;
    }
};

class FakePlatform : public ListPlatform {
public:
    int captured = 0;
    // Both menu calls return this same answer and raise the same counter.
    int menuAnswer = -1;
    int menusShown = 0;
    int dialogsShown = 0;
    int lastDialogKind = -1;
    int screenOffsetX = 0;
    int screenOffsetY = 0;
    std::function<void(int kind, ControlRecord&)> dialog;
    std::function<void()> duringModal;  // runs inside the "modal loop"

    void CaptureMouse() override { captured = 1; }
    void ReleaseMouse() override { captured = 0; }
    // With the offsets left at 0, screen and window coordinates are the same.
    void ScreenToWindow(int& x, int& y) override {
        x -= screenOffsetX;
        y -= screenOffsetY;
    }
    void InvalidateWindow() override {}
    void WindowDestroyed() override {}
    int PopupValueMenu(const ControlRecord&) override {
        ++menusShown;
        // The hook runs before menuAnswer is read, so it can still set the answer of the menu that
        // is open.
        if (duringModal) duringModal();
        return menuAnswer;
    }
    int PopupNestedValueMenu(const ControlRecord&) override {
        ++menusShown;
        if (duringModal) duringModal();
        return menuAnswer;
    }
    void RunInputDialog(int kind, ControlRecord& r) override {
        // Counter and kind are set first, so the hook can see which dialog is open. The dialog
        // callback comes last and plays the user editing the record.
        ++dialogsShown;
        lastDialogKind = kind;
        if (duringModal) duringModal();
        if (dialog) dialog(kind, r);
    }
};

// Packs y into the high and x into the low 16 bits. The masks keep a negative x from spilling into
// y: Point(-1, 2) gives 0x0002FFFF.
inline std::intptr_t Point(int x, int y) {
    return static_cast<std::intptr_t>((static_cast<std::uint32_t>(y & 0xFFFF) << 16) |
                                      static_cast<std::uint32_t>(x & 0xFFFF));
}

}  // namespace sv::test
