#pragma once
// Which panel objects are alive. Menus and dialogs run a modal loop in which anything may
// happen: the window may close, the device may go away and take the view's strips and panels
// with it. A handler takes a token before such a loop and asks it afterwards whether its object
// is still there before it touches the object again. GUI thread only.

#include <cstdint>

namespace sv {

// Embedded in an object: registers its address with a fresh generation while it lives.
class LiveObject;

class LiveToken {
public:
    LiveToken() = default;
    LiveToken(const LiveObject* object, std::uint32_t generation)
        : object_(object), generation_(generation) {}
    // 1 while the object lives and has not been renewed since the token was taken; reads
    // nothing of the object.
    int Alive() const;

private:
    const LiveObject* object_ = nullptr;
    std::uint32_t generation_ = 0;
};

class LiveObject {
public:
    LiveObject();
    ~LiveObject();
    LiveObject(const LiveObject&) = delete;
    LiveObject& operator=(const LiveObject&) = delete;

    LiveToken Token() const { return LiveToken(this, generation_); }
    // Tokens taken before no longer count (the object now stands for something else, such as
    // a strip bound to another device).
    void Renew();

private:
    std::uint32_t generation_ = 0;
};

}  // namespace sv
