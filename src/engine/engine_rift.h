// The RIFT engine: torn noise and tone, decimated, with shards replayed from a short recording.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

#include <emmintrin.h>

#include "engine/dsp.h"
#include "engine/kind_input.h"
#include "engine/oscillator.h"

namespace kelvo {

inline constexpr int kRiftRing = 4096;   // samples of the recording ring
inline constexpr int kRiftShard = 2048;  // longest shard

// What the voice frame passes: OscillatorInput (E1 MATTER, E2 TEAR, E3 SHARDS, E4 STRETCH, the
// voice's frequency in Hz and the rate) and the voice's noise state. No Track field is read.
// The Telemetry's RIFT cut reads `events`, `shardRate` and the tear (riftTear). About 24 KB, the
// ring and the shard being fixed buffers inside the state.
struct RiftState {
    std::array<float, kRiftRing> ring{};
    // Samples written so far: the next one goes to ring[written % kRiftRing], and the ring holds
    // the last min(written, kRiftRing). 64 bits never wrap.
    std::uint64_t written = 0;
    std::array<float, kRiftShard> shard{};
    std::int32_t shardLength = 0;  // samples
    double shardPosition = 0;      // samples into the shard
    float shardRate = 1;           // samples per sample, negative when reversed
    bool shardWhole = false;       // the ring held the whole shard when it was cut
    std::int32_t countdown = 0;    // samples until the next event
    std::uint32_t events = 0;      // events so far
    float tearTarget = 0;
    float tear = 0;                      // smoothed tear
    float noiseFast = 0, noiseSlow = 0;  // q1, q2 of the noise band
    float held = 0;                      // decimated sample
    float clock = 0;                     // decimation clock
    float carrierPhase = 0, modulatorPhase = 0;
    float mix = 0;       // shard mix 0..1
    // The raw rate of the input and its bound (dsp::coreRate). NaN: none bounded yet.
    double rawRate = std::numeric_limits<double>::quiet_NaN();
    float rate = 48000;
    float stepsFor = 0;  // the rate the smoothing steps below were made for (0: none yet)
    float tearStep = 0, mixStep = 0;
    // The smoothed tear its factor exp2(1.7 tear) was made for, most often a sample ahead as the
    // next sample's tear, so a held tear costs no exp2. NaN: none made yet.
    float factorTear = std::numeric_limits<float>::quiet_NaN(), tearFactor = 1;
    // The tear factor and raw frequency the increment below was made for (at the state's rate: a
    // new rate sets the factor to NaN): held ones, by their bits, cost no divisions. A moving
    // tear most often moves the factor, but near its target not always. NaN: none made yet.
    float incFactor = std::numeric_limits<float>::quiet_NaN();
    float incRawHz = 0;
    float inc = 0;
    float indexBand = 0;  // the band-edge factor of the FM index at that increment
    // The engine values the factors below were made for, as they were read (NaN: none yet), and
    // the factors: they move only with a knob.
    std::array<float, 4> knobsFor = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::quiet_NaN()};
    // The raw engine values the bounded ones above were last read from, compared by their bits.
    std::array<float, 4> knobsRaw{};
    float noiseScale = 0, modScale = 0, indexScale = 0, bandGain = 0, bandLevel = 0, toneLevel = 0;
    float clockStep = 0, crushMix = 0, crushLevels = 0, mixFull = 0, sideBand = 0;
    // Frames made ahead in the three-operand encoding while the engine values, the raw frequency
    // and the rate hold, no event falls among them and no one else draws from the voice's noise:
    // each one's mid, side and tear, and the noise state before each and after the last.
    // `aheadNext` is the next to hand out (kAhead: none left). The state stands after the last,
    // its tear too: a frame handed out stores none, and riftTear reads the one it was made with.
    static constexpr std::int32_t kAhead = 64;
    std::int32_t aheadNext = kAhead;
    std::array<float, kAhead> aheadMid{}, aheadSide{}, aheadTear{};
    std::array<std::uint32_t, kAhead + 1> aheadNoise{};
    float aheadHz = 0;  // the raw frequency they were made for (the engine values: knobsRaw)
    // The noise state the last frame left, to tell a voice that draws between frames.
    std::uint32_t noiseAfter = 0;
    // Frames in a row whose inputs held: none are made before kHeldBefore, so inputs that move
    // every few frames do not have each batch taken back.
    static constexpr std::int32_t kHeldBefore = 16;
    std::int32_t heldFor = 0;
    // What the frames made ahead moved, as they found it: the frames not handed out are taken back
    // from it.
    struct Moved {
        std::uint64_t written = 0;
        double shardPosition = 0;
        std::int32_t countdown = 0;
        float tear = 0, factorTear = 0, tearFactor = 0, incFactor = 0, incRawHz = 0, inc = 0, indexBand = 0;
        float noiseFast = 0, noiseSlow = 0, held = 0, clock = 0, carrierPhase = 0, modulatorPhase = 0, mix = 0;
    } aheadFrom;
};
static_assert(std::is_trivially_copyable_v<RiftState>);  // voices are copied bytewise for unison

