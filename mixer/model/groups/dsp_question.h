#pragma once
// One Yes/No question of a device model to the user, asked through the user-message queue: the
// GUI thread shows it and answers; the device tick looks for the answer on each pass and goes
// on meanwhile. A question still open when its owner goes is withdrawn.

#include <cstdint>

#include "model/user_messages.h"

class CDeviceQuestion {
public:
    CDeviceQuestion() = default;
    ~CDeviceQuestion() { Cancel(); }
    CDeviceQuestion(const CDeviceQuestion&) = delete;
    CDeviceQuestion& operator=(const CDeviceQuestion&) = delete;

    // 1 asked; 0 when the queue could not take it (the caller takes the default answer).
    int Ask(const char* text, const char* caption) {
        Cancel();
        ticket_ = PostUserQuestion(text, caption);
        return ticket_ != 0 ? 1 : 0;
    }
    // 1 answered (*yes filled, the question is done), 0 still waiting or nothing asked.
    int Poll(int* yes) {
        if (ticket_ == 0) return 0;
        const int r = TakeUserAnswer(ticket_, yes);
        if (r == 0) return 0;
        const bool lost = r < 0;
        ticket_ = 0;
        // A question that vanished from the table counts as the default answer.
        if (lost && yes != nullptr) *yes = 1;
        return 1;
    }
    void Cancel() {
        if (ticket_ != 0) CancelUserQuestion(ticket_);
        ticket_ = 0;
    }
    bool IsWaiting() const { return ticket_ != 0; }
    std::uint32_t Ticket() const { return ticket_; }

private:
    std::uint32_t ticket_ = 0;
};
