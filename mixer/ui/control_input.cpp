// Input of the control list: mouse presses, drags, double clicks, the wheel and the Return key,
// each applied by the rule of the control's type.

#include <algorithm>
#include <cmath>

#include "base/text.h"
#include "ui/control_list.h"
#include "ui/control_math.h"

using namespace sv;

namespace {

int PointX(std::intptr_t lParam) {
    // The cast through a signed 16-bit type keeps coordinates left of the window negative, which
    // captured drags produce: a low word of 0xFFFE becomes -2, not 65534.
    return static_cast<std::int16_t>(lParam & 0xFFFF);
}
int PointY(std::intptr_t lParam) {
    return static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
}

int IsButtonType(int type) {
    return type == CTL_TYPE_BUTTON || type == CTL_TYPE_BUTTON_TOGGLE ||
           type == CTL_TYPE_BUTTON_PAIR || type == CTL_TYPE_BUTTON_SELECT;
}

// Types whose press starts a drag wherever it lands in the control. Scroll bars are left out
// because ScrollPress first has to tell the thumb from the track.
int IsDragType(int type) {
    switch (type) {
        case CTL_TYPE_VALUE:
        case CTL_TYPE_SELECTOR:
        case CTL_TYPE_SELECTOR_WRAP:
        case CTL_TYPE_FADER:
        case CTL_TYPE_KNOB:
        case CTL_TYPE_FADER_KNOB:
        case CTL_TYPE_FREQ_TEXT:
        case CTL_TYPE_FREQ_KNOB:
        case CTL_TYPE_GAIN_TEXT:
        case CTL_TYPE_FADER_H: return 1;
        default: return 0;
    }
}

// Type 5 wraps round at both ends by whole turns of max - min + 1.
double Wrap(const ControlRecord& r, double v) {
    // The range counts both ends, so min 0 and max 4 give a span of 5: 5 becomes 0, and -1 becomes
    // 4.
    const double span = r.max - r.min + 1.0;
    // Written as a negated test so that a NaN span is refused too. Without this check an inverted
    // range or an infinite value would feed nonsense into the divisions below.
    if (!(span >= 1.0) || !std::isfinite(span) || !std::isfinite(v)) return v;
    if (v > r.max) v -= std::ceil((v - r.max) / span) * span;
    if (v < r.min) v += std::ceil((r.min - v) / span) * span;
    return v;
}

// The wanted step of a frequency: 1 below 200.5, 10 below 2000.5, 100 above.
double FrequencyStep(double v) {
    // The limits lie half way between whole numbers, so 200 still counts as the fine range and 201
    // already steps by 10.
    return v < 200.5 ? 1.0 : v < 2000.5 ? 10.0 : 100.0;
}

// Stores a new value when it differs: changed and dirty. Returns 1 when it changed.
int Commit(ControlRecord& r, double v) {
    // NaN compares unequal to everything, itself included, so without its own test it would be
    // stored and then count as a change at each later call.
    if (v == r.value || std::isnan(v)) return 0;
    r.value = v;
    r.flags |= CTL_FLAG_CHANGED | CTL_FLAG_DIRTY;
    return 1;
}

}  // namespace

// Turns one window message into a call of its handler and returns the handler's CTL_RESULT bits.
// Client coordinates are unpacked here; the wheel gets the raw lParam because its position is in
// screen coordinates and must be converted first.
int CControlList::HandleMessageWith(ListPlatform& platform, unsigned msg, std::uintptr_t wParam,
                                    std::intptr_t lParam) {
    switch (msg) {
        case kMsgDestroy: platform.WindowDestroyed(); return 0;
        case kMsgDisplayChange: platform.InvalidateWindow(); return 0;
        case kMsgKeyDown: return OnKeyDown(platform, wParam);
        case kMsgMouseMove: return OnMouseMove(wParam, PointX(lParam), PointY(lParam));
        case kMsgLButtonDown:
            return OnButtonDown(platform, PointX(lParam), PointY(lParam),
                                (wParam & kMkShift) != 0 ? 1 : 0);
        case kMsgLButtonUp: return OnButtonUp(platform);
        case kMsgLButtonDblClk: return OnDoubleClick(platform, PointX(lParam), PointY(lParam));
        case kMsgMouseWheel: return OnWheel(platform, wParam, lParam);
        default: return 0;
    }
}

