// The reverb room tables: per reverb algorithm, the "Room Scale" and "High Cut Freq" last used
// with it, so that switching the algorithm brings its room back.

#include "model/dev_settings.h"
#include "model/level_math.h"

namespace {

// Older firmware has larger rooms for some algorithms.
constexpr float kRoomScaleOlder[kRoomTableSize] = {1.5f, 2.5f, 3.0f, 1.5f, 2.0f, 1.5f, 1.7f, 3.0f,
                                                   2.0f, 1.0f, 1.0f, 3.0f, 3.0f, 1.5f, 2.0f};
constexpr float kRoomScaleCurrent[kRoomTableSize] = {1.5f, 2.0f, 2.0f, 1.5f, 2.0f, 1.5f, 1.7f, 2.0f,
                                                     2.0f, 1.0f, 1.0f, 2.0f, 2.0f, 1.5f, 2.0f};
constexpr float kHighCut[kRoomTableSize] = {8000,  8000,  6000,  10000, 10000, 8000,  12000, 12000,
                                            16000, 18000, 18000, 18000, 14000, 10000, 12000};

}  // namespace

void CDevSettings::LoadReverbRoomDefaults(int apply) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const float* scale = HasCurrentFirmware() ? kRoomScaleCurrent : kRoomScaleOlder;
    for (int a = 0; a < kRoomTableSize; ++a) {
        roomScale_[a] = scale[a];
        roomHighCut_[a] = kHighCut[a];
    }
    if (apply == 0) return;
    const int algorithm = GetGlobalInt(GP_ALGORITHM);
    SetGlobalValue(GP_ROOM_SCALE, GetRoomTable(0, algorithm), kNoSlot);
    SetGlobalValue(GP_HIGH_CUT_FREQ, GetRoomTable(1, algorithm), kNoSlot);
}
