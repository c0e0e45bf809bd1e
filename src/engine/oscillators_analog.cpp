// ANALOG oscillators.
#include "engine/oscillators_analog.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include <immintrin.h>

#include "engine/dsp.h"
#include "engine/oscillator_lanes.h"
#include "engine/target_region.h"

namespace kelvo {

namespace {
float frac(float x) { return x - std::floor(x); }

// Four-sample corrections from the integrated cubic B-spline, as functions of the signed distance
// u in samples from the edge (zero beyond two): the residual of a unit step and of a unit slope
// change. The two-sample polyBLEP leaves synced edges, which come several times a cycle, aliasing
// audibly at high notes.
float stepResidual(float u) {
    const float t = -std::fabs(u);  // the residual is odd: work on the leading side
    float r = 0;
    if (t > -1) r = 1.0f / 24 + (2.75f + t * (4 + t * t * (-2 - 0.75f * t))) / 6;
    else if (t > -2) r = (2 + t) * (2 + t) * (2 + t) * (2 + t) / 24;
    return u < 0 ? r : -r;
}

float kinkResidual(float u) {
    const float t = -std::fabs(u);  // even
    if (t > -1)
        return 1.0f / 120 + 1.0f / 24 + 1.1f / 6 + t / 24 + t * (2.75f + t * (2 + t * t * (-0.5f - 0.15f * t))) / 6;
    if (t > -2) {
        const float v = 2 + t;
        return v * v * v * v * v / 120;
    }
    return 0;
}

// Distances in samples to A's resets at 0 (behind) and 1 (ahead): each counts within two samples.
template <typename Residual>
float atReset(float phaseA, float P, Residual residual) {
    if (phaseA >= 2 * P && phaseA <= 1 - 2 * P) return 0;
    return residual(phaseA / P) + residual((phaseA - 1) / P);
}

// The corrections for the synced saw's own wraps (steps of -2), where r x phase A crosses a whole
// number below r; the wrap at A's reset is A's edge. The slave moves r P per sample.
float slaveWraps(float r, float phaseA, float P) {
    const float x = r * phaseA, step = r * P;
    float sum = 0;
    for (float j = std::max(std::floor(x), 1.0f); j <= std::floor(x) + 1 && j < r; ++j)
        sum += stepResidual((x - j) / step);
    // The last wrap of the previous cycle can lie within two samples before the reset.
    const float last = std::ceil(r) - 1;
    if (last >= 1 && phaseA < 2 * P) sum += stepResidual((r * (phaseA + 1) - last) / step);
    return -2 * sum;
}

// osc::polyBlep with the test for the edges first: away from them (most samples) that one test
// gives the 0, whatever the increment.
[[gnu::always_inline]] inline float edgeBlep(float t, float dt) {
    if (!(t < dt) && !(t > 1 - dt)) return 0;
    return osc::polyBlep(t, dt);
}

// analogShape, for renderAnalog to take in line.
[[gnu::always_inline]] inline float analogMorph(const float* sine, float a, float d, float c) {
    c = std::clamp(c, 0.0f, 1.0f);
    // The two neighbouring waves of the morph, the others left unmade.
    const auto triangle = [a] { return 1.0f - 4.0f * std::fabs(a - 0.5f); };
    const auto saw = [a, d] { return -(2.0f * a - 1.0f - edgeBlep(a, d)); };
    const auto square = [a, d] {
        return (a < 0.5f ? 1.0f : -1.0f) + edgeBlep(a, d) - edgeBlep(osc::wrap(a - 0.5f), d);
    };
    const float x = 3.0f * c;
    // x is 0..3 (or NaN), where the truncation is the floor: two compares tell it with no
    // conversion. A NaN takes the last pair, as its truncation does, and x - i is the NaN anyway.
    const int i = x < 1.0f ? 0 : x < 2.0f ? 1 : 2;
    float low, high, sn = 0;
    if (i == 0) {
        sn = osc::sineOfPhase(sine, a);
        low = sn;
        high = triangle();
    } else if (i == 1) {
        low = triangle();
        high = saw();
    } else {
        low = saw();
        high = square();
    }
    const float wave = low + (x - float(i)) * (high - low);
    // High notes lose their edges toward the sine.
    if (d < 0.08f) {
        // The quotient is negative and the clamp gives 0, so the pull is a zero, which leaves a
        // finite wave other than 0 as it is: those need no sine.
        if (i != 0 && osc::finiteNonZero(wave)) return wave;
        if (i != 0) sn = osc::sineOfPhase(sine, a);
        return wave + 0.0f * (sn - wave);
    }
    if (i != 0) sn = osc::sineOfPhase(sine, a);
    return wave + std::clamp((d - 0.08f) / 0.3f, 0.0f, 1.0f) * (sn - wave);
}

}  // namespace

float analogShape(const float* sine, float a, float d, float c) { return analogMorph(sine, a, d, c); }

float analogSyncRatio(float increment, float e2, float velocityBrightness) {
    const float room = increment > 0 ? std::max(0.4f / increment - 1.0f, 0.0f) : 7.0f * e2;
    float r = std::min(room, 7.0f * e2) + 1.0f;
    if (velocityBrightness < 1) r = velocityBrightness * (r - 1.0f) + 1.0f;
    return r;
}

namespace {

// SYNC's oscillator A: the slave sine, or the slave saw, on the master's phase.
[[gnu::always_inline]] inline float syncedA(const float* sine, float phaseA, float P, float e1, float e2, float Q) {
    const float r = analogSyncRatio(P, e2, Q);
    const float slave = frac(r * phaseA);
    const float fr = frac(r);
    // At A's reset the slave jumps from frac(r) (a whole cycle when r is whole) to 0: the sine
    // steps and kinks, the saw steps; so does the saw at each of its own wraps.
    float a = osc::sine(sine, slave);
    if (P > 0) {
        const float kink = 6.2831853f * r * P * (1.0f - osc::sine(sine, fr + 0.25f));
        a += -osc::sine(sine, fr) * atReset(phaseA, P, stepResidual) + kink * atReset(phaseA, P, kinkResidual);
    }
    const float k = std::clamp(1.5f * e1, 0.0f, 1.0f);
    if (k > 0) {
        float saw = 2.0f * slave - 1.0f;
        if (P > 0) saw += slaveWraps(r, phaseA, P) - 2.0f * (fr > 0 ? fr : 1.0f) * atReset(phaseA, P, stepResidual);
        a += k * (saw * -0.8f - a);
    }
    return a;
}

// One frame in one mode: each mode's frame is made on its own, so DUAL (the songs' way) keeps its
// values in registers that SYNC's longer oscillator A would otherwise take.
template <bool Dual>
[[gnu::always_inline]] inline float analogFrame(const AnalogSettings& settings, const OscillatorInput& in,
                                                const float* sine, float* phases, float& side) {
    const float P = in.increment;
    const float e1 = in.engine[0], e2 = in.engine[1], e3 = in.engine[2], e4 = in.engine[3];
    const float detune = 1.0f + 0.012f * e3;
    const float lB = settings.levelB;
    const float sB = settings.shapeB < 0 ? 1.0f - e1 : settings.shapeB;
    // The phases and the side signal stay in locals until the end: no store in between makes
    // the compiler read them again.
    const float phaseA = phases[0], phaseB = phases[1];
    float a = 0, dB = 0;
    if constexpr (Dual) {
        a = analogMorph(sine, phaseA, P, e1);
        dB = std::min(detune * P * (0.5f + 2.5f * e2), 0.45f);
    } else {
        a = syncedA(sine, phaseA, P, e1, e2, in.velocityBrightness);
        dB = std::min(detune * P, 0.45f);
    }
    const float b = lB > 0 ? analogMorph(sine, phaseB, dB, sB) : 0.0f;
    const float m = (a + lB * b) * 0.42f;
    float width = 0;
    if (e4 > 0) {
        const float j = std::min(4.0f * lB, 1.0f);
        float spread = j * 0.42f * (a - lB * b);
        if (j < 1) {
            // Oscillator A a little further on: DUAL's shape morph, SYNC's plain sine.
            float ahead;
            if constexpr (Dual) ahead = analogMorph(sine, osc::wrap(phaseA + 0.17f), P, e1);
            else ahead = osc::sine(sine, phaseA + 0.17f);
            spread += (1.0f - j) * 0.32f * (ahead - a);
        }
        width = e4 * spread;
    }
    phases[0] = osc::advance(phaseA, P);
    phases[1] = osc::advance(phaseB, dB);
    side = width;
    return m;
}

// SYNC's frame out of line, reached by a jump: DUAL's frame carries none of it.
[[gnu::noinline]] float syncFrame(const AnalogSettings& settings, const OscillatorInput& in, const float* sine,
                                  float* phases, float& side) {
    return analogFrame<false>(settings, in, sine, phases, side);
}

}  // namespace

namespace {

// What analogMorph makes of shape c and increment d before it reads the phase.
void keepMorph(AnalogState& st, int k, float c) {
    const float x = 3.0f * std::clamp(c, 0.0f, 1.0f);
    const int i = x < 1.0f ? 0 : x < 2.0f ? 1 : 2;  // a NaN takes the last pair
    st.pair[k] = i;
    st.blend[k] = x - float(i);
}

// What the increment d makes of the morph's pull and kept wave.
void keepPull(AnalogState& st, int k, float d) {
    st.pull[k] = d < 0.08f ? 0.0f : std::clamp((d - 0.08f) / 0.3f, 0.0f, 1.0f);
    st.keeps[k] = d < 0.08f && st.pair[k] != 0;
}

// The same, where a NaN increment never matches (nor the NaN of a state with none made).
[[gnu::always_inline]] inline bool keptFor(const AnalogState& st, const AnalogSettings& settings,
                                           const OscillatorInput& in) {
    return analogHeld(st, settings, in) && !std::isnan(in.increment);
}

// What the increment makes with the rest kept: B's increment, the pulls and the kept waves, the runs.
// `Afresh`: the rest was made anew, so that nothing made of the last increments stands (nor may
// be read: a fresh state has none).
template <bool Afresh = false>
[[gnu::always_inline]] inline void keepIncrement(AnalogState& st, const OscillatorInput& in) {
    const float P = in.increment;
    const float dB = std::min(st.detune * P * st.reachB, 0.45f);
    // Increments that stay in 0..0.08 (a glide's, a vibrato's steps) leave the pulls at 0 and what
    // the rest made of them as it was; a kept NaN is outside.
    bool steady = false;
    if constexpr (!Afresh) {
        const dsp::Four both = {P, dB, st.increment, st.incrementB};
        const dsp::FourInts inside = (both >= 0.0f) & (both < 0.08f);
        steady = _mm_movemask_ps(__m128(inside)) == 0xf;
    }
    st.increment = P;
    st.incrementB = dB;
    if (__builtin_expect(!steady, 0)) {
        keepPull(st, 0, P);
        keepPull(st, 1, dB);
        // Kept waves have increments below 0.08: from 0 up (a NaN keeps no wave) and finite blends
        // they stay finite in the lanes; so do the sine pair's, whose pull is finite from 0 up.
        const auto lanes = [&st](int k, float d) {
            const auto i = std::size_t(k);
            return (st.keeps[i] || st.pair[i] == 0) && d >= 0 && !std::isnan(st.blend[i]);
        };
        st.inRuns = lanes(0, P) && (!st.withB || lanes(1, dB)) && !st.ahead;
        st.lanes = st.withB && !st.ahead && st.pair[0] == 1 && st.pair[1] == 1 && st.keeps[0] && st.keeps[1];
    }
    st.next = AnalogState::kAhead;
    st.heldFor = 0;
    st.from = AnalogState::kAhead;
    st.increments = {P, dB, P, dB};
}

void keep(AnalogState& st, const AnalogSettings& settings, const OscillatorInput& in) {
    const float e1 = in.engine[0], e4 = in.engine[3];
    const float lB = settings.levelB;
    st.engine = in.engine;
    st.levelB = lB;
    st.shapeB = settings.shapeB;
    st.detune = 1.0f + 0.012f * in.engine[2];
    st.reachB = 0.5f + 2.5f * in.engine[1];
    const float sB = settings.shapeB < 0 ? 1.0f - e1 : settings.shapeB;
    keepMorph(st, 0, e1);
    keepMorph(st, 1, sB);
    const float j = std::min(4.0f * lB, 1.0f);
    st.withB = lB > 0;
    st.wide = e4 > 0;
    st.ahead = st.wide && j < 1;
    st.spread = j * 0.42f;
    st.spreadAhead = (1.0f - j) * 0.32f;
    st.blends = {st.blend[0], st.blend[1], st.blend[0], st.blend[1]};
    keepIncrement<true>(st, in);
    st.from = AnalogState::kMoved;
    st.stretchEnd = 0;
}

// Lane helpers, each lane taking the scalar steps.
using dsp::Four;
using dsp::FourInts;
using dsp::select4;

constexpr Four splat(float x) { return Four{x, x, x, x}; }
constexpr FourInts splat(std::int32_t x) { return FourInts{x, x, x, x}; }

bool all4(FourInts mask) { return _mm_movemask_ps(__m128(mask)) == 0xf; }
bool none4(FourInts mask) { return _mm_movemask_ps(__m128(mask)) == 0; }

// osc::polyBlep lane by lane; away from the edges (most samples) no lane divides.
[[gnu::always_inline]] inline Four blep4(Four t, Four dt) {
    const Four one = splat(1.0f), two = splat(2.0f), zero = {};
    const FourInts before = t < dt, after = t > one - dt;
    if (__builtin_expect(none4(before | after), 1)) return zero;
    const Four u = t / dt, v = (t - one) / dt;
    const Four r = select4(before, two * u - u * u - one, select4(after, v * v + two * v + one, zero));
    return select4(dt <= zero, zero, r);
}

// osc::finiteNonZero lane by lane: the magnitude's bits within 1 .. the largest float's.
[[gnu::always_inline]] inline FourInts finiteNonZero4(Four x) {
    const FourInts magnitude = (FourInts)x & splat(0x7fffffff);
    return (magnitude > splat(0)) & (splat(0x7f800000) > magnitude);
}

// The lanes' constants, read from memory by the instructions that take them.
constexpr Four kOnes = splat(1.0f), kMinusOnes = splat(-1.0f), kHalves = splat(0.5f), kFours = splat(4.0f);
constexpr FourInts kMagnitude = splat(0x7fffffff), kSign = splat(std::int32_t(0x80000000));

// The triangle 1 - 4|a - 0.5| from the saw's 2a - 1 (`rise`): 4|a - 0.5| is 2|2a - 1| to the bit,
// each the one rounding of the same value scaled by a power of two, so the two waves share it.
[[gnu::always_inline]] inline Four triangleOf(Four rise) {
    const Four slope = (Four)((FourInts)rise & kMagnitude);
    return kOnes - (slope + slope);
}

// The morph of pair 1 (triangle to saw) or 2 (saw to square) at four phases a in 0..1 with an
// increment d in 0..0.08 and a finite blend, lane by lane keptMorph's steps for a wave it keeps:
// every value is finite there, so `zero` gains the lanes where the wave is 0 (keptMorph takes
// the sine there). Pair 0 (sine to triangle) keeps no wave: from an increment from 0 up its pull
// is finite, and keptMorph's steps are the blend and the pull.
template <int Pair>
[[gnu::always_inline]] inline Four morph4(Four a, Four d, Four far, Four blend, Four pull, const float* sine,
                                          FourInts& zero) {
    const Four centred = a - kHalves;
    if constexpr (Pair == 0) {
        const Four sn = osc::sineOfPhase4(sine, a);
        const Four triangle = kOnes - kFours * (Four)((FourInts)centred & kMagnitude);
        const Four wave = sn + blend * (triangle - sn);
        return wave + pull * (sn - wave);
    }
    FourInts edges = (a < d) | (a > far);
    // osc::wrap of a - 0.5 (-0.5..0.5): + 0 from 0 up, - (-1) below.
    Four later = {};
    if constexpr (Pair == 2) {
        later = centred + (Four)((FourInts)kOnes & (centred < 0.0f));
        edges |= (later < d) | (later > far);
    }
    // Away from the edges (most frames) each correction is a 0, whose subtraction changes nothing.
    const bool smooth = __builtin_expect(none4(edges), 1);
    const Four rise = (a + a) + kMinusOnes;
    Four saw = rise;
    if (!smooth) saw = saw - blep4(a, d);
    saw = (Four)((FourInts)saw ^ kSign);
    Four wave;
    if constexpr (Pair == 1) {
        const Four triangle = triangleOf(rise);
        wave = triangle + blend * (saw - triangle);
    } else {
        Four square = (Four)((FourInts)kOnes | (kSign & ~(a < kHalves)));
        if (!smooth) square = square + blep4(a, d) - blep4(later, d);
        wave = saw + blend * (square - saw);
    }
    zero |= wave == 0.0f;
    return wave;
}

// Two frames' phases of A and B, {A, B} each: osc::advance lane by lane, its floor taken in the
// scalar steps for the lane that wraps. The upper lanes, read by no frame, come out as copies of
// the lower ones (their increments are 0, so they never reach 1): zeroing them costs a move that
// the instruction counter's emulator does not know in its AVX form.
[[gnu::always_inline]] inline Four advance2(Four phases, Four increments) {
    const Four next = phases + increments;
    if (__builtin_expect(none4(next >= 1.0f), 1)) return next;
    const float a = osc::advance(phases[0], increments[0]), b = osc::advance(phases[1], increments[1]);
    return Four{a, b, a, b};
}

// N steps of advance2 from phases below 1 (or NaN). With no lane of the last sum at 1 or above
// none of the sums wrapped, so they are plain adds: a non-negative increment's sums only grow, a
// negative one's stay below the phase. One test for N steps.
template <int N>
[[gnu::always_inline]] inline void advanceSteps(Four now, Four increments, Four (&p)[N]) {
    p[0] = now + increments;
    for (int k = 1; k < N; ++k) p[k] = p[k - 1] + increments;
    if (__builtin_expect(none4(p[N - 1] >= 1.0f), 1)) return;
    p[0] = advance2(now, increments);
    for (int k = 1; k < N; ++k) p[k] = advance2(p[k - 1], increments);
}

// makeAhead for A on morph pair PairA and B on PairB (-1: B silent), frames `from` to kAhead. Each
// group of four frames is stored as it is made: should a wave come out 0, st.next = kAhead says
// none of them stands.
template <int PairA, int PairB>
[[gnu::always_inline]] inline bool makeAheadOf(AnalogState& st, const AnalogSettings& settings,
                                               const OscillatorInput& in, const float* sine, Four now, int from) {
    constexpr int n = AnalogState::kAhead;
    static_assert(n % 4 == 0);
    const float P = in.increment, dB = st.incrementB;
    const Four increments = {P, dB, 0, 0};
    const Four level = splat(settings.levelB);
    const Four dA4 = splat(P), farA = kOnes - dA4, blendA = splat(st.blend[0]), pullA = splat(st.pull[0]);
    const Four dB4 = splat(dB), farB = kOnes - dB4, blendB = splat(st.blend[1]), pullB = splat(st.pull[1]);
    const Four width = splat(in.engine[3]), spread = splat(st.spread);
    const AnalogFinish& finish = settings.finish;
    const bool finishes = finish.on != 0, blends = finishes && finish.Q < 1;
    const bool wide = st.wide, sines = settings.firstSines && !finishes;
    const Four Q = splat(finish.Q), weight = splat(finish.weight), gain = splat(finish.gain);
    FourInts zero = {};
    for (int g = from / 4; g < n / 4; ++g) {
        // Four frames' phases, the pairs {A, B} side by side.
        Four p[4];
        advanceSteps(now, increments, p);
        const Four first = __builtin_shufflevector(now, p[0], 0, 1, 4, 5);
        const Four second = __builtin_shufflevector(p[1], p[2], 0, 1, 4, 5);
        dsp::store4(st.at[std::size_t(4 * g)].data(), first);
        dsp::store4(st.at[std::size_t(4 * g + 2)].data(), second);
        const Four phasesA = __builtin_shufflevector(first, second, 0, 2, 4, 6);
        if (sines) dsp::store4(st.sines.data() + 4 * g, osc::sineOfPhase4(sine, phasesA));
        const Four a = morph4<PairA>(phasesA, dA4, farA, blendA, pullA, sine, zero);
        Four b = {};
        if constexpr (PairB >= 0)
            b = morph4<PairB>(__builtin_shufflevector(first, second, 1, 3, 5, 7), dB4, farB, blendB, pullB, sine,
                              zero);
        Four mid = (a + level * b) * 0.42f, side = wide ? width * (spread * (a - level * b)) : Four{};
        if (g == from / 4) {
            st.firstMid = mid[0];
            st.firstSide = side[0];
        }
        if (finishes) {
            // The voice's steps after the oscillator, lane by lane.
            if (blends) {
                mid = Q * mid + weight * osc::sineOfPhase4(sine, phasesA);
                side *= Q;
            }
            mid *= gain;
            side *= gain;
        }
        dsp::store4(st.mids.data() + 4 * g, mid);
        dsp::store4(st.sides.data() + 4 * g, side);
        // Tested group by group: with one test after the loop the compiler makes the waves twice,
        // in a second loop for the test alone.
        if (__builtin_expect(!none4(zero), 0)) {
            st.next = n;  // the phases above stand for none of the frames kept
            return false;
        }
        now = p[3];
    }
    std::memcpy(st.at[n].data(), &now, 8);
    st.next = from;
    st.sinesMade = sines;
    return true;
}

// A's pair and B's (-1 silent) as one number, 4 x A + B + 1.
int pairsOf(const AnalogState& st) { return 4 * st.pair[0] + (st.withB ? st.pair[1] : -1) + 1; }

// --- Frames made ahead eight lanes wide, where the processor has the wider registers ---

// Each lane takes morph4's and blep4's steps (no fused multiply-adds: the target adds none), so
// the frames are the four-lane ones to the bit.
TARVEL_TARGET_BEGIN("avx2")

using Eight = float __attribute__((vector_size(32)));
using EightInts = std::int32_t __attribute__((vector_size(32)));

constexpr Eight splat8(float x) { return Eight{x, x, x, x, x, x, x, x}; }
constexpr EightInts splat8(std::int32_t x) { return EightInts{x, x, x, x, x, x, x, x}; }

[[gnu::always_inline]] inline bool none8(EightInts mask) { return _mm256_movemask_ps(__m256(mask)) == 0; }
[[gnu::always_inline]] inline Eight select8(EightInts mask, Eight a, Eight b) {
    return (Eight)(((EightInts)a & mask) | ((EightInts)b & ~mask));
}

constexpr Eight kOnes8 = splat8(1.0f), kMinusOnes8 = splat8(-1.0f), kHalves8 = splat8(0.5f), kFours8 = splat8(4.0f);
constexpr EightInts kMagnitude8 = splat8(0x7fffffff), kSign8 = splat8(std::int32_t(0x80000000));

[[gnu::always_inline]] inline Eight blep8(Eight t, Eight dt) {
    const Eight one = kOnes8, two = splat8(2.0f), zero = {};
    const EightInts before = t < dt, after = t > one - dt;
    if (__builtin_expect(none8(before | after), 1)) return zero;
    const Eight u = t / dt, v = (t - one) / dt;
    const Eight r = select8(before, two * u - u * u - one, select8(after, v * v + two * v + one, zero));
    return select8(dt <= zero, zero, r);
}

// osc::sineOfPhase of eight phases in 0..1 (or NaN), as the frames made ahead keep them: wrap()
// is the phase + 0 there, and 2048 x that stays below 2048, so the read needs no test or floor.
// NaN converts to the lowest whole number, whose low eleven bits are 0 as in the scalar's.
[[gnu::always_inline]] inline Eight sineOfUnit8(const float* table, Eight phase) {
    const Eight x = (phase + 0.0f) * 2048.0f;
    const EightInts i = __builtin_convertvector(x, EightInts) & 2047;
    const Eight f = x - __builtin_convertvector(i, Eight);
    // The entries at the indices and one on, a gather of eight each: the same reads in two steps,
    // where eight pairs read and shuffled into their lanes took twenty.
    const Eight a = Eight(_mm256_i32gather_ps(table, __m256i(i), 4));
    const Eight b = Eight(_mm256_i32gather_ps(table + 1, __m256i(i), 4));
    return a + f * (b - a);
}

// Two four-lane vectors as one eight-lane one, the first in the lower half.
[[gnu::always_inline]] inline Eight joined(Four low, Four high) {
    return Eight(_mm256_insertf128_ps(_mm256_castps128_ps256(__m128(low)), __m128(high), 1));
}

// morph4 eight lanes wide. Pair 0 takes the sines `sn` at the phases, which the caller has made.
// `steady`: no phase lies within an increment of the saw's edge, as the caller has found.
template <int Pair>
[[gnu::always_inline]] inline Eight morph8(Eight a, Eight sn, Eight d, Eight far, Eight blend, Eight pull, bool steady,
                                           EightInts& zero) {
    const Eight centred = a - kHalves8;
    if constexpr (Pair == 0) {
        const Eight triangle = kOnes8 - kFours8 * (Eight)((EightInts)centred & kMagnitude8);
        const Eight wave = sn + blend * (triangle - sn);
        return wave + pull * (sn - wave);
    }
    bool smooth = steady;
    Eight later = {};
    if constexpr (Pair == 2) {
        later = centred + (Eight)((EightInts)kOnes8 & (centred < 0.0f));
        smooth = smooth && none8((later < d) | (later > far));
    }
    smooth = __builtin_expect(smooth, 1);
    const Eight rise = (a + a) + kMinusOnes8;
    Eight saw = rise;
    if (!smooth) saw = saw - blep8(a, d);
    saw = (Eight)((EightInts)saw ^ kSign8);
    Eight wave;
    if constexpr (Pair == 1) {
        const Eight slope = (Eight)((EightInts)rise & kMagnitude8);
        const Eight triangle = kOnes8 - (slope + slope);
        wave = triangle + blend * (saw - triangle);
    } else {
        Eight square = (Eight)((EightInts)kOnes8 | (kSign8 & ~(a < kHalves8)));
        if (!smooth) square = square + blep8(a, d) - blep8(later, d);
        wave = saw + blend * (square - saw);
    }
    zero |= wave == 0.0f;
    return wave;
}

// makeAheadOf eight frames a group; `Sines` is settings.firstSines, and `Finish` what the finish
// does (0 nothing, 1 the gain alone, 2 the blend and the gain), which takes no sines: a loop of
// its own each. `Wide` is st.wide, so that a group takes no test of it.
template <int PairA, int PairB, bool Sines, int Finish, bool Wide>
[[gnu::always_inline]] inline bool makeAheadWideOf(AnalogState& st, const AnalogSettings& settings,
                                                   const OscillatorInput& in, const float* sine, Four now, int from) {
    constexpr int n = AnalogState::kAhead;
    static_assert(n % 8 == 0);
    const float P = in.increment, dB = st.incrementB;
    const Four increments = {P, dB, 0, 0};
    // The saws' edges for A and B side by side, where their pairs have a saw; the other lanes
    // (and the upper ones, whose phases and increments are 0) meet none.
    constexpr bool sawA = PairA > 0, sawB = PairB > 0;
    const Four near = {sawA ? P : 0.0f, sawB ? dB : 0.0f, 0, 0};
    const Four far = {sawA ? 1.0f - P : 1.0f, sawB ? 1.0f - dB : 1.0f, 1.0f, 1.0f};
    const Eight level = splat8(settings.levelB);
    const Eight dA8 = splat8(P), farA = kOnes8 - dA8, blendA = splat8(st.blend[0]), pullA = splat8(st.pull[0]);
    const Eight dB8 = splat8(dB), farB = kOnes8 - dB8, blendB = splat8(st.blend[1]), pullB = splat8(st.pull[1]);
    const Eight width = splat8(in.engine[3]), spread = splat8(st.spread);
    const AnalogFinish& finish = settings.finish;
    const Eight Q = splat8(finish.Q), weight = splat8(finish.weight), gain = splat8(finish.gain);
    // Group g's frames from the phases p (after each frame; `now` before the first), and the
    // lanes where a wave came out 0 (a mask, tested as it comes out of the compare). `Smooth`: no phase met a wrap or a saw's edge, which most groups meet, so
    // their waves take no test of it; else `edges` has bit 0 where A's saw may meet its edge, bit 1
    // where B's may.
    const auto group = [&]<bool Smooth>(int g, const Four (&p)[8], int edges) __attribute__((always_inline)) {
        EightInts zero = {};
        const Four q0 = __builtin_shufflevector(now, p[0], 0, 1, 4, 5);
        const Four q1 = __builtin_shufflevector(p[1], p[2], 0, 1, 4, 5);
        const Four q2 = __builtin_shufflevector(p[3], p[4], 0, 1, 4, 5);
        const Four q3 = __builtin_shufflevector(p[5], p[6], 0, 1, 4, 5);
        dsp::store4(st.at[std::size_t(8 * g)].data(), q0);
        dsp::store4(st.at[std::size_t(8 * g + 2)].data(), q1);
        dsp::store4(st.at[std::size_t(8 * g + 4)].data(), q2);
        dsp::store4(st.at[std::size_t(8 * g + 6)].data(), q3);
        // Frames 0, 1, 4, 5 and 2, 3, 6, 7, which the in-lane shuffles sort into A's and B's.
        const Eight first = joined(q0, q2), second = joined(q1, q3);
        const Eight phasesA = __builtin_shufflevector(first, second, 0, 2, 8, 10, 4, 6, 12, 14);
        Eight sn = {};
        if constexpr (Sines || PairA == 0 || Finish == 2) sn = sineOfUnit8(sine, phasesA);
        if constexpr (Sines) std::memcpy(st.sines.data() + 8 * g, &sn, sizeof sn);
        const Eight a = morph8<PairA>(phasesA, sn, dA8, farA, blendA, pullA, Smooth || (edges & 1) == 0, zero);
        Eight b = {};
        if constexpr (PairB >= 0) {
            const Eight phasesB = __builtin_shufflevector(first, second, 1, 3, 9, 11, 5, 7, 13, 15);
            Eight snB = {};
            if constexpr (PairB == 0) snB = sineOfUnit8(sine, phasesB);
            b = morph8<PairB>(phasesB, snB, dB8, farB, blendB, pullB, Smooth || (edges & 2) == 0, zero);
        }
        Eight mid = (a + level * b) * 0.42f;
        Eight side = {};
        if constexpr (Wide) side = width * (spread * (a - level * b));
        if (g == from / 8) {
            st.firstMid = mid[0];
            st.firstSide = side[0];
        }
        // The voice's steps after the oscillator, lane by lane.
        if constexpr (Finish == 2) {
            mid = Q * mid + weight * sn;
            side *= Q;
        }
        if constexpr (Finish > 0) {
            mid *= gain;
            side *= gain;
        }
        std::memcpy(st.mids.data() + 8 * g, &mid, sizeof mid);
        std::memcpy(st.sides.data() + 8 * g, &side, sizeof side);
        return _mm256_movemask_ps(__m256(zero));
    };
    for (int g = from / 8; g < n / 8; ++g) {
        // advanceSteps, with one test for its wraps and the saws' edges: where no phase wrapped,
        // each rose lane by lane (a step of an increment from 0 up lowers none), so the group's
        // first and last phases tell whether any lies near an edge. Most groups meet neither.
        Four p[8];
        p[0] = now + increments;
        for (int k = 1; k < 8; ++k) p[k] = p[k - 1] + increments;
        const FourInts wraps = p[7] >= 1.0f, edging = (now < near) | (p[6] > far);
        int zeros;
        if (__builtin_expect(none4(wraps | edging), 1)) {
            zeros = group.template operator()<true>(g, p, 0);
        } else {
            int edges = _mm_movemask_ps(__m128(edging));
            if (!none4(wraps)) {
                p[0] = advance2(now, increments);
                for (int k = 1; k < 8; ++k) p[k] = advance2(p[k - 1], increments);
                edges = 3;
            }
            zeros = group.template operator()<false>(g, p, edges);
        }
        if (__builtin_expect(zeros != 0, 0)) {
            st.next = n;
            return false;
        }
        now = p[7];
    }
    std::memcpy(st.at[n].data(), &now, 8);
    st.next = from;
    st.sinesMade = Sines;
    return true;
}

template <bool Sines, int Finish, bool Wide>
bool makeAheadWideWith(AnalogState& st, const AnalogSettings& settings, const OscillatorInput& in, const float* sine,
                       Four now, int from) {
    switch (pairsOf(st)) {
        case 0: return makeAheadWideOf<0, -1, Sines, Finish, Wide>(st, settings, in, sine, now, from);
        case 1: return makeAheadWideOf<0, 0, Sines, Finish, Wide>(st, settings, in, sine, now, from);
        case 2: return makeAheadWideOf<0, 1, Sines, Finish, Wide>(st, settings, in, sine, now, from);
        case 3: return makeAheadWideOf<0, 2, Sines, Finish, Wide>(st, settings, in, sine, now, from);
        case 4: return makeAheadWideOf<1, -1, Sines, Finish, Wide>(st, settings, in, sine, now, from);
        case 5: return makeAheadWideOf<1, 0, Sines, Finish, Wide>(st, settings, in, sine, now, from);
        case 6: return makeAheadWideOf<1, 1, Sines, Finish, Wide>(st, settings, in, sine, now, from);
        case 7: return makeAheadWideOf<1, 2, Sines, Finish, Wide>(st, settings, in, sine, now, from);
        case 8: return makeAheadWideOf<2, -1, Sines, Finish, Wide>(st, settings, in, sine, now, from);
        case 9: return makeAheadWideOf<2, 0, Sines, Finish, Wide>(st, settings, in, sine, now, from);
        case 10: return makeAheadWideOf<2, 1, Sines, Finish, Wide>(st, settings, in, sine, now, from);
        default: return makeAheadWideOf<2, 2, Sines, Finish, Wide>(st, settings, in, sine, now, from);
    }
}

template <bool Sines, int Finish>
bool makeAheadWideWith(AnalogState& st, const AnalogSettings& settings, const OscillatorInput& in, const float* sine,
                       Four now, int from) {
    return st.wide ? makeAheadWideWith<Sines, Finish, true>(st, settings, in, sine, now, from)
                   : makeAheadWideWith<Sines, Finish, false>(st, settings, in, sine, now, from);
}

bool makeAheadWide(AnalogState& st, const AnalogSettings& settings, const OscillatorInput& in, const float* sine,
                   Four now, int from) {
    if (settings.finish.on != 0)
        return settings.finish.Q < 1 ? makeAheadWideWith<false, 2>(st, settings, in, sine, now, from)
                                     : makeAheadWideWith<false, 1>(st, settings, in, sine, now, from);
    return settings.firstSines ? makeAheadWideWith<true, 0>(st, settings, in, sine, now, from)
                               : makeAheadWideWith<false, 0>(st, settings, in, sine, now, from);
}

// A stretch's waves from its phases and increments, eight frames to the lanes, each lane with its
// own increments: morph8 finds the edges itself. False where a wave of a frame (a bit of `frames`)
// comes out 0. The lanes of no frame hold values whose waves no frame reads.
template <int PairA, int PairB, bool Wide>
bool stretchWaves(AnalogState& st, const AnalogSettings& settings, const OscillatorInput& in, const float* sine,
                  std::uint32_t frames) {
    using osc::eight::load8;
    using osc::eight::store8;
    const Eight level = splat8(settings.levelB);
    const Eight blendA = splat8(st.blend[0]), pullA = splat8(st.pull[0]);
    const Eight blendB = splat8(st.blend[1]), pullB = splat8(st.pull[1]);
    const Eight width = splat8(in.engine[3]), spread = splat8(st.spread);
    std::uint32_t zeros = 0;
    for (std::size_t g = 0; g < std::size_t(AnalogState::kStretch) && (frames >> g) != 0; g += 8) {
        EightInts zero = {};
        // Frames 0, 1, 4, 5 and 2, 3, 6, 7 of the group, which the in-lane shuffles sort into A's and B's.
        const Eight first = joined(dsp::load4(st.stretchAt[g].data()), dsp::load4(st.stretchAt[g + 4].data()));
        const Eight second = joined(dsp::load4(st.stretchAt[g + 2].data()), dsp::load4(st.stretchAt[g + 6].data()));
        const Eight phasesA = __builtin_shufflevector(first, second, 0, 2, 8, 10, 4, 6, 12, 14);
        const Eight dA = load8(st.stretchIncrements.data() + g);
        Eight sn = {};
        if constexpr (PairA == 0) sn = sineOfUnit8(sine, phasesA);
        const Eight a = morph8<PairA>(phasesA, sn, dA, kOnes8 - dA, blendA, pullA, false, zero);
        Eight b = {};
        if constexpr (PairB >= 0) {
            const Eight phasesB = __builtin_shufflevector(first, second, 1, 3, 9, 11, 5, 7, 13, 15);
            const Eight dB = load8(st.stretchIncrementsB.data() + g);
            Eight snB = {};
            if constexpr (PairB == 0) snB = sineOfUnit8(sine, phasesB);
            b = morph8<PairB>(phasesB, snB, dB, kOnes8 - dB, blendB, pullB, false, zero);
        }
        const Eight mid = (a + level * b) * 0.42f;
        Eight side = {};
        if constexpr (Wide) side = width * (spread * (a - level * b));
        store8(st.stretchMids.data() + g, mid);
        store8(st.stretchSides.data() + g, side);
        zeros |= std::uint32_t(_mm256_movemask_ps(__m256(zero))) << g;
    }
    return (zeros & frames) == 0;
}

template <bool Wide>
bool stretchWavesWith(AnalogState& st, const AnalogSettings& settings, const OscillatorInput& in, const float* sine,
                      std::uint32_t frames) {
    switch (pairsOf(st)) {
        case 0: return stretchWaves<0, -1, Wide>(st, settings, in, sine, frames);
        case 1: return stretchWaves<0, 0, Wide>(st, settings, in, sine, frames);
        case 2: return stretchWaves<0, 1, Wide>(st, settings, in, sine, frames);
        case 3: return stretchWaves<0, 2, Wide>(st, settings, in, sine, frames);
        case 4: return stretchWaves<1, -1, Wide>(st, settings, in, sine, frames);
        case 5: return stretchWaves<1, 0, Wide>(st, settings, in, sine, frames);
        case 6: return stretchWaves<1, 1, Wide>(st, settings, in, sine, frames);
        case 7: return stretchWaves<1, 2, Wide>(st, settings, in, sine, frames);
        case 8: return stretchWaves<2, -1, Wide>(st, settings, in, sine, frames);
        case 9: return stretchWaves<2, 0, Wide>(st, settings, in, sine, frames);
        case 10: return stretchWaves<2, 1, Wide>(st, settings, in, sine, frames);
        default: return stretchWaves<2, 2, Wide>(st, settings, in, sine, frames);
    }
}

// x < 0.45 ? x : 0.45 (std::min's), lane by lane.
[[gnu::always_inline]] inline Eight atMost45(Eight x) {
    const Eight most = splat8(0.45f);
    return select8(most < x, most, x);
}

// The stretch after frame 0, which keepIncrement and keptFrame just made (`phases` after it), from
// the pitch's smoothing the settings hand over: each frame's factor by the voice frame's step, its
// frequency and increment by frequencyInputs' (eight lanes at a time: the double division is the
// same rounding lane by lane), B's by keepIncrement's, the phases by osc::advance. It ends before
// a frame whose increment holds (which takes the held frames' path) or leaves 0..0.08, where
// keepIncrement would make the pulls again: within it every frame keeps what frame 0 kept. None
// where the smoothing does not give frame 0's increment (a glide, a frequency another way moved)
// or a wave comes out 0.
[[gnu::noinline]] void makeStretch(AnalogState& st, const AnalogSettings& settings, const OscillatorInput& in,
                                   const float* sine, const float* phases) {
    using osc::eight::load8;
    using osc::eight::store8;
    constexpr int n = AnalogState::kStretch;
    const std::int32_t handedOut = st.stretchNext - 1;  // by the last stretch; -1: none made since
    const bool missed = st.stretchEnd > 1 && handedOut == 0;
    st.stretchEnd = st.stretchNext = 0;
    if (handedOut > 0) st.stretchBackoff = 0;
    const auto miss = [&st] {
        st.stretchBackoff = std::min(2 * st.stretchBackoff + 1, 63);
        st.stretchWait = st.stretchBackoff;
    };
    if (missed) return miss();
    const PitchSteps& pitch = settings.pitch;
    const float aim = *pitch.aim;
    // A glide moves the frequency too; a factor at its aim moves no increment.
    if (*pitch.glide > 0 || std::bit_cast<std::uint32_t>(*pitch.factor) == std::bit_cast<std::uint32_t>(aim)) return;
    const float base = *pitch.ratio * *pitch.frequency;
    const float P = in.increment;
    const auto steady = [](float d) { return d >= 0.0f && d < 0.08f; };
    if (!steady(P) || !steady(st.incrementB)) return;
    Four at = {phases[0], phases[1], 0, 0};
    if (!all4((at >= 0.0f) & (at < 1.0f))) return;
    // The factors, frame 0's first, and the increments from them.
    alignas(32) std::array<float, n + 1> increments;  // each frame's at the next: [0] stands for none
    increments[0] = 0;
    alignas(32) std::array<std::array<float, 2>, n> steps;
    {
        alignas(32) std::array<float, n> factors;
        float factor = *pitch.factor;
        factors[0] = factor;
        for (std::size_t j = 1; j < std::size_t(n); ++j) {
            factor += (aim - factor) / 16.0f;
            factors[j] = factor;
        }
        const __m256d rate = _mm256_set1_pd(in.rate);
        const Eight inf = splat8(std::numeric_limits<float>::infinity());
        for (std::size_t g = 0; g < std::size_t(n); g += 8) {
            const Eight f = splat8(base) * load8(factors.data() + g);
            const __m128 f0 = _mm256_castps256_ps128(__m256(f)), f1 = _mm256_extractf128_ps(__m256(f), 1);
            const __m128 q0 = _mm256_cvtpd_ps(_mm256_div_pd(_mm256_cvtps_pd(f0), rate));
            const __m128 q1 = _mm256_cvtpd_ps(_mm256_div_pd(_mm256_cvtps_pd(f1), rate));
            const Eight quotient = joined(Four(q0), Four(q1));
            const EightInts sounding = (f > 0.0f) & (f < inf);
            const Eight p = (Eight)((EightInts)atMost45(quotient) & sounding);
            const Eight pB = atMost45(splat8(st.detune) * p * splat8(st.reachB));
            store8(increments.data() + 1 + g, p);
            store8(st.stretchIncrements.data() + g, p);
            store8(st.stretchIncrementsB.data() + g, pB);
            // Each frame's A and B increments side by side, for the phases' steps.
            const __m256 low = _mm256_unpacklo_ps(__m256(p), __m256(pB)), high = _mm256_unpackhi_ps(__m256(p), __m256(pB));
            _mm_store_ps(steps[g].data(), _mm256_castps256_ps128(low));
            _mm_store_ps(steps[g + 2].data(), _mm256_castps256_ps128(high));
            _mm_store_ps(steps[g + 4].data(), _mm256_extractf128_ps(low, 1));
            _mm_store_ps(steps[g + 6].data(), _mm256_extractf128_ps(high, 1));
        }
    }
    if (std::bit_cast<std::uint32_t>(st.stretchIncrements[0]) != std::bit_cast<std::uint32_t>(P)) return miss();
    // Frames 1 on that hold the increment or leave 0..0.08.
    std::uint32_t ends = 1u << n;
    for (std::size_t g = 0; g < std::size_t(n); g += 8) {
        const Eight p = load8(st.stretchIncrements.data() + g), pB = load8(st.stretchIncrementsB.data() + g);
        const EightInts held = (EightInts)p == (EightInts)load8(increments.data() + g);
        const EightInts inside = (p >= 0.0f) & (p < 0.08f) & (pB >= 0.0f) & (pB < 0.08f);
        ends |= std::uint32_t(_mm256_movemask_ps(__m256(held | ~inside))) << g;
    }
    const int end = std::countr_zero(ends & ~1u);
    // A short stretch costs more than the frames it makes save.
    if (end < 7) return miss();
    // The phases before each frame (frame 0's lane holds frame 1's, the lanes after the last the
    // phases after it), A's and B's side by side, as the waves read them.
    std::memcpy(st.stretchAt[0].data(), &at, 8);
    for (int j = 1; j < end; ++j) {
        const auto k = std::size_t(j);
        std::memcpy(st.stretchAt[k].data(), &at, 8);
        at = advance2(at, Four(_mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(steps[k].data())))));
    }
    for (int j = end; j <= n; ++j) std::memcpy(st.stretchAt[std::size_t(j)].data(), &at, 8);
    const std::uint32_t lanes = ((1u << end) - 1) & ~1u;
    const bool made = st.wide ? stretchWavesWith<true>(st, settings, in, sine, lanes)
                              : stretchWavesWith<false>(st, settings, in, sine, lanes);
    if (!made) return;
    st.stretchNext = 1;
    st.stretchEnd = end;
}

