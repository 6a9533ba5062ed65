// The records, the id index and every setter and getter of the control list.

#include "ui/control_list.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/clock.h"
#include "base/text.h"
#include "base/preference_globals.h"
#include "ui/control_math.h"

namespace sv {
namespace {

// Lists alive now, with the generation of their records. A handler that ran a modal loop (menu or
// dialog) checks it before touching its list again. GUI thread only.
struct LiveList {
    // Used as a key for comparison and not followed, so it may be compared even when a caller's
    // list is already destroyed.
    const CControlList* list;
    std::uint32_t generation;
};
std::vector<LiveList>& LiveLists() {
    // Built on first use, within the first list's constructor. A list with static storage
    // therefore finds it ready and is destroyed before it.
    static std::vector<LiveList> lists;
    return lists;
}
// One counter serves all lists. A new list that happens to get the address of a destroyed one has
// a different number, so a handler of the old list does not take it for its own.
std::uint32_t g_NextGeneration = 1;

}  // namespace

// There is one mouse, so all lists share the start point, the Shift state, the drag mark and the
// wheel remainder. The value a drag started from is kept in each list, as dragBase_.
DragState& SharedDragState() {
    static DragState state;
    return state;
}

}  // namespace sv

using namespace sv;

int BlinkPhase() {
    // On for the first 200 ticks of each 600: tick 1300 leaves 100 and gives 1, tick 1450 leaves
    // 250 and gives 0.
    return TickCount() % 600u < 200u ? 1 : 0;
}

int RoundToInt(double x) {
    // Halves go up, for negative numbers too: 2.5 gives 3 and -2.5 gives -2.
    return TruncToInt(std::floor(x + 0.5));
}

// The record's own disabling flags come first, so the always-enabled mark lifts only the global
// lock and not a control's own disabled state.
int IsControlEnabled(const ControlRecord& record) {
    if ((record.flags & CTL_FLAGS_DISABLED) != 0) return 0;
    // "Lock User Interface": only the controls marked always-enabled take input.
    if (g_DisableInputViews.load(std::memory_order_relaxed) != 0 &&
        (record.flags & CTL_FLAG_ALWAYS_ENABLED) == 0)
        return 0;
    return 1;
}

// Flips the value and marks the button pressed. The active flag stays until OnButtonUp, which then
// has the button drawn again in its released state.
void ToggleButton(ControlRecord& record) {
    record.value = record.value > 0.5 ? 0.0 : 1.0;
    record.flags |= CTL_FLAG_ACTIVE | CTL_FLAG_CHANGED | CTL_FLAG_DIRTY;
    record.lastDrawn = static_cast<int>(record.value);
}

CControlList::CControlList() {
    generation_ = g_NextGeneration++;
    LiveLists().push_back({this, generation_});
}

// Taking the entry out makes StillHere return 0 for a handler that is still waiting in a menu or
// dialog of this list.
CControlList::~CControlList() {
    auto& lists = LiveLists();
    lists.erase(std::remove_if(lists.begin(), lists.end(),
                               [this](const LiveList& l) { return l.list == this; }),
                lists.end());
}

int CControlList::StillHere(const CControlList* list, std::uint32_t generation) {
    // Compares addresses only: the list may be gone, so nothing of it is read.
    for (const LiveList& l : LiveLists()) {
        if (l.list == list) return l.generation == generation ? 1 : 0;
    }
    return 0;
}

// The way from an id to its record for the setters and getters. It gives null for an id that is
// out of range or has no record, and each caller must allow for that.
ControlRecord* CControlList::Lookup(int id) const {
    return ValidId(id) ? index_[id] : nullptr;
}

// Checks only the slot's bounds. The record may be an empty one with a negative id, so callers
// test the id themselves.
ControlRecord* CControlList::AtSlot(int slot) const {
    return slot >= 0 && slot < capacity_ ? &records_[slot] : nullptr;
}

// The pointer leads into records_ and is good only until the next Init or the end of the list.
const ControlRecord* CControlList::Find(int id) const {
    return Lookup(id);
}

