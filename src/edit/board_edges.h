// Trimming and stretching Clips by their edges, and the repeat model behind it: a repeating
// Clip loops its Pattern, one that does not plays it once and drags the Pattern's length along.
#pragma once

#include <cstdint>

#include "edit/result.h"
#include "edit/selection.h"
#include "model/project.h"

namespace kelvo::board {

// Makes the Clip at the arena index loop its Pattern, first turning the part it played into the
// whole Pattern (on a copy of the Pattern when other Clips share it, setting unlinked).
// False when the Project is full; the caller works on a copy.
bool makeRepeating(Project& project, int clipIndex, bool& unlinked);
// Steps that may be added in front of the Pattern before a note passes Step 1023 or it passes 1024.
int frontRoom(const Project& project, int track, int pattern);

// With loop, the Clips touched are made repeating first ("Unlinked" when one needed a copy).
edit::Result setEnd(Project& project, workspace::ClipKey& key, std::uint32_t end, bool push, bool loop);
// On success key.start is the Clip's new start.
edit::Result setStart(Project& project, workspace::ClipKey& key, std::uint32_t start, bool loop);
// Moves the left or right edges of every selected Clip by one common delta, clamped so that
// every Clip stays at least one Step long and inside the song.
edit::Result setEdges(Project& project, workspace::Selection& selection, bool right, std::int64_t delta, bool push,
                      bool loop);
// Stretches the Clip to its neighbour, a Marker or the Song's end.
edit::Result extend(Project& project, workspace::ClipKey& key, bool right);

}  // namespace kelvo::board
