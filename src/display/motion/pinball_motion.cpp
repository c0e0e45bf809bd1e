// The pinball scene frame: bumper lights from the sounding notes, balls bounced on their notes,
// missed notes placed, balls launched ahead of coming notes from the Song's look-ahead.
#include <algorithm>
#include <cmath>

#include "display/core/display.h"
#include "display/motion/motion.h"
#include "display/motion/pinball_solvers.h"
#include "display/motion/song_lookahead.h"
#include "engine/sequencer.h"
#include "engine/telemetry.h"
#include "model/project.h"

namespace kelvo::display {
namespace {

using visuals::line::PinballLayout;

// Seconds a layout change takes to settle. Until morphAt + kMorph a missed note gets no ball and
// no drop is planned to land, since the solvers work with the final positions.
constexpr float kMorph = 0.55f;

struct Vec2 {
    float x, y;
};

float finiteOr0(float v) { return std::isfinite(v) ? v : 0.0f; }

// The bumper whose pitch group lies nearest p; the lowest index on ties.
int nearestBumper(const PinballLayout& layout, int p) {
    // Index 0 is also the answer for an empty layout, so the result has to be compared with the
    // bumper count before a ball is sent there.
    int best = 0;
    int bestDistance = 1 << 30;
    for (int i = 0; i < std::clamp(layout.count, 0, 8); ++i) {
        const int d = p < layout.lo[i] ? layout.lo[i] - p : (p > layout.hi[i] ? p - layout.hi[i] : 0);
        if (d < bestDistance) bestDistance = d, best = i;
    }
    return best;
}

Vec2 normalOf(const PinballTable& table, int bumper, float x, float y) {
    const float dx = x - table.bx(bumper), dy = y - table.by(bumper);
    const float l = std::sqrt(dx * dx + dy * dy);
    if (!(l >= 0.001f)) return {0, -1};
    return {dx / l, dy / l};
}

// One frame's working set, built in updatePinball and handed to the helpers. It refers to the
// lasting Pinball state; the onsets beside it count their seconds from the current clock, so they
// hold for this frame alone.
struct Scene {
    Pinball& p;
    PinballTable table;
    PinballOnsets onsets;
    float lead = 0.6f;
    bool playing = false;
    // Arc clearance tests the frame's drop searches may still spend.
    int budget = kDropBudget;
};

bool runsAhead(const State& state, const Telemetry& tm, int t) {
    if (!state.project || !state.telemetry || !tm.playing || tm.countSteps >= 1) return false;
    if (!std::isfinite(tm.stepPhase) || !std::isfinite(tm.transportStep)) return false;
    const Project& p = *state.project;
    if (p.tracks[t].mute) return false;
    for (int i = 0; i < kMaxTracks; ++i)
        if (p.tracks[i].solo && i != t) return false;
    const auto [first, end] = trackNoteRange(p, t);
    return end > first;
}

// The coming four note times with the bumpers they strike.
PinballOnsets lookAhead(const State& state, const Telemetry& tm, int t, const PinballLayout& layout) {
    PinballOnsets out;
    if (!runsAhead(state, tm, t)) return out;
    const Project& project = *state.project;
    const Track& track = project.tracks[t];
    const TimingContext ctx = timingContext(&project, tm);
    const bool mono = track.voiceMode == 1 || track.voiceMode == 2;
    const float humanize = std::isfinite(project.humanize) ? project.humanize : 0.0f;
    const double start = std::floor(tm.transportStep);
    std::array<double, 4> at{};
    for (int k = 0; k < ctx.cap; ++k) {
        // Leaves room for a note that plays up to one step ahead of its own: with at[3] = 2.5,
        // step 3 is still read, since 2 > 2.5 fails, and step 4 ends the scan.
        if (out.count == 4 && k - 1 > at[3]) break;
        const Step step = songStepAt(project, t, loopStep(ctx.loop, k));
        const int lowest = mono ? monoSlot(step) : -1;
        for (int j = 0; j < kSlotsPerStep; ++j) {
            const Note& note = step.notes[j];
            if (note.velocity == 0 || (mono && j != lowest)) continue;
            const std::uint32_t A = noteCount(start, k, note);
            if (!chancePlays(t, j, A, note)) continue;
            const double base = noteOffset(t, j, A, note, humanize);
            // Bits 2 and 3 of the flags give 1 to 4 evenly spaced hits. Flags of 8 give R = 3, so
            // a note in step 5 with no offset hits at 5, 5.33 and 5.67.
            const int R = ((note.flags >> 2) & 3) + 1;
            const std::uint8_t bit = static_cast<std::uint8_t>(1u << nearestBumper(layout, note.pitch));
            for (int m = 0; m < R; ++m) {
                const double x = k + base + static_cast<double>(m) / R;
                if (!(x > ctx.phase + 0.000001)) continue;
                // Hits closer than 0.0001 step become one onset with several bits in its mask, so
                // a chord takes up one of the four places instead of several.
                bool merged = false;
                for (int i = 0; i < out.count && !merged; ++i)
                    if (std::fabs(at[i] - x) < 0.0001) out.mask[i] |= bit, merged = true;
                if (merged) continue;
                // While fewer than four are held the hit is appended; after that it replaces the
                // latest one, provided it comes earlier. The swaps below restore the ascending
                // order that the replacement test relies on.
                int slot;
                if (out.count < 4) slot = out.count++;
                else if (x < at[3]) slot = 3;
                else continue;
                at[slot] = x;
                out.mask[slot] = bit;
                for (int i = slot; i > 0 && at[i] < at[i - 1]; --i) {
                    std::swap(at[i], at[i - 1]);
                    std::swap(out.mask[i], out.mask[i - 1]);
                }
            }
        }
    }
    for (int i = 0; i < out.count; ++i) out.seconds[i] = secondsUntil(ctx, at[i]);
    return out;
}

// The onset of the list that holds bumper b at clock time T, or -1.
int onsetAt(const Scene& s, int bumper, double T) {
    if (bumper >= 8) return -1;
    // The seconds are worked out anew in each frame, so a planned time is matched within 20 ms
    // instead of exactly. The 4 ms are the lag that planned hits carry behind their note; both
    // sides need it.
    for (int l = 0; l < s.onsets.count; ++l)
        if ((s.onsets.mask[l] & (1u << bumper)) && std::fabs(s.p.clock + s.onsets.seconds[l] + 0.004 - T) < 0.02)
            return l;
    return -1;
}

void giveLeg(Scene& s, Pinball::Ball& ball, const PinballLeg& leg) {
    // Gives up the old slot before the search, because allocLeg skips slots that a ball refers to.
    ball.leg = 255;
    ball.leg = allocLeg(s.p, leg);
}

PinballLeg flight(const Scene& s, float x0, float y0, float x1, float y1, float dur, std::uint8_t to) {
    const float T = std::max(dur, 0.004f);
    const float g = s.table.gravity;
    return {s.p.clock, dur, x0, y0, (x1 - x0) / T, (y1 - y0) / T - g * T / 2, g, 1, to};
}

bool exitCheck(const PinballAim& aim) { return aim.kind == 1 || aim.kind == 2; }

// Where a ball (or a Spawn) goes after striking bumper i at contact (cx, cy) on the onset whose
// bumpers are `mask`, struck `strike` s from now: straight on to the onset `next`, or a lob and a
// rest before it, or nowhere.
struct Continuation {
    bool on = false, rest = false;
    std::uint8_t to = 255;
    double at = -1;
    // Seconds of the flight from the rest to the next strike, so the ball leaves its bumper at `at
    // - lob`.
    float lob = 0;
};

Continuation planContinuation(const Scene& s, std::uint8_t mask, int i, int next, float strike, float cx, float cy) {
    Continuation c;
    if (next < 0 || next >= s.onsets.count) return c;
    int map[8];
    mapOnsetBumpers(s.table, mask, s.onsets.mask[next], map);
    const int j = map[i];
    if (j < 0) return c;
    const float gap = s.onsets.seconds[next] - strike;
    if (!(gap > 0.04f)) return c;
    const double T2 = s.p.clock + s.onsets.seconds[next] + 0.004;
    if (ballHeadingTo(s.p, j, T2) || ballPlannedFor(s.p, j, T2)) return c;
    const PinballAim aim =
        nextAim(s.table, s.onsets, s.onsets.mask[next], j, next + 1, s.onsets.seconds[next], s.lead, s.playing);
    const Vec2 n = normalOf(s.table, i, cx, cy);
    if (!(gap < s.lead)) return c;
    bool direct = true;
    // The strike is noticed at a frame, a little after its time, so less than `gap` may be left by
    // then. Flights shorter by half a 60 Hz frame and by a whole one have to work too: for a gap
    // of 0.3 s, 0.292 and 0.283 s are tried.
    for (float d : {gap, gap - 1.0f / 120, gap - 1.0f / 60})
        direct = direct && solveHit(s.table, i, j, exitCheck(aim), cx, cy, n.x, n.y, d, aim).ok;
    if (direct) return {true, false, static_cast<std::uint8_t>(j), T2, 0};
    if (!s.playing) return c;
    const PinballLeg lob = lobLeg(s.table, i, cx, cy, n.x, n.y, 0);
    float landings[2];
    const int count = restBounces(lob, landings, 2);
    // Tries to leave at the first landing of the lob, then at the next bounce. With a gap of 0.5 s
    // and landings at 0.2 and 0.3, the flights would last 0.3 and 0.2 s; one under 0.08 s is
    // refused.
    for (int w = 0; w < count; ++w) {
        const float rest = gap - landings[w];
        if (!(rest >= 0.08f)) continue;
        if (!solveHit(s.table, i, j, exitCheck(aim), s.table.bx(i), s.table.top(i), 0, -1, rest, aim).ok) continue;
        return {true, true, static_cast<std::uint8_t>(j), T2, rest};
    }
    return c;
}

template <typename Holder>
void takeContinuation(Holder& h, const Continuation& c) {
    h.cont = c.on;
    h.contRest = c.rest;
    h.contTo = c.to;
    h.contAt = c.at;
    h.contLob = c.lob;
}

// Ball k touches bumper i at (cx, cy): on to its continuation, a lob and rest, or away.
void bounceBall(Scene& s, int k, int i, bool silent, float cx, float cy) {
    Pinball::Ball& ball = s.p.balls[k];
    const Vec2 n = normalOf(s.table, i, cx, cy);
    if (!silent) {
        s.p.bumpers[i].nx = n.x;
        s.p.bumpers[i].ny = n.y;
        ball.squashAge = 0;
        ball.squashVelocity = s.p.bumpers[i].velocity;
        ball.snx = n.x;
        ball.sny = n.y;
    } else {
        // No strike was seen for this landing, so the plan for a following note is dropped and the
        // ball leaves by the plain bounce at the end.
        ball.cont = false;
    }
    const int l = ball.cont ? onsetAt(s, ball.contTo, ball.contAt) : -1;
    if (l >= 0) {
        ball.hitTo = 255;
        ball.hitAt = -1;
        if (ball.contRest) {
            giveLeg(s, ball, lobLeg(s.table, i, cx, cy, n.x, n.y, s.p.clock));
            ball.leaveAt = ball.contAt - ball.contLob;
            return;
        }
        const int to = ball.contTo;
        const float T = s.onsets.seconds[l] + 0.004f;
        const PinballAim aim =
            nextAim(s.table, s.onsets, s.onsets.mask[l], to, l + 1, s.onsets.seconds[l], s.lead, s.playing);
        // Solved again for the time really left, since planContinuation could not know the exact
        // moment of the strike. When no arc passes, hit still holds the least bad point, so the
        // ball flies on either way.
        const PinballHit hit = solveHit(s.table, i, to, exitCheck(aim), cx, cy, n.x, n.y, T, aim);
        giveLeg(s, ball, flight(s, cx, cy, hit.x, hit.y, T, static_cast<std::uint8_t>(to)));
        ball.hitTo = static_cast<std::uint8_t>(to);
        ball.hitAt = s.p.clock + T;
        takeContinuation(ball, planContinuation(s, s.onsets.mask[l], to, l + 1, s.onsets.seconds[l], hit.x, hit.y));
        return;
    }
    ball.hitTo = 255;
    ball.hitAt = -1;
    ball.cont = ball.contRest = false;
    const PinballArc arc = solveBounceOff(s.table, i, cx, cy, n.x, n.y);
    PinballLeg leg{s.p.clock, std::max(arc.dur, 0.05f), cx, cy, arc.vx, arc.vy, s.table.gravity, 1, 255};
    giveLeg(s, ball, leg);
}

// Where every bumper stands as shown at the clock, mid-morph included.
void shownBumper(const Pinball& p, int i, float& x, float& y, float& r) {
    const double e = (p.clock - p.morphAt) / kMorph;
    if (e >= 1) {
        x = p.x[i], y = p.y[i], r = p.r[i];
        return;
    }
    const float f = static_cast<float>(std::clamp(e, 0.0, 1.0));
    const float Y = f < 0.5f ? 4 * f * f * f : 1 - 4 * (1 - f) * (1 - f) * (1 - f);
    if (p.fromR[i] <= 0) {
        // A fromR of 0 is how changeLayout marks a new bumper, which grows in place after 15 % of
        // the morph. With q going from -1 to 0 its radius starts at 0, overshoots to about 1.09 of
        // full size at q = -0.41, and settles at 1.
        const float q = static_cast<float>(std::clamp((e - 0.15) / 0.85, 0.0, 1.0)) - 1;
        x = p.x[i], y = p.y[i], r = p.r[i] * (1 + 2.6f * q * q * q + 1.6f * q * q);
        return;
    }
    x = p.fromX[i] + (p.x[i] - p.fromX[i]) * Y;
    y = p.fromY[i] + (p.y[i] - p.fromY[i]) * Y;
    r = p.fromR[i] + (p.r[i] - p.fromR[i]) * Y;
}

// Starts a morph to a new layout. Order matters: the shown positions are read first, then old
// bumpers are matched to new ones, and applyPinballLayout overwrites p.x, p.y and p.r after that.
// A change in the middle of a morph thus continues from what is on screen, without a jump.
void changeLayout(Scene& s, const PinballLayout& layout, std::uint32_t signature) {
    Pinball& p = s.p;
    const int old = std::min<int>(p.count, 8);
    float ox[8], oy[8], orr[8];
    for (int i = 0; i < old; ++i) shownBumper(p, i, ox[i], oy[i], orr[i]);
    const int n = std::clamp(layout.count, 0, 8);
    int match[8];
    matchInOrder(layout.x.data(), n, ox, old, match);
    const std::array<Pinball::Bumper, 8> before = p.bumpers;
    bool taken[8] = {};
    for (int j = 0; j < 8; ++j) {
        if (j < n && match[j] >= 0) {
            const int o = match[j];
            taken[o] = true;
            p.fromX[j] = ox[o], p.fromY[j] = oy[o], p.fromR[j] = orr[o];
            // The age moves along with the matched bumper. Without it, a note still sounding could
            // meet a bumper with a higher age and count as a new strike in step 4.
            p.bumpers[j] = before[o];
        } else {
            p.fromX[j] = j < n ? layout.x[j] : 0.0f;
            p.fromY[j] = j < n ? layout.y[j] : 0.0f;
            p.fromR[j] = 0;
            p.bumpers[j] = Pinball::Bumper{};
        }
    }
    int gone = 0;
    p.goneX = p.goneY = p.goneR = {};
    for (int i = 0; i < old; ++i) {
        if (taken[i]) continue;
        p.goneX[gone] = ox[i], p.goneY[gone] = oy[i], p.goneR[gone] = orr[i];
        ++gone;
    }
    p.goneCount = static_cast<std::uint8_t>(gone);
    p.morphAt = p.clock;
    applyPinballLayout(p, layout, signature);
    const float g = s.table.gravity;
    // Targets and planned times belong to the old table, so each live ball gives them up, flies on
    // from where it is with no bumper ahead, and starts to fade; stepBalls frees it after 0.22 s.
    for (Pinball::Ball& ball : p.balls) {
        if (ball.leg >= 48) continue;
        const PinballLeg& leg = p.legs[ball.leg];
        float x, y;
        pinballLegAt(leg, p.clock, x, y);
        float vx = x >= 240 ? 40.0f : -40.0f, vy = -90;
        if (leg.kind == 1 && p.clock < leg.t0 + leg.dur) {
            vx = leg.vx;
            vy = leg.vy + leg.g * static_cast<float>(std::max(p.clock - leg.t0, 0.0));
        }
        const float dur = std::max((vy + std::sqrt(std::max(vy * vy + 2 * g * (kFloorY - y), 0.0f))) / g, 0.05f);
        ball = Pinball::Ball{};
        ball.leg = allocLeg(p, PinballLeg{p.clock, dur, x, y, vx, vy, g, 1, 255});
        ball.fadeAt = p.clock;
    }
    for (Pinball::Spawn& spawn : p.spawns) spawn = Pinball::Spawn{};
    p.misses = {};
}

// The remembered search of the drop onto bumper b at clock time T, or null.
Pinball::Miss* searchOf(Pinball& p, int bumper, double T) {
    for (Pinball::Miss& m : p.misses)
        if (m.at >= 0 && m.bumper == bumper && std::fabs(m.at - T) < 0.02) return &m;
    return nullptr;
}

void rememberSearch(Pinball& p, Pinball::Miss* known, int bumper, double T, int next, bool paused) {
    if (!known) {
        known = &p.misses[p.missNext];
        p.missNext = static_cast<std::uint8_t>((p.missNext + 1) % p.misses.size());
    }
    *known = {T, static_cast<std::uint8_t>(bumper), static_cast<std::uint8_t>(next), paused};
}

void planSpawns(Scene& s) {
    Pinball& p = s.p;
    const PinballOnsets& o = s.onsets;
    // Per onset: 0 when nothing is pending, 1 when a ball's continuation is due to cover one of
    // its bumpers, 2 when a drop was put off. Anything but 0 holds back the drops of the next
    // onset.
    int states[4] = {};
    for (int l = 0; l < o.count; ++l) {
        const float sl = o.seconds[l];
        if (!(sl <= 2) || p.clock + sl < p.morphAt + kMorph) continue;
        bool skipped = false, planned = false;
        for (int m = 0; m < std::min<int>(p.count, 8); ++m) {
            if (!(o.mask[l] & (1u << m))) continue;
            const double T = p.clock + sl + 0.004;
            if (ballHeadingTo(p, m, T)) continue;
            if (ballPlannedFor(p, m, T)) {
                planned = true;
                continue;
            }
            int free = -1;
            for (int i = 0; i < 12 && free < 0; ++i)
                if (p.spawns[i].at < 0) free = i;
            // A ball of the onset before may yet be planned on to this bumper, so drops wait until
            // that onset is settled. The fourth of a full list waits as well: the onset after it
            // is not known yet, so its continuation cannot be planned.
            if ((l > 0 && states[l - 1] != 0) || (o.count == 4 && l == 3) || free < 0) {
                skipped = true;
                continue;
            }
            // A drop that found no path stays failed for its note: the search is too costly to
            // repeat every frame, and the missed-strike placement covers the note. A search that
            // ran out of the frame's budget goes on in the next frame where it stopped.
            Pinball::Miss* known = searchOf(p, m, T);
            if (known && !known->paused) continue;
            if (s.budget <= 0) {
                skipped = true;
                continue;
            }
            const PinballAim aim = nextAim(s.table, o, o.mask[l], m, l + 1, sl, s.lead, s.playing);
            DropProgress progress{known ? known->next : 0, s.budget};
            const PinballDrop drop =
                solveDrop(s.table, m, exitCheck(aim), static_cast<float>(T - p.clock), aim, progress);
            s.budget = progress.budget;
            if (!drop.ok) {
                const bool paused = progress.next < kDropCandidates;
                rememberSearch(p, known, m, T, progress.next, paused);
                if (paused) skipped = true;
                continue;
            }
            if (known) *known = Pinball::Miss{};
            Pinball::Spawn& spawn = p.spawns[free];
            spawn = Pinball::Spawn{};
            spawn.at = T - drop.flight;
            spawn.hitAt = T;
            const float g = s.table.gravity;
            // The 14 in the vertical speed has to equal -kEntryY, the height where the leg starts;
            // otherwise the arc would not end at drop.cy.
            spawn.leg = {T - drop.flight,
                         drop.flight,
                         drop.x,
                         kEntryY,
                         (drop.cx - drop.x) / drop.flight,
                         (drop.cy + 14) / drop.flight - g * drop.flight / 2,
                         g,
                         1,
                         static_cast<std::uint8_t>(m)};
            takeContinuation(spawn, planContinuation(s, o.mask[l], m, l + 1, sl, drop.cx, drop.cy));
        }
        states[l] = skipped ? 2 : (planned ? 1 : 0);
    }
}

void freeBall(Pinball::Ball& ball) { ball = Pinball::Ball{}; }

// Moves on the balls whose leg or rest has ended. It runs after the strikes are handled, so a ball
// hit in this frame already has its new leg and is left alone.
void stepBalls(Scene& s) {
    Pinball& p = s.p;
    const bool waiting = s.playing && s.onsets.count > 0;
    for (int k = 0; k < 16; ++k) {
        Pinball::Ball& ball = p.balls[k];
        if (ball.leg >= 48) continue;
        // A copy, because giveLeg may reuse this very slot while leg.to is still needed below.
        const PinballLeg leg = p.legs[ball.leg];
        if (ball.fadeAt >= 0) {
            if (p.clock - ball.fadeAt >= 0.22) freeBall(ball);
            continue;
        }
        if (leg.kind == 1) {
            const double end = leg.t0 + leg.dur;
            if (p.clock < end) continue;
            if (leg.to < 8 && leg.to < p.count) {
                // An arrived ball stays on its contact point for up to 0.06 s, so that a late note
                // can still strike it in step 6. After that it bounces without a squash. One no
                // longer meant for this bumper does not wait.
                if (p.clock - end >= 0.06 || leg.to != ball.hitTo) {
                    float x, y;
                    pinballLegAt(leg, end, x, y);
                    bounceBall(s, k, leg.to, true, x, y);
                }
            } else {
                freeBall(ball);
            }
            continue;
        }
        if (leg.kind != 3) continue;
        if (!(leg.to < p.count)) {
            freeBall(ball);
            continue;
        }
        // While notes are coming the ball sits until leaveAt, and a negative leaveAt lets it sit
        // on with no set time. When playback stops or the list is empty it goes at once.
        if (waiting && (ball.leaveAt < 0 || p.clock < ball.leaveAt)) continue;
        float x, y;
        pinballLegAt(leg, p.clock, x, y);
        const int l = waiting && ball.cont && ball.contRest ? onsetAt(s, ball.contTo, ball.contAt) : -1;
        if (l >= 0) {
            const int to = ball.contTo;
            const float dur = static_cast<float>(std::max(ball.contAt - p.clock, 0.05));
            const PinballAim aim =
                nextAim(s.table, s.onsets, s.onsets.mask[l], to, l + 1, s.onsets.seconds[l], s.lead, s.playing);
            const PinballHit hit = solveHit(s.table, leg.to, to, exitCheck(aim), x, y, 0, -1, dur, aim);
            giveLeg(s, ball, flight(s, x, y, hit.x, hit.y, dur, static_cast<std::uint8_t>(to)));
            ball.hitTo = static_cast<std::uint8_t>(to);
            ball.hitAt = ball.contAt;
            p.bumpers[leg.to].kick = 0;
            ball.leaveAt = -1;
            ball.squashAge = 0;
            ball.squashVelocity = 0.5f;
            ball.snx = 0;
            ball.sny = -1;
            takeContinuation(ball, planContinuation(s, s.onsets.mask[l], to, l + 1, s.onsets.seconds[l], hit.x, hit.y));
            continue;
        }
        const PinballArc arc = solveBounceOff(s.table, leg.to, x, y, 0, -1);
        giveLeg(s, ball, PinballLeg{p.clock, std::max(arc.dur, 0.05f), x, y, arc.vx, arc.vy, s.table.gravity, 1, 255});
        ball.cont = ball.contRest = false;
        ball.leaveAt = -1;
    }
}

}  // namespace

// Advances the scene by dt. The steps depend on their order: time moves first, strikes are read
// from telemetry next, and the look-ahead list has to exist before a struck ball can choose its
// next target. New drops are planned after the balls have settled their own plans, so that no
// strike is served twice.
void Display::updatePinball(const State& state, float dt, bool audible, bool reset) {
    Pinball& p = motion_.visual.pin;
    static const Telemetry empty{};
    const Telemetry& tm = state.telemetry ? *state.telemetry : empty;
    const int t = clampTrack(state.track);
    const Track& track = shownTrack(state);

    Scene s{p, {}, {}, 0.6f, tm.playing};
    s.table.gravity = pinballGravity(state.project ? state.project->bpm : 120.0f);
    // A level hop of `lead` seconds peaks at gravity * lead^2 / 8, about 92 units whatever the
    // tempo; at gravity 2048 lead is 0.6 s.
    s.lead = 0.6f * std::sqrt(2048 / std::max(s.table.gravity, 1.0f));
    s.table.layout = visuals::line::pinballLayout(state.project, static_cast<unsigned>(t), track.transpose);
    const std::uint32_t signature = visuals::line::layoutSignature(s.table.layout);

    // 1. Reset or time.
    const bool fresh = reset || p.set == 0;
    if (fresh) {
        p = Pinball{};
        for (PinballLeg& leg : p.legs) leg = PinballLeg{};
        applyPinballLayout(p, s.table.layout, signature);
    } else {
        const float step = std::max(finiteOr0(dt), 0.0f);
        p.clock += step;
        for (Pinball::Bumper& b : p.bumpers) {
            b.age = std::min(b.age + step, 9.0f);
            b.kick = std::min(b.kick + step, 9.0f);
        }
        for (Pinball::Ball& b : p.balls) b.squashAge = std::min(b.squashAge + step, 9.0f);
    }

    // 2. Layout change.
    if (signature != p.set) changeLayout(s, s.table.layout, signature);

    // 3. Bumper lights.
    float level[8] = {}, noteTime[8], noteVelocity[8] = {};
    bool sounding[8] = {};
    for (float& v : noteTime) v = 9;
    if (audible) {
        for (int i = 0; i < std::min<int>(tm.noteCount[t], 6); ++i) {
            const float lv = std::clamp(finiteOr0(tm.noteLevels[t][i]), 0.0f, 1.0f);
            const float time = std::clamp(finiteOr0(tm.noteSeconds[t][i]), 0.0f, 9.0f);
            if (lv < 0.008f && time > 0.05f) continue;
            const int b = nearestBumper(s.table.layout, tm.notePitches[t][i]);
            sounding[b] = true;
            level[b] = std::max(level[b], lv);
            if (time < noteTime[b]) {
                noteTime[b] = time;
                noteVelocity[b] = std::clamp(finiteOr0(tm.noteVelocities[t][i]), 0.0f, 1.0f);
            }
        }
    }

    // 4. Fresh onsets and the ring.
    bool struck[8] = {};
    std::uint8_t struckMask = 0;
    for (int i = 0; i < 8; ++i) {
        Pinball::Bumper& b = p.bumpers[i];
        if (sounding[i]) {
            // The bumper's age runs on by itself, so a note younger than it by more than 0.02 s is
            // taken as a new one. Age 0.5 against a note time of 0.01 is a strike, while 0.5
            // against 0.49 just corrects the age.
            if (b.age > noteTime[i] + 0.02f) {
                b.age = noteTime[i];
                b.velocity = noteVelocity[i];
                b.nx = 0;
                b.ny = -1;
                // After a reset, a note that is already 0.02 s old lights its bumper but does not
                // count as struck, so no ball appears for it.
                if (!(fresh && noteTime[i] >= 0.02f) && i < p.count) {
                    struck[i] = true;
                    struckMask = static_cast<std::uint8_t>(struckMask | (1u << i));
                }
            } else if (std::fabs(noteTime[i] - b.age) < 0.05f) {
                b.age = noteTime[i];
            }
        }
        if (fresh) {
            b.ring = level[i];
        } else if (dt > 0) {
            // The light rises with a time constant of 12 ms and falls with 120 ms, at a pace that
            // does not depend on the frame rate. A 16 ms frame covers about 74 % of the way up but
            // 12 % of the way down.
            const float T = level[i] > b.ring ? 0.012f : 0.12f;
            b.ring += (level[i] - b.ring) * (1 - std::exp(-dt / T));
            if (std::fabs(level[i] - b.ring) < 0.002f) b.ring = level[i];
        }
    }

    // 5. Onset look-ahead.
    s.onsets = lookAhead(state, tm, t, s.table.layout);

    // 6. Struck bumpers meet the balls on their way to them.
    bool missed[8] = {};
    for (int j = 0; j < 8; ++j) {
        if (!struck[j]) continue;
        int hit = -1;
        for (int k = 0; k < 16 && hit < 0; ++k) {
            const Pinball::Ball& ball = p.balls[k];
            if (ball.leg >= 48 || ball.hitTo != j) continue;
            const PinballLeg& leg = p.legs[ball.leg];
            // A note may sound up to 22 ms before the ball arrives; that still counts as a hit,
            // and the bounce starts from the planned contact point.
            if (leg.kind == 1 && leg.to == j && p.clock >= leg.t0 + leg.dur - 1.0 / 45) hit = k;
        }
        if (hit < 0) {
            missed[j] = true;
            continue;
        }
        const PinballLeg& leg = p.legs[p.balls[hit].leg];
        float x, y;
        pinballLegAt(leg, leg.t0 + leg.dur, x, y);
        bounceBall(s, hit, j, false, x, y);
    }

    // 7. A note without a ball gets one on its bumper at once.
    if (p.clock >= p.morphAt + kMorph)
        for (int j = 7; j >= 0; --j) {
            if (!missed[j]) continue;
            const int k = claimBall(p);
            float ex, ey, cx, cy;
            entryPoint(s.table, j, ex, ey, cx, cy);
            Pinball::Ball& ball = p.balls[k];
            giveLeg(s, ball, PinballLeg{p.clock, 0, ex, ey, cx, cy, s.table.gravity, 2, static_cast<std::uint8_t>(j)});
            // The struck note itself is already past, so the onset that follows it is entry 0 of
            // the list, and the strike lies 0 s from now.
            takeContinuation(ball, planContinuation(s, struckMask, j, 0, 0, cx, cy));
            bounceBall(s, k, j, false, cx, cy);
        }

    // 8. Balls.
    stepBalls(s);

    // 9. Spawns enter.
    if (!tm.playing)
        for (Pinball::Spawn& spawn : p.spawns) spawn = Pinball::Spawn{};
    for (Pinball::Spawn& spawn : p.spawns) {
        if (!(spawn.at >= 0 && spawn.at <= p.clock)) continue;
        const int k = claimBall(p);
        Pinball::Ball& ball = p.balls[k];
        // The leg keeps its planned start time, so a drop picked up part of a frame late is
        // already on its way and lands when planned.
        giveLeg(s, ball, spawn.leg);
        ball.hitTo = spawn.leg.to;
        ball.hitAt = spawn.hitAt;
        ball.contAt = spawn.contAt;
        ball.contLob = spawn.contLob;
        ball.contTo = spawn.contTo;
        ball.cont = spawn.cont;
        ball.contRest = spawn.contRest;
        spawn = Pinball::Spawn{};
    }

    // 10. New spawns for the coming notes.
    planSpawns(s);

    // 11. Rebase the clock once the scene is empty.
    if (p.clock > 600 && p.clock >= p.morphAt + kMorph) {
        // Balls and spawns hold absolute times such as hitAt and leaveAt that are not shifted
        // here, so the clock may go back to 0 only when none is left. morphAt moves along and
        // stays far enough in the past to count as finished.
        bool busy = false;
        for (const Pinball::Ball& b : p.balls) busy = busy || b.leg < 48;
        for (const Pinball::Spawn& sp : p.spawns) busy = busy || sp.at >= 0;
        if (!busy) {
            for (PinballLeg& leg : p.legs) leg.t0 -= p.clock;
            p.morphAt -= p.clock;
            p.misses = {};
            p.clock = 0;
        }
    }
}

}  // namespace kelvo::display
