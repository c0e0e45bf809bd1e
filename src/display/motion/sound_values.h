// Values that several SOUND pictures share: harmonic tilt, drawbars, note density, ANALOG family.
#pragma once

#include <array>

#include "display/core/state.h"

namespace kelvo::display::visuals::line {

// The tilt p (0..12) at which 16 harmonics of amplitude n^-p have the given brightness (1..16).
float harmonicTilt(float brightness);
// Eight drawbar levels 0..1, lowest first; engine holds the sound's engine values (two read).
std::array<float, 8> organDrawbars(const Track& track, const float engine[4]);

struct Density {
    float density = -1;    // onsets per Step; -1 without notes
    float meanLength = 0;  // Steps
};
Density trackDensity(const State& state);

// Mean pitch of the track's sounding stored notes plus the Project track's transpose, 0..127;
// -1 without a Project or such notes.
float meanPitch(const Project* project, int track);

// While false, the discharge (7) or sweep (6) family rates 0. Both stay true.
inline constexpr bool DischargeFamily = true;
inline constexpr bool SweepFamily = true;

// The ten ANALOG family ratings (0..1) of a Track and its note statistics: meanPitch -1 and
// density -1 when the track has no notes. Family 0 takes one minus the largest of the rest;
// family 9 is always 0.
void familyWeights(const Track& track, float weights[10], float meanPitch, float density, float meanLength);
// The family scores behind the ratings, 0..1 in practice.
float dischargeScore(const Track& track);
float bassScore(const Track& track, float meanPitch);
float pinballScore(const Track& track, float density, float meanLength);
float lowVoiceScore(const Track& track, float meanPitch);
float leadOrganScore(const Track& track);
// The ANALOG family to show, 0..9; current (above 9: none) holds while rated at least 0.4.
int chooseFamily(const Track& track, unsigned current, float meanPitch, float density, float meanLength);
// The choice itself from the ten ratings: a scene fixes the family, else the current one holds
// while rated 0.4 or more, else the highest rating wins (the lower family on a tie).
int pickFamily(int scene, unsigned current, const float weights[10]);

}  // namespace kelvo::display::visuals::line
