// The drive ANALOG family's lead organ: gauge, belt and meter, the eight partial tubes, the
// louvre, the rotating speaker with its sound waves, and the smoke of the sparks.
#include "display/pictures/drive_picture.h"

#include <algorithm>
#include <cmath>

#include "display/core/canvas.h"
#include "display/core/line_pen.h"
#include "display/pictures/eye_specks.h"
#include "display/pictures/organ_parts.h"
#include "display/pictures/picture_math.h"

namespace kelvo::display::visuals::line {
namespace {

// Paints an organ whose moving parts are driven by a few envelopes worked out at the start of the
// frame. The spectrum table and the decibel scale turn the shape into a level per tube, while note
// age and legato changes stretch the tubes and swell the speaker. The speaker is drawn under a
// temporarily altered canvas transform that must be restored before the smoke, the last layer.
constexpr float kSpectra[4][8] = {
    {1, 0, 0, 0, 0, 0, 0, 0},
    {1, 0, 1.0f / 9, 0, 1.0f / 25, 0, 1.0f / 49, 0},
    {1, 1.0f / 2, 1.0f / 3, 1.0f / 4, 1.0f / 5, 1.0f / 6, 1.0f / 7, 1.0f / 8},
    {1, 0, 1.0f / 3, 0, 1.0f / 5, 0, 1.0f / 7, 0},
};

// The strike envelope with attack tau and decay d, peaking at L.
float strike(float t, float L, float tau, float d) {
    // NaN fails this test too, so an invalid age gives no strike.
    if (!(t >= 0 && t < 3)) return 0;
    // k * tau is the moment of the peak, and the divisor is the curve's value there, which makes
    // the maximum exactly L. With tau 0.1 and d 0.3 the peak comes at 0.139. Both times must be
    // above zero.
    const float k = std::log((tau + d) / tau);
    return L * (1 - std::exp(-t / tau)) * std::exp(-t / d) / ((1 - std::exp(-k)) * std::exp(-k * tau / d));
}

void quad(Canvas& c, float ax, float ay, float bx, float by, float cx, float cy, float dx, float dy, std::uint8_t ink,
          float alpha) {
    const float p[8] = {ax, ay, bx, by, cx, cy, dx, dy};
    c.fill(p, 4, ink, alpha);
}

// The pitch a tube's length shows, as its length 20..100.
float tubeLength(float pitch) {
    // Pitch 60 gives 73. Non-finite pitches take the value of pitch -48, which the clamp turns
    // into the longest tube.
    const float l = pitch < -48 || !std::isfinite(pitch) ? 240.4f : 104 - 1.55f * (std::min(pitch, 200.0f) - 40);
    return std::clamp(l, 20.0f, 100.0f);
}

float frac(float v) { return v - std::floor(v); }

float lead(const LineFrame& f) { return within(f.note, 0, 127, 60); }

}  // namespace

// Shows the top 30 dB of an amplitude as 0 to 1: 1 gives 1, 0.1 gives 0.33, and anything below
// about 0.032 gives 0. The early return keeps zero and NaN away from the logarithm.
float levelOf30dB(float e) {
    if (!(e > 0.0001f)) return 0;
    return unit(1 + 20 * std::log10(std::min(e, 1.0f)) / 30);
}

// Blends neighbouring rows, which hold the harmonics of a sine, triangle, saw and square. Shape
// 0.5 lies halfway from triangle to saw, so harmonic 2 has amplitude 0.25 and level 0.60. The
// first harmonic stays at 1, and numbers outside 1 to 8 give 0.
float harmonicLevel(int n, float shape) {
    const float sigma = std::isfinite(shape) && shape > 0 ? 3 * std::min(shape, 1.0f) : 0.0f;
    const int k = std::min(static_cast<int>(sigma), 2);
    const float t = sigma - static_cast<float>(k);
    if (n == 1) return 1;
    if (n < 1 || n > 8) return 0;
    const float a = kSpectra[k][n - 1], b = kSpectra[k + 1][n - 1];
    return levelOf30dB(a + t * (b - a));
}

void fillOval(Canvas& c, std::uint8_t ink, float x, float y, float rx, float ry, float alpha) {
    float p[36];
    for (int j = 0; j < 18; ++j) {
        const float a = 0.34906584f * static_cast<float>(j);
        p[2 * j] = x + rx * std::cos(a);
        p[2 * j + 1] = y + ry * std::sin(a);
    }
    c.fill(p, 18, ink, alpha);
}

// q counts turns and moves only the four blades; spokes, rings and hub stand still in front of
// them. R should exceed 12, or the blades lose their length.
void drawRotor(Canvas& c, const LineFrame& f, float cx, float cy, float R, float q) {
    if (std::isfinite(R + 1) && R + 1 > 0) visuals::dot(c, cx, cy, R + 1, 7, 1);
    const float stereo = unit(f.macros[3]);
    const float half = (R + 4) / 2, swing = (R - 12) / 2;
    const float w = half * (0.12f + 0.4f * stereo);
    for (int k = 0; k < 4; ++k) {
        const float phi = 2 * kPi * q + static_cast<float>(k) * kPi / 2;
        float blade[64];
        for (int j = 0; j < 32; ++j) {
            const float th = 2 * kPi * static_cast<float>(j) / 32;
            // The radius runs from 8 to R - 4, so the division below cannot meet zero and the hub
            // of radius 7 leaves the blade roots just visible.
            const float rho = half + swing * std::cos(th);
            const float a = phi + 0.3f * std::cos(th) + std::sin(th) * w * (0.75f + 0.25f * std::cos(th)) / rho;
            blade[2 * j] = cx + rho * std::cos(a);
            blade[2 * j + 1] = cy + rho * std::sin(a);
        }
        c.fill(blade, 32, 4, 0.8f);
        c.stroke(blade, 32, 4, true, 1, 1, 0, 0, 0);
    }
    for (int j = 0; j < 16; ++j) {
        const float a = 2 * kPi * static_cast<float>(j) / 16 + 0.1f;
        penLine(c, cx + 10 * std::cos(a), cy + 10 * std::sin(a), cx + (R + 1) * std::cos(a), cy + (R + 1) * std::sin(a),
                1, 0, 0.9f);
    }
    strokeCircle(c, cx, cy, R / 2, 1, 0, 0.9f);
    strokeCircle(c, cx, cy, R + 1.5f, 2.25f, 6, 1);
    visuals::dot(c, cx, cy, 7, 6, 1);
    visuals::dot(c, cx, cy, 2.2f, 0, 1);
}

// First come the envelopes: g is the steady glow, h the hit of a new or changed note, and o the
// overall drive that lights belt, needle and tubes. The sections then paint over one another in
// order.
void drawDriveFamily(Canvas& c, const LineFrame& f) {
    const float vis = f.visibility;
    const float shape = f.macros[0], ratioKnob = unit(f.macros[1]), detune = f.macros[2];
    const float stereoKnob = f.macros[3];
    const float g = vis * unit(1.8f * f.energy);
    const float tau = std::clamp(0.5f * within(f.attack, 0, 10, 0), 0.012f, 0.12f);
    const float level = f.noteVelocity;
    float a;
    // Attacks up to 0.025 start at full level and simply decay; slower ones use the rising strike
    // curve.
    if (tau <= 0.0125f) a = f.noteAge < 2 ? level * std::exp(-f.noteAge / 0.14f) : 0.0f;
    else a = vis * strike(f.noteAge, level, tau, 0.3f);
    const float o = unit(std::max(0.9f * a, std::min(1.15f * g, 1.0f)));
    const float h =
        unit(vis * std::max(strike(f.noteAge, level, tau, 0.32f), strike(f.change, f.changeVelocity, tau, 0.32f)));
    const float delta = smooth(detune / 0.15f);
    // Whichever came last, the note's start or a change of note, sends the kick up the tubes.
    const bool changeYounger = f.changeVelocity > 0 && f.change < f.noteAge;
    const float A = changeYounger ? f.change : f.noteAge;
    const float lambda = changeYounger ? f.changeVelocity : f.noteVelocity;
    const float r0 = 0.5f + 2.5f * ratioKnob, rs = 1 + 7 * ratioKnob;
    const float ratio = r0 + unit(f.mode) * (rs - r0);
    const float L = lead(f);

    // Gauge, shelf and belt.
    drawGauge(c, f, 97, 145.5f);
    quad(c, 96, 140, 260, 140, 260, 151, 96, 151, 6, 0.85f);
    if (o > 0.01f) {
        const float belt[4] = {98, 145.5f, 258, 145.5f};
        linePen(c, 1.75f);
        c.count = 0;
        c.dashes(belt, 2, false, 5, 4, -80 * f.air);
        c.flush(7, 0.35f + 0.5f * o);
    }

    // Meter and its needle, leaning with the bend as far as the drive lets it.
    quad(c, 102, 128, 114, 128, 114, 140, 102, 140, 7, 1);
    quad(c, 102, 128, 114, 128, 114, 140, 102, 140, 6, 0.3f);
    const float box[8] = {102, 128, 114, 128, 114, 140, 102, 140};
    c.stroke(box, 4, 6, true, 1.25f, 1, 0, 0, 0);
    if (std::isfinite(f.bend)) {
        // The bend is scaled by o, so at rest the needle stays at -0.5 whatever the bend; at full
        // drive it swings between -0.95 and -0.05.
        const float beta = 0.45f * o * std::clamp(f.bend, -1.0f, 1.0f) - 0.5f;
        penLine(c, 105, 134, 105 + 8 * std::cos(beta), 134 + 8 * std::sin(beta), 1.75f, 6, 1);
        visuals::dot(c, 105, 134, 1.4f, 6, 1);
    }

    // Ruler.
    penLine(c, 124, 140, 124, 40, 1, 0, 1);
    // Heights of unstretched tube tops for pitches 48, 60, 72 and 84, so they belong to the
    // formula in tubeLength.
    for (float y : {48.4f, 67.0f, 85.6f, 104.2f}) penLine(c, 121, y, 127, y, 1, 6, 0.45f);

    // Tubes.
    static constexpr std::uint8_t kInks[8] = {2, 1, 3, 1, 1, 1, 1, 1};
    const OrganLayout layout{149, 24, 14, 140, 160, 405, 112, 38};
    for (int i = 0; i < 8; ++i) {
        const int n = kDriveHarmonics[i];
        float b, mod = 1;
        if (i == 0) b = f.oscB;
        else if (i == 2) b = delta, mod = 0.55f + 0.45f * std::cos(2 * kPi * f.beat);
        else if (f.scene == 1) b = levelOf30dB(std::pow(static_cast<float>(n), -f.tilt));
        else b = harmonicLevel(n, shape);
        const float v = unit(o * b * mod);
        // The kick travels faster in higher harmonics: it leaves a tube of harmonic 4 at A = 0.29
        // and one of harmonic 1 at 0.59. Afterwards u is set to -1 to mark that none is under way.
        float u = 1.7f * A * std::sqrt(static_cast<float>(std::max(n, 1)));
        float kick = 0;
        if (u < 1) kick = std::sin(kPi * u) * lambda * b * 0.04f;
        else u = -1;
        // Height is multiplied by sigma and width divided by it, so a tube grows thinner as it
        // stretches.
        const float sigma = 1 + 0.05f * vis * v + 0.07f * b * h + kick;
        const float pitch = L + 12 * std::log2(std::max(i == 0 ? ratio : static_cast<float>(n), 0.25f));
        float length = tubeLength(pitch);
        if (i == 2) length -= 2 + 6 * unit(detune);
        TubeBox tube;
        tube.x = kDriveTubeX[i];
        tube.width = kDriveTubeWidth[i] / sigma;
        tube.top = 140 - sigma * length;
        tube.cap = tube.top + 2.5f * sigma;
        tube.mouth = 126;
        // The detuned tube disappears without detune, while the second oscillator's tube never
        // falls below 0.35 and stays visible when silent.
        const float B = i == 2 ? delta : (i == 0 ? 0.35f + 0.65f * f.oscB : 1.0f);
        if (B < 0.01f) continue;
        drawTube(c, f, layout, i, tube, kInks[i], b * B, vis * v, 2.4f, u, lambda * B);
        penLine(c, tube.x - tube.width / 2 - 1, tube.cap + 3, tube.x + tube.width / 2 + 1, tube.cap + 3, 2, 6,
                0.85f * B);
        if (i == 1 && f.resonance > 0.02f) {
            const float res = f.resonance;
            const float rho = h * res * (2 * res + 1);
            const float alpha = 0.6f + 0.4f * std::min(res + rho, 1.0f);
            const std::uint8_t ink = rho > 0.05f ? 5 : 6;
            const float top = 124.5f - (3 + 7 * res + 3 * rho);
            for (float side : {-1.0f, 1.0f}) {
                const float x = tube.x + side * (tube.width / 2 + 1.5f);
                penLine(c, x, 124.5f, x, top, 1.5f, ink, alpha);
            }
        }
        if (f.noise > 0.005f && b > 0.05f) {
            const int m = static_cast<int>(std::lround(4 * std::min(6 * f.noise, 1.0f)));
            for (int k = 0; k < m; ++k)
                visuals::dot(c, tube.x + (static_cast<float>(k) - 1.5f) * tube.width * 0.22f,
                             120 - 2.5f * static_cast<float>((i + 7 * k) % 3), 0.6f, 6, 0.5f + 0.4f * o);
        }
    }

    // Louvre: open as far as the filter lets the lead through.
    const float f0 = 440 * std::exp2((L - 69) / 12);
    // Octaves from the lead note up to the cutoff, floored so that the logarithm stays finite.
    const float u = std::log2(std::max(f.cutoff / f0, 0.001f));
    float P;
    // P is the opening: type 2 closes as the cutoff climbs, type 3 is widest two octaves above the
    // lead, type 4 is fixed, and the rest open over five octaves.
    switch (std::min<int>(f.filterType, 4)) {
        case 4: P = 0.85f; break;
        case 3: P = 0.85f * unit(1 - std::fabs(u - 2) / 3.5f); break;
        case 2: P = unit(1 - u / 4); break;
        default: P = unit(u / 5); break;
    }
    // At P = 0 the slats stand almost upright and overlap, closing the louvre; at P = 1 they lie
    // nearly flat.
    const float gamma = 0.18f + 1.35f * (1 - P);
    for (int k = 0; k < 6; ++k) {
        const float y = 68.1667f + 12.3333f * static_cast<float>(k);
        const float dx = 6.7833f * std::cos(gamma), dy = 6.7833f * std::sin(gamma);
        penLine(c, 270 - dx, y - dy, 270 + dx, y + dy, 2, 6, 0.9f);
    }
    penLine(c, 261, 59, 279, 59, 1.25f, 6, 0.6f);
    penLine(c, 261, 139, 279, 139, 1.25f, 6, 0.6f);

    // Speaker stand.
    quad(c, 337, 98, 343, 98, 344, 160, 336, 160, 0, 1);
    quad(c, 318, 164, 322, 160, 358, 160, 362, 164, 0, 1);

    // The speaker swells with the glow and each hit.
    const float scale = c.scale, ox = c.offsetX, oy = c.offsetY;
    float Z = 1 + 0.04f * g + 0.06f * h;
    if (!(std::isnormal(Z) && Z > 0)) Z = 1;
    // Shifting the offsets before scaling keeps the speaker's centre, 340 by 98, in place while it
    // swells.
    c.offsetX += 340 * (1 - Z) * scale;
    c.offsetY += 98 * (1 - Z) * scale;
    c.scale *= Z;
    const bool stereoValid = std::isfinite(stereoKnob) && stereoKnob >= 0;
    const float spin = stereoValid ? 0.25f + 0.9f * std::min(stereoKnob, 1.0f) : 0.25f;
    drawRotor(c, f, 340, 98, 34, f.air * spin);
    if (g > 0.02f) {
        const float s = stereoValid ? std::min(stereoKnob, 1.0f) : 0.0f;
        const float w2 = 0.65f * s, psi = 0.3f + 0.4f * s;
        // The pan swings twice per rotor turn and the two sides get opposite signs, so one side's
        // waves fade as the other's grow. At full stereo the factor moves between 1 and 0.35.
        const float pan = 0.5f * std::cos(2 * 2 * kPi * f.air * spin);
        const float mu = 1 - (0.5f - 0.5f * std::cos(2 * kPi * f.beat)) * 0.5f * delta;
        const float a0 = std::min(1.4f * g, 1.0f);
        const float dirs[2] = {2.4415927f, 0.7f};
        const float pans[2] = {pan, -pan};
        for (int side = 0; side < 2; ++side) {
            const float cx = 340 + 38 * std::cos(dirs[side]), cy = 98 + 38 * std::sin(dirs[side]);
            const float a1 = a0 * mu * (1 - w2 * (pans[side] + 0.5f));
            for (int j = 0; j < 3; ++j) {
                // Three arcs a third of a cycle apart grow from radius 3 to 27, fading to nothing
                // before they start again.
                const float e = frac(static_cast<float>(j) / 3 + 1.6f * f.air);
                const float alpha = a1 * (1 - e);
                if (alpha > 0.002f) strokeArc(c, cx, cy, 3 + 24 * e, dirs[side] - psi, 2 * psi, 1.75f, 5, alpha);
            }
        }
    }
    // Without this the smoke, and whatever is drawn next on the canvas, would inherit the swollen
    // speaker's transform.
    c.scale = scale;
    c.offsetX = ox;
    c.offsetY = oy;

    // Smoke from the sparks.
    if (!f.particles) return;
    for (int i = 0; i < 48; ++i) {
        const VisualMotion::Particle& p = f.particles[i];
        if (p.kind != 13) continue;
        const float D = unit(p.age / p.life);
        const float E = p.strength * (1 - smooth((D - 0.6f) / 0.39999998f));
        if (!(E >= 0.01f)) continue;
        // The throw slows down as if by drag and never carries a puff further than 0.12 times its
        // velocity, while the squared age lifts it ever faster.
        const float k = 0.12f * (1 - std::exp(-p.age / 0.12f));
        const float x = p.x + k * p.vx, y = p.y + k * p.vy - 10 * p.age * p.age;
        // A puff swells quickly from 0.35 of its size, then shrinks during the second half of its
        // life.
        const float s =
            (1 - 0.5f * smooth(2 * (D - 0.5f))) * ((1 - std::exp(-7 * p.age)) * 0.65f + 0.35f) * p.size / 14;
        fillOval(c, 6, x, y, 10 * s, 6.5f * s, 0.45f * E);
        fillOval(c, 6, x - 3.5f * s, y - 2.5f * s, 6.5f * s, 4.6f * s, 0.8f * E);
        fillOval(c, 5, x + 3 * s, y - 4.5f * s, 4 * s, 3 * s, E);
    }
}

}  // namespace kelvo::display::visuals::line
