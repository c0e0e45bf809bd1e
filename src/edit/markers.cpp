// Marker edits of the arranger's marker strip and the Song menu.
#include "edit/markers.h"

#include <algorithm>
#include <cstring>

#include "model/arena.h"
#include "model/canonical.h"
#include "model/names.h"

namespace kelvo::board {
namespace {

constexpr const char* kSongEnds = "No room: the song ends there";
constexpr const char* kOccupied = "There is a marker here";
constexpr const char* kNoSuch = "No such marker";

// The stored count is capped so that the loops and index checks here stay within the marker array.
int markersInUse(const Project& p) { return std::min<int>(p.markerCount, kMaxMarkers); }

bool validIndex(const Project& p, int index) { return index >= 0 && index < markersInUse(p); }

// Adding and moving both refuse an occupied step, so a step identifies one Marker and can be used
// to find it again after the order changes.
int markerOn(const Project& p, std::uint32_t step) {
    for (int i = 0, n = markersInUse(p); i < n; ++i)
        if (p.markers[i].at == step) return i;
    return -1;
}

}  // namespace

// The occupied test comes before the count, so a full strip still answers that a marker is here
// when the step is taken.
edit::Result addMarkerAt(Project& project, std::uint32_t step, const std::string& name, int* index) {
    if (step >= kSongEnd) return edit::Result::refused(kSongEnds);
    if (markerOn(project, step) >= 0) return edit::Result::refused(kOccupied);
    if (markersInUse(project) >= kMaxMarkers) return edit::Result::refused("64 markers at most");
    if (!addMarker(project, step, name)) return edit::Result::refused("Project full");
    // addMarker reports no position, so the new Marker is looked up by its step.
    if (index) *index = markerOn(project, step);
    return edit::Result::applied();
}

edit::Result renameMarker(Project& project, int index, const std::string& name) {
    if (!validIndex(project, index)) return edit::Result::refused(kNoSuch);
    // The name is converted to its stored form before comparing, so text that ends up stored the
    // same counts as unchanged.
    Name16 stored{};
    setName(stored, name);
    if (stored == project.markers[index].name) return edit::Result::unchanged();
    project.markers[index].name = stored;
    return edit::Result::applied();
}

edit::Result moveMarker(Project& project, int& index, std::uint32_t step) {
    if (!validIndex(project, index)) return edit::Result::refused(kNoSuch);
    if (step >= kSongEnd) return edit::Result::refused(kSongEnds);
    // Tested before markerOn, which would otherwise find this very Marker and refuse the move as
    // occupied.
    if (project.markers[index].at == step) return edit::Result::unchanged();
    if (markerOn(project, step) >= 0) return edit::Result::refused(kOccupied);
    project.markers[index].at = step;
    canonical(project);
    // canonical may have reordered the Markers, so the old index can no longer be relied on.
    index = markerOn(project, step);
    return edit::Result::applied();
}

edit::Result removeMarker(Project& project, int index) {
    if (!validIndex(project, index)) return edit::Result::refused(kNoSuch);
    int n = markersInUse(project);
    Marker* at = project.markers.data() + index;
    // The ranges overlap, hence memmove. Removing index 1 of 4 shifts two Markers down; removing
    // the last shifts none.
    std::memmove(at, at + 1, sizeof(Marker) * (n - index - 1));
    // Clears the vacated last slot, which still holds a copy of the Marker shifted down.
    project.markers[n - 1] = Marker{};
    project.markerCount = static_cast<std::uint8_t>(n - 1);
    return edit::Result::applied();
}

}  // namespace kelvo::board
