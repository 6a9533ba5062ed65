/*
 * Keeps a fixed table of yes/no questions that one thread posts and another answers, under a
 * single mutex. A slot goes from free to posted, shown and answered, and reading the answer frees
 * it; a withdrawal frees it from whichever state it is in. Both sides refer to a slot by ticket
 * alone, so a late answer to a withdrawn question finds no slot and is dropped.
 */
#include "model/groups/device_question.h"

#include <array>
#include <mutex>

#include "base/text.h"

namespace sv {
namespace {

enum class QuestionState { kFree, kPosted, kShown, kAnswered };

struct Slot {
    QuestionState state = QuestionState::kFree;
    int answer = 1;
    DeviceQuestion question;
};

struct QuestionTable {
    std::mutex mutex;
    std::array<Slot, kDeviceQuestionSlots> slots;
    bool taken = false;
    int nextTicket = 1;
};

QuestionTable& Table() {
    static QuestionTable table;
    return table;
}

Slot* Find(QuestionTable& t, int ticket) {
    if (ticket <= 0) return nullptr;
    for (Slot& s : t.slots) {
        // Free slots keep their old ticket number, so the state must be tested too or a released
        // ticket would still match.
        if (s.state != QuestionState::kFree && s.question.ticket == ticket) return &s;
    }
    return nullptr;
}

}  // namespace

void SetDeviceQuestionsTaken(bool taken) {
    QuestionTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.taken = taken;
}

int PostDeviceQuestion(const char* text, const char* caption) {
    QuestionTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (!t.taken) return 0;
    for (Slot& s : t.slots) {
        if (s.state != QuestionState::kFree) continue;
        s.state = QuestionState::kPosted;
        s.answer = 1;
        s.question.ticket = t.nextTicket;
        // Wraps from 0x7FFFFFFE to 1, so a ticket is never 0 or negative, the values Find rejects.
        t.nextTicket = t.nextTicket >= 0x7FFFFFFE ? 1 : t.nextTicket + 1;
        CopyText(s.question.text, text);
        CopyText(s.question.caption, caption);
        return s.question.ticket;
    }
    return 0;
}

int TakeDeviceAnswer(int ticket) {
    QuestionTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    Slot* s = Find(t, ticket);
    if (s == nullptr) return 1;
    if (s->state != QuestionState::kAnswered) return -1;
    // An answer can be read once: after a "no" has been fetched, asking again with the same ticket
    // yields the default 1.
    s->state = QuestionState::kFree;
    return s->answer;
}

void WithdrawDeviceQuestion(int ticket) {
    QuestionTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (Slot* s = Find(t, ticket)) s->state = QuestionState::kFree;
}

int TakeDeviceQuestion(DeviceQuestion* out) {
    if (out == nullptr) return 0;
    QuestionTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    Slot* oldest = nullptr;
    for (Slot& s : t.slots) {
        if (s.state == QuestionState::kPosted &&
            (oldest == nullptr || s.question.ticket < oldest->question.ticket))
            oldest = &s;
    }
    if (oldest == nullptr) return 0;
    // Without this step the next call would hand out the same question again.
    oldest->state = QuestionState::kShown;
    *out = oldest->question;
    return 1;
}

void AnswerDeviceQuestion(int ticket, int yes) {
    QuestionTable& t = Table();
    std::lock_guard<std::mutex> lock(t.mutex);
    Slot* s = Find(t, ticket);
    if (s == nullptr) return;
    s->answer = yes != 0 ? 1 : 0;
    s->state = QuestionState::kAnswered;
}

}  // namespace sv