// Return opens the input dialog of each active record that has one. An active record without a
// dialog still adds CTL_RESULT_CHANGED to the result.
int CControlList::OnKeyDown(ListPlatform& platform, std::uintptr_t key) {
    if (key != kKeyReturn) return 0;
    int result = 0;
    for (int slot = 0; slot < capacity_; ++slot) {
        ControlRecord& r = records_[slot];
        if (r.id < 0 || (r.flags & CTL_FLAG_ACTIVE) == 0) continue;
        result |= CTL_RESULT_CHANGED;
        int kind = -1;
        if (r.type == CTL_TYPE_VALUE || r.type == CTL_TYPE_FREQ_TEXT ||
            r.type == CTL_TYPE_GAIN_TEXT) {
            kind = kInputDialogValue;
        } else if (r.type == CTL_TYPE_SELECTOR || r.type == CTL_TYPE_SELECTOR_WRAP) {
            kind = kInputDialogSelection;
        }
        if (kind < 0) continue;
        // Taken before the dialog, whose modal loop can destroy this list or run Init on it. If
        // the number no longer matches, neither records_ nor capacity_ may be read again, so the
        // handler leaves with its local result.
        const std::uint32_t generation = generation_;
        RunDialog(platform, slot, kind);
        if (!StillHere(this, generation)) return result;
    }
    return result;
}

int CControlList::OnMouseMove(std::uintptr_t wParam, int x, int y) {
    DragState& drag = SharedDragState();
    // Moving the mouse drops a partly turned wheel notch, so that it is not added to a wheel turn
    // over another control.
    drag.wheelRemainder = 0;
    // A move without the left button also ends the drag. That covers a button release that this
    // window did not receive.
    if ((wParam & kMkLButton) == 0 || !drag.inProgress) {
        drag.inProgress = 0;
        return CTL_RESULT_UNHANDLED;
    }
    const int shift = (wParam & kMkShift) != 0 ? 1 : 0;
    int result = 0;
    for (int slot = 0; slot < capacity_; ++slot) {
        ControlRecord& r = records_[slot];
        if (r.id < 0 || (r.flags & CTL_FLAG_ACTIVE) == 0) continue;
        // The move goes to each active record, wherever the pointer is now; no hit test is made,
        // so a drag goes on outside the control.
        result |= DragRule(r, x, y, shift);
    }
    return result;
}

int CControlList::OnButtonDown(ListPlatform& platform, int x, int y, int shift) {
    // Active marks left from an earlier press are cleared before the area test, so a press outside
    // the list deselects as well.
    for (int slot = 0; slot < capacity_; ++slot) {
        ControlRecord& r = records_[slot];
        if (r.id >= 0 && (r.flags & CTL_FLAG_ACTIVE) != 0)
            r.flags = (r.flags & ~CTL_FLAG_ACTIVE) | CTL_FLAG_DIRTY;
    }
    if (!InArea(x, y)) return 0;
    // With the mouse captured, moves and the release still reach this window when the pointer
    // leaves it. OnButtonUp gives the capture back.
    platform.CaptureMouse();
    int result = 0;
    for (int slot = 0; slot < capacity_; ++slot) {
        ControlRecord& r = records_[slot];
        if (r.id < 0 || !IsControlEnabled(r)) continue;
        // Groups are brought up to date during the slot loop. A group in a later slot than its
        // buttons takes their press in this same pass; one in an earlier slot takes it at a later
        // call.
        UpdateRadioGroup(r, 0);
        if (!InHitRect(r, x, y, 1)) continue;
        DragState& drag = SharedDragState();
        // StartDrag saves the value but not the point, so the start point has to be set before
        // PressRule runs.
        drag.startX = x;
        drag.startY = y;
        const std::uint32_t generation = generation_;
        // The loop does not stop at the first hit: where controls overlap, each enabled one under
        // the pointer gets the press.
        result |= PressRule(platform, slot, x, y, shift);
        // PressRule may have run a menu. Once the list is gone or initialised anew, r refers to
        // freed memory, so this test must come before the next use of r.
        if (!StillHere(this, generation)) return result;
        if ((r.flags & CTL_FLAG_ACTIVE) != 0) result |= CTL_RESULT_REDRAW;
    }
    return result;
}