// The smoothed tear as of the last frame: while frames made ahead are handed out, the last one
// handed out's; else the state's own. Frames are made ahead only by one that hands out the first.
inline float riftTear(const RiftState& st) {
    return st.aheadNext < RiftState::kAhead ? st.aheadTear[std::size_t(st.aheadNext - 1)] : st.tear;
}

// A shard position taken back into 0..length as position - floor(position / length) x length;
// inside the shard the quotient is below 1, its floor +0, and nothing is taken off (+ 0 turns a
// -0 into the +0 the subtraction gives).
inline double riftShardWrap(double position, double length) {
    if (position >= 0 && position < length) return position + 0.0;
    return position - std::floor(position / length) * length;
}

// The band-edge factor of RIFT's FM index, clamp((0.42 - inc) / (8 inc + 0.06), 0, 1), for an
// increment within 1e-6..0.31 (or NaN). Below about 0.04 the quotient is 1 or more, which the
// clamp takes to 1: a compare of its two sides finds that without the division.
inline float riftIndexBand(float inc) {
    const float over = 0.42f - inc, under = 8 * inc + 0.06f;
    if (over >= under) return 1.0f;
    return std::clamp(over / under, 0.0f, 1.0f);
}

// The shard's window, |sin(pi x position / length)| x 0.72 + 0.28, for a position within
// 0..length (never -0): the table's phase, position / length / 2, is within 0..0.5, where the
// sine read's wrap is the phase itself, so it is read without it.
inline float riftWindow(const float* sineTable, double position, double length) {
    const float x = float(position / length * 0.5) * 2048.0f;
    const auto i = std::uint32_t(x) & 2047u;
    const float f = x - float(i);
    return std::fabs(sineTable[i] + f * (sineTable[i + 1] - sineTable[i])) * 0.72f + 0.28f;
}

// osc::advance for a phase within 0..1 and an increment within 0..1 (RIFT's are at most 0.43):
// the sum is below 2, so where it reaches 1 its floor is 1 and the difference is below 1.
inline float riftAdvance(float phase, float increment) {
    phase += increment;
    return phase >= 1.0f ? phase - 1.0f : phase;
}

// osc::sineOfPhase for a phase within 0..1 (never -0, as riftAdvance's phases), where the wrap is
// the phase itself, so it is read without it.
inline float riftSineWithin(const float* table, float phase) { return osc::sineOfScaled(table, phase * 2048.0f); }

// dsp::flush(x) taken as a branch: the noise band's values are almost never that small, and the
// select the compiler makes of dsp::flush would hold both of its filters' recursions back by its
// mask steps each sample. The empty asm keeps the branch from being made a select again.
inline float riftFlushRare(float x) {
    if (__builtin_expect(std::fabs(x) < 1e-20f, 0)) {
        asm volatile("");
        return 0.0f;
    }
    return x;
}

