// The ANALOG pluck family's note heads beside the hammer, and the sounding chord's pitches.
#pragma once

#include <cstdint>

#include "display/motion/visual_motion.h"
#include "model/project.h"

namespace kelvo {
struct Telemetry;
}

namespace kelvo::display {

// Matches the chord tones sounding now to the (at most four) shown heads, strikes, fades and
// sizes them. noteStart: a new main note started this frame (the hammer and its drop values have
// already moved, the trolley has not). Returns the pitch classes struck (bit k = class k).
// Main thread only; allocates nothing.
std::uint16_t updateHeads(VisualMotion& v, const Telemetry& telemetry, int track, const Track& shown, bool audible,
                          bool noteStart, float dt);

// Up to four pitches (semitones, fractional) of the sounding chord `chord` (pitch-class mask)
// in its most compact voicing around the voice; out has room for four. Returns how many, 0..4.
int chordPitches(const Telemetry& telemetry, int track, std::uint16_t chord, float* out, float transpose);

}  // namespace kelvo::display
