// A rich song for the spec writer and diff tests: tracks of several kinds, Pads, Macros, Pins,
// a Sample, Patterns with notes and Locks, Clips, lanes and Markers.
#pragma once

#include <limits>
#include <memory>
#include <stdexcept>
#include <string>

#include "audio/sample.h"
#include "model/arena.h"
#include "model/defaults.h"
#include "model/names.h"
#include "model/registry.h"
#include "sound/factory_presets.h"
#include "sound/macros.h"
#include "sound/new_song.h"
#include "sound/pins.h"

namespace kelvo::test {

inline void setParam(Project& p, const char* key, int track, int pad, float v) {
    const param::Info* row = param::find(key);
    if (row == nullptr) throw std::runtime_error(std::string("no row ") + key);
    row->set(p, track, pad, v);
}

inline float getParam(const Project& p, const char* key, int track, int pad) {
    return param::find(key)->get(p, track, pad);
}

inline Note note(int pitch, int velocity = 100) {
    Note n;
    n.pitch = static_cast<std::uint8_t>(pitch);
    n.velocity = static_cast<std::uint8_t>(velocity);
    return n;
}

// The baseline the writer compares with: a new song, all sixteen Tracks active, no arrangement.
inline std::unique_ptr<Project> baselineSong() {
    auto p = makeProject();
    clearArrangement(*p);
    p->trackCount = kMaxTracks;
    return p;
}

inline sample::Hash testHash() {
    sample::Hash h{};
    for (int i = 0; i < 32; ++i) h[i] = static_cast<std::uint8_t>(i * 7 + 1);
    return h;
}

inline std::unique_ptr<Project> richSong() {
    auto p = makeProject();
    Project& s = *p;
    setProjectName(s, "Rich Song");
    s.trackCount = 9;
    setParam(s, "bpm", 0, 0, 128);
    setParam(s, "fx1_type", 0, 0, 2);  // HALL

    // Track 0, the Drums kit: one Pad value changed and a Macro on a Pad value.
    setParam(s, "pad_decay", 0, 2, 0.25f);
    std::string message;
    int m = macros::add(s, 0, "SNAP", false, 0.5f, message);
    macros::map(s, 0, m, *param::find("pad_decay"), 2, 0.2f, 0, 0, 1, message);

    // Track 4: a default Drums kit in a melodic slot.
    Track drums = defaultTrack(TrackKind::DRUMS);
    drums.name = s.tracks[4].name;
    s.tracks[4] = drums;

    // Track 5: a factory sound with two values changed.
    preset::applyFactory(s.tracks[5], "FM BELL");
    setParam(s, "cutoff", 5, 0, 700);
    setParam(s, "resonance", 5, 0, 0.5f);

    // Track 6: a sampler playing a Sample.
    setSynthKind(s.tracks[6], SynthKind::SAMPLER);
    assignSample(s.tracks[6], testHash(), "kick loop", 60, 0);

    // Track 7: two Macros, one bipolar, and own Pins.
    m = macros::add(s, 7, "BRIGHT", false, 0.25f, message);
    macros::map(s, 7, m, *param::find("cutoff"), 0, 0.5f, 0, 0, 0.5f, message);
    m = macros::add(s, 7, "SPACE", true, -0.5f, message);
    macros::map(s, 7, m, *param::find("send_1"), 0, 0.3f, -0.1f, 0, 1, message);
    macros::map(s, 7, m, *param::find("send_2"), 0, 0.2f, std::numeric_limits<float>::quiet_NaN(), 0, 1, message);
    pins::setKeys(s.tracks[7], {"cutoff", "BRIGHT", "resonance"});

    // Track 8: renamed, with a Preset name of no factory Preset.
    setName(s.tracks[8].name, "lead two");
    setName(s.tracks[8].presetName, "my own lead");

    // Notes: a Drums Pattern with Locks and a melodic Pattern with two notes on one Step.
    Step step;
    step.notes[0] = note(0);
    step.notes[3] = note(3, 90);
    step.notes[3].locks[0] = Lock{.target = 12, .value = 65535};  // PITCH +24
    step.notes[3].locks[1] = Lock{.target = 18, .value = 32768};  // DECAY of the Pad
    setStep(s, 0, 0, 0, step);
    Step lead;
    lead.notes[0] = note(60);
    lead.notes[0].flags = 0x1b;
    lead.notes[0].length = 96;
    lead.notes[0].nudge = -5;
    lead.notes[2] = note(64);
    lead.notes[2].locks[0] = Lock{.target = 5, .value = 0};  // CUTOFF at its minimum
    setStep(s, 1, 0, 4, lead);
    int second = addPattern(s, 1, 32);
    addClip(s, Clip{.track = 1,
                    .repeats = 1,
                    .pattern = static_cast<std::uint16_t>(second),
                    .start = 16,
                    .length = 64,
                    .offset = 4});

    // Lanes: a track lane, a bus I lane and a disabled master lane.
    const LanePoint cutoffPoints[] = {{.time = 0, .value = 0}, {.time = 72, .value = 32768}, {.time = 640, .flags = 1}};
    setLanePoints(s, laneIndex(2, 0), cutoffPoints, 3);
    s.lanes[laneIndex(2, 0)].enabled = true;
    s.lanes[laneIndex(2, 0)].target = 5;  // CUTOFF
    const LanePoint returnPoints[] = {{.time = 16, .value = 65535}};
    setLanePoints(s, laneIndex(kBusLaneOwnerI, 1), returnPoints, 1);
    s.lanes[laneIndex(kBusLaneOwnerI, 1)].enabled = true;
    s.lanes[laneIndex(kBusLaneOwnerI, 1)].target = 81;  // FX1_RETURN
    s.lanes[kPerformanceLaneFirst + 0].target = 1;      // LOWPASS, disabled, no points

    addMarker(s, 0, "intro");
    addMarker(s, 32, "drop");
    pins::setBusKeys(s, 2, {"master", "comp_amount"});
    return p;
}

}  // namespace kelvo::test
