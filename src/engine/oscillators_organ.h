// ORGAN: eight drawbars of tonewheels, a rotor with horn and drum, and key click.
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

struct OrganSettings {
    bool custom = false;              // drawbarCustom
    std::array<float, 8> drawbars{};  // 16' .. 1 1/3', used when custom
    std::uint64_t frames = 0;         // the transport's frames, so every voice's rotor turns together
};

// A frame made ahead: the rotor and the clicks after it, laid out as OrganState holds them, and
// the frame's samples.
struct OrganAheadFrame {
    double horn, drum;
    std::array<float, 4> rotorSines;
    float clickSlow, clickFast;
};

struct OrganState {
    bool started = false;
    double horn = 0, drum = 0;  // rotor phases in cycles, stepped as a pair
    // The horn's sine and the horn's and drum's cosines at the phases above, read as they were
    // stepped: the next sample's wheels need not wait on that read.
    std::array<float, 4> rotorSines{};
    float clickSlow = 1, clickFast = 1;
    // The ROTOR e3 and rate the rotor's speed, depth and steps and the clicks' decays were made
    // for: held ones cost no pow and no divisions. NaN: none made yet.
    float rotorFor = std::numeric_limits<float>::quiet_NaN();
    double stepsRate = 0;
    double rotorHz = 0;
    std::array<double, 2> rotorStep{};  // the horn's and the drum's
    float depth = 0;
    float clickSlowKeep = 0, clickFastKeep = 0;
    // The increment P the tonewheels' steps, band-edge fades and vibrato depths were made for (at
    // the rotor above): a held pitch costs no divisions. NaN: none made yet.
    float wheelsFor = std::numeric_limits<float>::quiet_NaN();
    std::array<float, 8> wheelStep{}, wheelFade{};
    std::array<float, 8> wheelSwing{};  // 0 for the three lowest wheels, which take no vibrato
    // The E1 and E2 the preset drawbars' levels were made for: held ones cost no products. NaN:
    // none made yet.
    float levelsE1 = std::numeric_limits<float>::quiet_NaN(), levelsE2 = levelsE1;
    std::array<float, 8> levels{};
    // Each preset wheel's gain, its level x fade (x Q from 5 1/3' on), made with the values above.
    std::array<float, 8> gains{};
    // E1, E2, ROTOR and Q of the last making of the values above (E4, the click, is not one of
    // their inputs): with the pitch and the rate held, one test passes them all by.
    std::array<float, 4> madeFor{std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
                                 std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};
    // With the inputs held, the click faded (so no noise is read) and the wheels and rotor in the
    // wide frame's range, the frames are made ahead eight to the lanes and handed out one a call
    // while the inputs and settings hold and the phases are the ones each was made at. A batch
    // that was handed out whole makes the next one twice as long, up to kAhead.
    static constexpr std::int32_t kAhead = 256, kFirstAhead = 16;
    // E4, the click's level, is read by every frame but is not among the inputs above: frames are
    // made ahead only once it held for kClickHeld frames, so a click that moves makes none.
    static constexpr std::int32_t kClickHeld = 4;
    float clickFor = std::numeric_limits<float>::quiet_NaN();
    std::int32_t clickHeld = 0;
    std::int32_t next = 0, count = 0;  // the next frame made ahead to hand out, and how many were made
    std::int32_t batch = kFirstAhead;
    // The inputs and settings the frames were made for. The inputs are the OscillatorInput as it
    // came: E1..E4, the increment, Q and the rate (0 or not) are held to them, the brightness, the
    // frequency and the velocity (not read) are not.
    alignas(16) std::array<std::uint32_t, 12> aheadInputs{};
    bool aheadCustom = false;
    std::array<float, 8> aheadDrawbars{};
    // The wheels' phases before each frame made, then after the last; the rotor and clicks after
    // each, and its samples.
    alignas(16) std::array<std::array<float, 8>, kAhead + 1> aheadPhases;
    std::array<OrganAheadFrame, kAhead> ahead;
    std::array<float, kAhead> aheadMids, aheadSides;
};
static_assert(std::is_trivially_copyable_v<OrganState>);  // voices are copied bytewise for unison
static_assert(offsetof(OrganState, rotorSines) == offsetof(OrganState, horn) + offsetof(OrganAheadFrame, rotorSines));
static_assert(offsetof(OrganState, clickSlow) == offsetof(OrganState, horn) + offsetof(OrganAheadFrame, clickSlow));
static_assert(offsetof(OrganState, clickFast) == offsetof(OrganState, horn) + offsetof(OrganAheadFrame, clickFast));
static_assert(sizeof(OrganAheadFrame) == 40);
static_assert(sizeof(OrganState::aheadPhases[0]) == 2 * sizeof(__m128i));

// The horn's speed in Hz for ROTOR e3: still below 0.01, else 0.55 + 6.3 e3^1.7 (the drum turns at 0.83 of it).
double organRotorHz(float e3);

// renderOrgan for a frame not made ahead (which may make the next ones ahead): in the encoding
// dsp::kAvx2 picks, or, with `encoded` (only where dsp::kAvx2 says the processor has it), in the
// three-operand one or not. Frames are made ahead only in the three-operand encoding.
float renderOrganUnmade(OrganState& state, const OrganSettings& settings, const OscillatorInput& in,
                        const float* sine, float* phases, std::uint32_t& noise, float& side);
