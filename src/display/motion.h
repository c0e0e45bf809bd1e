// The screen's animation state and the resolvers of shown values that the renderer reads.
//
// This is the smallest form that the renderer needs: the fields it reads and a step that keeps
// them following the engine's report. The full motion (springs, per-kind picture state) replaces
// it without changing these names.
#pragma once

#include <array>
#include <cstdint>

#include "display/state.h"

namespace kelvo::display {

struct PuffMotion {
    float age = 9;       // s since the puff; 2 or more = faded
    float velocity = 0;
    float pitch = 0;
};

// The SOUND picture's own animation.
struct VisualMotion {
    std::uint8_t kind = 255;         // picture kind the state was built for; 255 = none yet
    std::array<std::uint8_t, 3> reserved{};
    std::array<float, 4> macros{};
    float reach = 0;
    float mode = 0;
    float oscB = 0;
    std::array<float, 8> bars{};
    float resonance = 0;
    float noise = 0;
    float rotorA = 0, rotorB = 0, master = 0, beat = 0, carrier = 0, horn = 0, air = 0;
    float change = 9;                // s since the last sound change; 3 or more = settled
    float changeVelocity = 0;
    std::array<PuffMotion, 4> puffs{};
    std::array<float, 10> families{};  // ANALOG family weights 0..1
    std::array<float, 4> bellBox{};    // TINE bells x, y, width, height
    std::uint32_t bellSet = 0;         // key of the bell set the box was built for
};

struct DrumMotion {
    float age = 9;       // s since the Pad's last hit
    float velocity = 0;
    float ring = 0;
    float peak = 0;
};

struct SendMotion {
    std::array<std::array<float, 256>, 2> input{};  // input level history of each send
    std::array<std::int32_t, 2> head{};             // newest entry of each history
    float slot = 0;
    std::array<float, 7> weight{};
    std::array<std::array<float, 10>, 7> values{};
    float ret = 0, chain = 0, wet = 0, live = 0, flow = 0, waver = 0, tape = 0, braid = 0,
          sparkle = 0, coil = 0;
};

struct MasterMotion {
    std::array<float, 15> values{};
    bool primed = false;
    float peak = 0, squeeze = 0, limit = 0, phase = 0;
};

struct MotionSnapshot {
    float envelopeX = 0;
    float envelopeLevel = 0;
    float cutoff = 0;
    float visibility = 0;
    float energy = 0;
    float phase = 0;
    float releaseStartLevel = 0;
    std::array<float, 16> peaks{};
    std::array<float, 12> pitchLevels{};
    float pitch = 0;
    float masterPeak = 0;
    float delayPeak = 0;
    float reverbPeak = 0;
    std::array<float, 8> reverbHistory{};
    VisualMotion visual{};
    std::array<DrumMotion, 8> drums{};
    SendMotion send{};
    MasterMotion master{};
};

// The master chain's values at the playhead, in the order of the MASTER picture.
struct MasterValues {
    std::array<float, 15> values{};  // master, comp amount, comp release, saturation, ceiling, 10 EQ bands
    float peak = 0;
};

// Whether the shown sound is heard now.
bool soundAudible(const State& state);
// The shown Pad's pitch (semitones) and decay, with the shown Step's Lock applied in lock mode.
float padPitch(const State& state);
float padDecay(const State& state);
MasterValues masterValues(const Project& project, const Telemetry* telemetry);
// Clamped into the MASTER picture's ranges.
MasterValues masterShape(const MasterValues& values);

}  // namespace kelvo::display
