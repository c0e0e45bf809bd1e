// The RIFT film machine: the film on its path, the supply reel, the printer, the cutter press
// and the flying pieces.
#include "display/pictures/rift_picture.h"

#include <algorithm>
#include <cmath>

#include "display/core/canvas.h"
#include "display/pictures/film_strip.h"
#include "display/pictures/picture_math.h"
#include "display/pictures/picture_pen.h"

namespace kelvo::display::visuals::line {
namespace {

// Draws one frame of a machine that pulls film off a reel, prints it at a gate and cuts it under a
// press. drawRift derives the film's feed, front end and jolt from the LineFrame, turns the
// printed marks into path positions, and passes both to drawFilm. The reel, printer and cutter go
// over the film and the loose pieces go on last, so the order decides what hides what. Nothing is
// kept between frames: decays are worked out from ages such as the time since the note or the cut.
constexpr int kMostMarks = 110;

// Filled in ink 7 to blank what lies behind, then tinted, then outlined.
void panel(Canvas& c, const float* points, int n, float tint, float width, float outline) {
    c.count = 0;
    c.fill(points, n, 7, 1);
    c.fill(points, n, 6, tint);
    c.stroke(points, n, 6, true, width, outline, 0, 0, 0);
}

void box(Canvas& c, float x0, float y0, float x1, float y1, float tint, float width, float outline) {
    const float p[8] = {x0, y0, x1, y0, x1, y1, x0, y1};
    panel(c, p, 4, tint, width, outline);
}

void disc(Canvas& c, float x, float y, float r, int n, std::uint8_t ink, float strength) {
    float p[2 * 72];
    for (int i = 0; i < n; ++i) {
        p[2 * i] = x + r * std::cos(2 * kPi * i / n);
        p[2 * i + 1] = y + r * std::sin(2 * kPi * i / n);
    }
    c.count = 0;
    c.fill(p, n, ink, strength);
}

void roller(Canvas& c, float x, float y) {
    pen::dot(c, x, y, 3, 0, 1);
    pen::circle(c, x, y, 3, 6, 1, 0.55f);
}

// Adds a strike that decays by 1/e in 0.08 s, weighted by sharpness, to a sustained glow that
// follows energy and visibility. The strike is also returned through attack, because drawPrinter
// sizes the lamp by it and not by the glow.
float flashOf(const LineFrame& f, float& attack) {
    attack = f.noteAge < 2 ? std::exp(-f.noteAge / 0.08f) * unit(f.noteVelocity) : 0.0f;
    if (!std::isfinite(attack)) attack = 0;
    return unit(attack * unit(f.sharp) + unit(f.visibility) * unit(1.8f * f.energy) * 0.85f);
}

void drawPieces(Canvas& c, const LineFrame& f) {
    const float wear = f.macros[0], tear = f.macros[1], stretchKnob = f.macros[3];
    for (int i = 0; i < 16; ++i) {
        const VisualMotion::Piece& p = f.pieces[i];
        if (!p.live || !(p.age < p.life)) continue;
        // Eases into its stretch, and turns over about its long axis through its first 0.3 s.
        const float H = std::clamp(1 + (p.stretch - 1) * (1 - std::exp(-p.age / 0.05f)), 0.4f, 2.5f);
        float turn = std::cos(smooth(p.age / 0.3f) * p.flip);
        // Edge-on, the cosine would be zero and the film would have no width, so it stays at least
        // 0.06 from zero with its sign kept.
        if (std::fabs(turn) < 0.06f) turn = turn < 0 ? -0.06f : 0.06f;
        const float H0 = std::isfinite(H) ? H : 1.0f;
        PieceMapping map;
        map.c = std::cos(p.angle);
        map.d = std::sin(p.angle);
        map.stretch = H0;
        // Stretching narrows the film by the square root: at a stretch of 2.25 the width falls to
        // 1 / 1.5, about 0.67.
        map.across = turn / std::sqrt(H0);
        // The piece's x and y are its middle, but the mapping starts at one end, hence the step
        // back by half the stretched length.
        map.x = p.x - map.c * p.length * H0 / 2;
        map.y = p.y - map.d * p.length * H0 / 2;
        const float u = unit((p.age - (p.life - 0.14f)) / 0.14f);
        const float opacity = unit(1 - smooth(u));
        c.opacity = std::isfinite(1 - smooth(u)) ? opacity : 1.0f;

        float positions[16];
        int n = 0;
        const float w = std::max(p.wave, 4.0f);
        for (float at = p.first; at <= p.length && n < 16; at += w) positions[n++] = at;
        if (n > 0 && p.first > 0.5f) {
            for (int k = std::min(n, 15); k > 0; --k) positions[k] = positions[k - 1];
            positions[0] = p.first - w;
            n = std::min(n + 1, 16);
        }
        // A piece that neither flips nor stretches gets a strength of 0. A flip alone is enough
        // for the full value, and so is a stretch of about 1.37, since 2.2 * log2(1.37) is about
        // 1.
        const float sum = (p.flip > 0.01f ? 1.0f : 0.0f) + 2.2f * std::fabs(std::log2(std::max(p.stretch, 0.1f)));
        FilmStyle style;
        style.wear = wear;
        style.tear = tear;
        style.markStrength = std::isinf(sum) ? 0.0f : smooth(unit(stretchKnob) / 0.3f) * std::min(1.0f, sum);
        style.startArc = -1e9f;
        style.tornEnds = 3;
        drawPiece(c, map, positions, nullptr, n, style, 0, p.length, p.seed);
        c.opacity = 1;
    }
}

}  // namespace

RiftFilm riftFilm(const LineFrame& f, const RiftPath& path) {
    RiftFilm r;
    const bool unset = f.end < -1e8f;
    r.fed = unset ? 0.0f : f.fed;
    // Before any cut this puts the head 8 past the blade: fed is 0, and 0 - (blade - gate) - (gate
    // - blade - 8) = 8.
    r.end = unset ? path.gateArc - path.bladeArc - 8 : f.end;
    // Fed less the gate-to-blade distance is the film coordinate now under the blade; whatever
    // exceeds the last cut has passed it. With a distance of 150, fed 400 and end 240, the head is
    // 10 past the blade.
    r.head = path.bladeArc + std::max(r.fed - (path.bladeArc - path.gateArc) - r.end, 0.0f);
    r.feed = r.fed + path.gateArc;
    // The jolt swings at 5 Hz and shrinks by 1/e in 0.11 s, so 0.1 s after the cut it points the
    // other way at about 0.4 of its start.
    if (f.cut < 0.8f)
        r.shake = std::exp(-f.cut / 0.11f) * std::cos(2 * kPi * f.cut / 0.2f) * f.strike * 3.6f * unit(f.macros[1]);
    if (!std::isfinite(r.shake)) r.shake = 0;
    r.glow = unit(f.visibility) * unit(1.8f * f.energy) * 0.9f;
    return r;
}

// A mark sits at feed minus its film coordinate, so one printed just now is at the gate and older
// ones are further along. Without a list of marks, lines are spaced evenly by the wave. Both
// buffers need room for 110 entries: the gate's own line plus up to 109 evenly spaced ones.
int riftMarks(const LineFrame& f, const RiftPath& path, float head, float* positions, float* waves) {
    int n = 0;
    positions[n] = path.gateArc - 1;
    waves[n++] = f.wave;
    const float feed = (f.end < -1e8f ? 0.0f : f.fed) + path.gateArc;
    if (f.marks) {
        for (int i = 0; i < std::clamp(f.markCount, 0, 40); ++i) {
            const float at = feed - f.marks[i];
            if (!(at >= path.gateArc - 0.01f && at <= head + 90)) continue;
            positions[n] = at;
            waves[n++] = f.markWaves ? f.markWaves[i] : f.wave;
        }
    } else {
        const float w = std::max(f.wave, 4.0f);
        for (int k = 0; k < kMostMarks - 1; ++k) {
            const float at = path.gateArc + k * w;
            if (!(at <= head + w)) break;
            positions[n] = at;
            waves[n++] = w;
        }
    }
    // The insertion sort leaves index 0 alone, since the gate's line at 1 before the gate already
    // precedes the other marks. Waves move with their positions to stay paired.
    for (int i = 2; i < n; ++i)
        for (int j = i; j > 1 && positions[j] < positions[j - 1]; --j) {
            std::swap(positions[j], positions[j - 1]);
            std::swap(waves[j], waves[j - 1]);
        }
    return n;
}

// A sharp cut is fully down at once, holds for 0.025 s and then eases back, while a soft one
// swells and sinks; sharpness blends the two. A cut time outside 0 to 1.2 s, or NaN, leaves the
// press at rest.
float riftPress(const LineFrame& f) {
    const float cut = f.cut;
    if (!(cut >= 0 && cut < 1.2f)) return 87;
    const float sharp = unit(f.sharp);
    const float q = cut < 0.025f ? 1.0f : std::exp(-(cut - 0.025f) / 0.07f);
    const float g = 0.07f - 0.04f * sharp, h = 0.2f - 0.1f * sharp;
    const auto shape = [&](float x) { return std::exp(-x / h) * (1 - std::exp(-x / g)); };
    // The soft pulse is divided by its own peak, which lies at g * ln((g + h) / g), so it reaches
    // exactly 1. With sharp 0, g is 0.07 and h is 0.2, and the press is fully down after about
    // 0.095 s.
    const float pulse = shape(cut) / shape(g * std::log((g + h) / g));
    const float p = sharp * q + (1 - sharp) * pulse;
    return p < 0 ? 87.0f : 87 + 40 * std::min(p, 1.0f);
}

void drawReel(Canvas& c, const LineFrame& f) {
    const float x = 66, y = 108;
    const float reel = std::isfinite(f.reel) ? f.reel : 0.0f;
    disc(c, x, y, 37, 72, 7, 1);
    disc(c, x, y, 37, 72, 6, 0.1f);
    for (int k = 0; k < 8; ++k) pen::circle(c, x, y, 36 - 3.4f * k, 6, 0.6f, 0.28f);
    pen::circle(c, x, y, 37, 6, 1, 0.5f);

    // The flange: a rim with five windows and a hub hole cut out, turning with the reel.
    float p[2 * (97 + 6 * 26)];
    // Rim and holes form one outline: 97 rim points, then for each hole 25 points and a return to
    // the rim's first point, so the joining lines run out and back over themselves. The loops turn
    // the same way, so the holes stay open only where fill counts overlaps as odd or even.
    int n = 0;
    for (int k = 0; k <= 96; ++k, ++n) {
        p[2 * n] = x + 50 * std::cos(reel + 2 * kPi * k / 96);
        p[2 * n + 1] = y + 50 * std::sin(reel + 2 * kPi * k / 96);
    }
    float cx[6], cy[6], cr[6];
    for (int k = 0; k < 5; ++k) {
        const float a = reel - kPi / 2 + 2 * kPi * k / 5;
        cx[k] = x + 30 * std::cos(a);
        cy[k] = y + 30 * std::sin(a);
        cr[k] = 12.5f;
    }
    cx[5] = x, cy[5] = y, cr[5] = 4.95f;
    for (int h = 0; h < 6; ++h) {
        for (int k = 0; k <= 24; ++k, ++n) {
            p[2 * n] = cx[h] + cr[h] * std::cos(kPi / 12 * k);
            p[2 * n + 1] = cy[h] + cr[h] * std::sin(kPi / 12 * k);
        }
        p[2 * n] = p[0];
        p[2 * n + 1] = p[1];
        ++n;
    }
    c.count = 0;
    c.fill(p, n, 7, 1);
    c.fill(p, n, 6, 0.22f);
    pen::circle(c, x, y, 50, 6, 2.25f, 0.95f);
    pen::circle(c, x, y, 46, 6, 0.75f, 0.35f);
    for (int k = 0; k < 5; ++k) pen::circle(c, cx[k], cy[k], 12.5f, 6, 1.25f, 0.8f);
    pen::circle(c, x, y, 9, 6, 1.25f, 0.75f);
    pen::dot(c, x, y, 4.95f, 7, 1);
    pen::dot(c, x, y, 2.2f, 0, 1);
    float key[8];
    for (int k = 0; k < 4; ++k) {
        key[2 * k] = x + 3.78f * std::cos(reel + kPi / 4 + k * kPi / 2);
        key[2 * k + 1] = y + 3.78f * std::sin(reel + kPi / 4 + k * kPi / 2);
    }
    c.stroke(key, 4, 6, true, 1, 0.6f, 0, 0, 0);
}

void drawPrinter(Canvas& c, const LineFrame& f, const RiftPath& path) {
    const float w = std::isfinite(f.wave) ? std::clamp(f.wave, 4.0f, 80.0f) : 4.0f;
    const float g = 190 - w;
    float attack = 0;
    const float flash = flashOf(f, attack);

    const float beam[8] = {150, 48, 162, 48, 191, 56, g - 1, 56};
    c.count = 0;
    c.fill(beam, 4, 7, 1);
    if (flash > 0.01f) c.fill(beam, 4, 5, 0.12f + 0.3f * flash);
    c.stroke(beam, 4, 6, true, 1, 0.6f, 0, 0, 0);
    box(c, 145, 38, 167, 48, 0.22f, 1.25f, 0.85f);
    if (0.3f + 0.7f * flash > 0.002f)
        pen::dot(c, 156, 43, 1.9f + 1.6f * attack * unit(f.sharp), 5, 0.3f + 0.7f * flash);

    if (flash > 0.01f) {
        const PathPoint a0 = pathPoint(path, path.gateArc - w, -10.6f), a1 = pathPoint(path, path.gateArc, -10.6f);
        const PathPoint b1 = pathPoint(path, path.gateArc, 10.6f), b0 = pathPoint(path, path.gateArc - w, 10.6f);
        const float exposure[8] = {a0.x, a0.y, a1.x, a1.y, b1.x, b1.y, b0.x, b0.y};
        c.count = 0;
        c.fill(exposure, 4, 5, 0.1f + 0.25f * flash);
    }

    // One full wave period fills the exposure window.
    int n = static_cast<int>(w / 1.5f);
    // Longer waves get more points, up to the 40 the buffer holds: wave 30 gives 20 + 4 = 24, wave
    // 80 gives 40.
    n = n < 4 ? 8 : (n < 36 ? n + 4 : 40);
    const float amplitude = std::isfinite(f.macros[0]) ? -4.6f * (1 - 0.5f * unit(f.macros[0])) : -4.6f;
    float p[2 * 40];
    for (int i = 0; i < n; ++i) {
        const float phase = static_cast<float>(i) / (n - 1);
        const PathPoint q = pathPoint(path, path.gateArc - w + w * phase, amplitude * std::sin(2 * kPi * phase));
        p[2 * i] = q.x;
        p[2 * i + 1] = q.y;
    }
    if (flash > 0.01f) c.stroke(p, n, 5, false, 1.5f, 0.45f + 0.55f * flash, 0, 0, 0);
    else c.stroke(p, n, 6, false, 1.5f, 0.5f, 0, 0, 0);

    for (float x : {g, 190.0f}) {
        pen::line(c, x, 54, x, 58.5f, 6, 1.5f, 0.9f);
        pen::line(c, x, 83.5f, x, 88, 6, 1.5f, 0.9f);
    }
    roller(c, 190, 88.6f);
}

void drawCutter(Canvas& c, const LineFrame& f) {
    const float tear = unit(f.macros[1]);
    box(c, 342, 42, 346, 134, 0.12f, 1, 0.6f);
    box(c, 380, 42, 384, 134, 0.12f, 1, 0.6f);
    box(c, 338, 38, 388, 43, 0.2f, 1.25f, 0.8f);
    const float bed[8] = {332, 128, 426, 128, 426, 131, 332, 131};
    c.count = 0;
    c.fill(bed, 4, 0, 1);

    // The length stop stands 42 right of the blade at SHARDS 0, 9 at SHARDS 1.
    const float shards = f.macros[2];
    const float stopX = std::isfinite(shards) && shards >= 0 ? 385 + 33 * (1 - std::min(shards, 1.0f)) : 418.0f;
    const float stop[8] = {stopX, 101, stopX + 4, 101, stopX + 4, 128, stopX, 128};
    c.fill(stop, 4, 3, 1);

    // The curl grows longer and turns further up with STRETCH.
    const float s = unit(f.macros[3]);
    // The curl is an arc of length L that turns by T in total, so a point lies L * sin(phi) / T
    // along and L * (1 - cos(phi)) / T up. At STRETCH 1 the tip is about 20 along and 14 up.
    const float L = 13 + 13 * s, T = 0.12f + 1.1f * s;
    float curl[2 * 24];
    for (int i = 0; i < 12; ++i) {
        const float l = i / 11.0f, phi = T * l;
        const float px = phi > 0.001f ? L * std::sin(phi) / T : L * l;
        const float py = phi > 0.001f ? -L * (1 - std::cos(phi)) / T : 0.0f;
        const float hw = 2.4f - 1.7f * l;
        const float sx = std::sin(phi) * hw, sy = std::cos(phi) * hw;
        curl[2 * i] = 425 + px + 2 + sx;
        curl[2 * i + 1] = 127.5f + py + sy;
        curl[2 * (23 - i)] = 425 + px + 2 - sx;
        curl[2 * (23 - i) + 1] = 127.5f + py - sy;
    }
    c.fill(curl, 24, 4, 1);

    const float W = riftPress(f);
    pen::line(c, 363, 43, 363, W - 28, 0, 1, 1);
    box(c, 346, W - 28, 380, W - 18, 0.28f, 1.25f, 0.85f);
    // The edge slants from W - 5 on the left to W + 5 on the right. With the press fully down at
    // 127 it spans 122 to 132 and so crosses the bed's top at 128. Tear pushes every second edge
    // point down into a tooth.
    float blade[2 * 17];
    blade[0] = 380, blade[1] = W - 18, blade[2] = 346, blade[3] = W - 18;
    const float tooth = 4.2f * tear;
    for (int k = 0; k < 15; ++k) {
        float x = 346 + 34.0f * k / 14, y = W - 5 + 10.0f * k / 14;
        if (k % 2 == 1) x -= tooth / 4, y += tooth;
        blade[4 + 2 * k] = x;
        blade[5 + 2 * k] = y;
    }
    c.count = 0;
    c.fill(blade, 17, 7, 1);
    c.fill(blade, 17, 6, 0.34f);
    c.stroke(blade, 17, 6, true, 1, 0.7f, 0, 0, 0);
    // Skips the blade's two top corners, so only the cutting edge is highlighted.
    c.stroke(blade + 4, 15, 2, false, 1.75f, 1, 0, 0, 0);

    if (f.cut < 0.25f) {
        const float F = std::exp(-f.cut / 0.05f) * unit(f.strike) * unit(f.sharp);
        if (F > 0.02f) {
            pen::line(c, 376, 96, 376, 128, 5, 2.4f + 2.4f * F, std::min(1.3f * F, 1.0f));
            for (float a : {-1.0f, -0.5f, 0.0f, 0.5f, 1.0f}) {
                const float dx = std::sin(a), dy = -std::cos(a);
                const float far = 7.5f + 9 * F;
                pen::line(c, 377 + 2.5f * dx, 96 + 2.5f * dy, 377 + far * dx, 96 + far * dy, 5, 1.2f,
                          std::min(F, 1.0f));
            }
        }
    }
}

void drawRift(Canvas& c, const LineFrame& f) {
    const RiftPath& path = riftPath();
    const RiftFilm film = riftFilm(f, path);
    float positions[kMostMarks], waves[kMostMarks];
    const int n = riftMarks(f, path, film.head, positions, waves);

    roller(c, 332, 129.6f);
    FilmStyle style;
    style.wear = f.macros[0];
    style.tear = f.macros[1];
    style.glow = film.glow;
    style.glowFrom = 190;
    style.glowTo = 254;
    style.startArc = path.gateArc;
    style.tornEnds = 2;  // only the front end is torn
    drawFilm(c, PathMapping{&path, film.shake}, positions, waves, n, style, 0, film.head, film.feed);
    drawReel(c, f);
    drawPrinter(c, f, path);
    drawCutter(c, f);
    // drawPieces indexes 16 entries straight away, so the null check belongs here.
    if (f.pieces) drawPieces(c, f);
}

}  // namespace kelvo::display::visuals::line