int CControlList::OnButtonUp(ListPlatform& platform) {
    platform.ReleaseMouse();
    SharedDragState().inProgress = 0;
    int result = 0;
    for (int slot = 0; slot < capacity_; ++slot) {
        ControlRecord& r = records_[slot];
        if (r.id < 0 || (r.flags & CTL_FLAG_ACTIVE) == 0) continue;
        r.flags &= ~CTL_FLAG_ACTIVE;
        result |= CTL_RESULT_REDRAW;
        // Only buttons and cycle controls are marked for drawing on release and reported as
        // changed. The record's own changed flag is left alone, so the release does not count as a
        // second change of value.
        if (IsButtonType(r.type) || r.type == CTL_TYPE_CYCLE) {
            r.flags |= CTL_FLAG_DIRTY;
            result |= CTL_RESULT_CHANGED | CTL_RESULT_REDRAW;
        }
    }
    return result;
}

// Windows sends the second press of a fast pair as a double click instead of a button-down.
// DoubleClickRule therefore repeats the press for buttons, cycles and rings, so that quick
// clicking loses no press.
int CControlList::OnDoubleClick(ListPlatform& platform, int x, int y) {
    SharedDragState().inProgress = 0;
    if (!InArea(x, y)) return 0;
    int result = 0;
    for (int slot = 0; slot < capacity_; ++slot) {
        ControlRecord& r = records_[slot];
        if (r.id < 0) continue;
        UpdateRadioGroup(r, 0);
        if (!InHitRect(r, x, y, 1) || !IsControlEnabled(r) || (r.flags & CTL_FLAG_NO_DBLCLICK) != 0)
            continue;
        const std::uint32_t generation = generation_;
        result |= DoubleClickRule(platform, slot);
        if (!StillHere(this, generation)) return result;
    }
    return result;
}

int CControlList::OnWheel(ListPlatform& platform, std::uintptr_t wParam, std::intptr_t lParam) {
    int x = PointX(lParam), y = PointY(lParam);
    platform.ScreenToWindow(x, y);
    if (!InArea(x, y)) return 0;
    DragState& drag = SharedDragState();
    const int shift = (wParam & kMkShift) != 0 ? 1 : 0;
    // The high word holds a signed turn, positive when the wheel moves away from the user.
    const int delta = static_cast<std::int16_t>((wParam >> 16) & 0xFFFF);
    int result = 0;
    for (int slot = 0; slot < capacity_; ++slot) {
        ControlRecord& r = records_[slot];
        if (r.id < 0 || !IsControlEnabled(r) || !InHitRect(r, x, y, 0)) continue;
        // One notch is 120 units, and finer wheels send parts of it. Three turns of 40 give sums
        // of 40, 80 and 120, so only the third moves the value. Division truncates toward zero, so
        // -150 gives -1 notch and leaves -30.
        const int sum = drag.wheelRemainder + delta;
        const int notches = sum / 120;
        drag.wheelRemainder = static_cast<std::int16_t>(sum - notches * 120);
        const int n = notches * (shift ? 10 : 1);
        double candidate = r.value;
        switch (r.type) {
            // Subtracted, because turning the wheel up goes toward the lower rows of a list.
            case CTL_TYPE_LIST: candidate = r.value - n; break;
            case CTL_TYPE_FADER:
            case CTL_TYPE_FADER_KNOB:
            case CTL_TYPE_FADER_H:
                // For faders Shift means finer, not faster. The step becomes 0.2 and is multiplied
                // by the plain notch count, not by n with its factor of 10.
                r.step = shift ? 0.2 : 1.0;
                candidate = r.value + r.step * notches;
                break;
            case CTL_TYPE_VALUE:
            case CTL_TYPE_SELECTOR:
            case CTL_TYPE_SELECTOR_WRAP:
            case CTL_TYPE_KNOB:
            case CTL_TYPE_SCROLL_H:
            case CTL_TYPE_GAIN_TEXT:
            case CTL_TYPE_SCROLL_V:
                candidate = r.value + n * r.step;
                if (r.type == CTL_TYPE_SELECTOR_WRAP) candidate = Wrap(r, candidate);
                break;
            case CTL_TYPE_FREQ_TEXT:
            case CTL_TYPE_FREQ_KNOB:
                // The step is chosen from where a move by single units would land. From 200 one
                // notch up looks at 201, takes step 10 and gives 210; from 201 one notch down
                // looks at 200, takes step 1 and gives 200.
                r.step = FrequencyStep(r.value + n);
                candidate = r.value + n * r.step;
                break;
            default: continue;
        }
        // A list's step is its row height, not a value step: it moves by whole rows.
        const double v = r.type == CTL_TYPE_LIST ? ClampToRange(r, std::floor(candidate + 0.5))
                                                 : RoundAndClamp(r, candidate);
        if (Commit(r, v)) result |= CTL_RESULT_CHANGED;
    }
    return result;
}

