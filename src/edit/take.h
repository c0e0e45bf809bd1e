// Note takes: placing recorded notes into the Project and growing the Clips a take creates.
#pragma once

#include <array>
#include <cstdint>

#include "model/project.h"

namespace kelvo {

// A note played while recording, as the engine reports it.
struct RecordedNote {
    std::uint8_t track = 0;
    std::array<std::uint8_t, 3> reserved{};
    std::uint32_t step = 0;  // Song step where the note started
    Note note{};
};

namespace record {

// The Clip a take is growing on one Track; it is found again by its start.
struct Growing {
    bool active = false;
    std::uint32_t start = 0;    // Song step where the growing Clip starts
    std::int32_t pattern = -1;  // id of the Pattern it plays; -1 when inactive
    std::uint32_t reached = 0;  // one past the last Song step the take reached on this Track
};

// One recording pass, kept by the caller beside the Project.
struct Take {
    bool on = false;
    std::uint32_t begin = 0;  // Song step where the take began
    std::array<Growing, kMaxTracks> grow{};
};

// Where a note landed: pattern -1 when it was dropped; created when a new Pattern and Clip were made.
struct Placement {
    int pattern = -1;
    int step = 0;
    bool created = false;
};

void begin(Take& take, std::uint32_t at);
// Places one note; slots is how many note slots a Step of that Track may use. A dropped note
// leaves the Project byte for byte as it was.
Placement note(Project& project, Take& take, const RecordedNote& recorded, int slots);
// Writes a note into one Step of a Pattern; answers the slot used, or -1.
int putNote(Project& project, int track, int patternId, int step, const Note& note, int slots);
// Grows the take's Clips up to a transport position in Steps; true when the Project changed.
bool reach(Project& project, Take& take, double songPos);
// Whether reach with this position would change anything.
bool growthDue(const Project& project, const Take& take, double songPos);
// Trims every growing Clip and ends the take; true when the Project changed.
bool finish(Project& project, Take& take);

}  // namespace record
}  // namespace kelvo