// Replaces all records and the index, then copies the template in. The template is checked only
// after the old records are gone, so a refused one leaves the index empty and not the former
// controls in place.
int CControlList::Init(const ControlRecord* templ, int templateCount, int capacity, int width,
                       int height) {
    records_.reset();
    index_.reset();
    capacity_ = std::max(capacity, 0);
    // The index is longer than the record array, so ids need not be smaller than the number of
    // slots.
    indexSize_ = capacity_ + kIndexExtra;
    records_ = std::make_unique<ControlRecord[]>(static_cast<std::size_t>(capacity_));
    index_ = std::make_unique<ControlRecord*[]>(static_cast<std::size_t>(indexSize_));
    width_ = width;
    height_ = height;
    blinkPhase_ = BlinkPhase();
    // Records handed out before this Init are gone: a modal loop that began earlier must not
    // write into the new ones.
    generation_ = g_NextGeneration++;
    // The table entry must follow generation_; otherwise StillHere would refuse handlers that
    // start after this Init.
    for (LiveList& l : LiveLists()) {
        if (l.list == this) l.generation = generation_;
    }
    if (templateCount > capacity_ || templateCount < 0 || (templateCount > 0 && templ == nullptr))
        return 0;
    for (int i = 0; i < templateCount; ++i)
        records_[i] = templ[i];
    // A 0 from here means that some id was out of range or doubled; the records have been copied
    // all the same.
    return BuildIndex();
}

// Points each id at its record and marks the used records for drawing. It is needed whenever the
// records are replaced, since the index holds addresses into them.
int CControlList::BuildIndex() {
    if (!index_) return 0;
    std::fill_n(index_.get(), indexSize_, nullptr);
    int ok = 1;
    for (int slot = 0; slot < capacity_; ++slot) {
        ControlRecord& r = records_[slot];
        if (r.id < 0) continue;
        r.flags |= CTL_FLAG_DIRTY;
        if (!ValidId(r.id) || index_[r.id] != nullptr) {
            ok = 0;  // out of range or a duplicate: the first record keeps the id
            continue;
        }
        index_[r.id] = &r;
    }
    return ok;
}

// Moves controls to the places given by a table whose positions are relative to the origin. Rows
// with unknown ids are passed over, and the result is 1 if at least one record changed.
int CControlList::ApplyLayout(const ControlLayout* rows, int count) {
    if (rows == nullptr) return 0;
    int any = 0;
    for (int i = 0; i < count; ++i) {
        const ControlLayout& row = rows[i];
        ControlRecord* r = Lookup(row.id);
        if (r == nullptr) continue;
        // Worked out before the comparison, so a change of visibility alone counts as a
        // difference, while a row that changes nothing leaves its control undrawn.
        const std::uint32_t flags =
            row.visible != 0 ? (r->flags & ~CTL_FLAG_HIDDEN) : (r->flags | CTL_FLAG_HIDDEN);
        const int x = row.x + originX_, y = row.y + originY_;
        if (r->bitmap == row.bitmap && r->srcX == row.srcX && r->srcY == row.srcY && r->x == x &&
            r->y == y && r->w == row.w && r->h == row.h && r->flags == flags)
            continue;
        r->bitmap = row.bitmap;
        r->srcX = row.srcX;
        r->srcY = row.srcY;
        r->x = x;
        r->y = y;
        r->w = row.w;
        r->h = row.h;
        r->flags = flags | CTL_FLAG_DIRTY;
        any = 1;
    }
    return any;
}

int CControlList::SetOrigin(int x, int y) {
    if (x == originX_ && y == originY_) return 0;
    // Records hold positions with the origin already added, so they move by the difference: an
    // origin going from 10 to 25 takes a control from 40 to 55.
    const int dx = x - originX_, dy = y - originY_;
    for (int slot = 0; slot < capacity_; ++slot) {
        ControlRecord& r = records_[slot];
        if (r.id < 0) continue;
        r.x += dx;
        r.y += dy;
        r.flags |= CTL_FLAG_DIRTY;
        r.lastDrawn = -1;
    }
    originX_ = x;
    originY_ = y;
    return 1;
}

// Changes the area that takes input and has all controls drawn again; their own places and sizes
// stay as they are.
int CControlList::SetSize(int width, int height) {
    if (width == width_ && height == height_) return 0;
    width_ = width;
    height_ = height;
    for (int slot = 0; slot < capacity_; ++slot) {
        ControlRecord& r = records_[slot];
        if (r.id < 0) continue;
        r.flags |= CTL_FLAG_DIRTY;
        r.lastDrawn = -1;
    }
    return 1;
}

// The clip rectangle also limits InHitRect, so it decides where controls can be clicked. Moving
// the right edge from 300 to 400 redraws everything; moving it from 300 to 200 does not.
int CControlList::SetClipRect(int left, int top, int right, int bottom) {
    if (left == clipLeft_ && top == clipTop_ && right == clipRight_ && bottom == clipBottom_)
        return 0;
    // Parts that come into view must be drawn; a smaller clip shows nothing new.
    if (left < clipLeft_ || top < clipTop_ || right > clipRight_ || bottom > clipBottom_)
        InvalidateAll();
    clipLeft_ = left;
    clipTop_ = top;
    clipRight_ = right;
    clipBottom_ = bottom;
    return 1;
}

