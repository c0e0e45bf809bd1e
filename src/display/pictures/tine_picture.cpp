// The TINE bells: the rail, the bell profile and pose, and the body, striker and wave passes.
#include "display/pictures/tine_picture.h"

#include <algorithm>
#include <cmath>

#include "display/core/canvas.h"
#include "display/motion/tine_bells.h"
#include "display/pictures/picture_math.h"
#include "display/pictures/picture_pen.h"

namespace kelvo::display::visuals::line {
namespace {

// Draws a row of hanging bells, each with a striker and sound waves, from the bells and macros of
// one LineFrame. Every pass works out the bell's pose afresh with bellPose, so the passes share no
// state and still agree on swing and wobble. bellProfile gives the resting outline in units of
// body height, and bellPoint carries a point of it to the screen. drawTine sets the order of the
// passes, and what is drawn later lies over what came before.
int shownBells(const LineFrame& f) { return std::clamp(f.bellCount, 0, 5); }

// The body outline: the right half from the crown down, then the left half back up (92 floats).
void bodyOutline(const BellPose& pose, const BellProfile& profile, float* points) {
    // Point i of the right half goes to slot i and its mirror image to slot 45 - i. The crown
    // fills slots 0 and 45 and the lip slots 22 and 23, so the polygon closes without crossing
    // itself.
    for (int i = 0; i < 23; ++i) {
        bellPoint(pose, profile.points[i][0], profile.points[i][1], points[2 * i], points[2 * i + 1]);
        const int j = 45 - i;
        bellPoint(pose, -profile.points[i][0], profile.points[i][1], points[2 * j], points[2 * j + 1]);
    }
}

}  // namespace

BellProfile bellProfile(float texture) {
    const float t = unit(texture);
    BellProfile p;
    const float a = 0.42f + 0.32f * t, b = 0.27f - 0.03f * t, c = b - 0.08f;
    p.mouth = a;
    p.crown = b;
    // The first four points are a quarter circle of radius 0.08 in steps of 30 degrees. It ends at
    // radius c + 0.08, which is b, where the curve of the waist begins.
    p.points[0] = {c, 0};
    p.points[1] = {c + 0.04f, 0.010717966f};
    p.points[2] = {c + 0.069282f, 0.04f};
    p.points[3] = {c + 0.08f, 0.08f};
    // A wider mouth also bends the waist outward earlier.
    const float e = a - 0.12f;
    const float x0 = b, y0 = 0.08f, x1 = b + 0.005f, y1 = 0.34f;
    const float x2 = e + std::pow(t, 0.8f) * (b + 0.025f - e), y2 = 0.66f + 0.16f * t;
    const float x3 = a, y3 = 0.93f;
    // The waist is a cubic Bezier curve. s starts at 1/14 and not at 0 because points[3] already
    // holds the start of the curve.
    for (int i = 0; i < 14; ++i) {
        const float s = (i + 1) / 14.0f, u = 1 - s;
        const float k0 = u * u * u, k1 = 3 * u * u * s, k2 = 3 * u * s * s, k3 = s * s * s;
        p.points[4 + i] = {k0 * x0 + k1 * x1 + k2 * x2 + k3 * x3, k0 * y0 + k1 * y1 + k2 * y2 + k3 * y3};
    }
    p.points[17] = {a, 0.93f};
    p.points[18] = {a + 0.03f, 0.96f};
    p.points[19] = {a + 0.035f, 0.985f};
    p.points[20] = {a + 0.02f, 1};
    // The lip's last point is repeated to fill the fixed 23 slots. Slot 22 has to stay the lip,
    // since profileRadius and the rim band read it as such.
    p.points[21] = p.points[20];
    p.points[22] = p.points[20];
    return p;
}

float profileRadius(const BellProfile& p, float height) {
    for (int k = 1; k < 23; ++k) {
        // The search relies on heights that never fall from one point to the next. A NaN height
        // fails every comparison and ends at the lip's radius.
        if (!(p.points[k][1] >= height)) continue;
        // Repeated lip points have a span of 0, so the floor keeps the division finite. Height
        // 0.97 lies 0.4 of the way from 0.96 to 0.985, which gives the mouth radius plus 0.032.
        const float span = std::max(p.points[k][1] - p.points[k - 1][1], 0.0001f);
        const float u = unit((height - p.points[k - 1][1]) / span);
        return p.points[k - 1][0] + u * (p.points[k][0] - p.points[k - 1][0]);
    }
    return p.points[22][0];
}

BellPose bellPose(const LineFrame& f, const LineFrame::Bell& b) {
    BellPose p;
    p.x = within(b.x, 0, 480, 240);
    p.y = within(b.y, 0, 240, 80);
    p.size = within(b.size, 0, 90, 0);
    p.age = within(b.age, 0, 9, 9);
    p.velocity = unit(b.velocity);
    p.ring = unit(b.ring);
    p.pitch = within(b.pitch, 0, 140, 60);
    // Wider-mouthed bells are a little shorter.
    p.scaled = p.size * (1 - 0.1f * unit(f.macros[1]));
    // Body and gap add up to scaled, so a bell at rest has its lip that far below the rail. Size
    // 40 with macros[1] at 0 gives a body of 35.2 and a gap of 4.8.
    p.height = 0.88f * p.scaled;
    p.gap = 0.12f * p.scaled;
    const float T = p.age, v = p.velocity;
    // An older or unstruck bell keeps the default swing and wobble of 0. For a struck one, size 40
    // gives a period of 0.8, and the constant used below size 8 is the same formula's value at 8,
    // so the period does not jump there.
    if (T < 1.6f && v > 0) {
        // Bigger bells swing slower.
        const float period = p.size < 8 ? 0.35777089f : 0.8f * std::sqrt(std::min(p.size, 80.0f) / 40);
        // The argument runs from 0 at age 1 to 1 at age 1.6, the age at which this branch stops
        // applying, so the motion eases out instead of being cut off.
        const float fade = 1 - smooth((T - 1) / 0.6f);
        p.swing = fade * std::exp(-T / (0.45f * period)) * std::sin(2 * kPi * T / period) * 0.045f * v;
        p.wobble =
            fade * std::cos(2 * kPi * T / 0.36f) * 0.2f * v * (1 - std::exp(-T / 0.012f)) * std::exp(-T / 0.1f) / 0.78f;
        // The divisions by 1 - wobble in bellPoint, drawBellBody and drawBellStriker rely on this
        // range, which holds the divisor between 0.6 and 1.4.
        p.wobble = std::clamp(p.wobble, -0.4f, 0.4f);
    }
    return p;
}

void bellPoint(const BellPose& p, float radius, float height, float& x, float& y) {
    const float w = p.wobble;
    // A positive wobble widens the bell, and the cubed height puts the extra widening mostly at
    // the lip. With w = 0.2 the crown grows by 1 / 0.8 = 1.25 and the lip by 1.1 / 0.8 = 1.375.
    const float u = radius * p.height * (1 + 0.5f * w * height * height * height) / (1 - w);
    // Heights shrink or stretch about 0.55, which stays in place. With w = 0.2 the lip moves from
    // 1 to 0.91.
    const float h = p.gap + p.height * (0.55f + (height - 0.55f) * (1 - w));
    const float c = std::cos(p.swing), s = std::sin(p.swing);
    // h points down from the hanging point, so a positive swing carries the lower parts to the
    // left. drawBellWaves repeats this sign to stay under the mouth.
    x = p.x + u * c - h * s;
    y = p.y + u * s + h * c;
}

void drawTineRail(Canvas& c, const LineFrame& f) {
    const int n = shownBells(f);
    if (n < 1) return;
    if (TineRail) {
        // The ends come from the first and last bell alone, so the bells have to be stored from
        // left to right, and the height comes from the first. The right end reaches further
        // because a striker hangs from the rail on that side. One bell of size 40 at x 240 gets a
        // rail from 210.4 to 282.8.
        const LineFrame::Bell& first = f.bells[0];
        const LineFrame::Bell& last = f.bells[n - 1];
        const float y = within(first.y, 0, 240, 80);
        const float left = within(first.x, 0, 480, 240) - 0.69f * within(first.size, 0, 90, 0) - 2;
        const float right = within(last.x, 0, 480, 240) + 1.02f * within(last.size, 0, 90, 0) + 2;
        pen::line(c, left, y, right, y, 0, 1, 1);
        return;
    }
    // Without the shared rail each bell hangs from its own stem, with a ring that just touches the
    // stem's top.
    for (int i = 0; i < n; ++i) {
        const float x = within(f.bells[i].x, 0, 480, 240), y = within(f.bells[i].y, 0, 240, 80);
        pen::line(c, x, y - 12, x, y, 0, 1, 1);
        pen::circle(c, x, y - 13.5f, 1.5f, 0, 1, 1);
    }
}

void drawBellBody(Canvas& c, const LineFrame& f, const LineFrame::Bell& bell) {
    const BellPose p = bellPose(f, bell);
    // Written as a negation so that a NaN size is turned away too. It also keeps H well above 0
    // for the division by H in the yoke.
    if (!(p.size >= 1)) return;
    const float tone = unit(f.macros[0]), tine = unit(f.macros[3]);
    const BellProfile profile = bellProfile(f.macros[1]);
    const float H = p.height, w = p.wobble;

    // The yoke joins the crown to the rail; it turns with the bell but does not wobble.
    const float q = 0.7f * H * profile.crown;
    float yoke[8];
    const auto frameToScreen = [&](float u, float h, float& x, float& y) {
        const float cs = std::cos(p.swing), sn = std::sin(p.swing);
        x = p.x + u * cs - h * sn;
        y = p.y + u * sn + h * cs;
    };
    const float yy = -0.5f / H;
    // The lower corners repeat bellPoint's formula for a point half a unit above the crown. A
    // change to that formula has to be made here as well, or the yoke parts from the body.
    const float yu = 0.85f * q * (1 + 0.5f * w * yy * yy * yy) / (1 - w);
    const float yh = p.gap + H * (0.55f + (yy - 0.55f) * (1 - w));
    frameToScreen(-q, -1.5f, yoke[0], yoke[1]);
    frameToScreen(q, -1.5f, yoke[2], yoke[3]);
    frameToScreen(yu, yh, yoke[4], yoke[5]);
    frameToScreen(-yu, yh, yoke[6], yoke[7]);
    // The full-strength fill goes first, so the faint tint lies on one even ink and not on the
    // rail behind it.
    c.fill(yoke, 4, 7, 1);
    c.fill(yoke, 4, 6, 0.35f);
    c.stroke(yoke, 4, 6, true, 1, 0.6f, 0, 0, 0);
    pen::dot(c, p.x, p.y, 1.4f, 0, 1);

    float body[92];
    bodyOutline(p, profile, body);
    c.fill(body, 46, 7, 1);
    c.fill(body, 46, 6, 0.18f);
    // The stronger of flash and glow is used, not their sum. At velocity 1 and ring 1 the flash
    // starts at 1.3, is cut to 1, and has dropped to 0.48 at age 0.07, where the glow of 0.62 has
    // taken over.
    const float flash = p.age < 1.2f ? 1.3f * p.velocity * std::exp(-p.age / 0.07f) : 0.0f;
    const float glow = 0.62f * std::pow(p.ring, 0.6f);
    const float lit = std::min(std::max(flash, glow), 1.0f);
    if (lit > 0.004f) c.fill(body, 46, 5, lit);

    // TONE widens the band along the rim.
    const float yb = 1 - (0.085f * tone + 0.045f);
    const float r1 = profileRadius(profile, yb), r2 = profile.points[22][0];
    float band[52];
    // The upper edge runs left to right and the lower edge back right to left, which makes one
    // closed shape of 26 points. Both sag by 0.035 in the middle and by nothing at the ends, so
    // the rim looks round.
    for (int k = 0; k <= 12; ++k) {
        const float sigma = -1 + k / 6.0f;
        bellPoint(p, sigma * r1, yb + 0.035f * (1 - sigma * sigma), band[2 * k], band[2 * k + 1]);
        const float back = 1 - k / 6.0f;
        bellPoint(p, back * r2, 1 + 0.035f * (1 - back * back), band[26 + 2 * k], band[27 + 2 * k]);
    }
    c.fill(band, 26, 1, 0.9f);
    c.stroke(body, 46, 2, true, 1.5f, 1, 0, 0, 0);

    // TINE rays shimmer at the mouth after a strike; a low TONE rings shorter.
    const float ring = p.age < 1.6f
                           ? p.velocity * std::exp(-p.age * (7 * (1 - tone) + 2.5f)) * (1 - smooth((p.age - 1) / 0.6f))
                           : 0.0f;
    const float L = (4 * tine + 2) * std::sqrt(H / 40);
    for (int side = 0; side < 2; ++side) {
        float mx, my;
        bellPoint(p, (side == 0 ? -1 : 1) * (profile.mouth + 0.035f), 0.975f, mx, my);
        for (int k = 0; k < 4; ++k) {
            // The rays come in one after another as macros[3] rises. At 0.6 the product is 2.4, so
            // two rays are full, the third has 0.4 and the fourth is skipped.
            const float sk = unit(4 * tine - k);
            if (sk < 0.01f) continue;
            const float shimmer =
                0.8f * ring *
                (0.4f * std::cos(2 * kPi * (0.7f * k + 1.3f) * (1.1f * tine + 4.03f) * p.age * 0.25f) + 0.6f);
            // The 0.4 that does not depend on ring keeps the rays visible on a resting bell. The
            // shimmer only adds to it, since its cosine factor stays between 0.2 and 1.
            const float strength = std::min(sk * (0.35f * tine + 0.4f + shimmer), 1.0f);
            if (!(strength > 0.002f)) continue;
            // The left fan mirrors the right one about the vertical. With y growing downward both
            // open outward and down, and both turn with the swing.
            const float phi = side == 0 ? p.swing + kPi - (0.38f * k + 0.25f) : p.swing + 0.38f * k + 0.25f;
            const float cs = std::cos(phi), sn = std::sin(phi);
            const float reach = (1 + shimmer) * L + 1.8f;
            pen::line(c, mx + 1.8f * cs, my + 1.8f * sn, mx + reach * cs, my + reach * sn, 4, 1, strength);
        }
    }
}

void drawBellStriker(Canvas& c, const LineFrame& f, const LineFrame::Bell& bell) {
    const BellPose p = bellPose(f, bell);
    if (!(p.size >= 1)) return;
    const float Pc = unit(f.macros[2]), Pr = Pc;
    const BellProfile profile = bellProfile(f.macros[1]);
    const float H = p.height, K = p.gap, w = p.wobble, th = p.swing;
    const float rc = profileRadius(profile, 0.91f);
    const float d = 0.1f + 0.02f * Pc;
    // This is where the head's centre sits when it touches a resting bell at height 0.91: the
    // bell's radius there, half the head's width and a clearance of 0.4. The pivot lies 0.12 H to
    // the right and 0.49 H higher.
    const float hx = p.x + rc * H + d * H + 0.4f;
    const float px = hx + 0.12f * H, py = p.y + K + 0.42f * H;
    const float armLength = std::max(std::hypot(-0.12f * H, 0.49f * H), 4.0f);
    // At rest the head hangs off the bell; a strike brings it onto the bell and it lifts off again.
    const float lift = p.velocity > 0 && p.age < 1.6f ? 1 - std::exp(-p.age / 0.06f) : 1.0f;
    // A negative angle moves the head right, away from the bell. At age 0 the lift is 0 and the
    // head touches. With H = 35.2 it settles near -0.26 radians.
    const float rest = -(0.06f * H + 2.5f) / armLength * lift;

    pen::line(c, p.x, p.y, px, p.y, 0, 1, 1);
    pen::line(c, px, p.y, px, py, 0, 1, 1);
    // The wobbling bell pushes the head away.
    const float delta = std::cos(th) * (rc * H * (0.5f * w * 0.91f * 0.91f * 0.91f + 1) / (1 - w) - rc * H) -
                        std::sin(th) * ((K + H * (0.36f * (1 - w) + 0.55f)) - (K + 0.91f * H));
    // Only a flank that has moved right pushes the head. One that moves left gives 0, so the head
    // is not dragged along.
    const float push = delta > 0 ? -delta / armLength : 0.0f;
    // Both angles are 0 or negative, so the smaller one is the larger deflection, and the head
    // keeps clear of whichever reaches further.
    const float rho = std::min(push, rest);
    const float headX = px - 0.12f * H * std::cos(rho) - 0.49f * H * std::sin(rho);
    const float headY = py - 0.12f * H * std::sin(rho) + 0.49f * H * std::cos(rho);
    const float alpha = std::atan2(headY - py, headX - px);
    if (p.age < 0.5f) {
        // A higher macros[2] makes the burst shorter, with a decay time that falls from 0.075 to
        // 0.035, while the dot shrinks and the rays grow in number and length.
        const float J = p.velocity * std::exp(-p.age / (0.075f - 0.04f * std::min(Pr, 1.0f)));
        if (J > 0.01f) {
            const float fx = headX - d * H, fy = headY;
            const float R = (2.2f * (1 - Pr) + 2.2f) * std::sqrt(J);
            const float dotStrength = std::min((0.5f * Pr + 0.6f) * J, 1.0f);
            if (dotStrength > 0.002f && R > 0) pen::dot(c, fx, fy, R, 5, dotStrength);
            const int n = static_cast<int>(std::round(Pr * 4 + 2));
            const float g = std::min(1.4f * J, 1.0f);
            if (n >= 1 && g > 0.002f) {
                for (int i = 0; i < n; ++i) {
                    // The rays fan from 0.75 to 2.1 radians with alternating signs, so they leave
                    // above and below the contact point in turn.
                    const float beta = n == 1 ? 1.425f : 0.75f + 1.35f * i / (n - 1);
                    const float a = i % 2 == 0 ? -beta : beta;
                    const float r0 = R + 0.5f, r1 = (8 * Pr + 3) * J + R + 0.5f;
                    pen::line(c, fx + r0 * std::cos(a), fy + r0 * std::sin(a), fx + r1 * std::cos(a),
                              fy + r1 * std::sin(a), 5, 1.25f, g);
                }
            }
        }
    }
    pen::line(c, px, py, headX, headY, 6, 1.25f, 0.8f);
    pen::dot(c, px, py, 1.3f, 0, 1);
    // A soft PUNCH makes an oval head, a hard one a rounded square.
    const float e = 2 / (4 * Pc + 2);
    const float psi = alpha - kPi / 2;
    const float cp = std::cos(psi), sp = std::sin(psi);
    float head[64];
    for (int k = 0; k < 32; ++k) {
        const float phi = 2 * kPi * k / 32;
        const float cf = std::cos(phi), sf = std::sin(phi);
        // The power is taken of the magnitude and the sign put back, because a negative base with
        // a fractional exponent gives NaN. Exponent 1 draws an ellipse, and 1/3, at full
        // macros[2], a nearly square head.
        const float X = d * H * std::copysign(std::pow(std::fabs(cf), e), cf);
        const float Y = (0.1f - 0.04f * Pc) * H * std::copysign(std::pow(std::fabs(sf), e), sf);
        head[2 * k] = headX + X * cp - Y * sp;
        head[2 * k + 1] = headY + X * sp + Y * cp;
    }
    c.fill(head, 32, 7, 1);
    c.fill(head, 32, 3, 0.55f * Pr + 0.45f);
    c.stroke(head, 32, 3, true, 1, 1, 0, 0, 0);
}

void drawBellWaves(Canvas& c, const LineFrame& f, const LineFrame::Bell& bell) {
    const BellPose p = bellPose(f, bell);
    if (!(p.size >= 1)) return;
    const float count = 3.5f * unit(f.macros[0]) + 1.5f;
    // This repeats the mouth radius of bellProfile, so the two formulas have to change together.
    const float mouth = (0.42f + 0.32f * unit(f.macros[1])) * p.height + 1;
    const float down = p.gap + 1.03f * p.height;
    const float cx = p.x - down * std::sin(p.swing), cy = p.y + down * std::cos(p.swing);
    // The last arc stays above y 166 where it can.
    const float g =
        std::max(std::min((166 - cy - 0.1f * mouth) / ((count + 0.6f) * 0.9f), 0.05f * p.scaled + 2.4f), 1.5f);
    const auto arc = [&](float rx, float ry, std::uint8_t ink, float strength) {
        float points[50];
        for (int k = 0; k <= 24; ++k) {
            const float phi = 0.2f + k * (kPi - 0.4f) / 24;
            points[2 * k] = cx + rx * std::cos(phi);
            points[2 * k + 1] = cy + ry * std::sin(phi);
        }
        c.stroke(points, 25, ink, false, 1, std::min(strength, 1.0f), 0, 0, 0);
    };
    const int standing = static_cast<int>(std::ceil(count));
    for (int i = 0; i < standing; ++i) {
        // The outermost arc fades in with the fraction of count instead of popping up. A count of
        // 1.5 gives arcs of 0.3 and 0.26 * 0.5 = 0.13.
        const float b = (0.3f - 0.04f * i) * unit(count - i);
        if (b < 0.01f) continue;
        arc(0.82f * mouth + g * (i + 1), 0.1f * mouth + 0.9f * g * (i + 1), 1, b);
    }
    const float J = std::pow(p.ring, 0.6f);
    if (J < 0.01f) return;
    // Higher bells send their ripples out faster.
    const float pf = std::exp2((p.pitch - 60) / 24);
    // The speed factor is held between 0.6 and 1.8, and 1.56 is 0.6 * 2.6. Pitch 60 sends out 2.6
    // ripples per unit of age, pitch 84 reaches the cap at 4.68.
    const float D = p.age * (pf < 0.6f ? 1.56f : std::min(pf, 1.8f) * 2.6f);
    const float L = count + 0.5f;
    const float phase = D - std::floor(D);
    for (int j = 0; j < 6; ++j) {
        const float d = phase + j;
        // Ripples further out than D have not been sent yet. At D = 2.25 the ripples stand at
        // 0.25, 1.25 and 2.25, and the one at 3.25 is left out. Since L is at most 5.5, six are
        // enough.
        if (d > L || d > D) continue;
        const float fresh = j == 0 ? std::exp(-p.age / 0.15f) : 0.0f;
        // Ripples normally fade in over the first 0.35 of their way. fresh lifts the innermost one
        // just after a strike, so the strike shows at once.
        const float e = J * (1 - d / L) * std::max(smooth(d / 0.35f), fresh);
        if (e < 0.01f) continue;
        const float r = (d + 0.6f) * g;
        arc(0.82f * mouth + r, 0.1f * mouth + 0.9f * r, 5, e);
    }
}

void drawTine(Canvas& c, const LineFrame& f) {
    const int n = shownBells(f);
    if (n < 1) return;
    drawTineRail(c, f);
    // Separate loops keep a bell's body from covering the striker or waves of a neighbour that it
    // overlaps.
    for (int i = 0; i < n; ++i) drawBellBody(c, f, f.bells[i]);
    for (int i = 0; i < n; ++i) drawBellStriker(c, f, f.bells[i]);
    for (int i = 0; i < n; ++i) drawBellWaves(c, f, f.bells[i]);
}

}  // namespace kelvo::display::visuals::line
