// Values that several SOUND pictures share: harmonic tilt, drawbars, note density, ANALOG family.
#pragma once

#include <array>

#include "display/state.h"

namespace kelvo::display::visuals::line {

// The tilt p (0..12) at which 16 harmonics of amplitude n^-p have the given brightness (1..16).
float harmonicTilt(float brightness);
// Eight drawbar levels 0..1, lowest first; engine holds the sound's engine values (two read).
std::array<float, 8> organDrawbars(const Track& track, const float engine[4]);

struct Density {
    float density = -1;     // onsets per Step; -1 without notes
    float meanLength = 0;   // Steps
};
Density trackDensity(const State& state);

// The ten ANALOG family ratings (0..1) of a Track and its note statistics.
void familyWeights(const Track& track, float weights[10], float meanPitch, float density, float meanLength);
// The ANALOG family to show, 0..9; current (above 9: none) holds while rated at least 0.4.
int chooseFamily(const Track& track, unsigned current, float meanPitch, float density, float meanLength);

}  // namespace kelvo::display::visuals::line