// Stronger than the marking in SetOrigin and SetSize, as it also sets the full-redraw flag.
void CControlList::InvalidateAll() {
    for (int slot = 0; slot < capacity_; ++slot) {
        ControlRecord& r = records_[slot];
        if (r.id < 0) continue;
        r.flags |= CTL_FLAG_DIRTY | CTL_FLAG_FULLREDRAW;
        r.lastDrawn = -1;
    }
}

// An unknown id reads as 0.0, which the caller cannot tell from a control that is at zero.
double CControlList::GetValue(int id) const {
    const ControlRecord* r = Lookup(id);
    return r != nullptr ? r->value : 0.0;
}

int CControlList::IsOn(int id) const {
    // The sign is ignored, so -1 counts as on.
    return std::fabs(GetValue(id)) > 0.5 ? 1 : 0;
}

int CControlList::GetIntValue(int id) const {
    return TruncToInt(GetValue(id));
}

int CControlList::SetValue(double value, int id, int markChanged, int alsoDragBase) {
    ControlRecord* r = Lookup(id);
    // An equal value ends the call before the flags, so markChanged has no effect unless the value
    // really differs.
    if (r == nullptr || r->value == value) return 0;
    // During a drag the next mouse move counts from dragBase_. Without this update it would bring
    // back the value from before the call.
    if (alsoDragBase && (r->flags & CTL_FLAG_ACTIVE) != 0) dragBase_ = value;
    r->value = value;
    r->flags |= CTL_FLAG_DIRTY;
    if (markChanged) r->flags |= CTL_FLAG_CHANGED;
    // The new group value is passed on to the member buttons. The 1 keeps the buttons' own states
    // from being read back over it.
    if (r->type == CTL_TYPE_RADIO_GROUP_VALUE) UpdateRadioGroup(*r, 1);
    return 1;
}

int CControlList::SetValueClamped(double value, int id, int markChanged) {
    const ControlRecord* r = Lookup(id);
    if (r == nullptr) return 0;
    return SetValue(ClampToRange(*r, value), id, markChanged, 0);
}

int CControlList::SetOn(int id, int on, int markChanged) {
    return SetValue(on ? 1.0 : 0.0, id, markChanged, 0);
}

int CControlList::SetMax(int id, double max) {
    ControlRecord* r = Lookup(id);
    if (r == nullptr || r->max == max) return 0;
    r->max = max;
    // A value above the new limit is pulled down without the changed flag, so the owner does not
    // take it for user input.
    if (r->value > max) r->value = max;
    r->flags |= CTL_FLAG_DIRTY;
    return 1;
}

int CControlList::SetMin(int id, double min) {
    ControlRecord* r = Lookup(id);
    if (r == nullptr) return 0;
    r->min = min;
    // Unlike SetMax, the result tells whether the value moved: raising min from 0 to 2 returns 0
    // at value 5 and 1 at value 1.
    if (r->value >= min) return 0;
    r->value = min;
    r->flags |= CTL_FLAG_DIRTY;
    return 1;
}

// For faders and frequency controls the step set here does not last: the wheel and drag code write
// their own.
int CControlList::SetStep(int id, double step) {
    ControlRecord* r = Lookup(id);
    if (r == nullptr || r->step == step) return 0;
    r->step = step;
    return 1;
}

int CControlList::SetDefault(int id, double def) {
    ControlRecord* r = Lookup(id);
    if (r == nullptr || r->def == def) return 0;
    r->def = def;
    return 1;
}

int CControlList::SetType(int id, int type) {
    ControlRecord* r = Lookup(id);
    if (r == nullptr || r->type == type) return 0;
    r->type = type;
    r->flags |= CTL_FLAG_DIRTY;
    return 1;
}

int CControlList::SetText(int id, const char* text) {
    ControlRecord* r = Lookup(id);
    if (r == nullptr) return 0;
    // The text is compared in the form in which it would be stored, cut to the size of the
    // record's field, so the same long text given twice is no change.
    char name[sizeof r->name];
    CopyText(name, text);
    if (std::strcmp(name, r->name) == 0) return 0;
    CopyText(r->name, name);
    return 1;
}