TARVEL_TARGET_END

// The frames from `from` to kAhead from the kept values and the phases now, made for the calls to
// hand out; false (none made) where a phase is outside 0..1 or a wave is 0, which take keptFrame's
// steps. A keeps its wave or is on the sine's pair; so is B where B sounds.
template <bool Wide>
bool makeAhead(AnalogState& st, const AnalogSettings& settings, const OscillatorInput& in, const float* sine,
               const float* phases, int from) {
    const Four now = {phases[0], phases[1], 0, 0};
    if (__builtin_expect(!all4((now >= 0.0f) & (now < 1.0f)), 0)) return false;
    if constexpr (Wide) return makeAheadWide(st, settings, in, sine, now, from);
    switch (pairsOf(st)) {
        case 0: return makeAheadOf<0, -1>(st, settings, in, sine, now, from);
        case 1: return makeAheadOf<0, 0>(st, settings, in, sine, now, from);
        case 2: return makeAheadOf<0, 1>(st, settings, in, sine, now, from);
        case 3: return makeAheadOf<0, 2>(st, settings, in, sine, now, from);
        case 4: return makeAheadOf<1, -1>(st, settings, in, sine, now, from);
        case 5: return makeAheadOf<1, 0>(st, settings, in, sine, now, from);
        case 6: return makeAheadOf<1, 1>(st, settings, in, sine, now, from);
        case 7: return makeAheadOf<1, 2>(st, settings, in, sine, now, from);
        case 8: return makeAheadOf<2, -1>(st, settings, in, sine, now, from);
        case 9: return makeAheadOf<2, 0>(st, settings, in, sine, now, from);
        case 10: return makeAheadOf<2, 1>(st, settings, in, sine, now, from);
        default: return makeAheadOf<2, 2>(st, settings, in, sine, now, from);
    }
}

