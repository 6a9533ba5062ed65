#pragma once
// Yes/No questions a device model asks the user. The device tick never shows a box: it posts its
// question here and looks for the answer on its later ticks, holding back what depends on it;
// the GUI thread takes the question, asks the user and answers it. While no GUI takes questions
// (a program without windows, or before the windows exist), a question gets no ticket and the
// asker goes on with its default answer.
//
// Threads: any; a short lock guards the table.

#include <cstddef>

namespace sv {

inline constexpr std::size_t kDeviceQuestionTextSize = 320;
inline constexpr std::size_t kDeviceQuestionCaptionSize = 64;
inline constexpr int kDeviceQuestionSlots = 8;

struct DeviceQuestion {
    int ticket = 0;
    char text[kDeviceQuestionTextSize] = {};
    char caption[kDeviceQuestionCaptionSize] = {};
};

// GUI thread: whether the program takes and answers questions from now on.
void SetDeviceQuestionsTaken(bool taken);
// Posts a question. A ticket above 0, or 0 when nobody takes questions or the table is full.
int PostDeviceQuestion(const char* text, const char* caption);
// The answer to a ticket: -1 still open, 1 yes, 0 no. An answered ticket is released when its
// answer is read; an unknown ticket reads 1 (the default), so an asker is never stuck.
int TakeDeviceAnswer(int ticket);
// The asker no longer waits (it was reset or destroyed).
void WithdrawDeviceQuestion(int ticket);
// GUI thread: the oldest question not yet shown (1), or 0.
int TakeDeviceQuestion(DeviceQuestion* out);
void AnswerDeviceQuestion(int ticket, int yes);

}  // namespace sv
