// ANALOG: two coupled oscillators with a sine-to-square shape morph, DUAL or hard SYNC.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "engine/oscillator.h"
#include "model/project.h"

namespace kelvo {

struct AnalogSettings {
    AnalogMode mode = AnalogMode::DUAL;
    float levelB = 1;   // oscBLevel
    float shapeB = -1;  // oscBShape; negative follows 1 - E1
};

// The shape morph at phase a with increment d: sine (c = 0), triangle, saw, square (c = 1).
float analogShape(const float* sine, float a, float d, float c);

// SYNC's slave ratio 1..8, held so that ratio x P stays at most 0.4.
float analogSyncRatio(float increment, float e2, float velocityBrightness);

// Phases 0 and 1 are oscillators A and B. Render thread only.
float renderAnalog(const AnalogSettings& settings, const OscillatorInput& in, const float* sine, float* phases,
                   float& side);

// What DUAL's frame makes from its inputs alone (the increment, E1..E4, B's level and shape), kept
// while they hold to the bit. A NaN increment: none made yet.
struct AnalogState {
    // Made afresh it holds no frames and no values made; what it holds besides the inputs and the
    // counts is not read before it is written, so a voice start sets no more. The counts are read
    // for inputs that match the fresh ones to the bit, a NaN increment among them.
    AnalogState()
        : engine{},
          increment(std::numeric_limits<float>::quiet_NaN()),
          levelB(0),
          shapeB(0),
          inRuns(false),
          next(kAhead),
          heldFor(0) {}

    std::array<float, 4> engine;
    float increment;
    float levelB, shapeB;
    // Made from them, A's then B's: the morph's pair of waves (0 sine and triangle, 1 triangle
    // and saw, 2 saw and square), the blend between them, the pull toward the sine, and whether a
    // finite wave other than 0 stands as it is (no pull and off the sine's pair).
    float incrementB;
    std::array<std::int32_t, 2> pair;
    std::array<float, 2> blend, pull;
    std::array<bool, 2> keeps;
    bool withB, wide, ahead;   // B sounds, the width, A further on
    float spread, spreadAhead;  // j x 0.42 and (1 - j) x 0.32
    // Both on the triangle and saw, each keeping its wave: a frame not made ahead has the two
    // morph side by side in lanes (A, B, A, B) with these increments and blends.
    bool lanes;
    alignas(16) std::array<float, 4> increments, blends;
    // A keeping its wave, B silent or keeping its own, no A further on: the frames are made
    // kAhead at a time, each wave four frames to the lanes, and handed out one a call while the
    // inputs hold and the phases are the ones each was made at.
    static constexpr std::int32_t kAhead = 32;
    bool inRuns;
    std::int32_t next;     // the next frame made ahead to hand out; kAhead: none
    std::int32_t heldFor;  // frames the inputs held for, not made ahead
    alignas(16) std::array<float, kAhead> mids, sides;
    alignas(16) std::array<std::array<float, 2>, kAhead + 1> at;  // A's and B's phases at each frame, then after the last
};
static_assert(std::is_trivially_copyable_v<AnalogState>);  // voices are copied bytewise for unison

// renderAnalog with the values its inputs make kept in `state`: the same samples.
float renderAnalog(AnalogState& state, const AnalogSettings& settings, const OscillatorInput& in, const float* sine,
                   float* phases, float& side);

}  // namespace kelvo