// keptFrame where A and B both blend the triangle into the saw and keep their waves: the two
// morphs in lanes. False (nothing written) where a wave is 0 or not finite, for keptFrame to
// take to the sine.
[[gnu::always_inline]] inline bool lanesFrame(const AnalogState& st, const AnalogSettings& settings,
                                              const OscillatorInput& in, float* phases, float& side, float& mid) {
    const float lB = settings.levelB;
    // A's and B's phases twice over, read as one double.
    double both;
    std::memcpy(&both, phases, sizeof both);
    const Four a = (Four)_mm_castpd_ps(_mm_set1_pd(both));
    const Four d = dsp::load4(st.increments.data()), blend = dsp::load4(st.blends.data());
    // morph4's steps: -x is the flip of its sign, 2a - 1 is (a + a) + -1.
    const Four rise = (a + a) + kMinusOnes;
    const Four triangle = triangleOf(rise);
    const Four saw = (Four)((FourInts)(rise - blep4(a, d)) ^ kSign);
    const Four wave = triangle + blend * (saw - triangle);
    if (__builtin_expect(!all4(finiteNonZero4(wave)), 0)) return false;
    const float wA = wave[0], wB = wave[1];
    mid = (wA + lB * wB) * 0.42f;
    side = st.wide ? in.engine[3] * (st.spread * (wA - lB * wB)) : 0.0f;
    // osc::advance of both: below 1 the sums stand as they are.
    const Four next = a + d;
    if (__builtin_expect(none4(next >= 1.0f), 1)) {
        std::memcpy(phases, &next, 8);
    } else {
        phases[0] = osc::advance(a[0], d[0]);
        phases[1] = osc::advance(a[1], d[1]);
    }
    return true;
}

