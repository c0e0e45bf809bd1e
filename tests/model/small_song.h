// A small valid song for the arena, canonical, take and validation tests.
#pragma once

#include <cstring>
#include <memory>

#include "model/arena.h"
#include "model/canonical.h"
#include "model/defaults.h"
#include "model/names.h"
#include "model/project.h"

namespace kelvo::test {

inline Note playedNote(int pitch, int velocity = 100) {
    Note n;
    n.pitch = static_cast<std::uint8_t>(pitch);
    n.velocity = static_cast<std::uint8_t>(velocity);
    return n;
}

// Track 0 Drums and Tracks 1..3 melodic, each with a 16-Step Clip at Step 0; Track 1 also has
// an 8-Step Clip at Step 32, notes, a Lane with points and a Marker.
inline std::unique_ptr<Project> smallSong() {
    auto p = std::make_unique<Project>();
    p->trackCount = 4;
    p->tracks[0] = defaultTrack(TrackKind::DRUMS);
    setName(p->tracks[0].name, "DRUMS");
    setName(p->tracks[1].name, "BASS");
    for (int t = 0; t < 4; ++t) addLoop(*p, t, 16, 0, 0);
    addLoop(*p, 1, 8, 32, 0);
    setNote(*p, 0, 0, 0, 0, playedNote(0));
    setNote(*p, 0, 0, 4, 2, playedNote(2, 90));
    setNote(*p, 1, 0, 0, 0, playedNote(40));
    setNote(*p, 1, 0, 8, 1, playedNote(43));
    setNote(*p, 1, 1, 2, 0, playedNote(45));
    LanePoint points[] = {{.time = 0, .value = 0, .flags = 0, .reserved = 0},
                          {.time = 256, .value = 65535, .flags = 0, .reserved = 0}};
    setLanePoints(*p, laneIndex(1, 0), points, 2);
    p->lanes[laneIndex(1, 0)].enabled = true;
    p->lanes[laneIndex(1, 0)].target = 1;
    addMarker(*p, 16, "verse");
    canonical(*p);
    return p;
}

// Fills the note arena up to its ceiling less `leave` with notes of new Patterns on a Track.
// No Clip plays them, so this is for refusal tests only (canonical would drop them).
inline void fillNotes(Project& p, int track, int leave = 0) {
    while (p.noteCount < kMaxNotes - leave) {
        int id = addPattern(p, track, 1024);
        for (int step = 0; step < 1024 && p.noteCount < kMaxNotes - leave; ++step) {
            Step s;
            for (int slot = 0; slot < kSlotsPerStep && p.noteCount + slot < kMaxNotes - leave; ++slot)
                s.notes[slot] = playedNote(60);
            setStep(p, track, id, step, s);
        }
    }
}

}  // namespace kelvo::test
