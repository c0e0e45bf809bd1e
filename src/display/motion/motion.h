// The screen's whole motion state, and the resolvers of shown values that the motion and the
// renderer share.
#pragma once

#include <array>
#include <cstdint>

#include "display/core/state.h"
#include "display/motion/motion_core.h"
#include "display/motion/visual_motion.h"

namespace kelvo::display {

// One point of the envelope trail.
struct MotionPoint {
    float envelopeX = 0;      // 0..1 across the ENV picture
    float envelopeLevel = 0;  // 0..1
    float cutoff = 20;        // Hz 20..20000
    float age = 1;            // s since recorded
    std::uint32_t voice = 0;  // 0 = none
};

// The eight Pads of the shown Drums track, indexed by Pad.
struct DrumMotion {
    std::array<float, 8> age = filledArray<8>(9);  // s since the last hit, 0..9
    std::array<float, 8> velocity{};               // of the last hit, 0..1
    std::array<float, 8> ring{};                   // smoothed envelope 0..1
    std::array<float, 8> peak{};                   // held-and-decaying output peak 0..1
    std::array<std::uint32_t, 8> voice{};          // voice of the last hit; 0 none
};

// The FX page's send picture.
struct SendMotion {
    std::array<std::array<float, 256>, 2> input{};   // input level of each bus (level scale), a ring
    std::array<std::uint8_t, 2> head{};              // newest sample of each ring
    float clock = 0;                                 // s toward the next history sample
    std::int32_t slot = -1;                          // bus shown at the last step; -1 none yet
    std::array<Spring, 7> weight{};                  // blend of types 0..5 and OFF (6)
    std::array<std::array<Spring, 10>, 7> values{};  // each type's ten shape values
    Spring ret{};
    Spring chain{};
    float wet = 0;   // output level of the shown bus, level scale
    float live = 0;  // larger of wet and the newest input
    float flow = 0, waver = 0, tape = 0, braid = 0, sparkle = 0, coil = 0;  // phases 0..1
};

// The FX page's MASTER picture.
struct MasterMotion {
    std::array<Spring, 15> values{};  // the master shape, sprung
    bool primed = false;              // the springs have been set once
    float peak = 0;                   // master peak on a 36 dB scale 0..1
    float squeeze = 0;                // compressor reduction 0..1
    float limit = 0;                  // limiter reduction 0..1
    float phase = 0;                  // slow phase 0..1
};

struct MotionSnapshot {
    std::array<MotionPoint, 12> trail{};  // oldest first; first trailCount valid
    std::int32_t trailCount = 0;
    float envelopeX = 0;      // envelope dot 0..1
    float envelopeLevel = 0;  // 0..1
    float cutoff = 20;        // Hz 20..20000
    float lfoPhase = 0;       // 0..1
    float visibility = 0;     // 0..1
    float energy = 0;         // 0..1
    float phase = 0;          // cycles, never wrapped
    float releaseStartX = 0;  // 0..0.95
    float releaseStartLevel = 0;
    std::array<float, 16> peaks{};         // 0..4
    std::array<float, 12> pitchLevels{};   // 0..1
    float pitch = 60;                      // semitones 0..127
    float masterPeak = 0;                  // 0..4
    float delayPeak = 0;                   // 0..1
    float reverbPeak = 0;                  // 0..1
    std::array<float, 8> reverbHistory{};  // newest first, 30 per second
    float reverbHistoryClock = 0;
    VisualMotion visual{};
    DrumMotion drums{};
    SendMotion send{};
    MasterMotion master{};
};

// Whether the shown track (or Pad of a Drums track) is heard now.
bool soundAudible(const State& state);
// The shown Pad's pitch (semitones) and decay, with the shown Step's Locks applied.
float padPitch(const State& state);
float padDecay(const State& state);

// The fifteen master values at the playhead: master, comp amount, comp release, saturation,
// limiter ceiling, EQ 31 Hz .. 16 kHz. peak carries the Telemetry's master peak for a still picture.
struct MasterValues {
    std::array<float, 15> values{};
    float peak = 0;
};
MasterValues masterValues(const Project& project, const Telemetry* telemetry);
// Into the MASTER picture's ranges (slot 2 becomes a log position of the release).
MasterValues masterShape(const MasterValues& values);

// One send bus at the playhead: its SendEffect with automation applied, and the chain amount.
struct SendValues {
    SendEffect effect{};
    float chain = 0;  // 0..1
};
SendValues sendValues(const Project& project, int bus, const Telemetry* telemetry);
// The ten picture values of one effect type (0 DELAY .. 5 CHORUS; other types give zeros).
void sendShape(const SendValues& values, std::uint8_t type, float shape[10], float bpm);
// The send picture's level scale: -48 dB gives 0, -12 dB gives 1.
float sendLevel(float x);

}  // namespace kelvo::display

namespace kelvo::display {
// The playhead in Song Steps: step plus phase, less the count-in.
double playheadSteps(const Telemetry& telemetry);
}  // namespace kelvo::display
