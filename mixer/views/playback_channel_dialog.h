#pragma once
// The "PLAYBACKCHAN" dialog of a recorder strip: the file channel a strip plays.

#include <windows.h>

namespace sv {

inline constexpr int IDC_PLAYBACK_LIST = 1074;
inline constexpr int IDC_PLAYBACK_OFF = 1075;

// Runs the dialog at (screenX, screenY) with the rows of a mono strip or a pair; the row chosen
// (0 off, n the channel or the pair starting at n) or -1 when cancelled.
int RunPlaybackChannelDialog(HWND parent, int screenX, int screenY, int current, int mono);

}  // namespace sv
