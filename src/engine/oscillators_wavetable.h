// WAVETABLE: the contour atlas of four tables, read with phase warp and band-limited levels.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <type_traits>

#include <emmintrin.h>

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

// renderWavetable for a frame not made ahead (which may make the next ones ahead): in the
// encoding dsp::kAvx2 picks, or, with `encoded` (only where dsp::kAvx2 says the processor has it),
// in the three-operand one or not.
float renderWavetableUnmade(WavetableState& state, const OscillatorInput& in, const float* sine, const float* bank,
                            float* phases, float& side);
float renderWavetableUnmade(WavetableState& state, const OscillatorInput& in, const float* sine, const float* bank,
                            float* phases, float& side, bool encoded);

// The next frame made ahead into `mid` and the phases after it, where the inputs (E1..E4, the
// increment, the brightness) and the phases are the bits it was made for; false (nothing written)
// for the frame to be made.
[[gnu::always_inline]] inline bool takeWavetableAhead(WavetableState& state, const OscillatorInput& in, float* phases,
                                                      float& mid) {
    static_assert(offsetof(OscillatorInput, increment) == 16 && offsetof(OscillatorInput, brightness) == 20);
    static_assert(offsetof(WavetableState, increment) == 16 && offsetof(WavetableState, brightness) == 20);
    const auto k = std::uint32_t(state.next);
    if (k >= std::uint32_t(WavetableState::kAhead)) return false;
    const auto word = [](const void* p) {
        std::uint64_t w;
        std::memcpy(&w, p, sizeof w);
        return w;
    };
    const __m128i engine = _mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in.engine.data())),
                                           *reinterpret_cast<const __m128i*>(state.engine.data()));
    // The phases at the frame, then after it.
    const float* const at = state.at[k].data();
    if (_mm_movemask_epi8(engine) != 0xffff ||
        ((word(&in.increment) ^ word(&state.increment)) | (word(phases) ^ word(at))) != 0)
        return false;
    mid = state.mids[k];
    state.next = std::int32_t(k + 1);
    std::memcpy(phases, at + 2, 2 * sizeof(float));
    return true;
}

// renderWavetable with its plan kept in `state`: the same samples. Taking a frame made ahead is a
// few loads and compares, in line so that the caller keeps its registers across it.
inline float renderWavetable(WavetableState& state, const OscillatorInput& in, const float* sine, const float* bank,
                             float* phases, float& side) {
    float mid;
    if (takeWavetableAhead(state, in, phases, mid)) [[likely]]
        return side = 0, mid;
    return renderWavetableUnmade(state, in, sine, bank, phases, side);
}
// The same samples, taken in the three-operand encoding or not: `encoded` only where dsp::kAvx2
// says the processor has it.
inline float renderWavetable(WavetableState& state, const OscillatorInput& in, const float* sine, const float* bank,
                             float* phases, float& side, bool encoded) {
    float mid;
    if (takeWavetableAhead(state, in, phases, mid)) [[likely]]
        return side = 0, mid;
    return renderWavetableUnmade(state, in, sine, bank, phases, side, encoded);
}

}  // namespace kelvo