// exp2(x) for four floats, each the bits std::exp2 gives: 2^x made in double to within about
// 1e-11 of its value (2^n x a series in the rest, |rest| <= 0.5), then rounded to float. A value
// that close to a float's is that float unless it lies near a midpoint between two, where an
// exp2 good to about half an ulp may round either way: those lanes, and x outside -2..2 (or NaN),
// are taken from std::exp2 itself.
[[gnu::target("avx2")]] inline __m128 riftExp2x4(__m128 x) {
    const __m256d d = _mm256_cvtps_pd(x);
    const __m256d n = _mm256_round_pd(d, _MM_FROUND_TO_NEAREST_INT | _MM_FROUND_NO_EXC);
    const __m256d r = _mm256_mul_pd(_mm256_sub_pd(d, n), _mm256_set1_pd(0.6931471805599453094));
    // exp(r) for |r| <= 0.35 by its series to r^9 / 9!, within 1e-11 of it: far inside the
    // midpoints' margin below.
    __m256d p = _mm256_set1_pd(1.0 / 362880.0);
    constexpr double kTerms[] = {1.0 / 40320.0, 1.0 / 5040.0, 1.0 / 720.0, 1.0 / 120.0, 1.0 / 24.0,
                                 1.0 / 6.0,     0.5,          1.0,         1.0};
    for (const double t : kTerms) p = _mm256_add_pd(_mm256_mul_pd(p, r), _mm256_set1_pd(t));
    const __m256i exponent = _mm256_slli_epi64(
        _mm256_add_epi64(_mm256_cvtepi32_epi64(_mm256_cvtpd_epi32(n)), _mm256_set1_epi64x(1023)), 52);
    const __m256d y = _mm256_mul_pd(p, _mm256_castsi256_pd(exponent));
    // The 29 bits a double's rounding to float drops, against the half at 2^28.
    const __m256i dropped =
        _mm256_sub_epi64(_mm256_and_si256(_mm256_castpd_si256(y), _mm256_set1_epi64x((1 << 29) - 1)),
                         _mm256_set1_epi64x((1 << 28) - (1 << 22)));
    const __m256i nearHalf = _mm256_and_si256(_mm256_cmpgt_epi64(dropped, _mm256_set1_epi64x(-1)),
                                              _mm256_cmpgt_epi64(_mm256_set1_epi64x(1 << 23), dropped));
    const __m256d outside = _mm256_cmp_pd(_mm256_andnot_pd(_mm256_set1_pd(-0.0), d), _mm256_set1_pd(2.0), _CMP_NLE_UQ);
    __m128 made = _mm256_cvtpd_ps(y);
    const int others = _mm256_movemask_pd(_mm256_or_pd(_mm256_castsi256_pd(nearHalf), outside));
    if (others != 0) [[unlikely]] {
        alignas(16) float lanes[4], from[4];
        _mm_store_ps(lanes, made);
        _mm_store_ps(from, x);
        for (int j = 0; j < 4; ++j)
            if ((others >> j) & 1) lanes[j] = std::exp2(from[j]);
        made = _mm_load_ps(lanes);
    }
    return made;
}

void resetRift(RiftState& st);

// The next frame made ahead into `mid`, `side` and the noise, where the engine values, the raw
// frequency and the rate are the bits it was made for and the voice's noise stands where the
// frame before left it; false (nothing written) for the frame to be made. The rate's bits: a
// NaN rate is never held, so no frames are made for one.
[[gnu::always_inline]] inline bool takeRiftAhead(RiftState& st, const OscillatorInput& raw, std::uint32_t& noise,
                                                 float& side, float& mid) {
    const auto k = std::size_t(std::uint32_t(st.aheadNext));
    if (k >= std::size_t(RiftState::kAhead) || noise != st.aheadNoise[k]) return false;
    const __m128i engine = _mm_loadu_si128(reinterpret_cast<const __m128i*>(raw.engine.data()));
    const __m128i made = _mm_loadu_si128(reinterpret_cast<const __m128i*>(st.knobsRaw.data()));
    if (_mm_movemask_epi8(_mm_cmpeq_epi32(engine, made)) != 0xffff ||
        std::bit_cast<std::uint32_t>(readAlone(raw.frequency)) != std::bit_cast<std::uint32_t>(st.aheadHz) ||
        std::bit_cast<std::uint64_t>(raw.rate) != std::bit_cast<std::uint64_t>(st.rawRate))
        return false;
    noise = st.aheadNoise[k + 1];
    side = st.aheadSide[k];
    st.aheadNext = std::int32_t(k + 1);
    mid = st.aheadMid[k];
    return true;
}

// renderRift for a frame not made ahead (which may make the next ones ahead): in the encoding
// dsp::kAvx2 picks, or, with `encoded` (only where dsp::kAvx2 says the processor has it), in the
// three-operand one or not. Frames are made ahead only in the three-operand encoding.
float renderRiftUnmade(RiftState& st, const OscillatorInput& in, const float* sineTable, std::uint32_t& noise,
                       float& side, bool encoded);

// Render thread only. Returns the mid sample and sets the side sample. Taking a frame made ahead
// is a few loads and compares, in line so that the caller keeps its registers across it.
inline float renderRift(RiftState& st, const OscillatorInput& in, const float* sineTable, std::uint32_t& noise,
                        float& side) {
    float mid;
    if (takeRiftAhead(st, in, noise, side, mid)) return mid;
    return renderRiftUnmade(st, in, sineTable, noise, side, dsp::kAvx2);
}
// The same samples, taken in the three-operand encoding or not: `encoded` only where dsp::kAvx2
// says the processor has it.
inline float renderRift(RiftState& st, const OscillatorInput& in, const float* sineTable, std::uint32_t& noise,
                        float& side, bool encoded) {
    float mid;
    if (encoded && takeRiftAhead(st, in, noise, side, mid)) return mid;
    return renderRiftUnmade(st, in, sineTable, noise, side, encoded);
}

}  // namespace kelvo
