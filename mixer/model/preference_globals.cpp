#include "model/preference_globals.h"

std::atomic<int> g_LinkRev{0};
std::atomic<int> g_LinkRevMain{0};
std::atomic<int> g_ResetBalPan{0};
std::atomic<int> g_IgnoreMainVol{0};
std::atomic<int> g_DisableInputViews{0};
