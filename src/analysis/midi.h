// Standard MIDI Files read into timed notes, and notes placed on the sixteenth Steps of a grid.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/grid.h"
#include "analysis/hits.h"

namespace kelvo::analysis {

struct TimedNote {
    double start = 0;     // s from the start of the file's time line
    double duration = 0;  // s from note-on to note-off
    std::int32_t pitch = 0;
    std::int32_t velocity = 0;
};

// The notes of every track (channels not told apart), sorted by start. Throws a runtime error:
// "Cannot read <path>", "<path>: truncated MIDI file", "<path>: not a MIDI file",
// "<path>: SMPTE time division is not supported", "<path>: time division of 0 is not supported".
std::vector<TimedNote> readMidi(const std::string& path);
// readMidi over bytes already read; `path` names them in the errors.
std::vector<TimedNote> readMidiBytes(const std::string& path, std::vector<unsigned char> bytes);

// The notes within `bars` bars from `fromBar` (from 1), on the nearest Step, in input order.
std::vector<StepNote> quantize(const std::vector<TimedNote>& notes, const Grid& grid, int fromBar, int bars);

}  // namespace kelvo::analysis
