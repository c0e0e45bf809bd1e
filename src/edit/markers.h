// Adding, renaming, moving and removing the Markers that name points of the Song.
//
// Each answers an edit::Result; a refused edit leaves the Project byte for byte as it was.
#pragma once

#include <cstdint>
#include <string>

#include "edit/result.h"
#include "model/project.h"

namespace kelvo::board {

// index (may be null) receives the new Marker's position in the arena.
edit::Result addMarkerAt(Project& project, std::uint32_t step, const std::string& name, int* index);
edit::Result renameMarker(Project& project, int index, const std::string& name);
// index follows the moved Marker to its new position.
edit::Result moveMarker(Project& project, int& index, std::uint32_t step);
edit::Result removeMarker(Project& project, int index);

}  // namespace kelvo::board
