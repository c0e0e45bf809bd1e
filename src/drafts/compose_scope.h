// The composer's Scope (the stretch a Draft works on) and the Timeline that lays it over the Song.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <vector>

#include "model/project.h"

namespace kelvo::compose {

struct Scope {
    std::uint8_t kind = 0;        // 0 chosen notes, 1 range of Steps, 2 one Track's Pattern, 3 every Track
    std::int32_t track = 0;       // the Track whose Pattern the Scope lies on, 0..15
    std::int32_t pattern = 0;     // that Track's Pattern id
    std::int32_t origin = 0;      // Song step of the Pattern's Step 0
    std::uint16_t trackMask = 0;  // bit t: Track t takes part; 0 with kind 0: the Tracks with chosen notes
    std::int32_t first = 0;       // first Step of a range (kind 1)
    std::int32_t last = -1;       // last Step of a range, inclusive; -1 up to the end
    std::array<std::array<std::uint8_t, kMaxPatternLength>, kMaxTracks> notes{};  // kind 0: bit s = slot s chosen
};

// What the note editor had chosen.
struct SelectionHint {
    std::int32_t track = 0;
    std::int32_t pattern = 0;
    std::int32_t origin = 0;
    std::bitset<kMaxPatternLength * kSlotsPerStep> notes;  // bit Step × 8 + slot
    bool range = false;
    std::int32_t begin = 0;  // the range as Steps [begin, end)
    std::int32_t end = 0;
};

// 0 automatic, 1 chosen notes, 2 range, 3 whole Clip, 4 every Track; anything else reads as 3.
using ScopeChoice = int;

// The Scope over the Song for one operation. Position j is Step j of the Scope's own Pattern; on
// the other Tracks it is Song step origin + j. Lives on the caller's stack; only the cache is heap.
struct Timeline {
    struct Entry {
        const Project* project = nullptr;  // compared by identity
        int track = 0;
        int pattern = 0;
        std::vector<Step> steps;
    };
    std::uint8_t kind = 0;  // the Scope's kind, for the reads that wrap on a range or chosen notes
    int length = 0;
    int first = 0;
    int last = -1;
    std::array<std::array<std::int16_t, kMaxPatternLength>, kMaxTracks> patternMap{};
    std::array<std::array<std::int16_t, kMaxPatternLength>, kMaxTracks> stepMap{};
    std::deque<Entry> cache;
};

using TimelineMap = std::array<std::array<std::int16_t, kMaxPatternLength>, kMaxTracks>;

// Bit t set for each active Track (the track count read as 1..16).
std::uint16_t activeMask(const Project& project);

Scope resolveScope(const Project& project, const SelectionHint& hint, ScopeChoice choice);
std::uint16_t scopeTracks(const Project& project, const Scope& scope);
int scopeLength(const Project& project, const Scope& scope);
// False, with both maps untouched, when the Scope does not resolve.
bool timelineMap(const Project& project, const Scope& scope, TimelineMap& patterns, TimelineMap& steps);

bool buildTimeline(const Project& project, const Scope& scope, Timeline& timeline);
std::uint16_t timelineTracks(int trackCount, const Scope& scope, const Timeline& timeline);
// The Step Track plays at a position: the cached working copy of its Pattern (an empty Step where
// nothing plays). Valid until the next call on the same Timeline.
Step& timelineStep(const Project& project, Timeline& timeline, int track, int position);

}  // namespace kelvo::compose
