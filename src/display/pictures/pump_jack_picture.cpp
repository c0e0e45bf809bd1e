// The bass ANALOG family's oil field: pump jack, wellhead, pipes from the band wells through the
// filter's valve to the tank, oil pulses and streams, the tank and the noise specks in it.
#include "display/pictures/pump_jack_picture.h"

#include <algorithm>
#include <cmath>

#include "display/core/canvas.h"
#include "display/core/line_pen.h"
#include "display/pages/page_toolkit.h"
#include "display/pictures/eye_specks.h"
#include "display/pictures/picture_math.h"
#include "display/pictures/pile_driver_picture.h"

namespace kelvo::display::visuals::line {
namespace {

// Draws an oil field in which notes become slugs and streams of oil running from band wells
// through a valve to a tank. drawBassFamily fills a Scene in a fixed order: wells, passband and
// envelope, then the pulses, which need the well positions, then the ripple, which needs the
// pulses. buildPath samples the pipes and the oil in them, and fillBand turns those samples into
// shapes. Pulse positions are distances from the pulse's own well, and branchPoint maps such a
// distance to the screen. Drawing runs from back to front, so later shapes cover earlier ones.
constexpr float kHeld = 1000000;
// Sizes the Path arrays and the polygon in fillBand, which holds two sides of two coordinates per
// point. buildPath clamps its sample count to this limit.
constexpr int kPipePoints = 191;

// The surface pipe starts where the trunk's bend ends.
float trunkBendLength(const PumpLayout& l) { return 7 + l.trunkBend * kPi / 2; }
// Distance from the trunk's foot to the valve, measured along the pipe, so it can be compared with
// pulse positions once their branch length is taken off.
float valveDistance(const PumpLayout& l) { return trunkBendLength(l) + l.valveX - (l.trunkX + l.trunkBend); }

// How far the valve narrows the surface pipe at x (1 open).
float valvePinch(const PumpLayout& l, float p, float x) {
    const float h = (x - l.valveX) / 7;
    // A bell-shaped dent about 7 px wide. Closed (p 0) it leaves 0.15 of the width at the valve
    // and about 0.69 at 7 px to either side; open (p 1) it has no effect.
    return 1 - 0.85f * (1 - p) * std::exp(-h * h);
}

// Along the trunk: up the rise, round the bend, then the surface pipe.
void trunkPoint(const Wells& w, const PumpLayout& l, float d, float& x, float& y) {
    if (d <= 7) {
        x = l.trunkX;
        // A negative distance stays at the trunk's foot, y 126.
        y = 126 - std::max(d, 0.0f);
        return;
    }
    const float bend = l.trunkBend * kPi / 2;
    if (d <= 7 + bend) {
        const float a = (d - 7) / l.trunkBend;  // 0..pi/2
        // Quarter circle from straight up to straight right. It ends at y 119 - trunkBend, so
        // surfaceY has to match that for the pipe to join without a step.
        x = l.trunkX + l.trunkBend - l.trunkBend * std::cos(a);
        y = 119 - l.trunkBend * std::sin(a);
        return;
    }
    // Points beyond the pipe's end stay at the tank's wall instead of running into the tank.
    x = std::min(l.trunkX + l.trunkBend + (d - 7 - bend), std::max(w.tankLeft, l.trunkX + l.trunkBend));
    y = l.surfaceY;
}

// What one frame's helpers share. The pulse array holds 16 because pulses() writes at most one
// entry for each of the 16 bulge slots it reads.
struct Scene {
    const LineFrame* f;
    PumpLayout l;
    Wells w;
    float p = 1;       // passband
    float ripple = 0;  // the wave after the valve
    Pulse pulses[16];
    int count = 0;
    PulseEnvelope env;
};

// The surface pipe's half width at x, with the valve's pinch and the ripple after it.
float surfaceHalf(const Scene& s, float x, float& pinch) {
    pinch = valvePinch(s.l, s.p, x);
    float half = s.l.pipeHalf * pinch;
    const float h = x - s.l.valveX - 4;
    // The ripple begins 4 px after the valve, repeats every 7 px and dies out over 44 px; the
    // smooth factor lets it grow from nothing so that the wall has no kink.
    if (s.ripple > 0.01f && h > 0 && h < 44)
        half += std::exp(-h / 13) * s.ripple * std::sin(2 * kPi * h / 7) * smooth(std::min(h / 3, 1.0f));
    return half;
}

// Oil thickness at distance d from the pulse's well. A slug weighted by 1 - longness and a stream
// weighted by longness are added, so a pulse can lie between the two. Only the stream takes the
// pinch, as pulses() has already squeezed the slug. A result that is not finite counts as no oil.
float pulseLevel(const Scene& s, const Pulse& r, float d, float pinch, bool withPinch) {
    float level = 0;
    if (r.amplitude > 0) {
        const float q = std::fabs(d - r.slug) / r.width;
        // Beyond three widths the term is below exp(-27), so skipping it cannot be seen.
        if (q < 3) level += r.amplitude * (1 - r.longness) * std::exp(-q * q * q);
    }
    if (r.longness > 0.01f && d > r.tail && d < r.head) {
        const float back = (r.head - d) / 6;
        // Rounds the stream's front 6 px into a quarter ellipse, from 0 at the head to full
        // thickness.
        const float e = back < 1 ? std::sqrt(std::max(1 - (1 - back) * (1 - back), 0.0f)) : 1.0f;
        // Distance behind the head divided by speed is the time since the head passed, so the
        // volume envelope lies stretched out along the pipe. At 100 px/s, a point 50 px back shows
        // the envelope at 0.5 s.
        level += e * r.longness * r.thickness * (withPinch ? pinch : 1.0f) *
                 envelopeLevel(s.env, (r.head - d) / r.speed, r.gate, r.envStart, r.cut);
    }
    return std::isfinite(level) ? level : 0.0f;
}

// A path drawn through evenly spaced centre points.
struct Path {
    int n = 0;  // points
    float x[kPipePoints], y[kPipePoints], half[kPipePoints], level[kPipePoints], d[kPipePoints];
};

// Branch of a side well (well >= 0), or the trunk from the centre well's foot (well < 0).
void buildPath(const Scene& s, int well, Path& path) {
    const bool trunk = well < 0;
    const bool centre = s.w.direction[s.w.count / 2] == 0 && s.w.count % 2 == 1;
    const float from = trunk && centre ? -36.0f : 0.0f;
    const float to = trunk ? trunkLength(s.w, s.l) : branchLength(s.w, s.l, well);
    // Finer steps are used only while oil is moving; empty pipes need fewer points.
    const float step = s.count > 0 ? 1.5f : 2.5f;
    const int segments = std::clamp(static_cast<int>(std::lround((to - from) / step)), 2, kPipePoints - 1);
    path.n = segments + 1;
    const int centreWell = s.w.count / 2;
    for (int i = 0; i < path.n; ++i) {
        const float d = from + (to - from) * static_cast<float>(i) / static_cast<float>(segments);
        path.d[i] = d;
        float x, y, pinch = 1;
        if (!trunk) {
            branchPoint(s.w, s.l, well, d, x, y);
            path.half[i] = s.l.branchHalf;
        } else if (d < 0) {
            x = s.l.trunkX;
            y = 126 - d;
            path.half[i] = s.l.pipeHalf;
        } else {
            trunkPoint(s.w, s.l, d, x, y);
            path.half[i] = d > trunkBendLength(s.l) ? surfaceHalf(s, x, pinch) : s.l.pipeHalf;
        }
        path.x[i] = x;
        path.y[i] = y;
        float level = 0;
        for (int k = 0; k < s.count; ++k) {
            const Pulse& r = s.pulses[k];
            float along;
            if (!trunk) {
                if (r.band != well) continue;
                along = d;
            } else if (d < 0) {
                if (r.band != centreWell) continue;
                along = 36 + d;
            } else {
                // Pulses count distance from their well, so the branch length is added: 20 px up
                // the trunk is 170 px for a well whose branch is 150 px long. Before the trunk's
                // foot only the centre well's pulses count.
                along = branchLength(s.w, s.l, r.band) + d;
            }
            // Takes the thickest pulse and not the sum, so overlapping notes do not burst the
            // pipe.
            level = std::max(level, pulseLevel(s, r, along, pinch, true));
        }
        path.level[i] = level;
    }
}

// Closed outline of a band of half width half[i] + offset around the centre points.
int outline(const float* x, const float* y, const float* half, int n, float offset, float* out) {
    for (int i = 0; i < n; ++i) {
        // The direction at a point comes from its neighbours; the first and last points use the
        // one neighbour they have.
        const int a = std::max(i - 1, 0), b = std::min(i + 1, n - 1);
        float nx = -(y[b] - y[a]), ny = x[b] - x[a];
        const float len = std::hypot(nx, ny);
        // Coinciding neighbours give no direction; the normal stays 0 and the outline pinches to
        // the centre there, with no division by zero.
        if (len > 0) nx /= len, ny /= len;
        const float h = std::max(half[i] + offset, 0.0f);
        out[2 * i] = x[i] + nx * h;
        out[2 * i + 1] = y[i] + ny * h;
        // The second side is written from the back, so the 2n points form one closed loop.
        out[2 * (2 * n - 1 - i)] = x[i] - nx * h;
        out[2 * (2 * n - 1 - i) + 1] = y[i] - ny * h;
    }
    return 2 * n;
}

void fillBand(Canvas& c, const float* x, const float* y, const float* half, int n, float offset, std::uint8_t ink,
              float alpha) {
    // One point has no direction and so no band. Callers must pass at most kPipePoints points, the
    // size of the buffer below.
    if (n < 2) return;
    float poly[4 * kPipePoints];
    const int count = outline(x, y, half, n, offset, poly);
    c.fill(poly, count, ink, alpha);
}

// The first bend of a nearer well where it meets a farther well's header.
void drawElbows(Canvas& c, const Scene& s, float offset, std::uint8_t ink, float alpha) {
    for (int i = 0; i < s.w.count; ++i) {
        const int dir = s.w.direction[i];
        if (dir == 0) continue;
        bool farther = false;
        for (int j = 0; j < s.w.count; ++j)
            farther = farther || (s.w.direction[j] == dir &&
                                  std::fabs(s.w.x[j] - s.l.trunkX) > std::fabs(s.w.x[i] - s.l.trunkX) + 0.5f);
        // The outermost well on a side has no header passing over its bend, so it is left out. The
        // 0.5 px margin keeps a well from counting as farther than itself.
        if (!farther) continue;
        float x[9], y[9], half[9];
        for (int k = 0; k < 9; ++k) {
            const float a = static_cast<float>(k) * kPi / 16;  // 11.25 degree steps
            x[k] = s.w.x[i] + static_cast<float>(dir) * s.l.branchBend * (1 - std::cos(a));
            y[k] = s.l.headerY + s.l.branchBend - s.l.branchBend * std::sin(a);
            half[k] = s.l.branchHalf;
        }
        fillBand(c, x, y, half, 9, offset, ink, alpha);
    }
}

// The collar where side branches come up into the trunk.
void drawTees(Canvas& c, const Scene& s, float offset, std::uint8_t ink, float alpha) {
    bool side = false;
    for (int i = 0; i < s.w.count; ++i) side = side || s.w.direction[i] != 0;
    if (!side) return;
    // Three points on a level line make a band 12 px long and as thick as the trunk, centred just
    // below the trunk's foot.
    const float x[3] = {s.l.trunkX - 6, s.l.trunkX, s.l.trunkX + 6};
    const float y[3] = {127.5f, 127.5f, 127.5f};
    const float half[3] = {s.l.pipeHalf, s.l.pipeHalf, s.l.pipeHalf};
    fillBand(c, x, y, half, 3, offset, ink, alpha);
}

// The pitman joint for crank angle a, and the beam's angle.
void linkage(const PumpLayout& l, float a, float& jx, float& jy, float& beam) {
    const float px = l.crankX - l.pin * std::sin(a), py = l.crankY + l.pin * std::cos(a);
    const float dx = l.pivotX - px, dy = l.pivotY - py;
    float d = std::hypot(dx, dy);
    const float lo = std::fabs(l.joint - l.pitman) + 0.1f, hi = l.joint + l.pitman - 0.1f;
    const float ux = d > 0 ? dx / d : 1.0f, uy = d > 0 ? dy / d : 0.0f;
    // Keeps the distance within what the two rods can span, so the circles always meet and the
    // division by d below is possible.
    d = std::clamp(d, lo, hi);
    // Distance from the pin to the foot of the triangle's height. Pitman 5, joint 4 and d 3 give
    // (25 - 16 + 9) / 6 = 3 along and 4 across.
    const float along = (l.pitman * l.pitman - l.joint * l.joint + d * d) / (2 * d);
    const float across = std::sqrt(std::max(l.pitman * l.pitman - along * along, 0.0f));
    const float mx = px + ux * along, my = py + uy * along;
    const float ax = mx - uy * across, ay = my + ux * across;
    const float bx = mx + uy * across, by = my - ux * across;
    // Of the two meeting points, the one higher on the screen is taken, so the linkage does not
    // flip over from one frame to the next.
    if (ay < by) jx = ax, jy = ay;
    else jx = bx, jy = by;
    beam = std::atan2(l.pivotY - jy, l.pivotX - jx);
}

void fillTwiceAndStroke(Canvas& c, const float* p, int n, std::uint8_t ink, float tint, float width, float alpha) {
    // The opaque fill hides what lies behind before the thin tint goes on; the tint alone would
    // let the pipes show through.
    c.fill(p, n, 7, 1);
    c.fill(p, n, ink, tint);
    c.stroke(p, n, ink, true, width, alpha, 0, 0, 0);
}

}  // namespace

// Volume envelope at time t after the start: attack, decay and sustain until gate, then release.
// `offset` starts it part of the way in: with attack 0.2 and offset 0.1 it begins at 0.5. Times
// outside 0 to `limit`, and NaN, give 0. The floors on the times prevent division by zero.
float envelopeLevel(const PulseEnvelope& e, float t, float gate, float offset, float limit) {
    if (!(t >= 0 && t < limit)) return 0;
    const float A = std::max(within(e.attack, 0, 10, 0), 0.002f);
    const float D = std::max(within(e.decay, 0, 10, 0), 0.01f);
    const float S = unit(e.sustain);
    const float R = std::max(within(e.release, 0, 10, 0), 0.02f);
    const float c = within(offset, 0, 60, 0);
    const auto held = [&](float x) { return x < A ? x / A : S + (1 - S) * std::exp(-(x - A) / D); };
    const auto at = [&](float time) {
        if (time <= gate) return held(time + c);
        // Release starts from whatever level was reached at the gate, even in the middle of the
        // attack, and is down to about 5 percent after R seconds.
        return held(std::min(gate, kHeld) + c) * std::exp(-3 * (time - gate) / R);
    };
    // The last 0.08 s fade the level that belongs to the limit, so a pulse that is cut off does
    // not end with a hard edge.
    if (t > limit - 0.08f) return at(limit) * (1 - smooth((t - (limit - 0.08f)) / 0.08f));
    return at(t);
}

// How far the valve stands open, from the octaves between the fundamental and the cutoff. At 110
// Hz and a cutoff of 880 Hz, three octaves, the default low-pass gives 0.6, type 2 gives 0.25 and
// type 3 about 0.61. A NaN pitch or cutoff closes the valve.
float passband(const LineFrame& f) {
    const float f0 = 440 * std::exp2((f.pitch + f.transpose - 69) / 12);
    const float o = std::log2(std::max(f.cutoff / f0, 0.001f));
    if (!std::isfinite(o)) return 0;
    switch (std::min<int>(f.filterType, 4)) {
        case 2: return unit(1 - o / 4);
        case 3: return 0.85f * unit(1 - std::fabs(o - 2) / 3.5f);
        case 4: return 0.85f;
        default: return unit(o / 5);
    }
}

TankSize tankSize(const LineFrame& f) {
    const float w0 = std::isfinite(f.macros[3]) ? 46 + 46 * unit(f.macros[3]) : 46.0f;
    const float s = within(f.tankSwell, -0.4f, 0.5f, 0), flash = unit(f.tankFlash);
    TankSize t;
    t.width = w0 * (1 + 0.9f * s) * (1 + 0.05f * flash);
    // Height is 3300 divided by the width, so the resting tank keeps its area: 46 px wide is about
    // 72 high, 92 px wide about 36. A swell widens the tank while lowering it.
    t.height = (1 + 0.05f * flash) * (1 - 0.6f * s) * 3300 / w0;
    return t;
}

Wells wells(const LineFrame& f, const PumpLayout& l) {
    Wells w;
    w.count = std::clamp(f.bandCount, 1, 7);
    // Up to seven wells share 400 px, no further apart than wellSpacing, and a lone well avoids
    // the division by zero.
    const float d = w.count < 2 ? 0.0f : std::min(400.0f / static_cast<float>(w.count - 1), l.wellSpacing);
    for (int i = 0; i < w.count; ++i) {
        w.x[i] = l.trunkX + d * (static_cast<float>(i) - (w.count - 1) / 2.0f);
        // Direction is the way a branch runs towards the trunk: 1 to the right, -1 to the left, 0
        // for a well right below it. An odd count puts its middle well there.
        w.direction[i] = w.x[i] < l.trunkX - 0.5f ? 1 : (w.x[i] > l.trunkX + 0.5f ? -1 : 0);
    }
    // Set here because the trunk's length and end point depend on it; pulse paths therefore follow
    // the tank as it swells.
    w.tankLeft = l.tankX - tankSize(f).width / 2;
    return w;
}

float branchLength(const Wells& w, const PumpLayout& l, int well) {
    const int i = std::clamp(well, 0, w.count - 1);
    if (w.direction[i] == 0) return 36;
    // Twelve pixels of rise, two quarter bends that add up to pi * branchBend, and the level run
    // between them. With a bend of 8 and a well 60 px away this is 12 + 25.1 + 44 = 81.1.
    return 12 + l.branchBend * kPi + std::max(std::fabs(w.x[i] - l.trunkX) - 2 * l.branchBend, 0.0f);
}

float trunkLength(const Wells& w, const PumpLayout& l) {
    return trunkBendLength(l) + std::max(w.tankLeft - (l.trunkX + l.trunkBend), 0.0f);
}

// Maps a distance from the well to a point. Past the branch's end it carries on into the trunk, so
// a single number places a pulse anywhere between well and tank. The sections must add up to
// branchLength, or oil would jump at the joint.
void branchPoint(const Wells& w, const PumpLayout& l, int well, float d, float& x, float& y) {
    const int i = std::clamp(well, 0, w.count - 1);
    const float branch = branchLength(w, l, i);
    if (d >= branch) return trunkPoint(w, l, d - branch, x, y);
    d = std::max(d, 0.0f);
    const float wx = w.x[i];
    const float dir = static_cast<float>(w.direction[i]);
    if (w.direction[i] == 0) {
        x = wx;
        y = l.wellY - d;
        return;
    }
    const float quarter = l.branchBend * kPi / 2;
    const float run = std::max(std::fabs(wx - l.trunkX) - 2 * l.branchBend, 0.0f);
    if (d <= 12) {
        x = wx;
        y = l.wellY - d;
    } else if (d <= 12 + quarter) {
        const float a = (d - 12) / l.branchBend;
        x = wx + dir * l.branchBend * (1 - std::cos(a));
        y = l.headerY + l.branchBend - l.branchBend * std::sin(a);
    } else if (d <= 12 + quarter + run) {
        x = wx + dir * (l.branchBend + (d - 12 - quarter));
        y = l.headerY;
    } else {
        const float a = (d - 12 - quarter - run) / l.branchBend;
        // Centre of the second bend, one radius short of the trunk, which turns the level run
        // upward into it.
        const float cx = l.trunkX - dir * l.branchBend;
        x = cx + dir * l.branchBend * std::sin(a);
        y = l.headerY - l.branchBend + l.branchBend * std::cos(a);
    }
}

// Turns the frame's bulge slots into pulses and packs the live ones at the front of `out`,
// returning their number. Slots of kind 0, with a velocity under 0.01, or with nothing left to
// show are dropped.
int pulses(const LineFrame& f, const PumpLayout& l, const Wells& w, Pulse out[16]) {
    int n = 0;
    const float release = within(f.release, 0, 10, 0);
    const float trunk = trunkLength(w, l);
    for (int i = 0; i < 16; ++i) {
        const std::uint8_t kind = f.bulgeKind[i];
        const float v = f.bulgeVelocity[i];
        if (kind == 0 || !(v >= 0.01f)) continue;
        Pulse r;
        r.band = std::min<int>(f.bulgeBranch[i], w.count - 1);
        r.velocity = v;
        r.longness = unit(f.bulgeLongness[i]);
        r.gate = within(f.bulgeGate[i], 0, kHeld, 0);
        r.envStart = within(f.bulgeEnvStart[i], 0, 60, 0);
        r.cut = within(f.bulgeCut[i], 0, kHeld, kHeld);
        const float age = within(f.bulgeAge[i], 0, 100000, 0);
        const float branch = branchLength(w, l, r.band);
        const float L = branch + trunk;
        r.path = L;
        r.branch = branch;
        if (kind == 3) {
            // Kind 3 is a pop that stays 8 px from the well. It fades with a time constant of 0.12
            // s, and the second factor takes it out by 0.4 s.
            const float fade = std::exp(-age / 0.12f) * (1 - smooth((age - 0.3f) / 0.1f)) * (1 - r.longness);
            if (!(fade > 0.01f)) continue;
            r.slug = 8;
            r.width = 5.5f;
            r.amplitude = (4.4f * v + 1.3f) * fade;
            r.longness = 0;  // a pop has no stream
            out[n++] = r;
            continue;
        }
        const float T = std::max(within(f.bulgeTravel[i], 0.05f, 4, 1), 0.05f);
        if (kind != 5) {
            // The slug waits and then runs quickly, so that it still arrives at age T. For a 325
            // px path the run lasts 0.8 s; with T = 2 it sets off at 1.2 s.
            const float run = std::min(T, L / 650 + 0.3f);
            const float u = (age - (T - run)) / run;
            r.run = run;
            if (u >= 0 && u < 1) {
                r.travelling = true;
                // Speeds up over the first 0.3 of the run, then keeps its pace. Both formulas give
                // 0.176 at u = 0.3 with the same slope, and the second ends at exactly 1.
                const float g = u < 0.3f ? u * u / 0.51f : (2 * u - 0.3f) / 1.7f;
                r.slug = 6 + (L - 6) * g;
                const float t = age - (T - run);
                const float s = std::min(u / 0.3f, 1.0f);
                float k = 1;
                // Only past the trunk's bend can the valve act; the branch and the rise keep k at
                // 1.
                if (r.slug - branch > trunkBendLength(l)) {
                    float x, y;
                    branchPoint(w, l, r.band, r.slug, x, y);
                    k = valvePinch(l, passband(f), x);
                }
                r.amplitude = (4.2f * v + 1.3f) * (1 + 0.25f * std::exp(-t / 0.06f)) * k / (1 + 0.6f * s);
                // What a slug loses in height it gains in length, both while it speeds up and in
                // the valve, so the amount of oil looks constant. The floor of 0.2 limits the
                // stretch to five times.
                r.width = 5.5f * (1 + 0.6f * s) / std::max(k, 0.2f);
            }
        }
        // The stream's head starts 6 px out and reaches the tank at age T, the same moment as the
        // slug.
        r.speed = (L - 6) / T;
        r.head = 6 + r.speed * age;
        // The tail trails by the note's length plus 1.2 releases, or by the cut if that is
        // shorter. At 100 px/s, a gate of 1 s and a release of 0.5 s make a 160 px stream.
        r.tail = r.head - r.speed * std::min(r.gate + 1.2f * release, r.cut);
        r.thickness = 2.2f * v + 1.2f;
        if (!(r.amplitude > 0.01f || r.longness > 0.01f)) continue;
        out[n++] = r;
    }
    return n;
}

float oilLevel(const LineFrame& f, const Pulse* p, int count, int band, float d, float pinch) {
    // pulseLevel reads only the envelope from the scene, so nothing else needs to be set here.
    Scene s;
    s.f = &f;
    s.env = {f.attack, f.decay, f.sustain, f.release};
    float level = 0;
    for (int i = 0; i < count; ++i)
        if (p[i].band == band) level = std::max(level, pulseLevel(s, p[i], d, pinch, true));
    return level;
}

// Beam and horse head in pivot coordinates, u along the beam and v downward, both turned by
// `angle`. With `outline` set only the contours are drawn, which leaves the picture behind
// visible.
void drawWalkingBeam(Canvas& c, const PumpLayout& l, std::uint8_t ink, bool outline, float angle, float alpha) {
    const float cs = std::cos(angle), sn = std::sin(angle);
    const auto place = [&](float u, float v, float& x, float& y) {
        x = l.pivotX + u * cs - v * sn;
        y = l.pivotY + u * sn + v * cs;
    };
    float beam[56];
    for (int k = 0; k < 14; ++k) {
        const float u = -73 + (l.head + 73) * static_cast<float>(k) / 13;
        // Thickest at the pivot and thinner towards both ends: half height 3.4 at the middle, 2.5
        // at 68 px.
        const float h = 3.4f - 0.9f * std::fabs(u) / 68;
        place(u, -h, beam[2 * k], beam[2 * k + 1]);
        place(u, h, beam[2 * (27 - k)], beam[2 * (27 - k) + 1]);
    }
    // Horse head: a curved back, the face on the arc about the pivot, and a chin.
    const float r = l.head / 82;
    float head[2 * 64];
    int n = 0;
    const auto curve = [&](float u0, float v0, float u1, float v1, float u2, float v2, float u3, float v3) {
        float x[4], y[4];
        place(u0 * r, v0 * r, x[0], y[0]);
        place(u1 * r, v1 * r, x[1], y[1]);
        place(u2 * r, v2 * r, x[2], y[2]);
        place(u3 * r, v3 * r, x[3], y[3]);
        float pts[2 * 17];
        const int m = bezier(c, pts, 16, x[0], y[0], x[1], y[1], x[2], y[2], x[3], y[3]);
        // Later curves skip their first point, which the contour already holds. The limit of 60
        // keeps writes inside the 64 point buffer.
        for (int i = n == 0 ? 0 : 1; i < m && n < 60; ++i) {
            head[2 * n] = pts[2 * i];
            head[2 * n + 1] = pts[2 * i + 1];
            ++n;
        }
    };
    const float face = 83.2f;
    curve(62, -3.4f, 68, -9, 75, -11, face * std::cos(-0.09f), face * std::sin(-0.09f));
    // The face keeps a constant distance from the pivot. It starts at k = 1 because the curve
    // before it ended on the arc's first point.
    for (int k = 1; k <= 8 && n < 60; ++k) {
        const float a = -0.09f + 0.41f * static_cast<float>(k) / 8;
        place(face * r * std::cos(a), face * r * std::sin(a), head[2 * n], head[2 * n + 1]);
        ++n;
    }
    curve(face * std::cos(0.32f), face * std::sin(0.32f), 74, 22, 66, 12, 62, 3.4f);
    if (outline) {
        c.stroke(beam, 28, ink, true, 1.5f, alpha, 0, 0, 0);
        if (n >= 3) c.stroke(head, n, ink, true, 1.5f, alpha, 0, 0, 0);
        return;
    }
    c.fill(beam, 28, 7, alpha);
    c.fill(beam, 28, ink, 0.22f * alpha);
    c.stroke(beam, 28, ink, true, 2, alpha, 0, 0, 0);
    if (n >= 3) {
        c.fill(head, n, 7, alpha);
        c.fill(head, n, ink, 0.22f * alpha);
        c.stroke(head, n, ink, true, 2, alpha, 0, 0, 0);
    }
}

void drawPumpJack(Canvas& c, const PumpLayout& l, const LineFrame& f) {
    const float a = 2 * kPi * within(f.crank, 0, 1, 0);
    const float base[8] = {75, 101, 85, 101, 95, 118, 65, 118};
    c.fill(base, 4, 0, 1);

    float ratio = 2.5f * unit(f.macros[1]) + 0.5f;
    ratio += unit(f.mode) * (1 - ratio);
    const float o = std::min(4 * unit(f.oscB), 1.0f);
    // A wheel at twice the speed gets half the radius, so its rim moves as fast as the disc's, and
    // the negative angle below turns it the other way, like meshing gears.
    const float rp = l.disc / std::max(ratio, 0.3f);
    // The 4 px gap closes as oscillator B gets louder; from a level of 0.25 the two rims touch.
    const float px = l.crankX - (4 * (1 - o) + l.disc + rp), py = l.crankY;
    penLine(c, px, py, l.crankX, l.crankY, 2.5f, 0, 1);
    drawWheel(c, 2, px, py, rp, -a * ratio, 0.35f + 0.65f * o);

    float disc[80];
    for (int k = 0; k < 40; ++k) {
        const float t = 2 * kPi * static_cast<float>(k) / 40;
        disc[2 * k] = l.crankX + l.disc * std::cos(t);
        disc[2 * k + 1] = l.crankY + l.disc * std::sin(t);
    }
    c.fill(disc, 40, 7, 1);
    c.fill(disc, 40, 6, 0.18f);
    c.stroke(disc, 40, 6, true, 1.5f, 0.85f, 0, 0, 0);

    for (float side : {-1.0f, 1.0f}) {
        const float leg[8] = {l.pivotX + side * 1.5f, 70,  l.pivotX + side * 4,  70,
                              l.pivotX + side * 22,   118, l.pivotX + side * 16, 118};
        c.fill(leg, 4, 7, 1);
        c.fill(leg, 4, 6, 0.18f);
        c.stroke(leg, 4, 6, true, 1.25f, 0.75f, 0, 0, 0);
    }

    float jx, jy, beam;
    linkage(l, a, jx, jy, beam);
    const float detune = unit(f.macros[2]);
    if (detune > 0.01f) {
        float gx, gy, ghost;
        // The ghost beam trails the real one by 0.1 to 1.0 times 0.9 * detune, so it swings with
        // the beat but does not overtake.
        linkage(l, a - 0.9f * detune * (0.45f * std::cos(2 * kPi * f.beat) + 0.55f), gx, gy, ghost);
        if (std::isfinite(ghost))
            drawWalkingBeam(
                c, l, 3, true, ghost,
                (0.35f + 0.55f * smooth(std::min(4 * detune, 1.0f))) * std::min(3 * unit(f.oscB) + 0.3f, 1.0f));
    }

    // Must stay the same formula as the pin in linkage(), or the arm and the pitman rod would come
    // apart.
    const float pinX = l.crankX - l.pin * std::sin(a), pinY = l.crankY + l.pin * std::cos(a);
    {
        const float ux = (pinX - l.crankX) / l.pin, uy = (pinY - l.crankY) / l.pin;
        const float bx = l.crankX - 6 * ux, by = l.crankY - 6 * uy;
        const float arm[8] = {bx - 4 * uy,      by + 4 * ux,      pinX - 2.8f * uy, pinY + 2.8f * ux,
                              pinX + 2.8f * uy, pinY - 2.8f * ux, bx + 4 * uy,      by - 4 * ux};
        c.fill(arm, 4, 7, 1);
        c.fill(arm, 4, 6, 0.35f);
        c.stroke(arm, 4, 6, true, 1.25f, 0.9f, 0, 0, 0);
    }
    {
        const float sigma = 3 * unit(f.macros[0]);
        float weight[80];
        for (int k = 0; k <= 32; ++k) {
            // Centred on a + 1.5 pi, opposite the pin, so it balances the crank. The outer edge
            // carries the waveform between radius 10 and 16.5 in 33 points.
            const float t = a + 1.5f * kPi - 1.05f + 2.1f * static_cast<float>(k) / 32;
            const float r = 10 + 6.5f * (0.5f + 0.5f * blendedWave(sigma, static_cast<float>(k) / 32));
            weight[2 * k] = l.crankX + r * std::cos(t);
            weight[2 * k + 1] = l.crankY + r * std::sin(t);
        }
        for (int j = 0; j <= 6; ++j) {
            const float t = a + 1.5f * kPi + 1.05f - 0.35f * static_cast<float>(j);
            // Seven points back along the inner radius close the shape at 40 points in all.
            weight[2 * (33 + j)] = l.crankX + 4.5f * std::cos(t);
            weight[2 * (33 + j) + 1] = l.crankY + 4.5f * std::sin(t);
        }
        float lit = f.visibility * unit(1.8f * f.energy);
        if (!std::isfinite(lit)) lit = 0;
        c.fill(weight, 40, 7, 1);
        c.fill(weight, 40, 1, 0.4f + 0.3f * lit);
        c.stroke(weight, 40, 1, true, 2.25f, 1, 0, 0, 0);
    }
    visuals::dot(c, l.crankX, l.crankY, 2.4f, 6, 1);
    visuals::dot(c, pinX, pinY, 2, 6, 1);

    drawWalkingBeam(c, l, 6, false, beam, 1);
    penLine(c, pinX, pinY, jx, jy, 2.25f, 6, 0.9f);
    visuals::dot(c, jx, jy, 2.2f, 6, 1);
    strokeCircle(c, l.pivotX, l.pivotY, 3.8f, 1.5f, 6, 1);
    visuals::dot(c, l.pivotX, l.pivotY, 1.5f, 6, 1);

    constexpr float kFive = 5 * kPi / 180;
    // The cable lies on the head from its upper edge to the point level with the pivot. From 5
    // degrees of dip on there is no arc left, so it is skipped.
    if (beam < kFive) strokeArc(c, l.pivotX, l.pivotY, 83.2f, beam - kFive, kFive - beam, 1.25f, 6, 0.9f);
    // Turning by the beam's angle lets out head * angle of cable: 0.1 rad on an 82 px head lowers
    // the bar by 8.2 px.
    const float bar = 81 + l.head * within(beam, -0.6f, 0.6f, 0);
    penLine(c, l.trunkX, l.pivotY, l.trunkX, bar, 1.25f, 6, 0.9f);
    penLine(c, l.trunkX - 6, bar, l.trunkX + 6, bar, 2.25f, 6, 1);
    penLine(c, l.trunkX, bar + 1.5f, l.trunkX, 99, 1.5f, 6, 1);
}

void drawBassFamily(Canvas& c, const LineFrame& f) {
    Scene s;
    s.f = &f;
    const PumpLayout& l = s.l;
    s.w = wells(f, l);
    s.p = passband(f);
    s.env = {f.attack, f.decay, f.sustain, f.release};
    s.count = pulses(f, l, s.w, s.pulses);
    const float res = unit(f.resonance);
    // Below a resonance of 0.05 the smooth argument is negative, which leaves the pipe calm until
    // a pulse adds ripple of its own.
    s.ripple = 1.1f * smooth((res - 0.05f) / 0.55f) * (0.6f * res + 0.4f);
    const float valve = valveDistance(l);
    for (int i = 0; i < s.count; ++i) {
        const Pulse& r = s.pulses[i];
        if (r.travelling) {
            const float past = r.slug - r.branch - valve;
            if (past > 0) {
                // Time since the slug passed the valve, from its steady speed 2 * path / (1.7 *
                // run) in pulses(). The ringing repeats every 0.09 s and fades with a time
                // constant of 0.16 s.
                const float t = past / std::max(2 * r.path / (1.7f * r.run), 1.0f);
                s.ripple +=
                    2.2f * r.velocity * (1 - r.longness) * res * std::exp(-t / 0.16f) * std::cos(2 * kPi * t / 0.09f);
            }
        }
        const float past = r.head - r.branch - valve;
        // A stream keeps the ripple going for as long as its envelope lasts at the valve, and
        // eases in over the first 8 px.
        if (r.longness > 0 && past > 0)
            s.ripple += 0.5f * r.velocity * res * r.longness *
                        envelopeLevel(s.env, past / r.speed, r.gate, r.envStart, r.cut) *
                        smooth(std::min(past / 8, 1.0f));
    }
    if (!std::isfinite(s.ripple)) s.ripple = 0;

    penLine(c, 22, l.ground, 462, l.ground, 1.5f, 6, 0.8f);
    drawPumpJack(c, l, f);
    {
        // Equals the valve boxes' opening g further down plus 2.5, so the bracket meets each 5 px
        // box at its middle. Change both together.
        const float h = l.pipeHalf * (1 - 0.85f * (1 - s.p)) + 3.3f + 3.5f * s.p;
        const float bracket[8] = {310, l.surfaceY - h, 313, l.surfaceY - h, 313, l.surfaceY + h, 310, l.surfaceY + h};
        c.stroke(bracket, 4, 0, false, 1.25f, 1, 0, 0, 0);
    }

    // Pipes: every side well's branch, then the trunk (with the centre well's rise).
    Path paths[8];
    int pathCount = 0;
    for (int i = 0; i < s.w.count; ++i)
        if (s.w.direction[i] != 0) buildPath(s, i, paths[pathCount++]);
    buildPath(s, -1, paths[pathCount++]);
    float half[kPipePoints];
    // The wider dark shape of all pipes comes first, then the narrower inside of all pipes.
    // Finishing one pipe at a time would leave walls across the joints.
    for (int pass = 0; pass < 2; ++pass) {
        const float offset = pass == 0 ? 0.75f : -0.75f;
        const std::uint8_t ink = pass == 0 ? 6 : 7;
        const float alpha = pass == 0 ? 0.85f : 1.0f;
        for (int k = 0; k < pathCount; ++k) {
            const Path& p = paths[k];
            for (int i = 0; i < p.n; ++i) half[i] = p.half[i] + p.level[i];
            fillBand(c, p.x, p.y, half, p.n, offset, ink, alpha);
        }
        drawElbows(c, s, offset, ink, alpha);
        drawTees(c, s, pass == 0 ? 0.75f : 0.0f, ink, alpha);
    }

    // Oil.
    for (int k = 0; k < pathCount; ++k) {
        const Path& p = paths[k];
        int i = 0;
        while (i < p.n) {
            if (!(p.level[i] > 0.02f)) {
                ++i;
                continue;
            }
            int j = i;
            while (j < p.n && p.level[j] > 0.02f) ++j;
            // Each unbroken stretch of oil becomes one band, kept inside the wall by 0.75 px. Thin
            // levels are narrowed further, so the ends run to a point.
            for (int m = i; m < j; ++m)
                half[m - i] =
                    std::max(p.half[m] + p.level[m] - 0.75f, 0.0f) * smooth(std::min(p.level[m] / 1.2f, 1.0f));
            fillBand(c, p.x + i, p.y + i, half, j - i, 0, 5, 1);
            i = j;
        }
    }

    // Flow marks riding the streams.
    for (int i = 0; i < s.count; ++i) {
        const Pulse& r = s.pulses[i];
        if (!(r.longness >= 0.05f)) continue;
        const float end = r.path - 4;
        for (int k = 1; k <= 63; ++k) {
            // Marks are tied to the head, one every 18 px behind it, so they travel at the
            // stream's speed.
            const float d = r.head - 18 * static_cast<float>(k);
            if (d < std::max(r.tail, 3.0f)) break;
            if (d > end) continue;
            const float m = r.longness * pulseLevel(s, r, d, 1, false);
            if (!(m >= 0.9f)) continue;
            const float alpha = 0.3f * r.longness * smooth((m - 0.9f) / 1.1f);
            if (!(alpha > 0.002f)) continue;
            float x0, y0, x1, y1;
            branchPoint(s.w, l, r.band, d - 2, x0, y0);
            branchPoint(s.w, l, r.band, d + 2, x1, y1);
            penLine(c, x0, y0, x1, y1, 1.1f, 7, alpha);
        }
    }

    // Valve boxes.
    {
        // The boxes move apart as the valve opens: g goes from 0.15 * pipeHalf + 0.8 when closed
        // to pipeHalf + 4.3 when open.
        const float g = l.pipeHalf * (1 - 0.85f * (1 - s.p)) + 0.8f + 3.5f * s.p;
        const float top[8] = {300, l.surfaceY - g - 5, 310, l.surfaceY - g - 5,
                              310, l.surfaceY - g,     300, l.surfaceY - g};
        const float bottom[8] = {300, l.surfaceY + g,     310, l.surfaceY + g,
                                 310, l.surfaceY + g + 5, 300, l.surfaceY + g + 5};
        for (const float* box : {top, bottom}) {
            c.fill(box, 4, 6, 0.55f);
            c.stroke(box, 4, 6, true, 1.25f, 1, 0, 0, 0);
        }
    }

    // Wellhead.
    const float stuffing[8] = {229.7f, 99, 236.7f, 99, 236.7f, 104.5f, 229.7f, 104.5f};
    fillTwiceAndStroke(c, stuffing, 4, 6, 0.3f, 1.25f, 1);
    const float tee[10] = {227.7f, 104.5f, 239.2f, 104.5f, 239.2f, 116, 236.7f, 118, 227.7f, 118};
    fillTwiceAndStroke(c, tee, 5, 6, 0.25f, 1.25f, 1);

    // Tank.
    const TankSize size = tankSize(f);
    const float W = size.width, H = size.height;
    const float bulge = W * (0.05f * unit(f.tankFlash) + 0.22f * std::max(within(f.tankSwell, -0.4f, 0.5f, 0), 0.0f));
    const float left = l.tankX - W / 2, right = l.tankX + W / 2, topY = l.ground - H;
    // Sideways bulge of the wall, 0 at the ground and at the top and largest halfway up, so the
    // corners stay put.
    const auto wall = [&](float y) { return bulge * std::sin(kPi * std::clamp((l.ground - y) / H, 0.0f, 1.0f)); };
    float tank[84];
    for (int j = 0; j < 12; ++j) {
        const float y = l.ground - H * static_cast<float>(j) / 12;
        tank[2 * j] = left - wall(y);
        tank[2 * j + 1] = y;
        tank[2 * (41 - j)] = right + wall(y);
        tank[2 * (41 - j) + 1] = y;
    }
    for (int k = 0; k < 18; ++k) {
        const float t = static_cast<float>(k) * kPi / 17;
        // The dome fills points 12 to 29, between the left wall's 12 points and the right wall's
        // 12 at the end, 42 in all.
        tank[2 * (12 + k)] = l.tankX - W / 2 * std::cos(t);
        tank[2 * (12 + k) + 1] = topY - 0.13f * W * std::sin(t);
    }
    c.fill(tank, 42, 7, 1);
    const float fill = unit(f.tankFill);
    if (fill > 0.004f) {
        // A full tank reaches 0.82 of its height, which leaves room under the dome.
        const float surface = l.ground - 0.82f * fill * H;
        float liquid[52];
        for (int j = 0; j < 13; ++j) {
            const float y = l.ground + (surface - l.ground) * static_cast<float>(j) / 12;
            liquid[2 * j] = left - wall(y) + 1.1f;
            liquid[2 * j + 1] = y;
            liquid[2 * (25 - j)] = right + wall(y) - 1.1f;
            liquid[2 * (25 - j) + 1] = y;
        }
        c.fill(liquid, 26, 5, 0.42f + 0.2f * fill);
        // Index 24 is the left wall's last x and 26 the right wall's, so the line spans the
        // liquid's surface.
        penLine(c, liquid[24], surface, liquid[26], surface, 1.25f, 5, 0.95f);
    }
    const float flash = unit(f.tankFlash);
    if (flash > 0.004f) c.fill(tank, 42, 5, 0.9f * flash);
    c.stroke(tank, 42, 4, true, 2.25f, 1, 0, 0, 0);

    // Noise specks.
    const int specks = static_cast<int>(std::lround(std::min(6 * unit(f.noise), 1.0f) * 28));
    for (int j = 0; j < specks; ++j) {
        // Hashing the index gives a speck the same random numbers in each frame, so it holds its
        // place without stored state. The unsigned products are meant to wrap.
        const std::uint32_t st = 2654435761u * static_cast<std::uint32_t>(j + 1);
        const std::uint32_t h = (st ^ (st >> 15)) * 0x85EBCA77u;
        const float e = static_cast<float>((h >> 20) & 7u) / 7;
        const std::uint32_t g = h ^ (h >> 13);
        const float u = static_cast<float>(g & 1023u) / 1023, v = static_cast<float>((g >> 10) & 1023u) / 1023;
        const float x = left + 3 + (right - left - 6) * u;
        // At rest the specks form a low heap that is highest in the middle; a flash throws them up
        // by as much as 0.55 * (H - 8).
        const float y = 116 - 1.6f * v * (1 - std::fabs(2 * u - 1)) - flash * 0.55f * (H - 8) * v;
        visuals::dot(c, x, y, 0.6f + 0.5f * e, flash > 0.3f ? 7 : 6, 0.5f + 0.4f * e);
    }
}

}  // namespace kelvo::display::visuals::line
