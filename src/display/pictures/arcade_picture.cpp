// The arcade family's painter: stars, enemies, beams, zaps, bolts, rings, debris, the ship with
// its guns, exhaust and muzzle flash, the drones and the two satellites, one cell at a time.
#include "display/pictures/arcade_picture.h"

#include <algorithm>
#include <cmath>

#include "display/core/canvas.h"
#include "display/motion/arcade_motion.h"
#include "display/pictures/picture_math.h"

namespace kelvo::display::visuals::line {
namespace {

using Arcade = VisualMotion::Arcade;

// Composes the whole scene into a grid of cells and then paints the lit cells as squares. The
// motion state is only read, so drawing a frame twice gives the same picture. Order matters: plot
// adds light to what is there, while stamp replaces it, so the ship, drones and satellites cover
// the layers composed before them. Positions are rounded to cells, and plot and stamp drop
// whatever falls off the grid, so the steps needn't clip exactly.
constexpr double kTau = 6.283185307179586;

// Each ship has 7 rows of 9 cells with its middle in row 3, which is why it is placed at w - 3. A
// '.' is left out and a '+' takes ink 6 instead of the caller's ink.
constexpr const char* kShips[3][7] = {
    {"##.......", ".###.....", "..#####..", "#########", "..#####..", ".###.....", "##......."},
    {"##.......", ".##......", "####+##..", "#########", "####+##..", ".##......", "##......."},
    {"####.....", ".#####...", "#####++#.", "#########", "#####++#.", ".#####...", "####....."},
};
constexpr const char* kDrone[3] = {"##...", "#####", "##..."};

// NaN, zero and negative values give 0; 0.5 gives 128.
int strengthOf(float t) {
    if (!(t > 0)) return 0;
    return static_cast<int>(std::min(t, 1.0f) * 255 + 0.5f);
}

// A value that isn't finite lands far off the grid, where its cells are dropped. The clamp keeps
// the conversion to int in range.
int roundi(float v) { return std::isfinite(v) ? static_cast<int>(std::lround(std::clamp(v, -1e6f, 1e6f))) : -1000000; }

// Gives 0..1023 from the star's number alone, so a star keeps its row and starting column from
// frame to frame.
std::uint32_t starHash(std::uint32_t v) {
    const std::uint32_t m = (v ^ (v >> 15)) * 0x85EBCA77u;
    return ((m >> 8) ^ (m >> 21)) & 0x3FFu;
}

// NaN fails both tests and gives 2, so the result is always a valid table index.
int kindOf(float v) { return v < 0.33f ? 0 : (v < 0.66f ? 1 : 2); }

// A phase of `rate` turns per clock second, taken in double so a long clock keeps its fraction.
float clockAngle(double clock, double rate) { return static_cast<float>(std::fmod(clock * rate, kTau)); }

// When stamp is set, strength is ignored. Each row string must hold at least width characters.
void sprite(ArcadeGrid& g, const char* const* rows, int height, int width, int x, int y, std::uint8_t ink, bool stamp,
            int strength) {
    for (int i = 0; i < height; ++i)
        for (int j = 0; j < width; ++j) {
            const char cell = rows[i][j];
            if (cell == '.') continue;
            const std::uint8_t k = cell == '+' ? 6 : ink;
            if (stamp) g.stamp(x + j, y + i, k);
            else g.plot(x + j, y + i, strength, k);
        }
}

}  // namespace

void ArcadeGrid::plot(int c, int r, int s, std::uint8_t k) {
    if (c < 0 || c >= kArcadeColumns || r < 0 || r >= kArcadeRows) return;
    const int i = r * kArcadeColumns + c;
    // The sum stops at 255 so that it can't wrap in a byte. A bolt trail of 179 over a star of 46
    // gives 225 and takes the bolt's ink, as 179 beats the star's top.
    bright[i] = static_cast<std::uint8_t>(std::min(bright[i] + s, 255));
    if (s >= top[i]) {
        top[i] = static_cast<std::uint8_t>(std::min(s, 255));
        ink[i] = k;
    }
}

void ArcadeGrid::stamp(int c, int r, std::uint8_t k) {
    if (c < 0 || c >= kArcadeColumns || r < 0 || r >= kArcadeRows) return;
    const int i = r * kArcadeColumns + c;
    // Raising top as well keeps the stamped ink against later plots below 255; a plot at full
    // strength still ties and takes it.
    bright[i] = top[i] = 255;
    ink[i] = k;
}

void composeArcade(ArcadeGrid& g, const LineFrame& f) {
    static const Arcade fresh{};
    const Arcade& a = f.arcade ? *f.arcade : fresh;
    const double clock = std::isfinite(a.clock) ? a.clock : 0.0;

    // 1. Stars in three layers.
    static constexpr float kSpeeds[3] = {3, 7, 15};
    for (std::uint32_t n = 0; n < 36; ++n) {
        const int k = static_cast<int>(n % 3);
        const std::uint32_t sa = 0x3C6EF362u + n * 0x538453D7u, sb = 0xDAA66D13u + n * 0x538453D7u;
        // Stars drift left and wrap: a start of 10 with a shift of 25 gives -15, then column 75.
        // Adding 90 to a tiny negative number can round to 90 itself, hence the limit of 89 below.
        double p = std::fmod(starHash(sa) / 1023.0 * 90 - std::fmod(clock * kSpeeds[k], 90.0), 90.0);
        if (p < 0) p += 90;
        const int column = std::min(static_cast<int>(p), 89);
        const int row = static_cast<int>(static_cast<float>(starHash(sb)) / 1023 * 29);
        g.plot(column, row, strengthOf(0.18f + 0.14f * static_cast<float>(k)), 6);
    }

    // 2. Enemies.
    const int kind = kindOf(f.macros[1]);
    for (const Arcade::Enemy& e : a.enemies) {
        if (e.state == 0) continue;
        if (e.state != 2) {
            // The enemy slides left and reaches its mark when hitIn gets to 0.
            const float x = e.mark + 40 * e.hitIn;
            if (!(x <= 91)) continue;
            float strength = 1;
            // A new enemy blinks between 0.3 and full strength, starting dim, in steps of 0.025.
            if (e.age < 0.12f) strength = static_cast<int>(e.age * 40) % 2 == 1 ? 1.0f : 0.3f;
            // The max keeps a negative age from giving a negative remainder and so a wrong sprite
            // index.
            const int frame = static_cast<int>(std::max(e.age, 0.0f) * 5) % 2;
            sprite(g, kArcadeSprites[2 * kind + frame], 7, 9, roundi(x), roundi(e.row - 3), 2, false,
                   strengthOf(strength));
        } else if (e.dead < 0.04f) {
            // A hit enemy flashes briefly as a solid sprite at its mark, no longer moved by hitIn.
            sprite(g, kArcadeSprites[2 * kind], 7, 9, roundi(e.mark), roundi(e.row - 3), 5, true, 255);
        }
    }

    // 3. Beams.
    for (const Arcade::Beam& b : a.beams) {
        if (!(b.level >= 0.06f)) continue;
        const int row = roundi(b.row);
        // A wave running right along the beam varies the light between 0.65 and 1 times the level.
        const float shimmer = clockAngle(clock, 38);
        for (int c = std::max(static_cast<int>(std::clamp(b.from, -1.0f, 90.0f)), 0); c <= 89; ++c) {
            const float v =
                ((0.5f * std::sin(0.7f * static_cast<float>(c) - shimmer) + 0.5f) * 0.35f + 0.65f) * b.level;
            if (v > 0.004f) g.plot(c, row, strengthOf(v), 5);
        }
    }

    // 4. Zaps.
    for (const Arcade::Zap& z : a.zaps) {
        if (!(z.age < 0.14f)) continue;
        const float v = 1 - z.age / 0.14f;
        const int from = static_cast<int>(std::clamp(z.from, -1.0f, 90.0f));
        const int to = static_cast<int>(std::clamp(z.x1, -10.0f, 90.0f)) + 4;
        // The cube makes the fade quick: at half the time, 0.5 becomes 0.125, a strength of 32.
        for (int c = from; c <= to; ++c) g.plot(c, roundi(z.row), strengthOf(v * v * v), 5);
    }

    // 5. Bolts: the head and a trail of up to four cells.
    static constexpr int kTrail[4] = {179, 107, 64, 39};
    for (const Arcade::Bolt& b : a.bolts) {
        if (!b.on) continue;
        const std::uint8_t ink = b.ink == 0 ? 5 : 4;
        const int x = roundi(b.x), row = roundi(b.row);
        // Neither head nor trail is drawn left of the starting point. With x0 = 12 and x = 14 the
        // trail covers 13 and 12, and 11 is left out.
        if (b.x >= b.x0 - 0.5f) g.stamp(x, row, ink);
        for (int j = 1; j <= 4; ++j)
            if (b.x - static_cast<float>(j) >= b.x0 - 0.5f) g.plot(x - j, row, kTrail[j - 1], ink);
    }

    // 6. Rings.
    for (const Arcade::Ring& r : a.rings) {
        if (!(r.age < 0.32f)) continue;
        const float u = r.age / 0.32f;
        const float e = 1 - std::min(u, 1.0f);
        // The radius grows fast and then slows: at age 0.16 with size 8 it is 0.875 * 8 + 1 = 8,
        // drawn with 48 points.
        const float F = (1 - e * e * e) * r.size + 1;
        const int n = std::max(static_cast<int>(std::clamp(6 * F, 0.0f, 1000.0f)), 8);
        for (int i = 0; i < n; ++i) {
            const float t = 2 * kPi * static_cast<float>(i) / static_cast<float>(n);
            g.plot(roundi(r.x + F * std::cos(t)), roundi(r.y + 0.8f * F * std::sin(t)), strengthOf(1 - u), 5);
        }
    }

    // 7. Debris and sparks.
    for (const Arcade::Bit& b : a.bits) {
        if (!(b.age < b.life)) continue;
        const float t = b.age / b.life;
        const bool spark = b.ink == 5;
        const float q = 1 - std::min(t, 1.0f);
        // Sparks fade evenly, while other debris drops fast and then lingers near 0.1; at half its
        // life it is at 0.21.
        const float s = spark ? 1 - t : 1 - 0.9f * (1 - q * q * q);
        if (s > 0.004f) g.plot(roundi(b.x), roundi(b.y), strengthOf(s), spark ? 5 : 2);
    }

    // 8. and 9. The ship and its guns.
    const int w = a.y < 0 || !std::isfinite(a.y) ? 15 : roundi(a.y);
    const int L = roundi(0.12f * a.recoil) + 3;
    sprite(g, kShips[kindOf(f.macros[0])], 7, 9, L, w - 3, 1, true, 255);
    static constexpr int kGuns[3][3] = {{0, 0, 0}, {-1, 1, 0}, {-2, 0, 2}};
    const int guns = kindOf(f.macros[2]) + 1;
    for (int i = 0; i < guns; ++i) {
        // The guns' first cell covers the ship's last column and the second sticks out by one.
        g.stamp(L + 8, w + kGuns[guns - 1][i], 3);
        g.stamp(L + 9, w + kGuns[guns - 1][i], 3);
    }

    // 10. Exhaust, flickering.
    const float glow = f.visibility * within(1.8f * f.energy, 0, 1, 0);
    float B = 0;
    if (clock > 0 && (glow > 0.01f || std::fabs(a.vy) > 0.5f))
        B = 2 + 2.5f * within(2 * f.energy + 0.02f * std::fabs(a.vy), 0, 1, 0);
    const int flames = roundi((0.15f * std::sin(clockAngle(clock, 61)) + 0.85f) * B);
    // Dividing by B + 1 keeps the last flame visible: with B = 4.5 the fourth cell still has 1 - 3
    // / 5.5 = 0.45. At clock 0, B stays 0 and there is no exhaust.
    for (int j = 0; j < flames; ++j) g.plot(L - 1 - j, w, strengthOf(1 - static_cast<float>(j) / (B + 1)), 5);

    // 11. Muzzle flash.
    if (a.muzzle < 0.09f) {
        const float fm = a.muzzle / 0.09f, fade = 1 - fm;
        // In the second half the flash widens from one row to three and reaches one column
        // further.
        const int spread = fm < 0.5f ? 0 : 1;
        for (int r = -spread; r <= spread; ++r) {
            g.plot(L + 10, w + r, strengthOf(r == 0 ? fade : fade * 0.6f), 5);
            g.plot(L + 11, w + r, strengthOf(0.6f * fade), 5);
            if (fm >= 0.5f) g.plot(L + 12, w + r, strengthOf(0.6f * fade), 5);
        }
    }

    // 12. Drones.
    for (const Arcade::Drone& d : a.drones) {
        if (!(d.out > 0)) continue;
        const float e = 1 - std::min(d.out, 1.0f);
        // The drone eases from its starting row to its own row while moving from column 7 to 13.
        // The stamp below puts its gun right after the sprite's five columns.
        const float p = 1 - e * e * e;
        const int c = roundi(d.from + p * (d.row - d.from));
        sprite(g, kDrone, 3, 5, roundi(7 + 6 * p), c - 1, 1, true, 255);
        g.stamp(roundi(12 + 6 * p), c, 3);
    }

    // 13. Satellites.
    const float R = std::isfinite(f.macros[3]) && f.macros[3] >= 0 ? 8 + 5 * std::min(f.macros[3], 1.0f) : 8.0f;
    const float orbit = clockAngle(std::isfinite(a.orbit) ? a.orbit : 0.0, 3);
    for (int s = 0; s < 2; ++s) {
        const float t = orbit + static_cast<float>(s) * kPi;
        // The two satellites stay half a turn apart on an ellipse around the ship's row. Its
        // centre column is fixed, so recoil doesn't move them.
        const int r = roundi(static_cast<float>(w) + 0.62f * R * std::sin(t));
        const int k = roundi(7 + 0.85f * R * std::cos(t));
        g.stamp(k, r - 1, 4);
        g.stamp(k - 1, r, 4);
        g.stamp(k, r, 4);
        g.stamp(k + 1, r, 4);
        g.stamp(k, r + 1, 4);
    }
}

void drawArcadeFamily(Canvas& c, const LineFrame& f) {
    ArcadeGrid g;
    composeArcade(g, f);
    for (int r = 0; r < kArcadeRows; ++r)
        for (int col = 0; col < kArcadeColumns; ++col) {
            const int i = r * kArcadeColumns + col;
            // Nearly dark cells are skipped to save fills. The grid spans x 13..463 and y 39..189.
            if (g.bright[i] < 2) continue;
            const float x = 13 + 5 * static_cast<float>(col), y = 39 + 5 * static_cast<float>(r);
            const float square[8] = {x, y, x + 5, y, x + 5, y + 5, x, y + 5};
            c.fill(square, 4, g.ink[i], static_cast<float>(g.bright[i]) / 255);
        }
}

}  // namespace kelvo::display::visuals::line