// analogMorph at phase a with what its shape and increment made kept.
[[gnu::always_inline]] inline float keptMorph(const AnalogState& st, int k, const float* sine, float a, float d) {
    const int i = st.pair[k];
    float low, high, sn = 0;
    if (i == 0) {
        sn = osc::sineOfPhase(sine, a);
        low = sn;
        high = 1.0f - 4.0f * std::fabs(a - 0.5f);
    } else if (i == 1) {
        // The triangle from the saw's 2a - 1, as triangleOf makes it.
        const float rise = 2.0f * a - 1.0f;
        low = 1.0f - 2.0f * std::fabs(rise);
        high = -(rise - edgeBlep(a, d));
    } else {
        low = -(2.0f * a - 1.0f - edgeBlep(a, d));
        high = (a < 0.5f ? 1.0f : -1.0f) + edgeBlep(a, d) - edgeBlep(osc::wrap(a - 0.5f), d);
    }
    const float wave = low + st.blend[k] * (high - low);
    if (st.keeps[k] && osc::finiteNonZero(wave)) return wave;
    if (i != 0) sn = osc::sineOfPhase(sine, a);
    return wave + st.pull[k] * (sn - wave);
}

// DUAL's frame from the kept values.
[[gnu::always_inline]] inline float keptFrame(const AnalogState& st, const AnalogSettings& settings,
                                              const OscillatorInput& in, const float* sine, float* phases,
                                              float& side) {
    float mid;
    if (st.lanes && lanesFrame(st, settings, in, phases, side, mid)) return mid;
    const float P = in.increment, dB = st.incrementB, lB = settings.levelB;
    const float phaseA = phases[0], phaseB = phases[1];
    const float a = keptMorph(st, 0, sine, phaseA, P);
    const float b = st.withB ? keptMorph(st, 1, sine, phaseB, dB) : 0.0f;
    const float m = (a + lB * b) * 0.42f;
    float width = 0;
    if (st.wide) {
        float spread = st.spread * (a - lB * b);
        if (st.ahead) spread += st.spreadAhead * (keptMorph(st, 0, sine, osc::wrap(phaseA + 0.17f), P) - a);
        width = in.engine[3] * spread;
    }
    phases[0] = osc::advance(phaseA, P);
    phases[1] = osc::advance(phaseB, dB);
    side = width;
    return m;
}

