// Track operations of the track column, the Track menu and the composer: kinds and names.
//
// Active tracks are the slots below trackCount (read as 1 when 0, as 16 above 16). A track set
// is a mask, bit i for track i; bits of inactive tracks are ignored. A refused operation leaves
// the Project byte for byte as it was.
#pragma once

#include <cstdint>
#include <string>

#include "edit/result.h"
#include "model/project.h"

namespace kelvo::workspace {

using TrackSet = std::uint16_t;

// Makes the Track a default Track of the kind, keeping its name (a "SYNTH…"/"DRUMS…" name
// follows the new kind), mute and solo; its notes and lanes are erased, its Patterns and Clips
// stay. Nothing happens for a track above 15, a kind above 1 or the kind it already has.
void switchTrackKind(Project& project, int track, TrackKind kind);
edit::Result setTrackKind(Project& project, TrackSet set, TrackKind kind);
edit::Result renameTrack(Project& project, int track, const std::string& name);

}  // namespace kelvo::workspace
