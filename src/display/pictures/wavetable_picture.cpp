// The WAVETABLE prism scene: ruler, tilt scale, needle, prism, lens, eye, lens scale and the notes' beams and rays.
#include "display/pictures/wavetable_picture.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "display/core/canvas.h"
#include "display/motion/motion_core.h"
#include "display/pictures/partial_rays.h"

namespace kelvo::display::visuals::line {
namespace {

// Paints one frame of the scene from a LineFrame and keeps nothing between calls. drawWavetable
// lays down the scales, needle, prism, lens, eye and specks, then runs its pass lambda for up to
// three notes, or once for an idle beam. The outline from prismOutline is both painted and used as
// the polygon that a beam is cut against, and rulerY maps pitch to the heights the ruler lines
// use. A note's punch feeds the scales S and T, which stretch prism and lens in height while
// narrowing them.
constexpr float kPi = std::numbers::pi_v<float>;

float frac(float v) { return std::isfinite(v) ? v - std::floor(v) : 0.0f; }

// Rises fast and settles; peaks at vel.
float notePunch(float age, float vel) {
    // Written as a negated range so that a NaN age also gives 0. The divisor below is the curve's
    // own maximum, reached at an age of about 0.053.
    if (!(age >= 0 && age < 3)) return 0;
    return vel * (1 - std::exp(-age / 0.018f)) * std::exp(-age / 0.32f) / 0.80276936f;
}

// Angles run clockwise on a y-down canvas, so pi/2 points straight down at position 0.5. The
// invalid-input value equals pi/2 - 0.35, the angle of position 0.
float needleAngle(float position) {
    if (!std::isfinite(position) || position < 0) return 1.2207963f;
    return kPi / 2 + 0.7f * (std::min(position, 1.0f) - 0.5f);
}

struct Ruler {
    float y, fromX, width;
};
// Heights follow the formula in rulerY: the wide, long lines are pitches 36, 48, 60, 72 and 84,
// the short ones lie a fifth above. Change both together or beams miss their lines.
constexpr Ruler kRuler[] = {
    {132, 26, 1.5f},   {122.2f, 33, 1.0f}, {115.2f, 26, 1.5f}, {105.4f, 33, 1.0f}, {98.4f, 26, 1.5f},
    {88.6f, 33, 1.0f}, {81.6f, 26, 1.5f},  {71.8f, 33, 1.0f},  {64.8f, 26, 1.5f},
};

}  // namespace

// One semitone is 1.4 units, so pitch 60 gives 132 - 1.4 * 24 = 98.4. Pitches below about 32.4 or
// above about 85.3 stick to the ends, and invalid ones go to the low end.
float rulerY(float pitch) {
    if (!std::isfinite(pitch) || pitch < 0) return 137;
    return std::clamp(132 - 1.4f * (std::min(pitch, 127.0f) - 36), 63.0f, 137.0f);
}

// Works in coordinates around the pivot (prismX, 100): two points form the left edge, then 18 run
// down the right edge, which alone carries the TABLE shape. The caller's buffer needs 40 floats,
// and s must not be 0.
int prismOutline(float* points, const LineFrame& f, const PrismLayout& layout, float s) {
    const float turn = needleAngle(f.macros[1]) - kPi / 2;
    const float cs = std::cos(turn), sn = std::sin(turn);
    const float below = layout.prismBottom - 100, above = 100 - layout.prismTop;
    float local[2 * kPrismOutlinePoints];
    local[0] = -30 / s;
    local[1] = below * s;
    local[2] = -3 / s;
    local[3] = -above * s;
    // Spreads TABLE over four shapes, with 0 leaving the edge straight. At 0.5, m is 1.5, so w1
    // and w2 are 0.5 each and the first two profiles mix equally.
    const float m = 3 * clamp01(f.macros[0]);
    const float w1 = std::max(1 - std::fabs(m - 1), 0.0f);
    const float w2 = std::max(1 - std::fabs(m - 2), 0.0f);
    const float w3 = std::max(1 - std::fabs(m - 3), 0.0f);
    // Normal of the slanted right edge for a prism 84 high; it has to follow s because the edge's
    // slope changes with the stretch.
    float nx = 84 * s, ny = -27 / s;
    const float nl = std::hypot(nx, ny);
    nx /= nl;
    ny /= nl;
    for (int i = 0; i < 18; ++i) {
        const float t = static_cast<float>(i) / 17;
        // The three profiles are seven triangular teeth, one broad bulge and three round lobes.
        const float profile = 1.9f * w1 * (1 - 2 * std::fabs(frac(7 * t) - 0.5f)) + 6.5f * w2 * std::sin(kPi * t) +
                              3.4f * w3 * std::fabs(std::sin(3 * kPi * t));
        // Fades the displacement out over 8 percent at either end, which keeps the corners in
        // place and the outline closed without a jump.
        const float taper = smoothstep01(std::min(t / 0.08f, 1.0f)) * smoothstep01((1 - t) / 0.08f);
        const float d = profile * taper;
        const float x = 3 / s + (30 / s - 3 / s) * t;
        const float y = -above * s + (below * s + above * s) * t;
        local[4 + 2 * i] = x + nx * d;
        local[5 + 2 * i] = y + ny * d;
    }
    for (int i = 0; i < kPrismOutlinePoints; ++i) {
        const float x = local[2 * i], y = local[2 * i + 1];
        points[2 * i] = layout.prismX + x * cs - y * sn;
        points[2 * i + 1] = 100 + x * sn + y * cs;
    }
    return kPrismOutlinePoints;
}

void drawWavetable(Canvas& canvas, const LineFrame& f) {
    const PrismLayout layout;
    const float D = clamp01(1.8f * f.energy);
    const float V = f.visibility;
    // Is 1 for attacks up to 0.004 and falls to 0 at 0.15, so slowly swelling sounds cause no
    // punch, ring or flash.
    const float A = 1 - smoothstep01((f.attack - 0.004f) / 0.146f);
    const float punch =
        A * std::max(V * notePunch(f.noteAge, f.noteVelocity), V * notePunch(f.change, f.changeVelocity));
    const float flash = f.noteAge < 2 ? f.noteVelocity * std::exp(-f.noteAge / 0.07f) : 0.0f;
    const float S = 1 + 0.07f * punch + 0.05f * V * D;
    const float T = 1 + 0.1f * punch + 0.07f * V * D;

    for (const Ruler& r : kRuler) penLine(canvas, r.fromX, r.y, layout.rulerX, r.y, r.width, 0, 1);

    const float cx = layout.prismX, cy = 100;
    strokeArc(canvas, cx, cy, 54, 1.1007963f, 0.94f, 1, 0, 1);
    // Ticks at the needle angles for positions 0, 1/3, 2/3 and 1.
    for (float a : {kPi / 2 - 0.35f, kPi / 2 - 0.35f / 3, kPi / 2 + 0.35f / 3, kPi / 2 + 0.35f})
        penLine(canvas, cx + 52 * std::cos(a), cy + 52 * std::sin(a), cx + 57 * std::cos(a), cy + 57 * std::sin(a), 1,
                0, 1);

    const float na = needleAngle(f.macros[1]);
    const float ux = std::cos(na), uy = std::sin(na);
    const float inner = (layout.prismBottom - 100) + 2 * S;
    penLine(canvas, cx + inner * ux, cy + inner * uy, cx + 58 * ux, cy + 58 * uy, 1.75f, 2, 1);
    // A triangle with its base at radius 60 and its tip at 55, pointing inwards along the needle.
    const float head[6] = {cx + 60 * ux - 3 * uy, cy + 60 * uy + 3 * ux, cx + 60 * ux + 3 * uy,
                           cy + 60 * uy - 3 * ux, cx + 55 * ux,          cy + 55 * uy};
    canvas.fill(head, 3, 2, 1);

    float prism[2 * kPrismOutlinePoints];
    prismOutline(prism, f, layout, S);
    canvas.fill(prism, kPrismOutlinePoints, 7, 1);
    canvas.stroke(prism, kPrismOutlinePoints, 1, true, 2.25f, 1, 0, 0, 0);

    const float H = layout.lensHalfHeight * T;
    const float warp = f.macros[2];
    // Holds 25 points down the left side and 25 back up the right, stored from index 49 backwards
    // so that the polygon does not cross itself.
    float lens[100];
    for (int k = 0; k <= 24; ++k) {
        const float y = (100 - H) + 2 * H * static_cast<float>(k) / 24;
        const float z = (y - 100) / H;
        const float w = std::sqrt(std::max(1 - z * z, 0.0f));
        // One and a half sine periods over the height, so the ripple vanishes at both tips. The
        // right side takes 0.6 of it, which bends the lens more than it thickens it.
        const float ripple =
            warp == 0 ? 0.0f
                      : 4.5f * warp * std::sin(2 * kPi * 1.5f * static_cast<float>(k) / 24) * (0.35f + 0.65f * w);
        lens[2 * k] = layout.lensX - (7 / T) * w + ripple;
        lens[2 * k + 1] = y;
        lens[2 * (49 - k)] = layout.lensX + (7 / T) * w + 0.6f * ripple;
        lens[2 * (49 - k) + 1] = y;
    }
    canvas.fill(lens, 50, 7, 1);
    canvas.stroke(lens, 50, 3, true, 2.0f, 1, 0, 0, 0);

    // Works on a copy because the frame is const and the later steps still need the unscaled
    // velocity.
    LineFrame eyeFrame = f;
    eyeFrame.noteVelocity = f.noteVelocity * A;
    drawEye(canvas, eyeFrame, layout.eyeX, layout.axisY, layout.eyeRadius);

    PrismShape shape;
    shape.centreY = 100;
    shape.halfHeight = H;
    shape.capWidth = 7 / T;
    shape.gap = 0;
    const float lensLeft = layout.lensX - shape.gap - std::max(shape.capWidth, 0.0f);
    const float ly = shape.centreY - 0.42f * shape.halfHeight;
    const float ls = (shape.centreY + shape.halfHeight - 6) - ly;
    const float e = lensLeft - 7;
    for (int j = 1; j <= 16; ++j) {
        // Harmonics sit on a logarithmic scale of four octaves: 1 at the top, 4 halfway, 16 at the
        // end.
        const float yj = ly + ls * std::log2(static_cast<float>(j)) / 4;
        penLine(canvas, e - 3, yj, e, yj, 1, 0, 1);
    }
    const float d = clamp01(f.macros[3]);
    // The pointer covers ratios 1 to 4, the upper half of the scale; squaring makes low settings
    // move it slowly.
    const float dy = ly + ls * std::log2(1 + 3 * d * d) / 4;
    canvas.count = 0;
    linePen(canvas, 1.5f);
    canvas.segment(e - 15, dy - 3.5f, e - 10, dy, 1, 1);
    canvas.segment(e - 10, dy, e - 15, dy + 3.5f, 1, 1);
    canvas.flush(4, 1);

    drawSpecks(canvas, f, layout, shape);

    // order and key below have six entries, so waveNotes must not grow past six without them.
    const int noteCount = std::clamp(f.waveNoteCount, 0, static_cast<int>(f.waveNotes.size()));
    // A later note must be more than 0.02 louder to take over, so near-equal levels do not make
    // the marker jump between notes.
    int best = -1;
    for (int i = 0; i < noteCount; ++i)
        if (best < 0 || f.waveNotes[i].level > f.waveNotes[best].level + 0.02f) best = i;
    if (best >= 0 && !(f.waveNotes[best].level >= 0.002f)) best = -1;

    const float markerPitch = best >= 0 ? f.waveNotes[best].pitch : f.pitch + f.transpose;
    // Cutoff as a multiple of the note's fundamental: 880 at pitch 69 gives 2, a quarter of the
    // way down the scale.
    float ratio = f.cutoff / (440.0f * std::exp2((markerPitch - 69) / 12));
    ratio = std::isnan(ratio) ? 0.5f : std::clamp(ratio, 0.5f, 32.0f);
    drawMarker(canvas, f, lensLeft - 19, shape.centreY - shape.halfHeight + 2, shape.centreY + shape.halfHeight - 2,
               ly + ls * std::log2(ratio) / 4);

    // Draws one beam from ruler through prism to the rays. L is the relative loudness, and j the
    // loudness rank, with -1 for the idle beam, which gets no tick, ring or dots.
    const auto pass = [&](float pitch, float L, int j, float age, float velocity) {
        const float y = rulerY(pitch);
        float lowY = prism[1], highY = prism[1], meanX = 0;
        for (int i = 0; i < kPrismOutlinePoints; ++i) {
            lowY = std::min(lowY, prism[2 * i + 1]);
            highY = std::max(highY, prism[2 * i + 1]);
            meanX += prism[2 * i] / kPrismOutlinePoints;
        }
        // Keeps the cutting height inside the prism, so a beam above or below it still finds an
        // entry and an exit.
        const float cut = std::max(std::min(y, highY - 0.5f), lowY + 0.5f);
        float xL = 0, xR = 0;
        bool crossed = false;
        for (int i = 0; i < kPrismOutlinePoints; ++i) {
            const int k = (i + 1) % kPrismOutlinePoints;
            const float ax = prism[2 * i], ay = prism[2 * i + 1], bx = prism[2 * k], by = prism[2 * k + 1];
            // Skips edges that stay on one side of the cut. This also drops level edges, whose
            // zero height would divide by zero below.
            if ((ay <= cut) == (by <= cut)) continue;
            const float x = ax + (bx - ax) * (cut - ay) / (by - ay);
            if (!crossed) xL = xR = x;
            xL = std::min(xL, x);
            xR = std::max(xR, x);
            crossed = true;
        }
        if (!crossed) xL = xR = meanX;

        const float inStrength = 0.35f + 0.65f * L;
        if (inStrength > 0.002f)
            penLine(canvas, layout.rulerX, y, xL, y, 1.5f + L * (1.2f + 0.8f * punch), 6, inStrength);
        const float inside = 0.35f + 0.25f * std::min(3 * L, 1.0f);
        if (inside > 0.002f) penLine(canvas, xL, y, xR, y, 1.5f, 6, inside);

        if (j >= 0) {
            penLine(canvas, layout.rulerX - 14, y, layout.rulerX, y, 1.5f, 5, std::min(1.8f * L, 1.0f));
            if (age < 0.3f && A > 0.05f)
                strokeCircle(canvas, layout.rulerX, y, 3 + 12 * age / 0.3f, 1.25f, 5,
                             A * velocity * (1 - age / 0.3f) * std::min(2 * L, 1.0f));
            // Two dots half a cycle apart travel towards the prism; the y term puts notes of
            // different pitch out of step.
            if (L > 0.002f)
                for (float h : {0.0f, 0.5f})
                    visuals::dot(canvas, layout.rulerX + (xL - layout.rulerX) * frac(0.013f * y + 1.2f * f.rotorA + h),
                                 y, 1.8f, 5, L);
        }
        const float c = j >= 0 && age < 0.3f ? A * flash : 0.0f;
        drawRays(canvas, f, layout, shape, j < 1, xR, y, pitch, 0.9f + 0.1f * L, c, static_cast<float>(j + 1) * 0.07f);
    };

    if (best < 0) {
        pass(f.pitch + f.transpose, 0, -1, 9, 0);
        return;
    }
    // Sorted on sanitised levels so a broken level cannot upset the ordering.
    int order[6];
    float key[6];
    for (int i = 0; i < noteCount; ++i) {
        order[i] = i;
        key[i] = std::isfinite(f.waveNotes[i].level) ? f.waveNotes[i].level : 0.0f;
    }
    std::stable_sort(order, order + noteCount, [&](int a, int b) { return key[a] > key[b]; });
    const float loudest = std::max(f.waveNotes[best].level, 0.000001f);
    // Goes from the quietest of the three loudest to the loudest, so the strongest beam ends up on
    // top.
    for (int j = std::min(noteCount, 3) - 1; j >= 0; --j) {
        const LineFrame::WaveNote& note = f.waveNotes[order[j]];
        // The sorted first note can be slightly louder than best because of the 0.02 margin, hence
        // the limit: 0.51 / 0.50 counts as 1.
        const float L = V * D * std::min(note.level / loudest, 1.0f);
        if (!(L >= 0.02f)) continue;
        pass(note.pitch, L, j, note.age, note.velocity);
    }
}

}  // namespace kelvo::display::visuals::line
