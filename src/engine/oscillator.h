// What the voice frame hands an engine kind's oscillator, and the helpers every oscillator uses.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <immintrin.h>

namespace kelvo {

// Where a voice keeps its pitch's smoothing, for an oscillator to make the increments of frames
// ahead: each frame moves the factor a sixteenth of the way to its aim, then plays ratio x
// frequency x factor, until a control update moves the aim. A glide (glide above 0) moves the
// frequency too. Null: none handed over.
struct PitchSteps {
    const float* factor = nullptr;
    const float* aim = nullptr;
    const float* frequency = nullptr;
    const float* ratio = nullptr;
    const std::uint32_t* glide = nullptr;
};

// One frame's inputs to an oscillator, after the voice frame's control update, smoothing,
// timbre envelope and LFO offsets.
struct OscillatorInput {
    std::array<float, 4> engine{};  // working engine values E1..E4, 0..1
    float increment = 0;            // P: cycles per sample, at most 0.45
    float brightness = 1;           // b: brightness limit 0..1
    float velocityBrightness = 1;   // Q
    float frequency = 0;            // Hz, with unison ratio and pitch factor
    float velocity = 1;
    double rate = 48000;
};

namespace osc {

// The engine's 2,049-entry sine table read at a phase in cycles, with linear interpolation.
inline float sine(const float* table, float phase) {
    const float x = (phase - std::floor(phase)) * 2048.0f;
    const auto i = std::uint32_t(x) & 2047u;
    const float f = x - float(i);
    return table[i] + f * (table[i + 1] - table[i]);
}

// phase - floor(phase), with the floor taken as known for a phase in -1..2: the same subtraction
// of the same whole number (phase + 0 is phase there, but turns a -0 into the +0 the floor gives).
template <typename T>
inline T wrap(T phase) {
    if (phase >= T(0) && phase < T(1)) return phase + T(0);
    if (phase >= T(1) && phase < T(2)) return phase - T(1);
    if (phase >= T(-1) && phase < T(0)) return phase - T(-1);
    return phase - std::floor(phase);
}

// sine() for a phase most often within -1..2, where wrap() needs no floor.
inline float sineOfPhase(const float* table, float phase) {
    const float x = wrap(phase) * 2048.0f;
    const auto i = std::uint32_t(x) & 2047u;
    const float f = x - float(i);
    return table[i] + f * (table[i + 1] - table[i]);
}

// The table read of sineOfPhase for a wrapped phase already scaled to 0..2048.
inline float sineOfScaled(const float* table, float x) {
    const auto i = std::uint32_t(x) & 2047u;
    const float f = x - float(i);
    return table[i] + f * (table[i + 1] - table[i]);
}

// sineOfScaled for x within 0..2048 and not 2048 itself, where the mask takes nothing away: the
// whole number goes straight from the conversion to the reads, one step less in the chain.
inline float sineOfScaledBelow(const float* table, float x) {
    const auto i = std::int64_t(x);
    const float f = x - float(i);
    return table[i] + f * (table[i + 1] - table[i]);
}

// The sine of a phase already taken in table units, where that is 2048 x the phase to the bit: a
// wrap by a whole table adds or takes 2048 exactly, and within -2048..4096 the read needs no floor
// or scaling. Within 2^-40 of 0 (where the units may round a product that the phase would take as
// a subnormal, or see a -0) and outside -2048..4096, `plain` makes and reads the phase as always.
template <typename Plain>
inline float sineOfUnits(const float* table, float scaled, Plain plain) {
    if (scaled >= 0x1p-40f && scaled < 2048.0f) return sineOfScaledBelow(table, scaled);
    if (scaled >= 2048.0f && scaled < 4096.0f) return sineOfScaledBelow(table, scaled - 2048.0f);  // exact
    // scaled + 2048 may round up to 2048 itself: the mask reads that as 0.
    if (scaled >= -2048.0f && scaled < -0x1p-40f) return sineOfScaled(table, scaled + 2048.0f);
    return plain();
}

// sineOfPhase(table, base + depth x y) in table units: 2048 x base is exact, and 2048 x depth x y
// rounds as 2048 x (depth x y) wherever that product is no subnormal, which a sum 2^-40 or more
// from 0 needs no more than a base of that size does. `depth2048` is 2048 x depth, made once.
inline float sineOfModulated(const float* table, float base, float depth, float depth2048, float y) {
    return sineOfUnits(table, 2048.0f * base + depth2048 * y, [&] { return sineOfPhase(table, base + depth * y); });
}

// The two-sample band-limiting correction at a wave's edge.
inline float polyBlep(float t, float dt) {
    if (dt <= 0) return 0;
    if (t < dt) {
        const float u = t / dt;
        return 2 * u - u * u - 1;
    }
    if (t > 1 - dt) {
        const float u = (t - 1) / dt;
        return u * u + 2 * u + 1;
    }
    return 0;
}

// The brightness limit b for an increment P within 0..0.45, clamp((0.42 - P) / (10 P + 0.08), 0,
// 1). Below about 0.031 the quotient is 1 or more, which the clamp takes to 1: a compare of its
// two sides finds that without the division.
inline float brightnessLimit(float P) {
    const float over = 0.42f - P, under = 10.0f * P + 0.08f;
    if (over >= under) return 1.0f;
    return std::clamp(over / under, 0.0f, 1.0f);
}

// std::isfinite(x) && x != 0 in one compare: the magnitude's bits within 1 .. the largest float's.
inline bool finiteNonZero(float x) { return (std::bit_cast<std::uint32_t>(x) & 0x7fffffffu) - 1u < 0x7f7fffffu; }

// A phase after one step, wrapped to 0..1 (a result of exactly 1 becomes 0).
inline float advance(float phase, float increment) {
    phase += increment;
    if (phase >= 1.0f) phase -= std::floor(phase);
    return phase >= 1.0f ? 0.0f : phase;
}

// Whether a value made from `b` may stand for one made from `a`: equal to the bit (a -0 is not a
// 0) and not NaN, so an input never seen yet (NaN) never matches. Equal to the bit is the same
// bits, which an integer compare tests in fewer steps than a float compare and two sign tests.
inline bool same(float a, float b) {
    return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b) && !std::isnan(a);
}

// The word a kernel state holds once the values it keeps for held inputs are made. A state may
// be read over bytes another kernel left in the voice's scratch, which may be any bits (so no
// bool, whose other bits are undefined to read); this word is one they are unlikely to hold.
inline constexpr std::uint32_t kMadeMark = 0x6d616465u;

// The voices' white noise: steps the state and returns a sample in -1..1.
constexpr std::uint32_t noiseStep(std::uint32_t s) {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}
inline float whiteOf(std::uint32_t s) { return float(s >> 8) * 0x1p-23f - 1.0f; }
inline float white(std::uint32_t& s) {
    s = noiseStep(s);
    return whiteOf(s);
}

// The xorshift's steps are linear in the state's bits, so four steps of a state are the exclusive
// or of four steps of each of its bytes alone: one table per byte of where four steps take it.
inline constexpr auto kNoiseFourSteps = [] {
    std::array<std::array<std::uint32_t, 256>, 4> table{};
    for (std::uint32_t b = 0; b < 4; ++b)
        for (std::uint32_t v = 0; v < 256; ++v) {
            std::uint32_t s = v << (8 * b);
            for (int k = 0; k < 4; ++k) s = noiseStep(s);
            table[b][v] = s;
        }
    return table;
}();
// noiseStep four times, by the table.
inline std::uint32_t noiseFourSteps(std::uint32_t s) {
    const auto& t = kNoiseFourSteps;
    return t[0][s & 255u] ^ t[1][(s >> 8) & 255u] ^ t[2][(s >> 16) & 255u] ^ t[3][s >> 24];
}

// Where 2, 4, ..., 14 steps (j = 1..7) take byte b of a state alone, at [7 b + j - 1]: by the same
// linearity, a state's jumps are the exclusive or of its bytes' ones.
inline constexpr auto kNoiseEvenJumps = [] {
    std::array<std::array<std::uint32_t, 256>, 28> table{};
    for (std::uint32_t b = 0; b < 4; ++b)
        for (std::uint32_t j = 1; j <= 7; ++j)
            for (std::uint32_t v = 0; v < 256; ++v) {
                std::uint32_t s = v << (8 * b);
                for (std::uint32_t k = 0; k < 2 * j; ++k) s = noiseStep(s);
                table[7 * b + j - 1][v] = s;
            }
    return table;
}();

namespace detail {
using NoiseFour = std::uint32_t __attribute__((vector_size(16)));

using NoiseEight = std::uint32_t __attribute__((vector_size(32)));

// Sixteen states in draw order from the top down, eight a half, into `states` and mix x their
// samples into `samples`: whiteOf's steps eight at a time.
[[gnu::always_inline]] inline void putDraws(const NoiseEight& top, const NoiseEight& bottom, float mix,
                                            std::uint32_t* states, float* samples) {
    using EightInts = std::int32_t __attribute__((vector_size(32)));
    using EightFloats = float __attribute__((vector_size(32)));
    const NoiseEight halves[2] = {top, bottom};
    for (std::size_t h = 0; h < 2; ++h) {
        std::memcpy(states + 8 * h, &halves[h], sizeof(NoiseEight));
        const EightFloats white = __builtin_convertvector((EightInts)(halves[h] >> 8), EightFloats) * 0x1p-23f - 1.0f;
        const EightFloats scaled = mix * white;
        std::memcpy(samples + 8 * h, &scaled, sizeof scaled);
    }
}

// whiteAheadLanes from the four lanes' starts {s, s4, s8, s12}, each four draws on from the last.
[[gnu::always_inline]] inline std::uint32_t whiteAheadFrom(NoiseFour starts, float mix, std::uint32_t* states,
                                                           float* samples) {
    using Four = NoiseFour;
    using Eight = NoiseEight;
    const auto step = [](Four x) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        return x;
    };
    // d1[j]: the state after draw 4j + 1, and so on.
    const Four d1 = step(starts), d2 = step(d1), d3 = step(d2), d4 = step(d3);
    const Eight d42 = __builtin_shufflevector(d4, d2, 0, 1, 2, 3, 4, 5, 6, 7);
    const Eight d31 = __builtin_shufflevector(d3, d1, 0, 1, 2, 3, 4, 5, 6, 7);
    const Eight low = __builtin_shufflevector(d42, d31, 0, 8, 1, 9, 4, 12, 5, 13);
    const Eight high = __builtin_shufflevector(d42, d31, 2, 10, 3, 11, 6, 14, 7, 15);
    // [0..7]: draws 16 down to 9; [8..15]: draws 8 down to 1.
    putDraws(__builtin_shufflevector(high, high, 2, 3, 6, 7, 0, 1, 4, 5),
             __builtin_shufflevector(low, low, 2, 3, 6, 7, 0, 1, 4, 5), mix, states, samples);
    return d4[3];
}
}  // namespace detail

