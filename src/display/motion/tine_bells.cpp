// TINE bells: grouping, placement, their box, and the per-frame swing and ring.
#include "display/motion/tine_bells.h"

#include <algorithm>
#include <cmath>

#include "display/core/display.h"
#include "display/motion/motion.h"
#include "display/motion/song_lookahead.h"
#include "engine/telemetry.h"

namespace kelvo::display::visuals::line {

// Groups a track's used pitches into one to five bells, lays them out around the picture's centre,
// and derives their enclosing box and a signature of the grouping. The per-frame update rebuilds
// that set from the project and moves the springs in the visual motion towards it, or puts them
// there at once on a reset. It then assigns each sounding note to its nearest bell to drive that
// bell's age, velocity and ring. Group bounds stay untransposed for this match, while the
// transposition only affects centre pitch, size and placement.
BellSet bellSet(const Project* project, unsigned track, const Track& shown) {
    std::array<bool, 128> used{};
    if (project && track <= 15) {
        const auto [first, last] = trackNoteRange(*project, static_cast<int>(track));
        for (int i = first; i < last; ++i) {
            const Note& note = project->notes[i].note;
            if (note.velocity > 0) used[std::min<int>(note.pitch, 127)] = true;
        }
    }
    std::array<std::uint8_t, 128> lo{}, hi{};
    int count = 0;
    for (int p = 0; p < 128; ++p) {
        if (!used[p]) continue;
        // The distance is taken from the group's lowest pitch, so a chromatic run can't chain into
        // one bell: 60, 62 and 63 give 60-62 and 63.
        if (count > 0 && p - lo[count - 1] <= 2) {
            hi[count - 1] = static_cast<std::uint8_t>(p);
        } else {
            lo[count] = hi[count] = static_cast<std::uint8_t>(p);
            ++count;
        }
    }
    // Merges the neighbours whose union spans least, the lower pair on a tie. From 36, 48, 51, 60,
    // 72 and 84 the pair 48 and 51 becomes one bell.
    while (count > 5) {
        int best = 0;
        for (int i = 1; i + 1 < count; ++i)
            if (hi[i + 1] - lo[i] < hi[best + 1] - lo[best]) best = i;
        hi[best] = hi[best + 1];
        for (int i = best + 1; i + 1 < count; ++i) {
            lo[i] = lo[i + 1];
            hi[i] = hi[i + 1];
        }
        --count;
    }
    if (count == 0) {
        lo[0] = hi[0] = 60;
        count = 1;
    }
    const float tr = std::isfinite(shown.transpose) ? std::clamp(std::round(shown.transpose), -48.0f, 48.0f) : 0.0f;
    BellSet set;
    set.count = count;
    std::array<float, 5> raw{};
    float widest = 0;
    for (int i = 0; i < count; ++i) {
        set.lo[i] = lo[i];
        set.hi[i] = hi[i];
        set.pitch[i] = std::clamp(tr + (lo[i] + hi[i]) / 2.0f, 0.0f, 127.0f);
        // Size halves every 24 semitones: pitch 60 gives 52 pixels and 84 gives 26, while 36 would
        // give 104 and is held at 68.
        raw[i] = std::clamp(52 * std::exp2((60 - set.pitch[i]) / 24), 19.0f, 68.0f);
        widest = std::max(widest, 1.71f * raw[i] + 14);
    }
    const float spacing = std::min(widest, 432.0f / static_cast<float>(count));
    // One factor scales all bells, so their proportions hold. Five bells with a largest size of 68
    // want 130.28 pixels each, get 86.4, and the largest shrinks to about 45.1.
    const float fit = std::min(spacing / widest, 1.0f);
    for (int i = 0; i < count; ++i) {
        set.size[i] = raw[i] * fit;
        // A bell reaches 1.02 sizes to the right but 0.69 to the left; the shift by half the
        // difference, 0.165, centres it visually.
        set.x[i] = 240 + spacing * (static_cast<float>(i) - (count - 1) / 2.0f) - 0.165f * set.size[i];
    }
    // The first bell is the lowest and so the largest. Its rim hangs 1.03 sizes below the rail,
    // which puts its middle at y 102.
    set.rail = 102 - 0.515f * set.size[0];
    return set;
}

// Needs at least one bell, as the edges start inverted at 480 and 0. Each side takes the largest
// of the bell's own reach and two symmetric ones.
BellBox bellBox(const BellSet& set) {
    const float d = set.rail;
    float left = 480, right = 0, bottom = 0, rim = d;
    for (int i = 0; i < std::clamp(set.count, 0, 5); ++i) {
        const float x = set.x[i], g = set.size[i];
        const float m = (0.792f * g * 0.74f + 1) * 0.82f + (0.9f * g * 0.05f + 2.4f) * 5.6f;
        const float l = 0.792f * g * 0.775f + 1.8f + std::sqrt(std::max(0.792f * g / 40, 0.0f)) * 6 * 1.8f * 0.97f;
        right = std::max(right, x + std::max(std::max(1.02f * g, m), l) + 2);
        left = std::min(left, x - std::max(std::max(0.69f * g, m), l) - 2);
        bottom =
            std::max(bottom, std::min(g * 0.065f + (g * 0.05f + 2.4f) * 0.9f * 5.6f + (1.026f * g + d) + 1, 166.0f));
        rim = std::max(rim, d + 1.03f * g);
    }
    const float t0 = TineRail ? d - 4 : d - 17;
    // The space above the rail mirrors the space between rim and bottom, unless the rail itself
    // needs more.
    const float top = std::min(d + rim - bottom, t0);
    const float q = 0.2f * (bottom - top);
    // The extra fifth of the height goes on top only; the bottom edge stays put.
    return {left, top - q, right - left, bottom - top + q};
}

std::uint32_t bellSignature(const BellSet& set) {
    std::uint32_t h = (static_cast<std::uint32_t>(set.count) ^ 0x811C9DC5u) * 16777619u;
    for (int i = 0; i < std::clamp(set.count, 0, 5); ++i) h = ((h ^ set.lo[i]) * 16777619u ^ set.hi[i]) * 16777619u;
    return h;
}

}  // namespace kelvo::display::visuals::line