int CControlList::SetPos(int id, int x, int y) {
    ControlRecord* r = Lookup(id);
    if (r == nullptr) return 0;
    // Only numbers below this one mean "keep this coordinate", for example -1000000; the number
    // itself is still a position.
    constexpr int kKeep = -999999;
    const int nx = x < kKeep ? r->x : x + originX_;
    const int ny = y < kKeep ? r->y : y + originY_;
    if (nx == r->x && ny == r->y) return 0;
    r->x = nx;
    r->y = ny;
    r->flags |= CTL_FLAG_DIRTY;
    return 1;
}

// The result includes the origin, while SetPos expects a position without it. Passing one straight
// to the other would shift the control by the origin.
int CControlList::GetX(int id) const {
    const ControlRecord* r = Lookup(id);
    return r != nullptr ? r->x : -1000;
}

int CControlList::GetY(int id) const {
    const ControlRecord* r = Lookup(id);
    return r != nullptr ? r->y : -1000;
}

int CControlList::SetExtent(int id, int w, int h) {
    ControlRecord* r = Lookup(id);
    if (r == nullptr) return 0;
    // A negative size keeps the present one; zero is stored as a real size.
    const int nw = w < 0 ? r->w : w, nh = h < 0 ? r->h : h;
    if (nw == r->w && nh == r->h) return 0;
    r->w = nw;
    r->h = nh;
    r->flags |= CTL_FLAG_DIRTY;
    return 1;
}

int CControlList::SetBitmap(int id, int bitmap) {
    ControlRecord* r = Lookup(id);
    if (r == nullptr || r->bitmap == bitmap) return 0;
    r->bitmap = bitmap;
    r->flags |= CTL_FLAG_DIRTY;
    return 1;
}

int CControlList::SetBitmapSource(int id, int srcX, int srcY) {
    ControlRecord* r = Lookup(id);
    if (r == nullptr) return 0;
    const int nx = srcX < 0 ? r->srcX : srcX, ny = srcY < 0 ? r->srcY : srcY;
    if (nx == r->srcX && ny == r->srcY) return 0;
    r->srcX = nx;
    r->srcY = ny;
    r->flags |= CTL_FLAG_DIRTY;
    return 1;
}

// Only the pointer is kept, so the data must outlive its use by the record. Data changed in place
// behind the same pointer is not noticed and needs ForceRedraw.
int CControlList::SetTextList(int id, const void* textList) {
    ControlRecord* r = Lookup(id);
    if (r == nullptr || r->textList == textList) return 0;
    r->textList = textList;
    r->flags |= CTL_FLAG_DIRTY;
    return 1;
}

// Writes aux, which other types use differently: as the untravelled length of faders and scroll
// bars, and as the extra click width in InHitRect.
int CControlList::SetTextColor(int id, int value) {
    ControlRecord* r = Lookup(id);
    if (r == nullptr || r->aux == value) return 0;
    r->aux = value;
    r->flags |= CTL_FLAG_DIRTY;
    return 1;
}

int CControlList::ForceRedraw(int id) {
    ControlRecord* r = Lookup(id);
    if (r == nullptr || r->lastDrawn == -1) return 0;
    r->lastDrawn = -1;
    r->flags |= CTL_FLAG_DIRTY;
    return 1;
}

int CControlList::SetFlags(std::uint32_t mask, int on, int id) {
    ControlRecord* r = Lookup(id);
    if (r == nullptr) return 0;
    if (on) {
        if ((r->flags & mask) != 0) return 0;
        r->flags |= mask | CTL_FLAG_DIRTY;
        return 1;
    }
    if ((r->flags & mask) == 0) return 0;
    // The dirty flag is added after the mask is taken away, so the record is drawn again even if
    // the mask contained that flag.
    r->flags = (r->flags & ~mask) | CTL_FLAG_DIRTY;
    return 1;
}

int CControlList::TestFlags(int id, std::uint32_t mask) const {
    const ControlRecord* r = Lookup(id);
    return r != nullptr && (r->flags & mask) != 0 ? 1 : 0;
}

// With clear set, a change is handed out once and the next call returns 0; without it the flag
// stays for another reader.
int CControlList::TakeChanged(int id, int clear) {
    ControlRecord* r = Lookup(id);
    if (r == nullptr || (r->flags & CTL_FLAG_CHANGED) == 0) return 0;
    if (clear) r->flags &= ~CTL_FLAG_CHANGED;
    return 1;
}

int CControlList::IsChangedAt(int slot) const {
    const ControlRecord* r = AtSlot(slot);
    return r != nullptr && r->id >= 0 && (r->flags & CTL_FLAG_CHANGED) != 0 ? 1 : 0;
}

