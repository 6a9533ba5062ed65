#pragma once
// Message maps, command routing and update handlers: what every framework object that takes
// commands (application, document, window) shares.
//
// A class that handles messages or commands overrides GetMessageMap with a table of entries and
// the map of its base class:
//
//   const sv::MessageMap* CMyView::GetMessageMap() const {
//       static constexpr sv::MessageMapEntry kEntries[] = {
//           sv::OnMessage<WM_TIMER, &CMyView::OnTimer>(),            // LRESULT (WPARAM, LPARAM)
//           sv::OnCommand<32847, &CMyView::OnMixer>(),               // void ()
//           sv::OnCommandRange<32880, 32883, &CMyView::OnLink>(),    // void (UINT id)
//           sv::OnUpdate<32847, &CMyView::OnUpdateMixer>(),          // void (sv::CommandUI&)
//           sv::OnControl<1168, BN_CLICKED, &CMyDlg::OnDynClick>(),  // void (), dialogs
//           sv::OnNotify<1074, LVN_ITEMCHANGED, &CMyPage::OnItem>(), // LRESULT (NMHDR*)
//       };
//       static const sv::MessageMap kMap{View::GetMessageMap(), kEntries};
//       return &kMap;
//   }
//
// The most derived entry wins; a handler that wants its base's behaviour calls the base's
// handler function by name. Handlers are plain member functions: nothing in application code
// sees a window procedure.
//
// Lifetime: objects that a handler, a modal loop or a message can destroy (windows, documents)
// are never deleted while one of their own handlers is still running: deletion waits until the
// outermost running handler of that object returns. Code that runs a modal loop (a dialog, a
// message box, a file dialog, a tracked menu) and wants to use an object afterwards keeps a
// sv::Watch on it and asks it again after the loop: the answer is null once the object is gone
// or going.

#include <windows.h>

#include <cstddef>
#include <memory>
#include <span>

namespace sv {

class CommandTarget;
class CommandUI;

enum class EntryKind { kMessage, kCommand, kCommandRange, kUpdate, kControl, kNotify };

struct MessageMapEntry {
    EntryKind kind = EntryKind::kMessage;
    UINT first = 0;  // message, command or control id
    UINT last = 0;   // last id of a range; the notification code of kControl and kNotify
    LRESULT (*thunk)(CommandTarget*, UINT id, WPARAM, LPARAM, CommandUI*) = nullptr;
};

struct MessageMap {
    const MessageMap* base = nullptr;
    std::span<const MessageMapEntry> entries;
};

namespace detail {
template <typename>
struct MemberOf;
template <typename C, typename R, typename... A>
struct MemberOf<R (C::*)(A...)> {
    using type = C;
};
template <auto Fn>
using ClassOf = typename MemberOf<decltype(Fn)>::type;
}  // namespace detail

template <UINT Msg, auto Fn>
constexpr MessageMapEntry OnMessage() {
    return {EntryKind::kMessage, Msg, Msg,
            [](CommandTarget* t, UINT, WPARAM wp, LPARAM lp, CommandUI*) -> LRESULT {
                return (static_cast<detail::ClassOf<Fn>*>(t)->*Fn)(wp, lp);
            }};
}

template <UINT Id, auto Fn>
constexpr MessageMapEntry OnCommand() {
    return {EntryKind::kCommand, Id, Id,
            [](CommandTarget* t, UINT, WPARAM, LPARAM, CommandUI*) -> LRESULT {
                (static_cast<detail::ClassOf<Fn>*>(t)->*Fn)();
                return 0;
            }};
}

template <UINT First, UINT Last, auto Fn>
constexpr MessageMapEntry OnCommandRange() {
    static_assert(First <= Last);
    return {EntryKind::kCommandRange, First, Last,
            [](CommandTarget* t, UINT id, WPARAM, LPARAM, CommandUI*) -> LRESULT {
                (static_cast<detail::ClassOf<Fn>*>(t)->*Fn)(id);
                return 0;
            }};
}

template <UINT Id, auto Fn>
constexpr MessageMapEntry OnUpdate() {
    return {EntryKind::kUpdate, Id, Id,
            [](CommandTarget* t, UINT, WPARAM, LPARAM, CommandUI* ui) -> LRESULT {
                (static_cast<detail::ClassOf<Fn>*>(t)->*Fn)(*ui);
                return 0;
            }};
}

template <UINT First, UINT Last, auto Fn>
constexpr MessageMapEntry OnUpdateRange() {
    static_assert(First <= Last);
    return {EntryKind::kUpdate, First, Last,
            [](CommandTarget* t, UINT, WPARAM, LPARAM, CommandUI* ui) -> LRESULT {
                (static_cast<detail::ClassOf<Fn>*>(t)->*Fn)(*ui);
                return 0;
            }};
}

// A control's notification through WM_COMMAND (BN_CLICKED, CBN_SELCHANGE, LBN_DBLCLK, ...).
template <UINT Id, UINT Code, auto Fn>
constexpr MessageMapEntry OnControl() {
    return {EntryKind::kControl, Id, Code,
            [](CommandTarget* t, UINT, WPARAM, LPARAM, CommandUI*) -> LRESULT {
                (static_cast<detail::ClassOf<Fn>*>(t)->*Fn)();
                return 0;
            }};
}

// A control's notification through WM_NOTIFY; the handler's result is the message's result.
template <UINT Id, UINT Code, auto Fn>
constexpr MessageMapEntry OnNotify() {
    return {EntryKind::kNotify, Id, Code,
            [](CommandTarget* t, UINT, WPARAM, LPARAM lp, CommandUI*) -> LRESULT {
                return (static_cast<detail::ClassOf<Fn>*>(t)->*Fn)(reinterpret_cast<NMHDR*>(lp));
            }};
}

// One menu item while its menu opens; update handlers set what the item shows.
class CommandUI {
public:
    CommandUI(HMENU menu, UINT index, UINT id) : menu_(menu), index_(index), id_(id) {}

