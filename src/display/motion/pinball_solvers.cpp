// Pinball arcs, contacts, drops, lobs and bounces, and the leg and ball pools.
#include "display/motion/pinball_solvers.h"

#include <algorithm>
#include <cmath>

namespace kelvo::display {
namespace {

// Clearance an arc has to exceed. The minus lets it overlap a bumper's reach by almost 0.4 units
// and still pass.
constexpr float kClear = -0.4f;

struct Vec {
    float x, y;
};

float length(float x, float y) { return std::sqrt(x * x + y * y); }

// Unit vector, or straight up when too short to point anywhere.
Vec unitOr(float x, float y, float shortest) {
    const float l = length(x, y);
    if (!(l >= shortest)) return {0, -1};
    return {x / l, y / l};
}

// Launch velocity of the arc from (x0, y0) that is at (x1, y1) after dur.
Vec launch(float g, float x0, float y0, float x1, float y1, float dur) {
    const float T = std::max(dur, 0.004f);
    return {(x1 - x0) / T, (y1 - y0) / T - g * T / 2};
}

float direction(float nx, float ny, Vec v) { return (nx * v.x + ny * v.y) / std::max(length(v.x, v.y), 1.0f); }

constexpr float kBounceReach[6] = {36, 60, 20, 90, 8, 130};
constexpr float kBounceRise[5] = {8, 16, 3, 26, 40};

}  // namespace

// Gravity follows the length of a quarter beat, 15 / bpm seconds, so a hop over the same number of
// steps keeps its height when the tempo changes: at 120 bpm the step is 0.125 s and gravity is 32
// / 0.015625 = 2048. Below about 53 bpm the lower bound of 400 takes over.
float pinballGravity(float bpm) {
    if (!std::isfinite(bpm)) bpm = 120;
    const float step = bpm < 30 ? 0.5f : 15 / std::min(bpm, 300.0f);
    return std::clamp(32 / (step * step), 400.0f, 14000.0f);
}

void pinballLegAt(const PinballLeg& leg, double t, float& x, float& y) {
    // Kind 2 is no arc: the ball stands at (x, y) until t0 and then at (vx, vy), which hold a
    // position here rather than a speed.
    if (leg.kind == 2) {
        const bool after = t >= leg.t0;
        x = after ? leg.vx : leg.x;
        y = after ? leg.vy : leg.y;
        return;
    }
    const float D = std::max(leg.dur, 0.0f);
    float s = static_cast<float>(std::max(t - leg.t0, 0.0));
    if (leg.kind != 3) s = std::min(s, D);
    const float u = std::min(s, D);
    x = leg.x + leg.vx * u;
    y = leg.y + leg.vy * u + leg.g / 2 * u * u;
    // A kind 3 leg goes on after its landing with hops on the spot, each starting at 0.42 of the
    // speed before. Landing at 300 with gravity 2048 gives c = 126 and a hop of 0.123 s, then 53
    // and 22, and at 9 the ball rests. restBounces repeats this sum, so the factor and the limit
    // of 12 have to agree in both.
    if (leg.kind == 3 && s > D && leg.g > 1) {
        float c = std::max(leg.vy + leg.g * leg.dur, 0.0f) * 0.42f;
        float q = s - D;
        while (c > 12) {
            const float hop = 2 * c / leg.g;
            if (q < hop) {
                y -= c * q - leg.g / 2 * q * q;
                break;
            }
            q -= hop;
            c *= 0.42f;
        }
    }
}

void applyPinballLayout(Pinball& p, const visuals::line::PinballLayout& layout, std::uint32_t signature) {
    p.set = signature;
    const int n = std::clamp(layout.count, 0, 8);
    p.count = static_cast<std::uint8_t>(n);
    for (int i = 0; i < 8; ++i) {
        const bool in = i < n;
        p.x[i] = in ? layout.x[i] : 0.0f;
        p.y[i] = in ? layout.y[i] : 0.0f;
        p.r[i] = in ? layout.r[i] : 0.0f;
        p.note[i] = in ? layout.note[i] : 0.0f;
    }
}

// Hands out slots in turn and passes over those a ball still refers to, so a live leg is not
// overwritten. A ball holds one slot at a time, so with 48 slots and 16 balls one is free.
std::uint8_t allocLeg(Pinball& p, const PinballLeg& leg) {
    for (int k = 0; k < 48; ++k) {
        const int slot = (p.next + k) % 48;
        bool used = false;
        for (const Pinball::Ball& b : p.balls) used = used || b.leg == slot;
        if (used) continue;
        p.legs[slot] = leg;
        p.next = static_cast<std::uint8_t>((slot + 1) % 48);
        return static_cast<std::uint8_t>(slot);
    }
    return 255;
}

// Returns a reset ball and takes over a live one when none is free. The 1e8 puts balls on their
// way to a bumper behind those leaving for nowhere, so a coming strike is given up last; among
// equals the leg that ends soonest goes, then the one that began first. The caller has to give the
// ball a leg.
int claimBall(Pinball& p) {
    int best = -1;
    for (int i = 0; i < 16 && best < 0; ++i)
        if (p.balls[i].leg >= 48) best = i;
    if (best < 0) {
        double soonest = 0;
        double earliestStart = 0;
        for (int i = 0; i < 16; ++i) {
            const PinballLeg& leg = p.legs[p.balls[i].leg];
            double end = leg.t0 + leg.dur + (leg.to < 8 ? 1e8 : 0.0);
            end = std::min(end, 1e9);
            if (best < 0 || end < soonest || (end == soonest && leg.t0 < earliestStart))
                best = i, soonest = end, earliestStart = leg.t0;
        }
    }
    p.balls[best] = Pinball::Ball{};
    return best;
}

// Counts balls and waiting drops whose present flight ends there; ballPlannedFor covers those that
// would go there after their next strike. The 20 ms tolerance takes up the drift of predicted
// times between frames.
bool ballHeadingTo(const Pinball& p, int bumper, double t) {
    for (const Pinball::Ball& b : p.balls)
        if (b.leg < 48 && b.hitTo == bumper && std::fabs(b.hitAt - t) < 0.02) return true;
    for (const Pinball::Spawn& s : p.spawns)
        if (s.at >= 0 && s.leg.to == bumper && std::fabs(s.hitAt - t) < 0.02) return true;
    return false;
}

bool ballPlannedFor(const Pinball& p, int bumper, double t) {
    for (const Pinball::Ball& b : p.balls)
        if (b.leg < 48 && b.cont && b.contTo == bumper && std::fabs(b.contAt - t) < 0.02) return true;
    for (const Pinball::Spawn& s : p.spawns)
        if (s.at >= 0 && s.cont && s.contTo == bumper && std::fabs(s.contAt - t) < 0.02) return true;
    return false;
}

// Pairs two ordered lists so that the shorter is used up, no pairs cross and the summed distance
// is least. out gives an index into b for each entry of a, or -1. For a = {100, 200} and b = {90,
// 150, 210} the result is {0, 2}, at a total of 20.
void matchInOrder(const float* a, int na, const float* b, int nb, int* out) {
    na = std::clamp(na, 0, 8);
    nb = std::clamp(nb, 0, 8);
    for (int i = 0; i < na; ++i) out[i] = -1;
    const bool aShort = na <= nb;
    const float* s = aShort ? a : b;
    const float* l = aShort ? b : a;
    const int ns = aShort ? na : nb, nl = aShort ? nb : na;
    constexpr double kInf = 1e30;
    // cost[i][j] is the least sum for the first i of the short list placed among the first j of
    // the long one. With j < i there is no room, hence the infinity.
    double cost[9][9];
    for (int j = 0; j <= nl; ++j) cost[0][j] = 0;
    for (int i = 1; i <= ns; ++i)
        for (int j = 0; j <= nl; ++j) {
            if (j < i) {
                cost[i][j] = kInf;
                continue;
            }
            const double skip = cost[i][j - 1];
            const double pair = cost[i - 1][j - 1] + std::fabs(s[i - 1] - l[j - 1]);
            cost[i][j] = std::min(skip, pair);
        }
    int i = ns, j = nl;
    while (i > 0 && j > 0) {
        const double skip = cost[i][j - 1];
        const double pair = cost[i - 1][j - 1] + std::fabs(s[i - 1] - l[j - 1]);
        if (j > i && skip <= pair) {
            --j;
            continue;
        }
        if (aShort) out[i - 1] = j - 1;
        else out[j - 1] = i - 1;
        --i;
        --j;
    }
}

// Tells where the ball of each bumper in maskA goes in maskB, pairing in index order so that the
// order is kept. Surplus bumpers of A keep -1, and surplus ones of B get no ball from here.
void mapOnsetBumpers(const PinballTable& table, std::uint8_t maskA, std::uint8_t maskB, int out[8]) {
    float a[8] = {}, b[8] = {};
    int ia[8] = {}, ib[8] = {};
    int na = 0, nb = 0;
    const int n = std::clamp(table.layout.count, 0, 8);
    for (int i = 0; i < n; ++i) {
        if (maskA & (1u << i)) ia[na] = i, a[na++] = table.bx(i);
        if (maskB & (1u << i)) ib[nb] = i, b[nb++] = table.bx(i);
    }
    int pair[8];
    matchInOrder(a, na, b, nb, pair);
    for (int i = 0; i < 8; ++i) out[i] = -1;
    for (int k = 0; k < na; ++k)
        if (pair[k] >= 0) out[ia[k]] = ib[pair[k]];
}

void entryPoint(const PinballTable& table, int bumper, float& ex, float& ey, float& px, float& py) {
    static constexpr float kOffsets[9] = {0, -14, 14, -28, 28, -48, 48, -80, 80};
    const float X = table.bx(bumper), Y = table.by(bumper), R = table.reach(bumper);
    const int n = std::clamp(table.layout.count, 0, 8);
    // Starts straight above and widens: contact angles fan out from the top by 0.12 rad at a time
    // up to 0.72, for one start offset after another. The first clear straight line wins; without
    // one the top of the bumper is used untested.
    for (float o : kOffsets)
        for (int k = 0; k < 13; ++k) {
            const float step = 0.12f * static_cast<float>((k + 1) / 2);
            const float a = -1.5707964f + (k % 2 == 1 ? step : -step);
            const float cx = X + R * std::cos(a), cy = Y + R * std::sin(a);
            const float sx = X + o, sy = kEntryY;
            if (!(std::cos(a) * (sx - cx) + std::sin(a) * (sy - cy) > 0)) continue;
            bool clear = true;
            for (int m = 0; m < n && clear; ++m) {
                if (m == bumper) continue;
                const float mx = table.bx(m), my = table.by(m), mr = table.layout.r[m];
                if (length(cx - mx, cy - my) < mr + 6.5f) clear = false;
                for (int q = 1; q <= 23 && clear; ++q) {
                    const float f = static_cast<float>(q) / 24;
                    if (length(sx + (cx - sx) * f - mx, sy + (cy - sy) * f - my) < mr + kBallRadius - 0.4f)
                        clear = false;
                }
            }
            if (!clear) continue;
            ex = sx, ey = sy, px = cx, py = cy;
            return;
        }
    ex = X, ey = kEntryY, px = X, py = Y - R;
}

PinballAim nextAim(const PinballTable& table, const PinballOnsets& onsets, std::uint8_t mask, int bumper, int next,
                   float strike, float lead, bool playing) {
    PinballAim aim{table.bx(bumper) + 40, kFloorY, 0.35f, 0};
    if (next < 0 || next >= onsets.count) return aim;
    int map[8];
    mapOnsetBumpers(table, mask, onsets.mask[next], map);
    const int j = map[bumper];
    const float d = onsets.seconds[next] - strike;
    if (j < 0 || !(d > 0.04f && d < lead)) return aim;
    const float g = table.gravity;
    const float ti = table.top(bumper), tj = table.top(j);
    const float vy = (tj - ti) / std::max(d, 0.004f) - g * d / 2;
    const float apex = vy < 0 ? ti - vy * vy / (2 * g) : ti;
    if (apex <= kTopBand + 2) {
        // The direct arc would rise into the top band, so the ball is aimed at its own bumper's
        // top instead: 2 * sqrt(18 / g) is the time of a level hop that rises 9 units.
        if (playing) aim = {table.bx(bumper), ti, 2 * std::sqrt(18 / g), 2};
        return aim;
    }
    const Vec u = unitOr(table.bx(bumper) - table.bx(j), table.by(bumper) - table.by(j), 0.0001f);
    // The contact leans from the top of the next bumper toward the one the ball comes from. When
    // that one lies level on the left, u = (-1, 0) and w is about (-0.41, -0.91).
    const Vec w = unitOr(0.45f * u.x, 0.45f * u.y - 1, 0.0001f);
    return {table.bx(j) + table.reach(j) * w.x, table.by(j) + table.reach(j) * w.y, d, 1};
}

void reflectContact(const PinballTable& table, int bumper, float sx, float sy, float durIn, float ax, float ay,
                    float durOut, float& px, float& py) {
    const float X = table.bx(bumper), Y = table.by(bumper), R = table.reach(bumper), g = table.gravity;
    const float T1 = std::max(durIn, 0.004f), T2 = std::max(durOut, 0.004f);
    float nx = 0, ny = -1;
    // The normal of a mirror bounce points along out minus in, yet both speeds depend on the
    // contact point, which depends on the normal. So it is found by repetition: each round moves
    // the normal 0.75 of the way to the new estimate.
    for (int k = 0; k < 8; ++k) {
        const float cx = X + R * nx, cy = Y + R * ny;
        const Vec a = launch(g, sx, sy, cx, cy, T1);
        const Vec in{a.x, a.y + g * T1};
        const Vec out = launch(g, cx, cy, ax, ay, T2);
        float tx = out.x - in.x, ty = out.y - in.y;
        const float tl = length(tx, ty);
        if (tl < 0.001f) break;
        tx /= tl, ty /= tl;
        const float inl = length(in.x, in.y);
        if (in.x * tx + in.y * ty >= 0 && inl > 0.001f) tx = -in.x / inl, ty = -in.y / inl;
        nx += 0.75f * (tx - nx);
        ny += 0.75f * (ty - ny);
        const Vec n = unitOr(nx, ny, 0.0001f);
        nx = n.x, ny = n.y;
    }
    px = X + R * nx;
    py = Y + R * ny;
}

float arcClearance(const PinballTable& table, bool ignoreTop, float x, float y, float vx, float vy, float dur) {
    const int n = std::clamp(table.layout.count, 0, 8);
    float least = 1e9f;
    float bx[8], by[8], br[8];
    for (int m = 0; m < n; ++m) bx[m] = table.bx(m), by[m] = table.by(m), br[m] = table.reach(m);
    const float half = table.gravity / 2;
    // The ends, i = 0 and i = 48, are left out because the ball touches its own bumpers there.
    for (int i = 1; i <= 47; ++i) {
        const float t = dur * static_cast<float>(i) / 48;
        const float px = x + vx * t, py = y + vy * t + half * t * t;
        if (!ignoreTop) least = std::min(least, py - kTopBand);
        for (int m = 0; m < n; ++m) least = std::min(least, length(px - bx[m], py - by[m]) - br[m]);
    }
    return least;
}

PinballHit solveHit(const PinballTable& table, int from, int target, bool checkExit, float sx, float sy, float nx,
                    float ny, float dur, const PinballAim& aim, int* spent) {
    int tests = 0;
    const float X = table.bx(target), Y = table.by(target), R = table.reach(target), g = table.gravity;
    const float T = std::max(dur, 0.004f);
    float rx, ry;
    reflectContact(table, target, sx, sy, dur, aim.x, aim.y, aim.time, rx, ry);
    const float base = std::atan2(ry - Y, rx - X);
    const bool drop = from < 0;
    PinballHit best;
    float bestScore = 1e30f;
    // The first pass also demands a clear way out toward the aim; the second gives that up.
    // Fallback points are collected in the second pass, and the least bad one comes back with ok =
    // false when nothing passes.
    for (int pass = checkExit ? 0 : 1; pass < 2; ++pass) {
        const bool exit = pass == 0;
        for (int k = 0; k < 61; ++k) {
            // Angles fan out from the mirror point: k = 1 and 2 give plus and minus 0.06 rad, k =
            // 3 and 4 give 0.12, up to 1.8. Points on the underside, where sa > 0.6, are left out.
            const float step = 0.06f * static_cast<float>((k + 1) / 2);
            const float a = base + (k % 2 == 1 ? step : -step);
            const float ca = std::cos(a), sa = std::sin(a);
            if (sa > 0.6f) continue;
            const float cx = X + R * ca, cy = Y + R * sa;
            const Vec v = launch(g, sx, sy, cx, cy, T);
            const Vec arrive{v.x, v.y + g * T};
            const float up = drop ? (v.y + 60) / std::max(length(v.x, v.y), 1.0f) : direction(nx, ny, v);
            const float in = -direction(ca, sa, arrive);
            const float clear = arcClearance(table, drop, sx, sy, v.x, v.y, T);
            ++tests;
            bool pass1 = up > 0 && in > 0 && clear > kClear;
            if (pass1 && exit) {
                const Vec out = launch(g, cx, cy, aim.x, aim.y, aim.time);
                pass1 = ca * out.x + sa * out.y > 0;
                if (pass1) {
                    ++tests;
                    pass1 = arcClearance(table, aim.y >= kFloorY, cx, cy, out.x, out.y, std::max(aim.time, 0.004f)) >
                            kClear;
                }
            }
            if (pass1) {
                if (spent) *spent += tests;
                return {true, cx, cy};
            }
            if (!exit) {
                const float score = 8 * std::max(-in, 0.0f) + 8 * std::max(-up, 0.0f) + std::max(-clear, 0.0f);
                if (score < bestScore) bestScore = score, best = {false, cx, cy};
            }
        }
    }
    if (spent) *spent += tests;
    return best;
}

PinballArc solveBounceOff(const PinballTable& table, int bumper, float x, float y, float nx, float ny) {
    const float g = table.gravity;
    const float side0 = x >= table.bx(bumper) ? 1.0f : -1.0f;
    PinballArc best;
    float bestScore = 1e30f;
    // The side the ball is on comes first. Of the 60 arcs the first that clears the bumpers and
    // leaves the surface is taken; failing that, the one with the lowest penalty.
    for (float side : {side0, -side0})
        for (float dx : kBounceReach)
            for (float h : kBounceRise) {
                const float apex = std::min(y, kFloorY) - h;
                const float T = std::sqrt(2 * (y - apex) / g) + std::sqrt(2 * (kFloorY - apex) / g);
                const Vec v{side * dx / T, (kFloorY - y) / T - g * T / 2};
                const float clear = arcClearance(table, true, x, y, v.x, v.y, T);
                const float dir = direction(nx, ny, v);
                if (clear > kClear && dir > 0) return {v.x, v.y, T};
                const float score = 8 * std::max(-dir, 0.0f) + std::max(-clear, 0.0f);
                if (score < bestScore) bestScore = score, best = {v.x, v.y, T};
            }
    return best;
}

PinballDrop solveDrop(const PinballTable& table, int bumper, bool checkExit, float until, const PinballAim& aim) {
    DropProgress whole;
    return solveDrop(table, bumper, checkExit, until, aim, whole);
}

PinballDrop solveDrop(const PinballTable& table, int bumper, bool checkExit, float until, const PinballAim& aim,
                      DropProgress& progress) {
    static constexpr float kOffsets[9] = {0, -16, 16, -32, 32, -56, 56, -90, 90};
    static constexpr float kShares[6] = {1, 0.85f, 0.7f, 0.55f, 0.42f, 0.32f};
    static_assert(kDropCandidates == 6 * 9);
    const float g = table.gravity;
    // Time of a free fall from 14 above y = 0 to the bumper's top. Shares below 1 shorten it, and
    // the launch speed then points downward to make up for it.
    const float fall = std::sqrt(std::max(table.top(bumper) + 14, 1.0f) * 2 / g);
    // solveHit already retries without the exit check, so a pass with it covers the pass without.
    for (; progress.next < kDropCandidates; ++progress.next) {
        // progress.next packs both choices: 20 means share 2, which is 0.7, and offset 2, which is
        // 16 to the right.
        const float dur = fall * kShares[progress.next / 9];
        if (dur > until || dur < 0.1f) continue;
        // Returns with next on the untried candidate, which tells the caller that the search is
        // paused; after a full loop next equals kDropCandidates. A solveHit call is not cut short,
        // so the budget can end below zero.
        if (progress.budget <= 0) return {};
        const float sx = std::clamp(table.bx(bumper) + kOffsets[progress.next % 9], 20.0f, 460.0f);
        int spent = 0;
        const PinballHit hit = solveHit(table, -1, bumper, checkExit, sx, kEntryY, 0, 1, dur, aim, &spent);
        progress.budget -= spent;
        if (hit.ok) return {true, sx, kEntryY, dur, hit.x, hit.y};
    }
    return {};
}

PinballLeg lobLeg(const PinballTable& table, int bumper, float x0, float y0, float nx, float ny, double t0) {
    static constexpr float kRise[5] = {9, 14, 6, 20, 30};
    const float g = table.gravity;
    const float tx = table.bx(bumper), ty = table.top(bumper);
    PinballLeg best{t0, 0, x0, y0, 0, 0, g, 3, static_cast<std::uint8_t>(bumper)};
    float bestScore = 1e30f;
    for (float h : kRise) {
        const float apex = std::min(ty, y0) - h;
        const float T = std::sqrt(2 * (y0 - apex) / g) + std::sqrt(2 * (ty - apex) / g);
        const Vec v = launch(g, x0, y0, tx, ty, T);
        const float clear = arcClearance(table, false, x0, y0, v.x, v.y, std::max(T, 0.004f));
        const float dir = direction(nx, ny, v);
        const float score = 8 * std::max(-dir, 0.0f) + std::max(-clear, 0.0f);
        const bool good = clear > kClear && dir > 0;
        if (good || score < bestScore) {
            bestScore = score;
            best.dur = T;
            best.vx = v.x;
            best.vy = v.y;
        }
        if (good) break;
    }
    return best;
}

// Gives landing times in seconds after the leg's start, the first being the end of the arc itself.
// With dur = 0.2, gravity 2048 and a landing speed of 300 they are 0.2, 0.323 and 0.375. At most n
// are written, and the return value says how many.
int restBounces(const PinballLeg& leg, float* out, int n) {
    if (n < 1) return 0;
    float at = std::max(leg.dur, 0.0f);
    out[0] = at;
    int count = 1;
    float c = std::max(leg.vy + leg.g * leg.dur, 0.0f) * 0.42f;
    while (leg.g > 1 && c > 12 && count < n) {
        at += 2 * c / leg.g;
        out[count++] = at;
        c *= 0.42f;
    }
    return count;
}

}  // namespace kelvo::display
