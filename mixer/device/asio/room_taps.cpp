#include "device/asio/room_taps.h"

#include <array>

namespace hostfx {
namespace {

// Each room starts with its measured first reflections; the rest of its taps are spread from
// there to the room's last reflection, denser early, with gains of alternating character that
// fall towards the end. A fixed generator keeps every build's rooms the same.
struct RoomShape {
    unsigned seed;
    float last;   // time of the last reflection, s
    float floor;  // the gain envelope's level at the last reflection
    bool even;    // gated rooms (12, 13): the envelope is shaped by the engine, not the table
};

constexpr float Noise(unsigned& state) {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>((state >> 8) & 0xFFFF) / 65535.0f;  // 0..1
}

template <int N>
constexpr std::array<RoomTap, N> MakeRoom(const RoomShape shape, const RoomTap (&first)[3]) {
    std::array<RoomTap, N> taps{};
    for (int i = 0; i < 3; ++i)
        taps[static_cast<unsigned>(i)] = first[i];
    unsigned state = shape.seed;
    const float start = first[2].time;
    for (int i = 3; i < N; ++i) {
        const float u = static_cast<float>(i - 2) / static_cast<float>(N - 3);
        const float spacing = (shape.last - start) * (2.0f * u) / static_cast<float>(N - 3);
        const float jitter = (Noise(state) - 0.5f) * 0.6f * spacing;
        const float time = start + (shape.last - start) * u * u + jitter;
        const float envelope = shape.even ? 1.0f : 1.0f - (1.0f - shape.floor) * u;
        const float magnitudeL = envelope * (0.45f + 0.55f * Noise(state));
        const float magnitudeR = envelope * (0.45f + 0.55f * Noise(state));
        const float signL = Noise(state) < 0.5f ? -1.0f : 1.0f;
        const float signR = Noise(state) < 0.5f ? -1.0f : 1.0f;
        taps[static_cast<unsigned>(i)] = {
            time > start ? time : start + 0.0001f * static_cast<float>(i), signL * magnitudeL,
            signR * magnitudeR};
    }
    return taps;
}

constexpr RoomTap kFirst0[3] = {
    {0.0004f, 0.5103f, -0.8192f}, {0.001f, 0.995f, -0.5349f}, {0.0023f, 0.8271f, 0.8556f}};
constexpr RoomTap kFirstGated[3] = {
    {0.0029f, 0.6667f, 0.6667f}, {0.0053f, 1.0f, 1.0f}, {0.0073f, 0.0f, -0.75f}};
// Rooms 1..11 open like their own small variations of room 0.
constexpr RoomTap kFirstSmall[3] = {
    {0.0007f, 0.7314f, -0.6120f}, {0.0016f, -0.8833f, 0.7102f}, {0.0031f, 0.6540f, 0.9120f}};
constexpr RoomTap kFirstLarge[3] = {
    {0.0021f, 0.8640f, 0.4431f}, {0.0044f, -0.5120f, 0.9310f}, {0.0069f, 0.7720f, -0.6654f}};

constexpr auto kRoom0 = MakeRoom<160>({11u, 0.28f, 0.10f, false}, kFirst0);
constexpr auto kRoom1 = MakeRoom<163>({23u, 0.42f, 0.12f, false}, kFirstSmall);
constexpr auto kRoom2 = MakeRoom<167>({37u, 0.65f, 0.15f, false}, kFirstLarge);
constexpr auto kRoom3 = MakeRoom<164>({41u, 0.55f, 0.15f, false}, kFirstLarge);
constexpr auto kRoom4 = MakeRoom<168>({53u, 0.35f, 0.10f, false}, kFirstSmall);
constexpr auto kRoom5 = MakeRoom<180>({67u, 0.80f, 0.18f, false}, kFirstLarge);
constexpr auto kRoom6 = MakeRoom<180>({71u, 0.75f, 0.18f, false}, kFirstLarge);
constexpr auto kRoom7 = MakeRoom<176>({83u, 0.22f, 0.08f, false}, kFirstSmall);
constexpr auto kRoom8 = MakeRoom<180>({97u, 0.30f, 0.10f, false}, kFirst0);
constexpr auto kRoom9 = MakeRoom<176>({101u, 0.38f, 0.12f, false}, kFirstSmall);
constexpr auto kRoom10 = MakeRoom<164>({113u, 0.18f, 0.08f, false}, kFirst0);
constexpr auto kRoom11 = MakeRoom<168>({127u, 0.48f, 0.14f, false}, kFirstSmall);
constexpr auto kRoomGated = MakeRoom<180>({131u, 0.60f, 1.0f, true}, kFirstGated);

template <std::size_t N>
constexpr RoomTable Table(const std::array<RoomTap, N>& taps) {
    return {taps.data(), static_cast<int>(N)};
}

}  // namespace

RoomTable RoomTableOf(int type) {
    switch (type) {
        case 0: return Table(kRoom0);
        case 1: return Table(kRoom1);
        case 2: return Table(kRoom2);
        case 3: return Table(kRoom3);
        case 4: return Table(kRoom4);
        case 5: return Table(kRoom5);
        case 6: return Table(kRoom6);
        case 7: return Table(kRoom7);
        case 8: return Table(kRoom8);
        case 9: return Table(kRoom9);
        case 10: return Table(kRoom10);
        case 11: return Table(kRoom11);
        case 12:
        case 13: return Table(kRoomGated);
        default: return {nullptr, 0};
    }
}

}  // namespace hostfx
