// The MACHINE forge: the frame of the picture, the workpiece and the effects of a strike.
#include "display/pictures/machine_picture.h"

#include <algorithm>
#include <cmath>

#include "display/core/canvas.h"
#include "display/pictures/picture_math.h"
#include "display/pictures/picture_pen.h"
#include "engine/sequencer.h"

namespace kelvo::display::visuals::line {
namespace {

// Clears the pending segments and sets the pen of width w.
void batch(Canvas& c, float w) {
    c.count = 0;
    pen::width(c, w);
}

}  // namespace

ForgeValues forgeValues(const LineFrame& f) {
    ForgeValues v;
    v.metal = unit(f.macros[0]);
    v.scrape = unit(f.macros[1]);
    v.strike = unit(f.macros[2]);
    v.stereo = unit(f.macros[3]);
    v.air = within(f.air, 0, 100000, 0);
    v.energy = unit(f.energy);
    v.visibility = unit(f.visibility);
    v.hammer = within(f.forgeHammer, 0, 140, 24);
    v.trolley = within(f.forgeTrolley, -20, 160, 24);
    // The fallback 9 lies beyond the limits of 2 in forgeStrike and 1.2 in drawForgeStrike, so a
    // broken time draws no strike instead of a fresh one at 0.
    v.blow = within(f.blow, 0, 9, 9);
    v.blowVelocity = unit(f.blowVelocity);
    v.grind = unit(f.grind);
    v.screech = unit(f.screech);
    v.press = within(f.press, -0.5f, 1.5f, 0);
    return v;
}

float forgePresence(const LineFrame& f) {
    const ForgeValues v = forgeValues(f);
    // The factor 1.8 brings full presence early: energy 0.25 gives 0.45, and from about 0.56 up
    // only the visibility counts.
    return v.visibility * unit(1.8f * v.energy);
}

// Pitches outside 24..96 stay at the nearer end. Pitch 60 is halfway: 250 - 126 * 0.5 = 187.
float forgeStrikeX(float pitch) { return 250 - 126 * unit((pitch - 24) / 72); }

ForgeStrike forgeStrike(const LineFrame& f, float strikeX) {
    const ForgeValues v = forgeValues(f);
    float q = 0, e = 0;
    if (v.blowVelocity > 0.01f && v.blow < 2) {
        const float soft = std::pow(1 - v.metal, 1.4f);
        // The fade's argument runs from 0 at blow 1.4 to 1 at blow 2, where the condition above
        // ends the effect. Without it a full dent would still be about 0.14 deep at 2 and would
        // vanish in one step.
        const float fade = 1 - smooth((v.blow - 1.4f) / 0.6f);
        q = soft * v.blowVelocity * std::exp(-v.blow / 0.3f) * fade;
        // The dent decays half as fast as the squash q, so the bar regains its length before its
        // surface is level. At metal 1 soft is 0 and the bar doesn't give at all.
        e = 4 * soft * v.blowVelocity * std::exp(-v.blow / 0.6f) * fade;
    }
    ForgeStrike s;
    s.barLeft = 114 - 3 * q;
    s.barRight = 318 + 3 * q;
    // The thickness is at least 7 * 0.8 = 5.6 while the dent is at most 4, so the dented top edge
    // can't cross the bottom edge.
    s.thickness = (9 - 2 * v.metal) * (1 - 0.2f * q);
    s.droop = 2 * std::pow(1 - v.metal, 1.5f);
    s.dent = e;
    s.dentX = within(strikeX, 0, 480, 250);
    s.dentWidth = 11.5f - 5 * v.strike;
    return s;
}

// y grows downward, so adding the dent pushes the edge down and the subtracted term raises a rim
// 1.35 dent widths to either side. At dentX the edge sinks by almost the full dent; at the rim it
// rises by about 0.36 of it.
float workpieceTop(const ForgeLayout& l, const ForgeStrike& s, float x) {
    const float t = (x - s.dentX) / s.dentWidth;
    // u is 0 as far as the heel and 1 at the bar's right end, so only the overhang sags. Without
    // the clamp the square would also bend the part that lies on the anvil.
    const float u = unit((x - l.faceRight) / std::max(s.barRight - l.faceRight, 1.0f));
    const float t2 = t * t;
    const float rim = std::fabs(t) - 1.35f;
    return (l.faceY - s.thickness) + s.droop * u * u + s.dent * (std::exp(-t2 * t2) - 0.4f * std::exp(-6 * rim * rim));
}

float workpieceBottom(const ForgeLayout& l, const ForgeStrike& s, float x) {
    const float u = unit((x - l.faceRight) / std::max(s.barRight - l.faceRight, 1.0f));
    // The same droop as in workpieceTop, without the dent, keeps the thickness even along the
    // overhang and the underside flat on the anvil face.
    return l.faceY + s.droop * u * u;
}

int workpieceOutline(const ForgeLayout& l, const ForgeStrike& s, float* points, float dx, float dy) {
    for (int i = 0; i < 64; ++i) {
        const float x = s.barLeft + (i / 63.0f) * (s.barRight - s.barLeft);
        points[2 * i] = x + dx;
        points[2 * i + 1] = workpieceTop(l, s, x) + dy;
        // i = 0 fills points 0 and 127 and i = 63 fills 63 and 64, so the closed path turns at the
        // right end without crossing itself.
        const int j = 127 - i;  // the bottom edge runs back from right to left
        points[2 * j] = x + dx;
        points[2 * j + 1] = workpieceBottom(l, s, x) + dy;
    }
    return 128;
}

void sparkAt(float x0, float y0, float vx, float vy, float gravity, float floor, float t, float& x, float& y) {
    x = x0 + vx * t;
    y = y0 + vy * t + gravity * t * t / 2;
    // Free flight is the answer until the spark passes the floor. Gravity must be above 0 from
    // here on because the landing time divides by it.
    if (!(y > floor) || !(gravity > 0)) return;
    // th is the later root of y0 + vy * t + gravity * t * t / 2 = floor. From rest, 46 above the
    // floor with gravity 520, the spark lands after about 0.42 and arrives at a speed of about
    // 219.
    const float th = (std::sqrt(std::max(vy * vy + 2 * gravity * (floor - y0), 0.0f)) - vy) / gravity;
    const float vh = vy + gravity * th;
    const float r = t - th;
    x = x0 + vx * th + 0.55f * vx * r;
    // The spark leaves the floor with 0.3 of its landing speed and 0.55 of its sideways speed. The
    // minimum holds it on the floor after this one bounce, where it slides on.
    y = std::min(floor - 0.3f * vh * r + gravity * r * r / 2, floor);
}

void drawSparkStreak(Canvas& c, std::uint8_t ink, float x0, float y0, float vx, float vy, float gravity, float floor,
                     float age, float width, float strength) {
    // The negated tests also turn away NaN, which a plain age < 0 would let through.
    if (!(age >= 0) || !(strength >= 0.01f)) return;
    const float m = std::min(strength, 1.0f);
    // The streak joins the positions at three moments, faintest at the oldest. Clamping at 0 keeps
    // a young spark's tail from reaching back behind its starting point.
    const float times[3] = {std::max(age - 0.04f, 0.0f), std::max(age - 0.02f, 0.0f), age};
    const float weights[3] = {0, 0.5f * m, m};
    float x[3], y[3];
    for (int i = 0; i < 3; ++i) sparkAt(x0, y0, vx, vy, gravity, floor, times[i], x[i], y[i]);
    batch(c, width);
    for (int i = 0; i < 2; ++i) c.segment(x[i], y[i], x[i + 1], y[i + 1], weights[i], weights[i + 1]);
    c.flush(ink, 1);
}

// The same n gives the same value in every frame, so a spark keeps its path without any stored
// state. Both 0 and 1 can occur.
float sparkHash(std::uint32_t n) { return static_cast<float>(lowbias32(n) & 0xffffu) / 65535.0f; }

void drawWorkpiece(Canvas& c, const LineFrame& f, const ForgeLayout& l, const ForgeStrike& s, float presence) {
    const ForgeValues v = forgeValues(f);
    const float P = unit(presence);
    const float heat = std::pow(1 - v.metal, 1.3f);
    float outline[256];
    workpieceOutline(l, s, outline, 0, 0);
    // Above a metal of about 0.95 the bar counts as cold and gets only its body and outline, with
    // no glow, core or wisps.
    if (!(heat > 0.02f)) {
        c.fill(outline, 128, 7, 1);
        c.fill(outline, 128, 6, 0.14f);
        c.stroke(outline, 128, 6, true, 1.75f, 0.95f, 0, 0, 0);
        return;
    }
    // This wide glow comes before the fill, which covers the part of it inside the bar and leaves
    // a halo around the edge.
    c.stroke(outline, 128, 1, true, 5, 0.3f * heat, 0, 0, 0);
    c.fill(outline, 128, 7, 1);
    c.fill(outline, 128, 6, 0.14f);
    // The hot core glows along the middle of the bar even without sound.
    const float core = (0.25f * P + 0.75f) * heat;
    if (core > 0.002f) {
        float points[128];
        for (int i = 0; i < 64; ++i) {
            const float x = (s.barLeft + 3) + (i / 63.0f) * ((s.barRight - 3) - (s.barLeft + 3));
            points[2 * i] = x;
            points[2 * i + 1] = (workpieceTop(l, s, x) + workpieceBottom(l, s, x)) / 2;
        }
        c.stroke(points, 64, 1, false, std::max(s.thickness - 4.5f, 1.0f), core, 0, 0, 0);
    }
    c.stroke(outline, 128, 6, true, 1.75f, 0.95f, 0, 0, 0);
    for (int i = 0; i < 3; ++i) {
        const float x0 = l.faceRight - 10 + 17 * i;
        const float height = i == 1 ? 22.0f : 18.0f;
        const float base = workpieceTop(l, s, x0) - 3;
        float x[12], y[12];
        for (int j = 0; j < 12; ++j) {
            const float k = j / 11.0f;
            // The factor k holds the foot of each wisp still while its tip sways by up to 2.4. The
            // term 0.37 * i keeps the three from moving in step.
            x[j] = x0 + 2.4f * std::sin(2 * kPi * (0.7f * v.air + 0.37f * i + 1.2f * k)) * k;
            y[j] = base - height * k;
        }
        batch(c, 1.25f);
        for (int j = 0; j < 11; ++j)
            c.segment(x[j], y[j], x[j + 1], y[j + 1], unit(0.8f * heat * (1 - j / 11.0f)),
                      unit(0.8f * heat * (1 - (j + 1) / 11.0f)));
        c.flush(1, 1);
    }
}

void drawForgeStrike(Canvas& c, const LineFrame& f, const ForgeLayout& l, const ForgeStrike& s, float strikeX) {
    const ForgeValues v = forgeValues(f);
    // The longest layer, the sparks, ends by 0.54, so the limit of 1.2 cuts nothing short.
    if (!(v.blowVelocity >= 0.01f) || !(v.blow < 1.2f)) return;
    const float X = within(strikeX, 0, 480, 250);
    const float vel = v.blowVelocity, S = v.strike, T = v.blow;
    const float yt = workpieceTop(l, s, X), y0 = yt - 1;
    const float h = 10.5f - 5 * S;  // the head's half width at rest
    if (T < 0.07f) {
        const float flash = 1 - T / 0.07f;
        if (flash > 0.002f) pen::dot(c, X, yt - 0.5f, (0.4f * vel + 0.6f) * (2.5f * S + 1.5f), 5, flash);
    }
    if (S < 0.98f) {
        // The soft mallet sends two shock rings along the work.
        const float C = vel * (1 - S);
        // Each ring runs on its own clock t. The second call passes T - 0.06, which is negative at
        // first, so that ring waits for its start. The 25 points in steps of 7.5 degrees make the
        // upper half of an ellipse.
        const auto ring = [&](float t, float strength) {
            if (!(t >= 0 && t < 0.32f) || !(strength > 0.002f)) return;
            const float rx = h + 5 + 80 * t, ry = 2.5f + 11 * t;
            float points[50];
            for (int k = 0; k <= 24; ++k) {
                const float a = 7.5f * k * kPi / 180;
                points[2 * k] = X - rx * std::cos(a);
                points[2 * k + 1] = y0 - ry * std::sin(a);
            }
            c.stroke(points, 25, 3, false, 1.5f, strength, 0, 0, 0);
        };
        ring(T, C * (1 - T / 0.32f));
        ring(T - 0.06f, 0.6f * C * (1 - (T - 0.06f) / 0.32f));
    }
    if (S > 0.02f && T < 0.13f) {
        const float burst = std::pow(S, 0.6f) * (1 - (T / 0.13f) * (T / 0.13f));
        if (burst > 0.002f) {
            const int n = static_cast<int>(8 * S) + 6;
            batch(c, 1.5f);
            for (int i = 0; i < n; ++i) {
                // The half steps spread n rays evenly over the half circle above the work, with
                // none lying flat on it. A strike of 0.5 gives 10 rays, and every second one is
                // shorter.
                const float a = kPi + (i + 0.5f) * kPi / n;
                const float r0 = 50 * T + h + 1.5f;
                const float r1 = r0 + (1 - T / 0.13f) * vel * (18 * S + 4) * (i % 2 ? 0.55f : 1.0f) *
                                          (0.6f * std::fabs(std::cos(a)) + 0.7f);
                c.segment(X + r0 * std::cos(a), y0 + 0.8f * r0 * std::sin(a), X + r1 * std::cos(a),
                          y0 + 0.8f * r1 * std::sin(a), 1, 1);
            }
            c.flush(3, std::min(burst, 1.0f));
        }
    }
    // Full velocity gives 18 sparks at strike 1 and 7 at 0.5, since 18 * 0.406 + 0.5 is cut to 7.
    const int sparks = static_cast<int>(vel * 18 * std::pow(S, 1.3f) + 0.5f);
    for (int i = 0; i < sparks; ++i) {
        // The count of strikes keeps one strike's sparks fixed and changes them from strike to strike.
        const std::uint32_t m = 8u * i + 512u * f.blows;
        const float life = sparkHash(m + 3) * 0.3f + 0.24f;
        if (!(T < life)) continue;
        const float side = i % 2 ? 1.0f : -1.0f;
        const float w = sparkHash(m + 1);
        const float A = 1.05f * w + 0.2f;
        // A is the lean from straight up, 0.2 to 1.25 radians. A harder strike moves it towards
        // 0.95 to 1.3, which gives a flatter spray, and side mirrors it to left or right.
        const float angle = side * (A + S * ((0.35f * w + 0.95f) - A)) - kPi / 2;
        const float speed = (0.5f * vel + 0.5f) * (sparkHash(m + 2) * 180 + 120);
        drawSparkStreak(c, 3, X + 2 * side, y0, speed * std::cos(angle), speed * std::sin(angle), 520, l.floorY, T,
                        sparkHash(m + 4) * 0.6f + 1, std::pow(1 - T / life, 1.1f));
    }
}

void drawMachine(Canvas& c, const LineFrame& f) {
    const ForgeLayout l;
    const ForgeValues v = forgeValues(f);
    pen::line(c, l.railLeft, l.railY, l.railRight, l.railY, 6, 1.25f, 0.8f);
    const float P = forgePresence(f);
    const float X = forgeStrikeX(v.hammer);
    // The strike is worked out once and handed to the painters, so they agree on the dent and the
    // bar's edges. The calls below run from back to front, and a later one covers what it
    // overlaps.
    const ForgeStrike s = forgeStrike(f, X);
    drawForgeRings(c, f, l, P);
    drawAnvil(c, l, X, P);
    if (v.stereo >= 0.01f) {
        // STEREO shows a second plate behind the workpiece.
        ForgeStrike plate = s;
        plate.barLeft -= 3 * v.stereo;
        plate.barRight += 7 * v.stereo;
        float outline[256];
        workpieceOutline(l, plate, outline, 0, -4.5f * v.stereo);
        // The plate reaches full strength at stereo 0.3, while its offset and extra length keep
        // growing up to 1.
        const float g = smooth(std::min(v.stereo / 0.3f, 1.0f));
        c.fill(outline, 128, 7, 1);
        c.fill(outline, 128, 4, 0.18f * g);
        c.stroke(outline, 128, 4, true, 1.5f, g, 0, 0, 0);
    }
    drawWorkpiece(c, f, l, s, P);
    drawGrinder(c, f, l, s, P);
    drawHammer(c, f, l, s, X);
    drawForgeStrike(c, f, l, s, X);
}

}  // namespace kelvo::display::visuals::line
