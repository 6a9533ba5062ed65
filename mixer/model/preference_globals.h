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
// "FSCntOVR": consecutive full-scale samples that light a meter's over indicator (1 to 10)
extern std::atomic<int> g_FSCntOVR;
// "HoldTime": peak hold time of the meters in tenths of a second
extern std::atomic<int> g_HoldTime;
// "Plus3db": RMS levels shown 3 dB higher
extern std::atomic<int> g_Plus3db;
// "DisableADM": requests of ASIO direct monitoring are ignored
extern std::atomic<int> g_DisableADM;
