#pragma once
// The room tables of the tap reverbs (engine types 0..13; 12 and 13 share one): the early and
// late reflections of each room as {time in s, gain left, gain right}.

namespace hostfx {

struct RoomTap {
    float time;
    float gainL;
    float gainR;
};

struct RoomTable {
    const RoomTap* taps;
    int count;
};

// The table of a tap reverb type 0..13; an empty table for any other type.
RoomTable RoomTableOf(int type);

}  // namespace hostfx
