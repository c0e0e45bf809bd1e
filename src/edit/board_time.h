// Time ranges and Sections: moving, repeating, clearing and cutting a stretch of Song time across
// every Track's Clips, every automation Lane and the Markers at once.
//
// Every operation works on a heap copy of the Project and replaces it only on success, so a
// refusal leaves the Project and the TimeRange as they were. The loop range is never touched.
#pragma once

#include <cstdint>
#include <vector>

#include "edit/board_move.h"
#include "edit/result.h"
#include "model/project.h"

namespace kelvo::board {

// A stretch of Song Steps [from, to); empty unless from < to.
struct TimeRange {
    std::uint32_t from = 0;  // first Step
    std::uint32_t to = 0;    // Step after the last one
};

// Flags of moveTime, timeOverwritten and moveSections: bits 0-1 choose the mode (0 moves,
// 1 copies with new Patterns, 2 or 3 copies linked); bit 2 inserts instead of overwriting.
inline constexpr std::uint32_t kTimeModeMask = 3;
inline constexpr std::uint32_t kTimeCopyNew = 1;
inline constexpr std::uint32_t kTimeInsert = 4;

// The Section holding the Step (a negative Step is taken as 0).
TimeRange sectionRange(const Project& project, std::int64_t step);
// 0, each Marker's Step beyond the previous edge, and the Song's end when beyond the last.
std::vector<std::uint32_t> sectionEdges(const Project& project);
// Whether the range is whole Sections: not empty, Markers exist, both ends are edges.
bool wholeSections(const Project& project, TimeRange range);
// The Section edge nearest to a drop position (Steps) where dragged Sections would land.
std::uint32_t sectionDrop(const Project& project, TimeRange range, double position, bool copy);
// The stretches of Clips that moving the range by offset would overwrite.
std::vector<Cut> timeOverwritten(const Project& project, TimeRange range, std::int64_t offset, std::uint32_t flags);

// On success range becomes the moved stretch.
edit::Result moveTime(Project& project, TimeRange& range, std::int64_t offset, std::uint32_t flags);
// A copy with new Patterns inserted right after the range; the range then covers the copy.
edit::Result repeatTime(Project& project, TimeRange& range);
// Nothing plays or automates inside the range afterwards; Markers stay.
edit::Result clearTime(Project& project, TimeRange range);
// The range leaves the Song; what follows moves left by its length.
edit::Result cutTime(Project& project, TimeRange range);
// Moves or copies whole Sections to a Section edge; the insert bit is ignored.
edit::Result moveSections(Project& project, TimeRange& range, std::uint32_t destination, std::uint32_t flags);

// Writes the Markers sorted by Step (stable; on a shared Step the last in the list wins).
// False, and nothing changed, for a Step beyond the Song or more than 64 Markers.
bool storeMarkers(Project& project, std::vector<Marker> markers);

}  // namespace kelvo::board
