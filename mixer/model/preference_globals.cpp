/*
 * Defines the shared preference atomics, which are constant-initialized and so readable even
 * during static initialization.
 */
#include "model/preference_globals.h"

std::atomic<int> g_LinkRev{0};
std::atomic<int> g_LinkRevMain{0};
std::atomic<int> g_ResetBalPan{0};
std::atomic<int> g_IgnoreMainVol{0};
std::atomic<int> g_DisableInputViews{0};
std::atomic<int> g_FSCntOVR{0};
std::atomic<int> g_HoldTime{0};
std::atomic<int> g_Plus3db{0};
std::atomic<int> g_DisableADM{0};
