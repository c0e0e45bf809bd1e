// The arcade family's scene: the coming notes of the shown Track, the sounding and held notes,
// and one frame of enemies, bolts, debris, zaps, beams, drones and the ship.
#include "display/motion/arcade_motion.h"

#include <algorithm>
#include <cmath>

#include "display/core/display.h"
#include "display/motion/motion.h"
#include "display/motion/song_lookahead.h"
#include "engine/sequencer.h"
#include "engine/telemetry.h"
#include "model/project.h"

namespace kelvo::display {
namespace {

using Arcade = VisualMotion::Arcade;
using visuals::line::ArcadeInput;

constexpr float kPi = 3.14159265f;

float clampUnit(float v) { return std::isfinite(v) ? std::clamp(v, 0.0f, 1.0f) : 0.0f; }

// The transposition the arcade rounds the Track's notes by.
int transposition(const Track& track) {
    // lround has no meaningful result for a non-finite value, so that case takes the lower limit.
    if (!std::isfinite(track.transpose)) return -48;
    return static_cast<int>(std::lround(std::clamp(track.transpose, -48.0f, 48.0f)));
}

// Takes the middle between the lowest and highest transposed pitch, not the average, so many
// repeats of one note do not shift the picture. Pitches 60 and 67 give 63.5, rounded to 64. A
// track without notes centres on the transposed 60.
float pitchCentre(const Project* project, int t, int shift) {
    int lo = 128, hi = -1;
    if (project) {
        const auto [first, end] = trackNoteRange(*project, t);
        for (int i = first; i < end; ++i) {
            const Note& n = project->notes[i].note;
            if (n.velocity == 0) continue;
            const int p = std::clamp(static_cast<int>(n.pitch) + shift, 0, 127);
            lo = std::min(lo, p);
            hi = std::max(hi, p);
        }
    }
    if (hi < 0) return static_cast<float>(std::clamp(60 + shift, 0, 127));
    return std::round((hi + lo) / 2.0f);
}

// The 0..1 value of a debris draw.
float R(std::uint32_t u) {
    // The result depends on the input alone, so the same seed repeats the same burst. Ten bits are
    // kept and divided by 1023, so both 0 and 1 can occur.
    std::uint32_t z = u ^ (u >> 15);
    z *= 0x85ebca77u;
    return static_cast<float>(((z >> 8) ^ (z >> 21)) & 1023u) / 1023;
}

bool onRow(const Arcade& a, float row) { return std::fabs(a.y - row) < 0.5f; }

// The bolts form a ring: when the slots are used up, the oldest bolt is overwritten even if it is
// still flying.
Arcade::Bolt& nextBolt(Arcade& a) {
    Arcade::Bolt& b = a.bolts[a.nextBolt % a.bolts.size()];
    a.nextBolt = static_cast<std::uint8_t>((a.nextBolt + 1) % a.bolts.size());
    return b;
}

// Remembers that this pitch has just been shown as a hit. playArcade looks here before it zaps a
// sounding note, so one note does not explode twice.
void land(Arcade& a, std::uint8_t pitch) {
    a.landings[a.nextLanding % 8] = {0, pitch};
    a.nextLanding = static_cast<std::uint8_t>((a.nextLanding + 1) % 8);
}

int variantOf(float m) { return m < 0.33f ? 0 : (m < 0.66f ? 1 : 2); }

std::uint8_t enemySeed(int pitch, double key) {
    // At 64 units per step, two hits of a ratchet get different seeds. The range test comes before
    // the cast, because converting a negative, huge or NaN double to an unsigned integer is
    // undefined.
    const double scaled = key * 64;
    const std::uint32_t k = scaled > 0 && scaled < 4294967296.0 ? static_cast<std::uint32_t>(scaled) : 0u;
    // The added 1 keeps pitch 0 at key 0 from hashing to 0.
    std::uint32_t x = (static_cast<std::uint32_t>(pitch) + k + 1u) * 0x9e3779b1u;
    x ^= x >> 15;
    x *= 0x85ebca77u;
    return static_cast<std::uint8_t>((x ^ (x >> 13)) & 0xffu);
}

// Fires at enemy i: the ship's bolts from x 12 when it is on the row, else a drone's from 18.
void fireAt(Arcade& a, int i, const ArcadeInput& in, float V) {
    Arcade::Enemy& e = a.enemies[i];
    const bool ship = V == 12;
    // The drone has to stay until the hit and a little beyond, hence the extra 0.35 s.
    if (!ship) dispatchDrone(a, e.row, e.hitIn + 0.35f);
    const float m2 = in.macros[2];
    const int count = m2 < 0.33f ? 1 : (m2 < 0.66f ? 2 : 3);
    // Row offsets by number of bolts: a macro of 0.5 fires two bolts, one row above and one below
    // the enemy.
    static constexpr float kRows[3][3] = {{0, 0, 0}, {-1, 1, 0}, {-2, 0, 2}};
    for (int b = 0; b < count; ++b) {
        Arcade::Bolt& bolt = nextBolt(a);
        bolt = {V, e.row + kRows[count - 1][b], V, static_cast<std::int8_t>(i), 0, true};
    }
    const float m3 = in.macros[3];
    // The ship's two extra shots start on opposite sides of its orbit and have no target (-1), so
    // in the bolt step they fly straight on. Drones do not fire them.
    if (ship && m3 > 0.5f) {
        const float r = 5 * std::min(m3, 1.0f) + 8;
        const double angle = 3 * a.orbit;
        for (int s = 0; s < 2; ++s) {
            // Reducing the angle as a double first keeps it precise, since the orbit time grows
            // for as long as notes play.
            const float t = static_cast<float>(std::fmod(angle, 2 * 3.141592653589793)) + static_cast<float>(s) * kPi;
            const float x = std::round(0.85f * r * std::cos(t) + 7) + 2;
            Arcade::Bolt& bolt = nextBolt(a);
            bolt = {x, std::round(a.y + 0.62f * r * std::sin(t)), x, -1, 1, true};
        }
    }
    // Stops the enemy from being fired at again and from being chosen as the ship's aim.
    e.fired = true;
    if (ship) {
        a.muzzle = 0;
        // Only a push on the velocity; the recoil spring at the end of playArcade turns it into
        // movement and brings the ship back.
        a.recoilV -= 18;
    }
}

}  // namespace

// The centre pitch sits on row 15 and higher notes go to smaller rows: centre 60 and pitch 67 give
// row 8. Pitches far from the centre share the edge rows 3 and 26.
float arcadeRow(float centre, float pitch) {
    const float p = std::isfinite(pitch) ? std::clamp(pitch, -200.0f, 400.0f) : 0.0f;
    return std::clamp(centre - p + 15, 3.0f, 26.0f);
}

// Walks the coming steps and lists each hit within the horizon with its time, key, pitch and
// velocity. Returns how many entries were written, never more than capacity; 0 when stopped,
// paused, counting in or muted.
int arcadeAhead(const State& state, float horizon, ArcadeInput::Ahead* list, int capacity) {
    if (!state.project || !state.telemetry || !list) return 0;
    const Telemetry& tm = *state.telemetry;
    // A count-in runs while countSteps is 1 or more, the same rule as the other look-aheads.
    if (!tm.playing || tm.paused || tm.countSteps >= 1) return 0;
    if (!std::isfinite(tm.stepPhase) || !std::isfinite(tm.transportStep) || tm.transportStep < 0) return 0;
    const Project& project = *state.project;
    const int t = clampTrack(state.track);
    if (project.tracks[t].mute) return 0;
    for (int i = 0; i < kMaxTracks; ++i)
        if (project.tracks[i].solo && i != t) return 0;
    const auto [first, end] = trackNoteRange(project, t);
    if (end <= first) return 0;
    const Track& track = project.tracks[t];
    const int shift = transposition(shownTrack(state));
    // The number of the step under the playhead: position 12.25 with phase 0.25 gives 12. Rounding
    // removes float noise from the subtraction.
    const double N = std::max(std::round(tm.transportStep - tm.stepPhase), 0.0);
    const TimingContext ctx = timingContext(&project, tm);
    const bool mono = track.voiceMode == 1 || track.voiceMode == 2;
    const float humanize = std::isfinite(project.humanize) ? project.humanize : 0.0f;
    int count = 0;
    // Tests the time of the step before k, which leaves one step of margin for a note whose offset
    // places it ahead of its own step.
    for (int k = 0; k < ctx.cap && secondsUntil(ctx, k - 1) <= horizon; ++k) {
        const Step step = songStepAt(project, t, loopStep(ctx.loop, k));
        const int lowest = mono ? monoSlot(step) : -1;
        for (int j = 0; j < kSlotsPerStep; ++j) {
            const Note& note = step.notes[j];
            if (note.velocity == 0 || (mono && j != lowest)) continue;
            const std::uint32_t A = noteCount(N, k, note);
            if (!chancePlays(t, j, A, note)) continue;
            const double offset = noteOffset(t, j, A, note, humanize);
            // Bits 2 and 3 of the flags hold the number of extra hits: flags 8 give 3 hits, spaced
            // a third of a step apart.
            const int ratchets = ((note.flags >> 2) & 3) + 1;
            for (int m = 0; m < ratchets; ++m) {
                const double x = k + offset + static_cast<double>(m) / ratchets;
                // Drops hits the playhead has already passed; the small margin stops the one
                // exactly at the playhead from being listed again.
                if (!(x > ctx.phase + 0.000001)) continue;
                const float s = secondsUntil(ctx, x);
                // Goes on instead of leaving the loop, because offsets and ratchets mean that hits
                // are not met strictly in order of time.
                if (!(s <= horizon) || count >= capacity) continue;
                // N + x is the hit's absolute place in the run, so the key stays the same while
                // the playhead moves. A hit at 13.25 has x 1.25 during step 12 and 0.25 during
                // step 13. playArcade recognises its enemies by this key.
                list[count++] = {s, N + x, std::clamp(static_cast<int>(note.pitch) + shift, 0, 127),
                                 static_cast<float>(note.velocity) / 127};
            }
        }
    }
    return count;
}

// Sends a drone to a row for at least the given time and returns its index, or -1 when none is
// free. Callers ignore -1: the shot or beam is then shown without a drone.
int dispatchDrone(Arcade& a, float row, float time) {
    int use = -1;
    // A drone already holding this row is used again, so repeated calls for one beam do not send
    // out the whole fleet.
    for (int i = 0; i < 6; ++i)
        if (std::fabs(a.drones[i].row - row) < 0.5f && a.drones[i].hold > 0) use = i;
    // Otherwise takes the first drone that is fully home. One still flying back is left alone, as
    // a new row would make it jump. It starts from the ship's current row.
    if (use < 0)
        for (int i = 0; i < 6 && use < 0; ++i)
            if (a.drones[i].hold <= 0 && a.drones[i].out <= 0) {
                use = i;
                a.drones[i].from = a.y;
                a.drones[i].row = row;
            }
    // A shorter request does not cut a longer one short.
    if (use >= 0) a.drones[use].hold = std::max(a.drones[use].hold, time);
    return use;
}

// Breaks the enemy's sprite into one bit per filled cell and adds ten sparks and a ring. Velocity
// sets the speed and the ring's size, and s decides the random part.
void burstEnemy(Arcade& a, int variant, std::uint32_t s, float x, float y, float velocity) {
    const float e = clampUnit(velocity);
    const float f = 16 * e + 9;
    const auto put = [&a](const Arcade::Bit& bit) {
        a.bits[a.nextBit % a.bits.size()] = bit;
        a.nextBit = static_cast<std::uint8_t>((a.nextBit + 1) % a.bits.size());
    };
    // Each variant has two sprites in the table; the burst takes the second, at index 1, 3 or 5.
    const char* const* sprite = visuals::line::kArcadeSprites[2 * std::clamp(variant, 0, 2) + 1];
    for (int i = 0; i < 7; ++i)
        for (int j = 0; j < 9; ++j) {
            if (sprite[i][j] == '.') continue;
            // Unsigned arithmetic wraps by definition, which the hash relies on. Row and column
            // give each cell a seed of its own, and the offsets added below separate the draws
            // made from it.
            const std::uint32_t u = s * static_cast<std::uint32_t>(-1524382601) -
                                    static_cast<std::uint32_t>(i) * 274271601u +
                                    static_cast<std::uint32_t>(j) * 1401181143u;
            const float m = static_cast<float>(j - 4), q = static_cast<float>(i - 3);
            // The middle cell has distance 0; the floor of 0.5 prevents a division by zero there.
            const float t = std::max(std::hypot(m, q), 0.5f);
            const float A = f * (0.8f * R(u + 1013904226u) + 0.6f);
            Arcade::Bit bit;
            bit.x = x + m;
            bit.y = y + q;
            // Pushes the bit away from the sprite's middle and adds up to 4 either way, so the
            // middle cell moves as well.
            bit.vx = (R(u - 626627309u) - 0.5f) * 8 + A * m / t;
            bit.vy = (R(u + 2027808452u) - 0.5f) * 8 + 0.8f * A * q / t;
            bit.age = 0;
            bit.life = 0.6f * (0.5f * R(u + 387276917u) + 0.7f);
            bit.ink = 2;
            put(bit);
        }
    std::uint32_t w = s * 1401181143u - 1640531535u;
    for (int j = 0; j < 10; ++j, w -= 1640531535u) {
        // Each spark gets its own tenth of the circle and a random place inside it, so the sparks
        // stay spread out without looking regular.
        const float angle = 2 * kPi * (R(w) + static_cast<float>(j)) / 10;
        const float speed = (26 * e + 34) * (0.4f * R(w + 1549107668u) + 0.8f);
        Arcade::Bit bit;
        bit.x = x;
        bit.y = y;
        bit.vx = speed * std::cos(angle);
        bit.vy = 0.75f * speed * std::sin(angle);
        bit.age = 0;
        bit.life = 0.28f;
        bit.ink = 5;
        put(bit);
    }
    a.rings[a.nextRing % 8] = {x, y, 0, 4 * e + 4};
    a.nextRing = static_cast<std::uint8_t>((a.nextRing + 1) % 8);
}

// Advances the whole scene by one frame. The state in a lives on between calls, while in describes
// this frame only. The numbered steps depend on their order: times are updated before aiming,
// aiming before firing, and hits are recorded as landings before sounding notes are checked
// against them.
void playArcade(Arcade& a, float centre, const ArcadeInput& in) {
    const float o = std::isfinite(in.dt) ? std::clamp(in.dt, 0.0f, 0.1f) : 0.0f;
    // 1. Clocks.
    if (in.gate || in.playing) {
        // The scene's clocks stand still while nothing plays or sounds.
        a.clock += o;
        a.orbit += o;
    }
    a.muzzle = std::min(a.muzzle + o, 9.0f);
    // 2. The ship is placed on the centre's row once.
    if (!(a.y >= 0)) {
        // True for a negative row and for NaN, which both mean the ship has no place yet. Starting
        // on the target row avoids a flight in from the edge.
        a.y = a.row = arcadeRow(centre, centre);
        a.vy = 0;
    }
    // 3. Time to the hits.
    for (Arcade::Enemy& e : a.enemies)
        if (e.state == 1) e.hitIn -= o;
    // 4. Coming notes: known enemies take the new time, new ones fly in.
    for (int n = 0; n < std::clamp(in.aheadCount, 0, 24); ++n) {
        const ArcadeInput::Ahead& ahead = in.ahead[n];
        if (!(ahead.hitIn <= 1.1f)) continue;
        const int pitch = std::clamp(ahead.pitch, 0, 127);
        bool matched = false;
        int k = 0;
        for (Arcade::Enemy& e : a.enemies) {
            // Keys are compared with a tolerance, since the same hit is computed from a different
            // step and phase in each frame.
            if (e.state != 1 || !(std::fabs(e.key - ahead.key) < 0.0001)) continue;
            if (e.pitch == pitch) {
                e.hitIn = ahead.hitIn;
                matched = true;
            } else {
                // Counts enemies due at the same moment with another pitch. Notes of a chord are
                // thus staggered at marks 58, 67, 76 and 85, where further ones stay.
                ++k;
            }
        }
        if (matched) continue;
        for (Arcade::Enemy& e : a.enemies) {
            // With the 16 slots occupied the note is simply not placed; a later frame tries again
            // as long as it is still listed.
            if (e.state != 0) continue;
            e = Arcade::Enemy{};
            e.state = 1;
            e.key = ahead.key;
            e.pitch = static_cast<std::uint8_t>(pitch);
            e.row = arcadeRow(centre, static_cast<float>(pitch));
            e.mark = 58 + 9 * static_cast<float>(std::min(k, 3));
            e.hitIn = ahead.hitIn;
            e.velocity = clampUnit(ahead.velocity);
            e.seed = enemySeed(pitch, ahead.key);
            break;
        }
    }
    // 5. Aim at the enemy due first; the nearer row among equals.
    int aim = -1;
    for (int i = 0; i < 16; ++i) {
        const Arcade::Enemy& e = a.enemies[i];
        // The ship turns to an enemy no earlier than 0.45 s before its hit.
        if (e.state != 1 || e.fired || e.lost || !(e.hitIn <= 0.45f)) continue;
        if (aim < 0) {
            aim = i;
            continue;
        }
        const Arcade::Enemy& best = a.enemies[aim];
        // Times within 1 ms count as equal, so the notes of a chord do not make the aim flicker.
        if (e.hitIn < best.hitIn - 0.001f) aim = i;
        else if (std::fabs(e.hitIn - best.hitIn) <= 0.001f && std::fabs(e.row - a.y) < std::fabs(best.row - a.y))
            aim = i;
    }
    if (aim >= 0) a.row = a.enemies[aim].row;
    // 6. Enemies.
    const int variant = variantOf(in.macros[1]);
    for (int i = 0; i < 16; ++i) {
        Arcade::Enemy& e = a.enemies[i];
        if (e.state == 0) continue;
        e.age += o;
        if (e.state == 2) {
            e.dead += o;
            // The slot stays reserved for 0.6 s after the hit, so the enemy's end can be shown
            // before a new one takes its place.
            if (e.dead >= 0.6f) e = Arcade::Enemy{};
            continue;
        }
        // When playback stops, coming enemies will not be hit any more. They are not fired at but
        // keep flying until they leave on the left.
        if (!e.fired && !in.playing && e.hitIn > 0) e.lost = true;
        if (!e.fired && !e.lost) {
            // Judged by where the ship is now, not where it is heading: if it has not arrived, a
            // drone takes the shot.
            const float V = onRow(a, e.row) ? 12.0f : 18.0f;
            // Fires when the time left equals the bolt's flight at 230 units per second: from 12
            // to mark 58 that is 46 / 230 = 0.2 s ahead.
            if (e.hitIn <= (e.mark - V) / 230) fireAt(a, i, in, V);
        }
        // Just an enemy that was fired at can explode; the others pass on to the branch below.
        if (e.fired && e.hitIn <= 0.002f) {
            e.state = 2;
            e.dead = 0;
            // Adding nextBit varies the debris between hits of the same enemy seed.
            burstEnemy(a, variant, static_cast<std::uint32_t>(e.seed) * 13u + a.nextBit, e.mark + 4, e.row, e.velocity);
            land(a, e.pitch);
            // Clears the bolts of this enemy at once, so none remains when the slot is used again.
            for (Arcade::Bolt& b : a.bolts)
                if (b.on && b.enemy == i) b.on = false;
        } else if (e.mark + 40 * e.hitIn < -12) {
            // An enemy with mark 58 disappears 1.75 s after its time has passed.
            e = Arcade::Enemy{};
        }
    }
    // 7. Bolts.
    for (Arcade::Bolt& b : a.bolts) {
        if (!b.on) continue;
        if (b.enemy < 0) {
            b.x += 230 * o;
            if (b.x > 94) b.on = false;
            continue;
        }
        const Arcade::Enemy& e = a.enemies[static_cast<std::size_t>(b.enemy) % 16];
        // The position follows from the time left and is not summed up, so the bolt arrives
        // exactly with the note even if the tempo changes: at mark 58 with 0.1 s left it is at 35.
        // The larger upper bound keeps the clamp's limits in order.
        if (e.state != 1) b.on = false;
        else b.x = std::clamp(e.mark - 230 * e.hitIn, b.x0, std::max(e.mark, b.x0));
    }
    // 8. Landings.
    for (Arcade::Landing& l : a.landings) l.age = std::min(l.age + o, 9.0f);
    // 9. Notes that sounded without an enemy are zapped.
    bool first = true;
    for (int n = 0; n < std::clamp(in.landCount, 0, 6); ++n) {
        const int pitch = std::clamp(in.landPitch[n], 0, 127);
        bool shown = false;
        // The note already has its picture if a fired enemy of this pitch is about to be hit, or
        // if one landed within the last 0.15 s.
        for (const Arcade::Enemy& e : a.enemies)
            if (e.state == 1 && e.fired && e.pitch == pitch && e.hitIn < 0.07f) shown = true;
        for (const Arcade::Landing& l : a.landings)
            if (l.pitch == pitch && l.age < 0.15f) shown = true;
        if (shown) continue;
        const float r = arcadeRow(centre, static_cast<float>(pitch));
        float from = 12;
        // The first zapped note belongs to the ship, which turns to it. Further ones in the same
        // frame get a drone, unless the ship already stands on their row.
        if (first) {
            a.row = r;
        } else if (!onRow(a, r)) {
            from = 18;
            dispatchDrone(a, r, 0.35f);
        }
        a.zaps[a.nextZap % 6] = {r, 58, 0, from};
        a.nextZap = static_cast<std::uint8_t>((a.nextZap + 1) % 6);
        land(a, static_cast<std::uint8_t>(pitch));
        // Uses the pitch as seed, as there is no enemy here to supply one.
        burstEnemy(a, variant, static_cast<std::uint32_t>(pitch) * 31u + a.nextBit, 62, r, in.landVelocity[n]);
        if (first) {
            a.muzzle = 0;
            a.recoilV -= 18;
        }
        first = false;
    }
    // 10. Zaps and rings.
    for (Arcade::Zap& z : a.zaps) z.age = std::min(z.age + o, 9.0f);
    for (Arcade::Ring& r : a.rings) r.age = std::min(r.age + o, 9.0f);
    // 11. Beams for held notes.
    bool taken[6] = {};
    // Marks the beams as released; the loop below switches on those still held, and the rest fade.
    for (Arcade::Beam& b : a.beams) b.on = false;
    for (int n = 0; n < std::clamp(in.holdCount, 0, 6); ++n) {
        const int pitch = std::clamp(in.holdPitch[n], 0, 127);
        int use = -1;
        // Prefers the beam already showing this pitch, even a fading one, so a held note does not
        // flicker.
        for (int i = 0; i < 6; ++i)
            if (a.beams[i].level > 0 && a.beams[i].pitch == pitch) use = i;
        // New beams still have level 0 at this point, so taken is what prevents two notes from
        // sharing one slot.
        for (int i = 0; i < 6 && use < 0; ++i)
            if (a.beams[i].level <= 0 && !taken[i]) use = i;
        if (use < 0) continue;
        taken[use] = true;
        Arcade::Beam& b = a.beams[use];
        b.row = arcadeRow(centre, static_cast<float>(pitch));
        b.pitch = static_cast<std::uint8_t>(pitch);
        b.on = true;
        // A note level of 0.4 already gives the full beam.
        b.want = clampUnit(2.5f * in.holdLevel[n]);
        // The origin is chosen once, at the beam's start; the loop below moves it to a drone if
        // the ship leaves the row.
        if (b.level == 0) b.from = onRow(a, b.row) ? 12.0f : 18.0f;
    }
    for (Arcade::Beam& b : a.beams) {
        const float target = b.on ? b.want : 0.0f;
        const float T = target > b.level ? 0.05f : 0.04f;
        b.level += (target - b.level) * (1 - std::exp(-o / T));
        // An exponential fade does not reach 0 by itself in reasonable time, and the slot becomes
        // free at exactly 0.
        if (!b.on && b.level < 0.004f) b.level = 0;
        if (b.level > 0.06f) {
            // Once a drone carries the beam it keeps it until the beam has ended, even if the ship
            // comes back to the row. The hold of 0.15 s is renewed each frame and outlasts the
            // longest step of 0.1 s, so the drone does not turn back in between.
            if (b.from == 12 && !onRow(a, b.row)) {
                b.from = 18;
                dispatchDrone(a, b.row, 0.15f);
            } else if (b.from == 18) {
                dispatchDrone(a, b.row, 0.15f);
            }
        }
    }
    // 12. Drones fly out, hold and fly back.
    for (Arcade::Drone& d : a.drones) {
        // Out in 0.12 s, back in 0.15 s. Resetting the drone once it is home makes it available to
        // dispatchDrone again.
        if (d.hold > 0) {
            d.hold = std::max(d.hold - o, 0.0f);
            d.out = std::min(d.out + o / 0.12f, 1.0f);
        } else {
            d.out = std::max(d.out - o / 0.15f, 0.0f);
            if (d.out <= 0) d = Arcade::Drone{};
        }
    }
    // 13. The ship's springs, in substeps.
    const int n = std::min(static_cast<int>(std::ceil(240 * o)), 24);
    // A step of 0 gives no substeps, which also avoids dividing by 0 in the next line.
    if (n > 0) {
        // The springs are stiff and would become unstable in one long step. At 1/60 s there are 4
        // substeps, at the limit of 0.1 s there are 24, so h stays at about 1/240 s.
        const float h = o / static_cast<float>(n);
        for (int i = 0; i < n; ++i) {
            // The new velocity is used for the position straight away, which keeps this simple
            // integration stable. Both springs are underdamped, so they swing slightly past their
            // goal.
            a.vy += h * (1542.1257f * (a.row - a.y) - 47.123894f * a.vy);
            a.y += h * a.vy;
            a.recoilV += h * (-1218.4697f * a.recoil - 34.906586f * a.recoilV);
            a.recoil += h * a.recoilV;
        }
    }
    // Ends the swing on the exact row, so the ship comes to a complete rest.
    if (std::fabs(a.vy) < 0.01f && std::fabs(a.y - a.row) < 0.002f) {
        a.y = a.row;
        a.vy = 0;
    }
    if (std::fabs(a.recoil) < 0.002f && std::fabs(a.recoilV) < 0.02f) a.recoil = a.recoilV = 0;
    // 14. Debris and sparks drift and slow.
    const float k = std::exp(-3.4f * o);
    for (Arcade::Bit& b : a.bits) {
        // Bits past their life stay in the array untouched until burstEnemy overwrites them.
        if (!(b.age < b.life)) continue;
        b.age += o;
        b.vx *= k;
        b.vy *= k;
        b.x += o * b.vx;
        b.y += o * b.vy;
    }
}

// Collects this frame's input from the telemetry and the smoothed motion values as they stand at
// the call, then runs playArcade. Telemetry is read at the clamped track index.
void Display::updateArcade(const State& state, float dt, bool audible, bool launch) {
    using visuals::line::ArcadeInput;
    const Track& track = shownTrack(state);
    const int t = clampTrack(state.track);
    static const Telemetry empty{};
    const Telemetry& tm = state.telemetry ? *state.telemetry : empty;
    const MotionSnapshot& m = motion_;
    VisualMotion& v = motion_.visual;
    ArcadeInput in;
    in.dt = dt;
    const int stage = audible ? tm.envelopeStages[t] : 0;
    in.level = m.visibility * std::max(m.energy, m.envelopeLevel * 0.5f);
    // Stage 1 opens the gate at any level, because a note's beginning is still quiet.
    in.gate = stage >= 1 && stage <= 4 && (in.level > 0.02f || stage == 1);
    in.playing = tm.playing && !tm.paused && tm.countSteps < 1;
    for (int i = 0; i < 4; ++i) in.macros[i] = clampUnit(v.macros[i].value);
    in.aheadCount = arcadeAhead(state, 1.1f, in.ahead.data(), 24);
    // The same transposition goes into the coming, sounding and held pitches, so that playArcade
    // can match them with each other.
    const int shift = transposition(track);
    const float centre = pitchCentre(state.project, t, shift);
    const int count = std::min<int>(tm.noteCount[t], 6);
    if (audible && count > 0) {
        float H = 0;
        for (int i = 0; i < count; ++i) H = std::max(H, clampUnit(tm.noteLevels[t][i]));
        // A note counts as held if it has at least 60% of the loudest note's level, which leaves
        // out tails that are dying away.
        H *= 0.6f;
        // A note is new if it began within about one frame, with 4 ms to spare: at 1/60 s the
        // window is about 0.021 s. A note caught in two frames is stopped by the landings.
        const float w = std::max(std::isfinite(dt) ? dt : 0.0f, 1.0f / 120) + 0.004f;
        for (int i = 0; i < count; ++i) {
            const int p = std::clamp(static_cast<int>(tm.notePitches[t][i]) + shift, 0, 127);
            const float age =
                std::isfinite(tm.noteSeconds[t][i]) ? std::clamp(tm.noteSeconds[t][i], 0.0f, 99.0f) : 0.0f;
            const float level = clampUnit(tm.noteLevels[t][i]);
            // On a launch the first note may be up to 0.1 s old and still count as new.
            const bool landed = age <= w || (i == 0 && age < 0.1f && launch);
            if (landed && in.landCount < 6) {
                bool listed = false;
                // Two voices on one pitch make one landing, with the velocity of the first.
                for (int j = 0; j < in.landCount; ++j) listed = listed || in.landPitch[j] == p;
                if (!listed) {
                    in.landPitch[in.landCount] = p;
                    in.landVelocity[in.landCount++] = clampUnit(tm.noteVelocities[t][i]);
                }
            }
            // Beams need a sound that sustains; the minimum age keeps short notes from drawing
            // one.
            if (track.sustain >= 0.3f && age > 0.12f && level > 0.02f && level >= H && in.holdCount < 6) {
                in.holdPitch[in.holdCount] = p;
                in.holdLevel[in.holdCount++] = level;
            }
        }
    }
    playArcade(v.arcade, centre, in);
}

}  // namespace kelvo::display
