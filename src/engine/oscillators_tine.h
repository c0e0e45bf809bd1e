// TINE: a struck metal tine, FM carrier and modulator with two decaying partials.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <type_traits>

#include "engine/oscillator.h"

namespace kelvo {

struct TineState {
    // What makeTine makes and the frames made ahead are left unset: the first frame makes the one
    // (none made yet), and none of the others is read before it is made.
    TineState() {}

    float decay = 1;  // amplitude D of the metal, from 1 at the strike
    // The E1..E4, P, b and rate the values below were made for: held ones cost no divisions (the
    // increments and fades follow P, E2 and E4, the decay's step E1 and the rate). NaN: none made yet.
    std::array<float, 4> madeEngine{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
                                    std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};
    float madeP = std::numeric_limits<float>::quiet_NaN(), madeB = madeP;
    double madeRate = 0;
    std::array<float, 4> inc;  // carrier, modulator, partial 1, partial 2: the phases' order
    float fadeM, fade1, fade2;
    float decayStep;
    // 0.25 b (1.2 E3 + 0.05), the carrier's modulation depth; 0.25 E1 x fadeM, the modulator's
    // level; 0.09 E4 and 0.06 E4, the partials' levels.
    float depthC, levelM, level1, level2;
    float depthC2048;  // 2048 x depthC, for the carrier's read in table units
    // Once every input has held for kHeldBefore frames, kAhead frames are made ahead, four to the
    // lanes, and handed out one a call while the inputs hold and the phases and the decay are the
    // bits each was made at; past the last, the next kAhead are made at once. The inputs moving
    // (makeTine) drops them.
    static constexpr std::int32_t kAhead = 32, kHeldBefore = 4, kNone = kAhead + 1;
    static_assert(kAhead % 4 == 0);
    // The next frame made ahead to hand out; kAhead: all handed out, the phases and decay after
    // the last kept; kNone: none.
    std::int32_t next = kNone;
    std::int32_t heldFor = 0;    // frames the inputs held for, not made ahead
    float heldQ = std::numeric_limits<float>::quiet_NaN();  // the Q they held with
    // The inputs they were made for, each held to the bit (so none NaN): E1..E4, then P, b and Q,
    // and the rate as handed in.
    alignas(16) std::array<float, 4> aheadEngine;
    float aheadP, aheadB, aheadQ;
    double aheadRate;
    alignas(16) std::array<std::array<float, 4>, kAhead + 1> at;  // the phases at each frame, then after the last
    alignas(16) std::array<float, kAhead + 1> decays;             // D at each frame, then after the last
    alignas(16) std::array<float, kAhead> mids;
};
static_assert(std::is_trivially_copyable_v<TineState>);  // voices are copied bytewise for unison

// Phases 0..3: carrier, modulator, partial 1, partial 2. Render thread only.
float renderTine(TineState& state, const OscillatorInput& in, const float* sine, float* phases, float& side);
// The same samples, with the frames made ahead eight to the lanes or not: `encoded` only where
// dsp::kAvx2 says the processor has the wider registers.
float renderTine(TineState& state, const OscillatorInput& in, const float* sine, float* phases, float& side,
                 bool encoded);

}  // namespace kelvo
