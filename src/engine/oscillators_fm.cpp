// FM oscillator.
#include "engine/oscillators_fm.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <limits>

#include <immintrin.h>

#include "engine/drum_lanes.h"
#include "engine/dsp.h"
#include "engine/oscillator_lanes.h"
#include "engine/target_region.h"
#include "engine/wide_sine.h"

namespace kelvo {

namespace {

// The engine's sine table (as the engine state fills it) and its steps table[i + 1] - table[i],
// made once at load. A frame handed that table (the same bits: engineTable tells) reads each
// step made, one read folded into the product in place of two reads and a difference.
struct EngineSine {
    std::array<float, 2049> table;
    std::array<float, 2048> steps;
};
const EngineSine kEngineSine = [] {
    EngineSine e{};
    for (int i = 0; i < 2048; ++i) e.table[std::size_t(i)] = float(std::sin(2.0 * M_PI * i / 2048.0));
    e.table[2048] = std::sin(float(2.0 * M_PI));
    for (std::size_t i = 0; i < e.steps.size(); ++i) e.steps[i] = e.table[i + 1] - e.table[i];
    return e;
}();

// A table's read at whole number i and fraction f, its step taken from the table or (`Stepped`)
// from the engine's steps: the same difference of the same two entries, so the same bits.
template <bool Stepped>
struct SineTable {
    const float* table;
    float at(std::int64_t i, float f) const {
        if constexpr (Stepped) return table[i] + f * kEngineSine.steps[std::size_t(i)];
        else return table[i] + f * (table[i + 1] - table[i]);
    }
};

// osc::sineOfScaled with its masked index a whole word wide: the same index (x is within 0..2048,
// or NaN, which either conversion takes to the word whose low bits are 0), read as it is and one
// on, with no copy of it cut to 32 bits, a register the frame would have to save and restore.
template <bool Stepped>
inline float scaledSine(SineTable<Stepped> table, float x) {
    const auto i = std::int64_t(x) & 2047;
    const float f = x - float(i);
    return table.at(i, f);
}
// osc::sineOfScaledBelow with that read.
template <bool Stepped>
inline float belowSine(SineTable<Stepped> table, float x) {
    const auto i = std::int64_t(x);
    const float f = x - float(i);
    return table.at(i, f);
}
// osc::sineOfPhase with scaledSine's read.
template <bool Stepped>
inline float phaseSine(SineTable<Stepped> table, float phase) {
    return scaledSine(table, osc::wrap(phase) * 2048.0f);
}
// osc::sineOfUnits with scaledSine's read where the units lie below 0.
template <bool Stepped, typename Plain>
inline float unitsSine(SineTable<Stepped> table, float scaled, Plain plain) {
    if (scaled >= 0x1p-40f && scaled < 2048.0f) return belowSine(table, scaled);
    if (scaled >= 2048.0f && scaled < 4096.0f) return belowSine(table, scaled - 2048.0f);  // exact
    if (scaled >= -2048.0f && scaled < -0x1p-40f) return scaledSine(table, scaled + 2048.0f);
    return plain();
}
// osc::sineOfModulated with those reads. The depth is asked for only where the units do not
// hold: so a frame keeps no register for it (nor stores it aside) over its reads.
template <bool Stepped, typename Depth>
inline float modulatedSine(SineTable<Stepped> table, float base, Depth depth, float depth2048, float y) {
    return unitsSine(table, 2048.0f * base + depth2048 * y, [&] { return phaseSine(table, base + depth() * y); });
}

// A fed-back modulator step with the phase taken in table units, so the chain from the last
// output to the next one loses the halving, the +0 and the scaling by the table size. For a
// feedback within 2^-20..2^20, 1024 x feedback x sum is 2048 x feedback x (sum / 2) to the bit
// while the sum is 2^-105 or more; a smaller sum moves a phase of 2^-51 or more by less than half
// its last bit either way. So where 2048 x base + that product is 2^-40 or more from 0, it is
// 2048 x the phase to the bit. `feedback1024` is 1024 x feedback, made with it; the feedback
// itself is asked for only outside the units, as the depth is.
template <bool Stepped, typename Feedback>
inline float fedStep(SineTable<Stepped> sine, float base, Feedback feedback, float feedback1024, float sum) {
    const float scaled = 2048.0f * base + feedback1024 * sum;
    return unitsSine(sine, scaled, [&] { return phaseSine(sine, base + feedback() * (0.5f * sum)); });
}

// osc::advance with its wrap taken apart: where the sum is below 1 (or NaN) it is the result, as
// there; else the wrap and its test of exactly 1. So written, the rare wrap keeps no register of
// the frame's.
inline float advanced(float phase, float increment) {
    phase += increment;
    if (phase >= 1.0f) [[unlikely]] {
        phase -= std::floor(phase);
        if (phase >= 1.0f) phase = 0.0f;
    }
    return phase;
}

// Whether E1..E4, b and Q hold their bits. E1..E4 lie side by side and arrive as one store, so
// one compare reads them; b and Q are read one at a time, as they were stored: a wide read across
// the frame's lone store of Q would wait for it to land instead of taking it on.
inline bool heldKnobs(const FmState& state, const OscillatorInput& in) {
    static_assert(offsetof(OscillatorInput, engine) == 0);
    dsp::Four knobs;
    std::memcpy(&knobs, &in, sizeof knobs);
    const dsp::FourInts held = (dsp::FourInts)knobs == (dsp::FourInts)dsp::load4(state.madeFor.data());
    // The three tests' differences gathered into one word, so one branch takes them.
    const auto bits = [](float x) { return std::bit_cast<std::uint32_t>(x); };
    return ((std::uint32_t(_mm_movemask_ps(__m128(held))) ^ 0xfu) | (bits(in.brightness) ^ bits(state.madeFor[5])) |
            (bits(in.velocityBrightness) ^ bits(state.madeFor[6]))) == 0;
}

// heldKnobs in the three-operand encoding: b and Q, still read one at a time, go into the lanes
// of madeFor's second half they were made for, beside the P and frequency already there, so one
// test of the two halves' differences takes all six, in fewer steps than the mask's.
[[gnu::always_inline, gnu::target("avx2,prefer-vector-width=128")]] inline bool heldKnobsEncoded(
    const FmState& state, const OscillatorInput& in) {
    static_assert(offsetof(OscillatorInput, engine) == 0);
    const auto bits = [](float x) { return int(std::bit_cast<std::uint32_t>(x)); };
    const __m128i made = _mm_load_si128(reinterpret_cast<const __m128i*>(state.madeFor.data() + 4));
    const __m128i late = _mm_insert_epi32(_mm_insert_epi32(made, bits(in.brightness), 1), bits(in.velocityBrightness), 2);
    const __m128i knobs = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&in)),
                                        _mm_load_si128(reinterpret_cast<const __m128i*>(state.madeFor.data())));
    const __m128i moved = _mm_or_si128(knobs, _mm_xor_si128(late, made));
    return _mm_testz_si128(moved, moved) != 0;
}