// Saves the value from which DragRule measures. Each move is computed from this base and the start
// point, not added to the last result, so rounding errors do not build up during a drag.
void CControlList::StartDrag(ControlRecord& r, int shift) {
    DragState& drag = SharedDragState();
    dragBase_ = r.value;
    r.flags |= CTL_FLAG_ACTIVE | CTL_FLAG_DIRTY;
    drag.shift = shift;
    drag.inProgress = 1;
}

int CControlList::ScrollPress(ControlRecord& r, int x, int y, int shift) {
    const int horizontal = r.type == CTL_TYPE_SCROLL_H;
    const int length = horizontal ? r.w : r.h;
    const int cross = horizontal ? r.h : r.w;
    const ScrollThumb t = ScrollThumbOf(r, length, cross);
    // DragRule takes aux from the length to get the thumb's travel. With length 200, cross 16 and
    // thumb 24, aux is 40 and the travel is 160.
    r.aux = cross + t.thumb;
    // Half the bar's thickness is kept free at each end, which together make up the cross part of
    // aux.
    const int start = (horizontal ? r.x : r.y) + cross / 2 + t.pos;
    const int at = horizontal ? x : y;
    double candidate = r.value;
    // One extra pixel on either side still counts as the thumb. A press before it pages back by
    // 20, one after it pages forward by 20, and neither starts a drag.
    if (at < start - 1) {
        candidate = r.value - 20.0;
    } else if (at > start + t.thumb + 1) {
        candidate = r.value + 20.0;
    } else {
        StartDrag(r, shift);
        return CTL_RESULT_CHANGED;
    }
    const double v = ClampToRange(r, candidate);
    r.flags |= CTL_FLAG_DIRTY;
    if (v != r.value) {
        r.value = v;
        r.flags |= CTL_FLAG_CHANGED;
    }
    return CTL_RESULT_CHANGED;
}

int CControlList::PressRule(ListPlatform& platform, int slot, int x, int y, int shift) {
    ControlRecord& r = records_[slot];
    if (IsDragType(r.type)) {
        StartDrag(r, shift);
        return CTL_RESULT_CHANGED;
    }
    switch (r.type) {
        case CTL_TYPE_SCROLL_H:
        case CTL_TYPE_SCROLL_V: return ScrollPress(r, x, y, shift);
        case CTL_TYPE_BUTTON:
        case CTL_TYPE_BUTTON_TOGGLE:
        case CTL_TYPE_BUTTON_PAIR:
        case CTL_TYPE_BUTTON_SELECT: ToggleButton(r); return CTL_RESULT_CHANGED | CTL_RESULT_REDRAW;
        case CTL_TYPE_CYCLE: {
            double v = r.value + 1.0;
            // Stepping past the end returns to the start: with min 0 and max 2, a press at 2 gives
            // 3, which becomes 0.
            if (v > r.max) v = r.min;
            r.value = v;
            r.flags |= CTL_FLAG_CHANGED | CTL_FLAG_DIRTY;
            return CTL_RESULT_CHANGED;
        }
        case CTL_TYPE_LIST: {
            // Active without StartDrag: the list can be picked by the Return key, but the press
            // itself sets no drag in progress.
            r.flags |= CTL_FLAG_ACTIVE;
            const int rowHeight = IntStepOf(r);
            if (rowHeight == 0) return 0;  // no row height: no row can be picked
            // Integer division drops the part of a row: 37 pixels down with rows of 16 is row 2,
            // and a min of 3 makes the value 5.
            const double row = (y - r.y) / rowHeight + r.min;
            return Commit(r, row) ? CTL_RESULT_CHANGED : 0;
        }
        // The result is returned at once, because r may no longer be valid after the menu's
        // message loop.
        case CTL_TYPE_MENU: return RunMenu(platform, slot, 0);
        case CTL_TYPE_NESTED_MENU: return RunMenu(platform, slot, 1);
        // A ring keeps its value. The press is passed on only through the changed flag, which the
        // owner can read with TakeChanged.
        case CTL_TYPE_RING: r.flags |= CTL_FLAG_CHANGED; return CTL_RESULT_CHANGED;
        default: return 0;
    }
}

