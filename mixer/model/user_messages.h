#pragma once
// Messages for the user that arise away from the window that should show them (a refused file
// load on a device model, a device-side event). They are queued here and shown by the GUI thread,
// which drains the queue (the application shell's timer); nothing that posts ever waits for a box.
// A question (Yes/No) carries a ticket: the GUI thread answers it with AnswerUserQuestion, and
// the poster looks for the answer on its own thread (a device tick goes on while it waits).

#include <cstddef>
#include <cstdint>

// The device models' questions run to about 300 characters.
inline constexpr std::size_t kUserMessageTextSize = 512;
inline constexpr std::size_t kUserMessageCaptionSize = 64;
// A full queue drops new messages: the user has a backlog of boxes to close already.
inline constexpr int kUserMessageQueueSize = 16;

// Questions waiting for their answer (asked and not yet taken or cancelled).
inline constexpr int kUserQuestionSlots = 16;

struct UserMessage {
    char text[kUserMessageTextSize] = {};
    char caption[kUserMessageCaptionSize] = {};
    // Nonzero: a Yes/No question; pass the ticket to AnswerUserQuestion.
    std::uint32_t question = 0;
};

// Queues a message box; any thread. 1 queued, 0 dropped (queue full).
int PostUserMessage(const char* text, const char* caption);
// Tells the user that the settings file fileName in folder could not be saved and that the file
// there still holds its previous content. Any thread. 1 queued, 0 dropped.
int PostSaveFailedMessage(const char* folder, const char* fileName);
// The oldest queued message, for the GUI thread to show. 1 when out was filled, 0 when none.
int TakeUserMessage(UserMessage* out);

// GUI thread: whether questions are shown and answered from now on. Until a program says so (one
// without windows never does) a question gets no ticket and its asker goes on with its default
// answer, so a device never waits for a box nobody will see.
void SetUserQuestionsTaken(bool taken);
// Queues a Yes/No question; any thread. Returns its ticket (nonzero), or 0 when it was dropped
// (nobody takes questions, or the queue or answer table is full).
std::uint32_t PostUserQuestion(const char* text, const char* caption);
// The GUI thread's answer (yes 1, no 0). 1 stored; 0 for a ticket nobody waits for any more.
int AnswerUserQuestion(std::uint32_t ticket, int yes);
// The poster's look for the answer: 1 answered (*yes filled; the ticket is done), 0 still
// waiting, -1 unknown ticket.
int TakeUserAnswer(std::uint32_t ticket, int* yes);
// The poster no longer waits (it is being destroyed, or its device went away); a later answer
// is dropped and a question not yet shown is not shown.
void CancelUserQuestion(std::uint32_t ticket);