// The calls makeKnobs chooses among for the frames not handed out. The encoded ones take the
// three-operand encoding (no fused multiply-adds: the target adds none), so the same bits with
// fewer register copies and the filter's reads folded into its products, in 128-bit vectors.
[[gnu::noinline]] float fedPlain(FmState& state, const OscillatorInput& in, const float* sine, float* phases,
                                 float& side);
[[gnu::noinline, gnu::target("avx2,prefer-vector-width=128")]] float fedEncoded(FmState& state,
                                                                                const OscillatorInput& in,
                                                                                const float* sine, float* phases,
                                                                                float& side);
[[gnu::noinline]] float unfedPlain(FmState& state, const OscillatorInput& in, const float* sine, float* phases,
                                   float& side);
[[gnu::noinline, gnu::target("avx2,prefer-vector-width=128")]] float unfedEncoded(FmState& state,
                                                                                  const OscillatorInput& in,
                                                                                  const float* sine, float* phases,
                                                                                  float& side);
[[gnu::noinline, gnu::target("avx2,prefer-vector-width=128")]] float fedHeldEncoded(FmState& state,
                                                                                    const OscillatorInput& in,
                                                                                    const float* sine,
                                                                                    float* phases, float& side);

// The feedback and what follows it, for E4, Q and b, and the call for the frames not handed out.
void makeFeedback(FmState& state, float e4, float Q, float b) {
    state.feedback = 0.5f * 0.32f * e4 * std::min(Q, 1.0f) * b;
    state.fedInUnits = std::fabs(state.feedback) >= 0x1p-20f && std::fabs(state.feedback) <= 0x1p20f;
    state.unfed = !(state.feedback != 0);
    state.unmade = state.fedInUnits ? (dsp::kAvx2 ? fedEncoded : fedPlain) : (dsp::kAvx2 ? unfedEncoded : unfedPlain);
    state.feedback1024 = 1024.0f * state.feedback;
}

// The values made for moved knobs, b or Q. A moved ratio has the index limit made again; the
// feedback is made again only where E4, Q or b moved, by their bits (the same bits make the same
// feedback).
void makeKnobs(FmState& state, const OscillatorInput& in) {
    const float e2 = in.engine[1], e3 = in.engine[2], e4 = in.engine[3];
    const float Q = in.velocityBrightness, b = in.brightness;
    const float ratio = 4.0f * e2 + 1.0f;
    if (!osc::same(ratio, state.ratio)) state.limitP = std::numeric_limits<float>::quiet_NaN();
    state.ratio = ratio;
    if (!(dsp::sameBits(e4, state.madeFor[3]) && dsp::sameBits(Q, state.madeFor[6]) &&
          dsp::sameBits(b, state.madeFor[5])))
        makeFeedback(state, e4, Q, b);
    state.sawLevel = 0.22f * e3;
    state.index = fmIndex(in);
    state.depthIndex = 0.24f * state.index;
    state.depth2048 = 2048.0f * state.depthIndex;
    state.limitFalls = ratio > 0 && ratio <= std::numeric_limits<float>::max();
    state.belowP = state.limitFalls && ratio <= state.boxRatio && state.index < state.boxLimit ? state.boxP : 0;
    std::memcpy(state.madeFor.data(), &in, 7 * sizeof(float));
}

}  // namespace

FmState::FmState() {
    OscillatorInput unmade;
    std::copy_n(madeFor.begin(), 4, unmade.engine.begin());
    unmade.brightness = madeFor[5];
    unmade.velocityBrightness = madeFor[6];
    // madeFor's E4, Q and b are the ones read: the feedback is made here.
    makeFeedback(*this, unmade.engine[3], unmade.velocityBrightness, unmade.brightness);
    makeKnobs(*this, unmade);
}

float fmIndex(const OscillatorInput& in) {
    float index = in.brightness * (1.7f * in.engine[0] + 0.08f) * (0.65f * in.engine[2] + 0.35f);
    if (in.velocityBrightness < 1) index *= in.velocityBrightness;
    return index;
}