int CControlList::DragRule(ControlRecord& r, int x, int y, int shift) {
    DragState& drag = SharedDragState();
    if (shift != drag.shift) {
        // Re-base so that pressing or releasing Shift mid-drag does not make the value jump.
        drag.shift = shift;
        dragBase_ = r.value;
        drag.startX = x;
        drag.startY = y;
    }
    // Screen y grows downward, so the difference is turned round to make an upward move positive.
    const int dyRaw = drag.startY - y, dxRaw = x - drag.startX;
    const int mult = shift ? 10 : 1;
    // Two pixels make one unit, and the division comes before the factor: 5 pixels give 2, or 20
    // with Shift.
    const int dy = dyRaw / 2 * mult, dx = dxRaw / 2 * mult;
    const double base = dragBase_, range = r.max - r.min;
    double candidate = r.value;
    switch (r.type) {
        case CTL_TYPE_VALUE:
        // Only steps up to 1 scale the move. Ten pixels up are 5 units: a step of 0.5 adds 2.5,
        // while a step of 5 adds 5, both before rounding.
        case CTL_TYPE_GAIN_TEXT: candidate = r.step > 1.0 ? base + dy : base + r.step * dy; break;
        case CTL_TYPE_SELECTOR:
        case CTL_TYPE_SELECTOR_WRAP:
            // One step for each full 12 pixels, with or without Shift: 30 pixels up move two
            // steps.
            candidate = base + (dyRaw / 12) * r.step;
            if (r.type == CTL_TYPE_SELECTOR_WRAP) candidate = Wrap(r, candidate);
            break;
        case CTL_TYPE_FADER:
        case CTL_TYPE_FADER_KNOB:
        case CTL_TYPE_FADER_H: {
            const double factor = shift ? 0.2 : 1.0;
            r.step = factor;
            // aux is the part of the length that the knob cannot travel; what is left stands for
            // the whole range.
            const int travel = r.type == CTL_TYPE_FADER_H ? r.w - r.aux : r.h - r.aux;
            if (travel <= 0) return CTL_RESULT_REDRAW;  // no travel: the knob cannot move
            const int moved = r.type == CTL_TYPE_FADER_H ? -(drag.startX - x) : dyRaw;
            // With a range of 100 and a travel of 200, a move of 50 pixels changes the value by
            // 25, or by 5 with Shift. range is a double and comes first, so no integer division
            // takes place.
            candidate = base + range * moved / travel * factor;
            break;
        }
        case CTL_TYPE_KNOB: {
            // Right and up both raise a knob, and their parts add up: with step 0.5, 10 pixels
            // right and 6 up give 2.5 + 1.5 = 4.
            const double s = std::min(r.step, 1.0);
            candidate = base + s * dx + s * dy;
            break;
        }
        case CTL_TYPE_SCROLL_H:
        case CTL_TYPE_SCROLL_V: {
            const int horizontal = r.type == CTL_TYPE_SCROLL_H;
            const int travel = horizontal ? r.w - r.aux : r.h - r.aux;
            // A bar without room for its thumb to move keeps its value; this also keeps zero out
            // of the division below.
            if (travel <= 0) return CTL_RESULT_REDRAW;
            // Counted positive toward the left or top and then subtracted, so pulling a scroll bar
            // down or right raises its value.
            const int back = horizontal ? drag.startX - x : drag.startY - y;
            candidate = base - range * back / travel;
            break;
        }
        case CTL_TYPE_FREQ_TEXT:
        case CTL_TYPE_FREQ_KNOB: {
            const int delta = r.type == CTL_TYPE_FREQ_KNOB ? dx + dy : dy;
            candidate = base + r.step * delta;
            const double wanted = FrequencyStep(candidate);
            if (wanted != r.step) {
                // Going up a step size moves on by the difference, so the value keeps moving the
                // way the mouse goes instead of snapping back to the coarser grid.
                if (r.step < wanted) candidate += delta > 0 ? wanted - r.step : r.step - wanted;
                r.step = wanted;
                // The new step must not be applied to the distance already covered, so the drag
                // starts again from here. From 195 with step 1, 6 units up give 201; step 10 is
                // wanted, 9 is added, and 210 becomes the new base.
                dragBase_ = candidate;
                drag.startX = x;
                drag.startY = y;
            }
            break;
        }
        default: return CTL_RESULT_REDRAW;
    }
    return Commit(r, RoundAndClamp(r, candidate)) ? CTL_RESULT_REDRAW | CTL_RESULT_CHANGED
                                                  : CTL_RESULT_REDRAW;
}

