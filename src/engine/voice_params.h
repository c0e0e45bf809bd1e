// The value of a track parameter for one voice: its Note's Locks, touches, Lanes and Macros.
#pragma once

#include <cmath>

#include "engine/playback_values.h"
#include "engine/voices.h"
#include "model/targets.h"

namespace kelvo {

struct EngineState;

// Track targets the voices read.
namespace voiceTarget {
using automation::targetNumber;
using automation::TrackTarget;
inline constexpr int kCutoff = targetNumber(TrackTarget::CUTOFF);
inline constexpr int kResonance = targetNumber(TrackTarget::RESONANCE);
inline constexpr int kFilterEnv = targetNumber(TrackTarget::FILTER_ENV);
inline constexpr int kPitch = targetNumber(TrackTarget::PITCH);
inline constexpr int kLfoDepth = targetNumber(TrackTarget::LFO_DEPTH);
inline constexpr int kLfo2Depth = targetNumber(TrackTarget::LFO2_DEPTH);
inline constexpr int kDecay = targetNumber(TrackTarget::DECAY);
inline constexpr int kGlide = targetNumber(TrackTarget::GLIDE);
inline constexpr int kLfoRate = targetNumber(TrackTarget::LFO_RATE);
inline constexpr int kLfo2Rate = targetNumber(TrackTarget::LFO2_RATE);
inline constexpr int kPitchEnv = targetNumber(TrackTarget::PITCH_ENV);
inline constexpr int kPitchEnvTime = targetNumber(TrackTarget::PITCH_ENV_TIME);
inline constexpr int kAttack = targetNumber(TrackTarget::ATTACK);
inline constexpr int kRelease = targetNumber(TrackTarget::RELEASE);
inline constexpr int kNoiseMix = targetNumber(TrackTarget::NOISE_MIX);
}  // namespace voiceTarget

// Render thread only; never allocates. `base` is the caller's fallback, normally the Track field.
float paramFor(const EngineState& s, const Voice& v, int target, float base);
// paramFor for a voice that carries no Lock on the target and no Macro Lock, from its track's
// playback values: the Macro-offset value, else touch, track-wide Lock, automation, else `base`.
// `macros`: pb.macroMask, read once by a caller that reads many targets.
inline float unlockedParamFor(const TrackPlayback& pb, std::uint64_t macros, int target, float base) {
    float value;
    if (((macros >> target) & 1) && !std::isnan(pb.macroValue[target])) value = pb.macroValue[target];
    else if (!std::isnan(pb.touch[target])) value = pb.touch[target];
    else if (!std::isnan(pb.lock[target])) value = pb.lock[target];
    else value = automationValue(pb, target);
    return !std::isnan(value) ? value : base;
}
// For a voice without a Macro Lock whose Note locks the target: whether the Lock stands as the
// value, set, with no touch over it and no Macro offset to move it (paramFor then gives the Lock).
inline bool noteLockStands(const TrackPlayback& pb, const Voice& v, int target) {
    return !std::isnan(v.lockValues[target]) && std::isnan(pb.touch[target]) && pb.macroOffset[target] == 0;
}
// ENGINE 1..4 (k = 0..3) for the voice, 0..1.
float engineValueFor(const EngineState& s, const Voice& v, int k);
// The value moved by the travel of the track's Macros that target it (the voice's Macro Locks
// standing in for the Macros they lock).
float addMacroTravel(const EngineState& s, const Voice& v, int target, float value);

}  // namespace kelvo
