// TINE: a struck metal tine, FM carrier and modulator with two decaying partials.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>

#include <emmintrin.h>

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
    static constexpr std::int32_t kAhead = 64, kHeldBefore = 4, kNone = kAhead + 1;
    static_assert(kAhead % 4 == 0);
    // The next frame made ahead to hand out; kAhead: all handed out, the phases and decay after
    // the last kept; kNone: none.
    std::int32_t next = kNone;
    std::int32_t heldFor = 0;    // frames the inputs held for, not made ahead
    float heldQ = std::numeric_limits<float>::quiet_NaN();  // the Q they held with
    // The inputs they were made for, each held to the bit (so none NaN): E1..E4, P, b, Q and the
    // frequency as the input lays them out (the frequency only so that two reads test them all),
    // and the rate as handed in.
    alignas(16) std::array<float, 8> aheadIn;
    double aheadRate;
    alignas(16) std::array<std::array<float, 4>, kAhead + 1> at;  // the phases at each frame, then after the last
    alignas(16) std::array<float, kAhead + 1> decays;             // D at each frame, then after the last
    alignas(16) std::array<float, kAhead> mids;
};
static_assert(std::is_trivially_copyable_v<TineState>);  // voices are copied bytewise for unison

// renderTine for a frame not handed out made ahead (which may make the next ones ahead): the frames
// made ahead eight to the lanes or not as dsp::kAvx2 says, or, with `encoded` (only where dsp::kAvx2
// says the processor has the wider registers), as it says.
float renderTineUnmade(TineState& state, const OscillatorInput& in, const float* sine, float* phases, float& side);
float renderTineUnmade(TineState& state, const OscillatorInput& in, const float* sine, float* phases, float& side,
                       bool encoded);

// The next frame made ahead into `mid`, `side`, the phases and the decay, where the inputs, the
// phases and the decay are the bits it was made for: those were held, so none is NaN, and the same
// bits say the same. False (nothing written) for the frame to be made.
[[gnu::always_inline]] inline bool takeTineAhead(TineState& state, const OscillatorInput& in, float* phases, float& side,
                                                 float& mid) {
    const auto k = std::uint32_t(state.next);
    if (k >= std::uint32_t(TineState::kAhead)) return false;
    static_assert(offsetof(OscillatorInput, increment) == 16 && offsetof(OscillatorInput, brightness) == 20 &&
                  offsetof(OscillatorInput, velocityBrightness) == 24 && offsetof(OscillatorInput, frequency) == 28);
    const auto loaded = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
    // The state's rows are aligned: each compare reads its row as it goes.
    const auto kept = [](const float* row) { return *reinterpret_cast<const __m128i*>(row); };
    const auto* const input = reinterpret_cast<const char*>(&in);
    const __m128i same = _mm_and_si128(
        _mm_and_si128(_mm_cmpeq_epi32(loaded(input), kept(state.aheadIn.data())),
                      _mm_cmpeq_epi32(loaded(input + 16), kept(state.aheadIn.data() + 4))),
        _mm_cmpeq_epi32(loaded(phases), kept(state.at[k].data())));
    std::uint32_t decay, madeDecay;
    std::uint64_t rate, madeRate;
    std::memcpy(&decay, &state.decay, sizeof decay);
    std::memcpy(&madeDecay, &state.decays[k], sizeof madeDecay);
    std::memcpy(&rate, &in.rate, sizeof rate);
    std::memcpy(&madeRate, &state.aheadRate, sizeof madeRate);
    if (_mm_movemask_ps(_mm_castsi128_ps(same)) != 0xf || decay != madeDecay || rate != madeRate) return false;
    state.next = std::int32_t(k + 1);
    state.decay = state.decays[k + 1];
    _mm_storeu_si128(reinterpret_cast<__m128i*>(phases), kept(state.at[k + 1].data()));
    side = 0;
    mid = state.mids[k];
    return true;
}

// Phases 0..3: carrier, modulator, partial 1, partial 2. Render thread only. Taking a frame made
// ahead is a few loads and compares, in line so that the caller keeps its registers across it.
inline float renderTine(TineState& state, const OscillatorInput& in, const float* sine, float* phases, float& side) {
    float mid;
    if (takeTineAhead(state, in, phases, side, mid)) [[likely]]
        return mid;
    return renderTineUnmade(state, in, sine, phases, side);
}
// The same samples, with the frames made ahead eight to the lanes or not: `encoded` only where
// dsp::kAvx2 says the processor has the wider registers.
inline float renderTine(TineState& state, const OscillatorInput& in, const float* sine, float* phases, float& side,
                        bool encoded) {
    float mid;
    if (takeTineAhead(state, in, phases, side, mid)) return mid;
    return renderTineUnmade(state, in, sine, phases, side, encoded);
}

}  // namespace kelvo