// Returns -1 outside the list, and an empty slot returns its own negative id, so a caller should
// test for less than zero.
int CControlList::GetIdAt(int slot) const {
    const ControlRecord* r = AtSlot(slot);
    return r != nullptr ? r->id : -1;
}

int CControlList::InArea(int x, int y) const {
    // Both edges count as inside: with origin 0 and width 100, x = 100 is accepted.
    return x >= originX_ && x <= originX_ + width_ && y >= originY_ && y <= originY_ + height_;
}

int CControlList::InHitRect(const ControlRecord& r, int x, int y, int withExtra) const {
    int extra = 0;
    if (withExtra && (r.flags & CTL_FLAG_HIT_EXTEND) != 0) {
        const int byHeight =
            r.type == CTL_TYPE_SELECTOR || r.type == CTL_TYPE_NAME || r.type == CTL_TYPE_MENU;
        // The extra part lies to the right of the control. For these three types it is as wide as
        // the control is high: x 10, w 50 and h 20 reach to 80 instead of 60.
        extra = byHeight ? r.h : r.aux;
    }
    // Cut to the clip rectangle, so a control scrolled out of view cannot be hit. The right edge
    // includes x + w, while the bottom stops at y + h - 1.
    const int left = std::max(clipLeft_, r.x), right = std::min(clipRight_, r.x + r.w + extra);
    const int top = std::max(clipTop_, r.y), bottom = std::min(clipBottom_, r.y + r.h - 1);
    return x >= left && x <= right && y >= top && y <= bottom;
}

// Answers which control is under a press without changing anything. Slots are searched from the
// end, so the highest one wins where controls overlap, and disabled controls are found too; only
// hidden ones are left out.
int CControlList::HitTest(unsigned msg, std::intptr_t lParam) const {
    if (msg != kMsgLButtonDown && msg != kMsgLButtonDblClk) return -1;
    const int x = static_cast<std::int16_t>(lParam & 0xFFFF);
    const int y = static_cast<std::int16_t>((lParam >> 16) & 0xFFFF);
    if (!InArea(x, y)) return -1;
    for (int slot = capacity_ - 1; slot >= 0; --slot) {
        const ControlRecord& r = records_[slot];
        if (r.id < 0 || (r.flags & CTL_FLAG_HIDDEN) != 0) continue;
        if (InHitRect(r, x, y, 1)) return r.id;
    }
    return -1;
}

// max holds the index of the last member, so a max of 3 means four members. A group without a
// member list has none.
int CControlList::RadioMemberCount(const ControlRecord& group) const {
    if (group.textList == nullptr) return 0;
    // Member ids are signed 8-bit numbers: a group never has more than 128 members.
    return std::clamp(TruncToInt(group.max) + 1, 0, 128);
}

// Keeps a group's value, the index of the member that is on, in step with its buttons. It first
// reads the buttons, unless noTake is set, and then writes the value back to all of them.
void CControlList::UpdateRadioGroup(ControlRecord& group, int noTake) {
    if (group.type != CTL_TYPE_RADIO_GROUP && group.type != CTL_TYPE_RADIO_GROUP_VALUE) return;
    if ((group.flags & CTL_FLAG_HIDDEN) != 0) return;
    const auto* members = static_cast<const signed char*>(group.textList);
    const int count = RadioMemberCount(group);
    if (!noTake) {
        int lastOn = -1, chosen = -1;
        for (int i = 0; i < count; ++i) {
            ControlRecord* m = Lookup(members[i]);
            if (m == nullptr || m->value <= 0.5) continue;
            lastOn = i;
            // Taking the flag moves the change from the button to the group. With button 0 on and
            // button 2 just pressed, chosen becomes 2, and the loop at the end turns button 0 off.
            if (TakeChanged(m->id, 1)) chosen = i;
        }
        if (chosen >= 0) {
            SetValue(chosen, group.id, 0, 0);
            // Set directly, because SetValue does nothing when the group already has this value,
            // and the press must still reach the owner.
            group.flags |= CTL_FLAG_CHANGED;
        } else if (group.type == CTL_TYPE_RADIO_GROUP) {
            // With no newly pressed button, a plain group follows whatever is on, and takes -1
            // when its last button was switched off. The other group type keeps its value, so the
            // final loop switches that button on again.
            SetValue(lastOn, group.id, 1, 0);
        }
    }
    const int on = TruncToInt(group.value);
    for (int i = 0; i < count; ++i) {
        ControlRecord* m = Lookup(members[i]);
        // Written without the changed flag, or the next call would take this adjustment for a
        // press by the user.
        if (m != nullptr) SetValue(i == on ? 1.0 : 0.0, m->id, 0, 0);
    }
}