// Sixteen draws of white() ahead, for a caller that reads them from the top down: `states[15 - i]`
// holds the state after draw i + 1 and `samples[15 - i]` mix x its sample; it returns the last
// state. Four lanes start four draws apart (by the table) and take four steps side by side; the
// lanes' states are then turned into draw order, and whiteOf's steps taken eight at a time.
[[gnu::always_inline]] inline std::uint32_t whiteAheadLanes(std::uint32_t s, float mix, std::uint32_t* states,
                                                            float* samples) {
    const std::uint32_t s4 = noiseFourSteps(s), s8 = noiseFourSteps(s4), s12 = noiseFourSteps(s8);
    return detail::whiteAheadFrom(detail::NoiseFour{s, s4, s8, s12}, mix, states, samples);
}

namespace detail {
// Byte b of the state in `all` (every lane) picked into its lanes, the jumps read: lane i of eight
// reads 2i steps' (lane 0 reads 2 steps' too, which the caller drops).
[[gnu::target("avx2"), gnu::always_inline]] inline __m256i noiseEvenJumpsOf(__m256i all, int b) {
    const char at = char(b), z = char(0x80);
    const __m256i bytes = _mm256_shuffle_epi8(all, _mm256_setr_epi8(at, z, z, z, at, z, z, z, at, z, z, z, at, z, z, z,
                                                                     at, z, z, z, at, z, z, z, at, z, z, z, at, z, z,
                                                                     z));
    const std::int32_t row = 7 * 256 * b;
    const __m256i rows =
        _mm256_setr_epi32(row, row, row + 256, row + 512, row + 768, row + 1024, row + 1280, row + 1536);
    return _mm256_i32gather_epi32(reinterpret_cast<const int*>(kNoiseEvenJumps.data()), _mm256_or_si256(bytes, rows),
                                  4);
}
}  // namespace detail

