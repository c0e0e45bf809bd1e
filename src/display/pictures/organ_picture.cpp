// The ORGAN wind machine: bellows, chest, drawbar pipes with puffs, pitch-class lamps and the rotor with its waves.
#include "display/pictures/organ_picture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "display/core/canvas.h"
#include "display/motion/motion_core.h"
#include "display/pictures/eye_specks.h"

namespace kelvo::display::visuals::line {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// Harmonic each drawbar's pipe sounds, in drawbar order.
constexpr std::array<float, 8> kDrawbarRatios{0.5f, 1, 1.5f, 2, 3, 4, 5, 6};
// Pitch classes 0..11 that are black keys.
constexpr std::array<bool, 12> kBlackKey{false, true, false, true, false, false, true, false, true, false, true, false};

// Takes the part above the floor, so a negative input wraps upwards: -0.25 gives 0.75. A value
// that is not finite becomes 0.
float frac(float v) { return std::isfinite(v) ? v - std::floor(v) : 0.0f; }

// A fast rise times a slower decay. Their product peaks at about 0.80277 near t = 0.053 s, so the
// division makes the curve top out at exactly v. The negated range test also sends a NaN age to 0.
float notePunch(float t, float v) {
    if (!(t >= 0 && t < 3)) return 0;
    return v * (1 - std::exp(-t / 0.018f)) * std::exp(-t / 0.32f) / 0.80276936f;
}

void fillRect(Canvas& c, float x0, float y0, float x1, float y1, std::uint8_t ink, float strength) {
    const float p[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    c.fill(p, 4, ink, strength);
}

// Twenty points 18 degrees apart, which fill the 40 floats exactly.
void fillEllipse(Canvas& c, float cx, float cy, float rx, float ry, std::uint8_t ink, float strength) {
    float p[40];
    for (int i = 0; i < 20; ++i) {
        const float a = static_cast<float>(i) * kPi / 10;
        p[2 * i] = cx + rx * std::cos(a);
        p[2 * i + 1] = cy + ry * std::sin(a);
    }
    c.fill(p, 20, ink, strength);
}

}  // namespace

// The early return takes in NaN as well, since both tests are negated, and it keeps the base of
// the fade's power above 0. The climb eases out, with 63% of it done after 0.2 s, and is held to
// 22 units however large rise is. At width 14 the puff starts at 0.35 of full size and swells to
// nearly 1.
void drawPuff(Canvas& c, int seed, float x, float y, float width, float age, float strength, float rise) {
    if (!(age < 0.9f) || !(strength >= 0.02f)) return;
    const float cy = y - 3 - (1 - std::exp(-5 * age)) * std::min(rise, 22.0f);
    const float cx = x + (age / 0.9f) * 1.5f * std::sin(6 * age + static_cast<float>(seed));
    const float s = width * (0.35f + 0.65f * (1 - std::exp(-7 * age))) / 14;
    const float fade = std::pow(1 - age / 0.9f, 1.3f);
    // Painted from broad and faint to small and strong, so the bright core lies on top.
    fillEllipse(c, cx, cy, 10 * s, 6.5f * s, 6, strength * fade * 0.32f);
    fillEllipse(c, cx - 3.5f * s, cy - 2.5f * s, 6.5f * s, 4.6f * s, 6, strength * fade * 0.7f);
    fillEllipse(c, cx + 3 * s, cy - 4.5f * s, 4 * s, 3 * s, 5, strength * fade);
}

void drawChestLamps(Canvas& c, const LineFrame& f, const OrganLayout& layout) {
    const float V = f.visibility;
    const float click = f.macros[3];
    const float kick = f.noteAge < 2 ? f.noteVelocity * std::exp(-f.noteAge / 0.07f) : 0.0f;
    for (int n = 0; n < 12; ++n) {
        // The twelve lamps share the span from the first pipe's left edge to the eighth pipe's
        // right edge, hence n / 11.
        const float x = layout.firstX + (7 * layout.spacing + layout.pipeWidth) * static_cast<float>(n) / 11;
        const float y = layout.chestY + 5.5f;
        const float w = kBlackKey[n] ? 2.0f : 3.0f;
        // The socket is painted at full strength first; the lit ink then goes over it and
        // saturates once lit reaches about 0.56.
        fillRect(c, x - w, y - 3, x + w, y + 3, 7, 1);
        const float lit = f.pitchLevels[n] * V;
        if (lit > 0.01f) fillRect(c, x - w, y - 3, x + w, y + 3, 5, std::min(1.8f * lit, 1.0f));
        visuals::dot(c, x, y, 0.9f * click + 0.4f, 4, 0.45f + 0.55f * click);
        // Rays need three things at once: a lit lamp, some click and a recent note. They start 4
        // units out and end at 5 + 5m, so a full kick makes them 6 long.
        const float m = lit > 0.02f ? click * kick : 0.0f;
        const float o = std::min(1.5f * m, 1.0f);
        if (m > 0.02f && o >= 0.002f) {
            c.count = 0;
            linePen(c, 1.25f);
            const float dirs[3][2] = {{-std::sin(0.5f), -std::cos(0.5f)}, {0, -1}, {std::sin(0.5f), -std::cos(0.5f)}};
            for (const auto& d : dirs)
                c.segment(x + 4 * d[0], y + 4 * d[1], x + (5 * m + 5) * d[0], y + (5 * m + 5) * d[1], 1, 1);
            c.flush(4, o);
        }
    }
}

void drawOrgan(Canvas& c, const LineFrame& f) {
    const OrganLayout layout;
    const float V = f.visibility;
    const float VD = V * clamp01(1.8f * f.energy);
    // Two punches, one from the note and one from the change; the larger wins, so they do not add
    // up when both land together.
    const float PV = std::max(V * notePunch(f.noteAge, f.noteVelocity), V * notePunch(f.change, f.changeVelocity));
    const float spread = (f.toneCount - 1) / 3;
    // One tone gives 1.4 and four or more give 3.2; a spread that is negative or not finite falls
    // back to 1.4.
    const float W = std::isfinite(spread) && spread >= 0 ? 1.4f + 1.8f * std::min(spread, 1.0f) : 1.4f;
    float hitVelocity = f.noteVelocity, hitAge = f.noteAge;
    // When a change has a velocity, the more recent of the two events drives the pipes' swell.
    if (f.changeVelocity > 0) {
        hitVelocity = f.change < f.noteAge ? f.changeVelocity : f.noteVelocity;
        hitAge = std::min(f.change, f.noteAge);
    }
    const float click = f.macros[3];
    const float clickFlash = f.noteAge < 2 ? click * f.noteVelocity * std::exp(-f.noteAge / 0.11f) : 0.0f;

    drawBellows(c, f, 140, 137.5f);
    fillRect(c, 139, 132, 341, 143, 6, 0.85f);

    for (int i = 0; i < 8; ++i) {
        const float q = kDrawbarRatios[i];
        const float bar = f.bars[i];
        // Drawbar level on a 30 dB scale: 1 gives 1, 0.1 (-20 dB) gives 0.33, and about 0.03 or
        // less gives 0. The threshold keeps log10 away from zero.
        const float h = bar > 0.0001f ? clamp01(20 * std::log10(std::min(bar, 1.0f)) / 30 + 1) : 0.0f;
        const float S = clamp01((i == 4 ? clickFlash : 0.0f) + h * clamp01(std::max(f.envelope, 1.5f * f.energy)));
        // Higher pipes swell faster: the bulge takes about 0.59 s at ratio 1 and half that at
        // ratio 4. Once it has run through, e is -1, which marks no swell.
        const float swellAge = hitAge * 1.7f * std::sqrt(q);
        const float e = swellAge < 1 ? swellAge : -1.0f;
        const float B = e >= 0 ? hitVelocity * 0.05f * h * std::sin(kPi * e) : 0.0f;
        const float H = 1 + 0.08f * h * PV + 0.12f * V * S + B;
        PipeShape pipe;
        pipe.x = layout.firstX + layout.spacing * static_cast<float>(i) + layout.pipeWidth / 2;
        // The width shrinks by the factor that stretches the height, so a sounding pipe grows
        // taller and thinner.
        pipe.width = layout.pipeWidth / H;
        // Pipe length before stretching: 63 units at ratio 0.5, falling to about 30 at ratio 6.
        pipe.capTop = layout.chestY - (40 * std::pow(0.5f / q, 0.7f) + 23) * H;
        pipe.capBase = pipe.capTop + 2.5f * H;
        pipe.footTop = layout.chestY - 14;
        const std::uint8_t ink = f.drawbarCustom ? 6 : (i < 2 ? 2 : 1);
        drawPipe(c, f, layout, pipe, ink, h, V * S, W, e, hitVelocity);
        // A closed drawbar has h = 0, so its puffs fall under drawPuff's strength threshold and
        // none appear.
        for (int j = 0; j < 4; ++j)
            drawPuff(c, 3 * i + j, pipe.x, pipe.capTop, pipe.width, f.puffAge[j], h * f.puffVelocity[j],
                     std::max(pipe.capTop - 54, 6.0f));
        if (i == 4 && click > 0.01f) {
            const float up = 5 * click + 3;
            const float strength = 0.5f + 0.5f * click;
            penLine(c, pipe.x - pipe.width / 2 - 3, 118, pipe.x - pipe.width / 2 - 3, 118 - up, 1.5f, 4, strength);
            penLine(c, pipe.x + pipe.width / 2 + 3, 118, pipe.x + pipe.width / 2 + 3, 118 - up, 1.5f, 4, strength);
        }
        penLine(c, pipe.x, 143, pipe.x, 146 + 12 * h, 1.5f, ink, 1);
        visuals::dot(c, pipe.x, 147 + 12 * h, 2.6f, ink, 1);
    }

    drawChestLamps(c, f, layout);

    const float stand[8] = {402, 112, 408, 112, 409, 160, 401, 160};
    c.fill(stand, 4, 0, 1);
    const float foot[8] = {381, 164, 385, 160, 425, 160, 429, 164};
    c.fill(foot, 4, 0, 1);

    // The rotor pulses with the sound: scale the transform about its centre, put it back after.
    const float savedScale = c.scale, savedX = c.offsetX, savedY = c.offsetY;
    float C = 1 + 0.05f * VD + 0.08f * PV;
    // A scale that is zero, negative or not finite would collapse or lose the rotor, so it falls
    // back to 1.
    if (!std::isfinite(C) || !(C > 0)) C = 1;
    c.scale = C * savedScale;
    // The centre lands at rotorX * C + rotorX * (1 - C) = rotorX in scaled units, so it stays put
    // while the rest grows around it.
    c.offsetX = savedX + layout.rotorX * (1 - C) * savedScale;
    c.offsetY = savedY + layout.rotorY * (1 - C) * savedScale;

    drawOrganRotor(c, f, layout.rotorX, layout.rotorY, layout.rotorRadius);

    if (VD > 0.02f) {
        const float depth = 0.6f * std::min(4 * f.macros[2], 1.0f);
        const float swing = 0.5f * std::cos(2 * kPi * (std::isfinite(f.horn) ? f.horn : 0.0f));
        // The two angles mirror each other about the vertical (pi - 0.7 and 0.7), and the opposite
        // swings make one side brighten as the other dims.
        const float sources[2][2] = {{2.4415927f, swing}, {0.7f, -swing}};
        for (const auto& src : sources) {
            const float g = src[0];
            const float sx = layout.rotorX + 42 * std::cos(g), sy = layout.rotorY + 42 * std::sin(g);
            for (int i = 0; i < 3; ++i) {
                // Three arcs a third of a cycle apart travel from radius 3 to 21. Strength falls
                // with 1 - K, so an arc has faded out by the time it wraps back to the start.
                const float K = frac(static_cast<float>(i) / 3 + 1.6f * f.air);
                const float strength = VD * (1 - depth * (src[1] + 0.5f)) * (1 - K);
                if (strength > 0.002f) strokeArc(c, sx, sy, 18 * K + 3, g - 0.55f, 1.1f, 1.5f, 5, strength);
            }
        }
    }
    c.scale = savedScale;
    c.offsetX = savedX;
    c.offsetY = savedY;
}

}  // namespace kelvo::display::visuals::line
