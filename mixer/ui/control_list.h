#pragma once
// CControlList: the template-driven list of drawn controls that every custom-drawn panel embeds.
// A panel describes its controls as a static template of ControlRecords, initialises the list
// from it, applies the layout of its zoom level and then only calls setters and getters. The list
// turns mouse and key messages into value changes and paints the changed controls.
//
// Calling order for an owner:
//   Init(template) -> ApplyLayout(rows of the zoom) -> SetOrigin -> SetSize -> SetClipRect;
//   on every message: HandleMessage; when the result has CTL_RESULT_CHANGED, walk the slots
//     (IsChangedAt / GetIdAt), read GetValue, clear with TakeChanged and write the model;
//   on every timer tick: write model values with the setters, then Paint(surface, 0, 0);
//   on a full repaint: Paint(surface, 1, 0).
//
// By-id operations ignore ids outside 0..capacity + 199 and ids without a record (0, 0.0 or
// -1000 as their results say). Setters mark a record dirty only when they really change it and
// return 1 then, else 0. GUI thread only.

#include <cstdint>
#include <memory>

#include "ui/control_record.h"
#include "ui/list_platform.h"

#ifdef _WIN32
#include <windows.h>
#endif

class CControlList {
public:
    static constexpr int kIndexExtra = 200;  // ids run up to capacity + 199

    CControlList();
    ~CControlList();
    CControlList(const CControlList&) = delete;
    CControlList& operator=(const CControlList&) = delete;

    // Lifetime and layout.
    int Init(const ControlRecord* templ, int templateCount, int capacity, int width, int height);
    template <int N>
    int Init(const ControlRecord (&templ)[N], int width, int height) {
        return Init(templ, N, N, width, height);
    }
    int BuildIndex();
    int ApplyLayout(const ControlLayout* rows, int count);
    template <int N>
    int ApplyLayout(const ControlLayout (&rows)[N]) {
        return ApplyLayout(rows, N);
    }
    int SetOrigin(int x, int y);
    int SetSize(int width, int height);
    int SetClipRect(int left, int top, int right, int bottom);
    void InvalidateAll();
    int GetCount() const { return capacity_; }

    // Values and state.
    double GetValue(int id) const;
    int IsOn(int id) const;
    int GetIntValue(int id) const;
    int SetValue(double value, int id, int markChanged, int alsoDragBase);
    int SetValueClamped(double value, int id, int markChanged);
    int SetOn(int id, int on, int markChanged);
    int SetMax(int id, double max);
    int SetMin(int id, double min);
    int SetStep(int id, double step);
    int SetDefault(int id, double def);
    int SetType(int id, int type);
    int SetText(int id, const char* text);
    int SetPos(int id, int x, int y);
    int GetX(int id) const;
    int GetY(int id) const;
    int SetExtent(int id, int w, int h);
    int SetBitmap(int id, int bitmap);
    int SetBitmapSource(int id, int srcX, int srcY);
    int SetTextList(int id, const void* textList);
    int SetTextColor(int id, int value);
    int ForceRedraw(int id);
    int SetFlags(std::uint32_t mask, int on, int id);
    int TestFlags(int id, std::uint32_t mask) const;
    int TakeChanged(int id, int clear);
    int IsChangedAt(int slot) const;
    int GetIdAt(int slot) const;
    int HitTest(unsigned msg, std::intptr_t lParam) const;
    // The record with `id` to read, or null.
    const ControlRecord* Find(int id) const;

    // Input: every mouse and key message of the owner's window that concerns the list's area.
    // Returns CTL_RESULT_* bits. The list may open menus and dialogs through `platform`.
    int HandleMessageWith(sv::ListPlatform& platform, unsigned msg, std::uintptr_t wParam,
                          std::intptr_t lParam);
    // Painting: all = 1 draws every visible record, 0 the dirty ones; keepDirty = 1 leaves the
    // dirty flags for a second surface. Returns the number of records drawn.
    int PaintTo(sv::ListCanvas& canvas, int all, int keepDirty);

#ifdef _WIN32
    int HandleMessage(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
    int Paint(std::intptr_t surface, int all, int keepDirty);
#endif

private:
    ControlRecord* Lookup(int id) const;
    ControlRecord* AtSlot(int slot) const;
    int ValidId(int id) const {
        return id >= 0 && id < indexSize_;
    }
    void UpdateRadioGroup(ControlRecord& group, int noTake);
    int RadioMemberCount(const ControlRecord& group) const;
    int InArea(int x, int y) const;
    int InHitRect(const ControlRecord& r, int x, int y, int withExtra) const;

    // Input rules (control_input.cpp).
    int OnKeyDown(sv::ListPlatform& platform, std::uintptr_t key);
    int OnMouseMove(std::uintptr_t wParam, int x, int y);
    int OnButtonDown(sv::ListPlatform& platform, int x, int y, int shift);
    int OnButtonUp(sv::ListPlatform& platform);
    int OnDoubleClick(sv::ListPlatform& platform, int x, int y);
    int OnWheel(sv::ListPlatform& platform, std::uintptr_t wParam, std::intptr_t lParam);
    int PressRule(sv::ListPlatform& platform, int slot, int x, int y, int shift);
    int DoubleClickRule(sv::ListPlatform& platform, int slot);
    int DragRule(ControlRecord& r, int x, int y, int shift);
    void StartDrag(ControlRecord& r, int shift);
    int ScrollPress(ControlRecord& r, int x, int y, int shift);
    int RunMenu(sv::ListPlatform& platform, int slot, int nested);
    int RunDialog(sv::ListPlatform& platform, int slot, int kind);
    // Whether `list` is alive with the records of `generation`; reads nothing of the list.
    static int StillHere(const CControlList* list, std::uint32_t generation);

    // Painting (control_paint.cpp); a null canvas draws nothing but keeps the blink phase.
    int PaintOn(sv::ListCanvas* canvas, int all, int keepDirty);

    int blinkPhase_ = 0;
    std::unique_ptr<ControlRecord[]> records_;
    std::unique_ptr<ControlRecord*[]> index_;
    int capacity_ = 0;
    int indexSize_ = 0;
    int width_ = 0;
    int height_ = 0;
    int originX_ = 0;
    int originY_ = 0;
    int clipLeft_ = -32000;
    int clipTop_ = -32000;
    int clipRight_ = 32000;
    int clipBottom_ = 32000;
    double dragBase_ = 0.0;
    // Counts every Init; with the registry of live lists it tells a modal loop's caller whether
    // this list, and the records it had, are still there when the loop returns.
    std::uint32_t generation_ = 0;
};

// 1 during the first 200 ms of every 600 ms of the tick count.
int BlinkPhase();
// floor(x + 0.5) as an int (limited to the int range).
int RoundToInt(double x);
// 1 when the record takes input: none of CTL_FLAGS_DISABLED and, while the user interface is
// locked ("Lock User Interface", g_DisableInputViews), CTL_FLAG_ALWAYS_ENABLED.
int IsControlEnabled(const ControlRecord& record);
// Toggles a button's value and marks it pressed, changed and dirty.
void ToggleButton(ControlRecord& record);

namespace sv {

// The shared drag state: one set for every list, as only one control is dragged at a time.
struct DragState {
    int startX = 0;
    int startY = 0;
    int shift = 0;
    int inProgress = 0;
    std::int16_t wheelRemainder = 0;
};
DragState& SharedDragState();

}  // namespace sv
