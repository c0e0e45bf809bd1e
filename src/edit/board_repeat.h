// Duplicating the selected Clips right after themselves and merging a Track's selected Clips.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "edit/result.h"
#include "edit/selection.h"
#include "model/project.h"

namespace kelvo::board {

// The step offset at which copies of the selection fit: its own span when there is room, else
// the first bar line (16 Steps) past it where every copy fits; -1 when none fits in the song.
std::int64_t repeatStep(const Project& project, const workspace::Selection& selection);
// Copies the selection to repeatStep, each copy on a new Pattern copy; selects the copies.
edit::Result repeat(Project& project, workspace::Selection& selection);

// Why the selection cannot be merged (static text), or null.
const char* mergeRefusal(const Project& project, const workspace::Selection& selection);
// Joins each Track's selected Clips into one Clip on a new Pattern holding what they played.
edit::Result merge(Project& project, workspace::Selection& selection);

// The arena indexes of the Clips the keys name, by Track, each list in start order.
std::map<int, std::vector<int>> clipsByTrack(const Project& project, const std::vector<workspace::ClipKey>& keys);

}  // namespace kelvo::board