// Inputs and phases where DUAL's plain frame meets no NaN and no infinity, so that its bits are
// the kept frame's whatever order a compiler gives the NaNs' operands: E1..E4 and B's level in
// 0..1, B's shape in -1..1, the increment in 0..0.5 and the phases in 0..1 (1 out).
[[gnu::always_inline]] inline bool plainInRange(const AnalogSettings& settings, const OscillatorInput& in,
                                                const float* phases) {
    const Four engine = dsp::load4(in.engine.data());
    const Four rest = {settings.levelB, settings.shapeB, in.increment, 0};
    const Four at = {phases[0], phases[1], 0, 0};
    const FourInts inside = (engine >= 0.0f) & (engine <= 1.0f) & (rest >= Four{0, -1, 0, 0}) &
                            (rest <= Four{1, 1, 0.5f, 1}) & (at >= 0.0f) & (at < 1.0f);
    return all4(inside);
}

// DUAL's frame whose E1..E4, B's level or shape moved again on the frame after they moved (an
// envelope or an LFO on them at every frame), out of line: it keeps nothing, as what a keep makes
// would stand for this one frame, which the plain frame makes for less. Their bits are kept with a
// NaN increment, which no held test matches but a NaN's, so a frame after the moves keeps afresh;
// no frame made ahead stands.
[[gnu::noinline]] float movingFrame(AnalogState& st, const AnalogSettings& settings, const OscillatorInput& in,
                                    const float* sine, float* phases, float& side) {
    st.engine = in.engine;
    st.levelB = settings.levelB;
    st.shapeB = settings.shapeB;
    st.increment = std::numeric_limits<float>::quiet_NaN();
    st.next = AnalogState::kAhead;
    return renderAnalog(settings, in, sine, phases, side);
}