// whiteAheadLanes in the three-operand encoding, where the processor has it (dsp::kAvx2): eight
// lanes start two draws apart, read at once by the table (a read of eight lanes a byte of the
// state, whose exclusive or is the jumps; lane 0 takes the state itself), and take two steps side
// by side, the odd draws then the even ones, which the shuffles put in draw order.
[[gnu::target("avx2")]] inline std::uint32_t whiteAheadEncoded(std::uint32_t s, float mix, std::uint32_t* states,
                                                               float* samples) {
    using Eight = detail::NoiseEight;
    const __m256i all = _mm256_set1_epi32(std::int32_t(s));
    const __m256i jumps = _mm256_xor_si256(
        _mm256_xor_si256(detail::noiseEvenJumpsOf(all, 0), detail::noiseEvenJumpsOf(all, 1)),
        _mm256_xor_si256(detail::noiseEvenJumpsOf(all, 2), detail::noiseEvenJumpsOf(all, 3)));
    // Lane i: the states after draws 2i + 1 and 2i + 2 (the steps written out: a lambda would not
    // take the function's encoding).
    Eight odd = Eight(_mm256_blend_epi32(jumps, all, 1));
    odd ^= odd << 13;
    odd ^= odd >> 17;
    odd ^= odd << 5;
    Eight even = odd ^ (odd << 13);
    even ^= even >> 17;
    even ^= even << 5;
    // In each half's lanes: draws 2, 1, 4, 3 | 10, 9, 12, 11 and 6, 5, 8, 7 | 14, 13, 16, 15.
    const __m256i low = _mm256_unpacklo_epi32(__m256i(even), __m256i(odd));
    const __m256i high = _mm256_unpackhi_epi32(__m256i(even), __m256i(odd));
    // Draws 16 down to 9, and 8 down to 1: the halves' upper and lower quarters, their pairs swapped.
    const Eight top = Eight(_mm256_shuffle_epi32(_mm256_permute2x128_si256(high, low, 0x31), 0x4e));
    const Eight bottom = Eight(_mm256_shuffle_epi32(_mm256_permute2x128_si256(high, low, 0x20), 0x4e));
    detail::putDraws(top, bottom, mix, states, samples);
    return top[0];
}

