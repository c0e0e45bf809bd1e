// The discharge family's tesla coil: floor, mast and rail, the coil with its hum, the spark gap,
// the arc tree from the top-load to the rail with branches, ripples, fans and sync teeth, the
// second oscillator's arcs and ball, streamers, and the sparks of each landing.
#include "display/pictures/discharge_picture.h"

#include <algorithm>
#include <cmath>

#include "display/core/canvas.h"
#include "display/core/line_pen.h"
#include "display/pictures/eye_specks.h"
#include "display/pictures/picture_math.h"

namespace kelvo::display::visuals::line {
namespace {

// Paints a tesla coil from one frame: energy, strikes and macros are first reduced to a few
// factors, then the scene is layered back to front. Sounding notes become targets sorted along the
// rail, a small stack splits one trunk into an arc per target, and points kept from those arcs
// become the roots of the second oscillator's arcs and the stereo fans. Random shapes come from
// integer hashes of seeds and not from stored state, so equal frames give equal pictures. The
// top-load comes last because it covers the root of the trunk.
std::uint32_t H(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return x;
}

// Keeps the low ten bits of the hash, so a draw is one of 1024 steps from 0 to 1, both ends
// included.
float U(std::uint32_t x) { return static_cast<float>(H(x) & 1023u) / 1023; }

// Same range as U through a longer mix. The streamers take their angle from here and seed their
// length and path through H, so the angle is not tied to the other draws of the same number.
float V(std::uint32_t x) {
    x ^= x >> 16;
    x *= 0x7feb352du;
    x ^= x >> 15;
    x *= 0x9c2d0d6fu;
    x ^= x >> 15;
    x *= 0x846ca68bu;
    x ^= x >> 16;
    return static_cast<float>(x & 1023u) / 1023;
}

float lerp(float a, float b, float t) { return a + (b - a) * t; }
float finiteOr0(float v) { return std::isfinite(v) ? v : 0.0f; }
// The clamp comes before the conversion because a rounded value that does not fit has no
// dependable result; non-finite input gives 0.
int roundi(float v) { return std::isfinite(v) ? static_cast<int>(std::lround(std::clamp(v, -1e6f, 1e6f))) : 0; }

// Dash and gap of a hold value: solid while the note is sustained, short dashes as it decays.
struct Dash {
    float dash = 0, gap = 0;
};
Dash dashOf(float hold) {
    // The ramp's argument is 0 at a hold of 0.12 and 1 at 0.42. At u = 1 the pattern is 2.5 on and
    // 9 off; as u falls the dashes grow towards 28.5 and the gaps shrink towards 2. The negated
    // test below also sends NaN to the solid line.
    const float u = 1 - smooth((hold - 0.12f) / 0.29999998f);
    if (!(u > 0.01f)) return {};
    return {(1 - u) * 26 + 2.5f, 7 * u + 2};
}

// Hands the points over as a flat run of floats, which works only while ArcPoint is exactly two
// floats, x then y. Another field in it would scramble the paths drawn here.
void strokePath(Canvas& c, const ArcPoint* p, int n, std::uint8_t ink, float width, float alpha, Dash d = {}) {
    c.stroke(&p[0].x, n, ink, false, width, alpha, d.dash, d.gap, 0);
}

// A line through the path whose weights fall linearly from `from` at the root to `to` at the tip.
void taperedCore(Canvas& c, const ArcPoint* p, int n, float width, float from, float to) {
    // A single point has no segment and would make the weight below divide by zero.
    if (n < 2) return;
    linePen(c, std::max(finiteOr0(width), 0.0f));
    // Segments gather in the canvas from count 0 until one flush draws them. The opacity sits in
    // the weights at both ends of a segment, hence the flush alpha of 1.
    c.count = 0;
    const auto weight = [&](int j) {
        return std::clamp(from + (to - from) * static_cast<float>(j) / static_cast<float>(n - 1), 0.0f, 1.0f);
    };
    for (int j = 0; j + 1 < n; ++j) c.segment(p[j].x, p[j].y, p[j + 1].x, p[j + 1].y, weight(j), weight(j + 1));
    c.flush(5, 1);
}

// A line of the path's segments, flushed once.
void pathLine(Canvas& c, const ArcPoint* p, int n, float width, std::uint8_t ink, float alpha) {
    if (n < 2 || !(alpha > 0.002f)) return;
    linePen(c, width);
    c.count = 0;
    for (int j = 0; j + 1 < n; ++j) c.segment(p[j].x, p[j].y, p[j + 1].x, p[j + 1].y, 1, 1);
    c.flush(ink, alpha);
}

// Scales the vector to unit length, then rotates it. The floor on the length makes a zero vector
// come back as zero instead of NaN, so a branch on a degenerate tangent collapses to a point.
ArcPoint turned(ArcPoint t, float angle) {
    const float l = std::max(std::hypot(t.x, t.y), 0.001f);
    const float x = t.x / l, y = t.y / l, cs = std::cos(angle), sn = std::sin(angle);
    return {x * cs - y * sn, x * sn + y * cs};
}

// The last field is 0 because twigs are counted from the parent's branching, never from this
// style. A fully kinked parent passes on 0.7 of its jitter, an unkinked one 1.3 times as much.
ArcStyle branchStyle(const ArcStyle& s) { return {s.jitter * (1.3f - 0.6f * s.kink), s.roughness, s.kink * 0.5f, 0}; }

// The sort moves targets about, so note keeps the index into the frame's notes for the later pass
// that needs age and velocity.
struct Target {
    float x = 0, y = 0, strength = 0, hold = 0, pitch = 0;
    int note = 0;
};

// One arc still to be drawn: its start, and the inclusive range of sorted targets it must reach.
// parentY is the mean landing height of the group it split from, which decides how the arc bows.
struct Entry {
    float sx = 0, sy = 0;
    int first = 0, last = 0;
    std::uint32_t seed = 0;
    float parentY = 76;
};

}  // namespace

// Sixty pitches span 100 units, so pitch 54 lands at y 97. Negative or non-finite pitches use
// -0.4, the value pitch 0 gives, and land at y 187, below the floor line.
float railY(float p) {
    const float v = !std::isfinite(p) || p < 0 ? -0.4f : (std::min(p, 127.0f) - 24) / 60;
    return 147 - 100 * std::min(v, 1.0f);
}

// Fixes both ends, then fills in the midpoints of ever shorter spans: with two levels N is 4, so
// point 2 is set first and points 1 and 3 follow from it. Five levels give 33 points, and kinking
// adds one per segment, which makes the 65 that out must hold. The path depends on nothing but the
// arguments, so a repeated seed repeats the path.
int arcPath(std::uint32_t seed, const ArcStyle& style, int levels, ArcPoint* out, float sx, float sy, float ex,
            float ey, float bow) {
    const int L = std::clamp(levels, 1, 5);
    const int N = 1 << L;
    ArcPoint p[33];
    p[0] = {sx, sy};
    p[N] = {ex, ey};
    const float dx = ex - sx, dy = ey - sy;
    const float len = std::hypot(dx, dy);
    // A chord too short to have a direction is displaced straight up or down.
    ArcPoint n{0, -1};
    if (len > 0.001f) n = {-dy / len, dx / len};
    // The normal flips with the direction of travel, and this sign cancels that: a positive bow
    // arches upwards whether the path runs left or right.
    const float signedBow = dx >= 0 ? -bow : bow;
    // A chord of 300 with jitter 0.8 starts at 28.8 either way. At roughness 1 the next levels get
    // 19.0 and 12.5; at roughness 0 the factor is 0.44 and the path smooths out sooner.
    float A = 0.12f * len * style.jitter;
    for (int level = 0, w = N; w >= 2; ++level, w /= 2) {
        const int c = w / 2;
        const float b = level == 0 ? signedBow : 0.0f;
        for (int j = c; j < N; j += w) {
            const float off =
                b +
                A * (2 * U(seed + 104729u * static_cast<std::uint32_t>(level) + 7919u * static_cast<std::uint32_t>(j)) -
                     1);
            p[j] = {(p[j - c].x + p[j + c].x) / 2 + n.x * off, (p[j - c].y + p[j + c].y) / 2 + n.y * off};
        }
        A *= 0.44f + 0.22f * style.roughness;
    }
    // Squeezes stray points softly so that they stay within y 40 to 150: a raw y of 26 becomes
    // about 40.5. Both ends are left out of the loop, so arcs still meet their root and landing
    // exactly.
    for (int j = 1; j < N; ++j) {
        float& y = p[j].y;
        if (y < 54) y = 54 + 14 * std::tanh((y - 54) / 14);
        if (y > 136) y = 136 + 14 * std::tanh((y - 136) / 14);
    }
    int count = 0;
    out[count++] = p[0];
    const bool kinked = style.kink > 0.01f;
    for (int l = 1; l <= N; ++l) {
        if (kinked) {
            // The extra point slides from the segment's midpoint towards a right-angled corner,
            // reaching it at kink 1. Odd segments run horizontally first and even ones vertically,
            // which turns the path into a staircase.
            const ArcPoint m{(p[l - 1].x + p[l].x) / 2, (p[l - 1].y + p[l].y) / 2};
            const ArcPoint corner = l % 2 == 1 ? ArcPoint{p[l].x, p[l - 1].y} : ArcPoint{p[l - 1].x, p[l].y};
            out[count++] = {m.x + (corner.x - m.x) * style.kink, m.y + (corner.y - m.y) * style.kink};
        }
        out[count++] = p[l];
    }
    return count;
}

// Every branch leaves along the path's local tangent, turned to one side by a random angle. Where
// a valid trace is quiet at the sampled spot the branch is skipped, so the count is an upper
// limit.
void drawArcBranches(Canvas& c, const ArcPoint* p, int P, int branches, std::uint32_t seed, const ArcStyle& style,
                     const float* trace, bool traceValid, std::uint8_t ink, float length, float width, float alpha) {
    if (P < 4 || branches < 1 || !(alpha >= 0.01f)) return;
    const ArcStyle bs = branchStyle(style);
    for (int e = 0; e < branches; ++e) {
        // The large odd stride spreads the branch seeds apart; the small offsets below then pick
        // separate draws for one branch.
        const std::uint32_t f = seed + static_cast<std::uint32_t>(e) * 0x9e3779b1u;
        const float t = 0.12f + 0.76f * U(f + 1);
        // Stays off both ends because the tangent needs a neighbour on either side.
        const int i = std::clamp(static_cast<int>(t * static_cast<float>(P - 1)), 1, P - 2);
        const float a = traceValid && trace ? std::fabs(trace[(f >> 7) % 120]) : 0.5f;
        if (a < 0.18f + 0.2f * U(f + 9)) continue;
        float theta = 0.35f + 0.55f * U(f);
        if (!(U(f + 2) < 0.5f)) theta = -theta;
        // Branches shorten towards the tip: for length 300, a draw of 0.5 and t = 0.5 this is 300
        // * 0.2 * 0.8 = 48.
        const float Lb = length * (0.1f + 0.2f * U(f + 3)) * (1 - 0.4f * t);
        const ArcPoint dir = turned({p[i + 1].x - p[i - 1].x, p[i + 1].y - p[i - 1].y}, theta);
        ArcPoint B[kArcPathPoints];
        const int nb = arcPath(f + 11, bs, 3, B, p[i].x, p[i].y, p[i].x + dir.x * Lb, p[i].y + dir.y * Lb, 0);
        strokePath(c, B, nb, ink, width + 1.8f, 0.3f * alpha);
        taperedCore(c, B, nb, width, alpha, 0.12f * alpha);
        // Up to two twigs at full branching; a draw of 0.5 gives 0.75, which rounds to one.
        const int twigs = static_cast<int>(std::lround(1.5f * style.branching * U(f + 4)));
        for (int k = 1; k <= twigs; ++k) {
            const std::uint32_t E = f + 40503u * static_cast<std::uint32_t>(k);
            float angle = 0.4f + 0.5f * U(E + 2);
            if (!(U(E + 1) < 0.5f)) angle = -angle;
            const float tl = Lb * (0.3f + 0.25f * U(E + 3));
            const int j = std::clamp(static_cast<int>((0.25f + 0.5f * U(E)) * static_cast<float>(nb - 1)), 1, nb - 2);
            const ArcPoint d = turned({B[j + 1].x - B[j - 1].x, B[j + 1].y - B[j - 1].y}, angle);
            ArcPoint T[kArcPathPoints];
            const int nt = arcPath(E + 5, bs, 2, T, B[j].x, B[j].y, B[j].x + d.x * tl, B[j].y + d.y * tl, 0);
            if (nt < 2) continue;
            taperedCore(c, T, nt, std::max(0.7f * width, 0.0f), 0.7f * alpha, 0.1f * alpha);
        }
    }
}

// Shifts each point sideways along the local normal and strokes the result twice, wide and faint
// under thin and bright, with one dash pattern so the two line up. The path may hold no more than
// kArcPathPoints points, the size of the local copy.
void drawArcRipple(Canvas& c, const ArcPoint* p, int P, float amplitude, float phase, float alpha, float hold) {
    if (P < 3 || !(alpha >= 0.01f)) return;
    ArcPoint moved[kArcPathPoints];
    for (int j = 0; j < P; ++j) {
        const float r = static_cast<float>(j) / static_cast<float>(P - 1);
        // The first sine is zero at both ends, which keeps the ribbon attached to the arc. Raising
        // the phase moves the crests towards the tip, and a whole step of 1 repeats the picture.
        const float o = amplitude * std::sin(kPi * r) * std::sin(2 * kPi * (1.5f * r - phase));
        // The ends have one neighbour, so their tangent comes from a single segment.
        const ArcPoint a = j == 0 ? p[0] : p[j - 1];
        const ArcPoint b = j == 0 ? p[1] : p[std::min(j + 1, P - 1)];
        const float tx = b.x - a.x, ty = b.y - a.y;
        const float l = std::max(std::hypot(tx, ty), 0.001f);
        moved[j] = {p[j].x - ty / l * o, p[j].y + tx / l * o};
    }
    const Dash d = dashOf(hold);
    strokePath(c, moved, P, 3, 2.8f, 0.3f * alpha, d);
    strokePath(c, moved, P, 5, 0.8f, 0.8f * alpha, d);
}

// Layers follow the numbered steps and later ones cover earlier ones, so moving a step changes
// what hides what. The arc tree must run before the per-target pass, which reads the points it
// leaves behind.
void drawDischargeFamily(Canvas& c, const LineFrame& f) {
    const float vis = f.visibility;
    const float shape = f.macros[0], ratio = unit(f.macros[1]), detune = f.macros[2], stereo = f.macros[3];
    const float mode = unit(f.mode);

    // Derived values.
    static constexpr float kExp[4] = {2.6f, 1.5f, 1.05f, 7.0f};
    static constexpr float kHeight[4] = {9.0f, 6.5f, 3.8f, 5.5f};
    // Places shape on the three spans between the table's four stops. The index stops at 2 so that
    // the next stop exists: shape 0.5 gives r 1.5, exponent 1.275 and height 5.15, and shape 1
    // reaches the last stop with sf = 1.
    const float r = std::isfinite(shape) && shape > 0 ? 3 * std::min(shape, 1.0f) : 0.0f;
    const int si = std::min(static_cast<int>(r), 2);
    const float sf = r - static_cast<float>(si);
    const float n = lerp(kExp[si], kExp[si + 1], sf), h0 = lerp(kHeight[si], kHeight[si + 1], sf);
    const float s1 = smooth((shape - 0.2f) / 0.55f), s2 = smooth((shape - 0.8f) / 0.2f);
    const float d = unit(f.drive);
    const float g = unit(1.8f * f.energy) * vis;
    const float a = 1 - smooth((f.attack - 0.004f) / 0.076f);
    const float q = smooth(detune / 0.06f);
    const int notes = std::clamp(f.noteCount, 0, 6);
    // k is the strongest fresh strike, not a sum, so a chord flashes no harder than its hardest
    // note. With a = 1, a note of velocity 1 and age 0.07 gives 0.37.
    float k = 0, youngest = 9;
    for (int i = 0; i < notes; ++i) {
        const LineFrame::Note& note = f.notes[i];
        if (note.age < 0.4f) k = std::max(k, a * note.velocity * std::exp(-note.age / 0.07f));
        youngest = std::min(youngest, std::isfinite(note.age) ? std::min(note.age, 9.0f) : 9.0f);
    }
    k *= vis;
    // The arcs change shape in steps, twelve per unit of the youngest note's age, and hold still
    // in between. The age is capped at 9, so old notes leave the step at 108 and the arcs stop
    // flickering. Negative values are turned to 0 before the unsigned cast, which could not
    // represent them.
    const float tick = std::isfinite(youngest) && youngest >= 0 ? std::floor(12 * youngest) : 0.0f;
    const std::uint32_t tau = static_cast<std::uint32_t>(tick);
    // A strike flattens the top-load and widens it: at k = 1 the height falls to 78 percent and
    // the half-width grows from 32 to about 36.2.
    const float Q = 1 - 0.22f * k;
    const float W = 32 / std::sqrt(Q), Hh = Q * h0;
    // A higher ratio shrinks the second oscillator's ball: 1.41 at ratio 0, 1 at 0.2 and 0.58 at
    // 1. The mode then pulls the size towards a fixed 0.78.
    const float b0 = 1 / std::sqrt(0.5f + 2.5f * ratio);
    const float kappa = b0 + mode * (0.78f - b0);
    const float Bw = 16 * kappa, Bh = 4.5f * std::sqrt(kappa);
    // Puts the bottom of the ball at 70 - h0, where its stem starts, whatever the ball's size. The
    // centre uses the unsquashed height, so a strike stretches the stem and does not move the
    // ball.
    const float Bc = 70 - h0 - Bh;
    const float beta = 0.75f * f.oscB + 0.25f;
    const float rho = 2.2f + 2 * d;
    // Half the spark gap: resonance narrows the whole gap from 9 to 3. The centres below add the
    // radius, so the facing surfaces sit exactly gamma from x 52 even when drive swells the balls.
    const float gamma = 0.5f * (9 - 6 * f.resonance);
    const float xL = 52 - gamma - rho, xR = 52 + gamma + rho;

    // 1.-5. Floor, mast, earth mark, cross-arms, octave ticks.
    penLine(c, 36, 154, 440, 154, 1, 0, 1);
    penLine(c, 419, 41, 419, 154, 1.5f, 6, 0.8f);
    strokeCircle(c, 419, 38, 3, 1.5f, 6, 0.8f);
    penLine(c, 412, 157, 426, 157, 1, 0, 1);
    penLine(c, 414.5f, 160, 423.5f, 160, 1, 0, 1);
    penLine(c, 417, 163, 421, 163, 1, 0, 1);
    for (float y : {54.0f, 97.0f, 140.0f}) penLine(c, 411, y, 419, y, 1, 0, 1);
    // These are the rail heights of the multiples of 12 from 24 to 84, spaced 20 apart; pitch 60
    // gets the longer tick below. They must follow any change to railY.
    for (float y : {147.0f, 127.0f, 107.0f, 67.0f, 47.0f}) penLine(c, 422, y, 425, y, 1, 0, 1);
    penLine(c, 422, 87, 428, 87, 1, 0, 1);
    // 6.-8. Rail, coil base, spark gap.
    penLine(c, 410, 44, 410, 150, 2.25f, 6, 1);
    const float base[8] = {74, 144, 126, 144, 126, 154, 74, 154};
    c.fill(base, 4, 7, 1);
    c.stroke(base, 4, 6, true, 1.5f, 1, 0, 0, 0);
    penLine(c, xL, 136 + rho, xL, 154, 1, 0, 1);
    penLine(c, xR, 136 + rho, xR, 154, 1, 0, 1);
    penLine(c, xR + rho, 136, 85, 139, 1, 0, 1);
    for (float x : {xL, xR}) {
        float ball[48];
        for (int j = 0; j < 24; ++j) {
            const float t = 0.2617994f * static_cast<float>(j);
            ball[2 * j] = x + rho * std::cos(t);
            ball[2 * j + 1] = 136 + rho * std::sin(t);
        }
        c.fill(ball, 24, 7, 1);
        c.stroke(ball, 24, 6, true, 1.5f, 1, 0, 0, 0);
    }
    // 9.-10. Coil former and windings.
    const float former[8] = {92, 86, 108, 86, 108, 142, 92, 142};
    c.fill(former, 4, 7, 1);
    float windings[20];
    int wound = 0;
    // Twenty steps of 2.6 end right at 141, where rounding could admit one more, so the count
    // guards the array as well as the height.
    for (float y = 89; y < 141 && wound < 20; y += 2.6f) windings[wound++] = y;
    for (int j = 0; j < wound; ++j) penLine(c, 93.5f, windings[j], 106.5f, windings[j], 1, 0, 1);
    // 11. Hum: a standing wave on the windings and a rippling outline.
    if (q > 0.01f) {
        // More detune fits more waves into the coil. Windings and outline share omega over the
        // same 56 units of height, so the outline bulges where the windings glow.
        const float omega = kPi * (0.6f + 5.4f * (std::isfinite(detune) ? std::min(detune, 1.0f) : 0.0f));
        for (int j = 0; j < wound; ++j) {
            const float s = std::sin((windings[j] - 86) * omega / 56);
            const float v = q * s * s;
            if (v > 0.05f) penLine(c, 93.5f, windings[j], 106.5f, windings[j], 1.25f, 3, v);
        }
        if (q > 0.002f)
            for (float side : {-1.0f, 1.0f}) {
                ArcPoint outline[40];
                for (int j = 0; j < 40; ++j) {
                    const float rj = 9.5f + 3.5f * std::fabs(std::sin(omega * static_cast<float>(j) / 39));
                    outline[j] = {100 + side * rj, 86 + 56 * static_cast<float>(j) / 39};
                }
                pathLine(c, outline, 40, 1.25f, 3, q);
            }
    }
    // 12.-13. Former outline and primary winding.
    c.stroke(former, 4, 6, true, 1.5f, 1, 0, 0, 0);
    const float flare = std::isfinite(stereo) ? std::clamp(stereo, 0.0f, 1.0f) : 0.0f;
    for (int j = 0; j < 5; ++j) {
        // Stereo spreads the upper turns most: at full flare the half-width runs from 11 on the
        // lowest turn to 37 on the top one.
        const float w = 11 + 6.5f * static_cast<float>(j) * flare;
        penLine(c, 100 - w, 140 - 3.75f * static_cast<float>(j), 100 + w, 137.5f - 3.75f * static_cast<float>(j), 1.5f,
                4, 1);
    }
    // 14.-15. Coil sparks and the gap spark.
    if (g > 0.02f)
        for (float o : {0.0f, 0.5f}) {
            // Two sparks climb half a cycle apart. The sine takes their opacity to zero at both
            // ends of the climb, which hides the jump back to the bottom.
            const float phi = 2 * f.rotorA + o - std::floor(2 * f.rotorA + o);
            const float alpha = g * std::sin(kPi * phi);
            if (alpha > 0.002f) visuals::dot(c, 100, 139 - 50 * phi, 1.5f, 5, alpha);
        }
    if (g > 0.02f || k > 0.01f) penLine(c, xL + rho, 136, xR - rho, 136, 1.25f, 5, std::max(k, g / 2));
    // 16. Landing glows on the rail.
    for (int i = 0; i < 4; ++i) {
        if (!(f.puffVelocity[i] >= 0.01f && f.puffAge[i] < 1.8f)) continue;
        // Fades in a straight line: velocity 1 at age 0.9 gives 0.3.
        const float alpha = 0.6f * f.puffVelocity[i] * (1 - f.puffAge[i] / 1.8f);
        if (alpha > 0.002f) visuals::dot(c, 409, railY(f.arcLand[i]), 1.7f, 6, alpha);
    }
    // 17. Noise sparks round the top-load.
    if (f.noise > 0.005f) {
        const float a0 = std::min(6 * f.noise, 1.0f) * (0.3f + 0.7f * g);
        const float radius = 0.8f + 0.4f * g;
        // Reseeds the specks 14 times per unit of air while there is energy, and freezes them on
        // seed 0 when it is quiet. The signed step keeps a negative product from being cast
        // straight to unsigned.
        const std::uint32_t T =
            g > 0.02f ? static_cast<std::uint32_t>(static_cast<std::int64_t>(14 * f.air)) * 40503u : 0u;
        for (std::uint32_t j = 0; j < 22; ++j) {
            // One hash feeds three draws from separate bits: ten for the angle, eight for the
            // distance and three for the opacity.
            const std::uint32_t h = H(T ^ (j * 0x9e3779b1u));
            const float theta = 2 * kPi * static_cast<float>(h & 1023u) / 1023;
            const float e = 1.2f + 0.5f * static_cast<float>((h >> 10) & 255u) / 255;
            const float alpha = a0 * (0.4f + 0.6f * static_cast<float>((h >> 20) & 7u) / 7);
            if (alpha > 0.002f && std::isfinite(radius) && radius > 0)
                visuals::dot(c, 100 + 32 * e * std::cos(theta), 76 + (h0 + 5) * e * std::sin(theta), radius, 6, alpha);
        }
    }
    // 18. The trace, scaled to its loudest sample.
    float trace[120];
    // The array holds usable samples only once this turns true. With no trace, or one peaking
    // below 0.0001, nothing is scaled, which also avoids dividing by zero.
    bool traceValid = false;
    if (f.trace) {
        float most = 0;
        for (int i = 0; i < 120; ++i) {
            trace[i] = std::isfinite(f.trace[i]) ? std::clamp(f.trace[i], -1.0f, 1.0f) : 0.0f;
            most = std::max(most, std::fabs(trace[i]));
        }
        if (most >= 0.0001f) {
            for (float& v : trace) v /= most;
            traceValid = true;
        }
    }
    // 19. Arc targets, highest pitch first.
    Target targets[6];
    int count = 0;
    float G = 0;
    for (int i = 0; i < notes && count < 6; ++i) {
        const LineFrame::Note& note = f.notes[i];
        const float D = finiteOr0(vis * std::min(1.6f * note.level, 1.0f));
        if (D < 0.02f) continue;
        // Counts as fully held through the attack, when the level is still rising. After that a
        // level of 0.2 on velocity 0.8 gives 1.4 * 0.25 = 0.35, low enough to start breaking the
        // arc into dashes.
        const float hold = note.age < f.attack + 0.03f
                               ? 1.0f
                               : finiteOr0(std::min(1.4f * note.level / std::max(note.velocity, 0.05f), 1.0f));
        const float hz = 440 * std::exp2((note.pitch - 69) / 12);
        // Octaves from the note up to the cutoff, full at four: pitch 69 is 440 Hz, so a cutoff of
        // 1760 gives 0.5. The widest opening among the targets wins and later sets how much the
        // tree branches.
        G = std::max(G, finiteOr0(std::min(std::log2(std::max(f.liveCutoff / hz, 1.0f)) / 4, 1.0f)));
        targets[count++] = {409, railY(note.pitch), D, hold, note.pitch, i};
    }
    // Splitting by index range needs neighbours on the rail to be neighbours in the array;
    // unsorted targets would make the branches cross.
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && targets[j].y < targets[j - 1].y; --j) std::swap(targets[j], targets[j - 1]);
    // Points a third and two thirds along each target's final arc, indexed like the sorted
    // targets. The split goes on until every range holds one target, so each slot below count is
    // filled before it is read.
    ArcPoint third[6], twoThirds[6];
    // 20. The arc tree from the top-load, splitting towards the targets' groups.
    std::uint32_t sigma = tau * 0x9e3779b1u;
    const ArcStyle style{(0.55f + 0.25f * s1 + 0.2f * d) * (1 - 0.45f * s2), s1, s2,
                         (0.4f + 0.6f * G) * std::clamp(0.25f + 0.5f * s1 + 0.35f * d, 0.0f, 1.0f)};
    if (count > 0) {
        // Folds the pitches into the seed, rounded to eighths: the same chord keeps its tree
        // within one step, small drift does not reshape it, and a larger pitch change does.
        for (int i = 0; i < count; ++i) sigma = H(sigma ^ static_cast<std::uint32_t>(roundi(8 * targets[i].pitch)));
        Entry stack[16];
        int depth = 0;
        // Starts one unit inside the top-load's edge, so the load painted later hides the root.
        stack[depth++] = {100 + W - 1, 76, 0, count - 1, sigma, 76};
        bool firstArc = true;
        while (depth > 0) {
            const int before = depth;
            const Entry e = stack[--depth];
            const int m = e.last - e.first + 1;
            float sx = 0, sy = 0, sumD = 0, hold = 0;
            for (int i = e.first; i <= e.last; ++i) {
                sx += targets[i].x;
                sy += targets[i].y;
                sumD += targets[i].strength;
                hold = std::max(hold, targets[i].hold);
            }
            const float meanY = sy / static_cast<float>(m);
            float ex = targets[e.first].x, ey = targets[e.first].y;
            if (m > 1) {
                // Only the trunk starts left of the load's edge, so this test tells it from later
                // arcs. From x 131 towards the rail at 409 the first split falls near x 256, and a
                // further one near x 302.
                const float lambda = e.sx < 100 + W ? 0.45f : 0.3f;
                ex = e.sx + lambda * (sx / static_cast<float>(m) - e.sx);
                ey = e.sy + lambda * (meanY - e.sy);
            }
            const float len = std::hypot(ex - e.sx, ey - e.sy);
            const int levels = len > 120 ? 5 : (len > 50 ? 4 : 3);
            ArcPoint path[kArcPathPoints];
            // Groups landing above their parent's mean bow further up and lower ones sag, which
            // spreads the tree. At length 150, landing 20 higher gives 9 + 14 = 23 and 20 lower
            // gives 9 - 14 = -5.
            const int P =
                arcPath(e.seed, style, levels, path, e.sx, e.sy, ex, ey, 0.06f * len - 0.7f * (meanY - e.parentY));
            const float S = std::min(sumD, 1.0f);
            const Dash dash = dashOf(hold);
            // Thickness follows the summed strength, so a shared trunk is heavier than its arcs:
            // one full note gives 1.65, three give 3.15, and 3.2 is the limit.
            const float core = std::min(0.75f * sumD + 0.9f, 3.2f);
            strokePath(c, path, P, 1, core + 3.5f, 0.32f * S, dash);
            strokePath(c, path, P, 5, 1.2f * f.resonance + core, std::min(0.6f * sumD + 0.4f, 1.0f), dash);
            // The count grows with length: S = 1, branching 0.5 and length 120 give two. The
            // changed seed keeps branch draws apart from those of the path.
            drawArcBranches(c, path, P, roundi(S * style.branching * (1 + len / 40)), e.seed ^ 0x9e3779b9u, style,
                            trace, traceValid, 1, len, 0.6f + 0.5f * d + 0.3f * S, 0.85f * S);
            if (detune > 0.01f) drawArcRipple(c, path, P, 7 * detune, f.beat, S * q, hold);
            // Only the trunk, the first entry popped, carries sync teeth. Their number follows the
            // same rounding as the ticks on the ball below, so the two must change together.
            if (mode > 0.01f && firstArc) {
                const int teeth = std::clamp(roundi(1 + 7 * ratio), 1, 8);
                for (int t = 0; t < teeth; ++t) {
                    // Spaces the teeth evenly without using the ends: three teeth on 33 points
                    // stand at 8, 16 and 24.
                    const int root = std::clamp((P - 1) * (t + 1) / (teeth + 1), 1, P - 2);
                    const float up = t % 2 == 1 ? 1.0f : -1.0f;
                    ArcPoint tooth[kArcPathPoints];
                    const int nt =
                        arcPath(e.seed + 31u * static_cast<std::uint32_t>(t), {0.5f, 1, s2, 0}, 2, tooth, path[root].x,
                                path[root].y, path[root].x + 4, path[root].y + up * (5 * S + 7), 0);
                    pathLine(c, tooth, nt, 2.6f, 2, beta * 0.35f * mode);
                    taperedCore(c, tooth, nt, 0.9f, 0.85f * mode * S, 0.2f * mode);
                }
            }
            firstArc = false;
            if (m == 1) {
                third[e.first] = path[P / 3];
                twoThirds[e.first] = path[2 * P / 3];
            } else if (before < 16) {
                // Both halves start where this arc ended, so the tree stays joined: five targets
                // split into 0 to 2 and 3 to 4. The right half is pushed last and drawn first.
                const int half = (e.first + e.last) / 2;
                stack[depth++] = {ex, ey, e.first, half, H(e.seed + 1), meanY};
                stack[depth++] = {ex, ey, half + 1, e.last, H(e.seed + 2), meanY};
            }
        }
    }
    // Per target: the second oscillator's arc, the fan, the landing, flash and shock ring.
    for (int j = 0; j < count; ++j) {
        const Target& t = targets[j];
        const LineFrame::Note& note = f.notes[t.note];
        const std::uint32_t sj = H(sigma + 977u * static_cast<std::uint32_t>(j));
        const Dash dash = dashOf(t.hold);
        const float D = t.strength;
        if (mode < 0.99f && f.oscB > 0.02f) {
            // Converts the frequency ratio to semitones: ratio 0 lands an octave below the note,
            // 0.2 on it, 0.6 an octave above and 1 about 19 semitones above.
            const float yb = railY(t.pitch + 12 * std::log2(0.5f + 2.5f * ratio));
            const ArcPoint from = third[j];
            ArcPoint path[kArcPathPoints];
            const int P = arcPath(sj + 3, {0.8f * style.jitter, s1, s2, 0}, 4, path, from.x, from.y, 409, yb,
                                  0.05f * std::hypot(409 - from.x, yb - from.y));
            strokePath(c, path, P, 2, 3.2f, 0.28f * f.oscB * (1 - mode) * D, dash);
            strokePath(c, path, P, 5, 0.8f + 0.4f * D, (1 - mode) * f.oscB * (0.3f + 0.6f * D), dash);
            const float alpha = 0.8f * f.oscB * (1 - mode) * D;
            if (alpha > 0.002f) visuals::dot(c, 409, yb, 1 + 1.2f * D, 5, alpha);
        }
        if (stereo > 0.02f) {
            // The inner pair of the fan shows first; the outer pair joins once stereo reaches
            // 0.51. At full stereo they land 8 and 16 units either side of the note, held within
            // the rail.
            const float w2 = std::min(2 * stereo - 1, 1.0f);
            for (int side : {-2, -1, 1, 2}) {
                if ((side == 2 || side == -2) && !(std::isfinite(w2) && w2 >= 0.02f)) continue;
                const float F = (side == 2 || side == -2 ? w2 : 1.0f) * (0.3f + 0.7f * stereo) * D;
                const ArcPoint from = twoThirds[j];
                ArcPoint path[kArcPathPoints];
                const int P =
                    arcPath(sj + 917u + static_cast<std::uint32_t>(131 * side), style, 3, path, from.x, from.y, 409,
                            std::clamp(t.y + 8 * static_cast<float>(side) * stereo, 45.0f, 149.0f), 0);
                if (0.35f * F > 0.002f) strokePath(c, path, P, 4, 2.6f, 0.35f * F, dash);
                if (0.8f * F > 0.002f) strokePath(c, path, P, 5, 0.8f, 0.8f * F, dash);
            }
        }
        visuals::dot(c, 409, t.y, 1.2f + 1.6f * D + 2.4f * f.resonance, 5, 0.5f + 0.5f * D);
        const float s = note.age < 0.4f ? a * note.velocity * std::exp(-note.age / 0.07f) * vis : 0.0f;
        if (s > 0.01f) visuals::dot(c, 409, t.y, 2 + 7 * s, 5, s);
        // The ring widens from 3 to 19 and its opacity reaches zero at age 0.25, just as the test
        // stops drawing it.
        if (note.age < 0.25f && a >= 0.05f)
            strokeCircle(c, 409, t.y, 3 + 64 * note.age, 1.25f, 5, vis * a * note.velocity * (1 - 4 * note.age));
    }
    // 21. Streamers off the top-load.
    if (g > 0.02f) {
        const int streamers = roundi(3 * d) + 2;
        for (int i = 0; i < streamers; ++i) {
            const std::uint32_t B = 977u * tau + 613u * static_cast<std::uint32_t>(i);
            const std::uint32_t h = H(B);
            // Negative angles point upwards here, and the range stays clear of both horizontals.
            const float theta = -kPi * (0.15f + 0.7f * V(B));
            const float x0 = 100 + (W - 3) * std::cos(theta), y0 = 76 + Hh * std::sin(theta);
            const float len = (1 + 0.6f * d) * (6 + 12 * g) * (0.5f + 0.5f * U(h + 1));
            ArcPoint path[kArcPathPoints];
            const int P = arcPath(h + 5, {0.9f, s1, s2, 0}, 3, path, x0, y0, x0 + len * std::cos(theta),
                                  y0 + len * std::sin(theta), 0);
            strokePath(c, path, P, 1, 2.4f, 0.3f * g);
            taperedCore(c, path, P, std::max(0.8f + 0.4f * d, 0.0f), 0.8f * g, 0.1f * g);
        }
    }
    // 22. Landing sparks, thrown leftwards and falling.
    for (int i = 0; i < 4; ++i) {
        if (!(f.puffVelocity[i] >= 0.01f && f.puffAge[i] < 0.45f)) continue;
        const float A = f.puffAge[i], C = f.puffVelocity[i], y0 = railY(f.arcLand[i]);
        const int sparks = roundi(4 * C * a * (0.6f + 0.4f * d)) + 2;
        const float alpha = std::min(1.5f * C * (1 - A / 0.45f), 1.0f);
        for (int s = 0; s < sparks; ++s) {
            // No clock goes into the seed, so a spark keeps its angle and speed for its whole
            // flight and only the age moves it.
            const std::uint32_t K = 977u * static_cast<std::uint32_t>(i) + 7919u * static_cast<std::uint32_t>(s) +
                                    131u * static_cast<std::uint32_t>(roundi(8 * f.arcLand[i]));
            const float theta = kPi * (0.72f + 0.56f * U(K));
            const float v = (0.5f + 0.5f * a) * (70 + 110 * U(K + 5));
            const float x = 408 + A * v * std::cos(theta), y = y0 + 130 * A * A + A * v * std::sin(theta);
            // The tail points back along the present velocity, whose vertical part includes the
            // 260 * A gained by falling. Sparks that drop past y 153 vanish at the floor line.
            if (y <= 153 && alpha > 0.002f)
                penLine(c, x, y, x - 0.04f * v * std::cos(theta), y - 0.04f * (v * std::sin(theta) + 260 * A), 1.5f, 5,
                        alpha);
        }
    }
    // 23.-24. The second oscillator's ball on its stem, and the sync ticks.
    float ball[96];
    for (int j = 0; j < 48; ++j) {
        const float t = 2 * kPi * static_cast<float>(j) / 48;
        const float cs = std::cos(t), sn = std::sin(t);
        // The power needs a non-negative base, so the sign is taken off first and copysign
        // restores the quadrant.
        ball[2 * j] = 100 + std::copysign(Bw * std::pow(std::fabs(cs), 1 / 1.3f), cs);
        ball[2 * j + 1] = Bc + std::copysign(Bh * std::pow(std::fabs(sn), 1 / 1.3f), sn);
    }
    if (beta > 0.002f) penLine(c, 100, 70 - h0, 100, 76 - Hh, 1.25f, 0, beta);
    c.fill(ball, 48, 7, beta);
    c.stroke(ball, 48, 2, true, 1.5f, beta, 0, 0, 0);
    if (mode > 0.01f) {
        const int t = roundi(1 + 7 * ratio);
        const int ticks = t <= 1 ? 1 : std::min(t, 8);
        for (int i = 0; i < ticks; ++i) {
            // A lone tick is centred, since the spacing would otherwise divide by zero; several
            // spread over three quarters of the half-width on both sides.
            const float x = ticks == 1
                                ? 100.0f
                                : 100 - 0.75f * Bw + 1.5f * Bw * static_cast<float>(i) / static_cast<float>(ticks - 1);
            penLine(c, x, Bc - Bh + 0.5f, x, Bc - Bh - 3.5f, 1.25f, 2, mode * beta);
        }
    }
    // 25.-26. Column and top-load, squashed by each note's strike.
    penLine(c, 100, 76 + Hh - 1, 100, 86, 1.5f, 6, 1);
    float load[144];
    for (int j = 0; j < 72; ++j) {
        const float t = 2 * kPi * static_cast<float>(j) / 72;
        const float cs = std::cos(t), sn = std::sin(t);
        // The exponent sets the outline: 2.6 is a rounded box, 1.05 nearly a diamond and 7 close
        // to a rectangle.
        load[2 * j] = 100 + std::copysign(W * std::pow(std::fabs(cs), 2 / n), cs);
        load[2 * j + 1] = 76 + std::copysign(Hh * std::pow(std::fabs(sn), 2 / n), sn);
    }
    c.fill(load, 72, 7, 1);
    c.stroke(load, 72, 1, true, 2.25f, 1, 0, 0, 0);
    // The flash reuses the squashed outline, so it fits the load at any strength of strike.
    if (k > 0.01f) {
        c.fill(load, 72, 5, 0.5f * k);
        c.stroke(load, 72, 5, true, 2.25f + 2.5f * k, std::min(1.4f * k, 1.0f), 0, 0, 0);
    }
}

}  // namespace kelvo::display::visuals::line