// A frame whose E1..E4, B's level or shape moved (or with none made yet), out of line: the frame
// whose increment alone moved keeps fewer registers without it.
[[gnu::noinline]] float keepAllFrame(AnalogState& st, const AnalogSettings& settings, const OscillatorInput& in,
                                     const float* sine, float* phases, float& side) {
    keep(st, settings, in);
    return keptFrame(st, settings, in, sine, phases, side);
}

// A frame whose inputs moved but for E1..E4, B's level and shape, which held to the bit, out of
// line: the held ones' frame calls nothing, so it saves no registers. Most often (a glide, a
// vibrato) they held after a keep (a fresh state's NaN increment says there was none), and keep
// what they made.
[[gnu::noinline]] float incrementFrame(AnalogState& st, const AnalogSettings& settings, const OscillatorInput& in,
                                       const float* sine, float* phases, float& side) {
    if (__builtin_expect(!std::isnan(st.increment), 1)) {
        keepIncrement(st, in);
        const float mid = keptFrame(st, settings, in, sine, phases, side);
        // A smoothing that moves the increment for the frames after makes them ahead, for the
        // caller to take in line.
        if (settings.pitch.factor != nullptr && st.inRuns && wideAnalogLanes()) {
            if (st.stretchWait > 0) --st.stretchWait;
            else makeStretch(st, settings, in, sine, phases);
        }
        return mid;
    }
    return keepAllFrame(st, settings, in, sine, phases, side);
}

