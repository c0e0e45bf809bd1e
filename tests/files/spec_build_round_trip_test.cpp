// What the spec writer writes, the builder builds back to the same project-file bytes: the two
// agree on every default, rounding and omission.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "files/json.h"
#include "files/project_file.h"
#include "files/spec_build.h"
#include "files/spec_write.h"
#include "sound/new_song.h"

namespace kelvo {
namespace spec_build_round_trip_test {

// Turns a Project into a spec document, builds that document into a second Project and compares
// the serialized bytes of the two. expectRoundTrip does the writing, rebuilding and comparing; the
// tests differ only in where the Project comes from: this song, a v5 base with two tracks changed,
// or makeProject. Each Project goes through with the writer's flag off and on, and both forms have
// to rebuild the same bytes. The comparison starts at the built Project, so the spelling used in
// this text does not have to survive.
constexpr const char* kSong = R"({
  "name": "Round Trip",
  "project": {"bpm": 97.5, "fx2_type": "plate", "fx2_preset": "dub plate", "swing": 0.6, "track_count": 5},
  "tracks": [
    {"index": 4, "kind": "DRUMS", "name": "kit two"},
    {"index": 1, "preset": "GLASS", "params": {"cutoff": 700, "resonance": 0.3}},
    {"index": 2, "engine_defaults": "FM", "macros": [{"name": "bright", "polarity": "bi", "value": 0.25,
      "targets": [{"key": "cutoff", "amount": 1, "amount_down": -0.5, "window": [0, 0.5]}]}],
     "pins": ["BRIGHT", "cutoff"]}
  ],
  "pads": [{"track": 4, "index": 5, "params": {"pad_pitch": -3, "pad_decay": 0.9}}],
  "patterns": [
    {"track": 2, "length": 8, "notes": [[0, 60, 100], [0, 63, 90], {"step": 3, "pitch": 70, "slot": 4, "chance": 5,
      "locks": [{"target": "CUTOFF", "value": 1200}, {"target": "bright", "value": -0.5}, {"target": "PITCH", "value01": 0.3}]}]},
    {"track": 4, "notes": [{"step": 0, "pad": 0}, {"step": 2, "pad": 1, "locks": [{"target": "DECAY", "value": 0.25}]}, {"step": 4, "pad": 2, "slot": 6}]}
  ],
  "clips": [{"track": 2, "at": 0, "pattern": 0, "length": 24, "repeats": true}, {"track": 4, "at": 16, "pattern": 0, "offset": 3}],
  "lanes": [{"track": 2, "lane": 0, "target": "BRIGHT", "points": [[0, 0.1], [4.5, null], [12.0625, 1]]},
            {"bus": "II", "lane": 1, "target": "RETURN", "enabled": false, "points": [[0, 0.00001]]}],
  "master": [{"lane": 2, "target": "REPEAT", "points": [[8, 1]]}],
  "markers": [{"at": 0, "name": "A"}, {"at": 16, "name": "B"}],
  "buses": [{"bus": "MASTER", "pins": ["master", "comp_amount"]}]
})";

void expectRoundTrip(const Project& project, bool all) {
    const json::Json written = spec::write(project, all);
    std::unique_ptr<Project> rebuilt = spec::build(written);
    // On a mismatch the written spec is printed as JSON, which shows whether the writer left a
    // value out or the builder read it differently.
    EXPECT_EQ(projectBytes(*rebuilt), projectBytes(project)) << json::write(written);
}

TEST(SpecBuildRoundTrip, BuiltSongWritesBackToItself) {
    std::unique_ptr<Project> song = spec::build(json::parse(kSong));
    expectRoundTrip(*song, false);
    expectRoundTrip(*song, true);
}

TEST(SpecBuildRoundTrip, V5BaseWritesWithoutTheBase) {
    // Track 6 copies a track of the v5 base and track 7 takes engine defaults, so neither holds
    // what the base alone would give it.
    std::unique_ptr<Project> song = spec::build(json::parse(R"({"base": "v5", "tracks": [{"index": 6, "v5_slot": 1},
                                                                 {"index": 7, "engine_defaults": "ANALOG"}]})"));
    expectRoundTrip(*song, false);
    expectRoundTrip(*song, true);
}

TEST(SpecBuildRoundTrip, NewSong) {
    // Unlike a Project built from an empty spec, this one keeps makeProject's own arrangement and
    // track count.
    std::unique_ptr<Project> song = makeProject();
    expectRoundTrip(*song, false);
    expectRoundTrip(*song, true);
}

}  // namespace spec_build_round_trip_test
}  // namespace kelvo