// whiteAheadEncoded for a caller that reads the draws from `top` (0..15) down: `states[top - i]`
// and `samples[top - i]` for draw i + 1, and zeros above `top`; it returns the state after draw
// top + 1. The sixteen are made as ever, and the ones read moved down into place.
[[gnu::target("avx2")]] inline std::uint32_t whiteAheadEncodedFrom(std::int32_t top, std::uint32_t s, float mix,
                                                                   std::uint32_t* states, float* samples) {
    alignas(32) std::array<std::uint32_t, 32> drawnStates;
    alignas(32) std::array<float, 32> drawn;
    whiteAheadEncoded(s, mix, drawnStates.data(), drawn.data());
    // Eight lanes a move (the compiler's own copies take four).
    const auto lanes = [](void* p) { return reinterpret_cast<__m256i*>(p); };
    const __m256i zero = _mm256_setzero_si256();
    for (std::size_t k = 16; k < 32; k += 8) {
        _mm256_store_si256(lanes(drawnStates.data() + k), zero);
        _mm256_store_si256(lanes(drawn.data() + k), zero);
    }
    const std::size_t from = std::size_t(15 - top);
    for (std::size_t k = 0; k < 16; k += 8) {
        _mm256_storeu_si256(lanes(states + k), _mm256_loadu_si256(lanes(drawnStates.data() + from + k)));
        _mm256_storeu_si256(lanes(samples + k), _mm256_loadu_si256(lanes(drawn.data() + from + k)));
    }
    return drawnStates[from];
}

}  // namespace osc
}  // namespace kelvo
