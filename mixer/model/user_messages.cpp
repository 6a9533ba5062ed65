#include "model/user_messages.h"

#include <cstdio>
#include <mutex>

#include "base/text.h"

namespace {

struct MessageQueue {
    std::mutex mutex;
    UserMessage entries[kUserMessageQueueSize];
    int first = 0;
    int count = 0;
};

MessageQueue& Queue() {
    static MessageQueue queue;
    return queue;
}

}  // namespace

int PostUserMessage(const char* text, const char* caption) {
    MessageQueue& q = Queue();
    std::lock_guard<std::mutex> lock(q.mutex);
    if (q.count >= kUserMessageQueueSize) return 0;
    UserMessage& m = q.entries[(q.first + q.count) % kUserMessageQueueSize];
    sv::CopyText(m.text, text);
    sv::CopyText(m.caption, caption);
    ++q.count;
    return 1;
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
    if (q.count == 0) return 0;
    *out = q.entries[q.first];
    q.first = (q.first + 1) % kUserMessageQueueSize;
    --q.count;
    return 1;
}
