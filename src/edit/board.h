// The arranger's board: Clips laid on the Song timeline, one row per Track.
//
// Every edit here works on a heap copy of the Project and replaces the Project only on success,
// so a refused edit leaves it byte for byte as it was. Clip ends are computed in 64 bits and no
// Clip is ever made to end after kSongEnd.
#pragma once

#include <cstdint>
#include <utility>

#include "edit/result.h"
#include "edit/selection.h"
#include "model/project.h"

namespace kelvo::board {

// The Song's end as a signed count: sums of starts and offsets past it compare without wrapping.
inline constexpr std::int64_t kSong = kSongEnd;

// The answer of magnet.
struct Snap {
    std::int64_t step = 0;  // where the dragged start should land
    bool snapped = false;   // a Clip edge or Marker caught the drag
    double target = -1;     // the Step that caught it; -1 when not snapped
};

// The free stretch [from, to) of a Track around a Song step: {step, step} inside a Clip,
// {0, 1048576} for a Track without Clips or outside 0..15.
std::pair<std::uint32_t, std::uint32_t> gapAt(const Project& project, int track, std::uint32_t step);

// Whether another Clip of the same Track plays the Clip's Pattern; reads only track and pattern.
bool linked(const Project& project, const Clip& clip);

// Snaps a dragged start (span Steps long, 0 for a single edge) to the nearest unselected Clip
// edge or Marker within tolerance, else to the grid. held is the previous call's target (-1 at
// the beginning of a drag): it holds on up to 1.5 tolerances and wins ties within half of one.
Snap magnet(const Project& project, const workspace::Selection& selection, double start, double span, double grid,
            double tolerance, double held);

// A new Clip with a new empty Pattern in the free gap at `at`, started on the grid, at most 16 Steps.
edit::Result createAt(Project& project, int track, double at, std::uint32_t grid, workspace::ClipKey* out);
// A new Clip spanning a drag from anchor to other, kept inside the anchor's gap, at least one Step.
edit::Result createSpan(Project& project, int track, std::uint32_t anchor, std::uint32_t other,
                        workspace::ClipKey* out);
// A new Clip on a new empty Pattern of its length (at most 1024 Steps; longer Clips repeat it).
edit::Result createClip(Project& project, int track, std::uint32_t start, std::uint32_t length,
                        workspace::ClipKey* out);

// Whether the Track is one of the Project's active Tracks.
bool activeTrack(const Project& project, int track);
// Whether the Track holds Drums; Tracks outside 0..15 count as melodic.
bool drumsTrack(const Project& project, int track);
// A Clip's end in Song steps, never wrapping.
inline std::int64_t clipEnd(const Clip& clip) { return static_cast<std::int64_t>(clip.start) + clip.length; }

}  // namespace kelvo::board
