// Small hand-made songs for the composer's tests.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "model/arena.h"
#include "model/defaults.h"
#include "model/project.h"
#include "sound/new_song.h"

namespace kelvo::compose::test {

// A song without Clips whose Tracks are given as letters: D a Drums Track, M a melodic one.
inline std::unique_ptr<Project> song(const std::string& kinds) {
    auto p = makeProject();
    clearArrangement(*p);
    p->trackCount = std::uint8_t(kinds.size());
    p->keyRoot = 0;
    for (std::size_t t = 0; t < kinds.size(); ++t)
        p->tracks[t] = defaultTrack(kinds[t] == 'D' ? TrackKind::DRUMS : TrackKind::MELODIC);
    return p;
}

inline Note note(int pitch, int velocity = 100, int steps = 1) {
    Note n;
    n.pitch = std::uint8_t(pitch);
    n.velocity = std::uint8_t(velocity);
    n.length = std::uint16_t(steps * 256);
    return n;
}

// Writes one note per listed Step, each into the first free slot.
inline void put(Project& p, int track, int pattern, int step, const Note& n) {
    Step s = stepAt(p, track, pattern, step);
    for (Note& slot : s.notes)
        if (slot.velocity == 0) {
            slot = n;
            break;
        }
    setStep(p, track, pattern, step, s);
}

inline int countNotes(const Project& p, int track, int pattern) {
    const Range r = patternNotes(p, track, pattern);
    return r.second - r.first;
}

}  // namespace kelvo::compose::test