// A frame whose E1..E4, B's level or shape moved, out of line. A keep of them leaves no frame held
// (heldFor 0) and `from` at kMoved, which a moving frame keeps.
[[gnu::noinline]] float movedFrame(AnalogState& st, const AnalogSettings& settings, const OscillatorInput& in,
                                   const float* sine, float* phases, float& side) {
    if (st.heldFor == 0 && st.from == AnalogState::kMoved && plainInRange(settings, in, phases))
        return movingFrame(st, settings, in, sine, phases, side);
    return keepAllFrame(st, settings, in, sine, phases, side);
}

// A frame whose inputs moved, out of line.
[[gnu::noinline]] float keepFrame(AnalogState& st, const AnalogSettings& settings, const OscillatorInput& in,
                                  const float* sine, float* phases, float& side) {
    if (analogRestMoved(st, settings, in) == 0) return incrementFrame(st, settings, in, sine, phases, side);
    return movedFrame(st, settings, in, sine, phases, side);
}

// A DUAL frame whose inputs hold to the bit but was not made ahead, out of line. Width 8 or 4 makes
// the frames ahead that many lanes wide, 0 the processor's widest.
template <int Width>
[[gnu::noinline]] float heldFrame(AnalogState& st, const AnalogSettings& settings, const OscillatorInput& in,
                                  const float* sine, float* phases, float& side) {
    if (std::isnan(in.increment)) return keepFrame(st, settings, in, sine, phases, side);
    // Inputs that held through every frame made since they moved are likely to hold on: twice as
    // many as last are made then, ending the arrays as every batch does.
    constexpr int n = AnalogState::kAhead;
    const int from = st.next == n && st.from < n ? std::max(2 * st.from - n, 0) : n - AnalogState::kFirstAhead;
    const bool made = Width == 8 || (Width == 0 && wideAnalogLanes())
                          ? st.inRuns && makeAhead<true>(st, settings, in, sine, phases, from)
                          : st.inRuns && makeAhead<false>(st, settings, in, sine, phases, from);
    if (made) {
        st.finish = settings.finish;
        st.from = from;
        const auto k = std::size_t(from);
        std::memcpy(phases, &st.at[k + 1], 8);
        side = st.firstSide;
        st.next = from + 1;
        return st.firstMid;
    }
    // A frame not of the batch: the frames left stand for phases this one moves on from.
    st.next = AnalogState::kAhead;
    return keptFrame(st, settings, in, sine, phases, side);
}

