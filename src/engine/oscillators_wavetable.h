// WAVETABLE: the contour atlas of four tables, read with phase warp and band-limited levels.
#pragma once

#include <array>
#include <cstdint>
#include <type_traits>

#include "engine/oscillator.h"

namespace kelvo {

// The bank: 4 tables x 4 positions x 6 levels x 257 floats, as the state construction fills it.
// Phase 0 is the table phase, phase 1 the warp modulator. Render thread only.
float renderWavetable(const OscillatorInput& in, const float* sine, const float* bank, float* phases, float& side);

// What the frame makes from its inputs alone (E1..E4, the increment, the brightness), before it
// reads a phase: the warp, the modulator's increment, and the levels, tables and positions it
// blends with their blends.
struct WavetablePlan {
    float warp = 0, incrementM = 0;
    // Where in the bank the blend's first cycle (its table and position) starts at the level and at
    // the next level: the other three lie at fixed strides from it.
    std::int32_t at = 0, nextAt = 257;
    float levelBlend = 0, tableBlend = 0, frameBlend = 0;
};

// The plan kept while the inputs hold to the bit. A state made afresh holds the all-zero inputs
// (+0) with their plan, the one the defaults above spell.
struct WavetableState {
    std::array<float, 4> engine{};
    float increment = 0, brightness = 0;
    WavetablePlan plan;
    // While the plan holds, kAhead frames are made ahead, four to the lanes, and handed out one a
    // call while the inputs hold and the phases are the bits each was made at. A new plan drops them.
    static constexpr std::int32_t kAhead = 16;
    static_assert(kAhead % 4 == 0);
    std::int32_t next = kAhead;  // the next frame made ahead to hand out; kAhead: none
    alignas(16) std::array<std::array<float, 2>, kAhead + 1> at{};  // the phases at each frame, then after the last
    alignas(16) std::array<float, kAhead> mids{};
};
static_assert(std::is_trivially_copyable_v<WavetableState>);  // voices are copied bytewise for unison

// renderWavetable with its plan kept in `state`: the same samples.
float renderWavetable(WavetableState& state, const OscillatorInput& in, const float* sine, const float* bank,
                      float* phases, float& side);
// The same samples, taken in the three-operand encoding or not: `encoded` only where dsp::kAvx2
// says the processor has it.
float renderWavetable(WavetableState& state, const OscillatorInput& in, const float* sine, const float* bank,
                      float* phases, float& side, bool encoded);

}  // namespace kelvo
