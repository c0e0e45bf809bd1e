// The arcade family's shooter: coming notes fly in as enemies that the ship on the left shoots
// so that each bolt strikes as its note starts; notes without an enemy are zapped, held notes
// beamed, and drones fly out where the ship cannot be in time.
#pragma once

#include <array>
#include <cstdint>

#include "display/motion/visual_motion.h"

namespace kelvo::display {
struct State;
}

namespace kelvo::display::visuals::line {

// What the scene takes in each frame.
struct ArcadeInput {
    struct Ahead {
        float hitIn = 0;         // s until the note starts
        double key = 0;          // Song step position of the start; names the note from frame to frame
        std::int32_t pitch = 0;  // transposed, 0..127
        float velocity = 0;      // 0..1
    };
    float dt = 0;
    bool gate = false;     // a note holds
    bool playing = false;  // the transport plays, unpaused, with no count-in
    float level = 0;
    std::array<float, 4> macros{};
    std::array<Ahead, 24> ahead{};
    std::int32_t aheadCount = 0;
    std::array<std::int32_t, 6> landPitch{};
    std::array<float, 6> landVelocity{};
    std::int32_t landCount = 0;
    std::array<std::int32_t, 6> holdPitch{};
    std::array<float, 6> holdLevel{};
    std::int32_t holdCount = 0;
};

// Six enemy sprites (three kinds of two frames), seven rows of nine cells; '#' filled.
inline constexpr const char* kArcadeSprites[6][7] = {
    {"...###...", "..#####..", ".##.#.##.", "#########", "..#####..", ".#.#.#.#.", "#.......#"},
    {"...###...", "..#####..", ".#.##.##.", "#########", "..#####..", "#.#.#.#.#", ".#.....#."},
    {"....#....", "...###...", "..#####..", ".##.#.##.", ".#######.", "..#.#.#..", ".#.#.#.#."},
    {"....#....", "...###...", "..#####..", ".##.#.##.", ".#######.", "..#.#.#..", "#.#...#.#"},
    {"..#...#..", "...#.#...", "..#####..", ".##.#.##.", "#########", "#.#####.#", "#.#...#.#"},
    {"..#...#..", "#..#.#..#", "#.#####.#", "###.#.###", "#########", ".#######.", ".#.....#."},
};

}  // namespace kelvo::display::visuals::line

namespace kelvo::display {

// The notes of the shown Track that start within `horizon` s, at most `capacity` of them.
int arcadeAhead(const State& state, float horizon, visuals::line::ArcadeInput::Ahead* list, int capacity);
// The row of pitch p around the pitch centre (row 15), 3..26.
float arcadeRow(float centre, float pitch);
// One frame of the scene.
void playArcade(VisualMotion::Arcade& arcade, float centre, const visuals::line::ArcadeInput& input);
// Sends (or keeps) a drone on row r for at least t s; its index, or -1 when none is free.
int dispatchDrone(VisualMotion::Arcade& arcade, float row, float time);
// Debris of the second frame of enemy kind v, ten sparks and a ring at (x, y).
void burstEnemy(VisualMotion::Arcade& arcade, int variant, std::uint32_t seed, float x, float y, float velocity);

}  // namespace kelvo::display