int CControlList::DoubleClickRule(ListPlatform& platform, int slot) {
    ControlRecord& r = records_[slot];
    switch (r.type) {
        case CTL_TYPE_VALUE:
        case CTL_TYPE_KNOB:
        case CTL_TYPE_FREQ_TEXT:
        case CTL_TYPE_FREQ_KNOB:
        case CTL_TYPE_GAIN_TEXT: return RunDialog(platform, slot, kInputDialogValue);
        case CTL_TYPE_NAME: return RunDialog(platform, slot, kInputDialogName);
        case CTL_TYPE_BUTTON:
        case CTL_TYPE_BUTTON_TOGGLE:
        case CTL_TYPE_BUTTON_PAIR:
        case CTL_TYPE_BUTTON_SELECT:
            ToggleButton(r);
            return (r.flags & CTL_FLAG_CHANGED) != 0 ? CTL_RESULT_CHANGED : 0;
        case CTL_TYPE_CYCLE:
        // Zero coordinates will do, since the rules for cycles and rings read neither the position
        // nor Shift.
        case CTL_TYPE_RING: return PressRule(platform, slot, 0, 0, 0) | CTL_RESULT_CHANGED;
        default: return 0;
    }
}

int CControlList::RunMenu(ListPlatform& platform, int slot, int nested) {
    // The menu runs its own message loop: it works on a copy, and the list and its record are
    // looked up again when it returns.
    const ControlRecord copy = records_[slot];
    const std::uint32_t generation = generation_;
    const int chosen = nested ? platform.PopupNestedValueMenu(copy) : platform.PopupValueMenu(copy);
    if (!StillHere(this, generation)) return 0;
    ControlRecord& r = records_[slot];
    // The slot is compared by id as well, so that a choice made for one control is not stored in
    // another that took its slot meanwhile.
    if (r.id != copy.id) return 0;
    if (!nested && chosen < 0) return 0;  // a dismissed plain menu keeps its value
    return Commit(r, chosen) ? CTL_RESULT_CHANGED : 0;
}

int CControlList::RunDialog(ListPlatform& platform, int slot, int kind) {
    // As with menus, the dialog edits a copy; a name goes into a local buffer first.
    ControlRecord copy = records_[slot];
    char name[kControlTextSize] = {};
    char* target = nullptr;
    if (kind == kInputDialogName) {
        // A name record's textList points to the owner's writable text buffer. The address is kept
        // to write the result back and to notice whether the owner has replaced the buffer.
        target = const_cast<char*>(static_cast<const char*>(copy.textList));
        if (target == nullptr) return 0;
        CopyText(name, target);
        // The dialog works on the local text, so the owner's buffer stays untouched if the dialog
        // is cancelled or the list goes away.
        copy.textList = name;
    }
    // Cleared so that, after the dialog, the flag in the copy can only mean that the dialog
    // accepted an input.
    copy.flags &= ~CTL_FLAG_CHANGED;
    const std::uint32_t generation = generation_;
    platform.RunInputDialog(kind, copy);
    if (!StillHere(this, generation)) return 0;
    ControlRecord& r = records_[slot];
    if (r.id != copy.id) return 0;
    // Nothing was accepted, but the live record may carry a change of its own, from before the
    // dialog or made while it was open; that one is still reported.
    if ((copy.flags & CTL_FLAG_CHANGED) == 0)
        return (r.flags & CTL_FLAG_CHANGED) != 0 ? CTL_RESULT_CHANGED : 0;
    if (kind == kInputDialogName) {
        // The owner's buffer holds (int)max + 1 bytes; the dialog kept the text within that.
        const int max = std::clamp(TruncToInt(r.max), 0, kControlTextSize - 1);
        // Written only if the record still points to the same buffer, as the owner may have
        // exchanged it during the dialog. A max of 20 allows 21 bytes, the terminator included.
        if (r.textList == target) CopyText(target, static_cast<std::size_t>(max) + 1, name);
    } else {
        r.value = copy.value;
    }
    r.flags |= CTL_FLAG_CHANGED | CTL_FLAG_DIRTY;
    return CTL_RESULT_CHANGED;
}