// A frame of another mode, out of line: frames made for DUAL stand for none of its frames.
[[gnu::noinline]] float otherFrame(AnalogState& st, const AnalogSettings& settings, const OscillatorInput& in,
                                   const float* sine, float* phases, float& side) {
    st.next = AnalogState::kAhead;
    return syncFrame(settings, in, sine, phases, side);
}

}  // namespace

namespace {

// `held`: the settings and inputs are the bits of the state's last frame. Every DUAL frame keeps
// them but for the increment, which a frame whose E1..E4, B's level or shape moved keeps as a NaN:
// its bits alone tell then.
template <int Width, bool Held = false>
[[gnu::always_inline]] inline float unmadeFrame(AnalogState& st, const AnalogSettings& settings,
                                                const OscillatorInput& in, const float* sine, float* phases,
                                                float& side) {
    if (settings.mode != AnalogMode::DUAL) return otherFrame(st, settings, in, sine, phases, side);
    const bool incrementHeld = std::bit_cast<std::uint32_t>(in.increment) == std::bit_cast<std::uint32_t>(st.increment);
    if constexpr (Held) {
        if (!incrementHeld) return keepFrame(st, settings, in, sine, phases, side);
    } else {
        // The test of E1..E4, B's level and shape is made once for a frame whose increment moved.
        const std::uint64_t rest = analogRestMoved(st, settings, in);
        if (rest != 0 || !incrementHeld)
            return rest == 0 ? incrementFrame(st, settings, in, sine, phases, side)
                             : movedFrame(st, settings, in, sine, phases, side);
    }
    // Frames are made ahead from the second frame the inputs held: a first batch this short costs
    // little where they move soon after, and a frame that held once is likely to hold on. No frame
    // made ahead is left here: the keep that set the count to 0, or the runs off, dropped them.
    if ((!st.inRuns || st.heldFor < 1) && !std::isnan(in.increment)) {
        ++st.heldFor;
        return keptFrame(st, settings, in, sine, phases, side);
    }
    return heldFrame<Width>(st, settings, in, sine, phases, side);
}

}  // namespace

bool wideAnalogLanes() {
    return dsp::kAvx2;
}

float renderAnalogUnmade(AnalogState& st, const AnalogSettings& settings, const OscillatorInput& in,
                         const float* sine, float* phases, float& side) {
    return unmadeFrame<0>(st, settings, in, sine, phases, side);
}

float renderAnalogHeld(AnalogState& st, const AnalogSettings& settings, const OscillatorInput& in,
                       const float* sine, float* phases, float& side) {
    return unmadeFrame<0, true>(st, settings, in, sine, phases, side);
}

float renderAnalogUnmade(AnalogState& st, const AnalogSettings& settings, const OscillatorInput& in,
                         const float* sine, float* phases, float& side, bool wide) {
    return wide ? unmadeFrame<8>(st, settings, in, sine, phases, side)
                : unmadeFrame<4>(st, settings, in, sine, phases, side);
}

float renderAnalog(const AnalogSettings& settings, const OscillatorInput& in, const float* sine, float* phases,
                   float& side) {
    if (settings.mode != AnalogMode::DUAL) return syncFrame(settings, in, sine, phases, side);
    return analogFrame<true>(settings, in, sine, phases, side);
}

}  // namespace kelvo
