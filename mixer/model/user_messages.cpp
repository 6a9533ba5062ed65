/*
 * Holds one process-wide ring of messages and a small table of pending answers, both guarded by
 * the same mutex. A question lives in both: posting it reserves an answer slot and queues the text
 * under one ticket, and the slot stays taken until TakeUserAnswer collects the answer or
 * CancelUserQuestion gives up. The queue entry may outlive the slot, so TakeUserMessage checks the
 * table before it hands out a question.
 */
#include "model/user_messages.h"

#include <cstdio>
#include <mutex>

#include "base/text.h"

namespace {

struct PendingAnswer {
    std::uint32_t ticket = 0;  // 0: free
    int answered = 0;
    int yes = 0;
};

struct MessageQueue {
    std::mutex mutex;
    UserMessage entries[kUserMessageQueueSize];
    int first = 0;
    int count = 0;
    PendingAnswer answers[kUserQuestionSlots];
    std::uint32_t nextTicket = 1;
    bool questionsTaken = false;
};

PendingAnswer* FindAnswer(MessageQueue& q, std::uint32_t ticket) {
    // Free slots carry ticket 0, so without this test a plain message's 0 would match one of them.
    if (ticket == 0) return nullptr;
    for (PendingAnswer& a : q.answers) {
        if (a.ticket == ticket) return &a;
    }
    return nullptr;
}

// Appends under the queue's lock. 1 queued, 0 full.
int PushLocked(MessageQueue& q, const char* text, const char* caption, std::uint32_t question) {
    if (q.count >= kUserMessageQueueSize) return 0;
    // The free place follows the newest entry: first 14 and count 3 give 17, which wraps to 1.
    UserMessage& m = q.entries[(q.first + q.count) % kUserMessageQueueSize];
    sv::CopyText(m.text, text);
    sv::CopyText(m.caption, caption);
    m.question = question;
    ++q.count;
    return 1;
}

MessageQueue& Queue() {
    static MessageQueue queue;
    return queue;
}

}  // namespace

int PostUserMessage(const char* text, const char* caption) {
    MessageQueue& q = Queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    return PushLocked(q, text, caption, 0);
}

int PostSaveFailedMessage(const char* folder, const char* fileName) {
    char text[kUserMessageTextSize];
    // The folder comes last, so that a very long one is what gets cut.
    std::snprintf(text, sizeof(text),
                  "A settings file could not be saved; it still holds its previous content.\n\n"
                  "File: %s\nFolder: %s",
                  fileName != nullptr ? fileName : "", folder != nullptr ? folder : "");
    return PostUserMessage(text, "Sonvista FX");
}

int TakeUserMessage(UserMessage* out) {
    if (out == nullptr) return 0;
    MessageQueue& q = Queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    while (q.count > 0) {
        // This refers to the ring entry itself. Moving first and count on before the copy is sound
        // because the lock is held until the return, so no post can reuse the entry.
        const UserMessage& m = q.entries[q.first];
        q.first = (q.first + 1) % kUserMessageQueueSize;
        --q.count;
        // A question whose poster stopped waiting is not shown.
        if (m.question != 0 && FindAnswer(q, m.question) == nullptr) continue;
        *out = m;
        return 1;
    }
    return 0;
}

void SetUserQuestionsTaken(bool taken) {
    MessageQueue& q = Queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    q.questionsTaken = taken;
}

std::uint32_t PostUserQuestion(const char* text, const char* caption) {
    MessageQueue& q = Queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    if (!q.questionsTaken) return 0;
    PendingAnswer* slot = nullptr;
    for (PendingAnswer& a : q.answers) {
        if (a.ticket == 0) {
            slot = &a;
            break;
        }
    }
    // The slot is found before the message is queued, so a failure on either side leaves no
    // question without a slot and no slot without a question.
    if (slot == nullptr) return 0;
    const std::uint32_t ticket = q.nextTicket;
    if (PushLocked(q, text, caption, ticket) == 0) return 0;
    // Ticket 0 is skipped on wrap-around because it marks a free slot and an ordinary message.
    q.nextTicket = q.nextTicket == 0xFFFFFFFFu ? 1 : q.nextTicket + 1;
    *slot = PendingAnswer{ticket, 0, 0};
    return ticket;
}

int AnswerUserQuestion(std::uint32_t ticket, int yes) {
    MessageQueue& q = Queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    PendingAnswer* a = FindAnswer(q, ticket);
    if (a == nullptr) return 0;
    // The slot keeps its ticket here, as the poster still has to find it.
    a->answered = 1;
    a->yes = yes != 0 ? 1 : 0;
    return 1;
}

int TakeUserAnswer(std::uint32_t ticket, int* yes) {
    MessageQueue& q = Queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    PendingAnswer* a = FindAnswer(q, ticket);
    if (a == nullptr) return -1;
    if (a->answered == 0) return 0;
    // Collecting the answer frees the slot even when yes is null, so a second call with this
    // ticket returns -1.
    if (yes != nullptr) *yes = a->yes;
    *a = PendingAnswer{};
    return 1;
}

void CancelUserQuestion(std::uint32_t ticket) {
    MessageQueue& q = Queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    // Only the slot is freed; a message still queued is dropped later by TakeUserMessage.
    if (PendingAnswer* a = FindAnswer(q, ticket)) *a = PendingAnswer{};
}