float renderOrganUnmade(OrganState& state, const OrganSettings& settings, const OscillatorInput& in,
                        const float* sine, float* phases, std::uint32_t& noise, float& side, bool encoded);

// The next frame made ahead into `mid`, `side`, the phases and the state, where the inputs, the
// settings (`custom` and `drawbars`) and the phases are the ones it was made for; false (nothing
// written) for the frame to be made. The noise is not read: frames are made ahead only once the
// click has faded. The inputs and the phases are held to theirs sixteen bytes a compare.
[[gnu::always_inline]] inline bool takeOrganAhead(OrganState& state, bool custom, const std::array<float, 8>& drawbars,
                                                  const OscillatorInput& in, float* phases, float& side, float& mid) {
    const auto k = std::uint32_t(state.next);
    if (k >= std::uint32_t(state.count)) return false;
    static_assert(offsetof(OscillatorInput, increment) == 16 && offsetof(OscillatorInput, velocityBrightness) == 24 &&
                  offsetof(OscillatorInput, rate) == 40 && sizeof(OscillatorInput) == 48);
    const auto loaded = [](const void* p) { return _mm_loadu_si128(static_cast<const __m128i*>(p)); };
    const auto* const made = reinterpret_cast<const __m128i*>(state.aheadInputs.data());
    const auto* const at = reinterpret_cast<const __m128i*>(state.aheadPhases[k].data());
    const auto* const input = reinterpret_cast<const char*>(&in);
    // Each word against the one the frames were made for: a lane that differs is not 0. One shuffle
    // picks the increment's, Q's and the rate's lanes, so the brightness, the frequency, the velocity
    // and the four bytes after it that no field holds take no part.
    const __m128 ofIncrement = _mm_castsi128_ps(_mm_xor_si128(loaded(input + 16), made[1]));
    const __m128 ofRate = _mm_castsi128_ps(_mm_xor_si128(loaded(input + 32), made[2]));
    const __m128i picked = _mm_castps_si128(_mm_shuffle_ps(ofIncrement, ofRate, _MM_SHUFFLE(3, 2, 2, 0)));
    const __m128i differ = _mm_or_si128(
        _mm_or_si128(_mm_xor_si128(loaded(input), made[0]), picked),
        _mm_or_si128(_mm_xor_si128(loaded(phases), at[0]), _mm_xor_si128(loaded(phases + 4), at[1])));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(differ, _mm_setzero_si128())) != 0xffff || custom != state.aheadCustom)
        return false;
    if (custom && std::memcmp(drawbars.data(), state.aheadDrawbars.data(), sizeof drawbars) != 0) return false;
    // The next row's phases, after this frame.
    _mm_storeu_si128(reinterpret_cast<__m128i*>(phases), at[2]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(phases + 4), at[3]);
    std::memcpy(&state.horn, &state.ahead[k], sizeof(OrganAheadFrame));
    side = state.aheadSides[k];
    state.next = std::int32_t(k + 1);
    mid = state.aheadMids[k];
    return true;
}

// takeOrganAhead for a frame whose inputs and settings are the bits of the frame before, where
// that frame was one of the batch (made or handed out): a frame not of it drops the batch, so one
// left to hand out was made for those inputs and settings and for the phases that frame left.
// Only the count is tested.
[[gnu::always_inline]] inline bool takeOrganHeld(OrganState& state, float* phases, float& side, float& mid) {
    const auto k = std::uint32_t(state.next);
    if (k >= std::uint32_t(state.count)) return false;
    const auto* const at = reinterpret_cast<const __m128i*>(state.aheadPhases[k + 1].data());
    _mm_storeu_si128(reinterpret_cast<__m128i*>(phases), at[0]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(phases + 4), at[1]);
    std::memcpy(&state.horn, &state.ahead[k], sizeof(OrganAheadFrame));
    side = state.aheadSides[k];
    state.next = std::int32_t(k + 1);
    mid = state.aheadMids[k];
    return true;
}

// Phases 0..7 are the tonewheels 16' .. 1 1/3'. Render thread only. Taking a frame made ahead is a
// few loads and compares, in line so that the caller keeps its registers across it.
inline float renderOrgan(OrganState& state, const OrganSettings& settings, const OscillatorInput& in,
                         const float* sine, float* phases, std::uint32_t& noise, float& side) {
    float mid;
    if (takeOrganAhead(state, settings.custom, settings.drawbars, in, phases, side, mid)) return mid;
    return renderOrganUnmade(state, settings, in, sine, phases, noise, side);
}
// The same samples, taken in the three-operand encoding or not: `encoded` only where dsp::kAvx2
// says the processor has it.
inline float renderOrgan(OrganState& state, const OrganSettings& settings, const OscillatorInput& in,
                         const float* sine, float* phases, std::uint32_t& noise, float& side, bool encoded) {
    float mid;
    if (takeOrganAhead(state, settings.custom, settings.drawbars, in, phases, side, mid)) return mid;
    return renderOrganUnmade(state, settings, in, sine, phases, noise, side, encoded);
}

}  // namespace kelvo
