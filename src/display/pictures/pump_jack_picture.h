// The bass ANALOG family: an oil field in cross-section. A pump jack nods with the crank, every
// note sends oil from its band's well through the pipes and the filter's valve into the tank.
#pragma once

#include <cstdint>

#include "display/motion/line_frame.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals::line {

struct PumpLayout {
    float ground = 118;
    float pivotX = 150, pivotY = 67;  // the walking beam's samson-post pivot
    float joint = 68;                 // pivot to the pitman joint
    float head = 82;                  // pivot to the horse-head face
    float pitman = 31.06f;
    float bridleDrop = 14;
    float crankX = 80, crankY = 98;
    float pin = 10.5f;
    float disc = 9;
    float trunkX = 233.2f;
    float surfaceY = 111;
    float trunkBend = 8;
    float pipeHalf = 2.6f;
    float valveX = 305;
    float headerY = 138;
    float wellY = 162;
    float branchBend = 12;
    float wellSpacing = 100;
    float branchHalf = 2.6f;
    float tankX = 410;
    float tankArea = 3300;
};

// The envelope a pulse's stream follows.
struct PulseEnvelope {
    float attack = 0, decay = 0, sustain = 0, release = 0;
};
// Level t seconds into a pulse released at gate, entered offset seconds in, ending at limit.
float envelopeLevel(const PulseEnvelope& envelope, float t, float gate, float offset, float limit);

// The filter's passband 0..1 as the valve shows it.
float passband(const LineFrame& frame);
// Tank width and height before the dome.
struct TankSize {
    float width = 46, height = 71.7f;
};
TankSize tankSize(const LineFrame& frame);

// Wells and paths of one frame.
struct Wells {
    int count = 1;
    float x[7] = {};
    int direction[7] = {};  // +1 left of the trunk, -1 right, 0 under it
    float tankLeft = 387;
};
Wells wells(const LineFrame& frame, const PumpLayout& layout);
float branchLength(const Wells& wells, const PumpLayout& layout, int well);
float trunkLength(const Wells& wells, const PumpLayout& layout);
// The point at distance d along well's path: its branch, then the trunk to the tank.
void branchPoint(const Wells& wells, const PumpLayout& layout, int well, float d, float& x, float& y);

// One oil pulse as the pipes carry it.
struct Pulse {
    int band = 0;
    float slug = 0, amplitude = 0, width = 1, longness = 0;
    float head = 0, speed = 1, thickness = 0, gate = 0, envStart = 0, cut = 0, tail = 0;
    // For the ripple after the valve.
    float velocity = 0, path = 0, run = 1, branch = 0;
    bool travelling = false;
};
// The pulses of the frame's bulges; returns their count (at most 16).
int pulses(const LineFrame& frame, const PumpLayout& layout, const Wells& wells, Pulse out[16]);
// The oil level at distance d along band's path, pinch being the pipe's there.
float oilLevel(const LineFrame& frame, const Pulse* pulses, int count, int band, float d, float pinch);

void drawWalkingBeam(Canvas& canvas, const PumpLayout& layout, std::uint8_t ink, bool outline, float angle,
                     float alpha);
void drawPumpJack(Canvas& canvas, const PumpLayout& layout, const LineFrame& frame);
void drawBassFamily(Canvas& canvas, const LineFrame& frame);

}  // namespace kelvo::display::visuals::line
