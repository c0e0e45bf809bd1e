// The built-in example songs (constant tables expanded into a Project) and the generated
// fixture songs of the QA run.
#pragma once

#include <cstdint>
#include <memory>

#include "model/project.h"

namespace kelvo {

struct ExampleParam {
    std::uint16_t id = 0;   // registry id
    std::uint8_t slot = 0;  // 0, a track, or track * 8 + Pad
    float value = 0;
};

struct ExamplePattern {
    std::uint8_t track = 0;
    std::uint16_t id = 0;
    std::uint16_t length = 16;  // Steps
};

struct ExampleNote {
    std::uint8_t track = 0;
    std::uint16_t pattern = 0;
    std::uint16_t step = 0;
    std::uint8_t slot = 0;
    std::uint8_t pitch = 60;
    std::uint8_t velocity = 100;
    std::uint16_t length = 192;  // 1/256 Step
    std::int8_t nudge = 0;
    std::uint8_t flags = 0;
};

struct ExampleLock {
    std::uint16_t note = 0;   // index into the notes list
    std::uint8_t target = 0;  // Lock target byte (automation target + 1)
    std::uint16_t value = 0;
};

struct ExampleClip {
    std::uint8_t track = 0;
    std::uint16_t pattern = 0;
    std::uint32_t start = 0;
    std::uint32_t length = 16;
    std::uint16_t offset = 0;
};

struct ExampleLane {
    std::uint8_t lane = 0;  // 0 .. 163
    std::uint8_t enabled = 0;
    std::uint8_t target = 0;  // stored target byte (automation target + 1)
    std::uint16_t count = 0;  // points
};

struct ExamplePoint {
    std::uint32_t time = 0;  // 1/16 Step
    std::uint16_t value = 0;
    std::uint8_t flags = 0;
};

struct ExampleMarker {
    std::uint32_t at = 0;  // Song step
    const char* name = "";
};

struct ExampleInfo {
    const char* name = "";
    const char* style = "";
    float bpm = 120;
    const ExampleParam* params = nullptr;
    std::int32_t paramCount = 0;
    const ExamplePattern* patterns = nullptr;
    std::int32_t patternCount = 0;
    const ExampleNote* notes = nullptr;
    std::int32_t noteCount = 0;
    const ExampleLock* locks = nullptr;
    std::int32_t lockCount = 0;
    const ExampleClip* clips = nullptr;
    std::int32_t clipCount = 0;
    const ExampleLane* lanes = nullptr;
    std::int32_t laneCount = 0;
    const ExamplePoint* points = nullptr;
    std::int32_t pointCount = 0;
    const ExampleMarker* markers = nullptr;
    std::int32_t markerCount = 0;
    const char* trackNames[kMaxTracks] = {};
    std::uint8_t origins[kMaxTracks] = {};
    const char* presets[kMaxTracks] = {};
};

int exampleCount();                     // 6
const ExampleInfo* exampleInfo(int i);  // i clamped to 0..5; never null

// A Project is large, so these hand it over on the heap. i is clamped (0..5, 0..18).
std::unique_ptr<Project> makeExample(int i);
std::unique_ptr<Project> makeFixture(int i);

// Expands any example record; the tests feed it hand-made ones.
void buildExample(const ExampleInfo& info, Project& project);

// One generated four-bar fixture song of the second table.
struct FixtureSound {
    std::uint8_t engine = 0;  // SynthKind
    float engineParams[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    float cutoff = 3000;
    float attack = 0.005f;
    float decay = 0.3f;
    float sustain = 0.55f;
    float release = 0.18f;
    float filterEnv = 0.3f;
};

struct FixtureRecord {
    const char* name = "";
    const char* style = "";
    float bpm = 120;
    float swing = 0.5f;
    std::uint8_t roots[4] = {};   // MIDI pitch of each bar's root
    std::uint8_t thirds[4] = {};  // 3 minor, 4 major
    const char* drums[8] = {};    // sixteen characters each: "." rest, digit, "x"
    const char* marks = "";       // sixteen characters, "x" where the bass plays
    std::uint8_t variant = 0;     // 0..4
    FixtureSound sounds[3] = {};  // tracks 1..3
};

namespace detail {
extern const ExampleInfo kExamples[6];
extern const FixtureRecord kFixtures[16];
}  // namespace detail

}  // namespace kelvo
