// The MACHINE engine's SOUND picture: a forge with an anvil, a workpiece, a power hammer and a
// grinding wheel, and the painters of its layers.
#pragma once

#include <cstdint>

#include "display/motion/line_frame.h"

namespace kelvo::display {
struct Canvas;
}

namespace kelvo::display::visuals::line {

// The forge's fixed geometry, the same every frame.
struct ForgeLayout {
    float floorY = 158;
    float railY = 37;
    float railLeft = 60;
    float railRight = 248;
    float trolleyTop = 42;
    float pivotY = 95;
    float faceY = 112;  // the anvil face the workpiece lies on
    float hornTip = 100;
    float hornStep = 150;
    float faceLeft = 162;
    float faceRight = 262;  // the heel
    float waistLeft = 186;
    float waistRight = 228;
    float footLeft = 166;
    float footRight = 250;
    float footY = 158;
    float barLeft = 114;
    float barRight = 318;
    float armLength = 38;
    float headDrop = 11;
    float restAngle = 0.8f;
    float scaleRight = 250;  // x of scaleLow
    float scaleLeft = 124;   // x of scaleHigh
    float scaleLow = 24;
    float scaleHigh = 96;
    float wheelRadius = 26;
    float wheelPivotX = 414;
    float wheelPivotY = 40;
};

// The workpiece of one frame, squashed and dented by the last strike.
struct ForgeStrike {
    float barLeft = 114;
    float barRight = 318;
    float thickness = 9;
    float droop = 0;  // sag of the overhanging right end
    float dent = 0;
    float dentX = 250;
    float dentWidth = 11.5f;
};

// The frame values the forge reads, each inside its range (a non-finite value takes the end that
// draws as rest), so nothing broken reaches the canvas.
struct ForgeValues {
    float metal = 0, scrape = 0, strike = 0, stereo = 0;  // 0..1
    float air = 0;                                        // 0..100000
    float energy = 0, visibility = 0;                     // 0..1
    float hammer = 24;                                    // 0..140
    float trolley = 24;                                   // -20..160
    float blow = 9;                                       // 0..9
    float blowVelocity = 0;                               // 0..1
    float grind = 0, screech = 0;                         // 0..1
    float press = 0;                                      // -0.5..1.5
};
ForgeValues forgeValues(const LineFrame& frame);

// How strongly the sound shows: visibility times the energy, 0..1.
float forgePresence(const LineFrame& frame);
// The x the hammer strikes for a pitch: 24 at 250, 96 at 124; not finite gives 250.
float forgeStrikeX(float pitch);
ForgeStrike forgeStrike(const LineFrame& frame, float strikeX);
// The workpiece's top and bottom edge at x.
float workpieceTop(const ForgeLayout& layout, const ForgeStrike& strike, float x);
float workpieceBottom(const ForgeLayout& layout, const ForgeStrike& strike, float x);
// Writes the 128-point outline (256 floats), every point moved by (dx, dy); returns 128.
int workpieceOutline(const ForgeLayout& layout, const ForgeStrike& strike, float* points, float dx, float dy);
// One spark flying from (x0, y0) under gravity, bouncing once on the floor, drawn at its age.
void drawSparkStreak(Canvas& canvas, std::uint8_t ink, float x0, float y0, float vx, float vy, float gravity,
                     float floor, float age, float width, float strength);
// Where that spark is at time t.
void sparkAt(float x0, float y0, float vx, float vy, float gravity, float floor, float t, float& x, float& y);
// 0..1 from a counter.
float sparkHash(std::uint32_t n);

void drawMachine(Canvas& canvas, const LineFrame& frame);
void drawForgeRings(Canvas& canvas, const LineFrame& frame, const ForgeLayout& layout, float presence);
void drawAnvil(Canvas& canvas, const ForgeLayout& layout, float strikeX, float presence);
void drawWorkpiece(Canvas& canvas, const LineFrame& frame, const ForgeLayout& layout, const ForgeStrike& strike,
                   float presence);
void drawGrinder(Canvas& canvas, const LineFrame& frame, const ForgeLayout& layout, const ForgeStrike& strike,
                 float presence);
void drawHammer(Canvas& canvas, const LineFrame& frame, const ForgeLayout& layout, const ForgeStrike& strike,
                float strikeX);
// The head centred at (x, y), turned by angle, squashed by 0..0.45.
void drawHammerHead(Canvas& canvas, const LineFrame& frame, float x, float y, float angle, float squash);
// The flash, shock rings, starburst and sparks of the last strike.
void drawForgeStrike(Canvas& canvas, const LineFrame& frame, const ForgeLayout& layout, const ForgeStrike& strike,
                     float strikeX);

// The anvil's top edge and the horn's underside at x.
float anvilTop(const ForgeLayout& layout, float x);
float anvilUnder(const ForgeLayout& layout, float x);

}  // namespace kelvo::display::visuals::line
