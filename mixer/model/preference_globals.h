#pragma once
// The application's preferences that the device model reads. The preferences dialog writes them
// on the GUI thread while device ticks read them, so each is an atomic int; they hold 0 until the
// preferences are loaded.

#include <atomic>

// "FX Send follows highest submix"
extern std::atomic<int> g_LinkRev;
// "FX Send follows Main Out mix"
extern std::atomic<int> g_LinkRevMain;
// "Center Balance/Pan when changing Mono/Stereo"
extern std::atomic<int> g_ResetBalPan;
// "Do not load Main volume/balance"
extern std::atomic<int> g_IgnoreMainVol;
// "Lock User Interface"
extern std::atomic<int> g_DisableInputViews;
