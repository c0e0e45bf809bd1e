// The pluck ANALOG family's pile-driving rig: winch, towers and beam, piles in rippling ground,
// pebbles, rams on their trolleys, and each strike's burst of rays, echoes and sparks.
#include "display/pictures/pile_driver_picture.h"

#include <algorithm>
#include <cmath>

#include "display/core/canvas.h"
#include "display/core/line_pen.h"
#include "display/pictures/eye_specks.h"
#include "display/pictures/picture_math.h"
#include "display/pictures/prism_picture.h"

namespace kelvo::display::visuals::line {
namespace {

bool blackKey(int pc) { return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10; }

// place may be fractional, so a ram can stand or slide between two piles.
float pileX(const PileLayout& l, float place) { return l.firstPile + l.spacing * place; }

float noteHz(float pitch) { return 440 * std::exp2((pitch - 69) / 12); }

// The frequency of pitch class c in the octave of the shown pitch.
float classHz(const LineFrame& f, int c) {
    // Only the octave comes from the shown pitch: with pitch 64 and class 7 the result is note 67,
    // about 392 Hz. A pitch that is not finite counts as 60.
    return noteHz(12 * std::floor(within(f.pitch, 0, 127, 60) / 12) + static_cast<float>(c));
}

float ratioB(const LineFrame& f) {
    const float free = 0.5f + 2.5f * unit(f.macros[1]);
    return free + (1 - free) * unit(f.mode);
}

// One strike as the ground feels it. x may lie between piles, while pc selects the frequency that
// shapes the ripple.
struct Source {
    float x, age, level;
    int pc;
};

// The strikes under way: the four strike slots, then the chord heads.
int strikeSources(const LineFrame& f, const PileLayout& l, Source out[8]) {
    // out needs room for four slots plus one entry per chord head; callers pass eight. The negated
    // tests drop quiet, old and NaN entries. A chord counts as one source midway between its outer
    // piles, such as place 3.5 for 0 to 7, and takes its lowest note as pitch class.
    int n = 0;
    for (int i = 0; i < 4; ++i) {
        if (!(f.puffVelocity[i] >= 0.01f && f.puffAge[i] < 2)) continue;
        const int pc = std::min<int>(f.puffPitch[i], 11);
        out[n++] = {pileX(l, static_cast<float>(pc)), f.puffAge[i], f.puffVelocity[i], pc};
    }
    for (const LineFrame::Head& h : f.heads) {
        if (!(h.shown != 0 && h.velocity >= 0.01f && h.age < 2)) continue;
        const int lo = std::min<int>(h.lo, 11), hi = std::min<int>(h.hi, 11);
        out[n++] = {pileX(l, (lo + hi) / 2.0f), h.age, h.velocity, lo};
    }
    return n;
}

// From 0.1 to 0.9 s by the decay setting, stretched by up to 2.2 times by the second send.
float rippleDecay(const LineFrame& f) {
    return (0.1f + 0.8f * std::min(within(f.decay, 0, 10, 0), 1.0f)) * (1 + 1.2f * unit(f.send2));
}

// Smaller y is higher. A pile stands 26 units out of the ground, or 20 for a black key, and a full
// sink drives it 14 down. It rides 0.6 of the ripple, the same share drawPluckFamily gives the
// pile's ground level, so pile and soil move together.
float pileTopAt(const LineFrame& f, const PileLayout& l, int k) {
    const float sink = unit(f.sink[static_cast<std::size_t>(k)]);
    return l.ground - (blackKey(k) ? 20.0f : 26.0f) + 14 * sink + 0.6f * groundRipple(f, l, pileX(l, k));
}

// Blends the tops of the two neighbouring piles so a sliding ram rises and falls smoothly. At
// place 11 both indices are 11, which keeps the lookup inside the twelve piles.
float interpolatedTop(const LineFrame& f, const PileLayout& l, float place) {
    const float p = within(place, 0, 11, 0);
    const int i = static_cast<int>(p);
    const int j = std::min(i, 10) + 1;
    const float ti = pileTopAt(f, l, i);
    return ti + (p - static_cast<float>(i)) * (pileTopAt(f, l, j) - ti);
}

// Rotation of ram points about its pivot.
struct Turn {
    float cx, cy, c, s;
    void apply(float& x, float& y) const {
        const float dx = x - cx, dy = y - cy;
        x = cx + c * dx - s * dy;
        y = cy + s * dx + c * dy;
    }
};

// The strengths belong to the two ends, so a line can fade along its length; flush therefore adds
// no fading of its own.
void segmentLine(Canvas& c, float x0, float y0, float x1, float y1, float width, float w0, float w1, std::uint8_t ink) {
    c.count = 0;
    linePen(c, width);
    c.segment(x0, y0, x1, y1, std::clamp(w0, 0.0f, 1.0f), std::clamp(w1, 0.0f, 1.0f));
    c.flush(ink, 1);
}

}  // namespace

// Sums a damped travelling wave from each strike at position x. Because the height follows from
// the frame alone, piles, pebbles, rams and the ground line can each ask for it and agree.
float groundRipple(const LineFrame& f, const PileLayout& l, float x) {
    Source sources[8];
    const int n = strikeSources(f, l, sources);
    const float tau = rippleDecay(f);
    const float reach = 50 + 120 * unit(f.macros[3]);
    float sum = 0;
    for (int i = 0; i < n; ++i) {
        const Source& s = sources[i];
        const float d = std::fabs(x - s.x);
        const float r = 300 * s.age + 6;
        // The front runs out at 300 units a second from a 6 unit start; ground it has not reached
        // yet stays still.
        if (!(d <= r)) continue;
        // Pitch shapes the wave: at 50 Hz or less it is 26 units long with a height factor of 4,
        // at 500 Hz or more 10 units long with a factor of 1.4.
        const float low = 1 - smooth((classHz(f, s.pc) - 50) / 450);
        const float wavelength = 10 + 16 * low;
        // Eases the wave in over the 8 units behind the front, so the ground has no step there.
        const float edge = smooth((r - d) / 8);
        sum += edge * std::exp(-d / reach) * std::exp(-s.age / tau) * s.level * (1.4f + 2.6f * low) *
               std::cos(2 * kPi * (d / wavelength - 3.5f * s.age));
    }
    return std::isfinite(sum) ? sum : 0.0f;
}

float pileTop(const LineFrame& f, const PileLayout& l, const HammerInput& ram) {
    // A ram across several piles rests on the highest one, which is the smallest y. Any other ram
    // follows the interpolated height at its own place.
    if (ram.lo >= 0 && ram.lo < ram.hi) {
        float top = pileTopAt(f, l, std::min(ram.lo, 11));
        for (int k = ram.lo + 1; k <= ram.hi; ++k) top = std::min(top, pileTopAt(f, l, std::min(k, 11)));
        return top;
    }
    return interpolatedTop(f, l, ram.x);
}

// Collects the single-note ram's state from the frame. held covers envelope stages 1 to 3, and
// only a held ram bounces in hammerGeometry.
HammerInput mainRam(const LineFrame& f) {
    HammerInput in;
    in.x = f.hammer;
    in.lift = f.lift;
    in.age = f.noteAge;
    in.level = f.noteVelocity;
    in.trolley = f.trolley;
    in.scale = f.headScale;
    in.held = f.envelopeStage >= 1 && f.envelopeStage <= 3;
    in.dropX = f.dropX;
    in.dropFrom = f.dropFrom;
    return in;
}

// The same record for chord head i, with its pile range lo..hi. fade falls to 0 as gone reaches 1,
// and drawPluckFamily then leaves the ram out.
HammerInput chordRam(const LineFrame& f, int i) {
    const LineFrame::Head& h = f.heads[static_cast<std::size_t>(i)];
    HammerInput in;
    in.x = h.x;
    in.lift = h.lift;
    in.age = h.age;
    in.level = h.velocity;
    in.trolley = h.hoist;
    in.scale = f.headScale;
    in.lo = h.lo;
    in.hi = h.hi;
    in.held = h.on != 0 && h.held != 0;
    in.fade = 1 - smooth(h.gone);
    in.dropX = h.dropX;
    in.dropFrom = h.dropFrom;
    return in;
}

// Turns a ram's state into sizes and a position. The part heights must be set before g.height() is
// read, because the resting height, the raised height and the tilt build on it.
HammerGeometry hammerGeometry(const LineFrame& f, const PileLayout& l, const HammerInput& in) {
    HammerGeometry g;
    // A chord ram is widened by the distance between its outer piles; striker, fin and body each
    // add this to their own width.
    const float e = in.lo >= 0 && in.lo < in.hi ? l.spacing * static_cast<float>(in.hi - in.lo) : 0.0f;
    const float s = in.scale;
    const float f0 = noteHz(f.pitch);
    const float R = unit(f.resonance);
    const float t = in.age, L = in.level;
    // A filter at or below the note gives 9 units, and each octave above it takes off 7/6, down to
    // 2 after six octaves. The result never reaches 0, so the division for m holds.
    const auto band = [&](float q) { return 9 - 7.0f / 6 * std::min(std::log2(std::max(q / f0, 1.0f)), 6.0f); };
    g.strikerHeight = band(f.cutoff);
    // The striker widens when the track cutoff lies below the other one. With the cutoffs two
    // octaves and zero octaves above the note, m = sqrt(9 / 6.67) = 1.16, so 24 becomes about
    // 27.9. The width never shrinks, and grows by at most 1.45 times.
    const float m = std::sqrt(band(f.trackCutoff) / g.strikerHeight);
    g.strikerWidth = e + s * 24 * (m < 1 ? 1.0f : std::min(m, 1.45f));
    g.gap = 4;
    const float stereo = unit(f.macros[3]);
    g.finWidth = (24 + 12 * stereo) * s + e;
    g.finDrop = 3 - 6.5f * stereo;
    const bool fresh = t >= 0 && t < 2;
    // The absolute sine makes separate hops that die away. Resonance makes them higher (a factor
    // of 1.5 up to 27.5), slower (0.09 to 0.15 s each) and longer lasting.
    const float u = fresh ? std::exp(-t / (0.22f * R + 0.06f)) * (26 * R * R + 1.5f) * L *
                                std::fabs(std::sin(kPi * t / (0.06f * R + 0.09f)))
                          : 0.0f;
    const float bounce = in.held ? u : 0.0f;
    const float squeeze = fresh ? 0.5f * L * std::exp(-t / 0.06f) : 0.0f;
    const float squash = fresh ? 0.14f * L * std::exp(-t / 0.05f) : 0.0f;
    const float lift = std::isfinite(in.lift) ? in.lift : 0.0f;
    // The spring stretches while the ram hops, is squeezed by the impact and sags under the
    // envelope when the ram is low. The clamp on the next line keeps it from folding up or
    // overstretching.
    const float k = 0.06f * bounce + 1 - squeeze - 0.25f * unit(f.envelope) * (1 - std::min(lift, 1.0f));
    // No coil up to a resonance of 0.02, then it eases in until 0.08; drawRam skips a coil this
    // flat.
    g.coilHeight = (1.5f + 5.5f * R) * smooth((R - 0.02f) / 0.06f) * within(k, 0.35f, 1.5f, 1);
    g.coilTurns = std::round(4 * R + 2);
    g.bodyHeight = 28 * (1 - squash);
    // Width is divided by what the height is multiplied by, so the area holds: a full-level impact
    // turns 28 by 36 into about 24 by 42.
    g.bodyWidth = e + s * 36 / (1 - squash);
    g.x = pileX(l, in.x);
    const float H = g.height();
    const float rest = pileTop(f, l, in) - bounce;
    // Moves between the resting height and the raised one. At lift 1 the bottom is at H + 52,
    // which puts the ram's top at y = 52, just under the trolley.
    g.bottom = rest + (H + 52 - rest) * within(in.lift, 0, 1, 0);
    // Tilt sets in above a lift of 0.3, so a ram on its pile stands upright. With the trolley to
    // the right the ram's lower end swings left, so it trails behind the pull; the limit is 0.18
    // radians, about 10 degrees.
    g.tilt = smooth((in.lift - 0.3f) / 0.7f) *
             std::clamp(0.35f * (pileX(l, in.trolley) - g.x) / std::max(g.bottom - H - 50, 10.0f), -0.18f, 0.18f);
    if (!std::isfinite(g.tilt)) g.tilt = 0;
    return g;
}

// The rim is filled with ink 7 first to hide what lies behind, then tinted. Wheels with a radius
// above 9 get three curved blades that show the turning; smaller ones get a single hand, as blades
// would blur together.
void drawWheel(Canvas& c, std::uint8_t ink, float x, float y, float r, float angle, float alpha) {
    if (!(alpha >= 0.01f)) return;
    float rim[96];
    for (int i = 0; i < 48; ++i) {
        const float a = 2 * kPi * static_cast<float>(i) / 48;
        rim[2 * i] = x + r * std::cos(a);
        rim[2 * i + 1] = y + r * std::sin(a);
    }
    c.fill(rim, 48, 7, alpha);
    c.fill(rim, 48, ink, 0.3f * alpha);
    c.stroke(rim, 48, ink, true, 2.25f, alpha, 0, 0, 0);
    if (alpha > 0.002f) {
        if (r > 9) {
            c.count = 0;
            linePen(c, 0.2f * r);
            for (int i = 0; i < 3; ++i) {
                float px = 0, py = 0;
                for (int j = 0; j <= 9; ++j) {
                    // Each blade runs from 0.4 to 0.72 of the radius while sweeping 1.5 radians,
                    // which gives its curve.
                    const float rr = r * (0.4f + 0.32f * static_cast<float>(j) / 9);
                    const float a = angle + 2 * kPi * static_cast<float>(i) / 3 + static_cast<float>(j) / 6;
                    const float qx = x + rr * std::cos(a), qy = y + rr * std::sin(a);
                    if (j > 0) c.segment(px, py, qx, qy, 1, 1);
                    px = qx;
                    py = qy;
                }
            }
            c.flush(7, alpha);
        } else {
            penLine(c, x, y, x + 0.7f * r * std::cos(angle), y + 0.7f * r * std::sin(angle), 1.25f, 7, alpha);
        }
    }
    visuals::dot(c, x, y, std::max(0.17f * r, 1.4f), ink, alpha);
}

void drawWinch(Canvas& c, const LineFrame& f, const PileLayout& l) {
    // The motor wheel shrinks as oscillator B's ratio grows: radius 14 at ratio 1, 28 at 0.5 and
    // about 4.7 at 3.
    const float rm = 14 / std::max(ratioB(f), 0.3f);
    // A quarter of oscillator B's level already brings the motor to full strength; in silence it
    // sits 5 units higher and faint.
    const float o = std::min(4 * unit(f.oscB), 1.0f);
    const float mx = l.winch, my = l.motor - 5 * (1 - o);
    const float dx = l.winch, dy = l.drum;
    const float post[8] = {73.5f, 62, 78.5f, 62, 83, 146, 69, 146};
    c.fill(post, 4, 0, 1);
    penLine(c, 79, 58, 145.5f, 40, 1.25f, 0, 1);

    // Belt: round the far side of the drum, down the tangent, round the motor and back.
    const float r1 = l.drumRadius + 1.3f, r2 = rm + 1.3f;
    const float d = std::max(std::hypot(mx - dx, my - dy), 1.0f);
    const float towards = std::atan2(my - dy, mx - dx);
    // The angle between the line of centres and the points where a straight belt touches both
    // wheels. Equal radii give 90 degrees, so each wheel is wrapped halfway. The distance floor
    // and the clamp keep acos defined.
    const float a = std::acos(std::clamp((l.drumRadius - rm) / d, -1.0f, 1.0f));
    float belt[100];
    for (int k = 0; k < 25; ++k) {
        // The drum takes 25 points from +a round its far side to -a, and the motor 25 from -a to
        // +a. In this order the closed outline forms the two straight runs by itself; reversing
        // one half would cross them.
        const float th = towards + a + (2 * kPi - 2 * a) * static_cast<float>(k) / 24;
        belt[2 * k] = dx + r1 * std::cos(th);
        belt[2 * k + 1] = dy + r1 * std::sin(th);
        const float tm = towards - a + 2 * a * static_cast<float>(k) / 24;
        belt[50 + 2 * k] = mx + r2 * std::cos(tm);
        belt[50 + 2 * k + 1] = my + r2 * std::sin(tm);
    }
    const float beltAlpha = 0.4f + 0.6f * o;
    c.stroke(belt, 50, 6, true, 2.25f, beltAlpha, 0, 0, 0);
    // One turn of rotorA moves the pattern by the circumference of a radius 14 wheel, about 88
    // units, so the belt seems to run with the drum.
    const float phase = -2 * kPi * 14 * f.rotorA;
    c.stroke(belt, 50, 7, true, 1.1f, beltAlpha, 0, 4.5f, std::isfinite(phase) ? phase : 0.0f);

    drawWheel(c, 2, mx, my, rm, 2 * kPi * f.rotorB, 0.35f + 0.65f * o);
    drawWheel(c, 6, dx, dy, l.drumRadius, 2 * kPi * f.rotorA + 0.4f, 1);
    strokeCircle(c, dx, dy, 5, 1.25f, 0, 1);
}

// Stacks the ram upwards from its bottom: striker, gap with the fin, coil, then body. Parts are
// laid out upright and then turned about the pivot 2.2 units below the top. A ghost stops after
// the body's outline; ox and oy shift the whole ram.
void drawRam(Canvas& c, const LineFrame& f, const HammerGeometry& g, bool ghost, float ox, float oy, float alpha) {
    const float yB = g.bottom + oy;
    const float yS = yB - g.strikerHeight;
    const float yG = yS - g.gap;
    const float yb = yG - g.coilHeight;
    const float xc = g.x + ox;
    const float yp = yB - g.height() + 2.2f;
    const Turn turn{xc, yp, std::cos(g.tilt), std::sin(g.tilt)};
    const auto turned = [&](float* p, int n) {
        for (int i = 0; i < n; ++i) turn.apply(p[2 * i], p[2 * i + 1]);
    };

    // In a scene the waveform follows the tilt instead of the macro: 1 or less gives sigma 2, the
    // saw, and 4 or more gives 0, the sine.
    const float shape = f.scene != 0 ? 0.667f * std::min((4 - within(f.tilt, 0, 8, 1.2f)) / 3, 1.0f) : f.macros[0];
    const float sigma = 3 * unit(shape);
    const float W = g.bodyWidth, bodyH = g.bodyHeight;
    // Two bottom corners around 33 points of the blended wave, 35 points in all. The wave lifts
    // the top edge to between 0.22 and 1 of the body's height, so the body never closes up.
    float body[70];
    body[0] = xc - W / 2;
    body[1] = yb;
    for (int j = 0; j <= 32; ++j) {
        const float u = static_cast<float>(j) / 32;
        body[2 + 2 * j] = xc - W / 2 + W * u;
        body[3 + 2 * j] = yb - bodyH * (0.61f + 0.39f * blendedWave(sigma, u));
    }
    body[68] = xc + W / 2;
    body[69] = yb;
    turned(body, 35);
    if (ghost) {
        c.stroke(body, 35, 3, true, 1.5f, alpha, 0, 0, 0);
        return;
    }
    c.fill(body, 35, 7, alpha);
    float lit = f.visibility * std::clamp(1.8f * f.energy, 0.0f, 1.0f);
    if (!std::isfinite(lit)) lit = 0;
    c.fill(body, 35, 1, alpha * (0.4f + 0.35f * lit));
    c.stroke(body, 35, 1, true, 2.25f, alpha, 0, 0, 0);

    if (alpha > 0.002f)
        for (float side : {-1.0f, 1.0f}) {
            float x = xc + side * (W / 2 - 4.5f), y = yb - 4;
            turn.apply(x, y);
            visuals::dot(c, x, y, 1.3f, 7, alpha);
        }
    strokeCircle(c, xc, yp, 2.2f, 1.25f, 6, alpha);
    if (alpha > 0.002f) {
        // The rod ends at the wave's height in the middle of the body, so it meets the top edge
        // for any waveform.
        float rod[4] = {xc, yp + 2.2f, xc, yb - bodyH * (0.61f + 0.39f * blendedWave(sigma, 0.5f))};
        turned(rod, 2);
        penLine(c, rod[0], rod[1], rod[2], rod[3], 1.25f, 6, alpha);
    }

    const float hc = g.coilHeight;
    if (hc > 0.4f) {
        // A zigzag of 2n + 2 points with both ends on the centre line. The limit of 40 turns
        // matches the buffer of 82 points.
        const int n = std::clamp(static_cast<int>(g.coilTurns), 0, 40);
        float coil[2 * 82];
        const int count = 2 * n + 2;
        for (int i = 0; i < count; ++i) {
            const bool end = i == 0 || i == count - 1;
            coil[2 * i] = end ? xc : xc + (i % 2 == 1 ? 5.0f : -5.0f);
            coil[2 * i + 1] = yb + hc * static_cast<float>(i) / static_cast<float>(2 * n + 1);
        }
        turned(coil, count);
        // Fades in between heights of 0.4 and 1.2, so the coil does not pop up when resonance
        // rises.
        c.stroke(coil, count, 6, false, 1.25f, alpha * smooth((hc - 0.4f) / 0.8f), 0, 0, 0);
    }

    const float v = g.finWidth;
    float fin[52];
    // The top edge runs left to right and the lower edge right to left, which closes the outline
    // without crossing. A positive finDrop bows the lower edge down, a negative one arches it up.
    for (int k = 0; k <= 12; ++k) {
        fin[2 * k] = xc - v / 2 + v * static_cast<float>(k) / 12;
        fin[2 * k + 1] = yG;
        const float u = static_cast<float>(12 - k) / 12;
        fin[26 + 2 * k] = xc - v / 2 + v * u;
        fin[27 + 2 * k] = yS + g.finDrop * 4 * u * (1 - u);
    }
    turned(fin, 26);
    c.fill(fin, 26, 4, alpha);

    const float sw = g.strikerWidth;
    float striker[8] = {xc - sw / 2, yS, xc + sw / 2, yS, xc + sw / 2, yB, xc - sw / 2, yB};
    turned(striker, 4);
    c.fill(striker, 4, 7, alpha);
    c.fill(striker, 4, 6, 0.45f * alpha);
    c.stroke(striker, 4, 6, true, 1.25f, alpha, 0, 0, 0);
    // One groove per 3.2 units of height, so a 9 unit striker shows two and a 2 unit one none.
    const int grooves = std::clamp(static_cast<int>(g.strikerHeight / 3.2f), 0, 8);
    for (int k = 1; k <= grooves; ++k) {
        float groove[4] = {xc - sw / 2 + 3, yS + 3.2f * k - 1, xc + sw / 2 - 3, yS + 3.2f * k - 1};
        turned(groove, 2);
        penLine(c, groove[0], groove[1], groove[2], groove[3], 1, 7, alpha);
    }
}

// Draws one strike at age t and level L: the impact rays, their delay echoes and a spark for each
// audible partial. f0 is the struck note's frequency, d the pile's width and e half the ram's
// width. The early returns in the spark loop end the function, so sparks have to stay last.
void drawStrike(const StrikeBurst& b, float x, float y, float t, float L, float f0, float d, float e) {
    Canvas& c = *b.canvas;
    const LineFrame& f = *b.frame;
    if (t < 0.14f) {
        const float h = 1 - t / 0.14f;
        if (h > 0.002f) {
            static constexpr float kRays[3][2] = {
                {0.9887711f, 0.14943814f}, {0.97589743f, -0.21822962f}, {0.8253356f, -0.5646425f}};
            // The rays start outside the ram and move out at 55 units a second while they shorten,
            // for 0.14 s. Three directions are stored and K mirrors them.
            const float r0 = 2 + e + 55 * t, r1 = r0 + L * (5 + 9 * h);
            for (float K : {-1.0f, 1.0f})
                for (const auto& ray : kRays)
                    penLine(c, x + K * ray[0] * r0, y - 1 + ray[1] * r0, x + K * ray[0] * r1, y - 1 + ray[1] * r1, 1.5f,
                            5, h);
            visuals::dot(c, x, y + 2.5f, 2 * L + 2.5f, 5, h);
        }
    }
    const float send = unit(f.send1);
    if (send > 0.005f) {
        static constexpr float kEcho[2][2] = {{0.99875027f, -0.04997917f}, {0.90044713f, -0.43496552f}};
        for (int i = 1; i <= 3; ++i) {
            // th is the time since echo i. With a delay of 0.3 s and feedback 0.5, the third echo
            // comes at 0.9 s with a quarter of the first one's strength. A send of a third already
            // gives full strength.
            const float th = t - static_cast<float>(i) * f.delayTime;
            if (!(th >= 0 && th < 0.18f)) continue;
            const float A = (1 - th / 0.18f) * L * std::min(3 * send, 1.0f) *
                            std::pow(unit(f.delayFeedback), static_cast<float>(i - 1));
            if (!(A > 0.002f)) continue;
            const float r0 = d / 2 + 3 + 50 * th, r1 = r0 + 5 * L;
            for (float K : {-1.0f, 1.0f})
                for (const auto& ray : kEcho)
                    penLine(c, x + K * ray[0] * r0, y - 1 + ray[1] * r0, x + K * ray[0] * r1, y - 1 + ray[1] * r1,
                            1.25f, 5, A);
            visuals::dot(c, x, y + 2.5f, L + 1.5f, 5, A);
        }
    }
    const float cutoff = std::max(within(f.cutoff, 20, 20000, 20000), 20.0f);
    const float detune = unit(f.macros[2]);
    for (int osc = 0; osc < 2; ++osc) {
        const bool B = osc == 1;
        const float factor = B ? unit(f.oscB) : 1.0f;
        if (B && factor < 0.02f) return;
        const std::uint8_t ink = B ? 2 : 5;
        const float sign = B ? -1.0f : 1.0f;
        for (int i = 0; i < 8; ++i) {
            const int n = i + 1;
            // Detune adds a fixed offset to B's partials rather than scaling them.
            const float H = B ? b.ratioB * static_cast<float>(n) + 0.35f * detune : static_cast<float>(n);
            // A's partials stop at 8, so this exit concerns B alone, whose partials rise with n.
            // At ratio 3 without detune it draws 3 and 6, and ends at 9.
            if (!(H <= 8.6f)) return;
            const FilterPass fp = filterPass(f.filterType, f.resonance, f0 * H / cutoff);
            const float N = fp.pass + fp.overshoot;
            // U is the partial's strength after the filter. It sets the spark's life of 0.25 to
            // 0.5 s and its speed, while gain above 1 only widens the stroke.
            const float U = std::sqrt(factor * b.spectrum[i] * std::min(N, 1.0f));
            const float V = 0.25f + 0.25f * U;
            if (!(U >= 0.08f && t < V)) continue;
            const float side = (i % 2 == 1 ? 1.0f : -1.0f) * sign;
            // Without stereo, sparks alternate left and right by partial, with B mirroring A. At
            // full stereo A's go left and B's right.
            const float bias = (B ? b.stereo : -b.stereo) + side * (1 - b.stereo);
            // Low partials fly steeply and high ones flatter, from 0.86 down to 0.23 radians.
            const float theta = 0.95f - 0.09f * static_cast<float>(n);
            const float speed = L * (100 + 20 * static_cast<float>(i)) * (0.6f + 0.4f * U);
            const float x0 = x + 0.7f * e * bias, y0 = y - 2;
            // Position after tau seconds: a straight launch plus a fall of 300 tau squared.
            const auto at = [&](float tau, float& px, float& py) {
                px = x0 + speed * std::cos(theta) * bias * tau;
                py = y0 - speed * std::sin(theta) * tau + 300 * tau * tau;
            };
            const float m = std::min(1.4f * U, 1.0f) * std::pow(std::max(1 - t / V, 0.0f), 1.2f);
            float ax, ay, bx, by, cx, cy;
            // The tail joins the positions 0.06 s ago, 0.03 s ago and now, fading in from 0. Times
            // before the launch are held to 0, so a new spark grows out of its starting point.
            at(std::max(t - 0.06f, 0.0f), ax, ay);
            at(std::max(t - 0.03f, 0.0f), bx, by);
            at(t, cx, cy);
            c.count = 0;
            linePen(c, std::max(0.8f * std::max(N - 1, 0.0f) + 1.4f * U + 0.9f, 0.0f));
            c.segment(ax, ay, bx, by, 0, std::clamp(m / 2, 0.0f, 1.0f));
            c.segment(bx, by, cx, cy, std::clamp(m / 2, 0.0f, 1.0f), std::clamp(m, 0.0f, 1.0f));
            c.flush(ink, 1);
        }
    }
}

// Paints from back to front: winch, towers, ground rings, piles, ground line, pebbles, rams and
// last the bursts. The bursts come after the rams for a second reason, as they take their width
// from the geometry stored while the rams are drawn.
void drawPluckFamily(Canvas& c, const LineFrame& f) {
    const PileLayout l;
    drawWinch(c, f, l);

    penLine(c, 138, 146, 148, 40, 1.5f, 0, 1);
    penLine(c, 158, 146, 148, 40, 1.5f, 0, 1);
    penLine(c, 446, 146, 456, 40, 1.5f, 0, 1);
    penLine(c, 466, 146, 456, 40, 1.5f, 0, 1);
    const float beam[8] = {142, 38, 462, 38, 462, 42.5f, 142, 42.5f};
    c.fill(beam, 4, 6, 0.85f);
    strokeCircle(c, 145.5f, 40.2f, 2.6f, 1.25f, 7, 1);

    // Ground rings, only their parts near the surface.
    Source sources[8];
    const int sourceCount = strikeSources(f, l, sources);
    const float tau = rippleDecay(f);
    for (int i = 0; i < sourceCount; ++i) {
        const Source& s = sources[i];
        const float A = 0.5f * s.level * std::exp(-s.age / tau);
        for (int ring = 0; ring < 2; ++ring) {
            // Each strike sends out two rings at 170 units a second, the second 14 units behind
            // and weaker.
            const float rho = ring == 0 ? 170 * s.age : 170 * s.age - 14;
            if (!(rho >= 3)) continue;
            const float alpha = (ring == 0 ? 1.0f : 0.55f) * A * smooth((rho - 3) / 9);
            if (!(alpha >= 0.02f)) continue;
            if (rho <= 20) {
                strokeArc(c, s.x, l.ground, rho, 0, kPi, 1.25f, 6, alpha);
            } else {
                // Keeps the parts of the ring within 20 units of the surface, one on each side. At
                // radius 40 the angle is asin(0.5), or 30 degrees.
                const float a = std::asin(20 / rho);
                strokeArc(c, s.x, l.ground, rho, 0, a, 1.25f, 6, alpha);
                strokeArc(c, s.x, l.ground, rho, kPi - a, a, 1.25f, 6, alpha);
            }
        }
    }

    // Piles.
    for (int k = 0; k < 12; ++k) {
        const bool black = blackKey(k);
        const float x = pileX(l, static_cast<float>(k));
        const float g = l.ground + 0.6f * groundRipple(f, l, x);
        const float T = pileTopAt(f, l, k);
        const float F = black ? 4.0f : 5.0f;
        // The pile has a fixed length, so its tip goes down as its top does: 6 units below the
        // ground at rest and 20 when fully sunk, before ripples.
        const float b = T + (black ? 26.0f : 32.0f);
        const float tip[10] = {x - F, g, x - F, b - 4, x, b, x + F, b - 4, x + F, g};
        // Ink 7 goes under each tint to cover the rings already drawn behind the pile.
        c.fill(tip, 5, 7, 1);
        c.fill(tip, 5, 0, 0.55f);
        c.stroke(tip, 5, 0, false, 1.25f, 1, 0, 0, 0);
        const float shaft[8] = {x - F, g, x - F, T, x + F, T, x + F, g};
        c.fill(shaft, 4, 7, 1);
        if (black) c.fill(shaft, 4, 0, 0.9f);
        else c.fill(shaft, 4, 6, 0.16f);
        c.stroke(shaft, 4, 6, false, 1.5f, black ? 0.55f : 0.85f, 0, 0, 0);
        penLine(c, x - F - 1.5f, T + 2.5f, x + F + 1.5f, T + 2.5f, 1.5f, 6, black ? 0.6f : 0.9f);
        const float u = f.pitchLevels[static_cast<std::size_t>(k)] * f.visibility;
        if (u > 0.02f) {
            // The glow starts 5 units below the top and fills downwards, ending 1 unit above the
            // ground at full level.
            const float length = (g - T - 6) * std::min(1.6f * u, 1.0f);
            if (length > 0.5f) {
                const float glow[8] = {x - F + 2.5f, T + 5,          x + F - 2.5f, T + 5,
                                       x + F - 2.5f, T + 5 + length, x - F + 2.5f, T + 5 + length};
                c.fill(glow, 4, 5, std::min(1.8f * u, 1.0f));
            }
        }
    }

    // Ground line.
    c.count = 0;
    linePen(c, 1.5f);
    float px = 20, py = l.ground + groundRipple(f, l, 20);
    // 111 pieces of 4 units each, from x = 20 to 464, each point lifted by the ripple there.
    for (int i = 1; i < 112; ++i) {
        const float x = 20 + 4 * static_cast<float>(i);
        const float y = l.ground + groundRipple(f, l, x);
        c.segment(px, py, x, y, 1, 1);
        px = x;
        py = y;
    }
    c.flush(6, 0.8f);

    // Pebbles kicked up by the strikes.
    const int pebbles = static_cast<int>(std::round(64 * std::min(7 * unit(f.noise), 1.0f)));
    if (pebbles >= 1) {
        const float tau2 = 0.2f * (1 + 2 * unit(f.send2));
        const auto envelope = [&](float t) { return (1 - std::exp(-t / 0.025f)) * std::exp(-t / tau2); };
        // The envelope's value at its own maximum, about 0.055 s in when tau2 is 0.2. Dividing by
        // it makes the highest kick 14 units times the level, whatever tau2 is.
        const float peak = envelope(0.025f * std::log((tau2 + 0.025f) / 0.025f));
        for (int i = 0; i < pebbles; ++i) {
            // Scrambles the index into fixed bits, so each pebble keeps its place and brightness
            // from frame to frame without stored state. The low ten bits place it between x = 156
            // and 456, and the next three set its brightness.
            std::uint32_t v = static_cast<std::uint32_t>(i + 1) * 0x9E3779B1u;
            v ^= v >> 15;
            v *= 0x85EBCA77u;
            v ^= v >> 13;
            const float x = 156 + static_cast<float>(v & 1023u) * 300 / 1023;
            const float bright = static_cast<float>((v >> 10) & 7u) / 7;
            float dx = 0, dy = 0;
            for (int s = 0; s < sourceCount; ++s) {
                const float d = std::fabs(x - sources[s].x);
                // A pebble jumps once the disturbance arrives, at the same 300 units a second as
                // the ripple front in groundRipple.
                const float t = sources[s].age - d / 300;
                if (!(t >= 0 && t < 3)) continue;
                const float k = 14 * sources[s].level * std::exp(-d / 80) * envelope(t) / peak;
                // The kick goes upwards and, by 0.3 of that, away from the strike; kicks from
                // several strikes add up.
                dy += k;
                dx += (x < sources[s].x ? -0.3f : 0.3f) * k;
            }
            visuals::dot(c, x + dx, 144.8f + groundRipple(f, l, x) - dy, 0.7f + 0.5f * bright, 6,
                         0.45f + 0.4f * bright);
        }
    }

    // Rams: the chord rams, then the main one.
    HammerInput rams[5];
    int ramCount = 0;
    for (int i = 0; i < 4; ++i) {
        if (f.heads[static_cast<std::size_t>(i)].shown == 0) continue;
        const HammerInput in = chordRam(f, i);
        if (in.fade > 0.01f) rams[ramCount++] = in;
    }
    const int chords = ramCount;
    rams[ramCount++] = mainRam(f);
    HammerGeometry geometry[5];
    const float detune = unit(f.macros[2]);
    for (int r = 0; r < ramCount; ++r) {
        const HammerInput& in = rams[r];
        const HammerGeometry G = geometry[r] = hammerGeometry(f, l, in);
        const float xt = pileX(l, in.trolley), s = in.scale, a = in.fade;
        const float H = G.height();
        const float box[8] = {xt - 10 * s, 44, xt + 10 * s, 44, xt + 10 * s, 49.5f, xt - 10 * s, 49.5f};
        c.fill(box, 4, 7, a);
        c.stroke(box, 4, 6, true, 1.25f, a, 0, 0, 0);
        for (float side : {-1.0f, 1.0f}) {
            const float wx = xt + side * 6 * s, wy = 42.6f;
            strokeCircle(c, wx, wy, 2.4f * s, 1.25f, 0, a);
            // The wheel's spoke turns by distance over radius, 2.4 units at scale 1, so the wheels
            // roll along the beam as the trolley moves.
            const float vx = 2.2f * s * std::cos(xt / 2.4f), vy = 2.2f * s * std::sin(xt / 2.4f);
            penLine(c, wx - vx, wy - vy, wx + vx, wy + vy, 1, 6, 0.8f * a);
        }
        penLine(c, xt, 49.5f, xt, 50, 1.5f, 6, a);
        penLine(c, xt, 50, G.x, G.bottom - H, 1.25f, 6, 0.85f * a);
        // The ghost circles the ram with the beat, up to 8 units sideways and 3 up or down. It is
        // drawn before the solid ram so that it stays behind it.
        if (detune > 0.01f)
            drawRam(c, f, G, true, 8 * detune * std::cos(2 * kPi * f.beat), 3 * detune * std::sin(2 * kPi * f.beat),
                    a * (0.35f + 0.55f * smooth(std::min(4 * detune, 1.0f))) * std::min(3 * unit(f.oscB) + 0.3f, 1.0f));
        const float shown = in.level * f.visibility;
        // For the first 0.09 s, three streaks link where the ram was dropped from to where it is
        // now, fading towards the start. Drops of 4 units or less get none.
        if (in.age >= 0 && in.age < 0.09f && shown > 0.01f) {
            const float p = within(in.dropX, 0, 11, 0);
            const float tp = interpolatedTop(f, l, p);
            // Uses the same resting and raised heights as hammerGeometry, so the streak starts
            // where the ram hung; the 52 has to match in both places.
            const float ys = tp + (52 + H - tp) * within(in.dropFrom, 0, 1, 0);
            const float xs = pileX(l, p);
            if (std::fabs(xs - G.x) + std::fabs(ys - G.bottom) > 4) {
                const float w = a * 0.55f * shown * (1 - in.age / 0.09f);
                for (float o : {-8.0f, 0.0f, 8.0f})
                    segmentLine(c, xs + o * s, ys - 0.55f * H, G.x + o * s, G.bottom - 0.55f * H, 1.25f, 0, w, 6);
            }
        }
        drawRam(c, f, G, false, 0, 0, a);
    }

    // Strike bursts.
    StrikeBurst burst;
    burst.canvas = &c;
    burst.frame = &f;
    burst.ratioB = ratioB(f);
    harmonicSpectrum(f, burst.spectrum);
    burst.stereo = unit(f.macros[3]);
    const HammerGeometry& main = geometry[ramCount - 1];
    // Strikes in the four slots, each on its own pile. They borrow the main ram's width, taking
    // the narrower of fin and striker.
    for (int i = 0; i < 4; ++i) {
        if (!(f.puffVelocity[i] >= 0.01f && f.puffAge[i] < 2)) continue;
        const int pc = std::min<int>(f.puffPitch[i], 11);
        HammerInput at;
        at.x = static_cast<float>(pc);
        drawStrike(burst, pileX(l, static_cast<float>(pc)), pileTop(f, l, at), f.puffAge[i], f.puffVelocity[i],
                   classHz(f, pc), blackKey(pc) ? 8.0f : 10.0f, 0.5f * std::min(main.finWidth, main.strikerWidth));
    }
    // Chord rams only; the main ram sits after them and is not counted in chords.
    for (int r = 0; r < chords; ++r) {
        const HammerInput& in = rams[r];
        if (!(in.level >= 0.01f && in.age < 2)) continue;
        // lo is bounded first because it is the lower limit for hi, and clamp needs its limits in
        // order.
        const int lo = std::clamp(in.lo, 0, 11), hi = std::clamp(in.hi, lo, 11);
        // The burst sits midway between the outer piles and its width grows by their distance,
        // while its pitch comes from the lowest note.
        drawStrike(burst, pileX(l, (lo + hi) / 2.0f), pileTop(f, l, in), in.age, in.level, classHz(f, lo),
                   (blackKey(lo) ? 8.0f : 10.0f) + l.spacing * static_cast<float>(hi - lo),
                   0.5f * std::min(geometry[r].finWidth, geometry[r].strikerWidth));
    }
}

}  // namespace kelvo::display::visuals::line
