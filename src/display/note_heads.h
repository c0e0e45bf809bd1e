// The ANALOG pluck family's note heads, and the sounding chord's pitches.
#pragma once

#include <cstdint>

#include "display/visual_motion.h"
#include "model/project.h"

namespace kelvo {
struct Telemetry;
}

namespace kelvo::display {

// Advances the four heads from the chord groups that sound beside the main note; returns the
// mask of pitch classes struck this frame. noteStart: a new main note started this frame (the
// hammer has already moved for it, the trolley not).
std::uint16_t updateHeads(VisualMotion& v, const Telemetry& telemetry, int track, const Track& shown, bool audible,
                          bool noteStart, float dt);
// Up to four pitches (semitones) of the sounding chord in its most compact voicing around the
// voice, with the voice's exact tuning; returns how many.
int chordPitches(const Telemetry& telemetry, int track, std::uint16_t chord, float* out, float transpose);

}  // namespace kelvo::display
