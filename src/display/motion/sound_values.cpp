// Harmonic tilt, organ drawbars, note density and the ANALOG family choice with its hysteresis.
#include "display/motion/sound_values.h"

#include <algorithm>
#include <cmath>

#include "display/motion/motion_core.h"
#include "display/motion/song_lookahead.h"
#include "model/arena.h"

namespace kelvo::display::visuals::line {
namespace {

// Derives picture parameters from a sound and its stored notes. brightnessOf is the root mean
// square harmonic number for a tilt, and harmonicTilt inverts it by bisection. trackDensity and
// meanPitch reduce the stored notes to statistics of the kind chooseFamily takes, which rates the
// families and leaves the decision to pickFamily. The caller carries the current family from one
// choice to the next, as no state is kept here.
double brightnessOf(double p) {
    double num = 0, den = 0;
    for (int n = 1; n <= 16; ++n) {
        const double a = std::pow(static_cast<double>(n), -2 * p);
        num += n * n * a;
        den += a;
    }
    return std::sqrt(num / den);
}

}  // namespace

float harmonicTilt(float brightness) {
    const float b = clampOr(brightness, 1, 16, 1);
    // At tilt 0 the 16 amplitudes are equal and brightness is sqrt(1496 / 16) = 9.6695, the most
    // that a tilt of 0 or more can reach.
    if (b >= 9.669539f) return 0;
    if (b <= 1.0000001f) return 12;
    float lo = 0, hi = 12;
    for (int i = 0; i < 24; ++i) {
        const float mid = (lo + hi) / 2;
        // Brightness falls as tilt grows, so a target below the value at mid needs more tilt and
        // raises the lower bound.
        if (b < static_cast<float>(brightnessOf(mid))) lo = mid;
        else hi = mid;
    }
    return (lo + hi) / 2;
}

std::array<float, 8> organDrawbars(const Track& track, const float engine[4]) {
    std::array<float, 8> bars{};
    if (track.drawbarCustom != 0) {
        for (int k = 0; k < 8; ++k) bars[k] = 0.8f * track.drawbars[k];
        bars[0] /= 0.9f;
    } else {
        const float e = clamp01(engine[0]), f = clamp01(engine[1]);
        bars = {3 * f * (0.2f * e + 0.1f) / 0.9f,
                (0.4f * f + 0.8f) * (1 - 0.3f * e),
                0.42f * e + 0.08f,
                0.58f * e + 0.22f,
                0.46f * e + 0.04f,
                0.48f * e + 0.07f,
                0.26f * e + 0.02f,
                0.28f * e + 0.02f};
    }
    // The formulas can pass 1: with e = 0 and f = 1 the second bar comes to 1.2.
    for (float& b : bars) b = clamp01(b);
    return bars;
}

// Pools onsets and Steps over the patterns before dividing, so long patterns weigh more. Four
// onsets in 16 Steps and two in 32 give 6 / 48 = 0.125. A pattern without sounding notes adds no
// length.
Density trackDensity(const State& state) {
    if (!state.project) return {};
    const Project& p = *state.project;
    const int t = clampTrack(state.track);
    double onsets = 0, length = 0, lengthSum = 0;
    int notes = 0;
    const int patterns = std::min<int>(p.patternCount, 256);
    for (int i = 0; i < patterns; ++i) {
        const Pattern& pattern = p.patterns[i];
        if (pattern.track != t || pattern.isFront != 0) continue;
        const int l = std::max<int>(pattern.length, 1);
        const Range r = patternNotes(p, t, pattern.id);
        int patternOnsets = 0, previous = -1;
        for (int k = r.first; k < r.second; ++k) {
            const PatternNote& n = p.notes[k];
            // Notes can be stored past the pattern's length; they are left out of both statistics.
            if (n.step >= l || n.note.velocity == 0) continue;
            ++notes;
            lengthSum += n.note.length / 256.0;
            // A chord counts as one onset but as several notes. This needs notes of the same step
            // to be adjacent in the arena.
            if (n.step != previous) ++patternOnsets;
            previous = n.step;
        }
        if (patternOnsets > 0) {
            onsets += patternOnsets;
            length += l;
        }
    }
    if (length == 0) return {};
    return {static_cast<float>(onsets / length), static_cast<float>(lengthSum / std::max(notes, 1))};
}

float meanPitch(const Project* project, int track) {
    if (!project) return -1;
    const int t = clampTrack(track);
    const auto [first, last] = display::trackNoteRange(*project, t);
    double sum = 0;
    int n = 0;
    for (int i = first; i < last; ++i) {
        if (project->notes[i].note.velocity == 0) continue;
        sum += project->notes[i].note.pitch;
        ++n;
    }
    if (n == 0) return -1;
    // Transpose is added once to the mean, before the final limit, so the limit acts on the mean
    // and not on single notes.
    return clampLo(static_cast<float>(sum / n) + clampLo(project->tracks[t].transpose, -48, 48), 0, 127);
}

int chooseFamily(const Track& track, unsigned current, float meanPitch, float density, float meanLength) {
    float w[10];
    familyWeights(track, w, meanPitch, density, meanLength);
    return pickFamily(track.scene, current, w);
}

// A current rating of 0.45 holds even against another family at 0.8, which stops the picture
// flickering between close ratings.
int pickFamily(int scene, unsigned current, const float w[10]) {
    switch (scene) {
        // This scene narrows the choice to families 0, 2 and 3 and ignores the current one.
        case 1: {
            int pick = 0;
            if (w[2] > w[pick]) pick = 2;
            if (w[3] > w[pick]) pick = 3;
            return pick;
        }
        case 2: return 1;
        case 3: return 4;
        case 4: return 5;
        case 5: return 6;
        case 6: return 7;
        case 7: return 8;
        case 17: return 9;
        default: break;
    }
    // The range test must come first, as a current value above 9 would index past the ratings.
    if (current <= 9 && w[current] >= 0.4f) return static_cast<int>(current);
    int pick = 0;
    for (int i = 1; i < 10; ++i)
        if (w[i] > w[pick]) pick = i;
    return pick;
}

}  // namespace kelvo::display::visuals::line
