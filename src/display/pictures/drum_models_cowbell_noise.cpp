// Drum drawings: cowbell, shaker, cymbal, zap, conga and the NOISE cabinet.
#include <algorithm>
#include <cmath>

#include "display/core/canvas.h"
#include "display/pictures/drum_painters.h"

namespace kelvo::display::visuals::line {
namespace {

constexpr float kPi = 3.14159265358979f;

// The ink 7 fill goes down first at full strength, because the tint above it is translucent and
// would let stands and other earlier parts show through. p holds n points as x, y pairs that the
// pen has already mapped.
void solid(Canvas& c, const float* p, int n, std::uint8_t ink, float tint, float width, float strength) {
    c.fill(p, n, 7, 1);
    c.fill(p, n, ink, tint);
    c.stroke(p, n, ink, true, width, strength, 0, 0, 0);
}

// Halves away from zero; tone is already 0..1 here.
int nearest(float v) { return static_cast<int>(std::round(v)); }

// The squash that stretches or flattens a part about a pivot, keeping its area.
void squash(DrumPen& pen, float pivotX, float pivotY, float scaleY) {
    // Only the scale fields change here, so a turn set earlier stays in force, and the caller must
    // call reset() before it draws parts that should keep their shape.
    pen.pivotX = pivotX;
    pen.pivotY = pivotY;
    pen.scaleY = scaleY;
    // The product of the two scales stays 1 while scaleY is at least 0.5: a stretch to 1.08
    // narrows the part to about 0.926. The floor stops the width from growing past double and
    // rules out a division by zero.
    pen.scaleX = 1 / std::max(scaleY, 0.5f);
}

}  // namespace

void drawCowbell(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style) {
    Canvas& c = pen.canvas;
    const float a = style.alpha;
    const std::uint8_t body = style.inks[0], pitch = style.inks[1];
    penLine(pen, body, 0, -58, 0, 0, 1.5f, 0.6f * a);
    penLine(pen, body, -8, 0, 8, 0, 1.5f, 0.6f * a);

    // The stand is drawn before the turn is set, so it stays still. Everything from here to
    // reset() swings about the top of the stand at (0, -58), by less than 0.12 radians to either
    // side.
    pen.turnY = -58;
    pen.angle = 0.12f * drumRing(pad.age, pad.velocity, 8 * kPi, 6);
    const float bell[8] = {-5.5f, -56, 5.5f, -56, 12, -24, -12, -24};
    float p[2 * 16];
    penPoints(pen, p, bell, 4);
    solid(c, p, 4, pitch, 0.3f * a, 1.25f, a);
    // The mouth is a plain ink 7 ellipse with no outline. It has to come after the body, since it
    // is cut out of the body's tinted fill.
    penEllipse(pen, p, 16, 0, -25.6f, 8.6f, 2.1f);
    c.fill(p, 16, 7, 1);
    const float f = drumFlash(pad.age, pad.velocity, 0.06f);
    if (f > 0.01f) {
        const float glint[8] = {-3.6f, -52, 3.6f, -52, 8.6f, -28.5f, -8.6f, -28.5f};
        penPoints(pen, p, glint, 4);
        c.fill(p, 4, 5, std::min(1.2f * f, 1.0f));
    }
    // The line runs from right to left on purpose: drawDriveLine puts its teeth on the side given
    // by the direction, and this order makes them hang below the mouth instead of reaching into
    // the bell.
    drawDriveLine(pen, pad, style, 12, -24, -12, -24, 0.9f);
    pen.reset();
    // The stick comes after reset() so that it does not swing with the bell. At the moment of the
    // hit its turn is 0 and the tip is at (30 - 19, -66 + 30) = (11, -36), just beside the bell's
    // right flank.
    drawStick(pen, pad, style, 30, -66, -19, 30, drumSwing(pad.age, 0.28f), 2.9f, 1.1f);
}

void drawShaker(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style) {
    Canvas& c = pen.canvas;
    const float a = style.alpha;
    const std::uint8_t pitch = style.inks[1];
    // With no turning point set, the shaker rocks about its foot at (0, 0), and the handle, the
    // head and the grains move together until reset().
    pen.angle = 0.16f * drumRing(pad.age, pad.velocity, 6.4f * kPi, 5);
    penLine(pen, style.inks[0], 0, 0, 0, -26, 2.5f, 0.8f * a);
    float p[2 * 32];
    penEllipse(pen, p, 32, 0, -41, 10.5f, 14);
    solid(c, p, 32, pitch, 0.2f * a, 1.25f, a);
    const float f = drumFlash(pad.age, pad.velocity, 0.08f);
    if (f > 0.01f) {
        penEllipse(pen, p, 32, 0, -41, 9, 12.5f);
        c.fill(p, 32, 5, std::min(0.7f * f, 0.6f));
    }
    drawDriveRing(pen, pad, style, 0, -41, 10.5f, 14, 0.9f, 1);

    const float throwing = drumPunch(pad.age, pad.velocity) * drumFade(pad.age);
    // Tone trades size for number: 0 gives 3 grains of radius 1.6, 0.5 gives 5 of 1.225, and 1
    // gives 7 of 0.85.
    const int n = nearest(4 * pad.tone) + 3;
    const float radius = 1.6f - 0.75f * pad.tone;
    const float strength = style.selected ? 1.0f : a;
    for (int i = 0; i < n; ++i) {
        // The grains sit on one turn of a spiral, at the middle of n equal steps, so none falls on
        // the start or the end. On a hit, odd and even ones swirl in opposite directions and all
        // rise by up to 4 units, which still leaves their centres inside the head.
        const float t = (static_cast<float>(i) + 0.5f) / static_cast<float>(n);
        const float theta = 2 * kPi * t + 2.4f * throwing * ((i & 1) ? 1.0f : -1.0f);
        const float r = 0.4f + 0.6f * t;
        penDot(pen, style.inks[3], 5.5f * r * std::cos(theta), 7.5f * r * std::sin(theta) - 41 - 4 * throwing, radius,
               strength);
    }
    pen.reset();
}

void drawCymbal(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style) {
    const float a = style.alpha;
    const std::uint8_t body = style.inks[0];
    const float T = -96 * style.standScale;
    // The legs meet the pole at 28% of its height, but no higher than 15 units. With a standScale
    // of 1 the pole is 96 high, 28% would be 26.9, and the limit of 15 applies.
    const float foot = -std::min(0.28f * -T, 15.0f);
    penLine(pen, body, 0, T, 0, foot, 1.5f, 0.6f * a);
    penLine(pen, body, 0, foot, -18, 0, 1.25f, 0.6f * a);
    penLine(pen, body, 0, foot, 18, 0, 1.25f, 0.6f * a);

    pen.turnY = T;
    // The plate hangs at a slight tilt of -0.09 even at rest, and the ringing is added to that
    // tilt.
    pen.angle = -0.09f + 0.08f * drumRing(pad.age, pad.velocity, 7 * kPi, 3.2f);
    drawPlate(pen, style, true, 0, T, 29, drumFlash(pad.age, pad.velocity, 0.08f));
    // The zigzag is split in two so that it leaves the dome free: 8.7 is 0.3 times the half width
    // of 29, the place where drawPlate starts the dome. Both halves run left to right, which turns
    // the teeth upward.
    drawDriveLine(pen, pad, style, -29, T - 0.2f, -8.7f, T - 1.8f, 0.7f);
    drawDriveLine(pen, pad, style, 8.7f, T - 1.8f, 29, T - 0.2f, 0.7f);
    pen.reset();
    drawStick(pen, pad, style, 40, T - 24, -15, 25, drumSwing(pad.age, 0.3f), 2.9f, 1.1f);
}

void drawZap(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style) {
    Canvas& c = pen.canvas;
    const float a = style.alpha, g = style.glow;
    const std::uint8_t body = style.inks[0], pitch = style.inks[1];
    penLine(pen, body, -8, 0, 8, 0, 1.5f, 0.6f * a);
    // The stroke goes straight to the canvas, so it repeats the strength limit that penLine
    // applies by itself.
    if (0.75f * a > 0.002f) {
        float coil[26];
        for (int i = 0; i < 13; ++i) {
            // Both ends stay on the axis while the points between them alternate sides. The last
            // point lies at -1 - 2.75 * 12 = -34, exactly the lower edge of the ball (-44 + 10).
            coil[2 * i] = (i == 0 || i == 12) ? 0.0f : ((i & 1) ? -4.5f : 4.5f);
            coil[2 * i + 1] = -1 - 2.75f * static_cast<float>(i);
        }
        float p[26];
        penPoints(pen, p, coil, 13);
        c.stroke(p, 13, body, false, 1.25f, 0.75f * a, 0, 0, 0);
    }

    const float fade = drumFade(pad.age);
    squash(pen, 0, -44, 1 + 0.08f * drumPunch(pad.age, pad.velocity) * fade);
    float p[2 * 32];
    penEllipse(pen, p, 32, 0, -44, 10, 10);
    solid(c, p, 32, pitch, 0.3f * a, 1.25f, a);
    const float f = drumFlash(pad.age, pad.velocity, 0.06f);
    if (f > 0.01f) {
        penEllipse(pen, p, 32, 0, -44, 8.5f, 8.5f);
        c.fill(p, 32, 5, std::min(1.2f * f, 1.0f));
    }
    drawDriveRing(pen, pad, style, 0, -44, 10, 10, 0.9f, 1);
    pen.reset();

    // Tone gives 2 to 5 segments, hence at most 6 points, which is all that bolt can hold. This
    // relies on tone being within 0..1.
    const int H = nearest(3 * pad.tone) + 2;
    const float live = pad.age < 1.2f ? std::exp(-pad.age / 0.3f) * fade : 0.0f;
    // The bolt is 5 long at rest and up to 21 right after a full hit. The floor of 0.3 on velocity
    // lets a soft hit lengthen it visibly too.
    const float L = 5 + 16 * live * std::max(pad.velocity, 0.3f);
    constexpr float ux = 0.4535961f, uy = -0.8912074f;  // up and to the right
    float bolt[2 * 6];
    for (int i = 0; i <= H; ++i) {
        // (ux, uy) has length 1, so d is a true distance from the ball's centre. Starting at 10
        // puts the first point on the ball's rim, and the sideways offset runs along the
        // perpendicular (-uy, ux).
        const float d = 10 + L * static_cast<float>(i) / static_cast<float>(H);
        const float side = (i == 0 || i == H) ? 0.0f : ((i & 1) ? 2.4f : -2.4f);
        bolt[2 * i] = ux * d - uy * side;
        bolt[2 * i + 1] = -44 + uy * d + ux * side;
    }
    float s = g;
    // On a selected pad the bolt follows the hit, never below 0.5 until age 1.2, and then drops to
    // half the glow. Otherwise it keeps the plain glow.
    if (style.selected) s = pad.age < 1.2f ? std::max(g * (0.5f + 0.5f * live), 0.5f) : g * 0.5f;
    penPoints(pen, p, bolt, H + 1);
    c.stroke(p, H + 1, style.inks[3], false, 1.25f, std::min(s, 1.0f), 0, 0, 0);
}

void drawConga(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style) {
    Canvas& c = pen.canvas;
    const float a = style.alpha;
    const std::uint8_t body = style.inks[0];
    // The pivot is on the ground line, so a hit lowers the head and widens the barrel while the
    // foot stays at y = 0.
    squash(pen, 0, 0, 1 - 0.06f * drumPunch(pad.age, pad.velocity) * drumFade(pad.age));
    const float barrel[20] = {-12.5f, -64, 12.5f,  -64, 15,  -51, 16,  -37, 14,  -16,
                              10.5f,  0,   -10.5f, 0,   -14, -16, -16, -37, -15, -51};
    float p[20];
    penPoints(pen, p, barrel, 10);
    solid(c, p, 10, body, 0.16f * a, 1.25f, a);
    // The two hoops are gaps drawn in ink 7. They end just short of the sides, 13.5 against a half
    // width of about 13.8 at this height, to keep the outline whole.
    penLine(pen, 7, -13.5f, -57, 13.5f, -57, 1.25f, 1);
    penLine(pen, 7, -12.5f, -11, 12.5f, -11, 1.25f, 1);
    penLine(pen, style.inks[1], -13.7f, -64, 13.7f, -64, 2.5f, a);
    const float f = drumFlash(pad.age, pad.velocity, 0.07f);
    if (f > 0.01f) penLine(pen, 5, -12.5f, -64, 12.5f, -64, 2.5f, std::min(1.4f * f, 1.0f));
    drawDriveLine(pen, pad, style, -12.5f, -64.6f, 12.5f, -64.6f, 0.9f);
    pen.reset();
    drawStick(pen, pad, style, 26, -88, -21, 22.4f, drumSwing(pad.age, 0.36f), 2.9f, 1.1f);
}

void drawNoise(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style) {
    Canvas& c = pen.canvas;
    const float a = style.alpha;
    const std::uint8_t pitch = style.inks[1];
    // One buffer serves all the shapes in turn, so it is sized for the largest, the 40-point
    // circle. The round rectangle needs 20 points.
    float p[2 * 40];
    const int box = penRoundRect(pen, p, -17, -56, 17, 0, 2.6f);
    solid(c, p, box, style.inks[0], 0.1f * a, 1.25f, a);
    // There are n + 2 slots, 2 to 6 of them, spread from -10.5 to 10.5. A tone of 0.5 gives n = 2
    // and slots at -10.5, -3.5, 3.5 and 10.5.
    const int n = nearest(4 * pad.tone);
    const float slot = style.selected ? 1.0f : a;
    for (int i = 0; i <= n + 1; ++i) {
        const float x = 21 * static_cast<float>(i) / static_cast<float>(n + 1) - 10.5f;
        penLine(pen, style.inks[3], x, -50, x, -43, 1.25f, slot);
    }
    // The cone pulses through its radius, from 11 to at most 11.88, and not through the pen's
    // scale. The cabinet therefore keeps its shape, and no reset() is needed.
    const float R = 11 * (1 + 0.08f * drumPunch(pad.age, pad.velocity) * drumFade(pad.age));
    penEllipse(pen, p, 40, 0, -22, R, R);
    c.fill(p, 40, 7, 1);
    c.stroke(p, 40, pitch, true, 1.5f, a, 0, 0, 0);
    penEllipse(pen, p, 24, 0, -22, 0.42f * R, 0.42f * R);
    c.stroke(p, 24, pitch, true, 1.25f, 0.8f * a, 0, 0, 0);
    const float f = drumFlash(pad.age, pad.velocity, 0.06f);
    if (f > 0.01f) {
        penEllipse(pen, p, 40, 0, -22, R - 1.6f, R - 1.6f);
        c.fill(p, 40, 5, std::min(0.85f * f, 0.75f));
    }
    drawDriveRing(pen, pad, style, 0, -22, R, R, 0.6f, 1);
}

}  // namespace kelvo::display::visuals::line
