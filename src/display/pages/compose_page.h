// The COMPOSE page: the composer's scope drawn as a morphing orbit of notes, with its key.
#pragma once

#include <cstdint>

#include "display/core/state.h"
#include "display/pages/orbit.h"

namespace kelvo::display {

struct Surface;

// Filled by the application controller while the composer works on a scope.
struct ComposeSnapshot {
    const Project* reference = nullptr;  // the Project before the change: the ghost
    std::int32_t track = 0;              // the scope's own track (clamped 0..15 where used)
    std::int32_t pattern = -1;           // below 0 or missing: the track's first Clip's Pattern
    std::int32_t songStep = 0;           // where the other scope tracks are read from their Clips
    std::uint16_t trackMask = 0;         // bit n = track n; 0 = the own track alone
    float change = 0;                    // CHANGE 0..1
    float feel = 0;                      // FEEL -1..1
    float density = 0;                   // DENSITY -1..1
    bool markOn = false;                 // the header's switch mark is lit; no ghost
    std::int32_t key = -1;               // root 0..11; 12 or more "OFF"; below 0 no keyboard
    std::uint16_t scale = 0;             // pitch classes, bit 0 = C; 0 hides the keyboard
    bool autoKey = false;
    bool changed = false;
};

namespace composer {

int scopeTrack(const ComposeSnapshot& snapshot);
std::uint16_t scopeMask(const ComposeSnapshot& snapshot);
// The scope Pattern's id, -1 without a Project or Pattern.
int scopePattern(const Project* project, const ComposeSnapshot& snapshot);
// Steps of the scope Pattern clamped 1..1024; 16 without the Pattern or a Project.
int scopeLength(const Project* project, const ComposeSnapshot& snapshot);
Step scopeStep(const Project& project, const ComposeSnapshot& snapshot, int track, int step);

void scopeHash(std::uint64_t& hash, const Project* project, const ComposeSnapshot& snapshot);
void scopeHeights(OrbitFrame& frame, const Project* project, const ComposeSnapshot& snapshot);
void buildFrame(OrbitFrame& frame, const Project* project, const ComposeSnapshot& snapshot);
OrbitNote lerpNote(const OrbitFrame& from, const OrbitFrame& to, int i, float t);

// The playhead as a fraction 0..1 of the scope, or -1.
float scopePlayhead(const State& state);
std::uint32_t audibleScopeTracks(const State& state);
// The sounding level 0..1 of a note (0 when silent); held tells whether it is still held.
float noteActivity(const State& state, const OrbitNote& note, bool* held = nullptr);

// "ALL", "03", "1+2+3" or "9 TRACKS".
void scopeLabel(const ComposeSnapshot& snapshot, char* text, int size);

void drawComposePage(Surface& surface, const State& state, const OrbitFrame& from, const OrbitFrame& to,
                     float progress);
void drawKeyboard(Surface& surface, int x, int y, int width, int height, int root, std::uint16_t scale, bool notAuto);
// The CHANGE, DENSITY, FEEL and KEY cells.
void drawComposeKnobs(Surface& surface, const ComposeSnapshot& snapshot);

}  // namespace composer
}  // namespace kelvo::display
