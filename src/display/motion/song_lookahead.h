// Look-ups that let motions prepare for coming notes: a track's note run, the Step at a Song
// step, Song steps ahead with the loop, and seconds to a later position with swing.
#pragma once

#include <cstdint>
#include <utility>

#include "model/project.h"

namespace kelvo {
struct Telemetry;
}

namespace kelvo::display {

// The current Song step and the loop, built once per frame.
struct LoopSpan {
    std::int32_t start = 0;
    std::int32_t begin = 0;
    std::int32_t end = 1;  // step after the loop; above begin
};
LoopSpan loopSpan(const Telemetry& telemetry);

struct TimingContext {
    float phase = 0;       // playhead within the current Step, 0..1
    std::int32_t cap = 1;  // bounds the piece walk
    float secondsPerStep = 0.125f;
    LoopSpan loop{};
    float swing = 0.5f;  // 0..1
};
TimingContext timingContext(const Project* project, const Telemetry& telemetry);

// [first, end) of the track's notes in the Project's note arena.
std::pair<int, int> trackNoteRange(const Project& project, int track);
// The Song step k Steps after the loop's start (k below 1 gives start).
int loopStep(const LoopSpan& loop, long k);
// The Step the track plays at a Song step; the empty Step where no Clip plays.
Step songStepAt(const Project& project, int track, int songStep);
// Seconds from the phase to x (Steps from the start of the current Step), with swing.
float secondsUntil(const TimingContext& ctx, double x);

// The slot a single-voice track plays on a Step: its lowest sounding note; -1 when none sounds.
int monoSlot(const Step& step);
// The count the sequencer's Chance and humanize draws take for a note k Steps after `base`: a
// note nudged early belongs to the Step before.
inline std::uint32_t noteCount(double base, int k, const Note& note) {
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(base) + k - (note.nudge < 0 ? 1 : 0));
}
// Where the note falls after the start of its Step, in Steps: its nudge and its humanize draw.
double noteOffset(int track, int slot, std::uint32_t count, const Note& note, float humanize);

}  // namespace kelvo::display
