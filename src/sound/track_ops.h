// Track operations of the track column, the Track menu and the composer: adding, removing,
// duplicating and reordering Tracks, switching their kind and renaming them.
//
// Active tracks are the slots below trackCount (read as 1 when 0, as 16 above 16). A track set
// is a mask, bit i for track i; bits of inactive tracks are ignored. A refused operation leaves
// the Project byte for byte as it was.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "edit/result.h"
#include "model/project.h"

namespace kelvo::workspace {

using TrackSet = std::uint16_t;
// Entry i is the new index of old track i, -1 for a track that no longer exists (and for every
// inactive track); callers carry their own per-track state along with it.
using TrackMap = std::array<std::int32_t, kMaxTracks>;

// A new empty track after `after` (at the end when after is not an active track), named from
// "SYNTH A", with a 16-Step Pattern played from Step 0; index (may be null) receives its slot.
edit::Result addTrack(Project& project, int after, int* index);
// The freed slots at the end become starter Tracks again. map may be null.
edit::Result removeTracks(Project& project, TrackSet set, TrackMap* map);
// Each track of the set gets a copy of its sound and content right after it, under a free name.
// map receives the new index of each source track, copies the set of the new copies; both may
// be null.
edit::Result duplicateTracks(Project& project, TrackSet set, TrackMap* map, TrackSet* copies);
// The tracks of the set, in their order, go before old track `position`; map (may be null) is
// written even when nothing moves.
edit::Result moveTracks(Project& project, TrackSet set, int position, TrackMap* map);

// Makes the Track a default Track of the kind, keeping its name (a "SYNTH…"/"DRUMS…" name
// follows the new kind), mute and solo; its notes and lanes are erased, its Patterns and Clips
// stay. Nothing happens for a track above 15, a kind above 1 or the kind it already has.
void switchTrackKind(Project& project, int track, TrackKind kind);
edit::Result setTrackKind(Project& project, TrackSet set, TrackKind kind);
edit::Result renameTrack(Project& project, int track, const std::string& name);

}  // namespace kelvo::workspace
