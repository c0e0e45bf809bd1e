// The pluck ANALOG family: a pile-driving rig whose rams drop onto the piles of the notes played,
// with ground rings, ripples, pebbles and a burst of rays and harmonic sparks on each strike.
#pragma once

#include <cstdint>

#include "display/motion/line_frame.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals::line {

struct PileLayout {
    float ground = 146;  // ground y
    float firstPile = 172;
    float spacing = 24;
    float beamTop = 38;
    float hook = 50;
    float leftTower = 148;
    float rightTower = 456;
    float winch = 76;
    float drum = 62;  // drum centre y
    float drumRadius = 14;
    float motor = 116;  // motor centre y at full oscillator B
};

// One drawn ram: the main one or a chord's.
struct HammerInput {
    float x = 0;  // pile units
    float lift = 1;
    float age = 9;
    float level = 0;
    float trolley = 0;  // pile units
    float scale = 1;
    std::int32_t lo = -1, hi = -1;  // chord range; -1 none
    bool held = false;
    float fade = 1;
    float dropX = 0;
    float dropFrom = 1;
};

struct HammerGeometry {
    float x = 0, bottom = 0, strikerHeight = 0, strikerWidth = 0, gap = 4, finWidth = 0, finDrop = 0, coilHeight = 0,
          coilTurns = 0, bodyHeight = 0, bodyWidth = 0, tilt = 0;
    // From the striker's bottom to the ram's top.
    float height() const { return strikerHeight + gap + coilHeight + bodyHeight + 5.5f; }
};

// The ground's displacement at x (downwards positive) from every current strike.
float groundRipple(const LineFrame& frame, const PileLayout& layout, float x);
// The y of the pile top under a ram: the highest of a chord's piles, else between two piles.
float pileTop(const LineFrame& frame, const PileLayout& layout, const HammerInput& ram);
HammerGeometry hammerGeometry(const LineFrame& frame, const PileLayout& layout, const HammerInput& ram);
// The ram's inputs from the frame: the main ram and the chord ram of head i.
HammerInput mainRam(const LineFrame& frame);
HammerInput chordRam(const LineFrame& frame, int head);

void drawWheel(Canvas& canvas, std::uint8_t ink, float x, float y, float radius, float angle, float alpha);
void drawWinch(Canvas& canvas, const LineFrame& frame, const PileLayout& layout);
void drawRam(Canvas& canvas, const LineFrame& frame, const HammerGeometry& geometry, bool ghost, float offsetX,
             float offsetY, float alpha);

// What every strike's burst shares.
struct StrikeBurst {
    Canvas* canvas = nullptr;
    const LineFrame* frame = nullptr;
    float ratioB = 1;  // oscillator B's ratio
    float spectrum[8] = {};
    float stereo = 0;
};
void drawStrike(const StrikeBurst& burst, float x, float y, float age, float level, float fundamental, float halfWidth,
                float spread);

void drawPluckFamily(Canvas& canvas, const LineFrame& frame);

}  // namespace kelvo::display::visuals::line
