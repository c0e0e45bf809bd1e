// Bumper groups from the marked pitches, merged to eight, sized by note and spread over 400 px.
#include "display/motion/pinball_layout.h"

#include <algorithm>
#include <cmath>

#include "display/motion/song_lookahead.h"
#include "model/project.h"

namespace kelvo::display::visuals::line {
namespace {

// Rounds half away from zero.
float roundAway(float v) { return v < 0 ? -std::floor(-v + 0.5f) : std::floor(v + 0.5f); }

// Two parabolas that meet level at x 176, y 138. The right one reaches 74 at x 440 and the left
// one 118 at x 40.
float rowY(float x) {
    if (x >= 176) {
        const float u = (x - 176) / 264;
        return 138 - 64 * u * u;
    }
    const float u = (176 - x) / 136;
    return 138 - 20 * u * u;
}

}  // namespace

// Works in order: mark pitches, merge them to eight groups, size each group, find the gap unit,
// then place and centre the row. The radii must be final before any x is set.
PinballLayout pinballLayout(const Project* project, unsigned track, float transpose) {
    std::array<bool, 128> marked{};
    bool any = false;
    if (project && track < static_cast<unsigned>(kMaxTracks)) {
        const auto [first, end] = trackNoteRange(*project, static_cast<int>(track));
        for (int i = first; i < end; ++i) {
            const Note& n = project->notes[i].note;
            if (n.velocity == 0) continue;
            marked[std::min<int>(n.pitch, 127)] = true;
            any = true;
        }
    }
    std::array<int, 128> lo{}, hi{};
    int count = 0;
    if (any) {
        for (int p = 0; p < 128; ++p)
            if (marked[p]) lo[count] = hi[count] = p, ++count;
        // Merges the neighbours whose joined range is narrowest, the lower pair on a tie, until
        // eight groups are left. Pitches 60 and 61 become one group 60..61 with centre 60.5.
        while (count > 8) {
            int best = 0;
            for (int j = 1; j + 1 < count; ++j)
                if (hi[j + 1] - lo[j] < hi[best + 1] - lo[best]) best = j;
            hi[best] = hi[best + 1];
            for (int j = best + 1; j + 1 < count; ++j) lo[j] = lo[j + 1], hi[j] = hi[j + 1];
            --count;
        }
    } else {
        static constexpr int kFallback[5] = {48, 55, 60, 67, 72};
        for (int p : kFallback) lo[count] = hi[count] = p, ++count;
    }

    // Whole semitones only, so small changes of transposition do not move the bumpers.
    const float shift = std::isfinite(transpose) ? roundAway(std::clamp(transpose, -48.0f, 48.0f)) : 0.0f;
    PinballLayout out;
    out.count = count;
    std::array<float, 8> w{};
    float W = 0;
    for (int i = 0; i < count; ++i) {
        out.lo[i] = static_cast<std::uint8_t>(lo[i]);
        out.hi[i] = static_cast<std::uint8_t>(hi[i]);
        out.note[i] = std::clamp(shift + static_cast<float>(lo[i] + hi[i]) / 2, 0.0f, 127.0f);
        // Note 60 gives 21, and the radius would double for every 30 semitones down; the limits
        // hold it to 15..25.
        out.r[i] = std::clamp(21 * std::exp2((out.note[i] - 60) / -30), 15.0f, 25.0f);
        if (i >= 1) {
            // Uses the untransposed centres, so transposing leaves the gap weights alone. An
            // octave or more weighs about 3.46, one semitone 1.
            const float d = static_cast<float>((lo[i] + hi[i]) - (lo[i - 1] + hi[i - 1])) / 2;
            w[i] = d < 1 ? 1.0f : std::sqrt(std::min(d, 12.0f));
            W += w[i];
        }
    }
    float unit = 0;
    // A single bumper has no gaps and W is 0, so the division is skipped.
    if (count >= 2) {
        for (int round = 0; round < 8; ++round) {
            float sum = 0;
            for (int i = 0; i < count; ++i) sum += out.r[i];
            // Diameters plus weighted gaps should fill 400 px. With radii summing to 168 and W 7
            // the unit is 64 / 7 = 9.1, below 14; one shrink by 0.88 brings it to 14.9 and the
            // loop ends.
            unit = std::min((400 - 2 * sum) / W, 24.0f);
            if (unit >= 14) break;
            for (int i = 0; i < count; ++i) out.r[i] *= 0.88f;
        }
        unit = std::max(unit, 14.0f);
    }
    for (int i = 1; i < count; ++i) out.x[i] = out.x[i - 1] + out.r[i - 1] + out.r[i] + unit * w[i];
    const float offset = 240 - out.x[count - 1] / 2;
    // The height is read after centring, since the curve depends on the final x.
    for (int i = 0; i < count; ++i) {
        out.x[i] += offset;
        out.y[i] = rowY(out.x[i]);
    }
    return out;
}

// Mixes count, ranges and notes in order, with unsigned wraparound. Positions and radii are left
// out because they follow from these.
std::uint32_t layoutSignature(const PinballLayout& layout) {
    constexpr std::uint32_t kPrime = 16777619u;
    std::uint32_t h = (2166136261u ^ static_cast<std::uint32_t>(layout.count)) * kPrime;
    for (int i = 0; i < std::clamp(layout.count, 0, 8); ++i) {
        h = (h ^ layout.lo[i]) * kPrime;
        h = (h ^ layout.hi[i]) * kPrime;
        // Quarter steps keep the half-semitone centres distinct: 60.5 becomes 242.
        h = (h ^ static_cast<std::uint32_t>(static_cast<std::int32_t>(roundAway(layout.note[i] * 4)))) * kPrime;
    }
    return h;
}

}  // namespace kelvo::display::visuals::line