namespace kelvo::display {
namespace {

float finite0(float v) { return std::isfinite(v) ? v : 0.0f; }

// Lands a spring exactly on its target once it is within 0.01 and nearly still.
void settle(Spring& s, float target) {
    // The velocity test keeps a spring that is merely crossing its target from being stopped
    // there.
    if (std::fabs(s.value - target) < 0.01f && std::fabs(s.velocity) < 0.01f) s = Spring{target, 0};
}

}  // namespace

void Display::updateBells(const State& state, float dt, bool audible, bool reset) {
    using namespace visuals::line;
    const int t = clampTrack(state.track);
    const Track& track = shownTrack(state);
    const BellSet set = bellSet(state.project, static_cast<unsigned>(t), track);
    const BellBox box = bellBox(set);
    VisualMotion& v = motion_.visual;
    v.bellSet = bellSignature(set);
    const float boxTarget[4] = {box.left, box.top, box.width, box.height};

    if (reset) {
        for (int i = 0; i < 5; ++i) {
            VisualMotion::Bell& b = v.bells[i];
            b = VisualMotion::Bell{};
            if (i < set.count) {
                b.x = Spring{finite0(set.x[i]), 0};
                b.size = Spring{finite0(set.size[i]), 0};
            }
        }
        for (int k = 0; k < 4; ++k) v.bellBox[k] = Spring{finite0(boxTarget[k]), 0};
        v.bellRail = Spring{finite0(set.rail), 0};
    } else {
        const SpringCoefficients move = springCoefficients(dt, 0.32f, 0.85f);
        const SpringCoefficients shrink = springCoefficients(dt, 0.24f, 1);
        for (int i = 0; i < 5; ++i) {
            VisualMotion::Bell& b = v.bells[i];
            if (i < set.count) {
                // A slot that is empty and still takes its new place before its size moves, so a
                // new bell grows where it belongs instead of sliding in.
                if (b.size.value < 0.3f && b.size.velocity == 0) b.x = Spring{set.x[i], 0};
                springStep(b.x, set.x[i], move);
                springStep(b.size, set.size[i], move);
                settle(b.size, set.size[i]);
                settle(b.x, set.x[i]);
            } else {
                // A bell that is no longer needed shrinks where it stands, since its x is not
                // stepped.
                springStep(b.size, 0, shrink);
                if (b.size.value < 0.3f) b.size = Spring{};
            }
        }
        const SpringCoefficients boxStep = springCoefficients(dt, 0.32f, 1);
        for (int k = 0; k < 4; ++k) {
            springStep(v.bellBox[k], boxTarget[k], boxStep);
            settle(v.bellBox[k], boxTarget[k]);
        }
        springStep(v.bellRail, set.rail, move);
        settle(v.bellRail, set.rail);
    }

    std::array<float, 5> strikeLevel{}, strikeTime = filledArray<5>(9), strikeVelocity{};
    std::array<bool, 5> struck{};
    if (audible && state.telemetry) {
        const Telemetry& tm = *state.telemetry;
        const int n = std::min<int>(tm.noteCount[t], 6);
        for (int j = 0; j < n; ++j) {
            const float level = clampOr(tm.noteLevels[t][j], 0, 1, 0);
            const float seconds = clampOr(tm.noteSeconds[t][j], 0, 9, 0);
            // A quiet note counts as faded only after 50 ms; before that it may still be in its
            // attack.
            if (level < 0.008f && seconds > 0.05f) continue;
            const int pitch = tm.notePitches[t][j];
            int best = 0, bestDistance = 1 << 30;
            for (int i = 0; i < set.count; ++i) {
                // Zero inside a bell's group, otherwise the gap to its nearer edge. On a tie the
                // lower bell wins.
                const int d = pitch < set.lo[i] ? set.lo[i] - pitch : (pitch > set.hi[i] ? pitch - set.hi[i] : 0);
                if (d < bestDistance) best = i, bestDistance = d;
            }
            struck[best] = true;
            strikeLevel[best] = std::max(strikeLevel[best], level);
            if (seconds < strikeTime[best]) {
                strikeTime[best] = seconds;
                strikeVelocity[best] = clamp01(tm.noteVelocities[t][j]);
            }
        }
    }
    for (int i = 0; i < 5; ++i) {
        VisualMotion::Bell& b = v.bells[i];
        b.age = std::min(clampOr(b.age, 0, 9, 9) + std::max(dt, 0.0f), 9.0f);
        if (struck[i]) {
            // An age well past the youngest note's means a new strike, so time and velocity are
            // taken over. Otherwise a gap of up to 50 ms is only clock drift and keeps the
            // velocity. If the youngest note is much older, the bell's age runs on from its last
            // strike.
            if (b.age > strikeTime[i] + 0.02f) {
                b.age = strikeTime[i];
                b.velocity = strikeVelocity[i];
            } else if (std::fabs(b.age - strikeTime[i]) <= 0.05f) {
                b.age = strikeTime[i];
            }
        }
        if (reset) {
            b.ring = strikeLevel[i];
        } else if (dt > 0) {
            // The ring rises ten times faster than it dies away, and snaps to the level once
            // within 0.002 or if it is not finite.
            const float tau = strikeLevel[i] > b.ring ? 0.012f : 0.12f;
            b.ring += (strikeLevel[i] - b.ring) * (1 - std::exp(-dt / tau));
            if (std::fabs(b.ring - strikeLevel[i]) < 0.002f || !std::isfinite(b.ring)) b.ring = strikeLevel[i];
        }
    }
}

}  // namespace kelvo::display
