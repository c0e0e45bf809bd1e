// The pinball's ballistic solvers: arcs that meet bumpers at note times, stay clear of the other
// bumpers and the top band and leave the way real bounces do; and the pools they work on.
#pragma once

#include <array>
#include <cstdint>

#include "display/motion/pinball_layout.h"
#include "display/motion/visual_motion.h"

namespace kelvo::display {

using Pinball = VisualMotion::Pinball;
using PinballLeg = VisualMotion::Pinball::Leg;

inline constexpr float kBallRadius = 5.5f;
inline constexpr float kEntryY = -14;
inline constexpr float kFloorY = 214;
inline constexpr float kTopBand = 43.5f;

struct PinballTable {
    visuals::line::PinballLayout layout{};
    float spread = 1;
    float gravity = 2048;
    float bx(int i) const { return (layout.x[i] - 240) * spread + 240; }
    float by(int i) const { return layout.y[i]; }
    float reach(int i) const { return layout.r[i] + kBallRadius; }
    float top(int i) const { return layout.y[i] - reach(i); }
};

// Coming note times, seconds from now, each with the bumpers it strikes.
struct PinballOnsets {
    std::array<float, 4> seconds{};
    std::array<std::uint8_t, 4> mask{};
    int count = 0;
};

struct PinballAim {
    float x = 0, y = 0, time = 0.35f;
    int kind = 0;  // 0 floor, 1 next bumper, 2 hop in place
};

struct PinballHit {
    bool ok = false;
    float x = 0, y = 0;  // contact point
};

struct PinballArc {
    float vx = 0, vy = 0, dur = 0;
};

struct PinballDrop {
    bool ok = false;
    float x = 0, y = kEntryY, flight = 0;  // start on the entry line and time to the strike
    float cx = 0, cy = 0;                  // contact point
};

// Pixels per second squared for a tempo: the same flights in Steps at any tempo up to 300 BPM.
float pinballGravity(float bpm);

// Position on a leg at clock time t (placement legs jump at t0; lobs hop after landing).
void pinballLegAt(const PinballLeg& leg, double t, float& x, float& y);

void applyPinballLayout(Pinball& p, const visuals::line::PinballLayout& layout, std::uint32_t signature);
// A pool slot for the leg, searched round-robin from `next`; 255 when all are in use.
std::uint8_t allocLeg(Pinball& p, const PinballLeg& leg);
// A ball to use, reset: the first free one, else the one whose leg ends first.
int claimBall(Pinball& p);
bool ballHeadingTo(const Pinball& p, int bumper, double t);
bool ballPlannedFor(const Pinball& p, int bumper, double t);

// Order-keeping least-distance pairing; out[i] is A[i]'s partner in B or -1.
void matchInOrder(const float* a, int na, const float* b, int nb, int* out);
void mapOnsetBumpers(const PinballTable& table, std::uint8_t maskA, std::uint8_t maskB, int out[8]);
// The contact point on the bumper of a ball placed there, and where it entered from.
void entryPoint(const PinballTable& table, int bumper, float& ex, float& ey, float& px, float& py);
PinballAim nextAim(const PinballTable& table, const PinballOnsets& onsets, std::uint8_t mask, int bumper, int next,
                   float strike, float lead, bool playing);
void reflectContact(const PinballTable& table, int bumper, float sx, float sy, float durIn, float ax, float ay,
                    float durOut, float& px, float& py);
// from -1 is a drop from the entry line. `spent`, when given, counts the arc clearance tests run.
PinballHit solveHit(const PinballTable& table, int from, int target, bool checkExit, float sx, float sy, float nx,
                    float ny, float dur, const PinballAim& aim, int* spent = nullptr);
PinballArc solveBounceOff(const PinballTable& table, int bumper, float x, float y, float nx, float ny);
// The drop search tries kDropCandidates start points and flight times in a fixed order.
inline constexpr int kDropCandidates = 54;
// Arc clearance tests (each up to 47 x 8 distances) one frame's drop searches may spend; a drop
// that finds no path costs thousands, so its search is spread over frames.
inline constexpr int kDropBudget = 1200;
// A drop search spread over frames: it goes on from candidate `next` and starts no further
// candidate once `budget` arc clearance tests are spent (a started candidate always finishes).
struct DropProgress {
    int next = 0;
    int budget = 1 << 30;
};
PinballDrop solveDrop(const PinballTable& table, int bumper, bool checkExit, float until, const PinballAim& aim);
PinballDrop solveDrop(const PinballTable& table, int bumper, bool checkExit, float until, const PinballAim& aim,
                      DropProgress& progress);
PinballLeg lobLeg(const PinballTable& table, int bumper, float x0, float y0, float nx, float ny, double t0);
int restBounces(const PinballLeg& leg, float* out, int n);
float arcClearance(const PinballTable& table, bool ignoreTop, float x, float y, float vx, float vy, float dur);

}  // namespace kelvo::display
