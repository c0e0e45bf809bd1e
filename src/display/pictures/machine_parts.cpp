// The MACHINE forge's anvil with its sound rings, the grinding wheel and the power hammer.
#include <algorithm>
#include <cmath>

#include "display/core/canvas.h"
#include "display/pages/page_toolkit.h"
#include "display/pictures/machine_picture.h"
#include "display/pictures/picture_math.h"
#include "display/pictures/picture_pen.h"

namespace kelvo::display::visuals::line {
namespace {

// Subtracting the floor makes negative values wrap upwards too: -0.25 gives 0.75.
float frac(float v) { return v - std::floor(v); }

// Starts a new run of segments at one width. The caller adds its segments and then flushes them
// with a single ink.
void batch(Canvas& c, float w) {
    c.count = 0;
    pen::width(c, w);
}

// How fast the pitch moves the rings and the wheel: low notes at a floor, high ones capped.
float pitchFactor(float hammer) {
    // The ratio doubles every 24 notes: note 60 gives 1 and note 84 gives 1.41 after the root. The
    // floor is the root of 0.45, so the two branches meet without a jump, and the cap holds the
    // result at about 1.48.
    const float g = std::exp2((hammer - 60) / 24);
    return g < 0.45f ? 0.67082036f : std::sqrt(std::min(g, 2.2f));
}

// Runs from the horn tip (0) to the left side of the waist (1).
float hornReach(const ForgeLayout& l, float x) { return unit((x - l.hornTip) / (l.waistLeft - l.hornTip)); }

// Where the heel curve stands at xr; its x falls along the curve.
float heelY(float xr) {
    const auto at = [](float t, float a, float b, float c, float d) {
        const float u = 1 - t;
        return u * u * u * a + 3 * u * u * t * b + 3 * u * t * t * c + t * t * t * d;
    };
    // Bisection for the curve parameter at this x. Since x falls as the parameter grows, a
    // midpoint still to the right of xr moves the lower bound up.
    float lo = 0, hi = 1;
    for (int i = 0; i < 18; ++i) {
        const float mid = (lo + hi) / 2;
        if (at(mid, 262, 248, 230, 228) > xr) lo = mid;
        else hi = mid;
    }
    // The numbers are the heel curve of drawAnvil() worked out for faceRight 262, waistRight 228
    // and faceY 112. If the layout moves, they have to follow or the rings end at the wrong
    // height.
    return at((lo + hi) / 2, 120, 121, 126, 136);
}

// Appends a flattened cubic, leaving out its first point when it repeats the last one written.
int appendBezier(const Canvas& c, float* out, int n, int limit, bool skipFirst, float x0, float y0, float x1, float y1,
                 float x2, float y2, float x3, float y3) {
    // Room for 12 points, so limit must not be larger; the calls below pass 10 or 8.
    float curve[2 * 12];
    const int m = bezier(c, curve, limit, x0, y0, x1, y1, x2, y2, x3, y3);
    for (int i = skipFirst ? 1 : 0; i < m; ++i) {
        out[2 * n] = curve[2 * i];
        out[2 * n + 1] = curve[2 * i + 1];
        ++n;
    }
    return n;
}

}  // namespace

float anvilTop(const ForgeLayout& l, float x) {
    if (x >= l.faceLeft) return l.faceY;
    if (x >= l.hornStep) return l.faceY + 2.5f;
    // The horn's upper edge lies 3.5 below the face at its tip and climbs to 2.5 at the step.
    // Dividing by the reach at the step is what makes it meet the ledge there.
    return l.faceY + 3.5f - hornReach(l, x) / hornReach(l, l.hornStep);
}

// The power keeps the horn slim near the tip: the underside is 5.5 below the face at the tip,
// about 12 halfway along and 25.5 at the waist.
float anvilUnder(const ForgeLayout& l, float x) { return l.faceY + 5.5f + 20 * std::pow(hornReach(l, x), 1.6f); }

void drawForgeRings(Canvas& c, const LineFrame& f, const ForgeLayout& l, float presence) {
    const ForgeValues v = forgeValues(f);
    const float P = unit(presence);
    const float p = v.hammer - 60;
    // Note 60 gives 9 and note 84 gives 4.5, the lower bound; note 36 would give 18 and is held at
    // 15.
    const float spacing = std::clamp(9 * std::exp2(-p / 24), 4.5f, 15.0f);  // lower notes spread wider
    const float limit = 1 + 4 * v.metal;                                    // harder metal rings longer
    const float x = P * (0.7f * v.metal + 0.3f);
    // A shared offset below one ring spacing. When it wraps, each ring takes the place its outer
    // neighbour just left, so the rings seem to travel outwards without end.
    const float t0 = std::min(3 * x, 1.0f) * frac(v.air * 1.1f * pitchFactor(v.hammer));
    const float mix = smooth(v.stereo / 0.45f);
    const float cy = l.faceY + 32;
    for (int side = 0; side < 2; ++side) {
        const float cx = side == 0 ? l.waistLeft - 2 : l.waistRight + 2;
        for (int i = 0; i < 6; ++i) {
            const float a = t0 + i;
            if (a > limit) break;
            // The innermost ring fades in over the first half of its step, which hides the moment
            // it appears.
            const float fade = i == 0 ? std::min(2 * a, 1.0f) : 1.0f;
            // The last factor fades a ring out over the final step before the limit, so it's
            // already gone when the loop breaks.
            const float b = fade * (0.5f + 0.5f * x * (1 - a / (limit + 1))) * unit(limit - a);
            if (b < 0.01f) continue;
            const float R = spacing * a + 9;
            float top;
            if (side == 0) {
                // The height of metal above the ring is taken at its outermost point. On the right
                // that may lie under the face, beside the waist or along the heel curve.
                top = anvilUnder(l, cx - R);
            } else {
                const float xr = cx + R;
                top = xr >= l.faceRight ? l.faceY + 2 : (xr <= l.waistRight ? l.faceY + 24 : heelY(xr));
            }
            // The ring stops 2 pixels short of the anvil above and of the floor below.
            const float up = std::asin(std::clamp((cy - top - 2) / std::max(R, 1.0f), -1.0f, 1.0f));
            const float down = std::asin(std::clamp((l.floorY - 2 - cy) / std::max(R, 1.0f), -1.0f, 1.0f));
            float a0, a1;
            if (side == 0) {
                // Screen y grows downwards, so positive angles on the right side point down. The
                // left side is measured around pi, where the signs swap. Both sides open at most
                // 0.28 upwards and 0.48 downwards.
                a0 = std::max(kPi - down, kPi - 0.48f);
                a1 = std::min(kPi + up, kPi + 0.28f);
            } else {
                a0 = std::max(-up, -0.28f);
                a1 = std::min(down, 0.48f);
            }
            // When anvil and floor leave no room the arc's ends cross, and the ring is skipped.
            if (!std::isfinite(R) || !std::isfinite(a0) || !std::isfinite(a1) || !(a1 > a0)) continue;
            // With more stereo the right-hand rings cross-fade from ink 1 to ink 4: the two
            // strengths add up to b, and the change is complete at a stereo value of 0.45.
            if (side == 1 && mix > 0) {
                pen::arc(c, cx, cy, R, a0, a1, 1, 1.5f, (1 - mix) * b);
                pen::arc(c, cx, cy, R, a0, a1, 4, 1.5f, mix * b);
            } else {
                pen::arc(c, cx, cy, R, a0, a1, 1, 1.5f, b);
            }
        }
    }
}

void drawAnvil(Canvas& c, const ForgeLayout& l, float strikeX, float presence) {
    const float X = within(strikeX, 0, 480, 250);
    const float P = unit(presence);
    pen::line(c, 56, l.floorY, 444, l.floorY, 0, 1, 1);
    // The outline is one closed loop: along the top from the horn tip, down the heel and waist to
    // the right foot, over the arch at the base, up the left side and back under the horn. With
    // the limits passed below it needs at most 88 of the 128 points.
    float body[2 * 128];
    int n = 0;
    const auto put = [&](float x, float y) {
        body[2 * n] = x;
        body[2 * n + 1] = y;
        ++n;
    };
    for (int k = 0; k <= 14; ++k) {
        const float x = l.hornTip + (k / 14.0f) * (l.hornStep - l.hornTip);
        put(x, anvilTop(l, x));
    }
    put(l.faceLeft, l.faceY + 2.5f);
    put(l.faceLeft, l.faceY);
    put(l.faceRight, l.faceY);
    put(l.faceRight, l.faceY + 8);
    n = appendBezier(c, body, n, 10, true, l.faceRight, l.faceY + 8, l.faceRight - 14, l.faceY + 9, l.waistRight + 2,
                     l.faceY + 14, l.waistRight, l.faceY + 24);
    // The first point is kept here because the waist runs straight for 6 pixels between the two
    // curves. Dropping it would turn that upright edge into a slant.
    n = appendBezier(c, body, n, 10, false, l.waistRight, l.faceY + 30, l.waistRight + 2, l.faceY + 40,
                     l.footRight - 10, l.footY - 2, l.footRight, l.footY);
    put(220, l.footY);
    n = appendBezier(c, body, n, 8, true, 220, l.footY, 217, l.footY - 6, 199, l.footY - 6, 196, l.footY);
    put(l.footLeft, l.footY);
    n = appendBezier(c, body, n, 10, true, l.footLeft, l.footY, l.footLeft + 10, l.footY - 2, l.waistLeft - 2,
                     l.faceY + 40, l.waistLeft, l.faceY + 30);
    for (int k = 0; k < 28; ++k) {
        const float x = l.waistLeft - (k / 28.0f) * (l.waistLeft - l.hornTip);
        put(x, anvilUnder(l, x));
    }
    put(l.hornTip, anvilUnder(l, l.hornTip));
    const float tipY = l.faceY + 4.5f;
    // Three points on a circle of radius 1.4 round off the tip; 0.98995 is 1.4 times the cosine of
    // 45 degrees.
    put(l.hornTip - 0.98995f, tipY + 0.98995f);
    put(l.hornTip - 1.4f, tipY);
    put(l.hornTip - 0.98995f, tipY - 0.98995f);
    // The opaque fill comes first and covers what was drawn behind the anvil; the tint and the
    // edge go on top of it.
    c.fill(body, n, 7, 1);
    c.fill(body, n, 6, 0.16f);
    c.stroke(body, n, 6, true, 1.75f, 0.9f, 0, 0, 0);
    pen::line(c, l.faceLeft + 1, l.faceY + 6.5f, l.faceRight - 1, l.faceY + 6.5f, 0, 1, 1);
    for (int pitch = 24; pitch <= 96; pitch += 12) {
        // One mark per 12 notes, from 24 at the right end to 96 at the left, with 60 in the
        // middle.
        const float x = l.scaleRight + (l.scaleLeft - l.scaleRight) * (pitch - 24) / 72.0f;
        const float y0 = anvilTop(l, x) + 1.6f;
        // The mark is cut to the thickness of the metal at that spot and left out where 0.8 or
        // less would remain, as can happen near the thin horn tip.
        const float length = std::min(anvilUnder(l, x) - y0 - 1.5f, 4.5f);
        if (length > 0.8f) pen::line(c, x, y0, x, y0 + length, 0, 1, 1);
    }
    const float y0 = anvilTop(l, X) + 1.5f;
    const float y1 = y0 + std::min(anvilUnder(l, X) - y0 - 1, 6.5f);
    pen::line(c, X, y0, X, y1, 6, 1.25f, 0.6f);
    if (P > 0.01f) {
        const float g = std::min(1.6f * P, 1.0f);
        if (g > 0.002f) {
            pen::line(c, X, y0, X, y1, 5, 1.75f, g);
            pen::dot(c, X, y1 + 0.5f, 1.3f, 5, g);
        }
    }
}

void drawGrinder(Canvas& c, const LineFrame& f, const ForgeLayout& l, const ForgeStrike& s, float presence) {
    const ForgeValues v = forgeValues(f);
    const float P = unit(presence);
    const float R = l.wheelRadius;
    const float pressed = unit(v.press);
    float flash = 0;
    for (int j = 0; j < 16; ++j) {
        const float age = within(f.burstAge[j], 0, 9, 9);
        // The strongest fresh burst counts, not the sum. Its flash falls to about 37 percent by
        // age 0.025 and is ignored from 0.06 on.
        if (age < 0.06f) flash = std::max(flash, unit(f.burstLevel[j]) * std::exp(-age / 0.025f));
    }
    // The wheel jolts on a fresh burst or while it screeches.
    const float kick = pressed * std::max(flash, 0.6f * v.screech * std::fabs(std::sin(2 * kPi * 7 * v.grind)));
    const float tipX = s.barRight - 1, tipY = workpieceTop(l, s, s.barRight - 1) + 1.5f;
    // Distance of the wheel's centre from the bar end. Without pressure and scrape the rim hangs 9
    // clear. At full pressure it touches, and a full scrape pushes it 2.5 in; a kick throws it
    // back by up to 1.2.
    const float d = R - ((9 - 3.5f * v.scrape) * v.press - (9 - 6 * v.scrape) - 1.2f * kick);
    const float cx = tipX + 0.53f * d, cy = tipY - 0.85f * d;
    // Steps back from the centre along the same direction by a full radius, so this is the rim
    // point facing the work. The glow and the sparks start here.
    const float contactX = cx - 0.53f * R, contactY = cy + 0.85f * R;
    const float speed = (2 * v.screech + 1) * (3 * v.scrape * v.scrape + 0.5f) * P * pressed * pitchFactor(v.hammer);
    // Speed sets just the blur, which begins at 5 and is complete at 11; the angle of the teeth
    // comes from the grind phase.
    const float blur = smooth((speed - 5) / 6);

    pen::line(c, l.wheelPivotX - 5, l.railY - 2.5f, l.wheelPivotX + 5, l.railY - 2.5f, 0, 1.5f, 1);
    pen::circle(c, l.wheelPivotX, l.wheelPivotY, 2.3f, 6, 1.25f, 1);
    pen::line(c, l.wheelPivotX, l.wheelPivotY, cx, cy, 6, 2, 0.85f);
    pen::arc(c, cx, cy, R + 3.5f, -2.98451304f, -2.98451304f + 3.36150408f, 0, 2, 1);
    float wheel[2 * 56];
    for (int k = 0; k < 56; ++k) {
        const float a = 2 * kPi * k / 56;
        wheel[2 * k] = cx + R * std::cos(a);
        wheel[2 * k + 1] = cy + R * std::sin(a);
    }
    c.fill(wheel, 56, 7, 1);
    c.fill(wheel, 56, 2, 0.12f);
    c.stroke(wheel, 56, 2, true, 2.25f, 1, 0, 0, 0);
    // The teeth fade out as the smooth ring below fades in, since single teeth can't be followed
    // at high speed.
    const float teeth = (1 - blur) * 0.85f;
    if (blur < 0.99f && teeth > 0.002f) {
        for (int k = 0; k < 32; ++k) {
            // One unit of grind is a full turn. The minus sign makes the wheel run anticlockwise
            // on screen.
            const float a = 2 * kPi * k / 32 - 2 * kPi * v.grind;
            pen::line(c, cx + (R - 6) * std::cos(a), cy + (R - 6) * std::sin(a), cx + (R - 3) * std::cos(a),
                      cy + (R - 3) * std::sin(a), 2, 1, teeth);
        }
    }
    if (blur > 0.01f) pen::circle(c, cx, cy, R - 4.5f, 2, 3, 0.45f * blur);
    pen::circle(c, cx, cy, 0.42f * R, 6, 1, 0.6f);
    pen::dot(c, cx, cy, 3.2f, 6, 1);
    pen::dot(c, cx, cy, 1.2f, 7, 1);
    if (v.scrape > 0.02f) {
        const float m = 1.65f * v.scrape + 0.25f;
        // The arrow is centred over the top of the wheel and grows from 0.25 to 1.9 radians with
        // the scrape. Its head sits at the start angle, which is the end the wheel turns towards.
        const float a = -m / 2 - kPi / 2;
        pen::arc(c, cx, cy, R + 9, a, a + m, 2, 1.5f, 0.9f);
        const float qx = cx + (R + 9) * std::cos(a), qy = cy + (R + 9) * std::sin(a);
        // The first pair points along the rim, back from the arrow's tip, and the second outwards
        // from the centre. Both barbs go 3.5 back and 2.5 to either side.
        const float nx = -std::sin(a), ny = std::cos(a), tx = std::cos(a), ty = std::sin(a);
        batch(c, 1.5f);
        c.segment(qx + 3.5f * nx + 2.5f * tx, qy + 3.5f * ny + 2.5f * ty, qx, qy, 1, 1);
        c.segment(qx, qy, qx + 3.5f * nx - 2.5f * tx, qy + 3.5f * ny - 2.5f * ty, 1, 1);
        c.flush(2, 0.9f);
    }
    const float glow = P * smooth((pressed - 0.5f) * 2);
    if (glow > 0.01f) {
        const float w = std::min(1.5f * glow, 1.0f);
        if (w > 0.002f) pen::dot(c, contactX, contactY, 1.8f * glow + 1.4f + 1.4f * kick, 5, w);
        pen::circle(c, contactX, contactY, 2.5f * glow + 3.5f + 2 * kick, 5, 1, 0.35f * glow);
    }
    const float aim = std::atan2(0.53f, 0.85f);  // down and to the right, along the rim
    const float spread = 0.55f + 0.35f * v.stereo;
    for (int j = 0; j < 16; ++j) {
        const float level = unit(f.burstLevel[j]);
        const float A = within(f.burstAge[j], 0, 9, 9);
        if (level < 0.01f || !(A < 0.6f)) continue;
        // Three sparks at the lowest levels and up to seven at level 1; a level of 0.5 gives five.
        const int count = static_cast<int>(4 * level + 0.5f) + 3;
        for (int k = 0; k < count; ++k) {
            // Each spark has 8 hash inputs and each burst 64, so with up to seven sparks the
            // numbers don't overlap. The same seed gives the same flight in every frame, and the
            // sparks need no stored state.
            const std::uint32_t n = 8u * k + 64u * f.burstSeed[j];
            const float life = (0.4f * level + 0.6f) * (0.32f * sparkHash(n + 3) + 0.15f);
            if (!(A < life)) continue;
            const float z = std::pow(1 - A / life, 1.1f);
            const float phi = aim + spread * (sparkHash(n + 1) - 0.5f);
            const float sp = (0.45f * level + 0.65f) * (130 * sparkHash(n + 2) + 140) * (0.25f * v.screech + 1);
            const float vx = sp * std::cos(phi), vy = sp * std::sin(phi);
            drawSparkStreak(c, 5, contactX, contactY, vx, vy, 380, l.floorY, A, 0.8f * level * sparkHash(n + 4) + 1.1f,
                            (0.4f * level + 0.8f) * z);
            float x, y;
            // Must get the same start, speed, fall and age as the streak above, so that the dot
            // and the split sit on the same path.
            sparkAt(contactX, contactY, vx, vy, 380, l.floorY, A, x, y);
            if (sparkHash(n + 6) > 0.5f && z > 0.002f) pen::dot(c, x, y, 0.7f, 5, z);
            if (sparkHash(n + 5) > 0.72f && A > 0.55f * life && 0.8f * z > 0.002f) {
                // In the last 45 percent of its life a chosen spark splits in three, and the
                // prongs grow from 1.5 to 4.
                const float length = (A / life - 0.55f) * 2.5f / 0.45f + 1.5f;
                for (float a : {phi - 0.9f, phi, phi + 0.9f})
                    pen::line(c, x, y, x + length * std::cos(a), y + length * std::sin(a), 5, 1, 0.8f * z);
            }
        }
    }
    const float screech = pressed * v.screech;
    if (screech > 0.02f) {
        for (int j = 0; j < 3; ++j) {
            const float th = 0.42f * j - 2.75f;
            const float strength = screech * (0.4f * std::fabs(std::sin(2 * kPi * 5 * v.grind + j)) + 0.6f);
            if (!(strength > 0.002f)) continue;
            float x[6], y[6];
            // Six points going outwards from the rim, swung to alternate sides, make a zigzag;
            // three of these stand above the wheel's upper left.
            for (int k = 0; k < 6; ++k) {
                const float rho = R + 4 + 2.2f * k;
                const float side = k % 2 ? -1.5f : 1.5f;
                x[k] = cx + rho * std::cos(th) + side * std::sin(th);
                y[k] = cy + rho * std::sin(th) - side * std::cos(th);
            }
            batch(c, 1.25f);
            for (int k = 0; k < 5; ++k) c.segment(x[k], y[k], x[k + 1], y[k + 1], 1, 1);
            c.flush(5, std::min(strength, 1.0f));
        }
    }
}

void drawHammerHead(Canvas& c, const LineFrame& f, float x, float y, float angle, float squash) {
    const float S = unit(f.macros[2]);
    // The limit of 0.45 also keeps 1 - q well above zero for the division below.
    const float q = within(squash, 0, 0.45f, 0);
    const float N = std::isfinite(angle) ? angle : 0.8f;
    // The head flattens and widens by the same factor, so height times width stays the same. With
    // S = 0 and a squash of 0.2, 11 by 10.5 becomes 8.8 by 13.125.
    const float H = 11 * (1 - q), U = (10.5f - 5 * S) / (1 - q);
    const float dome = 3.8f - 3.5f * S, corner = 3.2f - 2.6f * S, narrow = 1 - 0.3f * S, neck = 3.2f * S;
    const float cn = std::cos(N), sn = std::sin(N);
    const auto map = [&](float a, float b, float& px, float& py) {
        // The first coordinate runs along the arm and the second across it, pointing down at angle
        // 0. The minus sign lets a positive angle raise the head although screen y grows
        // downwards.
        px = x + a * cn + b * sn;
        py = y - a * sn + b * cn;
    };
    const auto face = [&](float sigma) {
        const float s2 = sigma * sigma;
        // The face bulges by dome in the middle and loses corner at the edges. The sixth power
        // keeps that loss close to the edges, so the middle stays smooth.
        return H + dome * (1 - s2) - corner * s2 * s2 * s2;
    };
    static constexpr float kNeck[12] = {0, 0.4f, 0.8f, 1, 1, 1, 1, 1, 1, 0.8f, 0.4f, 0};
    float outline[48];
    for (int k = 0; k < 12; ++k) {
        const float sigma = (2 * k - 11) / 11.0f;
        map(sigma * U, face(sigma), outline[2 * k], outline[2 * k + 1]);
    }
    // The upper side is written from right to left so that the 24 points form one loop. The neck
    // table is zero at both ends, so the raised middle blends back into the corners.
    for (int k = 0; k < 12; ++k) {
        const float sigma = (11 - 2 * k) / 11.0f;
        map(sigma * U * narrow, -face(sigma) - neck * kNeck[k], outline[24 + 2 * k], outline[25 + 2 * k]);
    }
    c.fill(outline, 24, 7, 1);
    c.fill(outline, 24, 3, 0.5f - 0.34f * S);
    c.stroke(outline, 24, 3, true, 2, 1, 0, 0, 0);
    if (S < 0.98f && 1 - S > 0.002f) {
        for (float b : {-4.0f, 4.0f}) {
            float x0, y0, x1, y1;
            map(1.2f - U, b, x0, y0);
            map(U - 1.2f, b, x1, y1);
            pen::line(c, x0, y0, x1, y1, 7, 1.25f, 1 - S);
        }
    }
    if (S > 0.02f) {
        float x0, y0, x1, y1;
        // A hard head gets a bright line along its striking face, while the two stripes above fade
        // out by the same amount.
        map(U - 1, H - 0.4f, x0, y0);
        map(1 - U, H - 0.4f, x1, y1);
        pen::line(c, x0, y0, x1, y1, 3, 2.25f, S);
    }
}

void drawHammer(Canvas& c, const LineFrame& f, const ForgeLayout& l, const ForgeStrike& s, float strikeX) {
    const ForgeValues v = forgeValues(f);
    const float X = within(strikeX, 0, 480, 250);
    // The arm angle at which the head just rests on the work at X, found from the height
    // difference over the arm length. The clamp keeps the arcsine defined.
    const float alpha =
        std::asin(std::clamp((l.pivotY + l.headDrop - workpieceTop(l, s, X)) / l.armLength, -0.6f, 0.6f));
    const bool struck = v.blow < 1.2f && v.blowVelocity > 0.01f;
    // The slow return waits until 0.12 after the blow and is finished at 0.75.
    const float lift = smooth((v.blow - 0.12f) / 0.63f);
    // Starts at 0 on impact, swings past 1 and settles there, so a steel head overshoots its rest
    // angle before it comes to a stop.
    const float bounce = 1 - std::exp(-7 * v.blow) * std::cos(10 * v.blow);
    const float k = std::pow(v.metal, 0.8f);
    // Soft metal holds the head on the work, then raises it; steel springs it back with a bounce.
    const float N =
        struck && std::isfinite(alpha) ? alpha + (l.restAngle - alpha) * (lift + k * (bounce - lift)) : l.restAngle;
    // The carriage stands one arm length to the left of the pitch position, because the head hangs
    // at the far end of the arm. Higher notes lie further left.
    const float carriage = l.scaleRight +
                           (l.scaleLeft - l.scaleRight) * unit((v.trolley - l.scaleLow) / (l.scaleHigh - l.scaleLow)) -
                           l.armLength;
    // The pivot is set back from X by the arm's horizontal reach at contact, so the head meets the
    // work exactly at X. The carriage may be elsewhere, and a slanted link joins the two.
    const float pivotX = X - l.armLength * (std::isfinite(alpha) ? std::cos(alpha) : 1.0f);
    const float headX = pivotX + l.armLength * std::cos(N), headY = l.pivotY - l.armLength * std::sin(N);
    // A full blow on soft metal with the softest head squashes by 1.4 * 0.3 = 0.42; with both at
    // their hardest it is 0.08. Most of it is gone by 0.2 after the blow.
    const float squash = struck ? std::min((1 + 0.4f * (1 - v.metal)) * v.blowVelocity * std::exp(-v.blow / 0.06f) *
                                               (0.3f - 0.22f * v.strike),
                                           0.45f)
                                : 0.0f;

    const float box[8] = {carriage - 8, l.trolleyTop,        carriage + 8, l.trolleyTop,
                          carriage + 8, l.trolleyTop + 4.5f, carriage - 8, l.trolleyTop + 4.5f};
    c.fill(box, 4, 7, 1);
    c.stroke(box, 4, 6, true, 1.25f, 1, 0, 0, 0);
    for (float wx : {carriage - 5, carriage + 5}) {
        const float wy = l.railY + 2.2f;
        pen::circle(c, wx, wy, 2.2f, 0, 1.25f, 1);
        // The angle is the distance over the wheel's radius of 2.2, which makes the wheel roll
        // without slipping.
        const float beta = carriage / 2.2f;  // the wheel rolls as the carriage moves
        pen::line(c, wx - 2 * std::cos(beta), wy - 2 * std::sin(beta), wx + 2 * std::cos(beta), wy + 2 * std::sin(beta),
                  6, 1, 0.8f);
    }
    pen::line(c, carriage, l.trolleyTop + 4.5f, pivotX, l.pivotY, 6, 1.5f, 0.9f);
    pen::circle(c, pivotX, l.pivotY, 2.3f, 6, 1.25f, 1);
    if (struck && v.blow < 0.08f) {
        const float q = 0.6f * v.blowVelocity * (1 - v.blow / 0.08f);
        // The swing trail runs from a little above the rest angle down to just behind the head, on
        // three radii across the head's width.
        const float from = l.restAngle + 0.25f, to = N + 0.12f;
        for (float rho : {l.armLength - 6, l.armLength, l.armLength + 6}) {
            float x[10], y[10];
            for (int i = 0; i < 10; ++i) {
                const float th = from + (to - from) * i / 9.0f;
                x[i] = pivotX + rho * std::cos(th);
                y[i] = l.pivotY - rho * std::sin(th);
            }
            batch(c, 1.25f);
            for (int i = 0; i < 9; ++i)
                c.segment(x[i], y[i], x[i + 1], y[i + 1], unit(i * q / 9), unit((i + 1) * q / 9));
            c.flush(6, 1);
        }
    }
    pen::line(c, pivotX + 2.3f * std::cos(N), l.pivotY - 2.3f * std::sin(N), headX, headY, 6, 2.5f, 1);
    // Drawn last, so the head's opaque fill covers the end of the arm.
    drawHammerHead(c, f, headX, headY, N, squash);
}

}  // namespace kelvo::display::visuals::line
