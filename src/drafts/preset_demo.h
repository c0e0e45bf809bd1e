// The short phrase a Preset plays in the sound browser: chosen by Role and family, written in a key.
#pragma once

#include <array>
#include <cstdint>

#include "edit/scales.h"
#include "model/project.h"
#include "sound/preset.h"

namespace kelvo::preset {

enum class DemoPattern : std::uint8_t {
    bassline = 0,
    acid,
    boom,
    slow,
    phrase,
    chords,
    keys,
    stabs,
    bells,
    arp,
    kick,
    backbeat,
    groove,
    hats,
    clicks,
    beat,
    long_,
    hit,
    bursts
};

// Lower case; any value above 18 is "phrase".
const char* demoPatternName(DemoPattern pattern);

struct Range {
    std::int32_t low = 0, high = 0, centre = 0;  // MIDI notes; Pad indexes for a kit
};

// The engine's audition note layout, so the browser hands demo notes over unchanged.
struct DemoNote {
    std::uint16_t step = 0;      // from the phrase's start
    std::uint16_t length = 256;  // 1/256 Step
    std::uint8_t pitch = 60;     // MIDI note; Pad index on a kit
    std::uint8_t velocity = 100;
};
static_assert(sizeof(DemoNote) == 6);

inline constexpr int kDemoNotes = 64;

struct Demo {
    DemoPattern pattern = DemoPattern::phrase;
    std::int32_t low = 0, high = 0, centre = 0;
    std::int32_t root = 0;
    compose::Scale scale = compose::Scale::MINOR;
    std::int32_t steps = 0;
    std::int32_t count = 0;
    std::array<DemoNote, kDemoNotes> notes{};
};

DemoPattern demoPattern(const Preset& preset);
Range range(const Preset& preset);

// The key a demo plays in for this Project: its set key, else the key heard in its first melodic
// Clip with notes, else C MINOR.
void demoKey(const Project& project, std::int32_t& root, compose::Scale& scale);

Demo demo(const Preset& preset, std::int32_t root, compose::Scale scale, float bpm);
// In the Project's key (a kit always in C MINOR) and at its tempo.
Demo demo(const Preset& preset, const Project& project);

// Makes `track` the only one that sounds, playing `record` with `preset` applied: every other
// track cleared, the phrase as one looped Clip of its length from Step 0, the tempo `bpm`. False
// when the phrase does not fit the Project.
bool placeDemo(Project& project, int track, const Preset& preset, const Demo& record, float bpm);

// Whether the Preset may be loaded on the track: same kind, or a track without content.
bool loadable(const Project& project, int index, const Preset& preset);

}  // namespace kelvo::preset
