// The value of a track parameter for one voice: its Note's Locks, touches, Lanes and Macros.
#pragma once

#include "engine/voices.h"

namespace kelvo {

struct EngineState;

// Track targets the voices read.
namespace voiceTarget {
inline constexpr int kCutoff = 4;
inline constexpr int kResonance = 5;
inline constexpr int kFilterEnv = 10;
inline constexpr int kPitch = 11;
inline constexpr int kLfoDepth = 14;
inline constexpr int kLfo2Depth = 15;
inline constexpr int kDecay = 17;
inline constexpr int kGlide = 19;
inline constexpr int kLfoRate = 20;
inline constexpr int kLfo2Rate = 21;
inline constexpr int kPitchEnv = 25;
inline constexpr int kPitchEnvTime = 26;
inline constexpr int kAttack = 27;
inline constexpr int kRelease = 28;
inline constexpr int kNoiseMix = 30;
}  // namespace voiceTarget

// Render thread only; never allocates. `base` is the caller's fallback, normally the Track field.
float paramFor(const EngineState& s, const Voice& v, int target, float base);
// ENGINE 1..4 (k = 0..3) for the voice, 0..1.
float engineValueFor(const EngineState& s, const Voice& v, int k);
// The value moved by the travel of the track's Macros that target it (the voice's Macro Locks
// standing in for the Macros they lock).
float addMacroTravel(const EngineState& s, const Voice& v, int target, float value);

}  // namespace kelvo
