// Pitch bands of a track's notes, sounding chord groups and the spreading of figures.
#include "display/motion/pitch_bands.h"

#include <algorithm>
#include <cmath>

#include "display/motion/motion_core.h"
#include "display/motion/song_lookahead.h"
#include "engine/telemetry.h"
#include "model/project.h"

namespace kelvo::display::visuals::line {

// Pitches are first marked in a table, so repeated and unordered notes cost nothing extra. A pass
// upward then forms narrow bands, and neighbours are merged until at most seven remain, the size
// of the result arrays.
PitchBands pitchBands(const Project* project, int track) {
    std::array<bool, 128> used{};
    bool any = false;
    if (project && track >= 0 && track <= 15) {
        const auto [first, last] = trackNoteRange(*project, track);
        for (int i = first; i < last; ++i) {
            const Note& note = project->notes[i].note;
            if (note.velocity == 0) continue;
            used[std::min<int>(note.pitch, 127)] = true;
            any = true;
        }
    }
    PitchBands b;
    // The fallback bands adjoin and cover 0 to 127, so each pitch has a band even on a track
    // without notes. A null project, a track out of range and notes that all have velocity 0 end
    // here too.
    if (!any) {
        b.count = 4;
        b.low = {0, 36, 48, 60, 0, 0, 0};
        b.high = {35, 47, 59, 127, 0, 0, 0};
        return b;
    }
    // Up to 128 bands before merging.
    std::array<std::uint8_t, 128> low{}, high{};
    int count = 0;
    for (int p = 0; p < 128; ++p) {
        if (!used[p]) continue;
        // The distance is taken from the band's lowest pitch, not its last, so a band spans at
        // most three semitones before merging: 60, 61, 62 and 63 give 60..62 and 63..63.
        if (count > 0 && p - low[count - 1] <= 2) {
            high[count - 1] = static_cast<std::uint8_t>(p);
        } else {
            low[count] = high[count] = static_cast<std::uint8_t>(p);
            ++count;
        }
    }
    // Each round joins the neighbours whose joined span is narrowest; a tie keeps the lower pair.
    // With bands 40..40, 43..43 and 50..52 the spans are 3 and 9, so the first two join into
    // 40..43.
    while (count >= 8) {
        int best = 0;
        for (int k = 1; k + 1 < count; ++k)
            if (high[k + 1] - low[k] < high[best + 1] - low[best]) best = k;
        high[best] = high[best + 1];
        for (int k = best + 1; k + 1 < count; ++k) {
            low[k] = low[k + 1];
            high[k] = high[k + 1];
        }
        --count;
    }
    b.count = count;
    for (int k = 0; k < count; ++k) {
        b.low[k] = low[k];
        b.high[k] = high[k];
    }
    return b;
}

// A note counts when another valid note has nearly the same age. The results are kept by pitch
// class, so octaves of one tone share a group.
NoteGroups soundingNotes(const Telemetry& tm, int track, int pitchClass) {
    const int t = std::clamp(track, 0, 15);
    const int n = std::min<int>(tm.noteCount[t], 6);
    std::array<float, 6> age{};
    std::array<bool, 6> valid{};
    for (int i = 0; i < n; ++i) {
        age[i] = clampOr(tm.noteSeconds[t][i], 0, 9, 9);
        const float level = tm.noteLevels[t][i];
        // A released note drops out once its level is below 0.008 or not finite, but in its first
        // 0.05 s it stays valid whatever its level.
        const bool faded = tm.noteReleasing[t][i] != 0 && age[i] > 0.05f && !(std::isfinite(level) && level >= 0.008f);
        valid[i] = !faded;
    }
    std::array<bool, 12> present{}, held{};
    std::array<float, 12> classAge = filledArray<12>(9);
    std::array<float, 12> classLevel{};
    for (int i = 0; i < n; ++i) {
        if (!valid[i]) continue;
        bool chord = false;
        // Any other valid note within 0.06 s will do as partner, including one in the shown pitch
        // class. With pitchClass 0, a C and an E struck together still give a group for the E.
        for (int j = 0; j < n && !chord; ++j) chord = j != i && valid[j] && std::fabs(age[i] - age[j]) < 0.06f;
        const int c = tm.notePitches[t][i] % 12;
        if (!chord || c == pitchClass) continue;
        present[c] = true;
        if (tm.noteReleasing[t][i] == 0) held[c] = true;
        // The youngest note of a class sets both its age and its level, so the two belong to the
        // same note.
        if (age[i] < classAge[c]) {
            classAge[c] = age[i];
            classLevel[c] = clamp01(tm.noteVelocities[t][i]);
        }
    }
    NoteGroups g;
    for (int c = 0; c < 12 && g.count < 5; ++c) {
        if (!present[c]) continue;
        const int k = g.count++;
        g.lo[k] = g.hi[k] = static_cast<std::uint8_t>(c);
        g.age[k] = classAge[c];
        g.level[k] = classLevel[c];
        g.held[k] = held[c] ? 1 : 0;
    }
    // The fifth entry is only working space: five groups are reduced to four by joining the
    // closest pair.
    if (g.count == 5) {
        int best = -1;
        for (int k = 0; k + 1 < 5; ++k) {
            // A joined range must not cover the shown class: with pitchClass 4, groups at 2 and 5
            // stay apart. At most one of the four pairs can straddle it, so a pair to join is
            // found.
            if (g.hi[k] < pitchClass && g.lo[k + 1] > pitchClass) continue;
            if (best < 0 || g.lo[k + 1] - g.hi[k] < g.lo[best + 1] - g.hi[best]) best = k;
        }
        if (best >= 0) {
            g.hi[best] = g.hi[best + 1];
            if (g.age[best + 1] < g.age[best]) {
                g.age[best] = g.age[best + 1];
                g.level[best] = g.level[best + 1];
            }
            g.held[best] = (g.held[best] || g.held[best + 1]) ? 1 : 0;
            for (int k = best + 1; k + 1 < 5; ++k) {
                g.lo[k] = g.lo[k + 1];
                g.hi[k] = g.hi[k + 1];
                g.age[k] = g.age[k + 1];
                g.level[k] = g.level[k + 1];
                g.held[k] = g.held[k + 1];
            }
        }
        g.count = 4;
    }
    return g;
}

// Figures at level 0.01 or below keep the place their pitch gives them and push nobody.
void spreadFigures(const float pitches[5], const float levels[5], float x[5]) {
    float level[5];
    float total = 0;
    for (int i = 0; i < 5; ++i) {
        const float p = std::isfinite(pitches[i]) ? pitches[i] : 60.0f;
        // The line meets the fixed place without a jump, as pitch 33 gives (33 - 60) * 8 + 240 =
        // 24. Pitches above 87 stay at 456.
        x[i] = p < 33 ? 24.0f : (std::min(p, 87.0f) - 60) * 8 + 240;
        level[i] = clamp01(levels[i]);
        total += level[i];
    }
    // The unit shrinks as the total level grows, to make room: 58 up to a total of 1, about 29.6
    // at a total of 5. Margins and gaps both scale with it.
    const float u = 58 / (1 + 0.24f * std::max(total - 1, 0.0f));
    const float left = 12 + 1.1f * u, right = 468 - 1.1f * u;
    int order[5];
    int count = 0;
    for (int i = 0; i < 5; ++i)
        if (level[i] > 0.01f) order[count++] = i;
    // Stable insertion sort: std::stable_sort may take a buffer from the heap, and this runs every frame.
    for (int i = 1; i < count; ++i)
        for (int j = i; j > 0 && x[order[j]] < x[order[j - 1]]; --j) std::swap(order[j], order[j - 1]);
    if (count == 1) {
        x[order[0]] = std::clamp(x[order[0]], left, right);
        return;
    }
    if (count < 2) return;
    const float g = 2.05f * u;
    for (int pass = 0; pass < 24; ++pass) {
        for (int k = 0; k + 1 < count; ++k) {
            const int a = order[k], b = order[k + 1];
            // The quieter of the two sets the gap, so a figure fading in moves its neighbour
            // gradually.
            const float want = g * std::min({level[a], level[b], 1.0f});
            const float gap = x[b] - x[a];
            if (gap < want) {
                // Both move equally, which keeps the pair's centre. This can close a gap set just
                // before, hence the repeated passes.
                const float half = (want - gap) / 2;
                x[a] -= half;
                x[b] += half;
            }
        }
        // Clamping ends each pass, so the final places lie within the margins even if some gaps
        // are not fully reached.
        for (int k = 0; k < count; ++k) x[order[k]] = std::clamp(x[order[k]], left, right);
    }
}

}  // namespace kelvo::display::visuals::line
