/*
 * Finds and runs the handler for a command or a menu update, and delays an object's deletion while
 * its handlers run. The dispatch calls look an id up through FindEntry, which walks from the most
 * derived map to the base, and then call the entry's thunk inside a BusyScope. That scope and
 * DeleteWhenIdle share a counter and a pending flag, which decide who performs the delete.
 */
#include "framework/command_target.h"

#include "framework/application.h"

namespace sv {

void CommandUI::Enable(bool on) {
    // After Delete the index names the item that moved up, so every setter stops here rather than
    // change a neighbour.
    if (deleted_) return;
    ::EnableMenuItem(menu_, index_, MF_BYPOSITION | (on ? MF_ENABLED : MF_GRAYED));
}

void CommandUI::SetCheck(int state) {
    if (deleted_) return;
    ::CheckMenuItem(menu_, index_, MF_BYPOSITION | (state ? MF_CHECKED : MF_UNCHECKED));
}

void CommandUI::SetText(const char* text) {
    if (deleted_ || text == nullptr) return;
    MENUITEMINFOA info = {};
    info.cbSize = sizeof(info);
    // Only the text is marked for change, so the item keeps its id and state.
    info.fMask = MIIM_STRING;
    info.dwTypeData = const_cast<char*>(text);
    ::SetMenuItemInfoA(menu_, index_, TRUE, &info);
}

void CommandUI::Delete() {
    if (deleted_) return;
    ::DeleteMenu(menu_, index_, MF_BYPOSITION);
    deleted_ = true;
}

// The value 1 means nothing. Watches test only whether the token still exists, and this object
// holds its owning reference.
CommandTarget::CommandTarget() : life_(std::make_shared<const int>(1)) {}

CommandTarget::~CommandTarget() = default;

const MessageMap* CommandTarget::GetMessageMap() const {
    static const MessageMap kMap{};
    return &kMap;
}

const MessageMapEntry* CommandTarget::FindEntry(EntryKind kind, UINT first, UINT code) const {
    for (const MessageMap* map = GetMessageMap(); map != nullptr; map = map->base) {
        for (const MessageMapEntry& e : map->entries) {
            switch (kind) {
                case EntryKind::kMessage:
                    if (e.kind == kind && e.first == first) return &e;
                    break;
                case EntryKind::kCommand:
                case EntryKind::kCommandRange:
                    // Single commands and ranges are searched together, in table order. Command
                    // 32881 thus matches a range of 32880 to 32883 even though the caller asks for
                    // kCommand.
                    if ((e.kind == EntryKind::kCommand || e.kind == EntryKind::kCommandRange) &&
                        first >= e.first && first <= e.last)
                        return &e;
                    break;
                case EntryKind::kUpdate:
                    if (e.kind == kind && first >= e.first && first <= e.last) return &e;
                    break;
                case EntryKind::kControl:
                case EntryKind::kNotify:
                    // For these two kinds, last holds the notification code and not the end of a
                    // range.
                    if (e.kind == kind && e.first == first && e.last == code) return &e;
                    break;
            }
        }
    }
    return nullptr;
}

bool CommandTarget::DispatchCommand(UINT id) {
    const MessageMapEntry* e = FindEntry(EntryKind::kCommand, id, 0);
    if (e == nullptr) return false;
    // The handler may ask for this object's deletion. The scope may carry it out on return, so no
    // member is touched after the call.
    BusyScope busy(this);
    e->thunk(this, id, 0, 0, nullptr);
    return true;
}

bool CommandTarget::DispatchUpdate(CommandUI& ui) {
    const MessageMapEntry* e = FindEntry(EntryKind::kUpdate, ui.Id(), 0);
    if (e == nullptr) return false;
    BusyScope busy(this);
    e->thunk(this, ui.Id(), 0, 0, &ui);
    return true;
}

void CommandTarget::DeleteWhenIdle() {
    // Dropped before the busy test, so watches answer null at once even while handlers are still
    // running.
    life_.reset();
    if (busy_ > 0) {
        deletePending_ = true;
        return;
    }
    delete this;
}

CommandTarget::BusyScope::~BusyScope() {
    // With two nested handlers the count goes from 2 to 1 to 0, and only the outermost scope
    // deletes.
    if (--t_->busy_ == 0 && t_->deletePending_) delete t_;
}

}  // namespace sv
