#pragma once
// Messages for the user that arise away from the window that should show them (a refused file
// load on a device model, a device-side event). They are queued here and shown by the GUI thread,
// which drains the queue (the application shell's timer); nothing that posts ever waits for a box.

#include <cstddef>

inline constexpr std::size_t kUserMessageTextSize = 256;
inline constexpr std::size_t kUserMessageCaptionSize = 64;
// A full queue drops new messages: the user has a backlog of boxes to close already.
inline constexpr int kUserMessageQueueSize = 16;

struct UserMessage {
    char text[kUserMessageTextSize] = {};
    char caption[kUserMessageCaptionSize] = {};
};

// Queues a message box; any thread. 1 queued, 0 dropped (queue full).
int PostUserMessage(const char* text, const char* caption);
// Tells the user that the settings file fileName in folder could not be saved and that the file
// there still holds its previous content. Any thread. 1 queued, 0 dropped.
int PostSaveFailedMessage(const char* folder, const char* fileName);
// The oldest queued message, for the GUI thread to show. 1 when out was filled, 0 when none.
int TakeUserMessage(UserMessage* out);
