// Canonical order of the Project's arenas, moving Track content to new numbers, copying a Track.
//
// These move and filter arena content only: Track records, send buses, master values and the
// loop stay as they are; renumbering anything else that names Tracks is the caller's task.
#pragma once

#include <array>

#include "model/project.h"

namespace kelvo {

// Sorts and compacts every arena and drops what no longer belongs to the song. Never fails;
// on a Project that is already canonical it changes no byte.
void canonical(Project& project);

// map[t] is Track t's new number 0..15, or negative to drop its content. False, and nothing
// changed, when two kept Tracks map to one number or a number is above 15.
bool remapTracks(Project& project, const std::array<int, kMaxTracks>& map);

// Replaces Track to's Clips, Patterns, notes and Lanes by copies of Track from's; false, and
// nothing changed, for from == to, a Track outside 0..15 or arenas without room.
bool copyTrack(Project& project, int from, int to);

}  // namespace kelvo
