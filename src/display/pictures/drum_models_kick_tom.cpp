// Drum drawings: kick, snare and rim, clap, hats and tom.
#include <algorithm>
#include <cmath>

#include "display/core/canvas.h"
#include "display/pictures/drum_painters.h"

namespace kelvo::display::visuals::line {
namespace {

// A black fill that hides what lies behind, a tinted fill, then the outline.
void solid(Canvas& c, const float* p, int n, std::uint8_t ink, float tint, float width, float strength) {
    c.fill(p, n, 7, 1);
    c.fill(p, n, ink, tint);
    c.stroke(p, n, ink, true, width, strength, 0, 0, 0);
}

}  // namespace

void drawKick(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style) {
    Canvas& c = pen.canvas;
    const float a = style.alpha;
    const std::uint8_t body = style.inks[0], pitch = style.inks[1];
    penLine(pen, body, -18, -9, -28, 0, 1.5f, 0.6f * a);
    penLine(pen, body, 18, -9, 28, 0, 1.5f, 0.6f * a);

    // From here to reset() the drum is squashed about its own centre, so the head dips and widens
    // in place. The legs above are drawn first and stay fixed.
    pen.pivotY = -29;
    pen.scaleY = 1 - 0.06f * drumPunch(pad.age, pad.velocity) * drumFade(pad.age);
    pen.scaleX = 1 / std::max(pen.scaleY, 0.5f);
    float p[2 * 48];
    penEllipse(pen, p, 48, 0, -29, 27, 27);
    solid(c, p, 48, body, 0.1f * a, 2.25f, a);
    penEllipse(pen, p, 48, 0, -29, 22.8f, 22.8f);
    c.stroke(p, 48, pitch, true, 1.5f, a, 0, 0, 0);
    const float f = drumFlash(pad.age, pad.velocity, 0.1f);
    if (f > 0.01f) {
        // p still holds the inner head circle from the stroke above, so the flash has to come
        // before the buffer is filled again for the ripple.
        c.stroke(p, 48, 5, true, 1.5f, std::min(1.3f * f, 1.0f), 0, 0, 0);
        // The ripple runs from radius 3 out to the head's own 22.8 while it fades. At age 0.05 it
        // has reached 3 + 19.8 * 0.632 = 15.5, with the flash still at 0.61 of the velocity.
        const float r = 3 + 19.8f * (1 - std::exp(-pad.age / 0.05f));
        penEllipse(pen, p, 48, 0, -29, r, r);
        c.stroke(p, 48, 5, true, 2, std::min(1.1f * f, 1.0f), 0, 0, 0);
    }
    // The sign of -1 points the teeth inward, since the outer hoop takes up the space outside the
    // head.
    drawDriveRing(pen, pad, style, 0, -29, 22.8f, 22.8f, 0.9f, -1);
    const int n = penRoundRect(pen, p, 6.4f, -22.6f, 13.6f, -15.4f, 2.6f);
    // This patch follows the drive ring so that its ink 7 fill covers teeth that reach this far
    // in.
    c.fill(p, n, 7, 1);
    c.stroke(p, n, body, true, 1, 0.8f * a, 0, 0, 0);
    pen.reset();

    penLine(pen, body, -5, -1, 5, -1, 2, 0.6f * a);
    // The beater is a stick that pivots on the pedal. Its tip is at (0, -25) at the hit and falls
    // back by 0.45 radians to the left, to about (-10.4, -22.6).
    drawStick(pen, pad, style, 0, -1, 0, -24, drumSwing(pad.age, 0.45f), 4.6f, 1.9f);
}

void drawSnare(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style, bool rim) {
    const float a = style.alpha, g = style.glow;
    const std::uint8_t body = style.inks[0], tone = style.inks[3];
    // The stand height equals the bottom edge passed to drawShell, -33 or -36, so the pole ends
    // exactly under the shell. Changing one means changing the other.
    const float h = rim ? 33.0f : 36.0f;
    const float foot = -std::min(0.28f * h, 15.0f);
    penLine(pen, body, 0, -h, 0, foot, 1.5f, 0.6f * a);
    penLine(pen, body, 0, foot, -14, 0, 1.25f, 0.6f * a);
    penLine(pen, body, 0, foot, 14, 0, 1.25f, 0.6f * a);
    if (!rim) {
        drawShell(pen, pad, style, 5, -20, 20, -48, -36);
        penLine(pen, body, -15, -33.6f, 15, -33.6f, 1, 0.6f * a);
        drawStick(pen, pad, style, 28, -74, -22, 24.4f, drumSwing(pad.age, 0.36f), 2.9f, 1.1f);
        return;
    }
    drawShell(pen, pad, style, 3, -20, 20, -40, -33);
    // Here the stick lies across the drum and turns about its tip at (-11, -41.4), which stays
    // put. At the hit the far end is down at (26, -41.6), touching the right rim; at rest it is
    // lifted by about 11 units.
    const float e = drumSwing(pad.age, 0.3f);
    const float c = std::cos(e), s = std::sin(e);
    const float bx = -11, by = -41.4f, vx = 37, vy = -0.2f;
    penLine(pen, tone, bx, by, bx + vx * c - vy * s, by + vx * s + vy * c, 1.5f,
            style.selected ? 0.8f * g : std::max(g, 0.7f * a));
    // The glow alone could leave the stick of an unselected pad almost invisible, so its tip uses
    // the larger of glow and alpha.
    penDot(pen, tone, bx, by, tipRadius(pad, style, 2.6f, 1.1f), !style.selected && g < a ? a : g);
    const float f = drumFlash(pad.age, pad.velocity, 0.05f);
    // The spark sits where the shaft meets the right edge of the shell, not at the tip.
    if (f > 0.01f) penDot(pen, 5, 20.5f, -40.6f, 1.4f + 2.4f * f, std::min(1.4f * f, 1.0f));
}

void drawClap(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style) {
    Canvas& c = pen.canvas;
    const float a = style.alpha;
    const std::uint8_t body = style.inks[0], pitch = style.inks[1], tone = style.inks[3];
    penLine(pen, body, 0, -16, 0, 0, 1.5f, 0.6f * a);
    penLine(pen, body, -7, 0, 7, 0, 1.5f, 0.6f * a);

    float p[2 * 20];
    // Both boards turn about the hinge at (0, -16). The turning point set here also holds for the
    // second board, and only the angle changes between them.
    pen.turnY = -16;
    pen.angle = -0.06f;
    int n = penRoundRect(pen, p, -5, -60, 0.4f, -16, 1.6f);
    solid(c, p, n, pitch, 0.3f * a, 1.25f, a);
    // Drawn from bottom to top, the line gets its teeth on the left, the outer side of the fixed
    // board.
    drawDriveLine(pen, pad, style, -5, -17.6f, -5, -58.4f, 0.9f);

    float e = 0.42f;
    // A hit shuts the clapper at once to 0.02 and lets it open again to 0.02 + 0.4 = 0.42, the
    // resting angle, so nothing jumps when age reaches 1.2. The ring adds a short rattle.
    if (pad.age < 1.2f)
        e = 0.02f + 0.4f * (1 - std::exp(-pad.age / 0.045f)) +
            0.05f * drumRing(pad.age, pad.velocity, 18 * 3.14159265f, 9);
    pen.angle = e;
    const float s = style.selected ? 1.0f : a;
    // A higher tone makes the moving board thinner, from 7.5 units wide down to 2.6. At the thin
    // end penRoundRect cuts the corner radius of 1.6 to half the width, 1.3.
    n = penRoundRect(pen, p, 0.6f, -60, 8.1f - 4.9f * pad.tone, -16, 1.6f);
    solid(c, p, n, tone, 0.3f * s, 1.25f, s);
    const float f = drumFlash(pad.age, pad.velocity, 0.05f);
    if (f > 0.01f) {
        n = penRoundRect(pen, p, 0.6f, -60, 2.6f, -16, 1);
        c.fill(p, n, 5, std::min(1.4f * f, 1.0f));
    }
    pen.reset();
    penDot(pen, body, 0, -16, 1.7f, a);
}

void drawHat(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style, bool open) {
    const float a = style.alpha;
    const std::uint8_t body = style.inks[0];
    const float B = -72 * style.standScale;
    const float foot = -std::min(0.28f * -(B + 2), 15.0f);
    const float punch = drumPunch(pad.age, pad.velocity) * drumFade(pad.age);
    // A hit opens an open hat further, from 7 to at most 9.5, and presses a closed one together,
    // from 1.7 to no less than 0.9.
    const float gap = open ? 7 + 2.5f * punch : 1.7f - 0.8f * punch;
    const float wobble = open ? 0.05f * drumRing(pad.age, pad.velocity, 10 * 3.14159265f, 5)
                              : 0.05f * drumRing(pad.age, pad.velocity, 18 * 3.14159265f, 12);
    penLine(pen, body, 0, B + 2, 0, foot, 1.5f, 0.6f * a);
    penLine(pen, body, 0, foot, -15, 0, 1.25f, 0.6f * a);
    penLine(pen, body, 0, foot, 15, 0, 1.25f, 0.6f * a);
    // The rod goes in before the plates, whose opaque fills then cover it where it passes through
    // them.
    penLine(pen, body, 0, B - gap - 8, 0, B, 1.5f, 0.6f * a);
    drawPlate(pen, style, false, 0, B, 21, 0);

    const float top = B - gap;
    // Only the upper plate wobbles, about its own centre. The lower one is drawn before the turn
    // is set and gets no flash.
    pen.turnY = top;
    pen.angle = wobble;
    drawPlate(pen, style, true, 0, top, 21, drumFlash(pad.age, pad.velocity, 0.06f));
    drawDriveLine(pen, pad, style, -21, top - 0.2f, -6.3f, top - 1.8f, 0.7f);
    drawDriveLine(pen, pad, style, 6.3f, top - 1.8f, 21, top - 0.2f, 0.7f);
    pen.reset();
    // The vertical part of the stick is worked out from the gap, so that at the hit the tip lands
    // at top - 1.6, on the upper plate, for open and closed hats at any standScale.
    drawStick(pen, pad, style, 31, B - 30, -13, (top - 1.6f) - (B - 30), drumSwing(pad.age, 0.3f), 2.9f, 1.1f);
}

void drawTom(DrumPen& pen, const DrumFrame::Pad& pad, const DrumStyle& style) {
    const float a = style.alpha;
    const std::uint8_t body = style.inks[0];
    penLine(pen, body, -14, -22, -18, 0, 1.5f, 0.6f * a);
    penLine(pen, body, 14, -22, 18, 0, 1.5f, 0.6f * a);
    drawShell(pen, pad, style, 4, -16, 16, -52, -22);
    // drawShell has already reset the pen, so the stick does not squash with the tom. At the hit
    // its tip is at (5, -53.6), just above the head at -52.
    drawStick(pen, pad, style, 26, -78, -21, 24.4f, drumSwing(pad.age, 0.36f), 2.9f, 1.1f);
}

}  // namespace kelvo::display::visuals::line