    UINT Id() const { return id_; }
    HMENU Menu() const { return menu_; }
    UINT Index() const { return index_; }
    void Enable(bool on);
    void SetCheck(int state);  // 0 unchecked, 1 checked
    void SetText(const char* text);
    // Removes the item from its menu (the walk then continues with the item that took its place).
    void Delete();
    bool Deleted() const { return deleted_; }

private:
    HMENU menu_ = nullptr;
    UINT index_ = 0;
    UINT id_ = 0;
    bool deleted_ = false;
};

class CommandTarget {
public:
    CommandTarget();
    virtual ~CommandTarget();
    CommandTarget(const CommandTarget&) = delete;
    CommandTarget& operator=(const CommandTarget&) = delete;

    virtual const MessageMap* GetMessageMap() const;

    // Runs this object's own handler for the command (its map chain only); true when one ran.
    bool DispatchCommand(UINT id);
    // Runs this object's own update handler for the item; true when one ran.
    bool DispatchUpdate(CommandUI& ui);
    // The routing of a command or an update: by default this object alone. Views add their
    // document, frames their active view and the application.
    virtual bool RouteCommand(UINT id) { return DispatchCommand(id); }
    virtual bool RouteUpdate(CommandUI& ui) { return DispatchUpdate(ui); }

    // The entry of the map chain that takes a message, a control or a notification, or null.
    const MessageMapEntry* FindEntry(EntryKind kind, UINT first, UINT code) const;

    // The liveness token that sv::Watch observes: it expires when the object is gone or going.
    std::weak_ptr<const int> LifeToken() const { return life_; }

protected:
    // Marks the object as going (watches answer null from now on) and deletes it once no handler
    // of it is running. Only for objects created with new that own themselves.
    void DeleteWhenIdle();
    bool Dying() const { return life_ == nullptr; }

    // Held while one of the object's handlers runs: deletion waits for the last one.
    class BusyScope {
    public:
        explicit BusyScope(CommandTarget* t) : t_(t) { ++t_->busy_; }
        ~BusyScope();
        BusyScope(const BusyScope&) = delete;
        BusyScope& operator=(const BusyScope&) = delete;

    private:
        CommandTarget* t_;
    };

private:
    std::shared_ptr<const int> life_;
    int busy_ = 0;
    bool deletePending_ = false;
};

// A reference that looks its object up again: null once the object was deleted or is going.
template <typename T>
class Watch {
public:
    Watch() = default;
    explicit Watch(T* object) : object_(object), life_(object ? object->LifeToken() : Token{}) {}
    T* Get() const { return life_.expired() ? nullptr : object_; }
    explicit operator bool() const { return Get() != nullptr; }

private:
    using Token = std::weak_ptr<const int>;
    T* object_ = nullptr;
    Token life_;
};

}  // namespace sv