namespace {

// The index limit at an increment above 0.
inline float limitAt(float P, float ratio) { return std::max((0.42f / P - 1.0f) / ratio - 1.0f, 0.0f) / 1.51f; }

// The depth where P lies outside 0..belowP: the limit made again where P moved, and belowP moved
// up to P where the limit stands above the index there. Each step of the limit rounds a quotient
// or difference that falls as P rises (or holds), and as the ratio rises where the limit is above
// 0, so a smaller P or ratio has a limit no lower. So belowP goes on to 1/16 above P where the
// limit there stands above the index too: a rising pitch then finds it again only every 1/16, not
// at every frame. The box the limit was found for reaches 1/16 above the ratio where the limit
// there stands above the index as well: a ratio moving within it makes no limit.
[[gnu::noinline]] float limitedDepth(FmState& state, float P, float ratio) {
    if (!osc::same(P, state.limitP)) {
        state.limitP = P;
        state.limit = P > 0 ? limitAt(P, ratio) : std::numeric_limits<float>::max();
    }
    if (state.limitFalls && P > 0 && state.index < state.limit && P > state.belowP) {
        constexpr float kMax = std::numeric_limits<float>::max();
        const float above = P + 0.0625f * P, ratioAbove = ratio + 0.0625f * ratio;
        float boxP = P, boxRatio = ratio, boxLimit = state.limit;
        if (above <= kMax) {
            const float wide = ratioAbove <= kMax ? limitAt(above, ratioAbove) : 0.0f;
            const float tall = state.index < wide ? wide : limitAt(above, ratio);
            if (state.index < tall) {
                boxP = above;
                boxRatio = state.index < wide ? ratioAbove : ratio;
                boxLimit = tall;
            }
        }
        state.belowP = boxP;
        state.boxP = boxP;
        state.boxRatio = boxRatio;
        state.boxLimit = boxLimit;
    }
    return 0.24f * std::min(state.limit, state.index);
}

// Whether P lies within 0..belowP, where the index limit stands above the index, and not at 0.
// belowP is +0 or above and not NaN, so as words the test is one unsigned compare: a P of +0 goes
// to the top of the range, a negative P or a NaN lies above belowP.
inline bool belowLimit(const FmState& state, float P) {
    return std::bit_cast<std::uint32_t>(P) - 1u < std::bit_cast<std::uint32_t>(state.belowP);
}

// The outputs of the frames made ahead and handed out into y1..y4 and the line's end moved on past
// their samples, and the rest dropped: whether any were left. Made ahead, a frame hands out one at
// once, so `next` is 1 or more.
inline bool fmSettle(FmState& state) {
    const auto taken = std::uint32_t(state.next);
    if (taken > std::uint32_t(FmState::kAhead)) return false;
    const std::array<float, 4> ys = fmOutputs(state);
    state.y1 = ys[0];
    state.y2 = ys[1];
    state.y3 = ys[2];
    state.y4 = ys[3];
    state.end += std::int64_t(kFmOversampling * taken);
    state.next = FmState::kNone;
    return taken < std::uint32_t(FmState::kAhead);
}

// The filter's four running sums after its first group: the group's products as they are, not
// added to +0. The two differ only at a product of -0, and a sum then only where every later
// product in its lane is -0 too. Each lane has taps above 0, and a carrier sample is never -0 nor
// so near 0 that a product with a tap rounds to 0 (a sine table's reads give +0 at its zero, and
// the line starts at +0): so no lane is -0 throughout, and the sums keep their bits.
inline dsp::Four firstSums(const float* run) { return dsp::load4(kFmOldestFirst.data()) * dsp::load4(run); }

// A frame with the values made for its inputs. `Below`: belowLimit holds, so P is above 0 and
// finite, and so (a belowP above 0 found it) the ratio and the modulator's increment: the first
// step's offsets, 0 x those, are then +0. Taken as -0, which adds nothing to any phase and so costs
// no add: the two differ only for a phase of -0, where +0 made it +0, and every read then takes a
// -0 as +0 (in table units a signed 0 lies within 2^-40 of 0, and goes to the wrap, which makes it
// +0; a sum with another signed 0 is a signed 0 either way, one with anything else that thing).
// `Stepped`: `sine` is the engine's table, whose steps are made. `Wide`: in the three-operand
// encoding, where the filter's first groups take the wide registers.
template <bool Below, bool Stepped = false, bool Wide = false>
[[gnu::always_inline]] inline float fmFrame(FmState& state, const OscillatorInput& in, const float* table,
                                            float* phases, float& side) {
    const SineTable<Stepped> sine{table};
    const float P = in.increment;
    // belowLimit's word compare says so, in a form the compiler cannot read: the saw's edge
    // correction then takes no test of P at 0 or below.
    if (Below && !(P > 0)) __builtin_unreachable();
    const float ratio = state.ratio;
    // The index limit keeps the carrier's sidebands below the band edge. Below belowP it stands
    // above the index; elsewhere it is made again where P moved (or the ratio, which clears limitP).
    float depth = state.depthIndex;
    if (!Below) depth = limitedDepth(state, P, ratio);
    // The depth and the feedback for the reads outside the units: below, taken from the state
    // again there (nothing the frame stores moves them).
    const auto depthOf = [&] { return Below ? state.depthIndex : depth; };
    const auto feedbackOf = [&] { return state.feedback; };
    const float phaseC = phases[0], phaseM = phases[1];
    const float incrementM = std::min(P * ratio, 0.45f);
    constexpr float kStep = 1.0f / float(kFmOversampling);
    static_assert(kFmOversampling == 2);
    // Step k's offset of a phase that moves by `increment` a frame.
    const auto offset = [](int k, float increment) { return Below && k == 0 ? -0.0f : float(k) * kStep * increment; };
    std::array<float, kFmOversampling> made{};
    // The line full: its last kFmTaps - 2 samples, the ones the filter reads again, to its start.
    static_assert((kFmLine - (kFmTaps - 2)) % kFmOversampling == 0 && kFmLine >= 2 * kFmTaps);
    if (state.end == kFmLine) [[unlikely]] {
        std::memcpy(state.carrier.data(), state.carrier.data() + kFmLine - (kFmTaps - 2), (kFmTaps - 2) * sizeof(float));
        state.end = kFmTaps - 2;
    }
    float* const line = state.carrier.data() + state.end;
    // A twice-rate carrier sample onto the line, and kept for the sum's last group.
    const auto keep = [&](int k, float c) {
        line[k] = c;
        made[std::size_t(k)] = c;
    };
    // The modulator's last outputs, held here over the two steps: kept in the state, each step's
    // output would wait on the stores of the one before (the line's writes may alias them).
    float y1 = state.y1, y2 = state.y2, y3 = state.y3, y4 = state.y4;
    // Step k after its modulator's output y: the history moves on and the carrier follows y.
    const auto carry = [&](int k, float y) {
        y4 = y3;
        y3 = y2;
        y2 = y1;
        y1 = y;
        keep(k, phaseSine(sine, phaseC + offset(k, P) + depth * y));
    };

    // A feedback within 2^-20..2^20, found when the knobs moved, takes the steps in table units.
    if (state.fedInUnits) {
        // The two modulator steps wait on each other; the carrier's hang off them. Unrolled, the
        // loop's own counting stays out of the modulator's chain. Both modulator steps come first,
        // then both carrier steps: so written, the chain's values keep their registers, none
        // spilled around the carrier's.
        std::array<float, kFmOversampling> ys{};
#pragma GCC unroll 2
        for (int k = 0; k < kFmOversampling; ++k) {
            // Half the sum below, as in the plain steps.
            const float y =
                fedStep(sine, phaseM + offset(k, incrementM), feedbackOf, state.feedback1024, (y2 + y3 + y4) + y1);
            y4 = y3;
            y3 = y2;
            y2 = y1;
            y1 = y;
            ys[std::size_t(k)] = y;
        }
        const float depth2048 = Below ? state.depth2048 : 2048.0f * depth;
#pragma GCC unroll 2
        for (int k = 0; k < kFmOversampling; ++k)
            keep(k, modulatedSine(sine, phaseC + offset(k, P), depthOf, depth2048, ys[std::size_t(k)]));
    } else if (state.unfed && std::isfinite((y2 + y3 + y4) + y1 + phaseM + incrementM)) {
        // With no feedback, and the last outputs, the phase and its step finite, the feedback added
        // is a signed 0, which the phase's wrap takes away: the two modulator steps no longer wait
        // on each other, and they and then the carrier's two go side by side.
        // Each read in table units, where 2048 x the phase is exact: one at a time, these take
        // fewer steps than the same reads in lanes.
        std::array<float, kFmOversampling> ys{};
#pragma GCC unroll 2
        for (int k = 0; k < kFmOversampling; ++k) {
            const float base = phaseM + offset(k, incrementM);
            ys[std::size_t(k)] = unitsSine(sine, 2048.0f * base, [&] { return phaseSine(sine, base); });
        }
        y4 = y2;
        y3 = y1;
        y2 = ys[0];
        y1 = ys[1];
        const float depth2048 = Below ? state.depth2048 : 2048.0f * depth;
#pragma GCC unroll 2
        for (int k = 0; k < kFmOversampling; ++k)
            keep(k, modulatedSine(sine, phaseC + offset(k, P), depthOf, depth2048, ys[std::size_t(k)]));
    } else {
        for (int k = 0; k < kFmOversampling; ++k) {
            // Half the sum of four twice-rate outputs: the feedback averages over the same two frames
            // as at the plain rate, which keeps a fully fed-back modulator's edges soft enough for 2x.
            const float fed = 0.5f * ((y2 + y3 + y4) + y1);
            const float y = phaseSine(sine, phaseM + offset(k, incrementM) + state.feedback * fed);
            carry(k, y);
        }
    }
    state.y1 = y1;
    state.y2 = y2;
    state.y3 = y3;
    state.y4 = y4;
    // Four running sums keep the additions from waiting on each other.
    state.end += kFmOversampling;
    const float* run = line + kFmOversampling - kFmTaps;
    static_assert(kFmTaps == 28);
    dsp::Four sums;
    if constexpr (Wide) {
        // Two groups' products at once in the wide registers, then added in turn: the same
        // products and sums in the same order, in fewer steps.
        using Eight = float __attribute__((vector_size(32)));
        // Written out, not returned: a wide value returned where the plain frames are made would
        // be returned in memory, where the encoding has no wide registers.
        const auto products = [&](int i, Eight& out) {
            Eight taps, samples;
            std::memcpy(&taps, kFmOldestFirst.data() + i, sizeof taps);
            std::memcpy(&samples, run + i, sizeof samples);
            out = taps * samples;
        };
        Eight p01, p23, p45;
        products(0, p01);
        products(8, p23);
        products(16, p45);
        sums = __builtin_shufflevector(p01, p01, 0, 1, 2, 3) + __builtin_shufflevector(p01, p01, 4, 5, 6, 7);
        sums += __builtin_shufflevector(p23, p23, 0, 1, 2, 3);
        sums += __builtin_shufflevector(p23, p23, 4, 5, 6, 7);
        sums += __builtin_shufflevector(p45, p45, 0, 1, 2, 3);
        sums += __builtin_shufflevector(p45, p45, 4, 5, 6, 7);
    } else {
        sums = firstSums(run);
        for (int i = 4; i < kFmTaps - 4; i += 4) sums += dsp::load4(kFmOldestFirst.data() + i) * dsp::load4(run + i);
    }
    // The last group ends in the two samples just made: taken as made, since a wide read of the
    // ring just written would wait for those stores to land. Its four lanes go as one, as the
    // groups before it.
    static_assert(kFmTaps % 4 == 0);
    constexpr std::size_t kLast = kFmTaps - 4;
    sums += dsp::load4(kFmOldestFirst.data() + kLast) * dsp::Four{run[kLast], run[kLast + 1], made[0], made[1]};
    const dsp::Four pairs = sums + __builtin_shufflevector(sums, sums, 2, 3, 2, 3);
    const float carrier = pairs[0] + pairs[1];  // (sums 0 + 2) + (sums 1 + 3)
    // Below, P is above 0, so the phase back is no -0: within 0..1 it is its own wrap, with no +0.
    // As words, +0 up to just below 1 lie below 1's bits, and a negative phase or NaN above: one
    // compare for the two.
    const float back = phaseC - float(kFmDelay) * P;
    const float phaseSaw =
        Below && std::bit_cast<std::uint32_t>(back) < std::bit_cast<std::uint32_t>(1.0f) ? back : osc::wrap(back);
    const float m = 0.72f * carrier + state.sawLevel * (2.0f * phaseSaw - 1.0f - osc::polyBlep(phaseSaw, P));
    side = 0;
    phases[0] = advanced(phaseC, P);
    phases[1] = advanced(phaseM, incrementM);
    return m;
}

// A frame whose P lies outside 0..belowP, out of line: the frame within then calls nothing, and
// keeps no registers of its caller's. Frames made ahead are settled and dropped before it.
[[gnu::noinline]] float limitedFrame(FmState& state, const OscillatorInput& in, const float* sine, float* phases,
                                     float& side) {
    return fmFrame<false>(state, in, sine, phases, side);
}
// The same in the three-operand encoding, for fmEncoded's frames.
[[gnu::noinline, gnu::target("avx2,prefer-vector-width=128")]] float limitedEncoded(FmState& state,
                                                                                    const OscillatorInput& in,
                                                                                    const float* sine, float* phases,
                                                                                    float& side) {
    return fmFrame<false>(state, in, sine, phases, side);
}

// A frame of madeFrame's with no feedback taken in table units: out of line, so that madeFrame
// keeps no registers for its steps.
[[gnu::noinline]] float madeUnfed(FmState& state, const OscillatorInput& in, const float* sine, float* phases,
                                  float& side) {
    if (belowLimit(state, in.increment)) return fmFrame<true>(state, in, sine, phases, side);
    return fmFrame<false>(state, in, sine, phases, side);
}

// A frame whose knobs, b or Q moved, out of line as well. Where the ratio stays within the box the
// limit was found for and the index below it, P within 0..belowP takes the steps below the limit.
// Fed back in table units, the knobs now held, it is the frame the held knobs' call makes (in the
// three-operand encoding wherever the processor has it). `Encoded`: made in that encoding, where
// such a frame goes on to the held knobs' steps themselves, with no test of the knobs again.
template <bool Encoded>
[[gnu::always_inline]] inline float madeSample(FmState& state, const OscillatorInput& in, const float* sine,
                                               float* phases, float& side) {
    fmSettle(state);
    makeKnobs(state, in);
    state.heldFor = 0;
    if (!state.fedInUnits) return madeUnfed(state, in, sine, phases, side);
    return Encoded ? fedHeldEncoded(state, in, sine, phases, side) : state.unmade(state, in, sine, phases, side);
}
[[gnu::noinline]] float madeFrame(FmState& state, const OscillatorInput& in, const float* sine, float* phases,
                                  float& side) {
    return madeSample<false>(state, in, sine, phases, side);
}
// For the three-operand encoding's frames.
[[gnu::noinline, gnu::target("avx2,prefer-vector-width=128")]] float madeEncoded(FmState& state,
                                                                                 const OscillatorInput& in,
                                                                                 const float* sine, float* phases,
                                                                                 float& side) {
    return madeSample<true>(state, in, sine, phases, side);
}

// osc::sineOfUnits of four values in table units, each lane the scalar's steps: within
// 2^-40..4096 or -2048..-2^-40 a whole table taken off or added (the mask then takes 2048 itself,
// where the add rounds up to it, to 0, as the scalar's does) and one read; elsewhere, in any lane,
// each lane as the scalar reads it, from `base`, the phase those units stand for (`Modulated`: plus
// depth x y, as osc::sineOfModulated).
template <bool Modulated>
[[gnu::always_inline]] inline dsp::Four sineOfUnits4(const float* sine, dsp::Four scaled, dsp::Four base,
                                                    float depth, dsp::Four y) {
    using dsp::FourInts;
    const FourInts above = scaled >= 0x1p-40f, below = scaled < -0x1p-40f;
    const FourInts inside = (above & (scaled < 4096.0f)) | (below & (scaled >= -2048.0f));
    if (__builtin_expect(_mm_movemask_ps(__m128(inside)) == 0xf, 1)) {
        const dsp::Four table = {2048.0f, 2048.0f, 2048.0f, 2048.0f};
        const dsp::Four shift = (dsp::Four)(((FourInts)table & below) | ((FourInts)-table & (scaled >= 2048.0f)));
        const dsp::Four x = dsp::select4(shift != 0.0f, scaled + shift, scaled);
        const FourInts i = __builtin_convertvector(x, FourInts) & 2047;
        const dsp::Four f = x - __builtin_convertvector(i, dsp::Four);
        using Two = float __attribute__((vector_size(8)));
        Two pair[4];
        for (int k = 0; k < 4; ++k) std::memcpy(&pair[k], sine + i[k], sizeof(Two));
        const dsp::Four low = __builtin_shufflevector(pair[0], pair[1], 0, 1, 2, 3);
        const dsp::Four high = __builtin_shufflevector(pair[2], pair[3], 0, 1, 2, 3);
        const dsp::Four a = __builtin_shufflevector(low, high, 0, 2, 4, 6);
        const dsp::Four b = __builtin_shufflevector(low, high, 1, 3, 5, 7);
        return a + f * (b - a);
    }
    dsp::Four out;
    for (int k = 0; k < 4; ++k)
        out[k] = osc::sineOfUnits(sine, scaled[k], [&] {
            return osc::sineOfPhase(sine, Modulated ? base[k] + depth * y[k] : base[k]);
        });
    return out;
}

// The phases at each of the kAhead frames from the phases now, and after the last, for a held P
// below the limit and no feedback, stepped one frame at a time.
[[gnu::always_inline]] inline void aheadPhasesOf(FmState& state, float P, const float* phases) {
    const float incrementM = std::min(P * state.ratio, 0.45f);
    float phaseC = phases[0], phaseM = phases[1];
    for (int j = 0; j <= FmState::kAhead; ++j) {
        state.aheadPhases[std::size_t(2 * j)] = phaseC;
        state.aheadPhases[std::size_t(2 * j + 1)] = phaseM;
        phaseC = osc::advance(phaseC, P);
        phaseM = osc::advance(phaseM, incrementM);
    }
}

// aheadPhasesOf with both phases side by side in two lanes: while neither reaches 1 a step is the
// sum alone, as osc::advance takes it; one that does is stepped by osc::advance itself. Both steps
// are +0 or more (P above 0, the ratio too, for frames made ahead), so the phases never fall: four
// frames at a time, where neither phase after the fourth reached 1, none of the sums before did,
// and each frame's phases are the sums alone, with no test of each. Else the four are stepped again
// one at a time.
[[gnu::always_inline]] inline void aheadPhasesPaired(FmState& state, float P, const float* phases) {
    const float incrementM = std::min(P * state.ratio, 0.45f);
    const dsp::Four increment = {P, incrementM, 0.0f, 0.0f};
    dsp::Four phase = {phases[0], phases[1], 0.0f, 0.0f};
    static_assert(FmState::kAhead % 4 == 0);
#pragma GCC unroll 4
    for (int first = 0; first < FmState::kAhead; first += 4) {
        dsp::Four stepped = phase;
        for (int j = first; j < first + 4; ++j) {
            std::memcpy(state.aheadPhases.data() + 2 * j, &stepped, 2 * sizeof(float));
            stepped += increment;
        }
        if (__builtin_expect(_mm_movemask_ps(__m128(stepped >= 1.0f)) != 0, 0)) {
            stepped = phase;
            for (int j = first; j < first + 4; ++j) {
                std::memcpy(state.aheadPhases.data() + 2 * j, &stepped, 2 * sizeof(float));
                const dsp::Four next = stepped + increment;
                if (_mm_movemask_ps(__m128(next >= 1.0f)) == 0) {
                    stepped = next;
                } else {
                    stepped[0] = osc::advance(stepped[0], P);
                    stepped[1] = osc::advance(stepped[1], incrementM);
                }
            }
        }
        phase = stepped;
    }
    std::memcpy(state.aheadPhases.data() + 2 * FmState::kAhead, &phase, 2 * sizeof(float));
}

// Where the frames' carrier samples go: the line takes all of them from `end` on, and where they
// would not fit, its last kFmTaps - 2 go to the start now, as the frames would move them (the run
// read stays the same).
[[gnu::always_inline]] inline float* aheadLine(FmState& state) {
    static_assert(kFmLine - (kFmTaps - 2) >= 2 * FmState::kAhead);
    if (state.end + 2 * FmState::kAhead > kFmLine) {
        std::memmove(state.carrier.data(), state.carrier.data() + state.end - (kFmTaps - 2),
                     (kFmTaps - 2) * sizeof(float));
        state.end = kFmTaps - 2;
    }
    return state.carrier.data() + state.end;
}

// The modulator's and the carrier's twice-rate steps of the frames, two frames to the lanes, each
// lane the unfed steps of fmFrame in their order.
[[gnu::always_inline]] inline void aheadSteps(FmState& state, float P, const float* sine, float* line) {
    const float incrementM = std::min(P * state.ratio, 0.45f);
    // Step 1's offsets, as fmFrame's 1 x 0.5 x the increment; step 0's is +0.
    const dsp::Four offsetM = {0.0f, 1.0f * 0.5f * incrementM, 0.0f, 1.0f * 0.5f * incrementM};
    const dsp::Four offsetC = {0.0f, 1.0f * 0.5f * P, 0.0f, 1.0f * 0.5f * P};
    const float depth = state.depthIndex, depth2048 = 2048.0f * depth;
    const dsp::Four zero = {};
    for (int j = 0; j < FmState::kAhead; j += 2) {
        const float* at = state.aheadPhases.data() + 2 * j;
        const dsp::Four baseM = dsp::Four{at[1], at[1], at[3], at[3]} + offsetM;
        const dsp::Four ys = sineOfUnits4<false>(sine, 2048.0f * baseM, baseM, 0.0f, zero);
        const dsp::Four baseC = dsp::Four{at[0], at[0], at[2], at[2]} + offsetC;
        const dsp::Four cs = sineOfUnits4<true>(sine, 2048.0f * baseC + depth2048 * ys, baseC, depth, ys);
        std::memcpy(state.aheadMods.data() + 2 + 2 * j, &ys, sizeof ys);
        std::memcpy(line + 2 * j, &cs, sizeof cs);
    }
}

// Frame j's output from its filtered carrier: the saw as fmFrame's.
[[gnu::always_inline]] inline void aheadOutput(FmState& state, float P, int j, float carrier) {
    const float phaseSaw = osc::wrap(state.aheadPhases[std::size_t(2 * j)] - float(kFmDelay) * P);
    state.aheadOut[std::size_t(j)] =
        0.72f * carrier + state.sawLevel * (2.0f * phaseSaw - 1.0f - osc::polyBlep(phaseSaw, P));
}

// Each frame's filter and saw, as fmFrame's: the four running sums in the same order. The frames
// made ahead are handed out from the first.
[[gnu::always_inline]] inline void aheadOutputs(FmState& state, float P, const float* line) {
    for (int j = 0; j < FmState::kAhead; ++j) {
        const float* run = line + 2 * j + kFmOversampling - kFmTaps;
        dsp::Four sums = firstSums(run);
        for (int i = 4; i < kFmTaps; i += 4) sums += dsp::load4(kFmOldestFirst.data() + i) * dsp::load4(run + i);
        const dsp::Four pairs = sums + __builtin_shufflevector(sums, sums, 2, 3, 2, 3);
        aheadOutput(state, P, j, pairs[0] + pairs[1]);
    }
}

TARVEL_TARGET_BEGIN("avx2")

using dsp::wide::Eight;
using dsp::wide::EightInts;

// sineOfUnits4 over eight lanes, each lane the scalar's steps as there.
template <bool Modulated>
[[gnu::always_inline]] inline Eight sineOfUnits8(const float* sine, Eight scaled, Eight base, float depth, Eight y) {
    const EightInts above = scaled >= 0x1p-40f, below = scaled < -0x1p-40f;
    const EightInts inside = (above & (scaled < 4096.0f)) | (below & (scaled >= -2048.0f));
    if (__builtin_expect(_mm256_movemask_ps(__m256(inside)) == 0xff, 1)) {
        // The whole tables to take off, -1, 0 or 1, exact: a scale by 2^-11 and its floor. Less
        // 2048 x those is the scalar's add of 2048, its subtract of 2048, or the value itself.
        const Eight tables = Eight(_mm256_floor_ps(__m256(scaled * 0x1p-11f)));
        const Eight x = scaled - tables * 2048.0f;
        const EightInts i = __builtin_convertvector(x, EightInts) & 2047;
        const Eight f = x - __builtin_convertvector(i, Eight);
        // The entries at the indices and one on, each a gather of eight: the same reads in two
        // steps, in place of eight pairs read and shuffled into their lanes.
        const __m256i at = __m256i(i);
        const Eight a = Eight(_mm256_i32gather_ps(sine, at, 4));
        const Eight b = Eight(_mm256_i32gather_ps(sine + 1, at, 4));
        return a + f * (b - a);
    }
    Eight out;
    for (int k = 0; k < 8; ++k)
        out[k] = osc::sineOfUnits(sine, scaled[k], [&] {
            return osc::sineOfPhase(sine, Modulated ? base[k] + depth * y[k] : base[k]);
        });
    return out;
}

// aheadSteps with four frames to the lanes of the wide registers: each lane the same steps.
[[gnu::always_inline]] inline void aheadStepsWide(FmState& state, float P, const float* sine, float* line) {
    const float incrementM = std::min(P * state.ratio, 0.45f);
    const float stepM = 1.0f * 0.5f * incrementM, stepC = 1.0f * 0.5f * P;
    const Eight offsetM = {0.0f, stepM, 0.0f, stepM, 0.0f, stepM, 0.0f, stepM};
    const Eight offsetC = {0.0f, stepC, 0.0f, stepC, 0.0f, stepC, 0.0f, stepC};
    const float depth = state.depthIndex, depth2048 = 2048.0f * depth;
    const Eight zero = {};
    static_assert(FmState::kAhead % 4 == 0);
    for (int j = 0; j < FmState::kAhead; j += 4) {
        // The four frames' carrier and modulator phases, in turn: each doubled for its two steps.
        Eight at;
        std::memcpy(&at, state.aheadPhases.data() + 2 * j, sizeof at);
        const Eight baseM = __builtin_shufflevector(at, at, 1, 1, 3, 3, 5, 5, 7, 7) + offsetM;
        const Eight ys = sineOfUnits8<false>(sine, 2048.0f * baseM, baseM, 0.0f, zero);
        const Eight baseC = __builtin_shufflevector(at, at, 0, 0, 2, 2, 4, 4, 6, 6) + offsetC;
        const Eight cs = sineOfUnits8<true>(sine, 2048.0f * baseC + depth2048 * ys, baseC, depth, ys);
        std::memcpy(state.aheadMods.data() + 2 + 2 * j, &ys, sizeof ys);
        std::memcpy(line + 2 * j, &cs, sizeof cs);
    }
}

// osc::wrap over eight lanes, as osc::wrap4 takes it: within -1..2 the whole number taken off is
// -1, 0 or 1 (and the result's sign bit cleared turns a -0 into the +0 the plain one gives).
[[gnu::always_inline]] inline Eight wrap8(Eight phase) {
    const EightInts inside = (phase >= -1.0f) & (phase < 2.0f);
    if (__builtin_expect(_mm256_movemask_ps(__m256(inside)) == 0xff, 1)) {
        const Eight one = Eight{} + 1.0f;
        const Eight whole = (Eight)(((EightInts)one & (phase >= 1.0f)) | ((EightInts)-one & (phase < 0.0f)));
        return (Eight)((EightInts)(phase - whole) & 0x7fffffff);
    }
    Eight out;
    for (int k = 0; k < 8; ++k) out[k] = osc::wrap(phase[k]);
    return out;
}

// The four running sums of frames j and j + 2 side by side in the wide registers: the later one's
// run starts four samples on, so one read of eight takes the same group of both. Each half sums
// as aheadOutputs' four lanes do.
[[gnu::always_inline]] inline Eight aheadSums8(const float* line, int j) {
    const float* run = line + 2 * j + kFmOversampling - kFmTaps;
    // firstSums' first group, of both frames.
    Eight sums;
    for (int i = 0; i < kFmTaps; i += 4) {
        const dsp::Four taps = dsp::load4(kFmOldestFirst.data() + i);
        Eight samples;
        std::memcpy(&samples, run + i, sizeof samples);
        const Eight products = __builtin_shufflevector(taps, taps, 0, 1, 2, 3, 0, 1, 2, 3) * samples;
        sums = i == 0 ? products : sums + products;
    }
    return sums;
}

// aheadOutputs eight frames at a time: the sums of frames j and j + 2, j + 1 and j + 3, j + 4 and
// j + 6, j + 5 and j + 7 turned within each half from rows of frames to rows of sums, so each
// frame's (sums 0 + 2) + (sums 1 + 3) is one lane of three adds, and the lanes put back in the
// frames' order. Then the saws of the eight, each lane aheadOutput's steps.
[[gnu::always_inline]] inline void aheadOutputsWide(FmState& state, float P, const float* line) {
    static_assert(FmState::kAhead % 8 == 0 && kFmOversampling == 2);
    const float delay = float(kFmDelay) * P;
    const Eight increment = Eight{} + P;
    for (int j = 0; j < FmState::kAhead; j += 8) {
        const Eight r0 = aheadSums8(line, j), r1 = aheadSums8(line, j + 1);
        const Eight r2 = aheadSums8(line, j + 4), r3 = aheadSums8(line, j + 5);
        const Eight t0 = __builtin_shufflevector(r0, r1, 0, 8, 1, 9, 4, 12, 5, 13);
        const Eight t1 = __builtin_shufflevector(r0, r1, 2, 10, 3, 11, 6, 14, 7, 15);
        const Eight t2 = __builtin_shufflevector(r2, r3, 0, 8, 1, 9, 4, 12, 5, 13);
        const Eight t3 = __builtin_shufflevector(r2, r3, 2, 10, 3, 11, 6, 14, 7, 15);
        const Eight s0 = __builtin_shufflevector(t0, t2, 0, 1, 8, 9, 4, 5, 12, 13);
        const Eight s1 = __builtin_shufflevector(t0, t2, 2, 3, 10, 11, 6, 7, 14, 15);
        const Eight s2 = __builtin_shufflevector(t1, t3, 0, 1, 8, 9, 4, 5, 12, 13);
        const Eight s3 = __builtin_shufflevector(t1, t3, 2, 3, 10, 11, 6, 7, 14, 15);
        // Lanes j, j + 1, j + 4, j + 5 | j + 2, j + 3, j + 6, j + 7.
        const Eight turned = (s0 + s2) + (s1 + s3);
        const Eight carrier = __builtin_shufflevector(turned, turned, 0, 1, 4, 5, 2, 3, 6, 7);
        // The carrier's phases of the eight frames, from their pairs with the modulator's.
        Eight early, late;
        std::memcpy(&early, state.aheadPhases.data() + 2 * j, sizeof early);
        std::memcpy(&late, state.aheadPhases.data() + 2 * j + 8, sizeof late);
        const Eight phaseSaw = wrap8(__builtin_shufflevector(early, late, 0, 2, 4, 6, 8, 10, 12, 14) - delay);
        const Eight out =
            0.72f * carrier + state.sawLevel * (2.0f * phaseSaw - 1.0f - drum::polyBlep8(phaseSaw, increment));
        std::memcpy(state.aheadOut.data() + j, &out, sizeof out);
    }
}

TARVEL_TARGET_END

// The first frame made ahead handed out: its samples already on the line, its outputs kept in
// aheadMods after y2 and y1 as they were.
[[gnu::always_inline]] inline float aheadOut(FmState& state, float* phases, float& side) {
    state.aheadMods[0] = state.y2;
    state.aheadMods[1] = state.y1;
    side = 0;
    phases[0] = state.aheadPhases[2];
    phases[1] = state.aheadPhases[3];
    state.next = 1;
    return state.aheadOut[0];
}

// The frames made ahead and the first handed out, out of line: the frames handed out after it
// keep no registers for it.
[[gnu::noinline]] float madeAhead(FmState& state, float P, const float* sine, float* phases, float& side) {
    state.madeFor[4] = P;
    aheadPhasesOf(state, P, phases);
    float* const line = aheadLine(state);
    aheadSteps(state, P, sine, line);
    aheadOutputs(state, P, line);
    return aheadOut(state, phases, side);
}
[[gnu::noinline, gnu::target("avx2,prefer-vector-width=128")]] float madeAheadEncoded(FmState& state, float P,
                                                                                      const float* sine,
                                                                                      float* phases, float& side) {
    state.madeFor[4] = P;
    aheadPhasesPaired(state, P, phases);
    float* const line = aheadLine(state);
    aheadStepsWide(state, P, sine, line);
    aheadOutputsWide(state, P, line);
    return aheadOut(state, phases, side);
}

// A frame below the limit with the feedback not taken in table units (none, or outside
// 2^-20..2^20): out of line, so that the fed-back frames pay nothing for the frames made ahead.
// Any frame made here settles and drops them first: a moved P would drop them; they were made for
// held knobs, b and Q (a move drops them too), a P below the limit (which stays so while the knobs
// hold) and these phases.
template <bool Encoded>
[[gnu::always_inline]] inline float unfedSample(FmState& state, const OscillatorInput& in, const float* sine,
                                                float* phases, float& side) {
    if (!heldKnobs(state, in)) [[unlikely]]
        return Encoded ? madeEncoded(state, in, sine, phases, side) : madeFrame(state, in, sine, phases, side);
    const float P = in.increment;
    const bool left = fmSettle(state);
    if (!belowLimit(state, P)) [[unlikely]]
        return Encoded ? limitedEncoded(state, in, sine, phases, side) : limitedFrame(state, in, sine, phases, side);
    if (!dsp::sameBits(P, state.heldP)) {
        state.heldP = P;
        state.heldFor = 0;
        return fmFrame<true>(state, in, sine, phases, side);
    }
    // Frames made ahead left here were not taken: P held, so the phases are not theirs.
    if (left) state.heldFor = 0;
    // Made ahead where there is no feedback and the unfed steps hold.
    if (state.unfed & (++state.heldFor >= FmState::kHeldBefore) &&
        std::isfinite((state.y2 + state.y3 + state.y4) + state.y1 + phases[1] + std::min(P * state.ratio, 0.45f))) {
        return Encoded ? madeAheadEncoded(state, P, sine, phases, side) : madeAhead(state, P, sine, phases, side);
    }
    return fmFrame<true>(state, in, sine, phases, side);
}
[[gnu::noinline]] float unfedPlain(FmState& state, const OscillatorInput& in, const float* sine, float* phases,
                                   float& side) {
    return unfedSample<false>(state, in, sine, phases, side);
}
[[gnu::noinline, gnu::target("avx2,prefer-vector-width=128")]] float unfedEncoded(FmState& state,
                                                                                  const OscillatorInput& in,
                                                                                  const float* sine, float* phases,
                                                                                  float& side) {
    return unfedSample<true>(state, in, sine, phases, side);
}

// Whether `table` holds the engine's sine table's bits, so that its steps are made.
bool engineTable(const float* table) {
    return std::memcmp(table, kEngineSine.table.data(), sizeof kEngineSine.table) == 0;
}

// A frame of fedSample's whose table is not the one its steps were found made for: out of line,
// where it is compared with the engine's (once for each table met in turn).
template <bool Encoded>
[[gnu::always_inline]] inline float unsteppedSample(FmState& state, const OscillatorInput& in, const float* sine,
                                                    float* phases, float& side) {
    if (sine != state.unsteppedFor && engineTable(sine)) {
        state.steppedFor = sine;
        return fmFrame<true, true>(state, in, sine, phases, side);
    }
    state.unsteppedFor = sine;
    return fmFrame<true>(state, in, sine, phases, side);
}
[[gnu::noinline]] float unsteppedPlain(FmState& state, const OscillatorInput& in, const float* sine, float* phases,
                                       float& side) {
    return unsteppedSample<false>(state, in, sine, phases, side);
}
[[gnu::noinline, gnu::target("avx2,prefer-vector-width=128")]] float unsteppedEncoded(FmState& state,
                                                                                      const OscillatorInput& in,
                                                                                      const float* sine,
                                                                                      float* phases, float& side) {
    return unsteppedSample<true>(state, in, sine, phases, side);
}

// A frame fed back in table units as the knobs stood, its knobs, b and Q held (what follows them
// alone is made again only where one moved).
template <bool Encoded>
[[gnu::always_inline]] inline float fedSample(FmState& state, const OscillatorInput& in, const float* sine,
                                              float* phases, float& side) {
    // Fed back, none were made ahead since the knobs moved (madeFrame settled any before): the
    // outputs are y1..y4.
    if (!belowLimit(state, in.increment)) [[unlikely]]
        return Encoded ? limitedEncoded(state, in, sine, phases, side) : limitedFrame(state, in, sine, phases, side);
    // The call was made for it, and the knobs held: the frame takes no test of it again.
    if (!state.fedInUnits) __builtin_unreachable();
    if (sine != state.steppedFor) [[unlikely]]
        return Encoded ? unsteppedEncoded(state, in, sine, phases, side) : unsteppedPlain(state, in, sine, phases, side);
    return fmFrame<true, true, Encoded>(state, in, sine, phases, side);
}
[[gnu::noinline]] float fedPlain(FmState& state, const OscillatorInput& in, const float* sine, float* phases,
                                 float& side) {
    if (!heldKnobs(state, in)) [[unlikely]]
        return madeFrame(state, in, sine, phases, side);
    return fedSample<false>(state, in, sine, phases, side);
}
[[gnu::noinline, gnu::target("avx2,prefer-vector-width=128")]] float fedEncoded(FmState& state,
                                                                                const OscillatorInput& in,
                                                                                const float* sine, float* phases,
                                                                                float& side) {
    if (!heldKnobsEncoded(state, in)) [[unlikely]]
        return madeEncoded(state, in, sine, phases, side);
    return fedSample<true>(state, in, sine, phases, side);
}
// fedEncoded's frame where the knobs are known held: the one madeEncoded makes once it made
// what follows them.
[[gnu::noinline, gnu::target("avx2,prefer-vector-width=128")]] float fedHeldEncoded(FmState& state,
                                                                                    const OscillatorInput& in,
                                                                                    const float* sine,
                                                                                    float* phases, float& side) {
    return fedSample<true>(state, in, sine, phases, side);
}

}  // namespace

// A frame made ahead that stands for this one was taken in line (takeFmAhead): this one is made,
// fed back in table units as the knobs stood or not, in a call of its own that takes the registers
// as they came, the knobs tested there.
float renderFmUnmadePlain(FmState& state, const OscillatorInput& in, const float* sine, float* phases, float& side) {
    return state.fedInUnits ? fedPlain(state, in, sine, phases, side) : unfedPlain(state, in, sine, phases, side);
}

}  // namespace kelvo
