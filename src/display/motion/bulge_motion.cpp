// Bulges scheduled from the coming six seconds of the Song so that each reaches the tank as its
// note sounds, live notes' splashes and held bulges, the tank and the beat-locked crank.
#include "display/motion/bulge_motion.h"

#include <algorithm>
#include <cmath>

#include "display/motion/motion_core.h"
#include "display/motion/pitch_bands.h"
#include "display/motion/song_lookahead.h"
#include "engine/sequencer.h"
#include "engine/telemetry.h"
#include "model/project.h"

namespace kelvo::display {
namespace {

// Turns coming notes and live note starts into bulges held in a fixed set of slots, and moves the
// tank and crank along. Each frame first ages and retires the bulges, then launches those whose
// note is close enough, handles a live note start, and last eases the tank and crank. A bulge's
// kind is its state: 0 free, 1 scheduled, 2 scheduled before the transport stopped, 3 splash, 4
// lingering after arrival, 5 live held note. Gate and cut count seconds from launch, so the tail
// leaves the scene a travel time after them.
constexpr float kHeld = 1000000;

float s(float u) { return smoothstep01(u); }

float finite0(float v) { return std::isfinite(v) ? v : 0.0f; }

struct Envelope {
    float attack, release;
};

// How long a note of D seconds sounds: 0 short, 1 long.
float longness(const Envelope& e, float D) {
    // Either a slow attack or a long sound is enough, as the two shortfalls are multiplied. The
    // attack term runs from 0.05 to 0.45 s, the length term from 0.25 to 1 s: with no attack or
    // release, a note of 0.625 s sits halfway.
    return 1 - (1 - s((e.attack - 0.05f) / 0.4f)) * (1 - s((std::min(D, 60.0f) + 0.3f * e.release - 0.25f) / 0.75f));
}

// A pitch inside a band has distance 0. The strict comparison gives ties to the lower index: with
// bands 40..50 and 60..70, pitch 55 goes to the first. Without bands the result is 0.
int nearestBand(const visuals::line::PitchBands& bands, float p) {
    int best = 0;
    float bestDistance = 1e30f;
    for (int i = 0; i < std::min<int>(bands.count, 7); ++i) {
        const float lo = bands.low[i], hi = bands.high[i];
        const float d = p < lo ? lo - p : (p > hi ? p - hi : 0.0f);
        if (d < bestDistance) bestDistance = d, best = i;
    }
    return best;
}

float rise(float m4) {
    return std::isfinite(m4) && m4 >= 0 ? std::max(145.8f - 23 * m4, 0.0f) + 19.566372f : 145.8f + 19.566372f;
}

// Pipes stand at most 100 apart and spread evenly around the centre. With seven bands the gap is
// 66.7, so band 0 lies 200 out and gets 176 + 49.7 = 225.7; a band at the centre runs straight, 36
// long.
float pipeLength(int bandCount, int band) {
    const int n = std::clamp(bandCount, 1, 7);
    const float g = bandCount < 2 ? 0.0f : std::min(400.0f / static_cast<float>(n - 1), 100.0f);
    const float d = std::fabs((static_cast<float>(std::clamp(band, 0, n - 1)) - (n - 1) / 2.0f) * g);
    return d < 0.5f ? 36.0f : std::max(d - 24, 0.0f) + 49.699112f;
}

// The kick and flash shrink as longness grows, so a fully long note adds neither, yet it still
// resets sincePop and counts as a pop. Call it before settle, which may clear the bulge.
void pop(VisualMotion& v, const VisualMotion::Bulge& b) {
    const float w = b.velocity * (1 - b.longness);
    v.tankSwell.velocity = std::clamp(finite0(v.tankSwell.velocity) + 6.5f * w, -12.0f, 12.0f);
    v.tankFlash = std::min(w + clamp01(v.tankFlash), 1.0f);
    v.sincePop = 0;
    ++v.pops;
}

// After arrival: a long note lingers in the tank, a short one is gone.
void settle(VisualMotion& v, VisualMotion::Bulge& b) {
    v.tankLongTarget = b.longness;
    if (b.longness > 0.02f) b.kind = 4;
    else b = VisualMotion::Bulge{};
}

bool arrived(const VisualMotion::Bulge& b) { return b.age >= b.travel + 0.004f; }

// The lesser of gate plus release tail and cut wins: gate 0.5 with release 0.5 gives 1.1 s, but a
// cut of 0.4 ends it at 0.4 s.
float lifeAfterArrival(const VisualMotion::Bulge& b, float release) {
    return std::min(1.2f * release + std::clamp(b.gate, 0.0f, kHeld), std::clamp(b.cut, 0.0f, kHeld));
}

// T is seconds from now and shrinks each frame; key is the Song step position of the start and
// stays put, so it identifies the note between frames.
struct Hit {
    float T, velocity;
    double key;
    int pitch;
    float duration;
};

// The coming notes of the next six seconds, chords merged, Chance and humanize decided as
// playback decides them.
int collectHits(const Project& project, const Telemetry& tm, int t, bool mono, Hit hits[48]) {
    const TimingContext ctx = timingContext(&project, tm);
    const double base = std::max(std::round(tm.transportStep - tm.stepPhase), 0.0);
    const float humanize = std::isfinite(project.humanize) ? project.humanize : 0.0f;
    int count = 0;
    // The scan goes one step beyond six seconds so that a note whose offset pulls it ahead of its
    // step is still tested; the check on T makes the exact cut.
    for (int U = 0; U < ctx.cap && secondsUntil(ctx, U - 1) <= 6; ++U) {
        const Step step = songStepAt(project, t, loopStep(ctx.loop, U));
        const int lowest = mono ? monoSlot(step) : -1;
        for (int slot = 0; slot < kSlotsPerStep; ++slot) {
            const Note& note = step.notes[slot];
            if (note.velocity == 0 || (mono && slot != lowest)) continue;
            const std::uint32_t n = noteCount(base, U, note);
            if (!chancePlays(t, slot, n, note)) continue;
            const double o = noteOffset(t, slot, n, note, humanize);
            // Bits 2 and 3 of the flags hold the repeats less one. Three repeats start at 0, 1/3
            // and 2/3 of a step, and each becomes a hit of its own.
            const int repeats = ((note.flags >> 2) & 3) + 1;
            for (int k = 0; k < repeats; ++k) {
                const double x = o + U + static_cast<double>(k) / repeats;
                if (!(x > ctx.phase + 0.000001)) continue;
                const float T = secondsUntil(ctx, x);
                if (!(T <= 6)) continue;
                const float duration = std::max(secondsUntil(ctx, x + note.length / 256.0) - T, 0.0f);
                const double key = base + x;
                bool merged = false;
                for (int i = 0; i < count && !merged; ++i) {
                    Hit& h = hits[i];
                    // Starts within 0.0001 step are one chord, drawn as one bulge with the lowest
                    // pitch, highest velocity and longest duration. Merging goes on when the list
                    // is full; only new starts are dropped then.
                    if (std::fabs(h.key - key) > 0.0001) continue;
                    h.pitch = std::min<int>(h.pitch, note.pitch);
                    h.velocity = std::max(h.velocity, note.velocity / 127.0f);
                    h.duration = std::max(h.duration, duration);
                    merged = true;
                }
                if (!merged && count < 48) hits[count++] = {T, note.velocity / 127.0f, key, note.pitch, duration};
            }
        }
    }
    return count;
}

bool lookAheadRuns(const State& state, const Telemetry& tm, int t, bool running) {
    if (!running || !state.project || tm.countSteps >= 1) return false;
    if (!std::isfinite(tm.stepPhase) || !std::isfinite(tm.transportStep)) return false;
    const Project& p = *state.project;
    if (p.tracks[t].mute) return false;
    for (int i = 0; i < kMaxTracks; ++i)
        if (p.tracks[i].solo && i != t) return false;
    const auto [first, last] = trackNoteRange(p, t);
    return last > first;
}

}  // namespace

// Long bulges move at 170 per second, short ones faster. With m4 at 0 and one band the path is
// 201.4, so a short note takes 0.61 s and a long one 1.15 s; the long time never falls below the
// short.
float travelTime(int bandCount, int band, float m4, float longness) {
    const float path = rise(m4) + pipeLength(bandCount, band);
    const float quick = path / 650 + 0.3f;
    if (longness <= 0.01f) return quick;
    return std::max((path - 6) / 170, quick);
}

// The returned slot may still hold an old bulge, so the caller must overwrite it. An open held
// note counts as having kHeld seconds left, which makes it the last choice.
VisualMotion::Bulge& claimBulge(VisualMotion& v, float release) {
    for (VisualMotion::Bulge& b : v.bulges)
        if (b.kind == 0) return b;
    int best = 0;
    float shortest = 0;
    for (int i = 0; i < static_cast<int>(v.bulges.size()); ++i) {
        const VisualMotion::Bulge& b = v.bulges[i];
        float end;
        if (b.kind == 3) end = 0.4f;
        else if (b.kind == 5 && b.gate >= kHeld) end = kHeld + b.age;
        else end = b.travel + (b.longness > 0.02f ? lifeAfterArrival(b, release) : 0.004f);
        const float left = end - b.age;
        if (i == 0 || left < shortest) shortest = left, best = i;
    }
    return v.bulges[best];
}

void updateBulges(VisualMotion& v, const State& state, const Telemetry& tm, const Track& track, bool audible,
                  bool noteStart, float dt, float pitch, float velocity) {
    dt = std::isfinite(dt) && dt > 0 ? std::min(dt, 10.0f) : 0.0f;
    const int t = clampTrack(state.track);
    const Envelope env{clampLo(track.attack, 0, 10), clampLo(track.release, 0, 10)};
    const bool mono = track.polyphony < 2 || track.voiceMode == 1 || track.voiceMode == 2;
    const bool running = tm.playing && !tm.paused;
    const visuals::line::PitchBands bands = visuals::line::pitchBands(state.project, t);
    const int bandCount = std::clamp<int>(bands.count, 0, 7);
    const float m4 = clamp01(v.macros[3].value);
    const int stage = tm.envelopeStages[t];

    v.sincePop = std::min(clampOr(v.sincePop, 0, 9, 9) + dt, 9.0f);

    for (VisualMotion::Bulge& b : v.bulges) {
        if (b.kind == 0) continue;
        b.age = std::min(clampOr(b.age, 0, 100000, 0) + dt, 100000.0f);
        // The band count can shrink while a bulge is under way, so its branch is pulled back to a
        // pipe that exists.
        if (b.branch >= std::max(bandCount, 1)) b.branch = static_cast<std::uint8_t>(std::max(bandCount - 1, 0));
        // Once the transport stops, the note will not sound: the bulge finishes its way but
        // arrives as kind 2, without a pop. Its gate closes 0.05 s from now, keeping the part
        // already launched.
        if (b.kind == 1 && !running) {
            b.kind = 2;
            b.gate = std::min(b.gate, b.age + 0.05f);
        }
        switch (b.kind) {
            case 1:
                if (arrived(b)) {
                    pop(v, b);
                    settle(v, b);
                }
                break;
            case 2:
                if (arrived(b)) settle(v, b);
                break;
            case 3:
                if (b.age >= 0.4f) b = VisualMotion::Bulge{};
                break;
            case 4:
                if (!running) b.gate = std::min(b.gate, b.age + 0.05f);
                if (b.age >= b.travel + lifeAfterArrival(b, env.release)) b = VisualMotion::Bulge{};
                break;
            case 5:
                // While the voice sounds, the final length is unknown, so longness is worked out
                // again from the age so far. When it stops the gate closes, and the next check can
                // free a short bulge in the same frame.
                if (b.gate >= kHeld) {
                    if (audible && stage >= 1 && stage <= 3) {
                        b.longness = longness(env, b.age);
                        v.tankLongTarget = b.longness;
                    } else {
                        b.gate = b.age + 0.05f;
                    }
                }
                if (b.gate < kHeld &&
                    (b.longness <= 0.02f || b.age >= b.travel + std::min(1.2f * env.release + b.gate, b.cut)))
                    b = VisualMotion::Bulge{};
                break;
            default: b = VisualMotion::Bulge{}; break;
        }
    }

    if (lookAheadRuns(state, tm, t, running)) {
        Hit hits[48];
        const int count = collectHits(*state.project, tm, t, mono, hits);
        for (int i = 0; i < count; ++i) {
            const Hit& h = hits[i];
            const int band = nearestBand(bands, static_cast<float>(h.pitch));
            const float L = longness(env, h.duration);
            // Launch waits until the note is no further off than the travel time. Under 0.2 s it
            // is too late for a bulge, and the note start below makes a splash instead.
            if (!(h.T >= 0.2f && h.T <= travelTime(bandCount, band, m4, L))) continue;
            bool known = false;
            // The same note is collected again on each frame while it is ahead; matching keys
            // keeps it from launching twice.
            for (const VisualMotion::Bulge& b : v.bulges)
                known = known || (b.kind != 0 && std::fabs(b.key - h.key) < 0.001);
            if (known) continue;
            float envStart = 0, cut = kHeld;
            if (mono) {
                VisualMotion::Bulge* previous = nullptr;
                for (VisualMotion::Bulge& b : v.bulges)
                    if ((b.kind == 1 || b.kind == 4) && b.key < h.key && (!previous || b.key > previous->key))
                        previous = &b;
                if (previous) {
                    // Time between the two arrivals, which is where the new note cuts the previous
                    // bulge. With travel 1, age 0.4 and T 0.9 it is 0.3, but the cut is held at
                    // age + 0.13 = 0.53 so that what has already left is not cut off.
                    const float e = h.T + (previous->age - previous->travel);
                    if (e > 0) previous->cut = std::min(previous->cut, std::max(e, previous->age + 0.13f));
                    // In voice mode 2 a note that overlaps the previous one carries on its
                    // envelope time; otherwise the envelope starts from 0.
                    envStart = track.voiceMode == 2 && e < previous->gate ? e + previous->envStart : 0.0f;
                }
                for (int j = 0; j < count; ++j)
                    if (hits[j].T >= h.T + 0.0001f) cut = std::min(cut, hits[j].T - h.T);
            }
            VisualMotion::Bulge& b = claimBulge(v, env.release);
            b = VisualMotion::Bulge{};
            b.age = 0;
            b.velocity = std::max(clamp01(h.velocity), 0.05f);
            // Travel is the real time left, not the nominal one, so a bulge launched late still
            // arrives on its note.
            b.travel = h.T;
            b.key = h.key;
            b.branch = static_cast<std::uint8_t>(band);
            b.kind = 1;
            b.gate = h.duration;
            b.longness = L;
            b.envStart = envStart;
            b.cut = cut;
        }
    }

    // A pop less than 0.045 s ago already showed this note. Otherwise a scheduled bulge within
    // 0.05 s of arrival is popped early, and only a note with no such bulge gets a splash and a
    // held bulge.
    if (noteStart && v.sincePop >= 0.045f) {
        VisualMotion::Bulge* due = nullptr;
        for (VisualMotion::Bulge& b : v.bulges)
            if (b.kind == 1 && b.travel + 0.004f - b.age < 0.05f) {
                due = &b;
                break;
            }
        if (due) {
            pop(v, *due);
            settle(v, *due);
        } else {
            const int f = nearestBand(bands, std::round(std::clamp(finite0(pitch), 0.0f, 127.0f)));
            for (VisualMotion::Bulge& b : v.bulges) {
                if (b.kind == 5 && b.gate >= kHeld) b.gate = b.age + 0.05f;
                if (mono && (b.kind == 4 || b.kind == 5)) {
                    b.gate = std::min(b.gate, b.age + 0.05f);
                    b.cut = std::min(b.cut, b.age + 0.13f);
                }
            }
            const float vel = std::max(clamp01(velocity), 0.05f);
            const float L0 = longness(env, 0);
            VisualMotion::Bulge& splash = claimBulge(v, env.release);
            splash = VisualMotion::Bulge{};
            splash.age = 0;
            splash.velocity = vel;
            splash.travel = 1;
            splash.branch = static_cast<std::uint8_t>(f);
            splash.kind = 3;
            splash.longness = L0;
            const float w = vel * (1 - L0);
            v.tankSwell.velocity = std::clamp(finite0(v.tankSwell.velocity) + 6.5f * w, -12.0f, 12.0f);
            v.tankFlash = std::min(w + clamp01(v.tankFlash), 1.0f);
            ++v.gurgles;
            // The splash must be filled in before this claim, or the same free slot would be
            // returned again.
            VisualMotion::Bulge& held = claimBulge(v, env.release);
            held = VisualMotion::Bulge{};
            held.age = 0;
            held.velocity = vel;
            held.travel = (rise(m4) + pipeLength(bandCount, f) - 6) / 170;
            held.branch = static_cast<std::uint8_t>(f);
            held.kind = 5;
            // kHeld marks an open gate; it stays so until the voice falls silent or another live
            // note closes it.
            held.gate = kHeld;
            held.longness = L0;
            held.envStart = audible ? clampLo(tm.voiceSeconds[t], 0, 60) : 0.0f;
            v.tankLongTarget = L0;
        }
    }

    // Without elapsed time the bulges above are still handled, but the tank and crank stay as they
    // are.
    if (!(dt > 0)) return;

    // Tank.
    v.tankLongTarget = clamp01(v.tankLongTarget);
    v.tankLong = clamp01(v.tankLong);
    v.tankLong += (v.tankLongTarget - v.tankLong) * (1 - std::exp(-4 * dt));
    float A = 0;
    if (audible) {
        const float vv = tm.voiceVelocities[t];
        A = clamp01(tm.envelopes[t]) * (std::isfinite(vv) ? 0.55f + 0.45f * clamp01(vv) : 0.55f);
    }
    const float F = v.tankLong * A;
    v.tankFill = clamp01(v.tankFill);
    // Filling has a time constant of 0.05 s and draining 0.08 s; the exponential form keeps the
    // speed the same at any frame rate.
    v.tankFill += (F - v.tankFill) * (1 - std::exp(-dt / (F > v.tankFill ? 0.05f : 0.08f)));
    if (F < 0.004f && v.tankFill < 0.004f) v.tankFill = 0;
    if (v.tankLong < 0.002f && v.tankLongTarget < 0.002f) v.tankLong = 0;
    springStep(v.tankSwell, 0, dt, 0.26f, 0.3f);
    if (!(v.tankSwell.value >= -0.4f && v.tankSwell.value <= 0.5f))
        v.tankSwell = Spring{std::isfinite(v.tankSwell.value) ? std::clamp(v.tankSwell.value, -0.4f, 0.5f) : 0.0f, 0};
    v.tankFlash = clamp01(v.tankFlash) * std::exp(-dt / 0.22f);
    if (v.tankFlash < 0.004f) v.tankFlash = 0;

    // Crank.
    const Project* project = state.project;
    const float tempo = project ? clampLo(project->bpm, 20, 400) : 120.0f;
    // Keeps the crank readable at high tempos: 120 bpm gives 2 beats / 2 = 1 turn per second, 180
    // bpm gives 3 / 4 = 0.75.
    const float divider = tempo >= 180 ? 4.0f : (tempo >= 90 ? 2.0f : 1.0f);
    float X = tempo / 60 / divider;
    const float S = clampLo(v.crankSpeed, 0, 4);
    bool lock = false;
    if (!tm.playing) {
        v.transport = -1;
    } else if (!tm.paused && tm.countSteps < 1) {
        const double step = tm.transportStep;
        // Locking needs a step seen before and a later one now, so the first frame and a jump
        // backwards run unlocked.
        lock = v.transport >= 0 && std::isfinite(step) && step > v.transport;
        v.transport = std::isfinite(step) ? std::max(step, 0.0) : -1.0;
    }
    const float crank = clamp01(v.crank);
    if (audible || v.quiet < 0.45f) {
        if (lock) {
            const double turns = tm.transportStep * 0.25 / divider + 0.5;
            float e = static_cast<float>(turns - std::floor(turns)) - crank;
            // Takes the shorter way round, within half a turn. The error then only scales the
            // speed between 0.8 and 1.2, so the crank drifts into phase without a jump.
            e -= std::round(e);
            X *= e < -0.2f ? 0.8f : 1 + std::min(e, 0.2f);
        }
        v.crankSpeed = X + std::exp(-dt / 0.3f) * (S - X);
    } else {
        // The constant loss beside the decay brings the coasting crank to a full stop.
        v.crankSpeed = std::max(std::exp(-dt / 1.1f) * S - 0.3f * X * dt, 0.0f);
        if (v.crankSpeed < 0.004f) v.crankSpeed = 0;
    }
    const float turned = crank + dt * (S + v.crankSpeed) / 2;
    v.crank = turned - std::floor(turned);
}

}  // namespace kelvo::display
